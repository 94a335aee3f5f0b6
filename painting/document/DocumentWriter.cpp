// The painting document writer.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/fCProgress.h"
#include "Fennik/Core/fMacRoman.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Files/fCStringTable.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Files/fTaggedItems.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "Fennik/Images/ImageScaling.h"
#include "painting/canvas/CCanvas.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/SaveReserve.h"
#include "painting/cells/CPaintCell.h"
#include "painting/cells/CPaintCellPlaneCoder.h"
#include "painting/document/CDocumentHost.h"
#include "painting/document/CSwatchList.h"
#include "painting/document/DocumentText.h"
#include "painting/document/PaintingDocument.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/stack/CLayerManager.h"
#include "platform/DesktopThumbnail.h"
#include "platform/LargeMemory.h"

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

int64_t (*gMemoryReading)() = nullptr;

int64_t MemoryFree()
{
    return gMemoryReading ? gMemoryReading() : platform::AvailableMemoryBytes();
}

int64_t Sum(std::initializer_list<int64_t> parts)
{
    int64_t total = 0;
    for (const int64_t part : parts)
        total = part > INT64_MAX - total ? INT64_MAX : total + std::max<int64_t>(part, 0);
    return total;
}

// How a save is made, by the memory it may take: whole (the rendering and the
// thumbnail coded in memory, the layers coded in memory two at a time), thumbnail
// (the thumbnail alone, from one band of rows; the layers streamed) or least (neither
// picture; the layers streamed). The document's painting is the same in each.
enum class eSaveWay
{
    kWhole,
    kThumbnail,
    kLeast,
};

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

int32_t PictureBandRows(int32_t width, int32_t height)
{
    return int32_t(std::clamp<int64_t>(kPictureBandBytes / (int64_t(std::max(width, 1)) * 4), 1,
                                       std::max(1, std::min(height, kPictureBandRows))));
}

// The canvas's rendering read a band at a time, top to bottom, for the picture coder.
// Each band is looked at once, as it is first read (look: the band's pixels, row
// stride and rows; true when it shows a pixel that is not opaque). With more than
// one thread the band after the one being coded is rendered beside the coding, into
// a second buffer; a read that finds its band in either buffer renders nothing.
class PictureBands
{
public:
    using Look = std::function<bool(const CPixel*, int32_t, int32_t)>;

    PictureBands(CCanvas& source, int32_t bandRows, bool ahead, Look look)
        : mSource(source), mHeight(source.GetHeight()), mBandRows(bandRows), mLook(std::move(look))
    {
        const int32_t width = source.GetWidth();
        mReady = mBands[0].image.Create(width, bandRows) == kNoErr && HasPixels(&mBands[0].image);
        mAhead = mReady && ahead && bandRows < mHeight && mBands[1].image.Create(width, bandRows) == kNoErr &&
                 HasPixels(&mBands[1].image);
    }
    ~PictureBands()
    {
        Settle();
        for (sBand& band : mBands)
            band.Release();
    }
    PictureBands(const PictureBands&) = delete;
    PictureBands& operator=(const PictureBands&) = delete;

    bool IsReady() const { return mReady; }
    // Whether a band handed out so far showed a pixel that is not opaque.
    bool SawClear() const { return mSawClear; }

    // Row y, or null when its band cannot be read.
    const CPixel* Row(int32_t y)
    {
        sBand* band = &mBands[mCurrent];
        const int32_t top = y - y % mBandRows;
        if (band->top != top) {
            Settle();
            sBand& other = mBands[1 - mCurrent];
            if (mAhead && other.top == top) {
                mCurrent = 1 - mCurrent;
            } else {
                Read(*band, top);
            }
            band = &mBands[mCurrent];
            mSawClear = mSawClear || band->clear;
            // The next band is rendered while this one is coded.
            sBand& next = mBands[1 - mCurrent];
            if (mAhead && band->pixels && top + mBandRows < mHeight && next.top != top + mBandRows)
                mPending = std::thread([this, &next, top] { Read(next, top + mBandRows); });
        }
        return band->pixels ? band->pixels + ptrdiff_t(y - top) * band->stride : nullptr;
    }

