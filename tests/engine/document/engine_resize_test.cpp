#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "engine/stroke/ruler.h"
#include "tests/support/alloc_refusal.h"
#include "vesk/runtime/future.h"

using namespace vesk;

namespace {

const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);

std::atomic<uint64_t> gTick{0};
uint64_t AdvancingClock()
{
    return gTick += 1000;
}

// Every report passes the throttle; the callback records the last step and answers gAnswer.
std::atomic<int> gReports{0};
std::atomic<int> gLastStep{0};
std::atomic<int> gLastCount{0};
std::atomic<bool> gAnswer{true};
bool Record(CCallbackInfo info)
{
    ++gReports;
    if (info.kind == 1) {
        gLastStep = info.step;
        gLastCount = info.stepCount;
    }
    return gAnswer.load();
}

// The layer's pixel at a canvas position, transparent outside its image.
TBpp32 CanvasPixel(const CDovidLayer* layer, int x, int y)
{
    const CImageTile32& img = const_cast<CDovidLayer*>(layer)->Img32();
    const int ix = x - layer->OfsX();
    const int iy = y - layer->OfsY();
    if (ix < 0 || iy < 0 || ix >= img.width || iy >= img.height) return TBpp32::FromWord(0);
    return img.PixelGet(ix, iy);
}

// A 100 x 100 document of three 32-bit layers, the top one active and the bottom one also selected,
// one red pixel at (60, 30) in the middle layer and in the selection, guides of every direction, one
// saved ruler and a live one.
class EngineResize : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};

    void SetUp() override
    {
        CCallbackInfo::SetClock(AdvancingClock);
        gReports = 0;
        gLastStep = gLastCount = 0;
        gAnswer = true;
        Build(100, 100);
    }
    void TearDown() override
    {
        CCallbackInfo::SetClock(nullptr);
        CDovidEngine::trimTaskHook = nullptr;
    }

    void Build(int w, int h)
    {
        e.Initialize(w, h, kLayer32Bpp);
        for (int id = 2; id <= 3; ++id) {
            CDovidLayer* l = e.LayerTable().Add();
            l->Initialize(kLayer32Bpp, e.Width(), e.Height(), &e);
            l->SetID(id);
        }
        e.LayerAt(1)->Img32().PixelSet(60, 30, kRed);
        e.CurrentSelect()->img.PixelSet(60, 30, TBpp8(255));
        e.SetActive(2);
        e.AddSelected({0});
        e.guides = {{0, 10.0}, {1, 20.0}, {2, 7.0}};
        CSnapData snap;
        snap.center = {10, 20};
        e.snaps = {snap};
        param.align.center = {30, 40};
    }
};

} // namespace

TEST(EngineTrimOffset, AnchorsPlaceTheNewCanvas)
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    e.Initialize(101, 101);
    struct Case
    {
        int w, h, anchor, x, y;
    };
    // Halves round toward zero, so an enlarged canvas centres at negative halves.
    const Case cases[] = {
        {50, 50, 0, 0, 0},   {50, 50, 1, 25, 0},      {50, 50, 2, 51, 0},      {50, 50, 3, 0, 25},
        {50, 50, 4, 25, 25}, {50, 50, 5, 51, 25},     {50, 50, 6, 0, 51},      {50, 50, 7, 25, 51},
        {50, 50, 8, 51, 51}, {151, 120, 4, -25, -10}, {151, 120, 8, -50, -19}, {1, 1, 4, 50, 50},
    };
    for (const Case& c : cases) {
        int x = -99, y = -99;
        e.TrimOffset(c.w, c.h, c.anchor, &x, &y);
        EXPECT_EQ(x, c.x) << c.w << "x" << c.h << " anchor " << c.anchor;
        EXPECT_EQ(y, c.y) << c.w << "x" << c.h << " anchor " << c.anchor;
    }
    for (const int anchor : {-1, 9}) {
        int x = 7, y = 8;
        e.TrimOffset(50, 50, anchor, &x, &y);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 8);
    }
}

