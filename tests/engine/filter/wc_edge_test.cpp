/*
 * Tests CWcEdge, which finds where a layer's alpha changes, keeps the strength in an 8-bit map,
 * can widen that band, and then saturates and darkens the layer's colours under it. The separate
 * steps Get, ExtendBlur8 and Apply are checked against small worked values. They then serve as the
 * reference for the rectangle road, which passes a plain buffer from EdgeRect to StoreRect and
 * ApplyRect. ApplyTile is compared with a floating-point version of the colour rule. The random
 * tests use fixed seeds and compare raw bytes at both colour depths.
 */
#include "engine/filter/wc_edge.h"

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "vesk/blend/blend_formula.h"
#include "vesk/core/simd.h"

using namespace vesk;

namespace {

const TBpp32 kOpaque(50, 120, 200, 255);

// Expected edge value of a pixel of a layer whose alpha is 0 or 255: the gradient rule on the 4 neighbours.
int Expected(const CImageTile32& img, int x, int y)
{
    // The cast to unsigned turns a negative coordinate into a huge one, so one comparison covers
    // both ends. Outside the image alpha counts as 0, which makes an opaque pixel on the image
    // border an edge.
    auto a = [&](int px, int py) {
        return unsigned(px) < unsigned(img.width) && unsigned(py) < unsigned(img.height)
                   ? img.PixelGet(px, py).a
                   : 0;
    };
    if (a(x, y) == 0) return 0;
    // The pixel's own alpha is not part of the difference. A lone opaque pixel has 0 on both
    // sides, so g is 0 and it is no edge, while a corner gives 255 + 255 and still ends at 255.
    const int g = std::abs(a(x - 1, y) - a(x + 1, y)) + std::abs(a(x, y - 1) - a(x, y + 1));
    return g == 0 ? 0 : 255;
}

// alpha is given on the 16-bit scale at both depths. The 8-bit pixel keeps its high byte, so 65535
// - 255 still becomes 255 and 65535 - 256 becomes 254.
template <class P> P RandomPixel(std::mt19937& rng, int alpha);
template <> TBpp32 RandomPixel<TBpp32>(std::mt19937& rng, int alpha)
{
    return TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(alpha >> 8));
}
template <> TBpp64 RandomPixel<TBpp64>(std::mt19937& rng, int alpha)
{
    return TBpp64(uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), uint16_t(alpha));
}

template <class TImage> void Put(TImage& img, int x, int y, typename TImage::P v)
{
    // Writes the raw pixel into the tile's row, creating the tile if it is absent. There is no
    // bounds check, so x and y must lie inside the image.
    img.AllocTile(x / 128, y / 128)->CacheMT(0, y & 127)[x & 127] = v;
}

// A 300 x 260 layer (edge tiles cut by the image) with uniform opaque and transparent tiles, blocks of
// alpha 0, full and in between (16-bit steps below one 8-bit step included) and a noisy patch.
template <class TImage> void RandomLayer(TImage& img, std::mt19937& rng)
{
    using P = typename TImage::P;
    // Gives 3 x 3 tiles, the last column 44 pixels wide and the last row 4 high.
    img.Resize(300, 260);
    img.SetTileColor(1, 0, RandomPixel<P>(rng, 65535));
    img.SetTileColor(2, 1, RandomPixel<P>(rng, 40000));
    for (int k = 0; k < 14; ++k) {
        const int x0 = int(rng() % 300), y0 = int(rng() % 260), w = 1 + int(rng() % 90),
                  h = 1 + int(rng() % 90);
        const int pick = int(rng() % 4);
        const int alpha = pick == 0   ? 0
                          : pick == 1 ? 65535
                          : pick == 2 ? 65535 - int(rng() % 300)
                                      : int(rng() % 65536);
        for (int y = y0; y < std::min(y0 + h, 260); ++y)
            for (int x = x0; x < std::min(x0 + w, 300); ++x)
                Put(img, x, y, RandomPixel<P>(rng, alpha));
    }
    // The patch crosses the tile border at x = 128, so neighbouring alphas differ sharply on both
    // sides of it.
    for (int y = 200; y < 230; ++y)
        for (int x = 100; x < 140; ++x)
            Put(img, x, y, RandomPixel<P>(rng, rng() % 3 == 0 ? 0 : int(rng() % 65536)));
}

