// The deep colour image: one TBpp64 (B, G, R, A of 16 bits, straight alpha) per pixel. It carries 64-bit
// colour layer tiles and the working images of filters on them, and doubles as the liquify buffer, whose
// pixels hold a displacement (fx, fy) as two signed 32-bit integers in 1/65536 of a pixel.
//
// Storage and locking as the single-channel images (image_plain.h); single pixels are reached through the
// virtual PixelAddress.
#pragma once

#include <cstdint>

#include "vesk/image/image8.h"

namespace vesk {

class CImage64 : public CImagePlain<TBpp64, 64>
{
public:
    using TPixelFunc = void (*)(TBpp64* d, const TBpp64* s, uint16_t o);

    CImage64() = default;
    // A failed allocation leaves a 1 x 1 image, which tells the caller by its size.
    CImage64(int w, int h);
    // A failed allocation leaves a 1 x 1 image of value 0, which tells the caller by its size.
    CImage64(const CImage64& other);

    virtual void Free() { ReleaseBlock(); }
    // A new block for every size change (the old one returned through Free); false only when memory was
    // refused (the image is then 1 x 1).
    virtual bool Resize(int w, int h);
    // Clipped; null outside and for an image without pixels.
    virtual TBpp64* PixelAddress(int x, int y) { return Inside(x, y) && pixels ? Row(y) + x : nullptr; }
    virtual const TBpp64* PixelAddress(int x, int y) const
    {
        return Inside(x, y) && pixels ? Row(y) + x : nullptr;
    }
    virtual TBpp64* PixelAddressNC(int x, int y) { return Row(y) + x; }
    virtual const TBpp64* PixelAddressNC(int x, int y) const { return Row(y) + x; }

    // False when the memory for the source's size was refused or nothing could be copied.
    bool Copy(const CImage64& src) { return Copy(&src); }
    bool Copy(const CImage64* src);

    TBpp64* CacheMT(int, int y) const { return const_cast<TBpp64*>(PixelAddress(0, y)); }
    TBpp64* CachePush(int, int y, int) const { return CacheMT(0, y); }
    void CachePush(TBpp64*, int, int, int) const {}
    bool CachePop(unsigned char*, int, int, int) const { return true; }
    bool IsLineColored(int, int, int) const { return true; }

    void PixelSet(int x, int y, TBpp64 v)
    {
        if (TBpp64* p = PixelAddress(x, y)) *p = v;
    }
    // The caller guarantees the coordinates.
    void PixelSetNC(int x, int y, TBpp64 v) { *PixelAddressNC(x, y) = v; }
    // Normal composite; the pixel's alpha is kept.
    void PixelSet(int x, int y, TBpp64 v, uint16_t a);
    // Normal composite onto the pixel's alpha.
    void PixelSetDA(int x, int y, TBpp64 v, uint16_t a);
    // As PixelSet with an opacity, only where the pixel already has coverage.
    void PixelSetPA(int x, int y, TBpp64 v, uint16_t a);
    // Keep-larger, decided by alpha alone as on the 32-bit image: where v's coverage e = v.a x a / 65535 is
    // larger than the pixel's alpha the pixel becomes v with alpha e, otherwise it is left as it is.
    void PixelSetAbove(int x, int y, TBpp64 v, uint16_t a);
    // No rule for colour pixels without an opacity; nothing calls them on deep colour images.
    void PixelSetAbove(int, int, TBpp64) {}
    void PixelSetBelow(int, int, TBpp64) {}
    // The colour composited as by PixelSetDA, the alpha moved linearly from the pixel's toward v's.
    void PixelSetMix(int x, int y, TBpp64 v, uint16_t a);
    void PixelSetBlend(TPixelFunc f, int x, int y, TBpp64 v, uint16_t a)
    {
        if (TBpp64* p = PixelAddress(x, y)) f(p, &v, a);
    }

    TBpp64 PixelGet(int x, int y) const
    {
        const TBpp64* p = PixelAddress(x, y);
        return p ? *p : TBpp64();
    }
    // 0 for a transparent pixel, whatever colour it carries.
    TBpp64 PixelGetZF(int x, int y) const
    {
        const TBpp64* p = PixelAddress(x, y);
        return p && p->a != 0 ? *p : TBpp64();
    }
    // Coverage-weighted mean of the 2 x 2 block at (x, y); 0 unless the whole block is inside.
    TBpp64 PixelGetAverage2x2(int x, int y) const;
    TBpp64 PixelGetAverage2x2NC(int x, int y) const;

    bool Fill(const CBltInfo<TBpp64>* info, int x, int y, int w, int h) { return FillRows(info, x, y, w, h); }
    bool Fill(const CBltInfo<TBpp64>* info) { return FillRows(info, 0, 0, width, height); }
    // Normal composite of v at opacity a.
    bool Fill(int x, int y, int w, int h, TBpp64 v, uint16_t a);
    bool Fill(TBpp64 v, uint16_t a) { return Fill(0, 0, width, height, v, a); }
    // Sets the clipped rectangle to v.
    bool Fill(int x, int y, int w, int h, TBpp64 v);
    void Fill(TBpp64 v);

    bool Blt(const CBltInfo<TBpp64>* info, int dx, int dy, const CImage64* src, int sx, int sy, int w, int h)
    {
        return BltRows(info, dx, dy, src, sx, sy, w, h);
    }
    bool Blt(const CBltInfo<TBpp64>* info, int dx, int dy, const CImage64* src);
    bool Blt(const CBltInfo<TBpp64>* info, const CImage64* src, const NRECT* r);
    bool Blt(int dx, int dy, const CImage64* src, int sx, int sy, int w, int h);
    bool Blt(const CImage64* src, const NRECT* r);
    bool Blt(int dx, int dy, const CImage64* src);

    // And, Or, Xor with v and Not, on all 64 bits of the pixel; other types change nothing.
    bool Filter(int x, int y, int w, int h, TFilterType type, TBpp64 v);
    bool Filter(TFilterType type, TBpp64 v) { return Filter(0, 0, width, height, type, v); }

    bool NeverFlat() const;
    bool IsFlat(TBpp64 v) const;
    bool IsFlat(TBpp64* out) const;
    // Every transparent pixel becomes 0 in all four channels, so that transparent pixels compare equal.
    void CleanColor();
    static void GetCleanColor(TBpp64* c)
    {
        if (c->a == 0) *c = TBpp64();
    }

    // Extremes of the displacement reading: fx from the first four bytes of a pixel, fy from the last four.
    void MinMaxFxFy(int& minFx, int& maxFx, int& minFy, int& maxFy) const;
    // The largest displacement magnitudes, max(|min|, max) per axis (INT_MAX at most).
    void AbsMaxFxFy(int& fx, int& fy) const;
};

} // namespace vesk
