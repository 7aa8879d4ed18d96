// The keys held on the canvas and its recent key events, so that tool modifiers can be asked as chords
// (exactly these keys are down) and taps recognised (a key went down and up again, and for how long).
//
// Key codes are the toolkit's key values, the ones vesk::IsKeydown takes. Used by the canvas input
// controller on the thread that delivers its key events; not locked.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vesk/core/tick.h"

namespace vesk {

class CKeySequence
{
public:
    static constexpr int kSlots = 64;

    struct TKeyEvent
    {
        uint64_t key = 0;
        bool down = false;
        uint64_t time = 0; // milliseconds of the clock
    };

    // A null clock reads NTick.
    explicit CKeySequence(TTickSource clock = nullptr) : clock_(clock) {}
    void SetClock(TTickSource clock) { clock_ = clock; }

    // Cursor 0 and every held set emptied; the event records stay as they are.
    void Clear();

    // A press of a key already held (auto-repeat) and a release of a key not held are ignored: false,
    // nothing written.
    bool OnKeyDown(uint64_t key);
    bool OnKeyUp(uint64_t key);

    // The keys held after the i-th last event (0: the current set), in the order they went down.
    const std::vector<uint64_t>& KeyState(int i) const { return held_[Index(i)]; }
    // The ring slot of the i-th last event.
    int Index(int i) const;
    // The i-th last event; returns whether it was a press.
    bool GetKey(uint64_t* key, bool* down, uint64_t* time, int i) const;

    int KeyDownNum() const { return int(KeyState(0).size()); }
    // Exactly the listed keys are held, in any order (an empty list matches no key held).
    bool JustKeydown(const std::vector<uint64_t>& keys) const;
    bool JustKeydown(uint64_t key) const;
    bool NoKeydown() const { return KeyState(0).empty(); }
    // Asks the live key state instead of the history: no letter, digit or tool key is physically down.
    bool NoKeydownRT() const;
    // The last event released key and the one before pressed it; ms gets the time it was held.
    bool UniqueDownUp(uint64_t key, uint64_t* ms) const;

    int Cursor() const { return cursor_; }

private:
    uint64_t Now() const { return clock_ ? clock_() : NTick(); }
    void Write(uint64_t key, bool down, std::vector<uint64_t>&& held);

    int cursor_ = 0;
    std::array<std::vector<uint64_t>, kSlots> held_;
    std::array<TKeyEvent, kSlots> events_;
    TTickSource clock_;
};

} // namespace vesk
