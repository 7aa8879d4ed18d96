/*
 * Builds constant tensors from literal words or from an image's pixels, fixing elementCount so
 * that it equals both the product of the extents and data.size().
 */
#include "kfl/ir/const_tensor.h"

#include "kfl/ir/errors.h"

namespace kfl_internal {

ConstTensor::ConstTensor(Type elementType, std::string name, std::vector<uint32_t> data,
                         std::vector<uint64_t> extents)
    : elementType(std::move(elementType)), data(std::move(data)), extents(std::move(extents)),
      name(std::move(name))
{
    uint64_t count = 1;
    // The parameter extents has been moved from, so only this->extents still holds the values.
    for (uint64_t e : this->extents) {
        // Dividing first keeps the product within INT64_MAX without overflowing. A zero extent
        // skips the division and makes the count 0, which only empty data matches.
        if (e != 0 && count > uint64_t(INT64_MAX) / e) throw InternalError("Constant tensor too large.");
        count *= e;
    }
    if (count != this->data.size()) throw InternalError("Constant tensor data does not fill its extents.");
    elementCount = int64_t(count);
}

ConstTensor::ConstTensor(std::string name, const vesk::CImageTile<vesk::CImage32, 128>& image)
    : elementType(TypeU8V4()), name(std::move(name))
{
    const int64_t w = image.width > 0 ? image.width : 0;
    const int64_t h = image.height > 0 ? image.height : 0;
    extents = {uint64_t(w), uint64_t(h)};
    elementCount = w * h;
    data.resize(size_t(elementCount));
    image.LockPixel();
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            data[size_t(y * w + x)] = image.PixelGet(int(x), int(y)).Word();
    image.UnlockPixel();
}

TensorInfo ConstTensor::TensorInfo() const
{
    return kfl_internal::TensorInfo{name, 0, extents.size(), elementType};
}

} // namespace kfl_internal
