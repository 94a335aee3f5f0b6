#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/LargeMemory.h"
#include "tests/support/TempFolder.h"

// The memory free as the platform reads it, from a tree of the test's own for the
// object's lifetime; Set writes the kB its meminfo tells.
class FakeMemoryFree
{
public:
    FakeMemoryFree()
    {
        std::filesystem::create_directories(mRoot / "proc");
        platform::SetMemoryInfoRoot(mRoot.Path().string());
    }
    ~FakeMemoryFree() { platform::SetMemoryInfoRoot(std::string()); }
    FakeMemoryFree(const FakeMemoryFree&) = delete;
    FakeMemoryFree& operator=(const FakeMemoryFree&) = delete;

    void Set(int64_t kB)
    {
        std::ofstream(mRoot / "proc/meminfo") << "MemAvailable: " << kB << " kB\n";
        // A reading kept from before goes.
        platform::SetMemoryInfoRoot(mRoot.Path().string());
    }

private:
    TempFolder mRoot;
};
