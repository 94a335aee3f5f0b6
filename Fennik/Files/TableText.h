#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"

// One field of id's text in the application's string table. Missing from the table
// (the id absent, its text empty, the field past its last '|') it is the table's
// error text, kStringTableError. With no application or no table it is noTable, or
// a string without a buffer when noTable is null: callers pick what their checks
// for a missing text expect ("", "%%" or the error text).
fCString TableText(uint32_t id, int32_t field = 0, const char16_t* noTable = nullptr);
