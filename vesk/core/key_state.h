// Held keys and live modifier keys, readable from any thread.
//
// The Qt-free build has no keyboard: every key reads as up.
#pragma once

#include <cstdint>

namespace vesk {

// Held keys, by toolkit key code. Shift, Control and Alt read the live modifier state; other keys read
// the table written by the KeyEvent functions. The table keeps the low 32 bits of the code.
bool IsKeydown(uint64_t key);
void KeyEventDown(uint64_t key);
void KeyEventUp(uint64_t key);
void KeyEventClear();

// A modifier key by its macOS virtual key code. None has no key on this platform and always reads as up.
enum TModifierKey : int32_t {
    ModifierKeyNone = 0,
    ModifierKeyCommand = 55,
    ModifierKeyShift = 56,
};
// Whether the modifier is physically held right now, whatever the event queue holds.
bool ModifierKeydown(TModifierKey key);

} // namespace vesk
