/*
 * Tests the kernels that paint a row of 16-bit coverage values onto 64-, 32-, 16-, 8- and 1-bit
 * destinations. A request built by the harness names the kernel and carries colour, opacity, gamma
 * flag and mask; Blt or a fetched kernel runs it, and the result is compared as a plain integer
 * word. Hand-worked cases fix single pixels, while randomised tests compare kernels with slow
 * reference formulas written here, or long rows with the same row painted one pixel at a time. The
 * references model neither gamma nor masks, so tests that use them switch off whichever would
 * matter.
 */
#include "vesk/blend/blt16.h"

#include "vesk/image/image8.h"

#include "tests/vesk/blend/blt_harness.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

using namespace vesk;
using vesk_test::ExpectSelection;
using vesk_test::Request;

namespace {

// Full coverage, full opacity and full channel value at 16 bits. Its address is also handed to Blt
// as a source row of one pixel, so a count above 1 must not be used with it.
constexpr uint16_t kFull = 65535;

// These overloads turn any destination pixel into an integer, so the templates below can compare
// and print pixels of different types with one expression. For one-bit rows the whole byte is
// returned, which means that the neighbouring bits are compared as well.
uint64_t W(const TBpp64& p)
{
    return p.Word();
}
uint64_t W(const TBpp32& p)
{
    return p.Word();
}
uint64_t W(TBpp16 v)
{
    return v;
}
uint64_t W(TBpp8 v)
{
    return v;
}
uint64_t W(TBpp1 v)
{
    return v.v;
}

// Coverages and alphas that hit the kernels' separate paths more often than uniform draws would.
uint16_t RandomCoverage(std::mt19937& g)
{
    switch (g() % 6) {
    case 0:
        return 0;
    case 1:
        return kFull;
    case 2:
        // Non-zero, but with a high byte of 0: kernels that reduce the coverage to its high byte
        // see nothing here, while a test for zero at 16 bits does not stop them.
        return uint16_t(g() % 256);
    case 3:
        // The counterpart at the top: 65280 to 65535 share the high byte 255, so an 8-bit weight
        // is already full while the 16-bit value usually is not.
        return uint16_t(65280 + g() % 256);
    default:
        return uint16_t(g());
    }
}

uint16_t RandomAlpha16(std::mt19937& g)
{
    switch (g() % 4) {
    case 0:
        return 0;
    case 1:
        return kFull;
    default:
        return uint16_t(g());
    }
}

void Randomize(std::mt19937& g, TBpp64& p)
{
    p = TBpp64(uint16_t(g()), uint16_t(g()), uint16_t(g()), RandomAlpha16(g));
}
void Randomize(std::mt19937& g, TBpp32& p)
{
    // Taking the high byte of a 16-bit alpha keeps the bias of RandomAlpha16: 0 stays 0 and 65535
    // becomes 255, so transparent and opaque pixels stay frequent.
    p = TBpp32(uint8_t(g()), uint8_t(g()), uint8_t(g()), uint8_t(RandomAlpha16(g) >> 8));
}
void Randomize(std::mt19937& g, TBpp16& v)
{
    v = uint16_t(g());
}
void Randomize(std::mt19937& g, TBpp8& v)
{
    v = uint8_t(g());
}
void Randomize(std::mt19937& g, TBpp1& v)
{
    v = TBpp1(uint8_t(g()));
}

// A request of random strength and colour, with the gamma flag and a small mask now and then.
template <class D> CBltInfo<D> RandomRequest(std::mt19937& g, int type, const CImage8* mask)
{
    CBltInfo<D> info = Request<D>(type);
    const auto full = TPixelTraits<D>::kFull;
    // Adding 1u makes the sum an unsigned int, so 65535 + 1 is 65536 and not a zero divisor, and
    // the full value itself can be drawn.
    info.opacity = g() % 2 ? full : typename CBltInfo<D>::TOpacity(g() % (full + 1u));
    if constexpr (!std::is_same_v<D, TBpp1>) Randomize(g, info.color);
    info.gamma = g() % 2 == 0;
    if (g() % 3 == 0) {
        // Callers that pass a null mask still get random values in the other mask fields, which
        // must then have no effect.
        info.mask = mask;
        info.maskMode = int(g() % 4);
        info.maskOpacity = g() % 2 ? 255 : int(g() % 256);
        info.maskFirst = g() % 2 == 0;
        // The start runs from -4 to 4, so with a mask three pixels wide the lookup has to wrap on
        // the negative side as well as past the right edge.
        info.x = int(g() % 9) - 4;
        info.maskX = int(g() % 5);
    }
    return info;
}

// Filled row by row: 0, 128, 255 above 7, 200, 64. The width of 3 does not divide the eight-pixel
// steps of longer rows, so the repeat falls at a different place from one step to the next.
CImage8 SmallMask()
{
    CImage8 mask(3, 2);
    const TBpp8 values[6] = {0, 128, 255, 7, 200, 64};
    for (int i = 0; i < 6; ++i)
        mask.PixelSet(i % 3, i / 3, values[i]);
    return mask;
}

} // namespace

// The kernel each identifier selects, pair by pair; every identifier not listed selects the fallback. The
// blend modes come from the library's own list.
#define VESK_TEST_ENTRY(N, F) {kBlt##N, &CBlt16::N}, {kBlt##N##DA, &CBlt16::N##DA},

