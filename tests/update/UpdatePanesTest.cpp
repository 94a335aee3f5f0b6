// The update panes over the program's layouts, driven by the messages the update
// transfer sends through the interface root (no network): the results pane's verdict,
// news and links, its wait and its opening by results; the download list's lines,
// progress, action and keys; the update prompt's sizing and keys.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Fennik/Widgets/CMLTableWidget.h"
#include "Fennik/Widgets/CTxWidget.h"
#include "platform/Desktop.h"
#include "tests/panes/PromptTestSupport.h"
#include "tests/support/FakeClock.h"
#include "update/CUpdatePrompt.h"
#include "update/CVL2Download.h"
#include "update/CVL2Update.h"
#include "update/UpdateMessages.h"

namespace {

// Keeps the low byte of each character, which is enough to compare ASCII text; anything beyond
// that comes out as a different character.
std::string Narrow(const fCString& s)
{
    std::string out;
    for (int32_t i = 0; i < s.GetLength(); ++i)
        out += char(s[i]);
    return out;
}

std::string TextOf(CWidget* widget)
{
    // The cast gives null for a null widget as well as for one of another class, so a missing
    // widget fails a comparison with "<no text>" instead of crashing the test.
    auto* text = dynamic_cast<CTxWidget*>(widget);
    return text ? Narrow(text->String()) : std::string("<no text>");
}

// The controller as the panes see it: records what they send and answers the
// modified query.
class RecordingDocument : public fCCmdTarget
{
public:
    // Registers itself for its own lifetime, so the fixtures declare it before the pane: members
    // are destroyed in reverse order, and the pane goes while its target still exists.
    RecordingDocument() { SetDocumentTarget(this); }
    ~RecordingDocument() override { SetDocumentTarget(nullptr); }
    error HandleMessage(MessageID id, void*, int64_t arg, int32_t perform) override
    {
        // With perform 0 this is a question, answered through the pointer in arg and left out of
        // messages. That keeps messages.back() on the last real request after a pane has asked
        // about unsaved changes.
        if (id == kMsgModified && !perform) {
            if (auto* out = MessageArgPointer<int32_t>(arg))
                *out = modified;
            return kNoErr;
        }
        messages.push_back({id, arg});
        return kNoErr;
    }
    // Counts from the start of the test, as messages is not cleared between steps; a later
    // expectation therefore includes the earlier sends.
    int Count(MessageID id) const
    {
        int n = 0;
        for (auto& m : messages)
            n += m.first == id;
        return n;
    }
    std::vector<std::pair<MessageID, int64_t>> messages;
    int32_t modified = 0;
};

// Every address the panes hand to the desktop.
std::vector<std::string> gOpened;
// Stands in for the desktop's opener, so a click records its address in gOpened and a test can
// compare the whole list.
bool RecordOpen(std::u16string_view url, void*)
{
    gOpened.emplace_back(url.begin(), url.end());
    return true;
}

class UpdatePaneTest : public ::testing::Test, public PromptFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so the tests can rely on
        // loaded layouts and a root widget.
        ASSERT_EQ(app.loaded, kNoErr);
        // The list is global and outlives the fixture, so addresses from an earlier test have to
        // be dropped here.
        gOpened.clear();
        platform::SetOpenHook(RecordOpen, nullptr);
        // Each tick of a wait moves the clock a tenth of a second.
        host.input.onTick = [this] { clock.AdvanceMs(100); };
        ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
    }
    // The hook is global too; removing it keeps later tests from recording through it.
    void TearDown() override { platform::SetOpenHook(nullptr, nullptr); }

    error Results(const std::vector<std::u16string>& entries)
    {
        // The message carries only the address of this local list, which is good until Results
        // returns. Entry 0 is the version and verdict, entry 1 the download address, and the rest
        // are news.
        fCArray<fCString> list;
        for (const auto& e : entries)
            list.Add(fCString(e.c_str()));
        return pane.ProcessMessage(kMsgUpdateResults, nullptr, MessageArg(&list), 1);
    }
    std::string Status() { return TextOf(pane.GetRootWidget()->FindWidgetByID(kUpdateStatusID)); }
    // The detail is the panel's own text of that id; the news lines share it.
    CWidget* Detail()
    {
        // Looks only at the panel's direct children and gives null when the panel or the text is
        // missing. A plain lookup by id could return a news line instead.
        CWidget* panel = pane.GetRootWidget()->FindWidgetByID(kUpdatePanelID);
        for (int32_t i = 0; panel && i < panel->GetChildCount(); ++i)
            if (panel->GetChild(i)->GetID() == kUpdateDetailID && !IsNewsLine(panel->GetChild(i)))
                return panel->GetChild(i);
        return nullptr;
    }
    bool IsNewsLine(CWidget* widget)
    {
        // Compares widgets by identity, since the id alone cannot tell a news line from the
        // detail.
        for (int32_t i = 0; i < pane.GetNewsLineCount(); ++i)
            if (pane.GetNewsLine(i) == widget)
                return true;
        return false;
    }
    void Click(CWidget* widget)
    {
        // The clock stands still during the press; the hook is then put back, because a later
        // Results call on the open pane waits on ticks that move it.
        host.input.onTick = nullptr;
        Press(Inside(widget), Inside(widget));
        host.input.onTick = [this] { clock.AdvanceMs(100); };
    }

    // Advanced by the onTick hook set in SetUp, so a wait of a second passes without real time
    // going by.
    FakeClock clock;
    RecordingDocument document;
    CVL2Update pane;
};

