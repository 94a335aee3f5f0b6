/*
 * Draws procedural noise into 16-bit images, mutates a noise's settings at random, and stores them
 * as a tagged record. Render turns each pixel into rotated and scaled noise coordinates, evaluates
 * them in short runs through the run function of the noise type, maps the values through the
 * gradient's table, and mixes the results into the pixels already there. Setters, Copy, Mutate and
 * Read choose the type, the combine mode and the numbers that Render works from. Two random states
 * and the unit vector table are shared by all objects, so the outcome of a mutation depends on
 * what was drawn before it. The constructor fills that table, so it is ready before a noise can be
 * rendered.
 */
#include "Fennik/Compositing/CNoise.h"

#include <cmath>
#include <cstring>

#include "Fennik/Compositing/NoiseMaths.h"
#include "Fennik/Core/fMemory.h"
#include "Fennik/Files/fCStream.h"
#include "Fennik/Files/fTaggedItems.h"
#include "Fennik/Images/CImNav.h"

using NoiseMaths::Nearest;

// The process-wide state of the noise types: plain data, constant-initialised, so it
// is there (and zero) before any static constructor runs.
constinit CNoise::sUnitVector CNoise::sUnitVectors[4096] = {};
// Seeded by FillUnitVectors and afterwards drawn from by Mutate, so mutations continue the
// sequence that produced the table.
constinit CRandomState CNoise::sTableRandom;
// Each Render reloads this from the object's own seed; SetCombineMode draws the second type of a
// masked noise from it.
constinit CRandomState CNoise::sNoiseSeed;

