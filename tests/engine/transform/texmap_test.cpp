/*
 * Draws small patterned sources through Texmap with hand-built polygons and compares the result
 * pixel by pixel with an answer reached another way: the source itself, TexelSet called per pixel,
 * a flat copy of a tiled source, the plain SIMD level, or arithmetic repeated in the test. A
 * polygon vertex pairs a destination position with a source position, and many polygons start as
 * an IdentityQuad that is then shifted or turned. Filter, wrapping, opacity and mask travel in a
 * CTexmapInfo local to each test. The colour patterns never have zero alpha, so a drawn pixel
 * can't be mistaken for a blank one. The DabPixelHelpers tests skip Texmap and call a sampler or a
 * pixel setter directly.
 */
#include "engine/transform/texmap.h"
#include "vesk/core/simd.h"
#include "vesk/transform/sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/engine/transform/texmap_fixture.h"

using namespace vesk;
using namespace texmap_test;

namespace {

template <class T>
inline constexpr bool kOneBit = std::is_same_v<T, CImageTile1> || std::is_same_v<T, CImage1>;

// Every instance, nearest, bilinear and bicubic: a source mapped onto itself at scale 1 writes each source
// pixel exactly as TexelSet writes it at full coverage, at even and odd offsets, across tile borders;
// for same-depth pairs that is a plain copy.
template <class TDst, class TSrc> void CheckIdentity()
{
    // Just past one 128-pixel tile both ways, so a tiled image gets a second column 5 pixels wide
    // and a second row 3 high. At offset 3, source column 125 lands on destination column 128, so
    // the tile borders of source and destination no longer coincide.
    constexpr int kW = 133, kH = 131;
    TSrc src(kW, kH);
    FillPattern(src, 0x5eed);
    for (int filter : {PGF_NEAREST, PGF_BILINEAR, PGF_BICUBIC}) {
        for (int offset : {0, 3}) {
            SCOPED_TRACE(testing::Message() << "filter " << filter << " offset " << offset);
            CTexmapInfo info;
            info.filter = filter;
            TDst dst(kW + 8, kH + 8), want(kW + 8, kH + 8);
            // Plain images are blanked explicitly so that dst and want start from the same
            // content; the tiled ones are compared as constructed.
            if constexpr (!kTiled<TDst>) {
                dst.Fill(PixelOf<TDst>{});
                want.Fill(PixelOf<TDst>{});
            }
            // The 64-bit bicubic sampler blends translucent 16-bit channels in single precision and is
            // not exact even at whole positions; there the map must hit exactly those positions.
            constexpr bool kSampleExact = !std::is_same_v<PixelOf<TSrc>, TBpp64>;
            // False only for a 64-bit source with the bicubic filter. The expected texel then
            // comes from the sampler itself, so the test still pins the position that is read, if
            // not the stored value.
            const bool exact = kSampleExact || filter != PGF_BICUBIC;
            auto texel = [&](int x, int y) {
                if constexpr (!kSampleExact && !kOneBit<TSrc>) {
                    if (!exact) {
                        PixelOf<TSrc> p;
                        // The sampler takes positions with 16 fraction bits: column 3 is passed as
                        // 196608. The shift is done in 64 bits.
                        PixelGetBC(&src, int64_t(x) << 16, int64_t(y) << 16, p, false);
                        return p;
                    }
                }
                return Get(src, x, y);
            };
            const CTexmapVertex q = IdentityQuad(offset, offset, kW, kH);
            ASSERT_TRUE(Texmap(&info, &dst, &src, nullptr, &q));
            // Only the source's own area is written into want. The comparison covers the whole
            // image, so it also proves that the margin stays blank: at offset 3 the columns 0 to 2
            // and 136 to 140.
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    TexelSet(&info, &want, x + offset, y + offset, texel(x, y), 255);
            ASSERT_TRUE(SamePixels(dst, want));
            if (!exact) continue;
            // With equal depths TexelSet must not have changed anything, so dst is also held
            // against the source directly. Without this, an error shared by Texmap and TexelSet
            // would go unnoticed.
            if constexpr (std::is_same_v<PixelOf<TDst>, PixelOf<TSrc>>) {
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x)
                        ASSERT_TRUE(Get(dst, x + offset, y + offset) == Get(src, x, y)) << x << "," << y;
            }
        }
    }
}

} // namespace

