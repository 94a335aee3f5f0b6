/*
 * Edits and splits the text of a folder's path, and asks the file system where something must be
 * found, made or opened. The setters build a new text first and hand it to SetPath, which gives it
 * the closing '/' that the child operations and IsInside build on. Child names pass
 * IsSingleComponentName before they are appended, so a name cannot lead out of the folder. Create
 * climbs from parent to parent until it meets an existing folder, then makes the missing ones
 * downwards.
 */
#include "Fennik/Files/fCFolderRef.h"

#include <string_view>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fFileManager.h"
#include "Fennik/Files/fFileSystem.h"
#include "platform/FileIO.h"

namespace {

// The length is tested first, because an empty path would otherwise be read at index -1.
bool EndsWithSeparator(const fCString& path)
{
    return path.length > 0 && path[path.length - 1] == u'/';
}

// The folder's path ready for a child's name: with a '/' at its end unless empty.
fCString ChildPrefix(const fCString& path)
{
    // The text constructor may have stored a path without its '/', so "/a" becomes "/a/" here. An
    // empty path stays empty, since a '/' would turn a relative child into one at the root.
    fCString prefix(path);
    if (path.length > 0 && !EndsWithSeparator(path))
        prefix += u'/';
    return prefix;
}

enum : int32_t
{
    kVolumePart,
    kFoldersPart,
    kNamePart
};

} // namespace

bool IsSingleComponentName(const fCString& name)
{
    // Just the exact names "." and ".." are refused; "..." and ".a" are ordinary names.
    if (name.length == 0 || name == u"." || name == u"..")
        return false;
    for (int32_t i = 0; i < name.length; ++i) {
        if (name[i] == u'/' || name[i] == 0)
            return false;
    }
    return true;
}

// ---- construction -------------------------------------------------------------------

fCFolderRef::fCFolderRef() : fCBasePath(fCString(), kFolderReference) {}

fCFolderRef::fCFolderRef(const fCString& path) : fCBasePath(path, kFolderReference) {}

fCFolderRef::fCFolderRef(const fCFolderRef& other) : fCBasePath(other) {}

fCFolderRef& fCFolderRef::operator=(const fCFolderRef& other)
{
    // mFSRef is left alone, so it may still describe the former folder until GetFSRef looks the
    // new path up.
    if (this != &other) {
        mKind = other.mKind;
        mPath = other.mPath;
    }
    return *this;
}

fCFolderRef::~fCFolderRef() = default;

// ---- setting the folder -------------------------------------------------------------

error fCFolderRef::SetPath(const fCString& path)
{
    fCString text(path);
    if (text.length > 0 && !EndsWithSeparator(text))
        text += u'/';
    mPath = text;
    return kNoErr;
}

error fCFolderRef::SetReference(const FSRef& ref)
{
    if (!ref.IsSet())
        return kErrBadParam;
    return SetPath(PathFromFSRef(&ref));
}

error fCFolderRef::SetFolderReference(const fCString& path, int32_t base)
{
    fCString folder;
    fCFRelative::GetBaseFolderPath(base, folder);
    fCString text = MakeProgramPath(path);
    if (text.length > 0 && !EndsWithSeparator(text))
        text += u'/';
    // Both sides may bring a '/': "/base/" and "/Images/" lose one and join as "/base/Images/",
    // not "/base//Images/".
    if (text.length > 0 && text[0] == u'/' && EndsWithSeparator(folder))
        folder.Delete(folder.length - 1, 1);
    folder.Append(text);
    return SetPath(folder);
}

error fCFolderRef::AppendFolder(const fCString& name)
{
    if (name.length == 0)
        return kNoErr;
    // Checked before MakeProgramPath turns ':' and '\' into '/', because afterwards a '/' that
    // belonged to the name could not be told from a separator between levels.
    for (int32_t i = 0; i < name.length; ++i) {
        if (name[i] == u'/' || name[i] == 0)
            return kErrBadParam;
    }
    fCString levels(name);
    levels.Trim(u':');
    if (levels.length == 0)
        return kNoErr;
    levels = MakeProgramPath(levels);
    // Every level must be a name of its own: an empty level, "." or ".." could lead
    // out of the folder.
    for (int32_t start = 0; start <= levels.length;) {
        int32_t end = start;
        while (end < levels.length && levels[end] != u'/')
            ++end;
        if (!IsSingleComponentName(levels.Mid(start, end - start)))
            return kErrBadParam;
        // The last level ends at the length, so start passes it and the loop stops: for
        // "Resources/Tracing Images" (24 units) start goes 0, 10, 25. A text that ends in '/'
        // leaves start equal to the length, and one more pass refuses the empty level.
        start = end + 1;
    }
    fCString path = ChildPrefix(mPath);
    path.Append(levels);
    return SetPath(path);
}

