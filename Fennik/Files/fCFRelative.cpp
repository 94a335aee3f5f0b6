/*
 * Keeps only the part of a path below a program folder and joins the two anew on each GetPath
 * call. The inherited operations therefore see an absolute path, and SetFileReference cuts the
 * base off again when they store their result.
 */
#include "Fennik/Files/fCFRelative.h"

#include "Fennik/Core/fCAppServices.h"
#include "Fennik/Files/fFileManager.h"

fCFRelative::fCFRelative() : fCFPath(fCString(), kFilePath, kUnsetFourCC, kUnsetFourCC), mBase(0)
{
    mKind = kRelativePath;
}

fCFRelative::fCFRelative(const fCString& path, int32_t base)
    : fCFPath(MakeProgramPath(path), kFilePath, kUnsetFourCC, kUnsetFourCC), mBase(base)
{
    mKind = kRelativePath;
}

fCFRelative::~fCFRelative() = default;

error fCFRelative::Invalidate()
{
    mBase = 0;
    return fCFPath::Invalidate();
}

bool fCFRelative::Exists() const
{
    return FileManagerPathExists(FileReference()) != 0;
}

error fCFRelative::SetPath(const fCString& path)
{
    mPath = MakeProgramPath(path);
    return kNoErr;
}

error fCFRelative::SetFileReference(const fCString& path)
{
    fCString base;
    GetBaseFolderPath(mBase, base);
    // With base /opt/app/ the rebuilt /opt/app/Resources/b.png is kept as Resources/b.png; a path
    // elsewhere is stored whole.
    bool inBase = base.length > 0 && path.length > base.length && path.Left(base.length) == base;
    return mPath.Assign(inBase ? path.Right(path.length - base.length) : path);
}

error fCFRelative::SetRelativePath(const fCString& path, int32_t base)
{
    error err = mPath.Assign(path);
    // The base changes only after the text is stored, so a failure leaves a matching pair.
    if (err == kNoErr)
        mBase = base;
    return err;
}

fCString fCFRelative::GetPath() const
{
    // A non-empty mPath is also what lets the slash test below read mPath[0].
    if (!IsValid())
        return fCString();
    fCString result;
    GetBaseFolderPath(mBase, result);
    if (result.length > 0 && result[result.length - 1] == u'/' && mPath[0] == u'/')
        result.Append(mPath.Right(mPath.length - 1));
    else
        result.Append(mPath);
    return result;
}

error fCFRelative::GetBaseFolderPath(int32_t base, fCString& out)
{
    return base == 0 ? GetAppContentsPath(out) : GetAppFolderPath(out);
}
