#include "Fennik/Network/CHTTPSession.h"

#include <algorithm>
#include <cstring>

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fMacRoman.h"
#include "Fennik/Files/fCFPath.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Network/CASMemFile.h"
#include "Fennik/Network/CResolver.h"

namespace {

constexpr uint32_t kChunkLineLimit = 1024;

bool HoldsLineBreakOrNul(const fCString& text)
{
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        char16_t c = text[i];
        if (c == u'\r' || c == u'\n' || c == 0)
            return true;
    }
    return false;
}

int32_t HexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A length field: 1 to 19 decimal digits, optionally between spaces, as 64 bits;
// false for anything else (a sign, other characters, no digits, more digits).
bool ReadLength(const fCString& text, uint64_t& value)
{
    int32_t i = 0, n = text.GetLength();
    while (i < n && text[i] == u' ')
        ++i;
    int32_t first = i;
    value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        if (i - first == 19)
            return false;
        value = value * 10 + uint64_t(text[i] - u'0');
    }
    if (i == first)
        return false;
    while (i < n && text[i] == u' ')
        ++i;
    return i == n;
}

// A Content-Length value: one length, or a comma-separated list of the same length
// (a field repeated by a proxy); false for a malformed element or differing ones.
bool ReadLengthList(const fCString& text, uint64_t& value)
{
    int32_t start = 0, n = text.GetLength();
    for (int32_t i = 0; i <= n; ++i) {
        if (i < n && text[i] != u',')
            continue;
        uint64_t element = 0;
        if (!ReadLength(text.Mid(start, i - start), element) || (start > 0 && element != value))
            return false;
        value = element;
        start = i + 1;
    }
    return true;
}

// A decimal number of at most 19 digits after optional spaces, as 64 bits; 0 without
// digits.
uint64_t ReadDecimal64(const fCString& text)
{
    uint64_t value = 0;
    int32_t i = 0, digits = 0;
    while (i < text.GetLength() && text[i] == u' ')
        ++i;
    for (; i < text.GetLength() && text[i] >= u'0' && text[i] <= u'9' && digits < 19; ++i, ++digits)
        value = value * 10 + uint64_t(text[i] - u'0');
    return value;
}

fCString DecimalText(uint64_t value)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    fCString text;
    while (n > 0)
        text += char16_t(digits[--n]);
    return text;
}

} // namespace

CHTTPSession::CHTTPSession() = default;

CHTTPSession::~CHTTPSession()
{
    CloseBodyFile();
}

CTCPSocket* CHTTPSession::NewInstance()
{
    return new CHTTPSession;
}

void CHTTPSession::ChangeState(int32_t state)
{
    CTCPSocket::ChangeState(state);
    if (mStateProc) {
        if (error result = mStateProc(this, state))
            ReportError(result, "HTTP session failed state change callback - CHTTPSession::ChangeState");
    }
}

void CHTTPSession::CloseBodyFile()
{
    delete mBodyFile;
    mBodyFile = nullptr;
}

// ---- starting -------------------------------------------------------------------------

void CHTTPSession::InstallProcs()
{
    int64_t self = MessageArg(this);
    mConnectProc = &CHTTPSession::OnConnect;
    mConnectUser = self;
    mDataProc = &CHTTPSession::OnData;
    mDataUser = self;
    mDisconnectProc = &CHTTPSession::OnDisconnect;
    mDisconnectUser = self;
    mBindDoneProc = [](int32_t, CTCPSocket*) -> error { return kNoErr; };
    mBindDoneUser = self;
    mAcceptDoneProc = &CHTTPSession::OnAcceptDone;
    mAcceptDoneUser = self;
    mAcceptProc = [](int32_t, CTCPSocket* socket) -> error { return socket->Accept(); };
    mAcceptUser = self;
}

error CHTTPSession::Open(uint16_t port)
{
    InstallProcs();
    return CTCPSocket::Open(port);
}

error CHTTPSession::Disconnect()
{
    error result = CTCPSocket::Disconnect();
    if (result == kNoErr)
        mFinished = 1;
    return result;
}

error CHTTPSession::Start(int32_t isClient, const fCString& address, const fCString& path,
                          const fCString& folder, const fCString& fileName, uint64_t rangeStart)
{
    mIsClient = isClient;
    mSendingBody = !isClient;
    if (isClient) {
        fCString host;
        uint16_t port = 0;
        SplitHostPort(address, host, port);
        if (port == 0)
            port = 80;
        if (error result = mHost.Assign(host))
            return result;
        if (error result = BuildRequest(path, folder, fileName, rangeStart))
            return result;
        if (error result = Open(port))
            return result;
        if (mUseTLS)
            SetTLS(1, host);
        if (error result = ConnectToHost(host, port))
            return result;
    }
    return mOpenedProc ? mOpenedProc(this) : kNoErr;
}

error CHTTPSession::StartAtAddress(int32_t isClient, uint32_t host, uint16_t port, const fCString& path,
                                   const fCString& folder, const fCString& fileName, uint64_t rangeStart)
{
    mIsClient = isClient;
    mSendingBody = !isClient;
    mStatusAccepted = 0;
    if (isClient) {
        mHost = FormatDottedQuad(host);
        if (error result = BuildRequest(path, folder, fileName, rangeStart))
            return result;
        if (error result = Open(port))
            return result;
        if (mUseTLS)
            SetTLS(1, mHost);
        Connect(host, port);
    }
    return mOpenedProc ? mOpenedProc(this) : kNoErr;
}

void CHTTPSession::SetDownloadFileName(const fCString& name)
{
    mRequestedName = name;
    mLocalFileName = name;
    for (char16_t c : {u'*', u'?', u'\\', u'/', u':'})
        mLocalFileName.ReplaceChar(c, u'_');
    if (mLocalFileName == u"." || mLocalFileName == u"..")
        mLocalFileName.Empty();
}

