/*
 * Exercises fCFont from loading a face through sizing and kerning to lookup by name, path or
 * installed face. Most tests first build a FontResources on a small resource file in memory; it
 * starts the font library and holds the pool that Find and the Create functions fill. Pointers
 * from Find therefore last only as long as that object, while fonts declared on the stack load
 * through GetFromRes and stay out of the pool. SizeRequests and the allocation hooks observe or
 * refuse what happens below fCFont.
 */
#include "Fennik/Text/fCFont.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Fennik/Images/CImage.h"
#include "platform/FontFace.h"
#include "tests/Fennik/Text/FontTestSupport.h"
#include "tests/support/CapturedAlerts.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/TestText.h"

namespace {

constexpr uint32_t kFont = FourCC("font");

// A resource file with one font chunk. The tests reach it by the name Helvetica or the ID 9100,
// while the face inside reports the family Nimbus Sans, which shows whether a font came from these
// bytes.
Bytes HelveticaFile()
{
    return Join({VersionChunk(3), Chunk(kFont, 9100, u"Helvetica", FontPayload(NimbusRegular()))});
}

// Watches the size requests that reach the font library, refusing them on request.
struct SizeRequests
{
    struct Request
    {
        platform::FontSizeRequest kind;
        int64_t width, height;
    };
    // The hook receives this object's address as its user pointer, so the object must stay where
    // it was built until the destructor clears the hook.
    SizeRequests() { platform::SetFontSizeHook(&Hook, this); }
    ~SizeRequests() { platform::SetFontSizeHook(nullptr, nullptr); }
    static int32_t Hook(platform::FontSizeRequest kind, int64_t width, int64_t height, void* user)
    {
        auto* self = static_cast<SizeRequests*>(user);
        self->seen.push_back({kind, width, height});
        // Zero lets the request through; any other value refuses it. The request is recorded
        // either way.
        return self->refuse;
    }
    std::vector<Request> seen;
    int32_t refuse = 0;
};

// The pool owns the result, so callers must not delete it. Repeated calls give the same font, and
// a failed lookup gives null, which callers check before use.
fCFont* LoadedHelvetica()
{
    fCFont* font = nullptr;
    EXPECT_EQ(fCFont::Find(&font, F(u"Helvetica")), kNoErr);
    return font;
}

} // namespace

TEST(FontLoading, OpensTheFaceOnTheResourceBytes)
{
    FontResources resources(HelveticaFile());
    fCFont font;
    ASSERT_EQ(font.GetFromRes(F(u"Helvetica"), nullptr, nullptr), kNoErr);
    ASSERT_NE(font.GetFace(), nullptr);
    EXPECT_EQ(font.GetFace()->FamilyName(), "Nimbus Sans");
    EXPECT_EQ(font.GetID(), 9100);
    // The stored size counts the font file alone, without the four size bytes in front of it in
    // the payload.
    EXPECT_EQ(font.GetFontDataSize(), int64_t(NimbusRegular().size()));
    // No size is set on a new face.
    EXPECT_EQ(font.GetPixelSize(), -1);
    EXPECT_EQ(font.GetPointSize(), -1.0f);
    EXPECT_EQ(font.GetScale(), 1.0f);
}

