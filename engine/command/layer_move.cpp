// Layer move and align commands (described in layer_move.h).
#include "engine/command/layer_move.h"

#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/input/edit_record.h"
#include "engine/input/event_mouse.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"

#include <cmath>
#include <string>

namespace vesk {

namespace {

// Halves go towards positive infinity, so 2.5 gives 3 and -2.5 gives -2, where std::lround would
// give -3. The step between neighbouring results is therefore the same on both sides of zero.
int RoundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

// Clears the offset of all layers, not just the selected ones, so a layer that was deselected
// while a move was pending does not keep a stale offset.
void ZeroOffsets(CDovidEngine& e)
{
    for (int i = 0; i < e.LayerCount(); ++i)
        if (CDovidLayer* l = e.LayerAt(i)) l->SetMoving(0, 0);
}

// The pixels and/or the mask an edit of the layer touched are refreshed.
void EditLinked(CDovidView* view, CDovidLayer* layer)
{
    // The two flags are independent: an edit that touched both pixels and mask runs both
    // refreshes, and one that touched neither runs none.
    bool pixels = false;
    bool mask = false;
    layer->OpLinked(pixels, mask);
    if (pixels) CDovidAct::LayerEdit(view, layer);
    if (mask) CDovidAct::LayerMaskEdit(view, layer);
}

// The single selected layer moves by the active layer's rounded offset.
int MoveSingle(CDovidEvent* event, CDovidEngine& e, CDovidLayer* layer, int index, int dx, int dy, bool snap)
{
    // The caller has already read dx and dy from the offsets, so they can be cleared before the
    // content is shifted; otherwise the display would add the live offset to content that has
    // already moved. The early returns below rely on this as well: a refused move leaves no offset
    // behind.
    ZeroOffsets(e);
    if (!layer || layer->HiddenOrLocked()) return 0;
    CDovidView* view = event->View();
    CDovidUndo* undo = event->Undo();
    if (layer->IsVector()) {
        CDovidVectorList& list = layer->Vector().List();
        // This is the active object of the list, not the active layer. Without one, no object
        // moves and no step is recorded.
        CDovidVector* active = list.Get(list.Active());
        if (active) {
            if (!layer->Movable()) return 0;
            int selected = 0;
            for (int i = 0; i < list.Count(); ++i)
                if (list.Selected(i)) ++selected;
            // With an active object but no selected one, no step is pushed and only the refresh
            // below runs.
            if (selected != 0) {
                if (undo) undo->PushUndoVectorMoves(layer, index, dx, dy, "Move Vector");
                const CDovidSystem* system = event->System();
                for (int i = 0; i < list.Count(); ++i) {
                    CDovidVector* v = list.Get(i);
                    // A selected object that is invisible stays where it is.
                    if (!v || !list.Selected(i) || !v->prop.visible) continue;
                    v->MoveOffset(dx, dy);
                    // Snapping comes after MoveOffset, so it corrects the position the object has
                    // reached and not the one it left. Without system settings there is no grid to
                    // pass and the engine's alignment data is used alone.
                    if (snap)
                        v->SnapOffset(e.Align(), system ? &system->grid : nullptr, view->Info()->Zoom(),
                                      e.Dpi());
                    v->UpdateThumb();
                }
            }
            CDovidAct::VectorEdit(event, layer, active);
        }
    } else if (layer->TypeBrush()) {
        // An unmovable brush layer is left as it is without a step, but the function still returns
        // the update flags, unlike the unmovable vector layer above, which returns 0.
        if (layer->Movable()) {
            if (undo) undo->PushUndoLayerMove(layer, index, dx, dy, "Move Layer");
            layer->Move(dx, dy);
            EditLinked(view, layer);
        }
    } else if (layer->IsText()) {
        if (undo) undo->PushUndoLayerMove(layer, index, dx, dy, "Move Text");
        layer->Move(dx, dy);
        CDovidAct::LayerEdit(view, layer);
    } else if (!layer->IsFolder() && layer->HasMask()) {
        // A layer without pixels of its own (an adjustment layer) still carries its mask along.
        if (undo) undo->PushUndoLayerMove(layer, index, dx, dy, "Move Layer");
        layer->Move(dx, dy);
        EditLinked(view, layer);
    }
    // Active folders do not arrive here, because _EventLayerMove_Move sends them to MoveMany.
    return kLayerMoveUpdate;
}

// An active folder or several selected layers: each moves by its own rounded live offset. The record is
// taken first, with every layer's own offset, so that undo puts each back exactly.
int MoveMany(CDovidEvent* event, CDovidEngine& e, CDovidLayer* active)
{
    // A flat list of (index, dx, dy): layers 2 and 4 moved by (5, -3) give {2, 5, -3, 4, 5, -3}.
    // The undo step and the loop below read the same list, so what is recorded is what gets moved.
    std::vector<int32_t> triples;
    for (int i = 0; i < e.LayerCount(); ++i) {
        const CDovidLayer* l = e.LayerAt(i);
        if (!l) continue;
        const int mx = l->MovingX_Int();
        const int my = l->MovingY_Int();
        // A layer whose own offset rounds to (0, 0) is neither recorded nor touched, even if the
        // active layer moves.
        if (mx == 0 && my == 0) continue;
        triples.insert(triples.end(), {i, mx, my});
    }
    if (!triples.empty() && event->Undo()) event->Undo()->PushUndoLayerMoveEach(triples, "Move Layers", true);

    CDovidView* view = event->View();
    // The indexes stay valid throughout because the loop shifts content without adding, removing
    // or reordering layers.
    for (size_t k = 0; k < triples.size(); k += 3) {
        const int index = triples[k];
        const int mx = triples[k + 1];
        const int my = triples[k + 2];
        CDovidLayer* l = e.LayerAt(index);
        if (l->IsVector()) {
            CDovidVectorList& list = l->Vector().List();
            // Here all objects of the layer move, whether selected, visible or not; MoveSingle
            // moves just the selected visible ones.
            for (int i = 0; i < list.Count(); ++i)
                if (CDovidVector* v = list.Get(i)) {
                    v->MoveOffset(mx, my);
                    v->UpdateThumb();
                }
            // The display buffer still shows the objects where the live offset drew them.
            CDovidAct::LayerEdit(view, l, l == active);
        } else if (l->IsFolder()) {
            // A folder has nothing but its mask to shift. The layers inside it move only if they
            // have a triple of their own.
            if (l->HasMask()) {
                l->Move(mx, my);
                CDovidAct::LayerMaskEdit(view, l);
            }
        } else {
            // Raster, pen and text layers, and the mask of any other kind.
            l->Move(mx, my);
            CDovidAct::LayerEdit(view, l, l == active);
        }
    }
    // The offsets are cleared after the loop here, while MoveSingle clears them first; the triples
    // hold copies, so nothing below needs the live values.
    ZeroOffsets(e);
    if (!triples.empty() && active) EditLinked(view, active);
    return kLayerMoveUpdate;
}

// The union of the canvas content rectangles of the listed layers; folders either skipped or counted.
NRECT UnionCanvasRect(const CDovidEngine& e, const std::vector<int>& indexes, bool skipFolders,
                      bool skipHiddenOrLocked)
{
    // If no listed layer passes the filters, this stays as constructed; callers test the result
    // with IsNull before using it.
    NRECT r;
    for (const int i : indexes) {
        const CDovidLayer* l = e.LayerAt(i);
        if (!l || (skipFolders && l->IsFolder()) || (skipHiddenOrLocked && l->HiddenOrLocked())) continue;
        const NRECT c = l->ColoredRectCanvasDetail();
        r.Add(&c);
    }
    return r;
}

} // namespace

void EventLayerMove_Moving(CDovidEvent* event, const CVector2<double>& offset, bool set)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return;
    // Callers such as EventLayerMoveOffset already hold this lock when they get here, so
    // LockDrawing must be able to nest on one thread.
    auto lock = LockDrawing(e);
    auto apply = [&](CDovidLayer* l) {
        if (set)
            l->SetMoving(offset.x, offset.y);
        else
            l->AddMoving(offset.x, offset.y);
    };
    CDovidLayer* active = e->ActiveLayer();
    // When the folder's mask is the edit target, the return keeps the offset away from the rest of
    // the transform set, so the contents stay still while the mask is dragged.
    if (active && active->IsFolder() && active->OpMask()) {
        apply(active);
        return;
    }
    for (const int i : e->TransformIndex(false)) {
        CDovidLayer* l = e->LayerAt(i);
        if (!l) continue;
        apply(l);
        // Called once the new offset is in place, so the layer's vector update works with the
        // current value and not the previous one.
        l->OnUpdateVectorMoving();
    }
}