TEST_F(UpdatePaneTest, ShownItChecksAndShowsTheVerdictAfterAWaitThatTicks)
{
    ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    EXPECT_EQ(document.Count(kMsgUpdateCheck), 1);
    // Compares just the 20 characters of the phrase, leaving whatever follows them free to vary.
    EXPECT_EQ(Status().substr(0, 20), "Checking for updates");
    EXPECT_TRUE(Detail()->IsVisible());

    struct Case
    {
        std::u16string first;
        int32_t available;
    };
    // Case and surrounding spaces do not matter in the verdict, and only a yes means up to date:
    // "2.6", with no verdict at all, counts as an available update just as "NO" does.
    for (const Case& c : {Case{u"2.5, yes ", 0}, Case{u"2.5,YES", 0}, Case{u"2.5, NO", 1}, Case{u"2.6", 1}}) {
        SCOPED_TRACE(Narrow(fCString(c.first.c_str())));
        // The tick count runs on through the whole test, so each case measures from its own start.
        const int32_t ticks = host.input.ticks;
        ASSERT_EQ(Results({c.first, u""}), kNoErr);
        // About a second of ticks, never a spin.
        EXPECT_GE(host.input.ticks - ticks, 10);
        // Ten ticks of 100 ms make the second; one more is allowed for the tick on which the wait
        // notices it is over.
        EXPECT_LE(host.input.ticks - ticks, 11);
        EXPECT_EQ(pane.IsUpdateAvailable(), c.available);
        if (c.available)
            EXPECT_NE(Status().find("2."), std::string::npos) << Status();
        else
            EXPECT_EQ(Status(), "Your Velmora is up to date.");
        // Exactly two entries: the detail, no news; the default address.
        EXPECT_TRUE(Detail()->IsVisible());
        EXPECT_EQ(pane.GetNewsLineCount(), 0);
        // The empty second entry selects the built-in address.
        EXPECT_EQ(Narrow(pane.GetUpdateAddress()), "https://velmora.example/download");
    }
    // Still the one check sent by Show: four sets of results have arrived without causing another.
    EXPECT_EQ(document.Count(kMsgUpdateCheck), 1);
    // The sentence names the version once: "Velmora 2" loses its own number.
    ASSERT_EQ(Results({u"2.5, NO", u"http://u/"}), kNoErr);
    EXPECT_EQ(Status(), "A new version of Velmora 2.5 is available.");
    EXPECT_EQ(Narrow(pane.GetUpdateAddress()), "http://u/");
    // The pane is laid out round its content, the panel inside it.
    EXPECT_GE(pane.GetRootWidget()->Width(), 380 + 102);
    EXPECT_GE(pane.GetRootWidget()->Height(), 92 + 153);
}

