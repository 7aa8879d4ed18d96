/*
 * Pins the numeric helpers with tables of values, from byte order, units and row sizes to hashes
 * and random numbers. The tables lean on edges such as ties, zero divisors, negative input and
 * results outside int. The random tests compare NRand with sequences drawn straight from the C
 * library. Those sequences are prepared before seeding or before threads start, because
 * LibcSequence resets a generator that the whole process shares.
 */
#include "vesk/core/numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace vesk;

namespace {
constexpr double kPi = 3.14159265358979323846;
}

TEST(Numbers, ByteOrder)
{
    uint8_t b4[4] = {1, 2, 3, 4};
    BSWAP(b4, 4);
    EXPECT_EQ(std::memcmp(b4, "\x04\x03\x02\x01", 4), 0);
    uint8_t b2[2] = {1, 2};
    BSWAP(b2, 2);
    EXPECT_EQ(b2[0], 2);
    EXPECT_EQ(b2[1], 1);
    uint8_t b3[3] = {1, 2, 3};
    BSWAP(b3, 3);
    EXPECT_EQ(std::memcmp(b3, "\x01\x02\x03", 3), 0);

    uint16_t w = 0x1234;
    BSWAP(&w);
    EXPECT_EQ(w, 0x3412);
    uint32_t d = 0x12345678;
    BSWAP(&d);
    EXPECT_EQ(d, 0x78563412u);
    int32_t s = int32_t(0x80000001u);
    BSWAP(&s);
    EXPECT_EQ(uint32_t(s), 0x01000080u);

    ESWAP(&w, false);
    ESWAP(&d, false);
    ESWAP(&s, false);
    EXPECT_EQ(w, 0x3412);
    EXPECT_EQ(d, 0x78563412u);
    EXPECT_EQ(uint32_t(s), 0x01000080u);
    ESWAP(&w, true);
    ESWAP(&d, true);
    ESWAP(&s, true);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(d, 0x12345678u);
    EXPECT_EQ(uint32_t(s), 0x80000001u);
}

TEST(Numbers, CharacterCodes)
{
    // The first character lands in the lowest byte, the order the text has in memory on a
    // little-endian machine, which the memcpy comparison relies on.
    const uint32_t c = Char2DWORD('A', 'B', 'C', 'D');
    EXPECT_EQ(c & 0xFF, uint32_t('A'));
    EXPECT_EQ(c >> 24, uint32_t('D'));
    uint32_t le;
    std::memcpy(&le, "ABCD", 4);
    EXPECT_EQ(c, le);
    // Characters above 127 are bytes, not sign-extended.
    EXPECT_EQ(Char2DWORD('\xFF', 0, 0, 0), 0xFFu);
    EXPECT_EQ(Char2WORD('\x80', 'a'), 0x6180);
}

TEST(Numbers, LengthUnits)
{
    EXPECT_EQ(Inch2PixelI(1.99, 100), 199);
    EXPECT_EQ(Cm2PixelI(2.54, 300), 300);
    EXPECT_EQ(Inch2PixelI(-1.5, 10), -15);
    EXPECT_EQ(Cm2PixelI(-1.0, 254), -100);
    EXPECT_DOUBLE_EQ(Inch2Pixel(2.5, 300), 750.0);
    EXPECT_DOUBLE_EQ(Mm2Pixel(25.4, 350), 350.0);
    EXPECT_DOUBLE_EQ(Pixel2Inch(150, 300), 0.5);
    EXPECT_DOUBLE_EQ(Pixel2Cm(300, 300), 2.54);
    EXPECT_DOUBLE_EQ(Pixel2Mm(600, 300), 50.8);
    EXPECT_DOUBLE_EQ(Inch2Cm(2), 5.08);
    EXPECT_DOUBLE_EQ(Cm2Inch(5.08), 2);
    for (double p : {0.0, 300.0, -7.0}) {
        EXPECT_EQ(Pixel2Inch(p, 0), 0.0);
        EXPECT_EQ(Pixel2Cm(p, 0), 0.0);
        EXPECT_EQ(Pixel2Mm(p, 0), 0.0);
    }
    // Truncation of values outside int (or NaN) is clamped instead of undefined.
    EXPECT_EQ(Inch2PixelI(1e12, 300), INT_MAX);
    EXPECT_EQ(Cm2PixelI(-1e12, 300), INT_MIN);
    EXPECT_EQ(Inch2PixelI(std::nan(""), 300), 0);
}

