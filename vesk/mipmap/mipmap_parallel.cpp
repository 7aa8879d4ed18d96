#include "vesk/mipmap/mipmap_parallel.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk/image/image.h"
#include "vesk/image/tile_image_ops.h"

namespace vesk {

const char* const kMipmapUpdateFailed = "Mipmap update failed.";

namespace {

constexpr int kQ = CMipmapBoost::kQuad;

// Runs f; anything it throws other than an FException leaves as the fixed pyramid failure, since the
// futures carry FException only.
template <class F> auto Converting(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const FException&) {
        throw;
    } catch (...) {
        throw FException(kMipmapUpdateFailed, kMipmapUpdateFailedCode);
    }
}

Future<bool> Resolved(bool value)
{
    Promise<bool> promise;
    Future<bool> out = promise.GetFuture();
    promise.SetValue(value);
    return out;
}

Future<bool> Failed()
{
    Promise<bool> promise;
    Future<bool> out = promise.GetFuture();
    promise.SetException(FException(kMipmapUpdateFailed, kMipmapUpdateFailedCode));
    return out;
}

// A source tile that the scan kept, waiting for its destination tile.
template <class P> struct TScanned
{
    const P* source;
    P fill;
    int c;
    int r;
    TMipmapEdge edge;
};

template <class P> constexpr P kZero{};

template <class TImage> size_t TileCountOf(const TImage& image)
{
    return size_t(image.tiles ? image.tileCount : 0);
}

// done (null for none) marks, from doneAt on, the tiles of above whose quadrant is already written, left
// out here.
template <class TImage>
std::vector<TScanned<typename TImage::P>> Scan(const NRECT& rect, const TImage* above, const TImage* level,
                                               const std::vector<uint8_t>* done = nullptr, size_t doneAt = 0)
{
    using P = typename TImage::P;
    std::vector<TScanned<P>> out;
    const size_t cols = size_t(above ? above->cols : 0);
    NForEachMipmapQuadrant(rect, above, level,
                           [&](const P* block, const P& fill, int c, int r, const TMipmapEdge& edge) {
                               if (done && (*done)[doneAt + size_t(r) * cols + size_t(c)]) return;
                               out.push_back(TScanned<P>{block, fill, c, r, edge});
                           });
    return out;
}

template <class P> bool ZeroFill(const TScanned<P>& s)
{
    const P zero{};
    return !s.source && std::memcmp(&s.fill, &zero, sizeof(P)) == 0;
}

// The level tiles that a zeroed quadrant of the scan may leave showing only zeros, each once: a tile with
// several zeroed quadrants is read through once.
template <class P> std::vector<std::pair<int, int>> Zeroed(const std::vector<TScanned<P>>& scanned)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& s : scanned)
        if (ZeroFill(s)) out.emplace_back(s.c / 2, s.r / 2);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Run after every job of the level is done, so no worker still writes the tiles it looks at.
template <class TImage> void DropZeroed(TImage* level, const std::vector<std::pair<int, int>>& zeroed)
{
    for (const auto& [c, r] : zeroed)
        NMipmapDropZeroTile(level, c, r);
}

template <class TImage> using TParam = typename CMipmapBoostTread<typename TImage::P>::Param;

// A level tile that this level's jobs found absent: allocated unfilled, the quadrants its jobs write, and
// the first of those jobs, which fills the rest.
template <class TImage> struct TFresh
{
    typename TImage::TTile* tile = nullptr;
    typename TImage::P uniform{};
    unsigned covered = 0;
    size_t firstJob = 0;
};

