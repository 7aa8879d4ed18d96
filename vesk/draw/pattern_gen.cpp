/*
 * Each pattern function builds one tile that is meant to be repeated in both directions. Start
 * sizes the tile and fills it with the background, then the motif is drawn in the foreground,
 * either straight into the image as polygons, discs and lines or as coverage in an 8-bit mask that
 * Composite colours at the end. Motifs are placed on and beyond the tile's borders, so the parts
 * cut off at one side are supplied by the copy at the other. Functions return false when a tile or
 * mask cannot be sized, and true with a single background pixel when the base unit is below 1.
 */
#include "vesk/draw/pattern_gen.h"

#include <algorithm>
#include <cmath>

#include "vesk/core/numbers.h"
#include "vesk/geometry/polygon.h"
#include "vesk/geometry/shape.h"
#include "vesk/image/tile_blit.h"
#include "vesk/raster/disc_fill.h"
#include "vesk/raster/polygon_fill.h"

namespace vesk {

namespace {

using TPoint = CVector2<double>;
using TList = std::vector<TPoint>;

constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kPi = 3.14159265358979323846;

// Sizes the tile and fills it with the background. A base unit below 1 leaves a 1 x 1 tile of
// background and nothing to draw.
bool Start(CImage32& image, int d, int w, int h, TBpp32 bg, bool& draw)
{
    // Callers check the result first and draw second: a true result with draw false means the tile
    // is already finished.
    draw = d >= 1;
    if (!draw) w = h = 1;
    w = std::max(w, 1);
    h = std::max(h, 1);
    // The size is checked as well as the result, since the drawing that follows counts on exactly
    // these dimensions.
    if (!image.Resize(w, h) || image.Width() != w || image.Height() != h) return false;
    image.Fill(bg);
    return true;
}

// Also clears a mask that is being reused, as Sippou2 does for each of its circles.
bool NewMask(CImage8& mask, int w, int h)
{
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (!mask.Resize(w, h) || mask.Width() != w || mask.Height() != h) return false;
    mask.Fill(TBpp8(0));
    return true;
}

// Anti-aliasing and oversampling from the flag, even-odd rule.
CPolygonInfo PlainFill(bool aa)
{
    return CPolygonInfo(aa);
}

// Only the oversampled fill, non-zero rule: outlines whose parts overlap fill solid.
CPolygonInfo OversampledFill(bool aa)
{
    CPolygonInfo info;
    info.osaa = aa ? 1 : 0;
    info.SetNonZero();
    return info;
}

// The fill settings are taken by value, so FillPolygon works on a copy and callers can share one
// constant set among many shapes.
void Poly(CImage32& image, CPolygonInfo info, const TList& points, TBpp32 c, uint8_t opacity = 255)
{
    FillPolygon(&info, &image, points, c, opacity);
}

void Disc(CImage32& image, double x, double y, double r, TBpp32 c, uint8_t opacity, bool aa)
{
    CCircleInfo<TBpp32> info;
    info.color = c;
    info.alpha = opacity;
    info.antiAlias = aa;
    FillCircle32(&info, &image, CCirclePos{x, y, r});
}

void Disc(CImage8& mask, double x, double y, double r, TBpp8 v, bool aa)
{
    CCircleInfo<TBpp8> info;
    info.color = v;
    info.alpha = 255;
    info.antiAlias = aa;
    FillCircle8(&info, &mask, CCirclePos{x, y, r});
}

// The mask as coverage of the foreground colour, composited over the tile with its alpha kept up to date.
void Composite(CImage32& image, const CImage8& mask, TBpp32 fg)
{
    CBltInfo<TBpp32> info(kBltNormalDA);
    info.opacity = 255;
    info.color = fg;
    NBltRows<TBltLoop::Request>(&info, &image, 0, 0, &mask, 0, 0, mask.Width(), mask.Height());
}

// The type decides how the shapes meet: multiply keeps what both masks cover, subtract cuts src
// out of dst, and add joins them.
void Combine(CImage8& dst, const CImage8& src, TBltType type)
{
    CBltInfo<TBpp8> info(type);
    info.opacity = 255;
    Blt(&info, &dst, 0, 0, &src, 0, 0, src.Width(), src.Height());
}

// The four key-fret steps D, A, B, C: D and A turn (0, -u) by 60 and 120 degrees, B and C point back.
void SayagataSteps(double u, TPoint steps[4])
{
    // With x = 0 this reduces to (u sin a, -u cos a). D is therefore about (0.866u, -0.5u), right
    // and up in the image, and A is (0.866u, 0.5u), right and down.
    auto turn = [u](double degrees) {
        const double a = Rad(degrees);
        const double x = 0, y = -u;
        return TPoint(x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a));
    };
    steps[0] = turn(60);
    steps[1] = turn(120);
    // Exact negatives, so equal numbers of D and B steps, or of A and C steps, cancel out.
    steps[2] = -steps[0];
    steps[3] = -steps[1];
}

} // namespace

