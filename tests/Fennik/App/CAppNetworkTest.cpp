/*
 * Drives the connection handling of one application object over loopback, with both ends of a
 * connection living in the same process. Nothing moves by itself: a test starts an action, then
 * polls the sockets by hand until a recorded accept or message shows that it arrived. The
 * recurring rule is that finished connections and listeners stay listed until the next poll
 * removes them, so the tests check the lists before and after that poll.
 */
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Fennik/App/CAppMac.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Network/CTCPAppSocket.h"
#include "tests/Fennik/App/AppTestSupport.h"

namespace {

class NetApp : public CAppMac
{
public:
    int32_t OnConnectionAccepted(PipeConnection* record) override
    {
        // The record is copied, so tests can read its serial and host after the callback has
        // returned.
        accepted.push_back(*record);
        // Zero keeps the connection; the refusal test sets 1 to turn it away.
        return refuse;
    }
    error OnPipeMessage(const PipeConnection& connection, uint32_t id, CASMemFile* payload) override
    {
        messages.push_back({connection.serial, int32_t(id), int32_t(payload->GetSize())});
        return kNoErr;
    }
    struct Seen
    {
        int32_t serial, id, size;
    };
    std::vector<PipeConnection> accepted;
    std::vector<Seen> messages;
    int32_t refuse = 0;
};

class AppConnections : public testing::Test
{
protected:
    // Pumps platform events and sockets until done answers true, testing it after each round.
    // After five seconds it gives up with false, so a lost event fails the test instead of hanging
    // it.
    bool PollUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            platform::ProcessPendingEvents();
            app.PollSockets();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    // Takes the list method as a member pointer, so one helper serves all, opened and accepted
    // connections.
    std::vector<int32_t> Serials(error (CAppBase::*list)(fCArray<PipeConnection>&))
    {
        fCArray<PipeConnection> records;
        EXPECT_EQ((app.*list)(records), kNoErr);
        std::vector<int32_t> serials;
        for (const PipeConnection& r : records)
            serials.push_back(r.serial);
        return serials;
    }

