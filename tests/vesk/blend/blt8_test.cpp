// Kernel selection of 8-bit sources onto every destination, and the properties every kernel of the class
// shares: single-pixel tests equal row runs, zero sources leave what the skip test promises, and the row
// fast paths give what the shaped path gives.
#include "vesk/blend/blt8.h"

#include "vesk/image/image8.h"

#include "tests/vesk/blend/blt_harness.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <vector>

using namespace vesk;
using vesk_test::ExpectSelection;

namespace {

template <class D> using TK = TBltFunc<TBpp8, D>;

// The blend-mode kernels of ids 5 to 27 and, 24 further on, their destination-alpha twins, in the order of
// the library's mode list.
template <class D> std::vector<TK<D>> KeepModes()
{
// The same kernel name serves several destinations, so the element type of the returned vector
// picks the one for D. The second macro argument is not used. The trailing comma after the last
// mode is legal in a braced list.
#define VESK_TEST_KEEP(Name, F) &CBlt8::Name,
    return {VESK_BLEND_MODES(VESK_TEST_KEEP)};
#undef VESK_TEST_KEEP
}
template <class D> std::vector<TK<D>> DAModes()
{
// Pasting DA onto the name means that a mode in the list needs a twin named this way, or this does
// not compile.
#define VESK_TEST_DA(Name, F) &CBlt8::Name##DA,
    return {VESK_BLEND_MODES(VESK_TEST_DA)};
#undef VESK_TEST_DA
}
// Position k in the mode list is taken as the distance from kBltAdd and from kBltAddDA. Both id
// ranges must therefore be contiguous and in list order; a mode inserted in the list but not among
// the ids would shift the expectation for those after it.
template <class D> void AddModes(std::map<int, TK<D>>& m)
{
    const auto keep = KeepModes<D>();
    const auto da = DAModes<D>();
    for (size_t k = 0; k < keep.size(); ++k) {
        m[kBltAdd + int(k)] = keep[k];
        m[kBltAddDA + int(k)] = da[k];
    }
}

// Random pixels, with transparent, opaque and colour-equal ones common enough to reach every branch.
struct TRandom
{
    // The fixed seed repeats the same draws on each run, so a failure can be reproduced. Each
    // helper builds its own generator, and an added draw changes the data of everything after it
    // in that helper.
    std::mt19937 rng{20240611};

    // Gives 0 to n - 1; n must not be zero, as it is the divisor.
    uint32_t Below(uint32_t n) { return uint32_t(rng() % n); }
    TBpp8 Source()
    {
        // Half the draws come from this table. 0 and 255 stand in it twice, so each makes up about
        // an eighth of all sources, while 127 and 128 lie on either side of the Dot threshold.
        static const TBpp8 kEdges[] = {0, 0, 255, 255, 128, 127, 1, 254};
        return Below(2) ? kEdges[Below(8)] : TBpp8(Below(256));
    }
    // There is no general body, so a new destination type needs its own specialisation before the
    // helpers below can link.
    template <class D> D Pixel(const D& colour);
};

template <> TBpp64 TRandom::Pixel(const TBpp64& colour)
{
    // Of six equal cases, one returns the colour itself, one is transparent, one is opaque and
    // shares only its green with the colour for certain, and three are fully random.
    switch (Below(6)) {
    case 0:
        return colour;
    case 1:
        return TBpp64(uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), 0);
    case 2:
        return TBpp64(uint16_t(rng()), colour.g, uint16_t(rng()), 65535);
    default:
        return TBpp64(uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), uint16_t(rng()));
    }
}
template <> TBpp32 TRandom::Pixel(const TBpp32& colour)
{
    // The same six cases as for 64-bit pixels, with 255 as the opaque alpha.
    switch (Below(6)) {
    case 0:
        return colour;
    case 1:
        return TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0);
    case 2:
        return TBpp32(uint8_t(rng()), colour.g, uint8_t(rng()), 255);
    default:
        return TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
    }
}
template <> TBpp16 TRandom::Pixel(const TBpp16& colour)
{
    // About a fifth are the colour, a fifth are 0 or 65535 and three fifths are random: the second
    // test is made only when the first fails, so its quarter applies to the remaining four fifths.
    return Below(5) == 0 ? colour : Below(4) == 0 ? TBpp16(Below(2) * 65535) : TBpp16(rng());
}
template <> TBpp8 TRandom::Pixel(const TBpp8& colour)
{
    return Below(5) == 0 ? colour : TBpp8(rng());
}
template <> TBpp1 TRandom::Pixel(const TBpp1&)
{
    // One value fills a whole byte, that is eight one-bit pixels, and the colour plays no part.
    return TBpp1(uint8_t(rng()));
}

