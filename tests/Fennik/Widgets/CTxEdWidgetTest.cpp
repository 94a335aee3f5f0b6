#include "Fennik/Widgets/CTxEdWidget.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/App/AppMessages.h"
#include "Fennik/App/CApp.h"
#include "Fennik/App/CAppWindow.h"
#include "Fennik/Core/CTickDue.h"
#include "Fennik/Core/CTimer.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/TabletIO/CTabletState.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/CWidgetFactory.h"
#include "platform/Input.h"
#include "tests/Fennik/Text/FontTestSupport.h"
#include "tests/Fennik/Widgets/WidgetDataSupport.h"
#include "tests/support/TestText.h"

namespace {

// A hand-driven clock, so that click intervals and the blink are exact.
uint64_t gMicros = 1000000;
uint64_t Micros()
{
    return gMicros;
}
uint32_t Ticks()
{
    return uint32_t(gMicros / 16667);
}
void Advance(uint32_t milliseconds)
{
    gMicros += uint64_t(milliseconds) * 1000;
}

// The application: its clipboard, the messages it is sent (a listener that answers
// 1) and the tick the drag loop runs.
class EditApp : public CApp
{
public:
    EditApp() { mTabletState = &tablet; }
    ~EditApp() override { mTabletState = nullptr; }
    error SetClipboardText(const fCString& text) override
    {
        if (clipboardError)
            return clipboardError;
        clipboard = Text(text);
        ++copies;
        return kNoErr;
    }
    error GetClipboardText(fCString& text) override
    {
        // A clipboard without text answers 0 and leaves the text as it was.
        if (!clipboard.empty())
            text = F(clipboard);
        return kNoErr;
    }
    int32_t SendMessage(MessageID id, void* sender, int64_t arg) override
    {
        sent.push_back({id, sender});
        // A listener that answers the field's messages.
        if (id == kMsgTextCommit || id == kMsgTextCancel)
            return 1;
        return CApp::SendMessage(id, sender, arg);
    }
    error RunOneTick() override
    {
        if (tick)
            tick();
        return kNoErr;
    }
    std::u16string clipboard;
    error clipboardError = kNoErr;
    int32_t copies = 0;
    std::vector<std::pair<MessageID, void*>> sent;
    std::function<void()> tick;
    CTabletState tablet;
};

class TxEdWidgetTest : public ::testing::Test
{
protected:
    TxEdWidgetTest()
        : fonts(Join(
              {VersionChunk(3), Chunk(FourCC("font"), 9100, u"Helvetica", FontPayload(NimbusRegular()))}))
    {
        SetClockSource({&Micros, &Ticks});
        app.SetMainWindow(&window);
        root = new CBackdrop;
        root->SetSize(400, 100, 0);
        root->SetVisible(1, 0);
        window.SetRootWidget(root, 0);
        field = AddField(fCRect(10, 10, 210, 34));
        field->SetFocus(0);
    }
    ~TxEdWidgetTest() override
    {
        platform::ResetInputState();
        platform::NoteModifiers(0);
        window.ReleaseRootWidget();
        app.SetMainWindow(nullptr);
        ResetClockSource();
    }

    CTxEdWidget* AddField(const fCRect& rect)
    {
        auto* f = new CTxEdWidget;
        auto* plate = new CImage(rect.Width(), rect.Height());
        CImNav(plate).Fill(CPixel(0xFFFFFFFFu));
        f->SetImage(plate, 1, 0);
        f->SetFontPixelHeight(14, 0, 0);
        f->SetVisible(1, 0);
        root->AddChild(f, 0);
        f->SetPosition(rect.left, rect.top, 0);
        return f;
    }

    error Key(int32_t key, uint32_t modifiers = 0)
    {
        platform::NoteModifiers(modifiers);
        CWidget* out = nullptr;
        error err = field->OnKeyDown(out, key);
        taken = out == field;
        platform::NoteModifiers(0);
        return err;
    }

