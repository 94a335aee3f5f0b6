#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fMaths.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Text/CTextRenderer.h"
#include "Fennik/Widgets/CCoWidget.h"
#include "Fennik/Widgets/WidgetMessages.h"

class CResourceIndex;
class fCMemFile;
class fCStream;

constexpr uint32_t kTableWidgetTypeID = FourCC("tbwg");

// The row no rollover stands on.
constexpr int32_t kTableNoRolloverRow = -1000000;

// The cell under a click, as the click messages point at it.
struct CTableCell
{
    int32_t column;
    int32_t row;
};

// One column: its place, its justification (0 left, 1 right, 2 centre), whether its
// cells hold images, the alpha ramps at its edges and the text drawing offset.
struct CTableColumn
{
    int32_t width = 0;
    int32_t justification = 0;
    int32_t imageColumn = 0;
    int32_t left = 0;
    int32_t fadeLeft = 0;
    int32_t fadeRight = 0;
    fCRPoint contentsOffset{0.0f, 0.0f};
};

// One row: an id, the selected flag and per column a cell (an owned UTF-16 buffer for
// a text column, a CImage* for an image column, owned unless a pool owns it), the
// colour it is drawn in and a column id. Tables with rows of their own kind derive
// from it; the table deletes every kind through this class.
class CTableRow : public fCBaseObject
{
public:
    virtual ~CTableRow() = default;

    uint32_t rowID = 0;
    int32_t selected = 0;
    fCArray<void*> cells;
    fCArray<CPixel> cellColours;
    fCArray<uint32_t> columnIDs;
    CPixel rowColour{0xFF000000};

    // Inserts an empty cell (the row colour, id 0) before column; 5 when memory runs out
    // (the row is then as it was).
    virtual error InsertCell(int32_t column);
    // Removes the cell at column, freeing it as the table does for a column of that kind.
    // A row that keeps no colours or ids has nothing else to remove.
    void RemoveCell(int32_t column, int32_t imageColumn);
};

// The table: rows of cells in columns, scrolled vertically. Cells are rendered once
// into a widget-sized buffer (transparent where no content is); drawing lays the
// buffer over the row stripes, selection, rollover and dividers, so those colours
// cost no rendering. Scrolling moves the buffer and renders only the exposed strip.
// The owner fills the table by calls and hears of changes through the message
// target (Broadcast, or HandleMessage when command messages is set).
//
// Rows and columns are 0-based; the update argument ends an operation with Update.
class CTableWidget : public CCoWidget
{
public:
    CTableWidget();
    ~CTableWidget() override;

    static CTableWidget* NewFromRes(int32_t id, fCStream* stream = nullptr, CResourceIndex* index = nullptr);
    static CTableWidget* NewFromRes(const fCString& name, fCStream* stream = nullptr,
                                    CResourceIndex* index = nullptr);

