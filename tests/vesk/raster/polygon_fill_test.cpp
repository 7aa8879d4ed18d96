/*
 * Checks polygon fills on plain images against pixels worked out by hand or by a second method. In
 * the small tests a new CPolygonInfo is adjusted, a shape is drawn on a cleared image, and the
 * alphas are compared with a Block, whose corner coordinates are inclusive, so corners of -1 mean
 * an empty image. With an opaque colour on an empty target, the alpha read back is the coverage
 * times the opacity. Two larger tests build their own reference: one sorts the crossings of each
 * scan line afresh, the other fills without a poll.
 */
#include "vesk/raster/polygon_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vesk/blend/radial_density.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

#include "tests/vesk/raster/polygon_fixtures.h"

using namespace vesk;
using namespace vesk_test;

namespace {

// Rows 2 and 6 half covered, rows 3..5 fully, with the given column profile over columns 2..6.
std::vector<int> HalfPixelSquare(const int edge[5], const int inner[5])
{
    // Cells are indexed row * 8 + column, so a[2 * 8 + 2 + x] is row 2, column 2 + x of an 8 by 8
    // image. Cells not written here stay 0.
    std::vector<int> a(64, 0);
    for (int x = 0; x < 5; ++x) {
        a[2 * 8 + 2 + x] = edge[x];
        a[6 * 8 + 2 + x] = edge[x];
        for (int y = 3; y <= 5; ++y)
            a[y * 8 + 2 + x] = inner[x];
    }
    return a;
}

} // namespace

TEST(FillPolygon, WorkedSquares)
{
    // The square runs from 2.5 to 6.5. Its left column is covered by 128 and its right by 127,
    // which add up to 255, so a neighbour sharing the edge completes the pixel. Rows 2 and 6 are
    // met by half of the sub-rows: 128 / 2 = 64, 255 / 2 = 127 and 127 / 2 = 63, rounded down.
    // Four and sixteen sub-rows give the same numbers.
    const int aaEdge[5] = {64, 127, 127, 127, 63}, aaInner[5] = {128, 255, 255, 255, 127};
    // The fast path rounds span ends half up: 2.4 to 6.4 gives columns 2 to 5, while 2.5 to 6.5
    // gives 3 to 6. Rows are sampled a little below their top edge, so a square starting at 2.4
    // misses row 2 but one ending at 6.4 still reaches row 6.
    const struct
    {
        const char* name;
        double offset;
        std::function<void(CPolygonInfo&)> set;
        // With one sub-row at the middle, row 2 is sampled at 2.5 and belongs to the square while
        // row 6 does not, hence rows 2 to 5. Binarising keeps a coverage of 128 and drops 127, so
        // the left column stays, and the right column and rows 2 and 6 go.
        std::vector<int> expected;
    } cases[] = {
        {"fast", 2, [](CPolygonInfo&) {}, Block(8, 8, 2, 2, 5, 5)},
        {"fast moved by 0.4", 2.4, [](CPolygonInfo&) {}, Block(8, 8, 2, 3, 5, 6)},
        {"fast half pixel", 2.5, [](CPolygonInfo&) {}, Block(8, 8, 3, 3, 6, 6)},
        {"one sub-row at the middle", 2.5, [](CPolygonInfo& i) { i.keepLarger = 1; },
         Block(8, 8, 3, 2, 6, 5)},
        {"oversampled x4", 2.5, [](CPolygonInfo& i) { i.SetAA(true); }, HalfPixelSquare(aaEdge, aaInner)},
        {"oversampled x16", 2.5,
         [](CPolygonInfo& i) {
             i.SetAA(true);
             i.SetOSAA_Mag(4);
         },
         HalfPixelSquare(aaEdge, aaInner)},
        {"binarised", 2.5,
         [](CPolygonInfo& i) {
             i.SetAA(true);
             i.binarise = 1;
         },
         Block(8, 8, 2, 3, 5, 5)},
    };
    for (const auto& c : cases) {
        CPolygonInfo info;
        c.set(info);
        CImage32 img = Clear32(8, 8);
        EXPECT_TRUE(FillPolygon(&info, &img, Rect(c.offset, c.offset, c.offset + 4, c.offset + 4), kRed, 255))
            << c.name;
        EXPECT_EQ(Alphas(img), c.expected) << c.name;
        // Pixel (4, 4) is covered in each case; its red channel shows that the colour arrived,
        // which the alphas alone do not tell.
        EXPECT_EQ(img.PixelGet(4, 4).r, 255) << c.name;
    }
}

