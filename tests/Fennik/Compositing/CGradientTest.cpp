/*
 * Checks a colour gradient from its point list to the pixels it draws. Points are edited through
 * the gradient's methods or loaded from a stream or a resource, BuildTable turns them into a table
 * of 4096 colours, and the lookups and RenderToImage take their colours from there. mDirty links
 * the two halves: edits set it and BuildTable clears it, so a test that writes the fields directly
 * after a build has to set it too. In the sixteen-bit form an entry holds alpha in its top byte
 * and one value in its low 16 bits. The last tests load gradients by number or name from resource
 * files built in memory.
 */
#include "Fennik/Compositing/CGradient.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Fennik/Core/fErrors.h"
#include "Fennik/Files/CResourceIndex.h"
#include "Fennik/Files/fCMemFile.h"
#include "Fennik/Files/fCResourceServices.h"
#include "Fennik/Images/CImNav.h"
#include "Fennik/Images/CImage.h"
#include "platform/Alert.h"
#include "tests/Fennik/Files/ResourceTestSupport.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A plain copy of a gradient point with exact equality, so whole lists can be compared in one
// EXPECT_EQ. A NaN position would never compare equal.
struct Point
{
    uint32_t colour;
    float position;
    bool operator==(const Point&) const = default;
};

std::vector<Point> PointsOf(const CGradient& g)
{
    std::vector<Point> out;
    for (const CGradientPoint& p : g.mPoints)
        out.push_back({p.colour, p.position});
    return out;
}

// Replaces the list directly, past the ordering and replacement rules of AddPoint, so a test can
// set up lists such as one with positions outside 0 to 1.
void SetPoints(CGradient& g, const std::vector<Point>& points)
{
    ASSERT_EQ(g.mPoints.SetSize(int32_t(points.size()), -1), kNoErr);
    for (size_t i = 0; i < points.size(); ++i)
        g.mPoints[int32_t(i)] = CGradientPoint{points[i].colour, points[i].position};
    // Writing into mPoints does not tell the gradient that its table is out of date, so the flag
    // is set by hand.
    g.mDirty = 1;
}

// Builds the table first, so the entry reflects the current points. k may go up to 4096, one past
// the last colour.
uint32_t Entry(CGradient& g, int32_t k)
{
    g.BuildTable();
    return g.mTable[k];
}

// A memory stream holding the given little-endian 32-bit words.
void WriteWords(fCMemFile& stream, const std::vector<uint32_t>& words)
{
    for (uint32_t w : words)
        ASSERT_EQ(stream.WriteULong(w), kNoErr);
    // Writing leaves the position at the end; without the rewind the reader under test would start
    // there and find no data.
    stream.Rewind();
}

// Copies the bits unchanged, which is how positions are stored in both the stream and the resource
// form.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Alerts raised by the resource reader, captured instead of shown.
class CapturedAlerts
{
public:
    // The hook keeps a pointer to this object, so it must stay where it is while installed. The
    // destructor clears the hook instead of restoring an earlier one, so two captures should not
    // overlap.
    CapturedAlerts() { platform::SetAlertHook(&Capture, this); }
    ~CapturedAlerts() { platform::SetAlertHook(nullptr, nullptr); }
    std::vector<std::u16string> texts;

private:
    static void Capture(std::u16string_view, std::u16string_view text, void* user)
    {
        static_cast<CapturedAlerts*>(user)->texts.emplace_back(text);
    }
};

} // namespace

TEST(CGradient, NewGradientIsTwoPointsAndDirty)
{
    CGradient g(kBlack, kWhite);
    EXPECT_EQ(PointsOf(g), (std::vector<Point>{{kBlack, 0.0f}, {kWhite, 1.0f}}));
    EXPECT_EQ(g.mDirty, 1);
    EXPECT_EQ(g.mSixteenBit, 0);
    EXPECT_EQ(g.mInterpolation, CGradient::kLinear);
    EXPECT_EQ(g.GetType(), FourCC("grad"));
    EXPECT_EQ(g.GetID(), 0);
}

