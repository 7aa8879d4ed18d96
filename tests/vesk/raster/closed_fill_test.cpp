#include "vesk/raster/closed_fill.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Line art drawn as text: '#' line inside the region, '.' free inside the region, 'x' outside the region,
// 'X' a line pixel outside the region.
struct TArt
{
    int w = 0, h = 0;
    std::vector<uint8_t> lines, region;

    explicit TArt(const std::vector<std::string>& rows)
    {
        h = static_cast<int>(rows.size());
        w = static_cast<int>(rows[0].size());
        for (const std::string& r : rows) {
            for (char c : r) {
                lines.push_back(c == '#' || c == 'X');
                region.push_back(c == '#' || c == '.');
            }
        }
    }
    TArt(int w_, int h_) : w(w_), h(h_), lines(size_t(w_) * h_, 0), region(size_t(w_) * h_, 1) {}

    void Line(int x, int y, uint8_t v = 1) { lines[size_t(y) * w + x] = v; }
    void Outside(int x, int y) { region[size_t(y) * w + x] = 0; }
    void OutsideBorder()
    {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) Outside(x, y);
            }
        }
    }
};

struct TFill
{
    bool ok = false;
    std::vector<uint8_t> out;
    CClosedFillResult result;

    // The output as text, '*' for filled.
    std::vector<std::string> Rows(int w) const
    {
        std::vector<std::string> rows;
        for (size_t i = 0; i < out.size(); i += w) {
            std::string r;
            for (int x = 0; x < w; ++x)
                r += out[i + x] == 255 ? '*' : '.';
            rows.push_back(r);
        }
        return rows;
    }
    uint8_t At(int w, int x, int y) const { return out[size_t(y) * w + x]; }
};

TFill FillArt(const TArt& art, const CClosedFillParams& p)
{
    TFill f;
    f.out.assign(art.lines.size(), 7);
    f.ok = ClosedFill(art.lines.data(), art.region.data(), art.w, art.h, p, f.out.data(), &f.result);
    EXPECT_TRUE(f.ok);
    // The output holds only 0 and 255, and the pixel counter counts exactly the 255s.
    const size_t set = size_t(std::count(f.out.begin(), f.out.end(), 255));
    EXPECT_EQ(set + size_t(std::count(f.out.begin(), f.out.end(), 0)), f.out.size());
    EXPECT_EQ(f.result.filledPixels, set);
    return f;
}

// An 8-connected ring with outside pixels all round; its inside is 2 × 4 pixels.
const std::vector<std::string> kRing = {
    "xxxxxxxxxx", //
    "x........x", //
    "x..####..x", //
    "x.#....#.x", //
    "x.#....#.x", //
    "x..####..x", //
    "x........x", //
    "xxxxxxxxxx", //
};

TEST(ClosedFill, RefusesBadArguments)
{
    const TArt art(kRing);
    CClosedFillParams p;
    std::vector<uint8_t> out(art.lines.size(), 7);
    CClosedFillResult result;
    result.filledAreas = 42;
    struct TCase
    {
        int w, h;
        bool lines, region, out;
    } cases[] = {
        {0, art.h, true, true, true},      {art.w, 0, true, true, true},
        {-3, art.h, true, true, true},     {art.w, -1, true, true, true},
        {art.w, art.h, false, true, true}, {art.w, art.h, true, false, true},
        {art.w, art.h, true, true, false},
    };
    for (const TCase& c : cases) {
        EXPECT_FALSE(ClosedFill(c.lines ? art.lines.data() : nullptr, c.region ? art.region.data() : nullptr,
                                c.w, c.h, p, c.out ? out.data() : nullptr, &result));
        EXPECT_EQ(std::count(out.begin(), out.end(), 7), long(out.size()));
        EXPECT_EQ(result.filledAreas, 42u);
    }
}

