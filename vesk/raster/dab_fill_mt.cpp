#include "vesk/raster/dab_fill_mt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "vesk/blend/radial_density.h"
#include "vesk/image/tile_image_ops.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

constexpr int kTile = CImageTile8::kTile;

template <class TImage> struct TFillTask
{
    using P = typename TImage::P;
    const CCircleInfo<P>* info = nullptr;
    typename TImage::TTile* tile = nullptr;
    CFillCircleTiledParam param;
    std::unique_ptr<CImage8> shifted; // the gathered mask of an unaligned offset
    bool fresh = false;               // the tile was created unfilled: its worker fills it with `uniform`
    P uniform{};
};

template <class TImage> void RunTask(TFillTask<TImage>& t)
{
    if (t.fresh)
        CFillCircleTiledUtil::FillFresh(t.info, t.tile, t.param, t.uniform);
    else
        CFillCircleTiledUtil::Fill(t.info, t.tile, t.param);
}

struct TQueued
{
    int col = 0;
    int row = 0;
    int inside = 0;
};

// Mask pixels (x0 + i, y0 + j) of a 128 x 128 block; outside the mask they read 0. False when every
// gathered pixel is 0.
bool GatherMask(const CImageTile8& mask, int64_t x0, int64_t y0, CImage8& out)
{
    uint32_t any = 0;
    for (int j = 0; j < kTile; ++j) {
        TBpp8* dst = out.PixelAddress(0, j);
        const int64_t my = y0 + j;
        if (my < 0 || my >= mask.height) {
            std::fill(dst, dst + kTile, TBpp8(0));
            continue;
        }
        for (int i = 0; i < kTile;) {
            const int64_t mx = x0 + i;
            if (mx < 0 || mx >= mask.width) {
                // Up to the next column inside the mask, or the end of the block.
                const int64_t stop = mx < 0 ? std::min<int64_t>(kTile, i - mx) : kTile;
                std::fill(dst + i, dst + stop, TBpp8(0));
                i = int(stop);
                continue;
            }
            const int64_t tileEnd = std::min<int64_t>((mx / kTile + 1) * kTile, mask.width);
            const int n = int(std::min<int64_t>(tileEnd - mx, kTile - i));
            TBpp8 value = 0;
            if (const TBpp8* src = PixelAddressOrValue(mask, int(mx), int(my), &value)) {
                for (int k = 0; k < n; ++k) {
                    dst[i + k] = src[k];
                    any |= src[k];
                }
            } else {
                std::fill(dst + i, dst + i + n, value);
                any |= value;
            }
            i += n;
        }
    }
    return any != 0;
}

// Whether filling the covered tile pixel by pixel would leave the prepared colour everywhere, apart from
// the mask and pattern, which the caller checks.
template <class P> bool UniformResult(const CCircleInfo<P>& info, P prepared, bool absentZero)
{
    if (info.keepAlpha || info.dither || info.maxBlend || info.mix || info.airbrush) return false;
    if constexpr (std::is_same_v<P, TBpp64>) {
        if (info.source || info.warp) return false;
        return prepared.a == 65535 || absentZero;
    } else {
        return info.alpha == TPixelTraits<P>::kFull || absentZero;
    }
}

