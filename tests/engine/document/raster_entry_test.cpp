#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "engine/document/engine.h"
#include "engine/document/engine_raster_fast.h"
#include "tests/engine/support/paint.h"
#include "vesk/runtime/task.h"

using namespace vesk;
using vesk::test::Paint;

namespace {

const TBpp32 kClear = TBpp32::FromWord(0);
const TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFF);
const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);
const TBpp32 kBlue = TBpp32::FromWord(0xFF0000FF);
const TBpp32 kSentinel = TBpp32::FromWord(0x80123456);

// Every progress report passes the throttle, and is recorded.
std::mutex gStepsMutex;
std::vector<std::pair<int, int>> gSteps;
std::atomic<uint64_t> gTick{0};
uint64_t AdvancingClock()
{
    return gTick += 1000;
}
bool RecordStep(CCallbackInfo info)
{
    std::lock_guard<std::mutex> lock(gStepsMutex);
    gSteps.emplace_back(info.step, info.stepCount);
    return true;
}

class RasterEntry : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};
    int nextID = 1;

    void SetUp() override
    {
        CCallbackInfo::SetClock(AdvancingClock);
        gSteps.clear();
    }
    void TearDown() override
    {
        CCallbackInfo::SetClock(nullptr);
        NSetMaxThread(0);
    }

    void Canvas(int w, int h) { e.Initialize(w, h); }
    CDovidLayer* Push(TLayerType type, int parent = -1)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(type, e.Width(), e.Height(), &e);
        l->SetID(nextID++);
        l->SetParentID(parent);
        return l;
    }
    // Refreshes the cached parents and pass-through lists, the top layer active.
    void Refresh() { e.SetActive(e.LayerCount() - 1); }

    CRasterizeOption Transparent() const
    {
        CRasterizeOption opt;
        opt.BGColor = kClear;
        return opt;
    }
    static TBpp32 At(const CImageTile32& im, int x, int y) { return im.PixelGet(x, y); }
};

bool Same(const CImage32& a, const CImageTile32& b)
{
    if (a.Width() != b.width || a.Height() != b.height) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y))) return false;
    return true;
}

bool Same(const CImage32& a, const CImage32& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y))) return false;
    return true;
}

// Rows [y0, y1) of the tiled image hold value v in every pixel; outside them, zero.
bool Bands(const CImageTile8& im, int y0, int y1, TBpp8 v)
{
    for (int y = 0; y < im.height; ++y) {
        const TBpp8 want = y >= y0 && y < y1 ? v : TBpp8(0);
        for (int x = 0; x < im.width; x += 7)
            if (!(im.PixelGet(x, y) == want)) return false;
    }
    return true;
}

} // namespace

