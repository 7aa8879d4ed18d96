// Copying the settings set (VormelFile::SettingsSet: the brush and eraser lists, brush sizes, the brush
// folders, gradients, the sixteen palette files, key bindings, the new-canvas history and the profile and
// template folders) from one settings folder into another, for backups, restores and carrying settings
// over from an older folder. Nothing outside the set is touched ("Config.ini", the colour history stay).
//
// A copy never destroys what it cannot replace: every file is written to a temporary beside its target,
// forced to storage and renamed over it, so a failed copy leaves the target as it was. An item missing
// from the source removes it from the destination: a file goes; a folder loses its top-level files and
// keeps its sub-folders. Hidden entries and links in the source are left out.
#pragma once

#include <QString>

#include <functional>

// Copies source to target through a temporary beside target; false, with target untouched, on any failure.
bool NCopyFileSafely(const QString& source, const QString& target);

// Both folders end with "/"; item names are joined to them as they are. afterItem (may be empty) runs
// after each item with its name. False when anything could not be copied or removed (the other items are
// still handled). When both folders resolve to the same folder nothing is done and the result is true.
bool NCopySettingsSet(const QString& destination, const QString& source,
                      const std::function<void(const QString& item)>& afterItem);

// The mark of a backup: "_version.txt" in folder, holding the program version text without a line end.
bool NWriteSettingsVersion(const QString& folder);
