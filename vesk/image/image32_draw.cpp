// Drawing, fills, blits and filters of the colour image. Each member clips first, locks for its duration
// and hands whole rows to the compositing kernels.
#include "vesk/image/image32.h"
#include "vesk/image/image32_lines.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "vesk/blend/blend_formula.h"
#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/numbers.h"
#include "vesk/image/clip.h"

namespace vesk {

namespace {

using TGuard = CImageLockPixelGuard<const CImage32>;

// Integer part of a finite double, held inside the int range.
int TruncToInt(double v)
{
    // Converting a double beyond the int range is undefined in C++, so both limits are tested
    // before the cast: 3e9 gives INT_MAX and -2.7 gives -2.
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    return int(v);
}

CBltInfo<TBpp32> ColorRequest(TBltType type, TBpp32 c, uint8_t o)
{
    CBltInfo<TBpp32> info;
    info.type = type;
    info.color = c;
    info.opacity = o;
    return info;
}

// The backdrop rule of MergeChecker and MergeColor.
void Merge(TBpp32& p, const TBpp32& k)
{
    // A fully transparent pixel takes k whole, with k's alpha; a partly transparent one is mixed
    // with k's colour by its own alpha and ends opaque. For example, 200 at alpha 128 over 100
    // gives (200 * 128 + 100 * 127) / 255 = 150.
    const uint32_t a = p.a;
    if (a == 255) return;
    if (a == 0) {
        p = k;
        return;
    }
    const uint32_t ka = 255 - a;
    p.b = uint8_t(DivideBy255(p.b * a + k.b * ka));
    p.g = uint8_t(DivideBy255(p.g * a + k.g * ka));
    p.r = uint8_t(DivideBy255(p.r * a + k.r * ka));
    p.a = 255;
}

} // namespace

// Both ends are inclusive and may come in either order. With width 10, the ends 12 and -3 become 0
// and 9, hence a run of hi - lo + 1 = 10 pixels. A line wholly outside returns false.
bool CImage32::DrawXLine(int x1, int x2, int y, TBpp32 c, uint8_t o)
{
    if (unsigned(y) >= unsigned(height)) return false;
    int lo = std::min(x1, x2), hi = std::max(x1, x2);
    if (hi < 0 || lo >= width) return false;
    lo = std::max(lo, 0);
    hi = std::min(hi, width - 1);
    CBltInfo<TBpp32> info = ColorRequest(kBltNormalDA, c, o);
    TGuard guard(this);
    vesk::Fill(&info, Row(y), lo, hi - lo + 1);
    return true;
}

bool CImage32::DrawYLine(int x, int y1, int y2, TBpp32 c, uint8_t o)
{
    const TYLine line{x, c, o};
    return NDrawYLines(this, &line, 1, y1, y2);
}

// Draws several vertical lines in one pass over the rows, so each row is visited once however many
// lines there are. Within a row they are painted in array order, and a later line at the same x
// blends over an earlier one.
bool NDrawYLines(CImage32* image, const TYLine* lines, size_t n, int y1, int y2)
{
    if (image == nullptr) return false;
    const int width = image->Width(), height = image->Height();
    const auto inside = [width](const TYLine& l) { return unsigned(l.x) < unsigned(width); };
    // An empty array also ends here, because none_of is true for an empty range.
    if (lines == nullptr || std::none_of(lines, lines + n, inside)) return false;
    int lo = std::min(y1, y2), hi = std::max(y1, y2);
    if (hi < 0 || lo >= height) return false;
    lo = std::max(lo, 0);
    hi = std::min(hi, height - 1);
    TGuard guard(image);
    for (int y = lo; y <= hi; ++y) {
        TBpp32* row = image->PixelAddressNC(0, y);
        for (size_t i = 0; i < n; ++i) {
            if (!inside(lines[i])) continue;
            TBpp32* p = row + lines[i].x;
            // The alpha is read anew for each line, so a pixel painted by one line is judged by
            // its new value for the next.
            if (p->a == 255)
                vesk::PixelSet(p, &lines[i].c, lines[i].o);
            else
                vesk::PixelSetDA(p, &lines[i].c, lines[i].o);
        }
    }
    return true;
}

// The ends go to FillAA unclipped, together with the width, since their fractions decide the
// partial coverage. NaN and infinite ends are refused up front.
bool CImage32::DrawXLineAA(double x1, double x2, int y, TBpp32 c, uint8_t o)
{
    if (unsigned(y) >= unsigned(height) || !std::isfinite(x1) || !std::isfinite(x2)) return false;
    if (std::max(x1, x2) < 0 || std::min(x1, x2) >= width) return false;
    CBltInfo<TBpp32> info = ColorRequest(kBltNormalDA, c, o);
    TGuard guard(this);
    vesk::FillAA(&info, Row(y), width, x1, x2);
    return true;
}

// The partial rows follow the span rule of FillAA: an end only gives partial coverage to a row it lies in,
// so a span clipped at the top or bottom of the image covers its edge row fully, and a span inside one
// pixel is recognised from its unclipped ends.
bool CImage32::DrawYLineAA(int x, double y1, double y2, TBpp32 c, uint8_t o)
{
    if (unsigned(x) >= unsigned(width) || !std::isfinite(y1) || !std::isfinite(y2)) return false;
    const double top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (bottom < 0 || top >= height) return false;
    // The casts cannot overflow: top is below height and bottom is at least 0 after the test
    // above, and the other extremes are replaced by the first or last row.
    const int first = top < 0 ? 0 : int(top);
    const int last = bottom >= height ? height - 1 : int(bottom);
    const double topRow = std::floor(top), bottomRow = std::floor(bottom);
    const double topFrac = top - topRow, bottomFrac = bottom - bottomRow;
    TGuard guard(this);
    if (topRow == bottomRow) {
        // Both ends lie in one row, so coverage is the difference of the fractions: 2.25 to 2.75
        // gives 0.5 * 255 = 127 after truncation.
        const uint32_t k = uint32_t((bottomFrac - topFrac) * 255);
        PixelSetDA(x, first, c, uint8_t(DivideBy255(o * k)));
        return true;
    }
    // From 1.25 to 4.5 at opacity 255, row 1 gets 255 - 63 = 192, rows 2 and 3 get 255, and row 4
    // gets 127. A bottom exactly on a row boundary gives that row weight 0.
    for (int r = first; r <= last; ++r) {
        uint32_t w = o;
        if (r == topRow) w = DivideBy255((255 - uint32_t(topFrac * 255)) * o);
        if (r == bottomRow) w = DivideBy255(uint32_t(bottomFrac * 255) * o);
        PixelSetDA(x, r, c, uint8_t(w));
    }
    return true;
}

// Draws the disc as one horizontal line per row. Smoothing acts on the left and right ends of each
// row, through the fractional ends given to DrawXLineAA.
bool CImage32::FillCircle(double cx, double cy, double radius, TBpp32 c, uint8_t o, bool antialias)
{
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius)) return false;
    if (radius <= 0 || cx + radius < 0 || cy + radius < 0 || cx - radius > width || cy - radius > height)
        return false;
    // The row range is clamped while still in double, so a huge radius cannot overflow the int
    // loop counter.
    const double firstRow = std::max(std::trunc(cy - radius), 0.0);
    const double lastRow = std::min(std::trunc(cy + radius), double(height - 1));
    // The line calls lock for themselves as well; this outer lock keeps the store locked from the
    // first row to the last instead of once per row.
    TGuard guard(this);
    for (int i = int(firstRow); i <= lastRow; ++i) {
        // Half the chord follows from Pythagoras: radius 5 at three rows from the centre gives d =
        // 25 - 9 = 16 and h = 4. Rows that merely touch the circle have d = 0 and are skipped.
        const double d = radius * radius - (i - cy) * (i - cy);
        if (d <= 0) continue;
        const double h = std::sqrt(d);
        if (antialias)
            DrawXLineAA(cx - h, cx + h, i, c, o);
        else
            DrawXLine(TruncToInt(cx - h), TruncToInt(cx + h), i, c, o);
    }
    return true;
}

