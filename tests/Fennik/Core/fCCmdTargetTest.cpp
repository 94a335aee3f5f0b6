/*
 * Sends commands and queries through fCCmdTarget's static senders and checks which receiver gets
 * them, with which perform flag, and what comes back. The interface and document targets are
 * static state shared by the tests, so a fixture clears both around each one. SizeTarget is the
 * usual receiver: a message id selects its float setting, and the 64-bit argument carries a
 * pointer through which a command reads and a query writes. The last tests cover the starting
 * values of fCResourceObject and its deletion through the base class.
 */
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCResourceObject.h"

#include <gtest/gtest.h>

namespace {

constexpr MessageID kToolSize = 0xFF000027;

// A receiver that knows one message: a float setting, set by a command and
// answered by a query through the pointer in the argument.
class SizeTarget : public fCCmdTarget
{
public:
    float mSize = 12.5f;
    int32_t mCalls = 0;
    void* mLastSender = nullptr;
    int32_t mLastPerform = -1;

    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override
    {
        // Recorded before the id is looked at, so messages this receiver doesn't know are counted
        // too.
        ++mCalls;
        mLastSender = sender;
        mLastPerform = perform;
        // Unknown ids leave for the base class before arg is turned into a pointer, so an argument
        // that is not a float's address is not dereferenced here.
        if (id != kToolSize)
            return fCCmdTarget::HandleMessage(id, sender, arg, perform);
        float* value = MessageArgPointer<float>(arg);
        if (perform)
            mSize = *value;
        else
            *value = mSize;
        return 0;
    }
};

// Every test starts and ends with no targets set.
class fCCmdTargetTest : public ::testing::Test
{
protected:
    // Tests register their own local objects as targets. Clearing at the end drops those pointers
    // once the locals are gone, and clearing at the start protects against targets set elsewhere.
    void SetUp() override { ClearTargets(); }
    void TearDown() override { ClearTargets(); }
    static void ClearTargets()
    {
        fCCmdTarget::SetInterfaceTarget(nullptr);
        fCCmdTarget::SetDocumentTarget(nullptr);
    }
};

} // namespace

TEST_F(fCCmdTargetTest, QueryWithoutTargetAnswersZeroAndLeavesAnswerUntouched)
{
    // A starting value of -1 tells an untouched answer from one that was set to 0.
    float answer = -1.0f;
    EXPECT_EQ(fCCmdTarget::QueryInterfaceTarget(kToolSize, nullptr, MessageArg(&answer)), 0);
    EXPECT_EQ(fCCmdTarget::QueryDocumentTarget(kToolSize, nullptr, MessageArg(&answer)), 0);
    EXPECT_EQ(fCCmdTarget::SendToInterfaceTarget(kToolSize, nullptr, MessageArg(&answer)), 0);
    EXPECT_EQ(fCCmdTarget::SendToDocumentTarget(kToolSize, nullptr, MessageArg(&answer)), 0);
    EXPECT_EQ(answer, -1.0f);
}

TEST_F(fCCmdTargetTest, SendersReachTheirTargetWithTheirPerformFlag)
{
    SizeTarget interfaceRoot, controller;
    fCCmdTarget::SetInterfaceTarget(&interfaceRoot);
    fCCmdTarget::SetDocumentTarget(&controller);
    int sender = 0;

    struct Case
    {
        error (*send)(MessageID, void*, int64_t);
        SizeTarget* target;
        SizeTarget* other;
        int32_t perform;
    };
    // Each sender is paired with the target it must reach and the one it must miss. Sending passes
    // perform as 1, querying passes 0.
    const Case cases[] = {
        {fCCmdTarget::SendToInterfaceTarget, &interfaceRoot, &controller, 1},
        {fCCmdTarget::SendToDocumentTarget, &controller, &interfaceRoot, 1},
        {fCCmdTarget::QueryInterfaceTarget, &interfaceRoot, &controller, 0},
        {fCCmdTarget::QueryDocumentTarget, &controller, &interfaceRoot, 0},
    };
    for (const Case& c : cases) {
        // Both counters restart, so a message delivered to the wrong target shows up in its own
        // case.
        c.target->mCalls = c.other->mCalls = 0;
        float value = 3.0f;
        EXPECT_EQ(c.send(kToolSize, &sender, MessageArg(&value)), 0);
        EXPECT_EQ(c.target->mCalls, 1);
        EXPECT_EQ(c.other->mCalls, 0);
        EXPECT_EQ(c.target->mLastSender, &sender);
        EXPECT_EQ(c.target->mLastPerform, c.perform);
    }
}