template <class TImage>
TMipmapParams<TImage> Allocate(const std::vector<TScanned<typename TImage::P>>& scanned, TImage* level)
{
    using P = typename TImage::P;
    TMipmapParams<TImage> params;
    if (scanned.empty()) return params;
    params.reserve(scanned.size());
    // The level tiles the scan names lie in one rectangle, which indexes the fresh ones.
    int c0 = INT32_MAX, r0 = INT32_MAX, c1 = 0, r1 = 0;
    for (const auto& s : scanned) {
        c0 = std::min(c0, s.c / 2);
        r0 = std::min(r0, s.r / 2);
        c1 = std::max(c1, s.c / 2);
        r1 = std::max(r1, s.r / 2);
    }
    const size_t spanCols = size_t(c1 - c0) + 1;
    const size_t spanTiles = spanCols * (size_t(r1 - r0) + 1);
    // An absent level tile whose four quadrants all reduce absent source tiles of one value, wholly inside
    // both images, shows that value throughout: it stays absent with it instead of taking a tile the jobs
    // would fill with one colour (a picture of one colour would otherwise cost its whole pyramid).
    struct TFlat
    {
        P fill{};
        uint8_t quadrants = 0;
        bool flat = true;
    };
    std::vector<TFlat> flats(spanTiles);
    for (const auto& s : scanned) {
        TFlat& f = flats[size_t(s.r / 2 - r0) * spanCols + size_t(s.c / 2 - c0)];
        if (s.source || !s.edge.Inner() || (f.quadrants && std::memcmp(&f.fill, &s.fill, sizeof(P)) != 0))
            f.flat = false;
        f.fill = s.fill;
        f.quadrants |= uint8_t(1u << (unsigned(s.c & 1) | (unsigned(s.r & 1) << 1)));
    }
    for (size_t i = 0; i < spanTiles; ++i) {
        TFlat& f = flats[i];
        const int c = c0 + int(i % spanCols), r = r0 + int(i / spanCols);
        if (f.quadrants != 0xF || !f.flat || std::as_const(*level).GetTile(c, r, nullptr))
            f.flat = false;
        else
            level->SetTileColor(c, r, f.fill);
    }
    std::vector<int32_t> slot(spanTiles, -1);
    std::vector<TFresh<TImage>> fresh;
    for (const auto& s : scanned) {
        const int c = s.c / 2, r = s.r / 2;
        if (flats[size_t(r - r0) * spanCols + size_t(c - c0)].flat) continue;
        int32_t& at = slot[size_t(r - r0) * spanCols + size_t(c - c0)];
        P uniform{};
        const bool absent = at < 0 && !std::as_const(*level).GetTile(c, r, &uniform);
        // A present tile's count advances as AllocTile's would; the job writes every pixel of its quadrant.
        auto* tile = NAllocTileNoFill(*level, c, r);
        if (!tile) continue;
        if (absent) {
            at = int32_t(fresh.size());
            fresh.push_back(TFresh<TImage>{tile, uniform, 0, params.size()});
        }
        if (at >= 0) fresh[size_t(at)].covered |= 1u << (unsigned(s.c & 1) | (unsigned(s.r & 1) << 1));
        TParam<TImage> param;
        param.source = s.source;
        param.destination = tile->PixelAddress((s.c & 1) * kQ, (s.r & 1) * kQ);
        param.fill = s.fill;
        param.edge = s.edge;
        params.push_back(param);
    }
    for (const auto& f : fresh) {
        TParam<TImage>& first = params[f.firstJob];
        int n = 0;
        for (unsigned q = 0; q < 4; ++q)
            if (!(f.covered & (1u << q)))
                first.uncovered[n++] = f.tile->PixelAddress((q & 1) * kQ, (q >> 1) * kQ);
        first.uncoveredFill = f.uniform;
    }
    return params;
}

} // namespace

template <class TImage>
CMipmapFeed<TImage>::CMipmapFeed(const TImage* source, TImage* const* levels, int count)
{
    size_t at = 0;
    for (int k = 0; k < count; ++k) {
        const TImage* above = k == 0 ? source : levels[k - 1];
        TImage* level = levels[k];
        if (!above || !level) break;
        TStep step;
        step.above = above;
        step.level = level;
        step.doneAt = at;
        at += TileCountOf(*above);
        const size_t tileCount = TileCountOf(*level);
        step.once.reset(new std::once_flag[tileCount]);
        step.tiles.assign(tileCount, nullptr);
        step.missing.reset(new std::atomic<int>[tileCount]);
        for (size_t i = 0; i < tileCount; ++i) {
            const int64_t c = int64_t(i % size_t(level->cols)), r = int64_t(i / size_t(level->cols));
            int inside = 0;
            for (int q = 0; q < 4; ++q)
                inside += (2 * c + (q & 1)) * kQ < level->width && (2 * r + (q >> 1)) * kQ < level->height;
            step.missing[i].store(inside, std::memory_order_relaxed);
        }
        steps.push_back(std::move(step));
    }
    done.assign(at, 0);
}

