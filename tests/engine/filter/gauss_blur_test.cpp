/*
 * Checks the Gaussian and box blurs on 8-, 16-, 32- and 64-bit images, tiled and flat. The usual
 * path fills a seeded random plane, copies it into a tile image, puts rectangle and mask into a
 * CFilterInfo, blurs in place and compares pixel for pixel with the same plane blurred by
 * blur_ref. Other tests compare two runs of the library, such as workers against one thread, or
 * hold hand-computed values. Comparisons are exact, so a change in rounding fails here. Thread
 * limits outlive a test, so the tests that change them hold a ThreadSettings object.
 */
#include "engine/filter/gauss_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/filter/box_blur.h"
#include "engine/filter/unsharp_mask.h"
#include "tests/engine/filter/blur_reference.h"
#include "vesk/core/simd.h"
#include "vesk/runtime/task.h"

using namespace vesk;
using blur_ref::TPlane;

// The expected weights fit 64 * exp(-d * d / (2 * sigma * sigma)) with the fraction dropped: for
// sigma 1, d = 1 gives 38.8 and so 38, and d = 3 gives 0.7 and so 0. The radii fit int(3 * sigma),
// so 2.5 gives 7. One half of the symmetric kernel is stored, centre first.
TEST(GaussBlur, KernelTables)
{
    struct Case
    {
        double sigma;
        std::vector<int> want;
    };
    const Case cases[] = {
        {1.0, {64, 38, 8, 0}},
        {2.0, {64, 56, 38, 20, 8, 2, 0}},
        {2.5, {64, 59, 46, 31, 17, 8, 3, 1}},
    };
    for (const Case& c : cases) {
        // No radius can be -2, so a call that leaves the output untouched fails the check below.
        int radius = -2;
        int* t = CGaussBlurMisc32::CreateGaussTable(c.sigma, &radius);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(radius, int(c.want.size()) - 1);
        EXPECT_EQ(std::vector<int>(t, t + radius + 1), c.want) << c.sigma;
        // The caller owns the table and releases it with free.
        std::free(t);
    }
}

TEST(GaussBlur, OneWhitePixelSpreadsOnlyAlpha)
{
    CImageTile32 src(64, 1), dst(64, 1);
    src.PixelSet(30, 0, TBpp32(255, 255, 255, 255));
    src.PixelSet(29, 0, TBpp32(0, 0, 255, 0)); // transparent red adds no colour
    CFilterInfo info;
    info.Set(&src, nullptr);
    GaussBlurX(&info, &dst, &src, 1.0);
    // The weights for sigma 1 add up to 64 + 2 * (38 + 8 + 0) = 156, so the centre gets 255 * 64 /
    // 156 = 104.6, stored as 104, and its neighbours 255 * 38 / 156 = 62.1, stored as 62.
    const int want[] = {104, 62, 13, 0};
    for (int d = 0; d < 4; ++d)
        for (int x : {30 - d, 30 + d}) {
            const TBpp32 p = dst.PixelGet(x, 0);
            EXPECT_EQ(p.a, want[d]) << x;
            // Where alpha arrived the colour must be pure white. An average not weighted by alpha
            // would let the red neighbour pull blue and green below 255.
            if (p.a) {
                EXPECT_EQ(p.Word() & 0xffffff, 0xffffffu) << x;
            }
        }
}

TEST(GaussBlur, UniformOpaqueColourStaysExactToTheRectangleEdge)
{
    const TBpp32 c(17, 200, 91, 255);
    CImageTile32 img(300, 200);
    img.Fill(c);
    img.PixelSet(0, 0, TBpp32(1, 1, 1, 255)); // outside the rectangle, never read
    CFilterInfo info;
    info.Set(&img, nullptr);
    // With radius 7 the window at x = 3 reaches back past column 0. It has to be cut at the
    // rectangle and divided by the weights that remain, or the colour would drift along the edges.
    const NRECT r(3, 5, 250, 190);
    info.SetRect(&r);
    GaussBlur(&info, &img, 2.5);
    // (x | y) is 0 only at (0, 0), the one pixel of another colour.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(img.PixelGet(x, y), (x | y) ? c : TBpp32(1, 1, 1, 255)) << x << "," << y;

    CImageTile64 img64(200, 140);
    // Full and tiny channels side by side: 65535 must not overflow or lose a level, and 3 must not
    // round away.
    const TBpp64 c64(65535, 3, 40000, 65535);
    img64.Fill(c64);
    CFilterInfo info64;
    info64.Set(&img64, nullptr);
    GaussBlur(&info64, &img64, 3.0);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(img64.PixelGet(x, y), c64);
}

