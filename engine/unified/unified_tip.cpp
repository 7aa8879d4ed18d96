/*
 * Implements the tip and stroke-layer values of a unified brush: the word tables behind their enum
 * settings, resets, tip list editing, texture preparation and the setup around drawing. A layer
 * holds its tips by value but only borrows its material and texture images. Setting changes and
 * image work are separate steps: UpdateTexture turns the loaded texture and the texture settings
 * into the images applied while painting, and has to run again after such a setting changes.
 * Activate builds the gradient tables and readies the input controls before drawing, and
 * Deactivate empties them afterwards.
 */
#include "engine/unified/unified_tip.h"

#include "engine/filter/table_filter.h"
#include "vesk/color/color_convert.h"
#include "vesk/draw/gradient_preset.h"
#include "vesk/transform/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vesk {

namespace {

// clang-format off
const TWordEntry kTipTypeWords[] = {
    {CBrushUnifiedTip::kTypeEmpty, "empty"}, {CBrushUnifiedTip::kTypeCircle, "circle"},
    {CBrushUnifiedTip::kTypeBmp, "bmp"},     {CBrushUnifiedTip::kTypePath, "path"},
};
const TWordEntry kRotWords[] = {
    {CBrushUnifiedTip::kRotNone, "none"}, {CBrushUnifiedTip::kRotAlong, "along"},
    {CBrushUnifiedTip::kRotAzimuth, "azimuth"},
};
const TWordEntry kDrawColorWords[] = {
    {CBrushUnifiedTip::kColorFore, "fore"}, {CBrushUnifiedTip::kColorBG, "bg"},
    {CBrushUnifiedTip::kColorSpec, "spec"}, {CBrushUnifiedTip::kColorMat, "mat"},
    {CBrushUnifiedTip::kColorGrad, "grad"}, {CBrushUnifiedTip::kColorTrans, "trans"},
};
const TWordEntry kMergeWords[] = {
    {CBrushUnifiedStroke::kMergeNormal, "normal"}, {CBrushUnifiedStroke::kMergeClipping, "clipping"},
    {CBrushUnifiedStroke::kMergeMask, "mask"},     {CBrushUnifiedStroke::kMergeStencil, "stencil"},
};
const TWordEntry kDrawWords[] = {
    {CBrushUnifiedStroke::kDrawNormal, "normal"}, {CBrushUnifiedStroke::kDrawRoller, "roller"},
};
const TWordEntry kMixColorWords[] = {
    {CBrushUnifiedStroke::kMixNone, "none"},     {CBrushUnifiedStroke::kMixWC, "wc"},
    {CBrushUnifiedStroke::kMixSmudge, "smudge"}, {CBrushUnifiedStroke::kMixBlur, "blur"},
};
const TWordEntry kTipIndexWords[] = {
    {CBrushUnifiedStroke::kIndexRepeat, "repeat"},   {CBrushUnifiedStroke::kIndexPad, "pad"},
    {CBrushUnifiedStroke::kIndexReflect, "reflect"}, {CBrushUnifiedStroke::kIndexRandom, "random"},
    {CBrushUnifiedStroke::kIndexShuffle, "shuffle"}, {CBrushUnifiedStroke::kIndexInput, "input"},
};
const TWordEntry kTipOrderWords[] = {
    {CBrushUnifiedStroke::kOrderAscend, "ascend"}, {CBrushUnifiedStroke::kOrderDescend, "descend"},
};
const TWordEntry kAAWords[] = {
    {CBrushUnifiedStroke::kAAOn, "on"}, {CBrushUnifiedStroke::kAAOff, "off"},
};
const TWordEntry kTextureOpWords[] = {
    {CBrushUnifiedStroke::kTextureMul, "mul"}, {CBrushUnifiedStroke::kTextureSub, "sub"},
    {CBrushUnifiedStroke::kTextureMul2, "mul2"},
};
// clang-format on

const CWordTable kTipTypeTable(kTipTypeWords);
const CWordTable kRotTable(kRotWords);
const CWordTable kDrawColorTable(kDrawColorWords);
const CWordTable kMergeTable(kMergeWords);
const CWordTable kDrawTable(kDrawWords);
const CWordTable kMixColorTable(kMixColorWords);
const CWordTable kTipIndexTable(kTipIndexWords);
const CWordTable kTipOrderTable(kTipOrderWords);
const CWordTable kAATable(kAAWords);
const CWordTable kTextureOpTable(kTextureOpWords);

// The side of the applied texture for a side of the loaded one.
int ScaledSide(int side, double mul)
{
    // The limits are tested while the value is still a double, because converting an out-of-range
    // double to int is undefined. The negated test also sends NaN to 1. A side of 5 with mul 0.5
    // gives 2, and a side of 1 with mul 0.5 truncates to 0 and comes back as 1.
    const double s = std::trunc(double(side) * mul);
    if (!(s >= 1)) return 1;
    if (s >= double(CBrushUnifiedStroke::kTextureMaxSide)) return CBrushUnifiedStroke::kTextureMaxSide;
    return int(s);
}

} // namespace

