/*
 * Holds the single definition of both program-wide window lists.
 */
#include "Fennik/App/WindowLists.h"

constinit fCStaticObject<fCArray<CWindowBase*>> gWindowRegistry;
constinit fCStaticObject<fCArray<void*>> gSecondWindowList;
