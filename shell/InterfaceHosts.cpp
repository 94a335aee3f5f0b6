/*
 * Forwards menu commands and pane queries to the main window root or, where something else keeps
 * the answer, to the application, the main window or the controller. CBackdropMenuHost turns
 * commands into root calls and gives numbered access to flags; CBackdropPaneHost hands out objects
 * the panes share. The parts are looked up on each call and some may be absent: the methods then
 * answer null, a default or kNoErr, while GetLanguageFolder reports an error.
 */
#include "shell/InterfaceHosts.h"

#include "Fennik/App/CAppWindow.h"
#include "Fennik/Files/fCFRef.h"
#include "panes/CColPick.h"
#include "panes/CStringPrompt.h"
#include "panes/CVL2MenuBar.h"
#include "shell/CQLRApp.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRBackdrop.h"
#include "shell/ShellMessages.h"

error CBackdropMenuHost::NewPainting(int32_t skipPrompt)
{
    return mRoot.NewPainting(skipPrompt);
}

error CBackdropMenuHost::OpenPainting(const fCFRef* file, int32_t skipPrompt)
{
    // No file is passed on as a null path. Otherwise the path is a local string, so its address is
    // valid only during the call.
    if (!file)
        return mRoot.OpenPainting(nullptr, skipPrompt);
    const fCString path = file->GetPath();
    return mRoot.OpenPainting(&path, skipPrompt);
}

error CBackdropMenuHost::SavePainting(int32_t saveAs)
{
    return mRoot.SavePainting(saveAs, nullptr, 0);
}

error CBackdropMenuHost::ExportImage()
{
    return mRoot.ExportImage();
}

error CBackdropMenuHost::OpenImageAsPainting(int32_t skipPrompt)
{
    return mRoot.OpenImageAsPainting(skipPrompt);
}

error CBackdropMenuHost::ShowLayerTransformPanel(int32_t layer)
{
    return mRoot.ShowLayerTransformPanel(layer);
}

error CBackdropMenuHost::ShowLayerInfo(int32_t layer, CVL2Pane* owner, const fCPoint& place, int32_t group)
{
    // Any nonzero group selects the Alt variant; the arguments are the same for both.
    return group ? mRoot.ShowLayerInfoAlt(layer, owner, place) : mRoot.ShowLayerInfo(layer, owner, place);
}

error CBackdropMenuHost::ShowAbout()
{
    return mRoot.ShowAbout();
}

error CBackdropMenuHost::SetDefaultWindowSize()
{
    return mRoot.SetDefaultWindowSize();
}

error CBackdropMenuHost::ShowUpdatePane()
{
    return mRoot.ShowUpdatePane();
}

error CBackdropMenuHost::OpenWebLink()
{
    mRoot.OpenWebLink();
    return kNoErr;
}

error CBackdropMenuHost::AddRuler()
{
    // The ruler goes to the middle of the stencil view: a view 801 by 600 gives (400, 300), as the
    // halves are whole numbers. Without a view nothing is added, and the result is kNoErr either
    // way.
    const CWidget* view = mRoot.GetFrisketManager().GetView();
    if (view)
        mRoot.AddFrisketAt(fCPoint(view->Width() / 2, view->Height() / 2));
    return kNoErr;
}

error CBackdropMenuHost::SetLanguage(int32_t item)
{
    // The cast gives null when there is no application object or it is of another class; the
    // choice is then dropped without an error.
    if (auto* app = dynamic_cast<CQLRApp*>(GetAppBase()))
        return app->SetLanguage(item);
    return kNoErr;
}

int32_t CBackdropMenuHost::GetRootFlag(int32_t which)
{
    switch (which) {
    case kRootFlagTransitions:
        return mRoot.AreTransitionsEnabled();
    case kRootFlagTablet: {
        int32_t tablet = 0;
        // The answer comes back through the pointer; the last argument 0 asks and 1, in
        // SetRootFlag, sets. Starting from 0 makes an unanswered query read as off.
        mRoot.HandleMessage(kMsgTabletInput, nullptr, MessageArg(&tablet), 0);
        return tablet;
    }
    case kRootFlagSizeUnit:
        return mRoot.GetSizeUnit();
    case kRootFlagSavedModified:
        return mRoot.GetSavedModified();
    case kRootFlagCommandPending:
        return mRoot.IsCommandPending();
    case kRootFlagSounds:
        return mRoot.AreSoundsEnabled();
    case kRootFlagOption:
        return mRoot.GetRootOption();
    case kRootFlagCanvasView:
        return mRoot.GetCanvasViewOption();
    case kRootFlagDisplayMode:
        return GetAppWindow() ? GetAppWindow()->GetFullScreenMode() : mFlags[which];
    default:
        // Only an index inside mFlags is read, so an unknown flag answers 0 instead of reaching
        // past the array.
        return which >= 0 && which <= kRootFlagDisplayMode ? mFlags[which] : 0;
    }
}

