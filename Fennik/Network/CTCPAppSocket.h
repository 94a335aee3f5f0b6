#pragma once

#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Network/CASMemFile.h"
#include "Fennik/Network/CPipeHost.h"
#include "Fennik/Network/CTCPSocket.h"

class fCMemFile;

// The data pipe: a TCP connection between two programs that carries framed messages.
// Each message is a 20-byte header of five little-endian 32-bit words and a payload:
//
//   offset  size    field
//   0       4       first marker   0xFB91746A
//   4       4       message id     chosen by the sender
//   8       4       second marker  0xFB92746A
//   12      4       payload length bytes that follow (0: none)
//   16      4       third marker   0xFB93746A
//   20      length  payload
//
// Messages follow one another with nothing between. Outgoing messages queue and go
// out one piece (at most 64000 bytes, small messages sharing one) per Poll; incoming bytes (at most 64000 per
// Poll) are collected until a message is complete and handed to the application
// (gPipeHost). The peer is outside input: a header is read only once all 20 bytes
// are there, a wrong marker or a length above the payload limit closes the pipe
// (state kTCPAborted, FailProc), and the payload grows only as its bytes arrive.
class CTCPAppSocket : public CTCPSocket
{
public:
    static constexpr uint32_t kMarker1 = 0xFB91746A;
    static constexpr uint32_t kMarker2 = 0xFB92746A;
    static constexpr uint32_t kMarker3 = 0xFB93746A;
    static constexpr uint32_t kHeaderSize = 20;
    static constexpr uint32_t kPieceSize = 64000;
    static constexpr uint16_t kDefaultPort = 52990;
    static constexpr uint32_t kDefaultPayloadLimit = 16u << 20;
    // The payload block kept between messages, at most.
    static constexpr uint32_t kKeptPayloadBlock = 4u << 20;

    using PipeHook = error (*)(CTCPAppSocket* pipe, int64_t user);
    using OpenedHook = error (*)(CTCPAppSocket* pipe);
    using StateHook = error (*)(CTCPAppSocket* pipe, int32_t state);
    using RawDataHook = error (*)(CTCPAppSocket* pipe, const CMemBlockT<char>& block, uint32_t count);

    CTCPAppSocket();
    ~CTCPAppSocket() override;

    error Poll() override;
    // The base's, then StateProc (pipe, state); its failure is reported with the
    // detail "Fennik data pipe session failed state change callback -
    // CTCPAppSocket::ChangeState".
    void ChangeState(int32_t state) override;
    CTCPSocket* NewInstance() override;

    // Sets the socket hooks to the pipe's own (OnConnect, Accept, OnAcceptDone, OnData,
    // OnDisconnect), each user word the pipe.
    void InstallProcs();
    // InstallProcs and Open(port); the port is kept. Open's error.
    error OpenListener(uint16_t port);
    // The peer name becomes the dotted host; InstallProcs, Open(port), Connect(host,
    // port) (port 0 stays 0); the port is kept; then OpenedProc. Open's error or
    // OpenedProc's.
    error ConnectToAddress(uint32_t host, uint16_t port);
    // host or host:port (no port: kDefaultPort); the peer name becomes the host text;
    // InstallProcs, Open(port), the name connect. The first error, else OpenedProc's.
    error ConnectToHost(const fCString& text);
    using CTCPSocket::ConnectToHost;

    // Writes one message, the header and the payload's bytes (none without a
    // payload), at the end of out. 0 or the stream's error.
    static error WriteMessage(fCMemFile& out, uint32_t id, fCMemFile* payload);
    // Appends a message to the send queue: the header and the payload's bytes (none
    // without a payload). 0; kErrObjectCreation when the message cannot be made;
    // kErrOutOfMemory when the queue cannot grow (the message is dropped).
    error QueueMessage(uint32_t id, fCMemFile* payload);

    // The framing of received bytes (what OnData does after a read): completes
    // headers and payloads and delivers every complete message. 0, the failure of a
    // header (the pipe then closed), or the first non-zero answer of the application.
    error TakeBytes(const uint8_t* bytes, uint32_t count);

    // Payloads above this many bytes are refused (default 16 MiB).
    void SetPayloadLimit(uint32_t bytes) { mPayloadLimit = bytes; }
    uint32_t GetPayloadLimit() const { return mPayloadLimit; }

    int32_t GetSerial() const { return mSerial; }
    void SetSerial(int32_t serial) { mSerial = serial; }
    int32_t IsFinished() const { return mFinished; }
    void SetFinished(int32_t finished) { mFinished = finished; }
    int32_t IsAccepted() const { return mAcceptedFlag; }
    void SetAccepted(int32_t accepted) { mAcceptedFlag = accepted; }
    uint16_t GetPort() const { return mPort; }
    void SetPort(uint16_t port) { mPort = port; }
    const fCString& GetPeerName() const { return mPeerName; }
    PipeConnection GetConnection() const { return {mSerial, GetRemoteHost()}; }
    int32_t GetQueuedCount() const { return mSendQueue.GetCount() - mQueueHead; }

    // ---- owner hooks (null until the owner sets them) ------------------------------
    // A connect failed, or a header was refused.
    PipeHook mFailProc = nullptr;
    int64_t mFailUser = 0;
    // A send failed, or the peer closed before a message was complete.
    PipeHook mAbortProc = nullptr;
    int64_t mAbortUser = 0;
    // A connect to an address or a host was started.
    OpenedHook mOpenedProc = nullptr;
    // Every state change; a non-zero answer is reported.
    StateHook mStateProc = nullptr;
    // Every read, before framing.
    RawDataHook mRawDataProc = nullptr;

private:
    // Makes the oldest queued message the current one (the previous one deleted);
    // false when the queue is empty.
    bool TakeQueuedMessage();
    // Fills the empty send block with the next piece: the rest of the current message
    // and the queued messages behind it, at most 64000 bytes.
    error FillSendBlock();
    // The header just completed: checked, then the payload starts.
    error ReadHeader();
    // The payload buffer is cut to its length, rewound and handed to the application.
    error DeliverMessage();
    // A refused header: state kTCPAborted, closed, finished, FailProc.
    error FailHeader(error reason);

    static error OnConnect(int32_t zero, int32_t result, CTCPSocket* socket);
    static error OnAcceptDone(CTCPSocket* accepted, int64_t listener);
    static error OnData(int32_t result, CTCPSocket* socket);
    static error OnDisconnect(int32_t result, CTCPSocket* socket);

    int32_t mSerial = -1;
    int32_t mFinished = 0;
    int32_t mAcceptedFlag = 0;
    uint16_t mPort = 0;
    uint32_t mMessageId = 0xFFFFFFFF;
    uint32_t mPayloadCount = 0;
    uint32_t mPayloadLength = 0;
    uint32_t mPayloadLimit = kDefaultPayloadLimit;
    int32_t mSending = 0;
    int32_t mHeaderRead = 0;
    int32_t mRefused = 0; // a header was refused
    // The bytes of a header not yet complete.
    uint8_t mHeaderBytes[kHeaderSize] = {};
    uint32_t mHeaderCount = 0;
    fCString mPeerName;
    CMemBlockT<char> mSendBlock;
    CMemBlockT<char> mReceiveBlock;
    fCArray<fCMemFile*> mSendQueue; // owned from mQueueHead on, oldest first
    int32_t mQueueHead = 0;
    fCMemFile* mCurrent = nullptr; // owned
    CASMemFile mPayload;
};
