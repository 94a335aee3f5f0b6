#pragma once

#include "Fennik/Files/fCFPath.h"

class fCFRelative;
class fCFolderRef;

// A file as the platform hands it over: an absolute path with '/' separators, stored
// exactly as given or as the platform returned it (a folder keeps its trailing '/').
class fCFRef : public fCFPath
{
public:
    fCFRef();
    explicit fCFRef(const fCString& path);
    fCFRef(const fCFRef& other);
    // Takes the other's kind, path (through GetPath), type and creator; the cached
    // file-system reference stays this object's own.
    fCFRef& operator=(const fCFRef& other);
    ~fCFRef() override;

    // Whether a file or folder exists at the path.
    bool Exists() const override;
    error SetPath(const fCString& path) override;

    using fCFPath::SetFileReference;
    error SetFileReference(const fCString& path) override;
    error SetFileReference(const FSRef& ref) override;
    error SetFileReference(const fCFileURL& url) override;
    // The item's resolved path, with a trailing '/' for a folder; kErrBadParam for an unset
    // reference, with the path unchanged.
    error SetReference(const FSRef& ref) override;
    // The path of a local file URL with its escapes decoded; kErrBadParam for any other URL,
    // with the path unchanged.
    error SetReference(const fCFileURL& url) override;

    // Names this file relative to a base folder (0: the contents folder, any other
    // code: the folder that holds it): 0, or kErrGeneric when the file is not inside
    // that folder, with out unchanged.
    error MakeRelative(fCFRelative& out, int32_t base) const;

    // Names the folder that holds this file (GetFolderPath): what folder.SetPath answers.
    error GetFolderRef(fCFolderRef& folder) const;
};
