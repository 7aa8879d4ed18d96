/*
 * Checks how a filtered copy is blended into its target through a mask, and how the rectangles
 * steering that work are derived. The merge tests fill a CFilterInfo by hand with mask, offsets
 * and rectangle, call FilterMerge, which changes the target in place, and compare it with worked
 * values or with the blend formula. The remaining tests cover CFilterInfo's own choice of mask and
 * rectangle, and the tile range computed from a rectangle. The info holds a pointer to the mask,
 * so a mask has to outlive the merges that use it.
 */
#include "engine/filter/filter_request.h"

#include <gtest/gtest.h>

#include <random>

#include "vesk/core/simd.h"

using namespace vesk;

namespace {

TBpp32 Grey(uint8_t v, uint8_t a)
{
    return TBpp32(v, v, v, a);
}

// A 4 x 1 target, filtered copy and mask; pixel 1 carries the case.
struct MergeFixture
{
    CImageTile32 t, f;
    CImageTile8 mask;
    CFilterInfo info;
    MergeFixture()
    {
        t.Resize(4, 1);
        f.Resize(4, 1);
        mask.Resize(4, 1);
        // The info points into this same object, so a copied fixture would still refer to the mask
        // of the one it was copied from.
        info.mask = &mask;
        info.rect.Set(0, 0, 4, 1);
    }
};

} // namespace

// Each case at pixel 1, which a 12-pixel row sends through the eight-pixel vector road where there is one,
// and at pixel 9, in the plain tail; pixels 0 and 8 under a zero mask stay as they were.
TEST(FilterMerge, TableOfCases32)
{
    struct Case
    {
        uint8_t m;
        TBpp32 s, d, want;
    };
    // The blend is (m x filtered + (255 - m) x target) / 255, truncated once at the end. The first
    // row gives (128 x 200 + 127 x 100) / 255 = 38300 / 255 = 150, and the alpha of the fourth (77
    // x 255 + 178 x 40) / 255 = 26755 / 255 = 104.
    const Case cases[] = {
        {128, Grey(200, 255), Grey(100, 255), Grey(150, 255)},
        {1, Grey(255, 255), Grey(0, 255), Grey(1, 255)},
        {254, Grey(0, 255), Grey(255, 255), Grey(1, 255)},
        // Equal channels stay equal at any mask value, where a truncating blend (a shift by 8, or the two
        // products divided apart) would lose one: 255 at 77 would give 254, 1 at 128 would give 0.
        {77, TBpp32(123, 9, 250, 255), TBpp32(123, 9, 250, 40), TBpp32(123, 9, 250, 104)},
        {77, Grey(255, 255), Grey(255, 255), Grey(255, 255)},
        {128, TBpp32(1, 255, 129, 200), TBpp32(1, 255, 129, 200), TBpp32(1, 255, 129, 200)},
        {254, TBpp32(254, 3, 255, 255), TBpp32(254, 3, 255, 1), TBpp32(254, 3, 255, 254)},
        {1, TBpp32(255, 127, 1, 255), TBpp32(255, 127, 1, 255), TBpp32(255, 127, 1, 255)},
        // A transparent target keeps the filtered colour and blends only the alpha.
        {128, Grey(200, 100), TBpp32(50, 60, 70, 0), TBpp32(200, 200, 200, 50)},
        // 255 copies the filtered pixel exactly, the colour of a transparent one included; 0 keeps it.
        {255, TBpp32(1, 2, 3, 0), Grey(99, 255), TBpp32(1, 2, 3, 0)},
        {0, Grey(1, 1), Grey(99, 255), Grey(99, 255)},
    };
    for (const Case& c : cases) {
        MergeFixture fx;
        fx.t.Resize(12, 1);
        fx.f.Resize(12, 1);
        fx.mask.Resize(12, 1);
        // The rectangle has to grow with the images; left at the fixture's width of 4, the merge
        // would not reach pixel 9.
        fx.info.rect.Set(0, 0, 12, 1);
        for (int x : {1, 9}) {
            fx.f.PixelSet(x, 0, c.s);
            fx.t.PixelSet(x, 0, c.d);
            fx.mask.PixelSet(x, 0, c.m);
        }
        FilterMerge(&fx.info, &fx.t, &fx.f);
        for (int x : {1, 9})
            EXPECT_EQ(fx.t.PixelGet(x, 0).Word(), c.want.Word()) << int(c.m) << " at " << x;
        EXPECT_EQ(fx.t.PixelGet(0, 0).Word(), 0u);
        EXPECT_EQ(fx.t.PixelGet(8, 0).Word(), 0u);
    }
}

