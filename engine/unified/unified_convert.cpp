#include "engine/unified/unified_convert.h"

#include "vesk/core/path.h"

#include <algorithm>

namespace vesk {

namespace {

using TStroke = CBrushUnifiedStroke;
using TTip = CBrushUnifiedTip;

// Older kinds kept their whole opacity in the brush; a unified brush keeps it on the tip.
void OpacityToTip(CBrushInfo* brush, double oldAlpha)
{
    brush->unified.strokes[0].tips[0].opacity = int(oldAlpha * 100);
    brush->alpha = 1;
    brush->unified.strokes[0].opacity = 1;
}

void Watercolour(TStroke& layer, int mix, int ext)
{
    layer.SetMixColor(TStroke::kMixWC);
    layer.wcMix = mix;
    layer.wcExt = ext;
    layer.wcWater = 0;
}

// The paint-mixing kinds: full opacity and watercolour that only picks up and never refills.
void MixOnly(CBrushInfo* brush)
{
    brush->alpha = 1;
    TStroke& layer = brush->unified.strokes[0];
    layer.opacity = 1;
    Watercolour(layer, 100, 0);
    layer.wcWater = 100;
}

// The "apply foreground colour" switch off means the tip image keeps its own colours.
void ColourFromMaterial(CBrushInfo* brush, int slot)
{
    if (brush->property.slots[slot].value == 0) brush->unified.strokes[0].SetDrawColor(TTip::kColorMat);
}

int Slot(const CBrushInfo* brush, int i)
{
    return brush->property.slots[i].value;
}

} // namespace

bool CUnifiedConvert::CanConvert(const CBrushInfo* brush)
{
    if (!brush) return false;
    const TBrushType t = brush->Type();
    return t != kBrushBlur && t != kBrushProgram && t != kBrushUnified;
}

void CUnifiedConvert::SetScatter(CBrushUnifiedStroke* layer, int times, int sizePer, int randomPer)
{
    if (!layer) return;
    layer->scatter = true;
    layer->scatterTimes = double(times);
    layer->scatterSizePer = double(sizePer);
    layer->scatterRandomPer = double(randomPer);
    layer->scatterSpread = 1.0;
}

void CUnifiedConvert::SetMultiBrushQVP(CBrushInfo* brush, CBrushDocumentReader* reader)
{
    if (!brush || !reader) return;
    TStroke& layer = brush->unified.strokes[0];
    if (layer.TipNum() < 1) return;
    // TipPath keeps a name stored in the brush from reaching outside the tip folder.
    const nstring path = CDovidBrushResource::TipPath(brush, layer.tips[0].file);
    if (path.empty() || GetFileExtLower(path) != L".qvp") return;
    int layers = 0;
    if (!reader->OpenInfo(path, &layers)) return;
    // A layer count comes from a file: no more tips than a stroke layer has material slots to load.
    if (layers >= 2) layer.TipExpand(0, std::min(layers, int(CStrokeMaterialMulti::SlotNum)));
}

// The tips a multi-layer tip document adds are copies of tip 0, so everything tip 0 takes is set before
// SetMultiBrushQVP: the old brush drew every layer of its document at the same opacity.
void CUnifiedConvert::Convert(CBrushInfo* brush)
{
    if (!CanConvert(brush)) return;
    const TBrushType kind = brush->Type();
    const double step = CBrushInfo::GetUpdateStep(brush, kind, 0);
    const double oldAlpha = brush->alpha;
    const bool hadTexture = !brush->unified.strokes[0].textureFile.empty();

    brush->SetUnified();
    CBrushUnified& u = brush->unified;
    TStroke& layer = u.strokes[0];
    if (layer.tips.empty()) layer.TipAdd();
    TTip& tip = layer.tips[0];

    switch (kind) {
    case kBrushPen:
        u.SetDest(CBrushUnified::kDestMono);
        layer.prioritizeAA = true;
        tip.opacity = 100;
        break;
    case kBrushAir:
        brush->alpha = 1;
        u.SetDest(CBrushUnified::kDestMono);
        layer.prioritizeAA = false;
        layer.opacity = 1;
        tip.softEdge = true;
        tip.opacity = int(oldAlpha * 100);
        break;
    case kBrushWC:
        u.SetDest(CBrushUnified::kDestLayer);
        Watercolour(layer, Slot(brush, 0), Slot(brush, 1));
        OpacityToTip(brush, oldAlpha);
        break;
    case kBrushEraser:
        u.SetDest(CBrushUnified::kDestMono);
        u.SetEraser(true);
        layer.prioritizeAA = true;
        break;
    case kBrushFinger:
        u.SetDest(CBrushUnified::kDestLayer);
        layer.SetMixColor(TStroke::kMixSmudge);
        tip.softEdge = true;
        tip.softEdgeHardness = 1.0;
        break;
    case kBrushMix:
        u.SetDest(CBrushUnified::kDestLayer);
        MixOnly(brush);
        break;
    case kBrushBitmap:
        u.SetDest(CBrushUnified::kDestLayer);
        tip.SetType(TTip::kTypeBmp);
        ColourFromMaterial(brush, 4);
        SetMultiBrushQVP(brush);
        break;
    case kBrushBitmapWC:
        u.SetDest(CBrushUnified::kDestLayer);
        tip.SetType(TTip::kTypeBmp);
        Watercolour(layer, Slot(brush, 4), Slot(brush, 5));
        OpacityToTip(brush, oldAlpha);
        SetMultiBrushQVP(brush);
        break;
    case kBrushScatter:
        u.SetDest(CBrushUnified::kDestLayer);
        tip.SetType(TTip::kTypeBmp);
        SetScatter(&layer, Slot(brush, 0), Slot(brush, 1), Slot(brush, 2));
        ColourFromMaterial(brush, 6);
        SetMultiBrushQVP(brush);
        break;
    case kBrushScatterWC:
        u.SetDest(CBrushUnified::kDestLayer);
        tip.SetType(TTip::kTypeBmp);
        SetScatter(&layer, Slot(brush, 0), Slot(brush, 1), Slot(brush, 2));
        Watercolour(layer, Slot(brush, 6), Slot(brush, 7));
        OpacityToTip(brush, oldAlpha);
        SetMultiBrushQVP(brush);
        break;
    case kBrushScatterMix:
        u.SetDest(CBrushUnified::kDestLayer);
        MixOnly(brush);
        tip.SetType(TTip::kTypeBmp);
        SetScatter(&layer, Slot(brush, 0), Slot(brush, 1), Slot(brush, 2));
        SetMultiBrushQVP(brush);
        break;
    case kBrushRoller:
        layer.SetDraw(TStroke::kDrawRoller);
        tip.SetType(TTip::kTypeBmp);
        ColourFromMaterial(brush, 0);
        break;
    default:
        break;
    }

    if (hadTexture) layer.SetTextureEnabled(true);
    layer.SetInterval(step * 0.5);
}

namespace {

// One new slot's value: the old value of slot `from` times `mul`, or `constant` when from is negative.
struct TSlotMove
{
    int from;
    int mul;
    int constant;
};

// Works from a copy, so a slot is never read after it was overwritten; the slots not listed keep their
// values, and names, ranges and defaults stay.
template <size_t N> void MoveSlots(CBrushProperty* prop, const TSlotMove (&moves)[N])
{
    if (!prop) return;
    static_assert(N <= CBrushProperty::SlotNum);
    const CBrushProperty old = *prop;
    for (size_t i = 0; i < N; ++i) {
        const TSlotMove& m = moves[i];
        prop->slots[i].value = m.from < 0 ? m.constant : old.slots[m.from].value * m.mul;
    }
}

// The inserted rotation angle takes 50, which its reference of -50 turns into no rotation; random
// rotation, once a switch, becomes a percentage; a scatter brush's "rotate along" starts off.
// clang-format off
const TSlotMove kBitmap[] = {{0, 1, 0}, {1, 1, 0}, {-1, 0, 50}, {2, 100, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}};
const TSlotMove kBitmapWc[] = {{0, 1, 0}, {1, 1, 0}, {-1, 0, 50}, {2, 100, 0}, {3, 1, 0}, {4, 1, 0}};
const TSlotMove kScatter[] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {-1, 0, 0}, {-1, 0, 50}, {3, 100, 0},
                              {4, 1, 0}, {5, 1, 0}, {6, 1, 0}};
const TSlotMove kScatterWc[] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {-1, 0, 0}, {-1, 0, 50}, {3, 100, 0},
                                {4, 1, 0}, {5, 1, 0}};
// clang-format on

} // namespace

void ConvertBrushPropBitmap(CBrushProperty* prop)
{
    MoveSlots(prop, kBitmap);
}

void ConvertBrushPropBitmapWc(CBrushProperty* prop)
{
    MoveSlots(prop, kBitmapWc);
}

void ConvertBrushPropScatter(CBrushProperty* prop)
{
    MoveSlots(prop, kScatter);
}

void ConvertBrushPropScatterWc(CBrushProperty* prop)
{
    MoveSlots(prop, kScatterWc);
}

} // namespace vesk