TEST(CGradient, TableEntriesOfKnownGradients)
{
    struct Case
    {
        const char* name;
        std::vector<Point> points;
        int32_t interpolation;
        int32_t sixteenBit;
        std::vector<std::pair<int32_t, uint32_t>> entries;
    };
    // Entry k lies at k / 4095 of the way and channels round down: 255 × 1024 / 4095 is 63.8,
    // giving 0x3F. At the same entry the eased curve gives 0x27 and the spline 0x34, both below
    // the linear value. An empty list counts as black to white, and a lone point gets black before
    // it and white after it. Entry 4096 is an extra one that stays 0.
    const Case cases[] = {
        {"black to white",
         {{kBlack, 0.0f}, {kWhite, 1.0f}},
         CGradient::kLinear,
         0,
         {{0, kBlack},
          {1024, 0xFF3F3F3F},
          {2048, 0xFF7F7F7F},
          {4094, 0xFFFEFEFE},
          {4095, kWhite},
          {4096, 0}}},
        {"red to blue",
         {{0xFFFF0000, 0.0f}, {0xFF0000FF, 1.0f}},
         CGradient::kLinear,
         0,
         {{2048, 0xFF7F007F}}},
        {"no points", {}, CGradient::kLinear, 0, {{0, kBlack}, {4094, 0xFFFEFEFE}, {4095, kWhite}}},
        {"one green point",
         {{0xFF00FF00, 0.5f}},
         CGradient::kLinear,
         0,
         {{0, kBlack}, {1024, 0xFF007F00}, {2048, 0xFF00FF00}, {3071, 0xFF7EFF7E}, {4095, kWhite}}},
        // A falling channel floors toward the lower value.
        {"white to black",
         {{kWhite, 0.0f}, {kBlack, 1.0f}},
         CGradient::kLinear,
         0,
         {{2048, 0xFF7F7F7F}, {4094, kBlack}}},
        {"eased",
         {{kBlack, 0.0f}, {kWhite, 1.0f}},
         CGradient::kEased,
         0,
         {{1024, 0xFF272727}, {2048, 0xFF7F7F7F}}},
        {"spline",
         {{kBlack, 0.0f}, {kWhite, 1.0f}},
         CGradient::kSpline,
         0,
         {{0, kBlack}, {1024, 0xFF343434}}},
        {"values",
         {{kBlack, 0.0f}, {kWhite, 1.0f}},
         CGradient::kLinear,
         1,
         {{0, 0xFF000000}, {2048, 0xFF008007}, {4095, 0xFF00FFFF}}},
        // A point's value is its mean channel times 257; alpha goes on its own.
        {"value and alpha",
         {{0x00306090, 0.0f}, {0xFF306090, 1.0f}},
         CGradient::kLinear,
         1,
         {{0, 0x00006060}, {4095, 0xFF006060}}},
        // Positions past the ends land on the table's ends.
        {"outside 0..1",
         {{0xFF00FF00, -3.0f}, {0xFF0000FF, 7.0f}},
         CGradient::kLinear,
         0,
         {{0, 0xFF00FF00}, {4095, 0xFF0000FF}}},
    };
    for (const Case& c : cases) {
        // A new gradient per case starts with mDirty set, so the mode and flag assigned below are
        // in place before the first build.
        CGradient g(kBlack, kWhite);
        SetPoints(g, c.points);
        g.mInterpolation = c.interpolation;
        g.mSixteenBit = c.sixteenBit;
        for (auto [k, expected] : c.entries)
            EXPECT_EQ(Entry(g, k), expected) << c.name << " entry " << k;
        EXPECT_EQ(g.mDirty, 0);
    }
}

TEST(CGradient, UnknownInterpolationFillsLinearly)
{
    CGradient g(kBlack, kWhite);
    g.mInterpolation = 7;
    EXPECT_EQ(Entry(g, 2048), 0xFF7F7F7Fu);
}

TEST(CGradient, GetColourInterpolatesBetweenEntries)
{
    CGradient g(kBlack, kWhite);
    // A position is scaled by 4095 × 256: 0.5 gives 524160, which is entry 2047 with 128 left over
    // in the low 8 bits. The next line passes that number directly.
    EXPECT_EQ(uint32_t(g.GetColour(0.5f)), 0xFF7E7E7Eu); // entry 2047 with fraction 128
    EXPECT_EQ(uint32_t(g.GetColour(uint32_t(524160))), 0xFF7E7E7Eu);
    EXPECT_EQ(uint32_t(g.GetColour(CGradient::kMaxFixedPosition)), kWhite);
    // A small step count goes straight to an entry, here 50 × 4096 / 100 = 2048, without
    // interpolation. The table can be read directly because the lookups above have built it.
    EXPECT_EQ(uint32_t(g.GetColour(50, 100)), g.mTable[2048]);
    // Fine steps interpolate: step 1500 of 3000 is position 0.5.
    EXPECT_EQ(uint32_t(g.GetColour(1500, 3000)), 0xFF7E7E7Eu);
    EXPECT_EQ(uint32_t(g.GetColour(2999, 3000)), 0xFFFEFEFEu);
}