namespace {

// Random tiles with mixed alpha, with a band of empty lines that the passes skip, blurred in place and
// compared with the reference.
template <class T> void CheckAgainstReference(double sigma, bool box)
{
    using P = typename CImageTile<T>::P;
    std::mt19937 rng(1234);
    // The size leaves partial tiles at the right and bottom: 290 = 2 * 128 + 34 and 170 = 128 +
    // 42.
    TPlane<P> plane(290, 170);
    for (int y = 0; y < plane.h; ++y)
        for (int x = 0; x < plane.w; ++x)
            plane.at(x, y) = blur_ref::RandomPixel<P>(rng, y > 60 && y < 90 ? 0 : 60);
    // Faint values: single-channel box passes round most of them away, so later passes meet empty lines.
    if constexpr (!blur_ref::kColour<P>)
        for (int y = 100; y < 120; ++y)
            for (int x = 0; x < plane.w; ++x)
                plane.at(x, y) = P(rng() % 3 == 0 ? rng() % 20 : 0);
    CImageTile<T> img;
    blur_ref::ToTiles(plane, img);
    const NRECT r(7, 3, 260, 160);
    CFilterInfo info;
    info.Set(&img, nullptr);
    info.SetRect(&r);
    if (box) {
        GaussBlurBox(&info, &img, sigma);
        // The box reference takes a whole radius, so 23.5 is compared with radius 23.
        blur_ref::Box(plane, r, int(sigma));
    } else {
        GaussBlur(&info, &img, sigma);
        blur_ref::Gauss(plane, r, sigma);
    }
    const TPlane<P> got = blur_ref::FromTiles(img);
    // The loop covers the whole plane and not just r, so a stray write outside the rectangle fails
    // too.
    for (int y = 0; y < plane.h; ++y)
        for (int x = 0; x < plane.w; ++x)
            ASSERT_TRUE(got.at(x, y) == plane.at(x, y)) << x << "," << y;
}

} // namespace

TEST(GaussBlur, MatchesTheReferenceOnEveryDepth)
{
    // By the int(3 * sigma) rule these give radii 0, 3 and 8. Radius 0 is the edge case of a
    // kernel with only its centre weight.
    for (double sigma : {0.2, 1.0, 2.7}) {
        SCOPED_TRACE(sigma);
        CheckAgainstReference<CImage8>(sigma, false);
        CheckAgainstReference<CImage16>(sigma, false);
        CheckAgainstReference<CImage32>(sigma, false);
        CheckAgainstReference<CImage64>(sigma, false);
    }
}

TEST(BoxBlur, MatchesTheReferenceOnEveryDepth)
{
    // Both are large enough for GaussBlurBox to run box passes. For a small sigma such as 2.7 it
    // gives the plain Gaussian result, as CheckFlat expects.
    for (double sigma : {9.0, 23.5}) {
        SCOPED_TRACE(sigma);
        CheckAgainstReference<CImage8>(sigma, true);
        CheckAgainstReference<CImage16>(sigma, true);
        CheckAgainstReference<CImage32>(sigma, true);
        CheckAgainstReference<CImage64>(sigma, true);
    }
}

namespace {

template <class T> void FillRandom(CImageTile<T>& img, int w, int h, unsigned seed, int density)
{
    using P = typename CImageTile<T>::P;
    std::mt19937 rng(seed);
    TPlane<P> plane(w, h);
    for (auto& p : plane.px)
        p = blur_ref::RandomPixel<P>(rng, density);
    blur_ref::ToTiles(plane, img);
}

// Reads both settings when constructed and puts them back when destroyed, also when a fatal check
// leaves the test early. It must be a named local made before the first change.
struct ThreadSettings
{
    int max = NMaxThread();
    bool multi = NMultiThread();
    ~ThreadSettings()
    {
        NSetMaxThread(max);
        NSetMultiThread(multi);
    }
};

} // namespace

