/*
 * Paints colour swatches and runs a picker with two colour slots, one of them active, laid out as
 * a square with a hue bar or as a hue ring around a square or a triangle. OnResize has to come
 * first, because it sizes the images and areas that the rest works on. A press sets the drag flags
 * and passes on to OnMouseMove, which stores a position for the active slot, redraws through
 * RefreshView and reads the colour back with GetColorBuffer. OnSpoit goes the other way and
 * searches the gradients for the pixel closest to a given colour. Markers are painted on view
 * copies, so picks read plain gradient pixels.
 */
#include "engine/widget/color_palette.h"

#include <cmath>
#include <vector>

#include "vesk/color/color_convert.h"
#include "vesk/core/numbers.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/polygon.h"
#include "vesk/geometry/shape.h"
#include "vesk/image/image32.h"
#include "vesk/raster/disc_fill.h"
#include "vesk/raster/line_draw.h"
#include "vesk/raster/polygon_fill.h"

namespace vesk {

namespace {

constexpr TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFF);
constexpr TBpp32 kCheckerGrey = TBpp32::FromWord(0xFFE0E0E0);
constexpr TBpp32 kCheckerFrame = TBpp32::FromWord(0xFF808080);
constexpr TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);
constexpr TBpp32 kBlack = TBpp32::FromWord(0xFF000000);

} // namespace

void CColorPalette::DrawChecker(CImage32* image, int margin, bool red, double scale)
{
    if (!image) return;
    const int e = LineWidth(scale);
    // The 64-bit arithmetic keeps a large margin from overflowing. A margin that eats up the image
    // gives zero or less, and then only the red frame can be drawn.
    const int64_t w = int64_t(image->Width()) - 2 * int64_t(margin);
    const int64_t h = int64_t(image->Height()) - 2 * int64_t(margin);
    if (w > 0 && h > 0) {
        // One period holds two cells.
        image->FillChecker(margin, margin, int(w), int(h), kWhite, kCheckerGrey, 16 * e, margin, margin);
        DrawRectFrame(image, margin, margin, int(w), int(h), kCheckerFrame, 255, e);
    }
    // This frame goes round the whole image, outside the margin, and at twice the line width of
    // the grey one.
    if (red) DrawRectFrame(image, 0, 0, image->Width(), image->Height(), kRed, 255, 2 * e);
}

void CColorPalette::DrawColor(CImage32* image, TBpp32 colour, double scale)
{
    if (!image) return;
    image->Fill(colour);
    // Alpha 128 blends the black about half with the fill, so the edge is a darker shade of the
    // swatch's own colour.
    DrawRectFrame(image, 0, 0, image->Width(), image->Height(), kBlack, 128, LineWidth(scale));
}

void DrawBorder(CImage32* image, int x, int y, int w, int h, TBpp32 colour, uint8_t alpha, int n)
{
    DrawRectFrame(image, x, y, w, h, colour, alpha, n);
}

} // namespace vesk

// The picker.