// The whole-image forms cut the target into 128-row slices 0 to height / 128 and report each one; when
// the height is a multiple of 128 the last slice lies below the image and changes nothing.
TEST_F(RasterEntry, WholeImageFormsReportEverySlice)
{
    Canvas(40, 256);
    Paint(Push(kLayer32Bpp)->Img32(), 0, 250, 40, 6, kRed);
    Refresh();
    CImage32 img(40, 256);
    ASSERT_TRUE(e.Raster()->Rasterize(&img, CRasterizeOption(), RecordStep));
    EXPECT_EQ(gSteps, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(img.PixelGet(3, 255), kRed);
    EXPECT_EQ(img.PixelGet(3, 249), kWhite);

    // The rows form composites only the slices meeting the rows, the one ending exactly at top included,
    // and reports every slice.
    Canvas(40, 512);
    Refresh();
    gSteps.clear();
    CImageTile32 tiled(40, 512);
    e.Raster()->Rasterize(&tiled, CRasterizeOption(), 256, 1, RecordStep);
    EXPECT_EQ(gSteps.size(), 5u);
    for (int y : {0, 127, 384, 511})
        EXPECT_EQ(At(tiled, 5, y), kClear) << y;
    for (int y : {128, 255, 256, 383})
        EXPECT_EQ(At(tiled, 5, y), kWhite) << y;
}

// Every entry point gives the same pixels as the slices themselves.
TEST_F(RasterEntry, EntryPointsAgreeWithTheSlices)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        Canvas(150 + 37 * round, 140 + 61 * round);
        nextID = 1;
        const TBlendMode modes[] = {kBlendNormal, kBlendMul, kBlendScreen, kBlendOverlay, kBlendSoftLight};
        // 0 base, 1 clipped to it, 2 and 3 inside folder 4 (normal or pass-through), 5 on top.
        std::vector<CDovidLayer*> raster;
        for (int i = 0; i < 6; ++i) {
            if (i == 4) {
                CDovidLayer* folder = Push(kLayerFolder);
                folder->SetMode(round % 2 ? kBlendThrough : kBlendMul);
                folder->SetAlpha(uint8_t(150 + 20 * round));
                raster[2]->SetParentID(folder->ID());
                raster[3]->SetParentID(folder->ID());
                continue;
            }
            CDovidLayer* l = Push(kLayer32Bpp);
            raster.push_back(l);
            l->SetClipping(i == 1);
            l->SetMode(modes[(round + i) % 5]);
            l->SetAlpha(uint8_t(120 + 40 * i));
            for (int k = 0; k < 5; ++k) {
                const uint32_t word = uint32_t(rng()) | 0x01000000u;
                const int x = int(rng() % 200) - 20;
                const int y = int(rng() % 300) - 20;
                const int w = int(rng() % 120);
                const int h = int(rng() % 90);
                Paint(l->Img32(), x, y, w, h, TBpp32::FromWord(word));
            }
            l->SetOffset(int(rng() % 40) - 20, int(rng() % 40) - 20);
        }
        Refresh();
        CRasterizeOption opt;
        opt.BGColor = TBpp32(10, 20, 30, 200);
        const int w = e.Width();
        const int h = e.Height();

        CImage32 plain(w, h);
        ASSERT_TRUE(e.Raster()->Rasterize(&plain, opt, nullptr));
        CImageTile32 tiled(w, h);
        e.Raster()->Rasterize(&tiled, opt);
        EXPECT_TRUE(Same(plain, tiled)) << round;

        CImage32 slices(w, h);
        CImage32 tiles(w, h);
        CImage32 slice(w, 128);
        CImage32 tile(128, 128);
        for (int s = 0; s * 128 < h; ++s) {
            e.Raster()->RasterizeSlice(&slice, nullptr, opt, s, 0);
            slices.Blt(0, 128 * s, &slice);
            for (int c = 0; c * 128 < w; ++c) {
                e.Raster()->RasterizeTile(&tile, opt, c, s);
                tiles.Blt(128 * c, 128 * s, &tile);
            }
        }
        EXPECT_TRUE(Same(plain, slices)) << round;
        EXPECT_TRUE(Same(plain, tiles)) << round;

        for (int workers : {1, 4, 16}) {
            NSetMaxThread(workers);
            CImageTile32 fast(w, h);
            RasterizeFast(&fast, nullptr, &e, opt, nullptr);
            EXPECT_TRUE(Same(plain, fast)) << round << " " << workers;
            CImage32 rect(w, h);
            RasterizeRectFast(&rect, &e, opt, NRECT(0, 0, w, h), nullptr);
            EXPECT_TRUE(Same(plain, rect)) << round << " " << workers;
        }
        NSetMaxThread(0);

        // The 64-bit forms composite the same document at 16 bits per channel.
        CImage64 deep(w, h);
        ASSERT_TRUE(e.Raster()->Rasterize(&deep, opt, nullptr));
        CImageTile64 deepTiled(w, h);
        e.Raster()->Rasterize(&deepTiled, opt);
        bool same = true;
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 3)
                same &= deep.PixelGet(x, y) == deepTiled.PixelGet(x, y);
        EXPECT_TRUE(same) << round;

        // The 8-bit rows form stores the density of the 32-bit composition.
        CImageTile8 density(w, h);
        e.Raster()->Rasterize(&density, opt, 0, h, nullptr);
        CImageTile8 densityFast(w, h);
        RasterizeFast(nullptr, &densityFast, &e, opt, nullptr);
        same = true;
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 3)
                same &= density.PixelGet(x, y) == densityFast.PixelGet(x, y);
        EXPECT_TRUE(same) << round;
        const TBpp32 p = plain.PixelGet(w / 2, h / 2);
        const uint32_t luma = ARGB2Y(p);
        EXPECT_EQ(density.PixelGet(w / 2, h / 2), TBpp8(p.a * (255 - luma) / 255));
    }
}