namespace {

// Angles are kept in turns: an mAngle of 0.25 is a quarter turn, and this factor makes it radians.
constexpr float kTwoPi = 6.2831855f;
// Samples evaluated per call of a type's run function.
constexpr int32_t kRun = 256;

// These tags identify the items in stored records. Write and Read share them, so a changed tag
// makes records already written unreadable here.
constexpr uint32_t kTagNoise = FourCC("nois");
constexpr uint32_t kTagScale = FourCC("scal");
constexpr uint32_t kTagAngle = FourCC("angl");
constexpr uint32_t kTagActive = FourCC("actv");
constexpr uint32_t kTagPan = FourCC("pann");
constexpr uint32_t kTagBlendAmount = FourCC("blam");
constexpr uint32_t kTagType = FourCC("type");
constexpr uint32_t kTagCombine = FourCC("blnd");
constexpr uint32_t kTagGradient = FourCC("grad");
constexpr uint32_t kTagSeed = FourCC("seed");
// The bytes in front of an item's payload: a 4-byte tag and an 8-byte length. Read charges them
// against the record's length along with the payload.
constexpr int64_t kItemHeader = 12;

// Indexed by type + 1, so that type -1 finds the first name. The two entries beyond the real types
// are the names for no noise and for the count itself.
constexpr const char16_t* kTypeNames[kNoiseCount + 2] = {u"No Noise",
                                                         u"Checkers",
                                                         u"Egg Carton",
                                                         u"Simple Noise",
                                                         u"Cloud Noise",
                                                         u"Turbulence",
                                                         u"Marble Noise",
                                                         u"Swirls",
                                                         u"Bunched",
                                                         u"Bubbles",
                                                         u"Sparse Bubbles",
                                                         u"Dimples",
                                                         u"Circles",
                                                         u"Perlin Noise",
                                                         u"Perlin Clouds",
                                                         u"Perlin Turbulence",
                                                         u"Perlin Marble Stripe",
                                                         u"Perlin Perlin",
                                                         u"Spirals",
                                                         u"Log Spirals",
                                                         u"Caustics",
                                                         u"Sine Caustics",
                                                         u"Zebresque",
                                                         u"Voronoi",
                                                         u"Voronoi Plates",
                                                         u"Fissures",
                                                         u"Crackles",
                                                         u"Weave",
                                                         u"Circular Wave",
                                                         u"Sine Wave",
                                                         u"Bricks",
                                                         u"Facets",
                                                         u"Smooth Facets",
                                                         u"Soft Object",
                                                         u"Caramel Bomb",
                                                         u"Tendril Bomb",
                                                         u"Corpuscles",
                                                         u"Rain Bomb",
                                                         u"Balls",
                                                         u"Noise Count"};

// Indexed by the type number and in the same order as kTypeNames; the two must be extended
// together, or a type would show another one's name. Render uses the entry just to see whether a
// type exists, and takes its samples from GetNoiseRun.
constexpr CNoise::NoiseFunction kFunctions[kNoiseCount] = {&CNoise::Checkers,
                                                           &CNoise::Carton,
                                                           &CNoise::SimpleNoise,
                                                           &CNoise::CloudNoise,
                                                           &CNoise::Turbulence,
                                                           &CNoise::MarbleNoise,
                                                           &CNoise::Swirls,
                                                           &CNoise::Bunched,
                                                           &CNoise::Bubbles,
                                                           &CNoise::SparseBubbles,
                                                           &CNoise::Dimples,
                                                           &CNoise::Circles,
                                                           &CNoise::PerlinNoise,
                                                           &CNoise::PerlinClouds,
                                                           &CNoise::PerlinTurbulence,
                                                           &CNoise::PerlinMarbleStripe,
                                                           &CNoise::PerlinPerlin,
                                                           &CNoise::Spirals,
                                                           &CNoise::LogSpirals,
                                                           &CNoise::Caustics,
                                                           &CNoise::SineCaustics,
                                                           &CNoise::Zebresque,
                                                           &CNoise::Voronoi,
                                                           &CNoise::VoronoiPlates,
                                                           &CNoise::Fissures,
                                                           &CNoise::Crackles,
                                                           &CNoise::Weave,
                                                           &CNoise::CircularWave,
                                                           &CNoise::SineWave,
                                                           &CNoise::Bricks,
                                                           &CNoise::Facets,
                                                           &CNoise::SmoothFacets,
                                                           &CNoise::SoftObject,
                                                           &CNoise::CaramelBomb,
                                                           &CNoise::TendrilBomb,
                                                           &CNoise::Corpuscles,
                                                           &CNoise::RainBomb,
                                                           &CNoise::Balls};

// Indexed by the combine mode. The last two entries are null, so code that calls mCombineFunction
// has to expect null; Render doesn't use it and picks its own run instance instead.
constexpr NoiseCombineFunction kCombineFunctions[kCombineMasked + 1] = {&CombineLerp,
                                                                        &CombineAdd,
                                                                        &CombineSubtract,
                                                                        &CombineMultiply,
                                                                        &CombineDifference,
                                                                        &CombineInverseDifference,
                                                                        &CombineAverage,
                                                                        &CombineMax,
                                                                        &CombineMin,
                                                                        &CombineOverlay,
                                                                        nullptr,
                                                                        nullptr};

// Finds the function that evaluates many samples of a type in one call, or null when there is
// none.
NoiseRunFunction GetNoiseRun(int32_t type)
{
    // The unsigned comparison rejects negative types as well, because they turn into very large
    // numbers.
    if (uint32_t(type) >= uint32_t(kNoiseCount))
        return nullptr;
    // The types are split over two families. A null from the pattern family passes the type on to
    // the cellular one.
    NoiseRunFunction run = GetPatternNoiseRun(type);
    return run ? run : GetCellularNoiseRun(type);
}

// A fraction 0..1 drawn from a random state.
inline float Fraction(CRandomState& random)
{
    // Dividing by 65535, not 65536, lets the highest 16-bit draw reach exactly 1.
    return float(random.Step()) / 65535.0f;
}

// Keeps the first scale within a factor of 30 of the second, which is the one taken as given. With
// a second scale of 60 the first may run from 2 to 1800.
inline float ClampScale(float first, float second)
{
    const float lo = second / 30.0f, hi = second * 30.0f;
    if (first < lo)
        return lo;
    if (first > hi)
        return hi;
    return first;
}

// M(n): the noise value through the gradient's 16-bit values, interpolated
// between the two entries around it (a falling segment floors toward the lower).
inline uint32_t Transfer(const CPixel* table, uint32_t n)
{
    // Stretches the 16-bit value over 4095 table intervals as a 16.16 fixed-point number. 0x8000
    // gives entry 2047 with fraction 0x8000, and 0xFFFF gives entry 4094, so table[i + 1] goes no
    // further than entry 4095.
    const uint32_t scaled = (n & 0xFFFFu) * 4095u;
    const uint32_t i = scaled >> 16, f = scaled & 0xFFFFu;
    const uint32_t t0 = uint32_t(table[i]) & 0xFFFFu, t1 = uint32_t(table[i + 1]) & 0xFFFFu;
    // On a falling segment t1 - t0 wraps, but the final mask brings the sum back into 16 bits. At
    // half way, 1000 to 1010 gives 1005, and 1010 to 1000 gives 1005 too.
    return (t0 + ((f * (t1 - t0)) >> 16)) & 0xFFFFu;
}

// Moves a pixel toward a value by w out of 65536. A w of 0 returns the pixel and 65536 returns the
// value exactly.
inline uint16_t Blend(uint32_t pixel, uint32_t value, uint32_t w)
{
    // w must not exceed 65536: the sum then peaks at 65536 * 65535, which still fits 32 bits. With
    // w = 16384, a pixel of 1000 and a value of 5000 give 2000.
    return uint16_t(((65536u - w) * pixel + w * value) >> 16);
}

// Combines a run of noise values into the pixels, one instance per combine function.
using CombineRunFunction = void (*)(uint16_t* pixels, const uint32_t* values, int32_t count,
                                    const CPixel* table, uint32_t w);

// The combine function is a template argument, so the call inside the loop is direct and can be
// inlined, with no pointer followed per pixel.
template <NoiseCombineFunction Combine>
void CombineRun(uint16_t* pixels, const uint32_t* values, int32_t count, const CPixel* table, uint32_t w)
{
    for (int32_t i = 0; i < count; ++i)
        Combine(&pixels[i], Transfer(table, values[i]), w);
}

// Maps a mode to its loop once per Render, so the switch is not repeated for each pixel.
CombineRunFunction GetCombineRun(int32_t mode)
{
    switch (mode) {
    case kCombineLerp:
        return &CombineRun<&CombineLerp>;
    case kCombineAdd:
        return &CombineRun<&CombineAdd>;
    case kCombineSubtract:
        return &CombineRun<&CombineSubtract>;
    case kCombineMultiply:
        return &CombineRun<&CombineMultiply>;
    case kCombineDifference:
        return &CombineRun<&CombineDifference>;
    case kCombineInverseDifference:
        return &CombineRun<&CombineInverseDifference>;
    case kCombineAverage:
        return &CombineRun<&CombineAverage>;
    case kCombineMax:
        return &CombineRun<&CombineMax>;
    case kCombineMin:
        return &CombineRun<&CombineMin>;
    case kCombineOverlay:
        return &CombineRun<&CombineOverlay>;
    // Takes kCombineReplace and also any number that is no known mode, such as one read from a
    // stream. Render handles masked, refract and displace in loops of their own before the result
    // could matter for them.
    default:
        return &CombineRun<&CombineReplace>;
    }
}

// The noise coordinates of one row, advanced one pixel at a time by single-
// precision additions as the renderer's walk defines them.
struct sRowWalk
{
    // The position of the next pixel to fill. It carries over from one Fill to the next, so the
    // runs of a row join without a seam.
    float x, y;
    float stepX, stepY;

