#pragma once

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/CPixel.h"
#include "Fennik/Core/fCArray.h"
#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Core/fCPoint.h"
#include "Fennik/Core/fCString.h"
#include "Fennik/Core/fErrors.h"
#include "painting/canvas/CCanvas.h"
#include "painting/document/CSwatchList.h"
#include "painting/document/DocumentMessages.h"
#include "painting/document/DocumentText.h"

class CCanvas;
class CDocumentHost;
class CImage;
class CLayer;
class CLayerBase;
class CLayerManager;
class CMemBlock;
struct CProjectInfo;
class fCProgress;
class fCStream;
struct sImageLoadBounds;

// A painting document:
//   the line "Quorvane Project file. " and the product line (kDocumentProductLine),
//   each 8-bit text ending LF CR; the u32 version 0x00020500; then tagged items to the
//   end of the file (u32 tag, i64 payload length, payload), in the order of the table
//   below. Each layer is a record pair: its paint record (kTagLayerRecord, CLayer's)
//   then its property block (kTagPaintLayerBlock or kTagGroupLayerBlock, CLayerBase's).
// Documents of earlier releases (product "Velmora" or "Quillora") have the same frame
// and the kTagOld... items; they are read, never written.
inline constexpr const char16_t* kDocumentIdentification = u"Quorvane Project file. ";
inline constexpr const char16_t* kEarlierProductNames[] = {u"Velmora", u"Quillora"};
inline constexpr uint32_t kDocumentVersion = 0x00020500;

// The tool ids a document names as its current tool (kTagCurrentTool). The reader
// passes over any other id and the writer writes only these, so that a document
// read and written again keeps the item as it was.
inline constexpr bool IsDocumentToolID(int32_t id)
{
    return id >= 4900 && id <= 4915;
}

enum : uint32_t
{
    kTagProjectSize = 0xFF003002,       // name (UTF-16, 0 unit), i32 width, i32 height
    kTagThumbnail = 0xFF003081,         // PNG, at most kThumbnailSide on its longer side
    kTagRendering = 0xFF003B00,         // PNG of the rendered painting
    kTagToolSettings = 0xFF003082,      // one tool's settings record
    kTagCurrentColour = 0xFF003003,     // u32 ARGB, opaque
    kTagPaintFinish = 0xFF00308E,       // float
    kTagCurrentTool = 0xFF003004,       // i32 tool id
    kTagViewZoom = 0xFF003083,          // float
    kTagViewAngle = 0xFF003084,         // float
    kTagViewOrigin = 0xFF003085,        // point: the view rectangle's left and top
    kTagResolution = 0xFF003101,        // float, pixels per inch
    kTagUnit = 0xFF003400,              // i32
    kTagCurrentLayer = 0xFF00308B,      // i32
    kTagTracingShown = 0xFF00300F,      // i32
    kTagTracingPickColour = 0xFF003010, // i32, the canvas's kMsgTracingPickColour value
    kTagTracingPlacement = 0xFF003012,  // i32, kMsgTracingPlacement
    kTagTracingOpacity = 0xFF003090,    // float, kMsgTracingOpacity
    kTagTracingScale = 0xFF003091,      // float, kMsgTracingScale
    kTagTracingExtra = 0xFF003092,      // float, kMsgTracingExtra
    kTagTracingOffset = 0xFF003093,     // point, kMsgTracingOffset
    kTagTracingImage = 0xFF003011,      // PNG
    kTagSwatches = 0xFF00308F,          // the swatch section (CSwatchList.h)
    kTagLighting = 0xFF003600,          // i32, the renderer's lighting flag; always the last item
    kTagStencils = 0xFF003800,          // handed to the stencil manager
    kTagStencilExtra = 0xFF003500,      // handed on likewise

