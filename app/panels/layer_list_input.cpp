// The input side of the layer panel: eye clicks and drags, folder toggles, activation and selection,
// thumbnail and link hits, the thumbnail mark, and drag and drop of rows.
#include <QScrollBar>

#include <cmath>
#include <cstdlib>

#include "app/panels/layer_list.h"
#include "app/panels/panel_frame.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/base/update_flags.h"
#include "engine/command/layer_order.h"
#include "engine/command/layer_property.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "vesk/core/key_state.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/image_view.h"

namespace vesk {

namespace {

constexpr uint64_t kQtKeyShift = 0x01000020;
constexpr uint64_t kQtKeyControl = 0x01000021;
constexpr uint64_t kQtKeyAlt = 0x01000023;
constexpr uint64_t kKeySpace = 32;

// Animation() can be null, so the pointer is tested before it is asked for its state; an engine
// without an animation counts as not showing onion frames.
bool OnionPlay(const CDovidEngine* e)
{
    const CDovidEngineAnimation* a = e->Animation();
    return a && a->Enabled() && a->ShowOnion();
}

bool AnimationMode(const CDovidEngine* e)
{
    return e->Animation() && e->Animation()->Enabled();
}

// The canvas rectangle a visibility change of the layer repaints.
NRECT VisibleDirty(const CDovidEngine* e, const CDovidLayer* layer)
{
    // Layers with overlays, or with a frame count other than one (zero included), take the whole
    // canvas; the rest need just their own coloured rectangle.
    if (layer->Overlay().Count() > 0 || layer->FrameNum() != 1) return NRECT(0, 0, e->Width(), e->Height());
    return layer->ColoredRectCanvas();
}

} // namespace

// With Command and Shift held together, this test and the two below are all false, so that
// combination belongs to none of the three modes.
bool CDovidViewLayer::KeyActiving()
{
    return !ModifierKeydown(ModifierKeyCommand) && !ModifierKeydown(ModifierKeyShift);
}

bool CDovidViewLayer::KeyMultiSelecting()
{
    return ModifierKeydown(ModifierKeyShift) && !ModifierKeydown(ModifierKeyCommand);
}

bool CDovidViewLayer::KeyInvertSelecting()
{
    return ModifierKeydown(ModifierKeyCommand) && !ModifierKeydown(ModifierKeyShift);
}

int CDovidViewLayer::Convert(int v, double r)
{
    return CDovid::MagInt(v, r);
}

// The tests run from left to right and each relies on the one before. If S returned its argument
// unchanged and the row had no indentation, x 0 to 19 would be the eye, 20 to 65 a folder's icon
// (20 + 5 + 41 = 66) and the rest region 3. A layer that is not a folder has no region 2.
int CDovidViewLayer::CurrentRegion(CDovidView* view) const
{
    const int pos = CurrentPos(view);
    if (pos < 0) return -1;
    const int x0 = IndentOfs(view, pos);
    if (pointerX < x0) return 4;
    if (pointerX < x0 + S(20)) return 0;
    const CDovidLayer* layer = view->Core()->LayerAt(AbsIndex(view, pos));
    if (layer && layer->IsFolder() && pointerX < x0 + S(20) + S(20) / 4 + S(41)) return 2;
    return 3;
}

// The mark is rebuilt from nothing on each call and exists while Control is held over a thumbnail
// or mask. The mask is tested second, so it would win if the two rectangles overlapped.
void CDovidViewLayer::UpdateThumbIndex(CDovidView* view, int pos)
{
    thumbMark = -1;
    thumbMarkKind = 0;
    if (!IsKeydown(kQtKeyControl) || pos == -1) return;
    if (thumbRect.Inside(pointerX, pointerY)) {
        thumbMark = pos;
        thumbMarkKind = 0;
    }
    const CDovidLayer* layer = view && view->Core() ? view->Core()->LayerAt(AbsIndex(view, pos)) : nullptr;
    if (layer && layer->HasMask() && maskRect.Inside(pointerX, pointerY)) {
        thumbMark = pos;
        thumbMarkKind = 1;
    }
}

// Repeats the thumbnail test at the last pointer position, so that pressing Control over a resting
// mouse already shows the mark. The key itself is polled in UpdateThumbIndex.
void CDovidViewLayer::OnKeyDown(CDovidView* view)
{
    UpdateThumbIndex(view, CurrentPos(view));
}

// Releasing whichever key clears the mark; if Control is still down, the next mouse move sets it
// again.
void CDovidViewLayer::OnKeyUp()
{
    thumbMark = -1;
    thumbMarkKind = 0;
}

int CDovidViewLayer::OnMouseMove(CDovidView* view, int x, int y)
{
    const int oldY = pointerY;
    // Widget coordinates become panel pixels here, because the hit rectangles and S() use that
    // unit. The old y is kept first, as the Space scroll below works on the difference.
    pointerX = Convert(x, ratio);
    pointerY = Convert(y, ratio);
    hoverPos = CurrentPos(view);
    if (spaceScroll) {
        if (barV) {
            // The list follows the pointer: with the bar at 50 and a move from y 100 up to y 90,
            // the new position is 100 + 50 - 90 = 60.
            SetScrollBarPos(barV, oldY + ScrollBarPos(barV) - pointerY);
            if (ScrollBarPos(barV) != 0) savedScroll = ScrollBarPos(barV);
        }
        // While scrolling, nothing below runs, so the eye drag, the folder preview and the
        // thumbnail mark keep their state.
        return 0;
    }
    CDovidEngine* e = view ? view->Core() : nullptr;
    int result = 0;
    if (eyeDrag && e && hoverPos >= 0) {
        const int abs = AbsIndex(view, hoverPos);
        CDovidLayer* layer = e->LayerAt(abs);
        // Each layer changes once per drag, to the opposite of its state at the press, so passing
        // back over a row does not flip it again. An index of -1 turns into a huge size_t and
        // fails the bound check.
        if (layer && size_t(abs) < visited.size() && !visited[size_t(abs)]) {
            layer->SetVisible(!visibleAtPress[size_t(abs)]);
            visited[size_t(abs)] = true;
            result = DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R;
            if (OnionPlay(e)) result |= DOVID_UPDATE_ONIONPLAY;
        }
    }
    folderPreview = CurrentRegion(view) == 2 ? AbsIndex(view, hoverPos) : -1;
    UpdateThumbIndex(view, hoverPos);
    return result;
}

// The press is resolved in order: a swallowed press, a Space scroll, the eye column, then the rest
// of the row. The first two return before the panel is redrawn; the others end in UpdateView and
// return refresh flags for the host.
int CDovidViewLayer::OnMouseDown(QPainter* painter, CDovidEvent* event, int x, int y, int button,
                                 CDovidViewLayerEvent* result)
{
    pressX = Convert(x, ratio);
    pressY = Convert(y, ratio);
    pressed = 1;
    // Reset ahead of the early returns, so the host does not read a request left over from an
    // earlier press.
    if (result) *result = CDovidViewLayerEvent();
    // OnDoubleClick sets this flag. The dropped press also takes back pressed, and the one after
    // it works normally.
    if (swallowNext) {
        swallowNext = 0;
        pressed = 0;
        return 0;
    }
    if (IsKeydown(kKeySpace)) {
        spaceScroll = 1;
        return 0;
    }
    CDovidView* view = event ? event->View() : nullptr;
    CDovidEngine* e = view ? view->Core() : nullptr;
    std::vector<CDovidLayer*> layers;
    std::vector<int> indices;
    LayerList(view, layers, indices);
    const int pos = e ? CurrentPos(view) : -1;
    int flags = 0;
    bool folderToggled = false;
    if (button == 1 && pos != -1) {
        const int abs = indices[size_t(pos)];
        CDovidLayer* layer = layers[size_t(pos)];
        const int d = pressX - IndentOfs(view, pos);
        if (d >= 0 && d < S(20) && !IsKeydown(kQtKeyAlt)) {
            flags = DOVID_UPDATE_NAVI_R;
            // The undo step has to precede the first SetVisible, which alters the state it is
            // there to keep. A missing settings object counts as undo switched on.
            if (!e->System() || e->System()->undoLayerVisible)
                EventBeforeChangeLayerVisible(e, event->Undo());
            NRECT dirty;
            // Shift flips all layers except the pressed one and leaves eyeDrag unset, so moving on
            // over other eyes changes nothing more.
            if (IsKeydown(kQtKeyShift)) {
                for (int i = 0; i < e->LayerCount(); ++i)
                    if (i != abs) e->LayerAt(i)->SetVisible(!e->LayerAt(i)->Visible());
                dirty = NRECT(0, 0, e->Width(), e->Height());
            } else {
                const size_t n = size_t(e->LayerCount());
                // Both lists are indexed by absolute layer index, not by row. The pressed layer is
                // marked visited at once, otherwise the first move within its row would handle it
                // again.
                visibleAtPress.assign(n, false);
                visited.assign(n, false);
                for (size_t i = 0; i < n; ++i)
                    visibleAtPress[i] = e->LayerAt(int(i))->Visible();
                visited[size_t(abs)] = true;
                eyeDrag = 1;
                const bool v = layer->Visible();
                const std::vector<int> selected = e->SelectedIndexSimple();
                const bool amongSelected = std::find(selected.begin(), selected.end(), abs) != selected.end();
                // The selected layers all take the pressed layer's new state instead of flipping
                // one by one: if a visible layer is pressed and another selected one is hidden,
                // both end up hidden.
                if (amongSelected && selected.size() > 1) {
                    for (int i : selected)
                        if (CDovidLayer* l = e->LayerAt(i)) {
                            l->SetVisible(!v);
                            {
                                const NRECT r = VisibleDirty(e, l);
                                dirty.Add(&r);
                            }
                        }
                } else {
                    layer->SetVisible(!v);
                    dirty = VisibleDirty(e, layer);
                }
                e->Edit();
            }
            if (OnionPlay(e)) {
                flags = DOVID_UPDATE_ONIONPLAY | DOVID_UPDATE_NAVI_R;
                e->Animation()->UpdateOnion(e->ActiveIndex());
            }
            view->AddDirty(&dirty);
        } else {
            const bool command = ModifierKeydown(ModifierKeyCommand),
                       shift = ModifierKeydown(ModifierKeyShift);
            const bool plusZone = pressX >= PlusLeft() && pressX < PlusLeft() + PlusWidth();
            // A branch that uses up the press clears inRow, which keeps the later ones from also
            // activating the layer or starting a drag.
            bool inRow = d >= 0;
            if (!command && !shift && inRow && layer->IsFolder() && d - S(20) < S(41)) {
                layer->SetOpenFolder(!layer->OpenFolder());
                // Opening or closing the folder changes the flattened list, so the row under the
                // pointer must be looked up again. The pos and indices taken above still describe
                // the old list.
                hoverPos = CurrentPos(view);
                flags = DOVID_UPDATE_LAYER_R;
                inRow = false;
                folderToggled = true;
            }
            if (shift && !command && inRow && !plusZone) {
                if (result) {
                    result->kind = 4;
                    result->index = abs;
                }
                flags |= DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_OBJECT_R;
                inRow = false;
            }
            if (command && !shift && inRow) {
                if (result) {
                    result->kind = 5;
                    result->index = abs;
                }
                flags |= DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_OBJECT_R;
            }
            if (plusZone && result) {
                result->index = -1;
                if (!IsKeydown(kQtKeyShift) && !IsKeydown(kQtKeyControl)) {
                    result->kind = 5;
                    result->index = abs;
                }
            }
            if (!command && !shift && inRow) {
                const std::vector<int> selected = e->SelectedIndexSimple();
                const bool isSelected = std::find(selected.begin(), selected.end(), abs) != selected.end();
                // False just for a press on the active layer with fewer than two layers selected,
                // where there is nothing to activate.
                const bool several = selected.size() >= 2 || abs != e->ActiveIndex();
                // The span from PlusLeft up to GearLeft is left out, so a press on the plus icon
                // toggles the selection flag without changing the active layer.
                if (several && (pressX < PlusLeft() || pressX >= GearLeft())) {
                    CWaitCursorScope wait;
                    deferredActive = -1;
                    // Pressing one of several selected layers postpones activation to the release,
                    // since the press may begin a drag. With layers 2 and 4 selected, pressing 3
                    // activates it at once, while pressing 4 only stores it in deferredActive.
                    if (selected.size() == 1 || !isSelected)
                        e->SetActive(abs);
                    else
                        deferredActive = abs;
                    if (e->SoloMode() || AnimationMode(e)) flags |= DOVID_UPDATE_CHILD_R;
                }
                const bool inThumb = thumbRect.Inside(pressX, pressY);
                const bool inMask = maskRect.Inside(pressX, pressY);
                // A folder's mask area switches back and forth between layer and mask as the
                // target; on other layers the thumbnail picks the layer and the mask area picks
                // the mask.
                if (layer->IsFolder()) {
                    if (inMask) {
                        if (layer->OpLayer())
                            EventLayerOp(event, abs, CDovidLayerProp::kOpMask, "Mask Activated");
                        else
                            EventLayerOp(event, abs, CDovidLayerProp::kOpLayer, "Layer Activated");
                    }
                } else if (inThumb) {
                    EventLayerOp(event, abs, CDovidLayerProp::kOpLayer, "Layer Activated");
                } else if (inMask) {
                    EventLayerOp(event, abs, CDovidLayerProp::kOpMask, "Mask Activated");
                }
                if (linkRect.Inside(pressX, pressY)) EventLayerMaskLink(event, abs, "LayerMask Link Changed");
                // Arms the drag. InsertPos reports no target while dragSource is -1, so a release
                // can move a layer only after passing here.
                dragSource = abs;
                pressedPos = pos;
                dragActive = 1;
            }
            // Comes last, so a marked thumbnail replaces a kind set above. thumbMark is a list
            // position and must be turned into an absolute index for the host.
            if (thumbMark != -1) {
                if (result) {
                    result->kind = IsKeydown(kQtKeyShift) ? 7 : 6;
                    result->markIndex = AbsIndex(view, thumbMark);
                    result->markKind = thumbMarkKind;
                }
                flags |= DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_OBJECT_R;
            }
        }
    } else if (button == 2 && pos != -1 && e->SelectedIndexSimple().size() == 1) {
        // The host's context menu acts on the layer under the pointer.
        CWaitCursorScope wait;
        // Reached only with exactly one layer selected, so a selection of several survives the
        // press.
        e->SetActive(indices[size_t(pos)]);
    }
    int out = flags | DOVID_UPDATE_LAYER | DOVID_UPDATE_OBJECT_R;
    if (!folderToggled) out |= DOVID_UPDATE_CHILD;
    if (e && AnimationMode(e)) out |= DOVID_UPDATE_NAVI_R;
    UpdateView(painter, event, view);
    return out;
}

int CDovidViewLayer::InsertPos(CDovidView* view, const std::vector<int>& indices, int* rowPos,
                               TDestType* kind) const
{
    if (rowPos) *rowPos = -1;
    if (kind) *kind = DestAbove;
    if (dragSource == -1 || pointerY < 0 || pointerY >= panel->Height()) return -1;
    int a = 0;
    if (CurrentPos(view, &a) == -1) return -1;
    const int h = S(40);
    const int64_t q = (int64_t(pointerY) + BarPosY()) / h;
    if (q < 0 || int64_t(indices.size()) < q) return -1;
    // Rows are drawn from the top but the list runs bottom first, hence the reversal: with five
    // entries and q = 1, the row is 5 - 1 - 1 = 3.
    const int row = int(int64_t(indices.size()) - q - 1);
    TDestType k = DestAbove;
    // For a row height of 40, offsets 0 to 12 mean above, 13 to 26 into, 27 to 32 below and 33 to
    // 39 bottom.
    if (a < h / 3)
        k = DestAbove;
    else if (a <= (h / 3) * 2)
        k = DestInto;
    else if (a > (h / 3) * 2 + h / 6)
        k = DestBottom;
    else
        k = DestBelow;
    if (rowPos) *rowPos = row;
    if (kind) *kind = k;
    // Dropping above row 3 inserts at position 4; the other kinds use the row's own position.
    return k == DestAbove ? row + 1 : row;
}

bool CDovidViewLayer::GetInsertIndex(CDovidEvent* event, int* insertPos, int* destination, TDestType* kind,
                                     int* parent) const
{
    int ip = -1, dst = -1, par = -1, row = -1;
    TDestType k = DestAbove;
    // All exits pass through here, so the outputs are written on failure too, and each pointer may
    // be null.
    const auto done = [&](bool ok) {
        if (insertPos) *insertPos = ip;
        if (destination) *destination = dst;
        if (kind) *kind = k;
        if (parent) *parent = par;
        return ok;
    };
    CDovidView* view = event ? event->View() : nullptr;
    CDovidEngine* e = view ? view->Core() : nullptr;
    if (e == nullptr) return done(false);
    std::vector<CDovidLayer*> layers;
    std::vector<int> indices;
    LayerList(view, layers, indices);
    ip = InsertPos(view, indices, &row, &k);
    if (ip == -1) return done(false);
    dst = e->LayerIndexAbs(indices, ip);
    const int b = e->LayerIndexAbs(indices, row);
    bool closedTarget = false;
    if (k != DestInto) {
        const CDovidLayer* d = e->LayerAt(dst);
        // A move never lands among a closed folder's hidden contents.
        if (d && d->IsFolder() && !d->OpenFolder()) {
            // The new index is one past the next visible entry below. If that entry is layer 2 and
            // the closed folder is layer 5, the drop goes to 3, beneath the hidden layers 3 and 4.
            dst = ip == 0 ? 0 : e->LayerIndexAbs(indices, ip - 1) + 1;
            closedTarget = k != DestAbove;
        }
    }
    const CDovidLayer* upper = b < e->LayerCount() ? e->LayerAt(b) : nullptr;
    const CDovidLayer* lower = b > 0 ? e->LayerAt(b - 1) : nullptr;
    // Below a closed folder the neighbour under the drop is the layer under its hidden contents, so that
    // the parent is not taken from them either.
    if (closedTarget) lower = dst > 0 ? e->LayerAt(dst - 1) : nullptr;
    if (b < 0 && (k == DestAbove || k == DestInto)) return done(true);
    // Below and bottom differ at a folder's edge. If the row's parent is 7 and the layer under it
    // has parent 3, DestBelow stays in 7 while DestBottom takes 3 and so leaves the folder.
    // DestAbove keeps the parent at -1.
    if (k == DestBelow || k == DestBottom) {
        if (lower) par = lower->ParentID();
        if (k == DestBelow) {
            if (upper && lower && upper->ParentID() != lower->ParentID()) par = upper->ParentID();
            if (b == 0 && upper) par = upper->ParentID();
        }
    }
    if (k == DestInto && upper) {
        if (par == -1 && lower && upper->ParentID() != lower->ParentID()) par = upper->ParentID();
        if (upper->IsFolder()) par = upper->ID();
    }
    return done(true);
}

bool CDovidViewLayer::CanInsert(CDovidView* view, int destination, int source, int parent) const
{
    // Vertical travel under half a row counts as a click, not a move. The engine then decides
    // whether the target is allowed.
    if (std::abs(pointerY - pressY) < S(40) / 2) return false;
    CDovidEngine* e = view ? view->Core() : nullptr;
    return e && e->CanLayerInsert(destination, source, parent);
}

int CDovidViewLayer::OnMouseUp(QPainter*, CDovidEvent* event, int x, int y, int, CDovidViewLayerEvent* result)
{
    // Only the release's x is used; the drop row comes from pointerY as the last move left it.
    const int upX = Convert(x, ratio);
    (void)Convert(y, ratio);
    if (result) *result = CDovidViewLayerEvent();
    CDovidView* view = event ? event->View() : nullptr;
    CDovidEngine* e = view ? view->Core() : nullptr;
    int out = 0;
    int insertPos = -1, destination = -1, parent = -1;
    TDestType kind = DestAbove;
    // Success implies an armed drag and a non-null engine, so e is used inside without a test.
    if (GetInsertIndex(event, &insertPos, &destination, &kind, &parent)) {
        bool moved = false;
        if (CanInsert(view, destination, dragSource, parent)) {
            out = EventLayerInsert(event, destination, dragSource, parent);
            if (result) result->kind = 8;
            lastInsert[0] = dragSource;
            lastInsert[1] = destination;
            lastInsert[2] = kind;
            lastInsert[3] = parent;
            moved = true;
        }
        // The postponed activation happens only if no layer was moved, that is, when the press
        // turned out to be a plain click.
        if (!moved && upX < PlusLeft() && deferredActive != -1) {
            e->SetActive(deferredActive);
            out |= DOVID_UPDATE_CHILD;
        }
    }
    deferredActive = -1;
    if (upX >= GearLeft() && e && CurrentPos(view) != -1 && result) {
        result->kind = 3;
        // Read after a postponed SetActive, so the popup gets the layer that is active now.
        result->index = e->LayerCount() > 0 ? e->ActiveIndex() : -1;
    }
    // Cleared whatever the release did, or a later move would go on scrolling or toggling eyes.
    dragSource = -1;
    dragActive = 0;
    pressed = 0;
    eyeDrag = 0;
    spaceScroll = 0;
    return out;
}

int CDovidViewLayer::OnDoubleClick(QPainter* painter, CDovidEvent* event)
{
    swallowNext = 1;
    CDovidView* view = event ? event->View() : nullptr;
    if (CurrentRegion(view) == 3 && !IsKeydown(kQtKeyAlt)) {
        const int pos = CurrentPos(view);
        const int abs = AbsIndex(view, pos);
        const CDovidLayer* layer = abs >= 0 ? view->Core()->LayerAt(abs) : nullptr;
        if (layer == nullptr) return -1;
        // The hit areas count only for a layer with a mask; without one, a double click on the
        // thumbnail returns the layer's index like the rest of the row.
        const bool onHit =
            layer->HasMask() && (thumbRect.Inside(pointerX, pointerY) ||
                                 maskRect.Inside(pointerX, pointerY) || linkRect.Inside(pointerX, pointerY));
        if (!onHit) return abs;
    }
    // The replayed press finds the flag set and only clears it again.
    CDovidViewLayerEvent ignored;
    const double back = CDovid::UIMag() * ratio;
    OnMouseDown(painter, event, int(std::lround(pointerX / back)), int(std::lround(pointerY / back)), 1,
                &ignored);
    return -1;
}

} // namespace vesk
