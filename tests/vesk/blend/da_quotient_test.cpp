// The destination-alpha formulas divide each pixel's channels through one reciprocal in double. These
// suites hold the reciprocal quotient to the integer division at the edges of its range, and every formula
// to its older form with one integer division per channel, over random pixels of every alpha class.
#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/blt_info.h"
#include "vesk/blend/lanes_avx2.h"
#include "vesk/core/simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using namespace vesk;
using namespace vesk::blend_detail;

namespace {

// Every divisor t up to 2^kT, numerators k t - 1, k t and k t + 1 for quotients k spread up to 2^kA.
template <int kB> void CheckBoundaries(uint64_t firstT, uint64_t lastT, uint64_t tStep, int kA)
{
    // These quotients sit at the ends of the range and around the 8-bit limits, and the loop below
    // adds three for each higher power of two. At b = 9 it pushes 511, 512 and 768.
    std::vector<uint64_t> ks = {0, 1, 2, 3, 127, 128, 254, 255, 256};
    for (int b = 9; b <= kA; ++b) {
        ks.push_back((uint64_t(1) << b) - 1);
        ks.push_back(uint64_t(1) << b);
        ks.push_back((uint64_t(3) << b) / 2);
    }
    for (uint64_t t = firstT; t <= lastT; t += tStep) {
        const double r = 1.0 / double(t);
        for (uint64_t k : ks) {
            // The loop above also pushes 2^kA and one and a half times that, which lie outside the
            // tested range. With kA = 16, 65535 stays while 65536 and 98304 are dropped here.
            if (k >= (uint64_t(1) << kA)) continue;
            for (int off : {-1, 0, 1}) {
                // With k = 0 there is no numerator below zero; the unsigned sum would wrap to 2^64
                // - 1.
                if (k == 0 && off < 0) continue;
                // Minus one becomes 2^64 - 1 as unsigned, and adding it wraps round to k t - 1.
                // For t = 3 and k = 2 the numerators are 5, 6 and 7, with quotients 1, 2 and 2, so
                // a reciprocal that errs either way shows at the step.
                const uint64_t n = k * t + uint64_t(int64_t(off));
                // Only small divisors get here with a quotient too large: t = 1, k = 65535 and off
                // = 1 give 65536, one past the range when kA is 16.
                if (n / t >= (uint64_t(1) << kA)) continue;
                // A failed assertion returns from this helper only, so the calls that follow it in
                // the test still run.
                ASSERT_EQ(FloorDivRecip<kB>(n, r), n / t) << "n " << n << " t " << t;
            }
        }
    }
}

TEST(BlendFormulaDA, ReciprocalQuotientsAreExactAtEveryBoundary)
{
    // The 8-bit frames (t below 2^16 or 2^17, quotients to 255) and the 16-bit ones (t below 2^16,
    // numerators below 2^33), every divisor; the 16-bit InvDA (t below 2^33, quotients to 65535) at a
    // stride, with its top divisors.
    CheckBoundaries<16>(1, 1 << 16, 1, 33);
    // In each of the four calls the bits of the divisor and of the quotient add up to 49, so
    // numerators stay below about 2^49 and a double holds them exactly. Raising one bound without
    // lowering the other eats into that margin.
    CheckBoundaries<17>(1, 1 << 17, 1, 32);
    CheckBoundaries<33>(1, uint64_t(1) << 33, 65521, 16);
    // The stride above takes about 131,000 divisors and need not land on the largest ones, so the
    // last 4097 are walked one by one.
    CheckBoundaries<33>((uint64_t(1) << 33) - 4096, uint64_t(1) << 33, 1, 16);
}

#if VESK_SIMD_AVX2
// The float-lane quotient of the 32-to-64-bit over kernel, eight divisors at a time: every divisor below
// 2^16, numerators k t - 1, k t and k t + 1 for quotients k spread up to 65535 (n below 2^32).
VESK_AVX2 void CheckLaneQuotients()
{
    std::vector<uint32_t> ks = {0, 1, 2, 3, 127, 128, 254, 255, 256, 65534, 65535};
    // Stopping at b = 15 keeps every quotient in 16 bits: the largest pushed here is 3 * 2^15 / 2
    // = 49152. The two top quotients are in the list already.
    for (int b = 9; b <= 15; ++b)
        for (uint32_t k : {(1u << b) - 1, 1u << b, (3u << b) / 2})
            ks.push_back(k);
    using namespace lanes_avx2;
    for (uint32_t t0 = 1; t0 < 65536; t0 += 8) {
        // The aligned load and store intrinsics below fault on addresses that are not multiples of
        // 32.
        alignas(32) uint32_t t[8], n[8], q[8];
        // The last block starts at 65529, so its eighth lane would be 65536; the clamp repeats
        // 65535 there and keeps the divisor in range.
        for (int j = 0; j < 8; ++j)
            t[j] = std::min<uint32_t>(t0 + uint32_t(j), 65535);
        const __m256i ra = _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
        const __m256i ra1 = _mm256_sub_epi32(ra, Set(1));
        const __m256 r2 = TwiceReciprocal(ra);
        for (uint32_t k : ks)
            for (int off : {-1, 0, 1}) {
                for (int j = 0; j < 8; ++j) {
                    // The sum is formed in 64 bits so that the range test below sees a wrapped or
                    // oversized value before it is narrowed. The largest product, 65535 * 65535 =
                    // 4294836225, still fits 32 bits, even with one added.
                    const uint64_t v = uint64_t(k) * t[j] + uint64_t(int64_t(off));
                    // Off the range (k = 0 less one, quotients of 2^16): the quotient of k t instead.
                    n[j] = (k == 0 && off < 0) || v / t[j] > 65535 ? k * t[j] : uint32_t(v);
                }
                const __m256i nv = _mm256_load_si256(reinterpret_cast<const __m256i*>(n));
                _mm256_store_si256(reinterpret_cast<__m256i*>(q), DivBelow65536(nv, ra, ra1, r2));
                for (int j = 0; j < 8; ++j)
                    ASSERT_EQ(q[j], n[j] / t[j]) << "n " << n[j] << " t " << t[j];
            }
    }
}
#endif

TEST(BlendFormulaDA, FloatLaneQuotientsAreExactAtEveryBoundary)
{
#if VESK_SIMD_AVX2
    // Building with AVX2 code does not mean that the processor has it; without this check the call
    // below could stop on an illegal instruction.
    if (NSimdCpuLevel() == TSimdLevel::Plain) GTEST_SKIP() << "no AVX2";
    CheckLaneQuotients();
#else
    GTEST_SKIP() << "no vector road";
#endif
}

// Today's formulas as they were written with one integer division per channel.
template <class Mode> void DividingDA8(TBpp32* d, const TBpp32* s, uint8_t op)
{
    // The arithmetic keeps alphas multiplied by 255 until the end. With da = 128, s->a = 255 and
    // op = 128, x is 32640, w is 128 and t is 32640 + 32640 - 16384 = 48896, which stands for an
    // alpha of about 191.75.
    const uint64_t da = d->a;
    const uint64_t x = uint64_t(s->a) * op;
    const uint64_t w = div255_64(x);
    const uint64_t t = x + 255 * da - w * da;
    // This happens only when the source contributes nothing and the destination is transparent. It
    // must come before the division by t, and it leaves the pixel's channels as they were.
    if (t == 0) return;
    uint64_t y[3];
    // A mode that returns false leaves the whole pixel alone, its alpha included. The blended
    // channels are all taken here, before any channel of d is overwritten.
    if (!Mode::template Y<TBpp32>(*d, *s, w, y)) return;
    // Since t equals e + x exactly, the quotient in the lambda is a true weighted mean of the two
    // channels and cannot exceed 255.
    const uint64_t e = (255 - w) * da;
    // The shift stands in for a division by 255 and reaches 255 at t = 65025. For t = 48896 it
    // gives 192, and with da = 128 the mode's share g becomes 96.
    const uint64_t g0 = (t + 510) >> 8;
    const uint64_t g = da == 255 ? g0 : div255_64(da * g0);
    auto channel = [&](uint64_t dv, uint64_t sv, uint64_t yv) {
        if (g > 254) return uint8_t(yv);
        // Continuing those numbers with dv = 0, sv = 255 and yv = 0, xv is 32640 * 255 / 48896 =
        // 170, and the mix is 170 * 159 / 255 = 106.
        const uint64_t xv = (e * dv + x * sv) / t;
        return uint8_t(div255_64(yv * g + xv * (255 - g)));
    };
    d->b = channel(d->b, s->b, y[0]);
    d->g = channel(d->g, s->g, y[1]);
    d->r = channel(d->r, s->r, y[2]);
    d->a = uint8_t(div255_64(t));
}

template <class Mode> void DividingDA16(TBpp64* d, const TBpp64* s, uint16_t op)
{
    const uint64_t da = d->a;
    const uint64_t x = uint64_t(s->a) * op;
    const uint64_t w = div65535_64(x);
    // Unlike the 8-bit form, the new alpha is reduced to 16 bits first and then serves as the
    // divisor. The rounding is part of the expected result, so the steps cannot be regrouped to
    // match the 8-bit ones.
    const uint64_t ra = div65535_64(x + da * 65535 - w * da);
    // Tiny but nonzero inputs also end here: with da = 0, alpha 1 and opacity 1, x is 1 and ra
    // comes to 0, so the pixel is left untouched.
    if (ra == 0) return;
    uint64_t y[3];
    if (!Mode::template Y<TBpp64>(*d, *s, w, y)) return;
    const uint64_t m = div65535_64(da * (65535 - w));
    const uint64_t g = da == 65535 ? ra : div65535_64(da * ra);
    auto channel = [&](uint64_t dv, uint64_t sv, uint64_t yv) {
        if (g == 65535) return uint16_t(yv);
        const uint64_t xv = (m * dv + w * sv) / ra;
        return uint16_t(div65535_64(yv * g + xv * (65535 - g)));
    };
    // Each call reads its own channel before replacing it, and the lambda uses the saved da and
    // not d->a, so the writes do not disturb one another.
    d->b = channel(d->b, s->b, y[0]);
    d->g = channel(d->g, s->g, y[1]);
    d->r = channel(d->r, s->r, y[2]);
    d->a = uint16_t(ra);
}

template <class P> void DividingInvDA(P* d, const P* s, typename TPixelTraits<P>::TOpacity op)
{
    using TC = typename TPixelTraits<P>::TChannel;
    constexpr uint64_t M = kMax<P>;
    const uint64_t da = d->a;
    const uint64_t x = uint64_t(s->a) * op;
    // The sum can pass 32 bits at 16-bit depth, which is why M and all the terms are 64-bit.
    const uint64_t t = x + M * da - da * (x / M);
    if (t == 0) return;
    const uint64_t w = TPixelTraits<P>::Div(x);
    // Both this division and the one in t truncate, so e + x falls short of t by da unless M
    // divides x. For 8 bits with x = 40000 and da = 100, e is 9800 and t is 49900, while e + x is
    // 49800. Simplifying either expression would change results.
    const uint64_t e = da * ((M * M - x) / M);
    const uint64_t ra = t / M;
    const uint64_t g = (da * ra) / M;
    auto channel = [&](uint64_t dv, uint64_t sv) {
        const uint64_t xv = (e * dv + x * sv) / t;
        const uint64_t yv = InvChannel<P>(int64_t(dv), int64_t(sv), w);
        // The weights g and M - g add up to M, and this last division truncates instead of going
        // through TPixelTraits<P>::Div, which gave w.
        return TC((yv * g + (M - g) * xv) / M);
    };
    d->b = channel(d->b, s->b);
    d->g = channel(d->g, s->g);
    d->r = channel(d->r, s->r);
    d->a = TC(ra);
}

void DividingSetDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    const uint64_t da = d->a;
    const uint64_t x = uint64_t(s->a) * op;
    const uint64_t w = div255_64(x);
    const uint64_t t = x + 255 * da - w * da;
    if (t == 0) return;
    const uint64_t e = (255 - w) * da;
    // Here e + x is exactly t, so an equal channel would come back unchanged from the division
    // anyway; the test only saves the work.
    if (d->b != s->b) d->b = uint8_t((e * d->b + x * s->b) / t);
    if (d->g != s->g) d->g = uint8_t((e * d->g + x * s->g) / t);
    if (d->r != s->r) d->r = uint8_t((e * d->r + x * s->r) / t);
    d->a = uint8_t(div255_64(t));
}

void DividingSetDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    const uint64_t da = d->a;
    const uint64_t x = uint64_t(s->a) * op;
    const uint64_t w = div65535_64(x);
    const uint64_t ra = div65535_64(x + da * 65535 - w * da);
    if (ra == 0) return;
    const uint64_t m = div65535_64(da * (65535 - w));
    // At this depth m + w can miss ra through rounding, so an equal channel could drift if it were
    // divided. The comparison is therefore part of the result and not just a shortcut.
    if (d->b != s->b) d->b = uint16_t((m * d->b + w * s->b) / ra);
    if (d->g != s->g) d->g = uint16_t((m * d->g + w * s->g) / ra);
    if (d->r != s->r) d->r = uint16_t((m * d->r + w * s->r) / ra);
    d->a = uint16_t(ra);
}

template <class P> using TPixelFn = void (*)(P*, const P*, typename TPixelTraits<P>::TOpacity);

template <class P> struct TPair
{
    const char* name;
    // Both have one signature, and its type is what selects the right overload when a table entry
    // takes the address of an overloaded name such as PixelSetDA or DividingSetDA.
    TPixelFn<P> now, dividing;
};

template <class P> std::vector<TPair<P>> Pairs()
{
    constexpr bool k8 = std::is_same_v<P, TBpp32>;
    // The mode object is passed only for its type, which picks the dividing frame to instantiate.
    auto da = [](auto mode) -> TPixelFn<P> {
        using M = decltype(mode);
        // The branch has to be constexpr: the other depth's function has a different pointer type
        // and would not convert to TPixelFn<P>.
        if constexpr (k8)
            return &DividingDA8<M>;
        else
            return &DividingDA16<M>;
    };
    using H = THsl;
    // Each row must pair a formula with the mode of the same blend. Hue is the one HSL mode whose
    // second argument depends on the depth, and Normal and Inv have dividing forms of their own.
    return {
        {"Normal", &PixelSetDA, &DividingSetDA},
        {"Add", &PixelSetAddDA, da(TAddMode())},
        {"Add2", &PixelSetAdd2DA, da(TAddWeightedMode())},
        {"Sub", &PixelSetSubDA, da(TSubMode())},
        {"Mul", &PixelSetMulDA, da(TMulMode())},
        {"Div", &PixelSetDivDA, da(TDivMode())},
        {"Overlay", &PixelSetOverlayDA, da(TOverlayMode())},
        {"Screen", &PixelSetScreenDA, da(TScreenMode())},
        {"Light", &PixelSetLightDA, da(TLightMode())},
        {"Dark", &PixelSetDarkDA, da(TDarkMode())},
        {"Diff", &PixelSetDiffDA, da(TDiffMode())},
        {"Exclusion", &PixelSetExclusionDA, da(TExclusionMode())},
        {"Dodge", &PixelSetDodgeDA, da(TDodgeMode())},
        {"Burn", &PixelSetBurnDA, da(TBurnMode())},
        {"DodgeLinear", &PixelSetDodgeLinearDA, da(TDodgeLinearMode())},
        {"BurnLinear", &PixelSetBurnLinearDA, da(TBurnLinearMode())},
        {"SoftLight", &PixelSetSoftLightDA, da(TSoftLightMode())},
        {"HardLight", &PixelSetHardLightDA, da(THardLightMode())},
        {"HslHue", &PixelSetHslHueDA, da(THslMode<H::Hue, !k8>())},
        {"HslSaturation", &PixelSetHslSaturationDA, da(THslMode<H::Saturation, false>())},
        {"HslColor", &PixelSetHslColorDA, da(THslMode<H::Color, false>())},
        {"HslLuminosity", &PixelSetHslLuminosityDA, da(THslMode<H::Luminosity, false>())},
        {"Hardmix", &PixelSetHardmixDA, da(THardmixMode())},
        {"Inv", &PixelSetInvDA, &DividingInvDA<P>},
    };
}

