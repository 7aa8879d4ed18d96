/*
 * Checks the lookup tables that map a channel value to a new one, and the filters that run such
 * tables over flat images and tiled layers. The ColorTable tests build 8-bit and 16-bit tables,
 * pin chosen entries and apply a table to a small flat image. The FilterTable tests bind a layer,
 * and sometimes a mask with an offset, to a CFilterInfo and pass both to a filter. Expected values
 * are hand-computed constants, or come from an untouched copy or a second route through the code.
 * Several tests run filters one after another on the same image, so a later expectation depends on
 * the earlier steps.
 */
#include "engine/filter/table_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Linear congruential step: the caller's state advances in place and its top 24 bits are returned,
// so a result is below 2^24 and an equal seed repeats the sequence.
uint32_t Next(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

void Noise(CImageTile32& img, uint32_t seed)
{
    // One draw fills the low 24 bits; of the other only the low 8 bits survive the shift and land
    // in the top byte, alpha, so the noise mixes transparent, partial and opaque pixels.
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            img.PixelSet(x, y, TBpp32::FromWord(Next(seed) | (Next(seed) << 24)));
}

// Every pixel of two images of the same size.
template <class TImg> bool Same(const TImg& a, const TImg& b)
{
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y))) return false;
    return true;
}

} // namespace

TEST(ColorTable, Posterize)
{
    uint8_t t[256];
    CColorTable::MakePoster(t, 2);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t[i], i < 128 ? 0 : 255) << i;
    // Three levels give bands 255/3 = 85 wide, starting at 0, 85 and 170. The outputs lie 255/2 =
    // 127.5 apart and are cut to whole numbers: 0, 127, 255. Input 255 stays in the last band
    // although 255/85 is already 3.
    CColorTable::MakePoster(t, 3);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[84], 0);
    EXPECT_EQ(t[85], 127);
    EXPECT_EQ(t[169], 127);
    EXPECT_EQ(t[170], 255);
    EXPECT_EQ(t[255], 255);
    // Below 2 levels counts as 2.
    uint8_t u[256];
    for (int n : {1, 0, -7}) {
        CColorTable::MakePoster(u, n);
        // On the first round t still holds the three-level table, so the two-level reference has
        // to be built before the comparison.
        CColorTable::MakePoster(t, 2);
        EXPECT_EQ(0, std::memcmp(t, u, 256)) << n;
    }
    // The pointer type selects the 16-bit overload, which needs room for 65536 entries. Two levels
    // split at 65535/2 = 32767.5, hence the neighbouring entries checked below.
    std::vector<uint16_t> w(65536);
    CColorTable::MakePoster(w.data(), 2);
    EXPECT_EQ(w[32767], 0);
    EXPECT_EQ(w[32768], 65535);
    EXPECT_EQ(w[65535], 65535);
}

TEST(ColorTable, LevelsIdentityAndGuards)
{
    const CLevelTableInfo id;
    uint8_t t[256];
    std::vector<uint16_t> w(65536);
    CColorTable::MakeLevel(t, &id);
    CColorTable::MakeLevel(w.data(), &id);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t[i], i);
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(w[i], i);

    // Input white at or below input black: a step at the input black.
    CLevelTableInfo step;
    // The step sits at 0.5 * 255 = 127.5, so 127 falls on the black side and 128 on the white
    // side. The outputs are 0.2 * 255 = 51 and 0.8 * 255 = 204. With equal inputs the usual
    // division by white minus black would be by zero.
    step.inputBlack = 0.5;
    step.inputWhite = 0.5;
    step.outputBlack = 0.2;
    step.outputWhite = 0.8;
    CColorTable::MakeLevel(t, &step);
    EXPECT_EQ(t[0], 51);
    EXPECT_EQ(t[127], 51);
    EXPECT_EQ(t[128], 204);
    EXPECT_EQ(t[255], 204);

    // Gamma that is not positive and finite is linear; out-of-range outputs stay in range.
    uint8_t lin[256];
    CColorTable::MakeLevel(lin, &id);
    for (double g :
         {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        CLevelTableInfo p;
        p.gamma = g;
        CColorTable::MakeLevel(t, &p);
        EXPECT_EQ(0, std::memcmp(t, lin, 256)) << g;
    }
    CLevelTableInfo wild;
    // Unclamped, the ends would be -3 * 255 = -765 and 7 * 255 = 1785, which do not fit a byte;
    // the table has to hold 0 and 255 there.
    wild.outputBlack = -3.0;
    wild.outputWhite = 7.0;
    CColorTable::MakeLevel(t, &wild);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255], 255);
    // Output white below output black inverts.
    CLevelTableInfo inv;
    inv.outputBlack = 1.0;
    inv.outputWhite = 0.0;
    CColorTable::MakeLevel(t, &inv);
    EXPECT_EQ(t[0], 255);
    EXPECT_EQ(t[255], 0);
}

