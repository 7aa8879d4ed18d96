/*
 * Turns percentages and steps into CCallbackInfo records and passes them through Report, which
 * drops those that come too soon after the last one and fits percentages into the current phase.
 * The callback's answer goes back to the caller; a missing callback or a dropped notice counts as
 * true. Phases belong to a thread, while the clock and the time of the last report are shared by
 * all threads.
 */
#include "vesk/core/progress.h"

namespace vesk {

namespace {

// Null selects NTick.
std::atomic<TTickSource> g_progressClock{nullptr};

bool Report(TProgressCallback callback, CCallbackInfo info)
{
    if (callback == nullptr) return true;
    // The throttle ignores the value, so even a 100 may not be delivered.
    if (!CCallbackInfo::ShouldCallback(nullptr)) return true;
    if (info.kind == 0 && CCallbackInfo::gPhaseMax != 0) {
        // Positions count from 0: with max 4 and position 2, 50 percent becomes 12.5 + 25 * 2 =
        // 62.5. The band is a whole number, so with max 3 the last phase runs from 66 to about
        // 99.3.
        int32_t max = CCallbackInfo::gPhaseMax;
        int32_t band = 100 / max;
        info.percent = info.percent / max + static_cast<double>(band * CCallbackInfo::gPhasePos);
    }
    return callback(info);
}

CCallbackInfo PercentInfo(double percent)
{
    CCallbackInfo info;
    info.SetPercent(percent);
    return info;
}

} // namespace

std::atomic<uint64_t> CCallbackInfo::gLastCallbacked{0};
constinit thread_local int32_t CCallbackInfo::gPhasePos = 0;
// Zero turns the scaling off.
constinit thread_local int32_t CCallbackInfo::gPhaseMax = 0;

void CCallbackInfo::SetPercent(double p)
{
    kind = 0;
    percent = p;
}

void CCallbackInfo::SetStep(int32_t s, int32_t n)
{
    kind = 1;
    step = s;
    stepCount = n;
}

void CCallbackInfo::SetCount(int32_t c)
{
    kind = 2;
    count = c;
}

void CCallbackInfo::SetPhase(int32_t pos, int32_t max)
{
    gPhasePos = pos;
    gPhaseMax = max;
}

void CCallbackInfo::InitPhase()
{
    gPhasePos = 0;
    gPhaseMax = 0;
}

bool CCallbackInfo::ShouldCallback(uint64_t* now)
{
    // The time is handed out even when the answer is false.
    uint64_t t = ClockNow();
    if (now != nullptr) *now = t;
    // Two threads passing at the same moment both report; that is harmless, so no lock.
    if (t - gLastCallbacked.load(std::memory_order_relaxed) < 100) return false;
    gLastCallbacked.store(t, std::memory_order_relaxed);
    return true;
}

void CCallbackInfo::SetClock(TTickSource clock)
{
    g_progressClock.store(clock);
    // Readings of two clocks are not comparable, so the old one is forgotten; the next notice
    // passes once the new clock reads 100 or more.
    gLastCallbacked.store(0, std::memory_order_relaxed);
}

uint64_t CCallbackInfo::ClockNow()
{
    TTickSource clock = g_progressClock.load(std::memory_order_relaxed);
    return clock != nullptr ? clock() : NTick();
}

bool CallbackPercent(TProgressCallback callback, int value, int min, int max)
{
    if (callback == nullptr) return true;
    double percent = 0.0;
    // An empty range reports 0 instead of dividing by zero; an inverted one is pinned to max,
    // which gives 100.
    if (max != min) {
        int v = value;
        if (min > max)
            v = max;
        else if (v < min)
            v = min;
        else if (v > max)
            v = max;
        // In double so that extreme ranges cannot overflow an int.
        percent = (static_cast<double>(v) - min) / (static_cast<double>(max) - min) * 100.0;
    }
    return Report(callback, PercentInfo(percent));
}

bool CallbackPercent(TProgressCallback callback, int value, int total)
{
    if (callback == nullptr) return true;
    // Not clamped, unlike the range form: 3 of 2 gives 150.
    double percent = total == 0 ? 0.0 : static_cast<double>(value) / total * 100.0;
    return Report(callback, PercentInfo(percent));
}

bool CallbackPercent(TProgressCallback callback, double percent)
{
    return Report(callback, PercentInfo(percent));
}

// Steps share the throttle with percentages but are not scaled by the phase.
bool CallbackStep(TProgressCallback callback, int step, int stepCount)
{
    CCallbackInfo info;
    info.SetStep(step, stepCount);
    return Report(callback, info);
}

} // namespace vesk
