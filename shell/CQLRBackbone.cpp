// The controller: construction, start-up, the tool factory, the swatches, the recent
// documents and the undo forwarders. Its message table is CQLRBackboneMessages.cpp.
#include "shell/CQLRBackbone.h"

#include <new>

#include "Fennik/App/CAppBase.h"
#include "painting/canvas/CCanvas.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/view/CCanvasView.h"
#include "shell/ShellMessages.h"
#include "tools/BrushSampling.h"
#include "tools/CAirBrushNew.h"
#include "tools/CCanvasInput.h"
#include "tools/CChalkNew.h"
#include "tools/CCrayonNew.h"
#include "tools/CEraserNew.h"
#include "tools/CGlitterGun.h"
#include "tools/COilPaintNew.h"
#include "tools/CPaintRoller.h"
#include "tools/CPaletteKnifeNew.h"
#include "tools/CPenNew.h"
#include "tools/CPencilNew.h"
#include "tools/CSampleTool.h"
#include "tools/CTubeNew.h"
#include "tools/CVL2CursorManager.h"
#include "tools/CViewTools.h"

// Initialise makes the tools in this order, which is therefore their order in mTools. Each id
// needs a case in NewTool: for an id without one CreateTool answers null, and Initialise goes on
// without that tool.
const int32_t CQLRBackbone::kToolOrder[kToolCount] = {
    kToolOilBrush,     kToolPencil, kToolCrayon,        kToolChalk,     kToolPen,
    kToolPaletteKnife, kToolEraser, kToolGlitterGun,    kToolPaintTube, kToolMove,
    kToolRotate,       kToolZoom,   kToolColourSampler, kToolAirbrush,  kToolPaintRoller,
};

namespace {

// Shared by the slots SetSwatch makes to fill a gap and by GetSwatch's answer for a slot that does
// not exist, so the two read alike.
constexpr CPixel kEmptySwatchColour{0x00FFFFFFu};

} // namespace

CQLRBackbone::CQLRBackbone()
{
    BuildFalloffTable();
    // The global hosts point into this object, so the controller built last is the one they lead
    // to.
    gToolHost = &mToolHost;
    gStencilHost = &mStencilHost;
    InitialiseUpdate();
}

CQLRBackbone::~CQLRBackbone()
{
    // Cleared only while they still point here: a controller built later may have put in its own
    // hosts, and those must stay.
    if (gToolHost == &mToolHost)
        gToolHost = nullptr;
    if (gStencilHost == &mStencilHost)
        gStencilHost = nullptr;
    // The input and the view were built on the canvas, so they go before it. mCurrentTool is only
    // cleared, since the tools are deleted through mTools.
    delete mInput;
    mInput = nullptr;
    delete mCanvasView;
    mCanvasView = nullptr;
    delete mCanvas;
    mCanvas = nullptr;
    delete mRenderer;
    mRenderer = nullptr;
    mCurrentTool = nullptr;
    for (int32_t i = 0; i < mTools.count; ++i)
        delete mTools[i];
    mTools.RemoveAll();
}

void CQLRBackbone::ShowError(error code, const char16_t* detail)
{
    ShowError(code, fCString(detail));
}

void CQLRBackbone::ShowError(error code, const fCString& detail)
{
    // Without an application object there is nowhere to show the error, and the call does nothing.
    if (CAppBase* app = GetAppBase())
        app->ShowErrorMessage(code, detail);
}

CTabletState* CQLRBackbone::GetTabletState()
{
    CAppBase* app = GetAppBase();
    return app ? app->GetTabletState() : nullptr;
}

void CQLRBackbone::SetColour(CPixel colour, float value)
{
    mColour = colour;
    mColourValue = value;
}

