// Every item of paintings the writer saves to a file, mutated one way at a time: each
// result is refused before anything changes (the painting, its tool and colour as they
// were), or opens as the painting saved.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/ImageFiles.h"
#include "LayerTestSupport.h"
#include "PaintCellTestSupport.h"
#include "painting/stack/CLayerManager.h"

using doctest::Allowance;
using doctest::Differs;
using doctest::FakeController;
using doctest::PaintingState;
using doctest::StateOf;
using paintcelltest::Random;
using paintcelltest::RandomPainting;
using paintcelltest::WriteAll;

namespace {

// Lowest byte first, whatever the machine's own order: 0x00112233 is stored as 33 22 11 00.
void PutU32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// ParseItems opens these tags at the top level only. AllowGarble passes over them, because their
// leaves are in its list of places as well.
bool IsContainer(uint32_t tag)
{
    return tag == kTagLayerRecord || tag == kTagPaintLayerBlock || tag == kTagGroupLayerBlock;
}

// A document as a tree of items: the layer containers hold their items.
struct Node
{
    uint32_t tag = 0;
    Bytes payload; // leaves only
    std::vector<Node> children;
    // Decides what Serialise writes, the children or the payload, so a container without items is
    // still written as a container.
    bool container = false;
};

struct Document
{
    Bytes header; // the two lines and the version
    std::vector<Node> items;
};

// An item is a 12 byte header, four bytes of tag and eight of length, followed by as many payload
// bytes as the length says. Lengths are taken as they stand, so the bytes have to be a well formed
// document. Children are parsed with containers off: the tree is at most two levels deep, and an
// item inside a container is a leaf whatever its tag.
std::vector<Node> ParseItems(const Bytes& bytes, size_t at, size_t end, bool containers)
{
    std::vector<Node> nodes;
    while (at + 12 <= end) {
        Node node;
        node.tag = layertest::U32At(bytes, at);
        const size_t length = size_t(layertest::I64At(bytes, at + 4));
        at += 12;
        if (containers && IsContainer(node.tag)) {
            node.container = true;
            node.children = ParseItems(bytes, at, at + length, false);
        } else {
            node.payload.assign(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + length));
        }
        nodes.push_back(std::move(node));
        at += length;
    }
    return nodes;
}

// The header stays as raw bytes, so that Serialise gives back the same document when no item was
// changed. Sweep checks this before it relies on any offset.
Document Parse(const Bytes& bytes)
{
    Document doc;
    const size_t at = layertest::DocumentHeaderSize(bytes);
    doc.header.assign(bytes.begin(), bytes.begin() + ptrdiff_t(at));
    doc.items = ParseItems(bytes, at, bytes.size(), true);
    return doc;
}

// Reserves eight bytes for the length, writes the content, then fills the length in from what was
// written. A mutated tree therefore comes out with lengths that agree with its content: a
// container with leaves of 4 and 10 bytes gets 12 + 4 + 12 + 10 = 38. Mutations of the tree thus
// test which items are there and in what order, not wrong lengths.
void Serialise(const Node& node, Bytes& out)
{
    PutU32(out, node.tag);
    const size_t lengthAt = out.size();
    PutU32(out, 0);
    PutU32(out, 0);
    const size_t start = out.size();
    if (node.container)
        for (const Node& child : node.children)
            Serialise(child, out);
    else
        out.insert(out.end(), node.payload.begin(), node.payload.end());
    const uint64_t length = out.size() - start;
    for (int i = 0; i < 8; ++i)
        out[lengthAt + size_t(i)] = uint8_t(length >> (8 * i));
}

Bytes Serialise(const Document& doc)
{
    Bytes out = doc.header;
    for (const Node& node : doc.items)
        Serialise(node, out);
    return out;
}

