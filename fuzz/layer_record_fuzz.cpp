// Reads arbitrary bytes as a layer's items, as the document reader and the undo
// history hand them to a paint layer. The first byte chooses: bit 0 an undo record
// (run-local grain handles honoured), bit 1 a stream that reads text by lines (a
// file) instead of a memory stream, bit 2 a paper file instead of layer items (a
// paper's grain name must then name one file or nothing). A crash, a hang, an unbounded allocation, a
// stream that grows while being read, or a layer whose record does not come back
// the same after it has been written and read once more is a finding.
#include <cstdint>
#include <cstring>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/ImageFiles.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/LineStream.h"
#include "painting/layers/CCanvasInfo.h"
#include "painting/layers/CLayer.h"

namespace {

// A few tiles' worth of cells and grain: larger pictures cost time, not coverage.
constexpr int64_t kFuzzPixelLimit = 1 << 18;

// Writes the layer's record into a new memory stream; false when the layer is
// too damaged to be written (then nothing is compared).
bool WriteLayer(CLayer& layer, fCMemFile& out)
{
    return layer.WriteRecord(&out) == kNoErr;
}

bool SameBytes(fCMemFile& a, fCMemFile& b)
{
    return a.GetSize() == b.GetSize() && std::memcmp(a.GetData(), b.GetData(), size_t(a.GetSize())) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool limited = (SetImagePixelLimit(kFuzzPixelLimit), true);
    (void)limited;
    if (size < 2 || size > (1u << 20))
        return 0;
    const bool undo = data[0] & 1;
    const bool lines = data[0] & 2;
    CMemBlock block(uint32_t(size - 1), 0);
    if (!block.data)
        return 0;
    std::memcpy(block.data, data + 1, size - 1);
    fCMemFile memory(&block);
    LineStream file(&block);
    fCMemFile& stream = lines ? static_cast<fCMemFile&>(file) : memory;
    const int64_t length = stream.GetSize();

    if (data[0] & 4) {
        CCanvasInfo paper;
        paper.Read(&stream);
        Check(stream.GetSize() == length);
        const fCString file = CCanvasInfo::GrainFileName(paper.paperName);
        for (int32_t i = 0; i < file.GetLength(); ++i)
            Check(file[i] != u'/');
        Check(!(file == u"..") && !(file == u"."));
        return 0;
    }

    CLayer layer;
    if (undo)
        layer.ReadUndoItems(&stream, length, nullptr);
    else
        layer.ReadItems(&stream, length, nullptr);
    Check(stream.GetSize() == length);
    Check(layer.GetWidth() >= 0 && layer.GetHeight() >= 0);
    Check(int64_t(layer.GetWidth()) * layer.GetHeight() <= kFuzzPixelLimit);

    // Whatever was read writes out; once written and read, it is stable. Cell
    // planes hold at least 8 × 8 cells, so a smaller layer (one whose record
    // carried no planes) has no record to read back.
    if (layer.GetWidth() < 8 || layer.GetHeight() < 8)
        return 0;
    fCMemFile first;
    if (!WriteLayer(layer, first))
        return 0;
    CLayer second;
    first.Rewind();
    Check(second.ReadItems(&first, first.GetSize(), nullptr) == kNoErr);
    fCMemFile secondBytes;
    Check(WriteLayer(second, secondBytes));
    CLayer third;
    secondBytes.Rewind();
    Check(third.ReadItems(&secondBytes, secondBytes.GetSize(), nullptr) == kNoErr);
    fCMemFile thirdBytes;
    Check(WriteLayer(third, thirdBytes));
    Check(SameBytes(secondBytes, thirdBytes));

    // The layer's own operations on what was read: rows, preview, paint loading.
    CPixel row[512];
    const int32_t width = layer.GetWidth() < 512 ? layer.GetWidth() : 512;
    if (layer.GetWidth() <= 512) {
        for (int32_t i = 0; i < width; ++i)
            row[i] = CPixel(0xFF808080u);
        layer.CompositeRow(1.0f, 1, 0, row);
    }
    if (layer.SetImageSize(24, 16) == kNoErr)
        layer.RenderImageAll(float(layer.GetWidth()), float(layer.GetHeight()));
    layer.SetPaintThickness(100);
    return 0;
}
