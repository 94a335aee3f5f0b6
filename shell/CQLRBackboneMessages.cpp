// The controller's message table and the forwarding that follows it: after its own
// work a message is offered to the canvas, the renderer and the current tool; a
// command then goes on to the interface root, so the panes see every command the
// controller carried out.
#include <algorithm>
#include <cmath>

#include "Fennik/App/CAppBase.h"
#include "Fennik/Files/TableText.h"
#include "Fennik/TabletIO/PressureCurve.h"
#include "painting/canvas/CCanvas.h"
#include "painting/document/DocumentText.h"
#include "painting/document/PaintingDocument.h"
#include "painting/layers/CLayerBase.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/stack/CLayerManager.h"
#include "shell/CQLRBackbone.h"
#include "shell/ShellMessages.h"
#include "stencils/CFrisketWidget.h"
#include "tools/CCanvasInput.h"
#include "tools/CToolBase.h"

namespace {

// Upper limit for each side of a new painting. NewProject applies it with std::min, so it only
// lowers a value: 50000 x 20000 becomes 32000 x 20000.
constexpr int32_t kMaxCanvasSize = 32000;
// Shown when a canvas resize fails.
constexpr uint32_t kStrResizeFailed = 3000000312;
constexpr uint32_t kStrNewPaintingName = 3000000006;

// The argument is a plain integer and carries no type, so the T named in a case must be the type
// the senders of that message point at; nothing checks it at run time.
template <typename T>
T* Arg(int64_t arg)
{
    return MessageArgPointer<T>(arg);
}

} // namespace

// The result of the controller's own work counts only when handled is set. Otherwise it is dropped
// and the answer is whatever Forward returns, so a case that wants its error to reach the sender
// must set handled before returning it.
error CQLRBackbone::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    bool handled = false;
    const error result = HandleOwnMessage(id, sender, arg, perform, handled);
    if (handled)
        return result;
    return Forward(id, sender, arg, perform);
}

// Each receiver is asked in a fixed order, and the first result other than kNoErr ends the round:
// an error from the canvas keeps the message from the renderer, the tool and the interface.
error CQLRBackbone::Forward(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    // While the application closes nothing is passed on, but the controller's own work has already
    // been done by then.
    if (CAppBase* app = GetAppBase(); app && app->IsClosing())
        return kNoErr;
    if (mCanvas)
        if (error result = mCanvas->HandleMessage(id, sender, arg, perform))
            return result;
    if (mRenderer)
        if (error result = mRenderer->HandleMessage(id, sender, arg, perform))
            return result;
    if (mCurrentTool)
        if (error result = mCurrentTool->HandleMessage(id, sender, arg, perform))
            return result;
    // A query (perform 0) ends here; only commands reach the interface root.
    if (!perform)
        return kNoErr;
    return SendToInterfaceTarget(id, sender, arg);
}

// Goes out as a message instead of setting the flag directly; it comes back to the
// kMsgDocumentModified case, which sets mProject.modified.
void CQLRBackbone::MarkModified()
{
    SendToDocumentTarget(kMsgDocumentModified, this, 0);
}

// The message carries the address of this function's parameter, so a receiver must use the value
// during the call and not keep the pointer. The interface is not told here: callers send
// kMsgDocumentStateChanged afterwards.
void CQLRBackbone::SetModified(int32_t modified)
{
    SendToDocumentTarget(kMsgModified, this, MessageArg(&modified));
}

