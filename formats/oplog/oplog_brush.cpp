// The brush settings a stroke event records: every value that differs from what the previous stroke
// recorded, in one fixed order, with tip and texture images stored as assets and identified by their edit
// ids so that unchanged images are neither encoded nor hashed again.
#include "formats/oplog/oplog_brush.h"

#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "formats/oplog/oplog.h"

#include <utility>

namespace vesk {

namespace {

using namespace timelapse;
using TChanges = std::vector<CTimelapseOpLog::BrushParamChange>;
using TState = CTimelapseOpLog::BrushDiffState;

// Appends a scalar that differs from its last recorded value (doubles differ also when either is not a
// number, since == is false then) and makes it the last value.
template <class T> void Scalar(TChanges& out, TState& state, BrushParamType code, T value)
{
    TState::Last& last = state.last[code];
    // The value is converted to the type of last.value before the comparison, just as the stored
    // one was. Without that, a value which the conversion alters would differ from its own stored
    // copy and be recorded at every stroke.
    if (last.have && last.value == decltype(last.value)(value)) return;
    out.push_back({code, value});
    last.value = value;
    last.have = true;
}

// Exact, without a tolerance: 0.0 equals -0.0, and a value that is not a number differs even from
// itself, so a texture holding one is recorded again at each stroke.
bool Same(double a, double b)
{
    return a == b;
}

// Settles the image key first, then compares it with the recorded one. The key is reused while the
// edit id stands still, made from freshly encoded bytes when it moved, or left as constructed when
// the tip has no bitmap or the encoding gave nothing. A record follows only for a first tip,
// another type or another key.
void Tip(CTimelapseOpLog& log, TChanges& out, TState::Tip& state, const CBrushUnifiedStroke& layer,
         const CBrushUnifiedTip& tip)
{
    using AssetKey = CTimelapseOpLog::AssetKey;
    const uint32_t type = uint32_t(tip.Type());
    AssetKey key;
    std::vector<uint8_t> bytes;
    int64_t version = 0;
    bool reused = false;
    const CStrokeMaterial* material = layer.Material() ? layer.Material()->SM(0) : nullptr;
    if (tip.TypeBmp() && material) {
        version = material->editId;
        // A stored key of size 0 stands for no image, so it is not reused even when the edit ids
        // agree; the encoding is tried again instead.
        if (state.have && state.key.size != 0 && state.version == version) {
            key = state.key;
            reused = true;
        } else if (CTimelapseOpLog::EncodeTipImageToBinary(material, bytes) && !bytes.empty()) {
            key = CTimelapseOpLog::MakeAssetKey(CTimelapseOpLog::AssetType::Tip, bytes);
        }
    }
    const bool changed = !state.have || type != state.type || (!reused && !(key == state.key));
    if (changed) {
        // When the type changed but the key was reused, bytes is empty here: the log then has only
        // the key to find the image by.
        const uint32_t id = log.RegisterAsset(key, std::move(bytes));
        CTimelapseOpLog::TipAssetParams p;
        p.tipType = type;
        p.assetId = id;
        out.push_back({kTipAsset, std::move(p)});
        state.have = true;
        state.type = type;
        state.key = key;
    }
    // Stored even when nothing was appended. Example: edit id 7 becomes 8 with the same pixels.
    // The image is encoded once, its key equals the stored one, no record follows, and 8 is kept,
    // so the next stroke reuses the key instead of encoding again.
    state.version = version;
}

void Texture(CTimelapseOpLog& log, TChanges& out, TState::Texture& state, const CBrushUnifiedStroke& layer)
{
    using AssetType = CTimelapseOpLog::AssetType;
    const CImage8* image = layer.Texture();
    const bool valid = image && image->Width() > 0 && image->Height() > 0;
    const double effect = layer.TextureEffect();
    const int32_t operation = layer.TextureOp();
    const int32_t brightness = layer.textureBrightness;
    const int32_t contrast = layer.textureContrast;
    const bool invert = layer.TextureInvert();
    const double sizeMul = layer.TextureSizeMul();
    // Size 0 marks a missing texture. Losing the image is therefore a key change like any other
    // and is recorded once.
    CTimelapseOpLog::AssetKey key{AssetType::Texture, 0, 0};
    std::vector<uint8_t> bytes;
    bool reused = false;
    if (valid) {
        if (state.have && state.key.size != 0 && state.version == layer.textureEditId &&
            state.version2 == layer.texture2EditId) {
            key = state.key;
            reused = true;
        } else if (CTimelapseOpLog::EncodeTextureImageToBinary(image, bytes) && !bytes.empty()) {
            key = CTimelapseOpLog::MakeAssetKey(AssetType::Texture, bytes);
        }
    }
    const bool changed = !state.have || (!reused && !(key == state.key)) || !Same(effect, state.effect) ||
                         operation != state.operation || brightness != state.brightness ||
                         contrast != state.contrast || invert != state.invert ||
                         !Same(sizeMul, state.sizeMul);
    if (changed) {
        CTimelapseOpLog::TextureAssetParams p;
        // Image and settings share one record, so a change of one setting writes them all. With
        // the same image and brightness going from 0 to 10, the key is the reused one, bytes is
        // empty, and the record pairs the id for that key with the new settings.
        p.assetId = log.RegisterAsset(key, std::move(bytes));
        p.effect = effect;
        p.operation = operation;
        p.brightness = brightness;
        p.contrast = contrast;
        p.invert = invert;
        p.sizeMul = sizeMul;
        out.push_back({kTextureAsset, std::move(p)});
        state.have = true;
        state.key = key;
        state.effect = effect;
        state.operation = operation;
        state.brightness = brightness;
        state.contrast = contrast;
        state.invert = invert;
        state.sizeMul = sizeMul;
    }
    // With no image and no change the ids may stay old: the stored key then has size 0, which
    // blocks its reuse anyway.
    if (changed || valid) {
        state.version = layer.textureEditId;
        state.version2 = layer.texture2EditId;
    }
}

// The rows the unified and the liquify brushes share: anti-aliasing, pressure handling and the correction.
void SharedTail(TChanges& out, TState& s, const CBrushInfo& b)
{
    Scalar(out, s, kMinSize, b.minSize);
    Scalar(out, s, kPressureExponent, b.control);
    Scalar(out, s, kCorrection, int32_t(b.correction));
    Scalar(out, s, kGammaSize, b.gammaSize);
    Scalar(out, s, kGammaOpacity, b.gammaOpacity);
    Scalar(out, s, kInterpolation, int32_t(b.interpolation));
}

} // namespace

void CTimelapseOpLog::CollectInputControlChange(std::vector<BrushParamChange>& out, uint8_t code,
                                                const CBrushInputControl& control, bool& have,
                                                bool& lastEnabled, std::vector<CVector2<double>>& lastPoints)
{
    const bool enabled = control.enabled[CBrushInputControl::SourcePressure];
    const CInputOutputCurve& curve = control.curves[CBrushInputControl::SourcePressure];
    if (have && enabled == lastEnabled) {
        // Curve edits on a disabled control go unrecorded. Switching it on later differs in the
        // flag, and that records the curve as it then is.
        if (!enabled) return;
        bool unchanged;
        if (curve.linear) {
            // An empty lastPoints stands for a linear curve. A curve that is not linear but has no
            // points is stored the same way, so going from one to the other appends nothing.
            unchanged = lastPoints.empty();
        } else {
            unchanged = lastPoints.size() == curve.points.size();
            // The flag is tested before the points are read: with sizes 3 and 2 it is already
            // false, the loop does not start, and no point past the shorter list is touched.
            for (size_t i = 0; unchanged && i < lastPoints.size(); ++i)
                unchanged = lastPoints[i].x == curve.points[i].x && lastPoints[i].y == curve.points[i].y;
        }
        if (unchanged) return;
    }
    InputControlParams p;
    p.enabled = enabled;
    std::vector<CVector2<double>> recorded;
    if (enabled && !curve.linear && !curve.points.empty()) {
        recorded = curve.points;
        // Flattened to x, y pairs: the points (0, 0) and (1, 0.5) become 0, 0, 1, 0.5.
        p.points.reserve(recorded.size() * 2);
        for (const CVector2<double>& pt : recorded) {
            p.points.push_back(pt.x);
            p.points.push_back(pt.y);
        }
    }
    out.push_back({code, std::move(p)});
    have = true;
    lastEnabled = enabled;
    lastPoints = std::move(recorded);
}

// Clears only the have flags. The old values stay in place but count for nothing, because each
// comparison tests its flag first. Key reuse asks for the flag too, so tip and texture images are
// encoded anew afterwards.
void CTimelapseOpLog::ResetBrushParamDiffState()
{
    BrushDiffState& s = brushState;
    s.initialised = false;
    for (BrushDiffState::Last& l : s.last)
        l.have = false;
    s.sizeControl.have = false;
    s.opacityControl.have = false;
    s.textureEffectControl.have = false;
    s.tip.have = false;
    s.texture.have = false;
}

// The order of the entries is that of the calls, not of the codes: kSize (0), then kSeed (2), then
// kEraser (26). Groups the present brush lacks are skipped and keep their last values, so a later
// brush that has them records only the differences, unless a switch to or from liquify has cleared
// the state.
void CTimelapseOpLog::CollectBrushParamChanges(std::vector<BrushParamChange>& out,
                                               const CDovidControl* control)
{
    if (!control) return;
    const CBrushInfo* brush = control->BrushInfo();
    BrushDiffState& s = brushState;
    // Switching between the liquify brush and any other records the whole state again.
    const bool liquify = brush && brush->IsLiquify();
    if (!s.initialised || liquify != s.liquify) {
        ResetBrushParamDiffState();
        s.initialised = true;
        s.liquify = liquify;
    }
    // No brush counts as not liquify, so after a liquify stroke the state has already been cleared
    // here although nothing is appended.
    if (!brush) return;
    const CBrushInfo& b = *brush;
    const CBrushUnified& u = b.unified;
    const CBrushUnifiedStroke& layer = u.strokes[0];
    const bool unified = b.IsUnified();
    // A change that could not be appended must not count as recorded: the next stroke records all again.
    try {
        Scalar(out, s, kSize, b.Size());
        // Bypasses Scalar and keeps no last value, so a call that completes with a brush appends
        // at least this entry.
        out.push_back({kSeed, uint64_t(control->BrushEngine()->Seed())});
        // Both sources share one slot: going from a unified eraser to an older eraser brush
        // appends nothing for this code.
        Scalar(out, s, kEraser, unified ? u.Eraser() : b.IsEraser());
        if (unified) Scalar(out, s, kEraseThrough, u.EraseThrough());
        Scalar(out, s, kColor, control->Color().Word());
        Scalar(out, s, kOpacity, b.alpha);
        Scalar(out, s, kBlend, int32_t(b.blend));

        const CStrokePP& pp = b.strokePP;
        Scalar(out, s, kPostProcess, pp.enabled);
        Scalar(out, s, kPPStylusMul, pp.stylusMul);
        Scalar(out, s, kPPFingerMul, pp.fingerMul);
        Scalar(out, s, kPPFadeInLen, pp.fadeInLen);
        Scalar(out, s, kPPFadeOutLen, pp.fadeOutLen);
        Scalar(out, s, kPPFadeFunc, int32_t(pp.fadeFunc));
        Scalar(out, s, kPPInkPoolInLen, pp.inkPoolInLen);
        Scalar(out, s, kPPInkPoolOutLen, pp.inkPoolOutLen);
        Scalar(out, s, kPPInkPoolInAdd, pp.inkPoolInAdd);
        Scalar(out, s, kPPInkPoolOutAdd, pp.inkPoolOutAdd);
        Scalar(out, s, kPPInkFunc, int32_t(pp.inkFunc));

        if (unified) {
            Scalar(out, s, kMixColor, int32_t(layer.MixColor()));
            Scalar(out, s, kStrokeOpacity, layer.opacity);
            Scalar(out, s, kOpacityByInterval, layer.opacityByInterval);
            Scalar(out, s, kAA, int32_t(layer.aa));
            Scalar(out, s, kAASoftness, int32_t(layer.aaSoftness));
            Scalar(out, s, kPrioritizeAA, layer.prioritizeAA);
            Scalar(out, s, kPressureMul, layer.pressureMul);
            CollectInputControlChange(out, kOpacityControl, layer.opacityControl, s.opacityControl.have,
                                      s.opacityControl.enabled, s.opacityControl.points);
            CollectInputControlChange(out, kSizeControl, layer.sizeControl, s.sizeControl.have,
                                      s.sizeControl.enabled, s.sizeControl.points);
            Scalar(out, s, kWcMix, int32_t(layer.wcMix));
            Scalar(out, s, kWcWater, int32_t(layer.wcWater));
            Scalar(out, s, kWcExt, int32_t(layer.wcExt));
            Scalar(out, s, kDest, int32_t(u.Dest()));
            SharedTail(out, s, b);
            Scalar(out, s, kTriLinear, u.TriLinear());
            Scalar(out, s, kOldTextureApply, u.OldTextureApply());
            Scalar(out, s, kInterval, layer.Interval());
            // A layer without tips skips the tip group and keeps its state for a brush that has one.
            if (const CBrushUnifiedTip* tip = layer.Tip(0)) {
                Tip(*this, out, s.tip, layer, *tip);
                Scalar(out, s, kTipRotType, int32_t(tip->rotType));
                Scalar(out, s, kTipRotDeg, tip->rotDeg);
                Scalar(out, s, kTipRotRandom, tip->rotRandomPer);
                Scalar(out, s, kTipOpacity, int32_t(tip->opacity));
                Scalar(out, s, kTipSoftEdge, tip->softEdge);
                Scalar(out, s, kTipSoftEdgeHardness, tip->softEdgeHardness);
                // Within the tip branch, so the texture of a layer without tips is not recorded,
                // while its random offset and effect control below are.
                Texture(*this, out, s.texture, layer);
            }
            Scalar(out, s, kTextureRandomOfs, layer.TextureRandomOfs());
            CollectInputControlChange(out, kTextureEffectControl, layer.textureEffectControl,
                                      s.textureEffectControl.have, s.textureEffectControl.enabled,
                                      s.textureEffectControl.points);
        }
        if (liquify) {
            // Relies on the four codes being consecutive: i = 2 gives 51 + 2 = 53, kLiquify2.
            for (int i = 0; i < 4; ++i)
                Scalar(out, s, BrushParamType(kLiquify0 + i), int32_t(b.property.liquify[i]));
            Scalar(out, s, kLiquifyFlag, b.property.liquifyFlag);
            // This code, kPressureMul and kSizeControl also belong to the unified group. The reset
            // at a switch of kind keeps a liquify brush from being compared with values another
            // kind left there.
            Scalar(out, s, kAA, int32_t(layer.aa));
            Scalar(out, s, kPressureMul, layer.pressureMul);
            CollectInputControlChange(out, kSizeControl, layer.sizeControl, s.sizeControl.have,
                                      s.sizeControl.enabled, s.sizeControl.points);
            SharedTail(out, s, b);
        }
        // Kept apart from the first unified block so that scatter stays last in the order.
        if (unified) {
            Scalar(out, s, kScatter, layer.scatter);
            Scalar(out, s, kScatterTimes, layer.scatterTimes);
            Scalar(out, s, kScatterSizePer, layer.scatterSizePer);
            Scalar(out, s, kScatterRandomPer, layer.scatterRandomPer);
            Scalar(out, s, kScatterSpread, layer.scatterSpread);
        }
    } catch (...) {
        ResetBrushParamDiffState();
        throw;
    }
}

} // namespace vesk
