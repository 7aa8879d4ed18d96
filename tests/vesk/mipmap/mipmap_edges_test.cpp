// The right and bottom edges of every pyramid path: a level pixel is the 2x2 reduction of the image above
// with the pixels outside that image read as 0, whatever an edge tile holds beyond the image, and a
// rectangle update after an edit equals a whole rebuild, on every size (128·n + 1 included).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "vesk/blend/pixel_ops.h"
#include "vesk/mipmap/mipmap.h"
#include "vesk/mipmap/mipmap_parallel.h"
#include "vesk/mipmap/mipmap_reduce.h"
#include "vesk/runtime/future.h"

using namespace vesk;

namespace {

// Transparent pixels compare equal whatever their colour: Optimize stores them in their clean form, and
// no reduction weighs the colour of a transparent pixel.
template <class P> bool Same(const P& a, const P& b)
{
    if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>)
        if (a.a == 0 && b.a == 0) return true;
    return std::memcmp(&a, &b, sizeof(P)) == 0;
}

template <class P> P Random(std::mt19937& rng)
{
    if constexpr (std::is_same_v<P, TBpp1>)
        return TBpp1(uint8_t(rng() & 1));
    else if constexpr (std::is_same_v<P, TBpp32>) {
        const uint8_t alpha[] = {0, 255, 255, uint8_t(rng())};
        return TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), alpha[rng() % 4]);
    } else if constexpr (std::is_same_v<P, TBpp64>) {
        const uint16_t alpha[] = {0, 65535, 65535, uint16_t(rng())};
        return TBpp64(uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), alpha[rng() % 4]);
    } else
        return P(rng());
}

// A uniform value as tiles keep it: a transparent colour is stored as 0. The paths fill a uniform value
// unchanged, which is what reducing four copies gives except for a transparent colour and, under the
// pixel-exact 64-bit rule, for alphas below full; such values get full alpha here.
template <class P> P Uniform(std::mt19937& rng)
{
    P v = Random<P>(rng);
    if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>)
        if (v.a == 0) return P{};
    if constexpr (std::is_same_v<P, TBpp64>) v.a = 65535;
    return v;
}

// Every bit set: a visible colour on every depth.
template <class P> P Full()
{
    P v{};
    std::memset(static_cast<void*>(&v), 0xff, sizeof(P));
    if constexpr (std::is_same_v<P, TBpp1>) v = TBpp1(1);
    return v;
}

// The rule of one 2x2 block: the kernels' rule for the block rebuilds, the image classes' average for the
// pixel-exact ones. They differ only for 64-bit blocks of four equal alphas below full.
enum TRule { kKernel, kExact };

template <class P> auto Reduce(const P* p, TRule rule)
{
    if constexpr (std::is_same_v<P, TBpp1>) {
        const int n = (p[0].v & 1) + (p[1].v & 1) + (p[2].v & 1) + (p[3].v & 1);
        return TBpp8(n == 4 ? 255 : 64 * n);
    } else if constexpr (std::is_same_v<P, TBpp64>) {
        return rule == kKernel ? CMipmapBoost::Reduce(p[0], p[1], p[2], p[3]) : PixelGetAverage2x2(p, 2);
    } else
        return PixelGetAverage2x2(p, 2);
}

// The naive pyramid: level k from the reference level above, outside pixels 0, sizes from the pyramid.
template <class TPyramid> auto NaiveLevels(const TPyramid& pyramid, TRule rule)
{
    using PS = typename std::remove_cv_t<std::remove_pointer_t<decltype(pyramid.source)>>::P;
    using PL = typename std::remove_pointer_t<std::decay_t<decltype(pyramid.levels[0])>>::P;
    const auto& src = *pyramid.source;
    std::vector<std::vector<PL>> levels(10);
    for (int k = 0; k < 10; ++k) {
        const int aw = k == 0 ? src.width : pyramid.levels[k - 1]->width;
        const int ah = k == 0 ? src.height : pyramid.levels[k - 1]->height;
        const int lw = pyramid.levels[k]->width, lh = pyramid.levels[k]->height;
        levels[k].resize(size_t(lw) * lh);
        for (int y = 0; y < lh; ++y)
            for (int x = 0; x < lw; ++x) {
                const auto at = [&](int sx, int sy) {
                    if (sx >= aw || sy >= ah) return decltype(src.PixelGet(0, 0)){};
                    if (k == 0) return src.PixelGet(sx, sy);
                    if constexpr (std::is_same_v<PS, PL>) return levels[k - 1][size_t(sy) * aw + sx];
                    return decltype(src.PixelGet(0, 0)){};
                };
                if constexpr (std::is_same_v<PS, PL>) {
                    const PL block[4] = {at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1),
                                         at(2 * x + 1, 2 * y + 1)};
                    levels[k][size_t(y) * lw + x] = Reduce(block, rule);
                } else if (k == 0) {
                    const PS block[4] = {at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1),
                                         at(2 * x + 1, 2 * y + 1)};
                    levels[k][size_t(y) * lw + x] = Reduce(block, rule);
                } else {
                    PL block[4]{};
                    for (int i = 0; i < 4; ++i) {
                        const int sx = 2 * x + (i & 1), sy = 2 * y + (i >> 1);
                        if (sx < aw && sy < ah) block[i] = levels[k - 1][size_t(sy) * aw + sx];
                    }
                    levels[k][size_t(y) * lw + x] = Reduce(block, rule);
                }
            }
    }
    return levels;
}