void CWagara::DrawSeigaiha(CImage32& image, double x, double y, double r, TBpp32 c1, TBpp32 c2, bool aa)
{
    // Six discs are painted from the largest down, each covering the middle of the one before,
    // which leaves three rings of c1 separated by c2 and a centre of c2. In the opposite order the
    // largest disc would hide the rest.
    const double step = r / 6;
    for (int i = 6; i >= 1; --i)
        Disc(image, x, y, i == 6 ? r : i * step, (i % 2 == 0) ? c1 : c2, 255, aa);
}

void CWagara::DrawSeigaiha(CImage8& mask, double x, double y, double r, bool aa)
{
    const double step = r / 6;
    // The odd discs write 0 instead of a colour. A scale therefore also erases whatever an earlier
    // scale left beneath it, which makes the scales overlap.
    for (int i = 6; i >= 1; --i)
        Disc(mask, x, y, i == 6 ? r : i * step, (i % 2 == 0) ? TBpp8(255) : TBpp8(0), aa);
}

bool CWagara::Seigaiha(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa)
{
    bool draw = false;
    if (!Start(image, d, 2 * d, d, bg, draw)) return false;
    if (!draw) return true;
    const int h = d / 2;
    CImage8 mask;
    if (!NewMask(mask, 2 * d, d)) return false;
    // Scales are drawn from the top row down, so each lower one covers the bottom of those above;
    // the order must stay. For d = 60 the centres are (60, 30), (0, 60), (120, 60) and (60, 90)
    // with radius 60, and the last repeats the first one tile height lower.
    DrawSeigaiha(mask, d, h, d, aa);
    DrawSeigaiha(mask, 0, 2 * h, d, aa);
    DrawSeigaiha(mask, 2 * d, 2 * h, d, aa);
    DrawSeigaiha(mask, d, d + h, d, aa);
    Composite(image, mask, fg);
    return true;
}

bool CWagara::HishiSeigaiha(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa)
{
    bool draw = false;
    if (!Start(image, d, 2 * d, d, bg, draw)) return false;
    if (!draw) return true;
    const double w = d / 15;
    // k d / n in whole pixels, truncated toward zero.
    auto f = [d](int k, int n) { return double((k * d) / n); };
    CPolygonInfo info = PlainFill(aa);
    info.SetNonZero();
    CShape shape;
    auto line = [&](const TList& points) {
        shape.NLine(points, w);
        Poly(image, info, shape.vertex, fg);
    };

    // The central rhombus touches the middle of all four tile sides. Its first point is repeated
    // to close the frame.
    shape.NFrame({{f(1, 1), 0}, {f(2, 1), f(1, 2)}, {f(1, 1), f(1, 1)}, {0, f(1, 2)}, {f(1, 1), 0}}, w);
    Poly(image, info, shape.vertex, fg);

    // Two parallel strokes from each side meet below the rhombus. They start half a unit outside
    // the tile, so their ends are cut off by the border.
    line({{f(-1, 2), f(1, 2)}, {f(1, 1), f(5, 4)}});
    line({{f(-1, 2), f(3, 4)}, {f(1, 1), f(3, 2)}});
    line({{f(5, 2), f(1, 2)}, {f(1, 1), f(5, 4)}});
    line({{f(5, 2), f(3, 4)}, {f(1, 1), f(3, 2)}});

    // Three nested chevrons inside the rhombus, with peaks at 1/4, 1/2 and 3/4 of d.
    line({{f(1, 4), f(5, 8)}, {f(1, 1), f(1, 4)}, {f(7, 4), f(5, 8)}});
    line({{f(1, 2), f(3, 4)}, {f(1, 1), f(1, 2)}, {f(3, 2), f(3, 4)}});
    line({{f(3, 4), f(7, 8)}, {f(1, 1), f(3, 4)}, {f(5, 4), f(7, 8)}});

    // Strokes leaving through the upper left and upper right corners, three on each side, again
    // ending well outside the tile.
    line({{f(1, 4), f(3, 8)}, {f(-7, 4), f(-5, 8)}});
    line({{f(1, 2), f(1, 4)}, {f(-3, 2), f(-3, 4)}});
    line({{f(3, 4), f(1, 8)}, {f(-5, 4), f(-7, 8)}});
    line({{f(5, 4), f(1, 8)}, {f(13, 4), f(-7, 8)}});
    line({{f(3, 2), f(1, 4)}, {f(7, 2), f(-3, 4)}});
    line({{f(7, 4), f(3, 8)}, {f(15, 4), f(-5, 8)}});
    return true;
}

