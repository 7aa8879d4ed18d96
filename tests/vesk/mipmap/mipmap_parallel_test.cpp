// The parallel rebuild's own roads: level tiles allocated without a fill and the levels fed tile by tile
// while the source is being written. Each must leave the pyramid exactly as the plain tile walk does, tile
// for tile: the same tiles present, the same uniform values, and every pixel of a present tile equal,
// those beyond the level's edge included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "vesk/mipmap/mipmap.h"
#include "vesk/mipmap/mipmap_parallel.h"
#include "vesk/mipmap/mipmap_reduce.h"
#include "vesk/runtime/future.h"
#include "vesk/runtime/task.h"

// The child process support brings the toolkit in, after the image headers: the child's test runs in the
// build with the toolkit only.
#if __has_include(<QByteArray>)
#include "tests/support/address_space.h"
#include "tests/support/child_process.h"
#define KV_MIPMAP_CHILD_TESTS KV_ADDRESS_SPACE_CAPPABLE
#else
#define KV_MIPMAP_CHILD_TESTS 0
#endif

using namespace vesk;

namespace {

template <class P> P RandomPixel(std::mt19937& rng)
{
    P v{};
    auto* bytes = reinterpret_cast<unsigned char*>(&v);
    for (size_t i = 0; i < sizeof(P); ++i)
        bytes[i] = uint8_t(rng());
    if constexpr (requires { v.a; }) {
        // Transparent, opaque and partial alphas all occur.
        const int pick = int(rng() % 4);
        if (pick == 0) v = P{};
        if (pick == 1) std::memset(reinterpret_cast<unsigned char*>(&v.a), 0xff, sizeof(v.a));
    }
    return v;
}

// Per tile: absent 0, absent uniform, noisy (also beyond the image), flat but present, or a few dots.
template <class TImage> void MakeSource(TImage& image, std::mt19937& rng)
{
    using P = typename TImage::P;
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            const int kind = int(rng() % 5);
            if (kind == 1) image.SetTileColor(c, r, RandomPixel<P>(rng));
            if (kind < 2) continue;
            auto* t = image.AllocTile(c, r);
            ASSERT_NE(t, nullptr);
            const P flat = RandomPixel<P>(rng);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    if (kind == 2)
                        t->PixelSetNC(x, y, RandomPixel<P>(rng));
                    else if (kind == 3)
                        t->PixelSetNC(x, y, flat);
                    else if (rng() % 50 == 0)
                        t->PixelSetNC(x, y, RandomPixel<P>(rng));
                }
        }
}

// Freed tiles go back to the image memory and come out again for the next tiles: filling a batch with
// junk first makes a tile that a road forgets to write show it.
template <class TImage> void LeaveJunk()
{
    TImage junk(128 * 8, 128 * 8);
    for (int r = 0; r < junk.rows; ++r)
        for (int c = 0; c < junk.cols; ++c)
            if (auto* t = junk.AllocTile(c, r))
                for (int y = 0; y < 128; ++y)
                    std::memset(static_cast<void*>(t->PixelAddress(0, y)), 0xa5,
                                128 * sizeof(typename TImage::P));
}

// Stale levels as earlier content leaves them: present tiles of junk and absent tiles of other values.
template <class TPyramid> void MakeStale(TPyramid& p, std::mt19937& rng)
{
    using P = typename std::remove_pointer_t<std::decay_t<decltype(p.levels[0])>>::P;
    for (int k = 0; k < 3; ++k) {
        auto& level = *p.levels[k];
        for (int i = 0; i < level.tileCount; ++i) {
            const int c = i % level.cols, r = i / level.cols;
            if (rng() % 3 == 0) level.SetTileColor(c, r, RandomPixel<P>(rng));
            if (rng() % 5 == 0)
                if (auto* t = level.AllocTile(c, r))
                    t->PixelSetNC(int(rng() % 128), int(rng() % 128), RandomPixel<P>(rng));
        }
    }
}

