/*
 * Gives each row its own height, taken from the wrapped texts of its cells. MeasureRows stores a
 * row's content height, and positions are found by adding those heights up, less the scroll
 * offset. A change to one row notes the old total height, stores the new height, moves the pixels
 * below and then redraws the row. Changes to the font, the wrap width or the minimum height go
 * through the table-wide SetRowHeight, which measures all rows again.
 */
#include "Fennik/Widgets/CMLTableWidget.h"

#include <algorithm>

error CMLTableRow::InsertCell(int32_t column)
{
    return cells.InsertAt(column, nullptr) ? kErrOutOfMemory : kNoErr;
}

CMLTableWidget::CMLTableWidget()
{
    mType = kMLTableWidgetTypeID;
    mRowTopBuffer = 4;
    mRowBottomBuffer = 4;
    mAutoRollover = 1;
    mRenderer.mWordWrap = 1;
    mSelectedRenderer.mWordWrap = 1;
}

// ---- rows ---------------------------------------------------------------------------------

CMLTableRow* CMLTableWidget::NewMLRow(int32_t index)
{
    auto* row = new CMLTableRow;
    if (!row)
        return nullptr;
    row->height = mRowHeight;
    row->backColour = (index & 1) ? mColour : mAltRowColour;
    if (row->cells.SetSize(mColumns.count, -1)) {
        delete row;
        return nullptr;
    }
    // MeasureRows takes a non-null cell of a text column for a string pointer, so each slot is
    // cleared before the row is measured.
    for (void*& cell : row->cells)
        cell = nullptr;
    return row;
}

error CMLTableWidget::AddRow(int32_t update)
{
    const int32_t index = mRows.count;
    CMLTableRow* row = NewMLRow(index);
    if (!row)
        return kErrOutOfMemory;
    if (mRows.Add(row)) {
        delete row;
        return kErrOutOfMemory;
    }
    MeasureRows(index, -1);
    return NotifyTarget(kMsgTableRowsChanged, update);
}

error CMLTableWidget::InsertRow(int32_t index, int32_t update)
{
    CMLTableRow* row = NewMLRow(index);
    if (!row)
        return kErrOutOfMemory;
    if (mRows.InsertAt(index, row)) {
        delete row;
        return kErrOutOfMemory;
    }
    MeasureRows(index, -1);
    // The rows below move down by the new row's height; its strip is rendered.
    const int32_t t = RowTop(index);
    // In a view 100 high, a row of 28 inserted at 30 moves the 42 lines from 30 on down to 58.
    const int32_t r = RowTotalHeight(index);
    if (Width() > 0 && Height() > 0)
        if (error err = ScrollBuffer(t, Height() - t - r, r, 1, 0))
            return err;
    return NotifyTarget(kMsgTableRowsChanged, update);
}

int32_t CMLTableWidget::RowHeight(int32_t row) const
{
    if (row < 0 || row >= mRows.count)
        return 0;
    return Row(row)->height;
}

int32_t CMLTableWidget::RowHeightSum(int32_t n) const
{
    if (n < 0 || n > mRows.count)
        n = mRows.count;
    int32_t sum = n * (mRowTopBuffer + mRowBottomBuffer);
    for (int32_t i = 0; i < n; ++i)
        sum += Row(i)->height;
    return sum;
}

int32_t CMLTableWidget::RowAtYPos(int32_t y) const
{
    if (y < -mYOffset)
        return -1;
    int32_t bottom = -mYOffset;
    for (int32_t i = 0; i < mRows.count; ++i) {
        bottom += RowTotalHeight(i);
        // A row owns its top line but not the line at its bottom: with an offset of 10 and rows of
        // 28, y 17 finds row 0 and y 18 row 1. Rows of no height are never found.
        if (bottom > y)
            return i;
    }
    return mRows.count;
}

error CMLTableWidget::MeasureRows(int32_t first, int32_t last)
{
    if (last == -1)
        last = first;
    first = std::max(first, 0);
    last = std::min(last, mRows.count - 1);
    for (int32_t i = first; i <= last; ++i) {
        CMLTableRow* row = Row(i);
        int32_t height = mRowHeight;
        for (int32_t column = 0; column < mColumns.count; ++column) {
            const auto* text = static_cast<const char16_t*>(row->cells[column]);
            // The wrap width is the column width less the edge buffer, the same width DrawCell
            // makes its content image for.
            if (!mColumns[column].imageColumn && text)
                height = std::max(
                    height, mRenderer.GetTextHeight(fCString(text), GetColumnWidth(column) - mEdgeBuffer));
        }
        // This also replaces a height given by hand through SetRowHeight, which lasts only until
        // the row is measured again.
        row->height = height;
    }
    return kNoErr;
}

