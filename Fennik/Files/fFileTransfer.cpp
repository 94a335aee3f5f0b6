#include "Fennik/Files/fFileTransfer.h"

#include <algorithm>
#include <memory>

#include "Fennik/Core/fMemory.h"
#include "Fennik/Files/fCFPath.h"
#include "Fennik/Files/fCFileDlg.h"
#include "Fennik/Files/fCStream.h"

error ChooseOpenFile(fCFPath& path, fCFTypeList* types)
{
    fCFileDlg dialog;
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

error CopyStream(fCStream& source, fCStream& target)
{
    int64_t total = source.Length();
    if (total <= 0)
        return kNoErr;
    if (error err = source.Rewind())
        return err;
    struct FreeBlock
    {
        void operator()(void* block) const { fFree(block); }
    };
    std::unique_ptr<uint8_t, FreeBlock> buffer(
        static_cast<uint8_t*>(fAllocate(size_t(std::min(total, kCopyStreamChunk)))));
    if (!buffer)
        return kErrOutOfMemory;
    for (int64_t copied = 0; copied < total && !source.FileEnd();) {
        int64_t chunk = std::min(total - copied, kCopyStreamChunk);
        if (error err = source.ReadBytes(buffer.get(), chunk))
            return err;
        if (error err = target.WriteBytes(buffer.get(), chunk))
            return err;
        copied += chunk;
    }
    return kNoErr;
}
