// The document commands of the main window's root: new, open, save, save as, export,
// open an image as a painting and load a tracing image. A command that would drop a
// modified painting asks first (kMsgAskToSave) and is resumed by the answer.
#include <algorithm>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Core/fCProgress.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Files/fPathConversions.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/SaveReserve.h"
#include "painting/cells/CPaintCell.h"
#include "painting/document/DocumentText.h"
#include "painting/document/PaintingDocument.h"
#include "panes/CVL2Pane.h"
#include "panes/FileFailures.h"
#include "panes/PictureTypes.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRBackdrop.h"
#include "shell/ShellMessages.h"

namespace {

constexpr uint32_t kStrCannotOpen = 3000000013;
constexpr uint32_t kStrDamaged = 3000000014;
constexpr uint32_t kStrNotFound = 3000000020;
constexpr uint32_t kStrCannotSave = 3000000303;
constexpr uint32_t kStrCannotExport = 3000000308;
constexpr uint32_t kStrCannotOpenImage = 3000000309;
constexpr uint32_t kStrCannotLoadTracing = 3000000019;
constexpr uint32_t kStrTracingDialogFailed = 3000000306;
constexpr uint32_t kStrOpeningImage = 3000000267;
constexpr uint32_t kStrPictureTooLarge = 3000002401;
constexpr uint32_t kStrTracingPictureTooLarge = 3000002451;
constexpr uint32_t kStrNewPaintingFailed = 3000002463;
// The most pixels a picture opened as a painting may have: decoded, it is held whole
// beside the painting it fills (PaintingFromPictureBytes, 7.6 GB at this bound).
constexpr int64_t kMaxPaintingImagePixels = int64_t(400) * 1000 * 1000;
// The side below which an image opened as a painting is widened.
constexpr int32_t kMinPaintingSide = 50;

fCString Text(uint32_t id, const char16_t* fallback)
{
    return DocumentText(id, fallback);
}

void ShowError(error code, const fCString& detail)
{
    if (CAppBase* app = GetAppBase())
        app->ShowErrorMessage(code, detail);
}

// A file's title: its name without extension.
fCString FileTitle(const fCString& path)
{
    fCFRef ref(path);
    return ref.GetFileTitle();
}

// The folder part of a path, ending in '/' (empty for a bare name).
fCString FolderOf(const fCString& path)
{
    int32_t end = path.length;
    while (end > 0 && path.data[end - 1] != u'/')
        --end;
    return path.Left(end);
}

// The documents folder, ending in '/', or the empty text.
fCString DocumentsFolder()
{
    fCFolderRef documents;
    fCString folder;
    if (!GetDocumentsFolder(documents))
        folder = documents.GetPath();
    if (!folder.IsEmpty() && folder.data[folder.length - 1] != u'/')
        folder.AppendUnit(u'/');
    return folder;
}

// The bytes that opening a width x height picture as a painting takes at its peak:
// the decoded picture, the cells of the layer it is painted into, and the canvas's
// display image and half-size render image (as CCanvas::MakeBuffers makes them),
// for a painting at least kMinPaintingSide on each side; and room left to save it.
int64_t PaintingFromPictureBytes(int32_t width, int32_t height)
{
    const int32_t w = std::max(width, kMinPaintingSide), h = std::max(height, kMinPaintingSide);
    const int64_t parts[] = {
        SizeInBytes(width, height, sizeof(CPixel)),
        SizeInBytes(w, h, sizeof(CPaintCell)),
        SizeInBytes(w, h, sizeof(CPixel)),
        SizeInBytes(w / 2 + 2, h / 2 + 2, sizeof(CPixel)),
        BoundedSaveBytes(w),
    };
    int64_t total = 0;
    for (const int64_t part : parts)
        total = part > INT64_MAX - total ? INT64_MAX : total + part;
    return total;
}

} // namespace

error CQLRBackdrop::MakeDocumentTypeList(fCFTypeList& list) const
{
    list.AddCustomType(mDocumentType.mType, mDocumentType.mName, mDocumentType.mExtensions,
                       mDocumentType.mMacType);
    list.mAllFiles = 0;
    return list.SetSelectedType(mDocumentType.mType);
}

