#pragma once

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"

// Shows a plain modal alert whose main message is the title and whose informative
// text is text, and returns 0 once it has been dismissed.
error ShowStandardAlert(const fCString& text, const fCString& title);
