/*
 * Fills both gamma tables from one exponent, taken as it is and inverted, so coverage 128 becomes
 * 104 in the dark table and 150 in the light.
 */
#include "Fennik/Text/TextGammaTables.h"

#include "Fennik/Core/fConstMaths.h"

namespace {

constexpr double kTextGamma = 1.3;

constexpr sTextGammaTable BuildTable(double power)
{
    sTextGammaTable table{};
    for (int32_t i = 0; i < 256; ++i)
        table.value[i] = uint8_t(fConstMaths::RoundPositive(fConstMaths::Pow(i / 255.0, power) * 255.0));
    return table;
}

} // namespace

constinit const sTextGammaTable gTextGammaDark = BuildTable(kTextGamma);
constinit const sTextGammaTable gTextGammaLight = BuildTable(1.0 / kTextGamma);