TEST(Texmap, IdentityMapOfEveryInstanceCopiesTheSource){
#define VESK_CHECK_IDENTITY(D, S)                                                                            \
    {                                                                                                        \
        SCOPED_TRACE(#D " <- " #S);                                                                          \
        CheckIdentity<D, S>();                                                                               \
    }
    // The list applies the macro to each pair of image types. A failed ASSERT inside CheckIdentity
    // leaves only that call, so the remaining pairs still run, and the trace names the pair that
    // failed.
    VESK_TEXMAP_PAIRS(VESK_CHECK_IDENTITY)
#undef VESK_CHECK_IDENTITY
}

// Separates two outcomes: a polygon of two vertices is refused with false, while one that is off
// the image or holds a NaN or infinite coordinate returns true and draws nothing. All five calls
// share one dst, so the checks at the end cover them together.
TEST(Texmap, RefusesShortPolygonsAndIgnoresWhatLiesOutside)
{
    CImageTile32 src(4, 4), dst(300, 300);
    FillPattern(src, 1);
    CTexmapInfo info;
    CTexmapVertex two;
    two.Add(0, 0, 0, 0);
    two.Add(4, 4, 4, 4);
    EXPECT_FALSE(Texmap(&info, &dst, &src, nullptr, &two));
    const CTexmapVertex outside = IdentityQuad(-50, 10, 4, 4);
    EXPECT_TRUE(Texmap(&info, &dst, &src, nullptr, &outside));
    const CTexmapVertex below = IdentityQuad(10, 400, 4, 4);
    EXPECT_TRUE(Texmap(&info, &dst, &src, nullptr, &below));
    // The NaN and infinity quads sit at (10, 10), well inside the image, so only the bad number
    // can keep them from drawing. Tile (0, 0), checked last, is the one they would have touched.
    CTexmapVertex nan = IdentityQuad(10, 10, 4, 4);
    nan.Vertex(2)->u = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(Texmap(&info, &dst, &src, nullptr, &nan));
    CTexmapVertex inf = IdentityQuad(10, 10, 4, 4);
    inf.Vertex(1)->x = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(Texmap(&info, &dst, &src, nullptr, &inf));
    EXPECT_FALSE(dst.SomeTileColored());
    TBpp32 c;
    EXPECT_EQ(dst.GetTile(0, 0, &c), nullptr);
}

TEST(Texmap, TwoByTwoSquareCopiesFourPixels)
{
    CImageTile32 src(4, 4), dst(4, 4);
    FillPattern(src, 2);
    CTexmapInfo info;
    const CTexmapVertex q = IdentityQuad(0, 0, 2, 2);
    ASSERT_TRUE(Texmap(&info, &dst, &src, nullptr, &q));
    // The twelve pixels outside the 2 x 2 square must stay blank, which catches a span or row
    // drawn one too far.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.PixelGet(x, y), x < 2 && y < 2 ? src.PixelGet(x, y) : TBpp32()) << x << "," << y;
}

// Rows and spans: a pixel centre on the left crossing is in, on the right one out; a row through a
// triangle's top vertex meets one crossing, one through its bottom vertex none.
TEST(Texmap, CrossingRules)
{
    CImageTile8 src(8, 8), dst(8, 8);
    // A uniform source makes the result show only which pixels were covered; the texture
    // coordinates play no part.
    src.Fill(200);
    CTexmapInfo info;
    // The span runs from x = 0.5 to 2.5. Centres 0.5 and 1.5 are in, while centre 2.5 lies on the
    // right crossing and is out.
    const CTexmapVertex span = IdentityQuad(0.5, 0, 2, 1);
    Texmap(&info, &dst, &src, nullptr, &span);
    EXPECT_EQ(dst.PixelGet(0, 0), 200);
    EXPECT_EQ(dst.PixelGet(1, 0), 200);
    EXPECT_EQ(dst.PixelGet(2, 0), 0);

    CImageTile8 top(8, 8), bottom(8, 8);
    // The vertices sit at half positions so that rows pass exactly through them. Row 0 has its
    // centre at y = 0.5, the tip of apexUp, and row 3 at y = 3.5, the tip of apexDown; neither may
    // draw a pixel.
    CTexmapVertex apexUp, apexDown;
    apexUp.Add(3, 0.5, 3, 0.5);
    apexUp.Add(6, 3.5, 6, 3.5);
    apexUp.Add(0, 3.5, 0, 3.5);
    apexDown.Add(0, 0.5, 0, 0.5);
    apexDown.Add(6, 0.5, 6, 0.5);
    apexDown.Add(3, 3.5, 3, 3.5);
    Texmap(&info, &top, &src, nullptr, &apexUp);
    Texmap(&info, &bottom, &src, nullptr, &apexDown);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(top.PixelGet(x, 0), 0) << x;
        EXPECT_EQ(bottom.PixelGet(x, 3), 0) << x;
    }
    // One row away from the tip, at y = 1.5 for apexUp and 2.5 for apexDown, both triangles span x
    // = 2 to 4, so column 3 is covered. The flat top edge of apexDown lies on the centre of row 0
    // and that row is drawn.
    EXPECT_EQ(top.PixelGet(3, 1), 200);
    EXPECT_EQ(bottom.PixelGet(3, 2), 200);
    EXPECT_EQ(bottom.PixelGet(1, 0), 200);
}

