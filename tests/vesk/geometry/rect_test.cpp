/*
 * Pins down the arithmetic of integer and floating-point rectangles, lists of rectangles,
 * rectangle subtraction, fitting, rotation boxes, angles and the mapping of points into
 * quadrilaterals. Many tests walk a table of inputs with expected values, turn each result into a
 * plain array through Of and compare the arrays. The subtraction test for partial overlaps
 * compares sets of pixels instead, which leaves the shape of the pieces open but fixes the area
 * they cover. Each test builds its own objects, so no state passes from one to another and their
 * order does not matter.
 */
#include "vesk/geometry/rect.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <utility>

using namespace vesk;

namespace {

using Q = std::array<int, 4>;

// Reduces a rectangle to x, y, width and height, so that EXPECT_EQ can use the equality and
// printing of std::array and NRECT needs neither.
Q Of(const NRECT& r)
{
    return {r.x, r.y, r.width, r.height};
}

// Keeps order and duplicates, so comparing the results checks the sequence of the rectangles as
// well as their values.
std::vector<Q> Of(const std::vector<NRECT>& list)
{
    std::vector<Q> out;
    for (const NRECT& r : list)
        out.push_back(Of(r));
    return out;
}

} // namespace

TEST(NRECT, NullIsTheAllZeroValueOnly)
{
    // Zero width and height do not make a rectangle null while its position is nonzero.
    const NRECT empty(5, 5, 0, 0);
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(NRECT().IsNull());

    NRECT r;
    // Adding to a null rectangle takes over the argument, position included. The origin must not
    // enter the union, or the result would be (0, 0, 5, 5).
    r.Add(&empty);
    EXPECT_EQ(Of(r), (Q{5, 5, 0, 0}));
    // Extend grows both sides of an axis: x goes from 5 to 5 - 2 = 3 and the width from 0 to 2 * 2
    // = 4; likewise y becomes 2 and the height 6.
    r.Extend(2, 3);
    EXPECT_EQ(Of(r), (Q{3, 2, 4, 6}));

    // Extend and Align keep the null value; Move does not test for it.
    NRECT n;
    n.Extend(2, 3);
    EXPECT_TRUE(n.IsNull());
    n.Align(128);
    EXPECT_TRUE(n.IsNull());
    // After this the value is no longer all zero, so a later Add would treat it as a real, empty
    // rectangle at (3, 4).
    n.Move(3, 4);
    EXPECT_EQ(Of(n), (Q{3, 4, 0, 0}));
    EXPECT_FALSE(n.IsNull());

    // Adding a null rectangle changes nothing.
    NRECT a(1, 2, 3, 4);
    const NRECT none;
    a.Add(&none);
    EXPECT_EQ(Of(a), (Q{1, 2, 3, 4}));
}

TEST(NRECT, InsideExcludesRightAndBottomEdges)
{
    const NRECT r(0, 0, 10, 10);
    EXPECT_TRUE(r.Inside(9, 9));
    EXPECT_TRUE(r.Inside(0, 0));
    EXPECT_FALSE(r.Inside(10, 5));
    EXPECT_FALSE(r.Inside(5, 10));
    EXPECT_FALSE(r.Inside(-1, 0));

    // Both start at 2: a width of 8 ends at 10, level with the outer edge, and still counts as
    // inside, while a width of 9 ends at 11 and does not.
    const NRECT in(2, 2, 8, 8), out(2, 2, 9, 8);
    EXPECT_TRUE(r.Inside(&in));
    EXPECT_FALSE(r.Inside(&out));
}

