/*
 * Drives the VormelFilter functions over a real canvas and compares their output with the engine
 * filters they stand in front of. A test adds layers, chooses the filter set with Select, paints a
 * known pattern and then goes one of two ways: a preview, which filters a work copy held by the
 * view filter, or an apply, which changes the layers and records an undo step. The expected
 * picture is often made by building the same CFilterInfo and running the engine filter on a fresh
 * copy. The clock of CCallbackInfo is global state that the cancel test replaces and puts back.
 */
#include "app/glue/vormel_filter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/effect/color_filter.h"
#include "engine/effect/hue_filter.h"
#include "engine/effect/mosaic_noise.h"
#include "engine/effect/motion_blur.h"
#include "engine/fill/fill_texture.h"
#include "engine/filter/box_blur.h"
#include "engine/filter/table_filter.h"
#include "engine/filter/texture_fill.h"
#include "engine/layer/layer_mask.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_snap.h"
#include "tests/app/glue/canvas_fixture.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/core/class_array.h"
#include "vesk/core/progress.h"
#include "vesk/core/tick.h"
#include "vesk/transform/resample.h"

using namespace vesk;
using vesk::test::CanvasFixture;
using vesk::test::Diff;
using vesk::test::FillRect;
using vesk::test::Put;

namespace {

// Squares of 8 pixels in changing colours over the top-left 300 x 300, so that blurs, cells and shifts
// all show.
void Paint(CImageTile32& img)
{
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            // k numbers the square, and the casts keep the low byte of each product. At x 8, y 0,
            // k is 7, giving blue 259 - 256 = 3, green 637 - 512 = 125 and red 371 - 256 = 115.
            const int k = (x / 8) * 7 + (y / 8) * 13;
            Put(img, x, y, TBpp32(uint8_t(k * 37), uint8_t(k * 91), uint8_t(k * 53), 255));
        }
}

void Paint(CImageTile8& img)
{
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            Put(img, x, y, uint8_t(((x / 8) * 7 + (y / 8) * 13) * 29));
}

uint64_t g_fakeTick = 0;
uint64_t FakeTick()
{
    return g_fakeTick += 1000; // every report passes the throttle
}

std::string Str(const NRECT& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// Returning false is the request to stop, so the filter is cancelled at its first report.
bool StopAtOnce(CCallbackInfo)
{
    return false;
}

} // namespace

// Add inserts a layer and reports its index; Select then decides which layers the filters act on.
// Tests call them in that order, and Active() is then the first index passed to Select.
class VormelFilterTest : public CanvasFixture
{
public:
    // Adds a layer of the kind above the first and makes the filter set exactly the added ones.
    int Add(TLayerType kind)
    {
        int index = -1;
        switch (kind) {
        case kLayer64Bpp:
            E().AddLayer64(true, false, &index);
            break;
        case kLayer32Bpp:
            E().AddLayer32(true, false, &index);
            break;
        case kLayer16Bpp:
            E().AddLayer16(true, false, 0, &index);
            break;
        case kLayer8Bpp:
            E().AddLayer8(true, false, 0, &index);
            break;
        case kLayer1Bpp:
            E().AddLayer1(true, false, &index);
            break;
        default:
            break;
        }
        EXPECT_GE(index, 0);
        return index;
    }
    void Select(const std::vector<int>& indexes)
    {
        E().LayerTable().ClearSelected();
        if (!indexes.empty()) E().SetActive(indexes.front());
        // SetActive may change the set itself, so it is cleared again to leave exactly the given
        // indexes. An empty list clears the set and leaves the active layer where it was.
        E().LayerTable().ClearSelected();
        for (const int i : indexes)
            E().LayerTable().SetSelected(i, true);
    }
    CDovidViewFilter* Filter() { return canvas->View()->Filter(); }
    void Zoom(double z) { canvas->View()->Info()->SetZoom(z); }
    CDovidLayer* Active() { return E().ActiveLayer(); }
};

