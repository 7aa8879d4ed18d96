// The 16-bit single-channel image: layer masks, deep brush density and the tiles of 16-bit grey layers.
// Storage and locking as the plain images (image_plain.h); opacities are 16-bit, 65535 being full.
#pragma once

#include <cstdint>

#include "vesk/image/image8.h"

namespace vesk {

// One native 16-bit word per pixel. Pixel (x, y) is element y x width + x.
class CImage16 : public CImagePlain<TBpp16, 16>
{
public:
    CImage16() = default;
    // A failed allocation leaves a 1 x 1 image, which tells the caller by its size.
    CImage16(int w, int h);
    // A failed allocation leaves a 1 x 1 image of value 0, which tells the caller by its size.
    CImage16(const CImage16& other);

    bool Resize(int w, int h);
    // False when the memory for the source's size was refused or nothing could be copied.
    bool Copy(const CImage16& src) { return Copy(&src); }
    bool Copy(const CImage16* src);
    void Free() { ReleaseBlock(); }

    TBpp16* PixelAddress(int x, int y) { return Inside(x, y) && pixels ? Row(y) + x : nullptr; }
    const TBpp16* PixelAddress(int x, int y) const { return Inside(x, y) && pixels ? Row(y) + x : nullptr; }

    TBpp16* CacheMT(int, int y) const { return unsigned(y) < unsigned(height) && pixels ? Row(y) : nullptr; }
    TBpp16* CachePush(int, int y, int) const { return CacheMT(0, y); }
    void CachePush(TBpp16*, int, int, int) const {}
    bool CachePop(unsigned char*, int, int, int) const { return true; }
    bool IsLineColored(int, int, int) const { return true; }

    void PixelSet(int x, int y, TBpp16 v)
    {
        if (TBpp16* p = PixelAddress(x, y)) *p = v;
    }
    void PixelSetNC(int x, int y, TBpp16 v) { Row(y)[x] = v; }
    // The 16-bit mix of the compositing code: a = 0 keeps the pixel, 65535 stores v, otherwise
    // (v a + p (65535 - a)) / 65535 rounded down, so that full over full stays full.
    void PixelSet(int x, int y, TBpp16 v, uint16_t a);
    void PixelSetDA(int x, int y, TBpp16 v, uint16_t a) { PixelSet(x, y, v, a); }
    void PixelSetPA(int x, int y, TBpp16 v, uint16_t a) { PixelSet(x, y, v, a); }
    // Keeps the larger of the pixel and v scaled by a.
    void PixelSetAbove(int x, int y, TBpp16 v, uint16_t a);
    void PixelSetAbove(int x, int y, TBpp16 v)
    {
        if (TBpp16* p = PixelAddress(x, y); p && v >= *p) *p = v;
    }
    void PixelSetBelow(int x, int y, TBpp16 v)
    {
        if (TBpp16* p = PixelAddress(x, y); p && *p >= v) *p = v;
    }
    // The dab renderers paint 16-bit density through it: the same mix as PixelSet with an opacity.
    void PixelSetMix(int x, int y, TBpp16 v, uint16_t a);

    TBpp16 PixelGet(int x, int y) const
    {
        const TBpp16* p = PixelAddress(x, y);
        return p ? *p : 0;
    }
    TBpp16 PixelGetZF(int x, int y) const { return PixelGet(x, y); }
    // Mean of the 2 x 2 block at (x, y); 0 unless the whole block is inside.
    TBpp16 PixelGetAverage2x2(int x, int y) const;
    TBpp16 PixelGetAverage2x2NC(int x, int y) const;

    bool Fill(const CBltInfo<TBpp16>* info, int x, int y, int w, int h) { return FillRows(info, x, y, w, h); }
    bool Fill(const CBltInfo<TBpp16>* info) { return FillRows(info, 0, 0, width, height); }
    // Normal blend of v at opacity a.
    bool Fill(int x, int y, int w, int h, TBpp16 v, uint16_t a);
    bool Fill(TBpp16 v, uint16_t a) { return Fill(0, 0, width, height, v, a); }
    // Sets the clipped rectangle to v.
    bool Fill(int x, int y, int w, int h, TBpp16 v);
    void Fill(TBpp16 v);

    bool Blt(const CBltInfo<TBpp16>* info, int dx, int dy, const CImage16* src, int sx, int sy, int w, int h)
    {
        return BltRows(info, dx, dy, src, sx, sy, w, h);
    }
    bool Blt(const CBltInfo<TBpp16>* info, int dx, int dy, const CImage16* src);
    bool Blt(const CBltInfo<TBpp16>* info, const CImage16* src, const NRECT* r);
    bool Blt(int dx, int dy, const CImage16* src, int sx, int sy, int w, int h);
    bool Blt(const CImage16* src, const NRECT* r);
    bool Blt(int dx, int dy, const CImage16* src);

    // As the 8-bit image: And, Or, Xor, Not, Threshold at 32768; other types change nothing.
    bool Filter(int x, int y, int w, int h, TFilterType type, TBpp16 v);
    bool Filter(TFilterType type, TBpp16 v) { return Filter(0, 0, width, height, type, v); }

    bool NeverFlat() const;
    bool IsFlat(TBpp16 v) const;
    bool IsFlat(TBpp16* out) const;

    void CleanColor() {}
    static void GetCleanColor(TBpp16*) {}
};

} // namespace vesk
