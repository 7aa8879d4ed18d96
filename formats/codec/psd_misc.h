// The PSD layout pieces that readers and writers share: the blend-key table (read and written from one
// list), the image-resource blocks the writers emit and the two forms of a layer record's name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vesk/blend/blend_mode.h"
#include "vesk/core/bits.h"
#include "vesk/core/file.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

namespace vesk {

class CDovidEngine;
class CDovidLayer;

// Encodes a thumbnail as JPEG: the bytes come back in a block from the C allocator (malloc), which the
// writer frees after copying it. The answer is not examined: no bytes give an empty JPEG.
using TPSDJpegEncoder = std::function<bool(CImage32* image, void** data, int* size)>;

// Image resource ids.
enum TPSDResource : uint16_t {
    kPSDResResolution = 1005,
    kPSDResTargetLayer = 1024,
    kPSDResGuides = 1032,
    kPSDResThumbnail = 1036,
    kPSDResICCProfile = 1039,
};

// The additional-information block (signature and key) of a layer mask that hides nothing: readers refuse
// a mask block with an empty rectangle, so the mask's link and enabled flags (bit 0 not linked, bit 1
// disabled, as in a mask block) travel in this block of our own, which other readers skip by its length.
constexpr char kPSDKeyEmptyMask[] = "8BIMkvMk";

class CPSDMisc
{
public:
    // A key of the table sets mode and answers true; any other key (and "norm") leaves mode alone.
    static bool KeyToLayerMode(const char key[4], TBlendMode& mode);
    // The four-character key written for a mode; "norm" for a value outside the modes.
    static const char* ModeString(TBlendMode mode);

    // Each appends one complete resource block ("8BIM", id, padded Pascal name, size, data padded to 2);
    // integers are big-endian when swap is true.
    static bool SetResolutionResource(CStringMerge& sm, int dpi, bool swap);
    static bool SetThumbResource(CStringMerge& sm, CImage32* image, bool swap,
                                 const TPSDJpegEncoder& encoder);
    static bool SetTargetResource(CStringMerge& sm, uint16_t index, bool swap);
    static bool SetGuideResource(CStringMerge& sm, const CDovidEngine& engine, bool swap);
    static bool SetICCResource(CStringMerge& sm, const std::vector<uint8_t>& profile, bool swap);

    // The record's Pascal name in Shift-JIS (at most 255 bytes, cut at a character boundary, characters
    // Shift-JIS cannot hold as "?"), padded so that length byte and name fill a multiple of 4.
    static bool SetMBLayerNameToSM(CStringMerge& sm, const CDovidLayer& layer);
    // The "luni" block: the whole name in UTF-16 big-endian code units.
    static bool SetUnicodeLayerNameToSM(CStringMerge& sm, const CDovidLayer& layer, bool swap);

    // The name in Shift-JIS as the Pascal string holds it (at most limit bytes).
    static std::string ShiftJISName(const std::wstring& name, size_t limit = 255);

    // The Shift-JIS bytes of a record's Pascal name as text; a sequence Shift-JIS does not define is "?".
    static std::wstring ShiftJISToWide(const char* bytes, size_t n);
    // The layer name from UTF-16 big-endian code units (n bytes; an odd last byte is dropped).
    static void SetLayerNameByUnicode(CDovidLayer& layer, const uint8_t* bytes, size_t n);
    static std::wstring UnicodeToWide(const uint8_t* bytes, size_t n);

    // CMYK to RGB. The pixel holds the inks as CPSDUtil::GetChannel5T leaves them (255 is no ink); the
    // formula truncates toward zero; alpha is not touched.
    static void CMYK2RGB(TBpp32& pixel);
    // The whole work image, alpha from the transparency image (same size).
    static void CMYK2RGB(CImage32& work, const CImage8& alpha);
    // Four planes of the destination's size; alpha 255.
    static void CMYK2RGB(const CImage8& c, const CImage8& m, const CImage8& y, const CImage8& k,
                         CImage32& dst);
    // Through a colour transform (8-bit CMYK in, 8-bit RGB out), or the formula when it is null.
    static void CMYK2RGB_ICC(CImage32& work, const CImage8& alpha, void* transform);
    static void CMYK2RGB_ICC(const CImage8& c, const CImage8& m, const CImage8& y, const CImage8& k,
                             CImage32& dst, void* transform);
    // Skips the merged image after its compression field (width and height from the header, bits 1 for a
    // bitmap plane's packed rows); true when every channel lay whole within the file. end is the file size.
    static bool SeekImageData(CFileSeek& file, int compression, int channels, int width, int height, int bits,
                              int64_t end);

    // One resource block around data.
    static bool AddResource(CStringMerge& sm, uint16_t id, const char* name, const void* data, uint32_t size,
                            bool swap);
};

} // namespace vesk
