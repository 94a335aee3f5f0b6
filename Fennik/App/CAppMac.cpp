/*
 * Ties the application object to the platform's event loop: Main installs plain callbacks that
 * carry the object as their user pointer, and each turns a platform call into a method call. The
 * open events lead to StartApplication, the timer to OnTick, and the other events through
 * PlatformMessage to the framework's own handling. Start state, heartbeat re-entry and the closing
 * flag decide whether a start, a tick or a quit may run now, later or not at all. The rest answers
 * questions about language, keys, buttons and cursor, and works the main window's menu bar.
 */
#include "Fennik/App/CAppMac.h"

#include <cstdlib>

#include "Fennik/App/CAppWindow.h"
#include "Fennik/App/CWindowBase.h"
#include "Fennik/App/WindowLists.h"
#include "Fennik/App/fCWindowRoot.h"
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/TabletIO/CTabletState.h"
#include "platform/EventLoop.h"
#include "platform/Input.h"

namespace {

void HeartbeatCallback(void* user)
{
    static_cast<CAppMac*>(user)->HeartbeatTimerProc();
}

int64_t HeartbeatDelayCallback(void* user)
{
    return static_cast<CAppMac*>(user)->GetHeartbeatDelay();
}

void OpenApplicationCallback(void* user)
{
    static_cast<CAppMac*>(user)->OpenApplicationEvent();
}

void OpenDocumentsCallback(void* user, const std::vector<std::u16string>& paths)
{
    static_cast<CAppMac*>(user)->OpenDocumentsEvent(paths);
}

void AppEventCallback(void* user, platform::AppEvent event)
{
    sAppEvent appEvent;
    appEvent.eventClass = kEventClassApplication;
    switch (event) {
    case platform::AppEvent::kActivated:
        appEvent.kind = kEventAppActivated;
        break;
    case platform::AppEvent::kHidden:
        appEvent.kind = kEventAppHidden;
        break;
    case platform::AppEvent::kShown:
        appEvent.kind = kEventAppShown;
        break;
    case platform::AppEvent::kQuitCommand:
        appEvent.eventClass = kEventClassCommand;
        appEvent.kind = kEventCommandProcess;
        appEvent.command = kCommandQuit;
        break;
    // Termination bypasses AppEventHandler, so PlatformMessage gets no chance to answer it.
    case platform::AppEvent::kTerminate:
        static_cast<CAppMac*>(user)->Terminate();
        return;
    }
    static_cast<CAppMac*>(user)->AppEventHandler(appEvent);
}

} // namespace

int CAppMac::Main(CAppMac* app, int argc, char** argv)
{
    if (!app || GetAppBase() != app) {
        ReportError(kErrObjectCreation,
                    "Fennik internal error - The static application object was not constructed.");
        return -1;
    }
    // The test hook of the window events (see CWindowBase::SetEventLog).
    if (const char* log = std::getenv("VELMORA_EVENT_LOG"))
        CWindowBase::SetEventLog(log);
    // Qt keeps references to both for the application's life.
    static int sArgc;
    sArgc = argc;
    if (!platform::StartPlatformApplication(sArgc, argv)) {
        ReportError(kErrObjectCreation, "Fennik internal error - Event handler install failed");
        return -1;
    }
    platform::EventLoopHandlers handlers;
    // Every callback casts this pointer back to CAppMac, so it has to be that object and has to
    // live until the loop has ended.
    handlers.user = app;
    handlers.heartbeat = &HeartbeatCallback;
    handlers.heartbeatDelay = &HeartbeatDelayCallback;
    // The wake function reaches into the platform, so it is taken out again on both ways out of
    // the loop, before the platform application ends.
    CTickDue::SetWake(&platform::WakeHeartbeat);
    handlers.openApplication = &OpenApplicationCallback;
    handlers.openDocuments = &OpenDocumentsCallback;
    handlers.appEvent = &AppEventCallback;
    if (!platform::RunEventLoop(handlers)) {
        CTickDue::SetWake(nullptr);
        ReportError(kErrObjectCreation, "Fennik internal error - Heartbeat Handler install failed");
        platform::EndPlatformApplication();
        return -1;
    }
    CTickDue::SetWake(nullptr);
    // Windows still registered are closed while the platform application exists; ending that comes
    // last.
    app->DoSystemQuit();
    platform::EndPlatformApplication();
    return 0;
}

// A quit from the menu runs this inside the loop, and Main runs it again afterwards. The second
// pass closes only what is still registered, so the work here has to stand being repeated.
void CAppMac::DoSystemQuit()
{
    CAppBase::DoSystemQuit();
    // Last to first; closing a window removes it (every entry of it) from the registry.
    for (int32_t i = gWindowRegistry->GetCount() - 1; i >= 0; --i) {
        // One close may remove several entries. With 4 entries, closing index 3 may leave 2; index
        // 2 is then out of range and skipped, and the walk goes on at index 1.
        if (i < gWindowRegistry->GetCount())
            (*gWindowRegistry)[i]->Close();
    }
    platform::QuitEventLoop();
}