// The branches are chosen at compile time. A one-bit request keeps its default colour and uses up
// no draw. The colours with an alpha channel are opaque at least half the time, so both opaque and
// translucent colours occur.
template <class D> void RandomColour(TRandom& r, CBltInfo<D>& info)
{
    if constexpr (std::is_same_v<D, TBpp64>)
        info.color = TBpp64(uint16_t(r.rng()), uint16_t(r.rng()), uint16_t(r.rng()),
                            r.Below(2) ? 65535 : uint16_t(r.rng()));
    else if constexpr (std::is_same_v<D, TBpp32>)
        info.color =
            TBpp32(uint8_t(r.rng()), uint8_t(r.rng()), uint8_t(r.rng()), r.Below(2) ? 255 : uint8_t(r.rng()));
    else if constexpr (!std::is_same_v<D, TBpp1>)
        info.color = D(r.rng());
}

template <class D> std::vector<typename CBltInfo<D>::TOpacity> Opacities()
{
    using TO = typename CBltInfo<D>::TOpacity;
    // Full, just over half (32768 of 65535, or 128 of 255), the smallest step and none. The
    // one-pixel test indexes this list with Below(4), so the count there must change with the
    // list.
    return {TPixelTraits<D>::kFull, TO(TPixelTraits<D>::kFull / 2 + 1), TO(1), TO(0)};
}

// Runs the kernel that the request selects over a row; one-bit rows start at bit 3 of a byte buffer.
template <class D> void RunRow(const CBltInfo<D>& info, std::vector<D>& dst, const std::vector<TBpp8>& src)
{
    // The count comes from src alone, so dst must have room for at least that many pixels.
    Blt(&info, src.data(), 0, dst.data(), 0, int(src.size()));
}

// Turns pixels into plain integers that gtest can compare and print. Word() takes a multi-channel
// pixel as one number, so a difference in alpha alone also counts.
template <class D> std::vector<uint64_t> Values(const std::vector<D>& v)
{
    std::vector<uint64_t> out;
    for (const D& p : v) {
        if constexpr (std::is_same_v<D, TBpp64> || std::is_same_v<D, TBpp32>)
            out.push_back(p.Word());
        else
            out.push_back(uint64_t(p));
    }
    return out;
}

// A mask whose mode (3) leaves every coverage as it is, and a falloff without weights: both force the
// per-pixel shaping path without changing a value.
struct TIdentityShaping
{
    // The values run from 0 to 170 and stay below 255, so a kernel that did apply this mask would
    // change the coverage and show up in the comparison.
    CImage8 mask{3, 2};
    CAirBrushTable falloff;
    TIdentityShaping()
    {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                mask.PixelSetNC(x, y, TBpp8(40 * x + 90 * y));
    }
    // The request keeps pointers to members of this object, which must therefore outlive every run
    // that uses it.
    template <class D> void Apply(CBltInfo<D>& info)
    {
        info.mask = &mask;
        info.maskMode = 3;
        info.falloff = &falloff;
    }
};

