/*
 * Writes the tiles of a tiled image into page-store streams as groups of zstd frames, and reads
 * such groups back. A save lays a grid of groups over the tiles, gives a slot to each group that
 * has something stored, opens a stream for it and lets one pool task per tile compress and append
 * an entry. Tasks finish in no fixed order, so an entry carries its own column and row. A load
 * checks the headers in one walk, then decodes tile by tile. Save marks keep entry sizes and edit
 * counts, which later choose the grid and the groups to rewrite.
 */
#include "formats/pagedoc/tile_group.h"

#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"
#include "vesk/core/byte_order.h"
#include "vesk/image/tile_edge.h"
#include "vesk/image/tile_image_ops.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include <zstd.h>

namespace pxvimpl {

// Starts from zero, so it can be called again with other sizes. The rectangle must already be cut
// to the tile grid, because sizeOf is asked for every position in it: col 2, row 0, width 2,
// height 1 asks for (2,0) and (3,0).
void TGInfo::SetupSize(const std::function<uint64_t(uint64_t, uint64_t)>& sizeOf)
{
    size = 0;
    for (uint64_t r = row; r < row + height; ++r)
        for (uint64_t c = col; c < col + width; ++c)
            size += sizeOf(c, r);
}

// Divides the tile grid into squares of groupSize tiles, cutting the last column and row to what
// remains. 5 by 3 tiles with groupSize 2 give 3 by 2 groups; the last one starts at column 4, row
// 2 and is 1 by 1. A groupSize of 0 leaves the list empty.
TGInfoGrid::TGInfoGrid(uint64_t groupSize, uint64_t tileCols, uint64_t tileRows)
    : groupSize(groupSize), tileCols(tileCols), tileRows(tileRows)
{
    if (groupSize == 0) return;
    groupCols = (tileCols + groupSize - 1) / groupSize;
    groupRows = (tileRows + groupSize - 1) / groupSize;
    infos.reserve(size_t(groupCols * groupRows));
    // Groups are listed row by row, so group (i, j) is infos[i * groupCols + j]. BuildCoarseGrid
    // indexes by this, and the slot lists pair with the groups by the same position.
    for (uint64_t i = 0; i < groupRows; ++i) {
        for (uint64_t j = 0; j < groupCols; ++j) {
            TGInfo info;
            info.col = j * groupSize;
            info.row = i * groupSize;
            info.width = std::min(tileCols - info.col, groupSize);
            info.height = std::min(tileRows - info.row, groupSize);
            infos.push_back(info);
        }
    }
}

void TGInfoGrid::SetupSize(const std::function<uint64_t(uint64_t, uint64_t)>& sizeOf)
{
    for (TGInfo& info : infos)
        info.SetupSize(sizeOf);
}

// Doubles the group size and adds up the sizes already known instead of asking for each tile
// again, so SetupSize must have run on this grid. Rounding up twice gives the same count as
// rounding once, so each fine group falls into exactly one coarse group. Tile counts are not
// carried over.
TGInfoGrid TGInfoGrid::BuildCoarseGrid() const
{
    TGInfoGrid coarse(groupSize * 2, tileCols, tileRows);
    for (uint64_t i = 0; i < coarse.groupRows; ++i)
        for (uint64_t j = 0; j < coarse.groupCols; ++j) {
            uint64_t sum = 0;
            for (uint64_t di = 0; di < 2; ++di)
                for (uint64_t dj = 0; dj < 2; ++dj) {
                    const uint64_t fi = 2 * i + di, fj = 2 * j + dj;
                    // With an odd number of fine groups the last coarse group has no second
                    // neighbour: 3 fine columns make 2 coarse ones, and the second adds up fine
                    // column 2 alone.
                    if (fi < groupRows && fj < groupCols) sum += infos[size_t(fi * groupCols + fj)].size;
                }
            coarse.infos[size_t(i * coarse.groupCols + j)].size = sum;
        }
    return coarse;
}

} // namespace pxvimpl

