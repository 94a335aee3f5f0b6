#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/CRandomState.h"
#include "Fennik/Core/fTypes.h"

class CAlphaCoverage;
class CImageBase;
class CImNav;
class CImNav64;

// The 28 layer mix modes. The source's alpha says how far the destination moves
// toward the mode's result; most modes keep the destination's alpha.
enum eMixMode : uint32_t
{
    kMixOver = 0,
    kMixUnder = 1,
    kMixInto = 2,
    kMixReplace = 3,
    kMixDissolve = 4,
    kMixMultiply = 5,
    kMixMultiplyNorm = 6,
    kMixScreen = 7,
    kMixScreenNorm = 8,
    kMixLighten = 9,
    kMixDarken = 10,
    kMixDodge = 11,
    kMixBurn = 12,
    kMixSoftLight = 13,
    kMixHardLight = 14,
    kMixProcedural = 15,
    kMixProceduralInv = 16,
    kMixExtrapolate = 17,
    kMixExtrapolateInv = 18,
    kMixOverlay = 19,
    kMixDifference = 20,
    kMixDifferenceInv = 21,
    kMixSimilarity = 22,
    kMixSimilarityInv = 23,
    kMixHue = 24,
    kMixSaturation = 25,
    kMixBrightness = 26,
    kMixColour = 27,
    kMixModeCount = 28
};

using MixFunc = CPixel (*)(CPixel s, CPixel d);
using MixFunc64 = CPixel64 (*)(const CPixel64& s, const CPixel64& d);
using MixFuncMono = uint32_t (*)(uint32_t s, uint32_t d);

// The mix modes in three pixel kinds: CPixel (8 bits a channel), CPixel64 (16
// bits a channel) and mono words (a 16-bit alpha above a 16-bit grey). Every
// function takes the source first and the destination second. Integer
// arithmetic throughout; the rounding of each kind is part of the result.
class CLayerMix
{
public:
    CLayerMix() = delete;

    static CPixel Over(CPixel s, CPixel d);
    static CPixel Under(CPixel s, CPixel d);
    static CPixel Into(CPixel s, CPixel d);
    static CPixel Replace(CPixel s, CPixel d);
    static CPixel Dissolve(CPixel s, CPixel d);
    static CPixel Multiply(CPixel s, CPixel d);
    static CPixel MultiplyNorm(CPixel s, CPixel d);
    static CPixel Screen(CPixel s, CPixel d);
    static CPixel ScreenNorm(CPixel s, CPixel d);
    static CPixel Lighten(CPixel s, CPixel d);
    static CPixel Darken(CPixel s, CPixel d);
    static CPixel Dodge(CPixel s, CPixel d);
    static CPixel Burn(CPixel s, CPixel d);
    static CPixel SoftLight(CPixel s, CPixel d);
    static CPixel HardLight(CPixel s, CPixel d);
    static CPixel Procedural(CPixel s, CPixel d);
    static CPixel ProceduralInv(CPixel s, CPixel d);
    static CPixel Extrapolate(CPixel s, CPixel d);
    static CPixel ExtrapolateInv(CPixel s, CPixel d);
    static CPixel Overlay(CPixel s, CPixel d);
    static CPixel Difference(CPixel s, CPixel d);
    static CPixel DifferenceInv(CPixel s, CPixel d);
    static CPixel Similarity(CPixel s, CPixel d);
    static CPixel SimilarityInv(CPixel s, CPixel d);
    static CPixel Hue(CPixel s, CPixel d);
    static CPixel Saturation(CPixel s, CPixel d);
    static CPixel Brightness(CPixel s, CPixel d);
    static CPixel Colour(CPixel s, CPixel d);

    static CPixel64 Over64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Under64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Into64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Replace64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Dissolve64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Multiply64(const CPixel64& s, const CPixel64& d);
    static CPixel64 MultiplyNorm64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Screen64(const CPixel64& s, const CPixel64& d);
    static CPixel64 ScreenNorm64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Lighten64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Darken64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Dodge64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Burn64(const CPixel64& s, const CPixel64& d);
    static CPixel64 SoftLight64(const CPixel64& s, const CPixel64& d);
    static CPixel64 HardLight64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Procedural64(const CPixel64& s, const CPixel64& d);
    static CPixel64 ProceduralInv64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Extrapolate64(const CPixel64& s, const CPixel64& d);
    static CPixel64 ExtrapolateInv64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Overlay64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Difference64(const CPixel64& s, const CPixel64& d);
    static CPixel64 DifferenceInv64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Similarity64(const CPixel64& s, const CPixel64& d);
    static CPixel64 SimilarityInv64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Hue64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Saturation64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Brightness64(const CPixel64& s, const CPixel64& d);
    static CPixel64 Colour64(const CPixel64& s, const CPixel64& d);

