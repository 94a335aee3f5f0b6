/*
 * Drives CTCPSocket over loopback and checks the states, the hook calls and the byte counts.
 * RecordingSocket installs hooks that append to its own lists, and its data hook also does the
 * reading, so many tests just look at what was collected. PumpUntil and PumpFor turn the loop, and
 * the Poll passed to them lets the socket notice events and call its hooks. For sending, the test
 * calls Send itself and must offer the unsent rest again.
 */
#include "Fennik/Network/CTCPSocket.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "tests/Fennik/Network/NetTestSupport.h"

namespace {

// A socket that keeps what happens to it.
class RecordingSocket : public CTCPSocket
{
public:
    // The hooks capture nothing and get back to the recorder by casting the socket they're passed,
    // so they fit only on a RecordingSocket.
    RecordingSocket()
    {
        mConnectProc = [](int32_t, int32_t result, CTCPSocket* s) -> error {
            static_cast<RecordingSocket*>(s)->connectResults.push_back(result);
            return kNoErr;
        };
        mDisconnectProc = [](int32_t result, CTCPSocket* s) -> error {
            auto* self = static_cast<RecordingSocket*>(s);
            self->disconnectResults.push_back(result);
            self->bytesAtDisconnect = self->received.size();
            return kNoErr;
        };
        // Reads at most one block of 64000 bytes per call. Count goes in as the room in the block
        // and comes back as the bytes read, or as kTCPNoData, which has to be excluded before
        // count is used as a length.
        mDataProc = [](int32_t, CTCPSocket* s) -> error {
            auto* self = static_cast<RecordingSocket*>(s);
            CMemBlockT<char> block(64000);
            uint32_t count = 64000;
            if (self->Receive(count, block) == kNoErr && count != uint32_t(kTCPNoData))
                self->received.insert(self->received.end(), block.data, block.data + count);
            return kNoErr;
        };
    }
    // Records changes only, after the base class has acted; the state a new socket starts in isn't
    // in the list.
    void ChangeState(int32_t state) override
    {
        CTCPSocket::ChangeState(state);
        states.push_back(state);
    }
    // Gives a listener recording sockets for its accepted connections, so these carry the same
    // hooks.
    CTCPSocket* NewInstance() override { return new RecordingSocket; }

