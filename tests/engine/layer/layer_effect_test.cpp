#include "engine/layer/layer.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/test_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace vesk {
namespace {

using test::Paint;

template <class P> bool Same(const P& a, const P& b)
{
    return std::memcmp(&a, &b, sizeof(P)) == 0;
}

// Whether a and b agree inside r (clipped to a); outside the rectangle is not compared.
template <class TImage> bool SameInside(const TImage& a, const TImage& b, const NRECT& r)
{
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, a.height); ++y)
        for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, a.width); ++x)
            if (!Same(a.PixelGet(x, y), b.PixelGet(x, y))) return false;
    return true;
}

template <class TImage> int NonZero(const TImage& image)
{
    using P = typename TImage::P;
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            n += !Same(image.PixelGet(x, y), P{});
    return n;
}

// Two overlapping opaque squares of different colours on a 300 x 200 layer: edges along their borders
// and between the colours' alpha-equal parts none.
template <class P> P Opaque(int i);
template <> TBpp32 Opaque<TBpp32>(int i)
{
    return i == 0 ? TBpp32(40, 120, 200, 255) : TBpp32(200, 60, 30, 255);
}
template <> TBpp64 Opaque<TBpp64>(int i)
{
    return i == 0 ? TBpp64(10000, 30000, 50000, 65535) : TBpp64(50000, 15000, 8000, 65535);
}

template <class TImage> TImage& Own(CDovidLayer& l);
template <> CImageTile32& Own<CImageTile32>(CDovidLayer& l)
{
    return l.Img32();
}
template <> CImageTile64& Own<CImageTile64>(CDovidLayer& l)
{
    return l.Img64();
}
template <class TImage> const TImage& Result(const CDovidLayer& l);
template <> const CImageTile32& Result<CImageTile32>(const CDovidLayer& l)
{
    return l.Effect().img32;
}
template <> const CImageTile64& Result<CImageTile64>(const CDovidLayer& l)
{
    return l.Effect().img64;
}

template <class TImage> const TImage& Level0(const CDovidLayer& l);
template <> const CImageTile32& Level0<CImageTile32>(const CDovidLayer& l)
{
    return *l.Effect().mipmap32.levels[0];
}
template <> const CImageTile64& Level0<CImageTile64>(const CDovidLayer& l)
{
    return *l.Effect().mipmap64.levels[0];
}

struct EdgeCase
{
    int kind;  // effect kind
    int width; // edge width
    bool ignoreEdge;
};

constexpr EdgeCase kEdgeCases[] = {{1, 1, false}, {1, 3, false}, {2, 3, true}, {1, 10, false}, {2, 6, false}};

template <class TImage> void ExpectRectangleMatchesWhole(TLayerType layerKind)
{
    using P = typename TImage::P;
    for (const EdgeCase& c : kEdgeCases) {
        auto make = [&](CDovidLayer& l) {
            l.Initialize(layerKind, 300, 200, nullptr);
            l.Effect().SetType(c.kind);
            l.Effect().SetWcPixel(c.width);
            l.Effect().SetWcAlpha(200);
            l.Effect().SetWcIgnoreEdge(c.ignoreEdge);
            Paint(Own<TImage>(l), 20, 30, 150, 100, Opaque<P>(0));
        };
        CDovidLayer a;
        make(a);
        a.UpdateEffect(nullptr);
        // A brush fragment crossing a tile border and the old edge, refreshed as a rectangle.
        const NRECT r(110, 90, 60, 70);
        Paint(Own<TImage>(a), r.x + 5, r.y + 5, r.width - 10, r.height - 10, Opaque<P>(1));
        const CImageTile8 edgesBefore(a.Effect().EdgeMap);
        const TImage resultBefore(Result<TImage>(a));
        a.UpdateEffect(&r);

        CDovidLayer b;
        make(b);
        Paint(Own<TImage>(b), r.x + 5, r.y + 5, r.width - 10, r.height - 10, Opaque<P>(1));
        b.UpdateEffect(nullptr);
        const std::string what = "kind " + std::to_string(c.kind) + " width " + std::to_string(c.width);
        EXPECT_TRUE(SameInside(a.Effect().EdgeMap, b.Effect().EdgeMap, r)) << what;
        EXPECT_TRUE(SameInside(Result<TImage>(a), Result<TImage>(b), r)) << what;
        EXPECT_GT(NonZero(b.Effect().EdgeMap), 0) << what;
        // Outside the rectangle nothing moved, although detection looked beyond it.
        for (const NRECT& o : {NRECT(0, 0, 300, r.y), NRECT(0, r.y + r.height, 300, 200),
                               NRECT(0, 0, r.x, 200), NRECT(r.x + r.width, 0, 300, 200)}) {
            EXPECT_TRUE(SameInside(a.Effect().EdgeMap, edgesBefore, o)) << what;
            EXPECT_TRUE(SameInside(Result<TImage>(a), resultBefore, o)) << what;
        }
        // The pyramid follows the result over the rectangle.
        const NRECT half(r.x / 2, r.y / 2, r.width / 2, r.height / 2);
        EXPECT_TRUE(SameInside(Level0<TImage>(a), Level0<TImage>(b), half)) << what;
    }
}

