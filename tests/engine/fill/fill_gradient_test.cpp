/*
 * Tests the two-colour gradient drag, both through EventFillGrad on fixture layers and by calling
 * the renderers on bare images. GradFixture draws black to white on a 32-bit layer, so the red
 * channel reads as the ramp position, and Reference works out the same position in double
 * arithmetic. DrawGrad_MT is the tile renderer and DrawGrad the row renderer; the later tests hold
 * them to identical pixels. Thread settings and the progress clock are process-wide and have to be
 * set back after use.
 */
#include "engine/fill/fill_gradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include "engine/base/select.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/core/simd.h"
#include "vesk/raster/halftone.h"
#include "vesk/runtime/task.h"

namespace vesk::test {
namespace {

const TBpp32 kBlack(0, 0, 0, 255);
const TBpp32 kWhite(255, 255, 255, 255);

// Black to white over a 32-bit layer: the red channel of a pixel is its ramp position (0 .. 255).
struct GradFixture : LayerCommandFixture
{
    GradFixture()
    {
        NSetMultiThread(true);
        Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer); // the fixture edits its mask
        Control().SetColor(kBlack);
        Control().SetColorBG(kWhite);
        Control().gradOption = GradColorForeBack;
        Control().gradType = GradLinear;
        Control().gradSpread = GradPad;
    }
    void Set(TGradType type, TGradSpread spread, int source = GradColorForeBack)
    {
        Control().gradType = type;
        Control().gradSpread = spread;
        Control().gradOption = source;
    }
    void Drag(double x1, double y1, double x2, double y2, TProgressCallback cb = nullptr)
    {
        EventFillGrad(event, x1, y1, x2, y2, cb);
    }
    TBpp32 At(int x, int y) const { return Layer(L"32bit")->Img32().PixelGet(x, y); }
};

// The ramp position of a pixel in double arithmetic, before the spread.
double Reference(double x, double y, double x1, double y1, double x2, double y2, double max)
{
    // Projects the pixel onto the drag and divides by the squared length: for a drag from (0, 0)
    // to (10, 0) and max 255, x = 5 gives 50 / 100 * 255 = 127.5. Nothing is clamped, so pixels
    // before the start come out negative and those past the end exceed max.
    const double dx = x2 - x1, dy = y2 - y1;
    return ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy) * max;
}

TEST(FillGradient, PositionsFollowTheShapeAndSpread)
{
    struct Case
    {
        const char* name;
        TGradType type;
        TGradSpread spread;
        int x, y;
        // Expected values are truncated. At (120, 100) the squared distance is 19.5 * 19.5 + 0.5 *
        // 0.5 = 380.5; over 1600 and times 255 that is 60.6, so radial pad gives 60. Repeat and
        // reflect take the root instead, 19.51 / 40 * 255 = 124.4, so 124. Next to the centre,
        // 0.707 / 40 * 255 = 4.5 gives 4.
        int red;
    };
    // Drag from the centre of (100, 100) 40 pixels to the right. Positions are taken at a pixel's own
    // coordinates, as the linear ramp takes them: (120, 100) lies 19.5 to the right of the start and 0.5
    // above it, just short of half the length.
    const Case cases[] = {
        {"radial pad: squared ratio", GradRadial, GradPad, 120, 100, 60},
        {"radial repeat: distance ratio", GradRadial, GradRepeat, 120, 100, 124},
        {"radial reflect inside", GradRadial, GradReflect, 120, 100, 124},
        {"radial pad beyond", GradRadial, GradPad, 100, 200, 255},
        {"radial next to the centre", GradRadial, GradRepeat, 100, 100, 4},
        {"linear pad before the start", GradLinear, GradPad, 10, 50, 0},
        {"linear pad beyond the end", GradLinear, GradPad, 200, 50, 255},
    };
    for (const Case& c : cases) {
        GradFixture f;
        f.Set(c.type, c.spread);
        f.Drag(100.5, 100.5, 140.5, 100.5);
        EXPECT_EQ(f.At(c.x, c.y).r, c.red) << c.name;
        EXPECT_EQ(f.At(c.x, c.y).a, 255) << c.name;
        EXPECT_EQ(f.Last(), "Gradation") << c.name;
    }
}

