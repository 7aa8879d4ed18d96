#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/layer/layer.h"
#include "tests/engine/layer/depth_cases.h"
#include "vesk/transform/sampler.h"

namespace vesk {
namespace {

using test::Paint;
using test::Same;
using test::Shade;

constexpr int kW = 384;
constexpr int kH = 256;

// The field value of a displacement in 16.16 pixels: fx low, fy high.
TBpp64 Shift(int32_t fx, int32_t fy)
{
    return TBpp64::FromWord(uint64_t(uint32_t(fx)) | (uint64_t(uint32_t(fy)) << 32));
}

// A canvas-sized field with every pixel of the listed tiles set to one displacement.
CImageTile64 Field(int w, int h, const std::vector<std::pair<int, int>>& tiles, TBpp64 shift)
{
    CImageTile64 field(w, h);
    for (const auto& [c, r] : tiles) {
        CImage64* t = field.AllocTile(c, r);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                t->PixelSetNC(x, y, shift);
    }
    return field;
}

// What the document engine does per update: mark the reach, hand the first-time tiles over.
template <class TField>
void Update(CDovidLayer& layer, const TField* field, TPixelGetFilter filter, const NRECT& area)
{
    NRECT reach(&area, -layer.OfsX(), -layer.OfsY());
    layer.copyDirty.Add(&reach);
    std::vector<NRECT> fresh;
    layer.copyDirty.GetRectsOnce(fresh);
    layer.OnUpdateLiquify(fresh, field, filter, area);
}

template <class TImage> void PaintPattern(TImage& image)
{
    using P = typename TImage::P;
    for (int i = 0; i < 24; ++i)
        Paint(image, (i * 37) % kW, (i * 53) % kH, 5 + i % 17, 3 + i % 11, Shade<P>(1 + (i * 29) % 80));
    image.SetTileColor(2, 1, Shade<P>(40));
}

template <class TImage> class LayerLiquify : public ::testing::Test
{
};
using Depths = ::testing::Types<CImageTile1, CImageTile8, CImageTile16, CImageTile32, CImageTile64>;
TYPED_TEST_SUITE(LayerLiquify, Depths);

TYPED_TEST(LayerLiquify, ZeroDisplacementGivesBackTheSavedPixels)
{
    using D = test::TDepth<TypeParam>;
    // With and without a layer offset; with a zero field tile and without any.
    for (int ofs : {0, -128}) {
        for (TPixelGetFilter filter : {PGF_NEAREST, PGF_BILINEAR, PGF_BICUBIC}) {
            CDovidLayer layer;
            layer.Initialize(D::kKind, kW, kH, nullptr);
            layer.SetOffset(ofs, ofs);
            PaintPattern(D::Img(layer));
            TypeParam before(D::Img(layer));
            const CImageTile64 field = Field(kW, kH, {{0, 0}, {1, 1}}, Shift(0, 0));
            Update(layer, &field, filter, NRECT(0, 0, kW, kH));
            const TypeParam& after = D::Img(layer);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    ASSERT_TRUE(Same(after.PixelGet(x, y), before.PixelGet(x, y)))
                        << "offset " << ofs << " filter " << filter << " at " << x << "," << y;
        }
    }
}

TYPED_TEST(LayerLiquify, WholePixelShiftMovesContentAndOutsideReadsZero)
{
    using D = test::TDepth<TypeParam>;
    using P = typename TypeParam::P;
    for (TPixelGetFilter filter : {PGF_NEAREST, PGF_BILINEAR, PGF_BICUBIC}) {
        CDovidLayer layer;
        layer.Initialize(D::kKind, kW, kH, nullptr);
        PaintPattern(D::Img(layer));
        Paint(D::Img(layer), 0, 0, kW, 1, Shade<P>(7)); // the top row reaches the field below
        TypeParam before(D::Img(layer));
        // Every pixel fetches from 3 to the right and 2 up.
        std::vector<std::pair<int, int>> all;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                all.emplace_back(c, r);
        const CImageTile64 field = Field(kW, kH, all, Shift(3 * 65536, -2 * 65536));
        Update(layer, &field, filter, NRECT(0, 0, kW, kH));
        const TypeParam& after = D::Img(layer);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool outside = x + 3 >= kW || y - 2 < 0;
                const P want = outside ? P{} : before.PixelGet(x + 3, y - 2);
                ASSERT_TRUE(Same(after.PixelGet(x, y), want))
                    << "filter " << filter << " at " << x << "," << y;
            }
    }
}

TYPED_TEST(LayerLiquify, FractionalDisplacementSamplesTheSavedImage)
{
    using D = test::TDepth<TypeParam>;
    using P = typename TypeParam::P;
    if constexpr (TypeParam::kDepth != 1) {
        for (TPixelGetFilter filter : {PGF_BILINEAR, PGF_BICUBIC}) {
            CDovidLayer layer;
            layer.Initialize(D::kKind, kW, kH, nullptr);
            PaintPattern(D::Img(layer));
            TypeParam before(D::Img(layer));
            // Up to two pixels either way, different at every pixel, so that taps cross tile edges.
            CImageTile64 field(kW, kH);
            auto fx = [](int x, int y) { return int32_t(((x * 37 + y * 11) % 263 - 131) * 1000); };
            auto fy = [](int x, int y) { return int32_t(((x * 13 + y * 29) % 251 - 125) * 1000); };
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 3; ++c) {
                    CImage64* t = field.AllocTile(c, r);
                    for (int y = 0; y < 128; ++y)
                        for (int x = 0; x < 128; ++x)
                            t->PixelSetNC(x, y,
                                          Shift(fx(c * 128 + x, r * 128 + y), fy(c * 128 + x, r * 128 + y)));
                }
            Update(layer, &field, filter, NRECT(0, 0, kW, kH));
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const int64_t u = int64_t(x) * 65536 + fx(x, y);
                    const int64_t v = int64_t(y) * 65536 + fy(x, y);
                    P want{};
                    if (filter == PGF_BICUBIC)
                        PixelGetBC(&before, u, v, want, false);
                    else
                        PixelGetAA(&before, u, v, want);
                    ASSERT_TRUE(Same(D::Img(layer).PixelGet(x, y), want))
                        << "filter " << filter << " at " << x << "," << y;
                }
        }
    }
}

