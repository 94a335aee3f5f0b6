#pragma once

#include <array>
#include <cstdint>

#include "Fennik/Core/CRandomState.h"
#include "Fennik/Core/CTimer.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCRect.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Files/fCFTypeList.h"
#include "Fennik/Files/fSharedSettings.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Widgets/CBackdrop.h"
#include "shell/CQLRSound.h"
#include "shell/FrisketInterfaceHost.h"
#include "shell/InterfaceHosts.h"
#include "stencils/CVL3FrisketManager.h"
#include "tools/CVL2CursorManager.h"

class CQLRBackbone;
class CVL2MenuBar;
class CVL2PopupManager;
class CVL2Pane;
class fCFRef;
struct CProjectInfo;
class fCStream;
struct CPixel;

// Widget ids of the main window's layout that the root keeps.
enum : int32_t
{
    kCanvasViewID = 5,
    kHideNoticeID = 3,
    kLayerNoticeID = 11,
    kSizeGripID = 54100,
};

// The panes the root owns, one slot each: first those set-up makes, then those made
// on first use. A slot stays null while its pane's class does not exist (its factory
// has no allocator): set-up skips it and the messages pass it by.
enum ePaneSlot : int32_t
{
    kPaneCleanBrush,
    kPaneNewFile,
    kPaneBusy,
    kPaneProgress,
    kPaneSavePrompt,
    kPaneColourPicker,
    kPaneToolPicker,
    kPaneToolControls,
    kPaneLayerStack,
    kPaneTraceControls,
    kPanePaperControls,
    kPaneMenuBar,
    kPaneStringPrompt,
    kPaneNumericEntry,
    kPaneGrainPicker,
    kPaneToolbox,
    kPaneFloatingColour,
    kPaneAbout,
    kPaneUpdate,
    kPaneFrisketPicker,
    kPaneLayerTransform,
    kPaneLayerInfo,
    kPaneLayerInfoAlt,
    kPaneSwatches,
    kPaneSlotCount
};

// What a key does in the main window (CQLRBackdrop::KeyAction). value is the tool id,
// the message's argument, or the step's sign and size.
enum class eKeyAction : int32_t
{
    kNotHandled,      // the key is not the root's: the toolkit goes on with it
    kNothing,         // taken, nothing done
    kSelectTool,      // value: the tool id
    kSend,            // the message with value, to the controller
    kSendResult,      // the same, its result answered
    kToggleInterface, // Return, and Escape while the interface is hidden
    kOpenImage,       // open an image as a painting
    kTuckPanes,       // the panes slide to their other side and back
    kExport,          // export the painting
    kNewPainting,     // a new painting
    kOpenPainting,    // open a painting
    kSavePainting,    // save the painting
    kPrint,           // the arrow cursor, then print
    kLayerTransform,  // the current layer's transform panel
    kLoadTracing,     // load a tracing image
    kUpdatePane,      // the update pane
    kCopyLayer,       // copy the current layer
    kTogglePointer,   // the pointer instead of the brush outline, and back
    kHoldMirror,      // value 0 horizontal (H), 1 vertical (V): mirrored while held
    kStartFootprints, // the footprint walk starts after two seconds
    kQuit,            // the application's quit
    kFrisketPicker,   // the stencil picker
    kAbout,           // the about box
    kSwatches,        // the swatch palette shown, or hidden when it is shown
    kToolSize,        // value: the step in hundredths (-10, -1, 1, 10)
    kToolProperty,    // the same for the tool's property 3000000160
    kOpenManual,      // the manual
    kTurnView,        // value: +1 or -1 step of 1/72 turn, coalesced
    kZoomView,        // value: +1 or -1 step of 0.04, coalesced
};
struct sKeyAction
{
    eKeyAction action = eKeyAction::kNotHandled;
    int64_t value = 0;
    MessageID message = 0; // kSend and kSendResult
};
// What decides between a key's actions: the Command key held alone (not the control
// character a letter with Control gives, which the table treats as Command too),
// Shift, Option, the interface hidden, and the interface language's string id.
struct sKeyConditions
{
    int32_t commandKey = 0;
    int32_t shift = 0;
    int32_t option = 0;
    int32_t interfaceHidden = 0;
    int32_t language = 0;
    // Escape closes the stencil picker while it shows, as the other panes' Escape.
    int32_t stencilPickerShown = 0;
};

