/*
 * Reads one field of a text from the application's string table and falls back on the caller's
 * text when there is no table.
 */
#include "Fennik/Files/TableText.h"

#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"

fCString TableText(uint32_t id, int32_t field, const char16_t* noTable)
{
    fCStringTable* table = gResources ? gResources->GetStringTable() : nullptr;
    if (table)
        return table->GetString(id, field);
    return noTable ? fCString(noTable) : fCString();
}