TEST(FillPolygon, WorkedSquareGrey)
{
    CPolygonInfo info(true);
    CImage8 img(8, 8);
    img.Fill(TBpp8(0));
    ASSERT_TRUE(FillPolygon(&info, &img, Rect(2.5, 2.5, 6.5, 6.5), TBpp8(200), 255));
    // The value 200 is scaled by the same coverages and cut down: 200 * 64 / 255 = 50, 200 * 127 /
    // 255 = 99, 200 * 63 / 255 = 49 and 200 * 128 / 255 = 100. The zero background adds nothing to
    // them.
    const int edge[5] = {50, 99, 99, 99, 49}, inner[5] = {100, 200, 200, 200, 99};
    EXPECT_EQ(Values(img), HalfPixelSquare(edge, inner));
}

TEST(FillPolygon, SliverFillsOnePixel)
{
    CPolygonInfo info;
    CImage32 img = Clear32(8, 4);
    // Both ends round to column 3 (3.2 + 0.5 and 3.4 + 0.5 cut down to 3), which would make an
    // empty span. A span that narrow still fills its first pixel, so thin shapes do not vanish.
    ASSERT_TRUE(FillPolygon(&info, &img, Rect(3.2, 0, 3.4, 4), kRed, 255));
    EXPECT_EQ(Alphas(img), Block(8, 4, 3, 0, 3, 3));
}

