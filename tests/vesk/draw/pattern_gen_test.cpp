#include "vesk/draw/pattern_gen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace vesk;

namespace {

const TBpp32 kInk(0, 0, 0, 255);
const TBpp32 kClear{};

using TDraw = std::function<bool(CImage32&, int d, TBpp32 fg, TBpp32 bg, bool aa)>;

struct TKind
{
    const char* name;
    TDraw draw;
};

// Every pattern, with the extra arguments the pattern dialog gives it.
const std::vector<TKind>& Kinds()
{
    static const std::vector<TKind> kinds = {
        {"Seigaiha", CWagara::Seigaiha},
        {"HishiSeigaiha", CWagara::HishiSeigaiha},
        {"Sippou", CWagara::Sippou},
        {"Sippou2", CWagara::Sippou2},
        {"Sangi", CWagara::Sangi},
        {"Yagasuri", [](CImage32& im, int d, TBpp32 f, TBpp32 b,
                        bool aa) { return CWagara::Yagasuri(im, d, f, b, false, aa); }},
        {"YagasuriLong", [](CImage32& im, int d, TBpp32 f, TBpp32 b,
                            bool aa) { return CWagara::Yagasuri(im, d, f, b, true, aa); }},
        {"Uroko", CWagara::Uroko},
        {"Chidori", CWagara::Chidori},
        {"Mizutama", [](CImage32& im, int d, TBpp32 f, TBpp32 b,
                        bool aa) { return CWagara::Mizutama(im, d, f, b, 30, aa); }},
        {"Suribitta", CWagara::Suribitta},
        {"Kikkou", CWagara::Kikkou},
        {"Ichimatsu",
         [](CImage32& im, int d, TBpp32 f, TBpp32 b, bool) { return CWagara::Ichimatsu(im, d, f, b); }},
        {"Asanoha", CWagara::Asanoha},
        {"Tatewaku", CWagara::Tatewaku},
        {"Hundou", CWagara::Hundou},
        {"Sayagata", CWagara::Sayagata},
        {"Tatejima",
         [](CImage32& im, int d, TBpp32 f, TBpp32 b, bool) { return CWagara::Tatejima(im, d, f, b); }},
        {"Yokojima",
         [](CImage32& im, int d, TBpp32 f, TBpp32 b, bool) { return CWagara::Yokojima(im, d, f, b); }},
        {"Higaki", CWagara::Higaki},
    };
    return kinds;
}

const TKind& Kind(const std::string& name)
{
    for (const TKind& k : Kinds())
        if (name == k.name) return k;
    ADD_FAILURE() << "no pattern " << name;
    return Kinds().front();
}

// Jumps between neighbouring columns (rows) that the gradient around them does not explain, summed over
// the column (row) and taken on the alpha of an ink-on-clear tile; entry i is the step from i to i + 1,
// wrapping around, so the last entry is the seam between two tiles laid edge to edge. Inside a motif drawn
// with anti-aliasing such jumps only occur where an edge runs along the pixel grid; a shape that is cut off
// at a tile edge instead of continuing on the opposite one jumps along its whole width.
std::vector<long> Jumps(const CImage32& im, bool across)
{
    const int n = across ? im.Width() : im.Height();
    const int m = across ? im.Height() : im.Width();
    auto at = [&](int i, int k) {
        i = ((i % n) + n) % n;
        return int(across ? im.PixelGet(i, k).a : im.PixelGet(k, i).a);
    };
    std::vector<long> out(size_t(n), 0);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < m; ++k) {
            const int step = std::abs(at(i, k) - at(i + 1, k));
            const int around =
                std::max(std::abs(at(i - 1, k) - at(i, k)), std::abs(at(i + 1, k) - at(i + 2, k)));
            out[size_t(i)] += std::max(0, step - around);
        }
    return out;
}

} // namespace

TEST(CWagara, TileSizes)
{
    struct TCase
    {
        const char* kind;
        int d;
        int w, h;
    };
    const TCase cases[] = {
        {"Seigaiha", 61, 122, 61},      {"HishiSeigaiha", 40, 80, 40}, {"Sippou", 61, 61, 61},
        {"Sippou2", 40, 40, 40},        {"Sangi", 40, 80, 80},         {"Yagasuri", 61, 268, 366},
        {"YagasuriLong", 61, 268, 488}, {"Uroko", 100, 100, 173},      {"Chidori", 40, 80, 80},
        {"Mizutama", 40, 40, 40},       {"Suribitta", 40, 40, 40},     {"Kikkou", 61, 210, 366},
        {"Ichimatsu", 40, 80, 80},      {"Asanoha", 61, 211, 122},     {"Tatewaku", 41, 41, 102},
        {"Hundou", 40, 40, 40},         {"Sayagata", 100, 217, 250},   {"Tatejima", 40, 40, 40},
        {"Yokojima", 40, 40, 40},       {"Higaki", 40, 84, 40},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        CImage32 im;
        ASSERT_TRUE(Kind(c.kind).draw(im, c.d, kInk, kClear, true));
        EXPECT_EQ(im.Width(), c.w);
        EXPECT_EQ(im.Height(), c.h);
    }
}

