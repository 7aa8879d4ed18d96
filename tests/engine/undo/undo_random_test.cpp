// Seeded random sequences of edits, made through the commands as the application calls them, on a small
// document with a layer of every kind; then every step undone and redone one by one. Each undo must give
// back the document as it was before its step and each redo the document after it: pixels on and beyond
// the canvas, layer sizes and offsets, properties, order, folder tree, masks, selection and edit target.
//
// KV_UNDO_SEEDS sets how many seeds the CI test runs; the disabled test runs many more, from seed 1001 on
// (the soak.undo_random test runs it with ten thousand).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/select.h"
#include "engine/command/canvas_command.h"
#include "engine/command/layer_add.h"
#include "engine/command/layer_fill.h"
#include "engine/command/layer_flip.h"
#include "engine/command/layer_merge.h"
#include "engine/command/layer_move.h"
#include "engine/command/layer_order.h"
#include "engine/command/layer_property.h"
#include "engine/command/layer_transform.h"
#include "engine/document/layer_table.h"
#include "engine/fill/fill_gradient.h"
#include "engine/fill/fill_shape.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/select/select_command.h"
#include "engine/select/select_shape.h"
#include "engine/undo/undo_act.h"
#include "engine/view/view_floating.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/layer_tree.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk::test {
namespace {

// The random sequence's document: the input fixture's layers, each raster one painted, on a canvas cut
// to 200 x 150 so that the offset layers reach past it on every side.
struct RandomDoc : InputFixture
{
    // Every random choice of a sequence is drawn from this one generator, so an extra draw
    // anywhere shifts all the choices after it for that seed.
    std::mt19937 rng;
    // One line per Step, in order. RoundTrip adds a mark to lines that recorded nothing, and Trace
    // prints the list when a comparison fails.
    std::vector<std::string> trace;

    explicit RandomDoc(uint32_t seed) : rng(seed)
    {
        EXPECT_TRUE(EventCanvasResize(event, 4, 200, 150, false, nullptr));
        // Drops the canvas cut from the history, so that undoing everything ends at this prepared
        // document and not at the uncut fixture. The painting below goes straight into the pixels
        // and is no step either.
        undo.Clear();
        // The remainders spread the squares out: layer 3 is painted at (51, 33), layer 8 at (16,
        // 88).
        for (int i = 0; i < e.LayerCount(); ++i)
            Paint(e.LayerAt(i), int(i * 17) % 120, int(i * 11) % 90);
        if (CDovidLayerMask* m = Layer(L"32bit")->Mask()) FillRect(m->img, NRECT(30, 30, 60, 40), TBpp16(0));
        // An image object and a line on the vector layer, whose places the turns, moves and resamples
        // change.
        CImage32 pixels(9, 6);
        pixels.Fill(TBpp32::FromWord(0xFF3060A0));
        CDovidVector* image = Layer(L"vector")->Vector().List().Add();
        if (image->SetImg32(pixels, VectorImage)) image->rect = NRECT(41, 27, 9, 6);
        CDovidVector* line = Layer(L"vector")->Vector().List().Add();
        line->prop.type = VectorLine;
        line->points = {{12.5, 30.25}, {150.75, 101.5}};
        Layer(L"vector")->UpdateVectorBuffer();
        e.SetActive(Index(L"32bit"));
    }

    // Both ends are included and lo must not exceed hi, so a caller that draws a layer index needs
    // at least one layer. The standard leaves the distribution's algorithm to the library, and the
    // order in which a call's arguments are evaluated to the compiler, so a seed is sure to repeat
    // its sequence only with the same toolchain.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // Int gives 0 to 99, so Chance(30) holds for the thirty values 0 to 29; 0 would never hold and
    // 100 always would.
    bool Chance(int percent) { return Int(0, 99) < percent; }
    // The top byte stays 0xFF and only the lower 24 bits are random.
    TBpp32 Colour() { return TBpp32::FromWord(0xFF000000u | uint32_t(Int(0, 0xFFFFFF))); }

