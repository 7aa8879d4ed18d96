/*
 * Answers what the current tool can do by checking its kind and, where it matters, its mode or the
 * control's brush shape against lists of raw numbers. A mode field keeps its value while another
 * kind is chosen, so a mode test without its kind test would react to a tool that is not active.
 * Renumbering a mode means going through the lists here as well. Symmetry is not part of the tool:
 * it is looked up in two shared static records.
 */
#include "engine/document/tool_state.h"

#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "engine/stroke/symmetry.h"

#include <initializer_list>

namespace vesk {

namespace {

bool In(int v, std::initializer_list<int> set)
{
    for (int s : set)
        if (v == s) return true;
    return false;
}

int ShapeOf(const CDovidControl* control)
{
    return control ? control->brushShape : 0;
}

} // namespace

// Kinds without modes, and unknown ones, give null. SetMode then does nothing and GetMode returns
// 0, so a 0 from GetMode can mean either the first mode or no modes.
int* CDovidTool::ModeOf(int k)
{
    switch (k) {
    case KindBrush:
        return &brushMode;
    case KindFill:
        return &fillMode;
    case KindPath:
        return &pathMode;
    case KindSelect:
        return &selectMode;
    case KindMove:
        return &moveMode;
    case KindView:
        return &viewMode;
    default:
        return nullptr;
    }
}

void CDovidTool::SetMode(int mode)
{
    if (int* m = ModeOf(kind)) *m = mode;
}

int CDovidTool::GetMode(int k) const
{
    const int* m = const_cast<CDovidTool*>(this)->ModeOf(k);
    return m ? *m : 0;
}

bool CDovidTool::UIPolygon(const CDovidControl* control) const
{
    // The brush part ignores brushMode: shape 2 or 3 counts for the eraser as much as for the pen.
    return (IsBrush() && In(ShapeOf(control), {2, 3})) || (IsFill() && In(fillMode, {3, 4, 5, 7})) ||
           (IsSelect() && selectMode == 3);
}

bool CDovidTool::UICurve(const CDovidControl* control) const
{
    return IsBrush() && In(ShapeOf(control), {7, 8});
}

bool CDovidTool::UIRect() const
{
    return (IsFill() && In(fillMode, {0, 1, 2, 8, 9})) || (IsSelect() && In(selectMode, {0, 1, 2}));
}

bool CDovidTool::UIShiftSnap(const CDovidControl* control) const
{
    return IsGrad() || IsDiv() || IsViewRuler() || (IsBrush() && ShapeOf(control) == 1);
}

bool CDovidTool::TypeEdit() const
{
    return In(kind, {KindBrush, KindFill, KindPath, KindMove, KindText, KindGrad});
}

bool CDovidTool::TypeBrush() const
{
    return (IsBrush() && In(brushMode, {0, 1, 3, 4})) || IsSelectPen();
}

bool CDovidTool::TypeBrushScript() const
{
    return IsBrushPen() || IsSelectPen();
}

bool CDovidTool::TypeSpoitable() const
{
    return !IsBrushStamp() && !(IsSelect() && CDovid::SelectSubAlt());
}

bool CDovidTool::TypeBrushSymmetry(bool b) const
{
    return IsBrush() || (b && (IsPath() || IsMove()));
}

bool CDovidTool::TypeShapeSymmetry() const
{
    return IsFill() && In(fillMode, {0, 1, 2, 3, 4, 5, 7, 8});
}

bool CDovidTool::TypeStabilizer() const
{
    return (IsBrush() && In(brushMode, {0, 1, 3, 4})) || IsFillLasso() ||
           (IsSelect() && In(selectMode, {4, 6}));
}

bool CDovidTool::TypePixelSnap() const
{
    return (IsFill() && In(fillMode, {0, 1, 2, 3, 4, 5, 7, 8, 9})) ||
           (IsSelect() && In(selectMode, {0, 1, 3}));
}

bool CDovidTool::BrushSnappable() const
{
    return IsBrush() || IsSelectPen();
}

bool CDovidTool::ShapeSnappable() const
{
    // Select mode 6 is left out because BrushSnappable claims it. With the brush kind absent from
    // the list too, no tool answers true to both.
    return In(kind, {KindFill, KindPath, KindDiv, KindMove, KindText, KindGrad}) ||
           (IsSelect() && selectMode != 6);
}

bool CDovidTool::TypeRound(const CDovidControl* control) const
{
    return (IsFill() && In(fillMode, {0, 2, 3})) || (IsSelect() && In(selectMode, {0, 2, 3})) ||
           (IsBrush() && In(brushMode, {0, 1}) && In(ShapeOf(control), {4, 6}));
}

bool CDovidTool::TypeCenter(const CDovidControl* control) const
{
    return (IsBrush() && control && In(control->brushShape, {4, 5, 6})) ||
           (IsSelect() && In(selectMode, {0, 1, 2})) || (IsFill() && In(fillMode, {0, 1, 2, 8, 9}));
}

bool CDovidTool::TypeAspect() const
{
    return (IsSelect() && In(selectMode, {0, 1, 2})) || (IsFill() && In(fillMode, {0, 1, 2, 8, 9}));
}

CDovidBrushSymmetry CDovidTool::GetSymmetry(bool b) const
{
    const CDovidBrushSymmetry* shared = GetSymmetryPtr(b);
    if (!shared) return CDovidBrushSymmetry();
    // The copy is made before the guard is released, so a stroke keeps one consistent record even
    // if the shared one changes later.
    std::lock_guard<std::mutex> guard(CDovidControl::SymmetryLock());
    return *shared;
}

CDovidBrushSymmetry* CDovidTool::GetSymmetryPtr(bool b) const
{
    // Brush, path and move never overlap with fill, so the order of the two tests does not matter.
    // With b false, path and move get null. No lock is taken here.
    if (TypeBrushSymmetry(b)) return &CDovidControl::g_symmBrush;
    if (TypeShapeSymmetry()) return &CDovidControl::g_symmShape;
    return nullptr;
}

} // namespace vesk
