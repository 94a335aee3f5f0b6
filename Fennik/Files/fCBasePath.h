#pragma once

#include <cstdint>

#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCString.h"

// The base of every path object: a kind code and a path text. Everything that reads
// a path object's path does so through GetPath and IsValid, so a derived class that
// computes its path (a relative path) takes part everywhere.
class fCBasePath : public fCBaseObject
{
public:
    enum : int32_t
    {
        kFilePath = 1,
        kFileReference = 2,
        kRelativePath = 3,
        kFolderReference = 4
    };

    fCBasePath(const fCString& path, int32_t kind);
    virtual ~fCBasePath();

    virtual bool IsValid() const;
    // Empties the path: 0, or kErrOutOfMemory when the empty text cannot be assigned.
    virtual error Invalidate();
    virtual bool Exists() const;
    virtual error Create();
    virtual error SetPath(const fCString& path);
    virtual fCString GetPath() const;

    int32_t GetKind() const { return mKind; }

protected:
    fCBasePath(const fCBasePath&) = default;
    fCBasePath& operator=(const fCBasePath&) = default;

    int32_t mKind;
    fCString mPath;
};
