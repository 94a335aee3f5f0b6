/*
 * Lays one colour with its shine and finish over a cell, taking one of three paths by the two
 * alphas: a plain copy, a move of opaque paint toward the colour, or a weighted mean divided by
 * the joint coverage.
 */
#include "tools/PaintDeposit.h"

#include "Fennik/Core/fCPoint.h"

void DepositPaint(CPaintCell* cell, CPixel colour, uint32_t shine, uint32_t finish, const sGammaTable& table)
{
    // Times 257 stretches 0..255 to exactly 0..65535, so full alpha can be tested by equality.
    const uint32_t a = colour.GetAlpha() * 257;
    if (a == 0)
        return;
    const uint32_t b = cell->colour.GetAlpha() * 257;
    if (a == 65535 || b == 0) {
        cell->colour = colour;
        cell->shine = uint8_t(shine);
        cell->finish = uint8_t(finish);
        return;
    }
    if (b == 65535) {
        CPixel mixed = cell->colour;
        MixColourInLight(mixed, colour, table);
        cell->colour = mixed;
        // floor(a (v - cell v) / 65536) in signed arithmetic: a fall rounds down too.
        cell->shine = uint8_t(cell->shine + ((int32_t(a) * (int32_t(shine & 0xFF) - cell->shine)) >> 16));
        cell->finish = uint8_t(cell->finish + ((int32_t(a) * (int32_t(finish & 0xFF) - cell->finish)) >> 16));
        return;
    }
    // a + wd never exceeds out, so every index stays within the table.
    const uint32_t wd = (b * (65535 - a)) >> 16;
    // Two alphas of 128 give a = b = 32896, wd = 16383 and out = 49280, stored as alpha 192. Since
    // a is above 0 here, out is too, and the divisions hold.
    const uint32_t out = 65535 - (((65535 - b) * (65535 - a)) >> 16);
    const uint16_t* L = table.forward;
    const uint32_t s = colour, d = cell->colour;
    uint32_t result = (out >> 8) << 24;
    for (int32_t shift = 16; shift >= 0; shift -= 8)
        result |= uint32_t(table.inverse[(a * L[(s >> shift) & 0xFF] + wd * L[(d >> shift) & 0xFF]) / out])
                  << shift;
    cell->colour = result;
    cell->shine = uint8_t((a * (shine & 0xFF) + wd * cell->shine) / out);
    cell->finish = uint8_t((a * (finish & 0xFF) + wd * cell->finish) / out);
}