    error OnHeartbeat() override;
    error OnLButtonDown(CWidget*& out, fCPoint& point) override;
    error OnMouseWheel(CWidget*& out, fCPoint amount, fCPoint& point) override;
    error Render(const fCRect& rect, CImage* image, int32_t opacity) override;
    error OnSize() override;
    uint32_t TypeID() const override { return kTableWidgetTypeID; }
    error ReadData(fCStream* stream) override;
    // 'colr', 'ctot', 'grdf' and 'shad'; any other goes to CWidget's parser.
    error ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder);

    // ---- colours, text attributes and shadows -----------------------------------------
    virtual error SetTextColour(const CPixel& colour, int32_t allCells, int32_t update);
    virtual void SetAltRowColour(const CPixel& colour, int32_t update);
    virtual CPixel GetAltRowColour() const { return mAltRowColour; }
    virtual void SetSelectBackColour(const CPixel& colour, int32_t update);
    virtual CPixel GetSelectBackColour() const { return mSelectBackColour; }
    virtual int32_t WheelScrollLines() const { return mWheelScrollLines; }
    virtual void SetWheelScrollLines(int32_t lines) { mWheelScrollLines = lines; }
    virtual int32_t AbsYOffset() const { return mYOffset; }
    virtual error SetTextAttributes(CTextRenderer& renderer, int32_t update);
    virtual void GetTextAttributes(CTextRenderer& renderer);
    virtual error SetSelectedTextAttributes(CTextRenderer& renderer, int32_t update);
    virtual void GetSelectedTextAttributes(CTextRenderer& renderer);
    virtual void SetUseImageShadow(int32_t flag);
    virtual int32_t UseImageShadow() const { return mUseImageShadow; }
    virtual void SetUseTextShadow(int32_t flag);
    virtual int32_t UseTextShadow() const { return mUseTextShadow; }
    virtual error SetShadowOffset(const fCPoint& offset, int32_t update);
    virtual fCPoint ShadowOffset() const { return mShadowOffset; }
    virtual error SetShadowColour(const CPixel& colour, int32_t update);
    virtual CPixel ShadowColour() const { return mShadowColour; }
    virtual error SetShadowOpacity(int32_t opacity, int32_t update);
    virtual int32_t ShadowOpacity() const { return mShadowOpacity; }
    virtual error SetShadowRadius(float radius, int32_t update);
    virtual float ShadowRadius() const { return mShadowRadius; }

    // ---- rows ---------------------------------------------------------------------------
    // 1 for a row outside the table.
    virtual error SetRowColour(int32_t row, const CPixel& colour, int32_t update);
    virtual error GetRowColour(int32_t row, CPixel& out);
    // Keeps the top row in view; heights below 1 count as 1.
    virtual void SetRowHeight(int32_t height, int32_t update);
    virtual int32_t GetRowHeight() const { return mRowHeight; }
    virtual int32_t GetRowCount() const { return mRows.count; }
    virtual error AddRow(int32_t update);
    virtual error InsertRow(int32_t index, int32_t update);
    virtual void DeleteRow(int32_t row, int32_t update);
    virtual void DeleteAllRows(int32_t update);
    virtual int32_t IsRowVisible(int32_t row);
    virtual error ScrollRowIntoView(int32_t row, int32_t update);
    virtual int32_t RowTop(int32_t row) const { return row * mRowHeight - mYOffset; }
    // The row's last pixel line.
    virtual int32_t RowBottom(int32_t row) const { return RowTop(row + 1) - 1; }
    // Not limited to the row count: a y below the rows gives the count or more.
    virtual int32_t RowAtYPos(int32_t y) const;
    virtual void SetRowTopBufferHeight(int32_t height, int32_t update);
    virtual void SetRowBottomBufferHeight(int32_t height, int32_t update);
    virtual int32_t RowTopBufferHeight() const { return mRowTopBuffer; }
    virtual int32_t RowBottomBufferHeight() const { return mRowBottomBuffer; }
    virtual void SetRowID(int32_t row, uint32_t id) { mRows[row]->rowID = id; }
    virtual uint32_t GetRowID(int32_t row) const { return mRows[row]->rowID; }
    // The first row with that id, or -1.
    virtual int32_t FindRowByID(uint32_t id) const;
    // 6 on an image column.
    virtual error SetCellText(int32_t row, int32_t column, const fCString& text, int32_t update);
    // Null when empty or on an image column.
    virtual const char16_t* GetCellText(int32_t row, int32_t column) const;
    // 6 on a text column. The table owns the image unless a pool does.
    virtual error SetCellImage(int32_t row, int32_t column, CImage* image, int32_t update);
    virtual CImage* GetCellImage(int32_t row, int32_t column) const;
    virtual CTableRow* Row(int32_t row) const { return mRows[row]; }
    virtual error RedrawRow(int32_t row, int32_t update);
    virtual error RedrawCell(int32_t row, int32_t column, int32_t update);
    virtual void SetDividerColour(const CPixel& colour, int32_t update);
    virtual CPixel DividerColour() const { return mDividerColour; }
    virtual void SetUsingDividers(int32_t flag, int32_t update);
    virtual int32_t UsingDividers() const { return mUsingDividers; }

    // ---- columns ------------------------------------------------------------------------
    virtual int32_t GetColumnCount() const { return mColumns.count; }
    // An image column when textColumn is 0.
    virtual error AddColumn(int32_t width, int32_t textColumn, int32_t update);
    virtual void SetColumnWidth(int32_t column, int32_t width, int32_t update);
    // The widget width while the table has one column.
    virtual int32_t GetColumnWidth(int32_t column) const;
    virtual error SetColumnIsImage(int32_t column, int32_t isImage, int32_t update);
    virtual int32_t GetColumnIsImage(int32_t column) const { return mColumns[column].imageColumn; }
    virtual error SetColumnFadeLeft(int32_t column, int32_t pixels, int32_t update);
    virtual error SetColumnFadeRight(int32_t column, int32_t pixels, int32_t update);
    virtual int32_t ColumnFadeLeft(int32_t column) const { return mColumns[column].fadeLeft; }
    virtual int32_t ColumnFadeRight(int32_t column) const { return mColumns[column].fadeRight; }
    // -1 left of the table and beyond its last column.
    virtual int32_t ColumnAtXPos(int32_t x) const;
    virtual int32_t ColumnLeft(int32_t column) const { return mColumns[column].left; }
    virtual error SetJustification(int32_t column, int32_t justification, int32_t update);
    virtual int32_t Justification(int32_t column) const { return mColumns[column].justification; }
    virtual error SetColumnEdgeBufferWidth(int32_t width, int32_t update);
    virtual int32_t ColumnEdgeBufferWidth() const { return mEdgeBuffer; }
    virtual void SetColumnID(int32_t row, int32_t column, uint32_t id) { mRows[row]->columnIDs[column] = id; }
    virtual uint32_t GetColumnID(int32_t row, int32_t column) const { return mRows[row]->columnIDs[column]; }
    virtual fCRPoint CellContentsOffset(int32_t column) const { return mColumns[column].contentsOffset; }
    virtual void SetCellContentsOffset(int32_t column, fCRPoint offset)
    {
        mColumns[column].contentsOffset = offset;
    }

    // ---- scrolling: the offset stays within [0, max(0, content height - height)] ---------
    virtual error VScrollToThumb(int32_t trackLength, int32_t thumbLength, const fCPoint& thumbPosition,
                                 int32_t update);
    // A row count of -1 means all rows.
    virtual error VScrollToFraction(float fraction, int32_t rowCount, int32_t update);
    virtual error VScrollTo(int32_t offset, int32_t update);
    virtual error VScrollUpOnePixel(int32_t update);
    virtual error VScrollDownOnePixel(int32_t update);
    virtual error VScrollUpOneLine(int32_t update);
    virtual error VScrollDownOneLine(int32_t update);
    // A page is one row less than the rows that fit.
    virtual error VScrollUpOnePage(int32_t update);
    virtual error VScrollDownOnePage(int32_t update);
    // Both always update the window.
    virtual error VScrollToTop(int32_t update);
    virtual error VScrollToBottom(int32_t update);
    // Where the view stands in its scroll range, the inverse of VScrollToFraction: 0
    // while the counted rows fit.
    virtual float ScrollFraction(int32_t rowCount);
    virtual float VisibleFraction(int32_t rowCount);

    // ---- selection, rollover and internals ----------------------------------------------
    virtual void SelectRow(int32_t row, int32_t update);
    virtual void SelectOnlyRow(int32_t row, int32_t update);
    virtual void DeselectRow(int32_t row, int32_t update);
    virtual error SelectAllRows(int32_t select, int32_t update);
    virtual int32_t GetSelectedRowCount() const;
    // The first selected row at or after from, or -1.
    virtual int32_t GetNextSelectedRow(int32_t from) const;
    virtual void SetAutoSelectRow(int32_t flag) { mAutoSelectRow = flag; }
    virtual int32_t GetAutoSelectRow() const { return mAutoSelectRow; }
    // Turning it off keeps only the first selected row.
    virtual void SetMultiSelect(int32_t flag, int32_t update);
    virtual int32_t GetMultiSelect() const { return mMultiSelect; }
    virtual int32_t AutoRollover() const { return mAutoRollover; }
    virtual void SetAutoRollover(int32_t flag, int32_t update);
    virtual CPixel RolloverColour() const { return mRolloverColour; }
    virtual void SetRolloverColour(const CPixel& colour, int32_t update);
    virtual error NotifyTarget(MessageID message, int64_t argument);
    virtual void DestroyRow(CTableRow* row);
    // Renders the cells meeting rect (view coordinates) into the buffer.
    virtual error RenderRect(const fCRect& rect);
    virtual void ReleaseCellImages();
    virtual error CreateCellImages();
    virtual error DrawCell(int32_t row, int32_t column, const fCRect* clip);
    // Moves the buffer band [top, top + height) by delta lines.
    virtual error ScrollBuffer(int32_t top, int32_t height, int32_t delta, int32_t renderExposed,
                               int32_t update);
    virtual error DrawCellShadow(int32_t column, fCRect& clip, int32_t left, int32_t top);

    // Sorts by a column: texts case-blind (empty last ascending) or as numbers, images
    // by identity. Not stable.
    error SortRows(int32_t column, int32_t numeric, int32_t ascending, int32_t update);
    // Sorts with the caller's comparison of two CTableRow*.
    error SortRows(int32_t column, fCompareProc compare, void* user, int32_t ascending, int32_t update);
    static int32_t CompareTextCells(void* first, void* second, void* table);
    static int32_t CompareNumericCells(void* first, void* second, void* table);
    static int32_t CompareImageCells(void* first, void* second, void* table);

    // The scroll-bar thumb for a track of that length, and its offset along the track.
    int32_t ScrollThumbSize(int32_t trackLength) const;
    int32_t ScrollThumbPos(int32_t trackLength, int32_t thumbLength) const;

    int32_t SortColumn() const { return mSortColumn; }
    int32_t SortAscending() const { return mSortAscending; }
    int32_t RolloverRow() const { return mRolloverRow; }
    // The rendered cells, for tests and benches.
    CImage& Buffer() { return mBuffer; }
    int32_t ContentHeight() const { return HeightOfRows(-1); }

    // Written directly by the owner.
    int32_t mCommandMessages = 0;
    fCCmdTarget* mMessageTarget = nullptr;

