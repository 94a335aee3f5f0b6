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
#include "fuzz/FuzzInput.h"

namespace {

// The program's own limit: a document is sized only once its data is in the stream, so
// a short input never makes a large picture.
constexpr int64_t kFuzzPixelLimit = kDefaultImagePixelLimit;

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
    CMemBlock block;
    if (!TakeInput(block, data, size, size_t(64) << 20))
        return 0;
    ReadInto<CImage>(block, int64_t(size));
    ReadInto<CImage8>(block, int64_t(size));
    return 0;
}
