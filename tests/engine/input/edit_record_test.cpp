#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/select.h"
#include "engine/input/edit_record.h"
#include "engine/stroke/brush_density.h"
#include "tests/engine/support/input_fixture.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/tile_fixture.h"

using namespace vesk;
using vesk::test::Diff;
using vesk::test::FillRect;
using vesk::test::InputFixture;
using vesk::test::Put;

namespace {

const TBpp32 kInk = TBpp32::FromWord(0xFF204060);

bool Same(const NRECT& a, const NRECT& b)
{
    return a.Same(&b);
}

std::string Text(const NRECT& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

// A layer at offset (256, -128): the view gets the canvas rectangle, the layer's derived data and the edit
// copy the layer-local one.
TEST(EditRecord, LayerEditRectangleOnAnOffsetLayer)
{
    InputFixture f;
    f.Activate(L"child");
    CDovidLayer* layer = f.e.ActiveLayer();
    layer->SetOffset(256, -128);
    Put(layer->Img32(), 12, 22, kInk);   // inside the rectangle's tile
    Put(layer->Img32(), 200, 200, kInk); // in a tile the rectangle does not meet
    f.e.Save();
    f.TakeDirty();
    CDovidAct::LayerEdit(&f.view, layer, 10, 20, 30, 40);
    EXPECT_EQ(Text(f.TakeDirty()), "266,-108,30,40");
    EXPECT_EQ(f.e.copy32.PixelGet(12, 22), kInk);
    EXPECT_EQ(f.e.copy32.PixelGet(200, 200), TBpp32());
    EXPECT_TRUE(f.e.IsEdit());
    EXPECT_TRUE(layer->IsEdited());
    EXPECT_TRUE(f.Layer(L"folder")->IsEdited()) << "the folder above is marked as well";
}

TEST(EditRecord, WholeLayerEditRefreshesTheCopyOnlyWhenAsked)
{
    for (bool refresh : {false, true}) {
        InputFixture f;
        f.Activate(L"child");
        CDovidLayer* layer = f.e.ActiveLayer();
        FillRect(layer->Img32(), NRECT(5, 5, 10, 10), kInk);
        f.TakeDirty();
        CDovidAct::LayerEdit(&f.view, layer, refresh);
        EXPECT_EQ(f.e.copy32.PixelGet(7, 7), refresh ? kInk : TBpp32()) << refresh;
        EXPECT_TRUE(Same(f.TakeDirty(), NRECT(0, 0, 256, 256)));
    }
}

TEST(EditRecord, MaskAndSelectionForms)
{
    InputFixture f;
    // Without a mask nothing happens, not even the edited flag.
    f.e.Save();
    CDovidAct::LayerMaskEdit(&f.view, f.Layer(L"child"), 0, 0, 10, 10);
    EXPECT_FALSE(f.e.IsEdit());
    // With one: the mask-local rectangle, shifted by the mask's offset, and the mask copy follows.
    CDovidLayer* top = f.Layer(L"32bit");
    Put(top->Mask()->img, 3, 4, TBpp16(1000));
    f.TakeDirty();
    CDovidAct::LayerMaskEdit(&f.view, top, 0, 0, 10, 10);
    EXPECT_TRUE(f.e.IsEdit());
    EXPECT_EQ(Text(f.TakeDirty()), Text(NRECT(top->Mask()->OfsX(), top->Mask()->OfsY(), 10, 10)));
    EXPECT_EQ(f.e.copyMask.PixelGet(3, 4), TBpp16(1000));
    // A small selection change redraws the whole view, and a selection never marks the document edited.
    f.e.Save();
    CDovidSelect* select = f.e.CurrentSelect();
    FillRect(select->img, NRECT(40, 40, 4, 4), TBpp8(255));
    CDovidAct::SelectEdit(&f.view, select, 40, 40, 4, 4);
    EXPECT_TRUE(Same(f.TakeDirty(), NRECT(0, 0, 256, 256)));
    EXPECT_EQ(f.e.copySelect.PixelGet(41, 41), 255);
    EXPECT_FALSE(f.e.IsEdit());
}

// The rectangle form of the vector bookkeeping redraws only its rectangle; the whole form everything.
TEST(EditRecord, VectorEditRedrawsItsRectangle)
{
    InputFixture f;
    CDovidLayer* layer = f.Layer(L"vector");
    f.Activate(L"vector");
    f.e.Save();
    f.TakeDirty();
    CDovidAct::VectorEdit(f.event, layer, nullptr, 30, 40, 50, 60);
    EXPECT_EQ(Text(f.TakeDirty()), "30,40,50,60");
    EXPECT_TRUE(f.e.IsEdit());
    EXPECT_TRUE(layer->IsEdited());
    CDovidAct::VectorEdit(f.event, layer, nullptr);
    EXPECT_TRUE(Same(f.TakeDirty(), NRECT(0, 0, 256, 256)));
}

// A uniform displacement over rect (canvas pixels), 16.16 each way.
void Displace(CDovidEngine& e, const NRECT& rect, int dx, int dy)
{
    const TBpp64 shift = TBpp64::FromWord(uint64_t(uint32_t(dy * 65536)) << 32 | uint32_t(dx * 65536));
    test::Paint(e.Density()->liqA, rect.x, rect.y, rect.width, rect.height, shift);
}

// Liquify on the 8-bit layer at offset -128: pending while the liquify brush stays the tool, then one
// "Liquify Done" step whose edit copy matches the layer at the layer's own coordinates.
TEST(EditRecord, PendingLiquifyIsCommittedAtTheNextEditOfAnotherTool)
{
    InputFixture f;
    f.Activate(L"8bit");
    CDovidLayer* layer = f.e.ActiveLayer();
    for (int y = 128; y < 256; ++y)
        for (int x = 128; x < 256; ++x)
            Put(layer->Img8(), x, y, TBpp8((x * 7 + y * 3) & 255));
    f.Activate(L"8bit");
    f.e.Timelapse().SetRecording(true);
    f.Tool().SetBrushLiquify();
    const NRECT canvas(0, 0, 128, 100);
    Displace(f.e, canvas, 6, 2);
    f.e.ApplyLiquify(f.Control().LiquifyBrush(), &canvas, true, true);
    f.e.SetLiquifyPending(true);
    ASSERT_NE(Diff(layer->Img8(), f.e.copy8), "");

    CDovidAct::EndLiquifyBeforeEdit(f.event);
    EXPECT_TRUE(f.UndoLabels().empty());
    EXPECT_TRUE(f.e.LiquifyPending());

    f.Tool().SetBrushPen();
    CDovidAct::EndLiquifyBeforeEdit(f.event);
    EXPECT_EQ(f.UndoLabels(), std::vector<std::string>{"Liquify Done"});
    EXPECT_FALSE(f.e.LiquifyPending());
    EXPECT_FALSE(f.e.Density()->liqA.SomeTileColored());
    EXPECT_EQ(Diff(layer->Img8(), f.e.copy8), "") << "the edit copy holds the liquified pixels";
    EXPECT_EQ(f.lapse.calls, (std::vector<std::string>{"layers selected 1", "liquify"}));

    // Nothing pending any more: a second commit records nothing.
    CDovidAct::EndLiquify(f.event);
    EXPECT_EQ(f.UndoLabels().size(), 1u);
}

class IdLog : public CTimelapseLog
{
public:
    std::vector<std::vector<int>> lists;
    void LayerSelected(const std::vector<int>& ids) override { lists.push_back(ids); }
};

TEST(EditRecord, RecordLayerSelectionPutsTheActiveLayerFirst)
{
    InputFixture f;
    IdLog log;
    f.e.Timelapse().SetLog(&log);
    auto id = [&](int i) { return f.e.LayerAt(i)->ID(); };
    f.e.SetActiveSelected({2, 5, 7});
    CDovidAct::RecordLayerSelection(f.event);
    EXPECT_TRUE(log.lists.empty()) << "nothing while not recording";
    f.e.Timelapse().SetRecording(true);
    CDovidAct::RecordLayerSelection(f.event);
    f.e.SetActiveSelected({5, 2, 7});
    CDovidAct::RecordLayerSelection(f.event);
    ASSERT_EQ(log.lists.size(), 2u);
    EXPECT_EQ(log.lists[0], (std::vector<int>{id(2), id(5), id(7)}));
    EXPECT_EQ(log.lists[1], (std::vector<int>{id(5), id(2), id(7)}));
    f.e.Timelapse().SetLog(nullptr);
}

TEST(EditRecord, FillRectangles)
{
    InputFixture f;
    const CDovidLayer* layer = f.Layer(L"8bit"); // offset -128
    CImageTile8 coverage(256, 256);
    FillRect(coverage, NRECT(10, 10, 5, 5), TBpp8(90));
    NRECT canvasRect, opRect;
    CDovidAct::GetFillRect(layer, f.e.CurrentSelect(), &coverage, canvasRect, opRect);
    EXPECT_EQ(Text(canvasRect), "10,10,5,5");
    EXPECT_EQ(Text(opRect), "138,138,5,5");
    // A selection confined to the tile at (128, 128) leaves nothing to fill; the blit area stays.
    Put(f.e.CurrentSelect()->img, 200, 200, TBpp8(255));
    CDovidAct::GetFillRect(layer, f.e.CurrentSelect(), &coverage, canvasRect, opRect);
    EXPECT_EQ(Text(canvasRect), "10,10,5,5");
    EXPECT_TRUE(opRect.width <= 0 || opRect.height <= 0) << Text(opRect);
}

TEST(EditRecord, MaskedCopies)
{
    // The mask sits two pixels right of the images (offset -2): pixel x reads mask x - 2.
    CImageTile8 mask(256, 256);
    Put(mask, 0, 0, TBpp8(127));
    Put(mask, 1, 0, TBpp8(128));
    Put(mask, 2, 0, TBpp8(255));
    CImageTile1 src1(256, 256), dst1(256, 256);
    FillRect(src1, NRECT(0, 0, 256, 1), TBpp1(1));
    CDovidAct::ApplyWithMask1(NRECT(0, 0, 8, 1), &src1, &dst1, &mask, -2, 0);
    // x = 0, 1 read outside the mask; x = 2 reads 127; x = 3 reads 128; x = 4 reads 255.
    std::string bits;
    for (int x = 0; x < 6; ++x)
        bits += char('0' + dst1.PixelGet(x, 0));
    EXPECT_EQ(bits, "000110");

    CImageTile8 src8(256, 256), dst8(256, 256);
    FillRect(src8, NRECT(0, 0, 8, 1), TBpp8(200));
    FillRect(dst8, NRECT(0, 0, 8, 1), TBpp8(100));
    CDovidAct::ApplyWithMask8(NRECT(0, 0, 8, 1), &src8, &dst8, &mask, 0, 0);
    EXPECT_EQ(dst8.PixelGet(0, 0), (200 * 127 + 100 * 128) / 255);
    EXPECT_EQ(dst8.PixelGet(1, 0), (200 * 128 + 100 * 127) / 255);
    EXPECT_EQ(dst8.PixelGet(2, 0), 200);
    EXPECT_EQ(dst8.PixelGet(3, 0), 100) << "mask 0 leaves the pixel";

    // Writing the tile's own uniform value creates no tile.
    CImageTile8 full(256, 256), zero(256, 256), blank(256, 256);
    full.Fill(TBpp8(255));
    CDovidAct::ApplyWithMask8(NRECT(130, 130, 50, 50), &zero, &blank, &full, 0, 0);
    EXPECT_FALSE(blank.SomeTileColored());
    EXPECT_EQ(blank.tiles[3], nullptr);
}

} // namespace
