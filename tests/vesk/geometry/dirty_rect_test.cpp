/*
 * Checks a map that divides an area into square tiles and records, per tile, a dirty flag, the
 * changed rectangle inside it and whether it was already reported. Add clips a rectangle to the
 * area and splits it over the tiles it touches, while SetDirty can mark a tile without a
 * rectangle. The queries then return whole tiles, the smaller changed rectangles, or row runs of
 * them; the once queries also set the reported marks. The last test compares the queries with a
 * plain scan of every tile after a long mixed sequence of operations.
 */
#include "vesk/geometry/dirty_rect.h"

#include <gtest/gtest.h>

#include <array>

using namespace vesk;

namespace {

using Q = std::array<int, 4>;
using Qs = std::vector<Q>;

Q Of(const NRECT& r)
{
    return {r.x, r.y, r.width, r.height};
}

Qs Of(const std::vector<NRECT>& list)
{
    Qs out;
    for (const NRECT& r : list)
        out.push_back(Of(r));
    return out;
}

// A tile outside the grid gives -1 in all four places, which no recorded rectangle has, so a wrong
// index shows up as a mismatch instead of a null dereference.
Q TileRect(const CDirtyRect& map, int col, int row)
{
    const CDirtyRect::DirtyInfo* t = map.Tile(col, row);
    return t ? Of(t->rect) : Q{-1, -1, -1, -1};
}

} // namespace

TEST(CDirtyRect, WorkedExample)
{
    // Partly covered tiles count: 300 / 128 rounds up to 3 columns and 200 / 128 to 2 rows.
    CDirtyRect map(300, 200, 128);
    EXPECT_EQ(map.TileWidth(), 3);
    EXPECT_EQ(map.TileHeight(), 2);
    EXPECT_TRUE(map.IsNull());

    map.Add(10, 20, 30, 40);
    // This one spans x 100 to 160 and is split at 128. The left part joins the rectangle already
    // in tile 0, giving x 10 to 128 and y 20 to 110, so 118 by 90; the right part is 32 wide.
    map.Add(100, 100, 60, 10);
    EXPECT_FALSE(map.IsNull());
    EXPECT_EQ(TileRect(map, 0, 0), (Q{10, 20, 118, 90}));
    EXPECT_EQ(TileRect(map, 1, 0), (Q{128, 100, 32, 10}));
    EXPECT_EQ(map.Tile(2, 0)->dirty, 0);
    EXPECT_EQ(map.Tile(0, 1)->dirty, 0);

    std::vector<NRECT> out{NRECT(1, 1, 1, 1)}; // every query empties its list first
    map.GetRects(out);
    EXPECT_EQ(Of(out), (Qs{{0, 0, 128, 128}, {128, 0, 128, 128}}));
    NRECT r;
    map.GetRect(&r);
    EXPECT_EQ(Of(r), (Q{0, 0, 256, 128}));
    EXPECT_EQ(Of(map.GetRectMin()), (Q{10, 20, 150, 90}));
    EXPECT_EQ(Of(map.GetRectsMin()), (Qs{{10, 20, 118, 90}, {128, 100, 32, 10}}));
    EXPECT_EQ(Of(map.GetRectsMinChunk()), (Qs{{10, 20, 150, 90}}));
    EXPECT_EQ(Of(map.GetRectsMinChunk(false)), Of(map.GetRectsMin()));
    // The percentage compares the changed rectangles with their common bound: 118 * 90 + 32 * 10 =
    // 10940 of 150 * 90 = 13500, which is 81 when cut to a whole number.
    EXPECT_EQ(map.RectsSumPercent(), 81);
}

