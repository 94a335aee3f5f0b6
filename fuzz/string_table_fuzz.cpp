// Reads arbitrary bytes as a string table in both load modes, with and without
// names, then looks every entry up by id, by name and straight from the stream. A
// crash, a hang, a stream that grows, or a lookup that disagrees with the table's
// own order (the first entry of an id wins) is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCStringTable.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/TestStreams.h"

namespace {

void Exercise(LineMemStream& stream, int32_t keepNames, int32_t mode)
{
    const int64_t size = stream.GetSize();
    fCStringTable table(keepNames);
    table.Load(&stream, mode);
    Check(stream.GetSize() == size);
    // Every record takes at least eight bytes.
    Check(int64_t(table.GetCount()) * 8 <= size);

    const int32_t count = table.GetCount() < 64 ? table.GetCount() : 64;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t id = table.GetIDAt(i);
        int32_t first = 0;
        while (table.GetIDAt(first) != id)
            ++first;
        Check(table.GetText(id) == table.GetTextAt(first));
        for (int32_t field = -1; field < 4; ++field)
            table.GetString(id, field);
        fCStringTable::GetStringFromStream(&stream, id, i % 3);
        Check(stream.GetSize() == size);
    }
    fCString name(u"Key");
    uint32_t id = 0;
    table.GetString(id, name, 1);
    fCStringTable::GetStringFromStream(&stream, name, 0);

    // Edits keep the table consistent with its lookups.
    if (count > 0) {
        uint32_t removed = table.GetIDAt(0);
        table.RemoveString(removed);
        if (table.AddString(removed, u"again", u"Key") == 0)
            Check(table.GetText(removed) == u"again");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemBlock block;
    if (!TakeInput(block, data, size))
        return 0;
    LineMemStream stream(&block);
    for (int32_t keepNames = 0; keepNames < 2; ++keepNames) {
        for (int32_t mode = 0; mode < 2; ++mode)
            Exercise(stream, keepNames, mode);
    }
    fCStringTable* table = fCStringTable::NewInstance(&stream, 1);
    delete table;
    return 0;
}
