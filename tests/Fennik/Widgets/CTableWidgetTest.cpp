/*
 * Checks a table widget that stands alone, with no parent, through its return values, the messages
 * it sends and the pixels in its buffer. Each test builds its own table on the stack, fills it
 * through the fixture, and works out the expected positions by hand. Those numbers rest on a row
 * height of 16, which the tests rely on without setting it. A recorder stands in as message target
 * where the order of messages matters, and small image helpers read single pixels, whole buffers
 * or bounding boxes. The last two tests look for broken invariants instead of fixed results, one
 * with random edits and one with failing allocations.
 */
#include "Fennik/Widgets/CTableWidget.h"

#include <clocale>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Images/CImNav.h"
#include "platform/Input.h"
#include "tests/Fennik/Text/FontTestSupport.h"
#include "tests/support/FailingAllocations.h"

namespace {

// Records every message the table sends, through either road, and answers as told.
class Recorder : public fCCmdTarget
{
public:
    // Both roads end in Note, so a test compares one list of ids whichever of the two the table is
    // set to use.
    error Broadcast(MessageID id, void* sender, int64_t arg) override { return Note(id, sender, arg); }
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t) override
    {
        return Note(id, sender, arg);
    }

    // Logs the id before answering, so a message that gets an error back is still on record. With
    // the initial answerTo and answer the result is kNoErr for every message.
    error Note(MessageID id, void*, int64_t arg)
    {
        ids.push_back(id);
        // Only for the two click messages is arg read as a pointer to a cell. The cell is copied,
        // so the record does not depend on how long the sender keeps it.
        if (id == kMsgTableClickBefore || id == kMsgTableClickAfter)
            cells.push_back(*reinterpret_cast<const CTableCell*>(arg));
        return id == answerTo ? answer : kNoErr;
    }

    std::vector<MessageID> ids;
    std::vector<CTableCell> cells;
    MessageID answerTo = 0;
    error answer = kNoErr;
};

// The application's fonts: "Helvetica" is Nimbus Sans regular.
class TableWidgetTest : public ::testing::Test
{
protected:
    TableWidgetTest()
        : fonts(Join(
              {VersionChunk(3), Chunk(FourCC("font"), 9100, u"Helvetica", FontPayload(NimbusRegular()))}))
    {
    }
    // The modifiers are kept outside the fixture. A test that leaves early through a failed ASSERT
    // while Command is held would otherwise hand the key on to the next test.
    ~TableWidgetTest() override { platform::NoteModifiers(0); }

    // A visible table of the size with n rows, each text cell "Row i".
    static void Fill(CTableWidget& table, int32_t rows)
    {
        // Rows are appended but the texts are set by index from 0, so the table must be empty on
        // entry. A failed ASSERT leaves only this function, not the test that called it.
        for (int32_t i = 0; i < rows; ++i) {
            ASSERT_EQ(table.AddRow(0), kNoErr);
            if (!table.GetColumnIsImage(0)) {
                ASSERT_EQ(table.SetCellText(i, 0, fCString(("Row " + std::to_string(i)).c_str()), 0), kNoErr);
            }
        }
    }

    FontResources fonts;
};

// The image comes from new; the tests pass it straight to SetCellImage and never delete it
// themselves.
CImage* SolidImage(int32_t w, int32_t h, uint32_t colour)
{
    auto* image = new CImage(w, h);
    CImNav(image).Fill(CPixel(colour));
    return image;
}

// Copies the image row by row into plain values, so that a snapshot outlives later drawing and two
// of them compare with ==.
std::vector<uint32_t> Pixels(CImage& image)
{
    std::vector<uint32_t> out;
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            out.push_back(nav.Row(y)[x]);
    return out;
}

// The coordinates are not checked here, so x and y must lie inside the image.
uint32_t PixelAt(CImage& image, int32_t x, int32_t y)
{
    CImNav nav(&image);
    return nav.Row(y)[x];
}