// "" when both pyramids show the same pixels in every tile, an absent tile showing its uniform value over
// all of it and a present one everything it holds (beyond the level's edge too); otherwise where they
// first differ. Which tiles are present may differ where they show the same pixels: the walks drop some
// all-zero tiles and leave others to Optimize.
template <class TPyramid> std::string TileDiff(const TPyramid& a, const TPyramid& b)
{
    using TLevel = std::remove_pointer_t<std::decay_t<decltype(a.levels[0])>>;
    using P = typename TLevel::P;
    const auto row = [](const TLevel& level, int c, int r, int y, std::vector<P>& out) {
        P uniform{};
        if (const auto* t = level.GetTile(c, r, &uniform))
            std::memcpy(static_cast<void*>(out.data()), t->PixelAddress(0, y), 128 * sizeof(P));
        else
            std::fill(out.begin(), out.end(), uniform);
    };
    std::vector<P> ra(128), rb(128);
    for (int k = 0; k < 10; ++k) {
        const TLevel& la = *a.levels[k];
        const TLevel& lb = *b.levels[k];
        if (la.width != lb.width || la.height != lb.height) return "size of level " + std::to_string(k);
        for (int i = 0; i < la.tileCount; ++i) {
            const int c = i % la.cols, r = i / la.cols;
            for (int y = 0; y < 128; ++y) {
                row(la, c, r, y, ra);
                row(lb, c, r, y, rb);
                if (std::memcmp(ra.data(), rb.data(), 128 * sizeof(P)) != 0)
                    return "level " + std::to_string(k) + " tile " + std::to_string(c) + "," +
                           std::to_string(r) + " row " + std::to_string(y);
            }
        }
    }
    return "";
}

template <class TPyramid>
void RunParallel(TPyramid& p, int x, int y, int w, int h, bool async,
                 std::shared_ptr<const std::vector<uint8_t>> fed = nullptr)
{
    auto f = UpdateParallelGeneric(p, x, y, w, h, async, std::move(fed));
    FutureBlocker::Wait(f);
    ASSERT_TRUE(f.Result().HasValue());
    ASSERT_TRUE(f.Result().Value());
}

// The plain tile walk, level after level, over the tiles each level's rectangle needs.
template <class TPyramid> void RunPlain(TPyramid& p, int x, int y, int w, int h)
{
    NRECT clipped;
    if (!NMipmapClipRect(x, y, w, h, p.source->width, p.source->height, &clipped)) return;
    for (int k = 0; k < 10; ++k) {
        const NRECT tiles = NMipmapStepTiles(clipped, k);
        CMipmapBoost::Update(p.levels[k], k == 0 ? p.source : p.levels[k - 1], &tiles);
    }
}

// Sizes with partial edge tiles, odd sides, a one-pixel image and level grids of many tiles.
const int kSizes[][2] = {{129, 131}, {385, 130}, {1, 1}, {257, 385}, {700, 600}, {1000, 700}, {2, 1100}};

