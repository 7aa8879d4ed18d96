// The path tool's gestures on the objects of the active layer: vector vertices and outlines, the
// materials of a pixel layer and the selected strokes of a pen layer.
#include "engine/input/event_path.h"

#include "engine/base/update_flags.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_anchor.h"
#include "engine/input/event_mouse.h"
#include "engine/input/key_state.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/layer_pen.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "vesk/core/key_state.h"
#include "vesk/core/wait_cursor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

// Works from the points saved at the press and writes a complete result, so repeated calls during
// a drag do not add up errors. An inner handle bends the stroke between its fixed ends; an end
// handle turns and stretches it about the opposite end.
void NPathStrokeTransform(const std::vector<CVector2<double>>& saved, int h, CVector2<double> q,
                          std::vector<CVector2<double>>& out)
{
    const int n = int(saved.size());
    out = saved;
    // A handle outside the list leaves the output as an unchanged copy.
    if (h < 0 || h >= n) return;
    if (h > 0 && h < n - 1) {
        const double dx = q.x - saved[size_t(h)].x;
        const double dy = q.y - saved[size_t(h)].y;
        // The loop leaves out the first and last points, which therefore stay in place.
        for (int i = 1; i < n - 1; ++i) {
            // The weight falls off along a quarter sine on both sides of the handle. With five
            // points, handle 2 and a drag of 10 to the right, the points move by 0, 7.07, 10, 8.66
            // and 0. The two sides differ because the right one divides by n - h, which is 3 here,
            // and the left one by h, which is 2.
            double w = 1;
            if (i < h)
                w = std::sin(double(i) / h * std::numbers::pi / 2);
            else if (i > h)
                w = std::sin((1 - double(i - h) / (n - h)) * std::numbers::pi / 2);
            out[size_t(i)].x = saved[size_t(i)].x + dx * w;
            out[size_t(i)].y = saved[size_t(i)].y + dy * w;
        }
        return;
    }
    // A single point has no opposite end to turn about.
    if (n < 2) return;
    const CVector2<double> o = saved[size_t(h == 0 ? n - 1 : 0)];
    const double ax = saved[size_t(h)].x - o.x, ay = saved[size_t(h)].y - o.y;
    const double bx = q.x - o.x, by = q.y - o.y;
    const double t0 = std::atan2(ay, ax), t1 = std::atan2(by, bx);
    const double len = std::hypot(ax, ay);
    // The ratio of the new length to the old one. When both ends coincide there is no length to
    // divide by, and 0 is used instead.
    const double s = len == 0 ? 0 : std::hypot(bx, by) / len;
    const double c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
    for (int i = 0; i < n; ++i) {
        const double vx = saved[size_t(i)].x - o.x, vy = saved[size_t(i)].y - o.y;
        // Each point is split into a part along the old axis, which is stretched, and a part
        // across it, which keeps its size. For (0,0), (5,2), (10,0) with the last point dragged to
        // (0,20), the ratio is 2 and the middle point has 10 along and 2 across. Turned by a
        // quarter, it lands on (-2,10).
        const double along = (vx * c0 + vy * s0) * s;
        const double across = -vx * s0 + vy * c0;
        out[size_t(i)].x = o.x + along * c1 - across * s1;
        out[size_t(i)].y = o.y + along * s1 + across * c1;
    }
}

double NPathDragPressure(double pressure, double dx)
{
    // A drag of 100 pixels covers the whole range: 0.4 with 30 pixels to the right gives 0.7. The
    // caller passes the distance of one move, so movement beyond a limit is not remembered and
    // turning back takes effect at once.
    return std::clamp(pressure + dx / 100, 0.0, 1.0);
}

