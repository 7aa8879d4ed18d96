/*
 * Fills lookup tables from filter parameters and replaces or blends pixels through them. The
 * builders are templates over the entry type, and the public overloads only choose 8-bit or 16-bit
 * entries. On the applying side three drivers, for a flat image, a flat image under a mask and a
 * single tile, lock the pixels, fetch each row and pass it to ApplyRow, which leads to the colour
 * or the single-channel loop. The mask row decides the rest: null means plain replacement, while a
 * pointer, even to a row of 255s, means blending through PixelSet.
 */
#include "engine/filter/color_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/filter/table_rows_internal.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/blend/pixel_ops.h"
#include "vesk/image/image.h"

namespace vesk {

using namespace table_detail;

namespace {

// A table value from a double: clamped to 0 ... N and truncated; NaN gives 0.
template <class E> inline E Entry(double v)
{
    // The complement is computed as int, so the cast back to E is what gives 255 or 65535.
    constexpr double kN = double(E(~E(0)));
    // Written as a negated test so that NaN, which fails every comparison, lands here too.
    if (!(v > 0.0)) return 0;
    // Large values must leave before the cast below, because converting an out-of-range double to
    // an integer is undefined.
    if (v >= kN) return E(~E(0));
    return E(v);
}

template <class E> void NegaPosi(E* t)
{
    // The counter is an int because one of type E would wrap at the top value and the loop would
    // never end.
    constexpr int kN = E(~E(0));
    for (int i = 0; i <= kN; ++i)
        t[i] = E(kN - i);
}

// With the default ranges and gamma 2, 8-bit entry 64 is x = 0.251, whose square root 0.501 times
// 255 is 127.75, stored as 127.
template <class E> void Level(E* t, const CLevelTableInfo* info)
{
    constexpr int kN = E(~E(0));
    const CLevelTableInfo d;
    const CLevelTableInfo& p = info ? *info : d;
    const double black = p.inputBlack, white = p.inputWhite;
    const double gamma = std::isfinite(p.gamma) && p.gamma > 0.0 ? p.gamma : 1.0;
    // The span is negative when output black lies above output white, which simply gives a falling
    // ramp.
    const double lo = p.outputBlack, span = p.outputWhite - p.outputBlack;
    // Also true when either input bound is NaN; it keeps the division by white - black away from
    // zero.
    const bool step = !(white > black);
    for (int i = 0; i <= kN; ++i) {
        double x = double(i) / kN;
        double q;
        if (step) {
            q = x <= black ? 0.0 : 1.0;
        } else {
            // Clamping first keeps the base of pow within 0 to 1; a negative base with a
            // fractional exponent would give NaN.
            x = std::max(black, x);
            x = std::min(white, x);
            q = std::pow((x - black) / (white - black), 1.0 / gamma);
        }
        t[i] = Entry<E>((span * q + lo) * kN);
    }
}

// With 4 levels on 8 bits, bin is 63.75 and step is 85: entry 100 falls in bin 1 and becomes 85,
// entry 200 in bin 3 and becomes 255.
template <class E> void Poster(E* t, int levels)
{
    constexpr int kN = E(~E(0));
    // At least 2, since step divides by n - 1.
    const double n = std::max(levels, 2);
    const double bin = kN / n, step = kN / (n - 1);
    // The top index lands one bin too far (255 / 63.75 = 4, giving 340), and the min brings it
    // back to N.
    for (int i = 0; i <= kN; ++i)
        t[i] = Entry<E>(std::trunc(std::min(double(kN), std::trunc(i / bin) * step)));
}

// The curve must hold one double per table entry, 256 or 65536; a null curve gives the identity
// table.
template <class E> void Curve(E* t, const double* curve)
{
    constexpr int kN = E(~E(0));
    for (int i = 0; i <= kN; ++i)
        t[i] = curve ? Entry<E>(curve[i]) : E(i);
}

template <class E> void Bright(E* t, int brightness, int contrast)
{
    constexpr int kN = E(~E(0));
    constexpr double kMid = kN == 255 ? 128.0 : 32768.0;
    const double offset = kN == 255 ? double(brightness) : 256.0 * brightness;
    // Contrast -100 gives factor 0, a flat table; 0 gives 1, and 100 gives 4.
    const double factor = contrast < 0 ? (contrast + 100) / 100.0 : 1.0 + 3.0 * contrast / 100.0;
    for (int i = 0; i <= kN; ++i)
        t[i] = Entry<E>(offset + std::trunc((i - kMid) * factor + kMid));
}

template <class T, class... Tables> void WholeImage(T* image, const uint8_t* m, const Tables*... tables)
{
    CImageLockPixelGuard<T> lock(image);
    const int w = image->Width(), h = image->Height();
    for (int y = 0; y < h; ++y)
        if (auto* row = RowOf(image, y)) ApplyRow(row, w, m ? m + int64_t(y) * w : nullptr, tables...);
}

template <class T, class... Tables>
void MaskedImage(T* image, const CImage8* mask, TBpp8 value, const Tables*... tables)
{
    if (!image) return;
    if (!mask) {
        // A weight of 0 changes nothing, so the image is not even locked.
        if (value == 0) return;
        CImageLockPixelGuard<T> lock(image);
        const int w = image->Width(), h = image->Height();
        // One constant row serves all rows. Even at 255 it takes the blending path, so alpha-0
        // colour pixels stay as they are.
        std::vector<uint8_t> m(size_t(std::max(w, 0)), value);
        for (int y = 0; y < h; ++y)
            if (auto* row = RowOf(image, y)) ApplyRow(row, w, m.data(), tables...);
        return;
    }
    // Mask rows are read with the image's own width and row numbers, so the sizes must match
    // exactly.
    if (mask->Width() != image->Width() || mask->Height() != image->Height()) return;
    CImageLockPixelGuard<T> lock(image);
    CImageLockPixelGuard<const CImage8> lockM(mask);
    const int w = image->Width(), h = image->Height();
    for (int y = 0; y < h; ++y) {
        auto* row = RowOf(image, y);
        const uint8_t* m = mask->CacheMT(0, y);
        if (row && m) ApplyRow(row, w, m, tables...);
    }
}

template <class T, class... Tables>
void OneTile(T* tile, int tileX, int tileY, const CImageTile8* mask, int ofsX, int ofsY,
             const Tables*... tables)
{
    if (!tile) return;
    CImageLockPixelGuard<T> lock(tile);
    CImageLockPixelGuard<const CImageTile8> lockM(mask);
    // The mask buffer below holds 128 entries, so a larger tile is processed only up to that size.
    const int w = std::min(tile->Width(), 128), h = std::min(tile->Height(), 128);
    uint8_t m[128];
    // Filled with 255 instead of passing null, which would also recolour alpha-0 pixels.
    if (!mask) std::memset(m, 255, sizeof m);
    for (int y = 0; y < h; ++y) {
        // Widened before adding, so tile origin plus offset cannot overflow. With tileX 128 and
        // ofsX -100, the row starts at mask column 28.
        if (mask) MaskRow(*mask, int64_t(tileY) + ofsY + y, int64_t(tileX) + ofsX, w, m);
        if (auto* row = RowOf(tile, y)) ApplyRow(row, w, m, tables...);
    }
}

// The unmasked rows as whole words: the tables cannot alias the row, so the lookups need no reloads.
inline void WordRow(TBpp32* row, int n, const uint8_t* __restrict r, const uint8_t* __restrict g,
                    const uint8_t* __restrict b)
{
    unsigned char* p = reinterpret_cast<unsigned char*>(row);
    for (int i = 0; i < n; ++i, p += 4) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        // Blue is the lowest byte: in 0x80402010, b is looked up at 0x10, g at 0x20 and r at 0x40,
        // and alpha 0x80 is carried over unchanged.
        w = uint32_t(b[w & 255]) | uint32_t(g[(w >> 8) & 255]) << 8 | uint32_t(r[(w >> 16) & 255]) << 16 |
            (w & 0xFF000000u);
        std::memcpy(p, &w, 4);
    }
}
inline void WordRow(TBpp64* row, int n, const uint16_t* __restrict r, const uint16_t* __restrict g,
                    const uint16_t* __restrict b)
{
    unsigned char* p = reinterpret_cast<unsigned char*>(row);
    for (int i = 0; i < n; ++i, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        // Each entry is widened before its shift, since a 16-bit value promotes only to int and a
        // shift by 32 would be undefined.
        w = uint64_t(b[w & 65535]) | uint64_t(g[(w >> 16) & 65535]) << 16 |
            uint64_t(r[(w >> 32) & 65535]) << 32 | (w & 0xFFFF000000000000ull);
        std::memcpy(p, &w, 8);
    }
}

template <class P, class E>
inline void ColourRow(P* row, int n, const uint8_t* m, const E* r, const E* g, const E* b)
{
    if (!m) {
        WordRow(row, n, r, g, b);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const uint32_t mv = m[i];
        const P p = row[i];
        if (mv == 0 || p.a == 0) continue;
        // The source keeps the pixel's own alpha, so only the colour is moved.
        const P s(b[p.b], g[p.g], r[p.r], p.a);
        if constexpr (sizeof(E) == 1)
            vesk::PixelSet(&row[i], &s, uint8_t(mv));
        else
            vesk::PixelSet(&row[i], &s, uint16_t(mv * 257));
    }
}

// The pixel value is itself the index, so the table needs an entry for each value P can hold.
template <class P> inline void SingleRow(P* row, int n, const uint8_t* m, const P* t)
{
    if (!m) {
        for (int i = 0; i < n; ++i)
            row[i] = t[row[i]];
        return;
    }
    for (int i = 0; i < n; ++i) {
        const uint32_t mv = m[i];
        if (mv == 0) continue;
        const P s = t[row[i]];
        if constexpr (sizeof(P) == 1)
            vesk::PixelSet(&row[i], &s, uint8_t(mv));
        else
            vesk::PixelSet(&row[i], &s, uint16_t(mv * 257));
    }
}

} // namespace

