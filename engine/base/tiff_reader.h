// The small TIFF reader of brush tips, textures and patterns: the baseline subset the application writes
// and meets, little-endian and uncompressed with the first directory right after the header, one image of
// 1-bit ink, 8-bit ink density or 24-bit RGB, in one or several strips. Big-endian files and every
// compression are refused.
//
// Files come from anywhere, so every size and offset is checked against the input before anything is
// allocated: width and height lie in 1 ... 32760 and every row of every strip lies inside the input;
// otherwise, or when the output image cannot take the size, the read fails.
//
// The unit needs no Qt, so the fuzz target builds it against the Qt-free library.
#pragma once

#include <cstddef>

#include "vesk/core/base.h"
#include "vesk/core/progress.h"

namespace vesk {

class CImage1;
class CImage8;
class CImage32;

// depth (may be null) receives 1, 8, 24 or 0 (a layout this reader does not read; nothing is read then
// and the result is still true); dpi (may be null) receives 600 unless the file gives a positive
// resolution, the later of XResolution and YResolution winning. The image for the file's depth must be
// given (the others may be null): 1-bit pixels are ink, 8-bit values are ink density (0 white, 255 black),
// 24-bit pixels become opaque colour. Progress is reported once per row.
bool OpenTIFF(CImage32* image32, CImage8* image8, CImage1* image1, int* dpi, int* depth, const nstring& path,
              TProgressCallback progress = nullptr);
// The same from a block of memory.
bool OpenTIFFMemory(CImage32* image32, CImage8* image8, CImage1* image1, int* dpi, int* depth,
                    const void* data, size_t size, TProgressCallback progress = nullptr);

} // namespace vesk