TEST(NRECT, Intersection)
{
    struct Case
    {
        NRECT a, b;
        Q want;
    };
    // An empty result is the all-zero value, not an empty rectangle at some position: (5, 5, 0, 0)
    // lies within the ten by ten square, yet the expected intersection is (0, 0, 0, 0).
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 0, 0}}, // touching edges meet in nothing
        {{0, 0, 10, 10}, {-5, -5, 10, 10}, {0, 0, 5, 5}},
        {{0, 0, 10, 10}, {}, {0, 0, 0, 0}},
        {{-20, -20, 5, 5}, {}, {0, 0, 0, 0}}, // the null rectangle covers nothing
        {{2, 3, 4, 5}, {0, 0, 100, 100}, {2, 3, 4, 5}},
        {{5, 5, 0, 0}, {0, 0, 10, 10}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Of(NRECT::And(&c.a, &c.b)), c.want);
        // Swapping the operands must not change the result.
        EXPECT_EQ(Of(NRECT::And(&c.b, &c.a)), c.want);
        // The filler value makes the check fail if GetAnd returns early on an empty intersection
        // without writing its result.
        NRECT r(7, 7, 7, 7);
        r.GetAnd(&c.a, &c.b);
        EXPECT_EQ(Of(r), c.want);
    }
    // This rectangle as an operand still gives the intersection.
    NRECT self(0, 0, 10, 10);
    const NRECT other(-5, -5, 10, 10);
    self.GetAnd(&self, &other);
    EXPECT_EQ(Of(self), (Q{0, 0, 5, 5}));
}

TEST(NRECT, UnionWithPixelsAndRectangles)
{
    NRECT r;
    // A pixel occupies one unit, so adding (0, 0) to a null rectangle gives size 1 by 1, not 0 by
    // 0.
    r.Add(0, 0);
    EXPECT_EQ(Of(r), (Q{0, 0, 1, 1}));
    r.Add(3, 4);
    EXPECT_EQ(Of(r), (Q{0, 0, 4, 5}));
    // The right edge stays at 4 while the left moves to -2, hence width 6; row 1 is already
    // covered, so the vertical extent does not change.
    r.Add(-2, 1);
    EXPECT_EQ(Of(r), (Q{-2, 0, 6, 5}));

    const NRECT far(10, -10, 2, 2);
    // The union spans x from -2 to 12 and y from -10 to 5, which gives 14 by 15. The gap between
    // the two areas is included.
    r.Add(&far);
    EXPECT_EQ(Of(r), (Q{-2, -10, 14, 15}));
}

TEST(NRECT, GridRounding)
{
    struct Case
    {
        int v, u, pos, size;
    };
    // Positions round down to a multiple of the unit, also below zero: -1 gives -128 and -129
    // gives -256. Sizes that are multiples stay as they are; the others match a quotient truncated
    // toward zero, plus one, times the unit. So 200 gives (1 + 1) * 128 = 256, -1 gives (0 + 1) *
    // 128 = 128 and -129 gives (-1 + 1) * 128 = 0.
    const Case cases[] = {
        {-1, 128, -128, 128}, {-128, 128, -128, -128}, {-129, 128, -256, 0}, {127, 128, 0, 128},
        {200, 128, 128, 256}, {1, 128, 0, 128},        {128, 128, 128, 128}, {-5, 4, -8, 0},
        {-1, 4, -4, 4},       {0, 128, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NRECT::PosAlign(c.v, c.u), c.pos) << c.v << " / " << c.u;
        EXPECT_EQ(NRECT::SizeAlign(c.v, c.u), c.size) << c.v << " / " << c.u;
    }
}