protected:
    // The colours a composed line may take, with their alpha scaled by the opacity.
    struct sRowColours
    {
        uint32_t a;
        uint32_t fill;
        uint32_t alt;
        uint32_t selected;
        uint32_t rollover;
        uint32_t divider;
    };

    // How many pixel lines a row takes, and the height of the first rowCount rows
    // (-1: all); the scrolling, visibility and band arithmetic measure with these.
    virtual int32_t RowSpan(int32_t) const { return mRowHeight; }
    virtual int32_t HeightOfRows(int32_t rowCount) const;

    // A colour with its alpha scaled by a = opacity + 1, or made opaque.
    static uint32_t OpacityColour(CPixel colour, uint32_t a, bool opaque);
    sRowColours PrepareRowColours(int32_t opacity) const;
    // Lays one line of the buffer over the background bg into the target line.
    static void ComposeLine(CPixel* to, const CPixel* from, int32_t width, uint32_t bg, uint32_t a);
    // Draws a cell's text (in colour) or image into content, then its fades; says
    // whether the content casts a shadow.
    error DrawCellContent(int32_t row, int32_t column, CImage* content, CPixel colour, int32_t& shadow);
    // Copies content into the buffer at (left + margin, top), within the clipped cell.
    error CopyCellContent(int32_t column, const fCRect& cell, int32_t left, int32_t top, CImage* content);
    // The shadowed cell: content over its blurred drop shadow, with work (as wide as the
    // cell, as high as content) as the shadow's scratch image.
    error ComposeCellShadow(int32_t column, const fCRect& clip, int32_t left, int32_t top, CImage* content,
                            CImage* work);
    // Frees the cell and stores a copy of text in it; kErrOutOfMemory leaves it empty.
    error StoreCellText(int32_t row, int32_t column, const fCString& text);
    // Renders the whole widget into the buffer, then invalidates it.
    error RedrawAll(int32_t update);
    // A new row with one empty cell per column; null when memory runs out.
    CTableRow* NewRow();
    // Frees a cell's contents as a column of that kind holds them.
    static void FreeCell(void* cell, int32_t imageColumn);
    // The width a column's cells take.
    int32_t CellWidth(int32_t column) const;
    // Where the content sits inside a cell of the column.
    int32_t ColumnMargin(int32_t column) const;
    fCRect WidgetBounds() const { return fCRect(0, 0, Width(), Height()); }
    // The row's band clipped to the widget.
    fCRect RowBand(int32_t row) const;
    // The buffer band of a row rendered and invalidated whether visible or not.
    error RedrawRowBand(int32_t row, int32_t update);

    int32_t mRowHeight = 16;
    fCArray<CTableColumn> mColumns;
    fCArray<CTableRow*> mRows;
    int32_t mEdgeBuffer = 8;
    CPixel mAltRowColour{0xFFFFFFFF};
    CPixel mSelectBackColour{0xA0FFFFFF};
    CTextRenderer mRenderer;
    CTextRenderer mSelectedRenderer;
    CPixel mTextColour{0xFF000000};
    CImage mBuffer;
    fCArray<CImage*> mContentImages;
    fCArray<CImage*> mCellImages;
    int32_t mYOffset = 0;
    int32_t mUseImageShadow = 1;
    int32_t mUseTextShadow = 1;
    int32_t mShadowOpacity = 255;
    fCPoint mShadowOffset{1, 1};
    CPixel mShadowColour{0x80000000};
    float mShadowRadius = 1.5f;
    int32_t mAutoSelectRow = 1;
    int32_t mMultiSelect = 1;
    int32_t mSortColumn = 0;
    int32_t mSortAscending = 1;
    int32_t mAutoRollover = 0;
    int32_t mRolloverRow = kTableNoRolloverRow;
    CPixel mRolloverColour{0x83FFFFFF};
    int32_t mRowTopBuffer = 0;
    int32_t mRowBottomBuffer = 0;
    int32_t mWheelScrollLines = 4;
    CPixel mDividerColour{0x80808080};
    int32_t mUsingDividers = 1;
};
