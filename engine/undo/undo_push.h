// Pieces shared by the captures of a step: the pushes that fill undo records (undo_push.cpp) and the redo
// records the history fills from the document's current state (undo_history.cpp); and the layer places
// that the move and turn records keep, put back when a record is applied (undo_act_layer.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/undo/undo_data.h"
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
// The places of the listed layers' images and masks (indices without a layer are left out); every
// layer's for null.
std::vector<TUndoLayerPlace> LayerPlaces(const CDovidEngine& e, const std::vector<int32_t>* indices);
// Lays each listed layer's raster image and mask again at the recorded size and offset, every pixel kept
// at the canvas place it holds (a move or turn lays them out anew around their content; its record puts
// back the exact images). Other kinds and images already in place are left alone; false when memory was
// refused for one of them (that image stays as it was).
bool PutPlaces(const std::vector<TUndoLayerPlace>& places, CDovidEngine& e);
// A material's placement for its kind (image placement, frame rectangle or polygon, each with the line
// width) and its colour.
void KeepPlacement(CUndoData& d, int kind, const CDovidLayerOverlayProp& p);

} // namespace undo_capture

} // namespace vesk
