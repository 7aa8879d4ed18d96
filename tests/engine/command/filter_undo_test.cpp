#include "engine/command/filter_undo.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk::test {
namespace {

using FilterFixture = LayerCommandFixture;

std::string Text(const NRECT& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// Gives the layer's pixel at canvas (x, y) a value it does not hold at the start.
void Mark(CDovidLayer* l, int x, int y)
{
    x -= l->OfsX();
    y -= l->OfsY();
    switch (l->Type()) {
    case kLayer64Bpp:
        Put(l->Img64(), x, y, TBpp64::FromWord(0xFFFF000012340000ull));
        break;
    case kLayer32Bpp:
        Put(l->Img32(), x, y, TBpp32::FromWord(0xFF123456));
        break;
    case kLayer16Bpp:
        Put(l->Img16(), x, y, uint16_t(4000));
        break;
    case kLayer8Bpp:
        Put(l->Img8(), x, y, uint8_t(77));
        break;
    default:
        Put(l->Img1(), x, y, 1);
        break;
    }
}

// The layer's pixel at canvas (x, y) as one number.
uint64_t Value(const CDovidLayer* l, int x, int y)
{
    x -= l->OfsX();
    y -= l->OfsY();
    switch (l->Type()) {
    case kLayer64Bpp:
        return l->Img64().PixelGet(x, y).Word();
    case kLayer32Bpp:
        return l->Img32().PixelGet(x, y).Word();
    case kLayer16Bpp:
        return l->Img16().PixelGet(x, y);
    case kLayer8Bpp:
        return l->Img8().PixelGet(x, y);
    default:
        return l->Img1().PixelGet(x, y);
    }
}

TEST(FilterUndo, UndoRectIsTheSelectionsTileBoundsInLayerCoordinates)
{
    FilterFixture f;
    CDovidLayer* layer = f.Layer(L"32bit");
    layer->SetOffset(128, 0);
    CImageTile8 mask(512, 512);
    FillRect(mask, NRECT(300, 300, 100, 100), uint8_t(255));
    NRECT r(1, 2, 3, 4);
    _GetFilterUndoRect(r, &mask, layer);
    EXPECT_EQ(Text(r), "128,256 256x256");
    NRECT kept(1, 2, 3, 4);
    _GetFilterUndoRect(kept, nullptr, layer);
    EXPECT_EQ(Text(kept), "1,2 3x4");
}

// The one-layer form over every kind with pixels: a change under the selection's tiles is undone, one
// outside them is not recorded, unless the selection is uniform (select all) and the whole layer counts.
// A 16-bit grey layer is recorded whole.
TEST(FilterUndo, OneLayerFormRecordsThePartUnderTheSelection)
{
    for (const wchar_t* name : {L"1bit", L"8bit", L"16bit", L"64bit", L"32bit"})
        for (const bool selectAll : {false, true})
            for (const bool outside : {false, true}) {
                SCOPED_TRACE(std::to_string(selectAll) + std::to_string(outside) +
                             std::string(name, name + std::wcslen(name)));
                FilterFixture f;
                f.Activate(name);
                CImageTile8& select = f.e.CurrentSelect()->img;
                if (selectAll)
                    select.Fill(255);
                else
                    FillRect(select, NRECT(10, 10, 20, 20), uint8_t(255));
                const int x = outside ? 200 : 15;
                CDovidLayer* l = f.Layer(name);
                const uint64_t before = Value(l, x, x);
                EventFilterBefore(f.event, "Filter (Gauss)");
                EXPECT_EQ(f.Last(), "Filter (Gauss)");
                Mark(l, x, x);
                EventFilterAfter(f.event);
                ASSERT_NE(Value(l, x, x), before);
                f.Undo();
                const bool restored = !outside || selectAll || l->Is16Bpp();
                EXPECT_EQ(Value(l, x, x) == before, restored);
            }
}

TEST(FilterUndo, OneLayerAfterCollapsesFlatTiles)
{
    FilterFixture f;
    f.Activate(L"8bit");
    EventFilterBefore(f.event, "Filter (Level)");
    CImageTile8& img = f.Layer(L"8bit")->Img8();
    FillRect(img, NRECT(0, 0, 128, 128), uint8_t(9));
    ASSERT_NE(img.GetTile(0, 0, nullptr), nullptr);
    EventFilterAfter(f.event);
    uint8_t colour = 0;
    EXPECT_EQ(std::as_const(img).GetTile(0, 0, &colour), nullptr);
    EXPECT_EQ(colour, 9);
}

TEST(FilterUndo, ListFormRecordsEachLayerWholeWhateverTheSelection)
{
    FilterFixture f;
    FillRect(f.e.CurrentSelect()->img, NRECT(10, 10, 20, 20), uint8_t(255));
    const std::string before = f.State();
    const std::vector<int> list = {f.Index(L"8bit"), f.Index(L"32bit")};
    ASSERT_TRUE(EventFilterBefore(f.event, list, "Filter (Noise)"));
    EXPECT_EQ(f.Last(), "Filter (Noise)");
    Mark(f.Layer(L"8bit"), 200, 200);
    Mark(f.Layer(L"32bit"), 200, 200);
    // "32bit" edits its mask: the mask is what the after call refreshes.
    CDovidLayer* masked = f.Layer(L"32bit");
    masked->SetOp(CDovidLayerProp::kOpMask);
    EventFilterAfter(f.event, list);
    masked->SetOp(CDovidLayerProp::kOpLayer);
    f.Undo();
    EXPECT_EQ(f.State(), before);

    // An index naming no layer is refused before anything is recorded.
    const std::vector<std::string> labels = f.UndoLabels();
    EXPECT_FALSE(EventFilterBefore(f.event, {f.Index(L"8bit"), f.e.LayerCount()}, "Filter (Noise)"));
    EXPECT_EQ(f.UndoLabels(), labels);
}

} // namespace
} // namespace vesk::test
