/*
 * Checks the fill that paints a repeated, scaled, rotated or hue-shifted texture into a layer.
 * Most tests make a seeded random texture, set a CFilterTextureInfo and go through Fill32, which
 * covers the whole 32-bit target; the deep, grey and one-bit targets call FilterTexture32
 * directly, with the pointers of the other formats null. Results are compared with texels computed
 * by hand, with the wrapping sampler, or with a second fill that takes another route. The
 * fixed-point steps from GetFillTextureVar link target pixels to texture positions.
 */
#include "engine/filter/texture_fill.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "vesk/runtime/task.h"
#include "vesk/transform/sampler.h"

using namespace vesk;

namespace {

uint32_t Next(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// The seed is a copy, so equal arguments give the same texture. Opaque texels replace the target
// completely, which lets a test compare whole pixels over any background; with opaque false the
// alpha is random.
CImageTile32 Texture(int w, int h, uint32_t seed, bool opaque = true)
{
    CImageTile32 t;
    t.Resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            TBpp32 c = TBpp32::FromWord(Next(seed) | (Next(seed) << 24));
            if (opaque) c.a = 255;
            t.PixelSet(x, y, c);
        }
    return t;
}

void Fill32(CImageTile32& dst, const CImageTile32& tex, const CFilterTextureInfo& fi,
            const CImageTile8* mask = nullptr)
{
    CDither dither;
    NRECT area(0, 0, dst.width, dst.height);
    FilterTexture32(nullptr, &dst, nullptr, nullptr, area, mask, &tex, tex.width, tex.height, &fi, dither);
}

} // namespace

TEST(FilterTexture, Steps)
{
    CFilterTextureInfo fi;
    int64_t a, b, c, d;
    fi.scale = 2.0;
    ASSERT_TRUE(GetFillTextureVar(&fi, a, b, c, d));
    // Steps are texels per target pixel with 16 fraction bits: scale 2 moves half a texel per
    // pixel, 65536 / 2 = 32768.
    EXPECT_EQ(a, 32768);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(d, 32768);
    fi.scale = 1.0;
    fi.angle = M_PI / 2;
    GetFillTextureVar(&fi, a, b, c, d);
    // The four outputs are du/dx, dv/dx, du/dy and dv/dy. At a quarter turn, a step right moves
    // one texel up and a step down moves one texel right.
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, -65536);
    EXPECT_EQ(c, 65536);
    EXPECT_EQ(d, 0);
    for (double s : {0.0, -1.0, double(NAN), double(INFINITY)}) {
        fi.scale = s;
        fi.angle = 0;
        EXPECT_FALSE(GetFillTextureVar(&fi, a, b, c, d)) << s;
    }
    fi.scale = 1.0;
    fi.angle = NAN;
    EXPECT_FALSE(GetFillTextureVar(&fi, a, b, c, d));
}

TEST(FilterTexture, ScaledRepeatAndNoDrawCases)
{
    const CImageTile32 tex = Texture(3, 2, 5);
    CImageTile32 dst;
    dst.Resize(200, 140);
    CFilterTextureInfo fi;
    fi.scale = 2.0;
    Fill32(dst, tex, fi);
    // At scale 2 a texel covers 2 by 2 pixels and then the 3 by 2 texture repeats: x = 9 reads
    // column (9 / 2) % 3 = 1.
    for (int y = 0; y < 140; y += 7)
        for (int x = 0; x < 200; x += 3)
            ASSERT_EQ(dst.PixelGet(x, y).Word(), tex.PixelGet((x / 2) % 3, (y / 2) % 2).Word())
                << x << "," << y;

    // Repeat off: pixels beyond the texture stay; scale or angle that draw nothing, an empty texture.
    CImageTile32 once;
    once.Resize(10, 10);
    once.Fill(TBpp32(1, 2, 3, 255));
    CFilterTextureInfo off;
    off.repeat = false;
    // The offset is added in texels: pixel 0 reads column 1 and pixel 1 column 2, while pixel 2
    // would need column 3 of a texture 3 wide and so keeps the background. Row 2 likewise lies
    // past the height of 2.
    off.textureOffsetX = 1;
    Fill32(once, tex, off);
    EXPECT_EQ(once.PixelGet(0, 0).Word(), tex.PixelGet(1, 0).Word());
    EXPECT_EQ(once.PixelGet(1, 1).Word(), tex.PixelGet(2, 1).Word());
    EXPECT_EQ(once.PixelGet(2, 0).Word(), TBpp32(1, 2, 3, 255).Word());
    EXPECT_EQ(once.PixelGet(0, 2).Word(), TBpp32(1, 2, 3, 255).Word());
    for (double s : {0.0, double(NAN)}) {
        CFilterTextureInfo bad;
        bad.scale = s;
        CImageTile32 keep;
        keep.Resize(4, 4);
        Fill32(keep, tex, bad);
        // A null tile shows that the call returned without allocating anything, which is stronger
        // than finding transparent pixels.
        EXPECT_EQ(keep.tiles[0], nullptr);
    }
    CImageTile32 empty, keep;
    keep.Resize(4, 4);
    Fill32(keep, empty, CFilterTextureInfo());
    EXPECT_EQ(keep.tiles[0], nullptr);
}

