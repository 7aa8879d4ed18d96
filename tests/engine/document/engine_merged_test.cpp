#include <gtest/gtest.h>

#include <vector>

#include "engine/document/engine.h"

using namespace vesk;

namespace {

const TBpp32 kClear = TBpp32::FromWord(0);
const TBpp32 kBlue = TBpp32::FromWord(0xFF0000FF);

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

// Only tiles whose composite shows something take memory; their pixels and reduced levels follow it.
TEST_F(EngineMerged, TransparentTilesStayUniform)
{
    e.Initialize(300, 200);
    m.SetTileSource([](CImage32& image, int col, int row) {
        if (col == 1 && row == 0) image.PixelSet(5, 6, kBlue);
    });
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
    m.SetTileSource(nullptr);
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
