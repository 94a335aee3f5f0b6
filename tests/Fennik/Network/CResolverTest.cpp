/*
 * Checks how host text becomes an IPv4 address and what a socket is told about it. The DottedNames
 * tests call the parsing helpers directly with tables of texts. The Resolver tests go through
 * ConnectToHost or gResolver and use ResolvingSocket, which stores the answers and counts hook
 * calls. Dotted texts are answered inside the call, while looked-up names need the loop to turn
 * before an answer can appear.
 */
#include "Fennik/Network/CResolver.h"

#include <gtest/gtest.h>
#include <vector>

#include "Fennik/Network/CTCPSocket.h"
#include "platform/HostLookup.h"
#include "tests/Fennik/Network/NetTestSupport.h"

namespace {

TEST(DottedNames, OnlyFourNumbersFrom0To255AreAnAddress)
{
    struct Case
    {
        const char16_t* text;
        uint32_t address; // 0: not dotted, except for 0.0.0.0
        int32_t dotted;
    };
    const Case cases[] = {
        {u"10.0.0.1", 0x0A000001, 1},
        {u"0.0.0.0", 0, 1},
        {u"255.255.255.255", 0xFFFFFFFF, 1},
        {u"127.000.0.1", 0x7F000001, 1},
        {u"1.2.3", 0, 0},
        {u"1..2.3", 0, 0},
        {u"1.2.3.300", 0, 0},
        {u"1.2.3.4.5", 0, 0},
        {u"1.2.3.4.", 0, 0},
        {u".1.2.3", 0, 0},
        {u"-1.2.3.4", 0, 0},
        {u"1.2.3.0004", 0, 0},
        {u"4294967297.0.0.1", 0, 0},
        {u"1.2.3.4 ", 0, 0},
        {u"", 0, 0},
        {u"localhost", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << fCString(c.text).ToSystemText());
        EXPECT_EQ(IsDottedName(c.text), c.dotted);
        EXPECT_EQ(ParseDottedQuad(c.text), c.address);
        if (c.dotted) {
            EXPECT_EQ(ParseDottedQuad(FormatDottedQuad(c.address)), c.address);
        }
    }
    EXPECT_EQ(FormatDottedQuad(0x7F000001), fCString(u"127.0.0.1"));
}

TEST(DottedNames, HostAndPortSplitAtTheFirstColon)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* host;
        uint16_t port;
    };
    // Port parsing ends at a second colon, so a:1:2 gives 1. Port 70000 doesn't fit 16 bits and
    // wraps to 70000 - 65536 = 4464. A missing port comes out as 0.
    const Case cases[] = {
        {u"server", u"server", 0},  {u"server:8080", u"server", 8080},
        {u"server:", u"server", 0}, {u":80", u"", 80},
        {u"a:1:2", u"a", 1},        {u"h:70000", u"h", uint16_t(70000)},
    };
    for (const Case& c : cases) {
        // Both outputs start with stale values, so a case that leaves one unwritten is caught.
        fCString host(u"old");
        uint16_t port = 99;
        SplitHostPort(c.text, host, port);
        EXPECT_EQ(host, fCString(c.host)) << fCString(c.text).ToSystemText();
        EXPECT_EQ(port, c.port) << fCString(c.text).ToSystemText();
    }
}

// A socket that notes what the resolver answered and whether its hooks ran.
class ResolvingSocket : public CTCPSocket
{
public:
    ResolvingSocket()
    {
        mResolvedUser = MessageArg(this);
        mResolveFailedUser = MessageArg(this);
        mResolvedProc = [](int64_t, int64_t user) -> error {
            MessageArgPointer<ResolvingSocket>(user)->resolved++;
            return kNoErr;
        };
        mResolveFailedProc = [](int64_t, int64_t user) -> error {
            MessageArgPointer<ResolvingSocket>(user)->failed++;
            return kNoErr;
        };
    }
    error OnResolved(const fCString& name, uint32_t host, int64_t user) override
    {
        answers.push_back(host);
        // Only loopback is ever connected to.
        if (host == 0 || host == kLoopback)
            return CTCPSocket::OnResolved(name, host, user);
        return kNoErr;
    }
    std::vector<uint32_t> answers;
    int32_t resolved = 0, failed = 0;
};

using Resolver = NetworkTest;

TEST_F(Resolver, ADottedNameIsAnsweredAtOnceWithoutALookup)
{
    ResolvingSocket socket;
    ASSERT_EQ(socket.Open(80), kNoErr);
    // The loop isn't turned before the checks, so the answer has to be there when ConnectToHost
    // returns.
    EXPECT_EQ(socket.ConnectToHost(u"10.0.0.1", 0), kNoErr);
    EXPECT_EQ(socket.answers, std::vector<uint32_t>{0x0A000001});
    EXPECT_EQ(gResolver->GetPendingCount(), 0);
}