// One item's place: its path in the tree, its bytes in the serialised document and
// the layer entry it belongs to (-1 for items outside the layers).
struct Place
{
    std::vector<size_t> path;
    size_t start = 0; // of the item's header
    size_t payload = 0;
    size_t length = 0;
    uint32_t tag = 0;
    int32_t entry = -1;
};

// Walks the tree in the order Serialise writes it, with at as the running offset. After a header
// of 100 bytes, a first item of 4 payload bytes has start 100, payload 112 and length 4, and the
// next one starts at 116. A container's length is known only after its children, so it is listed
// after them.
void Places(const std::vector<Node>& nodes, std::vector<size_t> path, size_t& at, int32_t& records,
            int32_t& blocks, int32_t entry, std::vector<Place>& out)
{
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        Place place;
        place.path = path;
        place.path.push_back(i);
        place.start = at;
        place.payload = at + 12;
        place.tag = node.tag;
        place.entry = entry;
        // Records and blocks are counted apart, so the first record and the first block both
        // belong to entry 0. Items inside a container take over its entry through the recursive
        // call.
        if (path.empty() && node.tag == kTagLayerRecord)
            place.entry = records++;
        else if (path.empty() && (node.tag == kTagPaintLayerBlock || node.tag == kTagGroupLayerBlock))
            place.entry = blocks++;
        at += 12;
        if (node.container)
            Places(node.children, place.path, at, records, blocks, place.entry, out);
        else
            at += node.payload.size();
        place.length = at - place.payload;
        out.push_back(place);
    }
}

std::vector<Place> Places(const Document& doc)
{
    std::vector<Place> places;
    size_t at = doc.header.size();
    int32_t records = 0, blocks = 0;
    Places(doc.items, {}, at, records, blocks, -1, places);
    return places;
}

// Follows all but the last step of the path: {3, 1} gives the children of top level item 3, and
// {5} gives the top level itself. The reference points into doc, so changing the list changes that
// document.
std::vector<Node>& Siblings(Document& doc, const std::vector<size_t>& path)
{
    std::vector<Node>* nodes = &doc.items;
    for (size_t k = 0; k + 1 < path.size(); ++k)
        nodes = &(*nodes)[path[k]].children;
    return *nodes;
}

// The grain value is negative for n = 0 only, and each n gives another paper colour. The assertion
// leaves just this function when the entry is not a paint layer; the caller goes on.
void Paint(CLayerBase* layer, Random& random, const fCPoint& size, int32_t n)
{
    ASSERT_EQ(layer->GetKind(), kLayerKindPaint);
    CLayer* paint = static_cast<CLayer*>(layer);
    WriteAll(*paint->GetCellMap(), RandomPainting(random, size.x, size.y));
    paint->SetPaperColour(CPixel(0xFFE0D0C0u + uint32_t(n)));
    paint->SetGrainValue2(n == 0 ? -0.25f : 0.75f);
}

// A small grain of noise.
CImage8* NoiseGrain(Random& random)
{
    CImage8* grain = new CImage8(24, 16);
    CImNav8 nav(grain);
    for (int32_t y = 0; y < nav.mHeight; ++y)
        for (int32_t x = 0; x < nav.mWidth; ++x)
            nav.Row(y)[x] = uint8_t(random.Next());
    return grain;
}

