/*
 * Checks the per-pixel blend formulas at 8 and 16 bits a channel, first against results worked by
 * hand and then against one another on random pixels. The kModes table ties a mode's keep-alpha
 * and destination-alpha functions together at both depths; the random tests loop over it, so a
 * mode added to the library's list reaches them by itself. Expected weights are computed beside
 * the call with div255 and div65535_64. PixelSetAdd reads a process-wide switch, so tests with
 * numbers that depend on it hold a TOldAddScope around the calls. The generators have fixed seeds,
 * which makes a failing draw repeatable.
 */
#include "vesk/blend/blend_formula_da.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

using namespace vesk;

namespace {

using TKeep32 = void (*)(TBpp32*, const TBpp32*, uint8_t);
using TKeep64 = void (*)(TBpp64*, const TBpp64*, uint16_t);

// One blend mode with its keep-alpha and destination-alpha formula at both depths. The depths
// share their function names, so the type of the field being initialised decides which overload
// lands in it; swapping a 32-bit and a 64-bit field would silently rebind the table.
struct TMode
{
    const char* name;
    TKeep32 keep32, da32;
    TKeep64 keep64, da64;
};

// Names the same two functions twice and lets overload resolution pick the 32-bit pair first and
// the 64-bit pair second. The comma sits inside the macro because the mode list expands its
// entries back to back. Normal is written by hand in the table since its functions carry no mode
// suffix to paste.
#define MODE(X, F) {#X, PixelSet##X, PixelSet##X##DA, PixelSet##X, PixelSet##X##DA},
const TMode kModes[] = {{"Normal", PixelSet, PixelSetDA, PixelSet, PixelSetDA}, VESK_BLEND_MODES(MODE)};
#undef MODE

// Builds a std::string so that the characters are compared; == on two const char pointers would
// compare addresses, which need not match for equal literals.
bool IsNamed(const TMode& m, const char* n)
{
    return std::string(m.name) == n;
}

// Equal colour channels let a test state one number for the whole pixel, whatever the channel
// order. Arguments are narrowed by the casts, so a value above 255 would wrap instead of failing.
TBpp32 Grey32(int v, int a)
{
    return TBpp32(uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(a));
}
// The 16-bit counterpart, with 65535 as full scale; an 8-bit level v corresponds exactly to v *
// 257.
TBpp64 Grey64(int v, int a)
{
    return TBpp64(uint16_t(v), uint16_t(v), uint16_t(v), uint16_t(a));
}

// Prints the channels in constructor order, blue, green, red, alpha, so a failure message can be
// pasted back into a test. The conversion to int keeps 8-bit channels from being treated as
// characters.
template <class P> std::string Str(const P& p)
{
    std::string s = "(";
    for (int v : {int(p.b), int(p.g), int(p.r)})
        s.append(std::to_string(v)).append(",");
    return s.append(std::to_string(p.a)).append(")");
}

// Restores the process-wide old-add switch when a test that flips it ends, even on failure.
struct TOldAddScope
{
    // The member initialiser runs before the constructor body, so this reads the old state before
    // SetUseOldPixelAdd changes it. Moving the read into the body after the call would save the
    // new state and leak it into later tests.
    bool saved = UseOldPixelAdd();
    explicit TOldAddScope(bool on) { SetUseOldPixelAdd(on); }
    ~TOldAddScope() { SetUseOldPixelAdd(saved); }
};

} // namespace

