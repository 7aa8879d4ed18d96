// Parallel pyramid updates: each level over a rectangle is split into one job per 128 x 128 source tile,
// reduced into its own 64 x 64 quadrant, so the jobs of a level write disjoint memory and take no lock.
// Levels run in order, each from the freshly written level above. The caller thread allocates every
// destination tile before a level's jobs start (synchronous mode); in asynchronous mode a chain of futures
// does the same on the CPU pool, one level after another.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "vesk/mipmap/mipmap.h"
#include "vesk/mipmap/mipmap_reduce.h"
#include "vesk/runtime/future.h"
#include "vesk/runtime/task.h"

namespace vesk {

// The fixed text of a pyramid update stopped by a failure that was not an FException (memory refused
// inside a continuation, for example); carried with code 2 so that joins pass it on as a failure.
extern const char* const kMipmapUpdateFailed;
constexpr int32_t kMipmapUpdateFailedCode = 2;

template <class P> class CMipmapBoostTread
{
public:
    // One source tile's job.
    struct Param
    {
        // Pixel (0, 0) of the allocated source tile, rows 128 apart; null for an absent tile or one beyond
        // the image above.
        const P* source = nullptr;
        // First pixel of the destination quadrant, rows 128 apart.
        P* destination = nullptr;
        // The absent source tile's uniform value (0 beyond the image), written over the whole quadrant.
        P fill{};
        // How much of the block and the quadrant lies inside their images; pixels beyond read and
        // become 0.
        TMipmapEdge edge;
        // Quadrants of a level tile allocated unfilled for this level that no job writes, set to the
        // tile's former uniform value by this job, as a filled allocation would have left them.
        P* uncovered[3] = {};
        P uncoveredFill{};
    };

    static void Execute(Param* param)
    {
        for (P* quadrant : param->uncovered)
            if (quadrant) CMipmapBoost::BltMipmap(nullptr, quadrant, param->uncoveredFill);
        CMipmapBoost::BltMipmapEdge(param->source, param->destination, param->fill, param->edge);
    }
    // The task runner's worker form.
    static void Func(void* task) { Execute(static_cast<Param*>(GetTaskFuncParam(task))); }
};

template <class TImage>
using TMipmapParams = std::vector<typename CMipmapBoostTread<typename TImage::P>::Param>;

// The jobs of one level over a rectangle in tiles of the image above, in row order: destination tiles are
// allocated here (a tile that cannot be had drops its job). Uniform-0 sources over absent 0 level tiles
// and quadrants beyond the level make no job. A level tile absent until now is allocated without a fill:
// its quadrants that no job writes are filled with its former uniform value by the first of its jobs, so
// every pixel ends as a filled allocation would have left it and none is written twice.
template <class TImage>
TMipmapParams<TImage> BuildParams(const NRECT& rect, const TImage* above, TImage* level);

// The same list: the scan runs on the calling thread, the allocation in one CPU-pool continuation.
template <class TImage>
Future<TMipmapParams<TImage>> BuildParamsAsync(const NRECT& rect, const TImage* above, TImage* level);

// The levels of a whole rebuild written tile by tile while the source tiles are being written (a decoder's
// workers), each by the thread that just wrote the tile and still has it in its cache: a source tile into
// its level-0 quadrant, and a level tile, once every one of its quadrants inside its level is written, on
// into its quadrant of the next level, and so on up. Made for levels that are sized for the source and
// empty (after Resize), before any Feed; kept alive until the rebuild that follows, UpdateParallelGeneric
// over the whole source given Done(), which leaves the fed quadrants out and does the rest as always: the
// pyramid ends exactly as a rebuild without the feed leaves it.
template <class TImage> class CMipmapFeed
{
public:
    // levels: the pyramid's count levels, the first null one ending them.
    CMipmapFeed(const TImage* source, TImage* const* levels, int count);

    // Source tile (c, r) holds its final pixels: reduces it into its level-0 quadrant when that quadrant
    // lies inside level 0 (an absent tile of value 0 is left to the rebuild), and on up as far as level
    // tiles are complete. Any thread; calls for different tiles may run together, each tile is fed
    // at most once, and nothing else writes the source tile or the levels meanwhile.
    void Feed(int c, int r);
    // One byte per tile of the source, then of each level but the last, row by row: 1 where the tile's
    // quadrant in the level below it was written. Read after every Feed.
    const std::vector<uint8_t>& Done() const { return done; }

private:
    struct TStep
    {
        const TImage* above = nullptr;
        TImage* level = nullptr;
        // Where the tiles of above start in done.
        size_t doneAt = 0;
        // Per level tile: allocated once, by the first of its quadrants to arrive.
        std::unique_ptr<std::once_flag[]> once;
        std::vector<typename TImage::TTile*> tiles;
        // Per level tile: its quadrants inside the level that are still to be written.
        std::unique_ptr<std::atomic<int>[]> missing;
    };
    // True when this write completed the level tile that holds the quadrant.
    bool FeedStep(TStep& step, int c, int r);

    std::vector<uint8_t> done;
    std::vector<TStep> steps;
};

// The level loop behind CMipmapBoost::UpdateParallelCommon, for the 8-, 16-, 32- and 64-bit pyramids.
// fedDone (Done() of a feed of this pyramid, or null) names the tiles whose quadrant in the level below
// is already written.
template <class TPyramid>
Future<bool> UpdateParallelGeneric(TPyramid& pyramid, int x, int y, int width, int height, bool async,
                                   std::shared_ptr<const std::vector<uint8_t>> fedDone = nullptr);

} // namespace vesk
