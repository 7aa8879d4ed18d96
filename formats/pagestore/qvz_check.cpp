/*
 * Recognises a store by its first four bytes and its size, and copies its thumbnail into an image.
 * OpenPXVThumb runs the cheap file test first, then opens a decoder and hands it on; the packer
 * variant loads the verified description, checks the stored size, decodes the pixel stream and
 * only then resizes the image.
 */
#include "formats/pagestore/qvz_check.h"

#include <cstring>

#include "formats/pagestore/schema.h"
#include "vesk/core/file.h"
#include "vesk/image/image32.h"

namespace vesk {

uint8_t GetPXVFormatVersion(const void* bytes, size_t count)
{
    if (!bytes || count < 4 || std::memcmp(bytes, "pxv", 3) != 0) return 255;
    return static_cast<const uint8_t*>(bytes)[3];
}

bool IsValidPXVHeader(const void* bytes, size_t count)
{
    // The 255 given for unusable bytes also fails this test, so one comparison refuses both those
    // and newer versions.
    return GetPXVFormatVersion(bytes, count) < 2;
}

bool IsValidPXVFile(const nstring& path)
{
    if (!IsFileExists(path) || GetFileSize(path) < kPXVMinFileSize) return false;
    CFileSeek file;
    if (!file.OpenRead(path)) return false;
    uint8_t header[4];
    return file.Read(header, 4) && IsValidPXVHeader(header, 4);
}

bool OpenPXVThumbFromPacker(CImage32& image, pxvpack::PXVPackerDecode& decoder, int& width, int& height)
{
    pagestream::MallocBuffer description;
    try {
        const PXVInfoBuffer info = LoadPXVInfo(&decoder);
        // thumb points into this buffer, so it has to stay allocated while the thumbnail entry is
        // read.
        description.reset(info.buffer);
        const pxvinfo::Thumbnail* thumb = info.root->thumbnail();
        if (!thumb) return false;
        width = thumb->width();
        height = thumb->height();
        // Checked before the product is formed, so at most 512 x 512 x 4 = 1048576 bytes are
        // expected.
        if (width <= 0 || height <= 0 || width > kPXVThumbMaxSide || height > kPXVThumbMaxSide) return false;
        const int64_t bytes = int64_t(width) * int64_t(height) * 4;

        uint8_t method = 0;
        int64_t size = 0;
        void* data = nullptr;
        if (!decoder.Get(thumb->vidx(), method, size, data, bytes)) return false;
        pagestream::MallocBuffer pixels(static_cast<uint8_t*>(data));
        if (size != bytes) return false;
        if (!image.Resize(width, height)) return false;
        CImageLockPixelGuard<CImage32> lock(&image);
        const size_t row = size_t(width) * 4;
        // Copied row by row, as the image may space its rows differently from the tightly packed
        // stream.
        for (int y = 0; y < height; ++y)
            std::memcpy(image.PixelAddressNC(0, y), pixels.get() + row * size_t(y), row);
        return true;
    } catch (const PXVError&) {
        return false;
    }
}

bool OpenPXVThumb(CImage32& image, const nstring& path, int& width, int& height)
{
    if (!IsValidPXVFile(path)) return false;
    pxvpack::PXVPackerDecode decoder;
    if (!decoder.Open(path)) return false;
    return OpenPXVThumbFromPacker(image, decoder, width, height);
}

} // namespace vesk