// ClipFillInfo narrows f in place, so the loop has to use f and not the arguments. The other
// rectangle fills end up here.
bool CImage32::Fill(CBltInfo<TBpp32>* info, int x, int y, int w, int h)
{
    TClipSize size{width, height};
    TClipFillInfo f{x, y, w, h};
    if (!info || !ClipFillInfo(&size, &f)) return false;
    TGuard guard(this);
    for (int row = f.y; row < f.y + f.height; ++row)
        vesk::Fill(info, Row(row), f.x, f.width);
    return true;
}

bool CImage32::Fill(CBltInfo<TBpp32>* info)
{
    return Fill(info, 0, 0, width, height);
}

bool CImage32::Fill(int x, int y, int w, int h, TBpp32 c, uint8_t o)
{
    CBltInfo<TBpp32> info = ColorRequest(kBltNormalDA, c, o);
    return Fill(&info, x, y, w, h);
}

bool CImage32::Fill(const NRECT* r, TBpp32 c, uint8_t o)
{
    return r && Fill(r->x, r->y, r->width, r->height, c, o);
}

bool CImage32::Fill(TBpp32 c, uint8_t o)
{
    return Fill(0, 0, width, height, c, o);
}

// Unlike the overload with an opacity, this one keeps the request's default type and opacity and
// sets only the colour.
bool CImage32::Fill(int x, int y, int w, int h, TBpp32 c)
{
    CBltInfo<TBpp32> info;
    info.color = c;
    return Fill(&info, x, y, w, h);
}

