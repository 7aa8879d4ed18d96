/*
 * Exercises the state that drawing tools share through one control: the colour pair, tool options,
 * brush records and the lock around the stroke engine. The first tests set fields or call setters
 * on a fresh control and read the result back, often from a table of inputs and expected values.
 * The last tests cover the lock: a scoped hold is taken, moved, released and retaken, then two
 * threads draw through one engine. There each canvas owns its buffers, and the hold must last from
 * engine setup until the fragments are copied out.
 */
#include "engine/document/dovid_control.h"

#include "engine/stroke/brush_density.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vesk;

namespace {

// The word is read with alpha in the top byte, then red, green and blue, so 0x80FF0000 is red at
// alpha 0x80.
TBpp32 Px(uint32_t w)
{
    return TBpp32::FromWord(w);
}

} // namespace

TEST(DovidControl, SetColorKeepsTheForegroundOpaque)
{
    CDovidControl c;
    EXPECT_EQ(c.Color().Word(), 0xFF000000u);
    EXPECT_EQ(c.ColorBG().Word(), 0xFFFFFFFFu);
    EXPECT_FALSE(c.TransparentFore());

    // Half-transparent red is stored opaque.
    c.SetColor(Px(0x80FF0000));
    EXPECT_EQ(c.Color().Word(), 0xFFFF0000u);
    EXPECT_EQ(c.FillColor().Word(), 0xFFFF0000u);

    // Alpha 0, whatever the colour, only sets the transparent foreground.
    for (uint32_t w : {0x00000000u, 0x0000FF00u, 0x00FFFFFFu}) {
        c.SetColor(Px(w));
        EXPECT_TRUE(c.TransparentFore()) << std::hex << w;
        EXPECT_EQ(c.Color().Word(), 0xFFFF0000u) << std::hex << w;
        EXPECT_EQ(c.FillColor().Word(), 0u) << std::hex << w;
    }

    // Swapping keeps the flag; a visible colour clears it.
    c.SetColorBG(Px(0x100000FF));
    // The background is forced opaque as well: alpha 0x10 becomes 0xFF and the blue is kept.
    EXPECT_EQ(c.ColorBG().Word(), 0xFF0000FFu);
    c.SwapColor();
    EXPECT_EQ(c.Color().Word(), 0xFF0000FFu);
    EXPECT_EQ(c.ColorBG().Word(), 0xFFFF0000u);
    EXPECT_TRUE(c.TransparentFore());
    // Each 8-bit channel widens by repeating its byte, so FF 00 00 FF becomes FFFF 0000 0000 FFFF.
    // The transparent flag is still set here, which shows that it affects FillColor() but not
    // Color64().
    EXPECT_EQ(c.Color64().Word(), 0xFFFF00000000FFFFull);
    // Alpha 1 is the smallest that counts as visible, so it is enough to clear the flag, and the
    // colour is still stored opaque.
    c.SetColor(Px(0x01123456));
    EXPECT_FALSE(c.TransparentFore());
    EXPECT_EQ(c.FillColor().Word(), 0xFF123456u);

    c.InitColor();
    EXPECT_EQ(c.Color().Word(), 0xFF000000u);
    EXPECT_EQ(c.ColorBG().Word(), 0xFFFFFFFFu);
    EXPECT_FALSE(c.TransparentFore());
}

// Density is 255 minus the plain mean of the three channels, not a weighted luma. Red has mean 255
// / 3 = 85 and gives 170; cyan has mean 170 and gives 85. The bit is set from density 128 up, so
// the greys 0x80 (density 127) and 0x7F (density 128) sit on either side of the threshold.
TEST(DovidControl, GreyAndBitDensityThresholds)
{
    struct Case
    {
        uint32_t color;
        int density;
        int bit;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 0, 0},   {0xFF000000, 255, 1}, {0xFF808080, 127, 0},
        {0xFF7F7F7F, 128, 1}, {0xFFFF0000, 170, 1}, {0xFF00FFFF, 85, 0},
    };
    CDovidControl c;
    for (const Case& k : cases) {
        c.SetColor(Px(k.color));
        // Foreground and background get the same colour, so one expected value checks both sets of
        // getters.
        c.SetColorBG(Px(k.color));
        EXPECT_EQ(c.Color8(), k.density) << std::hex << k.color;
        EXPECT_EQ(c.ColorBG8(), k.density) << std::hex << k.color;
        EXPECT_EQ(c.Color1(), k.bit) << std::hex << k.color;
        EXPECT_EQ(c.ColorBG1(), k.bit) << std::hex << k.color;
    }
}