TEST_F(RasterEntry, TileFormsWriteOnlyTheirTiles)
{
    Canvas(400, 300);
    Refresh();
    // A tile image of any other size than 128 x 128 is left alone.
    CImage32 small(128, 64);
    small.Fill(kSentinel);
    e.Raster()->RasterizeTile(&small, CRasterizeOption(), 0, 0);
    EXPECT_EQ(small.PixelGet(5, 5), kSentinel);

    // (130, 10, 1, 1) meets only the tile in column 1, row 0, and that whole tile is written.
    CImage32 out(400, 300);
    out.Fill(kSentinel);
    RasterizeRectFast(&out, &e, CRasterizeOption(), NRECT(130, 10, 1, 1), nullptr);
    for (int y = 0; y < 300; y += 9) {
        for (int x = 0; x < 400; x += 9) {
            const bool inside = x >= 128 && x < 256 && y < 128;
            ASSERT_EQ(out.PixelGet(x, y), inside ? kWhite : kSentinel) << x << "," << y;
        }
    }
    // Outside the canvas, or empty: nothing.
    out.Fill(kSentinel);
    RasterizeRectFast(&out, &e, CRasterizeOption(), NRECT(400, 0, 50, 50), nullptr);
    RasterizeRectFast(&out, &e, CRasterizeOption(), NRECT(-60, 10, 50, 50), nullptr);
    RasterizeRectFast(&out, &e, CRasterizeOption(), NRECT(10, 10, 0, 50), nullptr);
    EXPECT_TRUE(out.IsFlat(kSentinel));
    // The last tiles are cut to the output.
    RasterizeRectFast(&out, &e, CRasterizeOption(), NRECT(390, 290, 100, 100), nullptr);
    EXPECT_EQ(out.PixelGet(399, 299), kWhite);
    EXPECT_EQ(out.PixelGet(383, 255), kSentinel);
}

// The bucket reference marks the pixels that differ from the key; a band touching the rectangle's rows
// at its edge counts.
TEST_F(RasterEntry, BucketFastChoosesTheBandsTouchingTheRows)
{
    Canvas(100, 400);
    Refresh();
    struct Case
    {
        NRECT rect;
        bool whole;
        int y1;
    };
    const Case cases[] = {
        {NRECT(0, 100, 10, 30), false, 256}, // rows 100 to 130: slices 0 and 1
        {NRECT(0, 128, 10, 0), false, 256},  // rows 128 to 128: slices 0 and 1
        {NRECT(0, 300, 10, 5), false, 384},  // slice 2 alone
        {NRECT(), true, 400},
    };
    for (const Case& c : cases) {
        CImageTile8 out(100, 400);
        RasterizeBucketFast(&out, &e, CRasterizeOption(), kClear, c.whole ? nullptr : &c.rect, nullptr);
        const int y0 = c.rect.y >= 256 ? 256 : 0;
        EXPECT_TRUE(Bands(out, c.whole ? 0 : y0, c.y1, 255)) << c.rect.y;
        // The key matching the background gives zero everywhere.
        CImageTile8 none(100, 400);
        RasterizeBucketFast(&none, &e, CRasterizeOption(), kWhite, c.whole ? nullptr : &c.rect, nullptr);
        EXPECT_TRUE(Bands(none, 0, 0, 255));
    }

    // The calling-thread form with an area leaves tiles far from the area unset.
    Canvas(640, 256);
    Refresh();
    CImageTile8 area(640, 256);
    Paint(area, 10, 10, 2, 2, TBpp8(1));
    CImageTile8 out(640, 256);
    e.Raster()->RasterizeBucket(&out, &area, CRasterizeOption(), kClear);
    EXPECT_EQ(out.PixelGet(200, 200), TBpp8(255)); // tile (1, 1) neighbours the area's tile (0, 0)
    EXPECT_EQ(out.PixelGet(300, 10), TBpp8(0));    // tile (2, 0) does not
    e.Raster()->RasterizeBucket(&out, nullptr, CRasterizeOption(), kClear);
    EXPECT_EQ(out.PixelGet(600, 250), TBpp8(255));
}