TEST(LayerEffect, RectangleUpdateEqualsWholeUpdateInside)
{
    ExpectRectangleMatchesWhole<CImageTile32>(kLayer32Bpp);
    ExpectRectangleMatchesWhole<CImageTile64>(kLayer64Bpp);
}

TEST(LayerEffect, SettingsAndTheirRules)
{
    CDovidLayerEffect e;
    EXPECT_EQ(e.Type(), 0);
    EXPECT_EQ(e.WcPixel(), 3);
    EXPECT_EQ(e.WcAlpha(), 255);
    EXPECT_FALSE(e.WcIgnoreEdge());
    const struct
    {
        int asked, stored;
    } widths[] = {{0, 1}, {-4, 1}, {1, 1}, {7, 7}, {10, 10}, {25, 10}};
    for (const auto& w : widths) {
        e.SetWcPixel(w.asked);
        EXPECT_EQ(e.WcPixel(), w.stored) << w.asked;
    }
    e.SetWcAlpha(300);
    EXPECT_EQ(e.WcAlpha(), 300) << "the opacity is stored unchecked";
    for (const int kind : {0, 1, 2, 3}) {
        e.SetType(kind);
        EXPECT_EQ(e.TypeWc(), kind == 1 || kind == 2) << kind;
        EXPECT_EQ(e.Param().mode, kind == 1 ? 0 : kind == 2 ? 1 : -1) << kind;
    }

    // A copied layer takes all four settings, the ignore-edge flag included.
    CDovidLayer src;
    src.Initialize(kLayer32Bpp, 64, 64, nullptr);
    src.Effect().SetType(2);
    src.Effect().SetWcPixel(6);
    src.Effect().SetWcAlpha(90);
    src.Effect().SetWcIgnoreEdge(true);
    CDovidLayer copy;
    copy.Initialize(kLayer32Bpp, 64, 64, nullptr);
    copy.CopyProp(src, nullptr);
    EXPECT_EQ(copy.Effect().Prop(), src.Effect().Prop());
    EXPECT_TRUE(copy.UseEffect());
    EXPECT_TRUE(copy.TypeEffect());
}

TEST(LayerEffect, WidthOneLeavesTheDetectedEdgesUnspread)
{
    for (const int width : {1, 4}) {
        CDovidLayer l;
        l.Initialize(kLayer32Bpp, 200, 160, nullptr);
        Paint(l.Img32(), 30, 40, 100, 60, Opaque<TBpp32>(0));
        l.Effect().SetType(1);
        l.Effect().SetWcPixel(width);
        l.UpdateEffect(nullptr);
        CImageTile8 detected(200, 160);
        CWcEdge::Get(&l.Img32(), &detected, nullptr, CDovidLayerEffect::kEdgeThreshold, l.Effect().Param());
        ASSERT_GT(NonZero(detected), 0);
        if (width == 1)
            EXPECT_TRUE(SameInside(l.Effect().EdgeMap, detected, NRECT(0, 0, 200, 160)));
        else
            EXPECT_GT(NonZero(l.Effect().EdgeMap), NonZero(detected));
        // The edge darkens the result along the border; inside the square it is the layer's colour.
        EXPECT_FALSE(Same(l.Effect().img32.PixelGet(30, 70), Opaque<TBpp32>(0)));
        EXPECT_TRUE(Same(l.Effect().img32.PixelGet(80, 70), Opaque<TBpp32>(0)));
    }
}