TEST(ColorTable, BrightnessContrast)
{
    uint8_t t[256];
    for (int b : {-300, -20, 0, 37, 200}) {
        // Contrast -100 flattens the table to one value, 128 plus the brightness: -20 gives 108
        // everywhere, while -300 and 200 saturate to 0 and 255.
        CColorTable::MakeBright(t, b, -100);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(t[i], std::clamp(128 + b, 0, 255)) << b << " " << i;
    }
    // Contrast 100 has a slope of 4 around the fixed point 128, so one step up gives 128 + 4 = 132
    // and one step down gives 124.
    CColorTable::MakeBright(t, 0, 100);
    EXPECT_EQ(t[128], 128);
    EXPECT_EQ(t[129], 132);
    EXPECT_EQ(t[127], 124);
    std::vector<uint16_t> w(65536);
    // Brightness is given in 8-bit units, so a 16-bit table shifts by 10 * 256 = 2560. From input
    // 65535 - 2560 = 62975 upwards the result is saturated.
    CColorTable::MakeBright(w.data(), 10, 0);
    EXPECT_EQ(w[0], 2560);
    EXPECT_EQ(w[1000], 3560);
    EXPECT_EQ(w[65535 - 2560], 65535);
    EXPECT_EQ(w[65535], 65535);
    // Extreme inputs stay in range without overflow.
    CColorTable::MakeBright(w.data(), std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    // Entry 0 is 0 despite the largest brightness: far below the middle the contrast term
    // outweighs it, while the middle and the top saturate upwards.
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[32768], 65535);
    EXPECT_EQ(w[65535], 65535);
}

TEST(ColorTable, MultiplyCurveAndNegaPosi)
{
    uint8_t t[256];
    // The factor is a percentage: 100 * 150 / 100 = 150, and 200 would become 300, so it is capped
    // at 255. A negative factor gives an all-zero table.
    CColorTable::MakeMul(t, 150);
    EXPECT_EQ(t[100], 150);
    EXPECT_EQ(t[200], 255);
    CColorTable::MakeMul(t, -40);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t[i], 0);
    double curve[256];
    for (int i = 0; i < 256; ++i)
        curve[i] = i + 0.75;
    // Curve values are cut, not rounded, so 2.75 becomes 2. These three entries cover a negative
    // value, one far beyond the integer range and NaN, which have to become 0, 255 and 0.
    curve[3] = -5.0;
    curve[4] = 1e300;
    curve[5] = std::numeric_limits<double>::quiet_NaN();
    CColorTable::MakeCurve(t, curve);
    EXPECT_EQ(t[2], 2);
    EXPECT_EQ(t[3], 0);
    EXPECT_EQ(t[4], 255);
    EXPECT_EQ(t[5], 0);
    EXPECT_EQ(t[255], 255);
    CColorTable::MakeNegaPosi(t);
    EXPECT_EQ(t[0], 255);
    EXPECT_EQ(t[200], 55);
}

TEST(ColorTable, FlatTransformMasks)
{
    uint8_t inv[256];
    CColorTable::MakeNegaPosi(inv);
    CImage32 img(3, 1);
    img.PixelSet(0, 0, TBpp32(0, 0, 0, 0));
    img.PixelSet(1, 0, TBpp32(0, 0, 0, 128));
    img.PixelSet(2, 0, TBpp32(10, 20, 30, 255));
    CImage8 mask(3, 1);
    mask.Fill(uint8_t(255));
    // With a mask, the pixel's own alpha also weighs the change. Black at alpha 128 moves 128/255
    // of the way to white and becomes 128, alpha 0 does not move at all, and the opaque pixel is
    // inverted fully.
    CColorTable::Transform(&img, &mask, 0, inv, inv, inv);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), 0u);
    EXPECT_EQ(img.PixelGet(1, 0).Word(), TBpp32(128, 128, 128, 128).Word());
    EXPECT_EQ(img.PixelGet(2, 0).Word(), TBpp32(245, 235, 225, 255).Word());
    // A mask of another size changes nothing; no mask with value 0 neither.
    CImage8 other(2, 1);
    other.Fill(uint8_t(255));
    CColorTable::Transform(&img, &other, 0, inv, inv, inv);
    CColorTable::Transform(&img, nullptr, 0, inv, inv, inv);
    EXPECT_EQ(img.PixelGet(2, 0).Word(), TBpp32(245, 235, 225, 255).Word());
    // The overload without a mask ignores alpha, so the transparent pixel turns white while
    // keeping alpha 0. The opaque pixel is inverted a second time and returns to 10, 20, 30.
    CColorTable::Transform(&img, inv, inv, inv);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), TBpp32(255, 255, 255, 0).Word());
    EXPECT_EQ(img.PixelGet(2, 0).Word(), TBpp32(10, 20, 30, 255).Word());
}

