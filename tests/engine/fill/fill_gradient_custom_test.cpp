/*
 * Tests the gradient drag that looks its colours up in tables held by the control. Grad2Fixture
 * fills a 32-bit and a 64-bit table with the same entries, and Drag runs EventFillGrad2 on the
 * active layer. One table encodes each entry's own index, so a pixel read back tells which ramp
 * position it was given; flat tables serve where only density or selection matters.
 */
#include "engine/fill/fill_gradient_custom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "engine/base/select.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/draw/gradient_position.h"

namespace vesk::test {
namespace {

// Entry i carries its own index: blue the low byte, green the high byte, opaque.
std::vector<TBpp32> IndexTable()
{
    std::vector<TBpp32> e(kGradTableSize);
    for (int i = 0; i < kGradTableSize; ++i)
        e[size_t(i)] = TBpp32(uint8_t(i & 255), uint8_t(i >> 8), 0, 255);
    return e;
}
int IndexOf(TBpp32 c)
{
    // Undoes IndexTable: entry 4660 is stored as blue 52 and green 18, and 52 + 18 * 256 gives
    // 4660 again. This holds only for pixels replaced by an opaque entry.
    return c.b | (c.g << 8);
}

// A progress clock that moves a second per read, so that no report is held back by the throttle.
uint64_t AdvancingClock()
{
    static std::atomic<uint64_t> tick{0};
    return tick += 1000;
}

struct Grad2Fixture : LayerCommandFixture
{
    Grad2Fixture()
    {
        Control().SetColor(TBpp32(0, 0, 0, 255));
        Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer); // the fixture edits its mask
        Control().SetColorBG(TBpp32(255, 255, 255, 255));
        SetTable(IndexTable(), GradLinear, GradPad, false);
    }
    void SetTable(std::vector<TBpp32> entries, TGradType type, TGradSpread spread, bool aa)
    {
        CDovidControl& c = Control();
        c.customGrad64.entries.clear();
        // The 64-bit table is converted first, because the move below takes the contents of the
        // vector read here.
        for (const TBpp32& e : entries)
            c.customGrad64.entries.push_back(Bpp64(e));
        c.customGrad32.entries = std::move(entries);
        c.customGrad32.type = c.customGrad64.type = type;
        c.customGrad32.spread = c.customGrad64.spread = spread;
        c.customGrad32.aa = c.customGrad64.aa = aa;
    }
    void Drag(double x1, double y1, double x2, double y2, TProgressCallback cb = nullptr)
    {
        EventFillGrad2(event, x1, y1, x2, y2, cb);
    }
    TBpp32 At(int x, int y) const { return Layer(L"32bit")->Img32().PixelGet(x, y); }
};

TEST(FillGradientCustom, WithoutAntiAliasAPixelTakesTheEntryOfItsTopLeftCorner)
{
    Grad2Fixture f;
    const double x1 = 10.5, y1 = 20.5, x2 = 230.5, y2 = 120.5;
    f.Drag(x1, y1, x2, y2);
    EXPECT_EQ(f.Last(), "Gradation2");
    const double dx = x2 - x1, dy = y2 - y1;
    int worst = 0;
    for (int y = 0; y < 256; y += 9)
        for (int x = 0; x < 256; x += 7) {
            // Positions use x and y as they are, without half a pixel added. Pixel (126, 63) lies
            // (115.5, 42.5) from the start: (115.5 * 220 + 42.5 * 100) / 58400 is 0.5079, which
            // gives entry 33283. Sampling at pixel centres would shift that by about 180 entries.
            const double t = ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy) * 65535;
            worst =
                std::max(worst, int(std::abs(IndexOf(f.At(x, y)) - std::clamp(std::trunc(t), 0.0, 65535.0))));
        }
    EXPECT_LE(worst, 1);
}

TEST(FillGradientCustom, AntiAliasKeepsFlatRampsExactAndAveragesTheSeam)
{
    {
        Grad2Fixture f;
        f.SetTable(std::vector<TBpp32>(kGradTableSize, TBpp32(10, 200, 30, 255)), GradLinear, GradRepeat,
                   true);
        f.Drag(10.5, 10.5, 17.5, 13.5);
        for (int x : {0, 50, 100, 255})
            EXPECT_EQ(f.At(x, 40), TBpp32(10, 200, 30, 255)) << x;
    }
    {
        // Black to white repeating every 16 pixels: at the seam the 100 samples mix both ends.
        std::vector<TBpp32> ramp(kGradTableSize);
        for (int i = 0; i < kGradTableSize; ++i)
            ramp[size_t(i)] = TBpp32(uint8_t(i >> 8), uint8_t(i >> 8), uint8_t(i >> 8), 255);
        Grad2Fixture f;
        f.SetTable(ramp, GradLinear, GradRepeat, true);
        f.Drag(0.3, 0.5, 16.3, 0.5);
        CGradParam p;
        // Repeats the drag by hand so that the command can be held to GradPosition's exact result.
        // The ramp ends at x = 16.3, inside pixel 16, so that pixel mixes white from before the
        // seam with black from after it.
        p.Set(0.3, 0.5, 16.3, 0.5, GradLinear, GradRepeat);
        CGradGeometry g;
        ASSERT_TRUE(g.Set(p));
        const TBpp32 seam = f.At(16, 5);
        EXPECT_EQ(seam, GradPosition(p, g, ramp, 16, 5));
        EXPECT_GT(seam.r, 40);
        EXPECT_LT(seam.r, 215);
        EXPECT_EQ(seam.a, 255);
    }
}

