/*
 * Checks the kernels that blend a run of one-bit source pixels onto 64, 32, 16, 8 and 1 bit
 * destinations. Requests carry an operation identifier, a colour and an opacity; the tests first
 * pin which kernel an identifier selects, then run kernels and compare pixels. Expected values
 * come from literal tables, from the per-pixel formula types, or from BitAt, a separate reading of
 * the source bits. Single pixels mostly go through Composite, while runs with offsets call the
 * kernels or Blt directly. Random inputs use fixed seeds, so a failure repeats from run to run.
 */
#include "vesk/blend/blt1.h"

#include "tests/vesk/blend/blt_harness.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace vesk;
using vesk_test::Request;

namespace {

using F64 = TBltFunc<TBpp1, TBpp64>;
using F32 = TBltFunc<TBpp1, TBpp32>;
using F16 = TBltFunc<TBpp1, TBpp16>;
using F8 = TBltFunc<TBpp1, TBpp8>;
using F1 = TBltFunc<TBpp1, TBpp1>;

// One pixel under a set bit (or a clear one) through the selected kernel.
template <class D> D Composite(const CBltInfo<D>& info, D d, bool set = true)
{
    const TBpp1 bit(set ? 1 : 0);
    Blt(&info, &bit, 0, &d, 0, 1);
    return d;
}

// Bit b lives in byte b / 8 at position b % 8, counted from the least significant end: bit 13 is
// byte 1, position 5. There is no range check, so callers must rule out bits outside the row
// before calling.
bool BitAt(const std::vector<TBpp1>& row, int64_t b)
{
    return (row[size_t(b >> 3)].v >> (b & 7)) & 1;
}

} // namespace

