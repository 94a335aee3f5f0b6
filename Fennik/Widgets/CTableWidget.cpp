/*
 * Keeps a table of text or image cells and redraws, selects and sorts its rows. Each row record
 * holds parallel arrays of cells, colours and IDs with one entry per column, and a cell is an
 * untyped pointer whose meaning comes from its column's imageColumn flag, so cells and flags must
 * change together. Most changes follow one path: store the value, rebuild the cell images if sizes
 * changed, render, invalidate, then notify the message target. The update argument asks for the
 * window to be brought up to date at once, and inner steps pass 0 so that this happens once at the
 * end.
 */
#include "Fennik/Widgets/CTableWidget.h"

#include <charconv>
#include <new>

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fMemory.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Widgets/ReadWidgetEffect.h"
#include "Fennik/Widgets/WidgetCreators.h"
#include "Fennik/Widgets/WidgetData.h"

// ---- rows ---------------------------------------------------------------------------------

error CTableRow::InsertCell(int32_t column)
{
    // The three arrays must stay equally long, since one column index is used for all of them.
    // Each later failure therefore takes out what the earlier inserts added, and the row ends as
    // it began.
    if (cells.InsertAt(column, nullptr))
        return kErrOutOfMemory;
    // The new cell starts in the row's own colour, which SetTextColour keeps current even when it
    // leaves the existing cells alone.
    if (cellColours.InsertAt(column, rowColour)) {
        cells.RemoveAt(column);
        return kErrOutOfMemory;
    }
    if (columnIDs.InsertAt(column, 0u)) {
        cells.RemoveAt(column);
        cellColours.RemoveAt(column);
        return kErrOutOfMemory;
    }
    return kNoErr;
}

void CTableRow::RemoveCell(int32_t column, int32_t imageColumn)
{
    // An index outside the row is ignored. imageColumn must be the kind the cell was stored with,
    // because it decides between deleting an image and freeing text.
    if (column < 0 || column >= cells.count)
        return;
    void* cell = cells[column];
    if (cell) {
        if (imageColumn) {
            auto* image = static_cast<CImage*>(cell);
            if (!image->GetPooled())
                delete image;
        } else {
            fFree(cell);
        }
    }
    cells.RemoveAt(column);
    cellColours.RemoveAt(column);
    columnIDs.RemoveAt(column);
}

// ---- construction -------------------------------------------------------------------------

CTableWidget::CTableWidget()
{
    mType = kTableWidgetTypeID;
    mColour = CPixel(0xFFFFFFFF);
    mColumns.growBy = -1;
    mRows.growBy = -1;
    // The table begins with one column, and AddColumn relies on it: it reads the last column to
    // place the next.
    mColumns.Add(CTableColumn{});
    for (CTextRenderer* renderer : {&mRenderer, &mSelectedRenderer}) {
        renderer->mFontName = u"Helvetica";
        renderer->mFontPointHeight = 12.0f;
        renderer->mColour = mTextColour;
    }
    SetEventMask(kWidgetEventWheel, 0);
}

CTableWidget::~CTableWidget()
{
    // DeleteAllRows sends messages, and clearing the target first keeps a table that is being
    // destroyed from calling out.
    mMessageTarget = nullptr;
    DeleteAllRows(0);
    ReleaseCellImages();
}

CTableWidget* CTableWidget::NewFromRes(int32_t id, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CTableWidget>(id, stream, index);
}

CTableWidget* CTableWidget::NewFromRes(const fCString& name, fCStream* stream, CResourceIndex* index)
{
    return NewWidgetFromRes<CTableWidget>(name, stream, index);
}

error CTableWidget::ReadData(fCStream* stream)
{
    CWidgetDataHolder holder;
    return ReadWidgetData(this, stream, &holder);
}