namespace vesk {

namespace {

// Bytes of one tile before compression. Encoding hands zstd exactly this many, and decoding
// accepts a frame only when it yields exactly this many.
template <class T> constexpr int64_t kRawTileBytes = int64_t(CImageTile<T>::kRunBytes) * CImageTile<T>::kTile;

constexpr uint32_t kZstdCompression = 3;
// An entry's header is four little-endian 32-bit words: column, row, compression, and the length
// of the frame that follows.
constexpr int64_t kEntryHeader = 16;

// Calls f with the typed tile image; nothing for an invalid handle.
template <class F> void Visit(const CImageTileX& x, F&& f)
{
    if (!x.Valid()) return;
    NVisitDepthSlot(
        int(x.kind), [&](auto type) { f(*static_cast<typename decltype(type)::type*>(x.image)); },
        [](int) {});
}

// Compares bytes rather than values, so a pixel with any byte set counts as non-zero, even if it
// would draw as nothing.
template <class P> bool IsZeroPixel(const P& p)
{
    static const P zero{};
    return std::memcmp(&p, &zero, sizeof(P)) == 0;
}

// A tile is stored when it has pixels of its own or a uniform value other than zero; a tile that
// is absent and zero is left out of the stream and is what a load finds by default. EncodeGroupT
// repeats this test when it hands out tiles, and the two must agree.
template <class T> bool IsStored(const CImageTile<T>& image, int index)
{
    return image.tiles[index] != nullptr || !IsZeroPixel(image.tileColors[index]);
}

// The first byte of a flat tile's pixels; tiles keep their rows in one block.
template <class T> uint8_t* PixelBytes(const T& tile)
{
    return reinterpret_cast<uint8_t*>(const_cast<T&>(tile).PixelAddress(0, 0));
}

Future<bool> Ready(bool value)
{
    Promise<bool> p;
    Future<bool> f = p.GetFuture();
    p.SetValue(value);
    return f;
}

// True when every input resolved true; a failed input counts as false.
Future<bool> AllTrue(std::vector<Future<bool>>& futures)
{
    // With no inputs there is nothing that could have failed, so the answer is true. Savers depend
    // on this when no group needs writing.
    if (futures.empty()) return Ready(true);
    return CollectAll(futures).template ThenTryInternal<bool>(
        [](FTry<std::vector<bool>>&& r, Promise<bool>& p) {
            bool all = r.HasValue();
            if (all)
                for (bool b : r.Value())
                    all = all && b;
            p.SetValue(all);
        },
        NExecutor_Inline);
}

// As AllTrue, but an input whose memory ran out fails the result with that error, so that whoever waits on a
// save can say that memory ran out rather than only that the save failed.
Future<bool> AllTrueOrShort(std::vector<Future<bool>>& futures)
{
    if (futures.empty()) return Ready(true);
    std::vector<Future<bool>> inputs;
    inputs.reserve(futures.size());
    // Each input is first reduced to true, false or the out-of-memory error. Any other exception
    // becomes false here, so an exception seen on the collected result below can be passed on as
    // it is.
    for (Future<bool>& f : futures)
        inputs.push_back(std::move(f).ThenTryInternal<bool>(
            [](FTry<bool>&& r, Promise<bool>& p) {
                if (r.HasException() && NIsOutOfMemory(r.Exception()))
                    p.SetException(FException::OutOfMemory());
                else
                    p.SetValue(r.HasValue() && r.Value());
            },
            NExecutor_Inline));
    return CollectAll(inputs).template ThenTryInternal<bool>(
        [](FTry<std::vector<bool>>&& r, Promise<bool>& p) {
            if (r.HasException()) {
                p.SetException(r.Exception());
                return;
            }
            bool all = true;
            for (bool b : r.Value())
                all = all && b;
            p.SetValue(all);
        },
        NExecutor_Inline);
}

// The group's rectangle cut to the image's grid; false when nothing of it is inside.
template <class T>
bool GroupTiles(const CImageTile<T>& image, const pxvimpl::TGInfo& info, int& c0, int& r0, int& c1, int& r1)
{
    if (image.tiles == nullptr || info.col >= uint64_t(image.cols) || info.row >= uint64_t(image.rows))
        return false;
    c0 = int(info.col);
    r0 = int(info.row);
    // Width and height are capped at 2^30 before the addition, so a huge value cannot wrap the sum
    // around; the outer minimum then brings the end back to the image's grid, which fits an int.
    c1 = int(std::min<uint64_t>(uint64_t(image.cols), info.col + std::min<uint64_t>(info.width, 1u << 30)));
    r1 = int(std::min<uint64_t>(uint64_t(image.rows), info.row + std::min<uint64_t>(info.height, 1u << 30)));
    return c0 < c1 && r0 < r1;
}

template <class T> int CountStored(const CImageTile<T>& image, const pxvimpl::TGInfo& info)
{
    int c0, r0, c1, r1;
    if (!GroupTiles(image, info, c0, r0, c1, r1)) return 0;
    int n = 0;
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
            if (IsStored(image, r * image.cols + c)) ++n;
    return n;
}

// What the tile tasks of one group share. It is copied into every task, so writer and buffers are
// kept alive by the copies, while the lock, encoder, byte counter and marks are plain pointers
// that must outlive the tasks. marks may be null, buffers and base are filled in by EncodeGroupT.
struct TEncodeShared
{
    std::shared_ptr<pagestream::StreamWriter> writer;
    std::mutex* streamLock;
    pxvpack::ZstdEncoder* encoder;
    std::atomic<uint64_t>* bytesWritten;
    CTileSaveMarks* marks;
    std::shared_ptr<scoped_allocator::TileBufferPool> buffers;
    int64_t base; // the stream length at the tile count
};

// Both probes are called from the tile tasks without a lock, so they may be changed only while no
// tile is being encoded or decoded. An empty probe is skipped.
std::function<bool(int, int)> gEncodeFailProbe;
std::function<void(int, int, const std::atomic<bool>*)> gDecodeProbe;

// Encodes one tile; blankBeyond: a tile with pixels, written with nothing beyond the image whatever it held
// there (a uniform tile's value covers the whole tile).
template <class T>
bool EncodeTile(const TEncodeShared& s, CImageTile<T>& image, int c, int r, const T* tile, bool blankBeyond)
{
    constexpr int64_t raw = kRawTileBytes<T>;
    if (gEncodeFailProbe && gEncodeFailProbe(c, r)) return false;
    int insideW = 0, insideH = 0;
    std::vector<uint8_t> edge;
    // The copy is allocated only for a tile that the image's edge cuts; a non-empty edge is what
    // later selects it over the tile's own pixels.
    if (blankBeyond && NTileCutByEdge(image, c, r, insideW, insideH)) edge.resize(size_t(raw));
    uint8_t* buffer = s.buffers->Take();
    if (buffer == nullptr) return false;
    size_t length = 0;
    {
        // The context and the pixel lock end with this block, before the stream lock is taken, so
        // no task holds them while it waits for its turn to write.
        pxvpack::CPGuard<ZSTD_CCtx_s> context(*s.encoder);
        CPixelLock<T> lock(tile);
        const uint8_t* pixels = PixelBytes(*tile);
        if (!edge.empty()) {
            NCopyTileInsideEdge(*tile, insideW, insideH, edge.data());
            pixels = edge.data();
        }
        // size_t(-1) lies in zstd's range of error codes, so a missing context takes the same
        // failure path below as a frame that did not fit the buffer.
        length = context.Get() == nullptr ? size_t(-1)
                                          : ZSTD_compressCCtx(context.Get(), buffer, s.buffers->BufferSize(),
                                                              pixels, size_t(raw), 1);
    }
    // The length must fit a signed 32-bit number because the decoder reads it as one and refuses
    // negatives. From here on each exit has to give the buffer back.
    if (ZSTD_isError(length) || length > size_t(INT32_MAX)) {
        s.buffers->GiveBack(buffer);
        return false;
    }
    uint8_t header[kEntryHeader];
    NPutLE32(header, uint32_t(c));
    NPutLE32(header + 4, uint32_t(r));
    NPutLE32(header + 8, kZstdCompression);
    NPutLE32(header + 12, uint32_t(length));
    static const uint8_t zeros[4] = {};
    {
        // Header, frame and padding are written under one hold of the lock. Tasks of this group,
        // and of others using the same mutex, would otherwise mix their bytes into the entry.
        std::lock_guard<std::mutex> lock(*s.streamLock);
        s.writer->Write(header, int(kEntryHeader));
        s.writer->Write(buffer, int(length));
        // Pads to a multiple of 4 counted from the tile count, not from the stream's start, since
        // other bytes may come first. With base 1 and a 10-byte frame as first entry, the total is
        // 1 + 4 + 16 + 10 = 31; 31 - 1 = 30 leaves 2 over, so 2 zeros follow.
        const int pad = int((4 - (s.writer->Total() - s.base) % 4) % 4);
        if (pad > 0) s.writer->Write(zeros, pad);
        // The padding is not part of the entry size. The decoder records the same sum, so sizes in
        // the marks agree whether they come from a save or a load.
        const uint64_t entry = uint64_t(length) + uint64_t(kEntryHeader);
        *s.bytesWritten += entry;
        if (s.marks) {
            const size_t index = size_t(r) * size_t(image.cols) + size_t(c);
            s.marks->savedSize[index] = entry;
            // The edit count is read after the pixels were compressed, so the image must not be
            // edited until the group's future has resolved; otherwise IsNeedSave would take the
            // later edit for saved.
            s.marks->savedRevision[index] = image.editCounts[index];
        }
    }
    s.buffers->GiveBack(buffer);
    return true;
}

// Writes the number of stored tiles, then starts one pool task per stored tile and closes the
// writer when all have ended. The count goes out before any tile, so the set of stored tiles must
// stay the same in between. The tasks refer to the image itself, which must live until the future
// resolves.
template <class T>
Future<bool> EncodeGroupT(CImageTile<T>& image, const pxvimpl::TGInfo& info, TEncodeShared s, uint32_t kind,
                          scoped_allocator::SegmentPool& segments)
{
    using P = typename CImageTile<T>::P;
    // The marks are indexed by tile position, so marks made for a different number of tiles are
    // refused before anything is written.
    if (s.marks && !s.marks->Covers(image.tileCount)) return Ready(false);
    const int count = CountStored(image, info);
    uint8_t bytes[4];
    NPutLE32(bytes, uint32_t(count));
    {
        std::lock_guard<std::mutex> lock(*s.streamLock);
        // Total is taken before the count is written, so the count belongs to the padded length;
        // being 4 bytes, it does not shift the alignment.
        s.base = s.writer->Total();
        s.writer->Write(bytes, 4);
    }
    // The writer is closed under the stream lock once the group is written, before its future resolves:
    // the tile tasks' copies may be destroyed on the pool later, when the store may be gone.
    std::shared_ptr<pagestream::StreamWriter> writer = s.writer;
    std::mutex* streamLock = s.streamLock;
    auto close = [writer, streamLock](bool ok) {
        std::lock_guard<std::mutex> lock(*streamLock);
        writer->Close();
        return ok;
    };
    // A group with nothing stored still leaves a valid stream: a count of 0 and no entries, which
    // DecodeGroupT accepts.
    if (count == 0) return Ready(close(true));
    std::vector<Future<bool>> parts;
    // Memory refused while the tiles are handed out (a task's state, the list of them) fails the group once
    // the tiles already handed out are done with the image, instead of leaving the worker by an exception.
    bool dealt = true;
    try {
        s.buffers = std::make_shared<scoped_allocator::TileBufferPool>(
            segments, scoped_allocator::TileBufferSize(kind));
        int c0, r0, c1, r1;
        GroupTiles(image, info, c0, r0, c1, r1);
        parts.reserve(size_t(count));
        for (int r = r0; r < r1; ++r) {
            for (int c = c0; c < c1; ++c) {
                P color{};
                const T* tile = std::as_const(image).GetTile(c, r, &color);
                // Must skip exactly the tiles that IsStored rejects. One tile more or fewer than
                // the count already written, and the decoder reports the group as damaged.
                if (tile == nullptr && IsZeroPixel(color)) continue;
                parts.push_back(NAsync(
                    [s, &image, c, r, tile, color]() {
                        try {
                            if (tile != nullptr) return EncodeTile(s, image, c, r, tile, true);
                            // A uniform non-zero tile is written as a whole tile of its value.
                            T filled(CImageTile<T>::kTile, CImageTile<T>::kTile);
                            if (filled.Width() != CImageTile<T>::kTile ||
                                filled.Height() != CImageTile<T>::kTile)
                                return false;
                            filled.Fill(color);
                            return EncodeTile(s, image, c, r, &filled, false);
                        } catch (const FException&) {
                            throw;
                        } catch (const std::bad_alloc&) {
                            throw; // said as memory that ran out
                        } catch (const std::exception&) {
                            return false; // the store could not grow the stream
                        }
                    },
                    NExecutor_CPUPool));
            }
        }
    } catch (const std::bad_alloc&) {
        dealt = false;
    }
    // The writer is closed however the tiles ended; memory that ran out, here or in a tile, is passed on.
    return AllTrueOrShort(parts).template ThenTryInternal<bool>(
        [close, dealt](FTry<bool>&& r, Promise<bool>& p) {
            // close runs whatever the outcome, so the writer is let go under the stream lock on
            // failure as well; only the value handed on depends on ok.
            const bool ok = close(r.HasValue() && r.Value() && dealt);
            if (r.HasException())
                p.SetException(r.Exception());
            else if (!dealt)
                p.SetException(FException::OutOfMemory());
            else
                p.SetValue(ok);
        },
        NExecutor_Inline);
}

// One checked entry of a group being decoded.
struct TEntry
{
    int col, row;
    int64_t data; // offset of the frame in the group data
    int64_t length;
};

// State of one group's decode, kept alive by the tasks and their continuations after DecodeGroupT
// has returned. failed lets tasks that have not begun give up early; completed counts the tiles
// done with, failed ones included, so progress moves on regardless.
struct TDecodeShared
{
    std::atomic<bool> failed{false};
    std::atomic<int> completed{0};
    std::atomic<int> reported{0}; // tenths
    std::mutex reporting;
    int count = 0;
    std::function<void(int)> progress;

