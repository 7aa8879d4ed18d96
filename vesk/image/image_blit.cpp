/*
 * Turns every Blt overload into one NBltRows call, so no row loop is written here. PlainBlt serves
 * the plain sources, including those drawn onto tile images; TileBlt serves the tile sources and
 * adds a CMaskCut functor when there are masks to apply. That functor receives a staged source row
 * and cuts it run by run, with the CutPixel overload of the row's pixel type doing the arithmetic.
 * Macros stamp out the public functions from the two templates, and the whole-image copy at the
 * end builds its own request.
 */
#include "vesk/image/image_blit.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "vesk/image/tile_blit.h"

namespace vesk {

namespace {

// Removes the mask amount m (0 to 65535) from pixel x of a staged source row.
inline void CutPixel(TBpp8* row, int x, uint32_t m)
{
    // Only the mask's high byte counts at this depth: m below 256 changes nothing and 65535 gives
    // 255, which removes all of v. For v = 200 and m = 32768 the factor is 128, 25600 / 255 gives
    // 100, and 100 remains.
    const uint32_t v = row[x];
    row[x] = TBpp8(v - div255(v * (m >> 8)));
}
inline void CutPixel(TBpp32* row, int x, uint32_t m)
{
    const uint32_t v = row[x].a;
    row[x].a = uint8_t(v - div255(v * (m >> 8)));
}
inline void CutPixel(TBpp16* row, int x, uint32_t m)
{
    // All 16 mask bits count here, so m = 1 already lowers 65535 to 65534. The product can reach
    // 4294836225, just under the 32-bit limit, hence the 64-bit operands.
    const uint64_t v = row[x];
    row[x] = TBpp16(v - div65535_64(v * m));
}
inline void CutPixel(TBpp64* row, int x, uint32_t m)
{
    const uint64_t v = row[x].a;
    row[x].a = uint16_t(v - div65535_64(v * m));
}
inline void CutPixel(TBpp1* row, int x, uint32_t m)
{
    // Bits are numbered from the low end of each byte: x = 10 clears bit 2 of byte 1.
    if (m & 0x8000u) reinterpret_cast<uint8_t*>(row)[x >> 3] &= uint8_t(~(1u << (x & 7)));
}

// Cuts the staged source pixels [a, a + len) of source row sy by every mask of the list, in order.
template <class S> class CMaskCut
{
public:
    explicit CMaskCut(const std::vector<TBltRectMask>* masks) : masks(masks) {}

    // row is indexed by source x, not from the start of the run: the first staged pixel is row[a].
    void operator()(S* row, int a, int sy, int len) const
    {
        if (!masks) return;
        // Cuts compound, each working on what the previous one left: two masks of 32768 take an
        // 8-bit 200 to 100, then to 50.
        for (const TBltRectMask& e : *masks)
            if (e.image) Cut(e, row, a, sy, len);
    }

private:
    static void Cut(const TBltRectMask& e, S* row, int a, int sy, int len)
    {
        using TMask = CImageTile<CImage16, 128>;
        constexpr int K = TMask::kTile;
        const TMask& mask = *e.image;
        // 64-bit positions: offsets may be anywhere in the int range.
        const int64_t my = int64_t(sy) + e.ofsY;
        if (my < 0 || my >= mask.height) return;
        // Limits the run to columns the mask has, which also keeps mx from going negative in the
        // division below. With a = 100, len = 200, ofsX = -150 and a mask 100 wide, x runs from
        // 150 to 249 and mx from 0 to 99. Without overlap x0 is not below x1 and the loop is
        // skipped.
        const int64_t x0 = std::max<int64_t>(a, -int64_t(e.ofsX));
        const int64_t x1 = std::min<int64_t>(int64_t(a) + len, int64_t(mask.width) - e.ofsX);
        const int r = int(my / K);
        const int ty = int(my % K);
        for (int64_t x = x0; x < x1;) {
            const int64_t mx = x + e.ofsX;
            const int tx = int(mx % K);
            // Stops at the mask tile's right edge: at tx = 120 at most 8 pixels are cut before the
            // next tile is looked up.
            const int n = int(std::min<int64_t>(K - tx, x1 - x));
            TBpp16 u = 0;
            // Where GetTile returns no tile, the single value u stands for the whole run.
            if (const CImage16* t = mask.GetTile(int(mx / K), r, &u)) {
                CImageLockPixelGuard<const CImage16> lock(t);
                const TBpp16* m = reinterpret_cast<const TBpp16*>(tile_detail::TileRow(t, ty)) + tx;
                for (int k = 0; k < n; ++k)
                    if (m[k] != 0) CutPixel(row, int(x) + k, m[k]);
            } else if (u != 0) {
                for (int k = 0; k < n; ++k)
                    CutPixel(row, int(x) + k, u);
            }
            x += n;
        }
    }

    const std::vector<TBltRectMask>* masks;
};

template <class TInfo, class TDst, class TSrc>
bool PlainBlt(TInfo* info, TDst* dst, int dstX, int dstY, const TSrc* src, int srcX, int srcY, int width,
              int height)
{
    return NBltRows<TBltLoop::Request>(info, dst, dstX, dstY, src, srcX, srcY, width, height);
}

template <class TInfo, class TDst, class TFlat>
bool TileBlt(TInfo* info, TDst* dst, int dstX, int dstY, const CImageTile<TFlat>* src, int srcX, int srcY,
             int width, int height, const std::vector<TBltRectMask>* masks)
{
    using S = typename CImageTile<TFlat>::P;
    // Without masks the loop gets no functor at all, so rows carry no extra step.
    if (!masks || masks->empty())
        return NBltRows<TBltLoop::Request>(info, dst, dstX, dstY, src, srcX, srcY, width, height);
    return NBltRows<TBltLoop::Request>(info, dst, dstX, dstY, src, srcX, srcY, width, height,
                                       CMaskCut<S>(masks));
}

} // namespace

// The forwarders of the source and destination pairs that image_blit.h declares.
#define VESK_IMAGE_BLT_PLAIN(PD, TD, TS)                                                                     \
    bool Blt(CBltInfo<PD>* info, TD* dst, int dstX, int dstY, const TS* src, int srcX, int srcY, int width,  \
             int height)                                                                                     \
    {                                                                                                        \
        return PlainBlt(info, dst, dstX, dstY, src, srcX, srcY, width, height);                              \
    }
// The request's pixel type follows the destination's depth, whatever the source's.
VESK_IMAGE_BLT_PLAIN(TBpp32, CImage32, CImage64)
VESK_IMAGE_BLT_PLAIN(TBpp32, CImage32, CImage8)
VESK_IMAGE_BLT_PLAIN(TBpp32, CImage32, CImage16)
VESK_IMAGE_BLT_PLAIN(TBpp8, CImage8, CImage32)
VESK_IMAGE_BLT_PLAIN(TBpp32, CImage32, CImage32)
VESK_IMAGE_BLT_PLAIN(TBpp64, CImage64, CImage64)
VESK_IMAGE_BLT_PLAIN(TBpp64, CImageTile64, CImage64)
VESK_IMAGE_BLT_PLAIN(TBpp8, CImageTile8, CImage32)
#undef VESK_IMAGE_BLT_PLAIN

#define VESK_IMAGE_BLT_TILE(PD, ID, IS)                                                                      \
    bool Blt(CBltInfo<PD>* info, ID* dst, int dstX, int dstY, const CImageTile<IS>* src, int srcX, int srcY, \
             int width, int height, const std::vector<TBltRectMask>* masks)                                  \
    {                                                                                                        \
        return TileBlt(info, dst, dstX, dstY, src, srcX, srcY, width, height, masks);                        \
    }
#define VESK_IMAGE_BLT_TILE_ONTO32(n, P, I) VESK_IMAGE_BLT_TILE(TBpp32, CImage32, I)
#define VESK_IMAGE_BLT_TILE_ONTO64(n, P, I) VESK_IMAGE_BLT_TILE(TBpp64, CImage64, I)
VESK_FOR_EACH_DEPTH(VESK_IMAGE_BLT_TILE_ONTO32)
VESK_FOR_EACH_DEPTH(VESK_IMAGE_BLT_TILE_ONTO64)
VESK_IMAGE_BLT_TILE(TBpp8, CImage8, CImage8)
#undef VESK_IMAGE_BLT_TILE_ONTO64
#undef VESK_IMAGE_BLT_TILE_ONTO32
#undef VESK_IMAGE_BLT_TILE

bool Blt(CImageTile64* dst, const CImage64* src)
{
    if (!dst || !src || !dst->Resize(src->Width(), src->Height())) return false;
    // An empty image counts as copied; the row loop would report false because nothing overlaps.
    if (dst->width == 0 || dst->height == 0) return true;
    // Or onto the emptied (all-zero) rows is an exact copy; the write-back leaves all-zero runs absent.
    CBltInfo<TBpp64> info(kBltOr);
    return NBltRows<TBltLoop::Request>(&info, dst, 0, 0, src, 0, 0, dst->width, dst->height);
}

} // namespace vesk