// Paint layers, a hidden one, one with a grain image, a group inside a group, an empty
// group, swatches, a tracing image with settings of its own, and a colour, tool,
// resolution, unit and lighting other than a new controller's.
Bytes GroupsPainting()
{
    Random random(11);
    FakeController controller;
    EXPECT_EQ(controller.NewPainting(40, 30), kNoErr);
    CLayerManager& layers = *controller.canvas.GetLayerManager();
    // Bottom to top: paint, [end, paint, [end, paint, header], header], [end, header], paint.
    EXPECT_EQ(layers.AddGroup(1, kLayerKindGroupOpen), kNoErr);   // 1 end, 2 header
    EXPECT_NE(layers.InsertEntry(2, kLayerKindPaint), nullptr);   // 2 paint
    EXPECT_EQ(layers.AddGroup(3, kLayerKindGroupClosed), kNoErr); // 3 end, 4 header
    EXPECT_NE(layers.InsertEntry(4, kLayerKindPaint), nullptr);   // 4 paint
    EXPECT_EQ(layers.AddGroup(7, kLayerKindGroupOpen), kNoErr);   // 7 end, 8 header
    EXPECT_NE(layers.InsertEntry(9, kLayerKindPaint), nullptr);   // 9 paint
    EXPECT_EQ(layers.GetLayerCount(), 10);
    const fCPoint size = controller.canvas.GetSize();
    int32_t n = 0;
    // The paint entries are 0, 2, 4 and 9 and get n = 0 to 3, so the bottom layer is the one with
    // the negative grain value. Names run from Layer A to Layer J, odd entries have half opacity,
    // and the pass-through mode falls on entries 3 and 7, both group ends.
    for (int32_t i = 0; i < layers.GetLayerCount(); ++i) {
        CLayerBase* layer = layers.GetLayer(i);
        layer->SetName(fCString((u"Layer " + std::u16string(1, char16_t(u'A' + i))).c_str()));
        layer->SetOpacity(i % 2 ? 0.5f : 1.0f);
        layer->SetBlendMode(i % 4 == 3 ? kBlendModePassThrough : i % 3);
        layer->SetHeightCombine(i % 3);
        layer->SetVisible(i == 4 ? 0 : 1);
        if (layer->GetKind() == kLayerKindPaint)
            Paint(layer, random, size, n++);
    }
    static_cast<CLayer*>(layers.GetLayer(2))->SetGrainImage(NoiseGrain(random));
    layers.UpdateLayerGroups();
    // Entry 4 is the hidden paint layer of the inner group, so the painting is saved with a
    // current layer that is not shown.
    layers.SetCurrentLayerIndex(4);
    for (const char16_t* name : {u"sky", u"%%"}) {
        auto* swatch = new CSwatchInfo(fCString(name));
        // The count is read before the swatch is appended, so the two colours end in C0 and C1 and
        // a swap of the swatches would show.
        swatch->mColour = CPixel(0xFF4080C0u + uint32_t(controller.swatches.GetCount()));
        controller.swatches.Append(swatch);
    }
    CImage* tracing = new CImage;
    EXPECT_EQ(tracing->Create(12, 9), kNoErr);
    {
        CImNav nav(tracing);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 12; ++x)
                nav.Row(y)[x] = CPixel(0xFF000000u | random.Next());
    }
    EXPECT_EQ(controller.canvas.SetTracingImage(tracing), kNoErr);
    // The messages get the addresses of these values, so the variables have to live until the
    // calls return.
    float scale = 0.75f;
    fCPoint offset(-5, 3);
    int32_t placement = 3;
    controller.canvas.HandleMessage(kMsgTracingScale, nullptr, MessageArg(&scale), 1);
    controller.canvas.HandleMessage(kMsgTracingOffset, nullptr, MessageArg(&offset), 1);
    controller.canvas.HandleMessage(kMsgTracingPlacement, nullptr, MessageArg(&placement), 1);
    controller.colour = CPixel(0xFF2468ACu);
    controller.currentTool = 4903;
    controller.project.resolution = 150.0f;
    controller.project.unit = 2;
    controller.renderer.SetLighting(0);
    EXPECT_EQ(controller.canvas.HandleMessage(kMsgRenderCanvas, nullptr, 1, 1), kNoErr);
    return doctest::SavedBytes(controller);
}

