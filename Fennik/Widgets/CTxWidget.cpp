/*
 * Draws a text into a mask widget's mask, so that the glyphs are what the widget shows in its
 * colour. The attribute setters store a value, mostly in the renderer, and end in RenderText,
 * which lays the text out, turns it if need be and may then fit the widget to the new mask. Two
 * flags steer that path: mReading holds rendering back while layout data comes in, and
 * mSizingToText tells OnSize that a resize came from the rendering itself. ReadData collects text
 * and attributes first, then does the layout, the rendering and the children in that order.
 */
#include "Fennik/Widgets/CTxWidget.h"

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/TextWidgetData.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "Fennik/Widgets/WidgetData.h"
#include "Fennik/Widgets/WidgetPixels.h"

CTxWidget::CTxWidget()
{
    mType = kTxWidgetTypeID;
    mColour = CPixel(0xFF000000);
}

CTxWidget::~CTxWidget()
{
    // With null as the object to keep, whatever the widget holds is deleted unless a pool owns it.
    ReleaseText(nullptr);
    ReleaseTextList(nullptr);
}

CTxWidget* CTxWidget::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CTxWidget>(id, stream, index);
}

CTxWidget* CTxWidget::NewFromResName(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CTxWidget>(name, stream, index);
}

// The pointer is cleared even when the object is spared, so a caller that keeps it has to store it
// again. SetText does so, which makes setting the text already held harmless.
void CTxWidget::ReleaseText(const CText* keep)
{
    if (mText && mText != keep && !mText->GetPooled())
        delete mText;
    mText = nullptr;
}

void CTxWidget::ReleaseTextList(const CTextList* keep)
{
    if (mTextList && mTextList != keep && !mTextList->GetPooled())
        delete mTextList;
    mTextList = nullptr;
}

// ---- the mask belongs to the text ----------------------------------------------------------

error CTxWidget::SetImage(CImage8*, int32_t, int32_t)
{
    // Success is returned, so callers that handle this as a mask widget carry on while the text
    // stays the source of the mask.
    return kNoErr;
}

error CTxWidget::SetImageList(fCImageList8*)
{
    return kNoErr;
}

error CTxWidget::SetImageIndex(int32_t, int32_t, int32_t)
{
    return kNoErr;
}

error CTxWidget::NextImage(int32_t, int32_t)
{
    return kNoErr;
}

// ---- the text ------------------------------------------------------------------------------

fCString CTxWidget::String() const
{
    // No text object and a text without characters both come back as an empty string; Text() tells
    // them apart.
    return mText ? mText->mText : fCString();
}

error CTxWidget::SetString(const fCString& text, int32_t resize, int32_t update)
{
    // The old text goes before the new one is built, so after a failed allocation the widget has
    // no text and RenderText does nothing.
    ReleaseText(nullptr);
    CText* made = new CText;
    if (!made)
        return kErrOutOfMemory;
    if (made->mText.Assign(text)) {
        delete made;
        return kErrOutOfMemory;
    }
    mText = made;
    // RenderText hands the mask to the renderer as its target, so one must exist first. It is made
    // directly here, not through SetSize, so the widget's own size is not set at this point.
    if (!mMask) {
        CImage8* mask = new CImage8(4, 4);
        if (!HasPixels(mask)) {
            delete mask;
            return kErrOutOfMemory;
        }
        mMask = mask;
    }
    return mReading ? kNoErr : RenderText(resize, update);
}

error CTxWidget::SetText(CText* text, int32_t resize, int32_t update)
{
    ReleaseText(text);
    mText = text;
    if (!mMask) {
        if (error err = SetSize(4, 4, 0))
            return err;
    }
    return RenderText(resize, update);
}

error CTxWidget::SetTextList(CTextList* list)
{
    // Null is turned away before the release, so a refused call leaves the current list in place.
    if (!list)
        return kErrBadParam;
    ReleaseTextList(list);
    mTextList = list;
    return kNoErr;
}

error CTxWidget::SetTextIndex(int32_t index, int32_t resize, int32_t update)
{
    if (!mTextList || index >= mTextList->GetCount())
        return kErrBadParam;
    // The entry is copied into a new text object, so the shown text does not depend on the list
    // staying alive.
    return SetString(mTextList->GetString(index), resize, update);
}

error CTxWidget::NextText(int32_t resize, int32_t update)
{
    if (!mTextList || mTextList->GetCount() < 2)
        return kErrBadParam;
    // With three entries and current index 2, next becomes 3, equals the count and wraps to 0.
    int32_t next = mTextList->GetCurrentIndex() + 1;
    if (next >= mTextList->GetCount())
        next = 0;
    return SetTextIndex(next, resize, update);
}

int32_t CTxWidget::GetTextIndex() const
{
    return mTextList ? mTextList->GetCurrentIndex() : -1;
}

// ---- attributes ----------------------------------------------------------------------------

