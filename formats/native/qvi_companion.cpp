// Tile blocks and row layouts of the binary companion: writers into a container's file or a growing
// buffer, and the bounded readers of untrusted payloads. Needs only the base library, so the fuzz target
// builds it against the Qt-free one.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <snappy.h>

#include "formats/native/qvi_file.h"
#include "vesk/core/xml_zlib.h"
#include "vesk/image/tile_edge.h"
#include "vesk/image/tile_image_ops.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

// Bytes of one 128 x 128 tile at the image's depth: 128 rows of a tile run each.
template <class T> constexpr int64_t kRawTileBytes = int64_t(CImageTile<T>::kRunBytes) * CImageTile<T>::kTile;

template <class P> bool IsZeroPixel(const P& p)
{
    static const P zero{};
    return std::memcmp(&p, &zero, sizeof(P)) == 0;
}

uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool Fail(std::string* error, const char* text)
{
    if (error) *error = text;
    return false;
}

constexpr const char* kStoppedText = "the reading was stopped";

// The first byte of a flat image's pixels; plain images keep their rows in one block.
template <class T> const uint8_t* PixelBytes(const T& image)
{
    return reinterpret_cast<const uint8_t*>(image.PixelAddress(0, 0));
}
template <class T> uint8_t* PixelBytes(T& image)
{
    return reinterpret_cast<uint8_t*>(const_cast<T&>(image).PixelAddress(0, 0));
}

struct TFreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
using TBlock = std::unique_ptr<uint8_t, TFreeDeleter>;

// One worker's means of packing tiles: its deflate state, its output buffer, a tile to fill with a uniform
// value, and the last uniform value it packed with its bytes (flat fills repeat one value over many tiles).
template <class T> struct TTilePacker
{
    using P = typename CImageTile<T>::P;
    CZlibEncoder zlib;
    TBlock buffer;
    std::unique_ptr<T> filled;
    bool hasLast = false;
    P lastColor{};
    std::vector<uint8_t> lastBytes;
    std::vector<uint8_t> edge; // an edge tile's bytes with what lies beyond the image blanked
};

// A tile of the block to write: its cell, its pixels (null: uniform of color) and, once packed, its bytes.
template <class T> struct TTileJob
{
    using P = typename CImageTile<T>::P;
    int c = 0, r = 0;
    int insideW = 0, insideH = 0; // of the image's pixels in the tile
    bool cut = false;             // the image's edge cuts the tile
    const T* tile = nullptr;
    P color{};
    std::vector<uint8_t> packed;
    bool ok = false;
};

// A record of the runner: one tile, and the packers of the workers (one each, by worker index).
template <class T> struct TPackItem
{
    TTileJob<T>* job = nullptr;
    TTilePacker<T>* packers = nullptr;
    int64_t capacity = 0;
    bool zlib = true;
};

// Compresses size bytes into buffer (capacity bytes); false when the codec could not.
bool CompressTile(const uint8_t* raw, int64_t size, uint8_t* buffer, int64_t capacity, bool zlib,
                  CZlibEncoder& encoder, uint32_t& produced)
{
    if (zlib) {
        int32_t n = 0;
        if (!encoder.Encode(raw, int32_t(size), buffer, n, int32_t(capacity))) return false;
        produced = uint32_t(n);
        return true;
    }
    if (int64_t(snappy::MaxCompressedLength(size_t(size))) > capacity) return false;
    size_t n = 0;
    snappy::RawCompress(reinterpret_cast<const char*>(raw), size_t(size), reinterpret_cast<char*>(buffer),
                        &n);
    produced = uint32_t(n);
    return true;
}

template <class T> bool PackTile(TTileJob<T>& job, TTilePacker<T>& packer, int64_t capacity, bool zlib)
{
    using P = typename CImageTile<T>::P;
    constexpr int kTile = CImageTile<T>::kTile;
    const bool uniform = job.tile == nullptr;
    if (uniform && packer.hasLast && std::memcmp(&packer.lastColor, &job.color, sizeof(P)) == 0) {
        job.packed = packer.lastBytes;
        return true;
    }
    if (!packer.buffer) packer.buffer.reset(static_cast<uint8_t*>(std::malloc(size_t(capacity))));
    if (!packer.buffer) return false;
    const T* tile = job.tile;
    if (uniform) {
        if (!packer.filled) packer.filled = std::make_unique<T>(kTile, kTile);
        if (packer.filled->Width() != kTile) return false;
        packer.filled->Fill(job.color);
        tile = packer.filled.get();
    }
    uint32_t size = 0;
    tile->LockPixel();
    const uint8_t* raw = PixelBytes(*tile);
    // A uniform tile's value covers the whole tile; a tile with pixels is written with nothing beyond the
    // image, whatever it held there.
    if (!uniform && job.cut) {
        packer.edge.resize(size_t(kRawTileBytes<T>));
        NCopyTileInsideEdge(*tile, job.insideW, job.insideH, packer.edge.data());
        raw = packer.edge.data();
    }
    const bool packed =
        CompressTile(raw, kRawTileBytes<T>, packer.buffer.get(), capacity, zlib, packer.zlib, size);
    tile->UnlockPixel();
    if (!packed) return false;
    job.packed.assign(packer.buffer.get(), packer.buffer.get() + size);
    if (uniform) {
        packer.hasLast = true;
        packer.lastColor = job.color;
        packer.lastBytes = job.packed;
    }
    return true;
}

