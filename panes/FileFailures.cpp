// Why a file command failed, told to the user: the code whose title says it and the
// detail's sentences.
#include "panes/FileFailures.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Files/fFileManager.h"
#include "painting/document/DocumentText.h"
#include "platform/FileIO.h"
#include "platform/RunFolder.h"

namespace {

constexpr uint32_t kStrPictureTooLargeHeading = 3000002403;

// The folder part of a path, without its last '/' ("/" for a file at the root; empty
// for a bare name).
fCString FolderOf(const fCString& path)
{
    // After the loop, end still counts the last '/'. For "/a/b.png" it is 3, and dropping the
    // slash leaves "/a"; for "/b.png" it is 1 and stays so, which keeps "/"; a bare name runs down
    // to 0.
    int32_t end = path.GetLength();
    while (end > 0 && path[end - 1] != u'/')
        --end;
    if (end > 1)
        --end;
    return path.Left(end);
}

bool IsThere(const fCString& path)
{
    return !path.IsEmpty() && FileManagerPathExists(path);
}

} // namespace

void ForgetWriteFailures()
{
    // The platform layer keeps the record that WriteFailure reads through FirstWriteFailure, so
    // without this an older write's error could be told as the cause of the next save's failure.
    platform::ResetWriteFailure();
}

sFileFailure PictureLoadFailure(error cause)
{
    return {cause, cause == kErrInvalidFile ? eFileCause::kNotAPicture : eFileCause::kNone};
}

sFileFailure DialogFailure(error err)
{
    return {err, err == kErrObjectCreation ? eFileCause::kDialog : eFileCause::kNone};
}

sFileFailure WriteFailure(error err, const fCString& path)
{
    switch (err) {
    // These codes say that the write failed but not why, so they go on to the checks below; any
    // other code is returned unchanged, without a cause.
    case kErrInvalidFile:
    case kErrStreamReadWrite:
    case kErrFileOpen:
    case kErrFileNotFound:
    case kErrPathName:
        break;
    default:
        return {err, eFileCause::kNone};
    }
    const fCString folder = FolderOf(path);
    // Tested before the recorded error, so a missing folder wins over whatever the system
    // reported.
    if (!IsThere(folder))
        return {kErrPathName, eFileCause::kFolderGone};
    // The view borrows folder's text, so folder must stay alive and unchanged while where is in
    // use.
    const std::u16string_view where(folder.GetText(), size_t(folder.GetLength()));
    platform::WriteProblem problem = platform::WriteProblemOf(platform::FirstWriteFailure(), where);
    // Nothing told: a file that could not be made there may be a folder not ours.
    if (problem == platform::WriteProblem::kUnknown && err == kErrInvalidFile)
        problem = platform::FindWriteProblem(where, 0);
    // Each known problem replaces the incoming code: kErrFileOpen on a full disk comes out as
    // kErrStreamReadWrite with kDiskFull.
    switch (problem) {
    case platform::WriteProblem::kDiskFull:
        return {kErrStreamReadWrite, eFileCause::kDiskFull};
    case platform::WriteProblem::kDiskReadOnly:
        return {kErrStreamReadWrite, eFileCause::kDiskReadOnly};
    case platform::WriteProblem::kFolderReadOnly:
        return {kErrStreamReadWrite, eFileCause::kFolderReadOnly};
    case platform::WriteProblem::kNoPermission:
        return {kErrStreamReadWrite, eFileCause::kNoPermission};
    case platform::WriteProblem::kUnknown:
        break;
    }
    return {kErrStreamReadWrite, eFileCause::kNone};
}

sFileFailure OpenFailure(error err, const fCString& path)
{
    if (err != kErrInvalidFile && err != kErrStreamReadWrite)
        return {err, eFileCause::kNone};
    // The path is looked up now, after the failed read, so the answer tells its state at this
    // moment.
    return {FileManagerPathExists(path) ? kErrFileOpen : kErrFileNotFound, eFileCause::kNone};
}