fCString CQLRBackdrop::SaveDialogFolder(const CProjectInfo& project) const
{
    if (!project.filePath.IsEmpty())
        return FolderOf(project.filePath);
    if (!mLastFolder.IsEmpty() && fCFolderRef(mLastFolder).Exists())
        return mLastFolder;
    return DocumentsFolder();
}

fCString CQLRBackdrop::ProposedDocumentName(const fCString& projectName) const
{
    fCString name(projectName);
    fCString extension(mDocumentType.mExtensions);
    if (!extension.IsEmpty() && extension.data[0] != u'.')
        name.AppendUnit(u'.');
    name.Append(extension);
    return name;
}

error CQLRBackdrop::NewPainting(int32_t skipPrompt)
{
    int32_t modified = 0;
    if (error err = QueryModified(modified))
        return err;
    if (modified && !skipPrompt) {
        mCommandPending = 1;
        return SendToInterfaceTarget(kMsgAskToSave, this, kSaveReasonNew);
    }
    if (CVL2Pane* pane = GetPaneBuilt(kPaneNewFile))
        return pane->Show(1, 1, 0, nullptr);
    // Without the new-painting pane, a new painting takes the window's size.
    CProjectInfo info;
    info.width = GetRect().right - GetRect().left;
    info.height = GetRect().bottom - GetRect().top;
    info.name = Text(3000000006, u"Untitled");
    mCommandPending = 0;
    SendToInterfaceTarget(kMsgCanvasReplacing, nullptr, 0);
    return SendToDocumentTarget(kMsgNewProject, this, MessageArg(&info));
}

namespace {

// The texts of a tracing image an open refused.
constexpr uint32_t kStrOpenTracingNeedsMemory = 3000002480;
constexpr uint32_t kStrOpenTracingTooLarge = 3000002481;
constexpr uint32_t kStrOpenTracingNoMemory = 3000002482;

// Why an open refused the painting's tracing image: its size and the pixel bound it
// passes, its size and the memory it needs and was free, or (refused before its size
// was read, or when memory ran out within what was free) the memory alone.
fCString RefusedTracingText(const CCanvas::sTracingLoadSize& refused)
{
    fCString text;
    if (refused.width > 0 && refused.height > 0 && refused.pixelBound > 0 &&
        int64_t(refused.width) * refused.height > refused.pixelBound) {
        text.Format(Text(kStrOpenTracingTooLarge,
                         u"The painting's tracing picture is %1$d × %2$d pixels. A painting whose "
                         u"tracing picture has more than %3$d megapixels cannot be opened."),
                    refused.width, refused.height,
                    int32_t(std::min<int64_t>(refused.pixelBound / 1000000, INT32_MAX)));
        return text;
    }
    if (refused.width > 0 && refused.height > 0 && refused.freeBytes >= 0 &&
        refused.needBytes > refused.freeBytes) {
        constexpr int64_t kMegabyte = int64_t(1) << 20;
        auto megabytes = [](int64_t bytes, int64_t round) {
            return int32_t(
                std::clamp<int64_t>(bytes / kMegabyte + (bytes % kMegabyte ? round : 0), 0, INT32_MAX));
        };
        text.Format(Text(kStrOpenTracingNeedsMemory,
                         u"The painting's tracing picture is %1$d × %2$d pixels and needs %3$d MB "
                         u"of memory, but only %4$d MB are free."),
                    refused.width, refused.height, megabytes(refused.needBytes, 1),
                    megabytes(refused.freeBytes, 0));
        return text;
    }
    return Text(kStrOpenTracingNoMemory,
                u"The painting's tracing picture does not fit in the memory that is free.");
}

} // namespace

