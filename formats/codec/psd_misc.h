// The PSD layout pieces that readers and writers share: the blend-key table (read and written from one
// list), the image-resource blocks the writers emit and the two forms of a layer record's name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vesk/blend/blend_mode.h"
#include "vesk/core/bits.h"
#include "vesk/image/image32.h"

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

    // One resource block around data.
    static bool AddResource(CStringMerge& sm, uint16_t id, const char* name, const void* data, uint32_t size,
                            bool swap);
};

} // namespace vesk