error CHTTPSession::WriteBody(const void* bytes, int64_t count)
{
    if (mBodyFile)
        return mBodyFile->WriteBytes(bytes, count);
    if (uint64_t(mBodyMemory.GetSize()) + uint64_t(count) > mMemoryLimit)
        return kErrNetworkLost;
    return mBodyMemory.WriteBytes(bytes, count);
}

error CHTTPSession::AppendToSendBuffer(const void* bytes, uint32_t count)
{
    uint32_t old = mSendBlock.count;
    if (count > UINT32_MAX - old || !mSendBlock.Resize(old + count, 0))
        return kErrOutOfMemory;
    std::memcpy(mSendBlock.data + old, bytes, count);
    return kNoErr;
}

error CHTTPSession::BuildRequestHeaders(fCArray<fCString>& names, fCArray<fCString>& values,
                                        uint64_t rangeStart)
{
    fCString range;
    if (rangeStart != 0) {
        range = u"bytes=";
        range += DecimalText(rangeStart);
        range += u"-";
    }
    struct Pair
    {
        fCString name, value;
    };
    const Pair pairs[] = {
        {fCString(u"HTTP/") + mVersion, fCString()},
        {u"Host:", mHost},
        {u"User-Agent:", mUserAgent},
        {u"Connection:", u"close"},
        {u"Accept-Encoding:", fCString()},
        {u"Range:", range},
    };
    for (const Pair& pair : pairs) {
        if (pair.name == u"Range:" && rangeStart == 0)
            continue;
        if (names.Add(pair.name) != kNoErr || values.Add(pair.value) != kNoErr)
            return kErrOutOfMemory;
    }
    return mRequestHeadersProc ? mRequestHeadersProc(names, values, mRequestHeadersUser) : kNoErr;
}

error CHTTPSession::AppendHeaderLines(fCString& text, const fCArray<fCString>& names,
                                      const fCArray<fCString>& values)
{
    if (names.GetCount() != values.GetCount())
        return kErrGeneric;
    fCString lines(text);
    for (int32_t i = 0; i < names.GetCount(); ++i) {
        lines += names[i];
        if (!values[i].IsEmpty()) {
            lines += u" ";
            lines += values[i];
        }
        lines += u"\r\n";
    }
    lines += u"\r\n";
    // Any append that ran out of memory shows as a short text: keep the old one.
    int32_t expected = text.GetLength() + 2;
    for (int32_t i = 0; i < names.GetCount(); ++i)
        expected += names[i].GetLength() + (values[i].IsEmpty() ? 0 : values[i].GetLength() + 1) + 2;
    if (lines.GetLength() != expected)
        return kErrOutOfMemory;
    text = std::move(lines);
    return kNoErr;
}

error CHTTPSession::BuildRequest(const fCString& path, const fCString& folder, const fCString& fileName,
                                 uint64_t rangeStart)
{
    SetDownloadFileName(fileName);
    mDownloadFolder = folder;
    mFinishReported = 0;
    mRangeStart = rangeStart;
    if (mUserAgent.IsEmpty())
        mUserAgent = u"Fennik HTTP";

    fCArray<fCString> names, values;
    if (error result = BuildRequestHeaders(names, values, rangeStart))
        return result;
    if (HoldsLineBreakOrNul(path))
        return kErrBadParam;
    for (int32_t i = 0; i < names.GetCount(); ++i) {
        if (HoldsLineBreakOrNul(names[i]) || (i < values.GetCount() && HoldsLineBreakOrNul(values[i])))
            return kErrBadParam;
    }
    fCString text(u"GET ");
    text += path;
    text += u" ";
    if (error result = AppendHeaderLines(text, names, values))
        return result;

    // 8-bit text straight into the block, however long.
    CMemBlockT<char> block(uint32_t(text.GetLength()));
    if (text.GetLength() > 0 && !block.data)
        return kErrOutOfMemory;
    Utf16ToMacRoman(text.GetText(), size_t(text.GetLength()), reinterpret_cast<uint8_t*>(block.data),
                    block.count);
    std::swap(mSendBlock.data, block.data);
    std::swap(mSendBlock.count, block.count);
    mSendingBody = 0;
    mIsClient = 1;
    if (mRequestTextProc) {
        if (!mSecretText.IsEmpty()) {
            fCString masked;
            for (int32_t at = 0;;) {
                int32_t found = text.Find(at, mSecretText);
                if (found < 0) {
                    masked += text.Mid(at, text.GetLength() - at);
                    break;
                }
                masked += text.Mid(at, found - at);
                for (int32_t i = 0; i < mSecretText.GetLength(); ++i)
                    masked += u'*';
                at = found + mSecretText.GetLength();
            }
            text = std::move(masked);
        }
        mRequestTextProc(this, text);
    }
    return kNoErr;
}

// ---- polling and reading ---------------------------------------------------------------

error CHTTPSession::Poll()
{
    if (error result = CTCPSocket::Poll())
        return result;
    if (!mCanSend || mFinished)
        return kNoErr;
    // A responder queues its next body piece once the previous one went out.
    if (mSendBlock.count == 0 && mSendingBody && mHeaderComplete) {
        if (error result = FillSendBlock())
            return result;
        if (mFinished)
            return kNoErr;
    }
    if (mSendBlock.count > 0) {
        uint32_t count = mSendBlock.count;
        error result = Send(count, mSendBlock);
        if (result == kErrNetwork || result == kNoErr)
            return kNoErr;
        if (mAbortProc) {
            if (error answer = mAbortProc(this, mAbortUser))
                return answer;
        }
        // A request that could not go out ends the exchange as failed.
        if (mIsClient) {
            Fail(kErrNetworkLost);
            return kNoErr;
        }
        mFinished = 1;
    }
    return kNoErr;
}

error CHTTPSession::Fail(error reason)
{
    mFailed = 1;
    CloseBodyFile();
    ChangeState(kTCPAborted);
    return ReportFailure(reason);
}