// A channel or alpha: the ends, the values next to them, half, or any.
template <class C> C Value(std::mt19937& rng)
{
    // The complement is computed as int, so the outer cast is needed to bring it back to 255 or
    // 65535.
    constexpr C kFull = C(~C(0));
    switch (rng() % 8) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return C(kFull - 1);
    case 3:
        return kFull;
    case 4:
        // This gives either side of the middle: 127 or 128 at 8 bits, 32767 or 32768 at 16.
        return C(kFull / 2 + rng() % 2);
    default:
        return C(rng());
    }
}

template <class P> void CheckFormulas(uint32_t seed)
{
    using C = decltype(P::a);
    // One generator runs through all the pairs, so adding or moving a pair in the table changes
    // the pixels that later pairs are given.
    std::mt19937 rng(seed);
    for (const TPair<P>& pair : Pairs<P>())
        for (int round = 0; round < 40000; ++round) {
            const P s(Value<C>(rng), Value<C>(rng), Value<C>(rng), Value<C>(rng));
            P d(Value<C>(rng), Value<C>(rng), Value<C>(rng), Value<C>(rng));
            if (rng() % 4 == 0) d.g = s.g; // equal channels keep their value in Normal
            const C op = Value<C>(rng);
            // The functions work in place, so each gets its own copy and d stays as it was for the
            // failure message.
            P now = d, before = d;
            pair.now(&now, &s, op);
            pair.dividing(&before, &s, op);
            // The unary plus turns 8-bit channels into int, which would otherwise print as
            // characters.
            ASSERT_TRUE(now.b == before.b && now.g == before.g && now.r == before.r && now.a == before.a)
                << pair.name << " d " << +d.b << "," << +d.g << "," << +d.r << "," << +d.a << " s " << +s.b
                << "," << +s.g << "," << +s.r << "," << +s.a << " op " << +op;
        }
}

