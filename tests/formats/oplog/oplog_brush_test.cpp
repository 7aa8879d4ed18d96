/*
 * Checks which brush parameters the operation log records at each stroke, found by comparing the
 * brush with what was recorded before. BrushDiff joins a control, a log and a unified brush; a
 * test edits the brush, calls Collect and compares the parameter codes in their order. Every
 * Collect also moves the remembered state on, so the order of calls matters: the first one gives
 * the whole state, a later one the seed and whatever differs. Tip and texture images go into the
 * log's asset list, and the parameters refer to them by index.
 */
#include "formats/oplog/oplog_brush.h"

#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/unified/material.h"
#include "formats/oplog/oplog.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vesk {
namespace {

using namespace timelapse;
using TChange = CTimelapseOpLog::BrushParamChange;

// clang-format off
// Everything a unified brush with one tip records on its first stroke, in order.
const std::vector<int> kUnifiedOrder = {
    0, 2, 26, 27, 7, 1, 6,
    14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    8, 4, 5, 30, 31, 32, 11, 13, 12, 33, 34, 35, 25, 3, 9, 10, 57, 58, 59, 28, 56, 29,
    36, 38, 39, 40, 37, 41, 42, 43,
    45, 44,
    46, 47, 48, 49, 50};
// The first 17 codes are those an older brush kind records as well. 51 to 55 occur only here, and
// there are no rows for a tip or a texture.
const std::vector<int> kLiquifyOrder = {
    0, 2, 26, 7, 1, 6,
    14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    51, 52, 53, 54, 55, 30, 11, 12, 3, 9, 10, 57, 58, 59};
// clang-format on

struct BrushDiff : ::testing::Test
{
    CDovidControl control;
    CTimelapseOpLog log;
    CBrushInfo unified;

    BrushDiff()
    {
        // The control is given the address of this brush, so a test edits unified directly and the
        // next Collect sees the edit.
        unified.SetUnified();
        control.SetBrushInfo(&unified);
    }
    // Refers into the strokes of the brush, so at least one stroke must exist, as it does after
    // SetUnified.
    CBrushUnifiedStroke& Layer() { return unified.unified.strokes[0]; }
    // This is more than a read: the log remembers the values it reports, so a second call without
    // an edit returns just the seed.
    std::vector<TChange> Collect()
    {
        std::vector<TChange> out;
        log.CollectBrushParamChanges(out, &control);
        return out;
    }
    // Drops the values but keeps the order, so one comparison checks both which parameters were
    // recorded and in what sequence.
    static std::vector<int> Codes(const std::vector<TChange>& changes)
    {
        std::vector<int> c;
        for (const TChange& ch : changes)
            c.push_back(ch.type);
        return c;
    }
    // Points into the given list, or is null if the code is absent. The list must outlive the
    // pointer, and callers that use the result directly rely on the code being there.
    static const TChange* Find(const std::vector<TChange>& changes, int code)
    {
        for (const TChange& ch : changes)
            if (ch.type == code) return &ch;
        return nullptr;
    }
};

TEST_F(BrushDiff, FirstStrokeRecordsEverythingThenOnlyTheSeed)
{
    control.BrushEngine()->SetSeed(77);
    const std::vector<TChange> first = Collect();
    EXPECT_EQ(Codes(first), kUnifiedOrder);
    // The tags follow the parameters' types.
    EXPECT_EQ(Find(first, kSize)->value.index() + 1, kTagDouble);
    EXPECT_EQ(std::get<uint64_t>(Find(first, kSeed)->value), 77u);
    EXPECT_EQ(Find(first, kEraser)->value.index() + 1, kTagBool);
    EXPECT_EQ(Find(first, kBlend)->value.index() + 1, kTagInt32);
    EXPECT_EQ(std::get<uint32_t>(Find(first, kColor)->value), control.Color().Word());
    EXPECT_EQ(Find(first, kSizeControl)->value.index() + 1, kTagInputControl);
    EXPECT_EQ(Find(first, kTipAsset)->value.index() + 1, kTagTipAsset);
    EXPECT_EQ(Find(first, kTextureAsset)->value.index() + 1, kTagTextureAsset);
    // A circle tip and no texture: no images, so no assets.
    EXPECT_EQ(std::get<CTimelapseOpLog::TipAssetParams>(Find(first, kTipAsset)->value).assetId,
              CTimelapseOpLog::kNoAsset);
    EXPECT_EQ(std::get<CTimelapseOpLog::TextureAssetParams>(Find(first, kTextureAsset)->value).assetId,
              CTimelapseOpLog::kNoAsset);
    EXPECT_TRUE(log.Assets().empty());

    control.BrushEngine()->SetSeed(78);
    const std::vector<TChange> second = Collect();
    ASSERT_EQ(Codes(second), (std::vector<int>{kSeed}));
    EXPECT_EQ(std::get<uint64_t>(second[0].value), 78u);
}

TEST_F(BrushDiff, ChangedValuesAndNaN)
{
    // The first collection is thrown away; it only sets the state against which later edits are
    // compared.
    Collect();
    // Colours are stored as their 32-bit word, so the word set here must come back unchanged.
    control.SetColor(TBpp32::FromWord(0xFF123456u));
    std::vector<TChange> c = Collect();
    ASSERT_EQ(Codes(c), (std::vector<int>{kSeed, kColor}));
    EXPECT_EQ(std::get<uint32_t>(c[1].value), 0xFF123456u);

    // A value that is not a number never equals its last value: recorded at every stroke.
    unified.alpha = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSeed, kOpacity}));
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSeed, kOpacity}));
    unified.alpha = 0.5;
    // 0.5 differs from the remembered NaN and is recorded once more; after that the value equals
    // its last one and the row falls silent again.
    c = Collect();
    ASSERT_EQ(Codes(c), (std::vector<int>{kSeed, kOpacity}));
    EXPECT_EQ(std::get<double>(c[1].value), 0.5);
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSeed}));

    // A post-processing value and a tip value, each alone.
    unified.strokePP.fadeInLen = 0.25;
    Layer().tips[0].rotDeg = 45;
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSeed, kPPFadeInLen, kTipRotDeg}));
}