error CHTTPSession::ReportFailure(error reason)
{
    mFinished = 1;
    if (mFailReported)
        return reason;
    mFailReported = 1;
    return mFailProc ? mFailProc(this, mFailUser) : reason;
}

error CHTTPSession::OnResolved(const fCString& name, uint32_t host, int64_t user)
{
    if (host != 0)
        return CTCPSocket::OnResolved(name, host, user);
    // The failure first, then the more particular word of the name.
    ChangeState(kTCPFailed);
    error result = ReportFailure(kNoErr);
    if (mResolveFailedProc)
        mResolveFailedProc(0, mResolveFailedUser);
    return result;
}

error CHTTPSession::OnData(int32_t /*result*/, CTCPSocket* socket)
{
    auto* session = static_cast<CHTTPSession*>(socket);
    if (session->mReadBlock.count < kReadSize && !session->mReadBlock.Resize(kReadSize, 0))
        return kErrOutOfMemory;
    uint32_t count = kReadSize;
    if (error result = session->Receive(count, session->mReadBlock))
        return result;
    if (count > kReadSize)
        return kNoErr;
    if (session->mRawDataProc)
        session->mRawDataProc(session, session->mReadBlock, count);
    const auto* bytes = reinterpret_cast<const uint8_t*>(session->mReadBlock.data);
    if (!session->mIsClient)
        return session->TakeRequestBytes(bytes, count);
    return session->TakeReplyBytes(bytes, count);
}

error CHTTPSession::TakeReplyBytes(const uint8_t* bytes, uint32_t count)
{
    // After the end of the exchange nothing more is taken.
    if (mFinished || !mIsClient)
        return kNoErr;
    mReceiveBuffer.SetFilePos(mReceiveBuffer.GetSize());
    if (error result = mReceiveBuffer.WriteBytes(bytes, count))
        return Fail(result);
    error result = mHeaderComplete ? OnReceive() : HandleReplyHeader();
    if (result != kNoErr && !mFinished)
        return Fail(result);
    // Ended here, after OnReceive, so that an override has seen the last bytes first.
    if (result == kNoErr && mReplyWhole && !mFinished)
        return FinishReply();
    return result;
}

void CHTTPSession::Consume(uint32_t n)
{
    int64_t size = mReceiveBuffer.GetSize();
    if (int64_t(n) >= size) {
        mReceiveBuffer.Empty();
        return;
    }
    uint8_t* data = mReceiveBuffer.GetData();
    std::memmove(data, data + n, size_t(size - n));
    mReceiveBuffer.SetSize(uint32_t(size - n));
}

// ---- the reply header --------------------------------------------------------------------

error CHTTPSession::HandleReplyHeader()
{
    const uint8_t* data = mReceiveBuffer.GetData();
    uint32_t size = uint32_t(mReceiveBuffer.GetSize());
    // Only the bytes not yet searched (and the three before them) are looked at.
    uint32_t from = mHeaderScan > 3 ? mHeaderScan - 3 : 0;
    uint32_t end = 0;
    for (uint32_t i = from; i + 4 <= size; ++i) {
        if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n') {
            end = i;
            break;
        }
    }
    mHeaderScan = size;
    if (end == 0) {
        // None yet (or at the very start, which is no header): wait, within the cap.
        if (size > kHeaderLimit)
            return Fail(kErrNetworkLost);
        return kNoErr;
    }
    if (end + 4 > kHeaderLimit)
        return Fail(kErrNetworkLost);

    fCString text;
    if (error result = text.SetFromSystemText(reinterpret_cast<const char*>(data), int32_t(end + 4)))
        return result;
    fCString firstLine;
    fCArray<fCString> names, values;
    if (error result = SplitHeaderBlock(text, firstLine, names, values))
        return result;
    if (firstLine.GetLength() < 4 || !(firstLine.Left(4) == u"HTTP"))
        return kErrGeneric;

    // "HTTP/1.1 200 OK", "HTTP/1.0 200" and "HTTP 200 OK" all give the code 200.
    fCString version, rest, code, reason;
    if (firstLine.SplitAt(version, rest, u" ") != 0)
        rest.Empty();
    if (rest.SplitAt(code, reason, u" ") != 0)
        code = rest;
    // Exactly three digits; anything else is no status at all.
    bool threeDigits = code.GetLength() == 3;
    for (int32_t i = 0; threeDigits && i < 3; ++i)
        threeDigits = code[i] >= u'0' && code[i] <= u'9';
    mStatusCode = threeDigits ? code.ToLong() : 0;
    bool accepted = mStatusCode == 200 || mStatusCode == 206;
    error fields = kNoErr;
    for (int32_t i = 0; i < names.GetCount(); ++i) {
        if (error result = ParseResponseHeaders(names[i], values[i]); result && !fields)
            fields = result;
    }
    if (!accepted)
        return Fail(kErrGeneric);
    if (fields)
        return Fail(fields);
    // A 206 without a range holds bytes of no known place in the resource.
    if (mStatusCode == 206 && !mRangeGivenInReply)
        return Fail(kErrNetworkLost);
    // A range and a length that count different bytes leave the body's end unknown
    // (beside chunks a length says nothing).
    if (mRangeGivenInReply && mContentLengthGiven && !mChunked &&
        mContentLength != mRangeLast - mRangeFirst + 1)
        return Fail(kErrNetworkLost);
    // Chunks frame the body themselves: a Content-Length beside them says nothing
    // (only a range's total still gives the whole resource's length).
    if (mChunked && !mRangeTotalGiven)
        mExpectedLength = 0;

    mStatusAccepted = 1;
    if (mHeadersProc && mHeadersProc(names, values, mHeadersUser) != kNoErr) {
        mFinished = 1;
        return kNoErr;
    }
    uint32_t bodyStart = end + 4;
    mHeaderComplete = 1;
    // The bytes this reply's body holds: a range's count (a Content-Length beside
    // it counts the same, and chunks must add up to it), else a Content-Length
    // without chunks. Neither a count nor chunks: the body runs until the server
    // closes. (Only 200 and 206 are accepted, so no reply here is bodiless by
    // definition.) A count ends the body also where bodies otherwise run until the
    // close.
    mBodyEndKnown = mRangeGivenInReply || (mContentLengthGiven && !mChunked);
    mReplyLength = mRangeGivenInReply ? mRangeLast - mRangeFirst + 1 : mContentLength;
    if (!mChunked && !mBodyEndKnown)
        mReadUntilClose = 1;
    bool hasBody = mChunked || (mBodyEndKnown ? mReplyLength != 0 : mReadUntilClose != 0);
    if (hasBody) {
        if (error result = OpenBodyFile())
            return result;
    }
    // A range places its bytes: a resumed file's start at its end (checked as it
    // opens), any other body's where the request's range began (0 when it asked none).
    if (mStatusCode == 206 && mBodyBytes == 0 && mRangeFirst != mRangeStart)
        return Fail(kErrNetworkLost);
    // The count runs from where this body starts: a resumed file's end, else 0.
    if (mBodyEndKnown) {
        if (mBodyBytes > UINT64_MAX - mReplyLength)
            return kErrNetworkLost;
        mBodyEnd = mBodyBytes + mReplyLength;
    }
    // Without a total the length counts from where this body starts (a resumed
    // file's end), as a total counts from the resource's start.
    if (mRangeTotalUnknown && mContentLengthGiven && !mChunked && !mRangeTotalGiven) {
        if (mBodyBytes > UINT64_MAX - mContentLength)
            return kErrNetworkLost;
        mExpectedLength = mBodyBytes + mContentLength;
    }
    Consume(bodyStart);
    if (!hasBody) {
        mReceiveBuffer.Empty();
        mReplyWhole = 1;
        return kNoErr;
    }
    return OnReceive();
}