template <class T> void PackTileTask(void* task)
{
    auto* item = static_cast<TPackItem<T>*>(GetTaskFuncParam(task));
    TTileJob<T>& job = *item->job;
    // Memory that runs out fails this tile's record, as a codec failure does, and the save with it.
    try {
        job.ok = PackTile(job, item->packers[GetTaskFuncThreadIndex(task)], item->capacity, item->zlib);
    } catch (const std::bad_alloc&) {
        job.packed.clear();
        job.ok = false;
    }
}

template <class T> bool SaveTileBlockT(const CImageTile<T>& image, CFileSeek& out, bool zlib)
{
    using P = typename CImageTile<T>::P;
    const int64_t start = out.Pos();
    if (image.tiles == nullptr || image.tileCount == 0) {
        out.WriteDWORD(0);
        return true;
    }
    std::vector<TTileJob<T>> jobs;
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            P color{};
            const T* tile = image.GetTile(c, r, &color);
            if (tile == nullptr && IsZeroPixel(color)) continue;
            TTileJob<T>& job = jobs.emplace_back();
            job.c = c;
            job.r = r;
            job.cut = NTileCutByEdge(image, c, r, job.insideW, job.insideH);
            job.tile = tile;
            job.color = color;
        }
    out.WriteDWORD(uint32_t(jobs.size()));
    if (jobs.empty()) return true;
    out.WriteDWORD(CImageTile<T>::kTile);

    // The reader bounds an entry by this much per tile: a tile that would not fit is a failed save.
    const int64_t capacity = CDovidFileQVI::MaxPackedCellBytes(CImageTile<T>::kTile, CImageTile<T>::kDepth);
    // The tiles are packed a window at a time over the workers and written in cell order, so the bytes
    // are those of one worker packing them in turn; the window bounds the packed bytes held at once.
    const int workers = std::max(1, NMaxThread());
    const size_t window =
        size_t(std::max<int64_t>(int64_t(workers) * 4, (int64_t(16) << 20) / kRawTileBytes<T>));
    std::vector<TTilePacker<T>> packers(static_cast<size_t>(workers));
    std::vector<TPackItem<T>> items;
    bool ok = true;
    for (size_t first = 0; first < jobs.size(); first += window) {
        const size_t last = std::min(jobs.size(), first + window);
        std::vector<void*> params;
        items.resize(last - first);
        for (size_t i = first; i < last; ++i) {
            items[i - first] = {&jobs[i], packers.data(), capacity, zlib};
            params.push_back(&items[i - first]);
        }
        NRunInfo info(&PackTileTask<T>);
        info.threadLimit = workers;
        NRunTask(&info, params);
        for (size_t i = first; i < last; ++i) {
            TTileJob<T>& job = jobs[i];
            if (!job.ok) {
                ok = false;
                job.packed.clear();
            }
            const uint32_t size = uint32_t(job.packed.size());
            out.WriteDWORD(uint32_t(job.c));
            out.WriteDWORD(uint32_t(job.r));
            out.WriteDWORD(zlib ? 0 : 1);
            out.WriteDWORD(size);
            if (size > 0) out.Write(job.packed.data(), size);
            out.WriteAlignDWORD(out.Pos() - start, false);
            std::vector<uint8_t>().swap(job.packed);
        }
    }
    return ok;
}

// One record header of a tile block, checked against the payload.
struct TTileRecord
{
    uint32_t x, y, codec, size;
    int64_t data; // offset of the compressed bytes
};

// Decodes a record's bytes into target (exactly raw bytes for snappy, at most raw for zlib). produced
// receives the bytes decoded. Throws std::bad_alloc when zlib cannot have the memory it inflates with: that
// is no damage of the record.
bool DecodeRecord(const uint8_t* src, const TTileRecord& rec, uint8_t* target, int64_t raw, int64_t& produced,
                  std::string* error)
{
    CDovidFileQVI::recordsDecoded.fetch_add(1, std::memory_order_relaxed);
    if (rec.codec == 0) {
        int32_t n = 0;
        bool outOfMemory = false;
        if (rec.size > uint32_t(INT32_MAX) ||
            !ZlibDecode(src, int32_t(rec.size), target, n, int32_t(raw), &outOfMemory)) {
            if (outOfMemory) throw std::bad_alloc();
            return Fail(error, "a tile's zlib stream does not inflate within the tile");
        }
        produced = n;
        return true;
    }
    size_t length = 0;
    const char* in = reinterpret_cast<const char*>(src);
    if (!snappy::GetUncompressedLength(in, rec.size, &length) || int64_t(length) != raw)
        return Fail(error, "a tile's snappy block does not hold exactly one tile");
    if (!snappy::RawUncompress(in, rec.size, reinterpret_cast<char*>(target)))
        return Fail(error, "a tile's snappy block is corrupt");
    produced = raw;
    return true;
}

// Whether two records carry the same bytes under the same codec, and so decode to the same tile: a flat
// fill is written as one record repeated over its tiles, which then needs inflating only once.
bool SameRecordBytes(const uint8_t* bytes, const TTileRecord& a, const TTileRecord& b)
{
    return a.codec == b.codec && a.size == b.size &&
           std::memcmp(bytes + a.data, bytes + b.data, size_t(a.size)) == 0;
}

