// The current brush drawn along a given path in one pass, as one undo step: the brush tool's shapes, the
// straight line between two clicks and the traced snap path. The samples are the path's points (or a
// Catmull-Rom curve through them), at full pressure unless the path fades in and out.
#pragma once

#include <vector>

#include "vesk/geometry/vector2.h"

namespace vesk {

class CDovidEvent;
class CStroke;

// The samples a path becomes, in canvas pixels; last receives the last sample index the stroke engine is
// given. Two points give one sample each (one when they coincide) and last 1, whatever fade and curve say.
// Longer paths are resampled into a curve when asked; with fade on the first and last 40% of the n samples
// (e = trunc(0.4 n), when at least 1) ramp their pressure from 0 and back to 0.
void BuildBrushPathSamples(const std::vector<CVector2<double>>& path, bool fade, bool curve, bool closed,
                           CStroke& out, int& last);

// Draws the brush into the active layer's own pixels (64-, 32-, 8- or 1-bit layers; also while its mask is
// edited), limited by the current selection, as the step "Brush (Shape)". Nothing happens while the canvas
// is busy or another command holds the shared stroke engine, for a path of fewer than 2 points, without an
// active visible unlocked layer of those kinds or without a brush.
void EventFillBrush(CDovidEvent* event, const std::vector<CVector2<double>>& path, bool fade, bool curve,
                    bool closed);

// Developer aid: marks the open curve's samples through the path in opaque black on a 32-bit active layer.
// No undo step.
void EventFillBrush_Debug(CDovidEvent* event, const std::vector<CVector2<double>>& path);

// Puts the brush path into the controller's command table (the other entries stay).
void RegisterBrushPathCommand();

} // namespace vesk