// Tall and wide images give 512 to 4096 lines in one direction, so both the X and Y passes split.
TEST(GaussBlur, WorkersGiveTheSingleThreadedResult)
{
    ThreadSettings keep;
    // The tall image has many rows for the X pass to share out, the wide one many columns for the
    // Y pass.
    for (auto [w, h] : {std::pair{40, 4100}, std::pair{530, 40}}) {
        for (bool box : {false, true}) {
            CImageTile32 src;
            // box adds 0 or 1 to the seed, so the Gaussian and box rounds get different pixels.
            FillRandom(src, w, h, unsigned(w + box), 30);
            CImageTile64 src64;
            FillRandom(src64, w, h, unsigned(h + box), 30);
            auto run32 = [&] {
                // Blurring works in place, so each run starts from a fresh copy.
                CImageTile32 img(src);
                CFilterInfo info;
                info.Set(&img, nullptr);
                box ? GaussBlurBox(&info, &img, 10.0) : GaussBlur(&info, &img, 2.0);
                return blur_ref::FromTiles(img);
            };
            auto run64 = [&] {
                CImageTile64 img(src64);
                CFilterInfo info;
                info.Set(&img, nullptr);
                box ? GaussBlurBox(&info, &img, 12.0) : GaussBlur(&info, &img, 1.5);
                return blur_ref::FromTiles(img);
            };
            NSetMultiThread(false);
            const auto want32 = run32();
            const auto want64 = run64();
            NSetMultiThread(true);
            // 1 keeps the worker setting on with a single thread; 3 does not divide the line
            // counts evenly.
            for (int n : {1, 3, 16}) {
                NSetMaxThread(n);
                EXPECT_TRUE(run32() == want32) << w << "x" << h << " box " << box << " threads " << n;
                EXPECT_TRUE(run64() == want64) << w << "x" << h << " box " << box << " threads " << n;
            }
        }
    }
}

TEST(GaussBlur, MaskBlendsTheBlurInOnlyWhereSet)
{
    CImageTile32 src;
    FillRandom(src, 200, 150, 7, 100);
    CImageTile8 mask(200, 150);
    for (int y = 0; y < 150; ++y)
        for (int x = 100; x < 200; ++x)
            mask.PixelSet(x, y, 255);
    // 2.0 takes the Gaussian path of GaussBlurBox and 11.0 the box path, so the mask is checked in
    // both.
    for (double sigma : {2.0, 11.0}) {
        CImageTile32 full(src), masked(src);
        CFilterInfo all;
        all.Set(&full, nullptr);
        GaussBlurBox(&all, &full, sigma);
        CFilterInfo info;
        info.Set(&masked, 0, 0, &mask, nullptr);
        // Windows are cut at the rectangle, so a smaller one would change the values near its
        // edges.
        info.rect.Set(0, 0, 200, 150); // same rectangle as the whole-image blur
        GaussBlurBox(&info, &masked, sigma);
        // The mask gates only the output. The blur at x = 100 still reads the unmasked pixels to
        // its left, or it would differ from the full blur.
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                ASSERT_EQ(masked.PixelGet(x, y), (x < 100 ? src : full).PixelGet(x, y)) << sigma << " " << x;
    }
}

