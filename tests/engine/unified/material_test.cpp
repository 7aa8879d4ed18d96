/*
 * Checks how a brush tip picture becomes a chain of reduced levels, how a set of such materials
 * picks a slot and a size ratio, and how path text becomes a fitted Bézier outline. The material
 * tests feed small flat or patterned images to Set, then read the image and density levels side by
 * side, since both chains share their sizes. Edit ids come from one process-wide counter, so the
 * tests compare their order and not their values. The last test switches the global image-memory
 * flag and must put it back for whatever runs next.
 */
#include "engine/unified/material.h"

#include "vesk/memory/image_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace vesk;

namespace {

CImage32 Solid(int w, int h, TBpp32 c)
{
    CImage32 image(w, h);
    image.Fill(c);
    return image;
}

// A picture with every kind of pixel: colours, partial and zero alpha.
CImage32 Pattern(int w, int h)
{
    // The casts wrap at 256, so neighbours can jump sharply: red, green and blue are not smooth
    // ramps, and alpha climbs by 9 per step from 0 at the corner to 252 at x + y = 28, then falls
    // to 5.
    CImage32 image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.PixelSet(x, y,
                           TBpp32(uint8_t(x * 7), uint8_t(y * 5), uint8_t(x * y), uint8_t((x + y) * 9)));
    return image;
}

double Control(const CBezier& b, int k)
{
    const double c[] = {b.c0, b.c1, b.c2, b.c3};
    return c[k];
}

template <class I> bool SamePixels(const I& a, const I& b)
{
    // Sizes are compared first so that the loop cannot read outside b. No lock is taken here; a
    // caller with pageable images must hold one on each of them.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y))) return false;
    return true;
}

} // namespace

TEST(StrokeMaterial, NewMaterialIsEmpty)
{
    CStrokeMaterial m;
    EXPECT_EQ(m.editId, 0);
    EXPECT_EQ(m.layerIndex, 0);
    EXPECT_FALSE(m.hasAlpha);
    // Level 0 is left out of this loop; the reduced levels must exist as 1 x 1 images even before
    // the first Set, so a reader gets a blank pixel and not a null pointer.
    for (int k = 1; k <= CStrokeMaterial::LevelNum; ++k) {
        EXPECT_EQ(m.ImageLevel(k)->Width(), 1);
        EXPECT_EQ(m.ImageLevel(k)->Height(), 1);
        EXPECT_EQ(m.ImageLevel(k)->PixelGet(0, 0), TBpp32());
        EXPECT_EQ(m.DensityLevel(k)->Width(), 1);
        EXPECT_EQ(m.DensityLevel(k)->PixelGet(0, 0), 0);
    }
    // An index outside the chain, on either side, gives null and is not clamped to the nearest
    // level.
    EXPECT_EQ(m.ImageLevel(11), nullptr);
    EXPECT_EQ(m.DensityLevel(-1), nullptr);
}

TEST(StrokeMaterial, LevelSizesHalveAndStopAtOnePixel)
{
    CStrokeMaterial m;
    ASSERT_TRUE(m.Set(Pattern(100, 50), L"tip.png", 3));
    EXPECT_EQ(m.fileName, L"tip.png");
    EXPECT_EQ(m.layerIndex, 3);
    // One row per level from 0 to LevelNum, so a longer chain needs more rows here. Halves round
    // up: 25 gives 13, 13 gives 7, 7 gives 4; a side that has reached 1 stays there.
    const int want[][2] = {{100, 50}, {50, 25}, {25, 13}, {13, 7}, {7, 4}, {4, 2},
                           {2, 1},    {1, 1},   {1, 1},   {1, 1},  {1, 1}};
    for (int k = 0; k <= CStrokeMaterial::LevelNum; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(m.ImageLevel(k)->Width(), want[k][0]);
        EXPECT_EQ(m.ImageLevel(k)->Height(), want[k][1]);
        EXPECT_EQ(m.DensityLevel(k)->Width(), want[k][0]);
        EXPECT_EQ(m.DensityLevel(k)->Height(), want[k][1]);
    }
    // Rounding up holds over many halvings as well: 5000 / 4096 is about 1.2, which gives 2.
    EXPECT_EQ(CStrokeMaterial::LevelSide(5000, 12), 2);
    EXPECT_EQ(CStrokeMaterial::LevelSide(3, 1), 2);
    EXPECT_EQ(CStrokeMaterial::LevelSide(2, 1), 1);
}

