// Hit tests of the active vector layer's anchors and of the selected material's handles, and the drag of a
// taken vertex or rectangle handle.
#include "engine/input/event_anchor.h"

#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/input/event_mouse.h"
#include "engine/input/key_state.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/vector_list.h"
#include "engine/view/view.h"
#include "vesk/core/key_state.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/nearest_point.h"

#include <cmath>
#include <cstdlib>

namespace vesk {

namespace {

// Starting distance for the handle searches, larger than any on-screen distance, so the first
// handle within reach is taken.
constexpr double kFar = 99999999;

// Writes the active layer's index into index even when it returns null, so a caller must test the
// pointer and not the index.
CDovidLayer* ActiveLayerOf(CDovidEvent* event, int& index)
{
    CDovidEngine* e = event->Core();
    index = event->ActiveLayerIndex();
    if (!e || index < 0 || index >= e->LayerCount()) return nullptr;
    return e->LayerAt(index);
}

// Kinds whose handles edit the rectangle: OnVector reports them as vertex hits, in contrast to
// IsImageKind, whose handles count as hits on the whole object.
bool IsRectKind(const CDovidVectorProp& p)
{
    return p.TypeFillRect() || p.type == Vector3D;
}

bool IsImageKind(const CDovidVectorProp& p)
{
    return p.type == VectorImage || p.type == VectorText;
}

// The handle pass: keeps the strictly nearest handle within reach, visiting in the order given.
struct CNearest
{
    CDovidEvent* event;
    int x, y;
    // Shared by all objects of one pass, so a handle competes with those of the other objects as
    // well as with its own neighbours.
    double best = kFar;