    // Writes count positions and leaves x and y one step past the last. The additions accumulate
    // their rounding, so computing x + i * stepX instead would give slightly different coordinates
    // far along a row.
    void Fill(float* xs, float* ys, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            xs[i] = x;
            ys[i] = y;
            x += stepX;
            y += stepY;
        }
    }
};

// The colour drawn by the gradient mutation: grey in the 16-bit-value form.
inline uint32_t DrawColour(CRandomState& random, bool values)
{
    // The value form uses one draw and the colour form two, so the form also decides what every
    // later draw of the mutation returns. A first draw of 0x1234 gives 0xFF121212 as a value; with
    // a second draw of 0xAB56 it gives 0xFF561234 as a colour.
    const uint32_t r1 = random.Step();
    if (values)
        return 0xFF000000u | (r1 >> 8) * 0x010101u;
    const uint32_t r2 = random.Step();
    return 0xFF000000u | (r2 & 0xFFu) << 16 | r1;
}

} // namespace

// ---- construction and settings -------------------------------------------------------

CNoise::CNoise() : mGradient(CPixel(0xFF000000u), CPixel(0xFFFFFFFFu))
{
    // Puts the gradient into its 16-bit form, where a table entry carries one value in its low 16
    // bits. Transfer reads exactly those bits.
    mGradient.mSixteenBit = 1;
    mNoiseFunction = GetNoiseFunction(mType);
    SetCombineMode(kCombineLerp);
    FillUnitVectors();
}

CNoise::~CNoise() = default;

// Fills the shared table with unit vectors at random angles, scaled to 32767. The first object
// constructed does the work and later ones return at once.
void CNoise::FillUnitVectors()
{
    // A filled entry can't be zero in both parts, since sine and cosine are never both near zero.
    // The first entry therefore tells whether the table is done.
    if (sUnitVectors[0].s != 0 || sUnitVectors[0].c != 0)
        return;
    // The fixed seed makes the table, and so the patterns built on it, the same in every run of
    // the program.
    sTableRandom = CRandomState(0, 10000);
    for (sUnitVector& v : sUnitVectors) {
        // A draw of 0 gives an angle of 0 and the vector s = 0, c = 32767.
        const double theta = double(Fraction(sTableRandom)) * double(kTwoPi);
        v.s = Nearest(std::sin(theta) * 32767.0);
        v.c = Nearest(std::cos(theta) * 32767.0);
    }
}

const char16_t* CNoise::GetNoiseTypeName(int32_t type)
{
    // kNoiseCount itself is accepted, as it has a name of its own; anything beyond it has no entry
    // and returns null.
    if (type < kNoNoise || type > kNoiseCount)
        return nullptr;
    return kTypeNames[type + 1];
}

// Returns null for a number outside the table, negative ones included. Render takes that null as
// nothing to draw.
CNoise::NoiseFunction CNoise::GetNoiseFunction(int32_t type)
{
    return uint32_t(type) < uint32_t(kNoiseCount) ? kFunctions[type] : nullptr;
}

// The number is kept even when it names no type. The function is then null, Render leaves its
// target untouched, and Write stores the number as it was.
void CNoise::SetNoiseType(int32_t type)
{
    mType = type;
    mChanged = 1;
    mNoiseFunction = GetNoiseFunction(type);
}

// Sets the mode and its single-pixel function, and for the masked mode also picks the noise type
// that serves as the mask. Choosing masked again therefore draws a new mask and advances the
// shared state.
void CNoise::SetCombineMode(int32_t mode)
{
    mCombineMode = mode;
    mChanged = 1;
    // A negative mode becomes a large unsigned number, so it falls to CombineReplace together with
    // the modes above kCombineMasked.
    mCombineFunction = uint32_t(mode) <= uint32_t(kCombineMasked) ? kCombineFunctions[mode] : &CombineReplace;
    if (mode == kCombineMasked) {
        // Scales a 16-bit draw to 0..kNoiseCount - 1. For 38 types, a draw of 32768 gives type 19.
        mSecondType = int32_t((sNoiseSeed.Step() * uint32_t(kNoiseCount)) >> 16);
        mSecondFunction = GetNoiseFunction(mSecondType);
        mNoiseFunction = GetNoiseFunction(mType);
    }
}

