/*
 * Adds, deletes, resets, reorders and merges the materials of the active bitmap layer, and adds
 * image, text and comic template objects to a vector layer. A command takes the document lock
 * first, then asks ActiveLayer for the document, the layer and its index, and works on them until
 * it returns. Additions insert first and record the undo step afterwards, so a refused step has to
 * be rolled back by DropAddedItem or RecordObject. Deleting, resetting, moving and merging record
 * first, while the old state is still in place, and change the layer only once the step is held.
 * The document is marked edited only after the step has been accepted.
 */
#include "engine/command/layer_material.h"

#include "engine/base/comic_template.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/input/edit_record.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_history.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/blend/blt_info.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"
#include "vesk/text/text_balloon.h"

#include <algorithm>

namespace vesk {

namespace {

// The document and its active layer, with a pending liquify edit ended; null (nothing ended) without one.
CDovidLayer* ActiveLayer(CDovidEvent* event, CDovidEngine*& e, int& index)
{
    e = event ? event->Core() : nullptr;
    index = event ? event->ActiveLayerIndex() : -1;
    // Nothing has been touched at this point, so a null event, a missing document or a negative
    // index leaves a pending liquify edit running.
    if (!e || index < 0) return nullptr;
    // The liquify edit ends before the layer is fetched, so the caller's checks, undo step and
    // changes all work on the state it leaves behind.
    CDovidAct::EndLiquify(event);
    return e->LayerAt(index);
}

// Grey layers show materials in grey: colour channels replaced by the luma.
bool GreyLayer(const CDovidLayer* layer)
{
    return layer->Is1Bpp() || layer->Is8Bpp() || layer->Is16Bpp();
}

// The item just appended by a command is taken out again when its undo step could not be recorded.
bool DropAddedItem(CDovidLayerOverlay& overlay, int countBefore)
{
    // The count guards against removing an older item when the list did not grow. The deletion
    // goes by the active index, so it relies on the append having made the new item the active
    // one.
    if (overlay.Count() > countBefore) {
        overlay.items.Delete(overlay.Active(), overlay.flags);
        overlay.Update();
    }
    // Constantly false, so that a caller can undo its append and report failure in one return
    // statement.
    return false;
}

// Lays the overlay image over the layer's pixels through the blitter of the target depth. The
// overlay starts at the canvas origin while the layer image is shifted by its offset, hence the
// negated offset: with OfsX() at -128, overlay column 0 lands in image column 128. The blit info
// is taken by value because the blitter wants a pointer to it.
template <class TDst, class P> void BlendOverlay(CBltInfo<P> info, TDst& dst, const CDovidLayer* layer)
{
    const CImageTile32& src = layer->Overlay().img;
    TDst::Blt(&info, &dst, -layer->OfsX(), -layer->OfsY(), &src, 0, 0, src.width, src.height);
}

// 32-bit sources onto 16-bit grey rows only copy, so the grey merge is written here: the 16-bit twin of
// the 8-bit one (ink 255 - luma laid over the density with the item's alpha), tile by tile.
void BlendOverlay16(CImageTile16& dst, const CDovidLayer* layer)
{
    const CImageTile32& src = layer->Overlay().img;
    const int ox = layer->OfsX(), oy = layer->OfsY();
    // Rounded up so that a partial last tile is visited: a width of 300 gives 3 columns, and the
    // last one covers x 256 to 299 because x1 is clamped to the width.
    const int cols = (src.width + 127) / 128, rows = (src.height + 127) / 128;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            TBpp32 uniform;
            // Without a stored tile, GetTile reports the one value the whole tile has in uniform.
            // Such a tile may be skipped only when that value is transparent; a visible uniform
            // value still has to be drawn pixel by pixel.
            if (!src.GetTile(c, r, &uniform) && uniform.a == 0) continue;
            const int x0 = c * 128, y0 = r * 128;
            const int x1 = std::min(x0 + 128, src.width), y1 = std::min(y0 + 128, src.height);
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const TBpp32 p = src.PixelGet(x, y);
                    if (p.a == 0) continue;
                    // The factor 257 stretches 0..255 exactly onto 0..65535, as 257 * 255 = 65535.
                    // Luma 0 becomes full ink 65535, luma 255 becomes 0, and an alpha of 128
                    // becomes 32896.
                    const uint16_t ink = uint16_t(257 * (255 - ARGB2Y(p)));
                    dst.PixelSet(x - ox, y - oy, TBpp16(ink), uint16_t(257 * p.a));
                }
            }
        }
    }
}