    // Takes canvas pixels and compares in client pixels. On a tie the handle visited first stays:
    // after one at 3.0, another at 3.0 is refused and one at 2.5 replaces it.
    bool Take(double ax, double ay)
    {
        double d = kFar;
        if (!CDovidEventAnchor::NearToAnchor(event, x, y, ax, ay, d) || !(d < best)) return false;
        best = d;
        return true;
    }
};

// The insertion point on an outline: the nearest foot on a segment in client pixels within reach.
void FindInsertion(CDovidEvent* event, int x, int y, bool closed, CAnchorInfo& info)
{
    // The caller fills clientScratch with the outline in client pixels first; leftover points of
    // another object would give a wrong segment.
    const std::vector<CVector2<double>>& client = info.clientScratch;
    int index = -1;
    double fx = 0, fy = 0;
    const double d = NearestPos(client, closed, x, y, &index, &fx, &fy);
    const CDovidSystem* system = event->System();
    const double reach = system ? system->anchorDistance : 7.0;
    // A miss leaves info untouched, so insertIndex and insertPoint mean something only while
    // segmentHit is set.
    if (index < 0 || !(d < reach)) return;
    info.segmentHit = true;
    info.insertIndex = index;
    double cx = 0, cy = 0;
    // The foot was found in client pixels, but outline points are stored in canvas pixels, so it
    // is converted back.
    event->View()->ClientToImage(fx, fy, cx, cy);
    info.insertPoint = {cx, cy};
}

void ToClient(CDovidView* view, double ax, double ay, CVector2<double>& out)
{
    view->ImageToClient(ax, ay, out.x, out.y);
}

} // namespace

// Measures in client pixels, so the reach on screen stays the same at every zoom. The limit is
// exclusive: with a reach of 7.0, pointer (100, 100) and a handle at client (103, 104) give 5 and
// a hit, while exactly 7 misses. distance is written on a miss too.
bool CDovidEventAnchor::NearToAnchor(CDovidEvent* event, int x, int y, double ax, double ay, double& distance)
{
    double cx = 0, cy = 0;
    event->View()->ImageToClient(ax, ay, cx, cy);
    distance = std::hypot(cx - x, cy - y);
    const CDovidSystem* system = event->System();
    const double reach = system ? system->anchorDistance : 7.0;
    return reach > distance;
}

void CDovidEventAnchor::SetAnchorInfo(CAnchorInfo& info, int layer, int object, int vertex)
{
    info.layer = layer;
    info.object = object;
    info.vertex = vertex;
}

// Runs a handle pass over the selected objects, then a body pass if no vertex was taken. A hit on
// a segment alone returns false, so the caller has to read info.segmentHit separately.
bool CDovidEventAnchor::OnVector(CDovidEvent* event, int x, int y, CAnchorInfo& info)
{
    info.vertexHit = info.segmentHit = info.objectHit = info.edgeMiddle = false;
    info.layer = info.object = -1;
    int layerIndex = -1;
    CDovidLayer* layer = ActiveLayerOf(event, layerIndex);
    if (!layer || !layer->IsVector()) return false;
    CDovidView* view = event->View();
    const CDovidVectorList& list = layer->Vector().List();
    const int count = list.Count(), active = list.Active();

    // Each take names exactly the candidate's kind: a nearer handle of another kind replaces the flags.
    CNearest near{event, x, y};
    // Counts hidden selected objects too, because the visibility test comes after the increment.
    int selected = 0;
    auto take = [&](int object, int vertex, bool objectKind, bool middle) {
        SetAnchorInfo(info, layerIndex, object, vertex);
        info.vertexHit = !objectKind;
        info.objectHit = objectKind;
        info.edgeMiddle = middle;
    };
    // Runs from the topmost object down; with the strict comparison in CNearest, the upper object
    // wins when two handles are equally near.
    for (int i = count - 1; i >= 0; --i) {
        const CDovidVector* v = list.Get(i);
        if (!v) return false;
        if (!list.Selected(i)) continue;
        ++selected;
        if (!v->prop.visible) continue;
        const CDovidVectorProp& p = v->prop;
        if (IsRectKind(p) || IsImageKind(p)) {
            for (int k = 0; k < CDovidVector::kHandles; ++k) {
                const CVector2<double> h = v->RectVertex(k);
                if (near.Take(h.x, h.y)) take(i, k, IsImageKind(p), false);
            }
        } else if (p.TypePolygon()) {
            const std::vector<CVector2<double>>& pts = v->points;
            const int n = int(pts.size());
            for (int k = 0; k < n; ++k)
                if (near.Take(pts[size_t(k)].x, pts[size_t(k)].y)) take(i, k, false, false);
            // A frame also offers its edge middles, coded n + k for the edge from point k to the
            // next. With 4 points, the closing edge from 3 to 0 is 7, which VectorOp decodes as 7
            // % 4 = 3 and 8 % 4 = 0.
            if (p.type == VectorFrame) {
                for (int k = 0; k < n; ++k) {
                    const CVector2<double>& a = pts[size_t(k)];
                    const CVector2<double>& b = pts[size_t((k + 1) % n)];
                    if (near.Take((a.x + b.x) / 2, (a.y + b.y) / 2)) take(i, n + k, false, true);
                }
            }
            // Insertion is offered on the active object only, and only if it is also selected and
            // visible.
            if (i == active) {
                info.clientScratch.resize(size_t(n));
                for (int k = 0; k < n; ++k)
                    ToClient(view, pts[size_t(k)].x, pts[size_t(k)].y, info.clientScratch[size_t(k)]);
                FindInsertion(event, x, y, p.type != VectorLine, info);
            }
        } else if (p.TypeStroke()) {
            const std::vector<CVectorStrokePoint>& pts = v->strokePoints;
            const int n = int(pts.size());
            for (int k = 0; k < n; ++k)
                if (near.Take(pts[size_t(k)].x, pts[size_t(k)].y)) take(i, k, false, false);
            if (i == active) {
                info.clientScratch.resize(size_t(n));
                for (int k = 0; k < n; ++k)
                    ToClient(view, pts[size_t(k)].x, pts[size_t(k)].y, info.clientScratch[size_t(k)]);
                FindInsertion(event, x, y, false, info);
            }
        }
    }

    if (!info.vertexHit) {
        // The body pass: the topmost visible object under the pointer decides, selected or not.
        double cx = 0, cy = 0;
        view->ClientToImage(x, y, cx, cy);
        // The rectangle tests take whole pixels; the polygon test below keeps the fractional
        // position.
        const int px = int(cx), py = int(cy);
        for (int i = count - 1; i >= 0; --i) {
            const CDovidVector* v = list.Get(i);
            if (!v) return false;
            const CDovidVectorProp& p = v->prop;
            if (!p.visible) continue;
            bool inside = false;
            if (IsRectKind(p))
                inside = v->rect.Inside(px, py);
            else if (IsImageKind(p))
                inside = v->RectVertexRect().Inside(px, py);
            else if (p.type == VectorPolygon || p.type == VectorFrame)
                inside = CPoints::InsideOutside(v->points, cx, cy) == 1;
            else
                continue;
            // Lines and strokes were skipped above, so they never hide an object beneath them.
            if (!inside) continue;
            if (list.Selected(i)) {
                // Sets the flag only: info.layer and info.object stay as the handle pass left
                // them, -1 if no handle was in reach.
                info.objectHit = true;
                return true;
            }
            // An unselected object on top blocks the selected ones below it, so the press is not
            // credited to something covered.
            break;
        }
    }

    if (info.vertexHit) {
        // A vertex takes priority over inserting a point; near a corner both tests can succeed.
        info.segmentHit = false;
        // With several objects selected a handle press moves the selection instead of editing one object.
        if (selected >= 2) {
            info.vertexHit = false;
            info.objectHit = true;
        }
    }
    return info.vertexHit || info.objectHit;
}

// Returns the first handle within reach, not the nearest: if handle 1 is 6 pixels away and handle
// 2 is 2 pixels away, the result is 1. Frame polygons use the same n + k code for edge middles as
// OnVector; -1 means no handle.
int CDovidEventAnchor::OnMaterial(CDovidEvent* event, int x, int y)
{
    int layerIndex = -1;
    CDovidLayer* layer = ActiveLayerOf(event, layerIndex);
    if (!layer) return -1;
    const CDovidLayerOverlay& overlay = layer->Overlay();
    const CDovidLayerOverlayData* item = overlay.Item(overlay.Active());
    if (!item) return -1;
    double d = kFar;
    if (item->Kind == CDovidLayerOverlayData::kFramePoly) {
        const std::vector<CVector2<double>>& pts = item->prop.Points;
        const int n = int(pts.size());
        for (int k = 0; k < n; ++k)
            if (NearToAnchor(event, x, y, pts[size_t(k)].x, pts[size_t(k)].y, d)) return k;
        // Runs after all corners, so on a short edge a corner within reach wins over the middle.
        for (int k = 0; k < n; ++k) {
            const CVector2<double>& a = pts[size_t(k)];
            const CVector2<double>& b = pts[size_t((k + 1) % n)];
            if (NearToAnchor(event, x, y, (a.x + b.x) / 2, (a.y + b.y) / 2, d)) return n + k;
        }
        return -1;
    }
    const std::vector<CVector2<double>> handles = item->GetCoordinate8();
    for (int k = 0; k < int(handles.size()); ++k)
        if (NearToAnchor(event, x, y, handles[size_t(k)].x, handles[size_t(k)].y, d)) return k;
    return -1;
}

// Applies the current pointer position to the vertex or handle named in the anchor info.
// Rectangles and polygon offsets are computed from the start values kept there, not from the
// object's present shape, so repeated moves do not add up rounding errors.
void CDovidEventMouse::VectorOp()
{
    const CAnchorInfo& info = event->AnchorInfo();
    CDovidEngine* e = event->Core();
    // The info holds indices rather than pointers, so they are checked against the present layers
    // and objects before use.
    if (!e || info.layer < 0 || info.layer >= e->LayerCount()) return;
    CDovidLayer* layer = e->LayerAt(info.layer);
    if (!layer || !layer->IsVector()) return;
    CDovidVectorList& list = layer->Vector().List();
    if (info.object < 0 || info.object >= list.Count()) return;
    CDovidVector* v = list.Get(info.object);
    if (!v || info.vertex < 0) return;

    const CVector2<double> P = currentSnapImage, S = pressSnapImage;
    // Offsets are cut to whole pixels toward zero: a drag of 10.9 moves by 10.
    int dx = int(P.x - S.x), dy = int(P.y - S.y);
    const bool shift = IsKeydown(CDovidKeyState::kShift);
    // Shift keeps the larger axis: (12, 5) becomes (12, 0). On a tie the vertical part stays. Only
    // the polygon branch uses the result.
    if (shift) {
        if (std::abs(dx) > std::abs(dy))
            dy = 0;
        else
            dx = 0;
    }
    const int k = info.vertex;
    CDovidVectorProp& p = v->prop;
    if (p.MovableVertexRect()) {
        double x0 = info.rectX0, y0 = info.rectY0, x1 = info.rectX1, y1 = info.rectY1;
        bool known = true;
        // Handles run around the rectangle from corner (x0, y0): even numbers are corners and move
        // two sides, odd ones are edges and move one.
        switch (k) {
        case 0:
            x0 = P.x, y0 = P.y;
            break;
        case 1:
            y0 = P.y;
            break;
        case 2:
            y0 = P.y, x1 = P.x;
            break;
        case 3:
            x1 = P.x;
            break;
        case 4:
            x1 = P.x, y1 = P.y;
            break;
        case 5:
            y1 = P.y;
            break;
        case 6:
            x0 = P.x, y1 = P.y;
            break;
        case 7:
            x0 = P.x;
            break;
        default:
            known = false;
            break;
        }
        if (known) {
            // The size is cut after the subtraction: x0 = 10.6 and x1 = 20.4 give x = 10 and width
            // 9.
            NRECT r(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
            // Dragging a side past the opposite one gives a negative size: x = 50 with width -20
            // becomes x = 30 with width 20.
            if (r.width < 0) {
                r.x += r.width;
                r.width = -r.width;
            }
            if (r.height < 0) {
                r.y += r.height;
                r.height = -r.height;
            }
            v->rect = r;
        }
    } else if (p.TypePolygon()) {
        std::vector<CVector2<double>>& pts = v->points;
        const int n = int(pts.size());
        // An edge middle moves both end points by the same offset, so the edge keeps its length
        // and direction. Testing n > 0 first protects the modulo.
        if (n > 0 && k >= n && k < 2 * n) {
            pts[size_t(k % n)] = {double(info.vertexX + dx), double(info.vertexY + dy)};
            pts[size_t((k + 1) % n)] = {double(info.nextX + dx), double(info.nextY + dy)};
        } else if (k < n) {
            // Without Shift the vertex goes to the snapped position itself, fraction included;
            // with Shift it moves by whole pixels from its start.
            pts[size_t(k)] =
                shift ? CVector2<double>{double(info.vertexX + dx), double(info.vertexY + dy)} : P;
        }
    } else if (p.TypeStroke()) {
        if (k < int(v->strokePoints.size())) {
            const CDovidAlign* align = event->Align();
            // Uses the snapped position only while a ruler shape is set, otherwise the raw pointer
            // position. Just x and y are written, so the rest of the sample is kept.
            const CVector2<double> at = align && !align->ShapeNone() ? P : currentImage;
            v->strokePoints[size_t(k)].x = at.x;
            v->strokePoints[size_t(k)].y = at.y;
        }
    }
    event->View()->UpdateViewDirty();
}

// Takes client pixels and overwrites the controller's shared anchor info, the same record VectorOp
// reads its layer, object and vertex from.
bool CDovidEventMouse::AnchorHitTest(int x, int y)
{
    return CDovidEventAnchor::OnVector(event, x, y, event->AnchorInfo());
}

// Wider than AnchorVertexMoving: it also covers a stroke transform and a pressure drag. The hit
// test does not touch these three flags.
bool CDovidEventMouse::AnchorVertexEditing() const
{
    const CAnchorInfo& a = event->AnchorInfo();
    return a.vertexMove || a.strokeTransform || a.pressureDrag;
}

bool CDovidEventMouse::AnchorVertexMoving() const
{
    return event->AnchorInfo().vertexMove;
}

} // namespace vesk
