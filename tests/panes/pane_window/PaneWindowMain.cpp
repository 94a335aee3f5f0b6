// A program with one window showing the sample pane of the program's resources: a
// slide handle, a button that fades under the pointer, one that does not, and a
// text field. The pane shows itself with its transition at start. What reaches the
// pane is logged, one line each, to the file VELMORA_PANE_LOG names:
//   control <message id in hex> <control id>    a control's message to the pane
//   slide start <state> | slide done <state>    the slide hooks
//   shown                                       the show transition ended
//   hidden                                      the hide transition ended
//   field <text>                                Return was typed in the field
//   operation start | operation end             the key P's long operation
//   key K                                       the key K reached the window
//   sound <n>                                   a prompt asked for a sound
//   answer <message id in hex> <reason>         the save prompt's answer
//   text <text>                                 the string prompt's typed text
//   quit                                        the key Q was typed
// The key S shows the save prompt (reason 1), T the string prompt.
// The key P runs an operation of about 1.5 s on the main thread that reports its
// progress, which the progress pane shows.
// The key H hides the pane, or shows it, with its transition.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Fennik/App/CApp.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Core/fCProgress.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CBackdropWindowRoot.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CSavePrompt.h"
#include "panes/CStringPrompt.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2Pane.h"
#include "panes/CVL2Progress.h"
#include "panes/CVL2TextEdit.h"
#include "tests/support/WindowPaneHost.h"
#include "tests/support/WindowProgram.h"
#include <chrono>
#include <thread>

namespace {

using window_program::Hex;

char kLog[] = "VELMORA_PANE_LOG";

void Log(const std::string& line)
{
    window_program::Log(kLog, line);
}

std::string Ascii(const fCString& text)
{
    std::string line;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        line += char(text[i] < 0x80 ? text[i] : '?');
    return line;
}

// The save prompt's reason in this program: open.
constexpr int64_t kSaveReasonOpenForTest = 1;

// The sample pane: it slides between two places along the window when its handle
// is clicked, and logs what its buttons tell it.
class CSamplePane : public CVL2Pane
{
public:
    CSamplePane()
    {
        mResourceID = 5010;
        mHandleID = 5011;
        mRootKind = FourCC("rrwg");
        mStatePosition0 = fCRPoint(40.0f, 120.0f);
        mStatePosition1 = fCRPoint(460.0f, 120.0f);
    }
    ~CSamplePane() override { ReleaseControls(); }

    // The controls take their callbacks back from their widgets: before the
    // window's tree goes.
    void ReleaseControls()
    {
        delete mFading;
        delete mSolid;
        delete mField;
        mFading = mSolid = nullptr;
        mField = nullptr;
    }

    error Setup() override
    {
        WidgetLayoutInfo& layout = GetRootWidget()->GetLayoutInfo();
        layout.x = mStatePosition0.x;
        layout.y = mStatePosition0.y;
        GetRootWidget()->RecalcLayout(0);
        mFading = Bind(5012);
        mSolid = Bind(5013);
        mField = new CVL2TextEdit;
        if (!mField || mField->Attach(GetRootWidget()->FindWidgetByID(5014), this, nullptr) != kNoErr ||
            !mField->GetEditWidget())
            return kErrResourceNotFound;
        mField->GetEditWidget()->SetKeyDownProc(FieldKeyDown, this);
        // A slide four times slower than the panes' own, so that grabs on a busy
        // machine still catch the pane on its way.
        if (auto* animator = dynamic_cast<CTimeStep*>(GetRootWidget()->GetUserObject(0)))
            animator->mPeriod *= 4.0f;
        return mFading && mSolid ? kNoErr : kErrResourceNotFound;
    }
    error HandleMessage(MessageID id, void* sender, int64_t, int32_t) override
    {
        if (auto* control = static_cast<CVL2Control*>(sender);
            control && (control == mFading || control == mSolid))
            Log("control " + Hex(id) + " " + std::to_string(control->GetID()));
        return kNoErr;
    }
    error OnSlideStart(int32_t state, int32_t) override
    {
        Log("slide start " + std::to_string(state));
        return kNoErr;
    }
    error OnSlideDone() override
    {
        Log("slide done " + std::to_string(mSlideState));
        return kNoErr;
    }
    error OnShowComplete() override
    {
        Log("shown");
        return kNoErr;
    }
    error OnHideComplete() override
    {
        Log("hidden");
        return kNoErr;
    }

private:
    // Return logs the text and gives the keys back to the window; every other key
    // edits the field.
    static error FieldKeyDown(void*, CWidget* widget, CWidget*& out, int32_t key)
    {
        if (key != 13)
            return widget->OnKeyDown(out, key);
        out = widget;
        auto* field = static_cast<CTxEdWidget*>(widget);
        const fCString text = field->String();
        Log("field " + Ascii(text));
        if (CWidget* root = widget->GetRootWidget())
            root->SetFocus(1);
        return kNoErr;
    }

