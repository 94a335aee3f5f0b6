// The painting document reader.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "Fennik/Core/CMemBlock.h"
#include "Fennik/Core/CWorkerPool.h"
#include "Fennik/Core/fCProgress.h"
#include "Fennik/Core/fErrorReporter.h"
#include "Fennik/Core/fMemory.h"
#include "Fennik/Files/fCFRef.h"
#include "Fennik/Files/fCFile.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fFileTransfer.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/canvas/CProjectInfo.h"
#include "painting/canvas/SaveReserve.h"
#include "painting/cells/CPaintCell.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/document/CDocumentHost.h"
#include "painting/document/CSwatchList.h"
#include "painting/document/DocumentText.h"
#include "painting/document/PaintingDocument.h"
#include "painting/render/CVL3Renderer.h"
#include "painting/stack/CLayerManager.h"
#include "platform/LargeMemory.h"

namespace {

// Items read whole into memory before they are parsed (size, tool records) are
// small; a larger one is damage.
constexpr int64_t kMaxSmallItem = 1 << 20;
// Layer records and blocks up to this size are copied into memory (one layer's pair
// at a time, through buffers every layer reuses) and their planes decoded on the
// worker pool.
constexpr int64_t kMaxCopiedLayerItem = int64_t(1) << 30;
// Tool ids.
constexpr int32_t kToolOilBrush = 4900;
// Cell channels of the earlier planes.
constexpr int32_t kPaintChannelColour = 0;
constexpr int32_t kPaintChannelThickness = 1;
constexpr int32_t kPaintChannelShine = 3;

error Send(MessageID id, int64_t arg)
{
    return fCCmdTarget::SendToDocumentTarget(id, nullptr, arg);
}

// Copies the payload of length bytes at the stream's position into memory, so that
// its parser cannot read past the item.
error ReadPayload(fCStream& stream, int64_t length, fCMemFile& memory)
{
    if (length < 0 || length > stream.Length() - stream.GetFilePos() || length > int64_t(UINT32_MAX) - 1)
        return kErrInvalidFile;
    if (error err = memory.AddSize(length))
        return err;
    if (error err = memory.Rewind())
        return err;
    int64_t read = 0;
    if (length && (stream.ReadBytes(memory.GetData(), length, read) || read != length))
        return kErrStreamReadWrite;
    return kNoErr;
}

// The size item: a name (8-bit in earlier documents) then width and height.
error ReadProjectSize(CDocumentLoad& load, fCStream& stream, int64_t length, bool earlier)
{
    CProjectInfo& project = load.Host().GetProjectInfo();
    if (project.width != 0 || project.height != 0)
        return kErrInvalidFile;
    if (length > kMaxSmallItem)
        return kErrInvalidFile;
    fCMemFile memory;
    if (error err = ReadPayload(stream, length, memory))
        return err;
    fCString name;
    error err = earlier ? ReadHeaderLine(memory, name) : memory.ReadString(name);
    int32_t width = 0, height = 0;
    if (!err)
        err = memory.ReadLong(width);
    if (!err)
        err = memory.ReadLong(height);
    if (err)
        return err;
    if (!IsDocumentCanvasSize(width, height))
        return kErrInvalidFile;
    project.width = width;
    project.height = height;
    CVL3Renderer* renderer = earlier ? nullptr : load.Host().GetRenderer();
    if (renderer)
        renderer->SetSuspended(1);
    fCCmdTarget::SendToInterfaceTarget(kMsgCanvasReplacing, nullptr, 0);
    err = Send(kMsgNewProject, MessageArg(&project));
    if (renderer)
        renderer->SetSuspended(0);
    return err;
}

// A tracing image's picture, admitted as loading a tracing image admits one: within
// the image pixel limit, with its pixels and a bounded save of a canvas canvasWidth
// wide in the memory free. kErrOutOfMemory beyond those, refused before it is
// decoded, or without memory, told to the host with what the decode learnt of the
// picture; kErrInvalidFile for a picture that does not decode.
error DecodeTracingImage(CDocumentHost& host, fCStream& stream, int64_t length, int32_t canvasWidth,
                         std::unique_ptr<CImage>& out)
{
    sImageLoadBounds bounds;
    auto refused = [&] {
        host.TracingImageRefused(bounds);
        return kErrOutOfMemory;
    };
    std::unique_ptr<CImage> image(new CImage);
    if (!image)
        return refused();
    bounds.need = [canvasWidth](int32_t width, int32_t height) {
        return TracingImageNeedBytes(width, height, canvasWidth);
    };
    if (error err = ReadEmbeddedImage(stream, length, *image, nullptr, &bounds))
        return err == kErrOutOfMemory ? refused() : kErrInvalidFile;
    out = std::move(image);
    return kNoErr;
}

// The tracing image item: the picture the check of the document decoded, else the
// item's own, handed to the receiver, which takes it over when it answers 0. Any
// failure is the item's: a painting never opens without the tracing image it holds.
error ReadTracingImage(CDocumentLoad& load, fCStream& stream, int64_t length)
{
    std::unique_ptr<CImage> image = std::move(load.Checked().tracing);
    if (!image)
        if (error err =
                DecodeTracingImage(load.Host(), stream, length, load.Host().GetProjectInfo().width, image))
            return err;
    CImage* sent = image.release();
    const error err = Send(kMsgSetTracingImage, MessageArg(sent));
    CCanvas* canvas = load.Host().GetCanvas();
    if (err && (!canvas || canvas->GetTracingImage() != sent))
        delete sent;
    return err;
}

// Reads a long (a float) and sends a pointer to it: the read's failure, else the
// send's answer where it is the item's result (earlier documents), else 0.
error SendLong(fCStream& stream, MessageID id, bool answered = true)
{
    int32_t value = 0;
    if (error err = stream.ReadLong(value))
        return err;
    const error err = Send(id, MessageArg(&value));
    return answered ? err : kNoErr;
}

error SendFloat(fCStream& stream, MessageID id, bool answered = true)
{
    float value = 0;
    if (error err = stream.ReadFloat(value))
        return err;
    const error err = Send(id, MessageArg(&value));
    return answered ? err : kNoErr;
}

// The current paint layer, or null.
CLayer* CurrentPaintLayer(CDocumentLoad& load)
{
    CLayerManager* layers = load.Layers();
    CLayerBase* layer = layers ? layers->GetCurrentLayer() : nullptr;
    return layer && layer->GetKind() == kLayerKindPaint ? static_cast<CLayer*>(layer) : nullptr;
}

// A cell plane of an earlier document, as an image the layer's size.
error ReadEarlierPlane(CDocumentLoad& load, fCStream& stream, uint32_t tag, int64_t length)
{
    CLayer* layer = CurrentPaintLayer(load);
    if (!layer)
        return kNoErr;
    const fCPoint size(layer->GetWidth(), layer->GetHeight());
    CImage image;
    if (error err = ReadEmbeddedImage(stream, length, image, &size))
        return err;
    uint32_t* base = nullptr;
    if (image.Lock(reinterpret_cast<void**>(&base)) || !base)
        return kErrOutOfMemory;
    const int32_t channel = tag == kTagOldColourPlane      ? kPaintChannelColour
                            : tag == kTagOldThicknessPlane ? kPaintChannelThickness
                                                           : kPaintChannelShine;
    layer->AddRefreshRect(fCRect(0, 0, size.x, size.y));
    CPaintCellNav nav(layer->GetCellMap());
    for (int32_t y = 0; y < size.y; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(base) +
                                                                ptrdiff_t(y) * image.GetRowBytes());
        if (error err = nav.MoveTo(0, y)) {
            image.Unlock();
            return err;
        }
        for (int32_t x = 0; x < size.x; ++x) {
            const uint32_t pixel = row[x];
            const uint32_t value = channel == kPaintChannelColour      ? pixel
                                   : channel == kPaintChannelThickness ? (pixel & 0xFFFFu) / 3
                                                                       : pixel >> 24;
            nav.SetChannel(value, channel);
        }
    }
    image.Unlock();
    return kNoErr;
}