// Which filters the menus may offer, over small documents of each depth.
TEST_F(VormelFilterTest, EnablingFollowsDepthEditTargetAndSelection)
{
    struct Case
    {
        const char* name;
        std::vector<TLayerType> kinds;
        bool maskTarget, selection;
        int maxBpp;
        bool gauss, unsharp, chromatic, channelOp, noise, kfl, many;
    };
    // MaxBpp reports 32 for a 64-bit layer and 8 for a 16-bit one, and the largest value in a
    // mixed set: 32 and 8 give 32. That is enough to offer the colour filters for a mixed set, but
    // KFL is refused as soon as a grey layer is in it. With no layers MaxBpp is 0, yet KFL is
    // expected to be offered.
    const Case cases[] = {
        {"64-bit", {kLayer64Bpp}, false, false, 32, true, true, true, true, true, true, false},
        {"32-bit", {kLayer32Bpp}, false, false, 32, true, true, true, true, true, true, false},
        {"8-bit", {kLayer8Bpp}, false, false, 8, true, true, false, false, true, false, false},
        {"16-bit grey counts as 8",
         {kLayer16Bpp},
         false,
         false,
         8,
         true,
         true,
         false,
         false,
         true,
         false,
         false},
        {"1-bit", {kLayer1Bpp}, false, false, 1, false, false, false, false, true, false, false},
        {"mask target", {kLayer32Bpp}, true, false, 32, true, false, false, false, true, false, false},
        {"selection", {kLayer32Bpp}, false, true, 32, true, true, true, false, true, true, false},
        {"two colour layers",
         {kLayer32Bpp, kLayer32Bpp},
         false,
         false,
         32,
         true,
         true,
         true,
         true,
         true,
         true,
         true},
        {"colour and grey",
         {kLayer32Bpp, kLayer8Bpp},
         false,
         false,
         32,
         true,
         true,
         true,
         true,
         true,
         false,
         true},
        {"empty set", {}, false, false, 0, false, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row from a new document, so layers, mask and selection of the row before do
        // not count.
        canvas->Initialize(kSide, kSide, 350);
        std::vector<int> added;
        for (const TLayerType k : c.kinds)
            added.push_back(Add(k));
        Select(added);
        if (c.kinds.empty()) E().LayerTable().ClearSelected();
        if (c.maskTarget) {
            Active()->CreateMask(kSide, kSide);
            Active()->SetOp(CDovidLayerProp::kOpMask);
        }
        if (c.selection) {
            // The selection is partial, which is what turns the channel operation off; the
            // coverage is written directly, so OnUpdate is called by hand.
            FillRect(E().CurrentSelect()->img, NRECT(10, 10, 20, 20), uint8_t(255));
            E().CurrentSelect()->OnUpdate();
        }
        EXPECT_EQ(VormelFilter::MaxBpp(canvas.get()), c.maxBpp);
        EXPECT_EQ(VormelFilter::Gauss_Enabled(canvas.get()), c.gauss);
        EXPECT_EQ(VormelFilter::UnsharpMask_Enabled(canvas.get()), c.unsharp);
        EXPECT_EQ(VormelFilter::ChromaticAb_Enabled(canvas.get()), c.chromatic);
        EXPECT_EQ(VormelFilter::ChannelOp_Enabled(canvas.get()), c.channelOp);
        EXPECT_EQ(VormelFilter::Noise_Enabled(canvas.get()), c.noise);
        EXPECT_EQ(VormelFilter::KFL_Enabled(canvas.get()), c.kfl);
        EXPECT_EQ(VormelFilter::ManyLayerSelected(canvas.get()), c.many);
        EXPECT_FALSE(VormelFilter::Swirl_Enabled(canvas.get()));
    }
}

// A preview filters the work copy at the work level with size parameters in work-copy pixels: the copy
// equals the engine filter with the converted parameters run over a fresh copy.
TEST_F(VormelFilterTest, PreviewConvertsSizesToTheWorkLevel)
{
    using TRef = std::function<void(const CFilterInfo*, CImageTile32*)>;
    struct Case
    {
        const char* name;
        double zoom;
        std::function<void(VormelCanvas*)> preview;
        TRef reference;
    };
    // Sizes are multiplied by the zoom and cut toward zero where the filter takes whole pixels: 6
    // * 0.25 = 1.5 gives cells of 1, 5 * 0.5 = 2.5 gives 2, and -3 * 0.5 = -1.5 gives -1, not -2.
    // HLS and HSV take percentages, 120 for 1.2 and 80 for 0.8; HLS passes its last two to the
    // engine in swapped order, HSV does not.
    const Case cases[] = {
        {"Gauss 10 at 1/2 blurs by 5", 0.5, [](VormelCanvas* c) { VormelFilter::Gauss_Preview(c, 10); },
         [](const CFilterInfo* i, CImageTile32* img) { GaussBlurBox(i, img, 5.0); }},
        {"Gauss 10 at 1 blurs by 10", 1.0, [](VormelCanvas* c) { VormelFilter::Gauss_Preview(c, 10); },
         [](const CFilterInfo* i, CImageTile32* img) { GaussBlurBox(i, img, 10.0); }},
        {"Mosaic 6 at 1/4 uses cells of 1", 0.25,
         [](VormelCanvas* c) { VormelFilter::Mosaic_Preview(c, 6, 6, 0); },
         [](const CFilterInfo* i, CImageTile32* img) {
             // The mosaic reads one image and writes another, so the input has to be copied first;
             // the shift below does the same.
             CImageTile32 src;
             src.Copy(*img);
             FilterMosaic(i, &src, img, 1, 1, 0);
         }},
        {"ChromaticAb (5, -3) at 1/2 shifts (2, -1)", 0.5,
         [](VormelCanvas* c) { VormelFilter::ChromaticAb_Preview(c, 5, -3); },
         [](const CFilterInfo* i, CImageTile32* img) {
             CImageTile32 src;
             src.Copy(*img);
             FilterChromaticAberration(i, img, &src, 2, -1);
         }},
        {"HLS (30, 120, 80) hands (30, 0.8, 1.2)", 1.0,
         [](VormelCanvas* c) { VormelFilter::HLS_Preview(c, 30, 120, 80); },
         [](const CFilterInfo* i, CImageTile32* img) { FilterHLS(i, img, 30, 0.8, 1.2); }},
        {"HSV (30, 120, 80) hands (30, 1.2, 0.8)", 1.0,
         [](VormelCanvas* c) { VormelFilter::HSV_Preview(c, 30, 120, 80); },
         [](const CFilterInfo* i, CImageTile32* img) { FilterHSV(i, img, 30, 1.2, 0.8); }},
    };
    const int layer = Add(kLayer32Bpp);
    Select({layer});
    Paint(Active()->Img32());
    // The pixels were written directly, so the layer has to refresh the reduced levels that
    // previews below zoom 1 work from.
    Active()->OnUpdate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The zoom comes first because it decides the work level that the preview filters.
        Zoom(c.zoom);
        c.preview(canvas.get());
        ASSERT_EQ(Filter()->WorkNum(), 1);
        ASSERT_TRUE(Filter()->Work(0)->work32);
        // The result is saved before WorkUpdate refills the same work copy with unfiltered pixels.
        CImageTile32 previewed;
        previewed.Copy(*Filter()->Work(0)->work32);
        Filter()->WorkUpdate({layer}, 32);
        CImageTile32& fresh = *Filter()->Work(0)->work32;
        CFilterInfo info;
        SetFilterInfoPreview(info, Filter(), Active());
        c.reference(&info, &fresh);
        EXPECT_EQ(Diff(previewed, fresh), "");
        Filter()->WorkClear();
    }
}

