// The alerts of the document commands that read and write the user's files: a
// picture opened as a painting (Ctrl+I) and as the tracing picture (Ctrl+T), Save As,
// Save and Export. For every way each can fail, in English and in German from the
// program's own string tables, the alert is titled by the code of what happened
// (text 110000 + code) and its detail says what failed and, where the title cannot,
// why.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellTilePool.h"
#include "painting/document/DocumentMessages.h"
#include "panes/FileFailures.h"
#include "platform/FileDialog.h"
#include "platform/FileIO.h"
#include "shell/CQLRApp.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRBackdrop.h"
#include "shell/ShellMessages.h"
#include "tests/shell/PanesWithLayouts.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/FakeMemoryFree.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::u16string U16(const fs::path& path)
{
    const std::string text = path.string();
    return std::u16string(text.begin(), text.end());
}

std::u16string Text(const fCString& text)
{
    return std::u16string(text.GetText(), size_t(text.GetLength()));
}

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t unit : text)
        out += unit < 0x80 ? char(unit) : '?';
    return out;
}

// Answers every dialog with the file of the answer in the folder, or fails as a
// dialog that cannot be shown; notes where the open dialog started.
class Dialogs : public platform::FileDialogDriver
{
public:
    platform::DialogResult Save(const platform::SaveDialogSetup&, platform::SaveDialogEvents& events,
                                std::u16string& chosenFolder, std::u16string& name) override
    {
        if (fail)
            return platform::DialogResult::kFailed;
        chosenFolder = folder;
        name = events.NameToSave(answer);
        return platform::DialogResult::kChosen;
    }
    platform::DialogResult Open(const std::u16string& startPath, platform::OpenDialogFilter*,
                                std::u16string& chosen) override
    {
        starts.push_back(startPath);
        if (fail)
            return platform::DialogResult::kFailed;
        if (answer.empty())
            return platform::DialogResult::kCancelled;
        chosen = folder + answer;
        return platform::DialogResult::kChosen;
    }
    platform::DialogResult ChooseFolder(const std::u16string&, std::u16string&) override
    {
        return platform::DialogResult::kCancelled;
    }

    std::u16string folder, answer;
    bool fail = false;
    std::vector<std::u16string> starts;
};

// The controller, but a save or an export fails as the system told it: the error
// number noted as a write would, the code the file layer answers.
class FailingWrites : public fCCmdTarget
{
public:
    explicit FailingWrites(CQLRBackbone& backbone) : mBackbone(backbone) {}
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        if (perform && (id == kMsgSaveDocument || id == kMsgExportImage)) {
            platform::NoteWriteFailure(systemError);
            return kErrStreamReadWrite;
        }
        return mBackbone.HandleMessage(id, sender, arg, perform);
    }
    int systemError = 0;

private:
    CQLRBackbone& mBackbone;
};

struct CommandAlertsTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_FALSE(gQLRApp.IsClosing()) << "run these before ProgramRun";
        PrepareBareRoot(root, backbone);
        ASSERT_EQ(root.SetupInterface(), kNoErr);
        dialogs.folder = U16(folder.Path()) + u"/";
        platform::SetFileDialogDriver(&dialogs);
        savedFolder = gQLRApp.ContentsPath();
        gQLRApp.SetProgramFolder(U16(fs::path(VELMORA_BUILT_DATA)));
    }
    void TearDown() override
    {
        gQLRApp.GetStringTable()->Clear();
        gQLRApp.SetProgramFolder(std::u16string_view(savedFolder.GetText(), size_t(savedFolder.GetLength())));
        platform::SetFileDialogDriver(nullptr);
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
    }
    void NewPainting()
    {
        CProjectInfo info;
        info.width = 120;
        info.height = 90;
        info.name = u"Harbour";
        ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)), kNoErr);
    }
    void Language(const char* code)
    {
        const std::string table = std::string("Resources:Languages:") + code + ":system.fsf";
        ASSERT_EQ(gQLRApp.GetStringTable()->ReloadFile(fCString(table.c_str())), kNoErr);
    }

    CapturedAlerts alerts;
    CQLRBackbone backbone;
    CQLRBackdrop root;
    Dialogs dialogs;
    TempFolder folder;
    fCString savedFolder;
};