template <class TPyramid, class TImage> void CheckUnfilledLevels(uint32_t seed)
{
    for (const auto& size : kSizes)
        for (bool async : {false, true}) {
            SCOPED_TRACE(testing::Message() << "depth " << TImage::kDepth << " size " << size[0] << "x"
                                            << size[1] << (async ? " async" : " sync"));
            std::mt19937 rng(++seed);
            TImage src(size[0], size[1]);
            ASSERT_NO_FATAL_FAILURE(MakeSource(src, rng));
            TPyramid plain, parallel;
            plain.source = parallel.source = &src;
            ASSERT_TRUE(plain.Resize());
            ASSERT_TRUE(parallel.Resize());
            std::mt19937 stale(seed);
            MakeStale(plain, stale);
            stale.seed(seed);
            MakeStale(parallel, stale);
            LeaveJunk<TImage>();
            RunPlain(plain, 0, 0, src.width, src.height);
            ASSERT_NO_FATAL_FAILURE(RunParallel(parallel, 0, 0, src.width, src.height, async));
            ASSERT_EQ(TileDiff(plain, parallel), "") << "whole";
            // Rectangles over the new content, some erased to 0 and some made uniform.
            for (int round = 0; round < 4; ++round) {
                const int x = int(rng() % uint32_t(src.width)), y = int(rng() % uint32_t(src.height));
                const int w = 1 + int(rng() % 300), h = 1 + int(rng() % 300);
                if (round % 3 == 0)
                    src.SetTileColor(x / 128, y / 128,
                                     round % 2 ? RandomPixel<typename TImage::P>(rng) : typename TImage::P{});
                else if (auto* t = src.AllocTile(x / 128, y / 128))
                    t->PixelSetNC(x % 128, y % 128, RandomPixel<typename TImage::P>(rng));
                LeaveJunk<TImage>();
                RunPlain(plain, x - w / 2, y - h / 2, w, h);
                ASSERT_NO_FATAL_FAILURE(RunParallel(parallel, x - w / 2, y - h / 2, w, h, async));
                ASSERT_EQ(TileDiff(plain, parallel), "") << "round " << round;
            }
        }
}

} // namespace

TEST(MipmapParallel, UnfilledLevelTilesEndAsThePlainWalkLeavesThem)
{
    CheckUnfilledLevels<CMipmapTile8, CImageTile8>(10);
    CheckUnfilledLevels<CMipmapTile16, CImageTile16>(20);
    CheckUnfilledLevels<CMipmapTile32, CImageTile32>(30);
    CheckUnfilledLevels<CMipmapTile64, CImageTile64>(40);
}

namespace {

// A source of one colour (every tile absent with one value): the parallel rebuild shows what the plain walk
// shows, over fresh and stale levels, and a fresh level keeps every tile that lies wholly inside it absent,
// so a picture of one colour costs its pyramid only the edge tiles.
template <class TPyramid, class TImage> void CheckOneColourSource(uint32_t seed)
{
    using P = typename TImage::P;
    std::mt19937 rng(seed);
    for (bool async : {false, true})
        for (bool stale : {false, true}) {
            SCOPED_TRACE(testing::Message() << "depth " << TImage::kDepth << (async ? " async" : " sync")
                                            << (stale ? " stale" : " fresh"));
            TImage src(1100, 900);
            P colour = RandomPixel<P>(rng);
            if constexpr (requires { colour.a; })
                std::memset(reinterpret_cast<unsigned char*>(&colour.a), 0xff, sizeof(colour.a));
            src.Fill(colour);
            TPyramid plain, parallel;
            plain.source = parallel.source = &src;
            ASSERT_TRUE(plain.Resize());
            ASSERT_TRUE(parallel.Resize());
            if (stale) {
                std::mt19937 a(seed), b(seed);
                MakeStale(plain, a);
                MakeStale(parallel, b);
            }
            LeaveJunk<TImage>();
            RunPlain(plain, 0, 0, src.width, src.height);
            ASSERT_NO_FATAL_FAILURE(RunParallel(parallel, 0, 0, src.width, src.height, async));
            ASSERT_EQ(TileDiff(plain, parallel), "");
            if (stale) continue;
            int inner = 0, present = 0;
            for (int k = 0; k < 10; ++k) {
                const auto& level = *parallel.levels[k];
                for (int r = 0; (r + 1) * 128 <= level.height; ++r)
                    for (int c = 0; (c + 1) * 128 <= level.width; ++c) {
                        ++inner;
                        present += level.GetTile(c, r, nullptr) != nullptr;
                    }
            }
            EXPECT_EQ(inner, 12 + 2);
            EXPECT_EQ(present, 0);
        }
}

} // namespace

