// Palettes across the program's boundary: an XML palette file and the colour swatch files (ACO) of other
// painting programs. Only the first, version-1 section of a swatch file is read and written (no names):
// RGB records are written, and every colour record that holds a colour value is read.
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
// What a swatch read found beside the colours it appended.
struct TAcoRead
{
    // Records that hold no colour value (the colour-book references), left out.
    int unread = 0;
    // The records the header declares, and those the file holds whole.
    int declared = 0;
    int whole = 0;
    // The file ends before its declared records.
    bool Cut() const { return whole < declared; }
};

// Appends the file's colours, named "NONAME": RGB, HSB and grey as they are, CMYK by its inks and Lab through
// the colour manager, into sRGB. A file that ends before its declared records gives the colours of the
// records it holds whole (never one made of the bytes of a record cut short), and says so in *found. False,
// appending nothing, for a missing file, one too short for its header, or a first section of another
// version.
bool OpenACO(const nstring& path, std::vector<CDovidPalette>& palette, TAcoRead* found = nullptr);

} // namespace vesk