    // Raises the tenths reported to upTo and hands on the rise. The workers that finish tiles call it, so
    // the rises are taken under a lock: the caller's progress is never called twice at once and its tenths
    // never add up past 10. The lock is only taken for a rise, at most ten times a group.
    void ReportUpTo(int upTo)
    {
        // A quick look without the lock, repeated under it because another worker may have raised
        // the value meanwhile. From 3, a report of 5 arriving before one of 4 hands on 2, and the
        // late 4 hands on nothing.
        if (reported.load(std::memory_order_relaxed) >= upTo) return;
        std::lock_guard<std::mutex> lock(reporting);
        const int was = reported.load(std::memory_order_relaxed);
        if (was >= upTo) return;
        reported.store(upTo, std::memory_order_relaxed);
        if (progress) progress(upTo - was);
    }
};

// Walks and checks all headers in the call itself, then decodes each accepted entry as a task on
// executor. Damage does not discard the entries found before it: they are still decoded, and the
// result is false. Data, image, decoder, marks and stop are used by the tasks and must stay until
// the future resolves.
template <class T>
Future<bool> DecodeGroupT(CImageTile<T>& image, const uint8_t* data, int64_t size,
                          pxvpack::ZstdDecoder& decoder, std::function<void(int)> progress,
                          CTileSaveMarks* marks, std::function<void(int, int)> decoded,
                          std::vector<bool>* claimed, NExecutorType executor, const std::atomic<bool>* stop)
{
    constexpr int64_t raw = kRawTileBytes<T>;
    auto shared = std::make_shared<TDecodeShared>();
    shared->progress = std::move(progress);
    const NExecutorType last = executor == NExecutor_Inline ? NExecutor_Inline : NExecutor_Sequential;
    // Ends a group that decodes no tiles. It still reports all ten tenths, so a caller adding up
    // progress over several groups reaches its total after a failure too.
    auto finish = [shared, last](bool ok) {
        return NAsync(
            [shared, ok]() {
                shared->ReportUpTo(10);
                return ok;
            },
            last);
    };
    if (size < 0 || (size > 0 && data == nullptr)) return finish(false);
    // No bytes at all is a group without tiles and succeeds; one to three bytes cannot hold the
    // count and fail.
    if (size == 0) return finish(true);
    if (size < 4) return finish(false);
    // An empty group is a count of 0 alone. A count that leaves bytes over, or names entries where there
    // are none, is damage: the tiles it lost would otherwise load as empty without a word.
    const uint32_t count = NGetLE32(data);
    if (count == 0 || size == 4) return finish(count == 0 && size == 4);
    if (image.tiles == nullptr || (marks && !marks->Covers(image.tileCount))) return finish(false);

    // Every header is checked before any tile is touched; the walk keeps the entries before the damage.
    std::vector<TEntry> entries;
    std::vector<bool> own;
    // claimed lets several groups of one image share a record of the tiles already named, so a
    // tile named by two groups is found as damage. The first call sizes it. The tasks do not touch
    // it, so calls made one after another need no lock.
    if (claimed && claimed->empty()) claimed->assign(size_t(image.tileCount), false);
    const bool useClaimed = claimed && claimed->size() == size_t(image.tileCount);
    if (!useClaimed) own.assign(size_t(image.tileCount), false);
    // Chosen by the test above, not by own's size: an image without tiles leaves own empty either way.
    std::vector<bool>& seen = useClaimed ? *claimed : own;
    bool intact = true;
    int64_t pos = 4;
    // The count comes from the data and is not used to reserve memory. An exaggerated count ends
    // the walk as soon as fewer than 16 bytes are left.
    for (uint32_t i = 0; i < count; ++i) {
        if (size - pos < kEntryHeader) {
            intact = false;
            break;
        }
        const uint32_t col = NGetLE32(data + pos);
        const uint32_t row = NGetLE32(data + pos + 4);
        const int32_t length = int32_t(NGetLE32(data + pos + 12));
        const int64_t at = pos + kEntryHeader;
        // The length is compared with the bytes that remain, and a value of 2^31 or more has
        // become negative by the cast. Column and row are checked as unsigned numbers before they
        // form an index.
        if (length < 0 || int64_t(length) > size - at || col >= uint32_t(image.cols) ||
            row >= uint32_t(image.rows)) {
            intact = false;
            break;
        }
        const size_t index = size_t(row) * size_t(image.cols) + col;
        // A tile may be named once. Two tasks decoding into the same tile would run against each
        // other.
        if (seen[index]) {
            intact = false;
            break;
        }
        seen[index] = true;
        entries.push_back({int(col), int(row), at, int64_t(length)});
        // Moves past the frame and its padding to the next multiple of 4. For the first entry at
        // is 20, so a 10-byte frame is followed by 2 bytes of padding and the next header is at
        // 32.
        pos = at + ((int64_t(length) + 3) & ~int64_t(3));
        // The last entry may lack its padding: a 10-byte frame ending the data at 30 puts pos at
        // 32 and is accepted. Before another counted entry the same position means that the data
        // was cut short.
        if (pos > size && i + 1 < count) {
            intact = false;
            break;
        }
    }
    // Bytes left after the counted entries hold entries the count lost.
    if (intact && pos < size) intact = false;
    if (entries.empty()) return finish(false);
    // Progress is measured against the entries actually found rather than the stored count, so it
    // can reach the end for a damaged group as well.
    shared->count = int(entries.size());

    std::vector<Future<bool>> parts;
    // As the encode: memory refused while the tiles are handed out fails the group once those handed out
    // are done.
    try {
        parts.reserve(entries.size());
        for (const TEntry& e : entries) {
            parts.push_back(
                NAsync(
                    [shared, &image, &decoder, data, e, decoded, stop]() {
                        // A tile given up here is left as it was, neither allocated nor filled.
                        if (shared->failed.load() || (stop && stop->load(std::memory_order_relaxed)))
                            return false;
                        if (gDecodeProbe) gDecodeProbe(e.col, e.row, stop);
                        std::unique_ptr<pxvpack::CPGuard<ZSTD_DCtx_s>> context;
                        try {
                            // Held through a pointer so that a failure to get a context can be
                            // caught here, while the guard lives on for the rest of the task.
                            context = std::make_unique<pxvpack::CPGuard<ZSTD_DCtx_s>>(decoder);
                        } catch (const std::exception&) {
                            shared->failed = true;
                            return false;
                        }
                        // The frame overwrites the tile, so the tile is not filled first. Every frame holds a
                        // whole tile: one that does not decode, or decodes to any other size, is damage and
                        // leaves the tile's uniform value, never unwritten memory or part of a tile.
                        typename CImageTile<T>::P uniform{};
                        std::as_const(image).GetTile(e.col, e.row, &uniform);
                        T* tile = NAllocTileNoFill(image, e.col, e.row);
                        if (tile == nullptr) {
                            shared->failed = true;
                            return false;
                        }
                        {
                            CPixelLock<T> lock(tile);
                            const size_t n =
                                context->Get() == nullptr
                                    ? size_t(-1)
                                    : ZSTD_decompressDCtx(context->Get(), PixelBytes(*tile), size_t(raw),
                                                          data + e.data, size_t(e.length));
                            if (ZSTD_isError(n) || n != size_t(raw)) {
                                tile->Fill(uniform);
                                shared->failed = true;
                                return false;
                            }
                        }
                        // Collapsing and cleaning here, on the worker that has the tile in its cache.
                        image.OptimizeTile(e.col, e.row, true);
                        if (decoded) decoded(e.col, e.row);
                        return true;
                    },
                    executor)
                    .ThenValue(
                        [shared, &image, marks, e](bool ok) {
                            // With 20 entries, the seventh to finish gives 7 * 10 / 20 = 3, so
                            // progress has reached three tenths.
                            const int done = ++shared->completed;
                            shared->ReportUpTo(done * 10 / shared->count);
                            if (ok) {
                                if (marks) {
                                    const size_t index = size_t(e.row) * size_t(image.cols) + size_t(e.col);
                                    marks->savedSize[index] = uint64_t(e.length) + uint64_t(kEntryHeader);
                                    // Read after the tile was allocated and optimized, so whatever
                                    // those steps did to the edit count is included and a freshly
                                    // loaded tile counts as saved.
                                    marks->savedRevision[index] = image.editCounts[index];
                                }
                            }
                            return ok;
                        },
                        NExecutor_Inline));
        }
    } catch (const std::bad_alloc&) {
        // Tasks already handed out and not yet begun see this and return early; clearing intact
        // makes the group's result false even if all those that ran succeeded.
        shared->failed = true;
        intact = false;
    }
    return AllTrue(parts).ThenValue(
        [shared, intact](bool ok) {
            shared->ReportUpTo(10);
            return ok && intact;
        },
        NExecutor_Inline);
}

std::atomic<uint64_t> gTileGroupSizeThreshold{0x20000};
std::atomic<bool> gTileGroupSave{false};
std::atomic<bool> gBlendMigration{false};

// Added to a group's size before it is compared with the threshold, so a group already counts as
// too big when it is 13 bytes short of it.
constexpr uint64_t kGroupHeaderSlack = 13;

// 0 and 1 give 1, and 5 gives 8.
uint64_t PowerOfTwoAtLeast(uint64_t n)
{
    uint64_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

template <class TI> int TileCountOf(const TI& image)
{
    return image.tiles == nullptr ? 0 : image.tileCount;
}

} // namespace

void NSetTileGroupSizeThreshold(uint64_t bytes)
{
    gTileGroupSizeThreshold = bytes;
}
uint64_t NGetTileGroupSizeThreshold()
{
    return gTileGroupSizeThreshold;
}
void NEnableTileGroupSave(bool on)
{
    gTileGroupSave = on;
}
bool NIsTileGroupSaveEnabled()
{
    return gTileGroupSave;
}
void NEnablePXVFormatBlendMigration(bool on)
{
    gBlendMigration = on;
}
bool NIsPXVFormatBlendMigrationEnabled()
{
    return gBlendMigration;
}

// Doubles the group size from 1 until a group gets too big, and returns the last size at which
// none was. With threshold 100 and four tiles of 30 in a row, size 1 gives 43 and size 2 gives 73,
// but size 4 gives 133, so the answer is 2. If nothing gets too big, the result is the first size
// that covers the image with one group.
uint64_t FindTileGroupSize(uint64_t tileCols, uint64_t tileRows,
                           const std::function<uint64_t(uint64_t, uint64_t)>& sizeOf, uint64_t threshold)
{
    pxvimpl::TGInfoGrid grid(1, tileCols, tileRows);
    grid.SetupSize(sizeOf);
    auto tooBig = [threshold](const pxvimpl::TGInfoGrid& g) {
        for (const pxvimpl::TGInfo& info : g.infos)
            if (info.size + kGroupHeaderSlack >= threshold) return true;
        return false;
    };
    // A single tile can already reach the threshold and cannot be divided further. Returning 1
    // here also keeps the halving below from giving a group size of 0.
    if (tooBig(grid)) return 1;
    while (grid.infos.size() > 1) {
        if (tooBig(grid)) return grid.groupSize / 2;
        grid = grid.BuildCoarseGrid();
    }
    return tooBig(grid) ? grid.groupSize / 2 : grid.groupSize;
}

pxvimpl::TGInfoGrid CImageTileX::GetTGGrid(const CTileSaveMarks* marks) const
{
    return BuildGrid(marks, NIsTileGroupSaveEnabled());
}

// Chooses the group size, then builds a new grid of that size with both stored sizes and tile
// counts. Without split the size is a power of two that covers the longer side, which makes one
// group: 10 by 3 tiles give 16.
pxvimpl::TGInfoGrid CImageTileX::BuildGrid(const CTileSaveMarks* marks, bool split) const
{
    int cols = 0, rows = 0, tiles = 0;
    Visit(*this, [&](const auto& image) {
        cols = image.cols;
        rows = image.rows;
        tiles = TileCountOf(image);
    });
    // Reached for an invalid handle as well, because Visit then leaves the count at 0. Callers
    // need an image with tiles.
    if (tiles <= 0) throw std::runtime_error("Never reached here.");
    const bool useMarks = marks != nullptr && marks->Covers(tiles);
    auto sizeOf = [&](uint64_t c, uint64_t r) -> uint64_t {
        // Without marks that fit the image every size is 0, so with a threshold above 13 the tiles
        // go into one group. Once a save or load has filled the marks, a later grid can be split
        // by real sizes.
        return useMarks ? marks->savedSize[size_t(r * uint64_t(cols) + c)] : 0;
    };
    const uint64_t size =
        split ? FindTileGroupSize(uint64_t(cols), uint64_t(rows), sizeOf, NGetTileGroupSizeThreshold())
              : PowerOfTwoAtLeast(uint64_t(std::max(cols, rows)));
    pxvimpl::TGInfoGrid grid(size, uint64_t(cols), uint64_t(rows));
    grid.SetupSize(sizeOf);
    // Counts are taken from the image as it is now, not from the marks, since they decide which
    // groups get a slot.
    for (pxvimpl::TGInfo& info : grid.infos)
        SetNumTileColord(info);
    return grid;
}

// True when any tile in the group has an edit count other than the one in the marks. Marks that do
// not fit the image prove nothing, so the group then has to be saved; a group wholly outside the
// image never needs it.
bool CImageTileX::IsNeedSave(const pxvimpl::TGInfo& info, const CTileSaveMarks& marks) const
{
    bool need = false;
    Visit(*this, [&](const auto& image) {
        if (!marks.Covers(TileCountOf(image))) {
            need = true;
            return;
        }
        int c0, r0, c1, r1;
        if (!GroupTiles(image, info, c0, r0, c1, r1)) return;
        for (int r = r0; r < r1 && !need; ++r)
            for (int c = c0; c < c1 && !need; ++c) {
                const size_t i = size_t(r) * size_t(image.cols) + size_t(c);
                need = image.editCounts[i] != marks.savedRevision[i];
            }
    });
    return need;
}

pxvimpl::TGInfo CImageTileX::GetSingleTGInfo(const CTileSaveMarks* marks) const
{
    return BuildGrid(marks, false).infos.at(0);
}

void CImageTileX::SetNumTileColord(pxvimpl::TGInfo& info) const
{
    info.numTile = 0;
    Visit(*this, [&](const auto& image) { info.numTile = CountStored(image, info); });
}

int CImageTileX::TileCount() const
{
    int n = 0;
    Visit(*this, [&](const auto& i) { n = TileCountOf(i); });
    return n;
}

namespace scoped_allocator {

// An unknown kind gives 0, which TileBufferPool::Take refuses, so its tiles fail to encode instead
// of getting a buffer of the wrong size.
size_t TileBufferSize(uint32_t kind)
{
    static constexpr size_t kSizes[5] = {0x1000, 0x8000, 0x10000, 0x20000, 0x40000};
    return kind <= 4 ? kSizes[kind] : 0;
}

TileBufferPool::TileBufferPool(SegmentPool& segments, size_t bufferSize)
    : segments(segments), bufferSize(bufferSize)
{
}

// Gives the segments back whole, whether or not each buffer was returned. Tile tasks share this
// pool, and the last copy may go after the group's future has resolved, so the segment pool has to
// outlive that too.
TileBufferPool::~TileBufferPool()
{
    for (void* s : taken)
        segments.GiveBack(s);
}

uint8_t* TileBufferPool::Take()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!free.empty()) {
        uint8_t* b = free.back();
        free.pop_back();
        return b;
    }
    // A size of 0 would divide by zero below, and a buffer larger than a segment cannot be cut
    // from one.
    if (bufferSize == 0 || bufferSize > SegmentPool::kSegmentSize) return nullptr;
    auto* segment = static_cast<uint8_t*>(segments.TakeSegment());
    if (segment == nullptr) return nullptr;
    taken.push_back(segment);
    const size_t n = SegmentPool::kSegmentSize / bufferSize;
    // The first buffer goes to the caller, the others to the free list. They are added from the
    // last down to the second, so the next calls take them in rising address order.
    for (size_t i = n; i-- > 1;)
        free.push_back(segment + i * bufferSize);
    return segment;
}

void TileBufferPool::GiveBack(uint8_t* buffer)
{
    if (buffer == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex);
    free.push_back(buffer);
}

} // namespace scoped_allocator

