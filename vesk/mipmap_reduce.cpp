/*
 * Halves 128 x 128 source tiles into 64 x 64 quadrants of level tiles for four pixel formats. The
 * tile Update overloads share one template, which looks up each source tile, decides whether its
 * quadrant needs writing, allocates the level tile and passes raw pixel pointers to BltMipmap. The
 * kernels visit the source in 2 x 2 blocks: single-channel pixels take a truncated mean, colour
 * pixels a mean weighted by alpha so that transparent pixels do not tint the result. The gamma
 * kernels walk the same way but average table values; Update here uses only the plain ones.
 * Nothing is kept between calls.
 */
#include "vesk/mipmap_reduce.h"

#include <algorithm>

#include "vesk/blt_info.h"

namespace vesk {

namespace {

constexpr int kB = CMipmapBoost::kBlock;
constexpr int kQ = CMipmapBoost::kQuad;

// Writes 64 pixels in each of 64 rows but steps a full tile row of 128 between them, so the
// neighbouring quadrants of the tile stay as they are. The line length goes to FillTileLine in
// bytes.
template <class P>
void FillQuad(P* dst, P fill)
{
    for (int y = 0; y < kQ; ++y)
        FillTileLine(reinterpret_cast<unsigned char*>(dst + size_t(y) * kB), int(kQ * sizeof(P)), fill);
}

// 8- and 16-bit: the truncated mean of four, summed in 32 bits.
template <class P>
void ReducePlain(const P* src, P* dst)
{
    for (int y = 0; y < kQ; ++y)
    {
        // Level row y reads source rows 2y and 2y + 1: y = 3 reads rows 6 and 7, the second one
        // 128 pixels after the first.
        const P* s0 = src + size_t(2 * y) * kB;
        const P* s1 = s0 + kB;
        P* d = dst + size_t(y) * kB;
        // Truncation rounds down: 1, 2, 2, 2 sum to 7 and give 1.
        for (int x = 0; x < kQ; ++x)
            d[x] = P((uint32_t(s0[2 * x]) + s0[2 * x + 1] + s1[2 * x] + s1[2 * x + 1]) >> 2);
    }
}

// Calls f once per output pixel with the upper left, upper right, lower left and lower right
// source pixels, in that order. The order matches the parameters p00, p01, p10, p11 of Reduce.
template <class P, class F>
void ForEachBlock(const P* src, P* dst, F f)
{
    for (int y = 0; y < kQ; ++y)
    {
        const P* s0 = src + size_t(2 * y) * kB;
        const P* s1 = s0 + kB;
        P* d = dst + size_t(y) * kB;
        for (int x = 0; x < kQ; ++x)
            d[x] = f(s0[2 * x], s0[2 * x + 1], s1[2 * x], s1[2 * x + 1]);
    }
}

// Compares channel by channel, alpha included.
template <class P>
bool Same(const P& a, const P& b)
{
    return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a;
}

// These overloads let UpdateTiles ask the same question of each pixel format; a colour pixel
// counts as zero only when its alpha is zero too.
bool IsZero(TBpp8 v) { return v == 0; }
bool IsZero(TBpp16 v) { return v == 0; }
bool IsZero(const TBpp32& v) { return v.b == 0 && v.g == 0 && v.r == 0 && v.a == 0; }
bool IsZero(const TBpp64& v) { return v.b == 0 && v.g == 0 && v.r == 0 && v.a == 0; }

// Walks the tile rectangle in source tiles. Up to four source tiles share one level tile, and each
// writes only its own quadrant, so a rectangle covering one of them leaves the other three
// quadrants alone.
template <class TImg>
void UpdateTiles(TImg* dst, const TImg* src, const NRECT* rect)
{
    using P = typename TImg::P;
    // A missing argument or an empty rectangle is a silent no-op.
    if (!dst || !src || !rect || rect->width <= 0 || rect->height <= 0)
        return;
    // The look-up that decides whether to skip goes through a pointer to const, so it can only
    // reach a const GetTile and cannot alter the level.
    const TImg* cdst = dst;
    // The counters are 64-bit so that y + height cannot overflow for a rectangle near the end of
    // the int range.
    for (int64_t i = rect->y; i < int64_t(rect->y) + rect->height; ++i)
    {
        for (int64_t j = rect->x; j < int64_t(rect->x) + rect->width; ++j)
        {
            // Negative or huge positions have neither a source tile nor a level tile.
            if (j < 0 || i < 0 || j > INT32_MAX / kB || i > INT32_MAX / kB)
                continue;
            const int c = int(j);
            const int r = int(i);
            P fill{};
            const P* p = nullptr;
            // A tile beyond the source keeps p null and fill zero, which the code below treats
            // like an absent tile of value 0.
            if (int64_t(c) * kB < src->width && int64_t(r) * kB < src->height && src->InGrid(c, r))
            {
                if (const auto* tile = src->GetTile(c, r, &fill))
                    p = tile->PixelAddress(0, 0);
            }
            // Source tile (5, 2) belongs to level tile (2, 1) and, being odd in c and even in r,
            // lands at pixel (64, 0) of it.
            const int dc = c / 2;
            const int dr = r / 2;
            if (!p && IsZero(fill))
            {
                // A zero quadrant that starts outside the level has nothing to clear, so no tile
                // is allocated for it.
                if (int64_t(c) * kQ >= dst->width || int64_t(r) * kQ >= dst->height || !dst->InGrid(dc, dr))
                    continue;
                P uniform{};
                // An absent level tile of value 0 already shows the result. If its uniform value
                // is something else, the tile must be allocated and the quadrant zeroed, or the
                // old value would remain visible.
                if (!cdst->GetTile(dc, dr, &uniform) && IsZero(uniform))
                    continue;
            }
            auto* tile = dst->AllocTile(dc, dr);
            // A tile that cannot be had is skipped and the remaining ones are still reduced; the
            // caller gets no report.
            if (!tile)
                continue;
            CMipmapBoost::BltMipmap(p, tile->PixelAddress((c & 1) * kQ, (r & 1) * kQ), fill);
        }
    }
}

} // namespace

void CMipmapBoost::BltMipmap(const TBpp8* src, TBpp8* dst, TBpp8 fill)
{
    if (src)
        ReducePlain(src, dst);
    else
        FillQuad(dst, fill);
}

void CMipmapBoost::BltMipmap(const TBpp16* src, TBpp16* dst, TBpp16 fill)
{
    if (src)
        ReducePlain(src, dst);
    else
        FillQuad(dst, fill);
}

TBpp32 CMipmapBoost::Reduce(const TBpp32& p00, const TBpp32& p01, const TBpp32& p10, const TBpp32& p11)
{
    // Four fully transparent pixels give an all-zero pixel, whatever colours they hold; this also
    // keeps s from being a zero divisor below.
    const uint32_t s = uint32_t(p00.a) + p01.a + p10.a + p11.a;
    if (s == 0)
        return TBpp32();
    const bool equalAlpha = p00.a == p01.a && p00.a == p10.a && p00.a == p11.a;
    // 1020 is 4 x 255, so this shortcut takes only opaque blocks of one colour.
    if (s == 1020 && Same(p00, p01) && Same(p00, p10) && Same(p00, p11))
        return p00;
    if (equalAlpha)
    {
        // Opaque blocks land here too: their common alpha is 255.
        return TBpp32(uint8_t((uint32_t(p00.b) + p01.b + p10.b + p11.b) >> 2),
                      uint8_t((uint32_t(p00.g) + p01.g + p10.g + p11.g) >> 2),
                      uint8_t((uint32_t(p00.r) + p01.r + p10.r + p11.r) >> 2), uint8_t(s >> 2));
    }
    // Each channel is weighted by its pixel's alpha. One opaque pixel with b = 200 beside three
    // transparent ones gives b = 200 x 255 / 255 = 200 and alpha 255 >> 2 = 63, so the colour
    // survives and only the coverage drops.
    const auto w = [&](uint8_t TBpp32::*ch) {
        return uint8_t((uint32_t(p00.*ch) * p00.a + uint32_t(p01.*ch) * p01.a + uint32_t(p10.*ch) * p10.a +
                        uint32_t(p11.*ch) * p11.a) /
                       s);
    };
    return TBpp32(w(&TBpp32::b), w(&TBpp32::g), w(&TBpp32::r), uint8_t(s >> 2));
}

TBpp64 CMipmapBoost::Reduce(const TBpp64& p00, const TBpp64& p01, const TBpp64& p10, const TBpp64& p11)
{
    const uint32_t s = uint32_t(p00.a) + p01.a + p10.a + p11.a;
    if (s == 0)
        return TBpp64();
    const bool equalAlpha = p00.a == p01.a && p00.a == p10.a && p00.a == p11.a;
    // 262140 is 4 x 65535, the alpha sum of an opaque block.
    if (s == 262140 && Same(p00, p01) && Same(p00, p10) && Same(p00, p11))
        return p00;
    if (equalAlpha)
    {
        return TBpp64(uint16_t((uint32_t(p00.b) + p01.b + p10.b + p11.b) >> 2),
                      uint16_t((uint32_t(p00.g) + p01.g + p10.g + p11.g) >> 2),
                      uint16_t((uint32_t(p00.r) + p01.r + p10.r + p11.r) >> 2), uint16_t(s >> 2));
    }
    // Alphas such as 1, 1, 1, 0 sum to 3, and 3 >> 2 would make the divisor zero.
    if (s < 4)
        return TBpp64();
    // Weights are the alphas shifted right by 2 so that the products fit 32 bits; the divisor is the
    // shifted sum, not the sum of the shifted weights.
    const uint32_t a00 = p00.a >> 2, a01 = p01.a >> 2, a10 = p10.a >> 2, a11 = p11.a >> 2;
    // The shifted weights add up to at most d, so the quotient cannot exceed the largest channel
    // value and fits 16 bits.
    const uint32_t d = s >> 2;
    const auto w = [&](uint16_t TBpp64::*ch) {
        return uint16_t((uint32_t(p00.*ch) * a00 + uint32_t(p01.*ch) * a01 + uint32_t(p10.*ch) * a10 +
                         uint32_t(p11.*ch) * a11) /
                        d);
    };
    return TBpp64(w(&TBpp64::b), w(&TBpp64::g), w(&TBpp64::r), uint16_t(d));
}

void CMipmapBoost::BltMipmap(const TBpp32* src, TBpp32* dst, TBpp32 fill)
{
    if (!src)
        return FillQuad(dst, fill);
    // Reduce is overloaded, so its bare name could not be deduced as the template argument; the
    // lambda picks the overload.
    ForEachBlock(src, dst, [](const TBpp32& a, const TBpp32& b, const TBpp32& c, const TBpp32& d) {
        return Reduce(a, b, c, d);
    });
}

void CMipmapBoost::BltMipmap(const TBpp64* src, TBpp64* dst, TBpp64 fill)
{
    if (!src)
        return FillQuad(dst, fill);
    ForEachBlock(src, dst, [](const TBpp64& a, const TBpp64& b, const TBpp64& c, const TBpp64& d) {
        return Reduce(a, b, c, d);
    });
}

void CMipmapBoost::BltMipmapGamma(const TBpp8* src, TBpp8* dst, TBpp8 fill, const uint8_t* toLinear,
                                  const uint8_t* fromLinear)
{
    if (!src)
        return FillQuad(dst, fill);
    ForEachBlock(src, dst, [&](TBpp8 a, TBpp8 b, TBpp8 c, TBpp8 d) {
        return fromLinear[(uint32_t(toLinear[a]) + toLinear[b] + toLinear[c] + toLinear[d]) >> 2];
    });
}

void CMipmapBoost::BltMipmapGamma(const TBpp16* src, TBpp16* dst, TBpp16 fill, const uint64_t* toLinear,
                                  const uint64_t* fromLinear)
{
    if (!src)
        return FillQuad(dst, fill);
    ForEachBlock(src, dst, [&](TBpp16 a, TBpp16 b, TBpp16 c, TBpp16 d) {
        const uint32_t sum = uint32_t(toLinear[a]) + uint32_t(toLinear[b]) + uint32_t(toLinear[c]) +
                             uint32_t(toLinear[d]);
        // Tables whose entries leave the 16-bit range would index past the end: clamp to the table.
        const int32_t i = std::clamp(int32_t(sum) >> 2, int32_t(0), int32_t(65535));
        return TBpp16(fromLinear[i]);
    });
}

void CMipmapBoost::BltMipmapGamma(const TBpp32* src, TBpp32* dst, TBpp32 fill, const uint8_t* toLinear,
                                  const uint8_t* fromLinear)
{
    if (!src)
        return FillQuad(dst, fill);
    ForEachBlock(src, dst, [&](const TBpp32& p00, const TBpp32& p01, const TBpp32& p10, const TBpp32& p11) {
        const uint32_t s = uint32_t(p00.a) + p01.a + p10.a + p11.a;
        if (s == 0)
            return TBpp32();
        // A flat opaque block is returned as it is, since a trip through both tables need not give
        // back the same value.
        if (s == 1020 && Same(p00, p01) && Same(p00, p10) && Same(p00, p11))
            return p00;
        const bool equalAlpha = p00.a == p01.a && p00.a == p10.a && p00.a == p11.a;
        if (equalAlpha)
        {
            const auto m = [&](uint8_t TBpp32::*ch) {
                return fromLinear[(uint32_t(toLinear[p00.*ch]) + toLinear[p01.*ch] + toLinear[p10.*ch] +
                                   toLinear[p11.*ch]) >>
                                  2];
            };
            return TBpp32(m(&TBpp32::b), m(&TBpp32::g), m(&TBpp32::r), uint8_t(s >> 2));
        }
        const auto w = [&](uint8_t TBpp32::*ch) {
            const uint32_t v = (uint32_t(toLinear[p00.*ch]) * p00.a + uint32_t(toLinear[p01.*ch]) * p01.a +
                                uint32_t(toLinear[p10.*ch]) * p10.a + uint32_t(toLinear[p11.*ch]) * p11.a) /
                               s;
            // A weighted mean of byte entries is at most 255, so the mask does not change v.
            return fromLinear[v & 0xFF];
        };
        return TBpp32(w(&TBpp32::b), w(&TBpp32::g), w(&TBpp32::r), uint8_t(s >> 2));
    });
}

void CMipmapBoost::BltMipmapGamma(const TBpp64* src, TBpp64* dst, TBpp64 fill, const uint64_t* toLinear,
                                  const uint64_t* fromLinear)
{
    if (!src)
        return FillQuad(dst, fill);
    ForEachBlock(src, dst, [&](const TBpp64& p00, const TBpp64& p01, const TBpp64& p10, const TBpp64& p11) {
        const uint32_t s = uint32_t(p00.a) + p01.a + p10.a + p11.a;
        if (s == 0)
            return TBpp64();
        if (s == 262140 && Same(p00, p01) && Same(p00, p10) && Same(p00, p11))
            return p00;
        const bool equalAlpha = p00.a == p01.a && p00.a == p10.a && p00.a == p11.a;
        if (equalAlpha)
        {
            const auto m = [&](uint16_t TBpp64::*ch) {
                const uint64_t sum = uint64_t(uint32_t(toLinear[p00.*ch])) + uint32_t(toLinear[p01.*ch]) +
                                     uint32_t(toLinear[p10.*ch]) + uint32_t(toLinear[p11.*ch]);
                // The mask wraps an index that oversized table entries would push past 65535,
                // whereas the 16-bit kernel clamps it.
                return uint16_t(fromLinear[(sum >> 2) & 0xFFFF]);
            };
            return TBpp64(m(&TBpp64::b), m(&TBpp64::g), m(&TBpp64::r), uint16_t(s >> 2));
        }
        if (s < 4)
            return TBpp64();
        // Weights and divisor follow the plain 64-bit Reduce, but the products are formed in 64
        // bits because the table entries are 64-bit.
        const uint64_t a00 = p00.a >> 2, a01 = p01.a >> 2, a10 = p10.a >> 2, a11 = p11.a >> 2;
        const uint64_t d = s >> 2;
        const auto w = [&](uint16_t TBpp64::*ch) {
            const uint64_t v = (toLinear[p00.*ch] * a00 + toLinear[p01.*ch] * a01 + toLinear[p10.*ch] * a10 +
                                toLinear[p11.*ch] * a11) /
                               d;
            return uint16_t(fromLinear[v & 0xFFFF]);
        };
        return TBpp64(w(&TBpp64::b), w(&TBpp64::g), w(&TBpp64::r), uint16_t(d));
    });
}

void CMipmapBoost::Update(CImageTile8* dst, const CImageTile8* src, const NRECT* rect)
{
    UpdateTiles(dst, src, rect);
}

void CMipmapBoost::Update(CImageTile16* dst, const CImageTile16* src, const NRECT* rect)
{
    UpdateTiles(dst, src, rect);
}

void CMipmapBoost::Update(CImageTile32* dst, const CImageTile32* src, const NRECT* rect)
{
    UpdateTiles(dst, src, rect);
}

void CMipmapBoost::Update(CImageTile64* dst, const CImageTile64* src, const NRECT* rect)
{
    UpdateTiles(dst, src, rect);
}

} // namespace vesk
