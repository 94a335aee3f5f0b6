// A program with one window showing a pane of the controls: the sample pane of the
// program's resources, widened, with an image button, a check box, a toggle and a
// slider from their layouts at its right. What the controls tell the pane is
// logged, one line each, to the file VELMORA_PANE_LOG names:
//   control <message id in hex> <control id>   a button's, the check box's message
//   checked <0|1>                              the check box's state after a click
//   value <control id> <value>                 the toggle's or the slider's new value
//   shown                                      the pane is shown
//   quit                                       the key Q was typed
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fennik/App/CApp.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CBackdropWindowRoot.h"
#include "Fennik/Widgets/CImWidget.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Checkbox.h"
#include "panes/CVL2FreeButton.h"
#include "panes/CVL2Pane.h"
#include "panes/CVL2Slider.h"
#include "tests/support/WindowPaneHost.h"
#include "tests/support/WindowProgram.h"

namespace {

using window_program::Hex;

char kLog[] = "VELMORA_PANE_LOG";

void Log(const std::string& line)
{
    window_program::Log(kLog, line);
}

// The sample pane at (40, 120), widened to 540 x 170, with the controls at its
// right: the image button at (290, 16), the toggle at (400, 16), the check box at
// (290, 76) and the slider (300 wide) at (230, 130).
class CControlsPane : public CVL2Pane
{
public:
    CControlsPane()
    {
        mResourceID = 5010;
        mHandleID = 5011;
        mRootKind = FourCC("rrwg");
        mStatePosition0 = fCRPoint(40.0f, 120.0f);
        mStatePosition1 = fCRPoint(40.0f, 120.0f);
    }
    ~CControlsPane() override { ReleaseControls(); }

    void ReleaseControls()
    {
        delete mButton;
        delete mBox;
        delete mToggle;
        delete mSlider;
        mButton = nullptr;
        mBox = nullptr;
        mToggle = nullptr;
        mSlider = nullptr;
    }

    error Setup() override
    {
        CWidget* root = GetRootWidget();
        WidgetLayoutInfo& layout = root->GetLayoutInfo();
        layout.x = mStatePosition0.x;
        layout.y = mStatePosition0.y;
        layout.width = 540;
        layout.height = 170;
        root->RecalcLayout(0);
        CWidget* button = Place(CImWidget::NewFromRes(4120), 290, 16);
        CWidget* toggle = Place(CWidget::NewFromRes(4160), 400, 16);
        CWidget* box = Place(CWidget::NewFromRes(4100), 290, 76);
        CWidget* slider = Place(CWidget::NewFromRes(4110), 230, 130);
        if (!button || !toggle || !box || !slider)
            return kErrResourceNotFound;
        slider->SetWidth(300, 0);
        mButton = new CVL2FreeButton;
        mBox = new CVL2Checkbox;
        mToggle = new CVL2ToggleControl;
        mSlider = new CVL2Slider;
        mSlider->SetLive(1);
        const int32_t margin = 6;
        if (error err = mButton->Attach(button, this, nullptr))
            return err;
        if (error err = mBox->Attach(box, this, nullptr))
            return err;
        if (error err = mToggle->Attach(toggle, this, nullptr))
            return err;
        if (error err = mSlider->Attach(slider, this, &margin))
            return err;
        float off = 0.0f;
        mToggle->ProcessMessage(kMsgControlValue, this, MessageArg(&off), 1);
        mButton->SetLabel(fCString(u"Paint"), 0);
        return kNoErr;
    }
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t) override
    {
        auto* control = static_cast<CVL2Control*>(sender);
        if (!control)
            return kNoErr;
        if (control == mBox && id == kMsgCheckboxToggled) {
            Log("control " + Hex(id) + " " + std::to_string(control->GetID()));
            // The owner decides: it takes the state the box asks for.
            mBox->SetChecked(int32_t(arg), 1);
            Log("checked " + std::to_string(mBox->IsChecked() ? 1 : 0));
        } else if (id == kMsgValueChanged) {
            const float* value = MessageArgPointer<const float>(arg);
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", value ? double(*value) : -1.0);
            Log("value " + std::to_string(control->GetID()) + " " + text);
        } else if (control == mButton) {
            Log("control " + Hex(id) + " " + std::to_string(control->GetID()));
        }
        return kNoErr;
    }
    error OnShowComplete() override
    {
        Log("shown");
        return kNoErr;
    }

private:
    CWidget* Place(CWidget* widget, int32_t x, int32_t y)
    {
        if (!widget)
            return nullptr;
        widget->SetPosition(x, y, 0);
        if (GetRootWidget()->AddChild(widget, 0) != kNoErr) {
            delete widget;
            return nullptr;
        }
        return widget;
    }

    CVL2FreeButton* mButton = nullptr;
    CVL2Checkbox* mBox = nullptr;
    CVL2ToggleControl* mToggle = nullptr;
    CVL2Slider* mSlider = nullptr;
};

class CControlsWindowApp : public CApp
{
public:
    CControlsWindowApp() { SetStringFileName(fCString(u"Languages:EN:system.fsf")); }
    ~CControlsWindowApp() override { gPaneHost = nullptr; }

    error Initialize(const fCString&) override
    {
        CBackdrop* root = nullptr;
        if (error err = window_program::CreateBackdropWindow(*this, fCRPoint(800, 440), root))
            return err;
        root->SetRolloverEnabled(1);
        root->SetKeyDownProc(window_program::QuitOnQProc, kLog);
        mHost.root = root;
        gPaneHost = &mHost;
        if (error err = mPane.CreateRootWidget(nullptr, nullptr))
            return err;
        root->Invalidate(1);
        ResumeHeartbeat();
        return mPane.Show(0, 1, 0, nullptr);
    }

    void AppClosing() override
    {
        mPane.ReleaseControls();
        gPaneHost = nullptr;
    }

private:
    CWindowPaneHost mHost;
    CControlsPane mPane;
};

CControlsWindowApp gControlsWindowApp;

} // namespace

int main(int argc, char** argv)
{
    return CAppMac::Main(&gControlsWindowApp, argc, argv);
}