// Grey pixels in, one channel value out; the destination alpha (200) must be kept.
TEST(BlendFormula, WorkedExamples32)
{
    // The "add mixed" case depends on the switch being off: 200 + 100 clamps to 255, and mixing 55
    // of difference at weight 128 gives 227. With the switch on, the weighted form would give 200
    // + 50 = 250.
    TOldAddScope add(false);
    // Fields are destination level, source level, source alpha, opacity and expected level. The
    // weight is source alpha times opacity over 255, rounded down in these rows: 128 x 128 gives
    // 64, while 1 x 1 gives 0 and leaves the destination at 7.
    struct TCase
    {
        const char* what;
        TKeep32 f;
        int d, s, sa, op, want;
    };
    // The rows cluster around the branch points and rounding edges of the formulas. Hardmix flips
    // between d + s = 254 and 255; overlay changes branch between 127 and 128; inv at weight 128
    // moves 100 towards 155 by 27.6 and lands on 127.
    const TCase cases[] = {
        {"normal w=128, black under white", PixelSet, 0, 255, 255, 128, 128},
        {"normal w=128, white under black", PixelSet, 255, 0, 255, 128, 127},
        {"normal sA 128 op 128 gives w=64", PixelSet, 0, 255, 128, 128, 64},
        {"normal sA 255 op 1 gives w=1", PixelSet, 0, 255, 255, 1, 1},
        {"normal sA 1 op 1 gives w=0", PixelSet, 7, 255, 1, 1, 7},
        {"screen", PixelSetScreen, 128, 128, 255, 255, 192},
        {"mul half", PixelSetMul, 128, 128, 255, 255, 64},
        {"mul full", PixelSetMul, 255, 255, 255, 255, 255},
        {"div by white", PixelSetDiv, 100, 255, 255, 255, 100},
        {"div white by black", PixelSetDiv, 255, 0, 255, 255, 255},
        {"dodge white source", PixelSetDodge, 1, 255, 255, 255, 255},
        {"dodge black destination", PixelSetDodge, 0, 255, 255, 255, 0},
        {"burn white destination", PixelSetBurn, 255, 0, 255, 255, 255},
        {"burn 254 under black", PixelSetBurn, 254, 0, 255, 255, 0},
        {"hardmix d+s=254", PixelSetHardmix, 100, 154, 255, 255, 0},
        {"hardmix d+s=255", PixelSetHardmix, 100, 155, 255, 255, 255},
        {"overlay white under black", PixelSetOverlay, 255, 0, 255, 255, 254},
        {"overlay 127 under white", PixelSetOverlay, 127, 255, 255, 255, 254},
        {"overlay 128 under black", PixelSetOverlay, 128, 0, 255, 255, 0},
        {"exclusion white on white", PixelSetExclusion, 255, 255, 255, 255, 1},
        {"softlight white under black", PixelSetSoftLight, 255, 0, 255, 255, 254},
        {"softlight 128 under 128", PixelSetSoftLight, 128, 128, 255, 255, 127},
        {"softlight 64 under white", PixelSetSoftLight, 64, 255, 255, 255, 127},
        {"hardlight dark branch", PixelSetHardLight, 200, 64, 255, 255, 100},
        {"hardlight bright branch", PixelSetHardLight, 100, 192, 255, 255, 179},
        {"add mixed at w=128", PixelSetAdd, 200, 100, 255, 128, 227},
        {"add2 weighted at w=128", PixelSetAdd2, 200, 100, 255, 128, 250},
        {"sub clamps", PixelSetSub, 50, 100, 255, 255, 0},
        {"inv black at full weight", PixelSetInv, 200, 0, 255, 255, 55},
        {"inv white leaves", PixelSetInv, 200, 255, 255, 255, 200},
        {"inv k=1 keeps 128", PixelSetInv, 128, 254, 255, 255, 128},
        {"inv black at w=128", PixelSetInv, 100, 0, 255, 128, 127},
    };
    for (const TCase& c : cases) {
        TBpp32 d = Grey32(c.d, 200);
        const TBpp32 s = Grey32(c.s, c.sa);
        c.f(&d, &s, uint8_t(c.op));
        // Comparing whole pixels also proves that the three colour channels are treated alike and
        // that the alpha of 200 came through.
        EXPECT_EQ(d, Grey32(c.want, 200)) << c.what << ": got " << Str(d);
    }
}

