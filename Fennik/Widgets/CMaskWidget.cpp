/*
 * Paints one flat colour through an 8-bit mask and uses the same mask for hit tests, for alpha and
 * as the shape handed to effects. The mask may be flat or run-length compressed, and the code that
 * reads its pixels checks which at the time of use. It can belong to the widget, a pool or the
 * image list, and OwnsMask decides whether the widget may delete it.
 */
#include "Fennik/Widgets/CMaskWidget.h"

#include <algorithm>
#include <vector>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CRLE.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Images/ImageScaling.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"
#include "Fennik/Widgets/ImageWidgetData.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "Fennik/Widgets/WidgetData.h"
#include "Fennik/Widgets/WidgetPixels.h"

CMaskWidget::~CMaskWidget()
{
    // The mask goes before the list, because OwnsMask looks it up in the list to see whether it
    // may be deleted.
    ReleaseMask(nullptr);
    if (mImageList && !mImageList->GetPooled())
        delete mImageList;
}

CMaskWidget* CMaskWidget::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CMaskWidget>(id, stream, index);
}

CMaskWidget* CMaskWidget::NewFromResName(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CMaskWidget>(name, stream, index);
}

bool CMaskWidget::OwnsMask() const
{
    return mMask && !mMask->GetPooled() && !IsListEntry(mImageList, mMask);
}

void CMaskWidget::ReleaseMask(const CImage8* keep)
{
    // If keep is the current mask, the pointer is dropped without a delete. mMask is null
    // afterwards in either case, so the caller has to store an image again.
    if (mMask != keep && OwnsMask())
        delete mMask;
    mMask = nullptr;
}

int32_t CMaskWidget::MaskAt(int32_t x, int32_t y) const
{
    if (!HasPixels(mMask) || x < 0 || y < 0 || x >= mMask->GetWidth() || y >= mMask->GetHeight())
        return -1;
    if (CRLE8* rle = mMask->GetRLE(); rle && mMask->IsCompressed()) {
        rle->Seek(x, y);
        return rle->ReadNext();
    }
    CImNav8 nav(mMask, nullptr);
    return nav.IsLocked() ? nav.Row(y)[x] : -1;
}

// ---- drawing and hit tests ----------------------------------------------------------

error CMaskWidget::Render(const fCRect& rect, CImage* target, int32_t opacity)
{
    if (opacity == 0)
        return kNoErr;
    if (!target || !target->IsAllocated())
        return kErrOutOfMemory;
    const uint32_t colour = mColour;
    // Past this check, and outside opaque blit mode, mMask is known to have pixels, so the code
    // below reads it without another test.
    if (!GetOpaqueBlit() && !HasPixels(mMask))
        return CCoWidget::Render(rect, target, opacity);

    fCRect area = TargetArea(rect, target);
    if (!GetOpaqueBlit() && !area.Intersect(fCRect(0, 0, mMask->GetWidth(), mMask->GetHeight())))
        return kNoErr;
    if (area.IsEmpty())
        return kNoErr;
    CImNav out(target, area);
    if (!out.IsLocked())
        return kErrOutOfMemory;
    if (GetOpaqueBlit()) {
        out.Fill(CPixel(colour | 0xFF000000u));
        return kNoErr;
    }

    CRLE8* rle = mMask->IsCompressed() ? mMask->GetRLE() : nullptr;
    CImNav8 in(rle ? nullptr : mMask, area);
    if (!rle && !in.IsLocked())
        return kErrOutOfMemory;
    for (int32_t y = 0; y < out.mHeight; ++y) {
        CPixel* row = out.Row(y);
        if (rle)
            rle->Seek(area.left, area.top + y);
        for (int32_t x = 0; x < out.mWidth; ++x) {
            // The compressed reader moves on by one value per call, so the value is read before a
            // zero weight is skipped; otherwise later columns would get the wrong values.
            const uint32_t m = rle ? rle->ReadNext() : in.Row(y)[x];
            // Scales the colour's alpha by the mask: alpha 128 with mask 127 gives 64. The product
            // fits in 32 bits, since a 24-bit value is multiplied by at most 256.
            const uint32_t a = ((colour >> 8) * (m + 1)) >> 24;
            // Opacity 255 leaves a unchanged, and opacity 127 turns an a of 64 into a weight of
            // 32.
            const uint32_t weight = (uint32_t(opacity + 1) * a) >> 8;
            if (weight == 0)
                continue;
            const CPixel source((colour & 0x00FFFFFF) | (a << 24));
            if (weight == 255)
                row[x] = source;
            else
                gPixelBlendAlphaProc(row[x], weight, source);
        }
    }
    return kNoErr;
}

