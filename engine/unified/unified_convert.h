// Keeps brushes of the older kinds usable: CUnifiedConvert turns an older brush into a unified one that
// draws the same way with stroke layer 0, and the ConvertBrushProp* functions move the parameter values
// of bitmap and scatter brushes stored before the rotation-angle parameter existed into today's layout.
// UI thread only, on a brush nobody is drawing with.
#pragma once

#include "engine/brush/brush_info.h"
#include "engine/brush/brush_resource.h"

namespace vesk {

class CUnifiedConvert
{
public:
    // False for blur, script and unified brushes, true for every other kind.
    static bool CanConvert(const CBrushInfo* brush);
    // In place; the old kind's spacing, opacity, watercolour values, scatter, colour source and texture
    // switch carry over. Nothing for the kinds CanConvert refuses.
    static void Convert(CBrushInfo* brush);
    // Normal-drawing scatter on with these values and a spread of 1.
    static void SetScatter(CBrushUnifiedStroke* layer, int times, int sizePer, int randomPer);
    // When tip 0 of layer 0 names a ".qvp" document of n >= 2 layers, n - 1 copies of the tip follow it,
    // copy k showing layer k. The layer count comes from reader (by default the process-wide brush
    // document reader); without one, or when the document cannot be read, the brush stays unchanged.
    static void SetMultiBrushQVP(CBrushInfo* brush,
                                 CBrushDocumentReader* reader = CDovidBrushResource::DocumentReader());
};

// Older parameter layouts of bitmap and scatter brushes to the current one, in place: the rotation-angle
// slot is inserted at its neutral value and random rotation, once a fraction, becomes a percentage.
void ConvertBrushPropBitmap(CBrushProperty* prop);
void ConvertBrushPropBitmapWc(CBrushProperty* prop);
void ConvertBrushPropScatter(CBrushProperty* prop);
void ConvertBrushPropScatterWc(CBrushProperty* prop);

} // namespace vesk
