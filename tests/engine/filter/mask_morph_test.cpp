/*
 * Checks growing and shrinking of 8-bit and one-bit masks with square, cross and disc footprints.
 * A seeded random plane is turned into tiles, changed in place through Apply and read back with
 * FromTiles, then compared with Expected, which picks a footprint and runs the brute-force
 * Reference. Further tests cover worked examples, thread counts, empty masks, cancelling, flat
 * images and single-tile jobs. The thread limit and the progress clock are shared state, which the
 * MaskMorph fixture puts back after each test.
 */
#include "engine/filter/mask_morph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/filter/morph_round.h"
#include "vesk/raster/extend_round.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

struct TPlane
{
    int w = 0, h = 0;
    std::vector<uint8_t> v;
    uint8_t At(int x, int y) const { return v[size_t(y) * w + x]; }
    bool operator==(const TPlane&) const = default;
};

// A sparse mask of soft-edged blobs on zero, with one fully covered tile (so that uniform full tiles
// appear) when the plane is large enough. full = 1 makes a one-bit mask (blob cores only).
TPlane RandomMask(int w, int h, uint32_t seed, uint8_t full)
{
    TPlane p{w, h, std::vector<uint8_t>(size_t(w) * h, 0)};
    std::mt19937 rng(seed);
    // Blobs fall off linearly outside their core: with core 5 and edge 4, a distance of 7 gives 1
    // - 2 / 4 = 0.5, stored as 128, or as 1 in a one-bit mask. Overlapping blobs keep the larger
    // value.
    for (int b = 0; b < 6; ++b) {
        const double cx = rng() % w, cy = rng() % h, core = 2 + rng() % 12, edge = 1 + rng() % 6;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                double a = d <= core ? 1.0 : (d >= core + edge ? 0.0 : 1.0 - (d - core) / edge);
                uint8_t v = full == 1 ? uint8_t(a >= 0.5) : uint8_t(std::lround(a * 255));
                uint8_t& o = p.v[size_t(y) * w + x];
                o = std::max(o, v);
            }
    }
    // This is exactly tile (1, 1), so only planes of at least 256 x 256 get it.
    if (w >= 256 && h >= 256)
        for (int y = 128; y < 256; ++y)
            for (int x = 128; x < 256; ++x)
                p.v[size_t(y) * w + x] = full;
    for (int i = 0; i < 8; ++i) // lone pixels
        p.v[size_t(rng() % h) * w + rng() % w] = full;
    return p;
}

template <class TImage> TImage ToTiles(const TPlane& p)
{
    // Zeros are not written, so areas without content get no pixels of their own.
    TImage t(p.w, p.h);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (p.At(x, y)) t.PixelSet(x, y, typename TImage::P(p.At(x, y)));
    t.Optimize();
    return t;
}

template <class TImage> TPlane FromTiles(const TImage& t)
{
    TPlane p{t.width, t.height, std::vector<uint8_t>(size_t(t.width) * t.height)};
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            const auto v = t.PixelGet(x, y);
            if constexpr (std::is_same_v<TImage, CImageTile1>)
                p.v[size_t(y) * t.width + x] = uint8_t(v.v & 1);
            else
                p.v[size_t(y) * t.width + x] = v;
        }
    return p;
}

