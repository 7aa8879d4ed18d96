/*
 * Drives the timelapse log's fill, gradient, text and image hooks and compares the stored payloads
 * with the editor state they were given. A test sets up a control, balloon or image, calls a hook,
 * then reads the event back by index through the fixture's typed accessor. Events pile up in one
 * log during a test, so a recording call added in the middle shifts every later index. Images go
 * to a separate asset list, which events refer to by id.
 */
#include "formats/oplog/oplog.h"

#include <gtest/gtest.h>

#include "engine/document/dovid_control.h"
#include "vesk/core/string_convert.h"
#include "vesk/draw/gradient.h"
#include "vesk/image/image32.h"
#include "vesk/text/text_balloon.h"

using namespace vesk;

namespace {

int64_t FakeNow()
{
    return 42;
}

class OpLogFill : public ::testing::Test
{
protected:
    CTimelapseOpLog log;
    CDovidControl control;
    void SetUp() override { log.SetClock(&FakeNow); }

    // Fetches event i as payload type T and checks its type byte. gtest's ASSERT macros need a
    // void function, so failures here are non-fatal and a static default T is returned, which lets
    // the caller go on without a null dereference.
    template <class T> const T& At(size_t i, TimelapseEventType type)
    {
        static const T none{};
        if (i >= log.Events().size()) {
            ADD_FAILURE() << "no event " << i;
            return none;
        }
        const TimelapseEvent& ev = log.Events()[i];
        EXPECT_EQ(ev.type, uint8_t(type));
        const T* r = ev.payload.As<T>();
        EXPECT_NE(r, nullptr);
        return r ? *r : none;
    }
};

} // namespace

TEST_F(OpLogFill, BucketAndLassoCopyTheToolBarAtThatMoment)
{
    // Without a control these four hooks record nothing, so the first real event below has index
    // 0.
    log.FillBucket(1, 2, 0xFF0000FF, nullptr);
    log.FillLasso({{0, 0}}, 0, nullptr);
    log.FillLassoFast({{0, 0}}, 0, nullptr, {});
    log.Gradient(0, 0, 1, 1, nullptr);
    EXPECT_TRUE(log.Events().empty());

    control.bucketDrag = true;
    control.bucketTransparent = false;
    control.bucketProtectBlack = false;
    control.bucketAA = true;
    // Extend, leak, threshold and reference get four different numbers, so a mix-up among them
    // shows in the braced comparison, which expects 2, 12, 30, 1.
    control.bucketExtend = 2;
    control.bucketLeak = 12;
    control.bucketThreshold = 30;
    control.bucketReference = 1;
    log.FillBucket(7, 8, 0xFF00FF00, &control);
    // Changed after the call: the payload must still hold 30, so the hook has to copy the value.
    control.bucketThreshold = 200;
    const auto& b = At<FillBucketPayload>(0, TimelapseEventType::FillBucket);
    EXPECT_EQ(b.x, 7);
    EXPECT_EQ(b.value, 0xFF00FF00u);
    ASSERT_TRUE(b.param.has_value());
    EXPECT_EQ(*b.param, (TimelapseFillBucketParam{true, false, false, true, 2, 12, 30, 1}));

    control.fillLassoAA = false;
    control.fillLassoExtend = -1;
    control.fillLassoLeak = 4;
    control.fillLassoThreshold = 9;
    control.fillLassoReference = 2;
    control.fillLassoClosed = true;
    control.fillLassoNarrow = false;
    control.fillLassoOpacity = 0x1FF; // the low byte is kept
    control.fillLassoClosedKind = kFillLassoClosedDark;
    control.fillLassoTransparent = true;
    log.FillLasso({{1.25, 2.5}, {3, 4}}, 0xFF000000, &control);
    const auto& l = At<FillLassoPayload>(1, TimelapseEventType::FillLasso);
    EXPECT_EQ(l.points.size(), 2u);
    ASSERT_TRUE(l.param.has_value());
    // Members follow the order of the assignments above. Opacity 0x1FF (511) is expected as 0xFF
    // (255).
    const TimelapseFillLassoParam lassoWant{false, -1, 4, 9, 2, true, false, 0xFF, 2, true};
    EXPECT_EQ(*l.param, lassoWant);

    // The fast form carries the exclusion points only while they are in use.
    control.fillLassoFastMode = 3;
    control.fillLassoFastFlag = false;
    control.fillLassoExclude = false;
    // Both calls pass the same exclusion point {9, 9}; only the control's flag differs, so the
    // empty list in the first event comes from the flag and not from the argument.
    log.FillLassoFast({{1, 1}}, 5, &control, {{9, 9}});
    control.fillLassoExclude = true;
    log.FillLassoFast({{1, 1}}, 5, &control, {{9, 9}});
    const auto& off = At<FillLassoFastPayload>(2, TimelapseEventType::FillLassoFast);
    const auto& on = At<FillLassoFastPayload>(3, TimelapseEventType::FillLassoFast);
    EXPECT_TRUE(off.exclusion.empty());
    ASSERT_EQ(on.exclusion.size(), 1u);
    ASSERT_TRUE(on.param.has_value());
    EXPECT_EQ(on.param->lasso, lassoWant);
    EXPECT_EQ(on.param->fastMode, 3);
    EXPECT_FALSE(on.param->fastFlag);
    EXPECT_TRUE(on.param->exclusion);
}

