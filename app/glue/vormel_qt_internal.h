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

} // namespace vesk