// Copy, Normal and the rest are overloaded by destination type. The casts to F64, F32 and so on
// choose the overload for the fallback argument, and the mode entries are stamped from the
// library's list, so a mode added there without a kernel of the pasted name stops the build.
TEST(CBlt16, SelectionTables)
{
    using F64 = TBltFunc<TBpp16, TBpp64>;
    using F32 = TBltFunc<TBpp16, TBpp32>;
    using F16 = TBltFunc<TBpp16, TBpp16>;
    using F8 = TBltFunc<TBpp16, TBpp8>;
    using F1 = TBltFunc<TBpp16, TBpp1>;

    ExpectSelection<TBpp64>("16>64", &CBlt16::GetFunc64, F64(&CBlt16::Copy),
                            {{0, &CBlt16::Copy},
                             {4, &CBlt16::Normal},
                             {28, &CBlt16::NormalDA},
                             VESK_BLEND_MODES(VESK_TEST_ENTRY){52, &CBlt16::SubAlpha},
                             {53, &CBlt16::SubAlpha_I},
                             {54, &CBlt16::SubAlpha2},
                             {55, &CBlt16::SubAlpha2_I}});
    ExpectSelection<TBpp32>("16>32", &CBlt16::GetFunc32, F32(&CBlt16::Copy),
                            {{0, &CBlt16::Copy},
                             {4, &CBlt16::Normal},
                             {28, &CBlt16::NormalDA},
                             VESK_BLEND_MODES(VESK_TEST_ENTRY){52, &CBlt16::SubAlpha},
                             {53, &CBlt16::SubAlpha_I},
                             {54, &CBlt16::SubAlpha2},
                             {55, &CBlt16::SubAlpha2_I}});
    // 28 runs Normal onto single channels; 69 and 71 copy there; 2 copies onto 8-bit values.
    ExpectSelection<TBpp16>("16>16", &CBlt16::GetFunc16, F16(&CBlt16::Copy),
                            {{0, &CBlt16::Copy},
                             {2, &CBlt16::Or},
                             {4, &CBlt16::Normal},
                             {28, &CBlt16::Normal},
                             {7, &CBlt16::Sub},
                             {52, &CBlt16::Sub},
                             {54, &CBlt16::Sub2},
                             {60, &CBlt16::Sub_I},
                             {61, &CBlt16::Sub2}});
    ExpectSelection<TBpp8>("16>8", &CBlt16::GetFunc8, F8(&CBlt16::Copy),
                           {{0, &CBlt16::Copy},
                            {4, &CBlt16::Normal},
                            {28, &CBlt16::Normal},
                            {7, &CBlt16::Sub},
                            {52, &CBlt16::Sub},
                            {54, &CBlt16::Sub2},
                            {60, &CBlt16::Sub_I},
                            {61, &CBlt16::Sub2}});
    // Onto one-bit rows everything else, Copy and Sub2 included, is Or.
    ExpectSelection<TBpp1>("16>1", &CBlt16::GetFunc1, F1(&CBlt16::Or),
                           {{2, &CBlt16::Or},
                            {7, &CBlt16::Sub},
                            {52, &CBlt16::Sub},
                            {60, &CBlt16::Sub_I},
                            {69, &CBlt16::Dot},
                            {71, &CBlt16::DotErase}});
}

// Every pair, every identifier: BlendTest is a one-pixel row run and leaves its argument alone, and a
// count of zero or less writes nothing.

namespace {

template <class D> void ExpectBlendTestIsOnePixelRow(std::mt19937& g, const CImage8* mask, const char* pair)
{
    // The range goes one id past each end, so the fallback for unknown ids is run too.
    for (int id = -1; id <= kBltTypeCount; ++id) {
        for (int k = 0; k < 24; ++k) {
            const CBltInfo<D> info = RandomRequest<D>(g, id, mask);
            D d;
            Randomize(g, d);
            const TBpp16 v = RandomCoverage(g);
            const D before = d;

            D row[1] = {d};
            // Blt works on a copy, which leaves d as the untouched input for BlendTest; the two
            // checks below then cover both its return value and its promise not to write.
            Blt(&info, &v, 0, row, 0, 1);
            EXPECT_EQ(W(BlendTest(&info, &d, &v)), W(row[0])) << pair << " id " << id;
            EXPECT_EQ(W(d), W(before)) << pair << " id " << id;

            // The null pointer carries just the source pixel type for overload resolution. The
            // kernel is fetched directly so that the zero and negative counts reach it without
            // going through Blt.
            const auto kernel = GetBltFunc(&info, static_cast<const TBpp16*>(nullptr));
            D untouched[1] = {before};
            for (int count : {0, -1}) {
                // One-bit kernels take an extra start offset in bits, because a pointer can
                // address no more than the byte that holds the pixel.
                if constexpr (std::is_same_v<D, TBpp1>)
                    kernel(&info, untouched, 0, &v, count);
                else
                    kernel(&info, untouched, &v, count);
            }
            EXPECT_EQ(W(untouched[0]), W(before)) << pair << " id " << id;
        }
    }
}

} // namespace

TEST(CBlt16, BlendTestIsOnePixelRowAndEmptyCountsWriteNothing)
{
    std::mt19937 g(16);
    const CImage8 mask = SmallMask();
    ExpectBlendTestIsOnePixelRow<TBpp64>(g, &mask, "16>64");
    ExpectBlendTestIsOnePixelRow<TBpp32>(g, &mask, "16>32");
    ExpectBlendTestIsOnePixelRow<TBpp16>(g, &mask, "16>16");
    ExpectBlendTestIsOnePixelRow<TBpp8>(g, &mask, "16>8");
    ExpectBlendTestIsOnePixelRow<TBpp1>(g, &mask, "16>1");
}

// Colour destinations.

TEST(CBlt16, ZeroSourceLeavesColourPixelsExceptCopyAndInvertedErasers)
{
    std::mt19937 g(3);
    const TBpp16 zeros[32] = {};
    for (int id = 0; id < kBltTypeCount; ++id) {
        std::vector<TBpp64> d64(32), r64;
        std::vector<TBpp32> d32(32), r32;
        for (auto& p : d64)
            Randomize(g, p);
        for (auto& p : d32)
            Randomize(g, p);
        r64 = d64;
        r32 = d32;
        auto i64 = RandomRequest<TBpp64>(g, id, nullptr);
        auto i32 = RandomRequest<TBpp32>(g, id, nullptr);
        // The 32-bit expectation for the inverted erasers is a fully cleared pixel, which holds at
        // full opacity. The 64-bit opacity stays random, since its expected values are calculated
        // from it below.
        i32.opacity = 255;
        Blt(&i64, zeros, 0, r64.data(), 0, 32);
        Blt(&i32, zeros, 0, r32.data(), 0, 32);
        // Asking the selector which ids resolve to Copy also covers the ids that fall back to it,
        // so no list of them has to be kept here.
        const bool copy64 = CBlt16::GetFunc64(&i64) == TBltFunc<TBpp16, TBpp64>(&CBlt16::Copy);
        const bool copy32 = CBlt16::GetFunc32(&i32) == TBltFunc<TBpp16, TBpp32>(&CBlt16::Copy);
        const bool clears32 = id == kBltSubAlpha_I || id == kBltSubAlpha2_I;
        for (int i = 0; i < 32; ++i) {
            const TBpp64 c64 = i64.color;
            const TBpp32 c32 = i32.color;
            // The inverted eraser takes the full inverted coverage at the opacity off the alpha.
            const uint64_t op = i64.opacity;
            // The amount is subtracted and stops at 0: at opacity 50000 an alpha of 60000 becomes
            // 10000 and an alpha of 40000 becomes 0, with the colour kept.
            const TBpp64 cleared64(d64[i].b, d64[i].g, d64[i].r, uint16_t(d64[i].a > op ? d64[i].a - op : 0));
            // The stencil removes the full inverted coverage at the opacity.
            const TBpp64 stencil64 = op == kFull ? TBpp64()
                                                 : TBpp64(d64[i].b, d64[i].g, d64[i].r,
                                                          uint16_t(d64[i].a - div65535_64(op * d64[i].a)));
            // Four outcomes for a zero source: Copy writes the colour with alpha 0, one inverted
            // eraser subtracts the opacity, the other scales the alpha down by it, and the
            // remaining ids leave the pixel. For the scaling one, alpha 40000 at opacity 32768
            // keeps 20000.
            EXPECT_EQ(r64[i].Word(), copy64                  ? TBpp64(c64.b, c64.g, c64.r, 0).Word()
                                     : id == kBltSubAlpha_I  ? cleared64.Word()
                                     : id == kBltSubAlpha2_I ? stencil64.Word()
                                                             : d64[i].Word())
                << "id " << id;
            EXPECT_EQ(r32[i].Word(), copy32     ? TBpp32(c32.b, c32.g, c32.r, 0).Word()
                                     : clears32 ? 0u
                                                : d32[i].Word())
                << "id " << id;
        }
    }
}

