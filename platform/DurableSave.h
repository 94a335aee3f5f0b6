#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The one way a file is saved or copied over another: the new file is written beside
// the target, made durable, and renamed into place in one step, so a failed save, a
// full disk, a killed program or a power cut leaves either the old file or the whole
// new one, never an empty or half-written file.
//
//   platform::DurableSave save;
//   if (!save.Begin(path))                  // the new, empty file beside the target
//       return failure;
//   write through save.Handle() (platform/FileIO.h), or open save.Path() and close it
//   if (!save.Commit())                     // sync, rename over the target, sync the folder
//       return failure;                     // the destructor removes the new file
//
// The new file has no name while it is written where the file system allows it
// (O_TMPFILE), so a killed save leaves nothing behind. Elsewhere it has a hidden name
// that carries the writing process, and a later save into the same folder removes
// those left by processes that no longer run.
//
// Paths are UTF-16 texts as for the file manager (platform/FileManager.h).
namespace platform {

class DurableSave
{
public:
    struct Options
    {
        // A link at the path stands for the file it points to, which is replaced while
        // the link stays (a save). Without it the link itself is replaced (a copy).
        bool followLink = true;
        // With false, Commit never replaces an item at the target.
        bool replace = true;
        // The new file's permission bits; -1 for those of the file at the target, or
        // 0666 less the umask when there is none.
        int32_t permissions = -1;
        // With false the new file always has a hidden name, as on file systems
        // without unnamed files.
        bool unnamed = true;
        // With false the folder is not looked over for leftovers: a folder the caller
        // has just made, filled file after file, is not listed again for each.
        bool removeLeftovers = true;
    };

    DurableSave() = default;
    DurableSave(const DurableSave&) = delete;
    DurableSave& operator=(const DurableSave&) = delete;
    // Abandons a save that was not committed.
    ~DurableSave();

    // Makes the new, empty file in the folder of the target. False when it cannot be
    // made there, when the path names nothing, and when a folder or anything else but
    // a regular file (or, without followLink, a link) is at the target. A save that
    // was begun is abandoned first.
    bool Begin(std::u16string_view path);
    bool Begin(std::u16string_view path, const Options& options);

    // The new file's handle for platform/FileIO.h; it stays the save's: never closed
    // by the writer. -1 when no save is begun.
    int32_t Handle() const { return mFile; }
    // A path that opens the new file, for a writer that opens files by path (and
    // closes its own handle before Commit). Empty when no save is begun.
    const std::u16string& Path() const { return mPath; }

    // Flushes the new file to disk, renames it over the target in one step (or, with
    // replace off, only where nothing is), then flushes the folder. False when any step
    // fails: the new file is removed and the target is as it was, except after a
    // failed flush of the folder, when the new file is in place but maybe not yet on
    // disk. The save is over after every answer.
    bool Commit();
    // Removes the new file; the target is untouched.
    void Abandon();

    // Starts writing the bytes [offset, offset + count) of a file being saved to the
    // disk now, without waiting, so that the flush of Commit finds little left and the
    // disk works while the save still codes. Only a hint: it changes no bytes and its
    // failures are ignored; Commit's flush alone decides that the file is durable.
    static void StartWriteback(int32_t handle, int64_t offset, int64_t count);

private:
    bool MakeNamedFile(uint32_t mode);
    void Close();

    int mFolder = -1;
    int mFile = -1;
    bool mUnnamed = false;
    bool mReplace = true;
    std::string mTargetName; // the target's name in mFolder
    std::string mTempName;   // the new file's name in mFolder, when it has one
    std::u16string mPath;
};

} // namespace platform
