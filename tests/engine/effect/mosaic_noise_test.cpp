#include "engine/effect/mosaic_noise.h"

#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "effect_fixture.h"
#include "vesk/core/numbers.h"

using namespace vesk;
using namespace vesk::test;

namespace {

TBpp32 Rgb(int r, int g, int b, int a = 255)
{
    return TBpp32(uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a));
}

class CSeedGuard
{
public:
    CSeedGuard() : seed(m_gNoiseSeed.load()) {}
    ~CSeedGuard() { NoiseSeed(seed); }

private:
    uint64_t seed;
};

} // namespace

TEST(Mosaic, CellMeans)
{
    // Eight opaque red and eight transparent pixels: red at alpha 2040 / 16.
    CImageTile32 src(8, 4), dst(8, 4);
    FillRect(src, NRECT(0, 0, 4, 2), Rgb(255, 0, 0));
    CFilterInfo info = WholeRequest(8, 4);
    ASSERT_TRUE(FilterMosaic(&info, &src, &dst, 4, 4, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(dst.PixelGet(x, y).Word(), x < 4 ? Rgb(255, 0, 0, 127).Word() : 0u) << x << ", " << y;
    TBpp32 u;
    EXPECT_EQ(static_cast<const CImageTile32&>(dst).GetTile(0, 0, &u) != nullptr, true);

    // The grid is anchored at the origin: a rectangle from x = 5 starts with the cell of pixels 4 to 7, and
    // cells beyond the rectangle stay.
    CImageTile8 grey(12, 1), out(12, 1);
    for (int x = 0; x < 12; ++x)
        Put(grey, x, 0, uint8_t(10 * x));
    CImageTile8 before(grey);
    CFilterInfo part = WholeRequest(12, 1);
    part.rect.Set(5, 0, 2, 1);
    ASSERT_TRUE(FilterMosaic(&part, &grey, &grey, 4, 1, 0));
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(grey.PixelGet(x, 0), x >= 4 && x < 8 ? 55 : before.PixelGet(x, 0)) << x;

    // 16 bits: a plain mean; a cell cut by the image's edge counts only its pixels inside.
    CImageTile16 g16(5, 1), o16(5, 1);
    for (int x = 0; x < 5; ++x)
        Put(g16, x, 0, uint16_t(1000 * x + 1));
    const CFilterInfo w16 = WholeRequest(5, 1);
    ASSERT_TRUE(FilterMosaic(&w16, &g16, &o16, 3, 3, 0));
    EXPECT_EQ(o16.PixelGet(0, 0), 1001);
    EXPECT_EQ(o16.PixelGet(4, 0), 3501);

    // 64 bits weigh colour by alpha.
    CImageTile64 s64(2, 1), d64(2, 1);
    Put(s64, 0, 0, TBpp64(0, 0, 60000, 65535));
    Put(s64, 1, 0, TBpp64(0, 0, 0, 0));
    const CFilterInfo w64 = WholeRequest(2, 1);
    ASSERT_TRUE(FilterMosaic(&w64, &s64, &d64, 2, 1, 0));
    EXPECT_EQ(d64.PixelGet(1, 0).Word(), TBpp64(0, 0, 60000, 32767).Word());

    EXPECT_FALSE(FilterMosaic(&w64, &s64, &d64, 0, 4, 0));
    EXPECT_FALSE(FilterMosaic(&w64, &s64, &d64, 4, -1, 0));
    EXPECT_EQ(d64.PixelGet(1, 0).Word(), TBpp64(0, 0, 60000, 32767).Word());
}

TEST(Mosaic, Masks)
{
    // Whole-cell mode: one selected pixel in a 16 x 16 cell (mean 255 / 256 = 0) keeps the source, in a
    // 4 x 4 cell (mean 15) fills the cell.
    CImageTile32 src(16, 16);
    FillRandom(src, 2);
    Put(src, 3, 3, Rgb(9, 9, 9));
    CImageTile8 mask(16, 16);
    Put(mask, 3, 3, uint8_t(255));
    CFilterInfo info = WholeRequest(16, 16);
    info.mask = &mask;
    CImageTile32 big(src), small(src), plain(src), masked(src);
    ASSERT_TRUE(FilterMosaic(&info, &src, &big, 16, 16, 1));
    EXPECT_EQ(Diff(big, src), "");
    ASSERT_TRUE(FilterMosaic(&info, &src, &small, 4, 4, 1));
    const CFilterInfo all = WholeRequest(16, 16);
    ASSERT_TRUE(FilterMosaic(&all, &src, &plain, 4, 4, 0));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(small.PixelGet(x, y).Word(), (x < 4 && y < 4 ? plain : src).PixelGet(x, y).Word());
    // Per-pixel mode: only the selected pixel takes the cell value.
    ASSERT_TRUE(FilterMosaic(&info, &src, &masked, 4, 4, 0));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(masked.PixelGet(x, y).Word(), (x == 3 && y == 3 ? plain : src).PixelGet(x, y).Word());

    // Mask 0 keeps 16-bit channels exactly.
    CImageTile16 s16(4, 4), d16(4, 4);
    FillRect(s16, NRECT(0, 0, 4, 4), uint16_t(65535));
    Put(s16, 0, 0, uint16_t(0));
    CImageTile8 zero(4, 4);
    Put(zero, 1, 1, uint8_t(1));
    Put(zero, 1, 1, uint8_t(0));
    CFilterInfo zi = WholeRequest(4, 4);
    zi.mask = &zero;
    ASSERT_TRUE(FilterMosaic(&zi, &s16, &d16, 4, 4, 0));
    EXPECT_EQ(Diff(d16, s16), "");
}

TEST(Noise, RepeatsFromItsSeed)
{
    CSeedGuard seedGuard;
    CImageTile32 src(300, 140);
    FillRandom(src, 31);
    const CFilterInfo info = WholeRequest(300, 140);
    NoiseSeed(77);
    CImageTile32 a(src), b(src);
    ASSERT_TRUE(FilterNoise(&info, &a, 0.3, 0));
    // Another thread drawing all the while changes nothing.
    std::atomic<bool> stop{false};
    std::thread other([&] {
        NRandSeed(5);
        while (!stop)
            NRand();
    });
    ASSERT_TRUE(FilterNoise(&info, &b, 0.3, 0));
    stop = true;
    other.join();
    EXPECT_EQ(Diff(a, b), "");
    EXPECT_NE(Diff(a, src), "");
    NoiseSeed(78);
    CImageTile32 c(src);
    ASSERT_TRUE(FilterNoise(&info, &c, 0.3, 0));
    EXPECT_NE(Diff(a, c), "");

    // Transparent pixels neither change nor draw: the same pixels after a transparent one get the noise
    // they get without it.
    CImageTile32 lead(3, 1), trail(3, 1);
    Put(lead, 1, 0, Rgb(100, 100, 100));
    Put(lead, 2, 0, Rgb(50, 150, 250));
    Put(trail, 0, 0, Rgb(100, 100, 100));
    Put(trail, 1, 0, Rgb(50, 150, 250));
    const CFilterInfo row = WholeRequest(3, 1);
    for (const int mode : {0, 1}) {
        CImageTile32 l(lead), t(trail);
        ASSERT_TRUE(FilterNoise(&row, &l, 0.5, mode));
        ASSERT_TRUE(FilterNoise(&row, &t, 0.5, mode));
        EXPECT_EQ(l.PixelGet(0, 0).Word(), 0u);
        EXPECT_EQ(l.PixelGet(1, 0).Word(), t.PixelGet(0, 0).Word());
        EXPECT_EQ(l.PixelGet(2, 0).Word(), t.PixelGet(1, 0).Word());
        const TBpp32 mono = l.PixelGet(1, 0);
        if (mode == 1) {
            EXPECT_TRUE(mono.r == mono.g && mono.g == mono.b);
        }
    }
}

TEST(Noise, AmountsMasksAndDepths)
{
    CSeedGuard seedGuard;
    NoiseSeed(3);
    // Amount 0 and unknown modes change nothing; NaN is refused.
    CImageTile64 s64(200, 50);
    FillRandom(s64, 8);
    const CFilterInfo info = WholeRequest(200, 50);
    for (const auto& [amount, mode] : {std::pair{0.0, 0}, {0.0, 1}, {0.5, 2}}) {
        CImageTile64 img(s64);
        ASSERT_TRUE(FilterNoise(&info, &img, amount, mode));
        EXPECT_EQ(Diff(img, s64), "") << amount << " " << mode;
    }
    CImageTile64 nan(s64);
    EXPECT_FALSE(FilterNoise(&info, &nan, std::nan(""), 0));
    EXPECT_EQ(Diff(nan, s64), "");

    // Offsets stay within half the range on each side, and clamp at the ends.
    CImageTile8 g8(256, 64), s8(256, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            Put(g8, x, y, uint8_t(x));
            Put(s8, x, y, uint8_t(x));
        }
    const CFilterInfo i8 = WholeRequest(256, 64);
    ASSERT_TRUE(FilterNoise(&i8, &g8, 40.0 / 255));
    int moved = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            const int d = int(g8.PixelGet(x, y)) - x;
            ASSERT_GE(d, -20);
            ASSERT_LE(d, 19);
            moved += d != 0;
        }
    EXPECT_GT(moved, 256 * 64 * 9 / 10);

    // Mask 0 keeps full 16-bit values; outside a sub-rectangle nothing changes.
    CImageTile16 w16(130, 130);
    FillRect(w16, NRECT(0, 0, 130, 130), uint16_t(65535));
    CImageTile16 before(w16);
    CImageTile8 zero(130, 130);
    FillRect(zero, NRECT(0, 0, 130, 65), uint8_t(128));
    CFilterInfo masked = WholeRequest(130, 130);
    masked.mask = &zero;
    masked.rect.Set(0, 0, 100, 130);
    ASSERT_TRUE(FilterNoise(&masked, &w16, 0.5));
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 130; ++x)
            if (y >= 65 || x >= 100) {
                ASSERT_EQ(w16.PixelGet(x, y), 65535) << x << ", " << y;
            }
    EXPECT_NE(Diff(w16, before), "");

    // 1 bit at amount 1 inverts about half the pixels; pixels under mask values below 128 stay.
    CImageTile1 bits(256, 256);
    CImageTile8 halfMask(256, 256);
    FillRect(halfMask, NRECT(0, 0, 128, 256), uint8_t(128));
    FillRect(halfMask, NRECT(128, 0, 128, 256), uint8_t(127));
    CFilterInfo bi = WholeRequest(256, 256);
    bi.mask = &halfMask;
    ASSERT_TRUE(FilterNoise(&bi, &bits, 1.0));
    int on = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            if (x >= 128)
                ASSERT_EQ(bits.PixelGet(x, y).v, 0);
            else
                on += bits.PixelGet(x, y).v;
        }
    EXPECT_NEAR(on / double(128 * 256), 0.5, 0.02);
}
