/*
 * Checks the row kernels that put 32-bit source pixels onto 64, 32, 16, 8 and one-bit rows, and
 * the selectors that turn a request's identifier into a kernel. Expected pixels are either worked
 * out by hand or computed one pixel at a time, by the Ref functions below or by the library's
 * PixelSet family, and then compared bit for bit with what the kernel wrote over a whole row.
 * Random rows are built from seeds and in runs of similar alphas, because the shortcuts under test
 * are chosen by alpha. A kernel is reached directly, through GetBltFunc, or through Blt, which
 * adds the selection step to what is tested.
 */
#include "vesk/blend/blt32.h"

#include "vesk/color/color_convert.h"
#include "vesk/core/simd.h"
#include "vesk/image/image8.h"

#include "tests/vesk/blend/blend_mode_cases.h"

#include "tests/vesk/blend/blt_harness.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <map>
#include <random>
#include <vector>

using namespace vesk;
using vesk_test::ExpectSelection;
using vesk_test::Request;
using vesk_test::Words;

namespace {

// A typed null: GetBltFunc gets it only so that its type names a 32-bit source. There is no pixel
// behind it.
const TBpp32* const kSrc = nullptr;

// The blend-mode kernels by identifier, the same names on both colour depths. Written out by number on
// purpose, not stamped from the library's mode list: the identifiers are stored in documents, so this table
// double-checks both the numbers and the table the dispatch is built from.
template <class D> std::map<int, TBltFunc<TBpp32, D>> BlendModeKernels()
{
    // Each destination-alpha identifier is its keep-alpha partner plus 24: Mul is 8 and MulDA 32,
    // Inv is 27 and InvDA 51. The gap at 28 is NormalDA, the partner of Normal at 4; the selection
    // test adds those two itself, with the other kernels that differ between colour depths. The
    // member names are overloaded by destination type, and the map's value type picks the overload
    // for D.
    return {
        {5, &CBlt32::Add},
        {6, &CBlt32::Add2},
        {7, &CBlt32::Sub},
        {8, &CBlt32::Mul},
        {9, &CBlt32::Div},
        {10, &CBlt32::Overlay},
        {11, &CBlt32::Screen},
        {12, &CBlt32::Light},
        {13, &CBlt32::Dark},
        {14, &CBlt32::Diff},
        {15, &CBlt32::Exclusion},
        {16, &CBlt32::Dodge},
        {17, &CBlt32::Burn},
        {18, &CBlt32::DodgeLinear},
        {19, &CBlt32::BurnLinear},
        {20, &CBlt32::SoftLight},
        {21, &CBlt32::HardLight},
        {22, &CBlt32::HslHue},
        {23, &CBlt32::HslSaturation},
        {24, &CBlt32::HslColor},
        {25, &CBlt32::HslLuminosity},
        {26, &CBlt32::Hardmix},
        {27, &CBlt32::Inv},
        {29, &CBlt32::AddDA},
        {30, &CBlt32::Add2DA},
        {31, &CBlt32::SubDA},
        {32, &CBlt32::MulDA},
        {33, &CBlt32::DivDA},
        {34, &CBlt32::OverlayDA},
        {35, &CBlt32::ScreenDA},
        {36, &CBlt32::LightDA},
        {37, &CBlt32::DarkDA},
        {38, &CBlt32::DiffDA},
        {39, &CBlt32::ExclusionDA},
        {40, &CBlt32::DodgeDA},
        {41, &CBlt32::BurnDA},
        {42, &CBlt32::DodgeLinearDA},
        {43, &CBlt32::BurnLinearDA},
        {44, &CBlt32::SoftLightDA},
        {45, &CBlt32::HardLightDA},
        {46, &CBlt32::HslHueDA},
        {47, &CBlt32::HslSaturationDA},
        {48, &CBlt32::HslColorDA},
        {49, &CBlt32::HslLuminosityDA},
        {50, &CBlt32::HardmixDA},
        {51, &CBlt32::InvDA},
    };
}

// Source of the test data. Every draw moves the one generator on, so adding, dropping or
// reordering a call changes all the values that follow it in the same test.
class CRandom
{
public:
    explicit CRandom(uint32_t seed) : gen(seed) {}
    // Uniform over 0 to n - 1, so n has to be at least 1: with 0 the subtraction wraps and the
    // range becomes all 32-bit values. The distribution works on uint32_t because the standard
    // does not allow it on 8-bit types; Byte narrows afterwards.
    uint32_t operator()(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(gen); }
    uint8_t Byte() { return uint8_t((*this)(256)); }
    // Alphas with the values that take shortcuts well represented.
    uint8_t Alpha()
    {
        // One draw in four gives 0, one in four gives 255, and the remaining half is uniform,
        // which can hit the two ends again. A plain Byte would give each end only once in 256
        // pixels.
        switch ((*this)(4)) {
        case 0:
            return 0;
        case 1:
            return 255;
        default:
            return Byte();
        }
    }
    TBpp32 Pixel32(uint8_t a) { return TBpp32(Byte(), Byte(), Byte(), a); }
    TBpp64 Pixel64(uint16_t a)
    {
        return TBpp64(uint16_t((*this)(65536)), uint16_t((*this)(65536)), uint16_t((*this)(65536)), a);
    }

private:
    std::mt19937 gen;
};

// Which alphas a destination row holds. Half means any partly transparent alpha, both ends
// excluded, not the midpoint; Mixed lets neighbouring pixels fall into different classes, so that
// a block cannot be handled by one shortcut.
enum class TDst { Opaque, Transparent, Half, Mixed };

// A source row in runs (opaque, transparent, random alphas), so that block shortcuts meet block edges.
std::vector<TBpp32> SourceRow(CRandom& rnd, int n)
{
    std::vector<TBpp32> row;
    while (int(row.size()) < n) {
        // Runs are 1 to 11 pixels long, and neighbours may draw the same kind and merge. Some
        // therefore cover a whole block of eight while others end inside one. The last run is cut
        // at n, so the row has exactly the length asked for.
        const int run = 1 + int(rnd(11));
        const uint32_t kind = rnd(3);
        for (int k = 0; k < run && int(row.size()) < n; ++k)
            row.push_back(rnd.Pixel32(kind == 0 ? 255 : kind == 1 ? 0 : rnd.Alpha()));
    }
    return row;
}

uint16_t DstAlpha64(CRandom& rnd, TDst kind)
{
    switch (kind) {
    case TDst::Opaque:
        return 65535;
    case TDst::Transparent:
        return 0;
    case TDst::Half:
        // 1 + (0 to 65533) gives 1 to 65534, so neither the transparent nor the opaque shortcut
        // can apply to the pixel.
        return uint16_t(1 + rnd(65534));
    default: {
        // A quarter transparent, a quarter opaque, the rest uniform. Without the fixed shares, an
        // end value would turn up about once in 65536 pixels.
        const uint32_t r = rnd(4);
        return r == 0 ? 0 : r == 1 ? 65535 : uint16_t(rnd(65536));
    }
    }
}

uint8_t DstAlpha32(CRandom& rnd, TDst kind)
{
    switch (kind) {
    case TDst::Opaque:
        return 255;
    case TDst::Transparent:
        return 0;
    case TDst::Half:
        // 1 + (0 to 253) gives 1 to 254, again with both ends left out.
        return uint8_t(1 + rnd(254));
    default:
        return rnd.Alpha();
    }
}

// The mode tests index this array with rnd(4), so a new kind has to be added here and to those
// calls together.
const TDst kDstKinds[] = {TDst::Opaque, TDst::Transparent, TDst::Half, TDst::Mixed};

// Reference forms written straight from the formulas, one pixel at a time.

void RefNormal64(const CBltInfo<TBpp64>& info, TBpp64& d, const TBpp32& s)
{
    // The source is widened first (each channel times 257), so colour and alpha are on the 16-bit
    // scale of the destination before any weight is formed.
    const TBpp64 w = Bpp64(s);
    // Keep-alpha blending leaves a transparent destination alone altogether: its alpha could not
    // change, so new colour in it would not show.
    if (w.a == 0 || d.a == 0) return;
    const uint64_t op = info.opacity;
    // Full weight copies the colour outright. This has to come before the gamma branch, since a
    // trip through the two tables need not return the value that went in. The destination keeps
    // its own alpha.
    if (op == 65535 && w.a == 65535) {
        d = TBpp64(w.b, w.g, w.r, d.a);
        return;
    }
    const uint64_t k = div65535_64(w.a * op);
    // The weight can round to 0 with a visible source: alpha 1 widens to 257, and at opacity 1 the
    // product 257 / 65535 is far below a half. Returning here keeps the pixel exact, where the
    // gamma branch would still send it through the tables.
    if (k == 0) return;
    const uint64_t m = 65535 - k;
    const CBlendTable* t = BlendTable();
    auto channel = [&](uint16_t& dc, uint64_t sc) {
        // A weighted mean whose weights m and k add up to 65535. With gamma both values are made
        // linear first and the mean is converted back, so the result is also a valid index into
        // fromLinear16.
        dc = info.gamma
                 ? uint16_t(t->fromLinear16[div65535_64(t->toLinear16[dc] * m + t->toLinear16[sc] * k)])
                 : uint16_t(div65535_64(dc * m + sc * k));
    };
    channel(d.b, w.b);
    channel(d.g, w.g);
    channel(d.r, w.r);
}

void RefNormalDA64(const CBltInfo<TBpp64>& info, TBpp64& d, const TBpp32& s, int i)
{
    // This tests the source alpha before mask and falloff. A pixel whose coverage is brought down
    // to 0 by those steps goes on, and can still give its colour to a transparent destination
    // below.
    if (s.a == 0) return;
    uint32_t a = s.a;
    // Coverage is kept on the 8-bit scale while mask and falloff act on it, one after the other in
    // the order maskFirst asks for. Both look up their value by the pixel's place i in the row,
    // which is why this reference takes an index and the others do not.
    if (info.mask && info.maskFirst) a = NBltMask8(&info, i, a);
    if (info.falloff) a = NBltFalloff(info.falloff, info.x + i, info.y, a);
    if (info.mask && !info.maskFirst) a = NBltMask8(&info, i, a);
    const uint32_t op = info.opacity;
    // A transparent destination has no colour worth mixing, so it takes the source colour whole.
    // The alpha is div255(a x op), except that full coverage at full opacity is set to 65535
    // outright. With a at 0 the colour is still written, with alpha 0.
    if (d.a == 0) {
        d = Bpp64(s);
        d.a = uint16_t(op == 65535 && a == 255 ? 65535 : div255(a * op));
        return;
    }
    TBpp64 w = Bpp64(s);
    // The shaped coverage replaces the widened source alpha, back on the 16-bit scale: 255 x 257 =
    // 65535, so full coverage stays full.
    w.a = uint16_t(a * 257);
    PixelSetDA(&d, &w, uint16_t(op));
}

void RefNormal32(const CBltInfo<TBpp32>& info, TBpp32& d, const TBpp32& s)
{
    if (s.a == 0 || d.a == 0) return;
    // Without gamma the expected value is the library's own single-pixel formula, so this case
    // checks that the row kernel agrees with PixelSet, not the formula itself.
    if (!info.gamma) {
        PixelSet(&d, &s, info.opacity);
        return;
    }
    const uint32_t k = div255(uint32_t(s.a) * info.opacity);
    if (s.a == 255 && info.opacity == 255) {
        d = TBpp32(s.b, s.g, s.r, d.a);
        return;
    }
    // At opacity 1 a source alpha of 100 gives 100 / 255, a weight of 0. The pixel then stays as
    // it is, as a pass through the 8-bit tables could change a dark channel.
    if (k == 0) return;
    const CBlendTable* t = BlendTable();
    auto channel = [&](uint8_t& dc, uint32_t sc) {
        dc = t->fromLinear8[div255(t->toLinear8[dc] * (255 - k) + t->toLinear8[sc] * k)];
    };
    channel(d.b, s.b);
    channel(d.g, s.g);
    channel(d.r, s.r);
}

void RefNormalDA32(const CBltInfo<TBpp32>& info, TBpp32& d, const TBpp32& s)
{
    if (s.a == 0) return;
    const uint32_t op = info.opacity;
    if (d.a == 0) {
        // The whole source pixel is taken, alpha included, and only below full opacity is the
        // alpha scaled. No table is involved, so gamma makes no difference here.
        d = s;
        if (op != 255) d.a = uint8_t(div255(s.a * op));
        return;
    }
    if (s.a == 255 && op == 255) {
        d = s;
        return;
    }
    // Over an opaque pixel the result stays opaque, so the destination-alpha formula falls
    // together with the keep-alpha one and that reference is reused. The order matters: an opaque
    // source at full opacity has already been dealt with, and alpha 0 never gets this far.
    if (d.a == 255) {
        RefNormal32(info, d, s);
        return;
    }
    if (!info.gamma) {
        PixelSetDA(&d, &s, uint8_t(op));
        return;
    }
    const uint32_t t = s.a * op;
    if (t == 0) return;
    const uint32_t k = div255(t), da = d.a;
    // w is 255 times the resulting alpha, and the weights u and t add up to exactly w, so the mean
    // below stays within 0 to 255. With source alpha 255, opacity 100 and destination alpha 51: t
    // = 25500, k = 100, u = 51 x 155 = 7905, w = 33405, and the new alpha is 33405 / 255 = 131. As
    // t is above 0 here, w is too and the division is defined.
    const uint32_t w = 255 * da + t - da * k, u = da * (255 - k);
    const CBlendTable* g = BlendTable();
    auto channel = [&](uint8_t& dc, uint32_t sc) {
        // Mixing a value with itself has to give that value back, which the round trip through the
        // tables does not ensure, so equal channels are skipped. The row kernels must follow this
        // rule channel by channel.
        if (dc != sc) dc = g->fromLinear8[(g->toLinear8[dc] * u + g->toLinear8[sc] * t) / w];
    };
    channel(d.b, s.b);
    channel(d.g, s.g);
    channel(d.r, s.r);
    d.a = uint8_t(div255(w));
}

// Runs kernel over rows of several lengths and start offsets and compares with ref pixel by pixel.
template <class D, class Ref>
void ExpectRowsMatch(const char* what, CBltInfo<D> info, TBltFunc<TBpp32, D> kernel, Ref ref, uint32_t seed)
{
    // The request comes in by value and the seed fixes the data, so a call depends on nothing but
    // its arguments. The failure text gives the label, length, offset, destination kind and
    // opacity needed to find the row again.
    CRandom rnd(seed);
    for (TDst kind : kDstKinds) {
        // Lengths around the block size of eight: 1, 3 and 7 never fill a block, 8, 16 and 64 are
        // whole blocks, 15 is one pixel short of two, and 17 and 129 leave a single pixel for the
        // tail loop.
        for (int n : {1, 3, 7, 8, 15, 16, 17, 64, 129}) {
            const std::vector<TBpp32> src = SourceRow(rnd, n + 3);
            std::vector<D> dst(n + 3);
            for (int i = 0; i < n + 3; ++i) {
                if constexpr (std::is_same_v<D, TBpp64>) {
                    dst[i] = rnd.Pixel64(DstAlpha64(rnd, kind));
                    // Exact 8-bit widenings meet the equal-channel rule of the formulas.
                    if (rnd(4) == 0) dst[i] = TBpp64(Bpp64(src[i]).b, dst[i].g, Bpp64(src[i]).r, dst[i].a);
                } else {
                    dst[i] = rnd.Pixel32(DstAlpha32(rnd, kind));
                    // One pixel in four shares blue and red with its source while green stays
                    // random, so a rule applied per channel can be told from one applied to the
                    // whole pixel.
                    if (rnd(4) == 0) dst[i] = TBpp32(src[i].b, dst[i].g, src[i].r, dst[i].a);
                }
            }
            // The offset is 0 to 3 and the rows are three pixels longer than n, so off + n always
            // fits. Starting at different pixels varies the memory alignment the kernel meets.
            const int off = int(rnd(4));
            const int len = std::min(n, n + 3 - off);
            // The copy covers the whole row and the references touch only the len pixels from off,
            // so the comparison of the full rows also catches a kernel that writes before its
            // start or past its end. The assertion leaves only this helper: after a mismatch the
            // calling test goes on with its next configuration.
            std::vector<D> expect = dst;
            for (int i = 0; i < len; ++i)
                ref(info, expect[off + i], src[off + i], i);
            kernel(&info, dst.data() + off, src.data() + off, len);
            ASSERT_EQ(Words(dst), Words(expect)) << what << " n " << n << " off " << off << " dst kind "
                                                 << int(kind) << " op " << info.opacity;
        }
    }
}

} // namespace