TEST(BlendFormula, WorkedExamples64)
{
    struct TCase
    {
        const char* what;
        TKeep64 f;
        int d, s, sa, op, want;
    };
    // Half weight is 32768 here. The last row pins the rounding of a negative step: inverting
    // 50000 gives 15535, and half of that difference is -17232.8, which must go down to -17233 and
    // so to 32767. Truncation towards zero would give 32768.
    const TCase cases[] = {
        {"normal w=32768", PixelSet, 0, 65535, 65535, 32768, 32768},
        {"overlay white under black", PixelSetOverlay, 65535, 0, 65535, 65535, 65534},
        {"exclusion white on white", PixelSetExclusion, 65535, 65535, 65535, 65535, 1},
        {"softlight half under half", PixelSetSoftLight, 32768, 32768, 65535, 65535, 32768},
        {"softlight black under white", PixelSetSoftLight, 0, 65535, 65535, 65535, 0},
        {"hardlight white under black", PixelSetHardLight, 65535, 0, 65535, 65535, 0},
        {"hardlight black under black", PixelSetHardLight, 0, 0, 65535, 65535, 0},
        {"hardlight white under white", PixelSetHardLight, 65535, 65535, 65535, 65535, 65535},
        {"div by white", PixelSetDiv, 40000, 65535, 65535, 65535, 40000},
        {"burn 65534 under black", PixelSetBurn, 65534, 0, 65535, 65535, 0},
        {"mul full", PixelSetMul, 65535, 65535, 65535, 65535, 65535},
        {"inv black at full weight", PixelSetInv, 50000, 0, 65535, 65535, 15535},
        {"inv white leaves", PixelSetInv, 50000, 65535, 65535, 65535, 50000},
        {"inv black at half weight", PixelSetInv, 0, 0, 65535, 32768, 32768},
        {"inv rounds toward minus infinity", PixelSetInv, 50000, 0, 65535, 32768, 32767},
    };
    for (const TCase& c : cases) {
        TBpp64 d = Grey64(c.d, 1234);
        const TBpp64 s = Grey64(c.s, c.sa);
        c.f(&d, &s, uint16_t(c.op));
        EXPECT_EQ(d, Grey64(c.want, 1234)) << c.what << ": got " << Str(d);
    }
}

// Weight at full scale has to reproduce the source without a rounding loss. The channels differ
// from one another so that a swapped pair would show, which the grey examples cannot reveal.
TEST(BlendFormula, OpaqueOntoOpaqueAtFullOpacityCopiesTheColour)
{
    const TBpp32 s(10, 200, 99, 255);
    TBpp32 d(1, 2, 3, 255);
    PixelSet(&d, &s, 255);
    EXPECT_EQ(d, s);
    const TBpp64 s64(10, 60000, 65535, 65535);
    TBpp64 d64(1, 2, 3, 65535);
    PixelSet(&d64, &s64, 65535);
    EXPECT_EQ(d64, s64);
}

TEST(BlendFormula, MixedDepthNormalUsesTheHighBytes)
{
    // 0x12FF tells truncation from rounding: its high byte is 0x12, while scaling to 8 bits with
    // rounding would give 0x13. The destination alpha of 77 has to stay.
    const TBpp64 s(0x12FF, 0x3400, 0xFFFF, 65535);
    TBpp32 d(200, 200, 200, 77);
    PixelSet(&d, &s, 255);
    EXPECT_EQ(d, TBpp32(0x12, 0x34, 0xFF, 77));
    // w = div255((32768 x 255) >> 8) = 128.
    TBpp32 e(0, 0, 0, 9);
    // Half alpha in the 16-bit source exercises the weight computation, as the opaque source above
    // gives full weight however the alpha is scaled down.
    const TBpp64 half(65535, 65535, 65535, 32768);
    PixelSet(&e, &half, 255);
    EXPECT_EQ(e, TBpp32(128, 128, 128, 9));
}

// PixelSetAdd follows the switch and PixelSetAdd2 does not. The separate blocks matter: the first
// scope object restores the switch before the second one saves and sets it.
TEST(BlendFormula, OldAddSwitchSelectsTheWeightedForm)
{
    const TBpp32 s = Grey32(100, 255);
    {
        TOldAddScope add(true);
        TBpp32 d = Grey32(200, 255);
        PixelSetAdd(&d, &s, 128);
        EXPECT_EQ(d, Grey32(250, 255));
        TBpp32 d2 = Grey32(200, 255);
        PixelSetAdd2(&d2, &s, 128);
        EXPECT_EQ(d2, Grey32(250, 255));
    }
    {
        TOldAddScope add(false);
        TBpp32 d2 = Grey32(200, 255);
        PixelSetAdd2(&d2, &s, 128);
        EXPECT_EQ(d2, Grey32(250, 255));
        // Both forms agree at full weight.
        TBpp32 d = Grey32(200, 255);
        // At full weight 200 + 100 clamps to 255, and mixing all the way to that clamped sum gives
        // the same value.
        PixelSetAdd(&d, &s, 255);
        EXPECT_EQ(d, Grey32(255, 255));
    }
}

