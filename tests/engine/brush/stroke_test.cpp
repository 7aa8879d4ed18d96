/*
 * Checks stroke input and sampling against values worked out by hand: smoothing of incoming
 * points, clamping, interpolation, segment lengths, copying and stylus state. Strokes built by Raw
 * from P points pass through Add with smoothing off, so the expected distances follow directly
 * from the coordinates written in the test. The last test pushes its points straight into the
 * stroke instead, and holds PrepareSegment followed by Interpolate to the same bits as
 * GetInterpolate. Each test builds its own strokes, so their order does not matter.
 */
#include "engine/brush/stroke.h"

#include "vesk/core/numbers.h"
#include "vesk/geometry/catmull_rom.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

using namespace vesk;

namespace {

CStrokePoint P(double x, double y, double p = 1)
{
    return CStrokePoint(x, y, p);
}

// Relies on a new stroke having a window of 0, with which Add stores a sample as given. With a
// larger window the stored points would be averages, and the distances the tests expect would no
// longer match the coordinates passed in.
CStroke Raw(std::initializer_list<CStrokePoint> pts)
{
    CStroke s;
    for (const CStrokePoint& p : pts)
        s.Add(p);
    return s;
}

} // namespace

TEST(Stroke, StabiliserWindowThreeAveragesRawSamples)
{
    const CStrokePoint a(0, 0, 0.2), b(40, 8, 0.6), c(80, 16, 1.0), d(120, 4, 0.4), e(160, 0, 0.8);
    CStroke s;
    // A window of 3 averages four entries: the new sample and the three before it. Until four
    // samples have arrived, the first one stands in for the entries still lacking.
    s.windowSize = 3;
    CStrokePoint out;
    std::vector<CStrokePoint> got;
    for (CStrokePoint p : {a, b, c, d, e}) {
        p.altitude = 0.5;
        p.time = 7;
        EXPECT_TRUE(s.Add(p, &out));
        got.push_back(out);
    }
    auto expect = [](const CStrokePoint& g, double x, double y, double p) {
        EXPECT_DOUBLE_EQ(g.x, x);
        EXPECT_DOUBLE_EQ(g.y, y);
        EXPECT_DOUBLE_EQ(g.pressure, p);
        EXPECT_EQ(g.altitude, 0.5); // other inputs are the raw sample's
        EXPECT_EQ(g.time, 7u);
    };
    expect(got[0], 0, 0, 0.2);
    // Here a counts three times: x is (3 * 0 + 40) / 4 = 10 and pressure is (3 * 0.2 + 0.6) / 4 =
    // 0.3.
    expect(got[1], (3 * a.x + b.x) / 4, (3 * a.y + b.y) / 4, (3 * a.pressure + b.pressure) / 4);
    expect(got[2], (2 * a.x + b.x + c.x) / 4, (2 * a.y + b.y + c.y) / 4,
           (2 * a.pressure + b.pressure + c.pressure) / 4);
    expect(got[3], (a.x + b.x + c.x + d.x) / 4, (a.y + b.y + c.y + d.y) / 4,
           (a.pressure + b.pressure + c.pressure + d.pressure) / 4);
    // The fifth sample pushes a out of the window, so x is (40 + 80 + 120 + 160) / 4 = 100 and y
    // is (8 + 16 + 4 + 0) / 4 = 7.
    expect(got[4], (b.x + c.x + d.x + e.x) / 4, (b.y + c.y + d.y + e.y) / 4,
           (b.pressure + c.pressure + d.pressure + e.pressure) / 4);
    // Smoothing moves points but neither drops nor delays them: five samples give five points,
    // while the window stays at windowSize + 1 entries.
    ASSERT_EQ(s.Num(), 5);
    EXPECT_EQ(s.window.size(), 4u);

    // Without pressure smoothing only the positions are averaged.
    CStroke q;
    q.windowSize = 3;
    q.SetSmoothPressure(false);
    q.Add(a);
    q.Add(b, &out);
    EXPECT_DOUBLE_EQ(out.x, 10);
    EXPECT_EQ(out.pressure, 0.6);

    // Window 0 keeps the raw samples.
    const CStroke r = Raw({a, b, c});
    EXPECT_EQ(r.Data(1).x, 40);
    EXPECT_EQ(r.Data(2).pressure, 1.0);
    EXPECT_TRUE(r.window.empty());
}

