#include <algorithm>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CMLTableWidget.h"

namespace {

// A scratch image of the size with pixels, or an error.
error MakeScratch(CImage& image, int32_t width, int32_t height)
{
    if (image.GetWidth() != width || image.GetHeight() != height || !CImNav(&image).IsLocked())
        return kErrOutOfMemory;
    return kNoErr;
}

} // namespace

// ---- cells --------------------------------------------------------------------------------

error CMLTableWidget::DrawCell(int32_t row, int32_t column, const fCRect* clip)
{
    const int32_t w = GetColumnWidth(column);
    const int32_t left = ColumnLeft(column);
    const int32_t top = RowTop(row) + mRowTopBuffer;
    const int32_t contentHeight = RowHeight(row) + mRowBottomBuffer;
    fCRect cell(left, top, left + w, top + contentHeight);
    if (clip && !cell.Intersect(*clip))
        return kNoErr;
    if (cell.IsEmpty())
        return kNoErr;
    // Each row has its own height, so the content image is made for the cell.
    const int32_t contentWidth = std::max(1, w - mEdgeBuffer);
    CImage content(contentWidth, contentHeight);
    if (error err = MakeScratch(content, contentWidth, contentHeight))
        return err;
    int32_t shadow = 0;
    if (error err = DrawCellContent(row, column, &content, Row(row)->textColour, shadow))
        return err;
    if (shadow)
        return DrawCellShadow(column, cell, left, top, &content);
    return CopyCellContent(column, cell, left, top, &content);
}

error CMLTableWidget::DrawCellShadow(int32_t column, fCRect& clip, int32_t left, int32_t top, CImage* content)
{
    const int32_t width = std::max(1, GetColumnWidth(column));
    CImage work(width, content->GetHeight());
    if (error err = MakeScratch(work, width, content->GetHeight()))
        return err;
    return ComposeCellShadow(column, clip, left, top, content, &work);
}

// ---- composing ----------------------------------------------------------------------------

error CMLTableWidget::Render(const fCRect& rect, CImage* image, int32_t opacity)
{
    if (opacity == 0)
        return kNoErr;
    fCRect area = rect;
    if (!area.Intersect(
            fCRect(0, 0, std::min(Width(), mBuffer.GetWidth()), std::min(Height(), mBuffer.GetHeight()))))
        return kNoErr;
    CImNav target(image, area);
    CImNav buffer(&mBuffer, area);
    if (!target.IsLocked() || !buffer.IsLocked())
        return kErrOutOfMemory;
    const sRowColours colours = PrepareRowColours(opacity);
    const bool opaque = GetOpaqueBlit() != 0;
    const int32_t height = std::min(target.mHeight, buffer.mHeight);
    const int32_t width = std::min(target.mWidth, buffer.mWidth);
    const int32_t count = mRows.count;
    // Walks the rows down the lines: linesLeft counts the lines of the current row
    // still to come; outside the rows it never reaches 1, so no divider shows there.
    int32_t row = RowAtYPos(area.top);
    const bool inRows = row >= 0 && row < count;
    int32_t linesLeft = inRows ? RowTop(row + 1) - area.top : area.Height() + 1;
    for (int32_t y = 0; y < height; ++y) {
        uint32_t bg = colours.fill;
        if (row >= 0 && row < count) {
            const CMLTableRow* record = Row(row);
            if (record->selected)
                bg = colours.selected;
            else if (mAutoRollover && row == mRolloverRow)
                bg = colours.rollover;
            else
                bg = OpacityColour(record->backColour, colours.a, opaque);
        }
        if (mUsingDividers && linesLeft == 1)
            bg = colours.divider;
        ComposeLine(target.Row(y), buffer.Row(y), width, bg, colours.a);
        // Rows of no height are passed over.
        for (--linesLeft; linesLeft <= 0 && row < count;) {
            ++row;
            linesLeft = row < count ? RowTotalHeight(row) : area.Height() + 1;
        }
    }
    return kNoErr;
}

// ---- size and scrolling -------------------------------------------------------------------

error CMLTableWidget::OnSize()
{
    const bool hasArea = Width() > 0 && Height() > 0;
    if (hasArea) {
        if (error err = mBuffer.SetSize(Width(), Height()))
            return err;
        // The row at the top stays in place, within the new content range.
        if (error err = ScrollRowIntoView(RowAtYPos(0), 0))
            return err;
    } else {
        mBuffer.Dispose();
    }
    if (mColumns.count == 1) {
        // The only column follows the widget's width: the rows wrap anew.
        if (error err = CreateCellImages())
            return err;
        SetRowHeight(mRowHeight, 0);
    }
    if (error err = RenderRect(WidgetBounds()))
        return err;
    if (error err = NotifyTarget(kMsgTableRowsChanged, 0))
        return err;
    return NotifyTarget(kMsgTableColumnsChanged, 0);
}

error CMLTableWidget::VScrollToFraction(float fraction, int32_t update)
{
    return CTableWidget::VScrollToFraction(fraction, -1, update);
}

error CMLTableWidget::VScrollDownOneLine(int32_t update)
{
    return VScrollTo(RowHeightSum(RowAtYPos(0) + 1), update);
}

error CMLTableWidget::VScrollUpOneLine(int32_t update)
{
    const int32_t top = RowAtYPos(0);
    int32_t target = RowHeightSum(top);
    if (target >= mYOffset && top > 0)
        target = RowHeightSum(top - 1);
    return VScrollTo(target, update);
}

error CMLTableWidget::VScrollDownOnePage(int32_t update)
{
    int32_t target = RowHeightSum(RowAtYPos(Height() - 1));
    // A row taller than the view moves by the view's height.
    if (target <= mYOffset)
        target = mYOffset + Height();
    return VScrollTo(target, update);
}

error CMLTableWidget::VScrollUpOnePage(int32_t update)
{
    // The offset that puts the top row's bottom at the view's bottom, moved on to the
    // next row's top so that the new top row shows whole.
    int32_t target = RowHeightSum(RowAtYPos(0) + 1) - Height();
    const int32_t at = RowAtYPos(target - mYOffset);
    if (at >= 0 && RowHeightSum(at) < target)
        target = RowHeightSum(at + 1);
    if (target >= mYOffset)
        target = mYOffset - Height();
    return VScrollTo(target, update);
}