TEST(CGradient, LookupsOutsideTheRangeStayInTheTable)
{
    CGradient g(0xFF102030, 0xFF405060);
    g.BuildTable();
    const uint32_t first = g.mTable[0], last = g.mTable[4095];
    // A count of zero or less has no meaningful position, so the first entry is the answer instead
    // of a division by zero.
    EXPECT_EQ(uint32_t(g.GetColour(0, 0)), first);
    EXPECT_EQ(uint32_t(g.GetColour(3, -5)), first);
    EXPECT_EQ(uint32_t(g.GetColour(-7, 10)), first);
    // A step at or past the count is cut to the last one: 10 of 10 becomes 9, and 9 × 4096 / 10 is
    // entry 3686, not the end of the table.
    EXPECT_EQ(uint32_t(g.GetColour(10, 10)), g.mTable[3686]);
    EXPECT_EQ(uint32_t(g.GetColour(90000, 3000)), g.GetColour(2999, 3000));
    EXPECT_EQ(uint32_t(g.GetColour(-1.0f)), first);
    EXPECT_EQ(uint32_t(g.GetColour(2.5f)), last);
    // NaN falls to the first entry, while numbers above 1 fall to the last.
    EXPECT_EQ(uint32_t(g.GetColour(std::numeric_limits<float>::quiet_NaN())), first);
    EXPECT_EQ(uint32_t(g.GetColour(0xFFFFFFFFu)), last);
}

TEST(CGradient, SixteenBitLookupInterpolatesValueAndAlphaApart)
{
    CGradient g(0x00000000, 0xFFFFFFFF);
    g.mSixteenBit = 1;
    g.BuildTable();
    // Entry 2047 and 2048 half-way: value and alpha each floor on their own.
    uint32_t e0 = g.mTable[2047], e1 = g.mTable[2048];
    // The differences are unsigned, which works because this gradient rises in both value and
    // alpha. With a falling one the shift would no longer round as intended.
    uint32_t value = (e0 & 0xFFFF) + (((e1 & 0xFFFF) - (e0 & 0xFFFF)) * 128 >> 8);
    uint32_t alpha = (e0 >> 24) + (((e1 >> 24) - (e0 >> 24)) * 128 >> 8);
    EXPECT_EQ(uint32_t(g.GetColour(0.5f)), (alpha << 24) | value);
    EXPECT_EQ(uint32_t(g.GetColour(0.5f)) & 0x00FF0000u, 0u);
}

TEST(CGradient, AddPointReplacesEndsAndInsertsInOrder)
{
    CGradient g(kBlack, kWhite);
    EXPECT_EQ(g.AddPoint(0xFF112233, 0.5f), 1);
    EXPECT_EQ(g.mPoints.count, 3);
    // Position 0 replaces the first point and an existing position is overwritten, so neither call
    // adds to the count. Only 0.25 and -0.5 insert new points in this run, along with the 0.5 at
    // the start.
    EXPECT_EQ(g.AddPoint(0xFF010101, 0.0f), 0);
    EXPECT_EQ(g.AddPoint(0xFF020202, 1.0f), 2);
    EXPECT_EQ(g.AddPoint(0xFF030303, 0.5f), 1);
    EXPECT_EQ(g.AddPoint(0xFF040404, 0.25f), 1);
    EXPECT_EQ(g.AddPoint(0xFF050505, 1.5f), 3);  // 1 <= position < 2 replaces the last point
    EXPECT_EQ(g.AddPoint(0xFF060606, -0.5f), 0); // a negative position goes before the first
    EXPECT_EQ(PointsOf(g), (std::vector<Point>{{0xFF060606, -0.5f},
                                               {0xFF010101, 0.0f},
                                               {0xFF040404, 0.25f},
                                               {0xFF030303, 0.5f},
                                               {0xFF050505, 1.5f}}));
    // The two-number form divides step by count. The new point goes between 0.5 and 1.5, the first
    // point above it.
    EXPECT_EQ(g.AddPoint(0xFF070707, 3, 4), 4); // 0.75
    EXPECT_EQ(g.mPoints[4].position, 0.75f);
    // NaN compares false with every position, so no place is found and the list stays as it was.
    EXPECT_EQ(g.AddPoint(0xFF080808, std::numeric_limits<float>::quiet_NaN()), -1);
    EXPECT_EQ(g.mPoints.count, 6);
}

