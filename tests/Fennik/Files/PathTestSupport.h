#pragma once

#include <cstddef>
#include <string>

#include "Fennik/Core/fCString.h"
#include "tests/Fennik/Core/FakeApp.h"

// The units of a string, for comparing and printing.
inline std::u16string Str(const fCString& s)
{
    return std::u16string(s.GetText(), size_t(s.length));
}

inline fCString F(const std::u16string& text)
{
    return fCString(text.c_str());
}

// The application object's two folders, for the lifetime of the object.
class TestFolders
{
public:
    TestFolders(const std::u16string& contents, const std::u16string& holder)
    {
        mApp.contents = contents.c_str();
        mApp.holding = holder.c_str();
    }

private:
    FakeApp mApp;
};