TEST(Texmap, SteepGradientRowsAreDropped)
{
    CImageTile8 src(4000, 1), dst(4, 2);
    src.Fill(90);
    CTexmapInfo info;
    // The source advances by du columns per destination pixel; the limit lies between the two
    // values tried. Even at 1500 the second pixel's centre reads column 2250 of 4000, so the blank
    // result can't come from sampling outside the source. The call still returns true for a
    // dropped row.
    for (double du : {900.0, 1500.0}) {
        dst.Clear();
        CTexmapVertex q;
        q.Add(0, 0, 0, 0);
        q.Add(2, 0, 2 * du, 0);
        q.Add(2, 1, 2 * du, 0.9);
        q.Add(0, 1, 0, 0.9);
        ASSERT_TRUE(Texmap(&info, &dst, &src, nullptr, &q));
        EXPECT_EQ(dst.PixelGet(0, 0), du < 1000 ? 90 : 0) << du;
    }
}

TEST(Texmap, LeftEdgeClipAdvancesTheTextureCoordinate)
{
    CImageTile32 src(64, 1), dst(16, 1);
    FillPattern(src, 3);
    CTexmapInfo info;
    // The first 20 columns of the quad fall left of the image. Destination column 0 must therefore
    // read source column 20, not column 0.
    const CTexmapVertex q = IdentityQuad(-20.0, 0, 64, 1);
    Texmap(&info, &dst, &src, nullptr, &q);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(dst.PixelGet(x, 0), src.PixelGet(x + 20, 0)) << x;
}

TEST(Texmap, SourcesPast32768PixelsSampleTheRightColumn)
{
    CImageTile8 src(40000, 1), dst(4, 1);
    // With 16 fraction bits, column 39001 is 2555969536, more than a signed 32-bit number holds,
    // so the coordinate needs a wider type. The neighbour at 39000 stays 0 and is checked too,
    // which catches a sample that is one column off.
    src.PixelSet(39001, 0, 77);
    CTexmapInfo info;
    CTexmapVertex q;
    q.Add(0, 0, 39000, 0);
    q.Add(4, 0, 39004, 0);
    q.Add(4, 1, 39004, 1);
    q.Add(0, 1, 39000, 1);
    Texmap(&info, &dst, &src, nullptr, &q);
    EXPECT_EQ(dst.PixelGet(0, 0), 0);
    EXPECT_EQ(dst.PixelGet(1, 0), 77);
}

