/*
 * Manages the pixel memory of the plain images and runs their clipped row loops. An image is
 * either on its inline pixel without a handle, on a block with a handle, or freed with both
 * pointers null. ReleaseBlock and AllocateBlock move it between these states, and a release must
 * come first because the block's byte count is worked out from the current width and height.
 * BltRows and FillRows clip before they lock, then look at the pixel pointer. The instantiations
 * at the end decide which pixel types other source files can link against.
 */
#include "vesk/image/image_plain.h"

#include <new>

#include "vesk/blend/blt_info.h"
#include "vesk/core/assert.h"
#include "vesk/image/clip.h"

namespace vesk {

template <class T, int kBits> void CImagePlain<T, kBits>::LockPixel() const
{
    // An image on its inline store has no handle, so its pointer is left alone.
    if (handle && NIsImageHandleEnabled()) pixels = reinterpret_cast<T*>(handle->Lock());
}

template <class T, int kBits> void CImagePlain<T, kBits>::UnlockPixel() const
{
    // pixels is not reset here: an inner unlock would otherwise take the address away from a lock
    // period still open around it.
    if (handle && NIsImageHandleEnabled()) handle->Unlock();
}

template <class T, int kBits> void CImagePlain<T, kBits>::ReleaseBlock()
{
    if (handle) NImageHFree(handle, BlockBytes(width, height));
    handle = nullptr;
    // The inline store is not a block; an image that only ever lived there keeps it.
    if (pixels != &inlineStore) pixels = nullptr;
}

template <class T, int kBits> bool CImagePlain<T, kBits>::AllocateBlock(int w, int h)
{
    return AllocateBlock(w, h, nullptr);
}

template <class T, int kBits> bool CImagePlain<T, kBits>::AllocateFresh(int w, int h, bool& zeroed)
{
    // Set first, so that a failed precondition and a kept inline pixel, which returns early, both
    // report false.
    zeroed = false;
    VESK_ASSERT(handle == nullptr && (pixels == &inlineStore || pixels == nullptr), return false);
    return AllocateBlock(w, h, &zeroed);
}

template <class T, int kBits> bool CImagePlain<T, kBits>::AllocateBlock(int w, int h, bool* zeroed)
{
    VESK_ASSERT(handle == nullptr, return false);
    constexpr double bytesPerPixel = kBits / 8.0;
    // Runs before the 1 x 1 test, so a 0 x 0 request can also stay on the inline store.
    ForceWidthHeight(w, h);
    if (pixels == &inlineStore && w == 1 && h == 1) {
        SetWidthHeight(1, 1, bytesPerPixel);
        return true;
    }
    // Counted in 64 bits: 40000 x 30000 pixels of 16 bits need 2400000000 bytes, beyond int. A
    // one-bit image of 10 x 3 takes 2 bytes a row, 6 in all.
    const size_t bytes = BlockBytes(w, h);
    NMemHandle* block = nullptr;
    // A block cleared in advance is raw memory: only where raw memory is what the image holds.
    if (zeroed && !NIsImageHandleEnabled()) {
        block = static_cast<NMemHandle*>(NImageTakeZeroed(bytes));
        *zeroed = block != nullptr;
    }
    if (!block) {
        try {
            // A thrown refusal becomes a null block, so every kind of failure ends in the same
            // fallback below.
            block = NImageHMalloc(bytes);
        } catch (const std::bad_alloc&) {
            block = nullptr;
        }
    }
    // With pageable memory off, the handle pointer is itself the address of the pixels.
    T* address = reinterpret_cast<T*>(block);
    if (block && NIsImageHandleEnabled()) {
        // A real handle: its memory is reachable only while locked, so no address is kept until the first
        // lock. One whose memory could not be obtained maps to null, which is a refused allocation too.
        const bool mapped = block->Lock() != nullptr;
        block->Unlock();
        address = nullptr;
        if (!mapped) {
            NImageHFree(block, bytes);
            block = nullptr;
        }
    }
    if (!block) {
        handle = nullptr;
        inlineStore = T{};
        pixels = &inlineStore;
        // The size must shrink along with the memory, or Row would step past the single inline
        // pixel.
        SetWidthHeight(1, 1, bytesPerPixel);
        return false;
    }
    handle = block;
    pixels = address;
    SetWidthHeight(w, h, bytesPerPixel);
    return true;
}

template <class T, int kBits>
template <class TInfo>
bool CImagePlain<T, kBits>::BltRows(const TInfo* info, int dx, int dy, const CImagePlain* src, int sx, int sy,
                                    int w, int h)
{
    if (!info || !src) return false;
    TClipBltInfo r;
    SetClipBltInfo(&r, sx, sy, w, h, dx, dy);
    const TClipSize srcSize{src->width, src->height};
    const TClipSize dstSize{width, height};
    if (!ClipBltInfo(&srcSize, &dstSize, &r)) return false;
    // Tested after clipping, so only pixels really touched count. In a 100 x 100 image, moving 60
    // columns from x = 0 to x = 50 is clipped to 50 columns and allowed, though the unclipped
    // rectangles overlap.
    if (src == this) {
        const NRECT a(r.srcX, r.srcY, r.width, r.height);
        const NRECT b(r.dstX, r.dstY, r.width, r.height);
        if (!NRECT::And(&a, &b).IsNull()) return false;
    }
    const auto kernel = GetBltFunc(info, static_cast<const T*>(nullptr));
    TLock lockDst(this);
    TLock lockSrc(src);
    // Checked only under the locks, since with pageable memory the lock is what sets the pointer.
    if (!pixels || !src->pixels) return false;
    // The x positions are passed apart from the row pointers because an element of a one-bit row
    // holds eight pixels.
    for (int i = 0; i < r.height; ++i)
        vesk::Blt(info, kernel, src->Row(r.srcY + i), r.srcX, Row(r.dstY + i), r.dstX, r.width);
    return true;
}

template <class T, int kBits>
template <class TInfo>
bool CImagePlain<T, kBits>::FillRows(const TInfo* info, int x, int y, int w, int h)
{
    if (!info) return false;
    const TClipSize size{width, height};
    TClipFillInfo f{x, y, w, h};
    if (!ClipFillInfo(&size, &f)) return false;
    TLock lock(this);
    if (!pixels) return false;
    for (int i = 0; i < f.height; ++i)
        vesk::Fill(info, Row(f.y + i), f.x, f.width);
    return true;
}

template <class T, int kBits> bool CImagePlain<T, kBits>::AllEqual(const T* p, int64_t n, T v)
{
    // Blocks of 64 without an early exit inside, so the inner loop vectorises.
    constexpr int64_t kBlock = 64;
    // For n = 150 two blocks cover 128 elements and the tail loop the other 22; n = 0 yields true.
    int64_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        bool differs = false;
        for (int64_t k = 0; k < kBlock; ++k)
            differs |= !(p[i + k] == v);
        if (differs) return false;
    }
    for (; i < n; ++i)
        if (!(p[i] == v)) return false;
    return true;
}

