// Undo and redo of the step kinds whose state lives beyond plain raster tiles: the liquify displacement,
// pen strokes, 64-bit and 1-bit rectangles, vector objects added, removed, reordered and turned, and
// materials that hold an image. Each row builds a small document, pushes its step, changes the document,
// and checks that undo gives back the state before and redo the state after, twice over.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/layer_pen.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/stroke/brush_density.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/pen_fixture.h"
#include "tests/engine/support/undo_fixture.h"

using namespace vesk;
using vesk::test::AddVectorLayer;
using vesk::test::Fingerprint;
using vesk::test::RecorderView;

namespace {

const NRECT kRect{20, 15, 70, 40};
// The liquify rectangle: the first displacement tile, which holds layer 1's painted square.
const NRECT kLiquifyRect{0, 0, 128, 100};

// A uniform displacement over rect, 16.16 each way (x in the low half of the word, y in the high half).
void Displace(CDovidEngine& e, const NRECT& rect, int dx, int dy)
{
    const TBpp64 shift = TBpp64::FromWord(uint64_t(uint32_t(dy * 65536)) << 32 | uint32_t(dx * 65536));
    test::Paint(e.Density()->liqA, rect.x, rect.y, rect.width, rect.height, shift);
}

// A pen stroke's brush must outlive the stroke; the rows share one.
CBrushInfo& PenBrush()
{
    static CBrushInfo brush;
    return brush;
}

// A frame on layer 1, so that the image materials of the rows sit after or before another item.
void AddFrame(CDovidEngine& e)
{
    CDovidLayerOverlayProp rect;
    rect.SetFrameRect(5, 5, 60, 40, 3);
    rect.Color = TBpp32::FromWord(0xFF102030);
    e.LayerAt(1)->Overlay().AddFrame(rect, true, true);
}

// An image material appended to layer 1 and made active: 150 x 130 pixels (four tiles) that differ from
// each other, placed, scaled and turned.
void AddImageMaterial(CDovidEngine& e)
{
    CImage32 image;
    image.Resize(150, 130);
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 150; ++x)
            image.PixelSet(
                x, y, TBpp32::FromWord(0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t(x ^ y)));
    CDovidLayerOverlayProp prop;
    prop.SetImg(70, 40, 1.5, 0.75, 0.25);
    e.LayerAt(1)->Overlay().AddImg(image, prop, true);
}

struct TRoundTrip
{
    const char* name;
    int type;
    // Pushes the step and makes the change it records.
    std::function<void(CDovidEngine&, CDovidUndo&)> act;
    // Adds what the step needs to the fixture's two layers, before the state is taken.
    std::function<void(CDovidEngine&)> prepare = nullptr;
};

