#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Fennik/App/WindowLists.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "shell/CQLRApp.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/TestText.h"

namespace {

// Whether the process catches SIGTERM, that is, its event loop runs.
bool CatchesSigterm(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

// Waits (at most a minute: the sanitizer build starts slowly) until the process's
// loop runs and, when given, until an alert has been shown, lets it tick a while,
// then asks it to quit as a session manager would.
void QuitWhenRunning(pid_t pid, const std::atomic<int>* alerts = nullptr)
{
    for (int i = 0; i < 600 && !(CatchesSigterm(pid) && (!alerts || *alerts > 0)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGTERM);
}

class Document
{
public:
    Document()
    {
        path = std::filesystem::path(testing::TempDir()) / "program run.vlm";
        std::ofstream(path) << "painting";
    }
    ~Document() { std::filesystem::remove(path); }
    std::filesystem::path path;
};

} // namespace

// The program's own main, in this process: start, ticks, the command line's
// document, SIGTERM as the quit command, a clean end.
TEST(ProgramRun, StartsTicksTakesTheDocumentAndQuitsOnSigterm)
{
    Document document;
    std::string path = document.path.string();
    char name[] = "velmora";
    char* argv[] = {name, path.data(), nullptr};
    // A French user: the program has no French texts yet and takes the English ones.
    setenv("LANGUAGE", "fr_FR:de", 1);
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    std::string data = VELMORA_BUILT_DATA;
    gQLRApp.SetProgramFolder(std::u16string(data.begin(), data.end()));
    int result = 0;
    {
        // The document is not a painting: its error is shown once, and a new
        // painting takes its place.
        CapturedAlerts alerts;
        std::thread quitter(QuitWhenRunning, getpid(), &alerts.count);
        result = CAppMac::Main(&gQLRApp, 2, argv);
        quitter.join();
        ASSERT_EQ(alerts.titles.size(), 1u);
        EXPECT_EQ(alerts.titles[0], u"The file is damaged.");
        EXPECT_EQ(alerts.texts[0], u"The painting is damaged or was made by a later version.");
    }

    EXPECT_EQ(result, 0);
    EXPECT_EQ(gQLRApp.GetStartState(), CAppBase::kRunning);
    EXPECT_GT(gQLRApp.GetTickCount(), 1u);
    EXPECT_EQ(gQLRApp.IsHeartbeatActive(), 1);
    EXPECT_NE(gQLRApp.GetTabletState(), nullptr);
    EXPECT_EQ(Text(gQLRApp.GetPendingDocument()), std::u16string(path.begin(), path.end()));
    EXPECT_EQ(gQLRApp.DetectUILanguage(), 1);
    // The built resources and the English texts were loaded.
    ASSERT_NE(gQLRApp.GetResourceStream(), nullptr);
    EXPECT_EQ(Text(gQLRApp.GetStringTable()->GetString(3000000037u, 0)), u"English");
    // The main window's backdrop as the resources give it: its name (the title) and a
    // radial gradient, lightest at its centre, a little above the middle.
    CBackdrop* root = nullptr;
    ASSERT_EQ(CQLRApp::NewMainBackdrop(root), kNoErr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Text(root->GetName()), u"Velmora");
    EXPECT_NE(root->GetGradient(), nullptr);
    ASSERT_EQ(root->SetSize(100, 100, 0), kNoErr);
    // The canvas view covers the whole background; without it the gradient shows.
    CWidget* view = root->FindWidgetByID(5);
    ASSERT_NE(view, nullptr);
    view->SetVisible(0, 0);
    ASSERT_EQ(root->DrawInto(fCRect(0, 0, 100, 100)), kNoErr);
    EXPECT_EQ(root->GetPixel(fCPoint(50, 42)), CPixel(0xFF6E6A65u));
    EXPECT_LT(uint32_t(root->GetPixel(fCPoint(99, 99))) & 0xFF, 0x6Eu);
    delete root;
    // The quit closed the main window.
    EXPECT_EQ(gQLRApp.IsClosing(), 1);
    EXPECT_EQ(gQLRApp.GetMainWindow(), nullptr);
    EXPECT_EQ(gWindowRegistry->GetCount(), 0);
}

// The built program itself, headless: it runs its loop until SIGTERM and exits 0.
TEST(ProgramRun, TheBuiltProgramRunsUntilSigtermAndExitsCleanly)
{
    for (const char* argument : {"/no/such/painting.vlm", static_cast<const char*>(nullptr)}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            execl(VELMORA_PROGRAM, "velmora", argument, static_cast<char*>(nullptr));
            _exit(127);
        }
        QuitWhenRunning(pid);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
