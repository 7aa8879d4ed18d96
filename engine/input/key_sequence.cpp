/*
 * Keeps a ring of key events, each stored with a full snapshot of the keys held after it. A press
 * or release copies the newest snapshot, changes it and writes it to the next slot, so chord tests
 * read one snapshot and replay nothing. NoKeydownRT bypasses the ring and asks IsKeydown.
 */
#include "engine/input/key_sequence.h"

#include <algorithm>

#include "vesk/core/key_state.h"

namespace vesk {

namespace {

bool Contains(const std::vector<uint64_t>& list, uint64_t key)
{
    return std::find(list.begin(), list.end(), key) != list.end();
}

// The keys whose physical state says the user still holds something that matters to the canvas: letters,
// digits, the modifiers and the keys bound to tools and view moves.
// clang-format off
constexpr uint64_t kLiveKeys[] = {
    0x1000061, 0x1000001, 0x100000B, 0x1000005, 0x1000020, 0x1000021, 0x1000023, 0x1000000, 32,
    0x1000012, 0x1000013, 0x1000014, 0x1000015, 0x1000006, 0x1000007, 107, 109, 29, 33, 34,
};
// clang-format on

} // namespace

void CKeySequence::Clear()
{
    cursor_ = 0;
    for (auto& set : held_)
        set.clear();
}

int CKeySequence::Index(int i) const
{
    // The cursor is the next slot to write, hence the extra 1. With cursor 2 and i 5 the remainder
    // is -4, which becomes slot 60.
    const int64_t k = (int64_t(cursor_) - 1 - int64_t(i)) % kSlots;
    return int(k < 0 ? k + kSlots : k);
}

void CKeySequence::Write(uint64_t key, bool down, std::vector<uint64_t>&& held)
{
    events_[cursor_] = TKeyEvent{key, down, Now()};
    held_[cursor_] = std::move(held);
    // Moves only after event and snapshot share the slot; from 63 it wraps to 0, and later writes
    // replace the oldest entries.
    cursor_ = (cursor_ + 1) % kSlots;
}

bool CKeySequence::OnKeyDown(uint64_t key)
{
    const auto& current = KeyState(0);
    // Refusing repeats also keeps every snapshot free of duplicates, which the size comparison in
    // JustKeydown relies on.
    if (Contains(current, key)) return false;
    std::vector<uint64_t> held = current;
    held.push_back(key);
    Write(key, true, std::move(held));
    return true;
}

bool CKeySequence::OnKeyUp(uint64_t key)
{
    const auto& current = KeyState(0);
    if (!Contains(current, key)) return false;
    std::vector<uint64_t> held;
    held.reserve(current.size());
    for (uint64_t k : current)
        if (k != key) held.push_back(k);
    Write(key, false, std::move(held));
    return true;
}

bool CKeySequence::GetKey(uint64_t* key, bool* down, uint64_t* time, int i) const
{
    const TKeyEvent& e = events_[Index(i)];
    if (key) *key = e.key;
    if (down) *down = e.down;
    if (time) *time = e.time;
    return e.down;
}

bool CKeySequence::JustKeydown(const std::vector<uint64_t>& keys) const
{
    const auto& current = KeyState(0);
    // Equal sizes plus every held key being listed means equal sets, because held keys are
    // distinct; a list naming a key twice therefore never matches.
    if (current.size() != keys.size()) return false;
    for (uint64_t k : current)
        if (!Contains(keys, k)) return false;
    return true;
}

bool CKeySequence::JustKeydown(uint64_t key) const
{
    const auto& current = KeyState(0);
    return current.size() == 1 && current[0] == key;
}

bool CKeySequence::UniqueDownUp(uint64_t key, uint64_t* ms) const
{
    const TKeyEvent& up = events_[Index(0)];
    const TKeyEvent& down = events_[Index(1)];
    // Other keys may stay held, but an event of another key between the two breaks the tap. Down
    // at 1000 and up at 1180 gives 180; on failure ms is left untouched.
    if (up.down || up.key != key || !down.down || down.key != key) return false;
    if (ms) *ms = up.time - down.time;
    return true;
}

bool CKeySequence::NoKeydownRT() const
{
    for (uint64_t k = 'A'; k <= 'Z'; ++k)
        if (IsKeydown(k)) return false;
    for (uint64_t k = '0'; k <= '9'; ++k)
        if (IsKeydown(k)) return false;
    for (uint64_t k : kLiveKeys)
        if (IsKeydown(k)) return false;
    for (uint64_t k = 0x1000030; k <= 0x1000039; ++k)
        if (IsKeydown(k)) return false;
    return true;
}

} // namespace vesk