TEST(FontLoading, DamagedPayloadsAreRefusedBeforeAllocating)
{
    // Only two of the four size bytes. The read has to fail at the end of the chunk although
    // another chunk follows it in the file.
    Bytes cutSize{0x10, 0x00};
    Bytes negative;
    // Read as a signed number this is -16.
    AppendLong(negative, 0xFFFFFFF0u);
    Bytes beyond; // promises far more than the chunk holds
    AppendLong(beyond, 0x7FFFFFF0u);
    beyond.insert(beyond.end(), 64, 0);
    Bytes past = FontPayload(NimbusRegular());
    // The size is stored low byte first, so raising the first byte adds one. The following chunk
    // means the stream itself would not run out, and only a check against the chunk's own length
    // catches this.
    past[0] += 1; // one byte more than the chunk holds, with the next chunk behind it
    Bytes garbage = FontPayload(Bytes(300, 0x5A));
    struct Case
    {
        const char* what;
        Bytes payload;
        error expected;
        const char16_t* report;
    };
    // A missing size is a stream error, a size that doesn't fit is a resource error, and bytes
    // that fit but don't open as a face fail at object creation. An empty font has a valid size of
    // 0 and so gets as far as creation.
    const Case cases[] = {
        {"size cut off", cutSize, kErrStreamReadWrite, u"Font load size failed."},
        {"negative size", negative, kErrResourceRead, u"Font load size failed."},
        {"size beyond the chunk", beyond, kErrResourceRead, u"Font load size failed."},
        {"one byte past the chunk", past, kErrResourceRead, u"Font load size failed."},
        {"not a font", garbage, kErrObjectCreation, u"Font failed to create from loaded resources."},
        {"empty font", FontPayload(Bytes()), kErrObjectCreation,
         u"Font failed to create from loaded resources."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The damaged chunk has ID 1 and the good one 9100, so both loads below use the same file.
        FontResources resources(Join({Chunk(kFont, 1, u"Bad", c.payload), HelveticaFile()}));
        fCFont font;
        // A font that had a face loses it when the next load fails.
        ASSERT_EQ(font.GetFromRes(9100, nullptr, nullptr), kNoErr);
        ASSERT_NE(font.GetFace(), nullptr);
        // Gives the font a kerning pair, so that the failed load can be seen to clear the pairs
        // along with the face.
        ASSERT_EQ(font.SetKerning('A', 'V', -80), kNoErr);
        CapturedAlerts alerts;
        {
            FailingAllocations watch(-1);
            EXPECT_EQ(font.GetFromRes(1, nullptr, nullptr), c.expected);
            // The limit is 1 MiB, while the largest promised size is close to 2 GiB, so allocating
            // before checking the size would exceed it.
            EXPECT_LT(FailingAllocations::Largest(), size_t(1) << 20);
        }
        EXPECT_EQ(font.GetFace(), nullptr);
        EXPECT_EQ(font.GetFontDataSize(), 0);
        EXPECT_EQ(font.mKerning.GetCount(), 0);
        ASSERT_EQ(alerts.texts.size(), 1u);
        EXPECT_TRUE(alerts.Saw(c.report));
        EXPECT_EQ(fCFont::CreateFromRes(1), c.expected);
        // A font that fails to load must not stay behind in the pool.
        EXPECT_EQ(resources.mPools[kFontResourcePool].GetCount(), 0);
    }
}

TEST(FontLoading, NoMemoryForTheFontData)
{
    FontResources resources(HelveticaFile());
    fCFont font;
    CapturedAlerts alerts;
    FailingAllocations::Rule rule;
    // The exact byte count of the font file aims the failure at the buffer for the font data, and
    // other allocations of different sizes go on as usual.
    rule.size = NimbusRegular().size();
    rule.reallocations = false;
    {
        // The hooks end with this block, before the expectations run.
        FailingAllocations hooks(rule);
        EXPECT_EQ(font.GetFromRes(9100, nullptr, nullptr), kErrOutOfMemory);
    }
    EXPECT_TRUE(alerts.Saw(u"Not enough memory to load font"));
    EXPECT_EQ(font.GetFace(), nullptr);
}

TEST(FontLoading, NoStreamOrNoChunk)
{
    FontResources resources(HelveticaFile());
    EXPECT_EQ(fCFont().GetFromRes(F(u"Courier"), nullptr, nullptr), kErrResourceNotFound);
    EXPECT_EQ(fCFont::CreateFromResName(F(u"Courier")), kErrResourceNotFound);
    gResources = nullptr;
    EXPECT_EQ(fCFont().GetFromRes(9100, nullptr, nullptr), kErrBadParam);
    // Put back before the fixture is destroyed, since the pointer is global.
    gResources = &resources;
}

TEST(FontSizing, SizesReachTheLibraryInItsUnits)
{
    FontResources resources(HelveticaFile());
    fCFont* font = LoadedHelvetica();
    ASSERT_NE(font, nullptr);
    // Installed after the font is loaded, so that the indices in seen count only the calls below.
    SizeRequests requests;

    // Points go out in 1/64 units: the height is 12 * 64 = 768, and the width 12 * 1.2 * 64 =
    // 921.6, rounded to 922.
    ASSERT_EQ(font->SetSize(12.0f, 1.2f), kNoErr);
    ASSERT_EQ(requests.seen.size(), 1u);
    EXPECT_EQ(requests.seen[0].kind, platform::FontSizeRequest::kCharSize);
    EXPECT_EQ(requests.seen[0].width, 922);
    EXPECT_EQ(requests.seen[0].height, 768);
    EXPECT_EQ(font->GetFace()->YPixelsPerEm(), 12);

    // Pixel sizes go out whole, with the scale applied to the width only: 16 * 0.5 = 8. Setting
    // one kind of size resets the other to -1.
    ASSERT_EQ(font->SetPixelSize(16, 0.5f), kNoErr);
    ASSERT_EQ(requests.seen.size(), 2u);
    EXPECT_EQ(requests.seen[1].kind, platform::FontSizeRequest::kPixelSizes);
    EXPECT_EQ(requests.seen[1].width, 8);
    EXPECT_EQ(requests.seen[1].height, 16);
    EXPECT_EQ(font->GetPointSize(), -1.0f);
    EXPECT_EQ(font->GetPixelSize(), 16);
    EXPECT_EQ(font->GetFace()->XPixelsPerEm(), 8);
}

TEST(FontSizing, AnEqualSizeKeepsTheGlyphCacheAndAChangeDeletesIt)
{
    FontResources resources(HelveticaFile());
    fCFont* font = LoadedHelvetica();
    ASSERT_NE(font, nullptr);
    SizeRequests requests;
    ASSERT_EQ(font->SetSize(12.0f, 1.0f), kNoErr);
    CGlyphCache* cache = nullptr;
    ASSERT_EQ(font->MakeGlyphCache(cache), kNoErr);
    ASSERT_EQ(cache->GetCount(), kGlyphCacheEntries);
    // A new cache entry has advance -1 and no picture, which marks a glyph that has not been drawn
    // yet.
    EXPECT_EQ((*cache)[687].advance, -1);
    EXPECT_EQ((*cache)[0].coverage, nullptr);
    (*cache)['A'].coverage = new CImage8(3, 4);

    // The same size and scale return early: no second request reaches the library and the cache
    // stays at its address.
    ASSERT_EQ(font->SetSize(12.0f, 1.0f), kNoErr);
    EXPECT_EQ(font->GetGlyphCache(), cache);
    EXPECT_EQ(requests.seen.size(), 1u);

    // Cached pictures fit one size only, so a changed size has to drop them. The pointer in cache
    // is dead from here until MakeGlyphCache sets it again.
    ASSERT_EQ(font->SetPixelSize(20, 1.0f), kNoErr);
    EXPECT_EQ(font->GetGlyphCache(), nullptr); // its picture went with it (the leak check sees)
    ASSERT_EQ(font->MakeGlyphCache(cache), kNoErr);
    (*cache)['B'].coverage = new CImage8(2, 2);
    ASSERT_EQ(font->SetPixelSize(20, 1.0f), kNoErr);
    EXPECT_EQ(font->GetGlyphCache(), cache);
    font->ClearGlyphCache();
    EXPECT_EQ(font->GetGlyphCache(), nullptr);
}

TEST(FontSizing, ARefusedSizeKeepsThePreviousOneAndNoFaceHasNoSize)
{
    FontResources resources(HelveticaFile());
    fCFont* font = LoadedHelvetica();
    ASSERT_NE(font, nullptr);
    // Set before the hook is installed, so this size is accepted and becomes the one to fall back
    // on.
    ASSERT_EQ(font->SetSize(10.0f, 1.0f), kNoErr);
    SizeRequests requests;
    requests.refuse = 6;
    EXPECT_EQ(font->SetSize(14.0f, 1.0f), kErrObjectCreation);
    EXPECT_EQ(font->SetPixelSize(30, 1.0f), kErrObjectCreation);
    // Both refused calls leave the stored sizes and the face itself at 10 points.
    EXPECT_EQ(font->GetPointSize(), 10.0f);
    EXPECT_EQ(font->GetPixelSize(), -1);
    EXPECT_EQ(font->GetFace()->YPixelsPerEm(), 10);

    fCFont empty;
    EXPECT_EQ(empty.SetSize(12.0f, 1.0f), kErrObjectCreation);
    EXPECT_EQ(empty.SetPixelSize(12, 1.0f), kErrObjectCreation);
    CGlyphCache* cache = nullptr;
    EXPECT_EQ(empty.MakeGlyphCache(cache), kErrObjectCreation);
}

// Pairs are sorted by left character, then by right. A new pair returns kNoErr and an existing one
// its index, so the return value is not a plain error code. GetKerning returns 1 and leaves the
// value alone when it finds nothing.
TEST(FontKerning, PairsAreKeptInOrderAndSetInPlace)
{
    fCFont font;
    int32_t value = 99;
    EXPECT_EQ(font.GetKerning('A', 'V', &value), 1); // no pairs: the face is not needed
    EXPECT_EQ(value, 99);
    EXPECT_EQ(font.SetKerning('T', 'o', -50), kNoErr);
    EXPECT_EQ(font.SetKerning('A', 'V', -80), kNoErr);
    EXPECT_EQ(font.SetKerning('A', 'T', -70), kNoErr);
    // Inserting A-T in front moved A-V from index 0 to 1.
    EXPECT_EQ(font.SetKerning('A', 'V', -90), 1); // existing: its index
    EXPECT_EQ(font.SetKerning('A', 'T', -75), 0);
    ASSERT_EQ(font.mKerning.GetCount(), 3);
    const int32_t expected[][3] = {{'A', 'T', -75}, {'A', 'V', -90}, {'T', 'o', -50}};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(font.mKerning[i]->left, expected[i][0]);
        EXPECT_EQ(font.mKerning[i]->right, expected[i][1]);
        EXPECT_EQ(font.mKerning[i]->value, expected[i][2]);
    }
    // The order of the characters matters: A-V is stored, V-A is not.
    EXPECT_EQ(font.GetKerning('V', 'A', &value), 1);
}

