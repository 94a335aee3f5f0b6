/*
 * Runs a one-line text field in which mCaret and mAnchor are positions between characters, equal
 * when nothing is selected, and mStops holds the x of each position. Keys, mouse and clipboard
 * calls change that pair or the text; after a text change RecalcCaretPositions must rebuild mStops
 * before ScrollToCaret or the drawing reads it. InvalidateCaret is called before a change to mark
 * the old caret area and again after it to mark the new one. Drawing lets CTxImWidget paint the
 * text, then inverts the pixels under the selection or the caret, whose blink OnHeartbeat drives.
 */
#include "Fennik/Widgets/CTxEdWidget.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "Fennik/App/AppMessages.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/App/CAppWindow.h"
#include "Fennik/App/CWindowBase.h"
#include "Fennik/App/fCWindowRoot.h"
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/TabletIO/CTabletState.h"
#include "Fennik/Widgets/ImageWidgetData.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "Fennik/Widgets/WidgetData.h"

namespace {

// The caret keys are consecutive, so OnKeyDown can test them as one range from kKeyLeft to
// kKeyPageDown. They lie above 0xFFFF0000, which keeps them out of its range of typed characters.
constexpr uint32_t kKeyLeft = 0xFFFFFF00;
constexpr uint32_t kKeyRight = 0xFFFFFF01;
constexpr uint32_t kKeyUp = 0xFFFFFF02;
constexpr uint32_t kKeyDown = 0xFFFFFF03;
constexpr uint32_t kKeyHome = 0xFFFFFF04;
constexpr uint32_t kKeyEnd = 0xFFFFFF05;
constexpr uint32_t kKeyPageUp = 0xFFFFFF06;
constexpr uint32_t kKeyPageDown = 0xFFFFFF07;

CAppMac* AppMac()
{
    // The cast gives null when there is no application object or it is of another class, so each
    // caller tests the result.
    return dynamic_cast<CAppMac*>(GetAppBase());
}

int32_t ShiftDown()
{
    CAppMac* app = AppMac();
    return app ? app->IsShiftDown() : 0;
}

int32_t CommandDown()
{
    CAppMac* app = AppMac();
    return app ? app->IsCommandDown() : 0;
}

void SetTabletMode(int32_t mode)
{
    if (CAppBase* app = GetAppBase())
        if (CTabletState* tablet = app->GetTabletState())
            tablet->SetMode(mode);
}

// The unit at i, 0 past the end.
char16_t UnitAt(const fCString& text, int32_t i)
{
    // MoveCaret's word scans may ask for the position after the last character; the 0 returned
    // there is not a space, so it ends a run of spaces.
    return i >= 0 && i < text.GetLength() ? text[i] : u'\0';
}

// A decimal text as an integer, rounded half away from zero, read in the "C" way
// whatever the user's locale; false outside 32 bits.
bool RoundedInteger(const fCString& text, int32_t& out)
{
    // from_chars works on bytes, so each 16-bit unit is narrowed to one. That keeps only ASCII
    // intact, which is why SetString lets IsDecimalNumber approve the text first.
    std::string ascii;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        ascii.push_back(char(text[i]));
    double value = 0.0;
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    if (std::from_chars(first, last, value).ec != std::errc())
        return false;
    // round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    const double rounded = std::round(value);
    // The range is checked before the cast because converting a double outside int32_t is
    // undefined. The negated form also turns away NaN, for which both comparisons are false.
    if (!(rounded >= double(std::numeric_limits<int32_t>::min()) &&
          rounded <= double(std::numeric_limits<int32_t>::max())))
        return false;
    out = int32_t(rounded);
    return true;
}

} // namespace

CTxEdWidget::CTxEdWidget()
{
    mType = kTxEdWidgetTypeID;
    mBlink.mMode = kEaseLinear;
    SetEventMask(0xFFFFFFFF, 0);
    SetCanGetFocus(1);
    WidgetLayoutInfo& layout = mTextPart.GetLayoutInfo();
    layout.xCentred = 0;
    // Two pixels of margin at the left; ScrollToCaret goes back to the same value when the text
    // fits the field.
    layout.x = 2.0f;
}

CTxEdWidget::~CTxEdWidget()
{
    // A drag loop in OnLButtonDown may still be running further up the stack. Its local flag is
    // set here so that it returns without touching the deleted object.
    if (mGoneFlag)
        *mGoneFlag = 1;
}

CTxEdWidget* CTxEdWidget::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CTxEdWidget>(id, stream, index);
}

CTxEdWidget* CTxEdWidget::NewFromResName(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CTxEdWidget>(name, stream, index);
}

int32_t CTxEdWidget::IsMainFocus() const
{
    CAppWindow* window = GetAppWindow();
    fCWindowRoot* root = window ? window->GetRootWidget() : nullptr;
    // The focus target is held as an fCCmdTarget pointer, so this is converted to that base before
    // the comparison. Without a window or a root the answer is 0.
    return root && root->GetFocusTarget() == static_cast<const fCCmdTarget*>(this);
}

