#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCString.h"

// The framework's bridge to the platform's file manager, and the functions that take
// path texts apart and join them.
//
// The file-manager functions answer with a truth value (1 or 0), never an `error`;
// their callers choose the code. They take a path as UTF-16 units and a count and use
// it exactly as given.

int32_t FileManagerPathExists(const char16_t* path, int32_t length);
int32_t FileManagerCopyPath(const char16_t* source, int32_t sourceLength, const char16_t* target,
                            int32_t targetLength, bool failIfExists);
// Never replaces an existing target; across file systems it copies and removes.
int32_t FileManagerMovePath(const char16_t* source, int32_t sourceLength, const char16_t* target,
                            int32_t targetLength);
// 1 when the item was removed or was not there. A folder goes with all it holds.
int32_t FileManagerRemovePath(const char16_t* path, int32_t length);
// Creates one folder whose parent exists; 1 when something is at the path afterwards.
int32_t FileManagerCreateFolder(const char16_t* path, int32_t length);

// Lists a folder, sorted by name, without "." and "..". Each name is a NUL-terminated
// UTF-16 text; a folder flag is 1 for a real folder (a link to one counts as 0, so a
// walk over listings never follows a link). The arrays and the names are made with
// new[]; the caller frees them with FileManagerFreeListing. An empty folder gives 1,
// count 0 and null arrays; a path that is not a folder gives 0.
int32_t FileManagerListFolder(const char16_t* path, int32_t length, char16_t*** names, uint8_t** folderFlags,
                              int32_t* count);
void FileManagerFreeListing(char16_t** names, uint8_t* folderFlags, int32_t count);

inline int32_t FileManagerPathExists(const fCString& path)
{
    return FileManagerPathExists(path.data, path.length);
}
inline int32_t FileManagerRemovePath(const fCString& path)
{
    return FileManagerRemovePath(path.data, path.length);
}
inline int32_t FileManagerCreateFolder(const fCString& path)
{
    return FileManagerCreateFolder(path.data, path.length);
}
inline int32_t FileManagerCopyPath(const fCString& source, const fCString& target, bool failIfExists)
{
    return FileManagerCopyPath(source.data, source.length, target.data, target.length, failIfExists);
}
inline int32_t FileManagerMovePath(const fCString& source, const fCString& target)
{
    return FileManagerMovePath(source.data, source.length, target.data, target.length);
}

// Start-up: nothing to load on this platform; answers true.
bool LoadApplicationSupport();

// ---- path texts ----------------------------------------------------------------------
//
// '/' is the only separator: ':' and '\' are ordinary characters of a file name, so a
// path from the platform, a dialog, a drop or the user is never cut at them. The
// program's own relative resource texts ("Resources:Languages:") go through
// MakeProgramPath first. Runs of '/' count as one, and separators at the end are
// ignored when the last component is looked for. The extension is the text after the last '.' of the last
// component, unless that '.' begins the name (".hidden" has none).

// The program's own relative text with every ':' and '\' turned into '/'.
fCString MakeProgramPath(const fCString& text);

// Appends the components in order ("/" first for an absolute path); kErrBadParam when
// out is null.
error SplitPathComponents(const fCString& path, fCArray<fCString>* out);
// "/" for an absolute path, else the text before the first '/'; empty for an empty path.
fCString GetFirstPathComponent(const fCString& path);
// The last component: /Users/joe/ gives joe, joe/// gives joe, / gives /.
fCString GetLastPathComponent(const fCString& path);
// The path without its last component and the separators after it: a/b/c.png gives
// a/b/, /Users/joe/ gives /Users/.
fCString RemoveLastPathComponent(const fCString& path);
// The path without its first and its last component, the separators between kept.
fCString GetPathFolderPart(const fCString& path);
// ".png" for photo.png; empty when the last component has no extension.
fCString GetExtensionFromPath(const fCString& path);
// The last component without its extension.
fCString GetTitleFromPath(const fCString& path);
// Volume, folder part, title and extension joined without doubling a '/' or the '.'.
fCString JoinPathParts(const fCString& volume, const fCString& folders, const fCString& title,
                       const fCString& extension);