TEST_F(BrushDiff, PressureCurves)
{
    CBrushInputControl& size = Layer().sizeControl;
    // Pressure is off in the state remembered first, so that switching it on counts as a change.
    size.enabled[CBrushInputControl::SourcePressure] = false;
    Collect();
    // On and linear: recorded once, with no points, and not again while it stays linear.
    size.enabled[CBrushInputControl::SourcePressure] = true;
    size.curves[CBrushInputControl::SourcePressure].Clear();
    std::vector<TChange> c = Collect();
    ASSERT_EQ(Codes(c), (std::vector<int>{kSeed, kSizeControl}));
    // A reference into c, valid only until c is assigned again for the bent curve.
    const auto& on = std::get<CTimelapseOpLog::InputControlParams>(c[1].value);
    EXPECT_TRUE(on.enabled);
    EXPECT_TRUE(on.points.empty());
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSeed}));

    // A bent curve: its control points flattened x0, y0, x1, y1, ...
    CInputOutputCurve& curve = size.curves[CBrushInputControl::SourcePressure];
    curve.Clear({{0, 0}, {0.5, 0.25}, {1, 1}});
    // A linear curve is recorded without points, as seen above, so the list expected below needs
    // this to be false.
    ASSERT_FALSE(curve.linear);
    c = Collect();
    ASSERT_EQ(Codes(c), (std::vector<int>{kSeed, kSizeControl}));
    EXPECT_EQ(std::get<CTimelapseOpLog::InputControlParams>(c[1].value).points,
              (std::vector<double>{0, 0, 0.5, 0.25, 1, 1}));
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSeed}));
    // The point is changed in place, with no call that could announce it, so the log must compare
    // the coordinates themselves.
    curve.points[1].y = 0.3;
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSeed, kSizeControl}));
    curve.points[1].y = std::numeric_limits<double>::quiet_NaN();
    // One NaN coordinate makes the whole curve differ from itself, so it is recorded at both
    // strokes.
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSeed, kSizeControl}));
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSeed, kSizeControl}));

    // Off again: recorded once as off; while off the points do not matter.
    size.enabled[CBrushInputControl::SourcePressure] = false;
    c = Collect();
    ASSERT_EQ(Codes(c), (std::vector<int>{kSeed, kSizeControl}));
    EXPECT_FALSE(std::get<CTimelapseOpLog::InputControlParams>(c[1].value).enabled);
    // The point moves while the control is off, and only the seed comes out.
    curve.points[1].y = 0.9;
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSeed}));
}

