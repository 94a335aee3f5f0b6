#include "shell/CQLRBackdrop.h"
#include "painting/view/CCanvasView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "Fennik/App/CAppWindow.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/cells/CPaintCellTilePool.h"
#include "painting/document/DocumentMessages.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/LayerBlendKernels.h"
#include "painting/stack/StackMessages.h"
#include "panes/CMenuHost.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Pane.h"
#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/FileDialog.h"
#include "platform/LargeMemory.h"
#include "shell/CQLRApp.h"
#include "shell/CQLRBackbone.h"
#include "shell/ShellMessages.h"
#include "tests/shell/PanesWithLayouts.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeMemoryFree.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestText.h"
#include "tools/CCanvasInput.h"
#include "tools/CToolBase.h"

namespace {

// Answers the dialogs with a file of the folder and notes what the save dialog
// proposed.
class ScriptedDialogs : public platform::FileDialogDriver
{
public:
    platform::DialogResult Save(const platform::SaveDialogSetup& setup, platform::SaveDialogEvents& events,
                                std::u16string& folder, std::u16string& name) override
    {
        ++saves;
        proposed = setup.name;
        start = setup.startPath;
        if (answer.empty())
            return platform::DialogResult::kCancelled;
        folder = directory;
        name = events.NameToSave(answer);
        return platform::DialogResult::kChosen;
    }
    platform::DialogResult Open(const std::u16string&, platform::OpenDialogFilter* filter,
                                std::u16string& chosen) override
    {
        offered = platform::OpenDialogItems();
        if (filter) {
            filter->GetItems(offered);
            paintingType = filter->TypeName(directory + u"a.vlm");
        }
        if (answer.empty())
            return platform::DialogResult::kCancelled;
        chosen = directory + answer;
        return platform::DialogResult::kChosen;
    }
    platform::DialogResult ChooseFolder(const std::u16string&, std::u16string&) override
    {
        return platform::DialogResult::kCancelled;
    }

    std::u16string directory, answer, proposed, start;
    // The open dialog's popup, and the type it names a painting's file.
    platform::OpenDialogItems offered;
    std::u16string paintingType;
    int saves = 0;
};

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

std::u16string U16(const std::filesystem::path& path)
{
    const std::string text = path.string();
    return std::u16string(text.begin(), text.end());
}

// The main window's root without a window: the canvas view and the notices its
// layout brings, the controller as the document target.
struct BackdropTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_FALSE(gQLRApp.IsClosing()) << "run these before ProgramRun";
        ResetBlendKernels();
        // The panes built from the program's layouts stay out: these tests load no
        // resources, and the save question goes through the platform's hook.
        PrepareBareRoot(root, backbone);
        Prepare();
        ASSERT_EQ(root.SetupInterface(), kNoErr);
        CProjectInfo info;
        info.width = 120;
        info.height = 90;
        info.name = u"Harbour";
        ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)), kNoErr);
        dialogs.directory = U16(folder.Path()) + u"/";
        platform::SetFileDialogDriver(&dialogs);
    }
    // What a test sets before the interface is built. Without the program's
    // resources the panes that have layouts cannot be built: their slots stay empty.
    virtual void Prepare()
    {
        for (ePaneSlot slot : kPanesWithLayouts)
            root.SetPaneFactory(slot, {});
    }
    void TearDown() override
    {
        platform::SetFileDialogDriver(nullptr);
        platform::SetSaveQuestionHook(nullptr, nullptr);
        fCCmdTarget::SetDocumentTarget(nullptr);
        fCCmdTarget::SetInterfaceTarget(nullptr);
    }

    // No alert may wait for a user.
    CapturedAlerts alerts;
    CQLRBackbone backbone;
    CQLRBackdrop root;
    ScriptedDialogs dialogs;
    TempFolder folder;
};

} // namespace

TEST_F(BackdropTest, SetUpShowsTheCanvasAndChoosesTheStartTool)
{
    ASSERT_NE(backbone.GetCanvas(), nullptr);
    EXPECT_EQ(backbone.GetCanvasView()->GetViewWidget(), root.GetCanvasView());
    EXPECT_EQ(backbone.GetCanvasView()->GetPointerRouter(),
              static_cast<CCanvasPointerRouter*>(backbone.GetCanvasInput()));
    ASSERT_NE(backbone.GetCurrentTool(), nullptr);
    EXPECT_EQ(backbone.GetCurrentTool()->GetToolID(), CQLRBackdrop::kStartToolID);
    EXPECT_EQ(root.GetCursorManager().GetCanvas(), backbone.GetCanvas());
    EXPECT_EQ(root.GetDocumentType().mType, 23);

    // A layout without the canvas view cannot make the interface.
    CQLRBackdrop bare;
    EXPECT_EQ(bare.SetupInterface(), kErrResourceNotFound);
}

TEST_F(BackdropTest, SaveOfANewPaintingProposesItsNameAndAnUnchangedOneWritesNothing)
{
    dialogs.answer = u"Harbour";
    ASSERT_EQ(root.SavePainting(0, nullptr, 0), kNoErr);
    EXPECT_EQ(dialogs.saves, 1);
    EXPECT_EQ(dialogs.proposed, u"Harbour.vlm");
    const std::filesystem::path file = folder / "Harbour.vlm";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(Text(backbone.GetProjectInfo().filePath), U16(file));
    EXPECT_EQ(backbone.GetProjectInfo().modified, 0);
    EXPECT_EQ(Text(backbone.GetRecentFiles()[0]), U16(file));

    // Saved and unchanged: Save writes nothing and asks nothing.
    const auto written = std::filesystem::last_write_time(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(root.SavePainting(0, nullptr, 0), kNoErr);
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
    EXPECT_EQ(dialogs.saves, 1);
    // Changed, it is written again to its file without a dialog.
    fCCmdTarget::SendToDocumentTarget(kMsgDocumentModified, nullptr, 0);
    ASSERT_EQ(root.SavePainting(0, nullptr, 0), kNoErr);
    EXPECT_NE(std::filesystem::last_write_time(file), written);
    EXPECT_EQ(dialogs.saves, 1);
    EXPECT_EQ(backbone.GetProjectInfo().modified, 0);
}

TEST_F(BackdropTest, APaintingWithoutANameIsUntitledUntilItIsSaved)
{
    CProjectInfo info;
    EXPECT_EQ(Text(info.name), u"%%%");
    EXPECT_FALSE(info.HasName());
    info.width = 120;
    info.height = 90;
    ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)), kNoErr);
    EXPECT_EQ(Text(root.ComposeWindowTitle()), u"Untitled");

    // Export and Save As propose "Untitled"; the export is cancelled.
    dialogs.answer.clear();
    ASSERT_EQ(root.ExportImage(), kNoErr);
    EXPECT_EQ(dialogs.proposed.substr(0, 8), u"Untitled");
    dialogs.answer = u"Harbour";
    ASSERT_EQ(root.SavePainting(1, nullptr, 0), kNoErr);
    EXPECT_EQ(dialogs.proposed, u"Untitled.vlm");
    EXPECT_EQ(Text(backbone.GetProjectInfo().name), u"Harbour");
    EXPECT_EQ(Text(root.ComposeWindowTitle()), u"Harbour");
}

// Save As and Export of a painting without a file open where its picture came from
// or the last save went; of a painting with a file, in its folder.
TEST_F(BackdropTest, SaveDialogsOpenWhereThePictureCameFromOrTheLastSaveWent)
{
    const std::filesystem::path pictures = folder / "pictures", saved = folder / "saved";
    std::filesystem::create_directories(pictures);
    std::filesystem::create_directories(saved);
    CImage image;
    ASSERT_EQ(image.Create(60, 50), kNoErr);
    ASSERT_EQ(SaveImage(fCString(U16(pictures / "photo.png").c_str()), &image, fCString(u"PNG"),
                        &gImageSaveSettings),
              kNoErr);
    auto openPicture = [&] {
        dialogs.directory = U16(pictures) + u"/";
        dialogs.answer = u"photo.png";
        ASSERT_EQ(root.OpenImageAsPainting(1), kNoErr);
        ASSERT_TRUE(alerts.titles.empty()) << Narrow(alerts.texts[0]);
    };
    // The dialog is cancelled; where it opened.
    auto saveAsStart = [&] {
        dialogs.answer.clear();
        EXPECT_EQ(root.SavePainting(1, nullptr, 0), kNoErr);
        return dialogs.start;
    };
    openPicture();
    EXPECT_EQ(saveAsStart(), U16(pictures / "photo.vlm"));
    ASSERT_EQ(root.ExportImage(), kNoErr);
    EXPECT_EQ(dialogs.start, U16(pictures / "photo"));

    dialogs.directory = U16(saved) + u"/";
    dialogs.answer = u"kept";
    ASSERT_EQ(root.SavePainting(1, nullptr, 0), kNoErr);
    EXPECT_EQ(saveAsStart(), U16(saved / "kept.vlm"));
    // A new painting: where the last save went.
    CProjectInfo info;
    info.width = 80;
    info.height = 60;
    ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)), kNoErr);
    EXPECT_EQ(saveAsStart(), U16(saved / "Untitled.vlm"));
    openPicture();
    EXPECT_EQ(saveAsStart(), U16(pictures / "photo.vlm"));
}