std::vector<TRoundTrip> Rows()
{
    return {
        {"liquify stroke", UNDO_LAYER_LIQUIFY,
         [](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoLayerLiquify(&e, {1}, e.Density()->liqA, kLiquifyRect, "liquify");
             Displace(e, kLiquifyRect, 5, -3);
             e.ApplyLiquify(nullptr, &kLiquifyRect, true, true);
         },
         // A liquify session under way: an earlier stroke displaced the square by 2 pixels.
         [](CDovidEngine& e) {
             Displace(e, kLiquifyRect, 2, 0);
             e.ApplyLiquify(nullptr, &kLiquifyRect, true, true);
         }},
        {"liquify done", UNDO_LAYER_LIQUIFY_DONE,
         [](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoLayerLiquifyDone(&e, {1}, e.Density()->liqA, kLiquifyRect, "liquify done");
             e.ClearLiquifyBuffer();
         },
         [](CDovidEngine& e) {
             Displace(e, kLiquifyRect, 4, 3);
             e.ApplyLiquify(nullptr, &kLiquifyRect, true, true);
         }},
        {"pen strokes moved", UNDO_PEN_MOVE,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidLayer* layer = e.LayerAt(2);
             u.PushUndoPenMove(2, 15, 7, {0, 1}, "pen move");
             layer->Pen().Move(std::vector<int>{0, 1}, 15, 7);
             layer->OnUpdatePenRefresh();
         },
         [](CDovidEngine& e) {
             test::AddPenLayerWithStrokes(e, PenBrush(), {60.0, 140.0});
         }},
        {"one of two pen strokes moved", UNDO_PEN_MOVE,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidLayer* layer = e.LayerAt(2);
             u.PushUndoPenMove(2, -4, 11, {1}, "pen move");
             layer->Pen().Move(std::vector<int>{1}, -4, 11);
             layer->OnUpdatePenRefresh();
         },
         [](CDovidEngine& e) {
             test::AddPenLayerWithStrokes(e, PenBrush(), {60.0, 140.0});
         }},
        {"rectangle 64", UNDO_RECT_64,
         [](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoRect(e.LayerAt(2)->Img64(), &kRect, 2, "rect64");
             test::Paint(e.LayerAt(2)->Img64(), kRect.x, kRect.y, kRect.width, kRect.height,
                         TBpp64::FromWord(0xFFFF123456789ABCu));
         },
         [](CDovidEngine& e) {
             CDovidLayer* l = e.AddLayer64(false, false);
             test::Paint(l->Img64(), 0, 0, 60, 50, TBpp64::FromWord(0xFFFF000080004000u));
             e.SetActive(2);
         }},
        {"dirty tiles 64", UNDO_RECT_64,
         [](CDovidEngine& e, CDovidUndo& u) {
             // The painted rectangle crosses the tile border at x 128.
             CDirtyRect dirty(e.Width(), e.Height(), 128);
             dirty.Add(100, 30, 50, 40);
             u.PushUndoRect(e.LayerAt(2)->Img64(), &dirty, 2, "dirty64");
             test::Paint(e.LayerAt(2)->Img64(), 100, 30, 50, 40, TBpp64::FromWord(0xFFFF0000FFFF0000u));
         },
         [](CDovidEngine& e) {
             CDovidLayer* l = e.AddLayer64(false, false);
             test::Paint(l->Img64(), 90, 0, 70, 50, TBpp64::FromWord(0xFFFF000080004000u));
             e.SetActive(2);
         }},
        {"dirty tiles 1", UNDO_RECT_1,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDirtyRect dirty(e.Width(), e.Height(), 128);
             dirty.Add(100, 30, 50, 40);
             u.PushUndoRect(e.LayerAt(2)->Img1(), &dirty, 2, "dirty1");
             test::Paint(e.LayerAt(2)->Img1(), 100, 30, 50, 40, TBpp1(0));
         },
         [](CDovidEngine& e) {
             CDovidLayer* l = e.AddLayer1(false, false);
             test::Paint(l->Img1(), 90, 0, 70, 50, TBpp1(1));
             e.SetActive(2);
         }},
        {"rectangle 1", UNDO_RECT_1,
         [](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoRect(e.LayerAt(2)->Img1(), &kRect, 2, "rect1");
             test::Paint(e.LayerAt(2)->Img1(), kRect.x, kRect.y, kRect.width, kRect.height, TBpp1(0));
         },
         [](CDovidEngine& e) {
             CDovidLayer* l = e.AddLayer1(false, false);
             test::Paint(l->Img1(), 0, 0, 60, 50, TBpp1(1));
             e.SetActive(2);
         }},
        {"vector addition", UNDO_VECTOR_ADD,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidLayer* layer = e.LayerAt(2);
             e.AddVector(layer, -1)->SetRect(100, 50, 30, 20);
             layer->Vector().List().SelectOnly(2);
             layer->OnUpdate();
             u.PushUndoVectorAdd(2, 2, "add vector");
         },
         AddVectorLayer},
        {"vector deletion after the first", UNDO_VECTOR_DELETE,
         [](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoVectorDelete(e.VectorAt(2, 1), 2, 1, "delete vector");
             CDovidVectorList& list = e.LayerAt(2)->Vector().List();
             list.Delete(1);
             list.SelectOnly(0);
             e.LayerAt(2)->OnUpdate();
         },
         AddVectorLayer},
        {"vector reorder", UNDO_VECTOR_INSERT,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidVectorList& list = e.LayerAt(2)->Vector().List();
             u.PushUndoVectorInsert(2, 0, 1, "reorder vectors");
             list.items.MoveBlock(0, 1, 1);
             list.flags.MoveBlock(0, 1, 1);
             list.SelectOnly(0);
             e.LayerAt(2)->OnUpdate();
         },
         AddVectorLayer},
        {"vector rotation", UNDO_VECTOR_ROTATES,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidLayer* layer = e.LayerAt(2);
             u.PushUndoVectorRotates(layer, 2, 0.5, 60, 20, "rotate vectors");
             e.VectorAt(2, 1)->AddRoting(0.5, 60, 20);
             layer->OnUpdate();
         },
         // Turns move the corners of polygons; the selected object becomes a triangle.
         [](CDovidEngine& e) {
             AddVectorLayer(e);
             e.VectorAt(2, 1)->SetPolygon({{50, 10}, {75, 12}, {58, 30}}, false, 0);
             e.LayerAt(2)->OnUpdate();
         }},
        {"image material addition", UNDO_MAT_ADD,
         [](CDovidEngine& e, CDovidUndo& u) {
             AddImageMaterial(e);
             const CDovidLayerOverlay& o = e.LayerAt(1)->Overlay();
             u.PushUndoMatAdd(e.LayerAt(1), 1, o.Item(o.Active())->img, "add image");
         },
         AddFrame},
        {"image material deletion", UNDO_MAT_DELETE,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidLayerOverlay& o = e.LayerAt(1)->Overlay();
             u.PushUndoMatDelete(e.LayerAt(1), 1, "delete image");
             o.items.Delete(o.Active(), o.flags);
             o.Update();
         },
         // The image is the first of two items, so undo must put it back in front of the frame.
         [](CDovidEngine& e) {
             AddImageMaterial(e);
             AddFrame(e);
             CDovidLayerOverlay& o = e.LayerAt(1)->Overlay();
             o.items.SelectOnly(0, o.flags);
         }},
    };
}

