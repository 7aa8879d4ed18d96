/*
 * Builds a tiled 32-bit image, or feeds a receiver of rows, from bands that a reader fills one at
 * a time. Begin fixes the size and charges the budget; the reader then fills the band and commits
 * it, or hands over tiles or columns directly, and StoreTile decides whether a tile needs pixels
 * of its own. With a receiver set, SendLines keeps the lines in order and fills gaps with
 * transparent ones. A budget refusal or a cancel is kept in stop, and later commits, Take and
 * Report then fail.
 */
#include "engine/base/image_bands.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/open_memory.h"
#include "vesk/image/image32.h"

namespace vesk {

namespace {

constexpr int kTile = CImageTile32::kTile;
constexpr uint64_t kTileBytes = uint64_t(kTile) * kTile * sizeof(TBpp32);
// A tile's pointer, uniform value and counts in the grid's tables.
constexpr uint64_t kGridBytesPerTile = 3 * sizeof(void*) + 2 * sizeof(uint64_t);

} // namespace

void NTileImageRow(const CImageTile32& image, int y, TBpp32* row)
{
    const int r = y / CImageTile32::kTile;
    for (int c = 0; c < image.cols; ++c) {
        TBpp32 colour;
        const CImage32* tile = image.GetTile(c, r, &colour);
        TBpp32* run = row + size_t(c) * CImageTile32::kTile;
        if (tile)
            std::copy_n(tile->PixelAddressNC(0, y % CImageTile32::kTile), CImageTile32::kTile, run);
        else
            std::fill_n(run, CImageTile32::kTile, colour);
    }
}

CImageBands::CImageBands(CImageTile32& target, COpenBudget& budget, TProgressCallback progress)
    : target(target), budget(budget), progress(progress)
{
}

uint64_t CImageBands::TileBytesOf(int w, int h)
{
    if (w < 1 || h < 1) return 0;
    // Partial tiles round up: 300 x 129 with 128-pixel tiles is 3 x 2 = 6 tiles. The casts come
    // before the products so that these are formed in 64 bits.
    return uint64_t((w + kTile - 1) / kTile) * uint64_t((h + kTile - 1) / kTile) * kTileBytes;
}

uint64_t CImageBands::BudgetOfDetail(int w, int h)
{
    if (w < 1 || h < 1) return 0;
    const uint64_t tiles = uint64_t((w + kTile - 1) / kTile) * uint64_t((h + kTile - 1) / kTile);
    return tiles * (kGridBytesPerTile + kTileBytes) + uint64_t(w) * kBand * sizeof(TBpp32);
}

bool CImageBands::Begin(int w, int h)
{
    // A size out of range leaves stop as it was, unlike the refusals below, which set kMemory.
    if (w < 1 || h < 1 || w > 32767 || h > 32767) return false;
    // The size is known even when refused, so that the refusal can name it.
    width = w;
    height = h;
    // With a receiver the target stays empty, so no tile grid is charged for it.
    const uint64_t tiles = rows ? 0 : uint64_t((w + kTile - 1) / kTile) * uint64_t((h + kTile - 1) / kTile);
    const uint64_t bandBytes = uint64_t(w) * kBand * sizeof(TBpp32);
    if (!budget.Take(tiles * kGridBytesPerTile + bandBytes)) {
        stop = TBandsStop::kMemory;
        return false;
    }
    try {
        band.assign(size_t(w) * kBand, TBpp32());
    } catch (const std::bad_alloc&) {
        stop = TBandsStop::kMemory;
        return false;
    }
    if (rows ? !rows->begin(w, h, order) : !target.Resize(w, h)) {
        band.clear();
        stop = TBandsStop::kMemory;
        return false;
    }
    return true;
}

void CImageBands::FinishRows()
{
    if (!rows || band.empty()) return;
    // Long enough for a row or a column, whichever the order asks for.
    const std::vector<TBpp32> clear(size_t(std::max(width, height)), TBpp32{});
    for (; rowsSent < Lines(); ++rowsSent)
        rows->row(clear.data(), 1);
}

bool CImageBands::SendLines(int first, int count, const TBpp32* pixels, ptrdiff_t next, size_t step)
{
    // In order only: a line before those already sent cannot be given again.
    if (first < rowsSent) return false;
    const std::vector<TBpp32> clear(first > rowsSent ? size_t(std::max(width, height)) : 0, TBpp32{});
    for (; rowsSent < first; ++rowsSent)
        rows->row(clear.data(), 1);
    // A negative next walks backwards through the buffer, as the bottom-up and right-first orders
    // need.
    for (int k = 0; k < count; ++k)
        rows->row(pixels + ptrdiff_t(k) * next, step);
    rowsSent = first + count;
    return true;
}

void CImageBands::Clear(TBpp32 value)
{
    std::fill(band.begin(), band.end(), value);
}

bool CImageBands::Commit(int b)
{
    if (stop != TBandsStop::kNone || b < 0 || b >= Bands() || band.empty()) return false;
    const int top = b * kBand;
    const int count = std::min(kBand, height - top);
    if (rows && NBandColumns(order)) return false;
    // Bottom first, the band's last row is its first line.
    if (rows && (order == TBandOrder::kBottomUp
                     ? !SendLines(height - top - count, count, BandRow(count - 1), -ptrdiff_t(width), 1)
                     : !SendLines(top, count, BandRow(0), ptrdiff_t(width), 1)))
        return false;
    // Band b is used as row b of tiles, which holds only while kBand equals kTile.
    for (int c = 0; !rows && c * kTile < width; ++c)
        if (!StoreTile(c, b, BandRow(0) + size_t(c) * kTile, size_t(width))) return false;
    ++committed;
    // Counts commits instead of using b, since bands may come in any order when the target is
    // filled; the first of four reports 25.
    if (!CallbackPercent(progress, double(committed) * 100.0 / double(Bands()))) {
        stop = TBandsStop::kCanceled;
        return false;
    }
    return true;
}

bool CImageBands::StoreTile(int c, int r, const TBpp32* pixels, size_t stride)
{
    const int cols = std::min(kTile, width - c * kTile);
    const int count = std::min(kTile, height - r * kTile);
    const uint32_t first = pixels[0].Word();
    bool flat = true;
    for (int k = 0; k < count && flat; ++k) {
        const TBpp32* row = pixels + size_t(k) * stride;
        for (int x = 0; x < cols; ++x)
            if (row[x].Word() != first) {
                flat = false;
                break;
            }
    }
    if (flat) {
        // Begin left the tiles transparent, so a word of 0 needs no store.
        if (first != 0) target.SetTileColor(c, r, TBpp32::FromWord(first));
        return true;
    }
    // A full tile is charged even at the right or bottom edge, where fewer pixels are copied, and
    // before the allocation, so that a refusal allocates nothing.
    if (!budget.Take(kTileBytes)) {
        stop = TBandsStop::kMemory;
        return false;
    }
    CImage32* tile = target.AllocTile(c, r);
    if (!tile) {
        stop = TBandsStop::kMemory;
        return false;
    }
    CImageLockPixelGuard<CImage32> lock(tile);
    for (int k = 0; k < count; ++k)
        std::memcpy(tile->PixelAddressNC(0, k), pixels + size_t(k) * stride, size_t(cols) * sizeof(TBpp32));
    return true;
}

bool CImageBands::CommitTile(int c, int r, const TBpp32* pixels, size_t stride)
{
    if (stop != TBandsStop::kNone || rows || band.empty() || c < 0 || r < 0 || c * kTile >= width ||
        r * kTile >= height)
        return false;
    return StoreTile(c, r, pixels, stride);
}

bool CImageBands::CommitColumns(int c, const TBpp32* pixels, size_t stride)
{
    if (stop != TBandsStop::kNone || band.empty() || c < 0 || c * kTile >= width) return false;
    if (!rows) {
        // Stored tile by tile, so a refusal midway leaves the tiles above it in the target.
        for (int r = 0; r * kTile < height; ++r)
            if (!StoreTile(c, r, pixels + size_t(r) * kTile * stride, stride)) return false;
        return true;
    }
    if (!NBandColumns(order)) return false;
    const int left = c * kTile;
    const int count = std::min(kTile, width - left);
    // Right first, the chunk's last column is its first line.
    return order == TBandOrder::kRightFirst
               ? SendLines(width - left - count, count, pixels + (count - 1), -1, stride)
               : SendLines(left, count, pixels, 1, stride);
}

bool CImageBands::Take(uint64_t bytes)
{
    if (stop != TBandsStop::kNone) return false;
    // Recorded before the budget answers, so that a refused request still counts towards the peak.
    besidePeak = std::max(besidePeak, beside + bytes);
    if (budget.Take(bytes)) {
        beside += bytes;
        return true;
    }
    stop = TBandsStop::kMemory;
    return false;
}

void CImageBands::Give(uint64_t bytes)
{
    // Limited to what is held, as an unsigned subtraction below zero would wrap to a huge value.
    beside -= std::min(beside, bytes);
    budget.Give(bytes);
}

bool CImageBands::Report(double percent)
{
    if (stop != TBandsStop::kNone) return false;
    if (CallbackPercent(progress, percent)) return true;
    stop = TBandsStop::kCanceled;
    return false;
}

} // namespace vesk