error CAppMac::RunEventLoopOnce()
{
    platform::ProcessPendingEvents();
    return kNoErr;
}

error CAppMac::RunEventLoopOnceWithoutInput()
{
    platform::ProcessPendingEventsWithoutInput();
    return kNoErr;
}

// The flag is tested between rounds, so a round in which closing is set still finishes. An error
// leaves at once, without AppClosing.
error CAppMac::RunUntilClosing()
{
    while (!mClosing) {
        if (error err = RunEventLoopOnce())
            return err;
    }
    AppClosing();
    return kNoErr;
}

bool CAppMac::IsUpdatePending()
{
    return platform::TakeUpdateRequest();
}

int32_t CAppMac::AppEventHandler(const sAppEvent& event)
{
    // The program's answer decides: 0 goes on to the handling below, kErrHandled stops as handled,
    // and any other value stops as not handled, so even the quit command then does nothing here.
    int32_t answer = PlatformMessage(event);
    if (answer == kErrHandled)
        return kEventHandled;
    if (answer != 0)
        return kEventNotHandled;
    if (event.eventClass == kEventClassApplication && event.kind == kEventAppShown) {
        if (CAppWindow* window = GetMainWindow(); window && window->GetRootWidget())
            window->GetRootWidget()->InvalidateAll();
        return kEventNotHandled;
    }
    if (event.eventClass == kEventClassCommand && event.kind == kEventCommandProcess &&
        event.command == kCommandQuit) {
        QuitCommand();
        return kEventHandled;
    }
    return kEventNotHandled;
}

// AppClosing runs while the windows are still open. Terminate also calls it before they close, but
// sets the closing flag first.
void CAppMac::QuitCommand()
{
    AppClosing();
    DoSystemQuit();
}

void CAppMac::Terminate()
{
    // The start-up lets the windows draw between its steps: it ends first, unless a
    // box of its own waits for an answer.
    if (GetStartState() == kInitialising && !platform::IsModalLoopRunning()) {
        // Only the request is noted here, and no work is kept yet: StartApplication reads the flag
        // once Initialize has returned and acts on it then.
        mTerminateAfterStart = 1;
        return;
    }
    // Comes before the branch below, so the work is kept whether the process ends at once or quits
    // in the normal way.
    KeepWorkForTermination();
    // Code further up the stack waits for an answer or for input: it never gets
    // either, and its windows must not go from under it.
    if (platform::IsInsideNestedLoop() || mHeartbeatReentry)
        platform::EndProcessForSignal();
    // Closing first: the quit asks nothing.
    CAppBase::DoSystemQuit();
    AppClosing();
    DoSystemQuit();
}

void CAppMac::HeartbeatTimerProc()
{
    if (mHeartbeatReentry) {
        // Skipped inside a tick: the loop keeps its heartbeat until that tick answers.
        mHeartbeatDelay = 0;
        return;
    }
    // Guards against a tick inside a tick, and also tells Terminate that a tick is under way
    // further up the stack.
    mHeartbeatReentry = 1;
    // The count shows whether the tick ran alone. From 7, a single collection gives 8 and its
    // delay is used; one nested inside it gives 9, and the delay becomes 0, which asks for the
    // next heartbeat.
    const uint32_t collections = CTickDue::Collections();
    OnTick(0);
    // A tick that ran another inside it lost its first answers: keep the heartbeat.
    mHeartbeatDelay = CTickDue::Collections() == collections + 1 ? CTickDue::DelayMilliseconds() : 0;
    mHeartbeatReentry = 0;
}

error CAppMac::StartApplication(const fCString& path)
{
    if (error err = LoadResourceFiles()) {
        ReportError(err, nullptr);
        return err;
    }
    if (error err = CreateTabletState()) {
        ReportError(err, nullptr);
        return err;
    }
    // Set before Initialize, which may let events through: from here on OpenApplicationEvent does
    // nothing, OpenDocumentsEvent sends a message instead of starting again, and Terminate puts
    // itself off.
    mStartState = kInitialising;
    error err = Initialize(path);
    const bool terminate = mTerminateAfterStart;
    mTerminateAfterStart = 0;
    if (!err) {
        // Has to precede the Terminate below, which in state kInitialising would only note the
        // request again and return.
        mStartState = kRunning;
        InstallDropReceiver();
        if (terminate)
            Terminate();
        return kNoErr;
    }
    ReportError(err, nullptr);
    if (CAppWindow* window = GetMainWindow()) {
        // Cleared before the close, so that code run by the closing no longer gets this window
        // from GetMainWindow.
        SetMainWindow(nullptr);
        window->Close();
    }
    error cleanup = CleanupAfterFailedStart();
    if (cleanup)
        ReportError(cleanup, nullptr);
    // The start state is still kInitialising here, so Terminate would only put itself off once
    // more. The work is kept and the process ended directly instead.
    if (terminate) {
        KeepWorkForTermination();
        platform::EndProcessForSignal();
    }
    return cleanup;
}