// Enlarging with the bottom-right anchor trims at (-50, -20): content, selection, guides and rulers move
// by (50, 20), with and without cropping.
TEST_F(EngineResize, ResizeMovesContentGuidesAndRulers)
{
    for (const bool crop : {true, false}) {
        SCOPED_TRACE(crop);
        Build(100, 100);
        ASSERT_TRUE(e.Resize(150, 120, 8, crop, nullptr));
        EXPECT_EQ(e.Width(), 150);
        EXPECT_EQ(e.Height(), 120);
        EXPECT_EQ(e.LineCacheRows(), 120);
        EXPECT_EQ(CanvasPixel(e.LayerAt(1), 110, 50), kRed);
        EXPECT_NE(CanvasPixel(e.LayerAt(1), 60, 30), kRed);
        EXPECT_EQ(e.CurrentSelect()->img.width, 150);
        EXPECT_EQ(e.CurrentSelect()->img.PixelGet(110, 50), TBpp8(255));
        EXPECT_EQ(e.CurrentSelect()->img.PixelGet(60, 30), TBpp8(0));
        EXPECT_EQ(e.guides[0].pos, 60.0);
        EXPECT_EQ(e.guides[1].pos, 40.0);
        EXPECT_EQ(e.guides[2].pos, 7.0);
        EXPECT_EQ(e.snaps[0].center.x, 60);
        EXPECT_EQ(e.snaps[0].center.y, 40);
        EXPECT_EQ(param.align.center.x, 80);
        EXPECT_EQ(param.align.center.y, 60);
        EXPECT_EQ(e.GetActiveSelected(), (std::vector<int>{2, 0}));
        EXPECT_FALSE(e.Working());
    }
}

// Cropping to the centre drops what falls outside; the pixel at (60, 30) lands at (35, 5).
TEST_F(EngineResize, CropCutsLayersToTheNewCanvas)
{
    e.LayerAt(1)->Img32().PixelSet(5, 5, kRed);
    ASSERT_TRUE(e.Resize(50, 50, 4, true, nullptr));
    const CDovidLayer* l = e.LayerAt(1);
    EXPECT_EQ(const_cast<CDovidLayer*>(l)->Img32().width, 50);
    EXPECT_EQ(CanvasPixel(l, 35, 5), kRed);
    EXPECT_EQ(CanvasPixel(l, -20, -20), TBpp32::FromWord(0));
    EXPECT_EQ(e.guides[0].pos, -15.0);
}

TEST_F(EngineResize, TrimReportsOneStepPerLayerAndSelection)
{
    const NRECT r(10, 10, 80, 80);
    ASSERT_TRUE(e.Trim(&r, true, Record));
    EXPECT_EQ(gLastCount.load(), e.LayerCount() + e.SelectCount());
    EXPECT_EQ(gLastStep.load(), gLastCount.load());
}

// A layer task that fails does not stop the others; Trim answers false and the document stays usable.
TEST_F(EngineResize, FailingLayerTaskMakesTrimFalse)
{
    for (const TLayerType failing : {kLayer32Bpp, kLayerPen}) {
        SCOPED_TRACE(int(failing));
        Build(100, 100);
        CDovidLayer* pen = e.LayerTable().Add();
        pen->Initialize(kLayerPen, e.Width(), e.Height(), &e);
        pen->SetID(4);
        e.SetActive(2);
        e.AddSelected({0});
        static CDovidLayer* target;
        target = failing == kLayerPen ? pen : e.LayerAt(0);
        CDovidEngine::trimTaskHook = [](const CDovidLayer* l) {
            if (l == target) throw FException("refused", 1);
        };
        const NRECT r(-50, -20, 150, 120);
        EXPECT_FALSE(e.Trim(&r, true, nullptr));
        CDovidEngine::trimTaskHook = nullptr;
        EXPECT_EQ(CanvasPixel(e.LayerAt(1), 110, 50), kRed);
        EXPECT_EQ(e.guides[0].pos, 60.0);
        EXPECT_EQ(e.GetActiveSelected(), (std::vector<int>{2, 0}));
        EXPECT_FALSE(e.Working());
    }
}

// 200 x 100 to 100 x 100: vertical guides and rulers scale by one half, horizontal ones stay.
TEST_F(EngineResize, ResampleScalesLayersGuidesAndRulers)
{
    Build(200, 100);
    e.guides = {{0, 40.0}, {1, 20.0}, {2, 7.0}};
    ASSERT_TRUE(e.Resample(100, 100, kResampleStandard, Record));
    EXPECT_EQ(e.Width(), 100);
    EXPECT_EQ(e.Height(), 100);
    for (int i = 0; i < e.LayerCount(); ++i)
        EXPECT_EQ(e.LayerAt(i)->Img32().width, 100) << i;
    EXPECT_EQ(e.CurrentSelect()->img.width, 100);
    EXPECT_EQ(e.CurrentSelect()->img.height, 100);
    EXPECT_GT(e.CurrentSelect()->img.PixelGet(30, 30), 0);
    EXPECT_EQ(e.guides[0].pos, 20.0);
    EXPECT_EQ(e.guides[1].pos, 20.0);
    EXPECT_EQ(e.guides[2].pos, 7.0);
    EXPECT_EQ(e.snaps[0].center.x, 5);
    EXPECT_EQ(e.snaps[0].center.y, 20);
    EXPECT_EQ(param.align.center.x, 15);
    EXPECT_EQ(e.GetActiveSelected(), (std::vector<int>{2, 0}));
    EXPECT_FALSE(e.Working());
}

