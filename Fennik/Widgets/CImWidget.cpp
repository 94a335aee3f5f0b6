/*
 * Draws, hit-tests, cross-fades and loads the picture of a widget, all around the one pointer
 * mImage. The picture is either plain pixels reached through CImNav or a run-length form read in
 * sequence through CRLE, so drawing, alpha reads and effect updates each choose between two paths.
 * The list methods look up entries and pass them on; both list fades end in BlendImages, which
 * writes into mImage. ReleaseImage drops the picture and respects its pooled mark. Loading gathers
 * chunks in a holder and builds the picture only after the stream has been read.
 */
#include "Fennik/Widgets/CImWidget.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Compositing/WidgetMixHooks.h"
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
#include "Fennik/Widgets/WidgetImagePixels.h"
#include "Fennik/Widgets/WidgetPixels.h"

namespace {

// Lays one source word into the target by its alpha scaled with the opacity: weight 0
// leaves the target, 255 stores the word, any other mixes it through the process-wide
// weighted hook (which a capture may replace).
// With the default mix hook the mix is inlined; a replaced hook is called.
template <bool kDefaultHook>
inline void LayWeighted(CPixel& target, CPixel source, int32_t opacity)
{
    // The added 1 lets full opacity keep the source alpha exactly: 256 * 200 >> 8 is 200, while
    // opacity 128 gives 129 * 200 >> 8 = 100. With both values within 0 to 255, weight 255 comes
    // only from full opacity and full alpha.
    const uint32_t weight = (uint32_t(opacity + 1) * source.GetAlpha()) >> 8;
    if (weight == 0)
        return;
    if (weight == 255)
        target = source;
    else if constexpr (kDefaultHook)
        LerpPixelColour(target, weight, source);
    else
        gPixelBlendAlphaProc(target, weight, source);
}

} // namespace

CImWidget::~CImWidget()
{
    // The image goes before the list, because ReleaseImage reads the image's pooled mark and the
    // image may be an entry of that list.
    ReleaseImage(nullptr);
    if (mImageList && !mImageList->GetPooled())
        delete mImageList;
}

CImWidget* CImWidget::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CImWidget>(id, stream, index);
}

CImWidget* CImWidget::NewFromResName(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CImWidget>(name, stream, index);
}

// The pointer is cleared even when the image is spared as keep or as pooled, so a caller that
// wants to go on showing it must store it again.
void CImWidget::ReleaseImage(const CImage* keep)
{
    if (mImage && mImage != keep && !mImage->GetPooled())
        delete mImage;
    mImage = nullptr;
}

// ---- drawing and hit tests ----------------------------------------------------------

error CImWidget::Render(const fCRect& rect, CImage* target, int32_t opacity)
{
    if (opacity == 0)
        return kNoErr;
    if (!target || !target->IsAllocated())
        return kErrOutOfMemory;
    if (!HasPixels(mImage))
        return CCoWidget::Render(rect, target, opacity);

    fCRect area = TargetArea(rect, target);
    // Image pixel (0, 0) sits at the widget's top left and nothing is scaled; where the widget is
    // larger than the image, the target is left untouched.
    if (!area.Intersect(fCRect(0, 0, mImage->GetWidth(), mImage->GetHeight())))
        return kNoErr;
    CImNav out(target, area);
    if (!out.IsLocked())
        return kErrOutOfMemory;
    const int32_t width = out.mWidth, height = out.mHeight;

    if (CRLE* rle = mImage->GetRLE(); rle && mImage->IsCompressed()) {
        for (int32_t y = 0; y < height; ++y) {
            CPixel* row = out.Row(y);
            // Reading is sequential, so each row seeks to the clip's left edge; going straight on
            // would return the rest of the previous image row instead.
            rle->Seek(area.left, area.top + y);
            for (int32_t x = 0; x < width; ++x) {
                const CPixel s = rle->ReadNext();
                if (GetOpaqueBlit())
                    row[x] = s;
                else
                    LayWeighted<false>(row[x], s, opacity);
            }
        }
        return kNoErr;
    }

    CImNav in(mImage, area);
    if (!in.IsLocked())
        return kErrOutOfMemory;
    // Asked once for the whole draw, so the choice between inlined mix and hook call costs nothing
    // per pixel.
    const bool direct = MixHooksAreDefault();
    for (int32_t y = 0; y < height; ++y) {
        CPixel* row = out.Row(y);
        const CPixel* source = in.Row(y);
        if (GetOpaqueBlit()) {
            std::memcpy(row, source, size_t(width) * sizeof(CPixel));
            continue;
        }
        if (direct)
            for (int32_t x = 0; x < width; ++x)
                LayWeighted<true>(row[x], source[x], opacity);
        else
            for (int32_t x = 0; x < width; ++x)
                LayWeighted<false>(row[x], source[x], opacity);
    }
    return kNoErr;
}

