/*
 * Checks which cursor the event object reports for a given tool, key chord, button, layer state,
 * selection and event mode. Most tests are tables of cases: each pairs a label with a setup
 * callable and an expected value, and RunCases gives each case its own fixture, applies the setup
 * and compares the result of Cursor(). The setups write input, tablet, anchor and transform state
 * straight into the objects rather than sending events. Two tests also swap entries in the static
 * command table, which lives outside the fixture, so they save it first and register it again at
 * the end. The last test does without the fixture and builds an engine by hand.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/view/view_floating.h"
#include "tests/engine/support/input_fixture.h"
#include "tests/engine/support/tile_fixture.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// The input fixture with the pointer and button set by hand.
class EventCursor : public InputFixture
{
public:
    // The pointer at a canvas point (the fixture's view maps client pixels to canvas pixels one to one).
    void Pointer(double x, double y)
    {
        // Both positions are written directly, so no view mapping runs here. Equal numbers are
        // right only under the fixture's one-to-one view; a zoomed or turned view would need two
        // different points.
        Mouse().current = {x, y};
        Mouse().currentImage = {x, y};
    }
    void Down(TButtonType b)
    {
        // Only the state is written and no press event is sent. Nothing lifts the button again, so
        // it stays down until the case's fixture is destroyed.
        Mouse().mouseDown = true;
        Mouse().button = b;
    }
    // A selection holding only the canvas pixel (x, y).
    void SelectPixel(int x, int y) { Put(e.CurrentSelect()->img, x, y, TBpp8(255)); }
    void UseStamp()
    {
        // The pen's type and the selected tool are separate settings, and the stamp cases set
        // both.
        Pen().SetType(kBrushStamp);
        Tool().SetBrushStamp();
    }
    // A pixel of the 32-bit layer, so that it has something to move.
    void PaintSome() { Put(Layer(L"32bit")->Img32(), 5, 5, TBpp32::FromWord(0xFF000000)); }
    // A polygon object on the vector layer, made active.
    void AddPolygon(TVectorType type = VectorPolygon)
    {
        // The object goes to the layer named "vector", whichever layer is active. A setup that
        // wants the tool to act on it must also call Activate.
        CDovidVector* v = Layer(L"vector")->Vector().List().Add();
        // A fatal assertion returns from this helper only. The setup that called it carries on,
        // and the case still reaches its cursor comparison.
        ASSERT_NE(v, nullptr);
        // Only the type is set and no points are added, so tests that need something under the
        // pointer must write the hit flags themselves.
        v->prop.type = type;
    }
};

// One row of a test table. The setup changes a fixture that is already in its default state, so a
// row states only what differs from the plain pen.
struct CursorCase
{
    const char* name;
    // std::function lets one list hold plain lambdas, lambdas that capture, and the closures
    // returned by helpers such as on and at.
    std::function<void(EventCursor&)> setup;
    // An int rather than the cursor type, because some rows expect a plain number instead of a
    // named cursor.
    int expected;
};

} // namespace

// The cursor's value over the tools and states that decide it, each case on a fresh fixture: the pen on
// the active 32-bit layer, no keys, the pointer at (100, 100) inside the canvas.
void RunCases(const std::vector<CursorCase>& cases)
{
    for (const CursorCase& c : cases) {
        // Built inside the loop, so keys, layers and tool settings of one case cannot reach the
        // next. EventCursor is used here as an ordinary object, not as a gtest fixture class.
        // Static state is not reset by this, which PathLayerSelect relies on.
        EventCursor f;
        // Placed before the setup so that a case can move the pointer elsewhere, for example to
        // (10, 10) or (-20, 100).
        f.Pointer(100, 100);
        c.setup(f);
        // EXPECT_EQ lets the remaining cases run after a mismatch, and the label tells which row
        // failed, since all rows share this line.
        EXPECT_EQ(int(f.event->Cursor()), c.expected) << c.name;
    }
}

// The first row changes nothing and gives CursorBrush; the others each show what replaces that
// result: the pen type, the layer's state, the selection, protected alpha, a ruler, the shape
// mode, the right button or a key chord.
TEST(EventCursor, Brush)
{
    RunCases({
        {"pen", [](EventCursor&) {}, CursorBrush},
        {"eraser brush", [](EventCursor& f) { f.Pen().SetType(kBrushEraser); }, CursorEraser},
        {"stamp", [](EventCursor& f) { f.UseStamp(); }, CursorStamp},
        {"stamp pick-up chord",
         [](EventCursor& f) {
             f.UseStamp();
             // Alt means something else per brush: with the stamp it gives CursorStampGet, while
             // with the plain pen the eyedropper chord row gives CursorSpoit.
             f.Hold({EventCursor::kAlt});
         },
         CursorStampGet},
        {"eraser key", [](EventCursor& f) { f.Hold({CDovidKeyState::kZ}); }, CursorBrushStraight},
        {"locked layer", [](EventCursor& f) { f.Layer(L"32bit")->SetLocked(true); }, CursorForbidden},
        {"hidden layer", [](EventCursor& f) { f.Layer(L"32bit")->SetVisible(false); }, CursorForbidden},
        {"folder takes no strokes", [](EventCursor& f) { f.Activate(L"folder"); }, CursorForbidden},
        {"no selection keeps the brush",
         [](EventCursor& f) {
             // Here a selection exists and the pointer stands on its only pixel, so the brush
             // stays. The next row makes the same selection but leaves the pointer at (100, 100),
             // outside it, and gets CursorBrushDisabled.
             f.SelectPixel(10, 10);
             f.Pointer(10, 10);
         },
         CursorBrush},
        {"outside the selection", [](EventCursor& f) { f.SelectPixel(10, 10); }, CursorBrushDisabled},
        {"protected transparent pixel", [](EventCursor& f) { f.Layer(L"32bit")->SetProtectAlpha(true); },
         CursorBrushDisabled},
        {"protected opaque pixel",
         [](EventCursor& f) {
             f.Layer(L"32bit")->SetProtectAlpha(true);
             // The pixel must lie exactly under the pointer at (100, 100). Without it the row
             // before, with the same protection, gives CursorBrushDisabled.
             Put(f.Layer(L"32bit")->Img32(), 100, 100, TBpp32::FromWord(0xFF000000));
         },
         CursorBrush},
        {"a ruler in force", [](EventCursor& f) { f.Align().brush = CDovidAlign::BrushParaValue; },
         CursorBrushRuler},
        {"brush shape mode", [](EventCursor& f) { f.Control().brushShape = 1; }, CursorBrushStraight},
        {"brush shape mode on a vector layer",
         [](EventCursor& f) {
             f.Activate(L"vector");
             // The same shape mode gives CursorBrushStraight on the 32-bit layer, so the layer's
             // kind decides before the shape does.
             f.Control().brushShape = 1;
         },
         CursorForbidden},
        {"right button erases", [](EventCursor& f) { f.Down(ButtonRight); }, CursorEraser},
        {"brush-size chord",
         [](EventCursor& f) {
             // The chord counts as a whole: Alt alone gives CursorSpoit, and adding Control turns
             // that into CursorNull.
             f.Hold({EventCursor::kAlt, EventCursor::kControl});
         },
         CursorNull},
        {"eyedropper chord", [](EventCursor& f) { f.Hold({EventCursor::kAlt}); }, CursorSpoit},
        {"layer-pick key", [](EventCursor& f) { f.Hold({CDovidKeyState::kA}); }, CursorLayer},
    });
}

// The pen's eraser end shows the eraser over any brush while the tablet delivers the pen; the rules after
// the brush base still decide over it.
TEST(EventCursor, PenEraserEnd)
{
    // Both values are needed for the eraser end. The "tablet not in use" row keeps secondInput at
    // -1 but clears inUse, the "pen tip" row sets inUse alone, and both fall back to CursorBrush.
    const auto eraserEnd = [](EventCursor& f) {
        f.tablet.inUse = true;
        f.tablet.secondInput = -1;
    };
    RunCases({
        {"eraser end", eraserEnd, CursorEraser},
        {"eraser end over the stamp",
         [&](EventCursor& f) {
             // The stamp alone would give CursorStamp. The outer lambda captures eraserEnd by
             // reference, which holds because RunCases calls every setup before this test returns.
             f.UseStamp();
             eraserEnd(f);
         },
         CursorEraser},
        {"tablet not in use",
         [](EventCursor& f) {
             f.tablet.inUse = false;
             f.tablet.secondInput = -1;
         },
         CursorBrush},
        {"pen tip", [](EventCursor& f) { f.tablet.inUse = true; }, CursorBrush},
        {"eraser end on a locked layer",
         [&](EventCursor& f) {
             eraserEnd(f);
             f.Layer(L"32bit")->SetLocked(true);
         },
         CursorForbidden},
        {"eraser end outside the selection",
         [&](EventCursor& f) {
             eraserEnd(f);
             f.SelectPixel(10, 10);
         },
         CursorBrushDisabled},
        {"eraser end with a ruler",
         [&](EventCursor& f) {
             eraserEnd(f);
             f.Align().brush = CDovidAlign::BrushParaValue;
         },
         CursorBrushRuler},
        {"eraser end with Space",
         [&](EventCursor& f) {
             eraserEnd(f);
             f.Hold({EventCursor::kSpace});
         },
         CursorHand},
        {"eraser end with the bucket",
         [&](EventCursor& f) {
             // The eraser end replaces only a brush's cursor; with the bucket selected the tool's
             // own cursor remains.
             eraserEnd(f);
             f.Tool().SetFillBucket();
         },
         CursorBucket},
    });
}

// Space, Shift and Control give the view gestures over any tool; the overlay-free view modes keep only
// the hand, and a running command or the wait mode wins over everything.
TEST(EventCursor, KeysAndModes)
{
    RunCases({
        {"space", [](EventCursor& f) { f.Hold({EventCursor::kSpace}); }, CursorHand},
        {"space shift",
         [](EventCursor& f) {
             f.Hold({EventCursor::kSpace, EventCursor::kShift});
         },
         CursorHandRotate},
        {"space on the wand",
         [](EventCursor& f) {
             f.Tool().SetSelectWand();
             f.Hold({EventCursor::kSpace});
         },
         CursorHand},
        {"space control",
         [](EventCursor& f) {
             f.Hold({EventCursor::kSpace, EventCursor::kControl});
         },
         CursorZoomIn},
        {"middle button", [](EventCursor& f) { f.Down(ButtonMiddle); }, CursorHand},
        {"filter mode keeps the hand",
         [](EventCursor& f) {
             // The mode alone gives CursorForbidden, as the next row shows; holding Space is what
             // brings the hand back.
             f.event->SetMode(CDovidEvent::ModeTypeFilter);
             f.Hold({EventCursor::kSpace});
         },
         CursorHand},
        {"filter mode refuses the rest",
         [](EventCursor& f) { f.event->SetMode(CDovidEvent::ModeTypeFilter); }, CursorForbidden},
        {"view mode refuses the rotation",
         [](EventCursor& f) {
             // In the normal mode Space with Shift gives CursorHandRotate, so this row separates
             // the plain hand, which a restricted mode still allows, from the rotation.
             f.event->SetMode(CDovidEvent::ModeTypeView);
             f.Hold({EventCursor::kSpace, EventCursor::kShift});
         },
         CursorForbidden},
        {"busy", [](EventCursor& f) { f.event->TryBusy(); }, CursorBusy},
        {"wait mode", [](EventCursor& f) { f.event->SetMode(CDovidEvent::ModeTypeWait); }, CursorForbidden},
        {"right-button eyedropper",
         [](EventCursor& f) {
             // This setting changes the meaning of the right button: in the Brush test the same
             // press without it gives CursorEraser.
             f.System().rightSpoit = 1;
             f.Down(ButtonRight);
         },
         CursorSpoit},
        {"right-button eyedropper outside the canvas",
         [](EventCursor& f) {
             f.System().rightSpoit = 1;
             f.Down(ButtonRight);
             f.Pointer(-20, 100);
         },
         CursorForbidden},
        {"right-button eyedropper while a polygon is built",
         [](EventCursor& f) {
             f.System().rightSpoit = 1;
             f.Down(ButtonRight);
             // One stored point is enough to count as a polygon in progress. The eyedropper then
             // gives way and the right button shows the eraser, as it does with the setting off.
             f.event->PolygonPoints().push_back({1, 1});
         },
         CursorEraser},
    });
}

// The view tools give one fixed cursor each, while the move, fill, text, division and selection
// tools also look at the layer, its content, the selection or the pointer's place.
TEST(EventCursor, Tools)
{
    RunCases({
        {"hand tool", [](EventCursor& f) { f.Tool().SetViewMove(); }, CursorHand},
        {"rotate-view tool", [](EventCursor& f) { f.Tool().SetViewRot(); }, CursorHandRotate},
        {"zoom-out tool", [](EventCursor& f) { f.Tool().SetViewZoomOut(); }, CursorZoomOut},
        {"ruler tool", [](EventCursor& f) { f.Tool().SetViewRuler(); }, CursorRuler},
        {"eyedropper tool", [](EventCursor& f) { f.Tool().SetViewSpoit(); }, CursorSpoit},
        {"move",
         [](EventCursor& f) {
             f.Tool().SetMove();
             // The move tool needs something to move: without this pixel the next row gets
             // CursorForbidden on the same layer.
             f.PaintSome();
         },
         CursorMove},
        {"move an empty layer", [](EventCursor& f) { f.Tool().SetMove(); }, CursorForbidden},
        {"move a folder",
         [](EventCursor& f) {
             f.Tool().SetMove();
             f.Activate(L"folder");
         },
         CursorMoveMany},
        {"move two layers",
         [](EventCursor& f) {
             f.Tool().SetMove();
             f.PaintSome();
             // Two selected layers turn CursorMove into CursorMoveMany, the cursor a single folder
             // gives too.
             f.e.SetActiveSelected({f.Index(L"32bit"), f.Index(L"child")});
         },
         CursorMoveMany},
        {"move the selected pixels",
         [](EventCursor& f) {
             f.Tool().SetMove();
             // The layer itself stays unpainted, which would refuse a plain move, yet a selected
             // pixel under the pointer gives CursorMoveSelect.
             f.SelectPixel(100, 100);
         },
         CursorMoveSelect},
        {"move the selected pixels with control",
         [](EventCursor& f) {
             f.Tool().SetMove();
             f.SelectPixel(100, 100);
             f.Hold({EventCursor::kControl});
         },
         CursorMoveSelectControl},
        {"move a locked layer",
         [](EventCursor& f) {
             f.Tool().SetMove();
             f.Layer(L"32bit")->SetLocked(true);
         },
         CursorForbidden},
        {"bucket", [](EventCursor& f) { f.Tool().SetFillBucket(); }, CursorBucket},
        {"bucket on a vector layer",
         [](EventCursor& f) {
             f.Tool().SetFillBucket();
             f.Activate(L"vector");
         },
         CursorForbidden},
        {"shape fill", [](EventCursor& f) { f.Tool().SetFillRect(); }, CursorCross},
        {"shape fill on a folder",
         [](EventCursor& f) {
             f.Tool().SetFillRect();
             f.Activate(L"folder");
         },
         CursorForbidden},
        {"gradient", [](EventCursor& f) { f.Tool().SetGrad(); }, CursorGrad},
        {"gradient on a vector layer",
         [](EventCursor& f) {
             f.Tool().SetGrad();
             f.Activate(L"vector");
         },
         CursorForbidden},
        {"text on empty canvas", [](EventCursor& f) { f.Tool().SetText(); }, CursorTextNew},
        {"division without a frame", [](EventCursor& f) { f.Tool().SetDiv(); }, CursorForbidden},
        {"division on a frame polygon",
         [](EventCursor& f) {
             f.Tool().SetDiv();
             // The division needs both steps: the vector layer active and a frame object on it.
             // With the tool alone, on the 32-bit layer, the row before gives CursorForbidden.
             f.Activate(L"vector");
             f.AddPolygon(VectorFrame);
         },
         CursorDivide},
        {"rectangle selection", [](EventCursor& f) { f.Tool().SetSelectRect(); }, CursorSelectRect},
        {"rectangle selection, add",
         [](EventCursor& f) {
             f.Tool().SetSelectRect();
             f.Hold({EventCursor::kShift});
         },
         24},
        {"rectangle selection over the selection",
         [](EventCursor& f) {
             f.Tool().SetSelectRect();
             // The selected pixel lies under the pointer, so a press would act on the selection
             // and the cursor is CursorSelectMove instead of CursorSelectRect.
             f.SelectPixel(100, 100);
         },
         CursorSelectMove},
        {"ellipse selection, subtract",
         [](EventCursor& f) {
             f.Tool().SetSelectEllipse();
             f.Hold({EventCursor::kControl});
         },
         41},
        {"lasso by the control's intersect",
         [](EventCursor& f) {
             f.Tool().SetSelectLasso();
             // The combining mode comes from the control here, with no key held; the neighbouring
             // rows choose theirs with Shift or Control.
             f.Control().selectMode = 3;
         },
         34},
        {"wand with shift",
         [](EventCursor& f) {
             f.Tool().SetSelectWand();
             f.Hold({EventCursor::kShift});
         },
         28},
        {"wand outside the canvas",
         [](EventCursor& f) {
             f.Tool().SetSelectWand();
             f.Pointer(300, 10);
         },
         CursorForbidden},
    });
}

// The path tool: on a vector layer without an object the plain path cursor, the add and subtract chords;
// the layer-select mode follows its guard; on a pen layer the selected strokes' frame.
TEST(EventCursor, PathTool)
{
    RunCases({
        {"no object",
         [](EventCursor& f) {
             f.Tool().SetPathVertex();
             f.Activate(L"vector");
             // The path mode is 2 in every row of this test, so the differences come from the
             // keys, the layer and the hover. Even in this mode CursorPathAdd appears only with
             // Shift.
             f.Tool().pathMode = 2;
         },
         CursorPath},
        {"no object, add chord",
         [](EventCursor& f) {
             f.Tool().SetPathVertex();
             f.Tool().pathMode = 2;
             f.Activate(L"vector");
             f.Hold({EventCursor::kShift});
         },
         CursorPathAdd},
        {"no object, subtract chord",
         [](EventCursor& f) {
             f.Tool().SetPathVertex();
             f.Tool().pathMode = 2;
             f.Activate(L"vector");
             f.Hold({EventCursor::kControl});
         },
         CursorPathSub},
        {"pen layer, nothing under the pointer",
         [](EventCursor& f) {
             f.Tool().SetPathVertex();
             f.Tool().pathMode = 2;
             f.Activate(L"pen");
         },
         CursorArrow},
        {"pen layer, a stroke hovered",
         [](EventCursor& f) {
             f.Tool().SetPathVertex();
             f.Tool().pathMode = 2;
             f.Activate(L"pen");
             // Zero already means a hovered stroke. With the fixture's own value the row before
             // gives CursorArrow, so a check for nonzero would miss this one.
             f.Mouse().penHover = 0;
         },
         CursorMove},
    });
}

// The path tool over the active vector object, by what the anchor record found under the pointer.
TEST(EventCursor, PathAnchors)
{
    // A copy, not a reference, because Register replaces the table that Get reads.
    const CDovidEventCommands saved = CDovidEventCommands::Get();
    CDovidEventCommands table = saved;
    // The guard always agrees here, so the rows depend on the anchor flags and not on the real
    // check. The other entries keep their saved values.
    table.canPathVertex = [](CDovidEvent*) { return true; };
    CDovidEventCommands::Register(table);
    // mode: 0 vertex, 2 add, 3 delete, 4 pick.
    auto on = [](TVectorType type, int mode, std::function<void(CAnchorInfo&)> hit) {
        // Captures by value, since the parameters of on are gone by the time RunCases calls the
        // closure.
        return [type, mode, hit](EventCursor& f) {
            f.Activate(L"vector");
            f.AddPolygon(type);
            f.Tool().SetPathVertex();
            f.Tool().pathMode = mode;
            // The flags go straight into the event's anchor record in place of a hit test, so the
            // pointer can stay at (100, 100) in every row.
            hit(f.event->AnchorInfo());
        };
    };
    // Shared by several rows to show how type and mode change one and the same hit: a polygon in
    // mode 0 gives CursorVertex, in mode 3 CursorVertexRemove, and in mode 4 CursorForbidden,
    // while a stroke in mode 4 gives CursorVertex.
    auto vertex = [](CAnchorInfo& a) { a.vertexHit = true; };
    RunCases({
        {"vertex", on(VectorPolygon, 0, vertex), CursorVertex},
        {"vertex, delete mode", on(VectorPolygon, 3, vertex), CursorVertexRemove},
        {"edge middle, delete mode",
         on(VectorFrame, 3,
            [](CAnchorInfo& a) {
                a.vertexHit = true;
                // An edge middle is reported together with vertexHit, and this second flag keeps
                // delete mode from offering a removal.
                a.edgeMiddle = true;
            }),
         CursorPath},
        {"rectangle handle, delete mode", on(VectorRect, 3, vertex), CursorForbidden},
        {"pick mode on a polygon", on(VectorPolygon, 4, vertex), CursorForbidden},
        {"pick mode on a stroke", on(VectorStroke, 4, vertex), CursorVertex},
        {"image handle", on(VectorImage, 0, vertex), CursorForbidden},
        {"body of a selected object", on(VectorPolygon, 0, [](CAnchorInfo& a) { a.objectHit = true; }),
         CursorMove},
        {"vertex of a selected object's body",
         on(VectorPolygon, 3,
            [](CAnchorInfo& a) {
                a.vertexHit = true;
                // With both flags set the body wins: vertexHit alone in mode 3 would give
                // CursorVertexRemove.
                a.objectHit = true;
            }),
         CursorMove},
        {"outline, add mode", on(VectorPolygon, 2, [](CAnchorInfo& a) { a.segmentHit = true; }),
         CursorVertexInsert},
        {"outline of a rectangle", on(VectorRect, 2, [](CAnchorInfo& a) { a.segmentHit = true; }),
         CursorForbidden},
        {"nothing hit, vertex mode", on(VectorPolygon, 0, [](CAnchorInfo&) {}), CursorPath},
    });
    // Mismatches in RunCases do not leave the test, so the saved table is registered after failing
    // rows too. Otherwise the always-true guard would stay for later tests in the same process.
    CDovidEventCommands::Register(saved);
}

// A floating transform decides by its last hit test: the rotate-zoom side handles give the horizontal
// and vertical size shapes, corners the four-way one, inside moves, outside turns; a locked mesh refuses.
TEST(EventCursor, FloatingTransform)
{
    // Builds a setup from a hit result and a handle. In the rows result 0 is a handle, 1 the
    // inside, 2 the outside and -1 nothing; the handle number matters only for result 0, and the
    // others pass -1.
    auto at = [](int result, int handle, bool mesh, bool lock) {
        return [=](EventCursor& f) {
            CDovidViewFloating* floating = f.view.Floating();
            // The kind of transform changes how a side handle is shown: handle 3 gives
            // CursorSizeHorizontal in the plain transform and CursorSizeAll in the mesh.
            if (mesh)
                floating->BeginTransformMesh();
            else
                floating->BeginTransform();
            floating->meshLock = lock;
            // Cursor() reads the stored result of the last hit test, so writing it here replaces
            // moving the pointer over a handle.
            f.event->TransformInfo().lastResult = result;
            f.event->TransformInfo().handle = handle;
        };
    };
    RunCases({
        {"right side", at(0, 3, false, false), CursorSizeHorizontal},
        {"left side", at(0, 7, false, false), CursorSizeHorizontal},
        {"bottom side", at(0, 5, false, false), CursorSizeVertical},
        {"corner", at(0, 4, false, false), CursorSizeAll},
        {"inside", at(1, -1, false, false), CursorMove},
        {"outside", at(2, -1, false, false), CursorRotate},
        {"nothing", at(-1, -1, false, false), CursorForbidden},
        {"mesh side", at(0, 3, true, false), CursorSizeAll},
        {"locked mesh inside", at(1, -1, true, true), CursorForbidden},
    });
}

// The layer-select mode of the path tool follows its guard and the add and subtract chords.
TEST(EventCursor, PathLayerSelect)
{
    const CDovidEventCommands saved = CDovidEventCommands::Get();
    CDovidEventCommands table = saved;
    // Static, so the guard below can read it without a capture. It also outlives each case's
    // fixture, which makes the order of the rows matter: "refused" needs it still false and has to
    // come before the row that sets it.
    static bool allow = false;
    table.canPathLayerSelect = [](CDovidEvent*) { return allow; };
    CDovidEventCommands::Register(table);
    RunCases({
        {"refused", [](EventCursor& f) { f.Tool().SetPathLayerSelect(); }, CursorForbidden},
        {"new",
         [](EventCursor& f) {
             // Stays true for the add and subtract rows, which do not set it themselves and would
             // get the refusal if they ran earlier.
             allow = true;
             f.Tool().SetPathLayerSelect();
         },
         CursorLayer},
        {"add",
         [](EventCursor& f) {
             f.Tool().SetPathLayerSelect();
             f.Hold({EventCursor::kShift});
         },
         CursorLayerAdd},
        {"subtract",
         [](EventCursor& f) {
             f.Tool().SetPathLayerSelect();
             f.Hold({EventCursor::kControl});
         },
         CursorLayerSub},
    });
    CDovidEventCommands::Register(saved);
}

// With no layer at all there is nothing to show.
TEST(EventCursorEmpty, NoLayerGivesTheArrow)
{
    // The objects are declared in the order they depend on each other. The event holds pointers to
    // the view, the undo and the control, and locals are destroyed in reverse, so each of these
    // outlives it.
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView view{&e};
    CDovidUndo undo{&e};
    CDovidEvent event(&view, &undo, &param.control, nullptr);
    // With a layer present this tool gives CursorSpoit, so the arrow expected below differs from
    // the tool's usual cursor.
    param.tool.SetViewSpoit();
    EXPECT_EQ(event.Cursor(), CursorArrow);
}
