// The still-image PNG writer of the flat saves and exports: 8-bit rows in, a PNG stream out.
//
// The colour type is the smallest that keeps every pixel: grey when every pixel is grey, no alpha channel
// when every pixel is opaque. Each row gets one of the five filters, chosen by the heuristic (least entropy
// or least magnitude) that packs a sample of the picture smaller. The rows are packed in bands on the CPU
// pool, each band's stream primed with the 32 KB before it, so the result is one zlib stream about as small
// as a single pass would make it. The bands are a fixed size, so the bytes never depend on the number of
// workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk {

enum class TPngRows : uint8_t {
    RGB,  // 3 bytes a pixel: red, green, blue
    RGBA, // 4 bytes: red, green, blue, straight alpha
    BGRA, // 4 bytes: blue, green, red, straight alpha (a 32-bit image word on a little-endian machine)
};

struct TPngStill
{
    int width = 0;
    int height = 0;
    TPngRows rows = TPngRows::RGB;
    const uint8_t* pixels = nullptr;
    size_t stride = 0; // bytes from one row to the next
    // The resolution chunk is written when either is positive, in dots per metre.
    int dotsPerMeterX = 0;
    int dotsPerMeterY = 0;
};

// The PNG colour type NEncodePngStill writes for the image (0 grey, 2 RGB, 4 grey + alpha, 6 RGBA).
int NPngStillColourType(const TPngStill& image);

// The whole file. False (out empty) for an empty or oversized image, missing pixels or a zlib failure.
bool NEncodePngStill(const TPngStill& image, std::vector<uint8_t>& out);

} // namespace vesk
