/*
 * Drives the update exchange: a check that fetches results and news, and a download whose digest
 * must match the one the check supplied. mState steers it: 1 is a running check, 2 a running
 * download, 5 results delivered, 4 a reported failure and -1 a stopped exchange. The starters set
 * the state and create a session; repeated calls to Poll then move it on, apply the time limits
 * and delete sessions no longer needed. When a reply ends, the state decides what is done with its
 * body, and the outcome goes out as messages.
 */
#include "update/CVLUTransferManager.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Fennik/Core/fCAppServices.h"
#include "Fennik/Core/fMacRoman.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCFPath.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Network/CTCPSocket.h"
#include "platform/Digest.h"
#include "update/CVLUHTTPSession.h"
#include "update/UpdateBodies.h"
#include "update/UpdateMessages.h"

namespace {

// StartCheck and BuildRequestURL use this to refuse a value with kErrBadParam before any request
// text is built from it.
bool HoldsLineBreakOrNul(const fCString& text)
{
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n' || text[i] == 0)
            return true;
    }
    return false;
}

} // namespace

error MacRomanText(const uint8_t* bytes, size_t n, fCString& text)
{
    if (n == 0)
        return kNoErr;
    // The buffer needs n units and a closing 0, counted in an int32_t, so sizes near INT32_MAX are
    // refused before the cast.
    if (n >= size_t(INT32_MAX) - 16 || text.SetBufferSize(int32_t(n) + 1) != kNoErr)
        return kErrOutOfMemory;
    // Plain ASCII without 0 bytes, the usual news text, is widened as it stands;
    // anything else is converted again through the table.
    uint8_t special = 0;
    char16_t* out = text.data;
    for (size_t i = 0; i < n; ++i) {
        out[i] = char16_t(bytes[i]);
        // Becomes nonzero for a 0 byte or one from 0x80 up: 0x41 adds 0, 0x8E adds 1. Collecting
        // it without a branch keeps the loop simple; the verdict is read once at the end.
        special |= uint8_t((bytes[i] == 0) | (bytes[i] >> 7));
    }
    out[n] = 0;
    if (!special)
        return kNoErr;
    MacRomanToUtf16(bytes, n, text.data);
    // Zero units are squeezed out in place, which works because the write index never passes the
    // read index: A, 0, B becomes "AB" with kept at 2. The length has to be set again since it may
    // have shrunk.
    int32_t kept = 0;
    for (size_t i = 0; i < n; ++i)
        if (text.data[i] != 0)
            text.data[kept++] = text.data[i];
    text.data[kept] = 0;
    text.length = kept;
    return kNoErr;
}

