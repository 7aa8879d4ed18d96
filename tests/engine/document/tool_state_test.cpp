/*
 * Checks CDovidTool, which holds the current tool kind and a mode remembered for several kinds,
 * and answers which features apply to that state. One test compares the capability queries with a
 * rule table over a grid of kinds, modes and brush shapes. The others cover how modes survive
 * switching tools, and how a tool picks between the shared brush and shape symmetries. Those
 * symmetries and the eyedropper switch are static state that outlives a test, so the test that
 * changes them puts them back at its end.
 */
#include "engine/document/tool_state.h"

#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "engine/stroke/symmetry.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using namespace vesk;

namespace {

// These values are compared directly with CDovidTool::kind, so they must keep the same numbers.
// Kinds 2 and 10 have no letter and appear as plain numbers in the table.
enum { B = 0, F = 1, P = 3, D = 4, S = 5, M = 6, V = 7, T = 8, G = 9 };

// One line of a capability table: the kind, the modes of that kind (empty: any) and the brush shape modes
// (empty: any; needsControl: only when a control is given).
struct Rule
{
    int kind;
    std::vector<int> modes;
    std::vector<int> shapes;
    // Rows that give only three values leave this false.
    bool needsControl = false;
};

// An empty set matches any value, so a row cannot use an empty list to mean "no mode".
bool Has(const std::vector<int>& set, int v)
{
    if (set.empty()) return true;
    for (int s : set)
        if (s == v) return true;
    return false;
}

struct Capability
{
    const char* name;
    // Queries that do not depend on the brush shape simply ignore the control argument.
    std::function<bool(const CDovidTool&, const CDovidControl*)> get;
    // One matching rule is enough for true. A kind without a rule is expected to give false.
    std::vector<Rule> rules;
};

} // namespace