void CAppMac::OpenApplicationEvent()
{
    if (mStartState == kNotStarted)
        StartApplication(fCString());
}

void CAppMac::OpenDocumentsEvent(const std::vector<std::u16string>& paths)
{
    fCString path;
    if (!paths.empty())
        path = fCString(paths.front().c_str());
    if (mStartState > kNotStarted)
        SendMessage(kMsgDocumentsOpened, this, MessageArg(&path));
    else
        StartApplication(path);
}

// ---- interface language --------------------------------------------------------------------

fCString CAppMac::CanonicalLanguageCode(std::u16string_view name)
{
    // Subtags: the language, then perhaps a script (four letters), then a region; a
    // POSIX name may end with ".encoding" or "@variant".
    constexpr std::u16string_view kEnds = u"-_.@";
    size_t end = name.find_first_of(kEnds);
    std::u16string code(name.substr(0, end));
    // Only a hyphen or an underscore can introduce a script. "zh-Hans-CN" has end 2 and the second
    // subtag "Hans", four units long, giving "zh-hans"; in "de_DE" the second is "DE", which is
    // dropped, giving "de". "en.UTF-8" stops at the dot and gives "en".
    if (end != std::u16string_view::npos && (name[end] == u'-' || name[end] == u'_')) {
        size_t start = end + 1;
        size_t next = name.find_first_of(kEnds, start);
        std::u16string_view second =
            name.substr(start, next == std::u16string_view::npos ? name.npos : next - start);
        if (second.size() == 4) {
            code += u'-';
            code += second;
        }
    }
    // Lowers ASCII letters only, whatever the locale; the table below is in lower case and
    // compared exactly.
    for (char16_t& unit : code) {
        if (unit >= u'A' && unit <= u'Z')
            unit = char16_t(unit + 32);
    }
    return fCString(code.c_str());
}

int32_t CAppMac::LanguageNumberForCode(const fCString& code)
{
    struct Entry
    {
        const char16_t* code;
        int32_t number;
    };
    // In the order they are compared.
    static constexpr Entry kLanguages[] = {
        {u"en", 0},  {u"eng", 0},     {u"fr", 1},      {u"fre", 1}, {u"fra", 1}, {u"de", 2}, {u"ger", 2},
        {u"deu", 2}, {u"it", 3},      {u"ita", 3},     {u"es", 4},  {u"spa", 4}, {u"nl", 5}, {u"dut", 5},
        {u"nld", 5}, {u"ru", 6},      {u"rus", 6},     {u"ja", 9},  {u"jpn", 9}, {u"zh", 7}, {u"zho", 7},
        {u"chi", 7}, {u"zh-hans", 7}, {u"zh-hant", 8}, {u"ko", 15},
    };
    // The whole code has to match: "zh-hant" finds 8 and never falls back to "zh", which is 7. A
    // code with a script the table lacks, such as "en-latn", answers -1.
    for (const Entry& entry : kLanguages) {
        if (code == entry.code)
            return entry.number;
    }
    return -1;
}

// Looks at the first preferred language only. When the table lacks it the answer is -1, even if a
// later preference is in the table.
int32_t CAppMac::DetectUILanguage()
{
    std::vector<std::u16string> languages = platform::PreferredUILanguages();
    if (languages.empty() || languages.front().empty())
        return -1;
    return LanguageNumberForCode(CanonicalLanguageCode(languages.front()));
}

// ---- cursors and input state ----------------------------------------------------------------

void CAppMac::ShowCursor(int32_t show)
{
    if (show) {
        if (!mSystemCursorVisible) {
            platform::SetSystemCursorVisible(true);
            mSystemCursorVisible = 1;
        }
    } else if (mSystemCursorVisible) {
        platform::SetSystemCursorVisible(false);
        mSystemCursorVisible = 0;
    }
}

int32_t CAppMac::MoveCursorTo(const fCPoint& point)
{
    platform::MoveCursorTo(double(point.x), double(point.y));
    return 0;
}

uint32_t CAppMac::GetEventButtonState() const
{
    return platform::CurrentButtons();
}

int32_t CAppMac::IsLButtonDown() const
{
    return IsLeftButtonDown();
}

