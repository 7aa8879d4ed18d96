#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/stroke/brush_density.h"

using namespace vesk;

namespace {

using Ids = std::vector<int>;

// The displacement word of one pixel: fx in the low half, fy in the high half, 16.16 each.
TBpp64 Shift(int32_t fx, int32_t fy)
{
    return TBpp64::FromWord(uint64_t(uint32_t(fy)) << 32 | uint32_t(fx));
}

// Pixels differ from each of their neighbours, so any shift shows.
TBpp32 Pattern(int x, int y)
{
    return TBpp32::FromWord(0xFF000000u | uint32_t(x) << 8 | uint32_t(y));
}

class DovidEnginePassThroughTest : public ::testing::Test
{
protected:
    static constexpr int kSize = 256;
    CDovidEngineParam param;
    CDovidEngine e{param};
    CBrushInfo brush;

    void SetUp() override
    {
        e.Initialize(kSize, kSize);
        ASSERT_NE(e.Density(), nullptr);
        ASSERT_TRUE(e.Density()->liqA.width == kSize);
        brush.liquifyFilter = PGF_NEAREST;
    }
    CDovidLayer* Add(int id, int parent, TLayerType kind = kLayer32Bpp)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kind, kSize, kSize, &e);
        l->SetID(id);
        l->SetParentID(parent);
        return l;
    }
    CDovidLayer* AddPainted(int id, int parent)
    {
        CDovidLayer* l = Add(id, parent);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                l->Img32().PixelSet(x, y, Pattern(x, y));
        return l;
    }
    void Activate(int index)
    {
        e.LayerTable().UpdateLayerParentIndex();
        e.LayerTable().SetActiveIndex(index);
        e.LayerTable().SelectOnly(index);
    }
    // The same displacement over every pixel of the displacement tiles rect meets.
    void Displace(const NRECT& rect, int32_t fx, int32_t fy)
    {
        NRECT cells = rect;
        cells.AlignDiv(128);
        for (int r = cells.y; r < cells.Bottom(); ++r) {
            for (int c = cells.x; c < cells.Right(); ++c) {
                CImage64* t = e.Density()->liqA.AllocTile(c, r);
                ASSERT_NE(t, nullptr);
                for (int y = 0; y < 128; ++y)
                    for (int x = 0; x < 128; ++x)
                        t->PixelSetNC(x, y, Shift(fx, fy));
            }
        }
    }
    // Every pixel of rect equals the pattern moved by (dx, dy), the pattern read zero outside the layer.
    static int Mismatches(const CDovidLayer* l, const NRECT& rect, int dx, int dy)
    {
        int bad = 0;
        for (int y = rect.y; y < rect.Bottom(); ++y) {
            for (int x = rect.x; x < rect.Right(); ++x) {
                const int sx = x + dx, sy = y + dy;
                const bool inside = sx >= 0 && sy >= 0 && sx < kSize && sy < kSize;
                const TBpp32 want = inside ? Pattern(sx, sy) : TBpp32{};
                if (!(l->Img32().PixelGet(x, y) == want)) ++bad;
            }
        }
        return bad;
    }
};

} // namespace

