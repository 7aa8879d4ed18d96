// The comic page template over the canvas: bleed, trim and safe frames, centre crosses, the spine of a
// spread, and the printer's trim marks. Everything is laid out unrotated around the canvas centre and
// turned with the view, so the frames stay on the page however the view is turned or mirrored.
#include "engine/base/comic_guide.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_info.h"
#include "vesk/core/numbers.h"
#include "vesk/raster/line_draw.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Opaque black, drawn at full alpha: the trim marks take neither the template's colour nor its
// alpha setting.
constexpr TBpp32 kTomboColor = TBpp32::FromWord(0xFF000000u);

// The page measures, canvas pixels, at the document's resolution.
struct TPage
{
    // PageOf fills these measures without the view's zoom, so they must be multiplied by it before
    // they are added to client positions.
    double bleed = 0;
    double spine = 0;
    double ow = 0, oh = 0;
    // A zero or negative size here means the page has no safe frame, and DrawComicTemplate leaves
    // it out.
    double iw = 0, ih = 0;
};

// The guide is read anew for each drawing call, so a changed measure or resolution shows in the
// next pass with no cached state to refresh.
TPage PageOf(const CDovidEngine& e)
{
    const CDovidComicGuide& g = e.comicGuide;
    const int dpi = e.Dpi();
    TPage p;
    p.bleed = Cm2Pixel(g.bleed, dpi);
    p.spine = Cm2Pixel(g.spineWidth, dpi);
    p.ow = g.OuterWidthPx(dpi);
    p.oh = g.OuterHeightPx(dpi);
    p.iw = g.InnerWidthPx(dpi);
    p.ih = g.InnerHeightPx(dpi);
    return p;
}

} // namespace

// The rectangle is copied, so the pointer need not outlive the call. Null stores a default
// rectangle, and DrawRotLine culls only against one that is not null.
void CDovidViewAux::SetComicTemplateRect(const NRECT* r)
{
    const TCall call(this, "SetComicTemplateRect");
    comicRect = r != nullptr ? *r : NRECT();
}

// The sizes are doubles, so an odd width keeps its half pixel: 101 is mapped from 50.5. Without a
// document the canvas origin is mapped instead.
void CDovidViewAux::GetCenter(double* x, double* y) const
{
    const CDovidEngine* e = view->Core();
    const double w = e != nullptr ? e->Width() : 0, h = e != nullptr ? e->Height() : 0;
    view->ImageToClient(w / 2, h / 2, *x, *y);
}

// The end points come in as unrotated client pixels and are turned here, so callers must not
// rotate them beforehand.
void CDovidViewAux::DrawRotLine(CImage32* image, double x0, double y0, double x1, double y1, TBpp32 color,
                                int alpha, bool bold)
{
    if (image == nullptr) return;
    const CDovidViewInfo* info = view->Info();
    // The view turns the canvas one way; mirrored, the same turn shows the other way round.
    const double theta = info->UseMirror() ? info->Rot() : -info->Rot();
    const double c = std::cos(theta), s = std::sin(theta);
    double cx = 0, cy = 0;
    GetCenter(&cx, &cy);
    // dx and dy are taken before x is overwritten, so y turns from the old point. Around (100,
    // 100) with theta 0.5, the point (110, 100) becomes (109, 105) after rounding up and is drawn
    // at (108, 104).
    const auto turn = [&](double& x, double& y) {
        const double dx = x - cx, dy = y - cy;
        x = std::ceil(cx + dx * c - dy * s);
        y = std::ceil(cy + dx * s + dy * c);
    };
    turn(x0, y0);
    turn(x1, y1);
    // A NaN fails the comparisons below and would slip through the culling, so it has to stop
    // here.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    // This culls and does not clip: a line is dropped when both ends lie beyond the same side,
    // while one that crosses the rectangle is drawn at full length.
    if (!comicRect.IsNull()) {
        const NRECT& r = comicRect;
        if (x0 < r.x && x1 < r.x) return;
        if (y0 < r.y && y1 < r.y) return;
        if (x0 - 1 > r.x + r.width && x1 - 1 > r.x + r.width) return;
        if (y0 - 1 > r.y + r.height && y1 - 1 > r.y + r.height) return;
    }
    // The bold line passes one colour for both tones. The thin line clamps its alpha because it
    // narrows to a byte, where 300 would wrap to 44.
    if (bold)
        DrawTwoToneLine(image, x0 - 1, y0 - 1, x1 - 1, y1 - 1, color, color, alpha);
    else
        DrawLine(image, color, uint8_t(std::clamp(alpha, 0, 255)), x0 - 1, y0 - 1, x1 - 1, y1 - 1);
}