// The angle is in turns. With rotatePan the pan point is turned by the same change, so it keeps
// its place relative to the rotated pattern.
void CNoise::SetAngle(float angle, bool rotatePan)
{
    mChanged = 1;
    // The two minus signs leave (new - old) in radians: going from 0.25 to 0.5 gives plus a
    // quarter turn.
    const float d = (mAngle - angle) * -kTwoPi;
    mAngle = angle;
    if (rotatePan)
        mPan.Rotate(d);
}

// Copies the settings through the setters, so the function pointers follow the copied type and
// mode and mChanged is set.
CNoise& CNoise::Copy(const CNoise& other)
{
    mScale.first = other.mScale.first;
    mScale.second = other.mScale.second;
    // Has to follow the copy of both scales, since the limits come from the second one.
    mScale.first = ClampScale(mScale.first, mScale.second);
    mChanged = 1;
    mAngle = other.mAngle;
    mPan = other.mPan;
    mBlendAmount = other.mBlendAmount;
    mGradient.Copy(other.mGradient);
    SetNoiseType(other.mType);
    SetCombineMode(other.mCombineMode);
    // Must come after SetCombineMode, which draws a mask type of its own in the masked mode. Set
    // earlier, the other object's mask would be overwritten and the copy would look different.
    mSecondFunction = other.mSecondFunction;
    mSecondType = other.mSecondType;
    mSeed = other.mSeed;
    mActive = other.mActive;
    return *this;
}

// ---- rendering ----------------------------------------------------------------------