const CWordTable& CBrushUnifiedTip::TypeTable()
{
    return kTipTypeTable;
}
const CWordTable& CBrushUnifiedTip::RotTable()
{
    return kRotTable;
}
const CWordTable& CBrushUnifiedTip::DrawColorTable()
{
    return kDrawColorTable;
}
const CWordTable& CBrushUnifiedStroke::MergeTable()
{
    return kMergeTable;
}
const CWordTable& CBrushUnifiedStroke::DrawTable()
{
    return kDrawTable;
}
const CWordTable& CBrushUnifiedStroke::MixColorTable()
{
    return kMixColorTable;
}
const CWordTable& CBrushUnifiedStroke::TipIndexTable()
{
    return kTipIndexTable;
}
const CWordTable& CBrushUnifiedStroke::TipOrderTable()
{
    return kTipOrderTable;
}
const CWordTable& CBrushUnifiedStroke::AATable()
{
    return kAATable;
}
const CWordTable& CBrushUnifiedStroke::TextureOpTable()
{
    return kTextureOpTable;
}

CBrushUnifiedTip::CBrushUnifiedTip() : colorSpec(UIColorHighlight()) {}

void CBrushUnifiedTip::Clear()
{
    // The path is moved out before the whole tip is overwritten with a fresh one, then moved back.
    // A member added to the class is therefore reset here without further code, unless it is saved
    // and restored in the same way.
    CStrokePath keptPath = std::move(path);
    const int keptSpace = colorJitter.space;
    *this = CBrushUnifiedTip();
    path = std::move(keptPath);
    colorJitter.space = keptSpace;
}

void CBrushUnifiedTip::ClearRot()
{
    rotType = kRotAlong;
    rotDeg = 0;
    rotRandomPer = 0;
    rotStrokeRandomPer = 0;
}

std::atomic<int64_t> CBrushUnifiedStroke::g_textureEditID{0};
std::atomic<int64_t> CBrushUnifiedStroke::g_texture2EditID{0};

CBrushUnifiedStroke::CBrushUnifiedStroke() : specColor(UIColorHighlight())
{
    tips.resize(1);
    Clear();
}

