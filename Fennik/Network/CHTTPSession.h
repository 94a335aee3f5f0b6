#pragma once

#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Network/CASMemFile.h"
#include "Fennik/Network/CTCPSocket.h"

class fCStream;

// The framework's HTTP session: one TCP connection that carries one GET exchange.
// As a client it connects, sends the request and receives the reply's body into
// memory or into a file (length-delimited or chunked, optionally resumed from an
// offset), reporting progress. As a responder (a session accepted by a listening
// one) it answers one GET request from a stream or a memory body. The owner polls it
// every tick like any socket.
//
// The request, each line ended by CR LF, then an empty line:
//   GET <path> HTTP/<Version>
//   Host: <Host>
//   User-Agent: <UserAgent>          ("Fennik HTTP" when none is set)
//   Connection: close
//   Accept-Encoding:
//   Range: bytes=<start>-            (only with a range start)
//   <the pairs RequestHeadersProc adds>
//
// The reply is outside input: its header may hold at most 64 KiB (more ends the
// exchange, state kTCPAborted, FailProc), a body kept in memory at most the memory
// limit (default 16 MiB), and a chunk size line must hold 1 to 8 hexadecimal digits
// after any leading zeros, below 0x80000000 (else kErrNetworkLost). Nothing grows without bound. After the
// exchange ended (mFinished) later bytes are ignored and no hook runs again for them.
// Every failed ending of a client's exchange (state kTCPFailed or kTCPAborted) calls
// FailProc exactly once.
//
// The status code is exactly three digits; only 200 and 206 are accepted, a 206
// only with a Content-Range. The body's end: the count of a Content-Range
// ("bytes first-last/total", or "/*"; first <= last < total, the same if repeated:
// last - first + 1 bytes) or a Content-Length (1 to 19 decimal digits, else
// kErrNetworkLost; repeated, or as a comma list, only with one value), which must
// count the same bytes when both are given (without chunks); else the reply fails
// (kErrNetworkLost). The count runs from where the body starts (a resumed file's
// end). mExpectedLength is the whole resource's length where known (a range's
// total, else the Content-Length counted from the body's start). For a chunked body
// the empty line after the last chunk and its trailer (at most kHeaderLimit bytes
// of trailer lines, which are not used), each chunk's data followed by CR LF (else
// kErrNetworkLost); a Content-Length beside chunks is ignored, and chunks that do
// not add up to a range's count fail the reply. With neither, the server's close
// (mReadUntilClose is then set), under the same memory limit. A count or chunks end
// the body also when mReadUntilClose was set beforehand, and on a connection the
// server keeps open; a close before a count's end then finishes the exchange as
// incomplete (before the last chunk it is aborted). mBodyBytes counts body bytes
// only. A reply is complete when its framing ended with every byte it counted. Once
// a framed reply is whole the exchange ends and the client closes the connection,
// whether or not the server would.
//
// The responder reads one request of at most 64 KiB up to its empty line:
//   GET /<name> HTTP/<version>      (any other method or form gets no reply)
//   Range: bytes=<first>-[<last>]   (optional; last inclusive)
// The name is decoded once ("%41" is "A", "%2541" stays "%41"); a name holding NUL
// ("%00"), a backslash, a ".." component or a leading "/" gets no reply, so
// ResourceProc only ever sees a name relative to the folder it serves. The reply:
//   HTTP/1.1 200 OK                 ("206 Partial Content" for a range)
//   Server: Fennik HTTP
//   Content-type: text/html | application/binary
//   Content-length: <bytes sent>
//   Content-Range: bytes <first>-<last>/<length>   (only for a range)
//   <the pairs ReplyHeadersProc adds>
// then the body in pieces of at most 64000 bytes, one per poll. When the reply is
// sent, or the request gets none, the session ends (mFinished) and closes the
// connection; bytes after the request are ignored.
class CHTTPSession : public CTCPSocket
{
public:
    static constexpr uint32_t kHeaderLimit = 64 * 1024;
    static constexpr uint64_t kDefaultMemoryLimit = 16u << 20;
    static constexpr uint32_t kReadSize = 64000;

