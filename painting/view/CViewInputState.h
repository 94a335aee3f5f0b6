#pragma once

#include <cstdint>

#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fErrors.h"

// The key codes of the key-state queries the canvas's drags ask.
enum : int32_t
{
    kKeySpace = 143, // the application's space bar code (49 would ask the "1" key)
    kKeyShift = 129,
    kKeyOption = 131,
    kKeyCommand = 133,
};

// The input state that the canvas's navigation drag polls while it follows the
// pointer: the application's (the windows' last events) unless a test puts its own
// in. The input router's state extends it with the tablet.
class CViewInputState
{
public:
    virtual ~CViewInputState() = default;
    // 1 while the primary button is held.
    virtual int32_t IsButtonDown();
    // 1 while the right button, or the primary button with Control, is held.
    virtual int32_t IsSecondaryButtonDown();
    virtual int32_t IsKeyDown(int32_t code);
    // The pointer in global coordinates.
    virtual fCPoint GetMousePosition();
    virtual error RunOneTick();
};
