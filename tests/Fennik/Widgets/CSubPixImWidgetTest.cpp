#include <gtest/gtest.h>

#include "Fennik/Core/PixelHelpers.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CSubPixImWidget.h"
#include "tests/Fennik/Widgets/GeneratedWidgetTestSupport.h"
#include "tests/Fennik/Widgets/WidgetTestSupport.h"

namespace {

uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w)
{
    CPixel out;
    LerpPixel(out, CPixel(a), CPixel(b), w);
    return uint32_t(out);
}

class CSubPixImWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = MakeRoot(100, 60);
        widget = new CSubPixImWidget;
        widget->SetVisible(1, 0);
        root->AddChild(widget, 0);
        source = MakeRamp(30, 20);
        ASSERT_EQ(widget->SetImage(source, 1, 0), kNoErr);
    }
    void TearDown() override { delete root; }

    uint32_t D(int32_t x, int32_t y) { return PixelAt(widget->Image(), x, y); }
    uint32_t S(int32_t x, int32_t y) { return PixelAt(source, x, y); }

    WidgetTestApp app;
    CBackdrop* root = nullptr;
    CSubPixImWidget* widget = nullptr;
    CImage* source = nullptr;
};

} // namespace

TEST_F(CSubPixImWidgetTest, SizeToImageAddsOnePixel)
{
    EXPECT_EQ(widget->TypeID(), FourCC("sbwg"));
    EXPECT_EQ(widget->Width(), 31);
    EXPECT_EQ(widget->Height(), 21);
    ASSERT_EQ(widget->SetSize(10, 5, 0), kNoErr); // the source's size
    EXPECT_EQ(widget->Width(), 11);
    EXPECT_EQ(widget->Height(), 6);
    EXPECT_EQ(widget->SetImage(nullptr, 0, 0), kErrBadParam);
    EXPECT_EQ(widget->GetSourceImage(), source);
    // Setting the same source again keeps it.
    ASSERT_EQ(widget->SetImage(source, 1, 0), kNoErr);
    EXPECT_EQ(widget->GetSourceImage(), source);
    EXPECT_EQ(S(3, 2), 0xFF120C40u);
}

TEST_F(CSubPixImWidgetTest, WholePixelPositionIsAPlainCopy)
{
    ASSERT_EQ(widget->SetSubPixelPosition(12.0f, 7.0f, 0), kNoErr);
    EXPECT_EQ(widget->GetRect(), fCRect(12, 7, 43, 28));
    for (auto [x, y] : {std::pair{0, 0}, {29, 19}, {5, 11}})
        EXPECT_EQ(D(x, y), S(x, y));
    for (int32_t y = 0; y < 21; ++y)
        EXPECT_EQ(D(30, y), 0x00FFFFFFu);
    for (int32_t x = 0; x < 31; ++x)
        EXPECT_EQ(D(x, 20), 0x00FFFFFFu);
}

TEST_F(CSubPixImWidgetTest, HalfPixelMixesWithTheLeftNeighbour)
{
    ASSERT_EQ(widget->SetSubPixelPosition(10.5f, 3.0f, 0), kNoErr);
    EXPECT_EQ(widget->GetRect().left, 10);
    EXPECT_EQ(widget->GetRect().top, 3);
    for (int32_t x = 1; x < 30; ++x)
        EXPECT_EQ(D(x, 4), Lerp(S(x - 1, 4), S(x, 4), 128)) << x;
    // The first column takes the colour of the first source column at half alpha, the
    // last the right half of the last source column.
    EXPECT_EQ(D(0, 4), (S(0, 4) & 0xFFFFFF) | 0x7F000000u);
    EXPECT_EQ(D(30, 4), (S(29, 4) & 0xFFFFFF) | 0x7F000000u);
    // The extra row below stays transparent with the last row's colour.
    EXPECT_EQ(D(5, 20) >> 24, 0u);
    EXPECT_EQ(D(5, 20) & 0xFFFFFF, Lerp(S(4, 19), S(5, 19), 128) & 0xFFFFFF);
}

TEST_F(CSubPixImWidgetTest, MovingWithinAPixelRedraws)
{
    ASSERT_EQ(widget->SetSubPixelPosition(10.25f, 3.0f, 0), kNoErr);
    const uint32_t quarter = D(5, 5);
    ASSERT_EQ(widget->SetSubPixelPosition(10.5f, 3.0f, 0), kNoErr);
    EXPECT_EQ(widget->GetRect(), fCRect(10, 3, 41, 24));
    EXPECT_NE(D(5, 5), quarter);
    EXPECT_EQ(D(5, 5), Lerp(S(4, 5), S(5, 5), 128));
    // Whole-pixel setters and offsets go through the same road.
    ASSERT_EQ(widget->OffsetSubPixelPosition(0.5f, 0.25f), kNoErr);
    EXPECT_EQ(widget->GetSubPixelX(), 11.0f);
    EXPECT_EQ(widget->GetSubPixelY(), 3.25f);
    EXPECT_EQ(widget->GetRect(), fCRect(11, 3, 42, 24));
    EXPECT_EQ(D(5, 5), Lerp(S(5, 4), S(5, 5), 192));
    ASSERT_EQ(widget->SetPosition(20, 9, 0), kNoErr);
    EXPECT_EQ(D(5, 5), S(5, 5));
    EXPECT_EQ(widget->GetSubPixelX(), 20.0f);
}

// A negative fraction places the widget a pixel further left: -0.25 shows at
// -1 + 0.75, not at +0.75.
TEST_F(CSubPixImWidgetTest, NegativePositionsRoundDown)
{
    ASSERT_EQ(widget->SetSubPixelPosition(-0.25f, -3.5f, 0), kNoErr);
    EXPECT_EQ(widget->GetRect().left, -1);
    EXPECT_EQ(widget->GetRect().top, -4);
    // fx = 192, fy = 128: the weight toward the right neighbour is 64, toward the lower 128.
    const uint32_t top = Lerp(S(4, 4), S(5, 4), 64), bottom = Lerp(S(4, 5), S(5, 5), 64);
    EXPECT_EQ(D(5, 5), Lerp(top, bottom, 128));
}

TEST_F(CSubPixImWidgetTest, StretchedSourceAndDrawing)
{
    widget->SetStretchImageOnSet(1);
    ASSERT_EQ(widget->SetImage(MakeRamp(8, 4), 0, 0), kNoErr);
    ASSERT_NE(widget->GetSourceImage(), nullptr);
    EXPECT_EQ(widget->GetSourceImage()->GetWidth(), 31);
    EXPECT_EQ(widget->GetSourceImage()->GetHeight(), 21);
    // Drawn into the window root like an image widget.
    root->EnableBlit();
    ASSERT_EQ(widget->SetSubPixelPosition(2.0f, 2.0f, 0), kNoErr);
    root->InvalidateRect(fCRect(0, 0, 100, 60), 1);
    EXPECT_EQ(root->GetPixel(fCPoint(2 + 3, 2 + 3)), PixelAt(widget->Image(), 3, 3));
}
