// The picture-open road's PNG reader: the rows decoded one at a time (libpng) into the bands of a tile
// image, so a picture that declares a huge size but holds one colour costs a band buffer and a few tiles,
// not width x height x 4 bytes. Interlaced files, whose rows come in seven passes over the whole picture,
// are left to the toolkit's reader.
#pragma once

#include <cstdint>

namespace vesk {

class CImageBands;

enum class TPngBands : uint8_t {
    kWhole,     // every row
    kCut,       // the data ended or broke after rowsRead rows; the rows after them are transparent
    kOtherForm, // interlaced: for the toolkit's reader
    kBad,       // not a PNG, a header libpng refuses, or no row could be read
    kStopped,   // the bands' budget or callback stopped the read (CImageBands::Stop)
};

struct TPngBandsInfo
{
    int width = 0;
    int height = 0;
    int rowsRead = 0;
    int dotsPerMeterX = 0; // from the pHYs chunk in metres, 0 when there is none
    int dotsPerMeterY = 0;
};

// Straight-alpha colour pixels as the toolkit's reader gives them: palettes and grey expanded, a tRNS
// chunk as alpha, 16-bit samples scaled to 8 bits. Gamma and colour profiles are not applied to the pixels.
TPngBands NReadPngBands(const uint8_t* data, uint64_t size, CImageBands& out, TPngBandsInfo* info);

} // namespace vesk
