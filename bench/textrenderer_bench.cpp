// The text renderer against a plain FreeType loop that loads, renders and blits every
// glyph without a cache, on the same face (Nimbus Sans regular) at the same size:
// labels of 20 characters drawn into a 32-bit picture, a 50 KB text wrapped and laid
// out at width 400 (the peer measures the same text once), alone and with the label
// drawing run before it, and the caret positions of 1,000 characters.
#include <algorithm>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Fennik/Files/CResourcePool.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "Fennik/Text/CTextRenderer.h"
#include "Fennik/Text/TextGammaTables.h"
#include "Fennik/Text/fCFont.h"
#include "bench/BenchSupport.h"
#include "platform/FontLibrary.h"

namespace {

const char* const kFontPath = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
// Used for our renderer and for plain FreeType alike; the comparison holds only while both draw at
// one size.
constexpr int32_t kPixels = 16;
constexpr int32_t kLabels = 10000;
constexpr int32_t kLabelLength = 20;

// Only the font list of the application is needed.
class BenchResources : public fCResourceServices
{
public:
    // Makes this object the global resource provider, which has to happen before the font is
    // created.
    BenchResources() { gResources = this; }
    ~BenchResources()
    {
        // The pools are emptied before gResources is cleared, so objects being deleted can still
        // reach their provider.
        for (CResourcePool& pool : mPools)
            pool.DeleteAll();
        gResources = nullptr;
    }
    fCStream* GetResourceStream() override { return nullptr; }
    CResourceIndex* GetResourceIndex() override { return nullptr; }
    fCStringTable* GetStringTable() override { return nullptr; }
    CResourcePool* GetResourcePool(int32_t pool) override
    {
        // Numbers outside 0 to 5 give null, and the finders then report nothing found.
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

// The font library, the font list and "Helvetica" for the process.
struct sTextSetup
{
    sTextSetup()
    {
        // The library starts before the font is created from its file. The resources member
        // already exists here, since members are built before the constructor body.
        platform::StartFontLibrary();
        fCFont::CreateFromFile(fCString(kFontPath), fCString(u"Helvetica"), 0);
    }
    BenchResources resources;
};

sTextSetup& Setup()
{
    // Benchmarks call Setup before Renderer. Statics are destroyed in reverse order of
    // construction, so the renderer goes before the font and the pools.
    static sTextSetup setup;
    return setup;
}

// Words of 2 to 9 letters and spaces, from a fixed sequence.
std::u16string Words(size_t units, uint64_t seed)
{
    std::u16string text;
    while (text.size() < units) {
        // A remainder of 0 to 7 plus 2 gives the word length. The size checks below cut the last
        // word short, so the text has exactly the requested number of units.
        const uint32_t length = 2 + Next(seed) % 8;
        for (uint32_t i = 0; i < length && text.size() < units; ++i)
            text += char16_t((Next(seed) % 2 ? u'a' : u'A') + Next(seed) % 26);
        if (text.size() < units)
            text += u' ';
    }
    return text;
}

std::vector<std::u16string> Labels()
{
    std::vector<std::u16string> labels;
    // Each label has its own seed, 1 for the first and 7920 for the second, so the texts vary but
    // are the same in every run.
    for (int32_t i = 0; i < kLabels; ++i)
        labels.push_back(Words(kLabelLength, uint64_t(i) * 7919 + 1));
    return labels;
}

CTextRenderer& Renderer()
{
    // One renderer serves all the benchmarks, so a setting changed by one stays for the next.
    // Whoever turns on mWordWrap must turn it off again.
    static CTextRenderer renderer;
    renderer.mFontPixelHeight = kPixels;
    return renderer;
}

// The peer: FreeType alone, every glyph loaded and rendered each time.
struct sPlainFreeType
{
    sPlainFreeType()
    {
        FT_Init_FreeType(&library);
        FT_New_Face(library, kFontPath, 0, &face);
        // A width of 0 means the same as the height, so this asks for 16 by 16 pixels.
        FT_Set_Pixel_Sizes(face, 0, kPixels);
    }
    ~sPlainFreeType()
    {
        // The face goes first, because closing the library also frees the faces it still owns.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    // Draws a line with the coverage through the dark table as alpha (write mode).
    void DrawLine(const std::u16string& text, CImNav& nav, int32_t x, int32_t baseline)
    {
        // The pen counts in 1/64 pixel, FreeType's unit for advances, so x = 2 starts at 128.
        int64_t pen = int64_t(x) * 64;
        for (char16_t c : text) {
            const FT_UInt glyph = FT_Get_Char_Index(face, c);
            // A character the font lacks, or one that fails to load, is skipped and doesn't move
            // the pen.
            if (!glyph || FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0)
                continue;
            if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                const FT_Bitmap& b = face->glyph->bitmap;
                // The shift drops the fraction of the pen: 698 gives pixel 10. bitmap_left then
                // adds the glyph's own side offset.
                const int32_t left = int32_t(pen >> 6) + face->glyph->bitmap_left;
                // bitmap_top counts upwards from the baseline while rows count downwards, so
                // baseline 18 and a top of 12 start at row 6.
                const int32_t top = baseline - face->glyph->bitmap_top;
                for (int32_t r = 0; r < int32_t(b.rows); ++r) {
                    const int32_t y = top + r;
                    // Rows outside the picture are skipped here and columns below, so text may run
                    // past any edge.
                    if (y < 0 || y >= nav.mHeight)
                        continue;
                    CPixel* row = nav.Row(y);
                    for (int32_t col = 0; col < int32_t(b.width); ++col) {
                        const int32_t px = left + col;
                        // Rows of the bitmap are pitch bytes apart, which can be more than its
                        // width.
                        const uint32_t cov = gTextGammaDark.value[b.buffer[r * b.pitch + col]];
                        // Writes only where the new coverage exceeds the alpha already there, so
                        // where glyphs overlap the stronger value stays. The pixel is black with
                        // the coverage as alpha.
                        if (px >= 0 && px < nav.mWidth && (row[px].value >> 24) < cov)
                            row[px] = CPixel(cov << 24);
                    }
                }
            }
            // Moves on even if rendering failed, since the advance comes from loading the glyph.
            pen += face->glyph->advance.x;
        }
    }

    // The advances of a text summed, each glyph loaded.
    int64_t Measure(const std::u16string& text, std::vector<int32_t>* positions = nullptr)
    {
        int64_t pen = 0;
        for (char16_t c : text) {
            const FT_UInt glyph = FT_Get_Char_Index(face, c);
            // A missing glyph adds no width but still gets a position below, so positions has one
            // entry per character.
            if (glyph && FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) == 0)
                pen += face->glyph->advance.x;
            // Adding 32 rounds to the nearest pixel: a pen of 95 gives 1 and 96 gives 2. Each
            // entry is the place after its character, and entries are appended to what the vector
            // holds.
            if (positions)
                positions->push_back(int32_t((pen + 32) >> 6));
        }
        return pen;
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

void BM_RendererLabels(benchmark::State& state)
{
    Setup();
    const std::vector<std::u16string> labels = Labels();
    CTextRenderer& r = Renderer();
    platform::FontFace* face = nullptr;
    // Fetched once ahead of the loop, after Renderer has set the pixel height.
    r.GetFace(&face);
    CImage image(200, 24);
    for (auto _ : state) {
        for (const std::u16string& label : labels)
            r.DrawLine(face, label.c_str(), &image, 2.0f, 2.0f, 0, 0, 0);
        // Makes the compiler treat the pixels as read, so the drawing can't be removed.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}

void BM_FreeTypeLabels(benchmark::State& state)
{
    const std::vector<std::u16string> labels = Labels();
    sPlainFreeType ft;
    CImage image(200, 24);
    CImNav nav(&image);
    for (auto _ : state) {
        // Each label starts at x = 2 with its baseline at row 18 of the 24 row picture.
        for (const std::u16string& label : labels)
            ft.DrawLine(label, nav, 2, 18);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}

const std::u16string& FiftyKB()
{
    // Made once and shared, so the wrapping benchmarks and their peer work on the same 51,200
    // characters.
    static const std::u16string text = Words(50 * 1024, 42);
    return text;
}

void BM_RendererWrapLayout(benchmark::State& state)
{
    Setup();
    CTextRenderer& r = Renderer();
    // Needed for the layout to break lines; it goes back to 0 after the loop because the renderer
    // is shared.
    r.mWordWrap = 1;
    const fCString text(FiftyKB().c_str());
    CImage image(400, 10);
    for (auto _ : state) {
        r.Layout(text, &image, 1);
        benchmark::ClobberMemory();
    }
    r.mWordWrap = 0;
    // Reported here and in the run after labels, so the two layouts of the same text can be
    // compared.
    state.counters["height"] = image.GetHeight();
}

// The same wrap with the label drawing run before each pass in the same process
// (untimed): whatever the labels leave behind (the glyph cache filled, the heap, the
// processor's caches) is there when the wrap runs.
void BM_RendererWrapAfterLabels(benchmark::State& state)
{
    Setup();
    const std::vector<std::u16string> labels = Labels();
    CTextRenderer& r = Renderer();
    platform::FontFace* face = nullptr;
    r.GetFace(&face);
    CImage labelImage(200, 24);
    const fCString text(FiftyKB().c_str());
    CImage image(400, 10);
    for (auto _ : state) {
        // Only Layout is timed. Wrapping is switched on after the labels are drawn and off again
        // before the next pass, so the labels are drawn without it, as in BM_RendererLabels.
        state.PauseTiming();
        for (const std::u16string& label : labels)
            r.DrawLine(face, label.c_str(), &labelImage, 2.0f, 2.0f, 0, 0, 0);
        r.mWordWrap = 1;
        state.ResumeTiming();
        r.Layout(text, &image, 1);
        benchmark::ClobberMemory();
        state.PauseTiming();
        r.mWordWrap = 0;
        // The clock has to be running again when the pass ends, so each pause has its matching
        // resume.
        state.ResumeTiming();
    }
    state.counters["height"] = image.GetHeight();
}

// Only sums advances and breaks no lines. It is the peer of both wrapping benchmarks.
void BM_FreeTypeMeasure(benchmark::State& state)
{
    sPlainFreeType ft;
    for (auto _ : state)
        benchmark::DoNotOptimize(ft.Measure(FiftyKB()));
}

void BM_RendererCharPositions(benchmark::State& state)
{
    Setup();
    CTextRenderer& r = Renderer();
    // Length 1,000 and seed 7 match the FreeType version below, so both place the same characters.
    const fCString text(Words(1000, 7).c_str());
    std::vector<int32_t> positions;
    for (auto _ : state) {
        r.GetCharPositions(text, positions, 0);
        benchmark::DoNotOptimize(positions.data());
    }
}

void BM_FreeTypeCharPositions(benchmark::State& state)
{
    sPlainFreeType ft;
    const std::u16string text = Words(1000, 7);
    std::vector<int32_t> positions;
    for (auto _ : state) {
        // Measure appends, so without this the list would grow by 1,000 entries each pass.
        // Clearing keeps the capacity, so later passes don't allocate.
        positions.clear();
        ft.Measure(text, &positions);
        benchmark::DoNotOptimize(positions.data());
    }
}

} // namespace

BENCHMARK(BM_RendererLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RendererWrapLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeMeasure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RendererWrapAfterLabels)->Unit(benchmark::kMillisecond);
// A pass here handles 1,000 characters, far less than the others, hence the finer unit.
BENCHMARK(BM_RendererCharPositions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeCharPositions)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The names must match the registered functions. BM_FreeTypeMeasure appears twice, so the cost
    // of wrapping with and without the labels before it is set against the same figure.
    const int result = RunBenchmarksWithRatios(argc, argv,
                                               {{"BM_RendererLabels", "BM_FreeTypeLabels"},
                                                {"BM_RendererWrapLayout", "BM_FreeTypeMeasure"},
                                                {"BM_RendererWrapAfterLabels", "BM_FreeTypeMeasure"},
                                                {"BM_RendererCharPositions", "BM_FreeTypeCharPositions"}});
    return result;
}
