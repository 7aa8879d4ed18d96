// The process-wide timing counters of the engine's hot paths: CDovidBench, 91 numbered counters for steps
// on one thread at a time, and CDovidBenchMT, 9 counters for each of 16 worker threads. Each counter
// accumulates milliseconds (between Begin and End of its id) and a second count that, with no cycle clock
// on this platform, only Inc advances.
//
// The developer dialogs switch a set on on the UI thread while engine threads write it, so the flag and
// every value are relaxed atomics: a reader may see a value mid-report, never a torn one. Switched off, a
// Begin, End or Inc costs one flag test; nothing allocates after construction.
#pragma once

#include <atomic>
#include <cstdint>

namespace vesk {

class CDovidBench
{
public:
    static constexpr int kCount = 91;

    // Ids with a fixed meaning outside the reports' own formatting.
    static constexpr int kPenDraw = 39;   // one slice of a pen layer's gradual redraw
    static constexpr int kPenUpdate = 40; // the layer update after that slice

    CDovidBench() { ClearAll(); }
    CDovidBench(const CDovidBench&) = delete;
    CDovidBench& operator=(const CDovidBench&) = delete;

    bool Enabled() const { return enabled.load(std::memory_order_relaxed); }
    void SetEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }

    // Ids outside 0 ... 90 are ignored; Ms and Clock of them read 0. Ms and Clock read whether enabled or
    // not.
    void Begin(int id);
    void End(int id);
    void Inc(int id);
    uint32_t Ms(int id) const; // the low 32 bits of the millisecond sum
    uint64_t Clock(int id) const;

    void Clear(int id);
    void ClearAll();
    // One clear per report group.
    void ClearUV();      // 0 ... 10, the view update
    void ClearBrush();   // 11 ... 15
    void ClearMB();      // 16 ... 22, the stroke engine
    void ClearMBD();     // 23 ... 33, the dabs
    void ClearWCE();     // 34 ... 38, the watercolour edge
    void ClearPen();     // 39, 40
    void ClearQvp();     // 41 ... 43, document reading and writing
    void ClearBucket();  // 44 ... 52
    void ClearFloat();   // 53 ... 59
    void ClearTrans();   // 60 ... 65
    void ClearLasso();   // 66 ... 68
    void ClearClosed();  // 69 ... 74
    void ClearFill();    // 75 ... 80
    void ClearActive();  // 81 ... 86
    void ClearLoadTip(); // 87 ... 90

private:
    static bool InRange(int id) { return unsigned(id) < unsigned(kCount); }
    void ClearRange(int first, int last);

    std::atomic<bool> enabled{false};
    std::atomic<int64_t> startTick[kCount];
    std::atomic<int64_t> ms[kCount];
    std::atomic<int64_t> startClock[kCount];
    std::atomic<uint64_t> clocks[kCount];
};

class CDovidBenchMT
{
public:
    static constexpr int kCount = 9;
    static constexpr int kThreads = 16;

    CDovidBenchMT() { ClearAll(); }
    CDovidBenchMT(const CDovidBenchMT&) = delete;
    CDovidBenchMT& operator=(const CDovidBenchMT&) = delete;

    bool Enabled() const { return enabled.load(std::memory_order_relaxed); }
    void SetEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }

    // A negative thread counts as thread 0 (a call outside the pool); a thread above 15 or an id outside
    // 0 ... 8 is ignored.
    void Begin(int thread, int id);
    void End(int thread, int id);
    // Sums over the 16 threads: Ms of the low 32 bits of each thread's milliseconds.
    uint32_t Ms(int id) const;
    uint64_t Clock(int id) const;

    void Clear(int id); // on all threads
    void ClearDL();     // every id, the layer drawing of the view
    void ClearAll() { ClearDL(); }

private:
    static bool InRange(int id) { return unsigned(id) < unsigned(kCount); }

    std::atomic<bool> enabled{false};
    std::atomic<int64_t> startTick[kThreads][kCount];
    std::atomic<int64_t> ms[kThreads][kCount];
    std::atomic<int64_t> startClock[kThreads][kCount];
    std::atomic<uint64_t> clocks[kThreads][kCount];
};

CDovidBench& DovidBench();

// Times one counter of the process-wide set from construction to the end of the scope.
class CDovidBenchBlock
{
public:
    explicit CDovidBenchBlock(int counter) : id(counter) { DovidBench().Begin(id); }
    ~CDovidBenchBlock() { DovidBench().End(id); }
    CDovidBenchBlock(const CDovidBenchBlock&) = delete;
    CDovidBenchBlock& operator=(const CDovidBenchBlock&) = delete;

private:
    int id;
};
CDovidBenchMT& DovidBenchMT();

} // namespace vesk