TEST(FilterTexture, MaskOpacityAndLightnessToAlpha)
{
    CImageTile32 tex;
    tex.Resize(2, 1);
    tex.PixelSet(0, 0, TBpp32(255, 255, 255, 255));
    tex.PixelSet(1, 0, TBpp32(0, 0, 0, 255));
    CImageTile32 dst;
    dst.Resize(4, 1);
    dst.Fill(TBpp32(10, 200, 30, 255));
    CImageTile8 mask;
    mask.Resize(4, 1);
    mask.PixelSet(0, 0, 255);
    mask.PixelSet(1, 0, 255);
    mask.PixelSet(3, 0, 255);
    CFilterTextureInfo fi;
    // Lightness becomes transparency: white gets alpha 0 and black stays opaque. The two texels
    // repeat, so x = 1 and x = 3 both read the black one.
    fi.lightnessToAlpha = true;
    Fill32(dst, tex, fi, &mask);
    EXPECT_EQ(dst.PixelGet(0, 0).Word(), TBpp32(10, 200, 30, 255).Word()); // white texel: nothing
    EXPECT_EQ(dst.PixelGet(1, 0).Word(), TBpp32(0, 0, 0, 255).Word());     // black texel: black
    EXPECT_EQ(dst.PixelGet(3, 0).Word(), TBpp32(0, 0, 0, 255).Word());
    // Mask 0 is never written.
    EXPECT_EQ(dst.PixelGet(2, 0).Word(), TBpp32(10, 200, 30, 255).Word());

    // Opacity 128 onto an empty layer gives the texel at half alpha.
    CImageTile32 e;
    e.Resize(2, 1);
    CFilterTextureInfo half;
    half.opacity = 128;
    Fill32(e, tex, half);
    EXPECT_EQ(e.PixelGet(1, 0).Word(), TBpp32(0, 0, 0, 128).Word());
    // Alpha lock keeps the layer's alpha.
    CImageTile32 locked;
    locked.Resize(2, 1);
    locked.Fill(TBpp32(50, 50, 50, 77));
    CFilterTextureInfo al;
    al.alphaLock = true;
    Fill32(locked, tex, al);
    EXPECT_EQ(locked.PixelGet(0, 0).Word(), TBpp32(255, 255, 255, 77).Word());
}

TEST(FilterTexture, GreyAndOneBitTargets)
{
    CImageTile32 tex;
    tex.Resize(1, 1);
    tex.PixelSet(0, 0, TBpp32(128, 128, 128, 255)); // luma 128
    CDither dither;
    CFilterTextureInfo fi;
    fi.binarize = true;
    CImageTile8 g;
    g.Resize(3, 3);
    g.Fill(200);
    FilterTexture32(nullptr, nullptr, &g, nullptr, NRECT(0, 0, 3, 3), nullptr, &tex, 1, 1, &fi, dither);
    // Grey targets take 255 minus the luma, here 255 - 128 = 127. Binarizing sends that 127 to 0;
    // with it off, 127 itself is stored.
    EXPECT_EQ(g.PixelGet(1, 1), 0);
    fi.binarize = false;
    FilterTexture32(nullptr, nullptr, &g, nullptr, NRECT(0, 0, 3, 3), nullptr, &tex, 1, 1, &fi, dither);
    EXPECT_EQ(g.PixelGet(1, 1), 127);

    CImageTile1 bits;
    bits.Resize(16, 16);
    FilterTexture32(nullptr, nullptr, nullptr, &bits, NRECT(0, 0, 16, 16), nullptr, &tex, 1, 1, &fi, dither);
    // The same inverted value 127 goes through the dither pattern, so the expected bit is asked
    // from the dither object at the pixel's own position.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(int(bits.PixelGet(x, y)), dither.Exists(x, y, 127) ? 1 : 0);
}

