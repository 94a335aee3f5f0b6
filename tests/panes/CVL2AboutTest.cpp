// The about box over the program's own layout and texts: font sizes and places by
// language, the panel column for any window size, the rare pair, the keys and the
// close panel, the provider's branding from files in a language folder, and a
// missing frame image.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"
#include "panes/CVL2About.h"
#include "tests/panes/PromptTestSupport.h"
#include "tests/support/ResourceBytes.h"
#include "tests/support/TempFolder.h"

namespace {

std::u16string Text(const fCString& s)
{
    return std::u16string(s.GetText() ? s.GetText() : u"", size_t(s.GetLength()));
}

CRandomState gInjectedState;
CRandomState InjectedState()
{
    return gInjectedState;
}

class AboutTest : public ::testing::Test, public PromptFixture
{
protected:
    ~AboutTest() override
    {
        pane.reset();
        CVL2About::SetPairStateSource(nullptr);
    }
    void Make()
    {
        ASSERT_EQ(app.loaded, kNoErr);
        pane = std::make_unique<CVL2About>();
        ASSERT_EQ(pane->CreateRootWidget(nullptr, nullptr), kNoErr);
    }
    CWidget* Widget(int32_t id) { return pane->GetRootWidget()->FindWidgetByID(id); }
    CTxWidget* TextOf(int32_t id) { return dynamic_cast<CTxWidget*>(Widget(id)); }
    float Points(int32_t id) { return TextOf(id)->FontPointHeight(); }
    float LayoutY(int32_t id) { return Widget(id)->GetLayoutInfo().y; }
    void ShowIn(int32_t w, int32_t h)
    {
        host.backdrop.SetSize(w, h, 0);
        ASSERT_EQ(pane->Show(1, 1, 0, nullptr), kNoErr);
    }

    std::unique_ptr<CVL2About> pane;
};

TEST_F(AboutTest, FontSizesAndPlacesFollowTheLanguage)
{
    struct Case
    {
        const char16_t* code;
        float title, titleY;
        float label, value, text, version;
        float noteY; // 1152, measured up from the version panel's bottom
        float longText, longTextY;
    };
    // The layout: title 34 at 8 (set for every language but JA and CN), labels and
    // values 11, texts 12, version 13, note 26 up, long text 11 at 6.
    const Case cases[] = {
        {u"JA", 24, 15, 10, 12, 12, 10, 26, 11, 0},
        {u"FR", 34, 8, 11, 11, 12, 13, 21, 11, 5},
        {u"DE", 34, 8, 11, 11, 12, 13, 26, 12, 6},
        {u"EN", 34, 8, 11, 11, 12, 13, 26, 11, 6},
        {u"CN", 24, 15, 11, 11, 12, 10, 26, 11, 6},
        {u"IT", 34, 8, 13, 13, 12, 13, 26, 12, 6},
        {u"ESLA", 34, 8, 13, 13, 12, 13, 26, 13, 6},
        {u"EL", 34, 8, 13, 13, 12, 13, 26, 12, 0},
        // A code outside the language list.
        {u"XX", 34, 8, 11, 11, 12, 13, 26, 13, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(fCString(c.code).ToSystemText()));
        host.languageCode = fCString(c.code);
        Make();
        EXPECT_EQ(Points(kAboutTitleID), c.title);
        EXPECT_EQ(LayoutY(kAboutTitleID), c.titleY);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(Points(kAboutFirstLabelID + i), c.label);
            EXPECT_EQ(Points(kAboutFirstValueID + i), c.value);
            // Labels are moved down by 2 in Japanese only; each stays on its value's line.
            EXPECT_EQ(Widget(kAboutFirstLabelID + i)->GetRect().top -
                          Widget(kAboutFirstValueID + i)->GetRect().top,
                      c.code == std::u16string(u"JA") ? 2 : 0);
        }
        EXPECT_EQ(Points(1131), c.text);
        EXPECT_EQ(Points(1132), c.text);
        EXPECT_EQ(Points(kAboutVersionID), c.version);
        EXPECT_EQ(LayoutY(kAboutVersionNoteID), c.noteY);
        EXPECT_EQ(Points(kAboutLongTextID), c.longText);
        EXPECT_EQ(LayoutY(kAboutLongTextID), c.longTextY);
        // The long text is 380 wide and as high as its wrapped text.
        EXPECT_EQ(Widget(kAboutLongTextID)->Width(), kAboutLongTextWidth);
        EXPECT_GT(Widget(kAboutLongTextID)->Height(), 2 * int32_t(c.longText));
        pane.reset();
    }
}

