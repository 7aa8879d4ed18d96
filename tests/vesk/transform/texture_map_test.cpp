/*
 * Checks the pieces of texture mapping one by one and then together: the vertex list, the
 * intersection of polygon sides with a row, and the blending of one texel into each kind of
 * destination. FillQuad joins them as a small reference renderer: vertices become sides, each
 * row's two intersections bound a span, and the interpolated texel goes to TexelSet. A quad mapped
 * at its natural size must then equal a plain blit. The TexelSet tests reuse one CTexmapInfo and
 * change its fields as they go, so the order of their steps matters.
 */
#include "vesk/transform/texture_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace vesk;

namespace {

// The walk of the span fillers, nearest sampling, full coverage: every destination row meets the edges at
// its centre line, u and v are interpolated along the span and the texel is written with TexelSet.
void FillQuad(const CTexmapInfo* info, CImage32* dst, const CImage32& src, CTexmapVertex& quad)
{
    CTexmapSide sides;
    // The modulo closes the outline: with four vertices the last side runs from 3 back to 0. The
    // sides keep pointers into quad, which therefore has to outlive them.
    for (int k = 0; k < quad.Num(); ++k)
        sides.Add(quad.Vertex(k), quad.Vertex((k + 1) % quad.Num()));
    for (int row = 0; row < dst->Height(); ++row) {
        std::vector<TTexmapVertex> hits;
        for (int i = 0; i < sides.Num(); ++i) {
            TTexmapVertex h;
            if (sides.Intersection(i, row + 0.5, &h.x, &h.u, &h.v)) hits.push_back(h);
        }
        // A row that misses the quad has no hits, and equal x positions would make the division
        // below a division by zero. Only the first two hits are used, which is enough for a convex
        // outline.
        if (hits.size() < 2 || hits[0].x == hits[1].x) continue;
        TTexmapVertex a = hits[0], b = hits[1];
        if (a.x > b.x) std::swap(a, b);
        // A pixel belongs to the span when its centre lies in [a.x, b.x). From 3 to 10 this gives
        // ceil(2.5) = 3 up to 9, so quads sharing an edge do not both paint a pixel.
        for (int x = int(std::ceil(a.x - 0.5)); x + 0.5 < b.x; ++x) {
            const double t = (x + 0.5 - a.x) / (b.x - a.x);
            const int u = int(std::floor(a.u + (b.u - a.u) * t));
            const int v = int(std::floor(a.v + (b.v - a.v) * t));
            TexelSet(info, dst, x, row, src.PixelGet(u, v), 255);
        }
    }
}

// One side from a to b, the height y at which it is cut, and the expected outcome; x, u and v
// count only when hit is true.
struct TEdgeCase
{
    TTexmapVertex a, b;
    double y;
    bool hit;
    double x, u, v;
};

} // namespace

TEST(CTexmapVertex, ListLimitsFlipsScalingAndCulling)
{
    CTexmapVertex q;
    const double w = 8, h = 5;
    EXPECT_TRUE(q.Add(0, 0, 0, 0));
    EXPECT_TRUE(q.Add(10, 0, w, 0));
    EXPECT_TRUE(q.Add(10, 10, w, h));
    EXPECT_TRUE(q.Add(0, 10, 0, h));
    // The list holds four vertices. A fifth is refused and leaves the count as it was.
    EXPECT_FALSE(q.Add(99, 99, 99, 99));
    ASSERT_EQ(q.Num(), 4);
    EXPECT_EQ(q.Vertex(3)->x, 0);
    EXPECT_EQ(q.Vertex(4), nullptr);

    q.FlipX();
    // Mirroring touches the texture coordinates only: u = 0 and u = 8 change places while v stays.
    const double flippedX[4][2] = {{w, 0}, {0, 0}, {0, h}, {w, h}};
    for (int i = 0; i < 4; ++i) {
        TTexmapVertex c;
        q.Get(&c, i);
        EXPECT_EQ(c.u, flippedX[i][0]) << i;
        EXPECT_EQ(c.v, flippedX[i][1]) << i;
    }
    // A second FlipX undoes the first, so the table for FlipY can start from the original u
    // values.
    q.FlipX();
    q.FlipY();
    const double flippedY[4][2] = {{0, h}, {w, h}, {w, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.Vertex(i)->u, flippedY[i][0]) << i;
        EXPECT_EQ(q.Vertex(i)->v, flippedY[i][1]) << i;
    }

    CTexmapVertex one;
    one.Add(3, 4, 1, 2);
    // The offset is added before the scaling: (3 + 1) x 2 = 8 and (4 + 0) x 2 = 8. Scaling first
    // would give 7 for x. Texture coordinates are not changed.
    one.MulAddDest(2, 1, 0);
    double x = 0, y = 0;
    one.GetDest(&x, &y, 0);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(one.Vertex(0)->u, 1);

    const NRECT r(10, 0, 10, 10); // x from 10 to 20
    struct
    {
        std::vector<double> xs;
        bool culled;
    } cases[] = {
        {{5, 25, 30}, true},  // one left, the others right: nothing inside
        {{5, 15, 30}, false}, // one inside
        {{10, 20}, false},    // on the edges counts as inside
        {{}, true},
    };
    for (const auto& c : cases) {
        CTexmapVertex p;
        for (double cx : c.xs)
            p.Add(cx, 100, 0, 0); // y never matters
        EXPECT_EQ(p.Culling(r), c.culled) << c.xs.size();
    }
}

