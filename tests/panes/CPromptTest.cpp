// The text entry control on the sample pane's field, and the prompts over the
// program's layouts: sizing from the title, the keys, the buttons with their press
// tracking and highlights, the answers (exactly one per show), the sounds and the
// per-language text sizes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/CTxEdWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "Fennik/Widgets/CWidgetEffectBase.h"
#include "panes/CSavePrompt.h"
#include "panes/CStringPrompt.h"
#include "panes/CVL2TextEdit.h"
#include "tests/panes/PromptTestSupport.h"
#include "tests/support/FakeClock.h"

namespace {

std::u16string Text(const fCString& s)
{
    return std::u16string(s.GetText() ? s.GetText() : u"", size_t(s.GetLength()));
}

// ---- the text entry control ---------------------------------------------------------------

class TextEditTest : public ::testing::Test, public PromptFixture
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
        ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    }
    CWidget* Field() { return pane.GetRootWidget()->FindWidgetByID(kSampleFieldID); }

    SamplePane pane{0, {40.0f, 100.0f}, {40.0f, 100.0f}};
    fCCmdTarget owner;
};

TEST_F(TextEditTest, TheFieldGetsItsBackgroundAndOffsets)
{
    for (int32_t language : {kLanguageEnglish, kLanguageJapanese}) {
        host.language = language;
        CVL2TextEdit edit;
        ASSERT_EQ(edit.Attach(Field(), &owner, nullptr), kNoErr);
        EXPECT_EQ(edit.GetKind(), kControlTextEdit);
        CTxEdWidget* field = edit.GetEditWidget();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetID(), kTextEditFieldID);
        EXPECT_EQ(field->TextRenderer().mXOffset, 0.0f);
        EXPECT_EQ(field->TextRenderer().mYOffset, language == kLanguageJapanese ? 7.0f : 0.5f);
    }
    // The artwork's grey rim at the ends, white inside, stretched to the whole width.
    CImage* image = static_cast<CImWidget*>(Field())->Image();
    ASSERT_NE(image, nullptr);
    image->Decompress();
    CImNav nav(image, nullptr);
    const int32_t w = image->GetWidth(), h = image->GetHeight();
    EXPECT_EQ(nav.Row(h / 2)[w / 2].value, 0xFFFFFFFFu);
    EXPECT_NE(nav.Row(h / 2)[0].value, 0xFFFFFFFFu);
    EXPECT_NE(nav.Row(h / 2)[w - 1].value, 0xFFFFFFFFu);
    EXPECT_EQ(nav.Row(h / 2)[0].value, nav.Row(h / 2)[w - 1].value);
}

TEST_F(TextEditTest, WithoutAFieldOrAnImageNothingHappens)
{
    // A widget with no entry field inside and no image: no offsets, no numbers, no
    // background.
    CWidget* plain = pane.GetRootWidget()->FindWidgetByID(kSampleSolidButtonID);
    CVL2TextEdit edit;
    ASSERT_EQ(edit.Attach(plain, &owner, nullptr), kNoErr);
    EXPECT_EQ(edit.GetEditWidget(), nullptr);
    edit.SetNumeric(1, 1);
    EXPECT_EQ(edit.BuildImages(1), kNoErr);
    CVL2TextEdit unattached;
    EXPECT_EQ(unattached.GetEditWidget(), nullptr);
}

TEST_F(TextEditTest, NumericEntryByTyping)
{
    CVL2TextEdit edit;
    ASSERT_EQ(edit.Attach(Field(), &owner, nullptr), kNoErr);
    CTxEdWidget* field = edit.GetEditWidget();
    const struct
    {
        int32_t numeric, integersOnly;
        const char16_t* typed;
        const char16_t* text;
    } cases[] = {
        {1, 1, u"-12", u"-12"}, {1, 1, u"1.5", u"15"},  {1, 1, u"a7b", u"7"},
        {1, 0, u"-12", u"-12"}, {1, 0, u"1.5", u"1.5"}, {0, 0, u"a.b", u"a.b"},
    };
    for (const auto& c : cases) {
        edit.SetNumeric(0, 0);
        field->SetString(fCString(), 0, 0);
        edit.SetNumeric(c.numeric, c.integersOnly);
        field->SetFocus(1);
        Type(c.typed);
        EXPECT_EQ(Text(field->String()), c.text) << std::string(c.typed, c.typed + 3);
    }
}

