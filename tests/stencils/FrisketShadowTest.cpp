// The stencil shadow: its resting and lifted masks, what it draws, and the shadow the
// manager gives every ruler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Fennik/Compositing/PixelCompositing.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRLE.h"
#include "Fennik/Widgets/CImWidget.h"
#include "stencils/CWidgetEffectFrisketShadow.h"
#include "tests/stencils/StencilTestSupport.h"

namespace {

// An image widget of w × h whose image is opaque grey inside a 1-pixel clear border.
struct Owner
{
    Owner(int32_t w, int32_t h)
    {
        parent.SetSize(400, 300, 0);
        parent.SetVisible(1, 0);
        auto* image = new CImage(w, h);
        CImNav nav(image);
        nav.Fill(CPixel(0u));
        for (int32_t y = 1; y < h - 1; ++y)
            for (int32_t x = 1; x < w - 1; ++x)
                nav.Row(y)[x] = CPixel(0xFF808080u);
        nav.Release();
        widget->SetVisible(1, 0);
        parent.AddChild(widget, 0);
        EXPECT_EQ(widget->SetImage(image, 1, 0), kNoErr);
        widget->SetPosition(100, 100, 0);
    }
    CWidgetEffectFrisketShadow* Attach(float resting, float lifted, int32_t state)
    {
        auto* shadow = new CWidgetEffectFrisketShadow;
        shadow->SetRestingBlur(resting, 0);
        shadow->SetLiftedBlur(lifted, 0);
        shadow->SetLifted(state, 0);
        EXPECT_EQ(widget->AttachEffect(shadow, 0, 0), kNoErr);
        return shadow;
    }
    CWidget parent;
    CImWidget* widget = new CImWidget;
};

std::vector<uint8_t> Bytes(const CRLE8* mask)
{
    return mask ? std::vector<uint8_t>(mask->data, mask->data + mask->count) : std::vector<uint8_t>();
}

// What the widget tree draws over a white backing of the parent's size.
void Drawn(Owner& owner, CImage& out)
{
    CImNav nav(&out);
    nav.Fill(CPixel(0xFFFFFFFFu));
    nav.Release();
    EXPECT_EQ(owner.parent.Draw(fCRect(0, 0, 400, 300), &out, 255), kNoErr);
}

uint32_t At(CImage& image, int32_t x, int32_t y)
{
    CImNav nav(&image);
    return nav.Row(y)[x];
}

TEST(FrisketShadow, ConstructorValues)
{
    CWidgetEffectFrisketShadow s;
    EXPECT_EQ(s.GetRestingBlur(), 7.0f);
    EXPECT_EQ(s.GetLiftedBlur(), 7.0f);
    EXPECT_EQ(s.GetRestingOffset(), fCPoint(8, 8));
    EXPECT_EQ(s.GetLiftedOffset(), fCPoint(8, 8));
    EXPECT_EQ(s.GetOpacity(), 180);
    EXPECT_EQ(s.IsLifted(), 0);
    EXPECT_EQ(s.Margin(), 18);
}

// Resting: a compressed full-size block; lifted: a raw quarter-size one. The lifted
// build of a 100 × 65 owner with a margin of 10 reads only inside the source (the
// sanitizer watches), and going back to resting gives the same bytes as before.
TEST(FrisketShadow, RestingAndLiftedMasks)
{
    Owner owner(100, 65);
    CWidgetEffectFrisketShadow* s = owner.Attach(1.5f, 3.8f, 0);
    ASSERT_NE(s->GetMask(), nullptr);
    EXPECT_EQ(s->GetMask()->GetWidth(), 100 + 2 * 4);
    EXPECT_EQ(s->GetMask()->GetHeight(), 65 + 2 * 4);
    EXPECT_EQ(s->GetExtent(), fCRect(-4 + 8, -4 + 8, 104 + 8, 69 + 8));
    const std::vector<uint8_t> resting = Bytes(s->GetMask());

    ASSERT_EQ(s->SetLifted(1, 0), kNoErr);
    EXPECT_EQ(s->Margin(), 10);
    EXPECT_FALSE(s->GetMask()->IsCompressed());
    EXPECT_EQ(s->GetMask()->GetWidth(), 120 / 4);
    EXPECT_EQ(s->GetMask()->GetHeight(), 85 / 4);
    EXPECT_EQ(s->GetExtent(), fCRect(-10 + 8, -10 + 8, 110 + 8, 75 + 8));
    // Dense in the middle, clear in the corner the blur does not reach.
    EXPECT_GT(s->GetMask()->RawRow(10)[15], 200);
    EXPECT_EQ(s->GetMask()->RawRow(0)[0], 0);

    ASSERT_EQ(s->SetLifted(0, 0), kNoErr);
    EXPECT_EQ(Bytes(s->GetMask()), resting);
    EXPECT_EQ(s->GetExtent(), fCRect(4, 4, 112, 77));

    // An offset of the current state moves the extent; the other's is only kept.
    s->SetRestingOffset(fCPoint(1, 1), 0);
    EXPECT_EQ(s->GetExtent(), fCRect(-3, -3, 105, 70));
    s->SetLiftedOffset(fCPoint(3, 3), 0);
    EXPECT_EQ(s->GetExtent(), fCRect(-3, -3, 105, 70));
    ASSERT_EQ(s->SetLifted(1, 0), kNoErr);
    EXPECT_EQ(s->GetExtent(), fCRect(-7, -7, 113, 78));
}

TEST(FrisketShadow, AnOwnerUnderThreeByThreeLiftsToAnEmptyMask)
{
    for (const fCPoint size : {fCPoint(2, 40), fCPoint(40, 2), fCPoint(2, 2)}) {
        Owner owner(size.x, size.y);
        CWidgetEffectFrisketShadow* s = owner.Attach(1.5f, 7.0f, 1);
        ASSERT_NE(s->GetMask(), nullptr);
        const std::vector<uint8_t> bytes = Bytes(s->GetMask());
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), int64_t(bytes.size()));
    }
}