TEST(StrokeMaterial, LevelsBelowOnePixelQuarterTheAlpha)
{
    // Level 1 of a 4 x 2 image is 2 x 1 and level 2 is 1 x 1, both resampled; below that each level is the
    // one before with alpha (and density) shifted right by two.
    CStrokeMaterial m;
    ASSERT_TRUE(m.Set(Solid(4, 2, TBpp32(10, 20, 30, 200)), 0));
    EXPECT_EQ(m.ImageLevel(1)->PixelGet(1, 0), TBpp32(10, 20, 30, 200));
    EXPECT_EQ(m.ImageLevel(2)->PixelGet(0, 0), TBpp32(10, 20, 30, 200));
    // Only alpha shrinks and the colour stays 10, 20, 30. The alpha runs 200, 50, 12, 3, 0, each
    // value shifted from the one before.
    EXPECT_EQ(m.ImageLevel(3)->PixelGet(0, 0), TBpp32(10, 20, 30, 50));
    EXPECT_EQ(m.ImageLevel(4)->PixelGet(0, 0), TBpp32(10, 20, 30, 12));
    EXPECT_EQ(m.ImageLevel(5)->PixelGet(0, 0).a, 3);
    EXPECT_EQ(m.ImageLevel(6)->PixelGet(0, 0).a, 0);
    // The density is taken from level 2, the last resampled one, and the later levels are checked
    // against it, so the test does not depend on how the grey value is computed.
    const int d = m.DensityLevel(2)->PixelGet(0, 0);
    EXPECT_EQ(m.DensityLevel(0)->PixelGet(0, 0), d);
    EXPECT_EQ(m.DensityLevel(3)->PixelGet(0, 0), d >> 2);
    EXPECT_EQ(m.DensityLevel(4)->PixelGet(0, 0), d >> 4);

    // A single-pixel image starts the rule at level 1.
    ASSERT_TRUE(m.Set(Solid(1, 1, TBpp32(0, 0, 0, 255)), 0));
    EXPECT_EQ(m.ImageLevel(1)->PixelGet(0, 0), TBpp32(0, 0, 0, 63));
    EXPECT_EQ(m.DensityLevel(1)->PixelGet(0, 0), 255 >> 2);
}

// Density is the darkness of the pixel laid over white: opaque black gives 255, black at alpha 128
// gives 128, and clear black gives 0. The alpha flag is separate from it, as opaque white also has
// density 0.
TEST(StrokeMaterial, DensityAndAlpha)
{
    struct Case
    {
        TBpp32 colour;
        int density;
        bool hasAlpha;
    };
    const Case cases[] = {
        {TBpp32(255, 255, 255, 255), 0, false}, // opaque white
        {TBpp32(0, 0, 0, 255), 255, false},     // opaque black
        {TBpp32(0, 0, 0, 0), 0, true},          // transparent: white shows through
        {TBpp32(0, 0, 255, 255), 255 - 76, false},
        {TBpp32(0, 0, 0, 128), 128, true},
    };
    for (const Case& c : cases) {
        CStrokeMaterial m;
        ASSERT_TRUE(m.Set(Solid(3, 3, c.colour), 0));
        EXPECT_EQ(m.density.PixelGet(1, 1), c.density) << c.colour.Word();
        EXPECT_EQ(m.hasAlpha, c.hasAlpha) << c.colour.Word();
    }
    // One pixel at alpha 254 among 64 must be enough to set the flag, so the scan cannot sample or
    // stop early on opaque pixels.
    CImage32 one = Solid(8, 8, TBpp32(9, 9, 9, 255));
    one.PixelSet(5, 6, TBpp32(9, 9, 9, 254));
    CStrokeMaterial m;
    ASSERT_TRUE(m.Set(one, 0));
    EXPECT_TRUE(m.hasAlpha);
    ASSERT_TRUE(m.Set(Solid(8, 8, TBpp32(9, 9, 9, 255)), 0));
    EXPECT_FALSE(m.hasAlpha); // reset by every Set
}