// Picks the blend by the layer's depth, since the target image type differs for each. Types not
// listed are left unchanged. The item list is not emptied here; the caller does that afterwards.
void MergeOverlay(CDovidLayer* layer)
{
    switch (layer->Type()) {
    case kLayer64Bpp:
        BlendOverlay(CBltInfo<TBpp64>(kBltNormalDA), layer->Img64(), layer);
        break;
    case kLayer32Bpp:
        BlendOverlay(CBltInfo<TBpp32>(kBltNormalDA), layer->Img32(), layer);
        break;
    case kLayer16Bpp:
        BlendOverlay16(layer->Img16(), layer);
        break;
    case kLayer8Bpp:
        BlendOverlay(CBltInfo<TBpp8>(kBltNormalDA), layer->Img8(), layer);
        break;
    case kLayer1Bpp:
        BlendOverlay(CBltInfo<TBpp1>(kBltNormal), layer->Img1(), layer);
        break;
    default:
        break;
    }
}

// The new object at the vector layer's insertion index, bound to the document; null when the layer is not
// a vector layer or its list is full.
CDovidVector* NewObject(CDovidEngine* e, CDovidLayer* layer, int& objectIndex)
{
    // On this path objectIndex keeps the caller's value, so it may be used only after a non-null
    // result.
    if (!layer->IsVector()) return nullptr;
    objectIndex = layer->Vector().AddIndex();
    return e->AddVector(layer, objectIndex);
}

// The undo step of a filled new object; without it the object is taken out again and nothing is left.
bool RecordObject(CDovidEvent* event, CDovidLayer* layer, int layerIndex, int objectIndex, bool filled,
                  const std::string& label)
{
    // The object must already be in the list here, because the step names it by index. An object
    // that could not be filled skips the recording altogether and goes straight to removal.
    if (filled && event->Undo()->PushUndoVectorAdd(layerIndex, objectIndex, label)) return true;
    layer->Vector().List().Delete(objectIndex);
    return false;
}

} // namespace

// List operations

void DeleteActiveMaterialItem(CDovidLayerOverlay& overlay)
{
    if (overlay.Count() == 0) return;
    // The list keeps both active indexes in range (moving back by one, never below 0) and selects the
    // active item when no flag is left.
    overlay.items.Delete(overlay.Active(), overlay.flags);
}

// The items and their flags are parallel lists, so both get the same block move and the same
// active index; changing one alone would attach flags to the wrong items.
void MoveActiveMaterialItem(CDovidLayerOverlay& overlay, int target)
{
    const int count = overlay.Count(), active = overlay.Active();
    if (count < 2 || target < 0 || target >= count || target == active || active < 0 || active >= count)
        return;
    // MoveBlock takes the gap to insert before, counted while the item is still in its old place.
    // Moving up from 1 to 2 in A B C D needs gap 3 and gives A C B D; moving down from 2 to 1
    // needs gap 1 and gives A C B D as well.
    const int before = target > active ? target + 1 : target;
    overlay.items.MoveBlock(before, active, 1);
    overlay.flags.MoveBlock(before, active, 1);
    overlay.items.active = target;
    overlay.flags.active = target;
}

// Materials

bool EventAddMaterial(CDovidEvent* event, const CImage32* image, int x, int y)
{
    if (!event || !image) return false;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer || !layer->TypeBitmap()) return false;
    CDovidLayerOverlay& overlay = layer->Overlay();
    if (!overlay.CanAddMaterial()) return false;
    CImage32 pixels;
    if (!pixels.Copy(*image)) return false;
    // The filter runs on the private copy and before the undo image is made, so the item and its
    // record hold the same grey pixels.
    if (GreyLayer(layer)) pixels.Filter(FilterGrey, TBpp32());
    CImageTile32 record;
    // Built before the list is touched, so a failure here needs no rollback.
    if (!record.Set(pixels)) return false;
    const int before = overlay.Count();
    CDovidLayerOverlayProp prop;
    prop.x = x;
    prop.y = y;
    overlay.AddImg(pixels, prop, true);
    // AddImg's outcome is read from the count: an unchanged count means that no item was added and
    // there is nothing to record.
    if (overlay.Count() == before) return false;
    if (!event->Undo()->PushUndoMatAdd(layer, index, record, "Add Material"))
        return DropAddedItem(overlay, before);
    e->Edit();
    return true;
}

