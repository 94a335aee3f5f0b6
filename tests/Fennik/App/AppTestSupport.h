#pragma once

#include "platform/EventLoop.h"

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