fCString fCFolderRef::WithoutTrailingSeparator() const
{
    fCString path(mPath);
    if (EndsWithSeparator(path))
        path.Delete(path.length - 1, 1);
    return path;
}

error fCFolderRef::Rebuild(int32_t part, const fCString& value)
{
    if (!IsValid())
        return kErrInvalidObject;
    if (value.length == 0)
        return kErrBadParam;
    bool endedWithSeparator = EndsWithSeparator(mPath);
    // Without its '/' the last folder counts as the name; with it, the path would end in an empty
    // one.
    fCString path = WithoutTrailingSeparator();
    fCString volume = GetFirstPathComponent(path);
    fCString folders = GetPathFolderPart(path);
    fCString name = GetTitleFromPath(path);
    if (part == kVolumePart)
        volume = value;
    else if (part == kFoldersPart)
        folders = value;
    else
        name = value;
    fCString joined = JoinPathParts(volume, folders, name, fCString());
    if (joined.length == 0)
        return kErrBadParam;
    if (endedWithSeparator && !EndsWithSeparator(joined))
        joined += u'/';
    return SetPath(joined);
}

error fCFolderRef::SetVolumeName(const fCString& volume)
{
    return Rebuild(kVolumePart, volume);
}

error fCFolderRef::SetFolders(const fCString& folders)
{
    return Rebuild(kFoldersPart, folders);
}

error fCFolderRef::SetName(const fCString& name)
{
    return Rebuild(kNamePart, name);
}

// ---- queries ------------------------------------------------------------------------

bool fCFolderRef::Exists() const
{
    return FileManagerPathExists(GetPath()) != 0;
}

fCString fCFolderRef::GetName() const
{
    if (!IsValid())
        return fCString();
    return GetTitleFromPath(WithoutTrailingSeparator());
}

fCString fCFolderRef::GetVolumeName() const
{
    return GetFirstPathComponent(mPath);
}

fCString fCFolderRef::GetParentPath() const
{
    if (!IsValid())
        return fCString();
    return RemoveLastPathComponent(WithoutTrailingSeparator());
}

// Compares unit by unit from the start. The closing '/' of other's path keeps siblings apart:
// "/a/bc/" is not inside "/a/b/", since index 4 holds 'c' against '/'.
int32_t fCFolderRef::IsInside(const fCFolderRef& other) const
{
    fCString a = GetPath();
    fCString b = other.GetPath();
    if (a.length == 0 || b.length == 0)
        return 1;
    if (b.length > a.length)
        return 0;
    for (int32_t i = 0; i < b.length; ++i) {
        if (a[i] != b[i])
            return 0;
    }
    return 1;
}

const FSRef* fCFolderRef::GetFSRef()
{
    // The returned pointer leads to this object's own member: it lasts as long as the object, and
    // the next call, or Create, may change what it shows.
    PathToFSRef(GetPath(), mFSRef);
    return &mFSRef;
}

fCString fCFolderRef::PathFromFSRef(const FSRef* ref)
{
    if (!ref || !ref->IsSet())
        return fCString();
    fCString path(ref->path);
    if (ref->isFolder && !EndsWithSeparator(path))
        path += u'/';
    return path;
}

int32_t fCFolderRef::IsWritable() const
{
    fCString path = GetPath();
    if (path.length == 0)
        return 0;
    return platform::CanCreateFilesIn(std::u16string_view(path.data, size_t(path.length))) ? 1 : 0;
}

// ---- children and parent ------------------------------------------------------------

error fCFolderRef::GetFileRef(const fCString& name, fCFRef& file) const
{
    if (!IsSingleComponentName(name)) {
        file.Invalidate();
        return kErrBadParam;
    }
    fCString path = ChildPrefix(GetPath());
    path.Append(name);
    return file.SetFileReference(path);
}