TEST(Numbers, ResolutionAndRounding)
{
    const struct
    {
        // A metre is 1 / 0.0254 inches, so 72 dpi is 2834.6 pixels per metre and rounds to 2835;
        // the way back must return the same dpi.
        int dpi, ppm;
    } pairs[] = {{72, 2835}, {96, 3780}, {300, 11811}, {350, 13780}, {600, 23622}, {0, 0}};
    for (const auto& p : pairs) {
        EXPECT_EQ(dpi2PPM(p.dpi), p.ppm) << p.dpi;
        EXPECT_EQ(PPM2dpi(p.ppm), p.dpi) << p.ppm;
    }
    const struct
    {
        double x;
        int r;
    } rounds[] = {{2.5, 3}, {-2.5, -3},       {2.49, 2},        {-2.49, -2},
                  {0.0, 0}, {1e300, INT_MAX}, {-1e300, INT_MIN}};
    for (const auto& r : rounds)
        EXPECT_EQ(NRoundHalfAway(r.x), r.r) << r.x;

    const struct
    {
        // Scaled by 100 / 255 and rounded: 128 gives 50.2, so 50, and 2 gives 0.78, so 1. Input
        // outside 0 to 255 is clamped.
        int in, out;
    } to100[] = {{128, 50}, {255, 100}, {0, 0}, {300, 100}, {-5, 0}, {1, 0}, {2, 1}};
    for (const auto& t : to100)
        EXPECT_EQ(ToAlpha100(t.in), t.out) << t.in;
    const struct
    {
        int in, out;
    } to255[] = {{50, 128}, {100, 255}, {0, 0}, {-5, 0}, {101, 255}, {1, 3}};
    for (const auto& t : to255)
        EXPECT_EQ(ToAlpha255(t.in), t.out) << t.in;
    for (int p = 0; p <= 100; ++p)
        EXPECT_EQ(ToAlpha100(ToAlpha255(p)), p) << p;
}

TEST(Numbers, OneBitRowSizes)
{
    const struct
    {
        // Strides are in bytes and pads in unused bits. Width 33 needs 5 bytes, so 8 on a 4-byte
        // boundary with 64 - 33 = 31 spare bits, or 6 on a 2-byte boundary with 48 - 33 = 15.
        int width, dwStride, dwPad, wStride, wPad;
    } rows[] = {
        {1, 4, 31, 2, 15}, {32, 4, 0, 4, 0}, {33, 8, 31, 6, 15}, {17, 4, 15, 4, 15},
        {16, 4, 16, 2, 0}, {0, 0, 0, 0, 0},  {64, 8, 0, 8, 0},   {65, 12, 31, 10, 15},
    };
    for (const auto& r : rows) {
        int stride = -1, pad = -1;
        AlignLineDWORD(r.width, stride, pad);
        EXPECT_EQ(stride, r.dwStride) << r.width;
        EXPECT_EQ(pad, r.dwPad) << r.width;
        AlignLineWORD(r.width, stride, pad);
        EXPECT_EQ(stride, r.wStride) << r.width;
        EXPECT_EQ(pad, r.wPad) << r.width;
    }
}

