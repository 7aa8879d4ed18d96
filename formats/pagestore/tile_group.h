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

#include "formats/pagestore/page_pack.h"
#include "formats/pagestore/page_stream.h"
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
};

} // namespace pxvimpl

namespace vesk {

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
    // One group covering the whole image: its side the smallest power of two not below the larger tile
    // count, with its stored tiles counted. std::runtime_error for an image without tiles.
    pxvimpl::TGInfo GetSingleTGInfo() const;
    // Counts the stored tiles of the group (present, or uniform with a non-zero value).
    void SetNumTileColord(pxvimpl::TGInfo& info) const;
};

// What the page store last held of each tile of one image, in grid order: the edit count written (or read)
// and the bytes its entry took (compressed length + 16; 0 when never written). A tile needs saving when
// its edit count differs from its saved one. Kept beside the image so that a save can apply its marks only
// once its commit succeeded.
struct CTileSaveMarks
{
    std::vector<uint64_t> savedRevision;
    std::vector<uint64_t> savedSize;

    // Sized to the image's tiles, every tile unsaved.
    void Reset(const CImageTileX& image);
    bool Covers(int tileCount) const
    {
        return savedRevision.size() == size_t(tileCount) && savedSize.size() == size_t(tileCount);
    }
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
// must cover the image; it receives each written tile's edit count and entry size. The image must not
// change until the future resolves.
Future<bool> EncodeTileGroup(const CImageTileX& image, const pxvimpl::TGInfo& info,
                             std::shared_ptr<pagestream::StreamWriter> writer, std::mutex& streamLock,
                             pxvpack::ZstdEncoder& encoder, scoped_allocator::SegmentPool& segments,
                             std::atomic<uint64_t>& bytesWritten, CTileSaveMarks* marks = nullptr);

// Reads one group's data (the packed entry's payload, size bytes) into the image. data and the decoder
// must live until the future resolves. Tiles decode in parallel on the CPU pool; each decoded tile that
// is flat collapses to its uniform value, else its fully transparent pixels get zero colour, and marks
// (when given, covering the image) receive its edit count and entry size. progress (may be empty) is
// called on the sequential pool with tenths of the group that add up to 10. False for damaged data
// (entries before the damage are decoded), a tile outside the image or named twice, or a frame that does
// not decode.
Future<bool> DecodeTileGroup(const CImageTileX& image, const uint8_t* data, int64_t size,
                             pxvpack::ZstdDecoder& decoder, std::function<void(int)> progress,
                             CTileSaveMarks* marks = nullptr);

} // namespace vesk