// Whether a whole tile's decoded bytes hold one value, which *value receives in its clean form: such a
// tile is kept as that value, as placing and collapsing it would leave it.
template <class T> bool WholeTileFlat(const uint8_t* raw, typename CImageTile<T>::P* value)
{
    using P = typename CImageTile<T>::P;
    constexpr size_t n = size_t(kRawTileBytes<T>);
    bool flat = false;
    if constexpr (CImageTile<T>::kDepth == 1) {
        flat = (raw[0] == 0x00 || raw[0] == 0xFF) && std::memcmp(raw, raw + 1, n - 1) == 0;
        *value = P(uint8_t(raw[0] & 1));
    } else {
        // Equal to itself shifted by one pixel: every pixel is the first.
        flat = std::memcmp(raw, raw + sizeof(P), n - sizeof(P)) == 0;
        std::memcpy(value, raw, sizeof(P));
    }
    T::GetCleanColor(value);
    return flat;
}

// The tile of a record whose bytes decode to one value: kept as that value, never allocated.
template <class T>
void PlaceFlatTile(CImageTile<T>& image, const TTileRecord& rec, typename CImageTile<T>::P value,
                   const CDovidFileQVI::TTilePlaced* placed)
{
    image.SetTileColor(int(rec.x), int(rec.y), value);
    if (placed && *placed) (*placed)(int(rec.x), int(rec.y));
}

// A record of a block of 128-pixel tiles in decoding: its bytes go into a slot of the window's buffer
// first, and into the image only once every record before it decoded. A record that repeats the bytes of
// the one before it in the window takes that one's slot (source) instead of decoding; one that repeats a
// record of an earlier window that decoded to one value takes the value.
template <class P> struct TDecodeJob
{
    const uint8_t* src = nullptr;
    const TTileRecord* rec = nullptr;
    uint8_t* slot = nullptr;
    int64_t raw = 0;
    int64_t produced = 0;
    size_t source = 0;
    bool repeat = false;   // of an earlier window's flat record, whose value is value
    bool wholeFlat = true; // whether a whole tile of one value is kept as that value without placing it
    bool flat = false;
    P value{};
    bool ok = false;
    bool outOfMemory = false; // the record did not decode for want of memory, not for damage
    std::string error;
};

// One record's tile of the image, put in by one worker; distinct records address distinct cells.
template <class T> struct TPlaceItem
{
    CImageTile<T>* image = nullptr;
    TDecodeJob<typename CImageTile<T>::P>* job = nullptr;  // the record's
    TDecodeJob<typename CImageTile<T>::P>* from = nullptr; // the one whose bytes or value it takes
    const CDovidFileQVI::TTilePlaced* placed = nullptr;
    bool ok = false;
};

template <class T> void DecodeJob(TDecodeJob<typename CImageTile<T>::P>& job)
{
    try {
        job.ok = DecodeRecord(job.src, *job.rec, job.slot, job.raw, job.produced, &job.error);
    } catch (const std::bad_alloc&) {
        job.ok = false;
        job.outOfMemory = true;
    }
    job.flat = job.ok && job.wholeFlat && job.produced == job.raw && WholeTileFlat<T>(job.slot, &job.value);
}

template <class T> void DecodeTileTask(void* task)
{
    DecodeJob<T>(*static_cast<TDecodeJob<typename CImageTile<T>::P>*>(GetTaskFuncParam(task)));
}

// The tile of a decoded record, as the serial road makes it: allocated, its decoded bytes, collapsed when
// flat, then announced to placed. A record that fills the whole tile overwrites every byte, so the tile is
// not filled with its former value first; a shorter one keeps that value after its bytes.
template <class T>
bool PlaceTile(CImageTile<T>& image, const TTileRecord& rec, const uint8_t* bytes, int64_t produced,
               const CDovidFileQVI::TTilePlaced* placed)
{
    const int c = int(rec.x), r = int(rec.y);
    T* tile = produced == kRawTileBytes<T> ? NAllocTileNoFill(image, c, r) : image.AllocTile(c, r);
    if (tile == nullptr) return false;
    tile->LockPixel();
    std::memcpy(PixelBytes(*tile), bytes, size_t(produced));
    tile->UnlockPixel();
    image.OptimizeTile(c, r, false);
    if (placed && *placed) (*placed)(c, r);
    return true;
}

template <class T> void PlaceTileTask(void* task)
{
    auto& item = *static_cast<TPlaceItem<T>*>(GetTaskFuncParam(task));
    try {
        item.ok = PlaceTile(*item.image, *item.job->rec, item.from->slot, item.from->produced, item.placed);
    } catch (const std::bad_alloc&) {
        item.ok = false;
    }
}

// Fewest records a block shares out among the workers; below it the calling thread decodes them.
constexpr size_t kParallelTileRecords = 8;