    // Waits for the band being rendered beside the coding, if any.
    void Settle()
    {
        if (mPending.joinable())
            mPending.join();
    }

private:
    struct sBand
    {
        CImage image;
        const CPixel* pixels = nullptr;
        int32_t stride = 0;
        int32_t top = -1;
        bool clear = false;
        void Release()
        {
            if (pixels)
                image.Unlock();
            pixels = nullptr;
        }
    };

    void Read(sBand& band, int32_t top)
    {
        band.Release();
        band.top = top;
        band.clear = false;
        void* base = nullptr;
        if (mSource.GetDisplayRows(&band.image, top) || band.image.Lock(&base) || !base)
            return;
        band.pixels = static_cast<const CPixel*>(base);
        band.stride = band.image.GetRowBytes() / 4;
        if (top == mLooked) {
            band.clear = mLook(band.pixels, band.stride, std::min(mBandRows, mHeight - top));
            mLooked = std::min(mHeight, top + mBandRows);
        }
    }

    CCanvas& mSource;
    const int32_t mHeight;
    const int32_t mBandRows;
    const Look mLook;
    sBand mBands[2];
    int32_t mCurrent = 0;
    int32_t mLooked = 0;
    bool mReady = false;
    bool mAhead = false;
    bool mSawClear = false;
    std::thread mPending;
};

// The thumbnail and the rendering from the canvas's rows, a band at a time: the
// rendering streamed to the PNG coder, the thumbnail averaged as the bands pass. The
// rendering is coded opaque, as a lit display is; a band that shows a pixel that is
// not ends that coding at once, and the rendering is coded again with alpha. Without
// rendering, only the thumbnail is made, from one band at a time. False when the
// sizes are not averaged or the band cannot be made: the caller codes from the whole
// picture.
bool CodePicturesInBands(CCanvas& source, float resolution, sPictures& pictures, CImage& small,
                         const fCPoint& size, bool rendering)
{
    const int32_t width = source.GetWidth(), height = source.GetHeight();
    if (!CAreaShrinker::Averages(width, height, size.x, size.y))
        return false;
    const int32_t bandRows = PictureBandRows(width, height);
    CAreaShrinker shrinker;
    bool shrinking = false;
    // Touched only by the band reads, which follow one another.
    bool transparent = false;
    const auto look = [&](const CPixel* pixels, int32_t stride, int32_t rows) {
        const bool before = transparent;
        for (int32_t r = 0; r < rows && !transparent; ++r) {
            uint32_t all = 0xFFFFFFFFu;
            for (int32_t x = 0; x < width; ++x)
                all &= pixels[ptrdiff_t(r) * stride + x];
            transparent = (all >> 24) != 0xFF;
        }
        if (shrinking)
            shrinker.AddRows(pixels, stride, rows);
        return transparent && !before;
    };
    PictureBands bands(source, bandRows, rendering && CWorkerPool::GetThreadCount() > 1, look);
    if (!bands.IsReady())
        return false;
    shrinking = small.Create(size.x, size.y) == kNoErr && HasPixels(&small) &&
                shrinker.Begin(&small, width, height) == kNoErr;
    sImageSaveSettings settings;
    settings.xResolution = settings.yResolution = RoundHalfAway(resolution);
    if (!rendering) {
        bool read = shrinking;
        for (int32_t top = 0; read && top < height; top += bandRows)
            read = bands.Row(top) != nullptr;
        if (!read || shrinker.End() || SaveImage(&pictures.thumbnail, &small, fCString(u"PNG"), &settings))
            pictures.thumbnail.Empty();
        return true;
    }
    bool opaque = true;
    const auto rowAt = [&](int32_t y) -> const CPixel* {
        const CPixel* row = bands.Row(y);
        return opaque && bands.SawClear() ? nullptr : row;
    };
    error rendered = SavePngRows(&pictures.rendering, width, height, false, &gImageSaveSettings, rowAt);
    if (bands.SawClear()) {
        opaque = false;
        pictures.rendering.Empty();
        rendered = SavePngRows(&pictures.rendering, width, height, true, &gImageSaveSettings, rowAt);
    }
    bands.Settle();
    if (rendered)
        pictures.rendering.Empty();
    if (!shrinking || shrinker.End() || SaveImage(&pictures.thumbnail, &small, fCString(u"PNG"), &settings))
        pictures.thumbnail.Empty();
    return true;
}

