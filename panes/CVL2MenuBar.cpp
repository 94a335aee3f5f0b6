#include "panes/CVL2MenuBar.h"

#include "Fennik/App/CAppBase.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Text/CTextList.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/document/DocumentMessages.h"
#include "painting/stack/StackMessages.h"
#include "panes/CMenuHost.h"
#include "panes/COSMenuManager.h"
#include "panes/PaneMessages.h"

namespace {

// The recent documents' entries: ids 289 to 298 open entries 0 to 9.
constexpr int32_t kFirstRecentCommand = MenuCommand(289);
constexpr int32_t kRecentMenuEntries = 10;
constexpr int32_t kClearRecentCommand = MenuCommand(320);
constexpr int32_t kFirstToolID = 4900;
constexpr int32_t kLastToolID = 4915;
constexpr int32_t kUnlistedToolID = 4907; // the smudge base, never a tool of its own

fCString Text(uint32_t n)
{
    fCStringTable* table = gResources ? gResources->GetStringTable() : nullptr;
    return table ? table->GetString(3000000000u + n, 0) : fCString();
}

void ShowError(error code, uint32_t textID)
{
    if (CAppBase* app = GetAppBase())
        app->ShowErrorMessage(code, Text(textID));
}

error Handled(error result)
{
    return result ? result : kErrHandled;
}

// A query whose answer is a number: receivers write a 32-bit or a 64-bit word, so
// the answer lands in a zeroed 64-bit word and its low 32 bits are the value.
error QueryDocumentNumber(MessageID id, void* sender, int32_t& value)
{
    int64_t answer = 0;
    error err = fCCmdTarget::QueryDocumentTarget(id, sender, MessageArg(&answer));
    value = int32_t(uint32_t(uint64_t(answer)));
    return err;
}

int32_t QueryDocumentWord(MessageID id, void* sender)
{
    int32_t value = 0;
    QueryDocumentNumber(id, sender, value);
    return value;
}

// A file name as a plain menu title: the markup characters of menu entries become
// look-alikes, and the leading "*" keeps a name like the separator text an item.
fCString RecentTitle(const fCString& path)
{
    int32_t start = 0;
    for (int32_t i = 0; i < path.GetLength(); ++i) {
        if (path[i] == u'/')
            start = i + 1;
    }
    fCString name = path.Mid(start, path.GetLength() - start);
    name.Trim(u"\t \n\r");
    if (name.IsEmpty())
        return name;
    name.ReplaceChar(u'>', u'\u203A');
    name.ReplaceChar(u'~', u'\u223C');
    return u"*" + name;
}

} // namespace

CVL2MenuBar::CVL2MenuBar()
{
    mResourceID = 8000;
    mHandleID = 8010;
    mRootKind = FourCC("imwg");
    mStatePosition0 = fCRPoint(0.0f, -6.0f);
    mStatePosition1 = fCRPoint(0.0f, -29.0f);
}

CVL2MenuBar::~CVL2MenuBar()
{
    delete mTitleList;
    delete mOSMenuManager;
}

error CVL2MenuBar::Setup()
{
    return CreateOSMenu();
}

error CVL2MenuBar::CreateOSMenu()
{
    delete mTitleList;
    mTitleList = CTextList::NewFromRes(kMenuBarTitlesList);
    if (!mTitleList)
        return kErrResourceNotFound;
    delete mOSMenuManager;
    mOSMenuManager = nullptr;
    auto* manager = new COSMenuManager;
    CTextList* definition = manager ? CTextList::CreateFromRes(kOSMenuBarList) : nullptr;
    if (!manager || !definition || manager->CreateMenuBar(definition, this) != kNoErr) {
        ShowError(kErrObjectCreation, 35);
        delete manager;
        return kNoErr;
    }
    mOSMenuManager = manager;
    return kNoErr;
}

error CVL2MenuBar::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    switch (id) {
    case kMsgOSMenuCommand:
        return DoMenuCommand(MenuListOfSender(sender), int32_t(uint32_t(arg)));
    case kMsgOSMenuOpening:
        return UpdateOSMenuStates(int32_t(arg));
    default:
        return CVL2Pane::HandleMessage(id, sender, arg, perform);
    }
}

