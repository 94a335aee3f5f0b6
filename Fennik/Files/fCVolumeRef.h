#pragma once

#include <cstdint>

#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCBaseObject.h"
#include "Fennik/Core/fCString.h"

class fCFRef;
class fCFolderRef;

// One mounted volume: a path text and the volume's number, from which file and folder
// references on it are made. The volume list names each volume by its mount point's
// last component ("/" for the root file system) followed by ':', and numbers the
// volumes -1, -2, ... in the order of the mount table.
class fCVolumeRef : public fCBaseObject
{
public:
    // State 0, empty path, number 0.
    fCVolumeRef();
    // The text without the tabs, spaces, line feeds and carriage returns around it;
    // state 1.
    explicit fCVolumeRef(const fCString& path);
    fCVolumeRef(const fCVolumeRef&) = delete;
    // Copies the path and the number; the state stays this object's own.
    fCVolumeRef& operator=(const fCVolumeRef& other);
    virtual ~fCVolumeRef();

    // As the constructor from a text.
    void SetPath(const fCString& text);
    fCString GetPath() const { return mPath; }
    int32_t GetState() const { return mState; }
    int16_t GetVolumeRefNum() const { return mVolumeRefNum; }
    void SetVolumeRefNum(int16_t number) { mVolumeRefNum = number; }

    // A new reference for the path followed directly by the text (no separator is
    // put between them), which the caller deletes; null when no object can be made.
    fCFRef* NewFileRef(const fCString& relative) const;
    fCFolderRef* NewFolderRef(const fCString& relative) const;

private:
    int32_t mState = 0;
    fCString mPath;
    int16_t mVolumeRefNum = 0;
};

// The record of ListMountedVolumes. The caller provides both arrays, sized for count
// entries, and frees them and every name (made with new[]) after use.
struct sVolumeList
{
    int32_t count = 0;          // below 0: count the volumes; above 0: fill this many
    char16_t** names = nullptr; // each a new 0-terminated copy of a volume's name
    int32_t* numbers = nullptr; // each a volume's number
};

// Counting (count below 0): the number of mounted volumes, also stored in count.
// Filling: the number of entries filled (a name that cannot be copied is null). 0 for
// a count of 0, a null record, or missing arrays.
int32_t ListMountedVolumes(sVolumeList* list);

// Appends a new volume reference for each mounted volume, which the caller deletes: 0;
// kErrOutOfMemory when memory runs out, kErrObjectCreation when a reference cannot be made. Everything made
// for the list is released on every path; references appended before a failure stay.
error GetVolumes(fCArray<fCVolumeRef*>& volumes);

// Bit 0 of a volume's attributes: whether it is mounted read-only. False for an
// unknown number.
bool GetVolumeAttributeFlag(int16_t number);
