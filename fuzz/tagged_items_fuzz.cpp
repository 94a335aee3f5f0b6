// Reads arbitrary bytes as a sequence of tagged items, as every document and
// preferences reader does, then as lines of text. A crash, a hang, a stream that
// grows while being read or a walk that goes backwards is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fTaggedItems.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/TestStreams.h"

namespace {

// Reads a payload the way the item's tag would have a reader read it.
void ReadPayload(fCMemFile& stream, uint32_t tag, int64_t length)
{
    int32_t l = 0;
    int64_t ll = 0;
    double d = 0;
    float f = 0;
    fCString text;
    uint8_t bytes[64];
    switch (tag & 7) {
    case 0:
        stream.ReadLong(l);
        break;
    case 1:
        stream.ReadLongLong(ll);
        break;
    case 2:
        stream.ReadDouble(d);
        stream.ReadFloat(f);
        break;
    case 3:
        stream.ReadString(text);
        break;
    case 4:
        stream.ReadLineToCR(text);
        break;
    case 5:
        stream.ReadAsciiString(text);
        break;
    case 6:
        stream.ReadBytes(bytes, length < int64_t(sizeof bytes) ? length : int64_t(sizeof bytes));
        break;
    default:
        break; // an unknown tag: read nothing
    }
}

void WalkItems(fCMemFile& stream, int32_t ascii)
{
    stream.Rewind();
    stream.SetReadWriteTextAsAscii(ascii);
    const int64_t size = stream.GetSize();
    fCTaggedItemReader items(&stream);
    bool found = false;
    int64_t lastStart = -1;
    while (items.Next(found) == 0 && found) {
        Check(items.GetPayloadStart() > lastStart);
        Check(items.GetLength() >= 0 && items.GetPayloadEnd() <= size);
        lastStart = items.GetPayloadStart();
        ReadPayload(stream, items.GetTag(), items.GetLength());
        Check(stream.GetSize() == size);
    }
    Check(stream.GetSize() == size);
}

void ReadAllLines(fCMemFile& stream, int32_t ascii, int32_t toCR)
{
    stream.Rewind();
    stream.SetReadWriteTextAsAscii(ascii);
    fCString line;
    while (!stream.FileEnd()) {
        int64_t before = stream.GetFilePos();
        error err = toCR ? stream.ReadLineToCR(line) : stream.ReadString(line);
        if (err)
            break;
        Check(stream.GetFilePos() > before);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemBlock block;
    if (!TakeInput(block, data, size))
        return 0;

    fCMemFile memory(&block);
    WalkItems(memory, 0);
    WalkItems(memory, 1);

    LineMemStream lines(&block);
    WalkItems(lines, 0);
    for (int32_t ascii = 0; ascii < 2; ++ascii) {
        ReadAllLines(lines, ascii, 0);
        ReadAllLines(lines, ascii, 1);
        ReadAllLines(memory, ascii, 0);
    }
    return 0;
}