TEST(CGradient, AddPointAboveEveryPointPlacesNothing)
{
    CGradient g(kBlack, kWhite);
    // With the white end gone, no point lies above 0.75. AddPoint inserts before a higher point
    // and does not append, so it answers -1.
    g.RemovePoint(1);
    g.mDirty = 0;
    EXPECT_EQ(g.AddPoint(0xFF00FF00, 0.75f), -1);
    EXPECT_EQ(PointsOf(g), (std::vector<Point>{{kBlack, 0.0f}}));
    // The flag is set even though no point was placed, so a set flag does not prove that the list
    // changed.
    EXPECT_EQ(g.mDirty, 1);
    EXPECT_EQ(g.AddPoint(0xFF00FF00, 2.0f), -1);
}

TEST(CGradient, AddPointOnEmptyListMakesTheOnlyPoint)
{
    CGradient g(kBlack, kWhite);
    g.mPoints.RemoveAll();
    // On an empty list a position strictly between the ends has no higher point to go before and
    // is refused, while 0 and 1 are accepted as end points.
    EXPECT_EQ(g.AddPoint(0xFF00FF00, 0.5f), -1);
    EXPECT_EQ(g.AddPoint(0xFF00FF00, 1.0f), 0);
    g.mPoints.RemoveAll();
    EXPECT_EQ(g.AddPoint(0xFF0000FF, 0.0f), 0);
    EXPECT_EQ(PointsOf(g), (std::vector<Point>{{0xFF0000FF, 0.0f}}));
}

TEST(CGradient, PointsTakingTheirColourFromTheGradient)
{
    CGradient g(0x80000000, 0xFFFFFFFF);
    // The colour has to be sampled before the call, because the new point changes the gradient it
    // was taken from.
    uint32_t shown = g.GetColour(0.5f);
    EXPECT_EQ(g.InsertPoint(0.5f), 1);
    EXPECT_EQ(uint32_t(g.mPoints[1].colour), shown);
    shown = g.GetColour(0.5f);
    EXPECT_EQ(g.SetColourAt(0x12345678, 0.5f), 1);
    // Only the low 24 bits of the argument count; its top byte 0x12 is dropped and the alpha shown
    // at that position is kept. SetAlphaAt does the reverse and keeps the colour.
    EXPECT_EQ(uint32_t(g.mPoints[1].colour), (shown & 0xFF000000u) | 0x00345678u);
    shown = g.GetColour(0.5f);
    EXPECT_EQ(g.SetAlphaAt(0x40, 0.5f), 1);
    EXPECT_EQ(uint32_t(g.mPoints[1].colour), 0x40000000u | (shown & 0x00FFFFFFu));
    // Step 1 of 4 is 0.25, so this point goes in front of the one at 0.5 and takes index 1.
    EXPECT_EQ(g.SetColourAt(0x00ABCDEF, 1, 4), 1);
    EXPECT_EQ(g.mPoints[1].position, 0.25f);
}

