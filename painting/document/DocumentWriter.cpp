// The painting document writer.
#include <algorithm>
#include <cmath>

#include "Fennik/Core/CWorkerPool.h"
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
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/document/CDocumentHost.h"
#include "painting/document/CSwatchList.h"
#include "painting/document/DocumentText.h"
#include "painting/document/PaintingDocument.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/stack/CLayerManager.h"
#include "platform/DesktopThumbnail.h"

namespace {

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
    return progress ? progress->Advance(steps) : kNoErr;
}

// The thumbnail and the full rendering as PNG files, coded before they are written.
// A picture that cannot be made is left empty: its item is left out.
struct sPictures
{
    fCMemFile thumbnail;
    fCMemFile rendering;
    bool made = false;
};

// The picture's bytes per band when it is read from the canvas a band at a time.
constexpr int64_t kPictureBandBytes = int64_t(16) << 20;
constexpr int32_t kPictureBandRows = 256;

// The thumbnail and the rendering from the canvas's rows, a band at a time: the
// rendering streamed to the PNG coder, the thumbnail averaged as the bands pass. The
// rendering is coded opaque, as a lit display is, and once more with alpha when a
// band shows a pixel that is not. False when the sizes are not averaged or the band
// cannot be made: the caller codes from the whole picture.
bool CodePicturesInBands(CCanvas& source, float resolution, sPictures& pictures, CImage& small,
                         const fCPoint& size)
{
    const int32_t width = source.GetWidth(), height = source.GetHeight();
    if (!CAreaShrinker::Averages(width, height, size.x, size.y))
        return false;
    const int32_t bandRows = int32_t(
        std::clamp<int64_t>(kPictureBandBytes / (int64_t(width) * 4), 1, std::min(height, kPictureBandRows)));
    CImage band;
    if (band.Create(width, bandRows) || !HasPixels(&band))
        return false;
    CAreaShrinker shrinker;
    const bool shrinking = small.Create(size.x, size.y) == kNoErr && HasPixels(&small) &&
                           shrinker.Begin(&small, width, height) == kNoErr;
    void* base = nullptr;
    int32_t bandTop = -1;
    bool transparent = false;
    // Each band is read once; a second pass for alpha reads it again.
    bool firstPass = true;
    const auto rowAt = [&](int32_t y) -> const CPixel* {
        if (y < bandTop || y >= bandTop + bandRows || bandTop < 0) {
            if (base)
                band.Unlock();
            base = nullptr;
            bandTop = y;
            if (source.GetDisplayRows(&band, y) || band.Lock(&base) || !base)
                return nullptr;
            const int32_t stride = band.GetRowBytes() / 4;
            const int32_t rows = std::min(bandRows, height - y);
            const CPixel* pixels = static_cast<const CPixel*>(base);
            if (firstPass) {
                for (int32_t r = 0; r < rows && !transparent; ++r) {
                    uint32_t all = 0xFFFFFFFFu;
                    for (int32_t x = 0; x < width; ++x)
                        all &= pixels[ptrdiff_t(r) * stride + x];
                    transparent = (all >> 24) != 0xFF;
                }
                if (shrinking)
                    shrinker.AddRows(pixels, stride, rows);
            }
        }
        return static_cast<const CPixel*>(base) + ptrdiff_t(y - bandTop) * (band.GetRowBytes() / 4);
    };
    error rendered = SavePngRows(&pictures.rendering, width, height, false, &gImageSaveSettings, rowAt);
    firstPass = false;
    if (!rendered && transparent) {
        pictures.rendering.Empty();
        bandTop = -1;
        rendered = SavePngRows(&pictures.rendering, width, height, true, &gImageSaveSettings, rowAt);
    }
    if (base)
        band.Unlock();
    if (rendered)
        pictures.rendering.Empty();
    sImageSaveSettings settings;
    settings.xResolution = settings.yResolution = RoundHalfAway(resolution);
    if (!shrinking || shrinker.End() || SaveImage(&pictures.thumbnail, &small, fCString(u"PNG"), &settings))
        pictures.thumbnail.Empty();
    return true;
}

