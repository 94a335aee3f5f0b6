/*
 * Passes file operations on to the platform layer and takes path texts apart or joins them. The
 * first half wraps each path in a view and turns the platform's answer into 1 or 0; a folder
 * listing is also copied into plain arrays that FileManagerFreeListing must release. The second
 * half works on the text alone and never looks at the disk. There the title is found by way of the
 * extension, and the extension by way of the last component, so a change to how components end
 * reaches all three.
 */
#include "Fennik/Files/fFileManager.h"

#include <new>
#include <string_view>
#include <vector>

#include "platform/FileManager.h"

namespace {

std::u16string_view View(const char16_t* text, int32_t length)
{
    // A negative length would become a huge size_t, so it gives an empty view, as a null text
    // does.
    if (!text || length <= 0)
        return {};
    return std::u16string_view(text, size_t(length));
}

// Index just past the last character that is not a trailing '/'; 0 for a path made
// only of separators or empty.
int32_t EndWithoutTrailingSeparators(const fCString& path)
{
    int32_t end = path.length;
    while (end > 0 && path[end - 1] == u'/')
        --end;
    return end;
}

// The extension of one component, without its '.'.
fCString ComponentExtension(const fCString& component)
{
    // The scan stops before index 0, so a '.' that begins the name does not mark an extension.
    // archive.tar.gz gives gz, as the last '.' is met first.
    for (int32_t i = component.length - 1; i > 0; --i) {
        if (component[i] == u'.')
            return component.Mid(i + 1, component.length - i - 1);
    }
    return fCString();
}

} // namespace

// ---- file manager -------------------------------------------------------------------------

int32_t FileManagerPathExists(const char16_t* path, int32_t length)
{
    return platform::PathExists(View(path, length)) ? 1 : 0;
}

int32_t FileManagerCopyPath(const char16_t* source, int32_t sourceLength, const char16_t* target,
                            int32_t targetLength, bool failIfExists)
{
    return platform::CopyPath(View(source, sourceLength), View(target, targetLength), failIfExists) ? 1 : 0;
}

int32_t FileManagerMovePath(const char16_t* source, int32_t sourceLength, const char16_t* target,
                            int32_t targetLength)
{
    return platform::MovePath(View(source, sourceLength), View(target, targetLength)) ? 1 : 0;
}

int32_t FileManagerRemovePath(const char16_t* path, int32_t length)
{
    return platform::RemovePath(View(path, length)) ? 1 : 0;
}

int32_t FileManagerCreateFolder(const char16_t* path, int32_t length)
{
    return platform::CreateFolder(View(path, length)) ? 1 : 0;
}

int32_t FileManagerListFolder(const char16_t* path, int32_t length, char16_t*** names, uint8_t** folderFlags,
                              int32_t* count)
{
    // The outputs are set to null and 0 before the folder is read, so a folder that cannot be
    // listed and an empty one both leave them so; only the return value tells the two apart.
    if (!names || !folderFlags || !count)
        return 0;
    *names = nullptr;
    *folderFlags = nullptr;
    *count = 0;
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(View(path, length), entries))
        return 0;
    if (entries.empty())
        return 1;
    if (entries.size() > size_t(INT32_MAX))
        return 0;
    int32_t n = int32_t(entries.size());
    *folderFlags = new (std::nothrow) uint8_t[size_t(n)];
    if (!*folderFlags)
        return 0;
    *names = new (std::nothrow) char16_t*[size_t(n)];
    if (!*names)
        return 0;
    *count = n;
    // The names array starts uninitialised, and FileManagerFreeListing deletes every slot up to
    // count, so each slot must be written here, with null when its copy fails.
    for (int32_t i = 0; i < n; ++i) {
        const std::u16string& name = entries[size_t(i)].name;
        char16_t* copy = new (std::nothrow) char16_t[name.size() + 1];
        (*names)[i] = copy;
        (*folderFlags)[i] = 0;
        if (!copy)
            continue; // callers skip an entry without a name
        name.copy(copy, name.size());
        copy[name.size()] = 0;
        (*folderFlags)[i] = entries[size_t(i)].isFolder ? 1 : 0;
    }
    return 1;
}

void FileManagerFreeListing(char16_t** names, uint8_t* folderFlags, int32_t count)
{
    // count must be the one FileManagerListFolder gave, as the arrays do not record their own
    // size. Null arrays, as from an empty folder, are accepted.
    if (names) {
        for (int32_t i = 0; i < count; ++i)
            delete[] names[i];
        delete[] names;
    }
    delete[] folderFlags;
}