TEST(MipmapParallel, AOneColourSourceLeavesTheLevelsInsideAbsent)
{
    CheckOneColourSource<CMipmapTile8, CImageTile8>(50);
    CheckOneColourSource<CMipmapTile16, CImageTile16>(60);
    CheckOneColourSource<CMipmapTile32, CImageTile32>(70);
    CheckOneColourSource<CMipmapTile64, CImageTile64>(80);
}

namespace {

template <class P> constexpr P kZeroPixel{};

template <class TImage> struct TFeedJob
{
    CMipmapFeed<TImage>* feed;
    int c;
    int r;
};

template <class TImage> void FeedOne(void* task)
{
    auto* job = static_cast<TFeedJob<TImage>*>(GetTaskFuncParam(task));
    job->feed->Feed(job->c, job->r);
}

// The levels fed from the workers, in a random order, for every tile or a random part of them (the rest
// left to the rebuild, so that some level tiles never complete), then rebuilt: equal to the rebuild alone.
// Before the rebuild, every fed quadrant of every level already holds what the rebuild alone writes there.
template <class TPyramid, class TImage> void CheckFeed(uint32_t seed)
{
    for (const auto& size : kSizes)
        for (int part : {4, 2})
            for (bool async : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "depth " << TImage::kDepth << " size " << size[0] << "x" << size[1]
                             << " part " << part << (async ? " async" : " sync"));
                std::mt19937 rng(++seed);
                TImage src(size[0], size[1]);
                ASSERT_NO_FATAL_FAILURE(MakeSource(src, rng));
                // Part 2 feeds every tile, none absent with value 0, so that level tiles complete and feed
                // the next; absent tiles of other values stay.
                for (int i = 0; i < src.tileCount && part == 2; ++i) {
                    typename TImage::P uniform{};
                    if (src.GetTile(i % src.cols, i / src.cols, &uniform) ||
                        std::memcmp(&uniform, &kZeroPixel<typename TImage::P>, sizeof(uniform)) != 0)
                        continue;
                    if (auto* t = src.AllocTile(i % src.cols, i / src.cols))
                        t->PixelSetNC(int(rng() % 128), int(rng() % 128),
                                      RandomPixel<typename TImage::P>(rng));
                }
                TPyramid plain, fed;
                plain.source = fed.source = &src;
                ASSERT_TRUE(plain.Resize());
                ASSERT_TRUE(fed.Resize());
                ASSERT_NO_FATAL_FAILURE(RunParallel(plain, 0, 0, src.width, src.height, async));

                LeaveJunk<TImage>();
                auto feed = std::make_shared<CMipmapFeed<TImage>>(&src, fed.levels, 10);
                std::vector<TFeedJob<TImage>> jobs;
                // Part 4: a random three quarters of the tiles; part 2: all of them.
                for (int i = 0; i < src.tileCount; ++i)
                    if (part == 2 || rng() % 4 != 0) jobs.push_back({feed.get(), i % src.cols, i / src.cols});
                std::shuffle(jobs.begin(), jobs.end(), rng);
                std::vector<void*> items;
                for (auto& job : jobs)
                    items.push_back(&job);
                NRunInfo info(&FeedOne<TImage>);
                NRunTask(&info, items);

                const auto& done = feed->Done();
                size_t at = 0;
                int fedAbove0 = 0;
                for (int k = 0; k < 10; ++k) {
                    const auto& above = k == 0 ? src : *plain.levels[k - 1];
                    const auto& want = *plain.levels[k];
                    const auto& got = *fed.levels[k];
                    for (int i = 0; i < above.tileCount; ++i) {
                        if (!done.at(at + size_t(i))) continue;
                        fedAbove0 += k > 0;
                        const int c = i % above.cols, r = i / above.cols;
                        for (int y = 64 * r; y < std::min(64 * r + 64, got.height); ++y)
                            for (int x = 64 * c; x < std::min(64 * c + 64, got.width); ++x) {
                                const auto a = want.PixelGet(x, y), b = got.PixelGet(x, y);
                                ASSERT_EQ(std::memcmp(&a, &b, sizeof(a)), 0)
                                    << "level " << k << " fed quadrant " << c << "," << r;
                            }
                    }
                    at += size_t(above.tileCount);
                }
                ASSERT_EQ(at, done.size());
                if (part == 2) {
                    ASSERT_GT(fedAbove0, 0) << "no level above level 0 was fed";
                }
                ASSERT_NO_FATAL_FAILURE(
                    RunParallel(fed, 0, 0, src.width, src.height, async,
                                std::shared_ptr<const std::vector<uint8_t>>(feed, &done)));
                ASSERT_EQ(TileDiff(plain, fed), "");
                plain.Optimize(0, 0, src.width, src.height);
                fed.Optimize(0, 0, src.width, src.height);
                ASSERT_EQ(TileDiff(plain, fed), "") << "after optimize";
            }
}

} // namespace