// Whether two tile images hold the same tiles (present or uniform with the same value) with the same
// contents, beyond the image's edge included.
template <class TImage> bool SameTiles(const TImage& a, const TImage& b)
{
    if (a.cols != b.cols || a.rows != b.rows) return false;
    for (int i = 0; i < a.tileCount; ++i) {
        // A present tile filled with one colour does not match an absent tile of that colour: the
        // two roads must also agree on which tiles they create.
        if ((a.tiles[i] == nullptr) != (b.tiles[i] == nullptr)) return false;
        if (!a.tiles[i]) {
            if (std::memcmp(&a.tileColors[i], &b.tileColors[i], sizeof(typename TImage::P)) != 0)
                return false;
            continue;
        }
        for (int y = 0; y < 128; ++y)
            if (std::memcmp(a.tiles[i]->CacheMT(0, y), b.tiles[i]->CacheMT(0, y),
                            128 * sizeof(typename TImage::P)))
                return false;
    }
    return true;
}

// The rectangle road (EdgeRect, StoreRect, ApplyRect) against Get and ExtendBlur8 on a scratch map, a
// rectangle copy and Apply of the copied map, on random layers and rectangles.
template <class TImage> void ExpectRectangleRoadMatches()
{
    std::mt19937 rng(7);
    // As x, y, width, height: over the top left corner, over the bottom right, right of the image,
    // the whole image, a huge one, fully outside, exactly one tile, and a strip two wide across a
    // tile border. The huge one ends at 1 << 29, so growing it by the margin still fits an int.
    const NRECT fixedRects[] = {NRECT(-40, -30, 100, 90),
                                NRECT(250, 200, 400, 400),
                                NRECT(305, 0, 60, 100),
                                NRECT(0, 0, 300, 260),
                                NRECT(-(1 << 29), -(1 << 29), 1 << 30, 1 << 30),
                                NRECT(1000, 1000, 10, 10),
                                NRECT(128, 128, 128, 128),
                                NRECT(127, 5, 2, 250)};
    for (int round = 0; round < 24; ++round) {
        TImage img;
        RandomLayer(img, rng);
        CWcEdgeParam p;
        p.mode = int(rng() % 2);
        p.strength = round % 3 == 0 ? 255 : int(rng() % 256);
        p.width = 1 + int(rng() % 10);
        p.fade = round % 5 != 4;
        p.ignoreBorder = rng() % 2 == 0;
        // At width 1 the band is the edge pixel alone, so the widening is skipped on both roads.
        const bool spread = p.width >= 2;
        NRECT rect = round < 8 ? fixedRects[round]
                               : NRECT(int(rng() % 340) - 20, int(rng() % 300) - 20, 1 + int(rng() % 200),
                                       1 + int(rng() % 200));
        // A previous map: present tiles of noise, an absent tile and a stray uniform value.
        CImageTile8 before(300, 260);
        // Every third row and second column gets noise, and the middle tile column is left out so
        // that its tiles stay absent.
        for (int y = 0; y < 260; y += 3)
            for (int x = 0; x < 300; x += 2)
                if (x / 128 != 1) before.PixelSet(x, y, uint8_t(rng()));
        before.SetTileColor(1, 1, 9);

        // Pixels inside rect can take their value from edges outside it, and the gradient reads
        // one neighbour further. Computing on a grown rectangle keeps its cut from showing inside
        // rect: for width 4 the margin is 6, while the band reaches 3 pixels.
        NRECT grown(rect);
        grown.Extend(p.width + 2, p.width + 2);
        CImageTile8 scratch(300, 260);
        CWcEdge::Get(&img, &scratch, &grown, 16, p);
        if (spread) CWcEdge::ExtendBlur8(&scratch, p, &grown);
        CImageTile8 wantMap(before);
        wantMap.CopyRect(scratch, &rect);
        TImage wantImg(img);
        CWcEdge::Apply(&wantMap, &wantImg, p, &rect);

        std::vector<uint8_t> v;
        // EdgeRect fills v and returns the rectangle those values cover. StoreRect and ApplyRect
        // both need that same area to read v correctly.
        const NRECT area = CWcEdge::EdgeRect(&img, rect, 16, p, spread, &v);
        CImageTile8 gotMap(before);
        CWcEdge::StoreRect(&gotMap, rect, area, v.data());
        TImage gotImg(img);
        // The colours come from v, not from gotMap, so an error in StoreRect cannot hide or cause
        // one here.
        CWcEdge::ApplyRect(v.data(), area, &gotImg, p);

        const std::string what = "round " + std::to_string(round) + " width " + std::to_string(p.width);
        EXPECT_TRUE(SameTiles(gotMap, wantMap)) << what;
        EXPECT_TRUE(SameTiles(gotImg, wantImg)) << what;
    }
}