// Every open dialog of a document command offers the program's own types by name,
// and all files last: paintings for Open, pictures (every format read) for a picture
// opened as a painting and for the tracing picture.
TEST_F(BackdropTest, OpenDialogsOfferTheProgramsOwnTypesByName)
{
    EnsureImageFormatLists();
    dialogs.answer.clear();
    ASSERT_EQ(root.OpenPainting(nullptr, 1), kNoErr);
    EXPECT_EQ(dialogs.offered.items, std::vector<std::u16string>{u"Velmora Painting (*.vlm)"});
    EXPECT_EQ(dialogs.offered.patterns, std::vector<std::vector<std::u16string>>{{u"*.vlm"}});
    EXPECT_TRUE(dialogs.offered.allFilesItem);
    EXPECT_EQ(dialogs.paintingType, u"Velmora Painting");
    for (bool tracing : {false, true}) {
        SCOPED_TRACE(tracing ? "tracing picture" : "picture as a painting");
        ASSERT_EQ(tracing ? root.LoadTracingImage() : root.OpenImageAsPainting(1), kNoErr);
        const platform::OpenDialogItems& offered = dialogs.offered;
        ASSERT_GE(offered.items.size(), 2u);
        EXPECT_EQ(offered.items[0].substr(0, 23), u"Pictures (*.png *.jpg *");
        for (const char16_t* pattern : {u"*.png", u"*.jpg", u"*.jpeg", u"*.tif", u"*.psd", u"*.gif"})
            EXPECT_NE(std::find(offered.patterns[0].begin(), offered.patterns[0].end(), pattern),
                      offered.patterns[0].end())
                << Narrow(pattern);
        EXPECT_NE(std::find(offered.items.begin(), offered.items.end(), u"PNG Image (*.png)"),
                  offered.items.end());
        EXPECT_EQ(offered.selectedItem, 0);
        EXPECT_TRUE(offered.allFilesItem);
        EXPECT_EQ(dialogs.paintingType, u"");
    }
    EXPECT_TRUE(alerts.titles.empty());
}

TEST_F(BackdropTest, ExportWritesTheFormatOfTheTypedExtension)
{
    // JPEG is preselected; the name typed decides the format when its extension
    // is one the list offers (the platform's formats, as the program lists them).
    EnsureImageFormatLists();
    auto firstBytes = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes(8, '\0');
        in.read(bytes.data(), 8);
        return bytes;
    };
    dialogs.answer = u"x.png";
    ASSERT_EQ(root.ExportImage(), kNoErr);
    ASSERT_TRUE(alerts.titles.empty()) << Narrow(alerts.titles[0]) << ": " << Narrow(alerts.texts[0]);
    EXPECT_FALSE(std::filesystem::exists(folder / "x.jpg"));
    ASSERT_TRUE(std::filesystem::exists(folder / "x.png"));
    EXPECT_EQ(firstBytes(folder / "x.png"), std::string("\x89PNG\r\n\x1a\n", 8));
    // A name without a listed extension gets the selected format's.
    dialogs.answer = u"y";
    ASSERT_EQ(root.ExportImage(), kNoErr);
    ASSERT_TRUE(std::filesystem::exists(folder / "y.jpg"));
    EXPECT_EQ(firstBytes(folder / "y.jpg").substr(0, 3), std::string("\xFF\xD8\xFF", 3));
}

TEST_F(BackdropTest, ASmallImageOpensAsAPaintingOfAtLeastFiftyPixels)
{
    CImage image;
    ASSERT_EQ(image.Create(30, 20), kNoErr);
    const std::filesystem::path file = folder / "small.png";
    ASSERT_EQ(SaveImage(fCString(U16(file).c_str()), &image, fCString(u"PNG"), &gImageSaveSettings), kNoErr);
    dialogs.answer = u"small.png";
    ASSERT_EQ(root.OpenImageAsPainting(0), kNoErr);
    ASSERT_TRUE(alerts.titles.empty()) << Narrow(alerts.titles[0]) << ": " << Narrow(alerts.texts[0]);
    EXPECT_EQ(backbone.GetCanvas()->GetWidth(), 50);
    EXPECT_EQ(backbone.GetCanvas()->GetHeight(), 50);
    EXPECT_EQ(Text(backbone.GetProjectInfo().name), u"small");
    EXPECT_EQ(backbone.GetProjectInfo().resolution, 72.0f);

    // A file that is not a picture leaves the painting and shows one error.
    std::filesystem::copy_file(file, folder / "copy.png");
    std::filesystem::resize_file(folder / "copy.png", 20);
    dialogs.answer = u"copy.png";
    int32_t unmodified = 0;
    fCCmdTarget::SendToDocumentTarget(kMsgModified, nullptr, MessageArg(&unmodified));
    ASSERT_EQ(root.OpenImageAsPainting(0), kNoErr);
    EXPECT_EQ(alerts.titles.size(), 1u);
    EXPECT_EQ(backbone.GetCanvas()->GetWidth(), 50);
}

// A picture whose import runs out of memory after some of its tiles ends as a failed
// open: one alert, an untitled painting with nothing in its layer and no changes,
// which saves.
TEST_F(BackdropTest, APictureWhoseImportFailsPartWayEndsAsAFailedOpen)
{
    CImage image;
    ASSERT_EQ(image.Create(400, 300), kNoErr);
    {
        CImNav nav(&image);
        for (int32_t y = 0; y < 300; ++y)
            for (int32_t x = 0; x < 400; ++x)
                nav.Row(y)[x] = CPixel(0xFF000000u | uint32_t(x * 613 + y * 97));
    }
    ASSERT_EQ(
        SaveImage(fCString(U16(folder / "wide.png").c_str()), &image, fCString(u"PNG"), &gImageSaveSettings),
        kNoErr);
    dialogs.answer = u"wide.png";
    {
        // The tile store's second slab (of two tiles) cannot be had: the first tiles
        // are written, the rest fail.
        constexpr size_t kTileBytes = size_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes;
        FailingAllocations failing(FailingAllocations::Rule{0, true, false, 2 * kTileBytes});
        ASSERT_EQ(root.OpenImageAsPainting(1), kNoErr);
    }
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_NE(alerts.texts[0].find(u"The picture could not be opened."), std::u16string::npos)
        << Narrow(alerts.texts[0]);
    EXPECT_EQ(Text(backbone.GetProjectInfo().name), u"Untitled");
    EXPECT_TRUE(backbone.GetProjectInfo().filePath.IsEmpty());
    EXPECT_EQ(backbone.GetProjectInfo().modified, 0);
    CLayerManager* layers = backbone.GetCanvas()->GetLayerManager();
    ASSERT_EQ(layers->GetLayerCount(), 1);
    const CPaintCellMap* cells = static_cast<CLayer*>(layers->GetLayer(0))->GetCellMap();
    for (int32_t slot = 0; slot < cells->GetTileCount(); ++slot)
        ASSERT_EQ(cells->PeekTile(slot), nullptr) << slot;

    dialogs.answer = u"after";
    ASSERT_EQ(root.SavePainting(1, nullptr, 0), kNoErr);
    EXPECT_EQ(alerts.texts.size(), 1u);
    EXPECT_FALSE(backbone.GetProjectInfo().filePath.IsEmpty());
}

// Export and merge down need more than a fake 36 MB free: each is refused with one
// alert naming the painting's size and the need, nothing is written and the painting
// is not changed; a PNG export, coded row by row, needs little and is written.
TEST_F(BackdropTest, ExportAndMergeNeedingMoreMemoryThanIsFreeAreRefusedWithTheirNeed)
{
    EnsureImageFormatLists();
    FakeMemoryFree fake;
    fake.Set(36864);
    int32_t unmodified = 0;
    fCCmdTarget::SendToDocumentTarget(kMsgModified, nullptr, MessageArg(&unmodified));

    dialogs.answer = u"x.jp2";
    ASSERT_EQ(root.ExportImage(), kNoErr);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(Narrow(alerts.titles[0]), Narrow(Text(TableText(110005))));
    EXPECT_NE(
        alerts.texts[0].find(u"The painting is 120 × 90 pixels; exporting it needs 41 MB of memory, but "
                             u"only 36 MB are free."),
        std::u16string::npos)
        << Narrow(alerts.texts[0]);
    EXPECT_FALSE(std::filesystem::exists(folder / "x.jp2"));
    dialogs.answer = u"x.png";
    ASSERT_EQ(root.ExportImage(), kNoErr);
    EXPECT_EQ(alerts.texts.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder / "x.png"));

    CLayerManager* layers = backbone.GetCanvas()->GetLayerManager();
    ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgAddLayerRequest, nullptr, 0), kNoErr);
    ASSERT_EQ(layers->GetLayerCount(), 2);
    fCCmdTarget::SendToDocumentTarget(kMsgModified, nullptr, MessageArg(&unmodified));
    fake.Set(20480);
    int32_t pair[2] = {1, 0};
    EXPECT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgMergeDown, nullptr, MessageArg(pair)), kErrOutOfMemory);
    ASSERT_EQ(alerts.texts.size(), 2u);
    // The need is the reserve and the merged tiles, at most the canvas's one.
    const std::u16string& merge = alerts.texts[1];
    EXPECT_NE(merge.find(u"The painting is 120 × 90 pixels; merging its layers needs 3"),
              std::u16string::npos)
        << Narrow(merge);
    EXPECT_NE(merge.find(u" MB of memory, but only 20 MB are free."), std::u16string::npos) << Narrow(merge);
    EXPECT_EQ(layers->GetLayerCount(), 2);
    EXPECT_EQ(backbone.GetProjectInfo().modified, 0);
    // With the memory there, it merges.
    platform::SetMemoryInfoRoot(std::string());
    EXPECT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgMergeDown, nullptr, MessageArg(pair)), kNoErr);
    EXPECT_EQ(layers->GetLayerCount(), 1);
}