void CodePictures(const sDocumentCanvas& canvas, float resolution, sPictures& pictures, CImage* thumbnail,
                  eSaveWay way)
{
    CImage* display = canvas.display;
    if (!HasPixels(display))
        return;
    pictures.made = true;
    if (way == eSaveWay::kLeast)
        return;
    const bool rendering = way == eSaveWay::kWhole;
    const fCPoint size = ThumbnailSize(display->GetWidth(), display->GetHeight());
    CImage scratch;
    CImage& small = thumbnail ? *thumbnail : scratch;
    if (!canvas.canvas ||
        !CodePicturesInBands(*canvas.canvas, resolution, pictures, small, size, rendering)) {
        if (canvas.canvas)
            display = canvas.canvas->GetDisplayImage();
        sImageSaveSettings settings;
        settings.xResolution = settings.yResolution = RoundHalfAway(resolution);
        if (small.Create(size.x, size.y) || !HasPixels(&small) || ScaleImage(&small, display, 1) ||
            SaveImage(&pictures.thumbnail, &small, fCString(u"PNG"), &settings))
            pictures.thumbnail.Empty();
        if (!rendering || SaveImage(&pictures.rendering, display, fCString(u"PNG"), &gImageSaveSettings))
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

// What a plane coder holds for a map of width x height at most: every plane's bytes
// raw (a run-length try ends once it loses), with a coded row's room and the value
// rows of each of its bands.
int64_t CoderBytes(int64_t width, int64_t height)
{
    return Sum({width * height * int64_t(sizeof(CPaintCell)),
                int64_t(CPaintCellPlaneCoder::kPlaneCount) * 16 * (width * 12 + 16)});
}

// The plane coder of the last save, kept for the next: its band buffers are pages the
// process already holds, so a save neither faults fresh pages in for every layer's
// coded planes nor lets them go and holds them again. A save that finds none (the
// first, or one beside another) makes its own. A save that streams its layers lets
// the kept one go: its memory is the save's to use.
class KeptCoder
{
public:
    static std::unique_ptr<CPaintCellPlaneCoder> Take()
    {
        std::lock_guard<std::mutex> lock(sMutex);
        std::unique_ptr<CPaintCellPlaneCoder> coder = std::move(sKept);
        sKeptBytes = 0;
        return coder ? std::move(coder) : std::make_unique<CPaintCellPlaneCoder>();
    }
    // bytes: what the coder may hold, CoderBytes of the largest map it coded.
    static void GiveBack(std::unique_ptr<CPaintCellPlaneCoder> coder, int64_t bytes)
    {
        std::lock_guard<std::mutex> lock(sMutex);
        if (!sKept && coder) {
            sKept = std::move(coder);
            sKeptBytes = bytes;
        }
    }
    // What the kept coder may hold: memory in use that a save can count as its own.
    static int64_t HeldBytes()
    {
        std::lock_guard<std::mutex> lock(sMutex);
        return sKept ? sKeptBytes : 0;
    }
    static void Drop()
    {
        std::unique_ptr<CPaintCellPlaneCoder> gone;
        std::lock_guard<std::mutex> lock(sMutex);
        gone = std::move(sKept);
        sKeptBytes = 0;
    }

private:
    static inline std::mutex sMutex;
    static inline std::unique_ptr<CPaintCellPlaneCoder> sKept;
    static inline int64_t sKeptBytes = 0;
};

// The layers' record pairs, written straight into the file one layer after another.
// A group entry has no paint, but the pair is the format's unit of one layer: it
// gets the paint record of an empty layer. A paint layer's planes are coded into a
// coder's buffers, which every layer and every save reuses.
//
// With more than one thread the paint layers are coded ahead, in order, on a thread
// of their own into two coders in turn, so the coding of one layer is hidden behind
// the writing of the one before and the first two behind the pictures' coding. While
// the pictures are coded their rendering holds the pool and the layers are coded on
// that thread alone; after, on the pool. A save thus holds at most two layers' coded
// planes beside the document, and the file gets the bytes of coding in place. A
// layer the thread could not code (no memory for the second coder) ends the coding
// ahead: that layer and the rest are coded in place in the kept coder.
//
// Streamed (without coders), each plane is measured and then written a few rows at a
// time straight into the file, on the calling thread: the same bytes, in the memory
// of a few rows.
class LayerRecords
{
public:
    LayerRecords(CLayerManager* layers, bool coders) : mLayers(layers)
    {
        if (coders)
            mSlots[0].coder = KeptCoder::Take();
        const int32_t count = layers ? layers->GetLayerCount() : 0;
        for (int32_t i = 0; i < count; ++i)
            if (layers->GetLayer(i)->GetKind() == kLayerKindPaint)
                mPaint.push_back(i);
    }
    ~LayerRecords()
    {
        StopAhead();
        const fCPoint size = mLayers ? mLayers->GetCanvasSize() : fCPoint(0, 0);
        KeptCoder::GiveBack(std::move(mSlots[0].coder), CoderBytes(size.x, size.y));
    }
    LayerRecords(const LayerRecords&) = delete;
    LayerRecords& operator=(const LayerRecords&) = delete;

    // Starts coding ahead, when there is more than one thread and a layer to code.
    void Start()
    {
        if (!mSlots[0].coder || mPaint.empty() || CWorkerPool::GetThreadCount() <= 1)
            return;
        mSlots[1].coder = std::make_unique<CPaintCellPlaneCoder>();
        try {
            mThread = std::thread([this] { CodeAhead(); });
            mAhead = true;
        } catch (...) {
            // No thread to be had: every layer is coded in place.
            mSlots[1].coder.reset();
        }
    }
    // The pool is no longer the pictures': the layers ahead are coded on it.
    void PoolIsFree() { mPoolFree.store(true); }

    error Write(int32_t index, fCStream& out, fCProgress* progress)
    {
        CLayerBase* layer = mLayers->GetLayer(index);
        error err = kNoErr;
        if (layer->GetKind() == kLayerKindPaint) {
            err = WritePaint(static_cast<CLayer*>(layer), index, out);
        } else {
            if (mEmptyRecord.GetSize() == 0)
                err = MakeEmptyRecord();
            if (!err)
                err = out.WriteBytes(mEmptyRecord.GetData(), mEmptyRecord.GetSize());
        }
        if (!err)
            err = layer->CLayerBase::WriteRecord(&out, 0, nullptr);
        return err ? err : Advance(progress, 10);
    }

private:
    // A coder and the paint layer whose planes it holds or is being given (-1: free).
    struct sSlot
    {
        std::unique_ptr<CPaintCellPlaneCoder> coder;
        int32_t layer = -1;
        bool coded = false;
        error err = kNoErr;
    };

    error WritePaint(CLayer* layer, int32_t index, fCStream& out)
    {
        if (!mAhead)
            return layer->WritePaintRecord(&out, nullptr, mSlots[0].coder.get());
        sSlot& slot = mSlots[mWritten++ % 2];
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [&] { return slot.coded; });
        }
        if (slot.layer != index || slot.err) {
            StopAhead();
            return layer->WritePaintRecord(&out, nullptr, mSlots[0].coder.get());
        }
        const error err = layer->WritePaintRecord(&out, nullptr, slot.coder.get(), true);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            slot.layer = -1;
            slot.coded = false;
        }
        mChanged.notify_all();
        return err;
    }

    // The coding thread: each paint layer in turn into the next free coder.
    void CodeAhead()
    {
        for (size_t k = 0; k < mPaint.size(); ++k) {
            sSlot& slot = mSlots[k % 2];
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mChanged.wait(lock, [&] { return mStop || slot.layer < 0; });
                if (mStop)
                    return;
                slot.layer = mPaint[k];
            }
            CLayer* layer = static_cast<CLayer*>(mLayers->GetLayer(mPaint[k]));
            const error err = slot.coder->Code(*layer->GetCellMap(), mPoolFree.load());
            {
                std::lock_guard<std::mutex> lock(mMutex);
                slot.err = err;
                slot.coded = true;
            }
            mChanged.notify_all();
            if (err)
                return;
        }
    }

    // Ends the coding ahead; from here on every layer is coded in place in the kept
    // coder, and the second coder's memory goes.
    void StopAhead()
    {
        if (!mAhead)
            return;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mChanged.notify_all();
        if (mThread.joinable())
            mThread.join();
        mAhead = false;
        mSlots[1].coder.reset();
    }

    error MakeEmptyRecord()
    {
        // A coder of its own: the kept one may be coding ahead. Streamed, none.
        std::unique_ptr<CPaintCellPlaneCoder> coder;
        if (mSlots[0].coder)
            coder = std::make_unique<CPaintCellPlaneCoder>();
        CLayer empty;
        error err = empty.SetSize(mLayers->GetCanvasSize());
        if (!err)
            err = empty.WritePaintRecord(&mEmptyRecord, nullptr, coder.get());
        if (err)
            mEmptyRecord.Empty();
        return err;
    }

    CLayerManager* mLayers;
    std::vector<int32_t> mPaint; // the paint layers' indices, in order
    sSlot mSlots[2];
    size_t mWritten = 0; // paint layers written so far
    bool mAhead = false;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mStop = false;
    std::atomic<bool> mPoolFree{false};
    std::thread mThread;
    fCMemFile mEmptyRecord;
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
    if (!err && IsDocumentToolID(host.GetCurrentToolID()))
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
    CImage& image = *canvas.tracingImage;
    if (image.IsCompressed()) {
        if ((err = SaveImage(buffer.Stream(), &image, fCString(u"PNG"), &gImageSaveSettings))) {
            buffer.Empty();
            return err;
        }
        return buffer.WriteItem(out, kTagTracingImage);
    }
    // The PNG goes straight into the file, its length written once known: the picture
    // is never coded into memory (the bytes are SaveImage's).
    CImNav nav(&image);
    if (!nav.IsLocked())
        return kErrOutOfMemory;
    const int64_t at = out.GetFilePos();
    err = out.WriteULong(kTagTracingImage);
    if (!err)
        err = out.WriteLongLong(0);
    const int64_t start = out.GetFilePos();
    if (!err)
        err = SavePngRows(&out, nav.mWidth, nav.mHeight, nav.HasTransparency(), &gImageSaveSettings,
                          [&](int32_t y) { return nav.Row(y); });
    const int64_t end = out.GetFilePos();
    if (!err)
        err = out.SetFilePos(at + 4);
    if (!err)
        err = out.WriteLongLong(end - start);
    if (!err)
        err = out.SetFilePos(end);
    return err;
}