namespace table_detail {

// These overloads tie each pixel type to its entry width, so the drivers can call one name for all
// four formats.
void ApplyRow(TBpp64* row, int n, const uint8_t* m, const uint16_t* r, const uint16_t* g, const uint16_t* b)
{
    ColourRow(row, n, m, r, g, b);
}
void ApplyRow(TBpp32* row, int n, const uint8_t* m, const uint8_t* r, const uint8_t* g, const uint8_t* b)
{
    ColourRow(row, n, m, r, g, b);
}
void ApplyRow(TBpp16* row, int n, const uint8_t* m, const uint16_t* t)
{
    SingleRow(row, n, m, t);
}
void ApplyRow(TBpp8* row, int n, const uint8_t* m, const uint8_t* t)
{
    SingleRow(row, n, m, t);
}

} // namespace table_detail

// The pointer type sets how much is written: the caller provides 256 entries here and 65536 for
// the uint16_t overloads.
void CColorTable::MakeNegaPosi(uint8_t* table)
{
    NegaPosi(table);
}
void CColorTable::MakeNegaPosi(uint16_t* table)
{
    NegaPosi(table);
}
void CColorTable::MakeLevel(uint8_t* table, const CLevelTableInfo* info)
{
    Level(table, info);
}
void CColorTable::MakeLevel(uint16_t* table, const CLevelTableInfo* info)
{
    Level(table, info);
}
void CColorTable::MakePoster(uint8_t* table, int levels)
{
    Poster(table, levels);
}
void CColorTable::MakePoster(uint16_t* table, int levels)
{
    Poster(table, levels);
}
void CColorTable::MakeMul(uint8_t* table, int percent)
{
    // The product is taken in 64 bits because 255 times a large percent would overflow an int. At
    // 150 percent, entry 100 becomes 150 and entry 200 is capped from 300 to 255.
    const int64_t p = std::max(percent, 0);
    for (int i = 0; i <= 255; ++i)
        table[i] = uint8_t(std::min<int64_t>(255, i * p / 100));
}
void CColorTable::MakeCurve(uint8_t* table, const double* curve)
{
    Curve(table, curve);
}
void CColorTable::MakeCurve(uint16_t* table, const double* curve)
{
    Curve(table, curve);
}
void CColorTable::MakeBright(uint8_t* table, int brightness, int contrast)
{
    Bright(table, brightness, contrast);
}
void CColorTable::MakeBright(uint16_t* table, int brightness, int contrast)
{
    Bright(table, brightness, contrast);
}

