#include "vesk/memory/zeroed_blocks_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "vesk/image/tile_image.h"
#include "vesk/memory/image_memory.h"
#include "vesk/raster/dab_fill_mt.h"

using namespace vesk;

namespace {

bool AllZero(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0) return false;
    return true;
}

void* Dirty(size_t n, int value)
{
    void* p = std::malloc(n);
    std::memset(p, value, n);
    return p;
}

std::vector<void*> g_released;
void Release(void* p, size_t)
{
    g_released.push_back(p);
}

// Paints every tile of a w x h image with a non-zero value and frees them, so that their blocks, still
// holding that value, go to be cleared for later tiles.
template <class I, class P> void FreePaintedTiles(int w, int h, P value)
{
    {
        CImageTile<I, 128> painted(w, h);
        for (int r = 0; r < painted.rows; ++r)
            for (int c = 0; c < painted.cols; ++c)
                if (I* t = painted.AllocTile(c, r)) t->Fill(value);
    }
    NWaitZeroedImageMemory();
}

} // namespace

// A kept block comes back cleared, only for its own size and each at most once; a size holds no more than
// the limit, and what the reserve still holds goes back through the caller's release.
TEST(CZeroedBlocks, ClearsKeptBlocksWithinItsLimit)
{
    constexpr size_t kBig = 131072, kSmall = 32768;
    CZeroedBlocks blocks(2 * int64_t(kBig));
    void* odd = Dirty(4096, 0x11);
    EXPECT_FALSE(blocks.Keep(odd, 4096)) << "not a tile size";
    std::free(odd);
    std::set<void*> kept;
    for (int i = 0; i < 2; ++i) {
        void* p = Dirty(kBig, 0xA5);
        ASSERT_TRUE(blocks.Keep(p, kBig));
        kept.insert(p);
    }
    void* over = Dirty(kBig, 0xA5);
    EXPECT_FALSE(blocks.Keep(over, kBig)) << "past the limit";
    std::free(over);
    void* small = Dirty(kSmall, 0x5A);
    ASSERT_TRUE(blocks.Keep(small, kSmall)) << "each size has its own limit";
    blocks.WaitCleared();

    EXPECT_EQ(blocks.ReadyBytes(kBig), int64_t(2 * kBig));
    EXPECT_EQ(blocks.Take(65536), nullptr);
    std::set<void*> taken;
    for (int i = 0; i < 2; ++i) {
        void* p = blocks.Take(kBig);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllZero(p, kBig));
        taken.insert(p);
    }
    EXPECT_EQ(taken, kept);
    EXPECT_EQ(blocks.Take(kBig), nullptr) << "taken once only";

    g_released.clear();
    EXPECT_EQ(blocks.Drain(&Release), 1u);
    EXPECT_EQ(g_released, std::vector<void*>{small});
    EXPECT_EQ(blocks.Take(kSmall), nullptr);
    for (void* p : taken)
        std::free(p);
    std::free(small);
}

namespace {

// Fresh blocks that still hold another tile's bytes, as the runs and the block cache hand them out.
std::vector<void*> g_fresh;
bool g_sourceDry = false;
void* DirtySource(size_t n)
{
    if (g_sourceDry) return nullptr;
    void* p = Dirty(n, 0xC3);
    g_fresh.push_back(p);
    return p;
}

} // namespace

// Once blocks of a size are taken, the reserve keeps the refill mark of that size cleared from fresh memory,
// though nothing was freed: each comes back cleared, the reserve never holds more than its limit, a drain
// hands them back and stops the refill, and a source with no memory left stops it too.
TEST(CZeroedBlocks, RefillsTakenSizesFromFreshMemory)
{
    constexpr size_t kBig = 131072, kSmall = 32768;
    g_fresh.clear();
    g_sourceDry = false;
    CZeroedBlocks blocks(4 * int64_t(kBig), &DirtySource, 3 * int64_t(kBig));
    blocks.WaitCleared();
    EXPECT_TRUE(g_fresh.empty()) << "nothing is refilled before a take";

    EXPECT_EQ(blocks.Take(kBig), nullptr) << "the first take finds none ready";
    blocks.WaitCleared();
    EXPECT_EQ(blocks.ReadyBytes(kBig), int64_t(3 * kBig));
    EXPECT_EQ(blocks.ReadyBytes(kSmall), 0) << "only the size taken is refilled";
    std::set<void*> taken;
    for (int i = 0; i < 8; ++i) {
        void* p = blocks.Take(kBig);
        blocks.WaitCleared();
        ASSERT_NE(p, nullptr) << "take " << i;
        EXPECT_TRUE(AllZero(p, kBig)) << "take " << i;
        EXPECT_LE(blocks.ReadyBytes(kBig), int64_t(3 * kBig));
        taken.insert(p);
    }
    EXPECT_EQ(taken.size(), 8u);

    // Freed blocks fill the reserve up to its limit, refilled ones included.
    std::vector<void*> over;
    int keptBack = 0;
    for (int i = 0; i < 3; ++i) {
        void* p = Dirty(kBig, 0x3C);
        if (blocks.Keep(p, kBig))
            ++keptBack;
        else
            over.push_back(p);
    }
    EXPECT_EQ(keptBack, 1) << "three ready and one kept make the limit of four";
    blocks.WaitCleared();
    EXPECT_EQ(blocks.ReadyBytes(kBig), int64_t(4 * kBig));

    g_released.clear();
    EXPECT_EQ(blocks.Drain(&Release), 4u);
    blocks.WaitCleared();
    EXPECT_EQ(blocks.ReadyBytes(kBig), 0) << "a drain is not followed by a refill";

    g_sourceDry = true;
    EXPECT_EQ(blocks.Take(kBig), nullptr);
    blocks.WaitCleared();
    EXPECT_EQ(blocks.ReadyBytes(kBig), 0) << "no memory to be had";
    g_sourceDry = false;
    blocks.WaitCleared();
    EXPECT_EQ(blocks.ReadyBytes(kBig), 0) << "the refill waits for the next take";

    for (void* p : g_released)
        std::free(p);
    for (void* p : taken)
        std::free(p);
    for (void* p : over)
        std::free(p);
}

