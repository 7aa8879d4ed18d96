#include "engine/base/image_open.h"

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

std::atomic<TImageFileOpener> g_bitmapOpener{nullptr};
std::atomic<TImageFileOpener> g_psdOpener{nullptr};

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

bool CDovid::OpenImage(CImage32* image, const nstring& path, int* dpi, int* depth)
{
    return OpenImageExt(image, path, GetFileExtLower(path), dpi, depth);
}

bool CDovid::OpenImageExt(CImage32* image, const nstring& path, const nstring& ext, int* dpi, int* depth)
{
    if (dpi) *dpi = kDefaultDpi;
    if (!image) return false;
    if (ext == to_nstring(".bmp")) {
        // Until an interchange codec registers its reader, the Qt loader reads bitmaps as it reads the
        // other raster formats.
        const TImageFileOpener open = NBitmapOpener();
        return open ? open(image, path) : OpenImageQt(image, path);
    }
    if (ext == to_nstring(".psd")) {
        // No fallback reads this format: without a registered reader the file cannot be opened.
        const TImageFileOpener open = NPSDOpener();
        return open && open(image, path);
    }
    if (ext == to_nstring(".tif") || ext == to_nstring(".tiff")) {
        // 1-bit and 8-bit files are read into the temporaries and dropped: only colour serves here.
        CImage8 grey;
        CImage1 bits;
        int d = 0;
        const bool ok = OpenTIFF(image, &grey, &bits, dpi, &d, path);
        if (depth) *depth = d;
        return ok && d == 24;
    }
    return OpenImageQt(image, path);
}

} // namespace vesk
