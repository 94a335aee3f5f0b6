// The main window's root: building the interface, the interface messages and the
// save prompt's round trip.
#include "shell/CQLRBackdrop.h"

#include <algorithm>

#include "Fennik/App/CAppBase.h"
#include "Fennik/App/CWindowBase.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Widgets/WidgetLayoutInfo.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/document/DocumentText.h"
#include "painting/document/PaintingDocument.h"
#include "panes/CVL2MenuBar.h"
#include "panes/CVL2PopupManager.h"
#include "platform/Alert.h"
#include "shell/CQLRBackbone.h"
#include "shell/ShellMessages.h"
#include "stencils/CFrisketWidget.h"
#include "stencils/StencilMessages.h"
#include "tools/CToolBase.h"

namespace {

// The painting document's file type: its name and extension texts.
constexpr uint32_t kStrDocumentTypeName = 3000000002;
constexpr uint32_t kStrDocumentExtension = 3000000003;
constexpr eFileType kDocumentFileType = 23;
constexpr uint32_t kDocumentMacType = FourCC("QLPJ");

std::u16string_view View(const fCString& text)
{
    return std::u16string_view(text.data ? text.data : u"", size_t(text.length));
}

} // namespace

CQLRBackdrop::CQLRBackdrop()
{
    SetRolloverEnabled(1);
}

CQLRBackdrop::~CQLRBackdrop()
{
    if (gMenuHost == &mMenuHost)
        gMenuHost = nullptr;
    if (gPaneHost == &mPaneHost)
        gPaneHost = nullptr;
    delete mMenuBar;
    mMenuBar = nullptr;
    delete mPopupManager;
    mPopupManager = nullptr;
    if (CQLRBackbone* backbone = GetBackbone(); backbone && backbone->GetCursorManager() == &mCursorManager)
        backbone->SetCursorManager(nullptr);
    if (CQLRBackbone* backbone = GetBackbone(); backbone && backbone->GetFrisketManager() == &mFrisketManager)
        backbone->SetFrisketManager(nullptr);
    mFrisketManager.ReleaseGlyphCache();
    if (GetInterfaceTarget() == this)
        SetInterfaceTarget(nullptr);
}

CQLRBackbone* CQLRBackdrop::GetBackbone() const
{
    return dynamic_cast<CQLRBackbone*>(GetDocumentTarget());
}

error CQLRBackdrop::SetupInterface()
{
    gPaneHost = &mPaneHost;
    mCursorManager.SetRoot(this);
    mCursorManager.SetKeyMode(0);
    CQLRBackbone* backbone = GetBackbone();
    if (backbone)
        backbone->SetCursorManager(&mCursorManager);
    SendToDocumentTarget(kMsgInitialise, this, 0);

    mCanvasView = FindWidgetByID(kCanvasViewID);
    if (!mCanvasView)
        return kErrResourceNotFound;
    // The canvas view fills the window whatever its size.
    WidgetLayoutInfo& layout = mCanvasView->GetLayoutInfo();
    layout.width = 1.0f;
    layout.height = 1.0f;
    layout.widthRelative = 1;
    layout.heightRelative = 1;
    mCanvasView->SetPosition(0, 0, 0);
    mCanvasView->SetSize(GetRect().right - GetRect().left, GetRect().bottom - GetRect().top, 0);
    mCanvasView->SetOpaqueBlit(1);
    if (backbone) {
        if (error err = backbone->AttachCanvasView(mCanvasView))
            return err;
    }
    // The stencils float over the canvas view (or over widget 7 where the layout has one).
    mFrisketManager.Attach(this);
    if (!mFrisketManager.GetView())
        mFrisketManager.SetView(mCanvasView);
    MakeStencilMask();
    if (backbone) {
        backbone->SetFrisketManager(&mFrisketManager);
        if (CCanvas* canvas = backbone->GetCanvas())
            mFrisketManager.SetCanvas(canvas);
    }

    mHideNotice = FindWidgetByID(kHideNoticeID);
    if (!mHideNotice)
        return kErrResourceNotFound;
    mLayerNotice = FindWidgetByID(kLayerNoticeID);
    if (!mLayerNotice)
        return kErrResourceNotFound;

    gMenuHost = &mMenuHost;
    // The popup menus; without their layer the window has none.
    mPopupManager = new CVL2PopupManager;
    if (mPopupManager && mPopupManager->CreateWidget(this) != kNoErr) {
        delete mPopupManager;
        mPopupManager = nullptr;
    }
    mMenuBar = new CVL2MenuBar;
    if (!mMenuBar)
        return kErrObjectCreation;
    // Resources without the menus leave a window without them; every other failure
    // has been shown by the menu bar itself.
    if (error err = mMenuBar->CreateRootWidget(this, this); err == kErrResourceNotFound) {
        delete mMenuBar;
        mMenuBar = nullptr;
    } else if (err) {
        return err;
    }

    mDocumentType.mType = kDocumentFileType;
    mDocumentType.mName = DocumentText(kStrDocumentTypeName, u"Velmora Painting");
    mDocumentType.mExtensions = DocumentText(kStrDocumentExtension, u".vlm");
    mDocumentType.mMacType = kDocumentMacType;
    mDocumentType.mFlags = 1;

    QueryDocumentTarget(kMsgWheelPans, this, MessageArg(&mCanvasViewOption));
    if (CAppBase* app = GetAppBase())
        mTabletInput = app->GetTabletState() ? 1 : 0;
    SendToDocumentTarget(kMsgSelectTool, this, kStartToolID);
    return kNoErr;
}