error CQLRBackdrop::OpenPainting(const fCString* file, int32_t skipPrompt)
{
    int32_t modified = 0;
    if (error err = QueryModified(modified))
        return err;
    if (modified && !skipPrompt) {
        mPendingOpen = file ? *file : fCString();
        mCommandPending = 1;
        error err = SendToInterfaceTarget(kMsgAskToSave, this, kSaveReasonOpen);
        return err;
    }
    fCString path;
    if (file) {
        path = *file;
    } else if (!mPendingOpen.IsEmpty()) {
        path = mPendingOpen;
        mPendingOpen = fCString();
    } else {
        fCFTypeList list;
        MakeDocumentTypeList(list);
        // Open offers every file too, in case a painting lost its extension.
        list.mAllFiles = 1;
        fCFRef chosen;
        if (error err = ChooseOpenFile(chosen, &list)) {
            if (err != kErrHandled)
                ShowError(err, Text(kStrCannotOpen, u"The painting could not be opened."));
            return kNoErr;
        }
        path = chosen.GetPath();
    }
    CProjectInfo info;
    info.filePath = path;
    info.name = FileTitle(path);
    const error err = SendToDocumentTarget(kMsgOpenDocument, this, MessageArg(&info));
    if (err)
        ShowOpenError(err, path);
    else
        Update();
    return kNoErr;
}

void CQLRBackdrop::ShowOpenError(error err, const fCString& path)
{
    // Opened, or stopped by the user or by a prompt that has told its own.
    if (err == kNoErr || err == kErrHandled || err == kErrCancelled)
        return;
    const fCString cannotOpen = Text(kStrCannotOpen, u"The painting could not be opened.");
    // A painting that is not there (gone since it was chosen or listed, never there,
    // or a folder in its place) is told of as such, whatever its open met.
    FSRef there;
    if (err == kErrFileNotFound || PathToFSRef(path, there) != kNoErr || there.isFolder) {
        ShowError(kErrBadParam, Text(kStrNotFound, u"The painting could not be found."));
        return;
    }
    switch (err) {
    case kErrBadParam:
        // A request the file cannot answer: to the user, a file that cannot be read.
        ShowError(kErrStreamReadWrite, cannotOpen);
        break;
    case kErrInvalidFile:
        ShowError(err, Text(kStrDamaged, u"The painting is damaged or was made by a later version."));
        break;
    case kErrOutOfMemory: {
        // The painting's tracing image, when it was what did not fit, is named.
        const auto* backbone = dynamic_cast<const CQLRBackbone*>(GetDocumentTarget());
        const CCanvas::sTracingLoadSize* tracing = backbone ? backbone->GetOpenRefusedTracing() : nullptr;
        ShowError(err, tracing ? RefusedTracingText(*tracing) : cannotOpen);
        break;
    }
    default:
        ShowError(err, cannotOpen);
        break;
    }
}

error CQLRBackdrop::SavePainting(int32_t saveAs, const fCString* file, int32_t flag)
{
    const auto failed = [](const sFileFailure& failure) {
        ShowFileFailure(failure, kStrCannotSave, u"The painting could not be saved.");
    };
    CProjectInfo* project = nullptr;
    if (error err = QueryDocumentTarget(kMsgProjectInfo, this, MessageArg(&project));
        err && err != kErrHandled) {
        failed({err, eFileCause::kNone});
        return kNoErr;
    }
    if (!project)
        return kErrBadParam;
    auto save = [&](const fCString& path, const fCString& name) {
        CProjectInfo info;
        info.filePath = path;
        info.name = name;
        ForgetWriteFailures();
        error err = SendToDocumentTarget(kMsgSaveDocument, this, MessageArg(&info));
        if (err)
            failed(WriteFailure(err, path));
        else
            mLastFolder = FolderOf(path);
    };
    if (file) {
        save(*file, FileTitle(*file));
        return kNoErr;
    }
    if (!saveAs && !project->filePath.IsEmpty()) {
        if (project->modified && !flag)
            save(project->filePath, project->HasName() ? project->name : FileTitle(project->filePath));
        return kNoErr;
    }

    // Save As, or a painting that never had a file: the dialog proposes the project's
    // name with the document extension, in the painting's folder, where its picture
    // came from or the last save went, or the documents.
    fCString start = SaveDialogFolder(*project);
    start.Append(ProposedDocumentName(PaintingName(*project)));
    fCFRef chosen(start);
    fCFTypeList list;
    MakeDocumentTypeList(list);
    if (error err = ChooseSaveFile(chosen, &list)) {
        failed(DialogFailure(err));
        return kNoErr;
    }
    const fCString path = chosen.GetPath();
    save(path, FileTitle(path));
    return kNoErr;
}