// A non-zero perform means carry out or set; zero means query, answered by writing through the
// pointer in arg. Many cases do their part and leave handled false, so that the canvas, the
// renderer, the tool and, for commands, the panes get the same message next.
error CQLRBackbone::HandleOwnMessage(MessageID id, void* sender, int64_t arg, int32_t perform, bool& handled)
{
    // A message whose argument must point at a value is passed on untouched when it
    // does not.
    switch (id) {
    // The argument is the colour value itself, not a pointer to one. Once it is stored, the
    // message goes on and brings the colour to the canvas, the renderer and the current tool.
    case kMsgColour:
        if (perform)
            mColour = CPixel(uint32_t(arg));
        return kNoErr;
    case kMsgInitialise:
        if (perform) {
            if (error err = Initialise()) {
                handled = true;
                return err;
            }
        }
        return kNoErr;
    case kMsgNewProject:
        if (perform) {
            if (error err = NewProject(Arg<CProjectInfo>(arg))) {
                handled = true;
                return err;
            }
        }
        return kNoErr;
    case kMsgSaveDocument:
    case kMsgOpenDocument:
        if (perform) {
            const CProjectInfo* info = Arg<CProjectInfo>(arg);
            // Set early so that every error return below ends the message. It is cleared again
            // after success, which lets the other receivers see the finished save or open.
            handled = true;
            if (!info)
                return kErrBadParam;
            // The document code copies the project into ours: take the request first.
            const CProjectInfo request = *info;
            if (id == kMsgSaveDocument) {
                if (error err = SaveDocument(mDocumentHost, request))
                    return err;
            } else {
                // A document refused before its load begins changes nothing. One that
                // fails once begun (memory ran out) has taken the painting; the tool
                // and colour chosen before it are put back.
                const CProjectInfo before = mProject;
                const CPixel colour = mColour;
                const int32_t tool = mCurrentTool ? mCurrentTool->GetToolID() : -1;
                // Asked before the load with the answer dropped, so that the same question after a
                // failure speaks of this load and not of an earlier one.
                mDocumentHost.TakeLoadBegun();
                mDocumentHost.ForgetRefusedTracing();
                if (error err = LoadDocument(mDocumentHost, request)) {
                    if (mDocumentHost.TakeLoadBegun()) {
                        DropFailedLoad(request, before);
                        // The tool goes back before the colour because Forward hands kMsgColour to
                        // the current tool; in the other order the restored tool would miss it. A
                        // tool of -1 means none was selected before the load, so none is selected
                        // now.
                        if (tool >= 0)
                            SendToDocumentTarget(kMsgSelectTool, this, tool);
                        SendToDocumentTarget(kMsgColour, this, int64_t(uint32_t(colour)));
                    }
                    return err;
                }
            }
            // After a save or an open the painting matches its file. The flag is cleared before
            // the interface is told, so that panes asking for it in response read 0.
            SetModified(0);
            SendToInterfaceTarget(kMsgDocumentStateChanged, this, 0);
            handled = false;
        }
        return kNoErr;
    // The query hands out the address of the controller's own project, not a copy: later changes
    // show through the pointer, and writes through it change the painting's description.
    case kMsgProjectInfo:
        if (!perform) {
            if (CProjectInfo** out = Arg<CProjectInfo*>(arg))
                *out = &mProject;
            return kNoErr;
        }
        handled = true;
        return kNoErr;
    case kMsgExportImage:
        if (perform) {
            // The count is taken before the export to see whether the canvas showed a refusal
            // during it. If it goes from 2 to 3, the sender gets kErrHandled instead of the error
            // itself; if it stays at 2, the error is returned as it is.
            const int32_t refusals = mCanvasHost.GetRefusalsShown();
            if (error err = ExportCanvasImage(mCanvas, Arg<const fCString>(arg))) {
                handled = true;
                // A refusal the canvas showed (the memory the export needs) is told.
                return mCanvasHost.GetRefusalsShown() != refusals ? kErrHandled : err;
            }
        }
        return kNoErr;
    case kMsgRecordStencils:
    case kMsgRecordAllStencils:
    case kMsgRecordStencil:
        if (perform) {
            // Recorded before the change: the stencil's state goes into the history.
            const CFrisketWidget* stencil = Arg<CFrisketWidget>(arg);
            if (id == kMsgRecordStencil) {
                if (stencil)
                    mUndo.RecordFrisket(uint32_t(stencil->GetIdentifier()));
            } else {
                // With no stencil in the argument, 0xFFFFFFFF stands in for the identifier. The
                // second value is 1 only for kMsgRecordAllStencils.
                mUndo.RecordFriskets(stencil ? uint32_t(stencil->GetIdentifier()) : 0xFFFFFFFFu,
                                     id == kMsgRecordAllStencils ? 1 : 0);
            }
            MarkModified();
            handled = true;
        }
        return kNoErr;
    // ApplyStep takes 1 for undo and 0 for redo. Unless the history is busy the message then goes
    // on, so the canvas, the tool and the panes can follow the change.
    case kMsgUndo:
    case kMsgRedo:
        if (perform) {
            // During a stroke the history keeps the request until the stroke's step
            // ends (EndBlockStep runs it then): nothing has changed yet.
            if (mUndo.ApplyStep(id == kMsgUndo ? 1 : 0) == kErrBusy) {
                handled = true;
                return kNoErr;
            }
            MarkModified();
        }
        return kNoErr;
    case kMsgPrint:
        if (perform) {
            handled = true;
            // A non-zero argument opens the page setup and prints nothing; zero prints. The
            // resolution is handed over just before printing because the project's value can
            // change between two prints.
            if (arg)
                return mPrintManager.PageSetup();
            mPrintManager.SetResolution(mProject.resolution);
            return mPrintManager.PrintImage(PaintingName(mProject),
                                            mCanvas ? mCanvas->GetDisplayImage() : nullptr);
        }
        return kNoErr;
    case kMsgDocumentModified:
        handled = true;
        if (perform)
            mProject.modified = 1;
        return kNoErr;
    case kMsgModified:
        handled = true;
        if (int32_t* value = Arg<int32_t>(arg)) {
            if (perform)
                mProject.modified = *value;
            else
                *value = mProject.modified;
        }
        return kNoErr;
    case kMsgStrokeEnded:
        if (perform) {
            // A tool that cleans itself on reload gets the current colour again after each stroke.
            // It is called directly, so the canvas, the renderer and the panes do not take this
            // for a change of colour.
            if (mCurrentTool && mCurrentTool->GetCleanOnReload())
                mCurrentTool->HandleMessage(kMsgColour, this, int64_t(uint32_t(mColour)), 1);
            MarkModified();
        }
        return kNoErr;
    case kMsgAutoClean:
        if (int32_t* value = Arg<int32_t>(arg); value && mCurrentTool) {
            if (perform)
                mCurrentTool->SetCleanOnReload(*value);
            else
                *value = mCurrentTool->GetCleanOnReload();
        }
        return kNoErr;
    case kMsgReloadColour:
        if (perform && mCurrentTool) {
            // Only the current tool is given the colour, and its result is the answer; nothing is
            // forwarded. With no tool selected the message goes on as usual.
            handled = true;
            return mCurrentTool->HandleMessage(kMsgColour, this, int64_t(uint32_t(mColour)), 1);
        }
        return kNoErr;
    case kMsgCurrentColour:
        if (CPixel* out = Arg<CPixel>(arg); out && !perform)
            *out = mColour;
        return kNoErr;
    case kMsgPressureCurve:
        if (float* value = Arg<float>(arg)) {
            // NaN is replaced before the clamp, because std::clamp compares with < and would let
            // NaN through. So 1.7 is stored as 1, -0.2 as 0 and NaN as 0.
            if (perform)
                gPressureCurveStrength = std::clamp(std::isnan(*value) ? 0.0f : *value, 0.0f, 1.0f);
            else
                *value = gPressureCurveStrength;
        }
        return kNoErr;
    case kMsgToolMainValue:
        if (float* value = Arg<float>(arg); value && mCurrentTool) {
            if (perform)
                mCurrentTool->SetCommonValue(*value);
            else
                *value = mCurrentTool->GetCommonValue();
        }
        return kNoErr;
    // The controller only notes the change here; the message itself goes on to the other
    // receivers.
    case kMsgSetTracingImage:
    case kMsgTracingPlacement:
        if (perform)
            MarkModified();
        return kNoErr;
    case kMsgSelectTool:
        // SelectTool answers 1 for success, the reverse of the usual error sense. On failure the
        // message ends with kNoErr, since the alert has already been shown. On success it goes on,
        // and the current tool that receives it is the new one.
        if (perform && !SelectTool(int32_t(arg))) {
            handled = true;
            return kNoErr;
        }
        return kNoErr;
    // Only the selection is dropped; the tool stays in mTools and can be found and selected again.
    case kMsgToolCleared:
        if (perform)
            mCurrentTool = nullptr;
        return kNoErr;
    case kMsgCurrentToolID:
        if (int32_t* out = Arg<int32_t>(arg); out && !perform)
            *out = mCurrentTool ? mCurrentTool->GetToolID() : 0;
        return kNoErr;
    case kMsgPaperSettings:
        // Ends here because LayerMessage passes the message to the layer list itself.
        handled = true;
        return LayerMessage(sender, arg, perform);
    // The query gives the address of the live list, so tools created later appear in it. The
    // receiver must not free or change it.
    case kMsgToolList:
        if (perform) {
            handled = true;
        } else if (auto** out = Arg<const fCArray<CToolBase*>*>(arg)) {
            *out = &mTools;
        }
        return kNoErr;
    case kMsgResetToolSettings:
        if (perform && mCurrentTool)
            mCurrentTool->HandleMessage(kMsgResetToolSettings, sender, arg, 1);
        return kNoErr;
    case kMsgIsCleanable:
        if (perform) {
            handled = true;
        } else if (int32_t* out = Arg<int32_t>(arg)) {
            *out = mCurrentTool ? mCurrentTool->IsCleanable() : 0;
        }
        return kNoErr;
    case kMsgGlobalOption:
    case kMsgMenuOption:
        if (int32_t* value = Arg<int32_t>(arg)) {
            // One reference picks the word for both messages, so setting and reading below cannot
            // disagree about which option is meant.
            int32_t& word = id == kMsgGlobalOption ? mGlobalOption : mMenuOption;
            if (perform)
                word = *value;
            else
                *value = word;
        }
        return kNoErr;
    case kMsgColourValue:
        if (float* value = Arg<float>(arg)) {
            if (perform)
                mColourValue = *value;
            else
                *value = mColourValue;
        }
        return kNoErr;
    case kMsgSaveSwatches:
        if (perform) {
            handled = true;
            return SaveSwatchFile(mSwatches, Arg<fCStream>(arg));
        }
        return kNoErr;
    case kMsgLoadSwatches:
        if (perform) {
            handled = true;
            // The panes hear of new swatches only after a load that succeeded. The result of
            // telling them becomes the result of the message.
            if (error err = LoadSwatchFile(mSwatches, Arg<fCStream>(arg)))
                return err;
            return SendToInterfaceTarget(kMsgSwatchesLoaded, this, 0);
        }
        return kNoErr;
    case kMsgSwatch:
        if (auto* record = Arg<CSwatchInfo>(arg)) {
            // Success lets the message go on, so the panes see a swatch that was set; an error
            // ends it here.
            error err = perform ? SetSwatch(record) : GetSwatch(record);
            if (err) {
                handled = true;
                return err;
            }
        }
        return kNoErr;
    case kMsgSwatchCount:
    case kMsgSwatchesUsed:
        if (int32_t* out = Arg<int32_t>(arg); out && !perform) {
            int32_t n = mSwatches.GetCount();
            // A slot counts as used when it has an entry whose colour is not the empty 0x00FFFFFF.
            // Ten slots of which three are empty give 10 for kMsgSwatchCount and 7 for
            // kMsgSwatchesUsed.
            if (id == kMsgSwatchesUsed) {
                n = 0;
                for (int32_t i = 0; i < mSwatches.GetCount(); ++i)
                    if (mSwatches[i] && uint32_t(mSwatches[i]->mColour) != 0x00FFFFFFu)
                        ++n;
            }
            *out = n;
        }
        return kNoErr;
    case kMsgRemoveSwatch:
        if (perform) {
            // An argument of -1 empties the list, 0 to count - 1 removes one slot, and other
            // values remove nothing. The range is tested on the full 64-bit value before it is
            // narrowed, so a large number cannot wrap round to a valid index.
            if (arg == -1)
                mSwatches.DeleteAll();
            else if (arg >= 0 && arg < mSwatches.GetCount())
                mSwatches.DeleteAt(int32_t(arg));
            MarkModified();
        }
        return kNoErr;
    case kMsgResizeCanvas:
        if (perform && mCanvas) {
            if (error err = ResizeCanvas(Arg<sResizeRecord>(arg))) {
                handled = true;
                return err;
            }
        }
        return kNoErr;
    case kMsgSetResolution:
        if (float* value = Arg<float>(arg)) {
            if (perform) {
                MarkModified();
                // The project keeps the held value while the sender's variable stays as it was, so
                // receivers after this one read the number that was sent.
                mProject.resolution = CProjectInfo::HeldResolution(*value);
            } else {
                *value = mProject.resolution;
            }
        }
        return kNoErr;
    case kMsgSetUnit:
        if (int32_t* value = Arg<int32_t>(arg)) {
            if (perform) {
                MarkModified();
                mProject.unit = CProjectInfo::HeldUnit(*value);
            } else {
                *value = mProject.unit;
            }
        }
        return kNoErr;
    case kMsgCanUndo:
    case kMsgCanRedo:
        if (int32_t* out = Arg<int32_t>(arg); out && !perform)
            *out = (id == kMsgCanUndo ? mUndo.CanUndo() : mUndo.CanRedo()) ? 1 : 0;
        return kNoErr;
    case kMsgUpdateCheck:
    case kMsgStopUpdate:
    case kMsgUpdateRequest:
    case kMsgUpdateCommand:
    case kMsgUpdateResults:
    case kMsgUpdateFailed:
    case kMsgUpdateDownloaded:
    case kMsgUpdateDownloadedLater:
    case kMsgUpdateFailType:
    case kMsgUpdateInterrupted:
    case kMsgUpdateBodyNotUsable:
    case kMsgUpdateCancel:
        // UpdateMessage decides through handled whether the message is forwarded.
        return UpdateMessage(id, arg, perform, handled);
    case kMsgRecentDocument:
        if (const fCString* path = Arg<const fCString>(arg); path && perform)
            AddRecentFile(*path);
        return kNoErr;
    case kMsgForgetDocument:
        if (const fCString* path = Arg<const fCString>(arg); path && perform)
            RemoveRecentFile(*path);
        return kNoErr;
    case kMsgRecentCount:
        if (int32_t* out = Arg<int32_t>(arg); out && !perform)
            *out = mRecentFiles.count;
        return kNoErr;
    case kMsgRecentEntry:
        // The index goes in and the path comes out in the same record. An index outside the list
        // gives an empty path, not an error.
        if (auto* entry = Arg<sRecentEntry>(arg)) {
            if (entry->index >= 0 && entry->index < mRecentFiles.count)
                entry->path = mRecentFiles[entry->index];
            else
                entry->path = fCString();
        }
        return kNoErr;
    case kMsgRecentMaximum:
        if (int32_t* value = Arg<int32_t>(arg)) {
            if (perform)
                SetRecentMaximum(*value);
            else
                *value = mRecentMaximum;
        }
        return kNoErr;
    case kMsgClearRecent:
        if (perform)
            mRecentFiles.RemoveAll();
        return kNoErr;
    default:
        return kNoErr;
    }
}

