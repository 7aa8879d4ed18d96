// The exact Gaussian blur: two one-dimensional passes of an integer kernel (weights in 1/64, reaching
// trunc(3 sigma) to each side), X then Y, alpha-weighted on colour images. Only pixels inside the work
// rectangle take part; the kernel is renormalised at its edges. Callers normally go through GaussBlurBox
// (box_blur.h), which picks this blur for sigma below 9.
//
// Every entry point returns without touching the image for a sigma that is not a positive finite number.
// Large colour passes (512 lines and more) run on NRunWarp workers; the result is the same either way.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/filter/filter_request.h"

namespace vesk {

// Radius of a kernel reaching `reach` pixels (3 sigma for the Gaussian, sigma for the box), formed in 64
// bits and capped at cap (the image size, which no pass can use more of). -1 for an unusable sigma.
int FilterRadius(double reach, int cap);
// Whether sigma is a usable blur value: positive and finite.
inline bool FilterSigmaValid(double sigma)
{
    return sigma > 0 && std::isfinite(sigma);
}

// Static operations of one depth: the masked merge, the kernel table and the line passes.
template <class T> class CGaussBlurMisc
{
public:
    using P = typename CImageTile<T>::P;

    static void Merge(const CFilterInfo* info, CImageTile<T>* target, const CImageTile<T>* filtered)
    {
        FilterMerge(info, target, filtered);
    }
    // radius = trunc(3 sigma) capped at cap; the table has radius + 1 weights trunc(64 exp(-i^2 / 2
    // sigma^2)), allocated with malloc (the caller frees it). Null for an unusable sigma or refused memory.
    static int* CreateGaussTable(double sigma, int* radius, int cap = 1 << 20);

    // One Gaussian pass over row y between x0 (inclusive) and x1, or column x between y0 and y1, from src
    // into dst; buffer holds at least the source's width (X) or height (Y) pixels. A source segment that is
    // all 0 writes nothing on colour images and 0 (where not 0 already) on single-channel ones.
    static void GaussFilterXLine(int y, int x0, int x1, int radius, P* buffer, const int* table,
                                 const CImageTile<T>* src, CImageTile<T>* dst);
    static void GaussFilterYLine(int x, int y0, int y1, int radius, P* buffer, const int* table,
                                 const CImageTile<T>* src, CImageTile<T>* dst);

    // One box pass of radius r over a row or column segment: the mean of the pixels of [q - r, q + r] that
    // lie in the segment (alpha-weighted colour and mean alpha on colour images, truncating).
    static void BoxFilterXLine(int y, int x0, int x1, int radius, int length, P* buffer,
                               const CImageTile<T>* src, CImageTile<T>* dst);
    static void BoxFilterYLine(int x, int y0, int y1, int radius, int length, P* buffer,
                               const CImageTile<T>* src, CImageTile<T>* dst);
    // Colour depths: three passes per line, src -> dst -> src -> dst (src is scratch afterwards).
    // Single-channel depths: one pass src -> dst. The phase places the progress reports. The _MT forms
    // split the lines over NRunWarp workers when there are 512 lines or more (colour depths only).
    static void BoxFilterX(const CFilterInfo* info, CImageTile<T>* dst, CImageTile<T>* src, int radius,
                           int phase);
    static void BoxFilterY(const CFilterInfo* info, CImageTile<T>* dst, CImageTile<T>* src, int radius,
                           int phase);
    static void BoxFilterX_MT(const CFilterInfo* info, CImageTile<T>* dst, CImageTile<T>* src, int radius,
                              int phase);
    static void BoxFilterY_MT(const CFilterInfo* info, CImageTile<T>* dst, CImageTile<T>* src, int radius,
                              int phase);
};

using CGaussBlurMisc8 = CGaussBlurMisc<CImage8>;
using CGaussBlurMisc16 = CGaussBlurMisc<CImage16>;
using CGaussBlurMisc32 = CGaussBlurMisc<CImage32>;
using CGaussBlurMisc64 = CGaussBlurMisc<CImage64>;

// The X and Y passes over the request's rectangle, src into dst. The 64 <- 32 forms widen each channel x 257.
void GaussBlurX(const CFilterInfo* info, CImageTile32* dst, const CImageTile32* src, double sigma);
void GaussBlurX(const CFilterInfo* info, CImageTile64* dst, const CImageTile64* src, double sigma);
void GaussBlurX(const CFilterInfo* info, CImageTile64* dst, const CImageTile32* src, double sigma);
void GaussBlurX(const CFilterInfo* info, CImageTile8* dst, const CImageTile8* src, double sigma);
void GaussBlurX(const CFilterInfo* info, CImageTile16* dst, const CImageTile16* src, double sigma);
void GaussBlurY(const CFilterInfo* info, CImageTile32* dst, const CImageTile32* src, double sigma);
void GaussBlurY(const CFilterInfo* info, CImageTile64* dst, const CImageTile64* src, double sigma);
void GaussBlurY(const CFilterInfo* info, CImageTile64* dst, const CImageTile32* src, double sigma);
void GaussBlurY(const CFilterInfo* info, CImageTile8* dst, const CImageTile8* src, double sigma);
void GaussBlurY(const CFilterInfo* info, CImageTile16* dst, const CImageTile16* src, double sigma);

// Blurs the image in place within the work rectangle, through the mask when the request has one.
void GaussBlur(const CFilterInfo* info, CImageTile32* image, double sigma);
void GaussBlur(const CFilterInfo* info, CImageTile64* image, double sigma);
void GaussBlur(const CFilterInfo* info, CImageTile8* image, double sigma);
void GaussBlur(const CFilterInfo* info, CImageTile16* image, double sigma);
// The same on a flat single-channel image, through a tiled copy that is written back whole.
void GaussBlur(const CFilterInfo* info, CImage8& image, double sigma);
void GaussBlur(const CFilterInfo* info, CImage16& image, double sigma);

} // namespace vesk
