// The backdrop's layout data and its software cursors.
#include <cmath>

#include "Fennik/Compositing/CGradient.h"
#include "Fennik/Core/fCAppServices.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CWidgetFactory.h"
#include "Fennik/Widgets/WidgetData.h"

namespace {

// ReadData hands this to ReadWidgetData. The strings are matched to the fields by position, so
// their order must follow sWidgetBlockMessages.
constexpr sWidgetBlockMessages kBackdropBlockMessages = {
    "Error reading backdrop data block size.", "Error setting backdrop memfile size",
    "Error reading backdrop data block.",      "Error rewinding backdrop data block.",
    "Error reading backdrop data chunk type.", "Error parsing backdrop data chunk type.",
    "Error constructing backdrop hierarchy.",
};

// A hot-spot coordinate: decimal text with an optional fraction, truncated toward
// zero; what is no finite number in the 32-bit range gives 0.
int32_t HotSpotCoordinate(const fCString& text)
{
    const double v = double(text.ToFloat());
    // The test has to come before the cast, since converting a NaN or an out-of-range double to
    // int32_t is undefined. The bounds allow for truncation: -2147483648.5 passes and becomes
    // -2147483648, while 2147483648.0 gives 0.
    if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0)
        return 0;
    return int32_t(v);
}

// "name|x,y" into the holder; non-zero when a separator is missing.
error ParseCursorItem(fCString text, CBackdrop::CBWidgetDataHolder& holder)
{
    fCString name, rest, x, y;
    // "hand|4,7.9" gives the name "hand" and the hot spot (4, 7). The second split runs only when
    // the first has filled rest.
    if (text.SplitAt(name, rest, fCString(u"|")) != 0 || rest.SplitAt(x, y, fCString(u",")) != 0)
        return kErrBadParam;
    if (error err = holder.cursorNames.Add(name))
        return err;
    if (error err = holder.cursorHotSpots.Add(fCPoint(HotSpotCoordinate(x), HotSpotCoordinate(y)))) {
        // The two arrays stay in step.
        holder.cursorNames.RemoveAt(holder.cursorNames.count - 1);
        return err;
    }
    return kNoErr;
}

} // namespace

// Works in two stages: ReadDataChunk puts plain values straight into members and leaves resource
// names in the holder, then the names are turned into objects here. A failure returns at once and
// undoes nothing, so an image already set stays when the gradient fails to load.
error CBackdrop::ReadData(fCStream* stream)
{
    CBWidgetDataHolder holder;
    if (error err = ReadWidgetData(this, stream, &holder, kBackdropBlockMessages))
        return err;
    if (!holder.imageName.IsEmpty()) {
        CImage* image = CImage::NewFromRes(holder.imageName, stream);
        if (!image) {
            ReportError(kErrObjectCreation, "Backdrop image load failed!");
            return kErrResourceRead;
        }
        // Passing mStretch back in keeps the current tiling or stretching; the call also deletes a
        // previous image that is not pooled.
        SetBackgroundImage(image, mStretch);
    }
    if (!holder.gradientName.IsEmpty()) {
        CGradient* gradient = CGradient::NewFromRes(holder.gradientName);
        if (!gradient) {
            ReportError(kErrObjectCreation, "Backdrop gradient load failed!");
            return kErrResourceRead;
        }
        // The old gradient goes only after the new one has loaded, so a failed load leaves the
        // backdrop with the gradient it had.
        if (mGradient && !mGradient->GetPooled())
            delete mGradient;
        mGradient = gradient;
    }
    // Cursor widgets come from the application's resource file, whatever stream the
    // block was read from.
    for (int32_t i = 0; i < holder.cursorNames.count; ++i) {
        CWidget* cursor = ConstructWidgetFromStream(nullptr, holder.cursorNames[i]);
        if (!cursor) {
            ReportError(kErrObjectCreation, "Backdrop cursor create failed!");
            return kErrResourceRead;
        }
        if (AddCursor(cursor, holder.cursorHotSpots[i]) != kNoErr) {
            // The list did not take the widget, so it is still owned here.
            delete cursor;
            ReportError(kErrObjectCreation, "Backdrop cursor store failed!");
            return kErrResourceRead;
        }
    }
    // Has to follow the loop, because the search runs over the stored cursors. It compares the
    // name each widget reports for itself, not the resource name from the "curs" item.
    if (!holder.defaultCursorName.IsEmpty() && SetCursorByName(holder.defaultCursorName) != kNoErr) {
        ReportError(kErrBadParam, "Backdrop default cursor init failed!");
        return kErrResourceRead;
    }
    // Done last, so it replaces whatever size mLayout held after the block was read.
    if (holder.fillScreen) {
        mLayout.width = 10000.0f;
        mLayout.height = 10000.0f;
    }
    return kNoErr;
}

