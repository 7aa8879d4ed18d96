// Blits into 128-pixel tile images split by destination tile, so that worker threads can share them: a
// plain image (a dab's coverage or colour image) onto a tile image, and a tile image onto another whose
// grid lines up with it.
//
// Threads. Every destination tile a blit writes is created, and its count advanced, on the calling thread
// before any worker starts; each worker writes one destination tile and its own copy of the request. The
// source and the request's mask and falloff are only read. The threaded forms give the same pixels as the
// single-thread forms, whichever runs.
#pragma once

#include "vesk/blend/blt_info.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// How a threaded blit runs, and what it did; for tests and measurements.
struct TTileBlitRun
{
    int parallelFrom = -1; // requested rows (plain to tile, default 128) or tiles (tile to tile, default 16)
    bool parallel = false; // out: the work went to the workers
    int jobs = 0;          // out: tiles blended
};

// The (source, destination) pairs of BltRectP2T: THREADED(S, D) also has the worker form, SERIAL(S, D) runs
// on the calling thread only. The declarations below and the definitions are both stamped from it.
#define VESK_FOR_EACH_P2T_PAIR(THREADED, SERIAL)                                                             \
    THREADED(CImage8, CImage16)                                                                              \
    THREADED(CImage8, CImage64)                                                                              \
    THREADED(CImage32, CImage64)                                                                             \
    THREADED(CImage32, CImage16)                                                                             \
    THREADED(CImage8, CImage8)                                                                               \
    THREADED(CImage32, CImage8)                                                                              \
    SERIAL(CImage8, CImage1)                                                                                 \
    SERIAL(CImage32, CImage1)

// The (destination, source) pairs of BltRectTiled, likewise.
#define VESK_FOR_EACH_TILED_PAIR(THREADED, SERIAL)                                                           \
    THREADED(CImage64, CImage16)                                                                             \
    THREADED(CImage32, CImage16)                                                                             \
    THREADED(CImage8, CImage16)                                                                              \
    THREADED(CImage1, CImage16)                                                                              \
    THREADED(CImage16, CImage16)                                                                             \
    THREADED(CImage64, CImage64)                                                                             \
    THREADED(CImage32, CImage64)                                                                             \
    THREADED(CImage8, CImage64)                                                                              \
    THREADED(CImage32, CImage32)                                                                             \
    THREADED(CImage16, CImage8)                                                                              \
    THREADED(CImage64, CImage8)                                                                              \
    THREADED(CImage32, CImage8)                                                                              \
    THREADED(CImage8, CImage8)                                                                               \
    SERIAL(CImage1, CImage8)

// Plain to tile. Source rectangle (sx, sy, w, h) onto the destination at (dx, dy), both clipped; destination
// pixel (dx + i, dy + j) takes source pixel (sx + i, sy + j) through the request's kernel. Every tile the
// clipped rectangle meets is created (filled with its uniform value) before it is blended into; one that
// cannot be created is skipped. Before each row the request's x and y are set to the absolute destination
// position of the row's first pixel, which is where the kernels read the mask and falloff. False when the
// clipped rectangle is empty (nothing created), true otherwise.
//
// BltRectP2T runs on the calling thread and leaves the caller's request at the last row; BltRectP2T_MT
// runs one task per destination tile from 128 requested rows on (shorter requests take BltRectP2T) and
// does not write the caller's request. One-bit destinations have the single-thread form only.
#define VESK_P2T_SERIAL(S, D)                                                                                \
    bool BltRectP2T(CBltInfo<TTileTraits<D>::TPixel>* info, CImageTile<D, 128>& dst, int dx, int dy,         \
                    const S& src, int sx, int sy, int w, int h);
#define VESK_P2T_THREADED(S, D)                                                                              \
    VESK_P2T_SERIAL(S, D)                                                                                    \
    bool BltRectP2T_MT(const CBltInfo<TTileTraits<D>::TPixel>* info, CImageTile<D, 128>& dst, int dx,        \
                       int dy, const S& src, int sx, int sy, int w, int h, TTileBlitRun* run = nullptr);
VESK_FOR_EACH_P2T_PAIR(VESK_P2T_THREADED, VESK_P2T_SERIAL)
#undef VESK_P2T_THREADED
#undef VESK_P2T_SERIAL

// The task entry of one destination tile of BltRectP2T_MT.
template <class TSrc, class TDst> class CBltRectP2TThread
{
public:
    static void Func(void* task);
};

// Tile to tile. The source pixels inside rect (source coordinates) onto the destination, source (x, y)
// landing on destination (x + dx, y + dy). Always true (an empty rectangle blends nothing); missing images
// or request give false. Tiles are visited rows first, left to right. Offsets that are whole tiles blend
// source tiles straight onto destination tiles; any other offset gathers each destination row from the
// (up to two) source tiles under it first, with the same kernels, skips and counts, so that a layer placed
// off the tile grid takes the same pixels.
//
// Before each row the request's x and y are set to the source position of the row's first pixel. A
// wholly covered tile whose source is absent and 0 is passed over when the kernel the request names is
// served by the pair and leaves the destination alone over an empty source (SkipableOp); a pair's
// fallback kernel always runs. A destination tile outside the destination's grid is skipped.
//
// BltRectTiled takes the tiles to the workers, one task per tile, when the rectangle meets 16 tiles or
// more, and there keeps an absent destination tile absent when its result is uniform (source tile absent,
// tile wholly covered, no mask and no falloff), storing the blended value once (at an offset off the tile
// grid every destination tile reached is allocated, as a row of it may come from two source tiles).
// BltRectTiledSerial blends
// every tile on the calling thread with the caller's request, allocating each destination tile it
// reaches; BltRectTiledSequential is the same function.
#define VESK_TILED_SERIAL(D, S)                                                                              \
    bool BltRectTiledSerial(CBltInfo<TTileTraits<D>::TPixel>* info, CImageTile<D, 128>* dst, int dx, int dy, \
                            const CImageTile<S, 128>* src, const NRECT& rect);                               \
    inline bool BltRectTiledSequential(CBltInfo<TTileTraits<D>::TPixel>* info, CImageTile<D, 128>* dst,      \
                                       int dx, int dy, const CImageTile<S, 128>* src, const NRECT& rect)     \
    {                                                                                                        \
        return BltRectTiledSerial(info, dst, dx, dy, src, rect);                                             \
    }
#define VESK_TILED_THREADED(D, S)                                                                            \
    VESK_TILED_SERIAL(D, S)                                                                                  \
    bool BltRectTiled(const CBltInfo<TTileTraits<D>::TPixel>* info, CImageTile<D, 128>* dst, int dx, int dy, \
                      const CImageTile<S, 128>* src, const NRECT& rect, TTileBlitRun* run = nullptr);
VESK_FOR_EACH_TILED_PAIR(VESK_TILED_THREADED, VESK_TILED_SERIAL)
#undef VESK_TILED_THREADED
#undef VESK_TILED_SERIAL

// The task entry of one destination tile of BltRectTiled.
template <class TSrcTile, class TDstTile> class CBltRectTiledThread
{
public:
    static void Func(void* task);
};

} // namespace vesk
