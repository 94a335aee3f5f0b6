#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CanvasTestSupport.h"
#include "Fennik/Core/Sanitizers.h"
#include "LayerTestSupport.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/cells/CPaintCellTilePool.h"
#include "painting/layers/LayerBlendKernels.h"
#include "painting/stack/CLayerManager.h"
#include "painting/stack/StackMessages.h"
#include "platform/RunFolder.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/FakeMemoryFree.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestText.h"

using namespace layertest;

namespace {

void SetCell(CLayerBase* layer, int32_t x, int32_t y, const CPaintCell& cell)
{
    CPaintCellNav nav(static_cast<CLayer*>(layer)->GetCellMap());
    nav.MoveTo(x, y);
    nav.SetCell(&cell);
}

CPaintCell CellAt(CLayerBase* layer, int32_t x, int32_t y)
{
    CPaintCellNav nav(static_cast<CLayer*>(layer)->GetCellMap());
    nav.MoveTo(x, y);
    const CPaintCell* cell = nav.GetCell();
    return cell ? *cell : CPaintCell{};
}

CPaintCell Cell(uint32_t colour, uint16_t thickness, uint16_t wetness)
{
    CPaintCell c{};
    c.colour = colour;
    c.thickness = thickness;
    c.wetness = wetness;
    return c;
}

// A manager of n paint layers of 8 × 8 without paper.
struct Stack
{
    explicit Stack(int32_t n)
    {
        manager.ResetLayers(nullptr, fCPoint(8, 8));
        for (int32_t i = 1; i < n; ++i)
            manager.NewLayer(0, 0, kLayerKindPaint, i);
        for (int32_t i = 0; i < n; ++i) {
            Layer(i)->SetPaperOpacity(0.0f);
            Layer(i)->SetName(Text("L" + std::to_string(i)));
        }
    }
    CLayer* Layer(int32_t i) { return static_cast<CLayer*>(manager.GetLayer(i)); }
    DocumentTarget document;
    CLayerManager manager;
};

TEST(LayerMerge, MergingKeepsTheUpperObjectAndAnEqualMode)
{
    Stack s(5);
    CLayer* upper = s.Layer(3);
    SetCell(upper, 1, 1, Cell(0xFF204060, 100, 0));
    SetCell(s.Layer(1), 2, 2, Cell(0xFF806040, 50, 0));
    ASSERT_EQ(s.manager.MergeLayers(3, 1, 0), kNoErr);
    EXPECT_EQ(s.manager.GetLayerCount(), 4);
    EXPECT_EQ(s.manager.GetLayer(2), upper);
    EXPECT_EQ(s.manager.GetCurrentLayerIndex(), 2);
    EXPECT_EQ(uint32_t(CellAt(upper, 1, 1).colour), 0xFF204060u);
    EXPECT_EQ(CellAt(upper, 2, 2).colour.GetAlpha(), 0xFFu);
    EXPECT_EQ(CellAt(upper, 2, 2).thickness, 50);

    struct ModeCase
    {
        int32_t lower, upper, result;
    } cases[] = {{7, 7, 7}, {7, 8, 0}};
    for (const ModeCase& c : cases) {
        Stack t(4);
        t.Layer(1)->SetBlendMode(c.lower);
        t.Layer(2)->SetBlendMode(c.upper);
        ASSERT_EQ(t.manager.MergeLayers(1, 2, 0), kNoErr);
        EXPECT_EQ(t.manager.GetLayer(1)->GetBlendMode(), c.result) << c.lower << "+" << c.upper;
    }
}

TEST(LayerMerge, BaseLayerKeepsItsPaper)
{
    Stack s(2);
    s.Layer(0)->SetPaperOpacity(0.8f);
    s.Layer(0)->SetPaperColour(CPixel(0xFFF0E0D0));
    SetCell(s.Layer(1), 0, 0, Cell(0xFF102030, 10, 0));
    ASSERT_EQ(s.manager.MergeLayers(0, 1, 0), kNoErr);
    CLayer* merged = s.Layer(0);
    EXPECT_FLOAT_EQ(merged->GetPaperOpacity(), 0.8f);
    EXPECT_EQ(uint32_t(merged->GetPaperColour()), 0xFFF0E0D0u);
    // The paper is not baked in: only the painted cell has colour.
    EXPECT_EQ(CellAt(merged, 3, 3).colour.GetAlpha(), 0u);

    // A paper above the bottom bakes every paper into the colours.
    Stack t(3);
    t.Layer(0)->SetPaperOpacity(1.0f);
    t.Layer(2)->SetPaperOpacity(0.5f);
    ASSERT_EQ(t.manager.MergeLayers(1, 2, 0), kNoErr);
    EXPECT_EQ(t.Layer(1)->GetPaperOpacity(), 0.0f);
}

TEST(LayerMerge, WetnessPassesFromHalfOpacity)
{
    for (float opacity : {0.5f, 0.49f}) {
        Stack s(3);
        SetCell(s.Layer(1), 4, 4, Cell(0xFF000000, 0, 0x1111));
        SetCell(s.Layer(2), 4, 4, Cell(0xFF000000, 0, 0x9999));
        s.Layer(2)->SetOpacity(opacity);
        ASSERT_EQ(s.manager.MergeLayers(1, 2, 0), kNoErr);
        EXPECT_EQ(CellAt(s.Layer(1), 4, 4).wetness, opacity == 0.5f ? 0x9999 : 0x1111) << opacity;
    }
}

TEST(LayerMerge, AddedThicknessSaturates)
{
    Stack s(3);
    s.Layer(2)->SetHeightCombine(2); // add
    SetCell(s.Layer(1), 0, 0, Cell(0xFF000000, 60000, 0));
    SetCell(s.Layer(2), 0, 0, Cell(0xFF000000, 60000, 0));
    ASSERT_EQ(s.manager.MergeLayers(1, 2, 0), kNoErr);
    EXPECT_EQ(CellAt(s.Layer(1), 0, 0).thickness, 0xFFFF);
}

TEST(LayerMerge, BadGroupIndexWritesNothing)
{
    Stack s(3);
    SetCell(s.Layer(1), 0, 0, Cell(0xFF0000FF, 5, 0));
    CLayerInfo info;
    s.Layer(2)->GetInfo(info);
    info.groupIndex = 1; // below the range top
    s.Layer(2)->SetInfo(info);
    CLayer destination;
    destination.SetSize(8, 8);
    CLayerBase* list[] = {s.Layer(0), s.Layer(1), s.Layer(2)};
    EXPECT_EQ(destination.MergeInto(list, 3, 1, 2, nullptr), 1);
    CPaintCellNav nav(destination.GetCellMap());
    nav.MoveTo(0, 0);
    EXPECT_EQ(nav.GetCell(), nullptr);
}

TEST(LayerMerge, GroupAndFlatten)
{
    // Bottom up: paint, end, member, header (0.5), paint.
    Stack s(3);
    ASSERT_EQ(s.manager.AddGroup(1, kLayerKindGroupOpen), kNoErr);
    ASSERT_EQ(s.manager.MoveLayer(3, 2, 0), kNoErr);
    ASSERT_EQ(s.manager.GetLayer(3)->GetKind(), kLayerKindGroupOpen);
    s.manager.GetLayer(3)->SetOpacity(0.5f);
    s.manager.GetLayer(3)->SetHeightCombine(1);
    s.manager.UpdateLayerGroups();
    CLayer* member = s.Layer(2);
    SetCell(member, 0, 0, Cell(0xFF0000FF, 40, 0));
    ASSERT_EQ(s.manager.MergeGroup(3, 0), kNoErr);
    ASSERT_EQ(s.manager.GetLayerCount(), 3);
    EXPECT_EQ(s.manager.GetLayer(1), member);
    EXPECT_EQ(s.manager.GetCurrentLayerIndex(), 1);
    EXPECT_FLOAT_EQ(member->GetOpacity(), 0.5f);
    EXPECT_EQ(member->GetHeightCombine(), 1);
    EXPECT_EQ(CellAt(member, 0, 0).colour.GetAlpha(), 0xFFu);

    SetCell(s.Layer(2), 7, 7, Cell(0xFF00FF00, 9, 0));
    ASSERT_EQ(s.manager.FlattenAll(0), kNoErr);
    ASSERT_EQ(s.manager.GetLayerCount(), 1);
    EXPECT_EQ(CellAt(s.manager.GetLayer(0), 7, 7).thickness, 9);
    // The group layer at half opacity lays its cell at about half alpha.
    EXPECT_NEAR(int(CellAt(s.manager.GetLayer(0), 0, 0).colour.GetAlpha()), 128, 2);
}

// The tiles a layer holds.
int32_t TileCount(CLayerBase* layer)
{
    const CPaintCellMap* map = static_cast<CLayer*>(layer)->GetCellMap();
    int32_t n = 0;
    for (int32_t slot = 0; slot < map->GetTileCount(); ++slot)
        n += map->PeekTile(slot) != nullptr;
    return n;
}

// The need each merge states before it starts covers the tiles it adds to the layer
// it merges into, and is no more than a whole layer: merge down, merge group and
// flatten, with papers that stay, are baked in or are absent.
TEST(LayerMerge, EachMergesNeedCoversTheTilesItAdds)
{
    constexpr int64_t kTileBytes = int64_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes;
    struct Case
    {
        const char* name;
        MessageID id;
        float bottomPaper, upperPaper;
    };
    const Case cases[] = {
        {"merge down, no papers", kMsgMergeDown, 0.0f, 0.0f},
        {"merge down, the bottom's paper kept", kMsgMergeDown, 1.0f, 0.0f},
        {"merge down, a paper baked in", kMsgMergeDown, 0.0f, 0.5f},
        {"merge group, no papers", kMsgMergeGroup, 0.0f, 0.0f},
        {"merge group, a paper baked in", kMsgMergeGroup, 0.0f, 0.5f},
        {"flatten, no papers", kMsgFlattenLayers, 0.0f, 0.0f},
        {"flatten, the bottom's paper kept", kMsgFlattenLayers, 1.0f, 0.0f},
        {"flatten, a paper baked in", kMsgFlattenLayers, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bottom up: paint, paint (or for a group: paint, end, member, header), 600 x 400
        // (5 x 4 tiles), paint in two tiles below and two above, one shared.
        DocumentTarget document;
        CLayerManager manager;
        manager.ResetLayers(nullptr, fCPoint(600, 400));
        manager.NewLayer(0, 0, kLayerKindPaint, 1);
        int32_t lower = 0, upper = 1, header = -1;
        if (c.id == kMsgMergeGroup) {
            ASSERT_EQ(manager.AddGroup(1, kLayerKindGroupOpen), kNoErr);
            ASSERT_EQ(manager.MoveLayer(3, 2, 0), kNoErr);
            ASSERT_EQ(manager.GetLayer(3)->GetKind(), kLayerKindGroupOpen);
            manager.UpdateLayerGroups();
            header = 3;
            upper = 2;
        }
        auto* bottom = static_cast<CLayer*>(manager.GetLayer(lower));
        auto* top = static_cast<CLayer*>(manager.GetLayer(upper));
        bottom->SetPaperOpacity(c.bottomPaper);
        top->SetPaperOpacity(c.upperPaper);
        SetCell(bottom, 10, 10, Cell(0xFF204060, 30, 0));
        SetCell(bottom, 300, 200, Cell(0xFF204060, 30, 0));
        SetCell(top, 300, 200, Cell(0xFF806040, 20, 0));
        SetCell(top, 590, 390, Cell(0xFF806040, 20, 0));

        int32_t pair[2] = {upper, lower};
        const int64_t arg = c.id == kMsgMergeDown ? MessageArg(pair) : c.id == kMsgMergeGroup ? header : 0;
        const int64_t need = manager.MergeNeedBytes(c.id, arg);
        // The layer merged into: the upper one, the group's first member, or a new one.
        const int32_t before = c.id == kMsgFlattenLayers ? 0 : TileCount(top);
        error err = kNoErr;
        if (c.id == kMsgMergeDown)
            err = manager.MergeLayers(lower, upper, 0);
        else if (c.id == kMsgMergeGroup)
            err = manager.MergeGroup(header, 0);
        else
            err = manager.FlattenAll(0);
        ASSERT_EQ(err, kNoErr);
        CLayerBase* merged = c.id == kMsgFlattenLayers ? manager.GetLayer(0) : static_cast<CLayerBase*>(top);
        const int64_t added = int64_t(TileCount(merged) - before) * kTileBytes;
        // A group of the one layer without paper adds nothing.
        if (c.id != kMsgMergeGroup || c.upperPaper > 0.0f) {
            EXPECT_GT(added, 0);
        }
        EXPECT_LE(added, need);
        EXPECT_LE(need, 20 * (kTileBytes + 64) + 20 * int64_t(sizeof(void*)));
    }
}

// What a layer list holds, entry by entry: the objects, their settings and every
// cell of the paint layers.
struct ListState
{
    struct Entry
    {
        const CLayerBase* object;
        int32_t kind, blendMode, combine, visible;
        float opacity, paper;
        std::string name;
        const CImage8* grain;
        std::vector<CPaintCell> cells;
        bool operator==(const Entry&) const = default;
    };
    explicit ListState(CLayerManager& manager) : current(manager.GetCurrentLayerIndex())
    {
        for (int32_t i = 0; i < manager.GetLayerCount(); ++i) {
            CLayerBase* layer = manager.GetLayer(i);
            Entry e{layer,
                    layer->GetKind(),
                    layer->GetBlendMode(),
                    layer->GetHeightCombine(),
                    layer->IsVisible(),
                    layer->GetOpacity(),
                    0.0f,
                    layer->GetName().ToSystemText(),
                    nullptr,
                    {}};
            if (layer->GetKind() == kLayerKindPaint) {
                auto* paint = static_cast<CLayer*>(layer);
                e.paper = paint->GetPaperOpacity();
                e.grain = paint->GetGrainImage();
                CPaintCellNav nav(paint->GetCellMap());
                for (int32_t y = 0; y < paint->GetHeight(); ++y) {
                    nav.MoveTo(0, y);
                    for (int32_t x = 0; x < paint->GetWidth(); ++x) {
                        const CPaintCell* cell = nav.NextCell(1);
                        e.cells.push_back(cell ? *cell : CPaintCell{});
                    }
                }
            }
            entries.push_back(std::move(e));
        }
    }
    bool operator==(const ListState&) const = default;
    int32_t current;
    std::vector<Entry> entries;
};

} // namespace

// A merge down, merge group (isolated and pass-through) or flatten that runs out of
// memory at any allocation answers the failure and leaves every entry as it was,
// cells and settings; one that goes through gives what a merge with all the memory
// it wants gives.
TEST(LayerMerge, MergeThatRunsOutOfMemoryLeavesEveryLayerAsItWas)
{
    struct Case
    {
        const char* name;
        MessageID id;
        int32_t groupMode; // -1 without a group
        float upperPaper;
    };
    const Case cases[] = {
        {"merge down", kMsgMergeDown, -1, 0.0f},
        {"merge down, a paper baked in", kMsgMergeDown, -1, 0.5f},
        {"merge group", kMsgMergeGroup, 0, 0.0f},
        {"merge group, pass-through", kMsgMergeGroup, kBlendModePassThrough, 0.0f},
        {"flatten", kMsgFlattenLayers, 0, 0.0f},
    };
    // 2 x 2 tiles, the second row and column partial. Bottom up: paint, then either two
    // paint layers or a group's end marker, two members and its header.
    const auto make = [](const Case& c, DocumentTarget&, CLayerManager& manager) {
        manager.ResetLayers(nullptr, fCPoint(200, 150));
        manager.NewLayer(0, 0, kLayerKindPaint, 1);
        manager.NewLayer(0, 0, kLayerKindPaint, 2);
        if (c.groupMode >= 0) {
            ASSERT_EQ(manager.AddGroup(1, kLayerKindGroupOpen), kNoErr);
            ASSERT_EQ(manager.MoveLayer(3, 2, 0), kNoErr);
            ASSERT_EQ(manager.MoveLayer(4, 2, 0), kNoErr);
            ASSERT_EQ(manager.GetLayer(4)->GetKind(), kLayerKindGroupOpen);
            manager.GetLayer(4)->SetBlendMode(c.groupMode);
            manager.GetLayer(4)->SetOpacity(0.75f);
            manager.UpdateLayerGroups();
        }
        for (int32_t i = 0, n = 0; i < manager.GetLayerCount(); ++i) {
            if (manager.GetLayer(i)->GetKind() != kLayerKindPaint)
                continue;
            CLayer* layer = static_cast<CLayer*>(manager.GetLayer(i));
            layer->SetName(Text("L" + std::to_string(i)));
            layer->SetPaperOpacity(i == 0 ? 1.0f : c.upperPaper);
            // Paint in a tile of its own and in one the others share.
            SetCell(layer, 10 + 128 * (n % 2), 20 + 128 * (n / 2),
                    Cell(0xC0102030u + 0x201000u * uint32_t(n), 300, 9));
            SetCell(layer, 190, 140, Cell(0x80804020u, 200, 0));
            ++n;
        }
        manager.SetCurrentLayerIndex(1);
    };
    const auto merge = [](const Case& c, CLayerManager& manager) {
        if (c.id == kMsgMergeDown)
            return manager.MergeLayers(1, 2, 0);
        if (c.id == kMsgMergeGroup)
            return manager.MergeGroup(4, 0);
        return manager.FlattenAll(0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ListState::Entry> expected;
        {
            DocumentTarget document;
            CLayerManager manager;
            make(c, document, manager);
            ASSERT_EQ(merge(c, manager), kNoErr);
            expected = ListState(manager).entries;
        }
        bool whole = false;
        for (int64_t granted = 0; granted < 2000 && !whole; ++granted) {
            DocumentTarget document;
            CLayerManager manager;
            make(c, document, manager);
            const ListState before(manager);
            error err = kNoErr;
            {
                FailingAllocations failing(granted);
                err = merge(c, manager);
            }
            const ListState after(manager);
            if (err == kNoErr) {
                ASSERT_EQ(after.entries.size(), expected.size());
                for (size_t i = 0; i < expected.size(); ++i) {
                    EXPECT_TRUE(after.entries[i].cells == expected[i].cells)
                        << "entry " << i << " after " << granted << " allocations";
                    EXPECT_EQ(after.entries[i].name, expected[i].name) << "entry " << i;
                }
                whole = true;
                continue;
            }
            ASSERT_EQ(err, kErrOutOfMemory) << "after " << granted << " allocations";
            ASSERT_TRUE(after == before) << "after " << granted << " allocations";
        }
        EXPECT_TRUE(whole);
    }
}

namespace {

// Resident growth measures the memory an operation holds only where the allocator
// gives freed blocks back for reuse: ThreadSanitizer's shadow multiplies what is
// touched, and AddressSanitizer keeps freed blocks aside (its quarantine) unless told
// not to, as velmora_painting_tests_memory tells it.
bool FreedBlocksReused()
{
#if defined(FENNIK_THREAD_SANITIZER)
    return false;
#elif defined(FENNIK_ADDRESS_SANITIZER)
    const char* options = std::getenv("ASAN_OPTIONS");
    return options && std::strstr(options, "quarantine_size_mb=0");
#else
    return true;
#endif
}

// The bytes of the files in a folder and the folders in it.
int64_t FolderBytes(const std::filesystem::path& folder)
{
    int64_t total = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file(ec))
            total += int64_t(entry.file_size(ec));
    return total;
}

// Noise in every cell of a paint layer: what the history's coder can shrink least.
void PaintNoise(CLayerBase* layer, uint64_t seed)
{
    CPaintCellMap* map = static_cast<CLayer*>(layer)->GetCellMap();
    CPaintCellNav nav(map);
    for (int32_t y = 0; y < map->GetHeight(); ++y) {
        nav.MoveTo(0, y);
        for (int32_t x = 0; x < map->GetWidth(); ++x) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            CPaintCell cell =
                Cell(0xFF000000u | uint32_t(seed >> 40), uint16_t(seed >> 20), uint16_t(seed >> 4));
            nav.SetCell(&cell);
        }
    }
    ASSERT_FALSE(nav.HasFailed());
}

// The canvas's controller with a real undo history, whose canvas resize steps it
// records as the program's does.
class HistoryHost : public canvastest::FakeHost
{
public:
    error RecordCanvasResize(CLayerBase* const* layers, int32_t count, const sCanvasResizeRecord& record,
                             fCProgress* progress) override
    {
        return undo->RecordCanvasResize(layers, count, record, progress);
    }
};

// A painting with its history kept in a runtime folder in memory (tmpfs, as a desktop
// session's is), so that the history's files count as the process's memory.
struct HistoryInMemory
{
    HistoryInMemory() { platform::ResetRunFolder(); }
    ~HistoryInMemory()
    {
        painting.reset();
        platform::ResetRunFolder();
    }
    bool InMemory() const { return runtime.IsMade() && platform::IsMemoryFolder(PathUnits(runtime.Path())); }

