// The colour history file: an INI list with one group per entry ("0/r", "0/g", "0/b", ...), red, green and
// blue as unsigned 8-bit variants; no name and no alpha are stored. The file is outside input: the walk
// stops at the first entry without "r" and never reads more than the history keeps.
#pragma once

#include <QString>

#include <vector>

#include "engine/widget/palette_view.h"

class QSettings;

// The entries of the file, at most maxEntries, each opaque and named "NONAME"; a missing
// "g" or "b" keeps the component of the entry before it.
std::vector<vesk::CDovidPalette> NReadColourHistory(const QSettings& settings, size_t maxEntries);
// Clears the file and writes the entries 0 to count - 1.
void NWriteColourHistory(QSettings& settings, const std::vector<vesk::CDovidPalette>& entries);
