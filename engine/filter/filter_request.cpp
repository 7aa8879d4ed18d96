#include "engine/filter/filter_request.h"

#include <algorithm>
#include <vector>

#include "engine/filter/tile_lines_internal.h"

namespace vesk {

using namespace filter_detail;

void CFilterInfo::Set(const CImage32* image, TProgressCallback cb)
{
    callback = cb;
    rect.Set(0, 0, image->Width(), image->Height());
}

void CFilterInfo::Set(const CImage8* image, TProgressCallback cb)
{
    callback = cb;
    rect.Set(0, 0, image->Width(), image->Height());
}

void CFilterInfo::SetRect(const NRECT* r)
{
    rect = NRECT::And(&rect, r);
}

bool CFilterInfo::MaskClips(const CImageTile8& selection)
{
    if (!selection.tiles || selection.tileCount == 0) return false;
    const uint8_t first = selection.tileColors[0];
    for (int i = 0; i < selection.tileCount; ++i)
        if (selection.tiles[i] || selection.tileColors[i] != first) return true;
    return first != 0 && first != 255;
}

uint8_t CFilterInfo::MaskAt(int x, int y) const
{
    if (!mask) return 0;
    const int64_t mx = int64_t(x) + maskOfsX, my = int64_t(y) + maskOfsY;
    if (mx < 0 || my < 0 || mx >= mask->width || my >= mask->height) return 0;
    return mask->PixelGet(int(mx), int(my));
}

void GetFilterRange(const NRECT* rect, int* col, int* row, int* cols, int* rows)
{
    *col = rect->x / 128;
    *row = rect->y / 128;
    *cols = int((int64_t(rect->width) + 127) / 128 + 2);
    *rows = int((int64_t(rect->height) + 127) / 128 + 2);
}

namespace {

// v / 255 of v = m a + (255 - m) b: for 8-bit values the same as the compositing rounding
// (v + ((v + 1) >> 8) + 1) >> 8, and on 16-bit values it keeps equal inputs equal.
template <class C> inline C Blend(unsigned m, C a, C b)
{
    return C((uint64_t(m) * a + uint64_t(255 - m) * b) / 255);
}

template <class P> inline P MergePixel(unsigned m, P s, P d)
{
    if constexpr (kColour<P>) {
        P r;
        if (d.a == 0) {
            r.b = s.b;
            r.g = s.g;
            r.r = s.r;
        } else {
            r.b = s.b == d.b ? d.b : Blend(m, s.b, d.b);
            r.g = s.g == d.g ? d.g : Blend(m, s.g, d.g);
            r.r = s.r == d.r ? d.r : Blend(m, s.r, d.r);
        }
        r.a = Blend(m, s.a, d.a);
        return r;
    } else {
        return Blend(m, s, d);
    }
}

template <class T> void Merge(const CFilterInfo* info, CImageTile<T>* target, const CImageTile<T>* filtered)
{
    using P = typename CImageTile<T>::P;
    if (!info || !info->mask || !target || !filtered) return;
    const NRECT& R = info->rect;
    const int fw = filtered->width, fh = filtered->height;
    const int y0 = std::max(R.y, 0);
    const int y1 = int(std::min<int64_t>(std::max<int64_t>(int64_t(R.y) + R.height, 0), fh));
    const int x0 = std::min(std::max(R.x, 0), fw);
    const int x1 = int(std::min<int64_t>(std::max<int64_t>(int64_t(R.x) + R.width, 0), fw));
    if (x1 <= x0 || y1 <= y0) return;
    const CImageTile8& M = *info->mask;
    std::vector<uint8_t> m(size_t(x1 - x0));
    std::vector<P> s(static_cast<size_t>(fw)), d(static_cast<size_t>(target->width) + 1),
        out(static_cast<size_t>(target->width) + 1);
    CImageLockPixelGuard<const CImageTile<T>> lockF(filtered);
    CImageLockPixelGuard<CImageTile<T>> lockT(target);
    CImageLockPixelGuard<const CImageTile8> lockM(&M);
    const int tx1 = std::min(x1, target->width);
    for (int y = y0; y < y1; ++y) {
        const int64_t my = int64_t(y) + info->maskOfsY;
        if (my < 0 || my >= M.height) continue;
        if (y >= target->height || tx1 <= x0) continue;
        // The mask row under [x0, x1); ReadLine gives 0 beyond the mask, so an offset moving the mask off
        // the image leaves those pixels alone.
        const int64_t mx0 = int64_t(x0) + info->maskOfsX, mx1 = int64_t(x1) + info->maskOfsX;
        if (mx1 <= 0 || mx0 >= M.width) continue;
        std::fill(m.begin(), m.end(), uint8_t(0));
        const int ra = int(std::max<int64_t>(mx0, 0)), rb = int(std::min<int64_t>(mx1, M.width));
        ReadLine<uint8_t>(M, true, int(my), ra, rb, m.data(), int(mx0));
        bool any = false;
        for (uint8_t v : m)
            any |= v != 0;
        if (!any) continue;
        ReadLine<P>(*filtered, true, y, x0, x1, s.data());
        ReadLine<P>(*target, true, y, x0, tx1, d.data());
        for (int x = x0; x < tx1; ++x) {
            const unsigned mv = m[size_t(x - x0)];
            out[size_t(x)] = mv == 0     ? d[size_t(x)]
                             : mv == 255 ? s[size_t(x)]
                                         : MergePixel(mv, s[size_t(x)], d[size_t(x)]);
        }
        // Runs whose mask is 0 throughout keep their tiles untouched (and absent tiles absent).
        for (int a = x0; a < tx1;) {
            const int e = std::min(tx1, (a / 128 + 1) * 128);
            bool set = false;
            for (int x = a; x < e && !set; ++x)
                set = m[size_t(x - x0)] != 0;
            if (set) WriteLine(*target, true, y, a, e, out.data(), true);
            a = e;
        }
    }
}

} // namespace

void FilterMerge(const CFilterInfo* info, CImageTile32* target, const CImageTile32* filtered)
{
    Merge(info, target, filtered);
}
void FilterMerge(const CFilterInfo* info, CImageTile64* target, const CImageTile64* filtered)
{
    Merge(info, target, filtered);
}
void FilterMerge(const CFilterInfo* info, CImageTile8* target, const CImageTile8* filtered)
{
    Merge(info, target, filtered);
}
void FilterMerge(const CFilterInfo* info, CImageTile16* target, const CImageTile16* filtered)
{
    Merge(info, target, filtered);
}

} // namespace vesk
