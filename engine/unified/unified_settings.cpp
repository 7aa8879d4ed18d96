/*
 * Holds the brush-wide unified settings with their stroke layers, and answers which parameters
 * have an effect under the current settings. The answers are worked out anew on each call from the
 * destination, the layer's mixing and drawing modes and its tips, so nothing needs refreshing
 * after a change. Queries that look up their layer or tip through Layer and LayerTip answer false
 * for an index out of range. Activate and Deactivate pass over all the layers, enabled or not.
 */
#include "engine/unified/unified_settings.h"

#include <algorithm>

namespace vesk {

namespace {

// clang-format off
const TWordEntry kDestWords[] = {
    {CBrushUnified::kDestMono, "mono"}, {CBrushUnified::kDestColor, "color"}, {CBrushUnified::kDestLayer, "layer"},
};
const TWordEntry kOrderWords[] = {
    {CBrushUnified::kOrderAbove, "above"}, {CBrushUnified::kOrderBelow, "below"},
};
const TWordEntry kEraseThroughTypeWords[] = {
    {CBrushUnified::kEraseThroughFolder, "folder"}, {CBrushUnified::kEraseThroughSelected, "selected"},
};
// clang-format on

const CWordTable kDestTable(kDestWords);
const CWordTable kOrderTable(kOrderWords);
const CWordTable kEraseThroughTypeTable(kEraseThroughTypeWords);

// Brings any index into 0..2, so -1 becomes 0 and 9 becomes 2. The 2 is written out here and has
// to follow StrokeLayerNum if that changes.
int ClampLayer(int i)
{
    return i < 0 ? 0 : (i > 2 ? 2 : i);
}

} // namespace

const CWordTable& CBrushUnified::DestTable()
{
    return kDestTable;
}
const CWordTable& CBrushUnified::OrderTable()
{
    return kOrderTable;
}
const CWordTable& CBrushUnified::EraseThroughTypeTable()
{
    return kEraseThroughTypeTable;
}

CBrushUnified::CBrushUnified()
{
    Clear();
}

void CBrushUnified::Clear()
{
    dest = kDestColor;
    order = kOrderAbove;
    eraser = false;
    eraseThrough = false;
    eraseThroughType = kEraseThroughAll;
    triLinear = true;
    oldTextureApply = false;
    updateDeltaMinPx = 0.01;
    for (int k = 0; k < StrokeLayerNum; ++k) {
        strokes[k].Clear();
        // Follows the layer's Clear so that Clear can't reset the switch. Only layer 0 starts
        // enabled, so StrokeNum is 1 on a fresh brush.
        strokes[k].SetEnabled(k == 0);
    }
}

int CBrushUnified::StrokeNum() const
{
    int n = 0;
    for (const CBrushUnifiedStroke& s : strokes)
        n += s.Enabled() ? 1 : 0;
    return n;
}

// Swaps whole layers, and only when both are enabled. Indices are clamped, not refused: (1, 9)
// swaps layers 1 and 2, while (0, -1) becomes (0, 0) and does nothing.
void CBrushUnified::ExchangeStroke(int i, int j)
{
    i = ClampLayer(i);
    j = ClampLayer(j);
    if (i == j) return;
    if (!strokes[i].Enabled() || !strokes[j].Enabled()) return;
    std::swap(strokes[i], strokes[j]);
}

// With unified true only bitmap tips count; with false every tip of an enabled layer adds its file
// name. Repeated and empty names are kept.
std::vector<std::wstring> CBrushUnified::MaterialFiles(bool unified) const
{
    std::vector<std::wstring> out;
    for (const CBrushUnifiedStroke& s : strokes) {
        if (!s.Enabled()) continue;
        for (const CBrushUnifiedTip& t : s.tips)
            if (!unified || t.TypeBmp()) out.push_back(t.file);
    }
    return out;
}

// Skips layers without a texture, but a file used by two layers is listed twice.
std::vector<std::wstring> CBrushUnified::TextureFiles() const
{
    std::vector<std::wstring> out;
    for (const CBrushUnifiedStroke& s : strokes)
        if (s.Enabled() && !s.textureFile.empty()) out.push_back(s.textureFile);
    return out;
}

// Looks at disabled layers and at tips of every type too, so it can be true for a file
// MaterialFiles leaves out. The match is exact, including case.
bool CBrushUnified::MaterialUsing(const std::wstring& name) const
{
    for (const CBrushUnifiedStroke& s : strokes)
        for (const CBrushUnifiedTip& t : s.tips)
            if (t.file == name) return true;
    return false;
}

// Counts disabled layers as well, unlike TextureFiles.
bool CBrushUnified::TextureUsing(const std::wstring& name) const
{
    for (const CBrushUnifiedStroke& s : strokes)
        if (s.textureFile == name) return true;
    return false;
}

// The layer's call stands before "&& ok" so that it is never short-circuited: if layer 0 fails,
// the others are still activated and the result is false.
bool CBrushUnified::Activate(TBpp32 fore, TBpp32 back)
{
    bool ok = true;
    for (CBrushUnifiedStroke& s : strokes)
        ok = s.Activate(fore, back) && ok;
    return ok;
}

void CBrushUnified::Deactivate()
{
    for (CBrushUnifiedStroke& s : strokes)
        s.Deactivate();
}

// Null when out of range. The pointer leads into this object and says nothing about whether the
// layer is enabled.
const CBrushUnifiedStroke* CBrushUnified::Layer(int i) const
{
    return i >= 0 && i < StrokeLayerNum ? &strokes[i] : nullptr;
}

const CBrushUnifiedTip* CBrushUnified::LayerTip(int i, int j) const
{
    const CBrushUnifiedStroke* s = Layer(i);
    return s ? s->Tip(j) : nullptr;
}

bool CBrushUnified::WcMixEnabled(int i) const
{
    const CBrushUnifiedStroke* s = Layer(i);
    return s && DestLayer() && s->MixColorWC();
}

// Stricter than WcMixEnabled: the brush of SetSaiMarkerMix has prioritizeAA on, so its mix value
// applies but its water value doesn't.
bool CBrushUnified::WcWaterEnabled(int i) const
{
    const CBrushUnifiedStroke* s = Layer(i);
    return s && DestLayer() && s->MixColorWC() && !s->prioritizeAA;
}

bool CBrushUnified::WcExtEnabled(int i) const
{
    return WcMixEnabled(i);
}

// With the layer destination only stroke layer 0 is available. The index isn't range-checked.
bool CBrushUnified::StrokeEnabled(int i) const
{
    return i == 0 || !DestLayer();
}

bool CBrushUnified::StrokeDrawColorEnabled(int i) const
{
    const CBrushUnifiedStroke* s = Layer(i);
    return s && (s->MixColorNone() || s->MixColorWC());
}

// The order protects the pointer: StrokeDrawColorEnabled is false when the layer is null, so s is
// read only when it exists.
bool CBrushUnified::StrokeSpecColorEnabled(int i) const
{
    const CBrushUnifiedStroke* s = Layer(i);
    return StrokeDrawColorEnabled(i) && s->DrawColorSpec();
}

bool CBrushUnified::StrokeColorSpecEnabled(int i) const
{
    const CBrushUnifiedStroke* s = Layer(i);
    return s && s->DrawColorSpec();
}

// Merging needs a layer other than the first and at least two enabled layers, but doesn't ask
// whether layer i is one of them.
bool CBrushUnified::MergeEnabled(int i) const
{
    return !DestLayer() && i != 0 && StrokeNum() >= 2;
}

bool CBrushUnified::BlendEnabled(int i) const
{
    const CBrushUnifiedStroke* s = Layer(i);
    return s && (s->MergeNormal() || s->MergeClipping()) && MergeEnabled(i);
}

// True when the layer has a circle tip and at least one tip without a soft edge; these may be
// different tips. Without tips, circle stays false and so does the result.
bool CBrushUnified::AASoftnessEnabled(int i) const
{
    const CBrushUnifiedStroke* s = Layer(i);
    if (!s) return false;
    bool circle = false, allSoft = true;
    for (const CBrushUnifiedTip& t : s->tips) {
        circle = circle || t.TypeCircle();
        allSoft = allSoft && t.softEdge;
    }
    return circle && !allSoft;
}

bool CBrushUnified::IntervalEnabled(int i) const
{
    const CBrushUnifiedStroke* s = Layer(i);
    return s && s->DrawNormal() && !s->scatter;
}

// IntervalEnabled must be asked first, as it also rules out a null layer.
bool CBrushUnified::AutoOpacityEnabled(int i) const
{
    const CBrushUnifiedStroke* s = Layer(i);
    return IntervalEnabled(i) && !s->prioritizeAA;
}

bool CBrushUnified::OfsEnabled(int i) const
{
    return i != 0;
}

// Tells whether scatter can be chosen; ScatterParamEnabled tells whether its values count.
bool CBrushUnified::ScatterEnabled(int i) const
{
    const CBrushUnifiedStroke* s = Layer(i);
    return s && s->DrawNormal();
}

bool CBrushUnified::ScatterParamEnabled(int i) const
{
    const CBrushUnifiedStroke* s = Layer(i);
    return s && s->DrawNormalScatter();
}

bool CBrushUnified::TipIndexOrderEnabled(int i) const
{
    const CBrushUnifiedStroke* s = Layer(i);
    return s && s->TipNum() >= 2;
}

bool CBrushUnified::TipRandWeightEnabled(int i) const
{
    const CBrushUnifiedStroke* s = Layer(i);
    return s && s->tipIndex == CBrushUnifiedStroke::kIndexRandom;
}

// Circle tips are left out, since turning a circle changes nothing.
bool CBrushUnified::TipRotateEnabled(int i, int j) const
{
    const CBrushUnifiedTip* t = LayerTip(i, j);
    return t && (t->TypeBmp() || t->TypePath());
}

bool CBrushUnified::TipMaterialEnabled(int i, int j) const
{
    const CBrushUnifiedTip* t = LayerTip(i, j);
    return t && t->TypeBmp();
}

bool CBrushUnified::TipPathEnabled(int i, int j) const
{
    const CBrushUnifiedTip* t = LayerTip(i, j);
    return t && t->TypePath();
}

// A tip that takes the stroke's colour has no colour settings of its own.
bool CBrushUnified::TipColorEnabled(int i, int j) const
{
    const CBrushUnifiedTip* t = LayerTip(i, j);
    return t && !t->DrawColorStroke();
}

bool CBrushUnified::TipColorSpecEnabled(int i, int j) const
{
    const CBrushUnifiedTip* t = LayerTip(i, j);
    return t && t->DrawColorSpec();
}

bool CBrushUnified::TipSoftEdgeEnabled(int i, int j) const
{
    const CBrushUnifiedTip* t = LayerTip(i, j);
    return t && !t->TypeEmpty();
}

} // namespace vesk