error UnitText(const uint8_t* begin, const uint8_t* end, bool bigEndian, fCString& text)
{
    // Two bytes make one unit, so an odd last byte is ignored: 7 bytes give 3 units.
    const size_t units = size_t(end - begin) / 2;
    if (units == 0)
        return kNoErr;
    if (text.SetBufferSize(int32_t(units) + 1) != kNoErr)
        return kErrOutOfMemory;
    int32_t kept = 0;
    for (size_t i = 0; i < units; ++i) {
        const uint8_t* p = begin + 2 * i;
        // The bytes 41 00 in little-endian order and 00 41 in big-endian order both give 0x0041.
        const char16_t unit = char16_t(bigEndian ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
        if (unit != 0)
            text.data[kept++] = unit;
    }
    text.data[kept] = 0;
    text.length = kept;
    return kNoErr;
}

namespace {

// The first "%%" from from on, or end.
const uint8_t* FindTerminator(const uint8_t* from, const uint8_t* end)
{
    while (end - from > 1) {
        // The search stops one byte before the end so that hit[1] can be read. In "5%a%%" the sign
        // at 1 is followed by "a", so the search resumes at 2 and returns 3.
        const auto* hit = static_cast<const uint8_t*>(std::memchr(from, '%', size_t(end - from - 1)));
        if (!hit)
            break;
        if (hit[1] == '%')
            return hit;
        from = hit + 1;
    }
    return end;
}

// The first occurrence of the length bytes of what from from on, or end.
const uint8_t* FindBytes(const uint8_t* from, const uint8_t* end, const char* what, size_t length)
{
    while (size_t(end - from) >= length) {
        // Only starts where the whole pattern still fits are searched: 12 bytes and a length of 9
        // leave 4 of them. This keeps memcmp from reading past end.
        const auto* hit =
            static_cast<const uint8_t*>(std::memchr(from, what[0], size_t(end - from) - length + 1));
        if (!hit)
            break;
        if (std::memcmp(hit, what, length) == 0)
            return hit;
        from = hit + 1;
    }
    return end;
}

fCString WithoutEndSlash(fCString path)
{
    // The root "/" is kept, as removing its only character would leave an empty path.
    if (path.GetLength() > 1 && path[path.GetLength() - 1] == u'/')
        path.Delete(path.GetLength() - 1, 1);
    return path;
}

bool IsLoopbackHost(const fCString& host)
{
    return host == u"localhost" || host.Left(4) == u"127.";
}

} // namespace

CVLUTransferManager::CVLUTransferManager() = default;

CVLUTransferManager::~CVLUTransferManager()
{
    // Set before Disconnect, because DownloadDoneProc and SessionStateProc return at once when
    // they see it; otherwise a half-destroyed manager would go on sending messages.
    mClosing = 1;
    if (mSession) {
        mSession->mDisconnectProc = nullptr;
        mSession->Disconnect();
        delete mSession;
        mSession = nullptr;
    }
    for (int32_t i = 0; i < mRetired.GetCount(); ++i)
        delete mRetired[i];
    mRetired.RemoveAll();
    CloseOpenTransport();
}

// ---- texts -------------------------------------------------------------------------------

fCString CVLUTransferManager::GetDownloadDoneText()
{
    return TableText(3000000501u);
}
fCString CVLUTransferManager::GetFailReasonText()
{
    return TableText(3000000502u);
}
fCString CVLUTransferManager::GetFailHeadText()
{
    return TableText(3000000503u);
}
fCString CVLUTransferManager::GetFailTailText()
{
    return TableText(3000000504u);
}
fCString CVLUTransferManager::GetBreakHeadText()
{
    return TableText(3000000505u);
}
fCString CVLUTransferManager::GetBreakTailText()
{
    return TableText(3000000506u);
}
fCString CVLUTransferManager::GetDownloadStartText()
{
    return TableText(3000000507u);
}
fCString CVLUTransferManager::GetBreakText()
{
    return TableText(3000000508u);
}
fCString CVLUTransferManager::GetAlertTitleText()
{
    return TableText(3000000509u);
}
fCString CVLUTransferManager::GetAlertMessageText()
{
    return TableText(3000000510u);
}
fCString CVLUTransferManager::GetIdleDownloadText()
{
    return TableText(3000002440u);
}

error CVLUTransferManager::SendLine(const fCString& text, uint32_t colour, MessageID id)
{
    return CVLUHTTPSession::SendStatusLine(text, colour, id);
}

// ---- configuration and requests ------------------------------------------------------------

void CVLUTransferManager::SetServer(const fCString& checkAddress, const fCString& downloadServer)
{
    // The check address holds a "|" between the server and the path. StartCheck appends "lang="
    // directly to it, so the path part has to end where a query field can begin, for example in
    // "?".
    mCheckAddress = checkAddress;
    mDownloadServer = downloadServer;
}

error CVLUTransferManager::InitNetwork()
{
    return InitOpenTransport();
}

// Writes a value as percent-encoded UTF-8, so that no character of it can be taken for a separator
// such as "&" or "=". Letters, digits and - . _ ~ pass unchanged.
fCString CVLUTransferManager::EncodeQueryValue(const fCString& value)
{
    static const char* digits = "0123456789ABCDEF";
    fCString out;
    auto put = [&](uint32_t byte) {
        out += u'%';
        out += char16_t(digits[byte >> 4]);
        out += char16_t(digits[byte & 15]);
    };
    int32_t n = value.GetLength();
    for (int32_t i = 0; i < n; ++i) {
        uint32_t c = value[i];
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' ||
            c == u'.' || c == u'_' || c == u'~') {
            out += char16_t(c);
            continue;
        }
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && value[i + 1] >= 0xDC00 && value[i + 1] < 0xE000) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600. The extra step of i skips the second half, which would otherwise be
            // encoded again as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(value[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // a lone surrogate
        }
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            // Two bytes: U+00E9 gives C3 and A9, written as "%C3%A9".
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes: U+20AC gives E2, 82 and AC.
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            // Four bytes: U+1F600 gives F0, 9F, 98 and 80.
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    return out;
}

error CVLUTransferManager::StartCheck(const fCString& language, const fCString& version,
                                      const fCString& buildString)
{
    if (mCheckAddress.IsEmpty() || mCheckAddress.Find(0, u"|") < 0) {
        // No server configured: the check fails without the network, and says why.
        mState = 4;
        SendToDocumentTarget(kMsgUpdateFailed, this, kUpdateFailedNoServer);
        return kErrResourceNotFound;
    }
    for (const fCString* value : {&language, &version, &buildString}) {
        if (HoldsLineBreakOrNul(*value))
            return kErrBadParam;
    }
    // With "host|/check?" as the address, language "en", version "2.0" and build "7", the request
    // is "host|/check?lang=en&version=2.0&buildtype=Linux&buildstring=7&platform=Linux".
    fCString request(mCheckAddress);
    request += u"lang=";
    request += EncodeQueryValue(language);
    request += u"&version=";
    request += EncodeQueryValue(version);
    request += u"&buildtype=Linux&buildstring=";
    request += EncodeQueryValue(buildString);
    request += u"&platform=Linux";
    return StartRequest(request);
}