TEST(CGradient, RemovePointAndRemovePoints)
{
    // The colours 1 to 5 serve as labels, so the list that is left shows directly which points
    // were removed.
    auto five = [] {
        auto g = std::make_unique<CGradient>(kBlack, kWhite);
        SetPoints(*g, {{1, 0.0f}, {2, 0.25f}, {3, 0.5f}, {4, 0.75f}, {5, 1.0f}});
        return g;
    };
    struct Case
    {
        int32_t a, b;
        error result;
        std::vector<uint32_t> left;
    };
    // Removal starts at a + 1 and takes |b - a - 1| points. For 0 and 3 that is two points from
    // index 1. For 1 and 0 it is also two, from index 2, which leaves 1, 2 and 5. A range that
    // starts below 0 or runs past the end is refused whole, with no point removed.
    const Case cases[] = {
        {0, 3, kNoErr, {1, 4, 5}},       // the points strictly between 0 and 3
        {0, 1, kNoErr, {1, 2, 3, 4, 5}}, // none between
        {3, 9, kErrBadParam, {1, 2, 3, 4, 5}},
        {4, 6, kErrBadParam, {1, 2, 3, 4, 5}}, // a + 1 past the end
        {1, 0, kNoErr, {1, 2, 5}},             // n = |b - a - 1| counts from a + 1 either way
        {-3, -1, kErrBadParam, {1, 2, 3, 4, 5}},
        {-1, 1, kNoErr, {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        auto g = five();
        EXPECT_EQ(g->RemovePoints(c.a, c.b), c.result) << c.a << ", " << c.b;
        std::vector<uint32_t> left;
        for (const CGradientPoint& p : g->mPoints)
            left.push_back(p.colour);
        EXPECT_EQ(left, c.left) << c.a << ", " << c.b;
        EXPECT_EQ(g->mDirty, 1);
    }
    auto g = five();
    // Indices outside the list, including the one just past the end, are ignored without an error.
    g->RemovePoint(5);
    g->RemovePoint(-1);
    EXPECT_EQ(g->mPoints.count, 5);
    g->RemovePoint(2);
    EXPECT_EQ(g->mPoints.count, 4);
    EXPECT_EQ(uint32_t(g->mPoints[2].colour), 4u);
}

TEST(CGradient, CopyTakesPointsFlagAndModeButNotTheTable)
{
    CGradient a(kBlack, kWhite), b(0xFF0000FF, 0xFFFF0000);
    b.AddPoint(0xFF00FF00, 0.3f);
    b.mSixteenBit = 1;
    b.mInterpolation = CGradient::kSpline;
    a.BuildTable();
    // The table entry is remembered to show that Copy leaves the old table in place. Only the flag
    // tells that it no longer fits the points, so mTable must not be read before the next build.
    const uint32_t before = a.mTable[100];
    a.Copy(b);
    EXPECT_EQ(PointsOf(a), PointsOf(b));
    EXPECT_EQ(a.mSixteenBit, 1);
    EXPECT_EQ(a.mInterpolation, CGradient::kSpline);
    EXPECT_EQ(a.mDirty, 1);
    EXPECT_EQ(uint32_t(a.mTable[100]), before);
    // Copying onto itself must not empty the list before reading from it.
    a.Copy(a);
    EXPECT_EQ(PointsOf(a), PointsOf(b));
}

TEST(CGradient, StreamFormRoundTripsExactly)
{
    CGradient g(0x80112233, 0xFF445566);
    g.AddPoint(0x00FFEEDD, 0.125f);
    g.AddPoint(0xFF0000FF, 0.9f);
    g.mSixteenBit = 1;
    g.mInterpolation = CGradient::kEased;
    fCMemFile stream;
    ASSERT_EQ(g.Write(&stream), kNoErr);
    // The header is five 32-bit words, and every point adds 8 bytes.
    ASSERT_EQ(stream.GetSize(), 20 + 4 * 8);
    const uint8_t* bytes = stream.GetData();
    // Words are stored low byte first, so the tag "grad" appears as "darg". The version 1 follows,
    // and the point count 4 closes the header.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 20),
              (std::vector<uint8_t>{0x64, 0x61, 0x72, 0x67, 1,    0,    0, 0, 1, 0,
                                    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0}));

    CGradient back(kBlack, kWhite);
    back.mDirty = 0;
    stream.Rewind();
    ASSERT_EQ(back.Read(&stream), kNoErr);
    EXPECT_EQ(PointsOf(back), PointsOf(g));
    EXPECT_EQ(back.mSixteenBit, 1);
    EXPECT_EQ(back.mInterpolation, CGradient::kEased);
    EXPECT_EQ(back.mDirty, 1);
    EXPECT_EQ(stream.GetFilePos(), stream.GetSize());
}

TEST(CGradient, ReadRefusesWrongTagVersionAndCounts)
{
    const uint32_t grad = FourCC("grad");
    struct Case
    {
        const char* name;
        std::vector<uint32_t> words;
        error result;
    };
    // The header words are tag, version, two settings and the point count. The count is checked
    // against the data before the list is touched: a count of 2 needs 16 bytes, but only 8 follow.
    // In the failing cases the gradient keeps its two original points.
    const Case cases[] = {
        {"wrong tag", {FourCC("nois"), 1, 0, 0, 0}, kErrBadParam},
        {"version 2", {grad, 2, 0, 0, 0}, kErrBadParam},
        {"negative count", {grad, 1, 0, 0, 0xFFFFFFFF}, kErrInvalidFile},
        {"count past the data", {grad, 1, 0, 0, 2, FloatBits(0.0f), kBlack}, kErrInvalidFile},
        {"count past 4096", {grad, 1, 0, 0, 4097}, kErrInvalidFile},
        {"huge count", {grad, 1, 0, 0, 0x7FFFFFFF}, kErrInvalidFile},
        {"cut header", {grad, 1, 0}, kErrStreamReadWrite},
    };
    for (const Case& c : cases) {
        fCMemFile stream;
        WriteWords(stream, c.words);
        CGradient g(kBlack, kWhite);
        EXPECT_EQ(g.Read(&stream), c.result) << c.name;
        EXPECT_EQ(g.mPoints.count, 2) << c.name;
        EXPECT_EQ(stream.GetSize(), int64_t(c.words.size() * 4)) << c.name;
    }
}

TEST(CGradient, ReadKeepsPositionsInsideTheTable)
{
    const uint32_t nan = 0x7FC00000u;
    fCMemFile stream;
    // In the stream form the position comes before the colour; the resource form has them the
    // other way round. NaN and -2 become 0, and 1e30 becomes 1.
    WriteWords(stream, {FourCC("grad"), 1, 0, 0, 4, nan, 0xFF0000FF, FloatBits(-2.0f), 0xFF00FF00,
                        FloatBits(0.5f), 0xFFFF0000, FloatBits(1e30f), kWhite});
    CGradient g(kBlack, kWhite);
    ASSERT_EQ(g.Read(&stream), kNoErr);
    EXPECT_EQ(PointsOf(g), (std::vector<Point>{
                               {0xFF0000FF, 0.0f}, {0xFF00FF00, 0.0f}, {0xFFFF0000, 0.5f}, {kWhite, 1.0f}}));
    g.BuildTable();
    // The extra entry past the last colour must still be 0, which shows that the clamped positions
    // did not lead the build beyond entry 4095.
    EXPECT_EQ(g.mTable[4096], 0u);

    // An empty list reads as such and fades black to white.
    fCMemFile empty;
    WriteWords(empty, {FourCC("grad"), 1, 0, 0, 0});
    ASSERT_EQ(g.Read(&empty), kNoErr);
    EXPECT_EQ(g.mPoints.count, 0);
    EXPECT_EQ(g.mPoints.data, nullptr);
    EXPECT_EQ(Entry(g, 4094), 0xFFFEFEFEu);
}

TEST(CGradient, ResourceBodyAddsItsRecordsOntoThePoints)
{
    fCMemFile stream;
    // Each record is colour, then position, and is placed by the rules of AddPoint. Those at 0 and
    // 1 replace the black and white ends, so three records leave three points and not five.
    WriteWords(stream,
               {3, 0xFF102030, FloatBits(0.0f), 0xFF405060, FloatBits(0.5f), 0xFF708090, FloatBits(1.0f)});
    CGradient g(kBlack, kWhite);
    CapturedAlerts alerts;
    ASSERT_EQ(g.ReadResource(&stream), kNoErr);
    EXPECT_EQ(PointsOf(g), (std::vector<Point>{{0xFF102030, 0.0f}, {0xFF405060, 0.5f}, {0xFF708090, 1.0f}}));
    EXPECT_EQ(g.mSixteenBit, 0);
    EXPECT_EQ(g.mInterpolation, CGradient::kLinear);
    EXPECT_TRUE(alerts.texts.empty());

    fCMemFile none;
    // The count word is -5 as a signed number. A negative count means no records: no error, and
    // the points stay.
    WriteWords(none, {0xFFFFFFFB});
    EXPECT_EQ(g.ReadResource(&none), kNoErr);
    EXPECT_EQ(g.mPoints.count, 3);
}

TEST(CGradient, ResourceBodyFailuresAreReported)
{
    const std::u16string prefix = u"An error occurred reading from a resource file.\n";
    struct Case
    {
        const char* name;
        std::vector<uint32_t> words;
        error result;
        const char16_t* detail;
        int32_t points;
    };
    // A count that promises more records than the data holds is refused before any is added. A
    // record that cannot be placed, because its position is above every point or is NaN, stops the
    // load with another error.
    const Case cases[] = {
        {"no count", {}, kErrStreamReadWrite, u"Error reading number of gradient items.", 2},
        {"count past the data",
         {2, kBlack, FloatBits(0.5f)},
         kErrInvalidFile,
         u"Error reading number of gradient items.",
         2},
        {"position above every point",
         {1, 0xFF00FF00, FloatBits(3.0f)},
         kErrResourceRead,
         u"Error adding gradient point.",
         2},
        {"NaN position", {1, 0xFF00FF00, 0x7FC00000u}, kErrResourceRead, u"Error adding gradient point.", 2},
    };
    for (const Case& c : cases) {
        fCMemFile stream;
        WriteWords(stream, c.words);
        CGradient g(kBlack, kWhite);
        // A new capture for each case starts with an empty list, so the size check below means
        // exactly one alert per failure.
        CapturedAlerts alerts;
        EXPECT_EQ(g.ReadResource(&stream), c.result) << c.name;
        ASSERT_EQ(alerts.texts.size(), 1u) << c.name;
        EXPECT_NE(alerts.texts[0].find(c.detail), std::u16string::npos) << c.name;
        EXPECT_EQ(g.mPoints.count, c.points) << c.name;
    }
}

TEST(CGradient, RenderToImageLeftToRightAndTopToBottom)
{
    CGradient g(kBlack, kWhite);
    CImage image(7, 5);
    ASSERT_EQ(g.RenderToImage(&image, 0, 0), kNoErr);
    {
        // The block ends this nav before the next render writes to the same image.
        CImNav nav(&image);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x)
                EXPECT_EQ(uint32_t(nav.Row(y)[x]), uint32_t(g.GetColour(x, 7))) << x << ", " << y;
    }
    ASSERT_EQ(g.RenderToImage(&image, 1, 0), kNoErr);
    {
        CImNav nav(&image);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x)
                EXPECT_EQ(uint32_t(nav.Row(y)[x]), uint32_t(g.GetColour(y, 5))) << x << ", " << y;
    }
    // The value form shows as opaque grey.
    g.mSixteenBit = 1;
    // Setting mSixteenBit directly does not mark the table as old, and the earlier renders have
    // already built it in the colour form.
    g.mDirty = 1;
    ASSERT_EQ(g.RenderToImage(&image, 0, 0), kNoErr);
    CImNav nav(&image);
    EXPECT_EQ(uint32_t(nav.Row(2)[0]), 0xFF000000u);
    EXPECT_EQ(uint32_t(nav.Row(2)[6]), 0xFFDBDBDBu); // entry 3510: value 56172, whose high byte is 0xDB
}