// Laid edge to edge, the step from the last column (row) of one tile to the first of the next is no
// harder than the steps the motif makes inside the tile; a motif cut off at an edge, or continued at the
// wrong place on the opposite edge, shows there as a step larger than any inside. Higaki has no caller
// and a width that does not follow its motif, so it is left out. Seigaiha and Hundou place their motif at
// the truncated half size, half a pixel or a pixel off the middle for an odd size, so they are checked at
// even sizes only.
TEST(CWagara, TilesRepeatWithoutSeams)
{
    for (const TKind& k : Kinds()) {
        const std::string name = k.name;
        if (name == "Higaki") continue;
        for (int d : {64, 61}) {
            if ((name == "Seigaiha" || name == "Hundou") && d % 2 != 0) continue;
            for (bool aa : {true, false}) {
                SCOPED_TRACE(std::string(k.name) + " d=" + std::to_string(d) + (aa ? " aa" : ""));
                CImage32 im;
                ASSERT_TRUE(k.draw(im, d, kInk, kClear, aa));
                for (bool across : {true, false}) {
                    const std::vector<long> s = Jumps(im, across);
                    const long seam = s.back();
                    const long inside = *std::max_element(s.begin(), s.end() - 1);
                    // Rounding where edges meet the grid: a few levels either way.
                    EXPECT_LE(seam, inside + inside / 50 + 16) << (across ? "left/right" : "top/bottom");
                }
                long ink = 0;
                for (int y = 0; y < im.Height(); ++y)
                    for (int x = 0; x < im.Width(); ++x)
                        ink += im.PixelGet(x, y).a;
                EXPECT_GT(ink, 0);
                EXPECT_LT(ink, 255L * im.Width() * im.Height());
            }
        }
    }
}

// Motifs that are symmetric keep their symmetry in the tile; a piece that is missing or misplaced where the
// motif crosses one edge breaks it. Anti-aliased discs are not sampled symmetrically, so a pixel may differ
// by part of its coverage and the whole by a few percent.
TEST(CWagara, MotifsKeepTheirSymmetry)
{
    enum { kMirrorX = 1, kMirrorY = 2, kTurn = 4 };
    const struct
    {
        const char* kind;
        int symmetry;
    } cases[] = {
        {"Seigaiha", kMirrorX},
        {"HishiSeigaiha", kMirrorX},
        {"Sippou", kMirrorX | kMirrorY | kTurn},
        {"Sippou2", kMirrorX | kMirrorY | kTurn},
        {"Sangi", kTurn},
        {"Uroko", kMirrorX},
        {"Mizutama", kMirrorX | kMirrorY | kTurn},
        {"Suribitta", kMirrorX | kMirrorY | kTurn},
        {"Kikkou", kMirrorX | kMirrorY | kTurn},
        {"Ichimatsu", kTurn},
        {"Asanoha", kMirrorY},
        {"Tatewaku", kMirrorX},
        {"Hundou", kTurn},
    };
    for (const auto& c : cases) {
        CImage32 im;
        ASSERT_TRUE(Kind(c.kind).draw(im, 64, kInk, kClear, true));
        const int w = im.Width(), h = im.Height();
        for (int sym : {kMirrorX, kMirrorY, kTurn}) {
            if (!(c.symmetry & sym)) continue;
            SCOPED_TRACE(std::string(c.kind) + " symmetry " + std::to_string(sym));
            long sum = 0;
            int worst = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int mx = (sym & (kMirrorX | kTurn)) ? w - 1 - x : x;
                    const int my = (sym & (kMirrorY | kTurn)) ? h - 1 - y : y;
                    const int diff = std::abs(im.PixelGet(x, y).a - im.PixelGet(mx, my).a);
                    sum += diff;
                    worst = std::max(worst, diff);
                }
            EXPECT_LT(worst, 160);
            EXPECT_LE(sum, 255L * w * h * 3 / 100);
        }
    }
}

TEST(CWagara, SizeBelowOneGivesOnePixelOfBackground)
{
    const TBpp32 bg(10, 20, 30, 255);
    for (const TKind& k : Kinds()) {
        for (int d : {0, -5}) {
            SCOPED_TRACE(std::string(k.name) + " d=" + std::to_string(d));
            CImage32 im(7, 7);
            ASSERT_TRUE(k.draw(im, d, kInk, bg, true));
            ASSERT_EQ(im.Width(), 1);
            ASSERT_EQ(im.Height(), 1);
            EXPECT_EQ(im.PixelGet(0, 0), bg);
        }
    }
}

// On a clear background the pixels no shape reaches stay 0; mask-built patterns put the foreground colour
// on, with the mask value as its alpha.
TEST(CWagara, ClearBackgroundTakesForegroundWithMaskAlpha)
{
    const TBpp32 red(0, 0, 255, 255);
    CImage32 im;
    ASSERT_TRUE(CWagara::Hundou(im, 40, red, kClear, true));
    EXPECT_EQ(im.PixelGet(2, 2), kClear);  // cut out by the corner disc of 0
    EXPECT_EQ(im.PixelGet(20, 20), red);   // inside the disc, away from both cuts
    EXPECT_EQ(im.PixelGet(37, 2), kClear); // outside the disc of 255
    bool partial = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const TBpp32 p = im.PixelGet(x, y);
            if (p.a == 0) {
                EXPECT_EQ(p, kClear);
                continue;
            }
            EXPECT_EQ(p.r, 255);
            EXPECT_EQ(p.g, 0);
            EXPECT_EQ(p.b, 0);
            partial |= p.a < 255;
        }
    EXPECT_TRUE(partial);
}