TEST_F(EngineResize, CancelledResampleIsFalse)
{
    e.LayerAt(1)->Img32().Fill(kRed);
    gAnswer = false;
    EXPECT_FALSE(e.Resample(300, 300, kResampleStandard, Record));
    EXPECT_GT(gReports.load(), 0);
    EXPECT_EQ(e.GetActiveSelected(), (std::vector<int>{2, 0}));
    EXPECT_FALSE(e.Working());
}

// A canvas buffer that memory refuses fails the resample before any layer is touched, and every buffer
// is back at the old size (a pixel cache smaller than the canvas would have been reported as success).
TEST_F(EngineResize, RefusedCanvasBufferFailsTheResample)
{
    e.LayerAt(1)->Img32().Fill(kRed);
    // The edit counts of a 20000 × 20000 tile grid: 157 × 157 of 8 bytes, asked for by the new size only.
    vesk::test::RefuseAllocationOfSize(157 * 157 * 8);
    EXPECT_FALSE(e.Resample(20000, 20000, kResampleStandard, Record));
    EXPECT_FALSE(vesk::test::RefusalPending());
    vesk::test::RefuseAllocationOfSize(0);
    EXPECT_EQ(e.Width(), 100);
    EXPECT_EQ(e.Height(), 100);
    EXPECT_EQ(e.PixelCache().width, 100);
    EXPECT_EQ(e.copy32.width, 100);
    EXPECT_EQ(e.Merged()->Width(), 100);
    EXPECT_EQ(e.LineCacheRows(), 100);
    for (int i = 0; i < e.LayerCount(); ++i)
        EXPECT_EQ(e.LayerAt(i)->Img32().width, 100) << i;
    EXPECT_EQ(e.LayerAt(1)->Img32().PixelGet(50, 50), kRed);
    EXPECT_FALSE(e.Working());
}

// A side past the largest canvas, or below one pixel, is refused before anything changes: the canvas
// alone would be cut down to the largest size, leaving layers and selections of the size asked for.
TEST_F(EngineResize, SidesOutsideTheCanvasRangeAreRefused)
{
    const int past = CDovid::kMaxResolution + 1;
    const struct
    {
        const char* what;
        std::function<bool()> run;
    } cases[] = {
        {"trim past the largest width",
         [&] {
             const NRECT r(-past / 2, 0, past, 100);
             return e.Trim(&r, false, nullptr);
         }},
        {"trim to no height",
         [&] {
             const NRECT r(0, 0, 100, 0);
             return e.Trim(&r, true, nullptr);
         }},
        {"resize past the largest height", [&] { return e.Resize(100, past, 4, false, nullptr); }},
        {"resample past the largest height",
         [&] { return e.Resample(100, past, kResampleStandard, nullptr); }},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.run()) << c.what;
        EXPECT_EQ(e.Width(), 100) << c.what;
        EXPECT_EQ(e.Height(), 100) << c.what;
        EXPECT_EQ(e.CurrentSelect()->img.width, 100) << c.what;
        EXPECT_EQ(e.CurrentSelect()->img.height, 100) << c.what;
        EXPECT_EQ(e.LayerAt(1)->Img32().width, 100) << c.what;
        EXPECT_EQ(CanvasPixel(e.LayerAt(1), 60, 30), kRed) << c.what;
        EXPECT_EQ(e.guides[0].pos, 10.0) << c.what;
    }
}

// Sizes are clamped before any buffer is made; the line cache follows the clamped height, and the layers
// are left for the caller.
TEST_F(EngineResize, OnResizeClampsEveryCanvasBuffer)
{
    e.OnResize(0, 50000);
    EXPECT_EQ(e.Width(), 1);
    EXPECT_EQ(e.Height(), 32760);
    EXPECT_EQ(e.LineCacheRows(), 32760);
    EXPECT_EQ(e.Merged()->Width(), 1);
    EXPECT_EQ(e.Merged()->Height(), 32760);
    EXPECT_EQ(e.copy32.width, 1);
    EXPECT_EQ(e.copySelect.height, 32760);
    EXPECT_EQ(e.LayerAt(0)->Img32().width, 100);
}
