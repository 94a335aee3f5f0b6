/*
 * Takes a path apart into volume, folders, title and extension, and puts it together again with
 * one part changed. The setters check the object and the argument, then go through Rebuild, which
 * reads by the virtual GetPath and stores by the virtual SetFileReference; a derived class that
 * computes or shortens its path takes part by overriding those two. The part getters and setters
 * work on text alone, while GetFSRef and GetFileSize look at the file system.
 */
#include "Fennik/Files/fCFPath.h"

#include "Fennik/Files/fFileManager.h"
#include "Fennik/Files/fFileTypeTable.h"

fCFPath::fCFPath(const fCString& path, int32_t kind, uint32_t type, uint32_t creator)
    : fCBasePath(path, kind), mType(type), mCreator(creator)
{
}

// Copies the stored text itself, not the result of GetPath; mFSRef starts in its default state.
fCFPath::fCFPath(const fCFPath& other) : fCBasePath(other), mType(other.mType), mCreator(other.mCreator) {}

fCFPath& fCFPath::operator=(const fCFPath& other)
{
    fCBasePath::operator=(other);
    mType = other.mType;
    mCreator = other.mCreator;
    return *this;
}

fCFPath::~fCFPath() = default;

error fCFPath::Invalidate()
{
    mType = kUnsetFourCC;
    mCreator = kUnsetFourCC;
    return mPath.Assign(u"");
}

error fCFPath::SetFileReference(const fCString& path)
{
    mPath = path;
    return kNoErr;
}

error fCFPath::SetReferenceReference(const fCString& path)
{
    mPath = path;
    return kNoErr;
}

// All four parts are read before anything is stored, so an empty join leaves the path as it was.
// With kTitle and "dog", /Users/joe/cat.png splits into "/", "Users/joe/", "cat" and ".png" and is
// stored as /Users/joe/dog.png.
error fCFPath::Rebuild(ePart part, const fCString& value)
{
    fCString volume = GetFirstPathComponent(GetPath());
    fCString folders = GetPathFolderPart(GetPath());
    fCString title = GetTitleFromPath(GetPath());
    fCString extension = GetExtensionFromPath(GetPath());
    switch (part) {
    case ePart::kVolume:
        volume = value;
        break;
    case ePart::kFolders:
        folders = value;
        break;
    case ePart::kTitle:
        title = value;
        break;
    case ePart::kExtension:
        extension = value;
        break;
    }
    fCString joined = JoinPathParts(volume, folders, title, extension);
    if (joined.length == 0)
        return kErrBadParam;
    return SetFileReference(joined);
}

error fCFPath::SetFileTitle(const fCString& title)
{
    if (!IsValid())
        return kErrInvalidObject;
    if (title.length == 0)
        return kErrBadParam;
    return Rebuild(ePart::kTitle, title);
}

error fCFPath::SetFolders(const fCString& folders)
{
    if (!IsValid())
        return kErrInvalidObject;
    if (folders.length == 0)
        return kErrBadParam;
    return Rebuild(ePart::kFolders, folders);
}

error fCFPath::SetVolumeName(const fCString& volume)
{
    if (!IsValid())
        return kErrInvalidObject;
    if (volume.length == 0)
        return kErrBadParam;
    return Rebuild(ePart::kVolume, volume);
}

error fCFPath::SetExtension(const fCString& extension, bool addIfMissing, uint32_t type)
{
    if (!IsValid())
        return kErrInvalidObject;
    if (extension.length == 0)
        return kErrBadParam;
    mType = type == kUnsetFourCC ? TypeFromExtension(extension) : type;
    if (GetExtensionFromPath(GetPath()).length == 0 && !addIfMissing)
        return Rebuild(ePart::kExtension, fCString());
    return Rebuild(ePart::kExtension, extension);
}

error fCFPath::SetFileReference(const FSRef& ref)
{
    return SetReference(ref);
}

error fCFPath::SetFileReference(const fCFileURL& url)
{
    return SetReference(url);
}

error fCFPath::SetReference(const FSRef&)
{
    return kErrNotImplemented;
}

error fCFPath::SetReference(const fCFileURL&)
{
    return kErrNotImplemented;
}

fCString fCFPath::GetFolderPath() const
{
    if (!IsValid())
        return fCString();
    fCString path = GetPath();
    if (path.length > 0 && path[path.length - 1] == u'/')
        path.AppendText(u"TEMP"); // a placeholder name, so a folder's path gives itself
    return RemoveLastPathComponent(path);
}

fCString fCFPath::GetVolumeName() const
{
    return IsValid() ? GetFirstPathComponent(GetPath()) : fCString();
}

fCString fCFPath::GetFileTitle() const
{
    return IsValid() ? GetTitleFromPath(GetPath()) : fCString();
}

fCString fCFPath::GetExtension() const
{
    return IsValid() ? GetExtensionFromPath(GetPath()) : fCString();
}

fCString fCFPath::GetFileName() const
{
    return IsValid() ? GetLastPathComponent(GetPath()) : fCString();
}

fCString fCFPath::FileReference() const
{
    return GetPath();
}

bool fCFPath::IsInside(const fCBasePath& other) const
{
    fCString a = GetPath();
    fCString b = other.GetPath();
    // The length test keeps a path from lying inside itself. For /a/b/c.png and /a/b/ the lengths
    // are 10 and 5, and the first 5 characters match.
    return b.length < a.length && a.Left(b.length) == b;
}

fCString fCFPath::GetRelativePath(const fCBasePath& other) const
{
    fCString a = GetPath();
    fCString b = other.GetPath();
    if (a.length <= b.length)
        return fCString();
    return a.Right(a.length - b.length);
}

const FSRef* fCFPath::GetFSRef()
{
    // The second try writes the folder into the same cache, so a set reference does not prove that
    // the file exists. The pointer goes to the member, and the next call rewrites what it shows.
    if (PathToFSRef(GetPath(), mFSRef) != kNoErr)
        PathToFSRef(GetFolderPath(), mFSRef);
    return &mFSRef;
}

int64_t fCFPath::GetFileSize()
{
    const FSRef* ref = GetFSRef();
    // A missing file in an existing folder arrives here as that folder's reference, so the folder
    // test covers it too.
    if (!ref->IsSet() || ref->isFolder)
        return -1;
    return ref->size;
}

fCString GetPathExtension(const fCFPath& path)
{
    return path.GetExtension();
}
