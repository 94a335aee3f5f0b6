// The alert of a painting that does not open, for every way of opening one (File >
// Open with a chosen file, Open Recent, the command line, dropped files and a request
// to the running program) and every cause an open can fail for: each alert's title
// and text as the program's own English and German string tables give them.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/canvas/SaveReserve.h"
#include "painting/document/DocumentMessages.h"
#include "painting/document/PaintingDocument.h"
#include "panes/COSMenuManager.h"
#include "panes/CVL2MenuBar.h"
#include "platform/Alert.h"
#include "platform/FileDialog.h"
#include "shell/CQLRApp.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRBackdrop.h"
#include "tests/shell/PanesWithLayouts.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FakeMemoryFree.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestText.h"

namespace fs = std::filesystem;

namespace {

std::string Narrow(const std::u16string& text)
{
    std::string narrow;
    for (char16_t unit : text)
        narrow += unit < 0x80 ? char(unit) : '?';
    return narrow;
}

// The controller, whose open may answer a code of the test's choosing once it has run
// (the file removed first, when asked): the codes no file on hand brings about.
class CodedBackbone : public CQLRBackbone
{
public:
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        const error err = CQLRBackbone::HandleMessage(id, sender, arg, perform);
        if (id != kMsgOpenDocument || !perform || code < 0)
            return err;
        if (removeFile)
            fs::remove(fs::path(Narrow(Text(MessageArgPointer<CProjectInfo>(arg)->filePath))));
        return code;
    }

    error code = -1;
    bool removeFile = false;
};

// The open dialog chooses the file of the test.
class ChoosingDialog : public platform::FileDialogDriver
{
public:
    platform::DialogResult Save(const platform::SaveDialogSetup&, platform::SaveDialogEvents&,
                                std::u16string&, std::u16string&) override
    {
        return platform::DialogResult::kCancelled;
    }
    platform::DialogResult Open(const std::u16string&, platform::OpenDialogFilter*,
                                std::u16string& chosen) override
    {
        chosen = file;
        return platform::DialogResult::kChosen;
    }
    platform::DialogResult ChooseFolder(const std::u16string&, std::u16string&) override
    {
        return platform::DialogResult::kCancelled;
    }

    std::u16string file;
};

enum class eWay
{
    kMenu,
    kRecent,
    kCommandLine,
    kDropped,
    kRunning
};
constexpr eWay kWays[] = {eWay::kMenu, eWay::kRecent, eWay::kCommandLine, eWay::kDropped, eWay::kRunning};
const char* WayName(eWay way)
{
    switch (way) {
    case eWay::kMenu:
        return "File > Open";
    case eWay::kRecent:
        return "Open Recent";
    case eWay::kCommandLine:
        return "the command line";
    case eWay::kDropped:
        return "dropped";
    case eWay::kRunning:
        return "asked of the running program";
    }
    return "?";
}

// What the alert's text says.
enum class eSays
{
    kCannotOpen,
    kNotFound,
    kDamaged,
    kTracingNeedsMemory,
    kTracingTooLarge,
    kTracingNoMemory,
};

// The files an open is tried on.
enum class eFile
{
    kMissing,        // nothing at the path
    kFolder,         // a folder at the path
    kPlain,          // a painting that opens
    kNotAPainting,   // a text file
    kLongLine,       // a file whose first line is longer than a header line
    kLaterVersion,   // the header of a later version
    kTracing,        // a painting with a 3000 x 2000 tracing image
    kEarlierTracing, // an earlier release's painting with that tracing image
    kEarlierPlanes,  // an earlier release's painting
};

// The words of one language's tables that the alerts show.
struct sLanguage
{
    const char* folder;
    std::map<error, std::u16string> titles;
    std::u16string cannotOpen, notFound, damaged;
    // The text of a tracing image refused for its memory, before and after its need;
    // for its size above a pixel limit of 5 megapixels; before its size was known.
    std::u16string tracingBefore, tracingAfter, tracingTooLarge, tracingNoMemory;
};

