// The pixel image a layer keeps and the document's edit copy of the same depth, for code that works on
// "the active layer's pixels" whatever their depth (edit copies, stroke commits).
#pragma once

#include "engine/base/core.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"

namespace vesk {

// Runs f(layer image, document copy) for the depth the layer's kind keeps its pixels in; false for the
// kinds without a pixel image of their own (folder, vector, text, adjustment).
template <class F> bool ForLayerDepth(CDovidLayer* layer, CDovidCore& core, F f)
{
    return NVisitLayerImage<kVisitPen>(*layer, [&](auto& image) {
        f(image, NPickDepth<decltype(image)>(core.copy1, core.copy8, core.copy16, core.copy32, core.copy64));
    });
}

} // namespace vesk
