// Pieces shared by the captures of a step: the pushes that fill undo records (undo_push.cpp) and the redo
// records the history fills from the document's current state (undo_history.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vesk/geometry/rect.h"

namespace vesk {

class CDovidEngine;
class CDovidLayerOverlayProp;
class CUndoData;

namespace undo_capture {

// A packed set in storage mode over rect (null: the whole image), flat tiles detected.
template <class TPacked, class TImage>
bool Pack(std::unique_ptr<TPacked>& out, int mode, const TImage& image, const NRECT* rect)
{
    out = std::make_unique<TPacked>(mode);
    return out->Encode(image, rect, true);
}

// The parent id of every layer in table order (-1 for a missing one).
std::vector<int32_t> ParentIDs(const CDovidEngine& e);
// The active layer's index, -1 when the document has no layer.
int32_t ActiveOrNone(const CDovidEngine& e);
// A material's placement for its kind (image placement, frame rectangle or polygon, each with the line
// width) and its colour.
void KeepPlacement(CUndoData& d, int kind, const CDovidLayerOverlayProp& p);

} // namespace undo_capture

} // namespace vesk
