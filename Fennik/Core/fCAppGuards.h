#pragma once

#include <cstdint>

// Stack objects that change one piece of the application's state for the length of
// a scope and put it back on exit, around modal alerts and other blocking work. They
// act on gApp and do nothing when there is no application object.

// Clears the heartbeat-active flag; on exit resumes the heartbeat if it was active.
class CSuspendHeartbeat
{
public:
    CSuspendHeartbeat();
    ~CSuspendHeartbeat();
    CSuspendHeartbeat(const CSuspendHeartbeat&) = delete;
    CSuspendHeartbeat& operator=(const CSuspendHeartbeat&) = delete;

private:
    int32_t mWasActive = 0;
};

// Hides the system cursor; on exit shows it again if it was visible.
class CHideSystemCursor
{
public:
    CHideSystemCursor();
    ~CHideSystemCursor();
    CHideSystemCursor(const CHideSystemCursor&) = delete;
    CHideSystemCursor& operator=(const CHideSystemCursor&) = delete;

private:
    int32_t mWasVisible = 0;
};

// Shows the system cursor (hiding the custom one); on exit hides it again if it was
// hidden.
class CShowSystemCursor
{
public:
    CShowSystemCursor();
    ~CShowSystemCursor();
    CShowSystemCursor(const CShowSystemCursor&) = delete;
    CShowSystemCursor& operator=(const CShowSystemCursor&) = delete;

private:
    int32_t mWasVisible = 1;
};

// Hides the system and the custom cursor; on exit shows the system cursor if it was
// visible, else the custom cursor if that was showing.
class CHideAllCursors
{
public:
    CHideAllCursors();
    ~CHideAllCursors();
    CHideAllCursors(const CHideAllCursors&) = delete;
    CHideAllCursors& operator=(const CHideAllCursors&) = delete;

private:
    int32_t mSystemWasVisible = 0;
    int32_t mCustomWasShowing = 0;
};