TEST(LayerEffect, OtherKindsMirrorTheLayerAndKindZeroEmpties)
{
    CDovidLayer l;
    l.Initialize(kLayer32Bpp, 200, 160, nullptr);
    Paint(l.Img32(), 30, 40, 100, 60, Opaque<TBpp32>(0));
    l.Effect().SetType(3);
    l.UpdateEffect(nullptr);
    EXPECT_TRUE(SameInside(l.Effect().img32, l.Img32(), NRECT(0, 0, 200, 160)));
    Paint(l.Img32(), 0, 0, 50, 50, Opaque<TBpp32>(1));
    l.UpdateEffect(nullptr);
    const NRECT r(0, 0, 50, 50);
    l.UpdateEffect(&r);
    EXPECT_TRUE(SameInside(l.Effect().img32, l.Img32(), NRECT(0, 0, 200, 160)));
    EXPECT_TRUE(Same(l.Effect().mipmap32.levels[0]->PixelGet(10, 10), Opaque<TBpp32>(1)));

    // Kind 0 set directly: the layer stops refreshing; the next effect update empties everything.
    l.Effect().SetType(0);
    EXPECT_FALSE(l.UseEffect());
    l.UpdateEffect(nullptr);
    EXPECT_GT(NonZero(l.Effect().img32), 0) << "the layer leaves a switched-off effect alone";
    l.Effect().Update(l.Img32(), nullptr, true);
    EXPECT_EQ(NonZero(l.Effect().img32), 0);
    EXPECT_EQ(NonZero(*l.Effect().mipmap32.levels[0]), 0);
}

// The coverage kinds show their pixels in the layer colour: 8- and 16-bit density as the alpha, a set bit
// as the colour itself. The whole form also refits a result of another size.
TEST(LayerEffect, CoverageKindsShowTheLayerColour)
{
    const TBpp32 colour(20, 40, 220, 180);
    for (const TLayerType kind : {kLayer8Bpp, kLayer16Bpp, kLayer1Bpp}) {
        CDovidLayer l;
        l.Initialize(kind, 300, 200, nullptr);
        l.SetColor(colour);
        l.Effect().SetType(1);
        if (kind == kLayer8Bpp) {
            Paint(l.Img8(), 10, 10, 200, 100, TBpp8(100));
            l.Img8().SetTileColor(2, 1, TBpp8(7));
        } else if (kind == kLayer16Bpp) {
            Paint(l.Img16(), 10, 10, 200, 100, TBpp16(100 * 256 + 77));
            l.Img16().SetTileColor(2, 1, TBpp16(7 * 256));
        } else {
            Paint(l.Img1(), 10, 10, 200, 100, TBpp1(1));
            l.Img1().SetTileColor(2, 1, TBpp1(1));
        }
        l.Effect().Resize(64, 64);
        l.UpdateEffect(nullptr);
        const CImageTile32& out = l.Effect().img32;
        ASSERT_EQ(out.width, 300) << kind;
        ASSERT_EQ(out.height, 200);
        const uint8_t inside = kind == kLayer1Bpp ? colour.a : 100;
        const uint8_t tile = kind == kLayer1Bpp ? colour.a : 7;
        EXPECT_TRUE(Same(out.PixelGet(50, 50), TBpp32(colour.b, colour.g, colour.r, inside))) << kind;
        EXPECT_TRUE(Same(out.PixelGet(290, 190), TBpp32(colour.b, colour.g, colour.r, tile))) << kind;
        EXPECT_EQ(out.PixelGet(250, 50).a, 0) << kind;
        EXPECT_EQ(out.tiles[0 * out.cols + 2], nullptr) << "an empty tile stays absent";

        // A rectangle refresh converts just the rectangle.
        if (kind == kLayer8Bpp)
            Paint(l.Img8(), 0, 0, 300, 200, TBpp8(30));
        else if (kind == kLayer16Bpp)
            Paint(l.Img16(), 0, 0, 300, 200, TBpp16(30 * 256));
        else
            Paint(l.Img1(), 0, 0, 300, 200, TBpp1(0));
        const NRECT r(0, 0, 20, 20);
        l.UpdateEffect(&r);
        const uint8_t after = kind == kLayer1Bpp ? 0 : 30;
        const TBpp32 converted = kind == kLayer1Bpp ? TBpp32() : TBpp32(colour.b, colour.g, colour.r, after);
        EXPECT_TRUE(Same(out.PixelGet(5, 5), converted)) << kind;
        EXPECT_TRUE(Same(out.PixelGet(50, 50), TBpp32(colour.b, colour.g, colour.r, inside))) << kind;
        EXPECT_TRUE(Same(l.Effect().mipmap32.levels[0]->PixelGet(2, 2), converted)) << kind;
    }
}

