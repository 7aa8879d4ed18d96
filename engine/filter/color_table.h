// Lookup tables of the point-wise colour filters (invert, levels, posterize, multiply, tone curve,
// brightness/contrast) and their appliers: on one flat image, with or without a mask, and on one tile
// under a selection mask that does not line up with the tile grid.
//
// An 8-bit table has 256 entries and serves 32-bit colour and 8-bit images; a 16-bit table has 65536 and
// serves 64-bit colour and 16-bit images. Colour images take three tables, red, green, blue; alpha is never
// looked up. Every builder gives a table of in-range values for any input: parameters outside their ranges
// are brought back as documented at each builder.
#pragma once

#include <cstdint>

#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// Levels parameters on a 0-1 scale. inputMiddle is the dialog's middle knob; no table reads it.
struct CLevelTableInfo
{
    double inputBlack = 0.0;
    double inputMiddle = 0.5;
    double inputWhite = 1.0;
    double outputBlack = 0.0;
    double outputWhite = 1.0;
    // The table raises to 1 / gamma: above 1 lightens the middle tones.
    double gamma = 1.0;
};

class CColorTable
{
public:
    // N - i.
    static void MakeNegaPosi(uint8_t* table);
    static void MakeNegaPosi(uint16_t* table);
    // Input range mapped to the output range through the gamma. An input white at or below the input black
    // is a step at the input black (at or below: output black, above: output white); a gamma that is not a
    // positive finite number counts as 1.
    static void MakeLevel(uint8_t* table, const CLevelTableInfo* info);
    static void MakeLevel(uint16_t* table, const CLevelTableInfo* info);
    // n evenly spaced values 0 ... N; fewer than 2 levels count as 2.
    static void MakePoster(uint8_t* table, int levels);
    static void MakePoster(uint16_t* table, int levels);
    // min(255, i x percent / 100); a negative percent counts as 0.
    static void MakeMul(uint8_t* table, int percent);
    // The curve's value at each index (on the table's own scale), clamped to 0 ... N, NaN giving 0.
    static void MakeCurve(uint8_t* table, const double* curve);
    static void MakeCurve(uint16_t* table, const double* curve);
    // Contrast pivots on the middle value; brightness is an offset in 8-bit steps (x 256 on 16 bits).
    static void MakeBright(uint8_t* table, int brightness, int contrast);
    static void MakeBright(uint16_t* table, int brightness, int contrast);

    // Unmasked: every pixel through the tables, alpha-0 pixels included.
    static void Transform(CImage64* image, const uint16_t* red, const uint16_t* green, const uint16_t* blue);
    static void Transform(CImage32* image, const uint8_t* red, const uint8_t* green, const uint8_t* blue);
    static void Transform(CImage16* image, const uint16_t* table);
    static void Transform(CImage8* image, const uint8_t* table);
    // Masked: each pixel moves toward its table value by the mask pixel at its position (or by value for
    // every pixel when mask is null); colour pixels weigh that by their alpha, so transparent ones stay.
    // Nothing changes when the mask's size differs from the image's, or without a mask when value is 0.
    static void Transform(CImage64* image, const CImage8* mask, TBpp8 value, const uint16_t* red,
                          const uint16_t* green, const uint16_t* blue);
    static void Transform(CImage32* image, const CImage8* mask, TBpp8 value, const uint8_t* red,
                          const uint8_t* green, const uint8_t* blue);
    static void Transform(CImage16* image, const CImage8* mask, TBpp8 value, const uint16_t* table);
    static void Transform(CImage8* image, const CImage8* mask, TBpp8 value, const uint8_t* table);
};

// One 128 x 128 tile whose pixel origin in the layer is (tileX, tileY), under a mask at any offset: the
// pixel (x, y) of the tile is governed by mask pixel (tileX + maskOfsX + x, tileY + maskOfsY + y), 0
// outside the mask; without a mask every pixel counts as 255. Colour pixels of alpha 0 stay.
void TableTransform(CImage64* tile, int tileX, int tileY, const CImageTile8* mask, int maskOfsX, int maskOfsY,
                    const uint16_t* red, const uint16_t* green, const uint16_t* blue);
void TableTransform(CImage32* tile, int tileX, int tileY, const CImageTile8* mask, int maskOfsX, int maskOfsY,
                    const uint8_t* red, const uint8_t* green, const uint8_t* blue);
void TableTransform(CImage16* tile, int tileX, int tileY, const CImageTile8* mask, int maskOfsX, int maskOfsY,
                    const uint16_t* table);
void TableTransform(CImage8* tile, int tileX, int tileY, const CImageTile8* mask, int maskOfsX, int maskOfsY,
                    const uint8_t* table);

namespace table_detail {

// Pixels [0, n) of a row through the tables. m null: unmasked (alpha-0 colour pixels change too);
// otherwise each pixel moves toward its table value by m[i] through the normal pixel set, which leaves
// alpha-0 colour pixels and m = 0 alone.
void ApplyRow(TBpp64* row, int n, const uint8_t* m, const uint16_t* r, const uint16_t* g, const uint16_t* b);
void ApplyRow(TBpp32* row, int n, const uint8_t* m, const uint8_t* r, const uint8_t* g, const uint8_t* b);
void ApplyRow(TBpp16* row, int n, const uint8_t* m, const uint16_t* t);
void ApplyRow(TBpp8* row, int n, const uint8_t* m, const uint8_t* t);

} // namespace table_detail

} // namespace vesk
