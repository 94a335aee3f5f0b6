#pragma once

#include <cstdint>

#include "Fennik/Files/fCBasePath.h"
#include "Fennik/Files/fPathConversions.h"

class fCFRef;

// Whether a name can be appended to a folder's path as one item of it: not empty, not
// "." or "..", and without '/' or a 0 unit. Names from files and from the network
// reach the folder operations, and such a name must never climb out of the folder or
// reach into another one.
bool IsSingleComponentName(const fCString& name);

// A folder, named by an absolute path that ends with '/' (the one exception: the
// constructor from a text stores it as given). A child is named by appending its name
// to the path. Paths keep their exact characters: ':' and '\' belong to names, and
// only the program's own texts (SetFolderReference, AppendFolder) take ':' and '\' as
// separators.
class fCFolderRef : public fCBasePath
{
public:
    fCFolderRef();
    // The text exactly as given: no separator added or converted.
    explicit fCFolderRef(const fCString& path);
    fCFolderRef(const fCFolderRef& other);
    fCFolderRef& operator=(const fCFolderRef& other);
    ~fCFolderRef() override;

    // Whether something exists at the path.
    bool Exists() const override;
    // Creates the folder and every missing parent: 0; kErrHandled when a missing folder has no
    // parent to climb to (an empty or relative path); kErrObjectCreation when a folder cannot be
    // created or a file stands in its place.
    error Create() override;
    // Stores the path with a '/' added at its end when it lacks one; the empty text
    // stays empty. 0.
    error SetPath(const fCString& path) override;

    // The folder an existing file-system reference names: 0; kErrBadParam for an unset reference,
    // with the path unchanged.
    error SetReference(const FSRef& ref);
    // The folder at a program text relative to a base folder of the program (0: the
    // contents folder, any other code: the folder that holds it); ':' and '\' separate
    // folders in the text. An empty text names the base folder.
    error SetFolderReference(const fCString& path, int32_t base);
    // Goes down one level, or several for a program text whose levels are separated
    // by ':' or '\' ("Resources:Tracing Images:"); leading and trailing ':' are
    // ignored. 0, also for an empty name (nothing changes); kErrBadParam, with nothing changed,
    // for a name holding '/' or a 0 unit, or a level that is empty, "." or "..".
    error AppendFolder(const fCString& name);

    // Rebuild the path with one part replaced: 0; kErrInvalidObject for an empty path, kErrBadParam for an
    // empty argument or an empty result.
    error SetVolumeName(const fCString& volume);
    error SetFolders(const fCString& folders);
    error SetName(const fCString& name);

    // The folder's own name without an extension ("My.Folder" gives "My").
    fCString GetName() const;
    // "/" for an absolute path; empty for an empty path.
    fCString GetVolumeName() const;
    // The path without its last component: /Users/me/Docs/ gives /Users/me/.
    fCString GetParentPath() const;
    // 1 when this folder is the other or lies inside it, comparing the texts exactly
    // (Linux names are case-sensitive); 1 also when either path is empty.
    int32_t IsInside(const fCFolderRef& other) const;
    // The cached reference, refreshed from the folder at the path; unset when nothing
    // is there.
    const FSRef* GetFSRef();
    // The path of the folder a reference names, ending with '/'; empty for a null or
    // unset reference.
    static fCString PathFromFSRef(const FSRef* ref);
    // 1 when a file can be created, written, closed and removed in the folder. The
    // test uses a new file of a unique name, made exclusively, so no file of the
    // user's is touched and no link is followed.
    int32_t IsWritable() const;

    // The file of a name inside the folder: 0; kErrBadParam for a name that is not one item
    // (IsSingleComponentName), which leaves file invalid.
    error GetFileRef(const fCString& name, fCFRef& file) const;
    // A new file reference for the name, which the caller deletes; null for a name that
    // is not one item or when no object can be made.
    fCFRef* NewFileRef(const fCString& name) const;
    // The sub-folder of a name: 0; kErrBadParam for a name that is not one item, which leaves
    // out invalid.
    error GetSubFolder(const fCString& name, fCFolderRef& out) const;
    // Null for an empty path, a name that is not one item, or when no object can be made.
    fCFolderRef* NewSubFolder(const fCString& name) const;
    // 0 with out naming the parent; kErrHandled for "/" and the empty path (out unchanged).
    error GetParentFolder(fCFolderRef& out) const;
    fCFolderRef* NewParentFolder() const;
    // out becomes the parent, or invalid when there is none.
    void GetParent(fCFolderRef& out) const;

    // Opens the folder in the user's file manager: 0, or kErrFileNotFound.
    error OpenWithSystem() const;

private:
    FSRef mFSRef; // never copied: each object resolves its own

    // The path without one trailing '/'.
    fCString WithoutTrailingSeparator() const;
    error Rebuild(int32_t part, const fCString& value);
};