TEST(DovidTool, CapabilityMatrix)
{
    const std::vector<int> any;
    // When a mode or kind is added to CDovidTool, the affected rows here and the loop bounds below
    // have to change together.
    const std::vector<Capability> caps = {
        {"UIPolygon",
         [](auto& t, auto* c) { return t.UIPolygon(c); },
         {{B, any, {2, 3}}, {F, {3, 4, 5, 7}, any}, {S, {3}, any}}},
        {"UICurve", [](auto& t, auto* c) { return t.UICurve(c); }, {{B, any, {7, 8}}}},
        {"UIRect",
         [](auto& t, auto*) { return t.UIRect(); },
         {{F, {0, 1, 2, 8, 9}, any}, {S, {0, 1, 2}, any}}},
        {"UIShiftSnap",
         [](auto& t, auto* c) { return t.UIShiftSnap(c); },
         {{G, any, any}, {D, any, any}, {V, {5}, any}, {B, any, {1}}}},
        {"TypeEdit",
         [](auto& t, auto*) { return t.TypeEdit(); },
         {{B, any, any}, {F, any, any}, {P, any, any}, {M, any, any}, {T, any, any}, {G, any, any}}},
        {"TypeBrush", [](auto& t, auto*) { return t.TypeBrush(); }, {{B, {0, 1, 3, 4}, any}, {S, {6}, any}}},
        {"TypeBrushScript",
         [](auto& t, auto*) { return t.TypeBrushScript(); },
         {{B, {0}, any}, {S, {6}, any}}},
        {"TypeBrushSize",
         [](auto& t, auto*) { return t.TypeBrushSize(); },
         {{B, {0, 1, 3, 4}, any}, {S, {6}, any}}},
        {"TypeSpoitable",
         [](auto& t, auto*) { return t.TypeSpoitable(); },
         {{B, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}, any},
          {F, any, any},
          {2, any, any},
          {P, any, any},
          {D, any, any},
          {S, any, any},
          {M, any, any},
          {V, any, any},
          {T, any, any},
          {G, any, any},
          {10, any, any}}},
        {"TypeBrushSymmetry(false)",
         [](auto& t, auto*) { return t.TypeBrushSymmetry(false); },
         {{B, any, any}}},
        {"TypeBrushSymmetry(true)",
         [](auto& t, auto*) { return t.TypeBrushSymmetry(true); },
         {{B, any, any}, {P, any, any}, {M, any, any}}},
        {"TypeShapeSymmetry",
         [](auto& t, auto*) { return t.TypeShapeSymmetry(); },
         {{F, {0, 1, 2, 3, 4, 5, 7, 8}, any}}},
        {"TypeStabilizer",
         [](auto& t, auto*) { return t.TypeStabilizer(); },
         {{B, {0, 1, 3, 4}, any}, {F, {10}, any}, {S, {4, 6}, any}}},
        {"TypePixelSnap",
         [](auto& t, auto*) { return t.TypePixelSnap(); },
         {{F, {0, 1, 2, 3, 4, 5, 7, 8, 9}, any}, {S, {0, 1, 3}, any}}},
        {"BrushSnappable", [](auto& t, auto*) { return t.BrushSnappable(); }, {{B, any, any}, {S, {6}, any}}},
        {"ShapeSnappable",
         [](auto& t, auto*) { return t.ShapeSnappable(); },
         {{F, any, any},
          {P, any, any},
          {D, any, any},
          {M, any, any},
          {T, any, any},
          {G, any, any},
          {S, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11}, any}}},
        {"TypeRound",
         [](auto& t, auto* c) { return t.TypeRound(c); },
         {{F, {0, 2, 3}, any}, {S, {0, 2, 3}, any}, {B, {0, 1}, {4, 6}}}},
        {"TypeCenter",
         [](auto& t, auto* c) { return t.TypeCenter(c); },
         {{B, any, {4, 5, 6}, true}, {S, {0, 1, 2}, any}, {F, {0, 1, 2, 8, 9}, any}}},
        {"TypeAspect",
         [](auto& t, auto*) { return t.TypeAspect(); },
         {{S, {0, 1, 2}, any}, {F, {0, 1, 2, 8, 9}, any}}},
    };
    CDovidControl control;
    // The grid is 11 kinds x 12 modes x 10 shape settings, 1,320 states, and the full table is
    // checked in each.
    for (int kind = 0; kind <= 10; ++kind)
        for (int mode = 0; mode <= 11; ++mode)
            for (int shape = -1; shape <= 8; ++shape) { // -1: no control
                // A new tool each time, so no mode remembered from an earlier step can affect the
                // result.
                CDovidTool t;
                t.kind = kind;
                // The kind has to be set first, because SetMode stores the mode under the current
                // kind.
                t.SetMode(mode);
                control.brushShape = shape;
                const CDovidControl* c = shape < 0 ? nullptr : &control;
                // Without a control the brush shape counts as 0, so a rule listing shapes 4 and 6
                // does not match then.
                const int s = shape < 0 ? 0 : shape;
                for (const Capability& cap : caps) {
                    bool want = false;
                    for (const Rule& r : cap.rules)
                        want = want || (r.kind == kind && Has(r.modes, t.GetMode(kind)) && Has(r.shapes, s) &&
                                        (!r.needsControl || c));
                    ASSERT_EQ(cap.get(t, c), want)
                        << cap.name << " kind " << kind << " mode " << mode << " shape " << shape;
                }
            }
}

