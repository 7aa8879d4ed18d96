/*
 * Checks the kernels that composite 64-bit source pixels onto 64-, 32-, 16- and 8-bit
 * destinations, first by which kernel a request selects and then by the pixels it produces.
 * Hand-worked cases go through Composite, which blends one pixel, while the row tests draw runs of
 * random pixels, compute the expected row from a scalar reference and then run the kernel over the
 * same row. Comparisons are exact to the bit, so a rounding change in a kernel shows up. The last
 * tests widen to 8- and 16-bit coverage sources, where a full mask must act like no mask.
 */
#include "vesk/blend/blt16.h"
#include "vesk/blend/blt64.h"
#include "vesk/blend/blt8.h"

#include "vesk/color/color_convert.h"
#include "vesk/core/simd.h"
#include "vesk/image/image8.h"

#include "tests/vesk/blend/blend_mode_cases.h"

#include "tests/vesk/blend/blt_harness.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <random>
#include <vector>

using namespace vesk;
using vesk_test::Request;

namespace {

using F64 = TBltFunc<TBpp64, TBpp64>;
using F32 = TBltFunc<TBpp64, TBpp32>;
using F16 = TBltFunc<TBpp64, TBpp16>;
using F8 = TBltFunc<TBpp64, TBpp8>;

// A mask of one value, so every pixel of a row reads it.
struct TFlatMask
{
    CImage8 image{1, 1};
    explicit TFlatMask(TBpp8 v) { image.PixelSetNC(0, 0, v); }
};

// Takes the destination by value and blends into that copy, so a case can pass constants or
// temporaries and compare the returned pixel. The type of info picks the destination depth; the
// source stays 64-bit.
template <class D> D Composite(const CBltInfo<D>& info, D d, const TBpp64& s)
{
    Blt(&info, &s, 0, &d, 0, 1);
    return d;
}

// Arguments run blue, green, red, alpha, the order in which the expected pixels below must be read
// too.
TBpp64 Px(uint16_t b, uint16_t g, uint16_t r, uint16_t a)
{
    return TBpp64(b, g, r, a);
}

// The general over operator of one pixel as the coverage formula states it, without gamma: the reference
// that the run shortcuts of the row kernel must match.
TBpp64 NormalDARef(TBpp64 d, const TBpp64& s, const CBltInfo<TBpp64>& info, int i)
{
    // A source that is transparent itself leaves even a transparent destination alone. This
    // differs from a source whose coverage drops to 0 later, through the mask or the opacity: that
    // one still reaches the a == 0 branch and hands over its colour.
    if (s.a == 0) return d;
    uint32_t e = s.a;
    // The mask is applied either before or after the opacity, not both. The order changes the
    // result for a subtracting mask, as the amount taken off is then scaled by the opacity or not.
    if (info.maskFirst) e = NBltMask16(&info, i, e);
    if (info.opacity != 65535) e = uint32_t(div65535_64(uint64_t(e) * info.opacity));
    if (!info.maskFirst) e = NBltMask16(&info, i, e);
    // Held in 64 bits so that the products below are computed in 64 bits: a sum such as 65535 x a
    // + 65535 x e can reach nearly twice the 32-bit range.
    const uint64_t a = d.a;
    // With nothing underneath there is no colour to mix, so the source colour goes in unweighted
    // and the coverage becomes the alpha. It must come before the general formula, where a and e
    // both 0 would make the divisor n zero.
    if (a == 0) return TBpp64(s.b, s.g, s.r, uint16_t(e));
    if (e == 65535) return TBpp64(s.b, s.g, s.r, 65535);
    // An opaque destination stays opaque, so each channel is a plain weighted mean and the alpha
    // is not touched. Black under a 65535 channel at e = 32768 gives 32768.
    if (a == 65535) {
        d.b = uint16_t(div65535_64(d.b * (65535 - uint64_t(e)) + s.b * uint64_t(e)));
        d.g = uint16_t(div65535_64(d.g * (65535 - uint64_t(e)) + s.g * uint64_t(e)));
        d.r = uint16_t(div65535_64(d.r * (65535 - uint64_t(e)) + s.r * uint64_t(e)));
        return d;
    }
    // The alpha of the union of both coverages. For a = e = 32768 it is 49151, and a source
    // channel of 65535 over 0 becomes 65535 x 32768 / 49151 = 43690, the worked example used in
    // the tests below.
    const uint64_t n = div65535_64(65535 * a + 65535 * uint64_t(e) - a * e);
    const uint64_t w = div65535_64(a * (65535 - e));
    // The weights are w for the old channel and e for the new one, divided by the new alpha n,
    // because the stored colours are not multiplied by their alpha. A channel equal to the source
    // is skipped, so it cannot move by rounding.
    if (d.b != s.b) d.b = uint16_t((d.b * w + s.b * uint64_t(e)) / n);
    if (d.g != s.g) d.g = uint16_t((d.g * w + s.g * uint64_t(e)) / n);
    if (d.r != s.r) d.r = uint16_t((d.r * w + s.r * uint64_t(e)) / n);
    d.a = uint16_t(n);
    return d;
}

// Rows with runs of transparent, opaque and partial (or mixed) source alphas over runs of transparent,
// opaque, partial and mixed destinations; the destination runs are long enough to fill whole blocks of
// eight now and then.
void RandomRows(std::mt19937& rng, std::vector<TBpp64>& src, std::vector<TBpp64>& dst)
{
    auto alpha = [&](int kind) -> uint16_t {
        // Kind 3 draws a fresh kind for each pixel, which makes a mixed run; kinds 0, 1 and 2 stay
        // fixed for the run and give alpha 0, alpha 65535 and a random alpha, which may happen to
        // be either extreme.
        if (kind == 3) kind = int(rng() % 3);
        return kind == 0 ? 0 : kind == 1 ? 65535 : uint16_t(rng() % 65536);
    };
    int dstKind = 3;
    size_t dstLeft = 0;
    for (size_t i = 0; i < src.size();) {
        const int kind = int(rng() % 4);
        const size_t run = 1 + rng() % 9;
        for (size_t k = 0; k < run && i < src.size(); ++k, ++i) {
            // The decrement also happens when the counter is 0 and wraps it, which is harmless
            // because the body assigns it at once. A drawn value L covers this pixel and L more,
            // so a destination run is 1 to 24 pixels long.
            if (dstLeft-- == 0) {
                dstKind = int(rng() % 4);
                dstLeft = rng() % 24;
            }
            // The language leaves the order of the rng() calls among the arguments of one call
            // open, so a seed need not give the same pixels under another compiler. The tests
            // compute their expected rows from the pixels drawn, so they don't depend on
            // particular values.
            src[i] = Px(uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), alpha(kind));
            dst[i] = Px(uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), alpha(dstKind));
            if (rng() % 8 == 0) dst[i].g = src[i].g; // equal channels are kept bit for bit
        }
    }
}

} // namespace