namespace {

// Covers both a missing engine and a missing active layer, so the gestures below need a single
// null test.
CDovidLayer* ActiveLayerOf(CDovidEvent* event)
{
    CDovidEngine* e = event->Core();
    const int i = event->ActiveLayerIndex();
    return e && i >= 0 ? e->LayerAt(i) : nullptr;
}

// The index is written only for a vector layer. Callers that ask for it set it beforehand to a
// value that matches no object.
CDovidVector* ActiveObjectOf(CDovidLayer* layer, int* index = nullptr)
{
    if (!layer || !layer->IsVector()) return nullptr;
    CDovidVectorList& list = layer->Vector().List();
    if (index) *index = list.Active();
    return list.Get(list.Active());
}

// The material drags look the item up again on each move instead of keeping a pointer, so a null
// result simply means there is nothing to drag.
CDovidLayerOverlayData* SelectedMaterial(CDovidLayer* layer)
{
    if (!layer) return nullptr;
    CDovidLayerOverlay& overlay = layer->Overlay();
    return overlay.Item(overlay.Active());
}

// The layer must not be null. Its buffer is rebuilt first so that the redraw shows the changed
// points.
void RedrawObject(CDovidEvent* event, CDovidLayer* layer)
{
    layer->UpdateVectorBuffer();
    event->View()->AddDirty();
    event->View()->UpdateView();
}

// Inserts the anchor record's insertion point after its insertion index; false when the index is not a
// point of the object.
bool InsertVertex(CDovidVector& object, int k, CVector2<double> at)
{
    if (object.prop.type == VectorStroke) {
        std::vector<CVectorStrokePoint>& points = object.strokePoints;
        const int n = int(points.size());
        if (k < 0 || k >= n) return false;
        // The new point gets the mean z of its neighbours: between 0.4 and 0.8 it becomes 0.6.
        // After the last point both neighbours are that point, so its value is carried on.
        const double z = (points[size_t(k)].z + points[size_t(std::min(k + 1, n - 1))].z) / 2;
        points.insert(points.begin() + k + 1, CVectorStrokePoint{at.x, at.y, z});
        return true;
    }
    if (!object.prop.TypePolygon()) return false;
    std::vector<CVector2<double>>& points = object.points;
    const int n = int(points.size());
    if (k < 0 || k >= n) return false;
    // After the last point this appends, which for a closed outline is the edge back to the first.
    points.insert(points.begin() + k + 1, at);
    return true;
}

// Removes vertex v when the outline keeps enough points: a stroke and a line keep at least 2, a polygon
// or frame at least 3.
bool RemoveVertex(CDovidVector& object, int v)
{
    if (object.prop.type == VectorStroke) {
        std::vector<CVectorStrokePoint>& points = object.strokePoints;
        if (points.size() < 3 || v < 0 || v >= int(points.size())) return false;
        points.erase(points.begin() + v);
        return true;
    }
    std::vector<CVector2<double>>& points = object.points;
    // This is the count needed before the removal: a line with 3 points may drop to 2, any other
    // type here with 4 may drop to 3.
    const size_t least = object.prop.type == VectorLine ? 3 : 4;
    if (points.size() < least || v < 0 || v >= int(points.size())) return false;
    points.erase(points.begin() + v);
    return true;
}

// A press on the bar of buttons under the selected material: rotate, up, down, delete, properties, each a
// square as wide as the bar is high. True when the press fell on the bar (and so is spent there).
bool PressMaterialBar(CDovidEventMouse& mouse, int32_t& flags)
{
    CDovidEvent* event = mouse.event;
    CDovidLayer* layer = ActiveLayerOf(event);
    CDovidLayerOverlayData* item = SelectedMaterial(layer);
    const CDovidViewAux* aux = event->View()->Aux();
    // The bar belongs to the selected material and is where it was drawn last: without a selected item
    // a press there finds no bar, and a bar not drawn yet has no height.
    if (!item || !aux) return false;
    const NRECT& bar = aux->MaterialPanelRect();
    const int px = int(mouse.press.x), py = int(mouse.press.y);
    // The height test also protects the division below from a zero divisor.
    if (bar.height <= 0 || bar.width <= 0 || !bar.Inside(px, py)) return false;
    // With the bar at x 100 and a height of 20, a press at 145 gives 45 / 20 = 2, the third
    // button. A press past the fifth square does nothing but still counts as a press on the bar.
    const int button = (px - bar.x) / bar.height;
    switch (button) {
    case 0:
        // Only an image turns. The drag that follows starts from the placement at the press, which the
        // release's record also needs.
        if (item->Kind == CDovidLayerOverlayData::kImage &&
            event->Undo()->PushUndoMatMove(layer, event->ActiveLayerIndex(), "Rot Material")) {
            mouse.materialRotating = true;
            mouse.materialAtPress = item->prop;
        }
        break;
    case 1:
        if (auto upper = CDovidEventCommands::Get().materialUpper) upper(event, "Upper");
        flags |= DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R;
        break;
    case 2:
        if (auto lower = CDovidEventCommands::Get().materialLower) lower(event, "Lower");
        flags |= DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R;
        break;
    case 3:
        if (auto remove = CDovidEventCommands::Get().materialDelete) remove(event);
        flags |= DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R;
        break;
    case 4:
        // The callback may be unset, and calling an empty std::function would throw.
        if (const std::function<void()>& properties = event->MaterialPropertyCallback()) properties();
        break;
    default:
        break;
    }
    return true;
}

} // namespace