// ---- geometry --------------------------------------------------------------------------------

void CTxEdWidget::CaretSpan(int32_t& top, int32_t& bottom)
{
    // The caret is one text line high and centred in the image: height 20 and line height 14 give
    // top 3 and bottom 17.
    const float h = Image() ? float(Image()->GetHeight()) : 0.0f;
    const float lh = TextRenderer().mLineHeight;
    top = RoundHalfAway((h - lh) * 0.5f);
    bottom = RoundHalfAway((h + lh) * 0.5f);
}

fCRect CTxEdWidget::CaretRect()
{
    int32_t top = 0, bottom = 0;
    CaretSpan(top, bottom);
    const int32_t left = mTextPart.GetRect().left;
    // The two-pixel bar straddles its stop: a stop at 30 gives 29 to 31. Position 0 starts at the
    // text's left edge instead, and the test for an empty table keeps mStops from being indexed
    // when there is no text.
    const int32_t c = mStops.empty() || mCaret == 0 ? 0 : mStops[size_t(mCaret)] - 1;
    return fCRect(left + c, top, left + c + 2, bottom);
}

// mStops must not be empty and both positions must be inside it; InvalidateCaret and DrawCaret
// test for that first. The caret may stand on either side of the anchor, hence the min and max.
fCRect CTxEdWidget::SelectionRect()
{
    int32_t top = 0, bottom = 0;
    CaretSpan(top, bottom);
    const int32_t left = mTextPart.GetRect().left;
    return fCRect(left + mStops[size_t(std::min(mCaret, mAnchor))], top,
                  left + mStops[size_t(std::max(mCaret, mAnchor))], bottom);
}

// Takes x relative to the text part's left edge and returns the caret position nearest to it,
// leaning to the left: the next position is chosen only from about 60% of a character's width.
// With stops 0, 10, 20, x = 5 gives 5 + 4 < 10 and so position 0, while x = 7 gives position 1.
int32_t CTxEdWidget::StopAt(int32_t x)
{
    const int32_t n = int32_t(mStops.size());
    if (n == 0)
        return 0;
    const fCRect& part = mTextPart.GetRect();
    if (x >= part.right - part.left)
        return n - 1;
    if (x < 1)
        return 0;
    for (int32_t i = 1; i < n; ++i)
        if (float(x) + 0.4f * float(mStops[size_t(i)] - mStops[size_t(i - 1)]) < float(mStops[size_t(i)]))
            return i - 1;
    return n - 1;
}

error CTxEdWidget::RecalcCaretPositions()
{
    // Empty text leaves the table empty instead of holding a single stop. The other methods
    // therefore read an empty mStops as a caret at position 0.
    if (!Image() || !Text() || String().GetLength() == 0) {
        mCaret = mAnchor = 0;
        mStops.clear();
        return kNoErr;
    }
    const fCString text = String();
    if (error err = TextRenderer().GetCharPositions(text, mStops, 0)) {
        // A failed measurement also empties the table, so that stops of an earlier text are not
        // used with the new one.
        mStops.clear();
        mCaret = mAnchor = 0;
        return err;
    }
    const int32_t length = text.GetLength();
    // The length itself is a valid position, the one after the last character. Callers may set the
    // pair before the text is stored; a position beyond the text is pulled back here.
    mCaret = std::clamp(mCaret, 0, length);
    mAnchor = std::clamp(mAnchor, 0, length);
    return kNoErr;
}

// Justification 0 places the text at the left, 1 at the right and other values in the centre.
void CTxEdWidget::PlaceText(int32_t justification)
{
    WidgetLayoutInfo& layout = mTextPart.GetLayoutInfo();
    layout.xFromFarEdge = justification == 1;
    layout.xAtRightEdge = justification == 1;
    layout.xCentred = justification != 0 && justification != 1;
}

void CTxEdWidget::PlaceTextAt(int32_t x)
{
    // Scrolling needs a plain left offset, so the layout is switched to left placement.
    // mJustification is left alone, and ScrollToCaret uses it to restore the wanted placement once
    // the text fits.
    PlaceText(0);
    mTextPart.GetLayoutInfo().x = float(x);
    mTextPart.RecalcLayout(0);
}