error CTableWidget::ReadDataChunk(uint32_t tag, fCMemFile* data, CWidgetDataHolder* holder)
{
    struct EffectTag
    {
        uint32_t tag;
        const char* message;
    };
    static constexpr EffectTag kEffectTags[] = {
        {FourCC("ctot"), "Widget cutout effect failed."},
        {FourCC("grdf"), "Widget gradient effect failed."},
        {FourCC("shad"), "Widget shadow effect failed."},
    };
    // A failed read reports kErrResourceRead but returns the reader's own error, and mColour is
    // set only after a good read.
    if (tag == FourCC("colr")) {
        int32_t colour = 0;
        if (error err = ReadWidgetDataLong(data, colour)) {
            ReportError(kErrResourceRead, "CoWidget colr.");
            return err;
        }
        mColour = CPixel(uint32_t(colour));
        return kNoErr;
    }
    // The effect tags differ only in their message, so a table serves them all. A failure is
    // reported as kErrObjectCreation but returned as kErrResourceRead; tags not handled here go on
    // to CWidget.
    for (const EffectTag& effect : kEffectTags)
        if (tag == effect.tag) {
            if (!ReadWidgetEffect(tag, this, data)) {
                ReportError(kErrObjectCreation, effect.message);
                return kErrResourceRead;
            }
            return kNoErr;
        }
    return CWidget::ReadDataChunk(tag, data, holder);
}

// ---- messages -----------------------------------------------------------------------------

error CTableWidget::NotifyTarget(MessageID message, int64_t argument)
{
    // Having no target counts as success, so callers can pass this result on without testing for
    // one.
    if (!mMessageTarget)
        return kNoErr;
    // The flag chooses the route: HandleMessage on the target itself, or the target's Broadcast.
    if (mCommandMessages)
        return mMessageTarget->HandleMessage(message, this, argument, 1);
    return mMessageTarget->Broadcast(message, this, argument);
}

// ---- colours, attributes and shadows ------------------------------------------------------

error CTableWidget::RedrawAll(int32_t update)
{
    // Rendering comes before invalidation, so a failed render returns its error without marking
    // anything for redrawing.
    if (error err = RenderRect(WidgetBounds()))
        return err;
    InvalidateContent(update);
    return kNoErr;
}

error CTableWidget::SetTextColour(const CPixel& colour, int32_t allCells, int32_t update)
{
    mTextColour = colour;
    for (CTableRow* row : mRows) {
        // The row's colour changes in any case, because InsertCell gives it to cells of columns
        // added later; the existing cells follow only with allCells.
        row->rowColour = colour;
        if (allCells)
            for (CPixel& cell : row->cellColours)
                cell = colour;
    }
    if (update)
        Update();
    return kNoErr;
}

void CTableWidget::SetAltRowColour(const CPixel& colour, int32_t update)
{
    mAltRowColour = colour;
    InvalidateContent(update);
}

void CTableWidget::SetSelectBackColour(const CPixel& colour, int32_t update)
{
    mSelectBackColour = colour;
    InvalidateContent(update);
}

error CTableWidget::SetTextAttributes(CTextRenderer& renderer, int32_t update)
{
    mRenderer.CopyAttributes(renderer);
    return RedrawAll(update);
}

void CTableWidget::GetTextAttributes(CTextRenderer& renderer)
{
    renderer.CopyAttributes(mRenderer);
}

error CTableWidget::SetSelectedTextAttributes(CTextRenderer& renderer, int32_t update)
{
    mSelectedRenderer.CopyAttributes(renderer);
    return RedrawAll(update);
}

void CTableWidget::GetSelectedTextAttributes(CTextRenderer& renderer)
{
    renderer.CopyAttributes(mSelectedRenderer);
}

void CTableWidget::SetUseImageShadow(int32_t flag)
{
    mUseImageShadow = flag;
    RenderRect(WidgetBounds());
}

void CTableWidget::SetUseTextShadow(int32_t flag)
{
    mUseTextShadow = flag;
    RenderRect(WidgetBounds());
}

namespace {

// The shadow setters' ending: a redraw when shadows show, else only the update.
template <typename Table>
error AfterShadowChange(Table* table, int32_t shadows, int32_t update, error (Table::*redraw)(int32_t))
{
    // While no shadow is shown, a new shadow value changes nothing on screen, so the rendering is
    // skipped. The stored value takes effect when SetUseImageShadow or SetUseTextShadow renders
    // again.
    if (shadows)
        return (table->*redraw)(update);
    if (update)
        table->Update();
    return kNoErr;
}

} // namespace