// Tries the gestures in a fixed order: insert a point, remove one, drag a vertex or edge, then
// reshape a whole stroke or line. The undo step is pushed before the object changes, so it holds
// the earlier state. The drags started here are carried on by the move handler.
int32_t CDovidEventMouse::PathPressVector(bool editable)
{
    CDovidTool* tool = event->Tool();
    CDovidLayer* layer = ActiveLayerOf(event);
    int objectIndex = -1;
    CDovidVector* object = ActiveObjectOf(layer, &objectIndex);
    if (!tool || !tool->IsPath() || !object || !editable) return 0;
    CAnchorInfo& anchor = event->AnchorInfo();
    const CDovidKeyState& keys = *event->KeyState();
    CDovidUndo* undo = event->Undo();
    CDovidView* view = event->View();
    const int layerIndex = event->ActiveLayerIndex();

    if (anchor.segmentHit && (tool->IsPathAdd() || (keys.OnSelectAdd() && !view->Info()->UseRM()))) {
        if (anchor.insertIndex != -1) {
            // The step is pushed before the insertion is known to succeed; undoPushed is set only
            // if a point really went in.
            undo->PushUndoVector(object, layerIndex, objectIndex, "Anchor (Add)");
            if (InsertVertex(*object, anchor.insertIndex, anchor.insertPoint)) anchor.undoPushed = true;
        }
        // The stored hit refers to the point numbers from before the insertion, so it is dropped
        // and the same press does not go on to drag a vertex.
        anchor.vertexHit = false;
        anchor.segmentHit = false;
        RedrawObject(event, layer);
        return 0;
    }

    // A hit on an object other than the active one is ignored, because its vertex number would
    // mean a different point here.
    if (!anchor.vertexHit || anchor.object != objectIndex) return 0;
    const CDovidVectorProp& prop = object->prop;
    const int v = anchor.vertex;
    if (prop.TypeVertex() && (tool->IsPathDelete() || keys.OnSelectSub())) {
        const int n =
            prop.type == VectorStroke ? int(object->strokePoints.size()) : int(object->points.size());
        // The same limits as in RemoveVertex, tested in advance so that a refused removal leaves
        // no empty undo step.
        const bool allowed =
            v >= 0 && v < n && n >= (prop.type == VectorStroke || prop.type == VectorLine ? 3 : 4);
        if (allowed) {
            undo->PushUndoVector(object, layerIndex, objectIndex, "Remove Vertex");
            RemoveVertex(*object, v);
            anchor.undoPushed = true;
            RedrawObject(event, layer);
        }
        // Also reached when the removal was refused: a press meant to delete must not start a
        // drag.
        return 0;
    }
    if (tool->IsPathVertex() && event->SelectKeydown()) {
        anchor.vertexMove = true;
        std::string label = "Anchor (Move)";
        if (prop.MovableVertexRect()) {
            label = "Anchor (Rect)";
            anchor.rectX0 = object->rect.x;
            anchor.rectY0 = object->rect.y;
            // The far edges are stored as positions, not sizes: x 10 with a width of 30 gives 40.
            anchor.rectX1 = double(object->rect.x) + object->rect.width;
            anchor.rectY1 = double(object->rect.y) + object->rect.height;
        } else if (prop.TypePolygon()) {
            const int n = int(object->points.size());
            if (v >= 0 && v < n) {
                anchor.vertexX = int(object->points[size_t(v)].x);
                anchor.vertexY = int(object->points[size_t(v)].y);
            } else if (n > 0 && v >= n && v < 2 * n) {
                const CVector2<double> a = object->points[size_t(v % n)];
                const CVector2<double> b = object->points[size_t((v + 1) % n)];
                anchor.vertexX = int(a.x);
                anchor.vertexY = int(a.y);
                anchor.nextX = int(b.x);
                anchor.nextY = int(b.y);
            }
        }
        event->Core()->SetShowFrameMargin(true, v);
        RedrawObject(event, layer);
        // Nothing has been moved yet, in spite of the redraw above, so this still captures the
        // shape before the drag.
        undo->PushUndoVector(object, layerIndex, objectIndex, label);
        anchor.undoPushed = true;
        return 0;
    }
    if (tool->IsPathPick() && (prop.type == VectorStroke || prop.type == VectorLine)) {
        anchor.strokeTransform = true;
        undo->PushUndoVector(object, layerIndex, objectIndex,
                             prop.type == VectorStroke ? "Transform (Stroke)" : "Transform (Line)");
        // PathDragVector computes each step from this copy. It holds positions without pressure,
        // since the transform changes only x and y.
        anchor.strokeCopy.clear();
        if (prop.type == VectorStroke)
            for (const CVectorStrokePoint& p : object->strokePoints)
                anchor.strokeCopy.push_back({p.x, p.y});
        else
            anchor.strokeCopy = object->points;
        anchor.undoPushed = true;
    }
    return 0;
}