error CBackdrop::ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* base)
{
    // Unchecked cast: base must be the CBWidgetDataHolder that ReadData passes in.
    auto& holder = static_cast<CBWidgetDataHolder&>(*base);
    // Reads a value; a failure reports the item's message and returns the read's error.
    auto read = [](error err, const char* message) {
        if (err)
            ReportError(kErrResourceRead, message);
        return err;
    };
    int32_t n = 0;
    float f = 0.0f;
    fCString text;
    switch (tag) {
    case FourCC("colr"):
        if (error err = read(ReadWidgetDataLong(data, n), "Backdrop colr."))
            return err;
        // The 32 bits are kept as read, alpha included; Render forces the alpha to full when it
        // fills with this colour.
        mBackgroundColour = CPixel(uint32_t(n));
        return kNoErr;
    case FourCC("imag"):
        return read(ReadWidgetDataString(data, holder.imageName), "Backdrop imag.");
    case FourCC("grad"):
        return read(ReadWidgetDataString(data, holder.gradientName), "Backdrop grad.");
    case FourCC("grop"):
        if (error err = read(ReadWidgetDataLong(data, n), "Backdrop grop."))
            return err;
        // With 0 Render skips the gradient; with 255 the gradient's own alpha is the weight, and
        // with 127 an opaque gradient colour gets a weight of 127.
        mGradientOpacity = n;
        return kNoErr;
    case FourCC("gran"):
        if (error err = read(ReadWidgetDataFloat(data, f), "Backdrop gran."))
            return err;
        // A fraction of a full turn: 0.25 is 90 degrees. Exactly 0 selects the vertical gradient,
        // and a radial one ignores the angle.
        mGradientAngle = f;
        return kNoErr;
    // The centre is a fraction of the backdrop's size: a grcx of 0.25 on a width of 400 puts it at
    // x = 100. For grac only the value 1 means radial; 2 turns it off just as 0 does.
    case FourCC("grac"):
    case FourCC("grcx"):
    case FourCC("grcy"):
        if (tag == FourCC("grac")) {
            if (error err = read(ReadWidgetDataLong(data, n), "Backdrop grac."))
                return err;
            mRadial = n == 1;
        } else if (error err = read(ReadWidgetDataFloat(data, f),
                                    tag == FourCC("grcx") ? "Backdrop grcx." : "Backdrop grcy.")) {
            return err;
        } else {
            (tag == FourCC("grcx") ? mRadialCentre.x : mRadialCentre.y) = f;
        }
        // ReadData creates the gradient after the chunks, so on a first load there is none yet and
        // nothing to redraw.
        if (mGradient)
            InvalidateContent(0);
        return kNoErr;
    case FourCC("curs"):
        if (error err = read(ReadWidgetDataString(data, text), "Backdrop curs."))
            return err;
        // A malformed item is reported with the same message as a failed read.
        return read(ParseCursorItem(text, holder), "Backdrop curs.");
    case FourCC("dcur"):
        return read(ReadWidgetDataString(data, holder.defaultCursorName), "Backdrop dcur.");
    case FourCC("fscr"):
        if (error err = read(ReadWidgetDataLong(data, n), "Backdrop fscr."))
            return err;
        holder.fillScreen = n == 1;
        return kNoErr;
    case FourCC("whsb"):
        if (error err = read(ReadWidgetDataLong(data, n), "Backdrop whsb."))
            return err;
        mSizeBox = n != 0;
        return kNoErr;
    default:
        return CWidget::ReadDataChunk(tag, data, base);
    }
}

