#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/input/event_path.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_act.h"
#include "engine/view/view_aux.h"
#include "tests/engine/support/input_fixture.h"
#include "vesk/image/image32.h"

using namespace vesk;

namespace {

using P = CVector2<double>;
using namespace vesk::test;

// The active vector layer with one object of the given kind and points, its vertex taken by the anchor
// record as a hover over it would leave it.
class PathGesture : public InputFixture
{
public:
    CDovidVector* object = nullptr;

    PathGesture(TVectorType type, const std::vector<P>& points)
    {
        Activate(L"vector");
        object = Layer(L"vector")->Vector().List().Add();
        object->prop.type = type;
        if (type == VectorStroke)
            for (const P& p : points)
                object->strokePoints.push_back({p.x, p.y, 0.5});
        else
            object->points = points;
        Tool().SetPath();
        CAnchorInfo& a = event->AnchorInfo();
        a.layer = e.ActiveIndex();
        a.object = Layer(L"vector")->Vector().List().Active();
    }
    void TakeVertex(int v)
    {
        event->AnchorInfo().vertexHit = true;
        event->AnchorInfo().vertex = v;
    }
    size_t Count() const
    {
        return object->prop.type == VectorStroke ? object->strokePoints.size() : object->points.size();
    }
};

// The 32-bit layer with two 40 x 40 images and a frame, apart from each other, and the path tool. Bar()
// draws the button bar under the active item as the overlay pass does; Press(b) presses button b of it.
class MaterialBar : public InputFixture
{
public:
    CDovidLayer* layer = nullptr;

    MaterialBar()
    {
        layer = Layer(L"32bit");
        CImage32 image(40, 40);
        image.Fill(0, 0, 40, 40, TBpp32::FromWord(0xFFFF0000));
        CDovidLayerOverlayProp a, b, frame;
        a.SetImg(20, 20, 1, 1, 0);
        b.SetImg(180, 20, 1, 1, 0);
        frame.SetFrameRect(150, 150, 200, 190, 1);
        layer->Overlay().AddImg(image, a, false);
        layer->Overlay().AddImg(image, b, false);
        layer->Overlay().AddFrame(frame, true, true);
        Tool().SetPath();
    }
    CDovidLayerOverlay& Items() { return layer->Overlay(); }
    void Undo()
    {
        int type = -1;
        CDovidUndoAct::Undo(&e, &undoView, &undo, type);
    }
    void Choose(int i) { Items().items.SelectOnly(i, Items().flags); }
    const NRECT& Bar()
    {
        CImage32 overlay(kSide, kSide);
        view.Aux()->DrawAnchorMaterial(&overlay, layer);
        return view.Aux()->MaterialPanelRect();
    }
    // Client and canvas pixels are the same in the fixture's view.
    int32_t PressAt(CVector2<double> p) { return PressAt(p.x, p.y); }
    int32_t PressAt(double x, double y)
    {
        Mouse().press = Mouse().pressImage = {x, y};
        return Mouse().PathPressMaterial(ButtonLeft);
    }
    int32_t Press(int b)
    {
        const NRECT& bar = Bar();
        return PressAt(bar.x + bar.height * b + 5, bar.y + bar.height - 5);
    }
    // The items bottom to top by their x (images) or left edge (frames).
    std::string Order()
    {
        std::string s;
        for (int i = 0; i < Items().Count(); ++i) {
            const CDovidLayerOverlayData* item = Items().Item(i);
            s += std::to_string(
                     int(item->Kind == CDovidLayerOverlayData::kImage ? item->prop.x : item->prop.x0)) +
                 " ";
        }
        return s;
    }
};

} // namespace