// Nearest sampling at texture column -1 and at column w: transparent without wrap-around, the opposite
// border with it.
TEST(Texmap, NearestOutsideTheSourceWrapsOnlyWithRepeat)
{
    CImageTile32 src(5, 3);
    FillPattern(src, 4);
    for (bool wrap : {false, true}) {
        CTexmapInfo info;
        info.wrap = wrap;
        CImageTile32 dst(7, 3);
        const CTexmapVertex q = IdentityQuad(0, 0, 7, 3);
        CTexmapVertex shifted = q;
        // Moving u by -1 makes destination column x read source column x - 1. Column 0 reads -1
        // and column 6 reads 5, the first one past the right border; with wrapping these become
        // columns 4 and 0.
        for (int i = 0; i < 4; ++i)
            shifted.Vertex(i)->u -= 1;
        Texmap(&info, &dst, &src, nullptr, &shifted);
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(dst.PixelGet(0, y), wrap ? src.PixelGet(4, y) : TBpp32()) << y;
            EXPECT_EQ(dst.PixelGet(1, y), src.PixelGet(0, y)) << y;
            EXPECT_EQ(dst.PixelGet(6, y), wrap ? src.PixelGet(0, y) : TBpp32()) << y;
        }
    }
}

TEST(Texmap, BicubicNeverWrapsWhileBilinearDoes)
{
    CImageTile16 src(6, 6);
    FillPattern(src, 5);
    CTexmapVertex q;
    // The source range starts before 0 and ends beyond 6 on both axes, so wrapping has something
    // to change on every side.
    q.Add(0, 0, -2.3, -1.7);
    q.Add(10, 0, 8.1, -1.7);
    q.Add(10, 10, 8.1, 8.9);
    q.Add(0, 10, -2.3, 8.9);
    for (int filter : {PGF_BILINEAR, PGF_BICUBIC}) {
        CImageTile16 plain(10, 10), wrapped(10, 10);
        CTexmapInfo info;
        info.filter = filter;
        Texmap(&info, &plain, &src, nullptr, &q);
        info.wrap = true;
        Texmap(&info, &wrapped, &src, nullptr, &q);
        // The two results must be equal for bicubic and must differ for bilinear, so one
        // comparison checks both halves of the rule.
        EXPECT_EQ(SamePixels(plain, wrapped), filter == PGF_BICUBIC) << filter;
    }
}

TEST(Texmap, OneBitDestinationOnlyGainsBits)
{
    CImageTile1 src(16, 16), dst(16, 16);
    CImageTile8 cover(16, 16);
    FillPattern(src, 6);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            if ((x + y) % 3 == 0) dst.PixelSet(x, y, TBpp1(1));
            cover.PixelSet(x, y, TBpp8(x * 16 + 8 - y / 8)); // 127 and 128 both occur
        }
    // Copied before the draw, because the expected result needs the bits that were already set.
    CImageTile1 before(dst);
    CTexmapInfo info;
    const CTexmapVertex q = IdentityQuad(0, 0, 16, 16);
    Texmap(&info, &dst, &src, &cover, &q);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Coverage acts as a threshold at 128 for one-bit pixels. Columns 0 to 7 hold at most
            // 120 and gain nothing; columns 8 to 15 hold at least 135 and take the source's bits.
            // The OR below states that a clear source bit never erases a set one.
            const bool set = src.PixelGet(x, y) && cover.PixelGet(x, y) >= 128;
            EXPECT_EQ(int(dst.PixelGet(x, y)), int(before.PixelGet(x, y)) | int(set)) << x << "," << y;
        }
}

// Multiplies two 8-bit values and divides by 255 without a division, rounding down: 60 and 215
// give 12900, and the result is 50 where the exact quotient is 50.59. 255 leaves the other factor
// unchanged.
uint32_t M(uint32_t a, uint32_t b)
{
    const uint32_t p = a * b;
    return (p + ((p + 1) >> 8) + 1) >> 8;
}

