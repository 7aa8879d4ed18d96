/*
 * Derives the camera's eye and the objects' geometry from stored parameters, and edits the object
 * list together with its selection. CCamera3D changes its pose and then lets SetAim compute the
 * eye. The shape setters of CObject3D store parameters, choose the type and run Refresh, which
 * rebuilds vertices, faces and normals; a mesh instead brings its own lists and gets a scale per
 * axis. The SceneAdd functions chain both halves: the list makes the object, the setter shapes it,
 * and SetBottom stands it on the ground.
 */
#include "vesk/scene3d/scene3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

CCamera3D::CCamera3D()
{
    Initialize();
}

void CCamera3D::Initialize()
{
    position.Set(0, 0, 0);
    ry = 0;
    rx = -std::numbers::pi / 6;
    rz = 0;
    angle = 90;
    ax = ay = az = 0;
    distance = 600;
    SetAim();
}

void CCamera3D::SetAim()
{
    // Also catches NaN read from a document.
    if (!(distance >= kMinDistance)) distance = kMinDistance;
    // d is the unit viewing direction, and the eye lies against it from the aim point. With both
    // angles 0, the aim point at the origin and distance 600, the eye is at (0, 0, -600).
    CVector3 d(0, 0, 1);
    d.RotateArroundX(rx);
    d.RotateArroundY(ry);
    position.Set(ax - distance * d.x, ay - distance * d.y, az - distance * d.z);
}

void CCamera3D::Set(const TPrimitive3DCamera& p)
{
    ax = p.ax;
    ay = p.ay;
    az = p.az;
    distance = p.distance;
    rx = p.rx;
    ry = p.ry;
    rz = p.rz;
    angle = p.angle;
    SetAim();
}

// Compares exactly, without a tolerance. The stored distance has been through SetAim, so a p with
// distance 0.5 differs from a camera that was Set from it and now holds 1.
bool CCamera3D::IsSame(const TPrimitive3DCamera& p) const
{
    return distance == p.distance && rx == p.rx && ry == p.ry && rz == p.rz && ax == p.ax && ay == p.ay &&
           az == p.az && angle == p.angle;
}

void CCamera3D::Copy(const CCamera3D* src)
{
    // A null src keeps the present pose; the eye is derived again in either case.
    if (src) *this = *src;
    SetAim();
}

void CObject3D::Copy(const CObject3D* src)
{
    // Copying a mesh onto itself would lose its lists, because Refresh empties them before they
    // are read back.
    if (!src || src == this) return;
    *this = *src;
    Refresh();
    // Refresh has just emptied the lists, and a mesh has no parameters to rebuild them from, so
    // they are taken from src again.
    if (type == Primitive3DMesh) {
        vertices.Copy(&src->vertices);
        faces.Copy(&src->faces);
    }
}

void CObject3D::SetBox(double x, double y, double z)
{
    box.x = x;
    box.y = y;
    box.z = z;
    type = Primitive3DBox;
    Refresh();
}

void CObject3D::SetPlaneXZ(double x, double z, int nx, int nz)
{
    plane.x = x;
    plane.z = z;
    plane.divx = nx;
    plane.divz = nz;
    type = Primitive3DPlane;
    Refresh();
}

void CObject3D::SetRoof(double x, double y, double z, double m)
{
    roof.x = x;
    roof.y = y;
    roof.z = z;
    roof.m = m;
    type = Primitive3DRoof;
    Refresh();
}

void CObject3D::SetStairway(double x, double y, double z, int n)
{
    stairway.x = x;
    stairway.y = y;
    stairway.z = z;
    stairway.n = n;
    type = Primitive3DStairway;
    Refresh();
}

void CObject3D::Refresh()
{
    vertices.Clear();
    faces.Clear();
    switch (type) {
    case Primitive3DBox:
        vertices.SetBox(box.x, box.y, box.z, color);
        faces.SetBox4();
        break;
    case Primitive3DPlane:
        // Both builders must get the same divisions, since the face indices refer to the vertex
        // order of exactly that grid.
        vertices.SetPlaneXZ(plane.x, plane.z, plane.divx, plane.divz, color);
        faces.SetPlane4(plane.divx, plane.divz);
        break;
    case Primitive3DRoof:
        vertices.SetRoof(roof.x, roof.y, roof.z, roof.m, color);
        faces.SetRoof();
        break;
    case Primitive3DStairway:
        vertices.SetStairway(stairway.x, stairway.y, stairway.z, stairway.n, color);
        faces.SetStairway(stairway.n);
        break;
    default:
        break;
    }
    // Comes last because the normals are computed from the finished faces and the positions they
    // index.
    faces.SetFaceNormal(&vertices);
}