error CHTTPSession::SplitHeaderBlock(const fCString& text, fCString& firstLine, fCArray<fCString>& names,
                                     fCArray<fCString>& values)
{
    const fCString crlf(u"\r\n");
    int32_t lineEnd = text.Find(0, crlf);
    if (lineEnd < 0)
        return kErrGeneric;
    firstLine = text.Left(lineEnd);
    int32_t at = lineEnd + 2;
    for (;;) {
        int32_t next = text.Find(at, crlf);
        if (next < 0)
            return kErrGeneric;
        if (next == at)
            return kNoErr;
        fCString line = text.Mid(at, next - at);
        at = next + 2;
        fCString name, value;
        if (line.SplitAt(name, value, u":") != 0) {
            name = line;
            value.Empty();
        }
        name.Trim(fCString::kWhitespace);
        value.Trim(fCString::kWhitespace);
        name.MakeUpper();
        if (names.Add(name) != kNoErr)
            return kErrOutOfMemory;
        if (values.Add(value) != kNoErr) {
            names.RemoveAt(names.GetCount() - 1);
            return kErrOutOfMemory;
        }
    }
}

error CHTTPSession::ParseResponseHeaders(const fCString& name, const fCString& value)
{
    if (name == u"CONTENT-TYPE") {
        mContentType = value;
    } else if (name == u"CONTENT-LENGTH") {
        // Lengths that disagree leave the body's end unknown: the reply is refused.
        uint64_t length = 0;
        if (!ReadLengthList(value, length) || (mContentLengthGiven && length != mContentLength))
            return kErrNetworkLost;
        mContentLength = length;
        mContentLengthGiven = 1;
        if (!mRangeTotalGiven)
            mExpectedLength = length;
    } else if (name == u"CONTENT-RANGE") {
        // "bytes 0-99/2000", "bytes=0-99/2000" or "bytes 0-99/*": the body holds the
        // bytes first to last of a resource of the total. Anything else, a range
        // that runs backwards or past its total, or a second range that differs,
        // leaves the body's end unknown: the reply is refused.
        fCString unit, rest;
        fCString text(value);
        if (text.SplitAt(unit, rest, u" ") == 1)
            unit.Empty();
        unit.MakeUpper();
        if (!unit.IsEmpty() && !(unit == u"BYTES")) {
            if (text.SplitAt(unit, rest, u"=") == 1)
                unit.Empty();
            unit.MakeUpper();
        }
        fCString range, total, first, last;
        if (!(unit == u"BYTES") || rest.SplitAt(range, total, u"/") != 0 ||
            range.SplitAt(first, last, u"-") != 0)
            return kErrNetworkLost;
        uint64_t from = 0, to = 0, whole = 0;
        total.Trim(fCString::kWhitespace);
        bool unknown = total == u"*";
        if (!ReadLength(first, from) || !ReadLength(last, to) || to < from ||
            (!unknown && !ReadLength(total, whole)) || (!unknown && to >= whole))
            return kErrNetworkLost;
        if (mRangeGivenInReply &&
            (from != mRangeFirst || to != mRangeLast || unknown != (mRangeTotalUnknown != 0) ||
             (!unknown && whole != mExpectedLength)))
            return kErrNetworkLost;
        mRangeGivenInReply = 1;
        mRangeFirst = from;
        mRangeLast = to;
        // An unknown total is no total: a Content-Length, in either order, frames
        // the body, and without one it runs until the close.
        mRangeTotalUnknown = unknown;
        if (!unknown) {
            mExpectedLength = whole;
            mRangeTotalGiven = 1;
        }
    } else if (name == u"TRANSFER-ENCODING") {
        fCString upper(value);
        upper.MakeUpper();
        if (upper == u"CHUNKED")
            mChunked = 1;
    }
    return kNoErr;
}

