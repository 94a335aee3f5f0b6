#pragma once

#include <cstdint>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/CTimer.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCString.h"
#include "update/CFileData.h"

class CHTTPSession;
class CVLUHTTPSession;
class fCStream;

// The online updater: the update check (its request, the time-out, the reply's
// results and news), the download of an update file, and the reply's command
// template. Every exchange runs in one CVLUHTTPSession, owned and polled here; the
// controller polls the manager from its idle step and gets its messages
// (update/UpdateMessages.h).
//
// The update server is configuration (SetServer): with none set, a check fails at
// once without touching the network. Query values are percent-encoded; the
// per-install key goes only over https or to a loopback server. A download is used
// only once its SHA-256 matches the one the check's results named ("SHA256"); one
// that does not is deleted. Nothing the server sends is ever run: the command
// template's lines are only listed, except that a line asking to open exactly the
// verified download opens it with the desktop's opener once the user confirmed.
//
// States: -1 idle, 0 a file list arriving, 1 a check running, 2 a download running,
// 3 a listed file arriving, 4 failed or timed out, 5 results delivered.
class CVLUTransferManager : public fCCmdTarget
{
public:
    static constexpr uint32_t kCheckTimeoutMs = 20000;
    // A running download from which no byte came for this long has failed.
    static constexpr uint32_t kDownloadIdleMs = 60000;
    static constexpr int64_t kResultsLimit = 1048576;
    // A file-data list holds at most this many bytes and this many non-empty lines.
    static constexpr int64_t kFileListLimit = kResultsLimit;
    static constexpr int32_t kFileListEntryLimit = 4096;

    using ChooseFileHook = error (*)(const fCString& proposedName, fCString& path, int64_t user);
    using OpenDocumentHook = error (*)(const fCString& path, int64_t user);

    CVLUTransferManager();
    ~CVLUTransferManager() override;

    // The check's server as "address|path" (address "host[:port]", path up to and
    // including the character that opens the query) and the download server as
    // "http://host[:port]" or "https://host[:port]". Empty: no server.
    void SetServer(const fCString& checkAddress, const fCString& downloadServer);
    // The program's own user data folder: where a download that is not saved to a
    // chosen file goes ("vlu.tmp"), the file-data lists, and "@@supportdir".
    void SetDataFolder(const fCString& folder) { mDataFolder = folder; }
    // Starts the network layer: its result.
    error InitNetwork();

    // Builds the check's request for the configured server and starts it. Without a
    // server: kMsgUpdateFailed at once with kUpdateFailedNoServer (state 4),
    // kErrResourceNotFound. A value
    // holding CR, LF or NUL: kErrBadParam, nothing sent.
    error StartCheck(const fCString& language, const fCString& version, const fCString& buildString);
    // Starts a check from "address|path?query"; state 1, the timer restarted.
    error StartRequest(const fCString& requestText);
    // Builds the download request (key upper-cased and trimmed) and begins it.
    error BuildRequestURL(const fCString& key, const fCString& language, const fCString& version,
                          const fCString& buildString);
    // Starts the download; its idle time is measured from here.
    error BeginDownload(const fCString& address, const fCString& path);
    // Retires the current session and starts a new one; kErrObjectCreation when none
    // can be made, else the session's start.
    error StartSession(const fCString& address, const fCString& path, const fCString& localName);
    // Polls the session; a check older than kCheckTimeoutMs fails, and so does a
    // download that received no byte for kDownloadIdleMs (StopIdleDownload).
    void Poll();
    // Disconnects the current exchange at once; a stopped check leaves the manager
    // idle (-1).
    error Stop();
    // Marks the current exchange to end at the next Poll. A download still running
    // is then cut off: the part of its body file written so far (unverified) is
    // deleted, the manager goes idle (-1) and says so once (kMsgUpdateBodyNotUsable).
    // A finished download is left as it is.
    error Cancel();
    // Lists the command template's lines as status lines ("@@workingdir" is the
    // program's folder, "@@supportdir" the data folder); with confirmed set, a line
    // asking to open exactly the verified download opens it. Nothing else runs.
    error RunCommand(int32_t confirmed);
    error ReportFailure();
    // Ends a download whose server went quiet: the session goes, the part of the body
    // written so far is deleted, the interruption is said in the status lines
    // (kMsgUpdateInterrupted) and the failure reported (kMsgUpdateFailed with state
    // 2); the manager is then in state 4.
    void StopIdleDownload();
    error SetDeliveryFlag();
    error GetReplyHeader(const fCString& name, fCString& value) const;
    // What a finished exchange means in the current state. A check reply or file
    // list that is refused is reported as a failure at once (kMsgUpdateFailed). A
    // download's body that is not usable (cut short, a text, or a failed exchange)
    // is deleted, like one whose digest does not match.
    error OnTransferFinished();
    // Deletes the current session's body file once it is closed, when the body went
    // to a file in that exchange.
    void DiscardBody();

