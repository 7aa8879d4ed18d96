#include "vesk/image/tile_image.h"

#include "vesk/core/simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace vesk;

namespace {

template <class TImage> std::vector<bool> PresentMap(const TImage& img)
{
    std::vector<bool> m;
    for (int i = 0; i < img.tileCount; ++i)
        m.push_back(img.tiles[i] != nullptr);
    return m;
}

// The tiles (c, r) with c0 <= c <= c1 and r0 <= r <= r1 of a cols-wide grid.
std::vector<bool> Block(int cols, int rows, int c0, int r0, int c1, int r1)
{
    std::vector<bool> m;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m.push_back(c >= c0 && c <= c1 && r >= r0 && r <= r1);
    return m;
}

// Row y of a tile image as raw bytes (packed bits for one-bit images), through its row cache.
template <class TImage> std::vector<unsigned char> RowBytes(const TImage& img, int y)
{
    auto* line = img.CacheLine(1);
    img.CachePush(line, 0, y, img.width);
    const auto* b = reinterpret_cast<const unsigned char*>(line);
    return std::vector<unsigned char>(b, b + img.LineBytes());
}

// What the span kernels make of a row that held `base` everywhere, over the whole line width.
template <class TImage, class F>
std::vector<unsigned char> ReferenceRow(const TImage& img, typename TImage::P base, F kernel)
{
    std::vector<unsigned char> row(img.LineBytes());
    FillTileLine(row.data(), int(row.size()), base);
    kernel(reinterpret_cast<typename TImage::P*>(row.data()));
    return row;
}

} // namespace

TEST(CImageTileFill, RectangleAllocatesExactlyTheTilesItMeets)
{
    struct Case
    {
        int x, y, w, h;
        int c0, r0, c1, r1;
    };
    for (const Case& k : {Case{127, 127, 2, 2, 0, 0, 1, 1}, Case{128, 0, 128, 1, 1, 0, 1, 0},
                          Case{-50, 299, 1000, 50, 0, 2, 2, 2}, Case{255, 100, 1, 100, 1, 0, 1, 1}}) {
        CImageTile32 img(300, 300);
        CBltInfo<TBpp32> info(kBltCopy);
        info.color = TBpp32(1, 2, 3, 4);
        EXPECT_TRUE(img.Fill(&info, k.x, k.y, k.w, k.h));
        EXPECT_EQ(PresentMap(img), Block(3, 3, k.c0, k.r0, k.c1, k.r1)) << k.x << "," << k.y;

        // Zero over absent zero tiles allocates nothing.
        CImageTile32 empty(300, 300);
        info.color = TBpp32();
        EXPECT_TRUE(empty.Fill(&info, k.x, k.y, k.w, k.h));
        EXPECT_EQ(PresentMap(empty), std::vector<bool>(9, false));
        EXPECT_EQ(empty.MaxTileEditCount(), 0u);
    }
}

TEST(CImageTileFill, RectangleWithNothingToDoIsRefused)
{
    CImageTile8 img(200, 200);
    CBltInfo<TBpp8> info(kBltCopy);
    info.color = 9;
    struct Case
    {
        int x, y, w, h;
    };
    for (const Case& k : {Case{0, 0, 0, 10}, Case{0, 0, 10, 0}, Case{0, 0, -5, 10}, Case{200, 0, 10, 10},
                          Case{0, -10, 10, 10}, Case{-10, 0, 10, 10}})
        EXPECT_FALSE(img.Fill(&info, k.x, k.y, k.w, k.h)) << k.x << "," << k.y << " " << k.w << "x" << k.h;
    EXPECT_FALSE(img.Fill(nullptr, 0, 0, 10, 10));
    EXPECT_EQ(PresentMap(img), std::vector<bool>(4, false));

    CImageTile8 never;
    EXPECT_FALSE(never.Fill(&info, 0, 0, 10, 10));
}