// A layer alone: a raster layer is a plain copy of its pixels at its offset, without its opacity.
TEST_F(RasterEntry, RasterizeLayerCopiesPixelsAlone)
{
    Canvas(300, 200);
    CDovidLayer* l = Push(kLayer32Bpp);
    Paint(l->Img32(), 0, 0, 20, 20, kRed);
    l->SetAlpha(50);
    l->SetMode(kBlendMul);
    l->SetOffset(140, 5);
    CDovidLayer* empty = Push(kLayer8Bpp);
    Refresh();
    CImageTile32 out(10, 10);
    RasterizeLayerFast(l, &out, &e, nullptr);
    EXPECT_EQ(out.width, 300);
    EXPECT_EQ(out.height, 200);
    EXPECT_EQ(At(out, 145, 10), kRed);
    EXPECT_EQ(At(out, 139, 10), kClear);
    EXPECT_EQ(At(out, 5, 5), kClear);

    // A layer holding nothing leaves the output resized and empty.
    CImageTile32 none(10, 10);
    e.Raster()->RasterizeLayer(&none, empty);
    EXPECT_EQ(none.width, 300);
    EXPECT_FALSE(none.SomeTileColored());
}

// A folder alone: the calling-thread form applies its opacity, the parallel one draws it at full strength;
// for a transform a pass-through folder composites as a normal one; every flag comes back.
TEST_F(RasterEntry, FolderAloneAtFullStrength)
{
    Canvas(200, 300);
    CDovidLayer* below = Push(kLayer32Bpp);
    Paint(below->Img32(), 0, 0, 200, 300, kBlue);
    CDovidLayer* inner = Push(kLayer32Bpp);
    Paint(inner->Img32(), 0, 0, 100, 300, kRed);
    CDovidLayer* folder = Push(kLayerFolder);
    inner->SetParentID(folder->ID());
    folder->SetAlpha(40);
    folder->SetClipping(true); // clipped to the layer below, which a folder alone ignores
    Refresh();

    CImageTile32 fast(1, 1);
    RasterizeLayerFast(folder, &fast, &e, nullptr);
    EXPECT_EQ(At(fast, 10, 290), kRed);
    EXPECT_EQ(At(fast, 150, 10), kClear);
    EXPECT_EQ(folder->Alpha(), 40);
    EXPECT_TRUE(folder->Clipping());

    CImageTile32 slow(1, 1);
    e.Raster()->RasterizeLayer(&slow, folder);
    const TBpp32 faint = At(slow, 10, 290);
    EXPECT_EQ(faint.r, 255);
    EXPECT_NEAR(faint.a, 40, 1);
    EXPECT_EQ(At(slow, 150, 10), kClear);
    EXPECT_TRUE(folder->Clipping());

    // Pass-through: its opacity would multiply into the layer; for a transform it composites as a normal
    // folder at full strength and stays pass-through.
    folder->SetMode(kBlendThrough);
    folder->SetClipping(false);
    inner->SetAlpha(200);
    Refresh();
    CImageTile32 moving(1, 1);
    RasterizeFolderForTransformFast(2, &moving, &e, nullptr);
    const TBpp32 p = At(moving, 10, 10);
    EXPECT_EQ(p.r, 255);
    EXPECT_NEAR(p.a, 200, 1);
    EXPECT_EQ(At(moving, 150, 10), kClear);
    EXPECT_TRUE(folder->ModeThrough());
    EXPECT_EQ(folder->Alpha(), 40);
    EXPECT_EQ(inner->Alpha(), 200);

    // An index naming no folder does nothing.
    CImageTile32 untouched(3, 3);
    RasterizeFolderForTransformFast(0, &untouched, &e, nullptr);
    RasterizeFolderForTransformFast(7, &untouched, &e, nullptr);
    EXPECT_EQ(untouched.width, 3);
}

