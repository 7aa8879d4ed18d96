/*
 * Turns a brush kind into parameter slots, behaviour flags and dab spacing, and computes sizes and
 * paint amounts from the record. SetKind copies a kind's slot definitions into property, while the
 * queries look the flags up again through Kind(type), so no flag is stored in the record and a
 * change to the table takes effect at once. Queries that read a slot use its fixed index, which
 * has to agree with the slot tables. Dab sizes are blended between a minimum share and the full
 * size by the pressure and speed controls of a stroke layer.
 */
#include "engine/brush/brush_info.h"

#include "vesk/color/color_convert.h"
#include "vesk/core/string_convert.h"

#include <algorithm>
#include <cmath>

namespace vesk {

// fetch_add hands out the value before the increment, so the first record gets 0 and records built
// on different threads still get different numbers.
std::atomic<int> CBrushInfo::g_uniqueID{0};

namespace {

// Generated from the kind list, so a new kind gets its word without an edit here. Dot, Stamp and
// Liquify share the word of Pen and cannot be told apart once written as words.
const TWordEntry kBrushWords[] = {
#define VESK_BRUSH_KIND_WORD(v, n, w) {v, w},
    VESK_BRUSH_KINDS(VESK_BRUSH_KIND_WORD)
#undef VESK_BRUSH_KIND_WORD
};
const CWordTable kBrushWordTable(kBrushWords);

// One parameter slot a kind installs; the captions are what the brush editor shows.
struct TSlotDef
{
    int slot;
    const char* name; // UTF-8
    int min, max, def;
    // The last three fields may be left out of a row: they then mean no offset value, no linked
    // slot and not fixed.
    int ref = 0;
    // Index of another slot of the same kind, or -1 for none. In the bitmap table both jitter
    // slots carry 4, the index of the foreground colour switch.
    int link = -1;
    bool fixed = false;
};

// clang-format off
const TSlotDef kSlotsWC[] = {
    {0, "混ざりやすさ", 0, 100, 70},
    {1, "色補充", 0, 100, 30},
};
const TSlotDef kSlotsEraser[] = {
    {0, "貫通消し", 0, 1, 0},
};
const TSlotDef kSlotsEdge[] = {
    {0, "ふち幅 (%)", 5, 80, 25},
    {1, "色の入れ替え", 0, 1, 0},
};
const TSlotDef kSlotsEdge2[] = {
    {0, "ふち幅 (px)", 1, 100, 2},
    {1, "色の入れ替え", 0, 1, 0},
};
const TSlotDef kSlotsBlur[] = {
    {0, "ぼかし量", 0, 100, 40},
};
const TSlotDef kSlotsFinger[] = {
    {0, "柔らかさ", 0, 100, 50},
};
const TSlotDef kSlotsBitmap[] = {
    {0, "描画間隔", 2, 100, 50},
    {1, "沿って回転", 0, 1, 1},
    {2, "回転角", 0, 100, 50, -50},
    {3, "ランダム回転", 0, 100, 0},
    {4, "前景色の適用", 0, 1, 1},
    {5, "色ジッター", 0, 100, 0, 0, 4},
    {6, "色相ジッター", 0, 100, 0, 0, 4},
    {7, "ランダム回転2", 0, 100, 0},
    {8, "ランダム素材", 0, 1, 0, 0, -1, true},
};
const TSlotDef kSlotsBitmapWC[] = {
    {0, "描画間隔", 2, 100, 25},
    {1, "沿って回転", 0, 1, 1},
    {2, "回転角", 0, 100, 50, -50},
    {3, "ランダム回転", 0, 100, 0},
    {4, "混ざりやすさ", 0, 100, 70},
    {5, "色補充", 0, 100, 30},
    {6, "ランダム回転2", 0, 100, 0},
    {7, "ランダム素材", 0, 1, 0, 0, -1, true},
};
const TSlotDef kSlotsScatter[] = {
    {0, "散布強さ", 1, 100, 20},
    {1, "粒子サイズ", 5, 100, 30},
    {2, "粒子ランダム", 0, 100, 20},
    {3, "沿って回転", 0, 1, 1},
    {4, "回転角", 0, 100, 50, -50},
    {5, "ランダム回転", 0, 100, 100},
    {6, "前景色の適用", 0, 1, 1},
    {7, "色ジッター", 0, 100, 40, 0, 6},
    {8, "色相ジッター", 0, 100, 0, 0, 6},
};
// The mixing scatter installs the first six of these.
const TSlotDef kSlotsScatterWC[] = {
    {0, "散布強さ", 1, 100, 80},
    {1, "粒子サイズ", 5, 100, 50},
    {2, "粒子ランダム", 0, 100, 20},
    {3, "沿って回転", 0, 1, 1},
    {4, "回転角", 0, 100, 50, -50},
    {5, "ランダム回転", 0, 100, 100},
    {6, "混ざりやすさ", 0, 100, 70},
    {7, "色補充", 0, 100, 30},
};
const TSlotDef kSlotsPattern[] = {
    {0, "前景色の適用", 0, 1, 0},
    {1, "トーン化する", 0, 1, 0},
};
const TSlotDef kSlotsRoller[] = {
    {0, "前景色の適用", 0, 1, 1},
    {1, "色相", 0, 100, 0},
    {2, "色相ジッター", 0, 100, 0},
    {3, "一巡だけ描画", 0, 1, 0},
    {4, "繰り返し描画", 0, 1, 1, 0, -1, true},
    {5, "ランダム描画", 0, 1, 0, 0, -1, true},
};
// clang-format on

// What only the kind decides.
enum : uint32_t {
    FSoftEdge = 1u << 0,     // SoftEdgeEnabled
    FDither = 1u << 1,       // DitherEnabled
    FBitmapFile = 1u << 2,   // UseBitmapFile
    FTextureFile = 1u << 3,  // UseTextureFile
    FWC = 1u << 4,           // UseWC
    FNoBlend = 1u << 5,      // BlendEnabled false
    FEdge = 1u << 6,         // TypeEdge
    FBitmap = 1u << 7,       // TypeBitmap
    FScatter = 1u << 8,      // TypeScatter, DrawScatter
    FExtend = 1u << 9,       // ExtendType whatever the tip
    FExtendSoft = 1u << 10,  // ExtendType when the layer's first tip has a soft edge
    FFade = 1u << 11,        // Fading whatever the tip
    FFadeSoft = 1u << 12,    // Fading when layer 0's first tip has a soft edge
    FPressOpacity = 1u << 13 // the kind's operation switches pressure to opacity on
};

// One row of behaviour for a kind. A step of zero or more is used directly; a negative one sends
// GetUpdateStep to the brush's own settings.
struct TKindDef
{
    const TSlotDef* slots;
    // May be smaller than the table it points to: scattermix installs 6 of the 8 rows it shares
    // with scatterwc.
    int slotCount; // entries of slots to install
    uint32_t flags;
    double step; // dab spacing; negative: decided by the brush (GetUpdateStep)
};

// clang-format off
const TKindDef kKinds[] = {
    /* pen        */ {nullptr, 0, FDither | FTextureFile, 0.1},
    /* air        */ {nullptr, 0, FDither | FTextureFile | FExtend | FFade, 0.15},
    /* wc         */ {kSlotsWC, 2, FSoftEdge | FDither | FTextureFile | FWC | FExtendSoft | FFade, 0.15},
    /* erase      */ {kSlotsEraser, 1, FSoftEdge | FDither | FTextureFile | FNoBlend | FExtendSoft | FFadeSoft, -1},
    /* dot        */ {nullptr, 0, FDither, 0.1},
    /* edge       */ {kSlotsEdge, 2, FDither | FEdge, 0.1},
    /* edge2      */ {kSlotsEdge2, 2, FDither | FEdge, 0.1},
    /* blur       */ {kSlotsBlur, 1, FNoBlend | FExtend, 0.2},
    /* finger     */ {kSlotsFinger, 1, FNoBlend | FExtend, 0.05},
    /* mix        */ {nullptr, 0, FSoftEdge | FDither | FNoBlend, 0.1},
    /* program    */ {nullptr, 0, 0, 0.01},
    /* bitmap     */ {kSlotsBitmap, 9, FBitmapFile | FTextureFile | FBitmap, -1},
    /* bitmapwc   */ {kSlotsBitmapWC, 8, FBitmapFile | FTextureFile | FWC | FBitmap | FPressOpacity, -1},
    /* scatter    */ {kSlotsScatter, 9, FBitmapFile | FTextureFile | FScatter | FPressOpacity, 0.02},
    /* scatterwc  */ {kSlotsScatterWC, 8, FBitmapFile | FTextureFile | FWC | FScatter | FPressOpacity, 0.02},
    /* scattermix */ {kSlotsScatterWC, 6, FBitmapFile | FNoBlend | FScatter | FPressOpacity, 0.1},
    /* stamp      */ {nullptr, 0, FDither, 0.15},
    /* pattern    */ {kSlotsPattern, 2, FSoftEdge | FBitmapFile | FExtendSoft, 0.15},
    /* roller     */ {kSlotsRoller, 6, FBitmapFile, 0.15},
    /* unified    */ {nullptr, 0, FSoftEdge | FDither | FBitmapFile | FTextureFile | FWC | FFadeSoft, -1},
    /* liquify    */ {nullptr, 0, FDither | FExtend, 0.05},
};
// Checks the number of rows only. Kind indexes the table by the enumerator's value, so the rows
// must also stay in that order; two swapped rows would still compile.
static_assert(sizeof(kKinds) / sizeof(kKinds[0]) == size_t(kBrushTypeCount), "one row per brush kind");
// Values above the table count as pens that dither and blend.
const TKindDef kKindAbove = {nullptr, 0, FDither, 0.1};
const TKindDef kKindBelow = {nullptr, 0, 0, 0.1};

// The blend modes the layer panel and the brush editor offer, in their order, with their names' ids.
const CBrushInfo::TBlendListItem kBlendList[] = {
    {kBlendNormal, 310}, {kBlendMul, 311}, {kBlendAdd, 312}, {kBlendAdd2, 335}, {kBlendSub, 330},
    {kBlendDiv, 328}, {kBlendOverlay, 313}, {kBlendScreen, 314}, {kBlendLight, 316}, {kBlendDark, 317},
    {kBlendDiff, 318}, {kBlendExclusion, 329}, {kBlendDodge, 319}, {kBlendBurn, 320}, {kBlendLBurn, 333},
    {kBlendSoftLight, 321}, {kBlendHardLight, 322}, {kBlendHue, 323}, {kBlendSaturation, 324},
    {kBlendColor, 325}, {kBlendLuminosity, 326}, {kBlendHardmix, 334},
};
// clang-format on
constexpr int kBlendListCount = int(sizeof(kBlendList) / sizeof(kBlendList[0]));

// Accepts any integer, so a kind value outside the enumeration never indexes past the table.
const TKindDef& Kind(int type)
{
    if (type < 0) return kKindBelow;
    if (type >= kBrushTypeCount) return kKindAbove;
    return kKinds[type];
}

// The record has three stroke layers; a layer number below or above them is taken as the nearest
// one, so -1 reads layer 0 and 5 reads layer 2.
int ClampLayer(int i)
{
    return std::clamp(i, 0, 2);
}

// A layer without tips counts as hard, and callers may read tips[0] after a true result.
bool FirstTipSoft(const CBrushUnifiedStroke& s)
{
    return !s.tips.empty() && s.tips[0].softEdge;
}

// The limits repeat MIN_SIZE and MAX_SIZE of the class and have to be changed together with them.
double ClampSize(double x)
{
    return std::clamp(x, 0.1, 2000.0);
}

// The curve lookups index up to 65535, so a shorter table must not be read and is treated as not
// yet built.
bool Built(const std::vector<double>& table)
{
    return table.size() >= 65536;
}

// The speed factor the older kinds apply where no speed is known: the curve's value at speed 0.5.
double SpeedFactor(const CBrushInputControl& c)
{
    // Returns 1, which changes nothing in a product, when speed is off or its table is not built.
    // A linear curve gives 0.5 directly; otherwise entry 32767, the middle of the table, is scaled
    // from 0..65535 to 0..1.
    const int k = CBrushInputControl::SourceSpeed;
    if (!c.enabled[k] || !Built(c.tables[k])) return 1;
    return c.curves[k].linear ? 0.5 : c.tables[k][32767] / 65535;
}

} // namespace

const CWordTable& CBrushInfo::TypeTable()
{
    return kBrushWordTable;
}

bool CBrushInfo::SetType(const std::string& word)
{
    int32_t kind = 0;
    if (!TypeTable().Find(word, &kind)) return false;
    SetType(int(kind));
    return true;
}

// Every constructed record takes a new number, but the defaulted copy operations carry uniqueId
// along. A copy that must be told apart from its source needs UpdateUniqueID afterwards.
CBrushInfo::CBrushInfo() : uniqueId(g_uniqueID.fetch_add(1))
{
    strokePP.enabled = false;
    strokePP.SetFadeInOutPreset();
}

// The kind is written directly instead of through SetKind, which would return early for a pen. A
// count of 0 is all a pen needs, as it installs no slots. The record also gets a new unique
// number.
void CBrushInfo::Initialize()
{
    type = kBrushPen;
    property.count = 0;
    UpdateUniqueID();
    name = L"NONAME";
    group = -1;
    blend = kBlendNormal;
    curSize = size = 10;
    minSize = 0;
    alpha = 1.0;
    interpolation = 0;
    control = 1.0;
    correction = -1;
    gammaSize = gammaOpacity = 1.0;
    active = false;
    secure = false;
    strokePP.enabled = false;
    strokePP.SetFadeInOutPreset();
    dotSize = 1;
    dither = 0;
    liquifyKeep = 0;
    liquifyFilter = PGF_BILINEAR;
    stampOfsX = stampOfsY = 0;
    scriptPosX = scriptPosY = -1;
}

// Numbers outside 0..19 are ignored and leave the record as it was. This includes 20, the liquify
// kind.
void CBrushInfo::SetType(int kind)
{
    if (kind < 0 || kind >= kBrushLiquify) return;
    SetKind(TBrushType(kind));
}

// Installing a slot also resets its current value to the default, so a value set earlier in that
// slot is lost. An index outside the slot array is ignored.
void CBrushInfo::SetSlot(CBrushProperty& prop, int i, const char* name, int min, int max, int def, int ref,
                         int link, bool fixed)
{
    if (i < 0 || i >= CBrushProperty::SlotNum) return;
    CBrushProperty::TSlot& s = prop.slots[i];
    s.name = utf8_to_unicode(name);
    s.min = min;
    s.max = max;
    s.def = def;
    s.value = def;
    s.ref = ref;
    s.link = link;
    s.fixed = fixed;
}

// Choosing the current kind again does nothing, which keeps the values the user has set. A real
// change overwrites only the slots the new kind installs: going from bitmap with 9 slots to eraser
// with 1 leaves slots 1 to 8 holding their old contents, beyond property.count.
void CBrushInfo::SetKind(TBrushType kind)
{
    if (type == kind) return;
    type = kind;
    const TKindDef& k = Kind(kind);
    property.count = k.slotCount;
    for (int i = 0; i < k.slotCount; ++i) {
        const TSlotDef& d = k.slots[i];
        SetSlot(property, d.slot, d.name, d.min, d.max, d.def, d.ref, d.link, d.fixed);
    }
    // Only switched on here; kinds without the flag leave the pressure setting as they find it.
    if (k.flags & FPressOpacity)
        unified.strokes[0].opacityControl.enabled[CBrushInputControl::SourcePressure] = true;
    if (kind == kBrushUnified)
        for (CBrushUnifiedStroke& s : unified.strokes)
            s.textureEnabled = false;
    if (kind == kBrushLiquify) {
        property.liquify[0] = 0;
        property.liquify[1] = 10;
        property.liquify[2] = 100;
        property.liquify[3] = 1;
        property.liquifyFlag = false;
    }
}

void CBrushInfo::SetDefaultPropRot(int a, int b, int c, bool randomOn)
{
    SetSlot(property, a, "沿って回転", 0, 1, 1);
    SetSlot(property, b, "回転角", 0, 100, 50, -50);
    SetSlot(property, c, "ランダム回転", 0, 100, randomOn ? 100 : 0);
}

// Both slots are linked to the one just before a. With a = 5 and b = 6 the link is 4, the same as
// in the bitmap table.
void CBrushInfo::SetDefaultPropJitter(int a, int b, bool jitterOn)
{
    SetSlot(property, a, "色ジッター", 0, 100, jitterOn ? 40 : 0, 0, a - 1);
    SetSlot(property, b, "色相ジッター", 0, 100, 0, 0, a - 1);
}

// The strong set uses the defaults of the mixing scatter, 80 and 50, and the other those of the
// plain scatter, 20 and 30.
void CBrushInfo::SetDefaultPropParticle(int a, int b, int c, bool strong)
{
    SetSlot(property, a, "散布強さ", 1, 100, strong ? 80 : 20);
    SetSlot(property, b, "粒子サイズ", 5, 100, strong ? 50 : 30);
    SetSlot(property, c, "粒子ランダム", 0, 100, 20);
}

void CBrushInfo::SetDefaultPropWc(int a, int b)
{
    SetSlot(property, a, "混ざりやすさ", 0, 100, 70);
    SetSlot(property, b, "色補充", 0, 100, 30);
}

// curSize is the size used for drawing. Without alsoStored the size field keeps its earlier value,
// just as with SetSizeTemp.
void CBrushInfo::SetSize(double x, bool alsoStored)
{
    curSize = ClampSize(x);
    if (alsoStored) size = curSize;
}

void CBrushInfo::SetSizeTemp(double x)
{
    curSize = ClampSize(x);
}

// A share of the brush size, not a length: 0.2 on a size of 10 means dabs do not shrink below 2
// while the factor stays within 0..1.
void CBrushInfo::SetSizeMin(double x)
{
    minSize = std::clamp(x, 0.0, 1.0);
}

// Takes the sizes as given, without clamping; ForceSize brings both into range. The two switches
// go to layer 0, where the older kinds keep their pen controls.
void CBrushInfo::SetStatus(double size_, bool pressureSize, bool pressureOpacity, double minSize_)
{
    curSize = size = size_;
    minSize = minSize_;
    CBrushUnifiedStroke& s = unified.strokes[0];
    s.sizeControl.enabled[CBrushInputControl::SourcePressure] = pressureSize;
    s.opacityControl.enabled[CBrushInputControl::SourcePressure] = pressureOpacity;
}

void CBrushInfo::ForceSize()
{
    curSize = ClampSize(curSize);
    size = ClampSize(size);
}

double CBrushInfo::Size(double pressure) const
{
    return Size(curSize, pressure);
}

// Size of a dab for the older kinds, from layer 0. With base 10, minSize 0.2, a linear pressure
// curve, p = 0.5 and speed off, m is 2 and f is 0.5, giving (10 - 2) * 0.5 + 2 = 6. With neither
// control on, minSize plays no part. factor, when given, receives f before the minimum is mixed
// in.
double CBrushInfo::Size(double base, double p, double* factor) const
{
    const CBrushInputControl& c = unified.strokes[0].sizeControl;
    const int kp = CBrushInputControl::SourcePressure;
    double f = 1;
    if (!c.enabled[kp] && !c.enabled[CBrushInputControl::SourceSpeed]) {
        if (factor) *factor = f;
        return base;
    }
    const double m = minSize * base;
    if (c.enabled[kp]) {
        const bool built = Built(c.tables[kp]);
        // The range test protects the table index: p = 1 gives 65535, the last entry required by
        // Built. Outside the range a built table stands for full pressure.
        if (p >= 0 && p <= 1) {
            if (!built || c.curves[kp].linear)
                f = p;
            else
                f = c.tables[kp][size_t(int(p * 65535))] / 65535;
        } else {
            f = built ? 1 : p;
        }
    }
    f *= SpeedFactor(c);
    if (factor) *factor = f;
    return (base - m) * f + m;
}

double CBrushInfo::SizeU(int i) const
{
    const CBrushInputControl& c = unified.strokes[ClampLayer(i)].sizeControl;
    const int kp = CBrushInputControl::SourcePressure;
    const double s = curSize;
    if (!c.enabled[kp] && !c.enabled[CBrushInputControl::SourceSpeed]) return s;
    const double m = minSize * s;
    double f = 1;
    if (c.enabled[kp]) {
        if (!Built(c.tables[kp])) return s;
        if (!c.curves[kp].linear) f = c.tables[kp][65535] / 65535;
    }
    f *= SpeedFactor(c);
    return (s - m) * f + m;
}

// Unlike the overload above, this one takes the actual pressure and speed and leaves combining
// them to the layer's control.
double CBrushInfo::SizeU(int i, double base, double pressure, double speed) const
{
    const CBrushInputControl& c = unified.strokes[ClampLayer(i)].sizeControl;
    if (!c.enabled[CBrushInputControl::SourcePressure] && !c.enabled[CBrushInputControl::SourceSpeed])
        return base;
    const double m = minSize * base;
    return (base - m) * c.Get(pressure, speed) + m;
}

// Negative input gives 0 before pow is reached, since pow of a negative base with a fractional
// exponent is NaN. An exponent of 1 skips the call and returns p exactly.
double CBrushInfo::Power(double p, double e)
{
    if (p < 0) return 0;
    if (e == 1) return p;
    return std::pow(p, e);
}

int CBrushInfo::Color8(TBpp32 c)
{
    return 255 - ARGB2Y2(c);
}

int CBrushInfo::Color16(TBpp32 c)
{
    const int y = ARGB2Y2(c);
    // Black is handled apart so that it reaches the full 65535; the formula alone would give 255 *
    // 256 = 65280. A brightness of 1 gives 254 * 256 = 65024, and 255 gives 0.
    return y == 0 ? 65535 : (255 - y) * 256;
}

int CBrushInfo::Color1(TBpp32 c)
{
    return ARGB2Y2(c) < 128 ? 1 : 0;
}

// Multiply is entry 1 of the list, so it gives 1, or 2 when pass-through occupies position 0.
// Reordering the list changes these positions.
int CBrushInfo::Blend2IndexKV(TBlendMode mode, bool withThrough)
{
    if (withThrough && mode == kBlendThrough) return 0;
    int pos = 0;
    for (int k = 0; k < kBlendListCount; ++k)
        if (kBlendList[k].mode == mode) pos = k;
    return withThrough ? pos + 1 : pos;
}

// Undoes Blend2IndexKV for listed modes when both calls use the same withThrough. The range is
// tested after the shift, so a negative index also ends as normal.
TBlendMode CBrushInfo::Index2BlendKV(int index, bool withThrough)
{
    if (withThrough) {
        if (index == 0) return kBlendThrough;
        --index;
    }
    return index >= 0 && index < kBlendListCount ? kBlendList[index].mode : kBlendNormal;
}

const CBrushInfo::TBlendListItem* CBrushInfo::BlendListKV(int* count)
{
    if (count) *count = kBlendListCount;
    return kBlendList;
}

// Only kinds with a negative table step need the brush; for those a null brush gives 0.1.
double CBrushInfo::GetUpdateStep(const CBrushInfo* brush, int kind, int layer)
{
    const TKindDef& k = Kind(kind);
    if (k.step >= 0) return k.step;
    if (!brush) return 0.1;
    switch (kind) {
    case kBrushEraser:
        return FirstTipSoft(brush->unified.strokes[0]) ? 0.15 : 0.1;
    case kBrushBitmap:
    case kBrushBitmapWC:
        // The slot is a percentage of the dab's diameter and the result a fraction of its radius,
        // hence the factor 2: the bitmap default of 50 gives 1.0, one radius between dabs.
        return brush->property.slots[0].value / 100.0 * 2;
    case kBrushUnified: {
        const CBrushUnifiedStroke& s = brush->unified.strokes[ClampLayer(layer)];
        // Roller is tested before scatter, and both have fixed spacing; interval counts only for
        // the remaining layers.
        if (s.DrawRoller()) return 0.1;
        if (s.DrawNormalScatter()) return 2 * 0.01;
        return 2 * s.interval;
    }
    default:
        return 0.1;
    }
}

void CBrushInfo::Activate(TBpp32 fore, TBpp32 back)
{
    unified.Activate(fore, back);
    active = true;
}

void CBrushInfo::Deactivate()
{
    // Makes a repeated call harmless: unified is deactivated only if Activate came before.
    if (!active) return;
    unified.Deactivate();
    active = false;
}

bool CBrushInfo::SoftEdgeEnabled() const
{
    return Kind(type).flags & FSoftEdge;
}

bool CBrushInfo::DitherEnabled() const
{
    return Kind(type).flags & FDither;
}

// The soft-edge kinds depend on the first tip of the given layer. A unified brush also needs
// softEdgeKind 0 there; FirstTipSoft is tested first, so tips[0] exists when it is read.
bool CBrushInfo::ExtendType(int layer) const
{
    const uint32_t f = Kind(type).flags;
    if (f & FExtend) return true;
    const CBrushUnifiedStroke& s = unified.strokes[ClampLayer(layer)];
    if (f & FExtendSoft) return FirstTipSoft(s);
    if (type == kBrushUnified) return FirstTipSoft(s) && s.tips[0].softEdgeKind == 0;
    return false;
}

// Needs full opacity throughout the stroke, so both an alpha below 1 and pressure acting on
// opacity rule it out.
bool CBrushInfo::CanKeepEdge() const
{
    return TypeEdge() && alpha == 1 &&
           !unified.strokes[0].opacityControl.enabled[CBrushInputControl::SourcePressure];
}

bool CBrushInfo::TypeEdge() const
{
    return Kind(type).flags & FEdge;
}

bool CBrushInfo::UseBitmapFile() const
{
    return Kind(type).flags & FBitmapFile;
}

bool CBrushInfo::UseTextureFile() const
{
    return Kind(type).flags & FTextureFile;
}

bool CBrushInfo::UseWC() const
{
    return Kind(type).flags & FWC;
}

// Always decided by layer 0, while ExtendType looks at the layer it is given.
bool CBrushInfo::Fading() const
{
    const uint32_t f = Kind(type).flags;
    if (f & FFade) return true;
    return (f & FFadeSoft) && FirstTipSoft(unified.strokes[0]);
}

// Besides the kinds flagged against blending, a unified brush whose destination is the layer
// itself does not use the blend mode.
bool CBrushInfo::BlendEnabled() const
{
    if (Kind(type).flags & FNoBlend) return false;
    return !(type == kBrushUnified && unified.dest == CBrushUnified::kDestLayer);
}

// The indices are those of the foreground colour switch in each kind's slot table; moving that row
// means changing the number here.
bool CBrushInfo::ApplyColor() const
{
    switch (type) {
    case kBrushBitmap:
        return property.slots[4].value > 0;
    case kBrushScatter:
        return property.slots[6].value > 0;
    case kBrushRoller:
        return property.slots[0].value > 0;
    default:
        return false;
    }
}

bool CBrushInfo::TypeBitmap() const
{
    return Kind(type).flags & FBitmap;
}

bool CBrushInfo::TypeScatter() const
{
    return Kind(type).flags & FScatter;
}

bool CBrushInfo::TypeEraseThrough() const
{
    if (type == kBrushEraser) return property.slots[0].value == 1;
    return type == kBrushUnified && unified.eraser && unified.eraseThrough;
}

// The scatter kinds answer true for every layer; a unified brush answers for the given layer
// alone.
bool CBrushInfo::DrawScatter(int layer) const
{
    if (Kind(type).flags & FScatter) return true;
    return type == kBrushUnified && unified.strokes[ClampLayer(layer)].DrawNormalScatter();
}

// One enabled roller layer makes the whole unified brush count as a roller; a disabled one does
// not.
bool CBrushInfo::DrawRoller() const
{
    if (type == kBrushRoller) return true;
    if (type != kBrushUnified) return false;
    for (const CBrushUnifiedStroke& s : unified.strokes)
        if (s.enabled && s.DrawRoller()) return true;
    return false;
}

// Joins the first tip's file, the texture file and the script name of layer 0 without separators,
// so the result cannot be split back into its names. Without tips the first part is empty.
std::wstring CBrushInfo::FileNameString() const
{
    const CBrushUnifiedStroke& s = unified.strokes[0];
    std::wstring r = s.tips.empty() ? std::wstring() : s.tips[0].file;
    return r + s.textureFile + property.script;
}

std::vector<std::wstring> CBrushInfo::MaterialFiles() const
{
    return unified.MaterialFiles(IsUnified());
}

} // namespace vesk
