/*
 * Gives an image widget a text label by keeping one text part as its child and forwarding the
 * text, font and style calls to it. Most setters change the text part with its own update argument
 * at 0 and then call Finish, which does the layout or redraw for the whole widget. When the text
 * part reports an error, these setters return it before Finish, so nothing is laid out. Reading
 * from a resource fills a data holder first, then applies the images, the text list and finally
 * the label's size and position.
 */
#include "Fennik/Widgets/CTxImWidget.h"

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Widgets/ImageWidgetData.h"
#include "Fennik/Widgets/TextWidgetData.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "Fennik/Widgets/WidgetData.h"

CTxImWidget::CTxImWidget()
{
    mType = kTxImWidgetTypeID;
    // The base version must be named here: this class's own AddChild ignores what it is given, so
    // the text part would never become a child.
    CWidget::AddChild(&mTextPart, 1);
    mTextPart.GetLayoutInfo().xCentred = 1;
    mTextPart.GetLayoutInfo().yCentred = 1;
    mTextPart.SetAutoSizeImage(1);
    mTextPart.SetVisible(1, 0);
}

CTxImWidget::~CTxImWidget()
{
    // The text part is a member: the widget base must not delete it as a child.
    DetachChild(&mTextPart, 0);
}

// The result type is fixed by the template argument, so a derived widget needs its own NewFromRes
// to be created as itself.
CTxImWidget* CTxImWidget::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CTxImWidget>(id, stream, index);
}

CTxImWidget* CTxImWidget::NewFromResName(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CTxImWidget>(name, stream, index);
}

// Drops the widget passed in and still answers kNoErr, so success does not mean that the child was
// attached.
error CTxImWidget::AddChild(CWidget*, int32_t)
{
    return kNoErr;
}

error CTxImWidget::Finish(int32_t resize, int32_t update)
{
    // A resize takes precedence and carries update along, so SetString(text, 1, 1) ends in
    // RecalcLayout(1) with no separate Update. With 0 and 1 there is only an Update; with 0 and 0
    // nothing happens, which lets a caller make several changes before showing them.
    if (resize)
        return RecalcLayout(update);
    if (update)
        Update();
    return kNoErr;
}

error CTxImWidget::SetString(const fCString& text, int32_t resize, int32_t update)
{
    if (error err = mTextPart.SetString(text, resize, 0))
        return err;
    return Finish(resize, update);
}

error CTxImWidget::SetText(CText* text, int32_t resize, int32_t update)
{
    if (error err = mTextPart.SetText(text, resize, 0))
        return err;
    return Finish(resize, update);
}

error CTxImWidget::SetTextIndex(int32_t index, int32_t resize, int32_t update)
{
    if (error err = mTextPart.SetTextIndex(index, resize, 0))
        return err;
    return Finish(resize, update);
}

error CTxImWidget::NextText(int32_t resize, int32_t update)
{
    // A text part without an image is given a 4 by 4 size first; if that fails, the text does not
    // advance.
    if (!mTextPart.Image()) {
        if (error err = mTextPart.SetSize(4, 4, 0))
            return err;
    }
    if (error err = mTextPart.NextText(resize, 0))
        return err;
    return Finish(resize, update);
}

error CTxImWidget::SetTextColour(const CPixel& colour, int32_t update)
{
    // Passes update straight on, because no Finish follows: a colour leaves the layout alone.
    mTextPart.SetColour(colour, update);
    return kNoErr;
}

error CTxImWidget::SetFontName(const fCString& name, int32_t resize, int32_t update)
{
    if (error err = mTextPart.SetFontName(name, resize, 0))
        return err;
    return Finish(resize, update);
}

error CTxImWidget::SetFontPixelHeight(int32_t pixels, int32_t resize, int32_t update)
{
    if (error err = mTextPart.SetFontPixelHeight(pixels, resize, 0))
        return err;
    return Finish(resize, update);
}

error CTxImWidget::SetFontPointHeight(float points, int32_t resize, int32_t update)
{
    if (error err = mTextPart.SetFontPointHeight(points, resize, 0))
        return err;
    return Finish(resize, update);
}

error CTxImWidget::SetJustify(int32_t justify, int32_t resize, int32_t update)
{
    if (error err = mTextPart.SetJustify(justify, resize, 0))
        return err;
    return Finish(resize, update);
}