TEST(Numbers, Integers)
{
    const struct
    {
        // The result is the non-negative remainder: -8 = -2 * 7 + 6 gives 6, where the % operator
        // would give -1. Modulus 0 answers 0 instead of dividing.
        int a;
        uint32_t m, r;
    } mods[] = {{-1, 128, 127}, {-128, 128, 0}, {130, 128, 2}, {0, 7, 0},       {-7, 7, 0},
                {-8, 7, 6},     {5, 0, 0},      {-5, 0, 0},    {INT_MIN, 3, 1}, {INT_MAX, 1u << 31, INT_MAX}};
    for (const auto& m : mods)
        EXPECT_EQ(IMod32(m.a, m.m), m.r) << m.a << " mod " << m.m;

    // 0 passes as well, so a caller that needs a real power of two has to exclude it.
    for (uint32_t x : {0u, 1u, 2u, 0x80000000u, 0x10000u})
        EXPECT_TRUE(PowerOfTwo32(x)) << x;
    for (uint32_t x : {3u, 6u, 0xC0000000u, 0xFFFFFFFFu, 0x80000001u})
        EXPECT_FALSE(PowerOfTwo32(x)) << x;

    EXPECT_TRUE(MTA_Aligned(-256));
    EXPECT_TRUE(MTA_Aligned(0));
    EXPECT_TRUE(MTA_Aligned(INT_MIN));
    EXPECT_FALSE(MTA_Aligned(-1));
    // The unit is 128, and 192 is 64 too many. With two arguments both have to be multiples.
    EXPECT_FALSE(MTA_Aligned(192));
    EXPECT_TRUE(MTA_Aligned(128, -384));
    EXPECT_FALSE(MTA_Aligned(128, 64));
    EXPECT_FALSE(MTA_Aligned(1, 128));
}

TEST(Numbers, Angles)
{
    EXPECT_EQ(Atan3(0, 0), 0.0);
    EXPECT_EQ(Atan3(-1, 0), -kPi / 2);
    EXPECT_EQ(Atan3(5, 0), kPi / 2);
    EXPECT_EQ(Atan3(1, -1), std::atan2(1.0, -1.0));
    EXPECT_EQ(Atan3(0, -1), kPi);
    for (double d : {20.0, 30.0, 45.0, 90.0, -135.0, 360.0})
        EXPECT_EQ(Deg(Rad(d)), d) << d;
    EXPECT_EQ(Rad(180), kPi);
    EXPECT_DOUBLE_EQ(RadByIndex(1, 4), kPi / 2);
    // The division is done in floating point, so a count of 0 gives infinity or NaN and no integer
    // trap.
    EXPECT_TRUE(std::isinf(RadByIndex(1, 0)));
    EXPECT_TRUE(std::isnan(RadByIndex(0, 0)));
    EXPECT_TRUE(std::isnan(Rad(std::nan(""))));

    const struct
    {
        // Rounds to the nearest 0.5, and ties go to the value ending in .5: 2.25 goes up to 2.5
        // and 2.75 goes down to 2.5.
        double in, out;
    } halves[] = {{2.2, 2.0},   {2.25, 2.5}, {2.8, 3.0},   {-2.6, -2.5}, {2.75, 2.5},
                  {-2.1, -2.0}, {0.0, 0.0},  {-0.8, -1.0}, {7.5, 7.5}};
    for (const auto& h : halves)
        EXPECT_EQ(AlignOfsHalf(h.in), h.out) << h.in;
}

TEST(Numbers, DisplayProfilePath)
{
    const nstring before = NDisplayProfilePath();
    const nstring path = nstring(1, nchar('/')) + nstring(3, nchar('p'));
    NSetDisplayProfilePath(path);
    // The automatic choice must not replace the path that was just set.
    NSetDisplayProfilePathAuto();
    EXPECT_EQ(NDisplayProfilePath(), path);
    NSetDisplayProfilePath(before);
}

TEST(Numbers, MemoryWrappers)
{
    uint8_t a[8] = {};
    EXPECT_EQ(NMemSet(a, 0x5A, 5), a);
    uint8_t b[8] = {};
    NMemCpy(b, a, 8);
    EXPECT_EQ(std::memcmp(b, "\x5A\x5A\x5A\x5A\x5A\0\0\0", 8), 0);
}

TEST(DivideTable, ReciprocalsAndLifecycle)
{
    const uint32_t* t = GetDivideTable_8();
    ASSERT_NE(t, nullptr);
    const struct
    {
        // Entry k is 65536 / k rounded to nearest: 65536 / 6 = 10922.67 gives 10923. Entry 0 is 0,
        // as it has no reciprocal.
        int k;
        uint32_t v;
    } entries[] = {{0, 0},     {1, 65536}, {2, 32768}, {3, 21845}, {4, 16384},
                   {5, 13107}, {6, 10923}, {254, 258}, {255, 257}};
    for (const auto& e : entries)
        EXPECT_EQ(t[e.k], e.v) << e.k;
    EXPECT_EQ(GetDivideTable_8(), t);
    FreeDivideTable_8();
    // The freed pointer t may not be read any more, so the table is fetched anew. Freeing twice in
    // a row must be harmless too.
    const uint32_t* again = GetDivideTable_8();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[3], 21845u);
    FreeDivideTable_8();
    FreeDivideTable_8();
}

