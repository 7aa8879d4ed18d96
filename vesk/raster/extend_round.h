// Morphology of 8-bit planes with a round (disc-shaped) kernel of radius n: the circular extend gives each
// pixel the largest value within the disc around it. Pixels outside the plane count as 0.
//
// The circular result lies between two cheap separable ones: the square (2n + 1)^2 extend above it and the
// row-and-column cross extend below it. Only pixels where those two differ are evaluated, with one sliding
// window per disc row so that a step to the right reads one new pixel per row. The walk and the windows are
// written over a pixel getter so that tile images can share them with the plain-image form here.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/core/progress.h"
#include "vesk/image/image8.h"

namespace vesk {

// Half widths of the disc rows dy = -n ... n, in that order: floor(sqrt((n - dy) (n + dy))), so that the
// disc holds exactly the offsets with dx^2 + dy^2 <= n^2. Empty for a negative n.
std::vector<int> NCircleHalfWidths(int n);

// The running extreme of the 2w + 1 values of one disc row, moved one pixel to the right per step.
// Maximum windows serve the extend, minimum windows the shrink.
class CSlideWindow8
{
public:
    explicit CSlideWindow8(bool maximum = true) : maximum(maximum) {}

    // Reads (x0 + i, y), i = 0 ... n - 1, through get(x, y) (0 outside); the extreme is the last slot
    // holding the largest (or smallest) value.
    template <class TGet> void Init(const TGet& get, int x0, int y, int n);
    // Puts v in place of the oldest value.
    void Push(uint8_t v);
    uint8_t Extreme() const { return values.empty() ? StartExtreme() : values[size_t(extreme)]; }

    // Advances every window of a footprint to the candidate (x, y): window k reads (x + w_k, y + dy_k).
    template <class TGet>
    static void Next(std::vector<CSlideWindow8>& windows, const std::vector<int>& halfWidths, const TGet& get,
                     int x, int y);

private:
    uint8_t StartExtreme() const { return maximum ? 0 : 255; }
    bool Better(uint8_t v, uint8_t than) const { return maximum ? v >= than : v <= than; }
    void Rescan();

    std::vector<uint8_t> values; // ring of the window's pixels
    int n = 0;
    int position = 0; // slot written next
    int extreme = 0;  // slot of the current extreme
    bool maximum = true;
};

// The evaluation walk of the round kernels over a width x height plane: for each row, left to right, every
// pixel with candidate(x, y) true gets put(x, y, v), v being the largest (maximum) or smallest value of
// get within the disc of radius n. Windows are advanced when the candidate follows the previous one and
// rebuilt after a gap. After each tenth row (0, 10, ...) the progress goes to the callback; a false answer
// stops the walk at once and the result is false.
template <class TGet, class TCandidate, class TPut>
bool NRoundWalk(int width, int height, int n, bool maximum, const TGet& get, const TCandidate& candidate,
                const TPut& put, TProgressCallback callback);

// Grows the inked (non-zero) area of the image by n pixels with the round kernel; the image keeps its
// size. n <= 0 leaves it as it is. False, with the image unchanged, for a null image, when cancelled
// through the callback, or when the working memory was refused.
bool ExtendRound(CImage8* image, int n, TProgressCallback callback = nullptr);

template <class TGet> void CSlideWindow8::Init(const TGet& get, int x0, int y, int count)
{
    n = count < 1 ? 1 : count;
    values.resize(size_t(n));
    position = 0;
    extreme = 0;
    uint8_t best = StartExtreme();
    for (int i = 0; i < n; ++i) {
        const uint8_t v = get(x0 + i, y);
        values[size_t(i)] = v;
        if (Better(v, best)) {
            best = v;
            extreme = i;
        }
    }
}

inline void CSlideWindow8::Push(uint8_t v)
{
    const int slot = position;
    values[size_t(slot)] = v;
    position = slot + 1 == n ? 0 : slot + 1;
    if (slot == extreme)
        Rescan();
    else if (Better(v, values[size_t(extreme)]))
        extreme = slot;
}

template <class TGet>
void CSlideWindow8::Next(std::vector<CSlideWindow8>& windows, const std::vector<int>& halfWidths,
                         const TGet& get, int x, int y)
{
    const int r = int(halfWidths.size() / 2);
    for (size_t k = 0; k < windows.size(); ++k)
        windows[k].Push(get(x + halfWidths[k], y + int(k) - r));
}

template <class TGet, class TCandidate, class TPut>
bool NRoundWalk(int width, int height, int n, bool maximum, const TGet& get, const TCandidate& candidate,
                const TPut& put, TProgressCallback callback)
{
    const std::vector<int> half = NCircleHalfWidths(n);
    std::vector<CSlideWindow8> windows(half.size(), CSlideWindow8(maximum));
    const uint8_t stop = maximum ? 255 : 0;
    for (int y = 0; y < height; ++y) {
        bool running = false;
        int last = 0;
        for (int x = 0; x < width; ++x) {
            if (!candidate(x, y)) continue;
            if (running && x == last + 1) {
                CSlideWindow8::Next(windows, half, get, x, y);
            } else {
                for (size_t k = 0; k < windows.size(); ++k)
                    windows[k].Init(get, x - half[k], y + int(k) - n, 2 * half[k] + 1);
            }
            running = true;
            last = x;
            uint8_t v = maximum ? 0 : 255;
            for (const CSlideWindow8& w : windows) {
                const uint8_t e = w.Extreme();
                if (maximum ? e > v : e < v) v = e;
                if (v == stop) break;
            }
            put(x, y, v);
        }
        if (y % 10 == 0 && !CallbackPercent(callback, y, height)) return false;
    }
    return true;
}

} // namespace vesk
