// A layer of one colour keeps its edge tiles as that colour, and every road that shows or writes the layer
// gives what it gave when those tiles held pixels with nothing beyond the canvas: the compositor, the view
// at its reduced levels, and a saved and reopened document, at every layer depth.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_visit.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_info.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "tests/engine/support/tile_fixture.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/tile_image_ops.h"

// After the engine's headers, whose names Qt's keywords would take.
#include <QImage>
#include <QPainter>

namespace vesk {
namespace {

// 300 x 170: the last tile column holds 44 columns of the canvas, the last tile row 42 rows.
constexpr int kW = 300;
constexpr int kH = 170;

struct Doc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView view{&e};
};

CDovidLayer* AddOfKind(CDovidEngine& e, TLayerType kind)
{
    switch (kind) {
    case kLayer64Bpp:
        return e.AddLayer64(false, false);
    case kLayer32Bpp:
        return e.AddLayer32(false, false);
    case kLayer16Bpp:
        return e.AddLayer16(false, false, 0);
    case kLayer8Bpp:
        return e.AddLayer8(false, false, 0);
    default:
        return e.AddLayer1(false, false);
    }
}

// The layer's colour, and the patch painted into the corner tile, which both edges of the canvas cut.
template <class P> P Ground()
{
    if constexpr (std::is_same_v<P, TBpp1>)
        return TBpp1(uint8_t(1));
    else if constexpr (std::is_same_v<P, TBpp32>)
        return TBpp32(0x80, 0x70, 0x60, 0xC0);
    else if constexpr (std::is_same_v<P, TBpp64>)
        return TBpp64(30000, 20000, 10000, 50000);
    else if constexpr (std::is_same_v<P, TBpp16>)
        return P(40000);
    else
        return P(200);
}
template <class P> P Patch()
{
    if constexpr (std::is_same_v<P, TBpp1>)
        return TBpp1(uint8_t(0));
    else if constexpr (std::is_same_v<P, TBpp32>)
        return TBpp32(10, 200, 30, 0xFF);
    else if constexpr (std::is_same_v<P, TBpp64>)
        return TBpp64(1000, 60000, 3000, 65535);
    else
        return P(9);
}
const NRECT kPatch(270, 140, 20, 15);

// Two documents showing the same layer, every tile written pixel by pixel with nothing beyond the canvas:
// one collapsed, as a layer is after a change (its edge tiles become that colour's fills), and one kept
// as such layers were kept before.
struct Pair
{
    Doc fill, held;
    CDovidLayer* a = nullptr;
    CDovidLayer* b = nullptr;

