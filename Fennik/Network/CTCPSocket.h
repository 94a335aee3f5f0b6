#pragma once

#include <cstdint>
#include <memory>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCString.h"
#include "platform/TcpEndpoint.h"

// The state of a socket (ChangeState).
enum eTCPState : int32_t
{
    kTCPIdle = 0,
    kTCPConnecting = 1,
    kTCPFailed = 2,
    kTCPConnected = 3,
    kTCPClosed = 4,
    kTCPAborted = 5, // set only by subclasses: a transfer that ended short or failed
    kTCPListening = 6,
};

// The endpoint's "nothing to read now" result, kept as the read count's meaning.
constexpr int32_t kTCPNoData = platform::kTcpNoData;

// Starts and stops the endpoint layer; nothing to do on this platform: 0.
error InitOpenTransport();
error CloseOpenTransport();

// The framework's TCP connection over one platform endpoint (platform/TcpEndpoint.h).
// The endpoint's events arrive from the event loop and are only recorded in the
// socket's flag words; Poll, called on the main thread on every tick by the socket's
// owner, turns them into state changes and hook calls in a fixed order:
//   1. a pending state change (ChangeState),
//   2. a connect confirmation: can-send and connected set, ConnectProc,
//   3. bind complete: BindDoneProc,
//   4. connections waiting on a listener: AcceptProc for each (it calls Accept),
//   5. accepted connections: AcceptDoneProc hands over each new socket,
//   6. data arrived or the last read left more: DataProc,
//   7. the connection ended or Disconnect was called: DisconnectProc.
// Each flag is cleared before its hook runs, so an event recorded during a hook is
// served by the next Poll. Hook results are ignored by Poll.
//
// Owner calls: a client Open(port), then Connect(host, port) or ConnectToHost(name,
// port), then Poll every tick; a listener Open(port), Bind(port, host), SetListening,
// then Poll. Subclasses install the hooks and extend Poll and ChangeState.
//
// User words are whole 64-bit words, so a hook's owner may pass a pointer in one.
class CTCPSocket : public fCCmdTarget
{
public:
    using ConnectHook = error (*)(int32_t zero, int32_t result, CTCPSocket* socket);
    using SocketHook = error (*)(int32_t result, CTCPSocket* socket);
    using AcceptDoneHook = error (*)(CTCPSocket* accepted, int64_t user);
    using WordHook = error (*)(int64_t value, int64_t user);

    CTCPSocket();
    // Does what Disconnect does, cancels the socket's pending name lookups and ends
    // its endpoint, so nothing reaches a destroyed socket.
    ~CTCPSocket() override;

    // ---- virtual operations ----------------------------------------------------------
    virtual error Poll();
    virtual void ChangeState(int32_t state);
    // A new socket of the same class, or null when memory runs out.
    virtual CTCPSocket* NewInstance();
    // The answer of a name lookup (ConnectToHost): a host other than 0 starts the
    // connect to it on the stored port, then ResolvedProc(0, user); host 0 sets state
    // kTCPFailed and calls ResolveFailedProc(0, user). 0.
    virtual error OnResolved(const fCString& name, uint32_t host, int64_t user);

    // ---- calls -----------------------------------------------------------------------
    // Keeps port as the default port (a port of 0 given later means it) and makes the
    // endpoint; kErrNetworkLost when no endpoint can be made (no platform application).
    error Open(uint16_t port);
    // Listens on host:port (host 0: every local address; port 0: the default port,
    // and when that is 0 too a free port the system chooses, see GetLocalPort). The
    // endpoint's result (0, or a negative platform result); the bind-complete event
    // follows with it.
    int32_t Bind(uint16_t port, uint32_t host);
    // State kTCPListening; 0.
    error SetListening();
    // Takes the next connection waiting on this listener into a new socket of this
    // class (NewInstance), connected, which the accept-complete step of the next Poll
    // hands to AcceptDoneProc (deleted when there is none). This socket itself goes on
    // listening. 0, or kErrOutOfMemory when the new socket cannot be made.
    error Accept();
    // Starts a connect (port 0: the default port); state kTCPConnecting, and the host
    // and port given (0 kept) become the remote address. A connect that cannot start
    // keeps the endpoint's result and ends as DisconnectProc at the next Poll. 0.
    error Connect(uint32_t host, uint16_t port);
    // Ends the connection in order (queued bytes are still sent): connected and
    // more-data cleared; DisconnectProc follows at the next Poll. 0.
    error Disconnect();
    // Offers count bytes from the start of block (at most its size). Bytes taken: count
    // becomes their number, they leave the block and the unsent tail moves to its
    // start for a later call; then SentProc(count, user), whose non-zero result is
    // answered. No room now: kErrNetwork, count 0, block kept, can-send kept. A
    // failure: the result kept as the last result, can-send cleared, kErrGeneric.
    error Send(uint32_t& count, CMemBlockT<char>& block);
    // Reads at most count bytes (and at most the block's size) into block; count
    // becomes the endpoint's answer: the number read, or kTCPNoData. Any answer but
    // kTCPNoData sets more-data, so the next Poll reads again. kErrNetworkLost for an
    // endpoint error (count then holds it), else ReceivedProc(count, user)'s result.
    error Receive(uint32_t& count, CMemBlockT<char>& block);