// Brute force over a footprint of rows dy = -R ... R with half widths half[dy + R]: the largest or smallest
// value of the footprint around each pixel. outsideClear: a footprint reaching outside gives 0 (only for
// the minimum); otherwise outside positions take no part. Row ranges are answered from a sparse table.
TPlane Reference(const TPlane& src, const std::vector<int>& half, bool maximum, bool outsideClear)
{
    // half has 2 * R + 1 entries, so the integer division gives R, and half[R] belongs to the
    // centre row.
    const int w = src.w, h = src.h, R = int(half.size() / 2);
    auto op = [&](uint8_t a, uint8_t b) { return maximum ? std::max(a, b) : std::min(a, b); };
    std::vector<std::vector<std::vector<uint8_t>>> table{size_t(h)}; // [row][level][x]
    for (int y = 0; y < h; ++y) {
        table[size_t(y)].push_back(
            std::vector<uint8_t>(src.v.begin() + size_t(y) * w, src.v.begin() + size_t(y + 1) * w));
        // Entry x of level l covers the 2^l pixels from x on, built from two halves of the level
        // below. prev refers into table[y], so next is finished before push_back can move the
        // storage.
        for (int l = 1; (1 << l) <= w; ++l) {
            const auto& prev = table[size_t(y)].back();
            std::vector<uint8_t> next(size_t(w - (1 << l) + 1));
            for (size_t x = 0; x < next.size(); ++x)
                next[x] = op(prev[x], prev[x + (size_t(1) << (l - 1))]);
            table[size_t(y)].push_back(std::move(next));
        }
    }
    // Takes the largest power of two that fits and lets two such runs overlap: for a = 3, b = 9
    // these are 3 to 6 and 6 to 9. Counting pixel 6 twice does no harm to a minimum or maximum. It
    // needs a <= b, which holds because the centre pixel is always in the range.
    auto query = [&](int y, int a, int b) {
        int l = 0;
        while ((2 << l) <= b - a + 1)
            ++l;
        const auto& t = table[size_t(y)][size_t(l)];
        return op(t[size_t(a)], t[size_t(b - (1 << l) + 1)]);
    };
    TPlane out{w, h, std::vector<uint8_t>(size_t(w) * h)};
    // The extreme cannot go past full (1 on one-bit planes) or 0.
    const uint8_t stop = maximum ? (*std::max_element(src.v.begin(), src.v.end()) <= 1 ? 1 : 255) : 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The start value is neutral for the operation. Row dy = 0 is always inside the image,
            // so at least one real value replaces or confirms it.
            uint8_t best = maximum ? 0 : 255;
            // Footprint rows above or below the image hold only outside positions.
            const int dy0 = std::max(-R, -y), dy1 = std::min(R, h - 1 - y);
            bool clear = outsideClear && (dy0 > -R || dy1 < R);
            // Leaving early at 0 in a minimum cannot miss a clear, since a clear gives 0 as well.
            for (int dy = dy0; dy <= dy1 && !clear && best != stop; ++dy) {
                const int hw = half[size_t(dy + R)];
                const int a = x - hw, b = x + hw;
                if ((a < 0 || b >= w) && outsideClear) clear = true;
                best = op(best, query(y + dy, std::max(a, 0), std::min(b, w - 1)));
            }
            out.v[size_t(y) * w + x] = clear ? 0 : best;
        }
    return out;
}

std::vector<int> SquareHalf(int r)
{
    return std::vector<int>(size_t(2 * r + 1), r);
}
std::vector<int> CrossHalf(int r)
{
    // For r = 2 this gives 0, 0, 2, 0, 0: a column one pixel wide and a full row through the
    // centre.
    std::vector<int> half(size_t(2 * r + 1), 0);
    half[size_t(r)] = r;
    return half;
}

// A clock that moves a second per reading, so that every progress report reaches the callback.
std::atomic<uint64_t> gClock{0};
uint64_t FastClock()
{
    // Returns the value after the addition. The counter is atomic because workers may report
    // progress at the same time.
    return gClock += 1000;
}
std::atomic<int> gReports{0};
// Returning false asks the operation to stop; the count shows that the callback was reached at
// all.
bool Refuse(CCallbackInfo)
{
    ++gReports;
    return false;
}

// Without the restore, a thread limit or the fast clock set by one test would carry over into the
// next. TearDown also runs after a fatal failure in the test body.
class MaskMorph : public ::testing::Test
{
protected:
    void SetUp() override { threads = NMaxThread(); }
    void TearDown() override
    {
        NSetMaxThread(threads);
        CCallbackInfo::SetClock(nullptr);
    }
    int threads = 0;
};

// The order must match the names array in Name, which is indexed by the enum value.
enum class Op { Extend, Shrink, Shrink2, Cross, ExtendRound, ShrinkRound };
const char* Name(Op op)
{
    static const char* names[] = {"Extend", "Shrink", "Shrink2", "ExtendCross", "ExtendRound", "ShrinkRound"};
    return names[int(op)];
}

template <class TImage> bool Apply(Op op, TImage* image, int r, TProgressCallback cb = nullptr)
{
    switch (op) {
    case Op::Extend:
        return Extend(image, r, cb);
    case Op::Shrink:
        return Shrink(image, r, cb);
    case Op::Shrink2:
        return Shrink2(image, r, cb);
    case Op::Cross:
        return ExtendCross(image, r, cb);
    case Op::ExtendRound:
        return ExtendRound(image, r, cb);
    case Op::ShrinkRound:
        return ShrinkRound(image, r, 1, cb);
    }
    return false;
}

