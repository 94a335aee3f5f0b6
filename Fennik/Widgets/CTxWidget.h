#pragma once

#include <cstdint>

#include "Fennik/Text/CText.h"
#include "Fennik/Text/CTextList.h"
#include "Fennik/Text/CTextRenderer.h"
#include "Fennik/Widgets/CMaskWidget.h"

constexpr uint32_t kTxWidgetTypeID = FourCC("txwg");

// The text widget: a mask widget whose mask is its text, laid out by its own text
// renderer, so the text shows in the widget's colour and effects follow the glyphs.
// The text is a string, a text resource or an entry of a text list; by default the
// widget sizes itself to its text, which may be turned by quarter turns.
//
// The setters end with resize (an auto-sizing widget takes the size of the newly
// rendered text) and update (the window shows the change at once). A text or list
// that a pool owns is never deleted by the widget, nor one replaced by itself.
class CTxWidget : public CMaskWidget
{
public:
    // What the layout data gives that applies only after the chunks are read.
    class CTxWidgetDataHolder : public CMaskWidgetDataHolder
    {
    public:
        ~CTxWidgetDataHolder() { textListName.Empty(); }
        int32_t textListIndex = 0;
        fCString textListName;
    };

    CTxWidget();
    ~CTxWidget() override;

    static CTxWidget* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CTxWidget* NewFromResName(const fCString& name, fCStream* stream = nullptr,
                                     CResourceIndex* index = nullptr);

    uint32_t TypeID() const override { return kTxWidgetTypeID; }
    // The mask widget's resizing, then a rendering that may resize.
    error OnSize() override;
    // Reads the block without rendering, then the text list it names ("TxWidget text
    // list failed." when it cannot be loaded: the widget goes on without it), then
    // lays out, renders once and builds the hierarchy.
    error ReadData(fCStream* stream) override;
    // Sets the colour, then renders with resize on, changed colour or not.
    void SetColour(const CPixel& colour, int32_t update) override;

    // The mask belongs to the text: these do nothing.
    error SetImage(CImage8* image, int32_t sizeToImage, int32_t update) override;
    error SetImageList(fCImageList8* list) override;
    error SetImageIndex(int32_t index, int32_t sizeToImage, int32_t update) override;
    error NextImage(int32_t sizeToImage, int32_t update) override;
    CImage8* Image() const override { return mMask; }

    virtual CText* Text() const { return mText; }
    virtual fCString String() const;
    // A new text object holding a copy of text (and a 4 x 4 mask when there is none);
    // kErrOutOfMemory when either cannot be made. Renders unless reading.
    virtual error SetString(const fCString& text, int32_t resize, int32_t update);
    // Keeps the text object (null allowed); a widget without a mask gets a 4 x 4 size.
    virtual error SetText(CText* text, int32_t resize, int32_t update);
    virtual void SetAutoSizeImage(int32_t autoSize) { mAutoSizeImage = autoSize; }
    virtual int32_t AutoSizeImage() const { return mAutoSizeImage; }
    virtual CTextRenderer& TextRenderer() { return mRenderer; }
    // kErrBadParam for null; nothing is rendered.
    virtual error SetTextList(CTextList* list);
    // The list's entry as the text; kErrBadParam without a list or for an index at or beyond its count.
    virtual error SetTextIndex(int32_t index, int32_t resize, int32_t update);
    // The next entry, after the last the first; kErrBadParam for fewer than two entries.
    virtual error NextText(int32_t resize, int32_t update);
    // The list's current index; -1 without a list.
    virtual int32_t GetTextIndex() const;
    virtual const fCString& FontName() const { return mRenderer.mFontName; }
    virtual error SetFontName(const fCString& name, int32_t resize, int32_t update);
    virtual int32_t FontPixelHeight() const { return mRenderer.mFontPixelHeight; }
    virtual error SetFontPixelHeight(int32_t pixels, int32_t resize, int32_t update);
    virtual float FontPointHeight() const { return mRenderer.mFontPointHeight; }
    virtual error SetFontPointHeight(float points, int32_t resize, int32_t update);
    virtual int32_t Justify() const { return mRenderer.mJustify; }
    virtual error SetJustify(int32_t justify, int32_t resize, int32_t update);
    virtual error SetStyle(int32_t bold, int32_t italic, int32_t underline, int32_t resize, int32_t update);
    virtual error SetBold(int32_t bold, int32_t resize, int32_t update);
    virtual error SetItalic(int32_t italic, int32_t resize, int32_t update);
    virtual error SetUnderline(int32_t underline, int32_t resize, int32_t update);
    virtual int32_t Bold() const { return mRenderer.mBold; }
    virtual int32_t Italic() const { return mRenderer.mItalic; }
    virtual int32_t Underline() const { return mRenderer.mUnderline; }
    virtual error SetWordWrap(int32_t wrap, int32_t resize, int32_t update);
    virtual int32_t WordWrap() const { return mRenderer.mWordWrap; }
    // 0 upright, 1 a quarter turn counter-clockwise (reads upward), 2 a half turn, 3 a
    // quarter turn clockwise (reads downward).
    virtual error SetOrientation(int32_t orientation, int32_t resize, int32_t update);
    virtual int32_t Orientation() const { return mOrientation; }
    virtual float KerningScale() const { return mRenderer.mKerningScale; }
    virtual error SetKerningScale(float scale, int32_t resize, int32_t update);
    virtual float LineSpaceScale() const { return mRenderer.mLineSpaceScale; }
    virtual error SetLineSpaceScale(float scale, int32_t resize, int32_t update);
    virtual float Aspect() const { return mRenderer.mAspect; }
    virtual error SetAspect(float aspect, int32_t resize, int32_t update);
    // Lays the text out into the mask in the widget's colour (light text when the
    // colour's mean channel is above 126), turned by the orientation; with resize and
    // auto-size the widget takes the mask's size (else its effects are rebuilt).
    // Nothing while reading or without a text.
    virtual error RenderText(int32_t resize, int32_t update);

    // The text widget's chunks; every other tag goes to the mask widget's parser.
    error ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder);

protected:
    // Deletes the text object or list unless a pool owns it or it is keep.
    void ReleaseText(const CText* keep);
    void ReleaseTextList(const CTextList* keep);

    CTextRenderer mRenderer;
    CText* mText = nullptr;
    CTextList* mTextList = nullptr;
    int32_t mAutoSizeImage = 1;
    int32_t mOrientation = 0;
    int32_t mReading = 0;
    // Set while RenderText sizes the widget to the text it has just drawn: the
    // resize then needs no second drawing.
    int32_t mSizingToText = 0;
};
