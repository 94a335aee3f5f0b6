/*
 * Follows the messages fCProgress sends to the application over a simulated operation. FakeClock
 * supplies the time, so the 200 ms delay before showing and the 50 ms pause between updates can be
 * tested to the millisecond. ProgressApp records each message and returns a chosen answer, by
 * which a test cancels the operation or hands back a result. The constructor sends the begin
 * message and the destructor the end message, so answers must be set before the progress is
 * created.
 */
#include "Fennik/Core/fCProgress.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

#include "tests/support/FakeApp.h"
#include "tests/support/FakeClock.h"

namespace {

struct Message
{
    MessageID id;
    int64_t arg;
    bool operator==(const Message&) const = default;
};

// Records what the progress sends and answers as told.
class ProgressApp : public FakeApp
{
public:
    int32_t SendMessage(MessageID id, void* sender, int64_t arg) override
    {
        senders.push_back(sender);
        messages.push_back({id, arg});
        // An id without a chosen answer gets 0, which lets the operation continue.
        auto answer = answers.find(id);
        return answer == answers.end() ? 0 : answer->second;
    }

    // Every message came from this sender (its address kept as a number: the
    // sender may be gone when this is asked).
    bool AllFrom(uintptr_t sender) const
    {
        for (const void* s : senders)
            if (reinterpret_cast<uintptr_t>(s) != sender)
                return false;
        // An empty list answers false, so a test can't pass because nothing was sent at all.
        return !senders.empty();
    }

    std::vector<void*> senders;
    std::vector<Message> messages;
    std::map<MessageID, int32_t> answers;
};

class ProgressTest : public ::testing::Test
{
protected:
    // Clock and application belong to the fixture, so they outlive a progress made in the test
    // body and can still take its end message.
    FakeClock clock;
    ProgressApp app;
};

} // namespace

TEST_F(ProgressTest, QuickOperationSendsOnlyBeginAndEnd)
{
    uintptr_t address = 0;
    {
        fCProgress progress(10, u"Saving", 0);
        address = reinterpret_cast<uintptr_t>(&progress);
        for (int32_t i = 1; i <= 10; ++i) {
            // Ten steps of 19 ms make 190 ms, just short of the 200 ms at which the progress would
            // be shown. The -1 passed below leaves the total at 10.
            clock.AdvanceMs(19);
            EXPECT_EQ(progress.SetProgress(i, -1), kNoErr);
        }
        EXPECT_EQ(progress.GetTotal(), 10);
        EXPECT_EQ(progress.GetCurrent(), 10);
    }
    EXPECT_EQ(app.messages, (std::vector<Message>{{eProgressBegin, 0}, {eProgressEnd, 0}}));
    EXPECT_TRUE(app.AllFrom(address));
}

TEST_F(ProgressTest, ShownAfterTheDelayThenUpdatedEveryFiftyMilliseconds)
{
    // Held by pointer so that reset() can send the end message before the list is compared.
    auto progress = std::make_unique<fCProgress>(100, u"Loading", 1);
    const uintptr_t address = reinterpret_cast<uintptr_t>(progress.get());
    EXPECT_EQ(progress->IsQuiet(), 1);
    EXPECT_EQ(std::u16string(progress->GetName().GetText()), u"Loading");

    clock.AdvanceMs(199);
    EXPECT_EQ(progress->SetProgress(0.1f), kNoErr);
    clock.AdvanceMs(1); // 200 ms: shown, and more than 50 ms since the start
    EXPECT_EQ(progress->SetProgress(0.5f), kNoErr);
    clock.AdvanceMs(50); // not more than 50 ms since that update
    EXPECT_EQ(progress->SetProgress(0.6f), kNoErr);
    clock.AdvanceMs(1);
    // This is 251 ms after the start and 51 ms after the last update, so it goes out. The argument
    // is the fraction times 16777215.
    EXPECT_EQ(progress->SetProgress(1.0f), kNoErr);
    clock.AdvanceMs(100);
    EXPECT_EQ(progress->SetProgress(0.3f), kNoErr); // complete: ignored
    EXPECT_EQ(progress->GetFraction(), 1.0f);
    progress.reset();

    EXPECT_TRUE(app.AllFrom(address));
    EXPECT_EQ(app.messages, (std::vector<Message>{{eProgressBegin, 0},
                                                  {eProgressShow, 0},
                                                  {eProgressUpdate, 8388608}, // 8388607.5 rounded up
                                                  {eProgressUpdate, 16777215},
                                                  {eProgressEnd, 0}}));
}

