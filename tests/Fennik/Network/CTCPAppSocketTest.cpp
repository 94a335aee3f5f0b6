/*
 * Exercises the message framing of a socket pipe, first on raw bytes and then over loopback. Frame
 * builds the wire bytes by hand, so the receiver is checked against a separate description of the
 * format. The PipeFraming tests pass those bytes straight to TakeBytes, while the Pipe tests use
 * real connections and have to poll. Delivered messages and accepted connections end up in
 * FakePipeHost, which registers itself in gPipeHost. The last test writes seed files and is
 * skipped unless its environment variable is set.
 */
#include "Fennik/Network/CTCPAppSocket.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "Fennik/Files/fCMemFile.h"
#include "tests/Fennik/Network/NetTestSupport.h"

namespace {

struct Message
{
    int32_t serial;
    uint32_t id;
    std::vector<uint8_t> payload;
};

// Keeps the messages and takes the accepted connections, as the application does.
class FakePipeHost : public CPipeHost
{
public:
    // The host sits in a global, so just one can be in use at a time.
    FakePipeHost() { gPipeHost = this; }
    // Unregisters first, then deletes the accepted sockets. In the Pipe fixture the host is a
    // member, so this happens before the NetworkTest base is destroyed.
    ~FakePipeHost()
    {
        gPipeHost = nullptr;
        for (CTCPAppSocket* s : incoming)
            delete s;
    }
    // The host owns the socket from here on and deletes it in its destructor.
    void AddIncomingConnection(CTCPAppSocket* socket) override { incoming.push_back(socket); }
    // Copies the payload, which must arrive rewound to position 0, and returns whatever the test
    // put in answer.
    error OnPipeMessage(const PipeConnection& connection, uint32_t id, CASMemFile* payload) override
    {
        std::vector<uint8_t> bytes(size_t(payload->GetSize()));
        EXPECT_EQ(payload->GetFilePos(), 0);
        // An empty vector may give a null data pointer, which memcpy must not get even for zero
        // bytes.
        if (!bytes.empty())
            std::memcpy(bytes.data(), payload->GetData(), bytes.size());
        messages.push_back({connection.serial, id, std::move(bytes)});
        return answer;
    }
    std::vector<Message> messages;
    std::vector<CTCPAppSocket*> incoming;
    error answer = kNoErr;
};

// Builds a 20-byte header of five 32-bit words, marker1, id, marker2, length and marker3, followed
// by the payload. A negative length stands for the true payload size, and other values are written
// even if they are wrong. Frame(1, {1, 2, 3}) gives 20 + 3 = 23 bytes.
std::vector<uint8_t> Frame(uint32_t id, const std::vector<uint8_t>& payload,
                           uint32_t marker1 = CTCPAppSocket::kMarker1,
                           uint32_t marker2 = CTCPAppSocket::kMarker2,
                           uint32_t marker3 = CTCPAppSocket::kMarker3, int64_t length = -1)
{
    std::vector<uint8_t> bytes;
    for (uint32_t word :
         {marker1, id, marker2, length < 0 ? uint32_t(payload.size()) : uint32_t(length), marker3}) {
        // Lowest byte first on every machine: id 0x1234 becomes 34 12 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(word >> (8 * i)));
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// The counters are globals because the hooks are plain functions. The fixtures clear them in
// SetUp, as they would otherwise carry over between tests.
int32_t gFails = 0, gAborts = 0;
error CountFail(CTCPAppSocket*, int64_t)
{
    ++gFails;
    return kNoErr;
}
error CountAbort(CTCPAppSocket*, int64_t)
{
    ++gAborts;
    return kNoErr;
}

class PipeFraming : public ::testing::Test
{
protected:
    void SetUp() override { gFails = gAborts = 0; }
    FakePipeHost host;
};

TEST_F(PipeFraming, AnEmptyPayloadIsDeliveredAtTheTwentiethByte)
{
    CTCPAppSocket pipe;
    std::vector<uint8_t> bytes = Frame(7, {});
    // The check comes before each byte is passed on, so a delivery after byte 19 or sooner would
    // fail; only the 20th may trigger it.
    for (size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(pipe.TakeBytes(&bytes[i], 1), kNoErr);
    }
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].id, 7u);
    EXPECT_TRUE(host.messages[0].payload.empty());
}

TEST_F(PipeFraming, MessagesArriveWholeHoweverTheBytesAreCut)
{
    // With this payload the four frames take 23 + 150020 + 20 + 21 = 150084 bytes.
    const std::vector<uint8_t> big = PatternBytes(150000, 3);
    std::vector<uint8_t> stream = Frame(1, {1, 2, 3});
    std::vector<uint8_t> second = Frame(2, big), third = Frame(3, {}), fourth = Frame(4, {9});
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), third.begin(), third.end());
    stream.insert(stream.end(), fourth.begin(), fourth.end());

    // All in one read, one byte per read, and reads that cut headers anywhere.
    for (size_t cut : {stream.size(), size_t(1), size_t(7), size_t(19), size_t(21), size_t(64000)}) {
        SCOPED_TRACE(cut);
        host.messages.clear();
        CTCPAppSocket pipe;
        for (size_t at = 0; at < stream.size(); at += cut)
            ASSERT_EQ(pipe.TakeBytes(&stream[at], uint32_t(std::min(cut, stream.size() - at))), kNoErr);
        ASSERT_EQ(host.messages.size(), 4u);
        EXPECT_EQ(host.messages[0].payload, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_TRUE(host.messages[1].payload == big);
        EXPECT_EQ(host.messages[2].id, 3u);
        EXPECT_TRUE(host.messages[2].payload.empty());
        EXPECT_EQ(host.messages[3].payload, std::vector<uint8_t>{9});
        EXPECT_EQ(pipe.GetState(), kTCPIdle);
    }
}