// Two paint layers and nothing optional beyond the pictures.
Bytes PlainPainting()
{
    Random random(12);
    FakeController controller;
    EXPECT_EQ(controller.NewPainting(24, 20), kNoErr);
    CLayerManager& layers = *controller.canvas.GetLayerManager();
    EXPECT_NE(layers.InsertEntry(1, kLayerKindPaint), nullptr);
    // n is 1 and 2 here, so both grain values are 0.75 and neither is negative.
    for (int32_t i = 0; i < 2; ++i)
        Paint(layers.GetLayer(i), random, controller.canvas.GetSize(), i + 1);
    layers.SetCurrentLayerIndex(0);
    return doctest::SavedBytes(controller);
}

// Draws the image from a function of x and y and returns its PNG file as bytes, copied out because
// the memory file ends with the call.
Bytes PngOf(int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)>& pixel)
{
    CImage image;
    EXPECT_EQ(image.Create(width, height), kNoErr);
    CImNav nav(&image);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            nav.Row(y)[x] = CPixel(pixel(x, y));
    fCMemFile memory;
    EXPECT_EQ(SaveImage(&memory, &image, fCString(u"PNG"), &gImageSaveSettings), kNoErr);
    return Bytes(memory.GetData(), memory.GetData() + memory.GetSize());
}

// A document of an earlier release with every item its reader takes.
Bytes EarlierPainting(const std::string& product)
{
    Bytes bytes;
    // Each line ends in 0x0A 0x0D, in that order, and the version follows the second line
    // directly.
    for (const std::string& line : {std::string("Quorvane Project file. "), product}) {
        bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.push_back(0x0A);
        bytes.push_back(0x0D);
    }
    PutU32(bytes, kDocumentVersion);
    // Written by hand instead of through Serialise: the payload's size goes in the low half of the
    // eight byte length, and the high half is zero.
    auto item = [&](uint32_t tag, const Bytes& payload) {
        PutU32(bytes, tag);
        PutU32(bytes, uint32_t(payload.size()));
        PutU32(bytes, 0);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    };
    auto word = [&](uint32_t tag, uint32_t value) {
        Bytes payload;
        PutU32(payload, value);
        item(tag, payload);
    };
    const int32_t w = 52, h = 50;
    // Twelve bytes: three letters and a zero, then width and height. The planes below are drawn
    // with the same w and h.
    Bytes size{'O', 'l', 'd', 0};
    PutU32(size, w);
    PutU32(size, h);
    item(kTagProjectSize, size);
    word(kTagCurrentColour, 0x00112233u);
    word(kTagCurrentTool, 3);
    word(kTagOldToolSize, 250);
    word(kTagOldStrokeCount, 4);
    word(kTagOldPaperColour, 0xFFABCDEFu);
    // The floats are stored as their bit patterns, copied with memcpy because a cast would convert
    // the value: 0.75 becomes 0x3F400000 and not 0.
    float depth = 0.75f, shine = 0.25f;
    uint32_t bits = 0;
    std::memcpy(&bits, &depth, 4);
    word(kTagOldGrainDepth, bits);
    std::memcpy(&bits, &shine, 4);
    word(kTagOldPaperShine, bits);
    word(kTagOldIgnored, 0);
    // Every fifth diagonal is wholly zero and the rest have 0xC0 in the top byte, so pixel (1, 2)
    // is 0xC0040008. With x up to 51 and y up to 49 the products reach 204 and 196, so neither
    // spills out of its byte.
    item(kTagOldColourPlane, PngOf(w, h, [](int32_t x, int32_t y) {
             return (x + y) % 5 ? 0xC0000000u | uint32_t(x * 4 << 16 | y * 4) : 0u;
         }));
    // The largest value is 51 * 3 + 49 = 202, which stays within the lowest byte. The shine plane
    // below uses the top byte alone, up to 204.
    item(kTagOldThicknessPlane,
         PngOf(w, h, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 3 + y); }));
    item(kTagOldShinePlane, PngOf(w, h, [](int32_t x, int32_t) { return uint32_t(x * 4) << 24; }));
    word(kTagTracingShown, 1);
    word(kTagTracingPickColour, 1);
    item(kTagTracingImage, PngOf(8, 6, [](int32_t x, int32_t) { return 0xFF000000u | uint32_t(x); }));
    word(kTagTracingPlacement, 2);
    return bytes;
}