TEST(BlendFormulaDA, ReciprocalFormulasEqualTheDividingForms)
{
    CheckFormulas<TBpp32>(53);
    CheckFormulas<TBpp64>(54);
}

// Every destination alpha under every source alpha at a few opacities, with channels at the ends and
// between, for the over operator of both depths and the 8-bit Multiply frame.
TEST(BlendFormulaDA, ReciprocalOverEqualsTheDividingFormAtEveryAlphaPair)
{
    const uint8_t channels[][2] = {{0, 255}, {255, 0}, {1, 254}, {200, 13}, {128, 127}};
    // The counters are int because an 8-bit one could never reach the bound of 256 on the source
    // alpha.
    for (int op : {255, 254, 128, 1})
        for (int da = 1; da < 255; ++da)
            for (int sa = 1; sa < 256; ++sa)
                for (const auto& c : channels) {
                    const TBpp32 s(c[1], c[0], c[1], uint8_t(sa));
                    const TBpp32 d(c[0], c[1], uint8_t(c[0] ^ 0x5A), uint8_t(da));
                    TBpp32 now = d, before = d;
                    PixelSetDA(&now, &s, uint8_t(op));
                    DividingSetDA(&before, &s, uint8_t(op));
                    ASSERT_EQ(now.Word(), before.Word()) << "da " << da << " sa " << sa << " op " << op;
                    // The over call has changed both copies, so they go back to d before Multiply
                    // is compared.
                    now = before = d;
                    PixelSetMulDA(&now, &s, uint8_t(op));
                    DividingDA8<TMulMode>(&before, &s, uint8_t(op));
                    ASSERT_EQ(now.Word(), before.Word()) << "Mul da " << da << " sa " << sa << " op " << op;
                }
}

