#pragma once

#include "Fennik/App/CMacWindow.h"

// The application's window class; the application object makes its main window of
// this class (CAppBase::CreateAppWindow).
class CAppWindow : public CMacWindow
{
public:
    CAppWindow() = default;
    ~CAppWindow() override = default;
};