    // The field's x (its own coordinates) at a fraction of character i's cell.
    int32_t CellX(int32_t i, float fraction)
    {
        const std::vector<int32_t>& s = field->CaretStops();
        return field->TextPart().GetRect().left + s[size_t(i)] +
               int32_t(fraction * float(s[size_t(i + 1)] - s[size_t(i)]));
    }

    void Click(int32_t x)
    {
        CWidget* out = nullptr;
        fCPoint p(x, 12);
        ASSERT_EQ(field->OnLButtonDown(out, p), kNoErr);
        EXPECT_EQ(out, field);
    }

    // The application first: the test fonts then stand in for its resources.
    EditApp app;
    FontResources fonts;
    CAppWindow window;
    CBackdrop* root = nullptr;
    CTxEdWidget* field = nullptr;
    bool taken = false;
};

constexpr int32_t kLeft = -256, kRight = -255, kHome = -252, kEnd = -251;
constexpr uint32_t kShift = platform::kModifierShift, kCommand = platform::kModifierCommand;

} // namespace

// Keys and modifiers move the caret and anchor or edit the text.
TEST_F(TxEdWidgetTest, TheKeyTable)
{
    const struct Case
    {
        const char16_t* text;
        int32_t caret, anchor;
        std::vector<std::pair<int32_t, uint32_t>> keys;
        const char16_t* textAfter;
        int32_t caretAfter, anchorAfter;
    } cases[] = {
        {u"abcdef", 3, 3, {{kLeft, kShift}}, u"abcdef", 2, 3},
        {u"abcdef", 4, 1, {{kLeft, 0}}, u"abcdef", 1, 1},
        {u"abcdef", 1, 4, {{kRight, 0}}, u"abcdef", 4, 4},
        {u"ab  cd", 4, 4, {{kLeft, kCommand}}, u"ab  cd", 0, 0},
        {u"ab  cd", 0, 0, {{kRight, kCommand}}, u"ab  cd", 4, 4},
        {u"abcdef", 2, 2, {{kEnd, kShift}}, u"abcdef", 6, 2},
        {u"abcdef", 2, 2, {{kHome, 0}}, u"abcdef", 0, 0},
        {u"abc", 0, 0, {{8, 0}}, u"abc", 0, 0},
        {u"abc", 3, 3, {{127, 0}}, u"abc", 3, 3},
        {u"abc", 2, 2, {{8, 0}}, u"ac", 1, 1},
        {u"abc", 1, 1, {{127, 0}}, u"ac", 1, 1},
        {u"abcdef", 1, 4, {{127, 0}}, u"aef", 1, 1},
        {u"abcdef", 4, 1, {{'X', 0}}, u"aXef", 2, 2},
        // Characters beyond ASCII arrive as their UTF-16 units.
        {u"ab", 0, 0, {{0xE9, 0}, {0x3042, 0}}, u"\u00E9\u3042ab", 2, 2},
        {u"ab", 1, 1, {{'a', kCommand}}, u"ab", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        ASSERT_EQ(field->SetString(F(c.text), 1, 0), kNoErr);
        ASSERT_EQ(field->SetCaret(uint32_t(c.anchor), 0, 0), kNoErr);
        ASSERT_EQ(field->SetCaret(uint32_t(c.caret), 1, 0), kNoErr);
        for (const auto& [key, modifiers] : c.keys) {
            EXPECT_EQ(Key(key, modifiers), kNoErr);
            EXPECT_TRUE(taken);
        }
        EXPECT_EQ(Text(field->String()), c.textAfter);
        EXPECT_EQ(field->Caret(), c.caretAfter);
        EXPECT_EQ(field->Anchor(), c.anchorAfter);
    }
    // Two characters give three stops; select all runs from 0 to 2.
    ASSERT_EQ(field->SetString(F(u"ab"), 1, 0), kNoErr);
    EXPECT_EQ(field->CaretStops().size(), 3u);
    EXPECT_EQ(field->SelectAll(0), kNoErr);
    EXPECT_EQ(field->Anchor(), 0);
    EXPECT_EQ(field->Caret(), 2);
    EXPECT_EQ(field->SetCaret(3, 0, 0), kErrHandled);

    // Tab and unknown Command keys are not taken; a field without the focus takes nothing.
    EXPECT_EQ(Key(9), kNoErr);
    EXPECT_FALSE(taken);
    EXPECT_EQ(Key('q', kCommand), kNoErr);
    EXPECT_FALSE(taken);
    CTxEdWidget* other = AddField(fCRect(10, 50, 210, 74));
    other->SetFocus(0);
    EXPECT_EQ(Key('z'), kNoErr);
    EXPECT_FALSE(taken);
    EXPECT_EQ(Text(field->String()), u"ab");
}

// The field's length is bounded: typing beyond it is dropped.
TEST_F(TxEdWidgetTest, TypingStopsAtTheLengthLimit)
{
    ASSERT_EQ(field->SetString(fCString(u'7', CTxEdWidget::kMaxLength + 5), 1, 0), kNoErr);
    EXPECT_EQ(field->String().GetLength(), CTxEdWidget::kMaxLength);
    field->SetCaret(uint32_t(CTxEdWidget::kMaxLength), 0, 0);
    EXPECT_EQ(Key('8'), kNoErr);
    EXPECT_TRUE(taken);
    EXPECT_EQ(field->String().GetLength(), CTxEdWidget::kMaxLength);
}

// Return and Escape go to the application with the field as sender, and the key is
// the field's even though a listener answers.
TEST_F(TxEdWidgetTest, ReturnAndEscapeSendTheirMessages)
{
    field->SetString(F(u"x"), 1, 0);
    app.sent.clear();
    EXPECT_EQ(Key(13), kNoErr);
    EXPECT_TRUE(taken);
    EXPECT_EQ(Key(27), kNoErr);
    EXPECT_TRUE(taken);
    ASSERT_EQ(app.sent.size(), 2u);
    EXPECT_EQ(app.sent[0], std::make_pair(MessageID(kMsgTextCommit), static_cast<void*>(field)));
    EXPECT_EQ(app.sent[1], std::make_pair(MessageID(kMsgTextCancel), static_cast<void*>(field)));
    EXPECT_EQ(Text(field->String()), u"x");
}

// Clicks: the 60/40 rule, the edges, double, triple and a fourth quick click.
TEST_F(TxEdWidgetTest, TheClickTable)
{
    ASSERT_EQ(field->SetString(F(u"one two"), 1, 0), kNoErr);
    const int32_t left = field->TextPart().GetRect().left;
    const struct
    {
        int32_t x;
        int32_t caret;
    } singles[] = {
        {CellX(1, 0.3f), 1}, {CellX(1, 0.85f), 2}, {CellX(6, 0.9f), 7}, {left + 190, 7}, {left, 0}, {0, 0},
    };
    for (const auto& s : singles) {
        Advance(500);
        Click(s.x);
        EXPECT_EQ(field->ClickCount(), 0);
        EXPECT_EQ(field->Caret(), s.caret) << s.x;
        EXPECT_EQ(field->Anchor(), s.caret) << s.x;
    }
    // Double click on a word, then on the space.
    Advance(500);
    Click(CellX(5, 0.2f));
    Advance(100);
    Click(CellX(5, 0.2f));
    EXPECT_EQ(field->ClickCount(), 1);
    EXPECT_EQ(field->Anchor(), 4);
    EXPECT_EQ(field->Caret(), 7);
    EXPECT_EQ(Text(field->GetSelectedText(0)), u"two");
    Advance(500);
    Click(CellX(3, 0.2f));
    Advance(100);
    Click(CellX(3, 0.2f));
    EXPECT_EQ(Text(field->GetSelectedText(0)), u" ");
    // A third quick click selects all, a fourth only places the caret.
    Advance(100);
    Click(CellX(1, 0.2f));
    EXPECT_EQ(field->Anchor(), 0);
    EXPECT_EQ(field->Caret(), 7);
    Advance(100);
    Click(CellX(1, 0.2f));
    EXPECT_EQ(field->ClickCount(), 3);
    EXPECT_EQ(field->Caret(), 1);
    EXPECT_EQ(field->Anchor(), 1);
}

// The drag loop follows the mouse, and stops without touching a field that its
// ticks deleted.
TEST_F(TxEdWidgetTest, TheDragLoopSelectsAndSurvivesTheFieldsDeletion)
{
    ASSERT_EQ(field->SetString(F(u"abcdef"), 1, 0), kNoErr);
    fCPoint screen(CellX(5, 0.9f), 12);
    field->LocalToScreen(screen);
    int32_t ticks = 0;
    app.tick = [&] {
        if (++ticks == 1)
            platform::NoteMousePosition(screen.x, screen.y);
        else
            platform::NoteButtons(0);
    };
    Advance(500);
    platform::NoteButtons(platform::kButtonPrimary);
    Click(CellX(1, 0.2f));
    EXPECT_EQ(field->Anchor(), 1);
    EXPECT_EQ(field->Caret(), 6);

    app.tick = [&] { root->DeleteChild(field, 0); };
    Advance(500);
    platform::NoteButtons(platform::kButtonPrimary);
    CWidget* out = nullptr;
    fCPoint p(5, 12);
    EXPECT_EQ(field->OnLButtonDown(out, p), kNoErr);
    EXPECT_EQ(root->FindWidgetByID(0) == nullptr || root->GetChildCount() == 0, true);
    field = nullptr;
}

// Numbers: typing keeps the text a number in the making; SetString rounds or refuses.
TEST_F(TxEdWidgetTest, NumericFields)
{
    field->SetNumeric(1, 0);
    EXPECT_EQ(Key('-'), kNoErr);
    EXPECT_TRUE(taken);
    EXPECT_EQ(Text(field->String()), u"-");
    EXPECT_EQ(Key('.'), kNoErr);
    EXPECT_TRUE(taken);
    EXPECT_EQ(Text(field->String()), u"-");
    EXPECT_EQ(Key('4'), kNoErr);
    EXPECT_EQ(Text(field->String()), u"-4");

    const struct
    {
        const char16_t* text;
        error result;
        const char16_t* after;
    } sets[] = {
        {u"3.6", kNoErr, u"4"},
        {u"-2.5", kNoErr, u"-3"},
        {u"abc", kErrHandled, u"-3"},
        {u"", kErrHandled, u"-3"},
        {u"2147483647.4", kNoErr, u"2147483647"},
        {u"2147483647.5", kErrHandled, u"2147483647"},
        {u"-2147483648.4", kNoErr, u"-2147483648"},
    };
    for (const auto& s : sets) {
        EXPECT_EQ(field->SetString(F(s.text), 1, 0), s.result) << Text(F(s.text)).size();
        EXPECT_EQ(Text(field->String()), s.after);
    }
    // The new text is all selected; a digit over the selection replaces it.
    EXPECT_EQ(field->Anchor(), 0);
    EXPECT_EQ(field->Caret(), 11);
    EXPECT_EQ(Key('9'), kNoErr);
    EXPECT_EQ(Text(field->String()), u"9");

    field->SetNumeric(1, 1);
    ASSERT_EQ(field->SetString(F(u"12"), 1, 0), kNoErr);
    field->SetCaret(2, 0, 0);
    EXPECT_EQ(Key('.'), kNoErr);
    EXPECT_EQ(Key('5'), kNoErr);
    EXPECT_EQ(Text(field->String()), u"12.5");
    EXPECT_EQ(field->SetString(F(u"1.5"), 1, 0), kNoErr);
    EXPECT_EQ(Text(field->String()), u"1.5");
    // Backspace can still empty the field.
    field->SetCaret(3, 0, 0);
    Key(8), Key(8), Key(8);
    EXPECT_EQ(field->String().GetLength(), 0);
}

// Copy, cut and paste through the application's clipboard.
TEST_F(TxEdWidgetTest, Clipboard)
{
    AlertLog alerts;
    ASSERT_EQ(field->SetString(F(u"hello world"), 1, 0), kNoErr);
    field->SetCaret(5, 0, 0);
    // Nothing selected: nothing copied, nothing reported.
    EXPECT_EQ(Key('c', kCommand), kNoErr);
    EXPECT_TRUE(taken);
    EXPECT_EQ(app.copies, 0);
    // An empty clipboard pastes nothing and deletes nothing.
    field->SetCaret(0, 1, 0);
    EXPECT_EQ(field->Paste(), kNoErr);
    EXPECT_EQ(Text(field->String()), u"hello world");
    EXPECT_EQ(field->Anchor(), 5);

    EXPECT_EQ(field->HandleMessage(kMsgCopy, nullptr, 0, 1), kNoErr);
    EXPECT_EQ(app.clipboard, u"hello");
    EXPECT_EQ(Key('x', kCommand), kNoErr);
    EXPECT_EQ(Text(field->String()), u" world");
    field->SetCaret(6, 0, 0);
    EXPECT_EQ(Key('v', kCommand), kNoErr);
    EXPECT_EQ(Text(field->String()), u" worldhello");
    EXPECT_EQ(field->Caret(), 11);

    // Pasted text stops at its first line end.
    app.clipboard = u"one\ntwo";
    EXPECT_EQ(field->HandleMessage(kMsgPaste, nullptr, 0, 1), kNoErr);
    EXPECT_EQ(Text(field->String()), u" worldhelloone");
    // and at the field's length.
    app.clipboard = std::u16string(3000, u'z');
    EXPECT_EQ(field->Paste(), kNoErr);
    EXPECT_EQ(field->String().GetLength(), CTxEdWidget::kMaxLength);
    // A numeric field refuses what is no number.
    field->SetNumeric(1, 0);
    field->SetString(F(u"12"), 1, 0);
    app.clipboard = u"x1";
    EXPECT_EQ(field->Paste(), kNoErr);
    EXPECT_EQ(Text(field->String()), u"12");
    EXPECT_TRUE(alerts.texts.empty());

    // A failed cut is reported and changes nothing.
    app.clipboardError = kErrOutOfMemory;
    field->SelectAll(0);
    EXPECT_EQ(field->Cut(), kErrOutOfMemory);
    EXPECT_EQ(Text(field->String()), u"12");
    EXPECT_TRUE(alerts.Has("Failed to cut the requested text."));
}

// The caret and selection are drawn by inverting, only while the field has the
// focus; the blink hides the caret after half its rate.
TEST_F(TxEdWidgetTest, CaretAndSelectionInvertThePixels)
{
    ASSERT_EQ(field->SetString(F(u"abc"), 1, 0), kNoErr);
    CImage canvas(400, 100);
    auto draw = [&] {
        CImNav(&canvas).Fill(CPixel(0xFF808080u));
        EXPECT_EQ(root->Draw(fCRect(0, 0, 400, 100), &canvas, 255), kNoErr);
        std::vector<uint32_t> row;
        CImNav nav(&canvas);
        // The field's middle row, inside the caret's span, and its top row, outside.
        for (int32_t y : {22, 10})
            for (int32_t x = 0; x < 400; ++x)
                row.push_back(nav.Row(y)[x].value);
        return row;
    };
    const int32_t left = 10 + field->TextPart().GetRect().left;
    const int32_t s1 = field->CaretStops()[1], s3 = field->CaretStops()[3];
    // Which pixels of the middle row differ from the plain field, each inverted.
    auto inverted = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& plain) {
        std::vector<int32_t> xs;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != plain[i]) {
                EXPECT_EQ(a[i], plain[i] ^ 0x00FFFFFFu) << i;
                xs.push_back(int32_t(i));
            }
        return xs;
    };
    auto span = [](int32_t from, int32_t to) {
        std::vector<int32_t> xs;
        for (int32_t x = from; x < to; ++x)
            xs.push_back(x);
        return xs;
    };
    const std::vector<uint32_t> selected = draw();
    // The caret after the first character, hidden by the blink: the plain field.
    field->SetCaret(1, 0, 0);
    field->InvalidateCaret(1);
    const struct
    {
        uint32_t advance;
        int32_t phase;
    } blink[] = {{200, 0}, {100, 50}, {400, 50}, {100, 0}, {500, 50}};
    for (const auto& b : blink) {
        Advance(b.advance);
        field->OnHeartbeat();
        EXPECT_EQ(field->BlinkPhase(), b.phase);
    }
    const std::vector<uint32_t> plain = draw();
    EXPECT_EQ(inverted(selected, plain), span(left, left + s3));
    // A key restarts the blink: the 2-pixel caret shows at once, left of its stop.
    field->InvalidateCaret(1);
    EXPECT_EQ(inverted(draw(), plain), span(left + s1 - 1, left + s1 + 1));
    // Between steps the blink asks for no tick: only just past its next step.
    const uint64_t restarted = gMicros;
    for (const auto& [advance, due] : {std::pair{0u, 251u}, {100u, 251u}, {300u, 501u}, {260u, 751u}}) {
        Advance(advance);
        CTickDue::Begin();
        field->OnHeartbeat();
        EXPECT_EQ(CTickDue::Next(), restarted + due * 1000u) << advance;
    }
    field->InvalidateCaret(1);

    // Another widget takes the focus: nothing is drawn, the selection collapses.
    field->SelectAll(0);
    CTxEdWidget* other = AddField(fCRect(10, 50, 210, 74));
    other->SetNumeric(1, 0);
    app.tablet.SetMode(0);
    other->SetFocus(1);
    EXPECT_EQ(field->Anchor(), field->Caret());
    EXPECT_EQ(app.tablet.GetMode(), 1);
    EXPECT_EQ(draw(), plain);
    field->SetFocus(1);
    EXPECT_EQ(app.tablet.GetMode(), 0);
    // Activating the focus selects everything.
    other->SetString(F(u"42"), 1, 0);
    other->SetCaret(1, 0, 0);
    other->ActivateFocus(0);
    EXPECT_EQ(other->Anchor(), 0);
    EXPECT_EQ(other->Caret(), 2);
}

// Layout data builds a field through the factory; 'txcl' colours its text.
TEST_F(TxEdWidgetTest, TheFactoryBuildsAFieldFromLayoutData)
{
    FileLikeStream stream;
    ResourceFile()
        .Chunk("tewg", 42, u"Name",
               DataBlock().TextItem("text", "Sketch").LongItem("txcl", int32_t(0xFF2040C0u)).Framed())
        .LoadInto(stream);
    AlertLog alerts;
    CWidget parent;
    CWidget* w = ConstructWidget(42, kTxEdWidgetTypeID, &parent, &stream);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->TypeID(), kTxEdWidgetTypeID);
    auto* f = static_cast<CTxEdWidget*>(w);
    EXPECT_EQ(Text(f->String()), u"Sketch");
    EXPECT_EQ(f->TextPart().GetColour().value, 0xFF2040C0u);
    EXPECT_TRUE(alerts.texts.empty());
    CTxEdWidget* byName = CTxEdWidget::NewFromResName(F(u"Name"), &stream);
    ASSERT_NE(byName, nullptr);
    delete byName;
    EXPECT_EQ(CTxEdWidget::NewFromRes(77, &stream), nullptr);
}