template class CImagePlain<TBpp1, 1>;
template class CImagePlain<TBpp8, 8>;
template class CImagePlain<TBpp16, 16>;
template class CImagePlain<TBpp64, 64>;

// Instantiating the class does not instantiate its member templates, so each request type is
// listed by itself. FillRows has no one-bit entry below.
template bool CImagePlain<TBpp1, 1>::BltRows(const CBltInfo<TBpp1>*, int, int, const CImagePlain*, int, int,
                                             int, int);
template bool CImagePlain<TBpp8, 8>::BltRows(const CBltInfo<TBpp8>*, int, int, const CImagePlain*, int, int,
                                             int, int);
template bool CImagePlain<TBpp16, 16>::BltRows(const CBltInfo<TBpp16>*, int, int, const CImagePlain*, int,
                                               int, int, int);
template bool CImagePlain<TBpp64, 64>::BltRows(const CBltInfo<TBpp64>*, int, int, const CImagePlain*, int,
                                               int, int, int);
template bool CImagePlain<TBpp8, 8>::FillRows(const CBltInfo<TBpp8>*, int, int, int, int);
template bool CImagePlain<TBpp16, 16>::FillRows(const CBltInfo<TBpp16>*, int, int, int, int);
template bool CImagePlain<TBpp64, 64>::FillRows(const CBltInfo<TBpp64>*, int, int, int, int);

} // namespace vesk