// The colour rule written plainly: HSV of the pixel, saturation raised by t / 255 x 0.25, back to RGB, then
// darkened towards black by t / 10 (t / 3 for the cloudy kind).
template <class P> P PlainColour(P p, int t, int mode)
{
    using C = decltype(p.b);
    // The largest channel value: ~C(0) is computed as an int, and the cast back to C leaves 255 or
    // 65535.
    constexpr double kN = double(C(~C(0)));
    const double r = p.r / kN, gr = p.g / kN, b = p.b / kN;
    const double mx = std::max({r, gr, b}), mn = std::min({r, gr, b});
    const double s = mx > 0.0 ? (mx - mn) / mx : 0.0;
    // Greys and black skip the hue step, where d would be 0 and the divisions below meaningless.
    // They are only darkened.
    if (s != 0.0) {
        const double d = mx - mn;
        double h;
        // On a tie red wins over green and green over blue. With red largest and blue above green
        // h comes out negative and is wrapped by 360 below.
        if (r == mx)
            h = 60.0 * (gr - b) / d;
        else if (gr == mx)
            h = 60.0 * (2.0 + (b - r) / d);
        else
            h = 60.0 * (4.0 + (r - gr) / d);
        if (h < 0.0) h += 360.0;
        if (h >= 360.0) h = 0.0;
        // For b 100, g 100, r 200 at t = 255, saturation goes from 0.5 to 0.75. Red stays 200 and
        // the other two fall to about 50.
        const double s2 = std::min(1.0, s + t / 255.0 * 0.25);
        const double v = mx;
        const int k = std::clamp(int(h / 60.0), 0, 5);
        const double f = h / 60.0 - k;
        const double pp = v * (1.0 - s2), q = v * (1.0 - s2 * f), tt = v * (1.0 - s2 * (1.0 - f));
        const double o[6][3] = {{v, tt, pp}, {q, v, pp}, {pp, v, tt}, {pp, q, v}, {tt, pp, v}, {v, pp, q}};
        // The cast drops the fraction instead of rounding, and the byte comparison in the caller
        // depends on that.
        auto ch = [&](double x) { return C(std::clamp(x * kN, 0.0, kN)); };
        p.r = ch(o[k][0]);
        p.g = ch(o[k][1]);
        p.b = ch(o[k][2]);
    }
    // Integer division: t = 255 gives 25 or 85, and t below 10 in mode 0 gives 0, so only the
    // saturation changes there.
    const int op = mode == 0 ? t / 10 : t / 3;
    if constexpr (sizeof(C) == 1) {
        const P black(0, 0, 0, 255);
        PixelSet(&p, &black, uint8_t(op));
    } else {
        const P black(0, 0, 0, 65535);
        // The 16-bit weight is the 8-bit one times 256, so 85 becomes 21760.
        if (op > 0) PixelSet(&p, &black, uint16_t(op * 256));
    }
    return p;
}