bool CWagara::Sippou(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa)
{
    bool draw = false;
    if (!Start(image, d, d, d, bg, draw)) return false;
    if (!draw) return true;
    const int r = d / 2;
    CImage8 a, b;
    if (!NewMask(a, d, d) || !NewMask(b, d, d)) return false;
    Disc(a, 0, 0, r, 255, aa);
    Disc(a, d, 0, r, 255, aa);
    Disc(a, 0, d, r, 255, aa);
    Disc(a, d, d, r, 255, aa);
    Disc(b, r, r, r, 255, aa);
    // The corner discs and the centre disc overlap in four lens shapes. Multiplying keeps just
    // those petals and clears the rest of every disc.
    Combine(a, b, kBltMul);
    Composite(image, a, fg);
    return true;
}

bool CWagara::Sippou2(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa)
{
    bool draw = false;
    if (!Start(image, d, d, d, bg, draw)) return false;
    if (!draw) return true;
    const double r = d / 2;
    // The circles are strokes 0.14 r wide: for d = 100 the radii are 53.5 and 46.5, a line of 7
    // pixels.
    const double outer = 1.07 * r;
    const double inner = 0.93 * r;
    CImage8 a, ring, hole;
    if (!NewMask(a, d, d)) return false;
    const TPoint centres[] = {{r, r}, {0, 0}, {double(d), 0}, {0, double(d)}, {double(d), double(d)}};
    for (const TPoint& c : centres) {
        if (!NewMask(ring, d, d) || !NewMask(hole, d, d)) return false;
        Disc(ring, c.x, c.y, outer, 255, aa);
        Disc(hole, c.x, c.y, inner, 255, aa);
        // Each ring is hollowed in its own mask before being added. Cutting the hole directly out
        // of the shared mask would also erase the strokes of circles already there.
        Combine(ring, hole, kBltSub);
        Combine(a, ring, kBltAdd);
    }
    Composite(image, a, fg);
    return true;
}

bool CWagara::Sangi(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa)
{
    bool draw = false;
    if (!Start(image, d, 2 * d, 2 * d, bg, draw)) return false;
    if (!draw) return true;
    CImage32 across, down;
    if (!across.Resize(d, d) || !down.Resize(d, d) || across.Width() != d || down.Width() != d) return false;
    across.Fill(bg);
    down.Fill(bg);
    const double x1 = d / 16;
    const double x2 = (15 * d) / 16;
    // Four bars per block, each d / 8 thick and d / 4 apart. For d = 64 they run from 4 to 60 and
    // cover 4 to 12, 20 to 28, 36 to 44 and 52 to 60.
    for (int k = 0; k < 4; ++k) {
        const double y1 = d / 16 + (k * d) / 4;
        const double y2 = (3 * d) / 16 + (k * d) / 4;
        Poly(across, PlainFill(aa), {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}, fg);
        // The same bars with x and y exchanged, giving the upright block.
        Poly(down, PlainFill(aa), {{y1, x1}, {y1, x2}, {y2, x2}, {y2, x1}}, fg);
    }
    // Blocks with the same direction go on opposite corners, so the direction alternates both ways
    // when tiled.
    image.Blt(0, 0, &across);
    image.Blt(d, d, &across);
    image.Blt(d, 0, &down);
    image.Blt(0, d, &down);
    return true;
}