void CodePictures(const sDocumentCanvas& canvas, float resolution, sPictures& pictures, CImage* thumbnail)
{
    CImage* display = canvas.display;
    if (!HasPixels(display))
        return;
    pictures.made = true;
    const fCPoint size = ThumbnailSize(display->GetWidth(), display->GetHeight());
    CImage scratch;
    CImage& small = thumbnail ? *thumbnail : scratch;
    if (!canvas.canvas || !CodePicturesInBands(*canvas.canvas, resolution, pictures, small, size)) {
        if (canvas.canvas)
            display = canvas.canvas->GetDisplayImage();
        sImageSaveSettings settings;
        settings.xResolution = settings.yResolution = RoundHalfAway(resolution);
        if (small.Create(size.x, size.y) || !HasPixels(&small) || ScaleImage(&small, display, 1) ||
            SaveImage(&pictures.thumbnail, &small, fCString(u"PNG"), &settings))
            pictures.thumbnail.Empty();
        if (SaveImage(&pictures.rendering, display, fCString(u"PNG"), &gImageSaveSettings))
            pictures.rendering.Empty();
    }
    if (!HasPixels(&small) || pictures.thumbnail.GetSize() == 0)
        small.Dispose();
}

error WritePictures(const sPictures& pictures, fCStream& out, fCProgress* progress)
{
    if (!pictures.made)
        return kNoErr;
    fCMemFile* coded[2] = {const_cast<fCMemFile*>(&pictures.thumbnail),
                           const_cast<fCMemFile*>(&pictures.rendering)};
    const uint32_t tags[2] = {kTagThumbnail, kTagRendering};
    for (int32_t i = 0; i < 2; ++i) {
        if (coded[i]->GetSize() > 0) {
            if (error err = WriteTaggedBytes(&out, tags[i], coded[i]->GetData(), coded[i]->GetSize()))
                return err;
        }
        if (error err = Advance(progress, 1))
            return err;
    }
    return kNoErr;
}

// The layers' record pairs. A group entry has no paint, but the pair is the format's
// unit of one layer: it gets the paint record of an empty layer. Records are coded in
// parallel into memory, a batch of layers at a time, and written in list order, so the
// bytes are those of one thread; a batch holds at most kBatchCells cells, and layers
// larger than that are written straight into the file one by one.
class LayerRecords
{
public:
    static constexpr int64_t kBatchCells = int64_t(1) << 27;

    explicit LayerRecords(CLayerManager* layers) : mLayers(layers)
    {
        const int32_t count = layers ? layers->GetLayerCount() : 0;
        const fCPoint size = layers ? layers->GetCanvasSize() : fCPoint(0, 0);
        const int64_t cells = std::max<int64_t>(int64_t(size.x) * size.y, 1);
        mBatch = int32_t(std::clamp<int64_t>(
            std::min<int64_t>({kBatchCells / cells, CWorkerPool::GetThreadCount(), kMaxBatch}), 1,
            std::max(count, 1)));
    }
    ~LayerRecords()
    {
        Release();
        delete mEmptyRecord;
    }
    LayerRecords(const LayerRecords&) = delete;
    LayerRecords& operator=(const LayerRecords&) = delete;

