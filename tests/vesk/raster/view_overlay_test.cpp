/*
 * Checks the overlay drawing calls by what they queue: lines, rectangles and ellipses are recorded
 * as a white and a black copy, one of them shifted by a pixel. The fixture binds a list to the
 * test's thread, the drawing calls append to the bound list, and Take or Get hands the records
 * back for comparison. Saving and restoring, binding per thread and the hand-over between two
 * threads are tested on the same kind of list.
 */
#include "vesk/raster/view_overlay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

using namespace vesk;

namespace {

const TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFF);
const TBpp32 kBlack = TBpp32::FromWord(0xFF000000);

using TLine = std::tuple<int, int, int, int, uint32_t>;
using TPix = std::tuple<int, int, uint32_t>;

std::vector<TLine> Lines(const CViewDrawCommand& c)
{
    std::vector<TLine> out;
    for (const auto& l : c.lines)
        out.emplace_back(l.x1, l.y1, l.x2, l.y2, l.color.Word());
    return out;
}

// Ignores queue order but keeps repeats, which matter because a rectangle queues some positions
// more than once.
std::multiset<TPix> Pixels(const CViewDrawCommand& c)
{
    std::multiset<TPix> out;
    for (const auto& p : c.pixels)
        out.emplace(p.x, p.y, p.color.Word());
    return out;
}

// Each test queues into its own list, bound to the test's thread.
class ViewDraw : public testing::Test
{
protected:
    // Must stay declared before target: members are destroyed in reverse order, so the binding
    // ends while the list still exists.
    CViewDrawList list;
    CViewDrawTarget target{&list};
};

} // namespace

TEST_F(ViewDraw, LineOffsetsTheWhiteCopyAcrossTheLine)
{
    // The white copy moves along the minor axis: (0,0)-(10,2) is wider than tall, so y grows by 1;
    // (0,0)-(2,10) is taller, so x does. The tie (5,5) moves x, and direction does not matter.
    struct
    {
        int x1, y1, x2, y2;
        TLine white;
    } cases[] = {
        {0, 0, 10, 2, {0, 1, 10, 3, 0xFFFFFFFF}},
        {0, 0, 2, 10, {1, 0, 3, 10, 0xFFFFFFFF}},
        {0, 0, 5, 5, {1, 0, 6, 5, 0xFFFFFFFF}},
        {10, 2, 0, 0, {10, 3, 0, 1, 0xFFFFFFFF}},
    };
    for (const auto& c : cases) {
        CViewDraw::Line(c.x1, c.y1, c.x2, c.y2);
        const CViewDrawCommand q = list.Take();
        EXPECT_EQ(Lines(q), (std::vector<TLine>{c.white, TLine(c.x1, c.y1, c.x2, c.y2, 0xFF000000)}));
        EXPECT_EQ(q.Size(), 2u);
    }
}

TEST_F(ViewDraw, RectOutline)
{
    CViewDraw::Rect(10, 10, 0, 0);
    std::multiset<TPix> expected;
    for (int i = 0; i < 4; ++i) {
        expected.emplace(11, 11, 0xFFFFFFFF);
        expected.emplace(10, 10, 0xFF000000);
    }
    EXPECT_EQ(Pixels(list.Take()), expected);

    // From x = 10 a width of -4 spans columns 6 to 10, the same as starting at 6 with width 4.
    CViewDraw::Rect(10, 10, -4, 2);
    const auto negative = Pixels(list.Take());
    CViewDraw::Rect(6, 10, 4, 2);
    const CViewDrawCommand positive = list.Take();
    EXPECT_EQ(negative, Pixels(positive));
    EXPECT_EQ(positive.Size(), size_t(4 * (4 + 2 + 2)));
    // The black outline covers exactly the w + 1 by h + 1 border.
    std::set<std::pair<int, int>> black;
    for (const auto& p : positive.pixels)
        if (p.color == kBlack) black.emplace(p.x, p.y);
    std::set<std::pair<int, int>> border;
    for (int x = 6; x <= 10; ++x)
        for (int y = 10; y <= 12; ++y)
            if (x == 6 || x == 10 || y == 10 || y == 12) border.emplace(x, y);
    EXPECT_EQ(black, border);
}

TEST_F(ViewDraw, EllipseShiftsTheBlackCopy)
{
    // Equal x values (5 and 5) or equal y values (4 and 4) leave no area, so nothing is queued.
    CViewDraw::Ellipse(5, 5, 5, 9);
    CViewDraw::Ellipse(1, 4, 8, 4);
    EXPECT_EQ(list.Size(), 0u);
    // Swapped corners come out sorted, 9,8,1,2 as 1,2,9,8. Here the black copy moves, by one pixel
    // both right and down.
    CViewDraw::Ellipse(9, 8, 1, 2);
    const CViewDrawCommand q = list.Take();
    ASSERT_EQ(q.ellipses.size(), 2u);
    const auto& w = q.ellipses[0];
    const auto& b = q.ellipses[1];
    EXPECT_EQ(std::make_tuple(w.left, w.top, w.right, w.bottom), std::make_tuple(1, 2, 9, 8));
    EXPECT_EQ(w.color, kWhite);
    EXPECT_EQ(std::make_tuple(b.left, b.top, b.right, b.bottom), std::make_tuple(2, 3, 10, 9));
    EXPECT_EQ(b.color, kBlack);
}

