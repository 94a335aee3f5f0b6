#pragma once

#include <cstdint>

#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"

constexpr uint32_t kTxImWidgetTypeID = FourCC("tiwg");

// The text image widget: an image widget with text over its image. The text is drawn
// by its text part, an embedded text widget that is its only child, centred and sized
// to its text, so the image serves as a plate or a button face. Most text operations
// forward to the text part and then lay the whole widget out (resize) or update the
// window (update). The text part is a member: it is taken out of the child list
// before it goes, and no other child is ever added.
class CTxImWidget : public CImWidget
{
public:
    class CTxImWidgetDataHolder : public CImWidgetDataHolder
    {
    public:
        ~CTxImWidgetDataHolder() { textListName.Empty(); }
        int32_t textListIndex = 0;
        fCString textListName;
    };

    CTxImWidget();
    ~CTxImWidget() override;

    static CTxImWidget* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CTxImWidget* NewFromResName(const fCString& name, fCStream* stream = nullptr,
                                       CResourceIndex* index = nullptr);

    uint32_t TypeID() const override { return kTxImWidgetTypeID; }
    // Adds nothing: the text part stays the only child.
    error AddChild(CWidget* child, int32_t update) override;
    // Reads the block (no hierarchy: 'hier' is ignored), then the image or image list
    // and the text list it names ("TxImWidget text list failed." when that cannot be
    // loaded: the widget goes on without it).
    error ReadData(fCStream* stream) override;

    virtual CText* Text() const { return mTextPart.Text(); }
    virtual fCString String() const { return mTextPart.String(); }
    virtual error SetString(const fCString& text, int32_t resize, int32_t update);
    virtual error SetText(CText* text, int32_t resize, int32_t update);
    virtual void SetAutoSizeImage(int32_t autoSize) { mTextPart.SetAutoSizeImage(autoSize); }
    virtual int32_t AutoSizeImage() const { return mTextPart.AutoSizeImage(); }
    virtual error SetTextList(CTextList* list) { return mTextPart.SetTextList(list); }
    virtual error SetTextIndex(int32_t index, int32_t resize, int32_t update);
    // A text part without a mask first gets a 4 x 4 size.
    virtual error NextText(int32_t resize, int32_t update);
    virtual CPixel TextColour() const { return mTextPart.GetColour(); }
    // Always 0.
    virtual error SetTextColour(const CPixel& colour, int32_t update);
    virtual const fCString& FontName() const { return mTextPart.FontName(); }
    virtual error SetFontName(const fCString& name, int32_t resize, int32_t update);
    virtual int32_t FontPixelHeight() const { return mTextPart.FontPixelHeight(); }
    virtual error SetFontPixelHeight(int32_t pixels, int32_t resize, int32_t update);
    virtual error SetFontPointHeight(float points, int32_t resize, int32_t update);
    virtual int32_t Justify() const { return mTextPart.Justify(); }
    virtual error SetJustify(int32_t justify, int32_t resize, int32_t update);
    // The style setters re-render the text part with resize and update on, whatever
    // the caller's flags, then lay out or update the widget by them.
    virtual error SetStyle(int32_t bold, int32_t italic, int32_t underline, int32_t resize, int32_t update);
    virtual error SetBold(int32_t bold, int32_t resize, int32_t update);
    virtual error SetItalic(int32_t italic, int32_t resize, int32_t update);
    virtual error SetUnderline(int32_t underline, int32_t resize, int32_t update);
    // The scale setters re-render the text part only; the widget is not laid out.
    virtual float KerningScale() const { return mTextPart.KerningScale(); }
    virtual error SetKerningScale(float scale, int32_t resize, int32_t update);
    virtual float LineSpaceScale() const { return mTextPart.LineSpaceScale(); }
    virtual error SetLineSpaceScale(float scale, int32_t resize, int32_t update);
    virtual float Aspect() const { return mTextPart.Aspect(); }
    virtual error SetAspect(float aspect, int32_t resize, int32_t update);

    CTextRenderer& TextRenderer() { return mTextPart.TextRenderer(); }
    CTxWidget& TextPart() { return mTextPart; }

    // The text image widget's chunks ("TxWidget ..." texts); every other tag goes to
    // the image widget's parser. 'fjst' "left" puts the text part at the left edge,
    // "centre" centres it; the renderer's justification is left alone.
    error ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder);

protected:
    // After a text part operation: lays the widget out (resize) or updates the window.
    error Finish(int32_t resize, int32_t update);

    CTxWidget mTextPart;
};