void CBrushUnifiedStroke::Clear()
{
    merge = kMergeNormal;
    blend = kBlendNormal;
    draw = kDrawNormal;
    drawColor = CBrushUnifiedTip::kColorFore;
    mixColor = kMixNone;
    interval = 0.1;

    // Drops the tips after the first and creates one if the list is empty, so tips[0] exists on
    // the next line. Tip 0 is cleared in place rather than replaced, which is what lets its path
    // survive.
    tips.resize(1);
    tips[0].Clear();

    // The layer does not own the material, so the pointer is dropped without a delete. Until
    // SetMaterial is called again, the material lookups return null.
    material = nullptr;
    textureEditId = 0;
    texture2EditId = 0;
    inputPressure = 0;
    inputSpeed = 0;
    opacity = 1.0;
    opacityByInterval = false;
    opacityControl.enabled[CBrushInputControl::SourcePressure] = true;
    sizeMul = 1.0;
    sizeControl.enabled[CBrushInputControl::SourcePressure] = true;
    aa = kAADefault;
    aaSoftness = 0;
    specColor = UIColorHighlight();
    grad = CGradMapPreset::ForeBG(nstring());
    gradControl.enabled[CBrushInputControl::SourcePressure] = true;
    gradMap32 = CGradMap<TBpp32>();
    gradMap64 = CGradMap<TBpp64>();
    prioritizeAA = false;
    ofsXPer = 0;
    ofsYPer = 0;
    ofsControl.Clear();
    wcAroundEnabled = false;
    wcAround = 70;
    wcBrush = 30;
    wcMix = 70;
    wcWater = 70;
    wcExt = 0;
    wcMixControl.ClearInvert();
    wcWaterControl.ClearInvert();
    wcExtControl.ClearInvert();
    scatterAccumulator1 = 0;
    scatterAccumulator2 = 0;
    scatter = false;
    scatterTimes = 10;
    scatterSizePer = 50;
    scatterRandomPer = 50;
    scatterSpread = 1.0;
    scatterPoint = false;
    scatterPointDensityPer = 150;
    colorJitter.Clear(); // keeps its colour space
    pressureMul = 1.0;
    tipIndex = kIndexRepeat;
    tipOrder = kOrderAscend;
    tipDrawCount = 0;
    tipIndexControl.enabled[CBrushInputControl::SourcePressure] = true;
    tipShuffle.clear();
    ResetTexture(true);
}

void CBrushUnifiedStroke::ResetTexture(bool clearFile)
{
    if (clearFile) {
        textureFile.clear();
        texture = nullptr;
        texture2 = nullptr;
        texture2Inv = nullptr;
        UpdateTexture();
    }
    // With clearFile false the file name and the images stay, and the settings below change
    // without a rebuild. texture2 shows the reset size, brightness, contrast and inversion only
    // after the next UpdateTexture.
    textureEnabled = true;
    textureTarget = kTextureTargetTip;
    textureOp = kTextureSub;
    textureEffect = 0.5;
    textureEffectControl.ClearInvert();
    textureInvert = false;
    textureInvertErasing = false;
    textureSizeMul = 1.0;
    textureBrightness = 0;
    textureContrast = 0;
    textureRandomOfs = false;
}

bool CBrushUnifiedStroke::GetAA(bool byDefault) const
{
    if (aa == kAAOn) return true;
    if (aa == kAAOff) return false;
    return byDefault;
}

CBrushUnifiedTip* CBrushUnifiedStroke::Tip(int i)
{
    return i >= 0 && i < TipNum() ? &tips[size_t(i)] : nullptr;
}

const CBrushUnifiedTip* CBrushUnifiedStroke::Tip(int i) const
{
    return i >= 0 && i < TipNum() ? &tips[size_t(i)] : nullptr;
}

CBrushUnifiedTip* CBrushUnifiedStroke::TipAlloc(int i)
{
    if (i < 0) return nullptr;
    // Fills the gap with default tips: index 4 on a layer with one tip leaves five. Growing the
    // vector can move the tips, so pointers obtained earlier from Tip or TipAdd must not be kept
    // across this call.
    if (i >= TipNum()) tips.resize(size_t(i) + 1);
    return &tips[size_t(i)];
}

CBrushUnifiedTip* CBrushUnifiedStroke::TipAdd()
{
    tips.emplace_back();
    return &tips.back();
}

CBrushUnifiedTip* CBrushUnifiedStroke::TipAdd(int i)
{
    // An index equal to TipNum is accepted and appends.
    if (i < 0 || i > TipNum()) return nullptr;
    return &*tips.emplace(tips.begin() + i);
}

void CBrushUnifiedStroke::TipDuplicate(int i)
{
    if (i < 0 || i >= TipNum()) return;
    const CBrushUnifiedTip copy = tips[size_t(i)];
    tips.insert(tips.begin() + i, copy);
}

