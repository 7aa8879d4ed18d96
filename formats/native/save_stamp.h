// The time a document save writes into the file as its update (and first) time. One clock serves every
// format, so that a pinned time holds for all of them at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

namespace vesk {

// When not 0, the time (seconds since 1970) every save stamps instead of the clock, so that a generated
// document comes out the same on every run.
inline std::atomic<uint64_t> gSaveStampTime{0};

inline uint64_t SaveStampSeconds()
{
    if (const uint64_t fixed = gSaveStampTime.load()) return fixed;
    const std::time_t now = std::time(nullptr);
    return now > 0 ? uint64_t(now) : 0;
}

} // namespace vesk
