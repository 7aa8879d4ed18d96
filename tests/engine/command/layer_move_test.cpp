/*
 * Checks the commands that move and align layers, from a live drag offset to the committed result
 * and its undo. A move first exists as a pending offset on the layer; committing it rounds the
 * offset, changes the content, clears the offset and records a step. The tests therefore look at
 * three things together: the content's place on the canvas, whether offsets are still pending, and
 * the undo list. Comparisons are made in canvas pixels, since a commit may lay out a layer image
 * anew. The last tests cover alignment, where displacements are worked out from a block of layers
 * or a reference rectangle.
 */
#include "engine/command/layer_move.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/select.h"
#include "engine/command/layer_fill.h"
#include "engine/command/layer_property.h"
#include "engine/layer/layer_pen.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/view/view_floating.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk::test {
namespace {

constexpr uint32_t kInk = 0xFF102030;

// Writes a rectangle as "x,y wxh", for example "20,30 4x4", so that a failed comparison prints
// readable values.
std::string Str(const NRECT& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// Adds to the command fixture what the move tests share: drawing and measuring in canvas
// coordinates, a comparable picture of the document, and a complete drag.
struct MoveFixture : LayerCommandFixture
{
    // An opaque w x h block at canvas (x, y) of a raster layer.
    void Block(const wchar_t* name, int x, int y, int w, int h)
    {
        CDovidLayer* l = Layer(name);
        // Canvas to layer coordinates: canvas x 10 on a layer at offset -128 is its pixel 138.
        const int lx = x - l->OfsX(), ly = y - l->OfsY();
        if (l->Type32())
            Paint(l->Img32(), lx, ly, w, h, TBpp32::FromWord(kInk));
        else
            Paint(l->Img8(), lx, ly, w, h, TBpp8(255));
    }
    // The layer's content bounds in canvas pixels.
    NRECT Content(const wchar_t* name)
    {
        CDovidLayer* l = Layer(name);
        NRECT r = l->ColoredRectDetail();
        r.Move(l->OfsX(), l->OfsY());
        return r;
    }
    // What every layer shows, in canvas pixels: a move re-bases a layer image over the canvas, so the
    // moved picture lies in an image of another size and offset.
    std::string Canvas()
    {
        std::string s;
        for (int i = 0; i < e.LayerCount(); ++i) {
            CDovidLayer* l = e.LayerAt(i);
            // The layer is looked up again by its name, so layer names have to be unique for the
            // snapshot to be right.
            const NRECT r = Content(l->Name().c_str());
            s += std::string(l->Name().begin(), l->Name().end()) + " " + Str(r);
            uint64_t h = 0;
            for (int y = r.y; y < r.Bottom(); ++y)
                for (int x = r.x; x < r.Right(); ++x) {
                    const int lx = x - l->OfsX(), ly = y - l->OfsY();
                    // Order-dependent hash over the content's pixels, row by row; unsigned
                    // overflow simply wraps. The bounds are written out separately, so a picture
                    // that only shifted still gives a different string.
                    h = h * 31 +
                        (l->Type32() ? l->Img32().PixelGet(lx, ly).Word() : l->Img8().PixelGet(lx, ly));
                }
            s += " " + std::to_string(h);
            for (int k = 0; k < l->Pen().Num(); ++k)
                for (const CStrokePoint& p : l->Pen().Object(k).Points())
                    s += " pen " + std::to_string(p.x) + "," + std::to_string(p.y);
            if (l->HasMask())
                s += " mask " + std::to_string(l->Mask()->OfsX()) + "," + std::to_string(l->Mask()->OfsY());
            s += "\n";
        }
        return s;
    }
    bool AllOffsetsZero() const
    {
        for (int i = 0; i < e.LayerCount(); ++i)
            if (e.LayerAt(i)->IsMoving()) return false;
        return true;
    }
    // A drag of the Move tool: the live offset, fixed at the release, then committed.
    int Drag(double dx, double dy)
    {
        EventLayerMove_Moving(event, CVector2<double>(dx, dy), true);
        e.ActiveLayer()->FixMoving();
        return EventLayerMove(event, true);
    }
};

// Halves round towards positive infinity: 0.5 becomes 1 but -0.5 becomes 0, and -0.6 becomes -1.
// In the first row both axes round to 0, so there is nothing to commit and another flag value is
// returned.
TEST(LayerMoveCommand, CommitRoundsTheFixedOffsetHalfUp)
{
    struct Row
    {
        double x, y;
        int flags, dx, dy;
    };
    for (const Row r : {Row{0.4, -0.4, 0x100, 0, 0}, Row{0.5, -0.5, 0x123, 1, 0}, Row{-0.5, 0.5, 0x123, 0, 1},
                        Row{-0.6, 2.49, 0x123, -1, 2}}) {
        MoveFixture f;
        f.Block(L"32bit", 20, 30, 4, 4);
        // No layer is activated beforehand; the fixture starts with "32bit" active.
        EventLayerMove_Moving(f.event, CVector2<double>(r.x, r.y), true);
        EXPECT_EQ(_EventLayerMove_Move(f.event, false), r.flags) << r.x << "," << r.y;
        EXPECT_EQ(Str(f.Content(L"32bit")), Str(NRECT(20 + r.dx, 30 + r.dy, 4, 4))) << r.x << "," << r.y;
        if (r.flags == 0x100) {
            EXPECT_EQ(f.undo.Count(), 0);
            EXPECT_TRUE(f.Layer(L"32bit")->IsMoving()); // nothing committed, the pending move stays
        } else {
            EXPECT_EQ(f.Last(), "Move Layer");
            EXPECT_TRUE(f.AllOffsetsZero());
        }
    }
}

// The axes are compared by their absolute length, so (-8, 2) keeps -8 and drops 2. When both are
// equally long, as in (5, 5), neither is dropped.
TEST(LayerMoveCommand, ShiftKeepsOnlyTheLongerAxis)
{
    struct Row
    {
        double x, y;
        int dx, dy;
    };
    for (const Row r : {Row{10, 3, 10, 0}, Row{3, 10, 0, 10}, Row{5, 5, 5, 5}, Row{-8, 2, -8, 0}}) {
        MoveFixture f;
        f.e.SetMoveShift(true);
        f.Block(L"32bit", 40, 40, 4, 4);
        EXPECT_EQ(f.Drag(r.x, r.y), 0x123);
        EXPECT_EQ(Str(f.Content(L"32bit")), Str(NRECT(40 + r.dx, 40 + r.dy, 4, 4))) << r.x << "," << r.y;
    }
}

// Two kinds of row: a hidden or locked layer makes the commit return 0, while a layer without
// content returns the same flags as a real move. Neither kind may record a step or leave an offset
// pending.
TEST(LayerMoveCommand, RefusedLayersDropThePendingMoveWithoutAStep)
{
    struct Row
    {
        const char* name;
        const wchar_t* layer;
        void (*prepare)(CDovidLayer*);
        int flags;
    };
    for (const Row r : {
             Row{"hidden", L"32bit", [](CDovidLayer* l) { l->SetVisible(false); }, 0},
             Row{"locked", L"32bit", [](CDovidLayer* l) { l->SetLocked(true); }, 0},
             Row{"empty raster layer", L"16bit", [](CDovidLayer*) {}, 0x123},
             Row{"vector layer without objects", L"vector", [](CDovidLayer*) {}, 0x123},
         }) {
        MoveFixture f;
        // Painted in every row, also when another layer is active, to show that the drag does not
        // reach a layer it was not meant for.
        f.Block(L"32bit", 20, 20, 4, 4);
        f.Activate(r.layer);
        r.prepare(f.Layer(r.layer));
        EXPECT_EQ(f.Drag(6, 7), r.flags) << r.name;
        EXPECT_EQ(f.undo.Count(), 0) << r.name;
        EXPECT_TRUE(f.AllOffsetsZero()) << r.name;
        EXPECT_EQ(Str(f.Content(L"32bit")), Str(NRECT(20, 20, 4, 4))) << r.name;
    }
}

TEST(LayerMoveCommand, OneVectorLayerMovesItsSelectedVisibleObjectsOnly)
{
    MoveFixture f;
    CDovidLayer* layer = f.Layer(L"vector");
    for (int k = 0; k < 3; ++k)
        f.e.AddVector(layer, -1)->SetRect(10 + 40 * k, 10, 15, 15);
    CDovidVectorList& list = layer->Vector().List();
    list.SelectOnly(0);
    list.SetSelected(1, true);
    list.Get(1)->prop.visible = 0;
    f.Activate(L"vector");
    // Fetches the object from the list on each call instead of keeping a pointer, so the check
    // does not depend on undo leaving the same object in place.
    auto at = [&](int k) {
        return std::to_string(list.Get(k)->rect.x) + "," + std::to_string(list.Get(k)->rect.y);
    };

    EXPECT_EQ(f.Drag(5, 6), 0x123);
    EXPECT_EQ(f.Last(), "Move Vector");
    EXPECT_EQ(at(0), "15,16");
    EXPECT_EQ(at(1), "50,10"); // selected but hidden
    EXPECT_EQ(at(2), "90,10"); // not selected
    f.Undo();
    EXPECT_EQ(at(0), "10,10");

    // Only hidden objects selected: the layer cannot move, the pending move is dropped.
    list.SelectOnly(1);
    // A return of 0, as for a hidden or locked layer, although the layer itself is visible here.
    EXPECT_EQ(f.Drag(5, 6), 0);
    EXPECT_EQ(at(1), "50,10");
    EXPECT_TRUE(f.AllOffsetsZero());
}

TEST(LayerMoveCommand, SeveralLayersMoveByTheirOwnOffsetsAndUndoPutsEachBack)
{
    MoveFixture f;
    f.Block(L"8bit", 10, 10, 5, 5); // an image at offset -128
    f.Block(L"32bit", 60, 60, 5, 5);
    CDovidLayer* pen = f.Layer(L"pen");
    CPenObject stroke;
    stroke.Points().push_back(CStrokePoint{30, 40, 1});
    pen->Pen().AppendObject(stroke);
    f.Select({L"32bit", L"8bit", L"pen"});
    const std::string before = f.Canvas();

    // Each layer has its own live offset; the active layer's decides that something moves.
    f.Layer(L"8bit")->SetMoving(3.4, -2.6);
    pen->SetMoving(-4, 6);
    f.Layer(L"32bit")->SetMoving(7, 5);
    EXPECT_EQ(EventLayerMove(f.event, true), 0x123);
    EXPECT_EQ(f.Last(), "Move Layers");
    EXPECT_EQ(Str(f.Content(L"8bit")), Str(NRECT(13, 7, 5, 5)));
    EXPECT_EQ(Str(f.Content(L"32bit")), Str(NRECT(67, 65, 5, 5)));
    // The stroke has no image to shift: its point goes from (30, 40) to (26, 46) by the pen
    // layer's own offset.
    EXPECT_EQ(pen->Pen().Object(0).Points()[0].x, 26);
    EXPECT_EQ(pen->Pen().Object(0).Points()[0].y, 46);
    EXPECT_TRUE(f.AllOffsetsZero());
    const std::string after = f.Canvas();

    f.Undo();
    EXPECT_EQ(f.Canvas(), before);
    int type = 0;
    // Redo is called directly with the fixture's engine, view and undo list, and must reproduce
    // the committed picture, not just the active layer.
    CDovidUndoAct::Redo(&f.e, &f.undoView, &f.undo, type);
    EXPECT_EQ(f.Canvas(), after);
}

// The folder has no content of its own, yet dragging it moves the "child" inside. The step is
// labelled as one for several layers even though only one picture moves.
TEST(LayerMoveCommand, AnActiveFolderMovesWhatItHoldsAsSeveralLayers)
{
    MoveFixture f;
    f.Block(L"child", 50, 50, 3, 3);
    f.Activate(L"folder");
    const std::string before = f.Canvas();
    EXPECT_EQ(f.Drag(-5, 9), 0x123);
    EXPECT_EQ(f.Last(), "Move Layers");
    EXPECT_EQ(Str(f.Content(L"child")), Str(NRECT(45, 59, 3, 3)));
    f.Undo();
    EXPECT_EQ(f.Canvas(), before);
}

TEST(LayerMoveCommand, AccumulatingNudgeWaitsForTheCommitOrFloatsTheSelectedPart)
{
    {
        MoveFixture f;
        f.Block(L"32bit", 20, 20, 4, 4);
        // The two nudges add up to (3, -1). Until the commit the content stays at (20, 20) and no
        // step exists; afterwards it lies at (23, 19).
        EventLayerMoveOffsetFloating(f.event, 1, 0);
        EventLayerMoveOffsetFloating(f.event, 2, -1);
        EXPECT_TRUE(f.event->LayerMoving());
        EXPECT_EQ(f.undo.Count(), 0);
        EXPECT_EQ(Str(f.Content(L"32bit")), Str(NRECT(20, 20, 4, 4)));
        EXPECT_EQ(EventLayerMove(f.event, false), 0x123);
        EXPECT_EQ(Str(f.Content(L"32bit")), Str(NRECT(23, 19, 4, 4)));
    }
    {
        MoveFixture f;
        f.Block(L"32bit", 20, 20, 4, 4);
        CDovidSelect* select = f.e.CurrentSelect();
        Paint(select->img, 10, 10, 30, 30, TBpp8(255));
        // Has to follow the painting of the selection image; the assertion below makes sure that
        // the selection really counts as shown, which this part of the test relies on.
        select->OnUpdate();
        ASSERT_TRUE(select->ants.Enabled());
        EventLayerMoveOffsetFloating(f.event, 3, 4);
        const CDovidViewFloating* floating = f.view.Floating();
        EXPECT_TRUE(floating->TransformMode());
        EXPECT_TRUE(floating->movePart);
        // With a selection, the displacement is held by the floating part and the layer gets no
        // pending offset of its own. A further nudge must still be allowed in this state.
        EXPECT_EQ(floating->TransformOfsX(), 3);
        EXPECT_EQ(floating->TransformOfsY(), 4);
        EXPECT_FALSE(f.Layer(L"32bit")->IsMoving());
        EXPECT_TRUE(CanLayerMove1px(f.event));
    }
}

// A move lays the image out anew around its content; undo must give back the image the layer had, at its
// size and offset, so that the records of older steps (a cleared rectangle, properties holding the
// offset) land where they were taken.
TEST(LayerMoveCommand, UndoGivesBackTheImageAMoveLaidOut)
{
    struct Case
    {
        const char* name;
        // Builds the steps for a given fixture. The closures hold a reference to it, so they must
        // be run while that fixture is alive, as the loop below does.
        std::function<std::vector<std::function<void()>>(MoveFixture&)> steps;
    };
    const Case cases[] = {
        {"eight moves",
         [](MoveFixture& f) {
             // Eight steps add up to (296, -168), which carries the content past the right and
             // upper edges of the 256-pixel canvas; undo has to bring it back from there.
             return std::vector<std::function<void()>>(8, [&f] { EventLayerMoveOffset(f.event, 37, -21); });
         }},
        {"clear then move",
         [](MoveFixture& f) -> std::vector<std::function<void()>> {
             return {[&f] { EventLayerClear(f.event); }, [&f] { EventLayerMoveOffset(f.event, 50, 30); }};
         }},
        {"clear then align to the centre",
         [](MoveFixture& f) -> std::vector<std::function<void()>> {
             return {[&f] { EventLayerClear(f.event); }, [&f] { EventLayerMoveAlign(f.event, 4); }};
         }},
        {"opacity then move",
         [](MoveFixture& f) -> std::vector<std::function<void()>> {
             return {[&f] { EventLayerAlpha(f.event, 40); },
                     [&f] { EventLayerMoveOffset(f.event, -60, 25); }};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoveFixture f;
        // The 384 x 384 layer at (-128, -128) holds pixels beyond the canvas and on it.
        f.Block(L"8bit", -100, -90, 40, 30);
        f.Block(L"8bit", 20, 20, 60, 60);
        // Covers canvas 0 to 49 in both directions and so overlaps only part of the second block,
        // from 20 to 49, and none of the first.
        FillRect(f.e.CurrentSelect()->img, NRECT(0, 0, 50, 50), TBpp8(255));
        f.e.CurrentSelect()->type = CDovidSelect::TypeRect;
        f.Activate(L"8bit");
        EXPECT_EQ(f.UndoEach(c.steps(f)), "");
    }
}

// Kinds 0 to 8 run row by row from the top left. On the 101-pixel canvas a 10-pixel block is
// centred by 50 - 5 = 45 and reaches the far edge by 101 - 10 = 91. Since the block already lies
// at the origin, kinds 9 and -1 give no displacement.
TEST(LayerMoveAlign, AnchorDisplacementOfTheNineCells)
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    e.Initialize(101, 101, kLayer32Bpp);
    const NRECT block(0, 0, 10, 10);
    struct Row
    {
        int kind, dx, dy;
    };
    for (const Row r :
         {Row{0, 0, 0}, Row{1, 45, 0}, Row{2, 91, 0}, Row{3, 0, 45}, Row{4, 45, 45}, Row{5, 91, 45},
          Row{6, 0, 91}, Row{7, 45, 91}, Row{8, 91, 91}, Row{9, 0, 0}, Row{-1, 0, 0}}) {
        int dx = 1, dy = 2; // the displacement is added
        _EventLayerMoveAlign_Align(e, block, dx, dy, r.kind);
        EXPECT_EQ(dx, 1 + r.dx) << r.kind;
        EXPECT_EQ(dy, 2 + r.dy) << r.kind;
    }
}

TEST(LayerMoveAlign, SelectedLayersMoveAsOneBlockToTheAnchor)
{
    MoveFixture f;
    f.Block(L"32bit", 20, 30, 9, 9);
    f.Block(L"8bit", 40, 35, 2, 10); // the block spans (20, 30) to (42, 45)
    f.Select({L"32bit", L"8bit"});
    const std::string before = f.Canvas();
    EventLayerMoveAlign(f.event, 4); // each half truncated on its own: 128 - 22 / 2, 128 - 15 / 2
    // Height 15 tells the two ways of halving apart: 128 - 7 gives 121, while (256 - 15) / 2 would
    // give 120. Both layers shift by the same (97, 91), so their places relative to each other
    // stay.
    EXPECT_EQ(Str(f.Content(L"32bit")), Str(NRECT(117, 121, 9, 9)));
    EXPECT_EQ(Str(f.Content(L"8bit")), Str(NRECT(137, 126, 2, 10)));
    EXPECT_EQ(f.undo.Count(), 1);
    EXPECT_TRUE(f.AllOffsetsZero());
    EventLayerMoveAlign(f.event, 9); // top left
    EXPECT_EQ(Str(f.Content(L"32bit")), Str(NRECT(0, 0, 9, 9)));
    // One undo for each of the two alignments.
    f.Undo();
    f.Undo();
    EXPECT_EQ(f.Canvas(), before);

    // Nothing selected holds content: nothing happens, and the guard says so.
    MoveFixture g;
    g.Select({L"16bit"});
    EXPECT_FALSE(CanLayerMoveAlign(g.event));
    EventLayerMoveAlign(g.event, 4);
    EXPECT_EQ(g.undo.Count(), 0);
    g.Block(L"32bit", 5, 5, 2, 2);
    g.Select({L"32bit"});
    EXPECT_TRUE(CanLayerMoveAlign(g.event));
    g.Layer(L"32bit")->SetVisible(false);
    // Hiding the only selected layer with content makes the guard refuse again.
    EXPECT_FALSE(CanLayerMoveAlign(g.event));
}

// The list is flat, with three numbers per layer: index, dx, dy. "8bit" comes first although the
// selection names "32bit" first, and the selected pen layer does not appear.
TEST(LayerAlign, MoveListLeavesPenLayersOutAndListsLayersThatStay)
{
    using A = CLayerAlignMisc;
    struct Row
    {
        A::TPos pos;
        A::TBase base;
        A::TRef ref;
        const char* reference;
        // Expected displacement of the "8bit" and of the "32bit" layer.
        int dx8, dy8, dx32, dy32;
    };
    // 8bit holds (10, 40) 20 x 20, 32bit (50, 60) 10 x 10; no pixel selection is shown.
    for (const Row r : {
             Row{A::PosLeft, A::BaseEdge, A::RefLayers, "10,40 50x30", 0, 0, -40, 0},
             Row{A::PosRight, A::BaseCenter, A::RefLayers, "10,40 50x30", 40, 0, 5, 0},
             Row{A::PosCenterV, A::BaseEdge, A::RefSelection, "0,0 256x256", 0, 78, 0, 63},
             Row{A::PosTop, A::BaseCenter, A::RefLayers, "10,40 50x30", 0, -10, 0, -25},
             Row{A::TPos(7), A::BaseEdge, A::RefLayers, "10,40 50x30", 0, 0, 0, 0},
         }) {
        MoveFixture f;
        f.Block(L"8bit", 10, 40, 20, 20);
        f.Block(L"32bit", 50, 60, 10, 10);
        CPenObject stroke;
        stroke.Points().push_back(CStrokePoint{5, 5, 1});
        f.Layer(L"pen")->Pen().AppendObject(stroke);
        f.Select({L"32bit", L"8bit", L"pen"});
        const std::string before = f.Canvas();
        NRECT reference;
        const std::vector<int> list = A::GetMoveList(f.event, r.pos, r.base, r.ref, reference);
        EXPECT_EQ(Str(reference), r.reference) << r.pos;
        EXPECT_EQ(list, (std::vector<int>{f.Index(L"8bit"), r.dx8, r.dy8, f.Index(L"32bit"), r.dx32, r.dy32}))
            << r.pos;
        // Working out the list must not move anything; only the command below does.
        EXPECT_EQ(f.Canvas(), before);

        EXPECT_EQ(EventLayerAlign(f.event, r.pos, r.base, r.ref), 0);
        // A step is recorded even in the row where no layer changes its place.
        EXPECT_EQ(f.Last(), "Layer Move Each");
        EXPECT_EQ(Str(f.Content(L"8bit")), Str(NRECT(10 + r.dx8, 40 + r.dy8, 20, 20)));
        EXPECT_EQ(Str(f.Content(L"32bit")), Str(NRECT(50 + r.dx32, 60 + r.dy32, 10, 10)));
        f.Undo();
        EXPECT_EQ(f.Canvas(), before);
    }
}

} // namespace
} // namespace vesk::test