// Kernels are compared by address, so this catches a wrong choice even where two kernels would
// give equal pixels.
TEST(CBlt1, SelectionTables)
{
    // The kernel names are shared between destination depths, so the type of the field being
    // initialised is what picks the right function from a name such as Copy. No 16-bit column is
    // needed because that depth is expected to give Copy for every row.
    struct TCase
    {
        int id;
        F64 to64;
        F32 to32;
        F8 to8;
        F1 to1;
    };
    // An unlisted or negative identifier such as 99 or -1 falls back to NormalDA on 64 bits and to
    // Copy on the others. Identifiers 1, 3, 7 and 58 show that depths decide separately: 1 is And
    // on bits but Copy on 32 bits, and 3 is Xor on 32 bits but Copy on 8.
    const TCase cases[] = {
        {0, &CBlt1::NormalDA, &CBlt1::Copy, &CBlt1::Copy, &CBlt1::Copy},
        {1, &CBlt1::NormalDA, &CBlt1::Copy, &CBlt1::Copy, &CBlt1::And},
        {2, &CBlt1::NormalDA, &CBlt1::Or, &CBlt1::Or, &CBlt1::Or},
        {3, &CBlt1::NormalDA, &CBlt1::Xor, &CBlt1::Copy, &CBlt1::Xor},
        {4, &CBlt1::Normal, &CBlt1::Normal, &CBlt1::Copy, &CBlt1::Copy},
        {5, &CBlt1::Add, &CBlt1::Add, &CBlt1::Copy, &CBlt1::Copy},
        {7, &CBlt1::Sub, &CBlt1::Sub, &CBlt1::Copy, &CBlt1::Sub},
        {26, &CBlt1::Hardmix, &CBlt1::Hardmix, &CBlt1::Copy, &CBlt1::Copy},
        {27, &CBlt1::Inv, &CBlt1::Inv, &CBlt1::Copy, &CBlt1::Copy},
        {28, &CBlt1::NormalDA, &CBlt1::NormalDA, &CBlt1::Copy, &CBlt1::Copy},
        {29, &CBlt1::AddDA, &CBlt1::AddDA, &CBlt1::Copy, &CBlt1::Copy},
        {50, &CBlt1::HardmixDA, &CBlt1::HardmixDA, &CBlt1::Copy, &CBlt1::Copy},
        {51, &CBlt1::InvDA, &CBlt1::InvDA, &CBlt1::Copy, &CBlt1::Copy},
        {52, &CBlt1::SubAlpha, &CBlt1::SubAlpha, &CBlt1::Copy, &CBlt1::Copy},
        {53, &CBlt1::SubAlpha_I, &CBlt1::SubAlpha_I, &CBlt1::Copy, &CBlt1::Copy},
        {54, &CBlt1::NormalDA, &CBlt1::Copy, &CBlt1::Copy, &CBlt1::Copy},
        {58, &CBlt1::NormalDA, &CBlt1::Copy, &CBlt1::Copy, &CBlt1::Above},
        {71, &CBlt1::NormalDA, &CBlt1::Copy, &CBlt1::Copy, &CBlt1::Copy},
        {99, &CBlt1::NormalDA, &CBlt1::Copy, &CBlt1::Copy, &CBlt1::Copy},
        {-1, &CBlt1::NormalDA, &CBlt1::Copy, &CBlt1::Copy, &CBlt1::Copy},
    };
    for (const TCase& c : cases) {
        const auto i64 = Request<TBpp64>(c.id);
        const auto i32 = Request<TBpp32>(c.id);
        const auto i16 = Request<TBpp16>(c.id);
        const auto i8 = Request<TBpp8>(c.id);
        const auto i1 = Request<TBpp1>(c.id);
        EXPECT_EQ(CBlt1::GetFunc64(&i64), c.to64) << "id " << c.id;
        EXPECT_EQ(CBlt1::GetFunc32(&i32), c.to32) << "id " << c.id;
        // The cast to F16 is required: EXPECT_EQ is a template and could not tell which Copy is
        // meant from the bare name.
        EXPECT_EQ(CBlt1::GetFunc16(&i16), F16(&CBlt1::Copy)) << "id " << c.id;
        EXPECT_EQ(CBlt1::GetFunc8(&i8), c.to8) << "id " << c.id;
        EXPECT_EQ(CBlt1::GetFunc1(&i1), c.to1) << "id " << c.id;
    }
    // The range runs past both ends of the small identifiers in the table and includes the gaps
    // between its rows, so the generic entry point must agree with CBlt1 on fallbacks as well.
    for (int id = -2; id < 75; ++id) {
        const auto i64 = Request<TBpp64>(id);
        const auto i32 = Request<TBpp32>(id);
        const auto i8 = Request<TBpp8>(id);
        const auto i1 = Request<TBpp1>(id);
        // The pointer's type names the source format for GetBltFunc; being null, it offers no
        // pixels to read during selection.
        const TBpp1* s = nullptr;
        EXPECT_EQ(GetBltFunc(&i64, s), CBlt1::GetFunc64(&i64)) << id;
        EXPECT_EQ(GetBltFunc(&i32, s), CBlt1::GetFunc32(&i32)) << id;
        EXPECT_EQ(GetBltFunc(&i8, s), CBlt1::GetFunc8(&i8)) << id;
        EXPECT_EQ(GetBltFunc(&i1, s), CBlt1::GetFunc1(&i1)) << id;
    }
}

