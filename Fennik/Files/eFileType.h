#pragma once

#include <cstdint>

// A file type. The built-in values 0..23 index the name, extension and Mac-type
// tables (fFileTypeTable.h); a group code stands for its members when added to a
// type list; the custom values name records of the class-wide lists of fCFTypeList.
using eFileType = int32_t;

enum : eFileType
{
    kFileTypeNone = 0,
    kFileTypeAll = 1,
    kFileTypeReserved2 = 2,
    kFileTypeAllImages3 = 3,
    kFileTypeAllImages4 = 4,
    kFileTypeAllImages = 5, // the one the image dialogs use
    kFileTypeReserved6 = 6,
    kFileTypeImageGroup = 7, // group: 8
    kFileTypePhotoshop = 8,
    kFileTypeImageEnd = 9,
    kFileTypeTextGroup = 10, // group: 11, 12
    kFileTypeText = 11,
    kFileTypeHeader = 12,
    kFileTypeTextEnd = 13,
    kFileTypeFennikGroup = 14, // group: 15, 16
    kFileTypeResFile = 15,
    kFileTypeResScript = 16,
    kFileTypeFennikEnd = 17,
    kFileTypeAudioGroup = 18, // group: 19
    kFileTypeWav = 19,
    kFileTypeAudioEnd = 20,
    kFileTypeUnknown = 21,
    kFileTypeLast = 22,  // ends the argument list of fCFTypeList::AddTypes
    kFileTypeCount = 23, // number of built-in values; the painting document's own record uses it

    // Custom values: group code + index in the class-wide list. The bare codes stand
    // for the whole list.
    kFileTypeImportGroup = 0x10000,
    kFileTypeExportGroup = 0x20000,
    kFileTypeReadWriteGroup = 0x30000,
};
