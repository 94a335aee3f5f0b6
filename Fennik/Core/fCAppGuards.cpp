/*
 * Scope guards that change the heartbeat or cursor state when made and put back what they found
 * when they end. A guard that found its state already in force restores nothing, so nested guards
 * leave the outer one's effect in place. They must end in reverse order of creation for this to
 * hold.
 */
#include "Fennik/Core/fCAppGuards.h"

#include "Fennik/Core/fCAppServices.h"

CSuspendHeartbeat::CSuspendHeartbeat()
{
    if (!gApp)
        return;
    // Read before suspending, or the earlier state would be lost.
    mWasActive = gApp->IsHeartbeatActive();
    gApp->SuspendHeartbeat();
}

CSuspendHeartbeat::~CSuspendHeartbeat()
{
    if (gApp && mWasActive)
        gApp->ResumeHeartbeat();
}

CHideSystemCursor::CHideSystemCursor()
{
    if (!gApp)
        return;
    mWasVisible = gApp->IsSystemCursorVisible();
    gApp->HideSystemCursor();
}

CHideSystemCursor::~CHideSystemCursor()
{
    if (gApp && mWasVisible)
        gApp->ShowSystemCursor();
}

CShowSystemCursor::CShowSystemCursor()
{
    if (!gApp)
        return;
    mWasVisible = gApp->IsSystemCursorVisible();
    gApp->ShowSystemCursor();
}

CShowSystemCursor::~CShowSystemCursor()
{
    if (gApp && !mWasVisible)
        gApp->HideSystemCursor();
}

CHideAllCursors::CHideAllCursors()
{
    if (!gApp)
        return;
    mSystemWasVisible = gApp->IsSystemCursorVisible();
    mCustomWasShowing = gApp->IsCustomCursorShowing();
    gApp->HideAllCursors();
}

CHideAllCursors::~CHideAllCursors()
{
    if (!gApp)
        return;
    // The custom cursor returns only when the system cursor was hidden at the start.
    if (mSystemWasVisible)
        gApp->ShowSystemCursor();
    else if (mCustomWasShowing)
        gApp->ShowCustomCursor();
}
