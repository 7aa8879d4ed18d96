// The plain colour image: width x height TBpp32 pixels (straight alpha), row-major without gaps, in a
// pixel store (heap, pageable handle or Qt image).
//
// Single-pixel members and the row cache take no lock; whoever calls them holds a CImageLockPixelGuard
// while pixel locking is enabled. Area members (fills, blits, filters, whole-image queries) lock for their
// own duration; a blit locks this image, then its source.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "vesk/blend/blt_info.h"
#include "vesk/core/base.h"
#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image.h"

namespace vesk {

class CImage32 : public CImageBase
{
public:
    // Per-pixel blend of a colour onto a pixel at an opacity (the per-mode kernels of the compositing code).
    using TPixelFunc = void (*)(TBpp32* d, const TBpp32* s, uint8_t o);

    CImage32();
    CImage32(int w, int h);
    // A failed allocation leaves a 1 x 1 transparent image, which tells the caller by its size.
    CImage32(const CImage32& other);
    // Adopts the store; the image is 0 x 0 until resized.
    explicit CImage32(CImageBuffer32* store);
    CImage32& operator=(const CImage32&) = delete;
    ~CImage32() override;

    bool ConsecutiveMemory() const override { return true; }
    // False when memory was refused; the image is then 1 x 1.
    virtual bool Resize(int w, int h);
    // Makes an image that never held a block w x h, as Resize does; zeroed tells whether every pixel is
    // known to read 0 (a heap store took a block cleared in advance, see NImageTakeZeroed), else the pixels
    // are undefined until written.
    bool AllocateFresh(int w, int h, bool& zeroed);

    void LockPixel() const;
    void UnlockPixel() const;

    // False when this image could not take the other's size, otherwise the blit's result.
    bool Copy(const CImage32& other);
    bool Copy(const CImage32* other) { return other && Copy(*other); }
    // Keeps the part of the image inside r. False when nothing was done: a null rectangle, r already of the
    // image's size, or memory refused (the image is then unchanged when the copy could not be made).
    bool Crop(const NRECT* r);

    // The direct pixel pointer; null for a store without one and for an unlocked handle store.
    TBpp32* Buffer() const { return pixels; }
    TBpp32* PixelAddressNC(int x, int y) const
    {
        return pixels ? pixels + (int64_t(y) * width + x) : store->PixelAddressNC(x, y);
    }
    TBpp32* PixelAddress(int x, int y) const { return Inside(x, y) ? PixelAddressNC(x, y) : nullptr; }
    bool Inside(int x, int y) const
    {
        return unsigned(x) < unsigned(width) && unsigned(y) < unsigned(height);
    }

    // Row cache: on a plain image the row is the image's own memory, push and pop do nothing.
    TBpp32* CacheMT(int line, int y) const;
    TBpp32* CachePush(int x, int y, int length) const;
    void CachePush(TBpp32* row, int x, int y, int length) const;
    bool CachePop(unsigned char* row, int x, int y, int length) const;
    bool IsLineColored(int x, int y, int length) const;

    // Pixel writes; clipped unless NC.
    void PixelSet(int x, int y, TBpp32 c)
    {
        if (Inside(x, y)) *PixelAddressNC(x, y) = c;
    }
    void PixelSetNC(int x, int y, TBpp32 c) { *PixelAddressNC(x, y) = c; }
    void PixelSet(int x, int y, TBpp32 c, uint8_t o);
    void PixelSetDA(int x, int y, TBpp32 c, uint8_t o);
    void PixelSetPA(int x, int y, TBpp32 c, uint8_t o);
    void PixelSetAbove(int x, int y, TBpp32 c, uint8_t o);
    void PixelSetAdd(int x, int y, TBpp32 c, uint8_t o);
    void PixelSetBlend(TPixelFunc f, int x, int y, TBpp32 c, uint8_t o);
    // Present so that pixel templates written for every image type compile; the colour image has no rule
    // for them and stays unchanged.
    void PixelSetAbove(int, int, TBpp32) {}
    void PixelSetBelow(int, int, TBpp32) {}
    void PixelSetMix(int, int, TBpp32, uint8_t) {}

    // Pixel reads; clipped reads give 0 outside.
    TBpp32 PixelGet(int x, int y) const { return Inside(x, y) ? *PixelAddressNC(x, y) : TBpp32(); }
    TBpp32 PixelGetNC(int x, int y) const { return *PixelAddressNC(x, y); }
    TBpp32 PixelGetZF(int x, int y) const;
    uint8_t PixelGetY(int x, int y) const;
    // Wraps x and y into the image, negative values included.
    TBpp32 PixelGetLoop(int x, int y) const;
    TBpp32 PixelGetAverage2x2(int x, int y) const;
    TBpp32 PixelGetAverage2x2Clamp(int x, int y) const;
    TBpp32 PixelGetAverage2x2NC(int x, int y) const;
    void PixelGet2x2(int x, int y, TBpp32& a, TBpp32& b, TBpp32& c, TBpp32& d) const;
    void PixelGet2x2NC(int x, int y, TBpp32& a, TBpp32& b, TBpp32& c, TBpp32& d) const;

    // Whole-image queries.
    bool NeverFlat() const;
    bool IsFlat(TBpp32 c) const;
    bool IsFlat(TBpp32* c) const;
    bool IsNull() const;
    bool IncludeTransparency() const;
    bool IsSame(const CImage32* other) const;
    // Takes no lock.
    NRECT DiffRect(const CImage32* other) const;
    void CleanColor();
    static void GetCleanColor(TBpp32* c)
    {
        if (c->a == 0) *c = TBpp32();
    }

