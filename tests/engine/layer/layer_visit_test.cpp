#include "engine/layer/layer_visit.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

constexpr uint32_t kAllAlso = kVisitVector | kVisitText | kVisitPen;

// Which image of the layer the visit handed over, as the address of it; null when it called the fallback
// (which must receive the kind asked about).
template <uint32_t kAlso> const void* Reached(CDovidLayer& layer)
{
    return NVisitLayerImage<kAlso>(
        layer, [](auto& image) -> const void* { return &image; },
        [&](TLayerType kind) -> const void* {
            EXPECT_EQ(kind, layer.Type());
            return nullptr;
        });
}

TEST(LayerVisit, EveryKindReachesTheImageOfItsDepthOrTheFallback)
{
    CDovidLayer layer;
    const void* const img1 = &layer.Img1();
    const void* const img8 = &layer.Img8();
    const void* const img16 = &layer.Img16();
    const void* const img32 = &layer.Img32();
    const void* const img64 = &layer.Img64();
    struct TCase
    {
        TLayerType kind;
        const void* plain;   // without extra kinds
        const void* withAll; // with vector, text and pen named
    };
    const TCase cases[] = {
        {kLayer1Bpp, img1, img1},          {kLayer8Bpp, img8, img8},
        {kLayer16Bpp, img16, img16},       {kLayer32Bpp, img32, img32},
        {kLayer64Bpp, img64, img64},       {kLayerFolder, nullptr, nullptr},
        {kLayerVector, nullptr, img32},    {kLayerText, nullptr, img32},
        {kLayerPen, nullptr, img32},       {kLayerAdjust, nullptr, nullptr},
        {TLayerType(0), nullptr, nullptr}, {TLayerType(11), nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.kind));
        layer.SetType(c.kind);
        EXPECT_EQ(Reached<0>(layer), c.plain);
        EXPECT_EQ(Reached<kAllAlso>(layer), c.withAll);
        // The result-less form says whether f ran.
        EXPECT_EQ(NVisitLayerImage<kAllAlso>(layer, [](auto&) {}), c.withAll != nullptr);
    }
    // Each extra kind is named on its own.
    layer.SetType(kLayerPen);
    EXPECT_EQ(Reached<kVisitText | kVisitVector>(layer), nullptr);
    EXPECT_EQ(Reached<kVisitPen>(layer), img32);
    layer.SetType(kLayerText);
    EXPECT_EQ(Reached<kVisitPen | kVisitVector>(layer), nullptr);
    EXPECT_EQ(Reached<kVisitText>(layer), img32);
}

TEST(LayerVisit, CompanionsOfTheSameDepthArePicked)
{
    CDovidLayer layer;
    layer.SetType(kLayer16Bpp);
    NVisitLayerImage(layer, [&](auto& image) {
        using I = decltype(image);
        EXPECT_EQ(static_cast<const void*>(&NLayerCopy<I>(layer)), &layer.copy16);
        EXPECT_EQ(static_cast<const void*>(&NLayerMipmap<I>(layer)), &layer.Mipmap16());
        EXPECT_EQ(NPickDepth<I>(1, 8, 16, 32, 64), 16);
    });
    // Depth slots: 0..4 are the five tile images, anything else the fallback.
    for (int slot = -1; slot <= 5; ++slot) {
        const int depth = NVisitDepthSlot(
            slot, [](auto type) { return int(decltype(type)::type::kDepth); }, [](int) { return 0; });
        const int want[] = {0, 1, 8, 16, 32, 64, 0};
        EXPECT_EQ(depth, want[slot + 1]) << slot;
    }
}

} // namespace
} // namespace vesk