TEST_F(OpLogFill, GradientsStoreTheirCustomPartOnlyInCustomMode)
{
    control.SetColor(TBpp32::FromWord(0xFFFF0000));
    control.gradOption = 1;
    control.gradType = GradRadial;
    control.gradSpread = GradRepeat;
    log.Gradient(1.5, 2.5, 10.5, 20.5, &control);
    const auto& plain = At<GradientPayload>(0, TimelapseEventType::Gradient);
    EXPECT_EQ(plain.v0, 1);
    EXPECT_EQ(plain.v1, int(GradRadial));
    EXPECT_EQ(plain.v2, int(GradRepeat));
    EXPECT_EQ(plain.color0, 0xFFFF0000u);
    EXPECT_EQ(plain.gradient, TimelapseGradientData{}); // not present, repeat 1
    EXPECT_EQ(plain.gradient.repeat, 1);
    EXPECT_TRUE(plain.stops.empty());

    // A foreground anchor becomes a specified opaque red stop.
    control.gradOption = 3;
    // The custom gradient has its own spread, GradReflect, while control.gradSpread is still
    // GradRepeat. The check on v2 tells which one the hook reads in custom mode.
    control.grad.Init(nstring(), GradLinear, GradReflect);
    CGradMapMaker::Anchor fore;
    fore.pos = 0.25;
    fore.colorType = CGradMapMaker::ColorFore;
    // This colour must not reach the log: a foreground anchor takes the control's colour,
    // 0xFFFF0000. The anchor's alpha of 0.5 stays a separate member of the stop.
    fore.color = TBpp32::FromWord(0x00123456);
    fore.alpha = 0.5;
    fore.interp = CGradMapMaker::InterpCubic;
    CGradMapMaker::Anchor spec;
    spec.pos = 1;
    spec.colorType = CGradMapMaker::ColorSpec;
    spec.color = TBpp32::FromWord(0x80102030);
    control.grad.AddAnchor(fore);
    control.grad.AddAnchor(spec);
    log.Gradient(0, 0, 1, 1, &control);
    const auto& custom = At<GradientPayload>(1, TimelapseEventType::Gradient);
    EXPECT_EQ(custom.v0, 3);
    EXPECT_EQ(custom.v2, int(GradReflect));
    EXPECT_TRUE(custom.gradient.present);
    ASSERT_EQ(custom.stops.size(), 2u);
    EXPECT_EQ(custom.stops[0], (TimelapseColorStop{0.25f, 2, 0xFFFF0000u, 0.5f, 4}));
    EXPECT_EQ(custom.stops[1].color, 0x80102030u);
    EXPECT_EQ(custom.stops[1].colorType, 2u);

    // The gradient map without settings takes opaque black and white.
    CGradMapMaker map;
    map.Init(nstring(), GradLinear, GradPad);
    CGradMapMaker::Anchor back;
    back.colorType = CGradMapMaker::ColorBG;
    map.AddAnchor(back);
    // Unlike the gradient hook, this one records an event even with null settings, so the index
    // moves on to 2. The background anchor resolves to white.
    log.FilterGradientMap(map, nullptr);
    const auto& gm = At<FilterGradientMapPayload>(2, TimelapseEventType::FilterGradientMap);
    ASSERT_EQ(gm.stops.size(), 1u);
    EXPECT_EQ(gm.stops[0].color, 0xFFFFFFFFu);
}