TEST(CImageTileFill, RectangleMatchesTheFlatFillAndKeepsTheRequest)
{
    // A grey image, part uniform and part allocated, under a normal fill crossing four tiles.
    CImageTile8 img(300, 300);
    img.Fill(TBpp8(40));
    img.PixelSet(130, 130, 200);
    CImage8 flat(300, 300);
    flat.Fill(TBpp8(40));
    flat.PixelSet(130, 130, 200);

    CBltInfo<TBpp8> info(kBltNormal);
    info.color = 250;
    info.opacity = 100;
    info.thread = 99; // fills always use line 0
    ASSERT_TRUE(img.Fill(&info, 100, 110, 60, 30));
    ASSERT_TRUE(flat.Fill(&info, 100, 110, 60, 30));
    EXPECT_EQ(info.thread, 99);
    EXPECT_TRUE(info.dirty.IsNull());
    for (int y = 100; y < 150; ++y)
        for (int x = 90; x < 170; ++x)
            ASSERT_EQ(img.PixelGet(x, y), flat.PixelGet(x, y)) << x << "," << y;
    EXPECT_EQ(PresentMap(img), Block(3, 3, 0, 0, 1, 1));

    // Filling a uniform tile whole with its own value leaves it uniform.
    CBltInfo<TBpp8> same(kBltCopy);
    same.color = 40;
    ASSERT_TRUE(img.Fill(&same, 256, 256, 44, 44));
    EXPECT_FALSE(img.tiles[8]);
    EXPECT_EQ(img.tileColors[8], 40);
}

TEST(CImageTileFill, RectangleOnEveryDepth)
{
    CImageTile1 bits(300, 3);
    CBltInfo<TBpp1> set(kBltCopy);
    set.color = 1;
    ASSERT_TRUE(bits.Fill(&set, 120, 1, 20, 1));
    for (int x = 115; x < 145; ++x)
        EXPECT_EQ(bits.PixelGet(x, 1), (x >= 120 && x < 140) ? 1 : 0) << x;
    EXPECT_EQ(bits.PixelGet(125, 0), 0);

    CImageTile16 mask(200, 1);
    CBltInfo<TBpp16> m(kBltAbove);
    m.color = 30000;
    mask.Fill(TBpp16(40000));
    ASSERT_TRUE(mask.Fill(&m, 0, 0, 200, 1));
    EXPECT_EQ(mask.PixelGet(150, 0), 40000);
    EXPECT_EQ(mask.tiles[0], nullptr) << "the larger of 40000 and 30000 changes nothing";

    CImageTile64 deep(200, 1);
    CBltInfo<TBpp64> d(kBltNormalDA);
    d.color = TBpp64(100, 200, 300, 65535);
    d.opacity = 65535;
    ASSERT_TRUE(deep.Fill(&d, 127, 0, 2, 1));
    EXPECT_EQ(deep.PixelGet(127, 0), d.color);
    EXPECT_EQ(deep.PixelGet(128, 0), d.color);
    EXPECT_EQ(deep.PixelGet(129, 0), TBpp64());
}

