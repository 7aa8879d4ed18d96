/*
 * Takes the document's lock, settles the area to fill (the selection's painted bounds or the whole
 * canvas, moved into layer coordinates) and lets a visitor hand the layer's image to FillDepth in
 * its own pixel type. FillDepth records the undo step while the old pixels are still there, runs
 * the shared texture filter and then reports the edited rectangle.
 */
#include "engine/fill/fill_texture.h"

#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/filter/texture_fill.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"

#include <type_traits>

namespace vesk {

namespace {

template <class TImage>
void FillDepth(CDovidEvent* event, CDovidLayer* layer, int index, TImage& image, const NRECT& rect,
               const CImageTile8* mask, const CImageTile32* texture, const CFilterTextureInfo* info,
               const CDither& dither)
{
    if (info->recordUndo && event->Undo() &&
        !event->Undo()->PushUndoRect(image, &rect, index, "Fill (Texture)"))
        return; // a fill the user could not take back is not made
    // The filter takes one pointer per depth. The assignment matching TImage is the one compiled
    // in, since the others would not type-check, and the remaining pointers stay null.
    CImageTile64* i64 = nullptr;
    CImageTile32* i32 = nullptr;
    CImageTile8* i8 = nullptr;
    CImageTile1* i1 = nullptr;
    if constexpr (std::is_same_v<TImage, CImageTile64>) i64 = &image;
    if constexpr (std::is_same_v<TImage, CImageTile32>) i32 = &image;
    if constexpr (std::is_same_v<TImage, CImageTile8>) i8 = &image;
    if constexpr (std::is_same_v<TImage, CImageTile1>) i1 = &image;
    FilterTexture32(i64, i32, i8, i1, rect, mask, texture, texture->width, texture->height, info, dither);
    CDovidAct::LayerEdit(event->View(), layer, rect);
}

} // namespace

void EventFillTexture(CDovidEvent* event, const CImageTile32* texture, CFilterTextureInfo* info)
{
    CDovidEngine* engine = event ? event->Core() : nullptr;
    if (!engine || !texture || !info) return;
    auto lock = event->LockDocument();
    // Comes before the busy test, so that the test sees the state this call leaves behind.
    CDovidAct::EndLiquify(event);
    if (event->Busy()) return;
    CDovidLayer* layer = engine->ActiveLayer();
    if (!layer || layer->HiddenOrLocked()) return;

    const CDovidSelect* select = engine->CurrentSelect();
    const CImageTile8* mask = select && select->HasContent() ? &select->img : nullptr;
    NRECT rect = mask ? mask->ColoredRect() : NRECT(0, 0, engine->Width(), engine->Height());
    // Canvas to layer coordinates: with a layer offset of 30, a selection starting at x = 100
    // starts at layer x = 70. The mask itself stays in canvas coordinates, and the record carries
    // the offset between the two.
    rect.x -= layer->OfsX();
    rect.y -= layer->OfsY();
    info->offsetX = layer->OfsX();
    info->offsetY = layer->OfsY();

    static const CDither kNoDither;
    const CDither& dither = engine->System() ? engine->System()->dither : kNoDither;
    const int index = engine->ActiveIndex();
    // Folders, vector, text, pen and grey 16-bit layers have no texture renderer.
    NVisitLayerImage(*layer, [&](auto& image) {
        if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(image)>, CImageTile16>)
            FillDepth(event, layer, index, image, rect, mask, texture, info, dither);
    });
}

} // namespace vesk
