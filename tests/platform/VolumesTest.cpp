/*
 * Feeds a hand-written mount table, in the layout of Linux's mountinfo, to
 * platform::VolumesFromMountInfo and checks which lines come back as volumes, in table order, with
 * their names and read-only flags. The mount points lie in a temporary folder, so the lines name
 * real folders and one real file.
 */
#include "platform/Volumes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

TEST(Volumes, MountTableSelectsTheVolumesAUserKnows)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsMade());
    const fs::path& temp = folder.Path();
    fs::create_directory(temp / "My Disk");
    fs::create_directory(temp / "share");
    fs::create_directory(temp / "snap");
    std::ofstream(temp / "hosts") << "x";
    const std::string t = temp.native();

    // Eight lines give three volumes: the root, the vfat disk and the nfs4 share. The proc and
    // squashfs mounts, the mount on the file hosts, the second mount at My Disk and the broken
    // line add none.
    std::string table = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                        "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
                        "40 27 8:1 / " +
                        t +
                        "/My\\040Disk ro,nosuid shared:5 - vfat /dev/sdb1 ro\n"
                        "41 27 0:50 / " +
                        t +
                        "/share rw - nfs4 server:/export rw\n"
                        "42 27 7:1 / " +
                        t +
                        "/snap ro - squashfs /dev/loop1 ro\n"
                        "43 27 254:0 /etc/hosts " +
                        t +
                        "/hosts rw - ext4 /dev/vda rw\n"
                        "44 27 8:1 / " +
                        t +
                        "/My\\040Disk rw - vfat /dev/sdb1 rw\n"
                        "broken line\n";
    std::vector<platform::VolumeInfo> volumes = platform::VolumesFromMountInfo(table);

    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[0].name, u"/");
    EXPECT_EQ(volumes[0].mountPoint, u"/");
    EXPECT_FALSE(volumes[0].readOnly);
    // The table writes the space as the octal escape \040, so the name shows that it was decoded.
    EXPECT_EQ(volumes[1].name, u"My Disk");
    // The two My Disk lines differ in ro and rw: true means the first one counted.
    EXPECT_TRUE(volumes[1].readOnly);
    EXPECT_EQ(volumes[2].name, u"share");
}
