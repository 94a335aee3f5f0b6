/*
 * Wraps a platform TCP endpoint as a socket driven by polling. RecordEvent only notes what the
 * endpoint reports, in flags and a pending state; Poll later applies the state and calls the
 * hooks, so connect, accept, data and disconnect hooks run from Poll. Open must come before Bind
 * or Connect, which fail without an endpoint. Calls such as Bind, Connect and Disconnect set the
 * same flags themselves, so their outcome reaches the owner by the same path.
 */
#include "Fennik/Network/CTCPSocket.h"

#include <cstring>
#include <new>
#include <string>

#include "Fennik/Network/CResolver.h"

error InitOpenTransport()
{
    return kNoErr;
}

error CloseOpenTransport()
{
    return kNoErr;
}

CTCPSocket::CTCPSocket()
{
    // Open and Accept give endpoints the address of mEvents, so the owner is set before any
    // endpoint exists.
    mEvents.owner = this;
}

CTCPSocket::~CTCPSocket()
{
    mConnected = 0;
    mMoreData = 0;
    // A lookup answered after this point would call OnResolved on a deleted socket.
    gResolver->CancelSocket(this);
    // Accepted sockets that Poll has not yet handed over still belong to this one.
    for (CTCPSocket* accepted : mAccepted)
        delete accepted;
    mAccepted.RemoveAll();
    // Destroys the endpoint while mEvents, to which it was given a pointer, still exists.
    mEndpoint.reset();
}

// ---- events ---------------------------------------------------------------------------

void CTCPSocket::RecordEvent(platform::TcpEvent event, int32_t result)
{
    // Events of one kind that arrive between two Polls merge into one flag, and mPendingState
    // keeps only the latest state.
    switch (event) {
    case platform::TcpEvent::kConnectDone:
        if (result == 0) {
            mPendingState = kTCPConnected;
        } else {
            mLastResult = result;
            mPendingState = kTCPFailed;
        }
        mStateChangePending = 1;
        // Set for success and failure alike, so the connect hook has to look at the state.
        mConnectEvent = 1;
        break;
    case platform::TcpEvent::kData:
        mLastResult = result;
        mDataEvent = 1;
        mDataSeen = 1;
        break;
    case platform::TcpEvent::kReleased:
        mPendingState = result ? kTCPFailed : kTCPClosed;
        mStateChangePending = 1;
        mLastResult = result;
        mReleaseEvent = 1;
        mConnected = 0;
        break;
    case platform::TcpEvent::kIncoming:
        mListenEvent = 1;
        mLastResult = result;
        break;
    }
}

error CTCPSocket::Poll()
{
    // The state is applied before the hooks so that they see it. Each flag is cleared before its
    // hook runs, so an event recorded during the call is kept. Poll goes on reading members after
    // a hook returns, so a hook must not delete this socket.
    if (mStateChangePending) {
        mStateChangePending = 0;
        ChangeState(mPendingState);
    }
    if (mConnectEvent) {
        mConnectEvent = 0;
        mCanSend = 1;
        mConnected = 1;
        if (mConnectProc)
            mConnectProc(0, mLastResult, this);
    }
    if (mBindDoneEvent) {
        mBindDoneEvent = 0;
        if (mBindDoneProc)
            mBindDoneProc(mLastResult, this);
    }
    if (mListenEvent) {
        mListenEvent = 0;
        // Every waiting connection is offered; without AcceptProc they stay waiting.
        int32_t before = -1;
        // Stops when a call adds nothing to mAccepted. With two connections waiting, the count
        // goes 0, 1, 2, 2: three calls, the last finding none.
        while (mAcceptProc && mEndpoint && mAccepted.GetCount() != before) {
            before = mAccepted.GetCount();
            mAcceptProc(mLastResult, this);
        }
    }
    if (mAcceptDoneEvent) {
        mAcceptDoneEvent = 0;
        while (mAccepted.GetCount() > 0) {
            CTCPSocket* accepted = mAccepted[0];
            // Taken off the list first: from here the hook owns the socket, and without a hook it
            // is deleted.
            mAccepted.RemoveAt(0);
            if (mAcceptDoneProc)
                mAcceptDoneProc(accepted, mAcceptDoneUser);
            else
                delete accepted;
        }
    }
    // mMoreData asks for another read without a new event. Receive sets it after each read that
    // did not report "no data", so reading goes on over later Polls until the endpoint is drained.
    if (mDataEvent || mMoreData) {
        mDataEvent = 0;
        mDataSeen = 1;
        if (mDataProc)
            mDataProc(mLastResult, this);
    }
    // Comes after the data step so that a Disconnect made by the data hook is reported in the same
    // Poll.
    if (mReleaseEvent) {
        mReleaseEvent = 0;
        // A close recorded by the read above brings its state with it.
        if (mStateChangePending) {
            mStateChangePending = 0;
            ChangeState(mPendingState);
        }
        if (mDisconnectProc)
            mDisconnectProc(mLastResult, this);
    }
    // The hooks' answers are not passed on.
    return kNoErr;
}

