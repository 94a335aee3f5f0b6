/*
 * Supports tests of the undo history with a private run folder, helpers that fill and compare
 * paint cells, and an in-memory canvas on which history steps can be replayed. Dab hands a region
 * to the history before it overwrites the cells, so the old content can be kept. TestCanvas
 * answers the replay calls by editing a plain vector of heap layers that it owns, and it takes its
 * stencil storage from BlobStencils. Its Snapshot turns that state into bytes, so states before
 * and after a replay can be compared directly, while MessageCounter and the render records show
 * what was notified or redrawn.
 */
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Fennik/Core/fCCmdTarget.h"
#include "Fennik/Files/fCMemFile.h"
#include "painting/canvas/CStencilHost.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/CLayer.h"
#include "painting/layers/CLayerBase.h"
#include "painting/undo/CQLRUndoManager.h"
#include "painting/undo/CUndoTarget.h"
#include "platform/RunFolder.h"

namespace undotest {

// The run folder of the test program goes under a runtime folder of its own.
inline const std::string& RuntimeBase()
{
    // The lambda runs once, on the first call, and later calls reuse its result. If the folder
    // can't be made, the empty string is kept for the rest of the process and the environment
    // stays as it was.
    static const std::string base = [] {
        // mkdtemp replaces the X characters in place, so after the call this string holds the real
        // path.
        std::string pattern = "/tmp/velmora-undotest-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return std::string();
        ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
        // Comes after setenv, so that the reset already finds the new base in the environment.
        platform::ResetRunFolder();
        return pattern;
    }();
    return base;
}

inline std::string Utf8(const fCString& text)
{
    // Keeps the low byte of each 16-bit unit up to the terminating zero, so the result matches the
    // source only for ASCII text.
    std::string out;
    for (const char16_t* p = text.GetText(); *p; ++p)
        out += char(*p);
    return out;
}

inline int FileMode(const std::string& path)
{
    // lstat looks at a link itself, not at its target. The mask drops the file type and keeps the
    // permission, set-id and sticky bits; -1 means that the path couldn't be examined.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

inline bool Exists(const std::string& path)
{
    // With lstat, a link whose target is gone still counts as existing.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Counts what the history tells the interface target.
class MessageCounter : public fCCmdTarget
{
public:
    // Registration lasts as long as the object. The destructor sets null rather than an earlier
    // target, so the lifetimes of two counters must not overlap.
    MessageCounter() { SetInterfaceTarget(this); }
    ~MessageCounter() override { SetInterfaceTarget(nullptr); }
    error HandleMessage(MessageID id, void*, int64_t, int32_t) override
    {
        if (id == kMsgUndoChanged)
            ++changed;
        return kNoErr;
    }
    int32_t changed = 0;
};

// Every cell of a map, row by row.
inline std::vector<CPaintCell> Cells(CPaintCellMap& map)
{
    // Sized in full beforehand, with the product taken in size_t so that it can't overflow
    // int32_t.
    std::vector<CPaintCell> out(size_t(map.GetWidth()) * size_t(map.GetHeight()));
    CPaintCellNav nav(&map);
    for (int32_t y = 0; y < map.GetHeight(); ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < map.GetWidth(); ++x) {
            // NextCell gives the cell at the present position and then steps, which is why column
            // 0 is read straight after MoveTo. A null answer becomes a default cell, keeping every
            // later index right.
            const CPaintCell* c = nav.NextCell(1);
            out[size_t(y) * map.GetWidth() + x] = c ? *c : CPaintCell{};
        }
    }
    return out;
}

inline bool SameCells(const std::vector<CPaintCell>& a, const std::vector<CPaintCell>& b)
{
    // The size test comes first so that memcmp can't read past the shorter vector. The comparison
    // is of raw bytes, not field by field.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(CPaintCell)) == 0;
}

// A square dab of one cell value, saved to the history first as the canvas does.
inline void Dab(CQLRUndoManager& history, CPaintCellMap& map, const fCRect& r, const CPaintCell& cell)
{
    CPaintCellNav nav(&map);
    CStrokeContext source;
    source.layerCells = &nav;
    // Must run before the first SetCell, or the history would be given cells that are already
    // changed. It gets r unclipped, while the loops below clip: columns -5 to 3 write only columns
    // 0 to 2.
    history.SaveRegion(r, source);
    for (int32_t y = std::max(0, r.top); y < std::min(map.GetHeight(), r.bottom); ++y) {
        // Each row sets its own position, so it doesn't matter where SaveRegion left the shared
        // navigator.
        nav.MoveTo(std::max(0, r.left), y);
        for (int32_t x = std::max(0, r.left); x < std::min(map.GetWidth(), r.right); ++x)
            nav.SetCell(&cell);
    }
}

inline CPaintCell Paint(uint32_t seed)
{
    // The same seed gives the same cell. Multiplication wraps at 32 bits and the shift clears the
    // top byte, which the OR then fills with FF. Seed 1 gives colour FF9E3779, thickness 8,
    // wetness 13, shine 1 and finish 0.
    CPaintCell c{};
    c.colour = CPixel(0xFF000000u | (seed * 2654435761u >> 8));
    c.thickness = uint16_t(seed * 7 + 1);
    c.wetness = uint16_t(seed * 13);
    c.shine = uint8_t(seed);
    c.finish = uint8_t(seed >> 3);
    return c;
}

// Stencils that are blobs of bytes, saved in the tagged form the history keeps.
class BlobStencils : public CStencilHost
{
public:
    void SnapStrokeStart(fCRPoint&) override {}
    bool SnapStrokeSegment(const fCRPoint&, fCArray<fCRPoint>&) override { return false; }
    int32_t GetStencilCount() override { return int32_t(stencils.size()); }
    uint32_t GetStencilID(int32_t i) override { return stencils[size_t(i)].first; }
    // Finds the first entry with the id, or null. The pointer goes into the vector, so adding or
    // removing a stencil can invalidate it.
    std::vector<uint8_t>* Stencil(uint32_t id)
    {
        for (auto& s : stencils)
            if (s.first == id)
                return &s.second;
        return nullptr;
    }
    // Writes a 4-byte tag, an 8-byte length and then the bytes, so a blob of 3 bytes takes 15. An
    // unknown id fails before anything is written.
    error SaveStencil(uint32_t id, fCStream* stream, int32_t) override
    {
        std::vector<uint8_t>* blob = Stencil(id);
        if (!blob)
            return kErrBadParam;
        error err = stream->WriteULong(kUndoStencilTag);
        if (!err)
            err = stream->WriteLongLong(int64_t(blob->size()));
        if (!err && !blob->empty())
            err = stream->WriteBytes(blob->data(), int64_t(blob->size()));
        return err;
    }
    static error ReadBlob(fCStream* stream, int64_t length, std::vector<uint8_t>& blob)
    {
        uint32_t tag = 0;
        int64_t n = 0;
        // length covers the whole record, and 12 is the tag plus the length field: a record of 15
        // must announce 3 bytes. A mismatch returns before blob is touched.
        if (stream->ReadULong(tag) || stream->ReadLongLong(n) || tag != kUndoStencilTag || n != length - 12)
            return kErrStreamReadWrite;
        blob.resize(size_t(n));
        return n ? stream->ReadBytes(blob.data(), n) : kNoErr;
    }
    // Replaces the bytes in place, so the stencil keeps its id and its position in the list.
    error LoadStencil(uint32_t id, fCStream* stream, int64_t length) override
    {
        std::vector<uint8_t>* blob = Stencil(id);
        return blob ? ReadBlob(stream, length, *blob) : kErrBadParam;
    }
    error BuildStencil(fCStream* stream, int64_t length, uint32_t id) override
    {
        // Read into a local first, so a failed read adds no stencil.
        std::vector<uint8_t> blob;
        if (error err = ReadBlob(stream, length, blob))
            return err;
        stencils.emplace_back(id, std::move(blob));
        return kNoErr;
    }
    error RemoveStencil(uint32_t id) override
    {
        for (size_t i = 0; i < stencils.size(); ++i)
            if (stencils[i].first == id) {
                // Later stencils move down one index, so an index obtained earlier may now name
                // another stencil.
                stencils.erase(stencils.begin() + long(i));
                return kNoErr;
            }
        return kErrBadParam;
    }
    error AddStencilFromSource(int32_t parameter, uint32_t id) override
    {
        // Makes a blob of two bytes, low byte first: parameter 0x1234 gives 34 12.
        stencils.emplace_back(id, std::vector<uint8_t>{uint8_t(parameter), uint8_t(parameter >> 8)});
        return kNoErr;
    }

    // Each stencil's id, size and bytes.
    void WriteStencils(fCMemFile& out)
    {
        // The size goes before the bytes, so the boundary between neighbouring stencils shows in
        // the output and an empty blob still leaves its id and a zero.
        for (auto& s : stencils) {
            out.WriteULong(s.first);
            out.WriteLong(int32_t(s.second.size()));
            if (!s.second.empty())
                out.WriteBytes(s.second.data(), int64_t(s.second.size()));
        }
    }

    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> stencils;
};

// A small stand-in for the canvas and its layer manager over real layers, with
// stencils that are blobs of bytes.
class TestCanvas : public CUndoTarget, public BlobStencils
{
public:
    TestCanvas(int32_t w, int32_t h) : width(w), height(h) {}
    ~TestCanvas() override
    {
        for (CLayerBase* layer : layers)
            delete layer;
    }

    // Only the paint kind is built as a CLayer, which is what makes the static casts elsewhere
    // valid. The caller owns the layer until it is put into layers.
    CLayerBase* Make(int32_t kind)
    {
        CLayerBase* layer = kind == kLayerKindPaint ? new CLayer : new CLayerBase;
        if (kind != kLayerKindPaint)
            layer->SetKind(kind);
        layer->SetSize(width, height);
        return layer;
    }
    // The cast is unchecked: index must be in range and name a paint layer.
    CLayer* Paint(int32_t index) { return static_cast<CLayer*>(layers[size_t(index)]); }

    int32_t GetLayerCount() override { return int32_t(layers.size()); }
    CLayerBase* GetLayer(int32_t i) override
    {
        return i >= 0 && i < GetLayerCount() ? layers[size_t(i)] : nullptr;
    }
    int32_t GetCurrentLayer() override { return current; }
    // Only the lower bound is applied here; SelectNearestPaintLayer brings an index past the end
    // back into range.
    void SetCurrentLayer(int32_t i) override { current = std::max(0, i); }
    // The end marker of the header at index: the first below at the same depth.
    int32_t GroupEnd(int32_t header)
    {
        // A header lies above its content, so the search runs downwards. For end, end, paint,
        // open, open, starting from 4, the header at 3 raises depth to 1, the marker at 1 uses
        // that up, and the marker at 0 is the answer.
        for (int32_t i = header - 1, depth = 0; i >= 0; --i) {
            const int32_t k = layers[size_t(i)]->GetKind();
            if (k == kLayerKindGroupOpen || k == kLayerKindGroupClosed)
                ++depth;
            else if (k == kLayerKindGroupEnd && depth-- == 0)
                return i;
        }
        // Without a matching marker the header itself is the answer, so callers get a span of one
        // entry.
        return header;
    }
    // Both bounds are included. The layers are deleted while their pointers are still in the
    // vector, then the pointers are dropped.
    void Erase(int32_t first, int32_t last)
    {
        for (int32_t i = first; i <= last; ++i)
            delete layers[size_t(i)];
        layers.erase(layers.begin() + first, layers.begin() + last + 1);
    }
    error RemoveLayer(int32_t i) override
    {
        if (i < 0 || i >= GetLayerCount())
            return kErrBadParam;
        const int32_t k = layers[size_t(i)]->GetKind();
        // A header takes its whole group with it, down to the end marker; another kind of entry
        // goes alone.
        Erase(k == kLayerKindGroupOpen || k == kLayerKindGroupClosed ? GroupEnd(i) : i, i);
        return kNoErr;
    }
    CLayerBase* InsertLayer(int32_t i, int32_t kind) override
    {
        // An index past the end appends. The canvas owns the new layer, and the returned pointer
        // is only for use.
        i = std::clamp(i, 0, GetLayerCount());
        CLayerBase* layer = Make(kind);
        layers.insert(layers.begin() + i, layer);
        return layer;
    }
    error NewLayer(int32_t i) override { return InsertLayer(i, kLayerKindPaint) ? kNoErr : kErrOutOfMemory; }
    error MoveLayer(int32_t from, int32_t to) override
    {
        CLayerBase* layer = layers[size_t(from)];
        layers.erase(layers.begin() + from);
        // to counts in the list after the removal: moving 0 to 2 in A, B, C gives B, C, A. Both
        // indexes must be valid, as neither is checked.
        layers.insert(layers.begin() + to, layer);
        ++renders;
        return kNoErr;
    }
    // Paint of the source over the target where the source carries paint.
    static void Over(CLayerBase* target, CLayerBase* source)
    {
        // Group markers hold no cells to copy, so spans that include them can be passed through
        // here unchanged.
        if (target->GetKind() != kLayerKindPaint || source->GetKind() != kLayerKindPaint)
            return;
        CPaintCellMap* t = static_cast<CLayer*>(target)->GetCellMap();
        std::vector<CPaintCell> cells = Cells(*static_cast<CLayer*>(source)->GetCellMap());
        CPaintCellNav nav(t);
        for (int32_t y = 0; y < t->GetHeight(); ++y) {
            nav.MoveTo(0, y);
            for (int32_t x = 0; x < t->GetWidth(); ++x) {
                // Indexed with the target's width, so both maps must have the same size.
                const CPaintCell& c = cells[size_t(y) * t->GetWidth() + x];
                // Both branches advance the navigator by one cell, which keeps it in step with x.
                if (c.CarriesPaint())
                    nav.SetCell(&c);
                else
                    nav.NextCell(1);
            }
        }
    }
    error MergeLayers(int32_t lower, int32_t upper) override
    {
        Over(layers[size_t(lower)], layers[size_t(upper)]);
        Erase(upper, upper);
        return kNoErr;
    }
    // The entries first..last become one paint layer at first.
    void MergeSpan(int32_t first, int32_t last)
    {
        // Built before the span is erased, because its cells come from those layers. Going from
        // first to last lets upper paint replace lower paint; opacity plays no part.
        CLayerBase* merged = Make(kLayerKindPaint);
        for (int32_t i = first; i <= last; ++i)
            Over(merged, layers[size_t(i)]);
        Erase(first, last);
        layers.insert(layers.begin() + first, merged);
    }
    error FlattenLayers() override
    {
        // On an empty list both the loop and the erase do nothing, and one blank paint layer
        // results.
        MergeSpan(0, GetLayerCount() - 1);
        return kNoErr;
    }
    error MergeGroup(int32_t header) override
    {
        // The span includes both markers, so the group is replaced by a single layer at the index
        // of its end marker.
        MergeSpan(GroupEnd(header), header);
        return kNoErr;
    }
    error AddGroup(int32_t index, int32_t mode) override
    {
        // The end marker goes in first and the header directly above it, the order GroupEnd relies
        // on. mode is used as the header's kind.
        InsertLayer(index, kLayerKindGroupEnd);
        InsertLayer(index + 1, mode);
        return kNoErr;
    }
    error RedoStep6(int32_t, int32_t second) override
    {
        InsertLayer(second, kLayerKindPaint);
        return kNoErr;
    }
    // The test's transform: the paint layer at index, or every paint layer of the
    // group whose header is there, takes the opacity of the offset's x over 255.
    error RedoTransform(const sLayerTransform& t, int32_t index) override
    {
        if (index < 0 || index >= GetLayerCount())
            return kErrBadParam;
        // The span of a group also covers the groups nested in it. An offset x of 51 sets an
        // opacity of 0.2.
        const int32_t first = layers[size_t(index)]->GetKind() == kLayerKindPaint ? index : GroupEnd(index);
        for (int32_t i = first; i <= index; ++i)
            if (layers[size_t(i)]->GetKind() == kLayerKindPaint)
                layers[size_t(i)]->SetOpacity(t.offset.x / 255.0f);
        return kNoErr;
    }
    void SelectNearestPaintLayer() override
    {
        // The clamp comes first because layers may have been removed since current was set. The
        // search then prefers the nearest paint layer at or below it and looks above only if there
        // is none.
        current = std::clamp(current, 0, std::max(0, GetLayerCount() - 1));
        for (int32_t i = current; i >= 0; --i)
            if (layers[size_t(i)]->GetKind() == kLayerKindPaint) {
                current = i;
                return;
            }
        for (int32_t i = current; i < GetLayerCount(); ++i)
            if (layers[size_t(i)]->GetKind() == kLayerKindPaint) {
                current = i;
                return;
            }
    }
    void UpdateGroups() override {}
    fCPoint GetCanvasSize() override { return fCPoint(width, height); }
    error SetCanvasSize(int32_t w, int32_t h) override
    {
        // Changes only the recorded size; existing layers keep theirs, unlike in ResizeCanvas.
        width = w;
        height = h;
        return kNoErr;
    }
    error ResizeCanvas(const sCanvasResizeRecord& record) override
    {
        int32_t w = 0;
        int32_t h = 0;
        // The record starts with the width and then the height, 4 bytes each in the machine's own
        // byte order. memcpy reads them whatever their alignment.
        std::memcpy(&w, record.bytes, 4);
        std::memcpy(&h, record.bytes + 4, 4);
        SetCanvasSize(w, h);
        for (CLayerBase* layer : layers)
            layer->SetSize(w, h);
        return kNoErr;
    }
    void RenderAll() override { ++renders; }
    void RenderPainted(const fCRect& rect, int32_t) override { painted.push_back(rect); }

    // These forwards override the function in whichever base declares it, so a call through either
    // interface reaches the same list of stencils.
    int32_t GetStencilCount() override { return BlobStencils::GetStencilCount(); }
    uint32_t GetStencilID(int32_t i) override { return BlobStencils::GetStencilID(i); }
    error SaveStencil(uint32_t id, fCStream* stream, int32_t flag) override
    {
        return BlobStencils::SaveStencil(id, stream, flag);
    }
    error LoadStencil(uint32_t id, fCStream* stream, int64_t length) override
    {
        return BlobStencils::LoadStencil(id, stream, length);
    }
    error BuildStencil(fCStream* stream, int64_t length, uint32_t id) override
    {
        return BlobStencils::BuildStencil(stream, length, id);
    }
    error RemoveStencil(uint32_t id) override { return BlobStencils::RemoveStencil(id); }
    error AddStencilFromSource(int32_t parameter, uint32_t id) override
    {
        return BlobStencils::AddStencilFromSource(parameter, id);
    }

    // Everything replay may change: size, each entry's kind and full record, stencils.
    std::vector<uint8_t> Snapshot()
    {
        // The current layer, render count and painted rectangles are left out, so states that
        // differ only in those compare equal.
        fCMemFile out;
        out.WriteLong(width);
        out.WriteLong(height);
        for (CLayerBase* layer : layers) {
            out.WriteLong(layer->GetKind());
            layer->WriteRecord(&out, 1, nullptr);
        }
        WriteStencils(out);
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
    }

    int32_t width;
    int32_t height;
    // Owned here, with the bottom entry first.
    std::vector<CLayerBase*> layers;
    int32_t current = 0;
    int32_t renders = 0;
    std::vector<fCRect> painted;
};

// Runs body in a forked child, where the limits it sets (the file size, a folder's
// rights) stay, with SIGXFSZ ignored so that a write past the limit fails rather
// than ending the child. body answers the bits of the checks that failed; the child
// must end with 0.
template <typename Body>
void ExpectChildPasses(Body body)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        // _exit skips the exit handlers and stdio buffers inherited from the parent, so nothing
        // runs or prints twice. Only the low 8 bits of the answer reach the parent: a body
        // returning 256 would look like a pass.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status, so that case must fail here before the status
    // is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace undotest
