// The painting document writer.
#include <algorithm>
#include <cmath>

#include "Fennik/Core/fCProgress.h"
#include "Fennik/Core/fMacRoman.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Files/fTaggedItems.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Images/ImageScaling.h"
#include "painting/CDocumentHost.h"
#include "painting/CLayerManager.h"
#include "painting/CProjectInfo.h"
#include "painting/CSwatchList.h"
#include "painting/CVL3Renderer.h"
#include "painting/DocumentText.h"
#include "painting/PaintingDocument.h"
#include "platform/DesktopThumbnail.h"

namespace {

// Saves a painting as a header followed by tagged items in a fixed order: size and name, pictures,
// tools, settings, layers, tracing, swatches, lighting. SaveDocument settles the path and the
// progress total, then has SaveFileDurably run WriteDocument on the stream. The section writers
// that build a payload first share one ItemBuffer, which has to be empty before the next payload
// starts. An error stops the sections after it, but a picture that cannot be made only loses its
// item. The thumbnail made on the way is handed back for the desktop's cache.
bool HasPixels(const CImage* image)
{
    return image && image->IsAllocated() && image->GetWidth() > 0 && image->GetHeight() > 0;
}

// Payloads that are built before their item is written share one memory stream,
// cut back to its first block between items.
class ItemBuffer
{
public:
    fCStream* Stream() { return &mMemory; }
    error WriteItem(fCStream& out, uint32_t tag)
    {
        // The error is kept while the buffer is emptied, so a failed write leaves no bytes in
        // front of the next payload.
        const error err = WriteTaggedBytes(&out, tag, mMemory.GetData(), mMemory.GetSize());
        mMemory.Empty();
        return err;
    }
    void Empty() { mMemory.Empty(); }

private:
    fCMemFile mMemory;
};

error Advance(fCProgress* progress, int32_t steps)
{
    // Without a progress object this counts as success, which lets WriteDocument run with a null
    // progress.
    return progress ? progress->Advance(steps) : kNoErr;
}

// The thumbnail and the full rendering; a failure only leaves their items out.
error WritePictures(const sDocumentCanvas& canvas, float resolution, fCStream& out, ItemBuffer& buffer,
                    fCProgress* progress, CImage* thumbnail)
{
    CImage* display = canvas.display;
    if (!HasPixels(display))
        return kNoErr;
    const fCPoint size = ThumbnailSize(display->GetWidth(), display->GetHeight());
    CImage scratch;
    CImage& small = thumbnail ? *thumbnail : scratch;
    sImageSaveSettings settings;
    // Only the thumbnail takes the project's resolution, rounded to a whole number; the full
    // rendering below uses the global save settings.
    settings.xResolution = settings.yResolution = RoundHalfAway(resolution);
    // These calls return an error code, so "!" means success. The thumbnail must be created, have
    // pixels and be scaled before it is encoded.
    if (!small.Create(size.x, size.y) && HasPixels(&small) && !ScaleImage(&small, display, 1)) {
        if (!SaveImage(buffer.Stream(), &small, fCString(u"PNG"), &settings)) {
            if (error err = buffer.WriteItem(out, kTagThumbnail))
                return err;
        }
    } else {
        // The caller tests the thumbnail for pixels later, so a half-made one is dropped. One that
        // was scaled but failed to encode is kept and can still reach the desktop's cache.
        small.Dispose();
    }
    // A failed encode may have left part of a picture behind; without this the rendering would be
    // appended to it.
    buffer.Empty();
    if (error err = Advance(progress, 1))
        return err;
    if (!SaveImage(buffer.Stream(), display, fCString(u"PNG"), &gImageSaveSettings)) {
        if (error err = buffer.WriteItem(out, kTagRendering))
            return err;
    }
    buffer.Empty();
    return Advance(progress, 1);
}

error WriteTools(CDocumentHost& host, fCStream& out, ItemBuffer& buffer)
{
    for (int32_t i = 0; i < host.GetToolCount(); ++i) {
        // The cast holds because Stream() hands out the buffer's own fCMemFile.
        fCMemFile& memory = static_cast<fCMemFile&>(*buffer.Stream());
        if (error err = host.WriteToolSettings(i, memory)) {
            buffer.Empty();
            return err;
        }
        // A place without a tool writes nothing and gets no item.
        if (memory.GetSize() == 0)
            continue;
        // Items carry no index of their place: if place 1 of 0 to 2 is empty, the second item
        // written belongs to place 2.
        if (error err = buffer.WriteItem(out, kTagToolSettings))
            return err;
    }
    return kNoErr;
}

error WriteSettings(CDocumentHost& host, const sDocumentCanvas& canvas, fCStream& out)
{
    const CProjectInfo& project = host.GetProjectInfo();
    fCStream* s = &out;
    // The top byte is forced to 0xFF whatever the host holds: 0x00336699 is written as 0xFF336699.
    error err = WriteTaggedULong(s, kTagCurrentColour, uint32_t(host.GetCurrentColour()) | 0xFF000000u);
    if (!err)
        err = WriteTaggedFloat(s, kTagPaintFinish, host.GetPaintFinish());
    // A negative ID leaves the item out instead of storing it.
    if (!err && host.GetCurrentToolID() >= 0)
        err = WriteTaggedLong(s, kTagCurrentTool, host.GetCurrentToolID());
    if (!err)
        err = WriteTaggedFloat(s, kTagViewZoom, canvas.zoom);
    if (!err)
        err = WriteTaggedFloat(s, kTagViewAngle, canvas.angle);
    if (!err)
        err = WriteTaggedPoint(s, kTagViewOrigin, canvas.viewOrigin);
    if (!err)
        err = WriteTaggedFloat(s, kTagResolution, project.resolution);
    if (!err)
        err = WriteTaggedLong(s, kTagUnit, project.unit);
    return err;
}

// Every layer as its record pair. A group entry has no paint, but the pair is the
// format's unit of one layer: it gets the paint record of an empty layer.
error WriteLayers(CLayerManager& layers, fCStream& out, fCProgress* progress)
{
    // Made at the first layer that is not a paint layer and reused for the later ones, so a
    // document of paint layers alone never allocates it.
    CLayer* empty = nullptr;
    error err = kNoErr;
    for (int32_t i = 0; !err && i < layers.GetLayerCount(); ++i) {
        CLayerBase* layer = layers.GetLayer(i);
        if (layer->GetKind() == kLayerKindPaint) {
            err = layer->WriteRecord(&out, 0, progress);
            continue;
        }
        if (!empty) {
            empty = new CLayer;
            if (!empty || (err = empty->SetSize(layers.GetCanvasSize())))
                break;
        }
        err = empty->WritePaintRecord(&out, progress);
        if (!err)
            err = layer->WriteRecord(&out, 0, progress);
    }
    // The early break and a failed write both come through here; deleting null is harmless when no
    // empty layer was needed.
    delete empty;
    return err ? err : kNoErr;
}

error WriteTracing(const sDocumentCanvas& canvas, fCStream& out, ItemBuffer& buffer)
{
    fCStream* s = &out;
    // The placement values are written even without a tracing image; only the image item depends
    // on pixels.
    error err = WriteTaggedLong(s, kTagTracingShown, canvas.tracingShown);
    if (!err)
        err = WriteTaggedLong(s, kTagTracingPickColour, canvas.tracingPickColour);
    if (!err)
        err = WriteTaggedLong(s, kTagTracingPlacement, canvas.tracingPlacement);
    if (!err)
        err = WriteTaggedFloat(s, kTagTracingOpacity, canvas.tracingOpacity);
    if (!err)
        err = WriteTaggedFloat(s, kTagTracingScale, canvas.tracingScale);
    if (!err)
        err = WriteTaggedFloat(s, kTagTracingExtra, canvas.tracingExtra);
    if (!err)
        err = WriteTaggedPoint(s, kTagTracingOffset, canvas.tracingOffset);
    if (err || !HasPixels(canvas.tracingImage))
        return err;
    // Unlike the thumbnail and the rendering, a tracing image that cannot be encoded fails the
    // whole save.
    if ((err = SaveImage(buffer.Stream(), canvas.tracingImage, fCString(u"PNG"), &gImageSaveSettings))) {
        buffer.Empty();
        return err;
    }
    return buffer.WriteItem(out, kTagTracingImage);
}

} // namespace

