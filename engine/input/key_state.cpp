/*
 * Turns the held keys into yes-or-no answers for tools by comparing the newest snapshot of the key
 * sequence with fixed chords. Matches are exact, so one extra key turns a chord off, yet several
 * predicates share a chord and can be true together; the caller has to know which one applies. The
 * sequence is borrowed and must outlive this object.
 */
#include "engine/input/key_state.h"

#include "engine/base/dovid.h"
#include "engine/input/key_sequence.h"
#include "vesk/core/key_state.h"

namespace vesk {

uint64_t CDovidKeyState::SelectSubKey()
{
    // Relies on kAlt being kControl + 2: 0x1000021 becomes 0x1000023 when the setting is on.
    // Changing either constant breaks this.
    return kControl + 2 * uint64_t(CDovid::SelectSubAlt() ? 1 : 0);
}

bool CDovidKeyState::OnSelectAdd(const CDovidTool*) const
{
    return keys->JustKeydown(kShift);
}

bool CDovidKeyState::OnSelectSub(const CDovidTool*) const
{
    return keys->JustKeydown(SelectSubKey());
}

bool CDovidKeyState::OnSelectAnd(const CDovidTool*) const
{
    return keys->JustKeydown(std::vector<uint64_t>{kShift, SelectSubKey()});
}

bool CDovidKeyState::OnSelectNew(const CDovidTool*) const
{
    // True for anything that is not one of the three chords, including unrelated keys: with only
    // Space held this is true while OnSelectable is false.
    return !OnSelectAdd() && !OnSelectSub() && !OnSelectAnd();
}

bool CDovidKeyState::OnSelectable(const CDovidTool*) const
{
    return keys->NoKeydown() || OnSelectAdd() || OnSelectSub() || OnSelectAnd();
}

// The last chord is Shift with Control even when Alt subtracts.
bool CDovidKeyState::OnMovable(const CDovidTool*) const
{
    return keys->NoKeydown() || keys->JustKeydown(kShift) || keys->JustKeydown(SelectSubKey()) ||
           keys->JustKeydown(std::vector<uint64_t>{kShift, kControl});
}

bool CDovidKeyState::OnHandMove() const
{
    return keys->JustKeydown(kSpace);
}

bool CDovidKeyState::OnHandRot() const
{
    // Either modifier works with Space, but not both at once, since three held keys match neither
    // pair.
    return keys->JustKeydown(std::vector<uint64_t>{kSpace, kShift}) ||
           keys->JustKeydown(std::vector<uint64_t>{kSpace, kAlt});
}

bool CDovidKeyState::OnSpoit() const
{
    // The same chord as OnStampGet, and as OnSelectSub while Alt subtracts.
    return keys->JustKeydown(kAlt);
}

bool CDovidKeyState::OnSpoitShift() const
{
    return keys->JustKeydown(std::vector<uint64_t>{kAlt, kShift});
}

bool CDovidKeyState::OnStampGet() const
{
    return keys->JustKeydown(kAlt);
}

bool CDovidKeyState::OnZoomIn() const
{
    // Pressing Alt as well ends this match and starts that of OnZoomOut, so the two are never true
    // together.
    return keys->JustKeydown(std::vector<uint64_t>{kSpace, kControl});
}

bool CDovidKeyState::OnZoomOut() const
{
    return keys->JustKeydown(std::vector<uint64_t>{kSpace, kControl, kAlt});
}

bool CDovidKeyState::OnBrushStraight() const
{
    return keys->JustKeydown(kShift);
}

bool CDovidKeyState::OnBrushEraser() const
{
    return keys->JustKeydown(kZ);
}

bool CDovidKeyState::OnBrushSize() const
{
    return keys->JustKeydown(std::vector<uint64_t>{kAlt, kControl});
}

bool CDovidKeyState::OnBrushEdge() const
{
    return keys->JustKeydown(kControl);
}

bool CDovidKeyState::OnActive() const
{
    return keys->JustKeydown(kA);
}

bool CDovidKeyState::OnPath() const
{
    // Control alone also satisfies OnBrushEdge.
    return keys->JustKeydown(kControl);
}

bool CDovidKeyState::AtClearPoints()
{
    return IsKeydown(kEscape);
}

bool CDovidKeyState::CanToolSpoit() const
{
    return keys->NoKeydown() || keys->JustKeydown(kShift);
}

} // namespace vesk