TEST(CImageTileFill, SpanFillsItsEnds)
{
    struct Case
    {
        int x1, x2, y;
        bool result;
        int first, last; // filled pixels, first > last for none
    };
    for (const Case& k :
         {Case{10, 20, 5, true, 10, 20}, Case{20, 10, 5, true, 10, 20}, Case{130, 130, 5, true, 130, 130},
          Case{-40, 3, 5, true, 0, 3}, Case{250, 900, 5, true, 250, 299}, Case{-40, -1, 5, false, 1, 0},
          Case{300, 400, 5, false, 1, 0}, Case{10, 20, -1, false, 1, 0}, Case{10, 20, 10, false, 1, 0}}) {
        CImageTile32 img(300, 10);
        const TBpp32 c(10, 20, 30, 255);
        EXPECT_EQ(img.FillSpan(k.x1, k.x2, k.y, c, 255), k.result) << k.x1 << ".." << k.x2;
        for (int x = 0; x < 300; ++x) {
            const bool in = x >= k.first && x <= k.last;
            ASSERT_EQ(img.PixelGet(x, 5), in ? c : TBpp32()) << k.x1 << ".." << k.x2 << " at " << x;
        }
    }

    // NormalDA at half opacity onto a transparent image, on 32 and 64 bits alike.
    CImageTile32 c32(10, 1);
    ASSERT_TRUE(c32.FillSpan(2, 4, 0, TBpp32(0, 0, 200, 255), 128));
    TBpp32 row32[10] = {};
    CBltInfo<TBpp32> r32(kBltNormalDA);
    r32.color = TBpp32(0, 0, 200, 255);
    r32.opacity = 128;
    Fill(&r32, row32, 2, 3);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(c32.PixelGet(x, 0), row32[x]) << x;

    CImageTile64 c64(10, 1);
    ASSERT_TRUE(c64.FillSpan(4, 2, 0, TBpp64(0, 0, 50000, 65535), 30000));
    TBpp64 row64[10] = {};
    CBltInfo<TBpp64> r64(kBltNormalDA);
    r64.color = TBpp64(0, 0, 50000, 65535);
    r64.opacity = 30000;
    Fill(&r64, row64, 2, 3);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(c64.PixelGet(x, 0), row64[x]) << x;
    EXPECT_NE(c64.PixelGet(3, 0), TBpp64());

    // One-bit spans set the bits whatever the opacity.
    CImageTile1 bits(200, 1);
    ASSERT_TRUE(bits.FillSpan(126, 129, 0, TBpp1(1), 0));
    for (int x = 124; x < 132; ++x)
        EXPECT_EQ(bits.PixelGet(x, 0), (x >= 126 && x <= 129) ? 1 : 0) << x;
}

TEST(CImageTileFill, AntiAliasedSpanMatchesTheRowKernel)
{
    struct Span
    {
        double a, b;
    };
    const std::vector<Span> spans = {
        {10.7, 256.2},  // ends in the first pixel of the third tile column
        {256.2, 10.7},  // either order
        {5.25, 5.75},   // inside one pixel
        {127.5, 128.5}, // across a tile boundary
        {-3.5, 2.25},   // cut at 0
        {380.5, 1000},  // cut at the width
        {-0.5, 127.6},  // one-bit kernels reach pixel 128 from here
        {-1e300, 1e300},
    };
    const int w = 400;

    for (const Span& s : spans) {
        const std::string at = std::to_string(s.a) + ".." + std::to_string(s.b);
        {
            CImageTile8 img(w, 3);
            img.Fill(TBpp8(20));
            ASSERT_TRUE(img.FillSpanAA(1, 250, 200, s.a, s.b)) << at;
            CBltInfo<TBpp8> info;
            info.color = 250;
            info.opacity = 200;
            EXPECT_EQ(RowBytes(img, 1),
                      ReferenceRow(img, TBpp8(20), [&](TBpp8* r) { FillAA(&info, r, w, s.a, s.b); }))
                << "8-bit " << at;
            EXPECT_EQ(img.PixelGet(5, 0), 20);
        }
        {
            CImageTile32 img(w, 3);
            ASSERT_TRUE(img.FillSpanAA(2, TBpp32(0, 100, 200, 255), 255, s.a, s.b)) << at;
            CBltInfo<TBpp32> info;
            info.color = TBpp32(0, 100, 200, 255);
            EXPECT_EQ(RowBytes(img, 2),
                      ReferenceRow(img, TBpp32(), [&](TBpp32* r) { FillAA(&info, r, w, s.a, s.b); }))
                << "32-bit " << at;
        }
        {
            CImageTile64 img(w, 1);
            ASSERT_TRUE(img.FillSpanAA(0, TBpp64(1000, 2000, 3000, 65535), 40000, s.a, s.b)) << at;
            CBltInfo<TBpp64> info;
            info.color = TBpp64(1000, 2000, 3000, 65535);
            info.opacity = 40000;
            EXPECT_EQ(RowBytes(img, 0),
                      ReferenceRow(img, TBpp64(), [&](TBpp64* r) { FillAA(&info, r, w, s.a, s.b); }))
                << "64-bit " << at;
        }
        {
            CImageTile1 img(w, 1);
            ASSERT_TRUE(img.FillSpanAA(0, TBpp1(1), 0, s.a, s.b)) << at;
            CBltInfo<TBpp1> info;
            info.color = 1;
            EXPECT_EQ(RowBytes(img, 0),
                      ReferenceRow(img, TBpp1(0), [&](TBpp1* r) { FillAA(&info, r, w, s.a, s.b); }))
                << "1-bit " << at;
        }
    }

    CImageTile8 wide(w, 1);
    ASSERT_TRUE(wide.FillSpanAA(0, 255, 255, 10.7, 256.2));
    EXPECT_GT(wide.PixelGet(256, 0), 0);
    EXPECT_LT(wide.PixelGet(256, 0), 255);
    EXPECT_EQ(wide.PixelGet(257, 0), 0);
    EXPECT_TRUE(wide.tiles[2]);
}

