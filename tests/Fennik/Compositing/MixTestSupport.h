#pragma once

// What the whole-image mix tests share: an image of 16-bit channels, a random
// sequence and the words of an image.

#include <cstdint>
#include <vector>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"

namespace MixTestSupport {

// An image of 16-bit channels (8 bytes a pixel), for the 64-bit mixers.
class CImageWide : public CImageBase
{
public:
    CImageWide(int32_t width, int32_t height)
    {
        mDepth = 64;
        Create(width, height);
    }
};

inline uint64_t Scramble(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Random words, each passed through shape(word, x, y), where x counts words.
template <class Shape>
void FillShaped(CImageBase& image, uint64_t seed, Shape shape)
{
    CImNavT<uint32_t> nav(&image);
    uint64_t state = seed;
    const int32_t words = nav.mBytesPerPixel / 4;
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth * words; ++x)
            nav.Row(y)[x] = shape(uint32_t(Scramble(state)), x, y);
}

inline std::vector<uint32_t> Words(CImageBase& image)
{
    CImNavT<uint32_t> nav(&image);
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < nav.mHeight; ++y)
        words.insert(words.end(), nav.Row(y), nav.Row(y) + nav.mWidth * nav.mBytesPerPixel / 4);
    return words;
}

} // namespace MixTestSupport
