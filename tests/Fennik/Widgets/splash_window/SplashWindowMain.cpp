// A program that starts as the painting program does, up to its splash: it opens the
// splash of the program's splash resource file (its picture with two texts), keeps
// it up until 2000 ms have passed, closes it and gives the heartbeat back; the first
// heartbeat after that quits. There is no main window. What happens is written, one
// line each, to the file VELMORA_SPLASH_LOG names:
//   opened <left> <top> <right> <bottom>   the splash window's content rectangle
//   closed <milliseconds>                  the splash closed this long after it opened
//   heartbeat                              the heartbeat runs again
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Fennik/App/CApp.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CSplashScreen.h"
#include "tests/support/WindowProgram.h"

namespace {

char kLog[] = "VELMORA_SPLASH_LOG";

void Log(const std::string& line)
{
    window_program::Log(kLog, line);
}

constexpr int32_t kSplashLayoutID = 108201;
constexpr auto kSplashTime = std::chrono::milliseconds(2000);

class CSplashWindowApp : public CApp
{
public:
    CSplashWindowApp() { SetStringFileName(fCString(u"Languages:EN:system.fsf")); }

    error Initialize(const fCString&) override
    {
        fCFile file;
        if (file.OpenRelative(fCFRelative(fCString(u"Resources:splash.frf"), 0), fCFile::kRead))
            return kErrResourceNotFound;
        CResourceIndex index;
        if (error err = ReadResourceIndex(&index, &file))
            return err;
        CImWidget* content = CImWidget::NewFromRes(kSplashLayoutID, &file, &index);
        if (!content)
            return kErrResourceNotFound;
        CSplashScreen* splash = CSplashScreen::Open(content, "Velmora", nullptr, 1, 1);
        if (!splash) {
            delete content;
            return kErrObjectCreation;
        }
        const auto opened = std::chrono::steady_clock::now();
        splash->ShowWindow(1);
        const fCRect r = splash->GetWindow()->GetWindowRect();
        Log("opened " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
            " " + std::to_string(r.bottom));
        // The window keeps drawing what the system asks for while the program waits.
        while (std::chrono::steady_clock::now() - opened < kSplashTime) {
            RunEventLoopOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        splash->CloseWindow();
        const auto shown =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opened);
        Log("closed " + std::to_string(shown.count()));
        ResumeHeartbeat();
        return kNoErr;
    }

    error Heartbeat() override
    {
        if (!mQuitting) {
            mQuitting = true;
            Log("heartbeat");
            QuitCommand();
        }
        return kNoErr;
    }

private:
    bool mQuitting = false;
};

CSplashWindowApp gSplashWindowApp;

} // namespace

int main(int argc, char** argv)
{
    return CAppMac::Main(&gSplashWindowApp, argc, argv);
}
