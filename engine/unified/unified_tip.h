// The two value classes of a unified stroke layer: a tip (a circle, an image, a vector path or nothing,
// with its rotation, scale, opacity, colour source and soft edge) and the stroke layer itself (merge and
// blend, dabs or roller, interval, its ordered tips, colour source and mixing, scatter, offset,
// watercolour, texture and the pen-input controls of its values). The older brush kinds keep their size
// and opacity controls, tip image, texture and colours in layer 0 and its tip 0.
#pragma once

#include "engine/brush/input_control.h"
#include "engine/script/word_table.h"
#include "engine/unified/material.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/core/pixel.h"
#include "vesk/draw/gradient.h"
#include "vesk/image/image8.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

class CBrushUnifiedTip
{
public:
    enum TType : int32_t { kTypeEmpty = 0, kTypeCircle = 1, kTypeBmp = 2, kTypePath = 3 };
    enum TDrawColor : int32_t {
        kColorFore = 0,
        kColorBG = 1,
        kColorSpec = 2,
        kColorMat = 3,
        kColorGrad = 4,
        kColorTrans = 5,
    };
    // Rotation kinds (rotType).
    enum { kRotNone = 0, kRotAlong = 1, kRotAzimuth = 2 };

    TType type = kTypeCircle;
    std::wstring file; // a name inside the brush-bitmap folder
    CStrokePath path;
    bool drawColorStroke = true; // the tip takes its layer's colour source, else its own drawColor
    TDrawColor drawColor = kColorFore;
    int layerIndex = 0; // layer of a multi-layer tip document this tip shows
    int layerCount = 0; // layers of that document, 0 until set; not stored in brush files
    int opacity = 100;  // percent
    int mul = 100;      // percent
    int transformX = 100;
    int transformY = 100;
    int weight = 10; // relative chance under the "random" tip index mode
    int rotType = kRotAlong;
    double rotDeg = 0;
    double rotRandomPer = 0;
    double rotStrokeRandomPer = 0;
    bool softEdge = false;
    double softEdgeHardness = 1.0;
    int softEdgeKind = 1; // profile selector of the soft-edge table; never stored in brush files
    TBpp32 colorSpec;     // the UI highlight colour
    CBrushColorJitter colorJitter;

    CBrushUnifiedTip();

    static const CWordTable& TypeTable();
    static const CWordTable& RotTable();
    static const CWordTable& DrawColorTable();

    // Tip defaults with the file emptied; the path and the jitter's colour space stay.
    void Clear();
    void ClearRot();
    void ClearFile() { file.clear(); }

    void SetType(TType t) { type = t; }
    TType Type() const { return type; }
    bool TypeEmpty() const { return type == kTypeEmpty; }
    bool TypeCircle() const { return type == kTypeCircle; }
    bool TypeBmp() const { return type == kTypeBmp; }
    bool TypePath() const { return type == kTypePath; }
    std::string TypeString() const { return TypeTable().Word(type); }
    void SetType(const std::string& word) { TypeTable().Set(word, type); }

    void SetFile(const std::wstring& f) { file = f; }
    std::wstring File() const { return file; }

    bool RotNone() const { return rotType == kRotNone; }
    bool RotAlong() const { return rotType == kRotAlong; }
    bool RotAzimuth() const { return rotType == kRotAzimuth; }
    std::string RotTypeString() const { return RotTable().Word(rotType); }
    void SetRotType(const std::string& word) { RotTable().Set(word, rotType); }

    void SetDrawColorStroke(bool on) { drawColorStroke = on; }
    bool DrawColorStroke() const { return drawColorStroke; }
    void SetDrawColor(TDrawColor c) { drawColor = c; }
    TDrawColor DrawColor() const { return drawColor; }
    bool DrawColorFore() const { return drawColor == kColorFore; }
    bool DrawColorBG() const { return drawColor == kColorBG; }
    bool DrawColorSpec() const { return drawColor == kColorSpec; }
    bool DrawColorMat() const { return drawColor == kColorMat; }
    bool DrawColorGrad() const { return drawColor == kColorGrad; }
    bool DrawColorTrans() const { return drawColor == kColorTrans; }
    std::string DrawColorString() const { return DrawColorTable().Word(drawColor); }
    void SetDrawColor(const std::string& word) { DrawColorTable().Set(word, drawColor); }
};

