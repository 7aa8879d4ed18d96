/*
 * Sets up the shared tool settings and carries out the changes that take more than a field write.
 * The constructor binds the stroke to the pen brush, gives the four fixed brushes their kinds and
 * fills the roundness curve. The two process-wide symmetries are written under one mutex, while a
 * stroke hold owns a control's own mutex for the length of a stroke.
 */
#include "engine/document/dovid_control.h"

#include "engine/stroke/symmetry.h"
#include "vesk/image/image32.h"

#include <iterator>
#include <utility>

namespace vesk {

CDovidBrushSymmetry CDovidControl::g_symmBrush;
CDovidBrushSymmetry CDovidControl::g_symmShape;

CDovidControl::CDovidControl()
{
    stroke.SetInfo(&penBrush);
    penBrush.SetPen();
    patternBrush.SetPattern();
    patternBrush.SetStatus(30, true, false, 0.8);
    liquifyBrush.SetLiquify();
    liquifyBrush.SetStatus(80, true, true, 0.8);
    dotBrush.SetDot();
    // clang-format off
    static constexpr double kRound[][2] = {{0, 30}, {0.25, 5}, {0.5, 3}, {0.75, 2.5}, {1, 2}};
    // clang-format on
    for (const auto& p : kRound)
        roundMapper.Add(p[0], p[1]);
}

void CDovidControl::SetColor(TBpp32 c)
{
    if (c.a == 0) {
        transparentFore = true;
        return;
    }
    foreColor = Opaque(c);
    transparentFore = false;
}

void CDovidControl::SwapColor()
{
    std::swap(foreColor, backColor);
}

void CDovidControl::InitColor()
{
    foreColor = TBpp32::FromWord(0xFF000000);
    backColor = TBpp32::FromWord(0xFFFFFFFF);
    transparentFore = false;
}

void CDovidControl::BeginBrushSymmetrySetting()
{
    brushSymmPoints.clear();
    brushSymmSettingPoint = CVector2<double>{0, 0};
    brushSymmSetting = !brushSymmSetting;
}

void CDovidControl::ApplyCMS(CDovidEngineCMS* cms, CImage32* image)
{
    if (cms && image && cms->Enabled()) cms->TransformAuto(image);
}

int CDovidControl::LeakIndexToValue(int level)
{
    // Level 2 gives 8 pixels; levels -1 and 5 both fall back to 2.
    static constexpr int kWidth[] = {2, 4, 8, 12, 15};
    return level >= 0 && level < int(std::size(kWidth)) ? kWidth[level] : 2;
}

void CDovidControl::SetBrushShapeIndex(bool on, int index)
{
    // clang-format off
    static constexpr int  kShape[]  = {1,     2,     3,     4,     4,    5,     5,    6,     7,     8};
    // Indices 3 and 4 both select shape 4, and 5 and 6 both select shape 5; only the aspect flag
    // tells each pair apart.
    static constexpr bool kAspect[] = {false, false, false, false, true, false, true, false, false, false};
    // clang-format on
    const bool known = on && index >= 0 && index < int(std::size(kShape));
    brushShape = known ? kShape[index] : 0;
    brushShapeAspect = known && kAspect[index];
}

std::mutex& CDovidControl::SymmetryLock()
{
    // A function-local static is built on first use, even when several threads arrive together.
    static std::mutex lock;
    return lock;
}

void CDovidControl::SetSymmBrush(const CDovidBrushSymmetry& s)
{
    std::lock_guard<std::mutex> guard(SymmetryLock());
    g_symmBrush = s;
}

void CDovidControl::SetSymmShape(const CDovidBrushSymmetry& s)
{
    std::lock_guard<std::mutex> guard(SymmetryLock());
    g_symmShape = s;
}

void CDovidStrokeHold::Take(CDovidControl* control)
{
    // The mutex is not recursive, so taking the same control twice without this release would
    // block forever.
    Release();
    if (control) lock = std::unique_lock<std::mutex>(control->StrokeLock());
}

void CDovidStrokeHold::Release()
{
    if (lock.owns_lock()) lock.unlock();
    lock = std::unique_lock<std::mutex>();
}

} // namespace vesk
