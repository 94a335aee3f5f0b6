/*
 * Checks a text widget whose picture is an 8-bit mask rendered from its string: its size follows
 * the mask, and turning, recolouring or reading data changes what is rendered. Each test gets the
 * fixture's font resource first, so that text has a font to be measured and drawn with. Tests then
 * drive a widget directly, feed it a framed data block through ReadBlock, or let the factory build
 * one from a resource stream. Rows copies mask bytes for comparing before and after, and
 * CountingTxWidget shows how many renderings a read costs.
 */
#include "Fennik/Widgets/CTxWidget.h"

#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CWidgetFactory.h"
#include "tests/Fennik/Text/FontTestSupport.h"
#include "tests/Fennik/Widgets/WidgetDataSupport.h"
#include "tests/support/TestText.h"

namespace {

// The application's fonts: "Helvetica" is Nimbus Sans regular.
class TxWidgetTest : public ::testing::Test
{
protected:
    TxWidgetTest()
        : fonts(Join(
              {VersionChunk(3), Chunk(FourCC("font"), 9100, u"Helvetica", FontPayload(NimbusRegular()))}))
    {
    }
    FontResources fonts;
};

// Counts the renderings that reach the renderer (nested ones, made by the resize
// they cause, are part of their caller's).
class CountingTxWidget : public CTxWidget
{
public:
    // Calls made while mReading is set, or without a text, pass through uncounted, because the
    // count is meant for renderings that produce a mask. The base class still runs for each call,
    // so behaviour is unchanged.
    error RenderText(int32_t resize, int32_t update) override
    {
        if (!mReading && mText && depth == 0)
            ++renderings;
        // Raised before the base call, since a resize inside it can enter this override again;
        // such an inner call sees a depth above 0 and adds nothing.
        ++depth;
        error err = CTxWidget::RenderText(resize, update);
        --depth;
        return err;
    }
    int32_t renderings = 0;
    int32_t depth = 0;
};

// Copies the bytes row by row, so the result stays valid after a later rendering replaces the mask
// it came from.
std::vector<std::vector<uint8_t>> Rows(CImage8* mask)
{
    std::vector<std::vector<uint8_t>> rows;
    CImNav8 nav(mask);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        rows.emplace_back(nav.Row(y), nav.Row(y) + nav.mWidth);
    return rows;
}

// Reads a widget data block into a new counting text widget.
error ReadBlock(CountingTxWidget& widget, const DataBlock& block)
{
    FileLikeStream stream;
    Load(stream, block.Framed());
    return widget.ReadData(&stream);
}

} // namespace

TEST_F(TxWidgetTest, SizesItselfToItsTextInItsColour)
{
    CTxWidget w;
    EXPECT_EQ(w.GetColour().value, 0xFF000000u);
    EXPECT_EQ(w.Image(), nullptr);
    ASSERT_EQ(w.SetString(F(u"Label"), 1, 0), kNoErr);
    ASSERT_NE(w.Image(), nullptr);
    // A default renderer gives the right extent only because the widget's font settings have not
    // been touched yet.
    CTextRenderer probe;
    EXPECT_EQ(w.Width(), probe.GetTextExtent(F(u"Label")));
    EXPECT_EQ(w.Width(), w.Image()->GetWidth());
    EXPECT_EQ(w.Height(), w.Image()->GetHeight());
    EXPECT_EQ(Text(w.String()), u"Label");

    // The mask belongs to the text.
    CImage8* mask = w.Image();
    // The setters report success but change nothing, so the widget never holds this local image.
    CImage8 other(3, 3);
    EXPECT_EQ(w.SetImage(&other, 1, 0), kNoErr);
    EXPECT_EQ(w.SetImageIndex(2, 1, 0), kNoErr);
    EXPECT_EQ(w.NextImage(1, 0), kNoErr);
    EXPECT_EQ(w.Image(), mask);

    // The same text object is kept; without one nothing more is rendered.
    CText* text = w.Text();
    EXPECT_EQ(w.SetText(text, 1, 0), kNoErr);
    EXPECT_EQ(w.Text(), text);
    // With the text gone, SetBold still succeeds but must leave the last mask byte for byte as it
    // was.
    const auto before = Rows(w.Image());
    EXPECT_EQ(w.SetText(nullptr, 1, 0), kNoErr); // the widget deletes the text it held
    EXPECT_EQ(w.SetBold(1, 1, 0), kNoErr);
    EXPECT_EQ(Rows(w.Image()), before);
}