    // Earlier releases.
    kTagOldToolSize = 0xFF003005,       // i32, hundredths
    kTagOldStrokeCount = 0xFF003006,    // i32
    kTagOldPaperColour = 0xFF003007,    // u32
    kTagOldGrainDepth = 0xFF003008,     // float 0..1
    kTagOldPaperShine = 0xFF003009,     // float 0..1
    kTagOldIgnored = 0xFF00300A,        // float
    kTagOldColourPlane = 0xFF00300B,    // image: one ARGB pixel per cell colour
    kTagOldThicknessPlane = 0xFF00300C, // image: thickness × 3 in the low 16 bits
    kTagOldShinePlane = 0xFF00300D,     // image: shine in the alpha byte
};

// The argument of kMsgReadStencils and kMsgReadStencilExtra: the document's stream,
// positioned at the item's payload of length bytes.
struct sDocumentItemStream
{
    fCStream* stream = nullptr;
    int64_t length = 0;
};

// What the writer reads of the canvas: the rendered painting, the view, the tracing
// image and its settings, and the layers. DescribeCanvas fills it from a canvas.
struct sDocumentCanvas
{
    CImage* display = nullptr; // null, or without pixels: no thumbnail or rendering
    // Set: the picture is read from the canvas a band of rows at a time (what its
    // display shows), so a large painting is never rendered whole; null: display
    // holds the picture.
    CCanvas* canvas = nullptr;
    float zoom = 1.0f;
    float angle = 0.0f;
    fCPoint viewOrigin{0, 0};
    CImage* tracingImage = nullptr;
    int32_t tracingShown = 0;
    int32_t tracingPickColour = 1;
    int32_t tracingPlacement = 1;
    float tracingOpacity = 0.4f;
    float tracingScale = 0.5f;
    float tracingExtra = 0.0f;
    fCPoint tracingOffset{0, 0};
    CLayerManager* layers = nullptr;
};
void DescribeCanvas(CCanvas& canvas, sDocumentCanvas& out);

// ---- writing ----

// The longest side of the thumbnail.
constexpr int32_t kThumbnailSide = 200;
// The thumbnail's size for a picture: scaled by s = max(w, h) / 200 (never
// enlarged), each side rounded half away from zero.
fCPoint ThumbnailSize(int32_t width, int32_t height);

// The progress steps of a save: 10 a layer, 1 for a tracing image, the interface's
// two counts and 3.
int32_t SaveProgressTotal(int32_t layerCount, bool tracingImage, int32_t interfaceSteps, int32_t stencils);

// The memory a save of the canvas takes at its peak beyond what the process holds,
// for each way it can take: whole (the thumbnail and the rendering coded in memory,
// the layers' planes coded in memory two layers at a time), thumbnail (the thumbnail
// alone, from one band of rows; every layer streamed into the file a few rows at a
// time) and least (neither picture, the layers streamed: BoundedSaveBytes of the
// widest picture). The painting a document holds is the same in each.
struct sSaveMemory
{
    int64_t whole = 0;
    int64_t thumbnail = 0;
    int64_t least = 0;
};
sSaveMemory SaveMemoryNeeds(const sDocumentCanvas& canvas);
// The reading of the memory free a save is measured against; null, the default,
// reads platform::AvailableMemoryBytes. For tests.
void SetSaveMemoryReading(int64_t (*reading)());

// Writes the whole document to the stream from its position: header, items, layers.
// The stream must take positions (SetFilePos): an item is written before its length
// is known. The save takes the first way of SaveMemoryNeeds that fits in the memory
// free, and with none fails with kErrOutOfMemory before it writes anything. The
// thumbnail, when made, is left in thumbnail (the caller's, emptied first) for the
// desktop's thumbnail cache. 0, kErrCancelled when the progress was cancelled, or the
// first failure of a write, a tool's record, a layer record, the swatches or the
// tracing image's coding; a failed thumbnail or rendering only leaves its item out.
error WriteDocument(CDocumentHost& host, const sDocumentCanvas& canvas, fCStream& stream,
                    fCProgress* progress, CImage* thumbnail);