TEST(FilterTexture, HueCopyOrPerPixel)
{
    CFilterTextureInfo fi;
    fi.hue = 30.0;
    const CImageTile32 big = Texture(300, 300, 11);
    CImageTile32 small;
    small.Resize(200, 200);
    // The small texture is the top left corner of the big one. Fills of 150 by 150 stay inside
    // both, so the cached and the per-pixel road must produce equal pixels.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            small.PixelSet(x, y, big.PixelGet(x, y));
    CImageTile32 cache;
    // The hue shift is prepared as a copy for the 200 by 200 texture but not for the 300 by 300
    // one, which counts as slow instead. Without a hue there is nothing to cache, even for the
    // small texture.
    EXPECT_TRUE(CreateFilterTextureCache(cache, &small, &fi));
    EXPECT_FALSE(IsFillTextureSlow(&small, &fi));
    CImageTile32 unused;
    EXPECT_FALSE(CreateFilterTextureCache(unused, &big, &fi));
    EXPECT_TRUE(IsFillTextureSlow(&big, &fi));
    CFilterTextureInfo none;
    EXPECT_FALSE(CreateFilterTextureCache(unused, &small, &none));

    // Both roads give the same shifted texels; red turned by 120 degrees is green.
    fi.repeat = false;
    CImageTile32 a, b;
    a.Resize(150, 150);
    b.Resize(150, 150);
    Fill32(a, small, fi);
    Fill32(b, big, fi);
    for (int y = 0; y < 150; y += 3)
        for (int x = 0; x < 150; x += 5) {
            ASSERT_EQ(a.PixelGet(x, y).Word(), b.PixelGet(x, y).Word());
            ASSERT_EQ(a.PixelGet(x, y).Word(), FillTextureHueShift(big.PixelGet(x, y), 30.0).Word());
        }
    EXPECT_EQ(FillTextureHueShift(TBpp32(0, 0, 255, 255), 120.0).Word(), TBpp32(0, 255, 0, 255).Word());
    // Grey has no hue to turn, so colour and alpha come back unchanged.
    EXPECT_EQ(FillTextureHueShift(TBpp32(40, 40, 40, 9), 77.0).Word(), TBpp32(40, 40, 40, 9).Word());
}

TEST(FilterTexture, WrappedSmoothSampler)
{
    const CImageTile32 tex = Texture(37, 23, 3, false);
    // The texture repeated twice in each direction: the wrapped reference.
    CImageTile32 twice;
    twice.Resize(74, 46);
    for (int y = 0; y < 46; ++y)
        for (int x = 0; x < 74; ++x)
            twice.PixelSet(x, y, tex.PixelGet(x % 37, y % 23));
    uint32_t s = 17;
    for (int i = 0; i < 2000; ++i) {
        // Keeping u below 36 and v below 22 texels leaves the right and lower neighbours inside
        // the 37 by 23 texture, so the sampler without wrapping is a valid reference here.
        const int64_t u = int64_t(Next(s) % (36 * 65536)), v = int64_t(Next(s) % (22 * 65536));
        TBpp32 a, b;
        PixelGetAALoop(&tex, u, v, a);
        PixelGetAA(&tex, u, v, b);
        ASSERT_EQ(a.Word(), b.Word()) << u << "," << v;
        // Across the right and bottom edges, and from negative coordinates.
        const int64_t uw = 36 * 65536 + int64_t(Next(s) % 65536), vw = 22 * 65536 + int64_t(Next(s) % 65536);
        PixelGetAALoop(&tex, uw, vw, a);
        PixelGetAA(&twice, uw, vw, b);
        ASSERT_EQ(a.Word(), b.Word());
        // Moving back by 3 whole widths and 2 whole heights makes both coordinates negative
        // without changing the wrapped position, so b still holds the right answer.
        PixelGetAALoop(&tex, uw - 37 * 65536 * 3, vw - 23 * 65536 * 2, a);
        ASSERT_EQ(a.Word(), b.Word());
    }
}

