/*
 * Stores a kind and a path text and gives the plain answers of a path with no file system behind
 * it; derived classes override them.
 */
#include "Fennik/Files/fCBasePath.h"

fCBasePath::fCBasePath(const fCString& path, int32_t kind) : mKind(kind), mPath(path) {}

fCBasePath::~fCBasePath() = default;

bool fCBasePath::IsValid() const
{
    return mPath.length > 0;
}

error fCBasePath::Invalidate()
{
    return mPath.Assign(u"");
}

bool fCBasePath::Exists() const
{
    return false;
}

error fCBasePath::Create()
{
    return kErrNotImplemented;
}

error fCBasePath::SetPath(const fCString& path)
{
    mPath = path;
    return kNoErr;
}

fCString fCBasePath::GetPath() const
{
    return mPath;
}