// The expected values lie on straight lines between the points 0, 0.25, 0.5, 0.75 and 1, which
// give 30, 5, 3, 2.5 and 2. Roundness 0.125 is halfway from 30 to 5, hence 17.5. Input outside 0
// to 1 is clamped: -1 gives 30 and 2 gives 2.
TEST(DovidControl, SuperEllipseRoundFollowsTheRoundnessPoints)
{
    CDovidControl c;
    const double cases[][2] = {{0.125, 17.5}, {-1, 30}, {2, 2},        {0, 30},     {0.25, 5},
                               {0.375, 4},    {0.5, 3}, {0.625, 2.75}, {0.75, 2.5}, {1, 2}};
    for (const auto& k : cases)
        EXPECT_DOUBLE_EQ(c.SuperEllipseRound(k[0]), k[1]) << k[0];

    // The three roundness fields differ, so a getter that read another tool's field would return
    // the wrong number.
    c.fillRoundness = 0.125;
    c.selectRoundness = 0.5;
    c.brushShapeRoundness = 0;
    EXPECT_DOUBLE_EQ(c.FillSuperEllipseRound(), 17.5);
    EXPECT_DOUBLE_EQ(c.SelectSuperEllipseRound(), 3);
    EXPECT_DOUBLE_EQ(c.BrushSuperEllipseRound(), 30);
}

TEST(DovidControl, OptionBarIndexTables)
{
    // Indices outside 0 to 4 fall back to 2, the value of index 0.
    const int leak[][2] = {{0, 2}, {1, 4}, {2, 8}, {3, 12}, {4, 15}, {5, 2}, {-1, 2}};
    for (const auto& k : leak)
        EXPECT_EQ(CDovidControl::LeakIndexToValue(k[0]), k[1]) << k[0];

    struct Shape
    {
        bool on;
        int index;
        int shape;
        bool aspect;
    };
    // Indices 3 and 4 share shape 4, and 5 and 6 share shape 5; within each pair only the aspect
    // flag differs. Shape 0 results when the option is off, whatever the index, and when the index
    // is outside 0 to 9.
    const Shape shapes[] = {
        {true, 0, 1, false},  {true, 1, 2, false}, {true, 2, 3, false},  {true, 3, 4, false},
        {true, 4, 4, true},   {true, 5, 5, false}, {true, 6, 5, true},   {true, 7, 6, false},
        {true, 8, 7, false},  {true, 9, 8, false}, {false, 4, 0, false}, {true, 10, 0, false},
        {true, -1, 0, false},
    };
    CDovidControl c;
    for (const Shape& k : shapes) {
        // Both fields start out wrong, 99 and the opposite flag, so a case passes only if the
        // setter writes both, including on the paths that end in shape 0 without aspect.
        c.brushShape = 99;
        c.brushShapeAspect = !k.aspect;
        c.SetBrushShapeIndex(k.on, k.index);
        EXPECT_EQ(c.brushShape, k.shape) << k.on << " " << k.index;
        EXPECT_EQ(c.brushShapeAspect, k.aspect) << k.on << " " << k.index;
    }
}