error CTableWidget::SetShadowOffset(const fCPoint& offset, int32_t update)
{
    mShadowOffset = offset;
    return AfterShadowChange(this, mUseImageShadow || mUseTextShadow, update, &CTableWidget::RedrawAll);
}

error CTableWidget::SetShadowColour(const CPixel& colour, int32_t update)
{
    mShadowColour = colour;
    return AfterShadowChange(this, mUseImageShadow || mUseTextShadow, update, &CTableWidget::RedrawAll);
}

error CTableWidget::SetShadowOpacity(int32_t opacity, int32_t update)
{
    mShadowOpacity = opacity;
    return AfterShadowChange(this, mUseImageShadow || mUseTextShadow, update, &CTableWidget::RedrawAll);
}

error CTableWidget::SetShadowRadius(float radius, int32_t update)
{
    mShadowRadius = radius;
    return AfterShadowChange(this, mUseImageShadow || mUseTextShadow, update, &CTableWidget::RedrawAll);
}

// ---- rows ---------------------------------------------------------------------------------

fCRect CTableWidget::RowBand(int32_t row) const
{
    // The band is clipped to the widget: in a widget 100 high, a row from 90 to 110 gives 90 to
    // 100, and a row scrolled out of view gives an empty band.
    fCRect band(0, RowTop(row), Width(), RowTop(row) + RowSpan(row));
    band.Intersect(WidgetBounds());
    return band;
}

error CTableWidget::RedrawRowBand(int32_t row, int32_t update)
{
    fCRect band = RowBand(row);
    // A row out of view needs no rendering, but a requested update still runs for whatever else is
    // dirty.
    if (!band.IsEmpty()) {
        if (error err = RenderRect(band))
            return err;
        InvalidateLocalRect(band, 0);
    }
    if (update)
        Update();
    return kNoErr;
}

error CTableWidget::SetRowColour(int32_t row, const CPixel& colour, int32_t update)
{
    if (row < 0 || row >= mRows.count)
        return kErrGeneric;
    // Only the present cells change. rowColour keeps its value, so a column added later brings a
    // cell in that colour and not in this one.
    for (CPixel& cell : mRows[row]->cellColours)
        cell = colour;
    return RedrawRowBand(row, update);
}

error CTableWidget::GetRowColour(int32_t row, CPixel& out)
{
    if (row < 0 || row >= mRows.count)
        return kErrGeneric;
    const CTableRow* record = mRows[row];
    // The first cell speaks for the row, even where the cells differ; a row without cells gives
    // CPixel(0).
    out = record->cellColours.count ? record->cellColours[0] : CPixel(0);
    return kNoErr;
}

void CTableWidget::SetRowHeight(int32_t height, int32_t update)
{
    // RowAtYPos divides by the height.
    if (height < 1)
        height = 1;
    // The division must still use the old height. It finds the top row and puts it at the top
    // again: offset 50 at height 20 is row 2, which at height 30 starts at 60. The next two lines
    // keep the offset within the content, and 3 rows of 30 in a view of 200 give 90 - 200 = -110,
    // so 0.
    int32_t offset = (mYOffset / mRowHeight) * height;
    offset = std::min(offset, mRows.count * height - Height());
    mYOffset = offset < 1 ? 0 : offset;
    mRowHeight = height;
    // The cell images depend on the new height, so they are made again before anything is
    // rendered. A failure here or in the redraw ends the call without a message.
    if (CreateCellImages())
        return;
    if (RedrawAll(update))
        return;
    NotifyTarget(kMsgTableRowsChanged, update);
}

