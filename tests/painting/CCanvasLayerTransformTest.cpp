#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Fennik/Images/ImageFiles.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/LayerTransform.h"
#include "platform/Alert.h"
#include "platform/LargeMemory.h"
#include "tests/painting/CanvasTestSupport.h"
#include "tests/painting/UndoTestSupport.h"

using namespace canvastest;
using undotest::SameCells;

namespace {

// The history, noting each step with a payload as it is begun.
class WatchedHistory : public CQLRUndoManager
{
public:
    fCStream* BeginStep(int32_t kind, int32_t parameter) override
    {
        steps.emplace_back(kind, parameter);
        return CQLRUndoManager::BeginStep(kind, parameter);
    }
    std::vector<std::pair<int32_t, int32_t>> steps;
};

// A painting of 40 × 30 with a paint layer under a group of two:
// 0 paint, 1 end marker, 2 paint, 3 paint, 4 group header; each paint layer
// holds a block of its own colour, off the centre.
struct GroupTransformTest : CanvasFixture
{
    static constexpr int32_t kHeader = 4;
    static constexpr int32_t kPainted[] = {0, 2, 3};

    WatchedHistory history;
    std::vector<std::unique_ptr<CPaintCellMap>> original; // each paint layer's cells at the start

    void SetUp() override
    {
        CanvasFixture::SetUp();
        undotest::RuntimeBase();
        host.undo = &history;
        ASSERT_EQ(canvas.NewCanvas(Project(40, 30)), kNoErr);
        ASSERT_EQ(canvas.AddGroup(1, kLayerKindGroupOpen), kNoErr);
        ASSERT_NE(canvas.InsertLayer(2, kLayerKindPaint), nullptr);
        ASSERT_NE(canvas.InsertLayer(2, kLayerKindPaint), nullptr);
        canvas.UpdateGroups();
        ASSERT_EQ(Layers().FindGroupEnd(kHeader), 1);
        const fCRect blocks[] = {fCRect(2, 20, 10, 28), fCRect(5, 4, 15, 9), fCRect(22, 12, 27, 22)};
        const uint32_t colours[] = {0xFF2040C0u, 0xFFC02020u, 0xFF20A040u};
        for (int32_t k = 0; k < 3; ++k) {
            CPaintCell cell{};
            cell.colour = CPixel(colours[k]);
            cell.thickness = 300;
            CPaintCellNav nav(Cells(kPainted[k]));
            for (int32_t y = blocks[k].top; y < blocks[k].bottom; ++y) {
                nav.MoveTo(blocks[k].left, y);
                for (int32_t x = blocks[k].left; x < blocks[k].right; ++x)
                    nav.SetCell(&cell);
            }
        }
        for (int32_t index : kPainted) {
            original.push_back(std::make_unique<CPaintCellMap>(40, 30));
            ASSERT_EQ(original.back()->CopyFrom(*Cells(index)), kNoErr);
        }
        ASSERT_EQ(history.Initialise(40, 30, &canvas), kNoErr);
        canvas.RenderAll();
    }
    void TearDown() override { history.Clear(); }