bool LoadApplicationSupport()
{
    return true;
}

// ---- path texts ---------------------------------------------------------------------------

fCString MakeProgramPath(const fCString& text)
{
    fCString result(text);
    result.ReplaceChar(u':', u'/');
    result.ReplaceChar(u'\\', u'/');
    return result;
}

error SplitPathComponents(const fCString& path, fCArray<fCString>* out)
{
    if (!out)
        return kErrBadParam;
    int32_t i = 0;
    const int32_t n = path.length;
    if (n > 0 && path[0] == u'/') {
        out->Add(fCString(u"/")); // a component that cannot be added is skipped
        i = 1;
    }
    // Each turn skips a run of '/' and takes the units up to the next one. /a//b/ gives /, a and
    // b: after the last '/' start equals i, so no empty component is added.
    while (i < n) {
        while (i < n && path[i] == u'/')
            ++i;
        int32_t start = i;
        while (i < n && path[i] != u'/')
            ++i;
        if (i > start)
            out->Add(path.Mid(start, i - start));
    }
    return kNoErr;
}

fCString GetFirstPathComponent(const fCString& path)
{
    if (path.length == 0)
        return fCString();
    if (path[0] == u'/')
        return fCString(u"/");
    int32_t end = 0;
    while (end < path.length && path[end] != u'/')
        ++end;
    return path.Left(end);
}

fCString GetLastPathComponent(const fCString& path)
{
    if (path.length == 0)
        return fCString();
    int32_t end = EndWithoutTrailingSeparators(path);
    if (end == 0)
        return fCString(u"/");
    int32_t start = end;
    while (start > 0 && path[start - 1] != u'/')
        --start;
    return path.Mid(start, end - start);
}

fCString RemoveLastPathComponent(const fCString& path)
{
    // The last component goes together with the separators after it: /Users/joe/
    // gives /Users/, and / gives the empty text.
    int32_t end = EndWithoutTrailingSeparators(path);
    while (end > 0 && path[end - 1] != u'/')
        --end;
    return path.Left(end);
}

fCString GetPathFolderPart(const fCString& path)
{
    // /Users/joe/a.txt leaves /Users/joe/, and dropping the first component / gives Users/joe/. A
    // relative a/b/c.png gives /b/, with its leading '/'. For a lone a.txt nothing is left, and
    // the test keeps the count for Right from going negative.
    fCString rest = RemoveLastPathComponent(path);
    int32_t front = GetFirstPathComponent(path).length;
    if (front >= rest.length)
        return fCString();
    return rest.Right(rest.length - front);
}

fCString GetExtensionFromPath(const fCString& path)
{
    if (path.length == 0)
        return fCString();
    fCString extension = ComponentExtension(GetLastPathComponent(path));
    if (extension.length == 0)
        return fCString();
    fCString result(u".");
    result.Append(extension);
    return result;
}

fCString GetTitleFromPath(const fCString& path)
{
    if (path.length == 0)
        return fCString();
    fCString last = GetLastPathComponent(path);
    // photo.png loses 4 units and gives photo. A name that ends in '.' has an empty extension, so
    // that '.' stays in the title.
    int32_t cut = GetExtensionFromPath(last).length;
    if (cut > last.length)
        return fCString();
    return last.Left(last.length - cut);
}

fCString JoinPathParts(const fCString& volume, const fCString& folders, const fCString& title,
                       const fCString& extension)
{
    auto endsWith = [](const fCString& s, char16_t c) { return s.length > 0 && s[s.length - 1] == c; };
    auto appendWithoutLeadingSlash = [](fCString& to, const fCString& part) {
        if (part.length > 0 && part[0] == u'/')
            to.Append(part.Mid(1, part.length - 1));
        else
            to.Append(part);
    };
    // One '/' is put after the volume and after the folders unless it is there already, and one
    // leading '/' is dropped from the next part: a, /b/, c and .png give a/b/c.png. An empty
    // volume makes the result start with '/'.
    fCString result(volume);
    if (!endsWith(result, u'/'))
        result += u'/';
    appendWithoutLeadingSlash(result, folders);
    if (!endsWith(result, u'/'))
        result += u'/';
    appendWithoutLeadingSlash(result, title);
    if (extension.length > 0) {
        if (extension[0] != u'.' && !endsWith(result, u'.'))
            result += u'.';
        result.Append(extension);
    }
    return result;
}
