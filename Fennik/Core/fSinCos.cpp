/*
 * Fills the shared sine and cosine table; lookups read zeros until BuildSinCosTable has run.
 */
#include "Fennik/Core/fSinCos.h"

#include <cmath>

fSinCosEntry gSinCosTable[kSinCosEntries];

void BuildSinCosTable()
{
    for (int i = 0; i < kSinCosEntries; ++i) {
        float angle = float(i) * 6.2831855f / 7999.0f;
        gSinCosTable[i] = {std::sin(angle), std::cos(angle)};
    }
}