error CNoise::Render(CImNav16* target, float zoom, float width, float height, float originX, float originY,
                     bool plain)
{
    // The flag is cleared and the seed loaded before any check, so both happen even when the call
    // returns without drawing.
    mChanged = 0;
    // sNoiseSeed now holds this object's seed for whatever draws from it next, such as
    // SetCombineMode picking a mask type.
    sNoiseSeed.mX = mSeed.low;
    sNoiseSeed.mY = mSeed.high;
    if (!target)
        return kErrBadParam;
    // Without a noise function there is nothing to draw: the target stays as it is.
    const NoiseRunFunction noise = mNoiseFunction ? GetNoiseRun(mType) : nullptr;
    // An unknown type is not an error: the call succeeds and the target keeps its pixels.
    if (!noise)
        return kNoErr;

    // The transform rotates a pixel's offset by phi and then scales each axis by itself. The walk
    // below adds its steps per column and per row, so no pixel needs a full transform.
    const float phi = mAngle * -kTwoPi;
    const float s = std::sin(phi), c = std::cos(phi);
    // Pixels to noise units. The second scale governs x and the first y; with zoom 1 and a second
    // scale of 50, one pixel is about 0.01 units. The small constant keeps a scale of 0 from
    // dividing by zero.
    const float k1 = zoom / (2.0f * mScale.second + 0.0001f);
    const float k2 = zoom / (2.0f * mScale.first + 0.0001f);
    // The offset of the first pixel from the centre of the full width by height area. The pan is
    // divided by the zoom because k1 and k2 multiply by it again, so a pan shifts the pattern
    // equally at each zoom.
    const float px0 = mPan.x / zoom - (width * 0.5f - originX);
    const float py0 = mPan.y / zoom - (height * 0.5f - originY);
    // With no pan, the centre of the area lands on noise position (200, 200). For a width of 200,
    // angle 0 and k1 = 0.01, the first column starts at 199.
    float rowX = c * k1 * px0 - s * k1 * py0 + 200.0f;
    float rowY = s * k2 * px0 + c * k2 * py0 + 200.0f;
    // These are the derivatives of the two lines above: one pixel right adds the column step, one
    // pixel down the row step. A change to the transform has to be made in both places.
    const float columnStepX = c * k1, columnStepY = s * k2;
    const float rowStepX = -s * k1, rowStepY = c * k2;

    // The table is built when it is first needed after an edit. Skipping this would map the noise
    // through the gradient's former points.
    if (mGradient.mDirty)
        mGradient.BuildTable();
    const CPixel* table = mGradient.mTable;

    // A plain render keeps these two values: full weight and replace, whatever the blend amount
    // and mode are. The target then shows the noise alone.
    uint32_t w = 65536u;
    int32_t mode = kCombineReplace;
    if (!plain) {
        // A blend amount outside 0..1 would wrap the weight's arithmetic.
        const int32_t weight = Nearest(mBlendAmount * 65536.0f);
        // The weight runs from 0 to 65536, the range Blend requires. A blend amount of 0.25 gives
        // 16384.
        w = uint32_t(weight < 0 ? 0 : weight > 65536 ? 65536 : weight);
        mode = mCombineMode;
    }

    // The loops cover the target's own size. The width and height parameters serve to place the
    // centre, so a target can be one part of a larger area.
    const int32_t width16 = target->mWidth, height16 = target->mHeight;
    float xs[kRun], ys[kRun];
    uint32_t values[kRun];

    if (mode == kCombineMasked) {
        const NoiseRunFunction mask = mSecondFunction ? GetNoiseRun(mSecondType) : nullptr;
        // As with the main type, a missing mask function draws nothing and counts as success.
        if (!mask)
            return kNoErr;
        uint32_t masks[kRun];
        float mxs[kRun], mys[kRun];
        int32_t at[kRun];
        // The row position advances in the loop header and each row starts a fresh walk from it,
        // so rounding gathered along one row does not leak into the next.
        for (int32_t row = 0; row < height16; ++row, rowX += rowStepX, rowY += rowStepY) {
            uint16_t* pixels = target->Row(row);
            sRowWalk walk{rowX, rowY, columnStepX, columnStepY};
            for (int32_t x0 = 0; x0 < width16; x0 += kRun) {
                const int32_t n = width16 - x0 < kRun ? width16 - x0 : kRun;
                walk.Fill(xs, ys, n);
                mask(xs, ys, n, masks);
                // The main type is evaluated only where the mask is high.
                int32_t m = 0;
                for (int32_t i = 0; i < n; ++i) {
                    // At or below 0x7000 the mask hides the noise. The remaining samples are
                    // packed together, with at[] remembering which pixel of the run each came
                    // from.
                    if (masks[i] > 0x7000u) {
                        at[m] = i;
                        mxs[m] = xs[i];
                        mys[m] = ys[i];
                        ++m;
                    }
                }
                // m can be 0 when the mask hides the whole run, so a run function has to accept an
                // empty count.
                noise(mxs, mys, m, values);
                for (int32_t k = 0; k < m; ++k) {
                    const uint32_t level = masks[at[k]];
                    // Between 0x7000 and 0x9000 the weight rises linearly, which softens the edge
                    // of the mask. The span is 0x2000, hence the shift by 13: a level of 0x8000
                    // with full weight gives 32768, half the blend.
                    const uint32_t wk = level >= 0x9000u ? w : (w * (level - 0x7000u)) >> 13;
                    // A small w can round the ramp down to 0, where Blend would return the pixel
                    // unchanged anyway.
                    if (wk != 0) {
                        uint16_t& pixel = pixels[x0 + at[k]];
                        pixel = Blend(pixel, Transfer(table, values[k]), wk);
                    }
                }
            }
        }
        return kNoErr;
    }

    if (mode != kCombineRefract && mode != kCombineDisplace) {
        // These modes look at one pixel at a time, so no copy of neighbouring rows is needed and
        // the rows are drawn in place.
        const CombineRunFunction combine = GetCombineRun(mode);
        for (int32_t row = 0; row < height16; ++row, rowX += rowStepX, rowY += rowStepY) {
            uint16_t* pixels = target->Row(row);
            sRowWalk walk{rowX, rowY, columnStepX, columnStepY};
            for (int32_t x0 = 0; x0 < width16; x0 += kRun) {
                const int32_t n = width16 - x0 < kRun ? width16 - x0 : kRun;
                walk.Fill(xs, ys, n);
                noise(xs, ys, n, values);
                combine(pixels + x0, values, n, table, w);
            }
        }
        return kNoErr;
    }

    // Refract and displace: two line buffers with unchanged copies of the rows.
    if (width16 <= 0)
        return kErrOutOfMemory;
    // Four bytes a column make two rows of 16-bit pixels in one block, so a single fFree releases
    // both.
    uint16_t* buffers = static_cast<uint16_t*>(fAllocate(size_t(width16) * 4));
    if (!buffers)
        return kErrOutOfMemory;
    std::memset(buffers, 0, size_t(width16) * 4);
    uint16_t* previous = buffers;
    uint16_t* current = buffers + width16;
    // Both buffers start as the first row. It has no row above, so its vertical slope becomes the
    // difference between the second row and itself.
    if (height16 > 0) {
        std::memcpy(previous, target->Row(0), size_t(width16) * 2);
        std::memcpy(current, target->Row(0), size_t(width16) * 2);
    }
    // The blend amount acts twice in these modes: here as the strength of the shift and in w as
    // the weight of the result.
    const float g = mBlendAmount * 0.005f;
    const int32_t last = width16 - 1;

    for (int32_t row = 0; row < height16; ++row, rowX += rowStepX, rowY += rowStepY) {
        uint16_t* pixels = target->Row(row);
        // The last row has no row below, so its own unchanged copy stands in and the slope is
        // taken against the row above. Rows below the current one are still undrawn and can be
        // read from the target directly.
        const uint16_t* next = row + 1 < height16 ? target->Row(row + 1) : current;
        sRowWalk walk{rowX, rowY, columnStepX, columnStepY};
        for (int32_t x0 = 0; x0 < width16; x0 += kRun) {
            const int32_t n = width16 - x0 < kRun ? width16 - x0 : kRun;
            walk.Fill(xs, ys, n);
            if (mode == kCombineDisplace) {
                for (int32_t i = 0; i < n; ++i) {
                    // Shifts x and y by the same amount, in proportion to the pixel. A blend
                    // amount of 0.5 and a pixel of 40000 give a shift of 100 noise units. The
                    // pixels are read before this run is written back.
                    const float d = g * float(pixels[x0 + i]);
                    xs[i] += d;
                    ys[i] += d;
                }
            } else {
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t col = x0 + i;
                    // Below minus above, two rows apart inside the image. The horizontal slope is
                    // taken the other way round, left minus right.
                    const int32_t dv = int32_t(next[col]) - int32_t(previous[col]);
                    // A one-pixel row has no horizontal neighbour: no horizontal slope.
                    int32_t dh = 0;
                    // The neighbours come from the copy, because pixels of an earlier run in this
                    // row have already been drawn over. The first and last column use the one
                    // neighbour they have.
                    if (last > 0) {
                        if (col == 0)
                            dh = int32_t(current[0]) - int32_t(current[1]);
                        else if (col == last)
                            dh = int32_t(current[last - 1]) - int32_t(current[last]);
                        else
                            dh = int32_t(current[col - 1]) - int32_t(current[col + 1]);
                    }
                    // Saves the next row before it is drawn. This has to follow the reading of dv,
                    // which still needs the old entry, and precede the continue, or flat pixels
                    // would leave stale values in the buffer.
                    previous[col] = next[col];
                    if (dv == 0 && dh == 0)
                        continue;
                    const float a = g * float(dv), b = g * float(dh);
                    // Works like normalising a surface normal with a fixed height of 5000: the
                    // root is at least 5000, so the division is defined, and the shift stays below
                    // 16383 however steep the slope. With b = 100 and a = 0 the shift in x is
                    // about 328.
                    const float l = std::sqrt(b * b + a * a + 25000000.0f);
                    xs[i] += b * (16383.0f / l);
                    ys[i] += a * (16383.0f / l);
                }
            }
            noise(xs, ys, n, values);
            for (int32_t i = 0; i < n; ++i)
                pixels[x0 + i] = Blend(pixels[x0 + i], Transfer(table, values[i]), w);
        }
        // The buffer now holding the next row becomes the current row's copy.
        uint16_t* swap = previous;
        // The row just drawn is the one above for the next pass, and this buffer still holds it as
        // it was before drawing.
        previous = current;
        current = swap;
    }
    fFree(buffers);
    return kNoErr;
}