error CVLUTransferManager::StartRequest(const fCString& requestText)
{
    fCString address, path;
    fCString text(requestText);
    if (text.SplitAt(address, path, u"|") != 0)
        return kErrBadParam;
    // The state is set before the session starts, so a proc called during the start already sees a
    // check. The digest from an earlier check is dropped, as it belongs to an earlier offer.
    mState = 1;
    mExpectedSha256.Empty();
    error result = StartSession(address, path, u"");
    // Poll measures the check's time limit from here.
    if (result == kNoErr)
        mTimer.Reset();
    return result;
}

error CVLUTransferManager::BuildRequestURL(const fCString& key, const fCString& language,
                                           const fCString& version, const fCString& buildString)
{
    for (const fCString* value : {&key, &language, &version, &buildString}) {
        if (HoldsLineBreakOrNul(*value))
            return kErrBadParam;
    }
    fCString scheme, host;
    fCString server(mDownloadServer);
    if (server.SplitAt(scheme, host, u"://") != 0 || host.IsEmpty())
        return kErrBadParam;
    scheme.MakeLower();
    if (!(scheme == u"http") && !(scheme == u"https"))
        return kErrBadParam;
    // The port is cut off only for the loopback test; the address and the path keep it. For
    // "localhost:8080", hostName is "localhost" while host stays whole.
    fCString hostName(host), port;
    if (host.SplitAt(hostName, port, u":") != 0)
        hostName = host;
    // The key only travels encrypted, or to a server on this machine.
    bool keyAllowed = scheme == u"https" || IsLoopbackHost(hostName);
    fCString trimmedKey(key);
    trimmedKey.Trim(fCString::kWhitespace);
    trimmedKey.MakeUpper();

    fCString path = scheme + u"://" + host + u"/VLU/getupdate_v5.php?key=";
    // When the key may not be sent, the field stays in the query with an empty value and the
    // request still goes out.
    fCString encodedKey = keyAllowed ? EncodeQueryValue(trimmedKey) : fCString();
    path += encodedKey;
    path += u"&lang=";
    path += EncodeQueryValue(language);
    path += u"&version=";
    path += EncodeQueryValue(version);
    path += u"&buildstring=";
    path += EncodeQueryValue(buildString);
    path += u"&platform=Linux";
    // StartSession copies this into the session it creates. It is emptied right after the call so
    // that a later session, such as a check, does not carry the key text.
    mPendingSecret = encodedKey;
    error result = BeginDownload(scheme == u"https" ? u"https://" + host : host, path);
    mPendingSecret.Empty();
    return result;
}

error CVLUTransferManager::ChooseDownloadFile(fCString& path)
{
    // Success with path untouched means there was nothing to ask, so callers test the path as well
    // as the result.
    if (mDownloadFileName.IsEmpty())
        return kNoErr;
    // Only the name's last part is proposed; the user picks the folder.
    fCString name(mDownloadFileName);
    // "C:\tmp\setup.bin" is cut to "setup.bin". A name that ends in a separator leaves nothing and
    // becomes "update" below, as do the folder names "." and "..".
    int32_t slash = name.FindLastOneOf(u"/\\:");
    if (slash >= 0)
        name = name.Mid(slash + 1, name.GetLength() - slash - 1);
    if (name.IsEmpty() || name == u"." || name == u"..")
        name = u"update";
    // The time the user takes to choose is no server's silence: the download's idle
    // limit waits, and starts again when the choice is made.
    struct Choosing
    {
        CVLUTransferManager* manager;
        ~Choosing()
        {
            // Done in a destructor so that each return below, including the failing ones, ends the
            // pause; a flag left at 1 would switch off Poll's idle limit.
            manager->mChoosingFile = 0;
            manager->mIdleTimer.Reset();
        }
    } choosing{this};
    mChoosingFile = 1;
    // A proc that has been set replaces the save dialog completely; its result and path go back to
    // the caller unchanged.
    if (mChooseFileProc)
        return mChooseFileProc(name, path, mChooseFileUser);
    fCFolderRef documents;
    if (error result = GetDocumentsFolder(documents))
        return result;
    if (!FolderExists(documents))
        return kErrStreamReadWrite;
    fCString start = documents.GetPath();
    if (!start.IsEmpty() && start[start.GetLength() - 1] != u'/')
        start += u"/";
    fCFPath file(start + name, fCBasePath::kFilePath, kUnsetFourCC, kUnsetFourCC);
    // Any nonzero result counts as declined for both callers, BeginDownload and OnOpenFile.
    if (error result = ChooseSaveFile(file, nullptr))
        return result;
    path = file.GetPath();
    return kNoErr;
}