// The document stays untouched by previews, a second preview starts again from the unfiltered layer, and
// ending the preview drops the copies and returns to editing.
TEST_F(VormelFilterTest, PreviewsLeaveTheDocumentAndNeverAccumulate)
{
    const int layer = Add(kLayer32Bpp);
    Select({layer});
    Paint(Active()->Img32());
    Active()->OnUpdate();
    const uint64_t before = PixelHash();
    const int steps = Undo().Count();

    VormelFilter::BeginModelessPreview(canvas.get(), nullptr);
    EXPECT_TRUE(canvas->Event()->ModeFilter());
    // The radius 12 result must not be the input of the radius 3 one. Running 3 again then has to
    // give the same picture; if previews added up, it would be blurrier.
    VormelFilter::Gauss_Preview(canvas.get(), 12);
    VormelFilter::Gauss_Preview(canvas.get(), 3);
    CImageTile32 twice;
    twice.Copy(*Filter()->Work(0)->work32);
    VormelFilter::Gauss_Preview(canvas.get(), 3);
    EXPECT_EQ(Diff(twice, *Filter()->Work(0)->work32), "");
    EXPECT_NE(Diff(twice, Active()->Img32()), ""); // the preview did filter
    EXPECT_EQ(PixelHash(), before);
    EXPECT_EQ(Undo().Count(), steps);

    VormelFilter::EndModelessPreview(canvas.get());
    EXPECT_EQ(Filter()->WorkNum(), 0);
    EXPECT_TRUE(canvas->Event()->ModeEdit());
}

// An apply is one undo step under its label; undoing it restores every pixel.
TEST_F(VormelFilterTest, ApplyIsOneUndoStepThatRestoresEveryPixel)
{
    const int a = Add(kLayer32Bpp);
    const int b = Add(kLayer32Bpp);
    Select({a, b});
    Paint(E().LayerAt(a)->Img32());
    Paint(E().LayerAt(b)->Img32());
    CImageTile32 originalA, originalB;
    originalA.Copy(E().LayerAt(a)->Img32());
    originalB.Copy(E().LayerAt(b)->Img32());
    const int steps = Undo().Count();

    ASSERT_TRUE(VormelFilter::Gauss(canvas.get(), 6, nullptr));
    // Two layers were filtered, yet the history grows by one, so the single OnUndo below has to
    // restore both.
    EXPECT_EQ(Undo().Count(), steps + 1);
    EXPECT_EQ(LastUndoLabel(), "Filter (Gauss)");
    EXPECT_NE(Diff(originalA, E().LayerAt(a)->Img32()), "");
    EXPECT_NE(Diff(originalB, E().LayerAt(b)->Img32()), "");

    canvas->OnUndo();
    EXPECT_EQ(Diff(originalA, E().LayerAt(a)->Img32()), "");
    EXPECT_EQ(Diff(originalB, E().LayerAt(b)->Img32()), "");
}