TEST(DovidControl, OptionDefaults)
{
    const CDovidControl c;
    struct Field
    {
        const char* name;
        double value;
        double expected;
    };
    // Flags, integers and reals are all converted to double so that one table can hold them. Exact
    // comparison works because the expected defaults are small whole numbers. A changed default
    // has to be changed here too.
    const Field fields[] = {
        {"brushShape", double(c.brushShape), 0},
        {"brushShapeAspect", double(c.brushShapeAspect), 0},
        {"brushAA", double(c.brushAA), 1},
        {"brushBothZero", double(c.brushBothZero), 0},
        {"brushMaxSpeed", double(c.brushMaxSpeed), 30},
        {"brushLowLatency", double(c.brushLowLatency), 0},
        {"brushPressPower", c.brushPressPower, 1},
        {"brushShapeRound", double(c.brushShapeRound), 0},
        {"brushShapeRoundness", c.brushShapeRoundness, 1},
        {"brushShapeCenter", double(c.brushShapeCenter), 0},
        {"brushSymmSetting", double(c.brushSymmSetting), 0},
        {"brushSymmSettingPoint.x", c.brushSymmSettingPoint.x, 0},
        {"brushSymmSettingPoint.y", c.brushSymmSettingPoint.y, 0},
        {"brushSymmPoints", double(c.brushSymmPoints.size()), 0},
        {"brushCorrection", double(c.brushCorrection), 2},
        {"stylusEvents", double(c.stylusEvents), 0},
        {"spoitIgnoreLayerColor", double(c.spoitIgnoreLayerColor), 0},
        {"spoitIgnoreDraft", double(c.spoitIgnoreDraft), 0},
        {"spoitDrag", double(c.spoitDrag), 0},
        {"spoitSource", double(c.spoitSource), 0},
        {"spoitRadius", double(c.spoitRadius), 0},
        {"spoitTransparent", double(c.spoitTransparent), 0},
        {"fillAA", double(c.fillAA), 0},
        {"fillCenter", double(c.fillCenter), 0},
        {"fillFrameWidth", c.fillFrameWidth, 10},
        {"fillOpacity", double(c.fillOpacity), 255},
        {"fillAspect", double(c.fillAspect), 0},
        {"fillRound", double(c.fillRound), 0},
        {"fillRoundness", c.fillRoundness, 1},
        {"bucketReference", double(c.bucketReference), 0},
        {"bucketDrag", double(c.bucketDrag), 1},
        {"bucketTransparent", double(c.bucketTransparent), 0},
        {"bucketProtectBlack", double(c.bucketProtectBlack), 1},
        {"bucketAA", double(c.bucketAA), 0},
        {"bucketExtend", double(c.bucketExtend), 0},
        {"bucketLeak", double(c.bucketLeak), 0},
        {"bucketThreshold", double(c.bucketThreshold), 1},
        {"fillLassoClosed", double(c.fillLassoClosed), 0},
        {"fillLassoClosedKind", double(c.fillLassoClosedKind), 0},
        {"fillLassoReference", double(c.fillLassoReference), 0},
        {"fillLassoOpacity", double(c.fillLassoOpacity), 255},
        {"fillLassoNarrow", double(c.fillLassoNarrow), 1},
        {"fillLassoAA", double(c.fillLassoAA), 1},
        {"fillLassoExtend", double(c.fillLassoExtend), 0},
        {"fillLassoLeak", double(c.fillLassoLeak), 0},
        {"fillLassoThreshold", double(c.fillLassoThreshold), 1},
        {"gradOption", double(c.gradOption), 1},
        {"gradType", double(c.gradType), 0},
        {"gradSpread", double(c.gradSpread), 0},
        {"selectMode", double(c.selectMode), 0},
        {"selectAA", double(c.selectAA), 1},
        {"selectCenter", double(c.selectCenter), 0},
        {"selectAspect", double(c.selectAspect), 0},
        {"selectRound", double(c.selectRound), 0},
        {"selectRoundness", c.selectRoundness, 1},
        {"wandReference", double(c.wandReference), 0},
        {"wandExtend", double(c.wandExtend), 0},
        {"wandLeak", double(c.wandLeak), 0},
        {"wandThreshold", double(c.wandThreshold), 1},
        {"wandAA", double(c.wandAA), 0},
        {"selectPenAA", double(c.selectPenAA), 1},
        {"noSelectionDrag", double(c.noSelectionDrag), 0},
        {"pathSameFrame", double(c.pathSameFrame), 0},
        {"pathIgnoreDraft", double(c.pathIgnoreDraft), 1},
        {"moveLayerPick", double(c.moveLayerPick), 0},
        {"moveUndoEach", double(c.moveUndoEach), 1},
        {"divGapX", double(c.divGapX), 4},
        {"divGapY", double(c.divGapY), 8},
        {"divUnitX", double(c.divUnitX), 0},
        {"divUnitY", double(c.divUnitY), 0},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.value, f.expected) << f.name;
}

