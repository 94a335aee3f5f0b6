#pragma once
// What the test window programs share: a window of framework or pane classes that
// a script (tests/**/*_xvfb.sh, with start_window_program) drives under Xvfb and
// reads back through a log file, one line per thing that reached the window's
// owner. Header-only, so a window program links just the layers it shows.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fennik/App/CApp.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CBackdropWindowRoot.h"

namespace window_program {

// Appends the line to the file the environment variable names; without the
// variable, nothing.
inline void Log(const char* variable, const std::string& line)
{
    if (const char* path = std::getenv(variable)) {
        if (FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
    }
}

// A message id as the log writes it: eight upper-case hex digits.
inline std::string Hex(MessageID id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", unsigned(id));
    return text;
}

// Quits the program on the key Q, logging "quit" first.
inline void QuitOnQ(const char* logVariable, CWidget* widget, CWidget*& out, int32_t key)
{
    if (key != 'q' && key != 'Q')
        return;
    out = widget;
    Log(logVariable, "quit");
    if (auto* app = dynamic_cast<CAppMac*>(GetAppBase()))
        app->QuitCommand();
}

// The key procedure for a root whose reference constant is the log's variable
// name: Q quits.
inline error QuitOnQProc(void* logVariable, CWidget* widget, CWidget*& out, int32_t key)
{
    QuitOnQ(static_cast<const char*>(logVariable), widget, out, key);
    return kNoErr;
}

// The program's main window of the size given, centred, its root a backdrop (made
// the default root kind); root is the new root, owned by the window, or null on
// failure.
inline error CreateBackdropWindow(CApp& app, const fCRPoint& size, CBackdrop*& root)
{
    root = nullptr;
    CBackdropWindowRoot::MakeBackdropTheDefaultRoot();
    auto* made = new CBackdrop;
    if (!made)
        return kErrOutOfMemory;
    if (error err = app.CreateMainWindow(made, -1, 6, size, fCRPoint(-1, -1), nullptr, 1)) {
        delete made;
        return err;
    }
    root = made;
    return kNoErr;
}

} // namespace window_program