// A progress callback that asks to stop leaves no partly filtered layer and no step behind.
TEST_F(VormelFilterTest, CancelledApplyLeavesDocumentAndHistoryAsBefore)
{
    // Without the fake clock the throttle could swallow the reports of a fast filter, and
    // StopAtOnce would not be called.
    CCallbackInfo::SetClock(&FakeTick);
    const int a = Add(kLayer32Bpp);
    const int b = Add(kLayer32Bpp);
    Select({a, b});
    Paint(E().LayerAt(a)->Img32());
    Paint(E().LayerAt(b)->Img32());
    CImageTile32 originalA, originalB;
    originalA.Copy(E().LayerAt(a)->Img32());
    originalB.Copy(E().LayerAt(b)->Img32());
    const int steps = Undo().Count();
    // A cancelled apply that was rolled back through the history could leave a redo entry; this
    // records the state to compare with.
    const bool couldRedo = Undo().CanRedo();

    // EXPECT, not ASSERT: a failure must not leave the function before the clock is put back on
    // the next line.
    EXPECT_FALSE(VormelFilter::NegaPosi(canvas.get(), &StopAtOnce));
    CCallbackInfo::SetClock(nullptr);
    EXPECT_EQ(Diff(originalA, E().LayerAt(a)->Img32()), "");
    EXPECT_EQ(Diff(originalB, E().LayerAt(b)->Img32()), "");
    EXPECT_EQ(Undo().Count(), steps);
    EXPECT_EQ(Undo().CanRedo(), couldRedo);
}

// The apply's request: the edit target whole without a selection (a select-all of uniform tiles is none),
// else the selection's tiles in the layer's coordinates.
TEST_F(VormelFilterTest, ApplyRequestCoversSelectionTilesInLayerCoordinates)
{
    const int layer = Add(kLayer32Bpp);
    Select({layer});
    CDovidLayer* l = Active();
    l->SetOffset(100, 50);
    CFilterInfo info;

    // Full coverage everywhere limits nothing, so the request drops the mask and takes the whole
    // layer.
    E().CurrentSelect()->img.Fill(uint8_t(255));
    VormelFilter::SetFilterInfo(info, canvas.get(), l, nullptr);
    EXPECT_EQ(info.mask, nullptr);
    EXPECT_EQ(Str(info.rect), Str(NRECT(0, 0, l->Width(), l->Height())));

    E().CurrentSelect()->img.Clear();
    // The rectangle runs to x 205 and y 105. Widened to tiles of 128 pixels it becomes (0, 0) with
    // 256 by 128, and taking off the layer offset moves it to (-100, -50). maskOfsX and maskOfsY
    // lead back, from layer to selection coordinates.
    FillRect(E().CurrentSelect()->img, NRECT(5, 5, 200, 100), uint8_t(255));
    VormelFilter::SetFilterInfo(info, canvas.get(), l, nullptr);
    EXPECT_EQ(info.mask, &E().CurrentSelect()->img);
    EXPECT_EQ(info.maskOfsX, 100);
    EXPECT_EQ(info.maskOfsY, 50);
    EXPECT_EQ(Str(info.rect), "-100,-50 256x128");
}

