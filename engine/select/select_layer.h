// Selection from a layer: the pixels of one layer, or of its mask, become the document's current selection,
// replacing it or added to it (the union of the two coverages). Colour layers give their opacity (mode 0) or
// their opacity weighted by darkness (mode 1), so that dark, opaque ink selects most strongly.
#pragma once

#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidEvent;

// The layer (by index) or its mask (operand 1) imported into the current selection, as one undo step
// "Select Pixels". An index that names no layer, or a document without a current selection, changes
// nothing. A mask operand on a layer without a mask, or a layer kind with nothing to read (text, pen,
// adjustment), still records the step and leaves the selection cleared (replace) or as it was (add).
void EventSelectImportLayer(CDovidEvent* event, int layer, int operand, int mode, bool add);

// The per-depth import into an 8-bit selection. Selection tile (c, r) reads source tile (c - ox, r - oy);
// source tiles outside the source's grid count as its default (zero) value, and a zero uniform source tile
// leaves the selection tile as it is. Whole 128-pixel tiles are written, also past the canvas edge.
// mode (colour sources only): 0 opacity, 1 brightness.
class CDovidSelectImport
{
public:
    static void Import(CImageTile8* selection, const CImageTile64* source, int ox, int oy, bool add,
                       int mode);
    static void Import(CImageTile8* selection, const CImageTile32* source, int ox, int oy, bool add,
                       int mode);
    static void Import(CImageTile8* selection, const CImageTile16* source, int ox, int oy, bool add);
    static void Import(CImageTile8* selection, const CImageTile8* source, int ox, int oy, bool add);
    static void Import(CImageTile8* selection, const CImageTile1* source, int ox, int oy, bool add);
};

} // namespace vesk
