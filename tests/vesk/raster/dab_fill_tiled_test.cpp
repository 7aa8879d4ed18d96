#include "vesk/raster/dab_fill_tiled.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace vesk;

namespace {

template <class TImg> std::vector<uint64_t> Dump(const CImageTile<TImg>& img)
{
    std::vector<uint64_t> out;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            out.push_back(tile_detail::Word(img.PixelGet(x, y)));
    return out;
}

// The tile driver of the dab renderers in small: the dab's box cut into tiles, one request per tile, the
// mask tile under each tile handed along.
template <class P, class TImg>
void DabByTiles(const CCircleInfo<P>* info, CImageTile<TImg>* image, const CCirclePos& pos,
                const CImageTile8* mask = nullptr)
{
    TClipFillInfo box;
    ASSERT_TRUE(NDiscBox(pos, image->width, image->height, box));
    for (int r = box.y / 128; r <= (box.y + box.height - 1) / 128; ++r)
        for (int c = box.x / 128; c <= (box.x + box.width - 1) / 128; ++c) {
            CFillCircleTiledParam p;
            p.originX = c * 128;
            p.originY = r * 128;
            p.pos = pos;
            const int x0 = std::max(box.x, p.originX), y0 = std::max(box.y, p.originY);
            const int x1 = std::min(box.x + box.width, p.originX + 128);
            const int y1 = std::min(box.y + box.height, p.originY + 128);
            p.rect = NRECT(x0 - p.originX, y0 - p.originY, x1 - x0, y1 - y0);
            if (mask) {
                TBpp8 v = 0;
                p.mask = mask->GetTile(c, r, &v);
                p.maskValue = v;
            }
            TImg* tile = image->AllocTile(c, r);
            ASSERT_NE(tile, nullptr);
            ASSERT_TRUE(CFillCircleTiledUtil::Fill(info, tile, p));
        }
}

CFillCircleTiledParam WholeTile(const CCirclePos& pos)
{
    CFillCircleTiledParam p;
    p.pos = pos;
    p.rect = NRECT(0, 0, 128, 128);
    return p;
}

} // namespace

// Where both roads apply (anti-aliased discs below radius 50 at positive positions, masks of 0 and 255)
// the per-tile fill and the row fill give the same pixels on every depth, on the square grids and on the
// strided ones a stroke gives its dabs (the stride along the stroke's axis).
TEST(CFillCircleTiledUtil, TileRoadEqualsRowRoad)
{
    CImageTile8 mask(300, 300);
    mask.SetTileColor(0, 0, 255);
    mask.SetTileColor(1, 1, 255);
    if (CImage8* t = mask.AllocTile(1, 0))
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                t->PixelSet(x, y, TBpp8((x / 3 + y / 5) % 2 ? 255 : 0));
    CDabMask rowMask;
    rowMask.tile = &mask;

    // Centres on a binary grid, so that the canvas and the tile-relative fixed-point centres agree.
    const CCirclePos dabs[] = {{127.625, 130.25, 2.5},
                               {128, 128, 3},
                               {125.375, 131.875, 10.3},
                               {140.75, 100.125, 30},
                               {20.25, 30.875, 49.9}};
    // Oversampling and strides; 0 keeps each depth's own square grid.
    const struct
    {
        int o, sx, sy;
    } grids[] = {{0, 1, 1}, {25, 5, 1}, {25, 1, 5}};
    for (const auto& grid : grids)
        for (const CCirclePos& pos : dabs)
            for (const bool masked : {false, true}) {
                const CDabMask& m = masked ? rowMask : CDabMask{};
                const CImageTile8* tm = masked ? &mask : nullptr;
                auto set = [&](auto& i) {
                    if (grid.o == 0) return;
                    i.oversample = grid.o;
                    i.stepX = grid.sx;
                    i.stepY = grid.sy;
                };
                const std::string what = " r " + std::to_string(pos.radius) + " mask " +
                                         std::to_string(masked) + " grid " + std::to_string(grid.o) + "/" +
                                         std::to_string(grid.sx) + "/" + std::to_string(grid.sy);
                // Both roads from the same pixels and the same fill, compared whole.
                auto check = [&](auto& a, auto& b, auto& i, const char* depth) {
                    set(i);
                    ASSERT_TRUE(FillCircleTiled(&i, &a, pos, m));
                    DabByTiles(&i, &b, pos, tm);
                    ASSERT_EQ(Dump(a), Dump(b)) << depth << what;
                };
                {
                    CImageTile8 a(300, 300), b(300, 300);
                    CCircleInfo<TBpp8> i;
                    i.color = 201;
                    i.alpha = 190;
                    i.oversample = 4;
                    check(a, b, i, "8");
                }
                {
                    CImageTile16 a(300, 300), b(300, 300);
                    CCircleInfo<TBpp16> i;
                    i.color = 50001;
                    i.alpha = 40000;
                    check(a, b, i, "16");
                }
                {
                    CImageTile32 a(300, 300), b(300, 300);
                    a.Fill(TBpp32(50, 60, 70, 128));
                    b.Fill(TBpp32(50, 60, 70, 128));
                    CCircleInfo<TBpp32> i;
                    i.color = TBpp32(200, 100, 0, 230);
                    check(a, b, i, "32");
                }
                {
                    CImageTile64 a(300, 300), b(300, 300);
                    CCircleInfo<TBpp64> i;
                    i.color = TBpp64(60000, 100, 5000, 65535);
                    check(a, b, i, "64");
                }
            }
}

