#include "vesk/raster/extend_round.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vesk {

namespace {

// out[i] = the largest of in[j] for |j - i| <= n within 0 ... len - 1, with a monotonic queue of indices
// (queue holds len slots). Values outside the run count as 0, which never beats a real value.
void MaxRun(const uint8_t* in, ptrdiff_t inStep, int len, int n, uint8_t* out, ptrdiff_t outStep, int* queue)
{
    int head = 0, tail = 0, next = 0;
    for (int i = 0; i < len; ++i) {
        const int hi = int(std::min<int64_t>(int64_t(len) - 1, int64_t(i) + n));
        for (; next <= hi; ++next) {
            const uint8_t v = in[next * inStep];
            while (tail > head && in[queue[tail - 1] * inStep] <= v)
                --tail;
            queue[tail++] = next;
        }
        while (int64_t(queue[head]) < int64_t(i) - n)
            ++head;
        out[i * outStep] = in[queue[head] * inStep];
    }
}

} // namespace

std::vector<int> NCircleHalfWidths(int n)
{
    std::vector<int> half;
    if (n < 0) return half;
    half.reserve(size_t(2) * size_t(n) + 1);
    for (int dy = -n; dy <= n; ++dy) {
        const int64_t q = (int64_t(n) - dy) * (int64_t(n) + dy);
        // The integer square root, corrected for rounding of the double one.
        int64_t w = int64_t(std::sqrt(double(q)));
        while (w * w > q)
            --w;
        while ((w + 1) * (w + 1) <= q)
            ++w;
        half.push_back(int(w));
    }
    return half;
}

void CSlideWindow8::Rescan()
{
    // Oldest to newest, so that among equal extremes the newest one is kept: it stays longest.
    uint8_t best = StartExtreme();
    for (int i = 0; i < n; ++i) {
        const int slot = (position + i) % n;
        if (Better(values[size_t(slot)], best)) {
            best = values[size_t(slot)];
            extreme = slot;
        }
    }
}

bool ExtendRound(CImage8* image, int n, TProgressCallback callback)
{
    if (!image) return false;
    if (n <= 0) return true;
    const int w = image->Width(), h = image->Height();
    // A disc reaching past the far corner already covers the whole image; a larger radius changes nothing.
    n = int(std::min<int64_t>(n, int64_t(w) + h));
    const size_t count = size_t(w) * size_t(h);
    try {
        CImageLockPixelGuard<CImage8> guard(image);
        const uint8_t* src = image->Pixels();
        if (!src) return false;

        std::vector<uint8_t> rows(count), cols(count), square(count);
        std::vector<int> queue(size_t(std::max(w, h)));
        for (int y = 0; y < h; ++y)
            MaxRun(src + size_t(y) * w, 1, w, n, rows.data() + size_t(y) * w, 1, queue.data());
        for (int x = 0; x < w; ++x) {
            MaxRun(src + x, w, h, n, cols.data() + x, w, queue.data());
            MaxRun(rows.data() + x, w, h, n, square.data() + x, w, queue.data());
        }
        // The cross result (kept in rows) lies within the round one, the square result contains it; where
        // the two agree the round result is settled.
        for (size_t i = 0; i < count; ++i)
            rows[i] = std::max(rows[i], cols[i]);
        std::vector<uint8_t>& result = cols;
        result = rows;

        auto get = [&](int x, int y) -> uint8_t {
            return unsigned(x) < unsigned(w) && unsigned(y) < unsigned(h) ? src[size_t(y) * w + x] : 0;
        };
        auto candidate = [&](int x, int y) {
            const size_t i = size_t(y) * w + x;
            return square[i] != rows[i];
        };
        auto put = [&](int x, int y, uint8_t v) { result[size_t(y) * w + x] = v; };
        if (!NRoundWalk(w, h, n, true, get, candidate, put, callback)) return false;

        std::copy(result.begin(), result.end(), image->Pixels());
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace vesk
