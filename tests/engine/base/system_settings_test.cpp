/*
 * Checks the settings object CDovidSystem and the process-wide progress hooks. The settings tests
 * drive one object through its setters and read back the stored fields, the derived predicates,
 * the defaults and the two zoom lists. The hook test first runs BeforeProgress and AfterProgress
 * with nothing installed, then installs counting hooks and fires them from a second thread. Hooks
 * outlive the test that sets them, so it clears them at the end and checks that the counters stand
 * still.
 */
#include "engine/base/system_settings.h"

#include "engine/base/progress_hooks.h"
#include "vesk/core/wait_cursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace vesk;

TEST(DovidSystem, ClampingSettersAndPredicates)
{
    CDovidSystem s;
    // The hold time is clamped to 50..5000 ms: 10 becomes 50, 9000 becomes 5000, and 700 is kept.
    s.SetLongHoldSpoitMs(10);
    EXPECT_EQ(s.longHoldSpoitMs, 50u);
    s.SetLongHoldSpoitMs(9000);
    EXPECT_EQ(s.longHoldSpoitMs, 5000u);
    s.SetLongHoldSpoitMs(700);
    EXPECT_EQ(s.longHoldSpoitMs, 700u);
    s.SetLongHoldSpoitMovePx(-3);
    EXPECT_EQ(s.longHoldSpoitMovePx, 0);
    s.SetLongHoldSpoitMovePx(250);
    EXPECT_EQ(s.longHoldSpoitMovePx, 200);
    // NaN compares false with both bounds, so a clamp made of plain comparisons can let it
    // through. The expected result is 0.
    s.SetLongHoldSpoitMovePx(NAN);
    EXPECT_EQ(s.longHoldSpoitMovePx, 0);
    // Zero selects the default of 600 and is not clamped to a nearest valid value.
    s.SetCopyDpi(0);
    EXPECT_EQ(s.copyDpi, 600);
    s.SetCopyDpi(350);
    EXPECT_EQ(s.copyDpi, 350);

    struct Case
    {
        int api, stored;
        bool wintab, tabletPC;
    };
    // Out-of-range values are clamped to 0..2, so -1 is stored as 0 and 7 as 2. Value 0 enables
    // both APIs, 1 Wintab alone and 2 Tablet PC alone.
    for (const Case& c : {Case{-1, 0, true, true}, Case{1, 1, true, false}, Case{2, 2, false, true},
                          Case{7, 2, false, true}}) {
        s.SetTabletAPI(c.api);
        EXPECT_EQ(s.TabletAPI(), c.stored);
        EXPECT_EQ(s.WintabEnabled(), c.wintab);
        EXPECT_EQ(s.TabletPCEnabled(), c.tabletPC);
    }

    EXPECT_EQ(s.LayerARGB(), 4);
    EXPECT_EQ(s.LayerDensity(), 2);
    // High depth moves both layer formats up by one, 4 to 5 and 2 to 3. They are computed on
    // request, so setting the field is enough.
    s.highDepth = 1;
    EXPECT_EQ(s.LayerARGB(), 5);
    EXPECT_EQ(s.LayerDensity(), 3);
    EXPECT_EQ(CDovidSystem::FormColor(), TBpp32::FromWord(0xFF808080));

    // The copy origin is given only to the document it came from.
    int docA = 0, docB = 0;
    // These pointers serve as identities for comparison. They point at plain ints, so nothing may
    // dereference them as documents.
    auto* a = reinterpret_cast<CDovidCore*>(&docA);
    auto* b = reinterpret_cast<CDovidCore*>(&docB);
    s.copyX = 128;
    s.copyY = 256;
    s.copyDocument = a;
    int x = -1, y = -1;
    s.GetCopyPos(&x, &y, a);
    EXPECT_EQ(x, 128);
    EXPECT_EQ(y, 256);
    // x and y still hold 128 and 256 here, so the zeros below show that a mismatch writes the
    // outputs and does not leave them alone.
    s.GetCopyPos(&x, &y, b);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(DovidSystem, DefaultsOfTheSharedFields)
{
    // Nothing is set before the checks, so the values come from construction alone.
    const CDovidSystem s;
    EXPECT_EQ(s.selectMode, 1);
    EXPECT_EQ(s.overlayColor, TBpp32::FromWord(0xFFFF0000));
    EXPECT_EQ(s.overlayOpacity, 96);
    EXPECT_EQ(s.highlightColor, TBpp32::FromWord(0xFF77ABD3));
    EXPECT_EQ(s.rotateStep, 30);
    EXPECT_EQ(s.longHoldSpoitMs, 500u);
    EXPECT_EQ(s.longHoldSpoitMovePx, 10.0);
    EXPECT_EQ(s.layerThumbSize, 36);
    EXPECT_EQ(s.panelGapX, 2);
    EXPECT_EQ(s.panelGapY, 6);
    EXPECT_EQ(s.anchorDistance, 7.0);
    EXPECT_EQ(s.viewDelayMs, 20u);
    EXPECT_EQ(s.outsideColor, TBpp32::FromWord(0xFF707070));
    EXPECT_EQ(s.onionColorNext, TBpp32::FromWord(0xFF00FF00));
    EXPECT_EQ(s.onionOpacity, 64);
    EXPECT_TRUE(s.penLayerTile);
    EXPECT_TRUE(s.liveRedraw);
    EXPECT_FALSE(s.folderCombine);
    EXPECT_TRUE(s.grid.UnitCm());
}

TEST(DovidSystem, ZoomStepListsValueForValue)
{
    const std::vector<double> coarse = {0.015625, 0.02078125, 0.03125, 0.0415625, 0.0625, 0.083125, 0.125,
                                        0.16625,  0.25,       0.3325,  0.5,       0.665,  1.0,      1.5,
                                        2,        3,          4,       6,         8,      12,       16,
                                        24,       32,         48,      64};
    const std::vector<double> fine = {
        0.015625,   0.01665625, 0.018203125, 0.02078125, 0.022875, 0.026015625, 0.03125,   0.0333125,
        0.03640625, 0.0415625,  0.04575,     0.05203125, 0.0625,   0.066625,    0.0728125, 0.083125,
        0.0915,     0.1040625,  0.125,       0.13325,    0.145625, 0.16625,     0.183,     0.208125,
        0.25,       0.2665,     0.29125,     0.3325,     0.366,    0.41625,     0.5,       0.533,
        0.5825,     0.665,      0.732,       0.8325,     1,        1.1,         1.25,      1.5,
        1.6,        1.75,       2,           2.2,        2.5,      3,           3.2,       3.5,
        4,          4.4,        5,           6,          6.4,      7,           8,         8.8,
        10,         12,         12.8,        14,         16,       17.6,        20,        24,
        25.6,       28,         32,          35.2,       40,       48,          51.2,      56,
        64};
    CDovidSystem s;
    // Compares doubles exactly, so the steps must equal these literals bit for bit.
    EXPECT_EQ(s.zoomSteps, coarse);
    s.SetZoomConstant2();
    EXPECT_EQ(s.zoomSteps, fine);
    // The fine list follows its rule over the coarse one.
    ASSERT_EQ(fine.size(), 3 * (coarse.size() - 1) + 1);
    // Each gap of the coarse list gains points at 20% and 50% of its width: 0.5 to 0.665 gives
    // 0.533 and 0.5825. With 25 coarse steps that makes 3 * 24 + 1 = 73. The tolerance scales with
    // b because the steps run from 1/64 to 64.
    for (size_t i = 0; i + 1 < coarse.size(); ++i) {
        const double a = coarse[i], b = coarse[i + 1];
        EXPECT_NEAR(fine[3 * i + 1], a + (b - a) * 0.2, 1e-12 * b);
        EXPECT_NEAR(fine[3 * i + 2], a + (b - a) * 0.5, 1e-12 * b);
    }
    // Switching back must replace the list, not append to it.
    s.SetZoomConstant();
    EXPECT_EQ(s.zoomSteps, coarse);
}

namespace {

// The hook lambdas capture nothing, so they report through these globals. The counters are plain
// ints: the worker thread writes them and the test reads them after join().
int g_before = 0, g_after = 0, g_disable = 0;
bool g_beforeFlag = false;

bool Callback(CCallbackInfo)
{
    return true;
}

} // namespace

TEST(ProgressHooks, BracketLongOperations)
{
    // Without hooks only the wait cursor switches; an unpaired AfterProgress is harmless.
    AfterProgress();
    DisableCancelProgress();
    // The count is compared with its value at this point, so the check does not depend on wait
    // cursors already active.
    const int cursors = WaitCursorCount();
    BeforeProgress(false);
    EXPECT_EQ(WaitCursorCount(), cursors + 1);
    EXPECT_FALSE(KeyDownOnProgress());
    AfterProgress();
    EXPECT_EQ(DovidCallback(), nullptr);
    EXPECT_FALSE(ClipboardIsXML());

    SetBeforeProgressCallback([](bool f) {
        ++g_before;
        g_beforeFlag = f;
    });
    SetAfterProgressCallback([] { ++g_after; });
    SetDisableCancelProgressCallback([] { ++g_disable; });
    SetDovidCallback(Callback);
    // Hooks set on one thread are seen by an operation on another.
    std::thread([] {
        // The flag must reach the hook unchanged. It is true here, while g_beforeFlag starts as
        // false.
        BeforeProgress(true);
        DisableCancelProgress();
        AfterProgress();
        EXPECT_EQ(DovidCallback(), &Callback);
    }).join();
    EXPECT_EQ(g_before, 1);
    EXPECT_TRUE(g_beforeFlag);
    EXPECT_EQ(g_disable, 1);
    EXPECT_EQ(g_after, 1);

    SetBeforeProgressCallback(nullptr);
    SetAfterProgressCallback(nullptr);
    SetDisableCancelProgressCallback(nullptr);
    SetDovidCallback(nullptr);
    // With the hooks cleared, this pair must leave both counters at 1.
    BeforeProgress(true);
    AfterProgress();
    EXPECT_EQ(g_before, 1);
    EXPECT_EQ(g_after, 1);
}