const sLanguage kLanguages[] = {
    {"EN",
     {{1, u"Something went wrong."},
      {5, u"There is not enough memory."},
      {6, u"That cannot be done."},
      {10, u"That is not available yet."},
      {16, u"The file could not be read or written."},
      {17, u"The file is damaged."}},
     u"The painting could not be opened.",
     u"The painting could not be found.",
     u"The painting is damaged or was made by a later version.",
     u"The painting's tracing picture is 3000 × 2000 pixels and needs ",
     u" MB of memory, but only 16 MB are free.",
     u"The painting's tracing picture is 3000 × 2000 pixels. A painting whose tracing picture has more than "
     u"5 "
     u"megapixels cannot be opened.",
     u"The painting's tracing picture does not fit in the memory that is free."},
    {"DE",
     {{1, u"Etwas ist schiefgegangen."},
      {5, u"Es ist nicht genug Speicher vorhanden."},
      {6, u"Das ist nicht möglich."},
      {10, u"Das ist noch nicht verfügbar."},
      {16, u"Die Datei konnte nicht gelesen oder geschrieben werden."},
      {17, u"Die Datei ist beschädigt."}},
     u"Das Bild konnte nicht geöffnet werden.",
     u"Das Bild wurde nicht gefunden.",
     u"Das Bild ist beschädigt oder stammt aus einer neueren Version.",
     u"Die Pausvorlage des Bildes ist 3000 × 2000 Pixel groß und braucht ",
     u" MB Speicher, frei sind aber nur 16 MB.",
     u"Die Pausvorlage des Bildes ist 3000 × 2000 Pixel groß. Ein Bild, dessen Pausvorlage mehr als 5 "
     u"Megapixel "
     u"hat, lässt sich nicht öffnen.",
     u"Die Pausvorlage des Bildes passt nicht in den freien Speicher."},
};

// The painting side of the program without a window, the application's string table
// filled from a language's shipped table for the test and put back after it.
struct OpenAlertsTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_FALSE(gQLRApp.IsClosing()) << "run these before ProgramRun";
        PrepareBareRoot(root, backbone);
        ASSERT_EQ(root.SetupInterface(), kNoErr);
        platform::SetFileDialogDriver(&dialog);
        platform::SetSaveQuestionHook(
            [](std::u16string_view, std::u16string_view, void* user) {
                ++*static_cast<int*>(user);
                return platform::SaveChoice::kCancel;
            },
            &asked);
        const fCStringTable& table = *gQLRApp.GetStringTable();
        for (int32_t i = 0; i < table.GetCount(); ++i)
            kept.emplace_back(table.GetIDAt(i), table.GetTextAt(i));
    }
    void TearDown() override
    {
        fCStringTable& table = *gQLRApp.GetStringTable();
        table.Clear();
        for (const auto& [id, text] : kept)
            table.AddString(id, text, fCString());
        platform::SetSaveQuestionHook(nullptr, nullptr);
        platform::SetFileDialogDriver(nullptr);
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
    }

    void LoadLanguage(const char* folder)
    {
        const fs::path file =
            fs::path(VELMORA_BUILT_DATA) / "Resources" / "Languages" / folder / "system.fsf";
        fCFile stream;
        ASSERT_EQ(stream.Open(fCFRef(PathText(file)), fCFile::kRead), kNoErr) << file;
        ASSERT_EQ(gQLRApp.GetStringTable()->Reload(&stream), kNoErr);
    }

    // The painting a test opens over: 120 x 90, unmodified, named "Harbour".
    void NewPainting()
    {
        CProjectInfo info;
        info.width = 120;
        info.height = 90;
        info.name = u"Harbour";
        ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)), kNoErr);
    }

    void SavePainting(const fs::path& file, CImage* tracing)
    {
        CProjectInfo info;
        info.width = 64;
        info.height = 48;
        info.name = u"Traced";
        ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)), kNoErr);
        if (tracing)
            ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgSetTracingImage, nullptr, MessageArg(tracing)),
                      kNoErr);
        CProjectInfo save;
        save.filePath = PathText(file);
        save.name = u"Traced";
        ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgSaveDocument, nullptr, MessageArg(&save)), kNoErr);
        ASSERT_TRUE(fs::exists(file));
    }

    void Open(eWay way, const fs::path& file)
    {
        const fCString path = PathText(file);
        switch (way) {
        case eWay::kMenu:
            dialog.file = Text(path);
            ASSERT_EQ(bar.DoMenuCommand(kFileMenuList, MenuCommand(98)), kErrHandled);
            break;
        case eWay::kRecent: {
            fCString listed = path;
            fCCmdTarget::SendToDocumentTarget(kMsgRecentDocument, nullptr, MessageArg(&listed));
            ASSERT_EQ(bar.DoMenuCommand(kRecentMenuList, MenuCommand(289)), kErrHandled);
            break;
        }
        case eWay::kCommandLine:
            // As start-up does: the first painting, then its alert once the window is up.
            CQLRBackdrop::ShowOpenError(gQLRApp.OpenFirstDocument(path), path);
            break;
        case eWay::kDropped: {
            fCArray<fCString> paths;
            paths.Add(path);
            ASSERT_EQ(gQLRApp.OSFilesDropped(paths), kNoErr);
            break;
        }
        case eWay::kRunning: {
            const int32_t state = gQLRApp.GetStartState();
            gQLRApp.SetStartState(CAppBase::kRunning);
            gQLRApp.OpenDocumentsEvent({PathUnits(file)});
            gQLRApp.SetStartState(state);
            break;
        }
        }
    }

    CapturedAlerts alerts;
    CodedBackbone backbone;
    CQLRBackdrop root;
    CVL2MenuBar bar;
    ChoosingDialog dialog;
    TempFolder folder;
    int asked = 0;
    std::vector<std::pair<uint32_t, fCString>> kept;
};