error CQLRBackdrop::SetSize(int32_t width, int32_t height, int32_t update)
{
    if (error err = CBackdrop::SetSize(width, height, update))
        return err;
    if (mCanvasView) {
        mCanvasView->SetSize(width, height, 0);
        if (CQLRBackbone* backbone = GetBackbone(); backbone && backbone->GetCanvas())
            backbone->GetCanvas()->KeepViewInBounds(0);
        mCanvasView->Invalidate(update);
    }
    return kNoErr;
}

error CQLRBackdrop::QueryModified(int32_t& modified)
{
    modified = 0;
    return QueryDocumentTarget(kMsgModified, this, MessageArg(&modified));
}

error CQLRBackdrop::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    switch (id) {
    case kMsgAskToSave:
        return AskToSave(arg);
    case kMsgSaveAnswer:
        return SaveAnswer(int32_t(arg));
    case kMsgDontSaveAnswer:
        return DontSaveAnswer(int32_t(arg));
    case kMsgCancelAnswer:
        if (arg == kSaveReasonNew)
            mCommandPending = 0;
        return kNoErr;
    case kMsgTabletInput:
        if (int32_t* value = MessageArgPointer<int32_t>(arg)) {
            if (perform)
                mTabletInput = *value;
            else
                *value = mTabletInput;
        }
        break;
    case kMsgDocumentStateChanged:
        UpdateWindowTitle();
        break;
    case kMsgCountInterfaceSteps:
        if (int32_t* count = MessageArgPointer<int32_t>(arg))
            *count = mWordList.count;
        break;
    case kMsgSetInterfaceStep:
        if (const int32_t* pair = MessageArgPointer<const int32_t>(arg)) {
            if (pair[0] >= 0 && pair[0] < mWordList.count)
                mWordList[pair[0]] = pair[1];
        }
        break;
    case kMsgWindowResized:
        // The manager rebuilds the masks over the stencils into the new one.
        MakeStencilMask();
        break;
    default:
        break;
    }
    ForwardToReceivers(id, sender, arg, perform);
    return kNoErr;
}

void CQLRBackdrop::ForwardToReceivers(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    if (mMenuBar)
        mMenuBar->ProcessMessage(id, sender, arg, perform);
    mCursorManager.HandleMessage(id, sender, arg, perform);
    // The stencils come last; their errors end only their own work.
    mFrisketManager.HandleMessage(id, sender, arg, perform);
}

