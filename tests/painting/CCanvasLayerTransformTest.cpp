#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Images/ImageFiles.h"
#include "painting/canvas/CanvasMessages.h"
#include "painting/cells/CPaintCellNav.h"
#include "painting/layers/LayerTransform.h"
#include "tests/painting/CanvasTestSupport.h"
#include "tests/painting/DocumentTestSupport.h"
#include "tests/painting/UndoTestSupport.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/FakeMemoryFree.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestText.h"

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

// A canvas whose history notes its steps, for the fixtures below; the layers, and a
// paint layer and its cells by index.
struct WatchedCanvasFixture : CanvasFixture
{
    WatchedHistory history;

    // The start of a fixture's SetUp: a painting of width × height on the canvas.
    void NewPainting(int32_t width, int32_t height)
    {
        host.undo = &history;
        CanvasFixture::SetUp();
        undotest::RuntimeBase();
        ASSERT_EQ(canvas.NewCanvas(Project(width, height)), kNoErr);
    }
    void TearDown() override { history.Clear(); }

    CLayerManager& Layers() { return *canvas.GetLayerManager(); }
    CLayer* Paint(int32_t index) { return static_cast<CLayer*>(Layers().GetLayer(index)); }
    CPaintCellMap* Cells(int32_t index) { return Paint(index)->GetCellMap(); }
};

// A painting of 40 × 30 with a paint layer under a group of two:
// 0 paint, 1 end marker, 2 paint, 3 paint, 4 group header; each paint layer
// holds a block of its own colour, off the centre.
struct GroupTransformTest : WatchedCanvasFixture
{
    static constexpr int32_t kHeader = 4;
    static constexpr int32_t kPainted[] = {0, 2, 3};

    std::vector<std::unique_ptr<CPaintCellMap>> original; // each paint layer's cells at the start

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(NewPainting(40, 30));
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

// The targets whose layers move together: the group (its two layers) and the
// painting (Edit › Transform Painting…: every layer), with the step each records.
struct Together
{
    const char* name;
    int32_t target;
    size_t firstMoved; // of GroupTransformTest::kPainted, the first that moves
    std::pair<int32_t, int32_t> step;
};

const Together kTogether[] = {
    {"group", GroupTransformTest::kHeader, 1, {kUndoGroupTransformed, GroupTransformTest::kHeader}},
    {"painting", CCanvas::kTransformPainting, 0, {kUndoLayersTransformed, -1}},
};

} // namespace

// A transform of the group moves all its layers as the same transform of each layer
// would, and a transform of the painting every layer: the display shows it while the
// tools drag, the cells take it at OK, as one step, which undo and redo replay on all
// those layers at once. The layer outside the group stays when the group moves.
TEST_F(GroupTransformTest, LayersMoveTogetherAndUndoAsOneStep)
{
    const auto before = Paint();
    const std::vector<uint32_t> shownBefore = Pixels(canvas.GetDisplayImage());
    for (const Together& t : kTogether)
        for (const Gesture& g : kGestures) {
            SCOPED_TRACE(std::string(t.name) + ", " + g.name);
            history.steps.clear();
            ASSERT_EQ(canvas.PreviewLayerOffset(t.target, fCRPoint(0, 0), g.drag), kNoErr);
            sLayerTransform moved = host.renderer.GetLayerTransform();
            ASSERT_FALSE(moved.IsIdentity());
            EXPECT_TRUE(Same(Paint(), before)) << "the preview moved the cells";
            EXPECT_TRUE(Pixels(canvas.GetDisplayImage(fCRect(0, 0, 40, 30))) != shownBefore)
                << "the move is not shown live";
            if (g.rotation != 0.0f)
                ASSERT_EQ(canvas.PreviewLayerRotation(t.target, g.rotation), kNoErr);
            else
                ASSERT_EQ(canvas.PreviewLayerScale(t.target, 1.0f, g.scaleBy), kNoErr);
            const sLayerTransform transform = host.renderer.GetLayerTransform();
            ASSERT_TRUE(transform.rotation != 0.0f || transform.scale != 1.0f);
            const auto after = Moved(transform, t.firstMoved);
            ASSERT_FALSE(Same(after, before));
            EXPECT_TRUE(Same(Paint(), before)) << "the preview moved the cells";

            ASSERT_EQ(canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 1, 1), kNoErr);
            EXPECT_TRUE(Same(Paint(), after)) << "OK did not keep the transform";
            EXPECT_TRUE(host.renderer.GetLayerTransform().IsIdentity());
            const std::vector<uint32_t> shownAfter = Pixels(canvas.GetDisplayImage());
            EXPECT_TRUE(shownAfter != shownBefore);
            EXPECT_EQ(history.steps, (std::vector<std::pair<int32_t, int32_t>>{t.step}));

            ASSERT_EQ(history.ApplyStep(1), kNoErr);
            EXPECT_TRUE(Same(Paint(), before)) << "undo";
            EXPECT_TRUE(Pixels(canvas.GetDisplayImage()) == shownBefore) << "undo shows";
            EXPECT_FALSE(history.CanUndo());
            // Redo moves the same layers again, whichever layer is current.
            for (int32_t current : {0, 3}) {
                Layers().SetCurrentLayerIndex(current);
                ASSERT_EQ(history.ApplyStep(0), kNoErr);
                EXPECT_TRUE(Same(Paint(), after)) << "redo";
                EXPECT_TRUE(Pixels(canvas.GetDisplayImage()) == shownAfter) << "redo shows";
                ASSERT_EQ(history.ApplyStep(1), kNoErr);
                EXPECT_TRUE(Same(Paint(), before)) << "undo again";
            }
        }
}

