/*
 * Runs one exchange with the update server and tells the rest of the program about it through
 * messages. The constructor hooks static procs into the base session, and each gets the session
 * back as its user value. The reply's header is stored first, because the choice of body file
 * depends on the type and file name found there. While the body arrives, progress goes to the
 * interface; afterwards the stored header answers lookups and the command template is turned into
 * separate lines, without running any of them.
 */
#include "update/CVLUHTTPSession.h"

#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCFPath.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fFileTransfer.h"
#include "update/CVLUTransferManager.h"
#include "update/UpdateMessages.h"

namespace {

// Replaces every occurrence of token, left to right, without scanning what was put in.
void ReplaceToken(fCString& text, const fCString& token, const fCString& by)
{
    fCString out;
    int32_t at = 0;
    for (;;) {
        int32_t found = text.Find(at, token);
        if (found < 0)
            break;
        out += text.Mid(at, found - at);
        out += by;
        at = found + token.GetLength();
    }
    // at is still 0 only when no match was found, since each match moves it past a non-empty
    // token; the text then stays untouched.
    if (at == 0)
        return;
    out += text.Mid(at, text.GetLength() - at);
    text = std::move(out);
}

} // namespace

CVLUHTTPSession::CVLUHTTPSession()
{
    mVersion = u"1.0";
    mReadUntilClose = 1;
    SetDownloadFileName(u"vlu.tmp");
    int64_t self = MessageArg(this);
    mHeadersProc = &CVLUHTTPSession::OnHeaders;
    mHeadersUser = self;
    mOpenFileProc = &CVLUHTTPSession::OnOpenFile;
    mOpenFileUser = self;
    mFailProc = &CVLUHTTPSession::OnFail;
    mFailUser = self;
    mAbortProc = &CVLUHTTPSession::OnAbort;
    mAbortUser = self;
    mResolvedProc = &CVLUHTTPSession::OnResolved;
    mResolvedUser = self;
    mResolveFailedProc = &CVLUHTTPSession::OnResolveFailed;
    mResolveFailedUser = self;
}

CVLUHTTPSession::~CVLUHTTPSession() = default;

fCString CVLUHTTPSession::GetResolveFailedText()
{
    return TableText(3000000493u);
}

fCString CVLUHTTPSession::GetFailText()
{
    return TableText(3000000494u);
}

fCString CVLUHTTPSession::GetHeadersText()
{
    return TableText(3000000495u);
}

fCString CVLUHTTPSession::GetResolvedText()
{
    return TableText(3000000496u);
}

error CVLUHTTPSession::SendStatusLine(const fCString& text, uint32_t colour, MessageID id)
{
    // The text travels by address and callers pass temporaries, so a receiver that keeps the line
    // must copy it before the message returns.
    return fCCmdTarget::SendToInterfaceTarget(id, const_cast<fCString*>(&text), int64_t(colour));
}

error CVLUHTTPSession::OnResolved(int64_t, int64_t user)
{
    auto* session = MessageArgPointer<CVLUHTTPSession>(user);
    return SendStatusLine(session->GetResolvedText(), kUpdateColourProgress);
}

error CVLUHTTPSession::OnResolveFailed(int64_t, int64_t user)
{
    auto* session = MessageArgPointer<CVLUHTTPSession>(user);
    return SendStatusLine(session->GetResolveFailedText(), kUpdateColourFailure);
}

error CVLUHTTPSession::OnFail(CHTTPSession*, int64_t user)
{
    auto* session = MessageArgPointer<CVLUHTTPSession>(user);
    return SendStatusLine(session->GetFailText(), kUpdateColourFailure);
}

error CVLUHTTPSession::OnAbort(CHTTPSession*, int64_t)
{
    return kNoErr;
}

error CVLUHTTPSession::OnHeaders(fCArray<fCString>& names, fCArray<fCString>& values, int64_t user)
{
    auto* session = MessageArgPointer<CVLUHTTPSession>(user);
    if (error result = SendStatusLine(session->GetHeadersText(), kUpdateColourProgress))
        return result;
    session->mHeaderNames.RemoveAll();
    session->mHeaderValues.RemoveAll();
    // Names and values are paired by index and the shorter list sets the count, so a complete copy
    // has two lists of equal length, as GetHeader requires.
    for (int32_t i = 0; i < names.GetCount() && i < values.GetCount(); ++i) {
        if (session->mHeaderNames.Add(names[i]) != kNoErr || session->mHeaderValues.Add(values[i]) != kNoErr)
            return kErrOutOfMemory;
    }
    // A field missing from the header leaves its member as it was, which is empty in a session
    // that has seen no earlier header.
    session->GetHeader(u"VLU-type", session->mReplyType);
    session->GetHeader(u"VLU-file", session->mReplyFile);
    session->GetHeader(u"VLU-command", session->mReplyCommand);
    if (session->mOwner)
        session->mOwner->mDownloadFileName = session->mReplyFile;
    return kNoErr;
}

