/*
 * Checks hue filters built on four colour models, each shifting the hue and changing two further
 * quantities. Reference versions of HSV, HLS and HLS2 are computed here, in double precision or,
 * for 32-bit HSV, in exact integer steps, and filtered pixels are compared with them. HCL has no
 * such reference and is checked by reading hue, chroma and luma back from the result. RunModel
 * gives the four models one signature, so the tests for masks, sub-rectangles, worker counts,
 * cancelling and bad input can loop over them.
 */
#include "engine/effect/hue_filter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effect_fixture.h"
#include "vesk/blend/blend_formula.h"

using namespace vesk;
using namespace vesk::test;

namespace {

enum class TModel { HSV, HLS, HLS2, HCL };

// The first value is the hue shift in degrees for every model, but the order after it differs: HSV
// takes saturation then value, HLS and HLS2 take lightness then saturation, HCL chroma then luma.
// Neutral is 1 for the first three and 0 for HCL, whose values are adjustments, so a call meant to
// change nothing has to switch its arguments for HCL.
template <class TTile>
bool RunModel(TModel model, const CFilterInfo* info, TTile* img, double a, double b, double c)
{
    switch (model) {
    case TModel::HSV:
        return FilterHSV(info, img, a, b, c);
    case TModel::HLS:
        return FilterHLS(info, img, a, b, c);
    case TModel::HLS2:
        return FilterHLS2(info, img, a, b, c);
    case TModel::HCL:
        return FilterHCL(info, img, float(a), float(b), float(c));
    }
    return false;
}

// Double-precision forms of the models, on channels of 0 to 1.
struct TRGB
{
    double r, g, b;
};

// d is the largest minus the smallest channel and must not be 0, so callers leave out greys first.
// mx must be exactly one of the three channels for the equality tests to pick the right branch.
// For (1, 0, 0.5) the first branch gives -0.5 * 60 = -30, which becomes 330.
double HueD(double r, double g, double b, double mx, double d)
{
    double h = r == mx ? (g - b) / d : g == mx ? (b - r) / d + 2.0 : (r - g) / d + 4.0;
    h *= 60.0;
    return h < 0 ? h + 360.0 : h;
}
// Corrects by a single turn, which is enough for a hue below 360 plus a shift of at most 360
// either way; 360 itself becomes 0.
double Wrap(double h)
{
    return h >= 360.0 ? h - 360.0 : h < 0.0 ? h + 360.0 : h;
}
// One channel as a function of hue: it climbs from a to b over 0 to 60 degrees, stays at b up to
// 180, falls back by 240 and rests at a. The caller offsets the hue by 120 either way, so one turn
// of correction suffices.
double HLSValueD(double a, double b, double h)
{
    if (h > 360.0) h -= 360.0;
    if (h < 0.0) h += 360.0;
    if (h < 60.0) return a + (b - a) * h / 60.0;
    if (h < 180.0) return b;
    if (h < 240.0) return a + (b - a) * (240.0 - h) / 60.0;
    return a;
}
// m1 and m2 are the smallest and largest channel of the result. Hue 0, lightness 0.5 and
// saturation 1 give m1 = 0 and m2 = 1, and the offsets 120, 0 and -120 then yield 1, 0, 0, which
// is red.
TRGB HLSColorD(double h, double l, double s)
{
    if (s == 0) return {l, l, l};
    const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s, m1 = 2 * l - m2;
    return {HLSValueD(m1, m2, h + 120), HLSValueD(m1, m2, h), HLSValueD(m1, m2, h - 120)};
}
void ToHLSD(TRGB c, double& h, double& l, double& s)
{
    const double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    l = (mx + mn) / 2;
    h = s = 0;
    // Greys stop here with hue and saturation 0. Black and white are among them, and for those a
    // divisor below would be 0.
    if (mx == mn) return;
    const double d = mx - mn;
    s = l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    h = HueD(c.r, c.g, c.b, mx, d);
}

TRGB RefHSV64(TRGB c, double hue, double sat, double val)
{
    const double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    const double s = mx == 0 ? 0 : (mx - mn) / mx, h = s != 0 ? HueD(c.r, c.g, c.b, mx, mx - mn) : 0;
    double h2 = Wrap(h + hue);
    const double s2 = std::min(1.0, s * sat), v2 = std::min(1.0, mx * val);
    if (s2 == 0) return {v2, v2, v2};
    // Adding 360 to a tiny negative hue can round to exactly 360, which would index a seventh
    // sector.
    if (h2 == 360) h2 = 0;
    const int i = int(std::floor(h2 / 60));
    // p is the lowest channel, q falls and t rises across the sector. Red turned by 120 lands in
    // sector 2 with f = 0, p = 0 and t = 0, so the table gives (0, 1, 0), green.
    const double f = h2 / 60 - i, p = v2 * (1 - s2), q = v2 * (1 - s2 * f), t = v2 * (1 - s2 * (1 - f));
    const TRGB sectors[6] = {{v2, t, p}, {q, v2, p}, {p, v2, t}, {p, q, v2}, {t, p, v2}, {v2, p, q}};
    return sectors[i];
}
TRGB RefHLS(TRGB c, double hue, double light, double sat)
{
    double h, l, s;
    ToHLSD(c, h, l, s);
    return HLSColorD(Wrap(h + hue), std::min(1.0, l * light), std::min(1.0, s * sat));
}

// The integer model of 32-bit HSV, each division truncating.
TBpp32 RefHSV32(TBpp32 c, double hue, double sat, double val)
{
    // Hue is held in tenths of a degree, saturation in thousandths and value in 0 to 255. The
    // order of multiplication and division is part of the result, because the tests demand
    // equality with no tolerance.
    const int r = c.r, g = c.g, b = c.b, mx = std::max({r, g, b}), mn = std::min({r, g, b});
    int h = 0, s = mx == 0 ? 0 : (mx - mn) * 1000 / mx;
    if (s != 0) {
        const int d = mx - mn;
        // k counts hundredths of a 60-degree sector. For (201, 150, 100) it is 100 * 50 / 101 =
        // 49, so the hue is 294 instead of about 297, and green comes back as 149.
        const int k = r == mx   ? 100 * (g - b) / d
                      : g == mx ? 200 + 100 * (b - r) / d
                                : 400 + 100 * (r - g) / d;
        h = 6 * k;
        if (h < 0) h += 3600;
    }
    h += int(hue * 10);
    h = h >= 3600 ? h - 3600 : h < 0 ? h + 3600 : h;
    s = std::min(1000, int(sat * 1000) * s / 1000);
    const int v = std::min(255, int(val * 1000) * mx / 1000);
    TBpp32 o = c;
    if (s == 0) {
        o.r = o.g = o.b = uint8_t(v);
        return o;
    }
    if (h == 3600) h = 0;
    // k is now the sector and f the position in it in thousandths, moving in steps of 10 since h /
    // 6 yields whole hundredths.
    const int k = h / 600, f = 10 * (h / 6 - 100 * k);
    const int p = (1000 - s) * v / 1000, q = (1000 - f * s / 1000) * v / 1000,
              t = (1000 - (1000 - f) * s / 1000) * v / 1000;
    const int rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    o.r = uint8_t(rgb[k][0]);
    o.g = uint8_t(rgb[k][1]);
    o.b = uint8_t(rgb[k][2]);
    return o;
}

template <class P> constexpr double kFullD = sizeof(P) == 8 ? 65535.0 : 255.0;
template <class P> TRGB Unit(const P& p)
{
    return {p.r / kFullD<P>, p.g / kFullD<P>, p.b / kFullD<P>};
}
// Truncates after clamping, so 0.5 on 8 bits becomes 127, not 128. The pixel comes in by value and
// keeps its alpha.
template <class P> P Scale(TRGB c, P p)
{
    using C = decltype(p.r);
    auto s = [](double v) { return C(std::clamp(v * kFullD<P>, 0.0, kFullD<P>)); };
    p.r = s(c.r);
    p.g = s(c.g);
    p.b = s(c.b);
    return p;
}

template <class P> P Reference(TModel model, const P& p, double a, double b, double c)
{
    if constexpr (sizeof(P) == 4)
        if (model == TModel::HSV) return RefHSV32(p, a, b, c);
    switch (model) {
    case TModel::HSV:
        return Scale(RefHSV64(Unit(p), a, b, c), p);
    case TModel::HLS:
        return Scale(RefHLS(Unit(p), a, b, c), p);
    case TModel::HLS2: {
        P o = Scale(RefHLS(Unit(p), a, 1.0, c), p);
        // HLS keeps the lightness at factor 1: lightness is the separate final step.
        const double k = std::clamp(b, 0.0, 2.0), full = kFullD<P>;
        // Factors up to 1 scale the channel towards 0, larger ones move it towards full. On 8
        // bits, 201 at 0.5 becomes 100, and 200 at 1.5 becomes 200 + trunc(55 * 0.5) = 227. The
        // input has already been cut to whole steps by Scale, so truncation happens twice.
        auto light = [&](double ch) {
            return k <= 1 ? std::trunc(ch * k) : ch + std::trunc((full - ch) * (k - 1));
        };
        o.r = decltype(o.r)(light(o.r));
        o.g = decltype(o.g)(light(o.g));
        o.b = decltype(o.b)(light(o.b));
        return o;
    }
    // HCL is not modelled here; CheckReference tests it by its properties instead.
    case TModel::HCL:
        break;
    }
    return p;
}

template <class P> int MaxDiff(const P& a, const P& b)
{
    return std::max({std::abs(int(a.r) - int(b.r)), std::abs(int(a.g) - int(b.g)),
                     std::abs(int(a.b) - int(b.b)), std::abs(int(a.a) - int(b.a))});
}

std::string Show(const TBpp32& p)
{
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
           std::to_string(p.a) + ")";
}

} // namespace