// The repeating texture changes the coverage; a full 8-bit source onto an empty 8-bit destination then
// shows the final coverage itself.
TEST(Texmap, TextureModesScaleTheCoverage)
{
    // The texture holds 0, 60, 120, 180 and 240. With maskX at 2, destination pixel 0 reads the
    // third value, and pixel 3 wraps round to the first.
    CImage8 texture(5, 1);
    for (int x = 0; x < 5; ++x)
        texture.PixelSet(x, 0, TBpp8(x * 60));
    CImageTile8 src(10, 2), cover(10, 2);
    src.Fill(255);
    for (int x = 0; x < 10; ++x)
        cover.PixelSet(x, 0, TBpp8(255 - x * 20));
    const CTexmapVertex q = IdentityQuad(0, 0, 10, 1);
    for (int mode : {0, 1, 2, 3}) {
        for (int s : {255, 100}) {
            CTexmapInfo info;
            info.mask = &texture;
            info.maskMode = mode;
            info.maskOpacity = s;
            info.maskX = 2;
            CImageTile8 dst(10, 2);
            Texmap(&info, &dst, &src, &cover, &q);
            for (int k = 0; k < 10; ++k) {
                const uint32_t l = cover.PixelGet(k, 0), t = texture.PixelGet((k + 2) % 5, 0);
                uint32_t want = l;
                // Mode 0 blends between the plain coverage and its product with the texture, by
                // the strength s. At k = 0 with s = 100, l is 255 and t is 120: 120 * 100 + 255 *
                // 155 = 51525, which gives 202.
                if (mode == 0) {
                    const uint32_t v = M(t, l) * s + l * (255 - s);
                    want = (v + ((v + 1) >> 8) + 1) >> 8;
                } else if (mode == 1) {
                    // Mode 1 subtracts the inverted texture, scaled by s, and stops at 0. At k = 0
                    // with s = 100, 135 shrinks to 52 and leaves 203. At k = 3 with s = 255, 255
                    // is taken from 195 and the result is 0, not a wrapped value.
                    uint32_t d = 255 - t;
                    if (s != 255) d = M(d, s);
                    want = d > l ? 0 : l - d;
                } else if (mode == 2) {
                    // In mode 2 the strength scales the product itself, so a lower s always means
                    // less coverage, unlike mode 0: at k = 0 with s = 100 the 120 drops to 47.
                    // Mode 3 takes none of the branches and must leave the coverage as it was.
                    want = M(t, l);
                    if (s != 255) want = M(want, s);
                }
                EXPECT_EQ(dst.PixelGet(k, 0), want) << "mode " << mode << " s " << s << " k " << k;
            }
        }
    }
}

TEST(Texmap, HiddenQuadCreatesNoTile)
{
    CImage8 tip(8, 8);
    tip.Fill(TBpp8(255));
    CImageTile8 cover(300, 300), dst(300, 300);
    CTexmapInfo info;
    info.wrap = true;
    const CTexmapVertex q = IdentityQuad(100, 100, 100, 60);
    // Two ways to end with no coverage: an empty cover without a texture, then a full cover that
    // the texture removes. The null case has to come first, since the second round fills cover and
    // nothing empties it again.
    for (CImage8* texture : {static_cast<CImage8*>(nullptr), &tip}) {
        info.mask = texture;
        info.maskMode = 1;
        CImage8 zero(4, 4);
        zero.Fill(TBpp8(0));
        if (texture) {
            info.mask = &zero; // subtract with strength 255 over texture 0 removes all coverage
            cover.Fill(255);
        }
        EXPECT_TRUE(Texmap(&info, &dst, &tip, &cover, &q));
        EXPECT_FALSE(dst.SomeTileColored());
        // The quad spans x 100 to 200 and y 100 to 160, so it touches four of the nine tiles. None
        // may be allocated, because a tile made for invisible pixels would cost memory for
        // nothing.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                TBpp8 v;
                EXPECT_EQ(dst.GetTile(c, r, &v), nullptr);
            }
    }
}

