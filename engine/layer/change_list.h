// Rectangles a layer was told changed, kept only for the developer overlays that outline them. Each carries
// the depth of the image that changed, so a list read after the layer changed its depth shows only what
// belongs to the depth it has now. The list keeps the newest rectangles and no more.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "vesk/geometry/rect.h"

namespace vesk {

class CLayerChangeList
{
public:
    static constexpr size_t kMax = 256;

    CLayerChangeList() = default;
    CLayerChangeList(const CLayerChangeList&) = delete;
    CLayerChangeList& operator=(const CLayerChangeList&) = delete;

    // Threads: the stroke's thread adds while the view's redraw reads; the list has its own lock.
    void Add(const NRECT& r, int depth);
    // Empties the list; without a lock when it holds nothing, so a switched-off overlay costs one load.
    void Drop();
    // The rectangles of that depth, oldest first.
    std::vector<NRECT> Rects(int depth) const;

private:
    struct TItem
    {
        NRECT rect;
        int depth = 0;
    };
    mutable std::mutex mutex;
    std::vector<TItem> items;
    std::atomic<bool> any{false};
};

} // namespace vesk