void CObject3D::SetCamera(const CCamera3D* cam)
{
    if (cam) {
        camera.ax = cam->ax;
        camera.ay = cam->ay;
        camera.az = cam->az;
        camera.distance = cam->distance;
        camera.rx = cam->rx;
        camera.ry = cam->ry;
        camera.rz = cam->rz;
        camera.angle = cam->angle;
    }
    // A new marker is not the default one until SetDefaultCamera picks it. A null cam keeps the
    // stored pose but still turns the object into a marker.
    defaultCamera = false;
    type = Primitive3DCamera;
}

void CObject3D::SetObj(const CVertices3D* v, const CMesh3D* m, double x, double y, double z)
{
    vertices.Copy(v);
    faces.Copy(m);
    // GetBound writes nothing for an empty list; the zeros then stand as bounds, and the three
    // scales come out as 1.
    mesh.x0 = mesh.x1 = mesh.y0 = mesh.y1 = mesh.z0 = mesh.z1 = 0;
    vertices.GetBound(&mesh.x0, &mesh.x1, &mesh.y0, &mesh.y1, &mesh.z0, &mesh.z1);
    SetObj(x, y, z);
}

void CObject3D::SetObj(double x, double y, double z)
{
    // A flat axis cannot be fitted to a size; it is left unscaled instead of dividing by zero.
    auto fit = [](double size, double lo, double hi) {
        const double extent = hi - lo;
        const double k = size / extent;
        // Bounds of -2 and 2 fitted to a size of 100 give 100 / 4 = 25. A quotient that overflows
        // or is NaN also falls back to 1.
        return extent != 0 && std::isfinite(k) ? k : 1.0;
    };
    mesh.x = x;
    mesh.y = y;
    mesh.z = z;
    mesh.sx = fit(x, mesh.x0, mesh.x1);
    mesh.sy = fit(y, mesh.y0, mesh.y1);
    mesh.sz = fit(z, mesh.z0, mesh.z1);
    type = Primitive3DMesh;
}

// Fills the lists directly and leaves the parameters in box alone, so a later Refresh, also the
// one inside Copy, replaces this geometry with a box built from them.
void CObject3D::SetBound(double x0, double x1, double y0, double y1, double z0, double z1)
{
    vertices.SetBound(x0, x1, y0, y1, z0, z1, color);
    faces.SetBox4();
    type = Primitive3DBox;
}

void CObject3D::RotorMatrix(C44Matrix* out) const
{
    const CVector3 origin;
    if (type == Primitive3DMesh)
        out->SetRotorMatrixMul(&origin, rx, ry, rz, mesh.sx, mesh.sy, mesh.sz);
    else
        out->SetRotorMatrix(&origin, rx, ry, rz);
}

void CObject3D::SetBottom(double y)
{
    C44Matrix m;
    RotorMatrix(&m);
    double lowest = 999999999.9;
    bool any = false;
    for (const CFace3D& f : faces.faces) {
        // The count is limited to the four slots of index, whatever the face states.
        const int n = std::clamp(f.count, 0, 4);
        for (int k = 0; k < n; ++k) {
            const CVertex3D* v = vertices.Vertex(f.index[k]);
            if (!v) continue;
            CVector3 p;
            m.Transform(&v->pos, &p);
            lowest = std::fmin(lowest, p.y);
            any = true;
        }
    }
    // Without a vertex there is no bottom; moving the object by the start value would fling it away.
    if (any) py = y - lowest;
}

CObject3D* CObjects3DList::Add(int* index)
{
    if (count >= Capacity()) {
        SelectOnly(active);
        return nullptr;
    }
    CObject3D* p = class_array::Add(selection);
    if (p && index) *index = count - 1;
    return p;
}

