/*
 * Defines each mix mode for three pixel forms (32-bit colour, 64-bit colour and mono words) and
 * applies a mode to single pixels or whole areas. One list of mode names produces both the
 * functions and the lookup tables indexed by mode number. The image forms check and lock their
 * images, then call the navigator forms, which refuse missing operands and hand over to
 * MixNavigators or MixMono. Those two clip to the common area, describe it in an sMixArea and run
 * the loop GetMixArea picks for the operand kinds and mode. Dissolve alone depends on shared
 * state, the random state that DissolveState exposes and ResetDissolveState renews.
 */
#include "Fennik/Compositing/CLayerMix.h"

#include <algorithm>

#include "Fennik/Compositing/LayerMixAreas.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"

using namespace LayerMixKernels;

// clang-format off
#define FENNIK_MIX_MODES(X) \
    X(Over) X(Under) X(Into) X(Replace) X(Dissolve) X(Multiply) X(MultiplyNorm) X(Screen) X(ScreenNorm) \
    X(Lighten) X(Darken) X(Dodge) X(Burn) X(SoftLight) X(HardLight) X(Procedural) X(ProceduralInv) \
    X(Extrapolate) X(ExtrapolateInv) X(Overlay) X(Difference) X(DifferenceInv) X(Similarity) \
    X(SimilarityInv) X(Hue) X(Saturation) X(Brightness) X(Colour)
// clang-format on

#define FENNIK_DEFINE_MIX(name)                                                                              \
    CPixel CLayerMix::name(CPixel s, CPixel d)                                                               \
    {                                                                                                        \
        return Mix<Kind32, kMix##name>(s, d);                                                                \
    }                                                                                                        \
    CPixel64 CLayerMix::name##64(const CPixel64& s, const CPixel64& d)                                       \
    {                                                                                                        \
        return Mix<Kind64, kMix##name>(s, d);                                                                \
    }                                                                                                        \
    uint32_t CLayerMix::name##Mono(uint32_t s, uint32_t d)                                                   \
    {                                                                                                        \
        return Mix<KindMono, kMix##name>(s, d);                                                              \
    }
// Expands to three functions per mode, each a fixed instance of the Mix template. A new mode needs
// its name in the list and a matching kMix constant, or this does not compile.
FENNIK_MIX_MODES(FENNIK_DEFINE_MIX)
#undef FENNIK_DEFINE_MIX

namespace {

#define FENNIK_LIST_32(name) &CLayerMix::name,
#define FENNIK_LIST_64(name) &CLayerMix::name##64,
#define FENNIK_LIST_MONO(name) &CLayerMix::name##Mono,
// The tables take their order from the mode list, so that order must equal the numbering of the
// kMix constants; otherwise a mode number would fetch another mode's function. A list shorter than
// kMixModeCount would leave null entries at the end, while a longer one fails to compile.
const MixFunc kMixFuncs[kMixModeCount] = {FENNIK_MIX_MODES(FENNIK_LIST_32)};
const MixFunc64 kMixFuncs64[kMixModeCount] = {FENNIK_MIX_MODES(FENNIK_LIST_64)};
const MixFuncMono kMixFuncsMono[kMixModeCount] = {FENNIK_MIX_MODES(FENNIK_LIST_MONO)};
#undef FENNIK_LIST_32
#undef FENNIK_LIST_64
#undef FENNIK_LIST_MONO

} // namespace

MixFunc CLayerMix::GetMixFunc(uint32_t mode)
{
    // The mode is unsigned, so a negative number passed in wraps to a large one and also answers
    // null. Callers have to test for null before calling through the pointer.
    return mode < kMixModeCount ? kMixFuncs[mode] : nullptr;
}

MixFunc64 CLayerMix::GetMixFunc64(uint32_t mode)
{
    return mode < kMixModeCount ? kMixFuncs64[mode] : nullptr;
}

MixFuncMono CLayerMix::GetMixFuncMono(uint32_t mode)
{
    return mode < kMixModeCount ? kMixFuncsMono[mode] : nullptr;
}

CRandomState& CLayerMix::DissolveState()
{
    // A reference to the shared state itself, so whatever a caller draws or sets here changes what
    // later Dissolve mixing sees.
    return gDissolveRandomState;
}

void CLayerMix::ResetDissolveState()
{
    gDissolveRandomState = CRandomState();
}

// ---- Whole-image mixers ----------------------------------------------------------