TEST_F(DovidEnginePassThroughTest, ThroughBrushIndexFilters)
{
    AddPainted(1, -1);         // 0 plain
    AddPainted(2, 10);         // 1 in hidden folder 10
    Add(10, -1, kLayerFolder); // 2
    AddPainted(3, 11);         // 3 in locked folder 11
    Add(11, -1, kLayerFolder); // 4
    AddPainted(4, -1);         // 5 clipped
    AddPainted(5, 99);         // 6 parent names no layer
    Add(6, -1);                // 7 nothing painted
    AddPainted(7, -1);         // 8 selected
    e.LayerAt(2)->SetVisible(false);
    e.LayerAt(4)->SetLocked(true);
    e.LayerAt(5)->SetClipping(true);
    Activate(8);

    const NRECT all(0, 0, kSize, kSize);
    EXPECT_EQ(e.ThroughBrushIndex(&all, false, false), (Ids{0, 5, 8}));
    EXPECT_EQ(e.ThroughBrushIndex(&all, true, false), (Ids{8}));
    // Clipped layers drop out only when the setting asks for it.
    EXPECT_EQ(e.ThroughBrushIndex(&all, false, true), (Ids{0, 5, 8}));
    param.system.eraseSkipClipping = 1;
    EXPECT_EQ(e.ThroughBrushIndex(&all, false, true), (Ids{0, 8}));
    EXPECT_EQ(e.ThroughBrushIndex(&all, false, false), (Ids{0, 5, 8}));

    // The rectangle is moved into each layer's pixels before it meets the painted area.
    e.LayerAt(0)->Img32().Clear();
    e.LayerAt(0)->Img32().PixelSet(10, 10, Pattern(1, 1));
    e.LayerAt(8)->Img32().Clear();
    e.LayerAt(8)->Img32().PixelSet(10, 10, Pattern(1, 1));
    e.LayerAt(8)->SetOffset(100, 100);
    const NRECT near(150, 150, 10, 10); // the painted area is counted in whole tiles
    EXPECT_EQ(e.ThroughBrushIndex(&near, false, false), (Ids{5, 8}));
    EXPECT_TRUE(e.ThroughBrushIndex(nullptr, false, false).empty());
}

TEST_F(DovidEnginePassThroughTest, AllocateLayerTileOnlyInEditableSelectedLayers)
{
    Add(1, -1);
    Add(2, -1)->SetVisible(false);
    Add(3, 10);
    Add(10, -1, kLayerFolder);
    Activate(3);
    e.LayerTable().SetSelected(1, true);
    const NRECT r(130, 5, 10, 10);
    e.AllocateLayerTile(&r);
    TBpp32 uniform;
    EXPECT_EQ(e.LayerAt(0)->Img32().GetTile(1, 0, &uniform), nullptr); // not selected
    EXPECT_EQ(e.LayerAt(1)->Img32().GetTile(1, 0, &uniform), nullptr); // hidden
    EXPECT_NE(e.LayerAt(2)->Img32().GetTile(1, 0, &uniform), nullptr); // inside the selected folder
    EXPECT_EQ(e.LayerAt(2)->Img32().GetTile(0, 0, &uniform), nullptr);
}

TEST_F(DovidEnginePassThroughTest, LiquifyMaxReach)
{
    CImageTile64& d = e.Density()->liqA;
    int rx = 0, ry = 0;
    e.LiquifyMax(d, NRECT(0, 0, kSize, kSize), rx, ry);
    EXPECT_EQ(rx, 1);
    EXPECT_EQ(ry, 1);
    e.LiquifyMax(d, NRECT(), rx, ry);
    EXPECT_EQ(rx, 1);
    EXPECT_EQ(ry, 1);

    CImage64* t = d.AllocTile(1, 1);
    ASSERT_NE(t, nullptr);
    t->PixelSetNC(3, 4, Shift(-196608, 100));
    t->PixelSetNC(9, 9, Shift(1000, 65535));
    e.LiquifyMax(d, NRECT(130, 130, 1, 1), rx, ry);
    EXPECT_EQ(rx, 4);
    EXPECT_EQ(ry, 1);
    // Tiles outside the rectangle's grid cells do not count.
    e.LiquifyMax(d, NRECT(0, 0, 100, 100), rx, ry);
    EXPECT_EQ(rx, 1);
    EXPECT_EQ(ry, 1);
}

TEST_F(DovidEnginePassThroughTest, ZeroDisplacementChangesNothing)
{
    CDovidLayer* l = AddPainted(1, -1);
    Activate(0);
    Displace(NRECT(0, 0, kSize, kSize), 0, 0);
    const NRECT r(20, 20, 100, 100);
    e.ApplyLiquify(&brush, &r, true, false);
    EXPECT_EQ(Mismatches(l, NRECT(0, 0, kSize, kSize), 0, 0), 0);
    EXPECT_TRUE(e.LayerCopyExists());
}

