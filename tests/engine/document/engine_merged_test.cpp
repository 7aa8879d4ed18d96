#include <gtest/gtest.h>

#include <vector>

#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/layer/layer.h"
#include "tests/engine/support/paint.h"

using namespace vesk;
using vesk::test::Paint;

namespace {

const TBpp32 kClear = TBpp32::FromWord(0);
const TBpp32 kBlue = TBpp32::FromWord(0xFF0000FF);
const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);
const TBpp32 kGreen = TBpp32::FromWord(0xFF00FF00);

bool SameRect(const NRECT& a, const NRECT& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class EngineMerged : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidEngineMerged& m = *e.Merged();

    std::vector<bool> Bits() const
    {
        std::vector<bool> out;
        for (int row = 0; row < m.Image().rows; ++row)
            for (int col = 0; col < m.Image().cols; ++col)
                out.push_back(m.TileBuilt(col, row));
        return out;
    }
    void BuildAll()
    {
        m.SetEnabled(true);
        m.BuildMergedAll();
    }
};

} // namespace

// Disabled, as documents run: the dirty rectangle grows by union, empty rectangles add nothing, and no
// tile is ever built.
TEST_F(EngineMerged, DisabledCacheOnlyCollectsTheDirtyRectangle)
{
    e.Initialize(1000, 800);
    m.DirtyRect()->SetNull();
    EXPECT_FALSE(m.MergedReady());
    m.AddDirty(10, 10, 5, 5);
    EXPECT_TRUE(SameRect(*m.DirtyRect(), NRECT(10, 10, 5, 5)));
    m.AddDirty(100, 0, 1, 1);
    EXPECT_TRUE(SameRect(*m.DirtyRect(), NRECT(10, 0, 91, 15)));
    m.AddDirty(0, 0, 0, 0);
    EXPECT_TRUE(SameRect(*m.DirtyRect(), NRECT(10, 0, 91, 15)));
    EXPECT_EQ(Bits(), std::vector<bool>(8 * 7, false));

    // The whole-canvas form clears the bits even while disabled.
    BuildAll();
    EXPECT_TRUE(m.MergedReady());
    m.SetEnabled(false);
    m.AddDirty();
    EXPECT_TRUE(SameRect(*m.DirtyRect(), NRECT(0, 0, 1000, 800)));
    m.SetEnabled(true);
    EXPECT_FALSE(m.MergedReady());
}

TEST_F(EngineMerged, IncrementalBuildReportsProgressPerTile)
{
    e.Initialize(300, 200);
    m.SetEnabled(true);
    ASSERT_EQ(Bits().size(), 6u);
    const int expected[] = {0, 16, 33, 50, 66, 83};
    for (const int p : expected) {
        int percent = -1;
        EXPECT_FALSE(m.BuildMerged(&percent));
        EXPECT_EQ(percent, p);
    }
    int percent = -1;
    EXPECT_TRUE(m.BuildMerged(&percent));
    EXPECT_EQ(percent, 100);
    EXPECT_TRUE(m.MergedReady());

    // Across the boundary of the first two tiles: exactly those two go unbuilt.
    m.AddDirty(127, 0, 2, 1, false);
    EXPECT_EQ(Bits(), (std::vector<bool>{false, false, true, true, true, true}));
    m.UpdateMerged(200, 150, 1, 1);
    EXPECT_FALSE(m.TileBuilt(1, 1));
    // Automatic building rebuilds them inside AddDirty.
    m.SetAutoBuild(true);
    m.AddDirty(0, 0, 1, 1);
    EXPECT_TRUE(m.MergedReady());
    m.SetEnabled(false);
    EXPECT_TRUE(m.BuildMerged(&percent));
    EXPECT_FALSE(m.MergedReady());
}

// A document of two layers: red in the lower one, half-transparent blue multiplied over it.
class EngineMergedDoc : public EngineMerged
{
protected:
    CDovidLayer* lower = nullptr;
    CDovidLayer* upper = nullptr;

    void SetUp() override
    {
        e.Initialize(300, 200);
        lower = Push();
        upper = Push();
        upper->SetMode(kBlendMul);
        upper->SetAlpha(128);
        Paint(lower->Img32(), 20, 10, 200, 150, kRed);
        Paint(upper->Img32(), 100, 60, 180, 130, kBlue);
        e.SetActive(e.LayerCount() - 1);
    }
    CDovidLayer* Push()
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kLayer32Bpp, e.Width(), e.Height(), &e);
        l->SetID(e.LayerCount());
        return l;
    }
    // The whole canvas as the compositor flattens it for the view: transparent, drafts and guides shown.
    CImage32 Composite() const
    {
        CRasterizeOption opt;
        opt.BGColor = kClear;
        opt.Draft = 1;
        opt.GuideObjects = 1;
        CImage32 out(e.Width(), e.Height());
        EXPECT_TRUE(e.Raster()->Rasterize(&out, opt, nullptr));
        return out;
    }
    // The cached tile (col, row) against the canvas composite; the first differing pixel is named.
    ::testing::AssertionResult TileMatches(const CImage32& want, int col, int row) const
    {
        for (int y = 128 * row; y < 128 * (row + 1) && y < want.Height(); ++y)
            for (int x = 128 * col; x < 128 * (col + 1) && x < want.Width(); ++x)
                if (!(m.Image().PixelGet(x, y) == want.PixelGet(x, y)))
                    return ::testing::AssertionFailure()
                           << "pixel " << x << "," << y << " cached " << std::hex
                           << m.Image().PixelGet(x, y).Word() << " composite " << want.PixelGet(x, y).Word();
        return ::testing::AssertionSuccess();
    }
};

