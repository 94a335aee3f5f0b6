/*
 * Precomputes the gamma curve in both directions, scaling each index to 0..1 first so both ends
 * map exactly.
 */
#include "Fennik/Compositing/GammaTable.h"

#include <cmath>

void BuildGammaTable(sGammaTable& table)
{
    constexpr double kGamma = 1.7;
    for (int i = 0; i < 256; ++i)
        table.mForward[i] = uint16_t(std::round(std::pow(i / 255.0, kGamma) * 4095.0));
    for (int j = 0; j < 4096; ++j)
        table.mInverse[j] = uint8_t(std::round(std::pow(j / 4095.0, 1.0 / kGamma) * 255.0));
}
