/*
 * Checks the stroke list of a pen layer: recording, copying, hit testing, selection, geometric
 * edits, redraw tracking and undo snapshots. Tests build strokes through a shared fixture, call
 * the part directly and compare sample positions, flags or rectangles with worked values.
 * UpdateFragments is the step that derives fragments and bounds from the samples and clears an
 * object's dirty flag, so tests that look at those call it first. Edits are checked both for where
 * the samples land and for what must stay still: unselected strokes, indexes outside the list and
 * degenerate frames.
 */
#include "engine/layer/layer_pen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/undo/snapshot.h"

namespace vesk {
namespace {

using P = CVector2<double>;

// A tuple lets one EXPECT_EQ compare the four values together and print them on failure.
std::tuple<int, int, int, int> Fields(const NRECT& r)
{
    return {r.x, r.y, r.width, r.height};
}

// A pen part over a 512 x 384 working image, and a recording engine and brush to add strokes with.
struct PenFixture
{
    // With 128-pixel tiles this is a grid of 4 columns and 3 rows, which the tile positions in the
    // redraw test rely on.
    static constexpr int kW = 512, kH = 384;
    CDovidLayerPen pen;
    CDovidBrush recorder;
    CBrushInfo brush;

    PenFixture()
    {
        pen.img32.Resize(kW, kH);
        pen.redrawMap.Resize(kW, kH, 128, true);
        brush.SetType(kBrushPen);
        brush.SetSize(8, true);
        recorder.SetType(kBrushPen);
    }
    // Appends a stroke through the points (straight segments) and returns its index.
    int Add(const std::vector<P>& pts)
    {
        // The temporary stroke points at the fixture's brush, while the recorded object must end
        // up pointing at its own. ExpectSelfContained checks that.
        CBrushStroke s;
        s.SetInfo(&brush);
        s.stroke.curve = false;
        for (const P& p : pts)
            s.stroke.points.emplace_back(p.x, p.y, 1.0);
        pen.Add(s, recorder, CDovidBrushUpdateInfo(brush));
        // The index is right because Add appends; tests count on 0, 1, 2 in the order they add.
        return pen.Num() - 1;
    }
    P Pt(int i, int j) const
    {
        // Index j must name an existing sample. The pressure is dropped, so comparisons through Pt
        // cover the position alone.
        const CStrokePoint& s = pen.Object(i).Points()[size_t(j)];
        return P(s.x, s.y);
    }
    std::vector<bool> Flags() const
    {
        std::vector<bool> out;
        for (int i = 0; i < pen.Num(); ++i)
            out.push_back(pen.Selected(i));
        return out;
    }
};

// Every pointer inside o refers to o itself.
void ExpectSelfContained(const CPenObject& o)
{
    // This compares addresses, not brush values: an equal brush held by another object would still
    // fail.
    EXPECT_EQ(o.stroke.Info(), &o.brush);
    // With no fragments the loop checks nothing, so a caller that means to cover fragments has to
    // build them before the call.
    for (const CDovidBrushFragment& f : o.frags) {
        EXPECT_EQ(f.stroke, &o.stroke);
        EXPECT_EQ(f.info, &o.info);
    }
}

TEST(DovidLayerPen, CopiesNeverPointIntoTheirSource)
{
    // Held by pointer so that the source can be destroyed in the middle of the test, while its
    // copies live on.
    auto src = std::make_unique<PenFixture>();
    src->Add({{10, 10}, {90, 10}});
    src->Add({{20, 200}, {20, 300}});
    // Fragments must exist before the copies are made, or the pointers inside them would go
    // untested.
    src->pen.UpdateFragments();
    ASSERT_FALSE(src->pen.Object(0).frags.empty());
    ASSERT_FALSE(src->pen.Object(0).bounds.IsNull());
    // The object holds its own brush: changing the recorder's afterwards alters nothing.
    src->brush.SetSize(50, true);
    EXPECT_DOUBLE_EQ(src->pen.Object(0).brush.Size(), 8);

    // Copy constructor, assignment, Copy on one object and Copy on the whole part each have to
    // redirect the inner pointers, so each route gets its own copy.
    CPenObject constructed(src->pen.Object(0));
    CPenObject assigned;
    assigned = src->pen.Object(1);
    CPenObject copied;
    copied.Copy(src->pen.Object(0));
    CDovidLayerPen part;
    part.img32.Resize(PenFixture::kW, PenFixture::kH);
    part.Copy(src->pen);
    part.Copy(part); // onto itself: nothing happens
    ASSERT_EQ(part.Num(), 2);
    // Expected values are taken by value now, because the source is gone by the time they are
    // compared.
    const size_t frags0 = src->pen.Object(0).frags.size();
    const std::vector<P> want = {src->Pt(0, 0), src->Pt(1, 1)};

    src.reset(); // the source's stroke, brush and records are gone
    for (const CPenObject* o : {&constructed, &assigned, &copied, &part.Object(0), &part.Object(1)})
        ExpectSelfContained(*o);
    EXPECT_EQ(constructed.frags.size(), frags0);
    EXPECT_EQ(part.Object(0).Points()[0].x, want[0].x);
    EXPECT_EQ(part.Object(1).Points()[1].y, want[1].y);
    // Still drawable: a rebuild reads the stroke through its brush pointer.
    part.SetStrokesStale();
    part.UpdateFragments();
    // The brush size is still 8 and the samples are unchanged, so the rebuild has to arrive at the
    // same number of fragments.
    EXPECT_EQ(part.Object(0).frags.size(), frags0);
    ExpectSelfContained(part.Object(0));

    // Growing the list moves the objects; each stays self-contained.
    PenFixture f;
    // Forty additions to a vector force several reallocations, each of which relocates the objects
    // already stored.
    for (int i = 0; i < 40; ++i)
        f.Add({{double(i), 5}, {double(i) + 3, 9}});
    f.pen.UpdateFragments();
    for (int i = 0; i < f.pen.Num(); ++i)
        ExpectSelfContained(f.pen.Object(i));

    // Clearing has to reset the derived data and both flags along with the samples, so that
    // nothing stale remains in a reused object.
    constructed.Clear();
    EXPECT_TRUE(constructed.Points().empty() && constructed.frags.empty() && constructed.bounds.IsNull());
    EXPECT_FALSE(constructed.dirty || constructed.selected);
}

TEST(DovidLayerPen, AddRecordsTheStrokeWithTheEngineState)
{
    PenFixture f;
    CDovidBrushSymmetry symm;
    symm.SetType(CDovidBrushSymmetry::TypeLineValue);
    f.recorder.SetSymmetry(symm);
    // The fixture's brush stays kBrushPen while the recorder becomes kBrushAir, so the brushType
    // check below shows that the type is taken from the recorder.
    f.recorder.SetType(kBrushAir);
    CBrushStroke s;
    s.SetInfo(&f.brush);
    s.stroke.points.emplace_back(3, 4, 0.5);
    CDirtyRect dirty(PenFixture::kW, PenFixture::kH, 128);
    dirty.Add(0, 0, 10, 10);
    CDovidBrushUpdateInfo info(f.brush);
    // Changed after the info was built from the brush, so finding 0.25 in the object proves that
    // the passed info is stored and not derived again.
    info.opacity = 0.25;
    // This overload also takes bounds and a dirty map. The bounds are kept exactly as given, not
    // measured from the single sample.
    f.pen.Add(s, f.recorder, info, NRECT(1, 2, 3, 4), dirty);
    const CPenObject& o = f.pen.Object(0);
    // A new stroke starts dirty even when its bounds and map were handed in, because its fragments
    // are still to be built.
    EXPECT_TRUE(o.dirty);
    EXPECT_FALSE(o.selected);
    EXPECT_EQ(o.brushType, kBrushAir);
    EXPECT_TRUE(o.symmetry.TypeLine());
    EXPECT_EQ(o.info.opacity, 0.25);
    EXPECT_EQ(Fields(o.bounds), std::make_tuple(1, 2, 3, 4));
    EXPECT_FALSE(o.dirtyMap.IsNull());
    ASSERT_EQ(o.Points().size(), 1u);
    EXPECT_EQ(o.Points()[0].pressure, 0.5);
    EXPECT_EQ(o.seed, 0u);
    ExpectSelfContained(o);
}

TEST(DovidLayerPen, SelectByRectangleAndClick)
{
    // 0 along y = 10, 1 around (100, 100), 2 a single sample at (200, 50).
    struct Case
    {
        const char* name;
        std::vector<bool> before;
        // Mode 0 replaces the selection, 1 adds to it and 2 removes from it; another value leaves
        // it alone. A rectangle of zero size is a click.
        int x, y, w, h, mode;
        std::vector<bool> want;
    };
    // In the negative size case, corner (50, 50) with size (-50, -50) is turned into the rectangle
    // from (0, 0) to (50, 50), which holds both samples of stroke 0. A click looks for the nearest
    // stroke instead: (195, 52) is about 5.4 from the sample at (200, 50).
    const std::vector<Case> cases = {
        {"replace", {false, true, true}, 0, 0, 50, 50, 0, {true, false, false}},
        {"add", {false, true, false}, 0, 0, 50, 50, 1, {true, true, false}},
        {"remove", {true, true, true}, 95, 95, 10, 10, 2, {true, false, true}},
        {"negative size", {false, false, false}, 50, 50, -50, -50, 0, {true, false, false}},
        // (9.9, 10) truncates to 9, outside [10, 20); so is everything else: the nearest stroke is
        // picked in addition.
        {"truncated outside", {false, false, false}, 10, 10, 10, 10, 1, {true, false, false}},
        {"click replaces by nearest", {true, true, false}, 195, 52, 0, 0, 0, {false, false, true}},
        {"click in remove mode still picks", {false, false, false}, 99, 99, 0, 0, 2, {false, true, false}},
        {"other mode only looks", {false, true, false}, 0, 0, 50, 50, 7, {false, true, false}},
    };
    for (const Case& c : cases) {
        PenFixture f;
        f.Add({{9.9, 10}, {40, 10}});
        f.Add({{100, 100}, {103, 103}});
        f.Add({{200, 50}});
        // The flags are written directly because SetSelected clears the others, and several cases
        // start with two or three strokes selected.
        for (int i = 0; i < 3; ++i)
            f.pen.Object(i).selected = c.before[size_t(i)];
        f.pen.Select(c.x, c.y, c.w, c.h, c.mode);
        EXPECT_EQ(f.Flags(), c.want) << c.name;
    }

    CDovidLayerPen empty;
    empty.Select(0, 0, 10, 10, 0);
    EXPECT_EQ(empty.SelectedIndex(), -1);
    // With no objects the answer is still 0, unlike the -1 of SelectedIndex, so a caller must
    // check Num() before using it as an index.
    EXPECT_EQ(empty.NearestIndex(3, 3), 0);
    EXPECT_TRUE(empty.SelectedRect().IsNull());
}

TEST(DovidLayerPen, SelectionQueries)
{
    PenFixture f;
    f.Add({{10, 10}});
    f.Add({{50, 50}});
    f.Add({{90, 90}});
    EXPECT_EQ(f.pen.SelectedIndex(), 2); // nothing selected: the last
    f.pen.SetSelected(1);
    EXPECT_EQ(f.Flags(), (std::vector<bool>{false, true, false}));
    f.pen.Object(2).selected = true;
    // With several strokes selected, the lowest index is returned.
    EXPECT_EQ(f.pen.SelectedIndex(), 1);
    EXPECT_EQ(f.pen.SelectedIndexes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(f.pen.SelectedNum(), 2);
    EXPECT_FALSE(f.pen.Selected(-1));
    EXPECT_FALSE(f.pen.Selected(3));
    // An index outside the list selects nothing but still clears what was selected before.
    f.pen.SetSelected(5);
    EXPECT_EQ(f.pen.SelectedNum(), 0);
    f.pen.SetSelected(0);
    f.pen.ClearSelect();
    EXPECT_EQ(f.pen.SelectedNum(), 0);
}

TEST(DovidLayerPen, NearestIndexKeepsTheEarlierObjectOnATie)
{
    PenFixture f;
    f.Add({{-1, -1}, {30, 40}});
    f.Add({{10, 0}});
    f.Add({{0, 10}}); // as far from (5, 5) as object 1
    // The segment of object 0 passes about 1.2 from (5, 5), yet object 1 wins at about 7.1:
    // distance is taken to the samples, not to the line between them. The nearest sample of object
    // 0, (-1, -1), is about 8.5 away.
    EXPECT_EQ(f.pen.NearestIndex(5, 5), 1);
    EXPECT_EQ(f.pen.NearestIndex(29, 39), 0); // the second sample of object 0
    EXPECT_EQ(f.pen.NearestIndex(0, 9), 2);
}

TEST(DovidLayerPen, SelectedRectTruncatesAndGrowsByFive)
{
    PenFixture f;
    f.Add({{10.7, 3.2}});
    f.Add({{-3.5, 40.9}, {20.2, 41}});
    f.Add({{300, 300}});
    f.pen.SetSelected(0);
    // The sample truncates to pixel (10, 3). Growing that one pixel by 5 on each side gives the
    // corner (5, -2) and a size of 1 + 10 = 11.
    EXPECT_EQ(Fields(f.pen.SelectedRect()), std::make_tuple(5, -2, 11, 11));
    // (-3.5, 40.9) truncates toward zero to (-3, 40).
    f.pen.Object(1).selected = true;
    // Over both strokes x runs from -3 to 20 and y from 3 to 41, ends included, which is 24 by 39
    // pixels. The margin of 5 makes that 34 by 49 from (-8, -2).
    EXPECT_EQ(Fields(f.pen.SelectedRect()), std::make_tuple(-8, -2, 34, 49));
    f.pen.ClearSelect();
    EXPECT_TRUE(f.pen.SelectedRect().IsNull());
    // Without a selection the rectangle is null, and a query at (0, 0) must not count as a hit on
    // it.
    EXPECT_EQ(f.pen.AboveTransform(0, 0, 1), -1);
    EXPECT_FALSE(f.pen.AboveRect(0, 0));

    // The fragment bounds include the brush size.
    f.pen.UpdateFragments();
    f.pen.SetSelected(2);
    const NRECT ex = f.pen.SelectedRectEx();
    EXPECT_LT(ex.x, 300);
    EXPECT_GT(ex.Right(), 301);
    // The sample occupies pixel 300, from 300 to 301. An equal margin m on both sides gives (300 -
    // m) + (301 + m) = 601, whatever m is.
    EXPECT_EQ(ex.x + ex.Right(), 601); // centred on the sample
}

TEST(DovidLayerPen, HandlesAndFrameHits)
{
    PenFixture f;
    f.Add({{15, 25}, {115, 75}});
    f.pen.SetSelected(0);
    // The handle positions below follow from this frame: the right edge is at 121, the bottom at
    // 81 and the middle at (65.5, 50.5).
    ASSERT_EQ(Fields(f.pen.SelectedRect()), std::make_tuple(10, 20, 111, 61));
    struct Case
    {
        double x, y, zoom;
        int want;
    };
    // Handles are numbered row by row from the top left, skipping the centre. The reach is
    // measured in view pixels: (16, 20) is 6 canvas pixels from handle 0, a hit at zoom 1, but 12
    // view pixels at zoom 2, a miss. The inside of the frame gives -1.
    const Case cases[] = {
        {10, 20, 1, 0},    {65.5, 20, 1, 1}, {121, 20, 1, 2},  {10, 50.5, 1, 3},
        {121, 50.5, 1, 4}, {10, 81, 1, 5},   {65.5, 81, 1, 6}, {121, 81, 1, 7},
        {16, 20, 1, 0},    {16, 20, 2, -1},  {60, 50, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.pen.AboveTransform(c.x, c.y, c.zoom), c.want) << c.x << "," << c.y << " " << c.zoom;
    // The left and top edges belong to the frame, while x = 121, the right edge, is already
    // outside.
    EXPECT_TRUE(f.pen.AboveRect(10, 20));
    EXPECT_TRUE(f.pen.AboveRect(120.9, 80.9));
    EXPECT_FALSE(f.pen.AboveRect(121, 50));
    EXPECT_FALSE(f.pen.AboveRect(9.9, 50));
}

TEST(DovidLayerPen, AboveStrokePrefersTheLastAndMeasuresInViewPixels)
{
    // Unlike NearestIndex, AboveStroke also measures to the segments between samples, and it
    // answers -1 when no stroke is close enough.
    PenFixture f;
    f.Add({{0, 100}, {200, 100}});   // 0: horizontal
    f.Add({{100, 0}, {100, 200}});   // 1: vertical, crossing 0 at (100, 100)
    f.Add({{300, 300}, {301, 300}}); // 2: short
    struct Case
    {
        double x, y, zoom;
        int want;
    };
    const Case cases[] = {
        {100, 100, 1, 1},  // both: the one added last
        {50, 105, 1, 0},   // between the samples, 5 off the segment
        {50, 106.9, 1, 0}, // just inside 7
        {50, 107, 1, -1},  // 7 is not below 7
        {50, 104, 2, -1},  // 4 canvas pixels are 8 view pixels at zoom 2
        {50, 110, 0.5, 0}, // and 10 are 5 at zoom one half
        {205, 100, 1, 0},  // past the end: the end sample is near
        {210, 100, 1, -1}, // past the end and far from the sample
        {300.5, 305, 1, 2}, {400, 400, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.pen.AboveStroke(c.x, c.y, c.zoom), c.want) << c.x << "," << c.y << " " << c.zoom;
}

TEST(DovidLayerPen, MoveMarksTheOldAndNewTilesForRedraw)
{
    PenFixture f;
    f.Add({{10, 10}, {20, 10}});
    f.Add({{400, 300}});
    // Gives both strokes their bounds and clears their dirty flags, so that the checks below see
    // the effect of the moves alone.
    f.pen.UpdateFragments();
    ASSERT_FALSE(f.pen.Object(0).dirty);

    f.pen.Move(0, 0, 0); // no offset: untouched and not marked
    f.pen.Move(9, 5, 5); // outside the list: skipped
    f.pen.UpdateMoveDirty(9);
    EXPECT_FALSE(f.pen.Object(0).dirty);
    EXPECT_TRUE(f.pen.redrawMap.IsNull());

    // A drag starts by taking the object's place, then each step queues the place before and after.
    f.pen.UpdateMoveDirty(0);
    f.pen.Move(0, 300.5, 0);
    EXPECT_EQ(f.Pt(0, 0), P(310.5, 10));
    EXPECT_EQ(f.Pt(0, 1), P(320.5, 10));
    EXPECT_FALSE(f.pen.Object(0).dirty); // rebuilt at once
    ExpectSelfContained(f.pen.Object(0));
    // The tiles of both places, and of nothing else.
    std::vector<NRECT> tiles;
    f.pen.redrawMap.GetRects(tiles);
    // Stroke 0 went from x = 10..20 to x = 310.5..320.5. Even with the brush width added, each
    // place stays within one tile of the top row: column 0 before, column 2 after.
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(Fields(tiles[0]), std::make_tuple(0, 0, 128, 128));
    EXPECT_EQ(Fields(tiles[1]), std::make_tuple(256, 0, 128, 128));
    // The merged rectangles cover where the strokes are now, so the tile that stroke 0 left is
    // absent, although redrawMap still holds it.
    const std::vector<NRECT> merged = f.pen.MergedDirtyRects(PenFixture::kW, PenFixture::kH);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(Fields(merged[0]), std::make_tuple(256, 0, 128, 128));
    EXPECT_EQ(Fields(merged[1]), std::make_tuple(384, 256, 128, 128));
    EXPECT_TRUE(f.pen.MergedDirtyRects(0, 100).empty());
    CDirtyRect sel = f.pen.MergedDirtyRectSelected(PenFixture::kW, PenFixture::kH);
    EXPECT_TRUE(sel.IsNull());
    f.pen.SetSelected(1);
    sel = f.pen.MergedDirtyRectSelected(PenFixture::kW, PenFixture::kH);
    // Tile takes column, then row: (3, 2) starts at (384, 256) and holds the selected stroke 1,
    // while (2, 0) belongs to the unselected stroke 0.
    EXPECT_TRUE(sel.Tile(3, 2)->dirty);
    EXPECT_FALSE(sel.Tile(2, 0)->dirty);

    f.pen.MoveSelected(-1, -2);
    // Index 7 is outside the list and is skipped without stopping the move of stroke 0.
    f.pen.Move(std::vector<int>{0, 7}, 1, 1);
    f.pen.MoveAll(0.5, 0.5);
    // Stroke 1 gets the selected move and the move of all: 400 - 1 + 0.5 and 300 - 2 + 0.5. Stroke
    // 0 gets the listed move and the move of all: 310.5 + 1 + 0.5 and 10 + 1 + 0.5.
    EXPECT_EQ(f.Pt(1, 0), P(399.5, 298.5));
    EXPECT_EQ(f.Pt(0, 0), P(312, 11.5));
}

TEST(DovidLayerPen, MoveCornerDragsTheFrameHandles)
{
    // The snapshot sample (25, 10) sits at u = (0.25, 0.2) of the start frame (0, 0, 100, 50).
    struct Case
    {
        int handle;
        double x, y;
        P want;
    };
    // Handle 0 moves the left and top edges: x = -20 + 0.25 * 120 = 10 and y = -10 + 0.2 * 60 = 2.
    // Edge handles change one axis, so the 999 on the other must have no effect, and x = 70 marks
    // a coordinate left as the drag had it. Value 8 is no handle and changes nothing.
    const Case cases[] = {
        {0, -20, -10, {10, 2}},  {1, -20, -10, {70, 2}},  {2, 200, -10, {50, 2}},
        {3, -20, 999, {10, 10}}, {4, 200, 999, {50, 10}}, {5, -20, 100, {10, 20}},
        {6, 999, 100, {70, 20}}, {7, 200, 100, {50, 20}}, {8, 200, 100, {70, 10}},
    };
    for (const Case& c : cases) {
        PenFixture f;
        f.Add({{25, 10}});
        f.Add({{60, 40}}); // not selected: stays
        f.pen.SetSelected(0);
        // Each drag step computes from this copy of the starting strokes, so steps do not
        // accumulate.
        const std::vector<CPenObject> snapshot = f.pen.objects;
        // Where the drag had got to: named coordinates come from the snapshot, the others stay.
        f.pen.Object(0).Points()[0].x = 70;
        f.pen.MoveCorner(snapshot, NRECT(0, 0, 100, 50), c.handle, c.x, c.y);
        EXPECT_EQ(f.Pt(0, 0), c.want) << c.handle;
        EXPECT_EQ(f.Pt(1, 0), P(60, 40)) << c.handle;
    }

    PenFixture f;
    f.Add({{25, 10}});
    f.pen.SetSelected(0);
    const std::vector<CPenObject> snapshot = f.pen.objects;
    // A frame without width gives no horizontal fraction to scale by, and an empty snapshot has no
    // starting samples. Both calls must leave the sample and the redraw map alone.
    f.pen.MoveCorner(snapshot, NRECT(0, 0, 0, 50), 7, 200, 100);
    f.pen.MoveCorner({}, NRECT(0, 0, 100, 50), 7, 200, 100);
    EXPECT_EQ(f.Pt(0, 0), P(25, 10));
    EXPECT_TRUE(f.pen.redrawMap.IsNull());
}

TEST(DovidLayerPen, RotateTurnsEverySample)
{
    struct Case
    {
        // For width w and height h, 0 gives (h - y, x), 1 gives (y, w - x), 2 gives (w - x, y), 3
        // gives (x, h - y) and 4 gives (w - x, h - y). Samples are continuous positions, so 10
        // mirrors to 90, not 89. Kind 9 leaves the sample in place.
        int kind;
        P want;
    };
    // (10, 20) on a 100 x 50 canvas.
    const Case cases[] = {{0, {30, 10}}, {1, {20, 90}}, {2, {90, 20}},
                          {3, {10, 30}}, {4, {90, 30}}, {9, {10, 20}}};
    for (const Case& c : cases) {
        PenFixture f;
        f.Add({{10, 20}});
        f.pen.UpdateFragments();
        f.pen.Rotate(TRotateType(c.kind), 100, 50);
        EXPECT_EQ(f.Pt(0, 0), c.want) << c.kind;
        // UpdateFragments cleared the flag beforehand, so Rotate set it, and it does so even for
        // kind 9, which moves nothing.
        EXPECT_TRUE(f.pen.Object(0).dirty) << c.kind;
    }
}

TEST(DovidLayerPen, RotZoomAndResampleScaleSamplesAndBrush)
{
    PenFixture f;
    f.Add({{60, 50}});
    f.Add({{60, 50}});
    f.pen.SetSelected(0);
    CRotZoomParam q;
    q.cx = 50;
    q.cy = 50;
    q.sx = -2;
    q.sy = 2;
    // The cosine of M_PI / 2 is not exactly zero in double, hence the tolerance on the results.
    q.angle = M_PI / 2;
    q.tx = 1;
    q.ty = 2;
    f.pen.TransformRotZoom(q, false);
    // dx = -20, dy = 0, turned a quarter: (0, -20), then offset.
    EXPECT_NEAR(f.Pt(0, 0).x, 51, 1e-12);
    EXPECT_NEAR(f.Pt(0, 0).y, 32, 1e-12);
    // The negative sx mirrors the stroke but must not make the brush negative: 8 grows by the
    // magnitude 2 to 16. The size in info has to follow, as it is a separate copy.
    EXPECT_DOUBLE_EQ(f.pen.Object(0).brush.Size(), 16);
    EXPECT_DOUBLE_EQ(f.pen.Object(0).info.size, 16);
    EXPECT_EQ(f.Pt(1, 0), P(60, 50));
    EXPECT_DOUBLE_EQ(f.pen.Object(1).brush.Size(), 8);

    // Resample takes in the unselected stroke too. The factors 0.5 and 1.5 average to 1, so the
    // brush sizes hold even with brush scaling on; a geometric mean would have given about 6.9 for
    // size 8.
    f.pen.Resample(0.5, 1.5, true);
    EXPECT_NEAR(f.Pt(1, 0).x, 30, 1e-12);
    EXPECT_NEAR(f.Pt(1, 0).y, 75, 1e-12);
    EXPECT_DOUBLE_EQ(f.pen.Object(1).brush.Size(), 8);
    EXPECT_DOUBLE_EQ(f.pen.Object(0).brush.Size(), 16);
    // With the last argument false the samples double but the brush keeps its size.
    f.pen.Resample(2, 2, false);
    EXPECT_NEAR(f.Pt(1, 0).x, 60, 1e-12);
    EXPECT_DOUBLE_EQ(f.pen.Object(1).brush.Size(), 8);
    EXPECT_TRUE(f.pen.Object(1).dirty);
}

TEST(DovidLayerPen, FreeTransformMapsTheRectangleOntoTheQuadrilateral)
{
    // The corners run top left, top right, bottom right, bottom left, the same order as the
    // samples of the first stroke.
    const std::vector<P> quad = {{100, 50}, {300, 80}, {260, 240}, {120, 200}};
    const NRECT rect(10, 20, 80, 40);
    for (bool persp : {true, false}) {
        PenFixture f;
        f.Add({{10, 20}, {90, 20}, {90, 60}, {10, 60}});
        f.Add({{50, 40}});
        f.pen.SetSelected(0);
        f.pen.TransformFree(rect, quad, persp, false);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(f.Pt(0, k).x, quad[size_t(k)].x, 1e-9) << persp << k;
            EXPECT_NEAR(f.Pt(0, k).y, quad[size_t(k)].y, 1e-9) << persp << k;
        }
        EXPECT_EQ(f.Pt(1, 0), P(50, 40)); // not selected
        // All strokes: the centre goes where the perspective puts it, the diagonals' crossing.
        f.pen.TransformFree(rect, quad, persp, true);
        // Sample (50, 40) in unit coordinates of the rectangle: (50 - 10) / 80 and (40 - 20) / 40.
        // Both helpers change the point in place.
        P centre(0.5, 0.5);
        if (persp)
            FreeTransformPersp(centre, quad);
        else
            FreeTransform(centre, quad);
        EXPECT_NEAR(f.Pt(1, 0).x, centre.x, 1e-9);
        EXPECT_NEAR(f.Pt(1, 0).y, centre.y, 1e-9);
    }
    PenFixture f;
    f.Add({{10, 20}, {90, 60}});
    f.pen.UpdateFragments();
    // A rectangle without width or height would mean dividing by zero, and two corners do not
    // describe a quadrilateral, so these three calls must do nothing.
    f.pen.TransformFree(NRECT(10, 20, 0, 40), quad, true, true);
    f.pen.TransformFree(NRECT(10, 20, 80, 0), quad, false, true);
    f.pen.TransformFree(rect, {quad[0], quad[1]}, true, true);
    EXPECT_EQ(f.Pt(0, 0), P(10, 20));
    EXPECT_EQ(f.Pt(0, 1), P(90, 60));
    EXPECT_TRUE(std::isfinite(f.Pt(0, 1).x));
}

// The mesh over rect (10, 20, 80, 40): a translated 2 x 2 grid moves every sample by the translation,
// inside the rectangle or not; a bent 3 x 3 grid takes the sample on a vertex exactly onto the moved
// vertex and leaves the samples on the still corners where they are.
TEST(DovidLayerPen, MeshTransformMovesSamplesWithTheGrid)
{
    const NRECT rect(10, 20, 80, 40);
    // Vertices go row by row from the top left, so in a 3 x 3 grid index 4 is the middle one, at
    // (50, 40). Both counts must be at least 2 because of the division by count minus one.
    auto grid = [&](int cols, int rows) {
        std::vector<P> mesh;
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i)
                mesh.emplace_back(rect.x + rect.width * double(i) / (cols - 1),
                                  rect.y + rect.height * double(j) / (rows - 1));
        return mesh;
    };
    {
        PenFixture f;
        f.Add({{10, 20}, {37.5, 41.25}, {90, 60}, {-50, 300}});
        std::vector<P> mesh = grid(2, 2);
        for (P& v : mesh)
            v += P(6.5, -3);
        f.pen.TransformMesh(rect, 2, 2, mesh, 40, true);
        const P want[] = {{16.5, 17}, {44, 38.25}, {96.5, 57}, {-43.5, 297}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(f.Pt(0, k).x, want[k].x, 1e-9) << k;
            EXPECT_NEAR(f.Pt(0, k).y, want[k].y, 1e-9) << k;
        }
        EXPECT_TRUE(f.pen.Object(0).dirty);
    }
    PenFixture f;
    f.Add({{50, 40}, {10, 20}, {90, 60}});
    f.Add({{50, 40}});
    f.pen.SetSelected(0);
    std::vector<P> mesh = grid(3, 3);
    mesh[4] = P(58, 33); // the middle vertex, from (50, 40)
    f.pen.TransformMesh(rect, 3, 3, mesh, 40, false);
    EXPECT_EQ(f.Pt(0, 0), P(58, 33));
    EXPECT_EQ(f.Pt(0, 1), P(10, 20));
    EXPECT_NEAR(f.Pt(0, 2).x, 90, 1e-9);
    EXPECT_NEAR(f.Pt(0, 2).y, 60, 1e-9);
    EXPECT_EQ(f.Pt(1, 0), P(50, 40)); // not selected
    // A grid of another size, or a rectangle without area, changes nothing.
    f.pen.TransformMesh(rect, 3, 2, mesh, 40, true);
    f.pen.TransformMesh(NRECT(10, 20, 0, 40), 3, 3, mesh, 40, true);
    // The last argument applies the two calls to unselected strokes as well, so a transform that
    // went through would reach this sample too.
    EXPECT_EQ(f.Pt(1, 0), P(50, 40));
}

TEST(DovidLayerPen, SnapshotsCarryTheStrokes)
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    e.Initialize(300, 200);
    CDovidLayer* l = e.LayerTable().Add();
    l->Initialize(kLayerPen, e.Width(), e.Height(), &e);
    PenFixture f;
    f.Add({{10, 10}, {60, 30}});
    f.Add({{100, 100}});
    l->Pen().Copy(f.pen);
    // The fixture's image is 512 x 384, so the layer's is set to the canvas size before the
    // fragments are built.
    l->Pen().img32.Resize(300, 200);
    l->Pen().UpdateFragments();

    CDovidLayerPacked whole, rect;
    ASSERT_TRUE(whole.Encode(l, &e));
    ASSERT_TRUE(rect.EncodeRect(l, &e, NRECT(0, 0, 128, 128), false));
    for (const CDovidLayerPacked* packed : {&whole, &rect}) {
        // The strokes are dropped first, so what is found afterwards must have come from the
        // snapshot.
        l->Pen().objects.clear();
        ASSERT_TRUE(packed == &whole ? packed->Decode(l, &e) : packed->DecodeRect(l, &e));
        ASSERT_EQ(l->Pen().Num(), 2);
        EXPECT_EQ(l->Pen().Object(0).Points()[1].x, 60);
        EXPECT_EQ(l->Pen().Object(1).Points()[0].y, 100);
        ExpectSelfContained(l->Pen().Object(0));
        // Editing the restored strokes leaves the snapshot's own for the next undo.
        l->Pen().Move(0, 5, 0);
    }
    l->Pen().objects.clear();
    // The loop moved the restored stroke by 5 after the first decode. Had the snapshot shared its
    // samples with the layer, this second decode would give 65.
    ASSERT_TRUE(whole.Decode(l, &e));
    EXPECT_EQ(l->Pen().Object(0).Points()[1].x, 60);
}

TEST(DovidLayerPen, RedrawStateStartsAtItsDefaults)
{
    CDovidLayerPen pen;
    EXPECT_EQ(pen.dpi, 600);
    // A new part needs a refresh but does not count as drawing; the explicit SetNeedsRefresh(true)
    // further down is what turns Drawing on.
    EXPECT_TRUE(pen.NeedsRefresh());
    EXPECT_FALSE(pen.Drawing());
    EXPECT_EQ(pen.drawTime, 0);
    EXPECT_EQ(pen.nextObject, 0);
    EXPECT_EQ(pen.fragPos, 0);
    EXPECT_TRUE(pen.canvasRect.IsNull());
    pen.SetNeedsRefresh(false);
    EXPECT_FALSE(pen.Drawing());
    pen.SetNeedsRefresh(true);
    EXPECT_TRUE(pen.Drawing());
}

} // namespace
} // namespace vesk