TEST(FillPolygon, RefusedInput)
{
    CPolygonInfo info;
    CImage32 img = Clear32(8, 8);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two points enclose no area, and the rectangles above and below miss the rows of the image.
    // One coordinate that is not finite refuses the whole polygon, not just its point; 1e308 * 10
    // overflows to infinity.
    const struct
    {
        const char* name;
        TList points;
    } cases[] = {
        {"two points", {P(0, 0), P(5, 5)}},
        {"above", Rect(1, -9, 5, -2)},
        {"below", Rect(1, 9, 5, 20)},
        {"not a number", {P(0, 0), P(5, nan), P(0, 5)}},
        {"infinite", {P(0, 0), P(1e308 * 10, 1), P(0, 5)}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(FillPolygon(&info, &img, c.points, kRed, 255)) << c.name;
        // The image is shared by the cases, so it has to be empty after each one: a refusal must
        // come before the first pixel is written.
        EXPECT_EQ(Alphas(img), Block(8, 8, 0, 0, -1, -1)) << c.name;
    }
    EXPECT_FALSE(FillPolygon(nullptr, &img, Rect(1, 1, 5, 5), kRed, 255));
    // The cast gives the null pointer an image type, which a bare nullptr could not supply to
    // choose the fill.
    EXPECT_FALSE(FillPolygon(&info, static_cast<CImage32*>(nullptr), Rect(1, 1, 5, 5), kRed, 255));

    // Huge but finite coordinates are clipped, not converted out of range.
    EXPECT_TRUE(FillPolygon(&info, &img, Rect(-1e300, -1e300, 1e300, 1e300), kRed, 255));
    EXPECT_EQ(Alphas(img), Block(8, 8, 0, 0, 7, 7));
}

TEST(FillPolygon, FillSwitchOffDrawsNothing)
{
    for (bool osaa : {false, true}) {
        CPolygonInfo info(osaa);
        // Switching the fill off is a valid request, so the answer is true although nothing is
        // drawn; false is kept for refused input.
        info.fill = 0;
        CImage32 img = Clear32(8, 8);
        EXPECT_TRUE(FillPolygon(&info, &img, Rect(1, 1, 6, 6), kRed, 255));
        EXPECT_EQ(Alphas(img), Block(8, 8, 0, 0, -1, -1));
    }
}

// The squares overlap from 3 to 5. Pixel (4, 4) lies in both, (2, 2) only in the first and (6, 6)
// only in the second. Even-odd counts two layers as outside; non-zero adds the directions, so 1 +
// 1 fills and 1 - 1 leaves a hole.
TEST(FillPolygons, RulesOnOverlap)
{
    const struct
    {
        const char* name;
        int rule;
        bool sameDirection;
        int overlap;
    } cases[] = {
        {"even-odd", 0, true, 0},
        {"non-zero same direction", 1, true, 255},
        {"non-zero opposite directions", 1, false, 0},
    };
    for (bool osaa : {false, true})
        for (const auto& c : cases) {
            CPolygonInfo info(osaa);
            info.rule = c.rule;
            CImage32 img = Clear32(9, 9);
            const std::vector<TList> lists = {Rect(1, 1, 5, 5), Rect(3, 3, 7, 7, c.sameDirection)};
            ASSERT_TRUE(FillPolygons(&info, &img, lists, kRed, 255)) << c.name;
            EXPECT_EQ(img.PixelGet(4, 4).a, c.overlap) << c.name << " osaa " << osaa;
            EXPECT_EQ(img.PixelGet(2, 2).a, 255) << c.name << " osaa " << osaa;
            EXPECT_EQ(img.PixelGet(6, 6).a, 255) << c.name << " osaa " << osaa;
        }
}

// Both rectangles end inside column 4, covering it by 127 and 128. Even-odd leaves two partial
// covers, and one laid over the other gives 127 + 128 * (255 - 127) / 255 = 191. The non-zero rule
// joins the two spans at 4.5 into one, so the column is solid.
TEST(FillPolygons, AbuttingRectanglesAtFullOpacity)
{
    const struct
    {
        int rule;
        bool osaa;
        int column4;
    } cases[] = {{0, false, 191}, {1, false, 255}, {0, true, 191}, {1, true, 255}};
    for (const auto& c : cases) {
        CPolygonInfo info;
        info.aa = 1;
        info.osaa = c.osaa;
        info.rule = c.rule;
        CImage32 img = Clear32(10, 5);
        ASSERT_TRUE(FillPolygons(&info, &img, {Rect(1, 1, 4.5, 3), Rect(4.5, 1, 8, 3)}, kRed, 255));
        for (int y : {1, 2}) {
            EXPECT_EQ(img.PixelGet(4, y).a, c.column4) << "rule " << c.rule << " osaa " << c.osaa;
            EXPECT_EQ(img.PixelGet(3, y).a, 255);
            EXPECT_EQ(img.PixelGet(5, y).a, 255);
        }
    }
}

// At half opacity any pixel composited twice, or missed, shows up as a different alpha.
TEST(FillPolygons, AbuttingRectanglesNoSeamNoDoubleCover)
{
    // Even-odd with partial ends has no row here, because its shared column is not solid, as the
    // 191 in the test above shows.
    const struct
    {
        const char* name;
        int rule;
        bool aa, osaa;
    } cases[] = {
        {"even-odd whole pixels", 0, false, false}, {"non-zero whole pixels", 1, false, false},
        {"non-zero partial ends", 1, true, false},  {"non-zero oversampled", 1, true, true},
        {"even-odd oversampled", 0, false, true},
    };
    for (const auto& c : cases) {
        CPolygonInfo info;
        info.aa = c.aa;
        info.osaa = c.osaa;
        info.rule = c.rule;
        CImage32 img = Clear32(10, 5);
        ASSERT_TRUE(FillPolygons(&info, &img, {Rect(1, 1, 4.5, 3), Rect(4.5, 1, 8, 3)}, kRed, 128)) << c.name;
        // Both rectangles round the shared edge 4.5 to 5, so one owns columns 1 to 4 and the other
        // 5 to 7. A pixel drawn twice would show about 191 in place of 128, a missed one 0.
        EXPECT_EQ(Alphas(img), Block(10, 5, 1, 1, 7, 2, 128)) << c.name;
    }

    // Separate fills meeting on fractional boundaries, across and down; an all-through mask forces the
    // pixel-by-pixel path, which samples each row at its middle.
    CImageTile<CImage8, 128> through(10, 7);
    through.Fill(TBpp8(255));
    for (bool perPixel : {false, true}) {
        CPolygonInfo info;
        if (perPixel) info.mask = &through;
        CImage32 img = Clear32(10, 7);
        EXPECT_TRUE(FillPolygon(&info, &img, Rect(1, 1, 4.5, 3), kRed, 128));
        EXPECT_TRUE(FillPolygon(&info, &img, Rect(4.5, 1, 8, 3), kRed, 128));
        EXPECT_TRUE(FillPolygon(&info, &img, Rect(1, 3, 8, 5.5), kRed, 128));
        // The last rectangle ends at 5.5. The fast path samples row 5 near its top and fills it;
        // the per-pixel path samples it at 5.5, on the edge, and stops at row 4.
        EXPECT_EQ(Alphas(img), Block(10, 7, 1, 1, 7, perPixel ? 4 : 5, 128)) << "per pixel " << perPixel;
    }
}

// A comb of 150 teeth: each scan line through the teeth meets 300 edges.
TEST(FillPolygon, ManyCrossingsOnOneScanLine)
{
    // The outline runs along the top, then back from the right: tooth i covers x from 4i to 4i + 2
    // down to y = 10, and the gaps between teeth rise to y = 2. The last tooth leaves out its gap,
    // and the closing edge returns from (0, 10) to (0, 0).
    TList comb = {P(0, 0), P(598, 0)};
    for (int i = 149; i >= 0; --i) {
        comb.push_back(P(4 * i + 2, 10));
        comb.push_back(P(4 * i, 10));
        if (i > 0) {
            comb.push_back(P(4 * i, 2));
            comb.push_back(P(4 * i - 2, 2));
        }
    }
    const struct
    {
        const char* name;
        int rule;
        bool keepLarger;
    } cases[] = {{"even-odd fast", 0, false},
                 {"non-zero fast", 1, false},
                 {"even-odd one sub-row", 0, true},
                 {"non-zero one sub-row", 1, true}};
    for (const auto& c : cases) {
        CPolygonInfo info;
        info.rule = c.rule;
        info.keepLarger = c.keepLarger;
        CImage32 img = Clear32(600, 12);
        ASSERT_TRUE(FillPolygon(&info, &img, comb, kRed, 255)) << c.name;
        int wrong = 0;
        for (int x = 0; x < 600; ++x) {
            // Row 5 cuts the teeth, where two columns in four are filled; row 1 lies in the solid
            // bar above them. Mismatches are summed so that a broken fill reports one number
            // instead of hundreds of failures.
            wrong += img.PixelGet(x, 5).a != (x % 4 < 2 && x < 598 ? 255 : 0);
            wrong += img.PixelGet(x, 1).a != (x < 598 ? 255 : 0);
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// A polygon of many long edges that cross each other everywhere, filled whole (plain target) and in bands
// of rows (tile target through the band offset the vector layers use), against the plain form of the scan:
// every edge's crossing with each scan line found afresh and sorted, and the spans between them rounded to
// whole pixels. The fill keeps its edges in crossing order from one line to the next, so an edge that
// joins, leaves or overtakes another in the wrong place shows as a wrong pixel.
TEST(FillPolygon, CrossingEdgesMatchTheScanLinesSortedAfresh)
{
    const int w = 160, h = 150;
    TList points;
    uint32_t seed = 12345;
    // The unsigned product wraps, which is well defined, and the fixed seed makes the points
    // repeat from run to run. Results are multiples of 1/8 from 0 up to but not including range,
    // which a double holds exactly.
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return double((seed >> 8) % uint32_t(range * 8)) / 8.0;
    };
    for (int i = 0; i < 120; ++i)
        points.push_back(P(next(w + 20) - 10, next(h + 20) - 10));
    // Spokes across the centre: every edge overtakes every other one between two lines.
    TList star;
    for (int i = 0; i < 101; ++i) {
        // Odd points are turned by half a circle, so neighbours in the list lie almost opposite
        // each other and each edge passes close to the centre. With 101 points the closing edge is
        // such a spoke too.
        const double a = 3.14159 * i / 101 + (i % 2 ? 3.14159 : 0);
        star.push_back(P(80 + 70 * std::cos(a), 75.3 + 70 * std::sin(a)));
    }
    // Runs 0 and 1 use the scattered points under rules 0 and 1; from run 2 on the star takes
    // their place.
    for (int run = 0; run < 4; ++run) {
        const int rule = run % 2;
        if (run == 2) points = star;
        std::vector<int> expected(size_t(w * h), 0);
        for (int y = 0; y < h; ++y) {
            // The reference has to sample at the fill's own scan position, or rows near a corner
            // would differ.
            const double ys = y + CPolySides::kScanOffset;
            std::vector<std::pair<double, int>> xs;
            for (size_t i = 0; i < points.size(); ++i) {
                const P& a = points[i];
                const P& b = points[(i + 1) % points.size()];
                // Horizontal edges are left out: they bound no span, and the slope below would
                // divide by zero.
                if (a.y == b.y || ys < std::min(a.y, b.y) || ys > std::max(a.y, b.y)) continue;
                // Measuring from the upper end gives the same crossing whichever way the edge
                // runs; the direction goes only into the +1 or -1.
                const P& top = a.y < b.y ? a : b;
                xs.emplace_back((ys - top.y) * ((b.x - a.x) / (b.y - a.y)) + top.x, a.y < b.y ? 1 : -1);
            }
            std::sort(xs.begin(), xs.end());
            const auto span = [&](double l, double r) {
                l = std::max(l, 0.0);
                r = std::min(r, double(w));
                // A span from 4.5 to 8 gives pixels 5 to 7. One from 159.7 to 160 rounds to 160 at
                // both ends, so the bounds test below has to drop it.
                const int first = int(l + 0.5), end = int(r + 0.5);
                for (int x = first; x <= (first == end ? first : end - 1); ++x)
                    if (x >= 0 && x < w) expected[size_t(y * w + x)] = 255;
            };
            // Inside spans that meet end to end are one span, rounded as one.
            double pl = 0, pr = 0;
            // A span waits here until the next one is known not to touch it. Rounded apart, 2 to
            // 2.6 and 2.6 to 3.4 would fill pixels 2 and 3; joined, 2 to 3.4 fills pixel 2 only.
            bool pending = false;
            int winding = 0;
            for (size_t k = 1; k < xs.size(); ++k) {
                // After this sum winding holds the directions of the crossings left of the gap
                // between k - 1 and k. Under even-odd the gap is inside when k, the number of
                // crossings to its left, is odd.
                winding += xs[k - 1].second;
                const double l = xs[k - 1].first, r = xs[k].first;
                const bool inside = rule == 0 ? k % 2 == 1 : winding != 0;
                // Skipping a gap leaves the waiting span in place, so two spans separated by a gap
                // of zero width still join.
                if (!inside || r < 0 || l >= w || l == r) continue;
                if (rule == 1 && pending && l == pr) {
                    pr = r;
                    continue;
                }
                if (pending) span(pl, pr);
                pending = true;
                pl = l;
                pr = r;
            }
            if (pending) span(pl, pr);
        }
        CPolygonInfo info;
        info.rule = rule;
        CImage32 whole = Clear32(w, h);
        ASSERT_TRUE(FillPolygon(&info, &whole, points, kRed, 255));
        CImageTile32 banded(w, h);
        for (int top = 0; top < h; top += 16) {
            CImageTile32 band(w, 16);
            // Each band starts from the original points, so rounding does not build up from band
            // to band.
            TList shifted = points;
            for (P& p : shifted)
                p.y -= top;
            FillPolygonTile(&info, &band, shifted, kRed, 255);
            // The height of 150 is no multiple of 16; the last band starts at row 144 and only six
            // of its rows are copied.
            for (int y = 0; y < 16 && top + y < h; ++y)
                for (int x = 0; x < w; ++x)
                    banded.PixelSet(x, top + y, band.PixelGet(x, y));
        }
        int wrongWhole = 0, wrongBanded = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int e = expected[size_t(y * w + x)];
                wrongWhole += whole.PixelGet(x, y).a != e;
                wrongBanded += banded.PixelGet(x, y).a != e;
            }
        EXPECT_EQ(wrongWhole, 0) << "run " << run;
        EXPECT_EQ(wrongBanded, 0) << "run " << run;
    }
}

TEST(FillPolygon, TextureModes)
{
    // At full strength modes 0, 1 and 2 all give 128, and the lower strength tells them apart.
    // Mode 2 gives 128 * 128 / 255 = 64; mode 1 takes off 127 * 128 / 255 = 63 and leaves 192;
    // mode 0 ends at 191. Mode 5 leaves the alpha whole.
    const struct
    {
        int mode, strength, alpha;
    } cases[] = {
        {2, 255, 128}, {1, 255, 128}, {0, 255, 128}, {2, 128, 64},
        {1, 128, 192}, {0, 128, 191}, {5, 128, 255},
    };
    // A texture of one pixel serves the whole square, so the expected block has a single value.
    CImage8 tex(1, 1);
    tex.Fill(TBpp8(128));
    for (const auto& c : cases) {
        CPolygonInfo info;
        info.texture = &tex;
        info.textureMode = c.mode;
        info.textureStrength = c.strength;
        CImage32 img = Clear32(6, 6);
        ASSERT_TRUE(FillPolygon(&info, &img, Rect(1, 1, 5, 5), kRed, 255));
        EXPECT_EQ(Alphas(img), Block(6, 6, 1, 1, 4, 4, c.alpha))
            << "mode " << c.mode << " strength " << c.strength;
    }
}

TEST(FillPolygon, MaskSmallerThanPolygon)
{
    CImageTile<CImage8, 128> mask(4, 8);
    mask.Fill(TBpp8(128));
    CPolygonInfo info;
    info.mask = &mask;
    CImage32 img = Clear32(8, 8);
    ASSERT_TRUE(FillPolygon(&info, &img, Rect(0, 0, 8, 8), kRed, 255));
    // Columns 4 to 7 lie beyond the mask and stay empty: outside the mask nothing is drawn, rather
    // than drawn unmasked.
    EXPECT_EQ(Alphas(img), Block(8, 8, 0, 0, 3, 7, 128));

    info.maskX = 2; // columns 0..1 read mask columns 2..3, the rest fall outside
    CImage32 shifted = Clear32(8, 8);
    ASSERT_TRUE(FillPolygon(&info, &shifted, Rect(0, 0, 8, 8), kRed, 255));
    EXPECT_EQ(Alphas(shifted), Block(8, 8, 0, 0, 1, 7, 128));
}

TEST(FillPolygon, DensityAndOpacity)
{
    CAirBrushTable table;
    ASSERT_TRUE(table.Create(4, 255, 0, 1));
    table.SetCenter(4, 4);
    CPolygonInfo info;
    info.density = &table;
    // The pixel-by-pixel path covers each pixel fully here, so the alpha shows the density alone.
    info.keepLarger = 1;
    CImage32 img = Clear32(9, 9);
    ASSERT_TRUE(FillPolygon(&info, &img, Rect(0, 0, 9, 9), kRed, 255));
    // Divides by 255, cutting down: 254 gives 0, 255 gives 1 and 255 * 255 gives 255.
    auto r255 = [](unsigned v) { return (v + ((v + 1) >> 8) + 1) >> 8; };
    EXPECT_EQ(img.PixelGet(4, 4).a, 255);
    // The table is indexed by squared distance: (4, 2) lies two rows from the centre, so it reads
    // values[4].
    EXPECT_EQ(img.PixelGet(4, 2).a, int(r255(255 * unsigned(table.values[4]))));
    EXPECT_EQ(img.PixelGet(0, 0).a, 0);
    EXPECT_EQ(img.PixelGet(4, 0).a, 0); // d² = 16 reaches the radius

    CImage32 faint = Clear32(9, 9);
    ASSERT_TRUE(FillPolygon(&info, &faint, Rect(0, 0, 9, 9), kRed, 128));
    EXPECT_EQ(faint.PixelGet(4, 4).a, 128);
    // Opacity is applied first and density second; each division cuts down, so the reference must
    // keep that order.
    EXPECT_EQ(faint.PixelGet(4, 2).a, int(r255(r255(255 * 128) * unsigned(table.values[4]))));

    // A table on which Create was not called is refused rather than taken as no density.
    CAirBrushTable empty;
    info.density = &empty;
    EXPECT_FALSE(FillPolygon(&info, &img, Rect(0, 0, 9, 9), kRed, 255));
}

TEST(FillPolygon, KeepLargerLeavesStrongerPixels)
{
    CPolygonInfo info;
    info.keepLarger = 1;
    CImage32 img = Clear32(6, 6);
    img.Fill(0, 0, 3, 6, TBpp32(255, 0, 0, 200));
    ASSERT_TRUE(FillPolygon(&info, &img, Rect(0, 0, 6, 6), kRed, 128));
    // Word compares the whole pixel, so the colour must be kept along with the alpha of 200;
    // blending would have changed both.
    EXPECT_EQ(img.PixelGet(1, 1).Word(), TBpp32(255, 0, 0, 200).Word());
    EXPECT_EQ(img.PixelGet(4, 1).Word(), TBpp32(0, 0, 255, 128).Word());
}

// A fill of many edges asks its poll after each chunk of crossings it works out: one that is told to stop
// answers false having drawn no more than the rows of its first chunk, and one that goes on draws the
// same pixels as a fill without a poll. A zigzag of 4,000 edges over 200 rows: every scan line crosses
// them all, so a chunk is about 16 scan lines.
TEST(FillPolygon, APollIsAskedEveryChunkOfCrossingsAndStopsTheFill)
{
    constexpr int kEdges = 4000, kW = 400, kH = 200;
    TList zigzag;
    // Points step 0.1 to the right and alternate between y = 0 and y = 200. Their number is even,
    // so the closing edge also spans the full height.
    for (int i = 0; i < kEdges; ++i)
        zigzag.push_back(P(double(i) * kW / kEdges, i % 2 == 0 ? 0.0 : double(kH)));
    struct TAsked
    {
        int calls = 0, stopAt = 0;
        double lastShare = -1;
        static bool Ask(void* context, double done)
        {
            auto* a = static_cast<TAsked*>(context);
            ++a->calls;
            a->lastShare = done;
            // The count is raised before the comparison, so it is at least 1 here, and a stopAt of
            // 0 means the fill is not stopped.
            return a->calls != a->stopAt;
        }
    };
    const auto rowsDrawn = [](const CImage32& img) {
        int rows = 0;
        for (int y = 0; y < img.Height(); ++y) {
            bool any = false;
            for (int x = 0; x < img.Width() && !any; ++x)
                any = img.PixelGet(x, y).a != 0;
            rows += any;
        }
        return rows;
    };
    const struct
    {
        const char* name;
        std::function<void(CPolygonInfo&)> set;
        int subRows;
    } cases[] = {{"fast", [](CPolygonInfo&) {}, 1},
                 {"one sub-row", [](CPolygonInfo& i) { i.keepLarger = 1; }, 1},
                 {"oversampled x4", [](CPolygonInfo& i) { i.SetAA(true); }, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPolygonInfo plain;
        c.set(plain);
        CImage32 expected = Clear32(kW, kH);
        ASSERT_TRUE(FillPolygon(&plain, &expected, zigzag, kRed, 255));
        // Scan lines of a chunk: each works out every edge's crossing.
        const int chunkLines = int(CPolygonInfo::kPollWork / (kEdges + 1)) + 1;
        // Two rows more than the image has are allowed for, which keeps the bounds on the number
        // of calls loose at the ends.
        const int scanLines = (kH + 2) * c.subRows;

        TAsked going;
        CPolygonInfo info = plain;
        info.poll = &TAsked::Ask;
        info.pollContext = &going;
        CImage32 img = Clear32(kW, kH);
        ASSERT_TRUE(FillPolygon(&info, &img, zigzag, kRed, 255));
        // With 16 lines to a chunk, 202 scan lines allow 11 to 13 calls, and the 808 of the
        // oversampled case allow 49 to 53.
        EXPECT_GE(going.calls, scanLines / chunkLines - 1);
        EXPECT_LE(going.calls, scanLines / (chunkLines - 1));
        EXPECT_GT(going.lastShare, 0.8);
        EXPECT_LE(going.lastShare, 1.0);
        int differ = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                differ += img.PixelGet(x, y).Word() != expected.PixelGet(x, y).Word();
        EXPECT_EQ(differ, 0);

        TAsked stopping;
        stopping.stopAt = 1;
        info.pollContext = &stopping;
        CImage32 stopped = Clear32(kW, kH);
        EXPECT_FALSE(FillPolygon(&info, &stopped, zigzag, kRed, 255));
        // Once told to stop, the fill must not ask again.
        EXPECT_EQ(stopping.calls, 1);
        // In the oversampled case four scan lines make one pixel row, so the chunk's lines are
        // divided by the sub-rows; the extra row allows for one only partly scanned.
        EXPECT_LE(rowsDrawn(stopped), chunkLines / c.subRows + 1) << "at most the rows of one chunk";
        EXPECT_LT(stopping.lastShare, 0.15);
        // The unstopped fill reaches nearly every row, so the few rows above are due to the stop
        // and not to the shape.
        EXPECT_GE(rowsDrawn(expected), kH - 1);
    }
}
