// The vector level of the process: which road the kernels with a vector body take. It is decided once, on
// first use, from what the processor runs, and the environment variable VESK_SIMD can lower it: `plain`
// keeps every kernel on its plain loop (the reference the vector roads must match bit for bit), `avx2` asks
// for AVX2 but never beyond what the processor has; any other value is ignored. Builds for processors
// without a vector road (VESK_SIMD_AVX2 is 0) are always Plain.
#pragma once

#include <atomic>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VESK_SIMD_AVX2 1
#else
#define VESK_SIMD_AVX2 0
#endif

namespace vesk {

enum class TSimdLevel {
    Plain,
    Avx2,
};

namespace simd_detail {
// -1 until decided; read on every row, so it is one relaxed load after the first call.
extern std::atomic<int> gLevel;
TSimdLevel Decide();
} // namespace simd_detail

// The level every kernel takes. Thread-safe; the first call decides it.
inline TSimdLevel NSimdLevel()
{
    const int level = simd_detail::gLevel.load(std::memory_order_relaxed);
    return level >= 0 ? TSimdLevel(level) : simd_detail::Decide();
}

inline bool NSimdAvx2()
{
    return VESK_SIMD_AVX2 && NSimdLevel() == TSimdLevel::Avx2;
}

// The highest level this processor (and this build) runs.
TSimdLevel NSimdCpuLevel();

// The level that a VESK_SIMD value (null when unset) gives on a processor whose highest level is cpu.
TSimdLevel NSimdLevelFrom(const char* value, TSimdLevel cpu);

// Tests only: sets the process-wide level, capped at NSimdCpuLevel(), and returns the one before, so that a
// test can run one case at every level. Not for use while other threads run kernels.
TSimdLevel NSetSimdLevelForTests(TSimdLevel level);

// Tests only: the level set for the life of the object, the previous one restored after.
class CSimdLevelForTests
{
public:
    explicit CSimdLevelForTests(TSimdLevel level) : m_previous(NSetSimdLevelForTests(level)) {}
    ~CSimdLevelForTests() { NSetSimdLevelForTests(m_previous); }
    CSimdLevelForTests(const CSimdLevelForTests&) = delete;
    CSimdLevelForTests& operator=(const CSimdLevelForTests&) = delete;

private:
    TSimdLevel m_previous;
};

} // namespace vesk