TEST(FillGradientCustom, ConicTurnsClockwiseOnScreenFromTheDragDirection)
{
    Grad2Fixture f;
    f.SetTable(IndexTable(), GradConic, GradPad, false);
    f.Drag(128.5, 128.5, 200.5, 128.5);
    // These samples lie half a pixel off the axes. (200, 129) is 71.5 right and 0.5 below the
    // start, 0.4 degrees or about 73 entries, well within the 400 allowed; (200, 128) is as far
    // above, near entry 65462.
    EXPECT_NEAR(IndexOf(f.At(200, 129)), 0, 400);     // along the drag, just below it
    EXPECT_NEAR(IndexOf(f.At(128, 220)), 16384, 400); // a quarter turn toward +y
    EXPECT_NEAR(IndexOf(f.At(30, 128)), 32768, 400);  // behind the start
    EXPECT_NEAR(IndexOf(f.At(128, 30)), 49151, 400);  // three quarters
    EXPECT_GT(IndexOf(f.At(200, 128)), 65000);        // just above it: before the jump back to 0
}

TEST(FillGradientCustom, SelectionLimitsButDoesNotWeight)
{
    Grad2Fixture f;
    f.SetTable(std::vector<TBpp32>(kGradTableSize, TBpp32(0, 0, 255, 255)), GradLinear, GradPad, false);
    // The value 40 does not thin the colour, unlike in EventFillGrad, where a selection of 128
    // leaves an alpha of 128. Colours are given as blue, green, red, alpha, so the table here is
    // opaque red.
    FillRect(f.e.CurrentSelect()->img, NRECT(10, 10, 8, 8), TBpp8(40));
    f.Drag(0.5, 0.5, 50.5, 0.5);
    EXPECT_EQ(f.At(12, 12), TBpp32(0, 0, 255, 255));
    EXPECT_EQ(f.At(30, 30), TBpp32());
}

TEST(FillGradientCustom, GreyTargetsTakeTheDensityByAlpha)
{
    struct Case
    {
        const wchar_t* layer;
        bool mask;
        std::function<int(const CDovidLayer*)> at; // density at canvas (0, 0), 8-bit scale
    };
    const Case cases[] = {
        {L"8bit", false, [](const CDovidLayer* l) { return int(l->Img8().PixelGet(128, 128)); }},
        {L"16bit", false, [](const CDovidLayer* l) { return int(l->Img16().PixelGet(0, 0) >> 8); }},
        {L"32bit", true, [](const CDovidLayer* l) { return int(l->Mask()->img.PixelGet(0, 0) >> 8); }},
    };
    for (const Case& c : cases) {
        Grad2Fixture f;
        f.Activate(c.layer);
        CDovidLayer* l = f.Layer(c.layer);
        if (c.mask) {
            l->SetOp(CDovidLayerProp::kOpMask);
            FillRect(l->Mask()->img, NRECT(0, 0, l->Mask()->Width(), l->Mask()->Height()), TBpp16(0));
        }
        // The mask may just have been written directly, so the edit copy is brought in line before
        // the drag.
        f.e.UpdateCopyLM();
        // Opaque black: full density; half-transparent black: about half.
        f.SetTable(std::vector<TBpp32>(kGradTableSize, TBpp32(0, 0, 0, 255)), GradLinear, GradPad, false);
        const std::string before = f.State();
        f.Drag(0.5, 0.5, 50.5, 0.5);
        EXPECT_EQ(f.Last(), "Gradation2");
        EXPECT_EQ(c.at(l), 255);
        f.Undo();
        EXPECT_EQ(f.State(), before) << "undo restores";
        // The undo above took the density back down; over a full 255 the half-transparent black
        // would leave nothing to measure.
        f.SetTable(std::vector<TBpp32>(kGradTableSize, TBpp32(0, 0, 0, 128)), GradLinear, GradPad, false);
        f.Drag(0.5, 0.5, 50.5, 0.5);
        EXPECT_NEAR(c.at(l), 128, 1);
    }
}