// An animation frame: a hidden frame is a transparent canvas; with frame 0 always shown, a visible frame
// lies over the background layer.
TEST_F(RasterEntry, AnimationFrameOverItsBackground)
{
    Canvas(200, 150);
    CDovidLayer* bg = Push(kLayer32Bpp);
    Paint(bg->Img32(), 0, 0, 200, 150, kBlue);
    CDovidLayer* frame = Push(kLayer32Bpp);
    Paint(frame->Img32(), 0, 0, 50, 50, kRed);
    CDovidLayer* hidden = Push(kLayer32Bpp);
    Paint(hidden->Img32(), 0, 0, 200, 150, kRed);
    hidden->SetVisible(false);
    Refresh();
    const std::vector<int> frames = {0, 1, 2};

    CImageTile32 out(10, 10);
    out.Fill(kSentinel);
    RasterAnimation(&out, &e, frames, 2, 0);
    EXPECT_EQ(out.width, 200);
    EXPECT_EQ(out.height, 150);
    EXPECT_FALSE(out.SomeTileColored());

    RasterAnimation(&out, &e, frames, 1, 0);
    EXPECT_EQ(At(out, 10, 10), kRed);
    EXPECT_EQ(At(out, 100, 100), kClear);
    e.Animation()->SetFirstFrameAlways(true);
    RasterAnimation(&out, &e, frames, 1, 0);
    EXPECT_EQ(At(out, 10, 10), kRed);
    EXPECT_EQ(At(out, 100, 100), kBlue);

    // A frame number outside the list leaves the output alone.
    RasterAnimation(&out, &e, frames, 3, 0);
    EXPECT_EQ(At(out, 100, 100), kBlue);

    // Flattening onto the background: white for a transparent document, every tile allocated.
    CImageTile32 flat(300, 200);
    Paint(flat, 0, 0, 10, 10, TBpp32(0, 0, 255, 128));
    e.SetCheckerBG(true);
    RasterAnimationBG(&flat, &e);
    for (int i = 0; i < flat.tileCount; ++i)
        EXPECT_NE(flat.tiles[i], nullptr);
    EXPECT_EQ(At(flat, 250, 150), kWhite);
    const TBpp32 mixed = At(flat, 5, 5);
    EXPECT_EQ(mixed.a, 255);
    EXPECT_GT(mixed.r, 250);
    EXPECT_LT(mixed.g, 130);
    e.SetCheckerBG(false);
    e.SetBackgroundColor(kBlue);
    CImageTile32 onBlue(100, 100);
    RasterAnimationBG(&onBlue, &e);
    EXPECT_EQ(At(onBlue, 50, 50), kBlue);
}

// The folder brackets: the records come back whole, and while they are out only the folder's contents
// keep their clipping and masking.
TEST_F(RasterEntry, FolderBracketsRestoreEveryRecord)
{
    Canvas(64, 64);
    CDovidLayer* below = Push(kLayer32Bpp);
    CDovidLayer* folder = Push(kLayerFolder);
    CDovidLayer* inner = Push(kLayer32Bpp, folder->ID());
    // The folder stands above its contents.
    e.LayerTable().MoveLayerEntry(1, 2);
    ASSERT_EQ(e.LayerAt(2), folder);
    CDovidLayer* above = Push(kLayer32Bpp);
    for (CDovidLayer* l : {below, folder, inner, above}) {
        l->SetClipping(true);
        l->SetMasking(true);
    }
    folder->SetAlpha(77);
    Refresh();
    const std::vector<CDovidLayerProp> saved = CDovidEngineRaster::BeforeRasterizeFolder(&e, 2);
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_FALSE(below->Clipping() || below->Masking());
    EXPECT_FALSE(folder->Clipping() || folder->Masking());
    EXPECT_FALSE(above->Clipping() || above->Masking());
    EXPECT_TRUE(inner->Clipping() && inner->Masking());
    CDovidEngineRaster::AfterRasterizeFolder(saved, &e);
    for (CDovidLayer* l : {below, folder, inner, above})
        EXPECT_TRUE(l->Clipping() && l->Masking());
    EXPECT_EQ(folder->Alpha(), 77);

    // The target brackets answer which flags were set and set exactly those again.
    CRasterizeOption opt;
    opt.TargetID = folder->ID();
    folder->SetDraft(true);
    folder->SetMasking(false);
    bool c = false, m = true, d = false;
    e.Raster()->BeforeRasterizeSlice(opt, &c, &m, &d);
    EXPECT_TRUE(c);
    EXPECT_FALSE(m);
    EXPECT_TRUE(d);
    EXPECT_FALSE(folder->Clipping() || folder->Masking() || folder->Draft());
    e.Raster()->AfterRasterizeSlice(opt, c, m, d);
    EXPECT_TRUE(folder->Clipping() && folder->Draft());
    EXPECT_FALSE(folder->Masking());
}