int32_t CMaskWidget::OpaquePixel(fCPoint& point)
{
    // A threshold of 0 makes every point hit, even one outside the mask.
    if (GetOpaqueThreshold() == 0)
        return 1;
    // MaskAt gives -1 outside the mask, which fails a threshold above 0. With a threshold of 128,
    // a mask value of 127 misses and 128 hits.
    return MaskAt(point.x, point.y) >= GetOpaqueThreshold();
}

error CMaskWidget::GetAlpha(CImage8* dest)
{
    if (!dest || !dest->IsAllocated() || dest->IsCompressed())
        return kNoErr;
    if (GetOpaqueBlit())
        return FillOpaqueAlpha(dest, Width(), Height());
    const bool mask = HasPixels(mMask);
    // A mask of 40 by 30 and a dest of 50 by 20 share 40 by 20, and nothing outside that is
    // written below. Without mask pixels the area is empty and the base class answers.
    const fCRect area(0, 0, mask ? std::min(dest->GetWidth(), mMask->GetWidth()) : 0,
                      mask ? std::min(dest->GetHeight(), mMask->GetHeight()) : 0);
    if (area.IsEmpty())
        return CCoWidget::GetAlpha(dest);
    CImNav8 out(dest, area);
    CRLE8* rle = mMask->IsCompressed() ? mMask->GetRLE() : nullptr;
    CImNav8 in(rle ? nullptr : mMask, area);
    if (!out.IsLocked() || (!rle && !in.IsLocked()))
        return kErrOutOfMemory;
    for (int32_t y = 0; y < out.mHeight; ++y) {
        uint8_t* row = out.Row(y);
        if (rle) {
            rle->Seek(0, y);
            rle->ReadRow(row, out.mWidth);
        } else {
            std::copy(in.Row(y), in.Row(y) + out.mWidth, row);
        }
    }
    return kNoErr;
}

// ---- the mask -----------------------------------------------------------------------

error CMaskWidget::SizeToImage(int32_t update)
{
    if (!HasPixels(mMask))
        return kNoErr;
    return SetSize(mMask->GetWidth(), mMask->GetHeight(), update);
}

error CMaskWidget::SetImage(CImage8* image, int32_t sizeToImage, int32_t update)
{
    // The first callback drops the old mask but spares keep. The second makes the OwnsMask test
    // for an image that is not yet mMask.
    return SetWidgetImage<CImage8, CImNav8>(
        *this, mMask, image, mStretchImageOnSet, sizeToImage, update,
        [this](const CImage8* keep) { ReleaseMask(keep); },
        [this](const CImage8* given) { return !given->GetPooled() && !IsListEntry(mImageList, given); });
}

error CMaskWidget::SetImageList(fCImageList8* list)
{
    // mMask goes along because a mask from the old list would count as owned once mImageList
    // points elsewhere.
    return ReplaceImageList(mImageList, list, mMask);
}

error CMaskWidget::SetImageIndex(int32_t index, int32_t sizeToImage, int32_t update)
{
    return ShowListEntry(*this, mImageList, mImageIndex, index, sizeToImage, update);
}

