/*
 * Translates between absolute paths, file references, file URLs and colon-separated volume, folder
 * and name texts. The platform layer resolves paths, converts between UTF-16 and bytes and lists
 * the volumes; the code here does the text work around those calls. URL escaping and unescaping
 * run on the UTF-8 bytes, not on UTF-16 units, so one character may become several escapes. The
 * functions keep no state between calls, and failures come back as error codes or, for the URL
 * text, as an empty string.
 */
#include "Fennik/Files/fPathConversions.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/FileManager.h"
#include "platform/Volumes.h"

namespace {

std::u16string_view View(const fCString& s)
{
    // An empty string gives a default view, so its data pointer is not used.
    return s.length > 0 ? std::u16string_view(s.data, size_t(s.length)) : std::u16string_view();
}

// The path from the root: a '/' in front of a path that lacks one.
std::u16string Rooted(const fCString& path)
{
    // "a/b" becomes "/a/b"; an empty path stays empty instead of turning into the root.
    std::u16string text(View(path));
    if (!text.empty() && text[0] != u'/')
        text.insert(text.begin(), u'/');
    return text;
}

// The characters a URL path holds as they are; every other byte is escaped.
bool KeptInURLPath(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~/!$&'()*+,;=:@").find(char(c)) != std::string_view::npos;
}

// Returns 0 to 15, or -1 for a character that is no hex digit; the decoder tests the sign.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Lowers just the text, and just its ASCII letters, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

error PathToFSRef(const fCString& path, FSRef& ref)
{
    // Cleared before the lookup, so a path that does not resolve leaves no details of an earlier
    // item.
    ref.Clear();
    platform::FileStatus status;
    if (path.length == 0 || !platform::ResolvePath(Rooted(path), status))
        return kErrGeneric;
    if (ref.path.Assign(status.path.c_str()) != kNoErr)
        return kErrGeneric;
    ref.device = status.device;
    ref.node = status.node;
    ref.size = status.size;
    ref.modifiedNanoseconds = status.modifiedNanoseconds;
    ref.isFolder = status.isFolder;
    return kNoErr;
}

fCString PathToFileURL(const fCString& path)
{
    std::string bytes;
    if (path.length == 0 || !platform::PathToBytes(Rooted(path), bytes))
        return fCString();
    static const char kHex[] = "0123456789ABCDEF";
    std::u16string url(u"file://");
    for (char ch : bytes) {
        // Unsigned, because a byte of 0x80 or more could be negative as char and index kHex out of
        // range. The byte 0xC3 gives digits 12 and 3, written "%C3".
        unsigned char c = (unsigned char)ch;
        if (KeptInURLPath(c)) {
            url += char16_t(c);
        } else {
            url += u'%';
            url += char16_t(kHex[c >> 4]);
            url += char16_t(kHex[c & 15]);
        }
    }
    return fCString(url.c_str());
}

error FileURLToPath(const fCFileURL& url, fCString& path)
{
    // Non-ASCII characters written into the URL as they are count as their UTF-8 bytes.
    std::string text;
    if (!platform::PathToBytes(View(url.GetText()), text))
        return kErrBadParam;
    std::string_view rest(text);
    if (!StartsWithNoCase(rest, "file:"))
        return kErrBadParam;
    rest.remove_prefix(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        std::string_view host = rest.substr(0, slash);
        // The length test is needed because the comparison checks a prefix alone and would accept
        // "localhost.example".
        if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost")))
            return kErrBadParam;
        // A host without a slash after it has no path. This must come before the removal below,
        // which needs a real position.
        if (slash == std::string_view::npos)
            return kErrBadParam;
        rest.remove_prefix(slash);
    }
    // The path ends where a query or a fragment begins.
    size_t end = rest.find_first_of("?#");
    // Cut before decoding, so an escaped "%3F" or "%23" stays part of the path.
    if (end != std::string_view::npos)
        rest = rest.substr(0, end);
    if (rest.empty() || rest[0] != '/')
        return kErrBadParam;

    std::string bytes;
    bytes.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        int high = -1, low = -1;
        // Both digits must lie within the text. "%2F" gives 2 * 16 + 15 = 47, which is '/'; a '%'
        // without two hex digits after it is kept as a plain character.
        if (rest[i] == '%' && i + 2 < rest.size() && (high = HexValue(rest[i + 1])) >= 0 &&
            (low = HexValue(rest[i + 2])) >= 0) {
            bytes += char(high * 16 + low);
            i += 2;
        } else {
            bytes += rest[i];
        }
    }
    // A zero byte, as from "%00", would end the text early at the c_str() call below and name a
    // different file.
    if (bytes.find('\0') != std::string::npos)
        return kErrBadParam;
    std::u16string decoded = platform::PathFromBytes(bytes);
    if (path.Assign(decoded.c_str()) != kNoErr)
        return kErrOutOfMemory;
    return kNoErr;
}

