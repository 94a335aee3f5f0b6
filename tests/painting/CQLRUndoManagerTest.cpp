#include "painting/undo/CQLRUndoManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include <dirent.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Images/CRegion.h"
#include "UndoTestSupport.h"
#include "tests/painting/LayerTestSupport.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/TempFolder.h"

using namespace undotest;

namespace {

std::string StepPath(CQLRUndoManager& history, int32_t index)
{
    return Utf8(history.GetFolderPath()) + "/" + Utf8(history.GetFileName(index));
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// One canvas with one paint layer and its history.
struct Painting
{
    Painting(int32_t w, int32_t h) : canvas(w, h)
    {
        RuntimeBase();
        canvas.layers.push_back(canvas.Make(kLayerKindPaint));
        EXPECT_EQ(history.Initialise(w, h, &canvas), kNoErr);
    }
    CPaintCellMap& Map() { return *canvas.Paint(0)->GetCellMap(); }
    // A stroke of a few dabs; the cells after it.
    std::vector<CPaintCell> Stroke(std::mt19937& random, int32_t dabs, int32_t size)
    {
        history.BeginBlockStep(kUndoPainting, 0);
        for (int32_t i = 0; i < dabs; ++i) {
            const int32_t x = int32_t(random() % uint32_t(canvas.width + size)) - size;
            const int32_t y = int32_t(random() % uint32_t(canvas.height + size)) - size;
            Dab(history, Map(), fCRect(x, y, x + size, y + size), Paint(random()));
        }
        history.EndBlockStep();
        return Cells(Map());
    }
    TestCanvas canvas;
    CQLRUndoManager history;
};

TEST(UndoHistory, StrokeWithoutBlocksRecordsNothing)
{
    Painting p(40, 40);
    MessageCounter messages;
    p.history.BeginBlockStep(kUndoPainting, 0);
    CStrokeContext none;
    p.history.SaveRegion(fCRect(0, 0, 20, 20), none);          // no cell navigator
    Dab(p.history, p.Map(), fCRect(50, 50, 60, 60), Paint(1)); // outside the canvas
    EXPECT_EQ(p.history.EndBlockStep(), kNoErr);
    EXPECT_EQ(messages.changed, 0);
    EXPECT_FALSE(p.history.CanUndo());
    EXPECT_FALSE(p.history.CanRedo());
    EXPECT_EQ(p.history.GetFileIndex(), -1);
}

TEST(UndoHistory, UndoRedoRestoresCellsAndFlipsTheRecord)
{
    // 37 × 21: the right and bottom blocks are partial.
    Painting p(37, 21);
    std::mt19937 random(7);
    const std::vector<CPaintCell> before = Cells(p.Map());
    p.history.BeginBlockStep(kUndoPainting, 0);
    Dab(p.history, p.Map(), fCRect(30, 14, 40, 25), Paint(3));
    Dab(p.history, p.Map(), fCRect(-4, -4, 6, 6), Paint(4));
    MessageCounter messages;
    EXPECT_EQ(p.history.EndBlockStep(), kNoErr);
    EXPECT_EQ(messages.changed, 1);
    const std::vector<CPaintCell> after = Cells(p.Map());

    // The record: header, blocks (2,0)... and trailer; block (2,1) holds its 5 × 5
    // cells packed, then zeros.
    const std::vector<uint8_t> file = ReadAll(StepPath(p.history, 0));
    ASSERT_EQ(int64_t(file.size()), p.history.GetPosition());
    int32_t kind, blocks;
    std::memcpy(&kind, file.data(), 4);
    std::memcpy(&blocks, file.data() + 8, 4);
    EXPECT_EQ(kind, kUndoPainting);
    EXPECT_EQ(blocks, 5); // (1,0) (2,0) (1,1) (2,1) and (0,0)
    EXPECT_EQ(file.size(), size_t(32 + blocks * CQLRUndoManager::kBlockBytes));
    EXPECT_EQ(std::memcmp(file.data(), file.data() + file.size() - 16, 16), 0);

    ASSERT_EQ(p.history.ApplyStep(1), kNoErr);
    EXPECT_TRUE(SameCells(Cells(p.Map()), before));
    EXPECT_FALSE(p.history.CanUndo());
    EXPECT_TRUE(p.history.CanRedo());
    EXPECT_FALSE(p.canvas.painted.empty());
    // The record now holds the painted cells: block (2,1) packed 5 wide.
    const std::vector<uint8_t> flipped = ReadAll(StepPath(p.history, 0));
    bool found = false;
    for (int32_t b = 0; b < blocks; ++b) {
        const uint8_t* block = flipped.data() + 16 + b * CQLRUndoManager::kBlockBytes;
        int32_t bx, by;
        std::memcpy(&bx, block, 4);
        std::memcpy(&by, block + 4, 4);
        if (bx != 2 || by != 1)
            continue;
        found = true;
        const CPaintCell* cells = reinterpret_cast<const CPaintCell*>(block + 8);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(std::memcmp(&cells[y * 5 + x], &after[size_t(16 + y) * 37 + 32 + x], 10), 0);
        for (int32_t i = 25; i < 256; ++i)
            EXPECT_FALSE(cells[i].CarriesPaint());
    }
    EXPECT_TRUE(found);

    ASSERT_EQ(p.history.ApplyStep(0), kNoErr);
    EXPECT_TRUE(SameCells(Cells(p.Map()), after));
    EXPECT_TRUE(p.history.CanUndo());
    EXPECT_FALSE(p.history.CanRedo());
    EXPECT_EQ(ReadAll(StepPath(p.history, 0)), file);
}

TEST(UndoHistory, AbsentTileStaysAbsent)
{
    // A block saved where no tile existed, undone after its tile was dropped again:
    // the empty cells make no tile.
    Painting p(300, 20);
    p.history.BeginBlockStep(kUndoPainting, 0);
    Dab(p.history, p.Map(), fCRect(200, 0, 210, 10), Paint(9));
    p.history.EndBlockStep();
    p.Map().DeleteTiles();
    ASSERT_EQ(p.history.ApplyStep(1), kNoErr);
    for (int32_t slot = 0; slot < p.Map().GetTileCount(); ++slot)
        EXPECT_EQ(p.Map().PeekTile(slot), nullptr);
    // The paint was dropped with the tile, so there is nothing to redo either.
    ASSERT_EQ(p.history.ApplyStep(0), kNoErr);
    EXPECT_EQ(p.Map().PeekTile(1), nullptr);
}

TEST(UndoHistory, ThroughStencilsTheScratchCellsAreMixedIn)
{
    Painting p(32, 32);
    CPaintCellMap scratch(32, 32);
    CImage8 mask(32, 32);
    const CPaintCell a = Paint(1), b = Paint(2);
    {
        CPaintCellNav layer(&p.Map());
        CPaintCellMap::FillCells(layer, a);
        CPaintCellNav other(&scratch);
        CPaintCellMap::FillCells(other, b);
        CImNav8 m(&mask);
        ASSERT_TRUE(m.IsLocked());
        for (int32_t y = 0; y < 32; ++y)
            std::memset(m.Row(y), 0, 32);
        m.Row(3)[5] = 128;
    }
    {
        CPaintCellNav layer(&p.Map());
        CPaintCellNav other(&scratch);
        CImNav8 m(&mask);
        CStrokeContext source;
        source.layerCells = &layer;
        source.scratchCells = &other;
        source.strokeMask = &m;
        p.history.BeginBlockStep(kUndoPainting, 0);
        p.history.SaveRegion(fCRect(0, 0, 8, 8), source);
    }
    p.history.EndBlockStep();
    ASSERT_EQ(p.history.ApplyStep(1), kNoErr);
    CPaintCell mixed = a;
    MixPaintCell(mixed, b, 128);
    const std::vector<CPaintCell> cells = Cells(p.Map());
    EXPECT_EQ(std::memcmp(&cells[3 * 32 + 5], &mixed, 10), 0);
    EXPECT_EQ(std::memcmp(&cells[3 * 32 + 6], &a, 10), 0);
}

// Blocks a finished stroke saved but left as they were are not written: the record
// holds the changed ones, undo and redo still give the cells before and after, and a
// step that changed nothing keeps one block and stays a step. A step recorded before
// its change keeps every block.
TEST(UndoHistory, UnchangedBlocksAreLeftOut)
{
    Painting p(64, 48);
    Dab(p.history, p.Map(), fCRect(0, 0, 64, 48), Paint(5)); // no step open: paint only
    const std::vector<CPaintCell> before = Cells(p.Map());
    CPaintCellNav nav(&p.Map());
    CStrokeContext source;
    source.layerCells = &nav;
    struct Case
    {
        fCRect changed;
        int32_t blocks;
    };
    // 12 blocks saved; the paint meets one, three or none of them.
    for (const Case& c :
         {Case{fCRect(20, 20, 28, 28), 1}, Case{fCRect(10, 40, 40, 44), 3}, Case{fCRect(0, 0, 0, 0), 1}}) {
        SCOPED_TRACE(c.blocks);
        p.history.BeginBlockStep(kUndoPainting, 0);
        p.history.SaveRegion(fCRect(0, 0, 64, 48), source);
        const std::vector<CPaintCell> start = Cells(p.Map());
        if (!c.changed.IsEmpty())
            Dab(p.history, p.Map(), c.changed, Paint(uint32_t(c.blocks) + 9));
        const int64_t position = p.history.GetPosition();
        p.history.LeaveOutUnchangedBlocks();
        ASSERT_EQ(p.history.EndBlockStep(), kNoErr);
        EXPECT_EQ(p.history.GetPosition() - position, 32 + c.blocks * CQLRUndoManager::kBlockBytes);
        const std::vector<CPaintCell> after = Cells(p.Map());
        ASSERT_TRUE(p.history.CanUndo());
        ASSERT_EQ(p.history.ApplyStep(1), kNoErr);
        EXPECT_TRUE(SameCells(Cells(p.Map()), start));
        ASSERT_EQ(p.history.ApplyStep(0), kNoErr);
        EXPECT_TRUE(SameCells(Cells(p.Map()), after));
    }
    EXPECT_FALSE(SameCells(Cells(p.Map()), before));

    p.history.BeginBlockStep(kUndoPainting, 0);
    p.history.SaveRegion(fCRect(0, 0, 64, 48), source);
    const int64_t position = p.history.GetPosition();
    ASSERT_EQ(p.history.EndBlockStep(), kNoErr);
    EXPECT_EQ(p.history.GetPosition() - position, 32 + 12 * CQLRUndoManager::kBlockBytes);
}

TEST(UndoHistory, PendingBufferGrowsWithTheStroke)
{
    Painting p(2000, 2000);
    p.history.BeginBlockStep(kUndoPainting, 0);
    Dab(p.history, p.Map(), fCRect(0, 0, 16, 16), Paint(1));
    // One block needs a small buffer, not one sized for the canvas's 15,625 blocks.
    EXPECT_LT(p.history.GetPendingCapacity(), size_t(200 * CQLRUndoManager::kBlockBytes));
    for (int32_t i = 0; i < 100; ++i)
        Dab(p.history, p.Map(), fCRect(i * 16, 100, i * 16 + 16, 116), Paint(2));
    EXPECT_GE(p.history.GetPendingCapacity(), size_t(101 * CQLRUndoManager::kBlockBytes));
    EXPECT_EQ(p.history.EndBlockStep(), kNoErr);
    ASSERT_EQ(p.history.ApplyStep(1), kNoErr);
    EXPECT_FALSE(p.Map().PeekTile(0) && !p.Map().PeekTile(0)->IsBlank());
}

TEST(UndoHistory, WalksAcrossStepFilesBothWays)
{
    Painting p(64, 64);
    p.history.SetFileThreshold(6000);
    std::mt19937 random(11);
    std::vector<std::vector<CPaintCell>> states{Cells(p.Map())};
    for (int32_t i = 0; i < 12; ++i)
        states.push_back(p.Stroke(random, 2, 6));
    ASSERT_GE(p.history.GetFileCount(), 4);
    for (int32_t i = 0; i < p.history.GetFileCount(); ++i)
        EXPECT_LE(p.history.GetFileEnd(i), 6000 + 32 + 8 * CQLRUndoManager::kBlockBytes);
    for (int32_t i = 12; i > 0; --i) {
        ASSERT_TRUE(p.history.CanUndo());
        ASSERT_EQ(p.history.ApplyStep(1), kNoErr);
        ASSERT_TRUE(SameCells(Cells(p.Map()), states[size_t(i - 1)])) << i;
    }
    EXPECT_FALSE(p.history.CanUndo());
    for (int32_t i = 1; i <= 12; ++i) {
        ASSERT_TRUE(p.history.CanRedo());
        ASSERT_EQ(p.history.ApplyStep(0), kNoErr);
        ASSERT_TRUE(SameCells(Cells(p.Map()), states[size_t(i)])) << i;
    }
    EXPECT_FALSE(p.history.CanRedo());

    // Undo back into an earlier file, then a new step: the later files go, and the
    // old records after the point are never replayed.
    for (int32_t i = 0; i < 8; ++i)
        p.history.ApplyStep(1);
    const int32_t files = p.history.GetFileCount();
    const std::string last = StepPath(p.history, files - 1);
    p.history.BeginBlockStep(kUndoPainting, 0);
    Dab(p.history, p.Map(), fCRect(20, 20, 24, 24), Paint(77));
    p.history.EndBlockStep();
    const std::vector<CPaintCell> fresh = Cells(p.Map());
    EXPECT_LT(p.history.GetFileCount(), files);
    EXPECT_FALSE(Exists(last));
    EXPECT_FALSE(p.history.CanRedo());
    p.history.ApplyStep(1);
    EXPECT_TRUE(SameCells(Cells(p.Map()), states[4]));
    p.history.ApplyStep(0);
    EXPECT_TRUE(SameCells(Cells(p.Map()), fresh));
    EXPECT_FALSE(p.history.CanRedo());
}

TEST(UndoHistory, RedoIsOffWhilePropertiesArePending)
{
    Painting p(32, 32);
    std::mt19937 random(3);
    p.Stroke(random, 1, 8);
    p.history.ApplyStep(1);
    ASSERT_TRUE(p.history.CanRedo());
    p.history.BeginPropertyStep(0, p.canvas.layers.data(), 1);
    EXPECT_FALSE(p.history.CanRedo());
    EXPECT_TRUE(p.history.CanUndo());
    // The same index again takes the pending step back.
    p.history.BeginPropertyStep(0, p.canvas.layers.data(), 1);
    EXPECT_EQ(p.history.GetPendingProperty(), -2);
    EXPECT_TRUE(p.history.CanRedo());
}

TEST(UndoHistory, DamagedRecordsEndTheWalk)
{
    struct Case
    {
        const char* name;
        int64_t offset; // from the file's end
        int64_t value;  // written as 64 bits over the trailer's length
    } cases[] = {
        {"no blocks", 8, 0},
        {"more blocks than the canvas", 8, 1000000},
        {"negative", 8, -5},
    };
    for (const Case& c : cases) {
        Painting p(32, 32);
        std::mt19937 random(5);
        p.Stroke(random, 2, 8);
        const std::vector<CPaintCell> painted = Cells(p.Map());
        const std::string path = StepPath(p.history, 0);
        {
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(p.history.GetPosition() - c.offset);
            f.write(reinterpret_cast<const char*>(&c.value), 8);
        }
        EXPECT_EQ(p.history.ApplyStep(1), kNoErr) << c.name;
        EXPECT_TRUE(SameCells(Cells(p.Map()), painted)) << c.name;
        EXPECT_FALSE(p.history.CanUndo()) << c.name;
    }
}

TEST(UndoHistory, PrivateFolderAndFiles)
{
    std::string folder;
    {
        Painting p(32, 32);
        std::mt19937 random(1);
        p.Stroke(random, 1, 8);
        folder = Utf8(p.history.GetFolderPath());
        EXPECT_EQ(folder.rfind(RuntimeBase() + "/velmora-run-", 0), 0u);
        EXPECT_EQ(FileMode(folder), 0700);
        const std::string first = StepPath(p.history, 0);
        EXPECT_EQ(FileMode(first), 0600);
        p.history.Clear();
        EXPECT_FALSE(Exists(first));
        p.history.SetSize(32, 32);
        p.Stroke(random, 1, 8);
        EXPECT_EQ(FileMode(StepPath(p.history, 0)), 0600);
    }
    // The history's end deletes its files; the folder stays for the run.
    std::string entries;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                entries += std::string(e->d_name) + " ";
        closedir(d);
    }
    EXPECT_EQ(entries, "");
}

TEST(UndoHistory, RunFolderGoesAtExitAndStaleOnesAtStart)
{
    RuntimeBase();
    // A child that records a step and exits normally leaves nothing behind.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    if (child == 0) {
        platform::ResetRunFolder();
        {
            Painting p(32, 32);
            std::mt19937 random(1);
            p.Stroke(random, 1, 8);
            const std::string folder = Utf8(p.history.GetFolderPath()) + "\n";
            if (write(pipeFds[1], folder.data(), folder.size()) < 0)
                _exit(2);
            // A step file of a history still alive at exit goes with the folder.
            std::u16string left = p.history.GetFolderPath().GetText();
            platform::CreatePrivateFile(left + u"/VLUleft00.tmp");
        }
        exit(0);
    }
    close(pipeFds[1]);
    char buffer[512] = {};
    const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer) - 1);
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    ASSERT_GT(n, 1);
    const std::string childFolder(buffer, size_t(n - 1));
    EXPECT_FALSE(Exists(childFolder));

    // A folder of a process that is gone, with a file in it, is removed at start-up.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string stale = RuntimeBase() + "/velmora-run-" + std::to_string(gone) + "-abcdef";
    ASSERT_EQ(mkdir(stale.c_str(), 0700), 0);
    std::ofstream(stale + "/VLU123456.tmp") << "old";
    const std::string other = RuntimeBase() + "/velmora-notours-" + std::to_string(gone);
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    platform::ResetRunFolder();
    std::u16string path;
    ASSERT_TRUE(platform::FindRunFolder(path));
    EXPECT_FALSE(Exists(stale));
    EXPECT_TRUE(Exists(other));
    rmdir(other.c_str());
}