// The roller's repeating tip: with nearest sampling, columns -1 and w read the far borders.
TEST(Texmap, RepeatingTipReadsAroundItsBorders)
{
    CImage32 tip(4, 2);
    FillPattern(tip, 7);
    CImageTile32 dst(6, 2), once(6, 2);
    // Destination column x reads tip column x - 1, so column 0 asks for -1 and column 5 for 4, one
    // past the end. The same quad is drawn without wrapping to show that both are then blank.
    CTexmapVertex q;
    q.Add(0, 0, -1, 0);
    q.Add(6, 0, 5, 0);
    q.Add(6, 2, 5, 2);
    q.Add(0, 2, -1, 2);
    CTexmapInfo info;
    info.wrap = true;
    Texmap(&info, &dst, &tip, nullptr, &q);
    info.wrap = false;
    Texmap(&info, &once, &tip, nullptr, &q);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(dst.PixelGet(0, y), tip.PixelGet(3, y));
        EXPECT_EQ(dst.PixelGet(5, y), tip.PixelGet(0, y));
        EXPECT_EQ(once.PixelGet(0, y), TBpp32());
        EXPECT_EQ(once.PixelGet(5, y), TBpp32());
        EXPECT_EQ(once.PixelGet(1, y), tip.PixelGet(0, y));
    }
}

TEST(DabPixelHelpers, RepeatingTipSamplerWrapsAndIsExactAtWholePositions)
{
    CImage8 tip(5, 3);
    FillPattern(tip, 8);
    TBpp8 out = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            PixelGetAALoop(&tip, int64_t(x) << 16, int64_t(y) << 16, out);
            EXPECT_EQ(out, tip.PixelGet(x, y));
        }
    // Half way from column -1 (the last) to column 0.
    PixelGetAALoop(&tip, -65536 + 32768, 0, out);
    // The position is column -1 with a fraction of one half, so fx is 128. The weights become 127
    // and 128, which already add up to 255, so w11 is 0 and the row below adds nothing. The last
    // line divides by 255 as M does.
    const uint32_t fx = 128, w00 = ((256 - fx) * 255) >> 8, w10 = ((fx + 1) * 255) >> 8;
    const uint32_t w11 = 255 - w00 - w10; // the row below weighs 0 at fy = 0, w01 included
    const uint32_t t = tip.PixelGet(4, 0) * w00 + tip.PixelGet(0, 0) * w10 + tip.PixelGet(0, 1) * w11;
    EXPECT_EQ(out, (t + ((t + 1) >> 8) + 1) >> 8);
}

TEST(DabPixelHelpers, OneBitTilePixelSet)
{
    CImageTile1 image(200, 130);
    TBpp1 u;
    // Clearing a pixel of an absent tile must not allocate the tile, and positions outside the
    // image must be ignored. Pixel (130, 129) is in the last row and belongs to tile (1, 1), so
    // that is the tile that has to appear.
    image.PixelSet(5, 5, TBpp1(0));
    EXPECT_EQ(image.GetTile(0, 0, &u), nullptr);
    image.PixelSet(-1, 5, TBpp1(1));
    image.PixelSet(200, 5, TBpp1(1));
    EXPECT_FALSE(image.SomeTileColored());
    image.PixelSet(130, 129, TBpp1(1));
    ASSERT_NE(image.GetTile(1, 1, &u), nullptr);
    EXPECT_EQ(int(image.PixelGet(130, 129)), 1);
    EXPECT_EQ(int(image.PixelGet(131, 129)), 0);
}