// Out-of-range stylus values are pulled to the nearest limit rather than rejected. Altitude may go
// down to -1, whereas pressure and aux stop at 0.
TEST(Stroke, ConstructorsClampInputs)
{
    CStylusParam sp;
    sp.pressure = 1.5;
    sp.altitude = -3;
    sp.azimuth = 1.2;
    sp.aux = -1;
    const CStrokePoint p(1, 2, sp, 9);
    EXPECT_EQ(p.pressure, 1);
    EXPECT_EQ(p.altitude, -1);
    EXPECT_EQ(p.azimuth, 1);
    EXPECT_EQ(p.aux, 0);
    EXPECT_EQ(p.time, 9u);
    const CStrokePoint q(0, 0, -0.5, 2, 0);
    EXPECT_EQ(q.pressure, 0);
    EXPECT_EQ(q.altitude, 1);
    EXPECT_EQ(q.azimuth, 0.25);
    EXPECT_EQ(CStylusParam(3).pressure, 3); // the pressure-only form does not clamp
    CStrokePoint r;
    r.speed = 4;
    // The pressure of 2 is clamped to 1, and the speed of 4 set before the call also ends at 1
    // although SetXYP is given no speed.
    r.SetXYP(5, 6, 2);
    EXPECT_EQ(r.pressure, 1);
    EXPECT_EQ(r.speed, 1);
    EXPECT_TRUE(r.SamePos(P(5, 6)));
}

TEST(Stroke, AzimuthInterpolatesTheShortWayRound)
{
    // Azimuth is a fraction of a turn, so 0.9 and 0.1 are only 0.2 apart across the wrap. Halfway
    // is 0.9 + 0.1 = 1.0, which is reported as 0.
    EXPECT_DOUBLE_EQ(CStylusParam::AzimuthInterpolate(0.9, 0.1, 0.5), 0);
    EXPECT_DOUBLE_EQ(CStylusParam::AzimuthInterpolate(0.2, 0.4, 0.5), 0.3);
    // The short way from 0.1 to 0.9 runs backwards by 0.2, and a quarter of it gives 0.1 - 0.05 =
    // 0.05.
    EXPECT_NEAR(CStylusParam::AzimuthInterpolate(0.1, 0.9, 0.25), 0.05, 1e-15);
    // Going back 0.15 from 0.1 gives -0.05, which must be wrapped into the turn as 0.95.
    EXPECT_DOUBLE_EQ(CStylusParam::AzimuthInterpolate(0.1, 0.8, 0.5), 0.95);
}

TEST(Stroke, InterpolationAndSegmentLengths)
{
    // The three chords are 10, sqrt(200) and 10 long, and only the middle segment has a neighbour
    // on both sides.
    CStroke s = Raw({P(0, 0), P(10, 0), P(20, 10), P(30, 10)});
    s.Data(0).time = 100;
    s.Data(1).time = 110;
    s.Data(0).azimuth = 0.9;
    s.Data(1).azimuth = 0.1;
    CStrokePoint out;
    double dist = -1;
    ASSERT_TRUE(s.GetInterpolateLinear(0, 0.5, &out, &dist));
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.time, 105u);
    EXPECT_DOUBLE_EQ(out.azimuth, 0);
    EXPECT_EQ(dist, 10);

    // A middle segment has four neighbours: it is measured along the curve, which is longer than its chord.
    const double chord = std::sqrt(200.0);
    EXPECT_GT(s.DistanceCatmullRom(1, 4), chord);
    EXPECT_GT(s.DistanceBezier(1, 4), chord);
    // The first and the last segment measure their chord.
    EXPECT_EQ(s.DistanceCatmullRom(0, 4), 10);
    EXPECT_EQ(s.DistanceCatmullRom(2, 4), 10);
    EXPECT_EQ(s.DistanceBezier(2, 4), 10);
    // The last segment with curve on uses the last point as P3 and reports the chord.
    ASSERT_TRUE(s.GetInterpolate(2, 0.5, &out, &dist));
    EXPECT_EQ(dist, 10);
    // Repeating the last point as P3 bends the curve slightly past the straight midpoint: x comes
    // to 25.625 instead of 25.
    EXPECT_DOUBLE_EQ(out.x, CCatmullRom::Interp(10, 20, 30, 30, 0.5));
    EXPECT_DOUBLE_EQ(out.y, CCatmullRom::Interp(0, 10, 10, 10, 0.5));
    // Curve interpolation hits the sample points at both ends of a segment.
    ASSERT_TRUE(s.GetInterpolateCatmullRom(1, 0, &out, &dist));
    EXPECT_EQ(out.x, 10);
    ASSERT_TRUE(s.GetInterpolateBezier(1, 1, &out, nullptr));
    EXPECT_DOUBLE_EQ(out.x, 20);
    EXPECT_DOUBLE_EQ(out.y, 10);
    // With curve off the same middle segment is a straight line, so its length is the chord and
    // its midpoint has y = 5.
    s.curve = false;
    ASSERT_TRUE(s.GetInterpolate(1, 0.5, &out, &dist));
    EXPECT_DOUBLE_EQ(dist, chord);
    EXPECT_EQ(out.y, 5);

    EXPECT_DOUBLE_EQ(s.Length(), 20 + chord);
    // Segment indices outside the stroke measure 0 instead of reading past the points.
    EXPECT_EQ(s.DistanceLinear(-1), 0);
    EXPECT_EQ(s.DistanceLinear(7), 0);
    EXPECT_EQ(CStroke::SumDistance({{0, 0}, {3, 4}, {3, 0}}), 9);
    EXPECT_EQ(CStroke::SumDistance({{1, 1}}), 0);
}

