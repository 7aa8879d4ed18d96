// Layer merge commands (described in layer_merge.h).
#include "engine/command/layer_merge.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/core/wait_cursor.h"

namespace vesk {

namespace {

using TLock = std::lock_guard<CDrawMutex>;

bool HoldsTextObject(const CDovidLayer* layer)
{
    if (!layer->IsVector()) return false;
    const CDovidVectorList& list = layer->Vector().List();
    for (int i = 0; i < list.Count(); ++i)
        if (const CDovidVector* v = list.Get(i); v && v->prop.type == VectorText) return true;
    return false;
}

// Which layers survive merging everything with the options, by table index.
std::vector<bool> LayersThatStay(const CDovidEngine& e, const CLayerMergeInfo& info)
{
    const int count = e.LayerCount();
    std::vector<bool> keeps(size_t(count), false);
    // Whether the layer alone (not as a folder of others) is kept by the options.
    const auto keptItself = [&](int i) {
        const CDovidLayer* l = e.LayerAt(i);
        if (info.Hidden && !e.LayerVisible(i)) return true;
        return info.Text && (l->IsText() || HoldsTextObject(l));
    };
    for (int i = 0; i < count; ++i)
        keeps[size_t(i)] = keptItself(i);
    for (int f = 0; f < count; ++f) {
        const CDovidLayer* folder = e.LayerAt(f);
        if (!folder->IsFolder() || keeps[size_t(f)]) continue;
        for (int i = 0; i < count && !keeps[size_t(f)]; ++i)
            // A kept folder inside (a hidden one) keeps its own folders as well, or it would name a
            // parent that no longer exists.
            if (i != f && keeps[size_t(i)] && e.LayerTable().ExistsParent(i, folder->ID()))
                keeps[size_t(f)] = true;
    }
    return keeps;
}

// Deletes every object of a vector layer that is not a text object, last to first.
void KeepTextObjects(CDovidLayer* layer)
{
    CDovidVectorList& list = layer->Vector().List();
    for (int i = list.Count() - 1; i >= 0; --i) {
        const CDovidVector* v = list.Get(i);
        if (!v || v->prop.type != VectorText) list.Delete(i);
    }
    layer->UpdateVectorBuffer();
}

void AfterStructure(CDovidEvent* event)
{
    event->Core()->Edit();
    event->View()->UpdateViewDirty();
}

} // namespace

bool CanLayerMergeAll(const CDovidEngine& e, const CLayerMergeInfo& info)
{
    const std::vector<bool> keeps = LayersThatStay(e, info);
    // Options that keep every layer leave nothing to merge: the merged layer would hold the background
    // alone, beside layers that did not change. A full table has room for it only beside a layer that goes.
    const auto stay = std::count(keeps.begin(), keeps.end(), true);
    return stay < e.LayerCount() && stay < CDovidLayerTable::kMaxLayers;
}

bool EventLayerMergeAll(CDovidEvent* event, const CLayerMergeInfo* info)
{
    if (!info) return EventLayerMergeAll(event);
    CDovidEngine* e = event->Core();
    if (!e) return false;
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    // Nothing to merge, or no room for the merged layer: nothing would change but a step.
    if (!CanLayerMergeAll(*e, *info)) return false;
    const int cursor = BeginWaitCursor();
    if (!event->Undo()->PushUndoCore(e, "Merge All")) {
        EndWaitCursor(cursor);
        return false;
    }

    CRasterizeOption opt;
    opt.SetBGColor(*e);
    if (!info->BG) opt.BGColor = TBpp32::FromWord(0);
    opt.ExcludeText = info->Text ? 1 : 0;
    CImageTile32 composite(e->Width(), e->Height());
    e->Raster()->Rasterize(&composite, opt);

    const std::vector<bool> keeps = LayersThatStay(*e, *info);
    for (int i = e->LayerCount() - 1; i >= 0; --i) {
        CDovidLayer* l = e->LayerAt(i);
        if (!keeps[size_t(i)])
            e->DeleteLayerAt(i);
        else if (info->Text && l->IsVector())
            KeepTextObjects(l);
    }
    e->AddLayerImage(0, &composite, nullptr, nullptr);
    e->SetActive(0);
    if (info->BG) {
        e->SetCheckerBG(true);
        e->SetBackgroundColor(TBpp32::FromWord(0));
    }
    AfterStructure(event);
    EndWaitCursor(cursor);
    return true;
}

bool EventLayerMergeAll(CDovidEvent* event)
{
    CDovidEngine* e = event->Core();
    if (!e) return false;
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    const int cursor = BeginWaitCursor();
    CRasterizeOption opt;
    opt.SetBGColor(*e);
    CImageTile32 composite(e->Width(), e->Height());
    RasterizeFast(&composite, nullptr, e, opt, nullptr);
    const bool done = event->Undo()->PushUndoCore(e, "Merge All");
    if (done) {
        e->Initialize(&composite);
        AfterStructure(event);
    }
    EndWaitCursor(cursor);
    return done;
}

void EventLayerMergeDown(CDovidEvent* event)
{
    CDovidEngine* e = event->Core();
    if (!e) return;
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    const int a = e->ActiveIndex();
    if (a < 1 || a >= e->LayerCount() || !e->LayerAt(a) || !e->LayerAt(a - 1)) return;
    // A pair the engine has no rule for would lose the upper layer's pixels (or a folder's structure).
    if (!e->CanMergeDownLayer()) return;
    const int cursor = BeginWaitCursor();
    event->Undo()->PushUndoLayerMerge(e->LayerAt(a), a, e->LayerAt(a - 1), a - 1, false, "Merge Down");
    if (e->Timelapse().Recording()) {
        CDovidAct::RecordLayerSelection(event);
        e->Timelapse().RecordLayerMergedDown();
    }
    e->MergeDownLayer(a);
    event->View()->AddDirty();
    EndWaitCursor(cursor);
}

bool EventLayerMergeFolder(CDovidEvent* event)
{
    CDovidEngine* e = event->Core();
    if (!e) return false;
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    if (!e->CanMergeFolder()) return false;
    const int cursor = BeginWaitCursor();
    const bool done = event->Undo()->PushUndoCore(e, "Merge Folder");
    if (done) {
        e->MergeFolder();
        AfterStructure(event);
    }
    EndWaitCursor(cursor);
    return done;
}

bool EventLayerMergeSelected(CDovidEvent* event)
{
    CDovidEngine* e = event->Core();
    if (!e) return false;
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    if (!e->CanMergeSelected()) return false;
    const int cursor = BeginWaitCursor();
    const bool done = event->Undo()->PushUndoCore(e, "Merge Selected");
    if (done) {
        if (e->Timelapse().Recording()) {
            CDovidAct::RecordLayerSelection(event);
            e->Timelapse().RecordLayerMergedSelected();
        }
        e->MergeSelected();
        CDovidAct::RecordActiveLayer(event);
        AfterStructure(event);
    }
    EndWaitCursor(cursor);
    return done;
}

} // namespace vesk