// How a slot's pane is made: allocated (null while its class does not exist; a null
// answer is out of memory) and built into its parent and owner (null: the window
// root and no owner). Tests give fakes.
struct sPaneFactory
{
    CVL2Pane* (*allocate)() = nullptr;
    error (*build)(CVL2Pane* pane, CWidget* parent, fCCmdTarget* owner) = nullptr;
};

// The root widget of the main window and the interface target: it builds the
// interface (cursors, the panes in their fixed order, the notices, the size grip,
// the document type) and owns the panes, the cursor manager and the stencil manager;
// it handles the interface messages and passes every one on to its receivers in
// one fixed order (CQLRBackdropMessages.cpp); it hides and shows the interface, moves
// panes out from under the brush and fades its notices (CQLRBackdropVisibility.cpp);
// it keeps the painting in place when the window is resized, drags the size grip and
// keeps the window title (CQLRBackdropWindow.cpp); and it carries the document
// commands (CQLRBackdropDocuments.cpp). Main thread only.
class CQLRBackdrop : public CBackdrop
{
public:
    static constexpr int32_t kStartToolID = 4900;
    // The notices' time steps start here: opaque for 2000 and 1500 ms, then a fade of
    // 255 ms.
    static constexpr float kHideNoticeTime = 2255.0f;
    static constexpr float kLayerNoticeTime = 1755.0f;
    // The size grip's smallest window side.
    static constexpr int32_t kMinGripSide = 200;
    // Below this side the root takes kMinRootSide.
    static constexpr int32_t kMinRootSide = 30;

    CQLRBackdrop();
    // Deletes the panes in their fixed order, then the stencil mask.
    ~CQLRBackdrop() override;

    // Builds the interface: the controller's initialisation, the canvas view (filling
    // the window), cursors 30 to 42, the panes, the notices with their time steps, the
    // size grip, the document type, the canvas view option, the tablet flag, the
    // preferences (unless the space bar is held or the default settings were asked
    // for) and the start tool. kErrResourceNotFound without the canvas view or a
    // notice, kErrObjectCreation for a pane that cannot be allocated, a pane's build
    // error; the panes built before a failure stay.
    error SetupInterface() override;
    // Width and height below 31 become 30. The stencil mask is remade at the new size
    // (the old one stays when the new one cannot be made: kErrOutOfMemory, and the
    // panes are not told), the painting keeps its place under the view's centre, and
    // every pane of the pane list hears kMsgWindowResized with the old size.
    error SetSize(int32_t width, int32_t height, int32_t update) override;
    using CBackdrop::SetSize;
    // The interface root's own messages, then the forwarding to its receivers.
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;
    // Keeps the pointer's cursor right: over a stencil that answers 0 to the cursor
    // query, the canvas view's cursor; then a step of the footprint walk.
    error OnHeartbeat() override;

    // ---- keys and the mouse (CQLRBackdropInput.cpp) ----
    // The keyboard shortcuts: a key no pane took. While the footprints run, a key
    // only stops them. A key the table does not name leaves out null (not handled).
    // Returns 0, or the result of Return's, the zoom keys' and the document commands'
    // actions.
    error OnKeyDown(CWidget*& out, int32_t key) override;
    // The base's dispatch (a click outside the top modal pane reaches it as
    // kMsgModalLButtonOutside); a press on the canvas view stops the footprints.
    error DispatchLButtonDown(CWidget*& out, fCPoint& point) override;
    // 1 over the canvas view, where the right-click emulation stays off.
    int32_t DisableRightClickHelper() override;
    // The key table: what a key code (the framework's; 0xDF, the German sharp s, as
    // -33 or 223) does under the conditions.
    static sKeyAction KeyAction(int32_t key, const sKeyConditions& conditions);
    // The view steps summed by the rotate and zoom keys and not yet applied.
    static float GetTurnAccumulator();
    static float GetZoomAccumulator();