TEST(FilterMerge, SixteenBitKeepsEqualValuesAndFullAlpha)
{
    CImageTile64 t(2, 1), f(2, 1);
    CImageTile8 mask(2, 1);
    // The mask stays 8-bit for 16-bit pixels, so the weights still add up to 255. With equal
    // values, 254 x 65535 + 1 x 65535 divided by 255 gives back 65535; the sum itself needs far
    // more than 16 bits.
    mask.PixelSet(0, 0, 254);
    mask.PixelSet(1, 0, 128);
    auto set = [](CImageTile64& img, int x, TBpp64 v) { img.AllocTile(0, 0)->PixelSetNC(x, 0, v); };
    set(f, 0, TBpp64(65535, 1000, 0, 65535));
    set(t, 0, TBpp64(65535, 1000, 0, 65535));
    set(f, 1, TBpp64(60000, 0, 0, 65535));
    set(t, 1, TBpp64(0, 0, 0, 65535));
    CFilterInfo info;
    info.mask = &mask;
    info.rect.Set(0, 0, 2, 1);
    FilterMerge(&info, &t, &f);
    EXPECT_EQ(t.PixelGet(0, 0), TBpp64(65535, 1000, 0, 65535));
    EXPECT_EQ(t.PixelGet(1, 0), TBpp64(30117, 0, 0, 65535)); // 128 x 60000 / 255, truncated

    CImageTile16 g(1, 1), h(1, 1);
    CImageTile8 m1(1, 1);
    m1.PixelSet(0, 0, 254);
    g.AllocTile(0, 0)->PixelSetNC(0, 0, 65535);
    h.AllocTile(0, 0)->PixelSetNC(0, 0, 65535);
    // Mask and rectangle are replaced together, since the earlier rectangle is two pixels wide and
    // these images only one.
    info.mask = &m1;
    info.rect.Set(0, 0, 1, 1);
    FilterMerge(&info, &g, &h);
    EXPECT_EQ(g.PixelGet(0, 0), 65535);
}

TEST(FilterMerge, MaskOffsetsMovingTheMaskOffTheImage)
{
    for (int ofs : {4, -4}) {
        MergeFixture fx;
        fx.t.Resize(8, 1);
        fx.f.Resize(8, 1);
        fx.mask.Resize(8, 1);
        for (int x = 0; x < 8; ++x) {
            fx.mask.PixelSet(x, 0, 255);
            fx.f.PixelSet(x, 0, Grey(200, 255));
            fx.t.PixelSet(x, 0, Grey(10, 255));
        }
        fx.info.maskOfsX = ofs;
        fx.info.rect.Set(0, 0, 8, 1);
        FilterMerge(&fx.info, &fx.t, &fx.f);
        for (int x = 0; x < 8; ++x) {
            // Image pixel x reads mask pixel x + ofs: offset 4 leaves pixels 0 to 3 under the
            // mask, offset -4 pixels 4 to 7. The unsigned cast turns a negative position into a
            // huge number, so one comparison checks both ends.
            const bool under = unsigned(x + ofs) < 8u;
            EXPECT_EQ(fx.t.PixelGet(x, 0).r, under ? 200 : 10) << ofs << " " << x;
        }
    }
}

