#include "engine/document/dovid_control.h"

#include "engine/brush/symmetry.h"

namespace vesk {

CDovidBrushSymmetry CDovidControl::g_symmBrush;
CDovidBrushSymmetry CDovidControl::g_symmShape;

std::mutex& CDovidControl::SymmetryLock()
{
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

} // namespace vesk
