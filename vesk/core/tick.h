// The millisecond tick every timed service reads, a settable stand-in for it, and a meter of the mean
// duration of repeated measurements.
//
// The Qt-free build reads wall-clock milliseconds; the application build reads a monotonic timer.
#pragma once

#include <cstdint>
#include <vector>

namespace vesk {

// Milliseconds since the first read of the tick. Monotonic in the application build.
uint64_t NTick();
uint64_t NClockCount(); // always 0
uint64_t NAvailPhys();  // always 0

// A clock that can stand in for NTick (tests use a settable one so that nothing has to sleep).
using TTickSource = uint64_t (*)();

// Mean duration of the last ten begin/end measurements.
class CAverageTick
{
public:
    explicit CAverageTick(TTickSource clock = nullptr) : clock_(clock) {}

    void begin();
    void end();
    uint64_t ms() const; // 0 before the first end

private:
    uint64_t now() const;

    std::vector<uint64_t> samples_;
    uint64_t start_ = 0;
    TTickSource clock_;
};

} // namespace vesk
