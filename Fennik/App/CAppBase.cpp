#include "Fennik/App/CAppBase.h"

#include <string>

#include "Fennik/Core/fSinCos.h"
#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fCFTypeList.h"
#include "platform/AppLocation.h"

CAppBase::CAppBase()
{
    gApp = this;
    gResources = this;
    BuildSinCosTable();
    std::u16string folder = platform::AppFolder();
    BuildFolderPaths(folder, mContentsPath, mAppFolderPath);
}

CAppBase::~CAppBase()
{
    // Resource objects go while the application they may call still exists.
    for (CResourcePool& pool : mResourcePools)
        pool.DeleteAll();
    mStringTable.Clear();
    fCFTypeList::FreeCustomTypes();
    if (gResources == this)
        gResources = nullptr;
    if (gApp == this)
        gApp = nullptr;
}

int32_t CAppBase::SendMessage(MessageID id, void* sender, int64_t arg)
{
    if (int32_t answer = Broadcast(id, sender, arg))
        return answer;
    if (int32_t answer = BroadcastToListeners(id, sender, arg))
        return answer;
    if (HasMainWindow())
        return DispatchToMainWindow(id, sender, arg);
    return 0;
}

void CAppBase::HideAllCursors()
{
    HideSystemCursor();
    HideCustomCursor();
}

void CAppBase::BuildFolderPaths(std::u16string_view folder, fCString& contents, fCString& holding)
{
    if (!folder.empty() && folder.back() == u'/')
        folder.remove_suffix(1);
    if (folder.empty()) {
        contents.Empty();
        holding.Empty();
        return;
    }
    std::u16string text(folder);
    text += u'/';
    contents = text.c_str();
    // The holding folder: everything up to the last '/' of the folder's own path.
    size_t slash = folder.rfind(u'/');
    if (slash == std::u16string_view::npos)
        holding.Empty();
    else
        holding = std::u16string(folder.substr(0, slash + 1)).c_str();
}

// ---- resource files, string table and resource pools ------------------------------------

namespace {

// folder + ':' + name: the program's own relative text (base 0). 0 or 5.
error ResourceText(const fCString& folder, const fCString& name, fCString& text)
{
    error err = text.Assign(folder);
    if (!err)
        err = text.AppendUnit(u':');
    return err ? err : text.Append(name);
}

// Opens the named file of the resources folder for reading and reads its index; a
// file that does not open is left closed and answers 0.
error OpenResourceFile(const fCString& folder, const fCString& name, fCFile& file, CResourceIndex& index,
                       bool& opened)
{
    fCString text;
    error err = ResourceText(folder, name, text);
    if (err)
        return err;
    opened = file.OpenRelative(fCFRelative(text, 0), fCFile::kRead) == kNoErr;
    return opened ? ReadResourceIndex(&index, &file) : kNoErr;
}

} // namespace

error CAppBase::LoadResourceFiles()
{
    error err = OpenResourceFiles();
    // Once, before any window exists; its result is not examined.
    EnumerateImageImportersAndExporters();
    return err;
}

error CAppBase::OpenResourceFiles()
{
    // Without the program's folder a relative path would name a file of the working
    // folder: nothing is opened.
    if (mContentsPath.IsEmpty())
        return kNoErr;
    bool opened = false;
    error err = OpenResourceFile(mResourcesFolderName, mSystemResourceFileName, mResourceFile, mResourceIndex,
                                 opened);
    if (err || !opened)
        return err;

    fCString stringFile;
    if ((err = ResourceText(mResourcesFolderName, mStringFileName, stringFile)))
        return err;
    if (fCFRelative(stringFile, 0).Exists() && (err = mStringTable.ReloadFile(stringFile)))
        return err;

    // With no name of its own the second file is the system file, opened again.
    if (mSecondResourceFileName.IsEmpty() && (err = mSecondResourceFileName.Assign(mSystemResourceFileName)))
        return err;
    return OpenResourceFile(mResourcesFolderName, mSecondResourceFileName, mSecondResourceFile,
                            mSecondResourceIndex, opened);
}

fCStream* CAppBase::GetResourceStream()
{
    return mResourceFile.IsOpen() ? &mResourceFile : nullptr;
}

fCStream* CAppBase::GetSecondResourceStream()
{
    return mSecondResourceFile.IsOpen() ? &mSecondResourceFile : nullptr;
}

CResourcePool* CAppBase::GetResourcePool(int32_t pool)
{
    return pool >= 0 && pool < kResourcePoolCount ? &mResourcePools[pool] : nullptr;
}

fCResourceObject* CAppBase::FindResourceByID(int32_t pool, int32_t id)
{
    if (pool != -1) {
        CResourcePool* one = GetResourcePool(pool);
        return one ? one->FindByID(id) : nullptr;
    }
    for (int32_t i = 0; i < 5; ++i) {
        if (fCResourceObject* found = mResourcePools[i].FindByID(id))
            return found;
    }
    return nullptr;
}

fCResourceObject* CAppBase::FindResourceByName(int32_t pool, const fCString& name)
{
    if (pool != -1) {
        CResourcePool* one = GetResourcePool(pool);
        return one ? one->FindByName(name) : nullptr;
    }
    for (int32_t i = 0; i < 5; ++i) {
        if (fCResourceObject* found = mResourcePools[i].FindByName(name))
            return found;
    }
    return nullptr;
}