bool CImage32::Fill(const NRECT* r, TBpp32 c)
{
    return r && Fill(r->x, r->y, r->width, r->height, c);
}

void CImage32::Fill(TBpp32 c)
{
    TGuard guard(this);
    // Clearing is the common fill (every fresh scratch image); the element loop is not vectorised.
    if (c.Word() == 0)
        ForEachSpan(
            [](TBpp32* s, int64_t n) { std::memset(static_cast<void*>(s), 0, size_t(n) * sizeof *s); });
    else
        ForEachSpan([c](TBpp32* s, int64_t n) { std::fill(s, s + n, c); });
}

void CImage32::Fill(TBpp32 c1, TBpp32 c2)
{
    TGuard guard(this);
    for (int i = 0; i < height; ++i) {
        TBpp32 row = c1;
        // Each row starts again from c1, so rounding does not build up down the image. With 100
        // rows the opacity of c2 is 0 at row 0, 127 at row 50 and 252 at row 99, so the last row
        // stops short of full c2. The 64-bit product keeps tall images from overflowing.
        vesk::PixelSet(&row, &c2, uint8_t(uint64_t(i) * 255u / uint64_t(height)));
        TBpp32* p = Row(i);
        std::fill(p, p + width, row);
    }
}

// Calls f with each pixel of the clipped rectangle and its checker colour. The pattern is anchored
// to the image and the offsets, not to the rectangle, so neighbouring rectangles filled separately
// join without a seam.
template <class F>
bool CImage32::CheckerLoop(int x, int y, int w, int h, TBpp32 c1, TBpp32 c2, int size, int ox, int oy, F&& f)
{
    TClipSize clip{width, height};
    TClipFillInfo r{x, y, w, h};
    if (size < 1 || !ClipFillInfo(&clip, &r)) return false;
    // The mask replaces a modulo and works only because size is a power of two; it also wraps the
    // negative differences below correctly.
    const int half = size / 2, mask = size - 1;
    const int e = int(IMod32(ox, uint32_t(size))), g = int(IMod32(oy, uint32_t(size)));
    TGuard guard(this);
    for (int py = r.y; py < r.y + r.height; ++py) {
        const bool b = (mask & (py - g)) < half;
        TBpp32* row = Row(py);
        for (int px = r.x; px < r.x + r.width; ++px) {
            // With size 8 and no offset, columns 0 to 3 give true and 4 to 7 false, and rows
            // likewise. Equal flags select c1, so (0, 0) and (4, 4) get c1 and (4, 0) gets c2. An
            // ox of 2 moves the pattern two pixels to the right. Size 1 makes both flags false
            // everywhere, which fills with c1 alone.
            const bool a = (mask & (px - e)) < half;
            f(row[px], a == b ? c1 : c2);
        }
    }
    return true;
}

bool CImage32::FillChecker(TBpp32 c1, TBpp32 c2, int size, int ox, int oy)
{
    return FillChecker(0, 0, width, height, c1, c2, size, ox, oy);
}

bool CImage32::FillChecker(int x, int y, int w, int h, TBpp32 c1, TBpp32 c2, int size, int ox, int oy)
{
    return CheckerLoop(x, y, w, h, c1, c2, size, ox, oy, [](TBpp32& p, const TBpp32& k) { p = k; });
}

