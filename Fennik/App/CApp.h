#pragma once

#include "Fennik/App/CAppMac.h"

// The class that applications derive from: the platform application with nothing
// to do when the application closes.
class CApp : public CAppMac
{
public:
    CApp() = default;
    ~CApp() override = default;

    void AppClosing() override {}
};