TEST(CGradient, RenderToImageOverTheCheckerBoard)
{
    CGradient g(0x00FF0000, 0x80FF0000); // red with alpha 0, then half alpha
    CImage image(12, 10);
    ASSERT_EQ(g.RenderToImage(&image, 1, 1), kNoErr);
    CImNav nav(&image);
    // Alpha 0 shows the board.
    EXPECT_EQ(uint32_t(nav.Row(0)[0]), 0xFFFFFFFFu);
    // The board is white where bit 2 of x ^ y is clear and 0xCC grey where it is set, so its
    // squares are 4 pixels wide and the one at the top left is white.
    EXPECT_EQ(uint32_t(nav.Row(0)[4]), 0xFFCCCCCCu);
    EXPECT_EQ(uint32_t(nav.Row(0)[8]), 0xFFFFFFFFu);
    // Rows run down the gradient; squares of 4 alternate both ways.
    for (int32_t y = 0; y < 10; ++y) {
        uint32_t c = g.GetColour(y, 10);
        uint32_t a = c >> 24;
        for (int32_t x = 0; x < 12; ++x) {
            uint32_t bg = ((x ^ y) & 4) ? 0xCC : 0xFF;
            // The difference must be signed so that the shift rounds down when the board is
            // brighter than the colour. With bg 0xCC and alpha 0x40, red is 204 + (52 × 64 >> 8) =
            // 217, and green and blue are 204 + (-203 × 64 >> 8) = 204 - 51 = 153.
            uint32_t red = a == 0 ? bg : bg + ((int32_t(0xFF) - int32_t(bg) + 1) * int32_t(a) >> 8);
            uint32_t gb = a == 0 ? bg : bg + ((0 - int32_t(bg) + 1) * int32_t(a) >> 8);
            EXPECT_EQ(uint32_t(nav.Row(y)[x]), 0xFF000000u | (red << 16) | (gb << 8) | gb) << x << ", " << y;
        }
    }
    nav.Release();
    ASSERT_EQ(g.RenderToImage(&image, 0, 1), kNoErr);
    CImNav across(&image);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            uint32_t bg = ((x ^ y) & 4) ? 0xFFCCCCCCu : 0xFFFFFFFFu;
            if ((uint32_t(g.GetColour(x, 12)) >> 24) == 0) {
                EXPECT_EQ(uint32_t(across.Row(y)[x]), bg) << x << ", " << y;
            }
            // The drawn pixel is opaque whatever alpha the gradient has, since the board fills in
            // behind it.
            EXPECT_EQ(uint32_t(across.Row(y)[x]) >> 24, 0xFFu);
        }
    // At column 11, rows 9 and 1 both fall on white squares, so a left-to-right gradient must give
    // them the same pixel.
    EXPECT_EQ(uint32_t(across.Row(9)[11]), uint32_t(across.Row(1)[11]));
}