// A run that is cancelled leaves every flag it changed restored; during the run the flags are changed
// and the calling-thread entry points refuse.
namespace {
CDovidEngine* gEngine = nullptr;
CDovidLayer* gFolder = nullptr;
std::atomic<int> gReports{0};
std::atomic<bool> gChangedDuringRun{true};
std::atomic<bool> gRefusedDuringRun{true};
std::atomic<bool> gForTransform{false};
bool CancelAndProbe(CCallbackInfo)
{
    ++gReports;
    if (gFolder->Clipping() || gFolder->Draft()) gChangedDuringRun = false;
    if (gForTransform && (gFolder->Alpha() != 255 || gFolder->ModeThrough())) gChangedDuringRun = false;
#ifdef NDEBUG
    CImage32 probe(128, 128);
    probe.Fill(kSentinel);
    gEngine->Raster()->RasterizeTile(&probe, CRasterizeOption(), 0, 0);
    if (!probe.IsFlat(kSentinel)) gRefusedDuringRun = false;
    if (gEngine->Raster()->Rasterize(&probe, CRasterizeOption(), nullptr)) gRefusedDuringRun = false;
#endif
    return false;
}
} // namespace

TEST_F(RasterEntry, CancelledRunRestoresEveryFlag)
{
    Canvas(64, 128 * 20);
    CDovidLayer* outside = Push(kLayer32Bpp);
    CDovidLayer* folder = Push(kLayerFolder);
    CDovidLayer* inner = Push(kLayer32Bpp, folder->ID());
    e.LayerTable().MoveLayerEntry(1, 2);
    Paint(inner->Img32(), 0, 0, 64, 128 * 20, kRed);
    outside->SetClipping(true);
    folder->SetClipping(true);
    folder->SetDraft(true);
    folder->SetAlpha(40);
    folder->SetMode(kBlendThrough);
    Refresh();
    gEngine = &e;
    gFolder = folder;
    for (int workers : {1, 16}) {
        NSetMaxThread(workers);
        gReports = 0;
        gForTransform = true;
        CImageTile32 out(64, 128 * 20);
        RasterizeFolderForTransformFast(2, &out, &e, CancelAndProbe);
        EXPECT_GT(gReports.load(), 0);
        EXPECT_TRUE(gChangedDuringRun.load());
        EXPECT_TRUE(gRefusedDuringRun.load());
        EXPECT_TRUE(folder->Clipping());
        EXPECT_TRUE(folder->Draft());
        EXPECT_TRUE(folder->ModeThrough());
        EXPECT_EQ(folder->Alpha(), 40);
        EXPECT_TRUE(outside->Clipping());
        EXPECT_EQ(e.Raster()->ParallelRuns(), 0);
        // Alone, the run stopped after its first slice.
        if (workers == 1) {
            EXPECT_EQ(At(out, 5, 128 * 20 - 1), kClear);
        }

        gReports = 0;
        gForTransform = false;
        CRasterizeOption opt;
        opt.TargetID = folder->ID();
        RasterizeFast(&out, nullptr, &e, opt, CancelAndProbe);
        EXPECT_GT(gReports.load(), 0);
        EXPECT_TRUE(folder->Clipping());
        EXPECT_TRUE(folder->Draft());
        EXPECT_EQ(e.Raster()->ParallelRuns(), 0);
    }
    // Once the run is over the calling-thread forms work again.
    CImage32 img(64, 128);
    EXPECT_TRUE(e.Raster()->Rasterize(&img, CRasterizeOption(), nullptr));
}

