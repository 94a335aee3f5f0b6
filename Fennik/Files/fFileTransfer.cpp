/*
 * Opens files, runs the file and folder dialogs, and moves bytes between files, memory streams and
 * folders. Text paths become relative paths and go through OpenRelativeFile; a path that is not
 * valid yet goes through a dialog first. The loading overloads that take a path open a local file
 * and end in the one that reads an open file. Saving to a path and copying a folder share
 * SaveFileDurably, which gives a callback the stream to fill and puts the new file in place only
 * after the callback and the close succeed.
 */
#include "Fennik/Files/fFileTransfer.h"

#include <algorithm>
#include <memory>

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fMemory.h"
#include "Fennik/Files/fCFPath.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCFileDlg.h"
#include "Fennik/Files/fCFolderRef.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCStream.h"
#include "Fennik/Files/fFileManager.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Files/fPathConversions.h"
#include "platform/DurableSave.h"
#include "platform/FileDialog.h"

namespace {

// A durable save hands its file to the disk in stretches of this size as it writes.
constexpr int64_t kSaveWriteBehind = int64_t(8) << 20;

// The blocks come from fAllocate, so they must go back through fFree; the default deleter of
// unique_ptr would call delete on them.
struct FreeBlock
{
    void operator()(void* block) const { fFree(block); }
};
using Buffer = std::unique_ptr<uint8_t, FreeBlock>;

// The result is empty when fAllocate returns null, so each caller tests it before use. Callers
// return early for a total of zero or less, so the size asked for is at least 1.
Buffer AllocateBuffer(int64_t bytes)
{
    return Buffer(static_cast<uint8_t*>(fAllocate(size_t(bytes))));
}

} // namespace

// ---- opening a file stream ------------------------------------------------------------

error OpenRelativeFile(fCFile& file, const fCFRelative& path, int32_t access)
{
    if (!path.IsValid())
        return kErrBadParam;
    return file.OpenRelative(path, access);
}

error OpenRelativeFileAtPath(fCFile& file, const fCString& path, int32_t access)
{
    return OpenRelativeFile(file, fCFRelative(path, 0), access);
}

error OpenFileAtPath(fCFile& file, const fCString& path, int32_t access, int32_t base)
{
    return OpenRelativeFile(file, fCFRelative(path, base), access);
}

// A valid path is opened at once and types is not used, which lets CopyFolderInto call this with
// null types for listed files. Otherwise the dialog writes its choice into path, so the caller
// also learns which file was opened.
error ChooseAndOpenFile(fCFile& file, fCFPath& path, fCFTypeList* types, int32_t access)
{
    if (!path.IsValid()) {
        if (error err = ChooseOpenFile(path, types))
            return err;
    }
    if (!path.IsValid())
        return kErrBadParam;
    return file.Open(path, access);
}

error OpenFileForSave(fCFile& file, fCFPath& path, fCFTypeList* types, int32_t access)
{
    if (!path.IsValid()) {
        fCFileDlg dialog;
        if (error err = dialog.GetSaveFile(path, types))
            return err;
    }
    if (!path.IsValid())
        return kErrBadParam;
    return file.Open(path, access);
}

// ---- choosing -------------------------------------------------------------------------

error ChooseOpenFile(fCFPath& path, fCFTypeList* types)
{
    fCFileDlg dialog;
    // The dialog works on this local text, so a cancelled, failed or empty choice leaves path as
    // it was.
    fCString chosen = path.FileReference();
    if (error err = dialog.GetOpenFile(chosen, types))
        return err;
    if (chosen.IsEmpty())
        return kErrBadParam;
    path.SetFileReference(chosen);
    return path.IsValid() ? kNoErr : kErrBadParam;
}

error ChooseSaveFile(fCFPath& path, fCFTypeList* types)
{
    fCFileDlg dialog;
    error err = dialog.GetSaveFile(path, types);
    if (err == kNoErr && !path.IsValid())
        return kErrBadParam;
    return err;
}

error ChooseFolder(fCFolderRef& folder)
{
    std::u16string chosen;
    fCString start = folder.GetPath();
    std::u16string startText(start.GetText(), size_t(start.GetLength()));
    if (error err = DialogResultCode(platform::RunChooseFolderDialog(startText, chosen)))
        return err;
    if (chosen.empty())
        return kErrHandled;
    fCString text;
    // SetPath runs only when Assign succeeded, because || stops at the first non-zero code; either
    // failure becomes the same answer.
    if (text.Assign(chosen.data(), int32_t(chosen.size())) || folder.SetPath(text))
        return kErrObjectCreation;
    return kNoErr;
}