void CDovidViewAux::DrawCenterBox(CImage32* image, double cx, double cy, double w, double h)
{
    const double z = view->Info()->Zoom();
    const double a = w * z / 2, b = h * z / 2;
    const TBpp32 c = ComicColor();
    const int alpha = ComicAlpha();
    // Neighbouring sides build their shared corner from the same sums, so it turns and rounds to
    // the same pixel and the box stays closed.
    DrawRotLine(image, cx - a, cy - b, cx + a, cy - b, c, alpha, false);
    DrawRotLine(image, cx - a, cy + b, cx + a, cy + b, c, alpha, false);
    DrawRotLine(image, cx - a, cy - b, cx - a, cy + b, c, alpha, false);
    DrawRotLine(image, cx + a, cy - b, cx + a, cy + b, c, alpha, false);
}

void CDovidViewAux::DrawCenterBox(CImage32* image, double w, double h)
{
    double cx = 0, cy = 0;
    GetCenter(&cx, &cy);
    DrawCenterBox(image, cx, cy, w, h);
}

void CDovidViewAux::DrawComicTemplate(CImage32* image)
{
    const TCall call(this, "DrawComicTemplate");
    const CDovidEngine* e = view->Core();
    if (e == nullptr || image == nullptr) return;
    const TPage p = PageOf(*e);
    const double z = view->Info()->Zoom();
    // The length from a cross's centre to its tip: half a centimetre on the page, scaled by the
    // zoom.
    const double e2 = Cm2Pixel(0.5 * z, e->Dpi());
    double cx = 0, cy = 0;
    GetCenter(&cx, &cy);
    const TBpp32 c = ComicColor();
    const int alpha = ComicAlpha();
    const bool safe = p.iw > 0 && p.ih > 0;
    const auto cross = [&](double x, double y) {
        DrawRotLine(image, x, y - e2, x, y + e2, c, alpha, false);
        DrawRotLine(image, x - e2, y, x + e2, y, c, alpha, false);
    };
    if (!e->comicGuide.spread) {
        DrawCenterBox(image, cx, cy, p.ow + 2 * p.bleed, p.oh + 2 * p.bleed);
        DrawCenterBox(image, cx, cy, p.ow, p.oh);
        if (safe) DrawCenterBox(image, cx, cy, p.iw, p.ih);
        cross(cx, cy);
    } else {
        // A spread without a spine width gets neither the spine frame nor the cross at the canvas
        // centre.
        if (p.spine > 0) {
            DrawCenterBox(image, cx, cy, p.spine, p.oh);
            cross(cx, cy);
        }
        // Each page centre lies half a spine and half a page from the middle: with ow 1000, spine
        // 100 and zoom 0.5, lx is cx - 275 and rx is cx + 275.
        const double lx = cx - (p.spine + p.ow) * z / 2;
        const double rx = lx + (p.ow + p.spine) * z;
        // The bleed lies only on each page's outer side.
        DrawCenterBox(image, lx - p.bleed * z / 2, cy, p.ow + p.bleed, p.oh + 2 * p.bleed);
        DrawCenterBox(image, lx, cy, p.ow, p.oh);
        if (safe) DrawCenterBox(image, lx, cy, p.iw, p.ih);
        cross(lx, cy);
        // The shift by half the bleed keeps the inner edge on the trim line: with ow 1000, bleed
        // 40 and zoom 1 the box runs from rx - 500 to rx + 540.
        DrawCenterBox(image, rx + p.bleed * z / 2, cy, p.ow + p.bleed, p.oh + 2 * p.bleed);
        DrawCenterBox(image, rx, cy, p.ow, p.oh);
        if (safe) DrawCenterBox(image, rx, cy, p.iw, p.ih);
        cross(rx, cy);
    }
    DrawTombo(image);
}

