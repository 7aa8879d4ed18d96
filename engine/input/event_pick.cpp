// What lies under the pointer: the layer a click picks (with the material and vector object under it), the
// text the text tool can edit or add, the material and selection value at the pointer, and the colour
// the eyedropper takes. Every search answers "nothing" (0, false, -1, an empty list) when no layer,
// object, material or colour qualifies, and tests indices against the layer and object counts first.
#include "engine/base/update_flags.h"
#include "engine/input/event.h"

#include "engine/base/select.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/tool_state.h"
#include "engine/input/event_mouse.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/text_part.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/layer/vector_render.h"
#include "engine/undo/undo_act.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/key_state.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/tile_image.h"

#include <cmath>

namespace vesk {

namespace {

// Whether the canvas point lies in the rectangle (pixel (x, y) covers [x, x + 1) x [y, y + 1)).
bool Contains(const NRECT& r, const CVector2<double>& p)
{
    // The right and bottom edges are summed in double, so a large origin plus size cannot overflow
    // an integer. A rectangle without width or height holds no point, because p.x >= r.x and p.x <
    // r.x cannot both be true.
    return p.x >= r.x && p.x < double(r.x) + r.width && p.y >= r.y && p.y < double(r.y) + r.height;
}

// The view itself must exist; only a missing floating object is tolerated and counts as inactive.
bool FloatingActive(const CDovidView* view)
{
    return view->Floating() && view->Floating()->Active();
}

// The visible, unlocked layer is a text layer whose text box holds the point.
bool TextLayerAt(const CDovidLayer* layer, const CVector2<double>& p)
{
    return layer && layer->IsText() && layer->Visible() && !layer->Locked() &&
           Contains(layer->Text().Rect(layer->Img32()), p);
}

} // namespace

// Layer pick

std::vector<int> CDovidEvent::ExistsLayerIndex(int x, int y) const
{
    std::vector<int> out;
    const CDovidEngine* e = Core();
    // Takes no lock itself; SetLayerActive calls it with the document lock already held. Without a
    // control the draft option counts as off.
    if (e) e->PixelGetExist(x, y, control ? control->pathIgnoreDraft : false, out);
    return out;
}

// Picks the first entry of ExistsLayerIndex, then narrows the pick to the overlay item and the
// vector object under the same point. The return value is the set of update flags for the caller,
// or 0 when nothing was picked.
int32_t CDovidEvent::SetLayerActive(int x, int y, bool toggle)
{
    auto lock = LockDocument();
    CDovidEngine* e = Core();
    if (!e) return 0;
    std::vector<int> found = ExistsLayerIndex(x, y);
    const CDovidEngineAnimation* anime = e->Animation();
    // In an animation with the same-frame option, only layers whose root folder is also the active
    // layer's stay candidates. With no active layer or no root folder, `same` stays empty, so the
    // swap below turns the click into a miss.
    if (anime && anime->Enabled() && control && control->pathSameFrame && !found.empty()) {
        const int active = ActiveLayerIndex();
        const CDovidLayer* root = active >= 0 ? e->FindRootFolderByIDFast(e->LayerAt(active)->ID()) : nullptr;
        std::vector<int> same;
        if (root) {
            for (const int i : found) {
                const CDovidLayer* r = e->FindRootFolderByIDFast(e->LayerAt(i)->ID());
                if (r && r->ID() == root->ID()) same.push_back(i);
            }
        }
        found.swap(same);
    }
    if (found.empty()) {
        layerPicked = false;
        return 0;
    }
    const int wait = BeginWaitCursor();
    const int picked = found.front();
    // A pending layer move is closed before the active layer changes; picking the layer that is
    // already active leaves it alone.
    if (e->LayerCount() == 0 || picked != e->ActiveIndex()) mouse->OnLayerMoveDone();
    CDovidLayerTable& table = e->LayerTable();
    // Toggling a selected layer only removes it from the selection and does not make it active. A
    // toggle on an unselected layer behaves like a plain click.
    if (toggle && table.Selected(picked)) {
        table.SetSelected(picked, false);
        table.NormalizeSelection();
    } else {
        e->SetActive(picked);
    }
    layerPicked = true;

    // The active index is read again because it need not equal `picked`: after a toggle that
    // deselects, the active layer may be a different one.
    CDovidLayer* layer = ActiveLayerIndex() >= 0 ? e->LayerAt(ActiveLayerIndex()) : nullptr;
    if (layer && layer->Overlay().Exists()) {
        CDovidLayerOverlay& overlay = layer->Overlay();
        int item = -1;
        overlay.GetPixel(x, y, &item);
        // item keeps its -1 when no overlay item is reported, so the range test must come before
        // the selection is changed.
        if (item >= 0 && item < overlay.Count()) overlay.items.SelectOnly(item, overlay.flags);
    }
    if (layer && layer->IsVector()) {
        CDovidVectorList& list = layer->Vector().List();
        // One row as wide as the document, reused for every object: canvas row y lands on its row 0.
        // The setup is the document's own pixel query's, so that the object chosen is one whose pixel made
        // the layer pickable.
        bool sized = false;
        CImageTile32 row(e->Width(), 1, &sized);
        CRenderVectorInfo info;
        info.translateY = -y;
        info.aa = layer->AA();
        info.hideGuides = 1;
        // Objects are tried from the highest index down and the first hit ends the search, so
        // where two overlap the later one in the list is selected. If the row image could not be
        // set up, the loop starts at -1 and no object is tried.
        for (int i = sized ? list.Count() - 1 : -1; i >= 0; --i) {
            CDovidVector* object = list.Get(i);
            if (!object || !object->prop.visible) continue;
            // The row still holds the previous object's pixels; without this clear, an object
            // tried earlier could make a later one look hit.
            row.Clear();
            object->RenderObject(&row, &info, 0);
            const int px = x - layer->OfsX();
            if (px >= 0 && px < row.width && row.PixelGet(px, 0).a != 0) {
                list.SelectOnly(i);
                list.NormalizeSelection();
                break;
            }
        }
    }
    // Both early returns lie before BeginWaitCursor, so this one call is enough to pair with it. A
    // new return in between would have to end the wait cursor too.
    EndWaitCursor(wait);
    return DOVID_UPDATE_LAYERACTIVE | DOVID_UPDATE_CHILD_R | DOVID_UPDATE_OBJECT;
}

int32_t CDovidEvent::SetLayerActive(bool toggle)
{
    // The position of the press is used, not the current one, so pointer movement since the press
    // does not change which layer is picked.
    const CVector2<double> p = mouse->PressImage();
    return SetLayerActive(int(p.x), int(p.y), toggle);
}

// Text

bool CDovidEvent::CanEditTextVector(int& layerIndex, int& objectIndex, bool activate)
{
    auto lock = LockDocument();
    CDovidEngine* e = Core();
    const CDovidTool* tool = Tool();
    if (!e || !tool || !tool->IsText() || FloatingActive(view) || IsKeydown(kKeySpace)) return false;
    const CVector2<double> p = mouse->CurrentImage();
    // Layers are searched from the highest index down, but the objects within a layer from 0 up,
    // and the first match wins. layerIndex and objectIndex are written only on a match, so callers
    // must not read them after false.
    for (int i = e->LayerCount() - 1; i >= 0; --i) {
        const CDovidLayer* layer = e->LayerAt(i);
        if (!layer || !layer->IsVector() || !layer->Visible() || layer->Locked()) continue;
        const CDovidVectorList& list = layer->Vector().List();
        for (int j = 0; j < list.Count(); ++j) {
            const CDovidVector* object = list.Get(j);
            if (!object || !object->prop.visible || object->prop.type != VectorText) continue;
            // The region rectangle decides, not the drawn pixels, so a click in the gap between
            // two letters still finds the text.
            if (!Contains(object->RegionRect(), p)) continue;
            if (activate) e->SetActive(i);
            layerIndex = i;
            objectIndex = j;
            return true;
        }
    }
    return false;
}

bool CDovidEvent::CanEditTextLayer(int& layerIndex) const
{
    auto lock = LockDocument();
    const CDovidEngine* e = Core();
    const CDovidTool* tool = Tool();
    if (!e || !tool || !tool->IsText() || FloatingActive(view) || IsKeydown(kKeySpace)) return false;
    const CVector2<double> p = mouse->CurrentImage();
    const int active = ActiveLayerIndex();
    // The active layer is tried first, so where text boxes overlap it wins over layers with a
    // lower index. Only then does the loop below go through the rest in index order.
    if (active >= 0 && TextLayerAt(e->LayerAt(active), p)) {
        layerIndex = active;
        return true;
    }
    const CDovidEngineAnimation* anime = e->Animation();
    const bool sameFrame = anime && anime->Enabled();
    const int frame = sameFrame ? anime->FrameIndex(active) : -1;
    for (int i = 0; i < e->LayerCount(); ++i) {
        // While animation is on, text on other frames is passed over, even if its box lies under
        // the pointer.
        if (sameFrame && anime->FrameIndex(i) != frame) continue;
        if (TextLayerAt(e->LayerAt(i), p)) {
            layerIndex = i;
            return true;
        }
    }
    return false;
}

bool CDovidEvent::CanAddText(int x, int y) const
{
    auto lock = LockDocument();
    const CDovidEngine* e = Core();
    const CDovidTool* tool = Tool();
    // Stricter than the two edit queries, which only refuse while Space is held: here NoKeydown
    // has to agree as well.
    if (!e || !tool || !tool->IsText() || !NoKeydown() || FloatingActive(view)) return false;
    const int active = ActiveLayerIndex();
    if (!e->CanAddText(active)) return false;
    const CDovidLayer* layer = e->LayerAt(active);
    if (layer->IsVector()) {
        const CDovidVectorList& list = layer->Vector().List();
        // A visible text object at the point means the click belongs to that text, so no new one
        // may be added on top of it.
        for (int j = 0; j < list.Count(); ++j) {
            const CDovidVector* object = list.Get(j);
            if (object && object->prop.visible && object->prop.type == VectorText &&
                object->RegionRect().Inside(x, y))
                return false;
        }
    }
    // The index is needed only for the call. An editable text layer under the pointer rules out
    // adding, so the two answers cannot both be true for it.
    int found = -1;
    return !CanEditTextLayer(found);
}

// Materials and selection

int CDovidEvent::InsideMaterial() const
{
    auto lock = LockDocument();
    const CDovidEngine* e = Core();
    const int active = ActiveLayerIndex();
    if (!e || active < 0) return -1;
    // Only the active layer's overlay is searched; materials on other layers are not reported even
    // when they lie under the pointer.
    const CDovidLayerOverlay& overlay = e->LayerAt(active)->Overlay();
    if (!overlay.Exists()) return -1;
    const CVector2<double> p = mouse->CurrentImage();
    int item = -1;
    return overlay.IsInside(p.x, p.y, &item) ? item : -1;
}

int CDovidEvent::SelectPixelGet() const
{
    auto lock = LockDocument();
    const CDovidEngine* e = Core();
    const CDovidSelect* select = e ? e->CurrentSelect() : nullptr;
    // No selection reads as fully selected, 255, and this test comes before the canvas test, so
    // the answer is 255 off the canvas too. With a selection, positions off the canvas read 0.
    if (!select || select->GetAllocatedTileCount() == 0) return 255;
    const CVector2<double> p = mouse->CurrentImage();
    const int x = int(p.x), y = int(p.y);
    // Truncation would pull -0.5 onto column 0: the outside test looks at the unrounded position.
    if (p.x < 0 || p.y < 0 || e->OutsideCanvas(x, y)) return 0;
    return select->img.PixelGet(x, y);
}

bool CDovidEvent::SelectPixelExists() const
{
    auto lock = LockDocument();
    const CDovidEngine* e = Core();
    const CDovidSelect* select = e ? e->CurrentSelect() : nullptr;
    // Unlike SelectPixelGet, a missing selection answers false here: the question is whether
    // something selected lies under the pointer, not how strongly a tool may act there.
    if (!select || !select->HasContent()) return false;
    const CVector2<double> p = mouse->CurrentImage();
    const int x = int(p.x), y = int(p.y);
    if (p.x < 0 || p.y < 0 || e->OutsideCanvas(x, y)) return false;
    return select->img.PixelGet(x, y) != 0;
}

// Eyedropper

bool CDovidEvent::CanSpoit(int x, int y, bool swap) const
{
    auto lock = LockDocument();
    const CDovidEngine* e = Core();
    if (!e || !control || FloatingActive(view)) return false;
    if (!control->spoitTransparent && e->OutsideCanvas(x, y)) return false;
    const int s = control->spoitSource;
    // Source 0 reads the canvas and source 1 the active layer; swap exchanges them. Other sources
    // are refused without swap, but read the canvas with it. So source 2 gives false plainly and
    // true when swapped, while source 0 swapped goes on to the layer test below.
    if (swap) {
        if (s != 0) return true;
    } else {
        if (s == 0) return true;
        if (s != 1) return false;
    }
    const int active = ActiveLayerIndex();
    if (active < 0) return false;
    TBpp32 colour;
    // The layer's own read decides whether there is a colour to take; the colour itself is
    // dropped, and DoSpoit reads it again.
    return e->LayerAt(active)->Spoit(x, y, colour, control->spoitRadius, control->spoitTransparent);
}

bool CDovidEvent::CanSpoit(bool swap) const
{
    // Rounding down keeps -0.5 at column -1, outside the canvas, where truncation would give
    // column 0.
    const CVector2<double> p = mouse->CurrentImage();
    return CanSpoit(int(std::floor(p.x)), int(std::floor(p.y)), swap);
}

TBpp32 CDovidEvent::SpoitColorCanvas(int x, int y) const
{
    auto lock = LockDocument();
    const CDovidEngine* e = Core();
    if (!e || !control) return TBpp32();
    const bool ignoreColour = control->spoitIgnoreLayerColor, ignoreDraft = control->spoitIgnoreDraft;
    const bool transparent = control->spoitTransparent;
    const int r = control->spoitRadius;
    if (r <= 0) return e->PixelGetSpoit(x, y, ignoreColour, ignoreDraft, transparent);
    CBpp32Sum sum;
    // The sample is a square of 2r + 1 pixels a side: radius 2 reads up to 25 positions around the
    // point.
    for (int v = y - r; v <= y + r; ++v) {
        for (int u = x - r; u <= x + r; ++u) {
            // Refused positions are left out of the average rather than counted as empty. With
            // source 0, transparency off and radius 1 at the corner (0, 0), 4 of the 9 positions
            // count. CanSpoit locks the document again, so the lock must allow nesting.
            if (!CanSpoit(u, v, false)) continue;
            const TBpp32 c = e->PixelGetSpoit(u, v, ignoreColour, ignoreDraft, transparent);
            sum.Add(&c);
        }
    }
    return sum.Average();
}

int32_t CDovidEvent::DoSpoit(int x, int y, bool swap)
{
    auto lock = LockDocument();
    CDovidEngine* e = Core();
    if (!e || !control || !CanSpoit(x, y, swap)) return 0;
    const int s = control->spoitSource;
    // This must choose the same way as CanSpoit. What remains for the layer branch is source 1
    // without swap or source 0 with it, since CanSpoit has already refused the other sources.
    const bool canvas = swap ? s != 0 : s == 0;
    if (canvas) {
        control->SetColor(SpoitColorCanvas(x, y));
        return DOVID_UPDATE_COLOR_CHANGE;
    }
    const int active = ActiveLayerIndex();
    TBpp32 colour;
    if (active < 0 ||
        !e->LayerAt(active)->Spoit(x, y, colour, control->spoitRadius, control->spoitTransparent))
        return 0;
    control->SetColor(colour);
    return DOVID_UPDATE_COLOR_CHANGE;
}

} // namespace vesk
