/*
 * Wraps a Qt socket or server as an endpoint that tells its listener about connecting, data and
 * release. Connect, Listen or TakeIncoming gives an endpoint its one socket or server; Watch ties
 * the socket's signals to Impl, whose flags decide which events go out. The connect result is
 * reported once, and a release waits until Receive has emptied the socket. On destruction the
 * signal context goes first, then the socket passes to SocketRetirer, which lets queued bytes
 * drain for a limited time.
 */
#include "platform/TcpEndpoint.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMetaObject>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace platform {

namespace {

constexpr int64_t kDefaultSendLimit = int64_t(1) << 20;
constexpr int64_t kDefaultReceiveLimit = int64_t(256) << 10;
constexpr int kRetireTimeoutMs = 10000;

int32_t MapSocketError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        // The peer closing is a normal end, not an error. Callers for which 0 would read as
        // success replace it with kTcpFailed.
        return 0;
    case QAbstractSocket::ConnectionRefusedError:
        return kTcpRefused;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
        return kTcpUnreachable;
    case QAbstractSocket::SocketTimeoutError:
        return kTcpTimedOut;
    case QAbstractSocket::AddressInUseError:
        return kTcpAddressInUse;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return kTcpTlsFailed;
    default:
        return kTcpFailed;
    }
}

// Sockets whose owner is gone but whose queued bytes are still going out. They are
// kept here until they close (or their time is up) and deleted from the loop, never
// inside their own signal; whatever is left goes when the platform application ends.
class SocketRetirer
{
public:
    static void Retire(QTcpSocket* socket)
    {
        // Without the platform application no byte can go out any more.
        if (!QCoreApplication::instance()) {
            socket->abort();
            delete socket;
            return;
        }
        // Closes only after the queued bytes are written. With nothing left to send the socket may
        // be unconnected at once and is deleted here; otherwise it is parked, and this class owns
        // it from then on.
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            delete socket;
            return;
        }
        SocketRetirer& self = Get();
        self.mSockets.push_back(socket);
        QObject::connect(socket, &QAbstractSocket::disconnected, self.mContext,
                         [] { Get().ScheduleSweep(); });
        // The socket is the timer's context, so deleting it earlier also cancels the callback.
        // When the time is up, abort drops the bytes still unsent.
        QTimer::singleShot(kRetireTimeoutMs, socket, [socket] {
            socket->abort();
            Get().ScheduleSweep();
        });
    }

private:
    static SocketRetirer& Get()
    {
        static SocketRetirer retirer;
        // DeleteAll resets mContext to null, so a later application object gets a new context and
        // its own post routine.
        if (!retirer.mContext) {
            retirer.mContext = new QObject;
            qAddPostRoutine(&SocketRetirer::DeleteAll);
        }
        return retirer;
    }

    void ScheduleSweep()
    {
        QMetaObject::invokeMethod(
            mContext, [] { Get().Sweep(); }, Qt::QueuedConnection);
    }

    void Sweep()
    {
        auto closed = [](QTcpSocket* s) { return s->state() == QAbstractSocket::UnconnectedState; };
        std::vector<QTcpSocket*> done;
        for (QTcpSocket* s : mSockets) {
            if (closed(s))
                done.push_back(s);
        }
        // The closed sockets were copied to done first, because remove_if leaves unspecified
        // values at the tail; they are deleted once the list no longer holds them.
        mSockets.erase(std::remove_if(mSockets.begin(), mSockets.end(), closed), mSockets.end());
        for (QTcpSocket* s : done)
            delete s;
    }

    // Runs while the platform application is destroyed.
    static void DeleteAll()
    {
        SocketRetirer& self = Get();
        for (QTcpSocket* s : self.mSockets) {
            // abort can emit disconnected, which only queues a sweep on mContext and so leaves
            // this loop's list alone. Deleting mContext afterwards drops that sweep.
            s->abort();
            delete s;
        }
        self.mSockets.clear();
        delete self.mContext;
        self.mContext = nullptr;
    }

    QObject* mContext = nullptr;
    std::vector<QTcpSocket*> mSockets;
};

} // namespace

struct TcpEndpoint::Impl
{
    TcpEndpointListener* listener = nullptr;
    QTcpSocket* socket = nullptr; // owned
    QTcpServer* server = nullptr; // owned
    // The context of every connection to the socket's and server's signals: deleted
    // first, so no signal reaches an endpoint that is going.
    QObject* context = nullptr;
    int64_t sendLimit = kDefaultSendLimit;
    int64_t receiveLimit = kDefaultReceiveLimit;
    int32_t lastError = 0;
    bool connectReported = false; // kConnectDone was sent
    bool connected = false;       // ... with result 0
    bool tls = false;
    bool closing = false; // Disconnect was called: no more events
    bool releaseWaiting = false;
    int32_t releaseResult = 0;