int32_t CImWidget::AlphaAt(int32_t x, int32_t y) const
{
    if (!HasPixels(mImage) || x < 0 || y < 0 || x >= mImage->GetWidth() || y >= mImage->GetHeight())
        return -1;
    if (CRLE* rle = mImage->GetRLE(); rle && mImage->IsCompressed()) {
        // Seek moves the decoder's reading position even in this const method, which is why each
        // reader in this code seeks before it reads.
        rle->Seek(x, y);
        return int32_t(rle->ReadNext().GetAlpha());
    }
    CImNav nav(mImage, nullptr);
    if (!nav.IsLocked())
        return -1;
    return int32_t(nav.Row(y)[x].GetAlpha());
}

int32_t CImWidget::OpaquePixel(fCPoint& point)
{
    if (GetOpaqueThreshold() == 0)
        return 1;
    // With threshold 128, alpha 127 misses and 128 hits. The -1 for a point outside the image, or
    // for a widget without one, misses any positive threshold.
    return AlphaAt(point.x, point.y) >= GetOpaqueThreshold();
}

// Makes holes in a shape clickable: a clear point inside a ring meets accepted pixels both left
// and right of it. Both directions of one line must succeed, so a point beside the ring, with
// pixels on one side only of every line, is refused. The test goes through the virtual
// OpaquePixel, so a subclass's own rule applies here too.
int32_t CImWidget::PointInShape(fCPoint& point)
{
    if (OpaquePixel(point))
        return 1;
    const int32_t width = Width(), height = Height();
    auto accepted = [&](int32_t x, int32_t y) {
        fCPoint p(x, y);
        return OpaquePixel(p) != 0;
    };
    // Whether an accepted pixel lies along (dx, dy) from the point, inside the widget.
    auto found = [&](int32_t dx, int32_t dy) {
        // Starts one step away, since the point's own pixel has already been refused.
        for (int32_t x = point.x + dx, y = point.y + dy; x >= 0 && y >= 0 && x < width && y < height;
             x += dx, y += dy)
            if (accepted(x, y))
                return true;
        return false;
    };
    // Row, column, falling diagonal, rising diagonal: the first side, then the second.
    const int32_t lines[4][2][2] = {
        {{1, 0}, {-1, 0}}, {{0, 1}, {0, -1}}, {{1, 1}, {-1, -1}}, {{-1, 1}, {1, -1}}};
    for (const auto& line : lines)
        if (found(line[0][0], line[0][1]) && found(line[1][0], line[1][1]))
            return 1;
    return 0;
}

error CImWidget::GetAlpha(CImage8* dest)
{
    if (!dest || !dest->IsAllocated() || dest->IsCompressed())
        return kNoErr;
    if (GetOpaqueBlit())
        return FillOpaqueAlpha(dest, Width(), Height());
    // An image without pixels yields an empty area, which hands the job to the colour widget
    // below. Otherwise only the overlap is written, and the rest of a larger dest keeps its
    // contents.
    const fCRect area(0, 0, HasPixels(mImage) ? std::min(dest->GetWidth(), mImage->GetWidth()) : 0,
                      HasPixels(mImage) ? std::min(dest->GetHeight(), mImage->GetHeight()) : 0);
    if (area.IsEmpty())
        return CCoWidget::GetAlpha(dest);
    CImNav8 out(dest, area);
    if (!out.IsLocked())
        return kErrOutOfMemory;
    CRLE* rle = mImage->IsCompressed() ? mImage->GetRLE() : nullptr;
    // A compressed image is read through rle alone, so the navigator gets null and its lock is
    // checked only for plain pixels.
    CImNav in(rle ? nullptr : mImage, area);
    if (!rle && !in.IsLocked())
        return kErrOutOfMemory;
    for (int32_t y = 0; y < out.mHeight; ++y) {
        uint8_t* row = out.Row(y);
        // dest can be narrower than the image, so the decoder may stop in mid-row and has to be
        // placed afresh for each row.
        if (rle)
            rle->Seek(0, y);
        for (int32_t x = 0; x < out.mWidth; ++x)
            row[x] = uint8_t((rle ? rle->ReadNext() : in.Row(y)[x]).GetAlpha());
    }
    return kNoErr;
}

