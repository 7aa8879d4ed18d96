/*
 * Draws the scene's objects as projected line figures with shadows flattened onto the ground, and
 * finds the object under a screen point. Rasterlize sets up the projection, draws the horizon,
 * sorts the objects by depth and passes them to DrawObject and DrawShadow. Both carry face corners
 * from object through world to camera space, after which ToScreen projects them. SetShowRect must
 * run first, because it sets the scale, focal and screenRot used there, and COrigin must be in
 * force while a CShowTarget is drawn to. Active objects also add to vanishPoints and
 * parallelAngles.
 */
#include "vesk/scene3d/scene_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "vesk/blend/blend_formula.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/numbers.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/polygon.h"
#include "vesk/geometry/shape.h"
#include "vesk/raster/line_draw.h"
#include "vesk/raster/polygon_fill.h"

namespace vesk {

namespace {

using TPoint = CVector2<double>;

constexpr TBpp32 kBlack = TBpp32::FromWord(0xff000000);
constexpr TBpp32 kWhite = TBpp32::FromWord(0xffffffff);
constexpr TBpp32 kLabelKey = TBpp32::FromWord(0xff0000ff);
constexpr double kPi = 3.14159265358979323846;

// Truncation toward zero that stays defined far off screen and for NaN.
int TruncInt(double v)
{
    if (!(v == v)) return 0;
    // The limits lie well inside the range of int, so the cast is defined; -2.7 becomes -2.
    return int(std::clamp(v, -1e9, 1e9));
}

// Point i of n equal parts from a to b: from 0 to 8 with n = 4, i = 1 gives 2.
CVector3 Lerp(const CVector3& a, const CVector3& b, double n, int i)
{
    CVector3 d(b.x - a.x, b.y - a.y, b.z - a.z);
    d.Mul(1 / n);
    d.Mul(i);
    d.Add(&a);
    return d;
}

// The corners of a face in object space; false for a face that is neither a triangle nor a quad or that
// names a vertex the list does not have.
bool Corners(const CObject3D* obj, const CFace3D& face, CVector3 out[4])
{
    if (face.count != 3 && face.count != 4) return false;
    for (int k = 0; k < face.count; ++k) {
        const CVertex3D* v = obj->vertices.Vertex(face.index[k]);
        if (!v) return false;
        out[k] = v->pos;
    }
    return true;
}

// The direction of a side counts as 0 (x) or 1 (y) when that component is strictly the largest, else 2.
int SideAxis(const CVector3& a, const CVector3& b)
{
    const double x = std::fabs(b.x - a.x), y = std::fabs(b.y - a.y), z = std::fabs(b.z - a.z);
    if (x > y && x > z) return 0;
    if (y > x && y > z) return 1;
    return 2;
}

// The part of an image inside the show rectangle as a drawing target: the image itself when the
// rectangle covers it, else a copy of that part that is written back when the target goes.
class CShowTarget
{
public:
    CShowTarget(CImage32* image, const NRECT& show) : image(image)
    {
        if (!image) return;
        // Computed in 64 bits so that x + width cannot overflow. A rectangle at x = -20 with width
        // 100 leaves columns 0 to 79.
        const int64_t x0 = std::max<int64_t>(show.x, 0), y0 = std::max<int64_t>(show.y, 0);
        const int64_t x1 = std::min<int64_t>(int64_t(show.x) + show.width, image->Width());
        const int64_t y1 = std::min<int64_t>(int64_t(show.y) + show.height, image->Height());
        if (x1 <= x0 || y1 <= y0) return;
        x = int(x0);
        y = int(y0);
        w = int(x1 - x0);
        h = int(y1 - y0);
        if (x == 0 && y == 0 && w == image->Width() && h == image->Height()) {
            target = image;
            return;
        }
        copy = std::make_unique<CImage32>(w, h);
        // If the copy did not get its full size, target stays null and nothing is drawn or written
        // back.
        if (copy->Width() != w || copy->Height() != h) return;
        // The present pixels are taken along, because the write-back replaces the whole part and
        // drawing has to go over what is there.
        copy->Blt(0, 0, image, x, y, w, h);
        target = copy.get();
    }
    ~CShowTarget()
    {
        // The image must outlive this object, and the drawing shows up in it only after this point
        // when a copy is used.
        if (copy && target) image->Blt(x, y, copy.get(), 0, 0, w, h);
    }
    CShowTarget(const CShowTarget&) = delete;
    CShowTarget& operator=(const CShowTarget&) = delete;