TEST(CDirtyRect, AddClipsToTheArea)
{
    CDirtyRect map(1000, 600, 128);
    // Clipping leaves 100 by 100 at (900, 500). Row 4 starts at 4 * 128 = 512, so the height
    // splits into 12 and 88.
    map.Add(900, 500, 300, 300);
    EXPECT_EQ(Of(map.GetRectsMin()), (Qs{{900, 500, 100, 12}, {900, 512, 100, 88}}));
    EXPECT_TRUE(map.Tile(7, 3)->dirty && map.Tile(7, 4)->dirty);

    map.Clear();
    map.Add(-50, -50, 100, 100);
    EXPECT_EQ(Of(map.GetRectsMin()), (Qs{{0, 0, 50, 50}}));
    std::vector<NRECT> squares;
    map.GetRects(squares);
    EXPECT_EQ(Of(squares), (Qs{{0, 0, 128, 128}}));

    // Entirely outside, or null: nothing marked.
    map.Clear();
    map.Add(-500, -500, 100, 100);
    map.Add(2000, 0, 10, 10);
    map.Add(0, 0, 0, 0);
    EXPECT_TRUE(map.IsNull());

    // A zero-size rectangle that is not null marks the tile holding its corner, without a rect.
    map.Add(5, 5, 0, 0);
    EXPECT_FALSE(map.IsNull());
    EXPECT_EQ(map.Tile(0, 0)->dirty, 1);
    EXPECT_TRUE(map.Tile(0, 0)->rect.IsNull());
}

TEST(CDirtyRect, TileWithoutRect)
{
    CDirtyRect map(1000, 600, 128);
    map.SetDirty(2, 1, nullptr);
    map.SetDirty(-1, 0, nullptr);
    // The width of 1000 gives 8 columns, so 8 is the first column outside; it is ignored, as is
    // -1.
    map.SetDirty(8, 0, nullptr);
    EXPECT_FALSE(map.IsNull());
    NRECT r;
    map.GetRect(&r);
    EXPECT_EQ(Of(r), (Q{256, 128, 128, 128}));
    EXPECT_TRUE(map.GetRectMin().IsNull());
    EXPECT_TRUE(map.GetRectsMin().empty());
    // No tile has a rectangle, so there is no bound to divide by, and the answer is 100.
    EXPECT_EQ(map.RectsSumPercent(), 100);

    // In a row with dirty tiles 0, 2, 3 and tile 1 dirty without a rect the runs break at tile 1.
    CDirtyRect row(512, 128, 128);
    row.Add(10, 10, 5, 5);
    row.SetDirty(1, 0, nullptr);
    row.Add(300, 20, 10, 10);
    row.Add(400, 30, 10, 10);
    // Tiles 2 and 3 join to the bound of their rectangles: x 300 to 410, y 20 to 40.
    EXPECT_EQ(Of(row.GetRectsMinChunk()), (Qs{{10, 10, 5, 5}, {300, 20, 110, 20}}));
}

TEST(CDirtyRect, RunsDoNotCrossRows)
{
    CDirtyRect map(256, 256, 128);
    map.Add(100, 100, 56, 56); // four tiles around the centre
    // Each row forms its own run, so the two halves stay apart although they touch at y = 128.
    EXPECT_EQ(Of(map.GetRectsMinChunk()), (Qs{{100, 100, 56, 28}, {100, 128, 56, 28}}));
}

TEST(CDirtyRect, OnceQueries)
{
    CDirtyRect map(384, 384, 128);
    map.Add(0, 0, 200, 200);
    std::vector<NRECT> out;
    map.GetRectsOnce(out);
    EXPECT_EQ(out.size(), 4u);
    map.GetRectsOnce(out);
    EXPECT_TRUE(out.empty());
    // The reported marks affect only the once queries; GetRects still sees all four tiles.
    map.GetRects(out);
    EXPECT_EQ(out.size(), 4u);

    // Marking again does not bring a reported tile back; clearing it does.
    map.Add(0, 0, 10, 10);
    map.GetRectsOnce(out);
    EXPECT_TRUE(out.empty());
    map.ClearTile(0, 0);
    map.Add(0, 0, 10, 10);
    map.GetRectsOnce(out);
    EXPECT_EQ(Of(out), (Qs{{0, 0, 128, 128}}));
}