// The records of a block of 128-pixel tiles (checked, of distinct cells) into the image. Records are
// inflated a window at a time over the workers, each into its own slot, and a window's tiles go into the
// image up to its first record that did not decode, so that damage leaves the tiles before it in place and
// none after it, as decoding one record after another does. Throws std::bad_alloc when memory for a tile
// is refused, the tiles before it kept.
template <class T>
bool DecodeTileRecords(CImageTile<T>& image, const uint8_t* bytes, const std::vector<TTileRecord>& records,
                       std::string* error, const CDovidFileQVI::TTilePlaced& placed,
                       const CDovidFileQVI::TBandDone& band)
{
    using P = typename CImageTile<T>::P;
    constexpr int64_t raw = kRawTileBytes<T>;
    std::vector<const TTileRecord*> pixels;
    pixels.reserve(records.size());
    for (const TTileRecord& rec : records)
        if (rec.codec <= 1) pixels.push_back(&rec); // other codecs: the tile keeps its uniform value
    if (pixels.empty()) return true;
    const int workers = std::max(1, NMaxThread());
    // The window bounds the decoded bytes held at once (about 16 MB) and gives each worker several records;
    // the caller hears of every window done, on this thread, however many workers share it.
    const size_t window =
        std::min(pixels.size(), size_t(std::max<int64_t>(int64_t(workers) * 4, (int64_t(16) << 20) / raw)));
    const auto bandDone = [&](size_t done) {
        return !band || band(int64_t(done), int64_t(pixels.size())) || Fail(error, kStoppedText);
    };
    // The last record that decoded to one value, and that value.
    const TTileRecord* flatRecord = nullptr;
    P flatValue{};
    const bool shortRoad = !CDovidFileQVI::inflateEveryRecord;
    if (workers == 1 || pixels.size() < kParallelTileRecords) {
        TBlock scratch(static_cast<uint8_t*>(std::malloc(size_t(raw))));
        if (!scratch) throw std::bad_alloc();
        // The record whose decoded bytes scratch holds.
        const TTileRecord* held = nullptr;
        int64_t produced = 0;
        bool heldFlat = false;
        P heldValue{};
        for (size_t i = 0; i < pixels.size(); ++i) {
            const TTileRecord* rec = pixels[i];
            if (flatRecord && SameRecordBytes(bytes, *rec, *flatRecord)) {
                PlaceFlatTile(image, *rec, flatValue, &placed);
            } else {
                if (!shortRoad || !held || !SameRecordBytes(bytes, *rec, *held)) {
                    if (!DecodeRecord(bytes + rec->data, *rec, scratch.get(), raw, produced, error))
                        return false;
                    held = rec;
                    heldFlat = shortRoad && produced == raw && WholeTileFlat<T>(scratch.get(), &heldValue);
                    if (heldFlat) {
                        flatRecord = rec;
                        flatValue = heldValue;
                    }
                }
                if (heldFlat)
                    PlaceFlatTile(image, *rec, heldValue, &placed);
                else if (!PlaceTile(image, *rec, scratch.get(), produced, &placed))
                    throw std::bad_alloc();
            }
            if ((i + 1) % window == 0 && i + 1 < pixels.size() && !bandDone(i + 1)) return false;
        }
        return true;
    }

    TBlock slots(static_cast<uint8_t*>(std::malloc(size_t(raw) * window)));
    if (!slots) throw std::bad_alloc();
    std::vector<TDecodeJob<P>> jobs(window);
    std::vector<TPlaceItem<T>> places(window);
    std::vector<void*> params;
    for (size_t first = 0; first < pixels.size(); first += window) {
        const size_t n = std::min(window, pixels.size() - first);
        params.clear();
        for (size_t i = 0; i < n; ++i) {
            TDecodeJob<P>& job = jobs[i];
            job = TDecodeJob<P>{};
            job.src = bytes + pixels[first + i]->data;
            job.rec = pixels[first + i];
            job.slot = slots.get() + size_t(raw) * i;
            job.raw = raw;
            job.source = i;
            job.wholeFlat = shortRoad;
            if (flatRecord && SameRecordBytes(bytes, *job.rec, *flatRecord)) {
                job.repeat = true;
                job.value = flatValue;
                job.ok = true;
            } else if (shortRoad && i > 0 && !jobs[i - 1].repeat &&
                       SameRecordBytes(bytes, *job.rec, *jobs[i - 1].rec)) {
                job.source = jobs[i - 1].source;
            } else {
                params.push_back(&job);
            }
        }
        // A window of one colour decodes one record, or none: the calling thread does it.
        if (params.size() > 1) {
            NRunInfo decode(&DecodeTileTask<T>);
            decode.threadLimit = workers;
            NRunTask(&decode, params);
        } else if (!params.empty()) {
            DecodeJob<T>(*static_cast<TDecodeJob<P>*>(params[0]));
        }

        // A repeat fares as the record it repeats, which lies before it.
        size_t good = 0;
        for (size_t i = 0; i < n; ++i)
            if (jobs[i].source != i) {
                jobs[i].ok = jobs[jobs[i].source].ok;
                jobs[i].outOfMemory = jobs[jobs[i].source].outOfMemory;
                jobs[i].error = jobs[jobs[i].source].error;
            }
        while (good < n && jobs[good].ok)
            ++good;
        // Tiles of one value take no pixels: the calling thread keeps them as their values, and only the
        // tiles with pixels go to the workers.
        params.clear();
        for (size_t i = 0; i < good; ++i) {
            const TDecodeJob<P>& from = jobs[jobs[i].source];
            places[i] = {&image, &jobs[i], &jobs[jobs[i].source], &placed, false};
            if (from.repeat || from.flat) {
                PlaceFlatTile(image, *jobs[i].rec, from.value, &placed);
                places[i].ok = true;
            } else {
                params.push_back(&places[i]);
            }
            if (jobs[i].source == i && jobs[i].flat) {
                flatRecord = jobs[i].rec;
                flatValue = jobs[i].value;
            }
        }
        if (!params.empty()) {
            NRunInfo place(&PlaceTileTask<T>);
            place.threadLimit = workers;
            NRunTask(&place, params);
        }
        for (size_t i = 0; i < good; ++i)
            if (!places[i].ok) throw std::bad_alloc();
        if (good < n && jobs[good].outOfMemory) throw std::bad_alloc();
        if (good < n) return Fail(error, jobs[good].error.c_str());
        if (first + n < pixels.size() && !bandDone(first + n)) return false;
    }
    return true;
}