// The effect draws the content: an opaque owner shows its pixels whole, the shadow
// falls only outside it, and halving the widget's opacity thins both.
TEST(FrisketShadow, DrawsTheContentOverItsShadow)
{
    for (const int32_t lifted : {0, 1}) {
        Owner owner(60, 30);
        CWidgetEffectFrisketShadow* s = owner.Attach(1.5f, 4.0f, lifted);
        s->SetRestingOffset(fCPoint(1, 1), 0);
        s->SetLiftedOffset(fCPoint(3, 3), 0);
        s->SetOpacity(148, 0);
        owner.widget->UpdateEffect(s, 0);
        CImage full(400, 300);
        Drawn(owner, full);
        EXPECT_EQ(At(full, 130, 115), 0xFF808080u) << lifted;
        // Just past the bottom-right corner: shadow; far away: the backing.
        const uint32_t shade = At(full, 100 + 60, 116) & 0xFF;
        EXPECT_LT(shade, 0xE0u) << lifted;
        EXPECT_EQ(At(full, 50, 50), 0xFFFFFFFFu);
        // Above and left of the owner the offset leaves less shadow than below right.
        EXPECT_GT(At(full, 100, 116) & 0xFF, shade) << lifted;

        owner.widget->SetOpacity(128, 0);
        CImage half(400, 300);
        Drawn(owner, half);
        EXPECT_GT(At(half, 130, 115) & 0xFF, 0x80u) << lifted;
        EXPECT_LT(At(half, 130, 115) & 0xFF, 0xFFu) << lifted;
        EXPECT_GT(At(half, 160, 116) & 0xFF, shade) << lifted;
    }
}

// The same mixes through the hooks, so that Draw takes its pixel-by-pixel path.
void OverThroughHook(CPixel& dst, CPixel src)
{
    LerpPixelColour(dst, src);
}
void WeightedThroughHook(CPixel& dst, uint32_t weight, CPixel src)
{
    LerpPixelColour(dst, weight, src);
}