CTableRow* CTableWidget::NewRow()
{
    auto* row = new CTableRow;
    if (!row)
        return nullptr;
    row->rowColour = mTextColour;
    const int32_t columns = mColumns.count;
    // All three arrays get one entry per column, the same rule that InsertCell keeps when a column
    // is added later.
    if (row->cells.SetSize(columns, -1) || row->cellColours.SetSize(columns, -1) ||
        row->columnIDs.SetSize(columns, -1)) {
        delete row;
        return nullptr;
    }
    for (int32_t i = 0; i < columns; ++i) {
        // Null means an empty cell, which FreeCell and the compare functions accept.
        row->cells[i] = nullptr;
        row->cellColours[i] = mTextColour;
        row->columnIDs[i] = 0;
    }
    return row;
}

error CTableWidget::AddRow(int32_t update)
{
    CTableRow* row = NewRow();
    if (!row)
        return kErrOutOfMemory;
    if (mRows.Add(row)) {
        // A plain delete is enough for a row that was never added: its cells are all still null,
        // so there is no text or image to free.
        delete row;
        return kErrOutOfMemory;
    }
    return NotifyTarget(kMsgTableRowsChanged, update);
}

error CTableWidget::InsertRow(int32_t index, int32_t update)
{
    CTableRow* row = NewRow();
    if (!row)
        return kErrOutOfMemory;
    if (mRows.InsertAt(index, row)) {
        delete row;
        return kErrOutOfMemory;
    }
    // A row inserted above the view moves every visible row down as well.
    if (RowTop(index) < Height())
        if (error err = RedrawAll(0))
            return err;
    return NotifyTarget(kMsgTableRowsChanged, update);
}

void CTableWidget::DeleteRow(int32_t row, int32_t update)
{
    // A row deleted above the view moves every visible row up as well.
    const bool shows = RowTop(row) < Height();
    // The array holds bare pointers, so the record and its cells are destroyed before the entry is
    // removed.
    DestroyRow(mRows[row]);
    mRows.RemoveAt(row);
    // With a row fewer, the old offset may lie past the end. With 300 of content, a view of 100
    // and offset 200, losing 20 lowers the limit to 180, and the table scrolls there.
    const int32_t limit = std::max(0, ContentHeight() - Height());
    if (mYOffset < 0 || mYOffset > limit)
        VScrollTo(std::min(std::max(mYOffset, 0), limit), 0);
    // The redraw runs only if the deleted row began above the view's lower edge, and when it fails
    // the message is not sent.
    if (shows && RedrawAll(update))
        return;
    NotifyTarget(kMsgTableRowsChanged, update);
}

void CTableWidget::DeleteAllRows(int32_t update)
{
    for (CTableRow* row : mRows)
        DestroyRow(row);
    // Between the loop and this line the array holds pointers to destroyed rows, so nothing may
    // render or notify before it is emptied.
    mRows.RemoveAll();
    mYOffset = 0;
    RenderRect(WidgetBounds());
    InvalidateContent(update);
    // The scroll message follows because the offset was reset too, but only when the target took
    // the first message without an error.
    if (NotifyTarget(kMsgTableRowsChanged, update) == kNoErr)
        NotifyTarget(kMsgTableScrolled, update);
}

void CTableWidget::FreeCell(void* cell, int32_t imageColumn)
{
    if (!cell)
        return;
    // The cell cannot tell its own kind, so the caller passes the column's flag as it was when the
    // cell was stored. Text goes back through fFree because StoreCellText gets it from fAllocate.
    if (imageColumn) {
        auto* image = static_cast<CImage*>(cell);
        if (!image->GetPooled())
            delete image;
    } else {
        fFree(cell);
    }
}

void CTableWidget::DestroyRow(CTableRow* row)
{
    if (!row)
        return;
    // The columns must still carry the flags the cells were stored under, so rows have to go
    // before any change to their columns' kinds.
    for (int32_t i = 0; i < row->cells.count && i < mColumns.count; ++i)
        FreeCell(row->cells[i], mColumns[i].imageColumn);
    delete row;
}

int32_t CTableWidget::RowAtYPos(int32_t y) const
{
    // With rows 20 high and an offset of 50, y = 35 gives 85 / 20 = 4. The result is not checked
    // against the row count, so a point below the last row gives an index past the end, which the
    // caller must test.
    return (y + mYOffset) / mRowHeight;
}

