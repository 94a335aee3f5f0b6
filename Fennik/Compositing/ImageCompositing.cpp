/*
 * Applies the compositing modes to areas of pixels, giving every mode the same set of entry
 * points. Each entry point passes through a small template that insists on its image operands and
 * then calls CompositeArea, which checks the navigators, clips to the shared size and hands one
 * loop to RunAreaInBands. CompositeOp ties that loop to the one-pixel kernel. The two functions at
 * the end pick the mode at run time from tables indexed by eCompositeMode.
 */
#include "Fennik/Compositing/ImageCompositing.h"

#include <algorithm>

#include "Fennik/Compositing/LayerMixAreas.h"
#include "Fennik/Core/fErrors.h"
#include "Fennik/Images/CImNav.h"

using namespace LayerMixKernels;

namespace {

// Wraps the one-pixel kernel as a type that RunArea takes as a template argument, so the mode is
// bound at compile time rather than looked up for each pixel.
template <uint32_t Mode>
struct CompositeOp
{
    FENNIK_PIXEL_INLINE static CPixel Apply(const CPixel& top, const CPixel& base)
    {
        return CompositeKernels::Composite<Mode>(top, base);
    }
    static constexpr bool kAlphaShortcuts = false;
    static constexpr uint32_t kFullAlpha = 255;
    static uint32_t Alpha(const CPixel& p) { return p.GetAlpha(); }
};

// Null is tested first because the other tests dereference the navigator. The pixel size must
// match because the rows are processed as CPixel.
bool Usable(const CImNav* nav)
{
    return nav && nav->IsLocked() && nav->mBytesPerPixel == int32_t(sizeof(CPixel));
}

// Runs the mode over the common area: top and base are images, or one of them
// is null and the colour stands in for it.
template <uint32_t Mode>
error CompositeArea(CImNav* dest, CImNav* top, CImNav* base, const CPixel* colour)
{
    // A null operand is legal only when a colour replaces it. Two null operands with a colour
    // would pass this test, so callers must supply at least one image, as the wrappers below make
    // sure.
    if (!Usable(dest) || (top && !Usable(top)) || (base && !Usable(base)) || (!(top && base) && !colour))
        return kErrBadParam;
    int32_t width = dest->mWidth, height = dest->mHeight;
    for (const CImNav* operand : {top, base})
        if (operand) {
            // Clips to the smallest extent in each direction separately: a 100x80 destination with
            // a 60x90 top and an 80x50 base gives 60x50.
            width = std::min(width, operand->mWidth);
            height = std::min(height, operand->mHeight);
        }
    // An empty overlap counts as success, not as a bad parameter.
    if (height <= 0 || width <= 0)
        return kNoErr;
    // An absent operand gets a null base and a stride of 0, so the loop must be the one that takes
    // the colour in its place. With two images the colour is only a filler.
    const sMixArea<CPixel> area{dest->GetBase(),
                                dest->mRowBytes,
                                top ? top->GetBase() : nullptr,
                                top ? top->mRowBytes : 0,
                                base ? base->GetBase() : nullptr,
                                base ? base->mRowBytes : 0,
                                colour ? *colour : CPixel(0),
                                width,
                                height};
    // Chosen once per call from which operand is null, so the inner loop need not test for it.
    void (*loop)(const sMixArea<CPixel>&) = !top    ? &RunArea<CPixel, CompositeOp<Mode>, kColourImage>
                                            : !base ? &RunArea<CPixel, CompositeOp<Mode>, kImageColour>
                                                    : &RunArea<CPixel, CompositeOp<Mode>, kImageImage>;
    RunAreaInBands(loop, area, false);
    return kNoErr;
}

template <uint32_t Mode>
error ColourOverImage(CImNav* dest, const CPixel* colour, CImNav* image)
{
    return image ? CompositeArea<Mode>(dest, nullptr, image, colour) : kErrBadParam;
}

template <uint32_t Mode>
error ImageOverImage(CImNav* dest, CImNav* top, CImNav* base)
{
    return top && base ? CompositeArea<Mode>(dest, top, base, nullptr) : kErrBadParam;
}

template <uint32_t Mode>
error ImageOverColour(CImNav* dest, CImNav* top, const CPixel* colour)
{
    return top ? CompositeArea<Mode>(dest, top, nullptr, colour) : kErrBadParam;
}

template <uint32_t Mode>
error WholeImages(CImageBase* dest, CImageBase* top, CImageBase* base)
{
    for (const CImageBase* image : {dest, top, base})
        if (!image || !image->IsAllocated() || image->GetBytesPerPixel() != int32_t(sizeof(CPixel)))
            return kErrBadParam;
    CImNav destNav(dest), topNav(top), baseNav(base);
    // A failed lock is caught here to answer kErrOutOfMemory; CompositeArea would report the same
    // state as kErrBadParam.
    if (!destNav.IsLocked() || !topNav.IsLocked() || !baseNav.IsLocked())
        return kErrOutOfMemory;
    return CompositeArea<Mode>(&destNav, &topNav, &baseNav, nullptr);
}

} // namespace