class CBrushUnifiedStroke
{
public:
    using TDrawColor = CBrushUnifiedTip::TDrawColor;
    enum TMerge : int32_t { kMergeNormal = 0, kMergeClipping = 1, kMergeMask = 2, kMergeStencil = 3 };
    enum TDraw : int32_t { kDrawNormal = 0, kDrawRoller = 1 };
    enum TMixColor : int32_t { kMixNone = 0, kMixWC = 1, kMixSmudge = 2, kMixBlur = 3 };
    // Tip index modes (tipIndex) and orders (tipOrder).
    enum {
        kIndexRepeat = 0,
        kIndexPad = 1,
        kIndexReflect = 2,
        kIndexRandom = 3,
        kIndexShuffle = 4,
        kIndexInput = 5
    };
    enum { kOrderAscend = 0, kOrderDescend = 1 };
    // Anti-aliasing (aa): 0 follows the caller's default and has no word.
    enum { kAADefault = 0, kAAOn = 1, kAAOff = 2 };
    // Texture targets (textureTarget), stored as numbers, and texture operations (textureOp).
    enum { kTextureTargetTip = 0, kTextureTargetStroke = 1 };
    enum { kTextureMul = 0, kTextureSub = 1, kTextureMul2 = 2 };
    // The largest side of the applied texture.
    enum { kTextureMaxSide = 16384 };

    bool enabled = false;
    TMerge merge = kMergeNormal;
    TBlendMode blend = kBlendNormal;
    TDraw draw = kDrawNormal;
    TDrawColor drawColor = CBrushUnifiedTip::kColorFore;
    TMixColor mixColor = kMixNone;
    double interval = 0.1; // fraction of the tip size, 0.01 .. 10
    std::vector<CBrushUnifiedTip> tips;
    CStrokeMaterialMulti* material = nullptr; // not owned
    int64_t textureEditId = 0;
    int64_t texture2EditId = 0;
    double inputPressure = 0; // of the current dab, for the texture-effect control
    double inputSpeed = 0;
    double opacity = 1.0;
    bool opacityByInterval = false;
    CBrushInputControl opacityControl;
    double sizeMul = 1.0;
    CBrushInputControl sizeControl;
    int aa = kAADefault;
    int aaSoftness = 0;
    TBpp32 specColor;
    CGradMapMaker grad;
    CBrushInputControl gradControl;
    CGradMap<TBpp32> gradMap32; // built around drawing by the brush activation
    CGradMap<TBpp64> gradMap64;
    bool prioritizeAA = false;
    double ofsXPer = 0;
    double ofsYPer = 0;
    CBrushInputControl ofsControl;
    bool wcAroundEnabled = false;
    int wcAround = 70;
    int wcBrush = 30;
    int wcMix = 70;
    int wcWater = 70;
    int wcExt = 0;
    CBrushInputControl wcMixControl;
    CBrushInputControl wcWaterControl;
    CBrushInputControl wcExtControl;
    double scatterAccumulator1 = 0; // running state of the stroke engine
    double scatterAccumulator2 = 0;
    bool scatter = false;
    double scatterTimes = 10;
    double scatterSizePer = 50;
    double scatterRandomPer = 50;
    double scatterSpread = 1.0;
    bool scatterPoint = false;
    double scatterPointDensityPer = 150;
    CBrushColorOfs colorOfs;
    CBrushColorJitter colorJitter;
    double pressureMul = 1.0; // never stored in brush files
    int tipIndex = kIndexRepeat;
    int tipOrder = kOrderAscend;
    int tipDrawCount = 0; // a normal layer stops after tipDrawCount x TipNum dabs; 0 no limit
    CBrushInputControl tipIndexControl;
    std::vector<int> tipShuffle;
    CImage8* texture = nullptr; // the three texture images are not owned
    CImage8* texture2 = nullptr;
    CImage8* texture2Inv = nullptr;
    std::wstring textureFile;
    bool textureEnabled = true;
    int textureTarget = kTextureTargetTip;
    int textureOp = kTextureSub;
    double textureEffect = 0.5;
    CBrushInputControl textureEffectControl;
    bool textureInvert = false;
    bool textureInvertErasing = false;
    double textureSizeMul = 1.0; // kept as stored; UpdateTexture counts a value not above 0 as 1
    int textureBrightness = 0;
    int textureContrast = 0;
    bool textureRandomOfs = false;

