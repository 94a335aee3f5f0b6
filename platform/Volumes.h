#pragma once

#include <string>
#include <string_view>
#include <vector>

// The mounted volumes, from the kernel's mount table.
namespace platform {

struct VolumeInfo
{
    std::u16string name;       // the mount point's last component; "/" for the root
    std::u16string mountPoint; // absolute path
    bool readOnly = false;
};

// The volumes a user would recognise, in the mount table's order: the root file
// system, file systems on block devices (not packed program images such as
// squashfs) and network shares, each mount point once and only where it is a folder.
// False when the mount table cannot be read.
bool ListVolumes(std::vector<VolumeInfo>& volumes);

// The same selection from the text of a mount table in the form of
// /proc/self/mountinfo; lines that do not parse are skipped.
std::vector<VolumeInfo> VolumesFromMountInfo(std::string_view text);

// Tests supply their own list: the hook's answer and list stand for the mount table's.
// A null hook reads the table again.
using VolumeListHook = bool (*)(std::vector<VolumeInfo>& volumes, void* user);
void SetVolumeListHook(VolumeListHook hook, void* user);

} // namespace platform
