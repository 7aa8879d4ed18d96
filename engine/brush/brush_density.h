// The document's stroke density buffers: sparse coverage and colour working images the renderers draw
// into and the blits compose from, and the liquify displacement map.
#pragma once

namespace vesk {

class CDovidBrushDensity
{
};

} // namespace vesk