// The cache holds what the compositor draws, and an edit rebuilds exactly the tiles it touched.
TEST_F(EngineMergedDoc, TilesHoldTheCompositeAndOnlyDirtyOnesRebuild)
{
    BuildAll();
    ASSERT_TRUE(m.MergedReady());
    const CImage32 before = Composite();
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_TRUE(TileMatches(before, col, row)) << col << "," << row;
    EXPECT_EQ(m.Image().PixelGet(30, 20), kRed);
    EXPECT_EQ(m.Image().PixelGet(5, 5), kClear);
    EXPECT_EQ(m.Image().PixelGet(290, 5), kClear);
    const TBpp32 mixed = m.Image().PixelGet(150, 100);
    EXPECT_NE(mixed, kRed);
    EXPECT_NE(mixed, kBlue);
    EXPECT_EQ(mixed.a, 255);
    // The reduced levels follow the tiles.
    EXPECT_GT(m.Mipmap().Size(), 0);

    // Two edits, only the one in tile (0, 0) reported: that tile is rebuilt, tile (2, 1) keeps the old
    // composite although its layer changed, and every other tile keeps its pixels.
    m.SetAutoBuild(true);
    Paint(lower->Img32(), 40, 40, 10, 10, kGreen);
    Paint(lower->Img32(), 260, 150, 10, 10, kGreen);
    m.AddDirty(40, 40, 10, 10);
    EXPECT_TRUE(m.MergedReady());
    const CImage32 after = Composite();
    EXPECT_EQ(m.Image().PixelGet(45, 45), kGreen);
    EXPECT_TRUE(TileMatches(after, 0, 0));
    EXPECT_EQ(m.Image().PixelGet(265, 155), before.PixelGet(265, 155));
    EXPECT_NE(after.PixelGet(265, 155), before.PixelGet(265, 155));
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            if (col != 0 || row != 0) {
                EXPECT_TRUE(TileMatches(before, col, row)) << col << "," << row;
            }

    // Reporting the second edit brings the whole cache up to date.
    m.AddDirty(260, 150, 10, 10);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_TRUE(TileMatches(after, col, row)) << col << "," << row;
}

// Only tiles whose composite shows something take memory; their pixels and reduced levels follow it.
TEST_F(EngineMerged, TransparentTilesStayUniform)
{
    e.Initialize(300, 200);
    CDovidLayer* l = e.LayerTable().Add();
    l->Initialize(kLayer32Bpp, e.Width(), e.Height(), &e);
    l->SetID(1);
    e.SetActive(0);
    Paint(l->Img32(), 128 + 5, 6, 1, 1, kBlue);
    BuildAll();
    TBpp32 uniform;
    EXPECT_EQ(m.Image().GetTile(0, 0, &uniform), nullptr);
    EXPECT_EQ(uniform, kClear);
    EXPECT_NE(m.Image().GetTile(1, 0, &uniform), nullptr);
    EXPECT_EQ(m.Image().PixelGet(128 + 5, 6), kBlue);
    EXPECT_EQ(m.Image().PixelGet(128 + 6, 6), kClear);
    EXPECT_GE(m.Size(), 65536u);
    EXPECT_EQ(m.Size(), 65536u + uint64_t(m.Mipmap().Size()));
    EXPECT_GT(m.Mipmap().Size(), 0);

    // A rebuild after the content went away frees the tile again.
    Paint(l->Img32(), 128 + 5, 6, 1, 1, kClear);
    m.UpdateMerged();
    m.BuildMergedAll();
    EXPECT_EQ(m.Image().GetTile(1, 0, &uniform), nullptr);
    EXPECT_EQ(m.Size(), 0u);

    // Resizing empties the image and gives one clear bit per new tile.
    e.OnResize(129, 129);
    EXPECT_EQ(Bits(), std::vector<bool>(4, false));
    EXPECT_EQ(m.Width(), 129);
}

TEST(EngineOverlay, EightSlotsAndCopies)
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    e.Initialize(200, 100);
    CDovidEngineOverlay& o = *e.Overlays();
    CImage32 page(40, 30);
    page.Fill(kClear);
    page.PixelSet(3, 4, kBlue);
    for (int i = 0; i < 3; ++i) {
        COverlayImage* added = o.AddOverlay(&page);
        ASSERT_NE(added, nullptr);
        added->SetOfs(10 * i, -i);
    }
    EXPECT_EQ(o.Overlay(0)->width, 40);
    EXPECT_EQ(o.Overlay(0)->PixelGet(3, 4), kBlue);
    EXPECT_GT(o.Overlay(0)->mipmap.Size(), 0);

    CDovidEngine copy(param);
    copy.Copy(e);
    ASSERT_EQ(copy.Overlays()->OverlayNum(), 3);
    for (int i = 0; i < 3; ++i) {
        const COverlayImage* c = copy.Overlays()->Overlay(i);
        EXPECT_NE(c, o.Overlay(i));
        EXPECT_EQ(c->PixelGet(3, 4), kBlue);
        EXPECT_EQ(c->ofsX, 10 * i);
        EXPECT_EQ(c->ofsY, -i);
        EXPECT_EQ(c->mipmap.Size(), o.Overlay(i)->mipmap.Size());
    }

    while (o.OverlayNum() < 8)
        ASSERT_NE(o.AddOverlay(), nullptr);
    EXPECT_EQ(o.AddOverlay(), nullptr);
    EXPECT_EQ(o.AddOverlay(&page), nullptr);
    EXPECT_EQ(o.OverlayNum(), 8);
    EXPECT_EQ(o.Overlay(8), nullptr);
    EXPECT_EQ(o.Overlay(-1), nullptr);
    e.Initialize(200, 100);
    EXPECT_EQ(o.OverlayNum(), 0);
    EXPECT_EQ(o.Overlay(0), nullptr);
}
