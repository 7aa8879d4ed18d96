// The texture (pattern) fill: a 32-bit texture, repeated or once, scaled and rotated, painted into a layer
// of any depth through the selection mask, with options to turn lightness into transparency, rotate hues,
// binarise for 8-bit layers, halftone for 1-bit layers and keep the layer's alpha. The work runs on the task
// runner, one record per 128 x 128 destination tile; every destination tile is created before the run and
// each worker writes only its own tile.
//
// Texture coordinates are 16.16 fixed point in 64 bits, so layers past 32768 pixels step without overflow.
// A scale that is not a positive finite number, a non-finite angle or an empty texture draws nothing.
#pragma once

#include <cstdint>

#include "vesk/core/progress.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"
#include "vesk/raster/halftone.h"

namespace vesk {

struct CFilterTextureInfo
{
    // Multiplies the coverage of every pixel, 0-255.
    int32_t opacity = 255;
    // Degrees added to the hue of every texel.
    double hue = 0.0;
    // The level scale of the pattern dialogs; the fill does not read it.
    double levelScale = 1.0;
    // The layer's offset: added to a pixel's position to read the mask and to the texel position.
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    // Shifts the texture, in texels.
    int32_t textureOffsetX = 0;
    int32_t textureOffsetY = 0;
    // The texture's centre lies on the centre of the destination image.
    bool centering = false;
    // The texture is drawn this many times larger.
    double scale = 1.0;
    // Rotation in radians.
    double angle = 0.0;
    // Repeat in both directions; off, pixels beyond the texture stay.
    bool repeat = true;
    // Bilinear sampling ("antialias"); off, the nearest texel.
    bool smooth = false;
    // 64- and 32-bit pixels keep their alpha.
    bool alphaLock = false;
    // 8-bit layers: value and coverage thresholded at 128.
    bool binarize = false;
    // Each texel becomes black with alpha x (255 - luma) / 255 ("tone").
    bool lightnessToAlpha = false;
    // Read by the texture fill command only.
    bool recordUndo = true;
    TProgressCallback callback = nullptr;
};

// One destination tile of the fill, run by NRunTask.
struct CFilterTextureThread
{
    // Change of the texture coordinate per destination column and per row, and the coordinate of the
    // destination pixel (0, 0), all 16.16.
    int64_t dudx = 0, dvdx = 0;
    int64_t ou = 0, ov = 0;
    int64_t dudy = 0, dvdy = 0;
    int32_t offsetX = 0, offsetY = 0;
    CImage64* tile64 = nullptr;
    CImage32* tile32 = nullptr;
    CImage8* tile8 = nullptr;
    CImage1* tile1 = nullptr;
    const CImageTile8* mask = nullptr;
    int32_t textureWidth = 1, textureHeight = 1;
    int32_t originX = 0, originY = 0;
    const CDither* dither = nullptr;
    const CFilterTextureInfo* info = nullptr;
    const CImageTile32* texture = nullptr;
    // The texture's pixels in one row-major block (null for a texture too large to copy): the same texels,
    // read without the tile lookup.
    const TBpp32* flat = nullptr;
    bool huePerPixel = false;

    static void Func(void* task);
};

// Fills every given target (callers give one) over the tiles the area touches, whole tiles; the mask
// limits the fill. textureWidth and textureHeight serve the centring only.
void FilterTexture32(CImageTile64* image64, CImageTile32* image32, CImageTile8* image8, CImageTile1* image1,
                     NRECT area, const CImageTile8* mask, const CImageTile32* texture, double textureWidth,
                     double textureHeight, const CFilterTextureInfo* info, const CDither& dither);
// With a hue shift and a texture below 65536 pixels: the hue-shifted texture into cache, true.
bool CreateFilterTextureCache(CImageTile32& cache, const CImageTile32* texture,
                              const CFilterTextureInfo* info);
// With a hue shift and a texture of 65536 pixels or more: every texel is shifted while filling.
bool IsFillTextureSlow(const CImageTile32* texture, const CFilterTextureInfo* info);
// trunc(65536 cos / scale), trunc(-65536 sin / scale), trunc(65536 sin / scale), trunc(65536 cos / scale);
// false (all 0) for a scale or angle that draws nothing.
bool GetFillTextureVar(const CFilterTextureInfo* info, int64_t& dudx, int64_t& dvdx, int64_t& dudy,
                       int64_t& dvdy);
// The hue rotation of the fill, through lightness and saturation; alpha stays.
TBpp32 FillTextureHueShift(TBpp32 c, double degrees);

} // namespace vesk