namespace {

template <class Nav>
bool Usable(const Nav* nav)
{
    // The pixel size must equal the navigator's pixel type, because the loops step through memory
    // in units of that type. A null navigator counts as unusable, so a missing dest is refused by
    // the same test.
    return nav && nav->IsLocked() && nav->mBytesPerPixel == int32_t(sizeof(typename Nav::Pixel));
}

// Runs the mode's loop over the common area of the navigators that take part
// (first or second is null where the colour stands in for it).
template <class K, class Nav>
error MixNavigators(Nav* dest, Nav* first, Nav* second, const typename K::Pixel& colour, uint32_t mode,
                    const CAlphaCoverage* coverage = nullptr)
{
    // A null first or second is legal here and means that colour takes its place, which is why
    // only those present are tested. At most one of them may be null; the public forms see to that
    // before they call.
    if (mode >= kMixModeCount || !Usable(dest) || (first && !Usable(first)) || (second && !Usable(second)))
        return kErrBadParam;
    int32_t width = dest->mWidth, height = dest->mHeight;
    // All images line up at their top left corners and only the part they share is mixed: a 100 x
    // 50 dest with an 80 x 60 operand gives 80 x 50. Pixels of dest beyond that stay as they were.
    for (const Nav* operand : {first, second})
        if (operand) {
            width = std::min(width, operand->mWidth);
            height = std::min(height, operand->mHeight);
        }
    // Nothing in common is a success, not an error.
    if (height <= 0 || width <= 0)
        return kNoErr;
    using Pixel = typename K::Pixel;
    // Picks the loop family by which side is an image. The order counts, since the first operand
    // is the s of the mix functions and the second the d.
    const int operands = !first ? kColourImage : !second ? kImageColour : kImageImage;
    // The side replaced by the colour gets a null base and a stride of 0, and its loop family
    // takes the colour instead. Coverage is passed as its first row and the number of stretches
    // per row, or null and 0 without one.
    const sMixArea<Pixel> area{dest->GetBase(),
                               dest->mRowBytes,
                               first ? first->GetBase() : nullptr,
                               first ? first->mRowBytes : 0,
                               second ? second->GetBase() : nullptr,
                               second ? second->mRowBytes : 0,
                               colour,
                               width,
                               height,
                               coverage ? coverage->Row(0) : nullptr,
                               coverage ? coverage->StretchesPerRow() : 0};
    // Dissolve draws from the shared random state pixel by pixel, in order.
    RunAreaInBands(GetMixArea<K>(operands, mode), area, mode == kMixDissolve);
    return kNoErr;
}

// The mono forms see the words of a CImNav as mono pixels.
error MixMono(CImNav* dest, CImNav* first, CImNav* second, uint32_t colour, uint32_t mode)
{
    // The same checks and clipping as MixNavigators, kept apart because the pixels are plain words
    // while the navigator's own pixel type is CPixel.
    if (mode >= kMixModeCount || !Usable(dest) || (first && !Usable(first)) || (second && !Usable(second)))
        return kErrBadParam;
    int32_t width = dest->mWidth, height = dest->mHeight;
    for (const CImNav* operand : {first, second})
        if (operand) {
            width = std::min(width, operand->mWidth);
            height = std::min(height, operand->mHeight);
        }
    if (height <= 0 || width <= 0)
        return kNoErr;
    // Only the pointer type changes; strides stay in bytes and are passed on as they are. A null
    // navigator stays null, marking the side the colour fills.
    auto words = [](const CImNav* nav) {
        return nav ? reinterpret_cast<uint32_t*>(nav->GetBase()) : nullptr;
    };
    const int operands = !first ? kColourImage : !second ? kImageColour : kImageImage;
    // No coverage is named here, so those trailing members keep their empty values.
    const sMixArea<uint32_t> area{words(dest),   dest->mRowBytes,
                                  words(first),  first ? first->mRowBytes : 0,
                                  words(second), second ? second->mRowBytes : 0,
                                  colour,        width,
                                  height};
    RunAreaInBands(GetMixArea<KindMono>(operands, mode), area, mode == kMixDissolve);
    return kNoErr;
}

// Opens a navigator of the kind on each whole image and runs the navigator form.
template <class Nav, class Run>
error MixWholeImages(CImageBase* dest, CImageBase* first, CImageBase* second, Run run)
{
    // All three images are required here, so these forms have no colour operand. Size and
    // allocation are tested before anything is locked, which separates a wrong argument
    // (kErrBadParam) from a failed lock (kErrOutOfMemory).
    for (const CImageBase* image : {dest, first, second})
        if (!image || !image->IsAllocated() ||
            image->GetBytesPerPixel() != int32_t(sizeof(typename Nav::Pixel)))
            return kErrBadParam;
    // The navigators live until run has returned, so the pixel pointers taken from them hold for
    // the whole mix.
    Nav destNav(dest), firstNav(first), secondNav(second);
    if (!destNav.IsLocked() || !firstNav.IsLocked() || !secondNav.IsLocked())
        return kErrOutOfMemory;
    return run(&destNav, &firstNav, &secondNav);
}

} // namespace