// Saves the host's painting under the project's name and file (copied into the
// host's project first; an empty file asks with the save dialog). The document goes
// through a new file beside the target, renamed over it only once complete and on
// disk: a failed or cancelled save leaves the old file as it was. 0 and nothing
// written without a canvas; the dialog's kErrHandled when it was cancelled;
// otherwise as WriteDocument or the durable save. On success the path goes to the
// recent documents (kMsgRecentDocument) and the thumbnail to the desktop's cache.
error SaveDocument(CDocumentHost& host, const CProjectInfo& project);

// Writes a copy of the host's painting to the path through the durable save, with
// nothing asked or shown and the project (its file, name and modified state), the
// recent documents and the desktop's thumbnails untouched. kErrBadParam without a
// canvas; otherwise as WriteDocument or the durable save.
error SaveDocumentCopy(CDocumentHost& host, const fCString& path);

// ---- reading ----

// The state of one load: the host, the layers read so far (each record pair one new
// entry, put in place of the canvas's entries once the items end) and the current
// layer the document names.
class CDocumentLoad
{
public:
    explicit CDocumentLoad(CDocumentHost& host);
    ~CDocumentLoad();
    CDocumentLoad(const CDocumentLoad&) = delete;
    CDocumentLoad& operator=(const CDocumentLoad&) = delete;

    CDocumentHost& Host() { return mHost; }

    // Items the check of a document read whole before the load began, handed over at
    // their items so that nothing is read twice or fails once the painting changes:
    // the tracing image (null for none) and the swatch section (when swatchesRead).
    struct sChecked
    {
        std::unique_ptr<CImage> tracing;
        CSwatchList swatches;
        bool swatchesRead = false;
    };
    sChecked& Checked() { return mChecked; }
    // The canvas's layer list, or null without a canvas.
    CLayerManager* Layers();

    // A paint record: a new paint layer, which the next property block completes.
    error ReadLayerRecord(fCStream& stream, int64_t length, fCProgress* progress);
    // A property block: completes the pending paint layer (a paint block) or makes a
    // group entry (a group block; a paint record before it is the group's and is
    // dropped). A paint block without a record makes an empty paint layer.
    error ReadLayerBlock(fCStream& stream, uint32_t tag, int64_t length, fCProgress* progress);
    // Any other item ends a pair: a paint record without its block stays a layer.
    void EndLayerPair();
    void SetCurrentLayer(int32_t index)
    {
        mCurrent = index;
        mHaveCurrent = true;
    }
    // Decodes the layer records read so far (on the worker pool) and installs them in
    // order. The first failing record, in file order, gives the error and ends the
    // list there, as if the items after it had not been read.
    error DecodePending();
    // Puts the layers read in place of the canvas's (when they make a valid list),
    // recomputes the groups and selects the stored current layer, clamped onto a
    // paint layer.
    void FinishLayers();

    // The bytes of a copied layer item. One of a few MiB or more lives in a mapping
    // of whole huge pages, kept while the next item fits, so that a load's first
    // record faults its fresh memory 2 MiB at a time rather than 4 KiB (a record is
    // tens of MiB, read on the one thread before any decode); a smaller one, or any
    // under test allocation hooks, comes from the allocator.
    class cItemBuffer final : public CMemBlock
    {
    public:
        cItemBuffer() = default;
        ~cItemBuffer() override;
        // As CMemBlock's (the bytes that still fit are kept).
        int32_t Resize(uint32_t n, int32_t zero) override;
        // n bytes of undefined content: the old ones are let go before new memory is
        // taken, so that the buffer never holds two items' worth. False when memory
        // runs out (the buffer is then empty).
        bool Reserve(uint32_t n);
        void Swap(cItemBuffer& other);

    private:
        void Free();
        bool Map(uint32_t n);

        size_t mMapped = 0; // bytes of the mapping; 0 while data is the allocator's
    };

private:
    struct sLayerJob;

    fCPoint CanvasSize();
    // Decodes the pending records that may leave the main thread, on the worker pool.
    void DecodeOnPool(const fCPoint& canvasSize);
    // A thread running DecodeOnPool, when the pending records can be decoded beside
    // the main thread's work; else none (not joinable).
    std::thread DecodeAside();
    // DecodePending, the records on the pool already decoded when decoded is set.
    error InstallPending(bool decoded);
    CLayerBase* NewEntry(int32_t kind);
    void DropPending();
    // An error of a layer item, unless a record before it failed.
    error FirstError(error err);

