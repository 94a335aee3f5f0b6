// Reads arbitrary bytes as a Photoshop document into a 32-bit and into an 8-bit image.
// A crash, a hang, a read past the stream, a stream that grows while being read or an
// allocation beyond the pixel limit is a finding.
#include <cstdint>
#include <cstdlib>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Images/fCPsdIO.h"

namespace {

// The program's own limit: a document is sized only once its data is in the stream, so
// a short input never makes a large picture.
constexpr int64_t kFuzzPixelLimit = kDefaultImagePixelLimit;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

template <typename Image>
void ReadInto(CMemBlock& block, int64_t size)
{
    fCMemFile stream(&block);
    Image image;
    fCPsdIO psd;
    const error err = psd.Read(&stream, &image);
    Check(stream.GetSize() == size);
    Check(stream.GetFilePos() <= size);
    if (err == kNoErr) {
        Check(image.IsAllocated());
        Check(int64_t(image.GetWidth()) * image.GetHeight() <= kFuzzPixelLimit);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (64u << 20))
        return 0;
    CMemBlock block(uint32_t(size), 0);
    if (!block.data)
        return 0;
    block.CopyFrom(data, size);
    ReadInto<CImage>(block, int64_t(size));
    ReadInto<CImage8>(block, int64_t(size));
    return 0;
}