// Pins the kernel that each request id selects for the four destination depths, then checks that
// the general dispatch agrees with the selection functions. A new or moved mode has to be entered
// here by hand, as the table is written out and not derived.
TEST(CBlt64, SelectionTables)
{
    struct TCase
    {
        int id;
        // The pointer types of these four fields pick the right CBlt64 function for each depth,
        // since the same name, such as Copy, stands for several signatures.
        F64 to64;
        F32 to32;
        F16 to16;
        F8 to8;
    };
    // Copy is what an id falls back to where a depth has no kernel for it. Id 2 gives Or on 64-bit
    // destinations and Copy elsewhere, id 60 has Sub_I on 8-bit ones alone, and -1 shows the
    // fallback for an id outside the range. On the single-channel depths, id 4 blends on 8 bits
    // but copies on 16, and id 28 the reverse.
    const TCase cases[] = {
        {0, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy},
        {1, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy},
        {2, &CBlt64::Or, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy},
        {3, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy},
        {4, &CBlt64::Normal, &CBlt64::Normal, &CBlt64::Copy, &CBlt64::Normal},
        {5, &CBlt64::Add, &CBlt64::Add, &CBlt64::Copy, &CBlt64::Copy},
        {7, &CBlt64::Sub, &CBlt64::Sub, &CBlt64::Copy, &CBlt64::Sub},
        {26, &CBlt64::Hardmix, &CBlt64::Hardmix, &CBlt64::Copy, &CBlt64::Copy},
        {27, &CBlt64::Inv, &CBlt64::Inv, &CBlt64::Copy, &CBlt64::Copy},
        {28, &CBlt64::NormalDA, &CBlt64::NormalDA, &CBlt64::NormalDA, &CBlt64::Copy},
        {29, &CBlt64::AddDA, &CBlt64::AddDA, &CBlt64::Copy, &CBlt64::Copy},
        {50, &CBlt64::HardmixDA, &CBlt64::HardmixDA, &CBlt64::Copy, &CBlt64::Copy},
        {51, &CBlt64::InvDA, &CBlt64::InvDA, &CBlt64::Copy, &CBlt64::Copy},
        {52, &CBlt64::SubAlpha, &CBlt64::SubAlpha, &CBlt64::Copy, &CBlt64::Copy},
        {53, &CBlt64::SubAlpha_I, &CBlt64::SubAlpha_I, &CBlt64::Copy, &CBlt64::Copy},
        {54, &CBlt64::SubAlpha2, &CBlt64::SubAlpha2, &CBlt64::Copy, &CBlt64::Copy},
        {55, &CBlt64::SubAlpha2_I, &CBlt64::SubAlpha2_I, &CBlt64::Copy, &CBlt64::Copy},
        {56, &CBlt64::Mix, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy},
        {57, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy},
        {60, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Sub_I},
        {71, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy},
        {72, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy},
        {-1, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy, &CBlt64::Copy},
    };
    for (const TCase& c : cases) {
        const auto i64 = Request<TBpp64>(c.id);
        const auto i32 = Request<TBpp32>(c.id);
        const auto i16 = Request<TBpp16>(c.id);
        const auto i8 = Request<TBpp8>(c.id);
        EXPECT_EQ(CBlt64::GetFunc64(&i64), c.to64) << "id " << c.id;
        EXPECT_EQ(CBlt64::GetFunc32(&i32), c.to32) << "id " << c.id;
        EXPECT_EQ(CBlt64::GetFunc16(&i16), c.to16) << "id " << c.id;
        EXPECT_EQ(CBlt64::GetFunc8(&i8), c.to8) << "id " << c.id;
    }
    // The row dispatch reaches the same kernels.
    for (int id = -2; id < 75; ++id) {
        // The range -2 to 74 goes past both ends of the table and includes ids it leaves out, such
        // as 6. The kernel itself is not pinned for those, just the agreement of the two ways to
        // reach it.
        const auto i64 = Request<TBpp64>(id);
        const auto i32 = Request<TBpp32>(id);
        const auto i16 = Request<TBpp16>(id);
        const auto i8 = Request<TBpp8>(id);
        // Null, as no pixel is involved yet: the pointer's type tells GetBltFunc that the source
        // is 64-bit.
        const TBpp64* s = nullptr;
        EXPECT_EQ(GetBltFunc(&i64, s), CBlt64::GetFunc64(&i64)) << id;
        EXPECT_EQ(GetBltFunc(&i32, s), CBlt64::GetFunc32(&i32)) << id;
        EXPECT_EQ(GetBltFunc(&i16, s), CBlt64::GetFunc16(&i16)) << id;
        EXPECT_EQ(GetBltFunc(&i8, s), CBlt64::GetFunc8(&i8)) << id;
    }
}

TEST(CBlt64, CountZeroOrLessAndTransparentSourcesLeaveTheRow)
{
    // The first source is opaque and would change the row if a count of 0 or -3 were taken as work
    // to do; the second is transparent and is used for the one-pixel calls.
    const TBpp64 src[2] = {Px(1, 2, 3, 65535), Px(9, 9, 9, 0)};
    for (int id = 0; id < kBltTypeCount; ++id) {
        const auto info = Request<TBpp64>(id);
        TBpp64 dst[2] = {Px(100, 200, 300, 40000), Px(5, 6, 7, 30000)};
        const F64 f = CBlt64::GetFunc64(&info);
        f(&info, dst, src, 0);
        f(&info, dst, src, -3);
        EXPECT_EQ(dst[0], Px(100, 200, 300, 40000)) << id;
        // Copy, Or and Mix act on transparent source pixels, and the inverse erasers take their whole
        // alpha off; the coverage kernels do not.
        if (f == F64(&CBlt64::SubAlpha_I) || f == F64(&CBlt64::SubAlpha2_I)) {
            // The inverse of a source alpha of 0 is full weight, so 30000 drops to 0 while the
            // colour stays. The casts in the conditions pick the 64-bit version of each function,
            // which a comparison with f needs.
            f(&info, dst + 1, src + 1, 1);
            EXPECT_EQ(dst[1], Px(5, 6, 7, 0)) << id;
        } else if (f != F64(&CBlt64::Copy) && f != F64(&CBlt64::Or) && f != F64(&CBlt64::Mix)) {
            f(&info, dst + 1, src + 1, 1);
            EXPECT_EQ(dst[1], Px(5, 6, 7, 30000)) << id;
        }
    }
}