TEST_F(TxWidgetTest, LightTextAboveAMeanOf126)
{
    struct Case
    {
        uint32_t colour;
        int32_t light;
    };
    // The mean is the sum of red, green and blue divided by 3 without its fraction. 0x00FF7D gives
    // 380 / 3 = 126, still dark, while 0x00FF7E gives 381 / 3 = 127, light. Alpha stays out: with
    // its 255 counted in, the dark cases would come out light.
    for (const Case& c : {Case{0xFF7E7E7E, 0}, Case{0xFF7F7F7F, 1}, Case{0xFF00FF7B, 0}, Case{0xFF00FF7D, 0},
                          Case{0xFF00FF7E, 1}}) {
        CTxWidget w;
        w.SetString(F(u"x"), 1, 0);
        w.SetColour(CPixel(c.colour), 0);
        EXPECT_EQ(w.TextRenderer().mLightText, c.light) << std::hex << c.colour;
        EXPECT_EQ(w.TextRenderer().mColour.value, c.colour);
    }
}

TEST_F(TxWidgetTest, QuarterTurnsMoveEveryByte)
{
    CTxWidget w;
    w.SetFontPixelHeight(20, 0, 0);
    ASSERT_EQ(w.SetString(F(u"L7"), 1, 0), kNoErr);
    const auto upright = Rows(w.Image());
    const int32_t W = int32_t(upright[0].size()), H = int32_t(upright.size());
    // Turns are absolute, not added to the previous one: each result is compared with the same
    // upright copy, and the closing 0 must restore it.
    for (int32_t turn : {1, 2, 3, 0}) {
        SCOPED_TRACE(turn);
        ASSERT_EQ(w.SetOrientation(turn, 1, 0), kNoErr);
        const auto turned = Rows(w.Image());
        const bool quarter = turn == 1 || turn == 3;
        ASSERT_EQ(int32_t(turned.size()), quarter ? W : H);
        ASSERT_EQ(int32_t(turned[0].size()), quarter ? H : W);
        EXPECT_EQ(w.Width(), int32_t(turned[0].size()));
        for (int32_t y = 0; y < H; ++y) {
            for (int32_t x = 0; x < W; ++x) {
                const uint8_t v = upright[size_t(y)][size_t(x)];
                // Turn 1 is counter-clockwise: the top left byte (0, 0) lands in row W - 1, column
                // 0, the bottom left. Turn 3 sends it to row 0, column H - 1, the top right.
                const uint8_t got = turn == 1   ? turned[size_t(W - 1 - x)][size_t(y)]
                                    : turn == 2 ? turned[size_t(H - 1 - y)][size_t(W - 1 - x)]
                                    : turn == 3 ? turned[size_t(x)][size_t(H - 1 - y)]
                                                : turned[size_t(y)][size_t(x)];
                ASSERT_EQ(got, v) << x << "," << y;
            }
        }
    }
}

TEST_F(TxWidgetTest, TextListsStepAndWrap)
{
    CTxWidget w;
    EXPECT_EQ(w.GetTextIndex(), -1);
    EXPECT_EQ(w.SetTextList(nullptr), kErrBadParam);
    EXPECT_EQ(w.NextText(0, 0), kErrBadParam);
    // The widget takes this list over, so the test does not delete it.
    auto* list = new CTextList;
    for (const char16_t* s : {u"one", u"two", u"three"})
        list->AddString(F(s), -1);
    ASSERT_EQ(w.SetTextList(list), kNoErr);
    // Three entries allow the indexes 0 to 2; the count itself is already out of range.
    EXPECT_EQ(w.SetTextIndex(3, 0, 0), kErrBadParam);
    ASSERT_EQ(w.SetTextIndex(2, 1, 0), kNoErr);
    EXPECT_EQ(Text(w.String()), u"three");
    ASSERT_EQ(w.NextText(1, 0), kNoErr);
    EXPECT_EQ(w.GetTextIndex(), 0);
    EXPECT_EQ(Text(w.String()), u"one");
    // -1 gives the empty text and leaves the current index.
    ASSERT_EQ(w.SetTextIndex(-1, 1, 0), kNoErr);
    EXPECT_EQ(Text(w.String()), u"");
    EXPECT_EQ(w.GetTextIndex(), 0);

    // A list of one entry does not step; a list the pool owns is never deleted, and
    // setting the held list again keeps it.
    auto* single = new CTextList;
    single->AddString(F(u"only"), -1);
    // Marking the list as pooled keeps ownership with the test. That is why it can still be read
    // after holder is destroyed, and why the test deletes it itself.
    single->SetPooled(1);
    ASSERT_EQ(w.SetTextList(single), kNoErr);
    EXPECT_EQ(w.SetTextList(single), kNoErr);
    EXPECT_EQ(w.NextText(0, 0), kErrBadParam);
    {
        CTxWidget holder;
        holder.SetTextList(single);
    }
    EXPECT_EQ(Text(single->GetString(0)), u"only");
    auto* own = new CTextList;
    // Moves the widget off the pooled list before that list is deleted below.
    ASSERT_EQ(w.SetTextList(own), kNoErr);
    EXPECT_EQ(w.SetTextList(own), kNoErr); // replaced by itself: stays
    EXPECT_EQ(own->GetCount(), 0);
    delete single;
}

