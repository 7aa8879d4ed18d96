#include "vesk/scene3d/scene3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace vesk;

namespace {

constexpr double kPi = std::numbers::pi;

// The list's promise after every operation: flags in step with the objects and the active object selected.
void ExpectInvariants(const CObjects3DList& list)
{
    ASSERT_EQ(list.selection.count, list.count);
    if (list.count == 0) return;
    ASSERT_GE(list.active, 0);
    ASSERT_LT(list.active, list.count);
    EXPECT_EQ(*list.selection.items[list.active], 1);
}

int SelectedCount(const CObjects3DList& list)
{
    int n = 0;
    for (int i = 0; i < list.selection.count; ++i)
        n += *list.selection.items[i] == 1;
    return n;
}

CObject3D* AddCamera(CObjects3DList& list, bool isDefault)
{
    int i = -1;
    CObject3D* o = list.Add(&i);
    CCamera3D cam;
    o->SetCamera(&cam);
    o->defaultCamera = isDefault;
    return o;
}

// The lowest y of the object's vertices in world space.
double WorldBottom(const CObject3D& o)
{
    C44Matrix m;
    const CVector3 pos = o.Position();
    m.SetRotorMatrix(&pos, o.rx, o.ry, o.rz);
    double lo = std::numeric_limits<double>::infinity();
    for (const CVertex3D& v : o.vertices.vertices) {
        CVector3 p;
        m.Transform(&v.pos, &p);
        lo = std::fmin(lo, p.y);
    }
    return lo;
}

} // namespace

TEST(CCamera3D, DefaultsAndAim)
{
    CCamera3D cam;
    EXPECT_EQ(cam.ax, 0);
    EXPECT_EQ(cam.distance, 600);
    EXPECT_EQ(cam.angle, 90);
    EXPECT_DOUBLE_EQ(cam.rx, -kPi / 6);
    EXPECT_NEAR(cam.position.x, 0, 1e-9);
    EXPECT_NEAR(cam.position.y, 300, 1e-9);
    EXPECT_NEAR(cam.position.z, -519.615, 5e-4);

    // A yaw of a quarter turn looks along -x, so the eye lies on the +x side of the aim.
    TPrimitive3DCamera p;
    p.ax = 10;
    p.distance = 100;
    p.ry = kPi / 2;
    p.angle = 45;
    cam.Set(p);
    EXPECT_NEAR(cam.position.x, 110, 1e-9);
    EXPECT_NEAR(cam.position.y, 0, 1e-9);
    EXPECT_NEAR(cam.position.z, 0, 1e-9);
    EXPECT_TRUE(cam.IsSame(p));
    p.rz = 0.1;
    EXPECT_FALSE(cam.IsSame(p));

    CCamera3D copy;
    copy.Copy(&cam);
    EXPECT_NEAR(copy.position.x, 110, 1e-9);
    copy.Initialize();
    EXPECT_NEAR(copy.position.y, 300, 1e-9);
}

TEST(CCamera3D, DistanceStaysPositive)
{
    for (double d : {0.0, -50.0, std::numeric_limits<double>::quiet_NaN()}) {
        TPrimitive3DCamera p;
        p.distance = d;
        CCamera3D cam;
        cam.Set(p);
        EXPECT_EQ(cam.distance, CCamera3D::kMinDistance) << d;
        EXPECT_TRUE(std::isfinite(cam.position.z)) << d;
    }
}