TEST_F(UpdatePaneTest, NewsLinesLinkOnlyWhatFollowsTextAndOpenOnlyWebAddresses)
{
    ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    // Six entries give four news lines, as the first two are the verdict and the address. The
    // empty address keeps its place in the list; without it the first news entry would be taken
    // for the address.
    ASSERT_EQ(Results({u"2.5, NO", u"", u"{http://x}", u"See {http://x}", u"Bad {file:///etc/passwd}",
                       u"Plain news, important"}),
              kNoErr);
    ASSERT_EQ(pane.GetNewsLineCount(), 4);
    EXPECT_FALSE(Detail()->IsVisible());
    struct Line
    {
        std::string text, link;
    };
    // Braces become a link only when text stands before them, and that text keeps its trailing
    // space. The file address is still stored as a link here; it is refused later, when the line
    // is clicked. The comma in the last line does not split it.
    const Line expected[] = {{"{http://x}", ""},
                             {"See ", "http://x"},
                             {"Bad ", "file:///etc/passwd"},
                             {"Plain news, important", ""}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(TextOf(pane.GetNewsLine(i)), expected[i].text) << i;
        EXPECT_EQ(Narrow(pane.GetNewsLink(i)), expected[i].link) << i;
    }
    // The lines follow each other down the panel.
    EXPECT_GT(pane.GetNewsLine(1)->GetRect().top, pane.GetNewsLine(0)->GetRect().bottom);
    EXPECT_NE(pane.GetRootWidget()->FindWidgetByID(kUpdateWebLinkID), nullptr);

    // One click each on a web link, a file link and a line without a link. Comparing the complete
    // list afterwards shows that the last two opened nothing.
    Click(pane.GetNewsLine(1));
    Click(pane.GetNewsLine(2));
    Click(pane.GetNewsLine(0));
    EXPECT_EQ(gOpened, std::vector<std::string>{"http://x"});

    // New results take the old lines away.
    ASSERT_EQ(Results({u"2.5, YES", u""}), kNoErr);
    EXPECT_EQ(pane.GetNewsLineCount(), 0);
    // The web link widget, present while the linked news was shown, has to go along with the
    // lines.
    EXPECT_EQ(pane.GetRootWidget()->FindWidgetByID(kUpdateWebLinkID), nullptr);
}

TEST_F(UpdatePaneTest, AFailureShowsWhileOpenAndIsIgnoredWhileClosing)
{
    ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    ASSERT_EQ(pane.ProcessMessage(kMsgUpdateFailed, nullptr, 4, 1), kNoErr);
    EXPECT_EQ(Status(), "The update server could not be reached.");

    // Closing with the transition: the pane stops the check and takes no failure.
    host.transitions = 1;
    ASSERT_EQ(pane.Hide(1, 1, 0), kNoErr);
    EXPECT_EQ(document.Count(kMsgStopUpdate), 1);
    // Taken after Hide, so that ticks spent on closing are not counted; an unchanged number then
    // shows that the failure did not start a wait.
    const int32_t ticks = host.input.ticks;
    ASSERT_EQ(pane.ProcessMessage(kMsgUpdateFailed, nullptr, 4, 1), kNoErr);
    EXPECT_EQ(host.input.ticks, ticks);
}

TEST_F(UpdatePaneTest, WithoutAServerThePaneSaysSoAndOffersNothing)
{
    ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    ASSERT_EQ(pane.ProcessMessage(kMsgUpdateFailed, nullptr, kUpdateFailedNoServer, 1), kNoErr);
    EXPECT_EQ(Status(), "No update server is set up.");
    ASSERT_NE(Detail(), nullptr);
    EXPECT_TRUE(Detail()->IsVisible());
    EXPECT_EQ(TextOf(Detail()).find("network"), std::string::npos) << TextOf(Detail());
    EXPECT_EQ(TextOf(Detail()), "This copy of Velmora does not check for updates.");
    // With no server there is no page to offer, so the button is hidden and only closing remains.
    EXPECT_FALSE(pane.GetRootWidget()->FindWidgetByID(kUpdateDownloadPageID)->IsVisible());
    EXPECT_TRUE(pane.GetRootWidget()->FindWidgetByID(kUpdateCloseID)->IsVisible());

    // A failure of a server that is set up still says so, with its page offered.
    ASSERT_EQ(pane.ProcessMessage(kMsgUpdateFailed, nullptr, 1, 1), kNoErr);
    EXPECT_EQ(Status(), "The update server could not be reached.");
    // The button was hidden by the previous failure, so this also shows that the pane brings it
    // back and does not keep the earlier state.
    EXPECT_TRUE(pane.GetRootWidget()->FindWidgetByID(kUpdateDownloadPageID)->IsVisible());
}