TEST(ClosedFill, EmptyLines)
{
    TArt all(6, 5);
    TFill f = FillArt(all, CClosedFillParams());
    EXPECT_EQ(f.result.filledPixels, 30u);
    EXPECT_EQ(f.result.filledAreas, 1u);

    // A one-pixel outside border: every free pixel is reached from outside.
    all.OutsideBorder();
    f = FillArt(all, CClosedFillParams());
    EXPECT_EQ(f.result.filledPixels, 0u);
    EXPECT_EQ(f.result.filledAreas, 0u);
    EXPECT_EQ(f.result.excludedAreas, 0u);
}

TEST(ClosedFill, ClosedRingAndBrokenRing)
{
    TFill f = FillArt(TArt(kRing), CClosedFillParams());
    const std::vector<std::string> inside = {
        "..........", //
        "..........", //
        "..........", //
        "...****...", //
        "...****...", //
        "..........", //
        "..........", //
        "..........", //
    };
    EXPECT_EQ(f.Rows(10), inside);
    EXPECT_EQ(f.result.filledAreas, 1u);

    std::vector<std::string> broken = kRing;
    broken[3][7] = '.';
    f = FillArt(TArt(broken), CClosedFillParams());
    EXPECT_EQ(f.result.filledPixels, 0u);
}

TEST(ClosedFill, AreaOnTheImageBorderIsEnclosed)
{
    const TArt art({
        "...#xxx", //
        "...#..x", //
        "...#..x", //
        "...#..x", //
    });
    const TFill f = FillArt(art, CClosedFillParams());
    const std::vector<std::string> want = {"***....", "***....", "***....", "***...."};
    EXPECT_EQ(f.Rows(7), want);
}

// A thick square wall (25 pixels) with an opening of `gap` rows in its right side, inside an outside band.
TArt ThickWallWithOpening(int gap)
{
    const int size = 120, lo = 10, hi = 110, t = 25;
    TArt art(size, size);
    art.OutsideBorder();
    const int mid = size / 2;
    for (int y = lo; y < hi; ++y) {
        for (int x = lo; x < hi; ++x) {
            const bool wall = x < lo + t || x >= hi - t || y < lo + t || y >= hi - t;
            const bool opening = x >= hi - t && y >= mid - gap / 2 && y < mid - gap / 2 + gap;
            if (wall && !opening) art.Line(x, y);
        }
    }
    return art;
}

// A one-pixel square outline with an opening of `gap` pixels in its right side.
TArt ThinRingWithOpening(int gap)
{
    const int size = 100, lo = 10, hi = 90;
    TArt art(size, size);
    art.OutsideBorder();
    const int mid = size / 2;
    for (int y = lo; y < hi; ++y) {
        for (int x = lo; x < hi; ++x) {
            const bool ring = x == lo || x == hi - 1 || y == lo || y == hi - 1;
            const bool opening = x == hi - 1 && y >= mid - gap / 2 && y < mid - gap / 2 + gap;
            if (ring && !opening) art.Line(x, y);
        }
    }
    return art;
}

TEST(ClosedFill, EachGapLevelClosesItsGaps)
{
    // Gap closing alone shuts openings of up to 2·min(level, 12) pixels between thick lines; bridging the
    // line ends shuts openings of up to 2·level + 1 pixels in one-pixel lines (the ends are then
    // 2·level + 2 apart, the reach of two ends of width 1).
    struct TCase
    {
        int level, closes;
    } cases[] = {{2, 4}, {4, 8}, {8, 16}, {12, 24}, {15, 24}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.level);
        CClosedFillParams p;
        p.gapLevel = c.level;
        p.connectEnds = false;
        EXPECT_EQ(FillArt(ThickWallWithOpening(c.closes), p).At(120, 60, 60), 255);
        EXPECT_EQ(FillArt(ThickWallWithOpening(c.closes + 1), p).At(120, 60, 60), 0);
        p.gapLevel = 0;
        EXPECT_EQ(FillArt(ThickWallWithOpening(1), p).At(120, 60, 60), 0);

        p.gapLevel = c.level;
        p.connectEnds = true;
        const int bridged = 2 * c.level + 1;
        EXPECT_EQ(FillArt(ThinRingWithOpening(bridged), p).At(100, 50, 50), 255);
        EXPECT_EQ(FillArt(ThinRingWithOpening(bridged + 1), p).At(100, 50, 50), 0);
        p.connectEnds = false;
        EXPECT_EQ(FillArt(ThinRingWithOpening(bridged), p).At(100, 50, 50), 0);
    }
}

