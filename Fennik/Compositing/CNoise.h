#pragma once

#include <cstdint>

#include "Fennik/Compositing/CGradient.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fTypes.h"

class CImNav16;
class CRandomState;
class fCStream;

// The noise types. Names for display come from CNoise::GetNoiseTypeName.
enum eNoiseType : int32_t
{
    kNoNoise = -1,
    kCheckers = 0,
    kEggCarton,
    kSimpleNoise,
    kCloudNoise,
    kTurbulence,
    kMarbleNoise,
    kSwirls,
    kBunched,
    kBubbles,
    kSparseBubbles,
    kDimples,
    kCircles,
    kPerlinNoise,
    kPerlinClouds,
    kPerlinTurbulence,
    kPerlinMarbleStripe,
    kPerlinPerlin,
    kSpirals,
    kLogSpirals,
    kCaustics,
    kSineCaustics,
    kZebresque,
    kVoronoi,
    kVoronoiPlates,
    kFissures,
    kCrackles,
    kWeave,
    kCircularWave,
    kSineWave,
    kBricks,
    kFacets,
    kSmoothFacets,
    kSoftObject,
    kCaramelBomb,
    kTendrilBomb,
    kCorpuscles,
    kRainBomb,
    kBalls,
    kNoiseCount
};

// How new noise values meet the values already in the target. Any value outside
// 0..12 replaces.
enum eNoiseCombine : int32_t
{
    kCombineReplace = -1,
    kCombineLerp = 0,
    kCombineAdd,
    kCombineSubtract,
    kCombineMultiply,
    kCombineDifference,
    kCombineInverseDifference,
    kCombineAverage,
    kCombineMax,
    kCombineMin,
    kCombineOverlay,
    kCombineRefract,  // displaces the sample by the slope of the values below
    kCombineMasked,   // blends only where a second, random noise type is high
    kCombineDisplace, // displaces the sample by the value below, then replaces
};

// A combine function replaces the accumulated 16-bit value a by its combination
// with a new value v (0..65535) at weight w (0..65536). All arithmetic is
// unsigned 32-bit.
using NoiseCombineFunction = void (*)(uint16_t* a, uint32_t v, uint32_t w);

inline void CombineLerp(uint16_t* a, uint32_t v, uint32_t w)
{
    *a = uint16_t(((65536u - w) * *a + w * v) >> 16);
}
inline void CombineAdd(uint16_t* a, uint32_t v, uint32_t w)
{
    uint32_t sum = *a + v;
    *a = uint16_t(((65536u - w) * *a + w * (sum < 65535u ? sum : 65535u)) >> 16);
}
inline void CombineSubtract(uint16_t* a, uint32_t v, uint32_t w)
{
    *a = uint16_t(((65536u - w) * *a + (*a > v ? w * (*a - v) : 0u)) >> 16);
}
inline void CombineMultiply(uint16_t* a, uint32_t v, uint32_t w)
{
    *a = uint16_t(((65536u - w) * *a + w * ((*a * v) >> 16)) >> 16);
}
inline void CombineDifference(uint16_t* a, uint32_t v, uint32_t w)
{
    uint32_t d = *a > v ? *a - v : v - *a;
    *a = uint16_t(((65536u - w) * *a + w * d) >> 16);
}
inline void CombineInverseDifference(uint16_t* a, uint32_t v, uint32_t w)
{
    uint32_t d = *a > v ? *a - v : v - *a;
    *a = uint16_t(((65536u - w) * *a + w * (65535u - d)) >> 16);
}
inline void CombineAverage(uint16_t* a, uint32_t v, uint32_t w)
{
    *a = uint16_t((((65536u - w) * *a) >> 16) + ((w * ((*a + v) >> 1)) >> 16));
}
inline void CombineMax(uint16_t* a, uint32_t v, uint32_t w)
{
    *a = uint16_t(((65536u - w) * *a + w * (*a > v ? uint32_t(*a) : v)) >> 16);
}
inline void CombineMin(uint16_t* a, uint32_t v, uint32_t w)
{
    *a = uint16_t(((65536u - w) * *a + w * (*a < v ? uint32_t(*a) : v)) >> 16);
}
inline void CombineOverlay(uint16_t* a, uint32_t v, uint32_t w)
{
    uint32_t o = *a < 32768u ? (v * *a) >> 15 : 65535u - (((65535u - v) * (65535u - *a)) >> 15);
    *a = uint16_t(((65536u - w) * *a + w * o) >> 16);
}
inline void CombineReplace(uint16_t* a, uint32_t v, uint32_t)
{
    *a = uint16_t(v);
}

// The procedural noise generator: one pattern's settings (noise type, scale,
// rotation, pan, seed, a gradient as transfer curve from noise values to output
// values, and how the new values combine with the target's) and the renderer that
// fills a 16-bit image with it.
//
// The class owns the process-wide state of the noise types: the table of 4096
// random unit vectors of the Perlin types (filled by the first construction, so
// code that calls a noise function directly constructs a generator first), the
// random state that fills it and drives Mutate, and the noise seed that every
// noise function reads. All three are constant-initialised plain data, used on the
// main thread only.
class CNoise : public fCBaseObject
{
public:
    // A noise function maps a noise coordinate pair to a value 0..65535. It reads
    // the first word of sNoiseSeed (and the unit vectors) and changes nothing.
    using NoiseFunction = uint32_t (*)(float x, float y);

