// What the per-pixel effects share: the masked mix of a channel, the span of a tile that lies inside the
// request, the mask values of a tile row, the tile front that prepares one record per tile for the task
// runner, and a writer that keeps absent tiles absent while it writes single pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/effect/effect_record.h"
#include "engine/filter/filter_request.h"
#include "vesk/core/pixel.h"
#include "vesk/image/tile_image.h"
#include "vesk/runtime/task.h"

namespace vesk {
namespace effect_detail {

// Row y of a tile's raster image.
inline TBpp32* RowOf(CImage32* t, int y)
{
    return t->PixelAddressNC(0, y);
}
inline const TBpp32* RowOf(const CImage32* t, int y)
{
    return t->PixelAddressNC(0, y);
}
template <class T, int kBits> T* RowOf(CImagePlain<T, kBits>* t, int y)
{
    return t->Pixels() + int64_t(y) * (t->RowBytes() / int64_t(sizeof(T)));
}
template <class T, int kBits> const T* RowOf(const CImagePlain<T, kBits>* t, int y)
{
    return t->Pixels() + int64_t(y) * (t->RowBytes() / int64_t(sizeof(T)));
}

// 8-bit channels: v / 255 rounded down by the compositing division. 16-bit channels: a plain truncating
// v / 255 in 64 bits, so mask 0 keeps the old value and equal values stay equal.
inline uint8_t Mix(unsigned m, uint8_t n, uint8_t o)
{
    return uint8_t(DivideBy255(unsigned(n) * m + unsigned(o) * (255u - m)));
}
inline uint16_t Mix(unsigned m, uint16_t n, uint16_t o)
{
    return uint16_t((uint64_t(n) * m + uint64_t(o) * (255u - m)) / 255u);
}
template <class P> inline P MixRGB(unsigned m, const P& n, const P& o)
{
    P r = o;
    r.r = Mix(m, n.r, o.r);
    r.g = Mix(m, n.g, o.g);
    r.b = Mix(m, n.b, o.b);
    return r;
}
template <class P> inline P MixAll(unsigned m, const P& n, const P& o)
{
    if constexpr (sizeof(P) <= 2) {
        return Mix(m, n, o);
    } else {
        P r = MixRGB(m, n, o);
        r.a = Mix(m, n.a, o.a);
        return r;
    }
}

// The part of tile (ox, oy) inside both the rectangle and the image of w x h.
inline TTileSpan TileSpan(const NRECT& rect, int ox, int oy, int w, int h)
{
    auto cut = [](int64_t lo, int64_t hi, int64_t size, int64_t o, int& a, int& b) {
        lo = std::max<int64_t>(lo, 0);
        hi = std::min<int64_t>(hi, size);
        a = int(std::clamp<int64_t>(lo - o, 0, 128));
        b = int(std::clamp<int64_t>(hi - o, 0, 128));
    };
    TTileSpan s;
    cut(rect.x, int64_t(rect.x) + rect.width, w, ox, s.x0, s.x1);
    cut(rect.y, int64_t(rect.y) + rect.height, h, oy, s.y0, s.y1);
    return s;
}

// A mask value by mask coordinates; 0 outside the mask. Keeps the last tile it looked at.
class CMaskReader
{
public:
    explicit CMaskReader(const CImageTile8* mask) : mask(mask) {}
    uint8_t At(int64_t mx, int64_t my)
    {
        if (mx < 0 || my < 0 || mx >= mask->width || my >= mask->height) return 0;
        const int c = int(mx >> 7), r = int(my >> 7);
        if (c != col || r != row) {
            col = c;
            row = r;
            tile = mask->GetTile(c, r, &uniform);
        }
        return tile ? RowOf(tile, int(my & 127))[mx & 127] : uniform;
    }

private:
    const CImageTile8* mask;
    const CImage8* tile = nullptr;
    TBpp8 uniform = 0;
    int col = -1, row = -1;
};

// Mask values of tile row y (tile coordinates) for pixels x0 to x1 - 1 into m[x]; 255 without a mask.
// False when every one of them is 0.
inline bool MaskRow(const CImageTile8* mask, int32_t ofsX, int32_t ofsY, int ox, int oy, int y, int x0,
                    int x1, uint8_t* m)
{
    if (!mask) {
        std::fill(m + x0, m + x1, uint8_t(255));
        return true;
    }
    CMaskReader reader(mask);
    const int64_t my = int64_t(oy) + y + ofsY;
    bool any = false;
    for (int x = x0; x < x1; ++x) {
        m[x] = reader.At(int64_t(ox) + x + ofsX, my);
        any |= m[x] != 0;
    }
    return any;
}

// Visits the request's tile range row by row, columns inner, and makes one record per tile that has
// pixels inside the request and is present or absent with a value other than 0; each tile is created on
// this thread before the run, and any tile that cannot be created stops the call before a pixel changes.
// The workers write pixels only: the counts of their tiles advance here afterwards. False when the
// request is missing, a tile could not be created or the progress callback cancelled the run.
template <class TRec, class TImage>
bool RunTileFront(const CFilterInfo* info, CImageTile<TImage>* image, void (*func)(void*), const TRec& base)
{
    if (!info || !image) return false;
    int c0, r0, nc, nr;
    GetFilterRange(&info->rect, &c0, &r0, &nc, &nr);
    std::vector<TRec> records;
    const typename CImageTile<TImage>::P zero{};
    for (int64_t r = r0; r < int64_t(r0) + nr; ++r)
        for (int64_t c = c0; c < int64_t(c0) + nc; ++c) {
            if (!image->InGrid(int(c), int(r))) continue;
            const TTileSpan span =
                TileSpan(info->rect, int(c) * 128, int(r) * 128, image->width, image->height);
            if (span.Empty()) continue;
            typename CImageTile<TImage>::P uniform;
            const auto* present =
                static_cast<const CImageTile<TImage>*>(image)->GetTile(int(c), int(r), &uniform);
            if (!present && uniform == zero) continue;
            TRec rec = base;
            rec.originX = int32_t(c * 128);
            rec.originY = int32_t(r * 128);
            rec.span = span;
            rec.mask = info->mask;
            rec.maskOfsX = info->maskOfsX;
            rec.maskOfsY = info->maskOfsY;
            records.push_back(rec);
        }
    for (auto& rec : records)
        if (!(rec.tile = image->AllocTile(rec.originX / 128, rec.originY / 128))) return false;
    std::vector<void*> params;
    params.reserve(records.size());
    for (auto& rec : records)
        params.push_back(&rec);
    NRunInfo run(func, info->callback);
    {
        CImageLockPixelGuard<CImageTile<TImage>> lockImage(image);
        CImageLockPixelGuard<const CImageTile8> lockMask(info->mask);
        NRunTask(&run, params);
    }
    for (const auto& rec : records)
        image->AllocTile(rec.originX / 128, rec.originY / 128);
    return run.state != 1;
}

// Single-pixel writes into a tile image that leave an absent tile absent while the written value equals
// its uniform value. Keeps the last tile it looked at; the first write into a tile advances its count.
template <class TImage> class CTileWriter
{
public:
    using P = typename CImageTile<TImage>::P;
    explicit CTileWriter(CImageTile<TImage>* image) : image(image) {}

    // (x, y) inside the image.
    bool Set(int x, int y, const P& v)
    {
        const int c = x >> 7, r = y >> 7;
        if (c != col || r != row) {
            col = c;
            row = r;
            tile =
                const_cast<TImage*>(static_cast<const CImageTile<TImage>*>(image)->GetTile(c, r, &uniform));
            if (tile) tile = image->AllocTile(c, r);
        }
        if (!tile) {
            if (v == uniform) return true;
            if (!(tile = image->AllocTile(c, r))) return false;
        }
        RowOf(tile, y & 127)[x & 127] = v;
        return true;
    }
    // Pixels x0 to x1 - 1 of row y, all inside the image.
    bool Fill(int x0, int x1, int y, const P& v)
    {
        while (x0 < x1) {
            const int end = std::min(x1, (x0 & ~127) + 128);
            if (!Set(x0, y, v)) return false;
            if (tile)
                std::fill(RowOf(tile, y & 127) + (x0 & 127), RowOf(tile, y & 127) + ((end - 1) & 127) + 1, v);
            x0 = end;
        }
        return true;
    }

private:
    CImageTile<TImage>* image;
    TImage* tile = nullptr;
    P uniform{};
    int col = -1, row = -1;
};

} // namespace effect_detail
} // namespace vesk
