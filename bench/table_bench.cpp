// The table widget: 1,000 one-pixel scrolls of a 400 x 600 view over 10,000 rows,
// against rendering the whole view with RenderRect at every step; and sorting 10,000
// rows by their text against std::sort with the same comparison.
#include <algorithm>
#include <string>
#include <vector>

#include "Fennik/Files/CResourcePool.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Text/fCFont.h"
#include "Fennik/Widgets/CTableWidget.h"
#include "bench/BenchSupport.h"
#include "platform/FontLibrary.h"

namespace {

// Must exist on the machine that runs this; Setup loads it under the name "Helvetica".
const char* const kFontPath = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
constexpr int32_t kRows = 10000;
constexpr int32_t kSteps = 1000;

// Only the font list of the application is needed.
class BenchResources : public fCResourceServices
{
public:
    // Registers this object as the global resource provider. As a member of sTextSetup it is built
    // before that constructor's body, so gResources is set by the time the font is created.
    BenchResources() { gResources = this; }
    ~BenchResources()
    {
        // Empties the pools while gResources still points here, so a lookup made during deletion
        // still finds this object.
        for (CResourcePool& pool : mPools)
            pool.DeleteAll();
        gResources = nullptr;
    }
    fCStream* GetResourceStream() override { return nullptr; }
    CResourceIndex* GetResourceIndex() override { return nullptr; }
    fCStringTable* GetStringTable() override { return nullptr; }
    CResourcePool* GetResourcePool(int32_t pool) override
    {
        // Valid pools are 0 to 5. Any other number gives null, which the two finders below turn
        // into "not found".
        return pool >= 0 && pool < 6 ? &mPools[pool] : nullptr;
    }
    fCResourceObject* FindResourceByID(int32_t pool, int32_t id) override
    {
        CResourcePool* p = GetResourcePool(pool);
        return p ? p->FindByID(id) : nullptr;
    }
    fCResourceObject* FindResourceByName(int32_t pool, const fCString& name) override
    {
        CResourcePool* p = GetResourcePool(pool);
        return p ? p->FindByName(name) : nullptr;
    }
    CResourcePool mPools[6];
};

struct sTextSetup
{
    sTextSetup()
    {
        platform::StartFontLibrary();
        fCFont::CreateFromFile(fCString(kFontPath), fCString(u"Helvetica"), 0);
    }
    BenchResources resources;
};

sTextSetup& Setup()
{
    // Built on the first call and kept until exit, so the font is loaded once however many
    // benchmarks run.
    static sTextSetup setup;
    return setup;
}

// A table whose offset and row order the benchmark may set directly.
class CBenchTable : public CTableWidget
{
public:
    // Sets the offset only and draws nothing, so the RenderRect that follows does all the work
    // being timed.
    void SetOffset(int32_t offset) { mYOffset = offset; }
    // Fisher-Yates: position i swaps with one in 0 to i, so i = 2 draws from 0, 1 and 2. Only row
    // pointers move. The seed is a copy, so the caller's value stays as it was.
    void Shuffle(uint64_t seed)
    {
        for (int32_t i = mRows.count - 1; i > 0; --i)
            std::swap(mRows[i], mRows[int32_t(Next(seed) % uint32_t(i + 1))]);
    }
    fCArray<CTableRow*>& Rows() { return mRows; }
};

// Gives 3 to 10 letters, the first a capital about half the time. The seed is a reference, so
// successive words continue one sequence.
std::string Word(uint64_t& seed)
{
    std::string word;
    const int32_t length = 3 + int32_t(Next(seed) % 8);
    for (int32_t i = 0; i < length; ++i)
        word += char((i == 0 && Next(seed) % 2 ? 'A' : 'a') + Next(seed) % 26);
    return word;
}

// 10,000 rows of a text column and a number column in a 400 x 600 view (when sized).
void FillTable(CBenchTable& table, bool sized)
{
    Setup();
    if (sized)
        table.SetSize(400, 600, 0);
    // The two columns, 300 and 100 wide, fill the 400 pixel view exactly.
    table.SetColumnWidth(0, 300, 0);
    table.AddColumn(100, 1, 0);
    // A fixed seed gives each benchmark the same rows.
    uint64_t seed = 11;
    for (int32_t i = 0; i < kRows; ++i) {
        table.AddRow(0);
        table.SetCellText(i, 0, fCString((Word(seed) + " " + Word(seed)).c_str()), 0);
        table.SetCellText(i, 1, fCString(std::to_string(Next(seed) % 100000).c_str()), 0);
    }
    table.VScrollTo(0, 0);
}

void BM_TableScrollOnePixel(benchmark::State& state)
{
    CBenchTable table;
    FillTable(table, true);
    // Flips after each pass, so the offset runs from 0 to 1,000 and back instead of drifting to
    // the end of the table.
    bool down = true;
    for (auto _ : state) {
        for (int32_t i = 0; i < kSteps; ++i)
            down ? table.VScrollDownOnePixel(0) : table.VScrollUpOnePixel(0);
        down = !down;
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

void BM_TableFullRender(benchmark::State& state)
{
    CBenchTable table;
    FillTable(table, true);
    for (auto _ : state)
        for (int32_t i = 0; i < kSteps; ++i) {
            // Visits offsets 1 to 1,000, the same ones a downward scrolling pass goes through.
            table.SetOffset(i + 1);
            table.RenderRect(fCRect(0, 0, 400, 600));
        }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

void BM_TableSort(benchmark::State& state)
{
    CBenchTable table;
    FillTable(table, false);
    uint64_t seed = 3;
    for (auto _ : state) {
        // The shuffle is untimed. Without it, each sort after the first would be given rows
        // already in order.
        state.PauseTiming();
        table.Shuffle(seed++);
        state.ResumeTiming();
        table.SortRows(0, 0, 1, 0);
    }
}

void BM_StdSortRows(benchmark::State& state)
{
    CBenchTable table;
    FillTable(table, false);
    table.SortRows(0, 0, 1, 0); // sets the sort column and direction the comparison reads
    // Starts from the same seed as BM_TableSort, so both sorts go through the same series of
    // shuffles.
    uint64_t seed = 3;
    for (auto _ : state) {
        state.PauseTiming();
        table.Shuffle(seed++);
        state.ResumeTiming();
        // A reference, so std::sort reorders the table's own row list.
        fCArray<CTableRow*>& rows = table.Rows();
        // std::sort needs a strict "less than", so the three-way result is tested with < 0 and
        // equal texts give false.
        std::sort(rows.begin(), rows.end(), [&table](CTableRow* a, CTableRow* b) {
            return CTableWidget::CompareTextCells(a, b, &table) < 0;
        });
    }
}

} // namespace

BENCHMARK(BM_TableScrollOnePixel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableFullRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortRows)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Each pair names our benchmark first and its peer second. The strings must match the
    // registered function names.
    return RunBenchmarksWithRatios(
        argc, argv, {{"BM_TableScrollOnePixel", "BM_TableFullRender"}, {"BM_TableSort", "BM_StdSortRows"}});
}
