#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "painting/view/CViewInputState.h"
#include "panes/CPaneHost.h"
#include "panes/CVL2Pane.h"
#include "panes/CVL2PopupManager.h"
#include "tests/panes/MenuTestSupport.h"
#include "tests/support/TempFolder.h"
#include <functional>

// The pointer as a tracking loop polls it: the primary button is held for a number
// of ticks, the pointer sits at a point of the test's root (no window: screen and
// root coordinates agree). Each tick runs the test's tick work, if any.
class FakePaneInput : public CViewInputState
{
public:
    int32_t IsButtonDown() override { return heldTicks > 0; }
    int32_t IsSecondaryButtonDown() override { return secondary; }
    int32_t IsKeyDown(int32_t code) override { return code == kKeyShift && shiftDown; }
    fCPoint GetMousePosition() override
    {
        return fCPoint(pointer.x + screenOffset.x, pointer.y + screenOffset.y);
    }
    error RunOneTick() override
    {
        ++ticks;
        if (onTick)
            onTick();
        --heldTicks;
        return kNoErr;
    }

    int32_t heldTicks = 0;
    int32_t secondary = 0;
    int32_t shiftDown = 0;
    int32_t ticks = 0;
    fCPoint pointer{-100, -100};
    // Where the window's root lies on the screen, for tests whose root has a window.
    fCPoint screenOffset{0, 0};
    std::function<void()> onTick;
};

// The main window root as the panes see it: an 800 x 600 backdrop of its own, the
// transitions flag, the modal count and the OS menus' state, and the widget under
// the fake pointer. Published as gPaneHost for its lifetime.
class FakePaneHost : public CPaneHost
{
public:
    FakePaneHost()
    {
        backdrop.SetSize(800, 600, 0);
        backdrop.SetEventMask(0xFFFF, 0);
        gPaneHost = this;
    }
    ~FakePaneHost()
    {
        gPaneHost = nullptr;
        backdrop.DestroyChildren();
    }

    CBackdrop* GetBackdrop() override { return &backdrop; }
    int32_t AreTransitionsEnabled() override { return transitions; }
    int32_t ChangeModalCount(int32_t delta) override { return modalCount += delta; }
    void SetOSMenusEnabled(int32_t enabled) override
    {
        menusEnabled = enabled;
        menuChanges.push_back(enabled);
    }
    int32_t GetLanguageResourceID() override { return language; }
    CVL2CursorManager* GetCursorManager() override { return nullptr; }
    CWidget* GetWidgetUnderPointer() override
    {
        fCPoint at = input.pointer;
        return backdrop.GetWidgetAt(at);
    }
    CViewInputState& GetInput() override { return input; }
    CVL2PopupManager* GetPopupManager() override { return popups; }
    fCString GetLanguageCode() override { return languageCode; }
    error GetLanguageFolder(fCFolderRef& folder) override
    {
        if (languageFolder.IsEmpty())
            return kErrObjectCreation;
        return folder.SetPath(languageFolder);
    }
    // The paper controls through the test's function; kErrObjectCreation without.
    error ShowPaperControls(int32_t layer, fCCmdTarget* owner) override
    {
        return showPaperControls ? showPaperControls(layer, owner) : kErrObjectCreation;
    }

    CBackdrop backdrop;
    CVL2PopupManager* popups = nullptr;
    FakePaneInput input;
    int32_t transitions = 0;
    int32_t modalCount = 0;
    int32_t menusEnabled = 1;
    std::vector<int32_t> menuChanges;
    int32_t language = kLanguageEnglish;
    fCString languageCode{u"EN"};
    fCString languageFolder; // empty: none
    std::function<error(int32_t, fCCmdTarget*)> showPaperControls;
};

// With VELMORA_WRITE_PNG set to a folder, what the host's backdrop shows of the
// widget is written there under the name, opaque, for a person to look at.
inline void WriteWidgetLook(FakePaneHost& host, CWidget* widget, const std::string& name)
{
    const char* folder = std::getenv("VELMORA_WRITE_PNG");
    if (!folder || !widget)
        return;
    host.backdrop.Invalidate(0);
    host.backdrop.RedrawDirty();
    fCRect area(0, 0, widget->Width(), widget->Height());
    widget->LocalToRoot(area);
    CImage look(area.right - area.left, area.bottom - area.top);
    {
        CImNav in(host.backdrop.GetBackingImage(), area);
        CImNav out(&look);
        for (int32_t y = 0; y < out.mHeight; ++y)
            for (int32_t x = 0; x < out.mWidth; ++x)
                out.Row(y)[x] = CPixel(uint32_t(in.Row(y)[x]) | 0xFF000000u);
    }
    EXPECT_EQ(SaveImage(PathText(std::filesystem::path(folder) / name), &look, fCString(u"PNG"), nullptr),
              kNoErr);
}

// The sample pane of the program's resources: a slide handle, two buttons and a
// text field's place. The hooks record their calls and answer what the test set.
enum : int32_t
{
    kSamplePaneID = 5010,
    kSampleHandleID = 5011,
    kSampleFadeButtonID = 5012,
    kSampleSolidButtonID = 5013,
    kSampleFieldID = 5014,
};

class SamplePane : public CVL2Pane
{
public:
    SamplePane(int32_t modal, fCRPoint state0, fCRPoint state1)
    {
        mResourceID = kSamplePaneID;
        mHandleID = kSampleHandleID;
        mRootKind = FourCC("rrwg");
        mModal = modal;
        mStatePosition0 = state0;
        mStatePosition1 = state1;
    }

    error Setup() override
    {
        // Placed at its first resting position.
        GetRootWidget()->GetLayoutInfo().x = StatePosition(mSlideState).x;
        GetRootWidget()->GetLayoutInfo().y = StatePosition(mSlideState).y;
        GetRootWidget()->RecalcLayout(0);
        return kNoErr;
    }
    error OnShowing(int32_t, int32_t, int64_t) override { return Note("showing", showingAnswer); }
    error OnHiding(int32_t, int32_t, int64_t) override { return Note("hiding", hidingAnswer); }
    error OnHideResult(int64_t) override { return Note("hide result", hideResultAnswer); }
    error OnShowComplete() override { return Note("show complete", kNoErr); }
    error OnHideComplete() override { return Note("hide complete", kNoErr); }
    error OnSlideStart(int32_t, int32_t) override { return Note("slide start", kNoErr); }
    error OnSlideDone() override { return Note("slide done", kNoErr); }
    error SetPosition(fCPoint, int32_t) override { return Note("position", kNoErr); }
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        messages.push_back({id, sender});
        (void)arg;
        (void)perform;
        return messageAnswer;
    }

    error Note(const char* hook, error answer)
    {
        calls.push_back(hook);
        return answer;
    }
    using CVL2Pane::StatePosition;

    std::vector<std::string> calls;
    std::vector<std::pair<MessageID, void*>> messages;
    error showingAnswer = kNoErr, hidingAnswer = kNoErr, hideResultAnswer = kNoErr, messageAnswer = kNoErr;
};