TEST(BlendFormula, HslModes)
{
    // A grey destination has no hue to keep: HslHue leaves it, whatever the source.
    const TBpp32 red(0, 0, 255, 255);
    for (int v : {0, 100, 255}) {
        TBpp32 d = Grey32(v, 255);
        PixelSetHslHue(&d, &red, 255);
        EXPECT_EQ(d, Grey32(v, 255));
        // Multiplying by 257 spreads the 8-bit levels over the 16-bit range exactly: 100 becomes
        // 25700 and 255 becomes 65535, so both depths test the same greys.
        TBpp64 d64 = Grey64(v * 257, 65535);
        const TBpp64 red64(0, 0, 65535, 65535);
        PixelSetHslHue(&d64, &red64, 65535);
        EXPECT_EQ(d64, Grey64(v * 257, 65535));
    }
    // Colour takes hue and chroma from the source and keeps the destination's luma.
    TBpp32 d = Grey32(128, 255);
    PixelSetHslColor(&d, &red, 255);
    // The source is pure red, so green and blue must come out equal and below red. The luma is
    // checked with a tolerance because the three channels are rounded to whole levels separately.
    EXPECT_GT(d.r, d.g);
    EXPECT_EQ(d.g, d.b);
    EXPECT_NEAR(0.3 * d.r + 0.59 * d.g + 0.11 * d.b, 128.0, 1.5);
    // Luminosity onto a colour: hue and chroma stay, luma becomes the source's.
    TBpp32 e(0, 0, 200, 255);
    const TBpp32 white = Grey32(255, 255);
    // White has the highest possible luma, which leaves no room for any chroma, so the blue
    // destination ends up plain white.
    PixelSetHslLuminosity(&e, &white, 255);
    EXPECT_EQ(e, Grey32(255, 255));
}

// Every mode, both depths: a transparent source or a zero opacity leaves the destination, and no
// keep-alpha formula ever writes the alpha.
TEST(BlendFormula, ZeroWeightAndAlphaAreLeftInEveryMode)
{
    std::mt19937 rng(5);
    for (const TMode& m : kModes) {
        for (int i = 0; i < 200; ++i) {
            // One draw feeds both opacities: the low byte for 8 bits and bits 8 to 23 for 16 bits,
            // so the two do not share bits.
            const uint32_t r = rng();
            const TBpp32 d0 = TBpp32::FromWord(rng());
            const TBpp32 s = TBpp32::FromWord(rng());
            const uint8_t op = uint8_t(r);
            TBpp32 d = d0;
            m.keep32(&d, &s, op);
            EXPECT_EQ(d.a, d0.a) << m.name;
            const TBpp32 clear(s.b, s.g, s.r, 0);
            // The previous call has already written to d, so it is reset before the next check;
            // otherwise the comparison with d0 would start from a blended pixel.
            d = d0;
            m.keep32(&d, &clear, op);
            EXPECT_EQ(d, d0) << m.name << " transparent source";
            d = d0;
            m.keep32(&d, &s, 0);
            EXPECT_EQ(d, d0) << m.name << " zero opacity";

            const TBpp64 e0 = TBpp64::FromWord((uint64_t(rng()) << 32) | rng());
            const TBpp64 t = TBpp64::FromWord((uint64_t(rng()) << 32) | rng());
            TBpp64 e = e0;
            m.keep64(&e, &t, uint16_t(r >> 8));
            EXPECT_EQ(e.a, e0.a) << m.name;
            const TBpp64 clear64(t.b, t.g, t.r, 0);
            e = e0;
            m.keep64(&e, &clear64, uint16_t(r >> 8));
            EXPECT_EQ(e, e0) << m.name << " transparent source";
        }
    }
}