// ---- memory streams -------------------------------------------------------------------

error LoadMemFile(fCMemFile& memory, fCFile* file)
{
    if (!file || !file->IsOpen())
        return kErrBadParam;
    int64_t total = file->GetEOF();
    if (total <= 0)
        return kNoErr;
    // A small file gets a buffer of just its size: 1000 bytes need 1000, while 600000 bytes share
    // one of 262144 and load as 262144, 262144 and 75712.
    Buffer buffer = AllocateBuffer(std::min(total, kCopyStreamChunk));
    if (!buffer)
        return kErrOutOfMemory;
    // The bytes go after the stream's data, which they never overwrite; the size
    // grows by what was read, and the position is put back.
    int64_t position = memory.GetFilePos();
    if (error err = memory.SetFilePos(memory.GetSize()))
        return err;
    error result = kNoErr;
    for (int64_t loaded = 0; loaded < total;) {
        int64_t got = 0;
        result = file->ReadBytes(buffer.get(), std::min(total - loaded, kCopyStreamChunk), got);
        // A read that gives no bytes ends the load with kNoErr. This is the way out when fewer
        // than total bytes remain to be read, where the loop condition alone would never be met.
        if (result || got == 0)
            break;
        result = memory.WriteBytes(buffer.get(), got);
        if (result)
            break;
        loaded += got;
    }
    // The loop leaves with break rather than return so that this line runs after a failure too.
    // Bytes appended before the failure stay in the stream.
    memory.SetFilePos(position);
    return result;
}

error LoadMemFile(fCMemFile& memory, const fCFRelative* path)
{
    if (!path || !path->IsValid())
        return kErrBadParam;
    fCFile file;
    if (error err = file.OpenRelative(*path, fCFile::kRead))
        return err;
    return LoadMemFile(memory, &file);
}

error LoadMemFile(fCMemFile& memory, const fCFPath* path)
{
    if (!path || !path->IsValid())
        return kErrBadParam;
    fCFile file;
    if (error err = file.Open(*path, fCFile::kRead))
        return err;
    return LoadMemFile(memory, &file);
}

error LoadMemFileAtPath(fCMemFile& memory, const fCString& path)
{
    // Tested here because the overload below would answer kErrBadParam for a path that is not
    // valid, and this function has its own code for an empty text.
    if (path.IsEmpty())
        return kErrObjectCreation;
    fCFRelative relative(path, 0);
    return LoadMemFile(memory, &relative);
}

error SaveMemFile(fCMemFile& memory, fCFile& file)
{
    if (!file.IsOpen()) {
        ReportError(kErrBadParam, "Invalid file passed to SaveMemFile.");
        return kErrBadParam;
    }
    // Writes straight into the open file, so a failure can leave it partly written; the overload
    // that takes a path goes through a new file instead.
    return file.WriteBytes(memory.GetData(), memory.GetSize());
}

error SaveMemFile(fCMemFile& memory, const fCFRelative& path)
{
    if (!path.IsValid())
        return kErrBadParam;
    // The lambda may hold memory by reference because SaveFileDurably calls it before returning.
    // With false, a link at the path stays and the file it points to is replaced.
    return SaveFileDurably(path.FileReference(), false, [&](fCStream& file) {
        return file.WriteBytes(memory.GetData(), memory.GetSize());
    });
}

error SaveMemFileAtPath(fCMemFile& memory, const fCString& path)
{
    fCFRelative relative;
    if (error err = relative.SetPath(path)) {
        fCString detail(u"Failed to set file reference:\n");
        detail += path;
        ReportError(err, detail.ToSystemText());
        return err;
    }
    return SaveMemFile(memory, relative);
}

// Runs in a fixed order: begin the save, open the new file, let the callback write, close the
// stream, commit. The first error met is the one returned, and the callback is not called when the
// open failed.
error SaveFileDurably(const fCString& path, bool replaceLink, const std::function<error(fCStream&)>& write)
{
    if (path.IsEmpty())
        return kErrBadParam;
    // Declared before the stream, so on every return the stream is destroyed first and the save
    // object after it.
    platform::DurableSave save;
    platform::DurableSave::Options options;
    options.followLink = !replaceLink;
    if (!save.Begin(std::u16string_view(path.GetText(), size_t(path.GetLength())), options))
        return kErrInvalidFile;
    fCString temp;
    if (error err = temp.Assign(save.Path().data(), int32_t(save.Path().size())))
        return err;
    fCFile file;
    error err = file.Open(fCFRef(temp), fCFile::kWrite);
    // The disk writes while the caller still codes, so Commit's flush has little left.
    file.WriteBehind(kSaveWriteBehind);
    if (!err)
        err = write(file);
    // The file stream buffers its writes: a failure may show only when it closes.
    const error closed = file.Close();
    if (!err)
        err = closed;
    // Commit comes after Close, since bytes still buffered in the stream would otherwise be
    // missing from the file that is renamed. After any earlier error it is not called, so the old
    // file is not replaced.
    if (!err && !save.Commit())
        err = kErrStreamReadWrite;
    return err;
}

