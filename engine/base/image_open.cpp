/*
 * Opens an image file into a 32-bit image, choosing the reader by extension. The openers sit in
 * process-wide atomic pointers, where null means none is registered. TIFF goes to its own reader;
 * anything else goes to the picture opener when one is set, and otherwise to the bitmap opener,
 * the PSD opener or OpenImageQt. Both CDovid entry points end in NOpenImageBounded with no side
 * limit.
 */
#include "engine/base/image_open.h"

#include <algorithm>
#include <atomic>

#include "engine/base/dovid.h"
#include "engine/base/tiff_reader.h"
#include "vesk/core/path.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

namespace vesk {

namespace {

// Stored with release and loaded with acquire, so that what a thread wrote before registering an
// opener is visible to a thread that loads it.
std::atomic<TImageFileOpener> g_bitmapOpener{nullptr};
std::atomic<TImageFileOpener> g_psdOpener{nullptr};
std::atomic<TPictureFileOpener> g_pictureOpener{nullptr};

constexpr int kDefaultDpi = 600;

} // namespace

void NSetBitmapOpener(TImageFileOpener opener)
{
    g_bitmapOpener.store(opener, std::memory_order_release);
}

void NSetPSDOpener(TImageFileOpener opener)
{
    g_psdOpener.store(opener, std::memory_order_release);
}

TImageFileOpener NBitmapOpener()
{
    return g_bitmapOpener.load(std::memory_order_acquire);
}

TImageFileOpener NPSDOpener()
{
    return g_psdOpener.load(std::memory_order_acquire);
}

void NSetPictureOpener(TPictureFileOpener opener)
{
    g_pictureOpener.store(opener, std::memory_order_release);
}

TPictureFileOpener NPictureOpener()
{
    return g_pictureOpener.load(std::memory_order_acquire);
}

int NPictureSideBound(int maxSide)
{
    // Zero or less means the caller sets no bound; kMaxResolution still applies.
    return maxSide > 0 ? std::min(maxSide, int(CDovid::kMaxResolution)) : int(CDovid::kMaxResolution);
}

bool CDovid::OpenImage(CImage32* image, const nstring& path, int* dpi, int* depth)
{
    return OpenImageExt(image, path, GetFileExtLower(path), dpi, depth);
}

bool CDovid::OpenImageExt(CImage32* image, const nstring& path, const nstring& ext, int* dpi, int* depth)
{
    return NOpenImageBounded(image, path, ext, dpi, depth, 0, nullptr);
}

bool NOpenImageBounded(CImage32* image, const nstring& path, const nstring& ext, int* dpi, int* depth,
                       int maxSide, nstring* reason)
{
    // Set before a reader runs: only the TIFF branch passes dpi on, so other formats report this
    // default.
    if (dpi) *dpi = kDefaultDpi;
    if (reason) reason->clear();
    if (!image) return false;
    if (ext == to_nstring(".tif") || ext == to_nstring(".tiff")) {
        // 1-bit and 8-bit files are read into the temporaries and dropped: only colour serves here. The
        // reader refuses strips the file's bytes cannot fill, so what it allocates follows the file's size.
        CImage8 grey;
        CImage1 bits;
        int d = 0;
        const bool ok = OpenTIFF(image, &grey, &bits, dpi, &d, path);
        if (depth) *depth = d;
        // The TIFF reader is not given the limit, so the size is checked after decoding.
        const bool fits = maxSide <= 0 || (image->Width() <= maxSide && image->Height() <= maxSide);
        return ok && d == 24 && fits;
    }
    // Comes before the openers below, and its answer is final: a failure here does not fall back
    // to them.
    if (const TPictureFileOpener open = NPictureOpener()) return open(image, path, maxSide, reason);
    if (ext == to_nstring(".bmp")) {
        const TImageFileOpener open = NBitmapOpener();
        return open ? open(image, path) : OpenImageQt(image, path, maxSide);
    }
    if (ext == to_nstring(".psd")) {
        // No fallback reads this format: without a registered reader the file cannot be opened.
        const TImageFileOpener open = NPSDOpener();
        return open && open(image, path);
    }
    return OpenImageQt(image, path, maxSide);
}

} // namespace vesk
