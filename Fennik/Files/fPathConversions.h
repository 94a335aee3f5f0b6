#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"

// A file-system reference: the item's absolute path with every link resolved, and
// what the file system said of it when the reference was made. Unset (empty path)
// until filled from an existing item.
struct FSRef
{
    fCString path;
    uint64_t device = 0;
    uint64_t node = 0;
    int64_t size = -1;
    int64_t modifiedNanoseconds = 0;
    bool isFolder = false;

    bool IsSet() const { return path.length > 0; }
    void Clear() { *this = FSRef(); }
};

// A URL text, kept apart from path texts so the two are never mixed up.
class fCFileURL
{
public:
    fCFileURL() = default;
    explicit fCFileURL(const fCString& text) : mText(text) {}
    const fCString& GetText() const { return mText; }

private:
    fCString mText;
};

// Fills the reference from the item at a path: 0, or kErrGeneric when nothing exists
// there (the reference is then cleared). A path that does not begin with '/' is taken
// from the root. The path is used with its exact characters: ':' and '\' are not
// separators.
error PathToFSRef(const fCString& path, FSRef& ref);

// "file://" and the path as UTF-8 with every byte outside the characters a URL path
// may hold written as %XX ('%' itself included, so the text decodes to the same path).
// A path that does not begin with '/' is taken from the root. Empty for a path that
// names no file.
fCString PathToFileURL(const fCString& path);

// The path of a local file URL ("file:///p", "file://localhost/p" or "file:/p"), every
// escape decoded to its bytes and the bytes read as UTF-8 with the code points kept
// as they are. A URL of a folder gives a path ending with '/'. kErrBadParam, with the path
// unchanged, when the text is not a local file URL or decodes to no usable path.
error FileURLToPath(const fCFileURL& url, fCString& path);

// The item a reference names as three texts, each component followed by ':': the
// volume, the folders below it and the item's name. The volume is the mounted volume
// that holds the item (the listed mount point that is the longest start of its path):
// its mount point's components, empty for the root file system. For a volume's own
// root folder the volume is the volume's name followed by ':' ("/:" for the root file
// system) and folder and name are empty. 0; kErrBadParam for an unset reference, with
// volume and folder emptied and the name unchanged; kErrOutOfMemory when a text cannot
// be stored.
error FSRefToPathParts(const FSRef& ref, fCString& volume, fCString& folder, fCString& name);
