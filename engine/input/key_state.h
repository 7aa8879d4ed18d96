// The modifier chords the canvas tools ask about, read from the keys held on the canvas: each predicate is
// true for an exact set of held keys (no other key down). The chords are fixed; only the subtract key
// follows a setting (Control, or Alt with CDovid::SelectSubAlt). Pure reads of the key sequence.
#pragma once

#include <cstdint>

namespace vesk {

class CDovidTool;
class CKeySequence;

class CDovidKeyState
{
public:
    static constexpr uint64_t kShift = 0x1000020;
    static constexpr uint64_t kControl = 0x1000021;
    static constexpr uint64_t kAlt = 0x1000023;
    static constexpr uint64_t kEscape = 0x1000000;
    static constexpr uint64_t kSpace = 0x20;
    static constexpr uint64_t kA = 0x41;
    static constexpr uint64_t kZ = 0x5A;

    explicit CDovidKeyState(const CKeySequence* keys) : keys(keys) {}

    static uint64_t SelectAddKey() { return kShift; }
    // Control, or Alt while "env/selectSubAlt" is on.
    static uint64_t SelectSubKey();

    // The tool is accepted for the callers' sake; only the keys decide.
    bool OnSelectAdd(const CDovidTool* tool = nullptr) const;
    bool OnSelectSub(const CDovidTool* tool = nullptr) const;
    bool OnSelectAnd(const CDovidTool* tool = nullptr) const;
    bool OnSelectNew(const CDovidTool* tool = nullptr) const;
    bool OnSelectable(const CDovidTool* tool = nullptr) const;
    bool OnMovable(const CDovidTool* tool = nullptr) const;
    bool OnHandMove() const;
    bool OnHandRot() const;
    bool OnSpoit() const;
    bool OnSpoitShift() const;
    bool OnStampGet() const;
    bool OnZoomIn() const;
    bool OnZoomOut() const;
    bool OnBrushStraight() const;
    bool OnBrushEraser() const;
    bool OnBrushSize() const;
    bool OnBrushEdge() const;
    bool OnActive() const;
    bool OnPath() const;
    // Escape held now, read live (IsKeydown), not from the key sequence.
    static bool AtClearPoints();
    bool CanToolSpoit() const;

private:
    const CKeySequence* keys;
};

} // namespace vesk
