// Unsharp mask: every colour channel (or the single value of an 8-bit image) moves away from a blurred copy
// by amount percent of their difference, clamped; alpha never changes. The blur is GaussBlurBox under the
// caller's request, so the rectangle and the mask shape the effect (where the copy is not blurred nothing
// changes). Returns without touching the image for a sigma that is not a positive finite number.
#pragma once

#include "engine/filter/box_blur.h"

namespace vesk {

void FilterUnsharpMask(const CFilterInfo* info, CImageTile64* image, double sigma, int amount);
void FilterUnsharpMask(const CFilterInfo* info, CImageTile32* image, double sigma, int amount);
void FilterUnsharpMask(const CFilterInfo* info, CImageTile8* image, double sigma, int amount);

// One tile of the 32- and 64-bit forms, run by NRunTask: the record pointer comes from GetTaskFuncParam.
template <class T> struct CFilterUnsharpMaskApplyThread
{
    T* tile = nullptr;
    const CImageTile<T>* blurred = nullptr;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t amount = 0;

    static void Func(void* task);
};
using CFilterUnsharpMaskApplyThread32 = CFilterUnsharpMaskApplyThread<CImage32>;
using CFilterUnsharpMaskApplyThread64 = CFilterUnsharpMaskApplyThread<CImage64>;

} // namespace vesk