error CQLRBackdrop::ExportImage()
{
    const auto failed = [](const sFileFailure& failure) {
        ShowFileFailure(failure, kStrCannotExport, u"The picture could not be exported.");
    };
    fCFTypeList list;
    list.AddType(kFileTypeReadWriteGroup);
    list.SelectTypeByName(fCString(u"JPEG"));
    list.mAllFiles = 0;
    fCString start;
    if (CQLRBackbone* backbone = GetBackbone()) {
        const CProjectInfo& project = backbone->GetProjectInfo();
        start = SaveDialogFolder(project);
        start.Append(PaintingName(project));
    }
    fCFRef chosen(start);
    if (error err = ChooseSaveFile(chosen, &list)) {
        failed(DialogFailure(err));
        return kNoErr;
    }
    fCString path = chosen.GetPath();
    ForgetWriteFailures();
    // kErrHandled: the controller has told why (a refusal for the memory it needs).
    if (error err = SendToDocumentTarget(kMsgExportImage, this, MessageArg(&path)))
        failed(WriteFailure(err, path));
    return kNoErr;
}

error CQLRBackdrop::OpenImageAsPainting(int32_t skipPrompt)
{
    int32_t modified = 0;
    if (error err = QueryModified(modified))
        return err;
    if (modified && !skipPrompt) {
        mCommandPending = 1;
        return SendToInterfaceTarget(kMsgAskToSave, this, kSaveReasonOpenImage);
    }
    const auto failed = [](const sFileFailure& failure) {
        ShowFileFailure(failure, kStrCannotOpenImage, u"The picture could not be opened.");
    };
    fCFTypeList list;
    MakePictureTypeList(list);
    // The dialog opens where the last picture chosen came from.
    fCFRef chosen(PictureDialogFolder());
    if (error err = ChooseOpenFile(chosen, &list)) {
        failed(DialogFailure(err));
        return kNoErr;
    }
    const fCString path = chosen.GetPath();
    mPictureFolder = FolderOf(path);
    fCProgress progress(100, Text(kStrOpeningImage, u"Opening Painting"), 0);
    // LoadImage refuses a picture above the bounds, or whose painting would need more
    // than the memory free, before it decodes it, so a small file cannot take the
    // machine's memory.
    CImage image;
    sImageResolution resolution;
    sImageLoadBounds bounds;
    bounds.maxPixels = kMaxPaintingImagePixels;
    bounds.need = PaintingFromPictureBytes;
    if (LoadImage(static_cast<const fCFPath&>(chosen), &image, &resolution, bounds)) {
        // Of two bounds a picture is above, the smaller is named: a reader's own as
        // that format's, the painting's as the painting's.
        fCString format = bounds.boundFormat;
        int64_t pixelBound = bounds.pixelBound;
        if (pixelBound > bounds.maxPixels) {
            pixelBound = bounds.maxPixels;
            format = fCString();
        }
        if (bounds.cause != kErrOutOfMemory ||
            !ShowPictureSizeRefusal(bounds.width, bounds.height, bounds.needBytes, bounds.freeBytes,
                                    pixelBound, format, kStrPictureTooLarge,
                                    u"The picture is %1$d × %2$d pixels. A picture of more than %3$d "
                                    u"megapixels cannot be opened as a painting."))
            failed(PictureLoadFailure(bounds.cause));
        return kNoErr;
    }
    progress.SetProgress(0.2f);
    CProjectInfo info;
    info.width = std::max(image.GetWidth(), kMinPaintingSide);
    info.height = std::max(image.GetHeight(), kMinPaintingSide);
    info.name = FileTitle(path);
    info.resolution = float(resolution.x);
    SendToInterfaceTarget(kMsgCanvasReplacing, nullptr, 0);
    if (error err = SendToDocumentTarget(kMsgNewProject, this, MessageArg(&info))) {
        ShowFileFailure({err, eFileCause::kNone}, kStrNewPaintingFailed,
                        u"The new painting could not be made.");
        return kNoErr;
    }
    progress.SetProgress(0.4f);
    if (error err = SendToDocumentTarget(kMsgImportImage, this, MessageArg(&image))) {
        // The picture did not go in (its layer is left empty): as after a failed open,
        // an untitled painting with no changes, and the alert.
        CProjectInfo fresh;
        fresh.width = info.width;
        fresh.height = info.height;
        fresh.resolution = info.resolution;
        fresh.name = Text(3000000006, u"Untitled");
        SendToInterfaceTarget(kMsgCanvasReplacing, nullptr, 0);
        SendToDocumentTarget(kMsgNewProject, this, MessageArg(&fresh));
        failed({err, eFileCause::kNone});
        return kNoErr;
    }
    // Its Save As opens where the picture came from.
    mLastFolder = FolderOf(path);
    progress.SetProgress(0.75f);
    if (error err = SendToDocumentTarget(kMsgRenderCanvas, this, 1)) {
        failed({err, eFileCause::kNone});
        return kNoErr;
    }
    progress.SetProgress(1.0f);
    return kNoErr;
}