// ---- mutation -----------------------------------------------------------------------

error CNoise::Mutate(int32_t flags, float amount)
{
    // Each bit of flags selects one group of settings: 1 scale, 2 angle, 4 pan, 8 gradient, 16
    // type, 32 combine mode and blend amount. The groups run in that order and share one random
    // sequence, so adding a bit changes the draws of the groups after it.
    if (flags == 0)
        return kNoErr;
    CRandomState& random = sTableRandom;

    if (flags & 1) {
        const float f1 = Fraction(random), f2 = Fraction(random), f3 = Fraction(random),
                    f4 = Fraction(random);
        // Squaring the draw favours small scales; the result lies between 0.0005 and 4.0005.
        const float a = 4.0f * f1 * f1 + 0.0005f;
        const float b = 4.0f * f2 * f2 + 0.0005f;
        // Two weights steer the change. m is 0 at amounts 0 and 1 and adds jitter in between,
        // while a4 pulls toward the random scale. Amount 0 leaves the scale alone, 1 replaces it,
        // and 0.5 gives m = 0.375 and a4 = 0.0625.
        const float m = amount * (1.0f - amount * amount);
        const float a4 = amount * amount * amount * amount;
        // Below 4 the jitter goes both ways. From 4 up, f3 - 1 is never positive, so the jitter
        // can only shrink the scale.
        const float h1 = mScale.first < 4.0f ? 0.5f : 1.0f;
        const float h2 = mScale.second < 4.0f ? 0.5f : 1.0f;
        float new1 = m * a * (f3 - h1) + (a4 * (a - mScale.first) + mScale.first);
        float new2 = m * b * (f4 - h2) + (a4 * (b - mScale.second) + mScale.second);
        new1 = new1 < 0.0005f ? 0.0005f : new1;
        new2 = new2 < 0.0005f ? 0.0005f : new2;
        // Raises the smaller scale until the two differ by a factor of 9 at most. 0.1 and 3.6
        // become 0.4 and 3.6.
        mScale.first = new2 / 9.0f > new1 ? new2 / 9.0f : new1;
        mScale.second = mScale.first / 9.0f > new2 ? mScale.first / 9.0f : new2;
        mScale.first = ClampScale(mScale.first, mScale.second);
        mChanged = 1;
    }

    if (flags & 2) {
        // Moves the angle by up to half of amount in either direction and wraps it by one turn. An
        // angle of 0.9, amount 1 and a draw of 0.8 give 1.2, which becomes 0.2.
        float a = amount * (Fraction(random) - 0.5f) + mAngle;
        if (a < 0.0f)
            a += 1.0f;
        else if (a > 1.0f)
            a -= 1.0f;
        SetAngle(a, true);
    }

    if (flags & 4) {
        const float f1 = Fraction(random), f2 = Fraction(random);
        // Shifts the pan by up to 1000 times amount along each axis, in either direction.
        mPan.x += amount * (f1 * 2000.0f - 1000.0f);
        mPan.y += amount * (f2 * 2000.0f - 1000.0f);
        mChanged = 1;
    }

    if (flags & 8) {
        CGradient& gradient = mGradient;
        const bool values = gradient.mSixteenBit != 0;
        const int32_t n = gradient.mPoints.count;
        CGradientPoint* copy = nullptr;
        if (n > 0) {
            // The copy keeps the original points while the gradient is rebuilt. If it can't be
            // allocated, the gradient is untouched but the groups before this one have already
            // been changed.
            copy = static_cast<CGradientPoint*>(fAllocate(size_t(n) * sizeof(CGradientPoint)));
            if (!copy)
                return kErrOutOfMemory;
            std::memcpy(static_cast<void*>(copy), gradient.mPoints.data, size_t(n) * sizeof(CGradientPoint));
        }
        // The interior points are taken out, then put back kept, moved or dropped.
        for (int32_t k = n - 2; k >= 1; --k)
            gradient.RemovePoint(k);
        // The first and last points stay, so k - 1 and k + 1 are valid indices of the copy. With
        // two points or fewer there is nothing to do.
        for (int32_t k = 1; k <= n - 2; ++k) {
            const CGradientPoint& p = copy[k];
            // Decides whether a point stays as it was. At amount 0 each one does; at amount 1
            // about three in four do.
            if (amount <= 4.0f * Fraction(random)) {
                gradient.AddPoint(p.colour, p.position);
                continue;
            }
            // A point that was not kept is moved if this second draw allows it and is dropped
            // otherwise. At amount 1 about 60 percent of these are moved, so roughly one interior
            // point in ten disappears.
            if (!(amount < 2.5f * Fraction(random)))
                continue;
            // The lowest bit picks the side. The point goes amount * f of the way to its original
            // neighbour there: from 0.4 toward 0.8 with both at 0.5 gives 0.5. Using the copy
            // keeps earlier moves from affecting later ones.
            const uint32_t d = random.Step();
            const float f = Fraction(random);
            const float position = (d & 1u) == 0
                                       ? p.position + amount * ((copy[k + 1].position - p.position) * f)
                                       : p.position - amount * ((p.position - copy[k - 1].position) * f);
            gradient.AddPoint(p.colour, position);
        }

        // Recolour every point toward a random colour by amount.
        const int32_t q = Nearest(amount * 128.0f);
        for (CGradientPoint& point : gradient.mPoints) {
            // Drawn before q is tested, so the number of draws does not depend on q.
            const uint32_t colour = DrawColour(random, values);
            const uint32_t old = point.colour;
            if (q == 0)
                continue;
            if (q == 255) {
                point.colour = CPixel(colour);
                continue;
            }
            // q counts in 256ths, so amount 1 goes half way to the new colour. Red and blue are
            // blended together in one word: a blue of 100 toward 200 with q = 64 gives 100 + (101
            // * 64 >> 8) = 125.
            const uint32_t uq = uint32_t(q);
            const uint32_t rb = ((old & 0x00FF00FFu) +
                                 ((((colour & 0x00FF00FFu) - (old & 0x00FF00FFu) + 0x00010001u) * uq) >> 8)) &
                                0x00FF00FFu;
            // Green sits eight bits up, so the product with q is already in place and needs no
            // shift. The mask removes the fraction below it, and the old alpha is kept.
            const uint32_t green =
                ((old & 0xFF00FF00u) + (((colour >> 8) & 0xFFu) - ((old >> 8) & 0xFFu) + 1u) * uq) &
                0xFF00FF00u;
            point.colour = CPixel(rb | green);
        }

        // Up to fifteen points in all, more of them the larger the amount.
        const int32_t wanted = int32_t(random.Step() & 0xFu);
        if (gradient.mPoints.count < wanted) {
            // Adds a share of the shortfall: with 4 points, 12 wanted and amount 0.5, four are
            // added. A gradient that already has enough keeps its points.
            const int32_t add = Nearest(amount * float(wanted - gradient.mPoints.count));
            for (int32_t k = 0; k < add; ++k) {
                const uint32_t colour = DrawColour(random, values);
                gradient.AddPoint(CPixel(colour), Fraction(random));
            }
        }

        // A value gradient is stretched to run over the whole grey range.
        if (values && gradient.mPoints.count > 0) {
            // In the value form the three colour channels are equal, so blue alone gives the grey.
            uint32_t lo = 255, hi = 0;
            for (const CGradientPoint& point : gradient.mPoints) {
                const uint32_t blue = point.colour.GetBlue();
                lo = blue < lo ? blue : lo;
                hi = blue > hi ? blue : hi;
            }
            // A gradient of one single grey has no range to stretch, and hi - lo would be a
            // division by zero.
            if (lo != hi) {
                for (CGradientPoint& point : gradient.mPoints) {
                    // Maps lo to 0 and hi to 255. With lo = 64 and hi = 192, a grey of 128 becomes
                    // 127.
                    const uint32_t t = (((point.colour.GetBlue() - lo) * 255u) / (hi - lo)) & 0xFFu;
                    point.colour = CPixel(0xFF000000u | t * 0x010101u);
                }
            }
        }
        // The points were also recoloured in place, so the table has to be marked for the next
        // Render to rebuild.
        gradient.mDirty = 1;
        fFree(copy);
    }

    if (flags & 16) {
        // When the type is the sole request it always gets a new draw. Together with other groups
        // it changes with a probability of about amount.
        if (flags == 16 || !(amount < Fraction(random)))
            SetNoiseType(int32_t((random.Step() * uint32_t(kNoiseCount)) >> 16));
    }

    if (flags & 32) {
        // The draw gives -1..12, so it can also name a mode outside the table, which
        // SetCombineMode turns into CombineReplace. The gate works as for the type.
        if (flags == 32 || !(amount < Fraction(random)))
            SetCombineMode(int32_t((random.Step() * 14u) >> 16) - 1);
        // A second gate for the blend amount: the call may end here with the mode changed and the
        // old amount kept.
        if (amount < Fraction(random))
            return kNoErr;
        const uint32_t r = random.Step();
        // Bends the even draw toward strong blends. The divisor grows from 7282 at r = 0 to 65535
        // at the top, so it is never 0; r = 32768 gives 36409 and a blend amount of about 0.9.
        const int32_t d = Nearest(float(65536u - r) * -0.88888884f + 65536.0f);
        mBlendAmount = float((r * 65536u) / uint32_t(d)) / 65535.0f;
        mChanged = 1;
    }
    return kNoErr;
}