TEST_F(RasterEntry, PrintSliceAnswersWhetherItStartsInsideTheCanvas)
{
    Canvas(256, 256);
    Refresh();
    CImageTile32 out;
    EXPECT_TRUE(e.Raster()->RasterizePrint(&out, 0, CRasterizeOption()));
    EXPECT_EQ(out.width, 256);
    EXPECT_EQ(out.height, 128);
    EXPECT_EQ(At(out, 10, 10), kWhite);
    // A tile of one colour is stored as its value.
    EXPECT_EQ(out.tiles[0], nullptr);
    EXPECT_TRUE(e.Raster()->RasterizePrint(&out, 2, CRasterizeOption()));
    EXPECT_FALSE(e.Raster()->RasterizePrint(&out, 3, CRasterizeOption()));
}

TEST_F(RasterEntry, SelectedLayersAloneWithVisiblesRestored)
{
    Canvas(64, 64);
    CDovidLayer* a = Push(kLayer32Bpp);
    Paint(a->Img32(), 0, 0, 64, 64, kRed);
    CDovidLayer* b = Push(kLayer32Bpp);
    Paint(b->Img32(), 0, 0, 32, 64, kBlue);
    b->SetVisible(false);
    Refresh();
    CImageTile32 out(64, 64);
    e.Raster()->RasterizeSelected(&out, {1}, Transparent());
    EXPECT_EQ(At(out, 10, 10), kBlue);
    EXPECT_EQ(At(out, 40, 10), kClear);
    EXPECT_TRUE(a->Visible());
    EXPECT_FALSE(b->Visible());
}

// The reduced tile compositor honours layer offsets only in whole tiles and stores empty tiles as absent.
TEST_F(RasterEntry, ReducedTileCompositorShiftsByWholeTiles)
{
    Canvas(384, 128);
    CDovidLayer* l = Push(kLayer32Bpp);
    Paint(l->Img32(), 0, 0, 128, 128, kRed);
    l->SetOffset(130, 0); // one tile, truncated
    CDovidLayer* grey = Push(kLayer8Bpp);
    grey->Img8().Fill(TBpp8(255));
    grey->SetVisible(false); // visibility is not consulted
    grey->SetAlpha(0);       // but opacity is
    Refresh();
    CImageTile32 out(384, 128);
    e.Raster()->Rasterize2(&out, Transparent());
    EXPECT_EQ(out.tiles[0], nullptr);
    EXPECT_EQ(At(out, 128, 0), kRed);
    EXPECT_EQ(At(out, 255, 127), kRed);
    EXPECT_EQ(out.tiles[2], nullptr);

    CImage32 tile(128, 128);
    CRasterizeOption opt;
    opt.BGColor = kBlue;
    e.SetCheckerBG(false);
    e.Raster()->RasterizeTile2(&tile, opt, 0, 0);
    EXPECT_TRUE(tile.IsFlat(kBlue));
    e.SetCheckerBG(true);
    e.Raster()->RasterizeTile2(&tile, opt, 0, 0);
    EXPECT_TRUE(tile.IsFlat(kClear));
}

// 16 workers composite disjoint slices of one document at once (run under ThreadSanitizer too).
TEST_F(RasterEntry, SixteenWorkersMatchTheCallingThread)
{
    Canvas(300, 128 * 24 + 50);
    for (int i = 0; i < 3; ++i) {
        CDovidLayer* l = Push(kLayer32Bpp);
        l->SetMode(i == 1 ? kBlendMul : kBlendNormal);
        l->SetAlpha(uint8_t(200 + 20 * i));
        for (int y = 0; y < e.Height(); y += 97)
            Paint(l->Img32(), 17 * i, y, 200, 60, TBpp32(uint8_t(40 * i), uint8_t(y), 90, 220));
    }
    Refresh();
    CImageTile32 ref(e.Width(), e.Height());
    e.Raster()->Rasterize(&ref, CRasterizeOption());
    NSetMaxThread(16);
    for (int run = 0; run < 3; ++run) {
        CImageTile32 out(e.Width(), e.Height());
        CImageTile8 out8(e.Width(), e.Height());
        RasterizeFast(&out, &out8, &e, CRasterizeOption(), nullptr);
        CImage32 flat(e.Width(), e.Height());
        ASSERT_TRUE(out.CopyTo(flat));
        EXPECT_TRUE(Same(flat, ref)) << run;
    }
}