// Chooses the frame colour from the layer's depth, appends the frame as the active item and
// records it, with the same rollback as EventAddMaterial.
bool EventAddMaterialKoma(CDovidEvent* event, int x, int y, int width, int height, int lineWidth,
                          bool useForeground)
{
    if (!event) return false;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer || !layer->TypeBitmap()) return false;
    CDovidLayerOverlay& overlay = layer->Overlay();
    if (!overlay.CanAddMaterial()) return false;
    const CDovidControl* control = event->Control();
    const TBpp32 foreground = control ? control->Color() : TBpp32::FromWord(0xff000000);
    TBpp32 colour = useForeground ? foreground : TBpp32::FromWord(0xff000000);
    // The frame is drawn opaque whatever alpha the drawing colour carries.
    colour.a = 255;
    // On 8-bit and 16-bit layers the luma replaces the colour chosen above, so useForeground makes
    // no difference there. Without a control the foreground is black and the luma follows from
    // that.
    if (layer->Is8Bpp() || layer->Is16Bpp()) {
        const uint8_t luma = uint8_t(ARGB2Y(foreground));
        colour = TBpp32(luma, luma, luma, 255);
    } else if (layer->Is1Bpp()) {
        colour = TBpp32::FromWord(control && control->Color1() ? 0xff000000 : 0xffffffff);
    }
    CDovidLayerOverlayProp prop;
    // The sums are made in double, so a large x plus width cannot overflow an int. With x 10 and
    // width 200 the right edge is 210.
    prop.SetFrameRect(x, y, double(x) + width, double(y) + height, lineWidth);
    prop.Color = colour;
    const int before = overlay.Count();
    overlay.AddFrame(prop, true, true);
    if (overlay.Count() == before) return false;
    // A frame is described by its properties and has no pixels of its own, so the step gets an
    // empty image.
    const CImageTile32 empty;
    if (!event->Undo()->PushUndoMatAdd(layer, index, empty, "Add Material (Koma)"))
        return DropAddedItem(overlay, before);
    e->Edit();
    return true;
}

// The step is stored while the item is still in the list, since it takes the item from the layer.
// After that the deletion stands, so a false from the final redraw does not mean that the item is
// still there.
bool EventDeleteMaterial(CDovidEvent* event)
{
    if (!event) return false;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer || !layer->Overlay().Exists()) return false;
    if (!event->Undo()->PushUndoMatDelete(layer, index, "Delete Material")) return false;
    e->Edit();
    DeleteActiveMaterialItem(layer->Overlay());
    return layer->Overlay().Update();
}

// Changes the active item's properties in place. The pointer is checked before the undo step is
// requested, so an empty list records nothing, and the step is taken before scale or rotation is
// overwritten.
bool EventResetMaterial(CDovidEvent* event, bool resetScale, bool resetRotation, const std::string& label)
{
    if (!event) return false;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer) return false;
    CDovidLayerOverlay& overlay = layer->Overlay();
    CDovidLayerOverlayData* item = overlay.Item(overlay.Active());
    if (!item) return false;
    if (!event->Undo()->PushUndoMatMove(layer, index, label)) return false;
    e->Edit();
    if (resetScale) item->prop.mulx = item->prop.muly = 1.0;
    if (resetRotation) item->prop.rot = 0;
    return overlay.Update();
}

namespace {

// Shared body of the upper and lower commands, with step +1 or -1. The range checks repeat those
// of MoveActiveMaterialItem on purpose of order: that function returns silently, so an impossible
// move must be refused before a step is recorded. With 3 items and item 2 active, moving up gives
// target 3 and is refused.
bool MoveMaterial(CDovidEvent* event, int step, const std::string& label)
{
    if (!event) return false;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer) return false;
    CDovidLayerOverlay& overlay = layer->Overlay();
    const int count = overlay.Count();
    const int a = count > 0 ? overlay.Active() : -1;
    if (a < 0 || a >= count) return false;
    const int target = a + step;
    if (target < 0 || target >= count) return false;
    if (!event->Undo()->PushUndoMatInsert(layer, index, a, target, label)) return false;
    e->Edit();
    MoveActiveMaterialItem(overlay, target);
    return overlay.Update();
}

} // namespace

bool EventUpperMaterial(CDovidEvent* event, const std::string& label)
{
    return MoveMaterial(event, 1, label);
}