void CBrushUnifiedStroke::TipRemove(int i)
{
    if (i < 0 || i >= TipNum() || TipNum() < 2) return;
    tips.erase(tips.begin() + i);
}

void CBrushUnifiedStroke::TipExpand(int i, int n)
{
    if (n < 2 || i < 0 || i >= TipNum()) return;
    // The source is copied by value because the insert below may reallocate the vector. With i = 1
    // and n = 3, the copies land at 2 and 3 with layerIndex 1 and 2, while tip 1 keeps the
    // layerIndex it had.
    const CBrushUnifiedTip source = tips[size_t(i)];
    std::vector<CBrushUnifiedTip> copies(size_t(n - 1), source);
    for (int k = 1; k < n; ++k)
        copies[size_t(k - 1)].layerIndex = k;
    tips.insert(tips.begin() + i + 1, copies.begin(), copies.end());
}

void CBrushUnifiedStroke::TipSetPath()
{
    // Only path tips whose path is not enabled are set, so a path already in place is not
    // overwritten.
    for (CBrushUnifiedTip& t : tips)
        if (t.TypePath() && !t.path.Enabled()) t.path.Set();
}

void CBrushUnifiedStroke::UpdateTipShuffleIndex()
{
    const int n = TipNum();
    tipShuffle.resize(size_t(n));
    // Starts from the identity and then only swaps entries, so each index stays present exactly
    // once however the random numbers fall.
    for (int k = 0; k < n; ++k)
        tipShuffle[size_t(k)] = k;
    // Has to come before the swaps, where n is the divisor of the remainder.
    if (n == 0) return;
    const int rounds = std::max(1, 10 * n);
    for (int k = 0; k < rounds; ++k) {
        const int a = std::rand() % n;
        const int b = std::rand() % n;
        if (a != b) std::swap(tipShuffle[size_t(a)], tipShuffle[size_t(b)]);
    }
}

void CBrushUnifiedStroke::SetInterval(double v)
{
    // Written as a negated comparison so that NaN, which fails every ordered comparison, takes
    // this branch.
    if (!(v >= 0.01))
        v = 0.01;
    else if (v > 10)
        v = 10;
    interval = v;
}

int CBrushUnifiedStroke::IntervalPer() const
{
    // Rounds rather than truncates, since a decimal fraction is rarely exact in binary: 0.29 * 100
    // comes out just below 29 and would otherwise read back as 28.
    return int(std::lround(interval * 100));
}

const CStrokeMaterial* CBrushUnifiedStroke::SM_Old(int i, double* z) const
{
    // Without a material the scale is still written, as 1, so a caller can use z without checking
    // the result first. z itself may be null.
    if (!material) {
        if (z) *z = 1;
        return nullptr;
    }
    return material->SM_Old(i, z);
}

const CStrokeMaterial* CBrushUnifiedStroke::SM_Unified(int i, double* z) const
{
    if (!material) {
        if (z) *z = 1;
        return nullptr;
    }
    return material->SM_Unified(i, z, TipNum());
}

void CBrushUnifiedStroke::SetTexture(CImage8* t, CImage8* t2, CImage8* t2Inv)
{
    // The layer keeps these pointers without owning them, so the images must outlive their use
    // here. t is only read, while t2 and t2Inv are overwritten by the rebuild.
    texture = t;
    texture2 = t2;
    texture2Inv = t2Inv;
    UpdateTexture();
}

