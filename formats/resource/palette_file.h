// Palettes across the program's boundary: an XML palette file and the colour swatch files (ACO) of other
// painting programs. Only the first, version-1 section of a swatch file is read and written: RGB and grey
// records, no names.
#pragma once

#include <vector>

#include "engine/widget/palette_view.h"
#include "vesk/core/base.h"

namespace vesk {

// True when the file now holds the palette; a failed save leaves the previous file.
bool SavePalette(const nstring& path, const std::vector<CDovidPalette>& palette);
// False for a missing or malformed file. A file without "Palette" is true and leaves the palette; otherwise
// the palette is replaced, dropping any colour holding a malformed number.
bool OpenPalette(const nstring& path, std::vector<CDovidPalette>& palette);

// False when the file did not land, and for palettes of more than 65535 colours, which the format cannot
// count.
bool SaveACO(const nstring& path, const std::vector<CDovidPalette>& palette);
// Appends the file's RGB and grey colours, named "NONAME". False, appending nothing, for a missing file, a
// first section of another version, or one that ends before its declared records.
bool OpenACO(const nstring& path, std::vector<CDovidPalette>& palette);

} // namespace vesk