class DovidUndoRoundTrip : public test::TwoLayerUndoTest
{
};

} // namespace

TEST_F(DovidUndoRoundTrip, UndoRestoresTheStateBeforeAndRedoTheStateAfter)
{
    for (const TRoundTrip& row : Rows()) {
        SCOPED_TRACE(row.name);
        undo.Clear();
        e.ClearLiquifyBuffer();
        SetUp();
        if (row.prepare) row.prepare(e);
        const std::string before = Fingerprint(e);
        row.act(e, undo);
        const std::string after = Fingerprint(e);
        ASSERT_NE(before, after);
        ASSERT_TRUE(undo.CanUndo());

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            int type = 0;
            CDovidUndoAct::TStatus status = CDovidUndoAct::kNothing;
            Apply(0, type, &status);
            EXPECT_EQ(type, row.type);
            EXPECT_EQ(status, CDovidUndoAct::kApplied);
            EXPECT_EQ(Fingerprint(e), before);
            Apply(1, type, &status);
            EXPECT_EQ(type, row.type);
            EXPECT_EQ(status, CDovidUndoAct::kApplied);
            EXPECT_EQ(Fingerprint(e), after);
        }
    }
}

// Undoing the end of a liquify session reopens it: the displaced pixels stay, and cancelling the session
// afterwards still gives back the pixels from before its first stroke.
TEST_F(DovidUndoRoundTrip, UndoneLiquifyDoneCanStillBeCancelled)
{
    const std::string untouched = Fingerprint(e);
    Displace(e, kLiquifyRect, 4, 3);
    e.ApplyLiquify(nullptr, &kLiquifyRect, true, true);
    const std::string displaced = Fingerprint(e);
    ASSERT_NE(displaced, untouched);
    undo.PushUndoLayerLiquifyDone(&e, {1}, e.Density()->liqA, kLiquifyRect, "liquify done");
    e.ClearLiquifyBuffer();

    int type = 0;
    Apply(0, type);
    EXPECT_EQ(Fingerprint(e), displaced);
    ASSERT_TRUE(e.LayerCopyExists());
    e.LayerCopyRevert();
    e.ClearLiquifyBuffer();
    EXPECT_EQ(Fingerprint(e), untouched);
}
