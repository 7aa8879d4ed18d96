#include "engine/layer/layer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "vesk/core/progress.h"
#include "vesk/transform/stretch_tile.h"

#include "tests/engine/layer/layer_pixels.h"
#include "tests/engine/support/test_core.h"

namespace vesk {
namespace {

using test::LayerAt;
using test::MaskAt;

// 0 when the future resolved, else its failure code. Waits on the UI thread, which runs the progress
// continuations meanwhile.
int Outcome(Future<FUnit> f)
{
    try {
        FutureBlocker::Wait(f);
        return 0;
    } catch (const FException& e) {
        return e.Code();
    }
}

std::atomic<uint64_t> gTick{uint64_t(1) << 40};
uint64_t AdvancingClock()
{
    return gTick += 1000;
}

// The callback answers false at its gCancelAt-th report (never with 0).
std::atomic<int> gReports{0};
std::atomic<int> gCancelAt{0};
bool CancelAt(CCallbackInfo)
{
    return ++gReports != gCancelAt.load();
}

class LayerResample : public ::testing::Test
{
protected:
    // Every report passes the throttle, so the cancelling answer comes at a known report.
    void SetUp() override
    {
        CCallbackInfo::SetClock(AdvancingClock);
        gReports = 0;
        gCancelAt = 0;
    }
    void TearDown() override { CCallbackInfo::SetClock(nullptr); }
};

bool SameCanvas(const CDovidLayer& a, const CDovidLayer& b, const NRECT& window)
{
    for (int y = window.y; y < window.y + window.height; ++y)
        for (int x = window.x; x < window.x + window.width; ++x)
            if (LayerAt(a, x, y) != LayerAt(b, x, y) || MaskAt(a, x, y) != MaskAt(b, x, y)) return false;
    return true;
}

// Whether MoveLayer re-fits the image to the 128-pixel grid (rather than only shifting the offset).
const TLayerType kRasterKinds[] = {kLayer1Bpp, kLayer8Bpp, kLayer16Bpp, kLayer32Bpp, kLayer64Bpp};

TEST_F(LayerResample, FactorsOneRebuildTheSamePixels)
{
    const int w = 300, h = 260;
    for (TLayerType kind : kRasterKinds) {
        test::TestCore core(w, h);
        CDovidLayer before, layer;
        for (CDovidLayer* l : {&before, &layer}) {
            l->Initialize(kind, w, h, &core);
            test::PaintLayer(*l, 5, 140, 290, 100);
            l->CreateMask(w, h);
            test::PaintMarked(l->Mask()->img, 100, 0, 150, 260);
            l->SetEdited(false);
        }
        ProgressChecker checker;
        ASSERT_EQ(Outcome(layer.ResampleAsync(1.0, 1.0, checker)), 0) << kind;
        EXPECT_EQ(layer.Width(), w);
        EXPECT_EQ(layer.Mask()->Height(), h);
        EXPECT_EQ(layer.OfsX(), 0);
        EXPECT_TRUE(SameCanvas(layer, before, NRECT(0, 0, w, h))) << kind;
        EXPECT_TRUE(layer.IsEdited());
        // The derived data follows the layer's own size.
        EXPECT_EQ(layer.Overlay().img.width, layer.Width());
    }
}

TEST_F(LayerResample, SizesRoundHalfAwayFromZeroAndOffsetsTruncate)
{
    test::TestCore core(101, 99);
    // A folder has no image of its own: its mask shows the rounding, and its derived data takes the
    // canvas size.
    CDovidLayer folder;
    folder.Initialize(kLayerFolder, 101, 99, &core);
    folder.CreateMask(101, 99);
    folder.Mask()->SetOffset(-3, 5);
    CDovidLayer text;
    text.Initialize(kLayerText, 101, 99, &core);
    text.Text().SetOffset(3, 7);
    CDovidLayer grey;
    grey.Initialize(kLayer16Bpp, 101, 99, &core);
    test::PaintLayer(grey, 0, 0, 101, 99);

    core.Resize(51, 50);
    ProgressChecker checker;
    std::vector<Future<FUnit>> all;
    for (CDovidLayer* l : {&folder, &text, &grey})
        all.push_back(l->ResampleAsync(0.5, 0.5, checker));
    // The text offset is final when the call returns.
    EXPECT_EQ(text.Text().OfsX(), 1);
    EXPECT_EQ(text.Text().OfsY(), 3);
    Future<std::vector<FUnit>> joined = CollectAll(all);
    FutureBlocker::Wait(joined);

    EXPECT_EQ(folder.Mask()->Width(), 51);
    EXPECT_EQ(folder.Mask()->Height(), 50);
    EXPECT_EQ(folder.Mask()->OfsX(), -1);
    EXPECT_EQ(folder.Mask()->OfsY(), 2);
    EXPECT_EQ(folder.Overlay().img.width, 51);
    EXPECT_EQ(folder.Overlay().img.height, 50);
    // A 16-bit grey layer is resampled like the other depths.
    EXPECT_GE(grey.Img16().width, 51);
    EXPECT_NE(LayerAt(grey, 25, 25), 0u);
    EXPECT_TRUE(grey.IsEdited());
}

TEST_F(LayerResample, OffsetsAreBackOnTheGridAfterwards)
{
    for (double s : {0.7, 0.33, 1.9}) {
        test::TestCore core(512, 384);
        CDovidLayer layer;
        layer.Initialize(kLayer32Bpp, 640, 512, &core);
        layer.SetOffset(-128, -128);
        test::PaintLayer(layer, 100, 100, 300, 200);
        layer.CreateMask(640, 512, CDovidLayerProp::kOpLayer);
        layer.Mask()->SetOffset(-128, -128);
        test::PaintMarked(layer.Mask()->img, 200, 150, 100, 100);
        core.Resize(int(512 * s + 0.5), int(384 * s + 0.5));
        ProgressChecker checker;
        ASSERT_EQ(Outcome(layer.ResampleAsync(s, s, checker)), 0);
        for (int ofs : {layer.OfsX(), layer.OfsY(), layer.Mask()->OfsX(), layer.Mask()->OfsY()}) {
            EXPECT_LE(ofs, 0) << s;
            EXPECT_EQ(ofs % 128, 0) << s;
        }
        EXPECT_EQ(layer.Overlay().img.width, layer.Width());
    }
}

// Wherever the cancel lands, in the layer's stretch or in its mask's after the layer's has finished, the
// layer ends exactly as it was and the future carries the cancel.
TEST_F(LayerResample, CancelLeavesTheLayerAsItWas)
{
    for (TLayerType kind : {kLayer32Bpp, kLayer8Bpp, kLayer16Bpp, kLayer64Bpp})
        for (int at : {1, 4, 9}) {
            const int w = 1000, h = 700;
            test::TestCore core(w, h);
            CDovidLayer before, layer;
            for (CDovidLayer* l : {&before, &layer}) {
                l->Initialize(kind, w, h, &core);
                test::PaintLayer(*l, 10, 10, 100, 100);
                l->SetOffset(-128, 0);
                l->CreateMask(w, h);
                l->Mask()->SetOffset(0, -128);
                test::PaintMarked(l->Mask()->img, 0, 0, w, h);
                l->SetEdited(false);
            }
            gReports = 0;
            gCancelAt = at;
            ProgressChecker checker(CancelAt);
            EXPECT_EQ(Outcome(layer.ResampleAsync(0.73, 0.73, checker)), kStretchCancelledCode) << kind << at;
            EXPECT_EQ(layer.Width(), w);
            EXPECT_EQ(layer.Height(), h);
            EXPECT_EQ(layer.Mask()->Width(), w);
            EXPECT_EQ(layer.OfsX(), -128);
            EXPECT_EQ(layer.Mask()->OfsY(), -128);
            EXPECT_TRUE(SameCanvas(layer, before, NRECT(-128, -128, w + 256, h + 256))) << kind << " " << at;
            EXPECT_FALSE(layer.IsEdited());
        }
}

// Every layer of a small document at once, as the canvas resample runs them; the thread checker watches
// this one.
TEST_F(LayerResample, AllLayersAtOnce)
{
    const int w = 600, h = 400;
    test::TestCore core(w, h);
    std::vector<std::unique_ptr<CDovidLayer>> layers;
    for (TLayerType kind : {kLayer1Bpp, kLayer8Bpp, kLayer16Bpp, kLayer32Bpp, kLayer64Bpp, kLayer32Bpp,
                            kLayerFolder, kLayerText}) {
        auto l = std::make_unique<CDovidLayer>();
        l->Initialize(kind, w, h, &core);
        test::PaintLayer(*l, 0, 0, w, h);
        l->CreateMask(w, h);
        test::PaintMarked(l->Mask()->img, 0, 0, w, h);
        layers.push_back(std::move(l));
    }
    core.Resize(w / 2, h / 2);
    ProgressChecker checker;
    std::vector<Future<FUnit>> all;
    for (auto& l : layers)
        all.push_back(l->ResampleAsync(0.5, 0.5, checker));
    Future<std::vector<FUnit>> joined = CollectAll(all);
    FutureBlocker::Wait(joined);
    EXPECT_TRUE(joined.Result().HasValue());
    for (auto& l : layers) {
        EXPECT_GE(l->Mask()->Width(), w / 2) << l->Type();
        EXPECT_NE(MaskAt(*l, 100, 100), 0u) << l->Type();
        if (l->TypeBitmap()) {
            bool painted = false;
            for (int y = 100; y < 110; ++y)
                for (int x = 150; x < 160; ++x)
                    painted = painted || LayerAt(*l, x, y) != 0;
            EXPECT_TRUE(painted) << l->Type();
        }
        EXPECT_TRUE(l->IsEdited());
    }
    EXPECT_EQ(checker.tilesFinished, checker.tilesScheduled.load());
}

} // namespace
} // namespace vesk