// Grey layers get the brightness negated; 32-bit layers get the 16-bit tone curves cut to 256 entries.
TEST_F(VormelFilterTest, GreyBrightnessAndReducedToneCurves)
{
    const int grey = Add(kLayer8Bpp);
    Select({grey});
    Paint(Active()->Img8());
    CImageTile8 expected8;
    expected8.Copy(Active()->Img8());
    CFilterInfo info;
    VormelFilter::SetFilterInfo(info, canvas.get(), Active(), nullptr);
    // The engine call gets -20 where Brightness below gets 20; the second value, 10, goes through
    // unchanged.
    FilterBrightness(&info, &expected8, -20, 10);
    ASSERT_TRUE(VormelFilter::Brightness(canvas.get(), 20, 10, nullptr));
    EXPECT_EQ(Diff(expected8, Active()->Img8()), "");

    std::vector<double> curve(65536), red(65536);
    for (int i = 0; i < 65536; ++i) {
        curve[size_t(i)] = i;
        red[size_t(i)] = 65535 - i;
    }
    double reduced[256];
    VormelFilter::ReduceCurve16(red.data(), reduced);
    // The last reduced entry comes from index 255 * 256 = 65280, where red holds 65535 - 65280 =
    // 255, and division by 256 brings it to the 8-bit scale, about 0.996.
    EXPECT_DOUBLE_EQ(reduced[255], (65535 - 65280) / 256.0);

    const int colour = Add(kLayer32Bpp);
    Select({colour});
    Paint(Active()->Img32());
    CImageTile32 expected32;
    expected32.Copy(Active()->Img32());
    double same[256];
    VormelFilter::ReduceCurve16(curve.data(), same);
    VormelFilter::SetFilterInfo(info, canvas.get(), Active(), nullptr);
    FilterCurve(&info, &expected32, reduced, same, same);
    // The second curve is the inverted one and has to reach the first of FilterCurve's three; the
    // first argument is the identity and so adds nothing.
    ASSERT_TRUE(VormelFilter::ToneCurve16(canvas.get(), curve.data(), red.data(), curve.data(), curve.data(),
                                          nullptr));
    // Over the painted part: the after-edit clean-up may rewrite the colour of transparent pixels.
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 300; x += 7)
            ASSERT_EQ(expected32.PixelGet(x, y).Word(), Active()->Img32().PixelGet(x, y).Word())
                << x << "," << y;
}

// The filter-language host shows its image as the layer's look only for a layer of its exact size; ending
// the preview shows the layer's own pixels again.
TEST_F(VormelFilterTest, FilterLanguagePreviewNeedsTheLayersSize)
{
    const int layer = Add(kLayer32Bpp);
    Select({layer});
    CDovidLayer* l = Active();
    VormelFilter::KFL_PreviewInit(canvas.get());
    EXPECT_TRUE(Filter()->WorkFull());
    // Channels are given as blue, green, red, alpha. The layer itself is not painted, so red seen
    // there can only come from the host's image.
    const TBpp32 red(0, 0, 255, 255);

    CImageTile32 narrow;
    narrow.Resize(l->Width() - 1, l->Height());
    narrow.Fill(red);
    VormelFilter::KFL_Preview(canvas.get(), layer, nullptr, &narrow);
    // Level 0 of the mipmap is what is looked at, not Img32, because the preview changes the
    // layer's look and leaves its pixels.
    EXPECT_FALSE(l->Mipmap32().levels[0]->PixelGet(10, 10) == red);

    CImageTile32 exact;
    exact.Resize(l->Width(), l->Height());
    exact.Fill(red);
    VormelFilter::KFL_Preview(canvas.get(), layer, nullptr, &exact);
    EXPECT_TRUE(l->Mipmap32().levels[0]->PixelGet(10, 10) == red);
    VormelFilter::KFL_PreviewDone(canvas.get());

    VormelFilter::EndModelessPreview(canvas.get());
    EXPECT_FALSE(l->Mipmap32().levels[0]->PixelGet(10, 10) == red);
    EXPECT_TRUE(l->Img32().PixelGet(10, 10) == TBpp32());
}

// The histogram counts whole tiles of the active layer: uniform ones through their value, transparent
// colour ones not at all, kinds without levels never; a folder counts its composite.
TEST_F(VormelFilterTest, HistogramCountsWholeTilesOfTheActiveLayer)
{
    VormelFilterHistogram h;
    h.all[3] = 99; // a stale count is cleared

    // 200 pixels need two tiles of 128 each way, and 4 tiles of 128 * 128 = 16384 pixels make the
    // 65536 below, so pixels past the canvas edge count as well.
    canvas->Initialize(200, 200, 350);
    Select({Add(kLayer8Bpp)});
    Active()->Img8().Fill(uint8_t(77));
    VormelFilter::GetHistogram(canvas.get(), h);
    EXPECT_EQ(h.all[77], 65536u); // four whole tiles for 200 x 200
    EXPECT_EQ(h.all[3], 0u);
    EXPECT_EQ(h.red[77], 0u);

    canvas->Initialize(128, 128, 350);
    Select({Add(kLayer32Bpp)});
    VormelFilter::GetHistogram(canvas.get(), h);
    EXPECT_EQ(h.all[0], 0u); // transparent
    Active()->Img32().Fill(TBpp32(128, 128, 128, 255));
    VormelFilter::GetHistogram(canvas.get(), h);
    // The canvas is exactly one tile. all adds up the three channels of each pixel, so equal
    // channels of 128 count three times, while red, green and blue count once.
    EXPECT_EQ(h.all[128], 3u * 16384u);
    EXPECT_EQ(h.red[128], 16384u);
    EXPECT_EQ(h.green[128], 16384u);
    EXPECT_EQ(h.blue[128], 16384u);

    for (const bool text : {false, true}) {
        int index = -1;
        if (text)
            E().AddLayerText(true, false, &index);
        else
            index = Add(kLayer1Bpp);
        Select({index});
        VormelFilter::GetHistogram(canvas.get(), h);
        uint64_t sum = 0;
        for (size_t i = 0; i < 256; ++i)
            sum += h.all[i] + h.red[i] + h.green[i] + h.blue[i];
        EXPECT_EQ(sum, 0u) << (text ? "text" : "1-bit");
    }

    class_array<CImage32, 1024> images;
    CImage32* img = images.Add();
    img->Resize(128, 128);
    img->Fill(TBpp32(10, 20, 200, 255)); // b, g, r, a
    // Building a document from an image list is used here to get a folder with content; if there
    // are several folders, the loop keeps the one with the highest index.
    E().Initialize(images, true);
    int folder = -1;
    for (int i = 0; i < E().LayerCount(); ++i)
        if (E().LayerAt(i)->IsFolder()) folder = i;
    ASSERT_GE(folder, 0);
    E().SetActive(folder);
    VormelFilter::GetHistogram(canvas.get(), h);
    EXPECT_EQ(h.red[200], 16384u);
    EXPECT_EQ(h.blue[10], 16384u);
}

