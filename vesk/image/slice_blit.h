// A rectangle blit split into horizontal slices of destination rows, one task record per slice on the task
// runner (NRunTask): every record writes only its own rows, so the slices need no lock. The caller keeps
// every image's pixel memory locked (CImageLockPixelGuard) for the whole run and clips the rectangle to
// every image first; the records only read that state.
#pragma once

#include "vesk/blend/blend_mode.h"
#include "vesk/blend/blt_info.h"
#include "vesk/geometry/rect.h"
#include "vesk/runtime/task.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vesk {

template <class TSrc, class TDst> class CBltRectSliceThread
{
public:
    const CBltInfo<TBpp32>* info = nullptr;
    const TSrc* src = nullptr;
    TDst* dst = nullptr;
    int32_t x = 0; // the rectangle, the same in both images
    int32_t y0 = 0;
    int32_t width = 0;
    int32_t y1 = 0; // one past the slice's last row
    // When set, each destination row is first copied from this image (the same rectangle), so that the
    // copy and the blend pass over a row once, while it is in cache, and the copy is spread over the
    // workers too.
    const TSrc* base = nullptr;

    // Blends the slice's rows; with a skippable kernel, source rows that are wholly transparent are left
    // (after their copy from the base).
    static void Func(void* task)
    {
        const auto* s = static_cast<const CBltRectSliceThread*>(GetTaskFuncParam(task));
        s->Run();
    }

    void Run() const
    {
        if (info == nullptr || src == nullptr || dst == nullptr || width <= 0) return;
        const auto kernel = GetBltFunc(info, static_cast<const TBpp32*>(nullptr));
        const bool skip = SkipableOp(info->type);
        const CBltInfo<TBpp32> copy;
        const auto copyKernel = GetBltFunc(&copy, static_cast<const TBpp32*>(nullptr));
        for (int32_t row = y0; row < y1; ++row) {
            if (base)
                Blt(&copy, copyKernel, base->PixelAddressNC(x, row), 0, dst->PixelAddressNC(x, row), 0,
                    width);
            const TBpp32* s = src->PixelAddressNC(x, row);
            if (skip && std::all_of(s, s + width, [](const TBpp32& p) { return p.a == 0; })) continue;
            Blt(info, kernel, s, 0, dst->PixelAddressNC(x, row), 0, width);
        }
    }

    // Splits r (clipped by the caller) into n slices of ceil(height / n) rows, the last one shorter, and
    // runs them on the workers; n <= 1 runs inline. With a base, dst's rectangle is base's blended with src.
    static void Run(const CBltInfo<TBpp32>* info, const TSrc* src, TDst* dst, const NRECT& r, int n,
                    const TSrc* base = nullptr)
    {
        if (r.width <= 0 || r.height <= 0) return;
        n = std::clamp(n, 1, int(r.height));
        const int32_t step = (r.height + n - 1) / n;
        std::vector<CBltRectSliceThread> slices;
        for (int32_t y = r.y; y < r.y + r.height; y += step)
            slices.push_back({info, src, dst, r.x, y, r.width, std::min(y + step, r.y + r.height), base});
        if (slices.size() == 1) {
            slices[0].Run();
            return;
        }
        std::vector<void*> params;
        for (CBltRectSliceThread& s : slices)
            params.push_back(&s);
        NRunInfo run(&CBltRectSliceThread::Func);
        NRunTask(&run, params);
    }
};

} // namespace vesk
