#include <gtest/gtest.h>

#include <vector>

#include "engine/input/event_anchor.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "tests/engine/support/input_fixture.h"

using namespace vesk;
using namespace vesk::test;

namespace {

using TPts = std::vector<CVector2<double>>;

// The view of the fixture maps client pixels one to one onto canvas pixels.
class EventAnchor : public ::testing::Test, protected InputFixture
{
protected:
    EventAnchor() { Activate(L"vector"); }

    CDovidVectorList& List() { return Layer(L"vector")->Vector().List(); }
    CDovidVector* Add() { return e.AddVector(Layer(L"vector"), List().Count()); }
    CDovidVector* Rect(double x, double y, double w, double h)
    {
        CDovidVector* v = Add();
        v->SetRect(x, y, w, h);
        return v;
    }
    CDovidVector* Polygon(const TPts& pts)
    {
        CDovidVector* v = Add();
        v->SetPolygon(pts, false, 1.0);
        return v;
    }
    CDovidVector* Frame(const TPts& pts)
    {
        CDovidVector* v = Add();
        v->SetFrame(pts, 2);
        return v;
    }
    bool Hit(int x, int y) { return CDovidEventAnchor::OnVector(event, x, y, Info()); }
    CAnchorInfo& Info() { return event->AnchorInfo(); }
    // The pointer now at canvas p, the press (snapped) at s.
    void Drag(CVector2<double> s, CVector2<double> p)
    {
        Mouse().pressSnapImage = s;
        Mouse().currentSnapImage = p;
        Mouse().currentImage = p;
    }
};

const TPts kSquare{{100, 100}, {160, 100}, {160, 160}, {100, 160}};

// A vertex beats the outline it lies on; the outline alone gives an insertion point on the active object
// (and false); a handle of a shape, of an image or text, the body of a selected object.
TEST_F(EventAnchor, VectorHitsAndTheirPriorities)
{
    Polygon(kSquare);
    ASSERT_EQ(List().Active(), 0);

    EXPECT_TRUE(Hit(161, 101));
    EXPECT_TRUE(Info().vertexHit);
    EXPECT_FALSE(Info().segmentHit) << "the vertex wins over the outline";
    EXPECT_EQ(Info().vertex, 1);
    EXPECT_EQ(Info().object, 0);
    EXPECT_EQ(Info().layer, Index(L"vector"));

    EXPECT_FALSE(Hit(130, 97)) << "a bare insertion point is no hit";
    EXPECT_TRUE(Info().segmentHit);
    EXPECT_EQ(Info().insertIndex, 0);
    EXPECT_DOUBLE_EQ(Info().insertPoint.x, 130);
    EXPECT_DOUBLE_EQ(Info().insertPoint.y, 100);

    EXPECT_TRUE(Hit(130, 130));
    EXPECT_TRUE(Info().objectHit) << "the body of the selected polygon";
    EXPECT_FALSE(Info().vertexHit);

    EXPECT_FALSE(Hit(30, 30));
    EXPECT_FALSE(Info().objectHit || Info().vertexHit || Info().segmentHit);
    EXPECT_EQ(Info().layer, -1);
}

// Frame polygons number their edge middles from the point count; image handles count as object hits.
TEST_F(EventAnchor, FrameEdgeMiddlesAndImageHandles)
{
    Frame(kSquare);
    EXPECT_TRUE(Hit(161, 131));
    EXPECT_EQ(Info().vertex, 4 + 1) << "the middle of the edge from point 1 to point 2";
    EXPECT_TRUE(Info().edgeMiddle);
    EXPECT_TRUE(Hit(100, 100));
    EXPECT_EQ(Info().vertex, 0);
    EXPECT_FALSE(Info().edgeMiddle);

    CDovidVector* image = Add();
    ASSERT_TRUE(image->InitImg32(20, 10, VectorImage));
    image->rect.x = 20;
    image->rect.y = 30;
    List().SelectOnly(1);
    const CVector2<double> corner = image->RectVertex(4);
    EXPECT_TRUE(Hit(int(corner.x), int(corner.y)));
    EXPECT_TRUE(Info().objectHit);
    EXPECT_FALSE(Info().vertexHit);
    EXPECT_EQ(Info().vertex, 4);
}

// With two objects selected a handle press moves the selection; the record names the object whose handle
// was found, not the active one.
TEST_F(EventAnchor, TwoSelectedObjectsTurnAHandleIntoABodyMove)
{
    Rect(20, 20, 40, 40);
    Rect(100, 100, 40, 40);
    List().SetSelected(0, true);
    List().SetSelected(1, true);
    ASSERT_NE(List().Active(), 0);

    EXPECT_TRUE(Hit(20, 20));
    EXPECT_TRUE(Info().objectHit);
    EXPECT_FALSE(Info().vertexHit);
    EXPECT_EQ(Info().object, 0);
    EXPECT_EQ(Info().vertex, 0);
}

// The topmost visible object under the pointer decides the body pass: an unselected one above a selected
// one hides it; a hidden one does not.
TEST_F(EventAnchor, BodyPassStopsAtTheTopmostObject)
{
    Rect(20, 20, 100, 100);
    CDovidVector* above = Rect(40, 40, 60, 60);
    List().SelectOnly(0);
    EXPECT_FALSE(Hit(70, 70));
    EXPECT_FALSE(Info().objectHit);

    above->prop.visible = 0;
    EXPECT_TRUE(Hit(70, 70));
    EXPECT_TRUE(Info().objectHit);
}

TEST_F(EventAnchor, NoVectorLayerFindsNothing)
{
    Rect(20, 20, 40, 40);
    Activate(L"32bit");
    EXPECT_FALSE(Hit(20, 20));
    EXPECT_FALSE(Info().vertexHit || Info().objectHit);
    EXPECT_EQ(Info().layer, -1);
    EXPECT_EQ(Info().object, -1);
}

// Rectangle handles follow the pointer from the press rectangle; dragging handle 0 past handle 4 flips
// the rectangle to positive size.
TEST_F(EventAnchor, RectangleHandleDrag)
{
    struct Case
    {
        int handle;
        CVector2<double> to;
        NRECT expected;
    };
    // clang-format off
    const Case cases[] = {
        {0, {80.5, 70.7}, NRECT(60, 60, 20, 10)},
        {1, {30, 10.9},   NRECT(20, 10, 40, 49)},
        {3, {75.2, 0},    NRECT(20, 20, 55, 40)},
        {6, {10, 90},     NRECT(10, 20, 50, 70)},
        {9, {10, 90},     NRECT(20, 20, 40, 40)},
    };
    // clang-format on
    CDovidVector* v = Rect(20, 20, 40, 40);
    for (const Case& c : cases) {
        v->rect = NRECT(20, 20, 40, 40);
        CDovidEventAnchor::SetAnchorInfo(Info(), Index(L"vector"), 0, c.handle);
        Info().rectX0 = 20, Info().rectY0 = 20, Info().rectX1 = 60, Info().rectY1 = 60;
        Drag({20, 20}, c.to);
        Mouse().VectorOp();
        EXPECT_EQ(v->rect.x, c.expected.x) << c.handle;
        EXPECT_EQ(v->rect.y, c.expected.y) << c.handle;
        EXPECT_EQ(v->rect.width, c.expected.width) << c.handle;
        EXPECT_EQ(v->rect.height, c.expected.height) << c.handle;
    }
}

// A polygon point follows the snapped pointer; with Shift it moves along the longer axis from its press
// position in whole pixels (ties vertical); a frame's edge middle moves both ends of the edge.
TEST_F(EventAnchor, OutlineVertexAndEdgeDrag)
{
    CDovidVector* poly = Polygon(kSquare);
    CDovidEventAnchor::SetAnchorInfo(Info(), Index(L"vector"), 0, 1);
    Info().vertexX = 160, Info().vertexY = 100;
    Drag({160, 100}, {171.5, 96.25});
    Mouse().VectorOp();
    EXPECT_DOUBLE_EQ(poly->points[1].x, 171.5);
    EXPECT_DOUBLE_EQ(poly->points[1].y, 96.25);

    Hold({kShift});
    Mouse().VectorOp();
    EXPECT_DOUBLE_EQ(poly->points[1].x, 171);
    EXPECT_DOUBLE_EQ(poly->points[1].y, 100);
    Drag({160, 100}, {165.5, 105.9});
    Mouse().VectorOp();
    EXPECT_DOUBLE_EQ(poly->points[1].x, 160) << "a tie keeps the vertical move";
    EXPECT_DOUBLE_EQ(poly->points[1].y, 105);
    ReleaseKeys();

    CDovidVector* frame = Frame(kSquare);
    CDovidEventAnchor::SetAnchorInfo(Info(), Index(L"vector"), 1, 4 + 1);
    Info().vertexX = 160, Info().vertexY = 100, Info().nextX = 160, Info().nextY = 160;
    Drag({160, 130}, {170.6, 126.8});
    Mouse().VectorOp();
    EXPECT_DOUBLE_EQ(frame->points[1].x, 170);
    EXPECT_DOUBLE_EQ(frame->points[1].y, 97);
    EXPECT_DOUBLE_EQ(frame->points[2].x, 170);
    EXPECT_DOUBLE_EQ(frame->points[2].y, 157);
    EXPECT_DOUBLE_EQ(frame->points[0].x, 100);
}

// Indices that name no object (a removed object, another layer kind, a vertex past the end) change
// nothing.
TEST_F(EventAnchor, VectorOpChecksItsIndices)
{
    CDovidVector* poly = Polygon(kSquare);
    Drag({160, 100}, {10, 10});
    const int layers[] = {-1, Index(L"32bit"), e.LayerCount(), Index(L"vector"), Index(L"vector")};
    const int objects[] = {0, 0, 0, 7, 0};
    const int vertices[] = {1, 1, 1, 1, 9};
    for (int i = 0; i < 5; ++i) {
        CDovidEventAnchor::SetAnchorInfo(Info(), layers[i], objects[i], vertices[i]);
        Mouse().VectorOp();
        EXPECT_EQ(poly->points, kSquare) << i;
    }
}

// The first material handle within reach wins, not the nearest; a frame polygon numbers its edge middles
// from its point count; no material gives -1.
TEST_F(EventAnchor, MaterialHandles)
{
    Activate(L"32bit");
    CDovidLayer* layer = Layer(L"32bit");
    EXPECT_EQ(CDovidEventAnchor::OnMaterial(event, 10, 10), -1);

    CDovidLayerOverlayProp rect;
    rect.SetFrameRect(10, 10, 18, 50, 2);
    layer->Overlay().AddFrame(rect, true, false);
    EXPECT_EQ(CDovidEventAnchor::OnMaterial(event, 13, 10), 0) << "handle 1 at (14, 10) is nearer";
    EXPECT_EQ(CDovidEventAnchor::OnMaterial(event, 18, 50), 4);
    EXPECT_EQ(CDovidEventAnchor::OnMaterial(event, 14, 40), -1);

    CDovidLayerOverlayProp poly;
    poly.SetFramePoly(kSquare, 2);
    layer->Overlay().AddFrame(poly, false, false);
    EXPECT_EQ(CDovidEventAnchor::OnMaterial(event, 160, 160), 2);
    EXPECT_EQ(CDovidEventAnchor::OnMaterial(event, 100, 130), 4 + 3);
}

} // namespace