template <class T>
bool OpenTileBlockT(CImageTile<T>& image, const void* data, int64_t length, std::string* error,
                    const CDovidFileQVI::TTilePlaced& placed, const CDovidFileQVI::TBandDone& band)
{
    using P = typename CImageTile<T>::P;
    if (length == 0) return true;
    if (length < 0 || data == nullptr) return Fail(error, "no tile block data");
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (length < 4) return Fail(error, "tile block shorter than its count");
    const uint32_t count = ReadU32(bytes);
    // An empty block is its count, perhaps followed by an edge; anything more is records it does not count.
    if (count == 0) return length <= 8 || Fail(error, "tile block holds more than its counted records");
    if (length < 8) return Fail(error, "tile block ends before its tile edge");
    const uint32_t edge = ReadU32(bytes + 4);
    if (edge < 1 || edge > CDovidFileQVI::kMaxTileEdge) return Fail(error, "tile edge outside 1 ... 1024");
    if (uint64_t(count) > uint64_t(length - 8) / 16)
        return Fail(error, "tile count runs past the end of the block");

    // The grid the records address: the image's own for 128-pixel tiles, else edge-sized cells.
    const int64_t gridCols = (int64_t(image.width) + edge - 1) / edge;
    const int64_t gridRows = (int64_t(image.height) + edge - 1) / edge;
    if (edge == uint32_t(CImageTile<T>::kTile) && (image.cols != gridCols || image.rows != gridRows))
        return Fail(error, "the image has no tile grid");

    // Structure first: nothing changes in the image unless every record header, size and position holds.
    std::vector<TTileRecord> records(count);
    int64_t pos = 8, end = 8;
    for (uint32_t i = 0; i < count; ++i) {
        if (length - pos < 16) return Fail(error, "tile record header past the end of the block");
        TTileRecord& rec = records[i];
        rec.x = ReadU32(bytes + pos);
        rec.y = ReadU32(bytes + pos + 4);
        rec.codec = ReadU32(bytes + pos + 8);
        rec.size = ReadU32(bytes + pos + 12);
        rec.data = pos + 16;
        if (int64_t(rec.x) >= gridCols || int64_t(rec.y) >= gridRows)
            return Fail(error, "tile record outside the tile grid");
        if (int64_t(rec.size) > length - rec.data)
            return Fail(error, "tile record data past the end of the block");
        end = rec.data + int64_t(rec.size);
        pos = (end + 3) & ~int64_t(3);
    }
    // The block ends with its last counted record (and that record's padding): bytes beyond it are records
    // the count does not cover, and loading the first ones alone would drop the rest without a word.
    if (length < end || length > pos) return Fail(error, "tile block holds more than its counted records");
    // Each tile at most once: a repeated position would decode its bytes again for nothing, so the work of
    // a block stays bounded by the image it fills.
    std::vector<uint64_t> cells(count);
    for (uint32_t i = 0; i < count; ++i)
        cells[i] = uint64_t(records[i].y) << 32 | records[i].x;
    std::sort(cells.begin(), cells.end());
    if (std::adjacent_find(cells.begin(), cells.end()) != cells.end())
        return Fail(error, "a tile is recorded twice");

    if (edge == uint32_t(CImageTile<T>::kTile))
        return DecodeTileRecords(image, bytes, records, error, placed, band);

    // Other edges: each record fills a temporary edge x edge image that is blitted, clipped, at its cell.
    const int side = static_cast<int>(edge);
    T cell(side, side);
    if (cell.Width() != int(edge) || cell.Height() != int(edge)) throw std::bad_alloc();
    const int64_t raw = cell.RowBytes() * int64_t(edge);
    TBlock scratch(static_cast<uint8_t*>(std::malloc(size_t(raw))));
    if (!scratch) throw std::bad_alloc();
    bool ok = true;
    // A band of cells is as many as hold about 16 MB decoded.
    const size_t bandCells = size_t(std::max<int64_t>(1, (int64_t(16) << 20) / std::max<int64_t>(raw, 1)));
    for (size_t i = 0; i < records.size(); ++i) {
        const TTileRecord& rec = records[i];
        if (i > 0 && i % bandCells == 0 && band && !band(int64_t(i), int64_t(records.size()))) {
            ok = Fail(error, kStoppedText);
            break;
        }
        cell.Fill(P{});
        if (rec.codec <= 1) {
            int64_t produced = 0;
            if (!DecodeRecord(bytes + rec.data, rec, scratch.get(), raw, produced, error)) {
                ok = false;
                break;
            }
            cell.LockPixel();
            std::memcpy(PixelBytes(cell), scratch.get(), size_t(produced));
            cell.UnlockPixel();
        }
        CBltInfo<P> info(kBltCopy);
        CImageTile<T>::Blt(&info, &image, int(rec.x * edge), int(rec.y * edge), &cell, 0, 0, int(edge),
                           int(edge));
    }
    image.Optimize();
    return ok;
}