// Brings the description, the tools and the undo history in line with the new painting. The canvas
// is not touched here: on success the message goes on through Forward and reaches it with the same
// record. A null record does nothing and is no error.
error CQLRBackbone::NewProject(CProjectInfo* info)
{
    if (!info)
        return kNoErr;
    if (mRenderer)
        mRenderer->SetSuspended(0);
    // The limits are written back into the sender's record, because that record is what the later
    // receivers of the message read.
    info->width = std::min(info->width, kMaxCanvasSize);
    info->height = std::min(info->height, kMaxCanvasSize);
    info->resolution = CProjectInfo::HeldResolution(info->resolution);
    info->unit = CProjectInfo::HeldUnit(info->unit);
    // The record may be the project itself. Then there is nothing to copy, and the comparisons
    // below normally find no difference to announce.
    if (info != &mProject) {
        mProject.width = info->width;
        mProject.height = info->height;
        mProject.name = info->name;
        mProject.filePath = info->filePath;
    }
    // Sent as a message so that the other receivers learn of the new value too, and from a local
    // copy so that none of them can alter the record. The kMsgSetResolution case marks the
    // painting modified, which SetModified(0) below takes back.
    if (info->resolution != mProject.resolution) {
        float resolution = info->resolution;
        SendToDocumentTarget(kMsgSetResolution, this, MessageArg(&resolution));
        mProject.resolution = info->resolution;
    }
    if (info->unit != mProject.unit) {
        int32_t unit = info->unit;
        SendToDocumentTarget(kMsgSetUnit, this, MessageArg(&unit));
        mProject.unit = info->unit;
    }
    for (int32_t i = 0; i < mTools.count; ++i)
        mTools[i]->ResetForNewPainting();
    // Comes after the copy above because the history takes its size from mProject. A failure
    // returns before the interface is told, with the project already holding the new values.
    if (error err = mUndo.Initialise(mProject.width, mProject.height, mCanvas))
        return err;
    // The tools have just been reset, so the current one is given the colour again.
    SendToDocumentTarget(kMsgReloadColour, this, 0);
    SendToInterfaceTarget(kMsgNewProjectMade, this, 0);
    // Must stay after the resolution and unit messages: each of them marks the painting modified,
    // and a new painting has to start out unchanged.
    SetModified(0);
    SendToInterfaceTarget(kMsgDocumentStateChanged, this, 0);
    return kNoErr;
}