int _EventLayerMove_Move(CDovidEvent* event, bool snap)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return 0;
    auto lock = LockDrawing(e);
    CDovidAct::EndLiquify(event);
    // An active index the table rejects is treated like no active layer: the offsets are dropped
    // and 0 is returned.
    const int index = e->LayerTable().Valid(e->ActiveIndex()) ? e->ActiveIndex() : -1;
    CDovidLayer* active = index < 0 ? nullptr : e->LayerAt(index);
    if (!active) {
        ZeroOffsets(*e);
        return 0;
    }
    // The active layer decides for the whole selection. An offset of (0.4, -0.5) rounds to (0, 0),
    // so nothing is committed even if another selected layer has a larger offset.
    const int dx = RoundHalfUp(active->MovingFixedX());
    const int dy = RoundHalfUp(active->MovingFixedY());
    // Returns before any offset is cleared, so a pending move can go on accumulating. Callers that
    // want it gone clear the offsets themselves, as EventLayerMove does.
    if (dx == 0 && dy == 0) return kLayerMoveNothing;

    int selected = 0;
    for (int i = 0; i < e->LayerCount(); ++i)
        if (e->LayerTable().Selected(i)) ++selected;
    // A folder goes to MoveMany even when it is the single selected layer. dx and dy are not
    // passed there, since each layer supplies its own offset.
    if (active->IsFolder() || selected >= 2) return MoveMany(event, *e, active);
    return MoveSingle(event, *e, active, index, dx, dy, snap);
}