TEST(FilterTexture, SameForOneAndManyWorkers)
{
    const CImageTile32 tex = Texture(50, 40, 21, false);
    CFilterTextureInfo fi;
    fi.scale = 1.7;
    fi.angle = 0.5235987755982988;
    fi.smooth = true;
    fi.centering = true;
    fi.hue = 12.0;
    CImageTile32 a, b;
    a.Resize(520, 390);
    b.Resize(520, 390);
    // The threading switch is global, so its value is saved here and put back before the checks.
    const bool multi = NMultiThread();
    NSetMultiThread(false);
    Fill32(a, tex, fi);
    NSetMultiThread(true);
    Fill32(b, tex, fi);
    NSetMultiThread(multi);
    bool same = true;
    for (int y = 0; y < 390 && same; ++y)
        for (int x = 0; x < 520 && same; ++x)
            same = a.PixelGet(x, y) == b.PixelGet(x, y);
    EXPECT_TRUE(same);
    // The centre of the layer reads the centre of the texture.
    CFilterTextureInfo c;
    // Odd sizes have a true middle pixel: (150, 100) in the 301 by 201 layer must show texel (25,
    // 20) of the 51 by 41 texture, whatever the scale.
    c.centering = true;
    c.scale = 3.0;
    CImageTile32 d;
    d.Resize(301, 201);
    const CImageTile32 opaque = Texture(51, 41, 8);
    Fill32(d, opaque, c);
    EXPECT_EQ(d.PixelGet(150, 100).Word(), opaque.PixelGet(25, 20).Word());
}

TEST(FilterTexture, WideLayersAndDeepColour)
{
    const CImageTile32 tex = Texture(7, 3, 4);
    CImageTile32 wide;
    wide.Resize(40000, 2);
    Fill32(wide, tex, CFilterTextureInfo());
    // The positions lie on both sides of 32768, which with 16 fraction bits is 2^31, one more than
    // a signed 32-bit integer can hold.
    for (int x : {0, 32767, 32768, 39999})
        EXPECT_EQ(wide.PixelGet(x, 1).Word(), tex.PixelGet(x % 7, 1).Word()) << x;

    CImageTile64 deep;
    deep.Resize(8, 2);
    CDither dither;
    CFilterTextureInfo fi;
    FilterTexture32(&deep, nullptr, nullptr, nullptr, NRECT(0, 0, 8, 2), nullptr, &tex, 7, 3, &fi, dither);
    EXPECT_EQ(deep.PixelGet(3, 1).Word(), Bpp64(tex.PixelGet(3, 1)).Word());
}

TEST(FilterTexture, FillSamplesLikeTheWrappingSampler)
{
    const CImageTile32 tex = Texture(37, 23, 9, false);
    for (bool smooth : {true, false}) {
        CFilterTextureInfo fi;
        fi.scale = 1.7;
        fi.angle = 0.5235987755982988;
        fi.smooth = smooth;
        fi.offsetX = -3;
        fi.offsetY = 5;
        CImageTile32 dst;
        dst.Resize(260, 130);
        Fill32(dst, tex, fi);
        int64_t dudx, dvdx, dudy, dvdy;
        GetFillTextureVar(&fi, dudx, dvdx, dudy, dvdy);
        for (int y = 0; y < 130; ++y)
            for (int x = 0; x < 260; ++x) {
                // Rebuilds the position from the fill's own integer steps instead of from scale
                // and angle, so the comparison is exact. With this rotation v decreases along a
                // row and becomes negative.
                const int64_t u = x * dudx + y * dudy + fi.offsetX * 65536LL;
                const int64_t v = x * dvdx + y * dvdy + fi.offsetY * 65536LL;
                TBpp32 want;
                if (smooth)
                    PixelGetAALoop(&tex, u, v, want);
                else
                    want = tex.PixelGet(int(((u >> 16) % 37 + 37) % 37), int(((v >> 16) % 23 + 23) % 23));
                // A fully transparent texel leaves the empty target as it was, so the colour it
                // carries must not be expected there.
                if (want.a == 0) want = TBpp32();
                ASSERT_EQ(dst.PixelGet(x, y).Word(), want.Word()) << x << "," << y << " " << smooth;
            }
    }
}