bool EventLowerMaterial(CDovidEvent* event, const std::string& label)
{
    return MoveMaterial(event, -1, label);
}

// Merging alters both the pixels and the item list, so the step covers the whole layer and must be
// stored before either changes. If it is refused, the layer stays as it was. The early returns
// come before the wait cursor starts, and both later paths reach the call that ends it.
void EventMergeMaterial(CDovidEvent* event, const std::string& label)
{
    if (!event) return;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer || !layer->TypeBitmap() || !layer->Overlay().Exists()) return;
    const int cursor = BeginWaitCursor();
    if (event->Undo()->PushUndoLayer(layer, index, label)) {
        e->Edit();
        MergeOverlay(layer);
        // The list goes first, so that the refreshed reductions and thumbnail no longer show the items
        // twice.
        layer->Overlay().Clear();
        CDovidAct::LayerEdit(event->View(), layer);
    }
    EndWaitCursor(cursor);
}

// Vector objects

bool EventVectorAddImage(CDovidEvent* event, const CImage32& image, const nstring& name)
{
    if (!event) return false;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer) return false;
    int objectIndex = -1;
    CDovidVector* object = NewObject(e, layer, objectIndex);
    if (!object) return false;
    // Filling comes before recording, so an image that cannot be taken over makes RecordObject
    // remove the empty object without leaving an undo step.
    const bool filled = object->SetImg32(image, VectorImage);
    if (!RecordObject(event, layer, index, objectIndex, filled, "Vector (Add)")) return false;
    object->prop.name = name;
    object->prop.SetDpi(e->Dpi());
    layer->OnUpdate();
    e->Edit();
    return true;
}

void EventVectorAddText(CDovidEvent* event, const CTextBalloon& style, int x, int y, const nstring& text)
{
    if (!event) return;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer) return;
    int objectIndex = -1;
    CDovidVector* object = NewObject(e, layer, objectIndex);
    if (!object || !RecordObject(event, layer, index, objectIndex, true, "Vector (Add Text)")) return;
    object->SetText(text);
    object->Text().Copy(style);
    object->core = e;
    object->prop.color = style.color;
    object->prop.aa = style.AA ? 1 : 0;
    object->SetOffset(x, y);
    // Called after the text, style, colour, smoothing and offset have been set, so that the
    // refresh works from the final values.
    object->UpdateText();
    layer->OnUpdate();
    e->Edit();
    TimelapseRecorder& lapse = e->Timelapse();
    if (lapse.Recording()) {
        // The layer selection is written ahead of the text, so the recording names the layer
        // before the text that belongs on it.
        CDovidAct::RecordLayerSelection(event);
        lapse.RecordTextFromBalloon(0, x, y, style, nstring_to_utf8(text));
    }
}

// Adds an object of the comic kind and copies the page measurements into its properties. Nothing
// can fail between creation and recording, so the object counts as filled at once.
bool EventVectorAddComicGuide(CDovidEvent* event, const TComicTemplate& page, const nstring& name)
{
    if (!event) return false;
    auto lock = event->LockDocument();
    CDovidEngine* e = nullptr;
    int index = -1;
    CDovidLayer* layer = ActiveLayer(event, e, index);
    if (!layer) return false;
    int objectIndex = -1;
    CDovidVector* object = NewObject(e, layer, objectIndex);
    if (!object || !RecordObject(event, layer, index, objectIndex, true, "Vector (Add Template)"))
        return false;
    object->SetComic(name);
    CDovidVectorProp& p = object->prop;
    p.innerWidth = page.innerWidth;
    p.innerHeight = page.innerHeight;
    p.outerWidth = page.outerWidth;
    p.outerHeight = page.outerHeight;
    p.cutSize = page.cutSize;
    p.open = page.open ? 1 : 0;
    p.openOffset = page.openOffset;
    object->core = e;
    layer->OnUpdate();
    e->Edit();
    return true;
}

// Starts from a copy of the current table and replaces three entries, so commands installed by
// others survive. The changes take effect only through the final Register call.
void RegisterMaterialCommands()
{
    CDovidEventCommands table = CDovidEventCommands::Get();
    table.materialUpper = &EventUpperMaterial;
    table.materialLower = &EventLowerMaterial;
    table.materialDelete = &EventDeleteMaterial;
    CDovidEventCommands::Register(table);
}

} // namespace vesk