// Over onto a pixel whose channels already equal the source's takes only the new alpha; that road against
// the dividing form on every alpha class of destination, source and opacity, with one, two or all three
// channels equal, at both depths.
template <class P> void CheckEqualChannelsOver()
{
    using C = decltype(P::a);
    constexpr C kFull = C(~C(0));
    const C alphas[] = {0, 1, 2, C(kFull / 2), C(kFull / 2 + 1), C(kFull - 1), kFull};
    const C colours[][3] = {{0, 0, 0}, {kFull, kFull, kFull}, {1, C(kFull / 3), C(kFull - 1)}};
    for (const auto& c : colours)
        for (int equal = 1; equal < 8; ++equal)
            for (C da : alphas)
                for (C sa : alphas)
                    for (C op : alphas) {
                        const P s(c[0], c[1], c[2], sa);
                        // The channels start from values derived from the source's, then the mask
                        // copies some back. At 8 bits the third colour is (1, 85, 254) and d
                        // starts as (254, 0, 127); equal = 5 copies blue and red and gives (1, 0,
                        // 254).
                        P d(C(kFull - c[0]), C(c[1] ^ 0x55), C(c[2] / 2), da);
                        if (equal & 1) d.b = s.b;
                        if (equal & 2) d.g = s.g;
                        if (equal & 4) d.r = s.r;
                        P now = d, before = d;
                        PixelSetDA(&now, &s, op);
                        DividingSetDA(&before, &s, op);
                        ASSERT_TRUE(now.b == before.b && now.g == before.g && now.r == before.r &&
                                    now.a == before.a)
                            << "equal " << equal << " da " << +da << " sa " << +sa << " op " << +op;
                    }
}