error CLayerMix::MixImages(CImNav* dest, CImNav* first, CImNav* second, uint32_t mode)
{
    // Without this test a null operand would reach MixNavigators as a request to mix with the
    // colour, here a meaningless 0.
    if (!first || !second)
        return kErrBadParam;
    return MixNavigators<Kind32>(dest, first, second, CPixel(0), mode);
}

error CLayerMix::OverImage(CImNav* dest, CImNav* source, const CAlphaCoverage& coverage)
{
    // The mixed area is never larger than the source, so coverage of the source's full size has a
    // row and stretches for each pixel visited.
    if (!source || !coverage.Covers(source->mWidth, source->mHeight))
        return kErrBadParam;
    // dest is also the second operand, so the source is laid over what dest already holds and the
    // result replaces it in place.
    return MixNavigators<Kind32>(dest, source, dest, CPixel(0), kMixOver, &coverage);
}

error CLayerMix::MixImageColour(CImNav* dest, CImNav* source, const CPixel& colour, uint32_t mode)
{
    if (!source)
        return kErrBadParam;
    // The cast gives the null a navigator type; a bare nullptr would leave the template unable to
    // deduce Nav. The image is the first operand and the colour the second.
    return MixNavigators<Kind32>(dest, source, static_cast<CImNav*>(nullptr), colour, mode);
}

error CLayerMix::MixColourImage(CImNav* dest, const CPixel& colour, CImNav* image, uint32_t mode)
{
    if (!image)
        return kErrBadParam;
    // The reverse order of MixImageColour: the colour is the first operand, which gives a
    // different result in modes such as Over that treat their sides differently.
    return MixNavigators<Kind32>(dest, static_cast<CImNav*>(nullptr), image, colour, mode);
}

error CLayerMix::MixImages64(CImNav64* dest, CImNav64* first, CImNav64* second, uint32_t mode)
{
    if (!first || !second)
        return kErrBadParam;
    // The colour is only a filler for the parameter, as both operands are images.
    return MixNavigators<Kind64>(dest, first, second, CPixel64{0, 0}, mode);
}

error CLayerMix::MixImageColour64(CImNav64* dest, CImNav64* source, const CPixel64& colour, uint32_t mode)
{
    if (!source)
        return kErrBadParam;
    // Kind64 and CImNav64 have to go together, because the area takes its pixel type from the kind
    // and its pointers from the navigator.
    return MixNavigators<Kind64>(dest, source, static_cast<CImNav64*>(nullptr), colour, mode);
}

error CLayerMix::MixColourImage64(CImNav64* dest, const CPixel64& colour, CImNav64* image, uint32_t mode)
{
    if (!image)
        return kErrBadParam;
    return MixNavigators<Kind64>(dest, static_cast<CImNav64*>(nullptr), image, colour, mode);
}

error CLayerMix::MixImagesMono(CImNav* dest, CImNav* first, CImNav* second, uint32_t mode)
{
    if (!first || !second)
        return kErrBadParam;
    // The images are ordinary 32-bit ones whose words are read as mono pixels, so Usable still
    // asks for the size of a CPixel.
    return MixMono(dest, first, second, 0, mode);
}

error CLayerMix::MixImageColourMono(CImNav* dest, CImNav* source, uint32_t colour, uint32_t mode)
{
    if (!source)
        return kErrBadParam;
    // MixMono is no template, so a bare nullptr is enough to mark the colour's side.
    return MixMono(dest, source, nullptr, colour, mode);
}

error CLayerMix::MixColourImageMono(CImNav* dest, uint32_t colour, CImNav* image, uint32_t mode)
{
    if (!image)
        return kErrBadParam;
    return MixMono(dest, nullptr, image, colour, mode);
}

error CLayerMix::MixImages(CImageBase* dest, CImageBase* first, CImageBase* second, uint32_t mode)
{
    // The lambda passes navigators, so overload choice leads to the navigator form and not back to
    // this one. The mode is checked there, after the images have been locked.
    return MixWholeImages<CImNav>(dest, first, second, [mode](CImNav* d, CImNav* f, CImNav* s) {
        return CLayerMix::MixImages(d, f, s, mode);
    });
}

error CLayerMix::MixImages64(CImageBase* dest, CImageBase* first, CImageBase* second, uint32_t mode)
{
    return MixWholeImages<CImNav64>(dest, first, second, [mode](CImNav64* d, CImNav64* f, CImNav64* s) {
        return CLayerMix::MixImages64(d, f, s, mode);
    });
}

error CLayerMix::MixImagesMono(CImageBase* dest, CImageBase* first, CImageBase* second, uint32_t mode)
{
    // Opens plain CImNav navigators, since mono pixels share the 32-bit size; only the loops
    // chosen later differ from those of MixImages.
    return MixWholeImages<CImNav>(dest, first, second, [mode](CImNav* d, CImNav* f, CImNav* s) {
        return CLayerMix::MixImagesMono(d, f, s, mode);
    });
}