TEST(HueFilter, WorkedExamples)
{
    struct TCase
    {
        TModel model;
        TBpp32 in;
        double a, b, c;
        TBpp32 out;
    };
    auto rgb = [](int r, int g, int b) { return TBpp32(uint8_t(b), uint8_t(g), uint8_t(r), 255); };
    // Doubling the value of (200, 100, 100) caps it at 255 while the saturation stays 500
    // thousandths, so the others become 500 * 255 / 1000 = 127. The HLS2 factors 3 and -1 are
    // limited to 2 and 0 and give plain white and black.
    const TCase cases[] = {
        {TModel::HSV, rgb(255, 0, 0), 120, 1, 1, rgb(0, 255, 0)},
        {TModel::HSV, rgb(255, 0, 0), 360, 1, 1, rgb(255, 0, 0)},
        {TModel::HSV, rgb(255, 0, 0), 0, 0.5, 1, rgb(255, 127, 127)},
        {TModel::HSV, rgb(100, 50, 50), 0, 1, 2, rgb(200, 100, 100)},
        {TModel::HSV, rgb(200, 100, 100), 0, 1, 2, rgb(255, 127, 127)},
        // The integer hue holds hundredths of a sector: factor 1 is not an identity.
        {TModel::HSV, rgb(255, 254, 0), 0, 1, 1, rgb(255, 252, 0)},
        {TModel::HSV, rgb(201, 150, 100), 0, 1, 1, rgb(201, 149, 100)},
        {TModel::HSV, rgb(90, 90, 90), 77, 2, 1, rgb(90, 90, 90)},
        {TModel::HLS2, rgb(30, 200, 90), 0, 2, 1, rgb(255, 255, 255)},
        {TModel::HLS2, rgb(30, 200, 90), 0, 0, 1, rgb(0, 0, 0)},
        {TModel::HLS2, rgb(30, 200, 90), 0, 3, 1, rgb(255, 255, 255)},
        {TModel::HLS2, rgb(30, 200, 90), 0, -1, 1, rgb(0, 0, 0)},
        {TModel::HLS, rgb(128, 128, 128), 0, 2, 1, rgb(255, 255, 255)},
        {TModel::HLS, rgb(255, 0, 0), 0, 2, 1, rgb(255, 255, 255)},
        // Chroma taken away leaves the grey of the luma.
        {TModel::HCL, rgb(128, 128, 128), 0, 0, 0, rgb(128, 128, 128)},
        {TModel::HCL, rgb(128, 128, 128), 30, -0.5, 0, rgb(128, 128, 128)},
    };
    for (const TCase& k : cases) {
        CImageTile32 img(3, 1);
        Put(img, 1, 0, k.in);
        const CFilterInfo info = WholeRequest(3, 1);
        EXPECT_TRUE(RunModel(k.model, &info, &img, k.a, k.b, k.c));
        EXPECT_EQ(Show(img.PixelGet(1, 0)), Show(k.out))
            << int(k.model) << " " << Show(k.in) << " " << k.a << " " << k.b << " " << k.c;
        EXPECT_EQ(img.PixelGet(0, 0).Word(), 0u);
    }

    // A grey given chroma takes the shifted hue of "no hue", -1 + 0 = 359, and keeps its luma.
    for (const bool wide : {false, true}) {
        float h = 0, c = 0, y = 0;
        if (!wide) {
            CImageTile32 img(1, 1);
            Put(img, 0, 0, TBpp32(128, 128, 128, 255));
            const CFilterInfo info = WholeRequest(1, 1);
            ASSERT_TRUE(FilterHCL(&info, &img, 0.0f, 0.5f, 0.0f));
            RGB2HCL(img.PixelGet(0, 0), &h, &c, &y);
            EXPECT_NEAR(y, 0.3f * 128 / 255 + 0.59f * 128 / 255 + 0.11f * 128 / 255, 2.0 / 255);
            // A positive chroma adjustment closes that share of the gap to 1, so 0 + (1 - 0) * 0.5
            // = 0.5.
            EXPECT_NEAR(c, 0.5, 2.0 / 255);
        } else {
            CImageTile64 img(1, 1);
            Put(img, 0, 0, TBpp64(32896, 32896, 32896, 65535));
            const CFilterInfo info = WholeRequest(1, 1);
            ASSERT_TRUE(FilterHCL(&info, &img, 0.0f, 0.5f, 0.0f));
            RGB2HCL(img.PixelGet(0, 0), &h, &c, &y);
            EXPECT_NEAR(y, 32896.0 / 65535, 1e-4);
            EXPECT_NEAR(c, 0.5, 1e-4);
        }
        EXPECT_NEAR(h, 359.0, 0.5) << wide;
    }
}

