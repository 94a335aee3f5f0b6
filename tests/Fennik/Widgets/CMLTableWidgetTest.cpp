/*
 * Checks a table widget whose rows differ in height: row geometry, colours, scrolling, text
 * wrapping and drawing. A test builds its own table, adds rows, and compares positions and pixels
 * with values worked out by hand or measured by a text renderer set up from the table. The table
 * draws its text into a buffer that has to stay right after an edit, so the shared helper compares
 * that buffer with what a full render puts there. Row positions are relative to the view and shift
 * with the scroll offset. The fixture installs the font before a test body runs, because wrapped
 * heights depend on it.
 */
#include "Fennik/Widgets/CMLTableWidget.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Images/CImNav.h"
#include "tests/Fennik/Text/FontTestSupport.h"

namespace {

// Counts the messages the table sends.
class Counter : public fCCmdTarget
{
public:
    error Broadcast(MessageID id, void*, int64_t) override
    {
        // Ids are kept in the order sent and repeats are kept too, so a test can check that one
        // edit sends exactly one message.
        ids.push_back(id);
        return kNoErr;
    }
    std::vector<MessageID> ids;
};

// A table whose rollover row a test may set, as the heartbeat would.
class CTestMLTable : public CMLTableWidget
{
public:
    void SetRolloverRowForTest(int32_t row) { mRolloverRow = row; }
};

// The application's fonts: "Helvetica" is Nimbus Sans regular.
class MLTableWidgetTest : public ::testing::Test
{
protected:
    // Built before the test body runs, so the font can already be found by name when a table first
    // measures text.
    MLTableWidgetTest()
        : fonts(Join(
              {VersionChunk(3), Chunk(FourCC("font"), 9100, u"Helvetica", FontPayload(NimbusRegular()))}))
    {
    }

    // The height the table's text renderer gives the text at the width.
    static int32_t TextHeight(CMLTableWidget& table, const fCString& text, int32_t width)
    {
        // The renderer takes its attributes from the table, so expected heights follow the table's
        // own font settings instead of fixed pixel counts.
        CTextRenderer renderer;
        table.GetTextAttributes(renderer);
        return renderer.GetTextHeight(text, width);
    }