void CBrushUnifiedStroke::UpdateTexture()
{
    if (!texture || !texture2) return;
    // The stored multiplier stays for the brush file; one that would give no pixels counts as 1.
    const double mul = std::isfinite(textureSizeMul) && textureSizeMul > 0 ? textureSizeMul : 1.0;
    const int w = ScaledSide(texture->Width(), mul);
    const int h = ScaledSide(texture->Height(), mul);
    // A multiplier of 1 is not enough for a plain copy: a loaded side of 20000 is limited to 16384
    // and must go through the resize.
    if (mul == 1.0 && w == texture->Width() && h == texture->Height()) {
        texture2->Copy(texture);
    } else {
        texture2->Resize(w, h);
        Stretch(texture2, texture, 0, 0, w, h, mul < 1 ? StretchAverage : StretchBilinear);
    }
    // The filters work on texture2, which was just refilled from the untouched texture, so
    // repeated rebuilds do not pile up. Inversion follows brightness and contrast and therefore
    // inverts the adjusted result.
    FilterBrightness(texture2, -textureBrightness, textureContrast);
    if (textureInvert) texture2->Filter(FilterNot, 0);
    // The counterpart is taken from the finished texture2, so with textureInvert on it holds the
    // tones before inversion. It is optional and skipped when null.
    if (texture2Inv) {
        texture2Inv->Copy(texture2);
        texture2Inv->Filter(FilterNot, 0);
    }
    // The counters are shared by all layers and incremented before use, so a rebuild gets numbers
    // no earlier rebuild had, starting at 1. Zero is left to mean a layer that was cleared and not
    // rebuilt since.
    textureEditId = ++g_textureEditID;
    texture2EditId = ++g_texture2EditID;
}

double CBrushUnifiedStroke::TextureEffectValue() const
{
    double e = textureEffect;
    // Pen input scales the effect only when the texture acts on the tip; for the stroke target the
    // plain setting is used. The result is kept within 0 .. 1, with NaN giving 0, so the integer
    // conversions below stay in range.
    if (TextureTargetTip()) e *= textureEffectControl.Get(inputPressure, inputSpeed);
    if (!(e > 0)) return 0;
    return e < 1 ? e : 1;
}

int CBrushUnifiedStroke::TextureEffect8() const
{
    // Truncates, so 0.5 gives 127 and only a full effect of 1 reaches 255.
    return int(TextureEffectValue() * 255);
}

int CBrushUnifiedStroke::TextureEffect16() const
{
    return int(TextureEffectValue() * 65535);
}

bool CBrushUnifiedStroke::IsSimpleRoller() const
{
    // Looks only at the tips, not at the draw mode, which the caller has to check itself.
    return TipNum() == 1 && tips[0].TypeBmp();
}

bool CBrushUnifiedStroke::NeedsDir() const
{
    // A roller needs the stroke direction whatever its tips are. A normal layer needs it as soon
    // as one tip other than a circle turns along the stroke, which is the default rotation of a
    // new tip.
    if (draw == kDrawRoller) return true;
    if (draw != kDrawNormal) return false;
    for (const CBrushUnifiedTip& t : tips)
        if (!t.TypeCircle() && t.RotAlong()) return true;
    return false;
}

bool CBrushUnifiedStroke::Activate(TBpp32 fore, TBpp32 back)
{
    bool ok = grad.Make(&gradMap32, fore, back);
    // The call stands before "&& ok" so that the 64-bit table is built even when the 32-bit one
    // failed. The controls are activated in either case, so Deactivate is the matching cleanup
    // after a failure too.
    ok = grad.Make(&gradMap64, fore, back) && ok;
    for (CBrushInputControl* c : {&opacityControl, &sizeControl, &gradControl, &ofsControl, &wcMixControl,
                                  &wcWaterControl, &wcExtControl, &tipIndexControl, &textureEffectControl})
        c->Activate();
    return ok;
}

void CBrushUnifiedStroke::Deactivate()
{
    // Assigning empty maps drops the built tables, while grad itself stays, so a later Activate
    // can build them again with other colours.
    gradMap32 = CGradMap<TBpp32>();
    gradMap64 = CGradMap<TBpp64>();
    for (CBrushInputControl* c : {&opacityControl, &sizeControl, &gradControl, &ofsControl, &wcMixControl,
                                  &wcWaterControl, &wcExtControl, &tipIndexControl, &textureEffectControl})
        c->Deactivate();
}

} // namespace vesk