// The formula types hand the kernels the same formulas as the free functions.
template <class F>
void ExpectFormulaType(TKeep32 keep32, TKeep32 da32, TKeep64 keep64, TKeep64 da64, const char* name)
{
    // The channels are unequal and the alphas partial, so the destination-alpha functions cannot
    // fall back on a result that the keep-alpha ones would share for an opaque destination.
    // F::Keep and F::DA are called with both pixel types, which checks the overloads of the
    // formula type too.
    const TBpp32 s(30, 140, 220, 180);
    const TBpp64 s64(3000, 40000, 60000, 50000);
    TBpp32 a(200, 90, 10, 120), b = a;
    F::Keep(&a, &s, 200);
    keep32(&b, &s, 200);
    EXPECT_EQ(a, b) << name;
    // Both pixels start over from the same value, since the keep-alpha calls have just overwritten
    // them.
    a = b = TBpp32(200, 90, 10, 120);
    F::DA(&a, &s, 200);
    da32(&b, &s, 200);
    EXPECT_EQ(a, b) << name;
    TBpp64 c(50000, 9000, 100, 30000), e = c;
    F::Keep(&c, &s64, 50000);
    keep64(&e, &s64, 50000);
    EXPECT_EQ(c, e) << name;
    c = e = TBpp64(50000, 9000, 100, 30000);
    F::DA(&c, &s64, 50000);
    da64(&e, &s64, 50000);
    EXPECT_EQ(c, e) << name;
}

// A kernel-style template with the formula bound as a function-pointer argument.
template <void (*F)(TBpp32*, const TBpp32*, uint8_t)>
void RowOf(TBpp32* d, const TBpp32* s, int n, uint8_t op)
{
    // F is a compile-time argument, so the call is bound when the template is instantiated.
    // Applied strictly pixel by pixel; a count of 0 or less does nothing.
    for (int i = 0; i < n; ++i)
        F(d + i, s + i, op);
}

TEST(BlendFormula, FormulaTypesBindTheModesFormulas)
{
    ExpectFormulaType<TFormulaNormal>(PixelSet, PixelSetDA, PixelSet, PixelSetDA, "Normal");
    // The pairs of the library's mode list, as the kernel families stamp them.
#define CHECK(X, F) ExpectFormulaType<F>(PixelSet##X, PixelSet##X##DA, PixelSet##X, PixelSet##X##DA, #X);
    VESK_BLEND_MODES(CHECK)
#undef CHECK

    TBpp32 row[2] = {Grey32(128, 255), Grey32(255, 255)};
    const TBpp32 src[2] = {Grey32(128, 255), Grey32(255, 255)};
    // PixelSetMul is overloaded for both depths; the parameter type of RowOf selects the 32-bit
    // one. 128 x 128 / 255 gives 64 and white on white stays white.
    RowOf<PixelSetMul>(row, src, 2, 255);
    EXPECT_EQ(row[0], Grey32(64, 255));
    EXPECT_EQ(row[1], Grey32(255, 255));
}

