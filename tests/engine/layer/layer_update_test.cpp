#include "engine/base/core.h"
#include "engine/layer/layer.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/painted_layer_document.h"
#include "tests/engine/support/test_core.h"
#include "tests/support/capped_child.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "vesk/core/simd.h"
#include "vesk/mipmap/mipmap_reduce.h"
#include "vesk/runtime/task.h"

namespace vesk {
namespace {

using test::Paint;

template <class TImage> bool SamePixels(const TImage& a, const TImage& b)
{
    using P = typename TImage::P;
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const P pa = a.PixelGet(x, y);
            const P pb = b.PixelGet(x, y);
            if (std::memcmp(&pa, &pb, sizeof(P)) != 0) return false;
        }
    return true;
}

template <class TPyramid, class TImage>
bool MatchesRebuild(const TPyramid& pyramid, const TImage& image, bool collapsed = true)
{
    TPyramid fresh;
    fresh.source = &image;
    fresh.Resize();
    fresh.UpdateAll();
    // The collapse cleans transparent pixels of their colour; the rebuild is compared in the same form.
    if (collapsed) fresh.Optimize(0, 0, image.width, image.height);
    for (int k = 0; k < 10; ++k)
        if (!SamePixels(*pyramid.levels[k], *fresh.levels[k])) return false;
    return true;
}

template <class TPyramid> int AllocatedLevelTiles(const TPyramid& pyramid)
{
    int n = 0;
    for (const auto* level : pyramid.levels)
        for (int i = 0; i < level->tileCount; ++i)
            n += level->tiles[i] != nullptr;
    return n;
}

// The kind's pixels, painted in two steps, and the check of its pyramid against a naive rebuild.
struct KindCase
{
    TLayerType kind;
    void (*paint)(CDovidLayer&, int x, int y, int w, int h);
    bool (*matches)(CDovidLayer&, bool collapsed);
    int (*levelTiles)(CDovidLayer&);
};

const KindCase kCases[] = {
    {kLayer1Bpp, [](CDovidLayer& l, int x, int y, int w, int h) { Paint(l.Img1(), x, y, w, h, TBpp1(1)); },
     [](CDovidLayer& l, bool collapsed) { return MatchesRebuild(l.Mipmap1(), l.Img1(), collapsed); },
     [](CDovidLayer& l) { return AllocatedLevelTiles(l.Mipmap1()); }},
    {kLayer8Bpp,
     [](CDovidLayer& l, int x, int y, int w, int h) { Paint(l.Img8(), x, y, w, h, TBpp8(x + 90)); },
     [](CDovidLayer& l, bool collapsed) { return MatchesRebuild(l.Mipmap8(), l.Img8(), collapsed); },
     [](CDovidLayer& l) { return AllocatedLevelTiles(l.Mipmap8()); }},
    {kLayer16Bpp,
     [](CDovidLayer& l, int x, int y, int w, int h) { Paint(l.Img16(), x, y, w, h, TBpp16(x * 300 + 7)); },
     [](CDovidLayer& l, bool collapsed) { return MatchesRebuild(l.Mipmap16(), l.Img16(), collapsed); },
     [](CDovidLayer& l) { return AllocatedLevelTiles(l.Mipmap16()); }},
    {kLayer32Bpp,
     [](CDovidLayer& l, int x, int y, int w, int h) {
         Paint(l.Img32(), x, y, w, h, TBpp32(uint8_t(x), 20, 30, 255));
     },
     [](CDovidLayer& l, bool collapsed) { return MatchesRebuild(l.Mipmap32(), l.Img32(), collapsed); },
     [](CDovidLayer& l) { return AllocatedLevelTiles(l.Mipmap32()); }},
    {kLayerPen,
     [](CDovidLayer& l, int x, int y, int w, int h) {
         Paint(l.Img32(), x, y, w, h, TBpp32(uint8_t(x), 60, 30, 200));
     },
     [](CDovidLayer& l, bool collapsed) { return MatchesRebuild(l.Mipmap32(), l.Img32(), collapsed); },
     [](CDovidLayer& l) { return AllocatedLevelTiles(l.Mipmap32()); }},
    {kLayer64Bpp,
     [](CDovidLayer& l, int x, int y, int w, int h) {
         Paint(l.Img64(), x, y, w, h, TBpp64(uint16_t(x * 200), 9, 9000, 65535));
     },
     [](CDovidLayer& l, bool collapsed) { return MatchesRebuild(l.Mipmap64(), l.Img64(), collapsed); },
     [](CDovidLayer& l) { return AllocatedLevelTiles(l.Mipmap64()); }},
};

void Prepare(CDovidLayer& layer, const KindCase& c)
{
    // The pen layer's image is sized by the canvas; a layer without a document sizes it here.
    layer.Initialize(c.kind, 700, 520, nullptr);
    if (c.kind == kLayerPen) {
        layer.Img32().Resize(700, 520);
        layer.Mipmap32().Resize();
    }
}

TEST(LayerUpdate, WholeRectangleAndBrushFormsMatchARebuild)
{
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(c.kind);
        CDovidLayer whole;
        Prepare(whole, c);
        c.paint(whole, 30, 40, 300, 200);
        whole.OnUpdate(false);
        EXPECT_TRUE(c.matches(whole, true));

        // A local edit followed by the rectangle form gives what the whole form gives.
        c.paint(whole, 400, 300, 90, 60);
        CDovidLayer rect;
        Prepare(rect, c);
        c.paint(rect, 30, 40, 300, 200);
        rect.OnUpdate(false);
        c.paint(rect, 400, 300, 90, 60);
        rect.OnUpdate(400, 300, 90, 60, false);
        whole.OnUpdate(false);
        EXPECT_TRUE(c.matches(rect, true));
        EXPECT_TRUE(c.matches(whole, true));

        CDovidLayer brush;
        Prepare(brush, c);
        c.paint(brush, 100, 100, 50, 50);
        const NRECT r(100, 100, 50, 50);
        brush.OnUpdateBrush(&r);
        EXPECT_TRUE(c.matches(brush, false));
        // The fragment form leaves the bound rectangle for the stroke's close.
        EXPECT_TRUE(brush.boundRect.IsNull());
        brush.UpdateBoundRect();
        EXPECT_EQ(brush.boundRect.width, 256); // tiles 0 and 1
    }
}