TEST_F(TxWidgetTest, ReadingRendersOnceAtTheEnd)
{
    CountingTxWidget w;
    const DataBlock block = DataBlock()
                                .TextItem("font", "Helvetica")
                                .FloatItem("fsiz", 18.0f)
                                .TextItem("text", "Read me")
                                .LongItem("fbld", 0)
                                .LongItem("fudl", 1)
                                .TextItem("fjst", "right")
                                .LongItem("txsz", 1);
    AlertLog alerts;
    ASSERT_EQ(ReadBlock(w, block), kNoErr);
    // Several of these items affect the look of the text, yet just one rendering may happen
    // outside the reading phase, with all values in place.
    EXPECT_EQ(w.renderings, 1);
    EXPECT_EQ(Text(w.String()), u"Read me");
    EXPECT_EQ(w.FontPixelHeight(), 18);
    EXPECT_EQ(w.Underline(), 1);
    EXPECT_EQ(w.Justify(), 1);
    EXPECT_GT(w.Width(), 40);
    EXPECT_EQ(w.Width(), w.Image()->GetWidth());
    EXPECT_TRUE(alerts.texts.empty());
}

TEST_F(TxWidgetTest, ChunkValues)
{
    struct Case
    {
        DataBlock block;
        int32_t justify, bold, wrap, pixels;
    };
    // Words match by exact case, so "Right" leaves the justification at 0. A 2 is not true for
    // fbld but is for txwr. Font sizes round halves away from zero: 11.5 becomes 12 and -2.5
    // becomes -3.
    const Case cases[] = {
        {DataBlock().TextItem("fjst", "center"), 2, 0, 0, 0},
        {DataBlock().TextItem("fjst", "centre"), 2, 0, 0, 0},
        {DataBlock().TextItem("fjst", "Right"), 0, 0, 0, 0},
        {DataBlock().LongItem("fbld", 2), 0, 0, 0, 0},
        {DataBlock().LongItem("fbld", 1), 0, 1, 0, 0},
        {DataBlock().LongItem("txwr", 2), 0, 0, 1, 0},
        {DataBlock().FloatItem("fsiz", 11.5f), 0, 0, 0, 12},
        {DataBlock().FloatItem("fsiz", -2.5f), 0, 0, 0, -3},
    };
    for (const Case& c : cases) {
        CountingTxWidget w;
        ASSERT_EQ(ReadBlock(w, DataBlock(c.block).LongItem("opac", 255)), kNoErr);
        EXPECT_EQ(w.Justify(), c.justify);
        EXPECT_EQ(w.Bold(), c.bold);
        EXPECT_EQ(w.WordWrap(), c.wrap);
        EXPECT_EQ(w.FontPixelHeight(), c.pixels);
    }
    // An unreadable value fails the read with its text.
    for (const char* tag : {"fsiz", "fpsz"}) {
        AlertLog alerts;
        CountingTxWidget w;
        // Two bytes after the tag are too few for its value.
        EXPECT_NE(ReadBlock(w, DataBlock().Tag(tag).Raw({0, 0})), kNoErr);
        EXPECT_TRUE(alerts.Has(std::string("TxWidget ") + tag + ".")) << tag;
    }
    // A text list that cannot be loaded is reported and the widget still reads.
    AlertLog alerts;
    CountingTxWidget w;
    // The text item comes after the failing list, so finding "still" shows that reading went on
    // past the failure.
    EXPECT_EQ(ReadBlock(w, DataBlock().TextItem("txls", "Missing list").TextItem("text", "still")), kNoErr);
    EXPECT_TRUE(alerts.Has("TxWidget text list failed."));
    EXPECT_EQ(Text(w.String()), u"still");
    EXPECT_EQ(w.renderings, 1);
}

TEST_F(TxWidgetTest, TheFactoryBuildsTextWidgetsFromLayoutData)
{
    FileLikeStream stream;
    ResourceFile()
        .Chunk("txwg", 40, u"Caption",
               DataBlock().TextItem("text", "Caption").FloatItem("fsiz", 14.0f).Framed())
        .Chunk("tiwg", 41, u"Button", DataBlock().TextItem("text", "Press").Framed())
        .LoadInto(stream);
    AlertLog alerts;
    CWidget parent;
    // The parent receives the new widget as its child, so the test must not delete it.
    CWidget* w = ConstructWidget(40, kTxWidgetTypeID, &parent, &stream);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->TypeID(), kTxWidgetTypeID);
    EXPECT_EQ(parent.GetChild(0), w);
    EXPECT_EQ(Text(static_cast<CTxWidget*>(w)->String()), u"Caption");
    EXPECT_GT(w->Width(), 20);
    EXPECT_TRUE(alerts.texts.empty());
    // Chunk 41 does exist under this type, so the null result comes from the type being refused,
    // not from a failed lookup.
    EXPECT_EQ(ConstructWidget(41, FourCC("tiwg"), nullptr, &stream), nullptr);
    EXPECT_TRUE(alerts.Has("Unrecognised type in widget constructor."));
}