error CTxImWidget::SetStyle(int32_t bold, int32_t italic, int32_t underline, int32_t resize, int32_t update)
{
    // All three flags are set before the single Finish, so the widget's own layout or redraw is
    // asked for once, not per flag.
    mTextPart.SetBold(bold, 1, 1);
    mTextPart.SetItalic(italic, 1, 1);
    mTextPart.SetUnderline(underline, 1, 1);
    return Finish(resize, update);
}

error CTxImWidget::SetBold(int32_t bold, int32_t resize, int32_t update)
{
    mTextPart.SetBold(bold, 1, 1);
    return Finish(resize, update);
}

error CTxImWidget::SetItalic(int32_t italic, int32_t resize, int32_t update)
{
    mTextPart.SetItalic(italic, 1, 1);
    return Finish(resize, update);
}

error CTxImWidget::SetUnderline(int32_t underline, int32_t resize, int32_t update)
{
    mTextPart.SetUnderline(underline, 1, 1);
    return Finish(resize, update);
}

error CTxImWidget::SetKerningScale(float scale, int32_t resize, int32_t update)
{
    // The scale is a plain field of the renderer, so the text has to be rendered again before a
    // new value shows.
    mTextPart.TextRenderer().mKerningScale = scale;
    return mTextPart.RenderText(resize, update);
}

error CTxImWidget::SetLineSpaceScale(float scale, int32_t resize, int32_t update)
{
    mTextPart.TextRenderer().mLineSpaceScale = scale;
    return mTextPart.RenderText(resize, update);
}

error CTxImWidget::SetAspect(float aspect, int32_t resize, int32_t update)
{
    mTextPart.TextRenderer().mAspect = aspect;
    return mTextPart.RenderText(resize, update);
}

// ---- layout data ---------------------------------------------------------------------------

error CTxImWidget::ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder)
{
    if (tag == FourCC("fjst")) {
        // Places the text part; the renderer's justification stays as it is.
        fCString text;
        const error err = ReadWidgetDataString(data, text);
        if (!err) {
            WidgetLayoutInfo& layout = mTextPart.GetLayoutInfo();
            // Only these two words have an effect; any other leaves the layout as it was and is no
            // error. Vertical centring is untouched in either case.
            if (text == fCString(u"left")) {
                layout.xCentred = 0;
                layout.x = 0;
                mTextPart.RecalcLayout(0);
            } else if (text == fCString(u"centre")) {
                layout.xCentred = 1;
                mTextPart.RecalcLayout(0);
            }
        }
        return ReportedWidgetRead(err, "TxWidget fjst.");
    }
    bool handled = false;
    // The cast requires a CTxImWidgetDataHolder or a class derived from it, as ReadData passes. If
    // the tag is not a shared text chunk, handled stays false, err is ignored and the image widget
    // gets the chunk.
    const error err =
        ReadSharedTextChunk(*this, *static_cast<CTxImWidgetDataHolder*>(holder), tag, data, handled);
    return handled ? err : CImWidget::ReadDataChunk(tag, data, holder);
}

error CTxImWidget::ReadData(fCStream* stream)
{
    CTxImWidgetDataHolder holder;
    if (error err = ReadWidgetDataBlock(this, stream, &holder, kWidgetBlockMessages))
        return err;
    if (error err = ApplyImageChunks<CImage, fCImageList>(*this, holder, stream, "TxImWidget"))
        return err;
    if (holder.textListName.GetLength() > 0) {
        CTextList* list = CTextList::NewFromResName(holder.textListName, stream);
        if (!list) {
            // A list that can't be created is reported without ending the read, so the widget
            // still loads.
            ReportError(kErrObjectCreation, "TxImWidget text list failed.");
        } else {
            if (SetTextList(list) != kNoErr)
                delete list;
            else
                SetTextIndex(holder.textListIndex, 0, 0);
        }
    }
    // The setters rendered without resizing, which leaves the text part without a
    // size: give it its text's size and centre it, so that the label shows.
    if (mTextPart.Text()) {
        if (error err = mTextPart.RenderText(1, 0))
            return err;
        return RecalcLayout(0);
    }
    return kNoErr;
}
