// Tile groups: a rectangle of 128 x 128 tiles of one tile image stored as one packed stream of the page
// store, a 4-byte tile count and one zstd-compressed entry per stored tile.
//
// Group data (after the packed entry's method byte 255; integers little-endian, offsets from the count):
// tile count N (uint32), then N entries, each at an offset that is a multiple of 4: tile column (uint32,
// of the whole image), tile row (uint32), compression (uint32, always 3 and not checked on read), length
// L (int32), one zstd frame of the tile's raw pixels (128 rows of a tile run each), zero bytes to the next
// multiple of 4. Entries follow no order: they are appended as the compression tasks finish. The depth is
// not stored; the reader takes it from the image it decodes into.
//
// Group data comes from untrusted files: every entry header is checked against the data, the image's grid
// and the entries before it (a tile named twice is refused) before the first tile is decoded; a damaged
// group decodes the entries before the damage and reports false.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/layer/tile_save_marks.h"
#include "formats/pagestore/page_pack.h"
#include "formats/pagestore/page_stream.h"
#include "formats/pxvinfo_generated.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"
#include "vesk/runtime/future.h"

namespace pxvimpl {

// One group: its first tile column and row, its width and height in tiles, the estimated stored size of its
// tiles and the number of stored tiles.
struct TGInfo
{
    uint64_t col = 0;
    uint64_t row = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t size = 0;
    int32_t numTile = 0;

    // Sets size to the sum of sizeOf(column, row) over the group's tiles.
    void SetupSize(const std::function<uint64_t(uint64_t, uint64_t)>& sizeOf);
};

// The groups of one image in row order (group row 0 left to right, then row 1, ...). Group (j, i) starts at
// tile (j * groupSize, i * groupSize); groups at the right and bottom edges may be smaller.
struct TGInfoGrid
{
    uint64_t groupSize = 1; // a power of two
    uint64_t tileCols = 0;
    uint64_t tileRows = 0;
    uint64_t groupCols = 0;
    uint64_t groupRows = 0;
    std::vector<TGInfo> infos;

    TGInfoGrid() = default;
    // Sizes and stored-tile counts start at 0.
    TGInfoGrid(uint64_t groupSize, uint64_t tileCols, uint64_t tileRows);

    void SetupSize(const std::function<uint64_t(uint64_t, uint64_t)>& sizeOf);
    // The grid of twice the group size over the same tiles; each group's size is the sum of the (up to)
    // four groups it covers. Stored-tile counts are not carried.
    TGInfoGrid BuildCoarseGrid() const;
};

} // namespace pxvimpl

namespace vesk {

// Page-store switches of the developer dialog, changed only while no save runs.
void NSetTileGroupSizeThreshold(uint64_t bytes); // 0x20000 by default
uint64_t NGetTileGroupSizeThreshold();
void NEnableTileGroupSave(bool on); // off by default: one group per image
bool NIsTileGroupSaveEnabled();
void NEnablePXVFormatBlendMigration(bool on); // off by default; read by the layer loader
bool NIsPXVFormatBlendMigrationEnabled();

// The group size for an image of tileCols x tileRows tiles whose entries took sizeOf(column, row) bytes at
// the last save: the largest power of two whose groups stay under threshold (an image never saved is one
// group).
uint64_t FindTileGroupSize(uint64_t tileCols, uint64_t tileRows,
                           const std::function<uint64_t(uint64_t, uint64_t)>& sizeOf, uint64_t threshold);

// A tile image of any depth: kind 0 1-bit, 1 8-bit, 2 16-bit, 3 32-bit, 4 64-bit. Other kinds are never
// made; every operation refuses them.
struct CImageTileX
{
    uint32_t kind = 5;
    void* image = nullptr;

    CImageTileX() = default;
    explicit CImageTileX(CImageTile1* i) : kind(0), image(i) {}
    explicit CImageTileX(CImageTile8* i) : kind(1), image(i) {}
    explicit CImageTileX(CImageTile16* i) : kind(2), image(i) {}
    explicit CImageTileX(CImageTile32* i) : kind(3), image(i) {}
    explicit CImageTileX(CImageTile64* i) : kind(4), image(i) {}

