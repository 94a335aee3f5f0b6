/*
 * Lays one colour over a widget's rectangle and reads that colour and its effects from widget
 * data. DrawnColour works out the pixel, and Render puts it into the image in one of three ways:
 * through a layer mix, as a plain fill or as an alpha mix. The setters mark the content as changed
 * only when the value differs and call Update only on request, while ReadDataChunk takes the
 * chunks it knows and passes the rest to CWidget.
 */
#include "Fennik/Widgets/CCoWidget.h"

#include <algorithm>

#include "Fennik/Compositing/CLayerMix.h"
#include "Fennik/Compositing/WidgetMixHooks.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/ReadWidgetEffect.h"
#include "Fennik/Widgets/WidgetData.h"

CPixel CCoWidget::DrawnColour(int32_t opacity) const
{
    // Opaque-blit overrides both the colour's own alpha and the opacity passed in.
    if (GetOpaqueBlit())
        return CPixel(uint32_t(mColour) | 0xFF000000u);
    // The top byte of the colour's upper three bytes times opacity + 1, so red and
    // green take part in the rounding; the product stays below 2^32.
    const uint32_t alpha = ((uint32_t(mColour) >> 8) * (uint32_t(opacity) + 1)) >> 24;
    // With colour 0x80FFFFFF and opacity 127 the alpha is 0x80FFFF * 128 >> 24 = 64; opacity 255
    // multiplies by 256 and gives back the colour's own alpha.
    return CPixel((alpha << 24) | (uint32_t(mColour) & 0x00FFFFFF));
}

error CCoWidget::Render(const fCRect& rect, CImage* image, int32_t opacity)
{
    if (opacity == 0)
        return kNoErr;
    CImNav nav(image, rect);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    const CPixel s = DrawnColour(opacity);
    if (mBlendMode != 0) {
        const MixFunc mix = CLayerMix::GetMixFunc(uint32_t(mBlendMode));
        // A mode without a mix function is no failure: the image stays untouched and the caller
        // gets success.
        if (!mix)
            return kNoErr;
        for (int32_t y = 0; y < nav.mHeight; ++y) {
            CPixel* row = nav.Row(y);
            for (int32_t x = 0; x < nav.mWidth; ++x)
                row[x] = mix(s, row[x]);
        }
        return kNoErr;
    }
    if (s.GetAlpha() == 255) {
        nav.Fill(s);
        return kNoErr;
    }
    // Asked once per call, so the rows are all laid by the same routine and the inner loops carry
    // no test.
    const bool direct = MixHooksAreDefault();
    for (int32_t y = 0; y < nav.mHeight; ++y) {
        CPixel* row = nav.Row(y);
        if (direct)
            for (int32_t x = 0; x < nav.mWidth; ++x)
                LerpPixelColour(row[x], s);
        else
            for (int32_t x = 0; x < nav.mWidth; ++x)
                MixPixelOver(row[x], s);
    }
    return kNoErr;
}

int32_t CCoWidget::OpaquePixel(fCPoint&)
{
    return uint32_t(GetOpacity()) >= uint32_t(GetOpaqueThreshold()) ? 1 : 0;
}

error CCoWidget::GetAlpha(CImage8* mask)
{
    // The widget's opacity plays no part in the mask.
    return FillAlphaMask(mask, uint8_t(GetOpaqueBlit() ? 255 : mColour.GetAlpha()));
}

void CCoWidget::SetColour(const CPixel& colour, int32_t update)
{
    if (colour != mColour) {
        mColour = colour;
        InvalidateContent(0);
    }
    if (update)
        Update();
}

error CCoWidget::SetBlendMode(int32_t mode, int32_t update)
{
    if (mode != mBlendMode) {
        mBlendMode = mode;
        InvalidateContent(0);
    }
    if (update)
        Update();
    return kNoErr;
}

// ---- widget data ------------------------------------------------------------------------

error CCoWidget::ReadData(fCStream* stream)
{
    CWidgetDataHolder holder;
    return ReadWidgetData(this, stream, &holder);
}

error CCoWidget::ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder)
{
    struct EffectTag
    {
        uint32_t tag;
        const char* message;
    };
    static constexpr EffectTag kEffectTags[] = {
        {FourCC("shad"), "Widget shadow effect failed."}, {FourCC("glow"), "Widget glow effect failed."},
        {FourCC("ctot"), "Widget cutout effect failed."}, {FourCC("grdf"), "Widget gradient effect failed."},
        {FourCC("brde"), "Widget border effect failed."},
    };
    if (tag == FourCC("colr")) {
        int32_t colour = 0;
        if (error err = ReadWidgetDataLong(data, colour)) {
            ReportError(kErrResourceRead, "CoWidget colr.");
            return err;
        }
        // Stored directly, without SetColour's invalidation, and only after the read succeeded, so
        // a failed read keeps the old colour.
        mColour = CPixel(uint32_t(colour));
        return kNoErr;
    }
    for (const EffectTag& effect : kEffectTags)
        if (tag == effect.tag) {
            if (!ReadWidgetEffect(tag, this, data)) {
                ReportError(kErrObjectCreation, effect.message);
                return kErrResourceRead;
            }
            return kNoErr;
        }
    return CWidget::ReadDataChunk(tag, data, holder);
}