TEST(CFillCircleTiledUtil, FullTilePaintsEveryPixelInOneFill)
{
    CImage8 tile(128, 128);
    tile.Fill(TBpp8(10));
    CCircleInfo<TBpp8> info;
    info.color = 255;
    info.alpha = 128;
    CFillCircleTiledParam p = WholeTile({64, 64, 20}); // the dab does not even reach the corners
    p.full = 1;
    ASSERT_TRUE(CFillCircleTiledUtil::Fill(&info, &tile, p));
    EXPECT_EQ(tile.PixelGet(0, 0), tile.PixelGet(64, 64));
    EXPECT_GT(tile.PixelGet(0, 0), 10);

    // A warp dab never paints its colour into the displacement field, full tile or not.
    CImage64 field(128, 128);
    field.Fill(TBpp64());
    CCircleInfo<TBpp64> warp;
    warp.color = TBpp64(65535, 65535, 65535, 65535);
    CImageTile64 source(256, 256);
    warp.warp = &source;
    warp.warpMode = 0;
    warp.warpStrength = 50;
    CFillCircleTiledParam q = WholeTile({64, 64, 200});
    q.full = 1;
    ASSERT_TRUE(CFillCircleTiledUtil::Fill(&warp, &field, q));
    int32_t d[2];
    std::memcpy(d, field.PixelAddress(10, 64), sizeof(d));
    EXPECT_GT(d[0], 0); // pinch: pulled towards the centre on the right
    EXPECT_EQ(d[1], 0);
    std::memcpy(d, field.PixelAddress(64, 64), sizeof(d));
    EXPECT_EQ(d[0], 0);
}

// Radius 50 and up: the integer disc around the floored centre, hard without anti-aliasing.
TEST(CFillCircleTiledUtil, LargeDabsUseTheFlooredCentre)
{
    CImage16 a(128, 128), b(128, 128);
    a.Fill(TBpp16(0));
    b.Fill(TBpp16(0));
    CCircleInfo<TBpp16> info;
    info.color = 65535;
    info.alpha = 30000;
    info.antiAlias = false;
    ASSERT_TRUE(CFillCircleTiledUtil::Fill(&info, &a, WholeTile({64.9, 64.1, 50})));
    ASSERT_TRUE(CFillCircleTiledUtil::Fill(&info, &b, WholeTile({64.0, 64.0, 50.7})));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            ASSERT_EQ(a.PixelGet(x, y), b.PixelGet(x, y)) << x << "," << y;
            const int h = (x - 64) * (x - 64) + (y - 64) * (y - 64);
            ASSERT_EQ(a.PixelGet(x, y), h < 2500 ? 30000 : 0) << x << "," << y;
        }
    // With anti-aliasing the last ring fades.
    info.antiAlias = true;
    a.Fill(TBpp16(0));
    ASSERT_TRUE(CFillCircleTiledUtil::Fill(&info, &a, WholeTile({64, 64, 50})));
    EXPECT_EQ(a.PixelGet(64, 64), 30000);
    EXPECT_EQ(a.PixelGet(64 + 49, 64), 30000);           // 2500 - 2401 is one whole ring width
    EXPECT_EQ(a.PixelGet(64 + 49, 69), 30000 * 74 / 99); // 2500 - 2426 of 99
}

