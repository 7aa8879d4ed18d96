/*
 * Holds the modifier bits in two atomic words, one fed from outside and one set by CFakeKeyState,
 * with a flag that picks the word NModifierState answers from. NVirtualKeyDown maps a key code to
 * one bit and tests it against that answer, so it follows a fake as well. The key-name switch at
 * the end is independent of both words.
 */
#include "platform/keystate/keystate.h"

#include <atomic>
#include <mutex>

namespace kv {

namespace {

std::atomic<uint32_t> g_fed{0};
std::atomic<bool> g_fakeActive{false};
std::atomic<uint32_t> g_fake{0};
// Serialises fake set-up and tear-down; reads and feeding stay lock-free.
std::mutex g_fakeMutex;

} // namespace

uint32_t NModifierState()
{
    if (g_fakeActive.load(std::memory_order_acquire)) return g_fake.load(std::memory_order_acquire);
    return g_fed.load(std::memory_order_acquire);
}

void NFeedModifierState(uint32_t bits)
{
    g_fed.store(bits, std::memory_order_release);
}

void NFeedModifierKey(uint32_t bit, bool down)
{
    if (down)
        g_fed.fetch_or(bit, std::memory_order_acq_rel);
    else
        g_fed.fetch_and(~bit, std::memory_order_acq_rel);
}

bool NVirtualKeyDown(int32_t virtualKey)
{
    uint32_t bit = 0;
    switch (virtualKey) {
    case 54:
    case 55:
        bit = ModifierBitControl;
        break;
    case 56:
    case 60:
        bit = ModifierBitShift;
        break;
    case 58:
    case 61:
        bit = ModifierBitAlt;
        break;
    case 59:
    case 62:
        bit = ModifierBitMeta;
        break;
    default:
        return false;
    }
    // Both codes of a pair test the same bit, so with only ModifierBitShift set, 56 and 60 both
    // read as down.
    return (NModifierState() & bit) != 0;
}

CFakeKeyState::CFakeKeyState(uint32_t bits)
{
    std::lock_guard<std::mutex> lock(g_fakeMutex);
    prevActive_ = g_fakeActive.load();
    prevBits_ = g_fake.load();
    // The bits go in before the flag: a reader that sees the flag set by the release store also
    // sees these bits, not the ones left from earlier.
    g_fake.store(bits);
    g_fakeActive.store(true, std::memory_order_release);
}

CFakeKeyState::~CFakeKeyState()
{
    std::lock_guard<std::mutex> lock(g_fakeMutex);
    g_fake.store(prevBits_);
    g_fakeActive.store(prevActive_, std::memory_order_release);
}

void CFakeKeyState::Set(uint32_t bits)
{
    g_fake.store(bits, std::memory_order_release);
}

void CFakeKeyState::Press(uint32_t bit)
{
    g_fake.fetch_or(bit, std::memory_order_acq_rel);
}

void CFakeKeyState::Release(uint32_t bit)
{
    g_fake.fetch_and(~bit, std::memory_order_acq_rel);
}

namespace {
std::atomic<bool> g_macKeyNames{false};
} // namespace

bool NMacKeyNames()
{
    return g_macKeyNames.load(std::memory_order_relaxed);
}

void NSetMacKeyNames(bool on)
{
    g_macKeyNames.store(on, std::memory_order_relaxed);
}

} // namespace kv