void CColorTable::Transform(CImage64* image, const uint16_t* red, const uint16_t* green, const uint16_t* blue)
{
    // The null test sits here because WholeImage uses the image at once; the masked overloads
    // leave it to MaskedImage.
    if (image) WholeImage(image, nullptr, red, green, blue);
}
void CColorTable::Transform(CImage32* image, const uint8_t* red, const uint8_t* green, const uint8_t* blue)
{
    if (image) WholeImage(image, nullptr, red, green, blue);
}
void CColorTable::Transform(CImage16* image, const uint16_t* table)
{
    if (image) WholeImage(image, nullptr, table);
}
void CColorTable::Transform(CImage8* image, const uint8_t* table)
{
    if (image) WholeImage(image, nullptr, table);
}
void CColorTable::Transform(CImage64* image, const CImage8* mask, TBpp8 value, const uint16_t* red,
                            const uint16_t* green, const uint16_t* blue)
{
    MaskedImage(image, mask, value, red, green, blue);
}
void CColorTable::Transform(CImage32* image, const CImage8* mask, TBpp8 value, const uint8_t* red,
                            const uint8_t* green, const uint8_t* blue)
{
    MaskedImage(image, mask, value, red, green, blue);
}
void CColorTable::Transform(CImage16* image, const CImage8* mask, TBpp8 value, const uint16_t* table)
{
    MaskedImage(image, mask, value, table);
}
void CColorTable::Transform(CImage8* image, const CImage8* mask, TBpp8 value, const uint8_t* table)
{
    MaskedImage(image, mask, value, table);
}