// A fresh material has id 0, so an id above 0 tells that Set has run. A later Set on another
// material must give a larger id, which lets a user of the material notice changed pixels by
// comparing ids.
TEST(StrokeMaterial, EverySetTakesANewEditId)
{
    CStrokeMaterial a, b;
    a.Set(Solid(2, 2, TBpp32()), 0);
    b.Set(Solid(2, 2, TBpp32()), 0);
    EXPECT_GT(a.editId, 0);
    EXPECT_GT(b.editId, a.editId);
    EXPECT_GE(CStrokeMaterial::g_materialEditID.load(), b.editId);
}

TEST(StrokeMaterial, UIThreadAndWorkerBuildTheSamePixels)
{
    const CImage32 src = Pattern(75, 41);
    CStrokeMaterial onUI;
    ASSERT_TRUE(onUI.Set(src, 0));
    CStrokeMaterial onWorker;
    bool ok = false;
    std::thread worker([&] { ok = onWorker.Set(src, 0); });
    // The join comes before ok and onWorker are read; without it the reads would race with the
    // worker's writes.
    worker.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(onUI.hasAlpha, onWorker.hasAlpha);
    for (int k = 0; k <= CStrokeMaterial::LevelNum; ++k) {
        EXPECT_TRUE(SamePixels(*onUI.ImageLevel(k), *onWorker.ImageLevel(k))) << k;
        EXPECT_TRUE(SamePixels(*onUI.DensityLevel(k), *onWorker.DensityLevel(k))) << k;
    }
    // The reduction is an area average: a flat image stays flat on every level.
    CStrokeMaterial flat;
    ASSERT_TRUE(flat.Set(Solid(33, 17, TBpp32(40, 80, 120, 160)), 0));
    // 33 x 17 shrinks to 17 x 9, 9 x 5 and 5 x 3, so pixel (2, 1) lies inside level 3. The odd
    // sides make edge pixels cover a partial area, which must still average to the same colour.
    EXPECT_EQ(flat.ImageLevel(3)->PixelGet(2, 1), TBpp32(40, 80, 120, 160));
    EXPECT_EQ(flat.DensityLevel(3)->PixelGet(2, 1), flat.density.PixelGet(0, 0));
}

TEST(StrokeMaterialMulti, SlotChoice)
{
    CStrokeMaterialMulti set;
    EXPECT_EQ(set.Num(), 1);
    ASSERT_NE(set.Slot(0), nullptr);
    EXPECT_EQ(set.Slot(1), nullptr);
    // A refused slot number must create nothing, hence the count is checked again afterwards.
    EXPECT_FALSE(set.Set(Solid(4, 4, TBpp32()), 64, 0));
    EXPECT_FALSE(set.Set(Solid(4, 4, TBpp32()), -1, 0));
    EXPECT_EQ(set.Num(), 1);

    // The three sizes differ so that each slot has its own ratio to the largest picture: 100 / 400
    // is 0.25, 400 / 400 is 1 and 20 / 400 is 0.05.
    ASSERT_TRUE(set.Set(Solid(100, 50, TBpp32()), 0, 0));
    ASSERT_TRUE(set.Set(Solid(400, 300, TBpp32()), 1, 0));
    ASSERT_TRUE(set.Set(Solid(20, 20, TBpp32()), L"c.png", 2, 4));
    EXPECT_EQ(set.Num(), 3);
    EXPECT_EQ(set.Slot(2)->fileName, L"c.png");
    EXPECT_EQ(set.Slot(2)->layerIndex, 4);

    const CStrokeMaterial* s0 = set.Slot(0);
    // SM does not wrap: an empty slot or a number out of range falls back to slot 0.
    for (int i : {0, 64, -1, 5})
        EXPECT_EQ(set.SM(i), s0) << i;
    EXPECT_EQ(set.SM(1), set.Slot(1));
    EXPECT_EQ(set.SM(2), set.Slot(2));

    double z = 0;
    EXPECT_EQ(set.SM_Old(7, &z), set.Slot(1)); // 7 mod 3
    EXPECT_DOUBLE_EQ(z, 1);
    EXPECT_EQ(set.SM_Old(6, &z), s0);
    EXPECT_DOUBLE_EQ(z, 0.25);
    EXPECT_EQ(set.SM_Old(-4, &z), s0);
    // Here the caller's count is the divisor, not the number of filled slots: 5 mod 4 is 1 and 6
    // mod 4 is 2. A count of 0 must be caught before the modulo, which is undefined for a zero
    // divisor.
    EXPECT_EQ(set.SM_Unified(5, &z, 4), set.Slot(1));
    EXPECT_EQ(set.SM_Unified(6, &z, 4), set.Slot(2));
    EXPECT_DOUBLE_EQ(z, 0.05);
    EXPECT_EQ(set.SM_Unified(7, &z, 4), s0); // slot 3 empty
    EXPECT_EQ(set.SM_Unified(7, &z, 0), s0);
    EXPECT_EQ(set.SafeSM(2, nullptr), set.Slot(2));

    EXPECT_DOUBLE_EQ(set.GetZ(0), 0.25);
    EXPECT_DOUBLE_EQ(set.GetZ(1), 1);
    // For an empty or impossible slot GetZ gives 1; it does not borrow the 0.25 of slot 0,
    // although SM would return that slot's material.
    EXPECT_DOUBLE_EQ(set.GetZ(5), 1);
    EXPECT_DOUBLE_EQ(set.GetZ(64), 1);
    EXPECT_DOUBLE_EQ(set.GetZ(-1), 1);

    // Clear keeps the material object of slot 0, so a pointer to it still matches. With the
    // 400-wide picture gone, its ratio returns to 1.
    set.Clear();
    EXPECT_EQ(set.Num(), 1);
    EXPECT_EQ(set.Slot(0), s0);
    EXPECT_DOUBLE_EQ(set.GetZ(0), 1);
}

