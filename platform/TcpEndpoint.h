#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The platform's TCP endpoints, over Qt Network (QTcpSocket, QSslSocket with the
// system's certificates, QTcpServer). Everything runs on the main thread: the
// endpoint's events arrive through the platform's event loop (which the tick runs)
// and are handed to the endpoint's listener, which only records them. Endpoints need
// the platform application; addresses are IPv4, host order (10.0.0.1 is 0x0A000001).
namespace platform {

// Results. 0 is success; every failure is negative.
constexpr int32_t kTcpNoData = -3162;       // nothing to read, or no room to send, now
constexpr int32_t kTcpFailed = -3200;       // any failure not named below
constexpr int32_t kTcpNotConnected = -3201; // the endpoint has no connection for this
constexpr int32_t kTcpAddressInUse = -3247;
constexpr int32_t kTcpReset = -3253; // the connection was broken
constexpr int32_t kTcpTimedOut = -3259;
constexpr int32_t kTcpRefused = -3260;
constexpr int32_t kTcpUnreachable = -3264;
constexpr int32_t kTcpTlsFailed = -3290; // handshake or certificate failure

enum class TcpEvent : int32_t
{
    kConnectDone, // a connect ended: result 0 connected, else why it failed
    kData,        // bytes are waiting to be read
    kReleased,    // the peer closed (result 0) or the connection broke; sent once the
                  // bytes that came before it have been read
    kIncoming,    // a listening endpoint has a connection waiting (TakeIncoming)
};

// Receives an endpoint's events on the main thread, from inside the event loop or,
// for kReleased, from inside Receive.
class TcpEndpointListener
{
public:
    virtual void OnTcpEvent(TcpEvent event, int32_t result) = 0;

protected:
    ~TcpEndpointListener() = default;
};

class TcpEndpoint
{
public:
    // True when endpoints can work: the platform application exists.
    static bool IsAvailable();

    explicit TcpEndpoint(TcpEndpointListener* listener);
    // Ends the endpoint: no event reaches the listener afterwards. A connection is
    // closed in order, its queued bytes still sent in the background (at most 10
    // seconds); a listening endpoint stops listening at once.
    ~TcpEndpoint();
    TcpEndpoint(const TcpEndpoint&) = delete;
    TcpEndpoint& operator=(const TcpEndpoint&) = delete;

    // Starts a connect to host:port; the answer comes as kConnectDone. With tls the
    // connection is TLS with the system's certificates, and the server's certificate
    // must name tlsHostName (UTF-16). 0 when under way, kTcpUnreachable for host 0,
    // kTcpFailed when the endpoint is already in use.
    int32_t Connect(uint32_t host, uint16_t port, bool tls = false, const std::u16string& tlsHostName = {});
    // Listens on host:port (host 0: every local address; port 0: a free port the
    // system chooses). 0, kTcpAddressInUse, or kTcpFailed.
    int32_t Listen(uint32_t host, uint16_t port);
    // The next connection waiting on a listening endpoint as a connected endpoint
    // that reports to listener; null when none is waiting.
    std::unique_ptr<TcpEndpoint> TakeIncoming(TcpEndpointListener* listener);

    // Queues up to count bytes for sending, at most what the send limit leaves room
    // for: the number taken (> 0), kTcpNoData when there is no room now, or
    // kTcpNotConnected.
    int64_t Send(const void* bytes, int64_t count);
    // Reads up to count bytes: the number read (> 0), or kTcpNoData when none are
    // waiting (also once the connection has ended).
    int64_t Receive(void* bytes, int64_t count);
    // Closes in order: queued bytes are still sent; no further event is reported.
    void Disconnect();

    // Bytes queued for sending and not yet handed to the system, at most (default
    // 1 MiB); bytes read from the system ahead of Receive, at most (default 256 KiB).
    // A slow peer thus never makes either grow without bound.
    void SetSendLimit(int64_t bytes);
    void SetReceiveLimit(int64_t bytes);

    uint16_t LocalPort() const;
    uint32_t PeerHost() const;
    uint16_t PeerPort() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace platform