int32_t EarlierToolID(int32_t index)
{
    switch (index) {
    case 1:
        return 4901; // pencil
    case 3:
        return 4903; // chalk
    case 4:
        return 4902; // crayon
    case 5:
        return 4906; // eraser
    case 6:
        return 4905; // palette knife
    case 7:
        return 4904; // pen
    default:
        return kToolOilBrush;
    }
}

// What a load does before its items: the tracing image goes and the project takes
// the document's name and file, with no size until the size item.
void BeginItems(CDocumentHost& host, const CProjectInfo& project)
{
    host.LoadBegins();
    if (CCanvas* canvas = host.GetCanvas())
        canvas->ClearTracingImage(0);
    CProjectInfo& own = host.GetProjectInfo();
    own.filePath = project.filePath;
    own.name = project.name;
    own.width = 0;
    own.height = 0;
}

bool ReadsItemHeader(fCStream& stream, int64_t& position, uint32_t& tag, int64_t& length, error& err)
{
    position = stream.GetFilePos();
    err = stream.ReadULong(tag);
    if (!err)
        err = stream.ReadLongLong(length);
    if (err)
        return false;
    if (length <= 0 || length > stream.Length() - position - 12) {
        err = kErrInvalidFile;
        return false;
    }
    return true;
}

// Whether the tag is a layer's property block, the second item of its record pair.
bool IsLayerBlock(uint32_t tag)
{
    return tag == kTagPaintLayerBlock || tag == kTagGroupLayerBlock;
}

// The items from the stream's position to its end: every header whole, every length
// within the file and one size item among them; the position is kept. A file cut
// short or patched fails here, before the painting is touched: kErrInvalidFile.
error CheckItemChain(fCStream& stream)
{
    const int64_t start = stream.GetFilePos();
    error result = kNoErr;
    int32_t sizeItems = 0;
    while (!stream.FileEnd()) {
        int64_t position = 0, length = 0;
        uint32_t tag = 0;
        if (!ReadsItemHeader(stream, position, tag, length, result)) {
            result = kErrInvalidFile;
            break;
        }
        if (tag == kTagProjectSize)
            ++sizeItems;
        if ((result = stream.SetFilePos(position + 12 + length)))
            break;
    }
    if (!result && sizeItems != 1)
        result = kErrInvalidFile;
    if (error err = stream.SetFilePos(start); err && !result)
        result = err;
    return result;
}

// ---- the writer's grammar ----

// Reads count bytes at the position; false when they are not all there.
bool ReadAt(fCStream& stream, int64_t position, void* out, int64_t count)
{
    int64_t read = 0;
    return !stream.SetFilePos(position) && !stream.ReadBytes(out, count, read) && read == count;
}

