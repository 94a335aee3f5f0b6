#pragma once

#include <cstdint>

#include "Fennik/Core/fTypes.h"

// The tracing image's commands that every tracing menu offers (the in-window menu
// bar's, the tool box's and the tracing controls'), carried out in one place. The
// command is the menu item's text id.
constexpr int32_t kTracingCmdClear = int32_t(3000000146);
constexpr int32_t kTracingCmdShow = int32_t(3000000147);
constexpr int32_t kTracingCmdPickColour = int32_t(3000000148);

// Clears the tracing image, shows or hides it, or turns colour picking from it on or
// off, for the sender. kErrHandled when it ran, the document's error when it refused,
// kNoErr for any other command.
error DoTracingCommand(int32_t command, void* sender);

// Turns colour picking from the tracing image on when it is off and off when on.
error ToggleTracingPickColour(void* sender);
