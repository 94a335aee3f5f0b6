#include "platform/FileManager.h"

#include "platform/DurableSave.h"
#include "platform/PathBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// ---- path text <-> bytes ------------------------------------------------------------

void AppendEscapedByte(std::u16string& out, unsigned char byte)
{
    out += char16_t(0xDC00 + byte);
}

// ---- small POSIX helpers --------------------------------------------------------------

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : mFd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    int Get() const { return mFd; }
    // Closes now and reports what close says: a delayed write error shows up here.
    bool Close()
    {
        int fd = mFd;
        mFd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int mFd;
};

bool ItemAt(const std::string& path, struct stat* st)
{
    struct stat scratch;
    return ::lstat(path.c_str(), st ? st : &scratch) == 0;
}

std::string WithoutEndSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The item a path names itself, examined without following a final link. The system
// follows a link before a separator ("link/" is the folder it points to), so the
// separators at the end are dropped; a path that has them names a folder or a link,
// and anything else there counts as nothing. entry is the path without them.
bool OwnEntry(const std::string& path, std::string& entry, struct stat& st)
{
    entry = WithoutEndSeparators(path);
    if (::lstat(entry.c_str(), &st) != 0)
        return false;
    if (entry.size() != path.size() && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

} // namespace

std::string detail::ParentOf(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

namespace {

using detail::ParentOf;

std::string Resolved(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

} // namespace

bool detail::RenameNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to)
{
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    struct stat st;
    if (::fstatat(toFolder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0;
}

namespace {

bool RenameNoReplace(const std::string& from, const std::string& to)
{
    return detail::RenameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to);
}

bool WriteAll(int fd, const char* bytes, size_t count)
{
    while (count > 0) {
        ssize_t written = ::write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

bool CopyData(int in, int out)
{
    constexpr size_t kChunk = 256 * 1024;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kChunk]);
    if (!buffer)
        return false;
    for (;;) {
        ssize_t got = ::read(in, buffer.get(), kChunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        if (!WriteAll(out, buffer.get(), size_t(got)))
            return false;
    }
}

// Copies the bytes, the permission bits and the modification time of a regular file.
// The copy is a durable save beside the target that replaces an existing file only
// when asked to; a link at the target is replaced, never written through.
bool CopyRegularFile(const std::string& source, const std::string& target, bool replace, bool intoNewFolder)
{
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        return false;
    struct stat st;
    if (::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;

    DurableSave save;
    DurableSave::Options options;
    options.followLink = false;
    options.replace = replace;
    options.permissions = int32_t(st.st_mode & 0777);
    options.removeLeftovers = !intoNewFolder;
    if (!save.Begin(PathFromBytes(target), options))
        return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return CopyData(in.Get(), save.Handle()) && ::futimens(save.Handle(), times) == 0 && save.Commit();
}

// Reads every entry name of an open folder but "." and "..", then closes it.
bool ReadEntryNames(DIR* folder, std::vector<std::string>& names)
{
    std::unique_ptr<DIR, int (*)(DIR*)> closer(folder, ::closedir);
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(folder);
        if (!entry)
            return errno == 0;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
}

bool CopyItem(const std::string& source, const std::string& target, const struct stat& st,
              bool intoNewFolder);

// Creates the target folder and copies every entry into it. The caller removes the
// target when this fails.
bool CopyFolder(const std::string& source, const std::string& target, const struct stat& st)
{
    if (::mkdir(target.c_str(), 0700) != 0)
        return false;
    std::vector<std::string> names;
    {
        DIR* folder = ::opendir(source.c_str());
        if (!folder)
            return false;
        if (!ReadEntryNames(folder, names))
            return false;
    }
    for (const std::string& name : names) {
        std::string from = source + "/" + name;
        struct stat entry;
        if (!ItemAt(from, &entry))
            continue; // gone since it was listed
        if (!CopyItem(from, target + "/" + name, entry, true))
            return false;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, target.c_str(), times, 0);
    return ::chmod(target.c_str(), st.st_mode & 07777) == 0;
}

// Copies one item found by lstat: a link stays a link, a folder is copied entry by
// entry. Pipes, sockets and devices are skipped: reading one could block forever.
// intoNewFolder: the target's folder was just made by the copy.
bool CopyItem(const std::string& source, const std::string& target, const struct stat& st, bool intoNewFolder)
{
    if (S_ISREG(st.st_mode))
        return CopyRegularFile(source, target, false, intoNewFolder);
    if (S_ISDIR(st.st_mode))
        return CopyFolder(source, target, st);
    if (S_ISLNK(st.st_mode)) {
        std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(source.c_str(), link.data(), link.size());
        if (n < 0 || size_t(n) >= link.size())
            return false;
        link.resize(size_t(n));
        return ::symlink(link.c_str(), target.c_str()) == 0;
    }
    return true;
}

// Empties the folder open at fd, entry by entry, descending without following links.
bool EmptyFolderAt(int fd, int depth)
{
    if (depth > 512)
        return false;
    std::vector<std::string> names;
    {
        int copy = ::dup(fd);
        if (copy < 0)
            return false;
        DIR* folder = ::fdopendir(copy);
        if (!folder) {
            ::close(copy);
            return false;
        }
        if (!ReadEntryNames(folder, names))
            return false;
    }
    bool ok = true;
    for (const std::string& name : names) {
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW: a folder swapped for a link since the test is not entered.
            FileDescriptor child(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.Get() < 0 || !EmptyFolderAt(child.Get(), depth + 1)) {
                ok = false;
                continue;
            }
            if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            ok = false;
        }
    }
    return ok;
}

// The path without separators at its end, and its last component.
bool SplitLast(std::string path, std::string& parent, std::string& name)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || path == "/")
        return false;
    parent = ParentOf(path);
    size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return !name.empty() && name != "." && name != "..";
}

// Removes the folder at the path with everything in it, never following a link: a
// path that is a link, or a folder swapped for one before it is opened, is not
// entered. The root folder is never removed: a path that went wrong must never empty
// the whole file system.
bool RemoveTree(const std::string& path)
{
    std::string parentPath, name;
    if (!SplitLast(path, parentPath, name))
        return false;
    FileDescriptor parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.Get() < 0)
        return false;
    FileDescriptor folder(
        ::openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st, root;
    if (folder.Get() < 0 || ::fstat(folder.Get(), &st) != 0 || ::stat("/", &root) != 0)
        return false;
    if (st.st_dev == root.st_dev && st.st_ino == root.st_ino)
        return false;
    bool ok = EmptyFolderAt(folder.Get(), 0);
    folder.Close();
    return ok && ::unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR) == 0;
}

// Removes an item found by lstat: a folder with everything in it, anything else (a
// link included) as itself.
bool RemoveItem(const std::string& path, const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return RemoveTree(path);
    return ::unlink(path.c_str()) == 0;
}

// Orders names as the old platform listed them: ASCII letters without regard to case,
// then the bytes (the code points) as the tie-break.
bool NameBefore(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        if (ca >= 'A' && ca <= 'Z')
            ca = (unsigned char)(ca + 32);
        if (cb >= 'A' && cb <= 'Z')
            cb = (unsigned char)(cb + 32);
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

} // namespace

bool PathToBytes(std::u16string_view path, std::string& bytes)
{
    bytes.clear();
    bytes.reserve(path.size() * 3);
    for (size_t i = 0; i < path.size(); ++i) {
        uint32_t u = path[i];
        if (u == 0)
            return false;
        if (u < 0x80) {
            bytes += char(u);
        } else if (u < 0x800) {
            bytes += char(0xC0 | (u >> 6));
            bytes += char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= path.size() || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF)
                return false;
            uint32_t c = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(path[++i]) - 0xDC00);
            bytes += char(0xF0 | (c >> 18));
            bytes += char(0x80 | ((c >> 12) & 0x3F));
            bytes += char(0x80 | ((c >> 6) & 0x3F));
            bytes += char(0x80 | (c & 0x3F));
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            // Only the escapes that PathFromBytes makes stand for a byte.
            if (u < 0xDC80 || u > 0xDCFF)
                return false;
            bytes += char(u - 0xDC00);
        } else {
            bytes += char(0xE0 | (u >> 12));
            bytes += char(0x80 | ((u >> 6) & 0x3F));
            bytes += char(0x80 | (u & 0x3F));
        }
    }
    return true;
}

