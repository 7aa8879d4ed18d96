#include "vesk/core/key_state.h"

#include <map>
#include <mutex>

#include "platform/keystate/keystate.h"
#include "vesk/core/base.h"

namespace vesk {

#if VESK_QT

// The toolkit side, in key_state_qt.cpp.
namespace qtside {
void EnsureKeyFeed();
void RefreshModifiers();
} // namespace qtside

namespace {

// Toolkit key codes of the modifiers that are answered from the live state.
constexpr uint64_t kKeyShift = 0x01000020;
constexpr uint64_t kKeyControl = 0x01000021;
constexpr uint64_t kKeyAlt = 0x01000023;

// Written by the UI thread, read by the canvas input threads too; a read never adds an entry.
NMutex& KeyMutex()
{
    static NMutex m;
    return m;
}

std::map<int32_t, bool>& KeyState()
{
    static std::map<int32_t, bool> table;
    return table;
}

} // namespace

bool IsKeydown(uint64_t key)
{
    uint32_t bit = 0;
    if (key == kKeyShift)
        bit = kv::ModifierBitShift;
    else if (key == kKeyControl)
        bit = kv::ModifierBitControl;
    else if (key == kKeyAlt)
        bit = kv::ModifierBitAlt;
    if (bit != 0) {
        qtside::RefreshModifiers();
        return (kv::NModifierState() & bit) != 0;
    }
    qtside::EnsureKeyFeed();
    std::lock_guard<NMutex> lock(KeyMutex());
    const auto& table = KeyState();
    auto it = table.find(static_cast<int32_t>(static_cast<uint32_t>(key)));
    return it != table.end() && it->second;
}

void KeyEventDown(uint64_t key)
{
    qtside::EnsureKeyFeed();
    std::lock_guard<NMutex> lock(KeyMutex());
    KeyState()[static_cast<int32_t>(static_cast<uint32_t>(key))] = true;
}

void KeyEventUp(uint64_t key)
{
    std::lock_guard<NMutex> lock(KeyMutex());
    KeyState()[static_cast<int32_t>(static_cast<uint32_t>(key))] = false;
}

void KeyEventClear()
{
    std::lock_guard<NMutex> lock(KeyMutex());
    KeyState().clear();
}

bool ModifierKeydown(TModifierKey key)
{
    if (key == ModifierKeyNone) return false;
    qtside::RefreshModifiers();
    return kv::NVirtualKeyDown(key);
}

#else

bool IsKeydown(uint64_t)
{
    return false;
}

void KeyEventDown(uint64_t) {}

void KeyEventUp(uint64_t) {}

void KeyEventClear() {}

bool ModifierKeydown(TModifierKey)
{
    return false;
}

#endif

} // namespace vesk