error CMLTableWidget::MoveRowsBelow(int32_t row, int32_t oldTotal)
{
    const int32_t H = Height();
    // Without pixels there is nothing to move; the next OnSize renders and clamps.
    if (Width() <= 0 || H <= 0)
        return kNoErr;
    // The row already has its new height here, but RowTop sums only the rows above it, so b is the
    // old bottom. A row at 20 that grows from 28 to 44 gives delta 16 and b 48.
    const int32_t delta = RowTotalHeight(row) - oldTotal;
    const int32_t b = RowTop(row) + oldTotal;
    if (b >= H || H + delta <= 0) {
        // Nothing of the band stays in view: the rows that come into view below the
        // row's new bottom are rendered.
        fCRect exposed(0, std::max(0, b + delta), Width(), H);
        if (!exposed.IsEmpty()) {
            if (error err = RenderRect(exposed))
                return err;
            InvalidateLocalRect(exposed, 0);
        }
    } else {
        // A row that grew in view exposes its own new lines, which its redraw fills;
        // one that shrank exposes rows at the view's bottom, and one above the view
        // rows at its top: those are rendered here.
        if (error err = ScrollBuffer(b, H - b, delta, delta < 0 || b < 0 ? 1 : 0, 0))
            return err;
    }
    // Content of 150 in a view of 100 allows offsets up to 50, so an offset of 70 is scrolled
    // back.
    const int32_t limit = std::max(0, ContentHeight() - H);
    if (mYOffset > limit)
        return VScrollTo(limit, 0);
    return kNoErr;
}

error CMLTableWidget::SetRowHeight(int32_t row, int32_t height, int32_t update)
{
    const int32_t old = RowTotalHeight(row);
    Row(row)->height = height;
    if (error err = MoveRowsBelow(row, old))
        return err;
    if (row + 1 < mRows.count)
        if (error err = RedrawRow(row + 1, 0))
            return err;
    if (error err = RedrawRow(row, 0))
        return err;
    return NotifyTarget(kMsgTableRowsChanged, update);
}

error CMLTableWidget::SetRowTotalHeight(int32_t row, int32_t totalHeight)
{
    return SetRowHeight(row, totalHeight - mRowTopBuffer - mRowBottomBuffer, 1);
}

void CMLTableWidget::SetRowHeight(int32_t height, int32_t update)
{
    // Row lookups elsewhere divide by it.
    if (height < 1)
        height = 1;
    // The top row must be found with the old heights and offset, before MeasureRows changes the
    // heights.
    const int32_t first = RowAtYPos(0);
    mRowHeight = height;
    if (mRows.count) {
        MeasureRows(0, mRows.count - 1);
        // The offset becomes that row's new top: if row 3 leads and rows go from 28 to 38, it is
        // 114, or less where the content ends sooner. Content shorter than the view gives 0.
        mYOffset = std::max(0, std::min(RowHeightSum(first), ContentHeight() - Height()));
    }
    if (RedrawAll(0))
        return;
    NotifyTarget(kMsgTableRowsChanged, update);
}

error CMLTableWidget::SetRowBackColour(int32_t row, const CPixel& colour, int32_t update)
{
    Row(row)->backColour = colour;
    // Render takes the background from the row record, so the buffer needs no redraw. The text
    // colour is drawn into the cells, which is why SetRowColour redraws the band.
    InvalidateLocalRect(RowBand(row), update);
    return kNoErr;
}

error CMLTableWidget::SetRowColour(int32_t row, const CPixel& colour, int32_t update)
{
    if (row < 0 || row >= mRows.count)
        return kErrGeneric;
    Row(row)->textColour = colour;
    return RedrawRowBand(row, update);
}

error CMLTableWidget::GetRowColour(int32_t row, CPixel& out)
{
    if (row < 0 || row >= mRows.count)
        return kErrGeneric;
    out = Row(row)->textColour;
    return kNoErr;
}

error CMLTableWidget::SetCellText(int32_t row, int32_t column, const fCString& text, int32_t update)
{
    if (mColumns[column].imageColumn)
        return kErrBadParam;
    const int32_t old = RowTotalHeight(row);
    // A text that cannot be stored leaves the cell empty, which is measured and drawn.
    error result = StoreCellText(row, column, text);
    MeasureRows(row, -1);
    if (Width() > 0 && Height() > 0) {
        error err = MoveRowsBelow(row, old);
        // Moving comes first, because a row that grew in view leaves its new lines for RedrawRow
        // to fill.
        if (!err)
            err = RedrawRow(row, 0);
        if (!err)
            err = NotifyTarget(kMsgTableRowsChanged, update);
        if (!result)
            result = err;
    }
    return result;
}

// ---- attributes and columns ---------------------------------------------------------------

error CMLTableWidget::SetTextAttributes(CTextRenderer& renderer, int32_t update)
{
    mRenderer.CopyAttributes(renderer);
    Remeasure(update);
    return kNoErr;
}

error CMLTableWidget::AddColumn(int32_t width, int32_t textColumn, int32_t update)
{
    // The first column stops following the widget's width.
    if (error err = CTableWidget::AddColumn(width, textColumn, update))
        return err;
    // The base class has to run first, since MeasureRows reads the column's width and kind from
    // mColumns.
    Remeasure(update);
    return kNoErr;
}

void CMLTableWidget::SetColumnWidth(int32_t column, int32_t width, int32_t update)
{
    CTableWidget::SetColumnWidth(column, width, update);
    Remeasure(update);
}

error CMLTableWidget::SetColumnIsImage(int32_t column, int32_t isImage, int32_t update)
{
    if (error err = CTableWidget::SetColumnIsImage(column, isImage, update))
        return err;
    // A column turned to images stops counting for the row heights, and one turned to text starts
    // to, so rows may shrink or grow.
    Remeasure(update);
    return kNoErr;
}

error CMLTableWidget::SetColumnEdgeBufferWidth(int32_t width, int32_t update)
{
    if (error err = CTableWidget::SetColumnEdgeBufferWidth(width, update))
        return err;
    Remeasure(update);
    return kNoErr;
}
