#pragma once

#include <cstdint>

#include "Fennik/Files/fCFTypeList.h"

// A named record of the class-wide file-type lists; a null MIME type leaves it absent.
fCFTypeList::sCustomFileType FileTypeRecord(eFileType type, const char16_t* name, const char16_t* extensions,
                                            const char16_t* mime, uint32_t macType, int32_t flags);

// Empties the class-wide file-type lists when made and again at the end of the scope,
// so a test neither sees nor leaves records of another.
class CustomFileTypes
{
public:
    CustomFileTypes() { fCFTypeList::FreeCustomTypes(); }
    ~CustomFileTypes() { fCFTypeList::FreeCustomTypes(); }
    CustomFileTypes(const CustomFileTypes&) = delete;
    CustomFileTypes& operator=(const CustomFileTypes&) = delete;
};
