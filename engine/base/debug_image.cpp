/*
 * Turns engine images, dirty maps and text lines into numbered files, and does nothing while dumps
 * are off or no folder is set. Tile images are first rendered into plain ones, and 64-bit and
 * 16-bit images are narrowed to 32 and 8 bits, each step passing its result on until a SaveBmp
 * writer is reached. The SaveBmp overloads differ in how they fill one row; SaveRows does the
 * header, the row order and the error check for them. The switch, the counter and the
 * mutex-guarded folder are shared by all callers.
 */
#include "engine/base/debug_image.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "vesk/blend/blt_info.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"
#include "vesk/geometry/dirty_rect.h"
#include "vesk/image/image1.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"

namespace vesk {

namespace {

// Relaxed order is enough for the switch and the counter, since neither publishes other data; the
// folder is a string and needs its mutex.
std::atomic<bool> g_enabled{false};
std::atomic<uint32_t> g_count{0};
NMutex g_folderMutex;
nstring g_folder;

constexpr uint32_t kPixelsPerMetre = 23622; // 600 dpi: 600 x 100 / 2.54, rounded
constexpr TBpp32 kCheckerLight = TBpp32::FromWord(0xffe0e0e0);
constexpr TBpp32 kCheckerDark = TBpp32::FromWord(0xffc0c0c0);

// The file and information headers, then the palette; rowBytes is the padded size of one stored row.
void WriteHeader(CFileSeek& fs, int w, int h, int bits, int64_t rowBytes)
{
    // Palette entries take four bytes each and push the pixels back: the data starts at 54 + 1024
    // = 1078 for 8 bits, at 54 + 8 = 62 for 1 bit and at 54 for 32 bits, which has no palette.
    const uint32_t colours = bits == 8 ? 256 : bits == 1 ? 2 : 0;
    const uint32_t offset = 54 + 4 * colours;
    const uint32_t imageBytes = uint32_t(uint64_t(rowBytes) * uint64_t(h));
    fs.Write("BM", 2);
    fs.WriteNum(offset + imageBytes, 4);
    fs.WriteNum(0, 4);
    fs.WriteNum(offset, 4);
    fs.WriteNum(40, 4);
    fs.WriteNum(uint32_t(w), 4);
    fs.WriteNum(uint32_t(h), 4);
    fs.WriteNum(1, 2);
    fs.WriteNum(uint32_t(bits), 2);
    fs.WriteNum(0, 4);
    fs.WriteNum(imageBytes, 4);
    fs.WriteNum(kPixelsPerMetre, 4);
    fs.WriteNum(kPixelsPerMetre, 4);
    fs.WriteNum(colours, 4);
    fs.WriteNum(colours, 4);
    if (bits == 8) {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint8_t entry[4] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
            fs.Write(entry, 4);
        }
    } else if (bits == 1) {
        const uint8_t entries[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        fs.Write(entries, 8);
    }
}

// Writes the header and then, bottom row first, each row that fill(y, row) prepares into a zeroed buffer
// of rowBytes bytes.
template <class F>
bool SaveRows(const nstring& path, int w, int h, int bits, TProgressCallback progress, F&& fill)
{
    if (w <= 0 || h <= 0) return false;
    // One-bit rows round up to whole bytes, and the result is then padded to a multiple of 4: w =
    // 33 at 1 bit needs 5 bytes and is stored as 8.
    const int64_t pixelBytes = bits == 32 ? int64_t(w) * 4 : bits == 8 ? int64_t(w) : (int64_t(w) + 7) / 8;
    const int64_t rowBytes = (pixelBytes + 3) & ~int64_t(3);
    CFileSeek fs;
    if (!fs.OpenWrite(path)) return false;
    WriteHeader(fs, w, h, bits, rowBytes);
    std::vector<uint8_t> row(size_t(rowBytes), 0);
    for (int i = 0; i < h; ++i) {
        // i counts rows in file order while y names the image row: with h = 3 the first row stored
        // is y = 2.
        const int y = h - 1 - i;
        // Clearing on each pass keeps the padding zero, and the one-bit writer depends on it: it
        // only ORs bits in, so bits of the previous row would otherwise stay set.
        std::fill(row.begin(), row.end(), uint8_t(0));
        fill(y, row.data());
        fs.Write(row.data(), rowBytes);
        CallbackPercent(progress, i + 1, h);
    }
    // The failure state is read before Close and again after it, so an error met while closing
    // also makes the result false.
    const bool failed = fs.WriteFailed();
    fs.Close();
    return !failed && !fs.WriteFailed();
}

bool SizedAs(const CImageBase& image, int w, int h)
{
    return image.Width() == w && image.Height() == h;
}

// A plain image of the tile image's size with every pixel read through the tile image, absent tiles
// giving their uniform value. False when memory was refused.
template <class TPlain, class TTile, class F> bool Render(const TTile& tiles, TPlain& plain, F&& convert)
{
    const int w = tiles.width;
    const int h = tiles.height;
    // The size is compared as well as Resize's result, because the loops below run over the
    // source's size and write at those coordinates.
    if (w <= 0 || h <= 0 || !plain.Resize(w, h) || !SizedAs(plain, w, h)) return false;
    CImageLockPixelGuard<const TTile> tileLock(&tiles);
    CImageLockPixelGuard<TPlain> plainLock(&plain);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            plain.PixelSetNC(x, y, convert(tiles.PixelGet(x, y)));
    return true;
}

// The copy blit from a deeper plain image into a narrower one of its size.
template <class TDst, class TSrc> bool Narrow(const TSrc& src, TDst& dst)
{
    using D = std::remove_cv_t<std::remove_pointer_t<decltype(dst.PixelAddress(0, 0))>>;
    const int w = src.Width();
    const int h = src.Height();
    if (w <= 0 || h <= 0 || !dst.Resize(w, h) || !SizedAs(dst, w, h)) return false;
    CImageLockPixelGuard<const TSrc> srcLock(&src);
    CImageLockPixelGuard<TDst> dstLock(&dst);
    // D is the destination's pixel type, taken from its PixelAddress, so one template serves both
    // 64 to 32 bits and 16 to 8 bits.
    CBltInfo<D> info(kBltCopy);
    for (int y = 0; y < h; ++y) {
        // Each Blt call covers a single row, so the row number must be brought up to date before
        // it.
        info.y = y;
        Blt(&info, src.PixelAddress(0, y), 0, dst.PixelAddress(0, y), 0, w);
    }
    return true;
}

void DumpColour(const CImage32& image, const std::string& name, bool checker)
{
    // The number is drawn first, so a refused copy below still uses one up and leaves a gap in the
    // sequence.
    const nstring path = CDovidDebugImage::DumpPath(name, 0);
    if (!checker) {
        CDovidDebugImage::SaveBmp(path, image);
        return;
    }
    // The checkerboard is merged into a copy, because the caller's image must stay as it is.
    CImage32 copy;
    if (!copy.Copy(image) || !SizedAs(copy, image.Width(), image.Height())) return;
    copy.MergeChecker(kCheckerLight, kCheckerDark, 8);
    CDovidDebugImage::SaveBmp(path, copy);
}

} // namespace

bool CDovidDebugImage::Enabled()
{
    // Testing the switch first means a dump call costs one atomic load while dumps are off; the
    // lock is taken only when they are on.
    if (!g_enabled.load(std::memory_order_relaxed)) return false;
    std::lock_guard<NMutex> lock(g_folderMutex);
    return !g_folder.empty();
}

void CDovidDebugImage::SetEnabled(bool on)
{
    g_enabled.store(on, std::memory_order_relaxed);
}

void CDovidDebugImage::SetFolder(const nstring& folder)
{
    std::lock_guard<NMutex> lock(g_folderMutex);
    g_folder = folder;
}

nstring CDovidDebugImage::Folder()
{
    std::lock_guard<NMutex> lock(g_folderMutex);
    return g_folder;
}

nstring CDovidDebugImage::DumpPath(const std::string& name, int kind)
{
    // The number is drawn before kind is checked, so a call that returns an empty path uses one up
    // too.
    const uint32_t n = g_count.fetch_add(1, std::memory_order_relaxed);
    if (kind != 0 && kind != 1) return {};
    char number[16];
    std::snprintf(number, sizeof number, "%04u", unsigned(n));
    std::string file = number;
    if (!name.empty()) file += "_" + name;
    file += kind == 0 ? ".bmp" : ".txt";
    // The folder is prefixed as it stands, with no separator added. The third call after a reset,
    // with the name "mask" and kind 0, gives the folder followed by "0002_mask.bmp".
    return Folder() + utf8_to_nstring(file);
}

void CDovidDebugImage::ResetCount()
{
    g_count.store(0, std::memory_order_relaxed);
}

void CDovidDebugImage::Dump(const CImage32& image, const std::string& name)
{
    if (Enabled()) DumpColour(image, name, true);
}

void CDovidDebugImage::Dump(const CImageTile<CImage32>& image, const std::string& name)
{
    if (!Enabled()) return;
    CImage32 plain;
    // The number is drawn later, in DumpColour, so a failed render writes nothing and leaves no
    // gap.
    if (Render(image, plain, [](TBpp32 v) { return v; })) DumpColour(plain, name, true);
}

void CDovidDebugImage::Dump(const CImage64& image, const std::string& name)
{
    if (!Enabled()) return;
    CImage32 narrow;
    if (Narrow(image, narrow)) DumpColour(narrow, name, true);
}

void CDovidDebugImage::Dump(const CImageTile<CImage64>& image, const std::string& name)
{
    if (!Enabled()) return;
    CImage64 plain;
    // Continues through the plain 64-bit overload, which narrows the pixels and then adds the
    // checkerboard.
    if (Render(image, plain, [](TBpp64 v) { return v; })) Dump(plain, name);
}

void CDovidDebugImage::Dump(const CImage8& image, const std::string& name)
{
    if (Enabled()) SaveBmp(DumpPath(name, 0), image);
}

void CDovidDebugImage::Dump(const CImageTile<CImage8>& image, const std::string& name)
{
    if (!Enabled()) return;
    CImage8 plain;
    if (Render(image, plain, [](TBpp8 v) { return v; })) Dump(plain, name);
}

void CDovidDebugImage::Dump(const CImage16& image, const std::string& name)
{
    if (!Enabled()) return;
    CImage8 narrow;
    if (Narrow(image, narrow)) Dump(narrow, name);
}

void CDovidDebugImage::Dump(const CImageTile<CImage16>& image, const std::string& name)
{
    if (!Enabled()) return;
    CImage16 plain;
    // Passes through two more overloads: the 16-bit one narrows to 8 bits, and the 8-bit one draws
    // the number and saves.
    if (Render(image, plain, [](TBpp16 v) { return v; })) Dump(plain, name);
}

void CDovidDebugImage::Dump(const CImage1& image, const std::string& name)
{
    if (Enabled()) SaveBmp(DumpPath(name, 0), image);
}

void CDovidDebugImage::Dump(const CImageTile<CImage1>& image, const std::string& name)
{
    if (!Enabled()) return;
    CImage1 plain;
    // An absent tile may hold any non-zero byte as its "set" value.
    if (Render(image, plain, [](TBpp1 v) { return TBpp1(v.v != 0 ? 1 : 0); })) Dump(plain, name);
}

void CDovidDebugImage::Dump(const CDirtyRect& map, const std::string& name)
{
    if (!Enabled()) return;
    const int w = map.Width();
    const int h = map.Height();
    CImage32 image;
    if (w <= 0 || h <= 0 || !image.Resize(w, h) || !SizedAs(image, w, h)) return;
    image.Fill(TBpp32::FromWord(0xff000000));
    for (int r = 0; r < map.TileHeight(); ++r)
        for (int c = 0; c < map.TileWidth(); ++c) {
            const CDirtyRect::DirtyInfo* tile = map.Tile(c, r);
            // Tiles are 128 pixels apart and squares 124 wide: c = 1, r = 0 paints x from 130 to
            // 253, which leaves a 4-pixel black gap between neighbouring dirty tiles.
            if (tile && tile->dirty)
                image.Fill(128 * c + 2, 128 * r + 2, 124, 124, TBpp32::FromWord(0xffffffff));
        }
    DumpColour(image, name, false);
}

void CDovidDebugImage::Dump(const std::string& name)
{
    if (!Enabled()) return;
    CImage32 marker(8, 8);
    marker.Fill(TBpp32::FromWord(0xff00ff00));
    Dump(marker, name);
}

void CDovidDebugImage::Dump(const std::vector<std::string>& lines, const std::string& name)
{
    if (!Enabled()) return;
    CFileSeek fs;
    // The path is drawn even if the file then cannot be opened, so that number is spent and the
    // dump ends silently.
    if (!fs.OpenWrite(DumpPath(name, 1))) return;
    for (const std::string& line : lines) {
        // An empty line skips the data write but still gets its "\n", so line positions in the
        // file match the vector.
        if (!line.empty()) fs.Write(line.data(), int64_t(line.size()));
        fs.Write("\n", 1);
    }
    fs.Close();
}

bool CDovidDebugImage::SaveBmp(const nstring& path, const CImage32& image, TProgressCallback progress)
{
    // Held until SaveRows returns, since the row lambda reads the pixels during that call.
    CImageLockPixelGuard<const CImage32> lock(&image);
    const int w = image.Width();
    return SaveRows(path, w, image.Height(), 32, progress, [&](int y, uint8_t* row) {
        // Pixels are copied in their memory layout. SaveRows sizes the row as w * 4 bytes, so
        // TBpp32 must stay four bytes wide; such rows need no padding.
        std::memcpy(row, image.PixelAddress(0, y), size_t(w) * sizeof(TBpp32));
    });
}

bool CDovidDebugImage::SaveBmp(const nstring& path, const CImage8& image, TProgressCallback progress)
{
    CImageLockPixelGuard<const CImage8> lock(&image);
    const int w = image.Width();
    return SaveRows(path, w, image.Height(), 8, progress, [&](int y, uint8_t* row) {
        const TBpp8* src = image.PixelAddress(0, y);
        for (int x = 0; x < w; ++x)
            row[x] = uint8_t(255 - src[x]);
    });
}

bool CDovidDebugImage::SaveBmp(const nstring& path, const CImage1& image, TProgressCallback progress)
{
    CImageLockPixelGuard<const CImage1> lock(&image);
    const int w = image.Width();
    // Leftmost pixel in the top bit; a set pixel is black (palette entry 0).
    return SaveRows(path, w, image.Height(), 1, progress, [&](int y, uint8_t* row) {
        // Clear pixels set their bit and so select the white entry 1: x = 10 goes to byte 1 with
        // mask 0x80 >> 2 = 0x20.
        for (int x = 0; x < w; ++x)
            if (!image.PixelGet(x, y)) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    });
}

} // namespace vesk