// Tries a new painting at up to two sizes and, if neither can be made, at least cuts the
// painting's tie to the file. The new painting goes through the ordinary kMsgNewProject message,
// so tools, history and panes are reset just as for one the user asks for.
void CQLRBackbone::DropFailedLoad(const CProjectInfo& request, const CProjectInfo& before)
{
    // The damaged file is neither the painting's file nor a recent one, so no save
    // can overwrite it, and a half-read painting is no unsaved work.
    fCString path = request.filePath;
    SendToDocumentTarget(kMsgForgetDocument, this, MessageArg(&path));
    CProjectInfo fresh;
    fresh.name = DocumentText(kStrNewPaintingName, u"Untitled");
    // Resolution and unit are kept as the project now holds them, so NewProject normally has no
    // change to announce.
    fresh.resolution = mProject.resolution;
    fresh.unit = mProject.unit;
    // Of the size read, else (none read, or no canvas of it) of the painting before.
    error err = kErrBadParam;
    // If the file had set 9000 x 7000, that size is tried first; should it fail, the second
    // attempt uses the earlier painting's size, say 1920 x 1080. With no usable size read, err
    // keeps its starting kErrBadParam and the second attempt is the only one.
    if (mProject.width > 0 && mProject.height > 0) {
        fresh.width = mProject.width;
        fresh.height = mProject.height;
        SendToInterfaceTarget(kMsgCanvasReplacing, nullptr, 0);
        err = SendToDocumentTarget(kMsgNewProject, this, MessageArg(&fresh));
    }
    if (err) {
        fresh.width = before.width;
        fresh.height = before.height;
        SendToInterfaceTarget(kMsgCanvasReplacing, nullptr, 0);
        err = SendToDocumentTarget(kMsgNewProject, this, MessageArg(&fresh));
    }
    if (err) {
        // Without a new canvas the painting still loses the file and the changes.
        mProject.filePath = fCString();
        mProject.name = fresh.name;
        SetModified(0);
        SendToInterfaceTarget(kMsgDocumentStateChanged, this, 0);
    }
}