bool CWagara::Yagasuri(CImage32& image, int a, TBpp32 fg, TBpp32 bg, bool longShaft, bool aa)
{
    // Shaft width and half height are needed for the tile size, so they come before Start. For a =
    // 50 with the short shaft, g is 10, L is 150 and the tile is 220 x 300.
    const int g = a / 5;
    const int L = longShaft ? 4 * a : 3 * a;
    bool draw = false;
    if (!Start(image, a, 4 * a + 2 * g, 2 * L, bg, draw)) return false;
    if (!draw) return true;
    const double A = a, G = g, l = L;
    const CPolygonInfo info = PlainFill(aa);
    // The left arrow column has feathers on both sides of a shaft at x = a. Its lower feather
    // blocks run to the bottom edge and continue in these two triangles at the top of the next
    // copy.
    Poly(image, info, {{0, 0}, {A, 0}, {A, A}}, fg);
    Poly(image, info, {{A + G, 0}, {2 * A + G, 0}, {A + G, A}}, fg);
    // The shaft is filled along the stretch where the feathers beside it show background, so it
    // stands out against them.
    image.Fill(a, a, g, L, fg, 255);
    Poly(image, info, {{0, l}, {A, l + A}, {A, 2 * l}, {0, 2 * l}}, fg);
    Poly(image, info, {{2 * A + G, l}, {2 * A + G, 2 * l}, {A + G, 2 * l}, {A + G, l + A}}, fg);
    Poly(image, info, {{2 * A + G, 0}, {3 * A + G, A}, {3 * A + G, l + A}, {2 * A + G, l}}, fg);
    Poly(image, info, {{4 * A + 2 * G, 0}, {4 * A + 2 * G, l}, {3 * A + 2 * G, l + A}, {3 * A + 2 * G, A}},
         fg);
    // The right column's shaft run crosses the tile border and is filled in two parts: L - a
    // pixels at the bottom and a at the top, L in total.
    image.Fill(3 * a + g, 0, g, a, fg, 255);
    image.Fill(3 * a + g, L + a, g, L - a, fg, 255);
    return true;
}

bool CWagara::Uroko(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa)
{
    // Two rows of nearly equilateral triangles: d = 100 gives a tile height of 173 and rows of 86.
    const int h = int(kSqrt3 * d);
    bool draw = false;
    if (!Start(image, d, d, h, bg, draw)) return false;
    if (!draw) return true;
    const double D = d, m = d / 2, k = h / 2, H = h;
    const CPolygonInfo info = PlainFill(aa);
    Poly(image, info, {{m, 0}, {D, k}, {0, k}}, fg);
    // The lower row is shifted by half a triangle, so its triangle is drawn as two halves that
    // join across the left and right borders.
    Poly(image, info, {{0, k}, {m, H}, {0, H}}, fg);
    Poly(image, info, {{D, k}, {D, H}, {m, H}}, fg);
    return true;
}

bool CWagara::Chidori(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa)
{
    bool draw = false;
    if (!Start(image, d, 2 * d, 2 * d, bg, draw)) return false;
    if (!draw) return true;
    const double D = d, m = d / 2;
    image.Fill(0, d, d, d, fg);
    const CPolygonInfo info = PlainFill(aa);
    // The upper left and lower right quarters each get a diagonal band and a corner triangle. The
    // lower left quarter is solid and the upper right stays background.
    Poly(image, info, {{m, 0}, {D, 0}, {0, D}, {0, m}}, fg);
    Poly(image, info, {{D, m}, {D, D}, {m, D}}, fg);
    Poly(image, info, {{D, D}, {D + m, D}, {D, D + m}}, fg);
    Poly(image, info, {{2 * D, D}, {2 * D, D + m}, {D + m, 2 * D}, {D, 2 * D}}, fg);
    return true;
}

bool CWagara::Mizutama(CImage32& image, int d, TBpp32 fg, TBpp32 bg, int density, bool aa)
{
    bool draw = false;
    if (!Start(image, d, d, d, bg, draw)) return false;
    if (!draw) return true;
    // The density is the diameter in percent of d after clamping to 5 ... 100: for d = 100,
    // density 50 gives a radius of 25. At 100 the corner dots of neighbouring tiles touch and the
    // centre dot overlaps them.
    const double r = std::clamp(density, 5, 100) / 200.0 * d;
    const double D = d;
    // Each corner shows a quarter of a dot, completed by the three neighbouring tiles.
    Disc(image, 0, 0, r, fg, 255, aa);
    Disc(image, D, 0, r, fg, 255, aa);
    Disc(image, 0, D, r, fg, 255, aa);
    Disc(image, D, D, r, fg, 255, aa);
    Disc(image, D / 2, D / 2, r, fg, 255, aa);
    return true;
}