TEST(NRECT, AlignDivFloorsNegativeCoordinatesWhileDivTruncates)
{
    struct Case
    {
        NRECT r;
        Q alignDiv, div;
    };
    // AlignDiv answers which cells a rectangle touches. For (130, -129, 10, 300) with unit 128, x
    // runs from 130 to 140, which is cell 1 alone, and y runs from -129 to 171, which widens to
    // -256 to 256, or four cells from -2. Div divides the four numbers one by one: 130 / 128 = 1,
    // -129 / 128 = -1, 10 / 128 = 0 and 300 / 128 = 2. An empty rectangle away from the origin
    // still claims one cell; the null one claims none.
    const Case cases[] = {
        {{-1, 0, 2, 1}, {-1, 0, 2, 1}, {0, 0, 0, 0}},   {{130, -129, 10, 300}, {1, -2, 1, 4}, {1, -1, 0, 2}},
        {{5, 5, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}},     {{-256, -1, 256, 1}, {-2, -1, 2, 1}, {-2, 0, 2, 0}},
        {{0, 0, 128, 128}, {0, 0, 1, 1}, {0, 0, 1, 1}}, {{}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Two copies are needed because both operations change the rectangle in place.
        NRECT a(&c.r), d(&c.r);
        a.AlignDiv(128);
        d.Div(128);
        EXPECT_EQ(Of(a), c.alignDiv) << c.r.x << "," << c.r.y << "," << c.r.width << "," << c.r.height;
        EXPECT_EQ(Of(d), c.div) << c.r.x << "," << c.r.y << "," << c.r.width << "," << c.r.height;
    }

    NRECT g(0, 0, 129, 1);
    g.Align(128);
    EXPECT_EQ(Of(g), (Q{0, 0, 256, 128}));
    NRECT g2(-3, 5, 4, 4);
    // The two arguments are separate units for x and y. Horizontally -3 to 1 widens to -4 to 4;
    // vertically 5 to 9 widens to 0 to 16. The edges are rounded rather than the size, as a height
    // of 4 rounded up alone would give 8 and miss row 8.
    g2.Align(4, 8);
    EXPECT_EQ(Of(g2), (Q{-4, 0, 8, 16}));

    // A zero unit is refused rather than dividing by zero.
    NRECT z(1, 2, 3, 4);
    z.AlignDiv(0);
    z.Align(0);
    z.Div(0);
    EXPECT_EQ(Of(z), (Q{1, 2, 3, 4}));
}

TEST(NRECT, AdjustAndSize)
{
    // A negative size means the rectangle was drawn backwards: width -4 from x = 10 covers 6 to
    // 10, so x becomes 6 and the width 4.
    int x = 10, y = 10, w = -4, h = -6;
    NRECT::Adjust(x, y, w, h);
    EXPECT_EQ((Q{x, y, w, h}), (Q{6, 4, 4, 6}));

    // Canvas-sized areas exceed a 32-bit product.
    EXPECT_EQ(NRECT(50000, 50000).Size(), 2500000000LL);
    // The centre is a fraction, 3 + 5 / 2.0 = 5.5, so an odd width is not rounded to a whole
    // pixel.
    EXPECT_EQ(NRECT(3, 4, 5, 6).CenterX(), 5.5);
}

TEST(NRECT, AdjacentNeedsAMatchingEdgeSpan)
{
    struct Case
    {
        NRECT self, other;
        bool want;
    };
    // Touching along a line is not enough. In the first row the shared line is y = 10, but neither
    // end of the other's span 0 to 30 lies within this one's 10 to 15, so the answer is false.
    // Moving the other to x = 12 puts its left end inside, and the answer becomes true.
    const Case cases[] = {
        {{10, 10, 5, 5}, {0, 0, 30, 10}, false},  // the upper span strictly contains this one's
        {{10, 10, 5, 5}, {12, 0, 30, 10}, true},  // the other's left end lies inside this span
        {{0, 10, 10, 5}, {0, 0, 10, 10}, true},   // identical spans, just below
        {{0, 0, 10, 10}, {0, 10, 10, 5}, true},   // just above
        {{10, 0, 5, 10}, {0, 0, 10, 10}, true},   // just right
        {{0, 0, 5, 10}, {5, 0, 10, 10}, true},    // just left
        {{0, 0, 5, 5}, {5, 5, 5, 5}, false},      // corners only
        {{0, 0, 5, 5}, {0, 6, 5, 5}, false},      // a gap
        {{0, 10, 10, 5}, {10, 0, 10, 10}, false}, // spans touch at an end
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.self.Adjacent(&c.other), c.want) << c.self.x << "," << c.self.y << " vs " << c.other.x;

    EXPECT_TRUE(NRECT::OverwrapEdge(10, 0, 0, 10)); // ends given in either order
    // The spans 0 to 10 and 10 to 20 share just an end point, which does not count as overlap.
    EXPECT_FALSE(NRECT::OverwrapEdge(0, 10, 10, 20));
}

TEST(FRECT, PointsAreDimensionless)
{
    // Unlike a pixel added to NRECT, a point added here has no extent: after (2, 3) the right edge
    // is 2, not 3. The rectangle then has zero size but is not null, so the second point extends
    // it instead of replacing it.
    FRECT r;
    EXPECT_TRUE(r.IsNull());
    r.Add(2, 3);
    EXPECT_FALSE(r.IsNull());
    EXPECT_EQ(r.Right(), 2);
    EXPECT_EQ(r.Bottom(), 3);
    r.Add(-1, 5.5);
    EXPECT_EQ(r.Left(), -1);
    EXPECT_EQ(r.Top(), 3);
    EXPECT_EQ(r.Right(), 2);
    EXPECT_EQ(r.Bottom(), 5.5);
    r.SetNull();
    EXPECT_TRUE(r.IsNull());
}

TEST(NRECTS, CollectsInOrderAndSkipsNull)
{
    NRECTS list;
    EXPECT_TRUE(list.IsNull());
    list.Add(NRECT(0, 0, 4, 4));
    // The null rectangle leaves no entry, while the repeated (0, 0, 4, 4) on the next line is
    // kept: the list does not merge duplicates.
    list.Add(NRECT());
    list.Add(NRECT(0, 0, 4, 4));
    list.Add(NRECT(10, 10, 2, 2));
    EXPECT_EQ(Of(list.Rects()), (std::vector<Q>{{0, 0, 4, 4}, {0, 0, 4, 4}, {10, 10, 2, 2}}));
    EXPECT_EQ(Of(list.bound), (Q{0, 0, 12, 12}));
    // The bounding box clipped to a canvas of 11 by 20: the width is cut from 12 to 11 and the
    // height stays 12.
    EXPECT_EQ(Of(list.Rect(11, 20)), (Q{0, 0, 11, 12}));

    // Appending while walking the same list could go on without end or use references that growth
    // has made invalid. The expected result is 3 + 3 = 6 entries.
    list.Add(list); // a list added to itself doubles once
    EXPECT_EQ(list.rects.size(), 6u);
    list.SetNull();
    EXPECT_TRUE(list.IsNull());
    EXPECT_TRUE(list.rects.empty());
}

// Rects with a canvas size and a cell size gives, for each cell that is touched, one box around
// the parts lying in it, row by row from the top left. A cell that nothing touches gives no entry.
TEST(NRECTS, RectsPerCell)
{
    NRECTS one;
    one.Add(NRECT(120, 120, 20, 20));
    EXPECT_EQ(Of(one.Rects(300, 300, 128, 128)),
              (std::vector<Q>{{120, 120, 8, 8}, {128, 120, 12, 8}, {120, 128, 8, 12}, {128, 128, 12, 12}}));
    // A cell size of zero or less gives an empty list, as the canvas cannot be divided into such
    // cells.
    EXPECT_TRUE(one.Rects(300, 300, 0, 128).empty());
    EXPECT_TRUE(one.Rects(300, 300, 128, -1).empty());

    NRECTS three;
    three.Add(NRECT(10, 10, 20, 20));
    three.Add(NRECT(100, 5, 30, 30));
    three.Add(NRECT(0, 200, 10, 10));
    // The first cell holds all of the first rectangle and columns 100 to 127 of the second. Their
    // common box spans x from 10 to 128 and y from 5 to 35, so it is 118 by 30. The remaining two
    // columns of the second form the entry at x = 128.
    EXPECT_EQ(Of(three.Rects(256, 256, 128, 128)),
              (std::vector<Q>{{10, 5, 118, 30}, {128, 5, 2, 30}, {0, 200, 10, 10}}));

    NRECTS edge;
    // Starting exactly on the cell border, the rectangle belongs to the second cell alone, and the
    // first must not report a piece of zero width.
    edge.Add(NRECT(128, 0, 10, 10));
    EXPECT_EQ(Of(edge.Rects(256, 256, 128, 128)), (std::vector<Q>{{128, 0, 10, 10}}));

    // Parts outside the canvas are cut at its edge and in the clipped last cell.
    NRECTS outside;
    outside.Add(NRECT(-10, 250, 300, 100));
    EXPECT_EQ(Of(outside.Rects(200, 260, 128, 128)),
              (std::vector<Q>{{0, 250, 128, 6}, {128, 250, 72, 6}, {0, 256, 128, 4}, {128, 256, 72, 4}}));
}

TEST(FitRect, KeepsTheSourceAspect)
{
    struct Case
    {
        int bw, bh, sw, sh;
        Q want;
    };
    // The smaller scale wins: 400 by 100 in a box of 100 by 200 is limited by the width and
    // becomes 100 by 25. A box side of 0 leaves the size to the other side, so a width of 100 at
    // 3:1 gives 33 with the fraction dropped. A source of height 0 gets the whole box; one of
    // width 0 gets width 0 at full height.
    const Case cases[] = {
        {200, 100, 50, 50, {0, 0, 100, 100}}, {100, 200, 400, 100, {0, 0, 100, 25}},
        {100, 100, 10, 0, {0, 0, 100, 100}},  {50, 50, 0, 10, {0, 0, 0, 50}},
        {100, 0, 3, 1, {0, 0, 100, 33}},      {0, 50, 0, 10, {0, 0, 0, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bw << "x" << c.bh << " " << c.sw << ":" << c.sh);
        EXPECT_EQ(Of(FitRect(c.bw, c.bh, c.sw, c.sh)), c.want);
        NRECT out(9, 9, 9, 9);
        FitRect(c.bw, c.bh, c.sw, c.sh, &out);
        EXPECT_EQ(Of(out), c.want);
    }
}

TEST(MinRotRect, BoxOfTheTurnedRectangle)
{
    // The position (5, 5) has no influence; the box follows from the size and the angle, with
    // width 10|cos| + 20|sin| and height 10|sin| + 20|cos|.
    const NRECT r(5, 5, 10, 20);
    double w = -1, h = -1;
    MinRotRect(&r, M_PI / 2, &w, &h);
    EXPECT_NEAR(w, 20, 1e-9);
    EXPECT_NEAR(h, 10, 1e-9);
    MinRotRect(&r, M_PI / 4, &w, &h);
    EXPECT_NEAR(w, 30 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(h, 30 * std::sqrt(0.5), 1e-9);
    MinRotRect(&r, 0, &w, &h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 20);
}

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Lists the unit cells of a rectangle with right and bottom excluded. An empty rectangle gives an
// empty set.
Pixels PixelsOf(const NRECT& r)
{
    Pixels p;
    for (int y = r.y; y < r.Bottom(); ++y)
        for (int x = r.x; x < r.Right(); ++x)
            p.insert({x, y});
    return p;
}

} // namespace

TEST(DifRect, PartialOverlapsGiveExactlyThePartOutside)
{
    const NRECT a(0, 0, 10, 10);
    struct Case
    {
        NRECT b;
        int code;
        size_t pieces;
    };
    // Code 4 covers b reaching over one side, 5 over a corner and 6 right across. For (-5, 3, 20,
    // 4) rows 3 to 6 are removed, which leaves a piece above and one below. In the last three rows
    // an edge of b lies on an edge of a; the code is then 4 and fewer pieces remain.
    const Case cases[] = {
        {{2, -5, 4, 8}, 4, 3},
        {{2, 5, 4, 8}, 4, 3},
        {{-5, 2, 8, 4}, 4, 3},
        {{5, 2, 8, 4}, 4, 3},
        {{-5, -5, 8, 8}, 5, 2},
        {{5, -5, 8, 8}, 5, 2},
        {{-5, 5, 8, 8}, 5, 2},
        {{5, 5, 8, 8}, 5, 2},
        {{-5, -5, 20, 8}, 6, 1},
        {{-5, 5, 20, 8}, 6, 1},
        {{-5, 3, 20, 4}, 6, 2},
        {{-5, -5, 8, 20}, 6, 1},
        {{5, -5, 8, 20}, 6, 1},
        {{3, -5, 4, 20}, 6, 2},
        // Edges that coincide: the exact remainder, never empty pieces.
        {{0, 0, 5, 10}, 4, 1},
        {{5, 5, 5, 5}, 4, 2},
        {{2, 0, 4, 12}, 4, 2},
    };
    for (const Case& c : cases) {
        std::vector<NRECT> out;
        int code = -1;
        EXPECT_TRUE(DifRect(&a, &c.b, out, &code));
        EXPECT_EQ(code, c.code) << c.b.x << "," << c.b.y << "," << c.b.width << "," << c.b.height;
        EXPECT_EQ(out.size(), c.pieces) << c.b.x << "," << c.b.y << "," << c.b.width << "," << c.b.height;

        Pixels want = PixelsOf(a);
        for (const auto& p : PixelsOf(c.b))
            want.erase(p);
        Pixels got;
        // The set merges pixels that occur twice, so it cannot show overlapping pieces. The sum of
        // the piece sizes does: it exceeds the set's size as soon as two pieces share a pixel.
        size_t total = 0;
        for (const NRECT& r : out) {
            EXPECT_GT(r.width, 0);
            EXPECT_GT(r.height, 0);
            const Pixels p = PixelsOf(r);
            total += p.size();
            got.insert(p.begin(), p.end());
        }
        EXPECT_EQ(got, want) << c.b.x << "," << c.b.y << "," << c.b.width << "," << c.b.height;
        EXPECT_EQ(total, want.size()) << "pieces overlap";
    }
}

TEST(DifRect, WholeCases)
{
    const NRECT a(0, 0, 10, 10);
    struct Case
    {
        NRECT b;
        int code;
        bool result;
        size_t pieces;
    };
    // Whenever a piece comes back here it is a itself, uncut, even with b wholly inside it (code
    // 3) or wholly around it (code 7). Callers must therefore read the code to tell these apart
    // from rectangles that do not meet. Equal rectangles alone return false with an empty list.
    const Case cases[] = {
        {{}, 0, true, 1},
        {{0, 0, 10, 10}, 1, false, 0},
        {{20, 0, 5, 5}, 2, true, 1},
        {{0, 11, 5, 5}, 2, true, 1},
        {{2, 2, 4, 4}, 3, true, 1},
        {{-1, -1, 12, 12}, 7, true, 1},
        {{10, 0, 5, 5}, 2, true, 1}, // touching from outside counts as apart
    };
    for (const Case& c : cases) {
        std::vector<NRECT> out;
        int code = -1;
        EXPECT_EQ(DifRect(&a, &c.b, out, &code), c.result);
        EXPECT_EQ(code, c.code);
        // ASSERT ends the test at a wrong count, before the first element is examined.
        ASSERT_EQ(out.size(), c.pieces);
        if (!out.empty()) {
            EXPECT_EQ(Of(out[0]), Of(a));
        }
    }
}

TEST(Angle, DirectionsAndTurns)
{
    using P = CVector2<double>;
    // The negative zeros matter because atan2 tells the signs of zero apart: atan2(0.0, -0.0) is
    // pi, not 0. Coinciding points must give 0 whatever the sign.
    const P o(0, 0), negZero(-0.0, -0.0), right(1, 0), down(0, 1);
    EXPECT_EQ(Angle(&o, &o), 0);
    EXPECT_EQ(Angle(&negZero, &o), 0);
    EXPECT_EQ(Angle(&o, &negZero), 0);
    // The angle is that of the direction from the second point to the first: from the origin to
    // (0, 1) it is pi / 2, and from (1, 0) to the origin it is pi.
    EXPECT_DOUBLE_EQ(Angle(&down, &o), M_PI / 2);
    EXPECT_DOUBLE_EQ(Angle(&o, &right), M_PI);

    const P a(2, 0), b(1, 0), c(0, 0), up(1, -1);
    EXPECT_EQ(AngleDif(&a, &b, &c), 0);                // straight on
    EXPECT_DOUBLE_EQ(AngleDif(&up, &b, &c), M_PI / 2); // a quarter turn
    EXPECT_DOUBLE_EQ(AngleDif(&c, &b, &c), M_PI);      // turning back
    const P lowLeft(-1, 0.001), hi(1, 0), mid(0, 0);
    EXPECT_LE(AngleDif(&lowLeft, &mid, &hi), M_PI); // folded into [0, pi]
}

TEST(FreeTransform, MapsTheUnitSquareIntoTheQuad)
{
    using P = CVector2<double>;
    // Corners are listed in the order in which the unit square's (0, 0), (1, 0), (1, 1), (0, 1)
    // map to them. The centre goes to their average: (0 + 10 + 12 - 2) / 4 = 5 and (0 + 0 + 8 + 8)
    // / 4 = 4.
    const std::vector<P> quad = {{0, 0}, {10, 0}, {12, 8}, {-2, 8}};
    struct Case
    {
        P in, want;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}}, {{1, 0}, {10, 0}}, {{1, 1}, {12, 8}}, {{0, 1}, {-2, 8}}, {{0.5, 0.5}, {5, 4}},
    };
    for (const Case& c : cases) {
        P p = c.in;
        FreeTransform(p, quad);
        EXPECT_EQ(p, c.want) << c.in.x << "," << c.in.y;
    }

    P p(0.5, 0.5);
    // With three corners instead of four, both transforms leave the point as it was.
    FreeTransform(p, std::vector<P>(quad.begin(), quad.begin() + 3));
    EXPECT_EQ(p, P(0.5, 0.5));
    FreeTransformPersp(p, std::vector<P>(quad.begin(), quad.begin() + 3));
    EXPECT_EQ(p, P(0.5, 0.5));
}