// Cancel puts every layer of the group, or of the painting, back and records nothing.
TEST_F(GroupTransformTest, CancelPutsTheLayersBack)
{
    const auto before = Paint();
    const std::vector<uint32_t> shownBefore = Pixels(canvas.GetDisplayImage());
    for (const Together& t : kTogether) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(canvas.PreviewLayerOffset(t.target, fCRPoint(0, 0), fCRPoint(7, -2)), kNoErr);
        ASSERT_TRUE(Pixels(canvas.GetDisplayImage(fCRect(0, 0, 40, 30))) != shownBefore);
        ASSERT_EQ(canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 0, 1), kNoErr);
        EXPECT_TRUE(Same(Paint(), before));
        EXPECT_TRUE(Pixels(canvas.GetDisplayImage()) == shownBefore);
        EXPECT_TRUE(history.steps.empty());
        EXPECT_FALSE(history.CanUndo());
    }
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
struct TransformGoldenTest : WatchedCanvasFixture
{

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(NewPainting(300, 200));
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
        // The display as shown (the whole picture is the painting as it stands).
        CImage* shown = canvas.GetDisplayImage(fCRect(0, 0, 300, 200));
        EXPECT_TRUE(Pixels(shown) != shownBefore) << "the preview shows no move";
        WritePngOnRequest(*shown, std::string(c.name) + " preview.png");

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
struct PreviewMatchTest : WatchedCanvasFixture
{
    static constexpr int32_t kWidth = 150, kHeight = 100;
    static constexpr int32_t kLone = 1, kHeader = 5, kAbove = 6;
    static constexpr int32_t kPainted[] = {0, 1, 3, 4, 6};

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(NewPainting(kWidth, kHeight));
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
        return Pixels(canvas.GetDisplayImage(fCRect(0, 0, kWidth, kHeight)));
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

// While a layer, a group or the painting is dragged, the display is the one OK then
// shows: for every blend mode, opacity and paper of the moved layer, of the moved
// group's layers and of a layer above them, lit or not; the painting with its group
// isolated and passing through.
TEST_F(PreviewMatchTest, ThePreviewIsTheDisplayAfterOk)
{
    struct Role
    {
        const char* name;
        int32_t target;
        std::vector<int32_t> styled; // the layers given the mode, opacity and paper
        int32_t groupMode = -1;      // the group's mode; -1 as it comes
    };
    const Role roles[] = {
        {"moved layer", kLone, {kLone}},
        {"layer above", kLone, {kAbove}},
        {"group's layers", kHeader, {3, 4}},
        {"painting, isolated group", CCanvas::kTransformPainting, {kLone, 3}, 0},
        {"painting, pass-through group", CCanvas::kTransformPainting, {4, kAbove}, kBlendModePassThrough}};
    const int32_t groupMode = Layers().GetLayer(kHeader)->GetBlendMode();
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
                        Layers().GetLayer(kHeader)->SetBlendMode(role.groupMode < 0 ? groupMode
                                                                                    : role.groupMode);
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
                            WritePngOnRequest(*canvas.GetDisplayImage(fCRect(0, 0, kWidth, kHeight)),
                                              name + " preview.png");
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
    for (int32_t target : {kLone, kHeader, CCanvas::kTransformPainting}) {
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

// Transform mode begins only when the least memory OK takes (the moved paint as large
// as now) is free: otherwise the refusal names the painting's size, the need and what
// is free, and the layers and the display stay as they were. So for a layer and for
// the painting.
TEST_F(PreviewMatchTest, TooLittleMemoryRefusesTheModeWithAMessage)
{
    Plain();
    canvas.RenderAll();
    const std::vector<uint32_t> before = Pixels(canvas.GetDisplayImage());
    for (int32_t target : {kLone, CCanvas::kTransformPainting}) {
        SCOPED_TRACE(target);
        error err = kNoErr;
        {
            FakeMemoryFree memory;
            memory.Set(100);
            err = canvas.PreviewLayerOffset(target, fCRPoint(0, 0), fCRPoint(9, 4));
        }
        EXPECT_EQ(err, kErrOutOfMemory);
        const std::u16string text = Text(canvas.GetMemoryRefusal().text);
        EXPECT_NE(text.find(u"The painting is 150 × 100 pixels; transforming its layers needs "),
                  std::u16string::npos);
        EXPECT_NE(text.find(u"but only 0 MB are free"), std::u16string::npos);
        EXPECT_TRUE(Pixels(canvas.GetDisplayImage(fCRect(0, 0, kWidth, kHeight))) == before)
            << "the refused transform shows";
        // With the memory, the transform shows.
        ASSERT_EQ(canvas.PreviewLayerRotation(target, 0.1f), kNoErr);
        EXPECT_TRUE(Pixels(canvas.GetDisplayImage(fCRect(0, 0, kWidth, kHeight))) != before);
        ASSERT_EQ(canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 0, 1), kNoErr);
    }
}

// OK of a group or of the painting with allocations failing at every point in turn,
// after a step of its own on a history that starts a file for each step: each failure
// leaves every layer as it was, records no step, tells the painter, and keeps the
// step before, which undo and redo still take back and bring again. Once every
// request is granted, the layers move as one step.
TEST_F(GroupTransformTest, OkThatFailsPartWayLeavesEveryLayerAsItWas)
{
    // A failure is shown; no alert may wait for a user.
    CapturedAlerts alerts;
    const auto unmoved = Paint();
    history.SetFileThreshold(0);
    ASSERT_EQ(canvas.CommitTransform(0, {0.0f, 1.0f, fCRPoint(3, 2)}), kNoErr);
    ASSERT_EQ(original[0]->CopyFrom(*Cells(0)), kNoErr);
    const auto before = Paint();
    ASSERT_FALSE(Same(before, unmoved));
    for (const Together& t : kTogether) {
        SCOPED_TRACE(t.name);
        bool moved = false;
        int32_t failures = 0, inTheStep = 0; // failed OKs, and those that began the step
        for (int64_t granted = 0; !moved && granted < 400; ++granted) {
            SCOPED_TRACE(granted);
            history.steps.clear();
            ASSERT_EQ(canvas.PreviewLayerOffset(t.target, fCRPoint(0, 0), fCRPoint(6, 3)), kNoErr);
            ASSERT_EQ(canvas.PreviewLayerScale(t.target, 1.0f, fCRPoint(500, 0)), kNoErr);
            const sLayerTransform transform = host.renderer.GetLayerTransform();
            const auto after = Moved(transform, t.firstMoved);
            // What OK does, with the allocations failing; the mode then ends without it.
            const int shown = alerts.count;
            const bool redo = history.CanRedo();
            error err = kNoErr;
            {
                FailingAllocations failing(granted);
                err = canvas.CommitTransform(t.target, transform);
            }
            ASSERT_EQ(canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 0, 1), kNoErr);
            if (err) {
                EXPECT_TRUE(Same(Paint(), before)) << "a failed OK changed the layers";
                EXPECT_GT(alerts.count, shown) << "a failed OK told nothing";
                ++failures;
                inTheStep += !history.steps.empty();
                // The step before is the history's last: undo takes it back, redo
                // brings it again, and there is nothing else (but what redo had).
                ASSERT_EQ(history.ApplyStep(1), kNoErr);
                EXPECT_TRUE(Same(Paint(), unmoved)) << "the step before is lost";
                EXPECT_FALSE(history.CanUndo()) << "a failed OK recorded a step";
                ASSERT_EQ(history.ApplyStep(0), kNoErr);
                EXPECT_TRUE(Same(Paint(), before)) << "redo of the step before";
                EXPECT_TRUE(history.CanRedo() <= redo) << "a failed OK left a step to redo";
                continue;
            }
            moved = true;
            EXPECT_TRUE(Same(Paint(), after));
            EXPECT_EQ(history.steps, (std::vector<std::pair<int32_t, int32_t>>{t.step}));
            ASSERT_EQ(history.ApplyStep(1), kNoErr);
            EXPECT_TRUE(Same(Paint(), before));
            EXPECT_TRUE(history.CanUndo()) << "the step before is lost";
        }
        EXPECT_TRUE(moved);
        std::printf("%s: %d failed OKs, %d of them recording the step\n", t.name, failures, inTheStep);
        EXPECT_GT(inTheStep, 0);
    }
}

namespace {

// A painting of 1024 × 768 (eight by six cell tiles): 0 a painted base, 1 end marker,
// 2–4 three layers of a group, 5 its header. Each paint layer holds a disc near the
// centre, over a few tiles, which a scale up spreads over the canvas.
struct TransformMemoryTest : WatchedCanvasFixture
{
    static constexpr int32_t kWidth = 1024, kHeight = 768, kHeader = 5;
    static constexpr int32_t kPainted[] = {0, 2, 3, 4};

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(NewPainting(kWidth, kHeight));
        ASSERT_EQ(canvas.AddGroup(1, kLayerKindGroupOpen), kNoErr);
        for (int32_t k = 0; k < 3; ++k)
            ASSERT_NE(canvas.InsertLayer(2, kLayerKindPaint), nullptr);
        canvas.UpdateGroups();
        ASSERT_EQ(Layers().FindGroupEnd(kHeader), 1);
        for (int32_t index : kPainted) {
            CPaintCellNav nav(Cells(index));
            CPaintCell cell{};
            cell.colour = CPixel(0xFF000000u | uint32_t(index * 0x305070));
            cell.thickness = 200;
            const int32_t cx = 500 + 20 * index, cy = 380 - 10 * index;
            for (int32_t y = cy - 60; y < cy + 60; ++y) {
                nav.MoveTo(cx - 60, y);
                for (int32_t x = cx - 60; x < cx + 60; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 3600)
                        nav.SetCell(&cell);
                    else
                        nav.MoveTo(x + 1, y);
            }
        }
        ASSERT_EQ(history.Initialise(kWidth, kHeight, &canvas), kNoErr);
        canvas.RenderAll();
    }
    // The cell tiles of the paint layers from first on.
    int64_t Tiles(size_t first = 0)
    {
        int64_t tiles = 0;
        for (size_t k = first; k < std::size(kPainted); ++k)
            for (int32_t slot = 0; slot < Cells(kPainted[k])->GetTileCount(); ++slot)
                tiles += Cells(kPainted[k])->PeekTile(slot) != nullptr;
        return tiles;
    }
};

const Together kTogetherInMemoryTest[] = {
    {"group", TransformMemoryTest::kHeader, 1, {kUndoGroupTransformed, TransformMemoryTest::kHeader}},
    {"painting", CCanvas::kTransformPainting, 0, {kUndoLayersTransformed, -1}},
};

} // namespace

// The memory OK checks covers the tiles the moved paint takes, however the transform
// spreads it: each moved layer's new tiles (its own stay until all are made) are
// within the need; a scale up is checked for every layer it spreads.
TEST_F(TransformMemoryTest, TheNeedCoversTheTilesOkMakes)
{
    constexpr int64_t kTileBytes = int64_t(CPaintCellMap::kTileSize) * CPaintCellMap::kTileRowBytes;
    struct Case
    {
        const char* name;
        sLayerTransform transform;
    };
    const Case cases[] = {
        {"moved a little", {0.0f, 1.0f, fCRPoint(7, -5)}},
        {"scaled 3 times", {0.0f, 3.0f, fCRPoint(0, 0)}},
        {"scaled 8 times and turned", {0.125f, 8.0f, fCRPoint(-30, 20)}},
        {"mirrored and moved", {0.0f, 1.0f, fCRPoint(300, 150), 1, 1}},
        {"turned a third", {0.33f, 1.5f, fCRPoint(-250, 0)}},
        {"moved off the canvas", {0.0f, 1.0f, fCRPoint(2000, 0)}},
        {"scaled down", {0.3f, 0.25f, fCRPoint(0, 0)}},
    };
    for (const Together& t : kTogetherInMemoryTest)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(t.name) + ", " + c.name);
            const int64_t need = canvas.TransformNeedBytes(t.target, c.transform);
            ASSERT_EQ(canvas.CommitTransform(t.target, c.transform), kNoErr);
            const int64_t made = Tiles(t.firstMoved) * kTileBytes;
            EXPECT_LE(made, need);
            std::printf("%s, %s: %lld tiles made, %lld MB checked\n", t.name, c.name,
                        static_cast<long long>(made / kTileBytes), static_cast<long long>(need >> 20));
            ASSERT_EQ(history.ApplyStep(1), kNoErr);
        }
}