TEST_F(ProgressTest, CancelFromTheShowMessageStopsEveryLaterReport)
{
    app.answers[eProgressShow] = 9;
    fCProgress progress(4, u"Import", 0);
    clock.AdvanceMs(300);
    // The call that sends the show message returns the application's own answer, 9; later calls
    // return kErrCancelled without asking again.
    EXPECT_EQ(progress.Advance(1), 9);
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_EQ(progress.Advance(1), kErrCancelled);
    EXPECT_EQ(progress.SetProgress(0.9f), kErrCancelled);
    progress.Reset(8); // clears the cancellation
    EXPECT_FALSE(progress.IsCancelled());
    EXPECT_EQ(progress.GetCurrent(), 0);
    // The application would still answer 9 to a show message, so kNoErr means that this call sent
    // none.
    EXPECT_EQ(progress.Advance(2), kNoErr);
}

TEST_F(ProgressTest, UpdateAnswerIsReturnedWithoutCancelling)
{
    app.answers[eProgressUpdate] = 3;
    fCProgress progress(4, u"Resize", 0);
    clock.AdvanceMs(300);
    // Only the answers to begin and show cancel in these tests; a nonzero answer to an update is
    // passed to the caller and the operation stays alive.
    EXPECT_EQ(progress.SetProgress(0.25f), 3);
    EXPECT_FALSE(progress.IsCancelled());
    clock.AdvanceMs(10);
    EXPECT_EQ(progress.SetProgress(0.5f), 3); // the timer was not restarted
}

TEST_F(ProgressTest, CancelAtBeginMarksTheProgressCancelled)
{
    app.answers[eProgressBegin] = 1;
    fCProgress progress(4, u"Undo", 0);
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_EQ(progress.SetProgress(0.5f), kErrCancelled);
}

TEST_F(ProgressTest, ZeroOrNegativeTotalsAndOutOfRangeFractionsStayWithinZeroToOne)
{
    // The 60 ms steps below exceed the 50 ms pause, so each report sends an update. A total of 0,
    // a total of -7 and a fraction of -2 each give 0, and 7.5 is held to 1, which is sent as
    // 16777215.
    fCProgress progress(0, u"", 0);
    clock.AdvanceMs(300);
    EXPECT_EQ(progress.Advance(5), kNoErr); // total 0: reports 0
    clock.AdvanceMs(60);
    EXPECT_EQ(progress.SetProgress(3, -7), kNoErr);
    clock.AdvanceMs(60);
    EXPECT_EQ(progress.SetProgress(-2.0f), kNoErr);
    clock.AdvanceMs(60);
    EXPECT_EQ(progress.SetProgress(7.5f), kNoErr);
    const std::vector<Message> expected = {{eProgressBegin, 0},  {eProgressShow, 0},
                                           {eProgressUpdate, 0}, {eProgressUpdate, 0},
                                           {eProgressUpdate, 0}, {eProgressUpdate, 16777215}};
    EXPECT_EQ(app.messages, expected);
    EXPECT_EQ(progress.GetFraction(), 1.0f);
}

TEST(Progress, WithoutAnApplicationObjectNothingIsSent)
{
    FakeClock clock;
    // Half a second would be enough for both a show and an update message, so the test first makes
    // sure that no application is there to receive them.
    ASSERT_EQ(gApp, nullptr);
    fCProgress progress(2, u"Early", 0);
    clock.AdvanceMs(500);
    EXPECT_EQ(progress.Advance(1), kNoErr);
    EXPECT_EQ(progress.GetFraction(), 0.5f);
}