TEST_F(ViewDraw, PolygonIsAnOpenPolylineOfTruncatedPoints)
{
    // Truncation goes towards zero, so -3.5 becomes -3, not -4. Three points give two segments and
    // four records, with no segment back to the first point.
    CViewDraw::Polygon({{0.9, 0.2}, {10.7, 2.9}, {10.0, -3.5}});
    EXPECT_EQ(Lines(list.Take()), (std::vector<TLine>{{0, 1, 10, 3, 0xFFFFFFFF},
                                                      {0, 0, 10, 2, 0xFF000000},
                                                      {11, 2, 11, -3, 0xFFFFFFFF},
                                                      {10, 2, 10, -3, 0xFF000000}}));
    CViewDraw::Polygon({{1.0, 1.0}});
    CViewDraw::Polygon({});
    EXPECT_EQ(list.Size(), 0u);
}

TEST_F(ViewDraw, PushClearPopRestores)
{
    CViewDraw::Line(0, 0, 10, 2);
    CViewDraw::Pixel(3, 4, kWhite);
    CViewDraw::Rect(0, 0, 2, 3);
    EXPECT_EQ(list.Size(), 2u + 1u + 4u * (2 + 3 + 2));
    const CViewDrawCommand before = list.Get();
    ViewDrawCommandPush();
    list.Clear();
    EXPECT_EQ(list.Size(), 0u);
    ViewDrawCommandPop();
    EXPECT_EQ(Pixels(list.Get()), Pixels(before));
    EXPECT_EQ(Lines(list.Get()), Lines(before));
    // Drops the 29 pixel records (28 from the rectangle, 1 single) and keeps the two line records.
    list.ClearPixels();
    EXPECT_EQ(list.Size(), 2u);
    // Pop does not use up the saved copy, so a second one restores all 31 records again.
    ViewDrawCommandPop();
    EXPECT_EQ(list.Size(), before.Size());
    // One saved copy, not a stack.
    list.Clear();
    ViewDrawCommandPush();
    ViewDrawCommandPop();
    EXPECT_EQ(list.Size(), 0u);
}

TEST(ViewDrawList, BindingRoutesQueuesPerThread)
{
    CViewDrawList canvas;
    CViewDrawList* before = ViewDrawCommand();
    {
        CViewDrawTarget bind(&canvas);
        EXPECT_EQ(ViewDrawCommand(), &canvas);
        CViewDraw::Pixel(1, 2, kBlack);
    }
    EXPECT_EQ(ViewDrawCommand(), before);
    EXPECT_EQ(canvas.Size(), 1u);
    // Another thread without a binding does not see this thread's binding.
    CViewDrawTarget bind(&canvas);
    CViewDrawList* seen = nullptr;
    std::thread([&] { seen = ViewDrawCommand(); }).join();
    EXPECT_EQ(seen, before);
}

// An input thread queues while the UI thread takes frames: every record arrives exactly once, and the two
// records of one primitive never straddle a hand-over.
TEST(ViewDrawList, HandOverBetweenThreads)
{
    CViewDrawList canvas;
    constexpr int kLines = 20000;
    std::atomic<bool> done{false};
    std::thread input([&] {
        CViewDrawTarget bind(&canvas);
        for (int i = 0; i < kLines; ++i)
            CViewDraw::Line(i, 0, i, 100);
        done = true;
    });
    // Indexed by the x of the black record, which is the unshifted i; the white one of these
    // vertical lines lies at i + 1.
    std::vector<int> seen(kLines, 0);
    bool paired = true;
    auto drain = [&] {
        const CViewDrawCommand frame = canvas.Take();
        if (frame.lines.size() % 2 != 0) paired = false;
        for (size_t i = 0; i + 1 < frame.lines.size(); i += 2) {
            const auto& w = frame.lines[i];
            const auto& b = frame.lines[i + 1];
            if (w.color != kWhite || b.color != kBlack || w.x1 != b.x1 + 1) paired = false;
            ++seen[size_t(b.x1)];
        }
    };
    while (!done)
        drain();
    // Lines queued after the last Take but before done was seen are still in the list, so one more
    // drain has to follow the join.
    input.join();
    drain();
    EXPECT_TRUE(paired);
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(seen[size_t(i)], 1) << i;
}
