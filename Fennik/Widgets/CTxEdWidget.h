#pragma once

#include <cstdint>
#include <vector>

#include "Fennik/Core/CTimeTrack.h"
#include "Fennik/Core/CTimer.h"
#include "Fennik/Widgets/CTxImWidget.h"

constexpr uint32_t kTxEdWidgetTypeID = FourCC("tewg");

// The single-line text entry field: a text image widget whose image is the field's
// background and whose text part shows the text being edited. It keeps a caret and a
// selection (drawn by inverting the pixels under them, only while the field is the
// main window's focus widget), blinks the caret, takes typing, deletion, caret keys
// and the Ctrl shortcuts for select all, cut, copy and paste, selects with the mouse
// (click and drag, double click a word, triple click everything), scrolls the text
// sideways to keep the caret in view and can accept numbers only. Return sends
// kMsgTextCommit and Escape kMsgTextCancel through the application.
//
// The text holds at most kMaxLength units: typing beyond it is dropped and longer
// texts (pasted or set) are cut. Pasted text ends at its first line end.
class CTxEdWidget : public CTxImWidget
{
public:
    static constexpr int32_t kMaxLength = 1024;

    class CTxEdWidgetDataHolder : public CTxImWidgetDataHolder
    {
    public:
        CPixel textColour = CPixel(0xFF000000);
    };

    CTxEdWidget();
    ~CTxEdWidget() override;

    static CTxEdWidget* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CTxEdWidget* NewFromResName(const fCString& name, fCStream* stream = nullptr,
                                       CResourceIndex* index = nullptr);

    uint32_t TypeID() const override { return kTxEdWidgetTypeID; }
    // Cut, copy and paste for the window's commands; other messages answer 0.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    error OnKeyDown(CWidget*& out, int32_t key) override;
    error OnHeartbeat() override;
    error OnLButtonDown(CWidget*& out, fCPoint& point) override;
    // Losing the focus collapses the selection and hides the caret.
    int32_t DispatchMessage(MessageID id, void* a, int64_t b) override;
    // Gives the focus, then selects everything.
    void ActivateFocus(int32_t notify) override;
    error Draw(const fCRect& rect, CImage* image, int32_t opacity) override;
    error DrawOpaque(const fCRect& rect, CImage* image, int32_t opacity, fCRect& covered) override;
    // The text image widget's reading; 'txcl' gives the text colour, a text list is
    // declined.
    error ReadData(fCStream* stream) override;

    // A numeric field refuses (2) a text that is no number; one without decimals
    // takes a decimal number rounded half away from zero (2 outside 32 bits). The
    // new text is all selected, the view at its start.
    error SetString(const fCString& text, int32_t resize, int32_t update) override;
    // A field has no text list: declined, not owned.
    error SetTextList(CTextList*) override { return kNoErr; }
    int32_t Justify() const override { return mJustification; }
    error SetJustify(int32_t justify, int32_t resize, int32_t update) override;

    void SetBlinkRate(int32_t milliseconds) { mBlink.mPeriod = float(milliseconds); }
    int32_t BlinkRate() const { return int32_t(mBlink.mPeriod); }
    error SelectAll(int32_t update);
    error ClearSelection(int32_t update);
    error Cut();
    error Copy();
    error Paste();
    // 2 for a position past the last stop.
    error SetCaret(uint32_t position, int32_t keepAnchor, int32_t update);
    void SetNumeric(int32_t numeric, int32_t decimals)
    {
        mNumeric = numeric;
        mDecimalsAllowed = decimals;
    }
    // The text that typing ch would give; apply also moves the caret.
    error ComposeInsertion(char16_t ch, fCString& out, int32_t apply);
    error InsertCharacter(char16_t ch);
    error DeleteCharacter(int32_t backward);
    error RecalcCaretPositions();
    error DrawCaret(const fCRect& rect, CImage* image, int32_t opacity);
    error InvalidateCaret(int32_t restart);
    error ScrollToCaret(int32_t position);
    error MoveCaret(uint32_t key);

    void PlaceText(int32_t justification);
    error DeleteSelection(int32_t clearAllIfNone, int32_t update);
    fCString GetSelectedText(int32_t allIfNone) const;
    error ReplaceSelection(const fCString* text, int32_t update);
    error ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder);

    int32_t Caret() const { return mCaret; }
    int32_t Anchor() const { return mAnchor; }
    const std::vector<int32_t>& CaretStops() const { return mStops; }
    int32_t ClickCount() const { return mClickCount; }
    int32_t BlinkPhase() const { return mBlinkPhase; }
    // The stop under an x in the text part's coordinates.
    int32_t StopAt(int32_t x);
    // Whether the field is the focus widget of the main window's root.
    int32_t IsMainFocus() const;

private:
    bool HasSelection() const { return mCaret != mAnchor; }
    // The vertical span and the caret and selection rectangles, in the field's coordinates.
    void CaretSpan(int32_t& top, int32_t& bottom);
    // Says when the blink next changes (CTickDue).
    void AskForNextBlink();
    fCRect CaretRect();
    fCRect SelectionRect();
    error Invert(const fCRect& rect, CImage* image);
    // Whether a numeric field takes the text (also as the candidate of a typed character).
    bool AcceptsNumber(const fCString& text) const;
    // Sets the text part's x position and lays it out.
    void PlaceTextAt(int32_t x);

    int32_t mCaret = 0;
    int32_t mAnchor = 0;
    std::vector<int32_t> mStops;
    CTimeTrack mBlink{0.0f, 100.0f, 500.0f, 2.0f, kTrackBackAndForth, 1};
    int32_t mBlinkPhase = 0;
    int32_t mJustification = 0;
    int32_t mNumeric = 0;
    int32_t mDecimalsAllowed = 1;
    int32_t mDoubleClickInterval = 200;
    CTimer mClickTimer;
    int32_t mClickCount = 0;
    int32_t mClicked = 0; // a first click never counts as a repeat
    // Set by the destructor, so that a drag loop whose ticks delete the field stops.
    int32_t* mGoneFlag = nullptr;
};