error CTxEdWidget::ScrollToCaret(int32_t position)
{
    const int32_t last = int32_t(mStops.size()) - 1;
    const int32_t p = std::clamp(position, 0, std::max(last, 0));
    const int32_t x0 = mStops.empty() ? 0 : mStops[size_t(p)];
    // x1 is the stop after the caret, so the character to the caret's right is brought into view
    // with it. At the end of the text there is none and x1 equals x0.
    const int32_t x1 = mStops.empty() || p >= last ? x0 : mStops[size_t(p + 1)];
    const fCRect& part = mTextPart.GetRect();
    const int32_t left = part.left, right = part.right;
    const int32_t width = Width();
    const int32_t textWidth = right - left;
    // The caret is at or beyond the left edge: the text moves so that the caret stands at 2. With
    // left -40 and x0 30 the caret is at -10, and the new offset is -28.
    if (x0 + left <= 1) {
        PlaceTextAt(2 - x0);
    } else if (x1 + left > width - 2) {
        // The next stop is too far right: the text moves so that it stands 2 pixels inside the
        // edge. For width 100, left 2 and x1 160, the offset becomes -62 and the stop lands on 98.
        PlaceTextAt(width - x1 - 2);
    } else if (textWidth > width) {
        // The caret is visible but the text is wider than the field, so no gap may stay open at
        // either end, such as one left by deleting characters near the end.
        if (right < width)
            PlaceTextAt(width - textWidth);
        else if (left > 0)
            PlaceTextAt(2);
    } else if (textWidth < width) {
        mTextPart.GetLayoutInfo().x = 2.0f;
        PlaceText(mJustification);
    }
    return kNoErr;
}

error CTxEdWidget::SetJustify(int32_t justify, int32_t resize, int32_t update)
{
    mTextPart.GetLayoutInfo().x = 0.0f;
    mJustification = justify;
    PlaceText(justify);
    // resize wins over update: update is looked at only when no new layout was asked for.
    if (resize)
        return RecalcLayout(0);
    if (update && Image())
        return InvalidateCaret(1);
    return kNoErr;
}

// ---- caret drawing and blink -------------------------------------------------------------------

error CTxEdWidget::InvalidateCaret(int32_t restart)
{
    // Callers pass 0 before they change the caret or the selection, which marks the old area, and
    // usually 1 afterwards, which marks the new area and restarts the blink so that the caret
    // stays visible while the user works.
    if (restart) {
        mBlink.mTimer.Reset();
        mBlink.mRunning = 1;
        // The restarted clock reads 0: the caret shows at once.
        mBlinkPhase = 0;
    }
    if (!Image())
        return kNoErr;
    if (!mStops.empty() && HasSelection())
        InvalidateLocalRect(SelectionRect(), 0);
    InvalidateLocalRect(CaretRect(), restart);
    return kNoErr;
}

error CTxEdWidget::OnHeartbeat()
{
    // Only the field with the main focus blinks; the others ask for no early tick.
    if (!IsMainFocus()) {
        CTickDue::Idle();
        return kNoErr;
    }
    const float value = mBlink.mRunning ? mBlink.Evaluate() : mBlink.mEnd;
    // The blink value is cut to a whole phase, and DrawCaret shows the caret in phase 0 only. A
    // redraw is asked for just when the phase changes, not at each tick.
    const int32_t phase = int32_t(value);
    if (phase != mBlinkPhase) {
        mBlinkPhase = phase;
        if (Image())
            InvalidateLocalRect(CaretRect(), 1);
    }
    AskForNextBlink();
    return kNoErr;
}

void CTxEdWidget::AskForNextBlink()
{
    if (!mBlink.mRunning) {
        CTickDue::Idle();
        return;
    }
    // A stepped blink changes only where its clock crosses a step: the tick is
    // needed just past the next crossing. An unstepped one changes all the time.
    const float step = mBlink.mSteps > 0.0f ? mBlink.mPeriod / mBlink.mSteps : 0.0f;
    // Steps shorter than a millisecond, or no steps at all, ask for the very next tick. The test
    // also keeps the division below away from a zero step.
    if (!(step >= 1.0f)) {
        CTickDue::Now();
        return;
    }
    const uint32_t elapsed = mBlink.mTimer.GetElapsed();
    // With a step of 500 and 1230 elapsed, floor(2.46) + 1 = 3 puts the next crossing at 1500, so
    // the tick is asked for in 271 ms. The extra millisecond lands it past the crossing, where the
    // phase has changed.
    const double next = (std::floor(double(elapsed) / double(step)) + 1.0) * double(step);
    CTickDue::InMilliseconds(uint32_t(std::ceil(next)) - elapsed + 1u);
}

error CTxEdWidget::Invert(const fCRect& rect, CImage* image)
{
    if (rect.IsEmpty())
        return kNoErr;
    CImNav nav(image, rect);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    for (int32_t y = 0; y < nav.mHeight; ++y) {
        CPixel* row = nav.Row(y);
        // Flipping the low 24 bits leaves the top byte as it was. A second pass over the same
        // pixel brings the old colour back, so an area may be inverted only once per drawing.
        for (int32_t x = 0; x < nav.mWidth; ++x)
            row[x].value ^= 0x00FFFFFFu;
    }
    return kNoErr;
}