// ---- streams ------------------------------------------------------------------------

error CNoise::Write(fCStream* stream)
{
    if (!stream)
        return kErrBadParam;
    // Filled by the Begin calls and handed back to the matching End calls, so each pair must use
    // its own variable.
    int64_t record = 0, gradientLength = 0;
    error err;
    // Writes the items in order and stops at the first error, leaving a partial record in the
    // stream. The gradient is a nested item and must be ended before the seed is begun. The mask
    // type is not stored: SetCombineMode draws one when the mode is read.
    if ((err = BeginTaggedItem(stream, kTagNoise, record)) ||
        (err = WriteTaggedRPoint(stream, kTagScale, fCRPoint(mScale.first, mScale.second))) ||
        (err = WriteTaggedFloat(stream, kTagAngle, mAngle)) ||
        (err = WriteTaggedLong(stream, kTagActive, mActive)) ||
        (err = WriteTaggedRPoint(stream, kTagPan, mPan)) ||
        (err = WriteTaggedFloat(stream, kTagBlendAmount, mBlendAmount)) ||
        (err = WriteTaggedULong(stream, kTagType, uint32_t(mType))) ||
        (err = WriteTaggedULong(stream, kTagCombine, uint32_t(mCombineMode))) ||
        (err = BeginTaggedItem(stream, kTagGradient, gradientLength)) || (err = mGradient.Write(stream)) ||
        (err = EndTaggedItem(stream, gradientLength)) ||
        (err = WriteTaggedULongLong(stream, kTagSeed, (uint64_t(mSeed.high) << 32) | mSeed.low)))
        return err;
    return EndTaggedItem(stream, record);
}

