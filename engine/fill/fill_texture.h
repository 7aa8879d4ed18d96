// The pattern fill: the active layer filled with a texture image, inside the current selection or, with
// nothing selected, over the whole canvas, as one undo step.
#pragma once

#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidEvent;
struct CFilterTextureInfo;

// Fills the active layer's pixels (64-, 32-, 8- or 1-bit layers; other kinds are left alone) with the
// texture placed as the record says; the record receives the layer's offset. Nothing happens while the
// canvas is busy or the layer is hidden or locked. With the record's undo switch off no step is recorded.
void EventFillTexture(CDovidEvent* event, const CImageTile32* texture, CFilterTextureInfo* info);

} // namespace vesk