fCFRef* fCFolderRef::NewFileRef(const fCString& name) const
{
    if (!IsSingleComponentName(name))
        return nullptr;
    fCFRef* file = new fCFRef();
    // On failure the new object is deleted here, so the caller owns something only when the result
    // is not null.
    if (file && GetFileRef(name, *file) != kNoErr) {
        delete file;
        return nullptr;
    }
    return file;
}

error fCFolderRef::GetSubFolder(const fCString& name, fCFolderRef& out) const
{
    if (!IsSingleComponentName(name)) {
        out.Invalidate();
        return kErrBadParam;
    }
    fCString path = ChildPrefix(GetPath());
    path.Append(name);
    error err = out.SetPath(path);
    if (err)
        out.Invalidate();
    return err;
}

fCFolderRef* fCFolderRef::NewSubFolder(const fCString& name) const
{
    if (!IsValid() || !IsSingleComponentName(name))
        return nullptr;
    fCFolderRef* folder = new fCFolderRef();
    if (folder && GetSubFolder(name, *folder) != kNoErr) {
        delete folder;
        return nullptr;
    }
    return folder;
}

error fCFolderRef::GetParentFolder(fCFolderRef& out) const
{
    // The parent is worked out before out is touched. For "/" nothing is left once the '/' is off,
    // and the empty parent ends the climb in Create.
    fCString parent = GetParentPath();
    if (parent.length == 0)
        return kErrHandled;
    out.SetPath(parent);
    return kNoErr;
}

fCFolderRef* fCFolderRef::NewParentFolder() const
{
    if (!IsValid())
        return nullptr;
    fCFolderRef* folder = new fCFolderRef();
    if (folder && GetParentFolder(*folder) != kNoErr) {
        delete folder;
        return nullptr;
    }
    return folder;
}

void fCFolderRef::GetParent(fCFolderRef& out) const
{
    if (GetParentFolder(out) != kNoErr)
        out.Invalidate();
}

// ---- actions ------------------------------------------------------------------------

error fCFolderRef::Create()
{
    // Climb to the nearest folder that exists, noting the missing ones, then create
    // them downwards. A file in the way stops it.
    if (!IsValid() || mPath[0] != u'/')
        return Exists() ? kNoErr : kErrHandled; // a relative path has nothing to climb to
    // Collected from the deepest up: for "/a/b/c/" with "/a/" existing it holds "/a/b/c", then
    // "/a/b".
    fCArray<fCString> missing;
    fCFolderRef folder(*this);
    for (;;) {
        FSRef ref;
        if (PathToFSRef(folder.GetPath(), ref) == kNoErr) {
            // Nothing has been created yet at this point, so a file in the way leaves the disk as
            // it was.
            if (!ref.isFolder)
                return kErrObjectCreation;
            break;
        }
        if (missing.Add(folder.WithoutTrailingSeparator()) != kNoErr)
            return kErrOutOfMemory;
        // Each pass removes one level, so the loop ends at "/" at the latest, where there is no
        // parent.
        fCFolderRef parent;
        if (folder.GetParentFolder(parent) != kNoErr)
            return kErrHandled;
        folder = parent;
    }
    // Runs backwards, because a folder can be made only once its parent exists: "/a/b" at index 1
    // before "/a/b/c" at index 0. Folders made before a failure stay.
    for (int32_t i = missing.GetCount() - 1; i >= 0; --i) {
        if (!FileManagerCreateFolder(missing[i]))
            return kErrObjectCreation;
    }
    if (missing.GetCount() == 0)
        return kNoErr;
    // Looks again at what is really there after the creations, and leaves the result in mFSRef.
    if (PathToFSRef(GetPath(), mFSRef) != kNoErr || !mFSRef.isFolder)
        return kErrObjectCreation;
    return kNoErr;
}

error fCFolderRef::OpenWithSystem() const
{
    return LaunchDocumentPath(GetPath(), fCString());
}

// A file reference's folder, declared with the file reference.
error fCFRef::GetFolderRef(fCFolderRef& folder) const
{
    // SetPath adds the '/' when the file's folder path comes without one.
    return folder.SetPath(GetFolderPath());
}
