/*
 * Renders canvas tiles through a fake drawer whose colours encode position, generation and edits,
 * so that a stale or misplaced pixel shows up as a wrong value. Tiles are filled in two ways: Get
 * finds or draws one in a single call, while Allocate followed by Rasterize separates choosing a
 * slot from drawing it, so that workers can do the drawing. Dirt, DirtPart, ClearDelay and Clear
 * then make tiles stale or drop them, and GetCached tells what can still be shown. Each test
 * builds its own caches, so no state passes between tests.
 */
#include "engine/view/view_tile_cache.h"

#include "vesk/runtime/task.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vesk {
namespace {

// Paints every pixel with a colour made of the canvas pixel it shows, a generation number (to tell stale
// pixels from fresh ones) and the number of edits covering that pixel (the document's content).
struct FakeDrawer
{
    // The image size is kept beside the canvas rectangle because the two differ below scale 1: at
    // 0.25 a 4 x 4 rectangle arrives with a 1 x 1 image.
    struct Call
    {
        NRECT rect;
        int width;
        int height;
        int slot;
    };
    // Ends up in the r channel through Colour, so raising it between two renders lets a test date
    // a pixel by reading r.
    int generation = 1;
    // The counters below have no lock, and push_back from several threads at once would be a data
    // race.
    bool record = true; // off when workers draw at once
    // An edit must be added here as well as passed to Dirt: this list changes the content, Dirt
    // only tells the cache about it.
    std::vector<NRECT> edits;
    std::vector<Call> calls;
    int outerCalls = 0;