error CTxEdWidget::DrawCaret(const fCRect& rect, CImage* image, int32_t)
{
    if (!image || !Image() || !IsVisible() || !IsMainFocus())
        return kNoErr;
    // rect is in the coordinates that Position() is given in, while the caret and selection
    // rectangles are local. Moving the image's origin by the position lets the local ones be used
    // directly; the origin is put back below even when Invert fails.
    const fCPoint position = Position();
    const fCRect local = rect - position;
    const fCPoint saved = image->GetOrigin();
    image->SetOrigin(saved + position);
    error err = kNoErr;
    if (!mStops.empty() && HasSelection()) {
        fCRect r = SelectionRect();
        // Only the part being redrawn has fresh pixels. Outside it the old inversion is still in
        // the image, and a second one would erase it.
        r.Intersect(local);
        // While something is selected the inverted selection stands in for the caret, whatever the
        // blink phase.
        err = Invert(r, image);
    } else if (mBlinkPhase == 0) {
        fCRect r = CaretRect();
        r.Intersect(local);
        err = Invert(r, image);
    }
    image->SetOrigin(saved);
    return err;
}

error CTxEdWidget::Draw(const fCRect& rect, CImage* image, int32_t opacity)
{
    if (error err = CTxImWidget::Draw(rect, image, opacity))
        return err;
    if (GetOpaqueBlit())
        return kNoErr;
    return DrawCaret(rect, image, opacity);
}

error CTxEdWidget::DrawOpaque(const fCRect& rect, CImage* image, int32_t opacity, fCRect& covered)
{
    if (error err = CTxImWidget::DrawOpaque(rect, image, opacity, covered))
        return err;
    // Only what the opaque pass drew: the rest is drawn (and inverted) by Draw, and
    // inverting an area twice would undo it.
    if (covered.IsEmpty())
        return kNoErr;
    // covered is local to the widget; adding the position gives the form of rectangle that
    // DrawCaret expects and subtracts again.
    return DrawCaret(covered + Position(), image, opacity);
}

// ---- selection ---------------------------------------------------------------------------------

error CTxEdWidget::SelectAll(int32_t update)
{
    if (error err = RecalcCaretPositions())
        return err;
    if (error err = InvalidateCaret(0))
        return err;
    mAnchor = 0;
    // The last stop belongs to the position after the text, so "abc" with four stops puts the
    // caret at 3. The max keeps an empty table at 0.
    mCaret = std::max(int32_t(mStops.size()) - 1, 0);
    OnHeartbeat();
    return InvalidateCaret(update);
}

error CTxEdWidget::ClearSelection(int32_t update)
{
    if (error err = InvalidateCaret(0))
        return err;
    // The selection collapses onto the caret, the end that moved last, not onto the anchor.
    mAnchor = mCaret;
    OnHeartbeat();
    return InvalidateCaret(update);
}

error CTxEdWidget::SetCaret(uint32_t position, int32_t keepAnchor, int32_t update)
{
    if (!Text() || mStops.empty())
        return kNoErr;
    // position is unsigned, so a negative value passed in becomes a huge one and is refused here
    // as well. Keeping the anchor stretches the selection to the new position.
    if (position >= mStops.size())
        return kErrHandled;
    mCaret = int32_t(position);
    if (!keepAnchor)
        mAnchor = mCaret;
    ScrollToCaret(mCaret);
    Invalidate(update);
    return kNoErr;
}

fCString CTxEdWidget::GetSelectedText(int32_t allIfNone) const
{
    if (!Text())
        return fCString();
    const fCString text = String();
    if (mCaret == mAnchor)
        return allIfNone ? text : fCString();
    const int32_t start = std::min(mCaret, mAnchor);
    return text.Mid(start, std::max(mCaret, mAnchor) - start);
}

error CTxEdWidget::DeleteSelection(int32_t clearAllIfNone, int32_t update)
{
    if (!Text()) {
        if (update)
            Update();
        return kNoErr;
    }
    fCString text = String();
    if (HasSelection()) {
        const int32_t start = std::min(mCaret, mAnchor);
        text.Delete(start, std::max(mCaret, mAnchor) - start);
        mCaret = mAnchor = start;
    } else {
        if (clearAllIfNone)
            text.Empty();
        // With nothing selected the caret goes to the start, whether or not the text was cleared.
        mCaret = mAnchor = 0;
    }
    // The base class's version is called by name: this class's own SetString would apply the
    // numeric rule and select the whole text.
    if (error err = CTxImWidget::SetString(text, 1, update))
        return err;
    return RecalcCaretPositions();
}