TEST(CDirtyRect, OnceChunkMergesRunsAndColumns)
{
    struct Case
    {
        std::vector<std::array<int, 2>> tiles;
        Qs want;
    };
    // In the first case each row is one run, and the equal rows are not joined. In the second the
    // column below (1, 0) takes (1, 1) and (1, 2), so (0, 1) and (2, 1) come out singly with a
    // reported tile between them. A clean tile also breaks a run, as the third shows.
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 0, 256, 128}, {0, 128, 256, 128}}},
        {{{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}},
         {{128, 0, 128, 384}, {0, 128, 128, 128}, {256, 128, 128, 128}}},
        {{{0, 0}, {2, 0}}, {{0, 0, 128, 128}, {256, 0, 128, 128}}},
    };
    for (const Case& c : cases) {
        CDirtyRect map(384, 384, 128);
        for (const auto& t : c.tiles)
            map.SetDirty(t[0], t[1], nullptr);
        std::vector<NRECT> out;
        map.GetRectsOnceChunk(out);
        EXPECT_EQ(Of(out), c.want);
        map.GetRectsOnceChunk(out);
        EXPECT_TRUE(out.empty());
    }
}

TEST(CDirtyRect, ResizeClearAndCopy)
{
    CDirtyRect map(300, 200, 128);
    map.Add(0, 0, 10, 10);
    // With the same size and unit, the last argument decides whether marks are dropped; a changed
    // size drops them even when it is false.
    map.Resize(300, 200, 128, false);
    EXPECT_FALSE(map.IsNull());
    map.Resize(300, 200, 0, true);  // a bad unit is ignored
    map.Resize(-1, 200, 128, true); // so is a negative size
    EXPECT_FALSE(map.IsNull());
    EXPECT_EQ(map.Unit(), 128);
    map.Resize(300, 200, 128, true);
    EXPECT_TRUE(map.IsNull());

    map.Add(0, 0, 10, 10);
    map.Resize(301, 200, 128, false);
    EXPECT_TRUE(map.IsNull());
    map.Resize(100, 100, 32, false);
    EXPECT_EQ(map.TileWidth(), 4);
    EXPECT_EQ(map.Tiles().size(), 16u);

    // A unit of 0 leaves an empty grid, so later calls find no tile and do nothing.
    CDirtyRect bad(100, 100, 0);
    EXPECT_EQ(bad.Width(), 0);
    EXPECT_EQ(bad.TileWidth(), 0);
    EXPECT_TRUE(bad.IsNull());
    bad.Add(0, 0, 10, 10);
    EXPECT_TRUE(bad.GetRectsMin().empty());

    CDirtyRect def;
    EXPECT_EQ(def.Width(), 128);
    EXPECT_EQ(def.TileWidth(), 1);

    // Copy takes size, unit, records and reported marks; copying onto itself keeps everything.
    CDirtyRect src(300, 200, 128);
    src.Add(130, 10, 5, 5);
    std::vector<NRECT> out;
    src.GetRectsOnce(out);
    CDirtyRect dst(50, 50, 16);
    dst.Copy(src);
    EXPECT_EQ(dst.Unit(), 128);
    EXPECT_EQ(dst.TileWidth(), 3);
    EXPECT_EQ(Of(dst.GetRectsMin()), (Qs{{130, 10, 5, 5}}));
    // The tile was reported in src before the copy, so dst must treat it as reported too.
    dst.GetRectsOnce(out);
    EXPECT_TRUE(out.empty());
    dst.Copy(&dst);
    EXPECT_EQ(Of(dst.GetRectsMin()), (Qs{{130, 10, 5, 5}}));

    // Adding another map adds its changed rectangles, also into a map with another unit.
    CDirtyRect fine(300, 200, 64);
    fine.Add(&src);
    EXPECT_EQ(Of(fine.GetRectsMin()), (Qs{{130, 10, 5, 5}}));
    // The map is both source and target here, so its records must survive being read while they
    // are added.
    fine.Add(&fine);
    EXPECT_EQ(Of(fine.GetRectsMin()), (Qs{{130, 10, 5, 5}}));

    // Emptying the last dirty tile by index leaves no dirty tile to find.
    fine.ClearIndex(2);
    fine.ClearIndex(-1);
    fine.ClearIndex(1000);
    EXPECT_TRUE(fine.IsNull());
    EXPECT_TRUE(fine.GetRectsMinChunk().empty());
}