TEST(CWagara, MizutamaClampsDensity)
{
    auto draw = [](int density) {
        CImage32 im;
        CWagara::Mizutama(im, 80, kInk, kClear, density, false);
        return im;
    };
    const CImage32 low = draw(0), five = draw(5), high = draw(150), hundred = draw(100);
    EXPECT_TRUE(low.IsSame(&five));
    EXPECT_TRUE(high.IsSame(&hundred));
    // Density 5 of d = 80: dots of radius 2 around (40, 40).
    EXPECT_EQ(low.PixelGet(41, 40).a, 255);
    EXPECT_EQ(low.PixelGet(43, 40).a, 0);
    EXPECT_FALSE(low.IsSame(&high));
}

TEST(CWagara, TatewakuWithoutAntiAliasingTruncatesSpanEnds)
{
    CImage32 im;
    ASSERT_TRUE(CWagara::Tatewaku(im, 100, kInk, kClear, false));
    // Row 0: the left band runs from 33.04 to 45.54 and the right one from 54.46 to 66.96.
    for (int x = 0; x < 100; ++x) {
        const bool inked = (x >= 33 && x <= 45) || (x >= 54 && x <= 66);
        EXPECT_EQ(im.PixelGet(x, 0).a, inked ? 255 : 0) << x;
    }
}

TEST(CWagara, SippouKeepsOnlyThePetals)
{
    CImage32 im;
    ASSERT_TRUE(CWagara::Sippou(im, 61, kInk, kClear, false));
    // Corners lie in one disc only, the centre in the middle disc only: both are cleared by the product.
    EXPECT_EQ(im.PixelGet(0, 0).a, 0);
    EXPECT_EQ(im.PixelGet(30, 30).a, 0);
    // Half-way between the centre and a corner both discs cover.
    EXPECT_EQ(im.PixelGet(15, 15).a, 255);
    EXPECT_EQ(im.PixelGet(45, 45).a, 255);
}

TEST(CWagaraBlt, CombinesMasksAndReportsOverlap)
{
    struct TCase
    {
        TBltType type;
        TBpp8 dst, src, want;
    };
    const TCase cases[] = {
        {kBltAdd, 200, 100, 255}, {kBltAdd, 20, 30, 50},  {kBltSub, 200, 50, 150},
        {kBltSub, 50, 200, 0},    {kBltMul, 255, 77, 77}, {kBltMul, 128, 128, 64},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.type));
        CImage8 dst(4, 3), src(2, 2);
        dst.Fill(c.dst);
        src.Fill(c.src);
        CBltInfo<TBpp8> info(c.type);
        ASSERT_TRUE(Blt(&info, &dst, 1, 1, &src, 0, 0, 2, 2));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool hit = x >= 1 && x <= 2 && y >= 1;
                EXPECT_EQ(dst.PixelGet(x, y), hit ? c.want : c.dst) << x << "," << y;
            }
        // Two columns wider than written, one row per composited row.
        EXPECT_EQ(info.dirty.x, 1);
        EXPECT_EQ(info.dirty.y, 1);
        EXPECT_EQ(info.dirty.width, 4);
        EXPECT_EQ(info.dirty.height, 2);
    }
}

TEST(CWagaraBlt, RefusesWhatIsOutsideOrItself)
{
    CImage8 dst(4, 4), src(4, 4);
    dst.Fill(TBpp8(9));
    src.Fill(TBpp8(1));
    CBltInfo<TBpp8> info(kBltAdd);
    EXPECT_FALSE(Blt(&info, &dst, 4, 0, &src, 0, 0, 4, 4));
    EXPECT_FALSE(Blt(&info, &dst, -4, 0, &src, 0, 0, 4, 4));
    EXPECT_FALSE(Blt(&info, &dst, 0, 0, &src, 0, 0, 0, 4));
    EXPECT_FALSE(Blt(&info, nullptr, 0, 0, &src, 0, 0, 4, 4));
    EXPECT_EQ(dst.PixelGet(0, 0), 9);
    EXPECT_TRUE(info.dirty.IsNull());
#ifdef NDEBUG
    EXPECT_FALSE(Blt(&info, &dst, 0, 0, &dst, 0, 0, 4, 4));
    EXPECT_EQ(dst.PixelGet(0, 0), 9);
#endif
    // Clipped at the far edge: only the part inside is written.
    EXPECT_TRUE(Blt(&info, &dst, 3, 3, &src, 0, 0, 4, 4));
    EXPECT_EQ(dst.PixelGet(3, 3), 10);
    EXPECT_EQ(dst.PixelGet(2, 3), 9);
}