// The new text takes the place of the selection, or goes in at the caret. In "abcdef" with anchor
// 1 and caret 4, "XY" gives "aXYef" with the caret at 3. The length limit is not applied here;
// Paste trims its text before calling.
error CTxEdWidget::ReplaceSelection(const fCString* text, int32_t update)
{
    if (!text)
        return DeleteSelection(0, update);
    if (Text()) {
        fCString result = String();
        if (HasSelection()) {
            const int32_t start = std::min(mCaret, mAnchor);
            result.Delete(start, std::max(mCaret, mAnchor) - start);
            mCaret = mAnchor = start;
        }
        result.Insert(*text, mCaret);
        if (error err = CTxImWidget::SetString(result, 1, update))
            return err;
        mCaret += text->GetLength();
    } else {
        if (error err = CTxImWidget::SetString(*text, 1, update))
            return err;
        mCaret = text->GetLength();
    }
    mAnchor = mCaret;
    // The caret already points into the new text and may lie beyond the old table, so the stops
    // are rebuilt before scrolling.
    error err = RecalcCaretPositions();
    if (!err)
        ScrollToCaret(mCaret);
    return err;
}

// ---- clipboard ---------------------------------------------------------------------------------

error CTxEdWidget::Copy()
{
    const fCString text = GetSelectedText(0);
    if (text.GetLength() == 0)
        return kNoErr;
    CAppBase* app = GetAppBase();
    error err = app ? app->SetClipboardText(text) : kErrObjectCreation;
    if (err)
        ReportError(err, "Failed to copy the requested text.");
    return err;
}

error CTxEdWidget::Cut()
{
    const fCString text = GetSelectedText(0);
    if (text.GetLength() == 0)
        return kNoErr;
    CAppBase* app = GetAppBase();
    error err = app ? app->SetClipboardText(text) : kErrObjectCreation;
    if (err) {
        ReportError(err, "Failed to cut the requested text.");
        return err;
    }
    // The text is removed only once the clipboard has taken it, so a failed cut loses nothing.
    return DeleteSelection(0, 1);
}

error CTxEdWidget::Paste()
{
    CAppBase* app = GetAppBase();
    if (!app)
        return kNoErr;
    fCString text;
    error err = app->GetClipboardText(text);
    // This result is taken as nothing to paste and passes without a report; other errors are
    // reported.
    if (err == kErrHandled)
        return kNoErr;
    if (err) {
        ReportError(err, "Failed to paste clipboard text.");
        return err;
    }
    // One line, and no more than the field holds.
    for (int32_t i = 0; i < text.GetLength(); ++i)
        if (text[i] == u'\n' || text[i] == u'\r') {
            text.KeepMid(0, i);
            break;
        }
    // The selection will be replaced, so it does not count against the limit: 40 characters with
    // 10 selected keep 30, and the paste may add kMaxLength - 30.
    const int32_t kept = (Text() ? String().GetLength() : 0) - std::abs(mCaret - mAnchor);
    const int32_t room = std::max(kMaxLength - kept, 0);
    if (text.GetLength() > room)
        text.KeepMid(0, room);
    if (text.GetLength() == 0)
        return kNoErr;
    if (mNumeric && !AcceptsNumber(text))
        return kNoErr;
    ReplaceSelection(&text, 1);
    return kNoErr;
}

error CTxEdWidget::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    switch (id) {
    case kMsgCut:
        return Cut();
    case kMsgCopy:
        return Copy();
    case kMsgPaste:
        return Paste();
    default:
        return CTxImWidget::HandleMessage(id, sender, arg, perform);
    }
}

// ---- typing ------------------------------------------------------------------------------------

bool CTxEdWidget::AcceptsNumber(const fCString& text) const
{
    if (mDecimalsAllowed)
        return text.IsNumber() || text.IsDecimalNumber();
    return text.IsNumber();
}

// Builds the text as it would be with ch typed. With apply 0 the caret and anchor stay untouched,
// which lets OnKeyDown test a candidate first; with apply 1 they move behind the new character. In
// "abcd" with anchor 1 and caret 3, typing x gives "axd" and position 2.
error CTxEdWidget::ComposeInsertion(char16_t ch, fCString& out, int32_t apply)
{
    if (!Text()) {
        out = fCString(ch, 1);
        if (apply)
            mCaret = mAnchor = 1;
        return kNoErr;
    }
    out = String();
    int32_t at = mCaret;
    if (HasSelection()) {
        at = std::min(mCaret, mAnchor);
        out.Delete(at, std::max(mCaret, mAnchor) - at);
        if (apply)
            mCaret = mAnchor = at;
    }
    out.Insert(ch, at);
    if (apply) {
        mCaret = at + 1;
        mAnchor = mCaret;
    }
    return kNoErr;
}

error CTxEdWidget::InsertCharacter(char16_t ch)
{
    fCString text;
    if (error err = ComposeInsertion(ch, text, 1))
        return err;
    // No update is asked for here, since OnKeyDown finishes with InvalidateCaret(1).
    CTxImWidget::SetString(text, 1, 0);
    error err = RecalcCaretPositions();
    if (!err)
        ScrollToCaret(mCaret);
    return err;
}

