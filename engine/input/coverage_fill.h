// Coverage fills: the edit primitive that bucket, lasso, closed-area and shape fills end with. The caller
// computes an 8-bit coverage of canvas size (0 leaves a pixel alone, 255 paints it fully) and hands it to
// the member of CDovidAct for the active layer's depth:
//
//   Fill64_, Fill32_  the colour under NormalDA (Normal when the layer protects alpha); colour 0 erases
//                     (SubAlpha) whatever the protection
//   Fill8_            grey 255 - mean(R, G, B) under Normal; colour 0 subtracts the coverage
//   Fill1_            sets pixels (luma below 128, colour not 0) or clears them where the coverage is 128+
//   FillMask_         the layer mask: grey as Fill8_, widened to 16 bits; the mask's edit copy follows
//   Fill16_           the 16-bit grey layer: grey as FillMask_, recorded as a whole-layer step
//
// Each pushes the undo rectangle first (exact coverage bounds moved into the filled image, cut to the
// selection's tiles), cuts the coverage to the selection (coverage - (255 - selection), at least 0), draws
// over the exact coverage bounds and collapses the flat tiles there. The 64-, 32- and 8-bit fills draw
// tile-parallel when multithreading is on and the layer sits on the tile grid; a layer offset off the grid
// draws through the plain tile blit, so a recorded step is always drawn. When the undo step cannot be
// recorded nothing is drawn. The caller then runs the layer or mask bookkeeping with the returned
// rectangle.
#pragma once

#include "engine/transform/tile_transform.h"
#include "vesk/image/tile_blit_mt.h"
