// Loads arbitrary bytes as an image file, through the Photoshop reader or the
// platform's codecs (libpng, libjpeg-turbo, libtiff, OpenJPEG, our TGA reader, Qt's
// readers), into a 32-bit and an 8-bit image, under the program's own pixel limit:
// once held in memory (read in place) and once through a stream that is no memory
// stream (read piece by piece, as a file is). A crash, a hang, a picture beyond the
// limit, the two ways loading different pictures, or memory in use out of proportion
// to the input (libFuzzer's RSS limit) is a finding. A picture within the limit may
// take up to 4 bytes a pixel of address space before its rows are written, so single
// allocations up to that size are allowed; untouched pages cost nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/TestStreams.h"

namespace {

constexpr int64_t kFuzzPixelLimit = kDefaultImagePixelLimit;

template <typename Image>
error LoadChecked(Image& image, const std::function<error(Image&, sImageResolution&)>& load)
{
    sImageResolution resolution;
    const error err = load(image, resolution);
    if (err == kNoErr) {
        Check(image.IsAllocated());
        Check(int64_t(image.GetWidth()) * image.GetHeight() <= kFuzzPixelLimit);
        Check(resolution.x >= 1 && resolution.x <= 10000 && resolution.y >= 1 && resolution.y <= 10000);
    }
    return err;
}

template <typename Image>
void LoadInto(CMemBlock& block)
{
    Image inMemory, streamed;
    const error a = LoadChecked<Image>(inMemory, [&](Image& image, sImageResolution& resolution) {
        return LoadImage(&block, &image, &resolution);
    });
    const error b = LoadChecked<Image>(streamed, [&](Image& image, sImageResolution& resolution) {
        PieceStream stream(block.data, block.count);
        return LoadImage(&stream, &image, &resolution);
    });
    // Where both read a picture it is the same one.
    if (a == kNoErr && b == kNoErr) {
        Check(inMemory.GetWidth() == streamed.GetWidth() && inMemory.GetHeight() == streamed.GetHeight());
        const CImNavBase p(&inMemory, nullptr), q(&streamed, nullptr);
        Check(p.IsLocked() && q.IsLocked());
        for (int32_t y = 0; y < p.mHeight; ++y)
            Check(std::memcmp(p.RowAddress(y), q.RowAddress(y),
                              size_t(p.mWidth) * size_t(p.mBytesPerPixel)) == 0);
    }
}

} // namespace

// Raises libFuzzer's single-allocation limit to the largest picture's block, unless the
// command line sets it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-malloc_limit_mb=", 17) == 0)
            return 0;
    static char limit[] = "-malloc_limit_mb=4000";
    // Kept for the whole run, reachable, as the command line must be.
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.push_back(limit);
    arguments.push_back(nullptr);
    *argv = arguments.data();
    ++*argc;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemBlock block;
    if (!TakeInput(block, data, size, size_t(16) << 20))
        return 0;
    LoadInto<CImage>(block);
    LoadInto<CImage8>(block);
    return 0;
}