template <class TPyramid> void ExpectNaive(const TPyramid& pyramid, TRule rule)
{
    const auto want = NaiveLevels(pyramid, rule);
    for (int k = 0; k < 10; ++k) {
        const auto& level = *pyramid.levels[k];
        for (int y = 0; y < level.height; ++y)
            for (int x = 0; x < level.width; ++x)
                ASSERT_TRUE(Same(level.PixelGet(x, y), want[k][size_t(y) * level.width + x]))
                    << "level " << k << " at " << x << "," << y << " got "
                    << testing::PrintToString(level.PixelGet(x, y)) << " want "
                    << testing::PrintToString(want[k][size_t(y) * level.width + x]) << " above "
                    << (k ? testing::PrintToString(pyramid.levels[k - 1]->PixelGet(2 * x, 2 * y)) +
                                testing::PrintToString(pyramid.levels[k - 1]->PixelGet(2 * x + 1, 2 * y)) +
                                testing::PrintToString(pyramid.levels[k - 1]->PixelGet(2 * x, 2 * y + 1)) +
                                testing::PrintToString(pyramid.levels[k - 1]->PixelGet(2 * x + 1, 2 * y + 1))
                          : std::string());
    }
}

// No level tile is allocated while every pixel it shows is 0.
template <class TPyramid> void ExpectNoZeroTiles(const TPyramid& pyramid)
{
    for (int k = 0; k < 10; ++k) {
        const auto& level = *pyramid.levels[k];
        for (int r = 0; r < level.rows; ++r)
            for (int c = 0; c < level.cols; ++c) {
                typename std::decay_t<decltype(level)>::P u{};
                if (!level.GetTile(c, r, &u)) continue;
                bool zero = true;
                for (int y = 128 * r; y < std::min(level.height, 128 * r + 128) && zero; ++y)
                    for (int x = 128 * c; x < std::min(level.width, 128 * c + 128) && zero; ++x)
                        zero = Same(level.PixelGet(x, y), decltype(u){});
                ASSERT_FALSE(zero) << "all-zero level tile " << c << "," << r << " of level " << k;
            }
    }
}

template <class TPyramid> using TRun = std::function<void(TPyramid&, int, int, int, int)>;

template <class TPyramid> void RunParallel(TPyramid& p, int x, int y, int w, int h, bool async)
{
    auto f = CMipmapBoost::UpdateParallelCommon(p, x, y, w, h, async);
    FutureBlocker::Wait(f);
    ASSERT_TRUE(f.Result().HasValue());
    ASSERT_TRUE(f.Result().Value());
}

// A rectangle path and its whole rebuild: the whole rectangle for the rectangle paths, UpdateAll for the
// pixel-exact whole rebuild.
template <class TPyramid> struct TPath
{
    std::string name;
    TRule rule;
    TRun<TPyramid> update;
};

template <class TPyramid> std::vector<TPath<TPyramid>> Paths()
{
    std::vector<TPath<TPyramid>> paths = {
        {"boost", kKernel,
         [](TPyramid& p, int x, int y, int w, int h) { CMipmapBoost::Update(p, x, y, w, h); }},
        {"sync", kKernel, [](TPyramid& p, int x, int y, int w, int h) { RunParallel(p, x, y, w, h, false); }},
        {"async", kKernel, [](TPyramid& p, int x, int y, int w, int h) { RunParallel(p, x, y, w, h, true); }},
    };
    if constexpr (std::is_same_v<TPyramid, CMipmapTile8> || std::is_same_v<TPyramid, CMipmapTile16>)
        paths.push_back(
            {"exact", kExact, [](TPyramid& p, int x, int y, int w, int h) { p.Update(x, y, w, h, 10); }});
    return paths;
}