TEST_F(Resolver, NamesWithoutAnAddressFailTheSocket)
{
    // Dotted 0, out-of-range and numeric texts fail at once; the reserved name only
    // from the loop, but without waiting for anyone.
    for (const char16_t* name : {u"0.0.0.0", u"1.2.3.300", u"1.2.3", u"", u"nothing.invalid"}) {
        SCOPED_TRACE(testing::Message() << fCString(name).ToSystemText());
        ResolvingSocket socket;
        ASSERT_EQ(socket.Open(80), kNoErr);
        // Even a hopeless name returns kNoErr here; the failure shows only through the hook, the
        // state and the answer 0.
        EXPECT_EQ(socket.ConnectToHost(name, 0), kNoErr);
        EXPECT_TRUE(PumpUntil([&] { return socket.failed == 1; }, {}, 2.0));
        EXPECT_EQ(socket.GetState(), kTCPFailed);
        EXPECT_EQ(socket.answers, std::vector<uint32_t>{0});
        EXPECT_EQ(socket.resolved, 0);
    }
    EXPECT_EQ(gResolver->GetPendingCount(), 0);
}

TEST_F(Resolver, LocalhostResolvesLaterAndConnects)
{
    LoopbackPeer peer;
    uint16_t port = peer.Listen();
    ResolvingSocket first, second;
    ASSERT_EQ(first.Open(port), kNoErr);
    ASSERT_EQ(second.Open(0), kNoErr);
    // One socket takes its port from Open and the other from its ConnectToHost call, and both must
    // reach the same listener.
    EXPECT_EQ(first.ConnectToHost(u"localhost", 0), kNoErr);
    EXPECT_EQ(second.ConnectToHost(u"localhost", port), kNoErr);
    // The answers come from the loop, one for each request.
    EXPECT_TRUE(first.answers.empty());
    EXPECT_EQ(gResolver->GetPendingCount(), 2);
    ASSERT_TRUE(PumpUntil([&] { return first.resolved == 1 && second.resolved == 1; }));
    EXPECT_EQ(first.answers, std::vector<uint32_t>{kLoopback});
    EXPECT_EQ(second.answers, std::vector<uint32_t>{kLoopback});
    EXPECT_TRUE(
        PumpUntil([&] { return first.GetState() == kTCPConnected && second.GetState() == kTCPConnected; },
                  [&] {
                      first.Poll();
                      second.Poll();
                  }));
    // ConnectToHost got port 0 for this socket, yet the peer text carries the port given to Open.
    EXPECT_EQ(first.GetPeerText(), fCString(u"127.0.0.1:") + fCString(int32_t(port)));
}

TEST_F(Resolver, CancelledAndDestroyedRequestsCallNothing)
{
    ResolvingSocket kept;
    ASSERT_EQ(kept.Open(80), kNoErr);
    kept.ConnectToHost(u"localhost", 0);
    gResolver->CancelSocket(&kept);
    {
        auto* destroyed = new ResolvingSocket;
        ASSERT_EQ(destroyed->Open(80), kNoErr);
        destroyed->ConnectToHost(u"localhost", 0);
        // Deleted with its lookup still outstanding, so the request must go with the socket or a
        // late answer would reach freed memory.
        delete destroyed;
    }
    ResolvingSocket byUser;
    ASSERT_EQ(byUser.Open(80), kNoErr);
    gResolver->Resolve(&byUser, u"localhost", SocketResolveCallback, 77);
    gResolver->CancelUser(77);
    EXPECT_EQ(gResolver->GetPendingCount(), 0);
    // The cancelled lookups run on; their answers are dropped, and none is left
    // running for the program's exit.
    EXPECT_TRUE(PumpUntil([] { return platform::RunningHostLookups() == 0; }));
    // Lookups that have ended may still have an answer on its way through the loop, so it gets
    // more turns before the checks.
    PumpFor(0.2);
    EXPECT_TRUE(kept.answers.empty());
    EXPECT_TRUE(byUser.answers.empty());
    EXPECT_EQ(kept.GetState(), kTCPIdle);
}

TEST_F(Resolver, LookupHostSyncAnswersDottedNamesAndLocalhostAndFailsNonsense)
{
    uint32_t address = 0;
    EXPECT_EQ(LookupHostSync(u"10.1.2.3", address), kNoErr);
    EXPECT_EQ(address, 0x0A010203u);
    EXPECT_EQ(LookupHostSync(u"localhost", address), kNoErr);
    EXPECT_EQ(address, kLoopback);
    // A value that no lookup here gives shows that failed calls leave the output alone.
    address = 5;
    EXPECT_EQ(LookupHostSync(u"1.2.3.256", address), kErrGeneric);
    EXPECT_EQ(LookupHostSync(u"x.invalid", address), kErrGeneric);
    EXPECT_EQ(address, 5u);
}

} // namespace