Bytes PngBytes(CImage& image)
{
    fCMemFile memory;
    EXPECT_EQ(SaveImage(&memory, &image, fCString(u"PNG"), &gImageSaveSettings), kNoErr);
    return Bytes(static_cast<const uint8_t*>(memory.GetData()),
                 static_cast<const uint8_t*>(memory.GetData()) + memory.GetSize());
}

// An earlier release's painting of 64 x 48: its header, size item and three planes,
// and the tracing image's picture when one is given.
Bytes EarlierPainting(const Bytes& tracing)
{
    Bytes bytes;
    auto u32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    auto item = [&](uint32_t tag, const Bytes& payload) {
        u32(tag);
        u32(uint32_t(payload.size()));
        u32(0);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    };
    for (const std::string line : {"Quorvane Project file. ", "Velmora"}) {
        bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.insert(bytes.end(), {0x0A, 0x0D});
    }
    u32(kDocumentVersion);
    item(kTagProjectSize, {'A', 'r', 't', 0, 64, 0, 0, 0, 48, 0, 0, 0});
    CImage plane;
    EXPECT_EQ(plane.Create(64, 48), kNoErr);
    const Bytes planeBytes = PngBytes(plane);
    for (uint32_t tag : {kTagOldColourPlane, kTagOldThicknessPlane, kTagOldShinePlane})
        item(tag, planeBytes);
    if (!tracing.empty())
        item(kTagTracingImage, tracing);
    return bytes;
}

} // namespace