TEST(DovidTool, ModesAreRememberedPerKind)
{
    CDovidTool t;
    EXPECT_TRUE(t.IsBrushPen());
    EXPECT_TRUE(t.TypeBrushScript());
    // The pointer is to the shared static itself, not to a copy held by the tool.
    EXPECT_EQ(t.GetSymmetryPtr(false), &CDovidControl::g_symmBrush);

    t.SetFillBucket();
    t.SetSelectLasso();
    EXPECT_EQ(t.kind, 5);
    EXPECT_TRUE(t.IsSelectLasso());
    // Switching to the lasso leaves the bucket, mode 6, remembered under kind 1. The check on kind
    // 5 below shows the same in the other direction.
    EXPECT_EQ(t.GetMode(1), 6);
    t.SetFillRect();
    EXPECT_TRUE(t.IsFillRect());
    EXPECT_EQ(t.GetMode(5), 4);

    t.SetDiv();
    t.SetMode(3);
    // These kinds remember no mode, and numbers outside the range, such as -1, also give 0.
    for (int k : {4, 2, 11, -1})
        EXPECT_EQ(t.GetMode(k), 0) << k;
    // Still 0 from SetFillRect, so SetMode(3) did not spill into kind 1.
    EXPECT_EQ(t.GetMode(1), 0);

    t.SetPathLayerSelect();
    t.SetGrad();
    // SetPath returns to the path mode last used, even after a visit to another tool.
    t.SetPath();
    EXPECT_TRUE(t.IsPathLayerSelect());
    t.SetPathVertex();
    EXPECT_TRUE(t.IsPathVertex());

    t.SetRot();
    EXPECT_TRUE(t.IsMoveRot());
    t.SetViewZoomOut();
    EXPECT_TRUE(t.IsViewZoomOut());
    // Unlike SetPath, SetMove does not restore the last mode: after SetRot it still ends in plain
    // move.
    t.SetMove();
    EXPECT_TRUE(t.IsMoveMove());
    EXPECT_EQ(t.GetMode(7), 4);

    CDovidTool u;
    u.selectOp = 2;
    u.reserved = 9;
    // Copy takes the kind along with the other fields, so t leaves the move tool for the default
    // brush pen of u.
    t.Copy(&u);
    EXPECT_EQ(t.selectOp, 2);
    EXPECT_EQ(t.reserved, 9);
    EXPECT_TRUE(t.IsBrushPen());

    // Setters name their kind.
    struct Case
    {
        // Each row pairs a setter with the query that must be true right after it, called through
        // member pointers.
        void (CDovidTool::*set)();
        bool (CDovidTool::*is)() const;
    };
    const Case cases[] = {
        {&CDovidTool::SetBrushEraser, &CDovidTool::IsBrushEraser},
        {&CDovidTool::SetBrushDot, &CDovidTool::IsBrushDot},
        {&CDovidTool::SetBrushStamp, &CDovidTool::IsBrushStamp},
        {&CDovidTool::SetBrushLiquify, &CDovidTool::IsBrushLiquify},
        {&CDovidTool::SetFillEllipse, &CDovidTool::IsFillEllipse},
        {&CDovidTool::SetFillSuperEllipse, &CDovidTool::IsFillSuperEllipse},
        {&CDovidTool::SetFillPolygon, &CDovidTool::IsFillPolygon},
        {&CDovidTool::SetFillLine, &CDovidTool::IsFillLine},
        {&CDovidTool::SetFillSingleLine, &CDovidTool::IsFillSingleLine},
        {&CDovidTool::SetFillFrame, &CDovidTool::IsFillFrame},
        {&CDovidTool::SetFillFrameRect, &CDovidTool::IsFillFrameRect},
        {&CDovidTool::SetFillFrameEllipse, &CDovidTool::IsFillFrameEllipse},
        {&CDovidTool::SetFillLasso, &CDovidTool::IsFillLasso},
        {&CDovidTool::SetSelectRect, &CDovidTool::IsSelectRect},
        {&CDovidTool::SetSelectEllipse, &CDovidTool::IsSelectEllipse},
        {&CDovidTool::SetSelectSuperEllipse, &CDovidTool::IsSelectSuperEllipse},
        {&CDovidTool::SetSelectPolygon, &CDovidTool::IsSelectPolygon},
        {&CDovidTool::SetSelectWand, &CDovidTool::IsSelectWand},
        {&CDovidTool::SetSelectPen, &CDovidTool::IsSelectPen},
        {&CDovidTool::SetViewMove, &CDovidTool::IsViewMove},
        {&CDovidTool::SetViewRot, &CDovidTool::IsViewRot},
        {&CDovidTool::SetViewSpoit, &CDovidTool::IsViewSpoit},
        {&CDovidTool::SetViewZoomIn, &CDovidTool::IsViewZoomIn},
        {&CDovidTool::SetViewRuler, &CDovidTool::IsViewRuler},
        {&CDovidTool::SetText, &CDovidTool::IsText},
        {&CDovidTool::SetAlign, &CDovidTool::IsAlign},
    };
    for (const Case& c : cases) {
        // A new tool per row, so a query cannot pass on state left by an earlier setter.
        CDovidTool x;
        (x.*c.set)();
        EXPECT_TRUE((x.*c.is)());
    }
    CDovidTool p;
    p.pathMode = 2;
    // SetPath keeps a pathMode that was written directly. The later writes need no further call,
    // as the queries read the field as it stands.
    p.SetPath();
    EXPECT_TRUE(p.IsPathAdd());
    p.pathMode = 3;
    EXPECT_TRUE(p.IsPathDelete());
    p.pathMode = 4;
    EXPECT_TRUE(p.IsPathPick());
}

