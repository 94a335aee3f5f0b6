#pragma once

#include <string>

#include "Fennik/Core/fCString.h"
#include "tests/Fennik/Core/FakeApp.h"
#include "tests/Fennik/Files/TempFolder.h" // Str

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
