#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/layer/layer_pen.h"
#include "engine/stroke/brush_density.h"
#include "engine/undo/undo_act.h"
#include "tests/engine/support/input_fixture.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/tile_fixture.h"

using namespace vesk;
using vesk::test::Diff;
using vesk::test::FillRect;
using vesk::test::InputFixture;

namespace {

// A value of each depth that differs from the empty pixel.
template <class P> P Ink();
template <> TBpp64 Ink<TBpp64>()
{
    return TBpp64::FromWord(0xFFFF123456789ABCull);
}
template <> TBpp32 Ink<TBpp32>()
{
    return TBpp32::FromWord(0xFF102030);
}
template <> TBpp16 Ink<TBpp16>()
{
    return 40000;
}
template <> TBpp8 Ink<TBpp8>()
{
    return 200;
}
template <> TBpp1 Ink<TBpp1>()
{
    return TBpp1(1);
}
const TBpp32 kInk32 = Ink<TBpp32>();
const TBpp32 kOld = TBpp32::FromWord(0xFF00FF00);

// Calls f(layer image, document edit copy) for the depth the layer keeps its pixels in.
template <class F> bool WithImage(CDovidLayer* layer, CDovidEngine& e, F f)
{
    switch (layer->Type()) {
    case kLayer64Bpp:
        f(layer->Img64(), e.copy64);
        return true;
    case kLayer32Bpp:
    case kLayerPen:
        f(layer->Img32(), e.copy32);
        return true;
    case kLayer16Bpp:
        f(layer->Img16(), e.copy16);
        return true;
    case kLayer8Bpp:
        f(layer->Img8(), e.copy8);
        return true;
    case kLayer1Bpp:
        f(layer->Img1(), e.copy1);
        return true;
    default:
        return false;
    }
}

// Leaves the driver with an open stroke over rect (target pixels of a w x h target): two samples at its
// corners, the stroke engine's painted rectangle and its dirty tiles, as the drawing steps leave them.
void OpenStroke(InputFixture& f, const NRECT& rect, int w = 256, int h = 256)
{
    f.Stroke().points = {CStrokePoint(rect.x, rect.y, 1), CStrokePoint(rect.Right(), rect.Bottom(), 1)};
    f.Control().BrushEngine()->StrokeRect() = rect;
    CDirtyRect& dirty = f.Control().BrushEngine()->StrokeDirty();
    dirty.Resize(w, h, 128, true);
    dirty.Add(&rect);
    f.Driver().active = true;
    // The closing tail belongs to the drawing steps; these tests commit exactly what they painted.
    f.Driver().SetForceBrushFade(false);
}

// The release sample at the stroke's end, in canvas pixels.
CStrokePoint Release(const CDovidLayer* layer, const NRECT& rect)
{
    return CStrokePoint(rect.Right() + layer->OfsX(), rect.Bottom() + layer->OfsY(), 1);
}

void Undo(InputFixture& f)
{
    int type = 0;
    CDovidUndoAct::Undo(&f.e, &f.undoView, &f.undo, type);
}

// A painted square on each depth (the offset layers at -128), recorded by rectangle and by dirty tiles:
// the commit is one "Brush" step, the edit copy holds the stroke afterwards, and undo gives back every
// pixel.
TEST(StrokeCommit, OneUndoStepPerLayerDepth)
{
    for (bool dirtyTiles : {false, true})
        for (const wchar_t* name : {L"1bit", L"8bit", L"16bit", L"64bit", L"child", L"pen"}) {
            SCOPED_TRACE(std::string(name, name + wcslen(name)) + (dirtyTiles ? " by dirty tiles" : ""));
            CDovid::SetUpdateDirty(dirtyTiles);
            InputFixture f;
            ASSERT_GE(f.Index(name), 0);
            f.Activate(name);
            CDovidLayer* layer = f.e.ActiveLayer();
            // Pixels from before the stroke that the stroke partly covers.
            ASSERT_TRUE(WithImage(layer, f.e, [&](auto& image, auto&) {
                FillRect(image, NRECT(130, 130, 10, 10),
                         Ink<typename std::remove_cvref_t<decltype(image)>::P>());
            }));
            f.Activate(name);
            const NRECT rect(135, 100, 30, 40);
            WithImage(layer, f.e, [&](auto& image, auto& copy) {
                using TImage = std::remove_cvref_t<decltype(image)>;
                auto* saved = new TImage(image);
                FillRect(image, rect, Ink<typename TImage::P>());
                OpenStroke(f, rect, image.width, image.height);
                f.Driver().Close(Release(layer, rect));
                EXPECT_EQ(f.UndoLabels(), std::vector<std::string>{"Brush"});
                EXPECT_FALSE(f.Driver().Active());
                EXPECT_EQ(image.PixelGet(140, 120), Ink<typename TImage::P>());
                EXPECT_EQ(Diff(copy, image), "") << "the edit copy follows the stroke";
                Undo(f);
                EXPECT_EQ(Diff(image, *saved), "") << "undo restores every pixel";
                delete saved;
            });
            if (layer->IsPen()) {
                EXPECT_EQ(layer->Pen().Num(), 0);
            }
            EXPECT_TRUE(f.e.IsEdit());
        }
    CDovid::SetUpdateDirty(false);
}

// With fade post-processing the whole stroke is rendered again from the pre-stroke pixels at release:
// what the live stroke painted is replaced, and undo still gives back the pixels from before the stroke.
TEST(StrokeCommit, PostProcessingRendersTheStrokeAgain)
{
    InputFixture f;
    f.Activate(L"child");
    CDovidLayer* layer = f.e.ActiveLayer();
    FillRect(layer->Img32(), NRECT(0, 0, 20, 50), kOld);
    f.Activate(L"child");
    const CImageTile32 saved(layer->Img32());
    f.Pen().strokePP.enabled = true;
    f.Driver().updateInfo = CDovidBrushUpdateInfo(f.Pen());
    // The stroke engine as the driver prepares it for a pen stroke.
    f.Control().BrushEngine()->SetCanvas(256, 256, 600, 0, 1);
    f.Control().BrushEngine()->SetType(kBrushPen);
    // The live stroke: a horizontal line at y = 50 whose rectangle also holds a live-only square.
    const NRECT rect(16, 40, 100, 20);
    FillRect(layer->Img32(), NRECT(16, 40, 4, 4), kInk32);
    OpenStroke(f, rect);
    f.Stroke().points.clear();
    for (int x = 20; x <= 110; x += 2)
        f.Stroke().points.emplace_back(x, 50, 1);
    f.Driver().Close(Release(layer, rect));
    EXPECT_EQ(f.UndoLabels(), std::vector<std::string>{"Brush"});
    EXPECT_NE(layer->Img32().PixelGet(65, 50).a, 0) << "the middle of the stroke is drawn";
    EXPECT_EQ(layer->Img32().PixelGet(17, 41), kOld) << "the live-only pixels are gone";
    EXPECT_EQ(Diff(f.e.copy32, layer->Img32()), "");
    Undo(f);
    EXPECT_EQ(Diff(layer->Img32(), saved), "");
}

TEST(StrokeCommit, MaskAndSelectionTargets)
{
    struct Row
    {
        const char* label;
        bool select;
        int erase;
    };
    for (const Row& row : {Row{"Brush", false, 0}, Row{"SelectPen", true, 0}, Row{"SelectErase", true, 1}}) {
        SCOPED_TRACE(row.label);
        InputFixture f;
        if (row.select) {
            f.System().selectPen = 1;
            f.System().selectPenErase = row.erase;
        }
        CDovidLayer* layer = f.e.ActiveLayer(); // "32bit", editing its mask
        bool toLayer = false, toSelect = false, toMask = false;
        f.Driver().DrawBuffer(&f.System(), layer, toLayer, toSelect, toMask);
        ASSERT_TRUE(row.select ? toSelect : toMask) << "the driver chooses the target";
        const NRECT rect(20, 30, 40, 50);
        auto check = [&](auto& image) {
            using TImage = std::remove_cvref_t<decltype(image)>;
            TImage saved(image);
            FillRect(image, rect, Ink<typename TImage::P>());
            OpenStroke(f, rect);
            f.Driver().Close(Release(layer, rect));
            EXPECT_EQ(f.UndoLabels(), std::vector<std::string>{row.label});
            if (row.select) {
                EXPECT_EQ(f.e.CurrentSelect()->type, CDovidSelect::TypeFree);
            }
            Undo(f);
            EXPECT_EQ(Diff(image, saved), "");
        };
        if (row.select)
            check(f.e.CurrentSelect()->img);
        else
            check(layer->Mask()->img);
    }
}

// An erase-through stroke on a folder: every layer it reached is one "Brushes" step.
TEST(StrokeCommit, EraseThroughFolderIsOneStep)
{
    InputFixture f;
    // Two layers under the stroke: the folder's child and the 8-bit layer at offset -128.
    CDovidLayer* child = f.Layer(L"child");
    CDovidLayer* grey = f.Layer(L"8bit");
    FillRect(child->Img32(), NRECT(0, 0, 100, 100), Ink<TBpp32>());
    FillRect(grey->Img8(), NRECT(128, 128, 100, 100), Ink<TBpp8>());
    f.Pen().SetType(kBrushEraser);
    f.Pen().property.slots[0].value = 1;
    ASSERT_TRUE(f.Pen().TypeEraseThrough());
    f.Activate(L"folder");
    const CImageTile32 saved32(child->Img32());
    const CImageTile8 saved8(grey->Img8());
    const NRECT rect(10, 10, 40, 40);
    child->CopySave(rect);
    FillRect(child->Img32(), rect, TBpp32());
    const NRECT greyRect(&rect, 128, 128);
    grey->CopySave(greyRect);
    FillRect(grey->Img8(), greyRect, TBpp8());
    OpenStroke(f, rect);
    f.Driver().Close(Release(f.e.ActiveLayer(), rect));
    EXPECT_EQ(f.UndoLabels(), std::vector<std::string>{"Brushes"});
    EXPECT_FALSE(child->CopyExists());
    EXPECT_FALSE(grey->CopyExists());
    EXPECT_EQ(child->Img32().PixelGet(20, 20), TBpp32());
    EXPECT_EQ(grey->Img8().PixelGet(148, 148), 0);
    Undo(f);
    EXPECT_EQ(Diff(child->Img32(), saved32), "");
    EXPECT_EQ(Diff(grey->Img8(), saved8), "");
}

// A uniform displacement over rect, 16.16 each way.
void Displace(CDovidEngine& e, const NRECT& rect, int dx, int dy)
{
    const TBpp64 shift = TBpp64::FromWord(uint64_t(uint32_t(dy * 65536)) << 32 | uint32_t(dx * 65536));
    test::Paint(e.Density()->liqA, rect.x, rect.y, rect.width, rect.height, shift);
}

TEST(StrokeCommit, LiquifyStrokeIsOneStepAndKeepsItsDisplacement)
{
    InputFixture f;
    CDovidLayer* child = f.Layer(L"child");
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            test::Put(child->Img32(), x, y, TBpp32::FromWord(0xFF000000u | uint32_t(x) << 8 | uint32_t(y)));
    f.Activate(L"child");
    f.Tool().SetBrushLiquify();
    f.Control().SetBrushInfo(f.Control().LiquifyBrush());
    const CImageTile32 saved(child->Img32());
    const NRECT rect(0, 0, 128, 100);
    Displace(f.e, rect, 5, -3);
    f.e.ApplyLiquify(f.Control().LiquifyBrush(), &rect, true, false);
    ASSERT_NE(Diff(child->Img32(), saved), "");
    OpenStroke(f, rect);
    f.Driver().Close(Release(child, rect));
    EXPECT_EQ(f.UndoLabels(), std::vector<std::string>{"Liquify"});
    // The next stroke starts from this one's displacement.
    EXPECT_EQ(Diff(f.e.Density()->liqB, f.e.Density()->liqA), "");
    Undo(f);
    EXPECT_EQ(Diff(child->Img32(), saved), "");
}

TEST(StrokeCommit, NothingRecordedWithoutPaintOrWithAHiddenLayer)
{
    InputFixture f;
    f.Activate(L"child");
    CDovidLayer* layer = f.e.ActiveLayer();
    // No open stroke.
    f.Driver().Close(CStrokePoint(10, 10, 1));
    // An empty painted rectangle: the stroke ends without a step.
    OpenStroke(f, NRECT());
    f.Driver().Close(CStrokePoint(10, 10, 1));
    EXPECT_FALSE(f.Driver().Active());
    EXPECT_FALSE(f.e.IsEdit());
    // The layer was hidden while the stroke was open.
    FillRect(layer->Img32(), NRECT(10, 10, 5, 5), Ink<TBpp32>());
    OpenStroke(f, NRECT(10, 10, 5, 5));
    layer->SetVisible(false);
    f.Driver().Close(CStrokePoint(15, 15, 1));
    EXPECT_TRUE(f.UndoLabels().empty());
}

} // namespace