TEST_F(BrushDiff, SwitchingToTheLiquifyBrushAndBackRecordsTheWholeState)
{
    Collect();
    control.SetBrushInfo(control.LiquifyBrush());
    // Changing the kind of brush records everything the new kind has, even parameters whose values
    // stayed the same.
    EXPECT_EQ(Codes(Collect()), kLiquifyOrder);
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSeed}));
    control.SetBrushInfo(&unified);
    EXPECT_EQ(Codes(Collect()), kUnifiedOrder);

    // An older brush kind records only the rows every brush has.
    CBrushInfo pen;
    pen.SetPen();
    control.SetBrushInfo(&pen);
    // The reset forces a full record, so the list shows every row the pen has and not just
    // differences from the unified brush.
    log.ResetBrushParamDiffState();
    const std::vector<int> common = {0, 2, 26, 7, 1, 6, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    EXPECT_EQ(Codes(Collect()), common);
}

TEST_F(BrushDiff, TipImagesAreStoredOncePerContent)
{
    CStrokeMaterialMulti materials;
    CImage32 image(3, 2);
    image.Fill(TBpp32::FromWord(0x80402010u));
    ASSERT_TRUE(materials.Set(image, 0, 0));
    Layer().SetMaterial(&materials);
    // The image counts only for a tip of this type; a circle tip is recorded without an asset.
    Layer().tips[0].SetType(CBrushUnifiedTip::kTypeBmp);

    std::vector<TChange> c = Collect();
    const auto& tip = std::get<CTimelapseOpLog::TipAssetParams>(Find(c, kTipAsset)->value);
    EXPECT_EQ(tip.tipType, uint32_t(CBrushUnifiedTip::kTypeBmp));
    // Asset ids are positions in the asset list, so the first image gets 0.
    EXPECT_EQ(tip.assetId, 0u);
    ASSERT_EQ(log.Assets().size(), 1u);
    // A 12-byte header and 3 * 2 pixels of four bytes: 36 bytes.
    EXPECT_EQ(log.Assets()[0].bytes.size(), 12u + 3 * 2 * 4);

    // The same pixels under a new edit id: encoded again, found equal, nothing recorded or stored.
    ASSERT_TRUE(materials.Set(image, 0, 0));
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSeed}));
    EXPECT_EQ(log.Assets().size(), 1u);

    // Other pixels: a second asset.
    image.Fill(TBpp32::FromWord(0xFF000000u));
    ASSERT_TRUE(materials.Set(image, 0, 0));
    c = Collect();
    ASSERT_EQ(Codes(c), (std::vector<int>{kSeed, kTipAsset}));
    // The first image stays in the list, so the new one gets id 1.
    EXPECT_EQ(std::get<CTimelapseOpLog::TipAssetParams>(c[1].value).assetId, 1u);
    EXPECT_EQ(log.Assets().size(), 2u);

    // Back to a circle tip: a change of type with no image.
    Layer().tips[0].SetType(CBrushUnifiedTip::kTypeCircle);
    c = Collect();
    ASSERT_EQ(Codes(c), (std::vector<int>{kSeed, kTipAsset}));
    EXPECT_EQ(std::get<CTimelapseOpLog::TipAssetParams>(c[1].value).assetId, CTimelapseOpLog::kNoAsset);
    // The brush belongs to the fixture and outlives the local materials, so the pointer is taken
    // back before they go.
    Layer().SetMaterial(nullptr);
}