error CVLUTransferManager::BeginDownload(const fCString& address, const fCString& path)
{
    fCString status = GetDownloadStartText();
    fCString chosen;
    if (!mDownloadFileName.IsEmpty()) {
        // Declining is not an error: the current session is marked for Poll to remove, no request
        // is sent and kNoErr goes back. Neither mState nor mVerifiedPath has been changed at this
        // point.
        if (ChooseDownloadFile(chosen) != kNoErr || chosen.IsEmpty()) {
            if (mSession)
                mSession->mCancel = 1;
            return kNoErr;
        }
    }
    mState = 2;
    // RunCommand opens only the path held here, so the result of an earlier download must not
    // outlive the start of a new one.
    mVerifiedPath.Empty();
    if (error result = SendLine(status, kUpdateColourProgress, kMsgUpdateStatusLine))
        return result;
    if (error result = StartSession(address, path, u"vlu.tmp"))
        return result;
    // StartSession creates the session, so the chosen path can be handed over only now; OnOpenFile
    // reads it when the body needs a file. If it is empty, OnOpenFile may still ask once the
    // reply's header has named a file.
    mSession->mDownloadPath = chosen;
    mIdleTimer.Reset();
    mIdleBytesSeen = 0;
    return kNoErr;
}

error CVLUTransferManager::StartSession(const fCString& address, const fCString& path,
                                        const fCString& localName)
{
    if (mSession) {
        // The old session is set aside for Poll to delete, because a new request may be started
        // from inside one of its procs. Only when it cannot be listed is it deleted here.
        if (mRetired.Add(mSession) != kNoErr)
            delete mSession;
        mSession = nullptr;
    }
    // A receiver may put its own session into mSession through the pointer it is given; otherwise
    // a standard one is made. Either way the manager owns it and deletes it later.
    QueryDocumentTarget(kMsgUpdateQuerySession, this, MessageArg(&mSession));
    if (!mSession)
        mSession = new CVLUHTTPSession;
    if (!mSession)
        return kErrObjectCreation;
    // The owner and the procs have to be in place before Start, since SessionStateProc finds the
    // manager through mOwner.
    mSession->mOwner = this;
    mSession->mStateProc = &CVLUTransferManager::SessionStateProc;
    mSession->mDownloadDoneProc = &CVLUTransferManager::DownloadDoneProc;
    mSession->mDownloadDoneUser = MessageArg(this);
    // A check's body is examined up to its limit; one byte more is kept to be refused.
    if (localName.IsEmpty())
        mSession->SetMemoryLimit(uint64_t(kResultsLimit) + 1);
    mSession->mSecretText = mPendingSecret;
    fCString host(address);
    // The prefix is 8 characters long and is removed, leaving the bare host for Start; its
    // presence is what turns TLS on. An address without it is passed on as it stands.
    if (host.Left(8) == u"https://") {
        host = host.Mid(8, host.GetLength() - 8);
        mSession->SetUseTLS(1);
    }
    fCString folder;
    if (!localName.IsEmpty())
        folder = GetDataFolder();
    return mSession->Start(1, host, path, folder, localName, 0);
}

// ---- polling -----------------------------------------------------------------------------------

void CVLUTransferManager::Poll()
{
    // State 4 is set before Disconnect, so SessionStateProc ignores the abort that may follow and
    // the time-out is reported only once.
    if (mState == 1 && mTimer.GetElapsed() > kCheckTimeoutMs) {
        mState = 4;
        SendToDocumentTarget(kMsgUpdateFailed, this, 0);
        if (mSession)
            mSession->Disconnect();
    }
    if (mSession) {
        mSession->Poll();
        // Polling runs procs that may replace or cancel the session, so the pointer is tested
        // again. The procs are detached first so that the removal is not reported as a failed
        // transfer.
        if (mSession && mSession->mCancel) {
            mSession->mDisconnectProc = nullptr;
            mSession->mDisconnectUser = 0;
            mSession->mStateProc = nullptr;
            mSession->mReadUntilClose = 0;
            // A download still running is cut off: the part of its body written so
            // far (a file open only while it arrives) is unverified and goes.
            const bool running = mState == 2 && !mSession->mFinished;
            const bool partial = running && mSession->mBodyFileOpened;
            // Copied before the delete, as the path is worked out from the session's own fields.
            const fCString bodyPath = mSession->GetBodyPath();
            // Deleting the session closes its body file.
            delete mSession;
            mSession = nullptr;
            if (running) {
                if (partial)
                    DeletePath(bodyPath);
                mState = -1;
                SendToDocumentTarget(kMsgUpdateBodyNotUsable, this, 0);
            }
        }
    }
    // A download's idle time restarts with every byte the server sends.
    if (mState == 2 && mSession && !mSession->mFinished && !mChoosingFile) {
        // Any change in the byte count restarts the limit, so a slow download continues for as
        // long as something arrives within each kDownloadIdleMs.
        if (mSession->GetBytesReceived() != mIdleBytesSeen) {
            mIdleBytesSeen = mSession->GetBytesReceived();
            mIdleTimer.Reset();
        } else if (mIdleTimer.GetElapsed() >= kDownloadIdleMs) {
            StopIdleDownload();
        }
    }
    while (mRetired.GetCount() > 0) {
        CVLUHTTPSession* retired = mRetired[0];
        retired->mReadUntilClose = 0;
        delete retired;
        mRetired.RemoveAt(0);
    }
}