TEST(BlendFormulaDA, WorkedExamples)
{
    TOldAddScope add(false);
    struct TCase
    {
        const char* what;
        TKeep32 f;
        TBpp32 d, s;
        int op;
        TBpp32 want;
    };
    // In the first row the alpha is 128 + 128 - 64.25, cut to 191, and the source's share 128 /
    // 191.75 of 255 gives 170. The mul row onto alpha 128 splits the source: the covered part
    // shows the product 78 and the rest the plain 100, which averages to 88. In the "still mixes"
    // row the alpha gain of 254 / 255 is lost, yet the unrounded weight 254 nearly balances the
    // destination's 1 x 255 and the grey moves to 127.
    const TCase cases[] = {
        {"normal, half over half", PixelSetDA, Grey32(0, 128), Grey32(255, 128), 255, Grey32(170, 191)},
        {"normal, half over opaque", PixelSetDA, Grey32(0, 255), Grey32(255, 128), 255, Grey32(128, 255)},
        {"normal, zero weight still mixes", PixelSetDA, Grey32(0, 1), Grey32(255, 254), 1, Grey32(127, 1)},
        {"normal, zero weight onto alpha 100", PixelSetDA, Grey32(0, 100), Grey32(255, 254), 1,
         Grey32(2, 100)},
        {"normal, transparent destination", PixelSetDA, TBpp32(1, 2, 3, 0), TBpp32(10, 20, 30, 200), 128,
         TBpp32(10, 20, 30, 100)},
        {"normal, nothing at all leaves the pixel", PixelSetDA, TBpp32(1, 2, 3, 0), TBpp32(10, 20, 30, 0),
         255, TBpp32(1, 2, 3, 0)},
        {"mul onto opaque", PixelSetMulDA, Grey32(200, 255), Grey32(100, 255), 255, Grey32(78, 255)},
        {"mul onto alpha 128", PixelSetMulDA, Grey32(200, 128), Grey32(100, 255), 255, Grey32(88, 255)},
        {"mul onto transparent", PixelSetMulDA, Grey32(200, 0), Grey32(100, 255), 255, Grey32(100, 255)},
        {"mul, alpha 64 under alpha 128", PixelSetMulDA, Grey32(200, 64), Grey32(100, 128), 255,
         Grey32(121, 159)},
        {"mul, coverage from (T + 510) >> 8", PixelSetMulDA, Grey32(0, 158), Grey32(30, 255), 128,
         Grey32(8, 206)},
        {"inv, destination weight rounded up", PixelSetInvDA, Grey32(20, 20), Grey32(0, 200), 100,
         Grey32(4, 92)},
        {"hue onto opaque grey takes its luma", PixelSetHslHueDA, Grey32(100, 255), TBpp32(64, 128, 192, 255),
         255, Grey32(99, 255)},
        {"inv, black onto opaque", PixelSetInvDA, Grey32(200, 255), Grey32(0, 255), 255, Grey32(55, 255)},
        {"inv, black onto transparent", PixelSetInvDA, Grey32(200, 0), Grey32(0, 255), 128, Grey32(0, 128)},
    };
    for (const TCase& c : cases) {
        TBpp32 d = c.d;
        c.f(&d, &c.s, uint8_t(c.op));
        EXPECT_EQ(d, c.want) << c.what << ": got " << Str(d);
    }
}

TEST(BlendFormulaDA, WorkedExamples64)
{
    // The same half over half at 16 bits: alpha 32768 + 32768 - 16384.25 is cut to 49151, and the
    // source's share of 65535 comes to 43690.
    TBpp64 d = Grey64(0, 32768);
    const TBpp64 s = Grey64(65535, 32768);
    PixelSetDA(&d, &s, 65535);
    EXPECT_EQ(d, Grey64(43690, 49151));

    // A zero weight leaves the 16-bit pixel as it is, alpha included.
    TBpp64 e = Grey64(30000, 100);
    const TBpp64 faint = Grey64(65535, 65534);
    PixelSetMulDA(&e, &faint, 1);
    EXPECT_EQ(e, Grey64(30000, 100));

    // Equal channels keep their value where the rounded weights would average them down (to 59996).
    TBpp64 q = Grey64(60000, 8298);
    const TBpp64 same = Grey64(60000, 30000);
    PixelSetDA(&q, &same, 20000);
    EXPECT_EQ(q, Grey64(60000, 16294));

    // The 16-bit hue twin leaves a grey destination entirely, alpha included; the 8-bit one composites.
    TBpp64 g = Grey64(30000, 32768);
    const TBpp64 red(0, 0, 65535, 65535);
    PixelSetHslHueDA(&g, &red, 65535);
    EXPECT_EQ(g, Grey64(30000, 32768));
    TBpp32 g8 = Grey32(100, 128);
    const TBpp32 red8(0, 0, 255, 255);
    PixelSetHslHueDA(&g8, &red8, 255);
    EXPECT_EQ(g8.a, 255);
}

