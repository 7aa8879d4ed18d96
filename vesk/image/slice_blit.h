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
#include <utility>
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
    // When set, spans[row - y0] receives the first and one past the last source pixel of the row whose 32
    // bits are not all zero (equal when there is none), relative to x; with a skippable kernel only that
    // part is blended, since the zero pixels on either side leave the destination as it is.
    std::pair<int32_t, int32_t>* spans = nullptr;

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
            if (spans) {
                const std::pair<int32_t, int32_t> span = NonzeroSpan(s, width);
                spans[row - y0] = span;
                if (skip && span.second > span.first)
                    Blt(info, kernel, s + span.first, 0, dst->PixelAddressNC(x + span.first, row), 0,
                        span.second - span.first);
                if (skip) continue;
            }
            if (skip && std::all_of(s, s + width, [](const TBpp32& p) { return p.a == 0; })) continue;
            Blt(info, kernel, s, 0, dst->PixelAddressNC(x, row), 0, width);
        }
    }

    // The first and one past the last pixel of p[0, n) that is not all zero bits; (n, n) when there is none.
    // Blocks of 16 pixels are tested at once, so an empty row costs about one read of it.
    static std::pair<int32_t, int32_t> NonzeroSpan(const TBpp32* p, int32_t n)
    {
        const uint32_t* w = reinterpret_cast<const uint32_t*>(p);
        constexpr int32_t kBlock = 16;
        auto any = [w](int32_t i) {
            uint32_t acc = 0;
            for (int32_t k = 0; k < kBlock; ++k)
                acc |= w[i + k];
            return acc != 0;
        };
        int32_t lo = 0;
        while (lo + kBlock <= n && !any(lo))
            lo += kBlock;
        while (lo < n && w[lo] == 0)
            ++lo;
        if (lo == n) return {n, n};
        int32_t hi = n;
        while (hi - kBlock >= lo && !any(hi - kBlock))
            hi -= kBlock;
        while (w[hi - 1] == 0)
            --hi;
        return {lo, hi};
    }

    // Splits r (clipped by the caller) into n slices of ceil(height / n) rows, the last one shorter, and
    // runs them on the workers; n <= 1 runs inline. With a base, dst's rectangle is base's blended with src.
    // With spans (r.height entries), each row's non-zero span is reported as the member above describes.
    static void Run(const CBltInfo<TBpp32>* info, const TSrc* src, TDst* dst, const NRECT& r, int n,
                    const TSrc* base = nullptr, std::pair<int32_t, int32_t>* spans = nullptr)
    {
        if (r.width <= 0 || r.height <= 0) return;
        n = std::clamp(n, 1, int(r.height));
        const int32_t step = (r.height + n - 1) / n;
        std::vector<CBltRectSliceThread> slices;
        for (int32_t y = r.y; y < r.y + r.height; y += step)
            slices.push_back({info, src, dst, r.x, y, r.width, std::min(y + step, r.y + r.height), base,
                              spans ? spans + (y - r.y) : nullptr});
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