void CTableWidget::SetRowTopBufferHeight(int32_t height, int32_t update)
{
    mRowTopBuffer = height;
    // Passing the same height again bounds the offset anew, makes the cell images again, redraws
    // and notifies. It also moves the view to a row's start: offset 50 at height 20 becomes 40.
    SetRowHeight(mRowHeight, update);
}

void CTableWidget::SetRowBottomBufferHeight(int32_t height, int32_t update)
{
    mRowBottomBuffer = height;
    SetRowHeight(mRowHeight, update);
}

int32_t CTableWidget::FindRowByID(uint32_t id) const
{
    // If several rows share an ID, the one with the lowest index is found. Sorting changes
    // indices, so a result does not hold across a sort.
    for (int32_t i = 0; i < mRows.count; ++i)
        if (mRows[i]->rowID == id)
            return i;
    return -1;
}

error CTableWidget::StoreCellText(int32_t row, int32_t column, const fCString& text)
{
    // A reference is taken so that the new pointer lands in the row itself. The cell is set to
    // null right after its text is freed, so a failed allocation leaves an empty cell and not a
    // dangling pointer.
    void*& cell = mRows[row]->cells[column];
    fFree(cell);
    cell = nullptr;
    const int32_t length = text.GetLength();
    // There is one unit more than the text for the closing zero: three characters take 4 units, or
    // 8 bytes.
    auto* copy = static_cast<char16_t*>(fAllocate(size_t(length + 1) * sizeof(char16_t)));
    if (!copy)
        return kErrOutOfMemory;
    if (length)
        std::memcpy(copy, text.GetText(), size_t(length) * sizeof(char16_t));
    copy[length] = 0;
    cell = copy;
    return kNoErr;
}

error CTableWidget::SetCellText(int32_t row, int32_t column, const fCString& text, int32_t update)
{
    // Text stored in an image column would later be treated as a CImage, so it is refused.
    if (mColumns[column].imageColumn)
        return kErrBadParam;
    if (error err = StoreCellText(row, column, text))
        return err;
    return RedrawCell(row, column, update);
}

const char16_t* CTableWidget::GetCellText(int32_t row, int32_t column) const
{
    if (mColumns[column].imageColumn)
        return nullptr;
    // The text still belongs to the cell, and the pointer ends when the cell is set again or its
    // row is deleted. Null can mean an empty cell as well as an image column.
    return static_cast<const char16_t*>(mRows[row]->cells[column]);
}

error CTableWidget::SetCellImage(int32_t row, int32_t column, CImage* image, int32_t update)
{
    if (!mColumns[column].imageColumn)
        return kErrBadParam;
    void*& cell = mRows[row]->cells[column];
    // The image the cell already holds stays alive.
    if (cell != image)
        FreeCell(cell, 1);
    // From here the table disposes of the image along with the cell, deleting it unless it is
    // pooled. A null image empties the cell.
    cell = image;
    return RedrawCell(row, column, update);
}

CImage* CTableWidget::GetCellImage(int32_t row, int32_t column) const
{
    if (!mColumns[column].imageColumn)
        return nullptr;
    return static_cast<CImage*>(mRows[row]->cells[column]);
}

void CTableWidget::SetDividerColour(const CPixel& colour, int32_t update)
{
    mDividerColour = colour;
    if (mUsingDividers)
        InvalidateContent(0);
    if (update)
        Update();
}

void CTableWidget::SetUsingDividers(int32_t flag, int32_t update)
{
    mUsingDividers = flag;
    InvalidateContent(update);
}

// ---- columns ------------------------------------------------------------------------------