void CDovidViewAux::DrawTombo(CImage32* image)
{
    const CDovidEngine* e = view->Core();
    if (e == nullptr || image == nullptr) return;
    const TPage p = PageOf(*e);
    // The length below is capped at a tenth of the mean side: a 600 by 400 canvas at zoom 1 gets
    // marks of at most 50 pixels.
    const double z = view->Info()->Zoom();
    // Two centimetres, shortened for small documents.
    const double l = std::min(Cm2Pixel(2.0, e->Dpi()) * z, (e->Width() + e->Height()) * z * 0.5 / 10);
    // Half the size of the page with its bleed, so the marks start at the bleed's edge and run
    // outward.
    const double hw = (p.ow + 2 * p.bleed) * z / 2, hh = (p.oh + 2 * p.bleed) * z / 2;
    const double bz = p.bleed * z;
    double cx = 0, cy = 0;
    GetCenter(&cx, &cy);
    const auto line = [&](double x0, double y0, double x1, double y1) {
        DrawRotLine(image, x0, y0, x1, y1, kTomboColor, 255, true);
    };
    // sx, sy: the corner's outward directions (-1 left or up, +1 right or down).
    const auto corner = [&](double x, double y, int sx, int sy) {
        // Each direction gets two marks, one on the bleed edge and one moved inward by bz onto the
        // trim edge. At the top left sx is -1, so the second upright mark stands at x + bz.
        line(x, y, x, y + sy * l);
        line(x - sx * bz, y, x - sx * bz, y + sy * l);
        line(x, y, x + sx * l, y);
        line(x, y - sy * bz, x + sx * l, y - sy * bz);
    };
    const auto top = [&](double x) { line(x, cy - hh, x, cy - hh - l); };
    const auto bottom = [&](double x) { line(x, cy + hh, x, cy + hh + l); };
    const auto left = [&](double x) { line(x, cy, x - l, cy); };
    const auto right = [&](double x) { line(x, cy, x + l, cy); };
    if (!e->comicGuide.spread) {
        corner(cx - hw, cy - hh, -1, -1);
        corner(cx + hw, cy - hh, 1, -1);
        corner(cx - hw, cy + hh, -1, 1);
        corner(cx + hw, cy + hh, 1, 1);
        top(cx);
        bottom(cx);
        left(cx - hw);
        right(cx + hw);
        return;
    }
    top(cx);
    bottom(cx);
    if (p.spine > 0) {
        for (const double x : {cx + p.spine * z / 2, cx - p.spine * z / 2}) {
            top(x);
            bottom(x);
        }
    }
    // These page centres must match the ones in DrawComicTemplate, or the marks would no longer
    // line up with the frames.
    const double lx = cx - (p.spine + p.ow) * z / 2;
    const double rx = lx + (p.ow + p.spine) * z;
    // The inner corners at the spine get no marks.
    corner(lx - hw, cy - hh, -1, -1);
    // hw counts the bleed on both sides, yet lx - hw is still the outer bleed edge: half the page
    // plus one bleed from the page's centre.
    corner(lx - hw, cy + hh, -1, 1);
    top(lx);
    bottom(lx);
    left(lx - hw);
    corner(rx + hw, cy - hh, 1, -1);
    corner(rx + hw, cy + hh, 1, 1);
    top(rx);
    bottom(rx);
    right(rx + hw);
}

} // namespace vesk
