#pragma once

#include <cstdint>

#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCString.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/document/CSwatchList.h"
#include "painting/undo/CQLRUndoManager.h"
#include "panes/CVL2MenuBar.h"
#include "shell/CQLRPrintManager.h"
#include "shell/ControllerHosts.h"
#include "update/CVLUTransferManager.h"

class CVL3FrisketManager;
class CCanvas;
class CCanvasView;
class CCanvasInput;
class CWidget;
class CLayerBase;
class CTabletState;
class CToolBase;
class CVL3Renderer;
class CVL2CursorManager;
class fCProgress;
struct CStrokeContext;
struct sCanvasResizeRecord;
struct sLayerTransform;

// The record of kMsgResizeCanvas; the resolution is clamped and written back.
struct sResizeRecord
{
    int32_t width = 0;
    int32_t height = 0;
    float resolution = 72.0f;
    int32_t unit = 0;
};

// The document side of the program: the project description, the canvas with its
// layers, the renderer, the fifteen tools, the undo history, the swatches and the
// recent documents; it remembers the current colour and tool. It is the document
// target: panes, menus, the canvas and the tools reach it by messages (HandleMessage,
// which offers every message on to the canvas, the renderer, the current tool and,
// for commands, the interface root). The canvas, the document reader and writer and
// the tools reach it through three small adapters (ControllerHosts.h); the tool host
// is published as gToolHost for the controller's lifetime. Main thread only.
class CQLRBackbone : public fCCmdTarget
{
public:
    static constexpr uint32_t kDefaultColour = 0xFF6060FFu;
    static constexpr int32_t kToolCount = 15;
    // The tools in the order they are made.
    static const int32_t kToolOrder[kToolCount];
    // Swatch slots beyond this are refused: an index read from a file must not make
    // the list grow without bound.
    static constexpr int32_t kMaxSwatchSlots = 4096;

    CQLRBackbone();
    ~CQLRBackbone() override;

    // The controller's own messages, then the forwarding (CQLRBackboneMessages.cpp).
    error HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform) override;

    // Replaces the canvas, makes the tools (once) and the renderer. The first failure
    // is returned; the canvas and renderer failures are shown as well.
    virtual error Initialise();
    virtual CVL3Renderer* GetRenderer() { return mRenderer; }
    virtual CToolBase* GetCurrentTool() { return mCurrentTool; }
    virtual CTabletState* GetTabletState();
    virtual CPixel GetColour() { return mColour; }
    virtual float GetColourValue() { return mColourValue; }
    virtual void SetColour(CPixel colour, float value);

    // ---- the undo history's recording operations, forwarded unchanged ----
    virtual void BeginBlockStep(int32_t kind, int32_t parameter);
    virtual error EndBlockStep();
    virtual error SaveRegion(const fCRect& rect, const CStrokeContext& source);
    virtual error RecordLayerAdded(int32_t index, int32_t mode);
    virtual error RecordLayer(CLayerBase* layer, int32_t index);
    virtual error RecordLayerRemoval(int32_t index, CLayerBase* layer, fCProgress* progress);
    // A layer moved from one place to another.
    virtual error RecordStep4(const int32_t pair[2]);
    // Two layers merged.
    virtual error RecordLayerPair(const int32_t pair[2], CLayerBase* upper, CLayerBase* lower,
                                  fCProgress* progress);
    virtual error RecordStep6(const int32_t pair[2]);
    virtual error RecordLayerList(CLayerBase* const* layers, int32_t count, fCProgress* progress);
    virtual error RecordLayerSpan(int32_t pair[2], CLayerBase* const* layers, int32_t count,
                                  fCProgress* progress);
    virtual error RecordGroupTransform(CLayerBase* const* layers, int32_t count, int32_t group,
                                       const sLayerTransform& transform, fCProgress* progress);
    virtual error RecordLayerRange(int32_t a, int32_t b, CLayerBase* const* layers, int32_t count,
                                   fCProgress* progress);
    virtual error RecordCanvasResize(CLayerBase* const* layers, int32_t count,
                                     const sCanvasResizeRecord& record, fCProgress* progress);
    virtual error RecordLayersTransform(CLayerBase* const* layers, int32_t count, int32_t index,
                                        const sLayerTransform& transform, fCProgress* progress);
    virtual error RecordLayerProperties(int32_t index, CLayerBase* const* layers, int32_t count);
    virtual void BeginPropertyStep(int32_t index, CLayerBase* const* layers, int32_t count);

    // A new tool of the id, listed; null for 4907 and ids outside 4900..4915 (and
    // without memory). A tool that cannot be listed is returned unlisted.
    virtual CToolBase* CreateTool(int32_t id);
    // A new renderer with its lights, rendered once; on failure there is none.
    virtual error CreateRenderer();
    virtual CToolBase* FindTool(int32_t id);

    // Stores the record's colour and name in its slot, growing the list to reach it
    // (index -1 appends and writes the new index back). An index below -1 changes
    // nothing; one that would make the list longer than kMaxSwatchSlots answers
    // kErrBadParam with the list unchanged. A change marks the painting modified.
    error SetSwatch(CSwatchInfo* record);
    // The slot's colour and name; an empty slot's (0x00FFFFFF, "%%") for an index
    // outside the list.
    error GetSwatch(CSwatchInfo* record);

    // ---- what the adapters and the interface read ----
    CCanvas* GetCanvas() { return mCanvas; }
    // The canvas's view (made with the canvas, gone before it).
    CCanvasView* GetCanvasView() const { return mCanvasView; }
    CProjectInfo& GetProjectInfo() { return mProject; }
    const fCArray<CToolBase*>& GetTools() const { return mTools; }
    CQLRUndoManager& GetUndoManager() { return mUndo; }
    CQLRPrintManager& GetPrintManager() { return mPrintManager; }
    CSwatchList& GetSwatchList() { return mSwatches; }
    const fCArray<fCString>& GetRecentFiles() const { return mRecentFiles; }
    int32_t GetRecentMaximum() const { return mRecentMaximum; }
    CCanvasHost& GetCanvasHost() { return mCanvasHost; }
    // The main window's cursor manager, which draws the brush outline (borrowed;
    // null: none).
    void SetCursorManager(CVL2CursorManager* manager) { mCursorManager = manager; }
    CVL2CursorManager* GetCursorManager() const { return mCursorManager; }
    // The main window's stencil manager, which the canvas's stencil hooks ask
    // (borrowed; null: no stencils).
    void SetFrisketManager(CVL3FrisketManager* manager) { mFrisketManager = manager; }
    CVL3FrisketManager* GetFrisketManager() const { return mFrisketManager; }
    // Shows the canvas in the view widget (the main window's widget 5) with the pointer
    // input router on it; a canvas made later is shown there too. kErrBadParam
    // without a widget or canvas, kErrOutOfMemory.
    error AttachCanvasView(CWidget* view);
    CCanvasInput* GetCanvasInput() const { return mInput; }
    CDocumentHost& GetDocumentHost() { return mDocumentHost; }
    // The tracing image the last open (kMsgOpenDocument) refused for its memory or
    // size, or null: forgotten as each open begins.
    const CCanvas::sTracingLoadSize* GetOpenRefusedTracing() const
    {
        return mDocumentHost.GetRefusedTracing();
    }

    // The recent documents: a path trimmed of blanks goes to the front and every
    // other entry equal to it goes; an empty path is ignored. Paths compare exactly.
    void AddRecentFile(const fCString& path);
    void RemoveRecentFile(const fCString& path);
    void SetRecentMaximum(int32_t maximum);

    // ---- the update transfer (CQLRBackboneUpdate.cpp) ----
    // The update server setting: "address|path" of the check (address "host[:port]",
    // path up to and including the character that opens the query), optionally
    // followed by "|" and the download server ("http[s]://host[:port]"; by default
    // http:// and the check's address). Empty: no server, so nothing is contacted.
    // It starts as the environment's VELMORA_UPDATE_SERVER, else the string table's
    // text of kStrUpdateServer, which the program's own tables leave empty.
    void SetUpdateServer(const fCString& setting);
    const fCString& GetUpdateServer() const { return mUpdateServer; }
    // The application's heartbeat: polls the transfer while a check or download runs.
    void PollUpdate();
    int32_t IsUpdatePolling() const { return mUpdatePolling; }
    CVLUTransferManager& GetTransferManager() { return mTransfer; }