TEST(CFillCircleTiledUtil, MaskZeroSkipsAndSubtractPatternOfFullKeeps)
{
    CImage8 mask(128, 128);
    mask.Fill(TBpp8(255));
    mask.PixelSet(60, 60, TBpp8(0));
    CImage8 pattern(1, 1);
    pattern.Fill(TBpp8(255));
    for (double r : {20.0, 60.0}) {
        CImage32 tile(128, 128), plain(128, 128);
        tile.Fill(TBpp32(0, 0, 0, 0));
        plain.Fill(TBpp32(0, 0, 0, 0));
        CCircleInfo<TBpp32> info;
        info.color = TBpp32(0, 0, 255, 255);
        info.alpha = 200;
        CFillCircleTiledParam p = WholeTile({64, 64, r});
        ASSERT_TRUE(CFillCircleTiledUtil::Fill(&info, &plain, p));
        p.mask = &mask;
        p.pattern = &pattern;
        p.patternMode = 1;
        p.patternStrength = 255;
        ASSERT_TRUE(CFillCircleTiledUtil::Fill(&info, &tile, p));
        EXPECT_EQ(tile.PixelGet(60, 60).Word(), 0u) << r;
        EXPECT_EQ(tile.PixelGet(61, 60).Word(), plain.PixelGet(61, 60).Word()) << r;
        EXPECT_EQ(tile.PixelGet(64, 64).a, 200) << r;
    }
}

TEST(CFillCircleTiledUtil, DeepColourModes)
{
    const TBpp64 start(1000, 2000, 3000, 20000);
    const TBpp64 colour(60000, 50000, 40000, 65535);
    auto paint = [&](auto setup) {
        CImage64 tile(128, 128);
        tile.Fill(start);
        CCircleInfo<TBpp64> info;
        info.color = colour;
        info.alpha = 40000;
        setup(info);
        EXPECT_TRUE(CFillCircleTiledUtil::Fill(&info, &tile, WholeTile({64, 64, 30})));
        return tile.PixelGet(64, 64);
    };
    // keepAlpha: the alpha is what it was.
    EXPECT_EQ(paint([](CCircleInfo<TBpp64>& i) { i.keepAlpha = true; }).a, 20000);
    // maxBlend: an alpha below the opacity rises to it and takes the colour.
    EXPECT_EQ(paint([](CCircleInfo<TBpp64>& i) { i.maxBlend = true; }).Word(),
              TBpp64(60000, 50000, 40000, 40000).Word());
    // Plain composite raises the alpha to the union.
    const TBpp64 plain = paint([](CCircleInfo<TBpp64>&) {});
    EXPECT_GT(plain.a, 40000);
    // Gamma: same alpha, different colour weights.
    const TBpp64 gamma = paint([](CCircleInfo<TBpp64>& i) { i.gamma = true; });
    EXPECT_EQ(gamma.a, plain.a);
    EXPECT_NE(gamma.Word(), plain.Word());

    // Source pick-up: the colour comes from the source image at the offset, not from the record.
    CImageTile64 source(256, 256);
    source.Fill(TBpp64(7, 7, 7, 65535));
    source.SetTileColor(1, 0, TBpp64(9, 9, 9, 65535));
    const TBpp64 picked = paint([&](CCircleInfo<TBpp64>& i) {
        i.source = &source;
        i.sourceX = 100; // (64 + 100 - 64, 64) lies in source tile (0, 0)
    });
    EXPECT_LT(picked.b, 1000);
    EXPECT_LT(picked.g, 2000);
    EXPECT_GT(picked.a, 20000);
    const TBpp64 kept = paint([&](CCircleInfo<TBpp64>& i) {
        i.source = &source;
        i.sourceKeepAlpha = true;
    });
    EXPECT_EQ(kept.a, 20000);
}

// Warp: modes 0 to 4 move the displacement, others change nothing; a strength beyond 100 is clamped so
// the divisor never turns negative.
TEST(WarpPixel, ModesAndStrength)
{
    CImageTile64 field(64, 64);
    auto run = [&](int mode, int strength) {
        TBpp64 px{};
        WarpPixel(&field, &px, mode, 40, 32, 30, 32, 20, 65535, strength, 65536, 0);
        int32_t d[2];
        std::memcpy(d, &px, sizeof(d));
        return std::pair<int32_t, int32_t>(d[0], d[1]);
    };
    EXPECT_LT(run(0, 50).first, 0); // pinch towards the centre at x 32
    EXPECT_GT(run(1, 50).first, 0); // push away
    EXPECT_LT(run(2, 50).first, 0); // drag: sample two pixels behind along +x
    EXPECT_NE(run(3, 50), run(4, 50));
    EXPECT_EQ(run(5, 50), (std::pair<int32_t, int32_t>(0, 0)));
    EXPECT_EQ(run(0, 1000), run(0, 100));
    EXPECT_EQ(run(0, -5), run(0, 0));
    EXPECT_LT(run(0, 100).first, run(0, 0).first); // stronger pulls further
}