TEST(CObject3D, DefaultsAndRefresh)
{
    CObject3D o;
    EXPECT_EQ(o.type, Primitive3DNone);
    EXPECT_EQ(o.color, TBpp32::FromWord(0xffff0000));
    EXPECT_TRUE(o.visible);
    EXPECT_EQ(o.divlong, 1);
    EXPECT_EQ(o.divshort, 1);
    EXPECT_EQ(CObject3D::ColorDefault(), TBpp32::FromWord(0xff40ff40));
    EXPECT_EQ(CObject3D::ColorStage(), TBpp32::FromWord(0xffd0d0d0));

    o.SetBox(2, 1, 4);
    EXPECT_EQ(o.type, Primitive3DBox);
    ASSERT_EQ(o.vertices.Count(), 8);
    ASSERT_EQ(o.faces.Count(), 6);
    EXPECT_NEAR(o.faces.Face(0)->normal.y, 1, 1e-15); // face normals are set
    EXPECT_EQ(o.vertices.Vertex(0)->color, TBpp32::FromWord(0xffff0000));

    o.SetPlaneXZ(200, 100, 1, 1);
    EXPECT_EQ(o.vertices.Count(), 4);
    EXPECT_EQ(o.faces.Count(), 1);
    o.SetRoof(100, 20, 30, 0.5);
    EXPECT_EQ(o.faces.Count(), 5);
    o.SetStairway(100, 20, 20, 5);
    EXPECT_EQ(o.vertices.Count(), 40);
    EXPECT_EQ(o.faces.Count(), 10);

    o.plane.stage = true;
    o.SetPlaneXZ(10, 10, 1, 1);
    EXPECT_TRUE(o.IsStage());
    EXPECT_FALSE(o.CanDelete());
    EXPECT_FALSE(o.CanMove());

    CCamera3D cam;
    o.defaultCamera = true;
    o.SetCamera(&cam);
    EXPECT_EQ(o.type, Primitive3DCamera);
    EXPECT_FALSE(o.defaultCamera);
    EXPECT_EQ(o.camera.distance, 600);
    EXPECT_TRUE(o.CanDelete());
    EXPECT_FALSE(o.CanMove());
    o.Refresh();
    EXPECT_EQ(o.vertices.Count(), 0);
}

TEST(CObject3D, MeshFitAndCopy)
{
    CVertices3D v;
    v.Add(-1, 0, 2);
    v.Add(3, 5, 2); // flat along z
    CMesh3D m;
    m.Add(0, 1, 0);
    CObject3D o;
    o.name = nstring(1, nchar('M'));
    o.SetObj(&v, &m, 8, 10, 6);
    EXPECT_EQ(o.type, Primitive3DMesh);
    EXPECT_EQ(o.mesh.x0, -1);
    EXPECT_EQ(o.mesh.y1, 5);
    EXPECT_EQ(o.mesh.sx, 2);
    EXPECT_EQ(o.mesh.sy, 2);
    EXPECT_EQ(o.mesh.sz, 1); // a flat axis cannot be fitted: no division by zero
    EXPECT_EQ(o.vertices.flatAxis, 2);

    o.SetObj(4, 5, 6);
    EXPECT_EQ(o.mesh.sx, 1);

    // A mesh keeps its lists through Copy; a box is rebuilt from its sizes.
    CObject3D c;
    c.Copy(&o);
    EXPECT_EQ(c.vertices.Count(), 2);
    EXPECT_EQ(c.faces.Count(), 1);
    EXPECT_EQ(c.name, o.name);
    EXPECT_EQ(c.mesh.sy, 1);

    CObject3D box;
    box.SetBox(10, 10, 10);
    box.SetBound(0, 1, 0, 1, 0, 1); // a temporary bounding box, sizes unchanged
    EXPECT_EQ(box.box.x, 10);
    c.Copy(&box);
    ASSERT_EQ(c.vertices.Count(), 8);
    EXPECT_EQ(c.vertices.Vertex(1)->pos.x, 5);

    c.Copy(nullptr);
    EXPECT_EQ(c.type, Primitive3DBox);
}

TEST(CObject3D, SetBottomAfterRotation)
{
    CObject3D o;
    o.SetBox(100, 100, 100);
    o.py = 33;
    o.SetBottom(0);
    EXPECT_EQ(o.py, 0);

    o.rz = kPi / 4;
    o.rx = 0.3;
    o.SetBottom(12);
    EXPECT_NEAR(WorldBottom(o), 12, 1e-9);

    // A mesh is measured with its scale.
    CVertices3D v;
    v.Add(0, -1, 0);
    v.Add(1, 1, 1);
    CMesh3D m;
    m.Add(0, 1, 1);
    CObject3D mesh;
    mesh.SetObj(&v, &m, 1, 10, 1);
    mesh.SetBottom(0);
    EXPECT_DOUBLE_EQ(mesh.py, 5);

    // Only vertices that a face uses count (the new one only widens the fit); without one the object
    // stays where it is.
    v.Add(0, -100, 0);
    mesh.SetObj(&v, &m, 1, 10, 1);
    mesh.SetBottom(0);
    EXPECT_NEAR(mesh.py, 10.0 / 101, 1e-15);
    CObject3D bare;
    bare.py = 7;
    bare.SetBottom(0);
    EXPECT_EQ(bare.py, 7);
}