error CHTTPSession::OpenBodyFile()
{
    if (mLocalFileName.IsEmpty()) {
        if (mRequestedName.IsEmpty()) {
            // The body goes to memory, within its limit.
            if (mBodyEndKnown && !mChunked && !mReadUntilClose && mReplyLength > mMemoryLimit)
                return kErrNetworkLost;
            return kNoErr;
        }
        return kErrBadParam;
    }
    // No path relative to the working folder.
    if (mDownloadFolder.IsEmpty())
        return kErrBadParam;
    // A server that ignored the range sends the whole body: the file starts again.
    bool restart = mRangeStart != 0 && mStatusCode == 200;
    if (mOpenFileProc && !restart) {
        if (error result = mOpenFileProc(this, mDownloadFolder, mLocalFileName, mExpectedLength, &mBodyFile,
                                         mOpenFileUser))
            return result;
        if (mBodyFile) {
            mBodyFileOpened = 1;
            mBodyBytes = uint64_t(mBodyFile->Length());
            if (mStatusCode == 206 && mRangeFirst != mBodyBytes)
                return kErrInvalidFile;
            return kNoErr;
        }
    }
    mBodyBytes = 0;
    auto* file = new fCFile;
    if (!file)
        return kErrOutOfMemory;
    fCString pathText(mDownloadFolder);
    if (pathText[pathText.GetLength() - 1] != u'/')
        pathText += u"/";
    pathText += mLocalFileName;
    fCFPath path(pathText, fCBasePath::kFilePath, kUnsetFourCC, kUnsetFourCC);
    if (error result = OpenFileForSave(*file, path, nullptr, fCFile::kWriteEmptied)) {
        delete file;
        return result;
    }
    mBodyFile = file;
    mBodyFileOpened = 1;
    return kNoErr;
}

// ---- the body ------------------------------------------------------------------------------

error CHTTPSession::OnReceive()
{
    if (mReceiveBuffer.GetSize() == 0)
        return kNoErr;
    if (mChunked)
        return ReceiveChunked();
    return ReceiveLengthDelimited();
}

error CHTTPSession::ReportProgress()
{
    // A client counts towards its body's end, a responder towards the resource's.
    uint64_t whole = mIsClient ? (mBodyEndKnown ? mBodyEnd : 0) : mExpectedLength;
    if (!mProgressProc || whole == 0)
        return kNoErr;
    uint64_t done = std::min(mBodyBytes, whole);
    int32_t permille = int32_t((unsigned __int128)done * 1000 / whole);
    if (permille == mLastPermille)
        return kNoErr;
    if (error result = mProgressProc(this, permille, mProgressUser))
        return result;
    mLastPermille = permille;
    return kNoErr;
}

error CHTTPSession::ReceiveLengthDelimited()
{
    uint64_t size = uint64_t(mReceiveBuffer.GetSize());
    // Bytes beyond the announced count are not part of the body.
    uint64_t take = size;
    if (mBodyEndKnown)
        take = std::min(size, mBodyEnd > mBodyBytes ? mBodyEnd - mBodyBytes : 0);
    if (take > 0) {
        if (error result = WriteBody(mReceiveBuffer.GetData(), int64_t(take)))
            return result;
    }
    mReceiveBuffer.Empty();
    mBodyBytes += take;
    if (error result = ReportProgress())
        return result;
    if (mBodyEndKnown && mBodyBytes >= mBodyEnd)
        mReplyWhole = 1;
    return kNoErr;
}

error CHTTPSession::ReceiveChunked()
{
    // One pass over the buffer: size lines, data, the line ends after the data, and
    // after the last chunk the trailer's lines up to the empty one that ends the reply.
    const uint8_t* data = mReceiveBuffer.GetData();
    uint32_t size = uint32_t(mReceiveBuffer.GetSize());
    uint32_t at = 0;
    error result = kNoErr;
    bool whole = false;
    while (at < size && result == kNoErr && !whole) {
        if (mChunkLeft == 0) {
            // A size or trailer line: up to its CR LF, which may not have arrived yet.
            uint32_t lineEnd = at;
            while (lineEnd + 1 < size && !(data[lineEnd] == '\r' && data[lineEnd + 1] == '\n'))
                ++lineEnd;
            uint32_t lineLimit = mChunkDone ? kHeaderLimit - mTrailerBytes : kChunkLineLimit;
            if (lineEnd + 1 >= size) {
                if (size - at > lineLimit)
                    result = kErrNetworkLost;
                break;
            }
            if (mChunkDone) {
                // The trailer's fields are not used, only bounded like a header.
                whole = lineEnd == at;
                mTrailerBytes += lineEnd + 2 - at;
                if (mTrailerBytes > kHeaderLimit)
                    result = kErrNetworkLost;
                at = lineEnd + 2;
                continue;
            }
            uint32_t p = at;
            while (p < lineEnd && (data[p] == ' ' || data[p] == '\t'))
                ++p;
            // Leading zeros carry no value: only the digits after them are bounded.
            int32_t zeros = 0;
            for (; p < lineEnd && data[p] == '0'; ++p)
                ++zeros;
            uint64_t chunk = 0;
            int32_t digits = 0;
            for (; p < lineEnd && HexValue(data[p]) >= 0 && digits < 9; ++p, ++digits)
                chunk = chunk * 16 + uint64_t(HexValue(data[p]));
            if ((zeros == 0 && digits == 0) || digits > 8 || chunk >= 0x80000000u) {
                result = kErrNetworkLost;
                break;
            }
            if (!mBodyFile && uint64_t(mBodyMemory.GetSize()) + chunk > mMemoryLimit) {
                result = kErrNetworkLost;
                break;
            }
            // Chunks that do not add up to the range's count are not its bytes.
            if (mBodyEndKnown && (chunk == 0 ? mBodyBytes != mBodyEnd : chunk > mBodyEnd - mBodyBytes)) {
                result = kErrNetworkLost;
                break;
            }
            at = lineEnd + 2;
            // The last chunk has no data and no CR LF of its own: its trailer follows.
            if (chunk == 0)
                mChunkDone = 1;
            else
                mChunkLeft = chunk + 2;
            continue;
        }
        // Data, then the CR LF that must end the chunk. Only data bytes are counted.
        uint32_t available = size - at;
        uint64_t dataLeft = mChunkLeft > 2 ? mChunkLeft - 2 : 0;
        uint32_t take = uint32_t(std::min<uint64_t>(dataLeft, available));
        if (take > 0) {
            result = WriteBody(data + at, take);
            if (result == kNoErr)
                mBodyBytes += take;
            at += take;
            mChunkLeft -= take;
            continue;
        }
        if (data[at] != (mChunkLeft == 2 ? '\r' : '\n')) {
            result = kErrNetworkLost;
            break;
        }
        ++at;
        --mChunkLeft;
    }
    if (result == kNoErr)
        result = ReportProgress();
    if (result != kNoErr || !whole) {
        Consume(at);
        return result;
    }
    // Bytes after the reply are not part of it.
    mReceiveBuffer.Empty();
    mReplyWhole = 1;
    return kNoErr;
}