// Poll calls this only in state 2 with a current session, so mSession is used without a test. The
// steps are ordered: detach the procs, note the body path, delete the session, remove the partial
// file, then send the messages.
void CVLUTransferManager::StopIdleDownload()
{
    // The session says nothing more about this exchange.
    mSession->mDisconnectProc = nullptr;
    mSession->mDisconnectUser = 0;
    mSession->mStateProc = nullptr;
    mSession->mReadUntilClose = 0;
    const bool partial = mSession->mBodyFileOpened;
    const fCString bodyPath = mSession->GetBodyPath();
    // Deleting the session closes its body file.
    delete mSession;
    mSession = nullptr;
    if (partial)
        DeletePath(bodyPath);
    SendToDocumentTarget(kMsgUpdateBodyNotUsable, this, 0);
    OnInterruptedReply(GetIdleDownloadText());
    // The argument is still 2, telling the receiver that a download failed. If the receiver does
    // not answer kNoErr the state stays 2, but with no session left Poll's idle test cannot fire
    // again.
    if (SendToDocumentTarget(kMsgUpdateFailed, this, mState) == kNoErr)
        mState = 4;
}

error CVLUTransferManager::Stop()
{
    // The disconnect proc is removed first, so that a deliberate stop does not call back. If
    // Disconnect fails, its error is returned and the state stays as it was.
    if (mSession) {
        mSession->mDisconnectProc = nullptr;
        mSession->mDisconnectUser = 0;
        if (error result = mSession->Disconnect())
            return result;
    }
    Poll();
    Poll();
    // A stopped check is over: left at 1, it would refuse every later check, since
    // nothing polls a stopped transfer towards its time-out.
    if (mState == 1)
        mState = -1;
    return kNoErr;
}

error CVLUTransferManager::Cancel()
{
    // Only marks the session; Poll deletes it. This allows a call from inside one of the session's
    // own procs.
    if (mSession)
        mSession->mCancel = 1;
    return kNoErr;
}

error CVLUTransferManager::ReportFailure()
{
    // The argument names the state in which the exchange failed. State 4 is entered only when the
    // receiver accepts the message with kNoErr.
    error result = SendToDocumentTarget(kMsgUpdateFailed, this, mState);
    if (result == kNoErr)
        mState = 4;
    return result;
}

error CVLUTransferManager::SetDeliveryFlag()
{
    // Makes OnDownloadComplete send kMsgUpdateDownloadedLater instead of kMsgUpdateDownloaded.
    mDeliveryFlag = 1;
    SendToDocumentTarget(kMsgUpdateDeliveryFlag, this, 0);
    return kNoErr;
}

error CVLUTransferManager::GetReplyHeader(const fCString& name, fCString& value) const
{
    return mSession ? mSession->GetHeader(name, value) : kErrGeneric;
}

error CVLUTransferManager::DownloadDoneProc(CHTTPSession*, const fCString&, const fCString&, int32_t,
                                            uint64_t, int64_t user)
{
    auto* manager = MessageArgPointer<CVLUTransferManager>(user);
    if (manager->mClosing)
        return kNoErr;
    return manager->OnTransferFinished();
}

error CVLUTransferManager::SessionStateProc(CHTTPSession* session, int32_t state)
{
    auto* manager = static_cast<CVLUHTTPSession*>(session)->mOwner;
    if (!manager || manager->mClosing || (state != kTCPFailed && state != kTCPAborted))
        return kNoErr;
    // A session that is no longer the current one speaks for nothing.
    if (manager->mSession != session || manager->mState == 4)
        return kNoErr;
    // A download that failed part-way is never used: what arrived of it goes (the
    // session closed its file first).
    if (manager->mState == 2)
        manager->DiscardBody();
    // The state sent along tells a failed check (1) from a failed download (2), so it is changed
    // only afterwards.
    error result = SendToDocumentTarget(kMsgUpdateFailed, manager, manager->mState);
    if (result == kNoErr)
        manager->mState = 4;
    return result;
}

