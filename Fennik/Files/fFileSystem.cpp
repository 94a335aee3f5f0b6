/*
 * Offers file and folder operations on the framework's path classes and turns the platform's
 * yes-or-no answers into error codes. Overloads for the different reference kinds reduce their
 * argument to a path text and meet in a few shared helpers, so the choice of error code is made in
 * one place for each operation. Copies and moves into a folder first settle the item's name, then
 * join it to the folder's path and go through CopyPath or MovePath. Opening an item resolves it to
 * an existing path before the system is asked to open its URL.
 */
#include "Fennik/Files/fFileSystem.h"

#include <string>
#include <string_view>
#include <vector>

#include "Fennik/Core/fCAppServices.h"
#include "Fennik/Files/fFileManager.h"
#include "Fennik/Files/fPathConversions.h"
#include "platform/Desktop.h"
#include "platform/FileManager.h"
#include "platform/SpecialFolders.h"

namespace {

// The view borrows the text's units, so the text must live, unchanged, for as long as the view is
// used.
std::u16string_view View(const fCString& text)
{
    return text.length > 0 ? std::u16string_view(text.data, size_t(text.length)) : std::u16string_view();
}

// A folder the platform does not know and a path that cannot be copied both give
// kErrObjectCreation and leave the caller's folder untouched; after that the result is whatever
// SetPath answers.
error FindFolder(platform::SpecialFolder which, fCFolderRef& folder)
{
    std::u16string path;
    if (!platform::FindSpecialFolder(which, path))
        return kErrObjectCreation;
    fCString text;
    if (text.Assign(path.c_str()) != kNoErr)
        return kErrObjectCreation;
    return folder.SetPath(text);
}

error RemoveFileAt(const fCString& path)
{
    return platform::RemoveFile(View(path)) ? kNoErr : kErrStreamReadWrite;
}

// The name a file keeps when it goes into a folder: its file name, or its title when
// it has no extension (then the two are the same text).
fCString OwnName(const fCFPath& file)
{
    return file.GetExtension().length == 0 ? file.GetFileTitle() : file.GetFileName();
}

// The folder's path followed by the name, with one '/' between them.
fCString InFolder(const fCBasePath& folder, const fCString& name)
{
    fCString path = folder.GetPath();
    // An empty folder path gets no '/', which would turn the bare name into an absolute path at
    // the root.
    if (path.length > 0 && path[path.length - 1] != u'/')
        path += u'/';
    path.Append(name);
    return path;
}

error CopyIntoFolder(const fCFPath& source, const fCBasePath& folder, int32_t failIfExists)
{
    // The name is checked before it is joined, so a name that IsSingleComponentName refuses gives
    // kErrBadParam and nothing is copied.
    fCString name = OwnName(source);
    if (!IsSingleComponentName(name))
        return kErrBadParam;
    return CopyPath(source.FileReference(), InFolder(folder, name), failIfExists);
}

error MoveIntoFolder(const fCFPath& source, const fCBasePath& folder, const fCString& newName)
{
    // A new name replaces the whole file name, extension included: moving /x/a.txt into /y as
    // b.txt gives /y/b.txt. An empty one keeps the file's own name.
    fCString name = newName.length > 0 ? newName : OwnName(source);
    if (!IsSingleComponentName(name))
        return kErrBadParam;
    return MovePath(source.FileReference(), InFolder(folder, name));
}

// Opens an existing item by its file URL.
error LaunchItem(const fCString& path)
{
    // The lookup both proves that the item exists and supplies the path for the URL, which is
    // built from ref.path and not from the text passed in.
    FSRef ref;
    if (path.length == 0 || PathToFSRef(path, ref) != kNoErr)
        return kErrFileNotFound;
    fCString url = PathToFileURL(ref.path);
    if (url.length == 0)
        return kErrFileNotFound;
    return platform::OpenWithSystem(View(url)) ? kNoErr : kErrFileNotFound;
}

bool StartsWithNoCase(const fCString& text, const char16_t* prefix)
{
    int32_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.length)
            return false;
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

// ---- special folders ------------------------------------------------------------------

error GetDocumentsFolder(fCFolderRef& folder)
{
    return FindFolder(platform::SpecialFolder::kDocuments, folder);
}

error GetPreferencesFolder(fCFolderRef& folder)
{
    return FindFolder(platform::SpecialFolder::kPreferences, folder);
}

error GetApplicationSupportFolder(fCFolderRef& folder)
{
    return FindFolder(platform::SpecialFolder::kApplicationSupport, folder);
}

error GetMusicFolder(fCFolderRef& folder)
{
    return FindFolder(platform::SpecialFolder::kMusic, folder);
}

error GetTemporaryFolder(fCFolderRef& folder)
{
    return FindFolder(platform::SpecialFolder::kTemporary, folder);
}

// ---- existence ------------------------------------------------------------------------

bool FileExists(const fCFRef& file)
{
    return FileManagerPathExists(file.FileReference()) != 0;
}

bool FileExistsRelative(const fCFRelative& file)
{
    return FileManagerPathExists(file.FileReference()) != 0;
}

bool FolderExists(const fCBasePath& folder)
{
    // This is the same path test that FileExists makes, so a true answer says that something is at
    // the path, not which kind of item it is.
    return FileManagerPathExists(folder.GetPath()) != 0;
}

bool FileExistsAtPath(const fCString& path, int32_t base)
{
    return FileExistsRelative(fCFRelative(path, base));
}

bool AppFolderExists(const fCString& path, int32_t useAppFolder)
{
    fCString base = useAppFolder ? GetAppFolderPath() : GetAppContentsPath();
    fCString relative(path);
    relative.ReplaceChar(u':', u'/');
    // Exactly one '/' must stand between the two parts. With base /App/ and the text :Help:EN, the
    // relative part becomes /Help/EN, loses its first unit, and the result is /App/Help/EN. When
    // just one side has the '/', nothing is changed.
    bool baseEnds = base.length > 0 && base[base.length - 1] == u'/';
    bool relativeStarts = relative.length > 0 && relative[0] == u'/';
    if (!baseEnds && !relativeStarts)
        base += u'/';
    else if (baseEnds && relativeStarts)
        relative.Delete(0, 1);
    base.Append(relative);
    return FolderExists(fCFolderRef(base));
}

// ---- deleting -------------------------------------------------------------------------

error DeletePath(const fCString& path)
{
    return RemoveFileAt(path);
}

error DeleteFile(const fCFRef& file)
{
    return RemoveFileAt(file.FileReference());
}

error DeleteFileRelative(const fCFRelative& file)
{
    return RemoveFileAt(file.FileReference());
}

error DeleteFileAtPath(const fCString& path)
{
    return DeleteFileRelative(fCFRelative(path, 0));
}

error DeleteFileInFolder(const fCFolderRef& folder, const fCString& name)
{
    // The reference belongs to this function and is deleted once the result is known. Failing to
    // make it gives the same code as a failed delete.
    fCFRef* file = folder.NewFileRef(name);
    if (!file)
        return kErrStreamReadWrite;
    error err = DeleteFile(*file);
    delete file;
    return err;
}

error DeleteFolderTree(const fCFolderRef& folder)
{
    fCString path = folder.GetPath();
    // A folder that is already gone counts as deleted. The empty path is caught here too, so it
    // never reaches the removal of a whole tree.
    if (path.length == 0 || !platform::PathExists(View(path)))
        return kNoErr;
    return platform::RemoveFolderTree(View(path)) ? kNoErr : kErrStreamReadWrite;
}

// ---- copying and moving ---------------------------------------------------------------

error CopyPath(const fCString& source, const fCString& target, int32_t failIfExists)
{
    // Every failure becomes kErrBadParam, so callers cannot tell an existing target from, say, a
    // missing source.
    return FileManagerCopyPath(source, target, failIfExists != 0) ? kNoErr : kErrBadParam;
}

error MovePath(const fCString& source, const fCString& target)
{
    return FileManagerMovePath(source, target) ? kNoErr : kErrBadParam;
}

error CopyFile(const fCFRef& source, const fCFRef& target, int32_t failIfExists)
{
    return CopyPath(source.FileReference(), target.FileReference(), failIfExists);
}

error CopyFile(const fCFRelative& source, const fCFRelative& target, int32_t failIfExists)
{
    return CopyPath(source.FileReference(), target.FileReference(), failIfExists);
}

error MoveFile(const fCFRef& source, const fCFRef& target)
{
    return MovePath(source.FileReference(), target.FileReference());
}

error MoveFile(const fCFRelative& source, const fCFRelative& target)
{
    return MovePath(source.FileReference(), target.FileReference());
}

error CopyFileToFolder(const fCFRef& source, const fCBasePath& folder, int32_t failIfExists)
{
    return CopyIntoFolder(source, folder, failIfExists);
}

error CopyFileToFolder(const fCFRelative& source, const fCBasePath& folder, int32_t failIfExists)
{
    return CopyIntoFolder(source, folder, failIfExists);
}

error MoveFileToFolder(const fCFRef& source, const fCBasePath& folder, const fCString& newName)
{
    return MoveIntoFolder(source, folder, newName);
}

error MoveFileToFolder(const fCFRelative& source, const fCBasePath& folder, const fCString& newName)
{
    return MoveIntoFolder(source, folder, newName);
}

// ---- folders --------------------------------------------------------------------------

error CreateFolder(const fCFolderRef& folder)
{
    fCString path = folder.GetPath();
    // Only an absolute path is accepted; a relative one would depend on the process's current
    // folder.
    if (path.length == 0 || path[0] != u'/')
        return kErrObjectCreation;
    FSRef ref;
    // A folder that is already there counts as success, while a file in its place is an error.
    if (PathToFSRef(path, ref) == kNoErr)
        return ref.isFolder ? kNoErr : kErrObjectCreation;
    // The parent must exist: exactly one folder is made.
    if (PathToFSRef(folder.GetParentPath(), ref) != kNoErr || !ref.isFolder)
        return kErrObjectCreation;
    // Separators at the end are cut so that the path ends in the new folder's name: /a/new//
    // becomes /a/new. The length test keeps a lone / whole.
    while (path.length > 1 && path[path.length - 1] == u'/')
        path.Delete(path.length - 1, 1);
    // FileManagerCreateFolder answers 1 when anything is at the path afterwards, so the item is
    // looked up again to be sure that it is a folder.
    if (!FileManagerCreateFolder(path) || PathToFSRef(path, ref) != kNoErr || !ref.isFolder)
        return kErrObjectCreation;
    return kNoErr;
}

error CreateFolderAtPath(const fCString& path, int32_t base)
{
    fCFolderRef folder;
    folder.SetFolderReference(path, base);
    return CreateFolder(folder);
}

error GetFolderContents(const fCBasePath& folder, fCArray<fCFRef*>* files, fCArray<fCFolderRef*>* folders)
{
    fCString path = folder.GetPath();
    if (path.length > 0 && path[path.length - 1] != u'/')
        path += u'/';
    std::vector<platform::FolderEntry> entries;
    // An empty path or a folder that cannot be listed gives kNoErr with both arrays as they were,
    // so to the caller it looks like an empty folder.
    if (path.length == 0 || !platform::ListFolder(View(path), entries))
        return kNoErr;
    for (const platform::FolderEntry& entry : entries) {
        fCString name;
        // An entry whose name or path cannot be copied is left out, and the listing goes on with
        // the next one.
        if (name.Assign(entry.name.c_str()) != kNoErr)
            continue;
        fCString itemPath(path);
        if (itemPath.Append(name) != kNoErr)
            continue;
        if (entry.isFolder && folders) {
            fCFolderRef* item = new fCFolderRef();
            if (!item)
                continue;
            item->SetPath(itemPath);
            // Once added, the object is reached through the caller's array and is not deleted
            // here; if it cannot be added, nothing else holds it and it must go at once. The file
            // branch keeps the same rule.
            if (folders->Add(item) != kNoErr)
                delete item;
        } else if (files) {
            fCFRef* item = new fCFRef();
            if (!item)
                continue;
            item->SetFileReference(itemPath);
            if (files->Add(item) != kNoErr)
                delete item;
        }
    }
    return kNoErr;
}

// ---- opening with the system ----------------------------------------------------------

error LaunchDocumentPath(const fCString& path, const fCString&)
{
    return LaunchItem(path);
}

error LaunchDocument(const fCFPath& file, const fCString&)
{
    return LaunchItem(file.FileReference());
}

error LaunchPath(const fCBasePath& item)
{
    return LaunchItem(item.GetPath());
}

error LaunchFile(const fCFPath& file, const fCString&)
{
    return LaunchItem(file.FileReference());
}

error OpenURL(const fCString& url)
{
    // A web address goes to the browser as it is; a file URL must name a local file.
    bool web = StartsWithNoCase(url, u"http://") || StartsWithNoCase(url, u"https://");
    if (!web) {
        fCString path;
        // The path is wanted only as proof that the URL names a local file. It is then dropped,
        // and the system gets the URL as it was given. Any scheme other than http, https or file
        // ends here with kErrFileNotFound.
        if (!StartsWithNoCase(url, u"file:") || FileURLToPath(fCFileURL(url), path) != kNoErr)
            return kErrFileNotFound;
    }
    return platform::OpenWithSystem(View(url)) ? kNoErr : kErrFileNotFound;
}
