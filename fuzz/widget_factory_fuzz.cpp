// Reads arbitrary bytes as a resource file of widget layouts and builds widgets from
// it through the factory: by the name of every indexed chunk (whatever its type) and
// by id with each chunk's own type, the children that the layouts list included. A
// crash, a hang, a stream that grows or a widget that comes back in a parent it was
// not given is a finding.
#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Widgets/CWidget.h"
#include "Fennik/Widgets/CWidgetFactory.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/LineStream.h"
#include "fuzz/WidgetFuzzInput.h"

namespace {

uint32_t Word(const uint8_t* data, size_t size, int64_t at)
{
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i)
        if (at + i >= 0 && size_t(at + i) < size)
            w |= uint32_t(data[at + i]) << (8 * i);
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemBlock block;
    if (!TakeWidgetInput(block, data, size))
        return 0;
    LineStream stream(&block);

    CResourceIndex index;
    ReadResourceIndex(&index, &stream);
    const int32_t count = index.GetCount() < 8 ? index.GetCount() : 8;
    for (int32_t i = 0; i < count; ++i) {
        const CResourceIndexEntry* entry = index.GetAt(i);
        delete ConstructWidgetFromStream(&stream, entry->name);
        Check(stream.GetSize() == int64_t(size));

        CWidget parent;
        stream.SetFilePos(entry->start);
        CWidget* child = ConstructWidget(entry->id, Word(data, size, entry->start), &parent, &stream);
        Check(!child || (parent.GetChildCount() == 1 && parent.GetChild(0) == child));
        Check(stream.GetSize() == int64_t(size));
    }
    return 0;
}