uint32_t U32(const uint8_t* at)
{
    uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

float F32(const uint8_t* at)
{
    float value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

// A value of a 4-byte item, read whole: false for another length.
bool ReadItemWord(fCStream& stream, int64_t payload, int64_t length, uint32_t& value)
{
    uint8_t bytes[4];
    if (length != 4 || !ReadAt(stream, payload, bytes, 4))
        return false;
    value = U32(bytes);
    return true;
}

// The header of the item at the position, whole before end: its tag and its length,
// above 0 and within end. False for any other.
bool ReadItemHeaderAt(fCStream& stream, int64_t at, int64_t end, uint32_t& tag, int64_t& length)
{
    uint8_t header[12];
    if (end - at < 12 || !ReadAt(stream, at, header, 12))
        return false;
    tag = U32(header);
    std::memcpy(&length, header + 4, 8);
    return length > 0 && length <= end - at - 12;
}

bool IsUnitFloat(float value)
{
    return value >= 0.0f && value <= 1.0f; // NaN fails
}

// The items inside a container, each header whole and within it.
struct sInnerItem
{
    uint32_t tag = 0;
    int64_t payload = 0;
    int64_t length = 0;
};

constexpr size_t kMaxInnerItems = 16;

bool ReadInnerItems(fCStream& stream, int64_t start, int64_t length, std::vector<sInnerItem>& items)
{
    items.clear();
    const int64_t end = start + length;
    for (int64_t at = start; at < end;) {
        uint32_t tag = 0;
        int64_t size = 0;
        // The writer writes no empty item inside a layer's containers, and at most
        // nine items in one.
        if (!ReadItemHeaderAt(stream, at, end, tag, size) || items.size() >= kMaxInnerItems)
            return false;
        items.push_back({tag, at + 12, size});
        at += 12 + size;
    }
    return true;
}

// A stretch of the stream read a chunk at a time into the caller's buffer of
// kChunkBytes, for walks that look at a few bytes at once and pass over the rest.
class ChunkReader
{
public:
    static constexpr int64_t kChunkBytes = int64_t(256) << 10;

    ChunkReader(fCStream& stream, int64_t position, int64_t length, uint8_t* chunk)
        : mStream(stream), mChunk(chunk), mAt(position), mEnd(position + length)
    {
    }
    // The next count bytes (at most a chunk), or null when the stretch ends before
    // them or they cannot be read.
    const uint8_t* Take(int32_t count)
    {
        if (mEnd - mAt < count)
            return nullptr;
        if (mAt < mChunkAt || mAt + count > mChunkAt + mHave) {
            const int64_t n = std::min(kChunkBytes, mEnd - mAt);
            mHave = 0;
            if (!ReadAt(mStream, mAt, mChunk, n))
                return nullptr;
            mChunkAt = mAt;
            mHave = n;
        }
        const uint8_t* at = mChunk + (mAt - mChunkAt);
        mAt += count;
        return at;
    }
    // Passes over count bytes unread; false when the stretch ends before them.
    bool Skip(int64_t count)
    {
        if (count < 0 || count > mEnd - mAt)
            return false;
        mAt += count;
        return true;
    }
    bool AtEnd() const { return mAt == mEnd; }

private:
    fCStream& mStream;
    uint8_t* mChunk;
    int64_t mAt;
    const int64_t mEnd;
    int64_t mChunkAt = 0;
    int64_t mHave = 0;
};

// Whether a plane's body (its bytes after the header) holds exactly the cells of a
// plane of the size, as the writer codes them: raw, every cell's value; run-length,
// each row as runs of 1 to the cells left in it (a count word, the literal flag in
// its top bit, then one value or the literal's values) that end with the row, the
// last row ending the body. The decoder then reads every row whatever the values.
// With empty, every value must be 0 too: the plane of a group's record, which the
// writer takes from an empty layer.
bool PlaneBodyFits(ChunkReader& in, const fCPoint& size, int32_t channel, bool runLength, bool empty)
{
    const int32_t bytes = PaintCellChannelBytes(channel);
    const auto values = [&](int64_t count) {
        if (!empty)
            return in.Skip(count * bytes);
        for (; count > 0; --count) {
            const uint8_t* value = in.Take(bytes);
            if (!value)
                return false;
            for (int32_t b = 0; b < bytes; ++b)
                if (value[b])
                    return false;
        }
        return true;
    };
    if (!runLength)
        return values(int64_t(size.x) * size.y) && in.AtEnd();
    for (int32_t row = 0; row < size.y; ++row) {
        for (int64_t column = 0; column < size.x;) {
            const uint8_t* word = in.Take(4);
            if (!word)
                return false;
            const uint32_t w = U32(word);
            const int64_t n = w & 0x7FFFFFFFu;
            if (n == 0 || n > size.x - column || !values((w & 0x80000000u) ? n : 1))
                return false;
            column += n;
        }
    }
    return in.AtEnd();
}

// What a paint record says of its layer.
struct sRecordFacts
{
    float opacity = 0;
    uint32_t visible = 0;
    bool grainImage = false;
    sInnerItem grain; // the grain image item, when there is one
    bool grainInverted = false;
    int64_t planes[5][2] = {}; // body position and length of each plane
    bool runLength[5] = {};
};

// A paint record as CLayer::WritePaintRecord writes it: the paper values, a grain
// image when the layer has one, the plane count 5, the five planes of the canvas's
// size in channel order, and the grain-inverted flag 1 when the depth is negative.
bool CheckPaintRecord(fCStream& stream, int64_t payload, int64_t length, const fCPoint& canvas,
                      sRecordFacts& facts)
{
    facts = sRecordFacts();
    std::vector<sInnerItem> items;
    if (!ReadInnerItems(stream, payload, length, items))
        return false;
    size_t at = 0;
    auto next = [&](uint32_t tag) {
        return at < items.size() && items[at].tag == tag ? &items[at++] : nullptr;
    };
    // Paper: colour, five grain values (the depth as its magnitude), opacity, paper
    // opacity, visible, paper shown.
    const sInnerItem* paper = next(kTagPaperProperties);
    uint8_t values[40];
    if (!paper || paper->length != 40 || !ReadAt(stream, paper->payload, values, 40))
        return false;
    for (int32_t i = 1; i <= 7; ++i)
        if (!std::isfinite(F32(values + 4 * i)))
            return false;
    facts.opacity = F32(values + 24);
    facts.visible = U32(values + 32);
    if (F32(values + 8) < 0.0f || !IsUnitFloat(facts.opacity) || facts.visible > 1 || U32(values + 36) > 1)
        return false;
    if (const sInnerItem* grain = next(kTagGrainImage)) {
        facts.grain = *grain;
        facts.grainImage = true;
    }
    const sInnerItem* count = next(kTagPlaneCount);
    uint32_t planes = 0;
    if (!count || !ReadItemWord(stream, count->payload, count->length, planes) || planes != 5)
        return false;
    for (int32_t channel = 0; channel < 5; ++channel) {
        const sInnerItem* plane = next(kTagCellPlane);
        uint8_t header[16];
        if (!plane || plane->length < 16 || !ReadAt(stream, plane->payload, header, 16))
            return false;
        const uint32_t flag = U32(header + 12);
        if (int32_t(U32(header)) != canvas.x || int32_t(U32(header + 4)) != canvas.y ||
            U32(header + 8) != uint32_t(channel) || flag > 1)
            return false;
        const int64_t body = plane->length - 16;
        if (flag == 0 && body != int64_t(canvas.x) * canvas.y * PaintCellChannelBytes(channel))
            return false;
        facts.planes[channel][0] = plane->payload + 16;
        facts.planes[channel][1] = body;
        facts.runLength[channel] = flag == 1;
    }
    if (const sInnerItem* inverted = next(kTagGrainInverted)) {
        uint32_t flag = 0;
        if (!ReadItemWord(stream, inverted->payload, inverted->length, flag) || flag != 1)
            return false;
        facts.grainInverted = true;
    }
    return at == items.size();
}

// A property block as CLayerBase::WritePropertyBlock writes it into a document (the
// unpadded form): name, blend mode, height combine, visible, opacity, kind.
bool CheckPropertyBlock(fCStream& stream, uint32_t blockTag, int64_t payload, int64_t length, int32_t& kind,
                        float& opacity, uint32_t& visible)
{
    std::vector<sInnerItem> items;
    static const uint32_t kOrder[] = {kTagLayerName,    kTagLayerBlendMode, kTagLayerHeightCombine,
                                      kTagLayerVisible, kTagLayerOpacity,   kTagLayerKind};
    if (!ReadInnerItems(stream, payload, length, items) || items.size() != 6)
        return false;
    for (size_t i = 0; i < 6; ++i)
        if (items[i].tag != kOrder[i])
            return false;
    // The name: up to 250 UTF-16 units and LF CR, a memory stream's 0 unit after.
    const sInnerItem& name = items[0];
    if (name.length % 2 || name.length < 4 || name.length > 2 * (kLayerNameMaxLength + 3))
        return false;
    uint8_t tail[6] = {};
    const int64_t tailBytes = std::min<int64_t>(6, name.length);
    if (!ReadAt(stream, name.payload + name.length - tailBytes, tail + (6 - tailBytes), tailBytes))
        return false;
    const bool plain = tail[2] == 0x0A && tail[3] == 0 && tail[4] == 0x0D && tail[5] == 0;
    const bool terminated = tailBytes == 6 && tail[0] == 0x0A && tail[1] == 0 && tail[2] == 0x0D &&
                            tail[3] == 0 && tail[4] == 0 && tail[5] == 0;
    if (!plain && !terminated)
        return false;
    if ((plain ? name.length - 4 : name.length - 6) > 2 * kLayerNameMaxLength)
        return false;
    uint32_t blend = 0, combine = 0, kindWord = 0, opacityWord = 0;
    if (!ReadItemWord(stream, items[1].payload, items[1].length, blend) ||
        !ReadItemWord(stream, items[2].payload, items[2].length, combine) ||
        !ReadItemWord(stream, items[3].payload, items[3].length, visible) ||
        !ReadItemWord(stream, items[4].payload, items[4].length, opacityWord) ||
        !ReadItemWord(stream, items[5].payload, items[5].length, kindWord))
        return false;
    std::memcpy(&opacity, &opacityWord, 4);
    kind = int32_t(kindWord);
    const bool kindFits = blockTag == kTagPaintLayerBlock
                              ? kind == kLayerKindPaint
                              : kind >= kLayerKindGroupOpen && kind <= kLayerKindGroupEnd;
    return blend <= uint32_t(kBlendModePassThrough) && combine <= 2 && visible <= 1 && IsUnitFloat(opacity) &&
           kindFits;
}

constexpr size_t kMaxToolItems = 256;

// How often a top-level item of a current document may come.
enum class eItemRule
{
    kAlways,   // exactly once
    kOptional, // at most once
    kTools,    // once per tool id
    kPassed,   // handed on (stencils), any number
};

bool ItemRule(uint32_t tag, eItemRule& rule, int64_t& size)
{
    size = 0; // any length
    switch (tag) {
    case kTagProjectSize:
        rule = eItemRule::kAlways;
        return true;
    case kTagCurrentColour:
    case kTagPaintFinish:
    case kTagViewZoom:
    case kTagViewAngle:
    case kTagResolution:
    case kTagUnit:
    case kTagCurrentLayer:
    case kTagTracingShown:
    case kTagTracingPickColour:
    case kTagTracingPlacement:
    case kTagTracingOpacity:
    case kTagTracingScale:
    case kTagTracingExtra:
        rule = eItemRule::kAlways;
        size = 4;
        return true;
    case kTagViewOrigin:
    case kTagTracingOffset:
        rule = eItemRule::kAlways;
        size = 8;
        return true;
    case kTagLighting:
        rule = eItemRule::kAlways;
        size = 4;
        return true;
    case kTagCurrentTool:
        rule = eItemRule::kOptional;
        size = 4;
        return true;
    case kTagThumbnail:
    case kTagRendering:
    case kTagTracingImage:
    case kTagSwatches:
        rule = eItemRule::kOptional;
        return true;
    case kTagToolSettings:
        rule = eItemRule::kTools;
        return true;
    case kTagStencils:
    case kTagStencilExtra:
        rule = eItemRule::kPassed;
        return true;
    default:
        return false;
    }
}

// Whether a value item holds a value the writer can write, one its owner (the
// controller, the canvas, the renderer) can hold. The view's values and the paint
// finish are not applied, so any value of theirs opens the same painting.
bool IsWrittenValue(uint32_t tag, const uint8_t* value)
{
    const uint32_t word = U32(value);
    const int32_t number = int32_t(word);
    const float real = F32(value);
    switch (tag) {
    case kTagCurrentColour:
        return (word >> 24) == 0xFF; // written opaque
    case kTagCurrentTool:
        return IsDocumentToolID(number);
    case kTagResolution:
        return real >= CProjectInfo::kMinResolution && real <= CProjectInfo::kMaxResolution; // NaN fails
    case kTagUnit:
        return number >= kUnitPixels && number <= kUnitCentimetres;
    case kTagTracingShown:
    case kTagTracingPickColour:
    case kTagLighting:
        return word <= 1;
    case kTagTracingPlacement:
        return number >= 0 && number <= kLastTracingPlacement;
    case kTagTracingOpacity:
    case kTagTracingScale:
    case kTagTracingExtra:
        return IsUnitFloat(real);
    case kTagTracingOffset: {
        const int64_t x = int32_t(word), y = int32_t(U32(value + 4));
        return x >= -kMaxTracingOffset && x <= kMaxTracingOffset && y >= -kMaxTracingOffset &&
               y <= kMaxTracingOffset;
    }
    default:
        return true;
    }
}

// The items of a current document from the stream's position, against what the
// writer writes (WriteDocument), and read as far as the load could fail on them:
// the size item first; the pictures, tools and settings; one unbroken run of layer
// entries, each a paint record and its paint block, or an empty layer's record and a
// group block, the groups nesting and a paint layer among them; right after the run
// the current layer, one of its entries; then the tracing items, swatches and, last of
// all, the lighting item. Each item the writer always writes is there once, an
// optional one at most once; every value one the writer can write; inside records and
// blocks only the items it writes there, with values it can write, every plane's runs
// filling its rows exactly and every grain image decoding; the tracing image decoding
// and the swatch section as the writer writes it, both kept in checked for the load.
// Anything else is kErrInvalidFile (kErrOutOfMemory for a picture the memory free
// cannot hold), before the painting is touched: such a file would open as another
// painting than the one saved, or fail once the painting had changed. The position
// is kept.
error CheckCurrentItems(CDocumentHost& host, fCStream& stream, CDocumentLoad::sChecked& checked)
{
    const int64_t start = stream.GetFilePos();
    const int64_t fileLength = stream.Length();
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[size_t(ChunkReader::kChunkBytes)]);
    if (!chunk)
        return kErrOutOfMemory;
    std::map<uint32_t, int32_t> counts;
    std::set<uint32_t> tools;
    std::vector<int32_t> kinds;
    fCPoint canvas;
    enum
    {
        kBeforeLayers,
        kAfterRecord,
        kAfterEntry,
        kAfterLayers
    } state = kBeforeLayers;
    sRecordFacts record;
    uint32_t last = 0;
    bool ok = true;
    error result = kNoErr;
    for (int64_t at = start; ok && !result && at < fileLength;) {
        uint32_t tag = 0;
        int64_t length = 0;
        if (!ReadItemHeaderAt(stream, at, fileLength, tag, length) ||
            (at == start) != (tag == kTagProjectSize)) {
            ok = false;
            break;
        }
        const int64_t payload = at + 12;
        at = payload + length;
        last = tag;
        if (tag == kTagLayerRecord) {
            ok = (state == kBeforeLayers || state == kAfterEntry) && canvas.x > 0 &&
                 CheckPaintRecord(stream, payload, length, canvas, record);
            state = kAfterRecord;
            continue;
        }
        if (IsLayerBlock(tag)) {
            int32_t kind = 0;
            float opacity = 0;
            uint32_t visible = 0;
            ok = state == kAfterRecord &&
                 CheckPropertyBlock(stream, tag, payload, length, kind, opacity, visible);
            const bool paint = kind == kLayerKindPaint;
            if (ok && paint) {
                // The paper values carry the layer's own opacity and visibility.
                ok = record.opacity == opacity && record.visible == visible;
            } else if (ok) {
                // A group's record is an empty layer's.
                ok = !record.grainImage && !record.grainInverted && record.opacity == 1.0f &&
                     record.visible == 1;
            }
            for (int32_t c = 0; ok && c < 5; ++c) {
                ChunkReader in(stream, record.planes[c][0], record.planes[c][1], chunk.get());
                ok = PlaneBodyFits(in, canvas, c, record.runLength[c], !paint);
            }
            if (ok && record.grainImage) {
                CImage8 grain;
                if (!(result = stream.SetFilePos(record.grain.payload)))
                    result = CLayer::ReadGrainImage(&stream, record.grain.length, grain);
            }
            kinds.push_back(kind);
            state = kAfterEntry;
            continue;
        }
        eItemRule rule = eItemRule::kAlways;
        int64_t size = 0;
        if (!ItemRule(tag, rule, size) || (size && length != size) || state == kAfterRecord ||
            (state == kAfterEntry) != (tag == kTagCurrentLayer)) {
            ok = false;
            break;
        }
        if (state == kAfterEntry)
            state = kAfterLayers;
        const int32_t count = ++counts[tag];
        if ((rule == eItemRule::kAlways || rule == eItemRule::kOptional) && count > 1) {
            ok = false;
            break;
        }
        uint8_t value[8] = {};
        if (size && (!ReadAt(stream, payload, value, size) || !IsWrittenValue(tag, value))) {
            ok = false;
            break;
        }
        uint32_t word = 0;
        switch (tag) {
        case kTagProjectSize: {
            // A name (UTF-16 with a 0 unit), then width and height.
            if (length < 10 || length % 2 || length > kMaxSmallItem) {
                ok = false;
                break;
            }
            std::vector<uint8_t> bytes(size_t(length), 0);
            ok = ReadAt(stream, payload, bytes.data(), length);
            int64_t end = 0;
            while (ok && end + 1 < length && (bytes[size_t(end)] | bytes[size_t(end) + 1]) != 0)
                end += 2;
            ok = ok && end + 2 + 8 == length;
            if (ok) {
                canvas = fCPoint(int32_t(U32(bytes.data() + end + 2)), int32_t(U32(bytes.data() + end + 6)));
                ok = IsDocumentCanvasSize(canvas.x, canvas.y);
            }
            break;
        }
        case kTagToolSettings:
            // One record for each tool the controller has, a few dozen at most.
            ok = length >= 4 && tools.size() < kMaxToolItems && ReadAt(stream, payload, &word, 4) &&
                 tools.insert(word).second;
            break;
        case kTagCurrentLayer:
            word = U32(value);
            ok = int64_t(int32_t(word)) >= 0 && int64_t(int32_t(word)) < int64_t(kinds.size());
            break;
        case kTagTracingImage:
            if (!(result = stream.SetFilePos(payload)))
                result = DecodeTracingImage(host, stream, length, canvas.x, checked.tracing);
            break;
        case kTagSwatches: {
            fCMemFile memory;
            if (!(result = stream.SetFilePos(payload)) && !(result = ReadPayload(stream, length, memory)))
                result = ReadWrittenSwatchSection(checked.swatches, memory.GetData(), memory.GetSize());
            checked.swatchesRead = true;
            break;
        }
        default:
            break;
        }
    }
    if (ok && !result) {
        // Every writer has ended a document with its lighting item: a file cut before
        // it, or before the tracing image or the swatches, is refused.
        ok = state == kAfterLayers && last == kTagLighting;
        for (uint32_t tag :
             {kTagCurrentColour, kTagPaintFinish, kTagViewZoom, kTagViewAngle, kTagViewOrigin, kTagResolution,
              kTagUnit, kTagCurrentLayer, kTagTracingShown, kTagTracingPickColour, kTagTracingPlacement,
              kTagTracingOpacity, kTagTracingScale, kTagTracingExtra, kTagTracingOffset, kTagLighting})
            ok = ok && counts[tag] == 1;
    }
    // The entries make a layer list: a paint layer among them, and every group's
    // end marker below its header, nesting.
    int32_t depth = 0;
    bool paint = false;
    for (int32_t kind : kinds) {
        paint = paint || kind == kLayerKindPaint;
        depth += kind == kLayerKindGroupEnd ? 1 : kind == kLayerKindPaint ? 0 : -1;
        ok = ok && depth >= 0;
    }
    ok = ok && paint && depth == 0;
    if (result || !ok) {
        checked.tracing.reset();
        checked.swatches.DeleteAll();
        checked.swatchesRead = false;
    }
    const error positioned = stream.SetFilePos(start);
    if (result)
        return result == kErrOutOfMemory ? result : kErrInvalidFile;
    return !ok ? kErrInvalidFile : positioned;
}

// The items of an earlier document from the stream's position, each read as the
// load will read it, before the painting is touched: the size item first and
// valid, every value item of its 4 bytes, the three cell planes there once each and
// decoding to the canvas's size, a tracing image decoding within the bounds a traced
// picture has. Anything else is kErrInvalidFile (or the decoder's error), so that a
// damaged earlier document never opens as a painting without part of it. The
// position is kept.
error CheckEarlierItems(CDocumentHost& host, fCStream& stream)
{
    const int64_t start = stream.GetFilePos();
    const int64_t fileLength = stream.Length();
    fCPoint canvas;
    int32_t planes[3] = {};
    error result = kNoErr;
    for (int64_t at = start; !result && at < fileLength;) {
        uint32_t tag = 0;
        int64_t length = 0;
        if (!ReadItemHeaderAt(stream, at, fileLength, tag, length) ||
            (at == start) != (tag == kTagProjectSize)) {
            result = kErrInvalidFile;
            break;
        }
        const int64_t payload = at + 12;
        at = payload + length;
        switch (tag) {
        case kTagProjectSize: {
            fCMemFile memory;
            fCString name;
            if (length > kMaxSmallItem || stream.SetFilePos(payload) || ReadPayload(stream, length, memory) ||
                ReadHeaderLine(memory, name) || memory.ReadLong(canvas.x) || memory.ReadLong(canvas.y) ||
                !IsDocumentCanvasSize(canvas.x, canvas.y))
                result = kErrInvalidFile;
            break;
        }
        case kTagCurrentColour:
        case kTagCurrentTool:
        case kTagOldToolSize:
        case kTagOldStrokeCount:
        case kTagOldPaperColour:
        case kTagOldGrainDepth:
        case kTagOldPaperShine:
        case kTagOldIgnored:
        case kTagTracingShown:
        case kTagTracingPickColour:
        case kTagTracingPlacement:
            // Any value of a value item opens: the load brings it into the range the
            // painting holds (ReadEarlierDocumentItem). Only its length is damage.
            if (length != 4)
                result = kErrInvalidFile;
            break;
        case kTagOldColourPlane:
        case kTagOldThicknessPlane:
        case kTagOldShinePlane: {
            if (++planes[tag - kTagOldColourPlane] > 1) {
                result = kErrInvalidFile;
                break;
            }
            CImage image;
            if (!(result = stream.SetFilePos(payload)))
                result = ReadEmbeddedImage(stream, length, image, &canvas);
            break;
        }
        case kTagTracingImage: {
            std::unique_ptr<CImage> image;
            if (!(result = stream.SetFilePos(payload)))
                result = DecodeTracingImage(host, stream, length, canvas.x, image);
            break;
        }
        default:
            break;
        }
    }
    if (!result && (planes[0] != 1 || planes[1] != 1 || planes[2] != 1))
        result = kErrInvalidFile;
    const error positioned = stream.SetFilePos(start);
    return result ? result : positioned;
}

void ReportProgress(fCProgress& progress, fCStream& stream)
{
    const int64_t total = stream.Length();
    if (total > 0)
        progress.SetProgress(float(double(stream.GetFilePos()) / double(total)));
}

error CheckHeader(fCStream& stream, fCString& product)
{
    // A header line that the data ends in, or one too long to be a header, is
    // damage: such a file is no document, whereas a read that fails is the stream's.
    auto readLine = [&stream](fCString& line) {
        const error err = ReadHeaderLine(stream, line);
        return !err || err == kErrInvalidFile || !stream.FileEnd() ? err : kErrInvalidFile;
    };
    fCString line;
    if (error err = readLine(line))
        return err;
    if (!(line == fCString(kDocumentIdentification)))
        return kErrInvalidFile;
    return readLine(product);
}

bool IsEarlierProduct(const fCString& product)
{
    for (const char16_t* name : kEarlierProductNames)
        if (product == fCString(name))
            return true;
    return false;
}

error LoadEarlierDocument(CDocumentHost& host, const CProjectInfo& project, fCStream& stream)
{
    uint32_t version = 0;
    if (stream.ReadULong(version))
        return kErrInvalidFile;
    // A damaged document is refused before the painting changes, as a current one is.
    if (error err = CheckItemChain(stream))
        return err;
    if (error err = CheckEarlierItems(host, stream))
        return err;
    BeginItems(host, project);
    fCProgress progress(100, DocumentText(kStrLoadingTitle, u"Opening Painting"), 0);
    CDocumentLoad load(host);
    // An item that fails once the load has begun ends it with its error, as in a
    // current document: the load is no success.
    error result = kNoErr;
    while (!result && !stream.FileEnd()) {
        int64_t position = 0, length = 0;
        uint32_t tag = 0;
        if (!ReadsItemHeader(stream, position, tag, length, result))
            break;
        if ((result = ReadEarlierDocumentItem(load, stream, tag, length)))
            break;
        if ((result = stream.SetFilePos(position + 12 + length)))
            break;
        ReportProgress(progress, stream);
    }
    fCString path = project.filePath;
    Send(kMsgColour, int64_t(uint32_t(host.GetCurrentColour())));
    Send(kMsgRecentDocument, MessageArg(&path));
    if (CLayerManager* layers = load.Layers())
        layers->UpdateLayerGroups();
    const error rendered = Send(kMsgRenderCanvas, 1);
    return result ? result : rendered;
}

} // namespace