TEST(FilterMerge, LeavesTilesUnderAZeroMaskAbsent)
{
    CImageTile32 t(256, 128), f(256, 128);
    CImageTile8 mask(256, 128);
    // The filtered copy has colour in both tiles, so only the zero mask can keep the second tile
    // of the target from being written.
    f.Fill(Grey(5, 255));
    mask.PixelSet(3, 3, 255);
    CFilterInfo info;
    info.mask = &mask;
    info.rect.Set(0, 0, 256, 128);
    // Index 1 is the right-hand tile, columns 128 to 255. Neither its pointer nor its edit count
    // may change, so the merge must find out that the mask is zero there before it allocates
    // anything.
    const uint64_t before = t.editCounts[1];
    FilterMerge(&info, &t, &f);
    EXPECT_EQ(t.PixelGet(3, 3), Grey(5, 255));
    EXPECT_EQ(t.PixelGet(4, 3).Word(), 0u);
    EXPECT_EQ(t.tiles[1], nullptr);
    EXPECT_EQ(t.editCounts[1], before);
}

TEST(FilterInfo, SetKeepsEveryMaskThatClips)
{
    CImageTile32 image(300, 300);
    struct Case
    {
        const char* name;
        void (*fill)(CImageTile8&);
        bool kept;
        NRECT rect; // before the offsets
    };
    // A mask is dropped when it is empty or 255 throughout, and the rectangle is then the entire
    // image. A kept mask bounds the rectangle by whole tiles: the lone pixel (130, 140) yields the
    // 128 x 128 tile starting at (128, 128).
    const Case cases[] = {
        {"no selection", [](CImageTile8&) {}, false, NRECT(0, 0, 300, 300)},
        {"all selected", [](CImageTile8& m) { m.Fill(255); }, false, NRECT(0, 0, 300, 300)},
        {"uniform partial", [](CImageTile8& m) { m.Fill(128); }, true, NRECT(0, 0, 256, 256)},
        {"tile-aligned rectangle", [](CImageTile8& m) { m.SetTileColor(1, 0, 255); }, true,
         NRECT(128, 0, 128, 128)},
        {"a few pixels", [](CImageTile8& m) { m.PixelSet(130, 140, 9); }, true, NRECT(128, 128, 128, 128)},
    };
    for (const Case& c : cases) {
        CImageTile8 mask(256, 256);
        c.fill(mask);
        CFilterInfo info;
        info.Set(&image, 10, -20, &mask, nullptr);
        EXPECT_EQ(info.mask != nullptr, c.kept) << c.name;
        NRECT want = c.rect;
        // The offsets lead from image to mask, so going back subtracts them: the mask tile at
        // (128, 0) with offsets 10 and -20 lies at (118, 20) in the image.
        if (c.kept) want.Move(-10, 20);
        EXPECT_TRUE(info.rect.Same(&want)) << c.name << " " << info.rect.x << "," << info.rect.y << " "
                                           << info.rect.width << "x" << info.rect.height;
    }
}

TEST(FilterInfo, SetRectIntersects)
{
    CImageTile32 image(300, 200);
    CFilterInfo info;
    info.Set(&image, nullptr);
    const NRECT r(-10, 50, 100, 500);
    info.SetRect(&r);
    // Columns -10 to 89 are cut to 0 to 89, which leaves 90, and rows 50 to 549 are cut at the
    // image height of 200, which leaves 150. The cast to a const reference allows the address of
    // the temporary to be taken; it lives until the end of the statement.
    EXPECT_TRUE(info.rect.Same(&(const NRECT&)NRECT(0, 50, 90, 150)));
}