TYPED_TEST(LayerLiquify, LaterUpdatesResampleFromThePixelsBeforeTheFirst)
{
    using D = test::TDepth<TypeParam>;
    CDovidLayer layer;
    layer.Initialize(D::kKind, kW, kH, nullptr);
    PaintPattern(D::Img(layer));
    TypeParam before(D::Img(layer));
    const CImageTile64 field =
        Field(kW, kH, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}, Shift(5 * 65536, 0));
    // Two updates over the same area: the second saves nothing and moves by 5 again, not by 10.
    Update(layer, &field, PGF_NEAREST, NRECT(0, 0, kW, kH));
    const std::vector<uint64_t> savedCounts = D::Copy(layer).editCounts;
    Update(layer, &field, PGF_NEAREST, NRECT(0, 0, kW, kH));
    // Reading the saved pixels again never counts as a change of them.
    EXPECT_EQ(D::Copy(layer).editCounts, savedCounts);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x + 5 < kW; ++x)
            ASSERT_TRUE(Same(D::Img(layer).PixelGet(x, y), before.PixelGet(x + 5, y))) << x << "," << y;
    for (int y = 0; y < kH; y += 3)
        for (int x = 0; x < kW; x += 3)
            ASSERT_TRUE(Same(D::Copy(layer).PixelGet(x, y), before.PixelGet(x, y))) << x << "," << y;
}

TEST(LayerLiquifyGrid, NoTileOutsideTheGridAndUnsavedTilesStay)
{
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, kW, kH, nullptr);
    layer.SetOffset(-128, 0);
    Paint(layer.Img32(), 0, 0, 100, 100, Shade<TBpp32>(9));
    // An area reaching past every edge of the layer, whose tiles were saved only in part.
    const NRECT area(-300, -300, 1200, 900);
    NRECT saved(0, 0, 128, 256);
    layer.copyDirty.Add(&saved);
    std::vector<NRECT> fresh;
    layer.copyDirty.GetRectsOnce(fresh);
    // Tiles handed over beyond the grid are ignored as well.
    fresh.push_back(NRECT(1024, 0, 128, 128));
    fresh.push_back(NRECT(-128, -128, 128, 128));
    const CImageTile64 field = Field(1024, 512, {{0, 0}}, Shift(-7 * 65536, 3 * 65536));
    layer.OnUpdateLiquify(fresh, &field, PGF_BILINEAR, area);

    EXPECT_EQ(layer.Img32().width, kW);
    EXPECT_EQ(layer.Img32().height, kH);
    EXPECT_EQ(layer.Img32().cols, 3);
    EXPECT_EQ(layer.Img32().rows, 2);
    // Only the saved column of tiles was resampled (and so allocated); the empty unsaved ones stay absent.
    TBpp32 u;
    for (int r = 0; r < 2; ++r)
        for (int c = 1; c < 3; ++c)
            EXPECT_EQ(layer.Img32().GetTile(c, r, &u), nullptr) << c << "," << r;
    EXPECT_NE(layer.Img32().GetTile(0, 1, &u), nullptr);
}

TEST(LayerLiquifyKinds, OneBitIsNearestAndOtherKindsStayUnchanged)
{
    // Half a pixel to the right: bilinear and bicubic would blend, one bit takes the pixel itself.
    CDovidLayer bits;
    bits.Initialize(kLayer1Bpp, kW, kH, nullptr);
    for (int x = 0; x < kW; x += 2)
        Paint(bits.Img1(), x, 0, 1, kH, TBpp1(1));
    CImageTile1 before(bits.Img1());
    const CImageTile64 field = Field(kW, kH, {{0, 0}, {1, 0}}, Shift(32768, 0));
    Update(bits, &field, PGF_BICUBIC, NRECT(0, 0, kW, kH));
    for (int y = 0; y < kH; y += 5)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(uint8_t(bits.Img1().PixelGet(x, y)), uint8_t(before.PixelGet(x, y))) << x << "," << y;

    for (TLayerType kind : {kLayerFolder, kLayerVector, kLayerText, kLayerPen, kLayerAdjust}) {
        CDovidLayer layer;
        layer.Initialize(kind, kW, kH, nullptr);
        Paint(layer.Img32(), 0, 0, 100, 100, Shade<TBpp32>(9));
        const CImageTile64 shift = Field(kW, kH, {{0, 0}}, Shift(9 * 65536, 0));
        Update(layer, &shift, PGF_BILINEAR, NRECT(0, 0, kW, kH));
        EXPECT_TRUE(Same(layer.Img32().PixelGet(95, 5), Shade<TBpp32>(9))) << int(kind);
        EXPECT_FALSE(layer.copy32.SomeTileColored()) << int(kind);
    }
}

} // namespace
} // namespace vesk