TEST(CImageTileFill, AntiAliasedSpanBesideTheRow)
{
    CImageTile8 img(300, 2);
    img.PixelSet(0, 0, 7);
    // Scratch left in the cache line must not reach any tile.
    std::memset(img.CacheLine(0), 0x5A, img.LineBytes());
    EXPECT_TRUE(img.FillSpanAA(0, 255, 255, -5.3, -2.0));
    EXPECT_TRUE(img.FillSpanAA(0, 255, 255, 300.0, 310.0));
    EXPECT_TRUE(img.FillSpanAA(0, 255, 255, -0.8, -0.2));
    EXPECT_FALSE(img.FillSpanAA(-1, 255, 255, 1, 5));
    EXPECT_FALSE(img.FillSpanAA(2, 255, 255, 1, 5));
    EXPECT_FALSE(img.FillSpanAA(0, 255, 255, std::nan(""), 5));
    EXPECT_EQ(img.PixelGet(0, 0), 7);
    EXPECT_EQ(img.PixelGet(1, 0), 0);
    EXPECT_EQ(img.PixelGet(299, 0), 0);
    EXPECT_EQ(img.tiles[1], nullptr);
    EXPECT_EQ(img.tiles[2], nullptr);

    CImageTile1 bits(300, 1);
    EXPECT_TRUE(bits.FillSpanAA(0, TBpp1(1), 255, -10.0, -1.5));
    EXPECT_EQ(bits.tiles[0], nullptr);
}