// Onto an opaque destination every twin gives its keep-alpha result and the alpha stays full. Documented
// differences: the 8-bit HslHueDA gives a grey the grey of its own luma, and the 8-bit normal twin mixes
// the unrounded weight, which can land one away from the keep-alpha value unless the weight is exact.
TEST(BlendFormulaDA, OpaqueDestinationMatchesKeepAlphaTwin)
{
    TOldAddScope add(false);
    std::mt19937 rng(11);
    for (const TMode& m : kModes) {
        const bool normal = IsNamed(m, "Normal"), hue = IsNamed(m, "HslHue");
        for (int i = 0; i < 2000; ++i) {
            TBpp32 k = TBpp32::FromWord(rng() | 0xFF000000u);
            const TBpp32 s = TBpp32::FromWord(rng());
            // Odd passes force full opacity, where kernels and formulas tend to have exact
            // results; a uniform draw would hit 255 about once in 256.
            const uint8_t op = (i & 1) ? 255 : uint8_t(rng());
            // Greys are left out for hue because the 8-bit twins differ there on purpose. The
            // continue also skips the 16-bit half of this pass, which hardly matters as a random
            // grey turns up about once in 65536 draws.
            if (hue && k.r == k.g && k.g == k.b) continue;
            TBpp32 d = k;
            m.keep32(&k, &s, op);
            m.da32(&d, &s, op);
            // The weight is exact when the product divides by 255: alpha 200 at opacity 255 must
            // match fully, while 200 x 100 leaves a remainder of 110 and takes the tolerant
            // branch. The sum limit of 3 allows one level in each of the three channels.
            if (normal && (uint32_t(s.a) * op) % 255 != 0) {
                EXPECT_LE(std::abs(int(d.b) - k.b) + std::abs(int(d.g) - k.g) + std::abs(int(d.r) - k.r), 3);
                EXPECT_EQ(d.a, 255);
            } else {
                EXPECT_EQ(d, k) << m.name << " src " << Str(s) << " op " << int(op);
            }

            TBpp64 k64 = TBpp64::FromWord((uint64_t(rng()) << 32) | rng() | 0xFFFF000000000000ull);
            const TBpp64 s64 = TBpp64::FromWord((uint64_t(rng()) << 32) | rng());
            const uint16_t op64 = (i & 1) ? 65535 : uint16_t(rng());
            TBpp64 d64 = k64;
            m.keep64(&k64, &s64, op64);
            m.da64(&d64, &s64, op64);
            EXPECT_EQ(d64, k64) << m.name << " src " << Str(s64) << " op " << op64;
        }
    }
}

// Onto a transparent destination every twin writes the source colour with the computed weight as alpha;
// without any weight (x = 0 at 8 bits, w = 0 at 16 bits) the pixel keeps even its colour.
TEST(BlendFormulaDA, TransparentDestinationTakesTheSource)
{
    std::mt19937 rng(17);
    for (const TMode& m : kModes) {
        const bool hue = IsNamed(m, "HslHue");
        for (int i = 0; i < 2000; ++i) {
            const TBpp32 d0 = TBpp32::FromWord(rng() & 0x00FFFFFFu);
            const TBpp32 s = TBpp32::FromWord(rng());
            const uint8_t op = uint8_t(rng());
            TBpp32 d = d0;
            m.da32(&d, &s, op);
            const uint32_t x = uint32_t(s.a) * op;
            // The test is on the unrounded product. Alpha 1 at opacity 1 gives x = 1, so the
            // source colour is written although the stored alpha, div255(1), is 0. The 16-bit
            // check below decides on the rounded weight instead.
            if (x == 0)
                EXPECT_EQ(d, d0) << m.name;
            else
                EXPECT_EQ(d, TBpp32(s.b, s.g, s.r, uint8_t(div255(x)))) << m.name << " src " << Str(s);

            const TBpp64 e0 = TBpp64::FromWord(((uint64_t(rng()) << 32) | rng()) & 0x0000FFFFFFFFFFFFull);
            const TBpp64 t = TBpp64::FromWord((uint64_t(rng()) << 32) | rng());
            const uint16_t op64 = uint16_t(rng());
            TBpp64 e = e0;
            m.da64(&e, &t, op64);
            const uint64_t w = div65535_64(uint64_t(t.a) * op64);
            // The 16-bit hue twin leaves a grey pixel alone even when it is transparent, so that
            // case joins the zero-weight one; the 8-bit expectation above needs no such exception.
            if (w == 0 || (hue && e0.r == e0.g && e0.g == e0.b))
                EXPECT_EQ(e, e0) << m.name;
            else
                EXPECT_EQ(e, TBpp64(t.b, t.g, t.r, uint16_t(w))) << m.name << " src " << Str(t);
        }
    }
}