    // ---- footprints (CQLRBackdropFootprints.cpp) ----
    // Command-K: waiting (1) for two seconds, then walking (2); nothing unless off.
    void StartFootprints();
    // Pointer input on the canvas: when running, off and the window redrawn.
    void StopFootprints();
    // One step, from the heartbeat while the state is not 0.
    error DrawFootprints();
    int32_t GetFootprintState() const { return mFootprintState; }
    const fCRPoint& GetWalkStart() const { return mWalkStart; }
    const fCRPoint& GetWalkEnd() const { return mWalkEnd; }
    float GetWalkProgress() const { return mWalkProgress; }
    int32_t GetFootprintPicture() const { return mFootprintPicture; }
    CRandomState& GetFootprintRandom() { return mFootprintRandom; }
    // The window's rectangle the last print changed (empty before one).
    const fCRect& GetLastFootprintRect() const { return mLastFootprintRect; }

    // ---- panes ----
    CVL2Pane* GetPane(ePaneSlot slot) const { return mPanes[size_t(slot)]; }
    // Replaces how a slot's pane is made; used before set-up or the first request.
    void SetPaneFactory(ePaneSlot slot, const sPaneFactory& factory) { mFactories[size_t(slot)] = factory; }
    // The panes made on first use, each answering 0: a failure is shown and leaves
    // the slot empty for the next request.
    error ShowAbout();
    error CreateUpdatePane();
    error ShowUpdatePane();
    error ShowLayerTransformPanel(int32_t arg);
    // The pane of a slot that start-up leaves unbuilt because nothing shows it then
    // (the new-painting pane, the prompts, the paper and tracing panes, the grain
    // picker): built at this first request, so start-up does not pay for it. Null
    // when its class does not exist or its build failed (reported; the next request
    // tries again).
    CVL2Pane* GetPaneBuilt(ePaneSlot slot);
    // Whether the slot has a class to build its pane from.
    bool HasPaneClass(ePaneSlot slot) const { return mFactories[size_t(slot)].allocate != nullptr; }
    error ShowLayerInfo(int32_t arg, CVL2Pane* newOwner, const fCPoint& place);
    error ShowLayerInfoAlt(int32_t arg, CVL2Pane* newOwner, const fCPoint& place);
    // Shows the stencil picker, or hides it when it is visible.
    error ShowFrisketPicker();
    // The swatch palette, made on first use: shown, or hidden when it is shown
    // (SwatchHosts.cpp).
    error ToggleSwatches();
    // Shows the floating colour centred on the source widget (null: on the window)
    // and hands it the drag. The pane's build error, or 0.
    error AddFloatingColour(CWidget* source, CPixel* colour, fCCmdTarget* newOwner);
    // kErrHandled when the floating colour was never made.
    error HideFloatingColour();
    // The paper controls for a layer (-1: the current one) with newOwner as the pane
    // told when the paper is applied; the grain picker at a point of the window
    // (CQLRBackdropPapers.cpp). The pane's error; kErrObjectCreation without it.
    error ShowPaperControls(int32_t layer, fCCmdTarget* newOwner);
    error ShowGrainPicker(const fCPoint& corner, fCCmdTarget* newOwner);

    // ---- stencils ----
    // Shows (non-zero) or hides every stencil under one blit lock, after asking the
    // controller to record them.
    error ShowAllFriskets(int32_t show);
    // A ruler in mode 1 at a point of the stencils' view ((-1, -1): the manager's
    // choice, (-2, -2): the pointer), recorded for undo unless it is laid at the
    // pointer (the placing drag records it); null when none was made.
    CFrisketWidget* AddFrisketAt(const fCPoint& place);

    // ---- visibility (CQLRBackdropVisibility.cpp) ----
    // Hides every visible pane of the pane list and shows the hide notice; refused
    // while panes are closed (ShowPanes 0) or the interface is hidden already.
    error HideInterface(int32_t update);
    // Brings back the hidden panes that have content and the size grip; refused while
    // panes are closed or the interface is not hidden.
    error ShowInterface(int32_t update);
    error ToggleInterface(int32_t update);
    // While the interface is hidden, a pane that would show itself registers instead:
    // ShowInterface then shows it.
    void RegisterPane(CVL2Pane* pane);
    // show 0 closes the visible panes of the pane list and hides the grip; non-zero
    // opens the closed ones again.
    error ShowPanes(int32_t show, int32_t animate, int32_t update);
    // The pane rectangles of a stroke, in the canvas view's coordinates.
    error RecalcPaneRects();
    // Hides the root widgets whose rectangle holds the point (canvas view coordinates)
    // until the stroke ends; nothing while the interface is hidden.
    error HidePanesUnderPoint(const fCPoint& point);
    error HidePaneWidget(int32_t index);
    error RestoreAutoHiddenPanes();
    // Shows the layer notice for 1.5 s unless it is showing.
    error ShowLayerNotice();
    // The heartbeat of both notices: their opacity follows their time step.
    static error NoticeHeartbeat(void* user, CWidget* notice);
    int32_t IsInterfaceHidden() const { return mInterfaceHidden; }
    const fCArray<CVL2Pane*>& GetPaneList() const { return mPaneList; }
    const fCArray<fCRect>& GetPaneRects() const { return mPaneRects; }