    using HeadersHook = error (*)(fCArray<fCString>& names, fCArray<fCString>& values, int64_t user);
    using SessionHook = error (*)(CHTTPSession* session, int64_t user);
    using ProgressHook = error (*)(CHTTPSession* session, int32_t permille, int64_t user);
    using OpenFileHook = error (*)(CHTTPSession* session, const fCString& folder, const fCString& localName,
                                   uint64_t expectedLength, fCStream** bodyFile, int64_t user);
    using DownloadDoneHook = error (*)(CHTTPSession* session, const fCString& folder,
                                       const fCString& localName, int32_t complete, uint64_t bodyBytes,
                                       int64_t user);
    using OpenedHook = error (*)(CHTTPSession* session);
    using StateHook = error (*)(CHTTPSession* session, int32_t state);
    using RequestTextHook = error (*)(CHTTPSession* session, const fCString& text);
    using RawDataHook = error (*)(CHTTPSession* session, const CMemBlockT<char>& block, uint32_t count);
    // Opens the resource for a request name: a stream in *stream (the session owns
    // it), or none to have MemoryBodyProc fill the memory body; *isText may be
    // changed; a non-zero answer or *refuse set: no reply.
    using ResourceHook = error (*)(const fCString& name, int64_t user, CHTTPSession* session,
                                   fCStream** stream, int32_t* isText, int32_t* refuse, fCString& text);
    // Sees a complete request first; *handled set: the session does nothing more.
    using RequestHook = error (*)(const fCString& request, CHTTPSession* session, int32_t* handled,
                                  int64_t user);
    using MemoryBodyHook = error (*)(fCMemFile& body, int32_t* notText, int64_t user);
    // A listener accepted a connection: the owner keeps the accepted session and
    // polls it (and deletes it once it ended). A non-zero answer refuses it.
    using IncomingHook = error (*)(CHTTPSession* listening, CHTTPSession* accepted);

    CHTTPSession();
    ~CHTTPSession() override;

    error Poll() override;
    // The base's, then StateProc; its failure is reported with the detail "HTTP session
    // failed state change callback - CHTTPSession::ChangeState".
    void ChangeState(int32_t state) override;
    // Always a plain CHTTPSession.
    CTCPSocket* NewInstance() override;
    // A name without an address fails the exchange: state kTCPFailed, FailProc, then
    // ResolveFailedProc.
    error OnResolved(const fCString& name, uint32_t host, int64_t user) override;
    // Consumes the body bytes waiting in the receive buffer; sets mReplyWhole once the
    // body's framing says it ended, and the exchange then ends after this returns.
    virtual error OnReceive();
    // Ends the exchange: the body file closed, mFinished set, DownloadDoneProc once.
    virtual error OnDownloadFinished();

    // Starts a client exchange (isClient 1) to address ("host" or "host:port", port 80
    // when none) for path; the body goes to folder/fileName, or to memory when fileName
    // is empty; a range start above 0 asks for the bytes from there on. A responder
    // start (isClient 0) only calls OpenedProc. kErrNetworkLost when no endpoint can be
    // made, kErrBadParam for a path or header value holding CR, LF or NUL, the
    // request's other errors, else OpenedProc's answer.
    error Start(int32_t isClient, const fCString& address, const fCString& path, const fCString& folder,
                const fCString& fileName, uint64_t rangeStart);
    // The same with an IPv4 address and a port; Host is the dotted address.
    error StartAtAddress(int32_t isClient, uint32_t host, uint16_t port, const fCString& path,
                         const fCString& folder, const fCString& fileName, uint64_t rangeStart);
    // Installs the session's socket hooks and opens the endpoint.
    error Open(uint16_t port);
    // The socket's Disconnect; the exchange is then finished.
    error Disconnect();

    // The requested name, and the local file name made from it with each of * ? \ / :
    // replaced by _ ("", "." and ".." give no local name: the body then cannot go to a
    // file).
    void SetDownloadFileName(const fCString& name);
    // To the body file when there is one, else to the memory body (at most the memory
    // limit: kErrNetworkLost beyond it).
    error WriteBody(const void* bytes, int64_t count);
    // Appends to the bytes waiting to be sent; kErrOutOfMemory (nothing added) when
    // the block cannot grow.
    error AppendToSendBuffer(const void* bytes, uint32_t count);
    // Builds the request into the send block (see above). kErrBadParam for CR, LF or
    // NUL in the path or a header value; kErrGeneric for lists of different lengths;
    // kErrOutOfMemory, the request left as it was; RequestHeadersProc's answer.
    error BuildRequest(const fCString& path, const fCString& folder, const fCString& fileName,
                       uint64_t rangeStart);
    error BuildRequestHeaders(fCArray<fCString>& names, fCArray<fCString>& values, uint64_t rangeStart);
    // Appends "name value\r\n" per pair ("name\r\n" for an empty value), then "\r\n".
    static error AppendHeaderLines(fCString& text, const fCArray<fCString>& names,
                                   const fCArray<fCString>& values);