// The pictures of the table, in the test's folder.
void MakePictures(const fs::path& folder)
{
    CImage image;
    ASSERT_EQ(image.Create(64, 48), kNoErr);
    {
        CImNav nav(&image);
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                nav.Row(y)[x] = CPixel(0xFF000000u | uint32_t(x * 40503u + y * 9973u));
    }
    ASSERT_EQ(
        SaveImage(fCString(U16(folder / "photo.png").c_str()), &image, fCString(u"PNG"), &gImageSaveSettings),
        kNoErr);
    // Cut short after its header: read as a PNG, damaged.
    fs::copy_file(folder / "photo.png", folder / "cut.png");
    fs::resize_file(folder / "cut.png", fs::file_size(folder / "photo.png") / 2);
    std::ofstream(folder / "notes.png") << "not a picture at all, only words";
    fs::create_directories(folder / "folder.png");
    fs::copy_file(fs::path(VELMORA_TEST_DATA) / "pictures" / "huge_65535.png", folder / "huge.png");
    // A 24-bit BMP of 20000 x 20000: its header, the rest of the file a hole.
    {
        const int32_t side = 20000, row = (side * 3 + 3) / 4 * 4;
        std::ofstream out(folder / "wide.bmp", std::ios::binary);
        auto put = [&out](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                out.put(char(value >> (8 * i)));
        };
        out << "BM";
        put(54 + uint32_t(row) * side, 4), put(0, 4), put(54, 4);
        put(40, 4), put(side, 4), put(side, 4), put(1, 2), put(24, 2), put(0, 4),
            put(uint32_t(row) * side, 4);
        put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    }
    fs::resize_file(folder / "wide.bmp", 54 + uint64_t(60000) * 20000);
}

enum class eCommand
{
    kPictureAsPainting,
    kTracingPicture,
    kSaveAs,
    kExport
};

const char* Name(eCommand command)
{
    switch (command) {
    case eCommand::kPictureAsPainting:
        return "Ctrl+I";
    case eCommand::kTracingPicture:
        return "Ctrl+T";
    case eCommand::kSaveAs:
        return "Save As";
    case eCommand::kExport:
        return "Export";
    }
    return "";
}

// What failed, per command.
uint32_t WhatFailed(eCommand command)
{
    switch (command) {
    case eCommand::kPictureAsPainting:
        return 3000000309;
    case eCommand::kTracingPicture:
        return 3000000019;
    case eCommand::kSaveAs:
        return 3000000303;
    case eCommand::kExport:
        return 3000000308;
    }
    return 0;
}

} // namespace