    struct Painting
    {
        Painting(int32_t w, int32_t h)
        {
            host.undo = &undo;
            canvas.SetHost(&host);
            EXPECT_EQ(canvas.Initialise(), kNoErr);
            EXPECT_EQ(canvas.NewCanvas(canvastest::Project(w, h)), kNoErr);
            EXPECT_EQ(undo.Initialise(w, h, &canvas), kNoErr);
        }
        ~Painting() { undo.Clear(); }
        CLayerManager& Layers() { return *canvas.GetLayerManager(); }
        HistoryHost host;
        CQLRUndoManager undo;
        CCanvas canvas;
    };
    // A new painting of the size, the one before gone.
    Painting& Paint(int32_t w, int32_t h)
    {
        painting.reset();
        painting = std::make_unique<Painting>(w, h);
        return *painting;
    }

    TempFolder runtime{"/dev/shm"};
    ScopedEnvironment environment{"XDG_RUNTIME_DIR", runtime.Path().string()};
    std::unique_ptr<Painting> painting;
};

} // namespace

// Each operation whose memory grows with the painting, on paintings of noise with the
// undo history in memory: the most the process holds during it beyond what it held
// before, with what the history's files gained, stays within the need it checks
// before it starts and a small allowance (its rows, a huge page the tile pool has
// begun). An operation that checks nothing must not grow with the painting.
TEST(LayerMerge, EachOperationGrowsWithinTheNeedItChecks)
{
    if (!FreedBlocksReused())
        GTEST_SKIP() << "the allocator keeps freed blocks aside: run by velmora_painting_tests_memory";
    HistoryInMemory history;
    if (!history.InMemory())
        GTEST_SKIP() << "no folder in memory (/dev/shm) to keep the history in";
    constexpr int32_t kW = 1536, kH = 1024;
    constexpr int64_t kAllowance = int64_t(6) << 20;
    using Painting = HistoryInMemory::Painting;
    struct Row
    {
        const char* name;
        // Makes the painting and answers the need checked; then the operation.
        std::function<int64_t(Painting&)> make;
        std::function<error(Painting&)> run;
    };
    const auto addLayer = [](Painting& p) {
        ASSERT_EQ(p.canvas.HandleMessage(kMsgAddLayerRequest, nullptr, 0, 1), kNoErr);
    };
    // Bottom up: noise, end marker, two members (the lower one noise), header.
    const auto makeGroup = [&](Painting& p, int32_t mode) {
        PaintNoise(p.Layers().GetLayer(0), 1);
        addLayer(p);
        addLayer(p);
        ASSERT_EQ(p.Layers().AddGroup(1, kLayerKindGroupOpen), kNoErr);
        ASSERT_EQ(p.Layers().MoveLayer(3, 2, 0), kNoErr);
        ASSERT_EQ(p.Layers().MoveLayer(4, 2, 0), kNoErr);
        p.Layers().GetLayer(4)->SetBlendMode(mode);
        p.Layers().UpdateLayerGroups();
        PaintNoise(p.Layers().GetLayer(3), 2);
    };
    // A request on the painting with a group, its header at 4.
    const auto groupRow = [&](const char* name, MessageID id, int32_t mode) {
        const int64_t arg = id == kMsgMergeGroup ? 4 : 0;
        return Row{name,
                   [=, &makeGroup](Painting& p) {
                       makeGroup(p, mode);
                       return p.Layers().MergeNeedBytes(id, arg);
                   },
                   [=](Painting& p) { return p.canvas.HandleMessage(id, nullptr, arg, 1); }};
    };
    static int32_t pair[2] = {1, 0};
    const auto mergeDown = [](Painting& p) {
        return p.canvas.HandleMessage(kMsgMergeDown, nullptr, MessageArg(pair), 1);
    };
    const auto mergeDownNeed = [](Painting& p) {
        return p.Layers().MergeNeedBytes(kMsgMergeDown, MessageArg(pair));
    };
    const Row rows[] = {
        {"merge down onto an empty layer",
         [&](Painting& p) {
             PaintNoise(p.Layers().GetLayer(0), 1);
             addLayer(p);
             return mergeDownNeed(p);
         },
         mergeDown},
        {"merge down of two painted layers",
         [&](Painting& p) {
             PaintNoise(p.Layers().GetLayer(0), 1);
             addLayer(p);
             PaintNoise(p.Layers().GetLayer(1), 2);
             return mergeDownNeed(p);
         },
         mergeDown},
        {"merge down with a paper baked in",
         [&](Painting& p) {
             addLayer(p);
             PaintNoise(p.Layers().GetLayer(1), 2);
             static_cast<CLayer*>(p.Layers().GetLayer(1))->SetPaperOpacity(0.5f);
             return mergeDownNeed(p);
         },
         mergeDown},
        groupRow("merge group", kMsgMergeGroup, 0),
        groupRow("merge pass-through group", kMsgMergeGroup, kBlendModePassThrough),
        groupRow("flatten", kMsgFlattenLayers, 0),
        {"new layer",
         [&](Painting& p) {
             PaintNoise(p.Layers().GetLayer(0), 1);
             return int64_t(0);
         },
         [](Painting& p) { return p.canvas.HandleMessage(kMsgAddLayerRequest, nullptr, 0, 1); }},
        {"canvas resize",
         [&](Painting& p) {
             PaintNoise(p.Layers().GetLayer(0), 1);
             addLayer(p);
             PaintNoise(p.Layers().GetLayer(1), 2);
             return p.Layers().StepBytesInMemory(0, p.Layers().GetLayerCount() - 1);
         },
         [](Painting& p) { return p.canvas.ResizeCanvas(fCPoint(kW + 100, kH + 100), 1); }},
    };
    // Once before, so that what the first of a kind makes for good does not count.
    {
        Painting& p = history.Paint(kW, kH);
        addLayer(p);
        ASSERT_EQ(mergeDown(p), kNoErr);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Painting& p = history.Paint(kW, kH);
        const int64_t need = row.make(p);
        if (HasFatalFailure())
            return;
        // Slabs kept from paintings before would hide the tiles' growth.
        CPaintCellTilePool::FreeSpareSlabs();
        const int64_t filesBefore = FolderBytes(history.runtime.Path());
        error result = kErrGeneric;
        const int64_t held = ResidentGrowthKB([&] { result = row.run(p); }) << 10;
        ASSERT_EQ(result, kNoErr);
        const int64_t files = FolderBytes(history.runtime.Path()) - filesBefore;
        std::printf("%-34s need %4lld MB, held %4lld MB and the history %4lld MB more\n", row.name,
                    static_cast<long long>(need >> 20), static_cast<long long>(held >> 20),
                    static_cast<long long>(files >> 20));
        EXPECT_LE(held + files, need + kAllowance) << "held " << held << " B, the history " << files << " B";
    }
}