TEST(NRandHash, PublishedMurmurValues)
{
    const struct
    {
        const char* bytes;
        // The length is explicit because several inputs contain zero bytes. Lengths 1 to 3
        // exercise the tail left after the 4-byte blocks, while 13 and 43 have both blocks and a
        // tail.
        size_t length;
        uint32_t seed, hash;
    } cases[] = {
        {"", 0, 0, 0},
        {"", 0, 1, 0x514E28B7},
        {"", 0, 0xFFFFFFFF, 0x81F16F39},
        {"\0\0\0\0", 4, 0, 0x2362F9DE},
        {"\xFF\xFF\xFF\xFF", 4, 0, 0x76293B50},
        {"\x21\x43\x65\x87", 4, 0, 0xF55B516B},
        {"\x21\x43\x65\x87", 4, 0x5082EDEE, 0x2362F9DE},
        {"\x21\x43\x65", 3, 0, 0x7E4A8634},
        {"\x21\x43", 2, 0, 0xA0F7B07A},
        {"\x21", 1, 0, 0x72661CF4},
        {"\0\0\0", 3, 0, 0x85F0B427},
        {"\0\0", 2, 0, 0x30F4C306},
        {"\0", 1, 0, 0x514E28B7},
        {"aaaa", 4, 0x9747B28C, 0x5A97808A},
        {"abc", 3, 0x9747B28C, 0xC84A62DD},
        {"Hello, world!", 13, 0x9747B28C, 0x24884CBA},
        {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28C, 0x2FA826CD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(N_murmur3_32(c.bytes, c.length, c.seed), c.hash) << '"' << c.bytes << "\" seed " << c.seed;
}

TEST(NRandHash, KeyHashes)
{
    EXPECT_EQ(NRandHash(0), 0x63852AFCu);
    EXPECT_EQ(NRandHash(1), 0x53075D44u);
    EXPECT_EQ(NRandHash(12345), 0x146C33B1u);
    EXPECT_EQ(NRandHashPosi(0), 1669671676);
    // The divisor is 2^32 - 1, so the largest hash maps to exactly 1.0 and the upper bound is
    // included.
    EXPECT_EQ(FRandHash(0), 0x63852AFCu / 4294967295.0);
    // The key is hashed as its 8 little-endian bytes, with and without a seed.
    for (uint64_t key : {0ull, 1ull, 0x0123456789ABCDEFull, ~0ull}) {
        uint8_t b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = uint8_t(key >> (8 * i));
        for (uint32_t seed : {0u, 7u, 0xDEADBEEFu}) {
            const uint32_t h = N_murmur3_32(b, 8, seed);
            EXPECT_EQ(NRandHash(key, seed), h);
            EXPECT_EQ(NRandHashPosi(key, seed), int(h & 0x7FFFFFFF));
            const double f = FRandHash(key, seed);
            EXPECT_GE(f, 0.0);
            EXPECT_LE(f, 1.0);
        }
    }
    EXPECT_EQ(FRandHash(0x0123456789ABCDEFull, 3), FRandHash(0x0123456789ABCDEFull, 3));
}

TEST(CRandWeight, Index)
{
    CRandWeight w;
    EXPECT_EQ(w.Index(12345), 0);
    w.Add(1);
    w.Add(0);
    w.Add(3);
    const struct
    {
        // The weights 1, 0 and 3 sum to 4, and r counts modulo that sum: remainder 0 picks index
        // 0, and 1 to 3 pick index 2. 0xFFFFFFFF leaves 3. An empty or all-zero set answers 0.
        uint32_t r;
        int index;
    } picks[] = {{0, 0}, {1, 2}, {2, 2}, {3, 2}, {4, 0}, {5, 2}, {0xFFFFFFFF, 2}};
    for (const auto& p : picks)
        EXPECT_EQ(w.Index(p.r), p.index) << p.r;
    w.Clear();
    w.Add(0);
    w.Add(0);
    EXPECT_EQ(w.Index(3), 0);
    // A wrapped total (here 1) still never picks a zero weight.
    w.Clear();
    // 0 + 0xFFFFFFFF + 2 wraps to 1 in 32 bits, so every r leaves remainder 0, and index 0 must
    // still be skipped for its zero weight.
    w.Add(0);
    w.Add(0xFFFFFFFF);
    w.Add(2);
    EXPECT_EQ(w.Index(0), 1);
    EXPECT_EQ(w.Index(0xFFFFFFFF), 1);
}

namespace {
// Calls srand, so it must not run between NRandSeed and an unguarded draw that is meant to
// continue the seeded sequence.
std::vector<int> LibcSequence(unsigned seed, int n)
{
    std::srand(seed);
    std::vector<int> v(n);
    for (auto& x : v)
        x = std::rand();
    return v;
}

std::vector<int> Draw(int n)
{
    std::vector<int> v(n);
    for (auto& x : v)
        x = NRand();
    return v;
}
} // namespace

TEST(NRandomGuard, SequencesAreTheLibrarySequences)
{
    EXPECT_EQ(NRandMax(), 2147483647);
    const std::vector<int> expected = LibcSequence(1234, 50);
    NRandSeed(1234);
    EXPECT_EQ(Draw(50), expected);
    // Only the low 32 bits of the seed count.
    NRandSeed(0x100000000ul + 1234);
    EXPECT_EQ(Draw(50), expected);

    {
        NRandomGuard guard(1234);
        EXPECT_EQ(Draw(50), expected);
        NRandomGuard inner(77);
        // The two calls may run in either order. That does not matter, since the guard draws from
        // its own state and not from the one srand resets.
        EXPECT_EQ(Draw(20), LibcSequence(77, 20));
    }
    {
        NRandomGuard guard(99);
        // Inside a guard the new seed applies to the guarded sequence and replaces 99.
        NRandSeed(1234);
        EXPECT_EQ(Draw(50), expected);
    }
}

TEST(NRandomGuard, ThreadsDoNotDisturbEachOther)
{
    const std::vector<int> a = LibcSequence(5, 2000);
    const std::vector<int> b = LibcSequence(6, 2000);
    std::vector<int> gotA, gotB;
    std::thread ta([&] {
        NRandomGuard g(5);
        gotA = Draw(2000);
    });
    std::thread tb([&] {
        NRandomGuard g(6);
        gotB = Draw(2000);
    });
    // Unguarded draws on this thread meanwhile use the shared generator.
    for (int i = 0; i < 2000; ++i)
        NRand();
    ta.join();
    tb.join();
    EXPECT_EQ(gotA, a);
    EXPECT_EQ(gotB, b);
}

TEST(NRandomGuard, FloatAndBellShapedValues)
{
    NRandomGuard guard(42);
    const std::vector<int> raw = LibcSequence(42, 3);
    NRandSeed(42);
    EXPECT_EQ(FRand(), raw[0] / 2147483647.0);
    EXPECT_EQ(FRand(10, 20), (20.0 - 10.0) * (raw[1] / 2147483647.0) + 10.0);
    for (int i = 0; i < 1000; ++i) {
        const double u = FRand();
        ASSERT_GE(u, 0.0);
        ASSERT_LE(u, 1.0);
    }
    const int n = 20000;
    double sum = 0, sq = 0;
    for (int i = 0; i < n; ++i) {
        const double g = GRand(5.0, 2.0);
        ASSERT_LE(std::fabs(g - 5.0), 24.0);
        sum += g;
        sq += (g - 5.0) * (g - 5.0);
    }
    // With 20000 draws the mean has a standard error of 2 / sqrt(20000) = 0.014, so 0.1 is a wide
    // margin.
    EXPECT_NEAR(sum / n, 5.0, 0.1);
    EXPECT_NEAR(std::sqrt(sq / n), 2.0, 0.1);
}
