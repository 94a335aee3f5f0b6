// The main window's root: building the interface, the panes it owns (made at set-up
// or on first use) and the stencils it shows.
#include "shell/CQLRBackdrop.h"

#include <algorithm>

#include "Fennik/App/CAppBase.h"
#include "Fennik/App/CAppMac.h"
#include "Fennik/Core/CAutoDelete.h"
#include "Fennik/Core/CBlitLock.h"
#include "Fennik/Core/CTimeStep.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Widgets/CImWidget.h"
#include "Fennik/Widgets/WidgetLayoutInfo.h"
#include "painting/canvas/CCanvas.h"
#include "painting/document/DocumentText.h"
#include "panes/CCleanBrush.h"
#include "panes/CColPick.h"
#include "panes/CNewFile.h"
#include "panes/CNumericEntry.h"
#include "panes/CSavePrompt.h"
#include "panes/CStringPrompt.h"
#include "panes/CVL2About.h"
#include "panes/CVL2Busy.h"
#include "panes/CVL2FloatingColour.h"
#include "panes/CVL2GrainPicker.h"
#include "panes/CVL2LayerStack.h"
#include "panes/CVL2MenuBar.h"
#include "panes/CVL2PaperControls.h"
#include "panes/CVL2PopupManager.h"
#include "panes/CVL2Progress.h"
#include "panes/CVL2ToolControls.h"
#include "panes/CVL2ToolPicker.h"
#include "panes/CVL2TraceControls.h"
#include "panes/CVL3FrisketPicker.h"
#include "panes/CVL3LayerInfo.h"
#include "panes/CVL3LayerTransformPanel.h"
#include "panes/CVL3SwatchFloater.h"
#include "panes/CVL3Toolbox.h"
#include "platform/EventLoop.h"
#include "platform/Input.h"
#include "shell/CQLRBackbone.h"
#include "shell/ShellMessages.h"
#include "stencils/CFrisketWidget.h"
#include "stencils/StencilMessages.h"
#include "update/CVL2Update.h"

