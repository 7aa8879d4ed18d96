/*
 * Turns a press point and drag into a selection, either of objects in the active vector layer or
 * of whole layers. The object pick narrows in stages: handles inside the band, then the shape
 * under the point, then the nearest handle, each later stage depending on what is selected by
 * then. The layer pick collects its hits before it touches the selection, so a drag that hits
 * nothing changes none. Both take the lock first and end a pending liquify edit before they read
 * the layers.
 */
#include "engine/select/path_select.h"

#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/transform/tile_transform.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/rect.h"

#include <cmath>
#include <vector>

namespace vesk {

namespace {

CDovidLayer* ActiveLayer(CDovidEvent* event)
{
    // Gives null without an engine or with a negative index, so callers test the result before
    // using it.
    CDovidEngine* e = event->Core();
    const int index = event->ActiveLayerIndex();
    return e && index >= 0 ? e->LayerAt(index) : nullptr;
}

// The press point inside an object's shape; strokes, lines and comic guides never match.
bool ShapeContains(const CDovidVector& o, int x, int y)
{
    // An ellipse is tested by its rectangle, so a press in a corner outside the curve still
    // matches.
    switch (o.prop.type) {
    case VectorRect:
    case VectorEllipse:
    case VectorFrameRect:
    case Vector3D:
        return o.rect.Inside(x, y);
    case VectorImage:
    case VectorText:
        return o.RectVertexRect().Inside(x, y);
    case VectorPolygon:
    case VectorFrame:
        return CPoints::InsideOutside(o.points, x, y) == 1;
    default:
        return false;
    }
}

// The active index is held in two places, and both must name the same object.
void SetActive(CDovidVectorList& list, int i)
{
    list.items.active = i;
    list.flags.active = i;
}

// Whether the two rectangles share at least one pixel.
bool Meets(const NRECT& a, const NRECT& b)
{
    // The overlap needs both a width and a height above zero.
    const NRECT m = NRECT::And(&a, &b);
    return m.width > 0 && m.height > 0;
}

} // namespace

bool CanEventPathVertex(CDovidEvent* event)
{
    if (!event) return false;
    auto lock = event->LockDocument();
    const CDovidLayer* layer = ActiveLayer(event);
    return layer && layer->IsVector();
}

void EventPathVertex(CDovidEvent* event, int x, int y, int w, int h, int operation)
{
    if (!event) return;
    auto lock = event->LockDocument();
    CDovidAct::EndLiquify(event);
    if (event->Busy()) return;
    NRECT::Adjust(x, y, w, h);
    CDovidLayer* layer = ActiveLayer(event);
    if (!layer || !layer->IsVector()) return;
    CDovidVectorList& list = layer->Vector().List();
    const int n = list.Count();
    if (n == 0) return;
    // A new selection clears the old one only if some object is visible; with all hidden, the old
    // selection stays.
    if (operation == 0) {
        bool visible = false;
        for (int i = 0; i < n && !visible; ++i)
            visible = list.Get(i)->prop.visible != 0;
        if (!visible) return;
        for (int i = 0; i < n; ++i)
            list.SetSelected(i, false);
    }
    auto anySelected = [&] {
        for (int i = 0; i < n; ++i)
            if (list.Selected(i)) return true;
        return false;
    };

    // Rectangle pass, topmost first: every object with a handle inside the band (its later handles are not
    // looked at), measuring on the way which handle lies nearest to the band's centre.
    const NRECT band(x, y, w, h);
    const double cx = x + w / 2.0, cy = y + h / 2.0;
    // Index 0 is a valid fallback because an empty list has already returned.
    int nearest = 0;
    double nearestDistance = 999999;
    for (int i = n - 1; i >= 0; --i) {
        const std::vector<CVector2<double>> handles = list.Get(i)->Anchor2();
        bool inside = false;
        for (const CVector2<double>& p : handles) {
            const double d = std::hypot(p.x - cx, p.y - cy);
            // The strict comparison keeps the first handle found on a tie, which is the one on the
            // higher index.
            if (d < nearestDistance) {
                nearestDistance = d;
                nearest = i;
            }
            // The casts cut towards zero, so a handle at 12.9 is tested as 12.
            if (band.Inside(int(p.x), int(p.y))) {
                inside = true;
                break;
            }
        }
        if (!inside) continue;
        // Only operation 2 can switch an object off, and one switched off is not made active.
        const bool on = operation == 2 ? !list.Selected(i) : true;
        list.SetSelected(i, on);
        if (on) SetActive(list, i);
        list.NormalizeSelection();
    }
    // Adding goes on to the point pass even when something is selected; the other operations stop
    // here.
    if (anySelected() && operation != 1) return;

    // Point pass: the topmost object whose shape holds the press point.
    for (int i = n - 1; i >= 0; --i) {
        if (!ShapeContains(*list.Get(i), x, y)) continue;
        list.SetSelected(i, true);
        SetActive(list, i);
        list.NormalizeSelection();
        break;
    }
    // An earlier selection also counts, so adding falls back to the nearest handle only when
    // nothing at all is selected.
    if (anySelected()) return;
    list.SelectOnly(nearest);
}

bool CanEventPathLayerSelect(CDovidEvent*)
{
    return true;
}

int32_t EventPathLayerSelect(CDovidEvent* event, int x, int y, int w, int h, int operation)
{
    if (!event) return 1;
    auto lock = event->LockDocument();
    CDovidAct::EndLiquify(event);
    CDovidEngine* e = event->Core();
    if (!e) return 1;
    // A click picks the layer under the point; the rubber band is always offered for a drag.
    if (w == 0 && h == 0) return event->SetLayerActive(x + w, y + h, true) | 1;
    NRECT::Adjust(x, y, w, h);
    // A straight drag has one zero side, which would meet nothing; 40 by 0 becomes 40 by 1.
    const NRECT band(x, y, w == 0 ? 1 : w, h == 0 ? 1 : h);
    std::vector<int> hit;
    for (int i = 0; i < e->LayerCount(); ++i) {
        const CDovidLayer* l = e->LayerAt(i);
        if (!l || !l->Prop().Visible || !(l->TypeBitmap() || l->IsText())) continue;
        if (!Meets(l->ColoredRectCanvas(), band) || !Meets(l->ColoredRectCanvasDetail(), band)) continue;
        hit.push_back(i);
    }
    // Reported before the early return, so a miss is recorded too.
    event->SetLayerPicked(!hit.empty());
    if (hit.empty()) return 1;
    CDovidLayerTable& table = e->LayerTable();
    // A new selection is the collected layers alone: the active layer is not put back in between.
    if (operation == 0) table.ClearSelected();
    for (int i : hit) {
        // Operations 0 and 1 pass true here, 2 passes false.
        table.SetSelected(i, operation != 2);
        table.NormalizeSelection();
    }
    return 1;
}

void RegisterPathSelectCommands()
{
    // Starts from the registered table, so registering it again keeps the entries not set here.
    CDovidEventCommands table = CDovidEventCommands::Get();
    table.canPathVertex = [](CDovidEvent* e) { return CanEventPathVertex(e); };
    table.pathVertex = [](CDovidEvent* e, int x, int y, int w, int h, int op) -> int32_t {
        EventPathVertex(e, x, y, w, h, op);
        return 0;
    };
    table.canPathLayerSelect = [](CDovidEvent* e) { return CanEventPathLayerSelect(e); };
    table.pathLayerSelect = [](CDovidEvent* e, int x, int y, int w, int h, int op) -> int32_t {
        return EventPathLayerSelect(e, x, y, w, h, op);
    };
    CDovidEventCommands::Register(table);
}

} // namespace vesk