// Every model against the formulas in double precision, on random pixels of both depths (transparent
// pixels stay as they are).
template <class TTile> void CheckReference(uint32_t seed)
{
    using P = typename TTile::P;
    struct TCase
    {
        TModel model;
        double a, b, c;
    };
    const TCase cases[] = {{TModel::HSV, 0, 1, 1},      {TModel::HSV, 123.4, 0.6, 1.7},
                           {TModel::HSV, 359, 2, 0.3},  {TModel::HLS, 45, 1.3, 0.4},
                           {TModel::HLS, 200, 0.5, 2},  {TModel::HLS2, 300, 0.4, 1.5},
                           {TModel::HLS2, 10, 1.6, 0.2}};
    TTile src(300, 140);
    FillRandom(src, seed);
    for (const TCase& k : cases) {
        TTile img(src);
        const CFilterInfo info = WholeRequest(img.width, img.height);
        ASSERT_TRUE(RunModel(k.model, &info, &img, k.a, k.b, k.c));
        // Single precision against double: one step on 8-bit channels, two on 16-bit ones.
        const int tolerance = TTile::kDepth == 64 ? 2 : 1;
        int worst = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const P p = src.PixelGet(x, y);
                const P want = p.a == 0 ? p : Reference(k.model, p, k.a, k.b, k.c);
                // The 32-bit HSV reference repeats the integer steps, so there no difference is
                // allowed.
                const int exact = TTile::kDepth == 32 && k.model == TModel::HSV ? 0 : tolerance;
                const int d = MaxDiff(img.PixelGet(x, y), want);
                worst = std::max(worst, d);
                ASSERT_LE(d, exact) << int(k.model) << " at " << x << ", " << y;
            }
        EXPECT_LE(worst, tolerance);
    }
    // HCL: the new luma is the adjusted luma, the hue the shifted hue, and chroma never grows beyond the
    // adjusted chroma.
    TTile img(src);
    const CFilterInfo info = WholeRequest(img.width, img.height);
    // Adjustments, not factors: a luma of 0.5 becomes 0.5 * 0.8 = 0.4, and a chroma of 0.5 may
    // reach 0.5 + 0.5 * 0.3 = 0.65.
    const float shift = 40.0f, cAdj = 0.3f, yAdj = -0.2f;
    ASSERT_TRUE(FilterHCL(&info, &img, shift, cAdj, yAdj));
    const float step = TTile::kDepth == 64 ? 4.0f / 65535 : 2.5f / 255;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const P p = src.PixelGet(x, y), q = img.PixelGet(x, y);
            if (p.a == 0) {
                ASSERT_TRUE(p == q);
                continue;
            }
            float h0, c0, y0, h1, c1, y1;
            RGB2HCL(p, &h0, &c0, &y0);
            RGB2HCL(q, &h1, &c1, &y1);
            ASSERT_EQ(q.a, p.a);
            ASSERT_NEAR(y1, y0 * (1 + yAdj), step) << x << ", " << y;
            ASSERT_LE(c1, c0 + (1 - c0) * cAdj + step) << x << ", " << y;
            // Hue is compared only where it means something: close to grey a single rounding step
            // swings it widely, and a grey source reports -1.
            if (c1 > 0.1f && h0 >= 0) {
                const float want = std::fmod(h0 + shift, 360.0f);
                const float dh = std::fabs(h1 - want);
                // Measured the short way round the circle, so 359 against 1 counts as 2, not 358.
                ASSERT_LT(std::min(dh, 360 - dh), 2.0f) << x << ", " << y;
            }
        }
}