TEST(CTexmapSide, IntersectionCoversHalfOpenRangeInEitherDirection)
{
    // The lower y of a side is included and the upper one excluded, whichever way the side was
    // given, so a row through a shared vertex meets only one of two sides that continue each
    // other. In the sloped case y = 2 is a quarter of the way from 0 to 8: x = 2 + 4/4 = 3, u = 1,
    // v = 4.
    const TEdgeCase cases[] = {
        {{0, 0, 0, 0}, {0, 10, 0, 10}, 0, true, 0, 0, 0},
        {{0, 0, 0, 0}, {0, 10, 0, 10}, 9.5, true, 0, 0, 9.5},
        {{0, 0, 0, 0}, {0, 10, 0, 10}, 10, false, 0, 0, 0},
        {{0, 0, 0, 0}, {0, 10, 0, 10}, -0.5, false, 0, 0, 0},
        {{0, 5, 0, 0}, {10, 5, 0, 0}, 5, false, 0, 0, 0}, // horizontal
        {{2, 0, 0, 0}, {6, 8, 4, 16}, 2, true, 3, 1, 4},  // interpolated
        {{6, 8, 4, 16}, {2, 0, 0, 0}, 2, true, 3, 1, 4},  // reversed
        {{6, 8, 4, 16}, {2, 0, 0, 0}, 8, false, 0, 0, 0}, // upper end excluded
    };
    for (const auto& c : cases) {
        CTexmapSide s;
        ASSERT_TRUE(s.Add(&c.a, &c.b));
        double x = -1, u = -1, v = -1;
        ASSERT_EQ(s.Intersection(0, c.y, &x, &u, &v), c.hit) << c.a.x << "," << c.a.y << " y " << c.y;
        if (!c.hit) continue;
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(u, c.u);
        EXPECT_DOUBLE_EQ(v, c.v);
    }

    // The coordinates play no part here; only the addresses of the two vertices are compared.
    TTexmapVertex p[2];
    CTexmapSide s;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(s.Add(&p[0], &p[1]));
    EXPECT_FALSE(s.Add(&p[1], &p[0]));
    // An index past the last side returns false before any output is written, so null outputs are
    // accepted here.
    EXPECT_FALSE(s.Intersection(4, 0, nullptr, nullptr, nullptr));
    const TTexmapVertex *a = nullptr, *b = nullptr;
    s.Get(&a, &b, 3);
    // Get hands back the very addresses given to Add: a side refers to its vertices and does not
    // copy them.
    EXPECT_EQ(a, &p[0]);
    EXPECT_EQ(b, &p[1]);
}

TEST(TexelSet, MappedImageQuadEqualsPlainBlit)
{
    CImage32 src(7, 5);
    // Alpha runs from 40 to 220, so no texel is fully opaque or fully clear, and the comparison
    // covers blending as well as position.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            src.PixelSetNC(x, y,
                           TBpp32(uint8_t(x * 30), uint8_t(y * 50), uint8_t(x * y), uint8_t(40 + x * 30)));
    CTexmapVertex quad;
    const int dx = 3, dy = 2;
    // Seven destination pixels carry seven texels, so each pixel centre falls on a texel centre:
    // pixel 3 samples u = 0.5, texel 0. The 12 x 9 target leaves a border on every side that must
    // stay empty.
    quad.Add(dx, dy, 0, 0);
    quad.Add(dx + 7, dy, 7, 0);
    quad.Add(dx + 7, dy + 5, 7, 5);
    quad.Add(dx, dy + 5, 0, 5);
    CTexmapInfo info;
    CImage32 mapped(12, 9), blitted(12, 9);
    mapped.Fill(TBpp32());
    blitted.Fill(TBpp32());
    FillQuad(&info, &mapped, src, quad);
    blitted.Blt(dx, dy, &src);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(mapped.PixelGetNC(x, y), blitted.PixelGetNC(x, y)) << x << "," << y;
}

