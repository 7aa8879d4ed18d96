/*
 * Writes the built-in brush presets from two constant tables into a caller's CBrushInfo. A preset
 * index picks a row; ApplyPlain or ApplyImage sets the type first, then the row's values over it,
 * and the name last. Rows stand in the order of the lists in brush_presets.h, because the
 * enumerators made from those lists are the indexes. The tip names are expanded from the list
 * itself, so only the two value tables have to be kept in step by hand.
 */
#include "engine/brush/brush_presets.h"

#include <cmath>
#include <limits>

namespace vesk {

namespace {

// Being NaN, it equals nothing, itself included, so a test has to use std::isnan; comparing with
// != would hold for every row. Zero stays free as a real value.
constexpr double kKeep = std::numeric_limits<double>::quiet_NaN();

enum TPP { PPNone, PPFade, PPInkPool };

// Rows are filled by position, so a field added in the middle shifts the values of every row. A
// table that is a row short still compiles, with its last entry zero-filled.
struct TPlainDef
{
    // This and the next four fields have no mark for unchanged; each row sets them.
    TBrushType kind;
    double size;
    bool pressSize;
    bool pressOpacity;
    double minSize;
    double alpha;            // kKeep: unchanged
    int softEdge;            // tip 0 of layer 0: -1 unchanged, 0 off, 1 on
    const char* textureFile; // layer 0; null: unchanged
    // Independent of textureFile: SetEraserCanvas names a texture and still keeps the record's
    // effect.
    double textureEffect;    // kKeep: unchanged
    double opacity;          // layer 0; kKeep: unchanged
    TPP pp;
};

// clang-format off
const TPlainDef kPlain[CDovidBrushPreset::kPlainCount] = {
    /* SetPen          */ {kBrushPen,    15,  true, false, 0,   1.0,   -1, nullptr,             kKeep, kKeep, PPNone},
    /* SetPenFade      */ {kBrushPen,    15,  true, false, 0,   1.0,   -1, nullptr,             kKeep, kKeep, PPFade},
    /* SetPenInkPool   */ {kBrushPen,    15,  true, false, 0,   1.0,   -1, nullptr,             kKeep, kKeep, PPInkPool},
    /* SetPencil       */ {kBrushPen,    10,  true, true,  0.3, 1.0,   -1, nullptr,             kKeep, kKeep, PPNone},
    /* SetPencil2      */ {kBrushAir,    12,  true, true,  0.1, 0.75,  -1, "preset_canvas.qvp", 0.25,  kKeep, PPNone},
    /* SetPencil3      */ {kBrushAir,    12,  true, true,  0.1, 0.75,  -1, "preset_sketch.qvp", 0.25,  kKeep, PPNone},
    /* SetEraser       */ {kBrushEraser, 8.5, true, true,  0.6, 1.0,    0, nullptr,             kKeep, kKeep, PPNone},
    /* SetEraserCanvas */ {kBrushEraser, 50,  true, true,  0.6, kKeep,  1, "preset_canvas.qvp", kKeep, kKeep, PPNone},
    /* SetEraserSketch */ {kBrushEraser, 50,  true, true,  0.6, kKeep,  1, "preset_sketch.qvp", kKeep, kKeep, PPNone},
    /* SetEdge         */ {kBrushEdge,   15,  true, false, 0.2, 1.0,   -1, nullptr,             kKeep, kKeep, PPNone},
    /* SetEdge2        */ {kBrushEdge2,  15,  true, false, 0.2, 1.0,   -1, nullptr,             kKeep, kKeep, PPNone},
    /* SetAir          */ {kBrushAir,    50,  true, true,  0.8, 0.2,   -1, nullptr,             kKeep, kKeep, PPNone},
    /* SetAir2         */ {kBrushAir,    100, true, true,  0.8, 0.2,   -1, nullptr,             kKeep, kKeep, PPNone},
    /* SetWater        */ {kBrushWC,     80,  true, true,  0.5, 0.7,    1, nullptr,             kKeep, kKeep, PPNone},
    /* SetWater2       */ {kBrushWC,     80,  true, true,  0.5, 0.75,   1, "preset_noise.qvp",  0.25,  kKeep, PPNone},
    /* SetBlur         */ {kBrushBlur,   80,  true, true,  0.8, 1.0,   -1, nullptr,             kKeep, kKeep, PPNone},
    /* SetFinger       */ {kBrushFinger, 50,  true, false, 0.6, kKeep, -1, nullptr,             kKeep, 0.2,   PPNone},
    /* SetMix          */ {kBrushMix,    100, true, true,  0.7, 0.3,    1, nullptr,             kKeep, kKeep, PPNone},
    /* SetMix2         */ {kBrushMix,    70,  true, true,  0.7, 0.2,    0, nullptr,             kKeep, kKeep, PPNone},
};
// clang-format on

struct TSlotValue
{
    int slot;
    int value;
};

struct TImageDef
{
    TBrushType kind;
    double size;
    // Tells how many pairs count. Unused pairs are zero-filled and would read as "slot 0 gets 0",
    // which SetBitmapVormel3 really asks for.
    int valueCount;
    TSlotValue values[4];
};

// clang-format off
const TImageDef kImage[CDovidBrushPreset::kImageCount] = {
    /* SetBitmapHira     */ {kBrushBitmapWC,  80,  3, {{0, 10}, {1, 1}, {3, 0}}},
    /* SetBitmapLeaf     */ {kBrushScatterWC, 100, 2, {{1, 30}, {2, 40}}},
    /* SetBitmapLeaf2    */ {kBrushScatterWC, 100, 2, {{1, 30}, {2, 40}}},
    /* SetBitmapFlower   */ {kBrushScatter,   150, 2, {{2, 50}, {7, 30}}},
    /* SetBitmapParticle */ {kBrushScatter,   150, 3, {{1, 20}, {2, 100}, {7, 40}}},
    /* SetBitmapStar     */ {kBrushScatter,   100, 4, {{0, 15}, {1, 30}, {2, 70}, {7, 70}}},
    /* SetBitmapStar2    */ {kBrushScatter,   100, 4, {{0, 15}, {1, 30}, {2, 70}, {7, 70}}},
    /* SetBitmapStar3    */ {kBrushScatter,   100, 4, {{0, 15}, {1, 30}, {2, 70}, {7, 70}}},
    /* SetBitmapStalk    */ {kBrushRoller,    60,  0, {}},
    /* SetBitmapStalk2   */ {kBrushRoller,    60,  0, {}},
    /* SetBitmapStalk3   */ {kBrushRoller,    60,  0, {}},
    /* SetBitmapArrow    */ {kBrushRoller,    30,  0, {}},
    /* SetBitmapRamen    */ {kBrushRoller,    80,  0, {}},
    /* SetBitmapVormel   */ {kBrushBitmap,    80,  2, {{0, 60}, {4, 0}}},
    /* SetBitmapVormel2  */ {kBrushPattern,   80,  0, {}},
    /* SetBitmapVormel3  */ {kBrushRoller,    80,  2, {{0, 0}, {2, 100}}},
};
// clang-format on

const char* const kImageTips[CDovidBrushPreset::kImageCount] = {
#define VESK_PRESET_TIP(f, tip) tip,
    VESK_IMAGE_BRUSH_PRESETS(VESK_PRESET_TIP)
#undef VESK_PRESET_TIP
};

// Widens char by char, which is right for plain ASCII such as the texture names above. The pointer
// must not be null; ApplyPlain tests it before the call.
std::wstring Wide(const char* s)
{
    std::wstring w;
    for (; *s; ++s)
        w.push_back(wchar_t(*s));
    return w;
}

} // namespace

// SetWater2, for example, gives kBrushWC, size 80, minimum 0.5, alpha 0.75, a soft edge and
// preset_noise.qvp at effect 0.25, and writes neither opacity nor strokePP. A null record or an
// index outside the table changes nothing, not even the name.
void CDovidBrushPreset::ApplyPlain(CBrushInfo* info, int preset, const std::wstring& name)
{
    if (!info || preset < 0 || preset >= kPlainCount) return;
    const TPlainDef& d = kPlain[preset];
    info->SetType(d.kind);
    info->SetStatus(d.size, d.pressSize, d.pressOpacity, d.minSize);
    if (!std::isnan(d.alpha)) info->alpha = d.alpha;
    CBrushUnifiedStroke& l0 = info->unified.strokes[0];
    if (d.softEdge >= 0) l0.tips[0].softEdge = d.softEdge == 1;
    if (d.textureFile) l0.textureFile = Wide(d.textureFile);
    if (!std::isnan(d.textureEffect)) l0.SetTextureEffect(d.textureEffect);
    if (!std::isnan(d.opacity)) l0.opacity = d.opacity;
    // PPNone does not switch strokePP off, so a reused record would keep an effect it already had.
    if (d.pp != PPNone) {
        info->strokePP.enabled = true;
        info->strokePP.Clear();
        if (d.pp == PPFade)
            info->strokePP.SetFadeInOut(0.5, 0.5, CStrokePP::FadeSmooth);
        else
            info->strokePP.SetInkPoolPreset();
    }
    info->name = name;
}

// Leaves the tip picture to the caller, who gets its file name from ImageTip with the same index.
void CDovidBrushPreset::ApplyImage(CBrushInfo* info, int preset, const std::wstring& name)
{
    if (!info || preset < 0 || preset >= kImageCount) return;
    const TImageDef& d = kImage[preset];
    info->SetType(d.kind);
    info->SetSize(d.size, true);
    // One minimum serves all the image presets, so the table has no column for it.
    info->SetSizeMin(0.8);
    // Runs after SetType so that the row has the last word. SetBitmapHira writes 10, 1 and 0 to
    // slots 0, 1 and 3, and the loop leaves slot 2 alone.
    for (int k = 0; k < d.valueCount; ++k)
        info->property.slots[d.values[k].slot].value = d.values[k].value;
    info->name = name;
}

// Hands out string literals, never null, so the result stays valid for the whole run and needs no
// freeing.
const char* CDovidBrushPreset::ImageTip(int preset)
{
    return preset >= 0 && preset < kImageCount ? kImageTips[preset] : "";
}

} // namespace vesk