template <class D> void ExpectFastPathsEqualShapedPath(const char* pair)
{
    TRandom r;
    TIdentityShaping shaping;
    // Starts at -1 so that an id below the valid range takes part as well.
    for (int id = -1; id < kBltTypeCount; ++id) {
        for (const auto op : Opacities<D>()) {
            for (bool gamma : {false, true}) {
                CBltInfo<D> fast;
                fast.type = TBltType(id);
                fast.opacity = op;
                fast.gamma = gamma;
                // With 37 pixels the row covers x = 5 to 41, well past the width of the
                // three-pixel mask.
                fast.x = 5;
                fast.y = 7;
                RandomColour(r, fast);
                // Copied only after the colour is drawn, so the two requests differ in nothing but
                // the shaping. A second call to RandomColour would give the shaped run another
                // colour.
                CBltInfo<D> shaped = fast;
                shaping.Apply(shaped);
                std::vector<TBpp8> src(37);
                std::vector<D> dst(src.size());
                for (size_t i = 0; i < src.size(); ++i) {
                    src[i] = r.Source();
                    dst[i] = r.Pixel<D>(fast.color);
                }
                // Both runs need their own copy of the destination, since a kernel reads the row
                // that it overwrites.
                std::vector<D> viaFast = dst, viaShaped = dst;
                RunRow(fast, viaFast, src);
                RunRow(shaped, viaShaped, src);
                // A failed ASSERT returns from this helper only, which is why it returns void. The
                // calling test still goes on to its next destination type.
                ASSERT_EQ(Values(viaFast), Values(viaShaped))
                    << pair << " id " << id << " opacity " << op << " gamma " << gamma;
            }
        }
    }
}

template <class D> void ExpectBlendTestEqualsOnePixelRow(const char* pair)
{
    TRandom r;
    CImage8 mask(2, 2);
    mask.PixelSetNC(0, 0, 200);
    mask.PixelSetNC(1, 0, 30);
    mask.PixelSetNC(0, 1, 0);
    mask.PixelSetNC(1, 1, 255);
    // Both ends are out of range here, -1 and kBltTypeCount, so the two routes must also agree on
    // ids that name no kernel.
    for (int id = -1; id <= kBltTypeCount; ++id) {
        for (int k = 0; k < 24; ++k) {
            CBltInfo<D> info;
            info.type = TBltType(id);
            info.opacity = Opacities<D>()[r.Below(4)];
            info.gamma = r.Below(2) != 0;
            // A random key makes the kernels that compare against it see values other than the
            // default.
            info.key = D(r.Pixel<D>(D{}));
            RandomColour(r, info);
            // Eight of the 24 rounds are masked. Positions 0 to 3 over a 2 by 2 mask go past its
            // edges, and mode 3 is the one outside the defined range.
            if (k % 3 == 0) {
                info.mask = &mask;
                info.maskMode = int(r.Below(4));
                info.x = int(r.Below(4));
                info.y = int(r.Below(4));
            }
            const D before = r.Pixel<D>(info.color);
            const TBpp8 src = r.Source();
            std::vector<D> row = {before};
            RunRow(info, row, {src});
            // BlendTest returns its result and takes the destination as const, so before still
            // holds the value that the row was started from.
            const D got = BlendTest(&info, &before, &src);
            ASSERT_EQ(Values(std::vector<D>{got}), Values(row)) << pair << " id " << id;
        }
    }
}

template <class D> void ExpectSkipableZeroRowsLeaveTheDestination(const char* pair)
{
    TRandom r;
    for (int id = 0; id < kBltTypeCount; ++id) {
        // SkipableOp sees only the type, not the destination, so unserved ids have to be filtered
        // out first. Such an id falls back to another kernel, which onto 16 and 8 bits is Copy,
        // and that would write the zeros into the row.
        if (!kBltServed<TBpp8, D>.Has(id) || !SkipableOp(TBltType(id))) continue;
        for (const auto op : Opacities<D>()) {
            CBltInfo<D> info;
            info.type = TBltType(id);
            info.opacity = op;
            RandomColour(r, info);
            std::vector<D> dst(16);
            for (D& p : dst)
                p = r.Pixel<D>(info.color);
            // dst stays as the reference, and the run works on the copy.
            std::vector<D> row = dst;
            RunRow(info, row, std::vector<TBpp8>(dst.size(), 0));
            EXPECT_EQ(Values(row), Values(dst)) << pair << " id " << id << " opacity " << op;
        }
    }
}

} // namespace

