// The stroke engine: paints brush strokes into one layer. Turns a growing pen stroke into spaced dab
// fragments per stroke layer and symmetric copy, has the renderer of the brush kind draw each dab into the
// stroke buffers, and recomposes each dirty rectangle of the layer from its stroke-start copy.
#pragma once

#include "engine/brush/brush_fragment.h"
#include "engine/brush/brush_roller.h"
#include "engine/brush/brush_wc.h"
#include "engine/brush/symmetry.h"
#include "vesk/geometry/dirty_rect.h"
#include "vesk/geometry/rect.h"

#include <cstdint>
#include <vector>

namespace vesk {

class CDovidAlign;
class CDovidEngine;

class CDovidBrush
{
public:
    // Construction, canvas, symmetry, random values, type, targets and per-copy states (stroke_engine.cpp)

    // The update pipeline (stroke_update.cpp)

    // Watercolour paint (brush_wc.cpp)

    // Roller tips (brush_roller.cpp)
    // The roller state of stroke layer `layer` (0 .. 2) and symmetric copy k; null outside the lists.
    CDovidBrushRoller* Roller(int layer, int k);
    const CDovidBrushRoller* Roller(int layer, int k) const;
    int RollerNum(int layer) const;
    // At a stroke start: every stroke layer gets n roller states, each reset (no positions, total 0).
    void ResetRollers(int n);
    // Empties the roller states of every stroke layer (kinds that roll nothing).
    void ClearRollers();

    // Per-depth layer blits (brush_blit.cpp)

private:
    // State of the engine and the stroke (stroke_engine.cpp)

    // State of the update pipeline (stroke_update.cpp)

    // State of the watercolour paint (brush_wc.cpp)

    // State of the roller tips (brush_roller.cpp)
    std::vector<CDovidBrushRoller> rollers[3];

    // State of the blits (brush_blit.cpp)
};

} // namespace vesk