namespace vesk {

namespace {

constexpr TBpp32 kPickBlack = TBpp32::FromWord(0xFF000000);
constexpr TBpp32 kPickWhite = TBpp32::FromWord(0xFFFFFFFF);

double TriArea(const CVector2<double>& a, const CVector2<double>& b, const CVector2<double>& c)
{
    return CPoints::Area(a, b, c);
}

double Dist(const CVector2<double>& a, double x, double y)
{
    return std::sqrt((a.x - x) * (a.x - x) + (a.y - y) * (a.y - y));
}

} // namespace

// Full-saturation colour of a hue in degrees. Within each 60 degree sector one channel is full,
// one is zero and one ramps with f; 90 gives sector 1 with f = 0.5, so red 127, green 255, blue 0.
TBpp32 CColorPalette::HueColor(double h)
{
    // The inner fmod can leave a negative remainder, so 360 is added and the sum reduced once
    // more: -30 becomes 330, and 360 becomes 0.
    if (h >= 360 || h < 0) h = std::fmod(std::fmod(h, 360) + 360, 360);
    const double f = h / 60 - std::floor(h / 60);
    double r = 0, g = 0, b = 0;
    switch (int(std::floor(h / 60))) {
    case 0:
        r = 1, g = f, b = 0;
        break;
    case 1:
        r = 1 - f, g = 1, b = 0;
        break;
    case 2:
        r = 0, g = 1, b = f;
        break;
    case 3:
        r = 0, g = 1 - f, b = 1;
        break;
    case 4:
        r = f, g = 0, b = 1;
        break;
    default:
        r = 1, g = 0, b = 1 - f;
        break;
    }
    return TBpp32::FromWord(0xFF000000u | uint32_t(int(r * 255)) << 16 | uint32_t(int(g * 255)) << 8 |
                            uint32_t(int(b * 255)));
}

// Puts both slots at their starting places. In the square, slot 0 starts in the bottom row, which
// DrawGrad makes black, and slot 1 at the top left, which is white. The bottom row depends on the
// height of gradView, so this gives the right row only once that image has its size. The stored
// colours are not changed.
void CColorPalette::ResetPositions()
{
    active = 0;
    hueRow = {0, 0};
    squareX = {0, 0};
    squareY = {std::max(0, gradView.Height() - 1), 0};
    triX = {0, 0};
    triY = {0, 0};
    hueAngle = {0, 0};
}

void CColorPalette::InitColor()
{
    ResetPositions();
    RefreshView(true);
}

void CColorPalette::Initialize()
{
    squareDrag = hueDrag = false;
    InitColor();
}

void CColorPalette::SwapColor()
{
    active ^= 1;
    RefreshView(true);
}

// Unlike SwapColor this does not redraw: the views go on showing the previous slot until the next
// RefreshView. Returns the slot that is now active.
int CColorPalette::SwapForeBG()
{
    active ^= 1;
    return active;
}

double CColorPalette::PosToCircleRad(int x, int y) const
{
    return Atan3(y - ringMask.Height() / 2, x - ringMask.Width() / 2);
}

// Takes an offset from the ring's centre, not a view position as PosToCircleRad does.
TBpp32 CColorPalette::PosToCircleHue(int x, int y) const
{
    return HueColor(Atan3(y, x) * 360 / (2 * M_PI));
}

// Goes through the whole-pixel offset on the ring's outer radius instead of using the angle
// directly, so the hue comes in the same pixel steps as the ring that OnResize paints. With R =
// 100 an angle of 0.005 lands on offset (99, 0) and gives hue 0.
TBpp32 CColorPalette::HueRadToHue(double angle) const
{
    const int R = ringMask.Width() / 2;
    return PosToCircleHue(int(R * std::cos(angle)), int(R * std::sin(angle)));
}

// Corner 0 carries the pure hue, corner 1 black and corner 2 white; DrawGradTri, GetColorBuffer
// and the stored weights rely on this order. The corners lie 120 degrees apart, and corner 0
// points along the slot's hue angle unless the triangle is fixed.
CColorPalette::TTriangle CColorPalette::GetTriangle(int slot) const
{
    const double cx = ringMask.Width() * 0.5, cy = ringMask.Height() * 0.5;
    const int outside = CircleOutsideR() - CHW();
    const double r = outside < 2 ? -1 : outside - 2;
    const double local[3][2] = {{r, 0},
                                {r * -0.49999999999999983, r * 0.8660254037844387},
                                {r * -0.5000000000000004, r * -0.8660254037844384}};
    const double a = fixTriangle ? 0 : hueAngle[size_t(slot & 1)];
    const double c = std::cos(a), s = std::sin(a);
    TTriangle t;
    for (int k = 0; k < 3; ++k) {
        double x = local[k][0], y = local[k][1];
        if (!fixTriangle) {
            const double rx = x * c - y * s, ry = x * s + y * c;
            x = rx;
            y = ry;
        }
        // The offset is rounded before the centre is added, so with an odd ring size the corners
        // lie on half pixels.
        t[size_t(k)] = CVector2<double>(std::round(x) + cx, std::round(y) + cy);
    }
    return t;
}

// Tests the colours left by the last DrawGradTri, which stay clear outside the triangle. The
// answer therefore belongs to the triangle last drawn, not to a hue angle changed since.
bool CColorPalette::InsideTriangle(int x, int y) const
{
    return triColors.Inside(x, y) && triColors.PixelGet(x, y).a != 0;
}

// Each weight is the area of the triangle that p forms with the other two corners, divided by the
// whole area; at t[0] the weights are 1, 0, 0. False, with out untouched, when there is no
// positive area to divide by.
bool CColorPalette::TriangleWeight(const TTriangle& t, const CVector2<double>& p, double out[3])
{
    const double A = TriArea(t[0], t[1], t[2]);
    if (!(A > 0)) return false;
    out[0] = TriArea(t[1], t[2], p) / A;
    out[1] = TriArea(t[2], t[0], p) / A;
    out[2] = TriArea(t[0], t[1], p) / A;
    return true;
}

// Remembers where the marker sits relative to the corners, so that OnMouseMove can carry it along
// when a hue drag turns the triangle.
void CColorPalette::StoreTriangleWeight()
{
    double w[3];
    // A view too small for a triangle keeps the weights it had.
    if (TriangleWeight(GetTriangle(active), CVector2<double>(triX[size_t(active)], triY[size_t(active)]), w))
        triWeight = {w[0], w[1], w[2]};
}

// Lets a drag slide along the border: a point outside the triangle moves to the nearest
// perpendicular foot on an edge that accepts it.
bool CColorPalette::ForceTriangle(int& x, int& y) const
{
    if (InsideTriangle(x, y)) return true;
    const TTriangle t = GetTriangle(active);
    const CVector2<double> p(x, y);
    CVector2<double> best(0, 0);
    double bestDistance = 0;
    bool found = false;
    for (int k = 0; k < 3; ++k) {
        const CLine edge(&t[size_t(k)], &t[size_t((k + 1) % 3)]);
        if (!edge.Between(&p)) continue;
        CVector2<double> foot;
        const double d = edge.VerticalDistance(&p, &foot);
        if (!found || d < bestDistance) {
            best = foot;
            bestDistance = d;
            found = true;
        }
    }
    // The pull reaches half an edge length: with corners 100 from the centre an edge is about 173
    // long, so the limit is about 87. Beyond it x and y stay as they were and the result is false.
    const double half = Dist(t[0], t[1].x, t[1].y) / 2;
    if (Dist(best, x, y) < half) {
        x = int(best.x);
        y = int(best.y);
        return true;
    }
    return false;
}

// Builds the square from its two side columns: white to black on the left, hue to black on the
// right. The columns must be finished before the last loop, which reads both ends of each row and
// mixes the pixels between them.
void CColorPalette::DrawGrad(TBpp32 hue, CImage32& image) const
{
    const int w = image.Width(), h = image.Height();
    if (w < 1 || h < 1) return;
    image.Fill(kPickWhite);
    hue.a = 255;
    image.PixelSetNC(w - 1, 0, hue);
    for (int i = 1; i < h; ++i) {
        // The loop starts at 1, so it runs only for h of 2 or more and h - 1 is never zero. With h
        // = 101, row 50 gets opacity 127.
        const uint8_t o = uint8_t(int(double(i) / (h - 1) * 255));
        image.PixelSetNC(0, i, kPickWhite);
        image.PixelSet(0, i, kPickBlack, o);
        image.PixelSetNC(w - 1, i, hue);
        image.PixelSet(w - 1, i, kPickBlack, o);
    }
    for (int j = 0; j < w; ++j)
        image.PixelSetNC(j, h - 1, kPickBlack);
    image.PixelSetNC(0, 0, kPickWhite);
    if (w >= 3)
        for (int i = 0; i < h; ++i) {
            const TBpp32 left = image.PixelGet(0, i), right = image.PixelGet(w - 1, i);
            for (int j = 1; j <= w - 2; ++j) {
                image.PixelSetNC(j, i, left);
                // The share of the right colour grows with the column: at w = 100, column 50 gets
                // 127 and column 98 gets 249. The full hue appears only in the last column.
                image.PixelSet(j, i, right, uint8_t(255 * j / w));
            }
        }
}

// Draws the triangle into image and also refills triMask and triColors, which InsideTriangle and
// GetColorBuffer read later. Any call therefore changes what can be picked, whichever image it is
// given.
void CColorPalette::DrawGradTri(TBpp32 hue, CImage32& image)
{
    triMask.Fill(0, 0, triMask.Width(), triMask.Height(), TBpp8(0));
    triColors.Fill(TBpp32::FromWord(0));
    const TTriangle t = GetTriangle(active);
    CPolygonInfo info;
    info.aa = 1;
    info.osaa = 1;
    FillPolygon8(info, triMask, std::vector<CVector2<double>>(t.begin(), t.end()), 255, 255);
    image.Fill(TBpp32::FromWord(0));
    hue.a = 255;
    const double A = TriArea(t[0], t[1], t[2]);
    // Edge pixels can have centres slightly outside the triangle, where a sum may pass 255 or fall
    // below 0. Unlimited, such a value would spill into the neighbouring channel's bits.
    const auto channel = [](double v) { return v >= 254.5 ? 255u : uint32_t(std::max(0.0, v)); };
    for (int y = 0; y < triMask.Height(); ++y)
        for (int x = 0; x < triMask.Width(); ++x) {
            const uint8_t c = triMask.PixelGet(x, y);
            if (c == 0) continue;
            // Without a usable area the pixels get the flat hue and triColors stays clear, so
            // nothing counts as inside the triangle.
            if (!(A > 0)) {
                image.PixelSetDA(x, y, hue, c);
                continue;
            }
            const CVector2<double> p(x, y);
            // The weight of corner 1 is not needed, as black adds nothing. For pure red with w0 =
            // 0.5 and w2 = 0.25, red is 191 and green and blue are 63.
            const double w0 = TriArea(t[1], t[2], p) / A, w2 = TriArea(t[0], t[1], p) / A;
            const TBpp32 colour =
                TBpp32::FromWord(0xFF000000u | channel(w0 * hue.r + w2 * 255) << 16 |
                                 channel(w0 * hue.g + w2 * 255) << 8 | channel(w0 * hue.b + w2 * 255));
            // The picking image takes the colour without the coverage, so a pick on a soft edge
            // gives the full colour while the visible image fades out.
            triColors.PixelSet(x, y, colour);
            image.PixelSetDA(x, y, colour, c);
        }
}

void CColorPalette::DrawCurrent(CImage32& image, TBpp32 colour, int x, int y, double k) const
{
    TBpp32 outer = TBpp32::FromWord(0xFFD0D0D0);
    const int Y = int(ARGB2Y(colour));
    // Light colours get a darker outer ring. The opacity of the mid grey runs from 0 at Y = 160
    // (255 * 160 = 40800) to 255 at Y = 255 (24225 / 95). The one-pixel image serves only to do
    // this blend.
    if (Y >= 160) {
        CImage32 one;
        one.Resize(1, 1);
        one.PixelSetNC(0, 0, outer);
        one.PixelSet(0, 0, TBpp32::FromWord(0xFF808080), uint8_t(std::clamp((255 * Y - 40800) / 95, 0, 255)));
        outer = one.PixelGet(0, 0);
    }
    colour.a = 255;
    // Each smaller disc covers the middle of the one before, so the order matters: what remains is
    // an outer ring k wide, a white ring 2k wide and a centre of radius 4k in the colour.
    image.FillCircle(x, y, 7 * k, outer, 255, true);
    image.FillCircle(x, y, 6 * k, kPickWhite, 255, true);
    image.FillCircle(x, y, 4 * k, colour, 255, true);
}

void CColorPalette::OnResize(int width, int height, double scale)
{
    barScale = scale;
    const int W = int(width * inputScale), H = int(height * inputScale);
    if (W < 1 || H < 1) return;
    ResizeView(W, H);
    const int bw = int(barScale * 20);
    // Leaves the square at least one column after the bar and the 4 pixel gap, which also keeps
    // the squareX limit below from going negative. With W = 200 and a 20 pixel bar, the square is
    // 176 wide and the bar starts at 180.
    if (W - bw < 5) return;
    if (type == 0) {
        squareRect = NRECT(0, 0, W - bw - 4, H);
        barRect = NRECT(W - bw, 0, bw, H);
        grad.Resize(W - bw - 4, H);
        gradView.Resize(W - bw - 4, H);
        bar.Resize(bw, H);
        barView.Resize(bw, H);
        // The hue falls from top to bottom: row 0 is 360, which HueColor wraps to red, and with H
        // = 360 row 120 is 240, blue.
        for (int i = 0; i < H; ++i)
            bar.Fill(0, i, bw, 1, HueColor(360 - 360.0 * i / H));
        for (int s = 0; s < 2; ++s) {
            hueRow[size_t(s)] = std::clamp(hueRow[size_t(s)], 0, H - 1);
            squareY[size_t(s)] = std::clamp(squareY[size_t(s)], 0, H - 1);
            squareX[size_t(s)] = std::clamp(squareX[size_t(s)], 0, W - bw - 5);
        }
    } else {
        const int m = std::min(W, H);
        ringMask.Resize(m, m);
        ringMask.Fill(0, 0, m, m, TBpp8(0));
        CCircleInfo<TBpp8> disc;
        disc.color = 255;
        FillCircle8(&disc, &ringMask, CCirclePos{double(m / 2), double(m / 2), double(std::max(1, m / 2))});
        // Clearing a smaller disc out of the full one leaves the ring; its soft edges become the
        // alpha of the ring's pixels below.
        disc.color = 0;
        FillCircle8(&disc, &ringMask, CCirclePos{double(m / 2), double(m / 2), double(CircleInsideR())});
        // Dividing by slightly more than the square root of 2 keeps the square's corners inside
        // the circle of that diameter: 143 gives a side of 100 and a diagonal of about 141.
        const int s = std::max(1, int(2 * (m / 2 - CHW()) / 1.43));
        if (circleType == 0) {
            grad.Resize(s, s);
            gradView.Resize(s, s);
        } else {
            grad.Resize(m, m);
            gradView.Resize(m, m);
            triMask.Resize(m, m);
            triColors.Resize(m, m);
        }
        ring.Resize(m, m);
        ring.Fill(TBpp32::FromWord(0));
        for (int y = 0; y < m; ++y)
            for (int x = 0; x < m; ++x)
                if (const uint8_t c = ringMask.PixelGet(x, y); c > 0) {
                    TBpp32 h = HueColor(Atan3(y - m / 2, x - m / 2) * 360 / (2 * M_PI));
                    h.a = c;
                    ring.PixelSetNC(x, y, h);
                }
        squareRect = NRECT(m / 2 - s / 2, m / 2 - s / 2, s, s);
    }
    // Until the first press or OnSpoit the starting positions follow the new size. This has to
    // come after the images are resized, since the bottom row is taken from gradView.
    if (!touched) ResetPositions();
    RefreshView(true);
    StoreTriangleWeight();
}

// Copies the gradient to its view, after rebuilding it if asked or if a hue drag is on. A move
// inside the square or triangle leaves the hue alone and needs only the copy. In the bar layout
// the markers are added to the copies, so grad and bar stay plain for reading.
void CColorPalette::RefreshView(bool regenerate)
{
    regenerate = regenerate || hueDrag;
    const size_t a = size_t(active);
    if (type == 0) {
        if (bar.Width() < 1 || grad.Width() < 1) return;
        if (regenerate) DrawGrad(bar.PixelGet(0, hueRow[a]), grad);
        gradView.Blt(0, 0, &grad);
        DrawCurrent(gradView, colors[a], squareX[a], squareY[a], 1);
        barView.Blt(0, 0, &bar);
        DrawCurrent(barView, bar.PixelGet(bar.Width() / 2, hueRow[a]), bar.Width() / 2, hueRow[a], 1);
    } else if (circleType == 0) {
        if (regenerate) DrawGrad(HueRadToHue(hueAngle[a]), grad);
        gradView.Blt(0, 0, &grad);
    } else {
        if (regenerate && triMask.Width() > 0) DrawGradTri(HueRadToHue(hueAngle[a]), grad);
        gradView.Blt(0, 0, &grad);
    }
}

TBpp32 CColorPalette::GetColorBuffer() const
{
    const size_t a = size_t(active);
    if (type == 1 && circleType == 1) {
        const TTriangle t = GetTriangle(active);
        const int x = triX[a], y = triY[a];
        // Outside the triangle this pixel is clear, and OnMouseMove takes alpha 0 as a sign to
        // keep the colour it had.
        TBpp32 c = triColors.PixelGet(x, y);
        // Within 3 pixels of a corner the exact hue, white or black is returned, since the blended
        // pixels there may fall just short of it.
        if (Dist(t[0], x, y) <= 3) c = HueRadToHue(hueAngle[a]);
        if (Dist(t[2], x, y) <= 3) return kPickWhite;
        if (Dist(t[1], x, y) <= 3) return kPickBlack;
        return c;
    }
    TBpp32 c = grad.PixelGet(squareX[a], squareY[a]);
    c.a = 255;
    return c;
}

void CColorPalette::OnMouseDown(int x, int y, int)
{
    touched = true;
    const int px = int(x * inputScale), py = int(y * inputScale);
    const size_t a = size_t(active);
    if (type == 0) {
        squareDrag = squareRect.Inside(px, py);
        hueDrag = barRect.Inside(px, py);
    } else {
        if (circleType == 0) {
            squareDrag = squareRect.Inside(px, py);
        } else if (InsideTriangle(px, py)) {
            triX[a] = px;
            triY[a] = py;
            squareDrag = true;
        }
        const int R = ringMask.Width() / 2;
        const double dx = px - R, dy = py - ringMask.Height() / 2;
        const int d = int(std::sqrt(dx * dx + dy * dy));
        // A press counts as a hue drag only between the ring's inner limit and its outer radius R.
        hueDrag = R - CHW() + 1 < d && d <= R;
    }
    // Passes the unscaled position, because OnMouseMove applies inputScale itself. This makes a
    // click without any movement pick a colour.
    OnMouseMove(x, y);
}

void CColorPalette::OnMouseMove(int x, int y)
{
    const int px = int(x * inputScale), py = int(y * inputScale);
    const size_t a = size_t(active);
    bool picked = false;
    // Limits the pointer to the square, so a drag that leaves it goes on along the border.
    const auto clampToSquare = [&](int& qx, int& qy) {
        qx = std::clamp(px - squareRect.x, 0, std::max(0, squareRect.width - 1));
        qy = std::clamp(py - squareRect.y, 0, std::max(0, squareRect.height - 1));
    };
    if (type == 0) {
        int qx = 0, qy = 0;
        clampToSquare(qx, qy);
        if (squareDrag) {
            squareX[a] = qx;
            squareY[a] = qy;
            RefreshView(false);
            picked = true;
        }
        if (hueDrag) {
            hueRow[a] = std::clamp(py - squareRect.y, 0, std::max(0, squareRect.height - 1));
            RefreshView(true);
            picked = true;
        }
    } else {
        if (hueDrag) {
            hueAngle[a] = Atan3(py - ringMask.Height() / 2, px - ringMask.Width() / 2);
            // The triangle must be redrawn at the new angle before GetColorBuffer reads triColors
            // below; otherwise the colour would come from the old hue. The marker then moves to
            // the same weights between the turned corners.
            RefreshView(true);
            if (circleType == 1) {
                const TTriangle t = GetTriangle(active);
                triX[a] = int(triWeight[0] * t[0].x + triWeight[1] * t[1].x + triWeight[2] * t[2].x);
                triY[a] = int(triWeight[0] * t[0].y + triWeight[1] * t[1].y + triWeight[2] * t[2].y);
            }
            picked = true;
        } else if (squareDrag && circleType == 0) {
            int qx = 0, qy = 0;
            clampToSquare(qx, qy);
            squareX[a] = qx;
            squareY[a] = qy;
            RefreshView(false);
            picked = true;
        } else if (squareDrag) {
            int qx = px, qy = py;
            // When the pointer is too far away the marker stays where it was, and the colour is
            // read again from there.
            if (ForceTriangle(qx, qy)) {
                triX[a] = qx;
                triY[a] = qy;
                RefreshView(false);
                StoreTriangleWeight();
            }
            picked = true;
        }
    }
    if (picked) {
        const TBpp32 c = GetColorBuffer();
        if (c.a != 0) colors[a] = c;
    }
}

void CColorPalette::OnMouseUp(int, int, int)
{
    squareDrag = hueDrag = false;
}

// Scans for the smallest distance to colour. best is passed in and out, with a negative value
// meaning none yet, so one search can run over several images; the result is true only if this
// image improved on it. On a tie the first pixel in row order stays.
bool CColorPalette::Nearest(const CImage32& image, TBpp32 colour, bool skipClear, int& bestX, int& bestY,
                            int& best)
{
    bool any = false;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const TBpp32 p = image.PixelGet(x, y);
            if (skipClear && p.a == 0) continue;
            const int d = Distance(p, colour);
            if (best < 0 || d < best) {
                best = d;
                bestX = x;
                bestY = y;
                any = true;
            }
        }
    return any;
}