    FontResources fonts;
};

std::vector<uint32_t> Pixels(CImage& image)
{
    // Returns a copy in row order, left to right and top to bottom. The copy has to outlive the
    // next render, which draws into the same image.
    std::vector<uint32_t> out;
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            out.push_back(nav.Row(y)[x]);
    return out;
}

uint32_t PixelAt(CImage& image, int32_t x, int32_t y)
{
    CImNav nav(&image);
    return nav.Row(y)[x];
}

// The buffer as the table holds it, then as a full render makes it.
void ExpectBufferIsFullRender(CMLTableWidget& table, const std::string& when)
{
    // Copy the buffer first: the full render below overwrites it. That render also means a later
    // edit starts from a complete buffer, so a stale line is reported at the step that caused it.
    const std::vector<uint32_t> kept = Pixels(table.Buffer());
    ASSERT_EQ(table.RenderRect(fCRect(0, 0, table.Width(), table.Height())), kNoErr);
    const std::vector<uint32_t> full = Pixels(table.Buffer());
    // The three-iterator form reads as many pixels from the second range as the first one holds,
    // so both copies must have the same size. The index divided by the table's width gives the
    // line.
    const auto differs = std::mismatch(kept.begin(), kept.end(), full.begin()).first - kept.begin();
    std::string rows;
    for (int32_t r = 0; r < table.GetRowCount(); ++r)
        rows += " " + std::to_string(table.RowTop(r)) + "+" + std::to_string(table.RowTotalHeight(r));
    // A fatal assertion in a helper ends only the helper. The calling test goes on to its next
    // statement.
    ASSERT_TRUE(kept == full) << when << ": first stale line " << differs / table.Width() << ", rows at"
                              << rows;
}

// A text of words that wraps to about the number of lines in a narrow column.
fCString Words(int32_t words, int32_t seed)
{
    static const char* const kWords[] = {"paint", "layer", "brush", "canvas",
                                         "grain", "oil",   "chalk", "tube"};
    std::string text;
    // Stepping by 3 through 8 words visits all eight before one repeats: seed 0 gives paint,
    // canvas, chalk, layer and so on. Zero words give an empty text.
    for (int32_t i = 0; i < words; ++i)
        text += std::string(i ? " " : "") + kWords[(seed + i * 3) % 8];
    return fCString(text.c_str());
}

TEST_F(MLTableWidgetTest, RowsTakeTheirHeightsAndPlaces)
{
    CMLTableWidget table;
    EXPECT_EQ(table.TypeID(), FourCC("mltb"));
    EXPECT_EQ(table.RowTopBufferHeight(), 4);
    EXPECT_EQ(table.RowBottomBufferHeight(), 4);
    EXPECT_EQ(table.AutoRollover(), 1);
    table.SetSize(120, 200, 0);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(table.AddRow(0), kNoErr);
    // The default text area is 16 lines high. With the buffers of 4 above and 4 below, a row takes
    // 24, so three rows take 72.
    EXPECT_EQ(table.RowHeight(0), 16);
    EXPECT_EQ(table.RowTotalHeight(0), 24);
    // Only rows 0 to 2 exist. A row past the end has height 0 instead of raising an error.
    EXPECT_EQ(table.RowHeight(3), 0);
    // The argument is a count of rows from the top. Both -1 and a count beyond the last row give
    // the sum of all rows.
    EXPECT_EQ(table.RowHeightSum(-1), 72);
    EXPECT_EQ(table.RowHeightSum(99), 72);
    EXPECT_EQ(table.RowHeightSum(2), 48);
    EXPECT_EQ(table.RowTop(2), 48);
    EXPECT_EQ(table.RowBottom(0), 23);
    EXPECT_EQ(table.ContentHeight(), 72);

    // The last line of row 0, the next line, and below all rows.
    EXPECT_EQ(table.RowAtYPos(23), 0);
    EXPECT_EQ(table.RowAtYPos(24), 1);
    // A position below the last row returns the row count, 3 here, so callers must compare the
    // result with the count before using it as an index.
    EXPECT_EQ(table.RowAtYPos(72), 3);
    EXPECT_EQ(table.RowAtYPos(500), 3);

    // The owner sets a row's height: the rows below move.
    ASSERT_EQ(table.SetRowTotalHeight(1, 40), kNoErr);
    EXPECT_EQ(table.RowHeight(1), 32);
    EXPECT_EQ(table.RowTop(2), 64);
    EXPECT_EQ(table.RowAtYPos(63), 1);
    EXPECT_EQ(table.RowAtYPos(64), 2);
    EXPECT_EQ(table.IsRowVisible(2), 1);
}

TEST_F(MLTableWidgetTest, RowsKeepTheColoursTheyWereMadeWith)
{
    CMLTableWidget table;
    table.SetSize(120, 200, 0);
    table.SetColour(CPixel(0xFF101010), 0);
    table.SetAltRowColour(CPixel(0xFF202020), 0);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(table.AddRow(0), kNoErr);
    // The colour is chosen from the index a row has when it is made: even rows take the alternate
    // colour, odd rows the plain one.
    EXPECT_EQ(uint32_t(table.RowBackColour(0)), 0xFF202020u);
    EXPECT_EQ(uint32_t(table.RowBackColour(1)), 0xFF101010u);
    EXPECT_EQ(uint32_t(table.RowBackColour(2)), 0xFF202020u);
    // The new row gets the plain colour of index 1. The old rows 1 and 2 move down with their
    // colours, so two plain rows now lie together and the stripes no longer alternate.
    ASSERT_EQ(table.InsertRow(1, 0), kNoErr);
    EXPECT_EQ(uint32_t(table.RowBackColour(0)), 0xFF202020u);
    EXPECT_EQ(uint32_t(table.RowBackColour(1)), 0xFF101010u);
    EXPECT_EQ(uint32_t(table.RowBackColour(2)), 0xFF101010u);
    EXPECT_EQ(uint32_t(table.RowBackColour(3)), 0xFF202020u);

    // The row's text colour is its own: the table-wide one does not reach it.
    CPixel colour(0);
    ASSERT_EQ(table.GetRowColour(2, colour), kNoErr);
    EXPECT_EQ(uint32_t(colour), 0xFF000000u);
    table.SetTextColour(CPixel(0xFF00FF00), 1, 0);
    ASSERT_EQ(table.SetRowColour(2, CPixel(0xFFFF0000), 0), kNoErr);
    ASSERT_EQ(table.GetRowColour(2, colour), kNoErr);
    EXPECT_EQ(uint32_t(colour), 0xFFFF0000u);
    ASSERT_EQ(table.GetRowColour(1, colour), kNoErr);
    EXPECT_EQ(uint32_t(colour), 0xFF000000u);
    // Four rows exist after the insertion, so index 4 is the first one refused.
    EXPECT_EQ(table.GetRowColour(4, colour), kErrGeneric);

    // Rows keep cells only, also when a column joins; column ids read 0.
    table.SetColumnWidth(0, 80, 0);
    ASSERT_EQ(table.AddColumn(40, 1, 0), kNoErr);
    table.SetColumnID(1, 1, 77);
    EXPECT_EQ(table.GetColumnID(1, 1), 0u);
    for (int32_t i = 0; i < table.GetRowCount(); ++i) {
        EXPECT_EQ(table.Row(i)->cells.count, 2);
        EXPECT_EQ(table.Row(i)->cellColours.count, 0);
        EXPECT_EQ(table.Row(i)->columnIDs.count, 0);
    }
}

TEST_F(MLTableWidgetTest, ScrollsWithTheRowHeights)
{
    CMLTableWidget table;
    table.SetSize(120, 100, 0);
    for (int32_t i = 0; i < 10; ++i)
        ASSERT_EQ(table.AddRow(0), kNoErr);
    ASSERT_EQ(table.VScrollToBottom(0), kNoErr);
    // Ten rows of 24 make 240 lines of content. With a view of 100, the largest offset is 140.
    EXPECT_EQ(table.AbsYOffset(), 140);
    // The thumb takes the visible share of the track: 200 × 100 / 240 is 83 and a fraction. That
    // leaves 200 - 83 = 117 of travel, which stands for the whole offset range of 140.
    EXPECT_EQ(table.ScrollThumbSize(200), 83);
    EXPECT_EQ(table.ScrollThumbPos(200, 83), 117);
    EXPECT_FLOAT_EQ(table.ScrollFraction(-1), 1.0f);
    ASSERT_EQ(table.VScrollToFraction(0.5f, 0), kNoErr);
    EXPECT_EQ(table.AbsYOffset(), 70);
    ASSERT_EQ(table.VScrollToThumb(200, 83, fCPoint{0, 117}, 0), kNoErr);
    EXPECT_EQ(table.AbsYOffset(), 140);

    // Lines and pages go by rows.
    struct Step
    {
        error (CMLTableWidget::*scroll)(int32_t);
        int32_t from;
        int32_t to;
    };
    // Line steps land on row tops: 30 lies inside row 1, so down goes to 48 and up to 24. A page
    // down from 0 brings the partly shown row at 96 to the top. A page up from 96 stops at 24,
    // where the view covers 24 to 123 and the former top row, 96 to 119, is still whole.
    const Step steps[] = {
        {&CMLTableWidget::VScrollDownOneLine, 0, 24},   {&CMLTableWidget::VScrollDownOneLine, 30, 48},
        {&CMLTableWidget::VScrollUpOneLine, 48, 24},    {&CMLTableWidget::VScrollUpOneLine, 30, 24},
        {&CMLTableWidget::VScrollUpOneLine, 0, 0},      {&CMLTableWidget::VScrollDownOnePage, 0, 96},
        {&CMLTableWidget::VScrollDownOnePage, 96, 140}, {&CMLTableWidget::VScrollUpOnePage, 96, 24},
        {&CMLTableWidget::VScrollUpOnePage, 24, 0},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(table.VScrollTo(step.from, 0), kNoErr);
        ASSERT_EQ((table.*step.scroll)(0), kNoErr);
        EXPECT_EQ(table.AbsYOffset(), step.to) << step.from;
    }

    // Into view: above to the row's top, below the row's bottom to the view's bottom.
    ASSERT_EQ(table.VScrollTo(100, 0), kNoErr);
    ASSERT_EQ(table.ScrollRowIntoView(2, 0), kNoErr);
    EXPECT_EQ(table.AbsYOffset(), 48);
    ASSERT_EQ(table.ScrollRowIntoView(7, 0), kNoErr);
    EXPECT_EQ(table.AbsYOffset(), 8 * 24 - 100);

    // Deleting from the bottom keeps the offset within the content.
    ASSERT_EQ(table.VScrollToBottom(0), kNoErr);
    // Nine rows make 216 lines, so the offset of 140 has to drop to 216 - 100 = 116.
    table.DeleteRow(9, 0);
    EXPECT_EQ(table.AbsYOffset(), 116);
    ASSERT_EQ(table.VScrollTo(0, 0), kNoErr);
    // The expected divisor is 215, one less than the content height of 216.
    EXPECT_FLOAT_EQ(table.VisibleFraction(-1), 100.0f / 215);
}

TEST_F(MLTableWidgetTest, WrappedTextMovesTheRowsBelowAtOnce)
{
    CMLTableWidget table;
    Counter owner;
    table.mMessageTarget = &owner;
    table.SetSize(100, 200, 0);
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(table.AddRow(0), kNoErr);
        ASSERT_EQ(table.SetCellText(i, 0, fCString(("Row " + std::to_string(i)).c_str()), 0), kNoErr);
    }
    // Taken while all rows hold one line. Later positions are checked as differences from these
    // values.
    const int32_t top2 = table.RowTop(2);
    const int32_t oneLine = table.RowHeight(1);
    const fCString text("Wet paint dries slowly on the grain");
    const int32_t height = TextHeight(table, text, 100 - 8);
    CTextRenderer probe;
    table.GetTextAttributes(probe);
    probe.GetTextHeight(text, 92); // finds the font and its line height
    // Guards the test's premise: with another line count, the checks below would pass or fail for
    // the wrong reason.
    ASSERT_EQ(height, int32_t(std::lround(probe.mLineHeight * 3 + 1.5))) << "the text wraps to three lines";