    // A square of colour on the layer's own pixels.
    static void Paint(CDovidLayer* l, int x, int y)
    {
        // In the layer's own coordinates; the layer's offset on the canvas is not taken into
        // account.
        const NRECT r(x, y, 40, 30);
        switch (l->Type()) {
        case kLayer64Bpp:
            FillRect(l->Img64(), r, TBpp64::FromWord(0xFFFF123456789ABCull));
            break;
        case kLayer32Bpp:
            // Adding x gives layers different colours. The constructor keeps x below 120, so the
            // sum stays in the lowest byte: x = 51 gives 0xC0102063, and the largest, 119, ends in
            // 0xA7.
            FillRect(l->Img32(), r, TBpp32::FromWord(0xC0102030u + uint32_t(x)));
            break;
        case kLayer16Bpp:
            FillRect(l->Img16(), r, TBpp16(40000));
            break;
        case kLayer8Bpp:
            FillRect(l->Img8(), r, TBpp8(200));
            break;
        case kLayer1Bpp:
            FillRect(l->Img1(), r, TBpp1(1));
            break;
        default:
            break;
        }
    }

    // Chooses what the next edit works on. About one time in seven two layers are selected
    // together; when the second draw hits the same layer, the single choice stands. None of this
    // is a step.
    void PickActive()
    {
        const int i = Int(0, e.LayerCount() - 1);
        e.SetActive(i);
        if (Chance(15) && e.LayerCount() > 1) {
            const int j = Int(0, e.LayerCount() - 1);
            if (j != i) e.SetActiveSelected({i, j});
        }
        // The copies are taken after the choice of layer and before the edit, because they hold
        // the pixels as they were: a stroke paints into the layer first and is recorded from them
        // afterwards.
        e.UpdateCopy();
        e.UpdateCopyLM();
        e.UpdateCopySelect();
    }

    // One kind of edit. run draws its own arguments, makes the edit and returns the text that
    // follows the name in the trace, either the arguments or a note that it was skipped.
    struct TOp
    {
        const char* name;
        std::function<std::string(RandomDoc&)> run;
    };
    // Only declared here: the table's lambdas use Args, which is defined after the class.
    static const std::vector<TOp>& Ops();