    CVL2Button* Bind(int32_t id)
    {
        auto* button = new CVL2Button;
        if (button && button->Attach(GetRootWidget()->FindWidgetByID(id), this, nullptr) == kNoErr)
            return button;
        delete button;
        return nullptr;
    }

    CVL2Button* mFading = nullptr;
    CVL2Button* mSolid = nullptr;
    CVL2TextEdit* mField = nullptr;
};

// The interface root and the string prompt's asker: logs what the prompts send.
class CPromptLog : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t) override
    {
        if (id == kMsgPlaySound)
            Log("sound " + std::to_string(arg));
        else if (id == kMsgStringEntered)
            Log("text " + Ascii(*MessageArgPointer<const fCString>(arg)));
        else if (id == kMsgSaveAnswer || id == kMsgDontSaveAnswer || id == kMsgCancelAnswer)
            Log("answer " + Hex(id) + " " + std::to_string(arg));
        return kNoErr;
    }
};

CSavePrompt* gSavePrompt = nullptr;
CStringPrompt* gStringPrompt = nullptr;
CPromptLog* gPromptLog = nullptr;

error KeyDown(void* user, CWidget* widget, CWidget*& out, int32_t key)
{
    if ((key == 's' || key == 'S') && gSavePrompt) {
        out = widget;
        return gSavePrompt->Show(1, 1, kSaveReasonOpenForTest, nullptr);
    }
    if ((key == 't' || key == 'T') && gStringPrompt) {
        out = widget;
        CStringPrompt::CStringPromptSetup setup(-1, fCPoint(-1, -1), fCString(u"Ochre"), 0,
                                                fCString(u"Name the colour"));
        return gStringPrompt->Show(1, 1, MessageArg(&setup), gPromptLog);
    }
    if (key == 'h' || key == 'H') {
        out = widget;
        auto* pane = static_cast<CVL2Pane*>(user);
        return pane->IsVisible() ? pane->Hide(1, 1, 0) : pane->Show(1, 1, 0, nullptr);
    }
    if (key == 'k' || key == 'K') {
        out = widget;
        Log("key K");
        return kNoErr;
    }
    if (key == 'p' || key == 'P') {
        out = widget;
        Log("operation start");
        {
            fCProgress progress(30, fCString(u"Mixing the colours"), 0);
            for (int32_t i = 1; i <= 30; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                progress.SetProgress(i, 30);
            }
        }
        Log("operation end");
        return kNoErr;
    }
    window_program::QuitOnQ(kLog, widget, out, key);
    return kNoErr;
}

class CPaneWindowApp : public CApp
{
public:
    CPaneWindowApp() { SetStringFileName(fCString(u"Languages:EN:system.fsf")); }
    ~CPaneWindowApp() override { gPaneHost = nullptr; }

    error Initialize(const fCString&) override
    {
        CBackdrop* root = nullptr;
        if (error err = window_program::CreateBackdropWindow(*this, fCRPoint(800, 440), root))
            return err;
        root->SetRolloverEnabled(1);
        root->SetKeyDownProc(KeyDown, &mPane);
        mHost.root = root;
        mHost.transitions = 1;
        gPaneHost = &mHost;
        if (error err = mPane.CreateRootWidget(nullptr, nullptr))
            return err;
        if (error err = mProgress.CreateRootWidget(nullptr, nullptr))
            return err;
        fCCmdTarget::SetInterfaceTarget(&mPromptLog);
        gPromptLog = &mPromptLog;
        mStringPrompt = std::make_unique<CStringPrompt>();
        if (error err = mStringPrompt->CreateRootWidget(nullptr, nullptr))
            return err;
        if (error err = mSavePrompt.CreateRootWidget(nullptr, nullptr))
            return err;
        gStringPrompt = mStringPrompt.get();
        gSavePrompt = &mSavePrompt;
        root->Invalidate(1);
        ResumeHeartbeat();
        return mPane.Show(1, 1, 0, nullptr);
    }

    // The pane's controls go before the window's tree.
    void AppClosing() override
    {
        mPane.ReleaseControls();
        gStringPrompt = nullptr;
        gSavePrompt = nullptr;
        mStringPrompt.reset();
        fCCmdTarget::SetInterfaceTarget(nullptr);
        gPaneHost = nullptr;
    }

private:
    CWindowPaneHost mHost;
    CSamplePane mPane;
    CVL2Progress mProgress;
    CPromptLog mPromptLog;
    CSavePrompt mSavePrompt;
    std::unique_ptr<CStringPrompt> mStringPrompt;
};

CPaneWindowApp gPaneWindowApp;

} // namespace

int main(int argc, char** argv)
{
    return CAppMac::Main(&gPaneWindowApp, argc, argv);
}