    CLayerManager& Layers() { return *canvas.GetLayerManager(); }
    CPaintCellMap* Cells(int32_t index)
    {
        return static_cast<CLayer*>(Layers().GetLayer(index))->GetCellMap();
    }
    std::vector<std::vector<CPaintCell>> Paint()
    {
        std::vector<std::vector<CPaintCell>> out;
        for (int32_t index : kPainted)
            out.push_back(undotest::Cells(*Cells(index)));
        return out;
    }
    // The paint each layer would hold after the transform on it alone: the layers
    // from first up moved (by default the group's), those below as they were.
    std::vector<std::vector<CPaintCell>> Moved(const sLayerTransform& transform, size_t first = 1)
    {
        std::vector<std::vector<CPaintCell>> out;
        for (size_t k = 0; k < original.size(); ++k) {
            CPaintCellMap target(40, 30);
            EXPECT_EQ(k < first ? target.CopyFrom(*original[k])
                                : TransformCells(*original[k], target, transform),
                      kNoErr);
            out.push_back(undotest::Cells(target));
        }
        return out;
    }
    static bool Same(const std::vector<std::vector<CPaintCell>>& a,
                     const std::vector<std::vector<CPaintCell>>& b)
    {
        for (size_t k = 0; k < a.size(); ++k)
            if (!SameCells(a[k], b[k]))
                return false;
        return a.size() == b.size();
    }
};

struct Gesture
{
    const char* name;
    fCRPoint drag;    // the move tool's drag
    float rotation;   // then the rotate tool's turn, or
    fCRPoint scaleBy; // the zoom tool's drag
};

const Gesture kGestures[] = {
    {"moved and turned", fCRPoint(6, 3), 0.125f, fCRPoint(0, 0)},
    {"moved and scaled", fCRPoint(-4, 5), 0.0f, fCRPoint(400, 0)},
};

} // namespace

// A transform of the group moves all its layers as the same transform of each layer
// would: the display shows it while the tools drag, the cells take it at OK, as one
// group step, which undo and redo replay on both layers at once. The layer outside
// the group stays.
TEST_F(GroupTransformTest, TheGroupsLayersMoveTogetherAndUndoAsOneStep)
{
    const auto before = Paint();
    const std::vector<uint32_t> shownBefore = Pixels(canvas.GetDisplayImage());
    for (const Gesture& g : kGestures) {
        SCOPED_TRACE(g.name);
        history.steps.clear();
        ASSERT_EQ(canvas.PreviewLayerOffset(kHeader, fCRPoint(0, 0), g.drag), kNoErr);
        sLayerTransform moved = host.renderer.GetLayerTransform();
        ASSERT_FALSE(moved.IsIdentity());
        EXPECT_TRUE(Same(Paint(), before)) << "the preview moved the cells";
        EXPECT_TRUE(Pixels(canvas.GetDisplayImage()) != shownBefore) << "the move is not shown live";
        if (g.rotation != 0.0f)
            ASSERT_EQ(canvas.PreviewLayerRotation(kHeader, g.rotation), kNoErr);
        else
            ASSERT_EQ(canvas.PreviewLayerScale(kHeader, 1.0f, g.scaleBy), kNoErr);
        const sLayerTransform transform = host.renderer.GetLayerTransform();
        ASSERT_TRUE(transform.rotation != 0.0f || transform.scale != 1.0f);
        const auto after = Moved(transform);
        ASSERT_FALSE(Same(after, before));
        EXPECT_TRUE(Same(Paint(), before)) << "the preview moved the cells";

        ASSERT_EQ(canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 1, 1), kNoErr);
        EXPECT_TRUE(Same(Paint(), after)) << "OK did not keep the transform";
        EXPECT_TRUE(host.renderer.GetLayerTransform().IsIdentity());
        const std::vector<uint32_t> shownAfter = Pixels(canvas.GetDisplayImage());
        EXPECT_TRUE(shownAfter != shownBefore);
        EXPECT_EQ(history.steps,
                  (std::vector<std::pair<int32_t, int32_t>>{{kUndoGroupTransformed, kHeader}}));

        ASSERT_EQ(history.ApplyStep(1), kNoErr);
        EXPECT_TRUE(Same(Paint(), before)) << "undo";
        EXPECT_TRUE(Pixels(canvas.GetDisplayImage()) == shownBefore) << "undo shows";
        EXPECT_FALSE(history.CanUndo());
        // Redo moves the group again, whichever layer is current.
        Layers().SetCurrentLayerIndex(0);
        ASSERT_EQ(history.ApplyStep(0), kNoErr);
        EXPECT_TRUE(Same(Paint(), after)) << "redo";
        EXPECT_TRUE(Pixels(canvas.GetDisplayImage()) == shownAfter) << "redo shows";
        ASSERT_EQ(history.ApplyStep(1), kNoErr);
        EXPECT_TRUE(Same(Paint(), before)) << "undo again";
    }
}