namespace {

// Pixels of every alpha class: transparent, opaque and partly covered, with a few repeated values so that
// fills meet pixels that already hold their result.
template <class P> P RandomPixel(std::mt19937& rng)
{
    const unsigned k = rng() % 4;
    if constexpr (std::is_same_v<P, TBpp1>) {
        return TBpp1(uint8_t(rng() & 1));
    } else if constexpr (std::is_same_v<P, TBpp8> || std::is_same_v<P, TBpp16>) {
        const unsigned m = std::is_same_v<P, TBpp8> ? 255 : 65535;
        return P(k == 0 ? 0 : k == 1 ? m : rng() % (m + 1));
    } else {
        using C = decltype(P{}.a);
        const unsigned m = std::is_same_v<P, TBpp32> ? 255 : 65535;
        const C a = C(k == 0 ? 0 : k == 1 ? m : rng() % (m + 1));
        return P(C(rng() % (m + 1)), C(rng() % (m + 1)), C(rng() % (m + 1)), a);
    }
}

// The fill as each row through the cache: push, the kernel over the staged line, pop.
template <class TImage>
void ReferenceFill(TImage& img, const CBltInfo<typename TImage::P>& info, int x, int y, int w, int h)
{
    auto* line = img.CacheLine(0);
    for (int row = y; row < y + h; ++row) {
        img.CachePush(line, x, row, w);
        Fill(&info, line, x, w);
        img.CachePop(reinterpret_cast<unsigned char*>(line), x, row, w);
    }
}

// Every byte of tile i inside the image, those beyond its edge cleared: an edge tile may hold anything there.
template <class TImage> std::vector<unsigned char> TileBytes(const TImage& img, int i)
{
    constexpr int K = TImage::kTile;
    std::vector<unsigned char> b(size_t(TImage::kRunBytes) * K);
    const int insideW = std::min(K, img.width - (i % img.cols) * K);
    const int insideH = std::min(K, img.height - (i / img.cols) * K);
    for (int y = 0; y < K; ++y) {
        unsigned char* run = b.data() + size_t(y) * TImage::kRunBytes;
        if (const auto* t = img.tiles[i])
            std::memcpy(run, tile_detail::TileRow(t, y), TImage::kRunBytes);
        else
            FillTileLine(run, TImage::kRunBytes, img.tileColors[i]);
        for (int x = y < insideH ? insideW : 0; x < K; ++x) {
            if constexpr (TImage::kDepth == 1)
                run[x >> 3] = static_cast<unsigned char>(run[x >> 3] & ~(1u << (x & 7)));
            else
                std::memset(run + size_t(x) * (TImage::kDepth / 8), 0, TImage::kDepth / 8);
        }
    }
    return b;
}

template <class TImage> void FillMatchesTheRowRoad(std::initializer_list<TBltType> types)
{
    using P = typename TImage::P;
    std::mt19937 rng(7u + unsigned(TImage::kDepth));
    const int sizes[][2] = {{300, 260}, {256, 128}, {129, 3}, {385, 257}};
    for (int round = 0; round < 24; ++round) {
        const int w = sizes[round % 4][0], h = sizes[round % 4][1];
        TImage img(w, h);
        // Absent tiles of a few values (zero among them) and present ones of random pixels.
        for (int r = 0; r < img.rows; ++r)
            for (int c = 0; c < img.cols; ++c) {
                const unsigned k = rng() % 3;
                img.SetTileColor(c, r, k == 0 ? P{} : RandomPixel<P>(rng));
                if (k == 2) {
                    auto* t = img.AllocTile(c, r);
                    ASSERT_TRUE(t);
                    const bool flat = rng() % 4 == 0;
                    const P v = RandomPixel<P>(rng);
                    for (int ty = 0; ty < TImage::kTile; ++ty)
                        for (int tx = 0; tx < TImage::kTile; ++tx)
                            t->PixelSetNC(tx, ty, flat ? v : RandomPixel<P>(rng));
                }
            }
        for (TBltType type : types) {
            CBltInfo<P> info(type);
            info.color = RandomPixel<P>(rng);
            if constexpr (!std::is_same_v<P, TBpp1>) {
                const unsigned m = std::is_same_v<P, TBpp8> || std::is_same_v<P, TBpp32> ? 255 : 65535;
                const unsigned k = rng() % 3;
                info.opacity = typename TImage::TOpacity(k == 0 ? m : k == 1 ? 0 : rng() % (m + 1));
            }
            if constexpr (std::is_same_v<P, TBpp64>) info.gamma = rng() % 2 == 0;
            // Whole-tile rectangles, rectangles crossing tile edges at odd offsets and ones past the image.
            const int k = int(rng() % 3);
            const int x = k == 0 ? 0 : k == 1 ? int(rng() % unsigned(w)) : -int(rng() % 40);
            const int y = k == 0 ? 0 : k == 1 ? int(rng() % unsigned(h)) : -int(rng() % 40);
            const int fw = k == 0 ? w : 1 + int(rng() % unsigned(w + 60));
            const int fh = k == 0 ? h : 1 + int(rng() % unsigned(h + 60));

            TImage ref(img);
            ref.SetTileEditCount(0);
            img.SetTileEditCount(0);
            const int cw = std::min(x + fw, w) - std::max(x, 0), ch = std::min(y + fh, h) - std::max(y, 0);
            if (cw > 0 && ch > 0) ReferenceFill(ref, info, std::max(x, 0), std::max(y, 0), cw, ch);
            ASSERT_EQ(img.Fill(&info, x, y, fw, fh), cw > 0 && ch > 0);
            for (int i = 0; i < img.tileCount; ++i) {
                ASSERT_EQ(TileBytes(img, i), TileBytes(ref, i)) << "type " << int(type) << " tile " << i;
                // A tile is present only where the row road made it so; counts advance exactly where its did.
                if (img.tiles[i]) {
                    ASSERT_TRUE(ref.tiles[i]) << i;
                }
                ASSERT_EQ(img.editCounts[size_t(i)] > 0, ref.editCounts[size_t(i)] > 0) << i;
            }
        }
    }
}

} // namespace