TEST_F(PipeFraming, ABadMarkerOrAnOversizedLengthClosesThePipe)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool refused;
    };
    const std::vector<uint8_t> payload(100, 5);
    // With the limit at 100, a length of 100 passes and 101 is refused. 0xFFFFFFFF reaches Frame
    // as the int64_t 4294967295, not as -1, so it is written as it stands.
    const Case cases[] = {
        {"first marker", Frame(1, payload, 0xFB91746B), true},
        {"second marker", Frame(1, payload, CTCPAppSocket::kMarker1, 0), true},
        {"third marker", Frame(1, payload, CTCPAppSocket::kMarker1, CTCPAppSocket::kMarker2, 0x6A7493FB),
         true},
        {"length above the limit",
         Frame(1, payload, CTCPAppSocket::kMarker1, CTCPAppSocket::kMarker2, CTCPAppSocket::kMarker3, 101),
         true},
        {"huge length",
         Frame(1, {}, CTCPAppSocket::kMarker1, CTCPAppSocket::kMarker2, CTCPAppSocket::kMarker3, 0xFFFFFFFF),
         true},
        {"length at the limit", Frame(1, payload), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gFails = 0;
        host.messages.clear();
        CTCPAppSocket pipe;
        pipe.SetPayloadLimit(100);
        pipe.mFailProc = CountFail;
        // A good message first, then the case, then another good one.
        std::vector<uint8_t> stream = Frame(9, {1});
        stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
        std::vector<uint8_t> after = Frame(10, {2});
        stream.insert(stream.end(), after.begin(), after.end());
        // Everything goes in with one call, so the pipe itself has to stop at the refused frame
        // and drop the good one behind it.
        pipe.TakeBytes(stream.data(), uint32_t(stream.size()));
        if (c.refused) {
            EXPECT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(pipe.GetState(), kTCPAborted);
            EXPECT_TRUE(pipe.IsFinished());
            EXPECT_EQ(gFails, 1);
            // Nothing more is read.
            pipe.TakeBytes(after.data(), uint32_t(after.size()));
            EXPECT_EQ(host.messages.size(), 1u);
        } else {
            EXPECT_EQ(host.messages.size(), 3u);
            EXPECT_FALSE(pipe.IsFinished());
            EXPECT_EQ(gFails, 0);
        }
    }
}

TEST_F(PipeFraming, WithoutFailProcARefusedHeaderAnswersItsError)
{
    CTCPAppSocket pipe;
    // All three markers are wrong, and with no hook set the caller learns of it from the return
    // value.
    std::vector<uint8_t> bytes = Frame(1, {}, 1, 2, 3);
    EXPECT_EQ(pipe.TakeBytes(bytes.data(), uint32_t(bytes.size())), kErrInvalidFile);
}