enum class eMutation
{
    kDelete,
    kRepeat,
    kSwapBefore,
    kSwapAfter,
    kReplaceBefore,
    kReplaceAfter,
    kGarbleFirst,
    kGarbleMiddle,
    kCutStart,
    kCutStartBefore,
    kCutStartAfter,
    kCutEnd,
    kCutEndBefore,
    kCutEndAfter,
};
constexpr eMutation kMutations[] = {
    eMutation::kDelete,         eMutation::kRepeat,        eMutation::kSwapBefore,
    eMutation::kSwapAfter,      eMutation::kReplaceBefore, eMutation::kReplaceAfter,
    eMutation::kGarbleFirst,    eMutation::kGarbleMiddle,  eMutation::kCutStart,
    eMutation::kCutStartBefore, eMutation::kCutStartAfter, eMutation::kCutEnd,
    eMutation::kCutEndBefore,   eMutation::kCutEndAfter};
// Indexed by position in kMutations, not by the enumerator, so a new mutation needs its name at
// the same position here.
const char* const kMutationNames[] = {"delete",
                                      "repeat",
                                      "swap with the one before",
                                      "swap with the one after",
                                      "replace by the one before of another kind",
                                      "replace by the one after of another kind",
                                      "garble the first 8 bytes",
                                      "garble the middle 8 bytes",
                                      "cut at the start",
                                      "cut a byte before the start",
                                      "cut a byte after the start",
                                      "cut at the end",
                                      "cut a byte before the end",
                                      "cut a byte after the end"};

// The mutated document, or empty when the mutation does not apply to the item.
Bytes Mutate(const Document& doc, const Bytes& bytes, const Place& place, eMutation mutation)
{
    // Two kinds of mutation meet here. Deleting, repeating, swapping and replacing work on this
    // copy of the tree, which is then serialised with fresh lengths. Garbling and cutting work on
    // the original bytes at the offsets in place, and leave the stored lengths as they were unless
    // the garble hits them.
    Document changed = doc;
    std::vector<Node>& siblings = Siblings(changed, place.path);
    const size_t i = place.path.back();
    // The nearest sibling with another tag, searched in one direction. With tags A A B, going
    // forward from the first gives B, for replacing A by its equal neighbour would test little.
    // The index is signed so that a backward search can pass 0 and end.
    auto otherKind = [&](int step) -> const Node* {
        for (ptrdiff_t k = ptrdiff_t(i) + step; k >= 0 && k < ptrdiff_t(siblings.size()); k += step)
            if (siblings[size_t(k)].tag != siblings[i].tag)
                return &siblings[size_t(k)];
        return nullptr;
    };
    // Inverts up to eight bytes, so each one it touches does change. It stops at the end of the
    // payload and never reaches the next item's header; a four byte value is inverted whole. An
    // item with no payload gives the original bytes back. In a container the first eight bytes are
    // the tag and half the length of its first child.
    auto garble = [&](size_t from) {
        Bytes out = bytes;
        const size_t end = std::min(from + 8, place.payload + place.length);
        for (size_t k = from; k < end; ++k)
            out[k] ^= 0xFF;
        return out;
    };
    // A cut at the very start or at or past the end would leave nothing or the whole document, so
    // it counts as not applying. This happens for the last item when the cut is at its end or a
    // byte after it.
    auto cut = [&](size_t at) {
        return at > 0 && at < bytes.size() ? Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(at)) : Bytes();
    };
    switch (mutation) {
    case eMutation::kDelete:
        siblings.erase(siblings.begin() + ptrdiff_t(i));
        return Serialise(changed);
    case eMutation::kRepeat:
        // The element is inserted from the vector itself, which the standard library allows for a
        // single element.
        siblings.insert(siblings.begin() + ptrdiff_t(i), siblings[i]);
        return Serialise(changed);
    case eMutation::kSwapBefore:
        if (i == 0)
            return {};
        std::swap(siblings[i], siblings[i - 1]);
        return Serialise(changed);
    case eMutation::kSwapAfter:
        if (i + 1 >= siblings.size())
            return {};
        std::swap(siblings[i], siblings[i + 1]);
        return Serialise(changed);
    case eMutation::kReplaceBefore:
    case eMutation::kReplaceAfter: {
        const Node* other = otherKind(mutation == eMutation::kReplaceBefore ? -1 : 1);
        if (!other)
            return {};
        siblings[i] = Node(*other);
        return Serialise(changed);
    }
    case eMutation::kGarbleFirst:
        return garble(place.payload);
    case eMutation::kGarbleMiddle:
        // The eight bytes in the middle: a payload of 20 is garbled from offset 6 to 13. Up to
        // eight bytes the offset is 0 and the result equals the first garble. Sweep works out the
        // same offset for AllowGarble, so the two have to change together.
        return garble(place.payload + (place.length > 8 ? (place.length - 8) / 2 : 0));
    case eMutation::kCutStart:
        return cut(place.start);
    case eMutation::kCutStartBefore:
        return cut(place.start - 1);
    case eMutation::kCutStartAfter:
        return cut(place.start + 1);
    case eMutation::kCutEnd:
        return cut(place.payload + place.length);
    case eMutation::kCutEndBefore:
        return cut(place.payload + place.length - 1);
    case eMutation::kCutEndAfter:
        return cut(place.payload + place.length + 1);
    }
    return {};
}