// The way a save of the canvas takes with the memory free (free < 0: not known, the
// whole way); false when even the least does not fit.
bool ChooseSaveWay(const sSaveMemory& needs, int64_t free, eSaveWay& way)
{
    way = eSaveWay::kWhole;
    if (free < 0)
        return true;
    // The kept coder's memory is the save's: it codes into it, or lets it go.
    free = Sum({free, KeptCoder::HeldBytes()});
    if (free < needs.least)
        return false;
    way = free >= needs.whole       ? eSaveWay::kWhole
          : free >= needs.thumbnail ? eSaveWay::kThumbnail
                                    : eSaveWay::kLeast;
    return true;
}

} // namespace

fCPoint ThumbnailSize(int32_t width, int32_t height)
{
    float scale = std::max(float(width) / float(kThumbnailSide), float(height) / float(kThumbnailSide));
    if (scale <= 1.0f)
        scale = 1.0f;
    return fCPoint(RoundHalfAway(float(width) / scale), RoundHalfAway(float(height) / scale));
}

sSaveMemory SaveMemoryNeeds(const sDocumentCanvas& canvas)
{
    sSaveMemory needs;
    fCPoint size(0, 0);
    if (canvas.layers)
        size = canvas.layers->GetCanvasSize();
    else if (HasPixels(canvas.display))
        size = fCPoint(canvas.display->GetWidth(), canvas.display->GetHeight());
    const int64_t width = std::max(size.x, 0), height = std::max(size.y, 0);
    const int32_t tracingWidth = HasPixels(canvas.tracingImage) ? canvas.tracingImage->GetWidth() : 0;
    needs.least = BoundedSaveBytes(std::max(size.x, tracingWidth));

    // The thumbnail: one band of the canvas's rows (none when the display is read
    // whole), the small picture and its PNG.
    int64_t band = 0, thumbnail = 0;
    if (HasPixels(canvas.display)) {
        const fCPoint small = ThumbnailSize(int32_t(width), int32_t(height));
        thumbnail = int64_t(small.x) * small.y * 4 * 3;
        if (canvas.canvas)
            band = int64_t(PictureBandRows(int32_t(width), int32_t(height))) * width * 4;
    }
    needs.thumbnail = Sum({needs.least, band, thumbnail});

    // The whole way adds the band rendered ahead, the rendering's PNG in a growing
    // memory file (a PNG holds at most a little more than its pixels) and the coders.
    const bool threads = CWorkerPool::GetThreadCount() > 1;
    int64_t rendering = 0;
    if (HasPixels(canvas.display)) {
        const int64_t png = Sum({height * (width * 4 + 1), height * width / 64, int64_t(1) << 20});
        rendering = Sum({png, png});
    }
    int32_t paintLayers = 0;
    const int32_t count = canvas.layers ? canvas.layers->GetLayerCount() : 0;
    for (int32_t i = 0; i < count; ++i)
        paintLayers += canvas.layers->GetLayer(i)->GetKind() == kLayerKindPaint ? 1 : 0;
    const int64_t coder = CoderBytes(width, height);
    const int64_t coders = paintLayers == 0 ? 0 : Sum({coder, threads && paintLayers > 1 ? coder : 0});
    needs.whole = Sum({needs.thumbnail, threads ? band : 0, rendering, coders});
    return needs;
}

