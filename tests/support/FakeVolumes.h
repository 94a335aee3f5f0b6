/*
 * Answers volume queries with a fixed list through the platform's volume list hook, until the
 * destructor clears the hook.
 */
#pragma once

#include <utility>
#include <vector>

#include "platform/Volumes.h"

// Stands in for the mount table for the scope.
class FakeVolumes
{
public:
    explicit FakeVolumes(std::vector<platform::VolumeInfo> volumes) : mVolumes(std::move(volumes))
    {
        // The lambda captures nothing and gets the object back through the user pointer, so this
        // address must stay valid while the hook is set.
        platform::SetVolumeListHook(
            [](std::vector<platform::VolumeInfo>& out, void* user) {
                out = static_cast<FakeVolumes*>(user)->mVolumes;
                return true;
            },
            this);
    }
    ~FakeVolumes() { platform::SetVolumeListHook(nullptr, nullptr); }
    FakeVolumes(const FakeVolumes&) = delete;
    FakeVolumes& operator=(const FakeVolumes&) = delete;

private:
    std::vector<platform::VolumeInfo> mVolumes;
};
