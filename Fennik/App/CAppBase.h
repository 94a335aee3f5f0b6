#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "Fennik/App/CMessageHub.h"
#include "Fennik/Core/fCAppServices.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCString.h"

// The application object: exactly one exists, a static instance of the program's
// application class, built before main runs. CAppBase holds the platform-independent
// state and logic and declares the platform operations, which the platform class
// fills; every lower layer reaches it through gApp (fCAppServices). It takes part in
// the command traffic as an fCCmdTarget.
class CAppBase : public fCCmdTarget, public fCAppServices
{
public:
    // Publishes the object as gApp, fills the sine and cosine table and finds the
    // program's folders (both stay empty when the program cannot find itself).
    CAppBase();
    virtual ~CAppBase();
    CAppBase(const CAppBase&) = delete;
    CAppBase& operator=(const CAppBase&) = delete;

    // ---- creator code ----------------------------------------------------------------
    uint32_t GetCreatorCode() override { return mCreatorCode; }
    void SetCreatorCode(uint32_t code) override { mCreatorCode = code; }

    // ---- cursors -----------------------------------------------------------------------
    int32_t IsSystemCursorVisible() override { return mSystemCursorVisible; }
    // Platform operations: the platform class keeps mSystemCursorVisible in step.
    void HideSystemCursor() override = 0;
    void ShowSystemCursor() override = 0;
    // The custom cursor is drawn by the main window's root widget; without a main
    // window these do nothing and no custom cursor shows.
    int32_t IsCustomCursorShowing() override { return 0; }
    void HideCustomCursor() override {}
    void ShowCustomCursor() override {}
    // Hides the system cursor, then the custom cursor.
    void HideAllCursors() override;

    // ---- heartbeat ---------------------------------------------------------------------
    int32_t IsHeartbeatActive() override { return mHeartbeatActive; }
    void SuspendHeartbeat() override { mHeartbeatActive = 0; }
    void ResumeHeartbeat() override { mHeartbeatActive = 1; }

    // ---- folders and text conversion ---------------------------------------------------
    const fCString& ContentsPath() const override { return mContentsPath; }
    const fCString& AppFolderPath() const override { return mAppFolderPath; }
    void LockTextConversion() override { mTextConversionMutex.lock(); }
    void UnlockTextConversion() override { mTextConversionMutex.unlock(); }

    // ---- messages ------------------------------------------------------------------------
    // The broadcast road: the application's own Broadcast, then the hub's listeners,
    // then, while the main window exists, its widgets. The first non-zero answer, else 0.
    int32_t SendMessage(MessageID id, void* sender, int64_t arg) override;
    error AddListener(fCCmdTarget* listener) { return mMessageHub.AddListener(listener); }
    void RemoveListener(fCCmdTarget* listener) { mMessageHub.RemoveListener(listener); }
    int32_t BroadcastToListeners(MessageID id, void* sender, int64_t arg)
    {
        return mMessageHub.Broadcast(id, sender, arg);
    }

protected:
    // Hands a message to the main window's root widget; the window code fills it.
    virtual int32_t DispatchToMainWindow(MessageID /*id*/, void* /*sender*/, int64_t /*arg*/) { return 0; }

    // The contents path (the program's folder with one trailing '/') and the path of
    // the folder that holds it (ending with '/') for the program's folder given with
    // or without a trailing '/'. Both empty for an empty folder.
    static void BuildFolderPaths(std::u16string_view folder, fCString& contents, fCString& holding);

    uint32_t mCreatorCode = kUnsetFourCC;
    int32_t mHeartbeatActive = 0;
    int32_t mSystemCursorVisible = 1;
    fCString mContentsPath;
    fCString mAppFolderPath;

private:
    std::mutex mTextConversionMutex;
    CMessageHub mMessageHub;
};
