// Why a file command failed, told to the user: the code whose title says it and the
// detail's sentences.
#include "panes/FileFailures.h"

#include <algorithm>
#include <cerrno>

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
    if (!IsThere(folder))
        return {kErrPathName, eFileCause::kFolderGone};
    const std::u16string_view where(folder.GetText(), size_t(folder.GetLength()));
    platform::WriteProblem problem = platform::WriteProblemOf(platform::FirstWriteFailure(), where);
    // Nothing told: a file that could not be made there may be a folder not ours.
    if (problem == platform::WriteProblem::kUnknown && err == kErrInvalidFile)
        problem = platform::FindWriteProblem(where, 0);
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
    return {FileManagerPathExists(path) ? kErrFileOpen : kErrFileNotFound, eFileCause::kNone};
}

fCString FailureDetail(const sFileFailure& failure, uint32_t whatId, const char16_t* fallback)
{
    fCString detail = DocumentText(whatId, fallback);
    uint32_t sentence = 0;
    const char16_t* sentenceFallback = u"";
    switch (failure.cause) {
    case eFileCause::kNone:
        break;
    case eFileCause::kDialog:
        sentence = kStrCauseDialog;
        sentenceFallback = u"The file dialog could not be shown.";
        break;
    case eFileCause::kFolderGone:
        sentence = kStrCauseFolderGone;
        sentenceFallback = u"The folder is not there any more.";
        break;
    case eFileCause::kDiskFull:
        sentence = kStrCauseDiskFull;
        sentenceFallback = u"The disk is full.";
        break;
    case eFileCause::kDiskReadOnly:
        sentence = kStrCauseDiskReadOnly;
        sentenceFallback = u"The disk is read-only.";
        break;
    case eFileCause::kFolderReadOnly:
        sentence = kStrCauseFolderReadOnly;
        sentenceFallback = u"The folder is read-only.";
        break;
    case eFileCause::kNoPermission:
        sentence = kStrCauseNoPermission;
        sentenceFallback = u"Velmora is not allowed to write in that folder.";
        break;
    case eFileCause::kNotAPicture:
        sentence = kStrCauseNotAPicture;
        sentenceFallback = u"The file is not a picture Velmora can read, or it is damaged.";
        break;
    }
    if (sentence) {
        fCString joined = detail;
        if (joined.AppendText(u" ") || joined.Append(DocumentText(sentence, sentenceFallback)))
            return detail;
        return joined;
    }
    return detail;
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
    if (pixelBound > 0 && int64_t(width) * height > pixelBound) {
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
        return true;
    }
    if (freeBytes >= 0 && needBytes > freeBytes) {
        if (app)
            app->ShowErrorMessage(kErrOutOfMemory,
                                  PictureNeedsMemoryText(width, height, needBytes, freeBytes));
        return true;
    }
    return false;
}