    CDocumentHost& mHost;
    fCArray<CLayerBase*> mEntries;
    std::vector<std::unique_ptr<sLayerJob>> mJobs; // records copied, not yet decoded
    int64_t mJobBytes = 0;
    // The copy buffers of the last decoded pair, for the next one.
    cItemBuffer mSpareRecord;
    cItemBuffer mSpareBlock;
    CLayer* mPending = nullptr; // the last entry, awaiting its property block
    sChecked mChecked;
    int32_t mCurrent = 0;
    bool mHaveCurrent = false;
};

// Opens the file the project names (the open dialog when none) and reads it into the
// host: kErrHandled when the dialog was cancelled, the open failure, else as below.
error LoadDocument(CDocumentHost& host, const CProjectInfo& project);
// Reads a document from the start of an open stream. kErrGeneric when a header line
// cannot be read, kErrInvalidFile for a wrong identification or product line or data
// that ends within them (an empty file); nothing is changed then. Otherwise as
// LoadDocumentItems, or for an earlier document: every item is read once before the
// painting changes (the size item first, value items of 4 bytes, the three cell
// planes once each, decoding to the canvas's size, a tracing image decoding within
// the bounds of a traced picture), kErrInvalidFile or the decoder's
// error with nothing changed when one fails; an item failing after that ends the
// load with its error.
error LoadDocument(CDocumentHost& host, const CProjectInfo& project, fCStream& stream);
// A current document: checks the header again and its items against what the writer
// writes (each header whole and within the file; the size item first and the
// lighting item last; each layer a paint record and paint block, or an empty record
// and group block, in one run that nests as a layer list and is followed by the
// current layer; the items always written there once; every value one the writer
// can write; inside records and blocks the writer's items and values, each plane's
// runs filling its rows); decodes the grain images and the tracing image (within the
// image pixel limit and the memory free, as a traced picture is admitted) and reads
// the swatch section as the writer writes it. Any of that failing answers
// kErrInvalidFile (kErrOutOfMemory for a picture the memory free cannot hold) with
// nothing changed: the painting, its tool and colour stay. Then tells the host
// (CDocumentHost::LoadBegins), drops the tracing image, takes the project's name and
// file and reads every item: only memory running out (or the file changing beneath
// the load) can end the items then, with what was read staying.
error LoadDocumentItems(CDocumentHost& host, const CProjectInfo& project, fCStream& stream);
// One item of a current document; the stream is at its payload of length bytes.
error ReadDocumentItem(CDocumentLoad& load, fCStream& stream, uint32_t tag, int64_t length,
                       fCProgress* progress);
// One item of an earlier document.
error ReadEarlierDocumentItem(CDocumentLoad& load, fCStream& stream, uint32_t tag, int64_t length);

// The canvas sizes a document may declare: those the canvas accepts (IsCanvasSide),
// with the whole within the image pixel limit. Earlier releases wrote 50..32000.
bool IsDocumentCanvasSize(int32_t width, int32_t height);

// The picture of an embedded image item: the payload of length bytes at the stream's
// position is copied into block, its declared size read and checked (against want
// when given, and against the pixel limit and the memory free, or the bounds when
// given) before it is decoded into image. kErrInvalidFile for a size other than
// want; kErrOutOfMemory above the pixel limit, the bounds or the memory free, or
// without memory; kErrStreamReadWrite when it cannot be read or decoded.
error ReadEmbeddedImage(fCStream& stream, int64_t length, CImage& image, const fCPoint* want,
                        sImageLoadBounds* bounds = nullptr);

// ---- exporting ----

// Exports the painting as an image file: to the path given, else to the one the
// save dialog chooses from the export types. The file type comes from the path's
// extension; the file is written beside the target and renamed over it once
// complete. 0 also when the dialog was cancelled; otherwise the export's failure.
error ExportCanvasImage(CCanvas* canvas, const fCString* path);
