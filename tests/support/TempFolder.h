#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "Fennik/Core/fCString.h"
#include "tests/support/TestStreams.h"

// A fresh folder under the system's temporary folder (or another root, such as a
// second file system), removed with everything in it at the end of the scope
// (read-only folders inside it made writable first).
class TempFolder
{
public:
    explicit TempFolder(const std::filesystem::path& root = std::filesystem::temp_directory_path());
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool IsMade() const { return !mPath.empty(); }
    const std::filesystem::path& Path() const { return mPath; }
    std::filesystem::path operator/(const std::string& name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
};

// An environment variable set to a value for the length of a scope, then put back
// as it was (or removed when it was not set).
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const std::string& value) : mName(name)
    {
        const char* old = std::getenv(name);
        mHad = old != nullptr;
        if (old)
            mOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (mHad)
            setenv(mName.c_str(), mOld.c_str(), 1);
        else
            unsetenv(mName.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string mName;
    std::string mOld;
    bool mHad = false;
};

// A path as the framework holds it; a folder ends with '/'.
fCString PathText(const std::filesystem::path& path, bool folder = false);
// A path as the platform layer takes it.
std::u16string PathUnits(const std::filesystem::path& path);
// The names in a folder, without "." and "..".
std::set<std::string> NamesIn(const std::filesystem::path& folder);

void WriteFileText(const std::filesystem::path& path, const std::string& text);
std::string ReadFileText(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::filesystem::path& path);

// A field of /proc/self/status, in kB (VmRSS, VmHWM: the resident size and its peak);
// -1 without it.
int64_t StatusKB(const std::string& field);

// Gives the memory the allocator holds freed back to the system, then resets the
// resident peak (VmHWM) to the resident size.
void ResetResidentPeak();
// How far the process's resident size rose above what it was while the call ran, in
// kB: the peak is reset first (so earlier work does not count, and memory freed before
// is not found resident again), then read after.
template <typename Call>
int64_t ResidentGrowthKB(Call&& call)
{
    ResetResidentPeak();
    const int64_t before = StatusKB("VmRSS");
    call();
    return StatusKB("VmHWM") - before;
}
// The most an operation that states it takes stated bytes may grow the resident size:
// under AddressSanitizer an eighth more for the shadow, and up to 16 MB that its
// allocator's size classes hold apart; elsewhere up to 8 MB of the C library's.
int64_t ResidentAllowance(int64_t stated);