namespace {

using TFormula64 = void (*)(TBpp64*, const TBpp64*, uint16_t);
using TFormula32 = void (*)(TBpp32*, const TBpp32*, uint8_t);

// A mode's base kernel id with its formulas at both depths; as the overloads share their names,
// the field types select the right one.
struct TModeFormulas
{
    int id;
    TFormula64 keep64, da64;
    TFormula32 keep32, da32;
};

#define VESK_TEST_FORMULAS(N, F) {kBlt##N, &PixelSet##N, &PixelSet##N##DA, &PixelSet##N, &PixelSet##N##DA},
const TModeFormulas kModes[] = {VESK_BLEND_MODES(VESK_TEST_FORMULAS)};
#undef VESK_TEST_FORMULAS

// The templates as described: the colour's alpha scaled by the opacity, the coverage (its high byte onto
// 32-bit pixels) as the formula's opacity, a transparent pixel taking the colour under BlendDA.
TBpp64 Template64(const TModeFormulas& f, bool da, const CBltInfo<TBpp64>& info, TBpp64 d, uint16_t v)
{
    // The opacity goes into the colour's alpha before the coverage is applied, so there are two
    // roundings in this order. Folding opacity into the coverage instead could differ in the last
    // digit.
    TBpp64 s = info.color;
    s.a = uint16_t(div65535_64(uint64_t(s.a) * info.opacity));
    // Has to come before the transparent case, or a pixel of alpha 0 without any coverage would
    // still take on the colour.
    if (v == 0) return d;
    if (da && d.a == 0) {
        // There is nothing underneath to mix with, so the colour is stored as it is. With an
        // opaque colour at opacity 32768 and full coverage the alpha becomes 32768; with half
        // coverage it would be halved once more.
        d = s;
        if (v != kFull) d.a = uint16_t(div65535_64(uint64_t(s.a) * v));
    } else if (!da || d.a == kFull) {
        // An opaque destination uses the keep-alpha formula even for the destination-alpha kernel,
        // so small differences between the twins do not show on opaque pixels.
        f.keep64(&d, &s, v);
    } else {
        f.da64(&d, &s, v);
    }
    return d;
}

TBpp32 Template32(const TModeFormulas& f, bool da, const CBltInfo<TBpp32>& info, TBpp32 d, uint16_t v)
{
    TBpp32 s = info.color;
    // Plain integer division, so the scaled alpha is cut and not rounded to nearest: 200 at
    // opacity 128 gives 100.
    s.a = uint8_t(uint32_t(s.a) * info.opacity / 255);
    // Tested on all 16 bits. A coverage of 200 passes although its high byte is 0, and a
    // transparent pixel then takes the colour with alpha 0; on an opaque pixel the formula runs at
    // opacity 0 and changes nothing.
    if (v == 0) return d;
    if (da && d.a == 0) {
        d = s;
        // The alpha uses the full 16-bit coverage, unlike the formula calls below, which see its
        // high byte.
        if (v != kFull) d.a = uint8_t(div65535_64(uint64_t(s.a) * v));
    } else if (!da || d.a == 255) {
        f.keep32(&d, &s, uint8_t(v >> 8));
    } else {
        f.da32(&d, &s, uint8_t(v >> 8));
    }
    return d;
}

} // namespace

TEST(CBlt16, BlendModeKernelsAreTheirTemplatesWithTheModesFormulas)
{
    std::mt19937 g(5);
    constexpr int n = 48;
    for (const TModeFormulas& f : kModes) {
        for (bool da : {false, true}) {
            // Destination-alpha ids lie 24 above their keep-alpha ids, as with 8 and 32 for
            // multiply.
            const int id = da ? f.id + 24 : f.id;
            for (int trial = 0; trial < 4; ++trial) {
                auto i64 = RandomRequest<TBpp64>(g, id, nullptr);
                auto i32 = RandomRequest<TBpp32>(g, id, nullptr);
                // Template64 has no gamma step, so the flag must be off here for the 64-bit
                // comparison to hold.
                i64.gamma = false;
                TBpp16 src[n];
                TBpp64 d64[n], r64[n];
                TBpp32 d32[n], r32[n];
                for (int i = 0; i < n; ++i) {
                    src[i] = RandomCoverage(g);
                    Randomize(g, d64[i]);
                    Randomize(g, d32[i]);
                    // The kernels write into r64 and r32; d64 and d32 keep the original pixels as
                    // input for the reference formulas.
                    r64[i] = d64[i];
                    r32[i] = d32[i];
                }
                Blt(&i64, src, 0, r64, 0, n);
                Blt(&i32, src, 0, r32, 0, n);
                for (int i = 0; i < n; ++i) {
                    ASSERT_EQ(r64[i].Word(), Template64(f, da, i64, d64[i], src[i]).Word()) << "id " << id;
                    // The 32-bit templates ignore the gamma flag, so it was left random there.
                    ASSERT_EQ(r32[i].Word(), Template32(f, da, i32, d32[i], src[i]).Word()) << "id " << id;
                }
            }
        }
    }
}

