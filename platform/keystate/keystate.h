// Live state of the modifier keys, answering "is this key physically down right now" by the macOS
// virtual key codes that the engine uses.
//
// The state is fed by whoever sees the window system's keyboard state (the Qt side of the vesk library
// feeds it from every input event and from the toolkit's live modifier query on the UI thread) and read
// from any thread. A CFakeKeyState replaces it for tests. Nothing here depends on Qt.
#pragma once

#include <cstdint>

namespace kv {

// Physical modifiers as Linux keyboards have them.
enum TModifierBit : uint32_t {
    ModifierBitShift = 1u << 0,
    ModifierBitControl = 1u << 1,
    ModifierBitAlt = 1u << 2,
    ModifierBitMeta = 1u << 3, // the Super ("Windows") key
};

// Current modifier bits: the fake's while one is alive, else the last fed state.
uint32_t NModifierState();

// Replaces the fed state (a live query or the state carried by an input event). Feeding goes on while a
// fake is alive; reads just do not see it until the fake ends.
void NFeedModifierState(uint32_t bits);
// One modifier went down or up.
void NFeedModifierKey(uint32_t bit, bool down);

// Whether the key with this macOS virtual key code is down. Command (55, 54) is the Control key here,
// as in the toolkit's key mapping, Shift (56, 60) is Shift, Option (58, 61) is Alt and Control (59, 62)
// is Meta. Other codes, 0 included, read as up: only modifiers are tracked.
bool NVirtualKeyDown(int32_t virtualKey);

// While alive, NModifierState answers with the fake's bits, whatever is fed. Fakes may nest;
// each restores what was there before it.
class CFakeKeyState
{
public:
    explicit CFakeKeyState(uint32_t bits = 0);
    ~CFakeKeyState();
    CFakeKeyState(const CFakeKeyState&) = delete;
    CFakeKeyState& operator=(const CFakeKeyState&) = delete;

    void Set(uint32_t bits);
    void Press(uint32_t bit);
    void Release(uint32_t bit);

private:
    bool prevActive_;
    uint32_t prevBits_;
};

// Whether texts that name modifier keys should name them as a Mac keyboard does ("command" for Ctrl,
// "option" for Alt). Off on Linux, whose keyboards carry Ctrl and Alt; tests switch it on. Read from any
// thread.
bool NMacKeyNames();
void NSetMacKeyNames(bool on);

} // namespace kv