// The middle buttons of the bar reorder and delete the selected material, each as one undo step that
// gives the list back.
TEST(EventPathMaterialBar, UpLowerAndDeleteUndoToTheList)
{
    struct Case
    {
        int choose, button;
        const char* label;
        const char* after;
    };
    const Case cases[] = {
        {0, 1, "Upper", "180 20 150 "}, {1, 2, "Lower", "180 20 150 "}, {1, 3, "Delete Material", "20 150 "}};
    for (const Case& c : cases) {
        MaterialBar f;
        f.Choose(c.choose);
        ASSERT_EQ(f.Order(), "20 180 150 ");
        EXPECT_EQ(f.Press(c.button), 0x221) << c.label;
        EXPECT_EQ(f.Order(), c.after) << c.label;
        EXPECT_EQ(f.UndoLabels(), std::vector<std::string>{c.label});
        EXPECT_FALSE(f.Mouse().materialMoving || f.Mouse().materialRotating) << c.label;
        f.Undo();
        EXPECT_EQ(f.Order(), "20 180 150 ") << c.label;
    }
}

// The rotate button turns an image through the ordinary move and release: the press records the turn,
// the drag turns the image about its centre, the release adds no step, one undo puts it back. A frame does
// not turn.
TEST(EventPathMaterialBar, RotateButtonTurnsOnlyImages)
{
    MaterialBar f;
    f.Choose(0);
    const NRECT bar = f.Bar();
    const double x = bar.x + 5, y = bar.y + 25;
    EXPECT_EQ(f.event->OnMouseDown(ButtonLeft, x, y, CStylusParam()), 0);
    ASSERT_TRUE(f.Mouse().materialRotating);
    EXPECT_FALSE(f.Mouse().materialMoving);
    EXPECT_EQ(f.UndoLabels(), std::vector<std::string>{"Rot Material"});
    f.event->OnMouseMove(ButtonLeft, x + 40, y - 10, CStylusParam());
    CDovidLayerOverlayData* item = f.Items().Item(0);
    const double turned = item->prop.rot;
    EXPECT_NE(turned, 0);
    EXPECT_EQ(item->prop.x, 20) << "turning does not move it";
    f.event->OnMouseUp(ButtonLeft, x + 40, y - 10, CStylusParam());
    EXPECT_FALSE(f.Mouse().materialRotating);
    EXPECT_EQ(f.Items().Item(0)->prop.rot, turned);
    EXPECT_EQ(f.UndoLabels(), std::vector<std::string>{"Rot Material"}) << "the turn is one step";
    f.Undo();
    EXPECT_EQ(f.Items().Item(0)->prop.rot, 0);
    EXPECT_EQ(f.Items().Item(0)->prop.x, 20) << "undo gives back the placement at the press";

    MaterialBar frame;
    frame.Choose(2);
    EXPECT_EQ(frame.Press(0), 0);
    EXPECT_FALSE(frame.Mouse().materialRotating);
    EXPECT_FALSE(frame.Mouse().materialMoving);
    EXPECT_EQ(frame.undo.Count(), 0);
}

// A cancel stops a turn where it is; the turn was recorded at its press and undo takes it back.
TEST(EventPathMaterialBar, CancelStopsATurn)
{
    MaterialBar f;
    f.Choose(0);
    f.Press(0);
    ASSERT_TRUE(f.Mouse().materialRotating);
    f.Items().Item(0)->prop.rot = 0.5;
    f.Mouse().PathCancelDrag();
    EXPECT_FALSE(f.Mouse().materialRotating);
    EXPECT_EQ(f.Items().Item(0)->prop.rot, 0.5);
    f.Undo();
    EXPECT_EQ(f.Items().Item(0)->prop.rot, 0);
}

