/*
 * Turns brush tips, textures and images into the byte form the log keeps as assets, and back. The
 * bytes start with three little-endian words, tag, width and height, and the pixels follow in rows
 * without padding; 32-bit pixels have red and blue swapped on the way. An encoder checks the
 * image, sizes the output and then copies rows under a pixel lock. A decoder checks the header and
 * the exact length before it resizes the image. The tip and texture encoders may split their rows
 * into parallel parts, while the other conversions run on the calling thread.
 */
#include "formats/oplog/oplog_asset.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "engine/unified/material.h"
#include "formats/oplog/oplog.h"
#include "vesk/core/byte_order.h"
#include "vesk/image/image.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/runtime/executor.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

// Writes 12 bytes at p, for which the caller must have made room.
void PutHeader(uint8_t* p, uint32_t tag, int w, int h)
{
    NPutLE32(p, tag);
    NPutLE32(p + 4, uint32_t(w));
    NPutLE32(p + 8, uint32_t(h));
}

// SwapRB picks bytes by shifts, which reach bytes 0 and 2 in memory only when the low byte comes
// first.
static_assert(std::endian::native == std::endian::little, "pixels are swapped as little-endian words");

// Blue-green-red-alpha to red-green-blue-alpha (the same swap both ways): bytes 0 and 2 of each word trade
// places. Whole words keep the loop vectorisable.
inline uint32_t SwapRB(uint32_t w)
{
    // For example 0xFF102030 becomes 0xFF302010: alpha and green stay, 0x10 and 0x30 trade places.
    return (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16);
}

// The two ranges must not overlap, as __restrict promises. The copies through memcpy allow any
// alignment of either pointer.
void SwapRows(uint8_t* __restrict dst, const void* __restrict src, int n)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (int i = 0; i < n; ++i) {
        uint32_t w;
        std::memcpy(&w, s + size_t(i) * 4, 4);
        w = SwapRB(w);
        std::memcpy(dst + size_t(i) * 4, &w, 4);
    }
}

// The colour is swapped once and then repeated, giving the same bytes as SwapRows would for n
// pixels of it.
void FillWord(uint8_t* dst, TBpp32 c, int n)
{
    const uint32_t w = SwapRB(c.Word());
    for (int i = 0; i < n; ++i)
        std::memcpy(dst + size_t(i) * 4, &w, 4);
}

// The header's dimensions when bytes has the tag and exactly the size they call for; false otherwise.
bool ReadHeader(const std::vector<uint8_t>& bytes, uint32_t tag, uint64_t bytesPerPixel, int& w, int& h)
{
    // The length is tested first, so that the three words are read within the array.
    if (bytes.size() < kTimelapseAssetHeaderBytes || NGetLE32(bytes.data()) != tag) return false;
    const uint32_t uw = NGetLE32(bytes.data() + 4);
    const uint32_t uh = NGetLE32(bytes.data() + 8);
    if (uw == 0 || uh == 0) return false;
    // Images are sized by int: larger sides cannot be made anyway. 2^31 x 2^31 x 4 fits in 64 bits.
    if (uw > uint32_t(INT32_MAX) || uh > uint32_t(INT32_MAX)) return false;
    const uint64_t pixels = uint64_t(uw) * uint64_t(uh);
    // Dividing the limit instead of multiplying the count keeps the test itself from overflowing.
    if (pixels > (UINT64_MAX - kTimelapseAssetHeaderBytes) / bytesPerPixel) return false;
    // Both shorter and longer input is refused: 2 x 3 pixels of 4 bytes need exactly 24 bytes
    // after the header. The caller's w and h are set only after this.
    if (bytes.size() != kTimelapseAssetHeaderBytes + pixels * bytesPerPixel) return false;
    w = int(uw);
    h = int(uh);
    return true;
}

// Clearing here is what lets the encoders return false with out empty, even if it held an earlier
// result.
bool Fail(std::vector<uint8_t>& out)
{
    out.clear();
    return false;
}

