// The roller's record of a stroke's strongest passes (CStrokeCoverage) against a
// plain map: raises scattered over several tiles in any order, the grid widened
// while tiles are in use, cleared between strokes and its planes reused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>

#include "tools/StrokeCoverage.h"

TEST(StrokeCoverage, KeepsEachCellsStrongestPassAcrossTilesAndStrokes)
{
    std::mt19937 random(7);
    CStrokeCoverage coverage;
    // Each stroke spreads right and down as it goes, so the grid widens with tiles
    // in use; the later strokes touch fewer tiles and reuse planes.
    const int32_t reaches[][2] = {{300, 200}, {700, 260}, {200, 900}, {1000, 1000}, {130, 130}};
    for (const auto& reach : reaches) {
        std::map<std::pair<int32_t, int32_t>, int32_t> strongest;
        std::set<std::pair<int32_t, int32_t>> tiles;
        for (int32_t i = 0; i < 20000; ++i) {
            // Half the places within a cell of a tile's edge.
            auto place = [&](int32_t limit) {
                const int32_t at = int32_t(random() % uint32_t(limit));
                if (random() % 2)
                    return at;
                const int32_t edge = (at & ~(CStrokeCoverage::kTileSize - 1)) + int32_t(random() % 3) - 1;
                return std::clamp(edge, 0, limit - 1);
            };
            const int32_t x = place(1 + reach[0] * i / 20000), y = place(1 + reach[1] * i / 20000);
            const int32_t strength = int32_t(random() % 300);
            int32_t& expected = strongest[{x, y}];
            ASSERT_EQ(coverage.Raise(x, y, strength), expected) << x << ", " << y;
            expected = std::max(expected, strength);
            tiles.insert({x >> CStrokeCoverage::kTileShift, y >> CStrokeCoverage::kTileShift});
        }
        EXPECT_EQ(coverage.GetTilesTouched(), int32_t(tiles.size()));
        coverage.Clear();
        EXPECT_EQ(coverage.GetTilesTouched(), 0);
    }
    // A cleared record has forgotten the last stroke; a place off the layer is not kept.
    EXPECT_EQ(coverage.Raise(5, 5, 10), 0);
    EXPECT_EQ(coverage.Raise(-1, 5, 10), 0);
    EXPECT_EQ(coverage.Raise(-1, 5, 20), 0);
}

// A stroke over many tiles leaves only the kept planes behind, and a new painting
// none; a record so trimmed or emptied starts the next stroke from nothing.
TEST(StrokeCoverage, GivesBackThePlanesOfALargeStroke)
{
    constexpr size_t kPlaneBytes = size_t(CStrokeCoverage::kTileSize) * CStrokeCoverage::kTileSize * 2;
    constexpr int32_t kTiles = 20; // 20 × 20 tiles, well past those kept
    CStrokeCoverage coverage;
    auto stroke = [&](int32_t strength, int32_t before) {
        for (int32_t ty = 0; ty < kTiles; ++ty)
            for (int32_t tx = 0; tx < kTiles; ++tx) {
                const int32_t x = tx * CStrokeCoverage::kTileSize + 5,
                              y = ty * CStrokeCoverage::kTileSize + 9;
                ASSERT_EQ(coverage.Raise(x, y, strength), before) << x << ", " << y;
            }
    };
    for (int32_t round = 0; round < 2; ++round) {
        stroke(100, 0);
        stroke(200, 100);
        EXPECT_GE(coverage.GetBytesHeld(), size_t(kTiles * kTiles) * kPlaneBytes);
        coverage.Clear();
        EXPECT_LE(coverage.GetBytesHeld(), CStrokeCoverage::kKeptPlanes * kPlaneBytes + 64 * 1024);
        EXPECT_GE(coverage.GetBytesHeld(), CStrokeCoverage::kKeptPlanes * kPlaneBytes);
    }
    stroke(50, 0);
    coverage.Release();
    EXPECT_EQ(coverage.GetBytesHeld(), 0u);
    stroke(70, 0);
    stroke(60, 70);
}