template <class TImage>
bool FillTiled(const CCircleInfo<typename TImage::P>* info, TImage* image, const CCirclePos& pos,
               const CMaskTexture<CImageTile8>& mask, TFillCircleTiledRun* run)
{
    using P = typename TImage::P;
    constexpr bool kSingle = std::is_same_v<P, TBpp8> || std::is_same_v<P, TBpp16>;
    TFillCircleTiledRun defaults;
    if (!run) run = &defaults;
    run->queued = 0;
    run->parallel = false;
    run->workers = 0;
    if (!info || !image) return false;
    if (!(pos.radius > 0)) return false;
    TClipFillInfo box;
    if (!NDiscBox(pos, image->width, image->height, box)) return false;

    NRECT range(box.x, box.y, box.width, box.height);
    range.AlignDiv(kTile);
    const double r = pos.radius, r2 = r * r;
    const bool soft = info->airbrush;

    // Built before anything changes, so a refused table leaves the image as it was.
    CAirBrushTable table;
    if (soft && !CFillCircleTiledUtil::UseFloat(r)) {
        if (!table.Create(r, int(TPixelTraits<P>::kFull), info->airbrushKind, info->airbrushPower))
            return false;
    }

    const P prepared = CFillCircleTiledUtil::ApplyAlpha(info->color, *info);
    const CImageTile8* maskImage = mask.tile;
    const bool aligned = maskImage && mask.x % kTile == 0 && mask.y % kTile == 0;
    const int64_t maskCol = aligned ? mask.x / kTile : 0, maskRow = aligned ? mask.y / kTile : 0;
    // The paired mask tile of destination tile (c, r) and its value; outside the mask's grid the value
    // is the mask's default, 0.
    auto pairedMask = [&](int c, int row, TBpp8& value) -> const CImage8* {
        value = 0;
        const int64_t mc = c + maskCol, mr = row + maskRow;
        if (mc < 0 || mr < 0 || mc > INT32_MAX || mr > INT32_MAX) return nullptr;
        return maskImage->GetTile(int(mc), int(mr), &value);
    };

    const int64_t tcx = int64_t(std::trunc(pos.x)), tcy = int64_t(std::trunc(pos.y));
    const int64_t touch[5][2] = {{tcx, tcy},
                                 {tcx, int64_t(std::trunc(pos.y - r - 1))},
                                 {tcx, int64_t(std::trunc(pos.y + r + 1))},
                                 {int64_t(std::trunc(pos.x - r - 1)), tcy},
                                 {int64_t(std::trunc(pos.x + r + 1)), tcy}};

    // Under the maximum a tile ends as one value when the large road gives every one of its pixels the
    // base opacity: the whole tile inside the disc short of its faded ring, measured as that road measures,
    // from the floored centre.
    const int64_t ri = int64_t(r), ri2 = ri * ri;
    int64_t ring = ri2 - (ri - 1) * (ri - 1);
    if (info->antiAlias) ring *= std::max(info->softEdge, 0) + int64_t(1);
    const int64_t inner = info->antiAlias && ring > 0 ? ri2 - ring + 1 : ri2;
    const int64_t fcx = int64_t(std::floor(pos.x)), fcy = int64_t(std::floor(pos.y));
    auto maxUniform = [&](int c, int row) {
        const int64_t x0 = int64_t(c) * kTile, y0 = int64_t(row) * kTile;
        if (r < 50) return false;
        const int64_t ex = std::max(std::abs(x0 - fcx), std::abs(x0 + kTile - 1 - fcx));
        const int64_t ey = std::max(std::abs(y0 - fcy), std::abs(y0 + kTile - 1 - fcy));
        return ex * ex + ey * ey < inner;
    };

    std::vector<TQueued> queue;
    for (int row = range.y; row < range.y + range.height; ++row) {
        for (int c = range.x; c < range.x + range.width; ++c) {
            const double X = double(c) * kTile, Y = double(row) * kTile;
            auto in = [&](double px, double py) {
                const double ex = px - pos.x, ey = py - pos.y;
                return ex * ex + ey * ey < r2;
            };
            const int n =
                int(in(X, Y)) + int(in(X + kTile, Y)) + int(in(X, Y + kTile)) + int(in(X + kTile, Y + kTile));
            if (n == 0) {
                const int64_t x0 = int64_t(c) * kTile, y0 = int64_t(row) * kTile;
                bool touched = false;
                for (const auto& p : touch)
                    touched |= p[0] >= x0 && p[0] < x0 + kTile && p[1] >= y0 && p[1] < y0 + kTile;
                if (touched) queue.push_back({c, row, 0});
                continue;
            }
            if (n < 4 || soft || info->mix) {
                queue.push_back({c, row, 0});
                continue;
            }
            if constexpr (kSingle) {
                if (info->maxBlend) {
                    if (run->collapse && !maskImage && !mask.pattern && !info->keepAlpha && !info->dither &&
                        maxUniform(c, row)) {
                        P current{};
                        if (!static_cast<const TImage*>(image)->GetTile(c, row, &current)) {
                            image->SetTileColor(c, row, std::max(current, prepared));
                            continue;
                        }
                        if (prepared == P(TPixelTraits<P>::kFull)) {
                            image->SetTileColor(c, row, prepared);
                            continue;
                        }
                    }
                    queue.push_back({c, row, 0});
                    continue;
                }
            }
            bool maskFull = !maskImage;
            if (aligned) {
                TBpp8 v = 0;
                maskFull = !pairedMask(c, row, v) && v == 255;
            }
            const bool plainTile = maskFull && !mask.pattern;
            if (info->keepAlpha || info->dither || info->maxBlend) {
                queue.push_back({c, row, 0});
                continue;
            }
            P current{};
            const bool absent = static_cast<const TImage*>(image)->GetTile(c, row, &current) == nullptr;
            const bool absentZero = absent && current == P{};
            if (run->collapse && plainTile && UniformResult(*info, prepared, absentZero)) {
                image->SetTileColor(c, row, prepared);
                continue;
            }
            queue.push_back({c, row, plainTile ? 1 : 0});
        }
    }

    run->queued = int(queue.size());
    const bool selfMask = maskImage && static_cast<const void*>(maskImage) == static_cast<const void*>(image);
    std::vector<TFillTask<TImage>> tasks;
    tasks.reserve(queue.size());
    int64_t area = 0;
    for (const TQueued& q : queue) {
        TFillTask<TImage> t;
        t.info = info;
        CFillCircleTiledParam& p = t.param;
        p.originX = q.col * kTile;
        p.originY = q.row * kTile;
        p.pos = pos;
        NRECT local(box.x - p.originX, box.y - p.originY, box.width, box.height);
        NRECT whole(0, 0, kTile, kTile);
        p.rect.GetAnd(&local, &whole);
        p.full = q.inside;
        p.table = table.values;
        p.maskValue = 255;
        if (aligned) {
            TBpp8 v = 0;
            p.mask = pairedMask(q.col, q.row, v);
            if (!p.mask) {
                if (v == 0) continue;
                p.maskValue = v;
            }
        } else if (maskImage) {
            t.shifted = std::make_unique<CImage8>(kTile, kTile);
            if (t.shifted->Width() != kTile) continue;
            if (!GatherMask(*maskImage, int64_t(p.originX) + mask.x, int64_t(p.originY) + mask.y, *t.shifted))
                continue;
            p.mask = t.shifted.get();
        }
        p.pattern = mask.pattern;
        p.patternX = mask.patternX;
        p.patternY = mask.patternY;
        p.patternMode = mask.patternMode;
        p.patternStrength = mask.patternStrength;
        p.plain = run->plain;
        // A new tile is only allocated here; filling it with its uniform value is pixel work, done by
        // whoever paints the tile. An image that is its own mask gets filled tiles, since the mask of a
        // later tile may be gathered from them.
        if (run->plain || selfMask) {
            t.tile = image->AllocTile(q.col, q.row);
        } else {
            t.fresh = static_cast<const TImage*>(image)->GetTile(q.col, q.row, &t.uniform) == nullptr;
            // A tile that starts as zeros and finds a block cleared in advance is filled already.
            bool zeroed = false;
            t.tile = NAllocTileNoFill(*image, q.col, q.row, t.fresh && t.uniform == P{} ? &zeroed : nullptr);
            if (zeroed) t.fresh = false;
        }
        if (!t.tile) continue;
        area += int64_t(p.rect.width) * p.rect.height;
        tasks.push_back(std::move(t));
    }
    if (tasks.empty()) return true;
    // Few tiles still go to the workers when together they hold enough pixels to outweigh the hand-over.
    const bool parallel = run->queued >= run->parallelFrom || (tasks.size() > 1 && area >= run->parallelArea);
    if (!parallel) {
        for (auto& t : tasks)
            RunTask(t);
        return true;
    }
    run->parallel = true;
    std::vector<void*> params;
    params.reserve(tasks.size());
    for (auto& t : tasks)
        params.push_back(&t);
    NRunInfo runInfo(&CFillCircleTiledThread<TImage>::Func);
    // A worker per so many pixels: a large dab's tiles take a few hundred microseconds in all, and every
    // worker beyond what they keep busy costs the calling thread a wake-up and, on a loaded machine, the
    // wait for one more thread that may lose its processor with a tile in hand.
    const int64_t perWorker = std::max<int64_t>(run->areaPerWorker, 1);
    runInfo.threadLimit = int(std::clamp<int64_t>(area / perWorker, 2, INT32_MAX));
    run->workers = int(std::min<size_t>(size_t(NMaxThread(runInfo.threadLimit)), tasks.size()));
    NRunTask(&runInfo, params);
    return true;
}

} // namespace

template <class TImage> void CFillCircleTiledThread<TImage>::Func(void* task)
{
    auto* t = static_cast<TFillTask<TImage>*>(GetTaskFuncParam(task));
    if (t) RunTask(*t);
}

template class CFillCircleTiledThread<CImageTile<CImage64, 128>>;
template class CFillCircleTiledThread<CImageTile<CImage16, 128>>;
template class CFillCircleTiledThread<CImageTile<CImage8, 128>>;

#define VESK_DAB_FILL_TILED_MT(P, I)                                                                         \
    bool FillCircleTiled_MT(const CCircleInfo<P>* info, CImageTile<I, 128>* image, const CCirclePos& pos,    \
                            const CMaskTexture<CImageTile8>& mask, TFillCircleTiledRun* run)                 \
    {                                                                                                        \
        return FillTiled(info, image, pos, mask, run);                                                       \
    }
VESK_DAB_FILL_TILED_MT(TBpp64, CImage64)
VESK_DAB_FILL_TILED_MT(TBpp16, CImage16)
VESK_DAB_FILL_TILED_MT(TBpp8, CImage8)
#undef VESK_DAB_FILL_TILED_MT

} // namespace vesk
