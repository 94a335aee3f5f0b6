// The root's inspection trigger: Ctrl+Shift and a press flash the widget under the
// mouse; with Alt the debugging panel opens about it.
#include "Fennik/App/CAppMac.h"
#include "Fennik/Core/CTimer.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/CDebugInfoWidget.h"
#include "Fennik/Widgets/ShowStandardAlert.h"
#include "platform/EventLoop.h"

namespace {

constexpr uint32_t kFlashDark = 0xFF404030;
constexpr uint32_t kFlashLight = 0xFFA0A0B8;
constexpr uint32_t kFlashMs = 250;

void Alert(const char16_t* text)
{
    ShowStandardAlert(fCString(text), fCString(u"Message"));
}

// Whether widget is still in the tree below root, found by pointer alone: a widget
// deleted during the ticks is never touched.
bool InTree(CWidget* root, const CWidget* widget)
{
    if (root == widget)
        return true;
    for (int32_t i = 0; i < root->GetChildCount(); ++i)
        if (CWidget* child = root->GetChild(i); child && InTree(child, widget))
            return true;
    return false;
}

} // namespace

CDebugInfoWidget* CBackdrop::GetInspectPanel() const
{
    for (int32_t i = 0; i < GetChildCount(); ++i) {
        CWidget* child = GetChild(i);
        if (child && child->GetID() == kDebugInfoWidgetID && child->GetName() == fCString(kDebugInfoWidgetName))
            if (auto* panel = dynamic_cast<CDebugInfoWidget*>(child))
                return panel;
    }
    return nullptr;
}

error CBackdrop::InspectWidget()
{
    auto* app = dynamic_cast<CAppMac*>(GetAppBase());
    if (!app || !app->IsCommandDown() || !app->IsShiftDown())
        return kNoErr;
    if (!mRolloverEnabled || !app->IsHeartbeatActive()) {
        Alert(u"To use this feature, WidgetRollover MUST be enabled in the CBackdrop,and the CAppBase "
              u"heartbeat must be beating.");
        return kErrHandled;
    }
    CWidget* target = mRolloverWidget;
    if (!target)
        return kErrHandled;
    if (GetInspectPanel())
        return kNoErr;

    fCRect area = target->GetRect();
    target->ParentToLocal(area);
    target->LocalToRoot(area);
    auto* flash = new CCoWidget;
    if (!flash) {
        Alert(u"Couldn't create Flash widget");
        return kErrHandled;
    }
    flash->SetSize(area.right - area.left, area.bottom - area.top, 0);
    flash->SetPosition(area.left, area.top, 0);
    flash->SetVisible(1, 0);
    flash->SetColour(CPixel(kFlashDark), 0);
    flash->SetOpaqueBlit(1);
    if (AddChild(flash, 1) != kNoErr) {
        delete flash;
        Alert(u"Couldn't add Flash widget");
        return kErrHandled;
    }

    // The ticks keep the window alive while the button is held; the wait between them
    // sleeps rather than spins.
    CTimer since;
    while (app->IsPrimaryButtonDown()) {
        if (since.GetElapsed() >= kFlashMs) {
            since.Reset();
            if (!InTree(this, flash))
                break;
            const bool dark = uint32_t(flash->GetColour()) != kFlashLight;
            flash->SetColour(CPixel(dark ? kFlashLight : kFlashDark), 1);
        }
        app->RunOneTick();
        platform::WaitForEvents(10);
    }
    // The flash itself, wherever it now stands among the children.
    if (InTree(this, flash))
        DeleteChild(flash, 1);

    if (!app->IsOptionDown())
        return kErrHandled;
    // The ticks may have taken the widget away.
    if (!InTree(this, target))
        return kErrHandled;
    auto* panel = new CDebugInfoWidget;
    if (!panel) {
        Alert(u"Couldn't create pInfoBack widget");
        return kErrHandled;
    }
    panel->SetColour(CPixel(kFlashLight), 0);
    panel->SetSize(600, 450, 0);
    WidgetLayoutInfo& layout = panel->GetLayoutInfo();
    layout.width = 600;
    layout.height = 450;
    layout.xCentred = 1;
    layout.yCentred = 1;
    panel->SetVisible(1, 0);
    panel->SetOpaqueBlit(1);
    if (AddChild(panel, 0) != kNoErr) {
        delete panel;
        Alert(u"Couldn't add pInfoBack widget");
        return kErrHandled;
    }
    panel->RecalcLayout(0);
    if (panel->Setup(target) != kNoErr || PushModal(panel) != kNoErr) {
        DeleteChild(panel, 1);
        Alert(u"Couldn't setup information about widget");
        return kErrHandled;
    }
    Update();
    return kErrHandled;
}