bool IsDocumentCanvasSize(int32_t width, int32_t height)
{
    return IsCanvasSide(width) && IsCanvasSide(height) && CheckImagePixelLimit(width, height) == kNoErr;
}

error ReadEmbeddedImage(fCStream& stream, int64_t length, CImage& image, const fCPoint* want,
                        sImageLoadBounds* bounds)
{
    CMemBlock block;
    if (error err = ReadImageFileBytes(stream, length, block))
        return err;
    // The declared size passes the pixel limit before anything is decoded.
    int32_t width = 0, height = 0;
    if (error err = ReadImageFileSize(&block, width, height)) {
        // Above a pixel bound, a load within bounds refuses the picture as well, before
        // it is decoded, and tells them its size and the bound.
        if (bounds && !want && err == kErrOutOfMemory)
            return LoadImage(&block, &image, nullptr, *bounds);
        return err;
    }
    if (want && (width != want->x || height != want->y))
        return kErrInvalidFile;
    return bounds ? LoadImage(&block, &image, nullptr, *bounds) : LoadImage(&block, &image);
}

// ---- the layers of a load ----

namespace {

// As ReadPayload, into a block the caller keeps from one item to the next: the
// block takes the payload's exact size and is not cleared, as the read fills it.
error ReadLayerPayload(fCStream& stream, int64_t length, CDocumentLoad::cItemBuffer& block)
{
    if (length < 0 || length > stream.Length() - stream.GetFilePos() || length > int64_t(UINT32_MAX) - 1)
        return kErrInvalidFile;
    if (length == 0) {
        block.Resize(0, 0);
        return kNoErr;
    }
    if (!block.Reserve(uint32_t(length)))
        return kErrOutOfMemory;
    int64_t read = 0;
    if (stream.ReadBytes(block.data, length, read) || read != length)
        return kErrStreamReadWrite;
    return kNoErr;
}

// Reads the items of a copied payload into the layer.
error ReadCopiedItems(CLayerBase* layer, CMemBlock& bytes)
{
    // An empty payload is read from a stream of its own: a stream over a block
    // without data is not open.
    fCMemFile empty;
    fCMemFile over(&bytes);
    fCMemFile& memory = bytes.count ? over : empty;
    error err = memory.Rewind();
    return err ? err : layer->ReadItems(&memory, memory.GetSize(), nullptr);
}

} // namespace

