#pragma once

// The file-system test still includes this; the stand-in lives in tests/support.
#include "tests/support/FakeApp.h"
