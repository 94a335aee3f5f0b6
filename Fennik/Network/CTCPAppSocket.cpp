/*
 * Frames messages over a polled TCP connection. On the way out, QueueMessage builds each message
 * whole in memory, FillSendBlock cuts the queue into pieces and Poll sends them. On the way in,
 * the base class's Poll calls the hooks set by InstallProcs: OnData reads a piece and TakeBytes
 * runs it through ReadHeader and DeliverMessage. The hooks must be installed before the first
 * Poll, which is why each opening method starts with InstallProcs. mFinished stops sending and the
 * reading of new headers, and mRefused marks a pipe closed over a bad header.
 */
#include "Fennik/Network/CTCPAppSocket.h"

#include <algorithm>
#include <cstring>

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Network/CResolver.h"

CPipeHost* gPipeHost = nullptr;

namespace {

uint32_t ReadWord(const uint8_t* p)
{
    // Built byte by byte, so neither the machine's byte order nor the alignment of p matters: 6A
    // 74 91 FB gives 0xFB91746A. The casts come before the shifts so that a high byte never shifts
    // into the sign of an int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

CTCPAppSocket::CTCPAppSocket() = default;

CTCPAppSocket::~CTCPAppSocket()
{
    // Entries before mQueueHead have already become mCurrent and may be deleted, so the loop
    // starts at the head.
    for (int32_t i = mQueueHead; i < mSendQueue.GetCount(); ++i)
        delete mSendQueue[i];
    mSendQueue.RemoveAll();
    delete mCurrent;
}

CTCPSocket* CTCPAppSocket::NewInstance()
{
    // The base class's Accept creates its sockets through this method, which is what makes the
    // cast of the accepted socket in OnAcceptDone valid.
    return new CTCPAppSocket;
}

void CTCPAppSocket::ChangeState(int32_t state)
{
    // The base stores the state first, so the hook already sees it in GetState. A failing hook is
    // reported but does not undo the change.
    CTCPSocket::ChangeState(state);
    if (mStateProc) {
        error result = mStateProc(this, state);
        if (result != kNoErr)
            ReportError(result,
                        "Fennik data pipe session failed state change callback - CTCPAppSocket::ChangeState");
    }
}

// ---- opening ----------------------------------------------------------------------------

void CTCPAppSocket::InstallProcs()
{
    // The user word carries the pipe itself. OnAcceptDone turns it back into the listener from
    // which an accepted pipe takes its settings.
    int64_t self = MessageArg(this);
    mConnectProc = &CTCPAppSocket::OnConnect;
    mConnectUser = self;
    mBindDoneProc = [](int32_t, CTCPSocket*) -> error { return kNoErr; };
    mBindDoneUser = self;
    mAcceptDoneProc = &CTCPAppSocket::OnAcceptDone;
    mAcceptDoneUser = self;
    // Takes one waiting connection per call; the base class's Poll repeats the call until no more
    // are added.
    mAcceptProc = [](int32_t, CTCPSocket* socket) -> error { return socket->Accept(); };
    mAcceptUser = self;
    mDataProc = &CTCPAppSocket::OnData;
    mDataUser = self;
    mDisconnectProc = &CTCPAppSocket::OnDisconnect;
    mDisconnectUser = self;
}

error CTCPAppSocket::OpenListener(uint16_t port)
{
    // This opens the endpoint and notes the port but does not bind it; the caller still has to
    // call Bind.
    InstallProcs();
    if (error result = Open(port))
        return result;
    mPort = port;
    return kNoErr;
}

error CTCPAppSocket::ConnectToAddress(uint32_t host, uint16_t port)
{
    mPeerName = FormatDottedQuad(host);
    InstallProcs();
    if (error result = Open(port))
        return result;
    Connect(host, port);
    mPort = port;
    // The hook tells that a connect was started, not that it succeeded; the outcome arrives
    // through a later Poll.
    return mOpenedProc ? mOpenedProc(this) : kNoErr;
}

error CTCPAppSocket::ConnectToHost(const fCString& text)
{
    fCString host;
    uint16_t port = 0;
    SplitHostPort(text, host, port);
    // SplitHostPort gives 0 for a missing port and for ":0" alike, so both take the default.
    if (port == 0)
        port = kDefaultPort;
    mPeerName = host;
    InstallProcs();
    if (error result = Open(port))
        return result;
    // For a dotted host the connect has already been tried when this returns; for a name that
    // needs a lookup it happens once the answer comes.
    if (error result = CTCPSocket::ConnectToHost(host, port))
        return result;
    mPort = port;
    return mOpenedProc ? mOpenedProc(this) : kNoErr;
}

// ---- sending ----------------------------------------------------------------------------

error CTCPAppSocket::WriteMessage(fCMemFile& out, uint32_t id, fCMemFile* payload)
{
    uint32_t length = payload ? uint32_t(payload->GetSize()) : 0;
    for (uint32_t word : {kMarker1, id, kMarker2, length, kMarker3}) {
        if (error result = out.WriteULong(word))
            return result;
    }
    return length > 0 ? out.WriteBytes(payload->GetData(), length) : kNoErr;
}

error CTCPAppSocket::QueueMessage(uint32_t id, fCMemFile* payload)
{
    auto* message = new fCMemFile;
    if (!message || !message->IsOpen()) {
        delete message;
        return kErrObjectCreation;
    }
    // The whole message in one block, made once.
    uint64_t bytes = uint64_t(kHeaderSize) + (payload ? uint32_t(payload->GetSize()) : 0) + 1;
    // The sum is made in 64 bits so that a length near 4 GiB cannot wrap; such a message skips the
    // advance sizing. A 100-byte payload asks for 20 + 100 + 1 = 121 bytes.
    if (bytes <= UINT32_MAX)
        message->GetBlock()->Resize(uint32_t(bytes), 0);
    error result = WriteMessage(*message, id, payload);
    // FillSendBlock sends what lies between the file position and the end, so the position must be
    // back at the start.
    if (result == kNoErr)
        result = message->Rewind();
    // The queue owns the message only if Add succeeds; otherwise it is deleted below. The payload
    // object stays the caller's.
    if (result == kNoErr && mSendQueue.Add(message) != kNoErr)
        result = kErrOutOfMemory;
    if (result != kNoErr)
        delete message;
    return result;
}

bool CTCPAppSocket::TakeQueuedMessage()
{
    if (mQueueHead >= mSendQueue.GetCount())
        return false;
    // Callers get here only when the current message has been read to its end, or when there is
    // none.
    delete mCurrent;
    mCurrent = mSendQueue[mQueueHead++];
    mSending = 1;
    // The taken entries leave the array in one move once they are many, or all.
    if (mQueueHead == mSendQueue.GetCount() ||
        (mQueueHead >= 1024 && mQueueHead * 2 >= mSendQueue.GetCount())) {
        // Waiting until half the array is taken means that no removal moves more entries than were
        // taken since the last one. With 1024 taken of 2000 the array is cut at once; of 3000,
        // only at 1500.
        mSendQueue.RemoveAt(0, mQueueHead);
        mQueueHead = 0;
    }
    return true;
}

error CTCPAppSocket::FillSendBlock()
{
    // A block that still holds bytes is the unsent tail of the last piece and must go out before
    // anything new.
    if (mSendBlock.count > 0)
        return kNoErr;
    // One piece of at most 64000 bytes: the rest of the current message, and while
    // room is left the messages queued behind it, so small messages share a send.
    if (!mSendBlock.Resize(kPieceSize, 0))
        return kErrOutOfMemory;
    uint32_t filled = 0;
    error result = kNoErr;
    while (filled < kPieceSize && result == kNoErr) {
        int64_t left = mCurrent ? mCurrent->GetSize() - mCurrent->GetFilePos() : 0;
        if (left <= 0) {
            // TakeQueuedMessage sets this again if there is a next message. If not, it stays 0,
            // which makes Poll look at the queue next time.
            mSending = 0;
            if (!TakeQueuedMessage())
                break;
            continue;
        }
        // With messages of 100000 and 50000 bytes queued, the first piece is 64000 bytes of the
        // first message; the second is its last 36000 and 28000 of the next.
        uint32_t n = uint32_t(std::min<int64_t>(left, kPieceSize - filled));
        result = mCurrent->ReadBytes(mSendBlock.data + filled, n);
        filled += n;
    }
    // Cut to the bytes really filled, since Poll sends the whole block; after a failed read it is
    // emptied so that no partial piece goes out.
    mSendBlock.Resize(result == kNoErr ? filled : 0, 0);
    return result;
}

error CTCPAppSocket::Poll()
{
    // Only an idle pipe needs starting here; while a message is under way, the refill after each
    // send keeps the block filled.
    if (!mSending && TakeQueuedMessage()) {
        if (error result = FillSendBlock())
            return result;
    }
    if (error result = CTCPSocket::Poll())
        return result;
    // Messages may be queued before the connection is up: the piece waits in mSendBlock until
    // mCanSend is set.
    if (mCanSend && !mFinished && mSendBlock.count > 0) {
        uint32_t count = mSendBlock.count;
        error result = Send(count, mSendBlock);
        // The endpoint could take nothing just now. The block is untouched, so the next Poll
        // offers the same bytes again.
        if (result == kErrNetwork)
            return kNoErr;
        if (result != kNoErr) {
            if (mAbortProc) {
                if (error answer = mAbortProc(this, mAbortUser))
                    return answer;
            }
            mFinished = 1;
            return kNoErr;
        }
        // Does nothing while part of the piece is still unsent.
        return FillSendBlock();
    }
    return kNoErr;
}

// ---- receiving --------------------------------------------------------------------------

error CTCPAppSocket::OnData(int32_t /*result*/, CTCPSocket* socket)
{
    auto* pipe = static_cast<CTCPAppSocket*>(socket);
    if (pipe->mReceiveBlock.count < kPieceSize && !pipe->mReceiveBlock.Resize(kPieceSize, 0))
        return kErrOutOfMemory;
    uint32_t count = kPieceSize;
    if (error result = pipe->Receive(count, pipe->mReceiveBlock))
        return result;
    // Receive reports "no data" as kTCPNoData cast to unsigned, not as a count, so a value larger
    // than a piece is treated as 0 bytes.
    if (count > kPieceSize)
        count = 0;
    if (pipe->mRawDataProc)
        pipe->mRawDataProc(pipe, pipe->mReceiveBlock, count);
    return pipe->TakeBytes(reinterpret_cast<const uint8_t*>(pipe->mReceiveBlock.data), count);
}

error CTCPAppSocket::TakeBytes(const uint8_t* bytes, uint32_t count)
{
    // Reads may split a message anywhere. A message with a 10-byte payload, arriving as 12 and
    // then 18 bytes, first stores 12 header bytes; the second call takes 8 to complete the header
    // and 10 as payload, then delivers.
    error answer = kNoErr;
    for (;;) {
        if (!mHeaderRead) {
            if (mRefused || mFinished || count == 0)
                return answer;
            uint32_t take = std::min(kHeaderSize - mHeaderCount, count);
            std::memcpy(mHeaderBytes + mHeaderCount, bytes, take);
            mHeaderCount += take;
            bytes += take;
            count -= take;
            if (mHeaderCount < kHeaderSize)
                return answer;
            // A refused header ends the pipe whatever FailProc answered.
            error result = ReadHeader();
            if (!mHeaderRead)
                return result;
        }
        // With a payload length of 0 nothing is taken and the message is delivered straight after
        // its header.
        uint32_t take = std::min(mPayloadLength - mPayloadCount, count);
        if (take > 0) {
            if (error result = mPayload.WriteBytes(bytes, take))
                return result;
            mPayloadCount += take;
            bytes += take;
            count -= take;
        }
        if (mPayloadCount < mPayloadLength)
            return answer;
        error delivered = DeliverMessage();
        // The first non-zero answer is kept while later messages in the same bytes are still
        // delivered.
        if (answer == kNoErr)
            answer = delivered;
        // A block of a few MiB is kept for the next message; a larger one goes back
        // to the system.
        if (mPayload.GetBlock()->GetByteCount() > kKeptPayloadBlock)
            mPayload.Empty();
        else
            mPayload.SetSize(0);
        mHeaderRead = 0;
        mPayloadCount = 0;
        mPayloadLength = 0;
    }
}

error CTCPAppSocket::ReadHeader()
{
    // Cleared at once, because OnDisconnect takes a non-zero count as a sign of an unfinished
    // header.
    mHeaderCount = 0;
    uint32_t length = ReadWord(mHeaderBytes + 12);
    if (ReadWord(mHeaderBytes) != kMarker1 || ReadWord(mHeaderBytes + 8) != kMarker2 ||
        ReadWord(mHeaderBytes + 16) != kMarker3)
        return FailHeader(kErrInvalidFile);
    // A length equal to the limit is accepted: by default 16777216 passes and 16777217 is refused.
    if (length > mPayloadLimit)
        return FailHeader(kErrOutOfRange);
    mMessageId = ReadWord(mHeaderBytes + 4);
    mPayloadLength = length;
    mPayloadCount = 0;
    mHeaderRead = 1;
    return kNoErr;
}

error CTCPAppSocket::FailHeader(error reason)
{
    // Set before the close, because Disconnect records a release event and the OnDisconnect that
    // follows must find the flag to keep the state aborted and leave AbortProc uncalled.
    mRefused = 1;
    ChangeState(kTCPAborted);
    Disconnect();
    mFinished = 1;
    return mFailProc ? mFailProc(this, mFailUser) : reason;
}

error CTCPAppSocket::DeliverMessage()
{
    if (mPayload.GetSize() != int64_t(mPayloadLength))
        mPayload.SetSize(mPayloadLength);
    // Writing left the position at the end; the application reads from the start.
    mPayload.Rewind();
    if (!gPipeHost)
        return kNoErr;
    return gPipeHost->OnPipeMessage(GetConnection(), mMessageId, &mPayload);
}

// ---- connection events ------------------------------------------------------------------

error CTCPAppSocket::OnConnect(int32_t /*zero*/, int32_t /*result*/, CTCPSocket* socket)
{
    auto* pipe = static_cast<CTCPAppSocket*>(socket);
    // This hook runs for failed connects as well as good ones. Poll applies the new state before
    // calling it, so the state tells them apart.
    if (pipe->GetState() != kTCPFailed)
        return kNoErr;
    pipe->mFinished = 1;
    return pipe->mFailProc ? pipe->mFailProc(pipe, pipe->mFailUser) : kNoErr;
}

error CTCPAppSocket::OnDisconnect(int32_t /*result*/, CTCPSocket* socket)
{
    auto* pipe = static_cast<CTCPAppSocket*>(socket);
    pipe->mFinished = 1;
    // A pipe that refused a header stays aborted (the close may have passed through
    // kTCPClosed on the way).
    if (pipe->mRefused) {
        if (pipe->GetState() != kTCPAborted)
            pipe->ChangeState(kTCPAborted);
        return kNoErr;
    }
    // A close after 12 header bytes, or after 5 of 10 payload bytes, is an abort; one between two
    // messages is a normal end. A Disconnect from this side passes through here too.
    bool midMessage =
        pipe->mHeaderCount > 0 || (pipe->mHeaderRead && pipe->mPayloadCount < pipe->mPayloadLength);
    if (!midMessage) {
        pipe->ChangeState(kTCPClosed);
        return kNoErr;
    }
    pipe->ChangeState(kTCPAborted);
    return pipe->mAbortProc ? pipe->mAbortProc(pipe, pipe->mAbortUser) : kNoErr;
}

error CTCPAppSocket::OnAcceptDone(CTCPSocket* accepted, int64_t listener)
{
    auto* pipe = static_cast<CTCPAppSocket*>(accepted);
    auto* from = MessageArgPointer<CTCPAppSocket>(listener);
    // The accepted pipe has no hooks yet: it takes the pipe's own here and the owner's from the
    // listener. It entered kTCPConnected before this, so mStateProc is not told of that change.
    pipe->InstallProcs();
    pipe->mFailProc = from->mFailProc;
    pipe->mFailUser = from->mFailUser;
    pipe->mAbortProc = from->mAbortProc;
    pipe->mAbortUser = from->mAbortUser;
    pipe->mOpenedProc = from->mOpenedProc;
    pipe->mStateProc = from->mStateProc;
    pipe->mPayloadLimit = from->mPayloadLimit;
    pipe->mAcceptedFlag = 1;
    pipe->mPort = from->mPort;
    pipe->mPeerName = FormatDottedQuad(pipe->GetRemoteHost());
    // The listener has already let go of the pipe, so without a host nothing would own it.
    // Otherwise ownership goes to the host.
    if (!gPipeHost) {
        delete pipe;
        return kNoErr;
    }
    gPipeHost->AddIncomingConnection(pipe);
    return kNoErr;
}
