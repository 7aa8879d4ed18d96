/*
 * Runs undo and redo of document edits through the fixture's Apply, where 0 means undo and 1 means
 * redo, and compares fingerprints of the document taken before the step, after it and after each
 * pass. A table gives one push-and-change pair per row and a single loop runs them all; kinds that
 * need another starting state or finer checks have their own tests further down. The engine `e`,
 * the history `undo` and the call recorder `view` are shared state from the fixture. A step is
 * normally pushed before its change, because the record must hold the old state. Layer, frame and
 * vector additions are pushed after it, because their index or data exists by then.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/layer_pen.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/undo_fixture.h"

using namespace vesk;

namespace {

using vesk::test::AddVectorLayer;
using vesk::test::Fingerprint;
using vesk::test::RecorderView;

// Adds nothing to the base fixture; the derived class gives these tests a suite name of their own.
class DovidUndoActTest : public test::TwoLayerUndoTest
{
};

// One row of the step table. Rows are filled by position, so the order of the fields matters, and
// `prepare` stays last with a default so that rows without extra setup can leave it out.
struct TStepCase
{
    // Shown with a failure through SCOPED_TRACE. Two rows share UNDO_LAYER_MOVE_MANY, so the type
    // alone would not tell which row failed.
    const char* name;
    // The kind Apply must report, the same for undo and for redo.
    int type;
    // The refresh flags Apply must return; one value serves both directions.
    int flags;
    // Whether the undo must redraw the whole view. It is false for the two layer rectangles and
    // the mask rectangle, and true for the selection rectangle.
    bool full;
    // Pushes the step and makes the change it records.
    std::function<void(CDovidEngine&, CDovidUndo&)> act;
    // Adds what the step needs to the fixture's two layers, before the state is taken.
    std::function<void(CDovidEngine&)> prepare = nullptr;
};

// The painted patch covers x 30 to 69 and y 30 to 49, which lies inside kRect. The mask rectangle
// row therefore has earlier mask content to bring back, not just an even area.
void AddMask(CDovidEngine& e)
{
    CDovidLayerMask* mask = e.LayerAt(1)->CreateMask();
    test::Paint(mask->img, 30, 30, 40, 20, TBpp16(0x4000));
}

// Two frames on layer 1: a rectangle and a polygon, the polygon active.
void AddFrames(CDovidEngine& e)
{
    // The deletion and reorder rows address these frames by index, so swapping the two additions
    // or adding a third frame changes what those rows act on.
    CDovidLayerOverlay& o = e.LayerAt(1)->Overlay();
    CDovidLayerOverlayProp rect;
    rect.SetFrameRect(5, 5, 60, 40, 3);
    rect.Color = TBpp32::FromWord(0xFF102030);
    o.AddFrame(rect, true, true);
    CDovidLayerOverlayProp poly;
    poly.SetFramePoly({{70, 10}, {150, 10}, {110, 90}}, 4);
    o.AddFrame(poly, false, true);
}

// Covers x 20 to 89 and y 15 to 54. It is not aligned to tiles but lies wholly inside the first
// 128 by 128 tile, which the partial redraw test relies on.
const NRECT kRect{20, 15, 70, 40};

// Builds the rows afresh on each call. Lambdas that paint with `red` capture it by value, because
// they run after this function has returned and a reference would dangle.
std::vector<TStepCase> StepCases()
{
    const TBpp32 red = TBpp32::FromWord(0xFFFF0000);
    return {
        {"whole document", UNDO_ALL, 0xAA0, true,
         [=](CDovidEngine& e, CDovidUndo& u) {
             // The change touches the pixels of one layer and the visibility of the other, so
             // restoring a single layer would not be enough.
             u.PushUndoCore(&e, "all");
             test::Paint(e.LayerAt(0)->Img32(), 0, 0, 160, 100, red);
             e.LayerAt(1)->SetVisible(false);
         }},
        {"resolution", UNDO_DPI, 0x200, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             // The record takes both the old and the new resolution, so e.Dpi() has to be read
             // before the next line replaces it.
             u.PushUndoDpi(e.Dpi(), 350, "dpi");
             e.SetDpiAndUpdate(350);
         }},
        {"background", UNDO_BG, 0x220, true,
         [=](CDovidEngine& e, CDovidUndo& u) {
             // One record covers both background settings changed below, the colour and the
             // checker switch.
             u.PushUndoBG(&e, "bg");
             e.SetBackgroundColor(red);
             e.SetCheckerBG(true);
         }},
        {"channel depth", UNDO_LC, 0x220, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoLC(&e, "lc");
             e.SetLC(kLayerChannel16);
         }},
        {"guides", UNDO_GUIDE, 0x200, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoGuide(&e, "guide");
             e.guides.push_back({1, 40.0});
         }},
        {"rectangle 32", UNDO_RECT_32, 0x11, false,
         [=](CDovidEngine& e, CDovidUndo& u) {
             // The image and the layer index are passed separately and must belong together: Img32
             // of layer 1 goes with index 1 here, Img8 of layer 0 with index 0 in the next row.
             u.PushUndoRect(e.LayerAt(1)->Img32(), &kRect, 1, "rect");
             test::Paint(e.LayerAt(1)->Img32(), kRect.x, kRect.y, kRect.width, kRect.height, red);
         }},
        {"rectangle 8", UNDO_RECT_8, 0x11, false,
         [](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoRect(e.LayerAt(0)->Img8(), &kRect, 0, "rect8");
             test::Paint(e.LayerAt(0)->Img8(), kRect.x, kRect.y, kRect.width, kRect.height, TBpp8(90));
         }},
        {"selection rectangle", UNDO_RECT_S, 0x100, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidSelect* sel = e.SelectAt(0);
             // The selection's type is read here, before it is overwritten below, so that undo can
             // return the type together with the pixels.
             u.PushUndoSelectRect(sel->img, &kRect, 0, CDovidSelect::TType(sel->type), "sel");
             test::Paint(sel->img, kRect.x, kRect.y, kRect.width, kRect.height, TBpp8(255));
             sel->type = CDovidSelect::TypeFree;
         }},
        {"one layer", UNDO_LAYER, 0x8A0, true,
         [=](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoLayer(e.LayerAt(1), 1, "layer");
             test::Paint(e.LayerAt(1)->Img32(), 0, 0, 160, 100, red);
         }},
        {"two layers", UNDO_LAYER2, 0x8A0, true,
         [=](CDovidEngine& e, CDovidUndo& u) {
             // Both layers are handed over with their indexes. They are then painted in different
             // places, so each needs its own pixels back.
             u.PushUndoLayer2(e.LayerAt(0), e.LayerAt(1), 0, 1, "layer2");
             test::Paint(e.LayerAt(0)->Img32(), 0, 0, 30, 30, red);
             test::Paint(e.LayerAt(1)->Img32(), 100, 50, 30, 30, red);
         }},
        {"listed layers", UNDO_LAYER_INDEX, 0xAA0, true,
         [=](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoLayerIndex(&e, {0, 1}, false, "index");
             test::Paint(e.LayerAt(0)->Img32(), 0, 0, 30, 30, red);
             test::Paint(e.LayerAt(1)->Img32(), 100, 50, 30, 30, red);
         }},
        {"rectangle of listed layers", UNDO_LAYER_INDEX_RECT, 0xAA0, true,
         [=](CDovidEngine& e, CDovidUndo& u) {
             // Only kRect is captured, so both patches must stay inside it. They cover x 20 to 39
             // on layer 0 and x 50 to 69 on layer 1, with y 15 to 34 on both.
             u.PushUndoLayerIndexRect(&e, {0, 1}, kRect, false, "index rect");
             test::Paint(e.LayerAt(0)->Img32(), kRect.x, kRect.y, 20, 20, red);
             test::Paint(e.LayerAt(1)->Img32(), kRect.x + 30, kRect.y, 20, 20, red);
         }},
        {"layer addition", UNDO_LAYER_ADD, 0x8A0, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             // The former active index must be read before the layer is added, while the new index
             // is known only afterwards. That is why this push comes after the change.
             const int before = e.ActiveIndex();
             int index = -1;
             e.AddLayer32(false, false, &index);
             e.SetActive();
             u.PushUndoLayerAdd(index, before, "add");
         }},
        {"layer deletion", UNDO_LAYER_DELETE, 0x8A0, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             // The record needs the live layer, so the push must come before the deletion.
             u.PushUndoLayerDelete(e.LayerAt(1), 1, "delete");
             e.DeleteLayerAt(1);
             // One layer is left, now at index 0, so the active index must point there.
             e.SetActive(0);
         }},
        {"layer move in the table", UNDO_LAYER_INSERT, 0x820, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoLayerInsert(&e, 0, 1, "insert");
             e.LayerTable().MoveLayerEntry(0, 1);
             e.SetActive();
         }},
        {"mask addition", UNDO_LAYER_ADD_LM, 0x8A0, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             // The push takes only the layer index, since there is no earlier mask to save.
             u.PushUndoLayerAddLM(1, "add mask");
             e.LayerAt(1)->CreateMask();
         }},
        {"layer properties", UNDO_LAYER_PROP, 0xAA0, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidLayer* l = e.LayerAt(1);
             // Prop() gives access to the live properties that are edited just below, so they are
             // handed over first, together with those of the layer's effect.
             u.PushUndoLayerProp(1, l->Prop(), l->Effect().Prop(), "prop");
             l->Prop().Alpha = 99;
             l->Prop().Name = L"Renamed";
         }},
        {"properties of listed layers", UNDO_LAYER_PROP_MANY, 0xAA0, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoLayerProps(&e, {0, 1}, "props");
             e.LayerAt(0)->Prop().Alpha = 10;
             e.LayerAt(1)->Prop().Name = L"Other";
         }},
        {"visibility", UNDO_LAYER_VISIBLES, 0xAA0, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoLayerVisibles(&e, "visibles");
             e.LayerAt(0)->SetVisible(false);
         }},
        {"layer offset", UNDO_LAYER_MOVE, 0x21, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             // The record is given the offset, not the resulting position, so 7, -5 must be the
             // same pair that Move gets. Undoing it means a shift of -7, 5.
             u.PushUndoLayerMove(e.LayerAt(1), 1, 7, -5, "move");
             e.LayerAt(1)->Move(7, -5);
         }},
        {"offset of listed layers", UNDO_LAYER_MOVE_MANY, 0xA1, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoLayerMoveMany({0, 1}, 12, 4, "move many");
             e.LayerAt(0)->Move(12, 4);
             e.LayerAt(1)->Move(12, 4);
         }},
        {"offset of a raster and a vector layer", UNDO_LAYER_MOVE_MANY, 0xA1, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             // Layer 2 is the vector layer that `prepare` adds. Its objects are shifted instead of
             // the layer, and OnUpdate follows, as it does after the other direct edits of vector
             // objects in this table.
             u.PushUndoLayerMoveMany({1, 2}, 8, 6, "move many");
             e.LayerAt(1)->Move(8, 6);
             e.LayerAt(2)->Vector().MoveOffset(8, 6);
             e.LayerAt(2)->OnUpdate();
         },
         AddVectorLayer},
        {"offset per layer", UNDO_LAYER_MOVE_EACH, 0xA1, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             // A flat list of layer index, x and y: layer 0 moves by (3, 0) and layer 1 by (-6,
             // 9).
             const std::vector<int32_t> triples{0, 3, 0, 1, -6, 9};
             u.PushUndoLayerMoveEach(triples, "move each");
             // MoveEach takes plain int while the record takes int32_t, so the same numbers are
             // copied into a second vector.
             e.MoveEach(std::vector<int>(triples.begin(), triples.end()), false);
         }},
        {"mask rectangle", UNDO_RECT_LM, 0x11, false,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidLayerMask* mask = e.LayerAt(1)->Mask();
             u.PushUndoMaskRect(mask->img, &kRect, 1, "mask rect");
             test::Paint(mask->img, kRect.x, kRect.y, kRect.width, kRect.height, TBpp16(0x7000));
         },
         AddMask},
        {"mask removal", UNDO_LAYER_REMOVE_LM, 0x8A0, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             // Must precede RemoveMask, after which there is no mask left to save.
             u.PushUndoLayerRemoveLM(e.LayerAt(1), 1, "remove mask");
             e.LayerAt(1)->RemoveMask();
         },
         AddMask},
        {"mask enabled", UNDO_LAYER_PROP_LM, 0xAA0, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             // Here the mask keeps its pixels and just its Enabled flag changes.
             u.PushUndoLayerPropLM(e.LayerAt(1), 1, "mask off");
             e.LayerAt(1)->Mask()->Enabled = false;
         },
         AddMask},
        {"layer and selection", UNDO_LAYER_SELECT, 0x8A0, true,
         [=](CDovidEngine& e, CDovidUndo& u) {
             // One step saves a layer and the selection together. Both are painted over below, so
             // undo has to restore the two of them in one go.
             u.PushUndoLayerSelect(e.LayerAt(1), 1, e.CurrentSelect(), "layer select");
             test::Paint(e.LayerAt(1)->Img32(), 0, 0, 50, 50, red);
             test::Paint(e.CurrentSelect()->img, 0, 0, 50, 50, TBpp8(200));
         }},
        {"reordering", UNDO_LAYER_INSERT_MANY, 0x820, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             // Unlike the single table move above, this push names no indexes, so the order has to
             // be taken from the engine before it changes.
             u.PushUndoLayerInserts(&e, "reorder");
             e.LayerTable().MoveLayerEntry(0, 1);
             e.SetActive(0);
         }},
        {"vector object", UNDO_VECTOR, 0xA1, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidVector* v = e.VectorAt(2, 0);
             // The layer index and the object index repeat those used to look up `v`; the
             // rectangle is saved before SetRect replaces it.
             u.PushUndoVector(v, 2, 0, "vector");
             v->SetRect(30, 50, 20, 20);
             e.LayerAt(2)->OnUpdate();
         },
         AddVectorLayer},
        {"vector deletion", UNDO_VECTOR_DELETE, 0x81, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             u.PushUndoVectorDelete(e.VectorAt(2, 0), 2, 0, "delete vector");
             CDovidVectorList& list = e.LayerAt(2)->Vector().List();
             list.Delete(0);
             // The next object has moved down to index 0. Selecting it gives the state after the
             // step a definite selection that redo must reproduce.
             list.SelectOnly(0);
             e.LayerAt(2)->OnUpdate();
         },
         // Undo re-inserts the object as the selected one, so the deleted object is the selected one.
         [](CDovidEngine& e) {
             AddVectorLayer(e);
             e.LayerAt(2)->Vector().List().SelectOnly(0);
         }},
        {"vector properties", UNDO_VECTOR_PROP, 0xA1, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidVector* v = e.VectorAt(2, 1);
             // The properties are passed before `type` changes, and the object at index 1 is used,
             // so the second index is tested with a value other than 0.
             u.PushUndoVectorProp(v->prop, 2, 1, "vector prop");
             v->prop.type = VectorEllipse;
             e.LayerAt(2)->OnUpdate();
         },
         AddVectorLayer},
        {"frame deletion", UNDO_MAT_DELETE, 0x21, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidLayerOverlay& o = e.LayerAt(1)->Overlay();
             u.PushUndoMatDelete(e.LayerAt(1), 1, "delete frame");
             // The items and their flags are parallel lists. Passing the flags along lets both
             // lose the same entry.
             o.items.Delete(0, o.flags);
             o.Update();
         },
         // The deleted frame is the active one when the step is pushed.
         [](CDovidEngine& e) {
             AddFrames(e);
             CDovidLayerOverlay& o = e.LayerAt(1)->Overlay();
             o.items.SelectOnly(0, o.flags);
         }},
        {"polygon frame placement", UNDO_MAT_MOVE, 0x20, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidLayerOverlay& o = e.LayerAt(1)->Overlay();
             // The push names the layer but no frame, so the polygon must still be the active
             // frame at this moment.
             u.PushUndoMatMove(e.LayerAt(1), 1, "place frame");
             CDovidLayerOverlayData* item = o.Item(o.Active());
             // The polygon goes from three points to four and its width from 4 to 7, so undo must
             // bring back the whole point list and not merely shift the points.
             item->SetFramePolyPos({{60, 20}, {140, 20}, {140, 80}, {60, 80}}, 7);
             item->prop.Color = TBpp32::FromWord(0xFF00FF00);
             o.Update();
         },
         AddFrames},
        {"frame reorder", UNDO_MAT_INSERT, 0x21, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidLayerOverlay& o = e.LayerAt(1)->Overlay();
             u.PushUndoMatInsert(e.LayerAt(1), 1, 1, 0, "reorder frames");
             // Moves one entry from index 1 to index 0. The flags are moved with the same
             // arguments, or the selection marks would end up on the wrong frames.
             o.items.MoveBlock(0, 1, 1);
             o.flags.MoveBlock(0, 1, 1);
             o.items.SelectOnly(0, o.flags);
             o.Update();
         },
         AddFrames},
        {"frame addition", UNDO_MAT_ADD, 0x21, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             CDovidLayerOverlay& o = e.LayerAt(1)->Overlay();
             CDovidLayerOverlayProp rect;
             rect.SetFrameRect(20, 30, 90, 80, 2);
             rect.Color = TBpp32::FromWord(0xFF0000FF);
             o.AddFrame(rect, true, true);
             // Pushed after the frame exists. The image argument is empty, because a frame is
             // being added and not a picture.
             u.PushUndoMatAdd(e.LayerAt(1), 1, CImageTile32(), "add frame");
         },
         AddFrames},
        {"folder dissolve", UNDO_LAYER_CANCEL_FOLDER, 0x8A0, true,
         [](CDovidEngine& e, CDovidUndo& u) {
             // Taken while the folder still exists and both layers still name it as their parent;
             // CancelFolder ends that.
             u.PushUndoLayerCancelFolder(&e, e.LayerAt(2), 2, "dissolve");
             e.CancelFolder(2);
         },
         [](CDovidEngine& e) {
             // The folder lands above the two layers at index 2, the index that the step and
             // SetActive use.
             CDovidLayer* folder = e.AddLayerFolder(false, false);
             e.LayerAt(0)->SetParentID(folder->ID());
             e.LayerAt(1)->SetParentID(folder->ID());
             e.SetActive(2);
         }},
    };
}

} // namespace

// Every reachable kind: undo puts back the state before the step, redo the state after it, with the kind's
// refresh flags, and a partial redraw only for the rectangle kinds.
TEST_F(DovidUndoActTest, UndoAndRedoOfEveryKindRestoreBothStates)
{
    // An ASSERT that fails inside this loop leaves the whole test, so the rows after it are not
    // run; a failed EXPECT lets them continue.
    for (const TStepCase& c : StepCases()) {
        SCOPED_TRACE(c.name);
        // Rebuilds the fixture so that each row starts from the same two layers, with no steps of
        // the previous row. GoogleTest has already called SetUp once and calls TearDown at the
        // end, so this order keeps the calls paired.
        TearDown();
        undo.Clear();
        SetUp();
        if (c.prepare) c.prepare(e);
        const std::string before = Fingerprint(e);
        c.act(e, undo);
        const std::string after = Fingerprint(e);
        // A row whose change leaves the fingerprint as it was would pass the comparisons below
        // without proving anything.
        ASSERT_NE(before, after);
        ASSERT_TRUE(undo.CanUndo());

        // Both start with values that no row expects, so Apply has to write them for the checks to
        // pass.
        int type = 0;
        CDovidUndoAct::TStatus status = CDovidUndoAct::kNothing;
        EXPECT_EQ(Apply(0, type, &status), c.flags);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(status, CDovidUndoAct::kApplied);
        EXPECT_EQ(Fingerprint(e), before);
        EXPECT_EQ(view.Redrawn(), c.full);

        // The redo relies on what the undo just recorded from the document, which makes this a
        // check of the redo record as well.
        EXPECT_EQ(Apply(1, type), c.flags);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(Fingerprint(e), after);

        // Again, from the records the first round left.
        Apply(0, type);
        EXPECT_EQ(Fingerprint(e), before);
        Apply(1, type);
        EXPECT_EQ(Fingerprint(e), after);
    }
}

TEST_F(DovidUndoActTest, NothingToUndoOrRedo)
{
    int type = 0;
    // Starts as kApplied, so the kNothing expected below must have been written by Apply.
    CDovidUndoAct::TStatus status = CDovidUndoAct::kApplied;
    EXPECT_EQ(Apply(0, type, &status), 0);
    // -1 means there was no step at all; the view is not called either.
    EXPECT_EQ(type, -1);
    EXPECT_EQ(status, CDovidUndoAct::kNothing);
    EXPECT_EQ(Apply(1, type), 0);
    EXPECT_TRUE(view.calls.empty());

    // An empty step (a failed capture) is passed like any other: nothing changes, the view is redrawn.
    undo.BeforePush();
    undo.AfterPush();
    const std::string before = Fingerprint(e);
    EXPECT_EQ(Apply(0, type), 0);
    // Type 0 marks a step that exists but is empty, in contrast to the -1 above.
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(view.Redrawn());
    EXPECT_EQ(Fingerprint(e), before);
    // A direction that is neither applies nothing and pops nothing.
    EXPECT_EQ(Apply(2, type), 0);
    // The undone empty step is still waiting for redo, which shows that direction 2 left the
    // history alone.
    EXPECT_TRUE(undo.CanRedo());
}

// Every turn runs on the same document: each case ends with an undo, so the next one starts from
// the original state again.
TEST_F(DovidUndoActTest, RotationsTurnBackOnUndoAndAgainOnRedo)
{
    struct TCase
    {
        TUndoRotType rot;
        // The five turns share one signature, so a member pointer can select them. They are called
        // with a null progress callback.
        bool (CDovidEngine::*turn)(TProgressCallback);
    };
    const TCase cases[] = {
        {kUndoRotRight, &CDovidEngine::RotateRight},
        {kUndoRotLeft, &CDovidEngine::RotateLeft},
        {kUndoRot180, &CDovidEngine::Rotate180},
        {kUndoRotMirror, &CDovidEngine::RotateMirror},
        {kUndoRotUpsideDown, &CDovidEngine::RotateUpsideDown},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.rot));
        const std::string before = Fingerprint(e);
        // The record is given the direction and no pixels, so undo has to turn the document the
        // opposite way. For a right turn that is a left turn, while a half turn or a mirroring is
        // its own reverse.
        undo.PushUndoRotate(c.rot, "rotate");
        (e.*c.turn)(nullptr);
        const std::string after = Fingerprint(e);
        ASSERT_NE(before, after);
        int type = 0;
        EXPECT_EQ(Apply(0, type), 0xA1);
        EXPECT_EQ(type, UNDO_ROT);
        EXPECT_EQ(Fingerprint(e), before);
        EXPECT_EQ(Apply(1, type), 0xA1);
        EXPECT_EQ(Fingerprint(e), after);
        // Undoes the redone turn, which checks that the step can be used again and returns the
        // document to its starting state.
        Apply(0, type);
        EXPECT_EQ(Fingerprint(e), before);
    }
}

TEST_F(DovidUndoActTest, RectangleRedrawsOnlyItsAlignedTilesShiftedByTheOffset)
{
    // The offset is set before the step is pushed. The restored tile covers 0, 0, 128, 128 in the
    // layer, so with the offset of 5, -3 the view must redraw 5, -3, 128, 128.
    e.LayerAt(1)->Prop().OfsX = 5;
    e.LayerAt(1)->Prop().OfsY = -3;
    undo.PushUndoRect(e.LayerAt(1)->Img32(), &kRect, 1, "rect");
    int type = 0;
    Apply(0, type);
    const std::vector<std::string> expected{"LayerEditRect 0,0", "Part 5,-3,128,128"};
    // Compares the complete call list, so an extra call or another order fails too.
    EXPECT_EQ(view.calls, expected);
}

TEST_F(DovidUndoActTest, SelectAllRecordSelectsTheWholeCanvasWithoutPackedData)
{
    // The step is filled by hand and gets no packed8, so the redo must fill the selection from its
    // type alone.
    CUndoData* d = undo.BeforePush();
    d->type = UNDO_RECT_S;
    d->num0 = 0;
    d->selectType = CDovidSelect::TypeAll;
    d->rect = NRECT{0, 0, 160, 100};
    undo.AfterPush();
    // Undo would write the redo record from the document first; the redo record itself is filled here.
    ASSERT_NE(undo.PopUndo(nullptr), nullptr);
    CUndoData* r = undo.NextRedo();
    r->selectType = CDovidSelect::TypeAll;
    int type = 0;
    EXPECT_EQ(Apply(1, type), 0x100);
    const CDovidSelect* sel = e.SelectAt(0);
    EXPECT_EQ(sel->type, CDovidSelect::TypeAll);
    // Checks two opposite corners. The canvas is 160 wide, so the last pixel lies in the second
    // tile column and filling the first tile would not be enough.
    EXPECT_EQ(sel->img.PixelGet(0, 0), TBpp8(255));
    EXPECT_EQ(sel->img.PixelGet(159, 99), TBpp8(255));
}

// Index 0 is the edge case, because no layer lies below the deleted one. The former layer 1 slides
// down to index 0 and must go back to 1 on undo.
TEST_F(DovidUndoActTest, DeletingTheBottomLayerAndUndoingIt)
{
    e.SetActive(0);
    const std::string before = Fingerprint(e);
    undo.PushUndoLayerDelete(e.LayerAt(0), 0, "delete");
    e.DeleteLayerAt(0);
    e.SetActive(0);
    const std::string after = Fingerprint(e);
    int type = 0;
    EXPECT_EQ(Apply(0, type), 0x8A0);
    EXPECT_EQ(e.LayerCount(), 2);
    EXPECT_EQ(Fingerprint(e), before);
    EXPECT_EQ(Apply(1, type), 0x8A0);
    EXPECT_EQ(e.LayerCount(), 1);
    EXPECT_EQ(e.ActiveIndex(), 0);
    EXPECT_EQ(Fingerprint(e), after);
}

TEST_F(DovidUndoActTest, UndoingTheOnlyLayersAdditionLeavesNoLayer)
{
    e.Initialize(160, 100);
    int index = -1;
    e.AddLayer32(false, false, &index);
    // -1 stands for the former active layer, since there was none. Undo has to accept it and leave
    // a document without layers.
    undo.PushUndoLayerAdd(index, -1, "add");
    int type = 0;
    EXPECT_EQ(Apply(0, type), 0x8A0);
    EXPECT_EQ(e.LayerCount(), 0);
    EXPECT_EQ(Apply(1, type), 0x8A0);
    EXPECT_EQ(e.LayerCount(), 1);
}

TEST_F(DovidUndoActTest, MergeDownUndoRestoresBothLayersAndRedoMergesAgain)
{
    const std::string before = Fingerprint(e);
    // The merge removes layer 1 and changes layer 0, so the step takes both layers with their
    // indexes before it happens.
    undo.PushUndoLayerMerge(e.LayerAt(1), 1, e.LayerAt(0), 0, 0, "merge");
    e.MergeDownLayer(1);
    ASSERT_EQ(e.LayerCount(), 1);
    const std::string after = Fingerprint(e);
    int type = 0;
    EXPECT_EQ(Apply(0, type), 0x820);
    EXPECT_EQ(type, UNDO_LAYER_MERGE);
    EXPECT_EQ(Fingerprint(e), before);
    EXPECT_EQ(Apply(1, type), 0x820);
    EXPECT_EQ(Fingerprint(e), after);
}

TEST_F(DovidUndoActTest, FolderGroupingUndoLeavesNoFolderAndRedoRecreatesItWithItsID)
{
    const std::string before = Fingerprint(e);
    // Pushed before the folder exists, so the record describes the document without it.
    undo.PushUndoLayerCombineInFolder(&e, "group");
    // The grouping: a new folder above both layers, which join it.
    int folderIndex = -1;
    CDovidLayer* folder = e.AddLayerFolder(false, false, &folderIndex);
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(folderIndex, 2);
    // The ID is kept as a number because undo removes the folder, after which the `folder` pointer
    // must not be used.
    const int folderID = folder->ID();
    folder->Prop().Name = L"Group";
    e.LayerAt(0)->SetParentID(folderID);
    e.LayerAt(1)->SetParentID(folderID);
    e.SetActive(2);
    const std::string after = Fingerprint(e);

    int type = 0;
    EXPECT_EQ(Apply(0, type), 0xAA0);
    EXPECT_EQ(type, UNDO_LAYER_COMBINE_IN_FOLDER);
    EXPECT_EQ(e.LayerCount(), 2);
    EXPECT_EQ(e.FindLayerIndexByID(folderID), -1);
    EXPECT_EQ(Fingerprint(e), before);

    EXPECT_EQ(Apply(1, type), 0xAA0);
    ASSERT_EQ(e.LayerCount(), 3);
    // The layers name their parent by ID. Redo must therefore give the folder its old ID, or they
    // would point to a folder that does not exist.
    EXPECT_EQ(e.FindLayerIndexByID(folderID), 2);
    EXPECT_TRUE(e.LayerAt(2)->IsFolder());
    EXPECT_EQ(Fingerprint(e), after);
}

TEST_F(DovidUndoActTest, VectorObjectMoveBetweenIndexesAndItsSelection)
{
    int index = -1;
    CDovidLayer* layer = e.AddLayerVector(false, false, &index);
    ASSERT_NE(layer, nullptr);
    for (int k = 0; k < 3; ++k) {
        CDovidVector* v = e.AddVector(layer, -1);
        ASSERT_NE(v, nullptr);
        v->SetRect(10 + 20 * k, 10, 15, 15);
    }
    CDovidVectorList& list = layer->Vector().List();
    list.SelectOnly(0);
    // The address identifies the object through the test: undo and redo must move this very
    // object, not replace it with a copy.
    const CDovidVector* moved = list.Get(0);
    // The arguments are the layer index, the new object index and the old one.
    undo.PushUndoVectorInsert(index, 2, 0, "insert");
    // The move: object 0 goes to index 2 and is the one selected.
    list.items.MoveBlock(3, 0, 1);
    // The first argument is a gap counted before the move: entry 0 moved to gap 3 of a three-entry
    // list ends at index 2. The flags get the same move as the items, so that both lists stay in
    // step.
    list.flags.MoveBlock(3, 0, 1);
    list.SelectOnly(2);
    ASSERT_EQ(list.Get(2), moved);

    int type = 0;
    EXPECT_EQ(Apply(0, type), 0xA1);
    EXPECT_EQ(list.Get(0), moved);
    EXPECT_TRUE(list.Selected(0));
    // The other objects are checked too, because undo must clear the selection at index 2 as well
    // as set it at index 0.
    EXPECT_FALSE(list.Selected(1));
    EXPECT_FALSE(list.Selected(2));
    EXPECT_EQ(Apply(1, type), 0xA1);
    EXPECT_EQ(list.Get(2), moved);
    EXPECT_TRUE(list.Selected(2));
    EXPECT_FALSE(list.Selected(0));
}

TEST_F(DovidUndoActTest, VectorObjectOffsetMoveAndAdditionAtIndexZero)
{
    int index = -1;
    CDovidLayer* layer = e.AddLayerVector(false, false, &index);
    ASSERT_NE(layer, nullptr);
    CDovidVectorList& list = layer->Vector().List();
    for (int k = 0; k < 2; ++k)
        e.AddVector(layer, -1)->SetRect(10 + 40 * k, 10, 15, 15);
    // The move step below names no object, so the selection decides which one it concerns.
    list.SelectOnly(1);
    layer->OnUpdate();
    const std::string before = Fingerprint(e);
    // The fractions are dropped toward zero: 6.7 counts as 6 and -2.2 as -2. Rounding would give 7
    // and rounding down would give -3, and neither would match the MoveOffset below.
    undo.PushUndoVectorMoves(layer, index, 6.7, -2.2, "moves");
    list.Get(1)->MoveOffset(6, -2);
    layer->OnUpdate();
    const std::string after = Fingerprint(e);
    ASSERT_NE(before, after);
    int type = 0;
    EXPECT_EQ(Apply(0, type), 0xA1);
    EXPECT_EQ(Fingerprint(e), before);
    EXPECT_EQ(Apply(1, type), 0xA1);
    EXPECT_EQ(Fingerprint(e), after);

    // An object added at index 0: undoing it leaves object 0 alone selected.
    CDovidVector* added = e.AddVector(layer, 0);
    added->SetRect(1, 1, 5, 5);
    // Pushed once the object is in the list at index 0 and the two older ones have moved up by
    // one.
    undo.PushUndoVectorAdd(index, 0, "add");
    EXPECT_EQ(Apply(0, type), 0x81);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.Selected(0));
    EXPECT_FALSE(list.Selected(1));
    EXPECT_EQ(Apply(1, type), 0x81);
    ASSERT_EQ(list.Count(), 3);
    // x tells the objects apart: the added one is at 1, while the others were created at 10 and
    // 50.
    EXPECT_EQ(list.Get(0)->rect.x, 1);
}

// A restore that runs out of memory is reported; the view is redrawn whole and the kind's flags returned.
TEST_F(DovidUndoActTest, FailingRestoreIsReportedAndRedrawsTheWholeView)
{
    // Undo takes the newest step first, so the rectangle is the first to fail and the layer the
    // second.
    undo.PushUndoLayer(e.LayerAt(1), 1, "layer");
    undo.PushUndoRect(e.LayerAt(1)->Img32(), &kRect, 1, "rect");
    // The hook is static and outlives this test, so it has to be reset below before anything else
    // is restored.
    CDovidUndoAct::restoreHook = [] { throw std::bad_alloc(); };
    int type = 0;
    CDovidUndoAct::TStatus status = CDovidUndoAct::kApplied;
    EXPECT_EQ(Apply(0, type, &status), 0x11);
    EXPECT_EQ(status, CDovidUndoAct::kRestoreFailed);
    // A rectangle normally redraws just its tiles. After a failed restore the whole view is
    // redrawn instead.
    EXPECT_TRUE(view.Redrawn());
    // Reaching the layer step shows that the failed rectangle step was still passed and does not
    // block the history.
    EXPECT_EQ(Apply(0, type, &status), 0x8A0);
    EXPECT_EQ(status, CDovidUndoAct::kRestoreFailed);
    CDovidUndoAct::restoreHook = nullptr;
    // With the hook gone, the step undone last is redone normally, even though its undo had
    // failed.
    EXPECT_EQ(Apply(1, type, &status), 0x8A0);
    EXPECT_EQ(status, CDovidUndoAct::kApplied);
}

TEST_F(DovidUndoActTest, WholeDocumentOfAnotherSizeCentresTheViewAndTheTimeLapseHearsOfIt)
{
    // Recording must be on before the undo for the two commit records checked below to be made.
    e.Timelapse().SetRecording(true);
    undo.PushUndoCore(&e, "resize");
    e.Initialize(90, 70, kLayer32Bpp);
    int type = 0;
    EXPECT_EQ(Apply(0, type), 0xAA0);
    EXPECT_EQ(e.Width(), 160);
    EXPECT_EQ(e.LayerCount(), 2);
    // Going from 90 by 70 back to 160 by 100 changes the canvas size, so the view must also be
    // centred. Other calls may surround that one, hence the search.
    EXPECT_NE(std::find(view.calls.begin(), view.calls.end(), "SetViewCenter"), view.calls.end());
    Apply(1, type);
    EXPECT_EQ(e.Width(), 90);
    const auto& records = e.Timelapse().Records();
    // Guards the size() - 2 index below. The last two records are the ones compared, since earlier
    // ones may exist.
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[records.size() - 2].kind, TimelapseRecorder::Record::kUndoCommitted);
    EXPECT_EQ(records.back().kind, TimelapseRecorder::Record::kRedoCommitted);
}

TEST_F(DovidUndoActTest, PenRectangleUndoDropsTheNewestStrokeAndRedoAppendsItsCopy)
{
    int index = -1;
    CDovidLayer* layer = e.AddLayerPen(false, false, &index);
    ASSERT_NE(layer, nullptr);
    // One stroke is there from the start, so undo must drop the newest and leave this one.
    layer->Pen().AppendObject(CPenObject());
    const std::string before = Fingerprint(e);
    undo.PushUndoPenRect(layer->Img32(), &kRect, index, "pen");
    CPenObject stroke;
    // These bounds mark the stroke; the width of 3 is how it is recognised after the redo.
    stroke.bounds = NRECT{1, 2, 3, 4};
    layer->Pen().AppendObject(stroke);
    test::Paint(layer->Img32(), kRect.x, kRect.y, 30, 30, TBpp32::FromWord(0xFF000000));
    const std::string after = Fingerprint(e);

    int type = 0;
    EXPECT_EQ(Apply(0, type), 0x11);
    EXPECT_EQ(type, UNDO_PEN_32);
    EXPECT_FALSE(view.Redrawn());
    EXPECT_EQ(layer->Pen().Num(), 1);
    EXPECT_EQ(Fingerprint(e), before);
    EXPECT_EQ(Apply(1, type), 0x11);
    ASSERT_EQ(layer->Pen().Num(), 2);
    EXPECT_EQ(layer->Pen().Object(1).bounds.width, 3);
    EXPECT_EQ(Fingerprint(e), after);
}