// May run more than once: an earlier canvas is torn down and replaced, while the tools are kept.
// When the print manager or the renderer fails, the new canvas and view stay in place, and the
// next call or the destructor deletes them.
error CQLRBackbone::Initialise()
{
    if (mCanvas) {
        // What was built on the canvas goes first. The message with 0 then tells the document
        // target that there is no canvas, which stays true if one of the steps up to the new
        // canvas fails.
        mCurrentTool = nullptr;
        delete mInput;
        mInput = nullptr;
        delete mCanvasView;
        mCanvasView = nullptr;
        delete mCanvas;
        mCanvas = nullptr;
        SendToDocumentTarget(kMsgCanvasChanged, this, 0);
    }
    auto* canvas = new CCanvas;
    if (!canvas) {
        ShowError(kErrObjectCreation, u"Failed to create the canvas object.");
        return kErrObjectCreation;
    }
    canvas->SetHost(&mCanvasHost);
    // The canvas stays in a local until it is initialised, so mCanvas does not point to one whose
    // start-up failed.
    if (error err = canvas->Initialise()) {
        delete canvas;
        ShowError(err, u"Failed to initialise the canvas object.");
        return err;
    }
    mCanvas = canvas;
    // The view is made with the canvas, so the view messages and a new painting's
    // placement reach it before the widget is attached.
    mCanvasView = new CCanvasView(*mCanvas);
    // Sent once both mCanvas and mCanvasView are set, so a receiver that calls back into the
    // controller finds the two together.
    SendToDocumentTarget(kMsgCanvasChanged, this, MessageArg(mCanvas));

    if (error err = mPrintManager.Initialise()) {
        ShowError(err, u"Failed to initialise the print manager.");
        return err;
    }

    // The tools are made once; a second start-up keeps them.
    if (mTools.count == 0) {
        for (int32_t id : kToolOrder)
            CreateTool(id);
    }
    // Repeated at every start-up, because the canvas is new even when the tools are kept.
    mCanvas->SetEraserTool(FindTool(kToolEraser));

    // The alert shows the renderer's own error, while the caller gets kErrObjectCreation.
    if (error err = CreateRenderer()) {
        ShowError(err, u"Failed to select the standard renderer.");
        return kErrObjectCreation;
    }
    // A widget remembered from an earlier AttachCanvasView has to be tied to the new view and
    // input. Without one, that call does it later.
    if (mViewWidget)
        return AttachCanvasView(mViewWidget);
    return kNoErr;
}

error CQLRBackbone::AttachCanvasView(CWidget* view)
{
    // Initialise has to come first. It makes mCanvasView together with mCanvas, so testing the
    // canvas covers both.
    if (!view || !mCanvas)
        return kErrBadParam;
    // Remembered before the attaching is tried, so a later Initialise uses this widget even if the
    // attempt fails now.
    mViewWidget = view;
    if (error err = mCanvasView->AttachView(view))
        return err;
    // Attaching again replaces the input object, so there is one at a time, made for the present
    // canvas.
    delete mInput;
    mInput = new CCanvasInput(mCanvas);
    if (!mInput)
        return kErrOutOfMemory;
    mInput->SetCursorManager(mCursorManager);
    return mInput->Attach(view);
}

CToolBase* CQLRBackbone::CreateTool(int32_t id)
{
    CToolBase* tool = NewTool(id);
    if (!tool)
        return nullptr;
    // The tool takes in its settings before it joins mTools, where FindTool can reach it. From
    // then on the list owns it.
    tool->SettingsChanged();
    mTools.Add(tool);
    return tool;
}

CVL3Renderer* CQLRBackbone::NewRenderer()
{
    return new CVL3Renderer;
}

// Only constructs the tool and leaves it to the caller, who must add it to mTools, as CreateTool
// does, or delete it. An unknown id gives null.
CToolBase* CQLRBackbone::NewTool(int32_t id)
{
    CToolBase* tool = nullptr;
    switch (id) {
    case kToolOilBrush:
        tool = new COilPaintNew;
        break;
    case kToolPencil:
        tool = new CPencilNew;
        break;
    case kToolCrayon:
        tool = new CCrayonNew;
        break;
    case kToolChalk:
        tool = new CChalkNew;
        break;
    case kToolPen:
        tool = new CPenNew;
        break;
    case kToolPaletteKnife:
        tool = new CPaletteKnifeNew;
        break;
    case kToolEraser:
        tool = new CEraserNew;
        break;
    case kToolPaintTube:
        tool = new CTubeNew;
        break;
    case kToolColourSampler:
        tool = new CSampleTool;
        break;
    case kToolMove:
        tool = new CMoveTool;
        break;
    case kToolRotate:
        tool = new CRotateTool;
        break;
    case kToolZoom:
        tool = new CZoomTool;
        break;
    case kToolGlitterGun:
        tool = new CGlitterGun;
        break;
    case kToolAirbrush:
        tool = new CAirBrushNew;
        break;
    case kToolPaintRoller:
        tool = new CPaintRoller;
        break;
    default:
        return nullptr;
    }
    return tool;
}