TEST(FreeTransform, PerspectiveMapsCornersAndKeepsLinesStraight)
{
    using P = CVector2<double>;
    const std::vector<P> quad = {{0, 0}, {10, 0}, {12, 8}, {-2, 8}};
    const P unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        P p = unit[k];
        FreeTransformPersp(p, quad);
        EXPECT_NEAR(p.x, quad[size_t(k)].x, 1e-12) << k;
        EXPECT_NEAR(p.y, quad[size_t(k)].y, 1e-12) << k;
    }
    // The centre goes where the diagonals cross, not to the bilinear midpoint (5, 4).
    P c(0.5, 0.5);
    FreeTransformPersp(c, quad);
    EXPECT_NEAR(c.x, 5, 1e-12);
    EXPECT_NEAR(c.y, 10.0 / 3, 1e-12);
    // Points of the unit square's diagonal stay on the quadrilateral's diagonal (0, 0)-(12, 8).
    for (double t : {0.1, 0.3, 0.9}) {
        P p(t, t);
        FreeTransformPersp(p, quad);
        // The cross product with the direction (12, 8) is zero exactly when the point lies on that
        // diagonal.
        EXPECT_NEAR(p.x * 8 - p.y * 12, 0, 1e-9) << t;
    }
    // On a parallelogram the projective and the bilinear forms agree.
    const std::vector<P> para = {{1, 1}, {5, 2}, {7, 6}, {3, 5}};
    // The point (2, -1) lies outside the unit square, so the agreement is checked beyond the
    // quadrilateral too.
    for (const P& in : {P(0.25, 0.75), P(0.6, 0.1), P(2, -1)}) {
        P a = in, b = in;
        FreeTransformPersp(a, para);
        FreeTransform(b, para);
        EXPECT_NEAR(a.x, b.x, 1e-12);
        EXPECT_NEAR(a.y, b.y, 1e-12);
    }
    // The last three corners on one line admit no projective map: the bilinear form stands in.
    const std::vector<P> flat = {{0, 0}, {2, 0}, {1, 1}, {0, 2}};
    P a(0.5, 0.5), b(0.5, 0.5);
    FreeTransformPersp(a, flat);
    FreeTransform(b, flat);
    EXPECT_EQ(a, b);
}
