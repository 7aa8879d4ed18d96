// A constant tensor of a program: literal data, or the pixels of an image resource.
#pragma once

#include "kfl/ir/ir_elem.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kfl_internal {

class ConstTensor : public GlobalTensorLike
{
public:
    // One word per element, the first extent varying fastest. Data whose length is not the product of
    // the extents is an InternalError.
    ConstTensor(Type elementType, std::string name, std::vector<uint32_t> data,
                std::vector<uint64_t> extents);
    // A u8v4 tensor of the image's width and height; word y * width + x is pixel (x, y), an absent tile
    // giving its uniform value.
    ConstTensor(std::string name, const vesk::CImageTile<vesk::CImage32, 128>& image);

    kfl_internal::TensorInfo TensorInfo() const override;
    const uint32_t* DataStart() const { return data.data(); }

    Type elementType;
    int64_t elementCount = 0;
    std::vector<uint32_t> data;
    std::vector<uint64_t> extents;
    std::string name;
};

} // namespace kfl_internal
