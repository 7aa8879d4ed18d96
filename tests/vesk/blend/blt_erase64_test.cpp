// The erasers SubAlpha and SubAlpha_I onto 64-bit pixels from every source depth that serves them: rows
// through the row entry (so the pair tables are part of the check) against the per-pixel formula of each
// pair, over random pixels with the alpha edges forced in and every opacity class.
#include "vesk/blend/blt1.h"
#include "vesk/blend/blt16.h"
#include "vesk/blend/blt32.h"
#include "vesk/blend/blt64.h"

#include "tests/vesk/blend/blt_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace vesk;
using vesk_test::Request;
using vesk_test::Words;

namespace {

constexpr int kCount = 300;
const uint16_t kOpacities[] = {65535, 65534, 32768, 1, 0};

uint16_t Lowered(uint16_t a, uint64_t amount)
{
    return amount >= a ? 0 : uint16_t(a - amount);
}

// Destination pixels: random colour, the alpha random with 0, 1, 65534 and 65535 among them.
std::vector<TBpp64> Destination(std::mt19937& rng)
{
    const uint16_t edges[] = {0, 1, 65534, 65535};
    std::vector<TBpp64> d(kCount);
    for (int i = 0; i < kCount; ++i)
        d[size_t(i)] = TBpp64(uint16_t(rng()), uint16_t(rng()), uint16_t(rng()),
                              i % 3 == 0 ? edges[(i / 3) % 4] : uint16_t(rng()));
    return d;
}

// Runs the row entry for source row src and checks every pixel against want(i, d): the alpha the formula
// gives, the colour channels untouched.
template <class S, class Want>
void ExpectRow(const char* pair, int id, uint16_t op, const std::vector<S>& src, std::mt19937& rng, Want want)
{
    std::vector<TBpp64> dst = Destination(rng);
    std::vector<TBpp64> expect = dst;
    for (int i = 0; i < kCount; ++i)
        expect[size_t(i)].a = want(i, dst[size_t(i)].a);
    auto info = Request<TBpp64>(id);
    info.opacity = op;
    Blt(&info, src.data(), 0, dst.data(), 0, kCount);
    ASSERT_EQ(Words(dst), Words(expect)) << pair << " id " << id << " op " << op;
}

} // namespace

TEST(Erase64, EveryPairFollowsItsFormula)
{
    std::mt19937 rng(5326);
    for (const int id : {int(kBltSubAlpha), int(kBltSubAlpha_I)}) {
        const bool inverse = id == kBltSubAlpha_I;
        for (const uint16_t op : kOpacities) {
            // 32-bit sources: the alpha widened by 257 and scaled by the opacity, as 64-bit sources do.
            const uint8_t edges8[] = {0, 1, 254, 255};
            std::vector<TBpp32> s32(kCount);
            for (int i = 0; i < kCount; ++i)
                s32[size_t(i)] = TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()),
                                        i % 2 == 0 ? edges8[(i / 2) % 4] : uint8_t(rng()));
            ExpectRow("32>64", id, op, s32, rng, [&](int i, uint16_t a) {
                const uint64_t sa = uint64_t(s32[size_t(i)].a) * 257;
                return Lowered(a, (inverse ? 65535 - sa : sa) * op / 65535);
            });

            const uint16_t edges16[] = {0, 1, 65534, 65535};
            std::vector<TBpp64> s64(kCount);
            for (int i = 0; i < kCount; ++i)
                s64[size_t(i)] = TBpp64(uint16_t(rng()), uint16_t(rng()), uint16_t(rng()),
                                        i % 2 == 0 ? edges16[(i / 2) % 4] : uint16_t(rng()));
            ExpectRow("64>64", id, op, s64, rng, [&](int i, uint16_t a) {
                const uint64_t sa = s64[size_t(i)].a;
                return Lowered(a, (inverse ? 65535 - sa : sa) * op / 65535);
            });

            // Coverage rows: the coverage (or its inverse) scaled by the opacity, as the colour sources.
            std::vector<TBpp16> s16(kCount);
            for (int i = 0; i < kCount; ++i)
                s16[size_t(i)] = i % 2 == 0 ? edges16[(i / 2) % 4] : uint16_t(rng());
            ExpectRow("16>64", id, op, s16, rng, [&](int i, uint16_t a) {
                const uint64_t v = s16[size_t(i)];
                return Lowered(a, (inverse ? 65535 - v : v) * op / 65535);
            });
        }
    }
}

TEST(Erase64, OneBitSourcesLowerTheAlphaByTheOpacity)
{
    std::mt19937 rng(77);
    std::vector<TBpp1> bits(64);
    for (TBpp1& b : bits)
        b = TBpp1(uint8_t(rng()));
    auto bitAt = [&](int64_t b) { return ((bits[size_t(b >> 3)].v >> (b & 7)) & 1) != 0; };
    for (const int id : {int(kBltSubAlpha), int(kBltSubAlpha_I)}) {
        for (const uint16_t op : kOpacities) {
            // Odd positions on both sides, so the walk crosses byte boundaries out of step.
            for (const int srcX : {0, 3}) {
                const int dstX = 5, count = 200;
                std::vector<TBpp64> dst = Destination(rng);
                std::vector<TBpp64> expect = dst;
                for (int i = 0; i < count; ++i) {
                    const bool set = bitAt(srcX + i);
                    TBpp64& e = expect[size_t(dstX + i)];
                    if (set != (id == kBltSubAlpha_I)) e.a = Lowered(e.a, op);
                }
                auto info = Request<TBpp64>(id);
                info.opacity = op;
                Blt(&info, bits.data(), srcX, dst.data(), dstX, count);
                ASSERT_EQ(Words(dst), Words(expect)) << "1>64 id " << id << " op " << op << " srcX " << srcX;
            }
        }
    }
}

TEST(Erase64, EdgeValues)
{
    // A few values worked by hand: opaque sources at full opacity clear the alpha whole, transparent
    // ones leave it (the inverse eraser the other way round), half opacity takes off half.
    struct TCase
    {
        int id;
        uint16_t op;
        uint8_t sa;
        uint16_t a;
        uint16_t want;
    };
    const TCase cases[] = {
        {kBltSubAlpha, 65535, 255, 65535, 0},     {kBltSubAlpha, 65535, 0, 40000, 40000},
        {kBltSubAlpha, 32768, 255, 65535, 32767}, {kBltSubAlpha, 65535, 1, 300, 43},
        {kBltSubAlpha, 0, 255, 1234, 1234},       {kBltSubAlpha_I, 65535, 0, 65535, 0},
        {kBltSubAlpha_I, 65535, 255, 100, 100},   {kBltSubAlpha_I, 32768, 0, 65535, 32767},
        {kBltSubAlpha_I, 65535, 254, 300, 43},    {kBltSubAlpha_I, 0, 0, 1234, 1234},
    };
    for (const TCase& c : cases) {
        auto info = Request<TBpp64>(c.id);
        info.opacity = c.op;
        const TBpp32 s(9, 8, 7, c.sa);
        TBpp64 d(1, 2, 3, c.a);
        Blt(&info, &s, 0, &d, 0, 1);
        EXPECT_EQ(d, TBpp64(1, 2, 3, c.want)) << c.id << " " << c.op << " " << int(c.sa) << " " << c.a;
    }
}