    struct sScale
    {
        float first;
        float second;
    };
    struct sSeed
    {
        uint32_t high;
        uint32_t low;
    };
    struct sUnitVector
    {
        int32_t s; // about 32767 times the sine of the vector's angle
        int32_t c; // and the cosine
    };

    CNoise();
    virtual ~CNoise();
    CNoise(const CNoise&) = delete;
    CNoise& operator=(const CNoise&) = delete;

    // The tagged stream form 'nois'. Read refuses another first tag with kErrBadParam and a
    // damaged record with kErrInvalidFile; settings read before a failure stay applied.
    virtual error Read(fCStream* stream);
    virtual error Write(fCStream* stream);

    // The function of the type, or none outside 0..37.
    void SetNoiseType(int32_t type);
    // Mode 11 also draws a random mask type from the noise seed's generator.
    void SetCombineMode(int32_t mode);
    // Angle in turns; rotatePan turns the pan with the pattern.
    void SetAngle(float angle, bool rotatePan);
    CNoise& Copy(const CNoise& other);

    // Fills the navigator's pixels with the pattern as seen at the zoom, for an
    // output of width x height whose origin lies at (originX, originY); plain
    // replaces every pixel whatever the mode and blend amount. 0, or 5 in modes 10
    // and 12 when their line buffers cannot be had (also for a target of width 0).
    // Without a noise function the target is left as it is.
    error Render(CImNav16* target, float zoom, float width, float height, float originX, float originY,
                 bool plain);
    // Varies the settings picked by flags (1 scale, 2 angle, 4 pan, 8 gradient,
    // 16 type, 32 combine mode and blend amount) at random by amount, 0..1.
    // 0, or 5 when the gradient's copy cannot be allocated.
    error Mutate(int32_t flags, float amount);

    // The display name of a type, "No Noise" for -1 to "Noise Count" for 38; null
    // outside.
    static const char16_t* GetNoiseTypeName(int32_t type);
    static NoiseFunction GetNoiseFunction(int32_t type);

    // ---- the noise types: lattice, gradient and wave patterns ----
    static uint32_t Checkers(float x, float y);
    static uint32_t Carton(float x, float y);
    static uint32_t SimpleNoise(float x, float y);
    static uint32_t CloudNoise(float x, float y);
    static uint32_t Turbulence(float x, float y);
    static uint32_t MarbleNoise(float x, float y);
    static uint32_t Swirls(float x, float y);
    static uint32_t Bunched(float x, float y);
    static uint32_t PerlinNoise(float x, float y);
    static uint32_t PerlinClouds(float x, float y);
    static uint32_t PerlinTurbulence(float x, float y);
    // PerlinTurbulence(xs[i], y) for i below count into out[i]; the lattice cells a
    // run of nearby xs shares are looked up once.
    static void PerlinTurbulenceRow(const float* xs, float y, int32_t count, uint32_t* out);
    static uint32_t PerlinMarbleStripe(float x, float y);
    static uint32_t PerlinPerlin(float x, float y);
    static uint32_t Caustics(float x, float y);
    static uint32_t SineCaustics(float x, float y);
    static uint32_t Zebresque(float x, float y);
    static uint32_t Weave(float x, float y);
    static uint32_t CircularWave(float x, float y);
    static uint32_t SineWave(float x, float y);
    static uint32_t Bricks(float x, float y);
    // ---- cellular types ----
    static uint32_t Bubbles(float x, float y);
    static uint32_t SparseBubbles(float x, float y);
    static uint32_t Dimples(float x, float y);
    static uint32_t Circles(float x, float y);
    static uint32_t Spirals(float x, float y);
    static uint32_t LogSpirals(float x, float y);
    static uint32_t Voronoi(float x, float y);
    static uint32_t VoronoiPlates(float x, float y);
    static uint32_t Fissures(float x, float y);
    static uint32_t Crackles(float x, float y);
    static uint32_t Facets(float x, float y);
    static uint32_t SmoothFacets(float x, float y);
    static uint32_t SoftObject(float x, float y);
    static uint32_t CaramelBomb(float x, float y);
    static uint32_t TendrilBomb(float x, float y);
    static uint32_t Corpuscles(float x, float y);
    static uint32_t RainBomb(float x, float y);
    static uint32_t Balls(float x, float y);

    // Process-wide state (see the class comment).
    static sUnitVector sUnitVectors[4096];
    static CRandomState sTableRandom;
    static CRandomState sNoiseSeed;

    sScale mScale{0.1f, 0.1f}; // the first component scales the second noise coordinate
    float mAngle = 0.0f;       // in turns
    sSeed mSeed{0, 0};
    int32_t mActive = 1;
    fCRPoint mPan;             // in output pixels at zoom 1
    CGradient mGradient;       // the transfer curve, in its 16-bit-value form
    float mBlendAmount = 1.0f; // weight of the new values, 0..1
    int32_t mType = kTurbulence;
    int32_t mSecondType = kNoNoise; // the mask type of mode 11
    int32_t mCombineMode = kCombineLerp;
    int32_t mChanged = 1; // set by every change of a setting, cleared by Render
    NoiseFunction mNoiseFunction = nullptr;
    NoiseCombineFunction mCombineFunction = nullptr;
    NoiseFunction mSecondFunction = nullptr;

private:
    static uint32_t CellBubbles(float x, float y, int32_t shift);
    static int32_t FacetGap(float x, float y);
    static float JuliaCrack(float u, float v, float p, float q);
    static uint32_t Cracks(float x, float y, bool fissures);

    // Fills the unit-vector table when it has not been filled yet.
    static void FillUnitVectors();
};
