// Reads arbitrary bytes as a cell plane, into a fresh map that takes the plane's
// size or into a painted map that must match it. The first byte chooses: bit 0
// resize, bits 1-3 the expected channel. A crash, a hang, a write outside the map,
// a stream that grows or is left past its end, a map of another size than the
// plane's after a successful read, or a channel that does not write back and read
// again to the same values is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/cells/CPaintCellMap.h"
#include "painting/cells/CPaintCellNav.h"

namespace {

// A few tiles' worth of cells: larger planes cost time, not coverage.
constexpr int64_t kFuzzCellLimit = 1 << 18;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The channel as a plane carries it: a transparent colour's bits are not kept.
uint32_t Carried(const CPaintCell* cell, int32_t channel)
{
    if (!cell)
        return 0;
    const uint32_t value = GetPaintCellChannel(*cell, channel);
    return channel == 0 && (value >> 24) == 0 ? 0 : value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool limited = (SetImagePixelLimit(kFuzzCellLimit), true);
    (void)limited;
    if (size < 2 || size > (1u << 20))
        return 0;
    const int32_t resize = data[0] & 1;
    const int32_t channel = (data[0] >> 1) & 7;
    CMemBlock block(uint32_t(size - 1), 0);
    if (!block.data)
        return 0;
    std::memcpy(block.data, data + 1, size - 1);
    fCMemFile stream(&block);
    const int64_t length = stream.GetSize();

    // Without resize the plane lands on a painted 130 × 20 map.
    CPaintCellMap map(130, 20);
    if (!resize) {
        CPaintCellNav nav(&map);
        for (int32_t y = 0; y < 20; ++y) {
            nav.MoveTo(0, y);
            for (int32_t x = 0; x < 130; ++x) {
                const CPaintCell cell{uint32_t(x * 0x01020304u), uint16_t(y), 7, 1, 2};
                nav.SetCell(&cell);
            }
        }
    }
    const error err = map.ReadPlane(&stream, channel, resize);
    Check(stream.GetSize() == length);
    Check(stream.GetFilePos() <= length);
    if (err != kNoErr)
        return 0;

    int32_t header[2];
    Check(length >= 8);
    std::memcpy(header, block.data, 8);
    Check(map.GetWidth() == header[0] && map.GetHeight() == header[1]);

    // What was read writes back at the estimated size and reads again the same.
    int32_t runLength = 0;
    const int64_t estimate = map.EstimatePlaneSize(channel, runLength);
    fCMemFile plane;
    Check(map.WritePlane(&plane, channel, !runLength) == kNoErr);
    Check(plane.GetSize() == estimate);
    plane.Rewind();
    CPaintCellMap back;
    Check(back.ReadPlane(&plane, channel, 1) == kNoErr);
    CPaintCellNav from(&map), to(&back);
    for (int32_t y = 0; y < map.GetHeight(); ++y) {
        from.MoveTo(0, y);
        to.MoveTo(0, y);
        for (int32_t x = 0; x < map.GetWidth(); ++x)
            Check(Carried(from.NextCell(1), channel) == Carried(to.NextCell(1), channel));
    }
    return 0;
}