TEST_F(UpdatePaneTest, ResultsWhileHiddenOpenThePaneWithoutANewCheck)
{
    ASSERT_FALSE(pane.IsVisible());
    const int32_t ticks = host.input.ticks;
    ASSERT_EQ(Results({u"2.5, NO", u"http://u/", u"News"}), kNoErr);
    EXPECT_TRUE(pane.IsVisible());
    // No ticks pass: the one-second wait belongs to a pane already open on its check, and here the
    // results are shown at once.
    EXPECT_EQ(host.input.ticks, ticks);
    EXPECT_EQ(document.Count(kMsgUpdateCheck), 0);
    EXPECT_EQ(pane.GetNewsLineCount(), 1);
    // Return closes it and stops the check.
    Key(13);
    EXPECT_FALSE(pane.IsVisible());
    EXPECT_EQ(document.Count(kMsgStopUpdate), 1);
}

TEST_F(UpdatePaneTest, TheDownloadPageButtonOpensTheListWhenAFileIsOfferedElseTheAddress)
{
    ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    // An address that is not a web address is taken in with the results, but the click must open
    // nothing.
    ASSERT_EQ(Results({u"2.5, NO", u"file:///etc/passwd"}), kNoErr);
    CWidget* page = pane.GetRootWidget()->FindWidgetByID(kUpdateDownloadPageID);
    ASSERT_NE(page, nullptr);
    // The same button pointer is used after each new set of results, so the test depends on the
    // pane updating this widget and not rebuilding it.
    Click(page);
    EXPECT_TRUE(gOpened.empty());
    ASSERT_EQ(Results({u"2.5, NO", u"https://u/page"}), kNoErr);
    Click(page);
    EXPECT_EQ(gOpened, std::vector<std::string>{"https://u/page"});

    fCArray<fCString> list;
    // The list is empty on purpose: the message id alone turns the button from opening the address
    // to opening the download list.
    pane.ProcessMessage(kMsgUpdateResultsWithFile, nullptr, MessageArg(&list), 1);
    Click(page);
    ASSERT_NE(pane.GetDownloadPane(), nullptr);
    EXPECT_TRUE(pane.GetDownloadPane()->IsVisible());
    EXPECT_FALSE(pane.IsVisible());
    // The list's messages reach it through this pane.
    fCString line(u"Downloading…");
    // Here the text travels in the data pointer and the colour in arg, unlike the results, whose
    // list is in arg.
    pane.ProcessMessage(kMsgUpdateStatusLine, &line, kUpdateColourProgress, 1);
    // Two rows: the ready line the list starts with and the line just sent.
    EXPECT_EQ(pane.GetDownloadPane()->GetList()->GetRowCount(), 2);
}

// ---- the download list ---------------------------------------------------------------

class DownloadPaneTest : public ::testing::Test, public PromptFixture
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        gOpened.clear();
        platform::SetOpenHook(RecordOpen, nullptr);
        ASSERT_EQ(pane.CreateRootWidget(nullptr, nullptr), kNoErr);
        // The pane is already open when a test begins, with the ready line as row 0 of its list.
        ASSERT_EQ(pane.Show(0, 1, 0, nullptr), kNoErr);
    }
    void TearDown() override { platform::SetOpenHook(nullptr, nullptr); }
    CMLTableWidget* List() { return pane.GetList(); }

    RecordingDocument document;
    CVL2Download pane;
};

TEST_F(DownloadPaneTest, ProgressRoundsHalfAwayFromZero)
{
    struct Case
    {
        double fraction;
        const char* text;
    };
    // 0.004 is 0.4 percent and goes down to 0, while 0.996 is 99.6 percent and goes up to 100.
    for (const Case& c : {Case{0.5, "50%"}, Case{0.004, "0%"}, Case{0.996, "100%"}, Case{0.0, "0%"}}) {
        ASSERT_EQ(pane.SetProgress(c.fraction, 0), kNoErr);
        EXPECT_EQ(TextOf(pane.GetPercentText()), c.text);
    }
    // The transfer's percent message.
    pane.ProcessMessage(kMsgUpdateProgress, nullptr, 37, 1);
    // The message carries whole percent, not the fraction SetProgress takes: 37 is shown as it is.
    EXPECT_EQ(TextOf(pane.GetPercentText()), "37%");
}

