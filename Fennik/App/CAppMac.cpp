#include "Fennik/App/CAppMac.h"

#include "Fennik/App/CAppWindow.h"
#include "Fennik/App/CWindowBase.h"
#include "Fennik/App/WindowLists.h"
#include "Fennik/App/fCWindowRoot.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fFileSystem.h"
#include "platform/EventLoop.h"

namespace {

void HeartbeatCallback(void* user)
{
    static_cast<CAppMac*>(user)->HeartbeatTimerProc();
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
    // Qt keeps references to both for the application's life.
    static int sArgc;
    sArgc = argc;
    if (!platform::StartPlatformApplication(sArgc, argv)) {
        ReportError(kErrObjectCreation, "Fennik internal error - Event handler install failed");
        return -1;
    }
    platform::EventLoopHandlers handlers;
    handlers.user = app;
    handlers.heartbeat = &HeartbeatCallback;
    handlers.openApplication = &OpenApplicationCallback;
    handlers.openDocuments = &OpenDocumentsCallback;
    handlers.appEvent = &AppEventCallback;
    if (!platform::RunEventLoop(handlers)) {
        ReportError(kErrObjectCreation, "Fennik internal error - Heartbeat Handler install failed");
        platform::EndPlatformApplication();
        return -1;
    }
    app->DoSystemQuit();
    platform::EndPlatformApplication();
    return 0;
}

void CAppMac::DoSystemQuit()
{
    CAppBase::DoSystemQuit();
    // Last to first; closing a window removes it (every entry of it) from the registry.
    for (int32_t i = gWindowRegistry->GetCount() - 1; i >= 0; --i) {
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

void CAppMac::QuitCommand()
{
    AppClosing();
    DoSystemQuit();
}

void CAppMac::HeartbeatTimerProc()
{
    if (mHeartbeatReentry)
        return;
    mHeartbeatReentry = 1;
    OnTick(0);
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
    mStartState = kInitialising;
    error err = Initialize(path);
    if (!err) {
        mStartState = kRunning;
        InstallDropReceiver();
        return kNoErr;
    }
    ReportError(err, nullptr);
    if (CAppWindow* window = GetMainWindow()) {
        SetMainWindow(nullptr);
        window->Close();
    }
    error cleanup = CleanupAfterFailedStart();
    if (cleanup)
        ReportError(cleanup, nullptr);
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
    if (!paths.empty()) {
        fCString first(paths.front().c_str());
        if (FileExists(fCFRef(first)))
            path = first;
    }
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
    for (const Entry& entry : kLanguages) {
        if (code == entry.code)
            return entry.number;
    }
    return -1;
}

int32_t CAppMac::DetectUILanguage()
{
    std::vector<std::u16string> languages = platform::PreferredUILanguages();
    if (languages.empty() || languages.front().empty())
        return -1;
    return LanguageNumberForCode(CanonicalLanguageCode(languages.front()));
}