// 1 when the tool was found and selected; 0 (the message ends) otherwise.
error CQLRBackbone::SelectTool(int32_t id)
{
    // Copied from the old tool before the selection changes, so the new tool takes over the last
    // stroke point. With no earlier tool a default point is used.
    CStrokePoint kept =
        mCurrentTool ? mCurrentTool->GetLastStrokePoint() : CStrokePoint(0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0);
    // The old selection is gone even when the lookup fails: mCurrentTool is then null, which the
    // other cases allow for.
    mCurrentTool = FindTool(id);
    if (!mCurrentTool) {
        ShowError(kErrObjectCreation, u"Backbone failed to pick up the requested tool.");
        return 0;
    }
    mCurrentTool->SetLastStrokePoint(kept);
    mCurrentTool->SetTravel(0);
    return 1;
}

error CQLRBackbone::LayerMessage(void* sender, int64_t arg, int32_t perform)
{
    if (!mCanvas)
        return kNoErr;
    CLayerManager* layers = mCanvas->GetLayerManager();
    // A negative argument means the current layer. With layer 3 current, -1 becomes 3, and it is
    // this resolved index, not the -1, that is passed on below.
    const int32_t index = arg < 0 ? layers->GetCurrentLayerIndex() : int32_t(uint32_t(arg));
    CLayerBase* layer = layers->GetLayer(index);
    if (!layer)
        return kNoErr;
    // A command also makes its layer the current one; a query leaves the selection alone.
    if (perform)
        mCanvas->SetCurrentLayer(index);
    // The list hands it on to the layer and records a change as an undo step.
    return layers->HandleMessage(kMsgPaperSettings, sender, index, perform);
}

