#pragma once

// The whole-area loops of the mix modes: one loop per kind, mode and operand
// form, each with the mode's formula inlined, chosen once per call.

#include <array>
#include <cstdint>
#include <utility>

#include "Fennik/Compositing/LayerMixKernels.h"

namespace LayerMixKernels {

enum eOperands
{
    kImageImage,  // dest = f(first, second)
    kImageColour, // dest = f(first, colour)
    kColourImage, // dest = f(colour, second)
    kOperandForms
};

// Row pointers advance by their stride in pixels; the destination may be one
// of the operands, as each pixel is read before it is written.
template <class Pixel>
struct sMixArea
{
    Pixel* dest;
    int32_t destStride;
    const Pixel* first;
    int32_t firstStride;
    const Pixel* second;
    int32_t secondStride;
    Pixel colour;
    int32_t width;
    int32_t height;
};

// Each loop is built for three instruction sets and picked when the program loads.
#if defined(__x86_64__)
#define FENNIK_PIXEL_LOOP __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define FENNIK_PIXEL_LOOP
#endif

template <class K, uint32_t Mode, int Operands>
FENNIK_PIXEL_LOOP void MixArea(const sMixArea<typename K::Pixel>& area)
{
    using Pixel = typename K::Pixel;
    // Locals, so that stores through a pixel pointer cannot be taken to change them.
    const Pixel colour = area.colour;
    const int32_t width = area.width, height = area.height;
    // Dissolve draws its random numbers for a stretch of pixels first: the draws
    // form one sequential chain, the picks then run without it.
    constexpr int32_t kStretch = Mode == kMixDissolve ? 256 : 1;
    uint32_t draws[kStretch];
    // A local copy of the shared state, which the stores of the draws cannot touch.
    CRandomState state = gDissolveState;
    for (int32_t y = 0; y < height; ++y)
    {
        Pixel* d = area.dest + ptrdiff_t(y) * area.destStride;
        const Pixel* f = Operands == kColourImage ? nullptr : area.first + ptrdiff_t(y) * area.firstStride;
        const Pixel* s = Operands == kImageColour ? nullptr : area.second + ptrdiff_t(y) * area.secondStride;
        if constexpr (Mode == kMixDissolve)
        {
            for (int32_t x0 = 0; x0 < width; x0 += kStretch)
            {
                const int32_t n = width - x0 < kStretch ? width - x0 : kStretch;
                for (int32_t i = 0; i < n; ++i)
                    draws[i] = DissolveDraw(state);
                for (int32_t i = 0; i < n; ++i)
                {
                    const int32_t x = x0 + i;
                    const Pixel p = Operands == kColourImage ? colour : f[x];
                    const Pixel q = Operands == kImageColour ? colour : s[x];
                    d[x] = DissolvePick<K>(p, q, draws[i]);
                }
            }
        }
        else
        {
            for (int32_t x = 0; x < width; ++x)
            {
                const Pixel p = Operands == kColourImage ? colour : f[x];
                const Pixel q = Operands == kImageColour ? colour : s[x];
                d[x] = Mix<K, Mode>(p, q);
            }
        }
    }
    if constexpr (Mode == kMixDissolve)
        gDissolveState = state;
}

template <class K>
using MixAreaFunc = void (*)(const sMixArea<typename K::Pixel>&);

template <class K, int Operands, size_t... Modes>
constexpr std::array<MixAreaFunc<K>, sizeof...(Modes)> MakeAreaTable(std::index_sequence<Modes...>)
{
    return {&MixArea<K, uint32_t(Modes), Operands>...};
}

// The loop of a kind, operand form and mode 0..27.
template <class K>
MixAreaFunc<K> GetMixArea(int operands, uint32_t mode)
{
    static constexpr std::array<std::array<MixAreaFunc<K>, kMixModeCount>, kOperandForms> kTable = {
        MakeAreaTable<K, kImageImage>(std::make_index_sequence<kMixModeCount>()),
        MakeAreaTable<K, kImageColour>(std::make_index_sequence<kMixModeCount>()),
        MakeAreaTable<K, kColourImage>(std::make_index_sequence<kMixModeCount>())};
    return kTable[operands][mode];
}

} // namespace LayerMixKernels