int EventLayerMove(CDovidEvent* event, bool snap)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    auto lock = LockDrawing(e);
    const int flags = _EventLayerMove_Move(event, snap);
    // Also covers the kLayerMoveNothing result, for which the commit leaves the offsets standing.
    if (e) ZeroOffsets(*e);
    return flags;
}

// Needs no undo step, because a pending move exists only as offsets and has not changed any
// content.
void _EventLayerMove_Reset(CDovidEvent* event)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return;
    auto lock = LockDrawing(e);
    ZeroOffsets(*e);
}

void EventLayerMoveOffset(CDovidEvent* event, int dx, int dy)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return;
    auto lock = LockDrawing(e);
    // Passing true replaces a pending offset instead of adding to it: with (3, 0) pending, a move
    // by (5, 0) shifts the layers by 5, not 8.
    EventLayerMove_Moving(event, CVector2<double>(dx, dy), true);
    _EventLayerMove_Move(event, false);
    ZeroOffsets(*e);
}

void EventLayerMoveOffsetFloating(CDovidEvent* event, int dx, int dy)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return;
    auto lock = LockDrawing(e);
    CDovidViewFloating* floating = event->View()->Floating();
    CDovidEventMouse* mouse = event->Mouse();
    // Turns a pending layer move into its own undo step before the nudge goes to the floating
    // transform, so the two kinds of movement do not mix.
    auto commitPending = [&] {
        if (!mouse->LayerMovingFlag()) return;
        _EventLayerMove_Move(event, false);
        ZeroOffsets(*e);
    };
    auto shift = [&] {
        floating->SetTransformOfsX(floating->TransformOfsX() + dx);
        floating->SetTransformOfsY(floating->TransformOfsY() + dy);
    };
    // An open transform takes precedence over a shown selection, and a selection over the plain
    // layer move.
    if (floating && floating->TransformMode()) {
        commitPending();
        shift();
        return;
    }
    const CDovidSelect* select = e->CurrentSelect();
    if (floating && select && select->ants.Enabled()) {
        // The commit has to come before BeginMovePart, so that the part is taken from layers whose
        // pending offset has already become a real shift.
        commitPending();
        if (!floating->TransformMode()) floating->BeginMovePart(true);
        shift();
        return;
    }
    mouse->layerMoving = true;
    // Adds to the live offset, so three nudges of (1, 0) leave (3, 0) pending. Nothing is
    // committed and no step is recorded here.
    EventLayerMove_Moving(event, CVector2<double>(dx, dy), false);
    // The commit reads the active layer's fixed offset, so it is fixed after each nudge.
    if (CDovidLayer* active = e->ActiveLayer()) active->FixMoving();
}