TEST(FillGradient, LinearRampMatchesADoublePrecisionReference)
{
    for (bool multi : {true, false}) {
        NSetMultiThread(multi);
        GradFixture f;
        const double x1 = 20.5, y1 = 30.5, x2 = 220.5, y2 = 90.5;
        f.Drag(x1, y1, x2, y2);
        int worst = 0;
        for (int y = 0; y < 256; y += 7)
            for (int x = 0; x < 256; x += 5) {
                const double t = std::clamp(Reference(x, y, x1, y1, x2, y2, 255), 0.0, 255.0);
                worst = std::max(worst, int(std::abs(f.At(x, y).r - t)));
            }
        EXPECT_LE(worst, 2) << (multi ? "tiles" : "rows"); // 16.16 coefficients truncated
    }
    NSetMultiThread(true);
}

TEST(FillGradient, ReflectMirrorsAboutTheStartAndRepeatWraps)
{
    GradFixture f;
    f.Set(GradLinear, GradReflect);
    f.Drag(128, 10.5, 178, 10.5); // the start on a pixel edge: x = 128 + k and 128 - k lie symmetric
    for (int k = 0; k <= 100; k += 10)
        EXPECT_NEAR(f.At(128 + k, 10).r, f.At(128 - k, 10).r, 2) << k;
    // x = 203 lies 75 pixels along a 50-pixel ramp, or 1.5 lengths. Reflection folds that back to
    // 0.5, which is 127.5 in red.
    EXPECT_GE(f.At(128 + 75, 10).r, 126); // past the end the ramp runs back
    EXPECT_LE(f.At(128 + 75, 10).r, 129);

    GradFixture g;
    g.Set(GradLinear, GradRepeat);
    g.Drag(0, 10.5, 50, 10.5);
    // One pixel past the end is 1/50 into the next ramp, 5.1 in red, and one pixel before the end
    // is 49/50, or 249.9.
    EXPECT_LE(g.At(51, 10).r, 6); // wraps to the start colour past the end
    EXPECT_GE(g.At(49, 10).r, 248);
}

TEST(FillGradient, TransparentSourcesNeverTouchTheFarSide)
{
    // Foreground to transparent: nothing at and beyond the end; transparent to foreground: nothing at and
    // before the start; the other side gets the foreground at full opacity.
    struct Case
    {
        int source;
        // Columns on either side of the drag, which runs from x = 50.5 to 100.5. With foreground
        // to transparent, 150 must stay empty and 10 must be full; the opposite source swaps the
        // two.
        int untouched, full;
    };
    for (const Case& c : {Case{GradColorForeClear, 150, 10}, Case{GradColorClearFore, 10, 150}}) {
        GradFixture f;
        f.Set(GradLinear, GradPad, c.source);
        f.Drag(50.5, 5.5, 100.5, 5.5);
        // Compared as a whole pixel, so colour left behind under a zero alpha would fail too.
        EXPECT_EQ(f.At(c.untouched, 5), TBpp32()) << c.source;
        EXPECT_EQ(f.At(c.full, 5), kBlack) << c.source;
        const TBpp32 mid = f.At(75, 5);
        EXPECT_GT(mid.a, 100) << c.source;
        EXPECT_LT(mid.a, 155) << c.source;
    }
}

TEST(FillGradient, SelectionWeightsAndLimitsTheFill)
{
    {
        // A feathered selection gives its value as opacity; outside it nothing changes.
        GradFixture f;
        FillRect(f.e.CurrentSelect()->img, NRECT(10, 10, 20, 20), TBpp8(128));
        f.Set(GradLinear, GradPad, GradColorForeClear);
        f.Drag(200.5, 5.5, 250.5, 5.5); // every selected pixel lies before the start: full foreground
        EXPECT_EQ(f.At(15, 15).a, 128);
        EXPECT_EQ(f.At(40, 40), TBpp32());
        f.Undo();
        EXPECT_EQ(f.At(15, 15), TBpp32());
    }
    {
        // A full selection on the 16-bit mask scale gives 65534, not 65535.
        GradFixture f;
        CDovidLayer* l = f.Layer(L"32bit");
        l->SetOp(CDovidLayerProp::kOpMask);
        FillRect(l->Mask()->img, NRECT(0, 0, l->Mask()->Width(), l->Mask()->Height()), TBpp16(0));
        f.e.UpdateCopyLM();
        FillRect(f.e.CurrentSelect()->img, NRECT(0, 0, 64, 64), TBpp8(255));
        f.Set(GradLinear, GradPad, GradColorForeClear);
        f.Drag(200.5, 5.5, 250.5, 5.5);
        EXPECT_EQ(l->Mask()->img.PixelGet(5, 5), 65534);
        EXPECT_EQ(l->Mask()->img.PixelGet(100, 100), 0);
        EXPECT_EQ(f.Last(), "Gradation");
        EXPECT_EQ(f.e.copyMask.PixelGet(5, 5), 65534) << "the edit copy follows";
    }
    {
        // 1-bit layers: the selection is all or nothing at 128.
        GradFixture f;
        f.Activate(L"1bit");
        f.System().dither.SetType(1); // threshold 128
        // Two squares one step apart in weight: 127 falls below the cut and leaves (3, 3) without
        // ink, while 128 reaches it and (11, 3) is inked.
        FillRect(f.e.CurrentSelect()->img, NRECT(0, 0, 8, 8), TBpp8(127));
        FillRect(f.e.CurrentSelect()->img, NRECT(8, 0, 8, 8), TBpp8(128));
        f.Set(GradLinear, GradPad, GradColorForeClear);
        f.Drag(200.5, 5.5, 250.5, 5.5);
        const CImageTile1& img = f.Layer(L"1bit")->Img1();
        EXPECT_EQ(img.PixelGet(3, 3), 0);
        EXPECT_EQ(img.PixelGet(11, 3), 1);
    }
}