// The last button calls the properties callback once; without one it does nothing at all.
TEST(EventPathMaterialBar, PropertiesButtonCallsTheCallback)
{
    MaterialBar f;
    f.Choose(2);
    EXPECT_EQ(f.Press(4), 0);
    EXPECT_EQ(f.undo.Count(), 0);
    EXPECT_EQ(f.Order(), "20 180 150 ");
    int calls = 0;
    f.event->SetMaterialPropertyCallback([&] { ++calls; });
    EXPECT_EQ(f.Press(4), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(f.undo.Count(), 0);
    EXPECT_FALSE(f.Mouse().materialMoving || f.Mouse().materialRotating);
}

// Presses that are not on a drawn bar go on to the material's body: before any bar was drawn, beside the
// bar, or where a bar was drawn once but no material is selected any more.
TEST(EventPathMaterialBar, PressesOffTheBarReachTheBody)
{
    {
        MaterialBar f;
        f.Choose(1);
        ASSERT_TRUE(f.view.Aux()->MaterialPanelRect().IsNull());
        f.PressAt(f.Items().Item(1)->GetCenterCoordinate());
        EXPECT_TRUE(f.Mouse().materialMoving);
        EXPECT_EQ(f.Items().Active(), 1);
    }
    {
        MaterialBar f;
        f.Choose(0);
        const NRECT bar = f.Bar();
        const CVector2<double> c = f.Items().Item(1)->GetCenterCoordinate();
        ASSERT_FALSE(bar.Inside(int(c.x), int(c.y)));
        f.PressAt(f.Items().Item(1)->GetCenterCoordinate());
        EXPECT_TRUE(f.Mouse().materialMoving);
        EXPECT_EQ(f.Items().Active(), 1);
        EXPECT_EQ(f.undo.Count(), 0);
    }
    {
        MaterialBar f;
        f.Choose(0);
        const NRECT bar = f.Bar();
        f.Items().items.active = -1;
        f.PressAt(bar.x + 35, bar.y + 25); // the up button's place
        EXPECT_EQ(f.Order(), "20 180 150 ");
        EXPECT_EQ(f.undo.Count(), 0);
    }
}

// A vertex goes only while the outline keeps enough points (a stroke and a line 2, a polygon 3); a
// refused removal pushes nothing. The subtract key removes in any path mode.
TEST(EventPathGesture, RemoveVertexKeepsTheLeastPoints)
{
    struct Case
    {
        TVectorType type;
        int points;
        bool removed;
    };
    const Case cases[] = {{VectorLine, 2, false},   {VectorLine, 3, true},   {VectorPolygon, 3, false},
                          {VectorPolygon, 4, true}, {VectorFrame, 3, false}, {VectorStroke, 2, false},
                          {VectorStroke, 3, true}};
    for (const Case& c : cases) {
        std::vector<P> pts;
        for (int i = 0; i < c.points; ++i)
            pts.push_back({10.0 * i, 5.0 * (i % 2)});
        PathGesture f(c.type, pts);
        f.Tool().pathMode = 3; // delete
        f.TakeVertex(1);
        f.Mouse().PathPressVector(true);
        EXPECT_EQ(f.Count(), size_t(c.removed ? c.points - 1 : c.points)) << c.type << " " << c.points;
        EXPECT_EQ(f.UndoLabels(),
                  c.removed ? std::vector<std::string>{"Remove Vertex"} : std::vector<std::string>{})
            << c.type << " " << c.points;
        EXPECT_EQ(f.event->AnchorInfo().undoPushed, c.removed);
    }
    PathGesture f(VectorPolygon, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    f.Tool().SetPathVertex();
    f.Hold({InputFixture::kControl});
    f.TakeVertex(7); // an index past the points removes nothing
    f.Mouse().PathPressVector(true);
    EXPECT_EQ(f.Count(), 4u);
    f.TakeVertex(2);
    f.Mouse().PathPressVector(true);
    ASSERT_EQ(f.Count(), 3u);
    EXPECT_EQ(f.object->points[2].y, 10);
    EXPECT_EQ(f.object->points[2].x, 0);
}

// "Anchor (Add)" puts the insertion point after the insertion index, also after the last point; a
// stroke's new point takes the mean pressure of its neighbours. Not editable, nothing happens.
TEST(EventPathGesture, AddVertexAfterTheInsertionIndex)
{
    PathGesture f(VectorLine, {{0, 0}, {10, 0}, {20, 0}});
    f.Tool().pathMode = 2; // add
    CAnchorInfo& a = f.event->AnchorInfo();
    a.segmentHit = true;
    a.insertIndex = 2;
    a.insertPoint = {30, 5};
    f.Mouse().PathPressVector(false);
    EXPECT_EQ(f.Count(), 3u);
    f.Mouse().PathPressVector(true);
    ASSERT_EQ(f.Count(), 4u);
    EXPECT_EQ(f.object->points[3].x, 30);
    EXPECT_EQ(f.UndoLabels(), std::vector<std::string>{"Anchor (Add)"});
    EXPECT_FALSE(a.segmentHit);
    EXPECT_FALSE(a.vertexHit);

    PathGesture s(VectorStroke, {{0, 0}, {10, 0}, {20, 0}});
    s.object->strokePoints[1].z = 0.2;
    s.object->strokePoints[2].z = 0.6;
    s.Tool().pathMode = 2;
    CAnchorInfo& b = s.event->AnchorInfo();
    b.segmentHit = true;
    b.insertIndex = 1;
    b.insertPoint = {15, 3};
    s.Mouse().PathPressVector(true);
    ASSERT_EQ(s.Count(), 4u);
    EXPECT_EQ(s.object->strokePoints[2].x, 15);
    EXPECT_NEAR(s.object->strokePoints[2].z, 0.4, 1e-12);
}

// The pick mode takes a stroke whole: the press copies its points and pushes the label, the drag bends
// it by the sine weights; a pressure drag never leaves 0 ... 1.
TEST(EventPathGesture, StrokeTransformAndPressureDrag)
{
    PathGesture f(VectorStroke, {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
    f.Tool().pathMode = 4; // pick
    f.TakeVertex(2);
    f.Mouse().PathPressVector(true);
    ASSERT_TRUE(f.event->AnchorInfo().strokeTransform);
    EXPECT_EQ(f.UndoLabels(), std::vector<std::string>{"Transform (Stroke)"});
    EXPECT_EQ(f.event->AnchorInfo().strokeCopy.size(), 5u);
    f.Mouse().currentImage = {20, 10};
    f.Mouse().PathDragVector();
    EXPECT_NEAR(f.object->strokePoints[1].y, 10 * std::sin(std::acos(-1.0) / 4), 1e-12);
    EXPECT_EQ(f.object->strokePoints[2].y, 10);
    EXPECT_EQ(f.object->strokePoints[4].y, 0);
    EXPECT_EQ(f.object->strokePoints[1].z, 0.5) << "the pressure stays";

    f.event->AnchorInfo().strokeTransform = false;
    f.event->AnchorInfo().pressureDrag = true;
    f.Mouse().previous = {0, 0};
    f.Mouse().current = {5000, 0};
    f.Mouse().PathDragVector();
    EXPECT_EQ(f.object->strokePoints[2].z, 1);
    f.Mouse().current = {-5000, 0};
    f.Mouse().PathDragVector();
    EXPECT_EQ(f.object->strokePoints[2].z, 0);
}

// A pen-stroke move records its total offset at the release; one that came back to its start records
// nothing.
TEST(EventPathGesture, PenMoveRecordsOnlyARealOffset)
{
    InputFixture f;
    f.Activate(L"pen");
    f.Tool().SetPath();
    f.Mouse().penMoving = true;
    f.Mouse().penMoveTotal = {0, 0};
    f.Mouse().PathReleasePen();
    EXPECT_FALSE(f.Mouse().penMoving);
    EXPECT_EQ(f.undo.Count(), 0);
    f.Mouse().penMoving = true;
    f.Mouse().penMoveTotal = {3, -2};
    f.Mouse().PathReleasePen();
    EXPECT_EQ(f.undo.Count(), 1);
}

// A material dragged by its body or a frame handle and then cancelled gets its placement back.
TEST(EventPathGesture, MaterialDragThenCancelRestoresTheItem)
{
    InputFixture f;
    CDovidLayer* layer = f.Layer(L"32bit");
    CDovidLayerOverlayProp prop;
    prop.SetFrameRect(20, 20, 60, 60, 1);
    layer->Overlay().AddFrame(prop, true, false);
    f.Tool().SetPath();
    f.Mouse().pressImage = {30, 30};
    f.Mouse().press = {30, 30};
    f.Mouse().PathPressMaterial(ButtonLeft);
    ASSERT_TRUE(f.Mouse().materialMoving);
    f.Mouse().delta = {5, 7};
    f.Mouse().PathDragMaterialMove();
    CDovidLayerOverlayData* item = layer->Overlay().Item(0);
    EXPECT_EQ(item->prop.x0, 25);
    EXPECT_EQ(item->prop.y1, 67);

    f.Mouse().materialMoving = false;
    f.event->AnchorInfo().material = true;
    f.event->AnchorInfo().handle = 3; // the right side
    f.Mouse().PathDragMaterialHandle();
    EXPECT_EQ(item->prop.x1, 70);
    EXPECT_EQ(item->prop.x0, 25);
    EXPECT_EQ(item->prop.y0, 27);

    f.Mouse().PathCancelDrag();
    EXPECT_FALSE(f.event->AnchorInfo().material);
    EXPECT_EQ(item->prop.x0, 20);
    EXPECT_EQ(item->prop.x1, 60);
    EXPECT_EQ(item->prop.y1, 60);
}

// An inner vertex of a 5-point stroke moves by the full delta, the point before it by sin(pi/4) of it,
// the ends stay.
TEST(EventPath, InnerVertexPullsItsNeighboursBySineWeights)
{
    const std::vector<P> saved{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
    std::vector<P> out;
    NPathStrokeTransform(saved, 2, {20, 10}, out);
    ASSERT_EQ(out.size(), 5u);
    // Before the vertex the weight runs over its index, after it over the n - h points from it to the end.
    const double pi = std::acos(-1.0), w = std::sin(pi / 4);
    const double expected[5][2] = {{0, 0}, {10, 10 * w}, {20, 10}, {30, 10 * std::sin(pi / 3)}, {40, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(out[size_t(i)].x, expected[i][0], 1e-12) << i;
        EXPECT_NEAR(out[size_t(i)].y, expected[i][1], 1e-12) << i;
    }
    EXPECT_NEAR(w, 0.70710678, 1e-8);
}

// Dragging an end point turns and stretches the line about its other end: along the line the offsets
// scale, across it they keep their length.
TEST(EventPath, EndPointRotatesAndStretchesAboutTheOtherEnd)
{
    const std::vector<P> saved{{0, 0}, {5, 2}, {10, 0}};
    std::vector<P> out;
    NPathStrokeTransform(saved, 2, {0, 20}, out); // a quarter turn, twice as long
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0].x, 0, 1e-12);
    EXPECT_NEAR(out[0].y, 0, 1e-12);
    EXPECT_NEAR(out[1].x, -2, 1e-12); // 2 across the line, unchanged
    EXPECT_NEAR(out[1].y, 10, 1e-12); // 5 along it, doubled
    EXPECT_NEAR(out[2].x, 0, 1e-12);
    EXPECT_NEAR(out[2].y, 20, 1e-12);

    // The first point as the taken one pivots on the last.
    NPathStrokeTransform(saved, 0, {10, -10}, out);
    EXPECT_NEAR(out[0].x, 10, 1e-12);
    EXPECT_NEAR(out[0].y, -10, 1e-12);
    EXPECT_NEAR(out[2].x, 10, 1e-12);
    EXPECT_NEAR(out[2].y, 0, 1e-12);
}

// Degenerate inputs leave the points as saved: a vertex index out of range, a single point, and a
// zero-length line (whose stretch is 0, never a division by zero).
TEST(EventPath, DegenerateTransformsKeepThePoints)
{
    std::vector<P> out;
    const std::vector<P> line{{1, 2}, {3, 4}};
    for (int h : {-1, 2, 7}) {
        NPathStrokeTransform(line, h, {50, 50}, out);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].x, 1);
        EXPECT_EQ(out[1].y, 4);
    }
    NPathStrokeTransform({{5, 5}}, 0, {9, 9}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].x, 5);
    NPathStrokeTransform({{5, 5}, {5, 5}}, 1, {9, 9}, out);
    for (const P& p : out) {
        EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y));
        EXPECT_EQ(p.x, 5);
    }
}

TEST(EventPath, PressureDragStaysInRange)
{
    const double cases[][3] = {{0.5, 10, 0.6}, {0.5, -10, 0.4}, {0.5, 1000, 1}, {0.5, -1000, 0}, {1, 0, 1}};
    for (const auto& c : cases)
        EXPECT_NEAR(NPathDragPressure(c[0], c[1]), c[2], 1e-12) << c[0] << " " << c[1];
}
