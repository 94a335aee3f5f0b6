/*
 * Draws a widget as two flat-coloured regions and moves rectangles between them. The add and
 * remove calls take a rectangle out of one region before putting it in the other, then invalidate
 * just that rectangle. Render reads both regions and changes neither. OnSize rebuilds the fill
 * region from the new size, so a rectangle added before a size change survives it only when auto
 * clear is off.
 */
#include "Fennik/Widgets/CFrameWidget.h"

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "Fennik/Widgets/WidgetData.h"
#include "Fennik/Widgets/WidgetPixels.h"

namespace {

// Draws every rectangle of the region that meets area in colour: stored where its
// alpha is 255, mixed through the process-wide over hook otherwise.
error FillRegionPart(CImage* target, const CRegion& region, const fCRect& area, CPixel colour)
{
    for (const fCRect& r : region) {
        fCRect part = r;
        if (!part.Intersect(area))
            continue;
        CImNav nav(target, part);
        if (!nav.IsLocked())
            return kErrOutOfMemory;
        if (colour.GetAlpha() == 255) {
            nav.Fill(colour);
            continue;
        }
        for (int32_t y = 0; y < nav.mHeight; ++y) {
            CPixel* row = nav.Row(y);
            for (int32_t x = 0; x < nav.mWidth; ++x)
                gPixelBlendProc(row[x], colour);
        }
    }
    return kNoErr;
}

} // namespace

CFrameWidget* CFrameWidget::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CFrameWidget>(id, stream, index);
}

CFrameWidget* CFrameWidget::NewFromResName(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CFrameWidget>(name, stream, index);
}

void CFrameWidget::SetRegionColour(const CPixel& colour, int32_t update)
{
    mRegionColour = colour;
    InvalidateContent(update);
}

error CFrameWidget::AddRegionRect(const fCRect& rect, int32_t update)
{
    // Were the rectangle left in both regions, Render would paint the fill colour beneath the
    // region colour, which shows when the latter is translucent.
    error err = mFillRegion.SubtractRect(rect);
    if (!err)
        err = mColourRegion.AddRect(rect);
    if (!err)
        InvalidateLocalRect(rect, update);
    return err;
}

error CFrameWidget::RemoveRegionRect(const fCRect& rect, int32_t update)
{
    error err = mColourRegion.SubtractRect(rect);
    if (!err)
        err = mFillRegion.AddRect(rect);
    if (!err)
        InvalidateLocalRect(rect, update);
    return err;
}

error CFrameWidget::ClearRegion(int32_t update)
{
    mFillRegion.Clear();
    // The colour region is emptied only once the fill region has been rebuilt, so an error here
    // leaves the marked rectangles in place.
    if (error err = mFillRegion.AddRect(fCRect(0, 0, Width(), Height())))
        return err;
    mColourRegion.Clear();
    InvalidateContent(update);
    return kNoErr;
}

error CFrameWidget::OnSize()
{
    mFillRegion.Clear();
    if (error err = mFillRegion.AddRect(fCRect(0, 0, Width(), Height())))
        return err;
    if (mAutoClearOnSize) {
        mColourRegion.Clear();
        return kNoErr;
    }
    // In a widget widened from 100 to 200 at height 50, a kept full-height colour rectangle from x
    // 0 to 20 leaves a fill region from 20 to 200.
    return mFillRegion.SubtractRegion(mColourRegion);
}

error CFrameWidget::Render(const fCRect& rect, CImage* target, int32_t opacity)
{
    if (opacity == 0)
        return kNoErr;
    if (!target || !target->IsAllocated())
        return kErrOutOfMemory;
    const fCRect area = TargetArea(rect, target);
    if (area.IsEmpty())
        return kNoErr;
    // Each colour with its alpha scaled by the opacity; both opaque with the opaque blit.
    auto drawable = [&](CPixel colour) {
        // A colour of 0x80FF0000 becomes 0xFFFF0000 with the opaque blit, which sends
        // FillRegionPart down its storing branch.
        const uint32_t alpha = GetOpaqueBlit() ? 255 : ScaledAlpha(colour, opacity);
        return CPixel((uint32_t(colour) & 0x00FFFFFF) | (alpha << 24));
    };
    if (error err = FillRegionPart(target, mFillRegion, area, drawable(mColour)))
        return err;
    return FillRegionPart(target, mColourRegion, area, drawable(mRegionColour));
}

error CFrameWidget::ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder)
{
    if (tag != FourCC("frcl"))
        return CCoWidget::ReadDataChunk(tag, data, holder);
    // Read into a local first, so a failed read leaves the region colour as it was.
    int32_t colour = 0;
    if (error err = ReadWidgetDataLong(data, colour)) {
        ReportError(kErrResourceRead, "FrameWidget frcl.");
        return err;
    }
    mRegionColour = uint32_t(colour);
    return kNoErr;
}

error CFrameWidget::ReadData(fCStream* stream)
{
    // The base holder is enough, since frcl goes straight into the widget and leaves nothing to
    // apply afterwards.
    CWidgetDataHolder holder;
    return ReadWidgetData(this, stream, &holder);
}