TEST(LayerUpdate, WholeFormCollapsesFlatLevelsTheBrushFormKeeps)
{
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(c.kind);
        CDovidLayer brush;
        Prepare(brush, c);
        c.paint(brush, 0, 0, 1, 520);
        c.paint(brush, 1, 0, 699, 520);
        const NRECT all(0, 0, 700, 520);
        brush.OnUpdateBrush(&all);
        CDovidLayer whole;
        Prepare(whole, c);
        c.paint(whole, 0, 0, 1, 520);
        c.paint(whole, 1, 0, 699, 520);
        whole.OnUpdate(false);
        EXPECT_TRUE(c.matches(whole, true));
        EXPECT_LT(c.levelTiles(whole), c.levelTiles(brush));
    }
}

using CWorkerSetting = test::WorkerScope;

// Where two pyramids differ in any level tile's presence, uniform value, pixels or count; empty if nowhere.
template <class TPyramid> std::string LevelDifference(const TPyramid& a, const TPyramid& b)
{
    using P = typename std::remove_pointer_t<std::remove_cvref_t<decltype(a.levels[0])>>::P;
    for (int k = 0; k < 10; ++k) {
        const auto& la = *a.levels[k];
        const auto& lb = *b.levels[k];
        const std::string at = "level " + std::to_string(k);
        if (la.tileCount != lb.tileCount) return at + " tile count";
        for (int i = 0; i < la.tileCount; ++i) {
            const std::string tile = at + " tile " + std::to_string(i);
            if ((la.tiles[i] == nullptr) != (lb.tiles[i] == nullptr)) return tile + " presence";
            if (std::memcmp(&la.tileColors[i], &lb.tileColors[i], sizeof(P)) != 0) return tile + " value";
            if (la.editCounts.at(size_t(i)) != lb.editCounts.at(size_t(i))) return tile + " count";
        }
        if (!SamePixels(la, lb)) return at + " pixels";
    }
    return "";
}

