#include "vesk/resample.h"

#include <algorithm>
#include <vector>

namespace vesk {

namespace {

int WidthOf(const CImageBase* image)
{
    return image->Width();
}
int HeightOf(const CImageBase* image)
{
    return image->Height();
}
template <class T, int K> int WidthOf(const CImageTile<T, K>* image)
{
    return image->width;
}
template <class T, int K> int HeightOf(const CImageTile<T, K>* image)
{
    return image->height;
}

// v / 255 with rounding, as the 8-bit blends divide.
uint64_t Div255Round(uint64_t v)
{
    return (v + ((v + 1) >> 8) + 1) >> 8;
}

// Coverage in 1/255 of the source rows (or columns) that [p0, p1) of 16.16 positions meets. The far end
// is cut only where it lies inside the image; an end at or past the edge leaves the edge row whole.
struct TSpan
{
    int64_t first = 0, last = 0, lastRaw = 0;
    int64_t f0 = 0, f1 = 0;

    TSpan(int64_t p0, int64_t p1, int size)
    {
        first = p0 >> 16;
        lastRaw = p1 >> 16;
        last = std::min<int64_t>(lastRaw, int64_t(size) - 1);
        f0 = 255 - ((p0 >> 8) & 255);
        f1 = 255 - ((p1 >> 8) & 255);
    }
    bool Empty() const { return last < first; }
    bool Edge(int64_t k) const { return k == first || k == last; }
    int64_t Coverage(int64_t k) const
    {
        int64_t c = k == first ? f0 : 255;
        if (k == lastRaw) c -= f1;
        return std::max<int64_t>(c, 0);
    }
};

template <class TImage> void Average(const TImage* image, const TSpan& sy, const TSpan& sx, TBpp32& out)
{
    uint64_t sumF = 0, sumA = 0, sumB = 0, sumG = 0, sumR = 0;
    bool commonAlpha = true;
    const uint8_t alpha0 = image->PixelGet(int(sx.first), int(sy.first)).a;
    for (int64_t y = sy.first; y <= sy.last; ++y) {
        for (int64_t x = sx.first; x <= sx.last; ++x) {
            const TBpp32 p = image->PixelGet(int(x), int(y));
            commonAlpha = commonAlpha && p.a == alpha0;
            uint64_t f = 65025, a = uint64_t(p.a) * 255;
            if (sy.Edge(y) || sx.Edge(x)) {
                f = std::max<uint64_t>(uint64_t(sy.Coverage(y) * sx.Coverage(x)), 255);
                a = Div255Round(p.a * f);
            }
            sumF += f;
            sumA += a;
            sumB += p.b * a;
            sumG += p.g * a;
            sumR += p.r * a;
        }
    }
    if (sumA == 0) {
        out = TBpp32();
        return;
    }
    out.b = uint8_t(std::min<uint64_t>(sumB / sumA, 255));
    out.g = uint8_t(std::min<uint64_t>(sumG / sumA, 255));
    out.r = uint8_t(std::min<uint64_t>(sumR / sumA, 255));
    out.a = commonAlpha ? alpha0 : uint8_t(std::min<uint64_t>(sumA * 255 / sumF, 255));
}

template <class TImage> void Average(const TImage* image, const TSpan& sy, const TSpan& sx, TBpp8& out)
{
    uint64_t sumF = 0, sum = 0;
    bool common = true;
    const TBpp8 v0 = image->PixelGet(int(sx.first), int(sy.first));
    for (int64_t y = sy.first; y <= sy.last; ++y) {
        for (int64_t x = sx.first; x <= sx.last; ++x) {
            const TBpp8 v = image->PixelGet(int(x), int(y));
            common = common && v == v0;
            uint64_t f = 65025, s = uint64_t(v) * 255;
            if (sy.Edge(y) || sx.Edge(x)) {
                f = std::max<uint64_t>(uint64_t(sy.Coverage(y) * sx.Coverage(x)), 255);
                s = Div255Round(v * f);
            }
            sumF += f;
            sum += s;
        }
    }
    if (common)
        out = v0;
    else
        out = sum == 0 ? TBpp8(0) : TBpp8(std::min<uint64_t>(sum * 255 / sumF, 255));
}

template <class TDst, class TSrc>
bool StretchImpl(TDst* dst, const TSrc* src, int x, int y, int w, int h, TStretchType kind,
                 TProgressCallback callback)
{
    if (!dst || !src || static_cast<const void*>(dst) == static_cast<const void*>(src)) return false;
    const int dw = WidthOf(dst), dh = HeightOf(dst);
    const int sw = WidthOf(src), sh = HeightOf(src);

    const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    int64_t cols = int64_t(w) - (x < 0 ? -int64_t(x) : 0);
    int64_t rows = int64_t(h) - (y < 0 ? -int64_t(y) : 0);
    cols = std::max<int64_t>(0, std::min<int64_t>(cols, int64_t(dw) - x0));
    rows = std::max<int64_t>(0, std::min<int64_t>(rows, int64_t(dh) - y0));

    const bool hasSource = sw > 0 && sh > 0;
    const double rx = hasSource && dw > 0 ? double(sw) / double(dw) : 0.0;
    const double ry = hasSource && dh > 0 ? double(sh) / double(dh) : 0.0;
    const double cx = hasSource && dw >= 2 ? double(sw - 1) / double(dw - 1) : 0.0;
    const double cy = hasSource && dh >= 2 ? double(sh - 1) / double(dh - 1) : 0.0;
    if (hasSource && dw % sw == 0 && dh % sh == 0) kind = StretchNearest;
    const bool corner = kind == StretchBilinear || kind == StretchBicubic;
    const int64_t sx = int64_t((corner ? cx : rx) * 65536.0);
    const int64_t sy = int64_t((corner ? cy : ry) * 65536.0);
    const bool known = kind >= StretchNearest && kind <= StretchAverage;

    CImageLockPixelGuard<const TSrc> srcLock(src);
    CImageLockPixelGuard<TDst> dstLock(dst);
    TSamplerPixelOf<TSrc> v{};
    for (int64_t i = y0; i < y0 + rows; ++i) {
        for (int64_t j = x0; known && j < x0 + cols; ++j) {
            switch (kind) {
            case StretchNearest:
                v = src->PixelGet(int((sx / 2 + j * sx) >> 16), int((i * sy + sy / 2) >> 16));
                break;
            case StretchBilinear:
                if (!PixelGetAA(src, j * sx, i * sy, v)) continue;
                break;
            case StretchBicubic:
                PixelGetBC(src, j * sx, i * sy, v, false);
                break;
            default:
                PixelGetAverage(src, sx, sy, int(j), int(i), v);
                break;
            }
            dst->PixelSet(int(j), int(i), v);
        }
        CallbackPercent(callback, int(i - y0), int(rows));
    }
    return true;
}

} // namespace

template <class TImage>
void PixelGetAverage(const TImage* image, int64_t stepX, int64_t stepY, int dx, int dy,
                     TSamplerPixelOf<TImage>& out)
{
    out = TSamplerPixelOf<TImage>{};
    if (!image) return;
    const TSpan spanY(int64_t(dy) * stepY, int64_t(dy) * stepY + stepY, HeightOf(image));
    const TSpan spanX(int64_t(dx) * stepX, int64_t(dx) * stepX + stepX, WidthOf(image));
    if (spanY.Empty() || spanX.Empty()) return;
    Average(image, spanY, spanX, out);
}

bool Resample(CImage32* dst, const CImage32* src, int x, int y, int w, int h, TStretchType kind,
              TProgressCallback callback)
{
    return StretchImpl(dst, src, x, y, w, h, kind, callback);
}

bool ResampleTile(CImageTile32* dst, const CImageTile32* src, int x, int y, int w, int h, TStretchType kind,
                  TProgressCallback callback)
{
    return StretchImpl(dst, src, x, y, w, h, kind, callback);
}

bool StretchTile(CImage32* dst, const CImageTile32* src, int x, int y, int w, int h, TStretchType kind,
                 TProgressCallback callback)
{
    return StretchImpl(dst, src, x, y, w, h, kind, callback);
}

template <class TDst, class TSrc>
bool Stretch(TDst* dst, const TSrc* src, int x, int y, int w, int h, TStretchType kind,
             TProgressCallback callback)
{
    return StretchImpl(dst, src, x, y, w, h, kind, callback);
}

void UpsideDown(CImage32* image, const NRECT& rect, TProgressCallback callback)
{
    if (!image) return;
    const int width = image->Width(), height = image->Height();
    // Only rows inside the image can change; the column buffer holds at most the image's height.
    const int64_t top = rect.y, bottom = int64_t(rect.y) + rect.height;
    const int64_t r0 = std::max<int64_t>(top, 0), r1 = std::min<int64_t>(bottom, height);
    const int64_t c0 = std::max<int64_t>(rect.x, 0);
    const int64_t c1 = std::min<int64_t>(int64_t(rect.x) + rect.width, width);
    if (r1 <= r0 || c1 <= c0) return;
    CImageLockPixelGuard<CImage32> lock(image);
    std::vector<TBpp32> column(size_t(r1 - r0));
    for (int64_t x = c0; x < c1; ++x) {
        for (int64_t r = r0; r < r1; ++r)
            column[size_t(r - r0)] = image->PixelGet(int(x), int(r));
        for (int64_t r = r0; r < r1; ++r) {
            const int64_t s = top + bottom - 1 - r;
            image->PixelSet(int(x), int(r), s >= r0 && s < r1 ? column[size_t(s - r0)] : TBpp32());
        }
        CallbackPercent(callback, int(x - rect.x), rect.width);
    }
}

template bool Stretch<CImage8, CImage8>(CImage8*, const CImage8*, int, int, int, int, TStretchType,
                                        TProgressCallback);
template void PixelGetAverage<CImage32>(const CImage32*, int64_t, int64_t, int, int, TBpp32&);
template void PixelGetAverage<CImage8>(const CImage8*, int64_t, int64_t, int, int, TBpp8&);
template void PixelGetAverage<CImageTile32>(const CImageTile32*, int64_t, int64_t, int, int, TBpp32&);

} // namespace vesk