TEST(TexelSet, SixteenBitOpacityIsContinuousAndFull)
{
    // The result is coverage x opacity x 65535 / 65025. So 255 x 128 gives 128 x 257 = 32896, the
    // same in either order, and 1 x 1 gives 1.007, cut to 1. A negative opacity ends at 0.
    struct
    {
        int coverage, opacity;
        uint16_t want;
    } cases[] = {{255, 255, 65535}, {255, 128, 32896}, {128, 255, 32896}, {255, 254, 65278},
                 {0, 255, 0},       {1, 1, 1},         {300, -4, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TexelOpacity16(c.coverage, c.opacity), c.want) << c.coverage << " x " << c.opacity;
    int last = 0;
    for (int v = 1; v <= 255; ++v) {
        const int s = TexelOpacity16(255, v);
        EXPECT_EQ(s - last, 257) << v; // even steps right up to full
        last = s;
    }

    // On a deep colour image the texel lands at that opacity.
    CTexmapInfo info;
    info.opacity = 128;
    CImage64 dst(1, 1), want(1, 1);
    dst.Fill(TBpp64(0, 0, 0, 65535));
    want.Fill(TBpp64(0, 0, 0, 65535));
    const TBpp64 white(65535, 65535, 65535, 65535);
    TexelSet(&info, &dst, 0, 0, white, 255);
    // 32896 is what TexelOpacity16 returns for coverage 255 and opacity 128, so both images get
    // the same blend by different routes.
    want.PixelSetDA(0, 0, white, 32896);
    EXPECT_EQ(dst.PixelGet(0, 0), want.PixelGet(0, 0));
    info.opacity = 255;
    TexelSet(&info, &dst, 0, 0, white, 255);
    EXPECT_EQ(dst.PixelGet(0, 0), white);
}

TEST(TexelSet, CoverageTexelsOntoColourPaintTheRequestColour)
{
    CTexmapInfo info;
    // The alpha of 77 turns up in none of the expected results: the strength comes from the texel
    // and the coverage.
    info.color = TBpp32(10, 20, 30, 77);
    struct
    {
        int kind; // 1, 8 or 16-bit texel
        int value, coverage;
        TBpp32 want;
    } cases[] = {
        {1, 1, 127, TBpp32()},                // below half coverage: nothing
        {1, 1, 128, TBpp32(10, 20, 30, 128)}, // set bit: the colour opaque at 128
        {1, 0, 255, TBpp32(10, 20, 30, 0)},   // clear bit composites transparent colour
        {8, 255, 255, TBpp32(10, 20, 30, 255)},
        {16, 0x80FF, 255, TBpp32(10, 20, 30, 128)}, // high byte is the alpha
    };
    for (const auto& c : cases) {
        CImage32 dst(2, 1);
        CImageTile32 tiled(2, 1);
        dst.Fill(TBpp32());
        // TexelSet is selected by the texel's type, so the number from the table has to be wrapped
        // in the matching pixel type first.
        if (c.kind == 1) {
            TexelSet(&info, &dst, 1, 0, TBpp1(uint8_t(c.value)), c.coverage);
            TexelSet(&info, &tiled, 1, 0, TBpp1(uint8_t(c.value)), c.coverage);
        } else if (c.kind == 8) {
            TexelSet(&info, &dst, 1, 0, TBpp8(c.value), c.coverage);
            TexelSet(&info, &tiled, 1, 0, TBpp8(c.value), c.coverage);
        } else {
            TexelSet(&info, &dst, 1, 0, TBpp16(c.value), c.coverage);
            TexelSet(&info, &tiled, 1, 0, TBpp16(c.value), c.coverage);
        }
        EXPECT_EQ(dst.PixelGet(1, 0), c.want) << c.kind << " " << c.value << " " << c.coverage;
        EXPECT_EQ(tiled.PixelGet(1, 0), c.want) << c.kind << " " << c.value << " " << c.coverage;
        // The neighbour at x = 0 must remain untouched.
        EXPECT_EQ(dst.PixelGet(0, 0), TBpp32());
    }
}

TEST(TexelSet, SingleChannelDestinations)
{
    CTexmapInfo info;
    // Masks: the texel is the strength of white.
    CImage8 mask(2, 1);
    mask.Fill(TBpp8(0));
    TexelSet(&info, &mask, 0, 0, TBpp8(255), 255);
    TexelSet(&info, &mask, 1, 0, TBpp8(128), 255);
    EXPECT_EQ(mask.PixelGet(0, 0), 255);
    EXPECT_EQ(mask.PixelGet(1, 0), 128);
    info.opacity = 128;
    CImageTile8 tmask(2, 1);
    TexelSet(&info, &tmask, 0, 0, TBpp8(255), 255);
    EXPECT_EQ(tmask.PixelGet(0, 0), 128);
    info.opacity = 255;

    // 8-bit texels onto 16-bit tiles reach full scale both ways.
    CImageTile16 dens(2, 1);
    TexelSet(&info, &dens, 0, 0, TBpp8(255), 255);
    EXPECT_EQ(dens.PixelGet(0, 0), 65535);
    // In this mode the larger of the old and the new value stays. Texel 100 stands for 100 x 257 =
    // 25700, which is below the 65535 already there.
    info.raiseOnly = 1;
    info.opacity = 0; // not used when raising
    TexelSet(&info, &dens, 1, 0, TBpp8(255), 255);
    EXPECT_EQ(dens.PixelGet(1, 0), 65535);
    TexelSet(&info, &dens, 1, 0, TBpp8(100), 255);
    EXPECT_EQ(dens.PixelGet(1, 0), 65535); // never lowers

    // Raising below an absent tile's uniform value leaves the tile absent.
    CImageTile16 flat(4, 4);
    flat.Fill(TBpp16(60000));
    // Texel 200 is 51400, below the uniform 60000, so neither a tile nor an edit may be recorded.
    // Texel 255 is 65535 and does create the tile, whose other pixels must take over 60000.
    const uint64_t count = flat.MaxTileEditCount();
    TexelSet(&info, &flat, 1, 1, TBpp8(200), 255);
    EXPECT_EQ(flat.tiles[0], nullptr);
    EXPECT_EQ(flat.MaxTileEditCount(), count);
    TexelSet(&info, &flat, 1, 1, TBpp8(255), 255);
    EXPECT_EQ(flat.PixelGet(1, 1), 65535);
    EXPECT_EQ(flat.PixelGet(2, 1), 60000);
    EXPECT_GT(flat.MaxTileEditCount(), count);

    // One-bit destinations only ever set.
    CImage1 bits(3, 1);
    bits.Fill(TBpp1(0));
    bits.PixelSet(2, 0, TBpp1(1));
    TexelSet(&info, &bits, 0, 0, TBpp1(1), 128);
    TexelSet(&info, &bits, 1, 0, TBpp1(1), 127);
    TexelSet(&info, &bits, 2, 0, TBpp1(0), 255);
    EXPECT_EQ(bits.PixelGet(0, 0), 1);
    EXPECT_EQ(bits.PixelGet(1, 0), 0);
    EXPECT_EQ(bits.PixelGet(2, 0), 1);
}

TEST(TexelSet, OutsideAndZeroOpacityChangeNothing)
{
    CTexmapInfo info;
    CImageTile32 tiled(200, 200);
    CImage32 flat(2, 2);
    flat.Fill(TBpp32(1, 2, 3, 4));
    const TBpp32 red(0, 0, 255, 255);
    // One before the start, the first position past the tiled image, and one far beyond it, on
    // each axis in turn.
    for (int p : {-1, 200, 1 << 30}) {
        TexelSet(&info, &flat, p, 0, red, 255);
        TexelSet(&info, &flat, 0, p, red, 255);
        TexelSet(&info, &tiled, p, 0, red, 255);
        TexelSet(&info, &tiled, 0, p, red, 255);
    }
    EXPECT_EQ(flat.PixelGet(1, 1), TBpp32(1, 2, 3, 4));
    EXPECT_FALSE(tiled.SomeTileColored());

    // Zero opacity has to leave the image without a coloured tile, not just with unchanged pixels.
    info.opacity = 0;
    TexelSet(&info, &tiled, 150, 150, red, 255);
    CImageTile64 deep(200, 200);
    TexelSet(&info, &deep, 150, 150, red, 255);
    EXPECT_FALSE(tiled.SomeTileColored());
    EXPECT_FALSE(deep.SomeTileColored());

    info.opacity = 255;
    TexelSet(&info, &deep, 150, 150, red, 255);
    EXPECT_EQ(deep.PixelGet(150, 150), Bpp64(red));
    // Pixel (150, 150) lies in tile (1, 1), so the write must not bring the first tile into being.
    EXPECT_EQ(deep.tiles[0], nullptr);
}
