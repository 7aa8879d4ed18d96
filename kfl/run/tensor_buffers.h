// Device buffers of the program-level tensors of one filter run, found by tensor name, and the transfers
// between them and the tile images of layers: inputs copied in, constants filled, the result copied out.
#pragma once

#include "kfl/exec/msl_generator.h"
#include "platform/metal/metal_device.h"
#include "vesk/image/tile_image.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kfl_binary {

// A borrowed tile image: kind 0 a 32-bit image, 1 a 64-bit image.
struct TileReference
{
    enum : int32_t {
        Image32 = 0,
        Image64 = 1,
    };
    int32_t kind = Image32;
    void* image = nullptr;

    vesk::CImageTile32* As32() const { return static_cast<vesk::CImageTile32*>(image); }
    vesk::CImageTile64* As64() const { return static_cast<vesk::CImageTile64*>(image); }
    int Width() const { return image ? (kind == Image64 ? As64()->width : As32()->width) : 0; }
    int Height() const { return image ? (kind == Image64 ? As64()->height : As32()->height) : 0; }
};

} // namespace kfl_binary

namespace kfl_runtime_common {

// The images a run reads, by the input's layer offset relative to the layer it runs on.
using InputTiles = std::map<int32_t, kfl_binary::TileReference>;

} // namespace kfl_runtime_common

namespace kfl_runtime_metal {

struct TTensorBuffer
{
    std::shared_ptr<kv_metal::CMetalBuffer> buffer;
    size_t length = 0;
};

struct TTensorBuffers
{
    kfl_msl_converter::TBufferLayout layout;
    std::vector<uint64_t> extents;
    // In layout order, which is the order kernels declare and bind them in; released slots are empty.
    std::vector<TTensorBuffer> buffers;
};

// The element count of the extents, refused (SystemError GPU_BUFFER_ALLOCATION_FAILURE) for a negative
// extent or for more elements than a kernel's 32-bit flat index reaches. Extents come from scripts.
std::vector<uint64_t> CheckedExtents(const std::vector<int64_t>& extents, uint64_t* count = nullptr);

// The buffers of one run.
class CBufferStore
{
public:
    explicit CBufferStore(kv_metal::CMetalDevice* device) : device(device) {}

    // Makes the tensor's buffers (zero-filled) for the extents and files them under its name; an entry of
    // that name is kept as it is. Everything is checked against the limits and the device's free budget
    // before the first buffer is made; SystemError GPU_BUFFER_ALLOCATION_FAILURE when refused.
    TTensorBuffers& CreateTensorBuffers(const kfl_internal::TensorInfo& info,
                                        const std::vector<int64_t>& extents);
    // Null when there is no entry.
    TTensorBuffers* FindTensorBuffers(const std::string& name);
    // 4 bytes per output, made on first use.
    const std::shared_ptr<kv_metal::CMetalBuffer>& GetBlockOutputBuffer(const std::string& block,
                                                                        size_t outputs);
    void ReleaseTensorBuffers(const std::string& name);
    void ReleaseBlockOutputBuffer(const std::string& block);

    // Makes the input's buffers for width x height and copies the image under key in (zeros when there is
    // none). An image of another size is clipped to the buffer; what it does not cover reads zero.
    void UploadInput(const kfl_internal::TensorInfo& info, int32_t key, int32_t width, int32_t height,
                     const kfl_runtime_common::InputTiles& tiles);
    void UploadConstant(const kfl_internal::ConstTensor& constant);

    kv_metal::CMetalDevice* const device;
    std::map<std::string, TTensorBuffers> tensors;
    std::map<std::string, TTensorBuffer> blockOutputs;
};

// Copies the first buffer of the entry into the target, element x + y * width to pixel (x, y), converting
// by the target's depth and the buffer's lane type. A tile stays untouched (and its count with it) when
// every pixel keeps its value, so an absent tile whose result is its uniform value stays absent.
void DownloadResult(const TTensorBuffers& result, const kfl_binary::TileReference& target);

} // namespace kfl_runtime_metal