error CHTTPSession::FinishReply()
{
    error result = OnDownloadFinished();
    // The request asked for "Connection: close" and the connection serves nothing
    // more: ending it here keeps a server that leaves it open from holding the
    // exchange.
    CTCPSocket::Disconnect();
    return result;
}

error CHTTPSession::OnDownloadFinished()
{
    CloseBodyFile();
    mFinished = 1;
    if (mIsClient && mDownloadDoneProc && !mFinishReported) {
        mFinishReported = 1;
        fCString folder(mDownloadFolder), name(mLocalFileName);
        // A chunked body is whole only once its last chunk came, a counted one once
        // its count arrived (a resumed file's bytes included).
        bool framed = !mChunked || mChunkDone;
        int32_t complete = framed && (!mBodyEndKnown || mBodyBytes >= mBodyEnd) ? 1 : 0;
        if (error result = mDownloadDoneProc(this, folder, name, complete, mBodyBytes, mDownloadDoneUser))
            ReportError(result, "Download finished callback failed.");
    }
    return kNoErr;
}

// ---- connection events ---------------------------------------------------------------------

error CHTTPSession::OnConnect(int32_t /*zero*/, int32_t /*result*/, CTCPSocket* socket)
{
    auto* session = static_cast<CHTTPSession*>(socket);
    if (session->GetState() != kTCPFailed)
        return kNoErr;
    return session->ReportFailure(kNoErr);
}

error CHTTPSession::OnDisconnect(int32_t /*result*/, CTCPSocket* socket)
{
    auto* session = static_cast<CHTTPSession*>(socket);
    bool wasFinished = session->mFinished != 0;
    session->mFinished = 1;
    // An exchange that failed stays aborted (the close may have passed through
    // kTCPClosed on the way).
    if (session->mFailed) {
        if (session->GetState() != kTCPAborted)
            session->ChangeState(kTCPAborted);
        return kNoErr;
    }
    // Closed before a reply was accepted: a client's exchange failed. (A responder
    // ends here after every exchange, with nothing to report.)
    if (!session->mStatusAccepted) {
        session->ChangeState(kTCPFailed);
        return session->mIsClient ? session->ReportFailure(kNoErr) : kNoErr;
    }
    session->CloseBodyFile();
    // Chunks say themselves where the body ends, so a close before the last one
    // cuts it short even where the body would otherwise run until the close.
    if (session->mReadUntilClose && !session->mChunked) {
        session->OnDownloadFinished();
        session->ChangeState(kTCPClosed);
        return kNoErr;
    }
    bool shortBody = session->mChunked ? !session->mChunkDone
                                       : session->mBodyEndKnown && session->mBodyEnd > session->mBodyBytes;
    if (shortBody && !wasFinished) {
        session->mFailed = 1;
        session->ChangeState(kTCPAborted);
        error answer = session->mAbortProc ? session->mAbortProc(session, session->mAbortUser) : kNoErr;
        error failed = session->ReportFailure(kNoErr);
        return answer ? answer : failed;
    }
    session->ChangeState(kTCPClosed);
    if (session->mIsClient && session->mDownloadDoneProc)
        session->OnDownloadFinished();
    return kNoErr;
}

// ---- responder -------------------------------------------------------------------------------

error CHTTPSession::OnAcceptDone(CTCPSocket* socket, int64_t listeningWord)
{
    auto* listening = MessageArgPointer<CHTTPSession>(listeningWord);
    auto* accepted = static_cast<CHTTPSession*>(socket);
    // Nobody would poll or delete a session that no owner takes.
    if (!listening->mIncomingProc) {
        delete accepted;
        return kNoErr;
    }
    accepted->mResourceProc = listening->mResourceProc;
    accepted->mResourceUser = listening->mResourceUser;
    accepted->mRequestProc = listening->mRequestProc;
    accepted->mRequestUser = listening->mRequestUser;
    accepted->mMemoryBodyProc = listening->mMemoryBodyProc;
    accepted->mMemoryBodyUser = listening->mMemoryBodyUser;
    accepted->mProgressProc = listening->mProgressProc;
    accepted->mProgressUser = listening->mProgressUser;
    accepted->mOpenFileProc = listening->mOpenFileProc;
    accepted->mOpenFileUser = listening->mOpenFileUser;
    accepted->mDownloadDoneProc = listening->mDownloadDoneProc;
    accepted->mDownloadDoneUser = listening->mDownloadDoneUser;
    accepted->mFailProc = listening->mFailProc;
    accepted->mFailUser = listening->mFailUser;
    accepted->mAbortProc = listening->mAbortProc;
    accepted->mAbortUser = listening->mAbortUser;
    accepted->mIncomingProc = listening->mIncomingProc;
    accepted->mOpenedProc = listening->mOpenedProc;
    accepted->mStateProc = listening->mStateProc;
    accepted->InstallProcs();
    if (listening->mIncomingProc(listening, accepted) != kNoErr) {
        delete accepted;
        return kNoErr;
    }
    return accepted->StartAtAddress(0, 0, 0, u"", u"", u"", 0);
}