// The kinds whose pyramids collapse on the workers, painted with flat runs that collapse, a ramp that
// stays, and (where the depth has alpha) transparent pixels that carry colour for the collapse to clean.
struct WorkerCase
{
    TLayerType kind;
    void (*paint)(CDovidLayer&, int x, int y, int w, int h, int v);
    std::string (*differs)(CDovidLayer&, CDovidLayer&);
};

const WorkerCase kWorkerCases[] = {
    {kLayer8Bpp,
     [](CDovidLayer& l, int x, int y, int w, int h, int v) { Paint(l.Img8(), x, y, w, h, TBpp8(v)); },
     [](CDovidLayer& a, CDovidLayer& b) { return LevelDifference(a.Mipmap8(), b.Mipmap8()); }},
    {kLayer32Bpp,
     [](CDovidLayer& l, int x, int y, int w, int h, int v) {
         Paint(l.Img32(), x, y, w, h, TBpp32(uint8_t(v), 40, uint8_t(255 - v), v % 3 == 0 ? 0 : 255));
     },
     [](CDovidLayer& a, CDovidLayer& b) { return LevelDifference(a.Mipmap32(), b.Mipmap32()); }},
    {kLayer64Bpp,
     [](CDovidLayer& l, int x, int y, int w, int h, int v) {
         Paint(l.Img64(), x, y, w, h,
               TBpp64(uint16_t(v * 250), 900, uint16_t(65535 - v * 100), v % 3 == 0 ? 0 : 65535));
     },
     [](CDovidLayer& a, CDovidLayer& b) { return LevelDifference(a.Mipmap64(), b.Mipmap64()); }},
};

// A layer large enough for the collapse to go to the workers, refreshed whole and then over a rectangle
// off the tile grid.
void PaintAndRefresh(CDovidLayer& layer, const WorkerCase& c, int workers)
{
    const CWorkerSetting setting(workers);
    layer.Initialize(c.kind, 2600, 2100, nullptr);
    c.paint(layer, 0, 0, 1400, 1100, 200);
    for (int x = 1400; x < 2600; x += 3)
        c.paint(layer, x, 0, 3, 1100, x % 250);
    c.paint(layer, 0, 1100, 2600, 1000, 3);
    layer.OnUpdate(false);
    c.paint(layer, 333, 277, 1500, 900, 0);
    for (int y = 900; y < 1900; y += 5)
        c.paint(layer, 333, y, 1800, 2, y % 240);
    layer.OnUpdate(333, 277, 1800, 1623, false);
}

TEST(LayerUpdate, WorkersCollapseTheLevelsAsOneThreadDoes)
{
    for (const TSimdLevel simd : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
        const CSimdLevelForTests level(simd);
        for (const WorkerCase& c : kWorkerCases) {
            SCOPED_TRACE(std::string(simd == TSimdLevel::Plain ? "plain, " : "avx2, ") + "kind " +
                         std::to_string(int(c.kind)));
            CDovidLayer one, eight;
            PaintAndRefresh(one, c, 1);
            PaintAndRefresh(eight, c, 8);
            EXPECT_EQ(c.differs(one, eight), "");
        }
    }
}

TEST(LayerUpdate, AsyncEndsAsTheWholeForm)
{
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(c.kind);
        CDovidLayer sync;
        Prepare(sync, c);
        c.paint(sync, 10, 500, 650, 20);
        sync.OnUpdate(false);

        CDovidLayer async;
        Prepare(async, c);
        c.paint(async, 10, 500, 650, 20);
        Future<bool> f = async.OnUpdateAsync(false);
        FutureBlocker::Wait(f);
        EXPECT_TRUE(f.Result().Value());
        EXPECT_TRUE(c.matches(async, true));
        EXPECT_EQ(async.boundRect.x, sync.boundRect.x);
        EXPECT_EQ(async.boundRect.height, sync.boundRect.height);
        EXPECT_EQ(c.levelTiles(async), c.levelTiles(sync));
    }
}