bool CWagara::Suribitta(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa)
{
    bool draw = false;
    if (!Start(image, d, d, d, bg, draw)) return false;
    if (!draw) return true;
    const double c = d / 2;
    CShape shape;
    shape.RoundRect(c, c, 0.85 * d, 0.85 * d, 0, 0.4);
    // The half-opaque body is drawn before the disc, which then covers it at full opacity.
    Poly(image, PlainFill(aa), shape.vertex, fg, 128);
    Disc(image, c, c, 0.15 * d, fg, 255, aa);
    return true;
}

void CWagara::SetKikkou(std::vector<CVector2<double>>& list, double x, double y, double hw, double hh,
                        double w)
{
    // A closed hexagon standing on a point: upright sides at x - hw and x + hw, tips 2 hh above
    // and below the centre. It is regular when hw is sqrt(3) times hh. The list ends up holding
    // the outline of its frame of width w, replacing anything it held before.
    list = {{x - hw, y - hh}, {x, y - 2 * hh},  {x + hw, y - hh}, {x + hw, y + hh},
            {x, y + 2 * hh},  {x - hw, y + hh}, {x - hw, y - hh}};
    CShape shape;
    shape.NFrame(list, w);
    list = shape.vertex;
}

bool CWagara::Kikkou(CImage32& image, int a, TBpp32 fg, TBpp32 bg, bool aa)
{
    const int s = int(a * kSqrt3);
    // Built from the truncated s, so the width is even and the centre falls exactly on s. For a =
    // 100 the tile is 346 x 600.
    const int W = 2 * s, H = 6 * a;
    bool draw = false;
    if (!Start(image, a, W, H, bg, draw)) return false;
    if (!draw) return true;
    const double cx = W / 2, cy = H / 2;
    const int m = int(0.2 * a);
    const int t = int(s * 0.7);
    const int u = int(a * 0.7);
    const CPolygonInfo info = OversampledFill(aa);
    TList list;
    SetKikkou(list, cx, cy, s, a, 3 * m);
    Poly(image, info, list, fg);
    // Small hexagons at about 70 percent of the size go into the central cell and the cells
    // centred on the four corners, where each tile holds a quarter.
    const TPoint centres[] = {{cx, cy}, {0, 0}, {double(W), 0}, {0, double(H)}, {double(W), double(H)}};
    for (const TPoint& c : centres) {
        SetKikkou(list, c.x, c.y, t, u, m);
        Poly(image, info, list, fg);
    }
    CShape shape;
    // Runs from the upper tip to a point one unit above the tile. For a = 100 that is y = 100 to
    // -100, so the stroke crosses the border and meets the lower stroke of the tile above.
    shape.NLine({{cx, cy - 2 * a}, {cx, cy - 4 * a}}, 3 * m);
    Poly(image, info, shape.vertex, fg);
    shape.NLine({{cx, cy + 2 * a}, {cx, cy + 4 * a}}, 3 * m);
    Poly(image, info, shape.vertex, fg);
    return true;
}

bool CWagara::Ichimatsu(CImage32& image, int d, TBpp32 fg, TBpp32 bg)
{
    bool draw = false;
    if (!Start(image, d, 2 * d, 2 * d, bg, draw)) return false;
    if (!draw) return true;
    image.Fill(0, 0, d, d, fg);
    image.Fill(d, d, d, d, fg);
    return true;
}

