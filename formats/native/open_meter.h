// What an open of a layered document builds, counted against its memory budget. What the file declares is
// taken before it is made: every layer's and mask's grids for its declared size, the painted tiles of each
// pixel entry a band ahead of its decode. What the open then really grows (the C heap and the tile stores'
// runs beside it, and under an address-space limit the space mapped) is taken as it goes, less what was taken
// ahead for it, so that a part the declaration does not foresee still counts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_OPEN_METER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KV_OPEN_METER_SANITIZER 1
#endif
#endif
#if KV_OPEN_METER_SANITIZER
#include <cstddef>
// Part of every sanitizer's runtime; g++ ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "engine/base/open_memory.h"
#include "formats/native/qvi_file.h"
#include "vesk/memory/image_runs.h"
#include "vesk/mipmap/mipmap.h"
#include "vesk/runtime/task.h"

namespace vesk {

// Bytes of the process heap in use: the C library's count, or the sanitizer's where one stands in for
// the C library's allocator.
inline uint64_t NHeapInUse()
{
#if KV_OPEN_METER_SANITIZER
    return uint64_t(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = ::mallinfo2();
    return uint64_t(m.uordblks) + uint64_t(m.hblkhd);
#endif
}

// Bytes the process holds for images and everything else: the heap and the runs that tile stores are
// carved from, which the heap's count never sees.
inline uint64_t NOpenMemoryInUse()
{
    const int64_t runs = NImageRunBytes();
    return NHeapInUse() + uint64_t(runs > 0 ? runs : 0);
}

// Bytes of address space the process has mapped, as the kernel counts them against RLIMIT_AS; 0 when
// they cannot be read.
inline uint64_t NAddressSpaceInUse()
{
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return uint64_t(pages) * uint64_t(::sysconf(_SC_PAGESIZE));
}

// Whether an address-space limit (ulimit -v) is in force: then what counts is the space mapped, which
// grows by more than the heap (a thread's stack and malloc arena, the tile runs).
inline bool NAddressSpaceCapped()
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// Bytes of one 128 x 128 tile of that many bits per pixel.
inline uint64_t NTileBytes(int depth)
{
    return uint64_t(128) * 128 * uint64_t(depth) / 8;
}

// Bytes of the levels a layer's pyramid makes over that many painted tiles of its image: each level holds
// at least a quarter of the tiles of the level above (the 2 x 2 tiles a level tile reduces), and a level of
// painted tiles at least one, down the ten levels. Tiles of one colour make none. 1-bit layers keep 8-bit
// levels, the other raster kinds levels of their own depth.
inline uint64_t NPyramidBytes(uint64_t tiles, int depth)
{
    uint64_t levels = 0;
    for (int k = 0; k < 10 && tiles > 0; ++k) {
        tiles = (tiles + 3) / 4;
        levels += tiles;
    }
    return levels * NTileBytes(depth == 1 ? 8 : depth);
}

// The open ran past its budget; the open that catches it leaves nothing of the file behind.
struct TOverBudget : std::exception
{
    const char* what() const noexcept override { return "not enough free memory"; }
};

class CBudgetMeter
{
public:
    // Counting starts now.
    explicit CBudgetMeter(COpenBudget& budget)
        : budget(budget), high(NOpenMemoryInUse()), capped(NAddressSpaceCapped()),
          highSpace(capped ? NAddressSpaceInUse() : 0)
    {
    }

    // Bytes the file declares the open will make, taken before any of them is made; the growth they
    // cause is not taken again. Throws TOverBudget.
    void Take(uint64_t bytes)
    {
        if (TryTake(bytes)) return;
        RefuseNeeding(budget.Needed());
        throw TOverBudget();
    }
    // As Take, but false, taking nothing, when the budget cannot hold the bytes.
    bool TryTake(uint64_t bytes)
    {
        if (!budget.Take(bytes)) return false;
        ahead += bytes;
        aheadInSpace += bytes;
        return true;
    }
    // Bytes taken ahead that will not be made after all (no more than is still ahead: what the process
    // grew by since was counted against it).
    void GiveBack(uint64_t bytes)
    {
        const uint64_t back = std::min(bytes, ahead);
        budget.Give(back);
        ahead -= back;
        aheadInSpace -= std::min(back, aheadInSpace);
    }
    // The painted bytes the pixel entries decoded so far kept: beside what the file declares, what the
    // document holds at the least.
    uint64_t Kept() const { return kept; }
    void AddKept(uint64_t bytes) { kept += bytes; }
    // The open is refused and has counted what it needs at the least: the budget names that, whatever the
    // open had asked for when the room ran out, which follows the room. A count within what was free names
    // no figure: the room ran out all the same, and the user is told so rather than a need just past it.
    void RefuseNeeding(uint64_t bytes) { budget.RefuseNeeding(bytes); }
    // The allocator refused what the budget still allowed (COpenBudget::Exhausted).
    void Exhausted() { budget.Exhausted(); }
    // Takes what the process grew past its highest mark since counting started, less what was taken
    // ahead, so that what the open frees on the way is not counted again; throws TOverBudget. Under an
    // address-space limit the mapped space is counted too, and the larger growth taken.
    void Charge()
    {
        uint64_t grown = Growth(NOpenMemoryInUse(), high, ahead);
        if (capped) grown = std::max(grown, Growth(NAddressSpaceInUse(), highSpace, aheadInSpace));
        if (grown > 0 && !budget.Take(grown)) throw TOverBudget();
    }

private:
    // What a count grew past its highest mark, less what was taken ahead for it; moves the mark.
    static uint64_t Growth(uint64_t now, uint64_t& mark, uint64_t& ahead)
    {
        if (now <= mark) return 0;
        uint64_t grown = now - mark;
        mark = now;
        const uint64_t known = std::min(grown, ahead);
        ahead -= known;
        return grown - known;
    }

    COpenBudget& budget;
    uint64_t high = 0;
    uint64_t ahead = 0;
    bool capped = false;
    uint64_t highSpace = 0;
    uint64_t aheadInSpace = 0;
    uint64_t kept = 0;
};

// The most tiles one band of a tile block's decode places: the decoder places its records a window at a
// time, about 16 MB of decoded pixels or four records a worker, whichever is more, and reports after each.
inline uint64_t NBandTiles(int depth)
{
    const uint64_t bytes = NTileBytes(depth);
    const uint64_t workers = uint64_t(std::max(1, NMaxThread()));
    return std::max<uint64_t>(workers * 4, ((uint64_t(16) << 20) + bytes - 1) / bytes);
}

// The painted tiles of one pixel entry, taken from the budget a band at a time as it is decoded: what the
// entry has kept so far and, ahead of it, what its next band can place (no more than it declares). An
// entry stored as whole tiles of one colour then never holds the budget for tiles it will not keep, and a
// document that fits opens. held: the tiles of the entry's depth its image holds.
class CEntryTake
{
public:
    // Takes the first band; bandTiles is the whole entry for a decoder that reports no bands. Throws
    // TOverBudget.
    CEntryTake(CBudgetMeter& meter, uint64_t declared, uint64_t bandTiles, int depth)
        : meter(meter), declared(declared), band(std::max<uint64_t>(bandTiles, 1)),
          tileBytes(NTileBytes(depth))
    {
        if (!TakeUpTo(std::min(declared, band) * tileBytes)) throw TOverBudget();
    }
    // The tiles the image held before the decode, which are not the entry's.
    void From(uint64_t held) { before = held; }
    // After a band: what is taken becomes what is kept and the next band. False when the budget cannot
    // hold that; the decode stops there.
    bool Band(uint64_t held)
    {
        const uint64_t kept = Kept(held);
        return TakeUpTo((kept + std::min(band, declared > kept ? declared - kept : 0)) * tileBytes);
    }
    // Once decoded: what was kept stays taken and counts as kept, the rest goes back. False when what was
    // kept passes what the budget holds.
    bool Done(uint64_t held)
    {
        const uint64_t bytes = Kept(held) * tileBytes;
        if (!TakeUpTo(bytes)) return false;
        meter.AddKept(bytes);
        return true;
    }

private:
    uint64_t Kept(uint64_t held) const { return held > before ? held - before : 0; }
    bool TakeUpTo(uint64_t bytes)
    {
        if (bytes > taken) {
            if (!meter.TryTake(bytes - taken)) return false;
        } else {
            meter.GiveBack(taken - bytes);
        }
        taken = bytes;
        return true;
    }

    CBudgetMeter& meter;
    const uint64_t declared;
    const uint64_t band;
    const uint64_t tileBytes;
    uint64_t before = 0;
    uint64_t taken = 0;
};

// The meter of the open running on this thread, so that the element readers it calls (masks) count what
// they are about to decode; null outside an open.
inline CBudgetMeter*& NOpenMeterOfThread()
{
    static thread_local CBudgetMeter* meter = nullptr;
    return meter;
}

struct TOpenMeterScope
{
    CBudgetMeter* outer;
    explicit TOpenMeterScope(CBudgetMeter& meter) : outer(NOpenMeterOfThread())
    {
        NOpenMeterOfThread() = &meter;
    }
    ~TOpenMeterScope() { NOpenMeterOfThread() = outer; }
    TOpenMeterScope(const TOpenMeterScope&) = delete;
    TOpenMeterScope& operator=(const TOpenMeterScope&) = delete;
};

// The bytes a container entry inflates to, from its header: 0 when it is missing, empty or larger than
// maxBytes (which its fetch refuses).
inline uint64_t NPackedRawBytes(CPackerDecode* container, const std::string& name, int64_t maxBytes)
{
    TPackerHeader header{};
    uint8_t none = 0;
    int got = 0;
    if (!container || name.empty() || !container->Peek(name.c_str(), header, &none, 0, &got) ||
        header.rawSize <= 0 || int64_t(header.rawSize) > maxBytes)
        return 0;
    return uint64_t(header.rawSize);
}

// A row layout is inflated whole before a row is read. Its raw size, from the entry's header, is taken from
// the meter before it is made, so that memory too short for it refuses the open as memory that is short
// (TOverBudget) instead of growing past what is free or, where the allocator refuses it, reading as a
// damaged entry. It goes back at Release, or at the end. Nothing is taken without a meter, or for an entry
// that is missing or larger than maxBytes (which the fetch refuses).
class CPackedRowsTake
{
public:
    CPackedRowsTake(CBudgetMeter* meter, CPackerDecode* container, const std::string& name, int64_t maxBytes)
        : meter(meter)
    {
        const uint64_t bytes = meter ? NPackedRawBytes(container, name, maxBytes) : 0;
        if (bytes > 0) {
            meter->Take(bytes);
            taken = bytes;
        }
    }
    ~CPackedRowsTake() { Release(); }
    CPackedRowsTake(const CPackedRowsTake&) = delete;
    CPackedRowsTake& operator=(const CPackedRowsTake&) = delete;

    void Release()
    {
        if (meter) meter->GiveBack(taken);
        taken = 0;
    }

private:
    CBudgetMeter* meter;
    uint64_t taken = 0;
};

// The tiles of an image of that size (a row layout fills them all).
inline uint64_t NTilesOf(int64_t width, int64_t height)
{
    return width > 0 && height > 0 ? uint64_t((width + 127) / 128) * uint64_t((height + 127) / 128) : 0;
}

// The 128-pixel tiles a tile block of the native documents can fill in an image of that size, told from
// its first 8 bytes (the record count and the records' edge) and its whole length: no more records than
// the length holds headers for, each filling the tiles its edge spans, and no more tiles than the image
// has. 0 for anything shorter than a block.
inline uint64_t NDeclaredTiles(const uint8_t* head, int64_t length, int64_t width, int64_t height)
{
    if (head == nullptr || length < 8) return 0;
    const auto word = [head](int at) {
        return uint32_t(head[at]) | uint32_t(head[at + 1]) << 8 | uint32_t(head[at + 2]) << 16 |
               uint32_t(head[at + 3]) << 24;
    };
    const uint64_t records = std::min<uint64_t>(word(0), uint64_t(length - 8) / 16);
    // The tiles one record's cell crosses in each direction: cells lie at multiples of their edge, so an
    // edge that is a multiple or a divisor of 128 keeps to whole tiles, any other may cross one more. An
    // edge past the largest a reader takes is refused with the block.
    const uint64_t edge = std::min<uint64_t>(word(4), 1024);
    const uint64_t span = edge >= 128                   ? edge / 128 + (edge % 128 != 0 ? 2 : 0)
                          : edge > 0 && 128 % edge != 0 ? 2
                                                        : 1;
    return std::min(records * span * span, NTilesOf(width, height));
}

// The tiles a row layout of that length can fill: its whole records, each a row index and recordBytes
// of pixels, touch no more tile rows than they are (nor than the image has), each of them whole.
inline uint64_t NRowLayoutTiles(int64_t length, int64_t recordBytes, int64_t width, int64_t height)
{
    if (length <= 0 || recordBytes <= 0 || width <= 0 || height <= 0) return 0;
    const uint64_t rows = std::min<uint64_t>(uint64_t(length / recordBytes), uint64_t((height + 127) / 128));
    return rows * uint64_t((width + 127) / 128);
}

// The tiles a pixel entry of the native documents fills in an image of w x h pixels at depth, told from
// its first 8 bytes and its length (its raw size): a tile block (tiles) or a row layout.
inline uint64_t NPixelEntryTiles(const uint8_t* head, int64_t length, bool tiles, int w, int h, int depth)
{
    return tiles ? NDeclaredTiles(head, length, w, h)
                 : NRowLayoutTiles(length, 4 + CDovidFileQVI::RowLayoutBytes(w, depth), w, h);
}

// The 128-pixel tiles a tile block keeps once decoded into an image of width x height at depth (kept),
// counted a record at a time in one tile of scratch, so that the count needs the same few buffers whatever
// room is left; stop is asked between bands of records and ends the count where it stands. False, counting
// nothing, for a block of cells of another edge or whose records do not hold. Throws std::bad_alloc when
// even that scratch cannot be had.
bool NCountKeptTileRecords(const uint8_t* data, int64_t length, int width, int height, int depth,
                           const std::function<bool()>& stop, uint64_t& kept);

// Bytes a bitmap material of that size keeps once read, painted all over: the 32-bit tiles of its image and
// of its pyramid's levels.
inline uint64_t NMaterialBitmapBytes(int width, int height)
{
    if (width <= 0 || height <= 0) return 0;
    uint64_t tiles = NTilesOf(width, height);
    for (int k = 0; k < 10; ++k)
        tiles += NTilesOf(NMipmapLevelSize(width, k), NMipmapLevelSize(height, k));
    return tiles * NTileBytes(32);
}

// Keeps width x height as the open's largest bitmap material (info.materialWidth, materialHeight) where it
// holds more pixels than the one kept so far.
template <class TInfo> void NKeepLargerMaterial(TInfo& info, int width, int height)
{
    if (int64_t(width) * height > int64_t(info.materialWidth) * info.materialHeight) {
        info.materialWidth = width;
        info.materialHeight = height;
    }
}

// Adds to tiles[k] the 128-pixel tiles that a bitmap material of w x h placed at (x, y), scaled by mulx,
// muly and turned by rot, covers in level k of a layer's material image of layerW x layerH (0 the image,
// then its pyramid's ten levels). Its place is its centre; scaled or turned, the square about the centre
// that holds it whatever its angle. A placement no reader takes draws nothing.
inline void NAddPlacedMaterialTiles(int ix, int iy, double mulx, double muly, double rot, int w, int h,
                                    int layerW, int layerH, std::vector<uint64_t>& tiles)
{
    const double x = ix, y = iy;
    for (const double v : {x, y, mulx, muly, rot})
        if (!std::isfinite(v) || std::fabs(v) > 1e9) return;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (mulx == 1 && muly == 1 && rot == 0) {
        x0 = double(int64_t(ix) - w / 2);
        y0 = double(int64_t(iy) - h / 2);
        x1 = x0 + w;
        y1 = y0 + h;
    } else {
        const double r = 0.5 * std::hypot(w * mulx, h * muly);
        x0 = std::floor(x - r);
        y0 = std::floor(y - r);
        x1 = std::ceil(x + r);
        y1 = std::ceil(y + r);
    }
    tiles.resize(11, 0);
    for (int k = 0; k < 11; ++k) {
        const double scale = std::ldexp(1.0, -k);
        const int64_t sizeW = k == 0 ? layerW : NMipmapLevelSize(layerW, k - 1);
        const int64_t sizeH = k == 0 ? layerH : NMipmapLevelSize(layerH, k - 1);
        const int64_t left = std::max<int64_t>(0, int64_t(std::floor(x0 * scale)));
        const int64_t top = std::max<int64_t>(0, int64_t(std::floor(y0 * scale)));
        const int64_t right = std::min<int64_t>(sizeW, int64_t(std::ceil(x1 * scale)));
        const int64_t bottom = std::min<int64_t>(sizeH, int64_t(std::ceil(y1 * scale)));
        if (right <= left || bottom <= top) continue;
        tiles[size_t(k)] +=
            uint64_t((right - 1) / 128 - left / 128 + 1) * uint64_t((bottom - 1) / 128 - top / 128 + 1);
    }
}

// Bytes of a layer's material image of layerW x layerH and its pyramid that the materials drawn into it
// fill, tiles as NAddPlacedMaterialTiles gathered them: no level keeps more tiles than it has.
inline uint64_t NPlacedMaterialBytes(const std::vector<uint64_t>& tiles, int layerW, int layerH)
{
    uint64_t bytes = 0;
    for (size_t k = 0; k < tiles.size(); ++k)
        bytes += std::min(tiles[k], k == 0 ? NTilesOf(layerW, layerH)
                                           : NTilesOf(NMipmapLevelSize(layerW, int(k) - 1),
                                                      NMipmapLevelSize(layerH, int(k) - 1))) *
                 NTileBytes(32);
    return bytes;
}

} // namespace vesk