// A layer record (and the paint block that completes it) copied into memory, to be
// decoded into its entry.
struct CDocumentLoad::sLayerJob
{
    CLayer* layer = nullptr;
    int32_t entry = 0; // the layer's index in mEntries
    cItemBuffer record;
    cItemBuffer block;
    bool haveBlock = false;
    // A grain image is handed to the document as it is read, so such a layer is
    // decoded on the main thread, in its turn.
    bool onPool = true;
    error recordErr = kNoErr;
    error blockErr = kNoErr;

    void Decode(const fCPoint& canvasSize)
    {
        recordErr = Damage(ReadCopiedItems(layer, record));
        // The paint must cover the canvas exactly, as every layer of the list does.
        if (!recordErr && layer->GetSize() != canvasSize)
            recordErr = kErrInvalidFile;
        if (!recordErr && haveBlock)
            blockErr = Damage(ReadCopiedItems(layer, block));
    }
    // The bytes are a copy in memory: a failure to read them that is not one of
    // memory is damage (a plane whose runs do not fit its rows).
    static error Damage(error err) { return err && err != kErrOutOfMemory ? kErrInvalidFile : err; }
};

namespace {

// Whether the items of a copied layer item (walked as CLayerBase::ReadItems walks
// them) may hold a grain image: damage that hides the answer counts as one.
bool MayHoldGrainImage(const CMemBlock& memory)
{
    const int64_t size = memory.count;
    const uint8_t* data = memory.data;
    int64_t position = 0;
    while (position + 12 <= size) {
        uint32_t tag = 0;
        int64_t length = 0;
        std::memcpy(&tag, data + position, 4);
        std::memcpy(&length, data + position + 4, 8);
        if (length < 0 || length > size - position - 12 || tag == kTagGrainImage)
            return true;
        // Containers are entered, as the reader does.
        if (tag != kTagPaintLayerBlock && tag != kTagLayerRecord && tag != kTagGroupLayerBlock)
            position += length;
        position += 12;
    }
    return false;
}

} // namespace

