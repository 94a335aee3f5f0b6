/*
 * Builds both gamma tables by evaluating the power curve at each index, scaling to the output
 * range and rounding to nearest.
 */
#include "Fennik/Core/fGammaTable.h"

#include "Fennik/Core/fConstMaths.h"

namespace {

using fConstMaths::Pow;
using fConstMaths::RoundPositive;

constexpr sGammaTable BuildGammaTable()
{
    sGammaTable table{};
    for (int32_t i = 0; i < 256; ++i)
        table.forward[i] = uint16_t(RoundPositive(Pow(i / 255.0, 1.7) * 4095.0));
    // The index runs to 4095, the largest value forward yields (at i = 255).
    for (int32_t j = 0; j < 4096; ++j)
        table.inverse[j] = uint8_t(RoundPositive(Pow(j / 4095.0, 1.0 / 1.7) * 255.0));
    return table;
}

} // namespace

constinit const sGammaTable gGammaTable = BuildGammaTable();