TPlane Expected(Op op, const TPlane& src, int r)
{
    // Radius 0 and negative radii must leave the mask as it was.
    if (r <= 0) return src;
    switch (op) {
    case Op::Extend:
        return Reference(src, SquareHalf(r), true, false);
    // Shrink counts everything outside the image as empty, so it eats in from the edges. Shrink2
    // ignores outside positions, so content touching an edge stays there.
    case Op::Shrink:
        return Reference(src, SquareHalf(r), false, true);
    case Op::Shrink2:
        return Reference(src, SquareHalf(r), false, false);
    case Op::Cross:
        return Reference(src, CrossHalf(r), true, false);
    case Op::ExtendRound:
        // The disc shape comes from the library here, so this comparison cannot catch a wrong
        // disc. WorkedExamples checks the shape against written-out widths.
        return Reference(src, NCircleHalfWidths(r), true, false);
    case Op::ShrinkRound:
        return Reference(src, NCircleHalfWidths(r), false, true);
    }
    return src;
}

template <class TImage> void CheckAgainstReference(uint8_t full, bool round)
{
    // 127 and 128 lie on both sides of the tile step, 200 reaches past a neighbouring tile and 600
    // is larger than the whole plane.
    const int radii[] = {0, 1, 2, 7, 127, 128, 200, 600, -3};
    const std::vector<Op> ops = round ? std::vector<Op>{Op::ExtendRound, Op::ShrinkRound}
                                      : std::vector<Op>{Op::Extend, Op::Shrink, Op::Shrink2, Op::Cross};
    for (const Op op : ops) {
        // Sizes that are not whole tiles; the round kernels walk a smaller plane.
        const TPlane src = round ? RandomMask(150, 140, 7, full) : RandomMask(300, 270, 3, full);
        for (const int r : radii) {
            TImage image = ToTiles<TImage>(src);
            ASSERT_TRUE(Apply(op, &image, r)) << Name(op) << " r " << r;
            EXPECT_EQ(FromTiles(image), Expected(op, src, r)) << Name(op) << " r " << r;
        }
    }
}

} // namespace

TEST_F(MaskMorph, SquareEqualsBruteForce8)
{
    CheckAgainstReference<CImageTile8>(255, false);
}

TEST_F(MaskMorph, SquareEqualsBruteForce1)
{
    CheckAgainstReference<CImageTile1>(1, false);
}

TEST_F(MaskMorph, RoundEqualsBruteForce8)
{
    CheckAgainstReference<CImageTile8>(255, true);
}

TEST_F(MaskMorph, RoundEqualsBruteForce1)
{
    CheckAgainstReference<CImageTile1>(1, true);
}

TEST_F(MaskMorph, OneAndSixteenWorkersAgree)
{
    const TPlane src = RandomMask(700, 650, 11, 255);
    const Op ops[] = {Op::Extend, Op::Shrink, Op::Shrink2, Op::Cross, Op::ExtendRound, Op::ShrinkRound};
    for (const Op op : ops)
        for (const int r : {1, 7, 128, 200}) {
            // Large discs are slow to walk on planes this size; the small ones cover the bands.
            if ((op == Op::ExtendRound || op == Op::ShrinkRound) && r > 7) continue;
            CImageTile8 a = ToTiles<CImageTile8>(src), b = ToTiles<CImageTile8>(src);
            // Compares two runs of the library only; the values themselves are checked against
            // brute force in the tests above.
            NSetMaxThread(1);
            ASSERT_TRUE(Apply(op, &a, r));
            NSetMaxThread(16);
            ASSERT_TRUE(Apply(op, &b, r));
            EXPECT_EQ(FromTiles(a), FromTiles(b)) << Name(op) << " r " << r;
        }
}