// A selection is removed whole in both directions. Otherwise, for "abc" with the caret at 2,
// backward gives "ac" and caret 1, and forward gives "ab" with the caret still at 2. Backward at
// the start and forward at the end do nothing.
error CTxEdWidget::DeleteCharacter(int32_t backward)
{
    if (!Text())
        return kNoErr;
    fCString text = String();
    if (!HasSelection()) {
        if (text.GetLength() == 0) {
            mCaret = mAnchor = 0;
            return kNoErr;
        }
        if (backward) {
            if (mCaret == 0)
                return kNoErr;
            --mCaret;
            text.Delete(mCaret, 1);
        } else {
            if (mCaret >= text.GetLength())
                return kNoErr;
            text.Delete(mCaret, 1);
        }
        mAnchor = mCaret;
    } else {
        const int32_t start = std::min(mCaret, mAnchor);
        text.Delete(start, std::max(mCaret, mAnchor) - start);
        mCaret = mAnchor = start;
    }
    if (error err = CTxImWidget::SetString(text, 1, 0))
        return err;
    error err = RecalcCaretPositions();
    if (!err)
        ScrollToCaret(mCaret);
    return err;
}

error CTxEdWidget::MoveCaret(uint32_t key)
{
    if (!Text() || mStops.empty())
        return kNoErr;
    const fCString text = String();
    const int32_t last = int32_t(mStops.size()) - 1;
    const int32_t command = CommandDown();
    // Callers have already moved one place left. In "ab cd" from the end, 5 becomes 4; the scan
    // runs back to the space at 2 and steps forward to 3, the start of "cd".
    auto wordLeft = [&](int32_t p) {
        while (p > 0 && UnitAt(text, p) == u' ')
            --p;
        p = std::max(p - 1, 0);
        if (p > 0) {
            while (p > 0 && UnitAt(text, p) != u' ')
                --p;
            if (UnitAt(text, p) == u' ')
                p = std::min(p + 1, last);
        }
        return p;
    };
    // Goes past the rest of the word and the spaces after it. In "ab cd" from 0, the caller's step
    // gives 1 and the scan ends at 3.
    auto wordRight = [&](int32_t p) {
        while (p < last && UnitAt(text, p) != u' ')
            ++p;
        while (p < last && UnitAt(text, p) == u' ')
            ++p;
        return p;
    };
    // The field has a single line, so up and down act as left and right.
    const bool left = key == kKeyLeft || key == kKeyUp;
    const bool right = key == kKeyRight || key == kKeyDown;
    // With Shift only the caret moves; the anchor stays and the selection grows or shrinks.
    // Without it the anchor follows the caret at the end of the method.
    if (ShiftDown()) {
        if (left) {
            mCaret = std::max(mCaret - 1, 0);
            if (command)
                mCaret = wordLeft(mCaret);
        } else if (right) {
            mCaret = std::min(mCaret + 1, last);
            if (command)
                mCaret = wordRight(mCaret);
        } else if (key == kKeyHome || key == kKeyPageUp) {
            mCaret = 0;
        } else if (key == kKeyEnd || key == kKeyPageDown) {
            mCaret = last;
        }
        ScrollToCaret(mCaret);
        return kNoErr;
    }
    if (left) {
        // With a selection the arrow first goes to that side of it instead of moving by one: for
        // anchor 2 and caret 5, left gives 2 and right gives 5.
        mCaret = HasSelection() ? std::min(mCaret, mAnchor) : std::max(mCaret - 1, 0);
        if (command)
            mCaret = wordLeft(mCaret);
    } else if (right) {
        mCaret = HasSelection() ? std::max(mCaret, mAnchor) : std::min(mCaret + 1, last);
        if (command)
            mCaret = wordRight(mCaret);
    } else if (key == kKeyHome || key == kKeyPageUp) {
        mCaret = 0;
    } else if (key == kKeyEnd || key == kKeyPageDown) {
        mCaret = last;
    }
    ScrollToCaret(mCaret);
    mAnchor = mCaret;
    return kNoErr;
}