// ---- the copy buffers ----

namespace {

// Items from this size on are mapped: below it a huge page would hold more than
// the item.
constexpr uint32_t kMappedItemBytes = uint32_t(platform::kHugePageBytes);

} // namespace

CDocumentLoad::cItemBuffer::~cItemBuffer()
{
    Free();
}

void CDocumentLoad::cItemBuffer::Free()
{
    if (mMapped)
        platform::UnmapLargeMemory(data, mMapped);
    else if (data)
        fFree(data);
    data = nullptr;
    count = 0;
    mMapped = 0;
}

bool CDocumentLoad::cItemBuffer::Map(uint32_t n)
{
    // Under test hooks every buffer comes from them, so that failing ones reach it.
    if (n < kMappedItemBytes || !AllocationHooksAreTheDefaults())
        return false;
    void* memory = platform::MapLargeMemory(n);
    if (!memory)
        return false;
    data = static_cast<uint8_t*>(memory);
    count = n;
    mMapped = n;
    return true;
}

bool CDocumentLoad::cItemBuffer::Reserve(uint32_t n)
{
    if (mMapped && n <= mMapped && n >= kMappedItemBytes) {
        count = n;
        return true;
    }
    Free();
    return n == 0 || Map(n) || Resize(n, 0);
}

int32_t CDocumentLoad::cItemBuffer::Resize(uint32_t n, int32_t zero)
{
    if (mMapped) {
        if (n == 0) {
            Free();
            return 1;
        }
        if (n > mMapped) {
            cItemBuffer grown;
            if (!grown.Reserve(n))
                return 0;
            std::memcpy(grown.data, data, count);
            Swap(grown);
        } else {
            count = n;
        }
        if (zero)
            Zero();
        return 1;
    }
    return CMemBlock::Resize(n, zero);
}

void CDocumentLoad::cItemBuffer::Swap(cItemBuffer& other)
{
    std::swap(data, other.data);
    std::swap(count, other.count);
    std::swap(mMapped, other.mMapped);
}

CDocumentLoad::CDocumentLoad(CDocumentHost& host) : mHost(host) {}

CDocumentLoad::~CDocumentLoad()
{
    for (CLayerBase* layer : mEntries)
        delete layer;
}

CLayerManager* CDocumentLoad::Layers()
{
    CCanvas* canvas = mHost.GetCanvas();
    return canvas ? canvas->GetLayerManager() : nullptr;
}

CLayerBase* CDocumentLoad::NewEntry(int32_t kind)
{
    CLayerManager* layers = Layers();
    if (!layers)
        return nullptr;
    CLayerBase* layer = kind == kLayerKindPaint ? new CLayer : new CLayerBase;
    if (!layer)
        return nullptr;
    layer->SetKind(kind);
    if (layer->SetSize(layers->GetCanvasSize()) || mEntries.Add(layer)) {
        delete layer;
        return nullptr;
    }
    return layer;
}

void CDocumentLoad::DropPending()
{
    if (!mPending)
        return;
    delete mPending;
    mEntries.RemoveAt(mEntries.GetCount() - 1);
    mPending = nullptr;
}

fCPoint CDocumentLoad::CanvasSize()
{
    CLayerManager* layers = Layers();
    return layers ? layers->GetCanvasSize() : fCPoint();
}

void CDocumentLoad::DecodeOnPool(const fCPoint& canvasSize)
{
    ParallelRows(int32_t(mJobs.size()), [&](int32_t begin, int32_t end) {
        for (int32_t i = begin; i < end; ++i)
            if (mJobs[size_t(i)]->onPool)
                mJobs[size_t(i)]->Decode(canvasSize);
    });
}

std::thread CDocumentLoad::DecodeAside()
{
    // Only where the pool has workers to share the decoding (one core stays one
    // thread), and only records that may leave the main thread.
    if (mJobs.empty() || CWorkerPool::GetThreadCount() <= 1)
        return {};
    for (const std::unique_ptr<sLayerJob>& job : mJobs)
        if (!job->onPool)
            return {};
    try {
        return std::thread([this, size = CanvasSize()] { DecodeOnPool(size); });
    } catch (...) {
        // No thread to be had: the caller decodes them itself.
        return {};
    }
}

error CDocumentLoad::DecodePending()
{
    return InstallPending(false);
}

error CDocumentLoad::InstallPending(bool decoded)
{
    if (mJobs.empty())
        return kNoErr;
    const fCPoint canvasSize = CanvasSize();
    if (!decoded)
        DecodeOnPool(canvasSize);
    // Installed in file order: the first failure keeps what came before it.
    error result = kNoErr;
    int32_t keep = mEntries.GetCount();
    for (std::unique_ptr<sLayerJob>& job : mJobs) {
        if (!job->onPool)
            job->Decode(canvasSize);
        if (job->recordErr) {
            keep = job->entry;
            result = job->recordErr;
            break;
        }
        if (job->haveBlock)
            job->layer->SetKind(kLayerKindPaint);
        if (job->blockErr) {
            keep = job->entry + 1;
            result = job->blockErr;
            break;
        }
    }
    // The buffers of the last job are kept for the next layer's.
    if (!mJobs.empty()) {
        sLayerJob& last = *mJobs.back();
        mSpareRecord.Swap(last.record);
        mSpareBlock.Swap(last.block);
    }
    mJobs.clear();
    mJobBytes = 0;
    while (mEntries.GetCount() > keep) {
        CLayerBase* layer = mEntries[mEntries.GetCount() - 1];
        if (layer == mPending)
            mPending = nullptr;
        delete layer;
        mEntries.RemoveAt(mEntries.GetCount() - 1);
    }
    return result;
}