TEST(CBlt64, CoverageOpacityAndMask)
{
    // A transparent destination under NormalDA shows the coverage as its new alpha.
    auto coverage64 = [](const CBltInfo<TBpp64>& info, uint16_t a) {
        // With nothing underneath, the new alpha is the coverage itself, so the tests can read
        // what opacity and mask did without undoing a blend.
        return Composite(info, TBpp64(), Px(1, 2, 3, a)).a;
    };
    auto info = Request<TBpp64>(kBltNormalDA);
    info.opacity = 32768;
    EXPECT_EQ(coverage64(info, 65535), 32768);

    auto info32 = Request<TBpp32>(kBltNormalDA);
    info32.opacity = 128;
    EXPECT_EQ(Composite(info32, TBpp32(), Px(0, 0, 0, 65535)).a, 128); // e = 32895, c = 128

    // One mask value with its mode and strength, and the alpha expected for a fully opaque source.
    struct TMaskCase
    {
        int mode;
        TBpp8 m;
        int strength;
        uint16_t out;
    };
    // Mask bytes are widened by 257, so that 255 becomes 65535. In mode 1 a mask of 0 takes off
    // 255 x 257 = 65535 and leaves 0; in mode 2 a mask of 128 leaves 128 x 257 = 32896.
    const TMaskCase cases[] = {
        {1, 0, 255, 0},                             // subtracting the full inverse clears the coverage
        {2, 255, 255, 65535},                       // a full mask keeps full coverage
        {0, 255, 255, 65535}, {2, 128, 255, 32896}, // floor(128 x 65535 / 255)
        {0, 0, 128, 32639},                         // half mixed with nothing: 127 x 257
        {3, 0, 255, 65535},                         // other modes leave the coverage
        {7, 17, 255, 65535},
    };
    for (const TMaskCase& c : cases) {
        // Built inside the loop and used before its end, because the request keeps just the
        // address of the image.
        TFlatMask mask(c.m);
        auto m = Request<TBpp64>(kBltNormalDA);
        m.mask = &mask.image;
        m.maskMode = c.mode;
        m.maskOpacity = c.strength;
        EXPECT_EQ(coverage64(m, 65535), c.out) << "mode " << c.mode << " m " << int(c.m);
    }

    // The mask before the opacity subtracts from the full alpha, after it from the reduced one.
    TFlatMask half(128);
    // Mode 1 subtracts the inverse of the mask, 127 x 257 = 32639. Taken off first, about half the
    // coverage is left and is then halved again, giving 64; taken off after the opacity has halved
    // it, almost nothing remains, giving 1. A mode that multiplies would hardly tell the two
    // orders apart.
    auto order = Request<TBpp32>(kBltNormalDA);
    order.mask = &half.image;
    order.maskMode = 1;
    order.opacity = 128;
    order.maskFirst = true;
    EXPECT_EQ(Composite(order, TBpp32(), Px(0, 0, 0, 65535)).a, 64); // div255((65535 - 32639) x 128) >> 8
    order.maskFirst = false;
    EXPECT_EQ(Composite(order, TBpp32(), Px(0, 0, 0, 65535)).a, 1); // (32895 - 32639) >> 8

    // The mask repeats over the destination plane from the request's position.
    CImage8 stripes(2, 1);
    stripes.PixelSetNC(0, 0, 0);
    stripes.PixelSetNC(1, 0, 255);
    auto s = Request<TBpp64>(kBltNormalDA);
    s.mask = &stripes;
    s.maskMode = 2;
    // Starting at 1 on a mask two pixels wide, the row reads the columns 1, 0, 1, so the values
    // are 255, 0, 255. The middle pixel shows the wrap at the right edge.
    s.x = 1;
    const TBpp64 src[3] = {Px(1, 1, 1, 65535), Px(1, 1, 1, 65535), Px(1, 1, 1, 65535)};
    TBpp64 dst[3] = {};
    CBlt64::NormalDA(&s, dst, src, 3);
    EXPECT_EQ(dst[0].a, 65535);
    EXPECT_EQ(dst[1].a, 0);
    EXPECT_EQ(dst[2].a, 65535);
}

// Worked pixels for Normal, which keeps the destination alpha, and NormalDA, which builds a new
// one, first onto 64-bit and then onto 32-bit destinations.
TEST(CBlt64, NormalOntoColourPixels)
{
    struct TCase
    {
        const char* what;
        int id;
        TBpp64 d, s;
        TBpp64 out;
    };
    // Normal leaves a fully transparent 64-bit pixel as it is, colour included. The first 32-bit
    // case below differs: there the colour changes although alpha stays 0, so the two depths can't
    // share one expectation.
    const TCase cases64[] = {
        {"Normal skips a transparent destination", kBltNormal, Px(10, 20, 30, 0), Px(9, 9, 9, 65535),
         Px(10, 20, 30, 0)},
        {"Normal copies at full coverage, alpha kept", kBltNormal, Px(10, 20, 30, 5), Px(7, 8, 9, 65535),
         Px(7, 8, 9, 5)},
        {"NormalDA worked example", kBltNormalDA, Px(0, 0, 0, 32768), Px(65535, 65535, 65535, 32768),
         Px(43690, 43690, 43690, 49151)},
        {"NormalDA keeps a channel equal to the source", kBltNormalDA, Px(0, 777, 0, 32768),
         Px(65535, 777, 65535, 32768), Px(43690, 777, 43690, 49151)},
        {"NormalDA over opaque keeps full alpha", kBltNormalDA, Px(0, 0, 0, 65535), Px(65535, 0, 0, 32768),
         Px(32768, 0, 0, 65535)},
        {"NormalDA onto transparent takes source and coverage", kBltNormalDA, Px(5, 5, 5, 0),
         Px(1, 2, 3, 1234), Px(1, 2, 3, 1234)},
    };
    for (const TCase& c : cases64)
        EXPECT_EQ(Composite(Request<TBpp64>(c.id), c.d, c.s), c.out) << c.what;

    struct TCase32
    {
        const char* what;
        int id;
        TBpp32 d;
        TBpp64 s;
        TBpp32 out;
    };
    // The source is narrowed by dropping the low byte, not by rounding: 0x00FF becomes 0. In the
    // worked example a = c = 128, so the divisor is 255 x 128 + 255 x 128 - 128 x 128 = 48896; the
    // channel is 255 x 255 x 128 / 48896 = 170 and the alpha 48896 / 255 = 191.
    const TCase32 cases32[] = {
        {"Normal changes a transparent pixel's colour, alpha stays 0", kBltNormal, TBpp32(0, 0, 0, 0),
         Px(0x8000, 0x4000, 0xFF00, 65535), TBpp32(0x80, 0x40, 0xFF, 0)},
        {"Normal at half coverage", kBltNormal, TBpp32(0, 0, 0, 200), Px(65535, 0, 0, 32768),
         TBpp32(128, 0, 0, 200)},
        {"NormalDA worked example", kBltNormalDA, TBpp32(0, 0, 0, 128), Px(65535, 65535, 65535, 32768),
         TBpp32(170, 170, 170, 191)},
        {"NormalDA onto transparent", kBltNormalDA, TBpp32(9, 9, 9, 0), Px(0x1234, 0x00FF, 0xFFFF, 0x4000),
         TBpp32(0x12, 0, 0xFF, 0x40)},
        {"NormalDA opaque source", kBltNormalDA, TBpp32(9, 9, 9, 3), Px(0x1234, 0x00FF, 0xFFFF, 65535),
         TBpp32(0x12, 0, 0xFF, 255)},
        {"Copy narrows every channel", kBltCopy, TBpp32(9, 9, 9, 9), Px(0x1234, 0x00FF, 0xFFFF, 0xAB00),
         TBpp32(0x12, 0, 0xFF, 0xAB)},
    };
    for (const TCase32& c : cases32)
        EXPECT_EQ(Composite(Request<TBpp32>(c.id), c.d, c.s), c.out) << c.what;
}

