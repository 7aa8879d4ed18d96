/*
 * Gives the tile image its blits, each a thin call into NBltRows that picks the loop mode and the
 * two sides, and instantiates them for a fixed set of image types. The request-first forms run in
 * Request mode and write the row position and dirty rectangle into the caller's request; the
 * member form only reads it. Clipping, row skipping and locking all happen in the row loop.
 */
#include "vesk/image/tile_blit.h"

namespace vesk {

template <class T, int K>
template <class TSrc>
bool CImageTile<T, K>::Blt(CBltInfo<P>* info, CImageTile* dst, int dx, int dy, const CImageTile<TSrc>* src,
                           int sx, int sy, int w, int h)
{
    return NBltRows<TBltLoop::Request>(info, dst, dx, dy, src, sx, sy, w, h);
}

template <class T, int K>
bool CImageTile<T, K>::Blt(const CBltInfo<P>* info, int dx, int dy, const CImageTile* src, int sx, int sy,
                           int w, int h)
{
    return NBltRows<TBltLoop::Member>(info, this, dx, dy, src, sx, sy, w, h);
}

template <class T, int K>
bool CImageTile<T, K>::Blt(CBltInfo<P>* info, CImageTile* dst, int dx, int dy, const T* src, int sx, int sy,
                           int w, int h)
{
    return NBltRows<TBltLoop::Request>(info, dst, dx, dy, src, sx, sy, w, h);
}

template <class T, int K>
bool CImageTile<T, K>::Blt(CBltInfo<TBpp32>* info, CImage32* dst, int dx, int dy, const CImageTile* src,
                           int sx, int sy, int w, int h) requires(kTileImageDepth<T> == 32)
{
    // The plain destination's rows are its own memory, so there is no write-back and no
    // destination tile to allocate.
    return NBltRows<TBltLoop::Request>(info, dst, dx, dy, src, sx, sy, w, h);
}

// The request-first pairs: destination, source.
#define VESK_TILE_BLT_PAIR(TD, TS)                                                                           \
    template bool CImageTile<TD>::Blt<TS>(CBltInfo<CImageTile<TD>::P>*, CImageTile<TD>*, int, int,           \
                                          const CImageTile<TS>*, int, int, int, int);

// The template bodies live in this source file, so a pair used elsewhere needs its entry here to
// link.
VESK_TILE_BLT_PAIR(CImage64, CImage8)
VESK_TILE_BLT_PAIR(CImage64, CImage16)
VESK_TILE_BLT_PAIR(CImage64, CImage64)
VESK_TILE_BLT_PAIR(CImage64, CImage32)
VESK_TILE_BLT_PAIR(CImage32, CImage8)
VESK_TILE_BLT_PAIR(CImage32, CImage32)
VESK_TILE_BLT_PAIR(CImage32, CImage64)
VESK_TILE_BLT_PAIR(CImage32, CImage16)
VESK_TILE_BLT_PAIR(CImage32, CImage1)
VESK_TILE_BLT_PAIR(CImage16, CImage8)
VESK_TILE_BLT_PAIR(CImage16, CImage16)
VESK_TILE_BLT_PAIR(CImage8, CImage8)
VESK_TILE_BLT_PAIR(CImage8, CImage16)
VESK_TILE_BLT_PAIR(CImage8, CImage32)
VESK_TILE_BLT_PAIR(CImage1, CImage8)
VESK_TILE_BLT_PAIR(CImage1, CImage16)
VESK_TILE_BLT_PAIR(CImage1, CImage1)
VESK_TILE_BLT_PAIR(CImage1, CImage32)
#undef VESK_TILE_BLT_PAIR

// The member (same depth) and flat-source forms of every depth.
#define VESK_TILE_BLT_DEPTH(T)                                                                               \
    template bool CImageTile<T>::Blt(const CBltInfo<CImageTile<T>::P>*, int, int, const CImageTile<T>*, int, \
                                     int, int, int);                                                         \
    template bool CImageTile<T>::Blt(CBltInfo<CImageTile<T>::P>*, CImageTile<T>*, int, int, const T*, int,   \
                                     int, int, int);

VESK_TILE_BLT_DEPTH(CImage1)
VESK_TILE_BLT_DEPTH(CImage8)
VESK_TILE_BLT_DEPTH(CImage16)
VESK_TILE_BLT_DEPTH(CImage32)
VESK_TILE_BLT_DEPTH(CImage64)
#undef VESK_TILE_BLT_DEPTH

template bool CImageTile<CImage32>::Blt(CBltInfo<TBpp32>*, CImage32*, int, int, const CImageTile<CImage32>*,
                                        int, int, int, int);

} // namespace vesk