// The tile images' nearest, bilinear and bicubic roads (taps read straight from one tile) sample exactly as
// the reference samplers do on the same pixels held flat: opaque, translucent, uniform and absent tiles, and
// tile borders.
TEST(Texmap, TiledSamplingMatchesTheFlatSource)
{
    CImageTile32 tiled(300, 260);
    CImage32 flat(300, 260);
    flat.Fill(TBpp32());
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 300; ++x) {
            // Skipped in both images: the flat one keeps the transparent fill there, which is what
            // the absent tile must sample as.
            if (x >= 128 && x < 256 && y < 128) continue; // one absent tile
            TBpp32 p = Pattern<TBpp32>(uint32_t(x * 31 + y * 17));
            if (y < 200) p.a = 255;
            if (x < 128 && y >= 128) p = TBpp32(7, 8, 9, 255); // a uniform tile
            tiled.AllocTile(x / 128, y / 128)->PixelSet(x & 127, y & 127, p);
            flat.PixelSet(x, y, p);
        }
    CTexmapInfo info;
    for (int filter : {PGF_NEAREST, PGF_BILINEAR, PGF_BICUBIC})
        for (double angle : {0.0, 0.4, 2.0}) {
            info.filter = filter;
            CTexmapVertex q;
            // The quad reaches 20 pixels past the source's right and bottom edges, so samples
            // outside the image are compared as well.
            CTexmapVertex base = IdentityQuad(-10, -10, 320, 280);
            for (int i = 0; i < 4; ++i) {
                const TTexmapVertex* v = base.Vertex(i);
                const double dx = v->x - 150, dy = v->y - 130;
                // The factor 1.1 is on one term only. At angle 0 it stretches the image sideways,
                // so the filters work at fractional columns; at the other angles it also skews the
                // turn.
                q.Add(150 + dx * std::cos(angle) * 1.1 - dy * std::sin(angle),
                      130 + dx * std::sin(angle) + dy * std::cos(angle), v->u, v->v);
            }
            CImageTile32 a(300, 260), b(300, 260);
            Texmap(&info, &a, &tiled, nullptr, &q);
            Texmap(&info, &b, &flat, nullptr, &q);
            EXPECT_TRUE(SamePixels(a, b)) << filter << " " << angle;
        }
}

// The vector rows of the 32-bit nearest and bilinear samplers give the plain rows' pixels: opaque and
// translucent areas side by side (blocks that fall back half-way), absent opaque, translucent and empty
// tiles, tile and image borders, turns and mirrors at sub-pixel offsets, large and small zooms, onto
// empty and painted destinations, tiled and plain, at full and partial opacity.
TEST(Texmap, VectorRowsMatchThePlainRoad)
{
    CImageTile32 src(390, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 390; ++x) {
            const int c = x / 128, r = y / 128;
            // Tiles (1, 0) and (2, 1) get a uniform colour further down, one opaque and one
            // translucent, while (0, 2) stays empty. The edge loop in between asks GetTile first,
            // since AllocTile would otherwise create (0, 2).
            if ((c == 1 && r == 0) || (c == 2 && r == 1) || (c == 0 && r == 2)) continue; // absent tiles
            TBpp32 p = Pattern<TBpp32>(uint32_t(x * 131 + y * 7));
            // Opaque except a band of translucent columns and scattered translucent pixels.
            if (!(x >= 40 && x < 52) && (x * 7 + y * 3) % 97 != 0) p.a = 255;
            src.AllocTile(c, r)->PixelSet(x & 127, y & 127, p);
        }
    // Opaque pixels past the image's edge in its edge tiles: no road may read them.
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 512; ++x)
            if ((x >= 390 || y >= 300) && src.GetTile(x / 128, y / 128, nullptr))
                src.AllocTile(x / 128, y / 128)->PixelSet(x & 127, y & 127, TBpp32(1, 2, 3, 255));
    src.SetTileColor(1, 0, TBpp32(20, 30, 40, 255));
    src.SetTileColor(2, 1, TBpp32(20, 30, 40, 128));
    struct TMap
    {
        double angle, zoom, dx, dy;
        bool mirror;
    };
    // A whole-pixel copy, a sub-pixel shift, then turns and mirrors. Zoom 3.5 reads many
    // destination pixels from one source pixel, while 0.3 steps over about 3.3 source pixels at a
    // time.
    const TMap maps[] = {{0.0, 1.0, 0.0, 0.0, false},   {0.0, 1.0, 0.37, 0.81, false},
                         {0.52, 1.3, 0.25, 0.5, false}, {2.1, 0.7, -3.6, 1.2, false},
                         {-0.9, 3.5, 0.0, 0.3, true},   {3.4, 0.3, 11.5, -7.25, true}};
    for (const TMap& m : maps)
        for (int filter : {PGF_NEAREST, PGF_BILINEAR})
            for (int opacity : {255, 170}) {
                SCOPED_TRACE(testing::Message() << "angle " << m.angle << " zoom " << m.zoom << " filter "
                                                << filter << " opacity " << opacity);
                CTexmapInfo info;
                info.filter = filter;
                info.opacity = opacity;
                CTexmapVertex q;
                const CTexmapVertex base = IdentityQuad(0, 0, 390, 300);
                for (int i = 0; i < 4; ++i) {
                    const TTexmapVertex* v = base.Vertex(i);
                    // Turns and scales about the source's centre (195, 150) and places it at the
                    // destination's centre (230, 200), plus the map's own shift. Mirroring negates
                    // the horizontal distance only.
                    const double dx = (v->x - 195) * m.zoom * (m.mirror ? -1 : 1), dy = (v->y - 150) * m.zoom;
                    q.Add(230 + m.dx + dx * std::cos(m.angle) - dy * std::sin(m.angle),
                          200 + m.dy + dx * std::sin(m.angle) + dy * std::cos(m.angle), v->u, v->v);
                }
                auto draw = [&](TSimdLevel level, CImageTile32& tiled, CImage32& flat) {
                    // A named local, so that it lives until both maps are drawn; an unnamed one
                    // would end on this line.
                    CSimdLevelForTests simd(level);
                    tiled.Resize(460, 400);
                    // Half the destination painted beforehand, translucent, so that the composite shows.
                    for (int y = 0; y < 400; y += 2)
                        for (int x = 0; x < 230; ++x)
                            tiled.PixelSet(x, y, TBpp32(9, 99, 199, 90));
                    flat.Resize(460, 400);
                    flat.Fill(TBpp32(50, 60, 70, 200));
                    ASSERT_TRUE(Texmap(&info, &tiled, &src, nullptr, &q));
                    ASSERT_TRUE(Texmap(&info, &flat, &src, nullptr, &q));
                };
                CImageTile32 plainTiled, vectorTiled;
                CImage32 plainFlat, vectorFlat;
                draw(TSimdLevel::Plain, plainTiled, plainFlat);
                draw(TSimdLevel::Avx2, vectorTiled, vectorFlat);
                EXPECT_TRUE(SamePixels(plainTiled, vectorTiled));
                EXPECT_TRUE(SamePixels(plainFlat, vectorFlat));
            }
}