    // ---- window (CQLRBackdropWindow.cpp) ----
    // Switches the main window between filling the screen and 90 % of the root
    // (1024 x 768 above 1024 wide).
    error SetDefaultWindowSize();
    // The size grip's drag: the window follows the pointer, at least kMinGripSide a
    // side, until the primary button is released.
    static error DragSizeGrip(void* user, CWidget* grip, CWidget*& out, fCPoint& point);
    // The title: the painting's name, else the product name, else "Velmora".
    error UpdateWindowTitle();
    fCString ComposeWindowTitle() const;

    // ---- help and web pages (CQLRBackdropMessages.cpp) ----
    // The manual: in the language folder, in the resources folder, or the fixed
    // "Resources:Velmora 2 Manual.pdf"; an alert names what is missing.
    void OpenManual();
    void OpenHelpFile();
    void OpenWebPage();
    void OpenWebLink();

    // ---- document commands ----
    // Each answers 0 when it ended (cancelled, done, or its error shown) or the error
    // it could not show. skipPrompt 1: the painting's changes are not asked about.
    error NewPainting(int32_t skipPrompt);
    error OpenPainting(const fCString* file, int32_t skipPrompt);
    // The alert for the painting of path that did not open with the error: none for
    // kErrHandled and kErrCancelled; not found for a file that is not there (or
    // kErrFileNotFound), whatever the error; else the error's title with the cause:
    // damaged or of a later version, the tracing image that needs more memory than is
    // free (as the controller's last open noted it), or that it could not be opened.
    static void ShowOpenError(error err, const fCString& path);
    error SavePainting(int32_t saveAs, const fCString* file, int32_t flag);
    error ExportImage();
    error OpenImageAsPainting(int32_t skipPrompt);
    error LoadTracingImage();
    // After a failed tracing load: the size refusal shown, true; false when it was none.
    bool ShowTracingRefusal(error err) const;
    // After a failed tracing load: its alert, the size refusal or why it failed
    // (nothing for 0 and kErrHandled).
    void ShowTracingFailure(error err) const;
    // The folder (ending in '/') the open dialog of a picture opened as a painting
    // starts in: that of the last picture chosen there, kept over restarts in the
    // preferences; empty (the home folder) when there is none or it is gone.
    fCString PictureDialogFolder() const;
    const fCString& GetPictureFolder() const { return mPictureFolder; }
    void SetPictureFolder(const fCString& folder) { mPictureFolder = folder; }

    CVL2CursorManager& GetCursorManager() { return mCursorManager; }
    // Whether panes show and hide with a transition (on at first).
    int32_t AreTransitionsEnabled() const { return mTransitionsEnabled; }
    void SetTransitionsEnabled(int32_t enabled) { mTransitionsEnabled = enabled; }
    // The modal panes shown: adds delta, answers the new count.
    int32_t ChangeModalCount(int32_t delta) { return mModalCount += delta; }
    int32_t GetModalCount() const { return mModalCount; }
    // The in-window menu bar pane, which owns the window's menu bar; null when the
    // resources hold no menus.
    CVL2MenuBar* GetMenuBar() const;
    // The window's popup menus; null when their layer could not be made.
    CVL2PopupManager* GetPopupManager() const { return mPopupManager; }
    CWidget* GetCanvasView() const { return mCanvasView; }
    CWidget* GetHideNotice() const { return mHideNotice; }
    CWidget* GetLayerNotice() const { return mLayerNotice; }
    CWidget* GetSizeGrip() const { return mSizeGrip; }
    CVL3FrisketManager& GetFrisketManager() { return mFrisketManager; }
    // The guide mask of the stencils: the root's size, remade with the window.
    CImage8* GetStencilMask() const { return mStencilMask; }
    const fCFTypeList::sCustomFileType& GetDocumentType() const { return mDocumentType; }
    int32_t IsCommandPending() const { return mCommandPending; }
    void SetCommandPending(int32_t pending) { mCommandPending = pending; }
    // The modified flag saved when the save prompt or the new-painting pane opened.
    int32_t GetSavedModified() const { return mSavedModified; }
    void SetSavedModified(int32_t modified) { mSavedModified = modified; }
    // The new-painting pane's size unit (0..3), kept in the preferences.
    int32_t GetSizeUnit() const { return mSizeUnit; }
    void SetSizeUnit(int32_t unit) { mSizeUnit = unit; }
    int32_t GetTabletInput() const { return mTabletInput; }
    int32_t GetCanvasViewOption() const { return mCanvasViewOption; }
    int32_t GetStartToolID() const { return mStartToolID; }
    // 1 when set-up found the space bar held or "--default-settings": the preferences
    // file is not read.
    int32_t IsUsingDefaultSettings() const { return mDefaultSettings; }
    // The controller this root works with (the document target when it is one).
    CQLRBackbone* GetBackbone() const;
    // The name proposed for a painting's file: the project's name with the document
    // extension.
    fCString ProposedDocumentName(const fCString& projectName) const;
    // The folder (ending in '/') the save dialogs open in for a project: its file's,
    // else that of the picture last opened as a painting or of the last save, else
    // the documents folder; empty when there is none of them.
    fCString SaveDialogFolder(const CProjectInfo& project) const;