fCString FailureDetail(const sFileFailure& failure, uint32_t whatId, const char16_t* fallback)
{
    // The sentence that tells each cause, in the order of eFileCause from kDialog.
    struct sSentence
    {
        uint32_t id;
        const char16_t* fallback;
    };
    static constexpr sSentence kSentences[] = {
        {kStrCauseDialog, u"The file dialog could not be shown."},
        {kStrCauseFolderGone, u"The folder is not there any more."},
        {kStrCauseDiskFull, u"The disk is full."},
        {kStrCauseDiskReadOnly, u"The disk is read-only."},
        {kStrCauseFolderReadOnly, u"The folder is read-only."},
        {kStrCauseNoPermission, u"Velmora is not allowed to write in that folder."},
        {kStrCauseNotAPicture, u"The file is not a picture Velmora can read, or it is damaged."},
    };
    // Rows are indexed by the cause minus one, as kNone has no row: kDiskFull is 3 and takes row
    // 2. The assertion checks the number of rows, not their order, so a new cause needs its row at
    // the matching place and, if it becomes the last one, its name here.
    static_assert(std::size(kSentences) == size_t(eFileCause::kNotAPicture));
    fCString detail = DocumentText(whatId, fallback);
    if (failure.cause == eFileCause::kNone)
        return detail;
    const sSentence& sentence = kSentences[size_t(failure.cause) - 1];
    // Joined in a copy, so that when either append fails the caller still gets the whole first
    // sentence and not a half-joined text.
    fCString joined = detail;
    if (joined.AppendText(u" ") || joined.Append(DocumentText(sentence.id, sentence.fallback)))
        return detail;
    return joined;
}

void ShowFileFailure(const sFileFailure& failure, uint32_t whatId, const char16_t* fallback)
{
    if (failure.code == kNoErr || failure.code == kErrHandled || failure.code == kErrCancelled)
        return;
    if (CAppBase* app = GetAppBase())
        app->ShowErrorMessage(failure.code, FailureDetail(failure, whatId, fallback));
}

bool ShowPictureSizeRefusal(int32_t width, int32_t height, int64_t needBytes, int64_t freeBytes,
                            int64_t pixelBound, const fCString& boundFormat, uint32_t tooLargeId,
                            const char16_t* tooLargeFallback)
{
    if (width < 1 || height < 1)
        return false;
    CAppBase* app = GetAppBase();
    // Widened before the multiplication: 50000 × 50000 is 2,500,000,000, more than an int32_t
    // holds.
    if (pixelBound > 0 && int64_t(width) * height > pixelBound) {
        // The division rounds down, so a bound of 67,108,864 pixels is told as 67; the cap comes
        // before the cast so that a huge bound still fits.
        const int32_t megapixels = int32_t(std::min<int64_t>(pixelBound / 1000000, INT32_MAX));
        fCString text;
        if (boundFormat.IsEmpty())
            text.Format(DocumentText(tooLargeId, tooLargeFallback), width, height, megapixels);
        else
            text.Format(DocumentText(kStrBmpTooLarge,
                                     u"The picture is %1$d × %2$d pixels. A %4$s file of more "
                                     u"than %3$d megapixels cannot be read."),
                        width, height, megapixels, boundFormat);
        if (app)
            app->ShowHeadedMessage(DocumentText(kStrPictureTooLargeHeading, u"The picture is too large."),
                                   text);
        // True even when there is no application object to show the message: the result reports
        // the refusal, not the display.
        return true;
    }
    // A negative freeBytes skips this test, and a need equal to the free memory passes.
    if (freeBytes >= 0 && needBytes > freeBytes) {
        if (app)
            app->ShowErrorMessage(kErrOutOfMemory,
                                  PictureNeedsMemoryText(width, height, needBytes, freeBytes));
        return true;
    }
    return false;
}