void CVLUTransferManager::DiscardBody()
{
    // Deletes only a file that was opened and is closed again; a body kept in memory has no file
    // to remove.
    if (mSession && mSession->mBodyFileOpened && !mSession->mBodyFile)
        DeletePath(mSession->GetBodyPath());
}

error CVLUTransferManager::OnTransferFinished()
{
    if (!mSession)
        return kNoErr;
    switch (mState) {
    case 0:
    case 1: {
        // A refused list or reply is a failed exchange, reported at once.
        error result =
            mState == 0 ? ParseFileList(mSession->mBodyMemory) : ParseResults(mSession->mBodyMemory);
        // The state is tested again because ParseResults moves it to 5 once the results are
        // accepted. An error from its later file message is then returned without calling the
        // check failed.
        if (result != kNoErr && (mState == 0 || mState == 1))
            return ReportFailure();
        return result;
    }
    case 3:
        return WriteReceivedFile(mSession->mBodyMemory);
    case 2: {
        const fCString& type = mSession->mContentType;
        bool text = type.Find(0, u"text") >= 0;
        // 4000 bytes of an announced 10000 are a broken transfer. With no announced length the
        // expected value is 0, so this test cannot hold.
        if (mSession->mBodyBytes < mSession->mExpectedLength) {
            DiscardBody();
            SendToDocumentTarget(kMsgUpdateBodyNotUsable, this, 0);
            if (type.Find(0, u"text") == 0)
                return OnInterruptedReply(GetBreakText());
            return OnFailureReply(mSession->mBodyMemory);
        }
        // A complete reply of a text type is the server's explanation for a refusal and not the
        // file, so it takes the failure path.
        if (text) {
            DiscardBody();
            SendToDocumentTarget(kMsgUpdateBodyNotUsable, this, 0);
            return OnFailureReply(mSession->mBodyMemory);
        }
        SendToDocumentTarget(kMsgUpdateBodyComplete, this, 0);
        return OnDownloadComplete();
    }
    default:
        // An exchange that ends in an unexpected state (after a time-out): said, nothing more.
        SendLine(GetAlertMessageText(), kUpdateColourFailure, kMsgUpdateStatusLine);
        return kNoErr;
    }
}

// ---- the check's reply ----------------------------------------------------------------------