enum class TRefusal { kStoppedPools, kNoThread };

// Runs in a process of its own, whose pools refuse the pool work of OnUpdateAsync: shut down as at exit,
// or with no worker yet and none to be made (a new thread's stack finds no room under the address-space
// cap). The refusal must fail the returned future (not hang, not report true) and leave the layer as the
// last finished notification made it, so that a synchronous notification afterwards still brings it up to
// date.
int AsyncUpdateRefused(TRefusal how)
{
    if (how == TRefusal::kStoppedPools) {
        NShutdownThreadPools();
    } else {
        if (!vesk::test::GiveNewThreadsHugeStacks() || !vesk::test::CapAddressSpace(uint64_t(256) << 20))
            return 2;
        if (!vesk::test::NoThreadStarts()) return 3;
    }
    for (const KindCase& c : kCases) {
        CDovidLayer layer;
        Prepare(layer, c);
        c.paint(layer, 10, 10, 100, 100);
        layer.OnUpdate(false);
        const NRECT before = layer.boundRect;
        const int tilesBefore = c.levelTiles(layer);
        c.paint(layer, 300, 200, 350, 300);

        Future<bool> f = layer.OnUpdateAsync(false);
        bool raised = false;
        try {
            FutureBlocker::Wait(f);
        } catch (const FException&) {
            raised = true;
        }
        // The one-bit and 16-bit pyramids are rebuilt on the calling thread before the pool is asked.
        const bool pyramidOnCaller = c.kind == kLayer1Bpp || c.kind == kLayer16Bpp;
        const bool ok = raised && f.Result().HasException() && layer.boundRect.x == before.x &&
                        layer.boundRect.width == before.width && layer.boundRect.height == before.height &&
                        (pyramidOnCaller ? c.matches(layer, true) : c.levelTiles(layer) == tilesBefore);
        CDovidLayer reference;
        Prepare(reference, c);
        c.paint(reference, 10, 10, 100, 100);
        c.paint(reference, 300, 200, 350, 300);
        reference.OnUpdate(false);
        layer.OnUpdate(false);
        if (!ok || !c.matches(layer, true) || layer.boundRect.width != reference.boundRect.width ||
            layer.boundRect.height != reference.boundRect.height ||
            before.width == reference.boundRect.width) {
            std::fprintf(stderr, "kind %d: raised %d, held %d, bound %d x %d\n", int(c.kind), int(raised),
                         int(f.Result().HasException()), layer.boundRect.width, layer.boundRect.height);
            return 1;
        }
    }
    return 0;
}