TEST(CBlt64, GammaRoundTripAndZeroWeight)
{
    // With gamma on, a blend goes through lookup tables that don't return each value exactly. The
    // cases below fix where the kernels must step around them: at full coverage, for equal
    // channels and at zero coverage.
    auto info = Request<TBpp64>(kBltNormal);
    info.gamma = true;
    // Full coverage copies exactly; just below it the channels pass through the tables.
    EXPECT_EQ(Composite(info, Px(100, 200, 300, 65535), Px(5, 32768, 60000, 65535)),
              Px(5, 32768, 60000, 65535));
    // Source and destination are equal, so the loss of one from 32768 to 32767 comes from the
    // passage through the tables. It is expected here because Normal has no shortcut for equal
    // channels.
    EXPECT_EQ(Composite(info, Px(32768, 32768, 32768, 65535), Px(32768, 32768, 32768, 65534)),
              Px(32767, 32767, 32767, 65535));

    // A channel equal to the source stays bit for bit in NormalDA even with gamma.
    info.type = kBltNormalDA;
    EXPECT_EQ(Composite(info, Px(32768, 100, 0, 30000), Px(32768, 5000, 0, 30000)).b, 32768);

    // A coverage that the mask takes to 0 leaves the pixel exactly, tables or not.
    TFlatMask none(0);
    // The channel values are chosen with gamma in mind: a pass through the tables could shift them
    // even at weight 0, so an exact match shows that the pixel was left alone.
    const TBpp64 d(100, 32768, 138, 40000);
    const TBpp64 s(60000, 1, 65535, 65535);
    for (int id : {kBltNormal, kBltNormalDA, kBltAdd, kBltAddDA, kBltScreen, kBltInvDA, kBltSubAlpha2}) {
        auto m = Request<TBpp64>(id);
        m.gamma = true;
        m.mask = &none.image;
        m.maskMode = 2;
        EXPECT_EQ(Composite(m, d, s), d) << id;
        // The same again with an opaque destination, which the kernels may treat on a path of its
        // own.
        EXPECT_EQ(Composite(m, Px(100, 32768, 138, 65535), s), Px(100, 32768, 138, 65535)) << id;
        auto m32 = Request<TBpp32>(id);
        m32.gamma = true;
        m32.mask = &none.image;
        m32.maskMode = 2;
        EXPECT_EQ(Composite(m32, TBpp32(1, 128, 200, 100), s), TBpp32(1, 128, 200, 100)) << id;
    }
    // ... except that a transparent destination still takes the source colour, with alpha 0.
    auto da = Request<TBpp64>(kBltMulDA);
    // The source is opaque and the mask takes its coverage to 0, so the kernel does not stop at
    // the transparent-source check. It reaches the transparent-destination case and writes the
    // source colour with the coverage, 0, as alpha.
    da.mask = &none.image;
    da.maskMode = 2;
    EXPECT_EQ(Composite(da, Px(1, 1, 1, 0), s), Px(60000, 1, 65535, 0));
}

// Runs one random pixel at a time through each separable mode and compares it with the mode's own
// formula class, called directly with the coverage worked out here. It covers the keep-alpha form
// and the destination-alpha form, onto 64-bit and 32-bit pixels.
TEST(CBlt64, BlendKernelsApplyTheirOwnFormula)
{
    std::mt19937 rng(7);
// Relies on the DA twin of a mode lying 24 ids above it, as 28 does above 4. Source alpha starts
// at 1, and a third of the destinations are opaque, for which the DA form must fall back to Keep.
// A 64-bit destination alpha is not 0 here, but narrowed to its top byte it can be, below 256,
// hence the extra branch for d8.a == 0. The formulas get the source colour with full alpha, since
// its real alpha is already in the coverage.
#define VESK_CHECK_MODE(Id, TFormula)                                                                        \
    {                                                                                                        \
        const int id = Id;                                                                                   \
        for (int k = 0; k < 200; ++k) {                                                                      \
            const TBpp64 s{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), uint16_t(1 + rng() % 65535)};  \
            const uint16_t da = k % 3 == 0 ? 65535 : uint16_t(1 + rng() % 65534);                            \
            const TBpp64 d{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), da};                           \
            const uint16_t op = k % 2 ? 65535 : uint16_t(rng());                                             \
            const uint32_t e = op == 65535 ? s.a : uint32_t(div65535_64(uint64_t(s.a) * op));                \
            const TBpp64 t(s.b, s.g, s.r, 65535);                                                            \
            auto keep = Request<TBpp64>(id);                                                                 \
            keep.opacity = op;                                                                               \
            TBpp64 want = d;                                                                                 \
            TFormula::Keep(&want, &t, uint16_t(e));                                                          \
            EXPECT_EQ(Composite(keep, d, s), want) << #TFormula;                                             \
            auto onto = Request<TBpp64>(id + 24);                                                            \
            onto.opacity = op;                                                                               \
            want = d;                                                                                        \
            if (da == 65535)                                                                                 \
                TFormula::Keep(&want, &t, uint16_t(e));                                                      \
            else                                                                                             \
                TFormula::DA(&want, &t, uint16_t(e));                                                        \
            EXPECT_EQ(Composite(onto, d, s), want) << #TFormula << " DA";                                    \
            const uint8_t op8 = uint8_t(op >> 8);                                                            \
            const uint8_t c = uint8_t((op8 == 255 ? s.a : div255(uint32_t(s.a) * op8)) >> 8);                \
            const TBpp32 t8 = Bpp32(t);                                                                      \
            const TBpp32 d8(uint8_t(d.b >> 8), uint8_t(d.g >> 8), uint8_t(d.r >> 8), uint8_t(da >> 8));      \
            auto keep8 = Request<TBpp32>(id);                                                                \
            keep8.opacity = op8;                                                                             \
            TBpp32 want8 = d8;                                                                               \
            if (c != 0) TFormula::Keep(&want8, &t8, c);                                                      \
            EXPECT_EQ(Composite(keep8, d8, s), want8) << #TFormula << " onto 32";                            \
            auto onto8 = Request<TBpp32>(id + 24);                                                           \
            onto8.opacity = op8;                                                                             \
            want8 = d8;                                                                                      \
            if (d8.a == 0)                                                                                   \
                want8 = TBpp32(t8.b, t8.g, t8.r, c);                                                         \
            else if (c != 0 && d8.a == 255)                                                                  \
                TFormula::Keep(&want8, &t8, c);                                                              \
            else if (c != 0)                                                                                 \
                TFormula::DA(&want8, &t8, c);                                                                \
            EXPECT_EQ(Composite(onto8, d8, s), want8) << #TFormula << " DA onto 32";                         \
        }                                                                                                    \
    }
#define VESK_CHECK_ENTRY(Name, TFormula) VESK_CHECK_MODE(kBlt##Name, TFormula)
    // Expands the check once per entry of the shared mode list, pasting the entry's name onto kBlt
    // for the id. A mode added to that list is thus tested here without further edits, provided
    // its twin keeps the distance of 24.
    VESK_BLEND_MODES(VESK_CHECK_ENTRY)
#undef VESK_CHECK_ENTRY
#undef VESK_CHECK_MODE
}