TEST(CBlt8, SelectionOnto64BitPixels)
{
    // Lists the ids whose kernel is spelled out by name; the separable and destination-alpha modes
    // are added from the mode list below.
    std::map<int, TK<TBpp64>> m = {{kBltNormal, &CBlt8::Normal},
                                   {kBltNormalDA, &CBlt8::NormalDA},
                                   {kBltSubAlpha, &CBlt8::SubAlpha},
                                   {kBltSubAlpha_I, &CBlt8::SubAlpha_I},
                                   {kBltSubAlpha2, &CBlt8::SubAlpha2},
                                   {kBltMix, &CBlt8::Mix},
                                   {kBltMixPA, &CBlt8::MixPA},
                                   {kBltAbove, &CBlt8::Above},
                                   {kBltAbovePA, &CBlt8::AbovePA},
                                   {kBltMaxAlpha, &CBlt8::MaxAlpha},
                                   {kBltDot, &CBlt8::Dot},
                                   {kBltDotDA, &CBlt8::DotDA},
                                   {kBltDotErase, &CBlt8::DotErase}};
    AddModes<TBpp64>(m);
    // Copy, the raster operations and the unserved specials paint with NormalDA.
    ExpectSelection<TBpp64>("8>64", &CBlt8::GetFunc64, &CBlt8::NormalDA, m);
}

TEST(CBlt8, SelectionOnto32BitPixels)
{
    // Unlike 64-bit pixels, this destination has kernels of its own for Copy, Normal_I and
    // ArgbMove, but none for the Mix and Above family.
    std::map<int, TK<TBpp32>> m = {{kBltCopy, &CBlt8::Copy},
                                   {kBltNormal, &CBlt8::Normal},
                                   {kBltNormalDA, &CBlt8::NormalDA},
                                   {kBltSubAlpha, &CBlt8::SubAlpha},
                                   {kBltSubAlpha_I, &CBlt8::SubAlpha_I},
                                   {kBltSubAlpha2, &CBlt8::SubAlpha2},
                                   {kBltNormal_I, &CBlt8::Normal_I},
                                   {kBltArgbMove, &CBlt8::ArgbMove},
                                   {kBltDot, &CBlt8::Dot},
                                   {kBltDotDA, &CBlt8::DotDA},
                                   {kBltDotErase, &CBlt8::DotErase}};
    AddModes<TBpp32>(m);
    // And, Or, Xor and the specials 55 to 61 and 64 to 68 paint with Normal.
    ExpectSelection<TBpp32>("8>32", &CBlt8::GetFunc32, &CBlt8::Normal, m);
}

TEST(CBlt8, SelectionOntoSingleChannelPixels)
{
    // NormalDA shares Normal because a single channel has no alpha to weigh in. Dot is absent and
    // so falls to Copy, which is why the 16-bit case table expects 200 * 257 from it.
    ExpectSelection<TBpp16>("8>16", &CBlt8::GetFunc16, &CBlt8::Copy,
                            {{kBltCopy, &CBlt8::Copy},
                             {kBltNormal, &CBlt8::Normal},
                             {kBltSub, &CBlt8::Sub},
                             {kBltNormalDA, &CBlt8::Normal},
                             {kBltMix, &CBlt8::Mix},
                             {kBltAbove, &CBlt8::Above},
                             {kBltSub_I, &CBlt8::Sub_I},
                             {kBltSub2, &CBlt8::Sub2}});
    // Mix has no entry and falls to Copy, while the raster And and Or, Key and both Dot kernels
    // exist here and not onto 16 bits.
    ExpectSelection<TBpp8>("8>8", &CBlt8::GetFunc8, &CBlt8::Copy,
                           {{kBltCopy, &CBlt8::Copy},
                            {kBltAnd, &CBlt8::And},
                            {kBltOr, &CBlt8::Or},
                            {kBltNormal, &CBlt8::Normal},
                            {kBltAdd, &CBlt8::Add},
                            {kBltSub, &CBlt8::Sub},
                            {kBltMul, &CBlt8::Mul},
                            {kBltNormalDA, &CBlt8::Normal},
                            {kBltAbove, &CBlt8::Above},
                            {kBltSub_I, &CBlt8::Sub_I},
                            {kBltSub2, &CBlt8::Sub2},
                            {kBltKey, &CBlt8::Key},
                            {kBltDot, &CBlt8::Dot},
                            {kBltDotErase, &CBlt8::DotErase}});
    // Onto one bit every identifier without a kernel of its own, Copy included, is Or.
    ExpectSelection<TBpp1>("8>1", &CBlt8::GetFunc1, &CBlt8::Or,
                           {{kBltOr, &CBlt8::Or},
                            {kBltSub, &CBlt8::Sub},
                            {kBltSub_I, &CBlt8::Sub_I},
                            {kBltDot, &CBlt8::Dot},
                            {kBltDotErase, &CBlt8::DotErase}});
}