TEST(HueFilter, ModelsFollowTheirFormulas)
{
    CheckReference<CImageTile32>(7);
    CheckReference<CImageTile64>(8);
}

TEST(HueFilter, MaskRectangleAndSparseTiles)
{
    // Mask 128 moves half way, mask 0 and mask pixels outside the mask image keep the pixel.
    CImageTile32 src(260, 130);
    FillRandom(src, 3);
    // The mask is narrower than the image: columns 100 to 199 have mask 0 and columns 200 to 259
    // lie outside it.
    CImageTile8 mask(200, 130);
    FillRect(mask, NRECT(0, 0, 100, 130), uint8_t(128));
    CImageTile32 img(src);
    CFilterInfo info = WholeRequest(260, 130);
    info.mask = &mask;
    ASSERT_TRUE(FilterHSV(&info, &img, 120, 0.5, 1.5));
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 260; ++x) {
            const TBpp32 p = src.PixelGet(x, y), q = img.PixelGet(x, y);
            if (x >= 100 || p.a == 0) {
                ASSERT_EQ(q.Word(), p.Word()) << x << ", " << y;
                continue;
            }
            const TBpp32 n = RefHSV32(p, 120, 0.5, 1.5);
            // Truncating mix without regard to the pixel's alpha; 200 over 100 gives (200 * 128 +
            // 100 * 127) / 255 = 150.
            auto half = [](int a, int b) { return (a * 128 + b * 127) / 255; };
            ASSERT_EQ(Show(q), Show(TBpp32(uint8_t(half(n.b, p.b)), uint8_t(half(n.g, p.g)),
                                           uint8_t(half(n.r, p.r)), p.a)))
                << x << ", " << y;
        }

    // On 64 bits a white that stays white stays full white under every mask value.
    for (const TModel model : {TModel::HSV, TModel::HLS, TModel::HLS2, TModel::HCL}) {
        CImageTile64 white(255, 1);
        CImageTile8 ramp(255, 1);
        for (int x = 0; x < 255; ++x) {
            Put(white, x, 0, TBpp64(65535, 65535, 65535, 65535));
            Put(ramp, x, 0, uint8_t(x));
        }
        CFilterInfo wi = WholeRequest(255, 1);
        wi.mask = &ramp;
        ASSERT_TRUE(
            RunModel(model, &wi, &white, 0, model == TModel::HCL ? 0 : 1, model == TModel::HCL ? 0 : 1));
        for (int x = 0; x < 255; ++x)
            ASSERT_EQ(white.PixelGet(x, 0).Word(), TBpp64(65535, 65535, 65535, 65535).Word())
                << int(model) << " " << x;
    }

    // Nothing outside a sub-rectangle changes, the margin tiles of the range included, and absent
    // transparent tiles stay absent.
    for (const TModel model : {TModel::HSV, TModel::HLS, TModel::HLS2, TModel::HCL}) {
        CImageTile64 wide(700, 300);
        FillRect(wide, NRECT(0, 0, 400, 300), TBpp64(1000, 30000, 50000, 65535));
        CImageTile64 before(wide);
        CFilterInfo sub = WholeRequest(700, 300);
        sub.rect.Set(150, 40, 100, 90);
        ASSERT_TRUE(RunModel(model, &sub, &wide, 90, 0.5, model == TModel::HCL ? 0.3 : 0.5));
        // The equality works both ways: pixels outside the rectangle must be equal and each pixel
        // inside must differ, which needs a fill colour that all four models change.
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 700; ++x)
                ASSERT_EQ(sub.rect.Inside(x, y), !(wide.PixelGet(x, y) == before.PixelGet(x, y)))
                    << int(model) << " " << x << ", " << y;
        TBpp64 u;
        EXPECT_EQ(static_cast<const CImageTile64&>(wide).GetTile(4, 1, &u), nullptr);
        // A request over the whole image takes in every absent tile, and a filter that allocated
        // one would leave a pointer here even if its pixels were zero.
        CImageTile32 empty(600, 600);
        const CFilterInfo all = WholeRequest(600, 600);
        ASSERT_TRUE(RunModel(model, &all, &empty, 90, 0.5, 0.5));
        EXPECT_FALSE(empty.SomeTileColored());
        for (int t = 0; t < empty.tileCount; ++t)
            EXPECT_EQ(empty.tiles[t], nullptr);
    }
}