// Expects dx and dy to hold -rect.x and -rect.y, which bring the block to the canvas origin, and
// adds the rest of the way. On a 100 x 80 canvas, a 20 x 10 block at (30, 40) enters with (-30,
// -40); kind 4 adds (40, 35), giving (10, -5), and the block lands at (40, 35).
void _EventLayerMoveAlign_Align(const CDovidEngine& engine, const NRECT& rect, int& dx, int& dy, int kind)
{
    const int w = engine.Width();
    const int h = engine.Height();
    const int centreX = w / 2 - rect.width / 2;
    const int centreY = h / 2 - rect.height / 2;
    // Negative for a block wider than the canvas, which still makes the right edges meet; the
    // bottom works the same way.
    const int right = w - rect.width;
    const int bottom = h - rect.height;
    // For 0 to 8, kind % 3 picks the column and kind / 3 the row. The left column and the top row
    // add nothing, because the incoming offset already puts the block there.
    switch (kind) {
    case 1:
        dx += centreX;
        break;
    case 2:
        dx += right;
        break;
    case 3:
        dy += centreY;
        break;
    case 4:
        dx += centreX, dy += centreY;
        break;
    case 5:
        dx += right, dy += centreY;
        break;
    case 6:
        dy += bottom;
        break;
    case 7:
        dx += centreX, dy += bottom;
        break;
    case 8:
        dx += right, dy += bottom;
        break;
    default:
        break;
    }
}

void EventLayerMoveAlign(CDovidEvent* event, int kind)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return;
    auto lock = LockDrawing(e);
    // Folders do not count towards the block's bounds, but hidden and locked layers do.
    const NRECT r = UnionCanvasRect(*e, e->SelectedIndex(), true, false);
    if (r.IsNull()) return;
    int dx = -r.x;
    int dy = -r.y;
    _EventLayerMoveAlign_Align(*e, r, dx, dy, kind);
    // All layers get the same offset, so they keep their positions relative to each other.
    EventLayerMove_Moving(event, CVector2<double>(dx, dy), true);
    _EventLayerMove_Move(event, false);
    ZeroOffsets(*e);
}