    // Makes one random edit and returns how many entries it added to the undo history. That can be
    // none, or more than one, and RoundTrip must undo and redo exactly that many to cross the
    // step.
    int Step()
    {
        PickActive();
        const std::vector<TOp>& ops = Ops();
        // Each entry is equally likely. Adding, removing or reordering entries in Ops changes what
        // every seed does, so an old failing seed replays only against the same table.
        const TOp& op = ops[size_t(Int(0, int(ops.size()) - 1))];
        // The difference of two counts is right only while the history drops no old entries, which
        // is one more reason for RoundTrip to keep them all.
        const int before = undo.Count();
        const std::string what = op.run(*this);
        // The index after @ is read once the edit is done, so after an edit that adds, removes or
        // moves layers it need not be the one PickActive chose.
        trace.push_back(std::string(op.name) + what + " @" + std::to_string(e.ActiveIndex()));
        return undo.Count() - before;
    }
};

// Writes the numbers as the trace shows them: {3, -4} becomes "(3,-4)".
std::string Args(std::initializer_list<int> v)
{
    std::string s = "(";
    // A length above 1 means that a number already follows the bracket, so the first one gets no
    // comma.
    for (int x : v)
        s += (s.size() > 1 ? "," : "") + std::to_string(x);
    return s + ")";
}

const std::vector<RandomDoc::TOp>& RandomDoc::Ops()
{
    // Built once and shared by all documents. The lambdas capture nothing and work only on the
    // document passed in, so nothing is carried from one seed to the next through them.
    static const std::vector<TOp> ops = {
        {"FillRect",
         [](RandomDoc& d) {
             // The rectangle can cross any edge of the canvas or miss it: x = -60 with w = 5 ends
             // at -55. An edit that then records nothing is allowed as long as it changes nothing.
             const int x = d.Int(-60, 220), y = d.Int(-60, 170), w = d.Int(5, 120), h = d.Int(5, 90);
             EventFillRect(d.event, x, y, w, h, 0, 0, d.Colour(), uint8_t(d.Int(60, 255)));
             return Args({x, y, w, h});
         }},
        {"Stroke",
         [](RandomDoc& d) {
             CDovidLayer* l = d.e.ActiveLayer();
             // The pixels are written directly below, without a command in between that could
             // refuse, so unsuitable layers are turned away before anything is touched.
             if (!l || l->HiddenOrLocked() || !l->OpLayer() || l->IsFolder())
                 return std::string(" (skipped)");
             // A layer may be narrower or lower than the largest stroke box.
             const int lw = std::max(1, l->Width()), lh = std::max(1, l->Height());
             // The rectangle always lies within the layer. At a width of 200, x is at most 160 and
             // the width at most 40, ending at 200 or before; at a width of 3, x is 0 and the
             // width exactly 3. The inner std::min keeps the lower bound from passing the upper
             // one.
             const NRECT r(d.Int(0, std::max(0, lw - 40)), d.Int(0, std::max(0, lh - 30)),
                           d.Int(std::min(5, lw), std::min(40, lw)),
                           d.Int(std::min(5, lh), std::min(30, lh)));
             // The stroke engine's pixels: painted into the layer, its rectangle and dirty tiles, then the
             // commit records the step from the edit copy that PickActive made.
             switch (l->Type()) {
             case kLayer64Bpp:
                 FillRect(l->Img64(), r, TBpp64::FromWord(0xFFFF0000FFFF0000ull));
                 break;
             // A pen layer's strokes are objects that the pen tool records; pixels alone are not one.
             case kLayer32Bpp:
                 FillRect(l->Img32(), r, d.Colour());
                 break;
             case kLayer16Bpp:
                 FillRect(l->Img16(), r, TBpp16(uint16_t(d.Int(1, 65535))));
                 break;
             case kLayer8Bpp:
                 FillRect(l->Img8(), r, TBpp8(uint8_t(d.Int(1, 255))));
                 break;
             case kLayer1Bpp:
                 FillRect(l->Img1(), r, TBpp1(1));
                 break;
             default:
                 return std::string(" (skipped)");
             }
             // The driver never opened this stroke, so its points, rectangle, dirty tiles and
             // active flag are filled in by hand; all of them must be in place before Close.
             d.Stroke().points = {CStrokePoint(r.x, r.y, 1), CStrokePoint(r.Right(), r.Bottom(), 1)};
             d.Control().BrushEngine()->StrokeRect() = r;
             CDirtyRect& dirty = d.Control().BrushEngine()->StrokeDirty();
             // Fitted to this layer before the rectangle is added, as the layer of the previous
             // stroke may have had another size.
             dirty.Resize(l->Width(), l->Height(), 128, true);
             dirty.Add(&r);
             d.Driver().active = true;
             d.Driver().SetForceBrushFade(false);
             // Close is given the end point with the layer's offset added, unlike the stroke's
             // points above: a right edge of 60 on a layer at offset -20 is passed as 40.
             d.Driver().Close(CStrokePoint(r.Right() + l->OfsX(), r.Bottom() + l->OfsY(), 1));
             return Args({r.x, r.y, r.width, r.height});
         }},
        {"LayerFill",
         [](RandomDoc& d) {
             EventLayerFill(d.event, d.Colour());
             return std::string();
         }},
        {"LayerClear",
         [](RandomDoc& d) {
             EventLayerClear(d.event);
             return std::string();
         }},
        {"LayerAdd",
         [](RandomDoc& d) {
             static const TLayerAddType kinds[] = {LayerAddFolder, LayerAdd1,  LayerAdd8,
                                                   LayerAdd32,     LayerAdd64, LayerAddVector};
             // The upper bound is the last index of kinds and must follow it when a kind is added.
             const int k = d.Int(0, 5);
             EventLayerAdd(d.event, kinds[k], d.Chance(30));
             return Args({int(kinds[k])});
         }},
        {"LayerAddFolderAbove",
         [](RandomDoc& d) {
             EventLayerAddFolderAbove(d.event, d.Chance(50));
             return std::string();
         }},
        {"LayerRemove",
         [](RandomDoc& d) {
             // Not tried with two layers or fewer, because the other edits draw a layer index and
             // need something left to work on.
             if (d.e.LayerCount() > 2) EventLayerRemove(d.event);
             return std::string();
         }},
        {"LayerDuplicate",
         [](RandomDoc& d) {
             EventLayerDuplicate(d.event);
             return std::string();
         }},
        {"LayerInsert",
         [](RandomDoc& d) {
             // The upper bound is the layer count itself, one past the last index, so that the
             // place after the last layer is drawn too.
             const int to = d.Int(0, d.e.LayerCount());
             const int from = d.e.ActiveIndex();
             // Stays -1 unless the layer drawn is a folder, and is then that folder's ID, not its
             // index. The folder may be the moved layer itself or lie inside it; RoundTrip's check
             // of the folder tree covers what comes of such requests.
             int parent = -1;
             if (d.Chance(40)) {
                 const CDovidLayer* l = d.e.LayerAt(d.Int(0, d.e.LayerCount() - 1));
                 if (l->IsFolder()) parent = l->ID();
             }
             EventLayerInsert(d.event, to, from, parent);
             return Args({to, from, parent});
         }},
        {"LayerMergeDown",
         [](RandomDoc& d) {
             EventLayerMergeDown(d.event);
             return std::string();
         }},
        {"LayerAlpha",
         [](RandomDoc& d) {
             const int a = d.Int(0, 100);
             EventLayerAlpha(d.event, a);
             return Args({a});
         }},
        {"LayerVisible",
         [](RandomDoc& d) {
             EventLayerVisible(d.event);
             return std::string();
         }},
        {"LayerAddLM",
         [](RandomDoc& d) {
             EventLayerAddLM(d.event);
             return std::string();
         }},
        {"LayerRemoveLM",
         [](RandomDoc& d) {
             EventLayerRemoveLM(d.event);
             return std::string();
         }},
        {"LayerEnableLM",
         [](RandomDoc& d) {
             EventLayerEnableLM(d.event);
             return std::string();
         }},
        {"LayerOp",
         [](RandomDoc& d) {
             // Asked for whether or not the active layer has a mask.
             const bool mask = d.Chance(60);
             EventLayerOp(d.event, d.e.ActiveIndex(),
                          mask ? CDovidLayerProp::kOpMask : CDovidLayerProp::kOpLayer, "Layer Op");
             return Args({int(mask)});
         }},
        {"CanvasResize",
         [](RandomDoc& d) {
             // The sizes lie on both sides of the starting 200 x 150, so the canvas grows as well
             // as shrinks, and width and height can go opposite ways.
             const int anchor = d.Int(0, 8), w = d.Int(120, 280), h = d.Int(90, 220);
             const bool crop = d.Chance(30);
             EventCanvasResize(d.event, anchor, w, h, crop, nullptr);
             return Args({anchor, w, h, int(crop)});
         }},
        {"CanvasResizeRect",
         [](RandomDoc& d) {
             // A negative x or y puts the new canvas's corner outside the old one, to the left or
             // above.
             const NRECT r(d.Int(-70, 70), d.Int(-70, 70), d.Int(100, 260), d.Int(80, 200));
             EventCanvasResize(d.event, r, false, nullptr);
             return Args({r.x, r.y, r.width, r.height});
         }},
        {"Trim",
         [](RandomDoc& d) {
             EventTrim(d.event, d.Chance(50), nullptr);
             return std::string();
         }},
        {"Rotate",
         [](RandomDoc& d) {
             const int k = d.Int(0, 4);
             EventRotate(d.event, TCanvasRotateType(k), nullptr);
             return Args({k});
         }},
        {"SelectAll",
         [](RandomDoc& d) {
             EventSelectAll(d.event);
             return std::string();
         }},
        {"SelectRect",
         [](RandomDoc& d) {
             const int x = d.Int(-20, 180), y = d.Int(-20, 130), w = d.Int(10, 100), h = d.Int(10, 80);
             EventSelectRect(d.event, x, y, w, h, 0, 0, TSelectOp(d.Int(0, 2)));
             return Args({x, y, w, h});
         }},
        {"SelectInverse",
         [](RandomDoc& d) {
             EventSelectInverse(d.event);
             return std::string();
         }},
        {"SelectDeselect",
         [](RandomDoc& d) {
             EventSelectDeselect(d.event);
             return std::string();
         }},
        {"SelectMove",
         [](RandomDoc& d) {
             const int dx = d.Int(-50, 50), dy = d.Int(-50, 50);
             EventSelectMove(d.event, dx, dy);
             return Args({dx, dy});
         }},
        {"LayerMoveOffset",
         [](RandomDoc& d) {
             // Two such moves one after the other can carry a layer 300 pixels, right off the
             // starting canvas; its pixels must still come back.
             const int dx = d.Int(-150, 150), dy = d.Int(-150, 150);
             EventLayerMoveOffset(d.event, dx, dy);
             return Args({dx, dy});
         }},
        {"LayerMoveAlign",
         [](RandomDoc& d) {
             const int k = d.Int(0, 8);
             EventLayerMoveAlign(d.event, k);
             return Args({k});
         }},
        {"LayerMirror",
         [](RandomDoc& d) {
             if (d.Chance(50))
                 EventLayerMirror(d.event);
             else
                 EventLayerUpsideDown(d.event);
             return std::string();
         }},
        {"LayerMergeSelected",
         [](RandomDoc& d) {
             EventLayerMergeSelected(d.event);
             return std::string();
         }},
        {"LayerMergeFolder",
         [](RandomDoc& d) {
             EventLayerMergeFolder(d.event);
             return std::string();
         }},
        {"LayerMergeAll",
         [](RandomDoc& d) {
             // Rarely: it leaves little for the steps after it.
             if (!d.Chance(15)) return std::string(" (skipped)");
             const CLayerMergeInfo info{d.Chance(60), d.Chance(50), d.Chance(30)};
             EventLayerMergeAll(d.event, &info);
             return Args({int(info.Hidden), int(info.Text), int(info.BG)});
         }},
        {"FolderOpen",
         [](RandomDoc& d) {
             // Opening or closing a folder is no step, but decides where the next added layer goes.
             CDovidLayer* l = d.e.LayerAt(d.Int(0, d.e.LayerCount() - 1));
             if (l->IsFolder()) l->SetOpenFolder(!l->OpenFolder());
             return std::string();
         }},
        {"CanvasResample",
         [](RandomDoc& d) {
             // Width and height are drawn separately, so the proportions usually change as well.
             const int w = d.Int(80, 300), h = d.Int(60, 240), type = d.Int(0, 1);
             EventCanvasResample(d.event, w, h, d.e.Dpi(), TResampleType(type), nullptr);
             return Args({w, h, type});
         }},
        {"Gradient",
         [](RandomDoc& d) {
             // These settings stay in the control after the step; each gradient sets all of them
             // anew.
             d.Control().gradType = d.Chance(50) ? GradLinear : GradRadial;
             d.Control().gradSpread = TGradSpread(d.Int(0, 2));
             d.Control().gradOption = d.Int(0, 2);
             d.Control().SetColor(d.Colour());
             const double x1 = d.Int(-20, 220) + 0.25, y1 = d.Int(-20, 170) + 0.5;
             // The 0.75 keeps the two ends apart: y2 - y1 is a whole number plus 0.75, at the
             // closest -0.25, even when x2 equals x1.
             const double x2 = x1 + d.Int(-90, 90), y2 = y1 + d.Int(-90, 90) + 0.75;
             EventFillGrad(d.event, x1, y1, x2, y2, nullptr);
             // The trace shows the ends cut towards zero, so -19.75 appears as -19 and the
             // fractions must be added back when reading it.
             return Args({int(x1), int(y1), int(x2), int(y2)});
         }},
        {"FreeTransform",
         [](RandomDoc& d) {
             CDovidViewFloating& f = *d.view.Floating();
             f.BeginTransformFree();
             // Nothing was lifted for the transform, so there are no corners to move and nothing
             // to commit.
             if (!f.Active()) return std::string(" (skipped)");
             for (int i = 0; i < 4; ++i) {
                 // Each corner moves on its own from where it stands, so the shape may become any
                 // quadrilateral, even one that crosses itself.
                 f.FreeV(i).x += d.Int(-25, 25);
                 f.FreeV(i).y += d.Int(-25, 25);
             }
             const int filter = d.Int(0, 2);
             EventLayerTransform(d.event, filter, d.Chance(50));
             return Args({filter});
         }},
        {"MeshTransform",
         [](RandomDoc& d) {
             CDovidViewFloating& f = *d.view.Floating();
             f.BeginTransformMesh();
             if (!f.Active()) return std::string(" (skipped)");
             // The mesh's size is asked for rather than assumed. About two points in five are
             // moved, and it may happen that none is.
             for (int j = 0; j < f.MeshRows(); ++j)
                 for (int i = 0; i < f.MeshColumns(); ++i)
                     if (d.Chance(40)) {
                         f.Mesh(i, j).x += d.Int(-15, 15);
                         f.Mesh(i, j).y += d.Int(-15, 15);
                     }
             if (d.Chance(50)) f.MoveOffset(d.Int(-30, 30), d.Int(-30, 30));
             const int filter = d.Int(0, 2);
             EventLayerTransform(d.event, filter, d.Chance(50));
             return Args({filter});
         }},
        {"LayerRotateDeg",
         [](RandomDoc& d) {
             const int a = d.Int(-180, 180);
             EventLayerRotateDeg(d.event, a, d.Chance(50), nullptr);
             return Args({a});
         }},
    };
    return ops;
}

// Takes one entry of the history back (direction 0) or makes it again (direction 1).
void Apply(RandomDoc& d, int direction)
{
    int type = -1;
    // Starts as kNothing, so a call that finds nothing to apply and leaves the status alone fails
    // the check below.
    CDovidUndoAct::TStatus status = CDovidUndoAct::kNothing;
    CDovidUndoAct::UndoRedo(direction, &d.e, &d.undoView, &d.undo, type, &status);
    EXPECT_EQ(status, CDovidUndoAct::kApplied);
}

std::string Trace(const RandomDoc& d)
{
    std::string s;
    for (const std::string& t : d.trace)
        s += "\n  " + t;
    return s;
}

// One seed: steps edits, then all undone and all redone, each compared with the state it must give.
// False at the first mismatch, which the failure message describes.
bool RoundTrip(uint32_t seed, int steps)
{
    // Every step must stay in the history, so that undoing all of them reaches the start.
    const TKeepEveryUndoStep keep;
    // Made after keep and so destroyed before it: the history is kept whole for the document's
    // entire life.
    RandomDoc d(seed);
    // states[k] is the document before recorded step k and states[k + 1] the one after it, so
    // there is always one state more than there are entries in pushed.
    std::vector<std::string> states{UndoState(d.e)};
    // History entries per recorded step. Edits that record nothing have no place here, so the step
    // numbers in the undo and redo messages count recorded steps only: if the second edit did
    // nothing, "undo of step 1" means the third line of the trace.
    std::vector<int> pushed;
    for (int k = 0; k < steps; ++k) {
        const int n = d.Step();
        const std::string now = UndoState(d.e);
        // Looked at before the count, so a broken tree is reported even when the edit recorded
        // nothing.
        if (!d.e.LayerTable().CheckLayerRelation()) {
            ADD_FAILURE() << "seed " << seed << " folder tree broken by step " << k << Trace(d);
            return false;
        }
        if (n <= 0) {
            // An edit that records nothing must change nothing.
            EXPECT_EQ(now, states.back()) << "seed " << seed << " unrecorded change" << Trace(d);
            // EXPECT_EQ reports but does not leave the function, hence the second comparison.
            // PickActive and FolderOpen change the document without a step, so this holds only
            // while UndoState leaves out the active layer and the open folders.
            if (now != states.back()) return false;
            d.trace.back() += " (nothing)";
            continue;
        }
        pushed.push_back(n);
        states.push_back(now);
    }
    // The index is signed so that the loop can end below 0; with nothing recorded it starts at -1
    // and does not run.
    for (int k = int(pushed.size()) - 1; k >= 0; --k) {
        // An edit with several entries is compared only once all of them are undone, as no state
        // was taken between them.
        for (int n = 0; n < pushed[size_t(k)]; ++n)
            Apply(d, 0);
        const std::string got = UndoState(d.e);
        EXPECT_EQ(got, states[size_t(k)]) << "seed " << seed << " undo of step " << k << Trace(d);
        if (got != states[size_t(k)]) return false;
        if (!d.e.LayerTable().CheckLayerRelation()) {
            ADD_FAILURE() << "seed " << seed << " folder tree broken by the undo of step " << k << Trace(d);
            return false;
        }
    }
    // Starts from the fully undone document. Nothing may be recorded between the two loops, since
    // a new edit would normally discard the entries waiting to be redone.
    for (size_t k = 0; k < pushed.size(); ++k) {
        for (int n = 0; n < pushed[k]; ++n)
            Apply(d, 1);
        const std::string got = UndoState(d.e);
        EXPECT_EQ(got, states[k + 1]) << "seed " << seed << " redo of step " << k << Trace(d);
        if (got != states[k + 1]) return false;
        if (!d.e.LayerTable().CheckLayerRelation()) {
            ADD_FAILURE() << "seed " << seed << " folder tree broken by the redo of step " << k << Trace(d);
            return false;
        }
    }
    return true;
}

// Edits per seed. A failing seed has to be replayed with the same number to reach the same end.
constexpr int kSteps = 16;

// An unset variable, text that is no number, zero and negative values all give the fallback.
int SeedCount(int fallback)
{
    const char* v = std::getenv("KV_UNDO_SEEDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

TEST(UndoRandomRoundTrip, EveryStepComesBackBitForBit)
{
    // KV_UNDO_SEED replays one seed alone, as a failure names it.
    if (const char* one = std::getenv("KV_UNDO_SEED")) {
        // The result can be ignored: a mismatch has already been reported as a test failure inside
        // RoundTrip.
        RoundTrip(uint32_t(std::atoi(one)), kSteps);
        return;
    }
    const int seeds = SeedCount(12);
    // Seeds 1 to 12 by default. The loop stops at the first failing seed, so its trace is not
    // buried under others.
    for (int s = 1; s <= seeds; ++s)
        if (!RoundTrip(uint32_t(s), kSteps)) break;
}

// GoogleTest passes over names that begin with DISABLED_ unless it is told to run disabled tests
// too.
TEST(UndoRandomRoundTrip, DISABLED_ManySeeds)
{
    // KV_UNDO_FIRST moves the start, so that a long run can be shared out over several processes.
    const char* from = std::getenv("KV_UNDO_FIRST");
    // With KV_UNDO_SEEDS at 1000, a process started at 2001 covers 2001 to 3000 and the next one
    // should start at 3001. Unset, zero or unreadable values give 1001.
    const int first = from && std::atoi(from) > 0 ? std::atoi(from) : 1001;
    const int seeds = SeedCount(1000);
    for (int s = 0; s < seeds; ++s) {
        if (!RoundTrip(uint32_t(first + s), kSteps)) break;
        // Reached only when the seed has passed. The first report comes at s = 249 and reads
        // "seeds 1001 to 1250 passed".
        if ((s + 1) % 250 == 0) {
            std::printf("seeds %d to %d passed\n", first, first + s);
            // Output to a file or pipe is usually buffered, and without this the progress of a
            // long run would show only late.
            std::fflush(stdout);
        }
    }
}

} // namespace
} // namespace vesk::test
