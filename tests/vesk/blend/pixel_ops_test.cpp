/*
 * Pins the pixel arithmetic of the blend code to exact integers: the gamma and square root tables,
 * the alpha-weighted means of two and four pixels, and the set, above, add and subtract formulas
 * with an opacity. Expected results are mainly literals with the truncation included, so a change
 * of rounding shows as a failure. The gamma averages take their lookup tables as arguments, here
 * from the shared BlendTable() or from a private CBlendTable set to gamma 1. Colour pixels list
 * blue, green, red, alpha and are compared through Word(), one comparison for all four channels.
 */
#include "vesk/blend/pixel_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace vesk;

namespace {

// One expected table entry. The table goes by name so that a failure can print it, and value is
// wide enough for 8-bit and 16-bit entries alike.
struct TSpot
{
    const char* table;
    int index;
    uint64_t value;
};

// Any name but the four tested here falls through to fromLinear16, so another table needs its own
// line. The index is not checked against the table's size.
uint64_t Entry(const CBlendTable& t, const char* name, int i)
{
    // The std::string makes the tests below compare characters; == on two const char pointers
    // would compare addresses.
    const std::string n = name;
    if (n == "sqrt") return t.sqrtTable[i];
    if (n == "to8") return t.toLinear8[i];
    if (n == "from8") return t.fromLinear8[i];
    if (n == "to16") return t.toLinear16[i];
    return t.fromLinear16[i];
}

} // namespace

TEST(CBlendTable, DefaultGammaSpotValues)
{
    // Dark levels do not survive an 8-bit round trip: to8[11] is 0 and from8[0] is 0, so 11 comes
    // back as 0. The roots are scaled to 255 and cut: entry 64 is sqrt(64 * 255) = 127.7, stored
    // as 127.
    const TSpot spots[] = {
        {"to8", 0, 0},
        {"to8", 11, 0},
        {"to8", 12, 1},
        {"to8", 250, 246},
        {"to8", 251, 247},
        {"to8", 252, 249},
        {"to8", 253, 251},
        {"to8", 254, 253},
        {"to8", 255, 255},
        {"from8", 0, 0},
        {"from8", 1, 11},
        {"from8", 2, 17},
        {"from8", 3, 21},
        {"from8", 4, 25},
        {"from8", 250, 252},
        {"from8", 251, 252},
        {"from8", 252, 253},
        {"from8", 253, 253},
        {"from8", 254, 254},
        {"from8", 255, 255},
        {"sqrt", 0, 0},
        {"sqrt", 1, 15},
        {"sqrt", 2, 22},
        {"sqrt", 3, 27},
        {"sqrt", 4, 31},
        {"sqrt", 64, 127},
        {"sqrt", 255, 255},
        {"to16", 0, 0},
        {"to16", 1, 0},
        {"to16", 2, 0},
        {"to16", 256, 3},
        {"to16", 32768, 18820},
        {"to16", 65534, 65533},
        {"to16", 65535, 65535},
        {"from16", 0, 0},
        {"from16", 1, 138},
        {"from16", 2, 203},
        {"from16", 256, 3009},
        {"from16", 32768, 44590},
        {"from16", 65534, 65534},
        {"from16", 65535, 65535},
    };
    const CBlendTable* t = BlendTable();
    for (const TSpot& s : spots)
        EXPECT_EQ(Entry(*t, s.table, s.index), s.value) << s.table << "[" << s.index << "]";
    EXPECT_EQ(BlendTable(), t) << "one process-wide instance";
}