void CTCPSocket::ChangeState(int32_t state)
{
    mState = state;
}

CTCPSocket* CTCPSocket::NewInstance()
{
    return new CTCPSocket;
}

error CTCPSocket::OnResolved(const fCString& /*name*/, uint32_t host, int64_t /*user*/)
{
    if (host != 0) {
        // mRemotePort was set by ConnectToHost before the lookup. The hook below reports only that
        // the name resolved; a failed connect shows up in a later Poll.
        Connect(host, mRemotePort);
        if (mResolvedProc)
            mResolvedProc(0, mResolvedUser);
    } else {
        // No connect event is recorded for an unresolved name, so the owner learns of it from this
        // state change and mResolveFailedProc, not from mConnectProc.
        ChangeState(kTCPFailed);
        if (mResolveFailedProc)
            mResolveFailedProc(0, mResolveFailedUser);
    }
    return kNoErr;
}

// ---- calls ----------------------------------------------------------------------------

error CTCPSocket::Open(uint16_t port)
{
    // Updated even when the endpoint already exists, so a second Open only changes the default
    // port.
    mDefaultPort = port;
    if (mEndpoint)
        return kNoErr;
    if (!platform::TcpEndpoint::IsAvailable())
        return kErrNetworkLost;
    mEndpoint.reset(new (std::nothrow) platform::TcpEndpoint(&mEvents));
    if (!mEndpoint)
        return kErrNetworkLost;
    // Applies a limit that was set before there was an endpoint.
    if (mSendLimit > 0)
        mEndpoint->SetSendLimit(mSendLimit);
    return kNoErr;
}

int32_t CTCPSocket::Bind(uint16_t port, uint32_t host)
{
    int32_t result = mEndpoint ? mEndpoint->Listen(host, port ? port : mDefaultPort) : platform::kTcpFailed;
    mLastResult = result;
    // Success or failure is reported to the bind hook by the next Poll; the result is also
    // returned here.
    mBindDoneEvent = 1;
    return result;
}

error CTCPSocket::SetListening()
{
    // Only the state changes here; the endpoint began to listen in Bind.
    ChangeState(kTCPListening);
    return kNoErr;
}

error CTCPSocket::Accept()
{
    if (!mEndpoint)
        return kNoErr;
    // The new socket must exist first, because TakeIncoming needs its mEvents. If no connection is
    // waiting it is deleted again and the answer is still kNoErr.
    CTCPSocket* accepted = NewInstance();
    if (!accepted)
        return kErrOutOfMemory;
    std::unique_ptr<platform::TcpEndpoint> endpoint = mEndpoint->TakeIncoming(&accepted->mEvents);
    if (!endpoint) {
        delete accepted;
        return kNoErr;
    }
    accepted->mDefaultPort = mDefaultPort;
    if (mSendLimit > 0)
        endpoint->SetSendLimit(mSendLimit);
    accepted->TakeAcceptedEndpoint(std::move(endpoint));
    if (mAccepted.Add(accepted) != kNoErr) {
        delete accepted;
        return kErrOutOfMemory;
    }
    mAcceptDoneEvent = 1;
    return kNoErr;
}

void CTCPSocket::TakeAcceptedEndpoint(std::unique_ptr<platform::TcpEndpoint> endpoint)
{
    mEndpoint = std::move(endpoint);
    mRemoteHost = mEndpoint->PeerHost();
    mRemotePort = mEndpoint->PeerPort();
    // Set directly, since an accepted connection does not go through the connect step of Poll.
    mCanSend = 1;
    mConnected = 1;
    // Bytes may have come before the endpoint reported to this socket: read once.
    mMoreData = 1;
    ChangeState(kTCPConnected);
}

