#include "shell/CQLRBackdrop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "painting/canvas/CCanvas.h"
#include "painting/layers/LayerBlendKernels.h"
#include "platform/Alert.h"
#include "platform/FileDialog.h"
#include "shell/CQLRApp.h"
#include "shell/CQLRBackbone.h"
#include "shell/ShellMessages.h"
#include "tests/support/CapturedAlerts.h"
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
        if (answer.empty())
            return platform::DialogResult::kCancelled;
        folder = directory;
        name = events.NameToSave(answer);
        return platform::DialogResult::kChosen;
    }
    platform::DialogResult Open(const std::u16string&, platform::OpenDialogFilter*,
                                std::u16string& chosen) override
    {
        if (answer.empty())
            return platform::DialogResult::kCancelled;
        chosen = directory + answer;
        return platform::DialogResult::kChosen;
    }
    platform::DialogResult ChooseFolder(const std::u16string&, std::u16string&) override
    {
        return platform::DialogResult::kCancelled;
    }

    std::u16string directory, answer, proposed;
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
        auto* view = new CCoWidget;
        view->SetID(kCanvasViewID);
        root.AddChild(view, 0);
        for (int32_t id : {kHideNoticeID, kLayerNoticeID}) {
            auto* notice = new CWidget;
            notice->SetID(id);
            root.AddChild(notice, 0);
        }
        ASSERT_EQ(root.SetSize(320, 240, 0), kNoErr);
        fCCmdTarget::SetDocumentTarget(&backbone);
        fCCmdTarget::SetInterfaceTarget(&root);
        ASSERT_EQ(root.SetupInterface(), kNoErr);
        CProjectInfo info;
        info.width = 120;
        info.height = 90;
        info.name = u"Harbour";
        ASSERT_EQ(fCCmdTarget::SendToDocumentTarget(kMsgNewProject, nullptr, MessageArg(&info)), kNoErr);
        dialogs.directory = U16(folder.Path()) + u"/";
        platform::SetFileDialogDriver(&dialogs);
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
    EXPECT_EQ(backbone.GetCanvas()->GetViewWidget(), root.GetCanvasView());
    EXPECT_EQ(backbone.GetCanvas()->GetPointerRouter(),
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