// The tiles a block of 128-pixel tile records keeps once decoded into an image of width x height, counted a
// record at a time in one tile of scratch made before the first: a tile is kept unless what it shows inside
// the image is one value, as placing and optimising it would leave it. No tile is made on the way, so the
// count needs the same few buffers whatever room is left and its figure does not follow the room. False,
// counting nothing, for a block of other edges or one whose records do not hold: the caller counts those
// otherwise.
template <class T>
bool CountKeptTileRecordsT(const uint8_t* bytes, int64_t length, int width, int height,
                           const std::function<bool()>& stop, uint64_t& kept)
{
    using P = typename CImageTile<T>::P;
    constexpr int kTile = CImageTile<T>::kTile;
    constexpr int64_t raw = kRawTileBytes<T>;
    kept = 0;
    if (length == 0) return true;
    if (bytes == nullptr || length < 8 || width <= 0 || height <= 0) return false;
    const uint32_t count = ReadU32(bytes);
    if (count == 0) return true;
    if (ReadU32(bytes + 4) != uint32_t(kTile) || uint64_t(count) > uint64_t(length - 8) / 16) return false;
    const int64_t cols = (int64_t(width) + kTile - 1) / kTile, rows = (int64_t(height) + kTile - 1) / kTile;
    std::vector<TTileRecord> records(count);
    int64_t pos = 8;
    for (TTileRecord& rec : records) {
        if (length - pos < 16) return false;
        rec = {ReadU32(bytes + pos), ReadU32(bytes + pos + 4), ReadU32(bytes + pos + 8),
               ReadU32(bytes + pos + 12), pos + 16};
        if (int64_t(rec.x) >= cols || int64_t(rec.y) >= rows || int64_t(rec.size) > length - rec.data)
            return false;
        pos = (rec.data + int64_t(rec.size) + 3) & ~int64_t(3);
    }
    T cell(kTile, kTile);
    if (cell.Width() != kTile || cell.Height() != kTile) throw std::bad_alloc();
    CImageLockPixelGuard<T> lock(&cell);
    uint8_t* pixels = PixelBytes(cell);
    const TTileRecord* held = nullptr;
    bool heldKept = false;
    // About 16 MB of decoded pixels between the questions to stop, as the decode's bands.
    const uint32_t band = uint32_t(std::max<int64_t>(1, (int64_t(16) << 20) / raw));
    for (uint32_t i = 0; i < count; ++i) {
        const TTileRecord& rec = records[i];
        if (i > 0 && i % band == 0 && stop && stop()) break;
        if (rec.codec > 1) continue; // kept as its uniform value
        // A record of the same bytes at a whole tile keeps as the one before did.
        const int w = int(std::min<int64_t>(kTile, width - int64_t(rec.x) * kTile));
        const int h = int(std::min<int64_t>(kTile, height - int64_t(rec.y) * kTile));
        const bool whole = w == kTile && h == kTile;
        if (held && whole && SameRecordBytes(bytes, rec, *held)) {
            kept += heldKept;
            continue;
        }
        int64_t produced = 0;
        // What a short stream leaves of the tile is the value a new layer's tiles hold.
        std::memset(pixels, 0, size_t(raw));
        if (!DecodeRecord(bytes + rec.data, rec, pixels, raw, produced, nullptr)) break;
        P value{};
        heldKept = !(whole ? cell.IsFlat(&value) : NTileFlatInside(cell, w, h, &value));
        held = whole ? &rec : nullptr;
        kept += heldKept;
    }
    return true;
}

template <class T> bool SaveRowBlockT(const CImageTile<T>& image, CBitBuffer& out)
{
    const int64_t rowBytes = CDovidFileQVI::RowLayoutBytes(image.width, CImageTile<T>::kDepth);
    if (image.width <= 0 || image.height <= 0) return !out.failed;
    image.LockCache();
    auto* line = image.CacheLine(0);
    if (line == nullptr) {
        image.UnlockCache();
        return false;
    }
    for (int y = 0; y < image.height; ++y) {
        if (!image.IsLineColored(0, y, image.width)) continue;
        image.CachePush(line, 0, y, image.width);
        out.WriteDWORD(uint32_t(y));
        out.WriteBufferByte(line, rowBytes);
    }
    image.UnlockCache();
    return !out.failed;
}

// Bytes of a tile run that hold its first n pixels (on 1-bit runs the bytes their bits lie in).
template <class T> constexpr size_t RunPixelBytes(int n)
{
    using P = typename CImageTile<T>::P;
    return CImageTile<T>::kDepth == 1 ? (size_t(n) + 7) / 8 : size_t(n) * sizeof(P);
}

// Whether the first n pixels of a run (n >= 1) all equal value.
template <class T> bool RunHolds(const uint8_t* run, int n, typename CImageTile<T>::P value)
{
    using P = typename CImageTile<T>::P;
    if constexpr (CImageTile<T>::kDepth == 1) {
        const uint8_t whole = (value.v & 1) ? 0xFF : 0x00;
        for (int b = 0; b < n / 8; ++b)
            if (run[b] != whole) return false;
        const uint8_t partMask = uint8_t((1u << (n & 7)) - 1);
        return (n & 7) == 0 || ((run[n / 8] ^ whole) & partMask) == 0;
    } else {
        // Equal to its first pixel and to itself shifted by one pixel: every pixel is that one.
        return std::memcmp(run, &value, sizeof(P)) == 0 &&
               std::memcmp(run, run + sizeof(P), size_t(n - 1) * sizeof(P)) == 0;
    }
}

