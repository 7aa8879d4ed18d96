/*
 * Draws plain-colour gradients pixel by pixel and supplies the panel colours, list fills, outlines
 * and slider mapping of the interface. Each panel colour goes through one helper that asks for the
 * dark mode at the time of the call, so nothing here holds state between calls. A gradient turns
 * every pixel into a value 0 ... 255 first, and only then into a colour or an alpha. The preview
 * lays a checkerboard, chooses end points that show off the spread, and hands over to the plain or
 * the table-driven drawing.
 */
#include "engine/base/ui_draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/base/dovid.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/color/color_convert.h"
#include "vesk/draw/gradient_draw.h"
#include "vesk/image/image.h"
#include "vesk/raster/line_draw.h"

namespace vesk {

namespace {

// Callers must not keep the result across a change of mode, since the choice is made per call.
TBpp32 Scheme(uint32_t light, uint32_t dark)
{
    return TBpp32::FromWord(CDovid::DarkMode() ? dark : light);
}

// The gradient value 0 ... 255 of a linear gradient from the 16.16 position q along it.
int LinearValue(int64_t q, TGradSpread spread)
{
    // One whole gradient length is 65536 in q and 256 in u. The shift rounds down, so the repeat
    // mask also wraps correctly before the start: u = -1 gives 255.
    int64_t u = q >> 8;
    switch (spread) {
    case GradRepeat:
        return int(u & 255);
    case GradReflect:
        // Positions before the start are mirrored to positive ones. Bit 256 then marks the odd
        // lengths, which run backwards: u = 300 gives 255 - 44 = 211.
        if (q <= 255) u = -u;
        return (u & 256) ? 255 - int(u & 255) : int(u & 255);
    default:
        return q < 256 ? 0 : int(std::min<int64_t>(u, 255));
    }
}

// The gradient value of a radial gradient at squared distance d2 from the centre; the pad spread ramps
// with the squared distance, which makes the centre wider than the rim.
int RadialValue(double d2, double len2, double len, TGradSpread spread)
{
    // At half the radius the pad value is a quarter of the range, 63, not 127. Testing d2 against
    // len2 first keeps the result within 255.
    if (spread != GradRepeat && spread != GradReflect) {
        if (d2 >= len2) return 255;
        return int(d2 * 255.0 / len2);
    }
    // Repeat and reflect need the true distance, so they pay for a square root; their period is
    // 256 steps of n, with n = 255 at the rim.
    const int64_t n = int64_t(std::sqrt(d2) * 255.0 / len);
    if (spread == GradRepeat) return int(n & 255);
    return (n & 256) ? 255 - int(n & 255) : int(n & 255);
}

} // namespace

bool DrawGradColor(CImage32& image, const CImageTile8* mask, const NRECT& rect, int mox, int moy,
                   const CGradParam& param, TGradColor mode, TBpp32 fore, TBpp32 back, bool direct,
                   TProgressCallback callback)
{
    const double x0 = param.x0, y0 = param.y0;
    const double dx = param.x1 - x0, dy = param.y1 - y0;
    const double len2 = dx * dx + dy * dy;
    // Written as a negated comparison so that NaN is refused too. Drawing nothing still returns
    // true, because false is kept for a stop by the callback.
    if (!(len2 > 0) || !std::isfinite(len2)) return true;
    if (param.type != GradLinear && param.type != GradRadial) return true;
    const double len = std::sqrt(len2);

    CImageLockPixelGuard<CImage32> imageLock(&image);
    CImageLockPixelGuard<const CImageTile8> maskLock(mask);
    if (rect.width <= 0 || rect.height <= 0) return true;
    // Writes outside the image land nowhere in either blending, so only the part inside it is visited.
    const int64_t left = std::max<int64_t>(rect.x, 0);
    const int64_t top = std::max<int64_t>(rect.y, 0);
    // The sums are made in 64 bits, as x plus width may exceed the int range.
    const int64_t right = std::min<int64_t>(int64_t(rect.x) + rect.width, image.Width());
    const int64_t bottom = std::min<int64_t>(int64_t(rect.y) + rect.height, image.Height());
    if (left >= right || top >= bottom) return true;

    // The linear position in 16.16 fixed point, stepped with 16 more fraction bits so that wide images
    // gather no visible drift.
    const double theta = std::atan2(dy, dx);
    // The scale is 2^32 per gradient length. For a horizontal gradient 100 pixels long stepX is
    // 42949673; 50 pixels on, q >> 16 is 32768 and the pad value 128.
    const double scale = 65536.0 * 65536.0 / len;
    const int64_t stepX = std::llround(std::cos(theta) * scale);
    const int64_t stepY = std::llround(std::sin(theta) * scale);
    // The start is projected from the clipped corner, not from rect, so clipping does not shift
    // the gradient.
    int64_t rowQ =
        std::llround(((double(left) - x0) * std::cos(theta) + (double(top) - y0) * std::sin(theta)) * scale);

    const int64_t rows = bottom - top;
    for (int64_t y = top; y < bottom; ++y, rowQ += stepY) {
        int64_t q = rowQ;
        for (int64_t x = left; x < right; ++x, q += stepX) {
            int m = 255;
            if (mask) {
                const int64_t mx = x + mox, my = y + moy;
                // This test must precede PixelGet. Skipping with continue still runs the loop's q
                // += stepX, so the pixels after a gap keep their position.
                if (mx < 0 || my < 0 || mx >= mask->width || my >= mask->height) continue;
                m = mask->PixelGet(int(mx), int(my));
                if (m == 0) continue;
            }
            int v;
            if (param.type == GradLinear) {
                v = LinearValue(q >> 16, param.spread);
            } else {
                const double px = double(x) - x0, py = double(y) - y0;
                v = RadialValue(px * px + py * py, len2, len, param.spread);
            }
            TBpp32 c = fore;
            uint8_t opacity;
            if (mode == GradColorForeBack) {
                // c starts as the foreground and the background goes over it with v as its
                // opacity; the mask value is left for the final blend.
                PixelSet(&c, &back, uint8_t(v));
                opacity = uint8_t(m);
            } else {
                const int a0 = (mode == GradColorForeClear ? 255 - v : v) * m;
                // Divides by 255 without a division, rounding down: v = 128 and m = 128 give
                // 16384, then 64, and 255 x 255 gives exactly 255.
                const int a = (a0 + ((a0 + 1) >> 8) + 1) >> 8;
                if (a == 0) continue;
                // The mask is already part of this alpha, hence the opacity of 255 below; the
                // foreground's own alpha is replaced.
                c.a = uint8_t(a);
                opacity = 255;
            }
            if (direct)
                image.PixelSet(int(x), int(y), c, opacity);
            else
                image.PixelSetDA(int(x), int(y), c, opacity);
        }
        // Percentages count the visible rows only. After a stop the rows already drawn stay in the
        // image.
        if (callback && !CallbackPercent(callback, int(y - top + 1), int(rows))) return false;
    }
    return true;
}

TBpp32 CDovidUI::ListBG()
{
    return Scheme(0xffffffff, 0xff5c5c5c);
}
TBpp32 CDovidUI::ListText()
{
    return Scheme(0xff000000, 0xffffffff);
}
TBpp32 CDovidUI::ListText2()
{
    return Scheme(0xff606060, 0xffc0c0c0);
}
TBpp32 CDovidUI::ListOutside()
{
    return Scheme(0xff808080, 0xff4a4747);
}
TBpp32 CDovidUI::CanvasOutside()
{
    return Scheme(0xff707070, 0xff383838);
}
TBpp32 CDovidUI::BrushSizeBG()
{
    return Scheme(0xffffffff, 0xff505050);
}
TBpp32 CDovidUI::BrushSizeMax()
{
    return Scheme(0xff808080, 0xffa0a0a0);
}
TBpp32 CDovidUI::BrushSizeMin()
{
    return Scheme(0xff000000, 0xff707070);
}
TBpp32 CDovidUI::BrushSizeAsterisk()
{
    return Scheme(0xff404040, 0xffc0c0c0);
}
// Ink and background swap their brightness in dark mode, so this colour belongs with BrushColorBG
// read under the same mode.
TBpp32 CDovidUI::BrushColorFore()
{
    return Scheme(0xff000000, 0xffc0c0c0);
}
TBpp32 CDovidUI::BrushColorBG()
{
    return Scheme(0xffffffff, 0xff202020);
}
TBpp32 CDovidUI::Checker0()
{
    return Scheme(0xffffffff, 0xff585858);
}
TBpp32 CDovidUI::Checker1()
{
    return Scheme(0xffe8e8e8, 0xff404040);
}

void CDovidUI::ListFillActive(CImage32* image, int x, int y, int w, int h, bool strong)
{
    if (image) image->Fill(x, y, w, h, UIColorHighlight(), strong ? 196 : 148);
}

void CDovidUI::ListFillHover(CImage32* image, int x, int y, int w, int h)
{
    if (!image) return;
    if (CDovid::DarkMode())
        image->Fill(x, y, w, h, TBpp32::FromWord(0xffffffff), 12);
    else
        image->Fill(x, y, w, h, UIColorHighlight(), 24);
}

void CDovidUI::DrawBox(CImage32* image, int x, int y, int w, int h, int grow, TBpp32 color, int alpha,
                       double scale)
{
    // The range test also refuses NaN and keeps the conversion to int defined.
    if (!image || !(scale > -1.0e9 && scale < 1.0e9)) return;
    int n = int(scale);
    // Truncation makes 0 of every scale between -1 and 1, and those get thickness 1.
    if (n == 0) n = 1;
    if (n < 1) return;
    // With x = 10, w = 20, grow = 2 and scale 2 the box starts at 6 and is 28 wide. The 64-bit
    // results are checked before narrowing; a box outside the int range is not drawn.
    const int64_t g = int64_t(grow) * n;
    const int64_t box[4] = {x - g, y - g, w + 2 * g, h + 2 * g};
    for (int64_t v : box)
        if (v < INT_MIN || v > INT_MAX) return;
    DrawRectFrame(image, int(box[0]), int(box[1]), int(box[2]), int(box[3]), color,
                  uint8_t(std::clamp(alpha, 0, 255)), n);
}

void CDovidUI::DrawBoxFolder(CImage32* image, int x, int y, int w, int h, TBpp32 color, double scale)
{
    static constexpr int kAlpha[] = {162, 162, 128, 64, 48};
    // Each step moves in by one line thickness, so the outlines touch: at scale 2 they are inset
    // by 0, 2, 4, 6 and 8 pixels.
    for (int i = 0; i < 5; ++i)
        DrawBox(image, x, y, w, h, -i, color, kAlpha[i], scale);
}

void CDovidUI::DrawGradPreview(CImage32& image, TGradColor mode, TGradType type, TGradSpread spread,
                               TBpp32 fore, TBpp32 back, CGradMapMaker& maker, CGradMap<TBpp32>& map32,
                               CGradMap<TBpp64>& map64)
{
    // Fixed light colours, not Checker0 and Checker1, so the backdrop is the same in both modes.
    image.FillChecker(TBpp32::FromWord(0xffffffff), TBpp32::FromWord(0xffd0d0d0), CDovid::MagShift(8));
    if (mode == GradColorMap) {
        type = maker.GetType();
        spread = maker.GetSpread();
        map32.type = type;
        map32.spread = spread;
        map32.aa = maker.GetAA();
    }
    const double w = image.Width(), h = image.Height();
    CGradParam param;
    // Pad uses the full width. The other spreads run over the middle part, 40 to 160 at width 200,
    // leaving room on both sides for the repetition to show.
    if (type == GradLinear) {
        const double my = int(h * 0.5);
        if (spread == GradPad)
            param.Set(0, my, int(w), my, type, spread);
        else
            param.Set(int(w * 0.2), my, int(w * 0.8), my, type, spread);
    } else {
        param.Set(int(w * 0.2), int(h * 0.2), int(w * 0.6), int(h * 0.8), type, spread);
    }
    const NRECT all(0, 0, image.Width(), image.Height());
    if (mode == GradColorMap) {
        maker.Make(&map32, fore, back);
        // Only map32 is drawn with here; map64 is refreshed for the caller.
        maker.Make(&map64, fore, back);
        param.aa = maker.GetAA();
        DrawGradMap(image, nullptr, all, 0, 0, param, map32);
    } else {
        DrawGradColor(image, nullptr, all, 0, 0, param, mode, fore, back, false);
    }
}

// The shape of the icon survives in its alpha alone, so applying this again changes nothing
// further.
void CDovidUI::ApplyGearColor(CImage32& image)
{
    const uint8_t grey = CDovid::DarkMode() ? 0xdc : 0x80;
    CImageLockPixelGuard<CImage32> lock(&image);
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            image.PixelSetNC(x, y, TBpp32(grey, grey, grey, image.PixelGetNC(x, y).a));
}

// Both branches meet at 40: index 41 gives 410 - 360 = 50. Nothing is clamped.
int CDovidUI::BrushLatencyIndexToValue_Global(int i)
{
    return i <= 40 ? i : 10 * i - 360;
}
// Levels between the steps round down, so 45 gives index 40 and comes back as 40.
int CDovidUI::BrushLatencyValueToIndex_Global(int v)
{
    return v <= 40 ? v : (v - 40) / 10 + 40;
}
// Index 41 is level 40 and index 42 gives 420 - 370 = 50.
int CDovidUI::BrushLatencyIndexToValue_Local(int i)
{
    return i <= 41 ? i - 1 : 10 * i - 370;
}
// Level -1 falls under the first branch and gives index 0.
int CDovidUI::BrushLatencyValueToIndex_Local(int v)
{
    return v <= 40 ? v + 1 : (v - 40) / 10 + 41;
}

} // namespace vesk