int32_t CAppMac::IsControlClick() const
{
    return (GetEventButtonState() & platform::kButtonPrimary) && IsControlDown() ? 1 : 0;
}

// With Control held and only the primary button down, both this and IsControlClick answer 1; the
// secondary button alone sets only this one.
int32_t CAppMac::IsRButtonDown() const
{
    uint32_t buttons = GetEventButtonState();
    return (buttons & platform::kButtonSecondary) || ((buttons & platform::kButtonPrimary) && IsControlDown())
               ? 1
               : 0;
}

namespace {

// The keys IsKeyDown names beyond letters and digits: framework code, virtual key code.
struct NamedKey
{
    int32_t code;
    int32_t virtualKey;
};

// Several codes may share one key, as 136 and 137 do, but a code should appear once: the search
// stops at its first entry.
constexpr NamedKey kNamedKeys[] = {
    {9, 48},    {13, 76},   {27, 53},   {136, 36},  {137, 36},  {140, 71},  {141, 117}, {142, 51},
    {143, 49},  {144, 124}, {145, 123}, {146, 126}, {147, 125}, {148, 115}, {149, 119}, {150, 116},
    {151, 121}, {152, 122}, {153, 120}, {154, 99},  {155, 118}, {156, 96},  {157, 97},  {158, 98},
    {159, 100}, {160, 101}, {161, 109}, {162, 103}, {163, 111}, {164, 114},
};

int32_t VirtualKeyForCode(int32_t code)
{
    // Letters of either case and digits are looked up by the platform from the character, so the
    // table needs no entries for them.
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'))
        return platform::VirtualKeyForCharacter(char16_t(code));
    for (const NamedKey& key : kNamedKeys) {
        if (key.code == code)
            return key.virtualKey;
    }
    // Codes the table does not name test the A key.
    return 0;
}

} // namespace

// The modifier cases answer the modifier's mask and not 1, so callers should test for non-zero.
// Shift held gives 0x0200, while an ordinary key gives 1.
int32_t CAppMac::IsKeyDown(int32_t code) const
{
    const uint32_t modifiers = platform::CurrentModifiers();
    switch (code) {
    case 129:
        return int32_t(modifiers & platform::kModifierShift);
    case 130:
        return int32_t(modifiers & platform::kModifierControl);
    case 131:
    case 132:
        return int32_t(modifiers & platform::kModifierOption);
    case 133:
        // The latch counts as the key being held, so a key event typed with Command still reads as
        // such when the current modifiers no longer show it.
        return (modifiers & platform::kModifierCommand) || mCommandKeyLatch
                   ? int32_t(platform::kModifierCommand)
                   : 0;
    case 134:
        return int32_t(modifiers & platform::kModifierCapsLock);
    default:
        return platform::IsVirtualKeyHeld(VirtualKeyForCode(code)) ? 1 : 0;
    }
}

fCPoint CAppMac::GetMousePosition() const
{
    double x = 0.0, y = 0.0;
    platform::LastMousePosition(x, y);
    return fCPoint(RoundHalfAwayDouble(x), RoundHalfAwayDouble(y));
}

// ---- menu bar, main window, process ----------------------------------------------------------

int32_t CAppMac::ShowMenuBar()
{
    CAppWindow* window = GetMainWindow();
    platform::Window* platformWindow = window ? window->GetPlatformWindow() : nullptr;
    // Without a platform window, or with the bar already visible, nothing is placed again; the
    // answer is 1 all the same.
    if (!platformWindow || platformWindow->IsMenuBarVisible())
        return 1;
    platformWindow->SetMenuBarVisible(true);
    fCRPoint size(-1.0f, -1.0f);
    window->SetPlacement(0, size, fCRPoint(-1.0f, -1.0f), 1);
    return 1;
}

int32_t CAppMac::HideMenuBar()
{
    if (CAppWindow* window = GetMainWindow(); window && window->GetPlatformWindow())
        window->GetPlatformWindow()->SetMenuBarVisible(false);
    return 1;
}

int32_t CAppMac::ToggleMenuBar()
{
    // Both calls answer 1, so a hidden bar gives !1 = 0 and a shown one gives 1. The flag
    // therefore flips on each call, even when there is no main window to change.
    mMenuBarHidden = mMenuBarHidden ? !ShowMenuBar() : HideMenuBar();
    return mMenuBarHidden;
}

int32_t CAppMac::CollapseMainWindow()
{
    if (CAppWindow* window = GetMainWindow())
        window->Collapse(1);
    return 0;
}

int32_t CAppMac::ExpandMainWindow()
{
    if (CAppWindow* window = GetMainWindow())
        window->Collapse(0);
    return 0;
}

int32_t CAppMac::IsFrontProcess() const
{
    return platform::IsFrontProcess() ? 1 : 0;
}
