#pragma once

#include "Fennik/App/CAppBase.h"

// The program's application class. Its one instance, gQLRApp, is built before
// main runs and destroyed at exit.
class CQLRApp : public CAppBase
{
public:
    // Stores the program's creator code, 'VELM'.
    CQLRApp();
    ~CQLRApp() override = default;

    // No platform cursor is drawn yet: only the state is kept.
    void HideSystemCursor() override { mSystemCursorVisible = 0; }
    void ShowSystemCursor() override
    {
        HideCustomCursor();
        mSystemCursorVisible = 1;
    }
};

// The application object. Defined in its own file, so only the program (and
// the tests that ask for it) link it in.
extern CQLRApp gQLRApp;