    // Drops the messages sent while the rows were set up, so that only those of the next edit are
    // counted.
    owner.ids.clear();
    ASSERT_EQ(table.SetCellText(1, 0, text, 0), kNoErr);
    EXPECT_EQ(table.RowHeight(1), height);
    EXPECT_EQ(table.RowTop(2), top2 + height - oneLine);
    EXPECT_EQ(owner.ids, (std::vector<MessageID>{kMsgTableRowsChanged}));
    ExpectBufferIsFullRender(table, "after the wrap");
    // The third line is drawn: ink in the row's lower part.
    bool ink = false;
    // Skips the top buffer of 4 and starts 12 lines above the end of the text area.
    for (int32_t y = table.RowTop(1) + 4 + height - 12; y < table.RowTop(2); ++y)
        for (int32_t x = 0; x < 100; ++x)
            ink = ink || (PixelAt(table.Buffer(), x, y) >> 24) > 128;
    EXPECT_TRUE(ink);

    // Back to one line: the rows below move up and the view's bottom is rendered.
    ASSERT_EQ(table.SetCellText(1, 0, fCString("Dry"), 0), kNoErr);
    EXPECT_EQ(table.RowTop(2), top2);
    ExpectBufferIsFullRender(table, "after the unwrap");

    // A narrower widget wraps the only column's rows anew.
    const fCString two("Wet paint dries slowly");
    ASSERT_EQ(table.SetCellText(3, 0, two, 0), kNoErr);
    // Makes sure the narrower width really costs a line, otherwise the height check after the
    // resize would prove nothing.
    ASSERT_GT(TextHeight(table, two, 52), TextHeight(table, two, 92));
    table.SetSize(60, 200, 0);
    // The single column follows the widget's width, so the text now has 60 - 8 = 52 pixels. A row
    // never gets lower than its set height of 16.
    EXPECT_EQ(table.RowHeight(3), std::max(16, TextHeight(table, two, 52)));
    ExpectBufferIsFullRender(table, "after the narrowing");
}