// Each way of opening over each cause, in English and in German: the alert's title and
// text say what happened, once. A painting that is not there, whatever the way and
// whatever its open met, was not found; a tracing image the memory free cannot hold is
// named with its size, need and the memory free (for an earlier release's painting
// too), and never again by a later open that runs out of memory elsewhere; every
// other code gives its own title with "could not be opened". A painting refused
// leaves the painting before it (the command line's new Untitled one) and its file
// as they were.
TEST_F(OpenAlertsTest, EveryWayAndEveryCauseTellsItsTrueReason)
{
    CImage big;
    ASSERT_EQ(big.Create(3000, 2000), kNoErr);
    const Bytes tracingPng = PngBytes(big);
    std::map<eFile, fs::path> files = {
        {eFile::kMissing, folder / "gone.vlm"},        {eFile::kFolder, folder / "folder.vlm"},
        {eFile::kPlain, folder / "plain.vlm"},         {eFile::kNotAPainting, folder / "notes.vlm"},
        {eFile::kLongLine, folder / "long.vlm"},       {eFile::kLaterVersion, folder / "later.vlm"},
        {eFile::kTracing, folder / "traced.vlm"},      {eFile::kEarlierTracing, folder / "early traced.vlm"},
        {eFile::kEarlierPlanes, folder / "early.vlm"},
    };
    fs::create_directories(files[eFile::kFolder]);
    SavePainting(files[eFile::kPlain], nullptr);
    auto* tracing = new CImage;
    ASSERT_EQ(tracing->Create(3000, 2000), kNoErr);
    SavePainting(files[eFile::kTracing], tracing);
    WriteFileText(files[eFile::kNotAPainting], "These are notes, not a painting.\n");
    WriteFileText(files[eFile::kLongLine], std::string(300, 'x'));
    WriteFileText(files[eFile::kLaterVersion], std::string("Quorvane Project file. \n\rVelmora 3\n\r") +
                                                   std::string("\x00\x06\x02\x00", 4));
    WriteFileBytes(files[eFile::kEarlierTracing], EarlierPainting(tracingPng));
    WriteFileBytes(files[eFile::kEarlierPlanes], EarlierPainting({}));
    const Bytes plain = ReadFileBytes(files[eFile::kPlain]);

    struct Cause
    {
        std::string what;
        eFile file;
        error title; // of the alert, 110000 + title; 0 for none
        eSays says;
        error code = -1;        // answered by the open in place of its own (-1: its own)
        bool removed = false;   // the file is removed by the open
        int64_t freeKB = -1;    // the memory free while it opens (-1: as it is)
        bool ctrlT = false;     // a tracing picture refused by Ctrl+T before the open
        int64_t pixelLimit = 0; // the image pixel limit while it opens (0: as it is)
    };
    std::vector<Cause> causes = {
        {"a file that is not there", eFile::kMissing, kErrBadParam, eSays::kNotFound},
        {"a folder in the painting's place", eFile::kFolder, kErrBadParam, eSays::kNotFound},
        {"a file gone while it opened", eFile::kPlain, kErrBadParam, eSays::kNotFound, kErrStreamReadWrite,
         true},
        {"a file that is not a painting", eFile::kNotAPainting, kErrInvalidFile, eSays::kDamaged},
        {"a later version's painting", eFile::kLaterVersion, kErrInvalidFile, eSays::kDamaged},
        {"a file whose first line is too long to be a header", eFile::kLongLine, kErrInvalidFile,
         eSays::kDamaged},
        {"a tracing image the memory free cannot hold", eFile::kTracing, kErrOutOfMemory,
         eSays::kTracingNeedsMemory, -1, false, 16 * 1024},
        {"an earlier release's tracing image likewise", eFile::kEarlierTracing, kErrOutOfMemory,
         eSays::kTracingNeedsMemory, -1, false, 16 * 1024},
        {"a tracing image above the pixel limit", eFile::kTracing, kErrOutOfMemory, eSays::kTracingTooLarge,
         -1, false, -1, false, 5000000},
        {"a tracing image whose bytes pass the memory free", eFile::kTracing, kErrOutOfMemory,
         eSays::kTracingNoMemory, -1, false, 1},
        {"memory short for the planes, after a tracing image and Ctrl+T refused", eFile::kEarlierPlanes,
         kErrOutOfMemory, eSays::kCannotOpen, -1, false, 1, true},
    };
    // Every code the open could answer for a painting that is there.
    for (error code = 1; code <= kErrLastCode; ++code) {
        const error title = code == kErrBadParam       ? kErrStreamReadWrite
                            : code == kErrFileNotFound ? kErrBadParam
                                                       : code;
        const eSays says = code == kErrFileNotFound  ? eSays::kNotFound
                           : code == kErrInvalidFile ? eSays::kDamaged
                                                     : eSays::kCannotOpen;
        causes.push_back({"code " + std::to_string(code), eFile::kPlain, title, says, code});
    }

    for (const sLanguage& language : kLanguages) {
        LoadLanguage(language.folder);
        for (eWay way : kWays)
            for (const Cause& c : causes) {
                SCOPED_TRACE(std::string(language.folder) + ", " + WayName(way) + ": " + c.what);
                const fs::path& file = files[c.file];
                if (c.file == eFile::kPlain)
                    WriteFileBytes(file, plain);
                const Bytes before = fs::is_regular_file(file) ? ReadFileBytes(file) : Bytes();
                NewPainting();
                alerts.titles.clear();
                alerts.texts.clear();
                alerts.count = 0;
                backbone.code = c.code;
                backbone.removeFile = c.removed;
                {
                    std::optional<FakeMemoryFree> memory;
                    if (c.freeKB >= 0)
                        memory.emplace().Set(c.freeKB);
                    if (c.pixelLimit > 0)
                        SetImagePixelLimit(c.pixelLimit);
                    if (c.ctrlT) {
                        const fs::path picture = folder / "big.png";
                        WriteFileBytes(picture, tracingPng);
                        ASSERT_EQ(backbone.GetCanvas()->LoadTracingImage(PathText(picture)), kErrOutOfMemory);
                    }
                    Open(way, file);
                    SetImagePixelLimit(0);
                }
                backbone.code = -1;
                backbone.removeFile = false;

                // The alert: its title from the table (none without one) and its text.
                const auto title = language.titles.find(c.title);
                const std::u16string shipped =
                    Text(gQLRApp.GetStringTable()->GetString(uint32_t(110000 + c.title)));
                const bool shown =
                    c.title != kErrHandled && c.title != kErrCompleted && c.title != kErrCancelled;
                EXPECT_EQ(alerts.count, shown ? 1 : 0);
                if (!shown || alerts.count != 1)
                    continue;
                EXPECT_EQ(alerts.titles[0], title != language.titles.end() ? title->second : shipped);
                std::u16string text;
                switch (c.says) {
                case eSays::kCannotOpen:
                    text = language.cannotOpen;
                    break;
                case eSays::kNotFound:
                    text = language.notFound;
                    break;
                case eSays::kDamaged:
                    text = language.damaged;
                    break;
                case eSays::kTracingNeedsMemory: {
                    // The need counts the decode's working bytes beside the picture and
                    // the room to save the painting.
                    const CCanvas::sTracingLoadSize* refused = backbone.GetOpenRefusedTracing();
                    ASSERT_NE(refused, nullptr);
                    EXPECT_GE(refused->needBytes, TracingImageNeedBytes(3000, 2000, 64));
                    const int64_t mb = (refused->needBytes + (1 << 20) - 1) >> 20;
                    const std::string need = std::to_string(mb);
                    text = language.tracingBefore + std::u16string(need.begin(), need.end()) +
                           language.tracingAfter;
                    break;
                }
                case eSays::kTracingTooLarge:
                    text = language.tracingTooLarge;
                    break;
                case eSays::kTracingNoMemory:
                    text = language.tracingNoMemory;
                    break;
                }
                EXPECT_EQ(alerts.texts[0], text) << Narrow(alerts.texts[0]);
                EXPECT_EQ(asked, 0);

                if (c.code >= 0)
                    continue;
                // Refused whole: the painting before it stays (from the command line, the
                // new painting in its place), and the file as it was.
                const CProjectInfo& project = backbone.GetProjectInfo();
                if (way == eWay::kCommandLine) {
                    EXPECT_EQ(Text(project.name), Text(gQLRApp.GetStringTable()->GetString(3000000006u)));
                    EXPECT_EQ(backbone.GetCanvas()->GetSize(), fCPoint(320, 240));
                } else {
                    EXPECT_EQ(Text(project.name), u"Harbour");
                    EXPECT_EQ(backbone.GetCanvas()->GetSize(), fCPoint(120, 90));
                }
                EXPECT_TRUE(project.filePath.IsEmpty());
                EXPECT_EQ(project.modified, 0);
                if (fs::is_regular_file(file))
                    EXPECT_TRUE(ReadFileBytes(file) == before);
            }
    }
}