// The longer side relative to the limit sets one scale for both, and a scale below 1 is raised to
// 1 so small pictures are not enlarged. A picture twice kThumbnailSide wide and exactly that high
// gets scale 2: full side by half side. In a very thin picture the short side can round to 0, and
// WritePictures then leaves the thumbnail out.
fCPoint ThumbnailSize(int32_t width, int32_t height)
{
    float scale = std::max(float(width) / float(kThumbnailSide), float(height) / float(kThumbnailSide));
    if (scale <= 1.0f)
        scale = 1.0f;
    return fCPoint(RoundHalfAway(float(width) / scale), RoundHalfAway(float(height) / scale));
}

int32_t SaveProgressTotal(int32_t layerCount, bool tracingImage, int32_t interfaceSteps, int32_t stencils)
{
    // Three layers, a tracing image, 2 interface steps and 1 stencil give 30 + 1 + 2 + 1 + 3 = 37.
    return 10 * layerCount + (tracingImage ? 1 : 0) + interfaceSteps + stencils + 3;
}

error WriteDocument(CDocumentHost& host, const sDocumentCanvas& canvas, fCStream& stream,
                    fCProgress* progress, CImage* thumbnail)
{
    // Cleared first, so a save that stops early or has no display image does not hand back an
    // older picture.
    if (thumbnail)
        thumbnail->Dispose();
    error err = WriteHeaderLine(stream, fCString(kDocumentIdentification));
    if (!err)
        err = WriteHeaderLine(stream, ProductName());
    if (!err)
        err = stream.WriteULong(kDocumentVersion);
    if (err)
        return err;

    ItemBuffer buffer;
    const CProjectInfo& project = host.GetProjectInfo();
    fCStream* memory = buffer.Stream();
    // Name, width and height are gathered in the buffer because they form the payload of a single
    // item.
    err = memory->WriteString(project.name, 0);
    // The size of the live layers wins; the project's own numbers serve only when the canvas has
    // no layers.
    if (!err)
        err = memory->WriteLong(canvas.layers ? canvas.layers->GetCanvasSize().x : project.width);
    if (!err)
        err = memory->WriteLong(canvas.layers ? canvas.layers->GetCanvasSize().y : project.height);
    if (!err)
        err = buffer.WriteItem(stream, kTagProjectSize);
    if (!err)
        err = WritePictures(canvas, project.resolution, stream, buffer, progress, thumbnail);
    if (!err)
        err = WriteTools(host, stream, buffer);
    if (!err)
        err = Advance(progress, 1);
    if (!err)
        err = WriteSettings(host, canvas, stream);
    if (!err && canvas.layers)
        err = WriteLayers(*canvas.layers, stream, progress);
    if (!err && canvas.layers)
        err = WriteTaggedLong(&stream, kTagCurrentLayer, canvas.layers->GetCurrentLayerIndex());
    if (!err)
        err = WriteTracing(canvas, stream, buffer);
    if (!err)
        err = Advance(progress, 1);
    if (!err)
        err = WriteSwatchSection(host.GetSwatchList(), &stream);
    if (!err)
        err = Advance(progress, 1);
    if (!err && host.GetRenderer())
        err = WriteTaggedLong(&stream, kTagLighting, host.GetRenderer()->GetLighting());
    // A cancel answered by the progress ends the save like a failure.
    if (!err && progress && progress->IsCancelled())
        err = kErrCancelled;
    return err;
}