TEST(FillGradient, EveryPixelLayerKindIsDrawnAndOthersRefused)
{
    struct Case
    {
        const wchar_t* layer;
        bool draws;
        // The 64-bit and 8-bit layers lie at (-128, -128), so their pixel (128, 128) is canvas (0,
        // 0). Each function brings its value to a scale of 0 to 255, so one expected number serves
        // every depth.
        std::function<int(const CDovidLayer*)> ink; // density of canvas pixel (0, 0) on a black fill
    };
    const Case cases[] = {
        {L"64bit", true, [](const CDovidLayer* l) { return int(l->Img64().PixelGet(128, 128).a >> 8); }},
        {L"8bit", true, [](const CDovidLayer* l) { return int(l->Img8().PixelGet(128, 128)); }},
        {L"16bit", true, [](const CDovidLayer* l) { return int(l->Img16().PixelGet(0, 0) >> 8); }},
        {L"1bit", true, [](const CDovidLayer* l) { return l->Img1().PixelGet(0, 0) ? 255 : 0; }},
        {L"vector", false, nullptr},
        {L"folder", false, nullptr},
    };
    for (const Case& c : cases) {
        GradFixture f;
        f.Activate(c.layer);
        // The drags below start at x = 200.5, so canvas (0, 0) lies before the ramp and takes the
        // full foreground on every layer kind that draws.
        f.Set(GradLinear, GradPad, GradColorForeClear);
        const std::string before = f.State();
        const int steps = f.undo.Count();
        f.Drag(200.5, 5.5, 250.5, 5.5);
        if (!c.draws) {
            EXPECT_EQ(f.undo.Count(), steps) << "no step";
            EXPECT_EQ(f.State(), before);
            // The refused kinds carry an empty ink function, and calling it further down would
            // throw.
            continue;
        }
        EXPECT_EQ(f.Last(), "Gradation");
        EXPECT_EQ(c.ink(f.Layer(c.layer)), 255);
        f.Undo();
        EXPECT_EQ(f.State(), before) << "undo restores";
    }
}

TEST(FillGradient, RefusalsLeaveNoStep)
{
    struct Case
    {
        const char* name;
        std::function<void(GradFixture&)> set;
        // The x of the end point. The drag starts at (10.5, 10.5) and stays at that height, so
        // 10.5 here makes both points coincide, and 50.5 gives an ordinary drag.
        double x2;
    };
    const Case cases[] = {
        {"equal points", [](GradFixture&) {}, 10.5},
        {"hidden", [](GradFixture& f) { f.Layer(L"32bit")->SetVisible(false); }, 50.5},
        {"locked", [](GradFixture& f) { f.Layer(L"32bit")->SetLocked(true); }, 50.5},
        {"busy", [](GradFixture& f) { f.event->TryBusy(); }, 50.5},
        {"selection outside the layer",
         [](GradFixture& f) {
             f.Activate(L"64bit"); // 384 x 384 at -128: the canvas lies inside it, so use a far selection
             // The layer ends at canvas 256, so a rectangle at 1024 cannot touch it. The selection
             // image has to grow first to hold that rectangle.
             f.e.CurrentSelect()->img.Resize(2048, 2048);
             FillRect(f.e.CurrentSelect()->img, NRECT(1024, 1024, 8, 8), TBpp8(255));
         },
         50.5},
    };
    for (const Case& c : cases) {
        GradFixture f;
        c.set(f);
        const std::string before = f.State();
        const int steps = f.undo.Count();
        f.Drag(10.5, 10.5, c.x2, 10.5);
        EXPECT_EQ(f.undo.Count(), steps) << c.name;
        EXPECT_EQ(f.State(), before) << c.name;
    }
}