// The bounding box of the buffer's non-transparent pixels.
fCRect OpaqueBounds(CImage& image)
{
    CImNav nav(&image);
    // Starts inside out, so the first pixel found sets all four edges. Right and bottom are
    // exclusive: a single pixel at (3, 2) gives (3, 2, 4, 3). An image with no such pixel returns
    // the inverted rectangle.
    fCRect r(nav.mWidth, nav.mHeight, 0, 0);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            if (nav.Row(y)[x].GetAlpha()) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

std::vector<std::u16string> ColumnTexts(CTableWidget& table, int32_t column)
{
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < table.GetRowCount(); ++i) {
        // A cell without text gives null, which a string cannot be built from. The marker also
        // keeps such a cell apart from one holding an empty text.
        const char16_t* t = table.GetCellText(i, column);
        out.push_back(t ? std::u16string(t) : u"<empty>");
    }
    return out;
}

// The first column exists from the start and takes the table's width. Columns are hit from their
// left edge up to, but not including, their right edge, so 199 hits and 200 misses.
TEST_F(TableWidgetTest, ColumnsPlaceAndHit)
{
    CTableWidget table;
    table.SetSize(200, 100, 0);
    EXPECT_EQ(table.GetColumnCount(), 1);
    EXPECT_EQ(table.GetColumnWidth(0), 200);
    EXPECT_EQ(table.ColumnAtXPos(199), 0);
    EXPECT_EQ(table.ColumnAtXPos(200), -1);
    EXPECT_EQ(table.ColumnAtXPos(-1), -1);

    // With widths 100 and 50 the columns cover 0 to 99 and 100 to 149. Position 150 misses
    // although the table itself is 200 wide.
    table.SetColumnWidth(0, 100, 0);
    ASSERT_EQ(table.AddColumn(50, 1, 0), kNoErr);
    EXPECT_EQ(table.ColumnLeft(1), 100);
    EXPECT_EQ(table.ColumnAtXPos(99), 0);
    EXPECT_EQ(table.ColumnAtXPos(149), 1);
    EXPECT_EQ(table.ColumnAtXPos(150), -1);

    // The second argument picks the kind of column: 1 made a text column above, 0 makes an image
    // column here. Text is then refused in column 2.
    ASSERT_EQ(table.AddColumn(40, 0, 0), kNoErr);
    ASSERT_EQ(table.AddRow(0), kNoErr);
    EXPECT_EQ(table.SetCellText(0, 2, fCString("x"), 0), kErrBadParam);
    EXPECT_EQ(table.SetCellImage(0, 1, nullptr, 0), kErrBadParam);
    EXPECT_EQ(table.GetColumnIsImage(2), 1);

    // A new row takes the text colour, also after it changed; the ids are found first-first.
    table.SetTextColour(CPixel(0xFF123456), 0, 0);
    // Inserting at index 1 of a one-row table appends. That leaves two rows, so asking for the
    // colour of row 2 fails below.
    ASSERT_EQ(table.InsertRow(1, 0), kNoErr);
    CPixel colour(0);
    EXPECT_EQ(table.GetRowColour(1, colour), kNoErr);
    EXPECT_EQ(uint32_t(colour), 0xFF123456u);
    EXPECT_EQ(table.GetRowColour(2, colour), kErrGeneric);
    table.SetRowID(0, 7);
    table.SetRowID(1, 7);
    EXPECT_EQ(table.FindRowByID(7), 0);
    EXPECT_EQ(table.FindRowByID(8), -1);

    // A height below 1 is held at 1, so row lookups never divide by zero.
    table.SetRowHeight(0, 0);
    EXPECT_EQ(table.GetRowHeight(), 1);
    // The table has only two rows, yet the answer is 5: the position is divided by the height
    // without a limit at the row count, so a caller has to check the row itself.
    EXPECT_EQ(table.RowAtYPos(5), 5);
}