TEST(CBlendTable, SetGammaRebuildsInPlaceAndRefusesNonsense)
{
    // A private instance, because SetGamma on the shared BlendTable() would change the results of
    // other tests in the process.
    auto t = std::make_unique<CBlendTable>();

    ASSERT_TRUE(t->SetGamma(1.0));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(t->toLinear8[i], i);
        EXPECT_EQ(t->fromLinear8[i], i);
    }
    for (int i = 0; i < 65536; ++i) {
        // ASSERT rather than EXPECT: a wrong table stops at its first bad entry instead of
        // reporting up to 65536 of them.
        ASSERT_EQ(t->toLinear16[i], uint64_t(i));
        ASSERT_EQ(t->fromLinear16[i], uint64_t(i));
    }
    EXPECT_EQ(t->sqrtTable[64], 127) << "the square roots do not depend on the gamma";

    // A huge gamma still keeps every entry in range and the ends fixed.
    ASSERT_TRUE(t->SetGamma(1e300));
    // 65534/65535 raised to 1e300 underflows to 0, while the inverse exponent, almost 0, lifts
    // 1/65535 to 1. Just the ends, 0 and 1, stay put under any positive exponent.
    EXPECT_EQ(t->toLinear16[65534], 0u);
    EXPECT_EQ(t->fromLinear16[1], 65535u);
    EXPECT_EQ(t->toLinear8[255], 255);
    EXPECT_EQ(t->fromLinear16[0], 0u);

    // The default entries return after the extreme gamma, so a rebuild must not derive from the
    // previous table contents.
    ASSERT_TRUE(t->SetGamma(CBlendTable::kDefaultGamma));
    EXPECT_EQ(t->toLinear16[32768], 18820u);
    // Zero, negative, NaN and infinite gammas have to be rejected before the first entry is
    // written; 18820 and 11 are default-gamma entries that a partial rebuild would disturb.
    for (double bad : {0.0, -1.8, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(t->SetGamma(bad)) << bad;
        EXPECT_EQ(t->toLinear16[32768], 18820u) << "a refused gamma leaves the tables";
        EXPECT_EQ(t->fromLinear8[1], 11);
    }
}

// The switch belongs to no object, so its state outlasts the test. It is expected off on entry and
// is put back off, or later tests in the same run would inherit it.
TEST(PixelOps, OldAddSwitch)
{
    EXPECT_FALSE(UseOldPixelAdd());
    SetUseOldPixelAdd(true);
    EXPECT_TRUE(UseOldPixelAdd());
    SetUseOldPixelAdd(false);
    EXPECT_FALSE(UseOldPixelAdd());
}

TEST(PixelOps, Average2x2Colour64)
{
    struct TCase
    {
        TBpp64 p[4];
        TBpp64 mean;
        // The fast form ignores alpha: it takes the plain mean of each colour channel and returns
        // an opaque pixel, even for four transparent ones.
        TBpp64 fast;
    };
    const TBpp64 red(0, 0, 65535, 65535), blue(65535, 0, 0, 65535);
    const TCase cases[] = {
        {{{9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}}, {}, {9, 9, 9, 65535}},
        {{red, red, blue, {1, 2, 3, 65535}}, {16384, 0, 32768, 65535}, {16384, 0, 32768, 65535}},
        // Alphas summing to 1 to 3 give zero: a quarter of each alpha is 0.
        {{{100, 100, 100, 1}, {100, 100, 100, 1}, {100, 100, 100, 1}, {}}, {}, {75, 75, 75, 65535}},
        // Weights are the quartered alphas: 16383 and 8191 over (65535 + 32767) >> 2.
        {{{40000, 0, 0, 65535}, {0, 0, 0, 0}, {0, 40000, 0, 32767}, {0, 0, 0, 0}},
         {26666, 13332, 0, 24575},
         {10000, 10000, 0, 65535}},
    };
    for (const TCase& c : cases) {
        // Stride 2 makes p[0] and p[1] the upper row and p[2] and p[3] the lower one.
        const TBpp64 block[4] = {c.p[0], c.p[1], c.p[2], c.p[3]};
        EXPECT_EQ(PixelGetAverage2x2(block, 2).Word(), c.mean.Word());
        EXPECT_EQ(PixelGetAverage2x2Fast(block, 2).Word(), c.fast.Word());
    }
}