TEST(CBlt32Select, EveryIdentifierSelectsThePairsKernel)
{
    using F64 = TBltFunc<TBpp32, TBpp64>;
    using F32 = TBltFunc<TBpp32, TBpp32>;
    using F16 = TBltFunc<TBpp32, TBpp16>;
    using F8 = TBltFunc<TBpp32, TBpp8>;
    using F1 = TBltFunc<TBpp32, TBpp1>;

    auto to64 = BlendModeKernels<TBpp64>();
    // Copy, Normal and the others are overloaded by destination type, and the casts name the one
    // meant. The function passed as the third argument of ExpectSelection is what identifiers
    // missing from the map are expected to select.
    to64[0] = F64(&CBlt32::Copy);
    to64[4] = F64(&CBlt32::Normal);
    to64[28] = F64(&CBlt32::NormalDA);
    to64[52] = F64(&CBlt32::SubAlpha);
    to64[53] = F64(&CBlt32::SubAlpha_I);
    to64[58] = F64(&CBlt32::Above);
    ExpectSelection<TBpp64>("32>64", &CBlt32::GetFunc64, F64(&CBlt32::Copy), to64);

    // Xor (3) and SubAlpha2_I (55) are not served here: they copy.
    auto to32 = BlendModeKernels<TBpp32>();
    to32[0] = F32(&CBlt32::Copy);
    to32[1] = F32(&CBlt32::And);
    to32[2] = F32(&CBlt32::Or);
    to32[4] = F32(&CBlt32::Normal);
    to32[28] = F32(&CBlt32::NormalDA);
    to32[52] = F32(&CBlt32::SubAlpha);
    to32[53] = F32(&CBlt32::SubAlpha_I);
    to32[54] = F32(&CBlt32::SubAlpha2);
    to32[64] = F32(&CBlt32::Key);
    to32[65] = F32(&CBlt32::A_Color);
    ExpectSelection<TBpp32>("32>32", &CBlt32::GetFunc32, F32(&CBlt32::Copy), to32);

    // Only one kernel exists for 16-bit rows, so the map and the fallback name the same function.
    ExpectSelection<TBpp16>("32>16", &CBlt32::GetFunc16, F16(&CBlt32::Copy), {{0, F16(&CBlt32::Copy)}});

    // 4 and 28 both run Normal onto 8-bit rows.
    const std::map<int, F8> to8 = {{0, &CBlt32::Copy},    {4, &CBlt32::Normal},  {7, &CBlt32::Sub},
                                   {28, &CBlt32::Normal}, {66, &CBlt32::Bucket}, {68, &CBlt32::CopyA}};
    ExpectSelection<TBpp8>("32>8", &CBlt32::GetFunc8, F8(&CBlt32::Copy), to8);

    // Onto one-bit rows everything but Sub is Normal, Copy (0) included.
    ExpectSelection<TBpp1>("32>1", &CBlt32::GetFunc1, F1(&CBlt32::Normal), {{7, F1(&CBlt32::Sub)}});

    // A null request is allowed and selects the same kernel as an unlisted identifier, which is
    // Copy for 64-bit rows but Normal for one-bit rows.
    EXPECT_EQ(CBlt32::GetFunc64(nullptr), F64(&CBlt32::Copy));
    EXPECT_EQ(CBlt32::GetFunc1(nullptr), F1(&CBlt32::Normal));
}