TEST(CBlt16, GammaBlendsColourInLinearLightWithoutMovingUntouchedPixels)
{
    const CBlendTable* t = BlendTable();
    // Dark channels are the ones a round trip through the tables would move.
    const TBpp64 dark64(300, 600, 900, kFull);
    const TBpp32 dark32(5, 10, 20, 255);

    // Zero weight, through a transparent colour, an opacity of 0 or a coverage that rounds to nothing.
    struct TCase64
    {
        int id;
        uint16_t opacity, colourAlpha, v, destAlpha;
    } cases64[] = {
        {kBltNormal, kFull, 0, kFull, kFull},   {kBltNormalDA, kFull, 100, 600, kFull},
        {kBltNormalDA, kFull, 100, 600, 40000}, {kBltMul, 0, kFull, 40000, kFull},
        {kBltScreenDA, 0, kFull, 40000, 30000}, {kBltDark, kFull, kFull, kFull, kFull},
    };
    // The cases reach zero effect in different ways. Opacity 0 or colour alpha 0 removes the
    // weight outright; alpha 100 at coverage 600 gives 60000 / 65535, which drops to 0. The Dark
    // case has full weight, but the colour of 60000 is lighter than the pixel, so the pixel's own
    // channels win.
    for (const TCase64& c : cases64) {
        auto info = Request<TBpp64>(c.id);
        info.gamma = true;
        info.opacity = c.opacity;
        info.color = TBpp64(60000, 60000, 60000, c.colourAlpha);
        TBpp64 d = dark64;
        d.a = c.destAlpha;
        const TBpp64 before = d;
        Blt(&info, &c.v, 0, &d, 0, 1);
        EXPECT_EQ(d.Word(), before.Word()) << "id " << c.id;
    }
    for (int id : {int(kBltNormal), int(kBltNormalDA)}) {
        auto info = Request<TBpp32>(id);
        info.gamma = true;
        info.color = TBpp32(250, 250, 250, 255);
        TBpp32 d = dark32;
        const TBpp16 v = 255; // high byte 0
        Blt(&info, &v, 0, &d, 0, 1);
        EXPECT_EQ(d.Word(), dark32.Word()) << "id " << id;
    }

    // Half coverage of white over black mixes in linear light.
    {
        auto info = Request<TBpp64>(kBltNormalDA);
        info.gamma = true;
        info.color = TBpp64(kFull, kFull, kFull, kFull);
        TBpp64 d(0, 0, 0, kFull);
        const TBpp16 v = 0x8000;
        Blt(&info, &v, 0, &d, 0, 1);
        // White at weight 32768 over black is 32768 in linear light, so the expected channel is
        // that table entry. It must exceed 0x8000 because half of the linear light is encoded
        // above the middle of the scale; a plain mix would stop at 32768.
        const uint16_t mid = uint16_t(t->fromLinear16[32768]);
        EXPECT_EQ(d.Word(), TBpp64(mid, mid, mid, kFull).Word());
        EXPECT_GT(mid, 0x8000);
    }
    {
        auto info = Request<TBpp32>(kBltNormal);
        info.gamma = true;
        info.color = TBpp32(255, 255, 255, 255);
        TBpp32 d(0, 0, 0, 255);
        const TBpp16 v = 0x8000;
        Blt(&info, &v, 0, &d, 0, 1);
        // The 32-bit kernel weighs with the high byte of the coverage, 0x80, hence index 128 in
        // the 8-bit table.
        const uint8_t mid = t->fromLinear8[128];
        EXPECT_EQ(d.Word(), TBpp32(mid, mid, mid, 255).Word());
    }

    // Full coverage of an opaque colour paints the colour itself.
    for (int id : {int(kBltNormal), int(kBltNormalDA)}) {
        auto info = Request<TBpp64>(id);
        info.gamma = true;
        // Low and uneven channel values would expose a conversion to linear light and back; with
        // full weight the exact colour has to arrive.
        info.color = TBpp64(257, 1000, 3000, kFull);
        TBpp64 d(50000, 100, 7, kFull);
        Blt(&info, &kFull, 0, &d, 0, 1);
        EXPECT_EQ(d.Word(), info.color.Word()) << "id " << id;
    }

    // The 64-bit templates honour the flag.
    {
        auto info = Request<TBpp64>(kBltMul);
        info.color = TBpp64(20000, 40000, 60000, kFull);
        // Both pixels start equal and get the same request apart from the flag, so a difference
        // can come from nowhere else.
        TBpp64 plain(30000, 30000, 30000, kFull), linear = plain;
        const TBpp16 v = 40000;
        Blt(&info, &v, 0, &plain, 0, 1);
        info.gamma = true;
        Blt(&info, &v, 0, &linear, 0, 1);
        EXPECT_NE(plain.Word(), linear.Word());
    }
}

