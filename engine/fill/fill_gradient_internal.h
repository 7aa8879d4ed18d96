// The command frame shared by the two gradient fills: target, selection mask, rectangle and the edit copy
// the renderers draw into.
#pragma once

#include "vesk/draw/gradient.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"
#include "vesk/runtime/task.h"

#include <algorithm>
#include <vector>

namespace vesk {

class CDovidEngine;
class CDovidEvent;
class CDovidLayer;

struct CGradFillFrame
{
    CDovidEngine* engine = nullptr;
    CDovidLayer* layer = nullptr;
    int index = -1;
    // The current selection's image when it holds anything (canvas pixels), read at target pixel + offset.
    const CImageTile8* mask = nullptr;
    int maskX = 0, maskY = 0;
    // In the target's pixels, clipped to it.
    NRECT rect;
    CGradParam param;
};

// Fills the frame for a drag from (x1, y1) to (x2, y2) in canvas pixels with the shape, spread and
// anti-alias flag given. False when the command must not run: equal points, no active layer, a hidden or
// locked one, or nothing of the selection on the target. Call under the document's lock.
bool PrepareGradFill(CDovidEvent* event, double x1, double y1, double x2, double y2, TGradType type,
                     TGradSpread spread, bool aa, CGradFillFrame& frame);

// Makes the document's edit copy of the active layer's depth (or of its mask) match the target, where the
// bookkeeping left it for another layer or size.
void SyncGradEditCopy(CDovidEngine* engine, CDovidLayer* layer);

// Runs one record per tile of the area on the task runner. Each tile is made present first (a refused or
// out-of-grid tile is skipped, the rest still drawn); the record gets the tile, its origin and the image's
// size, and set(record) adds what the renderer needs besides. The workers write pixels only, so the tiles'
// counts advance afterwards, on the calling thread. False when the run was cancelled.
template <class TRec, class TImg, class TSet>
bool RunGradTiles(CImageTile<TImg>& image, NRECT area, TProgressCallback callback, TSet set)
{
    area.AlignDiv(128);
    std::vector<TRec> records;
    records.reserve(size_t(std::max(0, area.width)) * size_t(std::max(0, area.height)));
    for (int r = area.y; r < area.y + area.height; ++r)
        for (int c = area.x; c < area.x + area.width; ++c) {
            TImg* tile = image.AllocTile(c, r);
            if (!tile) continue;
            TRec rec;
            rec.originX = c * 128;
            rec.originY = r * 128;
            rec.tile = tile;
            rec.width = image.width;
            rec.height = image.height;
            set(rec);
            records.push_back(rec);
        }
    std::vector<void*> params;
    params.reserve(records.size());
    for (auto& rec : records)
        params.push_back(&rec);
    NRunInfo run(&TRec::Func, callback);
    NRunTask(&run, params);
    for (const auto& rec : records)
        image.AllocTile(rec.originX / 128, rec.originY / 128);
    return run.state != 1;
}

} // namespace vesk