// Stored values are in font units. GetKerning scales them to 26.6, where 64 units make a pixel,
// and rounds to a multiple of 64. Halves go upwards: 31 gives 0, 32 gives 64 and -32 gives 0.
TEST(FontKerning, ValuesScaleToTheSizeAndRoundToWholePixels)
{
    FontResources resources(HelveticaFile());
    fCFont* font = LoadedHelvetica();
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->SetPixelSize(16, 1.0f), kNoErr);
    const int32_t xScale = font->GetFace()->XScale();
    ASSERT_GT(xScale, 0);
    // The font-unit values that scale to 31 and 32 units of 26.6.
    auto valueScalingTo = [&](int32_t target) {
        for (int32_t v = 0; v < 100000; ++v)
            if (platform::MulFix(v, xScale) == target)
                return v;
        // No value in the range scales to the target; the loop below stops on this result.
        return -1;
    };
    struct Case
    {
        int32_t value;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 0},         {valueScalingTo(31), 0}, {valueScalingTo(32), 64}, {-valueScalingTo(32), 0},
        {-1000, -1024}, // a whole em at 16 pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_NE(c.value, -1);
        // The first case adds the pair and the later ones overwrite it at index 0, so the result
        // only has to be non-negative.
        ASSERT_GE(font->SetKerning('W', 'a', c.value), 0);
        int32_t value = 99;
        EXPECT_EQ(font->GetKerning('W', 'a', &value), 0);
        EXPECT_EQ(value, c.expected);
        // Reset so that the overload taking a face has to write the value itself.
        value = 99;
        EXPECT_EQ(font->GetKerning(font->GetFace(), 'W', 'a', &value), 0);
        EXPECT_EQ(value, c.expected);
    }
}