TEST(DovidTool, SymmetryChoiceAndEyedropperSwitch)
{
    CDovidBrushSymmetry line;
    line.SetType(CDovidBrushSymmetry::TypeLineValue);
    CDovidBrushSymmetry tiles;
    tiles.SetType(CDovidBrushSymmetry::TypeTileValue);
    // Brush and shape get different types, so the type that comes back tells which of the two was
    // chosen.
    CDovidControl::SetSymmBrush(line);
    CDovidControl::SetSymmShape(tiles);

    CDovidTool t;
    t.SetBrushDot();
    EXPECT_TRUE(t.GetSymmetry(false).TypeLine());
    t.SetMove();
    EXPECT_TRUE(t.GetSymmetry(false).TypeNone());
    // With no symmetry the pointer form gives null, while GetSymmetry gives a value whose type is
    // none.
    EXPECT_EQ(t.GetSymmetryPtr(false), nullptr);
    // The argument matters for the move tool: true gives it the brush symmetry, false gives none.
    EXPECT_TRUE(t.GetSymmetry(true).TypeLine());
    t.SetFillFrameRect();
    EXPECT_TRUE(t.GetSymmetry(true).TypeTile());
    EXPECT_EQ(t.GetSymmetryPtr(true), &CDovidControl::g_symmShape);
    // The bucket has no symmetry even with true, in line with mode 6 being absent from the
    // TypeShapeSymmetry rule.
    t.SetFillBucket();
    EXPECT_TRUE(t.GetSymmetry(true).TypeNone());

    // Copies on another thread while the UI thread keeps writing.
    t.SetBrushPen();
    // The tool itself must not change while this thread runs, since it is captured by reference;
    // only the shared brush symmetry is being written.
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            const CDovidBrushSymmetry s = t.GetSymmetry(false);
            // The writer alternates between line and rotate, starting from line, so a copy of any
            // other type means a read got mixed up with a write.
            EXPECT_TRUE(s.TypeLine() || s.TypeRotate());
        }
    });
    CDovidBrushSymmetry rot;
    rot.SetType(CDovidBrushSymmetry::TypeRotateValue);
    for (int i = 0; i < 2000; ++i)
        CDovidControl::SetSymmBrush(i % 2 ? rot : line);
    // The join must come before the resets below: a reader still running would see the default
    // type, which is neither line nor rotate, and fail.
    reader.join();
    CDovidControl::SetSymmBrush(CDovidBrushSymmetry());
    CDovidControl::SetSymmShape(CDovidBrushSymmetry());

    t.SetSelectRect();
    EXPECT_TRUE(t.TypeSpoitable());
    // This static switch turns the eyedropper off for the selection tool but not for the brush
    // pen.
    CDovid::SetSelectSubAlt(true);
    EXPECT_FALSE(t.TypeSpoitable());
    t.SetBrushPen();
    EXPECT_TRUE(t.TypeSpoitable());
    // The switch has to go back to false, because CapabilityMatrix expects TypeSpoitable to be
    // true for every selection mode.
    CDovid::SetSelectSubAlt(false);
}