// The load holds the window's screen updates back while it runs; once it is over
// everything it changed reaches the screen, with no input needed to bring it.
TEST_F(BackdropTest, ATracingPictureReachesTheScreenAsItsLoadEnds)
{
    root.SetVisible(1, 0);
    root.EnableBlit();
    // A main window, without which the lock would keep the updates held back.
    CAppWindow window;
    gQLRApp.SetMainWindow(&window);
    struct NoMainWindow
    {
        ~NoMainWindow() { gQLRApp.SetMainWindow(nullptr); }
    } noMainWindow;
    CImage image;
    ASSERT_EQ(image.Create(40, 30), kNoErr);
    ASSERT_EQ(SaveImage(fCString(U16(folder.Path() / "trace.png").c_str()), &image, fCString(u"PNG"),
                        &gImageSaveSettings),
              kNoErr);
    dialogs.answer = u"trace.png";
    ASSERT_EQ(root.LoadTracingImage(), kNoErr);
    ASSERT_TRUE(alerts.titles.empty()) << Narrow(alerts.titles[0]) << ": " << Narrow(alerts.texts[0]);
    EXPECT_NE(backbone.GetCanvas()->GetTracingImage(), nullptr);
    EXPECT_EQ(root.GetBlitSuspend(), 0);
    EXPECT_TRUE(root.GetDirtyRegion().GetCount() == 0);
}

// A 124 KB PNG of 32000 x 32000 pixels is refused from its header with its size
// named, and the painting stays as it was.
TEST_F(BackdropTest, APictureTooLargeToOpenAsAPaintingIsRefusedByItsSize)
{
    std::filesystem::copy_file(std::filesystem::path(VELMORA_TEST_DATA) / "documents" / "zeros_32000.png",
                               folder / "zeros.png");
    dialogs.answer = u"zeros.png";
    ASSERT_EQ(root.OpenImageAsPainting(1), kNoErr);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_NE(alerts.texts[0].find(u"32000 × 32000 pixels"), std::u16string::npos) << Narrow(alerts.texts[0]);
    EXPECT_EQ(alerts.titles[0], u"The picture is too large.");
    EXPECT_EQ(backbone.GetCanvas()->GetSize(), fCPoint(120, 90));
    EXPECT_EQ(Text(backbone.GetProjectInfo().name), u"Harbour");
}

// Opened as a painting a picture needs its cells and the canvas's buffers besides
// its pixels, as a tracing image its pixels: more than the memory free is refused
// before it is decoded, with the size and the need named, and nothing changes.
TEST_F(BackdropTest, APictureNeedingMoreMemoryThanIsFreeIsRefusedWithItsSize)
{
    {
        CImage image;
        ASSERT_EQ(image.Create(3000, 3000), kNoErr);
        ASSERT_EQ(SaveImage(fCString(U16(folder / "wide.png").c_str()), &image, fCString(u"PNG"),
                            &gImageSaveSettings),
                  kNoErr);
    }
    FakeMemoryFree fake;
    dialogs.answer = u"wide.png";

    // 9 M pixels: 36 MB decoded fit in 100 MB, the painting's 164 MB, the PNG
    // reader's rows and the 17 MB left to save it do not.
    fake.Set(102400);
    ASSERT_EQ(root.OpenImageAsPainting(1), kNoErr);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0],
              u"The picture is 3000 × 3000 pixels and needs 181 MB of memory, but only 100 MB are free.");
    EXPECT_EQ(backbone.GetCanvas()->GetSize(), fCPoint(120, 90));

    // As a tracing image it needs its 36 MB (35 MiB), what its decode takes beside them
    // (the PNG reader's rows, under a MiB) and the 17 MB left to save.
    fake.Set(30720);
    ASSERT_EQ(root.LoadTracingImage(), kNoErr);
    ASSERT_EQ(alerts.texts.size(), 2u);
    EXPECT_EQ(alerts.texts[1],
              u"The picture is 3000 × 3000 pixels and needs 53 MB of memory, but only 30 MB are free.");
    EXPECT_EQ(backbone.GetCanvas()->GetTracingImage(), nullptr);
    // The tracing controls' own file menu loads through the canvas and has the host
    // name the refusal the same way.
    const fCString wide(U16(folder / "wide.png").c_str());
    const error err = fCCmdTarget::SendToDocumentTarget(kMsgLoadTracingImage, nullptr, MessageArg(&wide));
    EXPECT_EQ(err, kErrOutOfMemory);
    ASSERT_NE(gMenuHost, nullptr);
    EXPECT_TRUE(gMenuHost->ShowTracingRefusal(err));
    ASSERT_EQ(alerts.texts.size(), 3u);
    EXPECT_EQ(alerts.texts[2], alerts.texts[1]);
    EXPECT_FALSE(gMenuHost->ShowTracingRefusal(kErrInvalidFile));
    // With enough free both open.
    fake.Set(204800);
    ASSERT_EQ(root.LoadTracingImage(), kNoErr);
    EXPECT_NE(backbone.GetCanvas()->GetTracingImage(), nullptr);
    ASSERT_EQ(root.OpenImageAsPainting(1), kNoErr);
    EXPECT_EQ(alerts.texts.size(), 3u);
    EXPECT_EQ(backbone.GetCanvas()->GetSize(), fCPoint(3000, 3000));
}

namespace {

// The need a refusal names ("needs 181 MB of memory"), in bytes: an upper bound, as
// the text rounds it up to the MB.
int64_t NamedNeed(const std::u16string& text)
{
    const size_t at = text.find(u"needs ");
    if (at == std::u16string::npos)
        return -1;
    int64_t megabytes = 0;
    for (size_t i = at + 6; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        megabytes = megabytes * 10 + (text[i] - u'0');
    return megabytes << 20;
}

} // namespace

// Opening a picture as a painting (Ctrl+I) and as the tracing image (Ctrl+T) grows the
// process's resident size by no more than their checks counted, the need a refusal
// names when too little is free: the decode from the file, the painting's cells,
// display and renders and its first render; the tracing image and what the view
// makes of it. The picture is a BMP, read through Qt's reader into an image of its
// own, whose file holds 64 MB more after its pixels, as files with large metadata
// do: no decode needs them, nor may hold them uncounted. Run as a test of its own
// (velmora_memory_tests), with no quarantine to keep freed blocks resident.
TEST_F(BackdropTest, OpeningAPictureGrowsWithinWhatItsCheckCounted)
{
    EnsureImageFormatLists();
    {
        CImage image;
        ASSERT_EQ(image.Create(4000, 3000), kNoErr);
        CImNav nav(&image);
        uint64_t seed = 3;
        for (int32_t y = 0; y < 3000; ++y)
            for (int32_t x = 0; x < 4000; ++x) {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                nav.Row(y)[x] = CPixel(0xFF000000u | uint32_t(seed >> 40));
            }
        nav.Release();
        ASSERT_EQ(SaveImage(fCString(U16(folder / "photo.bmp").c_str()), &image, fCString(u"BMP"),
                            &gImageSaveSettings),
                  kNoErr);
        std::ofstream(folder / "photo.bmp", std::ios::binary | std::ios::app)
            << std::string(size_t(64) << 20, '\0');
    }
    dialogs.answer = u"photo.bmp";
    for (const bool tracing : {false, true}) {
        SCOPED_TRACE(tracing ? "Ctrl+T" : "Ctrl+I");
        const auto open = [&] {
            ASSERT_EQ(tracing ? root.LoadTracingImage() : root.OpenImageAsPainting(1), kNoErr);
        };
        int64_t need = -1;
        {
            FakeMemoryFree fake;
            fake.Set(1024);
            const size_t before = alerts.texts.size();
            open();
            ASSERT_EQ(alerts.texts.size(), before + 1);
            need = NamedNeed(alerts.texts.back());
        }
        ASSERT_GT(need, 0) << Narrow(alerts.texts.back());
        const size_t before = alerts.texts.size();
        const int64_t grew = ResidentGrowthKB(open) * 1024;
        ASSERT_EQ(alerts.texts.size(), before) << Narrow(alerts.texts.back());
        std::printf("grew %.1f MB, the check counted %.1f MB\n", grew / 1048576.0, need / 1048576.0);
        EXPECT_LE(grew, ResidentAllowance(need));
    }
    EXPECT_EQ(backbone.GetCanvas()->GetSize(), fCPoint(4000, 3000));
    EXPECT_NE(backbone.GetCanvas()->GetTracingImage(), nullptr);
}

// A save that cannot fit in the memory free, even with its pictures left out and its
// layers streamed, is refused with the cause before it writes: the file stays as it
// was and the painting open and changed; with memory back the same Save writes it.
TEST_F(BackdropTest, ASaveWithoutTheMemoryItNeedsSaysSoAndKeepsTheFile)
{
    dialogs.answer = u"kept";
    ASSERT_EQ(root.SavePainting(1, nullptr, 0), kNoErr);
    const std::filesystem::path file = folder / "kept.vlm";
    const std::vector<uint8_t> before = ReadFileBytes(file);
    ASSERT_FALSE(before.empty());
    fCCmdTarget::SendToDocumentTarget(kMsgDocumentModified, nullptr, 0);

    FakeMemoryFree fake;
    fake.Set(1024);
    const size_t alertsBefore = alerts.texts.size();
    ASSERT_EQ(root.SavePainting(0, nullptr, 0), kNoErr);
    ASSERT_EQ(alerts.texts.size(), alertsBefore + 1);
    EXPECT_EQ(Narrow(alerts.titles.back()), Narrow(Text(TableText(110005))));
    EXPECT_EQ(alerts.texts.back(), u"The painting could not be saved.");
    EXPECT_TRUE(ReadFileBytes(file) == before);
    EXPECT_EQ(backbone.GetProjectInfo().modified, 1);
    EXPECT_EQ(Text(backbone.GetProjectInfo().filePath), U16(file));

    fake.Set(1048576);
    ASSERT_EQ(root.SavePainting(0, nullptr, 0), kNoErr);
    EXPECT_EQ(alerts.texts.size(), alertsBefore + 1);
    EXPECT_EQ(backbone.GetProjectInfo().modified, 0);
}

// A picture above the pixel limit is refused from its header, with plenty of memory
// free, by every way in: the refusal names its size and the limit, never the memory.
TEST_F(BackdropTest, APictureAboveThePixelLimitIsRefusedWithItsSizeAndTheLimit)
{
    // A PNG header of 65535 x 65535 pixels and one row of data.
    std::filesystem::copy_file(std::filesystem::path(VELMORA_TEST_DATA) / "pictures" / "huge_65535.png",
                               folder / "huge.png");
    FakeMemoryFree fake;
    fake.Set(22020096); // 21 GiB
    dialogs.answer = u"huge.png";

    const std::u16string tracing =
        u"The picture is 65535 × 65535 pixels. A picture of more than 1024 megapixels "
        u"cannot be a tracing picture.";
    ASSERT_EQ(root.LoadTracingImage(), kNoErr);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0], tracing);
    const fCString huge(U16(folder / "huge.png").c_str());
    const error err = fCCmdTarget::SendToDocumentTarget(kMsgLoadTracingImage, nullptr, MessageArg(&huge));
    EXPECT_EQ(err, kErrOutOfMemory);
    ASSERT_NE(gMenuHost, nullptr);
    EXPECT_TRUE(gMenuHost->ShowTracingRefusal(err));
    ASSERT_EQ(alerts.texts.size(), 2u);
    EXPECT_EQ(alerts.texts[1], tracing);
    EXPECT_EQ(backbone.GetCanvas()->GetTracingImage(), nullptr);
    // As a painting, the painting's own bound is the one named.
    ASSERT_EQ(root.OpenImageAsPainting(1), kNoErr);
    ASSERT_EQ(alerts.texts.size(), 3u);
    EXPECT_EQ(alerts.texts[2], u"The picture is 65535 × 65535 pixels. A picture of more than 400 megapixels "
                               u"cannot be opened as a painting.");
    EXPECT_EQ(backbone.GetCanvas()->GetSize(), fCPoint(120, 90));
}

