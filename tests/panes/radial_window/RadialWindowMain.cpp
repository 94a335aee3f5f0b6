// A program with one window showing a pane with a radial dial and a radial selector
// (the palette knife's modes), with the main window's string prompt and popup
// manager as the program's root keeps them, and the numeric entry. What the
// controls and the entry tell the pane is logged, one line each, to the file
// VELMORA_PANE_LOG names:
//   value <control id> <value>   the dial's or the selector's new value
//   entry <value>                the numeric entry's answer
//   shown                        the pane is shown
//   quit                         the key Q was typed
// The key N shows the numeric entry at 40 in live mode.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Fennik/App/CApp.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CBackdropWindowRoot.h"
#include "painting/view/CViewInputState.h"
#include "panes/CNumericEntry.h"
#include "panes/CPaneHost.h"
#include "panes/CStringPrompt.h"
#include "panes/CVL2Button.h"
#include "panes/CVL2Pane.h"
#include "panes/CVL2PieWidget.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2PopupMenu.h"
#include "panes/CVL2RadialControl.h"
#include "panes/CVL3RadSelectorControl.h"
#include "panes/CVL3RadWidget.h"
#include "tests/support/WindowPaneHost.h"
#include "tests/support/WindowProgram.h"
#include "tools/CToolProperty.h"

namespace {

char kLog[] = "VELMORA_PANE_LOG";

void Log(const std::string& line)
{
    window_program::Log(kLog, line);
}

std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(value));
    return text;
}

// "at <name> x y": the centre of a widget in window coordinates.
void LogCentre(const std::string& name, CWidget* widget)
{
    if (!widget)
        return;
    fCPoint at(widget->Width() / 2, widget->Height() / 2);
    widget->LocalToRoot(at);
    Log("at " + name + " " + std::to_string(at.x) + " " + std::to_string(at.y));
}

// The sample pane at (40, 120), widened to 480 x 170, with the dial (4140) at
// (290, 20) and the knife's selector at (380, 20), right of its own widgets.
class CRadialPane : public CVL2Pane
{
public:
    CRadialPane()
    {
        mResourceID = 5010;
        mHandleID = 5011;
        mRootKind = FourCC("rrwg");
        mStatePosition0 = fCRPoint(40.0f, 120.0f);
        mStatePosition1 = fCRPoint(40.0f, 120.0f);
        mKnife.mWords[0] = 3;
        mKnife.mWords[1] = 50130;
        mKnife.mWords[2] = 50135;
    }
    ~CRadialPane() override { ReleaseControls(); }

    void ReleaseControls()
    {
        mDial.reset();
        mSelector.reset();
    }

    error Setup() override
    {
        CWidget* root = GetRootWidget();
        WidgetLayoutInfo& layout = root->GetLayoutInfo();
        layout.x = mStatePosition0.x;
        layout.y = mStatePosition0.y;
        layout.width = 480;
        layout.height = 170;
        root->RecalcLayout(0);
        CWidget* dial = Place(CWidget::NewFromRes(kRadialLayoutID), 290, 20);
        CWidget* selector = Place(CWidget::NewFromRes(kRadialLayoutID), 380, 20);
        if (!dial || !selector)
            return kErrResourceNotFound;
        mDial = std::make_unique<CVL2RadialControl>();
        mSelector = std::make_unique<CVL3RadSelectorControl>();
        const int32_t label = kNumericEntryDialLabelID;
        if (error err = mDial->Attach(dial, this, &label))
            return err;
        if (error err = mSelector->Attach(selector, this, &mKnife, int32_t(kPropKnifeMode)))
            return err;
        float value = 0.9f;
        mDial->ProcessMessage(kMsgControlValue, this, MessageArg(&value), 1);
        value = 0.0f;
        mSelector->ProcessMessage(kMsgControlValue, this, MessageArg(&value), 1);
        return kNoErr;
    }
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t) override
    {
        const float* value = MessageArgPointer<const float>(arg);
        if (!value)
            return kNoErr;
        if (id == kMsgValueChanged && sender) {
            const uint32_t id = uint32_t(static_cast<CVL2Control*>(sender)->GetID());
            Log("value " + std::to_string(id) + " " + Number(*value));
        } else if (id == kMsgNumericValue) {
            Log("entry " + Number(*value));
        }
        return kNoErr;
    }
    error OnShowComplete() override
    {
        LogCentre("dial", mDial->GetPie());
        LogCentre("dialbox", mDial->GetWidget()->FindWidgetByID(kRadialBoxID));
        LogCentre("selector", mSelector->GetDisc());
        LogCentre("selectorbox", mSelector->GetWidget()->FindWidgetByID(kRadialBoxID));
        GetRootWidget()->SetHeartbeatProc(NoteMenu, this);
        Log("shown");
        return kNoErr;
    }

    // Where the popup's items are once it opens, for the script's clicks.
    static error NoteMenu(void* user, CWidget* widget)
    {
        auto* pane = static_cast<CRadialPane*>(user);
        CVL2PopupManager* popups = PaneHost::PopupManager();
        const bool open = popups && popups->IsOpen();
        if (open && !pane->mMenuNoted && popups->GetLevel(0)) {
            CVL2PopupMenu* level = popups->GetLevel(0);
            for (int32_t i = 0; i < level->GetItemCount(); ++i)
                LogCentre("item" + std::to_string(i), level->GetItem(i)->GetWidget());
            Log("menu open");
        }
        pane->mMenuNoted = open;
        return CVL2Pane::HeartbeatHandler(user, widget);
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

    CToolProperty mKnife{kPropKnifeMode, kPropertyRadial};
    std::unique_ptr<CVL2RadialControl> mDial;
    std::unique_ptr<CVL3RadSelectorControl> mSelector;
    bool mMenuNoted = false;
};