    // ---- preferences (CQLRBackdropPreferences.cpp) ----
    // The settings file: "Velmora.prs" in the folder named by text 3000000001 in
    // "Quorvane" in the preferences folder. Empty when the preferences folder or the
    // text is missing; with create, the two folders are made when missing (empty when
    // that fails).
    static fCString PreferencesPath(bool create);
    // Written at every quit that goes on: 0 also when nothing could be written (a
    // failed write keeps the previous file), else the first failing query's code.
    // Only what this copy changed since it read the file goes over what the file
    // holds then (fCSharedSettings), so two copies running at once keep both's.
    error SavePreferences();
    // Read once at set-up: 2 when the file cannot be opened, else 0.
    error LoadPreferences();
    // The same for a given file, and the items themselves on a stream. The file is
    // written beside its place and renamed over it only once complete.
    error SavePreferencesTo(const fCString& path);
    error LoadPreferencesFrom(const fCString& path);
    // Takes the settings as they are now as what this copy read from the file at
    // path: what a later save counts as unchanged.
    void TakePreferencesBase(const fCString& path);
    error WritePreferences(fCStream* stream);
    error ReadPreferences(fCStream* stream);
    int32_t AreSoundsEnabled() const { return mSoundsEnabled; }
    void SetSoundsEnabled(int32_t enabled) { mSoundsEnabled = enabled; }
    int32_t GetRootOption() const { return mRootOption; }
    void SetRootOption(int32_t option) { mRootOption = option; }
    void SetCanvasViewOption(int32_t option) { mCanvasViewOption = option; }
    const fCArray<fCString>& GetStencilPaths() const { return mStencilPaths; }
    fCArray<fCString>& GetStencilPaths() { return mStencilPaths; }

    // The preferences file is read at set-up unless this answers true: the space bar
    // held (in the window's key state or, under X11, the server's), or the command
    // line's "--default-settings".
    static bool StartWithDefaultSettings();

private:
    // One pane of set-up or of a first request: allocated into its slot under a
    // guard, built, and entered into the pane list when listed. 0 when its class does
    // not exist yet.
    error CreatePane(ePaneSlot slot, CWidget* parent, fCCmdTarget* owner, bool listed);
    // A first request's pane: made when missing; its failure shown with the text id
    // (through the application's alert, or ReportError when report is set).
    bool EnsurePane(ePaneSlot slot, CWidget* parent, fCCmdTarget* owner, uint32_t textID, bool report);
    void ShowPaneError(uint32_t textID, bool report);
    // Appends the pane and its root widget to the pane lists; failures are skipped.
    void AddToPaneList(CVL2Pane* pane);
    // A notice's time step and heartbeat.
    void PrepareNotice(CWidget* notice, float time);
    static void RestartNotice(CWidget* notice, float time);

