// Process-wide folders of the brush resources: scripts, tip bitmaps and textures, each with a second
// ("secure") folder searched after the first. The main window sets them on the UI thread; brush loading,
// import and export read them from input and worker threads, so every access is guarded and the getters
// hand out copies. All are empty until set.
#pragma once

#include "vesk/core/base.h"

namespace vesk {

class CDovidFolder
{
public:
    static void SetBrushScript(const nstring& path);
    static nstring GetBrushScript();
    static void SetBrushBitmap(const nstring& path);
    static nstring GetBrushBitmap();
    static void SetBrushBitmapSecure(const nstring& path);
    static nstring GetBrushBitmapSecure();
    static void SetBrushTexture(const nstring& path);
    static nstring GetBrushTexture();
    static void SetBrushTextureSecure(const nstring& path);
    static nstring GetBrushTextureSecure();
};

// The program's installed data ("share/kestvormel/" of its prefix), ending with a separator: found beside the
// folder of the running binary (bin/ of an installed prefix, app/ of a build tree) or of one of that folder's
// two parents (the build tree's test and tool programs), else in the system's data folders ($XDG_DATA_DIRS);
// empty when none holds it. Never a path compiled into the program.
nstring NProgramDataFolder();
// The same search from a given binary's folder and data-folder list, for the tests.
std::string NProgramDataFolderFrom(const std::string& binaryFolder, const std::string& dataDirs);

} // namespace vesk