TEST(FillGradientCustom, OneBitLayersDitherTheCompositeAndKeepUntouchedBits)
{
    Grad2Fixture f;
    f.Activate(L"1bit");
    f.System().dither.SetType(1); // threshold 128
    CImageTile1& img = f.Layer(L"1bit")->Img1();
    img.PixelSet(40, 40, 1);
    f.e.UpdateCopy();
    // Opaque black over the left half of the table, transparent over the right.
    std::vector<TBpp32> table(kGradTableSize, TBpp32());
    // The drag is 64 pixels long, so the table's middle falls at x = 32.5. Pixel 5 takes entry
    // 4607, opaque black; pixel 40 takes entry 40447, which is transparent and must leave the bit
    // as it was.
    std::fill(table.begin(), table.begin() + 32768, TBpp32(0, 0, 0, 255));
    f.SetTable(table, GradLinear, GradPad, false);
    f.Drag(0.5, 0.5, 64.5, 0.5);
    EXPECT_EQ(img.PixelGet(5, 5), 1) << "black ink";
    EXPECT_EQ(img.PixelGet(40, 40), 1) << "untouched ink stays";
    EXPECT_EQ(img.PixelGet(41, 41), 0) << "untouched paper stays";
}

TEST(FillGradientCustom, EmptyTableProtectAlphaCancelAndRefusals)
{
    {
        // An empty table draws transparent black: nothing changes, the step is recorded.
        Grad2Fixture f;
        f.SetTable({}, GradLinear, GradPad, true);
        const std::string before = f.State();
        f.Drag(0.5, 0.5, 50.5, 0.5);
        EXPECT_EQ(f.Last(), "Gradation2");
        EXPECT_EQ(f.State(), before);
        EXPECT_TRUE(f.Control().customGrad32.entries.empty()) << "the shared table is never written";
    }
    {
        Grad2Fixture f;
        f.Activate(L"8bit");
        // A protected grey layer comes out unchanged, yet the command counts as done and records
        // its step, unlike the refusals below.
        f.Layer(L"8bit")->SetProtectAlpha(true);
        const std::string before = f.State();
        f.Drag(0.5, 0.5, 50.5, 0.5);
        EXPECT_EQ(f.Last(), "Gradation2");
        EXPECT_EQ(f.State(), before);
    }
    struct Case
    {
        const char* name;
        std::function<void(Grad2Fixture&)> set;
        TProgressCallback cb;
    };
    // Cancel needs the advancing clock, since its callback can answer false only once a report
    // gets through.
    const Case cases[] = {
        {"cancel", [](Grad2Fixture&) { CCallbackInfo::SetClock(AdvancingClock); },
         [](CCallbackInfo) { return false; }},
        {"busy", [](Grad2Fixture& f) { f.event->TryBusy(); }, nullptr},
        {"vector layer", [](Grad2Fixture& f) { f.Activate(L"vector"); }, nullptr},
        {"locked", [](Grad2Fixture& f) { f.Layer(L"32bit")->SetLocked(true); }, nullptr},
    };
    for (const Case& c : cases) {
        Grad2Fixture f;
        c.set(f);
        const std::string before = f.State();
        const int steps = f.undo.Count();
        f.Drag(0.5, 0.5, 50.5, 0.5, c.cb);
        EXPECT_EQ(f.undo.Count(), steps) << c.name;
        EXPECT_EQ(f.State(), before) << c.name;
        EXPECT_EQ(f.e.copy32.PixelGet(10, 0), f.At(10, 0)) << c.name << ": the edit copy matches";
        // The clock is global, so it is put back after every case; the checks above are EXPECTs,
        // which let the loop reach this line.
        CCallbackInfo::SetClock(nullptr);
    }
}

TEST(FillGradientCustom, RebuildingTheTablesDuringAFillIsSafe)
{
    Grad2Fixture f;
    CDovidControl& control = f.Control();
    control.grad.Init(L"test", GradLinear, GradPad);
    control.grad.AddAnchor(CGradMapMaker::ColorFore, 1, CGradMapMaker::InterpLinear, 0);
    control.grad.AddAnchor(CGradMapMaker::ColorBG, 1, CGradMapMaker::InterpLinear, 1);
    // An ASSERT is possible here because the thread has not started yet. Once it runs, an early
    // return would destroy a joinable std::thread and end the process.
    ASSERT_TRUE(RebuildCustomGradient(control));
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        while (!stop.load())
            RebuildCustomGradient(control);
    });
    // The anchors and colours stay fixed, so every rebuild gives the same table and the result
    // does not depend on how the threads interleave.
    for (int i = 0; i < 6; ++i)
        f.Drag(0.5, 0.5, 30.5 + i, 10.5);
    stop.store(true);
    ui.join();
    EXPECT_EQ(f.Last(), "Gradation2");
    // (0, 0) lies before the start at (0.5, 0.5), so pad gives it the first entry.
    EXPECT_EQ(f.At(0, 0), TBpp32(0, 0, 0, 255)) << "the foreground at the start";
}

} // namespace
} // namespace vesk::test