// The align preview shows the reference guide but leaves no layer moved; closing clears the guide, the
// apply moves the layers as one step.
TEST_F(VormelFilterTest, LayerAlignPreviewLeavesEveryLayerUnmoved)
{
    const int a = Add(kLayer32Bpp);
    const int b = Add(kLayer32Bpp);
    // The left edges lie at x 10 and 200, so aligning left has to take 10 as the reference and
    // move the second layer.
    FillRect(E().LayerAt(a)->Img32(), NRECT(10, 10, 20, 20), TBpp32(0, 0, 255, 255));
    FillRect(E().LayerAt(b)->Img32(), NRECT(200, 60, 20, 20), TBpp32(0, 255, 0, 255));
    E().LayerAt(a)->OnUpdate();
    E().LayerAt(b)->OnUpdate();
    Select({a, b});
    ASSERT_TRUE(VormelFilter::LayerAlign_Enabled(canvas.get()));
    const uint64_t before = PixelHash();

    VormelFilter::LayerAlign_Preview(canvas.get(), CLayerAlignMisc::PosLeft, CLayerAlignMisc::BaseEdge,
                                     CLayerAlignMisc::RefLayers);
    EXPECT_FALSE(canvas->View()->Highlight().IsNull());
    for (int i = 0; i < E().LayerCount(); ++i) {
        // Checked apart from the hash, since a movement left behind by the preview need not touch
        // any pixel.
        EXPECT_EQ(E().LayerAt(i)->MovingX(), 0.0);
        EXPECT_EQ(E().LayerAt(i)->MovingY(), 0.0);
    }
    EXPECT_EQ(PixelHash(), before);
    VormelFilter::LayerAlign_Close(canvas.get());
    EXPECT_TRUE(canvas->View()->Highlight().IsNull());

    const int steps = Undo().Count();
    VormelFilter::LayerAlign(canvas.get(), CLayerAlignMisc::PosLeft, CLayerAlignMisc::BaseEdge,
                             CLayerAlignMisc::RefLayers);
    EXPECT_EQ(Undo().Count(), steps + 1);
    EXPECT_TRUE(canvas->View()->Highlight().IsNull());
    // The green square came from (200, 60): x is now 10 and y is unchanged. Subtracting the offset
    // finds it whether the layer was moved by its offset or its pixels.
    const CDovidLayer* moved = E().LayerAt(b);
    EXPECT_TRUE(moved->Img32().PixelGet(10 - moved->OfsX(), 60 - moved->OfsY()) == TBpp32(0, 255, 0, 255));
}

