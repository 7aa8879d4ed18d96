// The cloud and sand fills: Perlin noise and value noise painted over the request's rectangle in a ramp
// between two colours, the lowest value of the rectangle taking the second colour and the highest the
// first. Both compute one float per pixel into a buffer first, then write through the request's mask;
// alpha lock keeps every pixel's alpha, so transparent pixels stay transparent. They run on the calling
// thread and draw from a generator of their own thread, seeded from the settings, so a seed repeats its
// picture whatever other threads draw.
//
// False, with the image unchanged, when the value buffer or a lattice cannot be allocated (also for a
// rectangle too large to hold one float per pixel) and, for the Perlin fill, when the rectangle has no
// width or no height.
#pragma once

#include <cstdint>

#include "engine/filter/filter_request.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CPerlinNoiseInfo
{
public:
    int32_t octaves = 6;
    double persistence = 0.6;
    // Its low 32 bits seed the generator.
    int64_t seed = 0;
    bool alphaLock = false;

    void SetCloud()
    {
        octaves = 6;
        persistence = 0.6;
    }
    void SetSand()
    {
        octaves = 8;
        persistence = 1.0;
    }
};

class CValueNoiseInfo
{
public:
    uint64_t seed = 0;
    // Bicubic sampling of the lattices instead of the cosine interpolation.
    bool bicubic = false;
    bool alphaLock = false;
    float persistence = 0.5f;
    int32_t octaves = 6;

    void SetCloud()
    {
        persistence = 0.5f;
        octaves = 6;
    }
    void SetSand()
    {
        persistence = 1.0f;
        octaves = 8;
    }
    // 128 below 256, 256 below 512, else 512.
    static int GetTileSize(int size) { return size < 256 ? 128 : size < 512 ? 256 : 512; }
};

// The lattices of a value-noise fill of w x h: D the smallest power of two not below the larger side,
// base half-size h0, the number of levels, and the side and 16.16 step of level 0 (level k has side
// 2 h0 2^k).
struct TValueNoiseGrid
{
    int64_t size = 1;
    int64_t halfSize = 1;
    int levels = 0;
    int64_t side0 = 2;
    int64_t step0 = 0;
};
TValueNoiseGrid ValueNoiseGrid(int w, int h, int octaves);

bool PerlinNoise64(const CFilterInfo* info, CImageTile64* image, TBpp64 first, TBpp64 second,
                   const CPerlinNoiseInfo* settings);
bool PerlinNoise32(const CFilterInfo* info, CImageTile32* image, TBpp32 first, TBpp32 second,
                   const CPerlinNoiseInfo* settings);
bool PerlinNoise8(const CFilterInfo* info, CImageTile8* image, TBpp8 first, TBpp8 second,
                  const CPerlinNoiseInfo* settings);
bool ValueNoise64(const CFilterInfo* info, CImageTile64* image, TBpp64 first, TBpp64 second,
                  const CValueNoiseInfo* settings);
bool ValueNoise32(const CFilterInfo* info, CImageTile32* image, TBpp32 first, TBpp32 second,
                  const CValueNoiseInfo* settings);
bool ValueNoise8(const CFilterInfo* info, CImageTile8* image, TBpp8 first, TBpp8 second,
                 const CValueNoiseInfo* settings);

} // namespace vesk
