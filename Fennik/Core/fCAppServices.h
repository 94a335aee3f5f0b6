#pragma once

#include <cstdint>

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCString.h"

// What the lower layers need of the application object. The application class
// (CAppBase in Fennik/App) implements it; code below Fennik/App reaches the
// application only through gApp, so no lower folder includes Fennik/App.
class fCAppServices
{
public:
    // The lock around text conversion, created by the application object.
    virtual void LockTextConversion() = 0;
    virtual void UnlockTextConversion() = 0;

    // The folder that holds the program's "Resources" folder (the contents folder)
    // and the folder that holds that one; both end with '/', both are empty when the
    // program could not find where it is installed.
    virtual const fCString& ContentsPath() const = 0;
    virtual const fCString& AppFolderPath() const = 0;

    // The four-character creator code given to files the program creates.
    virtual uint32_t GetCreatorCode() = 0;
    virtual void SetCreatorCode(uint32_t code) = 0;

    // Cursor and heartbeat state, for the scope guards of fCAppGuards.h.
    virtual int32_t IsSystemCursorVisible() = 0;
    virtual void HideSystemCursor() = 0;
    // Hides the custom cursor, then shows the system cursor.
    virtual void ShowSystemCursor() = 0;
    virtual int32_t IsCustomCursorShowing() = 0;
    virtual void HideCustomCursor() = 0;
    virtual void ShowCustomCursor() = 0;
    virtual void HideAllCursors() = 0;
    virtual int32_t IsHeartbeatActive() = 0;
    virtual void SuspendHeartbeat() = 0;
    virtual void ResumeHeartbeat() = 0;

    // Offers a message to the application itself, then to its listeners, then to
    // the main window's widgets, and answers the first non-zero answer, else 0.
    // The argument carries a number or a whole pointer. Without an application
    // side to ask, nobody answers.
    virtual int32_t SendMessage(MessageID /*id*/, void* /*sender*/, int64_t /*arg*/) { return 0; }
    // Non-zero while the application's main window exists.
    virtual int32_t HasMainWindow() { return 0; }

protected:
    // Never deleted through this interface.
    ~fCAppServices() = default;
};

// The application object: null until its constructor has run (during static
// construction), then the object itself until its destructor.
extern fCAppServices* gApp;

// Copies the contents folder's path (ends with "/") into out. Result 0, or kErrOutOfMemory with out
// unchanged. Without an application object out becomes empty.
error GetAppContentsPath(fCString& out);
fCString GetAppContentsPath();
// The same for the folder that holds the contents folder.
error GetAppFolderPath(fCString& out);
fCString GetAppFolderPath();
