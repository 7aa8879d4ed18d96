/*
 * Accumulates elapsed ticks and clock counts in fixed arrays of atomics, indexed by id and, in the
 * threaded set, by thread as well. Begin stores a start mark, End adds the difference to the sums,
 * and Ms and Clock read them. The two process-wide sets are reached through DovidBench and
 * DovidBenchMT.
 */
#include "engine/base/perf_counter.h"

#include "vesk/core/tick.h"

namespace vesk {

namespace {

// Relaxed order makes each value atomic by itself but orders nothing between them: a reader may
// see the new milliseconds with the old clock count.
constexpr auto kRelaxed = std::memory_order_relaxed;

int64_t Now()
{
    return int64_t(NTick());
}

int64_t NowClock()
{
    return int64_t(NClockCount());
}

template <class T> void Add(std::atomic<T>& value, T delta)
{
    value.fetch_add(delta, kRelaxed);
}

} // namespace

CDovidBench g_dovidBench;
CDovidBenchMT g_dovidBenchMT;

CDovidBench& DovidBench()
{
    return g_dovidBench;
}

CDovidBenchMT& DovidBenchMT()
{
    return g_dovidBenchMT;
}

void CDovidBench::Begin(int id)
{
    if (!Enabled() || !InRange(id)) return;
    // One start mark per id: a second Begin of the same id before its End replaces the first, so
    // timings of one id must not nest.
    startTick[id].store(Now(), kRelaxed);
    startClock[id].store(NowClock(), kRelaxed);
}

void CDovidBench::End(int id)
{
    if (!Enabled() || !InRange(id)) return;
    // End subtracts whatever mark is stored, so it needs a Begin of the same id made while the set
    // was enabled.
    Add(ms[id], Now() - startTick[id].load(kRelaxed));
    Add(clocks[id], uint64_t(NowClock() - startClock[id].load(kRelaxed)));
}

void CDovidBench::Inc(int id)
{
    if (!Enabled() || !InRange(id)) return;
    // An id driven by Inc holds a number of events, which Ms then returns as it stands.
    Add(ms[id], int64_t(1));
    Add(clocks[id], uint64_t(1));
}

uint32_t CDovidBench::Ms(int id) const
{
    return InRange(id) ? uint32_t(uint64_t(ms[id].load(kRelaxed))) : 0;
}

uint64_t CDovidBench::Clock(int id) const
{
    return InRange(id) ? clocks[id].load(kRelaxed) : 0;
}

void CDovidBench::Clear(int id)
{
    if (!InRange(id)) return;
    // The start marks stay, so a timing under way still adds its full length at End.
    ms[id].store(0, kRelaxed);
    clocks[id].store(0, kRelaxed);
}

void CDovidBench::ClearRange(int first, int last)
{
    for (int id = first; id <= last; ++id)
        Clear(id);
}

void CDovidBench::ClearAll()
{
    for (int id = 0; id < kCount; ++id) {
        startTick[id].store(0, kRelaxed);
        startClock[id].store(0, kRelaxed);
    }
    ClearRange(0, kCount - 1);
}

// clang-format off
void CDovidBench::ClearUV()      { ClearRange(0, 10); }
// The group ranges follow each other without gap or overlap from 0 to 90; a change to one bound
// moves its neighbour's too.
void CDovidBench::ClearBrush()   { ClearRange(11, 15); }
void CDovidBench::ClearMB()      { ClearRange(16, 22); }
void CDovidBench::ClearMBD()     { ClearRange(23, 33); }
void CDovidBench::ClearWCE()     { ClearRange(34, 38); }
void CDovidBench::ClearPen()     { ClearRange(39, 40); }
void CDovidBench::ClearQvp()     { ClearRange(41, 43); }
void CDovidBench::ClearBucket()  { ClearRange(44, 52); }
void CDovidBench::ClearFloat()   { ClearRange(53, 59); }
void CDovidBench::ClearTrans()   { ClearRange(60, 65); }
void CDovidBench::ClearLasso()   { ClearRange(66, 68); }
void CDovidBench::ClearClosed()  { ClearRange(69, 74); }
void CDovidBench::ClearFill()    { ClearRange(75, 80); }
void CDovidBench::ClearActive()  { ClearRange(81, 86); }
void CDovidBench::ClearLoadTip() { ClearRange(87, 90); }
// clang-format on

void CDovidBenchMT::Begin(int thread, int id)
{
    if (!Enabled() || thread >= kThreads || !InRange(id)) return;
    // Negative threads share the start marks of thread 0, so the two must not time the same id at
    // once.
    if (thread < 0) thread = 0;
    startTick[thread][id].store(Now(), kRelaxed);
    startClock[thread][id].store(NowClock(), kRelaxed);
}

void CDovidBenchMT::End(int thread, int id)
{
    if (!Enabled() || thread >= kThreads || !InRange(id)) return;
    if (thread < 0) thread = 0;
    Add(ms[thread][id], Now() - startTick[thread][id].load(kRelaxed));
    Add(clocks[thread][id], uint64_t(NowClock() - startClock[thread][id].load(kRelaxed)));
}

uint32_t CDovidBenchMT::Ms(int id) const
{
    if (!InRange(id)) return 0;
    uint32_t sum = 0;
    for (int t = 0; t < kThreads; ++t)
        sum += uint32_t(uint64_t(ms[t][id].load(kRelaxed)));
    return sum;
}

uint64_t CDovidBenchMT::Clock(int id) const
{
    if (!InRange(id)) return 0;
    uint64_t sum = 0;
    for (int t = 0; t < kThreads; ++t)
        sum += clocks[t][id].load(kRelaxed);
    return sum;
}

void CDovidBenchMT::Clear(int id)
{
    if (!InRange(id)) return;
    for (int t = 0; t < kThreads; ++t) {
        ms[t][id].store(0, kRelaxed);
        clocks[t][id].store(0, kRelaxed);
    }
}

void CDovidBenchMT::ClearDL()
{
    // Goes through Clear, so start marks keep their values here, unlike in CDovidBench::ClearAll.
    for (int id = 0; id < kCount; ++id)
        Clear(id);
}

} // namespace vesk
