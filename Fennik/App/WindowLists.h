#pragma once

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCStaticObject.h"

class CWindowBase;

// The window registry: every live window in order of registration (not owned);
// windows add and remove themselves through CAppBase::RegisterWindow. The heartbeat
// and the quit sequence walk it. With the second window list of the framework it is
// constant-initialised and never destroyed, so a window destroyed at exit can still
// unregister itself.
extern constinit fCStaticObject<fCArray<CWindowBase*>> gWindowRegistry;
extern constinit fCStaticObject<fCArray<void*>> gSecondWindowList;