namespace {

// The painting document's file type: its name and extension texts.
constexpr uint32_t kStrDocumentTypeName = 3000000002;
constexpr uint32_t kStrDocumentExtension = 3000000003;
constexpr eFileType kDocumentFileType = 23;
constexpr uint32_t kDocumentMacType = FourCC("QLPJ");

// The software cursors' image widgets.
constexpr int32_t kFirstCursorID = 30;
constexpr int32_t kLastCursorID = 42;

// The error texts of the panes made on first use.
constexpr uint32_t kStrAboutFailed = 3000000029;
constexpr uint32_t kStrUpdatePaneFailed = 3000000269;
constexpr uint32_t kStrFrisketPickerFailed = 3000000325;
constexpr uint32_t kStrTransformPanelFailed = 3000000389;
constexpr uint32_t kStrLayerInfoFailed = 3000000395;
constexpr uint32_t kStrFloatingColourFailed = 3000000034;

// The command line's word for starting with the default settings.
constexpr const char* kDefaultSettingsOption = "--default-settings";
// The space bar: the application's key code and its virtual key.
constexpr int32_t kSpaceBarKey = 143;
constexpr int32_t kSpaceBarVirtualKey = 49;

error BuildRootWidget(CVL2Pane* pane, CWidget* parent, fCCmdTarget* owner)
{
    return pane->CreateRootWidget(parent, owner);
}

template <typename T>
CVL2Pane* Allocate()
{
    return new T;
}

// The layer information pane of groups: its flag is set before set-up.
CVL2Pane* AllocateGroupInfo()
{
    auto* pane = new CVL3LayerInfo;
    if (pane)
        pane->SetGroupFlag(1);
    return pane;
}

// The menu bar makes the window's menus in its set-up. While the resources hold no
// layout for the in-window bar, that set-up alone is its build: the window keeps its
// menus.
error BuildMenuBar(CVL2Pane* pane, CWidget* parent, fCCmdTarget* owner)
{
    const error err = pane->CreateRootWidget(parent, owner);
    if (err == kErrResourceNotFound && !pane->GetRootWidget())
        return pane->Setup();
    return err;
}

// The panes' classes by slot. A slot without an allocator is a pane whose class does
// not exist yet: it joins here when it does.
std::array<sPaneFactory, kPaneSlotCount> DefaultFactories()
{
    std::array<sPaneFactory, kPaneSlotCount> factories;
    for (sPaneFactory& factory : factories)
        factory.build = BuildRootWidget;
    factories[kPaneProgress].allocate = Allocate<CVL2Progress>;
    factories[kPaneBusy].allocate = Allocate<CVL2Busy>;
    factories[kPaneAbout].allocate = Allocate<CVL2About>;
    factories[kPaneSavePrompt].allocate = Allocate<CSavePrompt>;
    factories[kPaneMenuBar] = {Allocate<CVL2MenuBar>, BuildMenuBar};
    factories[kPaneStringPrompt].allocate = Allocate<CStringPrompt>;
    factories[kPaneColourPicker].allocate = Allocate<CColPick>;
    factories[kPaneFloatingColour].allocate = Allocate<CVL2FloatingColour>;
    factories[kPaneGrainPicker].allocate = Allocate<CVL2GrainPicker>;
    factories[kPaneNumericEntry].allocate = Allocate<CNumericEntry>;
    factories[kPaneNewFile].allocate = Allocate<CNewFile>;
    factories[kPaneTraceControls].allocate = Allocate<CVL2TraceControls>;
    factories[kPanePaperControls].allocate = Allocate<CVL2PaperControls>;
    factories[kPaneToolbox].allocate = Allocate<CVL3Toolbox>;
    factories[kPaneUpdate].allocate = Allocate<CVL2Update>;
    factories[kPaneCleanBrush].allocate = Allocate<CCleanBrush>;
    factories[kPaneToolPicker].allocate = Allocate<CVL2ToolPicker>;
    factories[kPaneToolControls].allocate = Allocate<CVL2ToolControls>;
    factories[kPaneLayerStack].allocate = Allocate<CVL2LayerStack>;
    factories[kPaneLayerInfo].allocate = Allocate<CVL3LayerInfo>;
    factories[kPaneLayerInfoAlt].allocate = AllocateGroupInfo;
    factories[kPaneLayerTransform].allocate = Allocate<CVL3LayerTransformPanel>;
    factories[kPaneFrisketPicker].allocate = Allocate<CVL3FrisketPicker>;
    factories[kPaneSwatches].allocate = Allocate<CVL3SwatchFloater>;
    return factories;
}

// The panes of set-up, in their order, and whether each enters the pane list. The
// popup manager (before the tool box) joins when its class
// exists.
struct sSetupPane
{
    ePaneSlot slot;
    bool listed;
};
constexpr sSetupPane kFirstPanes[] = {{kPaneCleanBrush, true}};
constexpr sSetupPane kSecondPanes[] = {
    {kPaneBusy, false},        {kPaneProgress, false},  {kPaneColourPicker, true}, {kPaneToolPicker, true},
    {kPaneToolControls, true}, {kPaneLayerStack, true}, {kPaneMenuBar, true},      {kPaneToolbox, true},
};
// The hidden panes that start-up leaves to their first request (GetPaneBuilt): they
// are unlisted, show in front whenever they show, and read what they need as they
// are built.
constexpr ePaneSlot kPanesBuiltWhenAsked[] = {
    kPaneNewFile,      kPaneSavePrompt,   kPaneTraceControls, kPanePaperControls,
    kPaneStringPrompt, kPaneNumericEntry, kPaneGrainPicker,
};

// The order the destructor deletes the panes in.
constexpr ePaneSlot kDeleteOrder[] = {
    kPaneCleanBrush,    kPaneSavePrompt,    kPaneNewFile,       kPaneColourPicker,   kPaneMenuBar,
    kPaneTraceControls, kPanePaperControls, kPaneStringPrompt,  kPaneGrainPicker,    kPaneFloatingColour,
    kPaneToolPicker,    kPaneToolControls,  kPaneNumericEntry,  kPaneBusy,           kPaneProgress,
    kPaneAbout,         kPaneUpdate,        kPaneFrisketPicker, kPaneLayerTransform, kPaneLayerInfo,
    kPaneLayerInfoAlt,  kPaneLayerStack,    kPaneToolbox,       kPaneSwatches,
};
static_assert(std::size(kDeleteOrder) == kPaneSlotCount);

} // namespace