TEST_F(BrushDiff, TexturesAndTheirSettings)
{
    Collect();
    CImage8 texture(4, 4);
    texture.Fill(TBpp8(9));
    Layer().SetTexture(&texture, nullptr, nullptr);
    Layer().textureEditId = 5;
    std::vector<TChange> c = Collect();
    ASSERT_EQ(Codes(c), (std::vector<int>{kSeed, kTextureAsset}));
    // Copied rather than referenced, because c is assigned again below.
    auto tex = std::get<CTimelapseOpLog::TextureAssetParams>(c[1].value);
    EXPECT_EQ(tex.assetId, 0u);
    // A 12-byte header and 4 * 4 pixels of one byte: 28 bytes.
    EXPECT_EQ(log.Assets().at(0).bytes.size(), 12u + 16);
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSeed}));

    // A setting alone records the texture again under the same asset.
    Layer().SetTextureInvert(true);
    Layer().textureBrightness = -20;
    c = Collect();
    // Two settings changed, yet there is one entry: it carries the asset and all texture settings
    // together.
    ASSERT_EQ(Codes(c), (std::vector<int>{kSeed, kTextureAsset}));
    tex = std::get<CTimelapseOpLog::TextureAssetParams>(c[1].value);
    EXPECT_EQ(tex.assetId, 0u);
    EXPECT_TRUE(tex.invert);
    EXPECT_EQ(tex.brightness, -20);
    EXPECT_EQ(log.Assets().size(), 1u);
    // The local texture ends before the brush does, so it is detached first.
    Layer().SetTexture(nullptr, nullptr, nullptr);
}

TEST_F(BrushDiff, ALayerWithoutTipsSkipsTheTipGroup)
{
    // Remembers the state with one tip, against which the two later collections are compared.
    Collect();
    Layer().tips.clear();
    Layer().SetTextureInvert(true); // in the skipped group: kept for later
    // Both sizes are set alike, and a single size entry comes out of it.
    unified.size = unified.curSize = 33;
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSize, kSeed}));
    // The new default tip equals the one remembered before the tips were cleared, so only the
    // inverted texture, held back until now, is recorded.
    Layer().tips.resize(1);
    EXPECT_EQ(Codes(Collect()), (std::vector<int>{kSeed, kTextureAsset}));
}

TEST_F(BrushDiff, NoSettingsRecordNothingAndAResetRecordsAllAgain)
{
    std::vector<TChange> out;
    // Without a control nothing is recorded and the remembered state is not even started, so the
    // next real stroke still records everything.
    log.CollectBrushParamChanges(out, nullptr);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(log.BrushState().initialised);
    Collect();
    log.ResetBrushParamDiffState();
    EXPECT_EQ(Codes(Collect()), kUnifiedOrder);
}

TEST_F(BrushDiff, TheStrokeEventCarriesTheChangesNarrowed)
{
    unified.alpha = 0.1;
    log.RecordBrushStroke(1, 2, 0.5, &control);
    // Closes the stroke so that the next call starts a new one. It adds no event of its own: two
    // strokes leave two events.
    log.RecordStrokeEnd();
    log.RecordBrushStroke(3, 4, 0.5, &control);
    ASSERT_EQ(log.Events().size(), 2u);
    const StrokePayload* first = log.Events()[0].payload.As<StrokePayload>();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->params.size(), kUnifiedOrder.size());
    // Opacity is the sixth code in kUnifiedOrder, hence index 5.
    const StrokeParamEntry& opacity = first->params[5];
    EXPECT_EQ(opacity.type, kOpacity);
    // The tag still says double although the stored value is a float: 0.1 is rounded to 0.1f for
    // the event.
    EXPECT_EQ(opacity.Tag(), kTagDouble);
    EXPECT_EQ(std::get<float>(opacity.value), 0.1f);
    const StrokePayload* second = log.Events()[1].payload.As<StrokePayload>();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->params.size(), 1u);
    EXPECT_EQ(second->params[0].type, kSeed);
}

} // namespace
} // namespace vesk