    static std::atomic<int64_t> g_textureEditID;
    static std::atomic<int64_t> g_texture2EditID;

    CBrushUnifiedStroke();

    static const CWordTable& MergeTable();
    static const CWordTable& DrawTable();
    static const CWordTable& MixColorTable();
    static const CWordTable& TipIndexTable();
    static const CWordTable& TipOrderTable();
    static const CWordTable& AATable();
    static const CWordTable& TextureOpTable();

    // Defaults, except enabled, tip 0's path, the jitter colour spaces (of the layer and of tip 0) and the
    // colour offset; the size, opacity, gradient and tip-index controls only get pressure switched on.
    void Clear();
    void ResetTexture(bool clearFile);

    bool Enabled() const { return enabled; }
    void SetEnabled(bool on) { enabled = on; }
    bool GetAA(bool byDefault) const;
    void SetInput(double pressure, double speed)
    {
        inputPressure = pressure;
        inputSpeed = speed;
    }

    void SetMerge(TMerge m) { merge = m; }
    TMerge Merge() const { return merge; }
    bool MergeNormal() const { return merge == kMergeNormal; }
    bool MergeClipping() const { return merge == kMergeClipping; }
    bool MergeMask() const { return merge == kMergeMask; }
    bool MergeStencil() const { return merge == kMergeStencil; }
    std::string MergeString() const { return MergeTable().Word(merge); }
    void SetMerge(const std::string& word) { MergeTable().Set(word, merge); }

    void SetBlend(TBlendMode b) { blend = b; }
    TBlendMode Blend() const { return blend; }

    void SetDraw(TDraw d) { draw = d; }
    TDraw Draw() const { return draw; }
    bool DrawNormal() const { return draw == kDrawNormal; }
    bool DrawRoller() const { return draw == kDrawRoller; }
    bool DrawNormalScatter() const { return draw == kDrawNormal && scatter; }
    std::string DrawString() const { return DrawTable().Word(draw); }
    void SetDraw(const std::string& word) { DrawTable().Set(word, draw); }

    // Tips. Insertions take 0 .. TipNum, the others 0 .. TipNum - 1; an index outside does nothing
    // (and gives null).
    int TipNum() const { return int(tips.size()); }
    CBrushUnifiedTip* Tip(int i);
    const CBrushUnifiedTip* Tip(int i) const;
    CBrushUnifiedTip* TipAlloc(int i);
    CBrushUnifiedTip* TipAdd();
    CBrushUnifiedTip* TipAdd(int i);
    void TipDuplicate(int i);
    // Never removes the last tip.
    void TipRemove(int i);
    // n - 1 copies of tip i after it, copy k showing layer k of the tip's document.
    void TipExpand(int i, int n);
    void TipSetPath();
    std::string TipIndexString() const { return TipIndexTable().Word(tipIndex); }
    void SetTipIndex(const std::string& word) { TipIndexTable().Set(word, tipIndex); }
    std::string TipOrderString() const { return TipOrderTable().Word(tipOrder); }
    void SetTipOrder(const std::string& word) { TipOrderTable().Set(word, tipOrder); }
    // A new permutation of 0 .. TipNum - 1 from the C library's rand.
    void UpdateTipShuffleIndex();

    void SetDrawColor(TDrawColor c) { drawColor = c; }
    TDrawColor DrawColor() const { return drawColor; }
    bool DrawColorFore() const { return drawColor == CBrushUnifiedTip::kColorFore; }
    bool DrawColorBG() const { return drawColor == CBrushUnifiedTip::kColorBG; }
    bool DrawColorSpec() const { return drawColor == CBrushUnifiedTip::kColorSpec; }
    bool DrawColorMat() const { return drawColor == CBrushUnifiedTip::kColorMat; }
    bool DrawColorGrad() const { return drawColor == CBrushUnifiedTip::kColorGrad; }
    bool DrawColorTrans() const { return drawColor == CBrushUnifiedTip::kColorTrans; }
    std::string DrawColorString() const { return CBrushUnifiedTip::DrawColorTable().Word(drawColor); }
    void SetDrawColor(const std::string& word) { CBrushUnifiedTip::DrawColorTable().Set(word, drawColor); }

