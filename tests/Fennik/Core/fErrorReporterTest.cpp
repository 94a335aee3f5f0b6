/*
 * Checks what ReportError shows and what it does to the application around the alert. The fixture
 * hooks the platform's alert call, so each report lands as a record in a list instead of on the
 * screen, together with the cursor and heartbeat state at that moment. Tests create a local
 * FakeApp, report an error, then compare the captured record and the state left behind. One test
 * creates no FakeApp, to cover reports made while gApp is null.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Core/fErrorReporter.h"
#include "platform/Alert.h"
#include "tests/support/FakeApp.h"

namespace {

struct Shown
{
    std::u16string title, text;
    // These stay 0 when no application object exists at the time of the alert.
    int32_t heartbeat, systemVisible, customShowing;
};

// Captures the alerts instead of showing them, noting the application's state while
// each one is up. An action run inside the alert stands for events handled by its
// modal loop.
class ErrorReporter : public testing::Test
{
protected:
    void SetUp() override { platform::SetAlertHook(&Capture, this); }
    // The hook holds a pointer to this fixture, which gtest destroys after each test, so it must
    // not outlive the test.
    void TearDown() override { platform::SetAlertHook(nullptr, nullptr); }

    static void Capture(std::u16string_view title, std::u16string_view text, void* user)
    {
        auto* self = static_cast<ErrorReporter*>(user);
        Shown shown{std::u16string(title), std::u16string(text), 0, 0, 0};
        if (gApp) {
            shown.heartbeat = gApp->IsHeartbeatActive();
            shown.systemVisible = gApp->IsSystemCursorVisible();
            shown.customShowing = gApp->IsCustomCursorShowing();
        }
        self->shown.push_back(shown);
        // Runs after the record is stored, so a nested alert would appear as a second entry.
        if (self->insideAlert)
            self->insideAlert();
    }

    std::vector<Shown> shown;
    std::function<void()> insideAlert;
};

} // namespace

TEST_F(ErrorReporter, TextIsMessageLineFeedAndDetail)
{
    FakeApp app;
    struct Case
    {
        error code;
        const char* detail;
        const char16_t* text;
    };
    // A null detail gives the message alone, while an empty one still adds the line feed. Codes
    // outside the table, such as -3 and 1000, take the generic text. Byte 0x8E must arrive as
    // U+00E9, its Mac Roman meaning.
    const Case cases[] = {
        {6, "Unknown Access state passed to fCFile.",
         u"Bad parameter has been passed.\nUnknown Access state passed to fCFile."},
        {5, nullptr, u"Not enough memory to perform action."},
        {5, "", u"Not enough memory to perform action.\n"},
        {0, nullptr, u"Success!"},
        {32, nullptr, u"Generic Failure."},
        {1000, "x", u"Generic Failure.\nx"},
        {-3, nullptr, u"Generic Failure."},
        {26, nullptr, u"Whatever you did, it was in really bad taste,\nwe implore you to reconsider."},
        {9, "caf\x8E", u"A file could not be located.\ncaf\u00E9"},
    };
    for (const Case& c : cases) {
        shown.clear();
        ReportError(c.code, c.detail);
        ASSERT_EQ(shown.size(), 1u) << c.code;
        EXPECT_EQ(shown[0].title, u"Error.");
        EXPECT_EQ(shown[0].text, c.text) << c.code;
    }
}

TEST_F(ErrorReporter, ReportDuringAnAlertIsDropped)
{
    FakeApp app;
    insideAlert = [] { ReportError(24, "nested"); };
    ReportError(23, "Sound load size failed.");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              u"An error occurred reading data from a binary resource file.\nSound load size failed.");

    // Without this the next alert would report from inside itself again. The later report shows
    // that dropping ends with the alert.
    insideAlert = nullptr;
    ReportError(24, "later");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, u"An error occurred on attempting to create an object.\nlater");
}

TEST_F(ErrorReporter, AlertShowsSystemCursorAndPausesHeartbeat)
{
    FakeApp app;
    app.ShowCustomCursor();
    ASSERT_TRUE(app.IsCustomCursorShowing());
    ReportError(1, nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].heartbeat, 0);
    EXPECT_EQ(shown[0].systemVisible, 1);
    EXPECT_EQ(shown[0].customShowing, 0);
    // Afterwards the custom cursor is back, the system cursor hidden, the heartbeat on.
    EXPECT_EQ(app.heartbeat, 1);
    EXPECT_EQ(app.systemVisible, 0);
    EXPECT_TRUE(app.IsCustomCursorShowing());
}

TEST_F(ErrorReporter, StoppedHeartbeatStaysStopped)
{
    FakeApp app;
    // The report has to restore the earlier state, not simply switch the heartbeat on.
    app.SuspendHeartbeat();
    ReportError(1, nullptr);
    EXPECT_EQ(app.heartbeat, 0);
    EXPECT_EQ(app.systemVisible, 1);
}

TEST_F(ErrorReporter, WorksBeforeTheApplicationObjectExists)
{
    // Needs the FakeApp objects of earlier tests to have cleared gApp when they went out of scope.
    ASSERT_EQ(gApp, nullptr);
    ReportError(24, "The static application object was not constructed.");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"An error occurred on attempting to create an object.\nThe static application "
                             u"object was not constructed.");
}