TEST(CGradient, RenderToImageWithoutPixelsAnswers5)
{
    CGradient g(kBlack, kWhite);
    CImage empty;
    EXPECT_EQ(g.RenderToImage(&empty, 0, 0), kErrOutOfMemory);
    EXPECT_EQ(g.RenderToImage(nullptr, 1, 1), kErrOutOfMemory);
}

// ---- gradients from resource files ------------------------------------------------------

namespace {

// Writes the count and then colour and position per record, the order ReadResource expects.
Bytes GradientBody(const std::vector<Point>& records)
{
    Bytes bytes;
    AppendLong(bytes, uint32_t(records.size()));
    for (const Point& p : records) {
        AppendLong(bytes, p.colour);
        AppendLong(bytes, FloatBits(p.position));
    }
    return bytes;
}

const std::vector<Point> kThreeRecords = {{0xFF102030, 0.0f}, {0xFF405060, 0.5f}, {0xFF708090, 1.0f}};

// A resource file: an image chunk, then the gradient 7 "Sky" and a second gradient.
Bytes GradientFile()
{
    // The image chunk shares number 7 and the name "Sky" with the gradient, so a lookup that
    // ignored the type would pick the wrong chunk.
    return Join({VersionChunk(1), Chunk(FourCC("imag"), 7, u"Sky", {1, 2, 3}),
                 Chunk(FourCC("grad"), 7, u"Sky", GradientBody(kThreeRecords)),
                 Chunk(FourCC("grad"), 8, u"Dusk", GradientBody({{0xFF0000FF, 0.25f}}))});
}

} // namespace