TEST(FilterTable, SparseColourTiles)
{
    CImageTile32 img;
    img.Resize(384, 128);
    img.SetTileColor(1, 0, TBpp32(255, 255, 255, 0));
    // Taken before the filter runs, so that the absent, uncoloured tile 0 can be shown to be
    // neither allocated nor counted as edited.
    const uint64_t before = img.editCounts[0];
    CFilterInfo info;
    info.Set(&img, nullptr);
    FilterNegaPosi(&info, &img);
    EXPECT_EQ(img.tiles[0], nullptr);
    EXPECT_EQ(img.editCounts[0], before);
    ASSERT_NE(img.tiles[1], nullptr);
    EXPECT_EQ(img.PixelGet(130, 5).Word(), 0u);
    EXPECT_EQ(img.tiles[2], nullptr);
}

TEST(FilterTable, GreyInvertMakesUniformTiles)
{
    CImageTile8 img;
    img.Resize(256, 300);
    // Tiles are 128 pixels wide and high, so this layer has 2 columns and 3 rows. The pixel falls
    // in column 0, row 1, index 2; index 5 is the last tile, of which only rows 256 to 299 are
    // visible.
    img.PixelSet(3, 200, 10);
    CFilterInfo info;
    info.Set(&img, nullptr);
    FilterNegaPosi(&info, &img);
    EXPECT_EQ(img.tiles[0], nullptr);
    EXPECT_EQ(img.tileColors[0], 255);
    EXPECT_EQ(img.PixelGet(3, 200), 245);
    EXPECT_EQ(img.PixelGet(4, 200), 255);
    // The partly visible bottom tiles collapse too.
    EXPECT_EQ(img.tiles[5], nullptr);
    EXPECT_EQ(img.tileColors[5], 255);

    FilterHomogen(&info, &img, 0);
    EXPECT_EQ(img.PixelGet(3, 200), 0);
    EXPECT_FALSE(img.SomeTileColored());
}

TEST(FilterTable, MaskedColour)
{
    CImageTile32 img;
    img.Resize(130, 2);
    img.PixelSet(0, 0, TBpp32(0, 0, 0, 0));
    img.PixelSet(1, 0, TBpp32(0, 0, 0, 128));
    img.PixelSet(2, 0, TBpp32(0, 0, 0, 1)); // keeps the tile real
    CImageTile8 mask;
    mask.Resize(130, 2);
    for (int x = 0; x < 130; ++x)
        mask.PixelSet(x, 0, 255);
    CFilterInfo info;
    info.Set(&img, 0, 0, &mask, nullptr);
    ASSERT_EQ(info.mask, &mask);
    FilterNegaPosi(&info, &img);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), 0u);
    EXPECT_EQ(img.PixelGet(1, 0).Word(), TBpp32(128, 128, 128, 128).Word());
    // Row 1 lies under mask 0.
    img.PixelSet(5, 1, TBpp32(9, 9, 9, 255));
    // Alpha 0 keeps pixel (0, 0) unchanged in this second masked pass too, so its word is still 0
    // when the unmasked pass below turns its colour white.
    FilterNegaPosi(&info, &img);
    EXPECT_EQ(img.PixelGet(5, 1).Word(), TBpp32(9, 9, 9, 255).Word());
    // Unmasked, the transparent pixel's colour turns.
    CFilterInfo all;
    all.Set(&img, nullptr);
    FilterNegaPosi(&all, &img);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), TBpp32(255, 255, 255, 0).Word());
}