// The value of a run's first pixel.
template <class T> typename CImageTile<T>::P RunFirst(const uint8_t* run)
{
    using P = typename CImageTile<T>::P;
    P value{};
    if constexpr (CImageTile<T>::kDepth == 1)
        value = P(uint8_t(run[0] & 1));
    else
        std::memcpy(&value, run, sizeof(P));
    return value;
}

// Puts one tile row of the image from the rows of a band (rows[ty] the bytes of record row r * 128 + ty,
// null where no record gave that row, which then keeps what its tile held). A tile whose rows the records
// make one colour is kept as that value, never allocated; the others are allocated, take their rows and,
// with collapse, a new one is optimised as the whole image's Optimize would. Every tile of the row is
// announced to placed. Throws std::bad_alloc when a tile cannot be allocated, the tiles before it put.
template <class T>
void PutRowBand(CImageTile<T>& image, int r, const uint8_t* const* rows, bool collapse,
                const CDovidFileQVI::TTilePlaced& placed)
{
    using P = typename CImageTile<T>::P;
    constexpr int kTile = CImageTile<T>::kTile;
    const int insideH = std::min(kTile, image.height - r * kTile);
    int first = -1;
    bool gaps = false;
    for (int ty = 0; ty < insideH; ++ty) {
        if (rows[ty] == nullptr)
            gaps = true;
        else if (first < 0)
            first = ty;
    }
    if (first < 0) return;
    for (int c = 0; c < image.cols; ++c) {
        const int insideW = std::min(kTile, image.width - c * kTile);
        const size_t at = size_t(c) * size_t(CImageTile<T>::kRunBytes);
        P held{};
        const bool present = std::as_const(image).GetTile(c, r, &held) != nullptr;
        if (!present) {
            const P value = RunFirst<T>(rows[first] + at);
            bool flat = !gaps || value == held;
            for (int ty = first; flat && ty < insideH; ++ty)
                flat = rows[ty] == nullptr || RunHolds<T>(rows[ty] + at, insideW, value);
            // Rows that only repeat the tile's own value change nothing.
            if (flat && value == held) {
                if (placed) placed(c, r);
                continue;
            }
            if (flat && collapse) {
                P clean = value;
                T::GetCleanColor(&clean);
                image.SetTileColor(c, r, clean);
                if (placed) placed(c, r);
                continue;
            }
        }
        T* tile = image.AllocTile(c, r);
        if (tile == nullptr) throw std::bad_alloc();
        {
            CImageLockPixelGuard<T> lock(tile);
            for (int ty = first; ty < insideH; ++ty)
                if (rows[ty])
                    std::memcpy(tile_detail::TileRow(tile, ty), rows[ty] + at, RunPixelBytes<T>(insideW));
        }
        // A tile that was there before (its tile row met again) is left to the image's collapse at the
        // end, so that rows going back and forth between tile rows do not scan whole tiles at each turn.
        if (collapse && !present) NOptimizeTileCounted(image, c, r);
        if (placed) placed(c, r);
    }
}

// The row layout is read a tile row at a time: the records of one tile row are gathered, then each of its
// tiles is put whole, so a tile of one colour is never allocated and at most one tile row is allocated
// beyond what the image keeps. Records of a tile row met again later (a layout not in row order) are put
// over what the image holds by then, as record after record would.
template <class T>
bool OpenRowBlockT(CImageTile<T>& image, const void* data, int64_t length, std::string* error,
                   const CDovidFileQVI::TTilePlaced& placed, const CDovidFileQVI::TBandDone& band)
{
    constexpr int kTile = CImageTile<T>::kTile;
    if (length < 0 || (length > 0 && data == nullptr)) return Fail(error, "no row data");
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const int64_t recordBytes = 4 + CDovidFileQVI::RowLayoutBytes(image.width, CImageTile<T>::kDepth);
    const int64_t records = length / recordBytes;
    // A payload that ends inside a record keeps the rows before it, and its tiles as they were written: the
    // image is not collapsed.
    const bool whole = length % recordBytes == 0;
    const bool writable = image.tiles != nullptr && image.width > 0 && image.height > 0;
    if (writable && whole) NPrepareOptimize(image);
    std::vector<const uint8_t*> rows(kTile, nullptr);
    int current = -1;
    const auto put = [&]() {
        if (current < 0) return;
        PutRowBand(image, current, rows.data(), whole, placed);
        std::fill(rows.begin(), rows.end(), nullptr);
        current = -1;
    };
    for (int64_t i = 0; i < records; ++i) {
        const uint8_t* record = bytes + i * recordBytes;
        const uint32_t y = ReadU32(record);
        if (!writable || y >= uint32_t(image.height)) continue;
        const int r = int(y) / kTile;
        if (r != current) {
            if (current >= 0) {
                put();
                if (band && !band(i, records)) return Fail(error, kStoppedText);
            }
            current = r;
        }
        rows[size_t(y) % kTile] = record + 4;
    }
    put();
    if (!whole) return Fail(error, "row data ends inside a row record");
    if (writable) image.Optimize();
    return true;
}

} // namespace

int64_t CDovidFileQVI::RowLayoutBytes(int width, int depth)
{
    const int64_t w = (std::max<int64_t>(width, 0) + 63) / 64 * 64;
    return w * depth / 8;
}

int64_t CDovidFileQVI::MaxPackedCellBytes(int edge, int depth)
{
    const int64_t e = std::max(edge, 0);
    return 2 * ((e * e * std::max(depth, 0) + 7) / 8);
}