error CTxEdWidget::OnKeyDown(CWidget*& out, int32_t key)
{
    // A widget already in out has taken the key.
    if (out)
        return kNoErr;
    if (!GetParent() || GetParent()->GetFocusChild() != this || !IsMainFocus())
        return kNoErr;
    if (error err = InvalidateCaret(0))
        return err;
    const uint32_t k = uint32_t(key);
    if (!CommandDown()) {
        if ((k >= 0x20 && k <= 0x7E) || (k >= 0x80 && k < 0xFFFF0000u)) {
            // The key is claimed before the tests below, so a character that is refused still
            // counts as taken.
            out = this;
            const char16_t ch = char16_t(k & 0xFFFF);
            fCString candidate;
            ComposeInsertion(ch, candidate, 0);
            // Beyond the field's length, or no number in a numeric field: dropped.
            if (candidate.GetLength() > kMaxLength)
                return kNoErr;
            if (mNumeric) {
                // A number must be allowed to be unfinished while it is typed: "3." is judged as
                // "3.0". The added 0 is only in the candidate and never reaches the field.
                candidate.AppendUnit(u'0');
                if (!AcceptsNumber(candidate))
                    return kNoErr;
            }
            if (error err = InsertCharacter(ch))
                return err;
        } else if (k == 127 || k == 8) {
            out = this;
            // Code 8 deletes before the caret, 127 the character after it.
            if (error err = DeleteCharacter(k == 8))
                return err;
        } else if (k >= kKeyLeft && k <= kKeyPageDown) {
            out = this;
            if (error err = MoveCaret(k))
                return err;
        } else if (k == 13 || k == 11 || k == 27) {
            // The key is the field's whatever a listener answers.
            out = this;
            if (gApp)
                gApp->SendMessage(k == 27 ? kMsgTextCancel : kMsgTextCommit, this, 0);
            return kNoErr;
        } else {
            return kNoErr;
        }
    } else if (k >= kKeyLeft && k <= kKeyPageDown) {
        // The word steps: Command with the caret keys.
        out = this;
        if (error err = MoveCaret(k))
            return err;
    } else {
        switch (k) {
        case 'A':
        case 'a':
            SelectAll(1);
            break;
        case 'C':
        case 'c':
            Copy();
            break;
        case 'V':
        case 'v':
            Paste();
            break;
        case 'X':
        case 'x':
            Cut();
            break;
        default:
            // Other Command keys leave out unset, so they are not claimed by the field.
            return kNoErr;
        }
        out = this;
    }
    return InvalidateCaret(1);
}

error CTxEdWidget::SetString(const fCString& text, int32_t resize, int32_t update)
{
    if (error err = InvalidateCaret(0))
        return err;
    fCString value = text;
    // The cut comes before the numeric test, so that what is tested is what will be stored.
    if (value.GetLength() > kMaxLength)
        value.KeepMid(0, kMaxLength);
    if (mNumeric) {
        if (!mDecimalsAllowed) {
            if (!value.IsNumber()) {
                int32_t rounded = 0;
                // A field without decimals takes a decimal text by rounding it: "2.6" is stored as
                // "3". A refused value returns before the text, the caret or the anchor has
                // changed.
                if (!value.IsDecimalNumber() || !RoundedInteger(value, rounded))
                    return kErrHandled;
                value.SetInteger(rounded);
            }
        } else if (!AcceptsNumber(value)) {
            return kErrHandled;
        }
    }
    if (error err = CTxImWidget::SetString(value, resize, 0))
        return err;
    mCaret = mAnchor = 0;
    error err = SelectAll(update);
    // SelectAll leaves the caret at the end, but the view goes to position 0 so that the beginning
    // of a long text shows.
    if (!err)
        ScrollToCaret(0);
    return err;
}

// ---- mouse -------------------------------------------------------------------------------------

