#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Fennik/App/AppMessages.h"
#include "Fennik/App/CAppBase.h"

// An application-level event as the framework sees it: its class, its kind and, for
// a command, the command's id. The platform's events arrive in this form. A command
// chosen in a menu has attributes kCommandFromMenu and the tag of the menu that holds
// the item; a menu-opening event the tag of the menu that opens.
struct sAppEvent
{
    uint32_t eventClass = 0;
    uint32_t kind = 0;
    uint32_t command = 0;
    uint32_t attributes = 0;
    uint32_t menuTag = 0;
};

constexpr uint32_t kEventClassApplication = FourCC("appl");
constexpr uint32_t kEventClassCommand = FourCC("cmds");
constexpr uint32_t kEventClassMenu = FourCC("menu");
constexpr uint32_t kEventMenuOpening = 4;
constexpr uint32_t kCommandFromMenu = 1;
constexpr uint32_t kEventAppActivated = 1;
constexpr uint32_t kEventAppHidden = 107;
constexpr uint32_t kEventAppShown = 108;
constexpr uint32_t kEventCommandProcess = 1;
constexpr uint32_t kCommandQuit = FourCC("quit");
// The event handler's answers: handled, and not handled.
constexpr int32_t kEventHandled = 0;
constexpr int32_t kEventNotHandled = -9874;

// The application object on the platform (Qt through platform/): the event loop, the
// heartbeat timer, the application events, start-up and quit.
class CAppMac : public CAppBase
{
public:
    CAppMac() = default;
    ~CAppMac() override = default;

    // main's work for the program's application object: makes the platform
    // application, runs the event loop with the heartbeat and the open events, and
    // once the loop has ended runs DoSystemQuit and ends the platform application. 0,
    // or -1 when app is not the constructed application object or the platform
    // application or its loop cannot be made (each reported).
    static int Main(CAppMac* app, int argc, char** argv);

    void AppClosing() override {}
    // Closing set; every registered window, last to first, closes; the event loop ends.
    void DoSystemQuit() override;
    error RunEventLoopOnce() override;
    error RunEventLoopOnceWithoutInput() override;
    error RunUntilClosing() override;
    bool IsUpdatePending() override;

    // ---- cursors ------------------------------------------------------------------------
    // Shows the system cursor as the arrow (non-zero) or hides it, keeping the platform
    // and the recorded visibility in step; repeated calls do not nest.
    void ShowCursor(int32_t show);
    void HideSystemCursor() override { ShowCursor(0); }
    // Hides the custom cursor, then shows the system cursor: never both at once.
    void ShowSystemCursor() override
    {
        HideCustomCursor();
        ShowCursor(1);
    }
    // Moves the pointer to a global point; 0. Wayland does not let a program move it.
    int32_t MoveCursorTo(const fCPoint& point);

    // ---- input state ---------------------------------------------------------------------
    // The buttons as the windows last saw them: bit 0 primary, bit 1 secondary, bit 2
    // middle. A primary click with the Control key (Meta) counts as a secondary one.
    uint32_t GetEventButtonState() const;
    uint32_t GetCurrentButtonState() const { return GetEventButtonState(); }
    int32_t IsLButtonDown() const;
    int32_t IsPrimaryButtonDown() const { return IsLButtonDown(); }
    int32_t IsControlClick() const;
    int32_t IsRButtonDown() const;
    int32_t IsAnyButtonDown() const { return int32_t(GetEventButtonState() & 0x3); }
    int32_t IsMButtonDown() const { return 0; }
    int32_t IsAuxButtonDown() const { return 0; }
    // Non-zero while the key is held. The modifier codes answer their bit: 129 Shift
    // (0x0200), 130 Control (0x1000), 131 and 132 Option (0x0800), 133 Command
    // (0x0100, also while the command-key latch is set), 134 Caps Lock (0x0400). Every
    // other code names a key (see CAppMac.cpp); codes it does not name test the A key.
    int32_t IsKeyDown(int32_t code) const;
    int32_t IsShiftDown() const { return IsKeyDown(129); }
    int32_t IsCommandDown() const { return IsKeyDown(133); }
    int32_t IsOptionDown() const { return IsKeyDown(131); }
    int32_t IsControlDown() const { return IsKeyDown(130); }
    // The mouse position of the last pointer event, in global coordinates.
    fCPoint GetMousePosition() const;
    // 1 while a key event typed with the Command key is being delivered.
    void SetCommandKeyLatch(int32_t latch) { mCommandKeyLatch = latch; }
    int32_t GetCommandKeyLatch() const { return mCommandKeyLatch; }

    // ---- menu bar, main window, process ------------------------------------------------------
    // The menu bar is the main window's. Showing it places a screen-filling main window
    // again for the smaller area; hiding it gives its room to the content. Both 1.
    int32_t ShowMenuBar();
    int32_t HideMenuBar();
    // Hides a shown menu bar, shows a hidden one; the new hidden flag.
    int32_t ToggleMenuBar();
    // Minimise or restore the main window (which must exist); 0.
    int32_t CollapseMainWindow();
    int32_t ExpandMainWindow();
    // 1 while one of the program's windows is the active one.
    int32_t IsFrontProcess() const;

