#pragma once

#include "Fennik/Files/fCFPath.h"

// A file named by a path relative to a folder of the installed program, chosen by a
// base code: 0 the contents folder (the folder that holds Resources/), any other code
// the folder that holds that one. The stored path stays relative; GetPath joins the
// base folder and the stored path each time, so every other operation sees the
// absolute path.
class fCFRelative : public fCFPath
{
public:
    fCFRelative();
    // The program's own text: ':' and '\' become '/' ("Resources:Languages:" gives
    // Resources/Languages/).
    fCFRelative(const fCString& path, int32_t base);
    ~fCFRelative() override;

    // Empties the path, sets type and creator to '????' and the base code to 0.
    error Invalidate() override;
    bool Exists() const override;
    // Stores the program's own relative text with ':' and '\' turned into '/'; the base
    // code stays. 0.
    error SetPath(const fCString& path) override;
    // The base folder's path followed by the stored path, with exactly one '/' between
    // them; empty when the stored path is empty.
    fCString GetPath() const override;

    // Stores the text as it is, but a path inside the base folder (what the rebuild
    // operations produce from GetPath) keeps only its part after the base folder, so
    // the object stays relative. 0, or kErrOutOfMemory with nothing changed.
    using fCFPath::SetFileReference;
    error SetFileReference(const fCString& path) override;

    int32_t GetBase() const { return mBase; }
    // The stored relative path as it is.
    const fCString& GetRelativeText() const { return mPath; }

    // Sets base and relative path with the path's characters kept as they are: the
    // relative part of a platform path, where ':' and '\' belong to file names. 0, or
    // kErrOutOfMemory with nothing changed.
    error SetRelativePath(const fCString& path, int32_t base);

    // The path of the folder for a base code, ending with '/'; empty when the program
    // has no such folder.
    static error GetBaseFolderPath(int32_t base, fCString& out);

private:
    int32_t mBase;
};