// ---- the image ----------------------------------------------------------------------

error CImWidget::SizeToImage(int32_t update)
{
    if (!HasPixels(mImage))
        return kNoErr;
    WidgetLayoutInfo& layout = GetLayoutInfo();
    // The relative and inset parts are zeroed so that only the image's own width and height feed
    // the layout.
    layout.widthRelative = layout.heightRelative = layout.widthInset = layout.heightInset = 0;
    layout.width = float(mImage->GetWidth());
    layout.height = float(mImage->GetHeight());
    error err = RecalcLayout(0);
    if (!err) {
        Invalidate(0);
        if (update)
            Update();
    }
    return err;
}

error CImWidget::SetImage(CImage* image, int32_t sizeToImage, int32_t update)
{
    // The shared helper gets this class's ownership rules as callbacks: how to let go of the old
    // image while sparing keep, and that a pooled image is not the widget's to own.
    return SetWidgetImage<CImage, CImNav>(
        *this, mImage, image, mStretchImageOnSet, sizeToImage, update,
        [this](const CImage* keep) { ReleaseImage(keep); },
        [](const CImage* given) { return !given->GetPooled(); });
}

error CImWidget::SetImageList(fCImageList* list)
{
    return ReplaceImageList(mImageList, list, mImage);
}

error CImWidget::SetImageIndex(int32_t index, int32_t sizeToImage, int32_t update)
{
    return ShowListEntry(*this, mImageList, mImageIndex, index, sizeToImage, update);
}

error CImWidget::NextImage(int32_t sizeToImage, int32_t update)
{
    const int32_t next = NextListIndex(mImageList, mImageIndex);
    // A negative index means there is no next entry to show.
    return next < 0 ? kErrBadParam : SetImageIndex(next, sizeToImage, update);
}

error CImWidget::FillImageWithColour()
{
    if (!mImage)
        return kNoErr;
    CImNav nav(mImage, nullptr);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    // The fill colour's own alpha is overridden: 0x40112233 is written as 0xFF112233.
    nav.Fill(CPixel(uint32_t(mColour) | 0xFF000000u));
    return kNoErr;
}

error CImWidget::OnSize()
{
    // A plain image widget's fill paints every pixel; a subclass's own fill may not.
    const bool fillCovers = typeid(*this) == typeid(CImWidget);
    return FitWidgetImage(
        *this, mImage, [this] { return mImage->GetPooled(); }, [this] { return FillImageWithColour(); },
        fillCovers);
}

error CImWidget::Compress()
{
    return mImage && !mImage->IsCompressed() ? mImage->Compress() : kNoErr;
}

error CImWidget::Decompress()
{
    return mImage && mImage->IsCompressed() ? mImage->Decompress() : kNoErr;
}

error CImWidget::BlendImages(CImage* a, CImage* b, float fraction, int32_t updateEffects, int32_t update)
{
    // The fraction is 0 to 1; t is its share of 255, halves away from zero.
    const float scaled = std::clamp(fraction, 0.0f, 1.0f) * 255.0f;
    // Fraction 0.5 gives 127.5 and then 128; 0.25 gives 63.75 and then 64. The clamp keeps the
    // value from going negative, where the cast would round the wrong way.
    const int32_t t = int32_t(scaled + 0.5f);
    // A missing or unallocated image is not an error: nothing is mixed, but a requested update
    // still runs.
    if (!a || !b || !mImage || !a->IsAllocated() || !b->IsAllocated() || !mImage->IsAllocated()) {
        if (update)
            Update();
        return kNoErr;
    }
    const fCRect area(0, 0, std::min({a->GetWidth(), b->GetWidth(), mImage->GetWidth()}),
                      std::min({a->GetHeight(), b->GetHeight(), mImage->GetHeight()}));
    {
        // The inner block ends the navigators' lives before the effects are rebuilt from the
        // finished pixels.
        CImNav from(a, area), to(b, area), out(mImage, area);
        if (!from.IsLocked() || !to.IsLocked() || !out.IsLocked())
            return kErrOutOfMemory;
        for (int32_t y = 0; y < out.mHeight; ++y) {
            const CPixel *rowA = from.Row(y), *rowB = to.Row(y);
            CPixel* row = out.Row(y);
            for (int32_t x = 0; x < out.mWidth; ++x)
                row[x] = MixPremultiplied(rowA[x], rowB[x], t);
        }
    }
    if (updateEffects)
        if (error err = UpdateAllEffects())
            return err;
    Invalidate(0);
    if (update)
        Update();
    return kNoErr;
}