template <class TImage> bool CMipmapFeed<TImage>::FeedStep(TStep& step, int c, int r)
{
    using P = typename TImage::P;
    const TImage* above = step.above;
    TImage* level = step.level;
    if (!above->InGrid(c, r)) return false;
    // The walk's own rule: a quadrant beyond the level is never written.
    if (int64_t(c) * kQ >= level->width || int64_t(r) * kQ >= level->height || !level->InGrid(c / 2, r / 2))
        return false;
    P fill{};
    const auto* block = above->GetTile(c, r, &fill);
    // An absent tile of value 0 is left to the rebuild, whose walk may skip it or drop its level tile.
    if (!block && std::memcmp(&fill, &kZero<P>, sizeof(P)) == 0) return false;
    const size_t index = size_t(r / 2) * size_t(level->cols) + size_t(c / 2);
    std::call_once(step.once[index], [&] {
        P uniform{};
        std::as_const(*level).GetTile(c / 2, r / 2, &uniform);
        auto* tile = NAllocTileNoFill(*level, c / 2, r / 2);
        if (!tile) return;
        // Quadrants beyond the level are written by no one: they get the tile's former value, as a filled
        // allocation leaves them. Every other quadrant is written by its feed or by the rebuild.
        for (int q = 0; q < 4; ++q) {
            const int qc = 2 * (c / 2) + (q & 1), qr = 2 * (r / 2) + (q >> 1);
            if (int64_t(qc) * kQ >= level->width || int64_t(qr) * kQ >= level->height)
                CMipmapBoost::BltMipmap(nullptr, tile->PixelAddress((q & 1) * kQ, (q >> 1) * kQ), uniform);
        }
        step.tiles[index] = tile;
    });
    auto* tile = step.tiles[index];
    if (!tile) return false;
    CMipmapBoost::BltMipmapEdge(block ? block->PixelAddress(0, 0) : nullptr,
                                tile->PixelAddress((c & 1) * kQ, (r & 1) * kQ), fill,
                                NMipmapQuadrantEdge(*above, *level, c, r));
    done[step.doneAt + size_t(r) * size_t(above->cols) + size_t(c)] = 1;
    // The thread that writes a tile's last quadrant sees the others' writes and carries the tile on up.
    return step.missing[index].fetch_sub(1, std::memory_order_acq_rel) == 1;
}

template <class TImage> void CMipmapFeed<TImage>::Feed(int c, int r)
{
    for (TStep& step : steps) {
        if (!FeedStep(step, c, r)) return;
        c /= 2;
        r /= 2;
    }
}

template <class TImage>
TMipmapParams<TImage> BuildParams(const NRECT& rect, const TImage* above, TImage* level)
{
    if (!level) return TMipmapParams<TImage>();
    return Allocate(Scan(rect, above, static_cast<const TImage*>(level)), level);
}

template <class TImage>
Future<TMipmapParams<TImage>> BuildParamsAsync(const NRECT& rect, const TImage* above, TImage* level)
{
    auto scanned = level ? Scan(rect, above, static_cast<const TImage*>(level))
                         : std::vector<TScanned<typename TImage::P>>();
    return NAsync([scanned = std::move(scanned),
                   level]() { return Converting([&] { return Allocate(scanned, level); }); },
                  NExecutor_CPUPool);
}