error CVLUTransferManager::ParseResults(fCStream& body)
{
    // An accepted body looks like "Results:[UpToDate:No,LatestVer:2.1%%]News:[First%%Second%%]".
    // It gives the list "2.1, No", an empty update address, "First" and "Second". Everything is
    // checked before the list is sent, so a damaged body delivers nothing.
    std::vector<uint8_t> storage;
    const uint8_t* bytes = nullptr;
    size_t n = 0;
    if (error result = ViewWholeStream(body, kResultsLimit, storage, bytes, n))
        return result;
    const uint8_t* const end = bytes + n;

    const uint8_t* results = FindBytes(bytes, end, "Results:[", 9);
    if (results == end)
        return kErrStreamReadWrite;
    const uint8_t* from = results + 9;
    const uint8_t* close = FindBytes(from, end, "%%]", 3);
    if (close == end)
        return kErrStreamReadWrite;
    fCString upToDate, latest, updateUrl, sha256;
    for (const uint8_t* item = from; item <= close;) {
        const uint8_t* comma = item;
        while (comma < close && *comma != ',')
            ++comma;
        // Only the first colon separates key from value, so an address keeps its own colons; a
        // comma, however, ends the item. Items without a colon are skipped, and the last of
        // several equal keys wins.
        const uint8_t* colon = item;
        while (colon < comma && *colon != ':')
            ++colon;
        if (colon < comma) {
            fCString key, value;
            if (MacRomanText(item, size_t(colon - item), key) != kNoErr ||
                MacRomanText(colon + 1, size_t(comma - colon - 1), value) != kNoErr)
                return kErrOutOfMemory;
            key.MakeUpper();
            if (key == u"UPTODATE")
                upToDate = std::move(value);
            else if (key == u"LATESTVER")
                latest = std::move(value);
            else if (key == u"UPDATEURL")
                updateUrl = std::move(value);
            else if (key == u"SHA256")
                sha256 = std::move(value);
        }
        item = comma + 1;
    }
    // This is the one required key. A missing digest is accepted here but makes OnDownloadComplete
    // refuse the file.
    if (upToDate.IsEmpty())
        return kErrStreamReadWrite;

    const uint8_t* newsMark = FindBytes(bytes, end, "News:[", 6);
    if (newsMark == end)
        return kErrStreamReadWrite;
    // First the items' places (offsets into the body, the byte order in the top
    // bits), so a cut-short body allocates no text and the list is made once at its
    // final size.
    constexpr uint32_t kLittleEndian = 1u << 30, kBigEndian = 2u << 30, kOffset = kLittleEndian - 1;
    // Each pair holds where an item's text begins and ends. A little-endian text beginning at
    // offset 42 is stored as 42 | 1 << 30, so kResultsLimit has to stay below 1 << 30 to keep
    // offsets clear of the marks.
    std::vector<std::pair<uint32_t, uint32_t>> items;
    const uint8_t* at = newsMark + 6;
    // "News:[" then "]": no news.
    bool newsDone = at < end && *at == ']';
    while (!newsDone && at < end) {
        const uint8_t* next = end; // the byte after the item's terminator
        if (end - at > 1 && ((at[0] == 0xFF && at[1] == 0xFE) || (at[0] == 0xFE && at[1] == 0xFF))) {
            // The terminator is the unit 0x2525, so it is looked for on unit bounds.
            const uint8_t* stop = at + 2;
            // Steps of two matter: in the bytes 00 25 25 00 the two 25s belong to different units
            // and do not end the item.
            while (end - stop > 1 && !(stop[0] == '%' && stop[1] == '%'))
                stop += 2;
            if (end - stop > 1)
                next = stop + 2;
            items.emplace_back(uint32_t(at + 2 - bytes) | (at[0] == 0xFE ? kBigEndian : kLittleEndian),
                               uint32_t(stop - bytes));
        } else {
            const uint8_t* terminator = FindTerminator(at, end);
            if (terminator < end)
                next = terminator + 2;
            items.emplace_back(uint32_t(at - bytes), uint32_t(terminator - bytes));
        }
        // An item without its terminator, or a body that ends right after it, is cut short.
        if (next >= end)
            return kErrStreamReadWrite;
        // The list ends at "]" or when a single byte is left, whatever that byte is.
        if (*next == ']' || end - next == 1)
            newsDone = true;
        at = next;
    }
    if (!newsDone)
        return kErrStreamReadWrite;

    fCArray<fCString> list;
    if (items.size() > size_t(INT32_MAX) - 2 || list.SetSize(int32_t(items.size()) + 2, 0) != kNoErr)
        return kErrOutOfMemory;
    if (list[0].Assign(latest + u", " + upToDate) != kNoErr || list[1].Assign(updateUrl) != kNoErr)
        return kErrOutOfMemory;
    for (size_t i = 0; i < items.size(); ++i) {
        const uint8_t* begin = bytes + (items[i].first & kOffset);
        const uint8_t* stop = bytes + items[i].second;
        fCString& text = list[int32_t(i) + 2];
        // A nonzero mark means the item began with a byte order mark and holds 16-bit units;
        // without one it is Mac Roman text.
        error result = (items[i].first & ~kOffset)
                           ? UnitText(begin, stop, (items[i].first & ~kOffset) == kBigEndian, text)
                           : MacRomanText(begin, size_t(stop - begin), text);
        if (result != kNoErr)
            return result;
    }

    // The list is local and sent by address, so a receiver has to copy what it keeps. A nonzero
    // answer leaves the state at 1, and OnTransferFinished then reports the check as failed.
    if (error answer = SendToDocumentTarget(kMsgUpdateResults, this, MessageArg(&list)))
        return answer;
    mState = 5;
    mExpectedSha256 = sha256;
    mExpectedSha256.Trim(fCString::kWhitespace);
    if (mSession) {
        // The announced name is what makes BeginDownload ask for a file before it sends its
        // request.
        mDownloadFileName = mSession->mReplyFile;
        if (!mDownloadFileName.IsEmpty()) {
            if (error answer = SendToDocumentTarget(kMsgUpdateResultsWithFile, this, MessageArg(&list)))
                return answer;
        }
    }
    return kNoErr;
}

error CVLUTransferManager::OnFailureReply(fCStream&)
{
    // "-1" survives when the header has no type, because a failed lookup leaves the value alone;
    // the reply is then treated as an ordinary failure.
    fCString reason, typeText(u"-1"), unused;
    if (GetReplyHeader(u"VLU-FailReason", reason) != kNoErr)
        reason = GetFailReasonText();
    GetReplyHeader(u"VLU-FailType", typeText);
    typeText.Trim(fCString::kWhitespace);
    int32_t type = typeText.ToLong();
    GetReplyHeader(u"VLU-Protocol", unused);
    GetReplyHeader(u"VLU-ClientProtocol", unused);
    // Type 2 is shown as information in a single line. Other types get three lines in the failure
    // colour: head, reason and tail.
    if (type == 2) {
        if (error answer = SendToInterfaceTarget(kMsgUpdateInformational, this, 0))
            return answer;
        if (error answer = SendLine(reason, kUpdateColourInformation, kMsgUpdateStatusLine))
            return answer;
    } else {
        if (error answer = SendLine(GetFailHeadText(), kUpdateColourFailure, kMsgUpdateStatusLine))
            return answer;
        if (error answer = SendLine(reason, kUpdateColourFailure, kMsgUpdateStatusLine))
            return answer;
        if (error answer = SendLine(GetFailTailText(), kUpdateColourFailure, kMsgUpdateStatusNote))
            return answer;
    }
    SendToDocumentTarget(kMsgUpdateFailType, this, type);
    return kNoErr;
}