TEST(CFillCircleTiledUtil, ApplyAlphaAndOneBit)
{
    CCircleInfo<TBpp8> i8;
    i8.alpha = 128;
    EXPECT_EQ(CFillCircleTiledUtil::ApplyAlpha(TBpp8(255), i8), 128);
    CCircleInfo<TBpp16> i16;
    EXPECT_EQ(CFillCircleTiledUtil::ApplyAlpha(TBpp16(65535), i16), 65535);
    CCircleInfo<TBpp64> i64;
    i64.alpha = 32768;
    EXPECT_EQ(CFillCircleTiledUtil::ApplyAlpha(TBpp64(1, 2, 3, 65535), i64).Word(),
              TBpp64(1, 2, 3, 32768).Word());
    CCircleInfo<TBpp32> i32;
    i32.alpha = 0;
    EXPECT_EQ(CFillCircleTiledUtil::ApplyAlpha(TBpp32(1, 2, 3, 255), i32).Word(), TBpp32(1, 2, 3, 0).Word());
    EXPECT_TRUE(CFillCircleTiledUtil::UseFloat(3));
    EXPECT_FALSE(CFillCircleTiledUtil::UseFloat(3.01));

    CImage1 tile;
    tile.Resize(128, 128);
    tile.Fill(false);
    CCircleInfo<TBpp1> i1;
    i1.color = 1;
    CFillCircleTiledParam p = WholeTile({64, 64, 30});
    p.full = 1;
    EXPECT_TRUE(CFillCircleTiledUtil::Fill(&i1, &tile, p));
    EXPECT_EQ(tile.PixelGet(64, 64), 0);
}

TEST(FillCircleTiled_Test, ClassifiesTiles)
{
    CImageTile32 img(512, 512);
    CCircleInfo<TBpp32> info;
    info.color = TBpp32(0, 0, 255, 200);
    ASSERT_TRUE(FillCircleTiled_Test(&info, &img, {256, 256, 200}));
    TBpp32 v;
    EXPECT_EQ(img.GetTile(1, 1, &v), nullptr); // wholly inside: uniform colour
    EXPECT_EQ(v.Word(), info.color.Word());
    ASSERT_NE(img.GetTile(0, 1, &v), nullptr); // partly covered: half the alpha
    EXPECT_EQ(img.PixelGet(10, 200).a, 100);
    EXPECT_FALSE(FillCircleTiled_Test(&info, &img, {-500, -500, 10}));
}

// The interior of a large deep dab, composited eight pixels at a time where the processor allows, writes
// exactly what the pixel-by-pixel form writes: random destinations (transparent, opaque, partial, channels
// equal to the colour's), colours, opacities, masks and dab positions cutting the tile's rows anywhere.
TEST(CFillCircleTiledUtil, DeepLargeInteriorEqualsThePlainForm)
{
    uint64_t s = 0x2545F4914F6CDD1Dull;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    const uint16_t edges[] = {0, 1, 2, 255, 32768, 65534, 65535};
    auto pick = [&] {
        const uint64_t r = next();
        return r & 1 ? edges[(r >> 1) % 7] : uint16_t(r >> 24);
    };
    for (int round = 0; round < 60; ++round) {
        CCircleInfo<TBpp64> info;
        info.color = TBpp64(pick(), pick(), pick(), round % 4 ? pick() : 65535);
        info.alpha = round % 5 ? pick() : 65535;
        info.antiAlias = round & 1;
        info.softEdge = int(next() % 4);
        CImage64 plain(128, 128), lanes(128, 128);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                TBpp64 p(pick(), pick(), pick(), pick());
                switch (next() % 5) {
                case 0:
                    p.a = 0;
                    break;
                case 1:
                    p.a = 65535;
                    break;
                case 2:
                    p.g = info.color.g;
                    break;
                default:
                    break;
                }
                plain.PixelSet(x, y, p);
                lanes.PixelSet(x, y, p);
            }
        CImage8 mask(128, 128);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const uint64_t v = next();
                mask.PixelSet(x, y, TBpp8(v % 3 == 0 ? (v & 8 ? 255 : 0) : (v >> 8) & 255));
            }
        CFillCircleTiledParam p =
            WholeTile({-60 + double(next() % 25000) / 100, -60 + double(next() % 25000) / 100,
                       50 + double(next() % 10000) / 100});
        if (round % 3 == 1) p.mask = &mask;
        if (round % 3 == 2) p.maskValue = uint8_t(next() % 4 ? next() : 0);
        ASSERT_TRUE(CFillCircleTiledUtil::FillLarge(&info, &lanes, p));
        p.plain = true;
        ASSERT_TRUE(CFillCircleTiledUtil::FillLarge(&info, &plain, p));
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                ASSERT_EQ(lanes.PixelGet(x, y).Word(), plain.PixelGet(x, y).Word())
                    << round << " at " << x << "," << y << " r " << p.pos.radius << " alpha " << info.alpha;
    }
}