TEST(Stroke, MeasuresCopiesAndClears)
{
    CStroke s = Raw({P(0, 0, 0.2), P(4, 0, 0.6), P(8, 0, 0.4)});
    EXPECT_EQ(s.NearestIndex({2, 1}), 0); // equal distance to points 0 and 1: the lower index
    EXPECT_EQ(s.NearestIndex({7, 0}), 2);
    EXPECT_EQ(CStroke().NearestIndex({0, 0}), -1);
    EXPECT_NEAR(s.AvePressure(), 0.4, 1e-15);
    EXPECT_EQ(s.MaxPressure(), 0.6);
    EXPECT_EQ(CStroke().MaxPressure(), 0);
    // Indices are clamped to the ends, so -3 gives the first point and 9 the last. An empty stroke
    // has no end to clamp to and yields a point with pressure 1.
    EXPECT_EQ(s.GetClampPos(-3).x, 0);
    EXPECT_EQ(s.GetClampPosP(9)->x, 8);
    EXPECT_EQ(CStroke().GetClampPos(2).pressure, 1);
    EXPECT_EQ(CStroke().AvePressure(), 0);

    const CStrokePoint last = CStroke().LastPoint();
    EXPECT_EQ(last.pressure, 1);
    EXPECT_EQ(last.altitude, 1);
    EXPECT_EQ(last.azimuth, 0.25);

    CStroke smooth;
    smooth.windowSize = 2;
    smooth.curve = false;
    smooth.Add(P(1, 1));
    // Copying a stroke onto itself must keep its points, so Copy may not empty the target before
    // it has read the source.
    s.Copy(&s);
    EXPECT_EQ(s.Num(), 3);
    CStroke t;
    t.SetSmoothCoord(false);
    // Points, windowSize and curve come from the source. t keeps its own smoothCoord of false,
    // although the source still smooths its coordinates.
    t.Copy(&smooth);
    EXPECT_EQ(t.Num(), 1);
    EXPECT_EQ(t.windowSize, 2);
    EXPECT_FALSE(t.curve);
    EXPECT_TRUE(t.window.empty()); // the smoothing window is never copied
    EXPECT_FALSE(t.smoothCoord);
    // Clear drops the points and the window's samples together, since old samples would pull the
    // next stroke's start towards them. The windowSize setting survives.
    smooth.Clear();
    EXPECT_EQ(smooth.Num(), 0);
    EXPECT_TRUE(smooth.window.empty());
    EXPECT_EQ(smooth.windowSize, 2);
}

TEST(Stroke, StylusStateTransitions)
{
    StylusState st;
    struct Step
    {
        double p;
        int state;
        bool touching;
    };
    // The order of the steps matters, as the state depends on the pressure before. First contact
    // gives 0, lifting gives 2, and 1 means no change, whether the pen is down or up; Touching
    // tells those two apart. A negative pressure counts as no contact.
    const Step steps[] = {{0, 1, false}, {0.5, 0, true}, {0.7, 1, true}, {0, 2, false}, {-1, 1, false}};
    for (const Step& s : steps) {
        st.SetPressure(s.p);
        EXPECT_EQ(st.State(), s.state) << s.p;
        EXPECT_EQ(st.Touching(), s.touching) << s.p;
    }
}