    bool Valid() const { return kind <= 4 && image != nullptr; }
    // Tiles of the image's grid (0 for an invalid handle or an image without tiles).
    int TileCount() const;
    // One group covering the whole image: its side the smallest power of two not below the larger tile
    // count, with its size (from the marks' saved sizes) and stored tiles. std::runtime_error for an image
    // without tiles.
    pxvimpl::TGInfo GetSingleTGInfo(const CTileSaveMarks* marks = nullptr) const;
    // Counts the stored tiles of the group (present, or uniform with a non-zero value).
    void SetNumTileColord(pxvimpl::TGInfo& info) const;
    // The grid the image is saved with: one group while tile-group saving is off, else groups sized by
    // FindTileGroupSize from the marks' saved sizes (none: all 0); sizes and stored tiles filled in.
    // std::runtime_error for an image without tiles.
    pxvimpl::TGInfoGrid GetTGGrid(const CTileSaveMarks* marks = nullptr) const;
    // Whether any tile of the group changed since the marks were taken (marks not covering the image: yes).
    bool IsNeedSave(const pxvimpl::TGInfo& info, const CTileSaveMarks& marks) const;

private:
    pxvimpl::TGInfoGrid BuildGrid(const CTileSaveMarks* marks, bool split) const;
};

namespace scoped_allocator {

// Compression buffers of one group, twice the raw tile size each, cut from the save's 4 MiB segments and
// reused by the group's tiles. The segments go back to the segment pool with the last holder.
class TileBufferPool
{
public:
    TileBufferPool(SegmentPool& segments, size_t bufferSize);
    ~TileBufferPool();
    TileBufferPool(const TileBufferPool&) = delete;
    TileBufferPool& operator=(const TileBufferPool&) = delete;