// Filling on the tiles' own rows gives the pixels of the row-by-row road through the cache on every depth and
// kernel, at every SIMD level; a uniform tile covered whole (an edge tile: inside the image) stays absent.
TEST(CImageTileFill, RectangleMatchesTheRowRoad)
{
    for (TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
        CSimdLevelForTests scope(level);
        FillMatchesTheRowRoad<CImageTile1>({kBltCopy, kBltAnd, kBltOr, kBltXor});
        FillMatchesTheRowRoad<CImageTile8>({kBltCopy, kBltNormal, kBltAbove});
        FillMatchesTheRowRoad<CImageTile16>({kBltCopy, kBltNormal, kBltAbove});
        FillMatchesTheRowRoad<CImageTile32>(
            {kBltCopy, kBltNormal, kBltNormalDA, kBltAddDA, kBltSubDA, kBltMulDA});
        FillMatchesTheRowRoad<CImageTile64>({kBltCopy, kBltNormal, kBltNormalDA});
    }
}

TEST(CImageTileFill, WholeUniformTilesNeedNoPixels)
{
    CImageTile32 img(384, 200);
    CBltInfo<TBpp32> info(kBltNormalDA);
    info.color = TBpp32(10, 20, 30, 128);
    info.opacity = 200;
    ASSERT_TRUE(img.Fill(&info, 0, 0, 384, 200));
    // The top row of tiles is covered whole and the edge row wherever the image shows it: every tile stays
    // absent with the value.
    TBpp32 want;
    Fill(&info, &want, 0, 1);
    for (int i = 0; i < img.tileCount; ++i) {
        EXPECT_FALSE(img.tiles[i]) << i;
        EXPECT_EQ(img.tileColors[i], want);
        EXPECT_GT(img.editCounts[size_t(i)], 0u);
    }
    EXPECT_EQ(img.PixelGet(5, 199), want);
    // Short of the edge, the edge row's tiles are covered in part and need pixels.
    CImageTile32 part(384, 200);
    ASSERT_TRUE(part.Fill(&info, 0, 0, 384, 199));
    for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(part.tiles[3 + c]) << c;
        EXPECT_EQ(part.PixelGet(c * 128 + 5, 198), want);
        EXPECT_EQ(part.PixelGet(c * 128 + 5, 199).Word(), 0u);
    }
}

namespace {

template <class TImage> void LargeFillMatchesTheRowRoad(int side)
{
    using P = typename TImage::P;
    std::mt19937 rng(11u + unsigned(TImage::kDepth));
    TImage img(side, side);
    for (int r = 0; r < img.rows; ++r)
        for (int c = 0; c < img.cols; ++c)
            if (rng() % 2) {
                auto* t = img.AllocTile(c, r);
                ASSERT_TRUE(t);
                for (int ty = 0; ty < TImage::kTile; ++ty)
                    t->PixelSetNC(int(rng() % TImage::kTile), ty, RandomPixel<P>(rng));
            }
    for (TBltType type : {kBltCopy, kBltNormalDA}) {
        CBltInfo<P> info(type);
        info.color = RandomPixel<P>(rng);
        // Past the streaming size, from an odd offset so that partly covered tiles take the row road.
        const int x = 3, y = 5, w = side - 3, h = side - 5;
        ASSERT_GE(int64_t(w) * h * int64_t(sizeof(P)), kFillStreamBytes);
        TImage ref(img);
        ReferenceFill(ref, info, x, y, w, h);
        ASSERT_TRUE(img.Fill(&info, x, y, w, h));
        for (int i = 0; i < img.tileCount; ++i)
            ASSERT_EQ(TileBytes(img, i), TileBytes(ref, i)) << "type " << int(type) << " tile " << i;
    }
}

} // namespace

// Fills far larger than the caches store whole tiles around them where the kernel just stores the colour:
// the same bytes as the row road, at every SIMD level.
TEST(CImageTileFill, LargeFillsGiveTheRowRoadsBytes)
{
    for (TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
        CSimdLevelForTests scope(level);
        LargeFillMatchesTheRowRoad<CImageTile32>(2100);
        LargeFillMatchesTheRowRoad<CImageTile64>(1500);
    }
}
