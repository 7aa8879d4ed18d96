// Pen layers with recorded strokes for the engine's tests: strokes go through the layer's own Add, as a
// stroke of the pen tool records them.
#pragma once

#include <initializer_list>

#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_pen.h"
#include "engine/stroke/stroke_engine.h"

namespace vesk::test {

// A new pen layer (made active) with one straight pen stroke per end, from (10, 20) to (end, 20), drawn
// with brush (set to a pen of size 6); the brush must outlive the strokes. Null when the layer could not
// be added.
inline CDovidLayer* AddPenLayerWithStrokes(CDovidEngine& e, CBrushInfo& brush,
                                           std::initializer_list<double> ends = {120.0, 250.0})
{
    int index = -1;
    CDovidLayer* layer = e.AddLayerPen(false, false, &index);
    if (!layer) return nullptr;
    brush.SetType(kBrushPen);
    brush.SetSize(6, true);
    CDovidBrush recorder;
    recorder.SetType(kBrushPen);
    for (const double endX : ends) {
        CBrushStroke s;
        s.SetInfo(&brush);
        s.stroke.curve = false;
        s.stroke.points.emplace_back(10.0, 20.0, 1.0);
        s.stroke.points.emplace_back(endX, 20.0, 1.0);
        layer->Pen().Add(s, recorder, CDovidBrushUpdateInfo(brush));
    }
    return layer;
}

} // namespace vesk::test