    // Null when no segment could be had.
    uint8_t* Take();
    void GiveBack(uint8_t* buffer);
    size_t BufferSize() const { return bufferSize; }

private:
    SegmentPool& segments;
    const size_t bufferSize;
    std::mutex mutex;
    std::vector<uint8_t*> free;
    std::vector<void*> taken;
};

// The buffer size of a kind: 4096, 32768, 65536, 131072 or 262144 bytes; 0 for an unknown kind.
size_t TileBufferSize(uint32_t kind);

} // namespace scoped_allocator

// Writes one group into an open stream, at the writer's end (the group data: count and entries). Every
// write, and the update of marks and bytesWritten, happens under streamLock. True once every stored tile
// was written; false when a tile could not be compressed (its entry is then missing). marks, when given,
// must cover the image; it receives each written tile's edit count and entry size. The writer is closed
// (under streamLock) before the future resolves. The image must not change until then.
Future<bool> EncodeTileGroup(const CImageTileX& image, const pxvimpl::TGInfo& info,
                             std::shared_ptr<pagestream::StreamWriter> writer, std::mutex& streamLock,
                             pxvpack::ZstdEncoder& encoder, scoped_allocator::SegmentPool& segments,
                             std::atomic<uint64_t>& bytesWritten, CTileSaveMarks* marks = nullptr);

// The slots of a grid, one per group in grid order.
using FTGVidxVec = std::vector<pxvpack::SVidx>;

// A fresh slot for every group with stored tiles, -1 for the others; none existing.
FTGVidxVec AllocVidxVec(pxvpack::PXVPackerEncode& packer, const pxvimpl::TGInfoGrid& grid);
// The slots of an image saved again into the store that holds its previous slots: a group keeps its slot
// (existing) while it has stored tiles, gets a fresh one when it had none, and gives its slot up (appended
// to toDelete) when it became empty. When the number of groups changed every old slot is given up and the
// slots come from AllocVidxVec.
FTGVidxVec ReuseVidxVec(pxvpack::PXVPackerEncode& packer, const pxvimpl::TGInfoGrid& grid,
                        const FTGVidxVec& previous, std::vector<int64_t>& toDelete);

// Saves the groups of the grid into their slots on the CPU pool: -1 is skipped, an existing slot whose
// group has no tile needing saving by the marks is kept as it is, every other slot is (re)written as a raw
// packed entry. Streams are opened and written only under the packer's mutex. True once every group was
// written; false for slots not matching the grid or a tile that could not be compressed. The image, the
// packer, the segment pool, the counter and the marks must live until the future resolves.
Future<bool> SaveTileGroupsAsync(const CImageTileX& image, const pxvimpl::TGInfoGrid& grid,
                                 pxvpack::PXVPackerEncode& packer, const FTGVidxVec& vidx,
                                 scoped_allocator::SegmentPool& segments, std::atomic<uint64_t>& bytesWritten,
                                 CTileSaveMarks* marks = nullptr);
// The same for one group and one slot, always rewritten; a slot of -1 does nothing.
Future<bool> SaveSingleTileGroupAsync(const CImageTileX& image, const pxvimpl::TGInfo& info,
                                      pxvpack::SVidx slot, pxvpack::PXVPackerEncode& packer,
                                      scoped_allocator::SegmentPool& segments,
                                      std::atomic<uint64_t>& bytesWritten, CTileSaveMarks* marks = nullptr);

// Reads one group's data (the packed entry's payload, size bytes) into the image. data and the decoder
// must live until the future resolves. Tiles decode in parallel on the CPU pool; each decoded tile that
// is flat collapses to its uniform value, else its fully transparent pixels get zero colour, and marks
// (when given, covering the image) receive its edit count and entry size. progress (may be empty) is
// called on the decoding workers, one call at a time, with tenths of the group that add up to 10. False for
// damaged data (entries before the damage are decoded), a tile outside the image or named twice, or a frame
// that does not decode. decoded (may be empty) is called with each tile's column and row on the worker that
// decoded it, once the tile holds its final pixels. claimed (may be null) carries the tiles that earlier
// groups of the same image named, so that a tile named by two groups is damage too rather than two decodes
// of one tile at once; it is read and added to before the call returns. With executor NExecutor_Inline
// the tiles decode one after another on the calling thread and the future is done on return (for groups
// too small to be worth a worker's wake-up). Once stop (may be null) is set, tiles not yet begun are left
// undecoded and the group yields false; it must live until the future resolves.
Future<bool> DecodeTileGroup(const CImageTileX& image, const uint8_t* data, int64_t size,
                             pxvpack::ZstdDecoder& decoder, std::function<void(int)> progress,
                             CTileSaveMarks* marks = nullptr, std::function<void(int, int)> decoded = {},
                             std::vector<bool>* claimed = nullptr, NExecutorType executor = NExecutor_CPUPool,
                             const std::atomic<bool>* stop = nullptr);

// Test seam: while set, a tile whose probe(column, row) is true fails to compress. Set only while no save
// runs.
void NSetTileEncodeFailProbe(std::function<bool(int, int)> probe);
// Test seam: while set, called with a tile's column and row and the decode's stop flag (may be null) on
// the worker that decodes it, as the decode begins (once the stop flag let it). Set only while no open
// runs.
void NSetTileDecodeProbe(std::function<void(int, int, const std::atomic<bool>*)> probe);

// A future already holding value.
Future<bool> NReadyFuture(bool value);
// True once every future resolved true; one that failed with an exception counts as false. Empties the
// list.
Future<bool> IsAllTrue(std::vector<Future<bool>>& futures);

class CDovidLayer;

// The tile image a layer's pixels are saved from: its own depth for the raster kinds (64-bit kind 4,
// 32-bit 3, 16-bit grey 2, 8-bit grey 1, 1-bit 0), the 32-bit image for every other kind.
CImageTileX LayerXForBinarySave(CDovidLayer& layer);
// Collapses the flat tiles of the layer's saved image (and of its mask) on the CPU pool before a save; the
// layer must stay untouched until the future resolves.
Future<bool> OptimizeLayerTiles(CDovidLayer* layer);
// x, y, width, height of a rectangle as the description's struct.
pxvinfo::Rect NRectToRect(const NRECT& r);

} // namespace vesk
