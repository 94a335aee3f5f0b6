/*
 * Represents a file by an absolute path, taken from plain text, a file-system reference or a file
 * URL. The two SetReference forms build the new path aside and assign it last, so a rejected
 * argument changes nothing. MakeRelative goes the other way and hands the path to an fCFRelative
 * as a base code and the remainder.
 */
#include "Fennik/Files/fCFRef.h"

#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fFileManager.h"

fCFRef::fCFRef() : fCFPath(fCString(), kFilePath, kUnsetFourCC, kUnsetFourCC)
{
    mKind = kFileReference;
}

fCFRef::fCFRef(const fCString& path) : fCFPath(path, kFilePath, kUnsetFourCC, kUnsetFourCC)
{
    mKind = kFileReference;
}

fCFRef::fCFRef(const fCFRef& other) : fCFRef()
{
    *this = other;
}

fCFRef& fCFRef::operator=(const fCFRef& other)
{
    if (this != &other) {
        mKind = other.mKind;
        // GetPath is virtual, so a source that computes its path is copied as computed.
        mPath = other.GetPath();
        mType = other.mType;
        mCreator = other.mCreator;
    }
    return *this;
}

fCFRef::~fCFRef() = default;

bool fCFRef::Exists() const
{
    return FileManagerPathExists(FileReference()) != 0;
}

error fCFRef::SetPath(const fCString& path)
{
    mPath = path;
    return kNoErr;
}

error fCFRef::SetFileReference(const fCString& path)
{
    return SetPath(path);
}

error fCFRef::SetFileReference(const FSRef& ref)
{
    return SetReference(ref);
}

error fCFRef::SetFileReference(const fCFileURL& url)
{
    return SetReference(url);
}

error fCFRef::SetReference(const FSRef& ref)
{
    if (!ref.IsSet())
        return kErrBadParam;
    fCString path(ref.path);
    // A folder /tmp/a is stored as /tmp/a/, the form in which GetFolderPath gives the folder
    // itself.
    if (ref.isFolder && path[path.length - 1] != u'/')
        path += u'/';
    return mPath.Assign(path);
}

error fCFRef::SetReference(const fCFileURL& url)
{
    fCString path;
    error err = FileURLToPath(url, path);
    if (err)
        return err;
    return mPath.Assign(path);
}

error fCFRef::MakeRelative(fCFRelative& out, int32_t base) const
{
    fCString folder = GetFolderPath();
    fCString basePath;
    fCFRelative::GetBaseFolderPath(base, basePath);
    // Linux file names are case-sensitive: the folder must begin with the base exactly.
    if (basePath.length > folder.length || !(folder.Left(basePath.length) == basePath))
        return kErrGeneric;
    // With base /opt/app/ and folder /opt/app/Resources/ the lengths are 9 and 19, so the last 10
    // characters, Resources/, stay and the file name follows.
    fCString relative = folder.Right(folder.length - basePath.length);
    relative.Append(GetFileName());
    error err = out.SetRelativePath(relative, base);
    if (err == kNoErr)
        out.SetFileTypeCode(mType);
    return err;
}