bool CancelAtOnce(CCallbackInfo)
{
    // Returning false asks the fill to stop at its first report.
    return false;
}

// A progress clock that moves a second per read, so that no report is held back by the throttle.
uint64_t AdvancingClock()
{
    static std::atomic<uint64_t> tick{0};
    return tick += 1000;
}

TEST(FillGradient, CancelLeavesLayerAndEditCopyAsTheyWere)
{
    for (bool multi : {true, false}) {
        NSetMultiThread(multi);
        GradFixture f;
        CCallbackInfo::SetClock(AdvancingClock);
        // A known colour everywhere makes a half-drawn fill show up, and the edit copy is
        // refreshed because the layer was written directly.
        FillRect(f.Layer(L"32bit")->Img32(), NRECT(0, 0, 256, 256), TBpp32(9, 9, 9, 255));
        f.e.UpdateCopy();
        const std::string before = f.State();
        const int steps = f.undo.Count();
        f.Drag(10.5, 10.5, 200.5, 10.5, &CancelAtOnce);
        EXPECT_EQ(f.undo.Count(), steps);
        EXPECT_EQ(f.State(), before);
        EXPECT_EQ(f.e.copy32.PixelGet(100, 10), TBpp32(9, 9, 9, 255)) << "the edit copy is reset";
        // Put back inside the loop, and only EXPECT checks come before it, so that a failure
        // cannot leave the fast clock in place for other tests.
        CCallbackInfo::SetClock(nullptr);
    }
    NSetMultiThread(true);
}

TEST(FillGradient, ProtectAlphaOnAnEmptyLayerKeepsItEmptyYetRecords)
{
    GradFixture f;
    // The layer is empty, so with its alpha protected there is nothing the gradient can colour.
    // SomeTileColored confirms that no tile was filled in, and still the step is recorded, which
    // sets this case apart from a refusal.
    f.Layer(L"32bit")->SetProtectAlpha(true);
    f.Drag(10.5, 10.5, 200.5, 10.5);
    EXPECT_EQ(f.Last(), "Gradation");
    const CImageTile32& img = f.Layer(L"32bit")->Img32();
    EXPECT_FALSE(img.SomeTileColored());
    EXPECT_EQ(img.PixelGet(100, 10).a, 0);
}

TEST(FillGradientRenderer, ShortDragOnAVeryWideLayerStaysExact)
{
    // 16.16 positions times a coordinate near 40000 leave 32 bits for drags of a few pixels.
    for (double len : {1.0, 3.0}) {
        CImageTile8 img(40000, 1);
        CGradParam p;
        // With a length of 1 the ramp climbs 255 levels in one pixel; in 16.16 that is 16711680,
        // and times 40000 it is about 6.7e11, far above what 32 bits hold. At x = 39991 the
        // expected value is 127.5 for length 1 and 42.5 for length 3.
        const double x1 = 39990.5, x2 = x1 + len;
        p.Set(x1, 0.5, x2, 0.5, GradLinear, GradPad);
        p.aa = true;
        ASSERT_TRUE(DrawGrad_MT(img, nullptr, NRECT(0, 0, 40000, 1), 0, 0, p, TBpp8(0), TBpp8(255),
                                GradColorForeBack, nullptr));
        for (int x : {0, 20000, 39980, 39990, 39991, 39992, 39993, 39994, 39999}) {
            const double t = std::clamp(Reference(x, 0, x1, 0.5, x2, 0.5, 255), 0.0, 255.0);
            EXPECT_NEAR(img.PixelGet(x, 0), t, 1.0) << len << " at " << x;
        }
    }
}

TEST(FillGradientRenderer, CoincidingPointsAndUnknownShapes)
{
    CImageTile32 img(64, 64);
    CGradParam p;
    // A drag of no length has no direction to divide by, so the renderer reports failure instead
    // of drawing.
    p.Set(5, 5, 5, 5, GradLinear, GradPad);
    EXPECT_FALSE(
        DrawGrad_MT(img, nullptr, NRECT(0, 0, 64, 64), 0, 0, p, kBlack, kWhite, GradColorForeBack, nullptr));
    // These renderers do not draw the conic shape, yet they return true for it. A true result
    // therefore does not mean that pixels changed, and the image must still be empty after all
    // three calls.
    p.Set(5, 5, 50, 5, GradConic, GradPad);
    EXPECT_TRUE(
        DrawGrad_MT(img, nullptr, NRECT(0, 0, 64, 64), 0, 0, p, kBlack, kWhite, GradColorForeBack, nullptr));
    EXPECT_TRUE(
        DrawGrad(img, nullptr, NRECT(0, 0, 64, 64), 0, 0, p, kBlack, kWhite, GradColorForeBack, nullptr));
    EXPECT_FALSE(img.SomeTileColored());
}

