// The document the file benchmarks save and open: 8K (7680 x 4320), 20 layers of 32 bits (three densely
// painted, ten of sparse line art, seven of flat fills), built once per process and shared by every
// benchmark of the program. KV_BENCH_FILES_SCALE=n divides its sides by n for quick runs.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"

namespace vesk_bench {

constexpr int kBenchLayers = 20;

inline int BenchFilesScale()
{
    const char* s = std::getenv("KV_BENCH_FILES_SCALE");
    const int n = s ? std::atoi(s) : 1;
    return n >= 1 ? n : 1;
}

struct TBenchDocument
{
    vesk::CDovidEngineParam param;
    vesk::CDovidEngine engine{param};
    int width = 7680 / BenchFilesScale();
    int height = 4320 / BenchFilesScale();

    TBenchDocument()
    {
        using namespace vesk;
        engine.Initialize(width, height);
        uint32_t seed = 12345;
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (int n = 0; n < kBenchLayers; ++n) {
            CDovidLayer* l = engine.AddLayer32(false, false);
            CImageTile32& img = l->Img32();
            if (n < 3) {
                // Painted: smooth colour fields with grain.
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const uint32_t g = next() >> 29;
                        img.PixelSet(x, y,
                                     TBpp32(uint8_t((x / 16 + n * 40 + g) & 255), uint8_t((y / 12 + g) & 255),
                                            uint8_t(((x + y) / 30) & 255), 255));
                    }
            } else if (n < 13) {
                // Line art: a few hundred thin strokes.
                for (int k = 0; k < 300; ++k) {
                    const int x0 = int(next() % uint32_t(width)), y0 = int(next() % uint32_t(height));
                    const int len = 50 + int(next() % 400);
                    const bool across = (next() & 1) != 0;
                    for (int t = 0; t < len; ++t)
                        for (int w = 0; w < 3; ++w) {
                            const int x = across ? x0 + t : x0 + w, y = across ? y0 + w : y0 + t;
                            if (x < width && y < height)
                                img.PixelSet(x, y, TBpp32(20, 20, 20, uint8_t(255 - w * 60)));
                        }
                }
            } else {
                // Flat fills: a few large rectangles of one colour.
                for (int k = 0; k < 3; ++k) {
                    const int x0 = int(next() % uint32_t(width / 2)), y0 = int(next() % uint32_t(height / 2));
                    const TBpp32 c{uint8_t(next()), uint8_t(next()), uint8_t(next()), 255};
                    for (int y = y0; y < y0 + height / 3; ++y)
                        for (int x = x0; x < x0 + width / 3; ++x)
                            img.PixelSet(x, y, c);
                }
            }
            l->Optimize();
        }
    }
    // Bytes of raw pixels: width x height x 4 x 20.
    int64_t RawBytes() const { return int64_t(width) * height * 4 * kBenchLayers; }
};

// The one document of the process.
inline TBenchDocument& BenchDocument()
{
    static TBenchDocument doc;
    return doc;
}

} // namespace vesk_bench