error CTableWidget::AddColumn(int32_t width, int32_t textColumn, int32_t update)
{
    CTableColumn column;
    // This refers into the array that Add may move, so it is read only before the column is added.
    const CTableColumn& last = mColumns[mColumns.count - 1];
    column.left = last.left + last.width;
    column.width = width;
    // The parameter and the stored flag have opposite senses: a non-zero textColumn gives
    // imageColumn 0.
    column.imageColumn = textColumn ? 0 : 1;
    const int32_t index = mColumns.count;
    if (mColumns.Add(column))
        return kErrOutOfMemory;
    // A row whose InsertCell fails has already undone its own part, so only the rows before it
    // need their new cell removed: a failure at row 3 cleans rows 0 to 2.
    for (int32_t i = 0; i < mRows.count; ++i)
        if (mRows[i]->InsertCell(index)) {
            // Every row keeps one cell per column: the column goes again.
            for (int32_t j = 0; j < i; ++j)
                mRows[j]->RemoveCell(index, column.imageColumn);
            mColumns.RemoveAt(index);
            return kErrOutOfMemory;
        }
    if (error err = CreateCellImages())
        return err;
    if (error err = RedrawAll(update))
        return err;
    return NotifyTarget(kMsgTableColumnsChanged, 0);
}

void CTableWidget::SetColumnWidth(int32_t column, int32_t width, int32_t update)
{
    mColumns[column].width = width;
    // Each left edge builds on the one before, so the loop must run from left to right. With
    // widths of 100, 50 and 70, widening the first to 120 moves the others to 120 and 170.
    for (int32_t i = column + 1; i < mColumns.count; ++i)
        mColumns[i].left = mColumns[i - 1].left + mColumns[i - 1].width;
    if (CreateCellImages() || RedrawAll(update))
        return;
    NotifyTarget(kMsgTableColumnsChanged, 0);
}

int32_t CTableWidget::GetColumnWidth(int32_t column) const
{
    // A lone column counts as wide as the widget, whatever width it has stored.
    return mColumns.count == 1 ? Width() : mColumns[column].width;
}

error CTableWidget::SetColumnIsImage(int32_t column, int32_t isImage, int32_t update)
{
    // The flag is reduced to 0 or 1 so that the comparison works for any non-zero argument; an
    // unchanged kind keeps its cells.
    const int32_t flag = isImage ? 1 : 0;
    if (flag == mColumns[column].imageColumn) {
        if (update)
            Update();
        return kNoErr;
    }
    // The cells are freed under the old kind, before the flag changes; the other way round, text
    // would be deleted as an image. Changing the kind thus empties the whole column.
    for (CTableRow* row : mRows) {
        FreeCell(row->cells[column], mColumns[column].imageColumn);
        row->cells[column] = nullptr;
    }
    mColumns[column].imageColumn = flag;
    return RedrawAll(update);
}

error CTableWidget::SetColumnFadeLeft(int32_t column, int32_t pixels, int32_t update)
{
    mColumns[column].fadeLeft = pixels;
    return RedrawAll(update);
}

error CTableWidget::SetColumnFadeRight(int32_t column, int32_t pixels, int32_t update)
{
    mColumns[column].fadeRight = pixels;
    return RedrawAll(update);
}

int32_t CTableWidget::ColumnAtXPos(int32_t x) const
{
    if (x < 0)
        return -1;
    // A lone column of width 0 has no width of its own and covers the widget, so the sum below
    // would never find it.
    if (mColumns.count == 1 && mColumns[0].width == 0)
        return x < Width() ? 0 : -1;
    // A column's right edge belongs to the next one. With widths of 100 and 50, x = 99 is column
    // 0, x = 100 is column 1, and x = 150 is outside and gives -1.
    int32_t right = 0;
    for (int32_t i = 0; i < mColumns.count; ++i) {
        right += mColumns[i].width;
        if (right > x)
            return i;
    }
    return -1;
}

error CTableWidget::SetJustification(int32_t column, int32_t justification, int32_t update)
{
    mColumns[column].justification = justification;
    return RedrawAll(update);
}

error CTableWidget::SetColumnEdgeBufferWidth(int32_t width, int32_t update)
{
    // Negative widths become 0. The cell images are made again here, as they are after a change of
    // column width.
    mEdgeBuffer = width < 1 ? 0 : width;
    if (error err = CreateCellImages())
        return err;
    return RedrawAll(update);
}