// ApplyTile against the plain rule over tiles of random colours, greys, ties of the largest channels and
// hues just below red's wrap, every edge strength.
template <class TImage> void ExpectApplyMatchesPlainColour()
{
    using P = typename TImage::P;
    using C = decltype(P{}.b);
    const int top = int(C(~C(0)));
    std::mt19937 rng(11);
    for (int batch = 0; batch < 12; ++batch) {
        TImage img(128, 128);
        CImageTile8 edge(128, 128);
        std::vector<P> in(128 * 128);
        for (int i = 0; i < 128 * 128; ++i) {
            const int a = int(rng() % (top + 1)), b = int(rng() % (top + 1)), c = int(rng() % (top + 1));
            // Random; grey; two channels equal (each pair); blue one above green, for hues just below red's
            // wrap.
            const int choice[6][3] = {{a, b, c}, {a, a, a}, {a, a, c},
                                      {a, b, a}, {a, b, b}, {a, c, std::min(c + 1, top)}};
            const int* q = choice[rng() % 6];
            in[size_t(i)] = P(C(q[0]), C(q[1]), C(q[2]), C(rng() % (top + 1)));
            Put(img, i % 128, i / 128, in[size_t(i)]);
            // Strengths run from 1 to 255 and are never 0. The 16384 pixels go through that range
            // 64 times in each batch, and the batch offset shifts which pixel gets which strength.
            edge.PixelSet(i % 128, i / 128, uint8_t(1 + (i + batch * 7) % 255));
        }
        CWcEdgeParam p;
        p.mode = batch % 2;
        p.strength = batch % 3 == 2 ? 77 : 255;
        CWcEdge::ApplyTile(edge.tiles[0], &img, 0, 0, 0, 0, 128, 128, p);
        // Mismatches are counted, so a broken rule reports one line per batch instead of
        // thousands.
        int wrong = 0;
        for (int i = 0; i < 128 * 128; ++i) {
            const int u = 1 + (i + batch * 7) % 255;
            // Full strength uses the map value as it is; otherwise it is scaled, so 77 with a map
            // value of 100 gives 30.
            const int t = p.strength == 255 ? u : int(DivideBy255(uint32_t(p.strength) * uint32_t(u)));
            const P want = PlainColour(in[size_t(i)], t, p.mode);
            wrong += std::memcmp(&want, &img.tiles[0]->CacheMT(0, i / 128)[i % 128], sizeof(P)) != 0;
        }
        EXPECT_EQ(wrong, 0) << "batch " << batch;
    }
}

} // namespace

TEST(WcEdge, ApplyMatchesThePlainColourRule)
{
    // The vector road where the processor has one, and the plain loop.
    for (const TSimdLevel level : {NSimdCpuLevel(), TSimdLevel::Plain}) {
        // The object has to be named: it lives to the end of the loop body, so both depths run
        // while it is in scope.
        const CSimdLevelForTests at(level);
        ExpectApplyMatchesPlainColour<CImageTile32>();
        ExpectApplyMatchesPlainColour<CImageTile64>();
    }
}

TEST(WcEdge, RectangleRoadMatchesScratchMapRoad)
{
    ExpectRectangleRoadMatches<CImageTile32>();
    ExpectRectangleRoadMatches<CImageTile64>();
}

TEST(WcEdge, CurveAndFalloff)
{
    int c[256];
    CWcEdge::MakeCurve(c);
    // The pinned values fit 255 x (i / 255)^2.5 with the fraction dropped: i = 128 gives 45.5,
    // stored as 45.
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[86], 16);
    EXPECT_EQ(c[87], 17);
    EXPECT_EQ(c[128], 45);
    EXPECT_EQ(c[170], 92);
    EXPECT_EQ(c[200], 138);
    EXPECT_EQ(c[255], 255);
    // Eleven entries are needed even for large widths: width 40 returns 11. Width 0 still returns
    // 1, the edge pixel itself.
    int w[11];
    CWcEdgeParam p;
    p.width = 4;
    ASSERT_EQ(CWcEdge::Falloff(p, w), 4);
    EXPECT_EQ(std::vector<int>(w, w + 4), (std::vector<int>{255, 255, 170, 85}));
    p.width = 40;
    ASSERT_EQ(CWcEdge::Falloff(p, w), 11);
    EXPECT_EQ(w[10], 42);
    // Without the fade the last entry stays at full strength instead of dropping to 42.
    p.fade = false;
    CWcEdge::Falloff(p, w);
    EXPECT_EQ(w[10], 255);
    p.width = 0;
    EXPECT_EQ(CWcEdge::Falloff(p, w), 1);
}

