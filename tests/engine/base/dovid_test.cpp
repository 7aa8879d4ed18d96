/*
 * Checks the static helpers of CDovid: size limits, drag geometry, interface magnification, the
 * insert line, the dirty update decision, merge roles, pen tilt and switches. Several tests run
 * tables of inputs and expected results. The magnification and the switches are process-wide, so a
 * test sets them before calling a helper that depends on them, and they have to be put back
 * afterwards.
 */
#include "engine/base/dovid.h"

#include <gtest/gtest.h>

#include "vesk/geometry/dirty_rect.h"
#include "vesk/image/image32.h"

using namespace vesk;

namespace {

// The switches are process-wide: every case leaves them as it found them.
class Dovid : public ::testing::Test
{
protected:
    void TearDown() override
    {
        CDovid::SetUIMag(1.0);
        CDovid::SetUpdateDirty(false);
    }
};

TEST_F(Dovid, ResolutionAspectAndDragRules)
{
    const struct
    {
        int w, h, ew, eh;
    } resolutions[] = {
        {0, 40000, 1, 32760}, {300, 200, 300, 200}, {-5, 32760, 1, 32760}, {32761, 1, 32760, 1}};
    for (const auto& c : resolutions) {
        int w = c.w, h = c.h;
        CDovid::ForceResolution(w, h);
        EXPECT_EQ(w, c.ew) << c.w;
        EXPECT_EQ(h, c.eh) << c.h;
    }
    const struct
    {
        double a, b, ea, eb;
    } aspects[] = {{3, -5, 5, -5}, {-7, 2, -7, 7}, {0, 4, -4, 4}, {6, 0, 6, -6}, {2, 2, 2, 2}};
    // Both values take the larger magnitude and keep their own signs, so (3, -5) becomes (5, -5).
    // Zero counts as negative: (0, 4) gives (-4, 4).
    for (const auto& c : aspects) {
        double a = c.a, b = c.b;
        CDovid::FixAspect(a, b);
        EXPECT_EQ(a, c.ea) << c.a << ", " << c.b;
        EXPECT_EQ(b, c.eb) << c.a << ", " << c.b;
    }
    // A drag to the left has a negative width. The corner moves to 10 - 4 = 6 and the width
    // becomes 4, which describes the same area with positive sizes.
    double x = 10, y = 10, w = -4, h = 6;
    CDovid::AlignDrag(x, y, w, h);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 6);
    x = 0, y = 5, w = 3, h = -5;
    CDovid::AlignDrag(x, y, w, h);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(h, 5);
}

TEST_F(Dovid, MagnificationHelpers)
{
    EXPECT_EQ(CDovid::UIMag(), 1.0);
    CDovid::SetUIMag(5);
    EXPECT_EQ(CDovid::UIMag(), 3.0);
    CDovid::SetUIMag(0.01);
    EXPECT_EQ(CDovid::UIMag(), 0.1);

    CDovid::SetUIMag(1.5);
    // The optional second factor multiplies the magnification: 3 * 1.5 * 2 = 9. MagInt takes
    // halves up, 4.5 to 5.
    EXPECT_EQ(CDovid::MagInt(3), 5);
    EXPECT_EQ(CDovid::MagInt(3, 2.0), 9);
    EXPECT_EQ(CDovid::MagDouble(3), 4.5);
    EXPECT_EQ(CDovid::MagDouble(3, 2.0), 9.0);
    // MagShift scales by the largest power of two not above the total factor: 1.5 leaves 8 alone,
    // 3.0 doubles it and 4.5 makes it 32.
    EXPECT_EQ(CDovid::MagShift(8), 8);
    EXPECT_EQ(CDovid::MagShift(8, 2.0), 16); // 3.0
    EXPECT_EQ(CDovid::MagShift(8, 3.0), 32); // 4.5
    EXPECT_EQ(CDovid::MagLineWidth(), 1);
    CDovid::SetUIMag(2.0);
    EXPECT_EQ(CDovid::MagShift(8), 16);
    EXPECT_EQ(CDovid::MagShift(8, 4.0), 64); // 8.0
    EXPECT_EQ(CDovid::MagLineWidth(), 2);
    CDovid::SetUIMag(0.5);
    EXPECT_EQ(CDovid::MagLineWidth(), 1);
    EXPECT_EQ(CDovid::MagInt(3), 2);
}

TEST_F(Dovid, ApplyUIMagResamplesByAreaAverage)
{
    CImage32 image(4, 4);
    image.Fill(TBpp32(0, 0, 0, 255));
    // The colour edge falls between columns 1 and 2, on a block border when 4 pixels shrink to 2.
    // A result pixel then averages four equal pixels, so the colours come out exact.
    image.Fill(0, 0, 2, 4, TBpp32(200, 100, 40, 255));
    ASSERT_TRUE(CDovid::ApplyUIMag(&image, 1.0));
    EXPECT_EQ(image.Width(), 4); // m = s = 1: untouched
    ASSERT_TRUE(CDovid::ApplyUIMag(&image, 0.5));
    ASSERT_EQ(image.Width(), 2);
    ASSERT_EQ(image.Height(), 2);
    EXPECT_EQ(image.PixelGet(0, 1).Word(), TBpp32(200, 100, 40, 255).Word());
    EXPECT_EQ(image.PixelGet(1, 0).Word(), TBpp32(0, 0, 0, 255).Word());
    CDovid::SetUIMag(1.5);
    CImage32 small(3, 3);
    ASSERT_TRUE(CDovid::ApplyUIMag(&small, 1.0));
    EXPECT_EQ(small.Width(), 5);
    EXPECT_EQ(small.Height(), 5);
    EXPECT_TRUE(CDovid::ApplyUIMag(nullptr, 2.0));
}

