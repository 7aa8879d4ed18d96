#include "engine/fill/mask_smooth.h"

#include "vesk/blend/blend_mode.h"
#include "vesk/blend/blt_info.h"

namespace vesk {

namespace {

enum TRamp { kRise, kFall, kHump, kDip };

// Value of ramp pixel p of a ledge of length len (integer division throughout).
uint8_t RampValue(TRamp shape, int p, int len)
{
    const int d = len + 2;
    const int h = len / 2;
    auto step = [d](int k) { return k * 255 / d; };
    switch (shape) {
    case kRise:
        return uint8_t(step(p + 1));
    case kFall:
        return uint8_t(255 - step(p + 1));
    case kHump:
        return uint8_t(p < h ? 2 * step(p + 1) : 255 - 2 * step(p - h + 1));
    case kDip:
        return uint8_t(p < h ? 255 - 2 * step(p + 1) : 2 * step(p - h + 1));
    }
    return 0;
}

// One pass walks lines (rows, or columns when kColumns) of the mask. Positions are (along, line): along
// runs within a line, line picks it; the neighbour lines line - 1 ("before") and line + 1 ("after") take
// the places of the rows above and below.
template <bool kColumns> class CLedgeWalker
{
public:
    CLedgeWalker(const CImageTile8& mask, CImageTile8& coverage)
        : mask(mask), coverage(coverage), alongSize(kColumns ? mask.height : mask.width),
          lineSize(kColumns ? mask.width : mask.height)
    {
    }

    void Line(int line, int from, int to)
    {
        const int before = line - 1;
        const int after = line + 1;
        int a = from;
        while (a < to) {
            if (a % CImageTile8::kTile == 0 && SkipsTile(a, line)) {
                a += CImageTile8::kTile;
                continue;
            }
            if (Get(a, line) != 0) {
                ++a;
                continue;
            }
            bool last = false;
            bool moved = false;
            // Opening against the line after.
            if ((!Inside(a - 1, after) || Get(a - 1, after) == 0) && Inside(a, after) &&
                Get(a, after) == 255) {
                int u;
                if (Scan(a, line, after, u)) {
                    Write(line, a, u, kRise);
                    last = true;
                } else {
                    Write(line, a, u, kHump);
                }
                a = u;
                moved = true;
            }
            // Closing against the line after.
            if (!last && Inside(a - 1, after) && Inside(a, after) && Get(a - 1, after) == 255 &&
                Get(a, after) == 255) {
                int u;
                if (Scan(a, line, after, u)) {
                    Write(line, a, u, kDip);
                    last = true;
                } else {
                    Write(line, a, u, kFall);
                }
                a = u;
                moved = true;
            }
            // Opening against the line before.
            if (!last && (!Inside(a - 1, before) || Get(a - 1, before) == 0) && Inside(a, before) &&
                Get(a, before) == 255) {
                int u;
                if (Scan(a, line, before, u)) {
                    Write(line, a, u, kRise);
                    last = true;
                } else {
                    Write(line, a, u, kHump);
                }
                a = u;
                moved = true;
            }
            // Closing against the line before.
            if (!last && Inside(a - 1, before) && Inside(a, before) && Get(a - 1, before) == 255 &&
                Get(a, before) == 255) {
                int u;
                const bool closed = Scan(a, line, before, u);
                Write(line, a, u, closed ? kDip : kFall);
                a = u;
            } else if (!moved) {
                ++a;
            }
        }
    }

private:
    const CImageTile8& mask;
    CImageTile8& coverage;
    const int alongSize;
    const int lineSize;

    bool Inside(int a, int line) const
    {
        return unsigned(a) < unsigned(alongSize) && unsigned(line) < unsigned(lineSize);
    }
    TBpp8 Get(int a, int line) const { return kColumns ? mask.PixelGet(line, a) : mask.PixelGet(a, line); }
    bool SkipsTile(int a, int line) const
    {
        TBpp8 color = 0;
        const int c = (kColumns ? line : a) / CImageTile8::kTile;
        const int r = (kColumns ? a : line) / CImageTile8::kTile;
        return mask.GetTile(c, r, &color) == nullptr && color != 0;
    }
    // Scans the ledge that starts at a along the neighbour line k; u receives its end (exclusive). True
    // when it ends closed (the line itself is full again), false when open (the neighbour's full stretch
    // ended, or the image did).
    bool Scan(int a, int line, int k, int& u) const
    {
        for (u = a + 1;; ++u) {
            if (u >= alongSize) return false;
            const TBpp8 m = Get(u, line);
            if (m == 255) return true;
            if (m == 0 && Get(u, k) == 0) return false;
        }
    }
    void Write(int line, int a, int u, TRamp shape)
    {
        const int len = u - a;
        for (int p = 0; p < len; ++p)
            Put(a + p, line, RampValue(shape, p, len));
    }
    void Put(int a, int line, uint8_t v)
    {
        if (!Inside(a, line)) return;
        const int x = kColumns ? line : a;
        const int y = kColumns ? a : line;
        if (v == 255) {
            coverage.PixelSet(x, y, v);
            return;
        }
        const unsigned old = coverage.PixelGet(x, y);
        coverage.PixelSet(x, y, uint8_t((255u * v + old * (255u - v)) / 255u));
    }
};

} // namespace

void SmoothMaskEdgesRows(const NRECT* rect, const CImageTile8& mask, CImageTile8& coverage)
{
    if (!rect || rect->height <= 0) return;
    CLedgeWalker<false> walker(mask, coverage);
    for (int y = rect->y; y < rect->y + rect->height; ++y)
        walker.Line(y, rect->x, rect->x + rect->width);
}

void SmoothMaskEdgesColumns(const NRECT* rect, const CImageTile8& mask, CImageTile8& coverage)
{
    if (!rect || rect->width <= 0) return;
    CLedgeWalker<true> walker(mask, coverage);
    for (int x = rect->x; x < rect->x + rect->width; ++x)
        walker.Line(x, rect->y, rect->y + rect->height);
}

bool SmoothMaskEdges(CImageTile8* mask, const NRECT* rect)
{
    if (!mask || !rect) return true;
    CImageTile8 coverage;
    if (!coverage.Resize(mask->width, mask->height)) return true;
    mask->Optimize();
    SmoothMaskEdgesRows(rect, *mask, coverage);
    SmoothMaskEdgesColumns(rect, *mask, coverage);
    CBltInfo<TBpp8> info(kBltOr);
    info.opacity = 255;
    mask->Blt(&info, 0, 0, &coverage, 0, 0, mask->width, mask->height);
    return true;
}

} // namespace vesk