// Takes over a given colour and moves the markers to match. The slot keeps the exact colour, while
// the positions are only the closest the gradients offer.
void CColorPalette::OnSpoit(TBpp32 colour)
{
    touched = true;
    const size_t a = size_t(active);
    colors[a] = colour;
    const double R = colour.r / 255.0, G = colour.g / 255.0, B = colour.b / 255.0;
    const double mx = std::max({R, G, B}), mn = std::min({R, G, B}), d = mx - mn;
    double hue = 0;
    // Hue from the largest channel; greys and black have none and keep 0. Pure blue gives 0 + 4,
    // times 60 = 240, and a red with more blue than green comes out negative and is wrapped by
    // adding 360.
    if (mx != 0 && d / mx != 0) {
        if (R == mx)
            hue = (G - B) / d;
        else if (G == mx)
            hue = (B - R) / d + 2;
        else
            hue = (R - G) / d + 4;
        hue *= 60;
        if (hue < 0) hue += 360;
    }
    CImage32 scratch;
    if (type == 0) {
        const int H = bar.Height();
        if (H < 1 || !scratch.Resize(grad.Width(), grad.Height())) return;
        // Inverse of the bar's hue order, within a row or so: with H = 360, hue 240 gives row 119,
        // while the bar has exactly 240 in row 120. The loop below therefore tries two rows to
        // either side.
        const int row = H - int(H * hue / 360) - 1;
        int best = -1, bestRow = hueRow[a], bx = squareX[a], by = squareY[a];
        for (int k = -2; k <= 2; ++k) {
            // Wraps round the ends of the bar, as both are red. Hue 0 with H = 360 starts at row
            // 359, and k = 1 reaches row 0, the exact match.
            const int candidate = ((row + k) % H + H) % H;
            DrawGrad(bar.PixelGet(1, candidate), scratch);
            const int before = best;
            int x = bx, y = by;
            if (Nearest(scratch, colour, false, x, y, best) && best != before) {
                bestRow = candidate;
                bx = x;
                by = y;
            }
        }
        hueRow[a] = bestRow;
        squareX[a] = bx;
        squareY[a] = by;
    } else {
        hueAngle[a] = Rad(hue);
        const TBpp32 h = HueRadToHue(hueAngle[a]);
        int best = -1;
        if (circleType == 0) {
            if (!scratch.Resize(grad.Width(), grad.Height())) return;
            DrawGrad(h, scratch);
            Nearest(scratch, colour, false, squareX[a], squareY[a], best);
        } else if (triMask.Width() > 0) {
            // Drawing fills triColors for the new hue, so it must come before the search, which
            // skips the clear pixels around the triangle.
            DrawGradTri(h, grad);
            Nearest(triColors, colour, true, triX[a], triY[a], best);
            StoreTriangleWeight();
        }
    }
    RefreshView(true);
}

} // namespace vesk
