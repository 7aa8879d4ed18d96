// The brush-wide settings of a unified brush (where the paint goes, the stacking order of its stroke
// layers, eraser and erase-through, tip sampling) with its three stroke layers, and the availability
// predicates that tell the brush editor which setting has an effect under which configuration.
#pragma once

#include "engine/script/word_table.h"
#include "engine/unified/unified_tip.h"

#include <string>
#include <vector>

namespace vesk {

class CBrushUnified
{
public:
    enum TDest : int32_t { kDestMono = 0, kDestColor = 1, kDestLayer = 2 };
    enum TOrder : int32_t { kOrderAbove = 0, kOrderBelow = 1 };
    // All layers has no word: brush files omit the attribute for it.
    enum TEraseThroughType : int32_t {
        kEraseThroughAll = 0,
        kEraseThroughFolder = 1,
        kEraseThroughSelected = 2
    };
    enum { StrokeLayerNum = 3 };

    TDest dest = kDestColor;
    TOrder order = kOrderAbove;
    bool eraser = false;
    bool eraseThrough = false;
    TEraseThroughType eraseThroughType = kEraseThroughAll;
    bool triLinear = true;
    bool oldTextureApply = false;
    double updateDeltaMinPx = 0.01;
    CBrushUnifiedStroke strokes[StrokeLayerNum];

    CBrushUnified();

    static const CWordTable& DestTable();
    static const CWordTable& OrderTable();
    static const CWordTable& EraseThroughTypeTable();

    // The defaults again, every layer cleared, layer 0 enabled and layers 1 and 2 disabled.
    void Clear();
    void Copy(const CBrushUnified* other)
    {
        if (other) *this = *other;
    }
    // Layer 0 always merges normally.
    void Sanitize() { strokes[0].SetMerge(CBrushUnifiedStroke::kMergeNormal); }

    TDest Dest() const { return dest; }
    void SetDest(TDest d) { dest = d; }
    bool DestMono() const { return dest == kDestMono; }
    bool DestColor() const { return dest == kDestColor; }
    bool DestLayer() const { return dest == kDestLayer; }
    std::string DestString() const { return DestTable().Word(dest); }
    void SetDest(const std::string& word) { DestTable().Set(word, dest); }
    TOrder Order() const { return order; }
    void SetOrder(TOrder o) { order = o; }
    bool OrderAbove() const { return order == kOrderAbove; }
    bool OrderBelow() const { return order == kOrderBelow; }
    std::string OrderString() const { return OrderTable().Word(order); }
    void SetOrder(const std::string& word) { OrderTable().Set(word, order); }
    std::string EraseThroughTypeString() const { return EraseThroughTypeTable().Word(eraseThroughType); }
    void SetEraseThroughType(const std::string& word) { EraseThroughTypeTable().Set(word, eraseThroughType); }

    bool Eraser() const { return eraser; }
    void SetEraser(bool on) { eraser = on; }
    bool EraseThrough() const { return eraseThrough; }
    void SetEraseThrough(bool on) { eraseThrough = on; }
    TEraseThroughType EraseThroughType() const { return eraseThroughType; }
    void SetEraseThroughType(TEraseThroughType t) { eraseThroughType = t; }
    bool TriLinear() const { return triLinear; }
    void SetTriLinear(bool on) { triLinear = on; }
    bool OldTextureApply() const { return oldTextureApply; }
    void SetOldTextureApply(bool on) { oldTextureApply = on; }
    double UpdateDeltaMinPx() const { return updateDeltaMinPx; }
    void SetUpdateDeltaMinPx(double px) { updateDeltaMinPx = px; }

    // Enabled layers, 0 .. 3; a count, never an index bound.
    int StrokeNum() const;
    // Swaps two enabled layers whole; indices are clamped into 0 .. 2, a disabled layer changes nothing.
    void ExchangeStroke(int i, int j);

    // Resources the brush depends on, walked over the layers by their own enabled flag: the tip files of
    // every enabled layer in tip order (of bitmap tips only when unified is true; empty names included),
    // and the texture files of the enabled layers that have one.
    std::vector<std::wstring> MaterialFiles(bool unified) const;
    std::vector<std::wstring> TextureFiles() const;
    // Whether any of the three layers, enabled or not, holds the file (exact comparison), so that a brush
    // list never deletes a resource another brush still holds.
    bool MaterialUsing(const std::wstring& name) const;
    bool TextureUsing(const std::wstring& name) const;

    // Around drawing, for every layer (see CBrushUnifiedStroke::Activate).
    bool Activate(TBpp32 fore, TBpp32 back);
    void Deactivate();

    // Availability predicates of the brush editor; i is a layer 0 .. 2, j a tip index (false outside the
    // layer's list).
    bool DestEnabled() const { return !eraser; }
    bool OrderEnabled() const { return dest != kDestLayer && !eraser; }
    bool EraserEnabled() const { return true; }
    bool MixEnabled() const { return dest == kDestLayer; }
    bool WcMixEnabled(int i) const;
    bool WcWaterEnabled(int i) const;
    bool WcExtEnabled(int i) const;
    bool StrokeEnabled(int i) const;
    bool StrokeDrawColorEnabled(int i) const;
    bool StrokeSpecColorEnabled(int i) const;
    bool StrokeColorSpecEnabled(int i) const;
    bool MergeEnabled(int i) const;
    bool BlendEnabled(int i) const;
    bool AASoftnessEnabled(int i) const;
    bool IntervalEnabled(int i) const;
    bool AutoOpacityEnabled(int i) const;
    bool OfsEnabled(int i) const;
    bool ScatterEnabled(int i) const;
    bool ScatterParamEnabled(int i) const;
    bool TipIndexOrderEnabled(int i) const;
    bool TipRandWeightEnabled(int i) const;
    bool TipRotateEnabled(int i, int j) const;
    bool TipMaterialEnabled(int i, int j) const;
    bool TipPathEnabled(int i, int j) const;
    bool TipColorEnabled(int i, int j) const;
    bool TipColorSpecEnabled(int i, int j) const;
    bool TipSoftEdgeEnabled(int i, int j) const;

private:
    const CBrushUnifiedStroke* Layer(int i) const;
    const CBrushUnifiedTip* LayerTip(int i, int j) const;
};

} // namespace vesk