    static uint32_t OverMono(uint32_t s, uint32_t d);
    static uint32_t UnderMono(uint32_t s, uint32_t d);
    static uint32_t IntoMono(uint32_t s, uint32_t d);
    static uint32_t ReplaceMono(uint32_t s, uint32_t d);
    static uint32_t DissolveMono(uint32_t s, uint32_t d);
    static uint32_t MultiplyMono(uint32_t s, uint32_t d);
    static uint32_t MultiplyNormMono(uint32_t s, uint32_t d);
    static uint32_t ScreenMono(uint32_t s, uint32_t d);
    static uint32_t ScreenNormMono(uint32_t s, uint32_t d);
    static uint32_t LightenMono(uint32_t s, uint32_t d);
    static uint32_t DarkenMono(uint32_t s, uint32_t d);
    static uint32_t DodgeMono(uint32_t s, uint32_t d);
    static uint32_t BurnMono(uint32_t s, uint32_t d);
    static uint32_t SoftLightMono(uint32_t s, uint32_t d);
    static uint32_t HardLightMono(uint32_t s, uint32_t d);
    static uint32_t ProceduralMono(uint32_t s, uint32_t d);
    static uint32_t ProceduralInvMono(uint32_t s, uint32_t d);
    static uint32_t ExtrapolateMono(uint32_t s, uint32_t d);
    static uint32_t ExtrapolateInvMono(uint32_t s, uint32_t d);
    static uint32_t OverlayMono(uint32_t s, uint32_t d);
    static uint32_t DifferenceMono(uint32_t s, uint32_t d);
    static uint32_t DifferenceInvMono(uint32_t s, uint32_t d);
    static uint32_t SimilarityMono(uint32_t s, uint32_t d);
    static uint32_t SimilarityInvMono(uint32_t s, uint32_t d);
    static uint32_t HueMono(uint32_t s, uint32_t d);
    static uint32_t SaturationMono(uint32_t s, uint32_t d);
    static uint32_t BrightnessMono(uint32_t s, uint32_t d);
    static uint32_t ColourMono(uint32_t s, uint32_t d);

    // The function of a mode; null for a mode above 27.
    static MixFunc GetMixFunc(uint32_t mode);
    static MixFunc64 GetMixFunc64(uint32_t mode);
    static MixFuncMono GetMixFuncMono(uint32_t mode);

    // Whole-image mixers on navigators: over the common top-left area of the
    // navigators taking part, each pixel of the destination becomes f(first,
    // second), f(source, colour) or f(colour, image pixel). The destination may
    // be one of the operands. 6 for a missing or unlocked navigator, one whose
    // pixel size is not the kind's, or a mode above 27; nothing is written then.
    static error MixImages(CImNav* dest, CImNav* first, CImNav* second, uint32_t mode);
    // dest = Over(source, dest), as MixImages(dest, source, dest, kMixOver), with
    // the source's stretch states known: clear stretches of the source are not
    // read. 6 as MixImages, or when the coverage was not measured from a
    // navigator of the source's size; nothing is written then.
    static error OverImage(CImNav* dest, CImNav* source, const CAlphaCoverage& coverage);
    static error MixImageColour(CImNav* dest, CImNav* source, const CPixel& colour, uint32_t mode);
    static error MixColourImage(CImNav* dest, const CPixel& colour, CImNav* image, uint32_t mode);
    static error MixImages64(CImNav64* dest, CImNav64* first, CImNav64* second, uint32_t mode);
    static error MixImageColour64(CImNav64* dest, CImNav64* source, const CPixel64& colour, uint32_t mode);
    static error MixColourImage64(CImNav64* dest, const CPixel64& colour, CImNav64* image, uint32_t mode);
    // The mono forms read and write the 32-bit words of CImNav images as mono pixels.
    static error MixImagesMono(CImNav* dest, CImNav* first, CImNav* second, uint32_t mode);
    static error MixImageColourMono(CImNav* dest, CImNav* source, uint32_t colour, uint32_t mode);
    static error MixColourImageMono(CImNav* dest, uint32_t colour, CImNav* image, uint32_t mode);

    // The same over three whole images: 6 for a missing image, one without
    // pixels or one of another pixel size; 5 when an image does not lock.
    static error MixImages(CImageBase* dest, CImageBase* first, CImageBase* second, uint32_t mode);
    static error MixImages64(CImageBase* dest, CImageBase* first, CImageBase* second, uint32_t mode);
    static error MixImagesMono(CImageBase* dest, CImageBase* first, CImageBase* second, uint32_t mode);

    // The random state that every Dissolve call advances once; (0, 0) at start.
    static CRandomState& DissolveState();
    static void ResetDissolveState();
};
