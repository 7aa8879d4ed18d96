// Commands that grow (dilate), shrink (erode) or even out the pixels of the active one-bit or 8-bit layer,
// over the whole layer or, with a pixel selection, only inside it: the work then runs on a copy of the
// tiles around the selection and is blended back through the selection mask, so that pixels outside the
// selection within reach still take part.
//
// Each ends a pending liquify edit and refuses while another command of the controller runs. The work runs
// on a working copy first; only when it finished is the undo step recorded and the result written, so that
// a cancel through the progress callback changes and records nothing. True when the layer was changed
// (and one step recorded); false when refused, cancelled or for a layer of another kind.
#pragma once

#include <cstdint>

#include "vesk/core/progress.h"

namespace vesk {

class CDovidEvent;

// Grows the set area by n pixels with a square or a disc-shaped kernel; "Layer (Extend)".
bool EventLayerExtend(CDovidEvent* event, int n, bool circular, TProgressCallback progress);
// Shrinks it by n pixels; "Layer (Shrink)".
bool EventLayerShrink(CDovidEvent* event, int n, bool circular, TProgressCallback progress);
// Gives every non-zero pixel of an 8-bit layer the value; zero stays zero; "Layer (Homogenize)".
bool EventLayerHomogen(CDovidEvent* event, uint8_t value, TProgressCallback progress);

} // namespace vesk