TEST(FilterRange, Examples)
{
    struct Case
    {
        NRECT r;
        int c, row, nc, nr;
    };
    // The expected start is the coordinate divided by 128 and truncated towards zero, so -100
    // gives 0 and -200 gives -1. The expected count is the size in tiles rounded up, plus 2: 1000
    // pixels need 8 tiles and give 10, 129 need 2 and give 4, and an empty rectangle still gives
    // 2.
    const Case cases[] = {
        {NRECT(300, 200, 1000, 500), 2, 1, 10, 6},
        {NRECT(0, 0, 128, 129), 0, 0, 3, 4},
        {NRECT(-100, -200, 0, 128), 0, -1, 2, 3},
        {NRECT(0, 0, 0, 0), 0, 0, 2, 2},
    };
    for (const Case& k : cases) {
        int c, r, nc, nr;
        GetFilterRange(&k.r, &c, &r, &nc, &nr);
        EXPECT_EQ(c, k.c);
        EXPECT_EQ(r, k.row);
        EXPECT_EQ(nc, k.nc);
        EXPECT_EQ(nr, k.nr);
    }
}

// Random pixels (a quarter of them transparent), random mask values with 0 and 255 frequent, a mask offset
// and absent target tiles of a colour: the merge against the formulas, pixel by pixel, at both vector
// levels.
TEST(FilterMerge, RandomRowsMatchTheFormulas)
{
    std::mt19937 rng(5);
    auto pixel = [&] {
        const uint32_t w = rng();
        // Clearing the top byte sets alpha to 0 but keeps a random colour, which exercises the
        // rule for transparent targets.
        return rng() % 4 == 0 ? TBpp32::FromWord(w & 0x00ffffffu) : TBpp32::FromWord(w);
    };
    CImageTile32 f(300, 260), t0(300, 260);
    CImageTile8 mask(310, 270);
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 300; ++x) {
            f.PixelSet(x, y, pixel());
            if (x < 128 || y >= 128) t0.PixelSet(x, y, pixel()); // tiles (1, 0) and (2, 0) stay absent
        }
    // Tile (1, 0) has a colour but no pixels of its own, so a merge that writes there must start
    // from this colour; starting from zeros would lose it wherever the mask is partial or 0.
    t0.SetTileColor(1, 0, TBpp32(9, 8, 7, 200));
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 310; ++x) {
            const uint32_t k = rng() % 8;
            mask.PixelSet(x, y, k == 0 ? 0 : k == 1 ? 255 : uint8_t(rng()));
        }
    for (TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
        CSimdLevelForTests at(level);
        // The merge overwrites its target, so each level gets a fresh copy, and t0 stays available
        // as the state before the merge.
        CImageTile32 t(t0);
        CFilterInfo info;
        info.mask = &mask;
        info.maskOfsX = 7;
        // With offset -3, row 2, the first of the rectangle, falls on mask row -1, so the run also
        // includes a row off the mask.
        info.maskOfsY = -3;
        info.rect.Set(5, 2, 290, 250);
        FilterMerge(&info, &t, &f);
        for (int y = 0; y < 260; ++y)
            for (int x = 0; x < 300; ++x) {
                const TBpp32 s = f.PixelGet(x, y), d = t0.PixelGet(x, y);
                const bool in = x >= 5 && x < 295 && y >= 2 && y < 252;
                const unsigned m = in ? info.MaskAt(x, y) : 0;
                // Both products are added before the single division, as a separate division of
                // each could lose one: the sum is at most 255 x 255 = 65025.
                auto mix = [&](unsigned a, unsigned b) { return uint8_t((m * a + (255 - m) * b) / 255); };
                TBpp32 want = d;
                // At mask 0 the target must stay as it was even where it is transparent; without
                // this test the formula below would give such a pixel the filtered colour.
                if (m != 0)
                    want = TBpp32(d.a ? mix(s.b, d.b) : s.b, d.a ? mix(s.g, d.g) : s.g,
                                  d.a ? mix(s.r, d.r) : s.r, mix(s.a, d.a));
                ASSERT_EQ(t.PixelGet(x, y).Word(), want.Word()) << x << "," << y << " level " << int(level);
            }
    }
}