    void SetMixColor(TMixColor m) { mixColor = m; }
    TMixColor MixColor() const { return mixColor; }
    bool MixColorNone() const { return mixColor == kMixNone; }
    bool MixColorWC() const { return mixColor == kMixWC; }
    bool MixColorSmudge() const { return mixColor == kMixSmudge; }
    bool MixColorBlur() const { return mixColor == kMixBlur; }
    std::string MixColorString() const { return MixColorTable().Word(mixColor); }
    void SetMixColor(const std::string& word) { MixColorTable().Set(word, mixColor); }

    std::string AAString() const { return AATable().Word(aa); }
    void SetAA(const std::string& word) { AATable().Set(word, aa); }
    std::string TextureOpString() const { return TextureOpTable().Word(textureOp); }
    void SetTextureOp(const std::string& word) { TextureOpTable().Set(word, textureOp); }

    // Clamped to 0.01 .. 10 (NaN gives 0.01).
    void SetInterval(double v);
    double Interval() const { return interval; }
    void SetIntervalPer(int percent) { SetInterval(percent / 100.0); }
    int IntervalPer() const;

    void SetMaterial(CStrokeMaterialMulti* m) { material = m; }
    CStrokeMaterialMulti* Material() const { return material; }
    int MaterialNum() const { return material ? material->Num() : 0; }
    const CStrokeMaterial* SM(int i) const { return material ? material->SM(i) : nullptr; }
    const CStrokeMaterial* SM_Old(int i, double* z) const;
    const CStrokeMaterial* SM_Unified(int i, double* z) const;

    void SetTexture(CImage8* t, CImage8* t2, CImage8* t2Inv);
    // Rebuilds texture2 and texture2Inv from texture: scaled by textureSizeMul (sides
    // max(1, trunc(side x mul)), at most kTextureMaxSide; a multiplier not finite or not above 0 counts as
    // 1), brightness and contrast, inversion. Nothing without texture or texture2.
    void UpdateTexture();
    CImage8* Texture() const { return texture; }
    CImage8* Texture2() const { return texture2; }
    CImage8* Texture2Inv() const { return texture2Inv; }
    bool TextureTargetTip() const { return textureTarget == kTextureTargetTip; }
    bool TextureTargetStroke() const { return textureTarget == kTextureTargetStroke; }
    CImage8* Texture2_Tip() const { return TextureTargetTip() ? texture2 : nullptr; }
    CImage8* Texture2Inv_Tip() const { return TextureTargetTip() ? texture2Inv : nullptr; }
    CImage8* Texture2_Stroke() const { return TextureTargetStroke() ? texture2 : nullptr; }
    CImage8* Texture2Inv_Stroke() const { return TextureTargetStroke() ? texture2Inv : nullptr; }
    CImage8* Texture2_Tip(bool inverted) const { return inverted ? Texture2Inv_Tip() : Texture2_Tip(); }
    CImage8* Texture2_Stroke(bool inverted) const
    {
        return inverted ? Texture2Inv_Stroke() : Texture2_Stroke();
    }

    void SetTextureEnabled(bool on) { textureEnabled = on; }
    bool TextureEnabled() const { return textureEnabled; }
    void SetTextureTarget(int t) { textureTarget = t; }
    int TextureTarget() const { return textureTarget; }
    void SetTextureEffect(double e) { textureEffect = e; }
    double TextureEffect() const { return textureEffect; }
    void SetTextureOp(int op) { textureOp = op; }
    int TextureOp() const { return textureOp; }
    void SetTextureInvert(bool on) { textureInvert = on; }
    bool TextureInvert() const { return textureInvert; }
    void SetTextureInvertErasing(bool on) { textureInvertErasing = on; }
    bool TextureInvertErasing() const { return textureInvertErasing; }
    void SetTextureSizeMul(double m) { textureSizeMul = m; }
    double TextureSizeMul() const { return textureSizeMul; }
    void SetTextureRandomOfs(bool on) { textureRandomOfs = on; }
    bool TextureRandomOfs() const { return textureRandomOfs; }
    int TextureEffect8() const;
    int TextureEffect16() const;

    bool IsSimpleRoller() const;
    bool NeedsDir() const;

    // Around drawing: the gradient tables from grad with the given colours and the tables of the nine
    // input controls; Deactivate empties them again. Activate gives false when memory was refused.
    bool Activate(TBpp32 fore, TBpp32 back);
    void Deactivate();

private:
    double TextureEffectValue() const;
};

} // namespace vesk
