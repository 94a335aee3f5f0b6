// The canvas's size: a new size from the history or the resize command, every
// buffer made before the old ones go.
#include "Fennik/Core/fCProgress.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CCanvasHost.h"
#include "painting/canvas/CCanvasViewHost.h"

error CCanvas::SendToDocument(MessageID id, int64_t arg)
{
    if (fCCmdTarget* target = GetDocumentTarget())
        return target->HandleMessage(id, this, arg, 1);
    return HandleMessage(id, this, arg, 1);
}

error CCanvas::SetCanvasSize(int32_t width, int32_t height)
{
    if (!IsCanvasSide(width) || !IsCanvasSide(height))
        return kErrBadParam;
    if (mView)
        mView->CanvasSizeChanging();
    // The new buffers are made before the old ones go: a failure changes nothing.
    sBuffers buffers;
    if (error err = MakeBuffers(width, height, buffers))
        return err;
    if (error err = mLayers.PrepareFloatingLayer(width, height))
        return err;
    TakeBuffers(buffers);
    mWidth = width;
    mHeight = height;
    // Entries made from now on (a new layer, one the history puts back) fit it.
    mLayers.SetCanvasSize(fCPoint(width, height));
    if (mView)
        mView->CanvasSizeChanged();
    return kNoErr;
}

error CCanvas::ResizeCanvas(const fCPoint& size, int32_t recordUndo)
{
    if (mLayers.GetLayerCount() < 1)
        return kNoErr;
    // A size a document could not hold is refused before anything is recorded.
    if (!IsCanvasSide(size.x) || !IsCanvasSide(size.y))
        return kErrBadParam;
    fCProgress progress(100, fCString(""), 0);
    if (recordUndo && mHost) {
        sCanvasResizeRecord record;
        for (int32_t i = 0; i < 4; ++i) {
            record.bytes[i] = uint8_t(uint32_t(size.x) >> (8 * i));
            record.bytes[4 + i] = uint8_t(uint32_t(size.y) >> (8 * i));
        }
        mHost->RecordCanvasResize(mLayers.GetLayerArray(), mLayers.GetLayerCount(), record, &progress);
    }
    SendToDocument(kMsgViewChanging, 0);
    sCanvasResizeNotice request;
    request.size = size;
    SendToInterfaceTarget(kMsgCanvasSizeChanging, this, MessageArg(&request));
    if (error err = SetCanvasSize(size.x, size.y))
        return err;
    if (error err = mLayers.SetSize(size))
        return err;
    SendToDocument(kMsgViewChanging, 1);
    SendToDocument(kMsgRenderCanvas, 1);
    return kNoErr;
}