// Over partly covered pixels the new alpha covers both: never below the destination's or the source weight.
TEST(BlendFormulaDA, AlphaCoversBoth)
{
    std::mt19937 rng(23);
    for (const TMode& m : kModes) {
        for (int i = 0; i < 500; ++i) {
            TBpp32 d = TBpp32::FromWord(rng());
            const TBpp32 s = TBpp32::FromWord(rng());
            const uint8_t op = uint8_t(rng());
            // Kept before the call because da32 overwrites the alpha that serves as the lower
            // bound.
            const uint32_t da = d.a;
            m.da32(&d, &s, op);
            EXPECT_GE(d.a, std::max(da, div255(uint32_t(s.a) * op))) << m.name;

            TBpp64 e = TBpp64::FromWord((uint64_t(rng()) << 32) | rng());
            const TBpp64 t = TBpp64::FromWord((uint64_t(rng()) << 32) | rng());
            const uint16_t op64 = uint16_t(rng());
            const uint64_t ea = e.a;
            // Greyness is also judged before the call, since blending can change the channels. The
            // 16-bit hue twin does not raise the alpha of a grey, so the bound would not hold for
            // it.
            const bool greyHue = IsNamed(m, "HslHue") && e.r == e.g && e.g == e.b;
            m.da64(&e, &t, op64);
            if (!greyHue) {
                EXPECT_GE(e.a, std::max(ea, div65535_64(uint64_t(t.a) * op64))) << m.name;
            }
        }
    }
}

TEST(BlendFormulaDA, FastSourceOver64)
{
    // A transparent destination takes the source whole, even a transparent one, then the scaled alpha.
    TBpp64 d(1, 2, 3, 0);
    // Differs from PixelSetDA, which leaves a transparent pixel untouched when there is no weight:
    // here the colour is taken even with a source alpha of 0.
    PixelSetFastDA_Inline(&d, TBpp64(7, 8, 9, 0), 40000);
    EXPECT_EQ(d, TBpp64(7, 8, 9, 0));
    d = TBpp64(1, 2, 3, 0);
    PixelSetFastDA_Inline(&d, TBpp64(7, 8, 9, 65535), 32768);
    EXPECT_EQ(d, TBpp64(7, 8, 9, 32768));
    // An opaque destination stays opaque and mixes at w.
    d = TBpp64(0, 65535, 0, 65535);
    // Opposite extremes in two channels show both directions of the mix: 0 rises to 32768 and
    // 65535 falls by the same step to 32767.
    PixelSetFastDA_Inline(&d, TBpp64(65535, 0, 0, 65535), 32768);
    EXPECT_EQ(d, TBpp64(32768, 32767, 0, 65535));
    // Anything else is the normal destination-alpha formula.
    const TBpp64 s(100, 40000, 65535, 30000);
    TBpp64 a(50000, 9, 65535, 20000), b = a;
    PixelSetFastDA_Inline(&a, s, 50000);
    PixelSetDA(&b, &s, 50000);
    EXPECT_EQ(a, b);
}

TEST(BlendFormulaDA, Above64)
{
    const TBpp64 s(1000, 2000, 3000, 65535);
    // Below the target alpha the colour is replaced; Above raises the alpha to a, AbovePA keeps it.
    TBpp64 d(9, 9, 9, 100);
    PixelSetAbove(&d, &s, 40000);
    EXPECT_EQ(d, TBpp64(1000, 2000, 3000, 40000));
    d = TBpp64(9, 9, 9, 100);
    PixelSetAbovePA(&d, &s, 40000);
    EXPECT_EQ(d, TBpp64(1000, 2000, 3000, 100));
    // At or above it the source is composited at a and the alpha put back.
    for (auto f : {PixelSetAbove, PixelSetAbovePA}) {
        // A destination alpha equal to the target pins the boundary: 40000 against 40000 already
        // composites instead of replacing the colour. The expected colour comes from the fast
        // source-over formula, with the alpha set back afterwards.
        TBpp64 e(0, 0, 0, 40000), want = e;
        PixelSetFastDA_Inline(&want, s, 40000);
        f(&e, &s, 40000);
        EXPECT_EQ(e, TBpp64(want.b, want.g, want.r, 40000));
        // Blue starts at 0 and the source has 1000, so this fails if neither formula touched the
        // pixel, a case in which the comparison above would still pass.
        EXPECT_NE(e.b, 0);
    }
}