TEST(LayerUpdate, AsyncFailureReachesTheFutureAndSparesTheLayer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(AsyncUpdateRefused(TRefusal::kStoppedPools)), ::testing::ExitedWithCode(0), "");
#if KV_ADDRESS_SPACE_CAPPABLE
    // 2: the cap could not be set, 3: a thread still starts under it.
    EXPECT_EXIT(std::_Exit(AsyncUpdateRefused(TRefusal::kNoThread)), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(LayerUpdate, TextPyramidFollowsOnlyTheWholeForm)
{
    CDovidLayer text;
    text.Initialize(kLayerText, 300, 200, nullptr);
    Paint(text.Img32(), 0, 0, 100, 100, TBpp32(1, 2, 3, 255));
    text.OnUpdate(0, 0, 100, 100, false);
    EXPECT_EQ(AllocatedLevelTiles(text.Mipmap32()), 0);
    text.OnUpdate(false);
    EXPECT_TRUE(MatchesRebuild(text.Mipmap32(), text.Img32()));
}

TEST(LayerUpdate, VectorRectangleRefreshesTheWholeBuffer)
{
    CDovidLayer vector;
    vector.Initialize(kLayerVector, 300, 200, nullptr);
    vector.Img32().Resize(300, 200);
    vector.Mipmap32().Resize();
    Paint(vector.Img32(), 200, 150, 50, 50, TBpp32(1, 2, 3, 255));
    vector.OnUpdate(0, 0, 10, 10, false);
    EXPECT_TRUE(MatchesRebuild(vector.Mipmap32(), vector.Img32()));
}

TEST(LayerUpdate, ClearEmptiesTheTargetsPyramid)
{
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 200, nullptr);
    Paint(layer.Img32(), 0, 0, 300, 200, TBpp32(1, 2, 3, 255));
    layer.OnUpdate(false);
    layer.CreateMask(300, 200);
    layer.Mask()->Thumb.Resize(4, 4);
    layer.Mask()->Thumb.Fill(TBpp16(5));
    // Editing the mask: only the mask's pyramid and thumbnail go.
    layer.OnUpdateClear();
    EXPECT_GT(AllocatedLevelTiles(layer.Mipmap32()), 0);
    EXPECT_EQ(layer.Mask()->Thumb.PixelGet(1, 1), 0);
    layer.SetOp(CDovidLayerProp::kOpLayer);
    layer.OnUpdateClear();
    EXPECT_EQ(AllocatedLevelTiles(layer.Mipmap32()), 0);
}

TEST(LayerUpdate, PreviewShowsAnotherImageWithoutTouchingPixels)
{
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 256, 256, nullptr);
    CImageTile32 filtered(256, 256);
    Paint(filtered, 0, 0, 256, 256, TBpp32(9, 9, 9, 255));
    layer.OnUpdate(&filtered);
    EXPECT_TRUE(MatchesRebuild(layer.Mipmap32(), filtered));
    EXPECT_FALSE(layer.Img32().SomeTileColored());
    EXPECT_EQ(layer.Mipmap32().source, &layer.Img32());
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// A document core of a given size whose mipmap upkeep a test can switch.
using test::TestCore;

TEST(LayerUpdate, UpkeepOffSkipsPyramidsButNotTheRest)
{
    TestCore core(300, 200);
    core.SetUpkeep(false);
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 200, &core);
    EXPECT_FALSE(layer.ShouldUpdateMipmap());
    Paint(layer.Img32(), 0, 0, 300, 200, TBpp32(1, 2, 3, 255));
    layer.OnUpdate();
    EXPECT_EQ(AllocatedLevelTiles(layer.Mipmap32()), 0);
    EXPECT_EQ(layer.boundRect.width, 300);
    const NRECT r(0, 0, 10, 10);
    layer.OnUpdateBrush(&r);
    Future<bool> f = layer.OnUpdateAsync();
    FutureBlocker::Wait(f);
    EXPECT_EQ(AllocatedLevelTiles(layer.Mipmap32()), 0);
    core.SetUpkeep(true);
    layer.OnUpdate();
    EXPECT_GT(AllocatedLevelTiles(layer.Mipmap32()), 0);
}

TEST(LayerUpdate, CanvasSizedKindsReadTheCore)
{
    TestCore core(350, 240);
    CDovidLayer pen;
    pen.Initialize(kLayerPen, 350, 240, &core);
    EXPECT_EQ(pen.Width(), 350);
    EXPECT_EQ(pen.Height(), 240);
    pen.ResizeCopy();
    EXPECT_EQ(pen.copyDirty.Width(), 350);
    CDovidLayer folder;
    folder.Initialize(kLayerFolder, 350, 240, &core);
    EXPECT_EQ(folder.Width(), 350);
    // A mask created on a layer of the document follows the document's upkeep.
    core.SetUpkeep(false);
    EXPECT_FALSE(folder.CreateMask(10, 10)->ShouldUpdateMipmap());
}

} // namespace
} // namespace vesk