TEST(CBlt32Select, RowEntryOnto16BitRowsCopiesTheInkWhateverTheIdentifier)
{
    // Ink is the inverse of brightness weighted by alpha: opaque black gives 65535, white gives 0,
    // and black at alpha 128 gives 128 x 257 = 32896. Identifier 99 stands for one that no table
    // lists.
    const TBpp32 src[3] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 128}};
    for (int id : {0, 4, 28, 58, 99}) {
        TBpp16 dst[3] = {1, 1, 1};
        auto info = Request<TBpp16>(id);
        Blt(&info, src, 0, dst, 0, 3);
        EXPECT_EQ(dst[0], 65535) << id;
        EXPECT_EQ(dst[1], 0) << id;
        EXPECT_EQ(dst[2], 128 * 257) << id;
    }
}

// Zero and negative counts write nothing, whatever the kernel.
TEST(CBlt32Select, EmptyCountsWriteNothing)
{
    const std::vector<TBpp32> src(4, TBpp32(1, 2, 3, 200));
    // The loop runs from -1 up to and including kBltTypeCount, so the fallback kernels are covered
    // as well as the listed ones.
    for (int id = -1; id <= kBltTypeCount; ++id) {
        for (int count : {0, -5}) {
            auto i64 = Request<TBpp64>(id);
            std::vector<TBpp64> d64(4, TBpp64(9, 9, 9, 30000));
            CBlt32::GetFunc64 (&i64)(&i64, d64.data(), src.data(), count);
            EXPECT_EQ(Words(d64), Words(std::vector<TBpp64>(4, TBpp64(9, 9, 9, 30000)))) << id;

            auto i32 = Request<TBpp32>(id);
            std::vector<TBpp32> d32(4, TBpp32(9, 9, 9, 100));
            CBlt32::GetFunc32 (&i32)(&i32, d32.data(), src.data(), count);
            EXPECT_EQ(Words(d32), Words(std::vector<TBpp32>(4, TBpp32(9, 9, 9, 100)))) << id;

            auto i8 = Request<TBpp8>(id);
            TBpp8 d8[4] = {9, 9, 9, 9};
            CBlt32::GetFunc8 (&i8)(&i8, d8, src.data(), count);
            EXPECT_EQ(d8[0] + d8[1] + d8[2] + d8[3], 36) << id;

            auto i1 = Request<TBpp1>(id);
            TBpp1 d1[1] = {TBpp1(0x5A)};
            // The one-bit kernel takes a start bit as an extra argument, here 3, because a pointer
            // can only address the whole byte.
            CBlt32::GetFunc1 (&i1)(&i1, d1, 3, src.data(), count);
            EXPECT_EQ(d1[0].v, 0x5A) << id;
        }
    }
}

// The single-pixel test runs the selected kernel exactly as a one-pixel row does.
TEST(CBlt32Select, BlendTestEqualsAOnePixelRow)
{
    CRandom rnd(7);
    for (int id = -1; id <= kBltTypeCount; ++id) {
        for (int trial = 0; trial < 12; ++trial) {
            const TBpp32 s = rnd.Pixel32(rnd.Alpha());
            {
                auto info = Request<TBpp64>(id);
                // Four of the twelve trials use full opacity, where kernels take shortcuts, and
                // the rest a random one. In the 32-bit case below, gamma alternates with period
                // two against this period of three, so full and random opacity both occur with
                // gamma on and off.
                info.opacity = trial % 3 == 0 ? 65535 : uint16_t(rnd(65536));
                const TBpp64 d = rnd.Pixel64(DstAlpha64(rnd, TDst::Mixed));
                TBpp64 row = d;
                Blt(&info, &s, 0, &row, 0, 1);
                EXPECT_EQ(BlendTest(&info, &d, &s).Word(), row.Word()) << "64 id " << id;
            }
            {
                auto info = Request<TBpp32>(id);
                info.opacity = trial % 3 == 0 ? 255 : rnd.Byte();
                info.gamma = trial % 2 == 1;
                // With the key equal to the source, the Key kernel meets the very pixel it has to
                // leave alone. In the same way the 8-bit case sets ref to the source, so that
                // Bucket finds a match.
                info.key = s;
                const TBpp32 d = rnd.Pixel32(rnd.Alpha());
                TBpp32 row = d;
                Blt(&info, &s, 0, &row, 0, 1);
                EXPECT_EQ(BlendTest(&info, &d, &s).Word(), row.Word()) << "32 id " << id;
            }
            {
                auto info = Request<TBpp8>(id);
                info.opacity = rnd.Byte();
                info.ref = s;
                info.tolerance = int(rnd(20));
                const TBpp8 d = rnd.Byte();
                TBpp8 row = d;
                Blt(&info, &s, 0, &row, 0, 1);
                EXPECT_EQ(BlendTest(&info, &d, &s), row) << "8 id " << id;
            }
            {
                auto info = Request<TBpp1>(id);
                // The byte holds eight pixels and only the first is blended; comparing the whole
                // byte shows that the other seven bits come out alike on both paths.
                const TBpp1 d(rnd.Byte());
                TBpp1 row = d;
                Blt(&info, &s, 0, &row, 0, 1);
                EXPECT_EQ(BlendTest(&info, &d, &s).v, row.v) << "1 id " << id;
            }
        }
    }
}

// Full means full: every kernel onto 64-bit pixels widens opaque white to 0xFFFF.
TEST(CBlt32To64, OpaqueWhiteWidensToFullScale)
{
    const TBpp32 white(255, 255, 255, 255);
    const TBpp64 full(65535, 65535, 65535, 65535);
    for (int id : {int(kBltCopy), int(kBltNormal), int(kBltNormalDA), int(kBltAbove), int(kBltLight),
                   int(kBltLightDA), 99}) {
        auto info = Request<TBpp64>(id);
        // Normal and Light keep the destination's alpha, so they can only end at 65535 if they
        // start there; the others start transparent and take their alpha from the source. The
        // widening has to multiply by 257: 255 x 257 = 65535, while a shift by eight bits would
        // stop at 65280.
        TBpp64 d(0, 0, 0, id == kBltNormal || id == kBltLight ? 65535 : 0);
        Blt(&info, &white, 0, &d, 0, 1);
        EXPECT_EQ(d.Word(), full.Word()) << id;
    }
    // Copy widens every channel by 257 and takes transparent pixels too.
    const TBpp32 src[2] = {{0x12, 0x80, 0x01, 0x7F}, {9, 8, 7, 0}};
    TBpp64 dst[2];
    auto info = Request<TBpp64>(kBltCopy);
    Blt(&info, src, 0, dst, 0, 2);
    EXPECT_EQ(dst[0].Word(), TBpp64(0x1212, 0x8080, 0x0101, 0x7F7F).Word());
    EXPECT_EQ(dst[1].Word(), TBpp64(0x0909, 0x0808, 0x0707, 0).Word());
}

TEST(CBlt32To64, NormalDAOntoTransparentPixels)
{
    // alpha is the value a transparent destination ends with. Exact division would give 65534 for
    // 255 x 65534 / 255 and 32896 for 128 x 65535 / 255, but 65533 and 32895 are expected: div255
    // comes out one lower on products this large, and the kernel has to give the same numbers as
    // div255.
    struct TCase
    {
        uint8_t sa;
        uint16_t op;
        uint16_t alpha;
    };
    // Full coverage at full opacity is exactly opaque; elsewhere div255(a x op) as written.
    const TCase cases[] = {{255, 65535, 65535}, {255, 65534, 65533}, {128, 65535, 32895}, {1, 65535, 257}};
    for (const TCase& c : cases) {
        auto info = Request<TBpp64>(kBltNormalDA);
        info.opacity = c.op;
        const TBpp32 s(10, 20, 30, c.sa);
        TBpp64 d(1, 2, 3, 0);
        CBlt32::NormalDA(&info, &d, &s, 1);
        EXPECT_EQ(d.Word(), TBpp64(2570, 5140, 7710, c.alpha).Word()) << int(c.sa) << " " << c.op;
    }
    // A transparent source pixel leaves even a transparent destination.
    auto info = Request<TBpp64>(kBltNormalDA);
    const TBpp32 clear(10, 20, 30, 0);
    TBpp64 d(1, 2, 3, 0);
    CBlt32::NormalDA(&info, &d, &clear, 1);
    EXPECT_EQ(d.Word(), TBpp64(1, 2, 3, 0).Word());
}

TEST(CBlt32To64, AboveKeepsTheMoreOpaquePixel)
{
    auto info = Request<TBpp64>(kBltAbove);
    const TBpp32 s(10, 20, 30, 255);
    TBpp64 d(1, 2, 3, 0);
    CBlt32::Above(&info, &d, &s, 1);
    EXPECT_EQ(d.Word(), TBpp64(2570, 5140, 7710, 65535).Word()) << "full coverage and opacity is full alpha";
    const TBpp32 other(99, 99, 99, 255);
    CBlt32::Above(&info, &d, &other, 1);
    EXPECT_EQ(d.Word(), TBpp64(2570, 5140, 7710, 65535).Word()) << "not more opaque: left alone";

    // Lower strengths compare div255(a x op) with the destination alpha.
    info.opacity = 32768;
    const TBpp32 half(40, 50, 60, 200);
    // n is about 25700 and is the alpha the source would have at this strength. The three pixels
    // sit around the comparison: n - 1 is replaced, colour and alpha together with no mixing; n is
    // a tie and stays; a transparent source loses even against alpha 0.
    const uint16_t n = uint16_t(div255(200 * 32768));
    TBpp64 row[3] = {{7, 7, 7, uint16_t(n - 1)}, {7, 7, 7, n}, {7, 7, 7, 0}};
    const TBpp32 src[3] = {half, half, {40, 50, 60, 0}};
    CBlt32::Above(&info, row, src, 3);
    EXPECT_EQ(row[0].Word(), TBpp64(40 * 257, 50 * 257, 60 * 257, n).Word());
    EXPECT_EQ(row[1].Word(), TBpp64(7, 7, 7, n).Word());
    EXPECT_EQ(row[2].Word(), TBpp64(7, 7, 7, 0).Word());
}