// Every command × every way it fails: the title is the text of 110000 + the code that
// happened, the detail what failed (and the cause's sentence); a refusal for a bound
// names the picture's size and the bound, in both languages.
TEST_F(CommandAlertsTest, EveryFailureIsTitledByItsCodeAndToldInBothLanguages)
{
    MakePictures(folder.Path());
    FailingWrites failingWrites(backbone);
    const uint32_t kDialogCause = kStrCauseDialog;
    struct Row
    {
        eCommand command;
        const char* situation;
        std::function<void()> arrange; // sets the dialogs' answer and the world
        error code;                    // the title is 110000 + code; 0: a refusal for a bound
        uint32_t cause;                // the sentence after what failed (0: none)
        std::u16string refusal;        // a bound's refusal: its text, formatted below
    };
    const std::u16string none;
    auto answer = [this](const char16_t* name) { return [this, name] { dialogs.answer = name; }; };
    auto failingDialog = [this] { dialogs.fail = true; };
    auto systemSays = [this, &failingWrites](int systemError) {
        return [this, &failingWrites, systemError] {
            dialogs.answer = u"kept";
            failingWrites.systemError = systemError;
            fCCmdTarget::SetDocumentTarget(&failingWrites);
        };
    };
    auto intoGoneFolder = [this] {
        dialogs.folder = U16(folder.Path() / "gone") + u"/";
        dialogs.answer = u"kept";
    };
    const std::vector<Row> rows = {
        {eCommand::kPictureAsPainting, "the dialog fails", failingDialog, kErrObjectCreation, kDialogCause,
         none},
        {eCommand::kPictureAsPainting, "no such file", answer(u"missing.png"), kErrFileNotFound, 0, none},
        {eCommand::kPictureAsPainting, "a folder", answer(u"folder.png"), kErrFileOpen, 0, none},
        {eCommand::kPictureAsPainting, "not a picture", answer(u"notes.png"), kErrInvalidFile,
         kStrCauseNotAPicture, none},
        {eCommand::kPictureAsPainting, "cut short", answer(u"cut.png"), kErrInvalidFile, kStrCauseNotAPicture,
         none},
        {eCommand::kPictureAsPainting, "above the painting's bound", answer(u"huge.png"), 0, 0,
         u"2401 65535 400"},
        {eCommand::kPictureAsPainting, "above the BMP reader's bound", answer(u"wide.bmp"), 0, 0,
         u"2452 20000 268"},
        {eCommand::kTracingPicture, "the dialog fails", failingDialog, kErrObjectCreation, kDialogCause,
         none},
        {eCommand::kTracingPicture, "no such file", answer(u"missing.png"), kErrFileNotFound, 0, none},
        {eCommand::kTracingPicture, "a folder", answer(u"folder.png"), kErrFileOpen, 0, none},
        {eCommand::kTracingPicture, "not a picture", answer(u"notes.png"), kErrInvalidFile,
         kStrCauseNotAPicture, none},
        {eCommand::kTracingPicture, "cut short", answer(u"cut.png"), kErrInvalidFile, kStrCauseNotAPicture,
         none},
        {eCommand::kTracingPicture, "above the pixel limit", answer(u"huge.png"), 0, 0, u"2451 65535 1024"},
        {eCommand::kTracingPicture, "above the BMP reader's bound", answer(u"wide.bmp"), 0, 0,
         u"2452 20000 268"},
        {eCommand::kSaveAs, "the dialog fails", failingDialog, kErrObjectCreation, kDialogCause, none},
        {eCommand::kSaveAs, "the folder is gone", intoGoneFolder, kErrPathName, kStrCauseFolderGone, none},
        {eCommand::kSaveAs, "the disk is full", systemSays(ENOSPC), kErrStreamReadWrite, kStrCauseDiskFull,
         none},
        {eCommand::kSaveAs, "a read-only disk", systemSays(EROFS), kErrStreamReadWrite, kStrCauseDiskReadOnly,
         none},
        {eCommand::kSaveAs, "a folder not ours", systemSays(EACCES), kErrStreamReadWrite,
         kStrCauseNoPermission, none},
        {eCommand::kSaveAs, "a write the system does not explain", systemSays(EIO), kErrStreamReadWrite, 0,
         none},
        {eCommand::kExport, "the dialog fails", failingDialog, kErrObjectCreation, kDialogCause, none},
        {eCommand::kExport, "the folder is gone", intoGoneFolder, kErrPathName, kStrCauseFolderGone, none},
        {eCommand::kExport, "the disk is full", systemSays(ENOSPC), kErrStreamReadWrite, kStrCauseDiskFull,
         none},
        {eCommand::kExport, "a folder not ours", systemSays(EACCES), kErrStreamReadWrite,
         kStrCauseNoPermission, none},
    };
    for (const char* language : {"EN", "DE"}) {
        Language(language);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(language) + ", " + Name(row.command) + ": " + row.situation);
            NewPainting();
            dialogs.fail = false;
            dialogs.folder = U16(folder.Path()) + u"/";
            row.arrange();
            alerts.titles.clear();
            alerts.texts.clear();
            switch (row.command) {
            case eCommand::kPictureAsPainting:
                ASSERT_EQ(root.OpenImageAsPainting(1), kNoErr);
                break;
            case eCommand::kTracingPicture:
                ASSERT_EQ(root.LoadTracingImage(), kNoErr);
                break;
            case eCommand::kSaveAs:
                ASSERT_EQ(root.SavePainting(1, nullptr, 0), kNoErr);
                break;
            case eCommand::kExport:
                ASSERT_EQ(root.ExportImage(), kNoErr);
                break;
            }
            fCCmdTarget::SetDocumentTarget(&backbone);
            ASSERT_EQ(alerts.titles.size(), 1u);
            std::u16string title, detail;
            if (row.code) {
                title = Text(TableText(110000 + uint32_t(row.code)));
                // The tracing picture's dialog tells that it could not be chosen.
                const bool choosing = row.command == eCommand::kTracingPicture && row.cause == kDialogCause;
                detail = Text(TableText(choosing ? 3000000306 : WhatFailed(row.command)));
                if (row.cause)
                    detail += u" " + Text(TableText(row.cause));
            } else {
                // "id width bound": the refusal's text of that id for a square picture.
                const std::string spec = Narrow(row.refusal);
                const uint32_t id = 3000000000u + uint32_t(std::stoul(spec.substr(0, 4)));
                const int32_t side = std::stoi(spec.substr(5, spec.find(' ', 5) - 5));
                const int32_t bound = std::stoi(spec.substr(spec.rfind(' ') + 1));
                fCString text;
                text.Format(TableText(id), side, side, bound, fCString(u"BMP"));
                title = Text(TableText(3000002403));
                detail = Text(text);
            }
            EXPECT_EQ(alerts.titles[0], title) << Narrow(alerts.titles[0]);
            EXPECT_EQ(alerts.texts[0], detail) << Narrow(alerts.texts[0]);
        }
    }
    // The English words themselves, for two of them.
    Language("EN");
    dialogs.folder = U16(folder.Path()) + u"/";
    dialogs.fail = false;
    dialogs.answer = u"wide.bmp";
    alerts.titles.clear();
    alerts.texts.clear();
    ASSERT_EQ(root.OpenImageAsPainting(1), kNoErr);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0],
              u"The picture is 20000 × 20000 pixels. A BMP file of more than 268 megapixels cannot be read.");
    dialogs.answer = u"missing.png";
    ASSERT_EQ(root.LoadTracingImage(), kNoErr);
    ASSERT_EQ(alerts.titles.size(), 2u);
    EXPECT_EQ(alerts.titles[1], u"The file could not be found.");
    EXPECT_EQ(alerts.texts[1], u"The tracing picture could not be loaded.");
}

