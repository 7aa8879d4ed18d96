// Compositing beyond a source's extent: what a request does where a source covering the whole destination
// would hold nothing.
#pragma once

#include <cstdint>

#include "vesk/blend/blt_info.h"
#include "vesk/image/image_blit.h"

namespace vesk {

// Composites transparent pixels of the tile source type TTile over every part of dst outside the rectangle
// of width x height at (x, y), with the same request. Compositors call it for an inverse cut (a stencil),
// which changes the destination where its source is empty, so that the extent of the source, which moves
// and re-gridding change, never shows.
template <class TTile, class PD, class ID>
void BltTransparentOutside(CBltInfo<PD>* info, ID* dst, int x, int y, int width, int height)
{
    const int64_t dw = dst->Width(), dh = dst->Height();
    auto clamp = [](int64_t v, int64_t hi) { return int(v < 0 ? 0 : v > hi ? hi : v); };
    const int left = clamp(x, dw), right = clamp(int64_t(x) + width, dw);
    const int top = clamp(y, dh), bottom = clamp(int64_t(y) + height, dh);
    const int strips[4][4] = {{0, 0, int(dw), top},
                              {0, bottom, int(dw), int(dh) - bottom},
                              {0, top, left, bottom - top},
                              {right, top, int(dw) - right, bottom - top}};
    for (const auto& r : strips) {
        if (r[2] <= 0 || r[3] <= 0) continue;
        TTile pad;
        if (!pad.Resize(r[2], r[3])) continue;
        Blt(info, dst, r[0], r[1], &pad, 0, 0, r[2], r[3]);
    }
}

} // namespace vesk