TEST(PixelOps, Average2x2Colour32)
{
    struct TCase
    {
        TBpp32 p[4];
        TBpp32 mean;
    };
    // Here the weights are the full alphas, not quartered ones as in the 64-bit form. In the last
    // case the alphas sum to 340, so blue is 200 * 255 / 340 = 150, green is 100 * 85 / 340 = 25
    // and alpha is 340 / 4 = 85.
    const TCase cases[] = {
        {{{7, 7, 7, 0}, {7, 7, 7, 0}, {7, 7, 7, 0}, {7, 7, 7, 0}}, {}},
        {{{0, 0, 255, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}, {1, 2, 3, 255}}, {64, 0, 128, 255}},
        // No small-alpha case here: one alpha of 1 gives alpha 0 and that pixel's colour.
        {{{10, 20, 30, 1}, {200, 200, 200, 0}, {200, 200, 200, 0}, {200, 200, 200, 0}}, {10, 20, 30, 0}},
        {{{200, 0, 0, 255}, {0, 0, 0, 0}, {0, 100, 0, 85}, {0, 0, 0, 0}}, {150, 25, 0, 85}},
    };
    for (const TCase& c : cases) {
        // Rows three pixels apart: the stride is honoured.
        const TBpp32 block[6] = {c.p[0], c.p[1], {}, c.p[2], c.p[3], {}};
        EXPECT_EQ(PixelGetAverage2x2(block, 3).Word(), c.mean.Word());
    }
    const TBpp32 clear[4] = {};
    EXPECT_EQ(PixelGetAverage2x2Fast(clear, 2).Word(), TBpp32(0, 0, 0, 255).Word());
}

TEST(PixelOps, Average2x2SingleChannel)
{
    // The sum, 262139, needs more than 16 bits; a quarter of it is 65534.75, cut to 65534. The
    // 8-bit sum below, 258, likewise passes its type's range and gives 64.
    const TBpp16 v16[4] = {65535, 65535, 65535, 65534};
    EXPECT_EQ(PixelGetAverage2x2(v16, 2), 65535 - 1);
    const TBpp8 v8[4] = {255, 0, 1, 2};
    EXPECT_EQ(PixelGetAverage2x2(v8, 2), 64);
}

TEST(PixelOps, Average2x2Gamma)
{
    const CBlendTable* t = BlendTable();
    // Black and white average brighter in linear light: 173 instead of 127.
    const TBpp32 bw[4] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}};
    // Black and white map to themselves in toLinear8, their mean 127 is looked up in fromLinear8
    // and gives 173. Alpha does not go through the tables.
    EXPECT_EQ(PixelGetAverage2x2Gamma(bw, 2, t->toLinear8, t->fromLinear8).Word(),
              TBpp32(173, 173, 173, 255).Word());
    EXPECT_EQ(PixelGetAverage2x2(bw, 2).Word(), TBpp32(127, 127, 127, 255).Word());

    // Weighted case: alphas 255 and 85 of white over black give from8[(255 * 255) / 340] = from8[191].
    const TBpp32 w[4] = {{255, 255, 255, 255}, {0, 0, 0, 85}, {}, {}};
    const TBpp32 g = PixelGetAverage2x2Gamma(w, 2, t->toLinear8, t->fromLinear8);
    EXPECT_EQ(g.Word(), TBpp32(t->fromLinear8[191], t->fromLinear8[191], t->fromLinear8[191], 85).Word());

    // With identity tables the gamma forms are the plain ones.
    auto id = std::make_unique<CBlendTable>();
    ASSERT_TRUE(id->SetGamma(1.0));
    // The last pixel's alpha of 3 has a quarter of 0, so its colour carries no weight in either
    // form.
    const TBpp64 d[4] = {{40000, 0, 0, 65535}, {0, 0, 0, 0}, {0, 40000, 0, 32767}, {5, 5, 5, 3}};
    EXPECT_EQ(PixelGetAverage2x2Gamma(d, 2, id->toLinear16, id->fromLinear16).Word(),
              PixelGetAverage2x2(d, 2).Word());
    // The alphas sum to 3, whose quarter is 0: the result is an all-zero pixel, not a division by
    // zero.
    const TBpp64 few[4] = {{1, 1, 1, 1}, {1, 1, 1, 2}, {}, {}};
    EXPECT_EQ(PixelGetAverage2x2Gamma(few, 2, t->toLinear16, t->fromLinear16).Word(), 0u);
}