    void Report(TcpEvent event, int32_t result)
    {
        if (!closing && listener)
            listener->OnTcpEvent(event, result);
    }

    void ReportConnect(int32_t result)
    {
        // A failed attempt can arrive both as an error and as a state change; the first one is
        // reported and the other ignored. The flags are set before the listener runs, so its calls
        // back find the new state.
        if (connectReported)
            return;
        connectReported = true;
        connected = result == 0;
        Report(TcpEvent::kConnectDone, result);
    }

    // The connection ended: reported once its bytes have all been read.
    void OnClosed()
    {
        if (!connected) {
            // The state may change before the error is announced: ask the socket.
            int32_t result = lastError ? lastError : (socket ? MapSocketError(socket->error()) : 0);
            // A peer that closes before the connection is made maps to 0, which would read as
            // success.
            ReportConnect(result ? result : kTcpFailed);
            return;
        }
        if (releaseWaiting || closing)
            return;
        releaseResult = lastError;
        // With 300 bytes unread the release is held back: Receive hands out the 300, and the next
        // call, finding nothing, reports kReleased with the result stored here.
        if (socket && socket->bytesAvailable() > 0) {
            releaseWaiting = true;
            return;
        }
        connected = false;
        Report(TcpEvent::kReleased, releaseResult);
    }

    void Watch(QTcpSocket* s)
    {
        // Callers set tls and receiveLimit before this, since both are used here, and Connect
        // calls it before connecting so that no signal is missed.
        socket = s;
        // Once this buffer is full Qt stops reading from the network, and TCP's flow control slows
        // the peer down.
        socket->setReadBufferSize(receiveLimit);
        if (tls) {
            auto* ssl = static_cast<QSslSocket*>(socket);
            // A TLS connection counts as made only after the handshake, so the plain connected
            // signal is not used. The cast holds because Connect creates a QSslSocket whenever it
            // sets tls.
            QObject::connect(ssl, &QSslSocket::encrypted, context, [this] { ReportConnect(0); });
        } else {
            QObject::connect(socket, &QAbstractSocket::connected, context, [this] { ReportConnect(0); });
        }
        QObject::connect(socket, &QIODevice::readyRead, context, [this] { Report(TcpEvent::kData, 0); });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, context,
                         [this](QAbstractSocket::SocketError e) {
                             // On a live connection the error is only stored; OnClosed passes it
                             // on as the release result.
                             lastError = MapSocketError(e);
                             if (!connected)
                                 ReportConnect(lastError ? lastError : kTcpFailed);
                         });
        QObject::connect(socket, &QAbstractSocket::stateChanged, context,
                         [this](QAbstractSocket::SocketState s) {
                             if (s == QAbstractSocket::UnconnectedState)
                                 OnClosed();
                         });
    }
};

bool TcpEndpoint::IsAvailable()
{
    return QCoreApplication::instance() != nullptr;
}

TcpEndpoint::TcpEndpoint(TcpEndpointListener* listener) : mImpl(std::make_unique<Impl>())
{
    mImpl->listener = listener;
    mImpl->context = new QObject;
}

TcpEndpoint::~TcpEndpoint()
{
    mImpl->closing = true;
    // Has to come before the socket is retired: closing it emits signals whose handlers use mImpl,
    // and deleting the context disconnects them.
    delete mImpl->context;
    if (mImpl->socket)
        SocketRetirer::Retire(mImpl->socket);
    if (mImpl->server) {
        mImpl->server->close();
        delete mImpl->server;
    }
}

int32_t TcpEndpoint::Connect(uint32_t host, uint16_t port, bool tls, const std::u16string& tlsHostName)
{
    if (mImpl->socket || mImpl->server)
        return kTcpFailed;
    if (host == 0)
        return kTcpUnreachable;
    mImpl->tls = tls;
    if (tls) {
        if (!QSslSocket::supportsSsl())
            return kTcpTlsFailed;
        auto* ssl = new QSslSocket;
        mImpl->Watch(ssl);
        // The system's certificates and the peer's name are checked by default; any
        // error fails the handshake.
        QString name = QString::fromUtf16(tlsHostName.data(), qsizetype(tlsHostName.size()));
        ssl->connectToHostEncrypted(QHostAddress(host).toString(), port, name);
    } else {
        mImpl->Watch(new QTcpSocket);
        mImpl->socket->connectToHost(QHostAddress(host), port);
    }
    return 0;
}

