#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Network/CHTTPSession.h"

class CVLUTransferManager;

// The updater's HTTP session: HTTP 1.0, a reply without a length or chunks read
// until the server closes (one with them ends where they say; a close before a
// length's end finishes it as incomplete, before the last chunk fails it), each
// step reported as a status line (kMsgUpdateStatusLine), the download's
// progress in percent (kMsgUpdateProgress), the reply's header kept for lookup and
// the updater's own fields read from it ("VLU-type", "VLU-file", "VLU-command").
// A reply body goes to memory for a check (no local name) and to the chosen
// download file, or else "vlu.tmp" in the download folder, for a download.
//
// The command template of "VLU-command" is expanded ("@@" tokens) but never given
// to a shell: see ExpandCommand.
class CVLUHTTPSession : public CHTTPSession
{
public:
    CVLUHTTPSession();
    ~CVLUHTTPSession() override;

    // The body, then the progress in percent: every change is sent; the stored value
    // follows in steps of at least 5, never above 99.
    error OnReceive() override;

    // The value of the reply header name (any case): 0 found, 1 not found (value
    // untouched), kErrOutOfRange when the lists differ in length. A session that uses
    // localised refusal texts answers "VLU-FailReason" (that name exactly) from the
    // number in "VLU-FailType": 2 its localised reason, 1 and 3 to 7 a note of the
    // number; any other number, or no type, is 1.
    error GetHeader(const fCString& name, fCString& value) const;

    // The hook for localised refusal texts: whether this session uses them (this one
    // does not) and the text of a reason number.
    virtual int32_t UsesLocalisedFailReasons() const;
    virtual fCString GetLocalisedFailReason(int32_t number) const;

    // The command template with its tokens replaced (each token everywhere, in the
    // order @@filename, @@workingdir, @@supportdir, @@downloaddir, @@downloadpath,
    // @@quote, @@newline; the inserted text is not scanned again), split into lines at
    // each "@@newline", "@@osexecute" removed, each line trimmed, empty ones dropped.
    // marked says per line whether it held "@@osexecute" (a request to open a
    // document). Nothing is run here. kErrBadParam without a download path.
    error ExpandCommand(const fCString& workingDir, const fCString& supportDir, fCArray<fCString>& lines,
                        fCArray<int32_t>& marked) const;
    // The file the body went to: the chosen download file, else folder/vlu.tmp.
    fCString GetBodyPath() const;

    // The status texts (string ids 3000000493 to 3000000496).
    virtual fCString GetResolveFailedText();
    virtual fCString GetFailText();
    virtual fCString GetHeadersText();
    virtual fCString GetResolvedText();

    // Sends a status line to the interface.
    static error SendStatusLine(const fCString& text, uint32_t colour, MessageID id = 0xFF0F0004);

    int32_t mCancel = 0;
    CVLUTransferManager* mOwner = nullptr;
    int32_t mLastPercent = 0;
    fCArray<fCString> mHeaderNames;
    fCArray<fCString> mHeaderValues;
    fCString mDownloadPath; // the file the user chose; empty when none
    fCString mReplyType;
    fCString mReplyFile;
    fCString mReplyCommand;

private:
    static error OnHeaders(fCArray<fCString>& names, fCArray<fCString>& values, int64_t user);
    static error OnOpenFile(CHTTPSession* session, const fCString& folder, const fCString& localName,
                            uint64_t expectedLength, fCStream** bodyFile, int64_t user);
    static error OnFail(CHTTPSession* session, int64_t user);
    static error OnAbort(CHTTPSession* session, int64_t user);
    static error OnResolved(int64_t value, int64_t user);
    static error OnResolveFailed(int64_t value, int64_t user);
};
