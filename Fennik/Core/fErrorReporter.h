#pragma once

#include "Fennik/Core/fTypes.h"

// Shows a failure to the user: a modal alert titled "Error." whose text is the code's
// fixed message, then a line feed and the detail when there is one (8-bit text, or
// null). Cursors and the heartbeat are set aside while it shows. A report that arrives
// while another is showing is dropped.
void ReportError(error code, const char* detail);