// ---- selection ----------------------------------------------------------------------------

void CTableWidget::SelectRow(int32_t row, int32_t update)
{
    if (!mMultiSelect) {
        SelectOnlyRow(row, update);
        return;
    }
    mRows[row]->selected = 1;
    RedrawRow(row, update);
}

void CTableWidget::SelectOnlyRow(int32_t row, int32_t update)
{
    // The old selection is cleared with update 0, so the window changes once, with the new row. If
    // a redraw fails, the call ends before the row is marked, which SelectAllRows detects.
    for (int32_t i = 0; i < mRows.count; ++i)
        if (mRows[i]->selected) {
            mRows[i]->selected = 0;
            if (RedrawRow(i, 0))
                return;
        }
    mRows[row]->selected = 1;
    RedrawRow(row, update);
}

void CTableWidget::DeselectRow(int32_t row, int32_t update)
{
    mRows[row]->selected = 0;
    RedrawRow(row, update);
}

error CTableWidget::SelectAllRows(int32_t select, int32_t update)
{
    const int32_t flag = select ? 1 : 0;
    for (int32_t i = 0; i < mRows.count; ++i) {
        if ((mRows[i]->selected ? 1 : 0) == flag)
            continue;
        if (flag)
            SelectRow(i, 0);
        else
            DeselectRow(i, 0);
        // SelectRow and DeselectRow return nothing, so a failure is read from the flag: a row that
        // did not take the wanted state ends the loop with an error.
        if ((mRows[i]->selected ? 1 : 0) != flag)
            return kErrOutOfMemory;
    }
    if (update)
        Update();
    return kNoErr;
}

int32_t CTableWidget::GetSelectedRowCount() const
{
    int32_t n = 0;
    for (const CTableRow* row : mRows)
        n += row->selected ? 1 : 0;
    return n;
}

int32_t CTableWidget::GetNextSelectedRow(int32_t from) const
{
    // The search includes from itself, so a loop over the selection passes the last result plus 1.
    // Negative starts count as 0.
    for (int32_t i = std::max(from, 0); i < mRows.count; ++i)
        if (mRows[i]->selected)
            return i;
    return -1;
}

void CTableWidget::SetMultiSelect(int32_t flag, int32_t update)
{
    const int32_t was = mMultiSelect;
    mMultiSelect = flag;
    const int32_t first = GetNextSelectedRow(0);
    // Leaving multiple selection keeps only the topmost selected row: with rows 2, 5 and 7
    // selected, row 2 remains. SelectOnlyRow does the update itself, so the other branch covers
    // only the cases without it.
    if (was && !flag && first >= 0)
        SelectOnlyRow(first, update);
    else if (update)
        Update();
}

void CTableWidget::SetRolloverColour(const CPixel& colour, int32_t update)
{
    mRolloverColour = colour;
    // The remembered row is dropped, so the new colour waits for the next row to be rolled over.
    mRolloverRow = kTableNoRolloverRow;
    if (update)
        Update();
}

// ---- sorting ------------------------------------------------------------------------------

int32_t CTableWidget::CompareTextCells(void* first, void* second, void* user)
{
    // The compare functions take column and direction from the table behind user, so they work
    // only when user is the table being sorted.
    auto* table = static_cast<CTableWidget*>(user);
    const int32_t column = table->mSortColumn;
    const auto* a = static_cast<const char16_t*>(static_cast<CTableRow*>(first)->cells[column]);
    const auto* b = static_cast<const char16_t*>(static_cast<CTableRow*>(second)->cells[column]);
    int32_t result = 0;
    if (!a || !b) {
        // An empty cell sorts after text: with only a missing this is 1 - 0 = 1, and two empty
        // cells are equal. Descending order turns this round and puts empty cells first.
        result = (a ? 0 : 1) - (b ? 0 : 1);
    } else {
        // Lower case is made in copies, so the sort ignores case without changing the stored text.
        fCString la(a);
        fCString lb(b);
        la.MakeLower();
        lb.MakeLower();
        const char16_t* p = la.GetText();
        const char16_t* q = lb.GetText();
        // The loop stops at the first difference or at the end, where the closing zero makes a
        // prefix sort first: "ab" against "abc" gives 0 - 99 = -99.
        while (*p && *p == *q) {
            ++p;
            ++q;
        }
        result = int32_t(*p) - int32_t(*q);
    }
    return table->mSortAscending ? result : -result;
}