error CVL2MenuBar::DoMenuCommand(int32_t list, int32_t command)
{
    CMenuHost* host = gMenuHost;
    switch (list) {
    case kFileMenuList:
        switch (command) {
        case MenuCommand(97):
            return Handled(host ? host->NewPainting(0) : kNoErr);
        case MenuCommand(98):
            return Handled(host ? host->OpenPainting(nullptr, 0) : kNoErr);
        case MenuCommand(99):
            return Handled(host ? host->SavePainting(0) : kNoErr);
        case MenuCommand(100):
            return Handled(host ? host->SavePainting(1) : kNoErr);
        case MenuCommand(101):
            return Handled(host ? host->ExportImage() : kNoErr);
        case MenuCommand(102):
            return Handled(host ? host->OpenImageAsPainting(0) : kNoErr);
        case MenuCommand(103):
            return Handled(SendToDocumentTarget(kMsgPrint, this, 0));
        case MenuCommand(104):
            return Handled(SendToDocumentTarget(kMsgPrint, this, 1));
        case MenuCommand(105):
            if (CAppBase* app = GetAppBase())
                app->DoSystemQuit();
            return kErrHandled;
        case MenuCommand(362):
            return kErrHandled;
        default:
            return kNoErr;
        }
    case kEditMenuList:
        switch (command) {
        case MenuCommand(106):
            return Handled(SendToDocumentTarget(kMsgUndo, this, 0));
        case MenuCommand(107):
            return Handled(SendToDocumentTarget(kMsgRedo, this, 0));
        case MenuCommand(108):
            return kErrHandled;
        case MenuCommand(207):
            return Handled(
                SendToDocumentTarget(kMsgClearLayer, this, QueryDocumentWord(kMsgCurrentLayer, this)));
        case MenuCommand(318): {
            int32_t layer = 0;
            if (QueryDocumentNumber(kMsgCurrentLayer, this, layer) != kNoErr)
                return kErrHandled;
            return Handled(host ? host->ShowLayerTransformPanel(layer) : kNoErr);
        }
        case MenuCommand(319):
            return Handled(host ? host->ShowLayerTransformPanel(-1) : kNoErr);
        case MenuCommand(364):
            return Handled(SendToDocumentTarget(kMsgPasteLayer, nullptr, 0));
        default:
            return kNoErr;
        }
    case kToolsMenuList:
        if (command == MenuCommand(335))
            return Handled(host ? host->AddRuler() : kNoErr);
        return kNoErr;
    case kToolListMenuList:
        return Handled(SendToDocumentTarget(kMsgSelectTool, this, command));
    case kHelpMenuList:
        switch (command) {
        case MenuCommand(122):
            return Handled(SendToInterfaceTarget(kMsgOpenManual, this, 0));
        case MenuCommand(123):
            return Handled(host ? host->ShowAbout() : kNoErr);
        case MenuCommand(124):
            return Handled(host ? host->ShowUpdatePane() : kNoErr);
        case MenuCommand(125):
            return Handled(SendToInterfaceTarget(kMsgOpenWebPage, this, 0));
        case MenuCommand(126):
            return Handled(SendToInterfaceTarget(kMsgOpenHelpFile, this, 0));
        case MenuCommand(522):
            return Handled(host ? host->OpenWebLink() : kNoErr);
        default:
            return kNoErr;
        }
    case kRecentMenuList:
        if (command >= kFirstRecentCommand && command < kFirstRecentCommand + kRecentMenuEntries)
            return OpenRecent(command - kFirstRecentCommand);
        if (command == kClearRecentCommand)
            return Handled(SendToDocumentTarget(kMsgClearRecent, this, 0));
        return kErrHandled;
    case kLanguageMenuList:
        return Handled(host ? host->SetLanguage(command) : kNoErr);
    default:
        return kNoErr;
    }
}

error CVL2MenuBar::OpenRecent(int32_t index)
{
    sRecentEntry entry;
    entry.index = index;
    QueryDocumentTarget(kMsgRecentEntry, this, MessageArg(&entry));
    fCFRef file(entry.path);
    if (entry.path.IsEmpty() || !file.Exists()) {
        ShowError(kErrStreamReadWrite, 13);
        if (!entry.path.IsEmpty())
            SendToDocumentTarget(kMsgForgetDocument, this, MessageArg(&entry.path));
        return kErrHandled;
    }
    if (CMenuHost* host = gMenuHost; host && host->OpenPainting(&file, 0) != kNoErr)
        ShowError(kErrBadParam, 20);
    return kErrHandled;
}

int32_t CVL2MenuBar::RebuildRecentMenu()
{
    const int32_t count = QueryDocumentWord(kMsgRecentCount, this);
    CTextList* list = CTextList::CreateFromRes(kRecentMenuList);
    if (!list)
        return count;
    list->RemoveAll();
    for (int32_t i = 0; i < count && i < kRecentMenuEntries; ++i) {
        sRecentEntry entry;
        entry.index = i;
        QueryDocumentTarget(kMsgRecentEntry, this, MessageArg(&entry));
        fCString title = RecentTitle(entry.path);
        if (!title.IsEmpty())
            list->AddString(title, kFirstRecentCommand + i);
    }
    list->AddString(Text(83), MenuCommand(83));
    list->AddString(Text(320), kClearRecentCommand);
    if (mOSMenuManager)
        mOSMenuManager->RebuildMenu(list);
    return count;
}

error CVL2MenuBar::UpdateOSMenuStates(int32_t list)
{
    fCArray<int32_t> check, uncheck, enable, disable;
    auto sort = [](bool yes, int32_t id, fCArray<int32_t>& ifYes, fCArray<int32_t>& ifNo) {
        (yes ? ifYes : ifNo).Add(id);
    };
    switch (list) {
    case kFileMenuList:
        sort(RebuildRecentMenu() == 0, kClearRecentCommand, disable, enable);
        sort(!gMenuHost || !gMenuHost->CanNewPainting(), MenuCommand(97), disable, enable);
        break;
    case kEditMenuList:
        sort(QueryDocumentWord(kMsgCanUndo, this) == 0, MenuCommand(106), disable, enable);
        sort(QueryDocumentWord(kMsgCanRedo, this) == 0, MenuCommand(107), disable, enable);
        sort(QueryDocumentWord(kMsgCanPaste, this) == 0, MenuCommand(364), disable, enable);
        break;
    case kToolsMenuList: {
        const int32_t current = QueryDocumentWord(kMsgCurrentToolID, this);
        for (int32_t tool = kFirstToolID; tool <= kLastToolID; ++tool) {
            if (tool != kUnlistedToolID)
                sort(tool == current, tool, check, uncheck);
        }
        break;
    }
    default:
        return kNoErr;
    }
    if (mOSMenuManager) {
        mOSMenuManager->CheckCommands(1, check, 0);
        mOSMenuManager->CheckCommands(0, uncheck, 0);
        mOSMenuManager->EnableCommands(1, enable, 0);
        mOSMenuManager->EnableCommands(0, disable, 0);
    }
    return kNoErr;
}