TEST_F(DownloadPaneTest, LinesKeepTheirAddressAndOpenOnlyWebAddresses)
{
    ASSERT_EQ(List()->GetRowCount(), 1); // the ready line
    // A bar separates the text from its address, and spaces around both are trimmed. The lines
    // land in rows 1 to 3, after the ready line.
    fCString plain(u"  Plain status  "), site(u"Site | https://a/ "), local(u"Local|file:///etc/passwd");
    for (fCString* line : {&plain, &site, &local})
        pane.ProcessMessage(kMsgUpdateStatusLine, line, 0xFF000000, 1);
    ASSERT_EQ(List()->GetRowCount(), 4);
    EXPECT_EQ(std::u16string(List()->GetCellText(1, 0)), u"Plain status");
    EXPECT_EQ(Narrow(pane.GetRowAddress(1)), "");
    EXPECT_EQ(std::u16string(List()->GetCellText(2, 0)), u"Site");
    EXPECT_EQ(Narrow(pane.GetRowAddress(2)), "https://a/");
    // A click on a row counts as handled whether or not it opens something: row 1 has no address,
    // row 2 a web address and row 3 a file address. So does -1, which is no row.
    EXPECT_EQ(pane.OnListClick(1), kErrHandled);
    EXPECT_EQ(pane.OnListClick(2), kErrHandled);
    EXPECT_EQ(pane.OnListClick(3), kErrHandled);
    EXPECT_EQ(pane.OnListClick(-1), kErrHandled);
    // The row past the last goes on to the list's own handling.
    EXPECT_EQ(pane.OnListClick(4), kNoErr);
    EXPECT_EQ(gOpened, std::vector<std::string>{"https://a/"});

    // The server's words stay one plain line of at most 500 characters.
    fCString flood(std::u16string(900, u'x').c_str());
    flood += u"\nsecond line";
    pane.ProcessMessage(kMsgUpdateStatusNote, &flood, 0xFFFF0000, 1);
    // The note is the fifth row, index 4, and only 500 of its 912 characters are kept.
    EXPECT_EQ(std::u16string(List()->GetCellText(4, 0)).size(), 500u);
}

TEST_F(DownloadPaneTest, RefusalsOfType2LeaveTheActionDisabled)
{
    struct Case
    {
        MessageID id;
        int64_t arg;
        int32_t enabled;
    };
    for (const Case& c : {Case{kMsgUpdateFailType, 2, 0}, Case{kMsgUpdateFailType, 5, 1},
                          Case{kMsgUpdateInterrupted, 0, 1}, Case{kMsgUpdateInformational, 0, 0}}) {
        // Disabled before each message, so an expected 1 can only come from the message itself.
        pane.SetActionEnabled(0);
        pane.ProcessMessage(c.id, nullptr, c.arg, 1);
        EXPECT_EQ(pane.IsActionEnabled(), c.enabled) << std::hex << c.id << " " << c.arg;
    }
}

TEST_F(DownloadPaneTest, TheActionsStartOpenAndAskToSave)
{
    // Start: the request goes to the controller once, the action waits.
    ASSERT_EQ(pane.StartAction(), kNoErr);
    // A second StartAction is held off by the disabled action, which the next line checks.
    EXPECT_EQ(document.Count(kMsgUpdateRequest), 1);
    EXPECT_EQ(pane.IsActionEnabled(), 0);
    // A verified download: the action opens it, at once when nothing needs saving.
    fCString path(u"/tmp/verified.bin");
    pane.ProcessMessage(kMsgUpdateDownloaded, nullptr, MessageArg(&path), 1);
    EXPECT_EQ(pane.GetMode(), CVL2Download::kModeInstall);
    EXPECT_EQ(pane.IsActionEnabled(), 1);
    ASSERT_EQ(pane.InstallAction(), kNoErr);
    ASSERT_EQ(document.Count(kMsgUpdateCommand), 1);
    // The unsaved-changes query is answered but not recorded, so the command is the last message.
    EXPECT_EQ(document.messages.back(), (std::pair<MessageID, int64_t>{kMsgUpdateCommand, 1}));
    // With changes the save prompt comes first; its answer opens the download.
    document.modified = 1;
    ASSERT_EQ(pane.InstallAction(), kNoErr);
    EXPECT_EQ(root.Answers().back(), (std::pair<MessageID, int64_t>{kMsgAskToSave, 4}));
    // Still one: the command is held back until the prompt's answer arrives as kMsgUpdateInstall,
    // which makes it two.
    EXPECT_EQ(document.Count(kMsgUpdateCommand), 1);
    pane.ProcessMessage(kMsgUpdateInstall, nullptr, 0, 1);
    EXPECT_EQ(document.Count(kMsgUpdateCommand), 2);
    // The download page link: its line opens the address.
    ASSERT_EQ(pane.ShowDownloadLink(), kNoErr);
    EXPECT_EQ(pane.GetMode(), CVL2Download::kModeLink);
    ASSERT_EQ(pane.OpenLink(nullptr), kNoErr);
    EXPECT_EQ(gOpened, std::vector<std::string>{"https://velmora.example/download"});
}