// Both roads of deep colour against their pixel-by-pixel form, in every composite: the span composite of
// the small road's row interiors (soft edges, masks and mask values cutting them anywhere) and the passing
// over of pixels already holding an opaque colour (plain, maximum, gamma and keep-alpha composites leave
// them as they are; mixing does not). Destinations are random with many pixels already painted.
TEST(CFillCircleTiledUtil, DeepFillsEqualThePlainForm)
{
    uint64_t s = 0x9E3779B97F4A7C15ull;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    const uint16_t edges[] = {0, 1, 2, 255, 32768, 65534, 65535};
    auto pick = [&] {
        const uint64_t r = next();
        return r & 1 ? edges[(r >> 1) % 7] : uint16_t(r >> 24);
    };
    enum { kPlain, kMax, kGamma, kKeep, kMix, kAir, kPattern, kModes };
    CImage8 pattern(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pattern.PixelSet(x, y, TBpp8((x * 37 + y * 91) & 255));
    for (int round = 0; round < 280; ++round) {
        const int mode = round % kModes;
        const bool large = (round / kModes) % 4 == 3;
        CCircleInfo<TBpp64> info;
        info.color = TBpp64(pick(), pick(), pick(), round % 3 ? 65535 : pick());
        info.alpha = round % 5 ? pick() : 65535;
        info.antiAlias = (round / 2) % 2;
        info.softEdge = int(next() % 4);
        info.oversample = 1 + int(next() % 6);
        info.stepX = 1 + int(next() % 2);
        info.stepY = 1 + int(next() % 2);
        info.maxBlend = mode == kMax;
        info.gamma = mode == kGamma;
        info.keepAlpha = mode == kKeep;
        info.mix = mode == kMix;
        info.airbrush = mode == kAir;
        CImage64 plain(128, 128), fast(128, 128);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                TBpp64 p(pick(), pick(), pick(), pick());
                switch (next() % 6) {
                case 0:
                    p.a = 0;
                    break;
                case 1:
                    p.a = 65535;
                    break;
                case 2:
                    p.g = info.color.g;
                    break;
                case 3:
                case 4:
                    p = info.color;
                    break;
                default:
                    break;
                }
                plain.PixelSet(x, y, p);
                fast.PixelSet(x, y, p);
            }
        CImage8 mask(128, 128);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const uint64_t v = next();
                mask.PixelSet(x, y, TBpp8(v % 3 == 0 ? (v & 8 ? 255 : 0) : (v >> 8) & 255));
            }
        const double radius = large ? 50 + double(next() % 10000) / 100 : 0.3 + double(next() % 4900) / 100;
        CFillCircleTiledParam p =
            WholeTile({-20 + double(next() % 16800) / 100, -20 + double(next() % 16800) / 100, radius});
        if (round % 3 == 1) p.mask = &mask;
        if (round % 3 == 2) p.maskValue = uint8_t(next() % 4 ? next() : 0);
        if (mode == kPattern) {
            p.pattern = &pattern;
            p.patternMode = int(next() % 3);
            p.patternStrength = int(next() % 256);
        }
        auto fill = [&](CImage64* tile) {
            return large ? CFillCircleTiledUtil::FillLarge(&info, tile, p)
                         : CFillCircleTiledUtil::FillSmall(&info, tile, p);
        };
        ASSERT_TRUE(fill(&fast));
        p.plain = true;
        ASSERT_TRUE(fill(&plain));
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                ASSERT_EQ(fast.PixelGet(x, y).Word(), plain.PixelGet(x, y).Word())
                    << "round " << round << " mode " << mode << " at " << x << "," << y << " r " << radius;
    }
}