// Cancel puts every layer of the group back and records nothing.
TEST_F(GroupTransformTest, CancelPutsTheGroupBack)
{
    const auto before = Paint();
    const std::vector<uint32_t> shownBefore = Pixels(canvas.GetDisplayImage());
    ASSERT_EQ(canvas.PreviewLayerOffset(kHeader, fCRPoint(0, 0), fCRPoint(7, -2)), kNoErr);
    ASSERT_TRUE(Pixels(canvas.GetDisplayImage()) != shownBefore);
    ASSERT_EQ(canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 0, 1), kNoErr);
    EXPECT_TRUE(Same(Paint(), before));
    EXPECT_TRUE(Pixels(canvas.GetDisplayImage()) == shownBefore);
    EXPECT_TRUE(history.steps.empty());
    EXPECT_FALSE(history.CanUndo());
}

// The layer's own transform, on one layer of the group, moves that layer alone;
// redo moves that layer again, whichever layer is current then.
TEST_F(GroupTransformTest, OneLayerOfTheGroupMovesAlone)
{
    const auto before = Paint();
    ASSERT_EQ(canvas.PreviewLayerOffset(3, fCRPoint(0, 0), fCRPoint(5, 4)), kNoErr);
    ASSERT_EQ(canvas.PreviewLayerRotation(3, 0.25f), kNoErr);
    const auto after = Moved(host.renderer.GetLayerTransform(), 2);
    ASSERT_EQ(canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 1, 1), kNoErr);
    EXPECT_TRUE(Same(Paint(), after));
    EXPECT_EQ(history.steps, (std::vector<std::pair<int32_t, int32_t>>{{kUndoLayersTransformed, 3}}));
    ASSERT_EQ(history.ApplyStep(1), kNoErr);
    EXPECT_TRUE(Same(Paint(), before)) << "undo";
    for (int32_t current : {3, 0, 2}) {
        SCOPED_TRACE(current);
        Layers().SetCurrentLayerIndex(current);
        ASSERT_EQ(history.ApplyStep(0), kNoErr);
        EXPECT_TRUE(Same(Paint(), after)) << "redo";
        ASSERT_EQ(history.ApplyStep(1), kNoErr);
        EXPECT_TRUE(Same(Paint(), before)) << "undo again";
    }
}

namespace {

// With VELMORA_WRITE_PNG naming a folder, keeps the picture there for a person.
void WritePngOnRequest(CImage& image, const std::string& name)
{
    if (const char* folder = std::getenv("VELMORA_WRITE_PNG")) {
        const std::string path = std::string(folder) + "/" + name;
        SaveImage(fCString(path.c_str()), &image, fCString(u"png"), &gImageSaveSettings);
    }
}

// FNV-1a over every cell of the painting's paint layers, bottom first.
uint64_t PaintHash(CLayerManager& layers)
{
    uint64_t hash = 1469598103934665603ull;
    for (int32_t i = 0; i < layers.GetLayerCount(); ++i) {
        CLayerBase* layer = layers.GetLayer(i);
        if (layer->GetKind() != kLayerKindPaint)
            continue;
        const std::vector<CPaintCell> cells = undotest::Cells(*static_cast<CLayer*>(layer)->GetCellMap());
        const auto* bytes = reinterpret_cast<const uint8_t*>(cells.data());
        for (size_t k = 0; k < cells.size() * sizeof(CPaintCell); ++k)
            hash = (hash ^ bytes[k]) * 1099511628211ull;
    }
    return hash;
}

// A painting of 300 × 200 over several tiles: 0 painted base, 1 a lone layer, 2 end
// marker, 3–6 four layers, 7 their group's header. Each paint layer holds discs of
// its own shift with every channel set, and bare cells between them; only the base
// has paper.
struct TransformGoldenTest : CanvasFixture
{
    WatchedHistory history;

