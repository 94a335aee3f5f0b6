#pragma once

#include <string>
#include <vector>

#include "platform/Alert.h"
#include "platform/EventLoop.h"

// Collects the alerts shown while it exists.
class AlertCatcher
{
public:
    AlertCatcher()
    {
        platform::SetAlertHook(
            [](std::u16string_view, std::u16string_view text, void* user) {
                static_cast<AlertCatcher*>(user)->alerts.emplace_back(text);
            },
            this);
    }
    ~AlertCatcher() { platform::SetAlertHook(nullptr, nullptr); }
    AlertCatcher(const AlertCatcher&) = delete;
    AlertCatcher& operator=(const AlertCatcher&) = delete;
    std::vector<std::u16string> alerts;
};

// The platform application for the tests that make real (off-screen) windows.
class PlatformApp
{
public:
    PlatformApp() { platform::StartPlatformApplication(mArgc, mArgv); }
    ~PlatformApp() { platform::EndPlatformApplication(); }
    PlatformApp(const PlatformApp&) = delete;
    PlatformApp& operator=(const PlatformApp&) = delete;

private:
    char mName[8] = "velmora";
    char* mArgv[2] = {mName, nullptr};
    int mArgc = 1;
};