TEST_F(Dovid, InsertLineRowsAndAlphas)
{
    CImage32 image(10, 20);
    image.Fill(TBpp32());
    const TBpp32 red(0, 0, 255, 255);
    // The line is ten rows high and lies around the border above row 10, from row 5 to 14, fading
    // outwards. It covers x 2 to 6.
    CDovid::DrawInsertLine(&image, 2, 10, 5, red);
    for (int y = 0; y < 20; ++y) {
        int expected = 0;
        if (y >= 8 && y <= 11)
            expected = 192;
        else if (y == 7 || y == 12)
            expected = 128;
        else if (y == 6 || y == 13)
            expected = 64;
        else if (y == 5 || y == 14)
            expected = 48;
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(image.PixelGet(x, y).a, (x >= 2 && x < 7) ? expected : 0) << x << ", " << y;
    }
    CDovid::DrawInsertLine(nullptr, 0, 0, 5, red);
}

TEST_F(Dovid, UseUpdateDirtyOnlyForLargeSparseChanges)
{
    CDirtyRect small(100, 100, 128);
    small.Add(0, 0, 100, 100);
    CDirtyRect half(256, 256, 128);
    half.Add(0, 0, 128, 128);
    half.Add(128, 128, 128, 128);
    CDirtyRect most(256, 256, 128);
    most.Add(0, 0, 128, 128);
    most.Add(128, 128, 128, 128);
    most.Add(128, 0, 128, 128);

    CDovid::SetUpdateDirty(false);
    for (const CDirtyRect* d : {&small, &half, &most}) {
        EXPECT_FALSE(CDovid::UseUpdateDirty(d, true));
        EXPECT_FALSE(CDovid::UseUpdateDirty(d, false));
    }
    CDovid::SetUpdateDirty(true);
    // With the second argument false, the switch being on is enough for this map. With true, the
    // image also has to be large enough and at most half dirty; 256 x 256 is large enough.
    EXPECT_TRUE(CDovid::UseUpdateDirty(&small, false));
    EXPECT_FALSE(CDovid::UseUpdateDirty(&small, true)); // 10000 pixels
    EXPECT_TRUE(CDovid::UseUpdateDirty(&half, true));   // exactly 50 percent
    EXPECT_FALSE(CDovid::UseUpdateDirty(&most, true));  // 75 percent
    EXPECT_FALSE(CDovid::UseUpdateDirty(nullptr, true));
}

TEST_F(Dovid, MergeTypeTakesTheStrongestRole)
{
    // The highest role wins: base 3 over masking 2 over clipping 1, so all three together give 3.
    const struct
    {
        bool clipping, masking, base;
        int expected;
    } cases[] = {{false, false, false, 0}, {true, false, false, 1}, {true, true, false, 2},
                 {false, true, false, 2},  {false, false, true, 3}, {true, true, true, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(CDovid::MergeType(c.clipping, c.masking, c.base), c.expected)
            << c.clipping << c.masking << c.base;
}

TEST_F(Dovid, TiltToAzimuthAndAltitude)
{
    const struct
    {
        int tx, ty;
        double azimuth, altitude;
    } cases[] = {
        {0, 0, 0.25, 1.0}, {90, 0, 0.25, 0.0}, {0, 90, 0.5, 0.0}, {0, -90, 0.0, 0.0}, {-90, 0, 0.75, 0.0}};
    for (const auto& c : cases) {
        // Starts outside the valid range, so an output left unwritten fails. Azimuth is a fraction
        // of a turn, and altitude runs from 1 for upright to 0 for flat; an upright pen, which has
        // no direction, gets 0.25.
        double a = -1, b = -1;
        CDovid::TiltToAzimuthAltitudeQt(c.tx, c.ty, a, b);
        EXPECT_NEAR(a, c.azimuth, 1e-12) << c.tx << ", " << c.ty;
        EXPECT_NEAR(b, c.altitude, 1e-12) << c.tx << ", " << c.ty;
    }
    double a, b;
    CDovid::TiltToAzimuthAltitudeQt(30, 40, a, b);
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 1.0);
    EXPECT_GT(b, 0.0);
    EXPECT_LT(b, 1.0);
}

TEST_F(Dovid, SwitchesKeepTheirValues)
{
    using TGet = bool (*)();
    using TSet = void (*)(bool);
    const std::pair<TGet, TSet> switches[] = {{CDovid::DebugLayerID, CDovid::SetDebugLayerID},
                                              {CDovid::DrawGamma, CDovid::SetDrawGamma},
                                              {CDovid::LayerGamma, CDovid::SetLayerGamma},
                                              {CDovid::UpdateDirty, CDovid::SetUpdateDirty},
                                              {CDovid::DarkMode, CDovid::SetDarkMode}};
    // The fixture restores UpdateDirty but not the other switches, so the loop itself has to end
    // with false, the value it found.
    for (const auto& [get, set] : switches) {
        EXPECT_FALSE(get());
        set(true);
        EXPECT_TRUE(get());
        set(false);
        EXPECT_FALSE(get());
    }
}

} // namespace