// Inv weights the inverted destination by the source, so black at full weight gives 65535 minus
// the channel: 1000 becomes 64535.
TEST(CBlt64, InvAndSubAlphaActOnEveryColourDepth)
{
    // A black source at full weight inverts the colour, on both depths and in the DA twin.
    const TBpp64 black(0, 0, 0, 65535);
    EXPECT_EQ(Composite(Request<TBpp64>(kBltInv), Px(0, 1000, 65535, 65535), black),
              Px(65535, 64535, 0, 65535));
    EXPECT_EQ(Composite(Request<TBpp32>(kBltInv), TBpp32(0, 10, 255, 255), black), TBpp32(255, 245, 0, 255));
    EXPECT_EQ(Composite(Request<TBpp64>(kBltInvDA), Px(0, 1000, 65535, 65535), black),
              Px(65535, 64535, 0, 65535));
    // Black over half-transparent black separates InvDA from NormalDA, which would leave the
    // colour at 0. Just the change is asserted, not its value, while the alpha must be the same
    // union as in NormalDA, 49151.
    const TBpp64 half = Composite(Request<TBpp64>(kBltInvDA), Px(0, 0, 0, 32768), Px(0, 0, 0, 32768));
    EXPECT_NE(half, Px(0, 0, 0, 32768));
    EXPECT_EQ(half.a, 49151);

    // SubAlpha takes the (opacity-scaled) source alpha off the destination alpha.
    auto sub = Request<TBpp64>(kBltSubAlpha);
    // The subtraction stops at 0: 50000 - 20000 leaves 30000, but 5000 - 20000 gives 0 and does
    // not wrap. At opacity 32768 a full source takes off 32768, so 50000 ends at 17232.
    EXPECT_EQ(Composite(sub, Px(1, 2, 3, 50000), Px(9, 9, 9, 20000)), Px(1, 2, 3, 30000));
    EXPECT_EQ(Composite(sub, Px(1, 2, 3, 5000), Px(9, 9, 9, 20000)), Px(1, 2, 3, 0));
    sub.opacity = 32768;
    EXPECT_EQ(Composite(sub, Px(1, 2, 3, 50000), Px(9, 9, 9, 65535)), Px(1, 2, 3, 17232));
}

// Covers the four erasers, which change the destination alpha and leave its colour alone. SubAlpha
// takes off a fixed amount, SubAlpha2 a share of the alpha that is there, and the _I forms use the
// inverse of the source alpha.
TEST(CBlt64, AlphaKernels)
{
    struct TCase
    {
        int id;
        uint8_t op;
        uint8_t a;
        uint16_t sa;
        uint8_t out;
    };
    // Onto 32-bit pixels the source alpha counts by its top byte, so 0x00FF acts as 0. For 0xC800
    // the byte is 200 and its inverse 55: SubAlpha_I gives 200 - 55 = 145, while SubAlpha2_I takes
    // off 55 x 200 / 255 = 43 and gives 157. At opacity 128 an inverse of 255 shrinks to 128,
    // hence 200 - 128 = 72.
    const TCase cases[] = {
        {kBltSubAlpha, 255, 200, 0x00FF, 200}, // h = 0 leaves the pixel
        {kBltSubAlpha, 255, 200, 0xFFFF, 0},      {kBltSubAlpha, 255, 200, 0x5000, 120},
        {kBltSubAlpha, 128, 200, 0xFF00, 72}, // 200 - div255(128 x 255)
        {kBltSubAlpha_I, 255, 200, 0xFF00, 200},  {kBltSubAlpha_I, 255, 200, 0x0000, 0},
        {kBltSubAlpha_I, 255, 200, 0xC800, 145},  {kBltSubAlpha_I, 128, 200, 0x0000, 72},
        {kBltSubAlpha2, 255, 255, 0xFFFF, 0},     {kBltSubAlpha2, 255, 200, 0x8000, 100}, // c = 128
        {kBltSubAlpha2, 255, 200, 0x0000, 200},   {kBltSubAlpha2_I, 255, 200, 0xFF00, 200},
        {kBltSubAlpha2_I, 255, 200, 0x00FF, 0},   {kBltSubAlpha2_I, 255, 255, 0xC800, 200}, // opaque: a - g
        {kBltSubAlpha2_I, 255, 200, 0xC800, 157}, // 200 - div255(55 x 200)
        {kBltSubAlpha2_I, 128, 255, 0x0000, 127},
    };
    for (const TCase& c : cases) {
        auto info = Request<TBpp32>(c.id);
        info.opacity = c.op;
        EXPECT_EQ(Composite(info, TBpp32(1, 2, 3, c.a), Px(9, 9, 9, c.sa)), TBpp32(1, 2, 3, c.out))
            << "id " << c.id << " op " << int(c.op) << " a " << int(c.a) << " sa " << c.sa;
    }
    auto p = Request<TBpp64>(kBltSubAlpha2);
    EXPECT_EQ(Composite(p, Px(1, 2, 3, 65535), Px(0, 0, 0, 32768)), Px(1, 2, 3, 32767));
    p.opacity = 0;
    EXPECT_EQ(Composite(p, Px(1, 2, 3, 65535), Px(0, 0, 0, 65535)), Px(1, 2, 3, 65535));
    // The stencil onto 64-bit pixels: the alpha keeps the share the source alpha covers, the colour stays.
    auto s = Request<TBpp64>(kBltSubAlpha2_I);
    // Full source alpha keeps the destination, none clears it. For 32768 the inverse is 32767, and
    // 40000 x 32767 / 65535 rounds down to 19999, so 20001 stays: rounding the part removed, not
    // the part kept, decides the last digit.
    EXPECT_EQ(Composite(s, Px(1, 2, 3, 40000), Px(9, 9, 9, 65535)), Px(1, 2, 3, 40000));
    EXPECT_EQ(Composite(s, Px(1, 2, 3, 40000), Px(9, 9, 9, 0)), Px(1, 2, 3, 0));
    EXPECT_EQ(Composite(s, Px(1, 2, 3, 40000), Px(9, 9, 9, 32768)), Px(1, 2, 3, 20001));
    s.opacity = 32768;
    EXPECT_EQ(Composite(s, Px(1, 2, 3, 40000), Px(9, 9, 9, 0)), Px(1, 2, 3, 20000));
}

// Mix moves the pixel towards the source by the opacity, alpha included, so unlike the over
// operators it also acts for a transparent source. Or joins the bits of each channel.
TEST(CBlt64, MixAndOr)
{
    auto mix = Request<TBpp64>(kBltMix);
    // A transparent source at full opacity clears the alpha and keeps the colour.
    EXPECT_EQ(Composite(mix, Px(10, 20, 30, 40000), Px(9, 9, 9, 0)), Px(10, 20, 30, 0));
    EXPECT_EQ(Composite(mix, Px(10, 20, 30, 40000), Px(9, 9, 9, 65535)), Px(9, 9, 9, 65535));
    // A transparent destination has no colour worth keeping, so it takes the source's colour
    // whatever the opacity; the opacity then scales the alpha alone. At opacity 0 this still
    // changes the colour, with alpha 0.
    EXPECT_EQ(Composite(mix, Px(10, 20, 30, 0), Px(9, 8, 7, 123)), Px(9, 8, 7, 123));
    mix.opacity = 0;
    EXPECT_EQ(Composite(mix, Px(10, 20, 30, 40000), Px(9, 9, 9, 65535)), Px(10, 20, 30, 40000));
    EXPECT_EQ(Composite(mix, Px(10, 20, 30, 0), Px(9, 8, 7, 65535)), Px(9, 8, 7, 0));
    mix.opacity = 32768;
    // k = 32768, n = div65535(65535 x 32768 + 65535 x 32768 - 32768 x 32768) = 49151, alpha halfway.
    EXPECT_EQ(Composite(mix, Px(0, 0, 0, 32768), Px(65535, 0, 0, 65535)), Px(43690, 0, 0, 49151));

    EXPECT_EQ(Composite(Request<TBpp64>(kBltOr), Px(0x0F0F, 1, 0, 0x8000), Px(0xF000, 2, 0, 0x0001)),
              Px(0xFF0F, 3, 0, 0x8001));
}