    std::vector<int32_t> states, connectResults, disconnectResults;
    std::vector<uint8_t> received;
    size_t bytesAtDisconnect = 0;
};

using TCPSocket = NetworkTest;

TEST_F(TCPSocket, ClientConnectsThenEndsClosedWhenThePeerCloses)
{
    LoopbackPeer peer;
    uint16_t port = peer.Listen();
    RecordingSocket socket;
    ASSERT_EQ(socket.Open(port), kNoErr);
    ASSERT_EQ(socket.Connect(kLoopback, port), kNoErr);
    EXPECT_EQ(socket.GetState(), kTCPConnecting);
    ASSERT_TRUE(peer.Accept(2000));
    ASSERT_TRUE(PumpUntil([&] { return socket.GetState() == kTCPConnected; }, [&] { socket.Poll(); }));
    EXPECT_TRUE(socket.CanSend() && socket.IsConnected());
    EXPECT_EQ(socket.connectResults, std::vector<int32_t>{0});

    peer.Close();
    ASSERT_TRUE(PumpUntil([&] { return !socket.disconnectResults.empty(); }, [&] { socket.Poll(); }));
    EXPECT_EQ(socket.states, (std::vector<int32_t>{kTCPConnecting, kTCPConnected, kTCPClosed}));
    EXPECT_EQ(socket.disconnectResults, std::vector<int32_t>{0});
    EXPECT_FALSE(socket.IsConnected());
}

TEST_F(TCPSocket, RefusedConnectFailsWithTheEndpointsResult)
{
    uint16_t port = LoopbackPeer::FreePort();
    RecordingSocket socket;
    ASSERT_EQ(socket.Open(port), kNoErr);
    socket.Connect(kLoopback, port);
    // The refusal arrives through the connect hook, and the disconnect hook stays silent because
    // no connection ever existed.
    ASSERT_TRUE(PumpUntil([&] { return !socket.connectResults.empty(); }, [&] { socket.Poll(); }));
    EXPECT_EQ(socket.GetState(), kTCPFailed);
    EXPECT_EQ(socket.connectResults, std::vector<int32_t>{platform::kTcpRefused});
    EXPECT_TRUE(socket.disconnectResults.empty());
}

TEST_F(TCPSocket, PortZeroConnectsToTheOpenPortAndIsKeptAsZero)
{
    LoopbackPeer peer;
    uint16_t port = peer.Listen();
    RecordingSocket socket;
    ASSERT_EQ(socket.Open(port), kNoErr);
    // Port 0 falls back to the port given to Open for the connection itself, while the stored
    // remote port stays 0 and shows up as such in the peer text.
    socket.Connect(kLoopback, 0);
    // The system completes the handshake for a listening peer, so the socket can get connected
    // before Accept is called.
    ASSERT_TRUE(PumpUntil([&] { return socket.GetState() == kTCPConnected; }, [&] { socket.Poll(); }));
    EXPECT_TRUE(peer.Accept(1000));
    EXPECT_EQ(socket.GetRemotePort(), 0);
    EXPECT_EQ(socket.GetPeerText(), fCString(u"127.0.0.1:0"));
}

TEST_F(TCPSocket, PartialSendsKeepTheUnsentTailUntilEveryByteArrives)
{
    LoopbackPeer peer;
    uint16_t port = peer.Listen();
    RecordingSocket socket;
    // Caps what one Send can take at 4096 bytes, so a 64000-byte piece needs at least 16 calls: 15
    // * 4096 = 61440, then 2560.
    socket.SetSendLimit(4096);
    ASSERT_EQ(socket.Open(port), kNoErr);
    socket.Connect(kLoopback, port);
    ASSERT_TRUE(peer.Accept(2000));
    ASSERT_TRUE(PumpUntil([&] { return socket.CanSend() != 0; }, [&] { socket.Poll(); }));

    const std::vector<uint8_t> bytes = PatternBytes(10 * 1000 * 1000);
    std::vector<uint8_t> arrived;
    std::atomic<bool> readerDone{false};
    // Reads in a second thread, since ten million bytes would fill the system's buffers and stall
    // the sending if nobody drained them. The main thread looks at arrived only after the join.
    std::thread reader([&] {
        arrived = peer.ReadToEnd(bytes.size(), 60);
        readerDone = true;
    });

    // Pieces of 64000 bytes, each offered again until the endpoint took all of it.
    CMemBlockT<char> block;
    size_t next = 0;
    int32_t partial = 0, full = 0;
    // Both conditions count: next moves when a piece is copied into the block, so it reaches the
    // end while that last piece is still unsent.
    bool ok = PumpUntil([&] { return next == bytes.size() && block.count == 0; },
                        [&] {
                            if (block.count == 0) {
                                uint32_t n = uint32_t(std::min<size_t>(64000, bytes.size() - next));
                                block.Resize(n, 0);
                                std::memcpy(block.data, bytes.data() + next, n);
                                next += n;
                            }
                            uint32_t before = block.count;
                            // Count goes in as the bytes offered and comes back as the bytes
                            // taken. Send also cuts those from the block, so the next call offers
                            // only the tail.
                            uint32_t count = before;
                            error result = socket.Send(count, block);
                            ASSERT_TRUE(result == kNoErr || result == kErrNetwork) << result;
                            if (result == kErrNetwork) {
                                EXPECT_EQ(block.count, before);
                            } else {
                                EXPECT_LE(count, 4096u);
                                EXPECT_EQ(block.count, before - count);
                                partial += count < before;
                                if (full == 0 && block.count > 0) {
                                    // Without a turn of the loop the 4096 bytes are still queued.
                                    uint32_t again = block.count;
                                    EXPECT_EQ(socket.Send(again, block), kErrNetwork);
                                    EXPECT_EQ(again, 0u);
                                    EXPECT_EQ(block.count, before - count);
                                    ++full;
                                }
                            }
                        },
                        60);
    socket.Disconnect();
    // The loop keeps turning while the reader finishes, because queued bytes may still have to go
    // out.
    PumpUntil([&] { return readerDone.load(); }, {}, 60);
    // The assertion below may return early, and destroying a thread that is still joinable ends
    // the program, so the join comes first.
    reader.join();
    ASSERT_TRUE(ok) << block.count << " left, partial " << partial << " full " << full;
    EXPECT_GT(partial, 100);
    EXPECT_EQ(full, 1);
    EXPECT_EQ(socket.GetBytesSent(), bytes.size());
    EXPECT_TRUE(arrived == bytes);
}

TEST_F(TCPSocket, ACloseIsReportedOnlyAfterTheBytesBeforeItWereRead)
{
    LoopbackPeer peer;
    uint16_t port = peer.Listen();
    RecordingSocket socket;
    ASSERT_EQ(socket.Open(port), kNoErr);
    socket.Connect(kLoopback, port);
    ASSERT_TRUE(peer.Accept(2000));
    // 200000 bytes take at least four reads of 64000, as three cover 192000. A close reported
    // after the first read would leave bytesAtDisconnect too small.
    const std::vector<uint8_t> bytes = PatternBytes(200000, 7);
    peer.SendAll(bytes);
    peer.Close();
    // Let every byte and the close reach the endpoint before the first read.
    PumpFor(0.3);
    ASSERT_TRUE(PumpUntil([&] { return !socket.disconnectResults.empty(); }, [&] { socket.Poll(); }));
    EXPECT_EQ(socket.bytesAtDisconnect, bytes.size());
    EXPECT_TRUE(socket.received == bytes);
    EXPECT_EQ(socket.GetState(), kTCPClosed);
    EXPECT_EQ(socket.GetBytesReceived(), bytes.size());
}

TEST_F(TCPSocket, ListenerHandsEachConnectionToANewSocketAndKeepsListening)
{
    RecordingSocket listener;
    std::vector<CTCPSocket*> accepted;
    // The listener accepts from inside its own hook; the new socket then arrives through
    // mAcceptDoneProc, and the test has to delete it.
    listener.mAcceptProc = [](int32_t, CTCPSocket* s) -> error { return s->Accept(); };
    listener.mAcceptDoneUser = int64_t(reinterpret_cast<intptr_t>(&accepted));
    listener.mAcceptDoneProc = [](CTCPSocket* s, int64_t user) -> error {
        reinterpret_cast<std::vector<CTCPSocket*>*>(intptr_t(user))->push_back(s);
        return kNoErr;
    };
    ASSERT_EQ(listener.Open(0), kNoErr);
    ASSERT_EQ(listener.Bind(0, kLoopback), 0);
    listener.SetListening();
    uint16_t port = listener.GetLocalPort();
    ASSERT_NE(port, 0);

    LoopbackPeer first, second;
    // Both peers connect before the listener's first poll, so two connections are waiting at once.
    ASSERT_TRUE(first.Connect(port));
    ASSERT_TRUE(second.Connect(port));
    ASSERT_TRUE(PumpUntil([&] { return accepted.size() == 2; }, [&] { listener.Poll(); }));
    EXPECT_EQ(listener.GetState(), kTCPListening);
    for (CTCPSocket* s : accepted) {
        EXPECT_EQ(s->GetState(), kTCPConnected);
        EXPECT_EQ(s->GetRemoteHost(), kLoopback);
        EXPECT_TRUE(s->CanSend());
    }
    // Bytes sent at once reach the accepted socket.
    const char hello[] = "hello";
    first.SendAll(hello, 5);
    // The cast relies on NewInstance, and the index on connections being handed over in the order
    // they were made.
    auto* one = static_cast<RecordingSocket*>(accepted[0]);
    EXPECT_TRUE(PumpUntil([&] { return one->received.size() == 5; }, [&] { one->Poll(); }));
    for (CTCPSocket* s : accepted)
        delete s;
}

TEST_F(TCPSocket, BindToABusyPortAnswersTheEndpointsResult)
{
    LoopbackPeer peer;
    uint16_t port = peer.Listen();
    CTCPSocket socket;
    // Open succeeds on the busy port; the conflict shows up only in Bind.
    ASSERT_EQ(socket.Open(port), kNoErr);
    EXPECT_EQ(socket.Bind(0, kLoopback), platform::kTcpAddressInUse);
}

TEST_F(TCPSocket, DisconnectIsReportedAtTheNextPollAndEndsTheConnection)
{
    LoopbackPeer peer;
    uint16_t port = peer.Listen();
    RecordingSocket socket;
    ASSERT_EQ(socket.Open(port), kNoErr);
    socket.Connect(kLoopback, port);
    ASSERT_TRUE(peer.Accept(2000));
    ASSERT_TRUE(PumpUntil([&] { return socket.GetState() == kTCPConnected; }, [&] { socket.Poll(); }));
    socket.Disconnect();
    // The hook must not run inside Disconnect; the report waits for the Poll below.
    EXPECT_TRUE(socket.disconnectResults.empty());
    socket.Poll();
    EXPECT_EQ(socket.disconnectResults.size(), 1u);
    // The peer sees the close; the socket hears nothing more.
    EXPECT_TRUE(peer.ReadToEnd(1, 5).empty());
    PumpFor(0.1, [&] { socket.Poll(); });
    EXPECT_EQ(socket.disconnectResults.size(), 1u);
}

TEST_F(TCPSocket, WithoutAnEndpointNothingIsSentOrRead)
{
    CTCPSocket socket;
    CMemBlockT<char> block(16);
    uint32_t count = 16;
    EXPECT_EQ(socket.Send(count, block), kErrGeneric);
    EXPECT_EQ(block.count, 16u);
    EXPECT_FALSE(socket.CanSend());
    count = 16;
    EXPECT_EQ(socket.Receive(count, block), kNoErr);
    // Having nothing to read isn't an error: the return is kNoErr and count carries the marker.
    // Send, in contrast, fails with kErrGeneric and keeps the block whole.
    EXPECT_EQ(int32_t(count), kTCPNoData);
    EXPECT_FALSE(socket.HasMoreData());
}

} // namespace
