#include "shell/CQLRApp.h"

#include "Fennik/Files/fCFRelative.h"
#include "Fennik/Files/fFileSystem.h"
#include "Fennik/Files/fResourceChunks.h"
#include "Fennik/TabletIO/CTabletState.h"
#include "Fennik/Widgets/CBackdrop.h"

CQLRApp::CQLRApp()
{
    SetCreatorCode(FourCC("VELM"));
}

CQLRApp::~CQLRApp()
{
    delete mTabletState;
    mTabletState = nullptr;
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
    root = new CBackdrop;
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

error CQLRApp::Initialize(const fCString& documentPath)
{
    if (error err = mPendingDocument.Assign(documentPath))
        return err;
    CBackdropWindowRoot::MakeBackdropTheDefaultRoot();
    // The controller joins here as it is built.
    CBackdrop* root = nullptr;
    if (error err = NewMainBackdrop(root))
        return err;
    if (error err = CreateMainWindow(root, -1, 6, fCRPoint(1024, 768), fCRPoint(-1, -1), nullptr, 1)) {
        // On failure the window has handed its given root back.
        delete root;
        return err;
    }
    ResumeHeartbeat();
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
        mPendingDocument.Assign(*MessageArgPointer<fCString>(arg));
        return 1;
    }
    return CApp::Broadcast(id, sender, arg);
}