void CHTTPSession::EndResponse()
{
    mFinished = 1;
    CloseBodyFile();
    mSendBlock.Resize(0, 0);
    CTCPSocket::Disconnect();
}

error CHTTPSession::TakeRequestBytes(const uint8_t* bytes, uint32_t count)
{
    if (mFinished || mIsClient || mRequestTaken)
        return kNoErr;
    mReceiveBuffer.SetFilePos(mReceiveBuffer.GetSize());
    error result = mReceiveBuffer.WriteBytes(bytes, count);
    if (result == kNoErr)
        result = HandleRequest();
    // A request that gets no reply ends the exchange (and the connection).
    if (result != kNoErr || (mRequestTaken && !mHeaderComplete && !mFinished && !mHandedOver))
        EndResponse();
    return result;
}

error CHTTPSession::HandleRequest()
{
    const uint8_t* data = mReceiveBuffer.GetData();
    uint32_t size = uint32_t(mReceiveBuffer.GetSize());
    // Only the bytes not yet searched (and the three before them) are looked at.
    uint32_t from = mHeaderScan > 3 ? mHeaderScan - 3 : 0;
    uint32_t end = 0;
    for (uint32_t i = from; i + 1 < size; ++i) {
        if (data[i] == '\n' && data[i + 1] == '\n') {
            end = i + 2;
            break;
        }
        if (i + 3 < size && data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' &&
            data[i + 3] == '\n') {
            end = i + 4;
            break;
        }
    }
    mHeaderScan = size;
    if (end == 0)
        return size > kHeaderLimit ? kErrNetworkLost : kNoErr;
    if (end > kHeaderLimit)
        return kErrNetworkLost;
    mRequestTaken = 1;

    fCString text;
    if (error result = text.SetFromSystemText(reinterpret_cast<const char*>(data), int32_t(end)))
        return result;
    mReceiveBuffer.Empty();
    if (mRequestProc) {
        int32_t handled = 0;
        if (error result = mRequestProc(text, this, &handled, mRequestUser))
            return result;
        if (handled) {
            // The owner answers it: the connection stays as it is.
            mHandedOver = 1;
            return kNoErr;
        }
    }
    fCString line;
    fCArray<fCString> names, values;
    if (error result = SplitHeaderBlock(text, line, names, values))
        return result;

    // "GET /<name> HTTP/<version>": the name lies between the first and the last space.
    if (line.GetLength() < 4 || !(line.Left(4) == u"GET "))
        return kErrGeneric;
    fCString rest = line.Mid(4, line.GetLength() - 4);
    int32_t space = rest.FindLast(u" ");
    if (space < 0 || !(rest.Mid(space + 1, 5) == u"HTTP/"))
        return kErrGeneric;
    fCString target = rest.Left(space);
    if (target.IsEmpty() || target[0] != u'/')
        return kErrGeneric;
    fCString name = target.Mid(1, target.GetLength() - 1);
    if (error result = DecodeEscapes(name))
        return result;
    if (!IsSafeRequestName(name))
        return kErrBadParam;
    mRequestedName = name;
    mLocalFileName = name;

    for (int32_t i = 0; i < names.GetCount(); ++i)
        ParseRequestHeaders(names[i], values[i]);
    if (mHeadersProc)
        mHeadersProc(names, values, mHeadersUser);
    return SendReply();
}

error CHTTPSession::ParseRequestHeaders(const fCString& name, const fCString& value)
{
    if (name == u"USER-AGENT") {
        mUserAgent = value;
    } else if (name == u"RANGE") {
        fCString unit, bounds;
        fCString text(value);
        if (text.SplitAt(unit, bounds, u"=") != 0)
            unit.Empty();
        unit.Trim(fCString::kWhitespace);
        unit.MakeUpper();
        mRangeFirst = mRangeLast = 0;
        mRangeGiven = mRangeLastGiven = 0;
        if (unit == u"BYTES") {
            fCString first, last;
            if (bounds.SplitAt(first, last, u"-") != 0) {
                first = bounds;
                last.Empty();
            }
            last.Trim(fCString::kWhitespace);
            mRangeFirst = ReadDecimal64(first);
            mRangeLast = ReadDecimal64(last);
            mRangeGiven = 1;
            mRangeLastGiven = !last.IsEmpty() && last[0] >= u'0' && last[0] <= u'9';
        }
    }
    return kNoErr;
}

error CHTTPSession::DecodeEscapes(fCString& text)
{
    fCString decoded;
    int32_t n = text.GetLength();
    int32_t plain = 0; // start of the run not yet copied
    for (int32_t i = 0; i + 2 < n; ++i) {
        if (text[i] != u'%' || text[i + 1] > 0x7F || text[i + 2] > 0x7F)
            continue;
        int32_t high = HexValue(uint8_t(text[i + 1])), low = HexValue(uint8_t(text[i + 2]));
        if (high < 0 || low < 0)
            continue;
        uint8_t code = uint8_t(high * 16 + low);
        if (code == 0)
            return kErrBadParam;
        decoded += text.Mid(plain, i - plain);
        decoded += MacRomanToUnicode(code);
        plain = i + 3;
        i += 2;
    }
    if (plain == 0)
        return kNoErr;
    decoded += text.Mid(plain, n - plain);
    text = std::move(decoded);
    return kNoErr;
}

bool CHTTPSession::IsSafeRequestName(const fCString& name)
{
    int32_t n = name.GetLength();
    if (n > 0 && name[0] == u'/')
        return false;
    int32_t componentStart = 0;
    for (int32_t i = 0; i <= n; ++i) {
        char16_t c = i < n ? name[i] : u'/';
        if (c == 0 || c == u'\\')
            return false;
        if (c == u'/') {
            if (i - componentStart == 2 && name[componentStart] == u'.' && name[componentStart + 1] == u'.')
                return false;
            componentStart = i + 1;
        }
    }
    return true;
}