CObject3D* CObjects3DList::Duplicate(int* index)
{
    if (count >= Capacity()) {
        SelectOnly(active);
        return nullptr;
    }
    // Fetched before Insert, which makes the new object the active one. With no active object a
    // default one is appended and index is not written.
    const CObject3D* src = Get(active);
    CObject3D* p = Insert(src ? active + 1 : count, selection);
    if (p && src) {
        p->Copy(src);
        if (index) *index = active;
    }
    return p;
}

void CObjects3DList::DeleteActive()
{
    const CObject3D* o = Get(active);
    if (!o) return;
    // Must be read before Delete removes the object o points to.
    const bool wasDefault = o->type == Primitive3DCamera && o->defaultCamera;
    Delete(active, selection);
    if (!wasDefault) return;
    // Losing the default camera promotes the first remaining marker, if there is one.
    for (int i = 0; i < count; ++i) {
        if (items[i]->type == Primitive3DCamera) {
            SetDefaultCamera(i);
            break;
        }
    }
}

void CObjects3DList::AfterEdit()
{
    const CObject3D* o = Get(active);
    if (o && o->type == Primitive3DCamera) SelectOnly(0);
}

int CObjects3DList::DefaultCameraIndex() const
{
    for (int i = 0; i < count; ++i) {
        if (items[i]->type == Primitive3DCamera && items[i]->defaultCamera) return i;
    }
    return -1;
}

// An index that names no camera marker, such as -1, leaves the list without a default camera.
void CObjects3DList::SetDefaultCamera(int index)
{
    for (int i = 0; i < count; ++i) {
        if (items[i]->type == Primitive3DCamera) items[i]->defaultCamera = i == index;
    }
}

int CObjects3DList::StageIndex() const
{
    for (int i = 0; i < count; ++i) {
        if (items[i]->IsStage()) return i;
    }
    return -1;
}

int CObjects3DList::ObjectNum(int type) const
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += items[i]->type == type;
    return n;
}

void CObjects3DList::ClearPrimitiveCount()
{
    std::fill(std::begin(primitiveCount), std::end(primitiveCount), 0);
}

void CObjects3DList::Clear()
{
    class_array::Clear();
    selection.Clear();
    ClearPrimitiveCount();
}

void CObjects3DList::Copy(const CObjects3DList* src)
{
    if (src == this) return;
    Clear();
    if (!src) return;
    // Has to follow Clear, which zeroes the counters.
    std::copy(std::begin(src->primitiveCount), std::end(src->primitiveCount), primitiveCount);
    for (int i = 0; i < src->count; ++i) {
        int at = 0;
        CObject3D* p = Add(&at);
        if (!p) break;
        p->Copy(src->items[i]);
    }
    // Add selected each new object in turn, so the active one of src is restored here; further
    // selected objects of src are not carried over.
    if (src->active >= 0 && src->active < src->count) SelectOnly(src->active);
}

namespace {

CObject3D* AddPrimitive(CObjects3DList* list, TBpp32 color, void (*shape)(CObject3D*))
{
    if (!list) return nullptr;
    int index = 0;
    CObject3D* o = list->Add(&index);
    if (!o) return nullptr;
    shape(o);
    // After the rebuild, so that the vertices keep the colour of a new object.
    color.a = 255;
    o->color = color;
    // Needs the vertices that shape has built.
    o->SetBottom(0);
    return o;
}

} // namespace

CObject3D* SceneAddBox(CObjects3DList* list, TBpp32 color)
{
    return AddPrimitive(list, color, [](CObject3D* o) { o->SetBox(100, 100, 100); });
}

CObject3D* SceneAddPlane(CObjects3DList* list, TBpp32 color)
{
    return AddPrimitive(list, color, [](CObject3D* o) { o->SetPlaneXZ(200, 200, 1, 1); });
}

CObject3D* SceneAddRoof(CObjects3DList* list, TBpp32 color)
{
    return AddPrimitive(list, color, [](CObject3D* o) { o->SetRoof(100, 20, 30, 0.5); });
}

CObject3D* SceneAddStairway(CObjects3DList* list, TBpp32 color)
{
    // Five steps of 20 by 20 climb to a height of 100 over a depth of 100.
    return AddPrimitive(list, color, [](CObject3D* o) { o->SetStairway(100, 20, 20, 5); });
}

} // namespace vesk