TEST_F(DownloadPaneTest, ReturnHidesAndCancelsTheTransfer)
{
    Key(13);
    EXPECT_FALSE(pane.IsVisible());
    // Closing the list also has to tell the controller to cancel, or the transfer would go on
    // unseen.
    EXPECT_EQ(document.Count(kMsgUpdateCancel), 1);
}

TEST_F(DownloadPaneTest, TheThumbShowsOnlyWhileTheRowsDoNotFit)
{
    EXPECT_FALSE(pane.GetScrollThumb()->IsVisible());
    // Far more rows than fit, so the thumb must appear; it keeps a height of at least 10 however
    // long the list grows.
    for (int i = 0; i < 40; ++i)
        pane.AddLine(fCString(u"A status line of the download"), 0xFF000000, 0);
    EXPECT_TRUE(pane.GetScrollThumb()->IsVisible());
    EXPECT_GE(pane.GetScrollThumb()->Height(), 10);
    pane.ClearList(0);
    EXPECT_FALSE(pane.GetScrollThumb()->IsVisible());
}

// ---- the update prompt ---------------------------------------------------------------

class UpdatePromptTest : public ::testing::Test, public PromptFixture
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(app.loaded, kNoErr);
        ASSERT_EQ(prompt.CreateRootWidget(nullptr, nullptr), kNoErr);
    }
    void ShowWith(const char16_t* message)
    {
        // The message has to be set before Show, as the prompt takes its size from the text when
        // it opens. A failed assertion leaves only this helper; the calling test goes on.
        auto* text = dynamic_cast<CTxWidget*>(prompt.GetRootWidget()->FindWidgetByID(kUpdatePromptTextID));
        ASSERT_NE(text, nullptr);
        text->SetString(fCString(message), 0, 0);
        ASSERT_EQ(prompt.Show(0, 1, 0, nullptr), kNoErr);
    }
    CUpdatePrompt prompt;
};

TEST_F(UpdatePromptTest, ItSizesItselfToItsMessage)
{
    ShowWith(u"Install?");
    // A short message gives the smallest size used here, 240 by 64.
    EXPECT_EQ(prompt.GetRootWidget()->Width(), 240);
    EXPECT_EQ(prompt.GetRootWidget()->Height(), 64);
    EXPECT_EQ(root.Sounds(), std::vector<int64_t>{2});
    // Closed first, so that the next ShowWith opens the prompt afresh and sizes it again.
    prompt.Hide(0, 1, 0);

    std::u16string longText;
    for (int i = 0; i < 30; ++i)
        longText += u"A new version is ready to install. ";
    ShowWith(longText.c_str());
    // About a thousand characters do not fit on one line: the width stops at 780 and the prompt
    // grows in height instead.
    EXPECT_EQ(prompt.GetRootWidget()->Width(), 800 - 20);
    EXPECT_GT(prompt.GetRootWidget()->Height(), 64);
    auto* text = prompt.GetRootWidget()->FindWidgetByID(kUpdatePromptTextID);
    EXPECT_EQ(text->Width(), 800 - 40);
    // At least 32 units stay free below the text, so it cannot run to the prompt's bottom edge.
    EXPECT_LE(text->GetRect().bottom, prompt.GetRootWidget()->Height() - 32);
}

TEST_F(UpdatePromptTest, ReturnAndEnterAcceptEscapeDeclines)
{
    struct Case
    {
        int32_t key;
        bool accepted;
    };
    for (const Case& c : {Case{13, true}, Case{3, true}, Case{27, false}}) {
        // Answers from the earlier rounds are dropped; otherwise the acceptances for 13 and 3
        // would still be found in the round for 27.
        root.messages.clear();
        ShowWith(u"Install?");
        Key(c.key);
        // All three keys close the prompt, so closing alone does not tell the answers apart; the
        // accepted message does.
        EXPECT_FALSE(prompt.IsVisible()) << c.key;
        bool accepted = false;
        for (auto& m : root.Answers())
            accepted |= m.first == kMsgUpdatePromptAccepted;
        EXPECT_EQ(accepted, c.accepted) << c.key;
    }
}

} // namespace