bool CImage32::ReplaceChecker(TBpp32 c1, TBpp32 c2, int size, int ox, int oy)
{
    return ReplaceChecker(0, 0, width, height, c1, c2, size, ox, oy);
}

bool CImage32::ReplaceChecker(int x, int y, int w, int h, TBpp32 c1, TBpp32 c2, int size, int ox, int oy)
{
    return CheckerLoop(x, y, w, h, c1, c2, size, ox, oy, [](TBpp32& p, const TBpp32& k) {
        // Alpha is left alone: only the colour under it changes.
        p.b = k.b;
        p.g = k.g;
        p.r = k.r;
    });
}

bool CImage32::MergeChecker(TBpp32 c1, TBpp32 c2, int size, int ox, int oy)
{
    return MergeChecker(0, 0, width, height, c1, c2, size, ox, oy);
}

bool CImage32::MergeChecker(int x, int y, int w, int h, TBpp32 c1, TBpp32 c2, int size, int ox, int oy)
{
    return CheckerLoop(x, y, w, h, c1, c2, size, ox, oy, Merge);
}

bool CImage32::MergeColor(TBpp32 c)
{
    return MergeColor(0, 0, width, height, c);
}

bool CImage32::MergeColor(int x, int y, int w, int h, TBpp32 c)
{
    TClipSize clip{width, height};
    TClipFillInfo r{x, y, w, h};
    if (!ClipFillInfo(&clip, &r)) return false;
    TGuard guard(this);
    for (int py = r.y; py < r.y + r.height; ++py) {
        TBpp32* row = Row(py);
        for (int px = r.x; px < r.x + r.width; ++px)
            Merge(row[px], c);
    }
    return true;
}

// Clips the rectangle against both images at once, so source and destination stay aligned, then
// runs one kernel over the rows. The simpler overloads all lead here.
bool CImage32::Blt(const CBltInfo<TBpp32>* info, int x, int y, const CImage32* src, int sx, int sy, int w,
                   int h)
{
    if (!info || !src) return false;
    TClipBltInfo r;
    SetClipBltInfo(&r, sx, sy, w, h, x, y);
    TClipSize srcSize{src->width, src->height}, dstSize{width, height};
    if (!ClipBltInfo(&srcSize, &dstSize, &r)) return false;
    if (src == this) {
        // Rows of one image overlap each other in unknown order; blit from a copy of the source part.
        CImage32 part;
        if (!part.Resize(r.width, r.height) || !part.Blt(0, 0, this, r.srcX, r.srcY, r.width, r.height))
            return false;
        // The recursion ends after one level, because part is a different image from this one. The
        // caller's request is applied only now; the copy above was made with the default one.
        return Blt(info, r.dstX, r.dstY, &part, 0, 0, r.width, r.height);
    }
    // The kernel is looked up once for the whole blit. The null pointer only tells GetBltFunc the
    // source pixel type.
    const auto kernel = GetBltFunc(info, static_cast<const TBpp32*>(nullptr));
    TGuard guard(this);
    TGuard srcGuard(src);
    for (int i = 0; i < r.height; ++i)
        vesk::Blt(info, kernel, src->Row(r.srcY + i), r.srcX, Row(r.dstY + i), r.dstX, r.width);
    return true;
}

bool CImage32::Blt(const CBltInfo<TBpp32>* info, int x, int y, const CImage32* src)
{
    // src is tested first because its size is read to build the call.
    return src && Blt(info, x, y, src, 0, 0, src->width, src->height);
}

// r is used for both images: the same area is taken from src and put at the same place here.
bool CImage32::Blt(const CBltInfo<TBpp32>* info, const CImage32* src, const NRECT* r)
{
    return r && Blt(info, r->x, r->y, src, r->x, r->y, r->width, r->height);
}

bool CImage32::Blt(int x, int y, const CImage32* src, int sx, int sy, int w, int h)
{
    const CBltInfo<TBpp32> info;
    return Blt(&info, x, y, src, sx, sy, w, h);
}

bool CImage32::Blt(int x, int y, const CImage32* src)
{
    const CBltInfo<TBpp32> info;
    return Blt(&info, x, y, src);
}

bool CImage32::Blt(const CImage32* src, const NRECT* r)
{
    const CBltInfo<TBpp32> info;
    return Blt(&info, src, r);
}