TEST(CBlt32To64, NormalKeepsTheDestinationAlpha)
{
    auto info = Request<TBpp64>(kBltNormal);
    const TBpp32 src[3] = {{200, 100, 50, 255}, {200, 100, 50, 128}, {200, 100, 50, 0}};
    TBpp64 dst[3] = {{1000, 2000, 3000, 0}, {1000, 2000, 3000, 40000}, {1000, 2000, 3000, 40000}};
    CBlt32::Normal(&info, dst, src, 3);
    EXPECT_EQ(dst[0].Word(), TBpp64(1000, 2000, 3000, 0).Word()) << "transparent destination untouched";
    // Half coverage as a 16-bit weight, 32896. Blue then mixes 1000 at weight 32639 with 200 x 257
    // = 51400 at weight 32896, which is about 26298.8 before rounding, while the alpha of 40000 is
    // carried over unchanged.
    const uint64_t k = 128 * 257;
    EXPECT_EQ(dst[1].Word(), TBpp64(uint16_t(div65535_64(1000 * (65535 - k) + 200 * 257 * k)),
                                    uint16_t(div65535_64(2000 * (65535 - k) + 100 * 257 * k)),
                                    uint16_t(div65535_64(3000 * (65535 - k) + 50 * 257 * k)), 40000)
                                 .Word());
    EXPECT_EQ(dst[2].Word(), TBpp64(1000, 2000, 3000, 40000).Word());
}

// The falloff shapes the coverage by distance; beyond the radius nothing is covered, but a transparent
// destination still takes the colour (with alpha 0).
TEST(CBlt32To64, NormalDAFalloff)
{
    CAirBrushTable falloff;
    ASSERT_TRUE(falloff.Create(4.0, 65535, 0, 1.0));
    // With the centre at column 2 and a radius of 4, column 4 lies halfway out, column 6 exactly
    // at the radius and column 7 beyond it. The last pixel is made opaque to show the other
    // outcome of zero coverage, where nothing is written at all.
    falloff.SetCenter(2.0, 0.0);
    auto info = Request<TBpp64>(kBltNormalDA);
    info.falloff = &falloff;
    const std::vector<TBpp32> src(8, TBpp32(10, 20, 30, 255));
    std::vector<TBpp64> dst(8, TBpp64(1, 2, 3, 0));
    dst[7] = TBpp64(1, 2, 3, 65535);
    CBlt32::NormalDA(&info, dst.data(), src.data(), 8);
    const uint32_t centre = NBltFalloff(&falloff, 2, 0, 255);
    // The full-coverage case has to be split off as in the kernel, because there the alpha is
    // 65535 by rule and not by div255.
    EXPECT_EQ(dst[2].a, centre == 255 ? 65535 : uint16_t(div255(centre * 65535)));
    EXPECT_GT(dst[2].a, dst[4].a);
    EXPECT_EQ(dst[6].Word(), TBpp64(2570, 5140, 7710, 0).Word()) << "at the radius";
    EXPECT_EQ(dst[7].Word(), TBpp64(1, 2, 3, 65535).Word()) << "no coverage leaves an opaque pixel";
}

// Mask mode 1 with a clear mask pixel removes all coverage: Above leaves the pixel, NormalDA gives a
// transparent pixel of the source colour or leaves a covered one.
TEST(CBlt32To64, MaskRemovesCoverage)
{
    CImage8 mask(2, 1);
    mask.PixelSetNC(0, 0, 0);
    mask.PixelSetNC(1, 0, 255);
    const TBpp32 src[4] = {{10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}};
    {
        auto info = Request<TBpp64>(kBltAbove);
        info.mask = &mask;
        TBpp64 dst[4] = {};
        CBlt32::Above(&info, dst, src, 4);
        EXPECT_EQ(dst[0].Word(), 0u);
        EXPECT_EQ(dst[1].a, 65535);
        EXPECT_EQ(dst[2].Word(), 0u) << "the mask repeats";
    }
    {
        auto info = Request<TBpp64>(kBltNormalDA);
        info.mask = &mask;
        // The mask is two columns wide and repeats, so the four pixels fall on columns 1, 0, 1, 0.
        // Pixels 0 and 2 get full coverage. Pixels 1 and 3 get none, and show that a transparent
        // destination still takes the colour while one with alpha 30000 is left as it was.
        info.x = 1; // the row starts over mask column 1
        TBpp64 dst[4] = {{5, 5, 5, 0}, {5, 5, 5, 0}, {5, 5, 5, 30000}, {5, 5, 5, 30000}};
        CBlt32::NormalDA(&info, dst, src, 4);
        EXPECT_EQ(dst[0].Word(), TBpp64(2570, 5140, 7710, 65535).Word());
        EXPECT_EQ(dst[1].Word(), TBpp64(2570, 5140, 7710, 0).Word());
        EXPECT_EQ(dst[2].Word(), TBpp64(2570, 5140, 7710, 65535).Word());
        EXPECT_EQ(dst[3].Word(), TBpp64(5, 5, 5, 30000).Word());
    }
}

// maskFirst puts the mask step before the falloff; mode 1 subtracts and the falloff scales, so the order
// shows. The opacity comes last either way.
TEST(CBlt32To64, MaskOrderAgainstTheFalloff)
{
    CImage8 mask(1, 1);
    mask.PixelSetNC(0, 0, 155); // subtracts 100
    CAirBrushTable falloff;
    ASSERT_TRUE(falloff.Create(8.0, 65535, 0, 1.0));
    falloff.SetCenter(0.0, 0.0);
    const TBpp32 src[6] = {{1, 2, 3, 255}, {1, 2, 3, 255}, {1, 2, 3, 255},
                           {1, 2, 3, 255}, {1, 2, 3, 255}, {1, 2, 3, 255}};
    for (bool first : {false, true}) {
        auto info = Request<TBpp64>(kBltNormalDA);
        info.mask = &mask;
        info.falloff = &falloff;
        info.maskFirst = first;
        info.opacity = 40000;
        TBpp64 dst[6] = {};
        CBlt32::NormalDA(&info, dst, src, 6);
        for (int i = 0; i < 6; ++i) {
            // Suppose the falloff halves the coverage. With the mask first, 255 - 100 = 155
            // becomes about 77; with the falloff first, 127 - 100 leaves 27. The subtraction stops
            // at 0, which the test on f < 100 repeats to keep the unsigned value from wrapping.
            const uint32_t f = NBltFalloff(&falloff, i, 0, first ? 155 : 255);
            const uint32_t a = first ? f : (f < 100 ? 0 : f - 100);
            EXPECT_EQ(dst[i].a, uint16_t(div255(a * 40000))) << "maskFirst " << first << " i " << i;
        }
    }
}

// The inverse modes do their job onto 64-bit pixels too.
TEST(CBlt32To64, InverseModes)
{
    const TBpp32 s(0, 64, 255, 200);
    const TBpp64 w = Bpp64(s);
    auto info = Request<TBpp64>(kBltInv);
    info.opacity = 50000;
    TBpp64 d(1000, 30000, 60000, 65535), e = d;
    CBlt32::Inv(&info, &d, &s, 1);
    PixelSetInv(&e, &w, 50000);
    EXPECT_EQ(d.Word(), e.Word());
    // Comparing with the formula alone would also pass if kernel and formula both did nothing, so
    // the result must differ from the starting pixel too. InvDA below starts from alpha 20000,
    // since an opaque destination would be sent to the keep-alpha formula.
    EXPECT_NE(d.Word(), TBpp64(1000, 30000, 60000, 65535).Word());

    info.type = kBltInvDA;
    d = e = TBpp64(1000, 30000, 60000, 20000);
    CBlt32::InvDA(&info, &d, &s, 1);
    PixelSetInvDA(&e, &w, 50000);
    EXPECT_EQ(d.Word(), e.Word());
    EXPECT_NE(d.Word(), TBpp64(1000, 30000, 60000, 20000).Word());
}

// The blend-mode templates: opaque destinations take the keep-alpha formula, partly transparent ones
// the destination-alpha formula, transparent ones the source, with the alpha scaled by the opacity.
TEST(CBlt32To64, BlendFrames)
{
    const TBpp32 src[4] = {{50, 100, 150, 180}, {50, 100, 150, 180}, {50, 100, 150, 180}, {1, 2, 3, 0}};
    const TBpp64 dst0[4] = {
        {9000, 20000, 40000, 65535}, {9000, 20000, 40000, 30000}, {9, 9, 9, 0}, {9000, 20000, 40000, 30000}};
    const uint16_t op = 45000;
    const TBpp64 w = Bpp64(src[0]);
    {
        auto info = Request<TBpp64>(kBltMulDA);
        info.opacity = op;
        TBpp64 dst[4] = {dst0[0], dst0[1], dst0[2], dst0[3]};
        CBlt32::MulDA(&info, dst, src, 4);
        TBpp64 e0 = dst0[0], e1 = dst0[1];
        PixelSetMul(&e0, &w, op);
        PixelSetMulDA(&e1, &w, op);
        EXPECT_EQ(dst[0].Word(), e0.Word());
        EXPECT_EQ(dst[1].Word(), e1.Word());
        // The source alpha is widened to 180 x 257 = 46260 and scaled by 45000 / 65535, about
        // 31764.7. This is not the rule NormalDA uses: there the 8-bit coverage goes through
        // div255, and the two can differ in the last unit.
        EXPECT_EQ(dst[2].Word(), TBpp64(w.b, w.g, w.r, uint16_t(div65535_64(uint64_t(w.a) * op))).Word());
        EXPECT_EQ(dst[3].Word(), dst0[3].Word());
    }
    {
        auto info = Request<TBpp64>(kBltMul);
        info.opacity = op;
        TBpp64 dst[4] = {dst0[0], dst0[1], dst0[2], dst0[3]};
        CBlt32::Mul(&info, dst, src, 4);
        // Mul has no case of its own for a transparent destination, so pixel 2 with alpha 0 is
        // held to PixelSetMul like the others. Only the transparent source, pixel 3, is skipped.
        for (int i = 0; i < 3; ++i) {
            TBpp64 e = dst0[i];
            PixelSetMul(&e, &w, op);
            EXPECT_EQ(dst[i].Word(), e.Word()) << i;
        }
        EXPECT_EQ(dst[3].Word(), dst0[3].Word());
    }
}