    // ---- name connect (CResolver) -------------------------------------------------------
    // Stores the port (0: the default port) and asks the resolver for name; the
    // connect happens in OnResolved, for a dotted address before this returns, for
    // other names from a later turn of the event loop. The resolver's result.
    error ConnectToHost(const fCString& name, uint16_t port);
    // The remote host, dotted, ":" and the remote port.
    fCString GetPeerText() const;

    // ---- state -----------------------------------------------------------------------
    int32_t GetState() const { return mState; }
    int32_t GetLastResult() const { return mLastResult; }
    uint32_t GetRemoteHost() const { return mRemoteHost; }
    uint16_t GetRemotePort() const { return mRemotePort; }
    uint16_t GetDefaultPort() const { return mDefaultPort; }
    // The local port of the endpoint (a listener's port once bound), 0 without one.
    uint16_t GetLocalPort() const;
    int32_t CanSend() const { return mCanSend; }
    int32_t IsConnected() const { return mConnected; }
    int32_t HasSeenData() const { return mDataSeen; }
    uint32_t GetBytesSent() const { return mBytesSent; }
    uint32_t GetBytesReceived() const { return mBytesReceived; }
    int32_t HasMoreData() const { return mMoreData; }
    // Bytes queued in the endpoint and not yet handed to the system, at most (default
    // 1 MiB); a send beyond it answers kErrNetwork until there is room.
    void SetSendLimit(int64_t bytes);
    // Later connects are TLS with the system's certificates, and the server's
    // certificate must name hostName; a failed handshake or check fails the connect.
    error SetTLS(int32_t on, const fCString& hostName);

    // ---- hooks (null until a subclass or the owner sets them) -------------------------
    ConnectHook mConnectProc = nullptr;
    int64_t mConnectUser = 0;
    SocketHook mBindDoneProc = nullptr;
    int64_t mBindDoneUser = 0;
    AcceptDoneHook mAcceptDoneProc = nullptr;
    int64_t mAcceptDoneUser = 0;
    SocketHook mAcceptProc = nullptr;
    int64_t mAcceptUser = 0;
    SocketHook mDataProc = nullptr;
    int64_t mDataUser = 0;
    SocketHook mDisconnectProc = nullptr;
    int64_t mDisconnectUser = 0;
    WordHook mResolvedProc = nullptr;
    int64_t mResolvedUser = 0;
    WordHook mResolveFailedProc = nullptr;
    int64_t mResolveFailedUser = 0;
    WordHook mSentProc = nullptr;
    int64_t mSentUser = 0;
    WordHook mReceivedProc = nullptr;
    int64_t mReceivedUser = 0;

protected:
    // Records one endpoint event in the flag words (the notifier).
    void RecordEvent(platform::TcpEvent event, int32_t result);
    // Gives a new socket the accepted endpoint: connected, can send, state
    // kTCPConnected, remote address the peer's.
    void TakeAcceptedEndpoint(std::unique_ptr<platform::TcpEndpoint> endpoint);

    uint32_t mRemoteHost = 0;
    uint16_t mRemotePort = 0;
    int32_t mCanSend = 0;
    int32_t mConnected = 0;
    int32_t mDataSeen = 0;
    int32_t mState = kTCPIdle;
    // Event flags, set by RecordEvent and cleared by Poll.
    int32_t mConnectEvent = 0;
    int32_t mBindDoneEvent = 0;
    int32_t mListenEvent = 0;
    int32_t mAcceptDoneEvent = 0;
    int32_t mDataEvent = 0;
    int32_t mReleaseEvent = 0;
    int32_t mLastResult = 0;
    uint16_t mDefaultPort = 0;
    int32_t mStateChangePending = 0;
    int32_t mPendingState = 0;
    uint32_t mBytesSent = 0;
    uint32_t mBytesReceived = 0;
    int32_t mMoreData = 0;
    int64_t mSendLimit = 0; // 0: the endpoint's default
    int32_t mTLS = 0;
    fCString mTLSHostName;

private:
    // Hands the endpoint's events to RecordEvent.
    struct EndpointEvents : platform::TcpEndpointListener
    {
        CTCPSocket* owner = nullptr;
        void OnTcpEvent(platform::TcpEvent event, int32_t result) override
        {
            owner->RecordEvent(event, result);
        }
    };
    EndpointEvents mEvents;
    std::unique_ptr<platform::TcpEndpoint> mEndpoint;
    // Sockets accepted by this listener and not yet handed to AcceptDoneProc (owned).
    fCArray<CTCPSocket*> mAccepted;
};
