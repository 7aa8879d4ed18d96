// Colour to grey and line extraction on 32- and 64-bit colour images, in place on the calling thread.
//
// FilterMonoY greys by luma (ARGB2Y), FilterMonoRGB by the plain mean of red, green and blue; alpha stays
// and alpha-0 pixels keep their colour. FilterExtractingLines runs the colour through a levels table and
// turns each pixel into black ink whose alpha is the old alpha times (1 - luma): paper white vanishes, black
// stays opaque. The tile forms change only pixels of the image inside the request's rectangle, and skip
// absent tiles of transparent black.
#pragma once

#include "engine/filter/color_table.h"
#include "engine/filter/filter_request.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// Flat forms; the masked ones pair image and mask pixels by position (the mask has the image's size) and
// mix by (m grey + c (255 - m)) / 255.
void FilterMonoY(CImage32* image);
void FilterMonoY(CImage32* image, const CImage8* mask);
void FilterMonoY(CImage64* image);
void FilterMonoY(CImage64* image, const CImage8* mask);
void FilterMonoRGB(CImage32* image);
void FilterMonoRGB(CImage32* image, const CImage8* mask);
void FilterMonoRGB(CImage64* image);
void FilterMonoRGB(CImage64* image, const CImage8* mask);

// Tile forms under a request; progress is reported before each tile and cannot stop the filter.
void FilterMonoY(const CFilterInfo* info, CImageTile32* image);
void FilterMonoY(const CFilterInfo* info, CImageTile64* image);
void FilterMonoRGB(const CFilterInfo* info, CImageTile32* image);
void FilterMonoRGB(const CFilterInfo* info, CImageTile64* image);

// A mask value counts as on from 128. No progress reports.
void FilterExtractingLines(const CFilterInfo* info, const CLevelTableInfo* level, CImageTile32* image);
void FilterExtractingLines(const CFilterInfo* info, const CLevelTableInfo* level, CImageTile64* image);

} // namespace vesk