TEST(FilterTable, AlignedMaskEqualsPerPixelPath)
{
    CImageTile32 a, b;
    a.Resize(300, 200);
    Noise(a, 7);
    b.Copy(a);
    CImageTile8 m0, m5;
    m0.Resize(300, 200);
    m5.Resize(305, 205);
    uint32_t s = 99;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            // Blocks of 40 by 30 pixels in a diagonal pattern get mask 0 and the others get random
            // values, so the pass meets long unmasked runs as well as mixed ones.
            const uint8_t v = (x / 40 + y / 30) % 3 == 0 ? 0 : uint8_t(Next(s));
            m0.PixelSet(x, y, v);
            m5.PixelSet(x + 5, y + 5, v);
        }
    uint8_t r[256], g[256], bl[256];
    CColorTable::MakePoster(r, 3);
    CColorTable::MakeMul(g, 170);
    CColorTable::MakeNegaPosi(bl);
    CFilterInfo ia, ib;
    ia.Set(&a, 0, 0, &m0, nullptr);
    // The offset is added to image coordinates to find the mask pixel: image (x, y) reads m5 at (x
    // + 5, y + 5), where the same value as in m0 was stored. Both runs therefore see equal
    // weights, and only the alignment to the mask's tiles differs.
    ib.Set(&b, 5, 5, &m5, nullptr);
    // Both passes must cover the same area, whatever Set derived from the two different mask
    // sizes.
    ib.rect = ia.rect;
    FilterTable(&ia, &a, r, g, bl);
    FilterTable(&ib, &b, r, g, bl);
    EXPECT_TRUE(Same(a, b));

    // 8-bit: the same through the single-table path.
    CImageTile8 ga, gb;
    ga.Resize(300, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            ga.PixelSet(x, y, uint8_t(Next(s)));
    gb.Copy(ga);
    FilterTable(&ia, &ga, bl);
    FilterTable(&ib, &gb, bl);
    EXPECT_TRUE(Same(ga, gb));
}

TEST(FilterTable, SubRectangleOnly)
{
    CImageTile32 img, ref;
    img.Resize(300, 300);
    Noise(img, 3);
    ref.Copy(img);
    CFilterInfo info;
    info.Set(&img, nullptr);
    // Position and size: the rectangle spans x 100 to 159 and y 50 to 139, so it crosses the tile
    // border at 128 in both directions.
    NRECT sub(100, 50, 60, 90);
    info.SetRect(&sub);
    FilterNegaPosi(&info, &img);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            const TBpp32 o = ref.PixelGet(x, y), n = img.PixelGet(x, y);
            if (sub.Inside(x, y))
                ASSERT_EQ(n.Word(), TBpp32(255 - o.b, 255 - o.g, 255 - o.r, o.a).Word()) << x << "," << y;
            else
                ASSERT_EQ(n.Word(), o.Word()) << x << "," << y;
        }
}

TEST(FilterTable, DeepColourAndGrey16)
{
    CImageTile64 img;
    img.Resize(4, 1);
    img.SetTileColor(0, 0, TBpp64(0, 1000, 65535, 32768));
    CFilterInfo info;
    info.Set(&img, nullptr);
    CLevelTableInfo id;
    FilterLevel(&info, &img, &id, &id, &id);
    EXPECT_EQ(img.PixelGet(1, 0).Word(), TBpp64(0, 1000, 65535, 32768).Word());
    // One brightness unit is 256 at this depth: 0 becomes 256, 1000 becomes 1256 and 65535 stays
    // saturated. The inversion that follows starts from these values, hence 65535 - 256 = 65279.
    // Alpha is left alone throughout.
    FilterBrightness(&info, &img, 1, 0);
    EXPECT_EQ(img.PixelGet(1, 0).Word(), TBpp64(256, 1256, 65535, 32768).Word());
    FilterNegaPosi(&info, &img);
    EXPECT_EQ(img.PixelGet(1, 0).Word(), TBpp64(65279, 64279, 0, 32768).Word());

    CImageTile16 g;
    g.Resize(3, 1);
    g.SetTileColor(0, 0, 40000);
    CFilterInfo gi;
    gi.Set(&g, nullptr);
    FilterPoster(&gi, &g, 2);
    EXPECT_EQ(g.PixelGet(2, 0), 65535);
    EXPECT_EQ(g.tiles[0], nullptr);
}