TEST(HueFilter, WorkersCancelAndBadInput)
{
    CWorkerGuard guard;
    CImageTile32 src(900, 500);
    FillRandom(src, 11);
    const CFilterInfo info = WholeRequest(900, 500);
    for (const TModel model : {TModel::HSV, TModel::HLS, TModel::HLS2, TModel::HCL}) {
        CImageTile32 one(src), many(src);
        CWorkerGuard::Use(1);
        ASSERT_TRUE(RunModel(model, &info, &one, 33, 1.4, model == TModel::HCL ? -0.3 : 0.7));
        CWorkerGuard::Use(16);
        ASSERT_TRUE(RunModel(model, &info, &many, 33, 1.4, model == TModel::HCL ? -0.3 : 0.7));
        EXPECT_EQ(Diff(one, many), "") << int(model);

        // A refusal stops the hand-out: every tile is either filtered whole or untouched.
        CCallbackInfo::SetClock(&EffectFastClock);
        CFilterInfo refuse = info;
        // Returning false cancels the run, and the filter must report that by returning false
        // itself.
        refuse.callback = [](CCallbackInfo) { return false; };
        CImageTile32 cut(src);
        EXPECT_FALSE(RunModel(model, &refuse, &cut, 33, 1.4, model == TModel::HCL ? -0.3 : 0.7))
            << int(model);
        CCallbackInfo::SetClock(nullptr);
        int done = 0, untouched = 0;
        for (int r = 0; r < cut.rows; ++r)
            for (int c = 0; c < cut.cols; ++c) {
                bool same = true, filtered = true;
                for (int y = r * 128; y < std::min(500, r * 128 + 128); ++y)
                    for (int x = c * 128; x < std::min(900, c * 128 + 128); ++x) {
                        same &= cut.PixelGet(x, y) == src.PixelGet(x, y);
                        filtered &= cut.PixelGet(x, y) == one.PixelGet(x, y);
                    }
                ASSERT_TRUE(same || filtered) << c << ", " << r;
                done += filtered && !same;
                // A tile the filter would not change at all fits both descriptions and is counted
                // as neither.
                untouched += same && !filtered;
            }
        EXPECT_GT(untouched, 0) << int(model);
    }

    CImageTile32 img(src);
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    for (const TModel model : {TModel::HSV, TModel::HLS, TModel::HLS2, TModel::HCL}) {
        // One image takes all the refused calls, so the comparison at the end catches a single
        // pixel written by any of them.
        EXPECT_FALSE(RunModel(model, &info, &img, nan, 1, 1));
        EXPECT_FALSE(RunModel(model, &info, &img, 0, inf, 0));
        EXPECT_FALSE(RunModel(model, nullptr, &img, 10, 1, 0));
    }
    EXPECT_EQ(Diff(img, src), "");
}