// Single-channel destinations hold density, where black is the highest value and white is 0, and
// the source alpha scales it. So opaque black copies as 65535, opaque white as 0 and half-covered
// black as 32768, or 128 on 8 bits.
TEST(CBlt64, SingleChannelDensities)
{
    const TBpp64 black(0, 0, 0, 65535);
    const TBpp64 white(65535, 65535, 65535, 65535);
    const TBpp64 halfBlack(0, 0, 0, 32768);
    const TBpp64 clear(0, 0, 0, 0);
    EXPECT_EQ(Composite(Request<TBpp16>(kBltCopy), TBpp16(7), black), 65535);
    EXPECT_EQ(Composite(Request<TBpp16>(kBltCopy), TBpp16(7), white), 0);
    EXPECT_EQ(Composite(Request<TBpp16>(kBltCopy), TBpp16(7), halfBlack), 32768);
    EXPECT_EQ(Composite(Request<TBpp8>(kBltCopy), TBpp8(7), halfBlack), 128);
    EXPECT_EQ(Composite(Request<TBpp8>(kBltCopy), TBpp8(7), clear), 0);

    auto n16 = Request<TBpp16>(kBltNormalDA);
    // On this depth the result is the old value moved towards full by the density times the
    // opacity. Half-covered black at opacity 32768 has weight 32768 x 32768 / 65535 = 16384, which
    // over 0 is also the result.
    EXPECT_EQ(Composite(n16, TBpp16(1000), black), 65535);
    EXPECT_EQ(Composite(n16, TBpp16(1000), clear), 1000);
    n16.opacity = 32768;
    EXPECT_EQ(Composite(n16, TBpp16(0), halfBlack), 16384); // k = div65535(32768 x 32768)

    auto n8 = Request<TBpp8>(kBltNormal);
    EXPECT_EQ(Composite(n8, TBpp8(10), black), 255);
    EXPECT_EQ(Composite(n8, TBpp8(10), clear), 10);
    n8.opacity = 128;
    EXPECT_EQ(Composite(n8, TBpp8(0), black), 128);

    auto sub = Request<TBpp8>(kBltSub);
    // Sub takes the density off, so white, with density 0, changes nothing. Sub_I takes off the
    // inverse and swaps the roles: half-covered black has density 128, Sub leaves 200 - 128 = 72
    // and Sub_I leaves 200 - 127 = 73.
    EXPECT_EQ(Composite(sub, TBpp8(255), black), 0);
    EXPECT_EQ(Composite(sub, TBpp8(200), halfBlack), 72);
    EXPECT_EQ(Composite(sub, TBpp8(200), white), 200);
    sub.opacity = 128;
    EXPECT_EQ(Composite(sub, TBpp8(200), black), 72); // div255(128 x 65535) >> 8 = 128
    auto subI = Request<TBpp8>(kBltSub_I);
    EXPECT_EQ(Composite(subI, TBpp8(200), black), 200);
    EXPECT_EQ(Composite(subI, TBpp8(200), white), 0);
    EXPECT_EQ(Composite(subI, TBpp8(200), halfBlack), 73);
}