TEST(PixelOps, PixelMix)
{
    const TBpp32 clear{9, 9, 9, 0};
    // Two transparent pixels have no weight to divide by, so their stored colour 9 is dropped and
    // the result is zero.
    EXPECT_EQ(PixelMix(&clear, &clear).Word(), 0u);
    const TBpp32 red{0, 0, 255, 255};
    // The transparent partner halves alpha, 255 / 2 = 127, but does not darken the red, since
    // colour is weighted by alpha.
    EXPECT_EQ(PixelMix(&red, &clear).Word(), TBpp32(0, 0, 255, 127).Word());
    const TBpp32 a{200, 0, 0, 255}, b{0, 100, 0, 85};
    // Weights 255 and 85 over 340 give 200 * 255 / 340 = 150 and 100 * 85 / 340 = 25; alpha is 340
    // / 2 = 170.
    EXPECT_EQ(PixelMix(&a, &b).Word(), TBpp32(150, 25, 0, 170).Word());

    const TBpp64 clear64{9, 9, 9, 0};
    EXPECT_EQ(PixelMix(&clear64, &clear64).Word(), 0u);
    const TBpp64 red64{0, 0, 65535, 65535};
    EXPECT_EQ(PixelMix(&red64, &clear64).Word(), TBpp64(0, 0, 65535, 32767).Word());
    EXPECT_EQ(PixelMix(&red64, &red64).Word(), TBpp64(0, 0, 65535, 65535).Word());
}

// In the single-channel formats black is the largest value, 1, 255 or 65535; in the colour formats
// it is zero colour with full alpha. The odd starting values of the colour pixels expose a channel
// that is not written.
TEST(PixelOps, PixelSetBlackIsFullInk)
{
    TBpp1 b1 = 0;
    TBpp8 b8 = 0;
    TBpp16 b16 = 0;
    TBpp32 b32{1, 2, 3, 4};
    TBpp64 b64{1, 2, 3, 4};
    PixelSetBlack(&b1);
    PixelSetBlack(&b8);
    PixelSetBlack(&b16);
    PixelSetBlack(&b32);
    PixelSetBlack(&b64);
    EXPECT_EQ(b1.v, 1);
    EXPECT_EQ(b8, 255);
    EXPECT_EQ(b16, 65535);
    EXPECT_EQ(b32.Word(), 0xFF000000u);
    EXPECT_EQ(b64.Word(), 0xFFFF000000000000ull);
}

TEST(PixelOps, SingleChannelFormulas)
{
    struct TCase16
    {
        const char* op;
        TBpp16 d, s;
        uint16_t o;
        TBpp16 out;
    };
    // With "above" a lower source leaves the destination alone, and a higher one pulls it up by
    // the opacity: 10000 + 30000 * 32768 / 65535 = 25000.
    const TCase16 cases16[] = {
        {"set", 65535, 65535, 32768, 65535}, // full over full stays full
        {"set", 0, 65535, 32768, 32768},
        {"set", 65535, 0, 1, 65534},
        {"set", 1234, 9, 0, 1234},
        {"set", 1234, 9, 65535, 9},
        {"above", 40000, 10000, 65535, 40000},
        {"above", 10000, 40000, 32768, 25000},
        {"above", 10000, 40000, 65535, 40000},
        {"above", 30000, 40000, 0, 30000},
    };
    for (const TCase16& c : cases16) {
        TBpp16 d = c.d;
        // Every op other than "set" runs PixelSetAbove, so a further formula needs a branch here
        // as well as its rows.
        if (std::string(c.op) == "set")
            PixelSet(&d, &c.s, c.o);
        else
            PixelSetAbove(&d, &c.s, c.o);
        EXPECT_EQ(d, c.out) << c.op << " " << c.d << " " << c.s << " " << c.o;
    }

    struct TCase8
    {
        // The pointer type picks the 8-bit overload: &PixelSet in the table has no single address
        // until it is matched against this signature.
        void (*f)(TBpp8*, const TBpp8*, uint8_t);
        TBpp8 d, s;
        uint8_t o;
        TBpp8 out;
    };
    // Add and subtract saturate instead of wrapping: 200 + 100 stops at 255 and 50 - 100 at 0. At
    // opacity 128 a source of 100 counts as 50, so 10 becomes 60 and 100 becomes 50.
    const TCase8 cases8[] = {
        {&PixelSet, 0, 255, 128, 128},      {&PixelSet, 77, 3, 0, 77},        {&PixelSet, 77, 3, 255, 3},
        {&PixelSetAdd, 200, 100, 255, 255}, {&PixelSetAdd, 10, 100, 128, 60}, {&PixelSetSub, 50, 100, 255, 0},
        {&PixelSetSub, 100, 100, 128, 50},
    };
    for (const TCase8& c : cases8) {
        TBpp8 d = c.d;
        c.f(&d, &c.s, c.o);
        // The int casts make the message print numbers; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(d, c.out) << int(c.d) << " " << int(c.s) << " " << int(c.o);
    }
}