TEST(CBlt1, SourceBitsAreReadFromAnyBitLeastSignificantFirst)
{
    // srcX 13 is bit 5 of byte 1; the run continues with bits 6 and 7, then byte 2 from bit 0.
    const TBpp1 src[3] = {TBpp1(0xFF), TBpp1(0b10100000), TBpp1(0b00000010)};
    const auto info = Request<TBpp8>(kBltOr);
    TBpp8 d[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    CBlt1::Or(&info, d, 2, src, 13, 5);
    // Source bits 13 to 17 read 1, 0, 1, 0, 1, so from dstX 2 the pixels 2, 4 and 6 turn 255. The
    // 7s in between show that Or skips clear bits, and those at 0, 1 and 7 that nothing outside
    // the run is written.
    const TBpp8 want[8] = {7, 7, 255, 7, 255, 7, 255, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(d[i], want[i]) << i;

    // Random rows, offsets and lengths: every kernel visits exactly the run's set bits.
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        // Eight bytes give 64 source bits, and the largest run ends before bit 19 + 39 = 58. On
        // the destination side it ends before pixel 4 + 39 = 43 of 50. Raise these limits only
        // together with the buffer sizes. A count of 0 also occurs in the possible range.
        std::vector<TBpp1> bits(8);
        for (TBpp1& b : bits)
            b = TBpp1(uint8_t(rng()));
        const int srcX = int(rng() % 20);
        const int count = int(rng() % 40);
        const int dstX = int(rng() % 5);
        std::vector<TBpp8> orRow(50, 7), copyRow(50, 7);
        std::vector<TBpp32> paint(50, TBpp32(1, 2, 3, 4));
        CBlt1::Or(&info, orRow.data(), dstX, bits.data(), srcX, count);
        const auto c8 = Request<TBpp8>(kBltCopy);
        CBlt1::Copy(&c8, copyRow.data(), dstX, bits.data(), srcX, count);
        // Add is expected to raise 1, 2, 3 by the whole 10 although no opacity is set here, so the
        // result also depends on the default that Request supplies. The colour's alpha of 255 must
        // not reach the pixel, whose alpha stays 4.
        auto add = Request<TBpp32>(kBltAdd);
        add.color = TBpp32(10, 10, 10, 255);
        CBlt1::Add(&add, paint.data(), dstX, bits.data(), srcX, count);
        for (int k = 0; k < 50; ++k) {
            const int i = k - dstX;
            const bool inRun = i >= 0 && i < count;
            // inRun has to be tested first. For k = 49, dstX = 0 and srcX = 19 the bit would be
            // 68, beyond the 64 in the vector, and for k below dstX the index could be negative.
            const bool set = inRun && BitAt(bits, srcX + i);
            ASSERT_EQ(orRow[k], set ? 255 : 7) << round << " " << k;
            ASSERT_EQ(copyRow[k], inRun ? (set ? 255 : 0) : 7) << round << " " << k;
            ASSERT_EQ(paint[k], set ? TBpp32(11, 12, 13, 4) : TBpp32(1, 2, 3, 4)) << round << " " << k;
        }
    }
}

TEST(CBlt1, ClearBitsLeaveTheDestinationExceptUnderTheInverseEraser)
{
    const TBpp64 d64(100, 200, 300, 30000);
    const TBpp32 d32(10, 20, 30, 100);
    // Both -1 and kBltTypeCount itself are included, so fallback selection is covered along with
    // the named operations.
    for (int id = -1; id <= kBltTypeCount; ++id) {
        auto i64 = Request<TBpp64>(id);
        auto i32 = Request<TBpp32>(id);
        i64.color = TBpp64(1, 2, 3, 40000);
        i32.color = TBpp32(1, 2, 3, 200);
        if (id == kBltSubAlpha_I)
            EXPECT_EQ(Composite(i64, d64, false), TBpp64(100, 200, 300, 0)) << id;
        else
            EXPECT_EQ(Composite(i64, d64, false), d64) << id;
        // On 32 bits the expectation follows the selected kernel, not the identifier, because many
        // identifiers end up at Copy, which writes zeros under a clear bit. The 64-bit check above
        // can go by identifier, since its fallback is NormalDA and that leaves such pixels alone.
        const F32 f = CBlt1::GetFunc32(&i32);
        if (f == F32(&CBlt1::Copy))
            EXPECT_EQ(Composite(i32, d32, false), TBpp32()) << id;
        else if (f == F32(&CBlt1::SubAlpha_I))
            EXPECT_EQ(Composite(i32, d32, false), TBpp32(10, 20, 30, 0)) << id;
        else
            EXPECT_EQ(Composite(i32, d32, false), d32) << id;
    }
    // A count of zero or less writes nothing, not even the Copy kernels' zeros.
    const TBpp1 none(0);
    // The row starts non-zero and the source bit is clear, so even one pixel copied by mistake
    // would turn to zeros and show up.
    TBpp32 row[1] = {d32};
    const auto copy = Request<TBpp32>(kBltCopy);
    CBlt1::Copy(&copy, row, 0, &none, 0, 0);
    CBlt1::Copy(&copy, row, 0, &none, 0, -4);
    EXPECT_EQ(row[0], d32);
}

TEST(CBlt1, PaintingOntoColourPixels)
{
    struct TCase
    {
        const char* what;
        int id;
        TBpp32 color;
        uint8_t op;
        TBpp32 d;
        TBpp32 out;
    };
    // Channels are given in the order blue, green, red, alpha, which is why red has its 255 in
    // third place.
    const TBpp32 red(0, 0, 255, 255);
    const TBpp32 black(0, 0, 0, 255);
    const TBpp32 white(255, 255, 255, 255);
    // Rounding is part of the contract. Normal at 128 halves the sum: 101 / 2 gives 50 and 255 / 2
    // gives 127, where weighting by 128 / 255 would give 128 for red. Inv at 128 does match that
    // weighting: 0 moves to 128, 100 moves 55 * 128 / 255 = 27 towards 155 and lands on 127. For
    // NormalDA on partial alpha, 128 + 128 - 128 * 128 / 255 = 191.75 becomes 191, and 255 * 128 /
    // 191 = 170.9 becomes 170.
    const TCase cases[] = {
        {"Copy writes the colour, not the opacity", kBltCopy, TBpp32(1, 2, 3, 200), 10, TBpp32(9, 9, 9, 9),
         TBpp32(1, 2, 3, 200)},
        {"Or writes all four bytes", kBltOr, TBpp32(1, 2, 3, 4), 255, TBpp32(9, 9, 9, 9), TBpp32(1, 2, 3, 4)},
        {"Normal at o 128 is the truncated average", kBltNormal, red, 128, TBpp32(101, 0, 0, 255),
         TBpp32(50, 0, 127, 255)},
        {"Normal at o 0 changes nothing", kBltNormal, red, 0, TBpp32(101, 0, 0, 255), TBpp32(101, 0, 0, 255)},
        {"Normal never touches transparent pixels", kBltNormal, red, 255, TBpp32(1, 2, 3, 0),
         TBpp32(1, 2, 3, 0)},
        {"Normal copies an opaque colour, alpha kept", kBltNormal, red, 255, TBpp32(1, 2, 3, 60),
         TBpp32(0, 0, 255, 60)},
        {"NormalDA onto transparent scales the colour alpha", kBltNormalDA, TBpp32(1, 2, 3, 200), 128,
         TBpp32(9, 9, 9, 0), TBpp32(1, 2, 3, 100)},
        {"NormalDA at full opacity onto transparent", kBltNormalDA, TBpp32(1, 2, 3, 200), 255,
         TBpp32(9, 9, 9, 0), TBpp32(1, 2, 3, 200)},
        {"NormalDA opaque colour replaces the pixel", kBltNormalDA, red, 255, TBpp32(9, 9, 9, 7), red},
        {"NormalDA onto opaque mixes, alpha stays", kBltNormalDA, red, 128, TBpp32(101, 0, 0, 255),
         TBpp32(50, 0, 127, 255)},
        {"NormalDA onto partial alpha uses the formula", kBltNormalDA, TBpp32(255, 255, 255, 255), 128,
         TBpp32(0, 0, 0, 128), TBpp32(170, 170, 170, 191)},
        {"DA kernel onto transparent: colour alpha at the opacity", kBltMulDA, TBpp32(1, 2, 3, 200), 128,
         TBpp32(9, 9, 9, 0), TBpp32(1, 2, 3, 100)},
        {"DA kernel onto opaque uses the keep-alpha formula", kBltScreenDA, TBpp32(0, 0, 0, 255), 255,
         TBpp32(40, 50, 60, 255), TBpp32(40, 50, 60, 255)},
        {"Xor at full opacity: opaque white to transparent black", kBltXor, white, 255, white, TBpp32()},
        {"Xor below full opacity leaves opaque pixels", kBltXor, white, 100, TBpp32(1, 2, 3, 255),
         TBpp32(1, 2, 3, 255)},
        {"Xor below full opacity moves transparent colour to its inversion", kBltXor, white, 255 - 1,
         TBpp32(0, 0, 0, 0), TBpp32(254, 254, 254, 0)},
        {"Inv with black at full opacity inverts", kBltInv, black, 255, TBpp32(0, 100, 255, 7),
         TBpp32(255, 155, 0, 7)},
        {"Inv with white changes nothing", kBltInv, white, 255, TBpp32(0, 100, 255, 7),
         TBpp32(0, 100, 255, 7)},
        {"Inv at half strength", kBltInv, black, 128, TBpp32(0, 100, 255, 7), TBpp32(128, 127, 127, 7)},
        {"SubAlpha at full opacity clears the alpha, keeps the colour", kBltSubAlpha, red, 255,
         TBpp32(1, 2, 3, 200), TBpp32(1, 2, 3, 0)},
        {"SubAlpha below full opacity", kBltSubAlpha, red, 50, TBpp32(1, 2, 3, 200), TBpp32(1, 2, 3, 150)},
        {"SubAlpha_I leaves set bits", kBltSubAlpha_I, red, 255, TBpp32(1, 2, 3, 200), TBpp32(1, 2, 3, 200)},
    };
    for (const TCase& c : cases) {
        auto info = Request<TBpp32>(c.id);
        info.color = c.color;
        info.opacity = c.op;
        EXPECT_EQ(Composite(info, c.d), c.out) << c.what;
    }

    // Xor at full opacity twice restores every pixel.
    std::mt19937 rng(5);
    auto x = Request<TBpp32>(kBltXor);
    for (int k = 0; k < 50; ++k) {
        // A random word covers arbitrary alphas too. The round trip can hold only if alpha is
        // inverted with the colour, as in the table's white pixel becoming all zeros; below full
        // opacity alpha is left alone, so the property is not expected there.
        const TBpp32 p = TBpp32::FromWord(uint32_t(rng()));
        EXPECT_EQ(Composite(x, Composite(x, p)), p);
    }
    // SubAlpha_I acts under clear bits.
    auto si = Request<TBpp32>(kBltSubAlpha_I);
    // The opacity is subtracted from the alpha, 200 - 50 = 150, the same amount SubAlpha takes
    // away under a set bit.
    si.opacity = 50;
    EXPECT_EQ(Composite(si, TBpp32(1, 2, 3, 200), false), TBpp32(1, 2, 3, 150));
}

TEST(CBlt1, PaintingOntoDeepColourPixels)
{
    const TBpp64 c(1000, 2000, 3000, 40000);
    // Identifier 0 and the special operations other than the erasers paint with NormalDA.
    for (int id : {0, 1, 2, 3, 54, 60, 71, 99}) {
        auto info = Request<TBpp64>(id);
        info.color = c;
        info.opacity = 50000;
        // PixelSetDA blends into its first argument, so want must begin as the same pixel that
        // Composite receives.
        TBpp64 want(9, 9, 9, 20000);
        PixelSetDA(&want, &c, 50000);
        EXPECT_EQ(Composite(info, TBpp64(9, 9, 9, 20000)), want) << id;
    }
    // Inv does its job here too: a black colour at full opacity inverts.
    auto inv = Request<TBpp64>(kBltInv);
    EXPECT_EQ(Composite(inv, TBpp64(0, 1000, 65535, 7)), TBpp64(65535, 64535, 0, 7));
    // Onto transparent pixels the DA kernels write the colour with its alpha at the opacity.
    for (int id : {kBltInvDA, kBltAddDA, kBltHslColorDA}) {
        auto info = Request<TBpp64>(id);
        info.color = c;
        info.opacity = 32768;
        EXPECT_EQ(Composite(info, TBpp64(5, 5, 5, 0)), TBpp64(1000, 2000, 3000, 20000)) << id;
    }
    // Unlike the 32-bit Normal, which skips transparent pixels, the 64-bit one writes the colour
    // and leaves the alpha at 0.
    auto normal = Request<TBpp64>(kBltNormal);
    normal.color = TBpp64(65535, 0, 0, 65535);
    EXPECT_EQ(Composite(normal, TBpp64(0, 0, 0, 0)), TBpp64(65535, 0, 0, 0)) << "keeps the alpha";
}

TEST(CBlt1, BlendKernelsApplyTheirOwnFormula)
{
    // One generator serves all modes in turn, so adding or reordering a mode changes the random
    // values that later modes see.
    std::mt19937 rng(9);
// Id + 24 is the DA partner of a keep-alpha mode, for example 5 for Add and 29 for AddDA. Every
// third pixel is opaque, because DA kernels switch to the Keep formula there, and odd rounds use
// full opacity. The 64-bit alpha is otherwise 1 to 65534, never 0; the 32-bit expectation has an
// extra branch for a converted alpha of 0, where the colour is written with its alpha scaled by
// the opacity. The braces around the rng() calls matter: they fix left-to-right evaluation, which
// parentheses would not.
#define VESK_CHECK_MODE(Id, TFormula)                                                                        \
    for (int k = 0; k < 60; ++k) {                                                                           \
        const TBpp64 c{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), uint16_t(rng())};                  \
        const TBpp64 d{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()),                                    \
                       uint16_t(k % 3 == 0 ? 65535 : 1 + rng() % 65534)};                                    \
        const uint16_t op = uint16_t(k % 2 ? 65535 : rng());                                                 \
        auto keep = Request<TBpp64>(Id);                                                                     \
        keep.color = c;                                                                                      \
        keep.opacity = op;                                                                                   \
        TBpp64 want = d;                                                                                     \
        TFormula::Keep(&want, &c, op);                                                                       \
        EXPECT_EQ(Composite(keep, d), want) << #TFormula;                                                    \
        auto da = Request<TBpp64>(Id + 24);                                                                  \
        da.color = c;                                                                                        \
        da.opacity = op;                                                                                     \
        want = d;                                                                                            \
        if (d.a == 65535)                                                                                    \
            TFormula::Keep(&want, &c, op);                                                                   \
        else                                                                                                 \
            TFormula::DA(&want, &c, op);                                                                     \
        EXPECT_EQ(Composite(da, d), want) << #TFormula << " DA";                                             \
        const TBpp32 c8 = Bpp32(c);                                                                          \
        const TBpp32 d8 = Bpp32(d);                                                                          \
        auto keep8 = Request<TBpp32>(Id);                                                                    \
        keep8.color = c8;                                                                                    \
        keep8.opacity = uint8_t(op >> 8);                                                                    \
        TBpp32 want8 = d8;                                                                                   \
        TFormula::Keep(&want8, &c8, uint8_t(op >> 8));                                                       \
        EXPECT_EQ(Composite(keep8, d8), want8) << #TFormula << " onto 32";                                   \
        auto da8 = Request<TBpp32>(Id + 24);                                                                 \
        da8.color = c8;                                                                                      \
        da8.opacity = uint8_t(op >> 8);                                                                      \
        want8 = d8;                                                                                          \
        if (d8.a == 255)                                                                                     \
            TFormula::Keep(&want8, &c8, uint8_t(op >> 8));                                                   \
        else if (d8.a != 0)                                                                                  \
            TFormula::DA(&want8, &c8, uint8_t(op >> 8));                                                     \
        else                                                                                                 \
            want8 = TBpp32(c8.b, c8.g, c8.r, uint8_t(div255(uint32_t(c8.a) * uint8_t(op >> 8))));            \
        EXPECT_EQ(Composite(da8, d8), want8) << #TFormula << " DA onto 32";                                  \
    }