error CTxWidget::SetFontName(const fCString& name, int32_t resize, int32_t update)
{
    if (mRenderer.mFontName.Assign(name))
        return kErrOutOfMemory;
    return RenderText(resize, update);
}

error CTxWidget::SetFontPixelHeight(int32_t pixels, int32_t resize, int32_t update)
{
    mRenderer.mFontPixelHeight = pixels;
    // Clearing the other height leaves the size set last as the only one in the renderer;
    // SetFontPointHeight does the reverse.
    mRenderer.mFontPointHeight = 0.0f;
    return RenderText(resize, update);
}

error CTxWidget::SetFontPointHeight(float points, int32_t resize, int32_t update)
{
    mRenderer.mFontPointHeight = points;
    mRenderer.mFontPixelHeight = 0;
    return RenderText(resize, update);
}

error CTxWidget::SetJustify(int32_t justify, int32_t resize, int32_t update)
{
    mRenderer.mJustify = justify;
    return RenderText(resize, update);
}

error CTxWidget::SetStyle(int32_t bold, int32_t italic, int32_t underline, int32_t resize, int32_t update)
{
    mRenderer.mBold = bold;
    mRenderer.mItalic = italic;
    mRenderer.mUnderline = underline;
    return RenderText(resize, update);
}

error CTxWidget::SetBold(int32_t bold, int32_t resize, int32_t update)
{
    mRenderer.mBold = bold;
    return RenderText(resize, update);
}

error CTxWidget::SetItalic(int32_t italic, int32_t resize, int32_t update)
{
    mRenderer.mItalic = italic;
    return RenderText(resize, update);
}

error CTxWidget::SetUnderline(int32_t underline, int32_t resize, int32_t update)
{
    mRenderer.mUnderline = underline;
    return RenderText(resize, update);
}

error CTxWidget::SetWordWrap(int32_t wrap, int32_t resize, int32_t update)
{
    mRenderer.mWordWrap = wrap;
    return RenderText(resize, update);
}

error CTxWidget::SetOrientation(int32_t orientation, int32_t resize, int32_t update)
{
    // A value outside 0 to 3 is stored as given; RenderText then leaves the mask's pixels as they
    // were.
    mOrientation = orientation;
    return RenderText(resize, update);
}

error CTxWidget::SetKerningScale(float scale, int32_t resize, int32_t update)
{
    mRenderer.mKerningScale = scale;
    return RenderText(resize, update);
}

error CTxWidget::SetLineSpaceScale(float scale, int32_t resize, int32_t update)
{
    mRenderer.mLineSpaceScale = scale;
    return RenderText(resize, update);
}

error CTxWidget::SetAspect(float aspect, int32_t resize, int32_t update)
{
    mRenderer.mAspect = aspect;
    return RenderText(resize, update);
}

void CTxWidget::SetColour(const CPixel& colour, int32_t update)
{
    // The base class gets update 0 so that the window is not refreshed before the mask has been
    // redrawn for the new colour.
    CMaskWidget::SetColour(colour, 0);
    RenderText(1, update);
}

error CTxWidget::OnSize()
{
    if (error err = CMaskWidget::OnSize())
        return err;
    // SizeToImage in RenderText resizes the widget to a mask just drawn. If a text came out 120 x
    // 20 and the widget now has that size too, drawing again would only repeat the work and start
    // another sizing round.
    if (mSizingToText && mMask && mMask->GetWidth() == Width() && mMask->GetHeight() == Height())
        return kNoErr;
    // Resize is on, so an auto-sizing widget that was given another size from outside goes back to
    // the size of its text.
    return RenderText(1, 0);
}

// ---- rendering -----------------------------------------------------------------------------