TEST(StrokePath, ParsingAndDefaults)
{
    CStrokePath p;
    EXPECT_FALSE(p.Enabled());
    // The default text is present from the start but not yet parsed, so the path stays disabled
    // and holds no curves.
    EXPECT_EQ(p.SVGPath(), CStrokePath::PathDefault());
    EXPECT_EQ(p.Rule(), CStrokePath::kRuleEvenOdd);
    EXPECT_EQ(p.BezierPath().Num(), 0);

    for (const char* bad : {"M 0 0 L", "M 0 0 L 3", "L 1 1 L 2 2", "M 0 0 A 1 1 0 0 0 5 5", "M 0 0 L 1 x",
                            "4 4", "M 0 0 L 1 1 Z 3"}) {
        // A failed parse keeps the text as given but leaves no partial outline, even when the
        // error follows a complete triangle or line.
        p.Set(bad);
        EXPECT_FALSE(p.Enabled()) << bad;
        EXPECT_EQ(p.SVGPath(), bad);
        EXPECT_EQ(p.BezierPath().Num(), 0) << bad;
    }
    // The lower-case commands are relative, and the second pair after l is another line: the
    // points are (0, 0), (4, 0) and (4, 4), and z adds the third side.
    p.Set("m 0 0 l 4 0 0 4 z");
    EXPECT_TRUE(p.Enabled());
    EXPECT_EQ(p.BezierPath().Num(), 3);
    p.Set("");
    EXPECT_FALSE(p.Enabled());

    for (const char* text : {CStrokePath::PathDefault(), CStrokePath::PathRect(), CStrokePath::PathDiamond(),
                             CStrokePath::PathHeart()}) {
        SCOPED_TRACE(text);
        p.Set(text);
        ASSERT_TRUE(p.Enabled());
        const FRECT r = p.BezierPath().Rect();
        // Fitted into the unit square about the origin, touching it on the longer side.
        EXPECT_NEAR(std::max(r.width, r.height), 1, 1e-4);
        EXPECT_NEAR(r.x + r.width / 2, 0, 1e-4);
        EXPECT_NEAR(r.y + r.height / 2, 0, 1e-4);
    }

    p.Set(CStrokePath::PathRect());
    // Writing the text directly does not touch the parsed curves; they follow only after Set is
    // called without an argument.
    p.svg = "M 0 0 L 10 0 L 5 10 Z";
    p.Set(); // parses the current text again
    EXPECT_TRUE(p.Enabled());
    EXPECT_EQ(p.BezierPath().Num(), 3);

    p.SetDefault(false);
    EXPECT_FALSE(p.Enabled());
    EXPECT_EQ(p.SVGPath(), CStrokePath::PathDefault());
    p.SetDefault(true);
    EXPECT_TRUE(p.Enabled());
    p.Clear();
    EXPECT_FALSE(p.Enabled());
    EXPECT_TRUE(p.SVGPath().empty());
    p.SetBezier(); // nothing to parse
    EXPECT_FALSE(p.Enabled());
}