bool CImage32::BltStr(const CBltInfo<TBpp32>* info, int x, int y, int w, int h, const CImage32* src, int sx,
                      int sy, int sw, int sh)
{
    if (!info || !src) return false;
    TClipBltStrInfo r;
    r.srcX = sx;
    r.srcY = sy;
    r.srcWidth = sw;
    r.srcHeight = sh;
    r.dstX = x;
    r.dstY = y;
    r.dstWidth = w;
    r.dstHeight = h;
    TClipSize srcSize{src->width, src->height}, dstSize{width, height};
    if (!ClipBltStrInfo(&srcSize, &dstSize, &r)) return false;

    // Positions become 16.16 fixed point, where 65536 is one source pixel: a step of 0.5 becomes
    // 32768. They are held in 64 bits so that the range test below can itself be computed without
    // overflow.
    const int64_t stepX = int64_t(r.stepX * 65536.0);
    const int64_t stepY = int64_t(r.stepY * 65536.0);
    const int64_t startX = int64_t(r.srcX * 65536.0);
    int64_t srcY = int64_t(r.srcY * 65536.0);
    const int dx = TruncToInt(r.dstX);
    int count = std::min(TruncToInt(r.dstWidth), width - dx);
    // The row kernel walks source positions in signed 16.16 fixed point: a run it cannot address is not
    // drawn, and no column is read beyond the source row.
    if (count < 1 || stepX > INT_MAX || startX + (count - 1) * stepX > INT_MAX) return false;
    // With a source 10 wide, a start of 0 and a step of 0.5, a count of 21 would read column 10 at
    // its end; one trim leaves 20, whose last column is 9.
    while (count > 0 && ((startX + (count - 1) * stepX) >> 16) >= src->width)
        --count;
    if (count < 1) return false;

    const int firstRow = TruncToInt(r.dstY), endRow = TruncToInt(r.dstY + r.dstHeight);
    TGuard guard(this);
    TGuard srcGuard(src);
    // A copy that reads the source row of the row above writes that row's pixels again: they are copied.
    const bool copy = info->type == kBltCopy && src != this;
    int64_t lastSource = -1;
    int lastRow = -1;
    // srcY advances in the loop header, so rows skipped by the continue still move the source
    // position and later rows stay in step.
    for (int row = firstRow; row < endRow; ++row, srcY += stepY) {
        const int64_t s = srcY / 65536;
        if (s < 0 || s >= src->height || unsigned(row) >= unsigned(height)) continue;
        // Doubling 2 rows to 4 reads source rows 0, 0, 1, 1, so rows 1 and 3 are copied from the
        // row above. This holds only for a plain copy, as a blend also depends on what each
        // destination row held, and only for another image, as writing into the source could
        // change the row between two reads.
        if (copy && s == lastSource && lastRow == row - 1)
            std::copy_n(Row(lastRow) + dx, count, Row(row) + dx);
        else
            vesk::BltStr(info, src->Row(int(s)), Row(row), dx, count, int(startX), TruncToInt(r.srcWidth),
                         int(stepX));
        lastSource = s;
        lastRow = row;
    }
    return true;
}

bool CImage32::BltStr(const CBltInfo<TBpp32>* info, int x, int y, int w, int h, const CImage32* src)
{
    return src && BltStr(info, x, y, w, h, src, 0, 0, src->width, src->height);
}

bool CImage32::BltStr(int x, int y, int w, int h, const CImage32* src)
{
    const CBltInfo<TBpp32> info;
    return BltStr(&info, x, y, w, h, src);
}

bool CImage32::BltStr(const CImage32* src)
{
    return BltStr(0, 0, width, height, src);
}