void SetSaveMemoryReading(int64_t (*reading)())
{
    gMemoryReading = reading;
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
    // A save fits in the memory free: the optional pictures are left out and the
    // layers streamed when it is short, and a save that cannot fit even so fails
    // before it writes anything.
    eSaveWay way = eSaveWay::kWhole;
    if (!ChooseSaveWay(SaveMemoryNeeds(canvas), MemoryFree(), way))
        return kErrOutOfMemory;
    if (way != eSaveWay::kWhole)
        KeptCoder::Drop();
    error err = WriteHeaderLine(stream, fCString(kDocumentIdentification));
    if (!err)
        err = WriteHeaderLine(stream, fCString(kDocumentProductLine));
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

    // The pictures are coded before their items and let go once written; the first
    // layers' planes are coded beside them (LayerRecords), the rest as the layers
    // before them are written.
    EnsureImageFormatLists();
    LayerRecords records(canvas.layers, way == eSaveWay::kWhole);
    if (!err) {
        records.Start();
        sPictures pictures;
        CodePictures(canvas, project.resolution, pictures, thumbnail, way);
        records.PoolIsFree();
        err = WritePictures(pictures, stream, progress);
    }
    if (!err)
        err = WriteTools(host, stream, buffer);
    if (!err)
        err = Advance(progress, 1);
    if (!err)
        err = WriteSettings(host, canvas, stream);
    const int32_t count = canvas.layers ? canvas.layers->GetLayerCount() : 0;
    for (int32_t i = 0; !err && i < count; ++i)
        err = records.Write(i, stream, progress);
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
    // The lighting item ends every document, so a file cut before it is seen cut;
    // without a renderer it carries the flag a new painting's renderer has.
    if (!err)
        err = WriteTaggedLong(&stream, kTagLighting,
                              host.GetRenderer() ? host.GetRenderer()->GetLighting() : 1);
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
        if (!own.HasName())
            own.name = chosen.GetFileTitle();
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

error SaveDocumentCopy(CDocumentHost& host, const fCString& path)
{
    CCanvas* canvas = host.GetCanvas();
    if (!canvas)
        return kErrBadParam;
    sDocumentCanvas view;
    DescribeCanvas(*canvas, view);
    fCCmdTarget::SendToInterfaceTarget(kMsgLayersChanging, nullptr, 0);
    return SaveFileDurably(
        path, false, [&](fCStream& stream) { return WriteDocument(host, view, stream, nullptr, nullptr); });
}