// What a garble of bytes [from, from + 8) may change: the free values of the leaves
// it touches (cell values past a plane's header, a name, paper values, a grain
// image's pixels; the colour, the tool, the tracing settings, the swatches).
void AllowGarble(const std::vector<Place>& places, size_t from, Allowance& allow)
{
    // The window is not clipped to the item as the garble is, but it cannot reach a neighbour's
    // payload: a header of 12 bytes lies between two payloads and the window is 8 wide. At most
    // one leaf is therefore touched, and a single layer number in the allowance is enough.
    const size_t to = from + 8;
    for (const Place& leaf : places) {
        if (IsContainer(leaf.tag) || leaf.payload >= to || leaf.payload + leaf.length <= from)
            continue;
        switch (leaf.tag) {
        case kTagCurrentColour:
            allow.colour = true;
            break;
        case kTagCurrentTool:
            allow.tool = true;
            break;
        case kTagSwatches:
            allow.swatches = true;
            break;
        case kTagTracingShown:
        case kTagTracingPickColour:
        case kTagTracingPlacement:
        case kTagTracingOpacity:
        case kTagTracingScale:
        case kTagTracingExtra:
        case kTagTracingOffset:
            allow.tracingValues = true;
            break;
        default:
            break;
        }
        if (leaf.entry < 0)
            continue;
        allow.layer = leaf.entry;
        // The plane's own header is its first 16 bytes. A garble of the first eight ends at
        // payload + 8 and allows nothing: such a document has to be refused or open unchanged.
        if (leaf.tag == kTagCellPlane && to > leaf.payload + 16) {
            allow.cells = true;
        } else if (leaf.tag == kTagLayerName) {
            allow.name = true;
        } else if (leaf.tag == kTagPaperProperties) {
            allow.paper = true;
        } else if (leaf.tag == kTagGrainImage) {
            allow.grainImage = true;
        }
    }
}

