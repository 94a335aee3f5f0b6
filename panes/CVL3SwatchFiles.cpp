// The swatch palette's files: the swatch file type, the user's swatch folder (filled
// from the shipped one when it is made) and the save and load through the dialogs.
// The palette only chooses and opens the file; the controller writes and reads it
// (kMsgSaveSwatches, kMsgLoadSwatches: a whole swatch file on the open stream).
#include <algorithm>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Files/fFileTransfer.h"
#include "panes/CVL3SwatchFloater.h"
#include "panes/FileFailures.h"

namespace {

constexpr uint32_t kStrProductFolder = 3000000001; // "Velmora 2"
constexpr eFileType kSwatchFileType = eFileType(24);
constexpr uint32_t kSwatchMacType = FourCC("QLSW");

// Whether every byte of the open file reads: a load that failed for a read of a file
// that reads whole ran past its end, as a file cut short does.
bool ReadsWhole(fCFile& file)
{
    if (file.SetFilePos(0))
        return false;
    uint8_t buffer[4096];
    for (int64_t left = file.Length(); left > 0;) {
        int64_t read = 0;
        if (file.ReadBytes(buffer, std::min<int64_t>(left, sizeof buffer), read) || read <= 0)
            return false;
        left -= read;
    }
    return true;
}

bool Missing(const fCString& text)
{
    return text.IsEmpty() || (text.GetLength() >= 2 && text[0] == u'%' && text[1] == u'%');
}

// Told with the code of why it failed (the title) and what failed.
void Report(const sFileFailure& failure, int32_t mode)
{
    if (mode == 0)
        ShowFileFailure(failure, kStrSwatchSaveFailed, u"The swatches could not be saved.");
    else
        ShowFileFailure(failure, kStrSwatchLoadFailed, u"The swatch file could not be loaded.");
}

void Report(error code, int32_t mode)
{
    Report(sFileFailure{code, eFileCause::kNone}, mode);
}

// The extension without a leading dot.
fCString Extension()
{
    fCString extension = TableText(kStrSwatchExtension, 0, u"%%");
    if (Missing(extension))
        extension = fCString(u"vsw");
    if (!extension.IsEmpty() && extension[0] == u'.')
        extension = extension.Mid(1, extension.GetLength() - 1);
    return extension;
}

} // namespace

error CVL3SwatchFloater::PrepareSwatchFolder(fCFolderRef& folder)
{
    const fCString product = TableText(kStrProductFolder, 0, u"%%");
    const fCString name = TableText(kStrSwatchFolder, 0, u"%%");
    if (Missing(product) || Missing(name) || !IsSingleComponentName(name))
        return kErrObjectCreation;
    fCFolderRef data;
    if (GetApplicationSupportFolder(data) || data.AppendFolder(product))
        return kErrObjectCreation;
    if (!FolderExists(data) && data.Create())
        return kErrObjectCreation;
    if (data.AppendFolder(name))
        return kErrObjectCreation;
    if (!FolderExists(data)) {
        if (data.Create())
            return kErrObjectCreation;
        // Made just now: the shipped swatch files come in, this once.
        fCFolderRef shipped;
        if (shipped.SetFolderReference(fCString(u"Resources/") + name, 0) == kNoErr &&
            FolderExists(shipped)) {
            fCArray<fCFRef*> files;
            GetFolderContents(shipped, &files, nullptr);
            for (fCFRef* file : files) {
                CopyFileToFolder(*file, data, 1);
                delete file;
            }
            files.RemoveAll();
        }
    }
    folder = data;
    return kNoErr;
}

// 1. The count (a save of no swatches ends at once); 2. the type list of the swatch
// type alone; 3. the user's folder; 4. the dialog; 5. a cancel ends with 0; 6. the
// swatch extension on a saved name (a loaded file keeps the name chosen); 7.-9. the
// file to the controller. A save goes through a new file renamed over the old one,
// so a failed save keeps the old file; every failure is reported.
error CVL3SwatchFloater::SaveLoadSwatchFile(int32_t mode)
{
    int32_t count = 0;
    if (error err = QueryDocumentTarget(kMsgSwatchCount, this, MessageArg(&count)))
        return err;
    if (mode == 0 && count < 1)
        return kNoErr;

    fCFTypeList types;
    fCString typeName = TableText(kStrSwatchTypeName, 0, u"%%");
    if (Missing(typeName))
        typeName = fCString(u"Swatches");
    types.AddCustomType(kSwatchFileType, typeName, Extension(), kSwatchMacType);
    types.mAllFiles = 0;
    types.SetSelectedType(kSwatchFileType);

    fCFolderRef folder;
    fCFRef chosen;
    if (PrepareSwatchFolder(folder) == kNoErr) {
        fCString start = mode == 0 ? TableText(kStrSwatchDefaultName, 0, u"%%") : fCString();
        if (Missing(start))
            start = fCString();
        if (!start.IsEmpty()) {
            start = start + fCString(u".") + Extension();
            folder.GetFileRef(start, chosen);
        } else {
            // The open dialog starts in the folder itself.
            chosen.SetPath(folder.GetPath());
        }
    }
    const error chosenErr = mode == 0 ? ChooseSaveFile(chosen, &types) : ChooseOpenFile(chosen, &types);
    if (chosenErr == kErrHandled)
        return kNoErr;
    if (chosenErr) {
        Report(DialogFailure(chosenErr), mode);
        return kNoErr;
    }

    if (mode == 0) {
        if (chosen.GetExtension() != Extension() && chosen.SetExtension(Extension(), true, kSwatchMacType)) {
            Report(kErrBadParam, mode);
            return kNoErr;
        }
        ForgetWriteFailures();
        const error err = SaveFileDurably(chosen.GetPath(), false, [this](fCStream& stream) {
            return SendToDocumentTarget(kMsgSaveSwatches, this, MessageArg(&stream));
        });
        if (err)
            Report(WriteFailure(err, chosen.GetPath()), mode);
        return kNoErr;
    }
    fCFile file;
    if (error err = file.Open(chosen, fCFile::kRead)) {
        Report(OpenFailure(err, chosen.GetPath()), mode);
        return kNoErr;
    }
    fCStream* stream = &file;
    if (error err = SendToDocumentTarget(kMsgLoadSwatches, this, MessageArg(stream))) {
        // A read that failed in a file that reads whole ran out: the file is cut short.
        Report(err == kErrStreamReadWrite && ReadsWhole(file) ? kErrInvalidFile : err, mode);
    }
    file.Close();
    return kNoErr;
}