TEST(CBlt16, ColourKernelCases)
{
    // Traces for the less obvious rows. For subalpha_i the inverse of 0xF0FF is 0x0F00, and 0xF000
    // less that is 0xE100. For id 55 at coverage 0x8000 the inverse 32767 removes 19999 of 40000
    // and leaves 20001. Subalpha at half opacity halves 0x2000 to 0x1000 before subtracting it
    // from 0x3000.
    struct TCase64
    {
        const char* what;
        int id;
        uint16_t opacity;
        TBpp64 colour, dst;
        uint16_t v;
        TBpp64 expected;
        // clang-format off
    } cases64[] = {
        {"copy writes the coverage as alpha", kBltCopy, 1, {1, 2, 3, 4}, {9, 9, 9, 9}, 0x1234, {1, 2, 3, 0x1234}},
        {"subalpha_i takes the inverse off", kBltSubAlpha_I, kFull, {0, 0, 0, kFull}, {7, 8, 9, 0xF000}, 0xF0FF, {7, 8, 9, 0xE100}},
        {"subalpha_i without coverage", kBltSubAlpha_I, kFull, {0, 0, 0, kFull}, {7, 8, 9, 0xF000}, 0, {7, 8, 9, 0}},
        {"55 keeps the covered share", kBltSubAlpha2_I, kFull, {1, 2, 3, 4}, {9, 9, 9, 40000}, 0x8000, {9, 9, 9, 20001}},
        {"55 at full strength clears", kBltSubAlpha2_I, kFull, {1, 2, 3, 4}, {9, 9, 9, 40000}, 0, {0, 0, 0, 0}},
        {"normal weighs by the colour's alpha", kBltNormal, kFull, {100, 200, 300, 0}, {1000, 2000, 3000, 40000},
         kFull, {1000, 2000, 3000, 40000}},
        {"normal at full", kBltNormal, kFull, {100, 200, 300, kFull}, {1000, 2000, 3000, 40000}, kFull,
         {100, 200, 300, 40000}},
        {"over a transparent pixel the coverage times the colour's alpha", kBltNormalDA, kFull,
         {10, 20, 30, 40000}, {5, 5, 5, 0}, 0x8000, {10, 20, 30, 20000}},
        {"full coverage of an opaque colour", kBltNormalDA, kFull, {10, 20, 30, kFull}, {5, 5, 5, 1234}, kFull,
         {10, 20, 30, kFull}},
        {"a translucent colour at full coverage blends", kBltNormalDA, kFull, {kFull, kFull, kFull, 32768},
         {0, 0, 0, kFull}, kFull, {32768, 32768, 32768, kFull}},
        {"subalpha", kBltSubAlpha, kFull, {0, 0, 0, kFull}, {7, 8, 9, 0x0800}, 0x1000, {7, 8, 9, 0}},
        {"subalpha subtracts", kBltSubAlpha, kFull, {0, 0, 0, kFull}, {7, 8, 9, 0x3000}, 0x1000,
         {7, 8, 9, 0x2000}},
        {"subalpha at half opacity", kBltSubAlpha, 32768, {0, 0, 0, kFull}, {7, 8, 9, 0x3000}, 0x2000,
         {7, 8, 9, 0x2000}},
        {"subalpha_i at half opacity", kBltSubAlpha_I, 32768, {0, 0, 0, kFull}, {7, 8, 9, kFull}, 0,
         {7, 8, 9, 32767}},
        {"subalpha2 at full", kBltSubAlpha2, kFull, {0, 0, 0, kFull}, {7, 8, 9, 0x3000}, kFull, {7, 8, 9, 0}},
        {"the template paints at the opacity", kBltScreenDA, 32768, {10, 20, 30, kFull}, {0, 0, 0, 0}, kFull,
         {10, 20, 30, 32768}},
    };
    // clang-format on
    for (const TCase64& c : cases64) {
        auto info = Request<TBpp64>(c.id);
        info.opacity = c.opacity;
        info.color = c.colour;
        TBpp64 d = c.dst;
        Blt(&info, &c.v, 0, &d, 0, 1);
        EXPECT_EQ(d.Word(), c.expected.Word()) << c.what;
    }

    // The 32-bit kernels follow partly different rules from the 64-bit ones above. Normal does not
    // look at the colour's alpha, and an eraser that brings the alpha to 0 clears the colour too:
    // 0x80 less 0x80 gives an all-zero pixel, where the 64-bit eraser keeps 7, 8, 9. Subalpha2_i
    // at 0x8000 removes 200 x 127 / 255 = 99 and leaves 101.
    struct TCase32
    {
        const char* what;
        int id;
        uint8_t opacity;
        TBpp32 colour, dst;
        uint16_t v;
        TBpp32 expected;
        // clang-format off
    } cases32[] = {
        {"copy keeps the high byte", kBltCopy, 1, {1, 2, 3, 4}, {9, 9, 9, 9}, 0x12FF, {1, 2, 3, 0x12}},
        {"normal ignores the colour's alpha", kBltNormal, 255, {10, 20, 30, 0}, {1, 2, 3, 77}, kFull,
         {10, 20, 30, 77}},
        {"normal keeps a transparent pixel transparent", kBltNormal, 255, {255, 255, 255, 255}, {0, 0, 0, 0},
         0x8000, {128, 128, 128, 0}},
        {"over a transparent pixel the coverage times the colour's alpha", kBltNormalDA, 255,
         {10, 20, 30, 200}, {5, 5, 5, 0}, 0x8000, {10, 20, 30, 100}},
        {"full coverage of an opaque colour", kBltNormalDA, 255, {10, 20, 30, 255}, {5, 5, 5, 10}, kFull,
         {10, 20, 30, 255}},
        {"a translucent colour at full coverage blends", kBltNormalDA, 255, {255, 255, 255, 128},
         {0, 0, 0, 255}, kFull, {128, 128, 128, 255}},
        {"subalpha clears the pixel", kBltSubAlpha, 255, {}, {7, 8, 9, 0x80}, 0x8000, {0, 0, 0, 0}},
        {"subalpha below one level", kBltSubAlpha, 255, {}, {7, 8, 9, 0x80}, 0x00FF, {7, 8, 9, 0x80}},
        {"subalpha subtracts", kBltSubAlpha, 255, {}, {7, 8, 9, 0x90}, 0x8000, {7, 8, 9, 0x10}},
        {"subalpha at half opacity", kBltSubAlpha, 128, {}, {7, 8, 9, 0x90}, kFull, {7, 8, 9, 0x10}},
        {"subalpha_i of zero clears", kBltSubAlpha_I, 255, {}, {7, 8, 9, 200}, 0, {0, 0, 0, 0}},
        {"subalpha_i of full leaves", kBltSubAlpha_I, 255, {}, {7, 8, 9, 200}, 65280, {7, 8, 9, 200}},
        {"subalpha2", kBltSubAlpha2, 255, {}, {7, 8, 9, 255}, 0x8000, {7, 8, 9, 127}},
        {"subalpha2_i of zero clears", kBltSubAlpha2_I, 255, {}, {7, 8, 9, 200}, 0, {0, 0, 0, 0}},
        {"subalpha2_i of full leaves", kBltSubAlpha2_I, 255, {}, {7, 8, 9, 200}, 65280, {7, 8, 9, 200}},
        {"subalpha2_i scales", kBltSubAlpha2_I, 255, {}, {7, 8, 9, 200}, 0x8000, {7, 8, 9, 101}},
        {"the template paints at the opacity", kBltMulDA, 128, {10, 20, 30, 255}, {0, 0, 0, 0}, kFull,
         {10, 20, 30, 128}},
        {"a coverage below one level onto a transparent pixel", kBltMulDA, 255, {10, 20, 30, 255},
         {0, 0, 0, 0}, 200, {10, 20, 30, 0}},
        {"a coverage below one level onto an opaque pixel", kBltMul, 255, {10, 20, 30, 255}, {40, 50, 60, 255},
         200, {40, 50, 60, 255}},
    };
    // clang-format on
    for (const TCase32& c : cases32) {
        auto info = Request<TBpp32>(c.id);
        info.opacity = c.opacity;
        info.color = c.colour;
        TBpp32 d = c.dst;
        Blt(&info, &c.v, 0, &d, 0, 1);
        EXPECT_EQ(d.Word(), c.expected.Word()) << c.what;
    }
}