error CQLRBackbone::CreateRenderer()
{
    // The old renderer goes before the new one is made, so after a failure there is none and
    // mRenderer is null.
    delete mRenderer;
    mRenderer = NewRenderer();
    if (!mRenderer)
        return kErrOutOfMemory;
    error err = mRenderer->SetupLights();
    // The first render is part of the test: it goes through the message table with mRenderer
    // already set, and an error from it discards the new renderer just as a failure of the lights
    // does.
    if (!err)
        err = HandleMessage(kMsgRenderCanvas, this, 0, 0);
    if (err) {
        delete mRenderer;
        mRenderer = nullptr;
    }
    return err;
}

CToolBase* CQLRBackbone::FindTool(int32_t id)
{
    return FindToolByID(mTools, id);
}

// ---- swatches ----

error CQLRBackbone::SetSwatch(CSwatchInfo* record)
{
    // An index of -1 asks for a new slot at the end. A null record or a lower index is ignored and
    // still answers 0.
    if (!record || record->mIndex < -1)
        return kNoErr;
    int32_t index = record->mIndex;
    const int32_t count = mSwatches.GetCount();
    if (index == -1)
        index = count;
    // Tested before any slot is made, so the list cannot outgrow kMaxSwatchSlots. When it is full,
    // -1 becomes the count and ends here too.
    if (index >= kMaxSwatchSlots)
        return kErrBadParam;
    // Grow to reach the slot; a failure keeps the slots made before it.
    for (int32_t i = count; i <= index; ++i) {
        auto* slot = new CSwatchInfo(fCString(kNoSwatchName));
        if (!slot)
            return kErrObjectCreation;
        slot->mIndex = i;
        slot->mColour = kEmptySwatchColour;
        // The list has not taken the slot when Append fails, so it is deleted here.
        if (error err = mSwatches.Append(slot)) {
            delete slot;
            return err;
        }
    }
    // The caller learns the new index only after the slot exists; a failed call leaves the record
    // at -1.
    if (record->mIndex == -1)
        record->mIndex = index;
    CSwatchInfo* slot = mSwatches[index];
    slot->mColour = record->mColour;
    slot->mName = record->mName;
    MarkModified();
    return kNoErr;
}

error CQLRBackbone::GetSwatch(CSwatchInfo* record)
{
    if (!record)
        return kNoErr;
    // The record's index is left as it is. An index out of range answers like an unused slot, not
    // with an error.
    if (record->mIndex >= 0 && record->mIndex < mSwatches.GetCount() && mSwatches[record->mIndex]) {
        record->mColour = mSwatches[record->mIndex]->mColour;
        record->mName = mSwatches[record->mIndex]->mName;
    } else {
        record->mColour = kEmptySwatchColour;
        record->mName = fCString(kNoSwatchName);
    }
    return kNoErr;
}

// ---- recent documents ----

namespace {

// Adding and removing both go through this, so a path with stray blanks or line ends still finds
// its entry.
fCString TrimmedPath(const fCString& path)
{
    fCString trimmed(path);
    trimmed.Trim(u"\t \n\r");
    return trimmed;
}

} // namespace

void CQLRBackbone::AddRecentFile(const fCString& path)
{
    fCString entry = TrimmedPath(path);
    if (entry.IsEmpty())
        return;
    // Runs backwards because RemoveAt moves the later entries down, and a forward loop would skip
    // one. Adding B to A, B, C first leaves A, C and then gives B, A, C.
    for (int32_t i = mRecentFiles.count - 1; i >= 0; --i)
        if (mRecentFiles[i] == entry)
            mRecentFiles.RemoveAt(i);
    if (mRecentFiles.InsertAt(0, entry))
        return;
    // The oldest entries are at the end and go first. With a maximum of 0 the new entry is dropped
    // again at once.
    while (mRecentFiles.count > mRecentMaximum)
        mRecentFiles.RemoveAt(mRecentFiles.count - 1);
}

void CQLRBackbone::RemoveRecentFile(const fCString& path)
{
    fCString entry = TrimmedPath(path);
    if (entry.IsEmpty())
        return;
    for (int32_t i = mRecentFiles.count - 1; i >= 0; --i)
        if (mRecentFiles[i] == entry)
            mRecentFiles.RemoveAt(i);
}

void CQLRBackbone::SetRecentMaximum(int32_t maximum)
{
    // Held within 0 to 100: -5 becomes 0 and 250 becomes 100. A smaller maximum shortens the list
    // straight away.
    mRecentMaximum = maximum < 0 ? 0 : (maximum > 100 ? 100 : maximum);
    while (mRecentFiles.count > mRecentMaximum)
        mRecentFiles.RemoveAt(mRecentFiles.count - 1);
}