TEST(CBlt32To64, FastPathsEqualTheFormulas)
{
    CImage8 mask(3, 2);
    for (int i = 0; i < 6; ++i)
        mask.PixelSetNC(i % 3, i / 3, TBpp8(i * 50));
    // Masks narrower than the rows (blocks of eight wrap around their end now and then) and wider than
    // every row (read in place throughout).
    CImage8 wrapping(37, 2), wide(200, 1);
    CRandom values(17);
    // Full and clear mask pixels are placed at regular steps among random ones, so blocks contain
    // both ends as well as values in between. A column divisible by both 9 and 10, such as 0 or
    // 90, gets 255.
    for (CImage8* m : {&wrapping, &wide})
        for (int y = 0; y < m->Height(); ++y)
            for (int x = 0; x < m->Width(); ++x)
                m->PixelSetNC(x, y, TBpp8(x % 9 == 0 ? 255 : x % 10 == 0 ? 0 : values(256)));
    CAirBrushTable falloff;
    ASSERT_TRUE(falloff.Create(40.0, 65535, 0, 1.0));
    falloff.SetCenter(30.0, 3.0);
    // Besides feeding the random rows, seed chooses mask settings further down. A call added or
    // removed in this loop therefore changes the settings of the later cases, not just their
    // pixels.
    uint32_t seed = 1;
    for (uint16_t op : {uint16_t(65535), uint16_t(65534), uint16_t(40000), uint16_t(1), uint16_t(0)}) {
        auto info = Request<TBpp64>(kBltNormalDA);
        info.opacity = op;
        ExpectRowsMatch<TBpp64>(
            "NormalDA", info, &CBlt32::NormalDA,
            [](const CBltInfo<TBpp64>& in, TBpp64& d, const TBpp32& s, int i) { RefNormalDA64(in, d, s, i); },
            seed++);
        // Every mask mode (3 has no step of its own) at full, partial and out-of-range mask opacity.
        for (const CImage8* m : {&mask, &wrapping, &wide}) {
            for (int mode = 0; mode <= 3; ++mode) {
                info.mask = m;
                info.maskMode = mode;
                // Stepping seed through four modes while the opacity has a cycle of three pairs
                // each mode with 255, 140 and 300 once over the three masks.
                info.maskOpacity = seed % 3 == 0 ? 255 : seed % 3 == 1 ? 140 : 300;
                info.maskX = seed % 2 ? 2 : -7;
                info.x = 5;
                info.y = 1;
                ExpectRowsMatch<TBpp64>(
                    "NormalDA mask", info, &CBlt32::NormalDA,
                    [](const CBltInfo<TBpp64>& in, TBpp64& d, const TBpp32& s, int i) {
                        RefNormalDA64(in, d, s, i);
                    },
                    seed++);
            }
        }
        // The request is still the one from the mask loop, so x = 5, y = 1 and the last maskX stay
        // in force. The falloff centre at column 30 then lies inside the longer rows, whose far
        // end runs past the radius of 40.
        info.mask = &mask;
        info.maskMode = int(seed % 3);
        info.maskOpacity = seed % 2 ? 255 : 140;
        info.falloff = &falloff;
        info.maskFirst = seed % 2 == 0;
        ExpectRowsMatch<TBpp64>(
            "NormalDA mask falloff", info, &CBlt32::NormalDA,
            [](const CBltInfo<TBpp64>& in, TBpp64& d, const TBpp32& s, int i) { RefNormalDA64(in, d, s, i); },
            seed++);
        for (bool gamma : {false, true}) {
            auto normal = Request<TBpp64>(kBltNormal);
            normal.opacity = op;
            normal.gamma = gamma;
            ExpectRowsMatch<TBpp64>(
                "Normal", normal, &CBlt32::Normal,
                [](const CBltInfo<TBpp64>& in, TBpp64& d, const TBpp32& s, int) { RefNormal64(in, d, s); },
                seed++);
        }
    }
}

// Every source alpha in blocks of eight destinations of one kind (the block roads choose by the alphas of
// all eight), with and without a mask: the alpha a transparent pixel takes and the weights of the mean
// depend on the exact coverage, of which the random rows above meet only some values.
TEST(CBlt32To64, EverySourceAlphaInUniformBlocks)
{
    CRandom rnd(23);
    CImage8 mask(256, 1);
    for (int x = 0; x < 256; ++x)
        mask.PixelSetNC(x, 0, TBpp8(x % 5 == 0 ? 255 : rnd.Byte()));
    // A block of each alpha, then blocks running through all alphas.
    std::vector<TBpp32> src;
    // The eight pixels of alpha a start at index 8a, so a block loop that starts at the head of
    // the row sees one alpha per block. The final 256 pixels put eight consecutive alphas into
    // each block instead. Together that makes 2304 pixels.
    for (int a = 0; a < 256; ++a)
        for (int k = 0; k < 8; ++k)
            src.push_back(rnd.Pixel32(uint8_t(a)));
    for (int a = 0; a < 256; ++a)
        src.push_back(rnd.Pixel32(uint8_t(a)));
    const int n = int(src.size());
    for (TDst kind : kDstKinds) {
        // Kept unchanged for all opacities and mask settings, so every run starts from the same
        // destination and a failure can be put down to the setting alone.
        std::vector<TBpp64> pristine(n);
        for (int i = 0; i < n; ++i) {
            pristine[i] = rnd.Pixel64(DstAlpha64(rnd, kind));
            // One pixel in three has the green of its source, which brings the equal-channel case
            // into the blocks.
            if (rnd(3) == 0) pristine[i].g = Bpp64(src[i]).g;
        }
        for (uint16_t op : {uint16_t(65535), uint16_t(65534), uint16_t(30000)}) {
            for (bool masked : {false, true}) {
                auto info = Request<TBpp64>(kBltNormalDA);
                info.opacity = op;
                if (masked) {
                    // The mask is as wide as one run through the alphas and repeats nine times
                    // along the row, so one block of equal source alpha still gets different
                    // coverages.
                    info.mask = &mask;
                    info.maskMode = 2;
                }
                std::vector<TBpp64> row = pristine, expect = pristine;
                for (int i = 0; i < n; ++i)
                    RefNormalDA64(info, expect[i], src[i], i);
                CBlt32::NormalDA(&info, row.data(), src.data(), n);
                ASSERT_EQ(Words(row), Words(expect))
                    << "NormalDA dst kind " << int(kind) << " op " << op << " masked " << masked;
            }
            auto normal = Request<TBpp64>(kBltNormal);
            normal.opacity = op;
            std::vector<TBpp64> row = pristine, expect = pristine;
            for (int i = 0; i < n; ++i)
                RefNormal64(normal, expect[i], src[i]);
            CBlt32::Normal(&normal, row.data(), src.data(), n);
            ASSERT_EQ(Words(row), Words(expect)) << "Normal dst kind " << int(kind) << " op " << op;
        }
    }
}

// The vector road divides in float lanes: no lane may divide by zero or turn invalid, whatever the alphas
// (transparent pixels beside partly transparent ones in a block, at zero coverage included).
TEST(CBlt32To64, NormalDARaisesNoFloatExceptions)
{
    CRandom rnd(8);
    // Opacity 0 is the hard case: coverage is 0 everywhere, so over a transparent destination the
    // resulting alpha is 0 as well, and a lane that divides by it computes 0 / 0 even if its
    // result is thrown away later.
    for (uint16_t op : {uint16_t(65535), uint16_t(30000), uint16_t(0)}) {
        auto info = Request<TBpp64>(kBltNormalDA);
        info.opacity = op;
        std::vector<TBpp32> src = SourceRow(rnd, 256);
        std::vector<TBpp64> dst(256);
        for (TBpp64& d : dst)
            d = rnd.Pixel64(DstAlpha64(rnd, TDst::Mixed));
        // The flags are sticky and the set-up may have raised some, so they are cleared right
        // before the kernel. Only invalid and divide-by-zero are tested, as ordinary rounding
        // raises the inexact flag.
        std::feclearexcept(FE_ALL_EXCEPT);
        CBlt32::NormalDA(&info, dst.data(), src.data(), 256);
        EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0) << "op " << op;
    }
}

// The blend-mode rows onto 64-bit pixels against their formulas pixel by pixel, with destinations in runs of
// one kind so that whole blocks of opaque or transparent pixels reach the block roads, at full opacity, one
// below and partial ones. The keep-alpha kernels use the keep-alpha formula on every pixel; the
// destination-alpha ones that formula on opaque pixels, their own on partly transparent ones, and the
// source onto transparent ones.
TEST(CBlt32To64, ModeRowsEqualThePixelFormulas)
{
    CRandom rnd(31);
    for (const vesk_test::TModeCase& mode : vesk_test::kModeCases)
        for (uint16_t op : {uint16_t(65535), uint16_t(65534), uint16_t(30000), uint16_t(0)})
            for (int round = 0; round < 6; ++round) {
                // 203 is 25 blocks of eight and three pixels over, so both the block loop and the
                // tail run in every row.
                const int n = 203;
                const std::vector<TBpp32> src = SourceRow(rnd, n);
                std::vector<TBpp64> pristine;
                while (int(pristine.size()) < n) {
                    const TDst kind = kDstKinds[rnd(4)];
                    // Runs are 1 to 24 pixels long. One of 15 or more contains a whole block of
                    // eight wherever it starts, and shorter ones put several kinds of destination
                    // into one block.
                    for (int k = 1 + int(rnd(24)); k > 0 && int(pristine.size()) < n; --k)
                        pristine.push_back(rnd.Pixel64(DstAlpha64(rnd, kind)));
                }
                for (bool da : {false, true}) {
                    auto info = Request<TBpp64>(da ? mode.da : mode.keep);
                    info.opacity = op;
                    std::vector<TBpp64> row = pristine, want = pristine;
                    GetBltFunc(&info, static_cast<const TBpp32*>(nullptr))(&info, row.data(), src.data(), n);
                    for (int i = 0; i < n; ++i) {
                        if (src[i].a == 0) continue;
                        const TBpp64 w = Bpp64(src[i]);
                        TBpp64& e = want[i];
                        // The keep-alpha kernels take this branch for every destination, a
                        // transparent one included. For the others the opaque test has to come
                        // before their own formula, because the kernels treat opaque pixels by the
                        // keep-alpha rule.
                        if (!da || e.a == 65535) {
                            mode.keepPixel(&e, &w, op);
                        } else if (e.a == 0) {
                            // The cast is needed because two 16-bit factors multiply as int, and
                            // 65535 x 65535 = 4294836225 is beyond its range.
                            e = TBpp64(w.b, w.g, w.r, uint16_t(div65535_64(uint64_t(w.a) * op)));
                        } else {
                            mode.daPixel(&e, &w, op);
                        }
                    }
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(row[i].Word(), want[i].Word())
                            << "mode " << mode.keep << " da " << da << " op " << op << " at " << i;
                }
            }
}