TEST_F(BackdropTest, OpenAfterTheSavePromptAnswersAsTheUserChose)
{
    dialogs.answer = u"first";
    ASSERT_EQ(root.SavePainting(1, nullptr, 0), kNoErr);
    const fCString first = backbone.GetProjectInfo().filePath;
    fCCmdTarget::SendToDocumentTarget(kMsgDocumentModified, nullptr, 0);

    struct Answer
    {
        platform::SaveChoice choice;
        int asked = 0;
    } answer{platform::SaveChoice::kCancel};
    platform::SetSaveQuestionHook(
        [](std::u16string_view, std::u16string_view, void* user) {
            auto* a = static_cast<Answer*>(user);
            ++a->asked;
            return a->choice;
        },
        &answer);
    // Cancel: nothing opens, the changes stay.
    ASSERT_EQ(root.OpenPainting(&first, 0), kNoErr);
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(backbone.GetProjectInfo().modified, 1);
    // Don't save: the document opens and the changes are gone.
    answer.choice = platform::SaveChoice::kDontSave;
    ASSERT_EQ(root.OpenPainting(&first, 0), kNoErr);
    EXPECT_EQ(answer.asked, 2);
    EXPECT_EQ(backbone.GetProjectInfo().modified, 0);
    EXPECT_EQ(Text(backbone.GetProjectInfo().name), u"first");
    // Without a way to ask, the command stops and says so.
    fCCmdTarget::SendToDocumentTarget(kMsgDocumentModified, nullptr, 0);
    answer.choice = platform::SaveChoice::kUnavailable;
    EXPECT_NE(root.OpenPainting(&first, 0), kNoErr);
    EXPECT_EQ(backbone.GetProjectInfo().modified, 1);
}

// A painting file that fails to open is never the painting's file, and a failed
// open never counts as a change: a file that is no document, one cut short, one the
// writer never wrote or one whose cell data is damaged leaves the painting, its tool
// and its colour as they were; one whose load runs out of memory once begun leaves a
// new Untitled painting, with the tool and colour chosen before. Save then asks for a
// name, and the damaged file stays as it was.
TEST_F(BackdropTest, AFailedOpenLeavesNoPaintingTiedToTheFileOrChanged)
{
    // A painting of noise over the whole layer: its load needs more tiles than the
    // tile store's small slabs hold.
    const fCPoint wholeSize(1024, 640);
    {
        CProjectInfo info;
        info.width = wholeSize.x;
        info.height = wholeSize.y;
        ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)), kNoErr);
        CLayer* layer = static_cast<CLayer*>(backbone.GetCanvas()->GetLayerManager()->GetLayer(0));
        CPaintCellNav nav(layer->GetCellMap());
        uint32_t seed = 1;
        for (int32_t y = 0; y < wholeSize.y; ++y) {
            nav.MoveTo(0, y);
            for (int32_t x = 0; x < wholeSize.x; ++x) {
                seed = seed * 1664525u + 1013904223u;
                CPaintCell* cell = nav.NextCell(0);
                ASSERT_NE(cell, nullptr);
                cell->colour = CPixel(0xFF000000u | seed);
                cell->thickness = uint16_t(seed >> 16);
            }
        }
    }
    dialogs.answer = u"whole";
    ASSERT_EQ(root.SavePainting(1, nullptr, 0), kNoErr);
    const std::filesystem::path whole = folder / "whole.vlm";
    std::string bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 200u);
    // The header and version, then a size item of the given sides.
    const size_t headerEnd = bytes.find("Velmora 2") + 11 + 4;
    auto sized = [&](int32_t width, int32_t height, const std::string& after) {
        std::string item("\x02\x30\x00\xFF", 4);
        const std::string payload = std::string("A\0\0\0", 4) +
                                    std::string(reinterpret_cast<const char*>(&width), 4) +
                                    std::string(reinterpret_cast<const char*>(&height), 4);
        const uint64_t length = payload.size();
        item += std::string(reinterpret_cast<const char*>(&length), 8) + payload;
        return bytes.substr(0, headerEnd) + item + after;
    };
    // A layer record of nothing but noise, its length whole, and the property block
    // that completes its pair: no painting the writer writes.
    std::string noise("\x86\x30\x00\xFF", 4);
    const uint64_t noiseLength = 64;
    noise += std::string(reinterpret_cast<const char*>(&noiseLength), 8) + std::string(64, '\x5A');
    const uint64_t blockLength = 4;
    noise += std::string("\x02\x33\x00\xFF", 4) +
             std::string(reinterpret_cast<const char*>(&blockLength), 8) + std::string(4, '\0');
    // The whole painting with the first run of a run-length plane longer than its
    // row: every header and length whole, only the cell data damaged.
    std::string runs = bytes;
    for (size_t at = runs.find("\x8A\x30\x00\xFF"); at != std::string::npos;
         at = runs.find("\x8A\x30\x00\xFF", at + 1)) {
        if (runs[at + 24] == 1) {
            runs.replace(at + 28, 4, "\x7F\x7F\x7F\x00", 4);
            break;
        }
    }
    ASSERT_NE(runs, bytes);
    struct Case
    {
        const char* name;
        std::string content;
        bool noMemory;         // the layer's tiles cannot be made once the load has begun
        const char16_t* alert; // a part of the alert's text
    };
    const Case cases[] = {
        {"cut.vlm", bytes.substr(0, bytes.size() - 7), false, u"damaged"},
        {"text.vlm", "These are notes, not a painting.\n", false, u"damaged"},
        {"empty.vlm", "", false, u"damaged"},
        {"narrow.vlm", sized(7, 600, ""), false, u"damaged"},
        {"noise.vlm", sized(64, 48, noise), false, u"damaged"},
        {"runs.vlm", runs, false, u"damaged"},
        {"memory.vlm", bytes, true, u"could not be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each time a new painting with a change, another tool and another colour, its
        // changes given up when asked.
        CProjectInfo info;
        info.width = 120;
        info.height = 90;
        info.name = u"Harbour";
        ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)), kNoErr);
        fCCmdTarget::SendToDocumentTarget(kMsgDocumentModified, nullptr, 0);
        const int32_t tool = CQLRBackdrop::kStartToolID == 4902 ? 4903 : 4902;
        fCCmdTarget::SendToDocumentTarget(kMsgSelectTool, nullptr, tool);
        fCCmdTarget::SendToDocumentTarget(kMsgColour, nullptr, int64_t(0xFF102030u));
        const std::filesystem::path file = folder / c.name;
        std::ofstream(file, std::ios::binary) << c.content;
        alerts.texts.clear();
        alerts.titles.clear();
        const fCString path(U16(file).c_str());
        {
            // The tile store's first large slab cannot be had, and none that a painting
            // before left is waiting.
            CPaintCellTilePool::FreeSpareSlabs();
            constexpr size_t kTileBytes = size_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes;
            constexpr size_t kLargeSlab = CPaintCellTilePool::kLargeSlabBytes / kTileBytes * kTileBytes;
            FailingAllocations failing(
                FailingAllocations::Rule{c.noMemory ? 0 : -1, true, false, kLargeSlab});
            ASSERT_EQ(root.OpenPainting(&path, 1), kNoErr);
        }
        ASSERT_EQ(alerts.texts.size(), 1u);
        EXPECT_NE(alerts.texts[0].find(c.alert), std::u16string::npos) << Narrow(alerts.texts[0]);
        const CProjectInfo& project = backbone.GetProjectInfo();
        EXPECT_TRUE(project.filePath.IsEmpty()) << Narrow(Text(project.filePath));
        EXPECT_EQ(Text(project.name), c.noMemory ? u"Untitled" : u"Harbour");
        EXPECT_EQ(project.modified, c.noMemory ? 0 : 1);
        EXPECT_EQ(backbone.GetCanvas()->GetSize(), c.noMemory ? wholeSize : fCPoint(120, 90));
        ASSERT_NE(backbone.GetCurrentTool(), nullptr);
        EXPECT_EQ(backbone.GetCurrentTool()->GetToolID(), tool);
        EXPECT_EQ(uint32_t(backbone.GetColour()), 0xFF102030u);
        for (int32_t i = 0; i < backbone.GetRecentFiles().count; ++i)
            EXPECT_NE(Text(backbone.GetRecentFiles()[i]), U16(file));

        // Save asks for a name, and the damaged file is as it was.
        fCCmdTarget::SendToDocumentTarget(kMsgDocumentModified, nullptr, 0);
        const int saves = dialogs.saves;
        dialogs.answer.clear();
        ASSERT_EQ(root.SavePainting(0, nullptr, 0), kNoErr);
        EXPECT_EQ(dialogs.saves, saves + 1);
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content);
    }
}