// ---- the undo forwarders ----

void CQLRBackbone::BeginBlockStep(int32_t kind, int32_t parameter)
{
    // Each block is closed by EndBlockStep, which also runs the undo and redo requests that came
    // in meanwhile.
    mUndo.BeginBlockStep(kind, parameter);
}

error CQLRBackbone::EndBlockStep()
{
    // A step the history could not write was taken back from the layer and the
    // screen, and the painter was told why: the stroke ends without a second alert.
    const error err = mUndo.EndBlockStep();
    // Undo and redo asked for during the step run now, as if asked now.
    for (int32_t undo = 0; mUndo.TakeQueuedReplay(undo);)
        HandleMessage(undo ? kMsgUndo : kMsgRedo, this, 0, 1);
    // Other errors reach the caller unchanged. The results of the replays above are not part of
    // this answer.
    return err == kErrStreamReadWrite ? kNoErr : err;
}

error CQLRBackbone::SaveRegion(const fCRect& rect, const CStrokeContext& source)
{
    return mUndo.SaveRegion(rect, source);
}

error CQLRBackbone::RecordLayerAdded(int32_t index, int32_t mode)
{
    return mUndo.RecordLayerAdded(index, mode);
}

error CQLRBackbone::RecordLayer(CLayerBase* layer, int32_t index)
{
    return mUndo.RecordLayer(layer, index);
}

error CQLRBackbone::RecordLayerRemoval(int32_t index, CLayerBase* layer, fCProgress* progress)
{
    return mUndo.RecordLayerRemoval(index, layer, progress);
}

error CQLRBackbone::RecordStep4(const int32_t pair[2])
{
    // The pair describes a layer move, and the history records it as one.
    return mUndo.RecordLayerMove(pair);
}

error CQLRBackbone::RecordLayerPair(const int32_t pair[2], CLayerBase* upper, CLayerBase* lower,
                                    fCProgress* progress)
{
    // The history records the pair as a merge of the upper layer with the lower one.
    return mUndo.RecordLayerMerge(pair, upper, lower, progress);
}

error CQLRBackbone::RecordStep6(const int32_t pair[2])
{
    return mUndo.RecordStep6(pair);
}

error CQLRBackbone::RecordLayerList(CLayerBase* const* layers, int32_t count, fCProgress* progress)
{
    return mUndo.RecordLayerList(layers, count, progress);
}

error CQLRBackbone::RecordLayerSpan(int32_t pair[2], CLayerBase* const* layers, int32_t count,
                                    fCProgress* progress)
{
    // Unlike the other pairs, this one is not const, so the caller should not count on its values
    // staying the same.
    return mUndo.RecordLayerSpan(pair, layers, count, progress);
}

error CQLRBackbone::RecordGroupTransform(CLayerBase* const* layers, int32_t count, int32_t group,
                                         const sLayerTransform& transform, fCProgress* progress)
{
    return mUndo.RecordGroupTransform(layers, count, group, transform, progress);
}

error CQLRBackbone::RecordLayerRange(int32_t a, int32_t b, CLayerBase* const* layers, int32_t count,
                                     fCProgress* progress)
{
    return mUndo.RecordLayerRange(a, b, layers, count, progress);
}

error CQLRBackbone::RecordCanvasResize(CLayerBase* const* layers, int32_t count,
                                       const sCanvasResizeRecord& record, fCProgress* progress)
{
    error err = mUndo.RecordCanvasResize(layers, count, record, progress);
    // Raised only when the history took the resize. A failed call leaves the flag as it was, and
    // this method does not lower it.
    if (!err)
        mResizeRecorded = true;
    return err;
}

error CQLRBackbone::RecordLayersTransform(CLayerBase* const* layers, int32_t count, int32_t index,
                                          const sLayerTransform& transform, fCProgress* progress)
{
    return mUndo.RecordLayersTransform(layers, count, index, transform, progress);
}

error CQLRBackbone::RecordLayerProperties(int32_t index, CLayerBase* const* layers, int32_t count)
{
    return mUndo.RecordLayerProperties(index, layers, count);
}

void CQLRBackbone::BeginPropertyStep(int32_t index, CLayerBase* const* layers, int32_t count)
{
    // Has no result, unlike RecordLayerProperties, so the caller learns of no failure here.
    mUndo.BeginPropertyStep(index, layers, count);
}
