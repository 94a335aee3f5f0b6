#pragma once

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

// Shows a plain modal alert whose main message is the title and whose informative
// text is text, and returns 0 once it has been dismissed. The window is titled
// windowTitle, or the title when that is empty.
error ShowStandardAlert(const fCString& text, const fCString& title,
                        const fCString& windowTitle = fCString());
