#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"

// The text of a string id from the application's string table; a string without a
// buffer when there is no table.
inline fCString PaintingText(uint32_t id)
{
    fCStringTable* table = gResources ? gResources->GetStringTable() : nullptr;
    return table ? table->GetString(id) : fCString();
}
