#pragma once

#include <string>

#include "Fennik/Core/fCString.h"

// Text for assertions: a string's units as a std::u16string, and a string made from
// a literal or a std::u16string.
inline std::u16string Text(const fCString& s)
{
    return std::u16string(s.GetText(), size_t(s.GetLength()));
}

inline fCString F(const char16_t* text)
{
    return fCString(text);
}

inline fCString F(const std::u16string& text)
{
    return fCString(text.c_str());
}