// Hits are tested in the order handle, button bar, inside of an item. The first match wins, so a
// handle or the bar can be reached even where it lies over another material.
int32_t CDovidEventMouse::PathPressMaterial(TButtonType b)
{
    CDovidTool* tool = event->Tool();
    CDovidLayer* layer = ActiveLayerOf(event);
    if (!tool || !tool->IsPath() || !layer || !layer->TypeBitmap() || !layer->Overlay().Exists()) return 0;
    if (b != ButtonLeft || !event->NoKeydown()) return 0;
    CAnchorInfo& anchor = event->AnchorInfo();
    anchor.handle = CDovidEventAnchor::OnMaterial(event, int(press.x), int(press.y));
    CDovidLayerOverlay& overlay = layer->Overlay();
    if (anchor.handle != -1) {
        if (CDovidLayerOverlayData* item = SelectedMaterial(layer)) {
            anchor.material = true;
            // The placement before the drag, which PathCancelDrag puts back.
            materialAtPress = item->prop;
        }
        return 0;
    }
    int32_t flags = 0;
    if (PressMaterialBar(*this, flags)) return flags;
    int inside = -1;
    if (overlay.IsInside(double(int(pressImage.x)), double(int(pressImage.y)), &inside) && inside >= 0) {
        // The pressed item becomes the sole selection first, because the drag moves whichever item
        // is selected, not a remembered one.
        overlay.items.SelectOnly(inside, overlay.flags);
        if (CDovidLayerOverlayData* item = overlay.Item(inside)) {
            materialMoving = true;
            materialAtPress = item->prop;
        }
    }
    return 0;
}

// A corner has priority over the inside of the selection. The two are recorded differently: a
// corner drag saves the layer at the press, while a move adds up its distance and is recorded by
// PathReleasePen.
void CDovidEventMouse::PathPressPen()
{
    CDovidTool* tool = event->Tool();
    CDovidLayer* layer = ActiveLayerOf(event);
    CDovidView* view = event->View();
    if (!tool || !tool->IsPath() || !layer || !layer->IsPen() || !event->NoKeydown()) return;
    // An active floating part keeps the pointer, so no pen drag starts beside it.
    if (view->Floating() && view->Floating()->Active()) return;
    CDovidLayerPen& pen = layer->Pen();
    penCorner = pen.AboveTransform(pressImage.x, pressImage.y, view->Info()->Zoom());
    // The rectangle and the objects are gathered once, at the press; PathDragPen hands both to
    // MoveCorner on each move.
    penRect = pen.SelectedRect();
    penObjects.clear();
    for (int i = 0; i < pen.Num(); ++i)
        penObjects.push_back(pen.Object(i));
    if (penCorner >= 0) {
        const int wait = BeginWaitCursor();
        event->Undo()->PushUndoLayer(layer, event->ActiveLayerIndex(), "Move Corner");
        EndWaitCursor(wait);
    } else if (pen.AboveRect(pressImage.x, pressImage.y)) {
        penMoving = true;
        penMoveTotal = {0, 0};
    }
}