TEST(GaussBlur, UnusableSigmaChangesNothing)
{
    // NaN fails every ordered comparison, so a test for sigma <= 0 alone lets it through, and
    // positive infinity passes a test for sigma > 0.
    const double bad[] = {0.0,
                          -1.0,
                          -0.0,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    CImageTile32 src;
    FillRandom(src, 150, 140, 3, 50);
    CImageTile8 src8;
    FillRandom(src8, 150, 140, 4, 50);
    CImageTile8 mask(150, 140);
    mask.PixelSet(5, 5, 100);
    for (double s : bad) {
        for (bool masked : {false, true}) {
            CImageTile32 img(src);
            CImageTile8 img8(src8);
            CFilterInfo info;
            info.Set(&img, 0, 0, masked ? &mask : nullptr, nullptr);
            // Equal pixels are not enough: the edit counts must also show that no tile was marked
            // as changed.
            const auto counts = img.editCounts;
            const auto counts8 = img8.editCounts;
            GaussBlur(&info, &img, s);
            GaussBlurBox(&info, &img, s);
            FilterUnsharpMask(&info, &img, s, 100);
            GaussBlur(&info, &img8, s);
            GaussBlurBox(&info, &img8, s);
            FilterUnsharpMask(&info, &img8, s, 100);
            CImageTile32 dst(150, 140);
            const NRECT area(0, 0, 150, 140);
            // This form writes into a separate image, which must not even get a tile allocated.
            GaussBlurBox(&dst, 0, 0, &img, &area, s);
            EXPECT_TRUE(blur_ref::FromTiles(img) == blur_ref::FromTiles(src)) << s;
            EXPECT_TRUE(blur_ref::FromTiles(img8) == blur_ref::FromTiles(src8)) << s;
            EXPECT_EQ(img.editCounts, counts) << s;
            EXPECT_EQ(img8.editCounts, counts8) << s;
            EXPECT_EQ(dst.tiles[0], nullptr);
        }
    }
}

// A value too faint to survive the X pass leaves an empty column for the Y pass, which must clear it.
TEST(GaussBlur, FaintSingleChannelValueDoesNotStayBehind)
{
    CImageTile8 img8(40, 40);
    // For sigma 3 the kernel formula gives a centre weight of 64 in a total of 470, so a value of
    // 1 becomes 0.14 and is stored as 0.
    img8.PixelSet(20, 20, 1);
    CImageTile16 img16(40, 40);
    img16.AllocTile(0, 0)->PixelSetNC(20, 20, 1);
    CFilterInfo info;
    info.Set(&img8, nullptr);
    GaussBlur(&info, &img8, 3.0);
    GaussBlur(&info, &img16, 3.0);
    EXPECT_EQ(img8.PixelGet(20, 20), 0);
    EXPECT_EQ(img16.PixelGet(20, 20), 0);
}

namespace {

// A flat single-channel image blurred through its tiled copy: the reference's result without a mask, the
// tile form's under a mask, and nothing at all for an unusable sigma.
template <class T> void CheckFlat()
{
    using P = typename CImageTile<T>::P;
    std::mt19937 rng(77);
    TPlane<P> plane(300, 150);
    for (int y = 0; y < plane.h; ++y)
        for (int x = 0; x < plane.w; ++x) // tile (1, 0) all zero: absent in the copy
            plane.at(x, y) = blur_ref::RandomPixel<P>(rng, x >= 128 && x < 256 && y < 128 ? 0 : 50);
    T flat(plane.w, plane.h);
    std::copy(plane.px.begin(), plane.px.end(), flat.Pixels());
    // The length repeats the plane size above, so the two must change together. It also relies on
    // rows lying without gaps.
    auto pixels = [](const T& img) { return std::vector<P>(img.Pixels(), img.Pixels() + 300 * 150); };
    const NRECT r(5, 4, 280, 140);
    for (double sigma : {1.0, 2.7, 9.0, 12.5}) {
        SCOPED_TRACE(sigma);
        T img(flat);
        CFilterInfo info;
        info.rect = r;
        // 1.0 calls GaussBlur directly. 2.7 goes through GaussBlurBox but must still match the
        // Gaussian reference; 9.0 and 12.5 must match the box one.
        if (sigma == 1.0)
            GaussBlur(&info, img, sigma);
        else
            GaussBlurBox(&info, img, sigma);
        TPlane<P> want = plane;
        if (sigma < 9)
            blur_ref::Gauss(want, r, sigma);
        else
            blur_ref::Box(want, r, int(sigma));
        EXPECT_EQ(pixels(img), want.px);

        // The offsets 4 and 6 are added to image coordinates, so the last pixel (299, 149) reads
        // the mask at (303, 155), still inside 310 x 160.
        CImageTile8 mask(310, 160);
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 310; ++x)
                mask.PixelSet(x, y, uint8_t((x * 3 + y) % 256));
        T maskedFlat(flat);
        CImageTile<T> maskedTiles;
        blur_ref::ToTiles(plane, maskedTiles);
        CFilterInfo masked;
        // One CFilterInfo serves both forms, so flat and tiled blurs see the same rectangle, mask
        // and offset.
        masked.Set(&maskedTiles, 4, 6, &mask, nullptr);
        masked.SetRect(&r);
        GaussBlurBox(&masked, maskedFlat, sigma);
        GaussBlurBox(&masked, &maskedTiles, sigma);
        TPlane<P> got(300, 150);
        got.px = pixels(maskedFlat);
        EXPECT_TRUE(got == blur_ref::FromTiles(maskedTiles));
    }
    for (double bad : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
        T img(flat);
        CFilterInfo info;
        info.rect = r;
        GaussBlur(&info, img, bad);
        GaussBlurBox(&info, img, bad);
        EXPECT_EQ(pixels(img), plane.px) << bad;
    }
}

} // namespace

TEST(GaussBlur, FlatSingleChannelImagesGoThroughTheTileForm)
{
    CheckFlat<CImage8>();
    CheckFlat<CImage16>();
}