TEST(ClosedFill, ExclusionBlocks)
{
    CClosedFillParams p;
    struct TCase
    {
        NPOS point;
        bool excluded;
    } cases[] = {
        {{4, 3}, true},   // inside the area
        {{8, 4}, true},   // 2 pixels right of the area's edge, beyond the ring
        {{9, 4}, false},  // 3 pixels away
        {{-2, 3}, false}, // outside the image: only the part of its block inside counts
        {{4, 7}, false},  // below the ring: its block ends on the ring
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.point.x * 100 + c.point.y);
        p.excludes = {c.point};
        const TFill f = FillArt(TArt(kRing), p);
        EXPECT_EQ(f.result.excludedAreas, c.excluded ? 1u : 0u);
        EXPECT_EQ(f.result.filledPixels, c.excluded ? 0u : 8u);
    }
}

TEST(ClosedFill, SkipsSmallAreas)
{
    const TArt art({
        "xxxxxxxxxxxxx", //
        "x###########x", //
        "x#..#...#####", //
        "x#..#..######", //
        "x###########x", //
        "xxxxxxxxxxxxx", //
    });
    CClosedFillParams p;
    p.skipSmall = true;
    p.smallSize = 4;
    TFill f = FillArt(art, p);
    EXPECT_EQ(f.result.filledAreas, 1u);
    EXPECT_EQ(f.result.filledPixels, 5u);
    EXPECT_EQ(f.At(13, 2, 2), 0);
    EXPECT_EQ(f.At(13, 5, 2), 255);
    p.skipSmall = false;
    f = FillArt(art, p);
    EXPECT_EQ(f.result.filledPixels, 9u);
}

TEST(ClosedFill, LineModesOnAThreePixelLine)
{
    // The left area is enclosed by the image border; the right one leaks through the outside column.
    // The line's middle column holds a one-pixel hole that skipSmall leaves unfilled.
    // It takes part in the line split like a line pixel.
    std::vector<std::string> rows(6, "....###...x");
    rows[3][5] = '.';
    const TArt art(rows);
    struct TCase
    {
        uint32_t mode;
        const char* row; // every row, the hole's included
    } cases[] = {
        {0, "****......."},
        {1, "******....."}, // the two columns nearer the fill
        {7, "******....."}, // any other non-zero mode acts as 1
        {2, "*******...."}, // depth buckets 1 and 2 give reach 10
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mode);
        CClosedFillParams p;
        p.lineMode = c.mode;
        p.skipSmall = true;
        p.smallSize = 4;
        const TFill f = FillArt(art, p);
        for (int y = 0; y < art.h; ++y)
            EXPECT_EQ(f.Rows(art.w)[y], c.row) << y;
        EXPECT_EQ(f.result.filledAreas, 1u);
    }
}

TEST(ClosedFill, BridgedRingFillsInsideAndTheBridge)
{
    CClosedFillParams p;
    p.gapLevel = 2;
    const TFill f = FillArt(ThinRingWithOpening(3), p);
    EXPECT_EQ(f.result.filledAreas, 1u);
    // The inside, and the bridge pixels in the opening that touch it.
    EXPECT_EQ(f.At(100, 50, 50), 255);
    EXPECT_EQ(f.At(100, 89, 50), 255);
    EXPECT_EQ(f.At(100, 91, 50), 0);
}

// A fill with every option on, for the failure paths.
struct TBusy
{
    TArt art = ThinRingWithOpening(3);
    CClosedFillParams p;
    TBusy()
    {
        p.gapLevel = 4;
        p.lineMode = 2;
        p.skipSmall = true;
        p.excludes = {{5, 5}};
    }
};

int g_callsLeft = 0;
uint64_t g_clock = 0;
uint64_t AdvancingClock()
{
    return g_clock += 1000;
}
bool CancelAfter(CCallbackInfo)
{
    return --g_callsLeft >= 0;
}