// Each case must write to the place GetRootFlag reads for the same flag, or a value set here would
// not be read back. An index outside mFlags is ignored.
void CBackdropMenuHost::SetRootFlag(int32_t which, int32_t value)
{
    switch (which) {
    case kRootFlagTransitions:
        mRoot.SetTransitionsEnabled(value);
        break;
    case kRootFlagTablet:
        mRoot.HandleMessage(kMsgTabletInput, nullptr, MessageArg(&value), 1);
        break;
    case kRootFlagSizeUnit:
        mRoot.SetSizeUnit(value);
        break;
    case kRootFlagSavedModified:
        mRoot.SetSavedModified(value);
        break;
    case kRootFlagCommandPending:
        mRoot.SetCommandPending(value);
        break;
    case kRootFlagSounds:
        mRoot.SetSoundsEnabled(value);
        break;
    case kRootFlagOption:
        mRoot.SetRootOption(value);
        break;
    case kRootFlagCanvasView:
        mRoot.SetCanvasViewOption(value);
        break;
    case kRootFlagDisplayMode:
        // The main window keeps the word; without a window it is kept here.
        if (GetAppWindow())
            GetAppWindow()->SetFullScreenMode(value);
        else
            mFlags[which] = value;
        break;
    default:
        if (which >= 0 && which <= kRootFlagDisplayMode)
            mFlags[which] = value;
        break;
    }
}

int32_t CBackdropMenuHost::CanNewPainting()
{
    return mRoot.HasPaneClass(kPaneNewFile) ? 1 : 0;
}

error CBackdropMenuHost::LoadTracingImage()
{
    return mRoot.LoadTracingImage();
}

bool CBackdropMenuHost::ShowTracingRefusal(error err)
{
    return mRoot.ShowTracingRefusal(err);
}

int32_t CBackdropMenuHost::GetColourPickerView()
{
    // The cast is unchecked, so the colour picker slot must hold nothing but a CColPick.
    auto* picker = static_cast<CColPick*>(mRoot.GetPane(kPaneColourPicker));
    return picker ? picker->GetMode() : -1;
}

error CBackdropMenuHost::SetColourPickerView(int32_t view)
{
    auto* picker = static_cast<CColPick*>(mRoot.GetPane(kPaneColourPicker));
    return picker ? picker->SetMode(view) : kNoErr;
}

CVL2PopupManager* CBackdropPaneHost::GetPopupManager()
{
    return mRoot.GetPopupManager();
}

CBackdrop* CBackdropPaneHost::GetBackdrop()
{
    return &mRoot;
}

int32_t CBackdropPaneHost::AreTransitionsEnabled()
{
    return mRoot.AreTransitionsEnabled();
}

int32_t CBackdropPaneHost::ChangeModalCount(int32_t delta)
{
    return mRoot.ChangeModalCount(delta);
}

void CBackdropPaneHost::SetOSMenusEnabled(int32_t enabled)
{
    CVL2MenuBar* bar = mRoot.GetMenuBar();
    // Either the menu bar or its menu manager may be missing; both cases end in the same early
    // return.
    COSMenuManager* menus = bar ? bar->GetOSMenuManager() : nullptr;
    if (!menus)
        return;
    if (enabled)
        menus->EnableAllMenus();
    else
        menus->DisableAllMenus();
}

CVL2CursorManager* CBackdropPaneHost::GetCursorManager()
{
    return &mRoot.GetCursorManager();
}

CStringPrompt* CBackdropPaneHost::GetStringPrompt()
{
    // The checked cast turns both an empty slot and a pane of another class into null.
    return dynamic_cast<CStringPrompt*>(mRoot.GetPaneBuilt(kPaneStringPrompt));
}

CWidget* CBackdropPaneHost::GetWidgetUnderPointer()
{
    return mRoot.GetRolloverWidget();
}

fCString CBackdropPaneHost::GetLanguageCode()
{
    const auto* app = dynamic_cast<CQLRApp*>(GetAppBase());
    return app ? app->GetLanguageCode() : fCString(u"EN");
}

error CBackdropPaneHost::GetLanguageFolder(fCFolderRef& folder)
{
    const auto* app = dynamic_cast<CQLRApp*>(GetAppBase());
    fCFolderRef found;
    // A nonzero result from the application and an empty path both count as failure. The search
    // fills a local, so the caller's folder is untouched unless kNoErr is returned.
    if (!app || app->GetLanguageFolder(&found) || found.GetPath().IsEmpty())
        return kErrObjectCreation;
    folder = found;
    return kNoErr;
}

int32_t CBackdropPaneHost::GetLanguageResourceID()
{
    const auto* app = dynamic_cast<CQLRApp*>(GetAppBase());
    // No application and an application that answers 0 both end as 0 here, and so as English.
    const int32_t language = app ? app->GetLanguageResourceID() : 0;
    return language ? language : kLanguageEnglish;
}

CCanvasHost* CBackdropPaneHost::GetCanvasHost()
{
    CQLRBackbone* backbone = mRoot.GetBackbone();
    return backbone ? &backbone->GetCanvasHost() : nullptr;
}

bool CBackdropPaneHost::RegisterIfInterfaceHidden(CVL2Pane* pane)
{
    // The pane is registered only while the interface is hidden; true tells the caller that this
    // was done, false that nothing happened.
    if (!mRoot.IsInterfaceHidden())
        return false;
    mRoot.RegisterPane(pane);
    return true;
}