    // ---- application events -----------------------------------------------------------
    // The program's first look at every application event: 0 not handled (the
    // framework's handling follows), 2 handled, anything else not handled and nothing
    // more done.
    virtual int32_t PlatformMessage(const sAppEvent& /*event*/) { return 0; }
    // PlatformMessage, then the framework's handling: "shown" redraws the main window,
    // the quit command runs QuitCommand. kEventHandled or kEventNotHandled.
    int32_t AppEventHandler(const sAppEvent& event);
    // AppClosing, then DoSystemQuit.
    void QuitCommand();
    // A terminating signal (logout, shutdown, kill): KeepWorkForTermination, then the
    // quit without a question; when a box's loop or a wait for input is under way
    // further up the stack, the process ends at once instead. During the start-up
    // (without a box of its own up) it runs once the start-up has ended.
    void Terminate();
    // What a terminating signal must not lose is written here (the program's unsaved
    // work, its settings); nothing may be asked.
    virtual void KeepWorkForTermination() {}
    // The heartbeat timer: one tick, unless a tick is already running further up.
    void HeartbeatTimerProc();
    int32_t IsInTick() const { return mHeartbeatReentry; }
    // What the last tick of the timer asked for: milliseconds until the next tick is
    // due, 0 for the next heartbeat, -1 for none until input arrives.
    int64_t GetHeartbeatDelay() const { return mHeartbeatDelay; }

    // ---- start-up ---------------------------------------------------------------------
    // Resource set-up, tablet state, then Initialize with the path (start state 1, and 2
    // once it succeeded). A failure is reported and answered; after a failed Initialize
    // the main window is closed and CleanupAfterFailedStart's answer is returned.
    error StartApplication(const fCString& path);
    // The open-application event: starts the program, only from start state 0 (a
    // second one would start it twice).
    void OpenApplicationEvent();
    // The open-documents event: only the first path counts (the empty path for none),
    // also when its file does not exist, so that the program can tell the user it was
    // not found. Before start-up it starts the program with it; afterwards it sends
    // kMsgDocumentsOpened with the path's address.
    void OpenDocumentsEvent(const std::vector<std::u16string>& paths);

    // ---- clipboard and dropped files ----------------------------------------------------
    // Text goes as UTF-16 and comes back composed (NFC) up to its first 0 unit; images
    // go as PNG and come back from the first item that has, in this order, a PDF (its
    // first page) or one image file (the first of TIFF, PNG, JPEG 2000 and JPEG it
    // offers; a failing one is not followed by another of that item).
    error SetClipboardText(const fCString& text) override;
    error GetClipboardText(fCString& text) override;
    error SetClipboardImage(CImage* image) override;
    error GetClipboardImage(CImage* image) override;
    // Divides each colour channel of every pixel with alpha 1..254 by the alpha
    // (c x 255 / a, held at 255).
    static void RemovePremultiplication(CImage* image);
    // The paths of a drop to OSFilesDropped (an empty list too); a refusal is reported
    // as kErrBadParam "Fennik drag & drop handler failed". 0, or 5 when the list
    // cannot be made.
    error DragReceiveHandler(const std::vector<std::u16string>& paths);
    // Makes the platform hand every drop of files on a window to DragReceiveHandler.
    static void InstallDropReceiver();

    // ---- interface language --------------------------------------------------------------
    // The number of the interface language the user prefers most (0 English, 1 French,
    // 2 German, 3 Italian, 4 Spanish, 5 Dutch, 6 Russian, 7 and 8 Chinese simplified
    // and traditional, 9 Japanese, 15 Korean), or -1.
    virtual int32_t DetectUILanguage();
    // A language name as the platform gives it ("en-US", "zh-Hans-CN", "de_DE") in the
    // form the table compares: lower case, the region dropped, a script kept
    // ("en", "zh-hans").
    static fCString CanonicalLanguageCode(std::u16string_view name);
    // The table's number for a canonical code, compared exactly; -1 for none.
    static int32_t LanguageNumberForCode(const fCString& code);

    // ---- platform state words ------------------------------------------------------------
    uint32_t GetStateWord() const { return mStateWord; }
    int32_t IsMenuBarHidden() const { return mMenuBarHidden; }
    void SetMenuBarHidden(int32_t hidden) { mMenuBarHidden = hidden; }

protected:
    int32_t mCommandKeyLatch = 0;
    uint32_t mStateWord = 0;
    int32_t mMenuBarHidden = 0;
    int32_t mHeartbeatReentry = 0;
    int64_t mHeartbeatDelay = 0;
    int32_t mTerminateAfterStart = 0;
};