TEST(BlendFormulaDA, OverOntoTheSourceColourEqualsTheDividingForm)
{
    CheckEqualChannelsOver<TBpp32>();
    CheckEqualChannelsOver<TBpp64>();
}

// The mode kernels onto rows of every alpha class (in runs, so that whole blocks of one class reach the block
// roads) against the dividing formulas pixel by pixel as the plain loops apply them, at random lengths,
// offsets and opacities; the suite runs at both vector levels.
template <class P> P RowPixel(std::mt19937& rng, int kind)
{
    using C = decltype(P::a);
    constexpr C kFull = C(~C(0));
    // Kind 2 is strictly partial, from 1 to kFull - 1, while kind 3 draws a fresh alpha class for
    // each pixel and so breaks up the uniform blocks.
    const C a = kind == 0 ? C(0) : kind == 1 ? kFull : kind == 2 ? C(1 + rng() % (kFull - 1)) : Value<C>(rng);
    return P(C(rng()), C(rng()), C(rng()), a);
}

template <class P> std::vector<P> Row(std::mt19937& rng, int n)
{
    std::vector<P> row;
    while (int(row.size()) < n) {
        const int kind = int(rng() % 4);
        // Runs last from 1 to 20 pixels, and the second condition cuts the last one so that the
        // row has exactly n.
        for (int k = 1 + int(rng() % 20); k > 0 && int(row.size()) < n; --k)
            row.push_back(RowPixel<P>(rng, kind));
    }
    return row;
}

