#pragma once

#include <cstdint>

#include "Fennik/Widgets/CTableWidget.h"

constexpr uint32_t kMLTableWidgetTypeID = FourCC("mltb");

// A row of the multi-line table: its content height, the background it was given
// at creation and the colour of all its text. It keeps only cells: no cell colours
// and no column ids.
class CMLTableRow : public CTableRow
{
public:
    // Inserts an empty cell only.
    error InsertCell(int32_t column) override;

    int32_t height = 0;
    CPixel backColour{0xFFFFFFFF};
    CPixel textColour{0xFF000000};
};

// A table whose rows are as tall as their wrapped texts: every text cell wraps to its
// column, and a row takes the tallest of its texts, never less than the table's row
// height, plus the row top and bottom buffers. Rows carry their own background (the
// alternate row colour or the fill colour by the parity of the index they were made
// at) and text colour; the table-wide text colour does not reach them.
//
// Every operation that changes a row's height moves the buffer below it, so the
// buffer stays what a full render makes. Everything that measures the content (the
// scroll clamps, thumbs, fractions, visibility, bands, line and page scrolls)
// measures with the row heights. Row lookups add the heights from the first row:
// this table is for short lists.
class CMLTableWidget : public CTableWidget
{
public:
    CMLTableWidget();

    uint32_t TypeID() const override { return kMLTableWidgetTypeID; }
    error Render(const fCRect& rect, CImage* image, int32_t opacity) override;
    error OnSize() override;

    // Re-measures every row for the new font.
    error SetTextAttributes(CTextRenderer& renderer, int32_t update) override;
    // Sets the row's text colour; 1 for a row outside the table.
    error SetRowColour(int32_t row, const CPixel& colour, int32_t update) override;
    // The row's text colour; 1 for a row outside the table.
    error GetRowColour(int32_t row, CPixel& out) override;
    // The minimum content height of every row: all rows are measured again and the
    // row at the top of the view stays there.
    void SetRowHeight(int32_t height, int32_t update) override;
    using CTableWidget::SetRowHeight;
    error AddRow(int32_t update) override;
    error InsertRow(int32_t index, int32_t update) override;
    int32_t RowTop(int32_t row) const override { return RowHeightSum(row) - mYOffset; }
    // -1 above the first row, the row count below the last.
    int32_t RowAtYPos(int32_t y) const override;
    // Re-measures the row and moves the rows below it by the change of height.
    error SetCellText(int32_t row, int32_t column, const fCString& text, int32_t update) override;
    // Column widths, kinds and the edge buffer set the wrap width: rows are measured again.
    error AddColumn(int32_t width, int32_t textColumn, int32_t update) override;
    void SetColumnWidth(int32_t column, int32_t width, int32_t update) override;
    error SetColumnIsImage(int32_t column, int32_t isImage, int32_t update) override;
    error SetColumnEdgeBufferWidth(int32_t width, int32_t update) override;
    // Rows keep no column ids: nothing is stored and 0 is read.
    void SetColumnID(int32_t, int32_t, uint32_t) override {}
    uint32_t GetColumnID(int32_t, int32_t) const override { return 0; }
    // A line is a row: down to the next row's top, up to the top row's top (or the
    // previous row's when the top row stands whole). A page down brings the row under
    // the view's last line to the top; a page up brings the top row to the bottom.
    error VScrollUpOneLine(int32_t update) override;
    error VScrollDownOneLine(int32_t update) override;
    error VScrollUpOnePage(int32_t update) override;
    error VScrollDownOnePage(int32_t update) override;
    error DrawCell(int32_t row, int32_t column, const fCRect* clip) override;

    // Sets the row's content height (0 to row count - 1) and moves the rows below.
    virtual error SetRowHeight(int32_t row, int32_t height, int32_t update);
    virtual error SetRowTotalHeight(int32_t row, int32_t totalHeight);
    // 0 for a row outside the table.
    virtual int32_t RowHeight(int32_t row) const;
    virtual int32_t RowTotalHeight(int32_t row) const
    {
        return RowHeight(row) + mRowTopBuffer + mRowBottomBuffer;
    }
    virtual CPixel RowBackColour(int32_t row) const { return Row(row)->backColour; }
    virtual error SetRowBackColour(int32_t row, const CPixel& colour, int32_t update);
    // Measures rows first to last (last -1: only first) with the text renderer.
    virtual error MeasureRows(int32_t first, int32_t last);
    // The total height of the first n rows; n outside 0 to row count means all.
    virtual int32_t RowHeightSum(int32_t n) const;
    virtual error VScrollToFraction(float fraction, int32_t update);
    using CTableWidget::VScrollToFraction;
    // The cell's content image over its drop shadow.
    virtual error DrawCellShadow(int32_t column, fCRect& clip, int32_t left, int32_t top, CImage* content);
    using CTableWidget::DrawCellShadow;

    CMLTableRow* Row(int32_t row) const override { return static_cast<CMLTableRow*>(mRows[row]); }

protected:
    int32_t RowSpan(int32_t row) const override { return RowTotalHeight(row); }
    int32_t HeightOfRows(int32_t rowCount) const override { return RowHeightSum(rowCount); }

private:
    // A row made at index: empty cells, the table's row height, the background of its parity.
    CMLTableRow* NewMLRow(int32_t index);
    // After the row's total height changed from old: the view below its old bottom moves
    // by the change (a strip the move exposes at the view's bottom is rendered), and the
    // offset is brought back within the content when it shrank.
    error MoveRowsBelow(int32_t row, int32_t oldTotal);
    // Measures every row again for a changed wrap width or font.
    void Remeasure(int32_t update) { SetRowHeight(mRowHeight, update); }
};