// New tiles read their uniform value although their blocks held another tile's pixels: a tile that starts
// as zeros on a block cleared in advance is not filled again, and one with another value is.
TEST(ZeroedTiles, NewTilesReadTheirUniformValue)
{
    FreePaintedTiles<CImage64>(512, 512, TBpp64(0x1111, 0x2222, 0x3333, 0x4444));
    FreePaintedTiles<CImage32>(512, 512, TBpp32(0x55, 0x66, 0x77, 0x88));
    FreePaintedTiles<CImage16>(512, 512, TBpp16(0x7777));
    CImageTile64 deep(512, 512);
    CImageTile32 colour(512, 512);
    CImageTile16 cover(512, 512);
    const TBpp64 grey(9, 9, 9, 9);
    const TBpp32 grey32(9, 9, 9, 9);
    deep.SetTileColor(1, 2, grey);
    colour.SetTileColor(1, 2, grey32);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            CImage64* t = deep.AllocTile(c, r);
            CImage32* v = colour.AllocTile(c, r);
            CImage16* u = cover.AllocTile(c, r);
            ASSERT_TRUE(t && v && u);
            const bool tinted = c == 1 && r == 2;
            const TBpp64 want = tinted ? grey : TBpp64();
            const uint32_t want32 = tinted ? grey32.Word() : 0;
            int wrong = 0;
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x)
                    wrong += int(!(t->PixelGet(x, y) == want)) + int(v->PixelGet(x, y).Word() != want32) +
                             int(u->PixelGet(x, y) != 0);
            EXPECT_EQ(wrong, 0) << "tile " << c << ", " << r;
        }
}

// More new colour tiles than the cleared reserve holds: those past it take blocks that still hold the
// freed tiles' pixels and must clear them, while those on cleared blocks are not cleared again.
TEST(ZeroedTiles, ColourTilesPastTheClearedReserveReadZero)
{
    // 600 tiles of 64 KiB, more than the reserve keeps of one size.
    constexpr int kW = 128 * 25, kH = 128 * 24;
    FreePaintedTiles<CImage32>(kW, kH, TBpp32(0x55, 0x66, 0x77, 0x88));
    CImageTile32 colour(kW, kH);
    int64_t wrong = 0;
    for (int r = 0; r < colour.rows; ++r)
        for (int c = 0; c < colour.cols; ++c) {
            const CImage32* t = colour.AllocTile(c, r);
            ASSERT_TRUE(t);
            const auto* p = reinterpret_cast<const uint8_t*>(t->Buffer());
            wrong += int64_t(!AllZero(p, size_t(128) * 128 * 4));
        }
    EXPECT_EQ(wrong, 0) << "tiles reading another tile's pixels";
}

// A dab that creates its tiles on blocks cleared in advance leaves what it leaves on blocks cleared by
// itself, on the inline road and on the workers' road.
TEST(ZeroedTiles, DabsOnClearedBlocksMatchTheFilledRoad)
{
    for (const bool workers : {false, true}) {
        CCircleInfo<TBpp16> info;
        info.color = 65535;
        info.alpha = 40000;
        info.antiAlias = true;
        info.maxBlend = true;
        const CCirclePos pos{300.3, 200.6, workers ? 150.0 : 9.5};
        TFillCircleTiledRun run;
        if (!workers) run.parallelArea = INT64_MAX;

        NReleaseFreeImageMemory();
        CImageTile16 filled(640, 512);
        ASSERT_TRUE(FillCircleTiled_MT(&info, &filled, pos, CMaskTexture<CImageTile8>(), &run));

        FreePaintedTiles<CImage16>(640, 512, TBpp16(0x3C3C));
        CImageTile16 cleared(640, 512);
        ASSERT_TRUE(FillCircleTiled_MT(&info, &cleared, pos, CMaskTexture<CImageTile8>(), &run));
        int wrong = 0;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 640; ++x)
                wrong += int(cleared.PixelGet(x, y) != filled.PixelGet(x, y));
        EXPECT_EQ(wrong, 0) << (workers ? "workers" : "inline");
    }
}