namespace {

// NormalDA onto 64-bit pixels without its shortcuts: every pixel of non-zero alpha through the general
// over operator.
TBpp64 GeneralNormalDA64(const CBltInfo<TBpp64>& info, TBpp64 d, uint64_t v)
{
    constexpr uint64_t M = 65535;
    const TBpp64 c = info.color;
    // Leaves before any arithmetic, so a transparent pixel without coverage keeps its stored
    // colour.
    if (v == 0) return d;
    if (info.opacity != M) v = div65535_64(v * info.opacity);
    const uint64_t wa = div65535_64(v * c.a);
    // With no alpha underneath, the general quotient would just return the colour, so it is stored
    // directly with its weight as alpha; a weight that rounds to 0 leaves the pixel.
    if (d.a == 0) return wa == 0 ? d : TBpp64(c.b, c.g, c.r, uint16_t(wa));
    const uint64_t a = d.a;
    // The combined alpha is formed over one division, so it is rounded once. For a = 946, v = 2570
    // and an opaque colour it is 946 + 2570 - 37.1, cut to 3478. The destination's own share dw is
    // then 62965 x 946 / 65535, cut to 908.
    const uint64_t n = div65535_64(a * M + v * c.a - a * wa);
    // Guards the division by n in the channel step.
    if (n == 0) return d;
    const uint64_t dw = div65535_64((M - wa) * a);
    // Equal channels skip the quotient. Both weights are rounded down, so together they can fall
    // short of n, and a channel that matches the colour would drift darker with repeated painting.
    auto channel = [&](uint16_t dc, uint16_t s) { return dc == s ? dc : uint16_t((dc * dw + s * wa) / n); };
    return TBpp64(channel(d.b, c.b), channel(d.g, c.g), channel(d.r, c.r), uint16_t(n));
}

} // namespace