// What the import and the memory free refuse: a picture whose painting needs more
// than is free, and one whose tiles run out of memory once its painting is made, are
// titled by the memory; so is a save without the memory it needs.
TEST_F(CommandAlertsTest, MemoryFailuresAreTitledByTheMemory)
{
    MakePictures(folder.Path());
    {
        CImage image;
        ASSERT_EQ(image.Create(400, 300), kNoErr);
        {
            CImNav nav(&image);
            for (int32_t y = 0; y < 300; ++y)
                for (int32_t x = 0; x < 400; ++x)
                    nav.Row(y)[x] = CPixel(0xFF000000u | uint32_t(x * 613 + y * 97));
        }
        ASSERT_EQ(SaveImage(fCString(U16(folder / "wide.png").c_str()), &image, fCString(u"PNG"),
                            &gImageSaveSettings),
                  kNoErr);
    }
    for (const char* language : {"EN", "DE"}) {
        SCOPED_TRACE(language);
        Language(language);
        NewPainting();
        const std::u16string memory = Text(TableText(110005));
        alerts.titles.clear();
        alerts.texts.clear();
        {
            FakeMemoryFree fake;
            fake.Set(1024);
            dialogs.answer = u"photo.png";
            ASSERT_EQ(root.OpenImageAsPainting(1), kNoErr);
            ASSERT_EQ(root.LoadTracingImage(), kNoErr);
            dialogs.answer = u"kept";
            fCCmdTarget::SendToDocumentTarget(kMsgDocumentModified, nullptr, 0);
            ASSERT_EQ(root.SavePainting(1, nullptr, 0), kNoErr);
        }
        ASSERT_EQ(alerts.titles.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(alerts.titles[size_t(i)], memory) << i;
        fCString needs;
        needs.Format(TableText(3000002402), 64, 48, 0, 0);
        const std::u16string prefix = Text(needs).substr(0, Text(needs).find(u" 0 "));
        EXPECT_EQ(alerts.texts[0].substr(0, prefix.size()), prefix) << Narrow(alerts.texts[0]);
        EXPECT_EQ(alerts.texts[1].substr(0, prefix.size()), prefix) << Narrow(alerts.texts[1]);
        EXPECT_EQ(alerts.texts[2], Text(TableText(3000000303)));

        // The tile store's second slab cannot be had (none is spare from before): the
        // import fails part way.
        dialogs.answer = u"wide.png";
        CPaintCellTilePool::FreeSpareSlabs();
        {
            constexpr size_t kTileBytes = size_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes;
            FailingAllocations failing(FailingAllocations::Rule{0, true, false, 2 * kTileBytes});
            ASSERT_EQ(root.OpenImageAsPainting(1), kNoErr);
        }
        ASSERT_EQ(alerts.titles.size(), 4u);
        EXPECT_EQ(alerts.titles[3], memory);
        EXPECT_EQ(alerts.texts[3], Text(TableText(3000000309)));
    }
}

// A second Ctrl+I opens its dialog where the last picture chosen came from; a folder
// that is gone since opens it in the home folder (no start). Save As keeps its own.
TEST_F(CommandAlertsTest, PictureDialogOpensWhereTheLastPictureCameFrom)
{
    const fs::path pictures = folder / "pictures";
    fs::create_directories(pictures);
    CImage image;
    ASSERT_EQ(image.Create(60, 50), kNoErr);
    ASSERT_EQ(SaveImage(fCString(U16(pictures / "photo.png").c_str()), &image, fCString(u"PNG"),
                        &gImageSaveSettings),
              kNoErr);
    dialogs.folder = U16(pictures) + u"/";
    dialogs.answer = u"photo.png";
    ASSERT_EQ(root.OpenImageAsPainting(1), kNoErr);
    ASSERT_TRUE(alerts.titles.empty());
    dialogs.answer.clear();
    ASSERT_EQ(root.OpenImageAsPainting(1), kNoErr);
    ASSERT_EQ(dialogs.starts.size(), 2u);
    EXPECT_EQ(dialogs.starts[0], u"");
    EXPECT_EQ(dialogs.starts[1], U16(pictures) + u"/");

    // Kept in the preferences over a restart.
    const fs::path file = folder / "prefs.prs";
    ASSERT_EQ(root.SavePreferencesTo(fCString(U16(file).c_str())), kNoErr);
    root.SetPictureFolder(fCString());
    ASSERT_EQ(root.LoadPreferencesFrom(fCString(U16(file).c_str())), kNoErr);
    EXPECT_EQ(Text(root.GetPictureFolder()), U16(pictures) + u"/");

    fs::remove_all(pictures);
    ASSERT_EQ(root.OpenImageAsPainting(1), kNoErr);
    ASSERT_EQ(dialogs.starts.size(), 3u);
    EXPECT_EQ(dialogs.starts[2], u"");
}