TEST(SceneAdd, PrimitivesStandOnTheGround)
{
    CObjects3DList list;
    CObject3D* box = SceneAddBox(&list, TBpp32::FromWord(0x0040ff40));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->type, Primitive3DBox);
    EXPECT_EQ(box->box.x, 100);
    EXPECT_EQ(box->py, 0);
    EXPECT_EQ(box->color, TBpp32::FromWord(0xff40ff40));
    // The vertices keep the colour of a new object.
    EXPECT_EQ(box->vertices.Vertex(0)->color, TBpp32::FromWord(0xffff0000));

    CObject3D* roof = SceneAddRoof(&list, CObject3D::ColorDefault());
    ASSERT_NE(roof, nullptr);
    EXPECT_EQ(roof->py, 0);
    const CVertex3D* ridge = roof->vertices.Vertex(0);
    EXPECT_EQ(ridge->pos.y, 20);
    EXPECT_EQ(ridge->pos.z, 0);

    CObject3D* plane = SceneAddPlane(&list, CObject3D::ColorDefault());
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->plane.x, 200);
    EXPECT_EQ(plane->plane.divx, 1);
    CObject3D* stairs = SceneAddStairway(&list, CObject3D::ColorDefault());
    ASSERT_NE(stairs, nullptr);
    EXPECT_EQ(stairs->stairway.n, 5);
    EXPECT_EQ(stairs->faces.Count(), 10);

    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.active, 3);
    ExpectInvariants(list);
    EXPECT_EQ(SceneAddBox(nullptr, CObject3D::ColorDefault()), nullptr);
}

TEST(CObjects3DList, FullListAt1024)
{
    CObjects3DList list;
    for (int i = 0; i < 1024; ++i) {
        int index = -1;
        ASSERT_NE(list.Add(&index), nullptr) << i;
        ASSERT_EQ(index, i);
    }
    ExpectInvariants(list);
    EXPECT_EQ(SelectedCount(list), 1);

    // Several selected; a refused Add or Duplicate changes nothing but reduces the selection.
    list.SelectOnly(500);
    *list.selection.items[10] = 1;
    int index = -1;
    EXPECT_EQ(list.Add(&index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(list.count, 1024);
    EXPECT_EQ(list.active, 500);
    EXPECT_EQ(SelectedCount(list), 1);
    ExpectInvariants(list);

    *list.selection.items[10] = 1;
    EXPECT_EQ(list.Duplicate(&index), nullptr);
    EXPECT_EQ(list.count, 1024);
    EXPECT_EQ(SelectedCount(list), 1);
    ExpectInvariants(list);
    EXPECT_EQ(SceneAddBox(&list, CObject3D::ColorDefault()), nullptr);

    list.SelectOnly(1023);
    list.DeleteActive();
    EXPECT_EQ(list.count, 1023);
    EXPECT_EQ(list.active, 1022);
    ExpectInvariants(list);
    EXPECT_NE(list.Add(&index), nullptr);
    EXPECT_EQ(index, 1023);
}

TEST(CObjects3DList, DuplicateAndDelete)
{
    CObjects3DList list;
    // On an empty list a default object is inserted at 0 and the index is left alone.
    int index = -7;
    CObject3D* first = list.Duplicate(&index);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(index, -7);
    EXPECT_EQ(list.count, 1);
    first->SetBox(1, 2, 3);
    SceneAddRoof(&list, CObject3D::ColorDefault());

    list.SelectOnly(0);
    CObject3D* dup = list.Duplicate(&index);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list.active, 1);
    EXPECT_EQ(list.Get(1), dup);
    EXPECT_EQ(dup->type, Primitive3DBox);
    EXPECT_EQ(dup->box.z, 3);
    EXPECT_EQ(list.Get(2)->type, Primitive3DRoof);
    EXPECT_EQ(SelectedCount(list), 1);
    ExpectInvariants(list);

    // The active index stays and names the next object; the last one hands over to its predecessor.
    list.DeleteActive();
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.active, 1);
    EXPECT_EQ(list.Get(1)->type, Primitive3DRoof);
    ExpectInvariants(list);
    list.DeleteActive();
    EXPECT_EQ(list.active, 0);
    ExpectInvariants(list);
    list.DeleteActive();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.active, 0);
    EXPECT_EQ(list.selection.count, 0);
    list.DeleteActive(); // nothing left: no effect
    EXPECT_EQ(list.count, 0);
}