bool CWagara::Asanoha(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa)
{
    // Truncated once from the full width, so that the tile is not one pixel short of the motif.
    const int W = int(2 * d * kSqrt3);
    const int H = 2 * d;
    bool draw = false;
    if (!Start(image, d, W, H, bg, draw)) return false;
    if (!draw) return true;
    const double t = d / 30;
    // Half of d / sqrt(3), the distance of the kite corners from the quarter lines; about 17.3 for
    // d = 60.
    const double q = d * 0.5773502691896258 * 0.5;
    const double w = W, h = H, D = d;
    const double w2 = W / 2, w4 = W / 4, w34 = (3 * W) / 4, h2 = H / 2;
    const CPolygonInfo info = OversampledFill(aa);
    CShape shape;
    auto bar = [&](double x1, double y1, double x2, double y2) {
        shape.NLine(x1, y1, t, x2, y2, t);
        Poly(image, info, shape.vertex, fg);
    };
    // Upright bars at both borders and the middle, plus the two diagonals. The upright ones are
    // longer than the tile and are cut at its lower edge.
    bar(w2, 0, w2, 3 * D);
    bar(0, 0, 0, 3 * D);
    bar(w, 0, w, 3 * D);
    bar(0, 0, w, h);
    bar(0, h, w, 0);
    // A closed frame from the tile centre out to one corner and back. The four calls below mirror
    // it into the four corners.
    auto kite = [&](TPoint b, TPoint c, TPoint e) {
        const TPoint centre(w2, h2);
        shape.NFrame({centre, b, c, e, centre}, 2 * t);
        Poly(image, info, shape.vertex, fg);
    };
    kite({w4 - q, h2}, {0, 0}, {w4 + q, 0});
    kite({w34 + q, h2}, {w, 0}, {w34 - q, 0});
    kite({w4 - q, h2}, {0, h}, {w4 + q, h});
    kite({w34 + q, h2}, {w, h}, {w34 - q, h});
    return true;
}

bool CWagara::Tatewaku(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa)
{
    const int H = int(2.5 * d);
    bool draw = false;
    if (!Start(image, d, d, H, bg, draw)) return false;
    if (!draw || H < 1) return true;
    const double D = d;
    const double half = D / 16;
    for (int i = 0; i < H; ++i) {
        // One full cosine period spans the tile height, so the last row leads into the first row
        // of the next copy. The two lines move in opposite directions: for d = 112 they cover 37
        // to 51 and 61 to 75 in row 0, and 5 to 19 and 93 to 107 halfway down.
        const double m = std::cos(2 * kPi * i / H) * D / 7;
        const double a1 = 0.25 * D + m - half, a2 = 0.25 * D + m + half;
        const double b1 = 0.75 * D - m - half, b2 = 0.75 * D - m + half;
        if (aa) {
            image.DrawXLineAA(a1, a2, i, fg, 255);
            image.DrawXLineAA(b1, b2, i, fg, 255);
        } else {
            image.DrawXLine(int(a1), int(a2), i, fg, 255);
            image.DrawXLine(int(b1), int(b2), i, fg, 255);
        }
    }
    return true;
}

bool CWagara::Hundou(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa)
{
    bool draw = false;
    if (!Start(image, d, d, d, bg, draw)) return false;
    if (!draw) return true;
    CImage8 mask;
    if (!NewMask(mask, d, d)) return false;
    const double r = 0.5 * d;
    Disc(mask, d / 2, d / 2, r, 255, aa);
    // Writing 0 bites the two opposite corner discs out of the centre disc, so these calls must
    // follow it.
    Disc(mask, 0, 0, r, 0, aa);
    Disc(mask, d, d, r, 0, aa);
    Composite(image, mask, fg);
    return true;
}

void CWagara::SayagataUnit(double u, CVector2<double> steps[4])
{
    SayagataSteps(u, steps);
}

void CWagara::GetSayagata(double u, CVector2<double>& point, int index, int k)
{
    // An unknown direction leaves the point where it is; PushSayagata then appends the same point
    // once more.
    if (index < 0 || index > 3) return;
    TPoint steps[4];
    SayagataSteps(u, steps);
    point += steps[index] * double(k);
}

void CWagara::PushSayagata(double u, std::vector<CVector2<double>>& list, CVector2<double>& point, int index,
                           int k)
{
    GetSayagata(u, point, index, k);
    list.push_back(point);
}