TEST(Stroke, TiltGivesAzimuthAndAltitude)
{
    EXPECT_DOUBLE_EQ(TiltAzimuth(0.3, 0), 0.25);
    EXPECT_DOUBLE_EQ(TiltAzimuth(0, 0.3), 0.5);
    EXPECT_DOUBLE_EQ(TiltAzimuth(-0.3, 0), 0.75);
    // EXPECT_DOUBLE_EQ allows only a few representable steps, which near zero are far smaller than
    // ordinary rounding error, so this direction needs an absolute tolerance.
    EXPECT_NEAR(TiltAzimuth(0, -0.3), 0, 1e-15);
    EXPECT_DOUBLE_EQ(TiltAltitude(0, 0), 1);
    EXPECT_DOUBLE_EQ(TiltAltitude(M_PI / 2, 0), 0);
}

// A segment made ready once samples as GetInterpolate does, every field bit for bit, on curves and straight
// strokes, before the first and past the last segment; on the inner segments the curve's coordinates are
// the Catmull-Rom formula itself, written out here term by term.
TEST(Stroke, PreparedSegmentsSampleAsGetInterpolate)
{
    // Comparing bits is stricter than comparing doubles: it tells 0 from -0, and it lets identical
    // NaNs match.
    auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    auto formula = [](double p0, double p1, double p2, double p3, double t) {
        // The order of the operations is part of the check. An algebraically equal rearrangement
        // could round differently in the last bit and fail the comparison.
        const double m1 = (p2 - p0) / 2, m2 = (p3 - p1) / 2, t2 = t * t, t3 = t2 * t;
        return p1 + m1 * t + (-3 * p1 + 3 * p2 - 2 * m1 - m2) * t2 + (2 * p1 - 2 * p2 + m1 + m2) * t3;
    };
    CStroke s;
    for (int k = 0; k < 7; ++k) {
        CStrokePoint p(13.7 * k + std::sin(k) * 40.3, 91.1 - 7.9 * k * k / 3, 0.15 + 0.12 * k);
        p.altitude = 0.9 - 0.2 * k;
        // The azimuths wrap inside the stroke, from 0.98 at k = 3 to 0.29 at k = 4, so the segment
        // between them has to interpolate across the turn.
        p.azimuth = std::fmod(0.31 * k + 0.05, 1.0);
        p.speed = 0.1 * k;
        p.time = uint64_t(1000 + 17 * k);
        s.points.push_back(p);
    }
    const double fractions[] = {0, 1e-9, 0.1, 1.0 / 3, 0.5, 0.77, 0.999999};
    for (bool curve : {true, false}) {
        s.curve = curve;
        // With seven points this runs from -3 to 8, so both functions must treat indices off
        // either end alike.
        for (int i = -3; i <= s.Num() + 1; ++i) {
            CStroke::TSegment seg;
            ASSERT_TRUE(s.PrepareSegment(i, &seg));
            for (double f : fractions) {
                SCOPED_TRACE(testing::Message() << curve << " " << i << " " << f);
                CStrokePoint want, got;
                double dist = 0;
                ASSERT_TRUE(s.GetInterpolate(i, f, &want, &dist));
                s.Interpolate(seg, f, &got);
                EXPECT_EQ(bits(got.x), bits(want.x));
                EXPECT_EQ(bits(got.y), bits(want.y));
                EXPECT_EQ(bits(got.pressure), bits(want.pressure));
                EXPECT_EQ(bits(got.altitude), bits(want.altitude));
                EXPECT_EQ(bits(got.azimuth), bits(want.azimuth));
                EXPECT_EQ(bits(got.speed), bits(want.speed));
                EXPECT_EQ(got.time, want.time);
                EXPECT_EQ(bits(s.SegmentLength(i)), bits(dist));
                // Only segments 1 to 4 of the seven points have real neighbours on both sides,
                // which the formula needs.
                if (curve && i >= 1 && i + 2 < s.Num()) {
                    const CStrokePoint &a = s.Data(i - 1), &b = s.Data(i), &c = s.Data(i + 1),
                                       &d = s.Data(i + 2);
                    EXPECT_EQ(bits(got.x), bits(formula(a.x, b.x, c.x, d.x, f)));
                    EXPECT_EQ(bits(got.y), bits(formula(a.y, b.y, c.y, d.y, f)));
                    EXPECT_EQ(bits(got.pressure),
                              bits(formula(a.pressure, b.pressure, c.pressure, d.pressure, f)));
                }
            }
        }
    }
    CStroke empty;
    CStroke::TSegment seg;
    EXPECT_FALSE(empty.PrepareSegment(0, &seg));
}
