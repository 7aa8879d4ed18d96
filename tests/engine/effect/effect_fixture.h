// Fixtures of the effect tests: random layers of both colour depths with some transparent pixels, masks,
// requests over the whole image or a part, and a guard that restores the worker settings and the
// progress clock.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/filter/filter_request.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/core/progress.h"
#include "vesk/image/tile_image.h"
#include "vesk/runtime/task.h"

namespace vesk::test {

inline uint32_t NextRandom(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// Random colours; one pixel in eight is fully transparent, others have random alpha or are opaque.
inline TBpp32 RandomPixel32(uint32_t& s)
{
    const uint32_t v = NextRandom(s);
    const uint32_t k = NextRandom(s) & 7;
    const uint8_t a = k == 0 ? 0 : k < 4 ? uint8_t(NextRandom(s)) : 255;
    return TBpp32(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), a);
}
inline TBpp64 RandomPixel64(uint32_t& s)
{
    const TBpp32 c = RandomPixel32(s);
    auto w = [&](uint8_t v) { return uint16_t(v * 257u ^ (NextRandom(s) & 0xff)); };
    return TBpp64(w(c.b), w(c.g), w(c.r), c.a == 0 ? 0 : c.a == 255 ? 65535 : w(c.a));
}
template <class TTile> void FillRandom(TTile& image, uint32_t seed)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if constexpr (TTile::kDepth == 64)
                Put(image, x, y, RandomPixel64(seed));
            else
                Put(image, x, y, RandomPixel32(seed));
        }
}

inline CFilterInfo WholeRequest(int w, int h)
{
    CFilterInfo info;
    info.rect.Set(0, 0, w, h);
    return info;
}

// A clock that moves a second per reading, so that every progress report reaches the callback.
inline std::atomic<uint64_t> gEffectClock{0};
inline uint64_t EffectFastClock()
{
    return gEffectClock += 1000;
}

class CWorkerGuard
{
public:
    CWorkerGuard() : threads(NMaxThread()), multi(NMultiThread()) {}
    ~CWorkerGuard()
    {
        NSetMaxThread(threads);
        NSetMultiThread(multi);
        CCallbackInfo::SetClock(nullptr);
    }
    static void Use(int n)
    {
        NSetMultiThread(n > 1);
        NSetMaxThread(n);
    }

private:
    int threads;
    bool multi;
};

} // namespace vesk::test