error SaveDocument(CDocumentHost& host, const CProjectInfo& project)
{
    CCanvas* canvas = host.GetCanvas();
    // Without a canvas nothing is written, yet the result is kNoErr.
    if (!canvas)
        return kNoErr;
    sDocumentCanvas view;
    DescribeCanvas(*canvas, view);

    fCCmdTarget::SendToInterfaceTarget(kMsgLayersChanging, nullptr, 0);
    int32_t steps = 0;
    int32_t stencils = 0;
    fCCmdTarget::QueryInterfaceTarget(kMsgCountInterfaceSteps, nullptr, MessageArg(&steps));
    fCCmdTarget::QueryInterfaceTarget(kMsgCountStencils, nullptr, MessageArg(&stencils));
    // An answer out of range counts as none and is not clamped: 65535 stays, 70000 becomes 0. A
    // query nobody answers leaves the initial 0.
    steps = steps < 0 || steps > 65535 ? 0 : steps;
    stencils = stencils < 0 || stencils > 65535 ? 0 : stencils;

    CProjectInfo& own = host.GetProjectInfo();
    // WriteDocument takes the name from the host's project, so it must be set before the write. A
    // failed save does not restore the old name.
    own.name = project.name;
    own.filePath = project.filePath;
    fCString path = project.filePath;
    if (path.IsEmpty()) {
        fCFRef chosen;
        if (error err = ChooseSaveFile(chosen, nullptr))
            return err;
        path = chosen.GetPath();
    }

    fCProgress progress(SaveProgressTotal(view.layers ? view.layers->GetLayerCount() : 0,
                                          HasPixels(view.tracingImage), steps, stencils),
                        DocumentText(kStrSavingTitle, u"Saving Painting"), 0);
    CImage thumbnail;
    error err = SaveFileDurably(path, false, [&](fCStream& stream) {
        return WriteDocument(host, view, stream, &progress, &thumbnail);
    });
    if (err)
        return err;
    // A path picked in the dialog becomes the project's only after the file was saved.
    own.filePath = path;

    // The desktop's thumbnail cache is a courtesy: its failures never fail the save.
    void* base = nullptr;
    // Lock returns nonzero on failure, so base is used, and Unlock called, only after a successful
    // lock.
    if (HasPixels(&thumbnail) && !thumbnail.Lock(&base)) {
        const fCString pathText = path;
        platform::WriteDesktopThumbnail(
            std::u16string_view(pathText.data ? pathText.data : u"", size_t(pathText.length)), base,
            thumbnail.GetWidth(), thumbnail.GetHeight(), thumbnail.GetRowBytes());
        thumbnail.Unlock();
    }
    // The message carries the address of this local string, which is gone once the function
    // returns, so a receiver that keeps the path must copy it.
    fCString announced = path;
    fCCmdTarget::SendToDocumentTarget(kMsgRecentDocument, nullptr, MessageArg(&announced));
    return kNoErr;
}
