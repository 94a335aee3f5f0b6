#pragma once

// The gradient and application tests still include this; the helpers live in tests/support.
#include "tests/support/ResourceBytes.h"
#include "tests/support/TestStreams.h"
#include "tests/support/TestText.h"

inline std::u16string TextOf(const fCString& s)
{
    return Text(s);
}