CFrisketWidget* CQLRBackdrop::AddFrisketAt(const fCPoint& place)
{
    CFrisketWidget* stencil = mFrisketManager.CreateFrisket(nullptr, kFrisketMasksAndGuides, place);
    if (stencil && !(place.x == -2 && place.y == -2))
        SendToDocumentTarget(kMsgRecordStencil, this, MessageArg(stencil));
    return stencil;
}

void CQLRBackdrop::MakeStencilMask()
{
    const CWidget* area = mCanvasView ? mCanvasView : this;
    if (mStencilMask.Create(std::max(area->Width(), 1), std::max(area->Height(), 1)) == kNoErr) {
        CImNav8 all(&mStencilMask);
        if (all.IsLocked())
            all.Fill(0);
        mFrisketManager.SetGuideMask(&mStencilMask);
    } else {
        mFrisketManager.SetGuideMask(nullptr);
    }
}

void CQLRBackdrop::UpdateWindowTitle()
{
    CQLRBackbone* backbone = GetBackbone();
    CWindowBase* window = GetRootWindow();
    if (!backbone || !window)
        return;
    const fCString& name = backbone->GetProjectInfo().name;
    if (!name.IsEmpty())
        window->SetWindowTitle(name);
}

// ---- the save prompt ----

error CQLRBackdrop::AskToSave(int64_t reason)
{
    if (error err = QueryModified(mSavedModified))
        return err;
    fCString name;
    if (CQLRBackbone* backbone = GetBackbone())
        name = backbone->GetProjectInfo().name;
    fCString title(u"Do you want to save the changes to \u201C");
    title.Append(name);
    title.AppendText(u"\u201D?");
    const fCString text(u"Your changes will be lost if you don\u2019t save them.");
    MessageID answer = 0;
    switch (platform::AskSaveChanges(View(title), View(text))) {
    case platform::SaveChoice::kSave:
        answer = kMsgSaveAnswer;
        break;
    case platform::SaveChoice::kDontSave:
        answer = kMsgDontSaveAnswer;
        break;
    case platform::SaveChoice::kCancel:
        answer = kMsgCancelAnswer;
        break;
    case platform::SaveChoice::kUnavailable:
        // Nothing could be asked: the command must not go on as if it had been.
        return kErrObjectCreation;
    }
    return SendToInterfaceTarget(answer, this, reason);
}

void CQLRBackdrop::Quit()
{
    if (CAppBase* app = GetAppBase())
        app->DoSystemQuit();
}

error CQLRBackdrop::SaveAnswer(int32_t reason)
{
    if (error err = SavePainting(0, nullptr, 0))
        return err;
    // A save cancelled in its dialog leaves the painting modified: the command asks
    // again rather than losing the changes.
    switch (reason) {
    case kSaveReasonQuit: {
        int32_t modified = 0;
        if (!QueryModified(modified) && !modified)
            Quit();
        return kNoErr;
    }
    case kSaveReasonOpen:
        return OpenPainting(nullptr, 0);
    case kSaveReasonNew:
        mCommandPending = 0;
        return NewPainting(0);
    case kSaveReasonOpenImage:
        mCommandPending = 0;
        return OpenImageAsPainting(0);
    case kSaveReasonUpdateQuit:
        mCommandPending = 0;
        SendToInterfaceTarget(kMsgUpdateInstall, this, 0);
        Quit();
        return kNoErr;
    default:
        return kNoErr;
    }
}

error CQLRBackdrop::DontSaveAnswer(int32_t reason)
{
    switch (reason) {
    case kSaveReasonUpdateQuit:
        mCommandPending = 0;
        SendToInterfaceTarget(kMsgUpdateInstall, this, 0);
        [[fallthrough]];
    case kSaveReasonQuit: {
        int32_t unmodified = 0;
        if (error err = SendToDocumentTarget(kMsgModified, this, MessageArg(&unmodified)))
            return err;
        Quit();
        return kNoErr;
    }
    case kSaveReasonOpen:
        return OpenPainting(nullptr, 1);
    case kSaveReasonNew:
        return NewPainting(1);
    case kSaveReasonOpenImage:
        return OpenImageAsPainting(1);
    default:
        return kNoErr;
    }
}
