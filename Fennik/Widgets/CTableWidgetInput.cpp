/*
 * Turns mouse input on a table into selection, scrolling and a highlighted row under the mouse. A
 * click is offered to the target first, then changes the selection, then is reported again, and an
 * error from the target ends that sequence. The rollover row is polled on each heartbeat rather
 * than set by mouse events, and it is shared with the switch that turns rollover off.
 */
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CTableWidget.h"
#include "platform/Input.h"

namespace {

// The window root's widget under the mouse, or null.
CWidget* RolloverWidgetOf(CWidget* widget)
{
    auto* root = dynamic_cast<CBackdrop*>(widget->GetRootWidget());
    return root ? root->GetRolloverWidget() : nullptr;
}

} // namespace

error CTableWidget::OnLButtonDown(CWidget*& out, fCPoint& point)
{
    out = this;
    // The target receives the address of this local, so the pointer is good only during the
    // notification. The range check comes afterwards and therefore tests whatever the target left
    // in the cell.
    CTableCell cell{ColumnAtXPos(point.x), RowAtYPos(point.y)};
    error r = NotifyTarget(kMsgTableClickBefore, reinterpret_cast<int64_t>(&cell));
    if (r == kErrHandled)
        return kNoErr;
    if (r)
        return r;
    if (cell.column < 0 || cell.column >= mColumns.count || cell.row < 0 || cell.row >= mRows.count) {
        // A click outside the cells still reports a selection change, but no click-after message
        // follows.
        SelectAllRows(0, 1);
        return NotifyTarget(kMsgTableSelectionChanged, 0);
    }
    if (mAutoSelectRow) {
        // Command is Ctrl on a PC keyboard.
        const bool command = (platform::CurrentModifiers() & platform::kModifierCommand) != 0;
        if (!command) {
            SelectOnlyRow(cell.row, 1);
        } else if (!mMultiSelect) {
            SelectRow(cell.row, 1);
        } else {
            mRows[cell.row]->selected = mRows[cell.row]->selected ? 0 : 1;
            if (error err = RedrawRow(cell.row, 1))
                return err;
        }
        if (error err = NotifyTarget(kMsgTableSelectionChanged, 0))
            return err;
    }
    return NotifyTarget(kMsgTableClickAfter, reinterpret_cast<int64_t>(&cell));
}

error CTableWidget::OnMouseWheel(CWidget*& out, fCPoint amount, fCPoint&)
{
    CWidget* under = RolloverWidgetOf(this);
    // A focusable widget under the mouse takes precedence: the table doesn't scroll and leaves out
    // unchanged.
    if (under && under != this && under->CanGetFocus())
        return kNoErr;
    const int32_t step = mWheelScrollLines * mRowHeight;
    VScrollTo(amount.y <= 0 ? mYOffset + step : mYOffset - step, 1);
    out = this;
    return kNoErr;
}

error CTableWidget::OnHeartbeat()
{
    // The rollover row follows the mouse, whose moves wake the loop.
    CTickDue::Idle();
    if (!mAutoRollover)
        return kNoErr;
    int32_t row = kTableNoRolloverRow;
    if (RolloverWidgetOf(this) == this) {
        double x = 0;
        double y = 0;
        platform::LastMousePosition(x, y);
        fCPoint mouse{int32_t(x), int32_t(y)};
        ScreenToLocal(mouse);
        row = RowAtYPos(mouse.y);
        // With 5 rows, a mouse over row index 5 or above the top edge yields no rollover row.
        if (row >= mRows.count || mouse.y < 0)
            row = kTableNoRolloverRow;
    }
    if (row != mRolloverRow) {
        const int32_t old = mRolloverRow;
        // The old band is invalidated without an update, so both bands repaint together in the
        // update requested below.
        if (old != kTableNoRolloverRow)
            InvalidateLocalRect(RowBand(old), 0);
        mRolloverRow = row;
        if (row != kTableNoRolloverRow)
            InvalidateLocalRect(RowBand(row), 1);
        else
            Update();
    }
    return kNoErr;
}

void CTableWidget::SetAutoRollover(int32_t flag, int32_t update)
{
    mAutoRollover = flag;
    if (!flag && mRolloverRow != kTableNoRolloverRow)
        InvalidateLocalRect(RowBand(mRolloverRow), update);
    mRolloverRow = kTableNoRolloverRow;
}