// Without a selection the tile renderer works each ramp position's colour out once per run and composites
// 32-bit pixels in place; with a selection of full weight it takes every pixel on its own. Both leave the
// same pixels, over a layer of opaque, translucent and empty pixels, for every shape, spread and source.
TEST(FillGradientRenderer, UnselectedTilesMatchAFullSelection)
{
    constexpr int kW = 300, kH = 200;
    CImageTile8 full(kW, kH);
    FillRect(full, NRECT(0, 0, kW, kH), TBpp8(255));
    // Paints 7 by 5 pixel cells and leaves out those where the cell sum divides by 3, so they stay
    // empty. Within a painted cell, x * 7 + y * 3 divides by 3 exactly when x does: x = 10 is
    // opaque, while x = 9 gets an alpha of 9. Rows and columns thus mix opaque, translucent and
    // empty pixels in short runs.
    auto paint32 = [](CImageTile32& img) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if ((x / 7 + y / 5) % 3 != 0)
                    img.PixelSet(x, y,
                                 TBpp32(uint8_t(x), uint8_t(y), 90, uint8_t((x * 7 + y * 3) % 3 ? 255 : x)));
    };
    const TBpp32 half(200, 40, 10, 128);
    // Two SIMD levels, two shapes, three spreads, three sources and alpha protection on or off
    // make 72 combinations; the trace message names the one that fails.
    for (const TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2})
        for (TGradType type : {GradLinear, GradRadial})
            for (TGradSpread spread : {GradPad, GradRepeat, GradReflect})
                for (int source : {int(GradColorForeBack), int(GradColorForeClear), int(GradColorClearFore)})
                    for (bool keepAlpha : {false, true}) {
                        CSimdLevelForTests simd(level);
                        SCOPED_TRACE(testing::Message() << int(level) << " " << type << " " << spread << " "
                                                        << source << " " << keepAlpha);
                        CGradParam p;
                        p.Set(40.5, 30.25, 170.75, 90.5, type, spread);
                        p.protectAlpha = keepAlpha;
                        const NRECT all(0, 0, kW, kH);
                        CImageTile32 a(kW, kH), b(kW, kH);
                        paint32(a);
                        paint32(b);
                        ASSERT_TRUE(
                            DrawGrad_MT(a, nullptr, all, 0, 0, p, half, kWhite, TGradColor(source), nullptr));
                        ASSERT_TRUE(
                            DrawGrad_MT(b, &full, all, 0, 0, p, half, kWhite, TGradColor(source), nullptr));
                        // Word compares a pixel's channels in one go, and the ASSERT stops at the
                        // first difference instead of reporting thousands.
                        for (int y = 0; y < kH; ++y)
                            for (int x = 0; x < kW; ++x)
                                ASSERT_EQ(a.PixelGet(x, y).Word(), b.PixelGet(x, y).Word()) << x << "," << y;
                        CImageTile64 c(kW, kH), d(kW, kH);
                        const TBpp64 deep(60000, 2000, 900, 40000), white(65535, 65535, 65535, 65535);
                        ASSERT_TRUE(
                            DrawGrad_MT(c, nullptr, all, 0, 0, p, deep, white, TGradColor(source), nullptr));
                        ASSERT_TRUE(
                            DrawGrad_MT(d, &full, all, 0, 0, p, deep, white, TGradColor(source), nullptr));
                        CImageTile8 e(kW, kH), f(kW, kH);
                        ASSERT_TRUE(DrawGrad_MT(e, nullptr, all, 0, 0, p, TBpp8(30), TBpp8(220),
                                                TGradColor(source), nullptr));
                        ASSERT_TRUE(DrawGrad_MT(f, &full, all, 0, 0, p, TBpp8(30), TBpp8(220),
                                                TGradColor(source), nullptr));
                        for (int y = 0; y < kH; y += 3)
                            for (int x = 0; x < kW; ++x) {
                                ASSERT_EQ(c.PixelGet(x, y).Word(), d.PixelGet(x, y).Word()) << x << "," << y;
                                ASSERT_EQ(e.PixelGet(x, y), f.PixelGet(x, y)) << x << "," << y;
                            }
                    }
}

