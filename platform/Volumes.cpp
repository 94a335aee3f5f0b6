/*
 * Turns the kernel's mount table into the list of volumes shown to a user. ListVolumes takes the
 * list from the hook if one is set, else reads the whole table and passes its text to
 * VolumesFromMountInfo, which splits each line into fields, undoes the escapes and keeps the
 * wanted mounts. The hook and its user pointer are shared by the whole process.
 */
#include "platform/Volumes.h"

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <sys/stat.h>

#include "platform/FileManager.h"

namespace platform {

namespace {

VolumeListHook gVolumeHook = nullptr;
void* gVolumeUser = nullptr;

// The table writes space, tab, newline and backslash in names as \ooo.
std::string Unescape(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // An escape needs three characters after the backslash. "\040" gives 0, then 4, then 32, a
        // space; a backslash without three octal digits, or with a value above 255 such as "\777"
        // (511), stays as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            int value = 0;
            bool octal = true;
            for (size_t k = 1; k <= 3 && octal; ++k) {
                char c = field[i + k];
                octal = c >= '0' && c <= '7';
                value = value * 8 + (c - '0');
            }
            if (octal && value < 256) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Runs of spaces count as one separator, so no field is empty. The fields are views into the line
// and last no longer than its text.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        size_t end = line.find(' ', at);
        if (end == std::string_view::npos)
            end = line.size();
        if (end > at)
            fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

bool IsNetworkShare(std::string_view type)
{
    static const std::set<std::string_view> kTypes = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "afs", "9p"};
    return kTypes.count(type) > 0 || type == "fuse.sshfs";
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::vector<VolumeInfo> VolumesFromMountInfo(std::string_view text)
{
    std::vector<VolumeInfo> volumes;
    std::set<std::string> seen;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::vector<std::string_view> fields = Fields(text.substr(at, end - at));
        at = end + 1;
        // id, parent, device, root, mount point, options, optional fields, "-", type,
        // source, super options.
        size_t dash = 6;
        // The number of optional fields varies, so the type and source can be found only by
        // counting from the dash; the search starts after the six fixed fields.
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        if (fields.size() < 6 || dash + 2 >= fields.size())
            continue;
        std::string mountPoint = Unescape(fields[4]);
        std::string_view type = fields[dash + 1];
        std::string source = Unescape(fields[dash + 2]);
        if (mountPoint.empty() || mountPoint[0] != '/')
            continue;
        bool wanted = mountPoint == "/" || IsNetworkShare(type) ||
                      (source.compare(0, 5, "/dev/") == 0 && type != "squashfs");
        // The folder test comes last, so that only mounts still in question are looked up in the
        // file system. A mount point that is no folder is not entered in seen.
        if (!wanted || seen.count(mountPoint) || !IsFolder(mountPoint))
            continue;
        seen.insert(mountPoint);
        VolumeInfo volume;
        volume.mountPoint = PathFromBytes(mountPoint);
        // "/media/My Disk" gets the name "My Disk".
        size_t slash = mountPoint.rfind('/');
        volume.name = mountPoint == "/" ? u"/" : PathFromBytes(mountPoint.substr(slash + 1));
        std::string_view options = fields[5];
        // The mount's own options begin with ro or rw: "ro,relatime" is read-only.
        volume.readOnly = options.substr(0, options.find(',')) == "ro";
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

bool ListVolumes(std::vector<VolumeInfo>& volumes)
{
    volumes.clear();
    if (gVolumeHook)
        return gVolumeHook(volumes, gVolumeUser);
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    if (!in)
        return false;
    // Read to the end of the stream, since files under /proc report no usable size beforehand.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    volumes = VolumesFromMountInfo(text);
    return true;
}

void SetVolumeListHook(VolumeListHook hook, void* user)
{
    gVolumeHook = hook;
    gVolumeUser = user;
}

} // namespace platform