CQLRBackdrop::CQLRBackdrop() : mFactories(DefaultFactories())
{
    SetRolloverEnabled(1);
    // The root's own heartbeat keeps the cursor right.
    SetEventMask(kWidgetEventHeartbeat, 0);
    mFootprintRandom.SeedFromTime();
}

CQLRBackdrop::~CQLRBackdrop()
{
    if (gMenuHost == &mMenuHost)
        gMenuHost = nullptr;
    if (gFrisketPickerHost == &mFrisketPickerHost)
        gFrisketPickerHost = nullptr;
    for (ePaneSlot slot : kDeleteOrder) {
        delete mPanes[slot];
        mPanes[slot] = nullptr;
    }
    delete mPopupManager;
    mPopupManager = nullptr;
    if (gPaneHost == &mPaneHost)
        gPaneHost = nullptr;
    mFrisketManager.SetGuideMask(nullptr);
    delete mStencilMask;
    mStencilMask = nullptr;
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

CVL2MenuBar* CQLRBackdrop::GetMenuBar() const
{
    return static_cast<CVL2MenuBar*>(mPanes[kPaneMenuBar]);
}

bool CQLRBackdrop::StartWithDefaultSettings()
{
    if (platform::HasCommandLineOption(kDefaultSettingsOption))
        return true;
    if (auto* app = dynamic_cast<CAppMac*>(GetAppBase()); app && app->IsKeyDown(kSpaceBarKey))
        return true;
    // Before a window has had a key event, only the display server knows the keys.
    return platform::IsKeyHeldOnDisplay(kSpaceBarVirtualKey);
}

// ---- set-up ------------------------------------------------------------------------------------

error CQLRBackdrop::SetupInterface()
{
    gPaneHost = &mPaneHost;
    gMenuHost = &mMenuHost;
    gFrisketPickerHost = &mFrisketPickerHost;
    mCursorManager.SetRoot(this);
    mCursorManager.SetKeyMode(0);
    CQLRBackbone* backbone = GetBackbone();
    if (backbone)
        backbone->SetCursorManager(&mCursorManager);
    SendToDocumentTarget(kMsgInitialise, this, 0);

    mCanvasView = FindWidgetByID(kCanvasViewID);
    if (!mCanvasView)
        return kErrResourceNotFound;
    // The stencils float over the canvas view (or over widget 7 where the layout has one).
    mFrisketManager.Attach(this);
    mFrisketManager.SetHost(&mFrisketHost);
    if (!mFrisketManager.GetView())
        mFrisketManager.SetView(mCanvasView);
    // The canvas view fills the window whatever its size.
    WidgetLayoutInfo& layout = mCanvasView->GetLayoutInfo();
    layout.width = 1.0f;
    layout.height = 1.0f;
    layout.widthRelative = 1;
    layout.heightRelative = 1;
    mCanvasView->SetPosition(0, 0, 0);
    mCanvasView->SetSize(Width(), Height(), 0);
    mCanvasView->SetOpaqueBlit(1);
    if (backbone) {
        if (error err = backbone->AttachCanvasView(mCanvasView))
            return err;
    }
    RemakeStencilMask();
    if (backbone) {
        backbone->SetFrisketManager(&mFrisketManager);
        if (CCanvas* canvas = backbone->GetCanvas())
            mFrisketManager.SetCanvas(canvas);
    }

    // The cursors' hot spots are their layouts' positions.
    for (int32_t id = kFirstCursorID; id <= kLastCursorID; ++id) {
        CImWidget* cursor = CImWidget::NewFromRes(id);
        if (!cursor)
            continue;
        const WidgetLayoutInfo& place = cursor->GetLayoutInfo();
        if (AddCursor(cursor, fCPoint(int32_t(place.x), int32_t(place.y))) != kNoErr)
            delete cursor;
    }

    // The popup menus' layer; without it the window has none.
    if (!mPopupManager) {
        mPopupManager = new CVL2PopupManager;
        if (mPopupManager && mPopupManager->CreateWidget(this) != kNoErr) {
            delete mPopupManager;
            mPopupManager = nullptr;
        }
    }

    for (const sSetupPane& pane : kFirstPanes) {
        if (error err = CreatePane(pane.slot, nullptr, nullptr, pane.listed))
            return err;
    }

    mHideNotice = FindWidgetByID(kHideNoticeID);
    if (!mHideNotice)
        return kErrResourceNotFound;
    PrepareNotice(mHideNotice, kHideNoticeTime);

    if (error err = mSounds.LoadSounds())
        return err;

    for (const sSetupPane& pane : kSecondPanes) {
        error err = CreatePane(pane.slot, nullptr, nullptr, pane.listed);
        // Resources without the menus leave a window without them; every other
        // failure of the menu bar has been shown by the menu bar itself.
        if (err == kErrResourceNotFound && pane.slot == kPaneMenuBar && !mPanes[kPaneMenuBar])
            continue;
        if (err)
            return err;
    }

    mLayerNotice = FindWidgetByID(kLayerNoticeID);
    if (!mLayerNotice)
        return kErrResourceNotFound;
    PrepareNotice(mLayerNotice, kLayerNoticeTime);

    mSizeGrip = FindWidgetByID(kSizeGripID);
    if (mSizeGrip) {
        mSizeGrip->SetVisible(1, 0);
        mSizeGrip->BringToFront(0);
        mSizeGrip->SetLButtonDownProc(DragSizeGrip, this);
    }

    mDocumentType.mType = kDocumentFileType;
    mDocumentType.mName = DocumentText(kStrDocumentTypeName, u"Velmora Painting");
    mDocumentType.mExtensions = DocumentText(kStrDocumentExtension, u".vlm");
    mDocumentType.mMacType = kDocumentMacType;
    mDocumentType.mFlags = 1;

    QueryDocumentTarget(kMsgWheelPans, this, MessageArg(&mCanvasViewOption));
    if (CAppBase* app = GetAppBase())
        mTabletInput = app->GetTabletState() ? 1 : 0;
    // The preferences reader reads the file unless the default settings were asked for.
    mDefaultSettings = StartWithDefaultSettings() ? 1 : 0;
    if (!mDefaultSettings)
        LoadPreferences();
    SendToDocumentTarget(kMsgSelectTool, this, mStartToolID);
    // The settings as they start: a save writes back only what changed from here
    // (with the defaults asked for, the whole set, as the painter chose to start over).
    if (!mDefaultSettings)
        TakePreferencesBase(PreferencesPath(false));
    return kNoErr;
}

void CQLRBackdrop::PrepareNotice(CWidget* notice, float time)
{
    // Without its time step the notice shows and never fades.
    if (auto* step = new CTimeStep(time, time, 1.0f, 1.0f, 1)) {
        step->mMode = kEaseLinear;
        if (!notice->SetUserObject(0, step))
            delete step;
    }
    notice->SetHeartbeatProc(NoticeHeartbeat, this);
}

// ---- panes -------------------------------------------------------------------------------------

error CQLRBackdrop::CreatePane(ePaneSlot slot, CWidget* parent, fCCmdTarget* owner, bool listed)
{
    const sPaneFactory& factory = mFactories[slot];
    if (!factory.allocate)
        return kNoErr;
    CVL2Pane*& pane = mPanes[slot];
    pane = factory.allocate();
    if (!pane)
        return kErrObjectCreation;
    CAutoDelete<CVL2Pane> guard(&pane);
    if (error err = factory.build(pane, parent, owner)) {
        // A root widget left in the tree would call back into the deleted pane.
        if (CWidget* root = pane->GetRootWidget(); root && root->GetParent())
            root->GetParent()->DeleteChild(root, 0);
        return err;
    }
    if (listed)
        AddToPaneList(pane);
    guard.Disarm();
    return kNoErr;
}

void CQLRBackdrop::AddToPaneList(CVL2Pane* pane)
{
    // The two lists go together: a widget that could not be listed leaves its pane
    // out too, so an index of one is an index of the other.
    if (mRootWidgets.Add(pane->GetRootWidget()) != kNoErr)
        return;
    if (mPaneList.Add(pane) != kNoErr)
        mRootWidgets.RemoveAt(mRootWidgets.count - 1, 1);
}

void CQLRBackdrop::ShowPaneError(uint32_t textID, bool report)
{
    const fCString text = DocumentText(textID, u"The panel could not be opened.");
    if (report) {
        ReportError(kErrObjectCreation, text.ToSystemText());
    } else if (CAppBase* app = GetAppBase()) {
        app->ShowErrorMessage(kErrObjectCreation, text);
    }
}

CVL2Pane* CQLRBackdrop::GetPaneBuilt(ePaneSlot slot)
{
    if (!mPanes[slot] && std::find(std::begin(kPanesBuiltWhenAsked), std::end(kPanesBuiltWhenAsked), slot) !=
                             std::end(kPanesBuiltWhenAsked))
        EnsurePane(slot, nullptr, nullptr, 0, true);
    return mPanes[slot];
}

bool CQLRBackdrop::EnsurePane(ePaneSlot slot, CWidget* parent, fCCmdTarget* owner, uint32_t textID,
                              bool report)
{
    if (mPanes[slot])
        return true;
    // A pane whose class does not exist yet is simply not there.
    if (!mFactories[slot].allocate)
        return false;
    if (CreatePane(slot, parent, owner, slot == kPaneFrisketPicker) != kNoErr) {
        ShowPaneError(textID, report);
        return false;
    }
    return true;
}

error CQLRBackdrop::ShowAbout()
{
    if (EnsurePane(kPaneAbout, nullptr, nullptr, kStrAboutFailed, false)) {
        if (error err = mPanes[kPaneAbout]->Show(1, 1, 0, nullptr); err && err != kErrHandled)
            ShowPaneError(kStrAboutFailed, false);
    }
    return kNoErr;
}

error CQLRBackdrop::CreateUpdatePane()
{
    if (mPanes[kPaneUpdate])
        return kNoErr;
    return EnsurePane(kPaneUpdate, nullptr, nullptr, kStrUpdatePaneFailed, false) ? kNoErr
                                                                                  : kErrObjectCreation;
}

error CQLRBackdrop::ShowUpdatePane()
{
    if (CreateUpdatePane() == kNoErr)
        mPanes[kPaneUpdate]->Show(1, 1, 0, nullptr);
    return kNoErr;
}

error CQLRBackdrop::ShowLayerTransformPanel(int32_t arg)
{
    if (EnsurePane(kPaneLayerTransform, this, this, kStrTransformPanelFailed, true)) {
        if (error err = mPanes[kPaneLayerTransform]->Show(1, 1, arg, nullptr); err && err != kErrHandled)
            ShowPaneError(kStrFrisketPickerFailed, true);
    }
    return kNoErr;
}

error CQLRBackdrop::ShowLayerInfo(int32_t arg, CVL2Pane* newOwner, const fCPoint& place)
{
    if (EnsurePane(kPaneLayerInfo, this, this, kStrLayerInfoFailed, true)) {
        if (auto* info = dynamic_cast<CVL3LayerInfo*>(mPanes[kPaneLayerInfo]))
            info->PlaceAtPoint(place, 0);
        mPanes[kPaneLayerInfo]->Show(0, 1, arg, newOwner);
    }
    return kNoErr;
}

error CQLRBackdrop::ShowLayerInfoAlt(int32_t arg, CVL2Pane* newOwner, const fCPoint& place)
{
    if (EnsurePane(kPaneLayerInfoAlt, this, this, kStrLayerInfoFailed, true)) {
        if (auto* info = dynamic_cast<CVL3LayerInfo*>(mPanes[kPaneLayerInfoAlt]))
            info->PlaceAtPoint(place, 0);
        mPanes[kPaneLayerInfoAlt]->Show(0, 1, arg, newOwner);
    }
    return kNoErr;
}

error CQLRBackdrop::ShowFrisketPicker()
{
    if (!EnsurePane(kPaneFrisketPicker, this, this, kStrFrisketPickerFailed, true))
        return kNoErr;
    CVL2Pane* picker = mPanes[kPaneFrisketPicker];
    if (picker->IsVisible())
        picker->Hide(1, 1, 0);
    else
        picker->Show(1, 1, 0, nullptr);
    return kNoErr;
}

error CQLRBackdrop::AddFloatingColour(CWidget* source, CPixel* colour, fCCmdTarget* newOwner)
{
    if (!mPanes[kPaneFloatingColour]) {
        if (!mFactories[kPaneFloatingColour].allocate)
            return kNoErr;
        if (error err = CreatePane(kPaneFloatingColour, nullptr, nullptr, false)) {
            if (err == kErrObjectCreation)
                ShowPaneError(kStrFloatingColourFailed, false);
            return err;
        }
    }
    CVL2Pane* pane = mPanes[kPaneFloatingColour];
    fCPoint centre;
    if (!source) {
        centre = fCPoint((GetRect().left + GetRect().right) / 2, (GetRect().top + GetRect().bottom) / 2);
    } else {
        const fCRect& rect = source->GetRect();
        centre = fCPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        if (CWidget* parent = source->GetParent())
            parent->LocalToRoot(centre);
    }
    if (CWidget* root = pane->GetRootWidget())
        root->SetPosition(centre.x - root->Width() / 2, centre.y - root->Height() / 2, 0);
    const uint32_t word = colour ? uint32_t(*colour) : 0;
    pane->Show(1, 1, int64_t(word), newOwner);
    // The press that opened the pane goes on as its drag.
    if (auto* floating = dynamic_cast<CVL2FloatingColour*>(pane))
        floating->TrackColourDrag();
    return kNoErr;
}

error CQLRBackdrop::HideFloatingColour()
{
    CVL2Pane* pane = mPanes[kPaneFloatingColour];
    if (!pane)
        return kErrHandled;
    pane->Hide(1, 1, 0);
    return kNoErr;
}

// ---- stencils ----------------------------------------------------------------------------------

error CQLRBackdrop::ShowAllFriskets(int32_t show)
{
    SendToDocumentTarget(kMsgRecordStencils, this, 0);
    const int32_t count = mFrisketManager.GetFrisketCount();
    if (count == 0)
        return kNoErr;
    CBlitLock lock(this);
    for (int32_t i = 0; i < count; ++i) {
        CFrisketWidget* stencil = mFrisketManager.GetFrisket(i);
        if (!stencil)
            return kNoErr;
        stencil->SetVisible(show ? 1 : 0, 0);
    }
    lock.Restore();
    Update();
    return kNoErr;
}

CFrisketWidget* CQLRBackdrop::AddFrisketAt(const fCPoint& place)
{
    CFrisketWidget* stencil = mFrisketManager.CreateFrisket(nullptr, kFrisketMasksAndGuides, place);
    if (stencil && !(place.x == -2 && place.y == -2))
        SendToDocumentTarget(kMsgRecordStencil, this, MessageArg(stencil));
    return stencil;
}