TEST(HueFilter, FlatForms)
{
    // Unmasked: every pixel, transparent ones too, alpha kept; masked: composited at the mask's opacity,
    // so mask 0 and transparent pixels stay.
    uint32_t seed = 5;
    CImage32 flat(40, 3), masked(40, 3);
    CImage8 mask(40, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 40; ++x) {
            const TBpp32 p = RandomPixel32(seed);
            flat.PixelSet(x, y, p);
            masked.PixelSet(x, y, p);
            // Row 0 is unselected, row 1 fully selected and row 2 takes part at 100.
            mask.PixelSet(x, y, uint8_t(y == 0 ? 0 : y == 1 ? 255 : 100));
        }
    CImage32 orig(40, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 40; ++x)
            orig.PixelSet(x, y, flat.PixelGet(x, y));
    FilterHSV(&flat, nullptr, 200, 0.5, 1.2);
    FilterHSV(&masked, &mask, 200, 0.5, 1.2);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 40; ++x) {
            const TBpp32 p = orig.PixelGet(x, y), n = RefHSV32(p, 200, 0.5, 1.2);
            ASSERT_EQ(flat.PixelGet(x, y).Word(), n.Word());
            TBpp32 want = p;
            // The expected pixel comes from the library's own PixelSet, so this checks that the
            // masked form composites in the same way as that function.
            PixelSet(&want, &n, mask.PixelGet(x, y));
            ASSERT_EQ(masked.PixelGet(x, y).Word(), want.Word()) << x << ", " << y;
            if (y == 0 || p.a == 0) {
                ASSERT_EQ(masked.PixelGet(x, y).Word(), p.Word());
            }
        }
    CImage64 wide(2, 1);
    // Red with alpha 0 must still turn green, since the unmasked flat form does not skip
    // transparent pixels, and the alpha stays 0.
    wide.PixelSet(0, 0, TBpp64(0, 0, 65535, 0));
    FilterHSV(&wide, nullptr, 120, 1, 1);
    EXPECT_EQ(wide.PixelGet(0, 0).Word(), TBpp64(0, 65535, 0, 0).Word());
    CImage32 hls(1, 1);
    hls.PixelSet(0, 0, TBpp32(128, 128, 128, 255));
    FilterHLS(&hls, nullptr, 0, 2, 1);
    EXPECT_EQ(hls.PixelGet(0, 0).Word(), TBpp32(255, 255, 255, 255).Word());
}