TEST(DovidControl, BrushRecordsAndTheStroke)
{
    CDovidControl c;
    // The stroke starts on the pen brush; the fixed brushes carry their sizes and pressure response.
    EXPECT_EQ(c.BrushInfo(), c.PenBrush());
    EXPECT_EQ(c.PenBrush()->Type(), kBrushPen);
    EXPECT_EQ(c.DotBrush()->Type(), kBrushDot);
    struct Fixed
    {
        CBrushInfo* brush;
        TBrushType type;
        double size;
        bool pressSize;
        bool pressOpacity;
    };
    // Pressure drives only the size of the pattern brush, but both size and opacity of the liquify
    // brush.
    const Fixed fixed[] = {{c.PatternBrush(), kBrushPattern, 30, true, false},
                           {c.LiquifyBrush(), kBrushLiquify, 80, true, true}};
    for (const Fixed& f : fixed) {
        EXPECT_EQ(f.brush->Type(), f.type);
        EXPECT_EQ(f.brush->Size(), f.size);
        EXPECT_EQ(f.brush->minSize, 0.8);
        const CBrushUnifiedStroke& s = f.brush->unified.strokes[0];
        EXPECT_EQ(s.sizeControl.enabled[CBrushInputControl::SourcePressure], f.pressSize) << f.type;
        EXPECT_EQ(s.opacityControl.enabled[CBrushInputControl::SourcePressure], f.pressOpacity) << f.type;
    }

    // The control keeps the address it is given, not a copy, so a listed brush must outlive its
    // use as the current one. Passing null goes back to the control's own pen brush, through the
    // const getter as well.
    CBrushInfo listed;
    c.SetBrushInfo(&listed);
    EXPECT_EQ(c.BrushInfo(), &listed);
    EXPECT_EQ(c.Brush().Info(), &listed);
    c.SetBrushInfo(nullptr);
    EXPECT_EQ(c.BrushInfo(), c.PenBrush());
    EXPECT_EQ(static_cast<const CDovidControl&>(c).BrushInfo(), c.PenBrush());
}

TEST(DovidControl, BrushSymmetrySettingToggles)
{
    CDovidControl c;
    // Leftover points and a moved setting point are put in first, so that the clearing can be
    // seen.
    c.brushSymmPoints.push_back({3, 4});
    c.brushSymmSettingPoint = {5, 6};
    c.BeginBrushSymmetrySetting();
    EXPECT_TRUE(c.brushSymmSetting);
    EXPECT_TRUE(c.brushSymmPoints.empty());
    EXPECT_EQ(c.brushSymmSettingPoint.x, 0);
    EXPECT_EQ(c.brushSymmSettingPoint.y, 0);
    c.brushSymmPoints.push_back({1, 1});
    // The second call switches the mode off and again drops the points gathered meanwhile.
    c.BeginBrushSymmetrySetting();
    EXPECT_FALSE(c.brushSymmSetting);
    EXPECT_TRUE(c.brushSymmPoints.empty());
}

TEST(DovidControl, ApplyCMSLeavesTheImageWhenManagementIsOff)
{
    CImage32 image(4, 4);
    image.Fill(0, 0, 4, 4, Px(0xFF336699), 255);
    // Confirms that the fill took effect; otherwise the final loop would compare against a wrong
    // starting image.
    ASSERT_EQ(image.PixelGet(1, 2).Word(), 0xFF336699u);
    CDovidEngineCMS cms;
    cms.SetEnabled(false);
    // Three ways to have nothing to do: management disabled, no manager and no image. The last has
    // no pixels to compare, so it only has to return normally.
    CDovidControl::ApplyCMS(&cms, &image);
    CDovidControl::ApplyCMS(nullptr, &image);
    CDovidControl::ApplyCMS(&cms, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.PixelGet(x, y).Word(), 0xFF336699u);
}