error CVLUTransferManager::OnInterruptedReply(const fCString& text)
{
    // Trimmed before quoting, so that no blanks stand between the text and its quotation marks.
    fCString quoted(text);
    quoted.Trim(fCString::kWhitespace);
    quoted = u"\"" + quoted + u"\"";
    if (error answer = SendLine(GetBreakHeadText(), kUpdateColourFailure, kMsgUpdateStatusLine))
        return answer;
    if (error answer = SendLine(quoted, kUpdateColourQuoted, kMsgUpdateStatusLine))
        return answer;
    if (error answer = SendLine(GetBreakTailText(), kUpdateColourFailure, kMsgUpdateStatusNote))
        return answer;
    SendToDocumentTarget(kMsgUpdateInterrupted, this, 0);
    return kNoErr;
}

// ---- downloads ---------------------------------------------------------------------------

error CVLUTransferManager::OnDownloadComplete()
{
    fCString path = mSession->GetBodyPath();
    fCFPath filePath(path, fCBasePath::kFilePath, kUnsetFourCC, kUnsetFourCC);
    // The digest of what arrived, read back from the file.
    platform::Sha256 digest;
    {
        // The inner block closes the file before DeletePath may have to remove it.
        fCFile file;
        if (error result = file.Open(filePath, fCFile::kRead))
            return result;
        std::vector<uint8_t> buffer(1 << 20);
        for (;;) {
            int64_t read = 0;
            error result = file.ReadBytes(buffer.data(), int64_t(buffer.size()), read);
            if (read > 0)
                digest.Add(buffer.data(), size_t(read));
            // A short read marks the end: 3000000 bytes arrive as 1048576, 1048576 and 902848. A
            // file of exact buffer multiples ends with a read of 0 bytes.
            if (result != kNoErr || read < int64_t(buffer.size()))
                break;
        }
    }
    const std::string hex = digest.HexDigest();
    fCString got;
    for (char c : hex)
        got += char16_t(c);
    // Without a digest from the check no download is accepted. Letter case is ignored, as
    // hexadecimal digits may be written either way.
    if (mExpectedSha256.IsEmpty() || mExpectedSha256.CompareNoCase(got) != 0) {
        // Never used: the file goes.
        DeletePath(path);
        SendLine(GetFailHeadText(), kUpdateColourFailure, kMsgUpdateStatusLine);
        SendToDocumentTarget(kMsgUpdateBodyNotUsable, this, 0);
        return kNoErr;
    }
    if (error answer = SendLine(GetDownloadDoneText(), kUpdateColourProgress, kMsgUpdateStatusLine))
        return answer;
    mVerifiedPath = path;
    // The address of the member is sent, so it stays valid after this call, but BeginDownload
    // empties the text when the next download starts.
    return SendToDocumentTarget(mDeliveryFlag ? kMsgUpdateDownloadedLater : kMsgUpdateDownloaded, this,
                                MessageArg(&mVerifiedPath));
}

error CVLUTransferManager::RunCommand(int32_t confirmed)
{
    if (!mSession)
        return kNoErr;
    fCArray<fCString> lines;
    fCArray<int32_t> marked;
    if (error result = mSession->ExpandCommand(WithoutEndSlash(GetAppContentsPath()),
                                               WithoutEndSlash(GetDataFolder()), lines, marked))
        return result;
    for (int32_t i = 0; i < lines.GetCount(); ++i) {
        // A line qualifies only if it held "@@osexecute" and equals the verified path exactly.
        // "@@osexecute@@downloadpath" expands to that path and qualifies; with one more word after
        // it the line does not match.
        bool opensDownload = marked[i] && !mVerifiedPath.IsEmpty() && lines[i] == mVerifiedPath;
        if (opensDownload && confirmed) {
            if (mOpenDocumentProc)
                mOpenDocumentProc(lines[i], mOpenDocumentUser);
            else
                LaunchDocumentPath(lines[i], fCString());
            continue;
        }
        // Other lines are only reported, never executed. A qualifying line without confirmation is
        // neither opened nor reported, so the caller can ask the user and call again.
        if (!opensDownload)
            SendLine(u"Not run: " + lines[i], kUpdateColourFailure, kMsgUpdateStatusLine);
    }
    return kNoErr;
}
