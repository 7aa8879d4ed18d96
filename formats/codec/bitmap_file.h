// Windows bitmap (BMP) reading for brush tips and textures, the bitmap header check, and the icon (ICO)
// writer whose single entry is a PNG stream.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/core/base.h"

namespace vesk {

class CImage32;
class CImageBands;

// Reads a BMP file into image: uncompressed 1, 4, 8, 24 and 32 bits per pixel and 32-bit bit fields,
// information headers of 40, 108 and 124 bytes, rows stored bottom-up or top-down. Alpha is 255 unless bit
// fields give an alpha mask. Compressed (RLE) and other forms, sides beyond the engine's largest image and
// pixel data that runs past the end of the file answer false with the image unchanged.
bool OpenBitmapDIB(CImage32* image, const nstring& path);
// The same over bytes in memory.
bool DecodeBitmapDIB(CImage32* image, const uint8_t* data, uint64_t size);

// What the band reader made of a bitmap.
enum class TBitmapBands : uint8_t {
    kWhole,     // every row
    kCut,       // the run-length data ended before the rows did: rowsLost rows were not reached
    kOtherForm, // a form this reader leaves to the toolkit (bit fields, 16 bits, other headers, JPEG/PNG)
    kBad,       // not a bitmap this reader can take: a header that contradicts itself, rows past the end
    kStopped,   // the bands' budget or callback stopped the read (CImageBands::Stop)
};

struct TBitmapBandsInfo
{
    int rowsLost = 0;
    int dotsPerMeterX = 0; // as the header gives them, 0 when it gives none
    int dotsPerMeterY = 0;
};

// The picture-open road's reader: uncompressed 1, 4, 8, 24 and 32-bit rows and run-length (RLE8, RLE4)
// data, information headers of 40, 108 and 124 bytes, decoded a band at a time into the bands (which it
// begins). Pixels that run-length data never reaches (skipped by a delta, left after an end of line or the
// end of the bitmap, or missing from a cut file) have the colour of palette entry 0. Time and memory follow
// the bytes of the file and the tiles that are not of one colour, not the declared size.
TBitmapBands DecodeBitmapBands(const uint8_t* data, uint64_t size, CImageBands& out, TBitmapBandsInfo* info);

// Whether a BMP file has a form the engine accepts: "BM", 1, 8 or 24 bits per pixel, uncompressed. For 8
// bits, coloured tells whether some palette entry is not grey. False for a file shorter than its two
// headers or whose colour table ends early.
bool CheckBitmapHeader(const nstring& path, int* bitCount, bool* compressed, bool* coloured);

// Whether the file is a BMP of uncompressed rows (plain or bit fields, any header size) whose pixel data end
// before the rows its header promises, as in a cut-off download or copy. The toolkit's reader keeps what it
// found of such a file and leaves the missing rows as whatever the memory held, so the open roads refuse it
// as damaged. False for any other file, a complete bitmap, a compressed one and a file that cannot be read.
bool BitmapPixelsCutShort(const nstring& path);

// The icon file's bytes for an image of at most 256 x 256: a 22-byte directory of one entry followed by
// the PNG stream CApngEncoder::SavePng writes for the image. False (nothing in out) for a larger or empty
// image.
bool EncodeIco(const CImage32& image, std::vector<uint8_t>& out);
// Writes the icon through a temporary beside the target; true when the new file landed. A larger image
// writes nothing.
bool SaveIco(const nstring& path, const CImage32& image);

// Installs OpenBitmapDIB as the engine's ".bmp" opener (formats start-up list).
void NInstallBitmapOpener();

} // namespace vesk
