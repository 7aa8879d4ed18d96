// The point-wise table filters on tiled layer images: FilterTable walks the tiles of a request and applies
// colour tables in place through the request's selection mask, and each filter builds its tables and calls
// it. They run on the calling thread; progress is reported but cannot stop them.
//
// Only pixels inside the request's rectangle change (pixels beyond the image's right and bottom edge
// follow when the rectangle reaches that edge). Colour images skip absent tiles of transparent black, so
// an empty layer stays sparse; single-channel images make their absent tiles real while filtering and
// collapse flat tiles back to uniform values afterwards.
#pragma once

#include <cstdint>

#include "engine/filter/color_table.h"
#include "engine/filter/filter_request.h"
#include "vesk/image/tile_image.h"

namespace vesk {

void FilterTable(const CFilterInfo* info, CImageTile64* image, const uint16_t* red, const uint16_t* green,
                 const uint16_t* blue);
void FilterTable(const CFilterInfo* info, CImageTile32* image, const uint8_t* red, const uint8_t* green,
                 const uint8_t* blue);
void FilterTable(const CFilterInfo* info, CImageTile16* image, const uint16_t* table);
void FilterTable(const CFilterInfo* info, CImageTile8* image, const uint8_t* table);

void FilterLevel(const CFilterInfo* info, CImageTile64* image, const CLevelTableInfo* red,
                 const CLevelTableInfo* green, const CLevelTableInfo* blue);
void FilterLevel(const CFilterInfo* info, CImageTile32* image, const CLevelTableInfo* red,
                 const CLevelTableInfo* green, const CLevelTableInfo* blue);
void FilterLevel(const CFilterInfo* info, CImageTile16* image, const CLevelTableInfo* level);
void FilterLevel(const CFilterInfo* info, CImageTile8* image, const CLevelTableInfo* level);

void FilterNegaPosi(const CFilterInfo* info, CImageTile64* image);
void FilterNegaPosi(const CFilterInfo* info, CImageTile32* image);
void FilterNegaPosi(const CFilterInfo* info, CImageTile16* image);
void FilterNegaPosi(const CFilterInfo* info, CImageTile8* image);
// Bit by bit over the rectangle; a mask value counts as on from 128.
void FilterNegaPosi(const CFilterInfo* info, CImageTile1* image);

void FilterPoster(const CFilterInfo* info, CImageTile64* image, int levels);
void FilterPoster(const CFilterInfo* info, CImageTile32* image, int levels);
void FilterPoster(const CFilterInfo* info, CImageTile16* image, int levels);
void FilterPoster(const CFilterInfo* info, CImageTile8* image, int levels);

void FilterMul(const CFilterInfo* info, CImageTile32* image, int red, int green, int blue);

// Curves of 65536 entries for 64-bit images, 256 otherwise, each on the table's own scale.
void FilterCurve(const CFilterInfo* info, CImageTile64* image, const double* red, const double* green,
                 const double* blue);
void FilterCurve(const CFilterInfo* info, CImageTile32* image, const double* red, const double* green,
                 const double* blue);
void FilterCurve(const CFilterInfo* info, CImageTile8* image, const double* curve);

void FilterBrightness(const CFilterInfo* info, CImageTile64* image, int brightness, int contrast);
void FilterBrightness(const CFilterInfo* info, CImageTile32* image, int brightness, int contrast);
void FilterBrightness(const CFilterInfo* info, CImageTile8* image, int brightness, int contrast);
// The whole flat image, unmasked.
void FilterBrightness(CImage8* image, int brightness, int contrast);

// Every non-zero pixel becomes value; 0 stays 0.
void FilterHomogen(const CFilterInfo* info, CImageTile8* image, unsigned char value);

} // namespace vesk