TEST(StrokePath, HeartIsASymmetricCubicOutline)
{
    CStrokePath p;
    p.Set(CStrokePath::PathHeart());
    ASSERT_TRUE(p.Enabled());
    const CBezierPath& path = p.BezierPath();
    ASSERT_GE(path.Num(), 4);
    // Mirror-symmetric about the vertical axis through the centre (the fitted box is measured on samples
    // of the curves, so the centre may sit a hair off 0): every control point has its mirror image.
    double left = 1, right = -1;
    for (int i = 0; i < path.Num(); ++i)
        for (int k = 0; k < 4; ++k) {
            // The extremes start swapped, at 1 and -1, so the first end point of a fitted curve
            // already replaces both.
            left = std::min(left, Control(*path.X(i), k));
            right = std::max(right, Control(*path.X(i), k));
        }
    const double axis = (left + right) / 2;
    EXPECT_NEAR(axis, 0, 1e-4);
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < path.Num(); ++i)
        for (int k = 0; k < 4; ++k)
            points.push_back({Control(*path.X(i), k), Control(*path.Y(i), k)});
    for (const auto& [x, y] : points) {
        bool found = false;
        // A point at x = 0.3 with the axis at 0 needs a partner at -0.3 and the same y. A point on
        // the axis matches itself.
        for (const auto& [mx, my] : points)
            found = found || (std::abs((mx - axis) + (x - axis)) < 1e-9 && std::abs(my - y) < 1e-9);
        EXPECT_TRUE(found) << x << ", " << y;
    }
    // Curved: some control point is off the straight line of its side.
    bool curved = false;
    for (int i = 0; i < path.Num(); ++i) {
        const CBezier* x = path.X(i);
        const CBezier* y = path.Y(i);
        // The cross product of the chord and the first control arm is zero when that control point
        // lies on the chord, as on a straight side.
        const double cross = (x->c3 - x->c0) * (y->c1 - y->c0) - (y->c3 - y->c0) * (x->c1 - x->c0);
        curved = curved || std::abs(cross) > 1e-6;
    }
    EXPECT_TRUE(curved);
}

TEST(StrokeMaterial, BuildsWithPageableImageMemory)
{
    const CImage32 src = Pattern(37, 21);
    CStrokeMaterial plain;
    ASSERT_TRUE(plain.Set(src, 0));

    // With pageable memory every pixel access outside a lock throws, so this proves Set locks what it
    // touches; the result must not depend on the store.
    const bool was = NFLAGS_enable_img_handle.exchange(true);
    {
        // These images are made and destroyed inside the block, while the flag is on. The plain
        // material was built before the switch, so its levels can be read without a lock.
        CImage32 pagedSrc(37, 21);
        ASSERT_TRUE(pagedSrc.Copy(src));
        CStrokeMaterial paged;
        ASSERT_TRUE(paged.Set(pagedSrc, 0));
        for (int k = 0; k <= CStrokeMaterial::LevelNum; ++k) {
            // Both guards live until the end of the iteration, because SamePixels reads pixels
            // without locking them.
            CImageLockPixelGuard<const CImage32> a(paged.ImageLevel(k));
            CImageLockPixelGuard<const CImage8> b(paged.DensityLevel(k));
            EXPECT_TRUE(SamePixels(*plain.ImageLevel(k), *paged.ImageLevel(k))) << k;
            EXPECT_TRUE(SamePixels(*plain.DensityLevel(k), *paged.DensityLevel(k))) << k;
        }
        EXPECT_EQ(plain.hasAlpha, paged.hasAlpha);
    }
    NFLAGS_enable_img_handle.store(was);
}