error CVLUHTTPSession::OnOpenFile(CHTTPSession*, const fCString&, const fCString&, uint64_t,
                                  fCStream** bodyFile, int64_t user)
{
    auto* session = MessageArgPointer<CVLUHTTPSession>(user);
    // Only an update download goes to a file of the user's choice.
    if (!session->mReplyType.IsEmpty() && session->mReplyType.CompareNoCase(u"update") != 0)
        return kNoErr;
    if (session->mDownloadPath.IsEmpty()) {
        // ChooseDownloadFile also returns kNoErr with the path left empty when the server
        // announced no file name, hence the second test below.
        if (session->mOwner && session->mOwner->ChooseDownloadFile(session->mDownloadPath) != kNoErr) {
            // Declined: the exchange ends at the manager's next poll.
            session->mCancel = 1;
            return kNoErr;
        }
        // No file announced or chosen: the body goes to "vlu.tmp" in the data folder.
        if (session->mDownloadPath.IsEmpty())
            return kNoErr;
    }
    auto* file = new fCFile;
    if (!file)
        return kErrObjectCreation;
    fCFPath path(session->mDownloadPath, fCBasePath::kFilePath, kUnsetFourCC, kUnsetFourCC);
    // Until the open succeeds the stream belongs to this method, which deletes it on failure;
    // after that the caller gets it through bodyFile.
    if (error result = OpenFileForSave(*file, path, nullptr, fCFile::kWriteEmptied)) {
        delete file;
        return result;
    }
    *bodyFile = file;
    return kNoErr;
}

error CVLUHTTPSession::OnReceive()
{
    if (error result = CHTTPSession::OnReceive())
        return result;
    // Without an announced length there is nothing to take a percentage of, and the division below
    // would be by zero.
    if (mExpectedLength == 0)
        return kNoErr;
    int32_t percent = int32_t(uint32_t(mBodyBytes * 100 / mExpectedLength));
    if (percent == mLastPercent)
        return kNoErr;
    // With 20 stored, 23 is sent but not stored, so the next call at 23 sends it again; 25 is sent
    // and stored, and another 25 is then silent.
    if (percent - mLastPercent >= 5 && percent <= 99)
        mLastPercent = percent;
    return fCCmdTarget::SendToInterfaceTarget(kMsgUpdateProgress, this, percent);
}

int32_t CVLUHTTPSession::UsesLocalisedFailReasons() const
{
    return 0;
}

fCString CVLUHTTPSession::GetLocalisedFailReason(int32_t) const
{
    return fCString(u"Ja Err Not Found");
}

error CVLUHTTPSession::GetHeader(const fCString& name, fCString& value) const
{
    if (UsesLocalisedFailReasons() && name == u"VLU-FailReason") {
        fCString type;
        if (GetHeader(u"VLU-FailType", type) != kNoErr)
            return kErrGeneric;
        const int32_t n = type.ToLong();
        if (n == 2) {
            value = GetLocalisedFailReason(5);
            return kNoErr;
        }
        if (n == 1 || (n >= 3 && n <= 7)) {
            value = fCString(u"Unknown Japanese localised error number encountered: ") + fCString(n);
            return kNoErr;
        }
        return kErrGeneric;
    }
    if (mHeaderNames.GetCount() != mHeaderValues.GetCount())
        return kErrOutOfRange;
    // Names are compared in upper case on copies, so the stored spelling survives; of several
    // headers with one name the first wins.
    fCString wanted(name);
    wanted.MakeUpper();
    for (int32_t i = 0; i < mHeaderNames.GetCount(); ++i) {
        fCString stored(mHeaderNames[i]);
        stored.MakeUpper();
        if (stored == wanted) {
            value = mHeaderValues[i];
            return kNoErr;
        }
    }
    // Leaving value alone lets a caller preset a default, as OnFailureReply does with "-1".
    return kErrGeneric;
}

fCString CVLUHTTPSession::GetBodyPath() const
{
    if (!mDownloadPath.IsEmpty())
        return mDownloadPath;
    fCString path(mDownloadFolder);
    if (!path.IsEmpty() && path[path.GetLength() - 1] != u'/')
        path += u"/";
    path += mLocalFileName;
    return path;
}

error CVLUHTTPSession::ExpandCommand(const fCString& workingDir, const fCString& supportDir,
                                     fCArray<fCString>& lines, fCArray<int32_t>& marked) const
{
    // For "/home/me/update.run" the last slash is at 8: @@filename becomes "update.run" and
    // @@downloaddir "/home/me". A path without a slash cannot be split this way and is refused.
    fCString path = GetBodyPath();
    int32_t slash = path.FindLast(u"/");
    if (path.IsEmpty() || slash < 0)
        return kErrBadParam;
    fCString command(mReplyCommand);
    ReplaceToken(command, u"@@filename", path.Mid(slash + 1, path.GetLength() - slash - 1));
    ReplaceToken(command, u"@@workingdir", workingDir);
    ReplaceToken(command, u"@@supportdir", supportDir);
    ReplaceToken(command, u"@@downloaddir", path.Left(slash));
    ReplaceToken(command, u"@@downloadpath", path);
    ReplaceToken(command, u"@@quote", u"\"");
    ReplaceToken(command, u"@@newline", u"\r");
    int32_t at = 0;
    // With "a\rb" the lines end at 1 and 3, and at becomes 4, past the length of 3, which stops
    // the loop.
    while (at <= command.GetLength()) {
        int32_t end = command.Find(at, u"\r");
        if (end < 0)
            end = command.GetLength();
        fCString line = command.Mid(at, end - at);
        at = end + 1;
        int32_t isMarked = line.Find(0, u"@@osexecute") >= 0 ? 1 : 0;
        ReplaceToken(line, u"@@osexecute", u"");
        line.Trim(fCString::kWhitespace);
        if (line.IsEmpty())
            continue;
        // lines and marked share an index, so an empty line is skipped before either list grows.
        if (lines.Add(line) != kNoErr || marked.Add(isMarked) != kNoErr)
            return kErrOutOfMemory;
    }
    return kNoErr;
}
