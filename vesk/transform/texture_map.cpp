/*
 * Provides the geometry and the pixel writes for drawing a textured polygon. CTexmapVertex stores
 * corners that pair a destination position with a texture position, and CTexmapSide refers to
 * pairs of such corners as edges and finds where a scanline crosses them. The TexelSet overloads
 * then put one texel onto one destination pixel, with the conversion chosen by the image and texel
 * types. Most of them pass through a few shared templates that combine the coverage with the
 * opacity in CTexmapInfo and skip the write when nothing would show.
 */
#include "vesk/transform/texture_map.h"

#include <algorithm>
#include <utility>

namespace vesk {

bool CTexmapVertex::Add(double x, double y, double u, double v)
{
    // A full list drops the new corner and keeps the old ones; the false answer is the only sign
    // of it.
    if (count >= kMax) return false;
    corners[count++] = TTexmapVertex{x, y, u, v};
    return true;
}

void CTexmapVertex::Get(TTexmapVertex* out, int i) const
{
    // Without a vertex at i, out keeps whatever the caller had in it.
    if (const TTexmapVertex* c = Vertex(i); c && out) *out = *c;
}

void CTexmapVertex::GetDest(double* x, double* y, int i) const
{
    const TTexmapVertex* c = Vertex(i);
    if (!c) return;
    if (x) *x = c->x;
    if (y) *y = c->y;
}

namespace {

// Only the texture positions trade places. The destination shape stays put and the picture inside
// it is mirrored.
void SwapTexture(TTexmapVertex& a, TTexmapVertex& b)
{
    std::swap(a.u, b.u);
    std::swap(a.v, b.v);
}

} // namespace

// Takes the corners to run around the quad, so 0-1 and 3-2 are opposite sides; FlipY swaps along
// the other two sides, 0-3 and 1-2.
void CTexmapVertex::FlipX()
{
    SwapTexture(corners[0], corners[1]);
    SwapTexture(corners[2], corners[3]);
}

void CTexmapVertex::FlipY()
{
    SwapTexture(corners[0], corners[3]);
    SwapTexture(corners[1], corners[2]);
}

// The offset is added before scaling, despite the order in the name: x = 10, dx = 5, scale = 2
// gives 30, not 25. An offset is therefore in units from before the scale.
void CTexmapVertex::MulAddDest(double scale, double dx, double dy)
{
    for (int i = 0; i < count; ++i) {
        corners[i].x = (corners[i].x + dx) * scale;
        corners[i].y = (corners[i].y + dy) * scale;
    }
}

bool CTexmapVertex::Culling(const NRECT& r) const
{
    const double left = r.Left(), right = r.Right();
    int outside = 0;
    for (int i = 0; i < count; ++i)
        outside += corners[i].x < left || corners[i].x > right;
    return outside == count;
}

// Stores the pointers, not copies: the vertices must outlive this object, and moving them later
// moves the edges too.
bool CTexmapSide::Add(const TTexmapVertex* a, const TTexmapVertex* b)
{
    if (count >= kMax || !a || !b) return false;
    edges[count++] = TEdge{a, b};
    return true;
}

void CTexmapSide::Get(const TTexmapVertex** a, const TTexmapVertex** b, int i) const
{
    if (i < 0 || i >= count) return;
    if (a) *a = edges[i].a;
    if (b) *b = edges[i].b;
}

bool CTexmapSide::Intersection(int i, double y, double* x, double* u, double* v) const
{
    if (i < 0 || i >= count) return false;
    const TTexmapVertex* lo = edges[i].a;
    const TTexmapVertex* hi = edges[i].b;
    // A level edge has no single crossing point, and its zero height would be the divisor below.
    if (lo->y == hi->y) return false;
    // Ordering the ends by y makes the result independent of the edge's direction, so two polygons
    // sharing an edge compute identical crossings.
    if (lo->y > hi->y) std::swap(lo, hi);
    // The lower y belongs to the edge and the higher one does not. Where one edge ends and the
    // next goes on in the same direction, the shared corner is counted once. Written as a
    // negation, the test also rejects a NaN y.
    if (!(y >= lo->y && y < hi->y)) return false;
    double rx = lo->x, ru = lo->u, rv = lo->v;
    // At the starting corner its values are returned exactly. Elsewhere they are interpolated:
    // from (0, 0) to (10, 4), y = 1 gives t = 0.25 and x = 2.5.
    if (y != lo->y) {
        const double t = (y - lo->y) / (hi->y - lo->y);
        rx = lo->x + (hi->x - lo->x) * t;
        ru = lo->u + (hi->u - lo->u) * t;
        rv = lo->v + (hi->v - lo->v) * t;
    }
    if (x) *x = rx;
    if (u) *u = ru;
    if (v) *v = rv;
    return true;
}

// Multiplies two 0..255 strengths into one 0..65535 value, rounded to nearest; 65025 is 255 * 255.
// Coverage 128 at opacity 255 gives 32896, and full on both gives exactly 65535. Input outside the
// range is clamped first.
uint16_t TexelOpacity16(int coverage, int opacity)
{
    const uint64_t v = uint64_t(std::clamp(coverage, 0, 255)) * uint64_t(std::clamp(opacity, 0, 255));
    return uint16_t((v * 65535 + 65025 / 2) / 65025);
}

namespace {

int Clamp255(int v)
{
    return std::clamp(v, 0, 255);
}

uint8_t Opacity8(const CTexmapInfo* info, int coverage)
{
    // Both factors are clamped before multiplying, so the product stays within 0..65025 and the
    // quotient fits a byte.
    return uint8_t(DivideBy255(uint32_t(Clamp255(coverage) * Clamp255(info->opacity))));
}

TBpp32 ColourWithAlpha(const CTexmapInfo* info, uint8_t a)
{
    return TBpp32(info->color.b, info->color.g, info->color.r, a);
}

// Destination-alpha composite onto a colour pixel; opacity 0 changes nothing (and creates no tile).
template <class TDst>
void Composite32(const CTexmapInfo* info, TDst* dst, int x, int y, TBpp32 c, int coverage)
{
    if (!info || !dst) return;
    const uint8_t o = Opacity8(info, coverage);
    if (o) dst->PixelSetDA(x, y, c, o);
}

template <class TDst>
void Composite64(const CTexmapInfo* info, TDst* dst, int x, int y, TBpp64 c, int coverage)
{
    if (!info || !dst) return;
    // The 16-bit strength keeps faint edges: coverage 1 at opacity 100 gives 101 of 65535, while
    // in 8 bits it would be 100 / 255, less than half a step.
    const uint16_t o = TexelOpacity16(coverage, info->opacity);
    if (o) dst->PixelSetDA(x, y, c, o);
}

template <class TDst> void Texel32(const CTexmapInfo* info, TDst* dst, int x, int y, TBpp1 t, int coverage)
{
    // A one-bit texel counts from half coverage on: 127 is dropped and 128 is composited, still at
    // the strength that coverage and opacity give.
    if (!info || coverage < 128) return;
    Composite32(info, dst, x, y, ColourWithAlpha(info, t.v ? 255 : 0), coverage);
}

template <class TDst> void Texel16(const CTexmapInfo* info, TDst* dst, int x, int y, TBpp16 t, int coverage)
{
    if (!info || !dst) return;
    const uint16_t o = TexelOpacity16(coverage, info->opacity);
    if (o) dst->PixelSet(x, y, t, o);
}

// Paints white at the texel's strength: the 8-bit destinations are masks.
template <class TDst> void Texel8(const CTexmapInfo* info, TDst* dst, int x, int y, TBpp8 t, int coverage)
{
    if (!info || !dst) return;
    const int o = Clamp255(info->opacity), c = Clamp255(coverage);
    // Full opacity or coverage skips its division and passes the value on unchanged. With opacity
    // 128, texel 200 becomes about 100, and coverage 128 then brings it to about 50.
    const uint32_t f = o == 255 ? t : DivideBy255(uint32_t(o) * t);
    const uint32_t a = c == 255 ? f : DivideBy255(uint32_t(c) * f);
    if (a) dst->PixelSet(x, y, TBpp8(255), uint8_t(a));
}

template <class TDst> void Texel1(const CTexmapInfo* info, TDst* dst, int x, int y, TBpp1 t, int coverage)
{
    if (!info || !dst) return;
    // A one-bit destination cannot blend, so info->opacity plays no part, and an unset texel
    // leaves the pixel as it was.
    if (t.v && coverage >= 128) dst->PixelSet(x, y, TBpp1(1));
}

} // namespace

// The texel is narrowed to 8 bits per channel before blending, since the destination holds no
// more.
void TexelSet(const CTexmapInfo* info, CImage32* dst, int x, int y, TBpp64 t, int coverage)
{
    Composite32(info, dst, x, y, Bpp32(t), coverage);
}
void TexelSet(const CTexmapInfo* info, CImage32* dst, int x, int y, TBpp32 t, int coverage)
{
    TexelSet32Inline(info, dst, x, y, t, coverage);
}
void TexelSet(const CTexmapInfo* info, CImage32* dst, int x, int y, TBpp16 t, int coverage)
{
    // The texel acts as alpha for the info colour, and its high byte is kept: 0xABCD becomes 0xAB.
    // info is tested here because ColourWithAlpha reads it before Composite32 can check it.
    if (info) Composite32(info, dst, x, y, ColourWithAlpha(info, uint8_t(t >> 8)), coverage);
}
void TexelSet(const CTexmapInfo* info, CImage32* dst, int x, int y, TBpp8 t, int coverage)
{
    if (info) Composite32(info, dst, x, y, ColourWithAlpha(info, t), coverage);
}
void TexelSet(const CTexmapInfo* info, CImage32* dst, int x, int y, TBpp1 t, int coverage)
{
    Texel32(info, dst, x, y, t, coverage);
}

void TexelSet(const CTexmapInfo* info, CImageTile32* dst, int x, int y, TBpp64 t, int coverage)
{
    Composite32(info, dst, x, y, Bpp32(t), coverage);
}
void TexelSet(const CTexmapInfo* info, CImageTile32* dst, int x, int y, TBpp32 t, int coverage)
{
    Composite32(info, dst, x, y, t, coverage);
}
void TexelSet(const CTexmapInfo* info, CImageTile32* dst, int x, int y, TBpp16 t, int coverage)
{
    if (info) Composite32(info, dst, x, y, ColourWithAlpha(info, uint8_t(t >> 8)), coverage);
}
void TexelSet(const CTexmapInfo* info, CImageTile32* dst, int x, int y, TBpp8 t, int coverage)
{
    if (info) Composite32(info, dst, x, y, ColourWithAlpha(info, t), coverage);
}
void TexelSet(const CTexmapInfo* info, CImageTile32* dst, int x, int y, TBpp1 t, int coverage)
{
    Texel32(info, dst, x, y, t, coverage);
}

void TexelSet(const CTexmapInfo* info, CImage64* dst, int x, int y, TBpp64 t, int coverage)
{
    Composite64(info, dst, x, y, t, coverage);
}
void TexelSet(const CTexmapInfo* info, CImageTile64* dst, int x, int y, TBpp64 t, int coverage)
{
    Composite64(info, dst, x, y, t, coverage);
}
// Widens the texel first, so that the blend runs at 16 bits with the finer opacity.
void TexelSet(const CTexmapInfo* info, CImageTile64* dst, int x, int y, TBpp32 t, int coverage)
{
    Composite64(info, dst, x, y, Bpp64(t), coverage);
}

void TexelSet(const CTexmapInfo* info, CImage16* dst, int x, int y, TBpp16 t, int coverage)
{
    Texel16(info, dst, x, y, t, coverage);
}
void TexelSet(const CTexmapInfo* info, CImageTile16* dst, int x, int y, TBpp16 t, int coverage)
{
    Texel16(info, dst, x, y, t, coverage);
}

void TexelSet(const CTexmapInfo* info, CImageTile16* dst, int x, int y, TBpp8 t, int coverage)
{
    if (!info || !dst) return;
    // Without raiseOnly the texel is blended. With it, a pixel can only grow, so overlapping
    // texels keep the strongest value instead of adding up.
    if (!info->raiseOnly) {
        // Widened by 257 so that a full texel is full at 16 bits.
        Texel16(info, dst, x, y, Bpp16(t), coverage);
        return;
    }
    // The tile arrays are indexed directly below, so the bounds are checked here. As unsigned, a
    // negative coordinate turns into a huge one, and a single comparison rejects both ends.
    if (unsigned(x) >= unsigned(dst->width) || unsigned(y) >= unsigned(dst->height) || !dst->tiles) return;
    // The texel takes the opacity's place in the product; info->opacity is not used in this mode.
    // Texel 255 at coverage 128 aims for 32896.
    const TBpp16 value = TexelOpacity16(coverage, t);
    const int c = x / CImageTile16::kTile, r = y / CImageTile16::kTile;
    const int i = r * dst->cols + c;
    CImage16* tile = dst->tiles[i];
    if (!tile) {
        // Raising to a value not above the uniform one changes nothing: keep the tile absent.
        if (dst->tileColors[i] >= value) return;
        tile = dst->AllocTile(c, r);
        if (!tile) return;
    } else {
        // Tested before the tile is fetched for writing, so a texel that would raise nothing is
        // not counted as a change.
        if (tile->PixelGet(x % CImageTile16::kTile, y % CImageTile16::kTile) >= value) return;
        // The writing GetTile counts the change.
        TBpp16 uniform;
        tile = dst->GetTile(c, r, &uniform);
    }
    tile->PixelSetAbove(x % CImageTile16::kTile, y % CImageTile16::kTile, value);
}

// Flat and tiled masks share Texel8, which relies on both offering PixelSet with a value and an
// 8-bit opacity.
void TexelSet(const CTexmapInfo* info, CImage8* dst, int x, int y, TBpp8 t, int coverage)
{
    Texel8(info, dst, x, y, t, coverage);
}
void TexelSet(const CTexmapInfo* info, CImageTile8* dst, int x, int y, TBpp8 t, int coverage)
{
    Texel8(info, dst, x, y, t, coverage);
}

void TexelSet(const CTexmapInfo* info, CImage1* dst, int x, int y, TBpp1 t, int coverage)
{
    Texel1(info, dst, x, y, t, coverage);
}
void TexelSet(const CTexmapInfo* info, CImageTile1* dst, int x, int y, TBpp1 t, int coverage)
{
    Texel1(info, dst, x, y, t, coverage);
}

} // namespace vesk