int32_t CDovidEventMouse::PathDragVector()
{
    CDovidLayer* layer = ActiveLayerOf(event);
    CAnchorInfo& anchor = event->AnchorInfo();
    if (!layer || !layer->IsVector() || !(anchor.strokeTransform || anchor.pressureDrag)) return 0;
    // Looked up by the index stored with the hit, not by the list's active entry, so the vertex
    // number belongs to this object.
    CDovidVector* object = layer->Vector().List().Get(anchor.object);
    if (!object) return 0;
    const int h = anchor.vertex;
    if (anchor.strokeTransform && event->NoKeydown()) {
        const CDovidAlign* align = event->Align();
        // With a ruler shape in use the handle follows the snapped position, otherwise the plain
        // one.
        const CVector2<double> q = align && !align->ShapeNone() ? currentSnapImage : currentImage;
        const size_t n = anchor.strokeCopy.size();
        // If the number of points has changed since the press, the copy no longer matches them one
        // to one and the points are left alone.
        if (object->prop.type == VectorStroke && object->strokePoints.size() == n) {
            std::vector<CVector2<double>> moved;
            NPathStrokeTransform(anchor.strokeCopy, h, q, moved);
            for (size_t i = 0; i < n; ++i) {
                object->strokePoints[i].x = moved[i].x;
                object->strokePoints[i].y = moved[i].y;
            }
        } else if (object->prop.type == VectorLine && object->points.size() == n) {
            NPathStrokeTransform(anchor.strokeCopy, h, q, object->points);
        }
        RedrawObject(event, layer);
    }
    if (anchor.pressureDrag && object->prop.type == VectorStroke && h >= 0 &&
        h < int(object->strokePoints.size())) {
        double& z = object->strokePoints[size_t(h)].z;
        // Uses the pointer's window distance since the last move, so the effect is the same at any
        // zoom.
        z = NPathDragPressure(z, current.x - previous.x);
        RedrawObject(event, layer);
    }
    return 0;
}

void CDovidEventMouse::PathDragPen()
{
    CDovidLayer* layer = ActiveLayerOf(event);
    if (!layer || !layer->IsPen()) return;
    CDovidLayerPen& pen = layer->Pen();
    CDovidView* view = event->View();
    if (penMoving) {
        const CVector2<double> d = CanvasDelta();
        // The sum is what the release records; the objects themselves are already moved step by
        // step here.
        penMoveTotal.x += d.x;
        penMoveTotal.y += d.y;
        pen.MoveSelected(d.x, d.y);
        layer->OnUpdatePen();
        view->UpdateView();
    }
    if (penCorner >= 0) {
        // Takes the pointer's absolute image position instead of a difference, so nothing
        // accumulates over the drag.
        pen.MoveCorner(penObjects, penRect, penCorner, currentImage.x, currentImage.y);
        layer->OnUpdatePen();
        view->UpdateView();
    }
}

void CDovidEventMouse::PathDragMaterialMove()
{
    CDovidLayer* layer = ActiveLayerOf(event);
    CDovidLayerOverlayData* item = SelectedMaterial(layer);
    if (!item) return;
    const CVector2<double> d = CanvasDelta();
    CDovidLayerOverlayProp& p = item->prop;
    // An image is placed by one point, a frame rectangle by two opposite corners, and the
    // remaining kinds by a list of points, so all the coordinates of the kind have to shift
    // together.
    if (item->Kind == CDovidLayerOverlayData::kImage) {
        p.x += d.x;
        p.y += d.y;
    } else if (item->Kind == CDovidLayerOverlayData::kFrameRect) {
        p.x0 += d.x;
        p.y0 += d.y;
        p.x1 += d.x;
        p.y1 += d.y;
    } else {
        for (CVector2<double>& q : p.Points) {
            q.x += d.x;
            q.y += d.y;
        }
    }
    layer->Overlay().UpdateMoving(event->View()->Info()->Zoom());
    event->View()->UpdateView();
}

void CDovidEventMouse::PathDragMaterialRotate(double x, double y)
{
    CDovidLayer* layer = ActiveLayerOf(event);
    CDovidLayerOverlayData* item = SelectedMaterial(layer);
    if (!item) return;
    CDovidView* view = event->View();
    const CVector2<double> centre = item->GetCenterCoordinate();
    double cx = 0, cy = 0;
    view->ImageToClient(centre.x, centre.y, cx, cy);
    // The angle is taken about the item's centre in window coordinates. With the centre at
    // (100,100), a move from (200,100) to (200,200) adds 45 degrees, about 0.785. Where atan2
    // jumps at the left side the sum changes by a full turn, which leaves the direction the same.
    double d = std::atan2(y - cy, x - cx) - std::atan2(previous.y - cy, previous.x - cx);
    // In a mirrored view a turn on screen runs the other way in the image.
    if (view->Info()->UseMirror()) d = -d;
    item->prop.rot += d;
    layer->Overlay().UpdateMoving(view->Info()->Zoom());
    view->UpdateView();
}

