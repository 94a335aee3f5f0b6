#pragma once

// The file-system, transfer and file-stream tests still include this; the helpers
// live in tests/support.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/FileManager.h"
#include "tests/support/TempFolder.h"

inline std::u16string Str(const fCString& s)
{
    return std::u16string(s.GetText(), size_t(s.GetLength()));
}