TEST_F(fCCmdTargetTest, CommandSetsAndQueryAnswersThroughTheArgumentPointer)
{
    SizeTarget tool;
    fCCmdTarget::SetDocumentTarget(&tool);

    float newSize = 40.0f;
    // SendToDocumentTarget is static, so calling it on tool doesn't choose the receiver; tool gets
    // the message because it was set as the document target.
    EXPECT_EQ(tool.SendToDocumentTarget(kToolSize, &tool, MessageArg(&newSize)), 0);
    EXPECT_EQ(tool.mSize, 40.0f);

    float answer = 0.0f;
    EXPECT_EQ(fCCmdTarget::QueryDocumentTarget(kToolSize, nullptr, MessageArg(&answer)), 0);
    EXPECT_EQ(answer, 40.0f);
}

TEST_F(fCCmdTargetTest, PointerArgumentKeepsAllSixtyFourBits)
{
    // An address above 4 GiB must come back whole.
    auto* high = reinterpret_cast<float*>(uintptr_t(0x00007FFF12345678ull));
    // The address is only converted and compared, never dereferenced. Cut to 32 bits it would come
    // back as 0x12345678.
    EXPECT_EQ(MessageArgPointer<float>(MessageArg(high)), high);
}

TEST_F(fCCmdTargetTest, UnknownIdAnswersZeroAndChangesNothing)
{
    SizeTarget target;
    fCCmdTarget::SetInterfaceTarget(&target);
    float value = 99.0f;
    EXPECT_EQ(fCCmdTarget::SendToInterfaceTarget(0xFF001234, nullptr, MessageArg(&value)), 0);
    EXPECT_EQ(target.mSize, 12.5f);
    EXPECT_EQ(value, 99.0f);
    // Broadcast comes last because it passes the id that SizeTarget acts on, while the checks
    // above need mSize and value as the unknown id left them.
    EXPECT_EQ(target.Broadcast(kToolSize, nullptr, MessageArg(&value)), 0);
}

TEST_F(fCCmdTargetTest, ResultOfTheReceiverGoesBackUnchanged)
{
    class Refuser : public fCCmdTarget
    {
    public:
        // A result other than 0 is needed here: 0 is also the answer when no target is set, so it
        // couldn't prove that the receiver's result was passed on.
        error HandleMessage(MessageID, void*, int64_t, int32_t) override { return kErrBadParam; }
    } refuser;
    fCCmdTarget::SetInterfaceTarget(&refuser);
    EXPECT_EQ(fCCmdTarget::QueryInterfaceTarget(1, nullptr, 0), kErrBadParam);
}

TEST(fCResourceObject, StartsEmptyAndAnswersItsConstant)
{
    fCResourceObject object;
    EXPECT_EQ(object.GetID(), 0);
    EXPECT_EQ(object.GetType(), 0u);
    EXPECT_EQ(object.GetPooled(), 0);
    EXPECT_TRUE(object.GetName().IsEmpty());
    EXPECT_EQ(object.GetFloatConstant(), 0.7f);
}

TEST(fCResourceObject, DeletedThroughBasePointerFreesItsStrings)
{
    // Runs under ASan: the virtual destructor must release the name's buffer.
    fCCmdTarget* object = new fCResourceObject;
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<fCResourceObject*>(object)->SetName(fCString(u"paper")), 0);
    delete object;
}