// One gradient gives one result whatever the number of workers: the tile renderer and the row renderer
// agree pixel for pixel at every depth, also with a start point between pixels and under a soft selection.
TEST(FillGradientRenderer, TileAndRowRenderersGiveTheSamePixels)
{
    constexpr int kW = 260, kH = 190;
    CImageTile8 soft(kW, kH);
    // The weights run through the full range from 0 to 255: (0, 0) is unselected, (85, 0) is fully
    // selected, and the pixels between carry partial weight.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            soft.PixelSet(x, y, TBpp8(uint8_t((x * 3 + y) % 256)));
    const NRECT all(0, 0, kW, kH);
    const TBpp32 half(200, 40, 10, 128);
    const TBpp64 deep(60000, 2000, 900, 40000), white(65535, 65535, 65535, 65535);
    // The casts on the mask list give both elements the same pointer type, without which the
    // braced list could not be deduced. A null mask stands for no selection.
    for (TGradType type : {GradLinear, GradRadial})
        for (TGradSpread spread : {GradPad, GradRepeat, GradReflect})
            for (const CImageTile8* mask :
                 {static_cast<const CImageTile8*>(nullptr), static_cast<const CImageTile8*>(&soft)}) {
                SCOPED_TRACE(testing::Message() << type << " " << spread << " " << (mask != nullptr));
                CGradParam p;
                // Neither end lies on a pixel edge or centre, and the drag is slanted, so a
                // renderer that rounded its start position would part from the other one.
                p.Set(130.7, 95.3, 151.2, 170.9, type, spread);
                // Counts the pixels where at least one of the three depths differs; a pixel that
                // differs in all three adds 1. Counting gives a single failure per combination,
                // with the extent of the damage in it.
                int diff = 0;
                CImageTile32 a(kW, kH), b(kW, kH);
                ASSERT_TRUE(DrawGrad_MT(a, mask, all, 0, 0, p, half, kWhite, GradColorForeClear, nullptr));
                ASSERT_TRUE(DrawGrad(b, mask, all, 0, 0, p, half, kWhite, GradColorForeClear, nullptr));
                CImageTile64 c(kW, kH), d(kW, kH);
                ASSERT_TRUE(DrawGrad_MT(c, mask, all, 0, 0, p, deep, white, GradColorForeBack, nullptr));
                ASSERT_TRUE(DrawGrad(d, mask, all, 0, 0, p, deep, white, GradColorForeBack, nullptr));
                CImageTile8 g(kW, kH), h(kW, kH);
                ASSERT_TRUE(
                    DrawGrad_MT(g, mask, all, 0, 0, p, TBpp8(30), TBpp8(220), GradColorForeBack, nullptr));
                ASSERT_TRUE(
                    DrawGrad(h, mask, all, 0, 0, p, TBpp8(30), TBpp8(220), GradColorForeBack, nullptr));
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x)
                        diff += a.PixelGet(x, y).Word() != b.PixelGet(x, y).Word() ||
                                c.PixelGet(x, y).Word() != d.PixelGet(x, y).Word() ||
                                g.PixelGet(x, y) != h.PixelGet(x, y);
                EXPECT_EQ(diff, 0);
            }
}

// Through the command: the same drag on one worker and on eight leaves the same layer.
TEST(FillGradient, OneDragGivesTheSameLayerOnOneWorkerAndOnEight)
{
    // Both settings outlive the test, so they are read here and written back before the final
    // comparison.
    const bool multi = NMultiThread();
    const int threads = NMaxThread();
    std::string layers[2];
    for (int run = 0; run < 2; ++run) {
        GradFixture f;
        // Set after the fixture is built, because its constructor switches multithreading on and
        // would undo the choice for the first run.
        NSetMultiThread(run == 1);
        NSetMaxThread(run == 1 ? 8 : 1);
        f.Set(GradRadial, GradPad, GradColorForeClear);
        f.Drag(100.5, 90.25, 180.75, 150.5);
        // The fixture dies at the end of each pass, so only this string of the document's state is
        // carried over to be compared.
        layers[run] = UndoState(f.e);
    }
    NSetMultiThread(multi);
    NSetMaxThread(threads);
    EXPECT_EQ(layers[0], layers[1]);
}

} // namespace
} // namespace vesk::test
