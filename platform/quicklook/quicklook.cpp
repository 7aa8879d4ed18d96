/*
 * Holds a thumbnail's pixels, copies images into them clipped, and logs to standard error.
 */
#include "platform/quicklook/quicklook.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kv {

// The buffer is sized from the clamped members, so width and height must stay declared before
// pixels.
CBitmapContext::CBitmapContext(int w, int h)
    : width(std::max(w, 0)), height(std::max(h, 0)), pixels(size_t(width) * size_t(height) * 4, 0)
{
}

void CBitmapContext::DrawImage(int x, int y, int rw, int rh, const uint8_t* image, int w, int h)
{
    if (image == nullptr || w <= 0 || h <= 0) return;
    // Taken before w is cut to rw, since the source rows stay this far apart.
    const int64_t rowBytes = int64_t(w) * 4;
    w = std::min(w, rw);
    h = std::min(h, rh);
    if (w <= 0 || h <= 0) return;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // Summed in 64 bits because x + w can pass INT_MAX.
    const int x1 = int(std::min<int64_t>(int64_t(x) + w, width));
    const int y1 = int(std::min<int64_t>(int64_t(y) + h, height));
    if (x0 >= x1 || y0 >= y1) return;
    for (int ty = y0; ty < y1; ++ty) {
        // With x = -3, x0 is 0 and each row is read from source pixel 3.
        const uint8_t* from = image + int64_t(ty - y) * rowBytes + int64_t(x0 - x) * 4;
        std::memcpy(pixels.data() + (size_t(ty) * size_t(width) + size_t(x0)) * 4, from, size_t(x1 - x0) * 4);
    }
}

CThumbnailLog::CThumbnailLog(std::string subsystem_, std::string category_)
    : subsystem(std::move(subsystem_)), category(std::move(category_))
{
}

void CThumbnailLog::Log(const std::string& message) const
{
    std::fprintf(stderr, "%s [%s] %s\n", subsystem.c_str(), category.c_str(), message.c_str());
}

} // namespace kv