// With the memory for the mode but not for the transform kept, OK is refused with the
// painting's size, the need and what is free: every layer stays as it was and no step
// is recorded.
TEST_F(TransformMemoryTest, OkIsRefusedWhenItsTransformDoesNotFit)
{
    const sLayerTransform scaled{0.0f, 8.0f, fCRPoint(0, 0)};
    for (const Together& t : kTogetherInMemoryTest) {
        SCOPED_TRACE(t.name);
        history.steps.clear();
        const uint64_t before = PaintHash(Layers());
        const int64_t least =
            canvas.TransformNeedBytes(t.target, sLayerTransform()) + CCanvas::kOperationReserveBytes;
        const int64_t need = canvas.TransformNeedBytes(t.target, scaled) + CCanvas::kOperationReserveBytes;
        ASSERT_GT(need, least + (int64_t(4) << 20));
        FakeMemoryFree memory;
        memory.Set((least + need) / 2 >> 10);
        ASSERT_EQ(canvas.PreviewLayerOffset(t.target, fCRPoint(0, 0), fCRPoint(0, 0)), kNoErr);
        host.renderer.SetLayerTransform(scaled);
        ASSERT_EQ(canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 1, 1), kErrOutOfMemory);
        EXPECT_EQ(PaintHash(Layers()), before);
        EXPECT_TRUE(history.steps.empty());
        EXPECT_FALSE(history.CanUndo());
        EXPECT_TRUE(host.renderer.GetLayerTransform().IsIdentity());
        const std::u16string text = Text(canvas.GetMemoryRefusal().text);
        const std::string needMB = std::to_string((need + (int64_t(1) << 20) - 1) >> 20);
        EXPECT_NE(text.find(u"The painting is 1024 × 768 pixels; transforming its layers needs " +
                            std::u16string(needMB.begin(), needMB.end()) + u" MB"),
                  std::u16string::npos);
    }
}