    // Coordinates wrap at 256, so canvas columns 0 and 256 look alike. With generation 1 and two
    // edits over the pixel, r is 3.
    TBpp32 Colour(int cx, int cy) const
    {
        int content = generation;
        for (const NRECT& e : edits)
            content += e.Inside(cx, cy) ? 1 : 0;
        return TBpp32(uint8_t(cx), uint8_t(cy), uint8_t(content), 0xff);
    }
    // Image column i shows canvas column floor(rect.x + i / scale): from rect.x 4 at 0.25, column
    // 1 shows canvas column 8. A partial render therefore matches a whole one only if its
    // rectangle starts on the right canvas pixel. Apart from the recording it only reads the
    // drawer's state, so workers may share one drawer while generation and edits stay unchanged.
    void GetMipmapTile(CImage32* image, const NRECT& rect, int /*level*/, double scale, int slot)
    {
        if (record) calls.push_back({rect, image->Width(), image->Height(), slot});
        for (int j = 0; j < image->Height(); ++j)
            for (int i = 0; i < image->Width(); ++i)
                image->PixelSet(
                    i, j, Colour(int(std::floor(rect.x + i / scale)), int(std::floor(rect.y + j / scale))));
    }
    // Paints nothing, so image comparisons see only the pixels of GetMipmapTile.
    void FillCanvasOuter(CImage32*, const NRECT&, double)
    {
        if (record) ++outerCalls;
    }
};

// Same wants a pointer; the reference parameter lets callers pass a temporary NRECT.
bool SameRect(const NRECT& a, const NRECT& b)
{
    return a.Same(&b);
}

// Gives an empty string for equal images, otherwise the first differing pixel in row order, so a
// failed EXPECT_EQ prints the place. Only the size of a is walked, so b must be at least as large.
std::string DiffImages(const CImage32* a, const CImage32* b)
{
    if (!a || !b) return "missing";
    for (int y = 0; y < a->Height(); ++y)
        for (int x = 0; x < a->Width(); ++x)
            if (!(a->PixelGet(x, y) == b->PixelGet(x, y)))
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

TEST(ViewTileCache, SizeFollowsTheClient)
{
    CDovidViewGPU cache(nullptr);
    EXPECT_EQ(cache.SlotNum(), 64);
    // A tile takes 128 * 128 * 4 = 65536 bytes, so 64 slots can hold 4 MB and 2304 slots 144 MB.
    EXPECT_DOUBLE_EQ(cache.MaxCacheMB(), 4.0);
    EXPECT_DOUBLE_EQ(cache.CacheMB(), 0.0);
    cache.Resize(1920, 1080);
    EXPECT_EQ(cache.SlotNum(), 2304);
    EXPECT_DOUBLE_EQ(cache.MaxCacheMB(), 144.0);

    FakeDrawer drawer;
    bool hit = false;
    for (int i = 0; i < 16; ++i)
        cache.Get(&drawer, i * 128, 0, 0, 1.0, hit, false);
    // CacheMB counts the tiles held, not the slots: 16 tiles of 64 KiB make 1 MB.
    EXPECT_DOUBLE_EQ(cache.CacheMB(), 1.0);
    cache.Resize(100, 100); // frees every tile
    EXPECT_EQ(cache.SlotNum(), 16);
    EXPECT_DOUBLE_EQ(cache.CacheMB(), 0.0);
}

TEST(ViewTileCache, GetHitsOnlyTheSameRectangleAndScale)
{
    CDovidViewGPU cache(nullptr);
    FakeDrawer drawer;
    // Starts as true so that the false below must have been written by Get.
    bool hit = true;
    CImage32* first = cache.Get(&drawer, 256, 128, 0, 1.0, hit, false);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(hit);
    ASSERT_EQ(drawer.calls.size(), 1u);
    EXPECT_TRUE(SameRect(drawer.calls[0].rect, NRECT(256, 128, 128, 128)));
    // Get passes -1 as the drawer's slot, whereas Rasterize hands on its own last argument.
    EXPECT_EQ(drawer.calls[0].slot, -1);

    EXPECT_EQ(cache.Get(&drawer, 256, 128, 0, 1.0, hit, false), first);
    EXPECT_TRUE(hit);
    EXPECT_EQ(drawer.calls.size(), 1u);

    // Same canvas origin at another scale: a second tile.
    CImage32* half = cache.Get(&drawer, 256, 0, 1, 0.5, hit, false);
    EXPECT_FALSE(hit);
    EXPECT_NE(half, first);
    // 128 image pixels at scale 0.5 span 256 canvas pixels.
    EXPECT_TRUE(SameRect(drawer.calls.back().rect, NRECT(256, 0, 256, 256)));

    // noCreate: none, and no slot made.
    EXPECT_EQ(cache.Get(&drawer, 0, 0, 0, 1.0, hit, true), nullptr);
    EXPECT_EQ(cache.GetCached(0, 0, 0, 1.0), nullptr);
    // Still two tiles, so the refused lookup took no memory.
    EXPECT_DOUBLE_EQ(cache.CacheMB(), 2 * 65536 / 1048576.0);
}

TEST(ViewTileCache, FullTableEvictsTheLeastRecentlyUsed)
{
    CDovidViewGPU cache(nullptr); // 64 slots
    FakeDrawer drawer;
    bool hit = false;
    for (int i = 0; i < 64; ++i)
        cache.Get(&drawer, i * 128, 0, 0, 1.0, hit, false);
    // Touch every tile but the one at column 5, so it becomes the oldest.
    for (int i = 0; i < 64; ++i)
        if (i != 5) cache.Get(&drawer, i * 128, 0, 0, 1.0, hit, false);
    CImage32* fresh = cache.Get(&drawer, 0, 128, 0, 1.0, hit, false);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(hit);
    EXPECT_EQ(cache.GetCached(5 * 128, 0, 0, 1.0), nullptr);
    for (int i = 0; i < 64; ++i) {
        if (i == 5) continue;
        EXPECT_NE(cache.GetCached(i * 128, 0, 0, 1.0), nullptr) << i;
    }
    EXPECT_EQ(cache.GetCached(0, 128, 0, 1.0), fresh);

    // FreeOldest frees one tile when full, nothing when a slot is free.
    cache.FreeOldest();
    EXPECT_DOUBLE_EQ(cache.CacheMB(), 63 * 65536 / 1048576.0);
    // The first call left a free slot, so this one has nothing to do.
    cache.FreeOldest();
    EXPECT_DOUBLE_EQ(cache.CacheMB(), 63 * 65536 / 1048576.0);
}

TEST(ViewTileCache, DirtDropsWholeTilesAndMarksParts)
{
    CDovidViewGPU cache(nullptr);
    FakeDrawer drawer;
    bool hit = false;
    cache.Get(&drawer, 0, 0, 0, 1.0, hit, false);
    cache.Get(&drawer, 128, 0, 0, 1.0, hit, false);
    cache.Get(&drawer, 0, 0, 1, 0.5, hit, false); // (0, 0, 256, 256) of the next level
    EXPECT_FALSE(cache.HasDirtyTile());

    // Covers tile (0, 0) wholly and a corner of tile (128, 0).
    cache.Dirt(NRECT(0, 0, 138, 128), 1.0);
    EXPECT_EQ(cache.GetCached(0, 0, 0, 1.0), nullptr);
    EXPECT_EQ(cache.GetCached(0, 0, 1, 0.5), nullptr); // another scale under the edit is dropped
    // The edit reaches only columns 128 to 137 of this tile, so it stays on show with its old
    // pixels and counts as dirty.
    CImage32* kept = cache.GetCached(128, 0, 0, 1.0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(cache.DirtyTileNum(), 1);

    drawer.generation = 2;
    drawer.calls.clear();
    // The whole-dropped tile is rendered from scratch by the next Get.
    cache.Get(&drawer, 0, 0, 0, 1.0, hit, false);
    EXPECT_FALSE(hit);
    // The partly dirty tile: the parallel path renders only the dirty corner.
    const int slot = cache.Allocate(128, 0, 1.0);
    ASSERT_GE(slot, 0);
    drawer.calls.clear();
    cache.Rasterize(&drawer, slot, 128, 0, 0, 1.0, 3);
    ASSERT_EQ(drawer.calls.size(), 1u);
    EXPECT_TRUE(SameRect(drawer.calls[0].rect, NRECT(128, 0, 10, 128)));
    // This is the last argument of Rasterize, not the cache slot returned by Allocate.
    EXPECT_EQ(drawer.calls[0].slot, 3);
    // Four calls of Get came before and left the count at zero; only Rasterize fills the area
    // outside the canvas.
    EXPECT_EQ(drawer.outerCalls, 1);
    EXPECT_EQ(kept->PixelGet(9, 50).r, 2);
    EXPECT_EQ(kept->PixelGet(10, 50).r, 1); // outside the dirty part: old pixels
    EXPECT_FALSE(cache.HasDirtyTile());
    // -1 means that the tile is present and clean, so there is nothing to render.
    EXPECT_EQ(cache.Allocate(128, 0, 1.0), -1);
}

TEST(ViewTileCache, PartialRenderAlignsToLevelPixels)
{
    CDovidViewGPU cache(nullptr);
    FakeDrawer drawer;
    bool hit = false;
    CImage32* tile = cache.Get(&drawer, 0, 0, 2, 0.25, hit, false); // canvas (0, 0, 512, 512)
    ASSERT_NE(tile, nullptr);
    cache.DirtPart(0, 0, 0.25, NRECT(5, 5, 3, 3));
    EXPECT_EQ(cache.DirtyTileNum(), 1);
    const int slot = cache.Allocate(0, 0, 0.25);
    ASSERT_GE(slot, 0);
    drawer.generation = 7;
    drawer.calls.clear();
    cache.Rasterize(&drawer, slot, 0, 0, 2, 0.25, 0);
    ASSERT_EQ(drawer.calls.size(), 1u);
    // One pixel of this level covers 4 x 4 canvas pixels. The edit spans 5 to 7 on both axes, so
    // it widens to 4 to 7, which is exactly tile pixel (1, 1); its neighbours below must keep
    // generation 1.
    EXPECT_TRUE(SameRect(drawer.calls[0].rect, NRECT(4, 4, 4, 4)));
    EXPECT_EQ(drawer.calls[0].width, 1);
    EXPECT_EQ(drawer.calls[0].height, 1);
    EXPECT_EQ(tile->PixelGet(1, 1).r, 7);
    EXPECT_EQ(tile->PixelGet(0, 1).r, 1);
    EXPECT_EQ(tile->PixelGet(2, 1).r, 1);
    EXPECT_EQ(tile->PixelGet(1, 2).r, 1);
}

TEST(ViewTileCache, AllocateAndRasterizeEqualGet)
{
    // After a mix of whole and partial edits, the parallel path yields the same tiles as the sequential one.
    const double scales[] = {1.0, 0.5, 0.25};
    for (double scale : scales) {
        // The canvas distance between neighbouring tiles, also used to place the edits on tile
        // borders.
        const int g = CDovidViewGPU::TileSpan(scale);
        CDovidViewGPU seq(nullptr), par(nullptr);
        FakeDrawer drawer;
        bool hit = false;
        for (int i = 0; i < 4; ++i) {
            seq.Get(&drawer, i * g, 0, 0, scale, hit, false);
            const int s = par.Allocate(i * g, 0, scale);
            par.Rasterize(&drawer, s, i * g, 0, 0, scale, 1);
        }
        // In order: inside tile 0; across the border with five columns in tile 0 and six in tile
        // 1; the whole of tile 2; a small patch at the lower edge of tile 3.
        const NRECT edits[] = {NRECT(3, 7, 20, 9), NRECT(g - 5, g / 2, 11, 3), NRECT(2 * g, 0, g, g),
                               NRECT(3 * g + 1, g - 2, 2, 2)};
        for (const NRECT& e : edits) {
            drawer.edits.push_back(e);
            seq.Dirt(e, scale);
            par.Dirt(e, scale);
        }
        for (int i = 0; i < 4; ++i) {
            CImage32* a = seq.Get(&drawer, i * g, 0, 0, scale, hit, false);
            // Every one of the four tiles meets an edit, so Allocate has a slot to give here. An
            // edit list that left a tile clean would put -1 into Rasterize.
            const int s = par.Allocate(i * g, 0, scale);
            par.Rasterize(&drawer, s, i * g, 0, 0, scale, 0);
            EXPECT_EQ(DiffImages(a, par.GetCached(i * g, 0, 0, scale)), "") << scale << " tile " << i;
        }
        EXPECT_FALSE(par.HasDirtyTile());
    }
}

// Arguments for drawing one tile. The cache and the drawer are shared by all jobs, while each job
// has a slot of its own.
struct RasterJob
{
    CDovidViewGPU* cache;
    FakeDrawer* drawer;
    int slot, x, y;
    double scale;
};

// Runs on a worker; the task parameter is one of the RasterJob pointers put in params, and the
// thread index becomes the drawer's slot.
void RasterJobFunc(void* task)
{
    const RasterJob& job = *static_cast<const RasterJob*>(GetTaskFuncParam(task));
    job.cache->Rasterize(job.drawer, job.slot, job.x, job.y, 0, job.scale, GetTaskFuncThreadIndex(task));
}

TEST(ViewTileCache, WorkersRasterizeLikeTheSequentialPath)
{
    for (double scale : {1.0, 0.5}) {
        const int g = CDovidViewGPU::TileSpan(scale);
        CDovidViewGPU seq(nullptr), par(nullptr);
        FakeDrawer drawer;
        drawer.record = false;
        bool hit = false;
        std::vector<RasterJob> jobs;
        // Slots are all allocated here on the calling thread before any worker starts, so the
        // workers do nothing but rasterize.
        auto rasterizeAll = [&] {
            jobs.clear();
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 8; ++col) {
                    const int slot = par.Allocate(col * g, row * g, scale);
                    // Clean tiles give -1 and get no job.
                    if (slot >= 0) jobs.push_back({&par, &drawer, slot, col * g, row * g, scale});
                }
            // Pointers are taken only once jobs is complete, since a later push_back could move
            // its elements.
            std::vector<void*> params;
            for (RasterJob& j : jobs)
                params.push_back(&j);
            NRunInfo info(RasterJobFunc);
            // The checks that follow, and the locals info and params, rely on all jobs being done
            // when this returns.
            NRunTask(&info, params);
        };
        rasterizeAll();
        EXPECT_EQ(jobs.size(), 32u);
        // These meet columns 0 to 3 of row 0, column 1 of rows 2 and 3, and the whole of tile (4,
        // 0), so the second pass mixes partial and whole redraws.
        const NRECT edits[] = {NRECT(5, 5, 3 * g, 7), NRECT(g + 3, 2 * g + 1, 9, 2 * g),
                               NRECT(4 * g, 0, g, g)};
        for (const NRECT& e : edits) {
            drawer.edits.push_back(e);
            par.Dirt(e, scale);
        }
        rasterizeAll();
        EXPECT_FALSE(par.HasDirtyTile());
        // The sequential cache is still empty here, so its Get draws each tile from scratch with
        // all edits in place and serves as the reference.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 8; ++col)
                EXPECT_EQ(DiffImages(seq.Get(&drawer, col * g, row * g, 0, scale, hit, false),
                                     par.GetCached(col * g, row * g, 0, scale)),
                          "")
                    << scale << " tile " << col << ", " << row;
    }
}

TEST(ViewTileCache, UnrenderedSlotIsNeverShownAndCountsDirty)
{
    CDovidViewGPU cache(nullptr);
    FakeDrawer drawer;
    bool hit = false;
    cache.Get(&drawer, 0, 0, 0, 1.0, hit, false);
    // Reserves the slot only; its image has no valid pixels until Rasterize runs.
    const int slot = cache.Allocate(128, 0, 1.0);
    ASSERT_GE(slot, 0);
    // Its rendering was skipped (a time budget ran out).
    EXPECT_EQ(cache.GetCached(128, 0, 0, 1.0), nullptr);
    EXPECT_TRUE(cache.HasDirtyTile());
    EXPECT_EQ(cache.DirtyTileNum(), 1);
    // A partial edit does not make it partial: the next rasterisation renders it whole.
    cache.DirtPart(128, 0, 1.0, NRECT(130, 2, 4, 4));
    // Asking again for a tile that is still unrendered returns the same slot instead of taking
    // another.
    EXPECT_EQ(cache.Allocate(128, 0, 1.0), slot);
    drawer.calls.clear();
    cache.Rasterize(&drawer, slot, 128, 0, 0, 1.0, 0);
    ASSERT_EQ(drawer.calls.size(), 1u);
    EXPECT_TRUE(SameRect(drawer.calls[0].rect, NRECT(128, 0, 128, 128)));
    ASSERT_NE(cache.GetCached(128, 0, 0, 1.0), nullptr);
    EXPECT_FALSE(cache.HasDirtyTile());

    // Get of an allocated but unrendered slot renders it and reports no hit.
    const int other = cache.Allocate(256, 0, 1.0);
    ASSERT_GE(other, 0);
    drawer.calls.clear();
    EXPECT_NE(cache.Get(&drawer, 256, 0, 0, 1.0, hit, false), nullptr);
    EXPECT_FALSE(hit);
    EXPECT_EQ(drawer.calls.size(), 1u);
}

TEST(ViewTileCache, ClearDelayKeepsTilesOnShow)
{
    CDovidViewGPU cache(nullptr);
    FakeDrawer drawer;
    bool hit = false;
    for (int i = 0; i < 3; ++i)
        cache.Get(&drawer, i * 128, 0, 0, 1.0, hit, false);
    // Marks every tile stale but keeps its image, so there is something to show until the redraw;
    // Clear below drops the images instead.
    cache.ClearDelay();
    EXPECT_EQ(cache.DirtyTileNum(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(cache.GetCached(i * 128, 0, 0, 1.0), nullptr);
    // Wholly stale: rendered whole again.
    const int slot = cache.Allocate(128, 0, 1.0);
    drawer.calls.clear();
    cache.Rasterize(&drawer, slot, 128, 0, 0, 1.0, 0);
    ASSERT_EQ(drawer.calls.size(), 1u);
    EXPECT_EQ(drawer.calls[0].width, 128);
    EXPECT_EQ(cache.DirtyTileNum(), 2);

    cache.Clear(100, 0, 1.0); // meets tiles (0, 0) and (128, 0)
    EXPECT_EQ(cache.GetCached(0, 0, 0, 1.0), nullptr);
    EXPECT_EQ(cache.GetCached(128, 0, 0, 1.0), nullptr);
    EXPECT_NE(cache.GetCached(256, 0, 0, 1.0), nullptr);
    cache.Clear();
    EXPECT_DOUBLE_EQ(cache.CacheMB(), 0.0);
}

} // namespace
} // namespace vesk