    int32_t GetBatchSize() const { return mBatch; }
    // Codes the record of entry first + index of the batch prepared at first (nothing
    // when a batch is one layer: those go straight into the file). Runs on any thread.
    void Code(int32_t first, int32_t index)
    {
        if (mBatch <= 1 || index < 0 || first + index >= mLayers->GetLayerCount())
            return;
        CodeEntry(mLayers->GetLayer(first + index), mCoded[index], mErrors[index]);
    }
    // Makes the buffers of the batch that starts at entry first.
    error Prepare(int32_t first)
    {
        Release();
        if (mBatch <= 1)
            return kNoErr;
        const int32_t n = std::min(mBatch, mLayers->GetLayerCount() - first);
        if (!mEmptyRecord && NeedsEmptyRecord())
            if (error err = MakeEmptyRecord())
                return err;
        for (int32_t i = 0; i < n; ++i) {
            mCoded[i] = new fCMemFile;
            mErrors[i] = mCoded[i] ? kNoErr : kErrOutOfMemory;
        }
        return kNoErr;
    }
    // Writes the batch starting at first into the stream.
    error Write(int32_t first, fCStream& out, fCProgress* progress)
    {
        const int32_t n = std::min(mBatch, mLayers->GetLayerCount() - first);
        for (int32_t i = 0; i < n; ++i) {
            error err = kNoErr;
            if (mBatch <= 1) {
                err = WriteEntry(mLayers->GetLayer(first + i), out);
            } else {
                err = mErrors[i];
                if (!err)
                    err = out.WriteBytes(mCoded[i]->GetData(), mCoded[i]->GetSize());
            }
            if (!err)
                err = Advance(progress, 10);
            if (err)
                return err;
        }
        return kNoErr;
    }

private:
    bool NeedsEmptyRecord() const
    {
        for (int32_t i = 0; i < mLayers->GetLayerCount(); ++i)
            if (mLayers->GetLayer(i)->GetKind() != kLayerKindPaint)
                return true;
        return false;
    }
    // The record's size is taken here, on the calling thread: asking the stream
    // for it moves the stream's window, which workers must not do at once.
    error MakeEmptyRecord()
    {
        CLayer empty;
        mEmptyRecord = new fCMemFile;
        if (!mEmptyRecord)
            return kErrOutOfMemory;
        error err = empty.SetSize(mLayers->GetCanvasSize());
        if (!err)
            err = empty.WritePaintRecord(mEmptyRecord, nullptr);
        mEmptySize = err ? 0 : mEmptyRecord->GetSize();
        return err;
    }
    // Prepare made the empty record, so no worker makes it.
    void CodeEntry(CLayerBase* layer, fCMemFile* out, error& err)
    {
        if (!err && out)
            err = WriteEntry(layer, *out);
    }
    error WriteEntry(CLayerBase* layer, fCStream& out)
    {
        if (layer->GetKind() == kLayerKindPaint)
            return layer->WriteRecord(&out, 0, nullptr);
        if (!mEmptyRecord)
            if (error err = MakeEmptyRecord())
                return err;
        error err = out.WriteBytes(mEmptyRecord->GetData(), mEmptySize);
        return err ? err : layer->WriteRecord(&out, 0, nullptr);
    }
    void Release()
    {
        for (int32_t i = 0; i < kMaxBatch; ++i) {
            delete mCoded[i];
            mCoded[i] = nullptr;
        }
    }

    static constexpr int32_t kMaxBatch = 64;
    CLayerManager* mLayers;
    int32_t mBatch = 1;
    fCMemFile* mCoded[kMaxBatch] = {};
    error mErrors[kMaxBatch] = {};
    fCMemFile* mEmptyRecord = nullptr;
    int64_t mEmptySize = 0;
};

error WriteTools(CDocumentHost& host, fCStream& out, ItemBuffer& buffer)
{
    for (int32_t i = 0; i < host.GetToolCount(); ++i) {
        fCMemFile& memory = static_cast<fCMemFile&>(*buffer.Stream());
        if (error err = host.WriteToolSettings(i, memory)) {
            buffer.Empty();
            return err;
        }
        // A place without a tool writes nothing and gets no item.
        if (memory.GetSize() == 0)
            continue;
        if (error err = buffer.WriteItem(out, kTagToolSettings))
            return err;
    }
    return kNoErr;
}

error WriteSettings(CDocumentHost& host, const sDocumentCanvas& canvas, fCStream& out)
{
    const CProjectInfo& project = host.GetProjectInfo();
    fCStream* s = &out;
    error err = WriteTaggedULong(s, kTagCurrentColour, uint32_t(host.GetCurrentColour()) | 0xFF000000u);
    if (!err)
        err = WriteTaggedFloat(s, kTagPaintFinish, host.GetPaintFinish());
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

error WriteTracing(const sDocumentCanvas& canvas, fCStream& out, ItemBuffer& buffer)
{
    fCStream* s = &out;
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
    if ((err = SaveImage(buffer.Stream(), canvas.tracingImage, fCString(u"PNG"), &gImageSaveSettings))) {
        buffer.Empty();
        return err;
    }
    return buffer.WriteItem(out, kTagTracingImage);
}

} // namespace

