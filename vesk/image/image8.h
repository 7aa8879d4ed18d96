// The 8-bit single-channel image: masks, coverage, density, grey tiles. Storage and locking are those of
// the plain images (image_plain.h).
#pragma once

#include <cstdint>

#include "vesk/blend/blt_info.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image_plain.h"

namespace vesk {

// One byte per pixel. Pixel (x, y) is element y x width + x.
class CImage8 : public CImagePlain<TBpp8, 8>
{
public:
    CImage8() = default;
    // A failed allocation leaves a 1 x 1 image, which tells the caller by its size.
    CImage8(int w, int h);
    // A failed allocation leaves a 1 x 1 image of value 0, which tells the caller by its size.
    CImage8(const CImage8& other);

    // A new block for every size change; pixel values do not survive. False only when memory was refused
    // (the image is then 1 x 1).
    bool Resize(int w, int h);
    // False when the memory for the source's size was refused or nothing could be copied.
    bool Copy(const CImage8& src) { return Copy(&src); }
    bool Copy(const CImage8* src);
    void Free() { ReleaseBlock(); }

    TBpp8* PixelAddress(int x, int y) { return Inside(x, y) && pixels ? Row(y) + x : nullptr; }
    const TBpp8* PixelAddress(int x, int y) const { return Inside(x, y) && pixels ? Row(y) + x : nullptr; }

    // Row protocol: a plain image hands out its own rows; push and pop have nothing to do.
    TBpp8* CacheMT(int, int y) const { return unsigned(y) < unsigned(height) && pixels ? Row(y) : nullptr; }
    TBpp8* CachePush(int, int y, int) const { return CacheMT(0, y); }
    void CachePush(TBpp8*, int, int, int) const {}
    bool CachePop(unsigned char*, int, int, int) const { return true; }
    bool IsLineColored(int, int, int) const { return true; }

    void PixelSet(int x, int y, TBpp8 v)
    {
        if (TBpp8* p = PixelAddress(x, y)) *p = v;
    }
    void PixelSetNC(int x, int y, TBpp8 v) { Row(y)[x] = v; }
    void PixelSet(int x, int y, TBpp8 v, uint8_t a);
    void PixelSetDA(int x, int y, TBpp8 v, uint8_t a);
    void PixelSetPA(int x, int y, TBpp8 v, uint8_t a) { PixelSetDA(x, y, v, a); }
    // Keeps the larger of the pixel and v scaled by a.
    void PixelSetAbove(int x, int y, TBpp8 v, uint8_t a);
    void PixelSetAbove(int x, int y, TBpp8 v)
    {
        if (TBpp8* p = PixelAddress(x, y); p && v >= *p) *p = v;
    }
    void PixelSetBelow(int x, int y, TBpp8 v)
    {
        if (TBpp8* p = PixelAddress(x, y); p && *p >= v) *p = v;
    }
    // Mixing has no meaning on a single channel here; the mixing polygon fills call it harmlessly.
    void PixelSetMix(int, int, TBpp8, uint8_t) {}

    TBpp8 PixelGet(int x, int y) const
    {
        const TBpp8* p = PixelAddress(x, y);
        return p ? *p : 0;
    }
    TBpp8 PixelGetZF(int x, int y) const { return PixelGet(x, y); }
    // Both coordinates wrapped into the image (pattern and mask repetition); -1 reads the last column.
    TBpp8 PixelGetLoop(int x, int y) const;
    // Mean of the 2 x 2 block at (x, y); 0 unless the whole block is inside.
    TBpp8 PixelGetAverage2x2(int x, int y) const;
    TBpp8 PixelGetAverage2x2NC(int x, int y) const;
    // The 2 x 2 mean inside; at the right or bottom edge the single clamped pixel.
    TBpp8 PixelGetAverage2x2Clamp(int x, int y) const;
    // a = (x, y), b = (x + 1, y), c = (x, y + 1), d = (x + 1, y + 1); 0 for parts outside.
    void PixelGet2x2(int x, int y, TBpp8& a, TBpp8& b, TBpp8& c, TBpp8& d) const;
    void PixelGet2x2NC(int x, int y, TBpp8& a, TBpp8& b, TBpp8& c, TBpp8& d) const;

    bool Fill(const CBltInfo<TBpp8>* info, int x, int y, int w, int h) { return FillRows(info, x, y, w, h); }
    bool Fill(const CBltInfo<TBpp8>* info) { return FillRows(info, 0, 0, width, height); }
    // Normal blend of v at opacity a.
    bool Fill(int x, int y, int w, int h, TBpp8 v, uint8_t a);
    bool Fill(TBpp8 v, uint8_t a) { return Fill(0, 0, width, height, v, a); }
    // Sets the clipped rectangle to v.
    bool Fill(int x, int y, int w, int h, TBpp8 v);
    void Fill(TBpp8 v);

    bool Blt(const CBltInfo<TBpp8>* info, int dx, int dy, const CImage8* src, int sx, int sy, int w, int h)
    {
        return BltRows(info, dx, dy, src, sx, sy, w, h);
    }
    bool Blt(const CBltInfo<TBpp8>* info, int dx, int dy, const CImage8* src);
    bool Blt(const CBltInfo<TBpp8>* info, const CImage8* src, const NRECT* r);
    bool Blt(int dx, int dy, const CImage8* src, int sx, int sy, int w, int h);
    bool Blt(const CImage8* src, const NRECT* r);
    bool Blt(int dx, int dy, const CImage8* src);

    // Bitwise operations (And, Or, Xor with v; Not; Threshold at the top bit). Types the single-channel
    // images do not know change nothing and still report the clipped rectangle as done.
    bool Filter(int x, int y, int w, int h, TFilterType type, TBpp8 v);
    bool Filter(TFilterType type, TBpp8 v) { return Filter(0, 0, width, height, type, v); }

    // Horizontal span, ends included and in either order, blended normally at opacity a.
    bool DrawXLine(int x1, int x2, int y, TBpp8 v, uint8_t a);
    // Span between fractional positions; the end pixels are covered partly.
    bool DrawXLineAA(double x1, double x2, int y, TBpp8 v, uint8_t a);
    void InvertX();
    void InvertY();

    // True proves the image is not uniform (two opposite corners differ); false proves nothing.
    bool NeverFlat() const;
    bool IsFlat(TBpp8 v) const;
    bool IsFlat(TBpp8* out) const;
    bool IsFlat() const;
    bool IsNull() const { return IsFlat(TBpp8(0)); }
    void MinMax(TBpp8* min, TBpp8* max) const;
    // Every value becomes min(255, trunc(value x factor)); a negative or NaN product gives 0.
    void Mul(double factor);
    int64_t SumDensity() const;
    int64_t SumDensityMax() const { return int64_t(width) * int64_t(height) * 255; }

    // No alpha to clean.
    void CleanColor() {}
    static void GetCleanColor(TBpp8*) {}
};

} // namespace vesk
