#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fTypes.h"
#include "Fennik/Files/eFileType.h"
#include "Fennik/Files/fCBasePath.h"
#include "Fennik/Files/fPathConversions.h"

// A file path: the base of file references and relative paths. It adds the Mac file
// type and creator (kept for the file-type tables; nothing is written to the file
// system), a cached file-system reference, and the operations that take a path apart
// into volume, folder part, title and extension and rebuild it with one part
// replaced. For /Users/joe/Pictures/cat.final.png the volume is "/", the folder part
// "Users/joe/Pictures/", the title "cat.final" and the extension ".png".
class fCFPath : public fCBasePath
{
public:
    fCFPath(const fCString& path, int32_t kind, uint32_t type, uint32_t creator);
    fCFPath(const fCFPath& other);
    fCFPath& operator=(const fCFPath& other);
    ~fCFPath() override;

    // Empties the path and sets type and creator to '????'.
    error Invalidate() override;

    // Store the text as the path: 0.
    virtual error SetFileReference(const fCString& path);
    virtual error SetReferenceReference(const fCString& path);

    // Rebuilds with one part replaced: 0, kErrInvalidObject for an empty path (nothing changes), kErrBadParam
    // for an empty argument (nothing changes) or an empty result, else what SetFileReference answers.
    virtual error SetFileTitle(const fCString& title);
    virtual error SetFolders(const fCString& folders);
    virtual error SetVolumeName(const fCString& volume);
    // Sets the file type to the given one (for '????' the one the built-in type table
    // gives the extension) and replaces the extension. A path without an extension
    // keeps having none unless addIfMissing is set.
    virtual error SetExtension(const fCString& extension, bool addIfMissing, uint32_t type);
    // Sets extension and file type for a file type: the given extension, or else the
    // built-in table's for the type (a value above 21 counts as 0); the given Mac type,
    // or else the table's. A path without an extension keeps having none unless
    // addIfMissing is set.
    virtual error SetFileType(eFileType fileType, bool addIfMissing, const fCString& extension,
                              uint32_t type);

    // From a file-system reference or a file URL: forwarded to SetReference.
    virtual error SetFileReference(const FSRef& ref);
    virtual error SetFileReference(const fCFileURL& url);
    // Not available for a plain file path: 10.
    virtual error SetReference(const FSRef& ref);
    virtual error SetReference(const fCFileURL& url);

    // Parts of the path; each is empty for an invalid path.
    virtual fCString GetFolderPath() const;
    virtual fCString GetVolumeName() const;
    virtual fCString GetFileTitle() const;
    virtual fCString GetExtension() const;
    virtual fCString GetFileName() const;
    // The path that file operations use: GetPath, so a relative path gives its
    // absolute form.
    virtual fCString FileReference() const;

    // Whether this path's text begins with the other's and is longer; letters compare
    // exactly, as Linux file names do.
    virtual bool IsInside(const fCBasePath& other) const;
    // The rest of this path after as many characters as the other has; empty when
    // this one is not longer. Callers test IsInside first.
    virtual fCString GetRelativePath(const fCBasePath& other) const;

    // Refreshes the cached reference from the item at the path, or when there is none
    // from the folder that would hold it; the cache is unset when neither exists.
    const FSRef* GetFSRef();
    // The size of the file's data in bytes; -1 when it is missing or a folder.
    int64_t GetFileSize();

    // The file type that the path names: by its extension among the platform's
    // writable (readable) formats and the built-in types, or without an extension by
    // its Mac file type in the built-in table; 0 when none or for an invalid path.
    eFileType GetExportFileType() const;
    eFileType GetImportFileType() const;

    uint32_t GetFileTypeCode() const { return mType; }
    uint32_t GetCreatorCode() const { return mCreator; }
    void SetFileTypeCode(uint32_t type) { mType = type; }
    void SetCreatorCode(uint32_t creator) { mCreator = creator; }

protected:
    // Joins the current parts with one replaced and stores the result.
    enum class ePart
    {
        kVolume,
        kFolders,
        kTitle,
        kExtension
    };
    error Rebuild(ePart part, const fCString& value);

    uint32_t mType;
    uint32_t mCreator;
    FSRef mFSRef; // never copied: each object resolves its own
};

// The extension of any path object, with its '.'; the file-type lists use it.
fCString GetPathExtension(const fCFPath& path);