fCPoint ThumbnailSize(int32_t width, int32_t height)
{
    float scale = std::max(float(width) / float(kThumbnailSide), float(height) / float(kThumbnailSide));
    if (scale <= 1.0f)
        scale = 1.0f;
    return fCPoint(RoundHalfAway(float(width) / scale), RoundHalfAway(float(height) / scale));
}

int32_t SaveProgressTotal(int32_t layerCount, bool tracingImage, int32_t interfaceSteps, int32_t stencils)
{
    return 10 * layerCount + (tracingImage ? 1 : 0) + interfaceSteps + stencils + 3;
}

error WriteDocument(CDocumentHost& host, const sDocumentCanvas& canvas, fCStream& stream,
                    fCProgress* progress, CImage* thumbnail)
{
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
    err = memory->WriteString(project.name, 0);
    if (!err)
        err = memory->WriteLong(canvas.layers ? canvas.layers->GetCanvasSize().x : project.width);
    if (!err)
        err = memory->WriteLong(canvas.layers ? canvas.layers->GetCanvasSize().y : project.height);
    if (!err)
        err = buffer.WriteItem(stream, kTagProjectSize);

    // The pictures and the first batch of layer records are coded at once, on as
    // many threads as the pool gives; everything is written in order afterwards.
    EnsureImageFormatLists();
    sPictures pictures;
    LayerRecords records(canvas.layers);
    const int32_t count = canvas.layers ? canvas.layers->GetLayerCount() : 0;
    const int32_t batch = records.GetBatchSize();
    if (!err)
        err = records.Prepare(0);
    if (!err) {
        ParallelRows(1 + std::min(batch, count), [&](int32_t begin, int32_t end) {
            for (int32_t i = begin; i < end; ++i) {
                if (i == 0)
                    CodePictures(canvas, project.resolution, pictures, thumbnail);
                else
                    records.Code(0, i - 1);
            }
        });
    }
    if (!err)
        err = WritePictures(pictures, stream, progress);
    if (!err)
        err = WriteTools(host, stream, buffer);
    if (!err)
        err = Advance(progress, 1);
    if (!err)
        err = WriteSettings(host, canvas, stream);
    for (int32_t first = 0; !err && first < count; first += batch) {
        if (first > 0 && !(err = records.Prepare(first)))
            ParallelRows(std::min(batch, count - first), [&](int32_t begin, int32_t end) {
                for (int32_t i = begin; i < end; ++i)
                    records.Code(first, i);
            });
        if (!err)
            err = records.Write(first, stream, progress);
    }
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
    if (!canvas)
        return kNoErr;
    sDocumentCanvas view;
    DescribeCanvas(*canvas, view);

    fCCmdTarget::SendToInterfaceTarget(kMsgLayersChanging, nullptr, 0);
    int32_t steps = 0;
    int32_t stencils = 0;
    fCCmdTarget::QueryInterfaceTarget(kMsgCountInterfaceSteps, nullptr, MessageArg(&steps));
    fCCmdTarget::QueryInterfaceTarget(kMsgCountStencils, nullptr, MessageArg(&stencils));
    steps = steps < 0 || steps > 65535 ? 0 : steps;
    stencils = stencils < 0 || stencils > 65535 ? 0 : stencils;

    CProjectInfo& own = host.GetProjectInfo();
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
    own.filePath = path;

    // The desktop's thumbnail cache is a courtesy: its failures never fail the save.
    void* base = nullptr;
    if (HasPixels(&thumbnail) && !thumbnail.Lock(&base)) {
        const fCString pathText = path;
        platform::WriteDesktopThumbnail(
            std::u16string_view(pathText.data ? pathText.data : u"", size_t(pathText.length)), base,
            thumbnail.GetWidth(), thumbnail.GetHeight(), thumbnail.GetRowBytes());
        thumbnail.Unlock();
    }
    fCString announced = path;
    fCCmdTarget::SendToDocumentTarget(kMsgRecentDocument, nullptr, MessageArg(&announced));
    return kNoErr;
}
