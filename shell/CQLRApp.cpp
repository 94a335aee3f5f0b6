#include "shell/CQLRApp.h"

#include "Fennik/Core/fCAppGuards.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Files/fResourceChunks.h"
#include "Fennik/TabletIO/CTabletState.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "Fennik/Widgets/ShowStandardAlert.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/document/DocumentText.h"
#include "painting/document/PaintingDocument.h"
#include "panes/COSMenuManager.h"
#include "panes/CVL2MenuBar.h"
#include "shell/CQLRBackbone.h"
#include "shell/CQLRBackdrop.h"
#include "shell/ShellMessages.h"

CQLRApp::CQLRApp()
{
    SetCreatorCode(FourCC("VELM"));
}

CQLRApp::~CQLRApp()
{
    if (fCCmdTarget::GetDocumentTarget() == mBackbone)
        fCCmdTarget::SetDocumentTarget(nullptr);
    delete mBackbone;
    mBackbone = nullptr;
    delete mTabletState;
    mTabletState = nullptr;
}

error CQLRApp::Heartbeat()
{
    if (mBackbone)
        mBackbone->PollUpdate();
    return kNoErr;
}

const char16_t* CQLRApp::LanguageFolder(int32_t language)
{
    switch (language) {
    case 1:
        return u"FR";
    case 2:
        return u"DE";
    case 3:
        return u"IT";
    case 4:
        return u"ES";
    case 5:
        return u"NL";
    case 6:
        return u"RU";
    case 7:
        return u"ZHS";
    case 8:
        return u"ZHT";
    case 9:
        return u"JA";
    case 15:
        return u"KO";
    default:
        return u"EN";
    }
}

namespace {

// "Languages:<folder>:<file>", the name inside the resources folder.
fCString LanguageFile(const char16_t* folder, const char16_t* file)
{
    fCString name(u"Languages:");
    name.AppendText(folder);
    name.AppendUnit(u':');
    name.AppendText(file);
    return name;
}

// Whether the resources folder holds the file.
bool ResourceExists(const fCString& resources, const fCString& name)
{
    fCString path(resources);
    path.AppendUnit(u':');
    path.Append(name);
    return FileExistsRelative(fCFRelative(path, 0));
}

} // namespace

error CQLRApp::LoadResourceFiles()
{
    const char16_t* folder = LanguageFolder(DetectUILanguage());
    if (!ResourceExists(mResourcesFolderName, LanguageFile(folder, u"system.fsf")))
        folder = u"EN";
    if (error err = SetStringFileName(LanguageFile(folder, u"system.fsf")))
        return err;
    fCString languageResources = LanguageFile(folder, u"system.frf");
    if (ResourceExists(mResourcesFolderName, languageResources)) {
        if (error err = SetSecondResourceFileName(languageResources))
            return err;
    }
    return CApp::LoadResourceFiles();
}

error CQLRApp::NewMainBackdrop(CBackdrop*& root)
{
    root = new CQLRBackdrop;
    if (!root)
        return kErrOutOfMemory;
    fCStream* stream = nullptr;
    CResourceIndex* index = nullptr;
    error err = LocateResourceChunkByName(root, kBackdropTypeID, fCString(kMainBackdropName), stream, index);
    // Without its resource the window keeps the plain background.
    if (err == kErrResourceNotFound)
        return kNoErr;
    if (!err)
        err = root->ReadData(stream);
    if (err) {
        delete root;
        root = nullptr;
    }
    return err;
}

namespace {

// The name of a new painting.
constexpr uint32_t kStrNewPaintingName = 3000000006;
// Shown when the quit cannot ask whether to save the changes.
constexpr uint32_t kStrCannotAskToSave = 3000000303;

} // namespace

CQLRBackdrop* CQLRApp::MainRoot() const
{
    return dynamic_cast<CQLRBackdrop*>(fCCmdTarget::GetInterfaceTarget());
}

error CQLRApp::Initialize(const fCString& documentPath)
{
    if (error err = mPendingDocument.Assign(documentPath))
        return err;
    CBackdropWindowRoot::MakeBackdropTheDefaultRoot();
    CBackdrop* root = nullptr;
    if (error err = NewMainBackdrop(root)) {
        ShowErrorMessage(err, fCString(u"Error getting Velmora Backdrop from resources."));
        return err;
    }
    if (!mBackbone) {
        mBackbone = new CQLRBackbone;
        if (!mBackbone) {
            delete root;
            return kErrObjectCreation;
        }
    }
    fCCmdTarget::SetDocumentTarget(mBackbone);
    fCCmdTarget::SetInterfaceTarget(root);
    if (error err = CreateMainWindow(root, -1, 6, fCRPoint(1024, 768), fCRPoint(-1, -1), nullptr, 1)) {
        ShowErrorMessage(err, fCString(u"Error creating a new Velmora window."));
        fCCmdTarget::SetInterfaceTarget(nullptr);
        // On failure the window has handed its given root back.
        delete root;
        return err;
    }
    // The window's menu bar takes its height once the window is shown: the first
    // painting is made for the view as it then is.
    // A quit can come in that pass and close the window with its root.
    RunEventLoopOnce();
    if (IsClosing() || !MainRoot())
        return kNoErr;
    OpenFirstDocument(documentPath);
    MainRoot()->Update();
    ResumeHeartbeat();
    return kNoErr;
}

