/*
 * Checks the settings for filling polygons and the list of polygon sides used to find where a
 * horizontal line crosses them. Sides are added as pairs of pointers, CalcSideInfo then works out
 * direction and slope, and only after that are the sides queried. AddInside picks the sides that
 * reach a horizontal band into a second list, which needs its own CalcSideInfo call.
 */
#include "vesk/geometry/polygon.h"

#include <gtest/gtest.h>

#include "vesk/blend/radial_density.h"
#include "vesk/image/image8.h"

using namespace vesk;

using P = CVector2<double>;

TEST(CPolygonInfo, DefaultsAndSetters)
{
    CPolygonInfo info;
    EXPECT_EQ(info.osaaMag, 1);
    EXPECT_EQ(info.fill, 1);
    EXPECT_EQ(info.rule, 0);
    EXPECT_EQ(info.textureMode, 1);
    EXPECT_EQ(info.textureStrength, 255);
    EXPECT_EQ(CPolygonInfo(true).aa, 1);
    EXPECT_EQ(CPolygonInfo(true).osaa, 1);

    const struct
    {
        // Values outside 1 to 4 are brought to the nearer limit rather than refused.
        int in, out;
    } mags[] = {{0, 1}, {-5, 1}, {3, 3}, {4, 4}, {7, 4}};
    for (const auto& m : mags) {
        info.SetOSAA_Mag(m.in);
        EXPECT_EQ(info.OSAA_Mag(), m.out) << m.in;
    }

    CImage8 tex(2, 2);
    info.texture = &tex;
    info.rule = 1;
    info.keepLarger = 1;
    info.Init();
    EXPECT_EQ(info.rule, 0);
    EXPECT_EQ(info.keepLarger, 0);
    EXPECT_EQ(info.osaaMag, 1);
    EXPECT_EQ(info.texture, &tex); // mask and texture survive Init
}

TEST(CPolygonInfo, CanFillFast)
{
    EXPECT_TRUE(CPolygonInfo().CanFillFast());
    EXPECT_FALSE(CPolygonInfo(true).CanFillFast());

    CImage8 tex(2, 2);
    CAirBrushTable table;
    const struct
    {
        const char* name;
        // A plain function pointer accepts only lambdas without captures, so the image and the
        // table are passed in as arguments.
        void (*set)(CPolygonInfo&, CImage8*, CAirBrushTable*);
        bool fast;
    } cases[] = {
        {"keepLarger", [](CPolygonInfo& i, CImage8*, CAirBrushTable*) { i.keepLarger = 1; }, false},
        {"texture", [](CPolygonInfo& i, CImage8* t, CAirBrushTable*) { i.texture = t; }, false},
        {"binarise", [](CPolygonInfo& i, CImage8*, CAirBrushTable*) { i.binarise = 1; }, true},
        {"mix", [](CPolygonInfo& i, CImage8*, CAirBrushTable*) { i.mix = 1; }, true},
        {"density", [](CPolygonInfo& i, CImage8*, CAirBrushTable* d) { i.density = d; }, true},
        {"aa only", [](CPolygonInfo& i, CImage8*, CAirBrushTable*) { i.aa = 1; }, true},
    };
    for (const auto& c : cases) {
        // Each case starts from fresh defaults, so exactly one setting decides the answer. As aa
        // alone keeps the fast fill, aa by itself is not what rules it out for CPolygonInfo(true),
        // which sets osaa too.
        CPolygonInfo info;
        c.set(info, &tex, &table);
        EXPECT_EQ(info.CanFillFast(), c.fast) << c.name;
    }
}