// Reads a record whose items may come in any order. A setting without an item keeps its present
// value, and an error leaves the items read so far applied.
error CNoise::Read(fCStream* stream)
{
    if (!stream)
        return kErrBadParam;
    uint32_t tag = 0;
    error err = stream->ReadULong(tag);
    if (err)
        return err;
    if (tag != kTagNoise)
        return kErrBadParam;
    // The payload bytes of the record not yet accounted for. Each item takes its header and its
    // payload from it.
    int64_t left = 0;
    if ((err = stream->ReadLongLong(left)))
        return err;

    // Every item header is checked against the stream and the record: an item
    // that does not fit in either is refused, never followed.
    fCTaggedItemReader items(stream);
    while (left > 0 && !stream->FileEnd()) {
        bool found = false;
        if ((err = items.Next(found)))
            return err;
        if (!found)
            break;
        const int64_t n = items.GetLength();
        // The header is subtracted from left, not added to n, so a huge length can't overflow the
        // comparison. With 20 bytes left, a payload of at most 8 is accepted.
        if (n > left - kItemHeader)
            return kErrInvalidFile;
        left -= n + kItemHeader;

        switch (items.GetTag()) {
        case kTagScale: {
            float a = 0.0f, b = 0.0f;
            if ((err = stream->ReadFloat(a)) || (err = stream->ReadFloat(b)))
                return err;
            // The second scale is set first because it provides the limits for the first, which
            // may be stored outside them.
            mScale.second = b;
            mScale.first = ClampScale(a, b);
            mChanged = 1;
            break;
        }
        case kTagAngle:
            if ((err = stream->ReadFloat(mAngle)))
                return err;
            mChanged = 1;
            break;
        case kTagActive:
            if ((err = stream->ReadBool(mActive)))
                return err;
            mChanged = 1;
            break;
        case kTagPan: {
            float x = 0.0f, y = 0.0f;
            if ((err = stream->ReadFloat(x)) || (err = stream->ReadFloat(y)))
                return err;
            mPan = fCRPoint(x, y);
            mChanged = 1;
            break;
        }
        case kTagBlendAmount:
            if ((err = stream->ReadFloat(mBlendAmount)))
                return err;
            mChanged = 1;
            break;
        case kTagType: {
            uint32_t type = 0;
            if ((err = stream->ReadULong(type)))
                return err;
            // A stored type that is unknown here is accepted, and the noise then draws nothing.
            SetNoiseType(int32_t(type));
            break;
        }
        case kTagCombine: {
            uint32_t mode = 0;
            if ((err = stream->ReadULong(mode)))
                return err;
            // Going through the setter also picks a mask type when the stored mode is masked.
            SetCombineMode(int32_t(mode));
            break;
        }
        case kTagGradient:
            if ((err = mGradient.Read(stream)))
                return err;
            break;
        case kTagSeed: {
            uint64_t seed = 0;
            if ((err = stream->ReadULongLong(seed)))
                return err;
            // The upper half of the number is the high word, matching the way Write joins the two.
            mSeed.high = uint32_t(seed >> 32);
            mSeed.low = uint32_t(seed);
            mChanged = 1;
            break;
        }
        default:
            break;
        }
        // Continues at the end of the payload, however much of it was read. This skips items with
        // unknown tags and any extra data at the end of a known one.
        if ((err = stream->SetFilePos(items.GetPayloadEnd())))
            return err;
    }
    return kNoErr;
}