TEST(CBlt8, BlendTestEqualsAOnePixelRow)
{
    ExpectBlendTestEqualsOnePixelRow<TBpp64>("8>64");
    ExpectBlendTestEqualsOnePixelRow<TBpp32>("8>32");
    ExpectBlendTestEqualsOnePixelRow<TBpp16>("8>16");
    ExpectBlendTestEqualsOnePixelRow<TBpp8>("8>8");
    ExpectBlendTestEqualsOnePixelRow<TBpp1>("8>1");
}

TEST(CBlt8, FastPathsEqualTheShapedPath)
{
    ExpectFastPathsEqualShapedPath<TBpp64>("8>64");
    ExpectFastPathsEqualShapedPath<TBpp32>("8>32");
    ExpectFastPathsEqualShapedPath<TBpp16>("8>16");
    ExpectFastPathsEqualShapedPath<TBpp8>("8>8");
}

TEST(CBlt8, ZeroSourceRowsOfSkipableKernelsLeaveTheDestination)
{
    ExpectSkipableZeroRowsLeaveTheDestination<TBpp64>("8>64");
    ExpectSkipableZeroRowsLeaveTheDestination<TBpp32>("8>32");
    ExpectSkipableZeroRowsLeaveTheDestination<TBpp16>("8>16");
    ExpectSkipableZeroRowsLeaveTheDestination<TBpp8>("8>8");
    ExpectSkipableZeroRowsLeaveTheDestination<TBpp1>("8>1");
}

TEST(CBlt8, EmptyCountsWriteNothing)
{
    const TBpp8 src[2] = {255, 255};
    for (int id = 0; id < kBltTypeCount; ++id) {
        // A negative count must do nothing too. A kernel that converted it to unsigned would run
        // far past these one-pixel destinations.
        for (int count : {0, -4}) {
            const CBltInfo<TBpp64> i64{TBltType(id)};
            TBpp64 d64 = TBpp64(1, 2, 3, 4);
            // The kernel is fetched and called directly instead of through Blt, so it must itself
            // cope with an empty count. Its destination comes before the source, the reverse of
            // the order in Blt.
            CBlt8::GetFunc64 (&i64)(&i64, &d64, src, count);
            EXPECT_EQ(d64.Word(), TBpp64(1, 2, 3, 4).Word()) << id;
            const CBltInfo<TBpp32> i32{TBltType(id)};
            TBpp32 d32 = TBpp32(1, 2, 3, 4);
            CBlt8::GetFunc32 (&i32)(&i32, &d32, src, count);
            EXPECT_EQ(d32.Word(), TBpp32(1, 2, 3, 4).Word()) << id;
            const CBltInfo<TBpp16> i16{TBltType(id)};
            TBpp16 d16 = 7;
            CBlt8::GetFunc16 (&i16)(&i16, &d16, src, count);
            EXPECT_EQ(d16, 7) << id;
            const CBltInfo<TBpp8> i8{TBltType(id)};
            TBpp8 d8 = 7;
            CBlt8::GetFunc8 (&i8)(&i8, &d8, src, count);
            EXPECT_EQ(d8, 7) << id;
            const CBltInfo<TBpp1> i1{TBltType(id)};
            // Half the bits are set and half clear, so a stray Or and a stray Sub would both be
            // noticed.
            TBpp1 d1(0x0F);
            // One-bit kernels take an extra argument after the destination, the index of the first
            // bit, because a pointer can address no less than a byte.
            CBlt8::GetFunc1 (&i1)(&i1, &d1, 0, src, count);
            EXPECT_EQ(d1.v, 0x0F) << id;
        }
    }
}