    // Null when no pixel of the image lies in the show rectangle.
    CImage32* Get() const { return target; }

private:
    CImage32* image;
    CImage32* target = nullptr;
    std::unique_ptr<CImage32> copy;
    int x = 0, y = 0, w = 0, h = 0;
};

} // namespace

// Sets the scene's drawing origin for a scope: every image a drawing call receives during it starts at
// the top-left corner of the show rectangle clipped to the image.
class CScene3D::COrigin
{
public:
    explicit COrigin(CScene3D* scene) : scene(scene)
    {
        // Projected points are in image coordinates, while pixel (0, 0) of a copied part is the
        // corner of the clipped rectangle. With the rectangle at x = 50, a point at 70 belongs in
        // column 20 of the target. When the image itself is the target, both origins are 0.
        scene->originX = std::max(scene->showRect.x, 0);
        scene->originY = std::max(scene->showRect.y, 0);
    }
    ~COrigin() { scene->originX = scene->originY = 0; }
    COrigin(const COrigin&) = delete;
    COrigin& operator=(const COrigin&) = delete;

private:
    CScene3D* scene;
};

// Takes over the pose, culling and shadowing; the object list, the near distance and the show
// rectangle stay. The eye is derived anew by SetAim rather than copied.
void CScene3D::Copy(const CScene3D* other)
{
    if (!other) return;
    rx = other->rx;
    ry = other->ry;
    rz = other->rz;
    angle = other->angle;
    ax = other->ax;
    ay = other->ay;
    az = other->az;
    distance = other->distance;
    SetAim();
    culling = other->culling;
    shadowing = other->shadowing;
}

double CScene3D::NearZ() const
{
    // A near plane at or behind the eye would let points behind it through and project them mirrored.
    constexpr double kMinNear = 1e-6;
    // Written so that a NaN nearZ also gives the minimum.
    return nearZ > kMinNear ? nearZ : kMinNear;
}

void CScene3D::SetShowRect(const NRECT* rect)
{
    // A null rect keeps the rectangle of the previous call.
    if (rect) showRect = *rect;
    const double w = showRect.width, h = showRect.height;
    const double q = (w / 10) * (w / 10) + (h / 10) * (h / 10);
    // This is the length of the rectangle's diagonal: 400 x 300 gives q = 40 * 40 + 30 * 30 = 2500
    // and a scale of 500.
    scale = q > 0 ? 10 * std::sqrt(q) : q;
    focal = 1.0;
    // The cotangent of half the angle of view: 1 for 90 degrees, about 1.73 for 60. Angles outside
    // 0 to 180 keep 1.
    if (angle > 0 && angle < 180) focal = std::tan(kPi / 2 - Rad(angle / 2));
    screenRot = rz;
}

// Projects a camera-space point to image coordinates, turning it by the roll about the rectangle's
// centre. Points behind the eye are not refused and come out mirrored, so the line and shadow
// drawing checks the depth beforehand. A point with z = 0 lands on the centre.
void CScene3D::ToScreen(const CVector3* p, CVector2<double>* out) const
{
    if (!p || !out) return;
    double X = 0, Y = 0;
    if (focal != 0 && p->z != 0) {
        const double k = 1 / (p->z / focal);
        X = p->x * k;
        Y = p->y * k;
    }
    if (screenRot != 0) {
        const double c = std::cos(screenRot), s = std::sin(screenRot);
        const double x = X * c - Y * s, y = X * s + Y * c;
        X = x;
        Y = y;
    }
    out->x = showRect.x + showRect.width * 0.5 + scale * X;
    // Minus because screen y runs downward. In a 400 x 300 rectangle at the origin, with scale
    // 500, focal 1 and no roll, (1, 1, 10) lands at (250, 100).
    out->y = showRect.y + showRect.height * 0.5 - scale * Y;
}

bool CScene3D::NearClip(CVector3* a, CVector3* b) const
{
    if (!a || !b) return false;
    const double n = NearZ();
    const bool aBehind = a->z < n, bBehind = b->z < n;
    if (aBehind && bBehind) return false;
    if (aBehind != bBehind) {
        CVector3* p = aBehind ? a : b;
        const CVector3* q = aBehind ? b : a;
        // Exactly one end is below n here, so the divisor cannot be 0. With n = 1 and depths -1
        // and 3, t is 2 / 4 and the end moves to the middle of the line.
        const double t = (n - p->z) / (q->z - p->z);
        p->x += (q->x - p->x) * t;
        p->y += (q->y - p->y) * t;
        // Set directly rather than interpolated, so that rounding cannot leave the point short of
        // the plane.
        p->z = n;
    }
    return true;
}

void CScene3D::Object2WorldMatrix(const CObject3D* obj, C44Matrix* out) const
{
    if (!obj || !out) return;
    const CVector3 pos = obj->Position();
    const double yaw = obj->billboard ? ry : obj->ry;
    if (obj->type == Primitive3DMesh)
        out->SetRotorMatrixMul(&pos, obj->rx, yaw, obj->rz, obj->mesh.sx, obj->mesh.sy, obj->mesh.sz);
    else
        out->SetRotorMatrix(&pos, obj->rx, yaw, obj->rz);
}

// GetMul applies its first matrix first: move the eye to the origin, undo the yaw, then undo the
// pitch. That is the reverse of SetAim, which turns by rx and then ry. The roll is missing on
// purpose; ToScreen applies it to the projected picture.
void CScene3D::World2CameraMatrix(C44Matrix* out) const
{
    if (!out) return;
    C44Matrix move, yaw, pitch, turn;
    move.SetMove(-position.x, -position.y, -position.z);
    yaw.SetYRotation(-ry);
    pitch.SetXRotation(-rx);
    turn.GetMul(&yaw, &pitch);
    out->GetMul(&move, &turn);
}

// Contains rotations only. A normal is a direction, so neither the positions nor the scale of a
// mesh enter.
void CScene3D::FaceNormalMatrix(const CObject3D* obj, C44Matrix* out) const
{
    if (!obj || !out) return;
    const CVector3 origin;
    C44Matrix rotor, yaw, pitch, turn;
    rotor.SetRotorMatrix(&origin, obj->rx, obj->ry, obj->rz);
    yaw.SetYRotation(-ry);
    pitch.SetXRotation(-rx);
    turn.GetMul(&yaw, &pitch);
    out->GetMul(&rotor, &turn);
}

int CScene3D::GetAxis(const CVector3* a, const CVector3* b)
{
    if (!a || !b) return 2;
    const double x = std::fabs(a->x - b->x), y = std::fabs(a->y - b->y), z = std::fabs(a->z - b->z);
    if (x > y && x > z) return 0;
    if (y > x && y > z) return 1;
    return 2;
}

// The axis at right angles to two different ones, for example 0 for 1 and 2. Equal axes give 1,
// like the pair 0 and 2.
int CScene3D::OtherAxis(int a, int b)
{
    if ((a == 0 && b == 1) || (a == 1 && b == 0)) return 2;
    if ((a == 1 && b == 2) || (a == 2 && b == 1)) return 0;
    return 1;
}

void CScene3D::DrawLine2D(CImage32* image, int, const CVector2<double>* p, const CVector2<double>* q,
                          TBpp32 color, int kind) const
{
    if (!image || !p || !q || (kind != 1 && kind != 2)) return;
    const double x1 = p->x - originX, y1 = p->y - originY, x2 = q->x - originX, y2 = q->y - originY;
    DrawLine(image, color, 255, x1, y1, x2, y2);
    if (kind == 2) {
        // The second line thickens the first: one pixel lower for a flat line, one pixel to the
        // right for a steep or diagonal one. (0, 0) to (10, 3) is repeated from (0, 1) to (10, 4).
        if (std::fabs(y2 - y1) < std::fabs(x2 - x1))
            DrawLine(image, color, 255, x1, y1 + 1, x2, y2 + 1);
        else
            DrawLine(image, color, 255, x1 + 1, y1, x2 + 1, y2);
    }
}

void CScene3D::DrawLine3D(CImage32* image, int face, const CVector3* a, const CVector3* b, TBpp32 color,
                          int kind) const
{
    if (!image || !a || !b) return;
    // NearClip moves its points, so it works on copies; the caller's corners are shared with the
    // neighbouring edges.
    CVector3 p(a), q(b);
    if (!NearClip(&p, &q)) return;
    TPoint sp, sq;
    ToScreen(&p, &sp);
    ToScreen(&q, &sq);
    DrawLine2D(image, face, &sp, &sq, color, kind);
}

// Draws the n - 1 inner lines that join equal fractions of side a-b and side c-d; n = 4 gives
// three. Both sides must run in the same direction, or the lines would cross. Dividing in camera
// space, before projection, makes the spacing shrink with distance.
void CScene3D::DrawLineDiv(CImage32* image, int face, const CVector3* a, const CVector3* b, const CVector3* c,
                           const CVector3* d, TBpp32 color, int n) const
{
    if (!image || !a || !b || !c || !d || n < 2) return;
    TBpp32 darker = color;
    PixelSet(&darker, &kBlack, 32);
    for (int i = 1; i < n; ++i) {
        // Every tenth line is drawn in the darker colour to ease counting.
        const CVector3 p = Lerp(*a, *b, n, i), q = Lerp(*c, *d, n, i);
        DrawLine3D(image, face, &p, &q, i % 10 == 0 ? darker : color, 1);
    }
}

void CScene3D::DrawXYZ(CImage32* image, const CVector3* a, const CVector3* b, int axis) const
{
    if (!image || !a || !b) return;
    CVector3 m(a);
    m.Add(b);
    m.Mul(0.5);
    // An edge whose midpoint is not beyond the near plane gets no label, even if part of it is
    // visible.
    if (!(m.z > NearZ())) return;
    const CImage32* label = axis == 0 ? labelX : axis == 1 ? labelY : axis == 2 ? labelZ : nullptr;
    if (!label) return;
    TPoint s;
    ToScreen(&m, &s);
    CBltInfo<TBpp32> info(kBltKey);
    info.key = kLabelKey;
    info.opacity = 255;
    image->Blt(&info, TruncInt(s.x) - originX, TruncInt(s.y) - originY, label);
}

void CScene3D::FillShadow(CImage32* image, const CVector3* points, int count, TBpp32 color) const
{
    if (!image || !points || count < 3) return;
    const double n = NearZ();
    std::vector<TPoint> screen(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        // A polygon with even one corner before the near plane is dropped whole; corners are not
        // clipped here, and projecting one from behind the eye would spoil the outline.
        if (!(points[k].z >= n)) return;
        ToScreen(&points[k], &screen[size_t(k)]);
        screen[size_t(k)].x -= originX;
        screen[size_t(k)].y -= originY;
    }
    CPolygonInfo info;
    FillPolygon(&info, image, screen, color, 255);
}

TBpp32 CScene3D::LineColor(const CObject3D* obj, bool active) const
{
    TBpp32 c = obj->color;
    if (brush3D && !active) PixelSet(&c, &kWhite, 196);
    return c;
}

TBpp32 CScene3D::ShadowColor(bool active) const
{
    TBpp32 c = kBlack;
    // While brush3D is set, shadows of inactive objects are lightened, as LineColor does for their
    // lines.
    if (brush3D && !active) PixelSet(&c, &kWhite, 128);
    return c;
}

void CScene3D::DrawObject(CImage32* image, const CObject3D* obj, bool active)
{
    C44Matrix world, cam, toCamera;
    Object2WorldMatrix(obj, &world);
    World2CameraMatrix(&cam);
    toCamera.GetMul(&world, &cam);

    const TPrimitive3D type = obj->type;
    const bool mesh = type == Primitive3DMesh;
    const bool cullable = type == Primitive3DBox || type == Primitive3DRoof || mesh;
    const TBpp32 color = LineColor(obj, active);
    // Edge pairs that carry the X, Y and Z labels; unset while the first point is the zero vector.
    CVector3 labels[3][2];

    for (int f = 0; f < obj->faces.Count(); ++f) {
        const CFace3D& face = *obj->faces.Face(f);
        CVector3 local[4];
        if (!Corners(obj, face, local)) continue;
        const int count = face.count;
        CVector3 v[4];
        for (int k = 0; k < count; ++k)
            toCamera.Transform(&local[k], &v[k]);
        const bool quad = count == 4;

        if (active && quad) {
            // Which face lies along x and z depends on the order of the face builders. On it the
            // first side carries the X label and the second the Z label; a plane with several
            // faces ends up with those of its last one.
            const bool xz = (type == Primitive3DBox && f == 0) || type == Primitive3DPlane ||
                            ((type == Primitive3DRoof || type == Primitive3DStairway) && f == 1);
            if (xz) {
                labels[0][0] = v[0];
                labels[0][1] = v[1];
                labels[2][0] = v[1];
                labels[2][1] = v[2];
            }
            // Only a box offers an edge for the Y label.
            if (type == Primitive3DBox && f == 1) {
                labels[1][0] = v[0];
                labels[1][1] = v[1];
            }
        }

        // Comes after the labels are collected, so a culled face can still supply them. The first
        // three projected corners decide the winding. Planes and stairways are drawn from both
        // sides.
        if (culling && cullable) {
            std::vector<TPoint> s(3);
            for (int k = 0; k < 3; ++k)
                ToScreen(&v[k], &s[size_t(k)]);
            if (CPoints::ClockWise(s) == 1) continue;
        }

        // The modulo closes the outline, joining corner 3 of a quad to corner 0. Meshes get single
        // lines, the other types double ones.
        for (int k = 0; k < count; ++k)
            DrawLine3D(image, f, &v[k], &v[(k + 1) % count], color, mesh ? 1 : 2);

        // Divisions and perspective lists are for the quads of primitives; Rasterlize supplies the
        // latter for an active mesh through its bounding box.
        if (!quad || mesh) continue;

        CVector3 e1(v[0]), e2(v[1]);
        e1.Sub(&v[1]);
        e2.Sub(&v[2]);
        int n1 = obj->divlong, n2 = obj->divshort;
        // The longer side gets divlong parts: if v0-v1 measures 4 and v1-v2 measures 10, the
        // counts change places.
        if (e2.Size() > e1.Size()) std::swap(n1, n2);
        // For nearly square faces the side lengths do not tell long from short, so the axis the
        // face looks along is compared with the extents of the whole object.
        if (std::fabs(e1.Size() - e2.Size()) < 0.1) {
            const int a = SideAxis(local[0], local[1]), b = SideAxis(local[1], local[2]);
            const int normal = (a != 2 && b != 2 && a != b)                 ? 2
                               : ((a == 1 && b == 2) || (a == 2 && b == 1)) ? 0
                                                                            : 1;
            const CVertices3D& vs = obj->vertices;
            int n = obj->divshort;
            // With extents 100 x 100 x 20 the square face looks along z, the smallest axis, and
            // gets divlong, matching the long sides of its neighbours. With 20 x 20 x 100 z is the
            // largest and it gets divshort. The second test comes later and so wins for flat
            // objects.
            if (normal == vs.smallestAxis) n = obj->divlong;
            if (normal == vs.largestAxis || vs.flatAxis != -1) n = obj->divshort;
            n1 = n2 = n;
        }
        // The opposite side is passed as v3-v2, not v2-v3, so that both run the same way.
        if (n1 >= 2) DrawLineDiv(image, f, &v[0], &v[1], &v[3], &v[2], color, n1);
        if (n2 >= 2) DrawLineDiv(image, f, &v[1], &v[2], &v[0], &v[3], color, n2);

        if (!active) continue;
        TPoint s[4];
        for (int k = 0; k < 4; ++k)
            ToScreen(&v[k], &s[k]);
        const double tol = Rad(0.1);
        // Sides i->j and k->l: parallel on screen, or meeting at a vanishing point.
        const auto pair = [&](int i, int j, int k, int l) {
            const double a = Atan3(s[j].y - s[i].y, s[j].x - s[i].x);
            const double b = Atan3(s[l].y - s[k].y, s[l].x - s[k].x);
            // Opposite sides of a quad run against each other around its outline, so the second
            // side is also compared in reverse. A match within 0.1 degree stores the angle;
            // otherwise the crossing of the two extended sides is stored.
            const double c = Atan3(s[k].y - s[l].y, s[k].x - s[l].x);
            if (std::fabs(a - b) < tol || std::fabs(a - c) < tol) {
                parallelAngles.push_back(a);
                return;
            }
            CLine first, second;
            first.Set(&s[i], &s[j]);
            second.Set(&s[l], &s[k]);
            TPoint cross;
            if (first.Cross(&second, &cross)) vanishPoints.push_back(cross);
        };
        pair(0, 1, 2, 3);
        pair(1, 2, 3, 0);
    }

    if (!active) return;
    // Labels are drawn after all the faces so that the object's own lines do not cover them.
    for (int axis = 0; axis < 3; ++axis) {
        const CVector3& first = labels[axis][0];
        if (first.x == 0 && first.y == 0 && first.z == 0) continue;
        DrawXYZ(image, &labels[axis][0], &labels[axis][1], axis);
    }
}

void CScene3D::DrawShadow(CImage32* image, const CObject3D* obj, bool active)
{
    if (!image) return;
    C44Matrix world, flat, cam, worldFlat, toCamera;
    Object2WorldMatrix(obj, &world);
    flat.SetShadowMatrix();
    World2CameraMatrix(&cam);
    // The order matters: the object is placed in the world first, then flattened onto the ground,
    // and the result is seen by the camera.
    worldFlat.GetMul(&world, &flat);
    toCamera.GetMul(&worldFlat, &cam);
    const TBpp32 color = ShadowColor(active);
    for (int f = 0; f < obj->faces.Count(); ++f) {
        const CFace3D& face = *obj->faces.Face(f);
        CVector3 local[4], v[4];
        if (!Corners(obj, face, local)) continue;
        for (int k = 0; k < face.count; ++k)
            toCamera.Transform(&local[k], &v[k]);
        FillShadow(image, v, face.count, color);
    }
}

// Draws one object without clearing vanishPoints and parallelAngles, so an active object adds to
// what they already hold.
void CScene3D::RasterlizeObject(CImage32* image, const NRECT* rect, const CObject3D* obj, bool active)
{
    if (!image || !objects || !obj || !obj->visible || obj->type == Primitive3DCamera) return;
    SetShowRect(rect);
    CShowTarget target(image, showRect);
    COrigin origin(this);
    DrawObject(target.Get(), obj, active);
}

void CScene3D::RasterlizeShadow(CImage32* shadowImage, const NRECT* rect, const CObject3D* obj, bool active)
{
    // The stage is the ground that receives the shadows and casts none itself.
    if (!shadowImage || !objects || !obj || !obj->visible || obj->type == Primitive3DCamera || obj->IsStage())
        return;
    SetShowRect(rect);
    CShowTarget target(shadowImage, showRect);
    COrigin origin(this);
    DrawShadow(target.Get(), obj, active);
}

void CScene3D::DrawHorizon(CImage32* image, int imageHeight, const C44Matrix& cam)
{
    if (!image) return;
    const CVector3 far(kFar, 0, kFar);
    CVector3 f;
    // One point is enough: without roll the horizon is level, since yaw does not change height and
    // pitch gives far ground points the same ratio of y to z.
    cam.Transform(&far, &f);
    const double hy = (focal != 0 && f.z != 0) ? f.y * (1 / (f.z / focal)) : 0;
    const double o = showRect.y + showRect.height * 0.5 - hy * scale;
    const double H = imageHeight;
    // A horizon more than two image heights away is skipped, and so is a NaN. For a height of 500,
    // o must lie from -1000 to just below 1000.
    if (!(o >= -2 * H && o < 2 * H)) return;
    const int w = showRect.width;
    const int cx = showRect.x + w / 2, cy = showRect.y + showRect.height / 2;
    const double dy = o - cy;
    const double c = std::cos(screenRot), s = std::sin(screenRot);
    // Turns a point of the level horizon about the centre by the roll, as ToScreen does but with y
    // already downward. Ends at two widths either side let the tilted line reach across the
    // rectangle.
    const auto end = [&](double dx) { return TPoint(cx + dx * c + dy * s, cy - dx * s + dy * c); };
    const TPoint p = end(-2.0 * w), q = end(2.0 * w);
    const double x1 = p.x - originX, y1 = p.y - originY, x2 = q.x - originX, y2 = q.y - originY;
    DrawLine(image, kBlack, 96, x1, y1, x2, y2);
    if (std::fabs(y2 - y1) < std::fabs(x2 - x1))
        DrawLine(image, kBlack, 96, x1, y1 + 1, x2, y2 + 1);
    else
        DrawLine(image, kBlack, 96, x1 + 1, y1, x2 + 1, y2);
}

void CScene3D::Rasterlize(CImage32* image, CImage32* shadowImage, const NRECT* rect)
{
    if (!objects) return;
    SetShowRect(rect);
    // The lists describe one drawing pass, so they start empty and are filled by DrawObject.
    vanishPoints.clear();
    parallelAngles.clear();
    C44Matrix cam;
    World2CameraMatrix(&cam);

    CShowTarget target(image, showRect);
    CShowTarget shadowTarget(shadowImage, showRect);
    COrigin origin(this);
    if (image) DrawHorizon(target.Get(), image->Height(), cam);

    // Back to front: the largest depth first, the ground stage before everything.
    struct TItem
    {
        const CObject3D* obj;
        double key;
    };
    std::vector<TItem> order;
    order.reserve(size_t(std::max(objects->count, 0)));
    for (int i = 0; i < objects->count; ++i) {
        const CObject3D* obj = objects->Get(i);
        if (!obj) continue;
        double key = kFar;
        if (!obj->IsStage()) {
            C44Matrix world, toCamera;
            Object2WorldMatrix(obj, &world);
            toCamera.GetMul(&world, &cam);
            // An object is sorted by the depth of its own origin, not by its nearest face.
            const CVector3 here;
            CVector3 v;
            toCamera.Transform(&here, &v);
            key = v.z;
        }
        order.push_back({obj, key});
    }
    const size_t n = order.size();
    // Only a strictly larger depth moves forward, so objects of equal depth keep their list order.
    // A NaN depth compares false and cannot keep the loops from ending.
    for (size_t pass = 0; pass < n; ++pass)
        for (size_t j = 0; j + 1 < n; ++j)
            if (order[j + 1].key > order[j].key) std::swap(order[j], order[j + 1]);

    const CObject3D* activeObj = objects->Get(objects->active);
    for (const TItem& item : order) {
        const CObject3D* obj = item.obj;
        const bool active = obj == activeObj;
        const bool drawn = image && obj->visible && obj->type != Primitive3DCamera;
        if (drawn) DrawObject(target.Get(), obj, active);
        if (drawn && active && obj->type == Primitive3DMesh && obj->vertices.Count() > 0) {
            // The mesh's bounding box stands for it: its labels and perspective lists.
            double x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;
            obj->vertices.GetBound(&x0, &x1, &y0, &y1, &z0, &z1);
            const double sx = obj->mesh.sx, sy = obj->mesh.sy, sz = obj->mesh.sz;
            CObject3D bound;
            bound.color = obj->color;
            bound.color.a = 255;
            // The scale goes into the corners because Object2WorldMatrix applies none to a box:
            // bounds of -1 and 1 with sx = 50 become -50 and 50.
            bound.SetBound(x0 * sx, x1 * sx, y0 * sy, y1 * sy, z0 * sz, z1 * sz);
            bound.type = Primitive3DBox;
            bound.px = obj->px;
            bound.py = obj->py;
            bound.pz = obj->pz;
            bound.rx = obj->rx;
            bound.ry = obj->ry;
            bound.rz = obj->rz;
            bound.billboard = obj->billboard;
            bound.divlong = bound.divshort = 1;
            DrawObject(target.Get(), &bound, true);
        }
        // Does not depend on image, so shadows can be drawn on their own.
        if (shadowing && shadowImage && obj->visible && obj->type != Primitive3DCamera && !obj->IsStage())
            DrawShadow(shadowTarget.Get(), obj, active);
    }
}

// Answers the index of the object whose face is nearest at the point (x, y), in image coordinates.
// Culling plays no part. Where no face is hit, the answer is the stage, or -1 without one.
int CScene3D::ObjectIndex(const NRECT* rect, int x, int y)
{
    if (!objects) return -1;
    SetShowRect(rect);
    C44Matrix cam;
    World2CameraMatrix(&cam);
    const double n = NearZ();
    const CVector3 p(x, y, 0);
    double best = kFar;
    int result = -1;
    for (int i = 0; i < objects->count; ++i) {
        const CObject3D* obj = objects->Get(i);
        if (!obj || obj->type == Primitive3DCamera || !obj->visible || obj->IsStage() ||
            obj->faces.Count() == 0)
            continue;
        C44Matrix world, toCamera;
        Object2WorldMatrix(obj, &world);
        toCamera.GetMul(&world, &cam);
        for (int f = 0; f < obj->faces.Count(); ++f) {
            const CFace3D& face = *obj->faces.Face(f);
            CVector3 local[4];
            if (!Corners(obj, face, local)) continue;
            const int count = face.count;
            CVector3 s[4];
            double sum = 0;
            for (int k = 0; k < count; ++k) {
                CVector3 v;
                toCamera.Transform(&local[k], &v);
                sum += v.z;
                TPoint q;
                ToScreen(&v, &q);
                s[k].Set(q.x, q.y, 0);
            }
            const double depth = count == 3 ? sum / 3 : sum * 0.25;
            // Uses the mean depth of the corners. Faces before the near plane or with a NaN depth
            // are refused, and at equal depth the earlier object in the list wins.
            if (!(best > depth && depth >= n)) continue;
            int positive = 0, negative = 0;
            for (int k = 0; k < count; ++k) {
                CVector3 c;
                c.CrossProduct(&p, &s[k], &s[(k + 1) % count]);
                if (c.z > 0) ++positive;
                if (c.z < 0) ++negative;
            }
            // The point is inside when it lies on the same side of all the edges, whichever way
            // the face winds. A point exactly on an edge gives a zero that counts for neither
            // sign, so it misses the face.
            if (positive == count || negative == count) {
                best = depth;
                result = i;
            }
        }
    }
    if (result != -1) return result;
    return objects->StageIndex();
}

} // namespace vesk