std::u16string PathFromBytes(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        unsigned char c = (unsigned char)bytes[i];
        if (c < 0x80) {
            out += char16_t(c);
            ++i;
            continue;
        }
        size_t need;
        uint32_t code, least;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1, code = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2, code = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3, code = c & 0x07, least = 0x10000;
        } else {
            AppendEscapedByte(out, c);
            ++i;
            continue;
        }
        bool valid = i + need < n;
        for (size_t k = 1; valid && k <= need; ++k) {
            unsigned char d = (unsigned char)bytes[i + k];
            if ((d & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (d & 0x3F);
        }
        if (valid && (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (!valid) {
            AppendEscapedByte(out, c);
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out += char16_t(0xD800 + (code >> 10));
            out += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            out += char16_t(code);
        }
        i += need + 1;
    }
    return out;
}

bool PathExists(std::u16string_view path)
{
    std::string bytes;
    struct stat st;
    return PathToBytes(path, bytes) && !bytes.empty() && ::stat(bytes.c_str(), &st) == 0;
}

bool CopyPath(std::u16string_view source, std::u16string_view target, bool failIfExists)
{
    std::string from, to;
    if (!PathToBytes(source, from) || !PathToBytes(target, to) || from.empty() || to.empty())
        return false;
    // A link left at the target counts as an existing target, even when it dangles:
    // writing through it would put the copy somewhere else. The source is what it names.
    std::string toEntry;
    struct stat targetStatus;
    bool targetExists = OwnEntry(to, toEntry, targetStatus) || errno == ENOTDIR;
    if (failIfExists && targetExists)
        return false;
    struct stat st;
    if (::stat(from.c_str(), &st) != 0)
        return false;
    if (S_ISREG(st.st_mode))
        return CopyRegularFile(from, to, !failIfExists, false);
    if (!S_ISDIR(st.st_mode) || targetExists)
        return false;
    std::string resolvedSource = Resolved(from);
    std::string resolvedParent = Resolved(ParentOf(to));
    if (resolvedSource.empty() || resolvedParent.empty())
        return false;
    if (resolvedParent == resolvedSource ||
        (resolvedParent.size() > resolvedSource.size() &&
         resolvedParent.compare(0, resolvedSource.size(), resolvedSource) == 0 &&
         (resolvedSource == "/" || resolvedParent[resolvedSource.size()] == '/')))
        return false;
    if (CopyFolder(from, toEntry, st))
        return true;
    struct stat made;
    if (ItemAt(toEntry, &made))
        RemoveItem(toEntry, made);
    return false;
}

bool MovePath(std::u16string_view source, std::u16string_view target)
{
    std::string fromPath, toPath, from;
    if (!PathToBytes(source, fromPath) || !PathToBytes(target, toPath) || fromPath.empty() || toPath.empty())
        return false;
    // A link is moved as itself, never what it points to.
    struct stat st;
    if (!OwnEntry(fromPath, from, st))
        return false;
    const std::string to = WithoutEndSeparators(toPath);
    if (to.size() != toPath.size() && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
        return false;
    if (ItemAt(to, nullptr))
        return false;
    if (RenameNoReplace(from, to))
        return true;
    if (errno != EXDEV)
        return false;

    // Another file system: copy, then remove the source. Pipes, sockets and devices
    // cannot be carried over.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
        return false;
    if (!CopyItem(from, to, st, false)) {
        struct stat made;
        if (ItemAt(to, &made))
            RemoveItem(to, made);
        return false;
    }
    if (RemoveItem(from, st))
        return true;
    // A file that cannot be removed is left where it was, and the copy goes. A folder
    // may have lost some entries already: its copy stays so that nothing is lost.
    if (!S_ISDIR(st.st_mode)) {
        struct stat made;
        if (ItemAt(to, &made))
            RemoveItem(to, made);
    }
    return false;
}

bool RemovePath(std::u16string_view path)
{
    std::string bytes, entry;
    if (!PathToBytes(path, bytes) || bytes.empty())
        return false;
    struct stat st;
    if (!OwnEntry(bytes, entry, st))
        return errno == ENOENT || errno == ENOTDIR;
    return RemoveItem(entry, st);
}

bool RemoveFile(std::u16string_view path)
{
    std::string bytes, entry;
    if (!PathToBytes(path, bytes) || bytes.empty())
        return false;
    struct stat st;
    if (!OwnEntry(bytes, entry, st))
        return errno == ENOENT || errno == ENOTDIR;
    if (S_ISDIR(st.st_mode))
        return false;
    return ::unlink(entry.c_str()) == 0 || errno == ENOENT;
}

std::string detail::LinkTarget(const std::string& path)
{
    struct stat st;
    if (ItemAt(path, &st) && S_ISLNK(st.st_mode)) {
        std::string resolved = Resolved(path);
        if (!resolved.empty())
            return resolved;
    }
    return path;
}

bool RemoveFolderTree(std::u16string_view path)
{
    std::string bytes;
    return PathToBytes(path, bytes) && RemoveTree(bytes);
}

bool CreateFolder(std::u16string_view path)
{
    std::string bytes;
    if (!PathToBytes(path, bytes) || bytes.empty())
        return false;
    if (ItemAt(bytes, nullptr))
        return true;
    return ::mkdir(bytes.c_str(), 0777) == 0 || errno == EEXIST;
}

bool ListFolder(std::u16string_view path, std::vector<FolderEntry>& entries)
{
    entries.clear();
    std::string bytes;
    if (!PathToBytes(path, bytes) || bytes.empty())
        return false;
    int fd = ::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closer(folder, ::closedir);

    std::vector<std::pair<std::string, bool>> found;
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0)
                return false;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st;
        bool isFolder = ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        found.emplace_back(entry->d_name, isFolder);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return NameBefore(a.first, b.first); });
    entries.reserve(found.size());
    for (const auto& [name, isFolder] : found)
        entries.push_back(FolderEntry{PathFromBytes(name), isFolder});
    return true;
}

bool ResolvePath(std::u16string_view path, FileStatus& status)
{
    std::string bytes;
    if (!PathToBytes(path, bytes) || bytes.empty())
        return false;
    std::string resolved = Resolved(bytes);
    struct stat st;
    if (resolved.empty() || ::stat(resolved.c_str(), &st) != 0)
        return false;
    status.path = PathFromBytes(resolved);
    status.device = uint64_t(st.st_dev);
    status.node = uint64_t(st.st_ino);
    status.size = int64_t(st.st_size);
    status.modifiedNanoseconds = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    status.isFolder = S_ISDIR(st.st_mode);
    return true;
}

} // namespace platform