error CTCPSocket::Connect(uint32_t host, uint16_t port)
{
    uint16_t target = port ? port : mDefaultPort;
    std::u16string tlsHost(mTLSHostName.GetText(), size_t(mTLSHostName.GetLength()));
    int32_t result = mEndpoint ? mEndpoint->Connect(host, target, mTLS != 0, tlsHost) : platform::kTcpFailed;
    // kTCPNoData counts as a connect still under way, not as a failure.
    if (result == 0 || result == kTCPNoData) {
        ChangeState(kTCPConnecting);
        mRemoteHost = host;
        mRemotePort = port;
        return kNoErr;
    }
    // A connect that cannot start also returns kNoErr; the owner hears of it through the
    // disconnect hook, with mLastResult holding the reason.
    mLastResult = result;
    mConnected = 0;
    mMoreData = 0;
    if (mEndpoint)
        mEndpoint->Disconnect();
    mReleaseEvent = 1;
    return kNoErr;
}

error CTCPSocket::Disconnect()
{
    mConnected = 0;
    mMoreData = 0;
    if (mEndpoint)
        mEndpoint->Disconnect();
    // The hook is not called from here but from the next Poll, or later in the current one.
    mReleaseEvent = 1;
    return kNoErr;
}

error CTCPSocket::Send(uint32_t& count, CMemBlockT<char>& block)
{
    // On entry count is the most to send, on return the bytes taken.
    uint32_t offered = count < block.count ? count : block.count;
    int64_t taken = mEndpoint ? mEndpoint->Send(block.data, offered) : platform::kTcpNotConnected;
    // Nothing was taken, but the connection still stands: the block and mCanSend are unchanged, so
    // the caller can try again.
    if (taken == kTCPNoData) {
        count = 0;
        return kErrNetwork;
    }
    if (taken <= 0) {
        count = 0;
        mLastResult = int32_t(taken);
        mCanSend = 0;
        return kErrGeneric;
    }
    count = uint32_t(taken);
    mBytesSent += count;
    // The unsent tail stays for the next call.
    uint32_t left = block.count - count;
    if (left > 0)
        std::memmove(block.data, block.data + count, left);
    block.Resize(left, 0);
    // The hook's answer becomes the result although the bytes are already sent and gone from the
    // block.
    if (mSentProc)
        return mSentProc(int64_t(count), mSentUser);
    return kNoErr;
}

error CTCPSocket::Receive(uint32_t& count, CMemBlockT<char>& block)
{
    // Cleared first, so an error or "no data" leaves no further read pending.
    mMoreData = 0;
    uint32_t wanted = count < block.count ? count : block.count;
    int64_t result = mEndpoint ? mEndpoint->Receive(block.data, wanted) : kTCPNoData;
    count = uint32_t(int32_t(result));
    // A negative result or one above what was asked for is a lost connection; count is then not a
    // usable length.
    if (result != kTCPNoData && (result < 0 || result > int64_t(wanted)))
        return kErrNetworkLost;
    if (result != kTCPNoData)
        mMoreData = 1;
    else
        count = uint32_t(kTCPNoData);
    if (result > 0)
        mBytesReceived += uint32_t(result);
    if (mReceivedProc)
        return mReceivedProc(int64_t(int32_t(count)), mReceivedUser);
    return kNoErr;
}

void CTCPSocket::SetSendLimit(int64_t bytes)
{
    // Kept as well as applied, so an endpoint opened later gets it too.
    mSendLimit = bytes;
    if (mEndpoint)
        mEndpoint->SetSendLimit(bytes);
}

error CTCPSocket::SetTLS(int32_t on, const fCString& hostName)
{
    // Only stored here; Connect reads both values, so this must be called before it.
    mTLS = on;
    return mTLSHostName.Assign(hostName);
}

uint16_t CTCPSocket::GetLocalPort() const
{
    return mEndpoint ? mEndpoint->LocalPort() : 0;
}

// ---- name connect -----------------------------------------------------------------------

error CTCPSocket::ConnectToHost(const fCString& name, uint16_t port)
{
    // Set before Resolve, because a dotted name calls back inside that call and OnResolved
    // connects to this port.
    mRemotePort = port ? port : mDefaultPort;
    return gResolver->Resolve(this, name, SocketResolveCallback, 0);
}

fCString CTCPSocket::GetPeerText() const
{
    fCString text = FormatDottedQuad(mRemoteHost);
    text += u":";
    text.AppendInteger(int32_t(mRemotePort));
    return text;
}
