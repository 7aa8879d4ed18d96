// Mirror, upside-down and rotate-by-angle commands of the Layer menu, and the tile helpers that flip a
// rectangle or the selected pixels of a tile image.
//
// A flip follows the pixel selection: a free-form selection flips only the selected pixels inside its
// bounds, together with the selection itself; a rectangular or all-covering selection flips its bounding
// rectangle as a block; no selection flips the whole layer about the canvas centre, growing a layer image
// that reaches beyond the canvas (left and top in 128-pixel steps) so that nothing is lost. The layer mask
// flips with the planes that take part in an edit (the pixels, the mask, or both when linked), and the
// undo step covers it. Vector layers flip all their objects; a folder flips every layer inside it whole.
// After a flip every tile of the layer counts as changed (its edit count is set past the old maximum).
#pragma once

#include "engine/input/event.h"
#include "vesk/core/progress.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// DovidUpdateFlag results.
constexpr int kLayerFlipUpdate = 0x121;        // LAYER | NAVI_R | CHILD: a single layer flipped
constexpr int kFolderMirrorUpdate = 0xA20;     // LAYER_R | CHILD_R | NAVI_R
constexpr int kFolderUpsideDownUpdate = 0xB21; // LAYER_R | CHILD_R | CHILD | NAVI_R | LAYER
constexpr int kLayerRotateUpdate = 0x920;      // LAYER_R | CHILD | NAVI_R

// Left-right ("Layer Mirror", "Folder Mirror") and top-bottom ("Layer Upside Down", "Folder Upside
// Down"). Refused (0, nothing recorded) where CanEventLayerFlip is false, on a locked layer, for a
// selection without a selected pixel and when the undo step cannot be stored.
int EventLayerMirror(CDovidEvent* event);
int EventLayerUpsideDown(CDovidEvent* event);
// One selected layer that is raster or vector, or a folder while nothing is selected.
bool CanEventLayerFlip(const CDovidEvent* event);
// Turns the active layer by the angle (degrees) about its image centre, "Rotate Layer"; antialias samples
// bilinear (right angles always copy exactly). 0 without an active layer, on a locked one, or when the
// step cannot be stored or the turn fails.
int EventLayerRotateDeg(CDovidEvent* event, double angle, bool antialias, TProgressCallback callback);

// The pixels of rect (image coordinates) mirrored about the rectangle's own centre: column rect.x + k
// takes column rect.x + rect.width - 1 - k. The rectangle may reach outside the image: sources there read
// 0 and targets there are dropped. A write that would only repeat an absent tile's value leaves the tile
// absent. Progress is reported per row (per column for the top-bottom twin) and cannot cancel.
#define VESK_FLIP_RECT_DECL(n, P, I)                                                                         \
    void MirrorTileRect(CImageTile<I>& image, const NRECT& rect, TProgressCallback callback = nullptr);      \
    void UpsideDownTileRect(CImageTile<I>& image, const NRECT& rect, TProgressCallback callback = nullptr);
VESK_FOR_EACH_DEPTH(VESK_FLIP_RECT_DECL)
#undef VESK_FLIP_RECT_DECL

// Flips only the pixels the 8-bit selection mask covers (by its coverage) inside rect (canvas
// coordinates); (dx, dy) shifts canvas to image coordinates. mirror: left-right, else top-bottom. The
// pixels left behind keep their place. False, with the image unchanged, when the working copy cannot be
// had.
bool MirrorSelected64(CImageTile64& image, const CImageTile8& mask, const NRECT& rect, int dx, int dy,
                      bool mirror);
bool MirrorSelected32(CImageTile32& image, const CImageTile8& mask, const NRECT& rect, int dx, int dy,
                      bool mirror);
bool MirrorSelected16(CImageTile16& image, const CImageTile8& mask, const NRECT& rect, int dx, int dy,
                      bool mirror);
bool MirrorSelected8(CImageTile8& image, const CImageTile8& mask, const NRECT& rect, int dx, int dy,
                     bool mirror);
bool MirrorSelected1(CImageTile1& image, const CImageTile8& mask, const NRECT& rect, int dx, int dy,
                     bool mirror);

} // namespace vesk