std::vector<int> CLayerAlignMisc::GetMoveList(CDovidEvent* event, TPos pos, TBase base, TRef ref,
                                              NRECT& reference)
{
    std::vector<int> out;
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return out;
    auto lock = LockDrawing(e);
    std::vector<int> listed;
    for (int i = 0; i < e->LayerCount(); ++i) {
        CDovidLayer* l = e->LayerAt(i);
        if (!l || !e->LayerTable().Selected(i)) continue;
        if (!l->TypeBitmap() && !l->IsText() && !l->IsVector()) continue;
        NRECT c = l->ColoredRectDetail();
        // The rectangle is in layer coordinates, so the layer's offset takes it to the canvas
        // before it joins the union. An empty one is not shifted.
        if (!c.IsNull()) c.Move(l->OfsX(), l->OfsY());
        reference.Add(&c);
        listed.push_back(i);
    }
    // Replaces the union gathered above, which then plays no part in the result.
    if (ref == RefSelection) {
        const CDovidSelect* select = e->CurrentSelect();
        if (select && select->ants.Enabled())
            reference = select->img.ColoredRectDetail();
        else
            reference.Set(0, 0, e->Width(), e->Height());
    }
    for (const int i : listed) {
        const CDovidLayer* l = e->LayerAt(i);
        const NRECT L = l->ColoredRectDetailCached();
        NRECT R = reference;
        // Takes the reference into this layer's coordinates, where L is. With the reference at x
        // 10, width 100, a layer offset of 4 and L at x 20, width 30, R.x is 6. PosLeft gives dx
        // -14, moving the left edge from canvas 24 to 10; PosRight gives 56, moving the right edge
        // from 54 to 110.
        R.Move(-l->OfsX(), -l->OfsY());
        int dx = 0;
        int dy = 0;
        switch (pos) {
        case PosLeft:
            dx = R.x - L.x;
            break;
        case PosCenterH:
            // Each width is halved with integer division on its own, so odd sizes can land half a
            // pixel off the exact centre.
            dx = R.x + R.width / 2 - L.x - L.width / 2;
            break;
        case PosRight:
            dx = (R.x + R.width) - (L.x + L.width);
            break;
        case PosTop:
            dy = R.y - L.y;
            break;
        case PosCenterV:
            dy = R.y + R.height / 2 - L.y - L.height / 2;
            break;
        case PosBottom:
            dy = (R.y + R.height) - (L.y + L.height);
            break;
        default:
            break;
        }
        // Shifts by a further half size so that the layer's centre meets the line. In the example
        // above, PosLeft goes from -14 to -29, which puts the layer at -5 to 25 with its centre on
        // 10. The two centre positions need no correction.
        if (base == BaseCenter) {
            if (pos == PosLeft) dx -= L.width / 2;
            if (pos == PosRight) dx += L.width / 2;
            if (pos == PosTop) dy -= L.height / 2;
            if (pos == PosBottom) dy += L.height / 2;
        }
        out.insert(out.end(), {i, dx, dy});
    }
    return out;
}

int EventLayerAlign(CDovidEvent* event, CLayerAlignMisc::TPos pos, CLayerAlignMisc::TBase base,
                    CLayerAlignMisc::TRef ref)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    auto lock = LockDrawing(e);
    // Must start empty because GetMoveList adds to it. The rectangle it returns is not used here.
    NRECT reference;
    EventLayerMoveEach(event, CLayerAlignMisc::GetMoveList(event, pos, base, ref, reference));
    return 0;
}

int EventLayerMoveEach(CDovidEvent* event, const std::vector<int>& list)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return 0;
    auto lock = LockDrawing(e);
    // The list must consist of whole (index, dx, dy) triples, as GetMoveList builds them. The step
    // is pushed before MoveEach changes the layers.
    if (event->Undo())
        event->Undo()->PushUndoLayerMoveEach(std::vector<int32_t>(list.begin(), list.end()),
                                             "Layer Move Each");
    e->MoveEach(list, false);
    return 0;
}

bool CanLayerMoveAlign(const CDovidEvent* event)
{
    const CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return false;
    auto lock = LockDrawing(e);
    // Here folders count and hidden or locked layers do not, so one selected layer that is neither
    // hidden nor locked and has content enables the entry.
    return !UnionCanvasRect(*e, e->SelectedIndex(), false, true).IsNull();
}

bool CanLayerMoveDetermine(const CDovidEvent* event)
{
    if (!event || !event->LayerMoving()) return false;
    const CDovidViewFloating* floating = event->View() ? event->View()->Floating() : nullptr;
    // With a floating transform open, a pending move can be determined only if that transform is
    // the move of a part.
    return !floating || !floating->TransformMode() || floating->movePart;
}

// Without an event, a view or a floating object there is no transform in the way, and the answer
// is true.
bool CanLayerMove1px(const CDovidEvent* event)
{
    const CDovidViewFloating* floating = event && event->View() ? event->View()->Floating() : nullptr;
    return !floating || !floating->TransformMode() || floating->movePart;
}

void RegisterLayerMoveCommands()
{
    // Works on a copy of the current table and registers it again, so the entries set by other
    // modules are kept.
    CDovidEventCommands table = CDovidEventCommands::Get();
    table.layerMoveMoving = &EventLayerMove_Moving;
    table.layerMove = &EventLayerMove;
    CDovidEventCommands::Register(table);
}

} // namespace vesk
