#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"
#include "Fennik/Files/eFileType.h"

// What the program knows of each built-in file type: a name, an extension with its
// leading '.', and a Mac file type (0 for none). The tables have one row for each of
// the values 0..23; the accessors answer "nothing" (empty text, 0) for any value
// outside them, so a custom value or a stray number never reads past a table.
constexpr int32_t kFileTypeTableSize = 24;

const char16_t* FileTypeTableName(eFileType type);
const char16_t* FileTypeTableExtension(eFileType type);
uint32_t FileTypeTableMacType(eFileType type);

// The Mac file type of the first built-in type (0..20) whose extension equals ext
// without regard to case; a missing leading '.' is supplied. '????' when none does.
uint32_t TypeFromExtension(const fCString& ext);