// ---- the string prompt -------------------------------------------------------------------

// The asking object: records the text each confirmation brings.
class Asker : public fCCmdTarget
{
public:
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t perform) override
    {
        if (id == kMsgStringEntered && perform)
            texts.push_back(Text(*MessageArgPointer<const fCString>(arg)));
        return kNoErr;
    }
    std::vector<std::u16string> texts;
};

class StringPromptTest : public ::testing::Test, public PromptFixture
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        ASSERT_EQ(prompt.CreateRootWidget(nullptr, nullptr), kNoErr);
    }
    error Show(const char16_t* title, int32_t integerOnly = 0, const char16_t* initial = u"",
               int32_t titleID = -1)
    {
        CStringPrompt::CStringPromptSetup setup(titleID, fCPoint(-1, -1), fCString(initial), integerOnly,
                                                fCString(title));
        return prompt.Show(1, 1, MessageArg(&setup), &asker);
    }
    CTxEdWidget* Field() { return prompt.GetTextEdit()->GetEditWidget(); }

    CStringPrompt prompt;
    Asker asker;
};

TEST_F(StringPromptTest, TheSizeFollowsTheTitle)
{
    const std::u16string longTitle =
        u"A title far too long for one line of the prompt, so that it has to wrap onto more lines";
    const struct
    {
        int32_t windowWidth;
        std::u16string title;
        int32_t width; // -1: not checked
        bool taller;
    } cases[] = {
        {800, u"Name", 240, false},
        {800, longTitle, 400, true},
        {300, longTitle, 280, true},
    };
    for (const auto& c : cases) {
        host.backdrop.SetSize(c.windowWidth, 600, 0);
        ASSERT_EQ(Show(c.title.c_str()), kNoErr);
        CWidget* root = prompt.GetRootWidget();
        EXPECT_EQ(root->Width(), c.width) << c.windowWidth;
        if (c.taller)
            EXPECT_GT(root->Height(), 96);
        else
            EXPECT_EQ(root->Height(), 96);
        EXPECT_LE(prompt.GetTitleWidget()->Width(), root->Width());
        EXPECT_EQ(Text(prompt.GetTitleWidget()->String()), c.title);
        Key(27);
    }
    // A middling title: as wide as it needs, one line high.
    host.backdrop.SetSize(800, 600, 0);
    ASSERT_EQ(Show(u"Rename the layer to something new"), kNoErr);
    EXPECT_GT(prompt.GetRootWidget()->Width(), 240);
    EXPECT_LT(prompt.GetRootWidget()->Width(), 400);
    EXPECT_EQ(prompt.GetRootWidget()->Height(), 96);
}

TEST_F(StringPromptTest, TitleFromTheStringTable)
{
    // A title id that names no text gives an empty title; one that does, its text.
    ASSERT_EQ(Show(u"", 0, u"", 3999999990), kNoErr);
    EXPECT_EQ(Text(prompt.GetTitleWidget()->String()), u"");
    Key(27);
    ASSERT_EQ(Show(u"", 0, u"", 3000001301), kNoErr);
    EXPECT_EQ(Text(prompt.GetTitleWidget()->String()), u"Cancel");
    Key(27);
    // Without a record the prompt stays hidden and keeps no menus disabled.
    EXPECT_EQ(prompt.Show(1, 1, 0, &asker), kErrBadParam);
    EXPECT_FALSE(prompt.IsVisible());
    EXPECT_EQ(host.modalCount, 0);
    EXPECT_EQ(host.menusEnabled, 1);
}

TEST_F(StringPromptTest, TheKeysConfirmAndCancel)
{
    ASSERT_EQ(Show(u"Name", 0, u"Layer"), kNoErr);
    EXPECT_EQ(host.modalCount, 1);
    EXPECT_EQ(host.menusEnabled, 0);
    EXPECT_EQ(root.Sounds(), std::vector<int64_t>({2}));
    // The field has the focus with its text selected: typing replaces it.
    EXPECT_EQ(Text(Field()->String()), u"Layer");
    // Laid out to be seen, not only stored.
    EXPECT_GT(Field()->TextPart().Width(), 20);
    Type(u"Sky");
    EXPECT_EQ(Key(13), Field());
    EXPECT_FALSE(prompt.IsVisible());
    EXPECT_EQ(asker.texts, std::vector<std::u16string>({u"Sky"}));
    EXPECT_EQ(host.modalCount, 0);
    EXPECT_EQ(host.menusEnabled, 1);

    // Escape closes without a message; Enter confirms too.
    ASSERT_EQ(Show(u"Name", 0, u"Layer"), kNoErr);
    Key(27);
    EXPECT_FALSE(prompt.IsVisible());
    ASSERT_EQ(Show(u"Name", 0, u"Paper"), kNoErr);
    Key(3);
    EXPECT_EQ(asker.texts, std::vector<std::u16string>({u"Sky", u"Paper"}));
    // Integer-only: letters and a point cannot be typed, a leading minus can.
    ASSERT_EQ(Show(u"Size", 1, u"12"), kNoErr);
    Type(u"-x4.2");
    Key(13);
    EXPECT_EQ(asker.texts.back(), u"-42");
}

