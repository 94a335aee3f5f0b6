#pragma once

// The gradient and application tests still include this; the helpers live in tests/support.
#include "tests/Fennik/Files/StreamTestSupport.h"
#include "tests/support/ResourceBytes.h"