TEST_F(MLTableWidgetTest, RowHeightChangeKeepsTheTopRow)
{
    CMLTableWidget table;
    table.SetSize(120, 100, 0);
    for (int32_t i = 0; i < 10; ++i)
        ASSERT_EQ(table.AddRow(0), kNoErr);
    // Offset 72 puts the top of row 3 exactly at the view's top, while 80 starts 8 lines inside
    // that row. In both cases row 3 must end up flush with the top when the heights change.
    for (const int32_t offset : {72, 80}) {
        ASSERT_EQ(table.VScrollTo(offset, 0), kNoErr);
        table.SetRowHeight(20, 0);
        EXPECT_EQ(table.RowAtYPos(0), 3) << offset;
        EXPECT_EQ(table.RowTop(3), 0) << offset;
        table.SetRowHeight(16, 0);
    }
    // Near the end the offset stays within the content.
    ASSERT_EQ(table.VScrollToBottom(0), kNoErr);
    table.SetRowHeight(8, 0);
    // Rows shrink to 8 + 8 = 16, so the content is 160 and the offset can be 60 at most. Row 5, at
    // the top before, would need 80 and cannot stay there.
    EXPECT_EQ(table.AbsYOffset(), 10 * 16 - 100);
}

TEST_F(MLTableWidgetTest, ComposesBandsAsTallAsTheirRows)
{
    CTestMLTable table;
    table.SetSize(60, 120, 0);
    table.SetColour(CPixel(0xFF101010), 0);
    table.SetAltRowColour(CPixel(0xFF202020), 0);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(table.AddRow(0), kNoErr);
    // A text height of 30 makes row 1 take 38 lines, 24 to 61. The last line of a row belongs to
    // its divider: 23, 61 and 85.
    ASSERT_EQ(table.SetRowHeight(1, 30, 0), kNoErr); // rows at 0, 24 and 62
    table.SetSelectBackColour(CPixel(0xFF00FF00), 0);
    table.SetRolloverColour(CPixel(0xFF0000FF), 0);
    table.SetDividerColour(CPixel(0xFFFFFFFF), 0);
    ASSERT_EQ(table.SetRowBackColour(2, CPixel(0xFF303030), 0), kNoErr);
    // Each row tests a different source of its band colour: row 0 the selection, row 1 the
    // rollover, row 2 a colour of its own.
    table.SelectRow(0, 0);
    table.SetRolloverRowForTest(1);
    CImage target(60, 120);
    ASSERT_EQ(table.Render(fCRect(0, 0, 60, 120), &target, 255), kNoErr);
    auto at = [&](int32_t y) { return PixelAt(target, 5, y); };
    EXPECT_EQ(at(0), 0xFF00FF00u);
    EXPECT_EQ(at(22), 0xFF00FF00u);
    EXPECT_EQ(at(23), 0xFFFFFFFFu);
    EXPECT_EQ(at(24), 0xFF0000FFu);
    EXPECT_EQ(at(60), 0xFF0000FFu);
    EXPECT_EQ(at(61), 0xFFFFFFFFu);
    EXPECT_EQ(at(62), 0xFF303030u);
    EXPECT_EQ(at(84), 0xFF303030u);
    EXPECT_EQ(at(85), 0xFFFFFFFFu);
    // Below the rows: the fill colour, no stripes, no dividers.
    EXPECT_EQ(at(86), 0xFF101010u);
    EXPECT_EQ(at(119), 0xFF101010u);

    // A rect that starts inside a row finds its lines left.
    CImage part(60, 120);
    ASSERT_EQ(table.Render(fCRect(0, 40, 60, 90), &part, 255), kNoErr);
    EXPECT_EQ(PixelAt(part, 5, 39), 0u);
    EXPECT_EQ(PixelAt(part, 5, 40), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(part, 5, 60), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(part, 5, 61), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(part, 5, 62), 0xFF303030u);
    EXPECT_EQ(PixelAt(part, 5, 89), 0xFF101010u);
    EXPECT_EQ(PixelAt(part, 5, 90), 0u);
}