TEST(DovidControlStrokeLock, HoldIsScopedAndMovable)
{
    CDovidControl c;
    {
        CDovidStrokeHold hold(&c);
        EXPECT_TRUE(hold.Held());
        EXPECT_FALSE(c.StrokeLock().try_lock());
        // Moving hands the lock over and leaves the source empty, so only one of the two objects
        // releases it.
        CDovidStrokeHold moved(std::move(hold));
        EXPECT_TRUE(moved.Held());
        EXPECT_FALSE(hold.Held());
        moved.Release();
        EXPECT_FALSE(moved.Held());
        // Succeeds only if Release() really gave the lock up. It must be unlocked again before
        // Take(), which needs the lock free.
        ASSERT_TRUE(c.StrokeLock().try_lock());
        c.StrokeLock().unlock();
        // Taken again so that the end of the scope has a lock to release, which the check after
        // the block relies on.
        moved.Take(&c);
        EXPECT_TRUE(moved.Held());
    }
    // Released by the holder's end; a null control holds nothing.
    ASSERT_TRUE(c.StrokeLock().try_lock());
    c.StrokeLock().unlock();
    CDovidStrokeHold none(nullptr);
    EXPECT_FALSE(none.Held());
}

namespace {

constexpr int kSide = 128;

// One canvas's own layer and stroke buffers; the stroke engine and brush are the control's.
struct Canvas
{
    CImageTile32 dest{kSide, kSide};
    CImageTile32 copy{kSide, kSide};
    CDovidBrushDensity density{kSide, kSide};
    CDirtyRect dirty{kSide, kSide, 128};
    CBrushStroke stroke;

    // Pen-down to pen-up of one horizontal stroke at row y; the fragments it produced, by x.
    std::vector<double> Stroke(CDovidControl& control, double y)
    {
        // Held to the end of the function, because the engine's canvas, type, target images and
        // fragment list are shared by every canvas that uses the control.
        CDovidStrokeHold hold(&control);
        CDovidBrush* engine = control.BrushEngine();
        stroke.SetInfo(control.BrushInfo());
        // A canvas is reused for many strokes, so the points of the previous one have to go first.
        stroke.stroke.points.clear();
        stroke.stroke.curve = false;
        // Gives 21 points, x from 10 to 110 in steps of 5, all inside the 128-pixel side.
        for (double x = 10; x <= 110; x += 5)
            stroke.stroke.points.emplace_back(x, y, 1.0);
        CDovidBrushUpdateInfo info(*control.BrushInfo());
        engine->SetCanvas(kSide, kSide, 600, 0, 1);
        engine->SetType(control.BrushInfo()->Type());
        // Points the engine at this canvas's buffers. This is repeated for each stroke, since
        // another canvas may have used the engine in between.
        engine->Set32(nullptr, &dest, &copy, nullptr, &density);
        NRECT rect;
        engine->UpdateAll(&stroke, &info, &rect, &dirty);
        // Positions are copied out as x, y pairs while the hold lasts; the next stroke on the
        // engine may replace its fragment list.
        std::vector<double> out;
        for (const CDovidBrushFragment& f : engine->FragList(0)) {
            out.push_back(f.x);
            out.push_back(f.y);
        }
        return out;
    }
};

} // namespace

TEST(DovidControlStrokeLock, TwoCanvasesStrokeOneAfterTheOther)
{
    CDovidControl control;
    // A size of 8 is small beside the 60 rows between the two strokes, so neither can reach the
    // other's row.
    control.BrushInfo()->SetSize(8, true);
    // What each canvas's stroke gives when it runs alone.
    std::vector<double> alone[2];
    {
        Canvas a, b;
        alone[0] = a.Stroke(control, 30);
        alone[1] = b.Stroke(control, 90);
    }
    // An empty result would make the later comparison meaningless, and equal results could not
    // show one canvas receiving the other's fragments.
    ASSERT_FALSE(alone[0].empty());
    ASSERT_NE(alone[0], alone[1]);

    Canvas canvas[2];
    // Both threads count into this, so it is atomic; the threads share no other test data that
    // they write, as each draws on its own canvas.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 2; ++k)
        threads.emplace_back([&, k] {
            // Repeating the stroke 20 times gives the threads many chances to interleave. Each
            // result must equal the one drawn alone.
            for (int i = 0; i < 20; ++i)
                if (canvas[k].Stroke(control, k == 0 ? 30 : 90) != alone[k]) ++mismatches;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Each canvas's layer got paint along its own row only.
    for (int k = 0; k < 2; ++k) {
        const int row = k == 0 ? 30 : 90, other = k == 0 ? 90 : 30;
        EXPECT_GT(canvas[k].dest.PixelGet(60, row).a, 0) << k;
        EXPECT_EQ(canvas[k].dest.PixelGet(60, other).a, 0) << k;
    }
}