// Adapts a list entry to the check by pasting the name onto kBlt, so a name in the mode list must
// match its identifier constant.
#define VESK_CHECK_ENTRY(Name, TFormula) VESK_CHECK_MODE(kBlt##Name, TFormula)
    VESK_BLEND_MODES_BUT_INV(VESK_CHECK_ENTRY)
#undef VESK_CHECK_ENTRY
#undef VESK_CHECK_MODE
}

TEST(CBlt1, SingleChannelValues)
{
    // Bits 1 and 2 are set, so the two middle pixels become full scale, 65535 on 16 bits, and the
    // outer ones are overwritten with 0. Or on 8 bits differs by keeping the 7 under a clear bit.
    const TBpp1 bits(0b0110);
    TBpp16 d16[4] = {7, 7, 7, 7};
    const auto i16 = Request<TBpp16>(kBltCopy);
    CBlt1::Copy(&i16, d16, 0, &bits, 0, 4);
    EXPECT_EQ(d16[0], 0);
    EXPECT_EQ(d16[1], 65535);
    EXPECT_EQ(d16[2], 65535);
    EXPECT_EQ(d16[3], 0);
    EXPECT_EQ(Composite(Request<TBpp8>(kBltOr), TBpp8(7), false), 7);
    EXPECT_EQ(Composite(Request<TBpp8>(kBltOr), TBpp8(7), true), 255);
}