TEST_F(MaskMorph, WorkedExamples)
{
    // One full pixel: a 5 x 5 block (square), the 13- and 29-pixel discs.
    auto single = [] {
        CImageTile8 t(40, 40);
        t.PixelSet(20, 20, 255);
        return t;
    };
    {
        CImageTile8 t = single();
        ASSERT_TRUE(Extend(&t, 2));
        const TPlane p = FromTiles(t);
        EXPECT_EQ(std::count(p.v.begin(), p.v.end(), 255), 25);
        EXPECT_EQ(p.At(18, 18), 255);
        EXPECT_EQ(p.At(22, 22), 255);
    }
    const struct
    {
        int r;
        std::vector<int> half;
        int pixels;
    } discs[] = {{2, {0, 1, 2, 1, 0}, 13}, {3, {0, 2, 2, 3, 2, 2, 0}, 29}};
    // The widths add up to the pixel counts: 1 + 3 + 5 + 3 + 1 = 13 and 1 + 5 + 5 + 7 + 5 + 5 + 1
    // = 29. Each row is checked at its last covered pixel and the one beyond it, on both sides.
    for (const auto& d : discs) {
        CImageTile8 t = single();
        ASSERT_TRUE(ExtendRound(&t, d.r));
        const TPlane p = FromTiles(t);
        EXPECT_EQ(std::count(p.v.begin(), p.v.end(), 255), d.pixels);
        for (int dy = -d.r; dy <= d.r; ++dy) {
            const int w = d.half[size_t(dy + d.r)];
            EXPECT_EQ(p.At(20 - w, 20 + dy), 255);
            EXPECT_EQ(p.At(20 - w - 1, 20 + dy), 0);
            EXPECT_EQ(p.At(20 + w, 20 + dy), 255);
            EXPECT_EQ(p.At(20 + w + 1, 20 + dy), 0);
        }
    }
    {
        // A filled 10 x 10 square shrunk by a disc of 2 keeps the 6 x 6 square at its centre.
        CImageTile1 t(30, 30);
        for (int y = 5; y < 15; ++y)
            for (int x = 5; x < 15; ++x)
                t.PixelSet(x, y, TBpp1(1));
        // The square covers 5 to 14, so centres from 7 to 12 keep the disc inside. At x = 6 the
        // disc reaches x = 4, which is empty.
        ASSERT_TRUE(ShrinkRound(&t, 2));
        const TPlane p = FromTiles(t);
        EXPECT_EQ(std::count(p.v.begin(), p.v.end(), 1), 36);
        EXPECT_EQ(p.At(7, 7), 1);
        EXPECT_EQ(p.At(12, 12), 1);
        EXPECT_EQ(p.At(6, 7), 0);
    }
    {
        // 8 bits: 100 inside a disc whose smallest value is 40 becomes 40.
        CImageTile8 t(20, 20);
        t.Fill(TBpp8(100));
        t.PixelSet(10, 12, 40);
        ASSERT_TRUE(ShrinkRound(&t, 2));
        // The 40 lies two rows below (10, 10), at the tip of the disc. From (10, 9) it is three
        // rows away and out of reach.
        EXPECT_EQ(t.PixelGet(10, 10), 40);
        EXPECT_EQ(t.PixelGet(10, 9), 100);
    }
    {
        // A one-bit pixel grows into a 3 x 3 block, the corner pixel into a 2 x 2 block.
        CImageTile1 t(200, 150);
        t.PixelSet(50, 60, TBpp1(1));
        t.PixelSet(0, 0, TBpp1(1));
        ASSERT_TRUE(Extend(&t, 1));
        const TPlane p = FromTiles(t);
        EXPECT_EQ(std::count(p.v.begin(), p.v.end(), 1), 9 + 4);
        EXPECT_EQ(p.At(49, 59) + p.At(51, 61) + p.At(1, 1), 3);
    }
    {
        // A uniformly full mask: Shrink clears a frame of r along the edges (also the last partial
        // tile's), Shrink2 keeps it, and neither visits a pixel of the inner tiles.
        for (const bool edges : {true, false}) {
            CImageTile8 t(300, 290);
            t.Fill(TBpp8(255));
            ASSERT_TRUE(edges ? Shrink(&t, 3) : Shrink2(&t, 3));
            const TPlane p = FromTiles(t);
            for (int y = 0; y < p.h; ++y)
                for (int x = 0; x < p.w; ++x) {
                    // For r = 3 the frame takes columns 0 to 2 and 297 to 299, and rows 0 to 2 and
                    // 287 to 289.
                    const bool frame = x < 3 || y < 3 || x >= p.w - 3 || y >= p.h - 3;
                    ASSERT_EQ(p.At(x, y), edges && frame ? 0 : 255) << x << "," << y;
                }
            // The inner tile must still be a plain colour without pixels of its own.
            EXPECT_EQ(t.GetTile(1, 1, nullptr), nullptr);
        }
    }
}