TEST(CBlt16, NormalDAShortcutsEqualTheGeneralFormula)
{
    std::mt19937 g(28);
    constexpr int n = 256;
    for (int trial = 0; trial < 16; ++trial) {
        auto info = RandomRequest<TBpp64>(g, kBltNormalDA, nullptr);
        info.gamma = false;
        // Random alphas are seldom full, so half of the trials force an opaque colour to make sure
        // that case is covered.
        if (trial % 2) info.color.a = kFull;
        TBpp16 src[n];
        TBpp64 d[n], r[n];
        for (int i = 0; i < n; ++i) {
            src[i] = RandomCoverage(g);
            Randomize(g, d[i]);
            // Gives the equal-channel rule regular work; two random 16-bit values would hardly
            // ever coincide.
            if (i % 5 == 0) d[i].b = info.color.b;
            r[i] = d[i];
        }
        Blt(&info, src, 0, r, 0, n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(r[i].Word(), GeneralNormalDA64(info, d[i], src[i]).Word()) << "pixel " << i;
    }
}

namespace {

// A row painted in one call equals the row painted pixel by pixel, whatever road the kernel takes for
// longer rows: lengths around the eight-pixel steps and past the runs in which a mask is shaped, the small
// mask repeating along the row, rows of one destination alpha and rows with stretches of empty source.
template <class D>
void ExpectRowEqualsPixels(std::mt19937& g, const CImage8* small, const CImage8* wide, int id,
                           const char* pair)
{
    // The pass number sets the row length: mostly 1 to 39 pixels, and in each tenth pass 300 to
    // 549. Kernel choice, colour and mask are drawn anew for each pass.
    for (int k = 0; k < 300; ++k) {
        CBltInfo<D> info = RandomRequest<D>(g, id, g() % 2 ? small : wide);
        if (g() % 2) info.color.a = TPixelTraits<D>::kFull;
        info.y = int(g() % 5);
        info.maskY = int(g() % 3);
        const int n = k % 10 == 9 ? 300 + int(g() % 250) : 1 + k % 40;
        // Values 0 and 1 keep the random alphas, 2 makes the row opaque and 3 makes it
        // transparent, so uniform rows are tested beside mixed ones.
        const int alphas = int(g() % 4);
        const bool holes = g() % 3 == 0;
        std::vector<TBpp16> src(static_cast<size_t>(n));
        std::vector<D> row(static_cast<size_t>(n)), pixels;
        for (int i = 0; i < n; ++i) {
            // With holes on, pixels 8 to 15, 24 to 31 and so on have no coverage, which produces
            // whole steps of eight with nothing to paint.
            src[i] = holes && i / 8 % 2 ? 0 : RandomCoverage(g);
            Randomize(g, row[i]);
            if (i % 7 == 0) row[i].g = info.color.g;
            if (alphas == 2) row[i].a = TPixelTraits<D>::kFull;
            if (alphas == 3) row[i].a = 0;
        }
        // Copied after the row is complete and before the kernel runs, so both ways of painting
        // start from identical pixels.
        pixels = row;
        const auto kernel = GetBltFunc(&info, static_cast<const TBpp16*>(nullptr));
        kernel(&info, row.data(), src.data(), n);
        for (int i = 0; i < n; ++i) {
            CBltInfo<D> one = info;
            // The mask is looked up at x plus the pixel's index. A run of one pixel has index 0,
            // so x must move along by i to read the same mask value as the long row did.
            one.x = info.x + i;
            kernel(&one, &pixels[i], &src[i], 1);
            ASSERT_EQ(W(row[i]), W(pixels[i])) << pair << " id " << id << " case " << k << " pixel " << i;
        }
    }
}

} // namespace

// Whole quotients whose float estimate falls just short of them, alone and in rows long enough for the
// vector roads: (40000 x 908 + 3 x 2570) / 3478 is exactly 10445, 81 x 750 / 2025 exactly 30.
TEST(CBlt16, NormalDAIsExactWhereTheOverQuotientIsWhole)
{
    // One pixel takes the scalar road and sixteen fill two steps of eight. Cutting a quotient that
    // was estimated slightly low would give 10444 and 29.
    for (int n : {1, 16}) {
        auto i64 = Request<TBpp64>(kBltNormalDA);
        i64.color = TBpp64(3, 3, 3, kFull);
        std::vector<TBpp16> src64(static_cast<size_t>(n), 2570);
        std::vector<TBpp64> d64(src64.size(), TBpp64(40000, 40000, 40000, 946));
        Blt(&i64, src64.data(), 0, d64.data(), 0, n);
        for (const TBpp64& p : d64)
            EXPECT_EQ(p.Word(), TBpp64(10445, 10445, 10445, 3478).Word()) << n;

        auto i32 = Request<TBpp32>(kBltNormalDA);
        i32.color = TBpp32(0, 0, 0, 255);
        // Coverage 5 x 256 has the high byte 5. Over alpha 3 the unrounded total is 3 x 255 + 5 x
        // 255 - 15 = 2025, which gives alpha 7, and the destination's share is 250 x 3 = 750.
        std::vector<TBpp16> src32(static_cast<size_t>(n), 5 * 256);
        std::vector<TBpp32> d32(src32.size(), TBpp32(81, 81, 81, 3));
        Blt(&i32, src32.data(), 0, d32.data(), 0, n);
        for (const TBpp32& p : d32)
            EXPECT_EQ(p.Word(), TBpp32(30, 30, 30, 7).Word()) << n;
    }
}

TEST(CBlt16, ColourRowsEqualTheirPixels)
{
    std::mt19937 g(29);
    const CImage8 small = SmallMask();
    // Wider than the eight-pixel steps, so that most steps read it in place rather than around its row end.
    CImage8 wide(37, 3);
    for (int i = 0; i < 37 * 3; ++i)
        wide.PixelSet(i % 37, i / 37, TBpp8(g()));
    for (int id : {int(kBltNormal), int(kBltNormalDA)}) {
        ExpectRowEqualsPixels<TBpp64>(g, &small, &wide, id, "16>64");
        ExpectRowEqualsPixels<TBpp32>(g, &small, &wide, id, "16>32");
    }
}

TEST(CBlt16, MaskShapesTheCoverageInTheRequestedOrder)
{
    CImage8 zero(1, 1);
    zero.PixelSet(0, 0, 0);

    // Mode 1 at full strength with a mask value of 0 removes the whole coverage.
    for (int id : {int(kBltNormal), int(kBltNormalDA), int(kBltSubAlpha2)}) {
        auto i64 = Request<TBpp64>(id);
        auto i32 = Request<TBpp32>(id);
        // A mask of one pixel repeats over the whole plane, so both pixels of the row read the
        // value 0.
        i64.mask = i32.mask = &zero;
        i64.color = TBpp64(1, 2, 3, kFull);
        i32.color = TBpp32(1, 2, 3, 255);
        TBpp64 d64[2] = {{100, 200, 300, 40000}, {100, 200, 300, 0}};
        TBpp32 d32[2] = {{10, 20, 30, 200}, {10, 20, 30, 0}};
        const TBpp16 src[2] = {kFull, kFull};
        Blt(&i64, src, 0, d64, 0, 2);
        Blt(&i32, src, 0, d32, 0, 2);
        EXPECT_EQ(d64[0].Word(), TBpp64(100, 200, 300, 40000).Word()) << "id " << id;
        EXPECT_EQ(d32[0].Word(), TBpp32(10, 20, 30, 200).Word()) << "id " << id;
        // No coverage leaves a transparent pixel as it was, NormalDA's too.
        EXPECT_EQ(d64[1].Word(), TBpp64(100, 200, 300, 0).Word()) << "id " << id;
        EXPECT_EQ(d32[1].Word(), TBpp32(10, 20, 30, 0).Word()) << "id " << id;
    }

    // Mask value 128 in mode 1 takes 127 x 257 = 32639 away; opacity 32768 halves the coverage.
    CImage8 half(1, 1);
    half.PixelSet(0, 0, 128);
    for (bool first : {true, false}) {
        // Erasing from a full alpha leaves 65535 minus the shaped coverage, so the alpha shows
        // directly what mask and opacity made of the source.
        auto info = Request<TBpp64>(kBltSubAlpha2);
        info.mask = &half;
        info.maskFirst = first;
        info.opacity = 32768;
        TBpp64 d(0, 0, 0, kFull);
        Blt(&info, &kFull, 0, &d, 0, 1);
        // Mask first: (65535 - 32639) x 1/2 = 16448; after: 32768 - 32639 = 129.
        EXPECT_EQ(d.a, first ? 65535 - 16448 : 65535 - 129);
    }

    // Pixel i reads the mask at (x + i + maskX, y + maskY), repeated over the plane.
    CImage8 row(4, 1);
    const TBpp8 m[4] = {10, 255, 128, 0};
    for (int i = 0; i < 4; ++i)
        row.PixelSet(i, 0, m[i]);
    // Pixel 0 reads column 1 + 0 + 2 = 3, pixel 1 reads column 4, which wraps to 0, and pixel 2
    // reads column 1. Row 5 wraps to the single row of the mask. A mask value of 10 scales to 10 x
    // 257 = 2570.
    auto info = Request<TBpp64>(kBltSubAlpha2);
    info.mask = &row;
    info.maskMode = 2;
    info.x = 1;
    info.maskX = 2;
    info.y = 5;
    const TBpp16 src[3] = {kFull, kFull, kFull};
    TBpp64 d[3] = {{0, 0, 0, kFull}, {0, 0, 0, kFull}, {0, 0, 0, kFull}};
    Blt(&info, src, 0, d, 0, 3);
    // Mask values 0, 10, 255: coverages 0, 2570 and 65535.
    EXPECT_EQ(d[0].a, 65535);
    EXPECT_EQ(d[1].a, 65535 - 2570);
    EXPECT_EQ(d[2].a, 0);

    // The single-channel kernels that take the mask.
    auto i8 = Request<TBpp8>(kBltSub);
    i8.mask = &zero;
    TBpp8 d8 = 200;
    Blt(&i8, &kFull, 0, &d8, 0, 1);
    EXPECT_EQ(d8, 200);
    auto i16 = Request<TBpp16>(kBltSub2);
    i16.mask = &zero;
    TBpp16 d16 = 5000;
    Blt(&i16, &kFull, 0, &d16, 0, 1);
    EXPECT_EQ(d16, 5000);
    auto i1 = Request<TBpp1>(kBltOr);
    i1.mask = &zero;
    TBpp1 d1 = TBpp1(0);
    Blt(&i1, &kFull, 0, &d1, 0, 1);
    EXPECT_EQ(d1.v, 0);
}

// Single-channel destinations.

TEST(CBlt16, SingleChannelKernelCases)
{
    // Normal moves by a share of the difference: 1000 + 39000 x 32768 / 65535 is 20500. Sub scales
    // first and then subtracts: 0x8000 at half opacity is 16384, so 20000 becomes 3616, and a
    // value of exactly 16384 becomes 0. Or combines the bits with 0x0F00 unchanged even at opacity
    // 1.
    struct TCase16
    {
        const char* what;
        int id;
        uint16_t opacity, colour, dst, v, expected;
    } cases16[] = {
        {"copy", kBltCopy, 1, 0, 5, 0x1234, 0x1234},
        {"stencil: full coverage keeps the value", kBltSub_I, kFull, 0, 40000, kFull, 40000},
        {"stencil: no coverage clears it", kBltSub_I, kFull, 0, 40000, 0, 0},
        {"stencil: half coverage", kBltSub_I, kFull, 0, 40000, 32768, 20001}, // 40000 - 19999
        {"stencil at half opacity", kBltSub_I, 32768, 0, 40000, 0, 20000},
        {"stencil at opacity 0 keeps the value", kBltSub_I, 0, 0, 40000, 0, 40000},
        {"69 copies", kBltDot, 1, 0, 5, 0x1234, 0x1234},
        {"71 copies", kBltDotErase, 1, 0, 5, 0x1234, 0x1234},
        {"normal at full writes the value", kBltNormal, kFull, 1234, 999, kFull, 1234},
        {"normal at half opacity", kBltNormal, 32768, 40000, 1000, kFull, 20500},
        {"28 is normal", kBltNormalDA, 32768, 40000, 1000, kFull, 20500},
        {"normal of zero", kBltNormal, kFull, 1234, 999, 0, 999},
        {"sub clamps", kBltSub, kFull, 0, 0x8000, 0x9000, 0},
        {"sub", kBltSub, kFull, 0, 0x9000, 0x1000, 0x8000},
        {"sub: a scaled amount equal to the value", kBltSub, 32768, 0, 16384, 0x8000, 0},
        {"52 is sub", kBltSubAlpha, 32768, 0, 20000, 0x8000, 3616},
        {"sub2 at full", kBltSub2, kFull, 0, 12345, kFull, 0},
        {"sub2 at half", kBltSub2, kFull, 0, kFull, 32768, 32767},
        {"54 is sub2", kBltSubAlpha2, kFull, 0, kFull, 32768, 32767},
        {"or ignores the opacity", kBltOr, 1, 0, 0x00F0, 0x0F00, 0x0FF0},
    };
    for (const TCase16& c : cases16) {
        auto info = Request<TBpp16>(c.id);
        info.opacity = c.opacity;
        info.color = c.colour;
        TBpp16 d = c.dst;
        Blt(&info, &c.v, 0, &d, 0, 1);
        EXPECT_EQ(d, c.expected) << c.what;
    }

    // Coverage counts through its high byte, so 65280 already acts as full and 255 as none. Normal
    // at 0x8000 moves 10 towards 200 by 190 x 128 / 255 = 95 and gives 105; sub2 takes 100 off
    // 200.
    struct TCase8
    {
        const char* what;
        int id;
        uint8_t opacity, colour, dst;
        uint16_t v;
        uint8_t expected;
    } cases8[] = {
        {"copy keeps the high byte", kBltCopy, 1, 0, 5, 0x12FF, 0x12},
        {"copy drops values below one level", kBltCopy, 1, 0, 5, 0x00FF, 0},
        {"2 copies", kBltOr, 1, 0, 5, 0x12FF, 0x12},
        {"normal at full", kBltNormal, 255, 200, 10, kFull, 200},
        {"normal just below full", kBltNormal, 255, 200, 10, 65280, 200},
        {"normal below one level", kBltNormal, 255, 200, 10, 255, 10},
        {"normal at half", kBltNormal, 255, 200, 10, 0x8000, 105},
        {"normal at half opacity", kBltNormalDA, 128, 200, 10, kFull, 105},
        {"sub clamps", kBltSub, 255, 0, 100, 0x8000, 0},
        {"sub", kBltSubAlpha, 255, 0, 200, 0x8000, 72},
        {"sub2", kBltSub2, 255, 0, 200, 0x8000, 100},
        {"sub2 at half opacity", kBltSubAlpha2, 128, 0, 200, kFull, 100},
        {"stencil: full coverage keeps the value", kBltSub_I, 255, 0, 200, kFull, 200},
        {"stencil: a high byte of 255 keeps the value", kBltSub_I, 255, 0, 200, 65280, 200},
        {"stencil: no coverage clears it", kBltSub_I, 255, 0, 200, 0, 0},
        {"stencil: half coverage", kBltSub_I, 255, 0, 200, 0x8000, 101}, // 200 - div255(127 x 200)
        {"stencil at half opacity", kBltSub_I, 128, 0, 200, 0, 100},
    };
    for (const TCase8& c : cases8) {
        auto info = Request<TBpp8>(c.id);
        info.opacity = c.opacity;
        info.color = c.colour;
        TBpp8 d = c.dst;
        Blt(&info, &c.v, 0, &d, 0, 1);
        EXPECT_EQ(d, c.expected) << c.what;
    }
}

// A bit is either written or left, so opacity acts as a threshold: with full coverage 128 passes
// and 127 does not. The sub_i rows run at opacity 1 and still clear below the half point, so in
// them the coverage decides.
TEST(CBlt16, OneBitRowsThresholdAtTheHalfPoint)
{
    struct TCase
    {
        const char* what;
        int id;
        uint8_t opacity;
        uint16_t v;
        bool set; // the bit after a run onto a clear bit (Or) or a set bit (the clearing kernels)
    } cases[] = {
        {"or at the half point", kBltOr, 255, 32768, true},
        {"or below it", kBltOr, 255, 32767, false},
        {"or at opacity 128", kBltOr, 128, kFull, true},
        {"or at opacity 127", kBltOr, 127, kFull, false},
        {"copy is or", kBltCopy, 255, 32768, true},
        {"sub2 is or", kBltSubAlpha2, 255, 32768, true},
        {"dot", kBltDot, 128, kFull, true},
        {"sub at the half point", kBltSub, 255, 32768, false},
        {"sub below it", kBltSub, 255, 32767, true},
        {"sub at opacity 128", kBltSubAlpha, 128, kFull, false},
        {"sub at opacity 127", kBltSub, 127, kFull, true},
        {"dot erase", kBltDotErase, 128, kFull, false},
        {"sub_i of zero", kBltSub_I, 255, 0, false},
        {"sub_i below the half point", kBltSub_I, 1, 32767, false},
        {"sub_i at it", kBltSub_I, 1, 32768, true},
    };
    for (const TCase& c : cases) {
        auto info = Request<TBpp1>(c.id);
        info.opacity = c.opacity;
        const auto kernel = CBlt16::GetFunc1(&info);
        // Or and Dot can set bits and the other kernels can clear them. The starting row depends
        // on this, since a clearing kernel run on a clear bit would show nothing.
        const bool clears =
            kernel != TBltFunc<TBpp16, TBpp1>(&CBlt16::Or) && kernel != TBltFunc<TBpp16, TBpp1>(&CBlt16::Dot);
        // Pixel 0 at dstX 13 is bit 5 of byte 1; the other bits stay.
        uint8_t row[3] = {0, 0, 0};
        // The whole row is set, including the bytes around the pixel, so a stray clear in a
        // neighbour would be seen.
        if (clears) std::memset(row, 0xFF, sizeof row);
        const uint8_t before1 = row[1];
        Blt(&info, &c.v, 0, reinterpret_cast<TBpp1*>(row), 13, 1);
        // Bits count from the least significant end: offset 13 is 8 + 5, hence byte 1 and mask
        // 0x20.
        const uint8_t bit = 1u << 5;
        EXPECT_EQ(row[0], clears ? 0xFF : 0) << c.what;
        EXPECT_EQ(row[2], clears ? 0xFF : 0) << c.what;
        // Masks out the painted pixel and compares the other seven bits of its byte with their
        // state before the run.
        EXPECT_EQ(row[1] & ~bit, before1 & ~bit) << c.what;
        EXPECT_EQ((row[1] & bit) != 0, c.set) << c.what;
    }
}
