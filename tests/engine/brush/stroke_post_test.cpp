/*
 * Applies CStrokePP settings to synthetic strokes and compares the resulting pressures with values
 * worked out by hand. Straight builds evenly spaced points, so distances along the stroke are easy
 * to derive. The mean pressure decides which factor applies: strokes at pressure 1 act as mouse
 * strokes, those at 0.5 as pen strokes. The last test covers the setters, name conversions and the
 * fade curve without a stroke.
 */
#include "engine/brush/stroke_post.h"

#include "engine/brush/stroke.h"
#include "vesk/core/numbers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

namespace {

CStrokePoint P(double x, double y, double p = 1)
{
    return CStrokePoint(x, y, p);
}

// Points lie 10 px apart on the x axis, so n points make a stroke of (n - 1) * 10 px.
CStroke Straight(int n, double pressure)
{
    CStroke s;
    for (int i = 0; i < n; ++i)
        s.Add(P(i * 10.0, 0, pressure));
    return s;
}

} // namespace

TEST(StrokePostProcess, FadePresetOnAMouseStroke)
{
    CStrokePP pp;
    pp.SetFadeInOutPreset();
    CStroke s = Straight(10, 1);
    // A value outside the pressure channel, checked at the end to show that post-processing leaves
    // it alone.
    s.Data(3).altitude = 0.4;
    s.ApplyPostProcess(pp);
    for (int i = 0; i < 10; ++i) {
        // The position lags one point behind: points 0 and 1 are both at 0 and the last of ten is
        // at 8/9. That is why point 9 keeps sin(pi/9), about 0.34, instead of fading to 0.
        const double t = i < 2 ? 0 : (i - 1) / 9.0;
        const double want = t < 0.5 ? std::sin(M_PI / 2 * t / 0.5) : std::sin(M_PI / 2 * (1 - t) / 0.5);
        EXPECT_NEAR(s.Data(i).pressure, want, 1e-12) << i;
        EXPECT_EQ(s.Data(i).x, i * 10.0);
    }
    EXPECT_EQ(s.Data(0).pressure, 0);
    EXPECT_EQ(s.Data(1).pressure, 0);
    EXPECT_GT(s.Data(9).pressure, 0.3);
    EXPECT_EQ(s.Data(3).altitude, 0.4);
}

TEST(StrokePostProcess, InkPoolPresetOnAPenStroke)
{
    CStrokePP pp;
    pp.SetInkPoolPreset();
    pp.inkPoolInRand = 0.1; // the random extras are drawn but stay within their amounts
    NRandomGuard guard(1234);
    // 21 points span 200 px, so a pool length of 15 % covers 30 px, or three points at either end.
    CStroke s = Straight(21, 0.5);
    s.ApplyPostProcess(pp);
    // Stylus factor 0.8 gives 0.4; pools add up to 0.3 (+ 0.1 at the start) within 15 % of either end.
    EXPECT_GE(s.Data(0).pressure, 0.4 + 0.3 - 1e-12);
    EXPECT_LE(s.Data(0).pressure, 0.4 + 0.4 + 1e-12);
    EXPECT_NEAR(s.Data(20).pressure, 0.7, 1e-12);
    EXPECT_NEAR(s.Data(10).pressure, 0.4, 1e-12);
    EXPECT_NEAR(s.Data(3).pressure, 0.4, 1e-12); // 30 px is exactly the pool length: outside
    // Drop shape: 1 - (3 - 2u)u^2 at u = 1/3.
    EXPECT_NEAR(s.Data(1).pressure - 0.4, (1 - (3 - 2.0 / 3) / 9) * (s.Data(0).pressure - 0.4), 1e-12);
    // One step in from the end is 10 of 30 px, so u = 1/3 and the shape gives 20/27. The pressure
    // is 0.4 + 0.741 * 0.3, about 0.62. The end has no random extra, so the full 0.3 can be used
    // directly.
    EXPECT_NEAR(s.Data(19).pressure, 0.4 + (1 - (3 - 2.0 / 3) / 9) * 0.3, 1e-12);

    // Pressures above 1 are normalised by the largest.
    CStrokePP big;
    big.Clear();
    // The pool adds 2 at the start: 0.5 + 2 = 2.5 is the largest pressure, and dividing by it
    // brings the first point to 1 and the last to 0.2.
    big.SetInkPool(0.2, 2, 0, 0, 0, 0, CStrokePP::InkLinear);
    CStroke t = Straight(6, 0.5);
    t.ApplyPostProcess(big);
    EXPECT_DOUBLE_EQ(t.Data(0).pressure, 1);
    EXPECT_DOUBLE_EQ(t.Data(5).pressure, 0.5 / 2.5); // mean 0.5 < 0.75: the stylus factor 1
}