// Every change of texts, rows, heights and offset leaves the buffer as a full render
// makes it, and the offset within the content.
TEST_F(MLTableWidgetTest, RandomEditsKeepTheBufferExact)
{
    CMLTableWidget table;
    table.SetSize(170, 120, 0);
    table.SetColumnWidth(0, 110, 0);
    ASSERT_EQ(table.AddColumn(60, 1, 0), kNoErr);
    table.SetShadowRadius(2.0f, 0);
    // The fixed seed makes a failure repeatable. Taking the engine's raw output avoids the library
    // distributions, whose results may differ between implementations.
    std::mt19937 random(52);
    // Gives 0 to n - 1. The argument must be above 0, since the modulo would otherwise divide by
    // zero.
    auto pick = [&](int32_t n) { return int32_t(random() % uint32_t(n)); };
    for (int32_t i = 0; i < 12; ++i) {
        ASSERT_EQ(table.AddRow(0), kNoErr);
        ASSERT_EQ(table.SetCellText(i, 0, Words(1 + pick(12), i), 0), kNoErr);
    }
    for (int32_t step = 0; step < 400; ++step) {
        const int32_t rows = table.GetRowCount();
        // Deletions can empty the table, so no row is picked when there is none, and the
        // operations that need a row test for it again.
        const int32_t row = rows ? pick(rows) : 0;
        const int32_t op = pick(10);
        SCOPED_TRACE("operation " + std::to_string(op) + " on row " + std::to_string(row) + " at offset " +
                     std::to_string(table.AbsYOffset()) + " of " + std::to_string(table.ContentHeight()));
        switch (op) {
        case 0:
            // Targets up to 499 may lie far beyond the content. The offset check at the end of the
            // loop proves that they are held back.
            ASSERT_EQ(table.VScrollTo(pick(500), 0), kNoErr);
            break;
        case 1:
            ASSERT_EQ(pick(2) ? table.VScrollDownOnePixel(0) : table.VScrollUpOnePixel(0), kNoErr);
            break;
        case 2:
            // One more than the row count, so that a row can also be added after the last one or
            // to an empty table.
            ASSERT_EQ(table.InsertRow(pick(rows + 1), 0), kNoErr);
            break;
        case 3:
            if (rows > 0)
                table.DeleteRow(row, 0);
            break;
        case 4:
        case 5:
            if (rows > 0) {
                // Two of the ten operations lead here. The word count runs from 0 to 13, so a cell
                // may become empty as well as wrap over many lines.
                ASSERT_EQ(table.SetCellText(row, pick(2), Words(pick(14), step), 0), kNoErr);
            }
            break;
        case 6:
            if (rows > 0) {
                // Heights run from 8 to 67, both below and above what the row's text may need.
                ASSERT_EQ(table.SetRowHeight(row, 8 + pick(60), 0), kNoErr);
            }
            break;
        case 7:
            if (rows > 0)
                table.SelectRow(row, 0);
            break;
        case 8:
            ASSERT_EQ(pick(2) ? table.VScrollDownOnePage(0) : table.VScrollUpOneLine(0), kNoErr);
            break;
        default:
            ASSERT_EQ(pick(2) ? table.VScrollDownOneLine(0) : table.VScrollUpOnePage(0), kNoErr);
            break;
        }
        ExpectBufferIsFullRender(table, "step " + std::to_string(step));
        ASSERT_GE(table.AbsYOffset(), 0);
        // When all rows fit into the view of 120 lines, the upper bound is 0 and the table must
        // not be scrolled at all.
        ASSERT_LE(table.AbsYOffset(), std::max(0, table.ContentHeight() - 120)) << "step " << step;
    }
}

} // namespace
