// Byte layouts of the operation log's image assets, and the row-parallel conversion their tip and texture
// encoders use.
//
// Every layout: tag, width, height as 32-bit little-endian values, then the pixels row by row from the
// top, left to right, without padding. Tip and image pixels are 4 bytes red, green, blue, alpha (the
// engine's blue-green-red-alpha order swapped), texture pixels 1 byte.
#pragma once

#include <cstdint>
#include <functional>

namespace vesk {

constexpr uint32_t kTimelapseTipTag = 0x43494D47;     // "CIMG"
constexpr uint32_t kTimelapseTextureTag = 0x43494D38; // "CIM8"
constexpr uint32_t kTimelapseImageTag = 0x41493332;   // "AI32"
constexpr size_t kTimelapseAssetHeaderBytes = 12;
// Tip and texture rows are split over CPU-pool tasks only from this height on.
constexpr int kTimelapseParallelMinRows = 32;

// Runs rows(begin, end) over [0, height) in NProperThread(height) ranges k * height / d .. (k + 1) *
// height / d, on this thread and the CPU pool, and returns when all have run. On a CPU-pool worker thread
// (where waiting for the pool could wait for ever), or when the pool has been shut down, the ranges run
// here, one after the other.
void ParallelForRows(int height, const std::function<void(int begin, int end)>& rows);
// The encoders' road: ParallelForRows for kTimelapseParallelMinRows rows or more when that gives at least
// two ranges, otherwise rows(0, height) at once on this thread.
void NTimelapseConvertRows(int height, const std::function<void(int begin, int end)>& rows);

} // namespace vesk
