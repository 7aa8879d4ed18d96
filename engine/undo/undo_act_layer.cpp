// Undo and redo of the steps that change the layer table's structure, masks, layer properties and
// visibility, offsets, vector objects and layer materials.
#include <algorithm>
#include <cstdint>
#include <new>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "engine/undo/undo_push.h"

namespace vesk {

namespace {

// Called ahead of the Decode calls below; a std::bad_alloc thrown from the hook passes through
// ApplyLayerStep to the catch in UndoRedo, which reports kRestoreFailed.
void BeforeRestore()
{
    if (CDovidUndoAct::restoreHook) CDovidUndoAct::restoreHook();
}

// Moves one entry of a list with selection flags so that it stands at `to` (the others close up) and
// makes it the only selected one.
template <class TItems, class TFlags> void MoveEntry(TItems& items, TFlags& flags, int to, int from)
{
    // An index outside the list, or a move onto the same slot, leaves both lists as they are.
    if (to < 0 || from < 0 || to >= items.count || from >= items.count || to == from) return;
    // MoveBlock takes the slot to insert in front of, counted while the entry is still in its old
    // place, so a move towards the end needs one more. From 1 to 3 gives 4: entries 2 and 3 close
    // up to 1 and 2, and the moved one stands at 3. From 3 to 1 stays 1.
    const int before = to > from ? to + 1 : to;
    items.MoveBlock(before, from, 1);
    // The flags run parallel to the items, so both lists take the identical move. The selection
    // itself is set by the callers, which select `to` afterwards.
    flags.MoveBlock(before, from, 1);
}

void SelectOnlyVector(CDovidVectorList& list, int index)
{
    // Without an object at index the current selection is kept.
    if (list.Get(index)) list.SelectOnly(index);
}

void SelectOnlyMaterial(CDovidLayerOverlay& overlay, int index)
{
    if (overlay.Item(index)) overlay.items.SelectOnly(index, overlay.flags);
}

// Entry i of parents is the parent ID for slot i, so this may run only once the table has the
// order the list was recorded in. Slots beyond the end of the list keep their parent.
void GiveParents(CDovidEngine& e, const std::vector<int32_t>& parents)
{
    for (size_t i = 0; i < parents.size(); ++i)
        if (CDovidLayer* l = e.LayerAt(int(i))) l->SetParentID(parents[i]);
}

// Puts the layers back in the order of ids (one per slot); a layer whose id is not listed is destroyed
// through the table (its streams go to the pending set). Layers are taken out of their slots without
// being destroyed and put back one by one.
void ReorderByID(CDovidEngine& e, const std::vector<int32_t>& ids, const std::vector<CDovidLayerProp>* props)
{
    // Works in three passes: match the recorded ids to layers, write the new order into the slots,
    // then delete the surplus from the end. With layers 5, 7, 9 and ids 9, 5 the slots become 9,
    // 5, 7, and slot 2 is then deleted. If props is given it runs parallel to ids and must be at
    // least as long.
    CDovidLayerTable& table = e.LayerTable();
    const int count = table.Count();
    // The pointers are copied out first because SetLayer overwrites slots whose layers are still
    // to be placed.
    std::vector<CDovidLayer*> taken(size_t(count), nullptr);
    for (int i = 0; i < count; ++i)
        taken[size_t(i)] = table.LayerAt(i);
    std::vector<bool> placed(size_t(count), false);
    std::vector<CDovidLayer*> order;
    for (size_t i = 0; i < ids.size(); ++i) {
        for (int k = 0; k < count; ++k) {
            // A layer already placed is passed over, so an id listed twice cannot put one layer
            // into two slots. An id that no layer has adds nothing to the order.
            if (placed[size_t(k)] || !taken[size_t(k)] || taken[size_t(k)]->ID() != ids[i]) continue;
            placed[size_t(k)] = true;
            order.push_back(taken[size_t(k)]);
            if (props) taken[size_t(k)]->SetProp((*props)[i]);
            break;
        }
    }
    // The entries up to here are the listed layers; what follows in the order is the part to be
    // destroyed.
    const size_t kept = order.size();
    // The unlisted layers are appended so that order has exactly count entries; the loop that
    // fills the slots reads one for each of them.
    for (int k = 0; k < count; ++k)
        if (!placed[size_t(k)]) order.push_back(taken[size_t(k)]);
    for (int i = 0; i < count; ++i)
        table.SetLayer(i, order[size_t(i)]);
    // The slots hold different layers now, so the old selection is dropped before anything is
    // deleted; the callers set the active layer when this returns.
    table.ClearSelected();
    table.NormalizeSelection();
    // Runs from the last slot down, so that a deletion does not shift the indices still to be
    // deleted.
    for (int i = count - 1; i >= int(kept); --i)
        table.DeleteLayerAt(i);
}

// The layer at index moved by (dx, dy) as a many-layer move does it.
void MoveListedLayer(CDovidEngine& e, CDovidUndoView* view, int index, int dx, int dy)
{
    CDovidLayer* layer = e.LayerAt(index);
    if (!layer) return;
    // A vector layer is moved object by object, by the same offset for each.
    if (layer->IsVector()) {
        CDovidVectorList& list = layer->Vector().List();
        for (int k = 0; k < list.Count(); ++k)
            if (CDovidVector* v = list.Get(k)) v->MoveOffset(dx, dy);
    } else if (layer->IsFolder()) {
        // A folder holds no pixels of its own; only its mask moves.
        if (layer->HasMask()) {
            layer->Move(dx, dy);
            if (view) view->LayerMaskEdit(layer);
        }
    } else {
        layer->Move(dx, dy);
    }
    // Reported for a folder without a mask too, although nothing of it moved.
    if (view) view->LayerEdit(layer, index == e.ActiveIndex());
}

// A material item from the record, by its kind; inserted at index (-1 appends).
void AddMaterial(const CUndoData& r, CDovidLayerOverlay& overlay, int index)
{
    // num2 holds the item's kind and decides how real0 to real4 are read: all five describe the
    // placement of an image or a frame rectangle, while a polygon takes its shape from points and
    // uses only real0. An unknown kind, or an image item without recorded pixels, adds nothing.
    CDovidLayerOverlayProp prop;
    switch (r.num2) {
    case CDovidLayerOverlayData::kImage: {
        if (!r.materialImage) return;
        CImage32 image;
        // This function has no result to return, so a refused copy is raised as std::bad_alloc and
        // becomes kRestoreFailed in UndoRedo.
        if (!r.materialImage->CopyTo(image)) throw std::bad_alloc();
        prop.SetImg(r.real0, r.real1, r.real2, r.real3, r.real4);
        overlay.AddImg(index, image, prop, true);
        return;
    }
    case CDovidLayerOverlayData::kFrameRect:
        prop.SetFrameRect(r.real0, r.real1, r.real2, r.real3, int(r.real4));
        prop.Color = TBpp32::FromWord(uint32_t(r.frameColor));
        overlay.AddFrame(index, prop, true, true);
        return;
    case CDovidLayerOverlayData::kFramePoly:
        prop.SetFramePoly(r.points, int(r.real0));
        prop.Color = TBpp32::FromWord(uint32_t(r.frameColor));
        overlay.AddFrame(index, prop, false, true);
        return;
    default:
        return;
    }
}

void CopyVectorInto(CDovidEngine& e, CDovidVectorList& list, int index, const CUndoData& r)
{
    if (!r.vector) return;
    if (CDovidVector* v = list.Insert(index)) v->Copy(*r.vector, &e);
}

// The image's pixels into a fresh width x height image, shifted by (dx, dy); false (image unchanged) when
// the copy or the new size was refused. resize sizes the image (and whatever follows its size).
template <class TImage, class FResize> bool Relay(TImage& image, int dx, int dy, FResize&& resize)
{
    // The order matters: the old pixels are copied before resize touches the image, and resize is
    // not called at all if that copy failed.
    bool ok = false;
    const TImage old(image, &ok);
    // Read before the resize, so that the count set at the end is higher than any tile had before.
    // With 7 here and 2 after the copying, the tiles get max(7, 2) + 1 = 8.
    const uint64_t count = image.MaxTileEditCount();
    if (!ok || !resize()) return false;
    // The copy back is done with kBltOr, which combines with what is already there, so the target
    // has to be empty first.
    image.Clear();
    const CBltInfo<typename TImage::P> info(kBltOr);
    image.Blt(&info, dx, dy, &old, 0, 0, old.width, old.height);
    image.Optimize();
    // Every tile counts as changed, also one that the new place left empty at the same size.
    image.SetTileEditCount(std::max(count, image.MaxTileEditCount()) + 1);
    return true;
}

// Brings a raster layer's image to the recorded size and offset while its pixels keep their canvas
// position.
bool PlaceImage(CDovidLayer& layer, const NRECT& place)
{
    // An image already in its place is not copied, and its tiles do not count as changed.
    if (place.width == layer.Width() && place.height == layer.Height() && place.x == layer.OfsX() &&
        place.y == layer.OfsY())
        return true;
    // Old offset minus new offset, which keeps pixels where they are on the canvas. With the
    // offset going from 10 to 4 the shift is 6: a pixel at image x 2 lay at canvas 12, moves to
    // image x 8, and 4 + 8 is 12 again.
    const int dx = layer.OfsX() - place.x;
    const int dy = layer.OfsY() - place.y;
    auto put = [&](auto& image) {
        // The layer's Resize sizes every depth, the edit copies and the parts that follow the image.
        const bool ok = Relay(image, dx, dy, [&] {
            layer.Resize(place.width, place.height);
            // Success is read from the size the image really has after the resize.
            return image.width == place.width && image.height == place.height;
        });
        // The offset is changed only after the pixels were moved, so a refused copy leaves image
        // and offset matching each other.
        if (!ok) return false;
        layer.SetOffset(place.x, place.y);
        layer.OnUpdate(true);
        return true;
    };
    switch (layer.Type()) {
    case kLayer64Bpp:
        return put(layer.Img64());
    case kLayer32Bpp:
        return put(layer.Img32());
    case kLayer16Bpp:
        return put(layer.Img16());
    case kLayer8Bpp:
        return put(layer.Img8());
    case kLayer1Bpp:
        return put(layer.Img1());
    // Other layer types have no image to place here, which is not a failure.
    default:
        return true;
    }
}

// The mask has its own size and offset, so it is placed separately from the layer's image, by the
// same steps as in PlaceImage.
bool PlaceMask(CDovidLayerMask& mask, const NRECT& place)
{
    if (place.width == mask.Width() && place.height == mask.Height() && place.x == mask.OfsX() &&
        place.y == mask.OfsY())
        return true;
    const bool ok = Relay(mask.img, mask.OfsX() - place.x, mask.OfsY() - place.y, [&] {
        mask.Resize(place.width, place.height);
        return mask.Width() == place.width && mask.Height() == place.height;
    });
    if (!ok) return false;
    mask.SetOffset(place.x, place.y);
    mask.OnUpdate();
    return true;
}

// The recorded geometry back into a vector layer's objects; a list that no longer matches the record is
// left alone.
void PlaceObjects(CDovidLayer& layer, const std::vector<TUndoLayerPlace::TObject>& objects)
{
    if (!layer.IsVector()) return;
    CDovidVectorList& list = layer.Vector().List();
    if (list.Count() != int(objects.size())) return;
    bool changed = false;
    for (int k = 0; k < list.Count(); ++k) {
        CDovidVector* v = list.Get(k);
        const TUndoLayerPlace::TObject& o = objects[size_t(k)];
        // An object whose point counts differ from the record is skipped, since the loops below
        // index both sides by the recorded counts.
        if (!v || v->points.size() != o.points.size() || v->strokePoints.size() != o.strokePoints.size())
            continue;
        // r refers to the live rectangle, so the comparison has to come before the assignment that
        // overwrites it.
        const NRECT& r = v->rect;
        changed = changed || r.x != o.rect.x || r.y != o.rect.y || r.width != o.rect.width ||
                  r.height != o.rect.height || v->prop.zoomX != o.zoomX || v->prop.zoomY != o.zoomY;
        v->rect = o.rect;
        v->prop.zoomX = o.zoomX;
        v->prop.zoomY = o.zoomY;
        for (size_t i = 0; i < o.points.size(); ++i) {
            changed = changed || v->points[i].x != o.points[i].x || v->points[i].y != o.points[i].y;
            v->points[i] = o.points[i];
        }
        for (size_t i = 0; i < o.strokePoints.size(); ++i) {
            // Only the position of a stroke point is recorded; its other fields keep their present
            // values.
            CVectorStrokePoint& sp = v->strokePoints[i];
            changed = changed || sp.x != o.strokePoints[i].x || sp.y != o.strokePoints[i].y;
            sp.x = o.strokePoints[i].x;
            sp.y = o.strokePoints[i].y;
        }
    }
    // The buffer is rebuilt once for all objects, and not at all when the geometry already
    // matched.
    if (changed) layer.UpdateVectorBuffer();
}

} // namespace

// Used after moves and canvas rotations. Places are absolute, so the result does not depend on how
// the preceding step laid the images out. A layer that no longer exists is skipped, and a mask is
// placed only if both the record and the layer have one.
bool undo_capture::PutPlaces(const std::vector<TUndoLayerPlace>& places, CDovidEngine& e)
{
    bool ok = true;
    for (const TUndoLayerPlace& p : places) {
        CDovidLayer* layer = e.LayerAt(p.index);
        if (!layer) continue;
        // The call stands left of && so that the remaining images are still placed after one has
        // failed.
        ok = PlaceImage(*layer, p.image) && ok;
        if (p.hasMask && layer->Mask()) ok = PlaceMask(*layer->Mask(), p.mask) && ok;
        PlaceObjects(*layer, p.objects);
    }
    return ok;
}

bool CDovidUndoAct::LayerReviveByUndoRedo(CDovidEngine* engine, const CUndoData& record, int index)
{
    // The table is changed before the snapshot is decoded, so after a failed Decode the new layer
    // is still there, and it is marked edited as well.
    CDovidLayer* layer = engine->LayerTable().Insert(index);
    if (!layer) return false;
    bool ok = true;
    if (record.layerPacked) {
        BeforeRestore();
        ok = record.layerPacked->Decode(layer, engine);
    }
    layer->Edit();
    return ok;
}

// The record's number fields change meaning with its type, so each case reads them in its own way.
// Additions and deletions swap roles with the direction, moves change sign, and cases that write
// recorded state back do the same both ways. A layer or object that is not found is passed over
// and does not count as a failure.
bool CDovidUndoAct::ApplyLayerStep(const CUndoData& r, int direction, CDovidEngine& e, CDovidUndoView* view)
{
    const bool redo = direction == 1;
    // Looked up before the switch and possibly null. The cases that insert, delete or reorder
    // layers do not use this pointer, because num0 may name another layer once the table has
    // changed.
    CDovidLayer* layer = e.LayerAt(r.num0);
    bool ok = true;
    switch (r.type) {
    case UNDO_LAYER_ADD:
        if (redo) {
            ok = LayerReviveByUndoRedo(&e, r, r.num0);
            e.SetActive();
        } else {
            e.DeleteLayerAt(r.num0);
            // num1 is the layer to activate once the added one is gone; an empty table has none to
            // activate.
            if (e.LayerCount() > 0) e.SetActive(r.num1);
        }
        break;
    case UNDO_LAYER_DELETE:
        if (redo) {
            e.DeleteLayerAt(r.num0);
            if (e.LayerCount() > 0) e.SetActive(r.num0 - 1);
        } else {
            ok = LayerReviveByUndoRedo(&e, r, r.num0);
        }
        e.SetActive();
        break;
    case UNDO_LAYER_CANCEL_FOLDER:
        if (redo) {
            e.CancelFolder(r.num0);
        } else {
            // The folder goes back into its slot first: the parent list has one entry per slot of
            // the table with the folder in it, so before the insertion the slots behind it would
            // get the wrong parents.
            ok = LayerReviveByUndoRedo(&e, r, r.num0);
            GiveParents(e, r.list);
            e.SetActive();
        }
        break;
    // Undo passes the same two slots in swapped order. The parents follow the move because they
    // are listed by slot.
    case UNDO_LAYER_INSERT:
        if (redo)
            e.LayerTable().MoveLayerEntry(r.num0, r.num1);
        else
            e.LayerTable().MoveLayerEntry(r.num1, r.num0);
        GiveParents(e, r.list);
        e.SetActive();
        break;
    case UNDO_LAYER_INSERT_MANY:
        // Requires equal counts, because ReorderByID destroys layers whose id is not listed.
        if (e.LayerCount() > 0 && size_t(e.LayerCount()) == r.list2.size()) ReorderByID(e, r.list2, nullptr);
        // The count is read again, as the reordering may have deleted layers.
        if (size_t(e.LayerCount()) == r.list.size()) GiveParents(e, r.list);
        e.SetActive(r.num0);
        break;
    case UNDO_LAYER_ADD_LM:
        if (layer) {
            if (redo)
                layer->CreateMask();
            else
                layer->RemoveMask();
        }
        break;
    case UNDO_LAYER_REMOVE_LM:
        if (layer) {
            // The rectangle carries the size of the removed mask; when it is empty the mask is
            // created at its default size.
            const bool sized = r.rect.width > 0 && r.rect.height > 0;
            if (redo) {
                layer->RemoveMask();
            } else if (CDovidLayerMask* mask =
                           sized ? layer->CreateMask(r.rect.width, r.rect.height) : layer->CreateMask()) {
                if (r.packed16) {
                    BeforeRestore();
                    ok = r.packed16->Decode(mask->img);
                }
                // For the mask num1 is the enabled flag, and num2 and num3 are its offset; op
                // belongs to the layer, not to the mask.
                mask->OnUpdate();
                mask->Enabled = r.num1 != 0;
                mask->SetOffset(r.num2, r.num3);
                layer->SetOp(CDovidLayerProp::TOperand(r.op));
            }
        }
        e.SetActive();
        break;
    case UNDO_LAYER_MERGE:
        if (redo) {
            e.MergeDownLayer(r.num0);
        } else {
            // The lower layer gets its own pixels back before the upper one is inserted, so num1
            // is resolved in the table as the merge left it. With num0 4 and num1 3, slot 3 is
            // restored from the second snapshot, then a layer is inserted at 4 from the first.
            if (CDovidLayer* lower = e.LayerAt(r.num1); lower && r.layerPacked2) {
                BeforeRestore();
                ok = r.layerPacked2->Decode(lower, &e);
                lower->Edit();
            }
            // Revival stands left of && so that the upper layer returns even if the lower one
            // failed to restore.
            ok = LayerReviveByUndoRedo(&e, r, r.num0) && ok;
            e.SetActive(r.num0);
        }
        break;
    case UNDO_LAYER_PROP:
        if (layer) {
            if (r.layerProp) layer->SetProp(*r.layerProp);
            if (r.effectProp) layer->Effect().SetProp(*r.effectProp);
            // Runs after both property sets are in, so that it works from the new values.
            layer->SetHalftone();
            layer->OnUpdate();
        }
        // A property record carries the parent (the Layer ID dialog writes it) and a parent index of the
        // time it was taken.
        e.RefreshLayerTree();
        break;
    case UNDO_LAYER_PROP_MANY:
        // The two lists are read in pairs, layer index and properties, up to the end of the
        // shorter one.
        for (size_t m = 0; m < r.list.size() && m < r.props.size(); ++m)
            if (CDovidLayer* l = e.LayerAt(r.list[m])) l->SetProp(r.props[m]);
        e.RefreshLayerTree();
        break;
    case UNDO_LAYER_PROP_LM:
        if (layer && layer->HasMask()) {
            layer->Mask()->Enabled = r.num1 == 1;
            layer->SetOp(CDovidLayerProp::TOperand(r.op));
            layer->OnUpdate();
        }
        break;
    case UNDO_LAYER_VISIBLES:
        // The list has one entry per slot; 1 shows the layer and any other value hides it.
        for (size_t i = 0; i < r.list.size(); ++i)
            if (CDovidLayer* l = e.LayerAt(int(i))) l->SetVisible(r.list[i] == 1);
        break;
    case UNDO_LAYER_COMBINE_IN_FOLDER: {
        if (redo) {
            // The folder the grouping made is the one recorded layer that no longer exists.
            for (const CDovidLayerProp& p : r.props) {
                if (e.FindLayerIndexByID(p.ID) >= 0) continue;
                // Slot 0 is only temporary: SetProp gives the folder its recorded ID, by which
                // ReorderByID then moves it to its place.
                if (CDovidLayer* folder = e.LayerTable().Insert(0)) {
                    folder->Initialize(kLayerFolder, e.Width(), e.Height(), &e);
                    folder->SetProp(p);
                }
                break;
            }
        }
        std::vector<int32_t> ids;
        ids.reserve(r.props.size());
        for (const CDovidLayerProp& p : r.props)
            ids.push_back(p.ID);
        // On undo the recorded properties describe the layers before the grouping, so the folder's
        // ID is not among them and ReorderByID destroys it. With layers 1, 2, 3, 9 and recorded
        // IDs 1, 2, 3, folder 9 goes. The other layers get their earlier properties back.
        ReorderByID(e, ids, &r.props);
        e.SetActive(r.num0);
        break;
    }
    // A move lays raster images out anew around their content; the recorded places put back the exact
    // images the step found or made, so that the rectangles of other steps land where they belong.
    case UNDO_LAYER_MOVE:
        if (layer) {
            const int sign = redo ? 1 : -1;
            layer->Move(sign * r.num1, sign * r.num2);
            ok = undo_capture::PutPlaces(r.places, e);
            if (view) view->LayerEdit(layer);
        }
        break;
    case UNDO_LAYER_MOVE_MANY: {
        const int sign = redo ? 1 : -1;
        for (const int index : r.list)
            MoveListedLayer(e, view, index, sign * r.num1, sign * r.num2);
        ok = undo_capture::PutPlaces(r.places, e);
        break;
    }
    case UNDO_LAYER_MOVE_EACH: {
        // Here num0 is a mode, not a layer index. With 1 the list is read as triples of index, dx
        // and dy: 2, 5, -3, 4, 0, 8 moves layer 2 by (5, -3) and layer 4 by (0, 8), and undo
        // negates both offsets. An incomplete last triple is ignored. Otherwise the engine moves
        // the layers itself and is told whether to reverse.
        if (r.num0 == 1) {
            const int sign = redo ? 1 : -1;
            for (size_t k = 0; k + 2 < r.list.size(); k += 3)
                MoveListedLayer(e, view, r.list[k], sign * r.list[k + 1], sign * r.list[k + 2]);
        } else {
            const std::vector<int> triples(r.list.begin(), r.list.end());
            e.MoveEach(triples, !redo);
        }
        ok = undo_capture::PutPlaces(r.places, e);
        break;
    }
    case UNDO_VECTOR:
        if (CDovidVector* v = e.VectorAt(r.num0, r.num1); v && r.vector) {
            v->Copy(*r.vector, &e);
            v->Update3D();
            // The thumbnail is sized for the new content before it is drawn.
            v->ResizeThumb();
            v->UpdateThumb();
            layer->OnUpdate();
        }
        break;
    case UNDO_VECTOR_ADD:
    case UNDO_VECTOR_DELETE: {
        if (!layer) break;
        CDovidVectorList& list = layer->Vector().List();
        // True for a redone addition and an undone deletion, the two cases in which the object has
        // to appear; the other two remove it.
        const bool insert = (r.type == UNDO_VECTOR_ADD) == redo;
        if (insert) {
            CopyVectorInto(e, list, r.num1, r);
        } else {
            list.Delete(r.num1);
            // Removing the first object leaves object 0 selected, not an index before the list.
            if (list.Count() > 0) list.SelectOnly(r.num1 > 0 ? r.num1 - 1 : 0);
        }
        layer->OnUpdate();
        e.SetLayerEdit(layer);
        break;
    }
    case UNDO_VECTOR_PROP:
        if (CDovidVector* v = e.VectorAt(r.num0, r.num1); v && r.vectorProp) {
            v->prop = *r.vectorProp;
            v->ResizeThumb();
            v->UpdateThumb();
            layer->OnUpdate();
        }
        break;
    case UNDO_VECTOR_INSERT:
        if (layer) {
            CDovidVectorList& list = layer->Vector().List();
            const int to = redo ? r.num1 : r.num2;
            const int from = redo ? r.num2 : r.num1;
            MoveEntry(list.items, list.flags, to, from);
            // Selected by its new slot, so this has to follow the move.
            SelectOnlyVector(list, to);
            layer->OnUpdate();
            e.SetLayerEdit(layer);
        }
        break;
    case UNDO_VECTOR_MOVES:
    case UNDO_VECTOR_ROTATES:
        if (layer) {
            const double sign = redo ? 1.0 : -1.0;
            const std::vector<int> indexes(r.list.begin(), r.list.end());
            for (const int i : indexes) {
                CDovidVector* v = e.VectorAt(r.num0, i);
                if (!v) continue;
                // The conversion to int cuts towards zero, so both directions move by equal
                // amounts: 2.7 gives 2 on redo and -2 on undo. For a rotation only real0 changes
                // sign; real1 and real2 are passed unchanged.
                if (r.type == UNDO_VECTOR_MOVES)
                    v->MoveOffset(int(sign * r.real0), int(sign * r.real1));
                else
                    v->AddRoting(sign * r.real0, r.real1, r.real2);
                v->UpdateThumb();
            }
            layer->Vector().Select(indexes);
            // Only moves restore recorded places; a rotation is undone by the opposite turn alone.
            if (r.type == UNDO_VECTOR_MOVES) ok = undo_capture::PutPlaces(r.places, e);
            layer->OnUpdate();
        }
        break;
    case UNDO_MAT_ADD:
    case UNDO_MAT_DELETE:
        if (layer) {
            CDovidLayerOverlay& overlay = layer->Overlay();
            const bool insert = (r.type == UNDO_MAT_ADD) == redo;
            if (insert) {
                // A redone addition selects num1 and then appends the item, while an undone
                // deletion inserts it at num1.
                if (r.type == UNDO_MAT_ADD && overlay.Count() > 0) SelectOnlyMaterial(overlay, r.num1);
                AddMaterial(r, overlay, r.type == UNDO_MAT_ADD ? -1 : r.num1);
            } else {
                // The flags are passed along so that they stay parallel to the items.
                overlay.items.Delete(r.num1, overlay.flags);
            }
            overlay.Update();
        }
        break;
    case UNDO_MAT_MOVE:
        if (layer) {
            CDovidLayerOverlay& overlay = layer->Overlay();
            // The item is fetched through Active() on the next line, so it has to be selected
            // first.
            SelectOnlyMaterial(overlay, r.num1);
            if (CDovidLayerOverlayData* item = overlay.Item(overlay.Active())) {
                const TBpp32 colour = TBpp32::FromWord(uint32_t(r.frameColor));
                // The numbers are laid out as in AddMaterial, but they change the existing item's
                // placement, and for frames its colour, instead of adding one.
                switch (r.num2) {
                case CDovidLayerOverlayData::kImage:
                    item->SetImagePos(r.real0, r.real1, r.real2, r.real3, r.real4);
                    break;
                case CDovidLayerOverlayData::kFrameRect:
                    item->SetFrameRectPos(r.real0, r.real1, r.real2, r.real3, int(r.real4));
                    item->prop.Color = colour;
                    break;
                case CDovidLayerOverlayData::kFramePoly:
                    item->SetFramePolyPos(r.points, int(r.real0));
                    item->prop.Color = colour;
                    break;
                default:
                    break;
                }
            }
            overlay.Update();
        }
        break;
    case UNDO_MAT_INSERT:
        if (layer) {
            CDovidLayerOverlay& overlay = layer->Overlay();
            // num1 and num2 have the opposite roles from UNDO_VECTOR_INSERT: here redo moves from
            // num1 to num2.
            const int to = redo ? r.num2 : r.num1;
            const int from = redo ? r.num1 : r.num2;
            MoveEntry(overlay.items, overlay.flags, to, from);
            SelectOnlyMaterial(overlay, to);
            overlay.Update();
        }
        break;
    default:
        break;
    }
    return ok;
}

} // namespace vesk
