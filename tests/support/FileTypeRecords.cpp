/*
 * Fills a custom file-type record from plain arguments, so a test can write one in a single call.
 */
#include "tests/support/FileTypeRecords.h"

fCFTypeList::sCustomFileType FileTypeRecord(eFileType type, const char16_t* name, const char16_t* extensions,
                                            const char16_t* mime, uint32_t macType, int32_t flags)
{
    fCFTypeList::sCustomFileType record;
    record.mType = type;
    record.mName = name;
    record.mExtensions = extensions;
    // A null mime skips the assignment and leaves the field as constructed.
    if (mime)
        record.mMimeType = mime;
    record.mMacType = macType;
    record.mFlags = flags;
    return record;
}