    // What OnData does with the bytes of a read (client): appends them to the receive
    // buffer and handles the header or the body; a failure ends the exchange (state
    // kTCPAborted, FailProc). Bytes after the end of the exchange are ignored.
    error TakeReplyBytes(const uint8_t* bytes, uint32_t count);
    // Looks for the end of the reply header in the receive buffer (each byte examined
    // once); once found checks the status, applies the fields and starts the body.
    error HandleReplyHeader();
    // The header text's first line and its fields, names trimmed and upper-cased,
    // values trimmed. kErrGeneric when a line end or the closing empty line is missing.
    static error SplitHeaderBlock(const fCString& text, fCString& firstLine, fCArray<fCString>& names,
                                  fCArray<fCString>& values);
    // Applies one reply field (CONTENT-TYPE, CONTENT-LENGTH, CONTENT-RANGE,
    // TRANSFER-ENCODING). kErrNetworkLost for a Content-Length that is not 1 to 19
    // decimal digits (spaces around them allowed) or a comma list of such equal
    // values, or that differs from an earlier Content-Length, and for a
    // Content-Range of another form (see above) or that differs from an earlier
    // one; else 0.
    error ParseResponseHeaders(const fCString& name, const fCString& value);

    // ---- responder ------------------------------------------------------------------
    // What OnData does with the bytes of a read (responder): gathers the request (at
    // most kHeaderLimit bytes) and handles it once complete; a request that gets no
    // reply ends the session. Bytes after the request are ignored.
    error TakeRequestBytes(const uint8_t* bytes, uint32_t count);
    // Looks for the end of the request in the receive buffer (each byte examined
    // once); once found parses it and queues the reply. kErrGeneric for a request
    // that is not a GET of the form above, kErrBadParam for a refused name, the
    // hooks' errors; 0 while the request is incomplete or after RequestProc took it.
    error HandleRequest();
    // Applies one request field (RANGE, USER-AGENT). 0.
    error ParseRequestHeaders(const fCString& name, const fCString& value);
    // Replaces each "%" and two hexadecimal digits by the Mac Roman character of that
    // code, in one pass. kErrBadParam (text unchanged) for "%00".
    static error DecodeEscapes(fCString& text);
    // Whether a decoded request name stays inside the served folder: no NUL, no
    // backslash, no leading "/", no ".." component.
    static bool IsSafeRequestName(const fCString& name);
    // Asks ResourceProc (and MemoryBodyProc) for the body of mLocalFileName and
    // queues the reply header. 0 also when the resource was refused (the session
    // then ends without a reply); kErrInvalidFile for an empty memory body; the
    // hooks' errors.
    error SendReply();
    // The reply's header pairs (the status line first) for a body of length bytes,
    // of which the bytes first to last (inclusive) are sent when isRange is set.
    error BuildResponseHeader(fCArray<fCString>& names, fCArray<fCString>& values, int32_t isText,
                              uint64_t length, int32_t isRange, uint64_t first, uint64_t last);
    // Queues the next body piece once the send block is empty; the end of the body
    // ends the session. A failed or short read ends it too, nothing queued, with the
    // read's error (kErrStreamReadWrite for a short one).
    error FillSendBlock();
    // "", and names whose extension is html, htm or txt in any case.
    static bool IsTextFileName(const fCString& name);

    void SetMemoryLimit(uint64_t bytes) { mMemoryLimit = bytes; }
    // With 1 the connection is TLS with the system's certificates and the server's
    // certificate must name the host (a failure fails the connect). Set before Start.
    void SetUseTLS(int32_t on) { mUseTLS = on; }

    // ---- fields ------------------------------------------------------------------------
    CASMemFile mReceiveBuffer;
    CMemBlockT<char> mSendBlock;
    int32_t mFinished = 0;
    int32_t mSendingBody = 0;
    int32_t mIsClient = 0;
    int32_t mReadUntilClose = 0;
    fCString mRequestedName;
    fCString mDownloadFolder;
    fCString mHost;
    fCString mContentType;
    fCStream* mBodyFile = nullptr; // owned
    int32_t mBodyFileOpened = 0;   // the body went to a file in this exchange
    uint64_t mRangeFirst = 0;
    uint64_t mRangeLast = 0;
    uint64_t mBodyBytes = 0;
    uint64_t mExpectedLength = 0;
    // The reply counts its body's bytes (a range, or a Content-Length without
    // chunks): mReplyLength of them, so the body ends where mBodyBytes reaches
    // mBodyEnd (a resumed file's bytes included).
    int32_t mBodyEndKnown = 0;
    uint64_t mReplyLength = 0;
    uint64_t mBodyEnd = 0;
    int32_t mLastPermille = 0;
    int32_t mHeaderComplete = 0;
    fCMemFile mBodyMemory;
    fCString mVersion{u"1.1"};
    fCString mUserAgent;
    int32_t mStatusAccepted = 0;
    int32_t mFinishReported = 0;
    int32_t mChunked = 0;
    fCString mLocalFileName;
    int32_t mStatusCode = 0;
    // A text of the request (a key) that RequestTextProc sees only as asterisks.
    fCString mSecretText;