TEST_F(PipeFraming, TheApplicationsAnswerIsReturnedAndLaterMessagesStillArrive)
{
    CTCPAppSocket pipe;
    host.answer = kErrGeneric;
    std::vector<uint8_t> stream = Frame(1, {1});
    std::vector<uint8_t> second = Frame(2, {2});
    stream.insert(stream.end(), second.begin(), second.end());
    // The error for message 1 must not end the work on this buffer, or message 2 from the same
    // read would be lost.
    EXPECT_EQ(pipe.TakeBytes(stream.data(), uint32_t(stream.size())), kErrGeneric);
    EXPECT_EQ(host.messages.size(), 2u);
    EXPECT_FALSE(pipe.IsFinished());
}

// ---- over loopback ------------------------------------------------------------------------

class Pipe : public NetworkTest
{
protected:
    void SetUp() override { gFails = gAborts = 0; }
    FakePipeHost host;
};

// A pipe connected to a plain peer the test drives.
struct ConnectedPipe
{
    LoopbackPeer peer;
    CTCPAppSocket pipe;

    // Sets the hooks before connecting so that an early failure is counted too. The peer accepts
    // first, then polling moves the pipe to kTCPConnected. Failure is a return value because
    // gtest's ASSERT macros work only in functions returning void.
    bool Connect()
    {
        uint16_t port = peer.Listen();
        pipe.mFailProc = CountFail;
        pipe.mAbortProc = CountAbort;
        if (pipe.ConnectToAddress(kLoopback, port) != kNoErr || !peer.Accept(2000))
            return false;
        return NetworkTest::PumpUntil([&] { return pipe.GetState() == kTCPConnected; }, [&] { pipe.Poll(); });
    }
};

TEST_F(Pipe, AMessageThenACleanCloseEndsClosed)
{
    ConnectedPipe c;
    ASSERT_TRUE(c.Connect());
    EXPECT_EQ(c.pipe.GetPeerName(), fCString(u"127.0.0.1"));
    // Two messages in one write.
    std::vector<uint8_t> bytes = Frame(1, PatternBytes(1000));
    std::vector<uint8_t> second = Frame(2, {4, 5});
    bytes.insert(bytes.end(), second.begin(), second.end());
    c.peer.SendAll(bytes);
    c.peer.Close();
    // The frames and the close can be waiting together, so the pipe has to deliver both messages
    // before it ends.
    ASSERT_TRUE(PumpUntil([&] { return c.pipe.IsFinished() != 0; }, [&] { c.pipe.Poll(); }));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_TRUE(host.messages[0].payload == PatternBytes(1000));
    EXPECT_EQ(c.pipe.GetState(), kTCPClosed);
    EXPECT_EQ(gAborts, 0);
}

