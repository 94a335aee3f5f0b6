#include "Fennik/App/CAppBase.h"

#include <string>

#include "Fennik/Core/fSinCos.h"
#include "Fennik/Files/fCFTypeList.h"
#include "platform/AppLocation.h"

CAppBase::CAppBase()
{
    gApp = this;
    BuildSinCosTable();
    std::u16string folder = platform::AppFolder();
    BuildFolderPaths(folder, mContentsPath, mAppFolderPath);
}

CAppBase::~CAppBase()
{
    fCFTypeList::FreeCustomTypes();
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
