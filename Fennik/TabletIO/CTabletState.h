#pragma once

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fTypes.h"

// The application's pen-tablet state. The program's application class makes one at
// start-up (CreateTabletState) and owns it; the pen samples reach it from the
// windows' tablet events.
class CTabletState : public fCBaseObject
{
public:
    CTabletState() = default;
    ~CTabletState() = default;
    CTabletState(const CTabletState&) = delete;
    CTabletState& operator=(const CTabletState&) = delete;

    // Readies the state for the tablet events; 0. Qt delivers tablet events to the
    // windows without a driver connection to open.
    error Open() { return kNoErr; }
};