    // The save prompt's round trip: the question, and the answers that resume the
    // command that raised it.
    error AskToSave(int64_t reason);
    // Shows the save prompt pane with the reason; until that pane exists, the
    // platform's question, whose answer comes back as the pane's would.
    error RaiseSavePrompt(int64_t reason);
    error SaveAnswer(int32_t reason);
    error DontSaveAnswer(int32_t reason);
    void Quit();
    // The painting's modified flag, through the controller; its error when the query
    // fails.
    error QueryModified(int32_t& modified);
    // Forwards the message to every receiver the root owns, in the fixed order.
    void ForwardToReceivers(MessageID id, void* sender, int64_t arg, int32_t perform);
    // The panes tuck away or come back (Tab).
    void TuckPanes();
    // Mirrors the view while H (0) or V (1) is held.
    void HoldMirror(int32_t vertical);
    // The rotate (F13, F14) and zoom (F15, F16) keys: summed while more presses of
    // the pair wait, applied by the last.
    error CoalescedViewKey(int32_t turn, int32_t step);
    // Tool size (0xFF000027) or property 3000000160 by hundredths, held to 0..1.
    void StepToolValue(bool property, int32_t hundredths);

    // A new stencil mask of the root's size, taking the old one's place only once it
    // exists; kErrOutOfMemory keeps the old one.
    error RemakeStencilMask();
    // The document type list of the open and save dialogs: the painting document only.
    error MakeDocumentTypeList(fCFTypeList& list) const;
    // The offset of the view's centre from the canvas view's position (kMsgViewPosition).
    bool ViewCentreOffset(fCPoint& offset) const;

    CVL2CursorManager mCursorManager;
    CVL3FrisketManager mFrisketManager;
    int32_t mSoundsEnabled = 1;
    CQLRSound mSounds{mSoundsEnabled};
    CBackdropMenuHost mMenuHost{*this};
    CBackdropPaneHost mPaneHost{*this};
    CBackdropFrisketHost mFrisketHost{*this};
    CBackdropFrisketPickerHost mFrisketPickerHost{*this};
    std::array<CVL2Pane*, kPaneSlotCount> mPanes{};
    std::array<sPaneFactory, kPaneSlotCount> mFactories;
    // The window's popup menus; null when their layer could not be made.
    CVL2PopupManager* mPopupManager = nullptr;
    fCFTypeList::sCustomFileType mDocumentType;
    fCString mPendingOpen;
    // The folder of the picture last opened as a painting or of the last save.
    fCString mLastFolder;
    // The folder of the picture last chosen to open as a painting.
    fCString mPictureFolder;
    fCArray<CVL2Pane*> mPaneList;
    fCArray<CWidget*> mRootWidgets;
    fCArray<fCRect> mPaneRects;
    fCArray<CWidget*> mAutoHidden;
    fCArray<CVL2Pane*> mHiddenPanes;
    fCArray<CVL2Pane*> mClosedPanes;
    fCArray<fCString> mStencilPaths;
    fCArray<int32_t> mWordList;
    CWidget* mCanvasView = nullptr;
    CWidget* mHideNotice = nullptr;
    CWidget* mLayerNotice = nullptr;
    CWidget* mSizeGrip = nullptr;
    CImage8* mStencilMask = nullptr; // owned
    int32_t mInterfaceHidden = 0;
    int32_t mPanesTucked = 0;
    int32_t mStartToolID = kStartToolID;
    int32_t mTransitionsEnabled = 1;
    int32_t mModalCount = 0;
    int32_t mCommandPending = 0;
    int32_t mSavedModified = 0;
    int32_t mTabletInput = 1;
    int32_t mCanvasViewOption = 0;
    int32_t mRootOption = 0;
    int32_t mSizeUnit = 0;
    int32_t mHoldKeyGuard = 0;
    int32_t mFootprintState = 0;
    CTimer mFootprintDelay;
    CTimer mFootprintStep;
    fCRPoint mWalkStart;
    fCRPoint mWalkEnd;
    float mWalkProgress = 0.0f;
    CRandomState mFootprintRandom;
    int32_t mFootprintPicture = 54302;
    fCRect mLastFootprintRect{0, 0, 0, 0};
    int32_t mDefaultSettings = 0;
    fCSharedSettings mSettingsFile;
    // The colour picker's view as last read, kept for a run without the picker.
    int32_t mColourPickerView = 0;
    // One item of the settings file, from the payload's own copy.
    void ReadPreferenceItem(uint32_t tag, const uint8_t* payload, int64_t length);
};