TEST(FontFinding, AnUnknownNameGetsTheShippedHelveticaUnderThatName)
{
    FontResources resources(HelveticaFile());
    fCFont* first = nullptr;
    ASSERT_EQ(fCFont::Find(&first, F(u"No Such Typeface 8c1f")), kNoErr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Text(first->GetName()), u"No Such Typeface 8c1f");
    EXPECT_EQ(first->GetFace()->FamilyName(), "Nimbus Sans");
    EXPECT_EQ(first->GetPooled(), 1);
    fCFont* second = nullptr;
    ASSERT_EQ(fCFont::Find(&second, F(u"No Such Typeface 8c1f")), kNoErr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(resources.mPools[kFontResourcePool].GetCount(), 1);

    // The resource itself is found under its own name, once.
    fCFont* helvetica = LoadedHelvetica();
    ASSERT_NE(helvetica, nullptr);
    EXPECT_NE(helvetica, first);
    EXPECT_EQ(helvetica->GetID(), 9100);
    EXPECT_EQ(LoadedHelvetica(), helvetica);
    EXPECT_EQ(resources.mPools[kFontResourcePool].GetCount(), 2);
}

TEST(FontFinding, InstalledFacesByFullName)
{
    // With no font resources at all, the faces can only come from the installed files.
    FontResources resources(Bytes{});
    struct Case
    {
        const char16_t* name;
        const char* style;
    };
    const Case cases[] = {
        {u"Nimbus Sans", "Regular"},
        {u"Nimbus Sans Bold", "Bold"},
        {u"Nimbus Sans Italic", "Italic"},
        {u"Nimbus Sans Bold Italic", "Bold Italic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // Pools the font under this name with ID 7. Find then returns that same font, as the ID
        // shows.
        ASSERT_EQ(fCFont::CreateFromSystem(F(c.name), 7), kNoErr);
        fCFont* font = nullptr;
        ASSERT_EQ(fCFont::Find(&font, F(c.name)), kNoErr);
        EXPECT_EQ(font->GetID(), 7);
        EXPECT_EQ(font->GetFace()->FamilyName(), "Nimbus Sans");
        EXPECT_EQ(font->GetFace()->StyleName(), c.style);
        EXPECT_EQ(Text(fCFont::ResolveFontName(F(c.name))), c.name);
    }
    std::string path;
    ASSERT_EQ(fCFont::GetFontFilePath("Nimbus Sans Bold Italic", path), kNoErr);
    // The string must end where its text ends, with no terminator counted in its length.
    EXPECT_EQ(path.size(), std::strlen(path.c_str()));
    EXPECT_NE(path.find("NimbusSans-BoldItalic"), std::string::npos) << path;
    EXPECT_EQ(fCFont::GetFontFilePath("No Such Typeface 8c1f", path), kErrObjectCreation);
    // A failed lookup also clears the path left by the successful one.
    EXPECT_TRUE(path.empty());

    // Without the shipped Helvetica (or an installed one) nothing stands in.
    if (fCFont::ResolveFontName(F(u"Helvetica")).IsEmpty()) {
        EXPECT_EQ(fCFont::CreateFromSystem(F(u"No Such Typeface 8c1f"), 0), kErrObjectCreation);
        EXPECT_TRUE(fCFont::ResolveFontName(F(u"No Such Typeface 8c1f")).IsEmpty());
    }
}

TEST(FontFinding, FontFilesOpenByPath)
{
    FontResources resources(HelveticaFile());
    std::u16string path(kNimbusFolder.begin(), kNimbusFolder.end());
    path += u"NimbusSans-Italic.otf";
    // The font goes by the name and ID given here, not by those in the file.
    ASSERT_EQ(fCFont::CreateFromFile(F(path), F(u"Slanted"), 12), kNoErr);
    fCFont* font = nullptr;
    ASSERT_EQ(fCFont::Find(&font, F(u"Slanted")), kNoErr);
    EXPECT_EQ(font->GetID(), 12);
    EXPECT_TRUE(font->GetFace()->IsItalic());
    EXPECT_EQ(fCFont::CreateFromFile(F(u"/nonexistent/font.otf"), F(u"None"), 1), kErrObjectCreation);
    // The resource file holds Helvetica this time, so an unknown name resolves to it.
    EXPECT_EQ(Text(fCFont::ResolveFontName(F(u"No Such Typeface 8c1f"))), u"Helvetica");
}

TEST(FontFinding, NothingWithoutTheFontLibrary)
{
    FontResources resources(HelveticaFile());
    // The resources are still readable; only opening faces is impossible now. The fixture's
    // destructor calls StopFontLibrary once more.
    platform::StopFontLibrary();
    fCFont* font = nullptr;
    EXPECT_EQ(fCFont::Find(&font, F(u"Helvetica")), kErrObjectCreation);
    EXPECT_EQ(fCFont::CreateFromSystem(F(u"Nimbus Sans"), 0), kErrObjectCreation);
    EXPECT_TRUE(fCFont::ResolveFontName(F(u"Nimbus Sans")).IsEmpty());
    // A failed Find leaves the caller's pointer null.
    EXPECT_EQ(font, nullptr);
}