// The queries look only at the rows and columns marked since the last clear. A mixed run of adds, clears,
// tile clears, copies, marks through Tile and once queries on a grid of 9 x 7 tiles must give what a scan of
// every record gives, in the same order.
TEST(CDirtyRect, QueriesEqualAScanOfEveryTile)
{
    auto scan = [](const CDirtyRect& m) {
        Qs out;
        for (int row = 0; row < m.TileHeight(); ++row)
            for (int col = 0; col < m.TileWidth(); ++col) {
                // Records are stored row by row, so the index is col + row * TileWidth().
                const CDirtyRect::DirtyInfo& t = m.Tiles()[size_t(col + row * m.TileWidth())];
                if (t.dirty && !t.rect.IsNull()) out.push_back(Of(t.rect));
            }
        return out;
    };
    auto bound = [&](const Qs& list) {
        NRECT b;
        for (const Q& q : list) {
            const NRECT r(q[0], q[1], q[2], q[3]);
            b.Add(&r);
        }
        return Of(b);
    };
    CDirtyRect map(1100, 850, 128);
    CDirtyRect other(1100, 850, 128);
    // The fixed seed makes the sequence repeatable from run to run. The low bits of such a
    // generator repeat quickly, so next drops eight of them before taking the remainder.
    uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        switch (next(8)) {
        case 0:
            map.Clear();
            break;
        case 1:
            map.ClearTile(next(9), next(7));
            break;
        // The map goes through a second one that gains a rectangle and is copied back, so whatever
        // the map keeps about marked rows and columns must travel with Copy.
        case 2:
            other.Copy(map);
            other.Add(next(1100), next(850), next(40) + 1, next(40) + 1);
            map.Copy(other);
            break;
        case 3:
            // This marks the tile through the pointer, without SetDirty or Add, so handing out the
            // tile must be enough for the queries to look at it.
            if (CDirtyRect::DirtyInfo* t = map.Tile(next(9), next(7))) t->dirty = 1;
            break;
        case 4: {
            std::vector<NRECT> once;
            map.GetRectsOnce(once);
            break;
        }
        default:
            // The offsets of -50 and the wide ranges let rectangles stick out over the edges or
            // miss the area altogether.
            map.Add(next(1200) - 50, next(950) - 50, next(300) + 1, next(200) + 1);
            break;
        }
        // Expected results are computed from the records after each step, so they hold for
        // whatever sequence the generator gives.
        const Qs want = scan(map);
        EXPECT_EQ(Of(map.GetRectsMin()), want);
        EXPECT_EQ(Of(map.GetRectMin()), bound(want));
        bool anyDirty = false;
        for (const CDirtyRect::DirtyInfo& t : map.Tiles())
            anyDirty = anyDirty || t.dirty != 0;
        // IsNull goes by the dirty flags, so a tile marked without a rectangle counts here
        // although scan leaves it out.
        EXPECT_EQ(map.IsNull(), !anyDirty);
        Qs chunks;
        for (int row = 0; row < map.TileHeight(); ++row) {
            NRECT run;
            for (int col = 0; col < map.TileWidth(); ++col) {
                const CDirtyRect::DirtyInfo& t = map.Tiles()[size_t(col + row * map.TileWidth())];
                if (t.dirty && !t.rect.IsNull()) {
                    run.Add(&t.rect);
                    continue;
                }
                // A tile that is clean or has no rectangle ends the run; a run still open at the
                // end of the row is added after the inner loop.
                if (!run.IsNull()) chunks.push_back(Of(run));
                run.SetNull();
            }
            if (!run.IsNull()) chunks.push_back(Of(run));
        }
        EXPECT_EQ(Of(map.GetRectsMinChunk()), chunks);
    }
    // A clear leaves every record a default one.
    map.Clear();
    for (const CDirtyRect::DirtyInfo& t : map.Tiles())
        EXPECT_TRUE(!t.dirty && !t.reported && t.rect.IsNull());
}