template <class TImage> void Put(TImage& image, int x, int y, const typename TImage::P& v)
{
    auto* tile = image.AllocTile(x >> 7, y >> 7);
    ASSERT_NE(tile, nullptr);
    tile->PixelSetNC(x & 127, y & 127, v);
}

// Sparse random content: per tile absent 0, uniform, noisy (the part beyond the image included) or a few
// dots; edge tiles beyond the image always hold colour, which no path may read.
template <class TImage> void MakeSource(TImage& image, std::mt19937& rng)
{
    using P = typename TImage::P;
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            const int kind = int(rng() % 4);
            if (kind == 1) image.SetTileColor(c, r, Uniform<P>(rng));
            if (kind == 0 || kind == 1) continue;
            auto* t = image.AllocTile(c, r);
            ASSERT_NE(t, nullptr);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    const bool outside = 128 * c + x >= image.width || 128 * r + y >= image.height;
                    if (kind == 2 || outside || rng() % 64 == 0)
                        t->PixelSetNC(x, y, outside ? Full<P>() : Random<P>(rng));
                }
        }
}

// One random edit, returned as the rectangle it touched: dots, a patch of colour or of zeros, a tile made
// uniform (zero or not), often at the right and bottom edges.
template <class TImage> NRECT Edit(TImage& image, std::mt19937& rng)
{
    using P = typename TImage::P;
    const auto pick = [&](int size) {
        return rng() % 2 ? size - 1 - int(rng() % std::min(size, 6)) : int(rng() % size);
    };
    const int kind = int(rng() % 4);
    if (kind == 3) {
        const int c = pick(image.width) / 128, r = pick(image.height) / 128;
        image.SetTileColor(c, r, rng() % 2 ? P{} : Uniform<P>(rng));
        return NRECT(128 * c, 128 * r, 128, 128);
    }
    const int x = pick(image.width), y = pick(image.height);
    const int w = 1 + int(rng() % 9), h = 1 + int(rng() % 9);
    for (int yy = y; yy < std::min(image.height, y + h); ++yy)
        for (int xx = x; xx < std::min(image.width, x + w); ++xx)
            Put(image, xx, yy, kind == 0 ? P{} : Random<P>(rng));
    return NRECT(x, y, w, h);
}

template <class TPyramid, class TImage> void CheckSize(int width, int height, uint32_t seed)
{
    using P = typename TImage::P;
    for (const auto& path : Paths<TPyramid>()) {
        SCOPED_TRACE(testing::Message() << path.name << " depth " << sizeof(P) << " size " << width << "x"
                                        << height << " seed " << seed);
        std::mt19937 rng(seed);
        TImage src(width, height);
        MakeSource(src, rng);
        TPyramid p;
        p.source = &src;
        ASSERT_TRUE(p.Resize());
        path.update(p, 0, 0, width, height);
        ASSERT_NO_FATAL_FAILURE(ExpectNaive(p, path.rule));
        for (int round = 0; round < 10; ++round) {
            const NRECT r = Edit(src, rng);
            if (round % 3 == 2) src.Optimize();
            path.update(p, r.x, r.y, r.width, r.height);
            ASSERT_NO_FATAL_FAILURE(ExpectNaive(p, path.rule)) << "before optimize";
            if (round % 4 == 3) p.Optimize(0, 0, width, height);
            SCOPED_TRACE(testing::Message() << "round " << round << " rect " << r.x << "," << r.y << " "
                                            << r.width << "x" << r.height);
            ASSERT_NO_FATAL_FAILURE(ExpectNaive(p, path.rule));
        }
        // Everything erased: the update leaves no level tile holding only zeros.
        src.Fill(P{});
        path.update(p, 0, 0, width, height);
        ASSERT_NO_FATAL_FAILURE(ExpectNaive(p, path.rule));
        ASSERT_NO_FATAL_FAILURE(ExpectNoZeroTiles(p));
    }
    // The pixel-exact whole rebuild of the same source.
    std::mt19937 rng(seed);
    TImage src(width, height);
    MakeSource(src, rng);
    TPyramid p;
    p.source = &src;
    ASSERT_TRUE(p.Resize());
    ASSERT_TRUE(p.UpdateAll());
    SCOPED_TRACE(testing::Message() << "UpdateAll depth " << sizeof(P) << " size " << width << "x" << height);
    ExpectNaive(p, kExact);
}