// Runs of opaque content are laid several pixels at a time; they must give what the
// pixel-by-pixel path gives, over content that mixes opaque runs with translucent
// and clear pixels, resting and lifted, whole and in part.
TEST(FrisketShadow, OpaqueRunsDrawAsPixelByPixel)
{
    for (const int32_t lifted : {0, 1}) {
        Owner owner(97, 41);
        {
            CImNav nav(owner.widget->Image());
            for (int32_t y = 0; y < 41; ++y)
                for (int32_t x = 0; x < 97; ++x) {
                    const uint32_t alpha = (x * 7 + y * 3) % 23 == 0 ? uint32_t(x * 5 + y) & 255u : 255u;
                    const uint32_t grey = (alpha * uint32_t(x + y)) / 140u;
                    nav.Row(y)[x] = CPixel((alpha << 24) | (grey << 16) | (grey << 8) | grey);
                }
        }
        CWidgetEffectFrisketShadow* s = owner.Attach(1.5f, 4.0f, lifted);
        s->SetOpacity(148, 0);
        owner.widget->UpdateEffect(s, 0);
        for (const fCRect& area : {fCRect(0, 0, 400, 300), fCRect(113, 97, 171, 133)})
            for (const int32_t opacity : {180, 255}) {
                owner.widget->SetOpacity(opacity, 0);
                CImage runs(400, 300), pixels(400, 300);
                for (CImage* image : {&runs, &pixels}) {
                    CImNav nav(image);
                    for (int32_t y = 0; y < 300; ++y)
                        for (int32_t x = 0; x < 400; ++x)
                            nav.Row(y)[x] = CPixel(0xFF000000u | uint32_t(x * 2654435761u + y * 40503u));
                }
                ASSERT_EQ(owner.parent.Draw(area, &runs, 255), kNoErr);
                gPixelBlendProc = &OverThroughHook;
                gPixelBlendAlphaProc = &WeightedThroughHook;
                const error err = owner.parent.Draw(area, &pixels, 255);
                ResetPixelBlendProcs();
                ASSERT_EQ(err, kNoErr);
                CImNav a(&runs), b(&pixels);
                int32_t differ = 0;
                for (int32_t y = 0; y < 300; ++y)
                    differ += std::memcmp(a.Row(y), b.Row(y), 400 * sizeof(CPixel)) != 0;
                EXPECT_EQ(differ, 0) << lifted << " " << opacity;
            }
    }
}

using FrisketShadowManager = stenciltest::StencilFixture;

// Every ruler carries the shadow under its content, lifted and laid down through the
// stencil.
TEST_F(FrisketShadowManager, RulersCarryTheShadowAndLiftIt)
{
    Make(600, 400, 800, 600);
    CFrisketWidget* s = Ruler();
    ASSERT_NE(s, nullptr);
    auto* shadow = dynamic_cast<CWidgetEffectFrisketShadow*>(s->GetEffect(0));
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->GetRestingBlur(), 1.5f);
    EXPECT_EQ(shadow->GetLiftedBlur(), 4.0f);
    EXPECT_EQ(shadow->GetRestingOffset(), fCPoint(1, 1));
    EXPECT_EQ(shadow->GetLiftedOffset(), fCPoint(3, 3));
    EXPECT_EQ(shadow->GetOpacity(), 148);
    ASSERT_NE(shadow->GetMask(), nullptr);
    EXPECT_EQ(shadow->GetMask()->GetWidth(), s->Width() + 8);
    const std::vector<uint8_t> resting = Bytes(shadow->GetMask());

    ASSERT_EQ(s->SetLifted(1, 0), kNoErr);
    EXPECT_EQ(shadow->IsLifted(), 1);
    EXPECT_EQ(shadow->GetMask()->GetWidth(), (s->Width() + 20) / 4);
    EXPECT_EQ(s->GetDrawnBounds().right, s->GetRect().right + 10 + 3);
    ASSERT_EQ(s->SetLifted(0, 0), kNoErr);
    EXPECT_EQ(Bytes(shadow->GetMask()), resting);
    EXPECT_EQ(s->GetDrawnBounds().right, s->GetRect().right + 4 + 1);
}

} // namespace