namespace {

// The number a text starts with, read as the C library reads decimals in the "C"
// locale, whatever the user's locale; 0 when it starts with none.
double LeadingNumber(const char16_t* text)
{
    if (!text)
        return 0;
    char buffer[128];
    int32_t n = 0;
    // At most 127 characters are read. One outside ASCII becomes '?', which ends the number there,
    // as any other non-digit would.
    while (text[n] && n < int32_t(sizeof buffer) - 1) {
        buffer[n] = text[n] < 0x80 ? char(text[n]) : '?';
        ++n;
    }
    const char* p = buffer;
    const char* end = buffer + n;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    // The sign is taken off here because from_chars does not accept a leading plus. "  -12.5kg"
    // skips the spaces, notes the minus, reads 12.5 and returns -12.5.
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    double value = 0;
    // A second sign is refused here, since from_chars would take a minus itself: "+-5" gives 0.
    if (p < end && *p != '+' && *p != '-') {
        auto r = std::from_chars(p, end, value, std::chars_format::general);
        // Text without a number and numbers beyond a double's range, such as "1e999", both end as
        // 0.
        if (r.ec != std::errc())
            value = 0;
    }
    return negative ? -value : value;
}

} // namespace

int32_t CTableWidget::CompareNumericCells(void* first, void* second, void* user)
{
    auto* table = static_cast<CTableWidget*>(user);
    const int32_t column = table->mSortColumn;
    const double a =
        LeadingNumber(static_cast<const char16_t*>(static_cast<CTableRow*>(first)->cells[column]));
    const double b =
        LeadingNumber(static_cast<const char16_t*>(static_cast<CTableRow*>(second)->cells[column]));
    // The values are compared, not subtracted, because a difference such as 1.5 - 1.2 would be cut
    // to 0 as an integer. Empty cells and text without a number count as 0 and sort among the
    // zeros.
    const int32_t result = a > b ? 1 : (a < b ? -1 : 0);
    return table->mSortAscending ? result : -result;
}

int32_t CTableWidget::CompareImageCells(void* first, void* second, void* user)
{
    auto* table = static_cast<CTableWidget*>(user);
    const int32_t column = table->mSortColumn;
    // Images are ordered by address. This brings cells with the same image together, but the order
    // of different images has no meaning and can change between runs.
    const auto a = reinterpret_cast<uintptr_t>(static_cast<CTableRow*>(first)->cells[column]);
    const auto b = reinterpret_cast<uintptr_t>(static_cast<CTableRow*>(second)->cells[column]);
    const int32_t result = a > b ? 1 : (a < b ? -1 : 0);
    return table->mSortAscending ? result : -result;
}

error CTableWidget::SortRows(int32_t column, int32_t numeric, int32_t ascending, int32_t update)
{
    // An image column ignores numeric, since its cells hold no text that the other two functions
    // could read.
    fCompareProc compare = mColumns[column].imageColumn ? &CompareImageCells
                           : numeric                    ? &CompareNumericCells
                                                        : &CompareTextCells;
    return SortRows(column, compare, this, ascending, update);
}

error CTableWidget::SortRows(int32_t column, fCompareProc compare, void* user, int32_t ascending,
                             int32_t update)
{
    // Both are stored before the sort because the compare functions read them from the table
    // during it.
    mSortColumn = column;
    mSortAscending = ascending;
    if (mRows.count == 0)
        return kNoErr;
    // Only the pointers are reordered, so each row keeps its cells, colours, ID and selection,
    // while row indices held from before may now mean other rows.
    SortPointers(reinterpret_cast<void**>(mRows.data), mRows.count, compare, user);
    return RedrawAll(update);
}