    // ---- hooks (null until the owner sets them) -----------------------------------------
    ProgressHook mProgressProc = nullptr;
    int64_t mProgressUser = 0;
    OpenFileHook mOpenFileProc = nullptr;
    int64_t mOpenFileUser = 0;
    DownloadDoneHook mDownloadDoneProc = nullptr;
    int64_t mDownloadDoneUser = 0;
    SessionHook mFailProc = nullptr;
    int64_t mFailUser = 0;
    SessionHook mAbortProc = nullptr;
    int64_t mAbortUser = 0;
    HeadersHook mRequestHeadersProc = nullptr;
    int64_t mRequestHeadersUser = 0;
    HeadersHook mHeadersProc = nullptr;
    int64_t mHeadersUser = 0;
    OpenedHook mOpenedProc = nullptr;
    StateHook mStateProc = nullptr;
    RequestTextHook mRequestTextProc = nullptr;
    RawDataHook mRawDataProc = nullptr;
    ResourceHook mResourceProc = nullptr;
    int64_t mResourceUser = 0;
    RequestHook mRequestProc = nullptr;
    int64_t mRequestUser = 0;
    MemoryBodyHook mMemoryBodyProc = nullptr;
    int64_t mMemoryBodyUser = 0;
    HeadersHook mReplyHeadersProc = nullptr;
    int64_t mReplyHeadersUser = 0;
    IncomingHook mIncomingProc = nullptr;

private:
    void InstallProcs();
    // Ends the exchange after a failure: finished, state kTCPAborted, FailProc.
    error Fail(error reason);
    // Every failed ending of a client's exchange comes here: finished, and FailProc
    // once (its answer, else reason), however many ways the failure shows.
    error ReportFailure(error reason);
    // Where the body goes once the header was accepted.
    error OpenBodyFile();
    error ReceiveLengthDelimited();
    error ReceiveChunked();
    // The reply is whole (mReplyWhole): OnDownloadFinished, then the connection is
    // closed.
    error FinishReply();
    error ReportProgress();
    // Drops the first n bytes of the receive buffer.
    void Consume(uint32_t n);
    void CloseBodyFile();

    static error OnConnect(int32_t zero, int32_t result, CTCPSocket* socket);
    static error OnData(int32_t result, CTCPSocket* socket);
    static error OnDisconnect(int32_t result, CTCPSocket* socket);
    // A listener's accepted connection: set up as a responder with the listener's
    // hooks, handed to IncomingProc (deleted when there is none or it refuses).
    static error OnAcceptDone(CTCPSocket* socket, int64_t listening);
    // Ends a responder exchange: finished, body source closed, connection closed.
    void EndResponse();

    uint64_t mMemoryLimit = kDefaultMemoryLimit;
    uint64_t mRangeStart = 0; // asked for in the request
    uint32_t mHeaderScan = 0; // bytes of the receive buffer already searched
    int32_t mUseTLS = 0;
    int32_t mFailed = 0;            // ended by Fail or cut short
    int32_t mFailReported = 0;      // FailProc was called
    int32_t mRangeGivenInReply = 0; // a bytes Content-Range set mRangeFirst and mRangeLast
    // Chunked body: bytes of the current chunk still to come (data and its CR LF; 0
    // while a size or trailer line is awaited), whether the last chunk came, and the
    // bytes of trailer lines so far.
    uint64_t mChunkLeft = 0;
    int32_t mChunkDone = 0;
    uint32_t mTrailerBytes = 0;
    int32_t mContentLengthGiven = 0; // mContentLength is the reply's Content-Length
    int32_t mRangeTotalGiven = 0;    // mExpectedLength is a Content-Range's total
    int32_t mRangeTotalUnknown = 0;  // a Content-Range gave its total as "*"
    uint64_t mContentLength = 0;
    int32_t mReplyWhole = 0; // the body's framing says it ended
    CMemBlockT<char> mReadBlock;
    // Responder: the request was taken (later bytes are ignored); the request's
    // Range named a last byte; the body's end (exclusive) in its source.
    int32_t mRequestTaken = 0;
    int32_t mHandedOver = 0; // RequestProc took the request
    int32_t mRangeGiven = 0;
    int32_t mRangeLastGiven = 0;
    uint64_t mSendEnd = 0;
};
