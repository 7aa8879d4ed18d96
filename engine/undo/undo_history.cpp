/*
 * Runs the undo history as a ring of slots, each pairing an undo record with a redo record. A push
 * goes through BeforePush, which hands out the cleared slot at head, then the caller's capture,
 * then AfterPush, which makes the step count. The field undone is zero or negative and tells how
 * far the document stands behind the newest step, so undo and redo move it without touching head
 * or count. PopUndo captures the redo state from the live document, so its caller must apply the
 * returned record afterwards. A new push first discards the undone steps.
 */
#include "engine/undo/undo_history.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/layer_pen.h"
#include "engine/layer/vector_object.h"
#include "engine/stroke/brush_density.h"
#include "engine/undo/undo_push.h"
#include "vesk/core/tick.h"

namespace vesk {

std::atomic<int64_t> CDovidUndo::g_cutSize{kBaseCutSize};

namespace {

using undo_capture::ActiveOrNone;
using undo_capture::Pack;
using undo_capture::ParentIDs;

// The edit count of a document whose saved state has left the history: far enough from 0 that no number of
// steps brings it back there.
constexpr int32_t kSavedStateDropped = INT32_MIN / 2;

// The document's liquify displacement map in rect; a document without stroke buffers has none to keep.
bool PackLiquify(CUndoData& redo, int mode, const CDovidEngine& e, const NRECT& rect)
{
    const CDovidBrushDensity* density = e.Density();
    return !density || Pack(redo.packed64, mode, density->liqA, &rect);
}

} // namespace

void CDovidUndo::SetCutIndex(int index)
{
    // The index doubles the base limit per step: 0 to 3 give 1, 2, 4 and 8 times, and 5 is clamped
    // to 3. The limit is static, so it holds for every history, and a lower one trims a history
    // only at its next push.
    g_cutSize = kBaseCutSize << std::clamp(index, 0, 3);
}

CDovidUndo::CDovidUndo(CDovidEngine* c)
    : core(c), undoData(std::make_unique<CUndoData[]>(kSlots)),
      redoData(std::make_unique<CUndoData[]>(kSlots))
{
}

CDovidUndo::~CDovidUndo()
{
    ClearSlots(0, kSlots);
}

// Forgets all steps and makes the present state count as the saved one, since editCount returns to
// 0. serial keeps its value.
void CDovidUndo::Clear()
{
    ClearSlots(0, kSlots);
    count = head = undone = editCount = 0;
}

// Empties n slots from first onwards, going round the end of the ring. first must not be negative,
// because % would then give a negative slot.
void CDovidUndo::ClearSlots(int first, int n)
{
    for (int i = 0; i < n; ++i) {
        const int slot = (first + i) % kSlots;
        undoData[size_t(slot)].Clear();
        redoData[size_t(slot)].Clear();
    }
}

// Looks at the record the next undo would take, without moving anything. With head 5 and undone
// -2, slots 3 and 4 are undone and this gives slot 2.
CUndoData* CDovidUndo::NextUndo()
{
    return CanUndo() ? &undoData[size_t(Wrap(head + undone - 1))] : nullptr;
}

// Counterpart for redo: with head 5 and undone -2 it gives slot 3, the oldest of the undone steps.
CUndoData* CDovidUndo::NextRedo()
{
    return undone != 0 ? &redoData[size_t(Wrap(head + undone))] : nullptr;
}

// Opens a push. The returned record is empty but not yet part of the history; head and count take
// it in only when AfterPush runs.
CUndoData* CDovidUndo::BeforePush()
{
    pushStart = int64_t(NTick());
    pushTime = pushStart;
    // Must come before head is used, since dropping the undone steps moves head back to the first
    // of them.
    DropUndone();
    undoData[size_t(head)].Clear();
    redoData[size_t(head)].Clear();
    return &undoData[size_t(head)];
}

void CDovidUndo::AfterPush()
{
    // Once the ring is full, count stays at kSlots and each push overwrites the oldest step, whose
    // slot is the one at head.
    count = std::min(count + 1, kSlots);
    head = head == kSlots - 1 ? 0 : head + 1;
    ++serial;
    if (core) core->PushEditID();
    // Until here pushTime held the start tick; now it becomes the duration of the capture, without
    // the trimming that follows.
    pushTime = int64_t(NTick()) - pushTime;
    CutBySize();
    ++editCount;
}

// Trims the oldest steps when the records exceed the limit. It counts back from head, which is
// right only while nothing is undone; BeforePush has seen to that.
void CDovidUndo::CutBySize()
{
    if (count <= 0) return;
    const uint64_t limit = uint64_t(std::max<int64_t>(g_cutSize.load(), 0));
    // Step i = 0 is the newest, at head - 1, and higher i go back in time. A step's cost is its
    // undo and redo records together.
    const int kept = KeptSteps(count, limit, [this](int i) {
        const size_t slot = size_t(Wrap(head - 1 - i));
        return undoData[slot].Size() + redoData[slot].Size();
    });
    if (kept == count) return;
    count = kept;
    // The slots from head round to the oldest kept step are all outside the kept ones. With 10
    // slots, head 5 and 3 kept steps, this clears 5 to 9, 0 and 1 and leaves 2, 3 and 4.
    ClearSlots(head, kSlots - count);
}

// Steps back once and returns the record to apply, or null when nothing is left to undo. The
// record stays owned by the ring, and its slot keeps it so that the step can be undone again after
// a redo.
CUndoData* CDovidUndo::PopUndo(CDovidEngine* engine)
{
    if (count == 0 || count + undone == 0) return nullptr;
    if (core) core->PopEditID();
    ++serial;
    const int slot = Wrap(head + undone - 1);
    --undone;
    --editCount;

    CUndoData& undo = undoData[size_t(slot)];
    CUndoData& redo = redoData[size_t(slot)];
    // The slot may still hold the redo record of an earlier undo of the same step. Type, label,
    // rectangle and numbers are copied as a starting point; FillRedo then replaces those that
    // differ for redo.
    redo.Clear();
    redo.type = undo.type;
    redo.label = undo.label;
    redo.rect = undo.rect;
    redo.num0 = undo.num0;
    redo.num1 = undo.num1;
    redo.num2 = undo.num2;
    redo.num3 = undo.num3;
    redo.real0 = undo.real0;
    redo.real1 = undo.real1;
    redo.real2 = undo.real2;
    redo.real3 = undo.real3;
    redo.real4 = undo.real4;
    bool ok = false;
    try {
        // Without an engine the redo record keeps just the copied fields and counts as complete.
        ok = !engine || FillRedo(engine, undo, redo);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // The undo itself goes ahead even if the redo capture failed; this flag tells the caller that
    // redoing the step will restore nothing.
    redoIncomplete = !ok;
    // A half-made redo record would restore a mixture; an empty one applies nothing.
    if (!ok) redo.Clear();
    return &undo;
}

// Captures into redo what the document holds now, in the places that applying undo will overwrite.
// Returns false when a layer, selection or object is gone or packing fails, possibly with redo
// half filled; PopUndo then empties it.
bool CDovidUndo::FillRedo(CDovidEngine* engine, const CUndoData& undo, CUndoData& redo) const
{
    CDovidEngine& e = *engine;
    const int mode = compress;
    const NRECT* rect = &undo.rect;
    // num0 is a layer index only for some types; for others it is a flag, a value or a selection
    // index. The cases that use layer check it for null first.
    CDovidLayer* layer = e.LayerAt(undo.num0);
    switch (undo.type) {
    case UNDO_ALL:
        redo.enginePacked = std::make_unique<CDovidEnginePacked>();
        redo.enginePacked->storageMode = mode;
        return redo.enginePacked->Encode(&e, nullptr);
    case UNDO_DPI:
        // The undo record carries both values, so the document is not asked: num0 72 with num1 300
        // gives a redo record with num0 300.
        redo.num0 = undo.num1;
        return true;
    case UNDO_BG: {
        const TBpp32 c = e.BackgroundColor();
        redo.num0 = e.CheckerBG() ? 1 : 0;
        redo.num1 = c.r;
        redo.num2 = c.g;
        redo.num3 = c.b;
        return true;
    }
    case UNDO_ROT:
        redo.rotType = undo.rotType;
        // Turning back restores positions from the record, so redo needs the places of all layers
        // as they lie before the undo.
        redo.places = undo_capture::LayerPlaces(e, nullptr);
        return true;
    case UNDO_LC:
        redo.num0 = e.LC8() ? 0 : 1;
        return true;
    case UNDO_GUIDE:
        redo.guides = e.guides;
        return true;
    case UNDO_RECT_64:
        return layer && Pack(redo.packed64, mode, layer->Img64(), rect);
    case UNDO_RECT_32:
        return layer && Pack(redo.packed32, mode, layer->Img32(), rect);
    case UNDO_PEN_32:
    case UNDO_PEN_64: {
        if (!layer) return false;
        const bool ok = undo.type == UNDO_PEN_64 ? Pack(redo.packed64, mode, layer->Img64(), rect)
                                                 : Pack(redo.packed32, mode, layer->Img32(), rect);
        // Redoing the stroke appends it again, so the record keeps its own copy of the newest one.
        const CDovidLayerPen& pen = layer->Pen();
        if (ok && pen.Num() > 0) redo.penObject = std::make_unique<CPenObject>(pen.Object(pen.Num() - 1));
        return ok;
    }
    case UNDO_RECT_8:
        return layer && Pack(redo.packed8, mode, layer->Img8(), rect);
    case UNDO_RECT_1:
        return layer && Pack(redo.packed1, mode, layer->Img1(), rect);
    case UNDO_RECT_S: {
        const CDovidSelect* sel = e.SelectAt(undo.num0);
        if (!sel) return false;
        // The selection's own type, so that a redone select-all is a select-all again.
        redo.selectType = sel->type;
        return Pack(redo.packed8, mode, sel->img, rect);
    }
    case UNDO_RECT_LM:
        return layer && layer->HasMask() && Pack(redo.packed16, mode, layer->Mask()->img, rect);
    case UNDO_LAYER:
    case UNDO_LAYER_ADD:
        if (!layer) return false;
        redo.layerPacked = std::make_unique<CDovidLayerPacked>();
        redo.layerPacked->storageMode = mode;
        return redo.layerPacked->Encode(layer, &e);
    case UNDO_LAYER2: {
        CDovidLayer* second = e.LayerAt(undo.num1);
        // Both layers must exist before either is encoded, as the step restores them as a pair.
        if (!layer || !second) return false;
        redo.layerPacked = std::make_unique<CDovidLayerPacked>();
        redo.layerPacked2 = std::make_unique<CDovidLayerPacked>();
        redo.layerPacked->storageMode = mode;
        redo.layerPacked2->storageMode = mode;
        return redo.layerPacked->Encode(layer, &e) && redo.layerPacked2->Encode(second, &e);
    }
    case UNDO_LAYER_SELECT: {
        const CDovidSelect* sel = e.CurrentSelect();
        if (!layer || !sel) return false;
        redo.layerPacked = std::make_unique<CDovidLayerPacked>();
        redo.layerPacked->storageMode = mode;
        return redo.layerPacked->Encode(layer, &e) && Pack(redo.packed8, mode, sel->img, nullptr);
    }
    case UNDO_LAYER_INDEX: {
        redo.list = undo.list;
        const std::vector<int> indices(undo.list.begin(), undo.list.end());
        redo.enginePacked = std::make_unique<CDovidEnginePacked>();
        redo.enginePacked->storageMode = mode;
        // For this type num0 is a flag handed to the encoder, not a layer index.
        return redo.enginePacked->EncodeIndexed(&e, indices, undo.num0 == 1);
    }
    case UNDO_LAYER_INDEX_RECT:
    case UNDO_LAYER_LIQUIFY_DONE: {
        redo.list = undo.list;
        const std::vector<int> indices(undo.list.begin(), undo.list.end());
        redo.enginePacked = std::make_unique<CDovidEnginePacked>();
        redo.enginePacked->storageMode = mode;
        const bool liquify = undo.type == UNDO_LAYER_LIQUIFY_DONE;
        // A finished liquify needs the layers' pixels and the displacement map from the same
        // rectangle; the unfinished kind below keeps the map alone.
        return redo.enginePacked->EncodeIndexedRect(&e, indices, undo.rect, liquify) &&
               (!liquify || PackLiquify(redo, mode, e, undo.rect));
    }
    case UNDO_LAYER_LIQUIFY:
        redo.list = undo.list;
        return PackLiquify(redo, mode, e, undo.rect);
    case UNDO_LAYER_MOVE:
    case UNDO_LAYER_MOVE_MANY:
    case UNDO_LAYER_MOVE_EACH:
    case UNDO_VECTOR_MOVES: {
        redo.list = undo.list;
        // Only the layers whose places the undo record holds are measured again, so both records
        // cover the same set.
        std::vector<int32_t> moved;
        for (const TUndoLayerPlace& p : undo.places)
            moved.push_back(p.index);
        redo.places = undo_capture::LayerPlaces(e, &moved);
        return true;
    }
    case UNDO_LAYER_CANCEL_FOLDER:
    case UNDO_VECTOR_ROTATES:
    case UNDO_PEN_MOVE:
        redo.list = undo.list;
        return true;
    case UNDO_LAYER_INSERT:
        redo.list = ParentIDs(e);
        return true;
    case UNDO_LAYER_INSERT_MANY:
        redo.list2.clear();
        // Keeps the present layer order as IDs, with -1 for an empty position, next to the parent
        // IDs. The active layer replaces the num0 copied from the undo record.
        for (int i = 0; i < e.LayerCount(); ++i)
            redo.list2.push_back(e.LayerAt(i) ? e.LayerAt(i)->ID() : -1);
        redo.list = ParentIDs(e);
        redo.num0 = ActiveOrNone(e);
        return true;
    case UNDO_LAYER_PROP:
        if (!layer) return false;
        redo.layerProp = std::make_unique<CDovidLayerProp>(layer->Prop());
        redo.effectProp = std::make_unique<CDovidLayerEffect::Property>(layer->Effect().Prop());
        return true;
    case UNDO_LAYER_PROP_MANY:
        redo.list = undo.list;
        for (const int i : undo.list) {
            const CDovidLayer* l = e.LayerAt(i);
            // props runs parallel to list, so a missing layer cannot just be skipped: later
            // entries would shift onto the wrong layers.
            if (!l) return false;
            redo.props.push_back(l->Prop());
        }
        return true;
    case UNDO_LAYER_PROP_LM:
        // A layer without a mask is recorded as 0, the same as a disabled mask.
        redo.num1 = layer && layer->HasMask() && layer->Mask()->Enabled ? 1 : 0;
        redo.op = layer ? int32_t(layer->Op()) : 0;
        return true;
    case UNDO_LAYER_VISIBLES:
        // One entry per layer position, 1 for visible, so the list index is the layer index.
        for (int i = 0; i < e.LayerCount(); ++i)
            redo.list.push_back(e.LayerAt(i) && e.LayerAt(i)->Visible() ? 1 : 0);
        return true;
    case UNDO_LAYER_COMBINE_IN_FOLDER:
        for (int i = 0; i < e.LayerCount(); ++i)
            if (const CDovidLayer* l = e.LayerAt(i)) redo.props.push_back(l->Prop());
        redo.num0 = ActiveOrNone(e);
        return true;
    case UNDO_VECTOR:
    case UNDO_VECTOR_ADD: {
        // num0 is the layer and num1 the object within it. The copy is taken before the undo
        // changes or removes that object.
        const CDovidVector* v = e.VectorAt(undo.num0, undo.num1);
        if (!v) return false;
        redo.vector = std::make_unique<CDovidVector>();
        redo.vector->Copy(*v, &e);
        return true;
    }
    case UNDO_VECTOR_PROP: {
        const CDovidVector* v = e.VectorAt(undo.num0, undo.num1);
        if (!v) return false;
        redo.vectorProp = std::make_unique<CDovidVectorProp>(v->prop);
        return true;
    }
    case UNDO_MAT_ADD:
        redo.frameColor = undo.frameColor;
        redo.points = undo.points;
        // The material comes from the undo record, not the document. The image is duplicated
        // because each record owns its own, and a failed copy fails the whole capture.
        if (undo.materialImage) {
            bool copied = false;
            redo.materialImage = std::make_unique<CImageTile32>(*undo.materialImage, &copied);
            return copied;
        }
        return true;
    case UNDO_MAT_DELETE:
        redo.frameColor = undo.frameColor;
        return true;
    case UNDO_MAT_MOVE: {
        const CDovidLayerOverlayData* item = layer ? layer->Overlay().Item(undo.num1) : nullptr;
        if (!item) return false;
        // Stores the item's present placement, which the undo is about to replace.
        undo_capture::KeepPlacement(redo, undo.num2, item->prop);
        return true;
    }
    default:
        // The remaining types need nothing beyond the copied fields.
        return true;
    }
}

// Steps forward once and returns the record PopUndo filled for that step, or null when nothing is
// undone. The record can be empty, with type 0, if that capture failed. With head 5 and undone -2
// it returns slot 3 and leaves undone at -1.
CUndoData* CDovidUndo::PopRedo()
{
    if (undone == 0) return nullptr;
    if (core) core->PushEditID();
    ++serial;
    const int slot = Wrap(head + undone);
    ++undone;
    ++editCount;
    return &redoData[size_t(slot)];
}

// Makes the document's present position the newest step, so that a push cannot leave steps ahead
// of it that no longer fit.
void CDovidUndo::DropUndone()
{
    if (undone == 0) return;
    // Standing before the saved state, the document drops it with the steps undone: no undo or redo can
    // bring it back, so the count must never read 0 (saved) again, or a close would lose the new work.
    if (editCount < 0) editCount = kSavedStateDropped;
    // undone is negative, so adding it moves back: head 5, count 5 and undone -2 become head 3 and
    // count 3, and slots 3 and 4 are cleared. undone is reset last because the lines before need
    // it.
    head = Wrap(head + undone);
    count += undone;
    ClearSlots(head, -undone);
    undone = 0;
}

// Sums all slots, undone steps included, whereas CutBySize weighs only the counted ones. Cleared
// slots add 0.
uint64_t CDovidUndo::Size() const
{
    uint64_t total = 0;
    for (int i = 0; i < kSlots; ++i)
        total += undoData[size_t(i)].Size() + redoData[size_t(i)].Size();
    return total;
}

} // namespace vesk