TEST_F(MaskMorph, EmptyStaysEmptyWithoutTiles)
{
    for (const Op op : {Op::Extend, Op::Shrink, Op::Shrink2, Op::Cross, Op::ExtendRound, Op::ShrinkRound})
        for (const int r : {5, 300}) {
            CImageTile8 t(400, 300);
            ASSERT_TRUE(Apply(op, &t, r));
            // An empty result has to be an absent tile, neither an allocated one full of zeros nor
            // a coloured one.
            EXPECT_TRUE(GetAllocatedTileRects(t).empty()) << Name(op) << " r " << r;
            EXPECT_FALSE(t.SomeTileColored());
        }
}

TEST_F(MaskMorph, CancelLeavesImageAndCountsAlone)
{
    // With the fast clock a progress report is due at every reading, so the refusal arrives
    // however quick the work is.
    CCallbackInfo::SetClock(&FastClock);
    const TPlane src = RandomMask(300, 270, 5, 255);
    for (const Op op : {Op::Extend, Op::Shrink, Op::Shrink2, Op::Cross, Op::ExtendRound, Op::ShrinkRound}) {
        CImageTile8 t = ToTiles<CImageTile8>(src);
        const std::vector<uint64_t> counts = t.editCounts;
        gReports = 0;
        EXPECT_FALSE(Apply(op, &t, 9, &Refuse)) << Name(op);
        // At least one report proves that the callback stopped the work and not some other
        // failure. Workers may add more before they notice.
        EXPECT_GE(gReports.load(), 1) << Name(op);
        // A cancelled run must not leave partial results, so nothing may reach the image before
        // the work has finished.
        EXPECT_EQ(FromTiles(t), src) << Name(op);
        EXPECT_EQ(t.editCounts, counts) << Name(op);
    }
}

TEST_F(MaskMorph, FlatFormsEqualTileForms)
{
    const TPlane src = RandomMask(260, 200, 9, 255);
    auto flat = [&] {
        CImage8 f(src.w, src.h);
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x)
                f.PixelSet(x, y, src.At(x, y));
        return f;
    };
    auto plane = [](const CImage8& f) {
        TPlane p{f.Width(), f.Height(), std::vector<uint8_t>(size_t(f.Width()) * f.Height())};
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                p.v[size_t(y) * p.w + x] = f.PixelGet(x, y);
        return p;
    };
    // The tile forms are the yardstick here, as brute force already covers them.
    for (const int r : {1, 6, 40}) {
        CImage8 a = flat(), b = flat();
        CImageTile8 ta = ToTiles<CImageTile8>(src), tb = ToTiles<CImageTile8>(src);
        ASSERT_TRUE(Extend(&a, r));
        ASSERT_TRUE(Extend(&ta, r));
        EXPECT_EQ(plane(a), FromTiles(ta)) << r;
        ASSERT_TRUE(ExtendRound(&b, r));
        ASSERT_TRUE(ExtendRound(&tb, r));
        EXPECT_EQ(plane(b), FromTiles(tb)) << r;
    }
}

TEST_F(MaskMorph, SingleTileJobsMatchThePass)
{
    // Runs the first shrink pass once as a whole and once as a separate job per tile. Jobs read
    // the shared source and each writes its own target tile, so their order does not matter.
    const TPlane src = RandomMask(300, 270, 13, 255);
    const CImageTile8 image = ToTiles<CImageTile8>(src);
    CImageTile8 pass, tiles(image.width, image.height);
    ASSERT_TRUE(ShrinkPass1(&image, &pass, 9, nullptr));
    std::vector<TMorphJob<CImageTile8>> jobs;
    for (int r = 0; r < tiles.rows; ++r)
        for (int c = 0; c < tiles.cols; ++c) {
            // The target tile is allocated before its job is queued. The radius 9 has to match the
            // one given to ShrinkPass1.
            ASSERT_NE(tiles.AllocTile(c, r), nullptr);
            jobs.push_back({1, &image, &tiles, c, r, 9});
        }
    // The pointers are taken only once jobs is complete, because a growing vector would move its
    // elements and leave them dangling.
    std::vector<void*> params;
    for (auto& j : jobs)
        params.push_back(&j);
    NRunInfo info(&CShrinkThread<CImageTile8>::Func);
    NRunTask(&info, params);
    EXPECT_EQ(FromTiles(tiles), FromTiles(pass));
}