// ---- software cursors -------------------------------------------------------------------

error CBackdrop::AddCursor(CWidget* widget, const fCPoint& hotSpot)
{
    // Marked as held elsewhere, so that replacing the current cursor never deletes it.
    widget->SetPooled(1);
    // On failure the caller still has to dispose of the widget, as ReadData does.
    return mCursors.Add(sBackdropCursor{widget, hotSpot});
}

// Retires the current cursor widget, then installs the new one, or gives the system cursor back
// when widget is null. A pooled widget is merely let go, as the cursor list still refers to it.
void CBackdrop::SetCursor(CWidget* widget, const fCPoint& hotSpot)
{
    if (mCursorWidget) {
        // A cursor hidden through HideCursor is made visible again on its way out. The incoming
        // widget is not shown explicitly below, so without this a listed cursor would still be
        // hidden when chosen again.
        if (mCursorWidget->IsVisible())
            mCursorWidget->Invalidate(0);
        else
            mCursorWidget->SetVisible(1, 0);
        // A widget handed in again is kept, not deleted under the caller.
        if (!mCursorWidget->GetPooled() && mCursorWidget != widget) {
            delete mCursorWidget;
            mCursorWidget = nullptr;
        }
    }
    if (!widget) {
        if (gApp)
            gApp->ShowSystemCursor();
        mCursorWidget = nullptr;
        return;
    }
    if (gApp)
        gApp->HideSystemCursor();
    mCursorWidget = widget;
    widget->SetParent(this);
    mCursorHotSpot = hotSpot;
    widget->Invalidate(0);
    // Reads mCursorWidget and mCursorHotSpot, so both must be set by now.
    UpdateCursorPosition();
}

// The lookups by ID and by name end here too. Valid indices run from 0 to count - 1; others leave
// the current cursor alone.
error CBackdrop::SetCursorByIndex(int32_t index)
{
    if (index < 0 || index >= mCursors.count)
        return kErrBadParam;
    SetCursor(mCursors[index].widget, mCursors[index].hotSpot);
    return kNoErr;
}

// The first match in the order of adding wins when IDs repeat.
error CBackdrop::SetCursorByID(int32_t id)
{
    for (int32_t i = 0; i < mCursors.count; ++i)
        if (mCursors[i].widget->GetID() == id)
            return SetCursorByIndex(i);
    return kErrBadParam;
}

error CBackdrop::SetCursorByName(const fCString& name)
{
    if (name.IsEmpty())
        return kErrBadParam;
    for (int32_t i = 0; i < mCursors.count; ++i) {
        const fCString& own = mCursors[i].widget->GetName();
        // Unnamed widgets are passed over.
        if (!own.IsEmpty() && own == name)
            return SetCursorByIndex(i);
    }
    return kErrBadParam;
}

void CBackdrop::UpdateCursorPosition()
{
    fCPoint p;
    if (!mCursorWidget || !GetLocalMousePosition(p))
        return;
    // Offsets the widget so that its hot spot lies under the mouse: mouse (100, 80) and hot spot
    // (4, 7) give position (96, 73).
    mCursorWidget->SetPosition(p - mCursorHotSpot, 1);
}

// With a cursor widget in place the system cursor is left alone, as SetCursor has already hidden
// it.
void CBackdrop::HideCursor()
{
    if (mCursorWidget)
        mCursorWidget->SetVisible(0, 1);
    else if (gApp)
        gApp->HideSystemCursor();
}

void CBackdrop::ShowCursor()
{
    if (mCursorWidget)
        mCursorWidget->SetVisible(1, 1);
    else if (gApp)
        gApp->ShowSystemCursor();
}

// Answers for the cursor widget if there is one, otherwise for the system cursor; 0 without an
// application.
int32_t CBackdrop::IsCursorShowing() const
{
    if (mCursorWidget)
        return mCursorWidget->IsVisible();
    return gApp ? gApp->IsSystemCursorVisible() : 0;
}