// The tile's origin only positions the mask; pixels are addressed from the tile's own corner, and
// a null tile is ignored.
void TableTransform(CImage64* tile, int tileX, int tileY, const CImageTile8* mask, int maskOfsX, int maskOfsY,
                    const uint16_t* red, const uint16_t* green, const uint16_t* blue)
{
    OneTile(tile, tileX, tileY, mask, maskOfsX, maskOfsY, red, green, blue);
}
void TableTransform(CImage32* tile, int tileX, int tileY, const CImageTile8* mask, int maskOfsX, int maskOfsY,
                    const uint8_t* red, const uint8_t* green, const uint8_t* blue)
{
    OneTile(tile, tileX, tileY, mask, maskOfsX, maskOfsY, red, green, blue);
}
void TableTransform(CImage16* tile, int tileX, int tileY, const CImageTile8* mask, int maskOfsX, int maskOfsY,
                    const uint16_t* table)
{
    OneTile(tile, tileX, tileY, mask, maskOfsX, maskOfsY, table);
}
void TableTransform(CImage8* tile, int tileX, int tileY, const CImageTile8* mask, int maskOfsX, int maskOfsY,
                    const uint8_t* table)
{
    OneTile(tile, tileX, tileY, mask, maskOfsX, maskOfsY, table);
}

} // namespace vesk