const int kSizes[][2] = {{129, 131}, {131, 129}, {257, 385}, {385, 130}, {1, 1}, {3, 2}, {2, 257}};

template <class TPyramid, class TImage> void CheckEverySize(uint32_t seed)
{
    for (const auto& size : kSizes) {
        CheckSize<TPyramid, TImage>(size[0], size[1], ++seed);
        if (testing::Test::HasFatalFailure()) return;
    }
}

} // namespace

TEST(MipmapEdges, EveryPathMatchesNaiveReductionAfterRandomEdits8)
{
    CheckEverySize<CMipmapTile8, CImageTile8>(100);
}

TEST(MipmapEdges, EveryPathMatchesNaiveReductionAfterRandomEdits16)
{
    CheckEverySize<CMipmapTile16, CImageTile16>(200);
}

TEST(MipmapEdges, EveryPathMatchesNaiveReductionAfterRandomEdits32)
{
    CheckEverySize<CMipmapTile32, CImageTile32>(300);
}

TEST(MipmapEdges, EveryPathMatchesNaiveReductionAfterRandomEdits64)
{
    CheckEverySize<CMipmapTile64, CImageTile64>(400);
}

namespace {

template <class TPyramid, class TImage> void CheckWholeBlockRebuild(int width, int height, uint32_t seed)
{
    SCOPED_TRACE(testing::Message() << "depth " << TImage::kDepth << " size " << width << "x" << height);
    std::mt19937 rng(seed);
    TImage src(width, height);
    MakeSource(src, rng);
    TPyramid p;
    p.source = &src;
    CMipmapBoost::Update(p);
    ASSERT_NO_FATAL_FAILURE(ExpectNaive(p, kKernel));
    TPyramid q;
    q.source = &src;
    ASSERT_TRUE(q.Resize());
    ASSERT_TRUE(q.UpdateAll());
    ExpectNaive(q, kExact);
}

} // namespace

TEST(MipmapEdges, WholeBlockRebuildsMatchNaiveReduction)
{
    uint32_t seed = 500;
    for (const auto& size : kSizes) {
        CheckWholeBlockRebuild<CMipmapTile8, CImageTile8>(size[0], size[1], ++seed);
        CheckWholeBlockRebuild<CMipmapTile1, CImageTile1>(size[0], size[1], ++seed);
        if (HasFatalFailure()) return;
    }
}

// The cases of the report: a 1000 x 700 flat fill shows no colour in level-1 row 175, whose block lies
// wholly below level 0; a 129 x 131 image painted and then erased keeps no pixel and no tile.
template <class TPyramid, class TImage> void CheckReportedCases()
{
    using P = typename TImage::P;
    for (const auto& path : Paths<TPyramid>()) {
        SCOPED_TRACE(testing::Message() << path.name << " depth " << sizeof(P));
        TImage tall(1000, 700);
        tall.Fill(Full<P>());
        TPyramid p;
        p.source = &tall;
        ASSERT_TRUE(p.Resize());
        path.update(p, 0, 0, 1000, 700);
        ASSERT_EQ(p.levels[1]->height, 176);
        EXPECT_TRUE(Same(p.levels[1]->PixelGet(10, 175), P{}));
        EXPECT_TRUE(Same(p.levels[1]->PixelGet(10, 174), Full<P>()));

        TImage odd(129, 131);
        odd.Fill(Full<P>());
        TPyramid q;
        q.source = &odd;
        ASSERT_TRUE(q.Resize());
        path.update(q, 0, 0, 129, 131);
        odd.Fill(P{});
        path.update(q, 0, 0, 129, 131);
        for (int k = 6; k < 10; ++k)
            EXPECT_TRUE(Same(q.levels[k]->PixelGet(k == 6 ? 1 : 0, 0), P{})) << "level " << k;
        EXPECT_EQ(q.Size(), 0);
    }
}

TEST(MipmapEdges, ReportedCases)
{
    CheckReportedCases<CMipmapTile8, CImageTile8>();
    CheckReportedCases<CMipmapTile16, CImageTile16>();
    CheckReportedCases<CMipmapTile32, CImageTile32>();
    CheckReportedCases<CMipmapTile64, CImageTile64>();
}
