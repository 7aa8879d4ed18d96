/*
 * Builds each brush from one row of a constant table. A public setter hands Apply a row index and
 * the caller's images; Apply resets the record through SetDefault and then writes the fields the
 * row marks, in the order output settings, stroke layer 0, tip 0, record. Rows with a material
 * also refill the shared gUnifiedMaterial, so the last such preset applied decides what that set
 * holds. Adding a preset takes an enumerator, a row at the same position and a setter.
 */
#include "engine/unified/unified_presets.h"

#include "engine/unified/material.h"
#include "vesk/blend/blt_info.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/image_blit.h"

#include <cmath>
#include <limits>

namespace vesk {

namespace {

// Marks a double as not set. Zero and negative numbers are real values in the table (gammaSize 0,
// rotDeg -54), so neither could serve. NaN compares unequal even to itself, so the test has to be
// std::isnan, never ==.
constexpr double kKeep = std::numeric_limits<double>::quiet_NaN();

// PPNone leaves strokePP as SetDefault left it.
enum TPP { PPNone, PPFade, PPInkPool };

// One preset as the changes it makes after SetDefault; kKeep, -1 and false leave the SetDefault value.
struct TUnifiedDef
{
    // The enum-valued settings are kept as plain ints so that -1 can stand beside the enumerators;
    // Apply casts them back.
    int dest = -1;
    // stroke layer 0
    bool clearAgain = false;
    int draw = -1;
    double interval = kKeep;
    double opacity = kKeep;
    // The bool members work one way: true makes Apply act, false writes nothing, so a row can't
    // use them to switch off something SetDefault turned on.
    bool opacityByInterval = false;
    int mixColor = -1;
    bool wcAround = false; // the surround values on, 70 and 30
    int wcMix = -1;
    int wcWater = -1;
    int wcExt = -1;
    bool scatter = false; // times 7, size 160 %, random 50 %, spread 0.4
    // Refills the process-wide material set, even when the caller passes no tip image.
    bool material = false;
    bool textures = false;
    int textureOp = -1;
    double textureEffect = kKeep;
    bool prioritizeAA = false;
    // Takes back the pressure control of opacity that SetDefault turns on.
    bool noPressureOpacity = false;
    double pressureMul = kKeep;
    bool markerCurve = false; // opacity follows pressure through (0, 0), (0.5, 0.2), (1, 1)
    // tip 0 of layer 0
    int tipType = -1;
    int rotType = -1;
    double rotDeg = kKeep;
    bool rotRandom = false; // random 100 %, per stroke 0 %
    int jitterAlpha = -1;
    // Three states: -1 keeps the current setting, 0 turns the soft edge off, 1 turns it on.
    int softEdge = -1;
    double softEdgeHardness = kKeep;
    int softEdgeKind = -1;
    // the record
    bool oldBitmap = false; // an older bitmap brush with the flat-brush slot values
    bool eraser = false;
    double control = kKeep;
    double gammaSize = kKeep;
    double gammaOpacity = kKeep;
    double minSize = kKeep;
    // Goes to both size and curSize of the record.
    double size = kKeep;
    double alpha = kKeep;
    TPP pp = PPNone;
};

// Indexes kPresets, whose rows are matched by position alone: the names beside the rows are only
// comments. Insert an enumerator and its row at the same place. A row missing at the end would
// still compile and give a plain SetDefault brush, since every member then keeps its "leave it"
// value.
enum TPreset {
    PGPen,
    PPencil,
    POldPencil,
    PBrushHard,
    PBrushSoft,
    PWaterColor,
    PWaterColorNew,
    PSmudge,
    PSmudge2,
    PBlur,
    PEraserHard,
    PEraserSoft,
    POldFlatOld,
    POldFlat,
    PIriNuki,
    PInkPool,
    PFeltPen,
    POilPastel,
    PSaiMarker,
    PSaiMarkerMix,
    POldBrushPen,
    PCount
};

// Short int names for the enumerators the table repeats; kColor also serves SetDefault.
constexpr int kLayer = CBrushUnified::kDestLayer;
constexpr int kColor = CBrushUnified::kDestColor;
constexpr int kMixWC = CBrushUnifiedStroke::kMixWC;
constexpr int kBmp = CBrushUnifiedTip::kTypeBmp;
constexpr int kCircle = CBrushUnifiedTip::kTypeCircle;
constexpr int kNormal = CBrushUnifiedStroke::kDrawNormal;

// clang-format off
const TUnifiedDef kPresets[PCount] = {
    /* GPen        */ {.dest = kLayer, .interval = 0.025, .prioritizeAA = true, .control = 0.8},
    /* Pencil      */ {.dest = kLayer, .interval = 0.035, .opacity = 0.5, .textures = true,
                       .softEdge = 1, .softEdgeHardness = 2.0, .softEdgeKind = 0,
                       .gammaSize = 0.2, .gammaOpacity = 0.5, .minSize = 0.5},
    /* OldPencil   */ {.dest = kColor, .clearAgain = true, .draw = kNormal, .scatter = true, .material = true,
                       .textures = true, .tipType = kBmp, .rotType = 1, .rotDeg = 0, .rotRandom = true,
                       .jitterAlpha = 100, .gammaSize = 0.2, .gammaOpacity = 0.5, .minSize = 0.5},
    /* BrushHard   */ {.dest = kLayer, .interval = 0.075, .prioritizeAA = true,
                       .gammaSize = 0.8, .gammaOpacity = 0.2, .minSize = 0.05},
    /* BrushSoft   */ {.dest = kLayer, .interval = 0.075, .softEdge = 1, .softEdgeHardness = 0.8,
                       .softEdgeKind = 0, .minSize = 0.7},
    /* WaterColor  */ {.dest = kLayer, .interval = 0.075, .opacity = 0.4, .opacityByInterval = true,
                       .mixColor = kMixWC, .wcAround = true, .minSize = 0.7},
    /* WaterColorNew */ {.dest = kLayer, .interval = 0.03, .opacity = 1.0, .opacityByInterval = true,
                       .mixColor = kMixWC, .wcMix = 50, .wcWater = 20, .wcExt = 0, .minSize = 0.7},
    /* Smudge      */ {.dest = kLayer, .interval = 0.075, .opacity = 0.2, .mixColor = kMixWC, .wcMix = 100,
                       .wcWater = 100, .wcExt = 0, .minSize = 0.7},
    /* Smudge2     */ {.dest = kLayer, .interval = 0.025, .mixColor = CBrushUnifiedStroke::kMixSmudge,
                       .softEdge = 1, .softEdgeHardness = 2.0, .minSize = 0.7, .size = 100},
    /* Blur        */ {.dest = kLayer, .interval = 0.025, .mixColor = CBrushUnifiedStroke::kMixBlur,
                       .softEdge = 1, .softEdgeHardness = 2.0, .minSize = 0.7, .size = 100},
    /* EraserHard  */ {.interval = 0.075, .prioritizeAA = true, .noPressureOpacity = true, .pressureMul = 1.5,
                       .eraser = true, .control = 0.5, .minSize = 0.7},
    /* EraserSoft  */ {.dest = kLayer, .interval = 0.075, .softEdge = 1, .softEdgeHardness = 0.8,
                       .softEdgeKind = 0, .eraser = true, .minSize = 0.7},
    /* OldFlatOld  */ {.material = true, .textures = true, .oldBitmap = true,
                       .gammaSize = 0.2, .gammaOpacity = 0.5, .minSize = 0.8},
    /* OldFlat     */ {.dest = kColor, .draw = kNormal, .interval = 0.02, .material = true, .textures = true,
                       .tipType = kBmp, .rotType = 0, .rotDeg = -54,
                       .gammaSize = 0.2, .gammaOpacity = 0.5, .minSize = 0.8},
    /* IriNuki     */ {.dest = kLayer, .interval = 0.025, .prioritizeAA = true, .control = 0.8, .pp = PPFade},
    /* InkPool     */ {.dest = kLayer, .interval = 0.025, .prioritizeAA = true, .control = 0.8, .pp = PPInkPool},
    /* FeltPen     */ {.dest = kLayer, .draw = kNormal, .interval = 0.1, .material = true, .textures = true,
                       .textureOp = 1, .textureEffect = 0.5, .prioritizeAA = true,
                       .tipType = kBmp, .rotType = 0, .rotDeg = 0,
                       .gammaSize = 0, .gammaOpacity = 0.1, .minSize = 1.0, .alpha = 1.0},
    /* OilPastel   */ {.dest = kLayer, .draw = kNormal, .interval = 0.02, .material = true, .textures = true,
                       .textureOp = 0, .textureEffect = 0.8, .prioritizeAA = true,
                       .tipType = kBmp, .rotType = 1, .rotDeg = -180,
                       .gammaSize = 0, .gammaOpacity = 0.05, .minSize = 1.0, .alpha = 1.0},
    /* SaiMarker   */ {.dest = kLayer, .draw = kNormal, .interval = 0.03, .prioritizeAA = true,
                       .markerCurve = true, .tipType = kCircle, .minSize = 0.55},
    /* SaiMarkerMix */ {.dest = kLayer, .draw = kNormal, .interval = 0.03, .mixColor = kMixWC,
                       .prioritizeAA = true, .markerCurve = true, .tipType = kCircle, .minSize = 0.55},
    /* OldBrushPen */ {.dest = kLayer, .interval = 0.05, .prioritizeAA = true},
};
// clang-format on

// The older flat brush's slots 0..7: interval 2, no rotation along the stroke, angle 35, no random
// rotation, foreground colour applied, no colour or hue jitter, no second random rotation.
const int kOldFlatSlots[8] = {2, 0, 35, 0, 1, 0, 0, 0};

// Images borrowed from the caller for one Apply call; nothing here frees them. Presets without
// images pass {}, which leaves all four pointers null.
struct TImages
{
    const CImage8* tip = nullptr;
    CImage8* texture = nullptr;
    CImage8* texture2 = nullptr;
    CImage8* texture2Inv = nullptr;
};

// The tip image becomes slot 0 of the process-wide material set, as opaque black with the tip as alpha.
void MaterialStep(CBrushUnifiedStroke& l0, const CImage8* tip)
{
    // Runs before the null check, so a preset applied without a tip image still clears the shared
    // set and attaches it to the layer.
    gUnifiedMaterial.Clear();
    if (tip) {
        CImage32 colour(tip->Width(), tip->Height());
        // Every pixel is set to zero first, so the tip is drawn onto transparent black.
        for (int y = 0; y < colour.Height(); ++y)
            for (int x = 0; x < colour.Width(); ++x)
                *colour.PixelAddressNC(x, y) = TBpp32(0, 0, 0, 0);
        CBltInfo<TBpp32> request;
        Blt(&request, &colour, 0, 0, tip, 0, 0, tip->Width(), tip->Height());
        gUnifiedMaterial.Set(colour, 0, 0);
    }
    l0.SetMaterial(&gUnifiedMaterial);
}

// Writes one table row into the record. textureOp and textureEffect override the row when given;
// at their defaults the row decides. preset must be below PCount, as the index isn't checked.
void Apply(CBrushInfo* info, TPreset preset, const TImages& images, int textureOp = -1,
           double textureEffect = kKeep)
{
    // Leaves before MaterialStep, so a null record doesn't disturb the shared material set either.
    if (!info) return;
    const TUnifiedDef& d = kPresets[preset];
    // Has to come first: it resets the whole record and would wipe anything written earlier.
    CUnifiedPreset::SetDefault(info);
    CBrushUnified& u = info->unified;
    CBrushUnifiedStroke& l0 = u.strokes[0];
    if (d.dest >= 0) u.dest = CBrushUnified::TDest(d.dest);

    // Comes before the other layer steps so that it can't undo what the row sets.
    if (d.clearAgain) l0.Clear();
    if (d.draw >= 0) l0.draw = CBrushUnifiedStroke::TDraw(d.draw);
    if (!std::isnan(d.interval)) l0.interval = d.interval;
    if (!std::isnan(d.opacity)) l0.opacity = d.opacity;
    if (d.opacityByInterval) l0.opacityByInterval = true;
    if (d.mixColor >= 0) l0.mixColor = CBrushUnifiedStroke::TMixColor(d.mixColor);
    if (d.wcAround) {
        l0.wcAroundEnabled = true;
        l0.wcAround = 70;
        l0.wcBrush = 30;
    }
    // Compared with 0 rather than tested for non-zero, because 0 is a value to write:
    // WaterColorNew stores 50, 20 and 0, while WaterColor has -1 in all three and keeps the
    // defaults.
    if (d.wcMix >= 0) l0.wcMix = d.wcMix;
    if (d.wcWater >= 0) l0.wcWater = d.wcWater;
    if (d.wcExt >= 0) l0.wcExt = d.wcExt;
    if (d.scatter) {
        l0.scatter = true;
        l0.scatterTimes = 7;
        l0.scatterSizePer = 160;
        l0.scatterRandomPer = 50;
        l0.scatterSpread = 0.4;
    }
    if (d.material) MaterialStep(l0, images.tip);
    // Null images are passed on as they are.
    if (d.textures) l0.SetTexture(images.texture, images.texture2, images.texture2Inv);
    // The caller wins over the row, and the row over SetDefault. SetPencil_Hard passes 1 and 0.5
    // and its row names neither, so 1 and 0.5 are stored. SetFeltPen passes nothing, so its row's
    // 1 and 0.5 are used. If both sides are unset, the layer keeps what it has.
    if (textureOp < 0) textureOp = d.textureOp;
    if (std::isnan(textureEffect)) textureEffect = d.textureEffect;
    if (textureOp >= 0) l0.textureOp = textureOp;
    if (!std::isnan(textureEffect)) l0.textureEffect = textureEffect;
    if (d.prioritizeAA) l0.prioritizeAA = true;
    if (d.noPressureOpacity) l0.opacityControl.enabled[CBrushInputControl::SourcePressure] = false;
    if (!std::isnan(d.pressureMul)) l0.pressureMul = d.pressureMul;
    // The control is cleared before the pressure source is enabled and given its curve, as the
    // reverse order could lose both. Half pressure gives opacity 0.2 instead of 0.5, so most of
    // the rise comes in the upper half of the pressure range.
    if (d.markerCurve) {
        CBrushInputControl& c = l0.opacityControl;
        c.Clear();
        c.enabled[CBrushInputControl::SourcePressure] = true;
        c.curves[CBrushInputControl::SourcePressure].Clear({{0, 0}, {0.5, 0.2}, {1, 1}});
    }

    // Taken only here because clearing the layer may rebuild its tips, which would leave an
    // earlier reference dangling. The layer must hold at least one tip by now.
    CBrushUnifiedTip& t0 = l0.tips[0];
    if (d.tipType >= 0) t0.type = CBrushUnifiedTip::TType(d.tipType);
    if (d.rotType >= 0) t0.rotType = d.rotType;
    if (!std::isnan(d.rotDeg)) t0.rotDeg = d.rotDeg;
    if (d.rotRandom) {
        t0.rotRandomPer = 100;
        t0.rotStrokeRandomPer = 0;
    }
    if (d.jitterAlpha >= 0) t0.colorJitter.alpha = d.jitterAlpha;
    if (d.softEdge >= 0) t0.softEdge = d.softEdge == 1;
    if (!std::isnan(d.softEdgeHardness)) t0.softEdgeHardness = d.softEdgeHardness;
    if (d.softEdgeKind >= 0) t0.softEdgeKind = d.softEdgeKind;

    // The slots are filled after the switch to the bitmap kind, so its own slot setup can't
    // replace them. Slot 0 becomes 2, slot 2 becomes 35, and slot 4 becomes 1, the value for which
    // CUnifiedConvert doesn't select the tip image's colours.
    if (d.oldBitmap) {
        info->SetBitmap();
        for (int i = 0; i < 8; ++i)
            info->property.slots[i].value = kOldFlatSlots[i];
    }
    if (d.eraser) u.eraser = true;
    if (!std::isnan(d.control)) info->control = d.control;
    if (!std::isnan(d.gammaSize)) info->gammaSize = d.gammaSize;
    if (!std::isnan(d.gammaOpacity)) info->gammaOpacity = d.gammaOpacity;
    if (!std::isnan(d.minSize)) info->minSize = d.minSize;
    // Both sizes are set together, so the current size doesn't differ from the stored one: Smudge2
    // and Blur start with 100 in each.
    if (!std::isnan(d.size)) info->curSize = info->size = d.size;
    if (!std::isnan(d.alpha)) info->alpha = d.alpha;
    if (d.pp != PPNone) {
        info->strokePP.enabled = true;
        info->strokePP.Clear();
        if (d.pp == PPFade)
            info->strokePP.SetFadeInOutPreset();
        else
            info->strokePP.SetInkPoolPreset();
    }
}

} // namespace

// The base every preset builds on, and the complete brush for SetSample and SetOldBrushAir. A
// changed value here reaches each preset whose row doesn't name that field.
void CUnifiedPreset::SetDefault(CBrushInfo* info)
{
    if (!info) return;
    // Initialize resets the record before SetUnified picks the kind; the assignments below then
    // fix the unified settings.
    info->Initialize();
    info->SetUnified();
    CBrushUnified& u = info->unified;
    u.dest = CBrushUnified::TDest(kColor);
    u.order = CBrushUnified::TOrder(0);
    u.eraser = false;
    u.eraseThrough = false;
    u.eraseThroughType = CBrushUnified::TEraseThroughType(0);
    u.triLinear = true;
    u.oldTextureApply = false;
    u.updateDeltaMinPx = 0.01;
    for (int i = 0; i < 3; ++i) {
        u.strokes[i].enabled = i == 0;
        u.strokes[i].Clear();
    }
    // Set after the loop, because clearing the layer could reset it. EraserHard turns it off
    // again.
    u.strokes[0].opacityControl.enabled[CBrushInputControl::SourcePressure] = true;
}

// The empty image set is enough, since this row asks for neither material nor textures.
void CUnifiedPreset::SetGPen(CBrushInfo* info)
{
    Apply(info, PGPen, {});
}

void CUnifiedPreset::SetBrushHard(CBrushInfo* info)
{
    Apply(info, PBrushHard, {});
}

void CUnifiedPreset::SetBrushSoft(CBrushInfo* info)
{
    Apply(info, PBrushSoft, {});
}

// Uses the surround values 70 and 30 with opacity 0.4, where SetWaterColorNew sets the mix, water
// and extension values at full opacity.
void CUnifiedPreset::SetWaterColor(CBrushInfo* info)
{
    Apply(info, PWaterColor, {});
}

void CUnifiedPreset::SetWaterColorNew(CBrushInfo* info)
{
    Apply(info, PWaterColorNew, {});
}

// Smudges through watercolour mixing (mix 100, water 100, extension 0), whereas SetSmudge2 selects
// the separate kMixSmudge mode.
void CUnifiedPreset::SetSmudge(CBrushInfo* info)
{
    Apply(info, PSmudge, {});
}

void CUnifiedPreset::SetSmudge2(CBrushInfo* info)
{
    Apply(info, PSmudge2, {});
}

void CUnifiedPreset::SetBlur(CBrushInfo* info)
{
    Apply(info, PBlur, {});
}

// The row names no destination, so kDestColor from SetDefault stays; the soft eraser moves to
// kDestLayer.
void CUnifiedPreset::SetEraserHard(CBrushInfo* info)
{
    Apply(info, PEraserHard, {});
}

void CUnifiedPreset::SetEraserSoft(CBrushInfo* info)
{
    Apply(info, PEraserSoft, {});
}

// The G pen's values plus the fade preset of strokePP; SetInkPool differs from it only in the
// strokePP preset.
void CUnifiedPreset::SetIriNuki(CBrushInfo* info)
{
    Apply(info, PIriNuki, {});
}

void CUnifiedPreset::SetInkPool(CBrushInfo* info)
{
    Apply(info, PInkPool, {});
}

void CUnifiedPreset::SetSaiMarker(CBrushInfo* info)
{
    Apply(info, PSaiMarker, {});
}

// SetSaiMarker with watercolour mixing added; a change meant for both markers has to be made in
// both rows.
void CUnifiedPreset::SetSaiMarkerMix(CBrushInfo* info)
{
    Apply(info, PSaiMarkerMix, {});
}

void CUnifiedPreset::SetOldBrushPen(CBrushInfo* info)
{
    Apply(info, POldBrushPen, {});
}

// The tip pointer is null and the row has no material, so gUnifiedMaterial stays untouched. A
// negative operation or a NaN strength counts as not given.
void CUnifiedPreset::SetPencil(CBrushInfo* info, CImage8* texture, CImage8* texture2, CImage8* texture2Inv,
                               int operation, double strength)
{
    Apply(info, PPencil, {nullptr, texture, texture2, texture2Inv}, operation, strength);
}

// Replaces the contents of the shared material set with this tip, as do the flat, felt pen and oil
// pastel presets below.
void CUnifiedPreset::SetOldPencil(CBrushInfo* info, const CImage8* tip, CImage8* texture, CImage8* texture2,
                                  CImage8* texture2Inv)
{
    Apply(info, POldPencil, {tip, texture, texture2, texture2Inv});
}

// Ends as an older bitmap brush instead of a unified one, though its material and textures are
// still set on stroke layer 0.
void CUnifiedPreset::SetOldFlat_Old(CBrushInfo* info, const CImage8* tip, CImage8* texture, CImage8* texture2,
                                    CImage8* texture2Inv)
{
    Apply(info, POldFlatOld, {tip, texture, texture2, texture2Inv});
}

// The unified form of the flat brush: the angle is fixed on the tip at -54 instead of coming from
// a parameter slot.
void CUnifiedPreset::SetOldFlat(CBrushInfo* info, const CImage8* tip, CImage8* texture, CImage8* texture2,
                                CImage8* texture2Inv)
{
    Apply(info, POldFlat, {tip, texture, texture2, texture2Inv});
}

void CUnifiedPreset::SetFeltPen(CBrushInfo* info, const CImage8* tip, CImage8* texture, CImage8* texture2,
                                CImage8* texture2Inv)
{
    Apply(info, PFeltPen, {tip, texture, texture2, texture2Inv});
}

// Operation 0 and gammaSize 0 are stored like any other value, since only -1 and NaN mean "leave
// it".
void CUnifiedPreset::SetOilPastel(CBrushInfo* info, const CImage8* tip, CImage8* texture, CImage8* texture2,
                                  CImage8* texture2Inv)
{
    Apply(info, POilPastel, {tip, texture, texture2, texture2Inv});
}

} // namespace vesk