TEST(FilterTable, OneBitInvertThreshold)
{
    // One bit cannot be partly inverted, so the mask acts as a threshold: 127 leaves the bit and
    // 128 flips it.
    for (uint8_t m : {uint8_t(127), uint8_t(128)}) {
        CImageTile1 img;
        img.Resize(8, 2);
        CImageTile8 mask;
        mask.Resize(8, 2);
        mask.PixelSet(2, 0, m);
        CFilterInfo info;
        info.Set(&img, 0, 0, &mask, nullptr);
        FilterNegaPosi(&info, &img);
        EXPECT_EQ(int(img.PixelGet(2, 0)), m >= 128 ? 1 : 0);
        EXPECT_EQ(int(img.PixelGet(3, 0)), 0);
    }
    CImageTile1 img;
    img.Resize(8, 2);
    CFilterInfo info;
    info.Set(&img, nullptr);
    FilterNegaPosi(&info, &img);
    EXPECT_EQ(int(img.PixelGet(7, 1)), 1);
    EXPECT_EQ(int(img.PixelGet(0, 0)), 1);
}

TEST(FilterTable, TableTransformMatchesTheWalk)
{
    CImageTile32 img, ref, orig;
    img.Resize(256, 128);
    Noise(img, 5);
    ref.Copy(img);
    orig.Copy(img);
    CImageTile8 mask;
    mask.Resize(300, 200);
    uint32_t s = 4;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            mask.PixelSet(x, y, uint8_t(Next(s)));
    uint8_t t[256];
    CColorTable::MakePoster(t, 4);
    CFilterInfo info;
    info.Set(&img, 7, -3, &mask, nullptr);
    // The whole image is set by hand, so rows 0 to 2, whose mask row y - 3 is negative, are inside
    // the area and the pass itself has to skip them.
    info.rect.Set(0, 0, 256, 128);
    FilterTable(&info, &img, t, t, t);
    CImage32* tile = ref.AllocTile(1, 0);
    // The tile is given its position (128, 0) in the layer, so its first pixel reads the mask at
    // (135, -3), as in the full pass. Just this tile of ref is transformed, so the comparison
    // starts at x = 128.
    TableTransform(tile, 128, 0, &mask, 7, -3, t, t, t);
    for (int y = 0; y < 128; ++y)
        for (int x = 128; x < 256; ++x)
            ASSERT_EQ(ref.PixelGet(x, y).Word(), img.PixelGet(x, y).Word()) << x << "," << y;
    // Rows whose mask row lies above the mask stay.
    EXPECT_EQ(img.PixelGet(200, 1).Word(), orig.PixelGet(200, 1).Word());
}

TEST(FilterTable, LargeUnmaskedColourLayer)
{
    CImageTile32 img, ref;
    img.Resize(520, 530);
    Noise(img, 12);
    ref.Copy(img);
    CFilterInfo info;
    info.Set(&img, nullptr);
    // The percentages come in the order red, green, blue, whereas the TBpp32 constructor takes
    // blue first. Green 220 becomes 264 and is capped at 255; red at 50 percent needs no cap.
    FilterMul(&info, &img, 50, 120, 300);
    for (int y = 0; y < 530; y += 3)
        for (int x = 0; x < 520; ++x) {
            const TBpp32 o = ref.PixelGet(x, y);
            const TBpp32 want(uint8_t(std::min(255, o.b * 300 / 100)),
                              uint8_t(std::min(255, o.g * 120 / 100)), uint8_t(o.r * 50 / 100), o.a);
            ASSERT_EQ(img.PixelGet(x, y).Word(), want.Word()) << x << "," << y;
        }
}

TEST(FilterTable, DeepLevelsPerChannel)
{
    CImageTile64 img;
    img.Resize(2, 1);
    img.SetTileColor(0, 0, TBpp64(30000, 30000, 30000, 65535));
    CFilterInfo info;
    info.Set(&img, nullptr);
    CLevelTableInfo id, half, inv;
    half.outputWhite = 0.5;
    inv.outputBlack = 1.0;
    inv.outputWhite = 0.0;
    const std::vector<uint16_t> want = {30000, 15000, 35535};
    FilterLevel(&info, &img, &id, &half, &inv);
    const TBpp64 p = img.PixelGet(1, 0);
    EXPECT_EQ(std::vector<uint16_t>({p.r, p.g, p.b}), want);
    // Works on the result of the first call: 35535 / 2 = 17767.5 is cut to 17767.
    FilterLevel(&info, &img, &half, &half, &half);
    const TBpp64 q = img.PixelGet(1, 0);
    EXPECT_EQ(std::vector<uint16_t>({q.r, q.g, q.b}), (std::vector<uint16_t>{15000, 7500, 17767}));
}
