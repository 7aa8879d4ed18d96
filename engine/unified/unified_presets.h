// The built-in unified brushes: pens, pencils, brushes, watercolour, smudge, blur, erasers, markers and
// unified forms of older brushes. Every preset starts from SetDefault and changes a few fields of the
// record, its unified settings and stroke layer 0 with its first tip. Presets with tip or texture images
// take them from the caller, who keeps them alive; the tip image goes into the process-wide material set
// gUnifiedMaterial, which presets fill on the UI thread only.
#pragma once

#include "engine/brush/brush_info.h"

namespace vesk {

class CImage8;

class CUnifiedPreset
{
public:
    static void SetDefault(CBrushInfo* info);
    static void SetSample(CBrushInfo* info, int) { SetDefault(info); }

    static void SetGPen(CBrushInfo* info);
    static void SetBrushHard(CBrushInfo* info);
    static void SetBrushSoft(CBrushInfo* info);
    static void SetWaterColor(CBrushInfo* info);
    static void SetWaterColorNew(CBrushInfo* info);
    static void SetSmudge(CBrushInfo* info);
    static void SetSmudge2(CBrushInfo* info);
    static void SetBlur(CBrushInfo* info);
    static void SetEraserHard(CBrushInfo* info);
    static void SetEraserSoft(CBrushInfo* info);
    static void SetIriNuki(CBrushInfo* info);
    static void SetInkPool(CBrushInfo* info);
    static void SetSaiMarker(CBrushInfo* info);
    static void SetSaiMarkerMix(CBrushInfo* info);
    static void SetOldBrushPen(CBrushInfo* info);
    static void SetOldBrushAir(CBrushInfo* info) { SetDefault(info); }

    // operation: the texture operation (0 mul, 1 sub, 2 mul2); strength: the texture effect.
    static void SetPencil(CBrushInfo* info, CImage8* texture, CImage8* texture2, CImage8* texture2Inv,
                          int operation, double strength);
    static void SetPencil_Hard(CBrushInfo* info, CImage8* texture, CImage8* texture2, CImage8* texture2Inv)
    {
        SetPencil(info, texture, texture2, texture2Inv, 1, 0.5);
    }
    static void SetPencil_Soft(CBrushInfo* info, CImage8* texture, CImage8* texture2, CImage8* texture2Inv)
    {
        SetPencil(info, texture, texture2, texture2Inv, 2, 0.8);
    }

    static void SetOldPencil(CBrushInfo* info, const CImage8* tip, CImage8* texture, CImage8* texture2,
                             CImage8* texture2Inv);
    static void SetOldFlat_Old(CBrushInfo* info, const CImage8* tip, CImage8* texture, CImage8* texture2,
                               CImage8* texture2Inv);
    static void SetOldFlat(CBrushInfo* info, const CImage8* tip, CImage8* texture, CImage8* texture2,
                           CImage8* texture2Inv);
    static void SetFeltPen(CBrushInfo* info, const CImage8* tip, CImage8* texture, CImage8* texture2,
                           CImage8* texture2Inv);
    static void SetOilPastel(CBrushInfo* info, const CImage8* tip, CImage8* texture, CImage8* texture2,
                             CImage8* texture2Inv);
};

} // namespace vesk