TEST_F(BackdropTest, QuitWithChangesThatCannotBeAskedAboutStopsAndSaysSo)
{
    fCCmdTarget::SendToDocumentTarget(kMsgDocumentModified, nullptr, 0);
    platform::SetSaveQuestionHook(
        [](std::u16string_view, std::u16string_view, void*) { return platform::SaveChoice::kUnavailable; },
        nullptr);
    gQLRApp.DoSystemQuit();
    EXPECT_FALSE(gQLRApp.IsClosing());
    EXPECT_EQ(alerts.titles.size(), 1u);
    EXPECT_EQ(gQLRApp.ExitApp(), 0);
    EXPECT_EQ(backbone.GetProjectInfo().modified, 1);
}

// ---- the panes the root owns -------------------------------------------------------------------

namespace {

const char* const kSlotNames[kPaneSlotCount] = {
    "clean brush", "new file",       "busy",         "progress",   "save prompt",     "colour picker",
    "tool picker", "tool settings",  "layer stack",  "tracing",    "paper",           "menu bar",
    "text prompt", "numeric entry",  "grain picker", "toolbox",    "floating colour", "about",
    "update",      "stencil picker", "transform",    "layer info", "layer info 2",
};

// What the fake panes did, in order: their builds and the messages they heard.
std::vector<std::string> gPaneLog;
// The fakes' root widgets: this id plus the slot.
constexpr int32_t kFakeRootID = 90000;
// A slot whose fake cannot be allocated, or whose build fails.
int32_t gFailingAllocation = -1;
int32_t gFailingBuild = -1;

// A pane of any slot: its root is a 40 x 30 widget of the window root (hidden until
// shown), it notes its build and every message, and its Show notes the argument.
class FakePane : public CVL2Pane
{
public:
    explicit FakePane(ePaneSlot s) : slot(s) {}

    static error Build(CVL2Pane* pane, CWidget* parent, fCCmdTarget* owner)
    {
        auto* fake = static_cast<FakePane*>(pane);
        gPaneLog.push_back(std::string("build ") + kSlotNames[fake->slot]);
        auto* widget = new CWidget;
        widget->SetID(kFakeRootID + fake->slot);
        widget->SetSize(40, 30, 0);
        widget->SetVisible(0, 0);
        (parent ? parent : PaneHost::Backdrop())->AddChild(widget, 0);
        fake->mRootWidget = widget;
        fake->mOwner = owner;
        // A build that fails after its root joined the tree.
        return fake->slot == gFailingBuild ? kErrInvalidFile : kNoErr;
    }
    error HandleMessage(MessageID id, void*, int64_t, int32_t) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "%s %08X", kSlotNames[slot], unsigned(id));
        gPaneLog.push_back(text);
        return kNoErr;
    }
    error Show(int32_t animate, int32_t redraw, int64_t arg, fCCmdTarget* newOwner) override
    {
        shown.push_back(arg);
        return CVL2Pane::Show(animate, redraw, arg, newOwner);
    }
    int32_t HasContent() override { return hasContent; }

    ePaneSlot slot;
    std::vector<int64_t> shown;
    int32_t hasContent = 1;
};

template <size_t I>
CVL2Pane* AllocateFake()
{
    return int32_t(I) == gFailingAllocation ? nullptr : new FakePane(ePaneSlot(I));
}

template <size_t... I>
void InstallFakes(CQLRBackdrop& root, std::index_sequence<I...>)
{
    (root.SetPaneFactory(ePaneSlot(I), {AllocateFake<I>, FakePane::Build}), ...);
}

void InstallFakes(CQLRBackdrop& root)
{
    gPaneLog.clear();
    gFailingAllocation = gFailingBuild = -1;
    InstallFakes(root, std::make_index_sequence<kPaneSlotCount>());
}

FakePane* Fake(const CQLRBackdrop& root, ePaneSlot slot)
{
    return static_cast<FakePane*>(root.GetPane(slot));
}

// The main window root with fake panes in every slot.
struct PanesTest : BackdropTest
{
    void Prepare() override { InstallFakes(root); }
};

// The panes of the pane list, by name.
std::vector<std::string> PaneListNames(const CQLRBackdrop& root)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < root.GetPaneList().count; ++i)
        names.push_back(kSlotNames[static_cast<FakePane*>(root.GetPaneList()[i])->slot]);
    return names;
}

} // namespace

TEST(BackdropSetUp, StopsAtWhatIsMissingAndKeepsThePanesBuiltBefore)
{
    // The hidden panes that nothing shows at start (new file, prompts, paper, tracing,
    // numeric entry, grain picker) wait for their first request.
    const std::vector<std::string> first = {"build clean brush"};
    std::vector<std::string> all = first;
    for (const char* name : {"busy", "progress", "colour picker", "tool picker", "tool settings",
                             "layer stack", "menu bar", "toolbox"})
        all.push_back(std::string("build ") + name);
    auto upTo = [&](size_t n) { return std::vector<std::string>(all.begin(), all.begin() + long(n)); };
    struct Case
    {
        const char* name;
        std::vector<int32_t> widgets; // of the layout
        int32_t failingAllocation, failingBuild;
        error expected;
        std::vector<std::string> built;
        std::vector<ePaneSlot> kept, empty;
    };
    const Case cases[] = {
        {"no canvas view",
         {kHideNoticeID, kLayerNoticeID},
         -1,
         -1,
         kErrResourceNotFound,
         {},
         {},
         {kPaneCleanBrush}},
        {"no hide notice",
         {kCanvasViewID, kLayerNoticeID},
         -1,
         -1,
         kErrResourceNotFound,
         first,
         {kPaneCleanBrush},
         {kPaneBusy, kPaneNewFile}},
        {"no layer notice",
         {kCanvasViewID, kHideNoticeID},
         -1,
         -1,
         kErrResourceNotFound,
         all,
         {kPaneCleanBrush, kPaneToolbox},
         {}},
        {"colour picker not allocated",
         {kCanvasViewID, kHideNoticeID, kLayerNoticeID},
         kPaneColourPicker,
         -1,
         kErrObjectCreation,
         upTo(3),
         {kPaneProgress},
         {kPaneColourPicker, kPaneToolPicker}},
        {"tool picker build fails",
         {kCanvasViewID, kHideNoticeID, kLayerNoticeID},
         -1,
         kPaneToolPicker,
         kErrInvalidFile,
         upTo(5),
         {kPaneColourPicker},
         {kPaneToolPicker, kPaneToolControls}},
        // No cursor images and no size grip in this layout: both are optional.
        {"complete",
         {kCanvasViewID, kHideNoticeID, kLayerNoticeID},
         -1,
         -1,
         kNoErr,
         all,
         {kPaneCleanBrush, kPaneToolbox},
         {kPaneAbout, kPaneNewFile, kPaneSavePrompt, kPaneTraceControls, kPanePaperControls,
          kPaneStringPrompt, kPaneNumericEntry, kPaneGrainPicker}},
    };
    CapturedAlerts alerts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQLRBackdrop root;
        root.SetSize(320, 240, 0);
        for (int32_t id : c.widgets) {
            auto* widget = new CWidget;
            widget->SetID(id);
            root.AddChild(widget, 0);
        }
        InstallFakes(root);
        gFailingAllocation = c.failingAllocation;
        gFailingBuild = c.failingBuild;
        EXPECT_EQ(root.SetupInterface(), c.expected);
        EXPECT_EQ(gPaneLog, c.built);
        for (ePaneSlot slot : c.kept)
            EXPECT_NE(root.GetPane(slot), nullptr) << kSlotNames[slot];
        for (ePaneSlot slot : c.empty) {
            EXPECT_EQ(root.GetPane(slot), nullptr) << kSlotNames[slot];
            EXPECT_EQ(root.FindWidgetByID(kFakeRootID + slot), nullptr) << kSlotNames[slot];
        }
        if (c.expected == kNoErr) {
            EXPECT_EQ(PaneListNames(root),
                      (std::vector<std::string>{"clean brush", "colour picker", "tool picker",
                                                "tool settings", "layer stack", "menu bar", "toolbox"}));
            EXPECT_EQ(root.GetSizeGrip(), nullptr);
            EXPECT_EQ(root.GetCursorTable().count, 0);
            EXPECT_EQ(root.GetStartToolID(), CQLRBackdrop::kStartToolID);
        }
    }
    gFailingAllocation = gFailingBuild = -1;
}