TEST(StrokePostProcess, ShortAndDegenerateStrokes)
{
    CStrokePP pp;
    pp.SetFadeInOutPreset();
    // Both factors are equal, so the result does not depend on whether the stroke counts as mouse
    // or pen.
    pp.SetMul(0.5, 0.5);
    CStroke four = Straight(4, 1);
    four.ApplyPostProcess(pp);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(four.Data(i).pressure, 0.5); // the factor but no fade
    // Five points on one spot give a stroke of zero length. It is returned unchanged, without even
    // the factor, and so is the single point below.
    CStroke still;
    for (int i = 0; i < 5; ++i)
        still.Add(P(3, 3));
    still.ApplyPostProcess(pp);
    EXPECT_EQ(still.Data(2).pressure, 1);
    CStroke one = Straight(1, 1);
    one.ApplyPostProcess(pp);
    EXPECT_EQ(one.Data(0).pressure, 1);
}

TEST(StrokePostProcess, SettingsAndStrings)
{
    CStrokePP pp;
    EXPECT_FALSE(pp.enabled);
    EXPECT_EQ(pp.fadeFunc, CStrokePP::FadeSmooth);
    pp.SetFadeInOut(0.8, 0.6, CStrokePP::FadeLinear);
    // The lengths add up to 1.4, more than the whole stroke, so both are divided by the sum and
    // keep their ratio.
    EXPECT_DOUBLE_EQ(pp.fadeInLen, 0.8 / 1.4);
    EXPECT_DOUBLE_EQ(pp.fadeOutLen, 0.6 / 1.4);
    EXPECT_EQ(pp.fadeFunc, CStrokePP::FadeLinear);
    pp.SetFadeInOut(NAN, 3, CStrokePP::FadeSmooth);
    // NaN counts as 0, and the oversized 3 comes out as 1, the full stroke.
    EXPECT_EQ(pp.fadeInLen, 0);
    EXPECT_EQ(pp.fadeOutLen, 1);
    pp.SetInkPool(NAN, 0.1, 0, 0.2, NAN, 0, CStrokePP::InkDrop);
    EXPECT_EQ(pp.inkPoolInLen, 0);
    EXPECT_EQ(pp.inkPoolOutAdd, 0);
    EXPECT_EQ(pp.inkPoolOutLen, 0.2);
    pp.enabled = true;
    pp.Clear();
    // Clear resets the lengths but does not switch post-processing off.
    EXPECT_TRUE(pp.enabled);
    EXPECT_EQ(pp.fadeInLen, 0);
    EXPECT_EQ(pp.inkFunc, CStrokePP::InkDrop);
    pp.SetDrawingLetterPreset();
    EXPECT_EQ(pp.inkPoolInLen, 0.75);
    EXPECT_EQ(pp.inkFunc, CStrokePP::InkLinear);
    EXPECT_EQ(pp.stylusMul, 0.8);

    EXPECT_EQ(CStrokePP::Str2FadeFunction("smooth"), CStrokePP::FadeSmooth);
    // Names are case-sensitive, and an unknown name falls back to linear instead of failing.
    EXPECT_EQ(CStrokePP::Str2FadeFunction("Smooth"), CStrokePP::FadeLinear);
    EXPECT_EQ(CStrokePP::Str2InkFunction("drop"), CStrokePP::InkDrop);
    EXPECT_EQ(CStrokePP::Str2InkFunction("x"), CStrokePP::InkLinear);
    EXPECT_EQ(CStrokePP::FadeFunction2Str(1), "smooth");
    EXPECT_EQ(CStrokePP::FadeFunction2Str(5), "linear");
    EXPECT_EQ(CStrokePP::InkFunction2Str(1), "drop");
    EXPECT_EQ(CStrokePP::InkFunction2Str(0), "linear");

    CStrokePP lin;
    lin.SetFadeInOut(0.5, 0.25, CStrokePP::FadeLinear);
    // Fade-in covers 0 to 0.5 and fade-out 0.75 to 1. So 0.25 / 0.5 and (1 - 0.875) / 0.25 both
    // give 0.5, while 0.6 lies between the two and gives 1.
    EXPECT_DOUBLE_EQ(lin.GetFade(0.25, 1), 0.5);
    EXPECT_DOUBLE_EQ(lin.GetFade(0.875, 1), 0.5);
    EXPECT_DOUBLE_EQ(lin.GetFade(0.6, 3), 1);
}
