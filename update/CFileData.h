#pragma once

#include <cstdint>

#include "Fennik/Core/fCString.h"

// One entry of a file-data list: a file of the program's data, named by its folder
// (':' between folders, empty for the data root) and name, with an identifier and a
// version, so that the updater can tell which files the server has in a newer
// version.
class CFileData
{
public:
    CFileData() = default;
    CFileData(const CFileData& other) = default;
    CFileData& operator=(const CFileData& other) = default;
    virtual ~CFileData() = default;

    // folder + ":" + name, or the name alone for the data root.
    fCString GetTargetPath() const;
    // Whether folder and name stay below the data root: the name one component, the
    // folder ':'-separated components, none empty, ".", ".." or holding '/', '\' or
    // NUL, and neither absolute.
    bool IsSafeTarget() const;

    fCString mFolder;
    fCString mName;
    int32_t mVersion = 0;
    int32_t mIdentifier = 0;
    int32_t mNeedsUpdate = 0;
    fCString mReceivedFile; // where the entry's data was received (a path)
};
