// The one-bit image: one-bit layers, one-bit halftone screens and on/off masks. Eight pixels share a byte,
// least significant bit first: pixel (x, y) is bit x & 7 of byte y x rowBytes + x / 8. Rows are padded to
// whole bytes; the padding bits of a row's last byte (the spare bits) lie outside the image, have no
// defined value and are left out of every comparison.
#pragma once

#include <cstdint>

#include "vesk/image/image8.h"

namespace vesk {

class CImage32;

class CImage1 : public CImagePlain<TBpp1, 1>
{
public:
    CImage1() = default;
    // A failed allocation leaves a 1 x 1 image, which tells the caller by its size.
    CImage1(int w, int h);
    // A failed allocation leaves a 1 x 1 image of value 0, which tells the caller by its size.
    CImage1(const CImage1& other);

    bool Resize(int w, int h);
    // False when the memory for the source's size was refused or nothing could be copied.
    bool Copy(const CImage1& src) { return Copy(&src); }
    bool Copy(const CImage1* src);
    void Free() { ReleaseBlock(); }

    // Start of row y, or null outside.
    TBpp1* PixelAddressY(int y) { return unsigned(y) < unsigned(height) && pixels ? Row(y) : nullptr; }
    const TBpp1* PixelAddressY(int y) const
    {
        return unsigned(y) < unsigned(height) && pixels ? Row(y) : nullptr;
    }
    // The byte that holds pixel (x, y); bit receives x & 7 when the pixel is inside.
    TBpp1* PixelAddress(int x, int y) { return Inside(x, y) && pixels ? Row(y) + (x >> 3) : nullptr; }
    const TBpp1* PixelAddress(int x, int y) const
    {
        return Inside(x, y) && pixels ? Row(y) + (x >> 3) : nullptr;
    }
    TBpp1* PixelAddress(int x, int y, int* bit);
    const TBpp1* PixelAddress(int x, int y, int* bit) const;

    TBpp1* CacheMT(int, int y) const { return unsigned(y) < unsigned(height) && pixels ? Row(y) : nullptr; }
    TBpp1* CachePush(int, int y, int) const { return CacheMT(0, y); }
    void CachePush(TBpp1*, int, int, int) const {}
    bool CachePop(unsigned char*, int, int, int) const { return true; }
    bool IsLineColored(int, int, int) const { return true; }

    // Sets the pixel when bit 0 of v is set, else clears it.
    void PixelSet(int x, int y, TBpp1 v)
    {
        if (TBpp1* p = PixelAddress(x, y)) Put(p, x, v & 1);
    }
    // A bit has no partial coverage: the opacity is ignored.
    void PixelSet(int x, int y, TBpp1 v, uint8_t) { PixelSet(x, y, v); }
    void PixelSetNC(int x, int y, TBpp1 v) { Put(Row(y) + (x >> 3), x, v & 1); }
    // Writes only from half opacity up (the top bit of a).
    void PixelSetDA(int x, int y, TBpp1 v, uint8_t a)
    {
        if (a & 0x80) PixelSet(x, y, v);
    }
    // Logical or: sets the pixel when bit 0 of v is set.
    void PixelSetAbove(int x, int y, TBpp1 v)
    {
        if (v & 1) PixelSet(x, y, 1);
    }
    // Logical and: clears the pixel when bit 0 of v is clear.
    void PixelSetBelow(int x, int y, TBpp1 v)
    {
        if (!(v & 1)) PixelSet(x, y, 0);
    }
    // The larger coverage of pixel and v at opacity a: sets the pixel when v is set and a is at least half.
    void PixelSetAbove(int x, int y, TBpp1 v, uint8_t a)
    {
        if (a & 0x80) PixelSetAbove(x, y, v);
    }
    // Mixing has no meaning for two-valued pixels; the mixing polygon fills call it harmlessly.
    void PixelSetMix(int, int, TBpp1, uint8_t) {}
    // Replaces the whole byte that holds pixel x: eight pixels at once.
    void PixelSet8(int x, int y, TBpp1 v)
    {
        if (TBpp1* p = PixelAddress(x, y)) *p = v;
    }

    TBpp1 PixelGet(int x, int y) const
    {
        const TBpp1* p = PixelAddress(x, y);
        return p ? TBpp1((*p >> (x & 7)) & 1) : TBpp1(0);
    }
    TBpp1 PixelGetZF(int x, int y) const { return PixelGet(x, y); }
    // Both coordinates wrapped into the image; -1 reads the last column.
    TBpp1 PixelGetLoop(int x, int y) const;
    // The whole byte that holds pixel x, 0 outside.
    TBpp1 PixelGet8(int x, int y) const
    {
        const TBpp1* p = PixelAddress(x, y);
        return p ? *p : TBpp1(0);
    }
    // Coverage of the 2 x 2 block at (x, y) as 0, 64, 128, 192 or 255; pixels outside count as clear.
    uint8_t PixelGetAverage2x2(int x, int y) const;
    uint8_t PixelGetAverage2x2NC(int x, int y) const;

    // Every byte of the block becomes 0xFF or 0x00, the spare bits included.
    void Fill(bool on);
    void Fill(TBpp1 v) { Fill(bool(v & 1)); }
    // So that an integer literal means a pixel value (bit 0), not a bool.
    void Fill(int v) { Fill(bool(v & 1)); }
    // Sets (v equal to 1) or clears (any other v) the bits of the clipped rectangle; spare bits stay.
    bool Fill(int x, int y, int w, int h, TBpp1 v);

    bool Blt(const CBltInfo<TBpp1>* info, int dx, int dy, const CImage1* src, int sx, int sy, int w, int h)
    {
        return BltRows(info, dx, dy, src, sx, sy, w, h);
    }
    bool Blt(const CBltInfo<TBpp1>* info, int dx, int dy, const CImage1* src);
    bool Blt(const CBltInfo<TBpp1>* info, const CImage1* src, const NRECT* r);
    bool Blt(int dx, int dy, const CImage1* src, int sx, int sy, int w, int h);
    bool Blt(const CImage1* src, const NRECT* r);
    bool Blt(int dx, int dy, const CImage1* src);

    bool NeverFlat() const;
    // Flatness over the pixels: every byte is compared, the last byte of each row only in its pixel bits.
    bool IsFlat(TBpp1 v) const;
    bool IsFlat(int v) const { return IsFlat(TBpp1(uint8_t(v & 1))); }
    bool IsFlat(TBpp1* out) const;
    bool IsFlat() const;
    bool IsNull() const { return IsFlat(TBpp1(0)); }
    // Same size and the same pixels (spare bits left out).
    bool IsSame(const CImage1* other) const;

    void CleanColor() {}
    static void GetCleanColor(TBpp1*) {}

private:
    static void Put(TBpp1* byte, int x, bool on)
    {
        const uint8_t m = uint8_t(1u << (x & 7));
        byte->v = on ? uint8_t(byte->v | m) : uint8_t(byte->v & ~m);
    }
    // Bits of the last byte of a row that belong to the image.
    uint8_t LastByteMask() const { return uint8_t(0xFFu >> ((8 - (width & 7)) & 7)); }
};

// Composites a one-bit image onto a colour image: set bits are coverage of the request's colour under the
// kernel that the compositing code selects for a one-bit source. Writes the request's row position before
// each row and grows its dirty rectangle by every row composited. False when nothing overlaps.
bool Blt(CBltInfo<TBpp32>* info, CImage32* dst, int x, int y, const CImage1* src, int sx, int sy, int w,
         int h);

} // namespace vesk