// The vector roads of the 32- and 64-bit passes against the plain formulas at both levels: radii from 0 to
// the largest the road takes, rectangles narrower than a window and not aligned to the column blocks, sparse
// and opaque content (the largest sums).
namespace {

template <class T> void CheckGaussVectorRoad()
{
    using P = typename CImageTile<T>::P;
    struct Case
    {
        double sigma;
        int w, h, density;
        NRECT rect;
    };
    // The rectangle 9 to 20 is 11 columns wide against a window of 27 for sigma 4.5. Sigma 80 has
    // radius 240, tried once along a long row and once along a long column.
    const Case cases[] = {
        {0.2, 150, 60, 60, NRECT(3, 1, 140, 58)},    {1.0, 150, 60, 100, NRECT(0, 0, 150, 60)},
        {2.0, 300, 90, 5, NRECT(17, 5, 270, 80)},    {4.5, 150, 130, 70, NRECT(9, 2, 20, 120)},
        {8.5, 260, 200, 40, NRECT(33, 7, 210, 190)}, {80.0, 500, 40, 100, NRECT(1, 1, 498, 38)},
        {80.0, 40, 500, 100, NRECT(2, 1, 36, 498)},
    };
    for (TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
        // The level holds for the lifetime of this object, so it has to stay a named local in the
        // loop body.
        CSimdLevelForTests at(level);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sigma);
            std::mt19937 rng(unsigned(c.sigma * 10) + unsigned(c.w));
            TPlane<P> plane(c.w, c.h);
            for (auto& p : plane.px) {
                p = blur_ref::RandomPixel<P>(rng, c.density);
                // Full alpha in every pixel drives the weighted sums to their largest. This needs
                // an alpha member, so only colour depths can use the template.
                if (c.sigma > 50) p.a = decltype(p.a)(~0u);
            }
            CImageTile<T> img;
            blur_ref::ToTiles(plane, img);
            CFilterInfo info;
            info.Set(&img, nullptr);
            info.SetRect(&c.rect);
            GaussBlur(&info, &img, c.sigma);
            blur_ref::Gauss(plane, c.rect, c.sigma);
            ASSERT_TRUE(blur_ref::FromTiles(img) == plane) << int(level);
        }
    }
}

} // namespace

TEST(GaussBlur, VectorRoadMatchesTheReference)
{
    CheckGaussVectorRoad<CImage32>();
    CheckGaussVectorRoad<CImage64>();
}

// A sparse drawing on workers: a few real tiles (content up to their borders), an absent tile of a colour
// and absent empty tiles around them. Content spreads across tile borders as on one thread, and tiles
// that nothing can reach stay absent.
TEST(GaussBlur, WorkersOnASparseDrawing)
{
    ThreadSettings keep;
    CImageTile32 src(1100, 700);
    std::mt19937 rng(8);
    for (auto [c, r] : {std::pair{1, 1}, std::pair{4, 1}, std::pair{2, 4}}) {
        CImage32* tile = src.AllocTile(c, r);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                tile->PixelSetNC(x, y, blur_ref::RandomPixel<TBpp32>(rng, 50));
    }
    // The tile has a colour but no pixels, so the blur must treat it as content although its
    // pointer is null.
    src.SetTileColor(6, 3, TBpp32(10, 20, 30, 255));
    struct Case
    {
        double sigma;
        bool box;
    };
    for (const Case& c : {Case{2.0, false}, Case{8.5, false}, Case{10.0, true}, Case{60.0, true}}) {
        auto run = [&](CImageTile32& img) {
            CFilterInfo info;
            info.Set(&img, nullptr);
            c.box ? GaussBlurBox(&info, &img, c.sigma) : GaussBlur(&info, &img, c.sigma);
        };
        NSetMultiThread(false);
        CImageTile32 want(src);
        run(want);
        NSetMultiThread(true);
        for (int n : {3, 16}) {
            NSetMaxThread(n);
            CImageTile32 got(src);
            run(got);
            EXPECT_TRUE(blur_ref::FromTiles(got) == blur_ref::FromTiles(want)) << c.sigma << " threads " << n;
            // With 9 tile columns, index 8 is the right end of the top row. The nearest content,
            // tile (6, 3), is 128 columns and 256 rows away.
            EXPECT_EQ(got.tiles[8], nullptr) << c.sigma; // far from everything
        }
    }
}
