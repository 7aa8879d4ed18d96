#include "engine/fill/bucket_reference.h"

#include <gtest/gtest.h>

#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer_overlay.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"

using namespace vesk;
using vesk::test::Diff;
using vesk::test::FillRect;
using vesk::test::Put;

namespace {

// The density values at the listed pixels, as a string of 0/1.
template <class TImage, class F>
std::string Dif(const TImage& source, int t, F run, std::initializer_list<NPOS> probes)
{
    CImageTile8 density(source.width, source.height);
    EXPECT_TRUE(run(&source, density, 0, 0, t));
    std::string s;
    for (const NPOS& p : probes)
        s += density.PixelGet(p.x, p.y) == 255 ? '1' : (density.PixelGet(p.x, p.y) == 0 ? '0' : '?');
    return s;
}

// Per depth, the seed at (0, 0) and probes at x = 1, 2, 3 of row 0 holding near and far values.
TEST(BucketReference, ComparisonRulePerDepth)
{
    CImageTile32 c32(200, 10);
    Put(c32, 0, 0, TBpp32::FromWord(0xFF808080));
    Put(c32, 1, 0, TBpp32::FromWord(0xFF818181));
    Put(c32, 2, 0, TBpp32::FromWord(0x00000000)); // transparent: alpha 255 apart
    Put(c32, 3, 0, TBpp32::FromWord(0xFF808080));
    Put(c32, 150, 0, TBpp32::FromWord(0xFF808080)); // beside a tile of the default value 0
    auto run32 = [](const CImageTile32* s, CImageTile8& d, int x, int y, int t) {
        return CDovidBucketLeak::LayerDif32(s, d, x, y, t);
    };
    EXPECT_EQ(Dif(c32, 1, run32, {{1, 0}, {2, 0}, {3, 0}, {150, 0}, {151, 0}}), "11001");
    EXPECT_EQ(Dif(c32, 2, run32, {{1, 0}, {2, 0}, {3, 0}, {150, 0}, {151, 0}}), "01001");

    CImageTile64 c64(10, 10);
    Put(c64, 0, 0, TBpp64(30000, 30000, 30000, 65535));
    Put(c64, 1, 0, TBpp64(30001, 30000, 30000, 65535));
    Put(c64, 2, 0, TBpp64(30256, 30256, 30256, 65535)); // sum 768: different at 1 (exact), alike at 2
    Put(c64, 3, 0, TBpp64(30000, 30000, 30000, 65535));
    auto run64 = [](const CImageTile64* s, CImageTile8& d, int x, int y, int t) {
        return CDovidBucketLeak::LayerDif64(s, d, x, y, t);
    };
    EXPECT_EQ(Dif(c64, 1, run64, {{1, 0}, {2, 0}, {3, 0}}), "110");
    EXPECT_EQ(Dif(c64, 2, run64, {{1, 0}, {2, 0}, {3, 0}}), "000");

    CImageTile8 g8(10, 10);
    Put(g8, 0, 0, TBpp8(100));
    Put(g8, 1, 0, TBpp8(101)); // one apart: alike at tolerance 1
    Put(g8, 2, 0, TBpp8(102));
    Put(g8, 3, 0, TBpp8(100));
    auto run8 = [](const CImageTile8* s, CImageTile8& d, int x, int y, int t) {
        return CDovidBucketLeak::LayerDif8(s, d, x, y, t);
    };
    EXPECT_EQ(Dif(g8, 1, run8, {{1, 0}, {2, 0}, {3, 0}}), "010");

    CImageTile16 m16(10, 10);
    Put(m16, 0, 0, TBpp16(1000));
    Put(m16, 1, 0, TBpp16(1256)); // 256 apart: alike at tolerance 1
    Put(m16, 2, 0, TBpp16(1257));
    Put(m16, 3, 0, TBpp16(1000));
    auto run16 = [](const CImageTile16* s, CImageTile8& d, int x, int y, int t) {
        return CDovidBucketLeak::LayerDif16(s, d, x, y, t);
    };
    EXPECT_EQ(Dif(m16, 1, run16, {{1, 0}, {2, 0}, {3, 0}}), "010");

    CImageTile1 b1(10, 10);
    Put(b1, 0, 0, TBpp1(1));
    Put(b1, 2, 0, TBpp1(1));
    auto run1 = [](const CImageTile1* s, CImageTile8& d, int x, int y, int) {
        return CDovidBucketLeak::LayerDif1(s, d, x, y);
    };
    EXPECT_EQ(Dif(b1, 200, run1, {{1, 0}, {2, 0}, {3, 0}}), "101");
}

// A uniform tile is judged by the same rule as the same colour stored in pixels, so collapsing flat
// tiles never changes the density.
TEST(BucketReference, UniformTilesFollowThePixelRule)
{
    CImageTile32 layer(256, 128);
    Put(layer, 0, 0, TBpp32::FromWord(0xFF808080));
    FillRect(layer, NRECT(128, 0, 128, 128), TBpp32::FromWord(0xFF818181)); // a flat pixel tile
    for (int t : {1, 2}) {
        CImageTile8 before(256, 128), after(256, 128);
        ASSERT_TRUE(CDovidBucketLeak::LayerDif32(&layer, before, 0, 0, t));
        CImageTile32 collapsed(layer);
        collapsed.Optimize();
        ASSERT_EQ(collapsed.tiles[1], nullptr);
        ASSERT_TRUE(CDovidBucketLeak::LayerDif32(&collapsed, after, 0, 0, t));
        EXPECT_EQ(Diff(before, after), "") << "t " << t;
        EXPECT_EQ(after.PixelGet(200, 50), t == 1 ? 255 : 0);
    }
}

TEST(BucketReference, CopyTilesAtShiftsByWholeTiles)
{
    CImageTile8 source(256, 256);
    Put(source, 5, 6, TBpp8(77));
    source.SetTileColor(1, 1, 9);
    CImageTile8 placed(512, 512);
    Put(placed, 500, 500, TBpp8(1));                  // emptied first
    ASSERT_TRUE(CopyTilesAt(placed, 200, 0, source)); // one tile over, the remainder dropped
    EXPECT_EQ(placed.PixelGet(133, 6), 77);
    EXPECT_EQ(placed.PixelGet(300, 200), 9);
    EXPECT_EQ(placed.PixelGet(500, 500), 0);
    ASSERT_TRUE(CopyTilesAt(placed, -100, 0, source)); // toward zero: stays at 0
    EXPECT_EQ(placed.PixelGet(5, 6), 77);
    ASSERT_TRUE(CopyTilesAt(placed, -128, 0, source)); // tile 0 falls outside
    EXPECT_EQ(placed.PixelGet(5, 6), 0);
    EXPECT_EQ(placed.PixelGet(50, 200), 9);
    EXPECT_EQ(placed.PixelGet(200, 200), 0);
}

class BucketReferenceCommand : public ::testing::Test, public test::LayerCommandFixture
{
protected:
    // A one-pixel square outline from (40, 40) to (120, 120) with an opening of width w at column 70.
    template <class TImage> static void Outline(TImage& image, typename TImage::P ink, int ofs = 0)
    {
        FillRect(image, NRECT(40 - ofs, 40 - ofs, 81, 1), ink);
        FillRect(image, NRECT(40 - ofs, 120 - ofs, 81, 1), ink);
        FillRect(image, NRECT(40 - ofs, 40 - ofs, 1, 81), ink);
        FillRect(image, NRECT(120 - ofs, 40 - ofs, 1, 81), ink);
        FillRect(image, NRECT(70 - ofs, 40 - ofs, 3, 1), typename TImage::P{});
    }
    static void Enclosed(CImageTile8& want)
    {
        ASSERT_TRUE(want.Resize(kSide, kSide));
        FillRect(want, NRECT(41, 41, 79, 79), 255);
        FillRect(want, NRECT(70, 40, 3, 1), 255);
    }
    CDovidLayer* Use(const wchar_t* name)
    {
        Activate(name);
        CDovidLayer* l = Layer(name);
        l->SetOp(CDovidLayerProp::kOpLayer);
        Control().bucketLeak = 4;
        Control().bucketThreshold = 1;
        return l;
    }
};

// Every layer kind is compared on the canvas grid, at its offset: the 8- and 64-bit layers of the fixture
// sit at (-128, -128), the 1-bit one at the origin; an offset off the grid is placed exactly.
TEST_F(BucketReferenceCommand, LayerDensityOnTheCanvasGrid)
{
    CImageTile8 want;
    Enclosed(want);
    auto found = [&](CDovidLayer* l) {
        CImageTile8 density(kSide, kSide), out(kSide, kSide);
        EXPECT_TRUE(CDovidBucketLeak::GetLayerDensity(l, density, 80, 80, 1));
        EXPECT_TRUE(CDovidBucketLeak::Bucket(80, 80, nullptr, density, out, 4));
        return Diff(out, want);
    };
    Outline(Layer(L"8bit")->Img8(), TBpp8(255), -128);
    EXPECT_EQ(found(Layer(L"8bit")), "");
    Outline(Layer(L"64bit")->Img64(), TBpp64(0, 0, 0, 65535), -128);
    EXPECT_EQ(found(Layer(L"64bit")), "");
    Outline(Layer(L"1bit")->Img1(), TBpp1(1));
    EXPECT_EQ(found(Layer(L"1bit")), "");
    Outline(Layer(L"16bit")->Img16(), TBpp16(65535));
    EXPECT_EQ(found(Layer(L"16bit")), "");
    CDovidLayer* mask = Layer(L"32bit");
    ASSERT_TRUE(mask->OpMask());
    Outline(mask->Mask()->img, TBpp16(65535));
    EXPECT_EQ(found(mask), "");
    // 30 pixels off the grid: the barriers stay under the pixels that show them.
    CDovidLayer* off = Layer(L"child");
    ASSERT_TRUE(off->Img32().Resize(kSide, kSide));
    off->SetOffset(30, 30);
    Outline(off->Img32(), TBpp32::FromWord(0xFF000000), 30);
    EXPECT_EQ(found(off), "");
    // Layers without pixels of their own give no barrier.
    CImageTile8 density(kSide, kSide);
    EXPECT_TRUE(CDovidBucketLeak::GetLayerDensity(Layer(L"folder"), density, 80, 80, 1));
    EXPECT_FALSE(density.SomeTileColored());
}

// Frames of a 32-bit layer's overlay are barriers.
TEST_F(BucketReferenceCommand, OverlayLinesAreBarriers)
{
    CDovidLayer* l = Use(L"32bit");
    CDovidLayerOverlayProp frame;
    frame.SetFrameRect(40, 40, 121, 121, 1);
    l->Overlay().AddFrame(0, frame, true, true);
    ASSERT_TRUE(l->Overlay().img.SomeTileColored());
    CImageTile8 density(kSide, kSide);
    ASSERT_TRUE(CDovidBucketLeak::GetLayerDensity(l, density, 80, 80, 1));
    const NRECT bounds = density.ColoredRectDetail();
    EXPECT_NEAR(bounds.x, 40, 1);
    EXPECT_NEAR(bounds.width, 81, 2);
    EXPECT_EQ(density.PixelGet(80, 80), 0);
    EXPECT_EQ(density.PixelGet(5, 5), 0);
}

// The entry points fill the active layer through the found area as one step and mark the accumulation.
TEST_F(BucketReferenceCommand, GapClosingBucketOnLayerAndCanvas)
{
    CDovidLayer* l = Use(L"32bit");
    const TBpp32 red = TBpp32::FromWord(0xFFFF0000);
    Outline(l->Img32(), TBpp32::FromWord(0xFF000000));
    e.UpdateCopy();
    CImageTile8 want;
    Enclosed(want);

    CImageTile8 accumulation(kSide, kSide);
    ASSERT_TRUE(CDovidBucketLeak::GetLayer(event, 80, 80, red, l, nullptr, &accumulation));
    EXPECT_EQ(Last(), "Fill (Bucket)");
    EXPECT_EQ(l->Img32().PixelGet(71, 40), red);
    EXPECT_EQ(l->Img32().PixelGet(80, 80), red);
    EXPECT_EQ(l->Img32().PixelGet(20, 20), TBpp32());
    EXPECT_EQ(Diff(accumulation, want), "");
    Undo();
    EXPECT_EQ(l->Img32().PixelGet(80, 80), TBpp32());

    // The canvas composite shows the same outline; a clip keeps the fill inside it.
    CImageTile8 found(kSide, kSide);
    ASSERT_TRUE(CDovidBucketLeak::GetCanvas(event, 80, 80, found, nullptr));
    EXPECT_EQ(Diff(found, want), "");
    const NRECT clip(0, 0, kSide, 100);
    CImageTile8 acc2(kSide, kSide);
    ASSERT_TRUE(CDovidBucketLeak::GetCanvas(event, 80, 80, red, l, &clip, &acc2));
    EXPECT_EQ(l->Img32().PixelGet(80, 99), red);
    EXPECT_EQ(l->Img32().PixelGet(80, 100), TBpp32());
    EXPECT_EQ(acc2.PixelGet(80, 100), 0);

    // Gap closing off: nothing found, nothing filled, the accumulation untouched.
    Control().bucketLeak = 0;
    CImageTile8 acc3(kSide, kSide);
    EXPECT_FALSE(CDovidBucketLeak::GetLayer(event, 80, 80, red, l, nullptr, &acc3));
    EXPECT_FALSE(acc3.SomeTileColored());
}

// Above the pre-flood's area limit the density is built over the whole canvas; both roads give the
// density that the whole-canvas comparison gives wherever the gap-closing fill can reach.
TEST(BucketReferenceCanvas, PreFloodLimitPathMatchesTheSmallAreaPath)
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    constexpr int kBig = 2048;
    e.Initialize(kBig, kBig);
    CDovidLayer* l = e.LayerTable().Add();
    l->Initialize(kLayer32Bpp, kBig, kBig, &e);
    l->SetID(1);
    l->SetParentID(-1);
    e.SetActive(e.LayerCount() - 1);
    const TBpp32 ink = TBpp32::FromWord(0xFF000000);
    FillRect(l->Img32(), NRECT(1000, 1000, 60, 1), ink);
    FillRect(l->Img32(), NRECT(1000, 1059, 60, 1), ink);
    FillRect(l->Img32(), NRECT(1000, 1000, 1, 60), ink);
    FillRect(l->Img32(), NRECT(1059, 1000, 1, 60), ink);

    CRasterizeOption option;
    option.SetBGColor(e);
    option.Tolerance = 1;
    for (NPOS seed : {NPOS{1030, 1030}, NPOS{10, 10}}) {
        CImageTile8 density(kBig, kBig);
        ASSERT_TRUE(CDovidBucketLeak::GetCanvasDensity(&e, density, seed.x, seed.y, 1));
        CImageTile8 whole(kBig, kBig);
        RasterizeBucketFast(&whole, &e, option, e.PixelGetBucket(seed.x, seed.y), nullptr, nullptr);
        CImageTile8 a(kBig, kBig), b(kBig, kBig);
        ASSERT_TRUE(CDovidBucketLeak::Bucket(seed.x, seed.y, nullptr, density, a, 2));
        ASSERT_TRUE(CDovidBucketLeak::Bucket(seed.x, seed.y, nullptr, whole, b, 2));
        EXPECT_EQ(a.ColoredRectDetail().width, seed.x < 1000 ? kBig : 58);
        EXPECT_EQ(Diff(a, b), "") << seed.x;
    }
}

} // namespace