TEST(CBlt32To32, FastPathsEqualTheFormulas)
{
    uint32_t seed = 100;
    // Opacity 1 gives products of at most 255, so weights round to 0 or 1, and 254 sits just below
    // the full-opacity shortcut, where the formula itself has to run.
    for (uint8_t op : {uint8_t(255), uint8_t(254), uint8_t(128), uint8_t(1), uint8_t(0)}) {
        for (bool gamma : {false, true}) {
            auto info = Request<TBpp32>(kBltNormalDA);
            info.opacity = op;
            info.gamma = gamma;
            ExpectRowsMatch<TBpp32>(
                "NormalDA", info, &CBlt32::NormalDA,
                [](const CBltInfo<TBpp32>& in, TBpp32& d, const TBpp32& s, int) { RefNormalDA32(in, d, s); },
                seed++);
            info.type = kBltNormal;
            ExpectRowsMatch<TBpp32>(
                "Normal", info, &CBlt32::Normal,
                [](const CBltInfo<TBpp32>& in, TBpp32& d, const TBpp32& s, int) { RefNormal32(in, d, s); },
                seed++);
        }
    }
}

// Every pair of source and destination alpha, with random colours, through rows long enough for the
// block loops; the equal-channel rule is met by repeating channels now and then.
TEST(CBlt32Rows, EveryAlphaPairMatchesTheFormulas)
{
    CRandom rnd(99);
    std::vector<TBpp32> src, d32;
    std::vector<TBpp64> d64;
    for (int sa = 0; sa < 256; ++sa)
        for (int da = 0; da < 256; ++da) {
            const TBpp32 s = rnd.Pixel32(uint8_t(sa));
            src.push_back(s);
            TBpp32 d = rnd.Pixel32(uint8_t(da));
            if (rnd(3) == 0) d.g = s.g;
            d32.push_back(d);
            const uint16_t a64[] = {0, 1, 255, 256, 32767, 32768, 65534, 65535};
            // The first eight destination alphas of each source alpha are replaced by 16-bit edge
            // values: both ends, their neighbours, and the pairs around 8-bit full scale and the
            // middle. With 256 pixels per source alpha these eight fill one block.
            TBpp64 e = rnd.Pixel64(da < 8 ? a64[da] : uint16_t(rnd(65536)));
            if (rnd(3) == 0) e.r = Bpp64(s).r;
            d64.push_back(e);
        }
    const int n = int(src.size());
    for (int op : {255, 254, 128, 1, 0}) {
        for (int id : {int(kBltNormalDA), int(kBltNormal)}) {
            auto info = Request<TBpp32>(id);
            info.opacity = uint8_t(op);
            std::vector<TBpp32> row = d32, expect = d32;
            // Both references have the same signature, so one can be chosen by identifier. The
            // rows go through Blt, which tests the selection along with the kernel.
            for (int i = 0; i < n; ++i)
                (id == kBltNormalDA ? RefNormalDA32 : RefNormal32)(info, expect[i], src[i]);
            Blt(&info, src.data(), 0, row.data(), 0, n);
            ASSERT_EQ(Words(row), Words(expect)) << "32>32 id " << id << " op " << op;
        }
        // 254 becomes 65534, one below full, where times 257 would give 65278 and miss the edge
        // next to the shortcut. The remaining values do scale by 257: 128 becomes 32896.
        const uint16_t op16 = uint16_t(op == 255 ? 65535 : op == 254 ? 65534 : op * 257);
        for (int id : {int(kBltNormalDA), int(kBltNormal)}) {
            auto info = Request<TBpp64>(id);
            info.opacity = op16;
            std::vector<TBpp64> row = d64, expect = d64;
            for (int i = 0; i < n; ++i) {
                if (id == kBltNormalDA)
                    RefNormalDA64(info, expect[i], src[i], i);
                else
                    RefNormal64(info, expect[i], src[i]);
            }
            Blt(&info, src.data(), 0, row.data(), 0, n);
            ASSERT_EQ(Words(row), Words(expect)) << "32>64 id " << id << " op " << op16;
        }
    }
}

TEST(CBlt32To32, NormalDAEdgeCases)
{
    // Partly transparent destination with gamma: the equal channel (G) keeps its value, the others pass
    // through the tables.
    auto info = Request<TBpp32>(kBltNormalDA);
    info.gamma = true;
    info.opacity = 200;
    // Green is 77 in both pixels and has to survive the table step exactly; blue and red differ
    // widely, so a blend that did nothing would show.
    TBpp32 d(10, 77, 240, 100);
    const TBpp32 s(200, 77, 20, 150);
    TBpp32 e = d;
    RefNormalDA32(info, e, s);
    CBlt32::NormalDA(&info, &d, &s, 1);
    EXPECT_EQ(d.Word(), e.Word());
    EXPECT_EQ(d.g, 77);
    EXPECT_NE(d.b, 10);

    // Opacity 0 over a partly transparent or opaque pixel changes nothing, with or without gamma.
    for (bool gamma : {false, true}) {
        info.gamma = gamma;
        info.opacity = 0;
        TBpp32 row[2] = {{1, 2, 3, 100}, {1, 2, 3, 255}};
        const TBpp32 src[2] = {s, s};
        CBlt32::NormalDA(&info, row, src, 2);
        EXPECT_EQ(row[0].Word(), TBpp32(1, 2, 3, 100).Word()) << gamma;
        EXPECT_EQ(row[1].Word(), TBpp32(1, 2, 3, 255).Word()) << gamma;
    }

    // A transparent destination takes the whole source, its alpha scaled below full opacity.
    info.gamma = true;
    info.opacity = 128;
    TBpp32 clear(9, 9, 9, 0);
    CBlt32::NormalDA(&info, &clear, &s, 1);
    // 150 x 128 / 255 is about 75.3, so the alpha becomes 75. The colours are the source bytes
    // themselves although gamma is on.
    EXPECT_EQ(clear.Word(), TBpp32(200, 77, 20, uint8_t(div255(150 * 128))).Word());
}

TEST(CBlt32To32, NormalLeavesTransparentPixelsAndKeepsAlpha)
{
    auto info = Request<TBpp32>(kBltNormal);
    info.opacity = 200;
    const TBpp32 src[2] = {{200, 100, 50, 255}, {200, 100, 50, 255}};
    TBpp32 dst[2] = {{1, 2, 3, 0}, {1, 2, 3, 77}};
    CBlt32::Normal(&info, dst, src, 2);
    EXPECT_EQ(dst[0].Word(), TBpp32(1, 2, 3, 0).Word());
    EXPECT_EQ(dst[1].a, 77);
    // An opaque source at opacity 200 has weight 200, so blue is (1 x 55 + 200 x 200) / 255 =
    // 40055 / 255, which gives 157.
    EXPECT_EQ(dst[1].b, uint8_t(div255(1 * 55 + 200 * 200)));
}

// With gamma the formula runs in linear light; at zero weight the pixel is left as it is (a dark
// channel of 1 would otherwise become 0 through the tables).
TEST(CBlt32To32, BlendGamma)
{
    const CBlendTable* t = BlendTable();
    const TBpp32 s(200, 30, 90, 255);
    auto info = Request<TBpp32>(kBltMul);
    info.gamma = true;
    info.opacity = 0;
    TBpp32 d(1, 1, 1, 255);
    CBlt32::Mul(&info, &d, &s, 1);
    EXPECT_EQ(d.Word(), TBpp32(1, 1, 1, 255).Word());

    info.opacity = 180;
    d = TBpp32(120, 60, 250, 255);
    // The expected value is built in three steps: both pixels go through toLinear8, the plain
    // formula runs on the linear values, and the result comes back through fromLinear8. Alpha
    // stays out of the tables in either direction, since it is coverage and not light.
    TBpp32 lin(t->toLinear8[120], t->toLinear8[60], t->toLinear8[250], 255);
    const TBpp32 slin(t->toLinear8[200], t->toLinear8[30], t->toLinear8[90], 255);
    PixelSetMul(&lin, &slin, 180);
    CBlt32::Mul(&info, &d, &s, 1);
    EXPECT_EQ(d.Word(),
              TBpp32(t->fromLinear8[lin.b], t->fromLinear8[lin.g], t->fromLinear8[lin.r], 255).Word());

    // BlendDA: partly transparent destinations through the DA formula, also in linear light.
    info.type = kBltMulDA;
    d = TBpp32(120, 60, 250, 100);
    lin = TBpp32(t->toLinear8[120], t->toLinear8[60], t->toLinear8[250], 100);
    PixelSetMulDA(&lin, &slin, 180);
    CBlt32::MulDA(&info, &d, &s, 1);
    EXPECT_EQ(d.Word(),
              TBpp32(t->fromLinear8[lin.b], t->fromLinear8[lin.g], t->fromLinear8[lin.r], lin.a).Word());
    // ...and transparent ones take the source without any table.
    d = TBpp32(5, 5, 5, 0);
    CBlt32::MulDA(&info, &d, &s, 1);
    // An opaque source at opacity 180 gives 255 x 180 / 255 = 180 as alpha, and the colour bytes
    // are those of the source.
    EXPECT_EQ(d.Word(), TBpp32(200, 30, 90, 180).Word());
}