    explicit Pair(TLayerType kind)
    {
        fill.e.Initialize(kW, kH);
        held.e.Initialize(kW, kH);
        a = AddOfKind(fill.e, kind);
        b = AddOfKind(held.e, kind);
        if (!a || !b) return;
        const auto paint = [](auto& image) {
            using P = typename std::remove_reference_t<decltype(image)>::P;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    test::Put(image, x, y, kPatch.Inside(x, y) ? Patch<P>() : Ground<P>());
        };
        NVisitLayerImage(*a, [&](auto& image) {
            paint(image);
            image.Optimize();
        });
        NVisitLayerImage(*b, paint);
        a->OnUpdate();
        b->OnUpdate();
    }
};

std::string Differs(const CImage32& x, const CImage32& y)
{
    if (x.Width() != y.Width() || x.Height() != y.Height()) return "size";
    for (int j = 0; j < x.Height(); ++j)
        for (int i = 0; i < x.Width(); ++i)
            if (!(x.PixelGet(i, j) == y.PixelGet(i, j)))
                return "(" + std::to_string(i) + ", " + std::to_string(j) + ")";
    return "";
}

template <class TImage> size_t Tiles(const TImage& image)
{
    return GetAllocatedTileRects(image).size();
}

class LayerEdgeFill : public ::testing::TestWithParam<TLayerType>
{
};

TEST_P(LayerEdgeFill, ShowsAndSavesAsTheHeldTilesDid)
{
    Pair p(GetParam());
    ASSERT_NE(p.a, nullptr);
    ASSERT_NE(p.b, nullptr);
    // The collapsed layer holds the patch's tile and nothing else.
    NVisitLayerImage(*p.a, [](auto& image) { EXPECT_EQ(Tiles(image), 1u); });
    NVisitLayerImage(*p.b, [](auto& image) { EXPECT_EQ(Tiles(image), 6u); });
    EXPECT_LT(p.a->Size(), p.b->Size());

    // The compositor.
    CImageTile32 outA(kW, kH), outB(kW, kH);
    p.fill.view.Draw()->Rasterize(&outA);
    p.held.view.Draw()->Rasterize(&outB);
    EXPECT_EQ(test::Diff(outA, outB), "");

    // The view at full size and at four reductions, over every view tile that meets the canvas and the
    // colour beyond it.
    for (int level = 0; level <= 4; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const double scale = std::ldexp(1.0, -level);
        const int span = 128 << level;
        for (int y = 0; y < kH; y += span)
            for (int x = 0; x < kW; x += span) {
                CImage32 ta(128, 128), tb(128, 128);
                p.fill.view.Draw()->GetMipmapTile(&ta, NRECT(x, y, span, span), level, scale, 0);
                p.held.view.Draw()->GetMipmapTile(&tb, NRECT(x, y, span, span), level, scale, 0);
                EXPECT_EQ(Differs(ta, tb), "") << "view tile at " << x << ", " << y;
            }
    }

    // The window's picture, turned and zoomed so that its samples fall between the canvas's pixels at the
    // edges.
    QImage shown[2];
    Doc* docs[2] = {&p.fill, &p.held};
    for (int k = 0; k < 2; ++k) {
        CDovidView& v = docs[k]->view;
        v.Resize(420, 300);
        v.Info()->SetZoom(0.7);
        v.Info()->SetRot(30.0 * std::numbers::pi / 180.0);
        v.Info()->SetView(0.0, 0.0);
        v.AddDirty();
        v.UpdateView();
        shown[k] = QImage(420, 300, QImage::Format_ARGB32_Premultiplied);
        shown[k].fill(0);
        QPainter painter(&shown[k]);
        v.View()->Display(&painter, false);
    }
    EXPECT_TRUE(shown[0] == shown[1]) << "the turned view differs";

    // A save and an open give both documents back with the same pixels, and the collapsed one still small.
    vesk_test::TTempDir dir("kv_edge_fill");
    Doc back[2];
    Doc* sources[2] = {&p.fill, &p.held};
    for (int k = 0; k < 2; ++k) {
        const nstring path = utf8_to_nstring(dir / (std::to_string(k) + ".qvp"));
        CQVISaveInfo save;
        ASSERT_TRUE(CDovidFileQVP::Save(&sources[k]->e, path, &save));
        CQVIOpenInfo open;
        ASSERT_TRUE(CDovidFileQVP::Open(&back[k].e, path, nullptr, &open, nullptr)) << open.error;
        ASSERT_EQ(back[k].e.LayerCount(), sources[k]->e.LayerCount());
    }
    int at = 0;
    while (at < p.fill.e.LayerCount() && p.fill.e.LayerAt(at) != p.a)
        ++at;
    CDovidLayer* ra = back[0].e.LayerAt(at);
    CDovidLayer* rb = back[1].e.LayerAt(at);
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    ASSERT_EQ(ra->Type(), GetParam());
    ASSERT_EQ(rb->Type(), GetParam());
    NVisitLayerImage(*p.a, [&](auto& image) {
        using TImage = std::remove_reference_t<decltype(image)>;
        const TImage* got[2] = {nullptr, nullptr};
        NVisitLayerImage(*ra, [&](auto& i) {
            if constexpr (std::is_same_v<std::remove_reference_t<decltype(i)>, TImage>) got[0] = &i;
        });
        NVisitLayerImage(*rb, [&](auto& i) {
            if constexpr (std::is_same_v<std::remove_reference_t<decltype(i)>, TImage>) got[1] = &i;
        });
        ASSERT_NE(got[0], nullptr);
        ASSERT_NE(got[1], nullptr);
        EXPECT_EQ(test::Diff(*got[0], image), "");
        EXPECT_EQ(test::Diff(*got[1], image), "");
        EXPECT_EQ(Tiles(*got[0]), 1u);
    });
    CImageTile32 backA(kW, kH), backB(kW, kH);
    back[0].view.Draw()->Rasterize(&backA);
    back[1].view.Draw()->Rasterize(&backB);
    EXPECT_EQ(test::Diff(backA, outB), "");
    EXPECT_EQ(test::Diff(backB, outB), "");
}

INSTANTIATE_TEST_SUITE_P(Depths, LayerEdgeFill,
                         ::testing::Values(kLayer1Bpp, kLayer8Bpp, kLayer16Bpp, kLayer32Bpp, kLayer64Bpp),
                         [](const ::testing::TestParamInfo<TLayerType>& info) {
                             switch (info.param) {
                             case kLayer1Bpp:
                                 return std::string("Bits1");
                             case kLayer8Bpp:
                                 return std::string("Bits8");
                             case kLayer16Bpp:
                                 return std::string("Bits16");
                             case kLayer32Bpp:
                                 return std::string("Bits32");
                             default:
                                 return std::string("Bits64");
                             }
                         });

} // namespace
} // namespace vesk