// A canvas resize whose undo step (every layer) does not fit in the memory free, with
// the history in memory, is refused naming the painting's size and the need; one that
// fits is not.
TEST(LayerMerge, ResizeWhoseStepDoesNotFitIsRefused)
{
    HistoryInMemory history;
    if (!history.InMemory())
        GTEST_SKIP() << "no folder in memory (/dev/shm) to keep the history in";
    HistoryInMemory::Painting& p = history.Paint(600, 400);
    PaintNoise(p.Layers().GetLayer(0), 1);
    const int64_t step = p.Layers().StepBytesInMemory(0, 0);
    EXPECT_GT(step, 600 * 400 * 4);
    FakeMemoryFree memory;
    memory.Set((CCanvas::kOperationReserveBytes + step) / 1024 - 64);
    ASSERT_EQ(p.canvas.CheckResizeMemory(), kErrOutOfMemory);
    const std::u16string text = Text(p.canvas.GetMemoryRefusal().text);
    const std::string needMB =
        std::to_string((CCanvas::kOperationReserveBytes + step + (1 << 20) - 1) >> 20) + " MB";
    EXPECT_NE(text.find(u"600 × 400"), std::u16string::npos);
    EXPECT_NE(text.find(std::u16string(needMB.begin(), needMB.end())), std::u16string::npos);
    memory.Set((CCanvas::kOperationReserveBytes + step) / 1024 + 64);
    EXPECT_EQ(p.canvas.CheckResizeMemory(), kNoErr);
}