// A save while a layer, a group or the painting is in transform mode (the recovery
// save of a terminating signal can come then) writes the layers as they are and
// pictures of them: the document is the one saved before the mode began, for a
// painting read in bands and for one small enough to be read whole; the display then
// shows the move again.
TEST(TransformModeSave, ThePicturesShowThePaintingAsItStands)
{
    for (const auto& [width, height] : {std::pair(700, 610), std::pair(160, 140)})
        for (int32_t target : {0, 3, CCanvas::kTransformPainting}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", target " +
                         std::to_string(target));
            doctest::FakeController controller;
            ASSERT_EQ(controller.NewPainting(width, height), kNoErr);
            CCanvas& canvas = controller.canvas;
            CLayerManager& layers = *canvas.GetLayerManager();
            ASSERT_EQ(layers.AddGroup(1, kLayerKindGroupOpen), kNoErr);
            ASSERT_NE(layers.InsertEntry(2, kLayerKindPaint), nullptr);
            canvas.UpdateGroups();
            for (int32_t index : {0, 2}) {
                CPaintCellNav nav(static_cast<CLayer*>(layers.GetLayer(index))->GetCellMap());
                CPaintCell cell{};
                cell.colour = CPixel(index ? 0xFFC02030u : 0xFF2060C0u);
                cell.thickness = 300;
                for (int32_t y = height / 4; y < height / 2; ++y) {
                    nav.MoveTo(width / 5 + index * 10, y);
                    for (int32_t x = width / 5 + index * 10; x < width / 2; ++x)
                        nav.SetCell(&cell);
                }
            }
            canvas.RenderAll();
            const auto save = [&] {
                sDocumentCanvas view;
                DescribeCanvas(canvas, view);
                fCMemFile memory;
                EXPECT_EQ(WriteDocument(controller, view, memory, nullptr, nullptr), kNoErr);
                return std::vector<uint8_t>(memory.GetData(), memory.GetData() + memory.GetSize());
            };
            const std::vector<uint8_t> before = save();
            const std::vector<uint32_t> unmoved = Pixels(canvas.GetDisplayImage());
            ASSERT_EQ(canvas.PreviewLayerOffset(target, fCRPoint(0, 0), fCRPoint(40, 30)), kNoErr);
            const fCRect whole(0, 0, width, height);
            const std::vector<uint32_t> shown = Pixels(canvas.GetDisplayImage(whole));
            ASSERT_TRUE(shown != unmoved);
            EXPECT_TRUE(save() == before) << "the save in transform mode differs";
            EXPECT_TRUE(Pixels(canvas.GetDisplayImage()) == unmoved);
            EXPECT_TRUE(Pixels(canvas.GetDisplayImage(whole)) == shown) << "the move is not shown again";
            ASSERT_EQ(canvas.HandleMessage(kMsgLayerTransformEnded, nullptr, 0, 1), kNoErr);
        }
}
