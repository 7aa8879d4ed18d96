/*
 * Checks how the SIMD level is chosen from the processor and the VESK_SIMD word, and how tests
 * override it. NSimdLevelFrom is the pure rule and is tried with made-up processors. NSimdLevel is
 * the level in force for the process, compared with that rule, read from several threads and then
 * lowered for a scope by CSimdLevelForTests.
 */
#include "vesk/core/simd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

using namespace vesk;

namespace {

constexpr TSimdLevel P = TSimdLevel::Plain;
constexpr TSimdLevel A = TSimdLevel::Avx2;

TEST(SimdLevel, EnvironmentWordsLowerTheLevelButNeverRaiseIt)
{
    struct Case
    {
        const char* value;
        TSimdLevel cpu, expected;
    };
    // Only the whole word "plain", in either case, lowers the level. Unknown words, a prefix or a
    // leading space leave the processor's level, and "avx2" on a plain processor stays plain.
    const Case cases[] = {
        {nullptr, A, A},  {nullptr, P, P},  {"", A, A},     {"plain", A, P},  {"PLAIN", A, P},
        {"plain", P, P},  {"avx2", A, A},   {"Avx2", A, A}, {"avx2", P, P},   {"avx512", A, A},
        {"avx512", P, P}, {"plainx", A, A}, {"plai", A, A}, {" plain", A, A}, {"sse2", A, A},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NSimdLevelFrom(c.value, c.cpu), c.expected)
            << (c.value ? c.value : "(unset)") << " on cpu level " << int(c.cpu);
}

TEST(SimdLevel, ProcessLevelIsWhatTheEnvironmentGivesOnThisProcessor)
{
    EXPECT_EQ(NSimdLevel(), NSimdLevelFrom(std::getenv("VESK_SIMD"), NSimdCpuLevel()));
    EXPECT_LE(int(NSimdLevel()), int(NSimdCpuLevel()));
    if (!VESK_SIMD_AVX2) {
        EXPECT_EQ(NSimdCpuLevel(), P);
    }
}

TEST(SimdLevel, FirstUseFromManyThreadsAgrees)
{
    std::vector<std::thread> threads;
    std::vector<TSimdLevel> seen(8);
    // Each thread writes its own element of a vector that no longer grows, so no lock is needed.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = NSimdLevel(); });
    for (std::thread& t : threads)
        t.join();
    for (TSimdLevel level : seen)
        EXPECT_EQ(level, NSimdLevel());
}

TEST(SimdLevel, TestOverrideIsCappedAtTheProcessorAndRestored)
{
    const TSimdLevel before = NSimdLevel();
    {
        CSimdLevelForTests plain(P);
        EXPECT_EQ(NSimdLevel(), P);
        EXPECT_FALSE(NSimdAvx2());
        {
            CSimdLevelForTests avx2(A);
            EXPECT_EQ(NSimdLevel(), NSimdCpuLevel());
            EXPECT_EQ(NSimdAvx2(), NSimdCpuLevel() == A);
        }
        // The inner override puts back the outer one's level, not the process default, so the
        // scopes must end in reverse order.
        EXPECT_EQ(NSimdLevel(), P);
    }
    EXPECT_EQ(NSimdLevel(), before);
}

} // namespace