TEST(CBlt32To32, PlainOperations)
{
    const TBpp32 src[2] = {TBpp32::FromWord(0xF0F0F0F0), TBpp32::FromWord(0x0000FFFF)};
    const TBpp32 dst0[2] = {TBpp32::FromWord(0x3C3C3C3C), TBpp32::FromWord(0x12345678)};
    struct TCase
    {
        int id;
        uint32_t w0, w1;
    };
    // And and Or work on the whole 32-bit word, alpha like any colour channel. In the first column
    // all four bytes are equal; the second has different bytes and so would show a change of byte
    // order as well.
    const TCase cases[] = {
        {kBltCopy, 0xF0F0F0F0, 0x0000FFFF},
        {kBltXor, 0xF0F0F0F0, 0x0000FFFF}, // not served: copies
        {kBltAnd, 0x30303030, 0x00005678},
        {kBltOr, 0xFCFCFCFC, 0x1234FFFF},
    };
    for (const TCase& c : cases) {
        auto info = Request<TBpp32>(c.id);
        info.opacity = 3; // not read by these
        TBpp32 dst[2] = {dst0[0], dst0[1]};
        Blt(&info, src, 0, dst, 0, 2);
        EXPECT_EQ(dst[0].Word(), c.w0) << c.id;
        EXPECT_EQ(dst[1].Word(), c.w1) << c.id;
    }
}

TEST(CBlt32To32, Erasers)
{
    // SubAlpha subtracts the scaled source alpha and stops at 0: 200 - 255 gives 0, and 100 at
    // opacity 128 takes off 50. SubAlpha_I subtracts the inverse, so 200 removes only 55 and
    // leaves 145. SubAlpha2 scales instead of subtracting: 200 x 127 / 255 rounds to 100. The
    // colour must stay 40, 50, 60 in each case, even when the alpha reaches 0.
    struct TCase
    {
        int id;
        uint8_t sa, op, da, expect;
    };
    const TCase cases[] = {
        {kBltSubAlpha, 255, 255, 200, 0},
        {kBltSubAlpha, 100, 255, 200, 100},
        {kBltSubAlpha, 100, 128, 200, uint8_t(200 - div255(100 * 128))},
        {kBltSubAlpha, 0, 255, 200, 200},
        {kBltSubAlpha_I, 0, 255, 200, 0},
        {kBltSubAlpha_I, 200, 255, 200, 145},
        {kBltSubAlpha_I, 255, 255, 200, 200},
        {kBltSubAlpha2, 255, 255, 200, 0},
        {kBltSubAlpha2, 128, 255, 200, 100},
        {kBltSubAlpha2, 0, 255, 200, 200},
    };
    for (const TCase& c : cases) {
        auto info = Request<TBpp32>(c.id);
        info.opacity = c.op;
        const TBpp32 s(1, 2, 3, c.sa);
        TBpp32 d(40, 50, 60, c.da);
        Blt(&info, &s, 0, &d, 0, 1);
        EXPECT_EQ(d.Word(), TBpp32(40, 50, 60, c.expect).Word()) << c.id << " sa " << int(c.sa);
    }
}

TEST(CBlt32To32, KeyAndColourCoverage)
{
    auto info = Request<TBpp32>(kBltKey);
    // A source pixel equal to the key is skipped. Any other is blended as PixelSet does it, at the
    // request's opacity and with the destination keeping its alpha of 100.
    info.key = TBpp32(255, 0, 255, 255);
    info.opacity = 200;
    const TBpp32 src[2] = {{255, 0, 255, 255}, {10, 20, 30, 255}};
    TBpp32 dst[2] = {{1, 2, 3, 100}, {1, 2, 3, 100}};
    CBlt32::Key(&info, dst, src, 2);
    TBpp32 e = TBpp32(1, 2, 3, 100);
    PixelSet(&e, &src[1], 200);
    EXPECT_EQ(dst[0].Word(), TBpp32(1, 2, 3, 100).Word());
    EXPECT_EQ(dst[1].Word(), e.Word());

    // A_Color paints the request colour with the source alpha as its opacity.
    auto ac = Request<TBpp32>(kBltA_Color);
    ac.color = TBpp32(0, 0, 255, 200);
    ac.opacity = 1; // not read
    // The colour bytes of 9 must not show up in the result: just the alpha of these pixels is
    // read. Coverage 128 acts as the opacity of a colour that has an alpha of its own, 200, and
    // coverage 0 leaves the pixel alone.
    const TBpp32 cover[2] = {{9, 9, 9, 128}, {9, 9, 9, 0}};
    TBpp32 row[2] = {{100, 100, 100, 50}, {100, 100, 100, 50}};
    CBlt32::A_Color(&ac, row, cover, 2);
    e = TBpp32(100, 100, 100, 50);
    PixelSetDA(&e, &ac.color, 128);
    EXPECT_EQ(row[0].Word(), e.Word());
    EXPECT_EQ(row[1].Word(), TBpp32(100, 100, 100, 50).Word());
}

TEST(CBlt32ToSingle, InkValues)
{
    const TBpp32 src[4] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 128}, {40, 90, 200, 200}};
    // Ink of the coloured pixel: its darkness, 255 minus the luma, weighted by its alpha of 200.
    // The 16-bit result is this 8-bit value times 257, so the multiplication comes after the
    // rounding.
    const uint32_t ink3 = div255((255u - ARGB2Y(src[3])) * 200);
    {
        TBpp16 d[4] = {};
        auto info = Request<TBpp16>(kBltCopy);
        CBlt32::Copy(&info, d, src, 4);
        EXPECT_EQ(d[0], 65535);
        EXPECT_EQ(d[1], 0);
        EXPECT_EQ(d[2], 128 * 257);
        EXPECT_EQ(d[3], 257 * ink3);
    }
    // before fills all four destination pixels, and expect has one entry per source pixel. Normal
    // and NormalDA mix the ink with it by coverage: for black at alpha 128 over 100 that is (255 x
    // 128 + 100 x 127) / 255, about 177.8.
    struct TCase
    {
        int id;
        uint8_t op;
        TBpp8 before;
        TBpp8 expect[4];
    };
    // The weight of the coloured pixel at opacity 100: 200 x 100 / 255 is about 78.4, so 78. It is
    // rounded here before it enters the mean in the table.
    const uint32_t a3 = div255(200 * 100);
    // The comparison keeps the unsigned subtraction from wrapping: 100 - 128 has to become 0,
    // while 200 - 128 gives 72.
    auto Sub = [](uint32_t d, uint32_t e) { return TBpp8(d > e ? d - e : 0); };
    const uint32_t v3 = 255u - ARGB2Y(src[3]);
    const TCase cases[] = {
        {kBltCopy, 255, 7, {255, 0, 128, TBpp8(ink3)}},
        {kBltCopyA, 255, 7, {255, 255, 128, 200}},
        {kBltNormal,
         255,
         100,
         {255, 0, TBpp8(div255(255 * 128 + 100 * 127)), TBpp8(div255(v3 * 200 + 100 * 55))}},
        {kBltNormalDA,
         100,
         100,
         {TBpp8(div255(255 * 100 + 100 * 155)), TBpp8(div255(100 * 155)), TBpp8(div255(255 * 50 + 100 * 205)),
          TBpp8(div255(v3 * a3 + 100 * (255 - a3)))}},
        {kBltSub, 255, 100, {0, 100, 0, Sub(100, div255(v3 * 200))}},
        {kBltSub, 255, 200, {0, 200, Sub(200, div255(255 * 128)), Sub(200, div255(v3 * 200))}},
    };
    for (const TCase& c : cases) {
        auto info = Request<TBpp8>(c.id);
        info.opacity = c.op;
        TBpp8 d[4] = {c.before, c.before, c.before, c.before};
        Blt(&info, src, 0, d, 0, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(d[i], c.expect[i]) << c.id << " pixel " << i;
    }
}

TEST(CBlt32ToSingle, BucketRegionMap)
{
    const TBpp32 ref(100, 100, 100, 255);
    // In the result 0 marks a pixel that belongs to the region and 255 one that does not. The
    // tolerance counts per channel, so the sum of the three differences is held against three
    // times its value, while the alpha difference is held against the tolerance itself: 255 - 249
    // = 6 fails at 5.
    struct TCase
    {
        int tolerance;
        TBpp32 s;
        TBpp8 expect;
    };
    const TCase cases[] = {
        {0, ref, 0},
        {1, {100, 100, 101, 255}, 255}, // below 2 only exact equality counts
        {2, {100, 100, 102, 255}, 0},   // sum of differences 2 <= 6
        {2, {100, 103, 104, 255}, 255}, // 7 > 6
        {5, {100, 100, 100, 249}, 255}, // alphas differ by more than the tolerance
        {10, {100, 100, 100, 250}, 0},  // onto white: 103 against 100 per channel, 9 <= 30
        {2, {100, 100, 100, 254}, 0},   // alphas one apart, equal composites onto white
        {2, {100, 100, 100, 200}, 255}, // alphas 55 apart
    };
    for (const TCase& c : cases) {
        auto info = Request<TBpp8>(kBltBucket);
        info.ref = ref;
        info.tolerance = c.tolerance;
        // A starting value that is neither 0 nor 255, so a kernel that writes nothing fails in
        // both kinds of case.
        TBpp8 d = 77;
        CBlt32::Bucket(&info, &d, &c.s, 1);
        EXPECT_EQ(d, c.expect) << "tolerance " << c.tolerance << " s " << std::hex << c.s.Word();
    }
    // A tolerance of 2 or more marks the reference colour itself even when it is transparent.
    auto info = Request<TBpp8>(kBltBucket);
    info.ref = TBpp32(1, 2, 3, 0);
    info.tolerance = 4;
    TBpp8 d = 77;
    CBlt32::Bucket(&info, &d, &info.ref, 1);
    EXPECT_EQ(d, 0);
}

TEST(CBlt32ToSingle, OneBitThresholds)
{
    // Alpha 127 leaves its bit; R + G + B 383 is dark, 384 light.
    const TBpp32 src[4] = {{0, 0, 0, 127}, {128, 128, 127, 128}, {128, 128, 128, 255}, {0, 0, 0, 255}};
    struct TCase
    {
        int id;
        // The four pixels start at bit 5: three land in the first byte and the last in bit 0 of
        // the second, so the row crosses a byte boundary. Normal sets bits 6 and 8 for the dark
        // pixels and clears bit 7 for the light one, which turns 0x0000 into 0x0140 and 0xFFFF
        // into 0xFF7F. Sub only clears, at the dark pixels: 0xFFFF becomes 0xFEBF.
        uint16_t before, expect; // bits 5 to 8 of a two-byte row
    };
    const TCase cases[] = {
        {kBltNormal, 0x0000, 0x0000 | (1 << 6) | (1 << 8)},
        {kBltNormal, 0xFFFF, 0xFFFF & ~(1 << 7)},
        {kBltCopy, 0xFFFF, 0xFFFF & ~(1 << 7)},
        {kBltSub, 0xFFFF, 0xFFFF & ~(1 << 6) & ~(1 << 8)},
        {kBltSub, 0x0000, 0x0000},
    };
    for (const TCase& c : cases) {
        auto info = Request<TBpp1>(c.id);
        // The 16-bit value is split with the low byte first, so that bit n of the value is pixel n
        // of the row; the check puts it together in the same way.
        TBpp1 row[2] = {TBpp1(uint8_t(c.before)), TBpp1(uint8_t(c.before >> 8))};
        Blt(&info, src, 0, row, 5, 4);
        EXPECT_EQ(row[0].v | (row[1].v << 8), c.expect) << c.id << " before " << c.before;
    }
}