// What taking an item away may change: an optional item's part of the painting, for
// nothing in the format tells that it was there.
void AllowDeletion(const Place& place, Allowance& allow)
{
    // A tag that is not listed allows nothing, so a document without that item has to be refused
    // or open as the same painting.
    switch (place.tag) {
    case kTagTracingImage:
        allow.tracingImage = true;
        break;
    case kTagSwatches:
        allow.swatches = true;
        break;
    case kTagCurrentTool:
        allow.tool = true;
        break;
    case kTagGrainImage:
        allow.layer = place.entry;
        allow.grainImage = true;
        break;
    case kTagGrainInverted:
        // The depth's magnitude stays.
        allow.layer = place.entry;
        allow.grainSign = true;
        break;
    default:
        break;
    }
}

// The items of an earlier document that hold one value of four bytes.
bool IsEarlierValueItem(uint32_t tag)
{
    // The same tags that EarlierPainting writes with its word helper. Sweep treats a refused
    // garble of one of these as a failure, so a value item added there belongs here too.
    switch (tag) {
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
        return true;
    default:
        return false;
    }
}

// Each mutation tried is counted as either refused or opened. A failure is counted on top of that,
// whichever of the two it was.
struct Outcome
{
    int failures = 0;
    int refused = 0;
    int opened = 0;
    int tried = 0;
};

error Load(FakeController& controller, const Bytes& bytes)
{
    return doctest::LoadBytes(controller, bytes, u"mutated.vlm");
}

// Runs every mutation of every item of the document; each failure is reported.
Outcome Sweep(const Bytes& original, bool earlier)
{
    // Loads the original once for the state wanted, then tries each mutation at each place, leaves
    // and containers alike. One controller serves the whole sweep, so a mutated document is loaded
    // over whatever the last one that opened left behind. That is why a refusal is compared with
    // the state just before it, and an opening with the original's.
    Outcome outcome;
    FakeController controller;
    EXPECT_EQ(Load(controller, original), kNoErr);
    const PaintingState want = StateOf(controller);
    const Document doc = Parse(original);
    // The places are computed from the tree but used as offsets into the original bytes, which
    // holds only if both are the same byte for byte.
    EXPECT_EQ(Serialise(doc), original);
    const std::vector<Place> places = Places(doc);
    for (const Place& place : places) {
        for (size_t m = 0; m < std::size(kMutations); ++m) {
            const Bytes bytes = Mutate(doc, original, place, kMutations[m]);
            if (bytes.empty())
                continue;
            // Starts with no difference allowed, and only garbling and deleting widen it. A
            // document that opens after a swap, repeat, replacement or cut has to give the
            // original painting, for an earlier document judged with layersOnly set.
            Allowance allow;
            allow.layersOnly = earlier;
            if (kMutations[m] == eMutation::kGarbleFirst)
                AllowGarble(places, place.payload, allow);
            if (kMutations[m] == eMutation::kGarbleMiddle)
                AllowGarble(places, place.payload + (place.length > 8 ? (place.length - 8) / 2 : 0), allow);
            if (kMutations[m] == eMutation::kDelete)
                AllowDeletion(place, allow);
            ++outcome.tried;
            // Traces of the previous load are wiped before the state is taken. The path is set to
            // a known name, different from the one Load passes, so that a refused load that
            // touched it is noticed.
            controller.loadBegun = false;
            controller.project.filePath = u"before.vlm";
            controller.sent.clear();
            const PaintingState before = StateOf(controller);
            const error err = Load(controller, bytes);
            std::string failure;
            const bool garbled =
                kMutations[m] == eMutation::kGarbleFirst || kMutations[m] == eMutation::kGarbleMiddle;
            if (err && earlier && garbled && IsEarlierValueItem(place.tag)) {
                // What an earlier release wrote in a value item is not known: any value
                // opens, brought into range.
                ++outcome.refused;
                failure = "a value refused (" + std::to_string(err) + ")";
            } else if (err) {
                ++outcome.refused;
                // Refused before anything changed: the painting, its tool and colour
                // and everything else as they were, and no load begun.
                const std::string changed = Differs(StateOf(controller), before);
                // Three signs that a load went too far: the begun flag, the new project message
                // and a changed path. They are checked first, as they tell more than a difference
                // in the painting, which is reported only when none of them is seen.
                if (controller.loadBegun || controller.WasSent(kMsgNewProject) ||
                    !(controller.project.filePath == fCString(u"before.vlm")))
                    failure = "refused (" + std::to_string(err) + ") after the load began";
                else if (!changed.empty())
                    failure = "refused (" + std::to_string(err) + ") with another " + changed;
            } else {
                ++outcome.opened;
                failure = Differs(StateOf(controller), want, allow);
                if (!failure.empty()) {
                    failure = "opened with another " + failure;
                } else if (earlier) {
                    // An earlier document's values, brought into range as it opened,
                    // are written by its next save, which opens as the same painting.
                    FakeController reopened;
                    const Bytes saved = doctest::SavedBytes(controller);
                    if (saved.empty() || Load(reopened, saved))
                        failure = "opened, but its save does not open again";
                    else if (const std::string d = Differs(StateOf(reopened), StateOf(controller));
                             !d.empty())
                        failure = "opened, but its save opens with another " + d;
                }
            }
            // An empty text means the mutation passed. The tag is printed in hexadecimal and the
            // offset in decimal, and the sweep goes on after a failure so that one run shows them
            // all.
            if (!failure.empty()) {
                ++outcome.failures;
                ADD_FAILURE() << "item " << std::hex << place.tag << std::dec << " at " << place.start
                              << " (entry " << place.entry << "), " << kMutationNames[m] << ": " << failure;
            }
        }
    }
    return outcome;
}