TEST(CObjects3DList, DefaultCameraReassignment)
{
    CObjects3DList list;
    SceneAddBox(&list, CObject3D::ColorDefault());
    AddCamera(list, true);
    SceneAddBox(&list, CObject3D::ColorDefault());
    AddCamera(list, false);
    AddCamera(list, false);
    EXPECT_EQ(list.DefaultCameraIndex(), 1);
    EXPECT_EQ(list.ObjectNum(Primitive3DCamera), 3);

    // Deleting another object leaves the default alone.
    list.SelectOnly(2);
    list.DeleteActive();
    EXPECT_EQ(list.DefaultCameraIndex(), 1);

    // Deleting the default camera makes the first remaining camera the default.
    list.SelectOnly(1);
    list.DeleteActive();
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.DefaultCameraIndex(), 1);
    EXPECT_TRUE(list.Get(1)->defaultCamera);
    EXPECT_FALSE(list.Get(2)->defaultCamera);

    list.SetDefaultCamera(2);
    EXPECT_EQ(list.DefaultCameraIndex(), 2);
    EXPECT_FALSE(list.Get(1)->defaultCamera);
    EXPECT_FALSE(list.Get(0)->defaultCamera); // not a camera: untouched

    // The last camera deleted: no default left.
    list.SelectOnly(2);
    list.DeleteActive();
    list.SelectOnly(1);
    list.DeleteActive();
    EXPECT_EQ(list.DefaultCameraIndex(), -1);
}

TEST(CObjects3DList, AfterEditStageAndCopy)
{
    CObjects3DList list;
    CObject3D* stage = SceneAddPlane(&list, CObject3D::ColorStage());
    stage->plane.stage = true;
    SceneAddBox(&list, CObject3D::ColorDefault());
    AddCamera(list, true);
    list.primitiveCount[1] = 4;
    EXPECT_EQ(list.StageIndex(), 0);

    // An active camera marker hands the activity to object 0.
    list.AfterEdit();
    EXPECT_EQ(list.active, 0);
    EXPECT_EQ(SelectedCount(list), 1);
    list.SelectOnly(1);
    list.AfterEdit();
    EXPECT_EQ(list.active, 1);

    CObjects3DList copy;
    SceneAddRoof(&copy, CObject3D::ColorDefault());
    copy.Copy(&list);
    EXPECT_EQ(copy.count, 3);
    EXPECT_EQ(copy.primitiveCount[1], 4);
    EXPECT_EQ(copy.active, 1);
    EXPECT_EQ(SelectedCount(copy), 1);
    EXPECT_EQ(copy.StageIndex(), 0);
    EXPECT_EQ(copy.DefaultCameraIndex(), 2);
    EXPECT_NE(copy.Get(1), list.Get(1));
    EXPECT_EQ(copy.Get(1)->vertices.Count(), 8);
    ExpectInvariants(copy);

    copy.Copy(nullptr);
    EXPECT_EQ(copy.count, 0);
    EXPECT_EQ(copy.primitiveCount[1], 0);
    list.Copy(&list); // copying onto itself keeps the list
    EXPECT_EQ(list.count, 3);

    list.Clear();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.selection.count, 0);
    EXPECT_EQ(list.StageIndex(), -1);
}