TEST_F(TableWidgetTest, SortsTextsAndNumbers)
{
    CTableWidget table;
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_EQ(table.AddRow(0), kNoErr);
    // Row 2 is left without a text on purpose, to show where an empty cell sorts: first when
    // ascending is 0, last when it is 1.
    ASSERT_EQ(table.SetCellText(0, 0, fCString("b"), 0), kNoErr);
    ASSERT_EQ(table.SetCellText(1, 0, fCString("A"), 0), kNoErr);
    ASSERT_EQ(table.SetCellText(3, 0, fCString("c"), 0), kNoErr);
    table.SetRowID(1, 42);
    table.SelectRow(1, 0);

    // The arguments after the column are numeric and ascending. Row 1, holding "A", is the
    // selected one with id 42, and it must arrive at index 0 with both.
    ASSERT_EQ(table.SortRows(0, 0, 1, 0), kNoErr);
    EXPECT_EQ(ColumnTexts(table, 0), (std::vector<std::u16string>{u"A", u"b", u"c", u"<empty>"}));
    // Selection and ids travel with their rows.
    EXPECT_EQ(table.GetRowID(0), 42u);
    EXPECT_EQ(table.GetNextSelectedRow(0), 0);
    ASSERT_EQ(table.SortRows(0, 0, 0, 0), kNoErr);
    EXPECT_EQ(ColumnTexts(table, 0), (std::vector<std::u16string>{u"<empty>", u"c", u"b", u"A"}));

    // Numbers read in the "C" locale whatever the user's: 9.25 and 9.5 differ.
    for (const char* locale : {"C", "de_DE.utf8"}) {
        // A locale that is not installed gives null and is skipped. Where the decimal sign is a
        // comma, a locale-bound reading would stop at the point and see 9 in both 9.5 and 9.25;
        // they are entered in the wrong order so that such a tie can show.
        if (!std::setlocale(LC_ALL, locale))
            continue;
        CTableWidget numbers;
        const char* values[] = {"10", "9.5", "100", "9.25", "x"};
        for (int32_t i = 0; i < 5; ++i) {
            ASSERT_EQ(numbers.AddRow(0), kNoErr);
            ASSERT_EQ(numbers.SetCellText(i, 0, fCString(values[i]), 0), kNoErr);
        }
        ASSERT_EQ(numbers.SortRows(0, 1, 1, 0), kNoErr);
        // A text that is no number sorts below all the positive values here.
        EXPECT_EQ(ColumnTexts(numbers, 0),
                  (std::vector<std::u16string>{u"x", u"9.25", u"9.5", u"10", u"100"}))
            << locale;
        // The same cells as text compare character by character, so "100" comes before "9.25"
        // because '1' is less than '9'.
        ASSERT_EQ(numbers.SortRows(0, 0, 1, 0), kNoErr);
        EXPECT_EQ(ColumnTexts(numbers, 0),
                  (std::vector<std::u16string>{u"10", u"100", u"9.25", u"9.5", u"x"}));
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

TEST_F(TableWidgetTest, SelectionRules)
{
    CTableWidget table;
    table.SetSize(100, 200, 0);
    Fill(table, 8);
    table.SelectRow(2, 0);
    table.SelectRow(5, 0);
    EXPECT_EQ(table.GetSelectedRowCount(), 2);
    // Turning multi select off trims the selection at once: of rows 2 and 5 the first one stays.
    table.SetMultiSelect(0, 0);
    EXPECT_EQ(table.GetSelectedRowCount(), 1);
    EXPECT_EQ(table.GetNextSelectedRow(0), 2);

    table.SelectRow(4, 0);
    EXPECT_EQ(table.GetSelectedRowCount(), 1);
    EXPECT_EQ(table.GetNextSelectedRow(0), 4);
    // With single selection, selecting all ends on the last row, as if each row in turn replaced
    // the one before it.
    ASSERT_EQ(table.SelectAllRows(1, 0), kNoErr);
    EXPECT_EQ(table.GetSelectedRowCount(), 1);
    EXPECT_EQ(table.GetNextSelectedRow(0), 7);

    table.SetMultiSelect(1, 0);
    ASSERT_EQ(table.SelectAllRows(1, 0), kNoErr);
    EXPECT_EQ(table.GetSelectedRowCount(), 8);
    ASSERT_EQ(table.SelectAllRows(0, 0), kNoErr);
    EXPECT_EQ(table.GetNextSelectedRow(0), -1);
}

TEST_F(TableWidgetTest, MessagesOfRowsAndClicks)
{
    CTableWidget table;
    table.SetSize(100, 200, 0);
    Fill(table, 6);
    Recorder target;
    // The target is set after the filling, so the messages of the added rows are not recorded.
    table.mMessageTarget = &target;

    table.DeleteAllRows(0);
    // The scroll message comes even though the offset was 0 already, and the whole deletion sends
    // one message of each kind, not one per row.
    EXPECT_EQ(target.ids, (std::vector<MessageID>{kMsgTableRowsChanged, kMsgTableScrolled}));

    Fill(table, 6);
    table.mCommandMessages = 1; // the HandleMessage road
    table.SelectRow(1, 0);
    // Drops whatever the refill and SelectRow sent, so that the list below holds the click alone.
    target.ids.clear();
    CWidget* out = nullptr;
    // y is 53, and 53 / 16 gives row 3. Row 1 is selected beforehand, so the plain click must
    // replace the selection.
    fCPoint point{10, 3 * 16 + 5};
    ASSERT_EQ(table.OnLButtonDown(out, point), kNoErr);
    EXPECT_EQ(out, &table);
    EXPECT_EQ(target.ids,
              (std::vector<MessageID>{kMsgTableClickBefore, kMsgTableSelectionChanged, kMsgTableClickAfter}));
    ASSERT_EQ(target.cells.size(), 2u);
    EXPECT_EQ(target.cells[0].column, 0);
    EXPECT_EQ(target.cells[0].row, 3);
    EXPECT_EQ(table.GetSelectedRowCount(), 1);
    EXPECT_EQ(table.GetNextSelectedRow(0), 3);

    // Command-clicks toggle rows on their own while multi select is on.
    platform::NoteModifiers(platform::kModifierCommand);
    // Starting from row 3, the clicks give {1, 3}, then {1, 3, 4}, then {3, 4}, as the second
    // click on row 1 takes it out again.
    for (int32_t row : {1, 4, 1}) {
        fCPoint p{10, row * 16 + 2};
        ASSERT_EQ(table.OnLButtonDown(out, p), kNoErr);
    }
    platform::NoteModifiers(0);
    EXPECT_EQ(table.GetSelectedRowCount(), 2);
    EXPECT_EQ(table.GetNextSelectedRow(0), 3);
    // The search includes the row it starts from, so going through the selection means continuing
    // at the found row plus one.
    EXPECT_EQ(table.GetNextSelectedRow(4), 4);

    // Below the rows: everything deselected, no after-message.
    target.ids.clear();
    // Six rows end at y = 96, so 150 is inside the table of height 200 but on no row.
    fCPoint below{10, 150};
    ASSERT_EQ(table.OnLButtonDown(out, below), kNoErr);
    EXPECT_EQ(target.ids, (std::vector<MessageID>{kMsgTableClickBefore, kMsgTableSelectionChanged}));
    EXPECT_EQ(table.GetSelectedRowCount(), 0);

    // An answer of 2 consumes the click.
    table.SelectRow(0, 0);
    target.answerTo = kMsgTableClickBefore;
    target.answer = kErrHandled;
    target.ids.clear();
    // The point is on row 3, so row 0 staying selected shows that the click stopped before the
    // selection was touched.
    ASSERT_EQ(table.OnLButtonDown(out, point), kNoErr);
    EXPECT_EQ(target.ids, (std::vector<MessageID>{kMsgTableClickBefore}));
    EXPECT_EQ(table.GetNextSelectedRow(0), 0);
    EXPECT_EQ(table.GetSelectedRowCount(), 1);
}

// Twenty rows of 16 make a content of 320 in a view of 100, so the offset runs from 0 to 220. The
// thumb takes the visible share of the track, 200 * 100 / 320 = 62 rounded down, which leaves 138
// pixels for it to travel.
TEST_F(TableWidgetTest, ScrollArithmetic)
{
    CTableWidget table;
    table.SetSize(100, 100, 0);
    Fill(table, 20);
    Recorder target;
    table.mMessageTarget = &target;
    EXPECT_EQ(table.ScrollThumbSize(200), 62);
    EXPECT_EQ(table.ScrollThumbPos(200, 62), 0);
    ASSERT_EQ(table.VScrollTo(220, 0), kNoErr);
    EXPECT_EQ(table.ScrollThumbPos(200, 62), 138);
    EXPECT_FLOAT_EQ(table.ScrollFraction(-1), 1.0f);
    EXPECT_EQ(target.ids, (std::vector<MessageID>{kMsgTableScrolled}));
    ASSERT_EQ(table.VScrollTo(10000, 0), kNoErr);
    EXPECT_EQ(table.AbsYOffset(), 220);
    ASSERT_EQ(table.VScrollTo(-5, 0), kNoErr);
    EXPECT_EQ(table.AbsYOffset(), 0);
    ASSERT_EQ(table.VScrollDownOnePage(0), kNoErr);
    // A page moves by 80, five whole rows, and not by the full view of 100, so some of the old
    // rows stay in sight.
    EXPECT_EQ(table.AbsYOffset(), 80);
    ASSERT_EQ(table.VScrollToFraction(0.5f, -1, 0), kNoErr);
    EXPECT_EQ(table.AbsYOffset(), 110);
    EXPECT_FLOAT_EQ(table.ScrollFraction(-1), 0.5f);

    // A wheel notch down moves four rows, clamped at the end.
    CWidget* out = nullptr;
    fCPoint where{5, 5};
    ASSERT_EQ(table.OnMouseWheel(out, fCPoint{0, -120}, where), kNoErr);
    // Four rows are 64 pixels: 110 + 64 = 174. The next notch would reach 238 and is held at 220,
    // and one notch up from there gives 156.
    EXPECT_EQ(table.AbsYOffset(), 174);
    ASSERT_EQ(table.OnMouseWheel(out, fCPoint{0, -120}, where), kNoErr);
    EXPECT_EQ(table.AbsYOffset(), 220);
    ASSERT_EQ(table.OnMouseWheel(out, fCPoint{0, 120}, where), kNoErr);
    EXPECT_EQ(table.AbsYOffset(), 156);

    // Into view: above scrolls to the row's top, below brings its bottom to the edge.
    ASSERT_EQ(table.ScrollRowIntoView(2, 0), kNoErr);
    EXPECT_EQ(table.AbsYOffset(), 32);
    ASSERT_EQ(table.ScrollRowIntoView(12, 0), kNoErr);
    EXPECT_EQ(table.AbsYOffset(), 13 * 16 - 100);

    // Deleting rows from the end of a list scrolled to the bottom.
    ASSERT_EQ(table.VScrollToBottom(0), kNoErr);
    table.DeleteRow(19, 0);
    // Nineteen rows make 304 pixels, so the largest offset drops to 204 and the table must follow.
    // With six rows the content is 96, less than the view, and the offset returns to 0.
    EXPECT_EQ(table.AbsYOffset(), 204);
    while (table.GetRowCount() > 6)
        table.DeleteRow(table.GetRowCount() - 1, 0);
    EXPECT_EQ(table.AbsYOffset(), 0);
}

TEST_F(TableWidgetTest, DrawsImagesScaledAndFaded)
{
    CTableWidget table;
    table.SetSize(48, 64, 0);
    ASSERT_EQ(table.SetColumnIsImage(0, 1, 0), kNoErr);
    table.SetUseImageShadow(0);
    ASSERT_EQ(table.AddRow(0), kNoErr);
    ASSERT_EQ(table.AddRow(0), kNoErr);
    // The image keeps its proportions: fitting 64 x 32 into 40 x 16 halves it to 32 x 16, hence
    // the right edge at 8 + 32 = 40.
    CImage* big = SolidImage(64, 32, 0xFFFF0000);
    ASSERT_EQ(table.SetCellImage(0, 0, big, 0), kNoErr);
    // The cell keeps the image it already holds.
    ASSERT_EQ(table.SetCellImage(0, 0, big, 0), kNoErr);
    ASSERT_EQ(table.SetCellImage(1, 0, SolidImage(10, 10, 0xFF00FF00), 0), kNoErr);
    // Content images are 40 x 16, starting at the edge buffer of 8.
    const fCRect drawn = OpaqueBounds(table.Buffer());
    EXPECT_EQ(drawn.left, 8);
    EXPECT_EQ(drawn.top, 0);
    EXPECT_EQ(drawn.right, 40);
    EXPECT_EQ(PixelAt(table.Buffer(), 39, 15), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(table.Buffer(), 40, 15), 0u);
    // The small one keeps its size and is centred vertically.
    EXPECT_EQ(PixelAt(table.Buffer(), 8, 16 + 2), 0u);
    EXPECT_EQ(PixelAt(table.Buffer(), 8, 16 + 3), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(table.Buffer(), 17, 16 + 12), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(table.Buffer(), 18, 16 + 12), 0u);

    ASSERT_EQ(table.SetColumnFadeLeft(0, 4, 0), kNoErr);
    std::vector<uint32_t> alphas;
    for (int32_t x = 8; x < 13; ++x)
        alphas.push_back(PixelAt(table.Buffer(), x, 8) >> 24);
    // Over a fade of 4 pixels the alpha is 255 * (i + 1) / 4 rounded down, which reaches full
    // strength on the fourth pixel.
    EXPECT_EQ(alphas, (std::vector<uint32_t>{63, 127, 191, 255, 255}));

    // With a shadow, the opaque content stays and the shadow shows beside it.
    table.SetUseImageShadow(1);
    EXPECT_EQ(PixelAt(table.Buffer(), 20, 8), 0xFFFF0000u);
    const uint32_t shadow = PixelAt(table.Buffer(), 8 + 10 + 1, 16 + 8);
    EXPECT_EQ(shadow & 0xFFFFFF, 0u);
    EXPECT_GT(shadow >> 24, 0u);
    EXPECT_LT(shadow >> 24, 0x80u);
}

TEST_F(TableWidgetTest, ComposesStripesSelectionAndDividers)
{
    CTableWidget table;
    table.SetSize(60, 100, 0);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(table.AddRow(0), kNoErr);
    table.SetColour(CPixel(0xFF101010), 0);
    table.SetAltRowColour(CPixel(0xFF202020), 0);
    table.SetSelectBackColour(CPixel(0xFF00FF00), 0);
    table.SetDividerColour(CPixel(0xFF0000FF), 0);
    table.SelectRow(1, 0);
    CImage target(60, 100);
    ASSERT_EQ(table.Render(fCRect(0, 0, 60, 100), &target, 255), kNoErr);
    // Even rows take the alternate colour and odd rows the base colour. The divider is the last
    // line of each 16-pixel row, at 15, 31 and 47.
    EXPECT_EQ(PixelAt(target, 5, 0), 0xFF202020u);
    EXPECT_EQ(PixelAt(target, 5, 15), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(target, 5, 20), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(target, 5, 31), 0xFF0000FFu); // over the selected row too
    EXPECT_EQ(PixelAt(target, 5, 47), 0xFF0000FFu);
    // Below the rows the stripes go on, without dividers.
    EXPECT_EQ(PixelAt(target, 5, 50), 0xFF101010u);
    EXPECT_EQ(PixelAt(target, 5, 63), 0xFF101010u);
    EXPECT_EQ(PixelAt(target, 5, 64), 0xFF202020u);
}

// Every change of rows, cells and offset leaves the buffer as a full render makes it.
TEST_F(TableWidgetTest, RandomEditsKeepTheBufferExact)
{
    CTableWidget table;
    table.SetSize(170, 100, 0);
    table.SetColumnWidth(0, 110, 0);
    ASSERT_EQ(table.AddColumn(60, 0, 0), kNoErr);
    table.SetShadowRadius(2.0f, 0);
    Fill(table, 30);
    // The fixed seed repeats the same edits on every run of a build, so a reported step can be
    // reached again.
    std::mt19937 random(1234);
    // n must be above 0, as the remainder by zero is undefined. That is why the cases below skip
    // an empty table, while the insertion uses rows + 1, which also allows appending.
    auto pick = [&](int32_t n) { return int32_t(random() % uint32_t(n)); };
    for (int32_t step = 0; step < 300; ++step) {
        const int32_t rows = table.GetRowCount();
        switch (pick(8)) {
        case 0:
            // Thirty rows allow offsets up to 380 only, so many of these targets also test the
            // clamping.
            ASSERT_EQ(table.VScrollTo(pick(600), 0), kNoErr);
            break;
        case 1:
            ASSERT_EQ(pick(2) ? table.VScrollDownOnePixel(0) : table.VScrollUpOnePixel(0), kNoErr);
            break;
        case 2:
            ASSERT_EQ(table.InsertRow(pick(rows + 1), 0), kNoErr);
            break;
        case 3:
            if (rows > 0)
                table.DeleteRow(pick(rows), 0);
            break;
        case 4:
            if (rows > 0) {
                ASSERT_EQ(
                    table.SetCellText(pick(rows), 0, fCString(("Cell " + std::to_string(step)).c_str()), 0),
                    kNoErr);
            }
            break;
        case 5:
            if (rows > 0) {
                ASSERT_EQ(
                    table.SetCellImage(pick(rows), 1, SolidImage(8 + pick(40), 4 + pick(30), 0xFF3080C0), 0),
                    kNoErr);
            }
            break;
        case 6:
            if (rows > 0)
                table.SelectRow(pick(rows), 0);
            break;
        default:
            ASSERT_EQ(pick(2) ? table.VScrollDownOneLine(0) : table.VScrollUpOnePage(0), kNoErr);
            break;
        }
        // The snapshot must come before RenderRect, which overwrites the buffer. Since every step
        // thus ends on a full render, a difference belongs to the edit just made.
        const std::vector<uint32_t> kept = Pixels(table.Buffer());
        ASSERT_EQ(table.RenderRect(fCRect(0, 0, 170, 100)), kNoErr);
        ASSERT_EQ(kept, Pixels(table.Buffer())) << "step " << step;
        const int32_t limit = std::max(0, table.ContentHeight() - 100);
        ASSERT_GE(table.AbsYOffset(), 0);
        ASSERT_LE(table.AbsYOffset(), limit);
    }
}

// Whatever allocation fails, every row keeps one cell, colour and id per column.
TEST_F(TableWidgetTest, RowsStayWholeWhenMemoryRunsOut)
{
    for (int64_t granted = 0; granted < 40; ++granted) {
        CTableWidget table;
        table.SetSize(100, 50, 0);
        Fill(table, 3);
        table.SetColumnWidth(0, 50, 0);
        error added = kNoErr;
        error inserted = kNoErr;
        {
            // The guard lives in its own block so that allocations work again before the checks
            // run. Neither result is asserted, as both calls may fail.
            FailingAllocations failing(granted);
            added = table.AddColumn(30, 1, 0);
            inserted = table.InsertRow(1, 0);
        }
        // The counts are asked from the table, not assumed: there may be three or four rows and
        // one or two columns, depending on which call succeeded.
        for (int32_t i = 0; i < table.GetRowCount(); ++i) {
            const CTableRow* row = table.Row(i);
            ASSERT_EQ(row->cells.count, table.GetColumnCount()) << granted;
            ASSERT_EQ(row->cellColours.count, table.GetColumnCount());
            ASSERT_EQ(row->columnIDs.count, table.GetColumnCount());
        }
        // Once both calls succeed, a larger grant would only repeat the same run.
        if (added == kNoErr && inserted == kNoErr)
            break;
    }
}

} // namespace
