// Drawing the two comic-page kinds: panel frames (with the panel-gap guides shown while a vertex is
// dragged) and the page guide with its trim marks.
#include <algorithm>
#include <cmath>

#include "engine/base/core.h"
#include "engine/base/system_settings.h"
#include "engine/layer/vector_object.h"
#include "engine/layer/vector_render.h"
#include "vesk/core/numbers.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/polygon.h"
#include "vesk/raster/line_draw.h"
#include "vesk/raster/polygon_fill.h"

namespace vesk {

namespace {

using TPoints = std::vector<CVector2<double>>;

const TBpp32 kGapRed = TBpp32::FromWord(0xffff0000);
constexpr uint8_t kGapLineAlpha = 128;
constexpr uint8_t kGapBandAlpha = 48;
const TBpp32 kGuideBlue = TBpp32::FromWord(0xff0040ff);
constexpr uint8_t kGuideAlpha = 96;
const TBpp32 kTrimBlack = TBpp32::FromWord(0xff000000);

// Four points running round an axis-aligned rectangle, starting with either a horizontal or a vertical
// side.
bool AxisRectangle(const TPoints& p)
{
    if (p.size() != 4) return false;
    return (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x) ||
           (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y);
}

// The panel gaps in pixels: d across, c down.
void PanelGaps(const CDovidCore* core, int* d, int* c)
{
    // Without settings the defaults: 2 mm across, 6 mm down.
    const CDovidSystem* s = core ? core->System() : nullptr;
    const int gx = s ? s->panelGapX : 2, gy = s ? s->panelGapY : 6, unit = s ? s->panelGapUnit : 0;
    const int dpi = core ? core->Dpi() : CDovidCore::kDefaultDpi;
    if (unit == 1) {
        *d = gx;
        *c = gy;
    } else {
        // Millimetres, one pixel more than the truncated length so that a gap is never drawn too narrow.
        *d = int(Cm2Pixel(gx / 10.0, dpi)) + 1;
        *c = int(Cm2Pixel(gy / 10.0, dpi)) + 1;
    }
}

// Line coordinates go to whole pixels rounding down, not toward zero: a band adds a negative offset to
// every y, and only rounding down keeps a band's rows where the whole-image drawing puts them.
double Whole(double v)
{
    return std::floor(v);
}

void HLine(CImageTile32* image, double x0, double x1, double y, TBpp32 c, uint8_t a)
{
    DrawLine(image, c, a, Whole(x0), Whole(y), Whole(x1), Whole(y));
}

void VLine(CImageTile32* image, double x, double y0, double y1, TBpp32 c, uint8_t a)
{
    DrawLine(image, c, a, Whole(x), Whole(y0), Whole(x), Whole(y1));
}

// A blue box of w x h centred on (cx, cy): a ring on the box's own pixels and one just outside it, so
// that the line reads on light and dark artwork alike.
void GuideBox(CImageTile32* image, double cx, double cy, double w, double h)
{
    const double l = Whole(cx - w / 2), t = Whole(cy - h / 2);
    const double W = Whole(w), H = Whole(h);
    const double W2 = std::max(W, 2.0), H2 = std::max(H, 2.0);
    HLine(image, l, l + W2 - 1, t, kGuideBlue, kGuideAlpha);
    HLine(image, l, l + W2 - 1, t + H2 - 1, kGuideBlue, kGuideAlpha);
    VLine(image, l, t + 1, t + H2 - 2, kGuideBlue, kGuideAlpha);
    VLine(image, l + W2 - 1, t + 1, t + H2 - 2, kGuideBlue, kGuideAlpha);
    const double r = W >= 1 ? l + W : l;
    const double b = t + std::max(H, 0.0);
    HLine(image, l - 1, r, t - 1, kGuideBlue, kGuideAlpha);
    HLine(image, l - 1, r, b, kGuideBlue, kGuideAlpha);
    VLine(image, l - 1, t, b - 1, kGuideBlue, kGuideAlpha);
    VLine(image, r, t, b - 1, kGuideBlue, kGuideAlpha);
}

// Trim marks: black, three pixels thick across their direction.
void TrimH(CImageTile32* image, double x0, double x1, double y)
{
    CDovidVector::DrawLineX3(image, Whole(x0), Whole(y), Whole(x1), Whole(y), kTrimBlack, 255);
}

void TrimV(CImageTile32* image, double x, double y0, double y1)
{
    CDovidVector::DrawLineY3(image, Whole(x), Whole(y0), Whole(x), Whole(y1), kTrimBlack, 255);
}

// The marks round a bleed box (xl, yt)-(xr, yb) with bleed b and mark length m: four at each corner, on
// the bleed and on the trim edge, pointing away from the page; centre marks on the left and right at row
// cy and above and below each of the given centre columns.
void TrimMarks(CImageTile32* image, double xl, double xr, double yt, double yb, double b, double m, double cy,
               const std::vector<double>& centres)
{
    struct Corner
    {
        double x, y;
        int sx, sy; // outward directions
    };
    const Corner corners[4] = {{xl, yt, -1, -1}, {xr, yt, 1, -1}, {xl, yb, -1, 1}, {xr, yb, 1, 1}};
    for (const Corner& k : corners) {
        for (double x : {k.x, k.x - k.sx * b})
            TrimV(image, x, k.y, k.y + k.sy * m);
        for (double y : {k.y, k.y - k.sy * b})
            TrimH(image, k.x, k.x + k.sx * m, y);
    }
    TrimH(image, xl, xl - m, cy);
    TrimH(image, xr, xr + m, cy);
    for (double x : centres) {
        TrimV(image, x, yt, yt - m);
        TrimV(image, x, yb, yb + m);
    }
}

} // namespace

void CDovidVector::RenderFrame(CImageTile32* image, const CRenderVectorInfo* info, const CDovidVectorCache* c,
                               CPolygonInfo* poly, int bandOffset) const
{
    // Square frames stay crisp; a slanted frame keeps the object's own anti-aliasing.
    if (prop.type == VectorFrameRect || (prop.type == VectorFrame && AxisRectangle(points)))
        poly->SetAA(false);

    std::vector<TPoints> frames = c->outlines;
    for (auto& list : frames)
        for (auto& p : list)
            p.y += bandOffset;

    if (info->showFrameMargin && frames.size() >= 2) {
        const TPoints& edge = frames[1];
        int d = 0, g = 0;
        PanelGaps(core, &d, &g);
        if (AxisRectangle(edge)) {
            const double L = std::min(edge[0].x, edge[2].x), T = std::min(edge[0].y, edge[2].y);
            const double W = std::abs(edge[2].x - edge[0].x), H = std::abs(edge[2].y - edge[0].y);
            const double R = L + W, B = T + H;
            for (double x : {L - 1, L, R, R - 1})
                DrawLine(image, kGapRed, kGapLineAlpha, x, 0, x, image->height);
            for (double y : {T - 1, T, B, B - 1})
                DrawLine(image, kGapRed, kGapLineAlpha, 0, y, image->width, y);
            CBltInfo<TBpp32> band(kBltNormalDA);
            band.color = kGapRed;
            band.opacity = kGapBandAlpha;
            image->Fill(&band, int(Whole(L)) - d, int(Whole(T)) - g, int(W) + 2 * d, int(H) + 2 * g);
        } else {
            const int v = info->activeVertex;
            if (v >= 0 && v < int(edge.size())) {
                const double vx = edge[size_t(v)].x, vy = edge[size_t(v)].y;
                for (double x : {vx, vx + 1})
                    DrawLine(image, kGapRed, kGapLineAlpha, x, 0, x, image->height);
                for (double y : {vy, vy + 1})
                    DrawLine(image, kGapRed, kGapLineAlpha, 0, y, image->width, y);
            }
            TPoints grown;
            if (CPoints::ExtendPoints(edge, grown, d, g) && grown.size() >= 3) {
                CPolygonInfo gap = *poly;
                FillPolygonTile(&gap, image, grown, kGapRed, kGapBandAlpha);
            }
        }
    }
    if (!frames.empty()) FillPolygonsTile(poly, image, frames, prop.color, prop.alpha);
}

void CDovidVector::RenderComic(CImageTile32* image, const CRenderVectorInfo* info, int bandOffset) const
{
    // The guide is laid out on the canvas; without a document there is nothing to centre it on.
    if (!core) return;
    const int dpi = core->Dpi();
    auto P = [dpi](double cm) { return Cm2Pixel(cm, dpi); };
    const double sx = info->scaleX, sy = info->scaleY;
    const double cx = core->Width() * sx / 2 + info->translateX;
    const double cy = core->Height() * sy / 2 + info->translateY + bandOffset;
    // Bleed and mark length scale with sx both ways, so that marks keep one length on a stretched view.
    const double m = P(2) * sx, b = P(prop.cutSize) * sx;
    const double fw = P(prop.outerWidth) * sx / 2, fh = P(prop.outerHeight) * sy / 2;

    auto pageGuides = [&](double px, double py) {
        if (info->hideGuides) return;
        GuideBox(image, px, py, P(prop.innerWidth) * sx, P(prop.innerHeight) * sy);
        GuideBox(image, px, py, P(prop.outerWidth) * sx, P(prop.outerHeight) * sy);
        GuideBox(image, px, py, P(prop.outerWidth + 2 * prop.cutSize) * sx,
                 P(prop.outerHeight + 2 * prop.cutSize) * sy);
        const double e = P(1) * sx;
        const double row = Whole(py), col = Whole(px);
        for (double y : {row, row - 1})
            HLine(image, px - e, px + e, y, kGuideBlue, kGuideAlpha);
        for (double x : {col, col - 1})
            VLine(image, x, py - e, py + e, kGuideBlue, kGuideAlpha);
    };

    const double yt = cy - fh - b, yb = cy + fh + b;
    if (!prop.open) {
        pageGuides(cx, cy);
        TrimMarks(image, cx - fw - b, cx + fw + b, yt, yb, b, m, cy, {cx});
        return;
    }
    const double o = P(prop.openOffset) * sx;
    const double left = cx - fw - o, right = cx + fw + o;
    pageGuides(left, cy);
    pageGuides(right, cy);
    TrimMarks(image, left - fw - b, right + fw + b, yt, yb, b, m, cy, {left, right});
}

} // namespace vesk