    void SetUp() override
    {
        CanvasFixture::SetUp();
        undotest::RuntimeBase();
        host.undo = &history;
        ASSERT_EQ(canvas.NewCanvas(Project(300, 200)), kNoErr);
        ASSERT_NE(canvas.InsertLayer(1, kLayerKindPaint), nullptr);
        ASSERT_EQ(canvas.AddGroup(2, kLayerKindGroupOpen), kNoErr);
        for (int32_t k = 0; k < 4; ++k)
            ASSERT_NE(canvas.InsertLayer(3, kLayerKindPaint), nullptr);
        canvas.UpdateGroups();
        CLayerManager& layers = *canvas.GetLayerManager();
        ASSERT_EQ(layers.FindGroupEnd(7), 2);
        for (int32_t index : {0, 1, 3, 4, 5, 6}) {
            // The paper is the base's alone, so every layer shows.
            if (index > 0)
                static_cast<CLayer*>(layers.GetLayer(index))->SetPaperOpacity(0.0f);
            CPaintCellNav nav(static_cast<CLayer*>(layers.GetLayer(index))->GetCellMap());
            for (int32_t y = 0; y < 200; ++y) {
                nav.MoveTo(0, y);
                for (int32_t x = 0; x < 300; ++x) {
                    const int32_t dx = (x + 13 * index) % 60 - 30, dy = (y + 7 * index) % 50 - 25;
                    CPaintCell cell{};
                    if (dx * dx + dy * dy < 300 + 40 * index) {
                        cell.colour = CPixel(uint32_t(0x40 + 30 * index) << 24 | uint32_t(x * 7 + y) << 8 |
                                             uint32_t(index * 40));
                        cell.thickness = uint16_t(100 + x + 3 * y);
                        cell.wetness = uint16_t(y * 300);
                        cell.shine = uint8_t(x);
                        cell.finish = uint8_t(index);
                    }
                    nav.SetCell(&cell);
                }
            }
        }
        ASSERT_EQ(history.Initialise(300, 200, &canvas), kNoErr);
        canvas.RenderAll();
    }
    void TearDown() override { history.Clear(); }
};

} // namespace

// The cells a transform leaves at OK, for a lone layer and for a group, are those the
// transform has always made (hashes taken when the preview still moved the cells at
// each step); the preview itself leaves the cells as they were and shows the move,
// and undo puts the cells back.
TEST_F(TransformGoldenTest, OkMovesTheCellsAsBeforeAndUndoPutsThemBack)
{
    struct Case
    {
        const char* name;
        int32_t target;
        uint64_t golden;
    };
    const Case cases[] = {{"lone layer", 1, 0x2781532736cd57a7ull},
                          {"group of four", 7, 0xb7c06d893e90c35eull}};
    const bool write = std::getenv("VELMORA_WRITE_GOLDEN") != nullptr;
    CLayerManager& layers = *canvas.GetLayerManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = PaintHash(layers);
        const std::vector<uint32_t> shownBefore = Pixels(canvas.GetDisplayImage());
        ASSERT_EQ(canvas.PreviewLayerOffset(c.target, fCRPoint(0, 0), fCRPoint(17.5f, -9.25f)), kNoErr);
        ASSERT_EQ(canvas.PreviewLayerRotation(c.target, 0.07f), kNoErr);
        ASSERT_EQ(canvas.PreviewLayerScale(c.target, 1.0f, fCRPoint(300, 0)), kNoErr);
        sLayerTransform transform = host.renderer.GetLayerTransform();
        transform.flipH = 1;
        host.renderer.SetLayerTransform(transform);
        ASSERT_EQ(canvas.PreviewLayerOffset(c.target, transform.offset, fCRPoint(-3, 2)), kNoErr);
        EXPECT_EQ(PaintHash(layers), before) << "the preview moved the cells";
        EXPECT_TRUE(Pixels(canvas.GetDisplayImage()) != shownBefore) << "the preview shows no move";
        WritePngOnRequest(*canvas.GetDisplayImage(), std::string(c.name) + " preview.png");

        ASSERT_EQ(canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 1, 1), kNoErr);
        WritePngOnRequest(*canvas.GetDisplayImage(), std::string(c.name) + " after OK.png");
        const uint64_t after = PaintHash(layers);
        if (write)
            std::printf("%s: 0x%016llxull\n", c.name, static_cast<unsigned long long>(after));
        else
            EXPECT_EQ(after, c.golden);
        ASSERT_EQ(history.ApplyStep(1), kNoErr);
        EXPECT_EQ(PaintHash(layers), before) << "undo";
        EXPECT_TRUE(Pixels(canvas.GetDisplayImage()) == shownBefore) << "undo shows";
    }
}

