// Developer dumps of intermediate engine data: images of every depth, tile images, dirty maps and text
// lines written as numbered files into a debug folder, so that a fill, a composite or a conversion can be
// inspected step by step. Nothing is written unless dumps are switched on AND given a folder; the shipped
// program does neither, so every dump is a no-op by default.
//
// Images are written as Windows BMP files (40-byte information header, bottom row first, rows padded to 4
// bytes, 600 dpi): colour images as 32-bit pixels over a checkerboard, grey images as 8-bit with a grey
// palette and inverted values (full coverage shows black), one-bit images with a black-and-white palette.
// Deeper images are narrowed by a copy blit first.
//
// The switch and the counter are atomics and the folder is guarded, so a dump from an engine thread may
// race a settings change harmlessly; two dumps at once receive different numbers.
#pragma once

#include <string>
#include <vector>

#include "vesk/core/base.h"
#include "vesk/core/progress.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDirtyRect;
class CImage1;
class CImage8;
class CImage16;
class CImage32;
class CImage64;

class CDovidDebugImage
{
public:
    // True when switched on and the folder is not empty.
    static bool Enabled();
    static void SetEnabled(bool on);
    // The prefix of every dump path, normally a folder ending in a path separator.
    static void SetFolder(const nstring& folder);
    static nstring Folder();

    // The next dump path: the folder, the count (at least four digits), "_" and the name when there is
    // one, then ".bmp" for kind 0 or ".txt" for kind 1; any other kind gives an empty path. Every call
    // advances the count, whether dumps are on or not.
    static nstring DumpPath(const std::string& name, int kind);
    // Restarts the numbering (tests, a new debug session).
    static void ResetCount();

    static void Dump(const CImage32& image, const std::string& name = {});
    static void Dump(const CImageTile<CImage32>& image, const std::string& name = {});
    static void Dump(const CImage64& image, const std::string& name = {});
    static void Dump(const CImageTile<CImage64>& image, const std::string& name = {});
    static void Dump(const CImage8& image, const std::string& name = {});
    static void Dump(const CImageTile<CImage8>& image, const std::string& name = {});
    static void Dump(const CImage16& image, const std::string& name = {});
    static void Dump(const CImageTile<CImage16>& image, const std::string& name = {});
    static void Dump(const CImage1& image, const std::string& name = {});
    static void Dump(const CImageTile<CImage1>& image, const std::string& name = {});
    // Black with each dirty tile shown as a white square inset by 2 pixels; no checkerboard.
    static void Dump(const CDirtyRect& map, const std::string& name = {});
    // A marker in the sequence: an 8 x 8 green image.
    static void Dump(const std::string& name = {});
    // Each line followed by "\n", into a ".txt" dump.
    static void Dump(const std::vector<std::string>& lines, const std::string& name = {});

    // The BMP writers behind the dumps. False when the file could not be created or written. Progress is
    // reported row by row to the optional callback.
    static bool SaveBmp(const nstring& path, const CImage32& image, TProgressCallback progress = nullptr);
    static bool SaveBmp(const nstring& path, const CImage8& image, TProgressCallback progress = nullptr);
    static bool SaveBmp(const nstring& path, const CImage1& image, TProgressCallback progress = nullptr);
};

} // namespace vesk