TEST(WcEdge, DiscRimAndReadOnlyLayer)
{
    CImageTile32 img;
    img.Resize(300, 300);
    img.SetTileColor(0, 0, kOpaque); // a uniform tile the disc does not reach... and its borders do
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if ((x - 190) * (x - 190) + (y - 180) * (y - 180) <= 60 * 60) img.PixelSet(x, y, kOpaque);
    img.PixelSet(20, 250, kOpaque); // isolated
    // Tile pointers and edit counts are saved before Get to show that it only reads the layer.
    // Creating the absent uniform tile would replace a null pointer here.
    std::vector<const CImage32*> tiles(img.tiles, img.tiles + img.tileCount);
    const std::vector<uint64_t> counts = img.editCounts;
    CImageTile8 edge;
    edge.Resize(300, 300);
    CWcEdgeParam p;
    p.mode = 0;
    CWcEdge::Get(&img, &edge, nullptr, 16, p);
    EXPECT_EQ(std::vector<const CImage32*>(img.tiles, img.tiles + img.tileCount), tiles);
    EXPECT_EQ(img.editCounts, counts);
    int rim = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            const int want = Expected(img, x, y);
            ASSERT_EQ(edge.PixelGet(x, y), want) << x << "," << y;
            rim += want != 0;
        }
    // Guards against Expected and Get agreeing on an empty map.
    EXPECT_GT(rim, 300);
    EXPECT_EQ(edge.PixelGet(20, 250), 0);
    EXPECT_EQ(edge.PixelGet(127, 60), 255); // the uniform tile's right column meets transparency
    EXPECT_EQ(edge.PixelGet(60, 60), 0);
}

TEST(WcEdge, ImageBorderFlagAndRamp)
{
    for (bool ignore : {false, true}) {
        CImageTile32 img;
        img.Resize(200, 200);
        img.Fill(kOpaque);
        CImageTile8 edge;
        edge.Resize(200, 200);
        CWcEdgeParam p;
        p.ignoreBorder = ignore;
        CWcEdge::Get(&img, &edge, nullptr, 16, p);
        // One point on the left column, the right column, the corner and the bottom row.
        for (auto [x, y] : {std::pair{0, 5}, {199, 100}, {0, 0}, {100, 199}})
            EXPECT_EQ(edge.PixelGet(x, y), ignore ? 0 : 255) << x << "," << y;
        // One pixel in, both neighbours are opaque, so the border edge is one pixel deep.
        EXPECT_EQ(edge.PixelGet(1, 5), 0);
        EXPECT_EQ(edge.PixelGet(100, 100), 0);
    }
    // A soft ramp of 85 alpha levels per pixel: g = 170 gives C[170] = 92; 40 levels (g = 80) no edge.
    for (int step : {85, 40}) {
        CImageTile32 img;
        img.Resize(8, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x)
                img.PixelSet(x, y, TBpp32(0, 0, 0, uint8_t(std::min(255, 10 + step * x))));
        CImageTile8 edge;
        edge.Resize(8, 3);
        CWcEdge::Get(&img, &edge, nullptr, 16, CWcEdgeParam());
        // Alpha at x = 0 and x = 2 is 10 and 180, a difference of 170. Row 1 has equal rows above
        // and below, so nothing is added vertically.
        EXPECT_EQ(edge.PixelGet(1, 1), step == 85 ? 92 : 0) << step;
    }
}

