// Loads arbitrary bytes held in memory as an image file, through the Photoshop reader
// or the platform's codecs (Qt's readers, OpenJPEG), into a 32-bit and an 8-bit image.
// A crash, a hang or an allocation beyond the pixel limit is a finding.
#include <cstdint>
#include <cstdlib>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"

namespace {

constexpr int64_t kFuzzPixelLimit = int64_t(2048) * 2048;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

template <typename Image>
void LoadInto(CMemBlock& block)
{
    Image image;
    sImageResolution resolution;
    const error err = LoadImage(&block, &image, &resolution);
    if (err == kNoErr) {
        Check(image.IsAllocated());
        Check(int64_t(image.GetWidth()) * image.GetHeight() <= kFuzzPixelLimit);
        Check(resolution.x >= 1 && resolution.x <= 10000 && resolution.y >= 1 && resolution.y <= 10000);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool limited = (SetImagePixelLimit(kFuzzPixelLimit), true);
    (void)limited;
    if (size == 0 || size > (16u << 20))
        return 0;
    CMemBlock block(uint32_t(size), 0);
    if (!block.data)
        return 0;
    block.CopyFrom(data, size);
    LoadInto<CImage>(block);
    LoadInto<CImage8>(block);
    return 0;
}