TEST_F(Pipe, ACloseInsideAMessageAborts)
{
    struct Case
    {
        const char* what;
        size_t keep; // bytes of the message sent before the close
    };
    // The frame is 520 bytes. Keeping 300 leaves the header and 280 of 500 payload bytes; keeping
    // 11 ends inside marker2, after marker1, the id and 3 more bytes.
    const std::vector<uint8_t> message = Frame(5, PatternBytes(500));
    for (Case cut : {Case{"mid-payload", 300}, Case{"mid-header", 11}}) {
        SCOPED_TRACE(cut.what);
        gAborts = 0;
        host.messages.clear();
        ConnectedPipe c;
        ASSERT_TRUE(c.Connect());
        c.peer.SendAll(message.data(), cut.keep);
        c.peer.Close();
        ASSERT_TRUE(PumpUntil([&] { return c.pipe.IsFinished() != 0; }, [&] { c.pipe.Poll(); }));
        EXPECT_EQ(c.pipe.GetState(), kTCPAborted);
        EXPECT_EQ(gAborts, 1);
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST_F(Pipe, ARefusedHeaderClosesTheConnectionAndStaysAborted)
{
    ConnectedPipe c;
    ASSERT_TRUE(c.Connect());
    std::vector<uint8_t> bytes = Frame(1, {1, 2}, 0x01020304);
    c.peer.SendAll(bytes);
    ASSERT_TRUE(PumpUntil([&] { return c.pipe.IsFinished() != 0; }, [&] { c.pipe.Poll(); }));
    // The peer sees the close; later polls leave the verdict alone.
    EXPECT_TRUE(c.peer.ReadToEnd(1, 5).empty());
    PumpFor(0.1, [&] { c.pipe.Poll(); });
    EXPECT_EQ(c.pipe.GetState(), kTCPAborted);
    EXPECT_EQ(gFails, 1);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(Pipe, AHeaderSplitOverReadsWaitsForAllTwentyBytes)
{
    ConnectedPipe c;
    ASSERT_TRUE(c.Connect());
    const std::vector<uint8_t> message = Frame(77, PatternBytes(40));
    // Each step sends the bytes from one cut to the next: 3, 9, 7, 6 and 35 bytes of a 60-byte
    // frame. The fourth piece completes the header and brings 5 payload bytes, which still
    // delivers nothing.
    for (size_t at : {size_t(0), size_t(3), size_t(12), size_t(19), size_t(25)}) {
        size_t end = at == 25 ? message.size() : (at == 0 ? 3 : at == 3 ? 12 : at == 12 ? 19 : 25);
        c.peer.SendAll(message.data() + at, end - at);
        // Polling between the sends gives the pipe time to read a piece before the next one
        // leaves, so they don't merge into one read.
        PumpFor(0.03, [&] { c.pipe.Poll(); });
        EXPECT_EQ(host.messages.size(), end == message.size() ? 1u : 0u);
    }
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].id, 77u);
    EXPECT_TRUE(host.messages[0].payload == PatternBytes(40));
}

TEST_F(Pipe, AListenerAcceptsPipesAndMessagesGoBothWaysInPieces)
{
    CTCPAppSocket listener;
    ASSERT_EQ(listener.OpenListener(0), kNoErr);
    // Port 0 lets the system pick a free port, so the number is asked for only after Bind.
    ASSERT_EQ(listener.Bind(0, kLoopback), 0);
    listener.SetListening();
    uint16_t port = listener.GetLocalPort();

    CTCPAppSocket client;
    std::vector<int64_t> pieces;
    client.mSentUser = MessageArg(&pieces);
    client.mSentProc = [](int64_t count, int64_t user) -> error {
        MessageArgPointer<std::vector<int64_t>>(user)->push_back(count);
        return kNoErr;
    };
    ASSERT_EQ(client.ConnectToAddress(kLoopback, port), kNoErr);
    const std::vector<uint8_t> big = PatternBytes(150000, 11);
    fCMemFile payload;
    payload.WriteBytes(big.data(), int64_t(big.size()));
    // Queued before the client has been polled even once, so the message has to wait in the queue
    // until the connection is up.
    ASSERT_EQ(client.QueueMessage(0x1234, &payload), kNoErr);
    EXPECT_EQ(client.GetQueuedCount(), 1);

    // Every end lives in this thread: the listener must be polled to accept, the client to send
    // and the accepted sockets to read.
    auto pollAll = [&] {
        listener.Poll();
        client.Poll();
        for (CTCPAppSocket* s : host.incoming)
            s->Poll();
    };
    ASSERT_TRUE(PumpUntil([&] { return host.messages.size() == 1; }, pollAll));
    // 150000 payload bytes and a 20-byte header make 150020, sent as 64000 + 64000 + 22020.
    EXPECT_EQ(pieces, (std::vector<int64_t>{64000, 64000, 22020}));
    // Small messages queued together share a piece.
    pieces.clear();
    // No poll happens between these calls, so the three frames lie back to back: 20 + 150020 + 20
    // = 150060, which leaves 22060 for the last piece. A null payload sends a bare header.
    for (uint32_t id : {0x99u, 0x9Au, 0x9Bu})
        ASSERT_EQ(client.QueueMessage(id, id == 0x9A ? &payload : nullptr), kNoErr);
    ASSERT_TRUE(PumpUntil([&] { return host.messages.size() == 4; }, pollAll));
    EXPECT_EQ(pieces, (std::vector<int64_t>{64000, 64000, 22060}));
    ASSERT_EQ(host.incoming.size(), 1u);
    CTCPAppSocket* accepted = host.incoming[0];
    EXPECT_TRUE(accepted->IsAccepted());
    EXPECT_FALSE(listener.IsAccepted());
    EXPECT_EQ(listener.GetState(), kTCPListening);
    EXPECT_EQ(host.messages[0].id, 0x1234u);
    EXPECT_TRUE(host.messages[0].payload == big);
    EXPECT_EQ(host.messages[1].id, 0x99u);
    EXPECT_TRUE(host.messages[2].payload == big);
    EXPECT_TRUE(host.messages[3].payload.empty());

    // And back.
    host.messages.clear();
    fCMemFile reply;
    // Goes out as four bytes, lowest first, so 42 arrives as 42, 0, 0, 0.
    reply.WriteULong(42);
    accepted->QueueMessage(3, &reply);
    ASSERT_TRUE(PumpUntil([&] { return host.messages.size() == 1; }, pollAll));
    EXPECT_EQ(host.messages[0].payload, (std::vector<uint8_t>{42, 0, 0, 0}));
}

TEST_F(Pipe, ConnectsByNameToTheDefaultPortUnlessOneIsGiven)
{
    CTCPAppSocket byName, withPort, refused;
    // The loop isn't turned for this one, because the ports and the peer name must be set as soon
    // as the call returns.
    byName.ConnectToHost(u"127.0.0.1");
    EXPECT_EQ(byName.GetPort(), CTCPAppSocket::kDefaultPort);
    EXPECT_EQ(byName.GetRemotePort(), CTCPAppSocket::kDefaultPort);
    EXPECT_EQ(byName.GetPeerName(), fCString(u"127.0.0.1"));

    LoopbackPeer peer;
    uint16_t port = peer.Listen();
    fCString text = fCString(u"localhost:") + fCString(int32_t(port));
    ASSERT_EQ(withPort.ConnectToHost(text), kNoErr);
    EXPECT_EQ(withPort.GetPort(), port);
    EXPECT_TRUE(PumpUntil([&] { return withPort.GetState() == kTCPConnected; }, [&] { withPort.Poll(); }));

    refused.mFailProc = CountFail;
    ASSERT_EQ(refused.ConnectToAddress(kLoopback, LoopbackPeer::FreePort()), kNoErr);
    EXPECT_TRUE(PumpUntil([&] { return refused.IsFinished() != 0; }, [&] { refused.Poll(); }));
    EXPECT_EQ(refused.GetState(), kTCPFailed);
    EXPECT_EQ(gFails, 1);
}

} // namespace

