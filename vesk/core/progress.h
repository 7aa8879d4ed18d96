// Progress reports of long operations: the report record, the callback that receives it (and may ask for
// cancellation), a process-wide 100 ms throttle and a per-thread phase mapping of multi-phase operations.
#pragma once

#include <atomic>
#include <cstdint>

#include "vesk/core/tick.h"

namespace vesk {

// One progress report, passed by value to a progress callback.
struct CCallbackInfo
{
    int32_t kind = 0;      // 0 percentage, 1 step of stepCount, 2 running count
    double percent = 0.0;  // 0..100 when kind is 0, after the phase mapping
    int32_t step = 0;      // kind 1
    int32_t stepCount = 0; // kind 1
    int32_t count = 0;     // kind 2

    void SetPercent(double p);
    void SetStep(int32_t s, int32_t n);
    void SetCount(int32_t c);

    // Tick of the last report that reached a callback; one value for the whole process.
    static std::atomic<uint64_t> gLastCallbacked;
    // Phase of a multi-phase operation. Kept per thread, because each long operation reports from the
    // thread that runs it and two operations on different threads must not map into each other's band.
    // gPhaseMax 0 means no mapping. constinit tells every unit that reads them that they need no
    // per-thread start-up, so they are read directly; without it each read goes through a wrapper that
    // first tests a missing start-up hook, and GCC's UBSan takes that test for the address being null.
    static constinit thread_local int32_t gPhasePos;
    static constinit thread_local int32_t gPhaseMax;

    static void SetPhase(int32_t pos, int32_t max);
    static void InitPhase();

    // Stores the current progress-clock tick in *now and says whether a report would pass the throttle;
    // when it would, records that tick as the last report time. now may be null.
    static bool ShouldCallback(uint64_t* now);

    // Clock read by the throttle and by ShouldCallback; null restores NTick. Switching clocks forgets the
    // last report's time, which the new clock's readings cannot be compared with.
    static void SetClock(TTickSource clock);
    static uint64_t ClockNow();
};

// true continues, false asks the operation to cancel.
using TProgressCallback = bool (*)(CCallbackInfo);

// Each returns true for a null callback (without touching the throttle), true when the throttle holds the
// report back, and otherwise the callback's answer.
bool CallbackPercent(TProgressCallback callback, int value, int min, int max);
bool CallbackPercent(TProgressCallback callback, int value, int total);
bool CallbackPercent(TProgressCallback callback, double percent);
bool CallbackStep(TProgressCallback callback, int step, int stepCount);

} // namespace vesk