protected:
    // The makers of the tools and the renderer, which a controller of other kinds
    // replaces: a new object, or null for an id without a tool or without memory.
    virtual CToolBase* NewTool(int32_t id);
    virtual CVL3Renderer* NewRenderer();

private:
    // The forwarding of every message after the controller's own work.
    error Forward(MessageID id, void* sender, int64_t arg, int32_t perform);
    // The controller's own work; handled 0 lets the message go on to Forward.
    error HandleOwnMessage(MessageID id, void* sender, int64_t arg, int32_t perform, bool& handled);
    error NewProject(CProjectInfo* info);
    // After a load that failed once it had begun: a new, unchanged painting without
    // a file takes the place of what was read, of the size read or else of before's;
    // the file leaves the recent list.
    void DropFailedLoad(const CProjectInfo& request, const CProjectInfo& before);
    error SelectTool(int32_t id);
    error ResizeCanvas(sResizeRecord* record);
    error LayerMessage(void* sender, int64_t arg, int32_t perform);
    // Starts the network layer and reads the update server setting's default.
    void InitialiseUpdate();
    // The update messages; handled 0 lets the message go on to Forward.
    error UpdateMessage(MessageID id, int64_t arg, int32_t perform, bool& handled);
    error RequestUpdateCheck();
    error RequestDownload();
    // The setting applied to the transfer; false when there is no server.
    bool ApplyUpdateServer();
    void MarkModified();
    void SetModified(int32_t modified);
    // Shows an error through the application's alert (code, detail).
    static void ShowError(error code, const char16_t* detail);
    static void ShowError(error code, const fCString& detail);

    CPixel mColour{kDefaultColour};
    float mColourValue = 0.0f;
    CProjectInfo mProject;
    CSwatchList mSwatches;
    CVL3Renderer* mRenderer = nullptr;
    CCanvas* mCanvas = nullptr;
    CCanvasView* mCanvasView = nullptr;
    CToolBase* mCurrentTool = nullptr;
    fCArray<CToolBase*> mTools;
    CQLRUndoManager mUndo;
    CQLRPrintManager mPrintManager;
    int32_t mMenuOption = 1;
    int32_t mGlobalOption = 0;
    fCArray<fCString> mRecentFiles;
    int32_t mRecentMaximum = 5;
    // Set when RecordCanvasResize has written a step, so a failed resize takes back
    // only a step of its own.
    bool mResizeRecorded = false;
    CVL2CursorManager* mCursorManager = nullptr;
    CVL3FrisketManager* mFrisketManager = nullptr;
    CWidget* mViewWidget = nullptr;
    CCanvasInput* mInput = nullptr;
    CVLUTransferManager mTransfer;
    fCString mUpdateServer;
    // Set by a check or a download, cleared when it ends: the heartbeat polls meanwhile.
    int32_t mUpdatePolling = 0;
    CBackboneCanvasHost mCanvasHost{*this};
    CBackboneDocumentHost mDocumentHost{*this};
    CBackboneToolHost mToolHost{*this};
    CBackboneStencilHost mStencilHost{*this};
};
