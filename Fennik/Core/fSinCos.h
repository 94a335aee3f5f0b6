#pragma once

// The sine and cosine table: 8001 pairs for the angles i * 2pi / 7999, i = 0..8000, in
// single precision. Entry 7999 is the full turn; entry 8000 lets interpolation at the
// end of the range read one entry past it. Filled once by the application object's
// constructor, before anything reads it.
struct fSinCosEntry
{
    float sin;
    float cos;
};

constexpr int kSinCosEntries = 8001;
extern fSinCosEntry gSinCosTable[kSinCosEntries];

void BuildSinCosTable();