template <class TPyramid>
Future<bool> UpdateParallelGeneric(TPyramid& pyramid, int x, int y, int width, int height, bool async,
                                   std::shared_ptr<const std::vector<uint8_t>> fedDone)
{
    using TImage = std::remove_pointer_t<std::remove_reference_t<decltype(pyramid.levels[0])>>;
    using P = typename TImage::P;
    NRECT clipped;
    // Everything outside the source would be skipped tile by tile; clipping first also keeps the level
    // rectangles of huge coordinates in range.
    if (!pyramid.source ||
        !NMipmapClipRect(x, y, width, height, pyramid.source->width, pyramid.source->height, &clipped))
        return Resolved(true);
    // A list that does not match the grids of the levels is not trusted.
    size_t fedSize = 0;
    for (int k = 0; k < 10; ++k) {
        const TImage* above = k == 0 ? pyramid.source : pyramid.levels[k - 1];
        if (!above || !pyramid.levels[k]) break;
        fedSize += TileCountOf(*above);
    }
    if (fedDone && fedDone->size() != fedSize) fedDone = nullptr;
    size_t doneAt = 0;
    Future<bool> result = Resolved(true);
    try {
        for (int k = 0; k < 10; ++k) {
            const TImage* above = k == 0 ? pyramid.source : pyramid.levels[k - 1];
            TImage* level = pyramid.levels[k];
            if (!above || !level) break;
            // Shared so that the asynchronous links of the level keep both images locked until the last
            // of them has run.
            auto aboveLock = std::make_shared<CImageLockPixelGuard<const TImage>>(above);
            auto levelLock = std::make_shared<CImageLockPixelGuard<TImage>>(level);
            const NRECT tiles = NMipmapStepTiles(clipped, k);
            const bool fed = fedDone != nullptr;
            const auto skip = fedDone;
            const size_t skipAt = doneAt;
            doneAt += TileCountOf(*above);
            if (async) {
                // The scan of the level (in build) names the tiles that done looks at once all jobs ran.
                auto zeroed = std::make_shared<std::vector<std::pair<int, int>>>();
                auto build = [aboveLock, levelLock, tiles, above, level, zeroed, skip, skipAt](bool) {
                    return Converting([&] {
                        auto scanned =
                            Scan(tiles, above, static_cast<const TImage*>(level), skip.get(), skipAt);
                        *zeroed = Zeroed(scanned);
                        return NAsync(
                            [scanned = std::move(scanned), level]() {
                                return Converting([&] { return Allocate(scanned, level); });
                            },
                            NExecutor_CPUPool);
                    });
                };
                auto run = [aboveLock, levelLock, level, zeroed](TMipmapParams<TImage> params) {
                    return Converting([&] {
                        auto done = [aboveLock, levelLock, level, zeroed](bool value) {
                            return Converting([&] {
                                DropZeroed(level, *zeroed);
                                return value;
                            });
                        };
                        return NRunTaskAsync(&CMipmapBoostTread<P>::Execute, std::move(params))
                            .ThenValue(std::move(done), NExecutor_CPUPool);
                    });
                };
                auto records = std::move(result).ThenValue(std::move(build), NExecutor_CPUPool).Unwrap();
                result = std::move(records).ThenValue(std::move(run), NExecutor_CPUPool).Unwrap();
            } else if (fed || int64_t(tiles.width) * tiles.height >= 16) {
                const auto scanned =
                    Scan(tiles, above, static_cast<const TImage*>(level), skip.get(), skipAt);
                auto params = Allocate(scanned, level);
                std::vector<void*> items;
                items.reserve(params.size());
                for (auto& param : params)
                    items.push_back(&param);
                // Jobs that no worker could be started for run on this thread (the runner's rule), so
                // every allocated level tile is written.
                NRunInfo info(&CMipmapBoostTread<P>::Func);
                NRunTask(&info, items);
                DropZeroed(level, Zeroed(scanned));
            } else {
                // Too few tiles to be worth the runner.
                CMipmapBoost::Update(level, above, &tiles);
            }
        }
    } catch (...) {
        // Memory refused while working (synchronous) or while building the chain: report it, and let
        // the links already queued finish before the result says so.
        if (!async || !result.Valid()) return Failed();
        try {
            return std::move(result).ThenValue(
                [](bool) -> bool { throw FException(kMipmapUpdateFailed, kMipmapUpdateFailedCode); },
                NExecutor_Inline);
        } catch (...) {
            return Failed();
        }
    }
    return result;
}

Future<bool> CMipmapBoost::UpdateParallelCommon(CMipmapTile8& pyramid, int x, int y, int width, int height,
                                                bool async)
{
    return UpdateParallelGeneric(pyramid, x, y, width, height, async);
}

Future<bool> CMipmapBoost::UpdateParallelCommon(CMipmapTile16& pyramid, int x, int y, int width, int height,
                                                bool async)
{
    return UpdateParallelGeneric(pyramid, x, y, width, height, async);
}

Future<bool> CMipmapBoost::UpdateParallelCommon(CMipmapTile32& pyramid, int x, int y, int width, int height,
                                                bool async)
{
    return UpdateParallelGeneric(pyramid, x, y, width, height, async);
}

Future<bool> CMipmapBoost::UpdateParallelCommon(CMipmapTile64& pyramid, int x, int y, int width, int height,
                                                bool async)
{
    return UpdateParallelGeneric(pyramid, x, y, width, height, async);
}

#define VESK_MIPMAP_PARALLEL(TImage, TPyramid)                                                               \
    template TMipmapParams<TImage> BuildParams(const NRECT&, const TImage*, TImage*);                        \
    template Future<TMipmapParams<TImage>> BuildParamsAsync(const NRECT&, const TImage*, TImage*);           \
    template Future<bool> UpdateParallelGeneric(TPyramid&, int, int, int, int, bool,                         \
                                                std::shared_ptr<const std::vector<uint8_t>>);                \
    template class CMipmapFeed<TImage>;

VESK_MIPMAP_PARALLEL(CImageTile8, CMipmapTile8)
VESK_MIPMAP_PARALLEL(CImageTile16, CMipmapTile16)
VESK_MIPMAP_PARALLEL(CImageTile32, CMipmapTile32)
VESK_MIPMAP_PARALLEL(CImageTile64, CMipmapTile64)

#undef VESK_MIPMAP_PARALLEL

} // namespace vesk