error CTxEdWidget::OnLButtonDown(CWidget*& out, fCPoint& point)
{
    out = this;
    RecalcCaretPositions();
    if (mStops.empty()) {
        mCaret = mAnchor = 0;
        return kNoErr;
    }
    // The count is 0 for a single press, 1 for a second quick one, which selects a word, and 2 for
    // a third, which selects everything. Further quick presses only place the caret. mClicked
    // keeps the timer from being consulted before the first press.
    if (mClicked && int64_t(mClickTimer.GetElapsed()) < mDoubleClickInterval)
        ++mClickCount;
    else
        mClickCount = 0;
    mClicked = 1;
    mClickTimer.Reset();
    if (error err = InvalidateCaret(0))
        return err;
    const fCRect& part = mTextPart.GetRect();
    // The caller's point is changed in place to be relative to the text part, as StopAt needs it.
    point.x -= part.left;
    point.y -= part.top;
    mCaret = mAnchor = StopAt(point.x);
    const fCString text = String();
    const int32_t length = text.GetLength();

    if (mClickCount == 1) {
        int32_t start = 0;
        // A double click on a space selects that space alone: the anchor goes behind it and the
        // caret stays before it. Elsewhere the word is taken: in "ab cd" at position 4, the scans
        // give 3 and 5. The min keeps the backward scan inside the text when the caret is after
        // the last character.
        if (UnitAt(text, mCaret) == u' ') {
            start = mCaret + 1;
        } else {
            for (int32_t i = std::min(mCaret, length - 1); i >= 0; --i)
                if (text[i] == u' ') {
                    start = i + 1;
                    break;
                }
        }
        int32_t end = length;
        for (int32_t i = mCaret; i < length; ++i)
            if (text[i] == u' ') {
                end = i;
                break;
            }
        mAnchor = start;
        mCaret = end;
        return InvalidateCaret(1);
    }
    if (mClickCount == 2) {
        mAnchor = 0;
        mCaret = length;
        return InvalidateCaret(1);
    }
    if (mClickCount == 0) {
        ScrollToCaret(mCaret);
        CAppMac* app = AppMac();
        // The ticks can delete the field (or its pane): the flag says so.
        int32_t gone = 0;
        // A tick may bring another press to this same field and start a second loop inside this
        // one. The earlier flag is kept so that it can be told of a deletion and put back
        // afterwards.
        int32_t* outer = mGoneFlag;
        mGoneFlag = &gone;
        fCPoint last = app ? app->GetMousePosition() : fCPoint(0, 0);
        while (app && app->IsPrimaryButtonDown()) {
            app->RunOneTick();
            if (gone) {
                // From here on the object no longer exists: only locals are used, and the outer
                // loop's flag is passed the news.
                if (outer)
                    *outer = 1;
                return kNoErr;
            }
            const fCPoint mouse = app->GetMousePosition();
            if (mouse == last)
                continue;
            last = mouse;
            fCPoint p = mouse;
            ScreenToLocal(p);
            mTextPart.ParentToLocal(p);
            error err = InvalidateCaret(0);
            if (!err) {
                // Only the caret follows the mouse. The anchor stays where the button went down,
                // so the drag selects the text between them.
                mCaret = StopAt(p.x);
                ScrollToCaret(mCaret);
                err = InvalidateCaret(1);
            }
            if (err) {
                // The flag is a local of this call, so the member must stop pointing to it on each
                // way out where the object still lives.
                mGoneFlag = outer;
                return err;
            }
        }
        mGoneFlag = outer;
    }
    return InvalidateCaret(1);
}

// ---- focus -------------------------------------------------------------------------------------

int32_t CTxEdWidget::DispatchMessage(MessageID id, void* a, int64_t b)
{
    if (id == kMsgFocusLost) {
        if (a == static_cast<void*>(this)) {
            if (error err = ClearSelection(0))
                return err;
            // DrawCaret shows the caret in phase 0 only, so phase 1 hides it.
            mBlinkPhase = 1;
            Invalidate(1);
            if (mNumeric)
                SetTabletMode(0);
        } else if (mNumeric) {
            // Another widget's loss of focus is the moment a numeric field checks whether it has
            // become the target, and if so switches the tablet mode on. Its own loss, above, sets
            // the mode back to 0.
            auto* root = dynamic_cast<fCWindowRoot*>(GetRootWidget());
            if (root && root->GetFocusTarget() == static_cast<fCCmdTarget*>(this))
                SetTabletMode(1);
        }
    }
    return CTxImWidget::DispatchMessage(id, a, b);
}

void CTxEdWidget::ActivateFocus(int32_t notify)
{
    CWidget::ActivateFocus(notify);
    // With the whole text selected on entry, the first character typed replaces it.
    SelectAll(1);
}

// ---- layout data -------------------------------------------------------------------------------

error CTxEdWidget::ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder)
{
    if (tag == FourCC("txcl")) {
        int32_t colour = 0;
        if (error err = ReadWidgetDataLong(data, colour)) {
            ReportError(kErrResourceRead, "TxEdWidget txcl.");
            return err;
        }
        // The cast is unchecked: it relies on ReadData having passed a CTxEdWidgetDataHolder to
        // the block reader.
        static_cast<CTxEdWidgetDataHolder*>(holder)->textColour = CPixel(uint32_t(colour));
        return kNoErr;
    }
    return CTxImWidget::ReadDataChunk(tag, data, holder);
}

error CTxEdWidget::ReadData(fCStream* stream)
{
    CTxEdWidgetDataHolder holder;
    if (error err = ReadWidgetDataBlock(this, stream, &holder, kWidgetBlockMessages))
        return err;
    if (error err = ApplyImageChunks<CImage, fCImageList>(*this, holder, stream, "TxImWidget"))
        return err;
    // The colour goes in before RenderText below, which draws the text picture.
    mTextPart.SetColour(holder.textColour, 1);
    if (holder.textListName.GetLength() > 0) {
        // A field has no text list: the list is declined and deleted.
        CTextList* list = CTextList::NewFromResName(holder.textListName, stream);
        if (!list)
            ReportError(kErrObjectCreation, "TxImWidget text list failed.");
        delete list;
    }
    // The order matters: the text is rendered first, then laid out, and the caret stops are
    // measured last.
    if (mTextPart.Text()) {
        if (error err = mTextPart.RenderText(1, 0))
            return err;
        if (error err = RecalcLayout(0))
            return err;
        return RecalcCaretPositions();
    }
    return kNoErr;
}