TEST_F(AboutTest, TheTextsComeFromTheStringTable)
{
    Make();
    EXPECT_EQ(Text(TextOf(kAboutTitleID)->String()), u"Velmora 2");
    EXPECT_EQ(Text(TextOf(kAboutVersionID)->String()), u"Velmora 2.5.0 for Linux");
    EXPECT_EQ(Text(TextOf(kAboutCreditID)->String()).substr(0, 15), u"Interface font:");
    // The values form one right-aligned column, 10 pixels from the panel's edge; each
    // label ends 10 pixels before the column.
    CWidget* info = Widget(kAboutInfoPanelID);
    int32_t widest = 0;
    for (int32_t i = 0; i < 4; ++i)
        widest = std::max(widest, Widget(kAboutFirstValueID + i)->Width());
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Widget(kAboutFirstValueID + i)->GetRect().left, info->Width() - widest - 10);
        EXPECT_EQ(Widget(kAboutFirstLabelID + i)->GetRect().right, info->Width() - widest - 20);
    }
    // Each panel keeps its width in user word 4.
    for (CWidget* panel : pane->GetPanels()) {
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetUserData(4), panel->Width());
    }
}

TEST_F(AboutTest, AnyWindowSizePlacesThePictureAndTheColumn)
{
    Make();
    for (fCPoint size : {fCPoint(800, 600), fCPoint(1280, 1024), fCPoint(1001, 777)}) {
        SCOPED_TRACE(size.x);
        ShowIn(size.x, size.y);
        CWidget* root = pane->GetRootWidget();
        EXPECT_EQ(root->Width(), size.x);
        EXPECT_EQ(root->Height(), size.y);
        CWidget* picture = Widget(kAboutPictureID);
        EXPECT_TRUE(picture->IsVisible());
        EXPECT_EQ(picture->GetRect().left, size.x / 2 - picture->Width() - kAboutCentreGap);

        int32_t total = kAboutPanelGap * 4;
        for (CWidget* panel : pane->GetPanels())
            total += panel->Height();
        int32_t y = size.y / 2 - total / 2;
        for (CWidget* panel : pane->GetPanels()) {
            EXPECT_EQ(panel->GetRect().left, size.x / 2 + kAboutCentreGap);
            EXPECT_EQ(panel->GetRect().top, y);
            y += panel->Height() + kAboutPanelGap;
        }
        // Shown, it is the window root's modal widget and counts as a modal pane.
        EXPECT_EQ(host.backdrop.GetTopModal(), root);
        EXPECT_EQ(host.modalCount, 1);
        EXPECT_EQ(host.menusEnabled, 0);

        ASSERT_EQ(pane->Hide(1, 1, 0), kNoErr);
        EXPECT_FALSE(root->IsVisible());
        EXPECT_EQ(root->Width(), 1);
        EXPECT_EQ(root->Height(), 1);
        EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);
        EXPECT_EQ(host.modalCount, 0);
        EXPECT_EQ(host.menusEnabled, 1);
    }
}

TEST_F(AboutTest, TheBackgroundIsTheWindowBlurred)
{
    Make();
    host.backdrop.SetSize(400, 300, 0);
    // A sharp white square in a black window.
    CImage* window = host.backdrop.GetBackingImage();
    ASSERT_NE(window, nullptr);
    {
        CImNav paint(window, nullptr);
        for (int32_t y = 0; y < window->GetHeight(); ++y)
            for (int32_t x = 0; x < window->GetWidth(); ++x)
                paint.Row(y)[x] =
                    CPixel(x >= 150 && x < 250 && y >= 100 && y < 200 ? 0xFFFFFFFFu : 0xFF000000u);
    }
    ASSERT_EQ(pane->Show(1, 0, 0, nullptr), kNoErr);
    auto* root = static_cast<CImWidget*>(pane->GetRootWidget());
    CImNav nav(root->Image(), nullptr);
    const uint32_t centre = nav.Row(150)[200].GetRed();
    const uint32_t edge = nav.Row(150)[150].GetRed();
    const uint32_t outside = nav.Row(150)[100].GetRed();
    // The square's edge is soft: light falls off smoothly across it, and reaches
    // well outside it.
    EXPECT_GT(centre, edge);
    EXPECT_GT(edge, outside);
    EXPECT_GT(outside, 0u);
    EXPECT_LT(centre, 255u);
}

