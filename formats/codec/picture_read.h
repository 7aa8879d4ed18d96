// The picture-open road's JPEG, GIF, WebP and TIFF readers, through the format libraries' own interfaces
// (libjpeg-turbo, giflib, libwebp, libtiff) into the bands of a tile image. Each reader learns the picture's
// size, its frames and its scans before it decodes, takes what it will hold from the open's budget before it
// allocates, reports progress (whose callback may cancel) while it decodes, and counts what the file
// promised and did not hold: a picture that declares a huge size but holds a few bytes costs a band
// buffer and the tiles it really paints, never width x height x 4 bytes of a decoded whole.
#pragma once

#include <cstdint>

namespace vesk {

class CImageBands;

enum class TPictureRead : uint8_t {
    kWhole,     // everything the picture declares
    kCut,       // the data ended or broke: rowsRead rows arrived, the rows after them are transparent
    kScans,     // a JPEG of more scans than its work allows: shown as its first scansRead scans make it
    kBad,       // not this format, or a header the library refuses; nothing was begun
    kStopped,   // the bands' budget or callback stopped the read (CImageBands::Stop)
    kOtherForm, // TIFF: a sound header of a kind the reader does not decode (samples of 32 bits of integer
                // or 64 bits), for the toolkit's reader; nothing was begun
};

// The side of the picture as shown whose rows a read cut short never reached: a file stored bottom row
// first loses its top, one stored turned a quarter the side its last stored rows are shown at.
enum class TPictureSide : uint8_t { kBottom, kTop, kLeft, kRight };

struct TPictureInfo
{
    int width = 0;
    int height = 0;
    int rowsRead = 0; // TIFF: of the picture as stored, which for one stored turned a quarter are its columns
    int scansRead = 0;                             // JPEG: the scans decoded
    int dotsPerMeterX = 0;                         // from the file's density, 0 when it gives none
    TPictureSide lostSide = TPictureSide::kBottom; // where the rows of a kCut read are missing
    // The work done, in 8 x 8 blocks a scan decoded (JPEG), pixels decoded and table entries emptied by
    // clear codes (GIF) or pixels decoded (WebP): what a test or a benchmark counts instead of time.
    uint64_t work = 0;
};

// The JPEG's work limit: a scan of a progressive or multi-scan file decodes every block of the components
// it covers, so a file of many empty scans costs its scans times its blocks. Real encoders write about ten
// scans, each pass over the image about a third of the blocks; the limit allows this many passes over all
// blocks, and never fewer blocks than kJpegMinWorkBlocks for a small picture.
constexpr uint64_t kJpegWorkPasses = 64;
constexpr uint64_t kJpegMinWorkBlocks = uint64_t(1) << 24;

// Colour pixels as the toolkit's reader gives them (grey and CMYK converted to RGB, alpha 255). A scan
// that ends early or breaks stops the decode where its data ended; a progressive file's scans past the
// work limit are left out. The coefficients of a progressive or multi-scan file are held whole while its
// scans arrive, and taken from the budget first.
TPictureRead NReadJpegBands(const uint8_t* data, uint64_t size, CImageBands& out, TPictureInfo* info);
// What NReadJpegBands holds beside the bands for the file whose first bytes (its header, up to its first
// scan) are data: the coefficients of a file of several scans; 0 for one scan, or a header that does not
// read there.
uint64_t NJpegHeldOnHeader(const uint8_t* data, uint64_t size);

// The first picture of a GIF on its logical screen (transparent where the picture does not cover it), as
// the toolkit's reader shows a still GIF. LZW data that ends early or yields fewer pixels than the picture
// declares stops at the last whole row. A picture that its data could not fill even at LZW's best ratio is
// known before a pixel is decoded.
TPictureRead NReadGifBands(const uint8_t* data, uint64_t size, CImageBands& out, TPictureInfo* info);

// A still WebP, or an animated one's first frame placed on its canvas (transparent around it). A still
// picture is decoded whole into a buffer taken from the budget and then copied band by band; a frame
// costs its own size, never its canvas's.
TPictureRead NReadWebpBands(const uint8_t* data, uint64_t size, CImageBands& out, TPictureInfo* info);

// A TIFF's first picture as its orientation shows it, read in the file's order a band at a time: strips
// whole where one fits in a band's memory and else a row at a time (each of separate planes by a decoder of
// its own), tiles a row of tiles at a time (each decoded only as far as the picture goes, its rows and
// columns past the picture left out); the kinds painters meet (grey of 1 to 16 bits, RGB and CMYK of 8 or
// 16, palettes, floating-point grey and RGB of 16 and 32 bits, with alpha or without, in one plane or
// planes of their own, premultiplied alpha made straight) unpacked here and every other kind libtiff can
// convert (YCbCr, Lab) through its colour conversion a strip or a row of tiles at a time (a strip taller
// than a band a band of rows at a time, a subsampled colour's whole blocks of rows); YCbCr in separate planes
// of a JPEG codec, or subsampled in strips of any codec, a row of each plane at a time (a row of tiles of a
// JPEG codec's), by the library's YCbCr conversion with the file's coefficients. Rows stored bottom first
// fill the bands from the bottom up, and a picture stored turned a quarter a column of tiles at a time; a
// road that asked for rows (CImageBands::SendRows) is given them in that order (CImageBands::SetOrder). A
// file whose first strip or tile cannot hold what it declares (it begins past the end, or its bytes at the
// codec's best ratio are fewer than its rows) is refused before anything is made; a later one ends the read
// there, as does one whose data break, are cut short by the end of the file, or run out under a JPEG decoder
// (which would go on grey): the rows before are kept. What the reader holds beside the bands (a row of tiles,
// a strip, a strip's colour) is taken from the budget first.
TPictureRead NReadTiffBands(const uint8_t* data, uint64_t size, CImageBands& out, TPictureInfo* info);

// Which of the readers takes the bytes, by their signature.
enum class TPictureKind : uint8_t { kOther, kJpeg, kGif, kWebp, kTiff };
TPictureKind NPictureKind(const uint8_t* data, uint64_t size);

} // namespace vesk