TEST(CGradient, NewFromResLoadsTheRecordsOntoBlackToWhite)
{
    FileLikeStream file;
    Load(file, GradientFile());
    std::unique_ptr<CGradient> sky(CGradient::NewFromRes(7, &file));
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(PointsOf(*sky), kThreeRecords);
    EXPECT_EQ(sky->GetID(), 7);
    EXPECT_EQ(TextOf(sky->GetName()), u"Sky");

    std::unique_ptr<CGradient> dusk(CGradient::NewFromRes(fCString(u"Dusk"), &file));
    ASSERT_NE(dusk, nullptr);
    // The single record at 0.25 is inserted between the default ends, which is why a body with one
    // record gives three points.
    EXPECT_EQ(PointsOf(*dusk), (std::vector<Point>{{kBlack, 0.0f}, {0xFF0000FF, 0.25f}, {kWhite, 1.0f}}));
    EXPECT_EQ(dusk->GetID(), 8);

    EXPECT_EQ(CGradient::NewFromRes(9, &file), nullptr);
    // Names are matched with regard to case, so "sky" does not find "Sky".
    EXPECT_EQ(CGradient::NewFromRes(fCString(u"sky"), &file), nullptr);
    CGradient g(kBlack, kWhite);
    EXPECT_EQ(g.GetFromRes(9, &file, nullptr), kErrResourceNotFound);
}

TEST(CGradient, NewFromResWithoutAStreamReadsTheApplicationsFile)
{
    EXPECT_EQ(CGradient::NewFromRes(7), nullptr); // no application, no stream
    CGradient g(kBlack, kWhite);
    // The same lack of any source is a null pointer from NewFromRes but an error code from
    // GetFromRes.
    EXPECT_EQ(g.GetFromRes(7, nullptr, nullptr), kErrBadParam);

    StreamResources app;
    FileLikeStream file;
    Load(file, GradientFile());
    app.stream = &file;
    // The index has to be read before the lookups below, which name no stream and so depend on the
    // application's file.
    ASSERT_EQ(ReadResourceIndex(&app.index, &file), kNoErr);
    std::unique_ptr<CGradient> dusk(CGradient::NewFromRes(8));
    ASSERT_NE(dusk, nullptr);
    EXPECT_EQ(dusk->mPoints.count, 3);
    std::unique_ptr<CGradient> sky(CGradient::NewFromRes(fCString(u"Sky")));
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(PointsOf(*sky), kThreeRecords);
}

TEST(CGradient, NewFromResOfADamagedBodyIsNull)
{
    FileLikeStream file;
    // Position 5 lies above every point, so the only record cannot be placed. The caller gets null
    // and not a gradient with just the default points.
    Load(file, Join({Chunk(FourCC("grad"), 3, u"Bad", GradientBody({{0xFF00FF00, 5.0f}}))}));
    CapturedAlerts alerts;
    EXPECT_EQ(CGradient::NewFromRes(3, &file), nullptr);
    EXPECT_EQ(alerts.texts.size(), 1u);
}