fCString CQLRBackdrop::PictureDialogFolder() const
{
    // A folder that is gone opens the dialog in the home folder.
    if (!mPictureFolder.IsEmpty() && fCFolderRef(mPictureFolder).Exists())
        return mPictureFolder;
    return fCString();
}

error CQLRBackdrop::LoadTracingImage()
{
    fCFTypeList list;
    MakePictureTypeList(list);
    fCFRef chosen;
    if (error err = ChooseOpenFile(chosen, &list)) {
        ShowFileFailure(DialogFailure(err), kStrTracingDialogFailed,
                        u"The tracing picture could not be chosen.");
        return kNoErr;
    }
    error err = kNoErr;
    {
        CBlitLock lock(this);
        fCProgress progress(100, fCString(), 1);
        fCString path = chosen.GetPath();
        err = SendToDocumentTarget(kMsgLoadTracingImage, this, MessageArg(&path));
        if (!err) {
            progress.SetProgress(0.5f);
            float scale = 0.5f;
            SendToDocumentTarget(kMsgTracingScale, this, MessageArg(&scale));
            fCPoint offset(0, 0);
            SendToDocumentTarget(kMsgTracingOffset, this, MessageArg(&offset));
            SendToDocumentTarget(kMsgTracingShown, this, 1);
        }
    }
    // The lock held back every change of the window (the panes gone, the picture
    // placed): nothing else may come to draw them before the next input.
    Update();
    ShowTracingFailure(err);
    return kNoErr;
}

void CQLRBackdrop::ShowTracingFailure(error err) const
{
    if (!ShowTracingRefusal(err))
        ShowFileFailure(PictureLoadFailure(err), kStrCannotLoadTracing,
                        u"The tracing picture could not be loaded.");
}

bool CQLRBackdrop::ShowTracingRefusal(error err) const
{
    // A picture refused for its size is named with it.
    const CCanvas* canvas = err == kErrOutOfMemory && GetBackbone() ? GetBackbone()->GetCanvas() : nullptr;
    const CCanvas::sTracingLoadSize refused =
        canvas ? canvas->GetTracingLoadSize() : CCanvas::sTracingLoadSize();
    return ShowPictureSizeRefusal(refused.width, refused.height, refused.needBytes, refused.freeBytes,
                                  refused.pixelBound, refused.boundFormat, kStrTracingPictureTooLarge,
                                  u"The picture is %1$d × %2$d pixels. A picture of more than %3$d "
                                  u"megapixels cannot be a tracing picture.");
}