TEST_F(AboutTest, ThePairShowsForOneStateInSixteen)
{
    Make();
    for (uint32_t low = 0; low < 16; ++low) {
        gInjectedState.mX = 0x1230u | low;
        gInjectedState.mY = 0xAB00u;
        CVL2About::SetPairStateSource(InjectedState);
        ShowIn(800, 600);
        const bool shown = low == 10;
        EXPECT_EQ(Widget(kAboutPairFirstID)->IsVisible(), shown ? 1 : 0) << low;
        EXPECT_EQ(Widget(kAboutPairSecondID)->IsVisible(), shown ? 1 : 0) << low;
        pane->Hide(1, 1, 0);
    }
    // Placed by the title panel's top right corner.
    const fCRect title = Widget(kAboutTitlePanelID)->GetRect();
    EXPECT_EQ(Widget(kAboutPairFirstID)->GetRect().left, title.right - 54);
    EXPECT_EQ(Widget(kAboutPairFirstID)->GetRect().top, title.top - 67);
    EXPECT_EQ(Widget(kAboutPairSecondID)->GetRect().left, title.right - 54 + 37);
    EXPECT_EQ(Widget(kAboutPairSecondID)->GetRect().top, title.top - 67 + 61);
}

TEST_F(AboutTest, ReturnAndEscapeHideItEnterDoesNot)
{
    Make();
    for (int32_t key : {13, 27, 3}) {
        SCOPED_TRACE(key);
        ShowIn(800, 600);
        CWidget* out = Key(key);
        // Every key is taken while the box shows.
        EXPECT_EQ(out, pane->GetRootWidget());
        EXPECT_EQ(pane->IsVisible(), key == 3);
        pane->Hide(1, 1, 0);
    }
}

TEST_F(AboutTest, TheClosePanelHidesOnlyWhenReleasedOverIt)
{
    Make();
    ShowIn(800, 600);
    CWidget* close = Widget(kAboutClosePanelID);
    const fCPoint on = Inside(close, 20, 20);

    // Pressed on the panel, released elsewhere: the box stays.
    Press(on, fCPoint(5, 5));
    EXPECT_TRUE(pane->IsVisible());
    EXPECT_EQ(host.backdrop.GetTopModal(), pane->GetRootWidget());

    // Hovering the panel fades its glow in.
    host.input.pointer = on;
    CWidgetEffectBase* glow = close->GetEffectLayer2(1);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->GetOpacity(), 0);
    for (int32_t i = 0; i < 50 && glow->GetOpacity() < 80; ++i) {
        CVL2About::PanelHeartbeat(pane.get(), close);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(glow->GetOpacity(), 80);

    // Pressed and released on it: hidden.
    Press(on, on);
    EXPECT_FALSE(pane->IsVisible());
}

TEST_F(AboutTest, WithoutTheFrameImageSetUpFails)
{
    Make();
    // Resources without the frame image.
    StreamResources empty;
    EXPECT_EQ(pane->Setup(), kErrObjectCreation);
}