TEST(CBlt1, RasterOperationsOntoBits)
{
    // Source bits 3..8 onto destination bits 5..10: a run that straddles bytes on both sides.
    const std::vector<TBpp1> src = {TBpp1(0b01101000), TBpp1(0b00000001)}; // bits 3, 5, 6, 8
    // Within the run the destination bits are 1, 0, 1, 0, 1, 0 and the source bits 1, 0, 1, 1, 0,
    // 1, so all four combinations of the two occur and each operation's truth table is fully
    // exercised. Keep that property when changing either pattern.
    const std::vector<TBpp1> dst0 = {TBpp1(0b10100101), TBpp1(0b11110010)};
    struct TCase
    {
        int id;
        bool (*op)(bool d, bool s);
    };
    // Or and Above share a truth table, so this test cannot tell them apart; the address
    // comparison in SelectionTables does.
    const TCase cases[] = {
        {kBltCopy, [](bool, bool s) { return s; }},        {kBltAnd, [](bool d, bool s) { return d && s; }},
        {kBltOr, [](bool d, bool s) { return d || s; }},   {kBltAbove, [](bool d, bool s) { return d || s; }},
        {kBltSub, [](bool d, bool s) { return d && !s; }}, {kBltXor, [](bool d, bool s) { return d != s; }},
        {kBltNormal, [](bool, bool s) { return s; }}, // any other identifier copies
    };
    for (const TCase& c : cases) {
        // Each case starts from a fresh copy, and dst0 stays intact because the expectation needs
        // the bits from before the operation.
        std::vector<TBpp1> dst = dst0;
        const auto info = Request<TBpp1>(c.id);
        Blt(&info, src.data(), 3, dst.data(), 5, 6);
        for (int b = 0; b < 16; ++b) {
            const bool inRun = b >= 5 && b < 11;
            // Destination bit b pairs with source bit b - 2, as the run starts at 5 and 3. Bits
            // outside the run, including those sharing bytes 0 and 1 with it, must keep their old
            // value. The inRun choice also keeps BitAt from being asked for source bit -2 when b
            // is 0.
            const bool want = inRun ? c.op(BitAt(dst0, b), BitAt(src, b - 2)) : BitAt(dst0, b);
            EXPECT_EQ(BitAt(dst, b), want) << "id " << c.id << " bit " << b;
        }
    }
}