error CDocumentLoad::FirstError(error err)
{
    const error earlier = DecodePending();
    return earlier ? earlier : err;
}

error CDocumentLoad::ReadLayerRecord(fCStream& stream, int64_t length, fCProgress* progress)
{
    EndLayerPair();
    CLayerManager* layers = Layers();
    if (!layers)
        return kNoErr;
    // The pair before is decoded before this record becomes an entry: while the
    // record is read, on a thread of its own that the pool's workers join (so the
    // read and the first touches of the new tiles overlap), else first. A record
    // too large to copy is read in place.
    const bool copy = length <= kMaxCopiedLayerItem;
    if (copy) {
        std::thread aside = DecodeAside();
        if (!aside.joinable())
            if (error err = DecodePending())
                return err;
        std::unique_ptr<sLayerJob> job(new (std::nothrow) sLayerJob);
        if (job) {
            mSpareRecord.Swap(job->record);
            mSpareBlock.Swap(job->block);
        }
        error err = job ? ReadLayerPayload(stream, length, job->record) : kErrOutOfMemory;
        if (aside.joinable()) {
            aside.join();
            if (error earlier = InstallPending(true))
                return earlier;
        }
        if (err)
            return err;
        CLayer* layer = static_cast<CLayer*>(NewEntry(kLayerKindPaint));
        if (!layer)
            return kErrOutOfMemory;
        mPending = layer;
        job->layer = layer;
        job->entry = mEntries.GetCount() - 1;
        job->onPool = !MayHoldGrainImage(job->record);
        mJobs.push_back(std::move(job));
        mJobBytes += length;
        return kNoErr;
    }
    if (error err = DecodePending())
        return err;
    CLayer* layer = static_cast<CLayer*>(NewEntry(kLayerKindPaint));
    if (!layer)
        return kErrOutOfMemory;
    mPending = layer;
    error err = layer->ReadItems(&stream, length, progress);
    if (!err && layer->GetSize() != layers->GetCanvasSize())
        err = kErrInvalidFile;
    if (err)
        DropPending();
    return err;
}

error CDocumentLoad::ReadLayerBlock(fCStream& stream, uint32_t tag, int64_t length, fCProgress* progress)
{
    if (!Layers())
        return kNoErr;
    sLayerJob* job = mJobs.empty() ? nullptr : mJobs.back().get();
    if (tag == kTagPaintLayerBlock && mPending && job && job->layer == mPending && !job->haveBlock &&
        length <= kMaxCopiedLayerItem) {
        // The block is read after its record, on the same thread.
        mPending = nullptr;
        if (error err = ReadLayerPayload(stream, length, job->block))
            return FirstError(err);
        job->haveBlock = true;
        job->onPool = job->onPool && !MayHoldGrainImage(job->block);
        mJobBytes += length;
        return kNoErr;
    }
    // Anything else is read in place, once the records before it are in.
    if (error err = DecodePending())
        return err;
    if (tag == kTagGroupLayerBlock) {
        // A group's paint record holds nothing of the group.
        DropPending();
        CLayerBase* entry = NewEntry(kLayerKindGroupOpen);
        if (!entry)
            return kErrOutOfMemory;
        const error err = entry->ReadItems(&stream, length, progress);
        const int32_t kind = entry->GetKind();
        if (err || kind < kLayerKindGroupOpen || kind > kLayerKindGroupEnd) {
            delete entry;
            mEntries.RemoveAt(mEntries.GetCount() - 1);
        }
        return err;
    }
    CLayer* layer = mPending;
    mPending = nullptr;
    if (!layer && !(layer = static_cast<CLayer*>(NewEntry(kLayerKindPaint))))
        return kErrOutOfMemory;
    // Blend mode and the rest come from the block; the paint record's stay.
    const error err = layer->ReadItems(&stream, length, progress);
    layer->SetKind(kLayerKindPaint);
    return err;
}

void CDocumentLoad::EndLayerPair()
{
    mPending = nullptr;
}

void CDocumentLoad::FinishLayers()
{
    DecodePending();
    EndLayerPair();
    CLayerManager* layers = Layers();
    if (!layers)
        return;
    // Entries that do not make a valid list (no paint layer, groups that do not nest)
    // leave the canvas's own.
    if (mEntries.GetCount() && !layers->ReplaceEntries(mEntries)) {
        for (int32_t i = 0; i < layers->GetLayerCount(); ++i) {
            CLayerBase* layer = layers->GetLayer(i);
            if (layer->GetKind() == kLayerKindPaint) {
                CLayer* paint = static_cast<CLayer*>(layer);
                paint->RenderImageAll(float(paint->GetWidth()), float(paint->GetHeight()));
            }
        }
    }
    for (CLayerBase* layer : mEntries)
        delete layer;
    mEntries.RemoveAll();
    layers->UpdateLayerGroups();
    if (mHaveCurrent)
        layers->SetCurrentLayerIndex(mCurrent);
    layers->SelectNearestPaintLayer(layers->GetCurrentLayerIndex());
}

// ---- items ----

error ReadDocumentItem(CDocumentLoad& load, fCStream& stream, uint32_t tag, int64_t length,
                       fCProgress* progress)
{
    CDocumentHost& host = load.Host();
    switch (tag) {
    case kTagLayerRecord:
        return load.ReadLayerRecord(stream, length, progress);
    case kTagPaintLayerBlock:
    case kTagGroupLayerBlock:
        return load.ReadLayerBlock(stream, tag, length, progress);
    default:
        break;
    }
    // The records before this item are in before it takes effect.
    if (error err = load.DecodePending())
        return err;
    load.EndLayerPair();
    switch (tag) {
    case kTagProjectSize:
        return ReadProjectSize(load, stream, length, false);
    case kTagCurrentColour: {
        uint32_t colour = 0;
        if (error err = stream.ReadULong(colour))
            return err;
        host.SetCurrentColour(CPixel(colour | 0xFF000000u));
        return kNoErr;
    }
    case kTagCurrentTool: {
        int32_t id = 0;
        if (error err = stream.ReadLong(id))
            return err;
        if (IsDocumentToolID(id))
            Send(kMsgSelectTool, id);
        return kNoErr;
    }
    case kTagToolSettings: {
        // A tool's record is the tool's to read: one it refuses leaves its settings.
        fCMemFile memory;
        int32_t id = 0;
        if (length > kMaxSmallItem)
            return kNoErr;
        if (error err = ReadPayload(stream, length, memory))
            return err;
        if (!memory.ReadLong(id) && !memory.Rewind())
            host.ReadToolSettings(id, memory);
        return kNoErr;
    }
    case kTagResolution:
        return SendFloat(stream, kMsgSetResolution, false);
    case kTagUnit:
        return SendLong(stream, kMsgSetUnit, false);
    case kTagCurrentLayer: {
        int32_t index = 0;
        if (error err = stream.ReadLong(index))
            return err;
        load.SetCurrentLayer(index);
        return kNoErr;
    }
    case kTagTracingShown: {
        int32_t shown = 0;
        if (error err = stream.ReadLong(shown))
            return err;
        Send(kMsgTracingShown, shown);
        return kNoErr;
    }
    case kTagTracingPickColour:
        return SendLong(stream, kMsgTracingPickColour, false);
    case kTagTracingPlacement:
        return SendLong(stream, kMsgTracingPlacement, false);
    case kTagTracingOpacity:
        return SendFloat(stream, kMsgTracingOpacity, false);
    case kTagTracingScale:
        return SendFloat(stream, kMsgTracingScale, false);
    case kTagTracingExtra:
        return SendFloat(stream, kMsgTracingExtra, false);
    case kTagTracingOffset: {
        fCPoint offset;
        if (error err = stream.ReadLong(offset.x))
            return err;
        if (error err = stream.ReadLong(offset.y))
            return err;
        Send(kMsgTracingOffset, MessageArg(&offset));
        return kNoErr;
    }
    case kTagTracingImage:
        return ReadTracingImage(load, stream, length);
    case kTagSwatches: {
        // The section the check read, else the item's own, taken only whole.
        CDocumentLoad::sChecked& checked = load.Checked();
        if (!checked.swatchesRead) {
            fCMemFile memory;
            if (error err = ReadPayload(stream, length, memory))
                return err;
            if (error err = ReadWrittenSwatchSection(checked.swatches, memory.GetData(), memory.GetSize()))
                return err;
        }
        host.GetSwatchList().Swap(checked.swatches);
        checked.swatches.DeleteAll();
        checked.swatchesRead = false;
        return kNoErr;
    }
    case kTagLighting: {
        int32_t lighting = 0;
        if (error err = stream.ReadLong(lighting))
            return err;
        if (host.GetRenderer())
            host.GetRenderer()->SetLighting(lighting != 0 ? 1 : 0);
        return kNoErr;
    }
    case kTagStencils:
    case kTagStencilExtra: {
        sDocumentItemStream item{&stream, length};
        Send(tag == kTagStencils ? kMsgReadStencils : kMsgReadStencilExtra, MessageArg(&item));
        return kNoErr;
    }
    default:
        // Zoom, view angle, view origin and paint finish are not applied; thumbnails,
        // renderings and unknown items are passed over.
        return kNoErr;
    }
}