TEST_F(DovidEnginePassThroughTest, ShiftMovesPixelsAndCancelReverts)
{
    CDovidLayer* l = AddPainted(1, -1);
    CDovidLayer* other = AddPainted(2, -1); // not selected
    Activate(0);
    const NRECT r(0, 0, 128, 128);
    Displace(r, 3 * 65536, -2 * 65536);
    e.ApplyLiquify(&brush, &r, true, true);
    EXPECT_EQ(Mismatches(l, r, 3, -2), 0);
    EXPECT_EQ(Mismatches(l, NRECT(128, 0, 128, kSize), 0, 0), 0); // outside the area
    EXPECT_EQ(Mismatches(other, NRECT(0, 0, kSize, kSize), 0, 0), 0);
    EXPECT_TRUE(l->CopyExists());
    EXPECT_FALSE(other->CopyExists());
    EXPECT_TRUE(l->IsEdited());

    // A larger displacement later in the stroke resamples the saved pixels once, not the shifted ones.
    Displace(r, 5 * 65536, 0);
    e.ApplyLiquify(&brush, &r, true, false);
    EXPECT_EQ(Mismatches(l, r, 5, 0), 0);

    // Cancel: every saved tile goes back.
    e.LayerCopyRevert();
    EXPECT_EQ(Mismatches(l, NRECT(0, 0, kSize, kSize), 0, 0), 0);

    e.ClearLiquifyBuffer();
    EXPECT_FALSE(e.LayerCopyExists());
    EXPECT_FALSE(e.Density()->liqA.SomeTileColored());
    EXPECT_FALSE(e.Density()->liqB.SomeTileColored());
}

TEST_F(DovidEnginePassThroughTest, WithoutSavingTheDirtyMapStays)
{
    CDovidLayer* l = AddPainted(1, -1);
    Activate(0);
    const NRECT first(0, 0, 64, 64);
    e.ApplyLiquify(&brush, &first, true, false); // saves tile (0, 0) only
    std::vector<NRECT> before;
    l->copyDirty.GetRects(before);
    ASSERT_EQ(before.size(), 1u);

    // Unsaved tiles are not resampled and not marked; saved ones are resampled from the copy.
    Displace(NRECT(0, 0, kSize, kSize), 2 * 65536, 0);
    const NRECT far(128, 128, 128, 128);
    e.ApplyLiquify(&brush, &far, false, false);
    e.ApplyLiquify(&brush, &first, false, false);
    std::vector<NRECT> after;
    l->copyDirty.GetRects(after);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(Mismatches(l, far, 0, 0), 0);
    EXPECT_EQ(Mismatches(l, NRECT(0, 0, 120, 128), 2, 0), 0);
}

TEST_F(DovidEnginePassThroughTest, HiddenLockedAndEmptyLayersAreLeftAlone)
{
    CDovidLayer* hidden = AddPainted(1, 10);
    CDovidLayer* locked = AddPainted(2, 10);
    CDovidLayer* empty = Add(3, 10);
    Add(10, -1, kLayerFolder);
    hidden->SetVisible(false);
    locked->SetLocked(true);
    Activate(3);
    const NRECT r(0, 0, 128, 128);
    Displace(r, 4 * 65536, 0);
    e.ApplyLiquify(&brush, &r, true, false);
    EXPECT_EQ(Mismatches(hidden, r, 0, 0), 0);
    EXPECT_EQ(Mismatches(locked, r, 0, 0), 0);
    EXPECT_FALSE(empty->SomeTileColored());
    EXPECT_FALSE(hidden->CopyExists());
    EXPECT_FALSE(locked->CopyExists());
    EXPECT_FALSE(empty->CopyExists());
    // No active layer: nothing at all.
    hidden->SetVisible(true);
    e.LayerTable().SetActiveIndex(-1);
    e.ApplyLiquify(&brush, &r, true, false);
    EXPECT_EQ(Mismatches(hidden, r, 0, 0), 0);
}

TEST_F(DovidEnginePassThroughTest, OnUpdateBrushReachesHiddenLayers)
{
    CDovidLayer* l = AddPainted(1, -1);
    l->SetVisible(false);
    Activate(0);
    const NRECT r(0, 0, 64, 64);
    e.OnUpdateBrush(&r);
    e.OnUpdateBrush(nullptr);
    EXPECT_EQ(Mismatches(l, NRECT(0, 0, kSize, kSize), 0, 0), 0);
}
