#pragma once

#include <string>

#include "Fennik/Core/fCAppServices.h"

// A stand-in application object for the tests below the application layer: it keeps
// the cursor and heartbeat flags by the application's rules, answers the two folders
// it is given and publishes itself as gApp for its lifetime.
class FakeApp : public fCAppServices
{
public:
    FakeApp() { gApp = this; }
    FakeApp(const std::u16string& contentsPath, const std::u16string& folderPath) : FakeApp()
    {
        contents = contentsPath.c_str();
        holding = folderPath.c_str();
    }
    FakeApp(const FakeApp&) = delete;
    FakeApp& operator=(const FakeApp&) = delete;
    ~FakeApp() { gApp = nullptr; }

    void LockTextConversion() override { ++locks; }
    void UnlockTextConversion() override { ++unlocks; }
    const fCString& ContentsPath() const override { return contents; }
    const fCString& AppFolderPath() const override { return holding; }
    uint32_t GetCreatorCode() override { return creator; }
    void SetCreatorCode(uint32_t code) override { creator = code; }

    int32_t IsSystemCursorVisible() override { return systemVisible; }
    void HideSystemCursor() override { systemVisible = 0; }
    void ShowSystemCursor() override
    {
        HideCustomCursor();
        systemVisible = 1;
    }
    int32_t IsCustomCursorShowing() override { return customShown && !systemVisible; }
    void HideCustomCursor() override { customShown = 0; }
    void ShowCustomCursor() override
    {
        HideSystemCursor();
        customShown = 1;
    }
    void HideAllCursors() override
    {
        HideSystemCursor();
        HideCustomCursor();
    }
    int32_t IsHeartbeatActive() override { return heartbeat; }
    void SuspendHeartbeat() override { heartbeat = 0; }
    void ResumeHeartbeat() override { heartbeat = 1; }

    int locks = 0, unlocks = 0;
    fCString contents, holding;
    uint32_t creator = kUnsetFourCC;
    int32_t systemVisible = 1, customShown = 0, heartbeat = 1;
};
