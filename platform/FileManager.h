#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The file manager of the platform: existence, copy, move, remove, folder creation,
// folder listing and resolving a path into a file-system reference.
//
// Operations that change or remove an item examine the path's own entry: a final link
// is taken as a link, never followed, whether separators end the path or not (folder
// paths end in '/'). A path ending in '/' names a folder or a link; anything else
// there counts as nothing. Saves go through platform/DurableSave.h.
//
// Paths are UTF-16 texts with '/' as the only separator; ':' and '\' are ordinary
// characters of a Linux file name. A path is turned into file-system bytes as UTF-8
// with its exact code points. A byte of a name on disk that is not valid UTF-8
// stands as the lone surrogate U+DC80 + byte, so every name read from disk names
// the same file when it is given back. A path holding a 0 unit or any other lone
// surrogate names nothing: every function below fails on it.
namespace platform {

// Path text <-> file-system bytes. PathToBytes answers false for a path that names nothing.
bool PathToBytes(std::u16string_view path, std::string& bytes);
std::u16string PathFromBytes(std::string_view bytes);

// True when something exists at the path; a symbolic link counts by what it points to.
bool PathExists(std::u16string_view path);

// Copies a file or a whole folder; the source is what a link at it points to. Links
// inside a copied folder are copied as links, never followed. A file is written
// beside the target and renamed into place durably (platform/DurableSave.h), so a
// failed copy leaves no half-written target; a link at the target is replaced, never
// written through. With failIfExists an existing target is never touched; without
// it an existing file is replaced, while an existing folder is never replaced. A
// folder is never copied into itself.
bool CopyPath(std::u16string_view source, std::u16string_view target, bool failIfExists);

// Moves an item (a link as itself), never replacing an existing target. Across file
// systems the item is copied (links as links, modes and modification times kept) and
// the source removed.
bool MovePath(std::u16string_view source, std::u16string_view target);

// Removes a file, a link (not what it points to) or a folder with everything in it.
// True also when nothing was there. The root folder is never removed.
bool RemovePath(std::u16string_view path);

// Removes one file or link (never what a link points to). A folder is never removed:
// false. True also when nothing was there.
bool RemoveFile(std::u16string_view path);

// Removes a folder with everything in it, for the program's own folders. Links met on
// the way are removed as links, never followed, and a folder that is swapped for a
// link while it is walked is not entered. False, with nothing removed, when the path
// is not a folder (a link to one included) or is the root folder.
bool RemoveFolderTree(std::u16string_view path);

// Creates exactly one folder; its parent must exist. True when something already
// exists at the path.
bool CreateFolder(std::u16string_view path);

struct FolderEntry
{
    std::u16string name;
    bool isFolder = false; // a real folder; a link to a folder is not one
};

// Lists a folder: every entry but "." and "..", hidden ones included, sorted by name
// (ASCII letters without regard to case, then by code points). False when the path is
// not a folder or cannot be read.
bool ListFolder(std::u16string_view path, std::vector<FolderEntry>& entries);

// What the platform says of an existing item: its absolute path with every link
// resolved, and its status.
struct FileStatus
{
    std::u16string path;
    uint64_t device = 0;
    uint64_t node = 0;
    int64_t size = 0;
    int64_t modifiedNanoseconds = 0;
    bool isFolder = false;
};

// False when nothing exists at the path.
bool ResolvePath(std::u16string_view path, FileStatus& status);

} // namespace platform