// Every layer has an effect and few use one: while it is off its images keep no tables. Once a kind is set
// (the property dialog, undo, a file, a copied layer) the views read its result in place of the layer, so
// the result has the layer's size at once, also after the layer was resized while the effect was off.
TEST(LayerEffect, AnEffectThatIsOffKeepsNoImagesAndOneTurnedOnTakesTheLayersSize)
{
    CDovidLayer l;
    l.Initialize(kLayer32Bpp, 300, 200, nullptr);
    const auto sizeOf = [](const auto& image) { return std::pair(image.width, image.height); };
    const CDovidLayerEffect& e = l.Effect();
    EXPECT_EQ(sizeOf(e.img32), std::pair(0, 0));
    EXPECT_EQ(sizeOf(e.img64), std::pair(0, 0));
    EXPECT_EQ(sizeOf(e.EdgeMap), std::pair(0, 0));

    l.Resize(384, 256);
    CDovidLayerEffect::Property on;
    on.Type = 1;
    l.Effect().SetProp(on);
    for (const auto& size : {sizeOf(e.img32), sizeOf(e.img64), sizeOf(e.EdgeMap)})
        EXPECT_EQ(size, std::pair(384, 256));
    ASSERT_EQ(l.Img32View(0), &e.img32);
    EXPECT_EQ(sizeOf(*l.Img32View(1)), std::pair(192, 128));
    Paint(l.Img32(), 20, 30, 150, 100, Opaque<TBpp32>(0));
    l.UpdateEffect(nullptr);
    EXPECT_GT(NonZero(e.EdgeMap), 0);
    EXPECT_TRUE(Same(e.img32.PixelGet(100, 80), Opaque<TBpp32>(0)));

    CDovidLayer copy;
    copy.Initialize(kLayer32Bpp, 100, 50, nullptr);
    copy.CopyProp(l, nullptr, false);
    EXPECT_EQ(sizeOf(copy.Effect().img32), std::pair(100, 50));

    // Switched off, the next resize lets the images go.
    l.Effect().SetType(0);
    l.Resize(384, 256);
    EXPECT_EQ(sizeOf(e.img32), std::pair(0, 0));
    EXPECT_EQ(sizeOf(e.EdgeMap), std::pair(0, 0));
}

TEST(LayerEffect, FoldersAndVectorsHaveNoEffect)
{
    for (const TLayerType kind : {kLayerFolder, kLayerVector, kLayerAdjust}) {
        CDovidLayer l;
        l.Initialize(kind, 100, 100, nullptr);
        l.Effect().SetType(1);
        Paint(l.Img32(), 10, 10, 50, 50, Opaque<TBpp32>(0));
        l.UpdateEffect(nullptr);
        EXPECT_EQ(NonZero(l.Effect().img32), 0) << kind;
        EXPECT_FALSE(l.TypeEffect());
    }
}

} // namespace
} // namespace vesk