// Sizes out to the header and w x h pixels of the given width, and writes the header; false, with out
// empty, when memory is refused. The encoders then write every pixel byte, so an array that already has
// the size (an encoder run again into the same array) is not cleared first.
bool SizeOutput(std::vector<uint8_t>& out, uint32_t tag, int w, int h, size_t bytesPerPixel)
{
    // Each side is widened before the product, which could exceed an int.
    const size_t total = kTimelapseAssetHeaderBytes + size_t(w) * size_t(h) * bytesPerPixel;
    if (out.size() != total) {
        try {
            // Emptied before it grows, so that old bytes are not copied into the new block.
            out.clear();
            out.resize(total);
        } catch (const std::bad_alloc&) {
            return Fail(out);
        }
    }
    PutHeader(out.data(), tag, w, h);
    return true;
}

} // namespace

// Splits the rows into d adjoining parts that cover each row once: 10 rows in 4 parts give 0-2,
// 2-5, 5-7 and 7-10, ends excluded. Parts may run at the same time, so rows must write nothing
// that another part touches.
void ParallelForRows(int height, const std::function<void(int begin, int end)>& rows)
{
    if (height <= 0) return;
    const unsigned d = unsigned(NProperThread(height));
    const unsigned uh = unsigned(height);
    NCPUPoolForEach(d, int(d),
                    [&](size_t k) { rows(int(uint64_t(k) * uh / d), int(uint64_t(k + 1) * uh / d)); });
}

// Short images, and those for which a single thread is proposed, are done in one call on the
// calling thread. A height of 0 or less makes no call.
void NTimelapseConvertRows(int height, const std::function<void(int begin, int end)>& rows)
{
    if (height >= kTimelapseParallelMinRows && NProperThread(height) >= 2)
        ParallelForRows(height, rows);
    else if (height > 0)
        rows(0, height);
}

bool CTimelapseOpLog::EncodeTipImageToBinary(const CStrokeMaterial* material, std::vector<uint8_t>& out)
{
    if (!material) return Fail(out);
    const CImage32& image = material->image;
    const int w = image.Width(), h = image.Height();
    if (w <= 0 || h <= 0) return Fail(out);
    if (!SizeOutput(out, kTimelapseTipTag, w, h, 4)) return false;
    // Held until the function returns, so the row addresses stay usable for all parts of the
    // conversion.
    CImageLockPixelGuard<const CImage32> guard(&image);
    uint8_t* dst = out.data() + kTimelapseAssetHeaderBytes;
    NTimelapseConvertRows(h, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // The source address is asked for on every row, because the image's rows may be spaced
            // wider than the packed output rows.
            SwapRows(dst + size_t(y) * size_t(w) * 4, image.PixelAddressNC(0, y), w);
        }
    });
    return true;
}

bool CTimelapseOpLog::EncodeTextureImageToBinary(const CImage8* image, std::vector<uint8_t>& out)
{
    if (!image) return Fail(out);
    const int w = image->Width(), h = image->Height();
    if (w <= 0 || h <= 0) return Fail(out);
    if (!SizeOutput(out, kTimelapseTextureTag, w, h, 1)) return false;
    CImageLockPixelGuard<const CImage8> guard(image);
    uint8_t* dst = out.data() + kTimelapseAssetHeaderBytes;
    NTimelapseConvertRows(h, [&](int begin, int end) {
        // One byte per pixel, so rows are copied as they are, without a swap.
        for (int y = begin; y < end; ++y)
            std::memcpy(dst + size_t(y) * size_t(w), image->PixelAddress(0, y), size_t(w));
    });
    return true;
}

bool CTimelapseOpLog::EncodeAssetImage32ToBinary(const CImage32* image, std::vector<uint8_t>& out)
{
    if (!image) return Fail(out);
    const int w = image->Width(), h = image->Height();
    if (w <= 0 || h <= 0) return Fail(out);
    if (!SizeOutput(out, kTimelapseImageTag, w, h, 4)) return false;
    CImageLockPixelGuard<const CImage32> guard(image);
    uint8_t* dst = out.data() + kTimelapseAssetHeaderBytes;
    for (int y = 0; y < h; ++y)
        SwapRows(dst + size_t(y) * size_t(w) * 4, image->PixelAddressNC(0, y), w);
    return true;
}