error CImWidget::BlendListImages(int32_t indexA, int32_t indexB, float fraction, int32_t updateEffects,
                                 int32_t update)
{
    // Fades into whichever image the widget shows now; ShowImageBlend is the call that first
    // provides one of its own.
    CImage* a = mImageList ? mImageList->GetImage(indexA) : nullptr;
    CImage* b = mImageList ? mImageList->GetImage(indexB) : nullptr;
    if (!a || !b) {
        if (update)
            Update();
        return kNoErr;
    }
    return BlendImages(a, b, fraction, updateEffects, update);
}

error CImWidget::ShowImageBlend(int32_t first, int32_t second, float fraction, int32_t rebuildEffects,
                                int32_t update)
{
    CImage* a = mImageList ? mImageList->GetImage(first) : nullptr;
    CImage* b = mImageList ? mImageList->GetImage(second) : nullptr;
    if (!a || !b) {
        if (update)
            Update();
        return kNoErr;
    }
    const int32_t width = Width(), height = Height();
    // An own, plain image of the right size is reused, so the steps of a running fade allocate
    // only once unless the widget's size changes.
    if (!mImage || mImage->GetPooled() || mImage->IsCompressed() || mImage->GetWidth() != width ||
        mImage->GetHeight() != height) {
        if (width <= 0 || height <= 0)
            return kNoErr;
        if (error err = CheckImagePixelLimit(width, height))
            return err;
        auto* own = new CImage(width, height);
        bool cleared = false;
        // The new image is allocated and cleared before the old one is released, so a failure
        // leaves the widget showing what it had.
        if (own->IsAllocated()) {
            // What the entries do not cover stays clear.
            CImNav clear(own, nullptr);
            if ((cleared = clear.IsLocked()))
                clear.Fill(CPixel(0));
        }
        if (!cleared) {
            delete own;
            return kErrOutOfMemory;
        }
        ReleaseImage(nullptr);
        mImage = own;
    }
    // mImageIndex is not touched by the fade, so ImageIndex goes on reporting the entry set before
    // it.
    return BlendImages(a, b, fraction, rebuildEffects, update);
}

error CImWidget::UpdateEffect(CWidgetEffectBase* effect, int32_t update)
{
    if (!effect)
        return kNoErr;
    if (mImage) {
        CImage* pixels = mImage;
        // Declared outside the branch so that the expanded copy outlives the rebuild that reads
        // it; it is freed on every way out.
        std::unique_ptr<CImage> expanded;
        if (CRLE* rle = mImage->GetRLE(); rle && mImage->IsCompressed()) {
            expanded.reset(new CImage(rle->GetWidth(), rle->GetHeight()));
            CImNav out(expanded.get(), fCRect(0, 0, rle->GetWidth(), rle->GetHeight()));
            if (!expanded->IsAllocated() || !out.IsLocked())
                return kErrOutOfMemory;
            for (int32_t y = 0; y < out.mHeight; ++y) {
                rle->Seek(0, y);
                rle->ReadRow(out.Row(y), out.mWidth);
            }
            pixels = expanded.get();
        }
        if (error err = effect->RebuildFromImage(pixels))
            return err;
    }
    // Follows the rebuild because new pixels can change the effect's extent. Without an image the
    // rebuild is skipped, but bounds and redraw are still brought up to date.
    UpdateEffectBounds();
    Invalidate(update);
    return kNoErr;
}

error CImWidget::RefreshEffects(int32_t update)
{
    if (error err = UpdateAllEffects())
        return err;
    Invalidate(update);
    return kNoErr;
}

// ---- layout data --------------------------------------------------------------------

error CImWidget::ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder)
{
    bool known = false;
    // The cast is unchecked, so a subclass that reads its data with its own holder must derive
    // that holder from CImWidgetDataHolder. When known stays false, err is dropped and the base
    // parser's result counts.
    error err = ReadImageChunk(tag, data, *static_cast<CImWidgetDataHolder*>(holder), "ImWidget", known);
    return known ? err : CCoWidget::ReadDataChunk(tag, data, holder);
}

error CImWidget::ReadData(fCStream* stream)
{
    CImWidgetDataHolder holder;
    if (error err = ReadWidgetData(this, stream, &holder))
        return err;
    // Runs last because the picture depends on several chunks, which are complete only when the
    // stream has been read without error.
    return ApplyImageChunks<CImage, fCImageList>(*this, holder, stream, "ImWidget");
}