// Writes at the writer's present end, so a caller may put bytes of its own in front. streamLock
// must not be held by the caller, because the group's count is written under it during this call.
Future<bool> EncodeTileGroup(const CImageTileX& image, const pxvimpl::TGInfo& info,
                             std::shared_ptr<pagestream::StreamWriter> writer, std::mutex& streamLock,
                             pxvpack::ZstdEncoder& encoder, scoped_allocator::SegmentPool& segments,
                             std::atomic<uint64_t>& bytesWritten, CTileSaveMarks* marks)
{
    if (!image.Valid() || !writer) return Ready(false);
    TEncodeShared s{std::move(writer), &streamLock, &encoder, &bytesWritten, marks, nullptr, 0};
    Future<bool> out;
    Visit(image, [&](auto& typed) { out = EncodeGroupT(typed, info, s, image.kind, segments); });
    return out;
}

// decoded is called on the threads that decode, possibly several at once, whereas calls to
// progress for one group do not overlap. Setting stop gives up tiles not yet begun, and the result
// is then false.
Future<bool> DecodeTileGroup(const CImageTileX& image, const uint8_t* data, int64_t size,
                             pxvpack::ZstdDecoder& decoder, std::function<void(int)> progress,
                             CTileSaveMarks* marks, std::function<void(int, int)> decoded,
                             std::vector<bool>* claimed, NExecutorType executor,
                             const std::atomic<bool>* stop)
{
    if (!image.Valid()) return Ready(false);
    Future<bool> out;
    Visit(image, [&](auto& typed) {
        out = DecodeGroupT(typed, data, size, decoder, std::move(progress), marks, std::move(decoded),
                           claimed, executor, stop);
    });
    return out;
}

} // namespace vesk

