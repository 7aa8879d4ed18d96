/*
 * Settles the process's vector level on first use and keeps it in gLevel: Decide combines the
 * environment and the processor through NSimdLevelFrom, and the test setter overwrites the stored
 * result.
 */
#include "vesk/core/simd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vesk {

namespace simd_detail {

std::atomic<int> gLevel{-1};

namespace {
std::once_flag gDecided;
}

TSimdLevel Decide()
{
    // Threads that all still read -1 meet here: one decides and the others wait for its store, so
    // the relaxed load below cannot return -1.
    std::call_once(gDecided, [] {
        const TSimdLevel level = NSimdLevelFrom(std::getenv("VESK_SIMD"), NSimdCpuLevel());
        gLevel.store(int(level), std::memory_order_relaxed);
    });
    return TSimdLevel(gLevel.load(std::memory_order_relaxed));
}

} // namespace simd_detail

TSimdLevel NSimdCpuLevel()
{
#if VESK_SIMD_AVX2
    static const TSimdLevel level = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? TSimdLevel::Avx2 : TSimdLevel::Plain;
    }();
    return level;
#else
    return TSimdLevel::Plain;
#endif
}

namespace {

bool SameWord(const char* value, const char* word)
{
    for (; *value && *word; ++value, ++word) {
        const char c = *value >= 'A' && *value <= 'Z' ? char(*value - 'A' + 'a') : *value;
        if (c != *word) return false;
    }
    // Both must end together, so "avx" does not match "avx2".
    return !*value && !*word;
}

} // namespace

TSimdLevel NSimdLevelFrom(const char* value, TSimdLevel cpu)
{
    if (value && SameWord(value, "plain")) return TSimdLevel::Plain;
    if (value && SameWord(value, "avx2")) return std::min(TSimdLevel::Avx2, cpu);
    return cpu;
}

TSimdLevel NSetSimdLevelForTests(TSimdLevel level)
{
    // Read first, so that an undecided level gets decided and the value to restore is not -1.
    const TSimdLevel previous = NSimdLevel();
    simd_detail::gLevel.store(int(std::min(level, NSimdCpuLevel())), std::memory_order_relaxed);
    return previous;
}

} // namespace vesk
