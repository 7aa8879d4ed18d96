// The platform locations the Qt glue uses, from one table (vormel_qt.cpp).
#pragma once

#include <QString>

namespace vesk {

enum TPlatformFolder : int {
    PlatformAppData = 0,         // the per-user application data of the current Qt names
    PlatformSystemProfiles = 1,  // the system's ICC profiles
    PlatformUserProfiles = 2,    // the user's ICC profiles shared with other programs
    PlatformDisplayProfiles = 3, // the display's profiles; this platform has none (empty)
};

// The folder's absolute path without a trailing separator; empty where the platform has none.
QString NPlatformFolder(TPlatformFolder folder);

// What the status bar tells of a canvas (vormel_qt_titles.cpp).
struct TStatusFacts
{
    bool space = false, control = false, shift = false, alt = false; // held keys
    int width = 0, height = 0, dpi = 0;
    double zoom = 1.0;
    bool mirror = false;
    QString undoText;
    QString fpsText;
    QString caption1, caption2; // the input controller's position and detail captions
};

// The status-bar text of the facts: the pieces in order, each followed by three spaces.
QString NStatusText(const TStatusFacts& facts);

} // namespace vesk
