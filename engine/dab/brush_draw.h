// The dab renderers: one static function per brush kind, chosen through the renderer table, and the
// helpers several renderer families share.
#pragma once

namespace vesk {

class CDovidBrush;
struct CDovidBrushFragment;

class CDovidBrushDraw
{
public:
    using TFuncDraw = void (*)(CDovidBrush* brush, CDovidBrushFragment* frag, bool& drew);

    // The renderer table and shared helpers (brush_draw.cpp)

    // Round-tip renderers (round_tip.cpp)

    // Walk helpers of the particle kinds (particle_param.cpp)

    CDovidBrushDraw() = delete;
};

} // namespace vesk