TEST(UndoHistory, FullDiskTakesTheStrokeBack)
{
    RuntimeBase();
    // In a child: files may not grow past 40,000 bytes, as on a full disk.
    ExpectChildPasses([&] {
        // The child shares the parent's run folder: its history goes before _exit, or
        // its step files would stay there for the parent's later tests.
        int code = 0;
        {
            CapturedAlerts alerts;
            Painting p(256, 256);
            std::mt19937 random(2);
            const std::vector<CPaintCell> first = p.Stroke(random, 2, 10);
            struct rlimit limit = {40000, RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(3);
            p.history.BeginBlockStep(kUndoPainting, 0);
            Dab(p.history, p.Map(), fCRect(0, 0, 256, 100), Paint(5)); // 100 blocks, 257 KB
            CRegion restored;
            const error err = p.history.EndBlockStep(&restored);
            if (err != kErrStreamReadWrite)
                code |= 4;
            if (!SameCells(Cells(p.Map()), first))
                code |= 8;
            if (restored.GetBounds() != fCRect(0, 0, 256, 112))
                code |= 16;
            // The canvas drew the cells again where they were put back; the painter was told.
            if (p.canvas.painted.empty() || alerts.count != 1)
                code |= 32;
            // The history still walks: the first stroke undoes.
            p.history.ApplyStep(1);
            if (p.history.CanUndo())
                code |= 64;
        }
        return code;
    });
}

TEST(UndoHistory, FullDiskKeepsNoPartOfALayerStep)
{
    RuntimeBase();
    ExpectChildPasses([&] {
        int code = 0;
        {
            CapturedAlerts alerts;
            Painting p(128, 128);
            const std::vector<CPaintCell> blank = Cells(p.Map());
            std::mt19937 random(4);
            const std::vector<CPaintCell> first = p.Stroke(random, 3, 20);
            const int64_t end = p.history.GetPosition();
            struct rlimit limit = {rlim_t(end + 20), RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(3);
            // A property step that does not fit: not kept, and the steps before it
            // still hold, as properties move no layer and no cell.
            if (p.history.RecordLayerProperties(0, p.canvas.layers.data(), 1) != kErrStreamReadWrite)
                code |= 4;
            if (p.history.GetFileEnd(0) != end || p.history.GetPosition() != end || !p.history.CanUndo())
                code |= 8;
            p.history.ApplyStep(1);
            if (!SameCells(Cells(p.Map()), blank))
                code |= 16;
            p.history.ApplyStep(0);
            if (!SameCells(Cells(p.Map()), first))
                code |= 32;
            // A layer removal that does not fit: the caller removes the layer all the
            // same, so the stroke's step, which names layer 0, is dropped with the rest.
            if (p.history.RecordLayerRemoval(0, p.canvas.layers[0], nullptr) != kErrStreamReadWrite)
                code |= 64;
            if (p.history.CanUndo() || p.history.CanRedo() || p.history.GetFileCount() != 0)
                code |= 128;
            if (alerts.count != 2)
                code |= 256;
        }
        return code;
    });
}

// Steps the painter has made but the history writes only later: an undo with the
// folder full takes back that step or nothing, never the stroke before it.
TEST(UndoHistory, FullDiskUndoNeverPassesAPendingStep)
{
    RuntimeBase();
    struct Case
    {
        const char* name;
        void (*make)(Painting&); // the pending step, with its change made
        bool taken;              // a stroke, taken back once it ends; else the layer hidden
    };
    const Case cases[] = {
        {"a layer hidden",
         [](Painting& p) {
             p.history.BeginPropertyStep(0, p.canvas.layers.data(), 1);
             p.canvas.layers[0]->SetVisible(false);
         },
         false},
        {"every layer's properties",
         [](Painting& p) {
             p.history.BeginPropertyStep(-1, p.canvas.layers.data(), 1);
             p.canvas.layers[0]->SetVisible(false);
         },
         false},
        {"a stroke still open",
         [](Painting& p) {
             p.history.BeginBlockStep(kUndoPainting, 0);
             Dab(p.history, p.Map(), fCRect(0, 0, 128, 128), Paint(9));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectChildPasses([&] {
            int code = 0;
            {
                CapturedAlerts alerts;
                Painting p(128, 128);
                const std::vector<CPaintCell> blank = Cells(p.Map());
                std::mt19937 random(5);
                const std::vector<CPaintCell> first = p.Stroke(random, 3, 20);
                c.make(p);
                const std::vector<CPaintCell> pending = Cells(p.Map());
                struct rlimit limit = {rlim_t(p.history.GetPosition() + 20), RLIM_INFINITY};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    _exit(3);
                if (p.history.ApplyStep(1) == kNoErr)
                    code |= 4;
                // Nothing was taken back: the stroke before stays, and so does the change.
                if (!SameCells(Cells(p.Map()), pending) || p.canvas.layers[0]->IsVisible() != c.taken)
                    code |= 8;
                p.history.EndBlockStep();
                if (!SameCells(Cells(p.Map()), c.taken ? first : pending))
                    code |= 16;
                // The painter heard why (once), and the history before still walks.
                if (alerts.count != 1)
                    code |= 32;
                if (p.history.ApplyStep(1) != kNoErr || !SameCells(Cells(p.Map()), blank))
                    code |= 64;
            }
            return code;
        });
    }
}

// The alert says why the undo files could not be written where the system tells,
// and names a full disk only when the disk is full.
TEST(UndoHistory, UnwrittenStepSaysWhy)
{
    RuntimeBase();
    struct Case
    {
        const char* name;
        bool (*block)(const std::string& folder); // in the child
        const char16_t* cause;                    // null: none named
    };
    const Case cases[] = {
        {"read-only folder",
         [](const std::string& folder) {
             // Root gives up passing over modes, so the mode holds for it too.
             __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
             __user_cap_data_struct caps[2] = {};
             if (syscall(SYS_capget, &header, caps) != 0)
                 return false;
             caps[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
             return syscall(SYS_capset, &header, caps) == 0 && chmod(folder.c_str(), 0500) == 0;
         },
         u"FOLDER-READ-ONLY"},
        {"files limited in size on a disk with room",
         [](const std::string&) {
             struct rlimit limit = {40000, RLIM_INFINITY};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectChildPasses([&] {
            int code = 0;
            {
                TempFolder temp;
                layertest::PaperResources texts{temp.Path(),
                                                {{3000002420, u"TAKEN-BACK"},
                                                 {3000002423, u"DISK-FULL"},
                                                 {3000002424, u"DISK-READ-ONLY"},
                                                 {3000002425, u"FOLDER-READ-ONLY"},
                                                 {3000002426, u"NOT-ALLOWED"}}};
                CapturedAlerts alerts;
                Painting p(256, 256);
                const std::string folder = Utf8(p.history.GetFolderPath());
                struct stat was;
                if (stat(folder.c_str(), &was) != 0 || !c.block(folder))
                    _exit(3);
                p.history.BeginBlockStep(kUndoPainting, 0);
                Dab(p.history, p.Map(), fCRect(0, 0, 256, 100), Paint(5)); // 257 KB
                if (p.history.EndBlockStep() != kErrStreamReadWrite)
                    code |= 4;
                if (alerts.count != 1 || !alerts.Saw(u"TAKEN-BACK"))
                    code |= 8;
                for (const char16_t* cause :
                     {u"DISK-FULL", u"DISK-READ-ONLY", u"FOLDER-READ-ONLY", u"NOT-ALLOWED"})
                    if (alerts.Saw(cause) != (c.cause && std::u16string(cause) == c.cause))
                        code |= 16;
                // The run folder is the parent's too.
                if (chmod(folder.c_str(), was.st_mode & 07777) != 0)
                    code |= 32;
            }
            return code;
        });
    }
    // A record larger than the room left on the disk is a full disk; a folder that
    // takes a new file and its bytes gives no cause.
    std::u16string folder;
    ASSERT_TRUE(platform::FindRunFolder(folder));
    EXPECT_EQ(platform::FindWriteProblem(folder, INT64_MAX), platform::WriteProblem::kDiskFull);
    EXPECT_EQ(platform::FindWriteProblem(folder, 1), platform::WriteProblem::kUnknown);
}

// A step recorded before the change that waits on it (StepBeforeChange), of each kind
// with a payload, with allocations failing at every point in turn on a history that
// begins a file for each step: every failure is the caller's to tell and leaves the
// history as it was (the stroke before undoes and redoes, nothing else waits), until
// the step is recorded. The steps whose failure the history tells of without dropping
// the steps before (properties, stencils) keep them so too without the wait.
TEST(UndoHistory, AFailedStepLeavesTheStepsBeforeItKeeps)
{
    using Record = error (*)(CQLRUndoManager&, TestCanvas&);
    struct Kind
    {
        const char* name;
        Record record;
        bool keepsOthers; // kept without the wait as well
    };
    static const sLayerTransform kMoved{0.1f, 2.0f, fCRPoint(3, 4)};
    // The canvas: 0 painted, 1 end marker, 2 paint, 3 the group's header.
    const Kind kinds[] = {
        {"layer with content",
         [](CQLRUndoManager& h, TestCanvas& c) { return h.RecordLayer(c.layers[0], 0); }, false},
        {"layer removed",
         [](CQLRUndoManager& h, TestCanvas& c) { return h.RecordLayerRemoval(0, c.layers[0], nullptr); },
         false},
        {"layer moved",
         [](CQLRUndoManager& h, TestCanvas&) {
             const int32_t pair[2] = {0, 2};
             return h.RecordLayerMove(pair);
         },
         false},
        {"layers merged",
         [](CQLRUndoManager& h, TestCanvas& c) {
             const int32_t pair[2] = {2, 0};
             return h.RecordLayerMerge(pair, c.layers[2], c.layers[0], nullptr);
         },
         false},
        {"step 6",
         [](CQLRUndoManager& h, TestCanvas&) {
             const int32_t pair[2] = {0, 1};
             return h.RecordStep6(pair);
         },
         false},
        {"flattened",
         [](CQLRUndoManager& h, TestCanvas& c) { return h.RecordLayerList(c.layers.data(), 4, nullptr); },
         false},
        {"canvas resized",
         [](CQLRUndoManager& h, TestCanvas& c) {
             return h.RecordCanvasResize(c.layers.data(), 4, sCanvasResizeRecord{}, nullptr);
         },
         false},
        {"group merged",
         [](CQLRUndoManager& h, TestCanvas& c) {
             int32_t pair[2] = {3, 1};
             return h.RecordLayerSpan(pair, c.layers.data(), 4, nullptr);
         },
         false},
        {"group transformed",
         [](CQLRUndoManager& h, TestCanvas& c) {
             return h.RecordGroupTransform(c.layers.data(), 4, 3, kMoved, nullptr);
         },
         false},
        {"painting transformed",
         [](CQLRUndoManager& h, TestCanvas& c) {
             return h.RecordLayersTransform(c.layers.data(), 4, -1, kMoved, nullptr);
         },
         false},
        {"group added", [](CQLRUndoManager& h, TestCanvas&) { return h.RecordLayerAdded(1, 1); }, false},
        {"group removed",
         [](CQLRUndoManager& h, TestCanvas& c) {
             return h.RecordLayerRange(3, 1, c.layers.data(), 4, nullptr);
         },
         false},
        {"properties",
         [](CQLRUndoManager& h, TestCanvas& c) { return h.RecordLayerProperties(-1, c.layers.data(), 4); },
         true},
        {"stencils changed", [](CQLRUndoManager& h, TestCanvas&) { return h.RecordFriskets(0xFFFFFFFFu, 0); },
         true},
        {"stencil added", [](CQLRUndoManager& h, TestCanvas&) { return h.RecordFrisket(101); }, true},
        {"stencil from a source", [](CQLRUndoManager& h, TestCanvas&) { return h.RecordFrisketRef(101, 2); },
         true},
    };
    for (const Kind& kind : kinds)
        for (const bool waits : {true, false}) {
            if (!waits && !kind.keepsOthers)
                continue;
            SCOPED_TRACE(std::string(kind.name) + (waits ? ", the change waits" : ", the change is made"));
            CapturedAlerts alerts;
            Painting p(64, 48);
            p.canvas.layers.push_back(p.canvas.Make(kLayerKindGroupEnd));
            p.canvas.layers.push_back(p.canvas.Make(kLayerKindPaint));
            p.canvas.layers.push_back(p.canvas.Make(kLayerKindGroupOpen));
            p.canvas.stencils.emplace_back(101, std::vector<uint8_t>(300, 7));
            const std::vector<CPaintCell> blank = Cells(p.Map());
            std::mt19937 random(6);
            const std::vector<CPaintCell> stroked = p.Stroke(random, 4, 12);
            p.history.SetFileThreshold(0);
            int32_t failures = 0;
            bool recorded = false;
            for (int64_t granted = 0; !recorded && granted < 2000; ++granted) {
                SCOPED_TRACE(granted);
                const int told = alerts.count;
                error err = kNoErr;
                bool failed = false;
                {
                    FailingAllocations failing(granted);
                    if (waits) {
                        const CQLRUndoManager::StepBeforeChange first(p.history);
                        err = kind.record(p.history, p.canvas);
                        failed = first.Failed();
                    } else {
                        err = kind.record(p.history, p.canvas);
                        failed = err != kNoErr;
                    }
                }
                if (!failed) {
                    EXPECT_EQ(err, kNoErr);
                    recorded = true;
                    continue;
                }
                ++failures;
                EXPECT_NE(err, kNoErr);
                if (waits) {
                    EXPECT_EQ(alerts.count, told) << "the history told of a change not made";
                }
                ASSERT_EQ(p.history.ApplyStep(1), kNoErr);
                EXPECT_TRUE(SameCells(Cells(p.Map()), blank)) << "the stroke before is lost";
                EXPECT_FALSE(p.history.CanUndo()) << "a failed step is kept";
                ASSERT_EQ(p.history.ApplyStep(0), kNoErr);
                EXPECT_TRUE(SameCells(Cells(p.Map()), stroked)) << "redo of the stroke";
                EXPECT_FALSE(p.history.CanRedo()) << "a failed step waits for redo";
            }
            EXPECT_TRUE(recorded);
            EXPECT_GT(failures, 2);
            EXPECT_TRUE(p.history.CanUndo());
            p.history.Clear();
        }
}

} // namespace