void CDovidEventMouse::PathDragMaterialHandle()
{
    CAnchorInfo& anchor = event->AnchorInfo();
    if (!anchor.material) return;
    CDovidLayer* layer = ActiveLayerOf(event);
    CDovidLayerOverlayData* item = SelectedMaterial(layer);
    if (!item) return;
    const int h = anchor.handle;
    CDovidLayerOverlayProp& p = item->prop;
    if (item->Kind == CDovidLayerOverlayData::kImage) {
        double mx = 1, my = 1;
        // The factors come from the pointer's absolute position, so they replace the old ones
        // instead of multiplying them.
        item->GetMul(currentImage.x, currentImage.y, &mx, &my);
        // A side handle changes one factor. A corner handle sets both to their mean, so 1.5 and
        // 1.1 become 1.3 for each and the image keeps its proportions.
        if (CAnchorInfo::MaterialAnchorX(h))
            p.mulx = mx;
        else if (CAnchorInfo::MaterialAnchorY(h))
            p.muly = my;
        else if (CAnchorInfo::MaterialAnchorXY(h))
            p.mulx = p.muly = (mx + my) / 2;
    } else if (item->Kind == CDovidLayerOverlayData::kFrameRect) {
        const CVector2<double> d = CanvasDelta();
        // The handles run round the frame from 0 at the (x0, y0) corner: 1 moves y0, 2 is the (x1,
        // y0) corner, 3 moves x1, 4 is the (x1, y1) corner, 5 moves y1, 6 is the (x0, y1) corner
        // and 7 moves x0. A corner therefore appears in two of these tests.
        if (h == 0 || h == 6 || h == 7) p.x0 += d.x;
        if (h == 2 || h == 3 || h == 4) p.x1 += d.x;
        if (h == 0 || h == 1 || h == 2) p.y0 += d.y;
        if (h == 4 || h == 5 || h == 6) p.y1 += d.y;
    } else {
        const CVector2<double> d = CanvasDelta();
        const int n = int(p.Points.size());
        if (n > 0 && h >= 0) {
            if (h < n) {
                p.Points[size_t(h)].x += d.x;
                p.Points[size_t(h)].y += d.y;
            } else {
                // A handle from n upwards is an edge and moves both its ends. With 4 points,
                // handle 7 moves points 3 and 0.
                for (int k : {h % n, (h % n + 1) % n}) {
                    p.Points[size_t(k)].x += d.x;
                    p.Points[size_t(k)].y += d.y;
                }
            }
        }
    }
    layer->Overlay().UpdateMoving(event->View()->Info()->Zoom());
    event->View()->UpdateView();
}

void CDovidEventMouse::PathReleasePen()
{
    if (!penMoving) return;
    // Cleared before the layer test, so the move also ends when the active layer is no longer a
    // pen layer.
    penMoving = false;
    CDovidLayer* layer = ActiveLayerOf(event);
    if (!layer || !layer->IsPen()) return;
    // A drag that returned to its start leaves no undo step. The objects already stand at their
    // new place, so the record needs just the total distance and the selected indexes.
    if (std::hypot(penMoveTotal.x, penMoveTotal.y) != 0)
        event->Undo()->PushUndoPenMove(event->ActiveLayerIndex(), penMoveTotal.x, penMoveTotal.y,
                                       layer->Pen().SelectedIndexes(), "");
}

// A material move or resize goes back to its placement at the press. Vertex, stroke and pressure
// drags merely stop, and an object move loses its offset.
void CDovidEventMouse::PathCancelDrag()
{
    CAnchorInfo& anchor = event->AnchorInfo();
    CDovidLayer* layer = ActiveLayerOf(event);
    CDovidView* view = event->View();
    if (materialMoving || anchor.material) {
        materialMoving = false;
        anchor.material = false;
        if (CDovidLayerOverlayData* item = SelectedMaterial(layer)) {
            item->prop = materialAtPress;
            layer->Overlay().Update();
        }
        view->AddDirty();
        view->UpdateView();
    }
    // A turn was recorded at its press: like the vector edits it stops where it is and undo takes it back.
    materialRotating = false;
    if (anchor.vertexMove || anchor.strokeTransform || anchor.pressureDrag) {
        anchor.vertexMove = anchor.strokeTransform = anchor.pressureDrag = false;
        view->AddDirty();
        view->UpdateView();
    }
    if (anchor.objectMove && layer && layer->IsVector()) {
        anchor.objectMove = false;
        // Zeroed before it is fixed: in the opposite order the dragged distance would become the
        // fixed offset.
        layer->SetMoving(0, 0);
        layer->FixMoving();
        view->AddDirty();
        view->UpdateView();
    }
}

} // namespace vesk
