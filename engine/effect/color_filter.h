// Four per-pixel colour filters of the Filter menu, in place on the tiles of a request (one record per tile
// on the task runner, nothing outside the request's rectangle changed, the mask mixed in pixel by pixel):
// - colour balance pushes the mid-tones towards red, yellow, green, cyan, blue or magenta and keeps each
//   pixel's luma (32-bit layers, also on flat images);
// - gradient map gives each pixel the colour of a gradient at its luminance and multiplies the gradient's
//   alpha into the pixel's;
// - chromatic aberration takes red from the source pixel displaced by (dx, dy) and blue from the one at
//   (-dx, dy);
// - channel operation rebuilds alpha, red, green and blue each from one of twelve sources.
// The tile forms return false when a tile could not be created (nothing changed then) or the progress
// callback cancelled the run (whole tiles are done or untouched).
#pragma once

#include <cstdint>

#include "engine/effect/effect_record.h"
#include "engine/filter/filter_request.h"
#include "vesk/draw/gradient.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// Amounts of 0 or below do nothing; the dialog gives 0 to 255.
struct TColorBalance
{
    int32_t red = 0;
    int32_t yellow = 0;
    int32_t green = 0;
    int32_t cyan = 0;
    int32_t blue = 0;
    int32_t magenta = 0;
};

// Sources of the channel operation; any other code keeps the output channel's own value. "Full" is 255 on
// 32-bit and 65535 on 64-bit layers; the average is (R + G + B) / 3, truncated.
enum TChannelSource : int32_t {
    ChannelAlpha = 0,
    ChannelRed = 1,
    ChannelGreen = 2,
    ChannelBlue = 3,
    ChannelFullMinusAlpha = 4,
    ChannelFullMinusRed = 5,
    ChannelFullMinusGreen = 6,
    ChannelFullMinusBlue = 7,
    ChannelZero = 8,
    ChannelFull = 9,
    ChannelAverage = 10,
    ChannelFullMinusAverage = 11,
};

// The balance of one pixel: pixels of lightness below 2 or above 253 stay; alpha stays.
void ColorBalance(TBpp32& pixel, const TColorBalance& balance);

struct CFilterBalanceThread32 : TTileRecord<CImage32>
{
    const TColorBalance* balance = nullptr;
    static void Func(void* task);
};
template <class T> struct CFilterGradmapThread : TTileRecord<T>
{
    // The gradient's 65536 entries.
    const typename TTileTraits<T>::TPixel* table = nullptr;
    static void Func(void* task);
};
using CFilterGradmapThread32 = CFilterGradmapThread<CImage32>;
using CFilterGradmapThread64 = CFilterGradmapThread<CImage64>;
template <class TTile> struct CFilterChromaticAberrationThread : TTileRecord<typename TTile::TTile>
{
    const TTile* source = nullptr;
    int32_t dx = 0, dy = 0;
    static void Func(void* task);
};
template <class TTile> struct CFilterChannelOpThread : TTileRecord<typename TTile::TTile>
{
    int32_t alpha = ChannelAlpha, red = ChannelRed, green = ChannelGreen, blue = ChannelBlue;
    static void Func(void* task);
};

// Each pixel inside the mask with alpha above 0 is composited with its balanced colour at the mask value
// times its alpha.
bool FilterBalance(const CFilterInfo* info, CImageTile32* image, TColorBalance balance);
// Flat forms; the mask (may be null) must have the image's size, or nothing changes. Without a mask the
// balanced colour is written as it is.
void FilterBalance(CImage32* image, const CImage8* mask, TColorBalance balance);

// The table is made from the gradient with the foreground and background colours; a gradient that yields
// no table changes nothing (false).
bool FilterGradmap(const CFilterInfo* info, CImageTile32* image, const CGradMapMaker* gradient, TBpp32 fore,
                   TBpp32 back);
bool FilterGradmap(const CFilterInfo* info, CImageTile64* image, const CGradMapMaker* gradient, TBpp32 fore,
                   TBpp32 back);

// The source is an unchanged copy of the target, of the same size (else nothing changes, false). Samples
// outside the source read 0; fully transparent pixels stay.
bool FilterChromaticAberration(const CFilterInfo* info, CImageTile32* target, const CImageTile32* source,
                               int dx, int dy);
bool FilterChromaticAberration(const CFilterInfo* info, CImageTile64* target, const CImageTile64* source,
                               int dx, int dy);

// Every pixel of the request, transparent ones too; the sources are read from the pixel before it changes.
bool FilterChannelOp(const CFilterInfo* info, CImageTile32* image, int alpha, int red, int green, int blue);
bool FilterChannelOp(const CFilterInfo* info, CImageTile64* image, int alpha, int red, int green, int blue);

} // namespace vesk