namespace {

// Whether the mount point is the path itself or one of the folders above it.
bool HoldsPath(std::u16string_view mountPoint, std::u16string_view path)
{
    // Handled apart because the root already ends in '/', so the separator test below would fail
    // for "/a".
    if (mountPoint == u"/")
        return true;
    // The match must end at a component boundary: "/Volumes/A" holds "/Volumes/A/x" but not
    // "/Volumes/AB".
    return path.starts_with(mountPoint) &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == u'/');
}

// The components of a run of '/'-separated text, each followed by ':'.
std::u16string Components(std::u16string_view text)
{
    // "/Volumes/Disk" gives "Volumes:Disk:". Leading, doubled and trailing slashes make empty
    // components, which are skipped.
    std::u16string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u'/', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        if (end > start) {
            out.append(text.substr(start, end - start));
            out += u':';
        }
        start = end + 1;
    }
    return out;
}

} // namespace

error FSRefToPathParts(const FSRef& ref, fCString& volume, fCString& folder, fCString& name)
{
    volume.Empty();
    folder.Empty();
    if (!ref.IsSet())
        return kErrBadParam;
    std::u16string_view path(ref.path.GetText(), size_t(ref.path.GetLength()));
    // Trailing slashes would hide the item's name and spoil the comparison with a mount point; the
    // root keeps its single one.
    while (path.size() > 1 && path.back() == u'/')
        path.remove_suffix(1);

    // The root file system holds every path; a longer mount point holds it more closely.
    std::u16string mountPoint = u"/", volumeName = u"/";
    std::vector<platform::VolumeInfo> volumes;
    platform::ListVolumes(volumes);
    for (const platform::VolumeInfo& info : volumes) {
        if (info.mountPoint.size() > mountPoint.size() && HoldsPath(info.mountPoint, path)) {
            mountPoint = info.mountPoint;
            volumeName = info.name;
        }
    }

    std::u16string volumeText, folderText, nameText;
    if (path == mountPoint) {
        volumeText = volumeName + u':';
    } else {
        // With mount point "/Volumes/Disk" (13 units) and path "/Volumes/Disk/a/b.txt", the rest
        // starts at 14 as "a/b.txt". The volume is then "Volumes:Disk:", the folder "a:" and the
        // name "b.txt". The root's own slash is the separator, hence 1 there.
        const std::u16string_view rest = path.substr(mountPoint == u"/" ? 1 : mountPoint.size() + 1);
        const size_t lastSlash = rest.rfind(u'/');
        const std::u16string_view folders =
            lastSlash == std::u16string_view::npos ? std::u16string_view() : rest.substr(0, lastSlash);
        nameText = rest.substr(lastSlash == std::u16string_view::npos ? 0 : lastSlash + 1);
        volumeText = mountPoint == u"/" ? std::u16string() : Components(mountPoint);
        folderText = Components(folders);
    }
    // The name is assigned last, so it is untouched when the volume or folder cannot be stored.
    if (volume.Assign(volumeText.c_str()) != kNoErr || folder.Assign(folderText.c_str()) != kNoErr ||
        name.Assign(nameText.c_str()) != kNoErr) {
        volume.Empty();
        folder.Empty();
        return kErrOutOfMemory;
    }
    return kNoErr;
}