TEST_F(OpLogFill, TextKeepsEveryLineAndTheStyle)
{
    CTextBalloon b;
    b.font = utf8_to_nstring("Sans Ünï");
    b.charset = 7;
    b.bold = true;
    b.column = true;
    // 12.1 and 0.3 have no exact binary form and change when narrowed to float, so the checks need
    // float literals; comparing with the double 12.1 would fail.
    b.cs = 12.1;
    b.rotRad = 0.3;
    b.edgePixel = 2;
    b.spare2 = -5;
    b.AddLine(utf8_to_nstring("first"));
    // An empty last line must survive as an entry of its own.
    b.AddLine(nstring());
    // The position is cut, not rounded: 30.9 becomes 30. The last argument is stored as given,
    // beside the separate list of lines.
    log.TextFromBalloon(0, 30.9, 40.2, b, "first\n");
    const auto& t = At<TextPayload>(0, TimelapseEventType::Text);
    EXPECT_EQ(t.v1, 30);
    EXPECT_EQ(t.v2, 40);
    EXPECT_EQ(t.font, "Sans Ünï");
    EXPECT_EQ(t.settings.fontCode, 7u);
    EXPECT_TRUE(t.settings.bold);
    EXPECT_TRUE(t.settings.vertical);
    EXPECT_EQ(t.settings.charSize, 12.1f);
    EXPECT_EQ(t.settings.rotation, 0.3f);
    EXPECT_EQ(t.settings.edgeWidth, 2u);
    EXPECT_EQ(t.settings.extra2, -5);
    EXPECT_EQ(t.lines, (std::vector<std::string>{"first", ""}));
    EXPECT_EQ(t.text, "first\n");
}

TEST_F(OpLogFill, ImagesAreStoredOnceAsAssets)
{
    CImage32 image;
    ASSERT_TRUE(image.Resize(3, 2));
    image.Fill(TBpp32::FromWord(0xFF102030));
    log.PasteCommitted(&image, 0, 5, 6);
    // Same pixels, but another clipboard type and position: the second event has its own payload
    // and shares the first one's asset id.
    log.PasteCommitted(&image, 1, 7, 8);
    const auto& p0 = At<PastePayload>(0, TimelapseEventType::Paste);
    const auto& p1 = At<PastePayload>(1, TimelapseEventType::Paste);
    EXPECT_NE(p0.assetId, CTimelapseOpLog::kNoAsset);
    EXPECT_EQ(p0.assetId, p1.assetId);
    EXPECT_EQ(p0.bits, 32);
    EXPECT_EQ(p1.clipboardType, 1);
    EXPECT_EQ(p1.x, 7);
    ASSERT_EQ(log.Assets().size(), 1u);
    EXPECT_EQ(log.Assets()[0].type, CTimelapseOpLog::AssetType::PastedImage);
    CImage32 back;
    ASSERT_TRUE(CTimelapseOpLog::DecodeAssetImage32ToBinary(log.Assets()[0].bytes, back));
    EXPECT_EQ(back.Width(), 3);

    // The same pixels as an added layer are another asset type, hence another asset.
    log.ImageLayerAdded(&image);
    EXPECT_NE(At<ImageLayerAddedPayload>(2, TimelapseEventType::ImageLayerAdded).assetId, p0.assetId);
    // No image: the event stays, without an asset.
    log.ImageLayerAdded(nullptr);
    EXPECT_EQ(At<ImageLayerAddedPayload>(3, TimelapseEventType::ImageLayerAdded).assetId,
              CTimelapseOpLog::kNoAsset);
    log.PasteCommitted(nullptr, 0, 0, 0);
    EXPECT_EQ(At<PastePayload>(4, TimelapseEventType::Paste).assetId, CTimelapseOpLog::kNoAsset);
    // Five events, two assets: one shared by the two pastes, one for the added layer. The null
    // images added none.
    EXPECT_EQ(log.Assets().size(), 2u);
}
