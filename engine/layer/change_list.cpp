/*
 * Keeps a bounded list of changed rectangles behind a mutex; the atomic flag, written only under
 * that lock, lets Drop leave an empty list without locking.
 */
#include "engine/layer/change_list.h"

namespace vesk {

void CLayerChangeList::Add(const NRECT& r, int depth)
{
    if (r.width <= 0 || r.height <= 0) return;
    std::lock_guard<std::mutex> lock(mutex);
    // With 256 items held, one is erased from the front, so the push ends at kMax again.
    if (items.size() >= kMax) items.erase(items.begin(), items.begin() + long(items.size() - kMax + 1));
    items.push_back({r, depth});
    any.store(true, std::memory_order_relaxed);
}

void CLayerChangeList::Drop()
{
    if (!any.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(mutex);
    items.clear();
    any.store(false, std::memory_order_relaxed);
}

std::vector<NRECT> CLayerChangeList::Rects(int depth) const
{
    std::vector<NRECT> out;
    std::lock_guard<std::mutex> lock(mutex);
    for (const TItem& item : items)
        if (item.depth == depth) out.push_back(item.rect);
    return out;
}

} // namespace vesk