TEST_F(PanesTest, PanesMadeOnFirstUseAreMadeOnceAndShown)
{
    gPaneLog.clear();
    root.ShowAbout();
    root.ShowAbout();
    EXPECT_EQ(gPaneLog, std::vector<std::string>{"build about"});
    ASSERT_NE(Fake(root, kPaneAbout), nullptr);
    EXPECT_TRUE(Fake(root, kPaneAbout)->IsVisible());

    // The stencil picker toggles, and joins the pane list.
    root.ShowFrisketPicker();
    FakePane* picker = Fake(root, kPaneFrisketPicker);
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->IsVisible());
    EXPECT_EQ(picker->GetRootWidget()->GetParent(), &root);
    EXPECT_EQ(picker->GetOwner(), &root);
    root.ShowFrisketPicker();
    EXPECT_FALSE(picker->IsVisible());
    EXPECT_EQ(PaneListNames(root).back(), "stencil picker");

    // Without a source the floating colour is centred in the window.
    CPixel colour{0xFF102030};
    ASSERT_EQ(root.AddFloatingColour(nullptr, &colour, &root), kNoErr);
    FakePane* floating = Fake(root, kPaneFloatingColour);
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(floating->GetRootWidget()->GetRect(), fCRect(140, 105, 180, 135));
    EXPECT_EQ(floating->shown, std::vector<int64_t>{0xFF102030});
    EXPECT_EQ(root.HideFloatingColour(), kNoErr);

    // The hidden panes that start-up leaves: built once at their first request, in
    // front of the panes built before them, and not in the pane list; the other slots
    // are never built by a request.
    gPaneLog.clear();
    const size_t listed = PaneListNames(root).size();
    for (ePaneSlot slot : {kPaneNewFile, kPaneSavePrompt, kPaneTraceControls, kPanePaperControls,
                           kPaneStringPrompt, kPaneNumericEntry, kPaneGrainPicker}) {
        SCOPED_TRACE(kSlotNames[slot]);
        EXPECT_EQ(root.GetPane(slot), nullptr);
        CVL2Pane* pane = root.GetPaneBuilt(slot);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(root.GetPaneBuilt(slot), pane);
        EXPECT_EQ(root.IndexOfChild(pane->GetRootWidget()), 0);
        EXPECT_FALSE(pane->IsVisible());
    }
    EXPECT_EQ(gPaneLog,
              (std::vector<std::string>{"build new file", "build save prompt", "build tracing", "build paper",
                                        "build text prompt", "build numeric entry", "build grain picker"}));
    EXPECT_EQ(PaneListNames(root).size(), listed);
    EXPECT_EQ(root.GetPaneBuilt(kPaneLayerInfo), nullptr);

    // A pane that cannot be made is reported and tried again on the next request.
    gFailingBuild = kPaneUpdate;
    root.ShowUpdatePane();
    EXPECT_EQ(root.GetPane(kPaneUpdate), nullptr);
    EXPECT_EQ(alerts.titles.size(), 1u);
    gFailingBuild = -1;
    root.ShowUpdatePane();
    EXPECT_NE(root.GetPane(kPaneUpdate), nullptr);
}

TEST_F(PanesTest, EveryMessageReachesThePanesInTheirFixedOrder)
{
    root.ShowAbout();
    root.ShowUpdatePane();
    root.ShowFrisketPicker();
    root.ShowLayerTransformPanel(0);
    root.ShowLayerInfo(0, nullptr, fCPoint());
    root.ShowLayerInfoAlt(0, nullptr, fCPoint());
    root.AddFloatingColour(nullptr, nullptr, nullptr);
    root.GetPaneBuilt(kPaneNewFile);
    root.GetPaneBuilt(kPaneTraceControls);

    gPaneLog.clear();
    int32_t answer = 7;
    EXPECT_EQ(root.HandleMessage(kMsgShowPanes, nullptr, MessageArg(&answer), 0), kNoErr);
    EXPECT_EQ(answer, 0) << "no pane is closed";
    std::vector<std::string> expected;
    for (const char* name :
         {"clean brush", "layer stack", "toolbox", "stencil picker", "transform", "colour picker", "menu bar",
          "tracing", "tool picker", "tool settings", "new file", "layer info", "layer info 2", "update"})
        expected.push_back(std::string(name) + " FF00103D");
    EXPECT_EQ(gPaneLog, expected);

    // The word list: nothing fills it, an index at its count changes nothing.
    int32_t count = 5;
    root.HandleMessage(kMsgCountInterfaceSteps, nullptr, MessageArg(&count), 0);
    EXPECT_EQ(count, 0);
    int32_t pair[2] = {0, 42};
    root.HandleMessage(kMsgSetInterfaceStep, nullptr, MessageArg(pair), 1);
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 42);
    // The tablet flag is stored and answered.
    int32_t tablet = 0;
    root.HandleMessage(kMsgTabletInput, nullptr, MessageArg(&tablet), 1);
    tablet = 9;
    root.HandleMessage(kMsgTabletInput, nullptr, MessageArg(&tablet), 0);
    EXPECT_EQ(tablet, 0);
}

namespace {

// The controller as the save prompt's answers see it: it records the commands it
// gets, keeps the modified flag, and tells the application's own quit check that
// the painting is modified, so a quit is recorded instead of carried out.
class RecordingController : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        switch (id) {
        case kMsgModified:
            if (auto* value = MessageArgPointer<int32_t>(arg)) {
                if (perform) {
                    log.push_back("unmodified");
                    project.modified = *value;
                } else if (sender == &gQLRApp) {
                    log.push_back("quit");
                    *value = 1;
                } else {
                    *value = project.modified;
                }
            }
            return kNoErr;
        case kMsgProjectInfo:
            if (auto* answer = MessageArgPointer<CProjectInfo*>(arg))
                *answer = &project;
            return kNoErr;
        case kMsgSaveDocument:
            log.push_back("save");
            project.modified = 0;
            return kNoErr;
        case kMsgNewProject:
            if (auto* info = MessageArgPointer<CProjectInfo>(arg))
                log.push_back("new " + Narrow(Text(info->name)));
            return kNoErr;
        case kMsgOpenDocument:
            if (auto* info = MessageArgPointer<CProjectInfo>(arg))
                log.push_back("open " + Narrow(Text(info->name)));
            return kNoErr;
        default:
            return kNoErr;
        }
    }
    CProjectInfo project;
    std::vector<std::string> log;
};

} // namespace