    // The check reply: results, news, the list sent (kMsgUpdateResults). Body too
    // long (above kResultsLimit), a section, UPTODATE or a terminator missing:
    // kErrStreamReadWrite and no message.
    error ParseResults(fCStream& body);
    error OnFailureReply(fCStream& body);
    error OnInterruptedReply(const fCString& text);
    // A downloaded body: verified against the expected SHA-256, then announced
    // (kMsgUpdateDownloaded); a body whose digest is missing or differs is deleted
    // and said to be unusable (kMsgUpdateBodyNotUsable).
    error OnDownloadComplete();
    // The save dialog (or the test hook) for the announced file name.
    error ChooseDownloadFile(fCString& path);

    // ---- file-data lists (in the data folder) ----------------------------------------
    // Reads "vlufiledata.txt" (read-only; nothing is created) into the local list.
    // Like a received list it is refused whole above kFileListLimit bytes
    // (kErrStreamReadWrite) or kFileListEntryLimit lines (kErrOutOfRange).
    error LoadLocalFileData();
    // A received list (refused whole, nothing kept or sent, as above): entries whose identifier and version
    // the local list lacks are marked; "*" sets the version text, "+" lines are listed; an entry named
    // "VelmoraUpdater.exe" (any case) becomes the updater entry. Entries whose
    // target would leave the data folder are dropped. The version text and the "+"
    // lines are sent (kMsgUpdateResults).
    error ParseFileList(fCStream& body);
    // One line into the entry (or the version text, or the "+" lines): 0;
    // kErrBadParam for an entry whose target would leave the data folder.
    error ParseFileDataLine(const fCString& line, CFileData& entry);
    // Whether the first local entry of the entry's identifier has its version.
    bool HasLocalEntry(const CFileData& entry) const;
    // The current entry's data into a new updater file; kErrBadParam without one.
    error WriteReceivedFile(fCStream& body);
    // Installs the marked entries, then saves the received list as
    // "vlufiledatareplacement.txt".
    error InstallReplacements();
    error InstallFile(CFileData& entry);
    // Free names in the data folder: "VLUTemp<n>.vlu", "VelmoraUpdater<n>.exe".
    fCString MakeTempFileName() const;
    fCString MakeUpdaterFileName() const;
    // The data folder, ending in '/': the one set, else DefaultDataFolder.
    fCString GetDataFolder() const;
    // The program's folder in the user data folder (XDG): "Velmora 2" there, made
    // when missing; empty when there is none.
    static fCString DefaultDataFolder();

    // Percent-encodes a query value (RFC 3986 unreserved characters kept, others as
    // UTF-8 bytes).
    static fCString EncodeQueryValue(const fCString& value);

    // The texts (string ids 3000000501 to 3000000510, then 3000002440).
    virtual fCString GetDownloadDoneText();
    virtual fCString GetFailReasonText();
    virtual fCString GetFailHeadText();
    virtual fCString GetFailTailText();
    virtual fCString GetBreakHeadText();
    virtual fCString GetBreakTailText();
    virtual fCString GetDownloadStartText();
    virtual fCString GetBreakText();
    virtual fCString GetAlertTitleText();
    virtual fCString GetAlertMessageText();
    virtual fCString GetIdleDownloadText();

    // ---- fields ---------------------------------------------------------------------
    int32_t mState = -1;
    CMemBlockT<unsigned char> mReceivedListCopy;
    int32_t mClosing = 0;
    int32_t mDeliveryFlag = 0;
    CTimer mTimer;
    CTimer mIdleTimer;                   // since the download's last byte (or its start)
    uint32_t mIdleBytesSeen = 0;         // the session's received count at that moment
    int32_t mChoosingFile = 0;           // the save dialog for a download is open
    CVLUHTTPSession* mSession = nullptr; // owned
    fCArray<CVLUHTTPSession*> mRetired;  // owned
    fCString mVersionText{u"Unknown Velmora 2 Version"};
    fCString mDownloadFileName;
    fCArray<fCString> mExtraLines;
    CFileData mUpdaterEntry;
    fCArray<CFileData> mLocalList;
    fCArray<CFileData> mReceivedList;
    CFileData* mCurrentEntry = nullptr; // not owned
    fCString mExpectedSha256;           // from the check's results
    fCString mVerifiedPath;             // the last download whose digest matched

    ChooseFileHook mChooseFileProc = nullptr;
    int64_t mChooseFileUser = 0;
    OpenDocumentHook mOpenDocumentProc = nullptr;
    int64_t mOpenDocumentUser = 0;

private:
    static error DownloadDoneProc(CHTTPSession* session, const fCString& folder, const fCString& localName,
                                  int32_t complete, uint64_t bodyBytes, int64_t user);
    static error SessionStateProc(CHTTPSession* session, int32_t state);
    error SendLine(const fCString& text, uint32_t colour, MessageID id);

    fCString mCheckAddress;
    fCString mDownloadServer;
    fCString mDataFolder;
    fCString mPendingSecret; // the key, for the next session to mask
};
