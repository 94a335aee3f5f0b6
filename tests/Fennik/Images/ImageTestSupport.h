#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRLE.h"
#include "tests/support/FailingAllocations.h"

// The image tests of other folders still name the failing hooks so.
using FailingHooks = FailingAllocations;

// Pixel (x, y) holds 0xFF000000 | (y << 8) | x, so a copied pixel tells where it came from.
inline void NumberPixels(CImageBase& image)
{
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            nav.Row(y)[x] = 0xFF000000u | uint32_t(y << 8) | uint32_t(x);
}

// Sets the pixels row by row from the words.
inline void SetPixels32(CImageBase& image, const std::vector<uint32_t>& words)
{
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            nav.Row(y)[x] = words[size_t(y) * size_t(nav.mWidth) + size_t(x)];
}

// Every pixel of an image, row by row (decompressing a copy of a compressed one
// is the caller's business).
inline std::vector<uint32_t> Pixels32(CImageBase& image)
{
    std::vector<uint32_t> out;
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            out.push_back(nav.Row(y)[x]);
    return out;
}

inline std::vector<uint8_t> Pixels8(CImageBase& image)
{
    std::vector<uint8_t> out;
    CImNav8 nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            out.push_back(nav.Row(y)[x]);
    return out;
}

// Fills an image with content that run-length coding likes and hates in turn:
// runs of one colour, transparent stretches with stray colour bits, and noise.
inline void FillPatchy(CImage& image, uint32_t seed)
{
    std::mt19937 random(seed);
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y) {
        CPixel* row = nav.Row(y);
        int32_t x = 0;
        while (x < nav.mWidth) {
            const int32_t run = 1 + int32_t(random() % 40);
            const uint32_t kind = random() % 4;
            const uint32_t colour = random();
            for (int32_t i = 0; i < run && x < nav.mWidth; ++i, ++x) {
                if (kind == 0)
                    row[x] = colour | 0xFF000000u;
                else if (kind == 1)
                    row[x] = random() & 0x00FFFFFFu; // transparent, colour bits vary
                else if (kind == 2)
                    row[x] = random();
                else
                    row[x] = 0;
            }
        }
    }
}

inline void FillPatchy(CImage8& image, uint32_t seed)
{
    std::mt19937 random(seed);
    CImNav8 nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y) {
        uint8_t* row = nav.Row(y);
        int32_t x = 0;
        while (x < nav.mWidth) {
            const int32_t run = 1 + int32_t(random() % 300);
            const bool noise = random() % 3 == 0;
            const uint8_t value = uint8_t(random());
            for (int32_t i = 0; i < run && x < nav.mWidth; ++i, ++x)
                row[x] = noise ? uint8_t(random()) : value;
        }
    }
}

inline void FillNoise(CImage& image, uint32_t seed)
{
    std::mt19937 random(seed);
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            nav.Row(y)[x] = random();
}