TEST_F(StringPromptTest, ButtonsAnswerOnceAndFadeTheirHighlight)
{
    FakeClock clock;
    ASSERT_EQ(Show(u"Name", 0, u"Blue"), kNoErr);
    CWidget* ok = prompt.GetButton(0);
    CWidget* cancel = prompt.GetButton(1);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_GT(ok->GetRect().left, cancel->GetRect().left);

    // Hover: the OK highlight rises toward 80 at 2.6 ms a step, Cancel's stays 0.
    host.input.pointer = Inside(ok);
    host.backdrop.PassHeartbeat();
    clock.AdvanceMs(27);
    host.backdrop.PassHeartbeat();
    EXPECT_EQ(prompt.GetHighlight(0)->GetOpacity(), 10);
    EXPECT_EQ(prompt.GetHighlight(1)->GetOpacity(), 0);
    clock.AdvanceMs(300);
    host.backdrop.PassHeartbeat();
    EXPECT_EQ(prompt.GetHighlight(0)->GetOpacity(), 80);
    // Away: back down at 3.6 ms a step.
    host.input.pointer = fCPoint(2, 2);
    host.backdrop.PassHeartbeat();
    clock.AdvanceMs(37);
    host.backdrop.PassHeartbeat();
    EXPECT_EQ(prompt.GetHighlight(0)->GetOpacity(), 70);

    // A press released outside does nothing; a click on OK confirms, with the
    // click's sound, and a key that reaches the prompt in the same heartbeat adds
    // no second answer.
    Press(Inside(ok), fCPoint(2, 2));
    EXPECT_TRUE(prompt.IsVisible());
    Press(Inside(ok), Inside(ok), [this] {
        CWidget* out = nullptr;
        CStringPrompt::RootKeyDown(&prompt, prompt.GetRootWidget(), out, 13);
    });
    EXPECT_FALSE(prompt.IsVisible());
    EXPECT_EQ(asker.texts, std::vector<std::u16string>({u"Blue"}));
    // Cancel sends nothing; a new show starts with the highlights at 0.
    ASSERT_EQ(Show(u"Name"), kNoErr);
    EXPECT_EQ(prompt.GetHighlight(0)->GetOpacity(), 0);
    Press(Inside(cancel), Inside(cancel));
    EXPECT_FALSE(prompt.IsVisible());
    EXPECT_EQ(asker.texts.size(), 1u);
    // The key answered first: no click sound for that press.
    EXPECT_EQ(root.Sounds(), std::vector<int64_t>({2, 2, 0}));
}

// ---- the save prompt ---------------------------------------------------------------------

class SavePromptTest : public ::testing::Test, public PromptFixture
{
protected:
    void SetUp() override { ASSERT_EQ(app.loaded, kNoErr); }
    void Make()
    {
        prompt = std::make_unique<CSavePrompt>();
        ASSERT_EQ(prompt->CreateRootWidget(nullptr, nullptr), kNoErr);
    }

    std::unique_ptr<CSavePrompt> prompt;
};