TEST_F(PanesTest, TheSavePromptsAnswersResumeTheCommandThatAsked)
{
    CImage picture;
    ASSERT_EQ(picture.Create(60, 60), kNoErr);
    ASSERT_EQ(
        SaveImage(fCString(U16(folder / "pic.png").c_str()), &picture, fCString(u"PNG"), &gImageSaveSettings),
        kNoErr);
    dialogs.answer = u"pic.png";
    RecordingController controller;
    fCCmdTarget::SetDocumentTarget(&controller);
    auto* prompt = static_cast<FakePane*>(root.GetPaneBuilt(kPaneSavePrompt));
    ASSERT_NE(prompt, nullptr);

    struct Case
    {
        int32_t reason;
        MessageID answer;
        std::vector<std::string> done;
    };
    const std::vector<std::string> none;
    const Case cases[] = {
        {kSaveReasonQuit, kMsgSaveAnswer, {"save", "quit"}},
        {kSaveReasonOpen, kMsgSaveAnswer, {"save", "open pic"}},
        // A new painting resumes in the new-painting pane, which makes it.
        {kSaveReasonNew, kMsgSaveAnswer, {"save"}},
        {kSaveReasonOpenImage, kMsgSaveAnswer, {"save", "new pic"}},
        {kSaveReasonUpdateQuit, kMsgSaveAnswer, {"save", "quit"}},
        {kSaveReasonQuit, kMsgDontSaveAnswer, {"unmodified", "quit"}},
        {kSaveReasonOpen, kMsgDontSaveAnswer, {"open pic"}},
        {kSaveReasonNew, kMsgDontSaveAnswer, none},
        {kSaveReasonOpenImage, kMsgDontSaveAnswer, {"new pic"}},
        {kSaveReasonUpdateQuit, kMsgDontSaveAnswer, {"unmodified", "quit"}},
        {kSaveReasonQuit, kMsgCancelAnswer, none},
        {kSaveReasonOpen, kMsgCancelAnswer, none},
        {kSaveReasonNew, kMsgCancelAnswer, none},
        {kSaveReasonOpenImage, kMsgCancelAnswer, none},
        {kSaveReasonUpdateQuit, kMsgCancelAnswer, none},
    };
    auto* newFile = static_cast<FakePane*>(root.GetPaneBuilt(kPaneNewFile));
    ASSERT_NE(newFile, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE("reason " + std::to_string(c.reason) + " answer " + std::to_string(c.answer & 0xFF));
        newFile->Hide(0, 0, 0);
        newFile->shown.clear();
        controller.project.modified = 1;
        controller.project.filePath = fCString(U16(folder / "Harbour.vlm").c_str());
        controller.project.name = u"Harbour";
        controller.log.clear();
        prompt->Hide(0, 0, 0);
        prompt->shown.clear();
        // The prompt shows with the reason.
        ASSERT_EQ(root.HandleMessage(kMsgAskToSave, nullptr, c.reason, 1), kNoErr);
        EXPECT_EQ(prompt->shown, std::vector<int64_t>{c.reason});
        prompt->Hide(0, 0, 0);
        gPaneLog.clear();
        root.HandleMessage(c.answer, prompt, c.reason, 1);
        EXPECT_EQ(controller.log, c.done);
        EXPECT_EQ(newFile->shown.size(),
                  c.reason == kSaveReasonNew && c.answer != kMsgCancelAnswer ? 1u : 0u);
        // The update installer hears first, through the panes.
        const bool installs =
            std::find(gPaneLog.begin(), gPaneLog.end(), "clean brush FF001072") != gPaneLog.end();
        EXPECT_EQ(installs, c.reason == kSaveReasonUpdateQuit && c.answer != kMsgCancelAnswer);
        EXPECT_FALSE(gQLRApp.IsClosing());
    }
    fCCmdTarget::SetDocumentTarget(&backbone);
}

// ---- hiding the interface, strokes, notices ----------------------------------------------------

TEST_F(PanesTest, HideThenShowBringsBackThePanesThatWereVisibleAndThoseThatRegistered)
{
    FakePane* cleanBrush = Fake(root, kPaneCleanBrush);
    FakePane* toolbox = Fake(root, kPaneToolbox);
    FakePane* colours = Fake(root, kPaneColourPicker);
    FakePane* layers = Fake(root, kPaneLayerStack);
    cleanBrush->Show(0, 0, 0, nullptr);
    toolbox->Show(0, 0, 0, nullptr);
    layers->Show(0, 0, 0, nullptr);
    // A pane with nothing to show stays away when the interface comes back.
    layers->hasContent = 0;

    ASSERT_EQ(root.HandleMessage(kMsgHideInterface, nullptr, 0, 1), kNoErr);
    EXPECT_TRUE(root.IsInterfaceHidden());
    for (FakePane* pane : {cleanBrush, toolbox, colours, layers})
        EXPECT_FALSE(pane->IsVisible()) << kSlotNames[pane->slot];
    EXPECT_TRUE(root.GetHideNotice()->IsVisible());
    EXPECT_EQ(root.GetHideNotice()->GetOpacity(), 255);

    root.RegisterPane(colours);
    root.RegisterPane(colours);
    ASSERT_EQ(root.HandleMessage(kMsgShowInterface, nullptr, 0, 1), kNoErr);
    EXPECT_FALSE(root.IsInterfaceHidden());
    EXPECT_TRUE(cleanBrush->IsVisible());
    EXPECT_TRUE(toolbox->IsVisible());
    EXPECT_TRUE(colours->IsVisible());
    EXPECT_FALSE(layers->IsVisible());
    EXPECT_FALSE(root.GetHideNotice()->IsVisible());
    // Registering outside the hidden state does nothing.
    colours->Hide(0, 0, 0);
    root.RegisterPane(colours);
    root.HandleMessage(kMsgTogglePanes, nullptr, 0, 1);
    root.HandleMessage(kMsgTogglePanes, nullptr, 0, 1);
    EXPECT_FALSE(colours->IsVisible());
    EXPECT_TRUE(cleanBrush->IsVisible());

    // While the panes are closed the interface neither hides nor shows.
    int32_t show = 0;
    ASSERT_EQ(root.HandleMessage(kMsgShowPanes, nullptr, MessageArg(&show), 1), kNoErr);
    EXPECT_FALSE(cleanBrush->IsVisible());
    int32_t closed = 0;
    root.HandleMessage(kMsgShowPanes, nullptr, MessageArg(&closed), 0);
    EXPECT_EQ(closed, 1);
    root.HideInterface(0);
    EXPECT_FALSE(root.IsInterfaceHidden());
    EXPECT_FALSE(root.GetHideNotice()->IsVisible());
    show = 1;
    root.HandleMessage(kMsgShowPanes, nullptr, MessageArg(&show), 1);
    EXPECT_TRUE(cleanBrush->IsVisible());
    EXPECT_TRUE(toolbox->IsVisible());
}

TEST_F(PanesTest, AStrokeHidesThePanesUnderTheBrushUntilItEnds)
{
    // Two panes overlapping at (130, 120), a third away from the stroke.
    FakePane* first = Fake(root, kPaneColourPicker);
    FakePane* second = Fake(root, kPaneToolPicker);
    FakePane* away = Fake(root, kPaneToolbox);
    first->GetRootWidget()->SetPosition(100, 100, 0);
    second->GetRootWidget()->SetPosition(120, 110, 0);
    away->GetRootWidget()->SetPosition(250, 10, 0);
    for (FakePane* pane : {first, second, away})
        pane->Show(0, 0, 0, nullptr);
    // The menu strip counts by its titles, with a margin, cut to the canvas view.
    FakePane* menus = Fake(root, kPaneMenuBar);
    CWidget* strip = menus->GetRootWidget();
    strip->SetID(7000);
    strip->SetPosition(100, 0, 0);
    auto* titles = new CWidget;
    titles->SetID(7001);
    titles->SetPosition(10, 5, 0);
    titles->SetSize(50, 10, 0);
    strip->AddChild(titles, 0);

    ASSERT_EQ(root.HandleMessage(kMsgStrokeStarting, nullptr, 0, 1), kNoErr);
    const std::vector<std::string> listed = PaneListNames(root);
    const size_t stripIndex = size_t(std::find(listed.begin(), listed.end(), "menu bar") - listed.begin());
    ASSERT_LT(stripIndex, listed.size());
    EXPECT_EQ(root.GetPaneRects()[int32_t(stripIndex)], fCRect(100, 0, 170, 25));

    CStrokePoint point(129.6f, 119.5f, 1.0f, 1.0f, 0.0f, 0);
    root.HandleMessage(kMsgStrokePoint, nullptr, MessageArg(&point), 1);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_FALSE(second->IsVisible());
    EXPECT_TRUE(away->IsVisible());
    root.HandleMessage(kMsgStrokeEnded, nullptr, -1, 1);
    EXPECT_TRUE(first->IsVisible());
    EXPECT_TRUE(second->IsVisible());
}

TEST_F(BackdropTest, NoticesStayOpaqueThenFadeAndHide)
{
    FakeClock clock;
    CWidget* hide = root.GetHideNotice();
    CWidget* layer = root.GetLayerNotice();
    root.HideInterface(0);
    root.HandleMessage(kMsgLayerNotPaintable, nullptr, 0, 1);
    struct Step
    {
        uint64_t at; // ms since both started
        int32_t hideVisible, hideOpacity, layerVisible, layerOpacity;
    };
    const Step steps[] = {
        {0, 1, 255, 1, 255},    {1500, 1, 255, 1, 255}, {1627, 1, 255, 1, 128}, {1755, 1, 255, 0, 128},
        {2000, 1, 255, 0, 128}, {2127, 1, 128, 0, 128}, {2255, 0, 128, 0, 128},
    };
    uint64_t now = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        clock.AdvanceMs(step.at - now);
        now = step.at;
        CQLRBackdrop::NoticeHeartbeat(&root, hide);
        CQLRBackdrop::NoticeHeartbeat(&root, layer);
        EXPECT_EQ(hide->IsVisible(), step.hideVisible);
        EXPECT_EQ(hide->GetOpacity(), step.hideOpacity);
        EXPECT_EQ(layer->IsVisible(), step.layerVisible);
        EXPECT_EQ(layer->GetOpacity(), step.layerOpacity);
    }

    // A layer notice that is showing is not started again.
    root.HandleMessage(kMsgLayerNotPaintable, nullptr, 0, 1);
    clock.AdvanceMs(1000);
    root.HandleMessage(kMsgLayerNotPaintable, nullptr, 0, 1);
    clock.AdvanceMs(600);
    CQLRBackdrop::NoticeHeartbeat(&root, layer);
    EXPECT_EQ(layer->GetOpacity(), 155);
}