// ---- transfers ------------------------------------------------------------------------

error CopyStream(fCStream& source, fCStream& target)
{
    // An empty source succeeds without writing. Inside a durable save, the callback then answers 0
    // and an empty new file is committed.
    int64_t total = source.Length();
    if (total <= 0)
        return kNoErr;
    if (error err = source.Rewind())
        return err;
    Buffer buffer = AllocateBuffer(std::min(total, kCopyStreamChunk));
    if (!buffer)
        return kErrOutOfMemory;
    for (int64_t copied = 0; copied < total && !source.FileEnd();) {
        // The last chunk is cut to what is left, so the two-argument ReadBytes is not asked for
        // bytes past the length taken at the start.
        int64_t chunk = std::min(total - copied, kCopyStreamChunk);
        if (error err = source.ReadBytes(buffer.get(), chunk))
            return err;
        if (error err = target.WriteBytes(buffer.get(), chunk))
            return err;
        copied += chunk;
    }
    return kNoErr;
}

namespace {

// Whether two paths name the same existing item.
bool SameItem(const fCString& a, const fCString& b)
{
    FSRef first, second;
    return PathToFSRef(a, first) == kNoErr && PathToFSRef(b, second) == kNoErr &&
           first.device == second.device && first.node == second.node;
}

// Deletes the objects of a listing when it goes.
template <typename T>
struct OwnedList
{
    fCArray<T*> items;
    ~OwnedList()
    {
        for (T* item : items)
            delete item;
    }
};

// Copies one level, then calls itself for each sub-folder. topTarget is the target of the
// outermost call and is passed down unchanged, because target becomes a deeper folder at each
// level and could not serve for the check against copying into itself. For example, copying /a
// into /a/b lists b inside /a, matches it with topTarget and skips it.
error CopyFolderInto(const fCFolderRef& source, const fCFolderRef& target, int32_t recursive,
                     const fCString& topTarget)
{
    if (!source.IsValid())
        return kErrGeneric;
    if (!source.Exists())
        return kNoErr;
    // The lists own the listed references, which GetFolderContents leaves to its caller, so the
    // early returns below free them too.
    OwnedList<fCFRef> files;
    OwnedList<fCFolderRef> folders;
    GetFolderContents(source, &files.items, &folders.items);

    fCFile input;
    for (fCFRef* file : files.items) {
        // A listing gives a link as a file; a link to a folder is not followed, so a
        // link back up the tree cannot make the copy go round for ever.
        FSRef named;
        if (PathToFSRef(file->GetPath(), named) == kNoErr && named.isFolder)
            continue;
        if (error err = ChooseAndOpenFile(input, *file, nullptr, fCFile::kRead))
            return err;
        std::unique_ptr<fCFRef> copy(target.NewFileRef(file->GetFileName()));
        if (!copy)
            return kErrObjectCreation;
        // A link at the target is replaced, never written through: the copy cannot
        // land outside the target folder.
        if (error err = SaveFileDurably(copy->GetPath(), true,
                                        [&](fCStream& output) { return CopyStream(input, output); }))
            return err;
        // The same stream object serves the next file, so it is closed before the loop opens it
        // again.
        input.Close();
    }
    if (!recursive)
        return kNoErr;
    for (fCFolderRef* folder : folders.items) {
        // The target inside the source is not copied into itself.
        if (SameItem(folder->GetPath(), topTarget))
            continue;
        std::unique_ptr<fCFolderRef> sub(target.NewSubFolder(GetLastPathComponent(folder->GetPath())));
        if (!sub)
            return kErrObjectCreation;
        // An existing sub-folder also answers 0, so its contents are merged with the copy; a file
        // in its place stops the copy.
        if (error err = CreateFolder(*sub))
            return err;
        if (error err = CopyFolderInto(*folder, *sub, recursive, topTarget))
            return err;
    }
    return kNoErr;
}

} // namespace

error CopyFolderContents(const fCFolderRef& source, const fCFolderRef& target, int32_t recursive)
{
    return CopyFolderInto(source, target, recursive, target.GetPath());
}