TEST(CPolySides, SideInfo)
{
    P a(0, 0), b(0, 20), c(10, 2), d(3, 3);
    CPolySides s;
    EXPECT_TRUE(s.Add(&a, &b));
    EXPECT_TRUE(s.Add(&b, &a));
    EXPECT_TRUE(s.Add(&a, &c));
    EXPECT_TRUE(s.Add(&d, &d));
    s.CalcSideInfo();
    ASSERT_EQ(s.Num(), 4);
    // Upper is true when y grows from the first point to the second.
    EXPECT_TRUE(s.Upper(0));
    EXPECT_FALSE(s.Upper(1));
    EXPECT_FALSE(s.XIsLong(0));
    EXPECT_TRUE(s.XIsLong(2));

    P *p1, *p2;
    double slope;
    s.Get(2, &p1, &p2, &slope);
    // The list hands back the very pointers it was given, so the points must outlive it.
    EXPECT_EQ(p1, &a);
    EXPECT_EQ(p2, &c);
    // The slope is the change of x per unit of y, 10 / 2 = 5. The same side counts as long in x
    // because it is wider than high.
    EXPECT_DOUBLE_EQ(slope, 5.0);
    s.Get(3, &p1, &p2, &slope);
    EXPECT_EQ(slope, 0.0); // degenerate edge, no division by zero
    bool upper = true;
    s.Get(1, &p1, &p2, &upper);
    EXPECT_FALSE(upper);

    s.Clear();
    EXPECT_EQ(s.Num(), 0);
}

TEST(CPolySides, FindIntersection)
{
    P a(0, 0), b(10, 10), h1(0, 10), h2(4, 10), r1(10, 10), r2(0, 0);
    CPolySides s;
    s.Add(&a, &b);
    s.Add(&h1, &h2);
    s.Add(&r1, &r2); // the same diagonal run upward
    s.CalcSideInfo();

    double x = -1;
    bool xLong = false;
    ASSERT_TRUE(s.FindIntersection(0, 5, &x, xLong));
    // The line is sampled 0.00123456789 below the given y, so a whole y does not run exactly
    // through a corner with a whole y. That is why y = 10 misses this side and y = -0.001 already
    // hits it.
    EXPECT_DOUBLE_EQ(x, 5.00123456789);
    EXPECT_FALSE(s.FindIntersection(0, 10, &x, xLong)); // sampled just below the bottom end
    ASSERT_TRUE(s.FindIntersection(0, -0.001, &x, xLong));
    EXPECT_NEAR(x, 0.00023456789, 1e-12);
    ASSERT_TRUE(s.FindIntersection(2, 5, &x, xLong));
    EXPECT_DOUBLE_EQ(x, 5.00123456789); // measured from the upper end whatever the direction
    EXPECT_FALSE(xLong);

    xLong = false;
    for (double y : {9.0, 10.0, 10.5})
        EXPECT_FALSE(s.FindIntersection(1, y, &x, xLong));
    EXPECT_FALSE(xLong); // horizontal edges are never asked

    P l1(0, 0), l2(20, 1);
    CPolySides t;
    t.Add(&l1, &l2);
    t.CalcSideInfo();
    t.FindIntersection(0, 40, &x, xLong); // misses, yet reports the long edge
    EXPECT_TRUE(xLong);
}

TEST(CPolySides, AddInsideTakesTouchingEdges)
{
    // The band starts at y = 16 and is 16 high, so it ends at 32. The side from 0 to 20 overlaps
    // it and the one starting at 32 just touches it, so both are taken; those starting at 33 or
    // ending at 15.9 are left out.
    P a(0, 0), b(0, 20), c(0, 32), d(5, 40), e(0, 33), f(5, 40), g(1, 0), h(1, 15.9);
    CPolySides all;
    all.Add(&a, &b);
    all.Add(&c, &d);
    all.Add(&e, &f);
    all.Add(&g, &h);
    all.Add(&d, &c); // reversed: runs upward into the band
    CPolySides band;
    all.AddInside(band, 16, 16);
    ASSERT_EQ(band.Num(), 3);
    band.CalcSideInfo();
    P *p1, *p2;
    bool upper;
    band.Get(0, &p1, &p2, &upper);
    EXPECT_EQ(p1, &a);
    band.Get(1, &p1, &p2, &upper);
    EXPECT_EQ(p1, &c);
    band.Get(2, &p1, &p2, &upper);
    // The reversed side keeps its direction in the band, so it starts at d and Upper is false.
    EXPECT_EQ(p1, &d);
    EXPECT_FALSE(upper);
}