// A sweep of a painting of the writer's: no failure, and some mutations refused and
// some opened; its counts printed.
void ExpectSwept(const char* what, const Outcome& outcome)
{
    // The two counts above zero keep a sweep from passing when it tried nothing, or when the
    // loader refused or accepted everything.
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_GT(outcome.refused, 0);
    EXPECT_GT(outcome.opened, 0);
    std::printf("%s: %d mutations, %d refused, %d opened, %d failed\n", what, outcome.tried, outcome.refused,
                outcome.opened, outcome.failures);
}

} // namespace

TEST(DocumentMutationTest, EveryItemOfCurrentPaintings)
{
    // Both paintings are built and saved before the first sweep starts. The trace adds the
    // painting's name to failures reported from inside Sweep.
    for (const auto& [what, bytes] : {std::pair{"groups, hidden, swatches, tracing", GroupsPainting()},
                                      std::pair{"two paint layers", PlainPainting()}}) {
        SCOPED_TRACE(what);
        ExpectSwept(what, Sweep(bytes, false));
    }
}

TEST(DocumentMutationTest, EveryItemOfEarlierPaintings)
{
    // The product line is the only difference between the two documents, so both have to be read
    // by the same rules.
    for (const char* product : {"Velmora", "Quillora"}) {
        SCOPED_TRACE(product);
        ExpectSwept(product, Sweep(EarlierPainting(product), true));
    }
}

// Paintings saved by earlier builds of the writer still open, and hold under the
// same mutations.
TEST(DocumentMutationTest, PaintingsOfEarlierBuildsOfTheWriter)
{
    // Counted so that a directory holding too few documents fails at the end instead of passing
    // with nothing swept.
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(VELMORA_TEST_DATA) / "documents")) {
        if (entry.path().extension() != ".vlm")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        // Opened as binary and read through stream buffer iterators, so neither line ends nor
        // white space are altered or skipped.
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        FakeController controller;
        // Sweep takes its wanted state from this same document, so one that does not open ends the
        // test here, before the files still to come.
        ASSERT_EQ(Load(controller, bytes), kNoErr);
        // Only failures are checked for these files; how many mutations were refused or opened is
        // left open.
        EXPECT_EQ(Sweep(bytes, false).failures, 0);
    }
    EXPECT_GE(files, 3);
}