TEST(ClosedFill, CancelLeavesOutputEmpty)
{
    CCallbackInfo::SetClock(&AdvancingClock); // every report passes the throttle
    TBusy b;
    std::vector<uint8_t> out;
    bool finished = false;
    for (int allowed = 0; allowed < 100000 && !finished; ++allowed) {
        g_callsLeft = allowed;
        out.assign(b.art.lines.size(), 7);
        CClosedFillResult result;
        result.filledAreas = 42;
        finished = ClosedFill(b.art.lines.data(), b.art.region.data(), b.art.w, b.art.h, b.p, out.data(),
                              &result, &CancelAfter);
        if (!finished) {
            ASSERT_EQ(std::count(out.begin(), out.end(), 0), long(out.size())) << allowed;
            ASSERT_EQ(result.filledAreas, 42u);
        } else {
            EXPECT_GT(allowed, 10); // reported from many places
            EXPECT_EQ(result.filledAreas, 1u);
        }
    }
    EXPECT_TRUE(finished);
    CCallbackInfo::SetClock(nullptr);
}

TEST(ClosedFill, RefusedMemoryFailsCleanly)
{
    TBusy b;
    std::vector<uint8_t> want(b.art.lines.size());
    CClosedFillResult wantResult;
    ClosedFillStatsReset();
    ASSERT_TRUE(
        ClosedFill(b.art.lines.data(), b.art.region.data(), b.art.w, b.art.h, b.p, want.data(), &wantResult));
    const int64_t peak = ClosedFillStatsGet().bytesPeak;
    EXPECT_EQ(ClosedFillStatsGet().bytesInUse, 0);

    // Every ceiling below the peak refuses some allocation on the way.
    for (int64_t limit = 0; limit < peak; limit += std::max<int64_t>(1, peak / 300)) {
        ClosedFillStatsReset(limit);
        std::vector<uint8_t> out(want.size(), 7);
        CClosedFillResult result;
        result.filledAreas = 42;
        ASSERT_FALSE(
            ClosedFill(b.art.lines.data(), b.art.region.data(), b.art.w, b.art.h, b.p, out.data(), &result))
            << limit;
        const long sevens = std::count(out.begin(), out.end(), 7);
        const long zeros = std::count(out.begin(), out.end(), 0);
        ASSERT_TRUE(sevens == long(out.size()) || zeros == long(out.size())) << limit;
        ASSERT_EQ(result.filledAreas, 42u);
        ASSERT_EQ(ClosedFillStatsGet().bytesInUse, 0); // nothing leaked
    }
    ClosedFillStatsReset(peak);
    std::vector<uint8_t> out(want.size());
    CClosedFillResult result;
    EXPECT_TRUE(
        ClosedFill(b.art.lines.data(), b.art.region.data(), b.art.w, b.art.h, b.p, out.data(), &result));
    EXPECT_EQ(out, want);
    ClosedFillStatsReset();
}

TEST(ClosedFill, WorkingMemoryStaysNearEightBytesAPixel)
{
    // Random thick strokes with gaps, every option on.
    const int w = 256, h = 256;
    TArt art(w, h);
    art.OutsideBorder();
    std::mt19937 rng(5);
    for (int k = 0; k < 60; ++k) {
        const int x0 = int(rng() % w), y0 = int(rng() % h), len = 20 + int(rng() % 60);
        const bool across = rng() & 1;
        for (int s = 0; s < len; ++s) {
            for (int t = 0; t < 3; ++t) {
                const int x = across ? x0 + s : x0 + t, y = across ? y0 + t : y0 + s;
                if (x > 0 && y > 0 && x < w - 1 && y < h - 1) art.Line(x, y);
            }
        }
    }
    CClosedFillParams p;
    p.gapLevel = 8;
    p.lineMode = 2;
    ClosedFillStatsReset();
    FillArt(art, p);
    EXPECT_LE(ClosedFillStatsGet().bytesPeak, int64_t(w) * h * 9)
        << double(ClosedFillStatsGet().bytesPeak) / (w * h);
    ClosedFillStatsReset();
}