TEST(WcEdge, WidenBand)
{
    CImageTile8 edge;
    edge.Resize(300, 40);
    // The line sits on the first column of the second tile, so widening it to the left has to
    // write into a tile that was absent.
    for (int y = 0; y < 40; ++y)
        edge.PixelSet(128, y, 255);
    CWcEdgeParam p;
    p.width = 4;
    EXPECT_TRUE(CWcEdge::ExtendBlur8(&edge, p, nullptr));
    // Columns 124 to 132, following the falloff for width 4 by distance from 128: 255, 255, 170,
    // 85, then 0.
    const int want[] = {0, 85, 170, 255, 255, 255, 170, 85, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(edge.PixelGet(124 + i, 20), want[i]) << i;
    // Never lower than before, and not beyond the rectangle's columns.
    CImageTile8 e2;
    e2.Resize(300, 40);
    e2.PixelSet(50, 10, 200);
    e2.PixelSet(51, 10, 250);
    // The rectangle ends at column 50. The 250 at column 51 lies outside it and is still read as a
    // source, but column 51 and beyond must not be written.
    NRECT r(0, 0, 51, 40);
    CWcEdge::ExtendBlur8(&e2, p, &r);
    EXPECT_EQ(e2.PixelGet(51, 10), 250);
    EXPECT_EQ(e2.PixelGet(50, 12), 166); // 250 spread left, then 250 x 170 / 255 down
    EXPECT_EQ(e2.PixelGet(52, 12), 0);
}

TEST(WcEdge, ApplyDarkensAndSaturates)
{
    struct Case
    {
        int mode, strength;
        TBpp32 in, want;
    };
    // The inputs are grey, so only the darkening acts: 255 less 25 is 230, and less 85 is 170.
    // Strength 128 gives 128 / 10 = 12 and so 243. Mode -1 leaves the pixel as it was.
    const Case cases[] = {
        {0, 255, TBpp32(255, 255, 255, 255), TBpp32(230, 230, 230, 255)},
        {1, 255, TBpp32(255, 255, 255, 255), TBpp32(170, 170, 170, 255)},
        {0, 255, TBpp32(100, 100, 100, 128), TBpp32(90, 90, 90, 128)},
        {0, 128, TBpp32(255, 255, 255, 255), TBpp32(243, 243, 243, 255)},
        {-1, 255, TBpp32(255, 255, 255, 255), TBpp32(255, 255, 255, 255)},
    };
    for (const Case& c : cases) {
        CImageTile32 img;
        img.Resize(130, 4);
        img.Fill(c.in); // uniform tiles: the effect creates the tile under the edge
        CImageTile8 edge;
        edge.Resize(130, 4);
        // Only the second tile has an edge pixel, so the first must stay absent.
        edge.PixelSet(129, 2, 255);
        CWcEdgeParam p;
        p.mode = c.mode;
        p.strength = c.strength;
        CWcEdge::Apply(&edge, &img, p, nullptr);
        EXPECT_EQ(img.PixelGet(129, 2).Word(), c.want.Word()) << c.mode << " " << c.strength;
        // The neighbour lies in the tile the effect creates, so that tile has to start out filled
        // with the uniform colour.
        EXPECT_EQ(img.PixelGet(128, 2).Word(), c.in.Word());
        EXPECT_EQ(img.tiles[0], nullptr);
    }
    // A saturated colour gains saturation as it darkens: red stays the largest, the others drop further.
    CImageTile32 img;
    img.Resize(1, 1);
    img.PixelSet(0, 0, TBpp32(100, 100, 200, 255));
    CImageTile8 edge;
    edge.Resize(1, 1);
    edge.PixelSet(0, 0, 255);
    CWcEdgeParam p;
    p.mode = 0;
    CWcEdge::Apply(&edge, &img, p, nullptr);
    const TBpp32 o = img.PixelGet(0, 0);
    EXPECT_EQ(o.r, 180); // 200 darkened by 25 / 255
    EXPECT_LT(o.b, 50);
    EXPECT_EQ(o.b, o.g);
}

TEST(WcEdge, DeepColour)
{
    CImageTile64 img;
    img.Resize(140, 10);
    // An opaque block over columns 120 to 134 and rows 2 to 7, across the tile border. Pixel (128,
    // 2) is on its top row and (127, 4) is inside it.
    for (int y = 2; y < 8; ++y)
        for (int x = 120; x < 135; ++x)
            img.PixelSetDA(x, y, TBpp64(65535, 65535, 65535, 65535), 65535);
    CImageTile8 edge;
    edge.Resize(140, 10);
    CWcEdgeParam p;
    p.mode = 1;
    CWcEdge::Get(&img, &edge, nullptr, 16, p);
    EXPECT_EQ(edge.PixelGet(120, 4), 255);
    EXPECT_EQ(edge.PixelGet(128, 2), 255);
    EXPECT_EQ(edge.PixelGet(127, 4), 0);
    CWcEdge::Apply(&edge, &img, p, nullptr);
    const TBpp64 o = img.PixelGet(128, 2);
    EXPECT_EQ(o.a, 65535);
    EXPECT_EQ(o.r, o.b);
    // Full edge in mode 1 gives 85, or 21760 on the 16-bit scale, leaving 43775. One level of
    // rounding is allowed.
    EXPECT_NEAR(o.r, 65535 - 85 * 256, 1);
    EXPECT_EQ(img.PixelGet(127, 4).r, 65535);
}