error ReadEarlierDocumentItem(CDocumentLoad& load, fCStream& stream, uint32_t tag, int64_t length)
{
    CDocumentHost& host = load.Host();
    switch (tag) {
    case kTagProjectSize:
        return ReadProjectSize(load, stream, length, true);
    case kTagCurrentColour: {
        uint32_t colour = 0;
        if (error err = stream.ReadULong(colour))
            return err;
        host.SetCurrentColour(CPixel(colour | 0xFF000000u));
        return kNoErr;
    }
    case kTagCurrentTool: {
        int32_t index = 0;
        if (error err = stream.ReadLong(index))
            return err;
        return Send(kMsgSelectTool, EarlierToolID(index));
    }
    case kTagOldToolSize: {
        int32_t size = 0;
        if (error err = stream.ReadLong(size))
            return err;
        if (host.GetCurrentToolID() >= 0)
            host.SetCurrentToolSize(float(size / 100.0));
        return kNoErr;
    }
    case kTagOldStrokeCount: {
        int32_t count = 0;
        if (error err = stream.ReadLong(count))
            return err;
        return host.GetCurrentToolID() >= 0 ? host.SetCurrentToolStrokeCount(count) : kNoErr;
    }
    case kTagOldPaperColour: {
        uint32_t colour = 0;
        if (error err = stream.ReadULong(colour))
            return err;
        if (CLayer* layer = CurrentPaintLayer(load))
            layer->SetPaperColour(CPixel(colour));
        return kNoErr;
    }
    case kTagOldGrainDepth:
    case kTagOldPaperShine: {
        float value = 0;
        if (error err = stream.ReadFloat(value))
            return err;
        value = value >= 1.0f ? 1.0f : value > 0.0f ? value : 0.0f; // NaN gives 0
        if (CLayer* layer = CurrentPaintLayer(load)) {
            if (tag == kTagOldGrainDepth)
                layer->SetGrainValue2(value);
            else
                layer->SetGrainValue1(value);
        }
        return kNoErr;
    }
    case kTagOldIgnored: {
        float value = 0;
        return stream.ReadFloat(value);
    }
    case kTagOldColourPlane:
    case kTagOldThicknessPlane:
    case kTagOldShinePlane:
        return ReadEarlierPlane(load, stream, tag, length);
    case kTagTracingShown:
    case kTagTracingPickColour:
    case kTagTracingPlacement: {
        // What earlier releases wrote here is not known: shown and colour picking
        // are 1 unless 0 (shown is sent as 0 or 1: 2 would toggle), a placement the
        // canvas has not is its default one. The next save writes what a current
        // document may hold.
        int32_t value = 0;
        if (error err = stream.ReadLong(value))
            return err;
        if (tag == kTagTracingShown)
            return Send(kMsgTracingShown, TracingFlag(value));
        value = tag == kTagTracingPlacement ? TracingPlacement(value) : TracingFlag(value);
        return Send(tag == kTagTracingPlacement ? kMsgTracingPlacement : kMsgTracingPickColour,
                    MessageArg(&value));
    }
    case kTagTracingImage:
        return ReadTracingImage(load, stream, length);
    default:
        return kNoErr;
    }
}

// ---- loading ----

error LoadDocumentItems(CDocumentHost& host, const CProjectInfo& project, fCStream& stream)
{
    fCProgress progress(100, DocumentText(kStrLoadingTitle, u"Opening Painting"), 0);
    fCString product;
    if (error err = stream.Rewind())
        return err;
    if (error err = CheckHeader(stream, product))
        return err;
    if (!(product == fCString(kDocumentProductLine)))
        return kErrInvalidFile;
    uint32_t version = 0;
    if (stream.ReadULong(version))
        return kErrInvalidFile;
    CDocumentLoad load(host);
    if (error err = CheckCurrentItems(host, stream, load.Checked()))
        return err;
    BeginItems(host, project);

    error result = kNoErr;
    while (!result && !stream.FileEnd()) {
        int64_t position = 0, length = 0;
        uint32_t tag = 0;
        if (!ReadsItemHeader(stream, position, tag, length, result))
            break;
        if ((result = ReadDocumentItem(load, stream, tag, length, &progress)))
            break;
        if ((result = stream.SetFilePos(position + 12 + length)))
            break;
        ReportProgress(progress, stream);
    }
    // What was read stays, and the interface catches up with it whatever ended the items;
    // a record that failed before the end gives the error. A document without its size
    // item is damaged, however well its other items read.
    if (error err = load.DecodePending())
        result = err;
    if (!result && (host.GetProjectInfo().width == 0 || host.GetProjectInfo().height == 0))
        result = kErrInvalidFile;
    load.FinishLayers();
    fCString path = project.filePath;
    Send(kMsgFitView, 0);
    Send(kMsgColour, int64_t(uint32_t(host.GetCurrentColour())));
    Send(kMsgRecentDocument, MessageArg(&path));
    Send(kMsgRenderCanvas, 1);
    return result;
}

error LoadDocument(CDocumentHost& host, const CProjectInfo& project, fCStream& stream)
{
    fCString path = project.filePath;
    Send(kMsgForgetDocument, MessageArg(&path));
    // An empty file is a damaged document, whatever its stream makes of a rewind.
    if (stream.Length() == 0)
        return kErrInvalidFile;
    if (stream.Rewind())
        return kErrGeneric;
    fCString product;
    if (error err = CheckHeader(stream, product))
        return err;
    if (product == fCString(kDocumentProductLine))
        return LoadDocumentItems(host, project, stream);
    if (IsEarlierProduct(product))
        return LoadEarlierDocument(host, project, stream);
    return kErrInvalidFile;
}

error LoadDocument(CDocumentHost& host, const CProjectInfo& project)
{
    CProjectInfo named = project;
    if (named.filePath.IsEmpty()) {
        fCFRef chosen;
        if (error err = ChooseOpenFile(chosen, nullptr))
            return err;
        named.filePath = chosen.GetPath();
        if (!named.HasName())
            named.name = chosen.GetFileTitle();
    }
    fCFile file;
    if (error err = file.Open(fCFRef(named.filePath), fCFile::kRead))
        return err;
    return LoadDocument(host, named, file);
}