// Each use defines four functions for one mode; the two Images overloads differ in taking
// navigators or whole images. A new mode needs a use below, its declarations in the header and an
// entry in both tables further down.
#define FENNIK_COMPOSITE_MODE(Name, Mode)                                                                    \
    error Name##ColourOverImage(CImNav* dest, const CPixel* colour, CImNav* image)                           \
    {                                                                                                        \
        return ColourOverImage<Mode>(dest, colour, image);                                                   \
    }                                                                                                        \
    error Name##Images(CImNav* dest, CImNav* top, CImNav* base)                                              \
    {                                                                                                        \
        return ImageOverImage<Mode>(dest, top, base);                                                        \
    }                                                                                                        \
    error Name##Images(CImageBase* dest, CImageBase* top, CImageBase* base)                                  \
    {                                                                                                        \
        return WholeImages<Mode>(dest, top, base);                                                           \
    }                                                                                                        \
    error Name##ImageOverColour(CImNav* dest, CImNav* top, const CPixel* colour)                             \
    {                                                                                                        \
        return ImageOverColour<Mode>(dest, top, colour);                                                     \
    }

FENNIK_COMPOSITE_MODE(Normal, kCompositeNormal)
FENNIK_COMPOSITE_MODE(Multiply, kCompositeMultiply)
FENNIK_COMPOSITE_MODE(Screen, kCompositeScreen)
FENNIK_COMPOSITE_MODE(Overlay, kCompositeOverlay)
FENNIK_COMPOSITE_MODE(Dodge, kCompositeDodge)
FENNIK_COMPOSITE_MODE(Burn, kCompositeBurn)
FENNIK_COMPOSITE_MODE(SoftLight, kCompositeSoftLight)
#undef FENNIK_COMPOSITE_MODE

error CompositeColourOverImage(CImNav* dest, const CPixel* colour, CImNav* image, uint32_t mode)
{
    using Operation = error (*)(CImNav*, const CPixel*, CImNav*);
    // Entries must keep the numeric order of eCompositeMode, since the mode is the index: 3 has to
    // land on Overlay.
    static constexpr Operation kOperations[kCompositeModeCount] = {
        NormalColourOverImage, MultiplyColourOverImage, ScreenColourOverImage,   OverlayColourOverImage,
        DodgeColourOverImage,  BurnColourOverImage,     SoftLightColourOverImage};
    // Tested before the colour, so mode 7 with a null colour still answers kNoErr. It also keeps
    // the index inside the table.
    if (mode >= kCompositeModeCount)
        return kNoErr;
    // Null has to be caught here, because the address of the copy passed on is never null and
    // CompositeArea could not notice.
    if (!colour)
        return kErrBadParam;
    const CPixel copy = *colour;
    return kOperations[mode](dest, &copy, image);
}

// The colour is the base here, so its alpha, not the image's, ends up in the destination.
error CompositeImageOverColour(CImNav* dest, CImNav* top, const CPixel* colour, uint32_t mode)
{
    using Operation = error (*)(CImNav*, CImNav*, const CPixel*);
    static constexpr Operation kOperations[kCompositeModeCount] = {
        NormalImageOverColour, MultiplyImageOverColour, ScreenImageOverColour,   OverlayImageOverColour,
        DodgeImageOverColour,  BurnImageOverColour,     SoftLightImageOverColour};
    if (mode >= kCompositeModeCount)
        return kNoErr;
    if (!colour)
        return kErrBadParam;
    const CPixel copy = *colour;
    return kOperations[mode](dest, top, &copy);
}
