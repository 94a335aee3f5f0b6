#include "Fennik/Compositing/CLayerMix.h"

#include "Fennik/Compositing/LayerMixKernels.h"

using namespace LayerMixKernels;

CRandomState LayerMixKernels::gDissolveState;

#define FENNIK_MIX_MODES(X)                                                                                  \
    X(Over) X(Under) X(Into) X(Replace) X(Dissolve) X(Multiply) X(MultiplyNorm) X(Screen) X(ScreenNorm)      \
        X(Lighten) X(Darken) X(Dodge) X(Burn) X(SoftLight) X(HardLight) X(Procedural) X(ProceduralInv)       \
            X(Extrapolate) X(ExtrapolateInv) X(Overlay) X(Difference) X(DifferenceInv) X(Similarity)         \
                X(SimilarityInv) X(Hue) X(Saturation) X(Brightness) X(Colour)

#define FENNIK_DEFINE_MIX(name)                                                                              \
    CPixel CLayerMix::name(CPixel s, CPixel d) { return Mix<Kind32, kMix##name>(s, d); }                    \
    CPixel64 CLayerMix::name##64(const CPixel64& s, const CPixel64& d) { return Mix<Kind64, kMix##name>(s, d); } \
    uint32_t CLayerMix::name##Mono(uint32_t s, uint32_t d) { return Mix<KindMono, kMix##name>(s, d); }
FENNIK_MIX_MODES(FENNIK_DEFINE_MIX)
#undef FENNIK_DEFINE_MIX

namespace {

#define FENNIK_LIST_32(name) &CLayerMix::name,
#define FENNIK_LIST_64(name) &CLayerMix::name##64,
#define FENNIK_LIST_MONO(name) &CLayerMix::name##Mono,
const MixFunc kMixFuncs[kMixModeCount] = {FENNIK_MIX_MODES(FENNIK_LIST_32)};
const MixFunc64 kMixFuncs64[kMixModeCount] = {FENNIK_MIX_MODES(FENNIK_LIST_64)};
const MixFuncMono kMixFuncsMono[kMixModeCount] = {FENNIK_MIX_MODES(FENNIK_LIST_MONO)};
#undef FENNIK_LIST_32
#undef FENNIK_LIST_64
#undef FENNIK_LIST_MONO

} // namespace

MixFunc CLayerMix::GetMixFunc(uint32_t mode)
{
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
    return gDissolveState;
}

void CLayerMix::ResetDissolveState()
{
    gDissolveState = CRandomState();
}
