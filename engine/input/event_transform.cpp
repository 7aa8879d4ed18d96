// The floating transform under the pointer: the hit test of its handles, inside and outside, and the drag
// that moves, turns or reshapes it. Only the floating parameters change here; the layers change when the
// transform is committed.
#include "engine/input/event_anchor.h"

#include "engine/base/system_settings.h"
#include "engine/input/event_mouse.h"
#include "engine/input/key_state.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "vesk/core/key_state.h"
#include "vesk/core/numbers.h"
#include "vesk/geometry/catmull_rom.h"

#include <cmath>

namespace vesk {

namespace {

using TPoint = CVector2<double>;

// Starting distance for a handle search, larger than a real hit; a value still this large
// afterwards means that nothing was near.
constexpr double kFar = 99999999;

// The rotate-zoom frame in rectangle handle order, with the unaligned offsets; the same points as
// CShape::Rect8 without its list, since this runs on every hover.
void Frame8(const CDovidViewFloating& f, TPoint out[8])
{
    // Handles run round the frame from the top left: even numbers are corners, odd ones edge
    // middles, and k + 4 (mod 8) lies opposite k. A 100 x 50 rectangle at the origin, with zoom 1,
    // no turn and no offset, has its centre at (50, 25) and handle 4 at (100, 50).
    const NRECT& r = f.Rect();
    const double cx = r.x + r.width / 2.0 + f.TransformOfsX(), cy = r.y + r.height / 2.0 + f.TransformOfsY();
    const double hw = r.width * f.TransformZoomX() / 2, hh = r.height * f.TransformZoomY() / 2;
    const double c = std::cos(f.TransformRot()), s = std::sin(f.TransformRot());
    const TPoint rel[8] = {{-hw, -hh}, {0, -hh}, {hw, -hh}, {hw, 0}, {hw, hh}, {0, hh}, {-hw, hh}, {-hw, 0}};
    for (int k = 0; k < 8; ++k)
        out[k] = {cx + rel[k].x * c - rel[k].y * s, cy + rel[k].x * s + rel[k].y * c};
}

TPoint FrameCentre(const CDovidViewFloating& f)
{
    // Zoom and rotation act about this point, so only the offsets move it. It must match the
    // centre used in Frame8, or handle drags and turns would pivot beside the drawn frame.
    const NRECT& r = f.Rect();
    return {r.x + r.width / 2.0 + f.TransformOfsX(), r.y + r.height / 2.0 + f.TransformOfsY()};
}

bool Near(CDovidEvent* event, int x, int y, const TPoint& p)
{
    // Both conditions are needed: the anchor test must succeed and must also have lowered the
    // distance from its starting value.
    double d = kFar;
    return CDovidEventAnchor::NearToAnchor(event, x, y, p.x, p.y, d) && d < kFar;
}

TPoint Turn(const TPoint& v, double c, double s)
{
    // Turns v by the angle whose cosine and sine are c and s; with c = 0 and s = 1, (1, 0) becomes
    // (0, 1).
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// The inside test of a convex quadrilateral or frame through the record's reused list.
int InsideOf(std::vector<TPoint>& scratch, const TPoint* pts, int n, double x, double y)
{
    // assign keeps the list's capacity, so repeated hover tests need no new allocation once it has
    // grown. Callers read 1 as inside and -1 as outside.
    scratch.assign(pts, pts + n);
    return CPoints::InsideOutside(scratch, x, y);
}

// A rotate-zoom handle drag: the new zooms and centre offsets.
void DragRotZoomHandle(CDovidViewFloating& f, int handle, const TPoint& P)
{
    const NRECT& src = f.Rect();
    const double w = src.width, h = src.height;
    // A source of no width or height has no usable size: the zooms stay rather than divide by zero.
    if (!(w > 0) || !(h > 0) || handle < 0 || handle > 7) return;
    const double th = f.TransformRot(), c = std::cos(th), s = std::sin(th);
    const TPoint C = FrameCentre(f);
    if (f.TransformCenter()) {
        // Centre mode: the pointer is expressed along the frame's own axes, and its distance from
        // the fixed centre is divided by half the source size. With w = 100 and handle 3, u = 75
        // gives zoom 1.5, and u = -25 gives -0.5, which mirrors the content. The offsets are not
        // touched.
        const double u = (P.x - C.x) * c + (P.y - C.y) * s, v = (P.y - C.y) * c - (P.x - C.x) * s;
        const double zx = std::fabs(u) / (w / 2), zy = std::fabs(v) / (h / 2);
        switch (handle) {
        case 1:
            f.SetTransformZoomY(v > 0 ? -zy : zy);
            break;
        case 5:
            f.SetTransformZoomY(v < 0 ? -zy : zy);
            break;
        case 3:
            f.SetTransformZoomX(u < 0 ? -zx : zx);
            break;
        case 7:
            f.SetTransformZoomX(u > 0 ? -zx : zx);
            break;
        default:
            f.SetTransformZoomX((zx + zy) / 2);
            f.SetTransformZoomY((zx + zy) / 2);
            break;
        }
        return;
    }
    const std::vector<TPoint>& A = f.TransformAnchor();
    // These are the eight frame points stored by OnTransform when called with push. The side
    // opposite the handle is taken from them, so it stays fixed during the drag instead of
    // drifting with each step.
    if (A.size() < 8) return;
    double zoomX = f.TransformZoomX(), zoomY = f.TransformZoomY();
    TPoint G;
    // An edge handle changes one zoom only. M is the middle of the opposite edge: handle 1, the
    // top, measures from corners 4 and 6 at the bottom.
    if (handle % 2 == 1) {
        TPoint M;
        switch (handle) {
        case 1:
            M = (A[4] + A[6]) * 0.5;
            break;
        case 3:
            M = (A[0] + A[6]) * 0.5;
            break;
        case 5:
            M = (A[0] + A[2]) * 0.5;
            break;
        default:
            M = (A[2] + A[4]) * 0.5;
            break;
        }
        const TPoint d = P - M;
        double a = d.x * c + d.y * s, b = -d.x * s + d.y * c;
        if (handle == 1 || handle == 5) {
            // The sign makes pulling away from the fixed edge positive. For handle 1 with h = 50,
            // a pointer 75 above the bottom edge has b = -75, so zoomY is 1.5; crossing that edge
            // mirrors the content. Sideways movement is dropped by zeroing a.
            zoomY = handle == 1 ? -b / h : b / h;
            a = 0;
        } else {
            zoomX = handle == 3 ? a / w : -a / w;
            b = 0;
        }
        // The new centre lies halfway between the fixed edge and the dragged one, turned back from
        // frame axes to image axes.
        G = M + Turn({a / 2, b / 2}, c, s);
    } else {
        static constexpr int kOpposite[8] = {4, 0, 6, 0, 0, 0, 2, 0};
        const TPoint F = A[size_t(kOpposite[handle])];
        const double dd = w * w + h * h, D = std::trunc(std::sqrt(dd));
        TPoint Q = P;
        if (dd != 0 && D != 0) {
            const TPoint fp = F - P;
            // A corner drag keeps the source's proportions: only the pointer's distance from the
            // opposite corner counts, and Q is placed along the source's diagonal. For w = 30 and
            // h = 40, D is 50; at distance 100, k is 2, Q lies (60, 80) from F in frame axes, and
            // both zooms become 2.
            const double k = std::hypot(fp.x, fp.y) / D;
            switch (handle) {
            case 0:
                Q = F - Turn({k * w, k * h}, c, s);
                break;
            case 4:
                Q = F + Turn({k * w, k * h}, c, s);
                break;
            case 2:
                Q = F + Turn({k * w, -k * h}, c, s);
                break;
            default:
                Q = F - Turn({k * w, -k * h}, c, s);
                break;
            }
        }
        const TPoint q = Q - F;
        zoomX = std::fabs(q.x * c + q.y * s) / w;
        zoomY = std::fabs(-q.x * s + q.y * c) / h;
        G = (F + Q) * 0.5;
    }
    // The frame centre is the rectangle's centre plus the offset, so moving it from C to G adds G
    // - C to the offset. C was taken before the setters run.
    const double ofsX = f.TransformOfsX() + G.x - C.x, ofsY = f.TransformOfsY() + G.y - C.y;
    f.SetTransformZoomX(zoomX);
    f.SetTransformZoomY(zoomY);
    f.SetTransformOfsX(ofsX);
    f.SetTransformOfsY(ofsY);
}

void DragMeshVertex(CDovidViewFloating& f, int handle, const TPoint& delta)
{
    const int C = f.MeshColumns(), R = f.MeshRows();
    // The handle is row * columns + column, as OnTransform numbers it: with 4 columns, handle 6 is
    // column 2, row 1. The caller has to rule out negative handles.
    if (C <= 0 || R <= 0 || handle >= C * R) return;
    const int c = handle % C, r = handle / C;
    f.Mesh(c, r) += delta;
    // These are the partner column and row on the other side of the mesh. In a mesh with an odd
    // count the middle one is its own partner, and the comparisons below keep it from overwriting
    // the vertex just dragged.
    const int c2 = C - 1 - c, r2 = R - 1 - r;
    TPoint g;
    f.MeshCenter(&g.x, &g.y);
    const TPoint v = f.Mesh(c, r);
    // The dragged vertex reflected through the mesh centre, read after the move: with the centre
    // at x = 50, x = 20 becomes 80. One-axis symmetry uses only one of its coordinates.
    const TPoint mirrored{2 * g.x - v.x, 2 * g.y - v.y};
    const bool sx = f.MeshSymmX(), sy = f.MeshSymmY();
    if (sx && !sy) {
        if (c2 != c) f.Mesh(c2, r) = {mirrored.x, v.y};
    } else if (sy && !sx) {
        if (r2 != r) f.Mesh(c, r2) = {v.x, mirrored.y};
    } else if (sx && sy) {
        // With both symmetries, a vertex off both middle lines sets three partners; one on a
        // middle line has a single partner, and the very centre has none.
        if (c2 != c) {
            f.Mesh(c2, r) = {mirrored.x, v.y};
            if (r2 != r) {
                f.Mesh(c, r2) = {v.x, mirrored.y};
                f.Mesh(c2, r2) = mirrored;
            }
        } else if (r2 != r) {
            f.Mesh(c, r2) = {v.x, mirrored.y};
        }
    }
}

} // namespace

// The result is 0 on a handle, 1 inside, 2 outside and -1 for no answer; it is also kept in
// info.lastResult. Handles win over inside and outside.
int CDovidEventAnchor::OnTransform(CDovidEvent* event, int x, int y, CTransformInfo& info, bool push)
{
    // Cleared on every call, hovering included, so whoever starts a drag must set its flag after
    // the hit test.
    info.handleDrag = info.moveDrag = info.rotateDrag = false;
    CDovidView* view = event->View();
    CDovidViewFloating* f = view->Floating();
    int r = -1;
    if (!f || !f->Active()) {
        info.handle = -1;
        info.lastResult = r;
        return r;
    }
    std::vector<TPoint>& scratch = info.scratch;
    if (f->TypeRotZoom()) {
        info.handle = -1;
        TPoint frame[8];
        Frame8(*f, frame);
        if (!f->movePart) {
            // The loop does not stop at the first hit, so when a small frame crowds its handles
            // together, the highest number in reach wins. With movePart set, no handle is offered
            // and the whole view counts as inside.
            for (int k = 0; k < 8; ++k) {
                if (!Near(event, x, y, frame[k])) continue;
                info.handle = k;
                info.hitX = x;
                info.hitY = y;
            }
        }
        // DragRotZoomHandle needs this frame from the press to find its fixed edge or corner.
        if (push) f->TransformAnchor().assign(frame, frame + 8);
        if (info.handle >= 0) {
            r = 0;
        } else if (f->movePart) {
            r = 1;
        } else {
            TPoint client[8];
            for (int k = 0; k < 8; ++k)
                view->ImageToClient(frame[k].x, frame[k].y, client[k].x, client[k].y);
            r = InsideOf(scratch, client, 8, x, y) == 1 ? 1 : 2;
        }
    }
    const bool ctrl = IsKeydown(CDovidKeyState::kControl);
    if (f->TypeFree() || (f->TypeRotZoom() && ctrl)) {
        info.handle = -1;
        // The view keeps the free corners on the rotate-zoom frame while it draws; take them from the
        // frame here too, so that a Control press finds the corners it shows.
        if (f->TypeRotZoom()) f->StoreVertexFree();
        // Numbering differs from the rotate-zoom frame: 0 to 3 are the corners, 4 to 7 the middles
        // of the edges that follow them. Handle 7 lies between corners 3 and 0, hence the modulo.
        for (int k = 0; k < 8; ++k) {
            const TPoint p = k < 4 ? f->FreeV(k) : (f->FreeV(k - 4) + f->FreeV((k - 3) % 4)) * 0.5;
            if (Near(event, x, y, p)) info.handle = k;
        }
        if (info.handle >= 0) {
            r = 0;
        } else if (r == -1) {
            double cx = 0, cy = 0;
            view->ClientToImage(x, y, cx, cy);
            TPoint corners[4] = {f->FreeV(0), f->FreeV(1), f->FreeV(2), f->FreeV(3)};
            const int in = InsideOf(scratch, corners, 4, cx, cy);
            r = in == 1 ? 1 : in == -1 ? 2 : -1;
        }
    }
    if (f->TypeMesh()) {
        info.handle = -1;
        const int C = f->MeshColumns(), R = f->MeshRows();
        for (int j = 0; j < R; ++j)
            for (int i = 0; i < C; ++i)
                if (Near(event, x, y, f->Mesh(i, j))) {
                    info.handle = j * C + i;
                    r = 0;
                }
        if (r == -1) {
            // Outside is assumed until a cell contains the point. A mesh with fewer than two
            // columns or rows has no cell, so only its vertices can be hit.
            r = 2;
            if (C >= 2 && R >= 2) {
                double cx = 0, cy = 0;
                view->ClientToImage(x, y, cx, cy);
                for (int j = 0; j + 1 < R && r != 1; ++j)
                    for (int i = 0; i + 1 < C; ++i) {
                        const TPoint cell[4] = {f->Mesh(i, j), f->Mesh(i + 1, j), f->Mesh(i + 1, j + 1),
                                                f->Mesh(i, j + 1)};
                        if (InsideOf(scratch, cell, 4, cx, cy) == 1) {
                            r = 1;
                            break;
                        }
                    }
            }
        }
    }
    // This follows StoreVertexFree and comes before TransformOp makes its first change, so the
    // state pushed is the one before the drag. It happens for a press outside as well.
    if (push) f->PushUndo();
    info.lastResult = r;
    return r;
}

void CDovidEventMouse::TransformOp(double x, double y, double dx, double dy)
{
    CDovidView* view = event->View();
    CDovidViewFloating* f = view->Floating();
    const CTransformInfo& info = event->TransformInfo();
    if (!f || !f->Active()) return;
    const CDovidViewInfo* vi = view->Info();
    const double zoom = vi->Zoom(), phi = vi->Rot();
    // Written this way round, the test refuses a zoom that is not a number as well as zero and
    // negative ones, before anything is divided by it.
    if (!(zoom > 0)) return;
    const bool mirror = vi->UseMirror();
    // Turns the client step into an image step: first the mirror, then the zoom, then the view's
    // rotation. At zoom 2, unrotated and mirrored, dx = 10 becomes -5.
    const TPoint delta = Turn({(mirror ? -dx : dx) / zoom, dy / zoom}, std::cos(phi), std::sin(phi));
    const CDovidSystem* system = event->System();
    // Without system settings the view redraws live.
    const bool live = !system || system->liveRedraw;
    auto redraw = [&] {
        if (live) view->UpdateViewOperating();
    };

    if (info.moveDrag) {
        if (f->TypeRotZoom()) {
            if (f->movePart && IsKeydown(CDovidKeyState::kShift)) {
                // One axis from the press, along the screen's axes.
                const double vx = (x - press.x) / zoom, vy = (y - press.y) / zoom;
                // The full distance from the press is added to the Tmp offsets, instead of adding
                // up steps, so when the leading axis changes the other returns to its starting
                // value. Equal distances go to the vertical axis.
                if (std::fabs(vx) > std::fabs(vy)) {
                    f->SetTransformOfsX(f->TransformOfsTmpX() + (mirror ? -vx : vx));
                    f->SetTransformOfsY(f->TransformOfsTmpY());
                } else {
                    f->SetTransformOfsX(f->TransformOfsTmpX());
                    f->SetTransformOfsY(f->TransformOfsTmpY() + vy);
                }
            } else {
                f->SetTransformOfsX(f->TransformOfsX() + delta.x);
                f->SetTransformOfsY(f->TransformOfsY() + delta.y);
            }
        } else if (f->TypeFree()) {
            for (int k = 0; k < 4; ++k)
                f->FreeV(k) += delta;
        } else if (f->TypeMesh() && !f->meshLock) {
            f->MeshMove(delta.x, delta.y);
        }
        redraw();
    }

    if (info.rotateDrag) {
        TPoint c;
        if (f->TypeRotZoom())
            c = FrameCentre(*f);
        else if (f->TypeFree())
            f->FreeCenter(&c.x, &c.y);
        else
            f->MeshCenter(&c.x, &c.y);
        double ccx = 0, ccy = 0;
        // The centre is taken to client space because the pointer positions are in client pixels;
        // the turn is the pointer's angle about it now, less the angle one step earlier.
        view->ImageToClient(c.x, c.y, ccx, ccy);
        double turn = Atan3(y - ccy, x - ccx) - Atan3(y - dy - ccy, x - dx - ccx);
        // A mirrored view shows turns reversed, so the sign is flipped to make the content follow
        // the pointer.
        if (turn != 0 && mirror) turn = -turn;
        // A pointer position that is not a number must not turn the content into one.
        if (std::isfinite(turn)) {
            if (f->TypeRotZoom())
                f->SetTransformRot(f->TransformRot() + turn);
            else if (f->TypeFree())
                f->FreeRotate(c.x, c.y, turn);
            else if (!f->meshLock)
                f->MeshRotate(c.x, c.y, turn);
        }
        redraw();
    }

    if (info.handle != -1 && info.handleDrag) {
        const int h = info.handle;
        if (f->TypeRotZoom()) {
            TPoint P;
            // The handle follows the pointer's absolute position rather than the step, so rounding
            // does not build up over a long drag.
            view->ClientToImage(x, y, P.x, P.y);
            DragRotZoomHandle(*f, h, P);
        } else if (f->TypeFree()) {
            if (h >= 0 && h < 4) {
                // The corner moves first, and the centre is read afterwards for the reflection.
                // Symmetry acts only when exactly one axis is switched on; with both, the corner
                // moves alone.
                f->FreeV(h) += delta;
                TPoint c;
                f->FreeCenter(&c.x, &c.y);
                const TPoint v = f->FreeV(h);
                if (f->TransformSymmX() && !f->TransformSymmY())
                    f->FreeV(f->FreeIndexSymmX(h)) = {2 * c.x - v.x, v.y};
                else if (f->TransformSymmY() && !f->TransformSymmX())
                    f->FreeV(f->FreeIndexSymmY(h)) = {v.x, 2 * c.y - v.y};
            } else if (h >= 4 && h < 8) {
                // An edge handle shifts the two corners it lies between by the same step, so that
                // edge keeps its length and direction: handle 7 moves corners 3 and 0.
                f->FreeV(h - 4) += delta;
                f->FreeV((h - 3) % 4) += delta;
            }
        } else if (f->TypeMesh() && h >= 0) {
            DragMeshVertex(*f, h, delta);
        }
        redraw();
    }
}

int CDovidEventMouse::TransformHitTest(int x, int y, bool push)
{
    // The event's own record is filled in, the same one TransformOp reads, so the handle found
    // here is the one a following drag moves.
    return CDovidEventAnchor::OnTransform(event, x, y, event->TransformInfo(), push);
}

} // namespace vesk