CRadialPane* gPane = nullptr;
CNumericEntry* gEntry = nullptr;

error KeyDown(void*, CWidget* widget, CWidget*& out, int32_t key)
{
    if ((key == 'n' || key == 'N') && gEntry && gPane) {
        out = widget;
        CNumericEntry::sRequest request;
        request.labelID = kNumericEntryDialLabelID;
        request.value = 40;
        request.live = 1;
        const error err = gEntry->Show(1, 1, MessageArg(&request), gPane);
        LogCentre("entry", gEntry->GetDial()->GetPie());
        return err;
    }
    window_program::QuitOnQ(kLog, widget, out, key);
    return kNoErr;
}

class CRadialWindowApp : public CApp
{
public:
    CRadialWindowApp() { SetStringFileName(fCString(u"Languages:EN:system.fsf")); }
    ~CRadialWindowApp() override { gPaneHost = nullptr; }

    error Initialize(const fCString&) override
    {
        CBackdrop* root = nullptr;
        if (error err = window_program::CreateBackdropWindow(*this, fCRPoint(800, 440), root))
            return err;
        root->SetRolloverEnabled(1);
        root->SetKeyDownProc(KeyDown, nullptr);
        mHost.root = root;
        gPaneHost = &mHost;
        if (error err = mPane.CreateRootWidget(nullptr, nullptr))
            return err;
        mPrompt = std::make_unique<CStringPrompt>();
        if (error err = mPrompt->CreateRootWidget(nullptr, nullptr))
            return err;
        mEntry = std::make_unique<CNumericEntry>();
        if (error err = mEntry->CreateRootWidget(nullptr, nullptr))
            return err;
        mPopups = std::make_unique<CVL2PopupManager>();
        if (error err = mPopups->CreateWidget(root))
            return err;
        mHost.prompt = mPrompt.get();
        mHost.popups = mPopups.get();
        gPane = &mPane;
        gEntry = mEntry.get();
        root->Invalidate(1);
        ResumeHeartbeat();
        return mPane.Show(0, 1, 0, nullptr);
    }

    // The controls go before the window's tree.
    void AppClosing() override
    {
        mPane.ReleaseControls();
        gPane = nullptr;
        gEntry = nullptr;
        mHost.prompt = nullptr;
        mHost.popups = nullptr;
        mEntry.reset();
        mPrompt.reset();
        mPopups.reset();
        gPaneHost = nullptr;
    }

private:
    CWindowPaneHost mHost;
    CRadialPane mPane;
    std::unique_ptr<CStringPrompt> mPrompt;
    std::unique_ptr<CNumericEntry> mEntry;
    std::unique_ptr<CVL2PopupManager> mPopups;
};

CRadialWindowApp gRadialWindowApp;

} // namespace

int main(int argc, char** argv)
{
    return CAppMac::Main(&gRadialWindowApp, argc, argv);
}