int64_t CDovidFileQVI::MaxPixelEntryBytes(int width, int height, int depth, int binType)
{
    const int64_t w = std::max(width, 0), h = std::max(height, 0);
    if (binType != kBinTiles) return h * (4 + RowLayoutBytes(width, depth));
    // A block is a count, an edge and records of a 16-byte header, the compressed cell and padding. Our
    // writer stores whole 128-pixel tiles, an edge tile at full size however few of its pixels lie in the
    // image; cells of 64 pixels leave room for blocks of smaller edges.
    auto most = [&](int edge, int64_t header) {
        const int64_t cells = ((w + edge - 1) / edge) * ((h + edge - 1) / edge);
        return 8 + cells * (header + MaxPackedCellBytes(edge, depth));
    };
    return std::max(most(CImageTile32::kTile, 16 + 3), most(64, 64));
}

// clang-format off
bool CDovidFileQVI::SaveTileBlock(const CImageTile64& image, CFileSeek& out, bool zlib) { return SaveTileBlockT(image, out, zlib); }
bool CDovidFileQVI::SaveTileBlock(const CImageTile32& image, CFileSeek& out, bool zlib) { return SaveTileBlockT(image, out, zlib); }
bool CDovidFileQVI::SaveTileBlock(const CImageTile16& image, CFileSeek& out, bool zlib) { return SaveTileBlockT(image, out, zlib); }
bool CDovidFileQVI::SaveTileBlock(const CImageTile8& image, CFileSeek& out, bool zlib) { return SaveTileBlockT(image, out, zlib); }
bool CDovidFileQVI::SaveTileBlock(const CImageTile1& image, CFileSeek& out, bool zlib) { return SaveTileBlockT(image, out, zlib); }

bool CDovidFileQVI::SaveRowBlock(const CImageTile64& image, CBitBuffer& out) { return SaveRowBlockT(image, out); }
bool CDovidFileQVI::SaveRowBlock(const CImageTile32& image, CBitBuffer& out) { return SaveRowBlockT(image, out); }
bool CDovidFileQVI::SaveRowBlock(const CImageTile8& image, CBitBuffer& out) { return SaveRowBlockT(image, out); }
bool CDovidFileQVI::SaveRowBlock(const CImageTile1& image, CBitBuffer& out) { return SaveRowBlockT(image, out); }

bool CDovidFileQVI::OpenTileBlock(CImageTile64& image, const void* data, int64_t length, std::string* error, const TTilePlaced& placed, const TBandDone& band) { return OpenTileBlockT(image, data, length, error, placed, band); }
bool CDovidFileQVI::OpenTileBlock(CImageTile32& image, const void* data, int64_t length, std::string* error, const TTilePlaced& placed, const TBandDone& band) { return OpenTileBlockT(image, data, length, error, placed, band); }
bool CDovidFileQVI::OpenTileBlock(CImageTile16& image, const void* data, int64_t length, std::string* error, const TTilePlaced& placed, const TBandDone& band) { return OpenTileBlockT(image, data, length, error, placed, band); }
bool CDovidFileQVI::OpenTileBlock(CImageTile8& image, const void* data, int64_t length, std::string* error, const TTilePlaced& placed, const TBandDone& band) { return OpenTileBlockT(image, data, length, error, placed, band); }
bool CDovidFileQVI::OpenTileBlock(CImageTile1& image, const void* data, int64_t length, std::string* error, const TTilePlaced& placed, const TBandDone& band) { return OpenTileBlockT(image, data, length, error, placed, band); }

bool CDovidFileQVI::OpenRowBlock(CImageTile64& image, const void* data, int64_t length, std::string* error, const TTilePlaced& placed, const TBandDone& band) { return OpenRowBlockT(image, data, length, error, placed, band); }
bool CDovidFileQVI::OpenRowBlock(CImageTile32& image, const void* data, int64_t length, std::string* error, const TTilePlaced& placed, const TBandDone& band) { return OpenRowBlockT(image, data, length, error, placed, band); }
bool CDovidFileQVI::OpenRowBlock(CImageTile16& image, const void* data, int64_t length, std::string* error, const TTilePlaced& placed, const TBandDone& band) { return OpenRowBlockT(image, data, length, error, placed, band); }
bool CDovidFileQVI::OpenRowBlock(CImageTile8& image, const void* data, int64_t length, std::string* error, const TTilePlaced& placed, const TBandDone& band) { return OpenRowBlockT(image, data, length, error, placed, band); }
bool CDovidFileQVI::OpenRowBlock(CImageTile1& image, const void* data, int64_t length, std::string* error, const TTilePlaced& placed, const TBandDone& band) { return OpenRowBlockT(image, data, length, error, placed, band); }
// clang-format on

bool NCountKeptTileRecords(const uint8_t* data, int64_t length, int width, int height, int depth,
                           const std::function<bool()>& stop, uint64_t& kept)
{
    switch (depth) {
    case 64:
        return CountKeptTileRecordsT<CImage64>(data, length, width, height, stop, kept);
    case 32:
        return CountKeptTileRecordsT<CImage32>(data, length, width, height, stop, kept);
    case 16:
        return CountKeptTileRecordsT<CImage16>(data, length, width, height, stop, kept);
    case 8:
        return CountKeptTileRecordsT<CImage8>(data, length, width, height, stop, kept);
    case 1:
        return CountKeptTileRecordsT<CImage1>(data, length, width, height, stop, kept);
    default:
        kept = 0;
        return false;
    }
}

} // namespace vesk