namespace {

// With VELMORA_WRITE_FUZZ_SEEDS naming a folder, writes the pipe receiver's fuzz seeds
// there: three control bytes (cut seed, payload limit) and messages from WriteMessage.
TEST(PipeSeeds, WriteFuzzSeeds)
{
    const char* folder = std::getenv("VELMORA_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "VELMORA_WRITE_FUZZ_SEEDS is not set";
    // Writes one seed: control bytes, well-formed messages, then a tail appended as it is, which
    // can hold a broken or cut frame. A failed ASSERT leaves only this lambda, so the later seeds
    // are still tried.
    auto write = [&](const char* name, uint8_t limit,
                     const std::vector<std::pair<uint32_t, size_t>>& messages,
                     const std::vector<uint8_t>& tail = {}) {
        fCMemFile stream;
        stream.WriteUChar(0x5A);
        stream.WriteUChar(0x13);
        stream.WriteUChar(limit);
        for (auto [id, length] : messages) {
            fCMemFile payload;
            std::vector<uint8_t> bytes = PatternBytes(length, id);
            payload.WriteBytes(bytes.data(), int64_t(bytes.size()));
            ASSERT_EQ(CTCPAppSocket::WriteMessage(stream, id, length ? &payload : nullptr), kNoErr);
        }
        stream.WriteBytes(tail.data(), int64_t(tail.size()));
        FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(stream.GetData(), 1, size_t(stream.GetSize()), file);
        std::fclose(file);
    };
    write("two_small", 255, {{1, 3}, {2, 40}});
    write("empty_payloads", 255, {{7, 0}, {8, 0}, {9, 1}});
    write("large", 255, {{3, 70000}, {4, 10}});
    write("above_limit", 1, {{5, 500}, {6, 2000}});
    write("bad_marker", 255, {{1, 5}}, Frame(2, {1, 2}, 0x11111111));
    std::vector<uint8_t> cut = Frame(2, PatternBytes(100));
    // Leaves the header and 30 of the 100 payload bytes, so the stream ends inside a message.
    cut.resize(50);
    write("cut_short", 255, {{1, 5}}, cut);
}

} // namespace