bool CHTTPSession::IsTextFileName(const fCString& name)
{
    if (name.IsEmpty())
        return true;
    int32_t dot = name.FindLast(u".");
    if (dot < 0 || dot == name.GetLength() - 1)
        return false;
    fCString extension = name.Mid(dot + 1, name.GetLength() - dot - 1);
    extension.MakeUpper();
    return extension == u"HTML" || extension == u"HTM" || extension == u"TXT";
}

error CHTTPSession::SendReply()
{
    int32_t isText = IsTextFileName(mLocalFileName) ? 1 : 0;
    mRequestedName = mLocalFileName;
    fCStream* stream = nullptr;
    int32_t refuse = 0;
    fCString unused;
    error result = mResourceProc ? mResourceProc(fCString(mLocalFileName), mResourceUser, this, &stream,
                                                 &isText, &refuse, unused)
                                 : kErrResourceNotFound;
    if (result != kNoErr || refuse) {
        delete stream;
        EndResponse();
        return kNoErr;
    }
    int32_t notText = isText ? 0 : 1;
    uint64_t length = 0;
    if (stream) {
        int64_t streamLength = stream->Length();
        length = streamLength > 0 ? uint64_t(streamLength) : 0;
    } else {
        if (!mMemoryBodyProc)
            return kErrResourceNotFound;
        if (error answer = mMemoryBodyProc(mBodyMemory, &notText, mMemoryBodyUser))
            return answer;
        // The body is what the stream holds, not its block's capacity.
        if (mBodyMemory.GetSize() <= 0)
            return kErrInvalidFile;
        length = uint64_t(mBodyMemory.GetSize());
    }
    CloseBodyFile();
    mBodyFile = stream;

    // A range names inclusive bytes; an open one runs to the end. One that starts
    // past the end, or ends before it starts, gets no reply.
    uint64_t first = 0, last = length > 0 ? length - 1 : 0;
    int32_t isRange = 0;
    if (mRangeGiven && length > 0) {
        if (mRangeFirst >= length || (mRangeLastGiven && mRangeLast < mRangeFirst)) {
            EndResponse();
            return kNoErr;
        }
        first = mRangeFirst;
        if (mRangeLastGiven)
            last = std::min(mRangeLast, length - 1);
        isRange = first != 0 || last != length - 1;
    }
    mRangeFirst = first;
    mRangeLast = last;
    mExpectedLength = length;
    mSendEnd = length > 0 ? last + 1 : 0;
    mBodyBytes = first;

    fCArray<fCString> names, values;
    if (error answer = BuildResponseHeader(names, values, notText ? 0 : 1, length, isRange, first, last))
        return answer;
    for (int32_t i = 0; i < names.GetCount(); ++i) {
        if (HoldsLineBreakOrNul(names[i]) || HoldsLineBreakOrNul(values[i]))
            return kErrBadParam;
    }
    fCString text;
    if (error answer = AppendHeaderLines(text, names, values))
        return answer;
    CMemBlockT<char> block(uint32_t(text.GetLength()));
    if (!block.data)
        return kErrOutOfMemory;
    Utf16ToMacRoman(text.GetText(), size_t(text.GetLength()), reinterpret_cast<uint8_t*>(block.data),
                    block.count);
    std::swap(mSendBlock.data, block.data);
    std::swap(mSendBlock.count, block.count);

    fCStream* source = mBodyFile ? mBodyFile : &mBodyMemory;
    if (error answer = source->SetFilePos(int64_t(first)))
        return answer;
    mHeaderComplete = 1;
    return kNoErr;
}

error CHTTPSession::BuildResponseHeader(fCArray<fCString>& names, fCArray<fCString>& values, int32_t isText,
                                        uint64_t length, int32_t isRange, uint64_t first, uint64_t last)
{
    uint64_t count = isRange ? last - first + 1 : length;
    fCString range;
    if (isRange) {
        range = u"bytes ";
        range += DecimalText(first);
        range += u"-";
        range += DecimalText(last);
        range += u"/";
        range += DecimalText(length);
    }
    const fCString pairs[][2] = {
        {u"HTTP/1.1", isRange ? u"206 Partial Content" : u"200 OK"},
        {u"Server:", u"Fennik HTTP"},
        {u"Content-type:", isText ? u"text/html" : u"application/binary"},
        {u"Content-length:", DecimalText(count)},
        {u"Content-Range:", range},
    };
    for (int32_t i = 0; i < (isRange ? 5 : 4); ++i) {
        if (names.Add(pairs[i][0]) != kNoErr || values.Add(pairs[i][1]) != kNoErr)
            return kErrOutOfMemory;
    }
    if (mReplyHeadersProc) {
        if (error result = mReplyHeadersProc(names, values, mReplyHeadersUser))
            return result;
    }
    return names.GetCount() == values.GetCount() ? kNoErr : kErrGeneric;
}

error CHTTPSession::FillSendBlock()
{
    if (!mHeaderComplete || mSendBlock.count > 0 || mFinished)
        return kNoErr;
    fCStream* source = mBodyFile ? mBodyFile : &mBodyMemory;
    int64_t position = source->GetFilePos();
    if (position < 0 || uint64_t(position) >= mSendEnd) {
        EndResponse();
        return kNoErr;
    }
    uint32_t piece = uint32_t(std::min<uint64_t>(kReadSize, mSendEnd - uint64_t(position)));
    if (!mSendBlock.Resize(piece, 0)) {
        EndResponse();
        return kErrOutOfMemory;
    }
    int64_t read = 0;
    error result = source->ReadBytes(mSendBlock.data, piece, read);
    if (result == kNoErr && read != int64_t(piece))
        result = kErrStreamReadWrite;
    if (result != kNoErr) {
        // No piece of zeroes goes out in place of what could not be read.
        EndResponse();
        return result;
    }
    mBodyBytes = uint64_t(position) + piece;
    return ReportProgress();
}