// Compares whole rows with NormalDARef pixel by pixel, to catch shortcuts for runs and blocks that
// go wrong at a border, at a mask wrap or in the order of mask and opacity.
TEST(CBlt64, NormalDARunsMatchThePixelFormula)
{
    std::mt19937 rng(42);
    // Masks of varying values: one narrower than a block of eight, one narrower than the rows (runs of
    // eight wrap around its end now and then), one wider than every row (read in place throughout).
    CImage8 masks[3] = {CImage8(5, 1), CImage8(37, 2), CImage8(700, 1)};
    // Fixed columns of 255 and 0 put full and empty mask values among the random ones, so the
    // shortcuts for full and zero coverage are met inside a block and not just at its ends.
    for (CImage8& m : masks)
        for (int y = 0; y < m.Height(); ++y)
            for (int x = 0; x < m.Width(); ++x)
                m.PixelSetNC(x, y, TBpp8(x % 11 == 0 ? 255 : x % 13 == 0 ? 0 : rng()));
    // Every mask mode (3: no step of its own) in both orders, at full and partial mask and layer opacity.
    for (int mode = -1; mode <= 3; ++mode) {
        // The bits of variant choose the settings: odd ones put the mask before the opacity, 2, 3,
        // 6 and 7 draw a layer opacity, and 4 to 7 a mask strength. Variant 7 sets the strength to
        // 300, above the 255 that counts as full elsewhere in these tests. Mode -1 runs without a
        // mask.
        for (int variant = 0; variant < 8; ++variant) {
            auto info = Request<TBpp64>(kBltNormalDA);
            if (mode >= 0) {
                info.mask = &masks[variant % 3];
                info.maskMode = mode;
                info.maskFirst = variant % 2 == 1;
                // Mask offset and row position may be negative, so the wrap to a mask column is
                // tested on both sides of 0.
                info.maskX = int(rng() % 50) - 25;
                info.x = int(rng() % 50) - 25;
                info.y = int(rng() % 3);
                if (variant >= 4) info.maskOpacity = variant == 7 ? 300 : int(rng() % 256);
            }
            if (variant % 4 >= 2) info.opacity = uint16_t(rng());
            // Long rows too, past any run length the vector road might use.
            for (const int n : {1 + int(rng() % 70), 257 + int(rng() % 400)}) {
                std::vector<TBpp64> src(n), dst(n);
                RandomRows(rng, src, dst);
                std::vector<TBpp64> want(n);
                // Must run before the kernel, which writes its result over dst. The index goes
                // along because it selects the mask column of the pixel.
                for (int i = 0; i < n; ++i)
                    want[i] = NormalDARef(dst[i], src[i], info, i);
                CBlt64::NormalDA(&info, dst.data(), src.data(), n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(dst[i], want[i]) << "mode " << mode << " variant " << variant << " pixel " << i;
            }
        }
    }
}

// The same onto 32-bit pixels: the coverage on the 16-bit scale through the 8-bit opacity and the mask,
// the narrowed source composited at its top byte.
TBpp32 NormalDARef(TBpp32 d, const TBpp64& s, const CBltInfo<TBpp32>& info, int i)
{
    // The same early exit as in the 64-bit reference: a source with alpha 0 changes nothing, not
    // even the colour of a transparent pixel.
    if (s.a == 0) return d;
    uint32_t e = s.a;
    if (info.maskFirst) e = NBltMask16(&info, i, e);
    if (info.opacity != 255) e = div255(e * info.opacity);
    if (!info.maskFirst) e = NBltMask16(&info, i, e);
    // Opacity and mask work on the 16-bit scale and the coverage is cut to its top byte once, at
    // the end. Cutting it earlier would lose low bits that the later step still uses.
    const uint64_t c = e >> 8, a = d.a;
    const TBpp32 n(uint8_t(s.b >> 8), uint8_t(s.g >> 8), uint8_t(s.r >> 8), 255);
    // Comes before the test for c == 0, so a transparent pixel takes the source colour even if the
    // coverage is below 256 and its top byte is 0.
    if (a == 0) return TBpp32(n.b, n.g, n.r, uint8_t(c));
    if (e == 65535) return n;
    if (c == 0) return d;
    if (a == 255) {
        d.b = uint8_t(div255(uint32_t(d.b * (255 - c) + n.b * c)));
        d.g = uint8_t(div255(uint32_t(d.g * (255 - c) + n.g * c)));
        d.r = uint8_t(div255(uint32_t(d.r * (255 - c) + n.r * c)));
        return d;
    }
    // W is 255 times the new alpha and equals w + 255 x c, so the weights add up to the divisor.
    // For a = c = 128, W = 48896 and w = 16256; a channel of 255 over 0 gives 255 x 32640 / 48896
    // = 170.
    const uint64_t W = 255 * a + 255 * c - c * a, w = (255 - c) * a;
    if (d.b != n.b) d.b = uint8_t((d.b * w + n.b * 255 * c) / W);
    if (d.g != n.g) d.g = uint8_t((d.g * w + n.g * 255 * c) / W);
    if (d.r != n.r) d.r = uint8_t((d.r * w + n.r * 255 * c) / W);
    d.a = uint8_t(div255_64(W));
    return d;
}

// Rows onto 32-bit pixels of every alpha class, with and without a mask, at full, partial and zero opacity,
// at every vector level (the rows are long enough for whole blocks of one destination class).
TEST(CBlt64, NormalDAOnto32BitRunsMatchThePixelFormula)
{
    std::mt19937 rng(43);
    CImage8 mask(37, 1);
    for (int x = 0; x < mask.Width(); ++x)
        mask.PixelSetNC(x, 0, TBpp8(x % 11 == 0 ? 255 : x % 13 == 0 ? 0 : rng()));
    for (TSimdLevel level : {TSimdLevel::Plain, NSimdCpuLevel()})
        for (int masked = 0; masked < 2; ++masked)
            for (const int op : {255, 254, 128, 1, 0}) {
                // Declared inside the loop and ahead of the kernel call, so the chosen level
                // applies while that row is processed.
                CSimdLevelForTests scoped(level);
                auto info = Request<TBpp32>(kBltNormalDA);
                info.opacity = uint8_t(op);
                if (masked) {
                    info.mask = &mask;
                    info.maskMode = 2;
                    info.maskX = 5;
                }
                const int n = 300;
                // Destinations are drawn as 64-bit pixels so that RandomRows can serve here too,
                // then cut to their top bytes. Transparent and opaque runs keep their class, as 0
                // stays 0 and 65535 becomes 255, while partial alphas below 256 become
                // transparent.
                std::vector<TBpp64> src(n), wide(n);
                RandomRows(rng, src, wide);
                std::vector<TBpp32> dst(n), want(n);
                for (int i = 0; i < n; ++i) {
                    const TBpp64& w = wide[size_t(i)];
                    dst[size_t(i)] =
                        TBpp32(uint8_t(w.b >> 8), uint8_t(w.g >> 8), uint8_t(w.r >> 8), uint8_t(w.a >> 8));
                    want[size_t(i)] = NormalDARef(dst[size_t(i)], src[size_t(i)], info, i);
                }
                CBlt64::NormalDA(&info, dst.data(), src.data(), n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(dst[size_t(i)].Word(), want[size_t(i)].Word())
                        << "level " << int(level) << " masked " << masked << " op " << op << " pixel " << i;
            }
}

// BlendTest returns the blended pixel without writing to the destination; it has to agree with a
// real blend for ids in the range and for one beyond either end.
TEST(CBlt64, BlendTestEqualsOnePixelRow)
{
    std::mt19937 rng(3);
    for (int id = -1; id <= kBltTypeCount; ++id) {
        // The source alpha goes by k % 4 and the destination alpha by k % 5, so twenty rounds meet
        // each pair of remainders once. Gamma alternates with k, and each third round draws a
        // partial opacity.
        for (int k = 0; k < 20; ++k) {
            const TBpp64 s{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()),
                           uint16_t(k % 4 == 0 ? 65535 : rng())};
            const TBpp64 d{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()),
                           uint16_t(k % 5 == 0   ? 65535
                                    : k % 5 == 1 ? 0
                                                 : rng())};
            auto i64 = Request<TBpp64>(id);
            auto i32 = Request<TBpp32>(id);
            auto i8 = Request<TBpp8>(id);
            i64.gamma = i32.gamma = k % 2 == 0;
            i64.opacity = k % 3 ? 65535 : uint16_t(rng());
            i32.opacity = i8.opacity = k % 3 ? 255 : uint8_t(rng());
            const TBpp32 d32 = Bpp32(d);
            const TBpp8 d8 = TBpp8(rng());
            EXPECT_EQ(BlendTest(&i64, &d, &s), Composite(i64, d, s)) << id;
            EXPECT_EQ(BlendTest(&i32, &d32, &s), Composite(i32, d32, s)) << id;
            EXPECT_EQ(BlendTest(&i8, &d8, &s), Composite(i8, d8, s)) << id;
        }
    }
}

// The blend-mode rows against their formulas pixel by pixel, on rows whose sources and destinations come
// in runs of one kind (so that whole blocks reach the block roads), at full opacity, one below and partial
// ones: the keep-alpha form with the source made opaque at the coverage sA x op on every pixel (Blend), or
// on opaque pixels with the destination-alpha form on partly transparent ones and the source at the
// coverage on transparent ones (BlendDA).
TEST(CBlt64, ModeRowsEqualThePixelFormulas)
{
    std::mt19937 rng(77);
    // 211 is not a multiple of eight, so a road that works in blocks of eight has a tail of three
    // pixels to finish.
    const size_t n = 211;
    std::vector<TBpp64> src(n), pristine(n);
    for (const vesk_test::TModeCase& mode : vesk_test::kModeCases)
        for (uint16_t op : {uint16_t(65535), uint16_t(65534), uint16_t(20000), uint16_t(0)})
            for (int round = 0; round < 6; ++round) {
                RandomRows(rng, src, pristine);
                // Both forms start from the same untouched row, so a difference between them comes
                // from the kernel and not from the data.
                for (bool da : {false, true}) {
                    auto info = Request<TBpp64>(da ? mode.da : mode.keep);
                    info.opacity = op;
                    std::vector<TBpp64> row = pristine, want = pristine;
                    // Goes through the row dispatch, so the choice of kernel is tested along with
                    // its arithmetic.
                    GetBltFunc(&info, static_cast<const TBpp64*>(nullptr))(&info, row.data(), src.data(),
                                                                           int(n));
                    for (size_t i = 0; i < n; ++i) {
                        const TBpp64& s = src[i];
                        if (s.a == 0) continue;
                        // At op 65535 the division gives back s.a exactly, so the one formula also
                        // serves full opacity.
                        const uint16_t e = uint16_t(div65535_64(uint64_t(s.a) * op));
                        TBpp64& w = want[i];
                        const TBpp64 t(s.b, s.g, s.r, 65535);
                        // Tested before e == 0 on purpose: in the DA form a transparent pixel
                        // takes the source colour even at coverage 0, as happens over the whole
                        // row for op 0. In the keep form the same pixel goes on to the formula.
                        if (da && w.a == 0)
                            w = TBpp64(s.b, s.g, s.r, e);
                        else if (e == 0)
                            continue;
                        else if (!da || w.a == 65535)
                            mode.keepPixel(&w, &t, e);
                        else
                            mode.daPixel(&w, &t, e);
                    }
                    for (size_t i = 0; i < n; ++i)
                        ASSERT_EQ(row[i].Word(), want[i].Word())
                            << "mode " << mode.keep << " da " << da << " op " << op << " at " << i;
                }
            }
}