TEST(ClosedFill, RandomSmallAndThinImages)
{
    // Sizes down to one pixel across, where every neighbour look-up meets the border, with random options:
    // nothing is read or written out of bounds and the invariants checked by FillArt hold.
    std::mt19937 rng(11);
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {2, 3}, {5, 5}, {9, 6}, {13, 17}};
    for (const auto& sz : sizes) {
        for (int trial = 0; trial < 20; ++trial) {
            TArt art(sz[0], sz[1]);
            for (size_t i = 0; i < art.lines.size(); ++i) {
                art.lines[i] = rng() % 3 == 0;
                art.region[i] = rng() % 5 != 0;
            }
            CClosedFillParams p;
            p.gapLevel = int(rng() % 16);
            p.connectEnds = rng() & 1;
            p.lineMode = rng() % 3;
            p.skipSmall = rng() & 1;
            p.smallSize = int(rng() % 4);
            p.excludes = {{int(rng() % 9) - 2, int(rng() % 9) - 2}};
            FillArt(art, p);
        }
    }
}

TEST(ClosedFillChamfer, MatchesThreeFourDistances)
{
    std::mt19937 rng(1);
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {7, 5}, {16, 11}};
    for (const auto& sz : sizes) {
        const int w = sz[0], h = sz[1];
        for (int trial = 0; trial < 4; ++trial) {
            std::vector<uint16_t> map(size_t(w) * h, 65535);
            std::vector<std::pair<int, int>> sources;
            for (int k = 0; k < trial; ++k) {
                const int x = int(rng() % w), y = int(rng() % h);
                map[size_t(y) * w + x] = 0;
                sources.push_back({x, y});
            }
            // A pixel starting at 5 spreads like a source 5 further away.
            map[size_t(h / 2) * w] = std::min<uint16_t>(map[size_t(h / 2) * w], 5);
            ClosedFillChamfer(map.data(), w, h);
            auto chamfer = [](int dx, int dy) {
                dx = std::abs(dx);
                dy = std::abs(dy);
                return 4 * std::min(dx, dy) + 3 * (std::max(dx, dy) - std::min(dx, dy));
            };
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    int want = std::min(65535, 5 + chamfer(x, y - h / 2));
                    for (auto [sx, sy] : sources)
                        want = std::min(want, chamfer(x - sx, y - sy));
                    ASSERT_EQ(map[size_t(y) * w + x], want) << w << "x" << h << " at " << x << "," << y;
                }
            }
        }
    }
    uint16_t one = 9;
    ClosedFillChamfer(&one, 0, 1);
    EXPECT_EQ(one, 9);
}

TEST(ClosedFillLineSteps, CountsStepsThroughWorkPixels)
{
    // One row: line, line, small, gap (blocks), line; the walk starts at the left end.
    const uint8_t state[] = {1, 1, 9, 2, 1, 1, 1, 1};
    std::vector<uint16_t> steps(8, 65535);
    steps[0] = 1;
    std::vector<int64_t> list = {0};
    ClosedFillLineSteps(steps.data(), list, state, 8, 1);
    EXPECT_EQ(steps, (std::vector<uint16_t>{1, 2, 3, 65535, 65535, 65535, 65535, 65535}));
    EXPECT_EQ(list, (std::vector<int64_t>{0, 1, 2}));

    // Diagonal neighbours count, and steps saturate instead of wrapping to "unreached".
    const uint8_t diag[] = {1, 0, 0, 1};
    std::vector<uint16_t> s2 = {65534, 65535, 65535, 65535};
    list = {0};
    ClosedFillLineSteps(s2.data(), list, diag, 2, 2);
    EXPECT_EQ(s2[3], 65534);
}

TEST(BucketPushSeed, AppendsAndKeepsLeakFlagsAligned)
{
    std::vector<NPOS> seeds;
    std::vector<bool> leaks;
    BucketPushSeed(seeds, 3, -4);
    BucketPushSeedLeak(seeds, 5, 6, leaks, true);
    ASSERT_EQ(seeds.size(), 2u);
    EXPECT_EQ(seeds[0].x, 3);
    EXPECT_EQ(seeds[0].y, -4);
    EXPECT_EQ(seeds[1].x, 5);
    EXPECT_EQ(leaks, std::vector<bool>{true});
}