// F supplies Keep for opaque destinations and Mode the dividing form for partial ones, so type, F
// and Mode must all name the same blend.
template <class S, class D, class F, class Mode> void CheckModeRows(int type, uint32_t seed)
{
    using C = decltype(D::a);
    constexpr uint64_t kFull = C(~C(0));
    std::mt19937 rng(seed);
    for (int round = 0; round < 150; ++round) {
        // Source and destination get separate offsets of 0 to 7 pixels, so the two pointers are
        // rarely aligned alike.
        const int n = 1 + int(rng() % 300), so = int(rng() % 8), dof = int(rng() % 8);
        const std::vector<S> src = Row<S>(rng, n + so);
        const std::vector<D> pristine = Row<D>(rng, n + dof);
        CBltInfo<D> info(static_cast<TBltType>(type));
        // Full opacity appears twice in the list and is drawn two times in seven. The chosen
        // element is copied before the temporary vector is destroyed.
        info.opacity =
            std::vector<C>{C(kFull), C(kFull), C(kFull - 1), C(kFull / 2), 1, 0, C(rng())}[rng() % 7];
        const uint64_t op = info.opacity;
        std::vector<D> row = pristine, want = pristine;
        // The null pointer carries only the source pixel type, which selects the overload.
        GetBltFunc(&info, static_cast<const S*>(nullptr))(&info, row.data() + dof, src.data() + so, n);
        for (int i = 0; i < n; ++i) {
            const S& s = src[size_t(so + i)];
            D& d = want[size_t(dof + i)];
            if (s.a == 0) continue;
            if constexpr (std::is_same_v<D, TBpp32>) {
                // A transparent destination takes the source's colour unblended, even when the
                // opacity brings the new alpha to 0.
                if (d.a == 0) {
                    d = s;
                    d.a = uint8_t(div255_64(s.a * op));
                } else if (d.a == 255) {
                    F::Keep(&d, &s, uint8_t(op));
                } else {
                    DividingDA8<Mode>(&d, &s, uint8_t(op));
                }
            } else if constexpr (std::is_same_v<S, TBpp32>) {
                // The source is widened first, so its alpha and the opacity are both on the 16-bit
                // scale when multiplied.
                const TBpp64 w = Bpp64(s);
                if (d.a == 0) {
                    d = w;
                    d.a = uint16_t(div65535_64(w.a * op));
                } else if (d.a == 65535) {
                    F::Keep(&d, &w, uint16_t(op));
                } else {
                    DividingDA16<Mode>(&d, &w, uint16_t(op));
                }
            } else {
                // With a 64-bit source, alpha and opacity are folded into e, and the source is
                // then treated as opaque. Passing s.a and op separately would round at other
                // points and could differ in the last bit.
                const uint64_t e = op == 65535 ? s.a : div65535_64(s.a * op);
                if (d.a == 0) {
                    d = TBpp64(s.b, s.g, s.r, uint16_t(e));
                    continue;
                }
                // This has to follow the transparent case, where the colour is copied even if e is
                // 0. Moved ahead of it, such pixels would keep their old channels.
                if (e == 0) continue;
                const TBpp64 t(s.b, s.g, s.r, 65535);
                if (d.a == 65535)
                    F::Keep(&d, &t, uint16_t(e));
                else
                    DividingDA16<Mode>(&d, &t, uint16_t(e));
            }
        }
        // The comparison starts at index 0 and not at dof, so a write in front of the run is
        // caught as well.
        for (size_t i = 0; i < row.size(); ++i)
            ASSERT_TRUE(row[i].b == want[i].b && row[i].g == want[i].g && row[i].r == want[i].r &&
                        row[i].a == want[i].a)
                << "type " << type << " round " << round << " op " << op << " n " << n << " at " << i;
    }
}

template <class S, class D> void CheckEveryMode(uint32_t seed)
{
    // Each mode gets its own seed, and the callers' bases are 100 apart, so no two checks share
    // their random rows.
    CheckModeRows<S, D, TFormulaMul, TMulMode>(kBltMulDA, seed);
    CheckModeRows<S, D, TFormulaScreen, TScreenMode>(kBltScreenDA, seed + 1);
    CheckModeRows<S, D, TFormulaSub, TSubMode>(kBltSubDA, seed + 2);
    CheckModeRows<S, D, TFormulaLight, TLightMode>(kBltLightDA, seed + 3);
    CheckModeRows<S, D, TFormulaDark, TDarkMode>(kBltDarkDA, seed + 4);
    CheckModeRows<S, D, TFormulaDiff, TDiffMode>(kBltDiffDA, seed + 5);
    CheckModeRows<S, D, TFormulaOverlay, TOverlayMode>(kBltOverlayDA, seed + 6);
    CheckModeRows<S, D, TFormulaSoftLight, TSoftLightMode>(kBltSoftLightDA, seed + 7);
}

TEST(CBltDAModeRows, EqualTheDividingFormulasOnEveryAlphaClass)
{
    CheckEveryMode<TBpp32, TBpp32>(100);
    CheckEveryMode<TBpp32, TBpp64>(200);
    CheckEveryMode<TBpp64, TBpp64>(300);
}

} // namespace
