// Test doubles for pageable pixel memory: a handle whose address moves at every first lock and whose
// memory is poisoned while unlocked, and a handle source that hands such handles (or refusals) to a
// CHandleImageBuffer32.
#pragma once

#include <cstring>
#include <new>
#include <vector>

#include "vesk/image/image.h"
#include "vesk/memory/image_memory.h"

namespace vesk_test {

// A pointer kept across an unlock reads 0xCD bytes instead of the pixels; the block of the previous lock
// period stays allocated until the next one, so every lock period has a new address.
class CMovingHandle : public vesk::NMemHandle
{
public:
    explicit CMovingHandle(size_t bytes) : saved(bytes, 0) {}
    ~CMovingHandle() override
    {
        delete[] current;
        delete[] previous;
    }
    uint8_t* Lock() override
    {
        ++lockCalls;
        if (locks++ == 0) {
            delete[] previous;
            previous = current;
            current = new uint8_t[saved.size()];
            std::memcpy(current, saved.data(), saved.size());
        }
        return current;
    }
    void Unlock() override
    {
        ++unlockCalls;
        if (--locks == 0) {
            std::memcpy(saved.data(), current, saved.size());
            std::memset(current, 0xCD, saved.size());
        }
    }

    std::vector<uint8_t> saved;
    uint8_t* current = nullptr;
    uint8_t* previous = nullptr;
    int locks = 0;
    int lockCalls = 0;
    int unlockCalls = 0;
};

// A handle whose memory could not be obtained: it maps to null.
class CEmptyHandle : public vesk::NMemHandle
{
public:
    uint8_t* Lock() override { return nullptr; }
    void Unlock() override {}
};

struct TFakeMemory
{
    enum TMode { kMoving, kRefuse, kThrow, kEmpty } mode = kMoving;
    CMovingHandle* last = nullptr;
    int released = 0;
    int releasedWhileLocked = 0;
    size_t lastBytes = 0;
};

inline TFakeMemory g_fake;

inline vesk::NMemHandle* FakeAlloc(size_t bytes)
{
    g_fake.lastBytes = bytes;
    switch (g_fake.mode) {
    case TFakeMemory::kRefuse:
        return nullptr;
    case TFakeMemory::kThrow:
        throw std::bad_alloc();
    case TFakeMemory::kEmpty:
        return new CEmptyHandle;
    case TFakeMemory::kMoving:
        break;
    }
    g_fake.last = new CMovingHandle(bytes);
    return g_fake.last;
}

inline void FakeRelease(vesk::NMemHandle* h, size_t)
{
    ++g_fake.released;
    if (auto* m = dynamic_cast<CMovingHandle*>(h)) {
        if (m->locks > 0) ++g_fake.releasedWhileLocked;
        if (m == g_fake.last) g_fake.last = nullptr;
    }
    delete h;
}

inline bool FakeHandles()
{
    return true;
}

// Resets the record and returns a source handing out handles of the given kind.
inline vesk::THandleSource FakeSource(TFakeMemory::TMode mode)
{
    g_fake = TFakeMemory();
    g_fake.mode = mode;
    return vesk::THandleSource{FakeAlloc, FakeRelease, FakeHandles};
}

} // namespace vesk_test