namespace {

// A painting of 150 × 100 over two cell tiles a row: 0 painted base with paper, 1 a
// lone layer, 2 end marker, 3 and 4 a group's layers, 5 its header, 6 a layer above
// them all. Each paint layer holds discs of its own colour and shift, with relief,
// shine and partial cover, over bare cells; only the base has paper to start.
struct PreviewMatchTest : CanvasFixture
{
    static constexpr int32_t kWidth = 150, kHeight = 100;
    static constexpr int32_t kLone = 1, kHeader = 5, kAbove = 6;
    static constexpr int32_t kPainted[] = {0, 1, 3, 4, 6};

    WatchedHistory history;

    void SetUp() override
    {
        CanvasFixture::SetUp();
        undotest::RuntimeBase();
        host.undo = &history;
        ASSERT_EQ(canvas.NewCanvas(Project(kWidth, kHeight)), kNoErr);
        ASSERT_NE(canvas.InsertLayer(1, kLayerKindPaint), nullptr);
        ASSERT_EQ(canvas.AddGroup(2, kLayerKindGroupOpen), kNoErr);
        ASSERT_NE(canvas.InsertLayer(3, kLayerKindPaint), nullptr);
        ASSERT_NE(canvas.InsertLayer(3, kLayerKindPaint), nullptr);
        ASSERT_NE(canvas.InsertLayer(6, kLayerKindPaint), nullptr);
        canvas.UpdateGroups();
        ASSERT_EQ(Layers().FindGroupEnd(kHeader), 2);
        for (int32_t index : kPainted) {
            ASSERT_EQ(Layers().GetLayer(index)->GetKind(), kLayerKindPaint);
            CPaintCellNav nav(Paint(index)->GetCellMap());
            for (int32_t y = 0; y < kHeight; ++y) {
                nav.MoveTo(0, y);
                for (int32_t x = 0; x < kWidth; ++x) {
                    const int32_t dx = (x + 11 * index) % 40 - 20, dy = (y + 5 * index) % 34 - 17;
                    CPaintCell cell{};
                    if (dx * dx + dy * dy < 150 + 20 * index) {
                        const uint32_t alpha = (x + y) % 3 == 0 ? 0x90u : 0xFFu;
                        cell.colour = CPixel(alpha << 24 | uint32_t(40 * index + 30) << 16 |
                                             uint32_t(x * 3 + y) % 256 << 8 | uint32_t(200 - 30 * index));
                        cell.thickness = uint16_t(200 + 4 * x + y);
                        cell.shine = uint8_t(60 + index * 20);
                        cell.finish = uint8_t(index);
                    }
                    nav.SetCell(&cell);
                }
            }
        }
        ASSERT_EQ(history.Initialise(kWidth, kHeight, &canvas), kNoErr);
        canvas.RenderAll();
    }
    void TearDown() override { history.Clear(); }

