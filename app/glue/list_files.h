// The INI list files of the data folder: one group per entry, named by its number ("0/size", "1/size",
// ...), read through the variant conversions and walked until the first entry that lacks its leading
// value, so the numbering has no gaps. A writer writes the whole file anew, never reading the old one, and
// replaces it through a safe save: false, with the old file untouched, when that failed. The files are
// outside input: every walk stops at a bound as well.
//
// Brush sizes: "n/size" (double). Palettes: "n/name" (text), "n/r", "n/g", "n/b" (unsigned 8-bit
// variants). Colour history: "n/r", "n/g", "n/b". No alpha is stored: entries read back opaque.
#pragma once

#include <QString>

#include <vector>

#include "engine/brush/brush_list_item.h"
#include "engine/widget/palette_view.h"

class QSettings;

// The most entries a palette file is read for.
constexpr size_t kMaxPaletteFileEntries = 65536;
// The most groups an old brush-group file is read for.
constexpr size_t kMaxBrushGroupEntries = 4096;
// The most sizes a brush-size file is read for.
constexpr size_t kMaxBrushSizeEntries = 4096;

// The entries of the file, at most maxEntries, each opaque and named "NONAME"; a missing
// "g" or "b" keeps the component of the entry before it.
std::vector<vesk::CDovidPalette> NReadColourHistory(const QSettings& settings, size_t maxEntries);
// Writes the entries 0 to count - 1 as the file's whole content.
bool NWriteColourHistory(const QString& path, const std::vector<vesk::CDovidPalette>& entries);

// The sizes in file order; an entry whose size is not a number ends the list like a missing one.
std::vector<double> NReadBrushSizes(const QSettings& settings);
bool NWriteBrushSizes(const QString& path, const std::vector<double>& sizes);

// The entries in file order, each opaque; a missing component is 0.
std::vector<vesk::CDovidPalette> NReadPaletteFile(const QSettings& settings);
bool NWritePaletteFile(const QString& path, const std::vector<vesk::CDovidPalette>& entries);

// The groups of an old brush or eraser list ("n/name" text, "n/expand" bool): each shown open unless its
// "expand" says otherwise.
std::vector<vesk::CBrushListGroup> NReadBrushGroups(const QSettings& settings);

// Tests only: called by a writer once the new list is whole in its temporary beside the file, just before
// it replaces the file (a test kills or holds a save there); null for none.
void NSetListFileReplaceHook(void (*hook)());