// Returns false only when clipping leaves nothing to do; an unknown type returns true and changes
// no pixel.
bool CImage32::Filter(int x, int y, int w, int h, TFilterType type, TBpp32 c)
{
    TClipSize clip{width, height};
    TClipFillInfo r{x, y, w, h};
    if (!ClipFillInfo(&clip, &r)) return false;
    // The range test relies on FilterAnd being the first and FilterMeanToAlpha the last of the
    // filters handled below.
    if (type < FilterAnd || type > FilterMeanToAlpha) return true;
    TGuard guard(this);
    auto apply = [&](auto&& f) {
        for (int py = r.y; py < r.y + r.height; ++py) {
            TBpp32* row = Row(py);
            for (int px = r.x; px < r.x + r.width; ++px)
                f(row[px]);
        }
    };
    const uint32_t word = c.Word();
    switch (type) {
    case FilterAnd:
        // The three bitwise filters work on the whole word, alpha included: a c with alpha 255
        // keeps the pixel's alpha under And, and one with alpha 0 keeps it under Or and Xor.
        apply([word](TBpp32& p) { p = TBpp32::FromWord(p.Word() & word); });
        break;
    case FilterOr:
        apply([word](TBpp32& p) { p = TBpp32::FromWord(p.Word() | word); });
        break;
    case FilterXor:
        apply([word](TBpp32& p) { p = TBpp32::FromWord(p.Word() ^ word); });
        break;
    case FilterNot:
        // Alpha is inverted as well, so opaque pixels become fully transparent.
        apply([](TBpp32& p) { p = TBpp32::FromWord(~p.Word()); });
        break;
    case FilterThreshold:
        // Alpha 128 becomes 255 and 127 becomes 0; the colour stays.
        apply([](TBpp32& p) { p.a = p.a >= 128 ? 255 : 0; });
        break;
    case FilterFlatten:
        apply([c](TBpp32& p) {
            // The pixel is composited onto a copy of c, which then replaces it.
            TBpp32 t = c;
            vesk::PixelSet(&t, &p, 255);
            p = t;
        });
        break;
    case FilterLumaToAlpha:
        apply([c](TBpp32& p) {
            // Luma is read before p is overwritten. Darker pixels end more opaque, scaled by the
            // old alpha: luma 55 gives 200 at alpha 255 and (200 * 128) >> 8 = 100 at alpha 127.
            // Adding 1 makes alpha 255 a factor of exactly one after the shift.
            const uint32_t luma = ARGB2Y(p);
            p = TBpp32(c.b, c.g, c.r, uint8_t(((255 - luma) * (uint32_t(p.a) + 1)) >> 8));
        });
        break;
    case FilterGrey:
        apply([](TBpp32& p) {
            const uint8_t luma = ARGB2Y(p);
            p.b = p.g = p.r = luma;
        });
        break;
    case FilterMeanToAlpha:
        apply([c](TBpp32& p) {
            // The old alpha plays no part here: channels 30, 60 and 90 have mean 60 and give alpha
            // 195.
            const uint32_t mean = (uint32_t(p.b) + p.g + p.r) / 3;
            p = TBpp32(c.b, c.g, c.r, uint8_t(255 - mean));
        });
        break;
    }
    return true;
}

bool CImage32::Filter(TFilterType type, TBpp32 c)
{
    return Filter(0, 0, width, height, type, c);
}

void CImage32::RevertPremultipliedAlpha()
{
    TGuard guard(this);
    ForEachSpan([](TBpp32* s, int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            TBpp32& p = s[i];
            // Alpha 0 would divide by zero, and 255 would change nothing.
            if (p.a == 0 || p.a == 255) continue;
            const float f = float(p.a) / 255.0f;
            // At alpha 128 a stored 100 becomes 199. A channel larger than its alpha would exceed
            // the byte, as 200 at alpha 100 gives 510, so the result is capped at 255.
            auto revert = [f](uint8_t v) { return uint8_t(std::min(255.0f, std::trunc(float(v) / f))); };
            p.b = revert(p.b);
            p.g = revert(p.g);
            p.r = revert(p.r);
        }
    });
}

void CImage32::DoPremultipliedAlpha()
{
    TGuard guard(this);
    ForEachSpan([](TBpp32* s, int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            TBpp32& p = s[i];
            if (p.a == 0 || p.a == 255) continue;
            const uint32_t a = p.a;
            // The division truncates, so a round trip can lose a step: at alpha 128, 100 reverts
            // to 199 and comes back as 99.
            p.b = uint8_t(p.b * a / 255);
            p.g = uint8_t(p.g * a / 255);
            p.r = uint8_t(p.r * a / 255);
        }
    });
}

void CImage32::InvertX()
{
    for (int y = 0; y < height; ++y) {
        TBpp32* row = Row(y);
        std::reverse(row, row + width);
    }
}

void CImage32::InvertY()
{
    // Stopping at half the height swaps each pair once; going on would undo the flip. With 5 rows,
    // 0 and 4 then 1 and 3 change places, and row 2 stays.
    for (int j = 0; j < height / 2; ++j)
        std::swap_ranges(Row(j), Row(j) + width, Row(height - 1 - j));
}

} // namespace vesk