// Bridging on a bare state map: 0 free, 1 line, 3 outside, 8 bridge.
struct TBridgeMap
{
    int w, h;
    std::vector<uint8_t> lines, state;
    std::vector<uint16_t> depth;
    TBridgeMap(int w_, int h_) : w(w_), h(h_), lines(size_t(w_) * h_), state(size_t(w_) * h_) {}
    void Line(int x, int y)
    {
        lines[size_t(y) * w + x] = 1;
        state[size_t(y) * w + x] = 1;
    }
    void HLine(int x0, int x1, int y)
    {
        for (int x = x0; x <= x1; ++x)
            Line(x, y);
    }
    void Run(int gapLevel)
    {
        depth.assign(lines.size(), 0);
        for (size_t i = 0; i < lines.size(); ++i)
            depth[i] = lines[i] ? 65535 : 0;
        ClosedFillChamfer(depth.data(), w, h);
        ClosedFillBridgeEnds(state.data(), lines.data(), depth.data(), w, h, gapLevel);
    }
    std::vector<std::string> Bridges() const
    {
        std::vector<std::string> rows;
        for (int y = 0; y < h; ++y) {
            std::string r;
            for (int x = 0; x < w; ++x) {
                const uint8_t s = state[size_t(y) * w + x];
                r += s == 8 ? 'b' : s == 1 ? '#' : s == 3 ? 'x' : '.';
            }
            rows.push_back(r);
        }
        return rows;
    }
};

TEST(ClosedFillBridgeEnds, JoinsCollinearEndsAcrossAThreePixelGap)
{
    TBridgeMap m(20, 9);
    m.HLine(2, 7, 4);
    m.HLine(11, 16, 4);
    m.state[size_t(3) * 20 + 9] = 2; // a gap pixel is overwritten too
    m.Run(2);
    const std::vector<std::string> want = {
        "....................", //
        "....................", //
        "....................", //
        "......bbbbbbb.......", //
        "..######bbb######...", //
        "......bbbbbbb.......", //
        "....................", //
        "....................", //
        "....................", //
    };
    EXPECT_EQ(m.Bridges(), want);
}

TEST(ClosedFillBridgeEnds, OutsidePixelBlocksThePartner)
{
    TBridgeMap m(20, 9);
    m.HLine(2, 7, 4);
    m.HLine(11, 16, 4);
    m.state[size_t(4) * 20 + 9] = 3;
    m.Run(2);
    for (const std::string& r : m.Bridges())
        EXPECT_EQ(r.find("b"), std::string::npos) << r;
}

TEST(ClosedFillBridgeEnds, RayHitsAPerpendicularLineAhead)
{
    TBridgeMap m(24, 24);
    m.HLine(3, 10, 12);
    for (int y = 2; y <= 21; ++y)
        m.Line(16, y); // 5 free pixels between the end (10) and the line
    m.Run(4);
    const std::vector<std::string> rows = m.Bridges();
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const bool band = y >= 11 && y <= 13 && x >= 9 && x <= 17 && m.lines[size_t(y) * 24 + x] == 0;
            EXPECT_EQ(rows[y][x] == 'b', band) << x << "," << y;
        }
    }
}

TEST(ClosedFillBridgeEnds, NothingFromShortSegmentsOrTinyImages)
{
    TBridgeMap shortSeg(20, 9);
    shortSeg.HLine(5, 7, 4);
    shortSeg.HLine(10, 12, 4);
    const std::vector<uint8_t> before = shortSeg.state;
    shortSeg.Run(2);
    EXPECT_EQ(shortSeg.state, before);

    TBridgeMap tiny(4, 30);
    for (int y = 2; y < 12; ++y)
        tiny.Line(1, y);
    for (int y = 15; y < 28; ++y)
        tiny.Line(1, y);
    const std::vector<uint8_t> tinyBefore = tiny.state;
    tiny.Run(2);
    EXPECT_EQ(tiny.state, tinyBefore);
}

} // namespace
