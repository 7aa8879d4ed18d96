// Commands that create layers and layer masks on behalf of the menus, the layer panel, paste and image
// import. Each takes the canvas's input controller, holds the document's drawing lock for its run, records
// one undo step under its English label and leaves the new layer active. The CanEvent guards are cheap
// predicates the menus use to enable their entries.
#pragma once

#include "engine/input/event.h"
#include "vesk/core/progress.h"
#include "vesk/image/tile_image.h"

#include <cstdint>
#include <string>

namespace vesk {

class CImage1;
class CImage8;
class CImage32;

// What EventLayerAdd creates; see kLayerAddKinds in layer_add.cpp for the engine operation and label.
enum TLayerAddType : int32_t {
    LayerAddFolder = 0,       // pass-through folder
    LayerAddFolderNormal = 1, // folder of blend mode normal
    LayerAdd1 = 2,
    LayerAdd8 = 3,
    LayerAdd16 = 4,
    LayerAdd32 = 5,
    LayerAdd64 = 6,
    LayerAddColor = 7, // 64-bit in a 16-bit-per-channel document, else 32-bit
    LayerAddDensity = 8,
    LayerAddVector = 9,
    LayerAdd3D = 10,
    LayerAddText = 11,
    LayerAddPen = 12,
    LayerAddAdjust = 13,
    LayerAddMask = 14,
    LayerAddStencil = 15,
};

// Adds one layer of the kind above the active one (below: under it, for the bitmap kinds and folders).
// A full table or an unknown kind adds and records nothing.
void EventLayerAdd(CDovidEvent* event, TLayerAddType kind, bool below);
void EventLayerAdd(CDovidEvent* event, TLayerAddType kind);
bool CanEventLayerAdd(CDovidEvent* event);
// A folder directly above the active layer in the active layer's folder; nothing without an active layer.
void EventLayerAddFolderAbove(CDovidEvent* event, bool passThrough);

// A layer (an image object on an active vector layer) holding the one image given, its top-left corner at
// (x, y). The layer grows only as far as the image reaches; a size the tile images cannot hold or refused
// memory leaves no layer and no undo step. False when nothing was added.
bool EventLayerAdd(CDovidEvent* event, const CImage32* i32, const CImage8* i8, const CImage1* i1, int x,
                   int y, const std::string& label);
bool EventLayerAdd(CDovidEvent* event, const CImage32* image, int x, int y, const std::string& label);
// The same for a tiled colour image: its tiles of one colour stay fills in the layer, so a large picture
// that holds little takes little memory on the way.
bool EventLayerAdd(CDovidEvent* event, const CImageTile32& image, int x, int y, const std::string& label);
bool EventLayerAdd(CDovidEvent* event, const CImage8* image, int x, int y, const std::string& label);
bool EventLayerAdd(CDovidEvent* event, const CImage1* image, int x, int y, const std::string& label);
// At the position of the last copy when it came from this document, else at (0, 0).
bool EventLayerAdd(CDovidEvent* event, const CImage32* image, const std::string& label);
bool EventLayerAdd(CDovidEvent* event, const CImage8* image, const std::string& label);
bool EventLayerAdd(CDovidEvent* event, const CImage1* image, const std::string& label);
// The image scaled down to fit the canvas when it is larger (aspect kept), optionally centred. False when
// nothing was added (a cancelled resample included).
bool EventLayerAddFitCanvas(CDovidEvent* event, const CImage32* image, bool center, const std::string& label,
                            TProgressCallback progress);

// Layer masks of the active layer.
void EventLayerAddLM(CDovidEvent* event);
// Refuses (false, no step) without a mask.
bool EventLayerApplyLM(CDovidEvent* event);
void EventLayerEnableLM(CDovidEvent* event);
// Refuses (false, no step) without a mask.
bool EventLayerRemoveLM(CDovidEvent* event);
bool CanEventLayerAddLM(CDovidEvent* event);
bool CanEventLayerRemoveLM(CDovidEvent* event);
bool CanEventLayerEnableLM(CDovidEvent* event);
bool CanEventLayerApplyLM(CDovidEvent* event);

} // namespace vesk