    // Declared before app so that it is destroyed after it: members go in reverse order.
    PlatformApp platformApp;
    NetApp app;
};

// A plain client that connects to 127.0.0.1:port; true when the server closed it.
bool ServerClosesClient(uint16_t port, const std::function<void()>& pump)
{
    // Non-blocking, because the server runs on this same thread: a blocking recv would stop pump
    // from being called, and the close would never come.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    bool closed = false;
    for (int i = 0; i < 2000 && !closed; ++i) {
        pump();
        char byte;
        ssize_t n = recv(fd, &byte, 1, 0);
        // Zero from recv means the peer closed in order; -1 also covers a connection still being
        // made or no data yet, so the loop goes on.
        closed = n == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
    return closed;
}

TEST_F(AppConnections, SerialsCountOnWhenAConnectionIsDeletedBetween)
{
    CTCPAppSocket* first = app.NewConnection();
    ASSERT_NE(first, nullptr);
    int32_t serial = first->GetSerial();
    EXPECT_GE(serial, 1);
    // Finishing only marks the connection; the poll below takes it off the list.
    first->SetFinished(1);
    app.PollSockets();
    EXPECT_EQ(app.GetConnections().GetCount(), 0);
    CTCPAppSocket* second = app.NewConnection();
    CTCPAppSocket* third = app.NewConnection();
    // A freed serial is not given out again: if the first was 1, these two are 2 and 3.
    EXPECT_EQ(second->GetSerial(), serial + 1);
    EXPECT_EQ(third->GetSerial(), serial + 2);
    EXPECT_EQ(Serials(&CAppBase::ListConnections), (std::vector<int32_t>{serial + 1, serial + 2}));
}

TEST_F(AppConnections, ListeningTwiceOnAPortRetiresTheFirstListenerAtTheNextPoll)
{
    // Port 0 lets the system choose a free port. It is released again below so that its number can
    // be used explicitly.
    ASSERT_EQ(app.ListenOnPort(0), kNoErr);
    uint16_t port = app.GetListeners()[0]->GetPort();
    ASSERT_NE(port, 0);
    app.StopListening(port);
    app.PollSockets();
    ASSERT_EQ(app.GetListeners().GetCount(), 0);

    ASSERT_EQ(app.ListenOnPort(port), kNoErr);
    CTCPAppSocket* old = app.GetListeners()[0];
    ASSERT_EQ(app.ListenOnPort(port), kNoErr);
    ASSERT_EQ(app.GetListeners().GetCount(), 2);
    EXPECT_TRUE(old->IsFinished());
    // The retired listener has already given up its port, though it stays listed until the poll.
    EXPECT_EQ(old->GetPort(), 0);
    app.PollSockets();
    ASSERT_EQ(app.GetListeners().GetCount(), 1);
    EXPECT_EQ(app.GetListeners()[0]->GetPort(), port);
    // The new listener takes connections.
    int32_t serial = 0;
    ASSERT_EQ(app.ConnectToAddress(&serial, CAppBase::kLoopbackHost, port), kNoErr);
    EXPECT_TRUE(PollUntil([&] { return app.accepted.size() == 1; }));
}

TEST_F(AppConnections, StopListeningOnAFreePortChangesNothing)
{
    EXPECT_EQ(app.StopListening(4321), 1);
    EXPECT_EQ(app.GetListeners().GetCount(), 0);
    fCArray<PipeConnection> records;
    app.ListConnections(records);
    EXPECT_EQ(records.GetCount(), 0);
}

TEST_F(AppConnections, ARefusedConnectionIsListedAsAcceptedUntilTheNextPoll)
{
    app.refuse = 1;
    // Not deleted here: the application takes it over, and the pointer is used only before the
    // next poll.
    auto* socket = new CTCPAppSocket;
    socket->SetAccepted(1);
    app.AddIncomingConnection(socket);
    EXPECT_TRUE(socket->IsFinished());
    EXPECT_EQ(Serials(&CAppBase::ListAcceptedConnections), std::vector<int32_t>{socket->GetSerial()});
    EXPECT_TRUE(Serials(&CAppBase::ListOpenedConnections).empty());
    app.PollSockets();
    EXPECT_TRUE(Serials(&CAppBase::ListConnections).empty());

    // Over the network the refused peer sees its connection closed.
    ASSERT_EQ(app.ListenOnPort(0), kNoErr);
    uint16_t port = app.GetListeners()[0]->GetPort();
    EXPECT_TRUE(ServerClosesClient(port, [&] {
        platform::ProcessPendingEvents();
        app.PollSockets();
    }));
    // One from the direct call above and one from the network client.
    EXPECT_EQ(app.accepted.size(), 2u);
    EXPECT_EQ(app.GetConnections().GetCount(), 0);
}

TEST_F(AppConnections, MessagesReachTheApplicationWithTheAcceptedSerial)
{
    ASSERT_EQ(app.ListenOnPort(0), kNoErr);
    uint16_t port = app.GetListeners()[0]->GetPort();
    int32_t serial = 0;
    ASSERT_EQ(app.ConnectToHost(&serial, fCString(u"127.0.0.1:") + fCString(int32_t(port))), kNoErr);
    ASSERT_TRUE(PollUntil([&] { return app.accepted.size() == 1; }));
    EXPECT_EQ(app.accepted[0].host, CAppBase::kLoopbackHost);
    // Each end has its own entry: the opened list holds the connecting serial, the accepted list
    // the serial given to the callback.
    EXPECT_EQ(Serials(&CAppBase::ListOpenedConnections), std::vector<int32_t>{serial});
    EXPECT_EQ(Serials(&CAppBase::ListAcceptedConnections), std::vector<int32_t>{app.accepted[0].serial});

    fCMemFile payload;
    payload.WriteULong(5);
    EXPECT_EQ(app.SendPipeMessage(serial, 0x51, &payload), kNoErr);
    // No connection has serial -7, so the send is refused.
    EXPECT_EQ(app.SendPipeMessage(-7, 0x51, &payload), kErrBadParam);
    ASSERT_TRUE(PollUntil([&] { return app.messages.size() == 1; }));
    EXPECT_EQ(app.messages[0].serial, app.accepted[0].serial);
    EXPECT_EQ(app.messages[0].id, 0x51);
    // The four bytes of the one ULong written; the size counts the payload alone.
    EXPECT_EQ(app.messages[0].size, 4);
}

TEST_F(AppConnections, AConnectThatCannotStartIsDeletedAtTheNextPoll)
{
    // Without the platform application no endpoint can be made.
    platform::EndPlatformApplication();
    // A marker value, to show that a failed connect leaves the caller's serial untouched.
    int32_t serial = -5;
    EXPECT_EQ(app.ConnectToAddress(&serial, CAppBase::kLoopbackHost, 1), kErrNetworkLost);
    EXPECT_EQ(serial, -5);
    EXPECT_EQ(app.GetConnections().GetCount(), 1);
    app.PollSockets();
    EXPECT_EQ(app.GetConnections().GetCount(), 0);
}

} // namespace