void CWagara::DrawSayagata(double u, CImage32& image, double x, double y, TBpp32 colour, bool aa)
{
    // The values index the array filled by SayagataSteps and must keep its order.
    enum { D = 0, A = 1, B = 2, C = 3 };
    // The outline as direction and length pairs. A and C occur 13 times each and cancel, while B
    // has 13 units against 12 of D, so the walk stops one D step short of its start and the fill
    // closes that last edge.
    static constexpr int kWalk[][2] = {{A, 7}, {B, 1}, {C, 1}, {B, 1}, {C, 1}, {D, 1}, {C, 1},
                                       {B, 7}, {A, 1}, {D, 1}, {A, 1}, {B, 1}, {A, 1}, {B, 1},
                                       {C, 7}, {D, 1}, {A, 1}, {D, 1}, {A, 1}, {B, 1}, {A, 1},
                                       {D, 7}, {C, 1}, {B, 1}, {C, 1}, {D, 1}, {C, 1}};
    TPoint steps[4];
    SayagataSteps(u, steps);
    TList list;
    TPoint p(x, y);
    list.push_back(p);
    for (const auto& step : kWalk) {
        p += steps[step[0]] * double(step[1]);
        list.push_back(p);
    }
    Poly(image, OversampledFill(aa), list, colour);
}

bool CWagara::Sayagata(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa)
{
    // The step, not d, is handed to Start as base unit, so any d below 4 yields the single
    // background pixel.
    const int u = d / 4;
    const double sin60 = std::sin(Rad(60));
    const double cos60 = std::cos(Rad(60));
    const double q = 10 * u * sin60;
    const int W = int(std::lround(q));
    // The bracket is 0.75 - 0.25, so the height is 10 u. For d = 40 the step is 10 and the tile is
    // 87 x 100.
    const int H = int(std::lround(20 * u * (sin60 * sin60 - cos60 * cos60)));
    bool draw = false;
    if (!Start(image, u, W, H, bg, draw)) return false;
    if (!draw) return true;
    const double U = u;
    // Copies of the key fret sit q apart across and 5 u apart down; those centred on or outside
    // the border supply the arms that reach into the tile.
    const TPoint places[] = {{0, 0},     {q, -5 * U}, {q, 0},    {2 * q, -5 * U},
                             {0, 5 * U}, {2 * q, 0},  {q, 5 * U}};
    for (const TPoint& p : places)
        DrawSayagata(U, image, p.x, p.y, fg, aa);
    return true;
}

bool CWagara::Tatejima(CImage32& image, int d, TBpp32 fg, TBpp32 bg)
{
    bool draw = false;
    if (!Start(image, d, d, d, bg, draw)) return false;
    if (!draw) return true;
    // For odd d the background gets the extra column: d = 5 gives 2 columns of foreground and 3 of
    // background.
    image.Fill(0, 0, d / 2, d, fg);
    return true;
}

bool CWagara::Yokojima(CImage32& image, int d, TBpp32 fg, TBpp32 bg)
{
    bool draw = false;
    if (!Start(image, d, d, d, bg, draw)) return false;
    if (!draw) return true;
    image.Fill(0, 0, d, d / 2, fg);
    return true;
}

bool CWagara::Higaki(CImage32& image, int d, TBpp32 fg, TBpp32 bg, bool aa)
{
    const int W = int(2.1 * d);
    bool draw = false;
    if (!Start(image, d, W, d, bg, draw)) return false;
    if (!draw) return true;
    const double t = d / 24;
    const double D = d, w2 = W / 2, w4 = W / 4, w34 = (3 * W) / 4, w32 = (3 * W) / 2, d2 = d / 2;
    const CPolygonInfo info = OversampledFill(aa);
    CShape shape;
    auto bar = [&](double x1, double y1, double x2, double y2) {
        shape.NLine(x1, y1, t, x2, y2, t);
        Poly(image, info, shape.vertex, fg);
    };
    // The first two bars form a V across the whole tile. The other three run past the border and
    // are cut there: for d = 100 the tile is 210 wide, and the last bar, from (105, 200) to (315,
    // 0), passes the lower right corner at (210, 100).
    bar(w2, D, double(W), 0);
    bar(w2, D, 0, 0);
    bar(w34, d2, w4, -d2);
    bar(w4, d2, -w4, (3 * d) / 2);
    bar(w2, 2 * D, w32, 0);
    return true;
}

bool Blt(CBltInfo<TBpp8>* info, CImage8* dst, int dx, int dy, const CImage8* src, int sx, int sy, int w,
         int h)
{
    // The 8-bit form that Combine uses; the result of the row loop is passed on unchanged.
    return NBltRows<TBltLoop::Request>(info, dst, dx, dy, src, sx, sy, w, h);
}

} // namespace vesk