int32_t TcpEndpoint::Listen(uint32_t host, uint16_t port)
{
    if (mImpl->socket || mImpl->server)
        return kTcpFailed;
    auto* server = new QTcpServer;
    // Host 0 listens on all IPv4 interfaces. With port 0 the system picks a free port, which
    // LocalPort then tells.
    QHostAddress address = host ? QHostAddress(host) : QHostAddress(QHostAddress::AnyIPv4);
    if (!server->listen(address, port)) {
        int32_t result = MapSocketError(server->serverError());
        delete server;
        return result ? result : kTcpFailed;
    }
    mImpl->server = server;
    QObject::connect(server, &QTcpServer::newConnection, mImpl->context,
                     [impl = mImpl.get()] { impl->Report(TcpEvent::kIncoming, 0); });
    return 0;
}

std::unique_ptr<TcpEndpoint> TcpEndpoint::TakeIncoming(TcpEndpointListener* listener)
{
    if (!mImpl->server || !mImpl->server->hasPendingConnections())
        return nullptr;
    QTcpSocket* socket = mImpl->server->nextPendingConnection();
    if (!socket)
        return nullptr;
    // The server is the socket's parent and would delete it along with itself; from here the new
    // endpoint owns it.
    socket->setParent(nullptr);
    auto endpoint = std::make_unique<TcpEndpoint>(listener);
    endpoint->mImpl->receiveLimit = mImpl->receiveLimit;
    endpoint->mImpl->Watch(socket);
    endpoint->mImpl->connectReported = true;
    endpoint->mImpl->connected = true;
    // The peer may have gone before Watch connected the signals, so the closing is handled by
    // hand. If no bytes wait, the listener gets kReleased before the caller has the endpoint.
    if (socket->state() != QAbstractSocket::ConnectedState)
        endpoint->mImpl->OnClosed();
    return endpoint;
}

int64_t TcpEndpoint::Send(const void* bytes, int64_t count)
{
    QTcpSocket* socket = mImpl->socket;
    if (!socket || mImpl->closing || socket->state() != QAbstractSocket::ConnectedState)
        return kTcpNotConnected;
    if (count <= 0)
        return kTcpNoData;
    // A send may be taken in part: with a limit of 1048576 and 1000000 bytes queued, 100000 more
    // are cut to 48576, and the caller has to offer the rest again.
    int64_t room = mImpl->sendLimit - socket->bytesToWrite();
    if (room <= 0)
        return kTcpNoData;
    int64_t n = socket->write(static_cast<const char*>(bytes), std::min(count, room));
    return n > 0 ? n : (n == 0 ? kTcpNoData : kTcpFailed);
}

int64_t TcpEndpoint::Receive(void* bytes, int64_t count)
{
    QTcpSocket* socket = mImpl->socket;
    if (!socket || count <= 0)
        return kTcpNoData;
    int64_t n = socket->read(static_cast<char*>(bytes), count);
    if (n > 0)
        return n;
    if (mImpl->releaseWaiting && socket->bytesAvailable() == 0) {
        // Both flags are cleared before the report, so a Receive made from inside the listener
        // does not report the release twice.
        mImpl->releaseWaiting = false;
        mImpl->connected = false;
        mImpl->Report(TcpEvent::kReleased, mImpl->releaseResult);
    }
    return kTcpNoData;
}

void TcpEndpoint::Disconnect()
{
    // Never reset: the endpoint stays silent from here on, even about its own closing, while bytes
    // already queued still go out.
    mImpl->closing = true;
    if (mImpl->socket && mImpl->socket->state() != QAbstractSocket::UnconnectedState)
        mImpl->socket->disconnectFromHost();
    if (mImpl->server)
        mImpl->server->close();
}

void TcpEndpoint::SetSendLimit(int64_t bytes)
{
    // A limit of 0 would leave no room for any send.
    mImpl->sendLimit = std::max<int64_t>(bytes, 1);
}

void TcpEndpoint::SetReceiveLimit(int64_t bytes)
{
    // At least 1, because Qt takes a read buffer size of 0 as unlimited.
    mImpl->receiveLimit = std::max<int64_t>(bytes, 1);
    if (mImpl->socket)
        mImpl->socket->setReadBufferSize(mImpl->receiveLimit);
}

uint16_t TcpEndpoint::LocalPort() const
{
    if (mImpl->server)
        return mImpl->server->serverPort();
    return mImpl->socket ? mImpl->socket->localPort() : 0;
}

uint32_t TcpEndpoint::PeerHost() const
{
    return mImpl->socket ? mImpl->socket->peerAddress().toIPv4Address() : 0;
}

uint16_t TcpEndpoint::PeerPort() const
{
    return mImpl->socket ? mImpl->socket->peerPort() : 0;
}

} // namespace platform