TEST(MipmapParallel, LevelsFedFromTheWorkersEqualTheRebuildAlone)
{
    CheckFeed<CMipmapTile8, CImageTile8>(50);
    CheckFeed<CMipmapTile32, CImageTile32>(60);
    CheckFeed<CMipmapTile64, CImageTile64>(70);
}

#if KV_MIPMAP_CHILD_TESTS

namespace {

constexpr char kNoThreadsVariable[] = "KV_MIPMAP_NO_THREADS";

} // namespace

// The child's run (only the test below starts it): a synchronous rebuild of a pyramid whose workers cannot
// start, the address space capped below what a thread's stack takes. It prints whether the rebuild said it
// succeeded and where its pyramid first differs from the plain walk's.
TEST(MipmapParallel, DISABLED_RebuildWhileNoWorkerCanStart)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty(kNoThreadsVariable)) << "started by hand";
    std::mt19937 rng(7);
    CImageTile32 src(1000, 700);
    ASSERT_NO_FATAL_FAILURE(MakeSource(src, rng));
    CMipmapTile32 plain, parallel;
    plain.source = parallel.source = &src;
    ASSERT_TRUE(plain.Resize());
    ASSERT_TRUE(parallel.Resize());
    LeaveJunk<CImageTile32>();
    RunPlain(plain, 0, 0, src.width, src.height);
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &unlimited), 0);
    rlimit capped = unlimited;
    capped.rlim_cur = rlim_t(vesk::test::AddressSpace() + (size_t(2) << 20));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
    auto f = UpdateParallelGeneric(parallel, 0, 0, src.width, src.height, false);
    FutureBlocker::Wait(f);
    bool ok = false;
    try {
        ok = f.Result().HasValue() && f.Result().Value();
    } catch (...) {
    }
    ASSERT_EQ(setrlimit(RLIMIT_AS, &unlimited), 0);
    std::printf("RESULT %s\nDIFF [%s]\n", ok ? "ok" : "failed", TileDiff(plain, parallel).c_str());
    std::fflush(stdout);
}

// A worker thread that cannot start (an address-space limit refuses its stack) does not leave the levels
// half-written: the rebuild does the work on the calling thread and the pyramid equals the plain walk's.
TEST(MipmapParallel, ARebuildWhoseWorkersCannotStartStillWritesEveryLevel)
{
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const vesk::test::TChildResult child = vesk::test::RunChild(
        QString::fromLocal8Bit(self),
        {QStringLiteral("--gtest_also_run_disabled_tests"),
         QStringLiteral("--gtest_filter=MipmapParallel.DISABLED_RebuildWhileNoWorkerCanStart")},
        60000, {std::string(kNoThreadsVariable) + "=1"});
    ASSERT_TRUE(child.finished);
    const std::string out = child.out.toStdString();
    EXPECT_EQ(child.exitCode, 0) << out << child.err.toStdString();
    EXPECT_NE(out.find("RESULT ok\n"), std::string::npos) << out;
    EXPECT_NE(out.find("DIFF []\n"), std::string::npos) << out;
}

#endif