// The vector road divides in float lanes: transparent sources over transparent pixels beside partly
// transparent ones in a block divide by 1, never 0 by 0.
TEST(CBlt64, NormalDARaisesNoFloatExceptions)
{
    std::vector<TBpp64> src(64), dst(64);
    // The periods 3 and 2 repeat each six pixels and bring together the pairs of transparent and
    // partial alphas: pixel 0 has both transparent, pixel 2 a transparent destination alone and
    // pixel 3 a transparent source alone. Both transparent is the case where the new alpha, the
    // divisor, would be 0.
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = Px(1000, 2000, 3000, i % 3 == 0 ? 0 : uint16_t(20000 + i));
        dst[i] = Px(4000, 5000, 6000, i % 2 == 0 ? 0 : uint16_t(30000 + i));
    }
    for (uint16_t op : {uint16_t(65535), uint16_t(30000)}) {
        auto info = Request<TBpp64>(kBltNormalDA);
        info.opacity = op;
        std::vector<TBpp64> row = dst;
        // Cleared right before the kernel, since the flags are sticky and an earlier operation
        // could have left one set. The test asks for invalid and divide-by-zero alone, because
        // inexact results are normal in float division.
        std::feclearexcept(FE_ALL_EXCEPT);
        GetBltFunc(&info, static_cast<const TBpp64*>(nullptr))(&info, row.data(), src.data(),
                                                               int(row.size()));
        EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0) << "op " << op;
    }
}

namespace {

// Rows of every kernel of the colour-destination pairs that take a mask, run with a full mask and without
// one: long enough for the vector roads, the pixels of every alpha class.
template <class S, class D, class TGet>
void ExpectFullMaskIsNoMask(const char* pair, TGet get, S (*source)(std::mt19937&), D (*pixel)(std::mt19937&))
{
    CImage8 full(5, 2);
    for (int k = 0; k < 10; ++k)
        full.PixelSetNC(k % 5, k / 5, 255);
    std::mt19937 rng(21);
    for (int id = 0; id < kBltTypeCount; ++id) {
        // The modes that act on the coverage. A full mask must be neutral in each: mixing with it,
        // subtracting its inverse, which is 0, or multiplying by it leaves the coverage as it was.
        for (int mode : {0, 1, 2}) {
            CBltInfo<D> info{TBltType(id)};
            info.color = pixel(rng);
            // Full opacity half of the time, so that shortcuts for it and the scaled path are both
            // met; the cast makes the random value fit the opacity type of the destination depth.
            info.opacity = rng() % 2 ? TPixelTraits<D>::kFull : decltype(info.opacity)(rng());
            info.maskFirst = rng() % 2;
            std::vector<S> src(24);
            std::vector<D> dst(src.size());
            for (size_t i = 0; i < src.size(); ++i) {
                src[i] = source(rng);
                dst[i] = pixel(rng);
            }
            // Two copies of one row: the first run has no mask set, the second differs by the mask
            // and its mode alone. The kernel is asked for again after the mask is set, so a choice
            // that depended on the mask would be covered too.
            std::vector<D> plain = dst, masked = dst;
            get (&info)(&info, plain.data(), src.data(), int(src.size()));
            info.mask = &full;
            info.maskMode = mode;
            get (&info)(&info, masked.data(), src.data(), int(src.size()));
            for (size_t i = 0; i < src.size(); ++i)
                ASSERT_EQ(masked[i].Word(), plain[i].Word())
                    << pair << " id " << id << " mode " << mode << " i " << i;
        }
    }
}

TBpp64 Pixel64(std::mt19937& rng)
{
    // Picks alpha 0, 65535 or a random value with equal chance; purely random 16-bit alphas would
    // almost never hit the two extremes that have their own branches.
    const uint16_t a = std::vector<uint16_t>{0, 65535, uint16_t(rng())}[rng() % 3];
    return Px(uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), a);
}

TBpp32 Pixel32(std::mt19937& rng)
{
    const uint8_t a = std::vector<uint8_t>{0, 255, uint8_t(rng())}[rng() % 3];
    return TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), a);
}

TBpp8 Cover8(std::mt19937& rng)
{
    // Full coverage about a third of the time, as a random byte alone would seldom give the runs
    // of 255 that a shortcut looks for.
    return rng() % 3 == 0 ? 255 : TBpp8(rng());
}

TBpp16 Cover16(std::mt19937& rng)
{
    return rng() % 3 == 0 ? 65535 : TBpp16(rng());
}

} // namespace

// A full mask at full strength changes no coverage, on the 16-bit scale as on the 8-bit one: an opaque
// source over a transparent 64-bit pixel keeps alpha 65535, in the plain and the vector roads alike.
TEST(CBltMask, AFullMaskKeepsFullCoverage)
{
    for (TSimdLevel level : {TSimdLevel::Plain, NSimdCpuLevel()}) {
        CSimdLevelForTests scoped(level);
        // The explicit types are source and destination. The two single-channel sources carry
        // coverage, and the colour comes from the request, which is why the helper fills
        // info.color.
        ExpectFullMaskIsNoMask<TBpp64, TBpp64>("64->64", &CBlt64::GetFunc64, &Pixel64, &Pixel64);
        ExpectFullMaskIsNoMask<TBpp8, TBpp64>("8->64", &CBlt8::GetFunc64, &Cover8, &Pixel64);
        ExpectFullMaskIsNoMask<TBpp16, TBpp64>("16->64", &CBlt16::GetFunc64, &Cover16, &Pixel64);
        ExpectFullMaskIsNoMask<TBpp8, TBpp32>("8->32", &CBlt8::GetFunc32, &Cover8, &Pixel32);
        ExpectFullMaskIsNoMask<TBpp16, TBpp32>("16->32", &CBlt16::GetFunc32, &Cover16, &Pixel32);

        CImage8 full(1, 1);
        full.PixelSetNC(0, 0, 255);
        for (int mode : {0, 2}) {
            auto info = Request<TBpp64>(kBltNormalDA);
            info.mask = &full;
            info.maskMode = mode;
            // Opaque sources over transparent pixels make the alpha equal to the coverage. If the
            // mask were applied on an 8-bit scale and not widened exactly, the result would fall
            // short of 65535 here.
            std::vector<TBpp64> src(16, Px(7, 8, 9, 65535)), dst(16);
            CBlt64::NormalDA(&info, dst.data(), src.data(), 16);
            EXPECT_EQ(dst[3], Px(7, 8, 9, 65535)) << "mode " << mode;
            auto cover = Request<TBpp64>(kBltNormalDA);
            cover.color = Px(7, 8, 9, 65535);
            cover.mask = &full;
            cover.maskMode = mode;
            std::vector<TBpp8> c(16, 255);
            // The destination is partly transparent and of another colour, so coverage even
            // slightly below full would leave a trace of it or an alpha under 65535. Sixteen
            // pixels give two blocks of eight, and the pixel checked lies inside the first.
            std::vector<TBpp64> onto(16, Px(60000, 0, 0, 30000));
            CBlt8::NormalDA(&cover, onto.data(), c.data(), 16);
            EXPECT_EQ(onto[5], Px(7, 8, 9, 65535)) << "mode " << mode;
        }
    }
}