// The vector road divides in float lanes; no lane may divide by zero or turn invalid, whatever the alphas
// (transparent pixels under transparent sources or at opacity 0 among partly transparent ones included).
TEST(CBlt32To32, NormalDARaisesNoFloatExceptions)
{
    CRandom rnd(7);
    for (int op : {255, 128, 0}) {
        auto info = Request<TBpp32>(kBltNormalDA);
        info.opacity = uint8_t(op);
        std::vector<TBpp32> src = SourceRow(rnd, 256), dst(256);
        // Alpha favours 0 and 255, so many blocks of eight hold transparent, opaque and partly
        // transparent pixels side by side.
        for (TBpp32& d : dst)
            d = rnd.Pixel32(rnd.Alpha());
        std::feclearexcept(FE_ALL_EXCEPT);
        CBlt32::NormalDA(&info, dst.data(), src.data(), 256);
        EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0) << "op " << op;
    }
}

// The blend-mode rows of 32-bit pixels against their formulas pixel by pixel, destinations in runs of one
// kind so that whole blocks of opaque or transparent pixels reach the block roads.
TEST(CBlt32To32, ModeRowsEqualThePixelFormulas)
{
    // The two identifiers of a mode with the pixel formulas its rows are checked against. The
    // PixelSet names are overloaded, and the pointer types here select the 32-bit versions.
    struct TMode
    {
        int keep, da;
        void (*keepPixel)(TBpp32*, const TBpp32*, uint8_t);
        void (*daPixel)(TBpp32*, const TBpp32*, uint8_t);
    };
    const TMode modes[] = {{kBltMul, kBltMulDA, PixelSetMul, PixelSetMulDA},
                           {kBltScreen, kBltScreenDA, PixelSetScreen, PixelSetScreenDA},
                           {kBltSub, kBltSubDA, PixelSetSub, PixelSetSubDA},
                           {kBltLight, kBltLightDA, PixelSetLight, PixelSetLightDA},
                           {kBltDark, kBltDarkDA, PixelSetDark, PixelSetDarkDA},
                           {kBltDiff, kBltDiffDA, PixelSetDiff, PixelSetDiffDA},
                           {kBltOverlay, kBltOverlayDA, PixelSetOverlay, PixelSetOverlayDA},
                           {kBltSoftLight, kBltSoftLightDA, PixelSetSoftLight, PixelSetSoftLightDA},
                           {kBltHslColor, kBltHslColorDA, PixelSetHslColor, PixelSetHslColorDA}};
    CRandom rnd(41);
    for (const TMode& mode : modes)
        for (int op : {255, 254, 128, 1, 0})
            for (int round = 0; round < 6; ++round) {
                const int n = 203;
                const std::vector<TBpp32> src = SourceRow(rnd, n);
                std::vector<TBpp32> pristine;
                while (int(pristine.size()) < n) {
                    const TDst kind = kDstKinds[rnd(4)];
                    for (int k = 1 + int(rnd(24)); k > 0 && int(pristine.size()) < n; --k)
                        pristine.push_back(rnd.Pixel32(DstAlpha32(rnd, kind)));
                }
                for (bool da : {false, true}) {
                    auto info = Request<TBpp32>(da ? mode.da : mode.keep);
                    info.opacity = uint8_t(op);
                    std::vector<TBpp32> row = pristine, want = pristine;
                    GetBltFunc(&info, static_cast<const TBpp32*>(nullptr))(&info, row.data(), src.data(), n);
                    for (int i = 0; i < n; ++i) {
                        const TBpp32& s = src[i];
                        if (s.a == 0) continue;
                        TBpp32& e = want[i];
                        if (!da || e.a == 255) {
                            mode.keepPixel(&e, &s, uint8_t(op));
                        } else if (e.a == 0) {
                            e = s;
                            // On 32-bit rows source alpha and opacity are both 8-bit, so a single
                            // div255 gives the new alpha: 100 at opacity 128 becomes 50.
                            e.a = uint8_t(div255(uint32_t(s.a) * uint32_t(op)));
                        } else {
                            mode.daPixel(&e, &s, uint8_t(op));
                        }
                    }
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(row[i].Word(), want[i].Word())
                            << "mode " << mode.keep << " da " << da << " op " << op << " at " << i;
                }
            }
}

// HslColor runs the colour model in float lanes on the vector road. Every source colour of a grid that
// meets the model's branches (greys, white and black, ties between the largest channels, every sextant,
// chroma above white and below black at the destination's luma) onto destinations of a coarser grid, at
// random alphas of every class, against the pixel formulas, at the plain and the vector level.
TEST(CBlt32To32, HslColorRowsEqualThePixelFormulaOnAColourGrid)
{
    std::vector<TBpp32> colours;
    // Steps of 15 give 18 values per channel, both 0 and 255 among them, so 5832 colours and the
    // six extra ones next to grey, black and white. The alpha of 255 is only a filler: each round
    // draws its own below.
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 15)
            for (int b = 0; b <= 255; b += 15)
                colours.push_back(TBpp32(uint8_t(b), uint8_t(g), uint8_t(r), 255));
    for (TBpp32 odd : {TBpp32(1, 0, 0, 255), TBpp32(254, 255, 255, 255), TBpp32(255, 254, 254, 255),
                       TBpp32(0, 1, 1, 255), TBpp32(128, 127, 128, 255), TBpp32(2, 1, 0, 255)})
        colours.push_back(odd);
    std::vector<TBpp32> targets;
    for (int r = 0; r <= 255; r += 51)
        for (int g = 0; g <= 255; g += 51)
            for (int b = 0; b <= 255; b += 51)
                targets.push_back(TBpp32(uint8_t(b), uint8_t(g), uint8_t(r), 255));
    const int n = int(colours.size());
    CRandom rnd(53);
    for (TSimdLevel level : {TSimdLevel::Plain, NSimdCpuLevel()}) {
        // The chosen level applies while this object lives, so every kernel call in the loop body
        // runs at it. On a machine without vector support both passes may use the plain level.
        CSimdLevelForTests scoped(level);
        for (int op : {255, 131}) {
            // Steps of 7 to 14 through the 216 targets start each row at a different colour, which
            // keeps the run short without fixing which targets come first.
            for (size_t t = 0; t < targets.size(); t += 7 + rnd(8)) {
                std::vector<TBpp32> src = colours, pristine(n);
                for (int i = 0; i < n; ++i) {
                    src[i].a = rnd.Alpha();
                    // The target changes every 64 pixels and wraps at the end of the list, so one
                    // row of 5838 pixels goes through 92 targets, and each block of eight meets a
                    // single destination colour with varying alphas.
                    pristine[i] = targets[(t + size_t(i) / 64) % targets.size()];
                    pristine[i].a = DstAlpha32(rnd, TDst::Mixed);
                }
                for (bool da : {false, true}) {
                    auto info = Request<TBpp32>(da ? kBltHslColorDA : kBltHslColor);
                    info.opacity = uint8_t(op);
                    std::vector<TBpp32> row = pristine, want = pristine;
                    GetBltFunc(&info, kSrc)(&info, row.data(), src.data(), n);
                    for (int i = 0; i < n; ++i) {
                        TBpp32& e = want[i];
                        if (src[i].a == 0) continue;
                        if (!da || e.a == 255) {
                            PixelSetHslColor(&e, &src[i], uint8_t(op));
                        } else if (e.a == 0) {
                            e = src[i];
                            e.a = uint8_t(div255(uint32_t(src[i].a) * uint32_t(op)));
                        } else {
                            PixelSetHslColorDA(&e, &src[i], uint8_t(op));
                        }
                    }
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(row[i].Word(), want[i].Word())
                            << "level " << int(level) << " da " << da << " op " << op << " at " << i;
                }
            }
        }
    }
}

// Soft light's vector road works both branches on words with a table gather: every pair of channel values,
// at full weight (the blended value itself) and at a partial one, against the pixel formula at the plain
// and the vector level.
TEST(CBlt32To32, SoftLightRowsEqualThePixelFormulaOnEveryChannelPair)
{
    std::vector<TBpp32> src, pristine;
    for (int d = 0; d < 256; ++d)
        for (int s = 0; s < 256; ++s) {
            // Inverting a byte or combining it with a constant by exclusive or only reorders the
            // 256 values. Green and red therefore go through all 65536 pairs just as blue does,
            // but in another order, so channels swapped by the vector code would show. With both
            // alphas at 255, the weight is set by the opacity alone.
            src.push_back(TBpp32(uint8_t(s), uint8_t(255 - s), uint8_t(s ^ 0x55), 255));
            pristine.push_back(TBpp32(uint8_t(d), uint8_t(d ^ 0xA3), uint8_t(255 - d), 255));
        }
    const int n = int(src.size());
    for (TSimdLevel level : {TSimdLevel::Plain, NSimdCpuLevel()}) {
        CSimdLevelForTests scoped(level);
        for (int op : {255, 100}) {
            auto info = Request<TBpp32>(kBltSoftLight);
            info.opacity = uint8_t(op);
            std::vector<TBpp32> row = pristine, want = pristine;
            GetBltFunc(&info, kSrc)(&info, row.data(), src.data(), n);
            for (int i = 0; i < n; ++i)
                PixelSetSoftLight(&want[i], &src[i], uint8_t(op));
            ASSERT_EQ(Words(row), Words(want)) << "level " << int(level) << " op " << op;
        }
    }
}