// ---- the window ---------------------------------------------------------------------------------

TEST_F(PanesTest, ResizingKeepsThePaintingInPlaceAndTellsThePanes)
{
    fCPoint before;
    fCCmdTarget::QueryDocumentTarget(kMsgViewPosition, nullptr, MessageArg(&before));
    gPaneLog.clear();
    ASSERT_EQ(root.SetSize(400, 300, 0), kNoErr);
    fCPoint after;
    fCCmdTarget::QueryDocumentTarget(kMsgViewPosition, nullptr, MessageArg(&after));
    // The view's centre moved by half the growth; the painting moved with it.
    EXPECT_EQ(after.x - before.x, 40);
    EXPECT_EQ(after.y - before.y, 30);
    ASSERT_NE(root.GetStencilMask(), nullptr);
    EXPECT_EQ(root.GetStencilMask()->GetWidth(), 400);
    EXPECT_EQ(root.GetStencilMask()->GetHeight(), 300);
    EXPECT_EQ(root.GetFrisketManager().GetGuideMask(), root.GetStencilMask());
    // Every pane of the pane list heard of it, no other.
    std::vector<std::string> told;
    std::copy_if(gPaneLog.begin(), gPaneLog.end(), std::back_inserter(told),
                 [](const std::string& entry) { return entry.find("FF00103E") != std::string::npos; });
    EXPECT_EQ(told,
              (std::vector<std::string>{"clean brush FF00103E", "colour picker FF00103E",
                                        "tool picker FF00103E", "tool settings FF00103E",
                                        "layer stack FF00103E", "menu bar FF00103E", "toolbox FF00103E"}));

    ASSERT_EQ(root.SetSize(10, 10, 0), kNoErr);
    EXPECT_EQ(root.Width(), 30);
    EXPECT_EQ(root.Height(), 30);
    EXPECT_EQ(root.GetStencilMask()->GetWidth(), 30);

    // A mask that cannot be made leaves the old one, and the panes are not told.
    ASSERT_EQ(root.SetSize(320, 240, 0), kNoErr);
    CImage8* kept = root.GetStencilMask();
    gPaneLog.clear();
    {
        FailingAllocations failing(FailingAllocations::Rule{0, true, true, size_t(200) * 100});
        EXPECT_EQ(root.SetSize(200, 100, 0), kErrOutOfMemory);
    }
    EXPECT_EQ(root.GetStencilMask(), kept);
    EXPECT_EQ(kept->GetWidth(), 320);
    EXPECT_EQ(root.GetFrisketManager().GetGuideMask(), kept);
    EXPECT_TRUE(std::none_of(gPaneLog.begin(), gPaneLog.end(), [](const std::string& entry) {
        return entry.find("FF00103E") != std::string::npos;
    }));
}

TEST_F(BackdropTest, TheTitleIsThePaintingsNameOrTheProgramsName)
{
    EXPECT_EQ(Text(root.ComposeWindowTitle()), u"Harbour");
    // No painting and no string table.
    fCCmdTarget::SetDocumentTarget(nullptr);
    EXPECT_EQ(Text(root.ComposeWindowTitle()), u"Velmora");
    fCCmdTarget::SetDocumentTarget(&backbone);
}

TEST_F(BackdropTest, TheManualThatIsNowhereIsNamedInOneAlert)
{
    TempFolder program;
    std::filesystem::create_directories(program / "Resources/Languages/EN");
    std::filesystem::copy_file(std::filesystem::path(VELMORA_BUILT_DATA) /
                                   "Resources/Languages/EN/system.fsf",
                               program / "Resources/system.fsf");
    const fCString saved = gQLRApp.ContentsPath();
    gQLRApp.SetProgramFolder(U16(program.Path()));
    ASSERT_EQ(gQLRApp.GetStringTable()->ReloadFile(fCString(u"Resources:system.fsf")), kNoErr);

    root.HandleMessage(kMsgOpenManual, nullptr, 0, 1);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0], U16(program / "Resources/Velmora 2 Manual.pdf"));

    // Found in the resources folder, it is opened.
    struct Opened
    {
        std::vector<std::u16string> urls;
    } opened;
    platform::SetOpenHook(
        [](std::u16string_view url, void* user) {
            static_cast<Opened*>(user)->urls.emplace_back(url);
            return true;
        },
        &opened);
    std::ofstream(program / "Resources/Velmora 2 Manual.pdf") << "%PDF-1.4\n";
    root.HandleMessage(kMsgOpenManual, nullptr, 0, 1);
    EXPECT_EQ(alerts.texts.size(), 1u);
    ASSERT_EQ(opened.urls.size(), 1u);
    EXPECT_NE(opened.urls[0].find(u"Manual.pdf"), std::u16string::npos);

    // Found but with no program to show it: the alert says so and where it is.
    platform::SetOpenHook([](std::u16string_view, void*) { return false; }, nullptr);
    root.HandleMessage(kMsgOpenManual, nullptr, 0, 1);
    platform::SetOpenHook(nullptr, nullptr);
    ASSERT_EQ(alerts.texts.size(), 2u);
    EXPECT_EQ(alerts.titles[1], u"The manual could not be shown.");
    EXPECT_EQ(alerts.texts[1], u"No program could open the manual. It is at " +
                                   U16(program / "Resources/Velmora 2 Manual.pdf"));

    gQLRApp.GetStringTable()->Clear();
    gQLRApp.SetProgramFolder(std::u16string_view(saved.GetText(), size_t(saved.GetLength())));
}

// Help > Quick Reference opens the page shipped in the language's folder, and the web
// page item the maker's support page, in both languages.
TEST_F(BackdropTest, QuickReferenceAndWebPageOpenWhatIsShipped)
{
    struct Opened
    {
        std::vector<std::u16string> urls;
    } opened;
    platform::SetOpenHook(
        [](std::u16string_view url, void* user) {
            static_cast<Opened*>(user)->urls.emplace_back(url);
            return true;
        },
        &opened);
    const fCString saved = gQLRApp.ContentsPath();
    gQLRApp.SetProgramFolder(U16(std::filesystem::path(VELMORA_BUILT_DATA)));
    // What the desktop opener gets: a path or a file URL, percent-encoded.
    const auto localPath = [](const std::u16string& url) {
        std::string path;
        for (size_t i = url.rfind(u"file://", 0) == 0 ? 7 : 0; i < url.size(); ++i) {
            if (url[i] == u'%' && i + 2 < url.size()) {
                path += char(std::stoi(std::string(url.begin() + i + 1, url.begin() + i + 3), nullptr, 16));
                i += 2;
            } else {
                path += char(url[i]);
            }
        }
        return path;
    };
    for (const char* language : {"EN", "DE"}) {
        SCOPED_TRACE(language);
        const std::string table = std::string("Resources:Languages:") + language + ":system.fsf";
        ASSERT_EQ(gQLRApp.GetStringTable()->ReloadFile(fCString(table.c_str())), kNoErr);
        opened.urls.clear();
        root.HandleMessage(kMsgOpenHelpFile, nullptr, 0, 1);
        root.HandleMessage(kMsgOpenWebPage, nullptr, 0, 1);
        EXPECT_TRUE(alerts.texts.empty());
        ASSERT_EQ(opened.urls.size(), 2u);
        const std::string page = localPath(opened.urls[0]);
        EXPECT_NE(page.find(std::string("Languages/") + language + "/Velmora "), std::string::npos) << page;
        EXPECT_TRUE(page.ends_with(".html") && std::filesystem::exists(page)) << page;
        EXPECT_EQ(opened.urls[1], u"https://velmora.example/support");
    }
    platform::SetOpenHook(nullptr, nullptr);
    gQLRApp.GetStringTable()->Clear();
    gQLRApp.SetProgramFolder(std::u16string_view(saved.GetText(), size_t(saved.GetLength())));
}

// Tab slides every listed pane to its other side and back; with the interface hidden
// it does nothing, and Escape brings the interface back.
TEST_F(PanesTest, TabTucksThePanesAndTabAgainBringsThemBack)
{
    auto states = [&] {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < root.GetPaneList().count; ++i)
            out.push_back(root.GetPaneList()[i]->GetSlideState());
        return out;
    };
    const std::vector<int32_t> before = states();
    ASSERT_FALSE(before.empty());
    CWidget* out = nullptr;
    EXPECT_EQ(root.OnKeyDown(out, 9), kNoErr);
    EXPECT_EQ(out, &root);
    EXPECT_EQ(states(), std::vector<int32_t>(before.size(), 1));
    root.OnKeyDown(out, 9);
    EXPECT_EQ(states(), before);

    ASSERT_EQ(root.HideInterface(0), kNoErr);
    root.OnKeyDown(out, 9);
    EXPECT_EQ(states(), before);
    EXPECT_EQ(out, &root);
    root.OnKeyDown(out, 27);
    EXPECT_FALSE(root.IsInterfaceHidden());
}
