// Line-pass drivers shared by the Gaussian and box blurs: the clamped segment of a work rectangle, and the
// loop over its lines on the calling thread or over NRunWarp workers.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/filter/filter_request.h"
#include "engine/filter/tile_lines_internal.h"
#include "vesk/runtime/task.h"

namespace vesk::filter_detail {

// The work rectangle clamped to a w x h image: columns [x0, x1), rows [y0, y1).
struct TSegment
{
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;

    TSegment(const NRECT& r, int w, int h)
    {
        x0 = int(std::clamp<int64_t>(r.x, 0, w));
        x1 = int(std::clamp<int64_t>(int64_t(r.x) + r.width, 0, w));
        y0 = int(std::clamp<int64_t>(r.y, 0, h));
        y1 = int(std::clamp<int64_t>(int64_t(r.y) + r.height, 0, h));
    }
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    NRECT Rect() const { return NRECT(x0, y0, x1 - x0, y1 - y0); }
};

// n / d through one reciprocal of d, corrected to the truncating quotient: the estimate is within one of
// it while n < 2^53 and the quotient is below 2^16.
inline uint64_t Quotient(uint64_t n, uint64_t d, double inv)
{
    uint64_t q = uint64_t(double(n) * inv);
    if (q * d > n)
        --q;
    else if ((q + 1) * d <= n)
        ++q;
    return q;
}

// Worker record of a multithreaded pass: every record of a run is the same. Workers take runs of
// `chunk` adjacent lines from a shared counter, so that each reads and writes neighbouring rows of the same
// tiles (whole pages, in the order the memory lies) and a slow worker leaves its share to the others.
template <class Line> struct TWarpRecord
{
    int first = 0;
    int end = 0;
    int chunk = 1;
    const Line* line = nullptr;
    std::atomic<int64_t>* next = nullptr;

    static void Func(void* p, int32_t, int32_t)
    {
        const auto* rec = static_cast<const TWarpRecord*>(p);
        typename Line::TScratch scratch;
        if (!rec->line->Prepare(scratch)) return;
        for (;;) {
            const int64_t a =
                int64_t(rec->first) + rec->next->fetch_add(rec->chunk, std::memory_order_relaxed);
            if (a >= rec->end) return;
            const int64_t b = std::min<int64_t>(a + rec->chunk, rec->end);
            for (int64_t l = a; l < b; ++l)
                rec->line->Run(int(l), scratch, false);
        }
    }
};

// Runs line.Run(l, scratch, alloc) for every line of [first, end): on workers when multithreading is on and
// the line count is 512 or more, else on the calling thread with report(l) after each line. Before workers
// start, line.CreateTiles makes the tiles the line writes, on the calling thread; afterwards their counts
// advance through line.AdvanceTiles (or CreateTiles again, for a line without it). Returns whether workers
// ran. lines (when not negative) is the count of image lines that [first, end) stands for, for the
// threshold, when a unit of work holds several.
template <class Line, class Report>
bool RunLines(const Line& line, int first, int end, bool allowThreads, Report report, int lines = -1)
{
    const int n = NProperThread((lines < 0 ? end - first : lines) / 256);
    if (allowThreads && NMultiThread() && n > 1) {
        line.CreateTiles();
        std::atomic<int64_t> next{0};
        TWarpRecord<Line> rec;
        rec.first = first;
        rec.end = end;
        // About eight runs per worker, at most 16 lines each.
        rec.chunk = int(std::clamp<int64_t>((int64_t(end) - first) / (int64_t(n) * 8), 1, 16));
        rec.line = &line;
        rec.next = &next;
        std::vector<void*> params(size_t(n), &rec);
        NRunWarpInfo info;
        info.func = &TWarpRecord<Line>::Func;
        info.threadLimit = n;
        NRunWarp(&info, params);
        if constexpr (requires { line.AdvanceTiles(); })
            line.AdvanceTiles();
        else
            line.CreateTiles(); // a line without its own list advances every tile it created
        return true;
    }
    typename Line::TScratch scratch;
    if (!line.Prepare(scratch)) return false;
    for (int l = first; l < end; ++l) {
        line.Run(l, scratch, true);
        report(l);
    }
    return false;
}

} // namespace vesk::filter_detail