void CQLRApp::OpenFirstDocument(const fCString& path)
{
    CQLRBackdrop* root = MainRoot();
    if (!path.IsEmpty()) {
        CProjectInfo info;
        info.filePath = path;
        info.name = fCFRef(path).GetFileTitle();
        error err = kNoErr;
        {
            CHideAllCursors hidden;
            err = fCCmdTarget::SendToDocumentTarget(kMsgOpenDocument, root, MessageArg(&info));
        }
        if (!err)
            return;
        ReportError(err, "");
    }
    CProjectInfo info;
    if (CWidget* view = root ? root->GetCanvasView() : nullptr) {
        info.width = view->GetRect().right - view->GetRect().left;
        info.height = view->GetRect().bottom - view->GetRect().top;
    }
    info.name = DocumentText(kStrNewPaintingName, u"Untitled");
    fCCmdTarget::SendToDocumentTarget(kMsgNewProject, root, MessageArg(&info));
}

int32_t CQLRApp::ShowErrorMessage(error code, const fCString& detail)
{
    fCString title;
    if (fCStringTable* table = GetStringTable())
        title = table->GetString(uint32_t(110000 + code));
    if (title.IsEmpty() || (title.length >= 2 && title.data[0] == u'%' && title.data[1] == u'%'))
        title = fCString(GetErrorMessage(code));
    CHideAllCursors hidden;
    CShowSystemCursor shown;
    CSuspendHeartbeat suspended;
    ShowStandardAlert(detail, title);
    return 0;
}

bool CQLRApp::MayQuit()
{
    int32_t modified = 0;
    if (fCCmdTarget::QueryDocumentTarget(kMsgModified, this, MessageArg(&modified)) || !modified)
        return true;
    if (!MainRoot()) {
        ShowErrorMessage(kErrBadParam, DocumentText(kStrCannotAskToSave, u"The changes could not be saved."));
        return false;
    }
    if (error err = fCCmdTarget::SendToInterfaceTarget(kMsgAskToSave, this, kSaveReasonQuit)) {
        ShowErrorMessage(err, DocumentText(kStrCannotAskToSave, u"The changes could not be saved."));
        return false;
    }
    // The prompt has taken over; its answer quits when the changes are dealt with.
    return false;
}

error CQLRApp::ExitApp()
{
    return MayQuit() ? 2 : 0;
}

void CQLRApp::DoSystemQuit()
{
    if (!IsClosing() && !mQuitting) {
        mQuitting = 1;
        const bool quit = MayQuit();
        mQuitting = 0;
        if (!quit)
            return;
    }
    CApp::DoSystemQuit();
}

int32_t CQLRApp::PlatformMessage(const sAppEvent& event)
{
    if (!COSMenuManager::IsMenuEvent(event))
        return 0;
    CQLRBackdrop* root = MainRoot();
    COSMenuManager* manager = root && root->GetMenuBar() ? root->GetMenuBar()->GetOSMenuManager() : nullptr;
    // A menu's event with no menu bar behind it is taken, so nothing else acts on it.
    return manager ? manager->HandleEvent(event) : 2;
}

error CQLRApp::OSFilesDropped(const fCArray<fCString>& paths)
{
    for (int32_t i = 0; i < paths.count; ++i) {
        if (!fCFRef(paths[i]).Exists())
            continue;
        if (CQLRBackdrop* root = MainRoot())
            root->OpenPainting(&paths[i], 0);
        return kNoErr;
    }
    ShowErrorMessage(kErrBadParam, DocumentText(3000000020, u"The file could not be found."));
    return kNoErr;
}

error CQLRApp::CreateTabletState()
{
    if (mTabletState)
        return kNoErr;
    mTabletState = new CTabletState();
    if (!mTabletState)
        return kErrOutOfMemory;
    return mTabletState->Open();
}

error CQLRApp::Broadcast(MessageID id, void* sender, int64_t arg)
{
    if (id == kMsgDocumentsOpened && arg) {
        const fCString& path = *MessageArgPointer<fCString>(arg);
        mPendingDocument.Assign(path);
        if (CQLRBackdrop* root = MainRoot(); root && !path.IsEmpty())
            root->OpenPainting(&path, 0);
        return 1;
    }
    return CApp::Broadcast(id, sender, arg);
}