    CLayerManager& Layers() { return *canvas.GetLayerManager(); }
    CLayer* Paint(int32_t index) { return static_cast<CLayer*>(Layers().GetLayer(index)); }
    // Every paint layer normal and opaque, the base's paper alone.
    void Plain()
    {
        for (int32_t index : kPainted) {
            Paint(index)->SetBlendMode(0);
            Paint(index)->SetOpacity(1.0f);
            Paint(index)->SetPaperOpacity(index == 0 ? 1.0f : 0.0f);
        }
        canvas.UpdateGroups();
    }
    // A preview of target moved, turned and scaled: the display while it is shown.
    std::vector<uint32_t> Preview(int32_t target)
    {
        EXPECT_EQ(canvas.PreviewLayerOffset(target, fCRPoint(0, 0), fCRPoint(13.5f, -6.25f)), kNoErr);
        EXPECT_EQ(canvas.PreviewLayerRotation(target, 0.06f), kNoErr);
        EXPECT_EQ(canvas.PreviewLayerScale(target, 1.0f, fCRPoint(150, 0)), kNoErr);
        return Pixels(canvas.GetDisplayImage());
    }
};

// How many pixels of two pictures differ, and by how many levels at most.
std::string Difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    size_t count = 0;
    int32_t most = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
        if (a[k] == b[k])
            continue;
        ++count;
        for (int32_t shift = 0; shift < 32; shift += 8)
            most = std::max(most, std::abs(int32_t(a[k] >> shift & 0xFF) - int32_t(b[k] >> shift & 0xFF)));
    }
    return std::to_string(count) + " pixels differ, by up to " + std::to_string(most) + " levels";
}

} // namespace

// While a layer or a group is dragged, the display is the one OK then shows: for every
// blend mode, opacity and paper of the moved layer, of the moved group's layers and of
// a layer above them, lit or not.
TEST_F(PreviewMatchTest, ThePreviewIsTheDisplayAfterOk)
{
    struct Role
    {
        const char* name;
        int32_t target;
        std::vector<int32_t> styled; // the layers given the mode, opacity and paper
    };
    const Role roles[] = {{"moved layer", kLone, {kLone}},
                          {"layer above", kLone, {kAbove}},
                          {"group's layers", kHeader, {3, 4}}};
    const bool write = std::getenv("VELMORA_WRITE_PNG") != nullptr;
    for (int32_t lighting : {0, 1}) {
        host.renderer.SetLighting(lighting);
        for (const Role& role : roles)
            for (int32_t mode = 0; mode < kBlendModePassThrough; ++mode)
                for (float opacity : {1.0f, 0.5f})
                    for (float paper : {0.0f, 0.5f, 1.0f}) {
                        // Lit, the modes that mix colours by their own rules are enough.
                        if (lighting && mode > 2)
                            continue;
                        const std::string name = std::string(role.name) + " lighting " +
                                                 std::to_string(lighting) + " mode " + std::to_string(mode) +
                                                 " opacity " + std::to_string(opacity) + " paper " +
                                                 std::to_string(paper);
                        SCOPED_TRACE(name);
                        Plain();
                        for (int32_t index : role.styled) {
                            Paint(index)->SetBlendMode(mode);
                            Paint(index)->SetOpacity(opacity);
                            Paint(index)->SetPaperOpacity(paper);
                        }
                        canvas.UpdateGroups();
                        canvas.RenderAll();
                        const std::vector<uint32_t> before = Pixels(canvas.GetDisplayImage());
                        const std::vector<uint32_t> shown = Preview(role.target);
                        // An opaque paper above hides the move.
                        const bool hidden = role.styled[0] == kAbove && paper == 1.0f && opacity == 1.0f &&
                                            (mode == 0 || mode == kBlendModeDissolve);
                        EXPECT_TRUE(hidden || shown != before) << "the preview shows no move";
                        if (write && mode == 7)
                            WritePngOnRequest(*canvas.GetDisplayImage(), name + " preview.png");
                        ASSERT_EQ(canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 1, 1), kNoErr);
                        const std::vector<uint32_t> after = Pixels(canvas.GetDisplayImage());
                        if (write && mode == 7)
                            WritePngOnRequest(*canvas.GetDisplayImage(), name + " after OK.png");
                        EXPECT_TRUE(shown == after) << Difference(shown, after);
                        ASSERT_EQ(history.ApplyStep(1), kNoErr);
                    }
    }
}