// The active-layer filters: enabling with one layer only, the motion blur's preview distance, the noise
// fills' seeding, and the colour round trip recorded over the whole layer.
TEST_F(VormelFilterTest, ActiveLayerFiltersAndFills)
{
    const int a = Add(kLayer32Bpp);
    const int b = Add(kLayer32Bpp);
    Select({a});
    EXPECT_TRUE(VormelFilter::GradMap_Enabled(canvas.get()));
    EXPECT_TRUE(VormelFilter::Simple_Enabled(canvas.get(), 4));
    EXPECT_FALSE(VormelFilter::Simple_Enabled(canvas.get(), 5));
    Select({a, b});
    EXPECT_FALSE(VormelFilter::GradMap_Enabled(canvas.get()));
    EXPECT_FALSE(VormelFilter::Simple_Enabled(canvas.get(), 0));

    // Motion blur 2 at 1/4 blurs the work copy over 1 pixel.
    Select({a});
    Paint(Active()->Img32());
    Active()->OnUpdate();
    Zoom(0.25);
    VormelFilter::MotionBlur_Preview(canvas.get(), 2, 0.5);
    CImageTile32 previewed;
    previewed.Copy(*Filter()->Work(0)->work32);
    Filter()->WorkUpdate(32);
    CFilterInfo info;
    SetFilterInfoPreview(info, Filter(), Active());
    // 2 * 0.25 is 0.5, but the reference blurs over 1.0, so the preview distance does not go below
    // one pixel here.
    MotionBlur(&info, *Filter()->Work(0)->work32, 1.0, 0.5);
    EXPECT_EQ(Diff(previewed, *Filter()->Work(0)->work32), "");
    Filter()->WorkClear();
    Zoom(1.0);

    // Two clouds started in different milliseconds differ; each is one step.
    Select({b});
    const int steps = Undo().Count();
    VormelFilter::Simple(canvas.get(), 0, nullptr);
    EXPECT_EQ(Undo().Count(), steps + 1);
    EXPECT_EQ(LastUndoLabel(), "Filter (Cloud)");
    CImageTile32 cloud;
    cloud.Copy(Active()->Img32());
    EXPECT_EQ(Active()->Img32().PixelGet(100, 100).a, 255); // painted between the two current colours
    const uint64_t t = NTick();
    // Waits for the clock to tick, because a second fill in the same millisecond would get the
    // same seed and draw the same cloud.
    while (NTick() == t) {
    }
    VormelFilter::Simple(canvas.get(), 0, nullptr);
    EXPECT_NE(Diff(cloud, Active()->Img32()), "");

    // The round trip writes every pixel whatever the selection, so undo must restore them all.
    Select({a});
    CImageTile32 painted;
    painted.Copy(Active()->Img32());
    // A small selection in the corner; the search below starts at (20, 20), so whatever it finds
    // changed lies outside.
    FillRect(E().CurrentSelect()->img, NRECT(0, 0, 20, 20), uint8_t(255));
    VormelFilter::Simple(canvas.get(), 4, nullptr);
    bool changedOutside = false;
    for (int y = 20; y < 300 && !changedOutside; ++y)
        for (int x = 20; x < 300 && !changedOutside; ++x)
            changedOutside = painted.PixelGet(x, y).Word() != Active()->Img32().PixelGet(x, y).Word();
    EXPECT_TRUE(changedOutside);
    canvas->OnUndo();
    // Samples every fifth pixel both ways, including the area outside the selection, where an undo
    // record limited to the selection would leave changed pixels.
    for (int y = 0; y < 300; y += 5)
        for (int x = 0; x < 300; x += 5)
            ASSERT_EQ(painted.PixelGet(x, y).Word(), Active()->Img32().PixelGet(x, y).Word())
                << x << "," << y;
    Select({Add(kLayer8Bpp)});
    EXPECT_TRUE(VormelFilter::Simple_Enabled(canvas.get(), 1));
    EXPECT_FALSE(VormelFilter::Simple_Enabled(canvas.get(), 4));
}

// A pattern scaled below a half with smoothing is reduced first (0.3 of 100 x 41 is 30 x 12) and filled
// at scale 1 with its offset scaled and truncated: the same pixels as that fill done by hand.
TEST_F(VormelFilterTest, SmallPatternIsReducedBeforeTheFill)
{
    Select({Add(kLayer32Bpp)});
    // A reference into the view filter's own parameters: the assignments below change them in
    // place, and Pattern gets the same object.
    CDovidViewFilter::CPatternParam& pattern = Filter()->Pattern();
    pattern.image.Resize(100, 41);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 100; ++x)
            Put(pattern.image, x, y, TBpp32(uint8_t(x * 2), uint8_t(y * 6), uint8_t(x + y), 255));
    // 0.3 * 41 = 12.3 is cut to 12 rows. The offsets scale likewise: 10.7 * 0.3 = 3.21 gives 3,
    // and -3.2 * 0.3 = -0.96 gives 0, where rounding down would give -1.
    pattern.scale = 0.3;
    pattern.antialias = true;
    pattern.offsetX = 10.7;
    pattern.offsetY = -3.2;
    VormelFilter::Pattern(canvas.get(), &pattern);
    CImageTile32 filled;
    filled.Copy(Active()->Img32());
    // The second fill must start from the same blank layer, or blending over the first one could
    // hide a difference.
    canvas->OnUndo();

    CImageTile32 reduced;
    reduced.Resize(30, 12);
    ResampleTile(&reduced, &pattern.image, 0, 0, 30, 12, StretchAverage, nullptr);
    // The scale is 1 because the reduction is already in the image; scaling again would shrink it
    // twice.
    CFilterTextureInfo by;
    by.scale = 1.0;
    by.smooth = true;
    by.textureOffsetX = 3;
    by.textureOffsetY = 0;
    EventFillTexture(canvas->Event(), &reduced, &by);
    EXPECT_EQ(Diff(filled, Active()->Img32()), "");
}

