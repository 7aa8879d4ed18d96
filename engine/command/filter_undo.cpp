// Filter undo glue (described in filter_undo.h).
#include "engine/command/filter_undo.h"

#include <mutex>

#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_visit.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"

namespace vesk {

namespace {

using TLock = std::lock_guard<CDrawMutex>;

const CImageTile8* SelectionMask(const CDovidEngine& e)
{
    const CDovidSelect* select = e.CurrentSelect();
    return select ? select->GetMask() : nullptr;
}

// The recorded part of the layer's image: all of it, or the part under the selection mask.
NRECT UndoRect(const CDovidLayer* layer, const CImageTile8* mask)
{
    NRECT r(0, 0, layer->Width(), layer->Height());
    _GetFilterUndoRect(r, mask, layer);
    return r;
}

} // namespace

void _GetFilterUndoRect(NRECT& rect, const CImageTile8* mask, const CDovidLayer* layer)
{
    if (!mask) return;
    const NRECT bounds = mask->ColoredRect();
    rect = NRECT(&bounds, -layer->OfsX(), -layer->OfsY());
}

void EventFilterBefore(CDovidEvent* event, const std::string& label)
{
    CDovidEngine* e = event->Core();
    if (!e) return;
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    CDovidLayer* layer = e->ActiveLayer();
    if (!layer) return;
    const int index = e->ActiveIndex();
    const NRECT r = UndoRect(layer, SelectionMask(*e));
    CDovidUndo* undo = event->Undo();
    switch (layer->Type()) {
    case kLayer64Bpp:
        undo->PushUndoRect(layer->Img64(), &r, index, label);
        break;
    case kLayer32Bpp:
        undo->PushUndoRect(layer->Img32(), &r, index, label);
        break;
    case kLayer16Bpp:
        // The history has no rectangle record for 16-bit grey images: the whole layer is kept instead, so
        // that a filter on such a layer can still be undone.
        undo->PushUndoLayer(layer, index, label);
        break;
    case kLayer8Bpp:
        undo->PushUndoRect(layer->Img8(), &r, index, label);
        break;
    case kLayer1Bpp:
        undo->PushUndoRect(layer->Img1(), &r, index, label);
        break;
    default:
        break;
    }
}

void EventFilterAfter(CDovidEvent* event)
{
    CDovidEngine* e = event->Core();
    if (!e) return;
    TLock lock(e->DrawLock());
    CDovidLayer* layer = e->ActiveLayer();
    if (!layer) return;
    const NRECT r = UndoRect(layer, SelectionMask(*e));
    if (!NVisitLayerImage(*layer, [](auto& image) { image.Optimize(); })) return;
    CDovidAct::LayerEdit(event->View(), layer, r);
}

bool EventFilterBefore(CDovidEvent* event, const std::vector<int>& indices, const std::string& label)
{
    CDovidEngine* e = event->Core();
    if (!e) return false;
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    // The history trusts its indexes; a stale one from the caller must not reach it.
    for (const int i : indices)
        if (!e->LayerAt(i)) return false;
    return event->Undo()->PushUndoLayerIndex(e, indices, false, label);
}

void EventFilterAfter(CDovidEvent* event, const std::vector<int>& indices)
{
    CDovidEngine* e = event->Core();
    if (!e) return;
    TLock lock(e->DrawLock());
    for (const int i : indices) {
        CDovidLayer* layer = e->LayerAt(i);
        if (!layer) continue;
        layer->Optimize();
        if (layer->OpMask())
            CDovidAct::LayerMaskEdit(event->View(), layer);
        else
            CDovidAct::LayerEdit(event->View(), layer);
    }
}

} // namespace vesk