// Checks memory, resizes the canvas, then brings the project and the undo history to the new size.
// A failure at one of these steps runs through the common error branch, which takes back the
// recorded step and refreshes the panes.
error CQLRBackbone::ResizeCanvas(sResizeRecord* record)
{
    if (!record)
        return kErrBadParam;
    SendToInterfaceTarget(kMsgLayersChanging, this, 0);
    // Cleared before the canvas starts work: RecordCanvasResize sets it during the resize, and a
    // value left from an earlier one would lead to a wrong undo.
    mResizeRecorded = false;
    // A resize whose step does not fit in the memory free is refused by the canvas,
    // which shows why; nothing changes.
    error err = mCanvas->CheckResizeMemory();
    // Remembers that the canvas has already explained the refusal, so the error branch does not
    // show a second alert.
    const bool refused = err != kNoErr;
    if (!err)
        err = mCanvas->ResizeCanvas(fCPoint(record->width, record->height), 1);
    if (!err) {
        // The size is read back from the canvas, not taken from the record, so the project
        // describes what was really made.
        mProject.width = mCanvas->GetWidth();
        mProject.height = mCanvas->GetHeight();
        record->resolution = CProjectInfo::HeldResolution(record->resolution);
        record->unit = CProjectInfo::HeldUnit(record->unit);
        if (record->resolution != mProject.resolution) {
            float resolution = record->resolution;
            SendToDocumentTarget(kMsgSetResolution, this, MessageArg(&resolution));
            mProject.resolution = record->resolution;
        }
        if (record->unit != mProject.unit) {
            int32_t unit = record->unit;
            SendToDocumentTarget(kMsgSetUnit, this, MessageArg(&unit));
            mProject.unit = record->unit;
        }
        // The canvas already has its new size here, so a failure relies on the error branch to
        // undo the recorded step.
        err = mUndo.SetSize(mProject.width, mProject.height);
    }
    if (err) {
        if (!refused)
            ShowError(err, TableText(kStrResizeFailed));
        // Only a step this resize recorded is taken back: otherwise the undo would
        // take back the user's last stroke.
        if (mResizeRecorded)
            mUndo.ApplyStep(1);
        mResizeRecorded = false;
        // The panes were told at the start that the layers were changing, so they get the project
        // after a failure as well as after a success.
        SendToInterfaceTarget(kMsgNewProject, this, MessageArg(&mProject));
        SendToInterfaceTarget(kMsgViewChanging, this, 1);
        return err;
    }
    mResizeRecorded = false;
    SendToInterfaceTarget(kMsgNewProject, this, MessageArg(&mProject));
    SendToInterfaceTarget(kMsgRebuildStencilMasks, this, 0);
    // Only a resize that succeeded marks the painting here; the error branch returns before this.
    MarkModified();
    return kNoErr;
}
