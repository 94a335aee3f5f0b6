// The canvas's message handler: a new project, rendering, the tracing image;
// the view's messages go to the view first. Every message then goes on to the layer manager.
#include "Fennik/Files/TableText.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CCanvasViewHost.h"
#include "painting/canvas/CProjectInfo.h"

#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Images/ImageScaling.h"

namespace {

// Shown with a new painting that cannot be made.
constexpr uint32_t kStringNewPaintingFailed = 3000000311;
// A merge or flattening refused for the memory it needs.
constexpr uint32_t kStringMergeNeedsMemory = 3000002461;

} // namespace

error CCanvas::HandleMessage(MessageID id, void* sender, int64_t arg, int32_t perform)
{
    int32_t handled = 0;
    if (error err = HandleTracingMessage(id, arg, perform, handled); err || handled)
        return err;
    if (mView)
        mView->HandleViewMessage(id, arg, perform);
    switch (id) {
    case kMsgNewProject:
        if (const CProjectInfo* info = MessageArgPointer<const CProjectInfo>(arg); info && perform) {
            if (error err = NewProject(*info)) {
                ReportError(err, TableText(kStringNewPaintingFailed).ToSystemText());
                return err;
            }
            return mView ? mView->AttachNewView() : kNoErr;
        }
        return kNoErr;
    case kMsgRenderLayerAlone:
        if (auto* request = MessageArgPointer<sRenderLayerAlone>(arg); request && perform) {
            request->target = new CImage;
            error err = request->target ? request->target->Create(mWidth, mHeight) : kErrOutOfMemory;
            if (!err)
                err = RenderLayerAlone(*request);
            if (err) {
                delete request->target;
                request->target = nullptr;
            } else {
                AddDirtyRect(fCRect(0, 0, mWidth, mHeight));
            }
        }
        break;
    case kMsgLayerTransformNotice:
        if (perform)
            return RenderTransformPreview(int32_t(arg), 1);
        break;
    case kMsgLayerTransformEnded:
        if (perform)
            return EndLayerTransform(arg == 1 ? 1 : 0);
        break;
    case kMsgApplyLayerTransform:
        if (perform) {
            SendToDocument(kMsgDocumentModified, 0);
            return ApplyLayerTransform(arg);
        }
        break;
    case kMsgScaleDisplayInto:
        if (CImage* image = MessageArgPointer<CImage>(arg);
            image && perform && mDisplayImage && image->GetWidth() > 0 && image->GetHeight() > 0)
            return ScaleImage(image, GetDisplayImage(), 1);
        break;
    case kMsgUpdateLayerImage:
        // The current layer's preview shows the floating layer through the stroke mask
        // while the canvas paints through them.
        if (auto* record = MessageArgPointer<sLayerImageRecord>(arg);
            record && mUseScratchLayer &&
            (record->index < 0 || record->index == mLayers.GetCurrentLayerIndex())) {
            record->floating = mLayers.GetFloatingLayer();
            record->mask = GetStrokeMask();
        }
        break;
    case kMsgRenderCanvas:
        if (perform && mDisplayImage) {
            if (error err = RenderCanvasRequest())
                return err;
            if (mView)
                mView->RedrawView(1);
        }
        break;
    case kMsgSelectTool:
        mCurrentTool = mHost ? mHost->GetCurrentTool() : nullptr;
        break;
    case kMsgToolCleared:
        mCurrentTool = nullptr;
        break;
    case kMsgMergeDown:
    case kMsgFlattenLayers:
    case kMsgMergeGroup:
        // The merged cells against the memory free, before anything changes.
        if (perform)
            if (error err = CheckMemoryNeed(mLayers.MergeNeedBytes(id, arg), kStringMergeNeedsMemory,
                                            u"The painting is %1$d × %2$d pixels; merging its layers needs "
                                            u"%3$d MB of memory, but only %4$d MB are free."))
                return err;
        break;
    case kMsgCurrentLayer:
        if (perform) {
            // A new current layer: the state kept of the others is made now rather than
            // along the next stroke.
            const int32_t before = mLayers.GetCurrentLayerIndex();
            const error err = mLayers.HandleMessage(id, sender, arg, perform);
            if (!err && mLayers.GetCurrentLayerIndex() != before)
                KeepShownLayers();
            return err;
        }
        break;
    default:
        break;
    }
    return mLayers.HandleMessage(id, sender, arg, perform);
}