TEST_F(SavePromptTest, EveryAnswerCarriesTheReasonOfItsShow)
{
    Make();
    host.transitions = 1;
    const struct
    {
        int32_t key;    // 0: the button
        int32_t button; // index
        MessageID answer;
        bool animated;
    } cases[] = {
        {'y', 0, kMsgSaveAnswer, false},     {'Y', 0, kMsgSaveAnswer, false},
        {13, 0, kMsgSaveAnswer, false},      {'n', 0, kMsgDontSaveAnswer, false},
        {'N', 0, kMsgDontSaveAnswer, false}, {27, 0, kMsgCancelAnswer, true},
        {0, 0, kMsgSaveAnswer, false},       {0, 1, kMsgDontSaveAnswer, false},
        {0, 2, kMsgCancelAnswer, true},
    };
    int64_t reason = 0;
    for (const auto& c : cases) {
        reason = (reason + 1) % 5;
        root.messages.clear();
        // Shown at once, so that the buttons take the pointer.
        host.transitions = 0;
        ASSERT_EQ(prompt->Show(1, 1, reason, nullptr), kNoErr);
        host.transitions = 1;
        EXPECT_EQ(prompt->GetReason(), reason);
        const int32_t transitions = TransitionCount();
        if (c.key) {
            Key('q'); // not in the table: nothing
            EXPECT_TRUE(prompt->IsVisible());
            Key(c.key);
        } else {
            CWidget* button = prompt->GetButton(c.button);
            Press(Inside(button), Inside(button));
        }
        EXPECT_FALSE(prompt->IsVisible()) << c.key << " " << c.button;
        const std::vector<std::pair<MessageID, int64_t>> one = {{c.answer, reason}};
        EXPECT_EQ(root.Answers(), one) << c.key << " " << c.button;
        EXPECT_EQ(TransitionCount() > transitions, c.animated) << c.key << " " << c.button;
        std::vector<int64_t> sounds = c.key ? std::vector<int64_t>{2, 3} : std::vector<int64_t>{2, 0, 3};
        EXPECT_EQ(root.Sounds(), sounds);
    }
    EXPECT_EQ(host.modalCount, 0);
}

TEST_F(SavePromptTest, AKeyDuringAPressGivesOneAnswer)
{
    Make();
    ASSERT_EQ(prompt->Show(1, 1, 3, nullptr), kNoErr);
    CWidget* save = prompt->GetButton(0);
    Press(Inside(save), Inside(save), [this] {
        CWidget* out = nullptr;
        CSavePrompt::RootKeyDown(prompt.get(), prompt->GetRootWidget(), out, 'n');
    });
    EXPECT_FALSE(prompt->IsVisible());
    EXPECT_EQ(host.backdrop.GetTopModal(), nullptr);
    const std::vector<std::pair<MessageID, int64_t>> one = {{kMsgDontSaveAnswer, 3}};
    EXPECT_EQ(root.Answers(), one);
}

TEST_F(SavePromptTest, TheRootsAnswerComesBackThroughTheHide)
{
    Make();
    const struct
    {
        error rootAnswer, hideResult;
    } cases[] = {
        {kNoErr, kNoErr}, {kErrCompleted, kNoErr}, {kErrHandled, kErrHandled}, {kErrBadParam, kErrBadParam}};
    for (const auto& c : cases) {
        root.answer = c.rootAnswer;
        ASSERT_EQ(prompt->Show(1, 1, 0, nullptr), kNoErr);
        EXPECT_EQ(prompt->Hide(0, 1, kSavePromptDontSaveID), c.hideResult);
        EXPECT_FALSE(prompt->IsVisible());
    }
}

TEST_F(SavePromptTest, TextSizesByLanguage)
{
    const struct
    {
        int32_t language;
        float text, label;
    } cases[] = {
        {kLanguageEnglish, 20.0f, 26.0f},
        {int32_t(3000000040), 18.0f, 30.0f}, // German
        {kLanguageJapanese, 16.0f, 22.0f},
    };
    for (const auto& c : cases) {
        host.language = c.language;
        Make();
        CWidget* root = prompt->GetRootWidget();
        auto* first = dynamic_cast<CTxWidget*>(root->FindWidgetByID(kSavePromptText1ID));
        auto* second = dynamic_cast<CTxWidget*>(root->FindWidgetByID(kSavePromptText2ID));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->FontPointHeight(), c.text) << c.language;
        EXPECT_EQ(second->FontPointHeight(), c.language == kLanguageEnglish ? 15.0f : c.text);
        for (int32_t i = 0; i < 3; ++i) {
            auto* label = dynamic_cast<CTxWidget*>(prompt->GetButton(i)->GetChild(0));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->FontPointHeight(), c.label) << c.language;
        }
        if (c.language == int32_t(3000000040)) {
            EXPECT_EQ(first->GetRect().left, 15);
            EXPECT_EQ(second->GetRect().top, 43);
        }
        prompt.reset();
        host.backdrop.DestroyChildren();
    }
}

} // namespace