// The preview reads the layers as they are and changes none of them: their cells'
// tiles (never deleted and copied back), their visibility and their paper stay, at
// every step and at Cancel.
TEST_F(PreviewMatchTest, ThePreviewLeavesTheLayersAsTheyAre)
{
    struct sState
    {
        std::vector<const void*> tiles;
        std::vector<CPaintCell> cells;
        int32_t visible;
        float paper;
        bool operator==(const sState& other) const
        {
            return tiles == other.tiles && undotest::SameCells(cells, other.cells) &&
                   visible == other.visible && paper == other.paper;
        }
    };
    auto state = [&] {
        std::vector<sState> out;
        for (int32_t index : kPainted) {
            CPaintCellMap* cells = Paint(index)->GetCellMap();
            sState s;
            for (int32_t slot = 0; slot < cells->GetTileCount(); ++slot)
                s.tiles.push_back(cells->PeekTile(slot));
            s.cells = undotest::Cells(*cells);
            s.visible = Paint(index)->IsVisible();
            s.paper = Paint(index)->GetPaperOpacity();
            out.push_back(std::move(s));
        }
        return out;
    };
    for (int32_t index : kPainted)
        Paint(index)->SetPaperOpacity(0.75f);
    Paint(kAbove)->SetVisible(0);
    canvas.UpdateGroups();
    canvas.RenderAll();
    for (int32_t target : {kLone, kHeader}) {
        SCOPED_TRACE(target);
        const auto before = state();
        ASSERT_EQ(canvas.PreviewLayerOffset(target, fCRPoint(0, 0), fCRPoint(9, 4)), kNoErr);
        EXPECT_TRUE(state() == before) << "the first step";
        ASSERT_EQ(canvas.PreviewLayerRotation(target, 0.1f), kNoErr);
        canvas.GetDisplayImage();
        EXPECT_TRUE(state() == before) << "a later step";
        ASSERT_EQ(canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 0, 1), kNoErr);
        EXPECT_TRUE(state() == before) << "Cancel";
    }
}

// Transform mode begins only when OK's memory (a copy of the moved paint and a whole
// layer to grow into) is free: otherwise an alert names the painting's size, the need
// and what is free, and the layers and the display stay as they were.
TEST_F(PreviewMatchTest, TooLittleMemoryRefusesTheModeWithAMessage)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("velmora-transform-memory-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "proc");
    {
        std::FILE* file = std::fopen((root / "proc" / "meminfo").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("MemTotal: 1024 kB\nMemAvailable: 100 kB\n", file);
        std::fclose(file);
    }
    platform::SetMemoryInfoRoot(root.string());
    static std::u16string shown;
    shown.clear();
    platform::SetAlertHook([](std::u16string_view, std::u16string_view text, void*) { shown = text; },
                           nullptr);
    Plain();
    canvas.RenderAll();
    const std::vector<uint32_t> before = Pixels(canvas.GetDisplayImage());
    const error err = canvas.PreviewLayerOffset(kLone, fCRPoint(0, 0), fCRPoint(9, 4));
    const std::vector<uint32_t> after = Pixels(canvas.GetDisplayImage());
    platform::SetMemoryInfoRoot("");
    platform::SetAlertHook(nullptr, nullptr);
    std::filesystem::remove_all(root);
    EXPECT_EQ(err, kErrOutOfMemory);
    const std::string text(shown.begin(), shown.end());
    EXPECT_NE(text.find("150 x 100"), std::string::npos) << text;
    EXPECT_NE(text.find("needs"), std::string::npos) << text;
    EXPECT_TRUE(after == before) << "the refused transform shows";
    // With the memory, the transform shows.
    ASSERT_EQ(canvas.PreviewLayerRotation(kLone, 0.1f), kNoErr);
    EXPECT_TRUE(Pixels(canvas.GetDisplayImage()) != before);
    ASSERT_EQ(canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 0, 1), kNoErr);
}
