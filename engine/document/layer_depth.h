// The pixel image a layer keeps and the document's edit copy of the same depth, for code that works on
// "the active layer's pixels" whatever their depth (edit copies, stroke commits).
#pragma once

#include "engine/base/core.h"
#include "engine/layer/layer.h"

namespace vesk {

// Runs f(layer image, document copy) for the depth the layer's kind keeps its pixels in; false for the
// kinds without a pixel image of their own (folder, vector, text, adjustment).
template <class F> bool ForLayerDepth(CDovidLayer* layer, CDovidCore& core, F f)
{
    switch (layer->Type()) {
    case kLayer64Bpp:
        f(layer->Img64(), core.copy64);
        return true;
    case kLayer32Bpp:
    case kLayerPen:
        f(layer->Img32(), core.copy32);
        return true;
    case kLayer16Bpp:
        f(layer->Img16(), core.copy16);
        return true;
    case kLayer8Bpp:
        f(layer->Img8(), core.copy8);
        return true;
    case kLayer1Bpp:
        f(layer->Img1(), core.copy1);
        return true;
    default:
        return false;
    }
}

} // namespace vesk
