// One dispatch from a layer's kind to the tile image that holds its pixels, typed by depth, so that code
// which does the same thing at every depth is written once and no layer kind falls through unnoticed: the
// switch below names every kind, and the compiler warns when a new one is missing.
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/layer/layer.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// The depth slot of a tile image type: 0 1-bit, 1 8-bit, 2 16-bit, 3 32-bit, 4 64-bit, the order of
// VESK_FOR_EACH_DEPTH and of the saved tile kinds.
template <class Image> inline constexpr int kTileDepthSlot = -1;
template <> inline constexpr int kTileDepthSlot<CImageTile1> = 0;
template <> inline constexpr int kTileDepthSlot<CImageTile8> = 1;
template <> inline constexpr int kTileDepthSlot<CImageTile16> = 2;
template <> inline constexpr int kTileDepthSlot<CImageTile32> = 3;
template <> inline constexpr int kTileDepthSlot<CImageTile64> = 4;

// Of five things given per depth (1, 8, 16, 32, 64 bits, in that order), the one of Image's depth; Image
// may carry const and reference.
template <class Image, class A1, class A8, class A16, class A32, class A64>
constexpr decltype(auto) NPickDepth(A1&& a1, A8&& a8, A16&& a16, A32&& a32, A64&& a64)
{
    constexpr int slot = kTileDepthSlot<std::remove_cvref_t<Image>>;
    static_assert(slot >= 0, "not a tile image type");
    return std::get<slot>(std::forward_as_tuple(std::forward<A1>(a1), std::forward<A8>(a8),
                                                std::forward<A16>(a16), std::forward<A32>(a32),
                                                std::forward<A64>(a64)));
}

// Calls f(std::type_identity<CImageTileN>) for the depth slot (0..4) and returns its result; other(slot)
// for any other value.
template <class F, class G> decltype(auto) NVisitDepthSlot(int slot, F&& f, G&& other)
{
    switch (slot) {
    case 0:
        return f(std::type_identity<CImageTile1>{});
    case 1:
        return f(std::type_identity<CImageTile8>{});
    case 2:
        return f(std::type_identity<CImageTile16>{});
    case 3:
        return f(std::type_identity<CImageTile32>{});
    case 4:
        return f(std::type_identity<CImageTile64>{});
    default:
        return other(slot);
    }
}

// A layer's own image, edit copy and pyramid of Image's depth.
template <class Image, class L> auto& NLayerImage(L& layer)
{
    return NPickDepth<Image>(layer.Img1(), layer.Img8(), layer.Img16(), layer.Img32(), layer.Img64());
}
template <class Image, class L> auto& NLayerCopy(L& layer)
{
    return NPickDepth<Image>(layer.copy1, layer.copy8, layer.copy16, layer.copy32, layer.copy64);
}
// The copy buffer of Image's depth for a write that saves pixels of image into it. A layer sizes no copy
// until it is written (most layers are never edited through it, and five sized copies cost more than an
// empty layer's own image): an unsized copy takes the image's size first, empty, as sizing always left it.
// A copy that has a size keeps it and what it holds.
template <class Image, class L> auto& NLayerCopyToWrite(L& layer, const Image& image)
{
    auto& copy = NLayerCopy<Image>(layer);
    if (copy.width == 0 && copy.height == 0) copy.Resize(image.width, image.height);
    return copy;
}
template <class Image> auto& NLayerMipmap(CDovidLayer& layer)
{
    return NPickDepth<Image>(layer.Mipmap1(), layer.Mipmap8(), layer.Mipmap16(), layer.Mipmap32(),
                             layer.Mipmap64());
}

// The kinds without pixels of their own that keep content in the 32-bit image (rendered objects, rendered
// text, pen strokes): an operation that should reach that image names them in its mask.
enum TLayerVisitAlso : uint32_t {
    kVisitVector = 1u << 0,
    kVisitText = 1u << 1,
    kVisitPen = 1u << 2,
};

// Calls f with the tile image of kind `kind` of the layer (by reference, const when the layer is) and
// returns its result: the image of their depth for the five raster kinds, the 32-bit image for the
// kinds named in kAlso; other(kind) for every other kind and for values outside the kinds.
template <uint32_t kAlso = 0, class L, class F, class G>
decltype(auto) NVisitKindImage(TLayerType kind, L& layer, F&& f, G&& other)
{
    switch (kind) {
    case kLayer1Bpp:
        return f(layer.Img1());
    case kLayer8Bpp:
        return f(layer.Img8());
    case kLayer16Bpp:
        return f(layer.Img16());
    case kLayer32Bpp:
        return f(layer.Img32());
    case kLayer64Bpp:
        return f(layer.Img64());
    case kLayerVector:
        if constexpr ((kAlso & kVisitVector) != 0) return f(layer.Img32());
        break;
    case kLayerText:
        if constexpr ((kAlso & kVisitText) != 0) return f(layer.Img32());
        break;
    case kLayerPen:
        if constexpr ((kAlso & kVisitPen) != 0) return f(layer.Img32());
        break;
    case kLayerFolder:
    case kLayerAdjust:
        break;
    }
    return other(kind);
}

// The same for the layer's own kind.
template <uint32_t kAlso = 0, class L, class F, class G>
decltype(auto) NVisitLayerImage(L& layer, F&& f, G&& other)
{
    return NVisitKindImage<kAlso>(layer.Type(), layer, std::forward<F>(f), std::forward<G>(other));
}

// For an f without a result: nothing happens for the kinds without an image. True when f ran.
template <uint32_t kAlso = 0, class L, class F> bool NVisitLayerImage(L& layer, F&& f)
{
    return NVisitKindImage<kAlso>(
        layer.Type(), layer,
        [&](auto& image) {
            f(image);
            return true;
        },
        [](TLayerType) { return false; });
}

} // namespace vesk