// Writes the same tag and layout as EncodeAssetImage32ToBinary, so DecodeAssetImage32ToBinary
// reads the result of either.
bool CTimelapseOpLog::EncodeAssetImageTile32ToBinary(const CImageTile<CImage32, 128>& image,
                                                     std::vector<uint8_t>& out)
{
    const int w = image.width, h = image.height;
    if (w <= 0 || h <= 0) return Fail(out);
    if (!SizeOutput(out, kTimelapseImageTag, w, h, 4)) return false;
    CPixelLock<CImageTile<CImage32, 128>> lock(&image);
    constexpr int kT = 128;
    for (int r = 0; r * kT < h; ++r) {
        const int y0 = r * kT, y1 = std::min(h, y0 + kT);
        for (int c = 0; c * kT < w; ++c) {
            // Tiles at the right and bottom edges are cut to the image: a width of 300 gives
            // columns 0-128, 128-256 and 256-300.
            const int x0 = c * kT, x1 = std::min(w, x0 + kT);
            TBpp32 uniform;
            // A null tile has no pixels of its own; its whole area is then filled with the colour
            // returned in uniform.
            const CImage32* tile = image.GetTile(c, r, &uniform);
            for (int y = y0; y < y1; ++y) {
                // The offset is that of the pixel in the whole image, so successive rows of one
                // tile land w * 4 bytes apart.
                uint8_t* dst = out.data() + kTimelapseAssetHeaderBytes + (size_t(y) * size_t(w) + x0) * 4;
                if (tile)
                    SwapRows(dst, tile->PixelAddressNC(0, y - y0), x1 - x0);
                else
                    FillWord(dst, uniform, x1 - x0);
            }
        }
    }
    return true;
}

namespace {

bool Decode32(const std::vector<uint8_t>& bytes, uint32_t tag, CImage32& image)
{
    int w = 0, h = 0;
    if (!ReadHeader(bytes, tag, 4, w, h)) return false;
    // Resizing comes after the header check, so that bytes that do not match leave the image as it
    // was.
    if (!image.Resize(w, h)) return false;
    CImageLockPixelGuard<CImage32> guard(&image);
    const uint8_t* src = bytes.data() + kTimelapseAssetHeaderBytes;
    // The swap undoes itself, so the encoders' row function serves here too, with source and
    // destination exchanged.
    for (int y = 0; y < h; ++y)
        SwapRows(reinterpret_cast<uint8_t*>(image.PixelAddressNC(0, y)), src + size_t(y) * size_t(w) * 4, w);
    return true;
}

} // namespace

// Tips and images share one layout and differ by tag alone, so an image's bytes are refused here.
bool CTimelapseOpLog::DecodeBinaryToTipImage(const std::vector<uint8_t>& bytes, CImage32& image)
{
    return Decode32(bytes, kTimelapseTipTag, image);
}

// Reads the bytes into the image, the reverse of the two image encoders.
bool CTimelapseOpLog::DecodeAssetImage32ToBinary(const std::vector<uint8_t>& bytes, CImage32& image)
{
    return Decode32(bytes, kTimelapseImageTag, image);
}

bool CTimelapseOpLog::DecodeBinaryToTextureImage(const std::vector<uint8_t>& bytes, CImage8& image)
{
    int w = 0, h = 0;
    if (!ReadHeader(bytes, kTimelapseTextureTag, 1, w, h)) return false;
    if (!image.Resize(w, h)) return false;
    CImageLockPixelGuard<CImage8> guard(&image);
    const uint8_t* src = bytes.data() + kTimelapseAssetHeaderBytes;
    for (int y = 0; y < h; ++y)
        std::memcpy(image.PixelAddress(0, y), src + size_t(y) * size_t(w), size_t(w));
    return true;
}

} // namespace vesk