// Each depth reaches its own filter, and a layer whose mask is the edit target gets the mask filtered and
// its pixels left alone (the filters that cannot work on a mask leave both).
TEST_F(VormelFilterTest, ApplyReachesEveryDepthAndTheEditTarget)
{
    CLevelTableInfo level;
    level.gamma = 2.0;
    using TRun = std::function<bool(VormelCanvas*)>;
    struct Case
    {
        const char* name;
        TLayerType kind;
        bool maskTarget;
        TRun run;
        bool pixels, mask;
    };
    const TRun nega = [](VormelCanvas* c) { return VormelFilter::NegaPosi(c, nullptr); };
    const TRun noise = [](VormelCanvas* c) { return VormelFilter::Noise(c, 40.0, 0); };
    const TRun levels = [&](VormelCanvas* c) { return VormelFilter::Level(c, &level, nullptr); };
    const TRun bright = [](VormelCanvas* c) { return VormelFilter::Brightness(c, 30, 20, nullptr); };
    // The last row changes neither pixels nor mask, and still run has to return true: for a mask
    // target that call succeeds without effect.
    const Case cases[] = {
        {"negative, 64-bit", kLayer64Bpp, false, nega, true, false},
        {"negative, 1-bit", kLayer1Bpp, false, nega, true, false},
        {"noise, 8-bit", kLayer8Bpp, false, noise, true, false},
        {"noise, 1-bit", kLayer1Bpp, false, noise, true, false},
        {"levels, 64-bit", kLayer64Bpp, false, levels, true, false},
        {"levels, mask", kLayer32Bpp, true, levels, false, true},
        {"negative, mask", kLayer8Bpp, true, nega, false, true},
        {"brightness, mask", kLayer32Bpp, true, bright, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int index = Add(c.kind);
        Select({index});
        CDovidLayer* l = Active();
        // Every second row and every third column is set, and the first column goes 0, 1, 2 from
        // one set row to the next. The gaps keep the tiles from being uniform.
        for (int y = 0; y < 256; y += 2)
            for (int x = (y / 2) % 3; x < 256; x += 3) {
                const auto v = uint8_t((x * 7 + y * 3) & 255);
                if (c.kind == kLayer64Bpp) Put(l->Img64(), x, y, TBpp64(v * 257, v * 100, 9000, 65535));
                if (c.kind == kLayer32Bpp) Put(l->Img32(), x, y, TBpp32(v, uint8_t(v / 2), 90, 255));
                if (c.kind == kLayer8Bpp) Put(l->Img8(), x, y, v);
                if (c.kind == kLayer1Bpp) Put(l->Img1(), x, y, uint8_t(1));
            }
        if (c.maskTarget) {
            l->CreateMask(l->Width(), l->Height());
            // A middle value over part of the mask: 0 and full would stay put under a gamma curve.
            FillRect(l->Mask()->img, NRECT(20, 20, 100, 60), uint16_t(20000));
            l->SetOp(CDovidLayerProp::kOpMask);
        }
        l->OnUpdate();
        // All four images are copied whatever the kind; those the layer does not use stay equal,
        // so one comparison serves every depth.
        CImageTile64 p64;
        CImageTile32 p32;
        CImageTile8 p8;
        CImageTile1 p1;
        CImageTile16 m;
        p64.Copy(l->Img64());
        p32.Copy(l->Img32());
        p8.Copy(l->Img8());
        p1.Copy(l->Img1());
        if (c.maskTarget) m.Copy(l->Mask()->img);

        ASSERT_TRUE(c.run(canvas.get()));
        const bool pixels = Diff(p64, l->Img64()) != "" || Diff(p32, l->Img32()) != "" ||
                            Diff(p8, l->Img8()) != "" || Diff(p1, l->Img1()) != "";
        EXPECT_EQ(pixels, c.pixels);
        // maskTarget is tested first, so Mask() is not touched for a layer without one.
        EXPECT_EQ(c.maskTarget && Diff(m, l->Mask()->img) != "", c.mask);
    }
}
