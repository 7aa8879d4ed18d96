/*
 * Owns the device buffers of a run and moves pixels between tiled images and those flat buffers.
 * CBufferStore creates entries by name within the device's memory budget, and releasing one drops
 * its buffers but keeps the entry, so a null buffer marks storage that must be made again. Uploads
 * and downloads pick a pixel conversion from the image kind and the width of the first buffer
 * lane, then work tile by tile on the task runner. The download compares before it writes, so
 * tiles whose pixels did not change are left alone.
 */
#include "kfl/run/tensor_buffers.h"

#include "kfl/ir/const_tensor.h"
#include "kfl/ir/errors.h"
#include "vesk/core/pixel.h"
#include "vesk/runtime/task.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace kfl_runtime_metal {

using kfl_internal::InternalError;
using kfl_internal::SystemError;
using namespace kfl_resource;
using vesk::TBpp32;
using vesk::TBpp64;

namespace {

// The largest signed 32-bit number, applied to single extents and to their product.
constexpr uint64_t kMaxElements = 0x7fffffffu;
// Side of a square tile in pixels. An image 200 wide has (200 + 127) / 128 = 2 columns, the second
// using 72 pixels.
constexpr int kTile = 128;

struct TTileJob
{
    // Borrowed from the caller of ForEachTile, so it must outlive the task.
    const std::function<void(int, int)>* fn = nullptr;
    int c = 0;
    int r = 0;
};

void TileWorker(void* task)
{
    auto* job = static_cast<TTileJob*>(vesk::GetTaskFuncParam(task));
    (*job->fn)(job->c, job->r);
}

// One call per tile of the cols x rows grid, spread over the task runner; disjoint tiles only.
void ForEachTile(int cols, int rows, const std::function<void(int, int)>& fn)
{
    if (cols <= 0 || rows <= 0) return;
    std::vector<TTileJob> jobs;
    jobs.reserve(size_t(cols) * size_t(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            jobs.push_back({&fn, c, r});
    // Addresses are taken once the job list is complete, as a growing vector could move its
    // elements. Jobs and function belong to this call and its caller, so the code relies on
    // NRunTask returning after the last task has finished.
    std::vector<void*> params;
    params.reserve(jobs.size());
    for (TTileJob& j : jobs)
        params.push_back(&j);
    vesk::NRunInfo info(&TileWorker);
    vesk::NRunTask(&info, params);
}

// Row y of a tile's flat image.
inline TBpp32* TileRow(const vesk::CImage32* tile, int y)
{
    return tile->PixelAddressNC(0, y);
}
inline TBpp64* TileRow(const vesk::CImage64* tile, int y)
{
    // Rows of a tile lie kTile pixels apart, even in a tile that the image's edge cuts. The const
    // is cast away so that one helper serves reading and writing; a writer must have fetched its
    // tile through a writing form.
    return const_cast<TBpp64*>(tile->Pixels()) + size_t(y) * size_t(kTile);
}

bool IsLane(const kfl_internal::Lane& l, int32_t kind, uint8_t width)
{
    return l.kind == kind && l.width == width;
}

// Copies the image's pixels (clipped to width x height) into dst with a stride of width elements, each
// converted by conv.
template <class TImage, class TDst, class TConv>
void UploadImage(const vesk::CImageTile<TImage>& image, TDst* dst, int32_t width, int32_t height, TConv conv)
{
    using P = typename vesk::CImageTile<TImage>::P;
    vesk::CPixelLock<vesk::CImageTile<TImage>> lock(&image);
    // Clipping to the smaller size keeps reads inside the image and writes inside the buffer.
    const int cw = std::min(image.width, width);
    const int ch = std::min(image.height, height);
    const int cols = (cw + kTile - 1) / kTile;
    const int rows = (ch + kTile - 1) / kTile;
    const std::function<void(int, int)> fn = [&](int c, int r) {
        P color{};
        // For an absent tile the pointer is null and color receives the tile's uniform value.
        const TImage* tile = image.GetTile(c, r, &color);
        const int x0 = c * kTile, x1 = std::min(x0 + kTile, cw);
        const int y0 = r * kTile, y1 = std::min(y0 + kTile, ch);
        const TDst fill = conv(color);
        const TDst zero{};
        const bool zeroFill = std::memcmp(&fill, &zero, sizeof(TDst)) == 0;
        for (int y = y0; y < y1; ++y) {
            // The stride is the buffer's width, not the image's. With width 300, the tile in
            // column 1 starts its row 5 at element 5 * 300 + 128 = 1628.
            TDst* out = dst + (size_t(y) * size_t(width) + size_t(x0));
            if (!tile) {
                // Most absent tiles are empty; a zero fill is a plain memset.
                if (zeroFill)
                    std::memset(static_cast<void*>(out), 0, size_t(x1 - x0) * sizeof(TDst));
                else
                    std::fill(out, out + (x1 - x0), fill);
                continue;
            }
            const P* in = TileRow(tile, y - y0);
            // Equal pixel types are copied without calling conv, so conv must be the identity for
            // them, as FromWord is.
            if constexpr (std::is_same_v<P, TDst>) {
                std::memcpy(out, in, size_t(x1 - x0) * sizeof(P));
            } else {
                for (int x = 0; x < x1 - x0; ++x)
                    out[x] = conv(in[x]);
            }
        }
    };
    ForEachTile(cols, rows, fn);
}

// Writes the result into the image, touching just the tiles that differ. The source stride is the
// image's own width, so the buffer must have been laid out for that width.
template <class TImage, class TSrc, class TConv>
void DownloadImage(const TSrc* src, vesk::CImageTile<TImage>& image, TConv conv)
{
    using P = typename vesk::CImageTile<TImage>::P;
    vesk::CPixelLock<vesk::CImageTile<TImage>> lock(&image);
    const int width = image.width;
    const int cols = image.cols;
    const int rows = image.rows;
    // Tiles run on several threads, so the flag is atomic.
    std::atomic<bool> refused{false};
    const std::function<void(int, int)> fn = [&](int c, int r) {
        const int x0 = c * kTile, x1 = std::min(x0 + kTile, width);
        const int y0 = r * kTile, y1 = std::min(y0 + kTile, image.height);
        if (x1 <= x0 || y1 <= y0) return;
        const int n = x1 - x0;
        // Rows of the result in the target's pixels: the buffer itself when no conversion is needed.
        constexpr bool kDirect = std::is_same_v<P, TSrc>;
        // Kept per thread to avoid an allocation for each tile. Old pixels may remain in it, but
        // the rows and columns used below are rewritten first.
        thread_local std::vector<P> scratch;
        if constexpr (!kDirect) {
            scratch.resize(size_t(kTile) * kTile);
            for (int y = y0; y < y1; ++y) {
                const TSrc* in = src + (size_t(y) * size_t(width) + size_t(x0));
                P* out = scratch.data() + size_t(y - y0) * kTile;
                for (int x = 0; x < n; ++x)
                    out[x] = conv(in[x]);
            }
        }
        auto resultRow = [&](int y) -> const P* {
            if constexpr (kDirect)
                return src + (size_t(y) * size_t(width) + size_t(x0));
            else
                return scratch.data() + size_t(y - y0) * kTile;
        };
        P color{};
        // Reading through a const reference selects the form of GetTile that does not count as a
        // write, so an unchanged tile keeps its count.
        const vesk::CImageTile<TImage>& view = image;
        const TImage* current = view.GetTile(c, r, &color);
        // An absent tile is compared against a row of its uniform value.
        thread_local std::vector<P> uniform;
        if (!current) uniform.assign(size_t(kTile), color);
        bool changed = false;
        // Stops at the first differing row. Just the n pixels inside the image are compared, so
        // the unused part of an edge tile has no influence.
        for (int y = y0; y < y1 && !changed; ++y) {
            const P* old = current ? TileRow(current, y - y0) : uniform.data();
            changed = std::memcmp(resultRow(y), old, size_t(n) * sizeof(P)) != 0;
        }
        if (!changed) return;
        // The writing forms advance the tile's count: a new tile by AllocTile, a present one by GetTile.
        TImage* tile = current ? image.GetTile(c, r, &color) : image.AllocTileNC(c, r);
        if (!tile) {
            // A worker records the failure and returns; the error is raised on the calling thread
            // once the tasks are done.
            refused = true;
            return;
        }
        for (int y = y0; y < y1; ++y)
            std::memcpy(TileRow(tile, y - y0), resultRow(y), size_t(n) * sizeof(P));
    };
    ForEachTile(cols, rows, fn);
    if (refused) throw SystemError(GPU_BUFFER_ALLOCATION_FAILURE);
}

// Identity conversion for a buffer that already holds the image's pixel type.
template <class T> T FromWord(const T& v)
{
    return v;
}

} // namespace

// Turns signed extents into unsigned ones and refuses negative or oversized shapes, including the
// -1 that callers pass for an extent beyond the signed range. An empty list counts as one element,
// and a zero extent gives a count of zero.
std::vector<uint64_t> CheckedExtents(const std::vector<int64_t>& extents, uint64_t* count)
{
    std::vector<uint64_t> out;
    uint64_t n = 1;
    for (int64_t e : extents) {
        if (e < 0 || uint64_t(e) > kMaxElements) throw SystemError(GPU_BUFFER_ALLOCATION_FAILURE);
        // Both factors are below 2^31, so the 64-bit product cannot wrap before it is checked. A
        // shape of 50000 x 50000 gives 2500000000 and is refused.
        n *= uint64_t(e);
        if (n > kMaxElements) throw SystemError(GPU_BUFFER_ALLOCATION_FAILURE);
        out.push_back(uint64_t(e));
    }
    if (count) *count = n;
    return out;
}

TTensorBuffers& CBufferStore::CreateTensorBuffers(const kfl_internal::TensorInfo& info,
                                                  const std::vector<int64_t>& extents)
{
    auto it = tensors.find(info.name);
    if (it != tensors.end()) {
        bool released = false;
        for (const TTensorBuffer& b : it->second.buffers)
            released = released || !b.buffer;
        // A live entry is returned as it is, without comparing its extents with the requested
        // ones; one released buffer is enough to rebuild the whole entry.
        if (!released) return it->second;
    }
    uint64_t count = 0;
    TTensorBuffers entry;
    entry.extents = CheckedExtents(extents, &count);
    entry.layout = kfl_msl_converter::LayoutOf(info.elementType);
    std::vector<size_t> lengths;
    uint64_t total = 0;
    for (const kfl_internal::Lane& l : entry.layout.bufferLanes) {
        // Bits are rounded up to whole bytes per lane. Four 8-bit lanes over 100 x 50 elements
        // take 4 * 5000 * 1 = 20000 bytes.
        const uint64_t bytes = uint64_t(entry.layout.lanes) * count * ((uint64_t(l.width) + 7) / 8);
        lengths.push_back(size_t(bytes));
        total += bytes;
    }
    const uint64_t budget = device->MemoryBudget();
    const uint64_t used = device->BytesInUse();
    // The first test protects the unsigned subtraction, which would wrap to a huge allowance if
    // usage were already above the budget.
    if (used > budget || total > budget - used) throw SystemError(GPU_BUFFER_ALLOCATION_FAILURE);
    for (size_t length : lengths) {
        std::shared_ptr<kv_metal::CMetalBuffer> b = device->NewBuffer(length);
        if (!b) throw SystemError(GPU_BUFFER_ALLOCATION_FAILURE);
        entry.buffers.push_back({std::move(b), length});
    }
    // The map is changed after every allocation has succeeded; on a failure the local entry frees
    // what it had obtained.
    TTensorBuffers& slot = tensors[info.name];
    slot = std::move(entry);
    return slot;
}

TTensorBuffers* CBufferStore::FindTensorBuffers(const std::string& name)
{
    auto it = tensors.find(name);
    return it == tensors.end() ? nullptr : &it->second;
}

const std::shared_ptr<kv_metal::CMetalBuffer>& CBufferStore::GetBlockOutputBuffer(const std::string& block,
                                                                                  size_t outputs)
{
    // This inserts the entry before the allocation, so an entry can exist with a null buffer;
    // ReadBack therefore checks both. An existing buffer is returned whatever the output count
    // asked for.
    TTensorBuffer& b = blockOutputs[block];
    if (!b.buffer) {
        b.buffer = device->NewBuffer(4 * outputs);
        if (!b.buffer) throw SystemError(GPU_BUFFER_ALLOCATION_FAILURE);
        b.length = 4 * outputs;
    }
    return b.buffer;
}

// Keeps the entry and its extents and drops the buffers. An unknown name is ignored, and a second
// release changes nothing.
void CBufferStore::ReleaseTensorBuffers(const std::string& name)
{
    auto it = tensors.find(name);
    if (it == tensors.end()) return;
    for (TTensorBuffer& b : it->second.buffers)
        b.buffer.reset();
}

void CBufferStore::ReleaseBlockOutputBuffer(const std::string& block)
{
    auto it = blockOutputs.find(block);
    if (it != blockOutputs.end()) it->second.buffer.reset();
}

void CBufferStore::UploadInput(const kfl_internal::TensorInfo& info, int32_t key, int32_t width,
                               int32_t height, const kfl_runtime_common::InputTiles& tiles)
{
    TTensorBuffers& entry = CreateTensorBuffers(info, {width, height});
    auto it = tiles.find(key);
    // The buffer is made even when no layer was found for the offset, so a kernel that reads this
    // input still has something to bind.
    if (it == tiles.end() || !it->second.image || entry.buffers.empty()) return;
    const TTensorBuffer& first = entry.buffers[0];
    const bool narrow = IsLane(entry.layout.bufferLanes[0], 1, 8);
    const bool wide = IsLane(entry.layout.bufferLanes[0], 1, 16);
    const kfl_binary::TileReference& ref = it->second;
    const size_t elements = size_t(width) * size_t(height);
    void* data = first.buffer->Contents();
    if (ref.kind == kfl_binary::TileReference::Image64) {
        // An existing entry may have been made with other extents, so the length is checked before
        // workers write. At 100 x 50, 16-bit lanes need 40000 bytes and the narrower form 20000.
        if (first.length < elements * (wide ? 8 : 4)) throw InternalError("input buffer of " + info.name);
        if (wide)
            UploadImage(*ref.As64(), static_cast<TBpp64*>(data), width, height, FromWord<TBpp64>);
        else
            UploadImage(*ref.As64(), static_cast<TBpp32*>(data), width, height,
                        [](const TBpp64& p) { return vesk::Bpp32(p); });
    } else {
        if (first.length < elements * (narrow ? 4 : 8)) throw InternalError("input buffer of " + info.name);
        if (narrow)
            UploadImage(*ref.As32(), static_cast<TBpp32*>(data), width, height, FromWord<TBpp32>);
        else
            UploadImage(*ref.As32(), static_cast<TBpp64*>(data), width, height,
                        [](const TBpp32& p) { return vesk::Bpp64(p); });
    }
}

void CBufferStore::UploadConstant(const kfl_internal::ConstTensor& constant)
{
    std::vector<int64_t> extents;
    for (uint64_t e : constant.extents)
        extents.push_back(e > uint64_t(INT64_MAX) ? -1 : int64_t(e));
    TTensorBuffers& entry = CreateTensorBuffers(constant.TensorInfo(), extents);
    if (entry.buffers.empty() || !entry.buffers[0].buffer) return;
    // Copies no more than both sides hold, so neither a short data list nor a short buffer is
    // overrun.
    const size_t bytes = std::min(entry.buffers[0].length, constant.data.size() * 4);
    if (bytes) std::memcpy(entry.buffers[0].buffer->Contents(), constant.DataStart(), bytes);
}

void DownloadResult(const TTensorBuffers& result, const kfl_binary::TileReference& target)
{
    if (!target.image) return;
    // Has to come before bufferLanes[0] is read: buffers are made one per lane entry, so a
    // non-empty list proves that the lane exists.
    if (result.buffers.empty() || !result.buffers[0].buffer) throw InternalError("result buffer released");
    const TTensorBuffer& first = result.buffers[0];
    const bool narrow = IsLane(result.layout.bufferLanes[0], 1, 8);
    const bool wide = IsLane(result.layout.bufferLanes[0], 1, 16);
    // Sized by the target, because the download walks the target's tiles and takes its width as
    // the stride.
    const size_t elements = size_t(target.Width()) * size_t(target.Height());
    const void* data = first.buffer->Contents();
    if (target.kind == kfl_binary::TileReference::Image64) {
        if (first.length < elements * (wide ? 8 : 4)) throw InternalError("result buffer too short");
        if (wide)
            DownloadImage(static_cast<const TBpp64*>(data), *target.As64(), FromWord<TBpp64>);
        else
            DownloadImage(static_cast<const TBpp32*>(data), *target.As64(),
                          [](const TBpp32& p) { return vesk::Bpp64(p); });
    } else {
        if (first.length < elements * (narrow ? 4 : 8)) throw InternalError("result buffer too short");
        if (narrow)
            DownloadImage(static_cast<const TBpp32*>(data), *target.As32(), FromWord<TBpp32>);
        else
            DownloadImage(static_cast<const TBpp64*>(data), *target.As32(),
                          [](const TBpp64& p) { return vesk::Bpp32(p); });
    }
}

} // namespace kfl_runtime_metal