namespace vesk {

// Returns one entry per group in grid order, with -1 for a group that stores nothing. The groups'
// numTile must be set beforehand.
FTGVidxVec AllocVidxVec(pxvpack::PXVPackerEncode& packer, const pxvimpl::TGInfoGrid& grid)
{
    FTGVidxVec out;
    out.reserve(grid.infos.size());
    std::lock_guard<std::mutex> lock(packer.Mutex());
    for (const pxvimpl::TGInfo& info : grid.infos)
        out.push_back({info.numTile > 0 ? packer.AllocVidx() : -1, false});
    return out;
}

// Keeps a group's slot from the previous save where it can. Previous slots 5, -1 and 7, with tiles
// stored in the first two groups, give 5 to rewrite, a new slot and -1, and 7 goes to toDelete.
FTGVidxVec ReuseVidxVec(pxvpack::PXVPackerEncode& packer, const pxvimpl::TGInfoGrid& grid,
                        const FTGVidxVec& previous, std::vector<int64_t>& toDelete)
{
    // With another number of groups the old slots no longer pair with the new ones, so all of them
    // are given up. The mutex is not yet held here because AllocVidxVec takes it itself.
    if (previous.size() != grid.infos.size()) {
        for (const pxvpack::SVidx& old : previous)
            if (old.vidx >= 0) toDelete.push_back(old.vidx);
        return AllocVidxVec(packer, grid);
    }
    FTGVidxVec out;
    out.reserve(grid.infos.size());
    std::lock_guard<std::mutex> lock(packer.Mutex());
    for (size_t i = 0; i < grid.infos.size(); ++i) {
        const bool stored = grid.infos[i].numTile > 0;
        const int64_t old = previous[i].vidx;
        if (old < 0)
            out.push_back({stored ? packer.AllocVidx() : -1, false});
        else if (stored)
            out.push_back({old, true});
        else {
            toDelete.push_back(old);
            out.push_back({-1, false});
        }
    }
    return out;
}

namespace {

// Opens the slot's stream for a new group (over the old stream when it exists) and encodes the group.
Future<bool> SaveGroup(const CImageTileX& image, const pxvimpl::TGInfo& info, pxvpack::SVidx slot,
                       pxvpack::PXVPackerEncode& packer, scoped_allocator::SegmentPool& segments,
                       std::atomic<uint64_t>& bytesWritten, CTileSaveMarks* marks)
{
    std::shared_ptr<pagestream::StreamWriter> writer;
    {
        // Opening the stream and writing its first byte need the packer's mutex. It is released
        // before EncodeTileGroup, which locks the same mutex and would otherwise wait for itself.
        std::lock_guard<std::mutex> lock(packer.Mutex());
        if (packer.Store() == nullptr) return Ready(false);
        packer.SetModified(true);
        writer = slot.existing ? pagestream::NewStreamWriterOver(packer.Store(), slot.vidx)
                               : pagestream::NewStreamWriter(packer.Store(), slot.vidx);
        // The stream as a whole is marked raw because its tiles are compressed one by one.
        // DecodeTileGroup expects its data to begin after this byte, at the tile count.
        const uint8_t method = pxvpack::kMethodRaw;
        writer->Write(&method, 1);
    }
    return EncodeTileGroup(image, info, std::move(writer), packer.Mutex(), packer.CompressionPool(), segments,
                           bytesWritten, marks);
}

// Runs f on the CPU pool; a page-store error thrown there becomes false, memory that ran out the
// out-of-memory error.
template <class F> Future<bool> OnPool(F f)
{
    // f itself returns a future, and Unwrap makes the result wait for that one too, not only for f
    // to return.
    return NAsync(
               [f = std::move(f)]() mutable {
                   try {
                       return f();
                   } catch (const FException&) {
                       throw;
                   } catch (const std::bad_alloc&) {
                       throw;
                   } catch (const std::exception&) {
                       return Ready(false);
                   }
               },
               NExecutor_CPUPool)
        .Unwrap();
}

} // namespace

Future<bool> SaveTileGroupsAsync(const CImageTileX& image, const pxvimpl::TGInfoGrid& grid,
                                 pxvpack::PXVPackerEncode& packer, const FTGVidxVec& vidx,
                                 scoped_allocator::SegmentPool& segments, std::atomic<uint64_t>& bytesWritten,
                                 CTileSaveMarks* marks)
{
    // Slots and groups are paired by position, so lists of different length are refused.
    if (!image.Valid() || vidx.size() != grid.infos.size()) return Ready(false);
    // The image handle, grid and slots are copied into the task. The pixels behind the handle, the
    // packer, the segments, the counter and the marks are not, and must live until the future
    // resolves.
    return OnPool([image, grid, &packer, vidx, &segments, &bytesWritten, marks]() {
        std::vector<Future<bool>> groups;
        for (size_t i = 0; i < grid.infos.size(); ++i) {
            const pxvpack::SVidx& slot = vidx[i];
            if (slot.vidx < 0) continue;
            // Only a group whose stream already exists may be skipped as unchanged. A new slot has
            // no content yet and is written whatever the marks say, as is each group when there
            // are no marks.
            if (slot.existing && marks != nullptr && !image.IsNeedSave(grid.infos[i], *marks)) continue;
            groups.push_back(SaveGroup(image, grid.infos[i], slot, packer, segments, bytesWritten, marks));
        }
        return AllTrueOrShort(groups);
    });
}

Future<bool> SaveSingleTileGroupAsync(const CImageTileX& image, const pxvimpl::TGInfo& info,
                                      pxvpack::SVidx slot, pxvpack::PXVPackerEncode& packer,
                                      scoped_allocator::SegmentPool& segments,
                                      std::atomic<uint64_t>& bytesWritten, CTileSaveMarks* marks)
{
    // A slot of -1 means there is nothing to store, which is a success, so it is tested before the
    // image handle.
    if (slot.vidx < 0) return Ready(true);
    if (!image.Valid()) return Ready(false);
    return OnPool([image, info, slot, &packer, &segments, &bytesWritten, marks]() {
        return SaveGroup(image, info, slot, packer, segments, bytesWritten, marks);
    });
}

void NSetTileEncodeFailProbe(std::function<bool(int, int)> probe)
{
    gEncodeFailProbe = std::move(probe);
}

void NSetTileDecodeProbe(std::function<void(int, int, const std::atomic<bool>*)> probe)
{
    gDecodeProbe = std::move(probe);
}

Future<bool> NReadyFuture(bool value)
{
    return Ready(value);
}

// Leaves the caller's list empty and ready to collect the next round.
Future<bool> IsAllTrue(std::vector<Future<bool>>& futures)
{
    Future<bool> all = AllTrue(futures);
    futures.clear();
    return all;
}

CImageTileX LayerXForBinarySave(CDovidLayer& layer)
{
    // Every kind but the raster ones is saved from its 32-bit image.
    return NVisitLayerImage<kVisitVector | kVisitText | kVisitPen>(
        layer, [](auto& image) { return CImageTileX(&image); },
        [&](TLayerType) { return CImageTileX(&layer.Img32()); });
}

// Layer and mask are optimized in separate tasks, as each works on its own image. The layer must
// live until the future resolves, and a null layer gives false.
Future<bool> OptimizeLayerTiles(CDovidLayer* layer)
{
    if (layer == nullptr) return Ready(false);
    std::vector<Future<bool>> parts;
    parts.push_back(NAsync(
        [layer]() {
            // Only the image that is saved: the other kinds' 32-bit images are rendered content whose
            // tiles the next redraw expects in place.
            if (layer->TypeBitmap()) layer->Optimize();
            return true;
        },
        NExecutor_CPUPool));
    if (CDovidLayerMask* mask = layer->Mask())
        parts.push_back(NAsync(
            [mask]() {
                mask->img.Optimize();
                return true;
            },
            NExecutor_CPUPool));
    return AllTrue(parts);
}

pxvinfo::Rect NRectToRect(const NRECT& r)
{
    return pxvinfo::Rect(r.x, r.y, r.width, r.height);
}

} // namespace vesk