    // Lines and discs.
    bool DrawXLine(int x1, int x2, int y, TBpp32 c, uint8_t o);
    bool DrawYLine(int x, int y1, int y2, TBpp32 c, uint8_t o);
    bool DrawXLineAA(double x1, double x2, int y, TBpp32 c, uint8_t o);
    bool DrawYLineAA(int x, double y1, double y2, TBpp32 c, uint8_t o);
    bool FillCircle(double cx, double cy, double radius, TBpp32 c, uint8_t o, bool antialias);

    // Rectangle fills.
    bool Fill(CBltInfo<TBpp32>* info, int x, int y, int w, int h);
    bool Fill(CBltInfo<TBpp32>* info);
    bool Fill(int x, int y, int w, int h, TBpp32 c, uint8_t o);
    bool Fill(const NRECT* r, TBpp32 c, uint8_t o);
    bool Fill(TBpp32 c, uint8_t o);
    bool Fill(int x, int y, int w, int h, TBpp32 c);
    bool Fill(const NRECT* r, TBpp32 c);
    void Fill(TBpp32 c);
    // Vertical gradient from c1 at the top toward c2.
    void Fill(TBpp32 c1, TBpp32 c2);

    // Checkerboards of two colours with a period of `size` pixels (a power of two), and flattening onto a
    // checkerboard or a single colour.
    bool FillChecker(TBpp32 c1, TBpp32 c2, int size, int ox = 0, int oy = 0);
    bool FillChecker(int x, int y, int w, int h, TBpp32 c1, TBpp32 c2, int size, int ox = 0, int oy = 0);
    bool ReplaceChecker(TBpp32 c1, TBpp32 c2, int size, int ox = 0, int oy = 0);
    bool ReplaceChecker(int x, int y, int w, int h, TBpp32 c1, TBpp32 c2, int size, int ox = 0, int oy = 0);
    bool MergeChecker(TBpp32 c1, TBpp32 c2, int size, int ox = 0, int oy = 0);
    bool MergeChecker(int x, int y, int w, int h, TBpp32 c1, TBpp32 c2, int size, int ox = 0, int oy = 0);
    bool MergeColor(TBpp32 c);
    bool MergeColor(int x, int y, int w, int h, TBpp32 c);

    // Blits from another colour image through the request's kernel.
    bool Blt(const CBltInfo<TBpp32>* info, int x, int y, const CImage32* src, int sx, int sy, int w, int h);
    bool Blt(const CBltInfo<TBpp32>* info, int x, int y, const CImage32* src);
    bool Blt(const CBltInfo<TBpp32>* info, const CImage32* src, const NRECT* r);
    bool Blt(int x, int y, const CImage32* src, int sx, int sy, int w, int h);
    bool Blt(int x, int y, const CImage32* src);
    bool Blt(const CImage32* src, const NRECT* r);
    // Stretches the source rectangle (sx, sy, sw, sh) onto (x, y, w, h); only Copy, Normal and NormalDA
    // composite, other kernels leave the rows.
    bool BltStr(const CBltInfo<TBpp32>* info, int x, int y, int w, int h, const CImage32* src, int sx, int sy,
                int sw, int sh);
    bool BltStr(const CBltInfo<TBpp32>* info, int x, int y, int w, int h, const CImage32* src);
    bool BltStr(int x, int y, int w, int h, const CImage32* src);
    bool BltStr(const CImage32* src);

    // Per-pixel filters and conversions.
    bool Filter(int x, int y, int w, int h, TFilterType type, TBpp32 c);
    bool Filter(TFilterType type, TBpp32 c);
    void RevertPremultipliedAlpha();
    void DoPremultipliedAlpha();
    // Mirror the image; they take no lock.
    void InvertX();
    void InvertY();

protected:
    // The image's rows as spans: one span over all pixels when the direct pointer is set, else one per row.
    template <class F> void ForEachSpan(F&& f) const;
    // Whether every pixel satisfies p (stops at the first that does not).
    template <class P> bool AllPixels(P&& p) const;
    TBpp32* Row(int y) const { return PixelAddressNC(0, y); }
    CImageBuffer32* Store() const { return store.get(); }
    void RefreshPointer() const;

private:
    void ChooseStore();
    // Resize's work, through the store's zero-taking resize when zeroed is given.
    bool ResizeStore(int w, int h, bool* zeroed);
    template <class F>
    bool CheckerLoop(int x, int y, int w, int h, TBpp32 c1, TBpp32 c2, int size, int ox, int oy, F&& f);

    mutable std::atomic<int> lockCount{0};
    mutable NMutex pixelMutex;
    std::unique_ptr<CImageBuffer32> store;
    mutable TBpp32* pixels = nullptr;
};

template <class F> void CImage32::ForEachSpan(F&& f) const
{
    if (pixels) {
        f(pixels, int64_t(width) * height);
        return;
    }
    for (int y = 0; y < height; ++y)
        f(Row(y), int64_t(width));
}

template <class P> bool CImage32::AllPixels(P&& p) const
{
    bool all = true;
    ForEachSpan([&](const TBpp32* s, int64_t n) {
        for (int64_t i = 0; all && i < n; ++i)
            all = p(s[i]);
    });
    return all;
}

} // namespace vesk