TEST(Texmap, TiledGreySamplingMatchesTheFlatSource)
{
    CImageTile8 tiled(300, 200);
    CImage8 flat(300, 200);
    FillPattern(tiled, 3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            flat.PixelSet(x, y, tiled.PixelGet(x, y));
    // Opposite sides are not parallel, so the texture step is not the same over the whole quad,
    // and parts of it lie outside the destination.
    CTexmapVertex q;
    q.Add(20, -30, 0, 0);
    q.Add(330, 40, 300, 0);
    q.Add(260, 250, 300, 200);
    q.Add(-40, 190, 0, 200);
    for (int filter : {PGF_BILINEAR, PGF_BICUBIC}) {
        CTexmapInfo info;
        info.filter = filter;
        CImageTile8 a(300, 220), b(300, 220);
        Texmap(&info, &a, &tiled, nullptr, &q);
        Texmap(&info, &b, &flat, nullptr, &q);
        EXPECT_TRUE(SamePixels(a, b)) << filter;
    }
}

TEST(Texmap, WritesAdvanceTheEditCountOfPresentTiles)
{
    CImageTile32 src(8, 8), dst(256, 128);
    FillPattern(src, 12);
    // Both tiles are allocated before the count is read, so the rise checked below must come from
    // the drawing and not from making a tile.
    dst.AllocTile(0, 0);
    dst.AllocTile(1, 0);
    const uint64_t before = dst.MaxTileEditCount();
    CTexmapInfo info;
    // Straddles the tile border at x = 128: source column 3 lands on 127, in the first tile, and
    // column 4 on 128, in the second.
    const CTexmapVertex q = IdentityQuad(124, 4, 8, 8);
    Texmap(&info, &dst, &src, nullptr, &q);
    EXPECT_GT(dst.MaxTileEditCount(), before);
    EXPECT_EQ(dst.PixelGet(127, 4), src.PixelGet(3, 0));
    EXPECT_EQ(dst.PixelGet(128, 4), src.PixelGet(4, 0));
}