error CTxWidget::RenderText(int32_t resize, int32_t update)
{
    if (mReading || !mText)
        return kNoErr;
    mRenderer.mColour = mColour;
    // Integer division: channels 255, 128 and 0 add up to 383 and give 127, which counts as light;
    // 252, 126 and 0 give exactly 126, which does not.
    const uint32_t mean = (mColour.GetRed() + mColour.GetGreen() + mColour.GetBlue()) / 3;
    mRenderer.mLightText = mean > 126;

    if (mOrientation == 0) {
        if (error err = mRenderer.Layout(mText->mText, mMask, mAutoSizeImage))
            return err;
    } else if (mMask && mOrientation >= 1 && mOrientation <= 3) {
        // Lay the text out upright, then turn it into the mask byte by byte.
        const bool quarter = mOrientation != 2;
        // A quarter turn swaps the sides: a mask 20 wide and 100 high needs an upright image 100
        // wide and 20 high.
        CImage8 upright;
        if (error err = quarter ? upright.SetSize(mMask->GetHeight(), mMask->GetWidth())
                                : upright.SetSize(mMask->GetWidth(), mMask->GetHeight()))
            return err;
        if (error err = mRenderer.Layout(mText->mText, &upright, mAutoSizeImage))
            return err;
        // The size is read back after the layout, which was given the auto-size flag, and the mask
        // is then set to match it with the sides swapped again for a quarter turn.
        const int32_t W = upright.GetWidth(), H = upright.GetHeight();
        if (error err = quarter ? mMask->SetSize(H, W) : mMask->SetSize(W, H))
            return err;
        CImNav8 from(&upright), to(mMask);
        // An empty image has nothing to copy, so its missing pixels are not taken for a memory
        // failure.
        if (W > 0 && H > 0) {
            if (!from.IsLocked() || !to.IsLocked())
                return kErrOutOfMemory;
            for (int32_t y = 0; y < H; ++y) {
                const uint8_t* row = from.Row(y);
                for (int32_t x = 0; x < W; ++x) {
                    // For an upright image 3 wide and 2 high, orientation 1 sends the pixel at x
                    // 2, y 0 to row 0, column 0, so the end of the line is at the top. Orientation
                    // 2 sends x 0, y 0 to row 1, column 2, and orientation 3 sends it to row 0,
                    // column 1, so the line starts at the top right.
                    if (mOrientation == 1)
                        to.Row(W - 1 - x)[y] = row[x];
                    else if (mOrientation == 2)
                        to.Row(H - 1 - y)[W - 1 - x] = row[x];
                    else
                        to.Row(x)[H - 1 - y] = row[x];
                }
            }
        }
    }

    if (mMask && resize && mAutoSizeImage) {
        error err = kNoErr;
        if (mMask->GetWidth() == Width() && mMask->GetHeight() == Height()) {
            // The size is unchanged but the glyphs may not be, so the effects built from them are
            // refreshed without a resize.
            err = RefreshEffects(update);
        } else {
            // The flag covers just this call and is cleared before the error is looked at; left
            // set, it would make OnSize skip drawings that are needed.
            mSizingToText = 1;
            err = SizeToImage(update);
            mSizingToText = 0;
        }
        if (err)
            return err;
    }
    // A hidden widget has no area to redraw, yet a requested update still runs.
    if (IsVisible())
        Invalidate(0);
    if (update)
        Update();
    return kNoErr;
}

// ---- layout data ---------------------------------------------------------------------------

namespace {

// Reports a failed chunk with its detail text.
int32_t JustifyOf(const fCString& word)
{
    // Any other word, "left" and an empty one included, gives 0.
    if (word == fCString(u"right"))
        return 1;
    if (word == fCString(u"centre") || word == fCString(u"center"))
        return 2;
    return 0;
}

} // namespace

error CTxWidget::ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder)
{
    // The cast is unchecked: the caller must pass a CTxWidgetDataHolder, as ReadData does.
    auto* record = static_cast<CTxWidgetDataHolder*>(holder);
    fCString text;
    int32_t value = 0;
    error err = kNoErr;
    switch (tag) {
    case FourCC("fjst"):
        if (!(err = ReadWidgetDataString(data, text)))
            SetJustify(JustifyOf(text), 0, 0);
        return ReportedWidgetRead(err, "TxWidget fjst.");
    case FourCC("txwr"):
        // The design reports an unreadable wrap flag with the auto-size text.
        if (!(err = ReadWidgetDataLong(data, value)))
            SetWordWrap(value != 0, 1, 1);
        return ReportedWidgetRead(err, "TxWidget txsz.");
    default:
        break;
    }
    bool handled = false;
    err = ReadSharedTextChunk(*this, *record, tag, data, handled);
    // The error of the shared parser counts only if it recognised the tag; otherwise the base
    // class's result is returned.
    return handled ? err : CMaskWidget::ReadDataChunk(tag, data, holder);
}

error CTxWidget::ReadData(fCStream* stream)
{
    mReading = 1;
    CTxWidgetDataHolder holder;
    if (error err = ReadWidgetDataBlock(this, stream, &holder, kWidgetBlockMessages))
        return err;
    // The list waits until the whole block is read, so its name and index may come in either
    // order.
    if (holder.textListName.GetLength() > 0) {
        CTextList* list = CTextList::NewFromResName(holder.textListName, stream);
        if (!list) {
            ReportError(kErrObjectCreation, "TxWidget text list failed.");
        } else {
            SetTextList(list);
            // The chosen entry replaces a text read from the block. An index at or beyond the
            // count is refused before that text is released, so it stays.
            SetTextIndex(holder.textListIndex, 0, 0);
        }
    }
    // This has to come before the layout and the rendering below, which would otherwise draw
    // nothing.
    mReading = 0;
    if (error err = RecalcLayout(0))
        return err;
    if (error err = RenderText(1, 0))
        return err;
    // The children come last, when an auto-sizing widget has already taken the size of its text.
    if (error err = ConstructHierarchy(&holder, stream)) {
        ReportError(kErrObjectCreation, kWidgetBlockMessages.hierarchy);
        return err;
    }
    return kNoErr;
}
