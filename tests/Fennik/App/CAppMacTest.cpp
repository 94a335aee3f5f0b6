/*
 * Tests the application's start, document, command and quit handling, then the making of its main
 * window. StartApp overrides the start-up steps so that each writes to a log and returns a chosen
 * answer; comparing the log with an expected list checks both which steps ran and their order.
 * RecordingRoot does the same for the calls a window makes on its root widget. The start state
 * decides where an opened document goes: before the start it becomes the path given to Initialize,
 * afterwards it is broadcast as a message. The window tests need a PlatformApp alive around the
 * application.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/App/CAppMac.h"
#include "Fennik/App/CAppWindow.h"
#include "Fennik/App/WindowLists.h"
#include "Fennik/App/fCWindowRoot.h"
#include "platform/Alert.h"
#include "platform/EventLoop.h"
#include "tests/Fennik/App/AppTestSupport.h"
#include "tests/Fennik/App/TestWindowRoot.h"
#include "tests/support/CapturedAlerts.h"

namespace {

std::u16string Text(const fCString& s)
{
    return std::u16string(s.GetText(), size_t(s.length));
}

// An application whose start-up steps answer as told and note what they were given.
class StartApp : public CAppMac
{
public:
    error LoadResourceFiles() override
    {
        log.push_back("resources");
        return resourcesAnswer;
    }
    error CreateTabletState() override
    {
        log.push_back("tablet");
        return kNoErr;
    }
    error Initialize(const fCString& path) override
    {
        log.push_back("initialize");
        // Noted here because the state changes again once Initialize has returned, so a test could
        // not see it afterwards.
        stateDuringInitialize = GetStartState();
        paths.push_back(Text(path));
        // The window is set whatever the answer will be, so a failing Initialize can leave one
        // behind for the start code to close.
        if (makeWindow)
            SetMainWindow(new CAppWindow());
        return initializeAnswer;
    }
    error CleanupAfterFailedStart() override
    {
        log.push_back("cleanup");
        return cleanupAnswer;
    }
    error Broadcast(MessageID id, void*, int64_t arg) override
    {
        // Other messages are answered with 0 and not noted, so the list holds document messages
        // only.
        if (id != kMsgDocumentsOpened)
            return 0;
        // The argument carries the address of a string; its text is copied here, so the test does
        // not depend on how long that string lives.
        messages.push_back(Text(*MessageArgPointer<fCString>(arg)));
        return 1;
    }
    int32_t PlatformMessage(const sAppEvent&) override { return platformAnswer; }
    void AppClosing() override { log.push_back("closing"); }
    void DoSystemQuit() override
    {
        // Logged before the base class runs, so the entry stands ahead of whatever quitting itself
        // logs.
        log.push_back("quit");
        CAppMac::DoSystemQuit();
    }

    std::vector<std::string> log;
    std::vector<std::u16string> paths;
    std::vector<std::u16string> messages;
    error resourcesAnswer = kNoErr;
    error initializeAnswer = kNoErr;
    error cleanupAnswer = kNoErr;
    int32_t platformAnswer = 0;
    // -1 means that Initialize was not reached.
    int32_t stateDuringInitialize = -1;
    bool makeWindow = false;
};

// A file of the test's own, removed at the end.
class TempFile
{
public:
    TempFile()
    {
        path = std::filesystem::path(testing::TempDir()) / "appmac document.vlm";
        std::ofstream(path) << "x";
    }
    ~TempFile() { std::filesystem::remove(path); }
    std::u16string Path() const
    {
        std::string text = path.string();
        // Widens byte by byte, which is right only for an ASCII path. The space in the file name
        // is plain ASCII too.
        return std::u16string(text.begin(), text.end());
    }
    std::filesystem::path path;
};

} // namespace

TEST(CAppMac, LanguageTableInItsOrder)
{
    struct Case
    {
        const char16_t* platformName;
        int32_t number;
    };
    // Region and encoding suffixes do not change the number, and two- and three-letter codes share
    // one. Chinese is the exception where the script counts: "zh-Hant" gives 8, while plain "zh"
    // and "zh-Hans" give 7. "english" gives -1, so a name that merely begins with a known code
    // does not match.
    const Case cases[] = {
        {u"en", 0},         {u"en-US", 0},   {u"en_GB.UTF-8", 0}, {u"eng", 0},      {u"fr-CA", 1},
        {u"fra", 1},        {u"fre", 1},     {u"de-DE", 2},       {u"ger", 2},      {u"deu", 2},
        {u"it", 3},         {u"ita", 3},     {u"es-419", 4},      {u"spa", 4},      {u"nl-BE", 5},
        {u"dut", 5},        {u"nld", 5},     {u"ru", 6},          {u"rus", 6},      {u"ja-JP", 9},
        {u"jpn", 9},        {u"zh", 7},      {u"zh-CN", 7},       {u"zho", 7},      {u"chi", 7},
        {u"zh-Hans-CN", 7}, {u"zh-Hant", 8}, {u"zh-Hant-TW", 8},  {u"ko-KR", 15},   {u"pt-BR", -1},
        {u"C", -1},         {u"", -1},       {u"english", -1},    {u"sr-Latn", -1}, {u"de@euro", 2},
    };
    for (const Case& c : cases) {
        // Two steps: the platform's name is first reduced to a canonical code, and only that code
        // is looked up.
        fCString code = CAppMac::CanonicalLanguageCode(c.platformName);
        EXPECT_EQ(CAppMac::LanguageNumberForCode(code), c.number) << std::string(
            c.platformName, c.platformName + std::char_traits<char16_t>::length(c.platformName));
    }
    // The script is kept and the region dropped, all in lower case; without a script only the
    // language remains, as the next line shows.
    EXPECT_EQ(Text(CAppMac::CanonicalLanguageCode(u"zh-Hans-CN")), u"zh-hans");
    EXPECT_EQ(Text(CAppMac::CanonicalLanguageCode(u"EN_us")), u"en");
}

TEST(CAppMac, OpenApplicationStartsOnlyOnce)
{
    StartApp app;
    app.OpenApplicationEvent();
    EXPECT_EQ(app.stateDuringInitialize, CAppBase::kInitialising);
    EXPECT_EQ(app.GetStartState(), CAppBase::kRunning);
    // The application is running by now, so this second event must add nothing to the log or the
    // paths.
    app.OpenApplicationEvent();
    EXPECT_EQ(app.log, (std::vector<std::string>{"resources", "tablet", "initialize"}));
    EXPECT_EQ(app.paths, (std::vector<std::u16string>{u""}));
}

// Only the first path counts, also when its file is not there: the program tells the
// user so rather than opening an untitled painting without a word.
TEST(CAppMac, OpenDocumentsTakesTheFirstPathOnly)
{
    TempFile file;
    {
        StartApp app;
        app.OpenDocumentsEvent({file.Path(), u"/no/such/second", u"/no/such/third"});
        // The two later paths are neither opened nor broadcast.
        EXPECT_EQ(app.paths, (std::vector<std::u16string>{file.Path()}));
        // Once started, documents arrive as a message carrying the path's address.
        app.OpenDocumentsEvent({u"/no/such/file", file.Path()});
        app.OpenDocumentsEvent({file.Path()});
        // An empty list still sends a message, with an empty path, which is the third entry
        // expected below.
        app.OpenDocumentsEvent({});
        EXPECT_EQ(app.messages, (std::vector<std::u16string>{u"/no/such/file", file.Path(), u""}));
        // Still the one path from the start: the later events did not run Initialize again.
        EXPECT_EQ(app.paths.size(), 1u);
    }
    {
        StartApp app;
        app.OpenDocumentsEvent({u"/no/such/file", file.Path()});
        // The second file exists, yet it is not used in place of the missing first one.
        EXPECT_EQ(app.paths, (std::vector<std::u16string>{u"/no/such/file"}));
    }
    {
        // While Initialize runs (start state 1), a document is a message, not a start.
        StartApp app;
        // Set by hand to imitate an event that arrives in the middle of Initialize.
        app.SetStartState(CAppBase::kInitialising);
        app.OpenDocumentsEvent({file.Path()});
        EXPECT_TRUE(app.paths.empty());
        EXPECT_EQ(app.messages, (std::vector<std::u16string>{file.Path()}));
    }
}

TEST(CAppMac, FailedStartsAreReportedAndStop)
{
    // Declared outside the blocks so that it collects the alerts of every start for the count at
    // the end.
    CapturedAlerts catcher;
    {
        StartApp app;
        app.resourcesAnswer = kErrInvalidFile;
        EXPECT_EQ(app.StartApplication(fCString()), kErrInvalidFile);
        // The log stops at the first step, so neither the tablet state nor Initialize was reached,
        // and the start state is as before.
        EXPECT_EQ(app.log, (std::vector<std::string>{"resources"}));
        EXPECT_EQ(app.GetStartState(), CAppBase::kNotStarted);
    }
    {
        // A failed Initialize closes the main window; the cleanup's answer is returned
        // and the program keeps running without a window.
        StartApp app;
        app.initializeAnswer = kErrObjectCreation;
        app.makeWindow = true;
        // Initialize failed, but the result is that of the cleanup, whose answer is still kNoErr.
        EXPECT_EQ(app.StartApplication(fCString()), kNoErr);
        EXPECT_EQ(app.GetMainWindow(), nullptr);
        // The window is gone from the registry too, not just from the application's pointer.
        EXPECT_EQ(gWindowRegistry->GetCount(), 0);
        // The state does not go on to kRunning after a failed Initialize.
        EXPECT_EQ(app.GetStartState(), CAppBase::kInitialising);
        EXPECT_EQ(app.log, (std::vector<std::string>{"resources", "tablet", "initialize", "cleanup"}));
        // The next start fails twice, in Initialize and then in the cleanup, which adds two
        // alerts. With one from the resource failure and one from the first failed Initialize,
        // that makes four.
        app.cleanupAnswer = kErrGeneric;
        EXPECT_EQ(app.StartApplication(fCString()), kErrGeneric);
    }
    EXPECT_EQ(catcher.texts.size(), 4u); // each failure one alert: 17, 24, 24 and 1
}

TEST(CAppMac, TheQuitCommandClosesThenQuits)
{
    StartApp app;
    sAppEvent quit{kEventClassCommand, kEventCommandProcess, kCommandQuit};
    app.platformAnswer = 1; // the program refuses: no framework handling
    // PlatformMessage is asked first and its answer decides: 1 leaves the event not handled,
    // kErrHandled counts it as handled, and only 0 lets the framework act on it. The log stays
    // empty in the first two cases.
    EXPECT_EQ(app.AppEventHandler(quit), kEventNotHandled);
    EXPECT_TRUE(app.log.empty());
    app.platformAnswer = kErrHandled;
    EXPECT_EQ(app.AppEventHandler(quit), kEventHandled);
    EXPECT_TRUE(app.log.empty());

    app.platformAnswer = 0;
    EXPECT_EQ(app.AppEventHandler({kEventClassCommand, kEventCommandProcess, FourCC("abou")}),
              kEventNotHandled);
    // There is no main window here, so there is nothing to redraw.
    EXPECT_EQ(app.AppEventHandler({kEventClassApplication, kEventAppShown, 0}), kEventNotHandled);
    EXPECT_EQ(app.IsClosing(), 0);
    EXPECT_EQ(app.AppEventHandler(quit), kEventHandled);
    EXPECT_EQ(app.log, (std::vector<std::string>{"closing", "quit"}));
    EXPECT_EQ(app.IsClosing(), 1);
    // RunUntilClosing finds closing set at once and ends with AppClosing.
    EXPECT_EQ(app.RunUntilClosing(), kNoErr);
    // The last entry before this call was "quit", so this is a second "closing", written by
    // RunUntilClosing.
    EXPECT_EQ(app.log.back(), "closing");
}

TEST(CAppBase, DebugAssertIsBoundedAndLengthPrefixed)
{
    const uint8_t* text = DebugAssert("CAppBase.cpp", 42);
    std::string expected = "Debug Assert: File:  CAppBase.cpp   Line: 42\n";
    // The first byte holds the length and the text follows it, so a message can have at most 255
    // characters.
    ASSERT_EQ(text[0], expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), expected);

    std::string longName(1000, 'f');
    text = DebugAssert(longName.c_str(), -7);
    // The name alone is 1000 characters; the message is cut to what the length byte can express.
    ASSERT_EQ(text[0], 255);
    // The fixed beginning takes 21 characters, which leaves five of the name in the 26 compared.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), 26), "Debug Assert: File:  fffff");
}

TEST(CAppBase, NamedValuesAreKeptInOrder)
{
    StartApp app;
    ASSERT_EQ(app.RegisterNamedValue("kBrushSize", 12), kNoErr);
    // The same name again is no error and replaces nothing: it becomes a second entry with its own
    // value.
    ASSERT_EQ(app.RegisterNamedValue("kBrushSize", 13), kNoErr);
    ASSERT_EQ(app.GetNamedValues().GetCount(), 2);
    EXPECT_EQ(Text(app.GetNamedValues()[0].name), u"kBrushSize");
    EXPECT_EQ(app.GetNamedValues()[1].value, 13);
    EXPECT_EQ(QuitApplication(), 0);
    // The free function takes no application, yet this one is now closing.
    EXPECT_EQ(app.IsClosing(), 1);
}

namespace {

// A root widget that notes the window's calls and answers as told.
class RecordingRoot : public TestWindowRoot
{
public:
    // The log belongs to the test and is held by reference, so the "deleted" entry can still be
    // read when the root is gone. It must outlive the root.
    explicit RecordingRoot(std::vector<std::string>& l) : log(l) {}
    ~RecordingRoot() override { log.push_back("deleted"); }
    int32_t DispatchMessage(MessageID, void*, int64_t) override { return 0; }
    error DispatchHeartbeat() override
    {
        log.push_back("heartbeat");
        return kNoErr;
    }
    void GetLayoutSize(float& width, float& height) override
    {
        // Fractional on purpose: a window sized from the root has to turn these into whole pixels.
        width = 320.7f;
        height = 200.2f;
    }
    const fCString& GetRootName() override { return name; }
    void SetRootWindow(CWindowBase* w) override
    {
        // The base class goes first and keeps the pointer that the tests read as root->window. A
        // null window is a detach.
        TestWindowRoot::SetRootWindow(w);
        log.push_back(w ? "attached" : "detached");
    }
    error SetupInterface() override
    {
        log.push_back("setup");
        return setupAnswer;
    }
    void EnableBlit() override { log.push_back("blit"); }
    void InvalidateAll() override { log.push_back("invalidate"); }
    fCCmdTarget* GetCommandTarget() override { return nullptr; }

    std::vector<std::string>& log;
    fCString name{u"Backdrop"};
    error setupAnswer = kNoErr;
};

} // namespace

TEST(CAppBase, CreateMainWindowMakesARealWindow)
{
    // Declared before the application, so it is destroyed after it and the platform is there for
    // as long as a window may exist.
    PlatformApp platformApp;
    ASSERT_TRUE(platform::HasPlatformApplication());
    StartApp app;
    std::vector<std::string> log;
    // Made with new because closing the window deletes it.
    auto* root = new RecordingRoot(log);
    ASSERT_EQ(app.CreateMainWindow(root, -1, 6, fCRPoint(640, 480), fCRPoint(-1, -1), nullptr, 1), kNoErr);
    CAppWindow* window = app.GetMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->HasPlatformWindow());
    EXPECT_EQ(root->window, window);
    EXPECT_EQ(Text(window->WindowTitle()), u"Backdrop");
    EXPECT_EQ(window->GetWidth(), 640);
    EXPECT_EQ(window->GetHeight(), 480);
    EXPECT_EQ(app.IsHeartbeatActive(), 0); // making a window suspends it; the caller resumes it
    // The root gets its window before its interface is set up, and blitting is enabled only after
    // the set-up succeeded.
    EXPECT_EQ(log, (std::vector<std::string>{"attached", "setup", "blit"}));

    // The shown event redraws the whole tree.
    app.AppEventHandler({kEventClassApplication, kEventAppShown, 0});
    EXPECT_EQ(log.back(), "invalidate");

    // Quitting closes the window and deletes its root.
    app.DoSystemQuit();
    EXPECT_EQ(app.GetMainWindow(), nullptr);
    EXPECT_EQ(log.back(), "deleted");
}

TEST(CAppBase, CreateMainWindowSizesFromTheRootAndDetachesItOnFailure)
{
    PlatformApp platformApp;
    StartApp app;
    std::vector<std::string> log;
    // On the stack, which works only because a failed set-up detaches the root instead of deleting
    // it.
    RecordingRoot root(log);
    root.setupAnswer = kErrResourceNotFound;
    EXPECT_EQ(app.CreateMainWindow(&root, -1, 0, 0, "Title", 0), kErrResourceNotFound);
    CAppWindow* window = app.GetMainWindow();
    ASSERT_NE(window, nullptr); // kept on failure
    // The root asks for 320.7 x 200.2; the fractions are dropped.
    EXPECT_EQ(window->GetWidth(), 320);
    EXPECT_EQ(window->GetHeight(), 200);
    EXPECT_EQ(window->GetFullScreenMode(), 1);
    EXPECT_EQ(Text(window->WindowTitle()), u"Title");
    EXPECT_EQ(window->GetRootWidget(), nullptr);
    // Neither "blit" nor "deleted" appears: the failed set-up ends in a detach, and the root stays
    // with the test.
    EXPECT_EQ(log, (std::vector<std::string>{"attached", "setup", "detached"}));
    window->Close();
    // Closing the window also clears the application's pointer to it.
    EXPECT_EQ(app.GetMainWindow(), nullptr);
}
