// The vector roads of the grey rows and the 32-bit line-extraction rows, taken only at the process's vector
// level (vesk/core/simd.h). Each handles the longest prefix of whole blocks of a row (eight 32-bit pixels,
// four 64-bit ones) and returns its length; the plain loops do the rest and stay the reference these match
// bit for bit. (The colour-table rows stay plain: measured here, neither word gathers from the tables nor
// byte shuffles through them beat the scalar lookups.)
#pragma once

#include <cstdint>

#include "vesk/core/pixel.h"
#include "vesk/core/simd.h"

namespace vesk::table_detail {

#if VESK_SIMD_AVX2
// Grey of the unmasked row: luma, or the mean of the channels; alpha-0 pixels stay.
int LumaRowAvx2(TBpp32* row, int n);
int MeanRowAvx2(TBpp32* row, int n);
int LumaRowAvx2(TBpp64* row, int n);
int MeanRowAvx2(TBpp64* row, int n);
// Line extraction of a 32-bit row: each pixel's levels (one table for the three channels) give its luma, the
// pixel becomes black with alpha a x (255 - luma) / 255; alpha-0 pixels and, with a mask m, those under
// mask values below 128 stay.
int LinesRowAvx2(TBpp32* row, int n, const uint8_t* m, const uint8_t* table);
#endif

} // namespace vesk::table_detail