// A provider's files in a language folder: "provider.fsf" with the logo texts and
// "provider.frf" with the logo pane's layout and its text widget.
class ProviderBrandingTest : public AboutTest
{
protected:
    static void PutWord(Bytes& b, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    }
    static void PutFloat(Bytes& b, uint32_t tag, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        PutWord(b, tag);
        PutWord(b, bits);
    }
    static void PutString(Bytes& b, const std::u16string& text)
    {
        for (char16_t u : text + u"\r") {
            b.push_back(uint8_t(u));
            b.push_back(uint8_t(u >> 8));
        }
        b.push_back(0);
        b.push_back(0);
    }
    static Bytes Block(const Bytes& chunks)
    {
        Bytes block;
        PutWord(block, uint32_t(chunks.size()));
        block.insert(block.end(), chunks.begin(), chunks.end());
        return block;
    }
    void Install(std::initializer_list<std::pair<const char16_t*, const char16_t*>> texts)
    {
        Bytes pane;
        PutFloat(pane, FourCC("xsiz"), 320.0f);
        PutFloat(pane, FourCC("ysiz"), 90.0f);
        PutWord(pane, FourCC("vsbl"));
        PutWord(pane, 1);
        PutWord(pane, FourCC("colr"));
        PutWord(pane, 0xFFEFEBE3u);
        PutWord(pane, FourCC("hier"));
        PutWord(pane, 1);
        PutString(pane, u"OEM_Text");
        PutWord(pane, FourCC("txwg"));
        Bytes text;
        PutFloat(text, FourCC("xpos"), 10.0f);
        PutFloat(text, FourCC("ypos"), 90.0f);
        PutWord(text, FourCC("text"));
        PutString(text, u"Laid out");
        PutFloat(text, FourCC("fpsz"), 12.0f);
        PutWord(text, FourCC("txwr"));
        PutWord(text, 1);
        WriteFileBytes(folder / "provider.frf",
                       Join({VersionChunk(3), Chunk(FourCC("imwg"), 7000, u"OEM_LogoPane", Block(pane)),
                             Chunk(FourCC("txwg"), 7001, u"OEM_Text", Block(text))}));
        Bytes strings;
        uint32_t id = 1;
        for (const auto& [name, value] : texts)
            strings = Join({strings, StringRecord(id++, name, value)});
        WriteFileBytes(folder / "provider.fsf", strings);
        host.languageFolder = fCString(folder.Path().u16string().c_str());
    }
    std::u16string LogoText()
    {
        CWidget* logo = pane->GetLogoPane();
        if (!logo)
            return u"(no logo)";
        auto* text = dynamic_cast<CTxWidget*>(logo->FindWidgetByName(fCString(u"OEM_Text")));
        return text ? Text(text->String()) : u"(no text)";
    }

    TempFolder folder;
};

TEST_F(ProviderBrandingTest, TheLogoTextFollowsTheLanguageWithTheGeneralTextBehind)
{
    Install({{u"OEM_LogoString_EN", u"Sold in English"},
             {u"OEM_LogoString_DE", u"Auf Deutsch verkauft"},
             {u"OEM_LogoString", u"Sold"}});
    struct Case
    {
        const char16_t* code;
        const char16_t* text;
    };
    // "??" (the system's language) reads the English text; a language the file does
    // not name reads the general one.
    for (const Case& c :
         {Case{u"DE", u"Auf Deutsch verkauft"}, Case{u"??", u"Sold in English"}, Case{u"FR", u"Sold"}}) {
        SCOPED_TRACE(std::string(fCString(c.code).ToSystemText()));
        host.languageCode = fCString(c.code);
        host.backdrop.SetSize(800, 600, 0);
        Make();
        EXPECT_EQ(LogoText(), c.text);
        CWidget* logo = pane->GetLogoPane();
        ASSERT_NE(logo, nullptr);
        CWidget* text = logo->FindWidgetByName(fCString(u"OEM_Text"));
        EXPECT_EQ(text->Width(), kAboutLogoTextWidth);
        EXPECT_EQ(logo->Height(), text->Height() + kAboutLogoRoom);
        // In the middle of the window's left half, placed once at set-up.
        EXPECT_EQ(logo->GetRect().left, 800 / 4 - logo->Width() / 2);
        EXPECT_EQ(logo->GetRect().top, 600 / 2 - logo->Height() / 2);
        ShowIn(1200, 900);
        EXPECT_EQ(logo->GetRect().left, 800 / 4 - logo->Width() / 2);
        pane.reset();
    }
}

TEST_F(ProviderBrandingTest, MissingTextsOrFilesLeaveTheLayout)
{
    // No logo text in either form: the text stays as laid out.
    Install({{u"OEM_SupportEmail", u"care@shop.example"}});
    Make();
    EXPECT_EQ(LogoText(), u"Laid out");
    pane.reset();
    // Without a language folder no provider file is read.
    host.languageFolder = fCString();
    Make();
    EXPECT_EQ(pane->GetLogoPane(), nullptr);
}

} // namespace
