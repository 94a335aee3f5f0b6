#pragma once

#include "Fennik/Core/fCString.h"

// Text rules shared by the file-type lookups.

// Equality: both texts present (with a buffer) and equal unit by unit; an absent
// text equals nothing.
inline bool SameText(const fCString& a, const fCString& b)
{
    return a.HasBuffer() && b.HasBuffer() && a == b;
}

// Equality without regard to case, with both texts present.
inline bool SameTextNoCase(const fCString& a, const fCString& b)
{
    return a.HasBuffer() && b.HasBuffer() && a.CompareNoCase(b) == 0;
}

// Removes everything up to and including the first '.'; no change without one.
inline void DropThroughFirstDot(fCString& s)
{
    int32_t dot = s.Find(0, fCString(u"."));
    if (dot >= 0)
        s.DeleteLeft(dot + 1);
}

// The short type name of a copy of the name (fCFTypeList::MakeShortTypeName).
fCString ShortTypeNameOf(const fCString& name);

// True when the lower-case key is one of the extensions of an extension text: tokens
// separated by ';' or ',', each without everything up to its first '.' and trimmed,
// compared in lower case. ".jpg,jpeg; .jpe" lists jpg, jpeg and jpe.
bool ExtensionListHas(const fCString& extensions, const fCString& key);