error CMaskWidget::NextImage(int32_t sizeToImage, int32_t update)
{
    const int32_t next = NextListIndex(mImageList, mImageIndex);
    return next < 0 ? kErrBadParam : SetImageIndex(next, sizeToImage, update);
}

error CMaskWidget::ResetMask()
{
    if (!mMask)
        return kNoErr;
    CImNav8 nav(mMask, nullptr);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    // A colour of 0x80FF0000 fills the mask with 0x80.
    nav.Fill(uint8_t(uint32_t(mColour) >> 24));
    return kNoErr;
}

// The first callback also answers true when there is no mask, as OwnsMask is false for null. The
// second fills the mask from the colour's alpha.
error CMaskWidget::OnSize()
{
    // A mask that a pool or the list holds is shared: the widget makes its own.
    return FitWidgetImage(
        *this, mMask, [this] { return !OwnsMask(); }, [this] { return ResetMask(); });
}

error CMaskWidget::Compress()
{
    return mMask && !mMask->IsCompressed() ? mMask->Compress() : kNoErr;
}

error CMaskWidget::Decompress()
{
    return mMask && mMask->IsCompressed() ? mMask->Decompress() : kNoErr;
}

error CMaskWidget::UpdateEffect(CWidgetEffectBase* effect, int32_t update)
{
    if (!effect)
        return kNoErr;
    // Without a mask the effect is not rebuilt, but the bounds are still updated and the widget
    // invalidated.
    if (mMask) {
        CRLE8* rle = mMask->IsCompressed() ? mMask->GetRLE() : nullptr;
        const int32_t width = rle ? rle->GetWidth() : mMask->GetWidth();
        const int32_t height = rle ? rle->GetHeight() : mMask->GetHeight();
        CImage shape(width, height);
        const fCRect all(0, 0, width, height);
        CImNav out(&shape, all);
        CImNav8 in(rle ? nullptr : mMask, all);
        if (!shape.IsAllocated() || !out.IsLocked() || (!rle && !in.IsLocked()))
            return kErrOutOfMemory;
        // The colour's own alpha is dropped so that the mask value alone becomes the alpha:
        // 0x00FF8000 with mask 64 gives 0x40FF8000.
        const uint32_t colour = uint32_t(mColour) & 0x00FFFFFF;
        std::vector<uint8_t> bytes(size_t(std::max(width, 0)));
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = rle ? bytes.data() : in.Row(y);
            if (rle) {
                rle->Seek(0, y);
                rle->ReadRow(bytes.data(), width);
            }
            CPixel* to = out.Row(y);
            for (int32_t x = 0; x < width; ++x)
                to[x] = CPixel(colour | (uint32_t(row[x]) << 24));
        }
        if (error err = effect->RebuildFromImage(&shape))
            return err;
    }
    UpdateEffectBounds();
    Invalidate(update);
    return kNoErr;
}

error CMaskWidget::RefreshEffects(int32_t update)
{
    // A failed update returns before the widget is invalidated.
    if (error err = UpdateAllEffects())
        return err;
    Invalidate(update);
    return kNoErr;
}

// ---- layout data --------------------------------------------------------------------

error CMaskWidget::ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder)
{
    bool known = false;
    // The cast needs the holder to be a CMaskWidgetDataHolder, as ReadData makes it. The known
    // flag separates a tag not handled here, which goes to the base class, from one whose reading
    // failed.
    error err = ReadImageChunk(tag, data, *static_cast<CMaskWidgetDataHolder*>(holder), "MaskWidget", known);
    return known ? err : CCoWidget::ReadDataChunk(tag, data, holder);
}

error CMaskWidget::ReadData(fCStream* stream)
{
    CMaskWidgetDataHolder holder;
    if (error err = ReadWidgetData(this, stream, &holder))
        return err;
    // The collected images are applied only after the whole read has succeeded, so an error above
    // leaves this step out.
    return ApplyImageChunks<CImage8, fCImageList8>(*this, holder, stream, "MaskWidget");
}
