#include "engine/base/system_settings.h"
#include "engine/layer/layer.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/test_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

namespace vesk {
namespace {

using test::Paint;

// Whether every pixel of the rectangle of a plain image has the value.
template <class TImage, class P> bool AllEqual(const TImage& image, P v, int x0, int y0, int w, int h)
{
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (!(image.PixelGet(x, y) == v)) return false;
    return true;
}
template <class TImage, class P> bool AllEqual(const TImage& image, P v)
{
    return AllEqual(image, v, 0, 0, image.Width(), image.Height());
}

// A document with engine settings, so that the thumbnail size and the crop switch can be set.
struct Document
{
    CDovidSystem system;
    test::TestCore core;
    Document(int w, int h) : core(nullptr, nullptr, nullptr, &system) { core.Resize(w, h); }
};

const TBpp32 kRed(0, 0, 255, 255);
const TBpp32 kBlue(255, 0, 0, 255);

TEST(LayerThumb, BoxEdgeAndFitFollowTheSizeTheRatioAndTheAspect)
{
    struct Case
    {
        int size;
        double ratio;
        int w, h;
        int tw, th;
    };
    const Case cases[] = {
        {36, 1.0, 3000, 1000, 36, 12}, {36, 2.0, 3000, 1000, 72, 24}, {36, 1.25, 3000, 1000, 45, 15},
        {36, 1.0, 1080, 1920, 20, 36}, {36, 1.0, 2480, 3508, 25, 36}, {36, 1.0, 1000, 1, 36, 1},
        {50, 1.0, 100, 100, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " x " << c.ratio << ", " << c.w << " x " << c.h);
        Document doc(c.w, c.h);
        doc.system.layerThumbSize = c.size;
        CDovidLayer layer;
        layer.Initialize(kLayer32Bpp, c.w, c.h, &doc.core);
        layer.SetDevicePixelRatio(c.ratio);
        layer.UpdateThumb();
        EXPECT_EQ(layer.Thumb32().Width(), c.tw);
        EXPECT_EQ(layer.Thumb32().Height(), c.th);
    }

    // Without a document the default box of 36 holds.
    CDovidLayer lone;
    lone.Initialize(kLayer8Bpp, 300, 600, nullptr);
    EXPECT_EQ(lone.Thumb8().Width(), 18);
    EXPECT_EQ(lone.Thumb8().Height(), 36);
}

// A layer keeps the thumbnail of its kind's depth, which the layer list draws, and the 32-bit one, whose size
// gives the list its box; the other two stay 1 x 1, so that a thousand layers do not keep four thumbnails
// each. The kept ones show the layer.
TEST(LayerThumb, OnlyTheShownThumbnailsTakeTheBox)
{
    struct Case
    {
        TLayerType kind;
        bool t64, t16, t8;
    };
    const Case cases[] = {
        {kLayer32Bpp, false, false, false}, {kLayer64Bpp, true, false, false},
        {kLayer16Bpp, false, true, false},  {kLayer8Bpp, false, false, true},
        {kLayer1Bpp, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        CDovidLayer layer;
        layer.Initialize(c.kind, 720, 360, nullptr);
        switch (c.kind) {
        case kLayer64Bpp:
            layer.Img64().Fill(TBpp64(0, 0, 65535, 65535));
            break;
        case kLayer16Bpp:
            layer.Img16().Fill(TBpp16(65535));
            break;
        case kLayer8Bpp:
            layer.Img8().Fill(TBpp8(255));
            break;
        case kLayer1Bpp:
            layer.Img1().Fill(TBpp1(1));
            break;
        default:
            layer.Img32().Fill(kRed);
            break;
        }
        layer.OnUpdate();
        EXPECT_EQ(layer.Thumb32().Width(), 36);
        EXPECT_EQ(layer.Thumb32().Height(), 18);
        const auto side = [](bool shown, int n) { return shown ? n : 1; };
        EXPECT_EQ(layer.Thumb64().Width(), side(c.t64, 36));
        EXPECT_EQ(layer.Thumb64().Height(), side(c.t64, 18));
        EXPECT_EQ(layer.Thumb16().Width(), side(c.t16, 36));
        EXPECT_EQ(layer.Thumb16().Height(), side(c.t16, 18));
        EXPECT_EQ(layer.Thumb8().Width(), side(c.t8, 36));
        EXPECT_EQ(layer.Thumb8().Height(), side(c.t8, 18));
        const bool drawn = c.kind == kLayer32Bpp ? AllEqual(layer.Thumb32(), kRed)
                           : c.t64               ? AllEqual(layer.Thumb64(), TBpp64(0, 0, 65535, 65535))
                           : c.t16               ? AllEqual(layer.Thumb16(), TBpp16(65535))
                                                 : AllEqual(layer.Thumb8(), TBpp8(255));
        EXPECT_TRUE(drawn) << "the kept thumbnail shows the layer";
    }
}

// The level read is the one at most about twice the thumbnail: marking the image and every pyramid level
// with its own value shows which one the thumbnail came from.
TEST(LayerThumb, ReadsTheLevelAtMostTwiceTheThumbnail)
{
    struct Case
    {
        int side;
        int read; // -1 for the layer's own image
    };
    for (const Case c : {Case{1000, 3}, Case{50, -1}, Case{72, -1}, Case{73, 0}}) {
        SCOPED_TRACE(c.side);
        CDovidLayer layer;
        layer.Initialize(kLayer32Bpp, c.side, c.side, nullptr);
        layer.Img32().Fill(TBpp32(0, 0, 0, 255));
        for (int k = 0; k < 10; ++k)
            layer.Mipmap32().levels[k]->Fill(TBpp32(uint8_t(k + 1), 0, 0, 255));
        layer.UpdateThumb();
        ASSERT_EQ(layer.Thumb32().Width(), 36);
        EXPECT_TRUE(AllEqual(layer.Thumb32(), TBpp32(uint8_t(c.read + 1), 0, 0, 255)));
    }
}

TEST(LayerThumb, EmptyAndUniformLayersGiveExactValues)
{
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 1000, 1000, nullptr);
    const TBpp32 white = TBpp32::FromWord(0xFFFFFFFF);
    layer.Img32().Fill(white);
    layer.OnUpdate();
    EXPECT_TRUE(AllEqual(layer.Thumb32(), white));

    // After drawing, emptying the layer gives a thumbnail of zeros, not the former picture.
    layer.Img32().Clear();
    layer.OnUpdate();
    EXPECT_EQ(layer.Thumb32().Width(), 36);
    EXPECT_TRUE(AllEqual(layer.Thumb32(), TBpp32()));

    CDovidLayer deep;
    deep.Initialize(kLayer64Bpp, 512, 256, nullptr);
    const TBpp64 grey(30000, 30000, 30000, 40000);
    deep.Img64().Fill(grey);
    deep.OnUpdate();
    EXPECT_EQ(deep.Thumb64().Height(), 18);
    EXPECT_TRUE(AllEqual(deep.Thumb64(), grey));
}

// A 1-bit layer draws the share of set pixels into the 8-bit thumbnail: fully set rows give 255, empty
// rows 0, and rows with one pixel of every 2 x 2 block set a quarter: 64 read from the pyramid's coverage
// level (144 = 4 x 36), 255 / 4 truncated read from the image itself (72 = 2 x 36).
TEST(LayerThumb, OneBitLayersShowTheirCoverage)
{
    for (auto [side, quarter] : {std::pair{144, 64}, std::pair{72, 63}}) {
        SCOPED_TRACE(side);
        CDovidLayer layer;
        layer.Initialize(kLayer1Bpp, side, side, nullptr);
        Paint(layer.Img1(), 0, 0, side, side / 4, TBpp1(1));
        for (int y = side / 2; y < side * 3 / 4; y += 2)
            for (int x = 0; x < side; x += 2)
                layer.Img1().PixelSet(x, y, TBpp1(1));
        layer.OnUpdate();
        const CImage8& t = layer.Thumb8();
        ASSERT_EQ(t.Width(), 36);
        EXPECT_TRUE(AllEqual(t, TBpp8(255), 0, 0, 36, 9));
        EXPECT_TRUE(AllEqual(t, TBpp8(0), 0, 9, 36, 9));
        EXPECT_TRUE(AllEqual(t, TBpp8(quarter), 0, 18, 36, 9));
        EXPECT_TRUE(AllEqual(t, TBpp8(0), 0, 27, 36, 9));
    }
}

TEST(LayerThumb, CropShowsTheColouredTilesOnlyWhenSwitchedOn)
{
    Document doc(1024, 1024);
    doc.system.layerThumbCrop = 1;
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 1024, 1024, &doc.core);
    // One 128-pixel tile, red on its left half and blue on its right.
    Paint(layer.Img32(), 256, 384, 64, 128, kRed);
    Paint(layer.Img32(), 320, 384, 64, 128, kBlue);
    layer.OnUpdate();
    const CImage32& t = layer.Thumb32();
    ASSERT_EQ(t.Width(), 36);
    ASSERT_EQ(t.Height(), 36);
    // The columns either side of the seam mix both colours.
    EXPECT_TRUE(AllEqual(t, kRed, 0, 0, 17, 36));
    EXPECT_TRUE(AllEqual(t, kBlue, 19, 0, 17, 36));

    // Forced: the whole layer, where the tile is a small patch of a transparent picture.
    CImage64 f64;
    CImage32 f32(36, 36);
    CImage16 f16;
    CImage8 f8;
    layer.UpdateThumb(f64, f32, f16, f8, true);
    EXPECT_TRUE(AllEqual(f32, TBpp32(), 0, 0, 36, 13));
    EXPECT_EQ(f32.PixelGet(10, 15).Word(), kRed.Word());

    // Switched off: the whole layer as well.
    doc.system.layerThumbCrop = 0;
    layer.UpdateThumb();
    EXPECT_TRUE(AllEqual(t, TBpp32(), 0, 0, 36, 13));

    // An empty layer has nothing to crop to and keeps the whole layer's aspect.
    doc.system.layerThumbCrop = 1;
    CDovidLayer empty;
    empty.Initialize(kLayer8Bpp, 300, 100, &doc.core);
    EXPECT_EQ(empty.Thumb8().Width(), 36);
    EXPECT_EQ(empty.Thumb8().Height(), 12);
}

TEST(LayerThumb, CallerImagesKeepTheirSizeAndOwnImagesStayAlone)
{
    CDovidLayer layer;
    layer.Initialize(kLayer16Bpp, 512, 256, nullptr);
    layer.Img16().Fill(TBpp16(1234));
    layer.OnUpdate(false);
    ASSERT_EQ(layer.Thumb16().Width(), 36);
    EXPECT_TRUE(AllEqual(layer.Thumb16(), TBpp16(0))) << "initialised before the fill, not refreshed since";

    CImage64 c64(5, 5);
    CImage32 c32(5, 5);
    CImage16 c16(50, 20);
    CImage8 c8(5, 5);
    layer.UpdateThumb(c64, c32, c16, c8, false);
    EXPECT_EQ(c16.Width(), 50);
    EXPECT_EQ(c16.Height(), 20);
    EXPECT_TRUE(AllEqual(c16, TBpp16(1234)));
    EXPECT_EQ(layer.Thumb16().Width(), 36);
    EXPECT_EQ(layer.Thumb16().Height(), 18);
    EXPECT_TRUE(AllEqual(layer.Thumb16(), TBpp16(0)));
}

TEST(LayerThumb, KindsWithoutPixelsOfTheirOwn)
{
    Document doc(640, 320);
    CDovidLayer folder;
    folder.Initialize(kLayerFolder, 640, 320, &doc.core);
    EXPECT_EQ(folder.Thumb32().Width(), 36);
    EXPECT_EQ(folder.Thumb32().Height(), 18);
    EXPECT_TRUE(AllEqual(folder.Thumb32(), TBpp32()));

    CDovidLayer adjust;
    adjust.Initialize(kLayerAdjust, 640, 320, &doc.core);
    EXPECT_EQ(adjust.Thumb32().Width(), 1);
    EXPECT_EQ(adjust.Thumb8().Height(), 1);

    // A text layer takes the aspect of its rendered image, not the document's.
    CDovidLayer text;
    text.Initialize(kLayerText, 640, 320, &doc.core);
    text.Img32().Resize(128, 256);
    text.Img32().Fill(kBlue);
    text.Mipmap32().Resize();
    text.OnUpdate();
    EXPECT_EQ(text.Thumb32().Width(), 18);
    EXPECT_EQ(text.Thumb32().Height(), 36);
    EXPECT_TRUE(AllEqual(text.Thumb32(), kBlue));
}

// Painted pixels reach every edge of the thumbnail, whatever the ratio of the layer to the thumbnail and
// whichever level is read.
TEST(LayerThumb, APaintedLayerFillsTheThumbnailToItsLastRowAndColumn)
{
    struct Case
    {
        int w, h, tw, th; // tw 0: the layer's own thumbnail
    };
    for (const Case c : {Case{300, 260, 60, 52}, Case{300, 260, 0, 0}, Case{1000, 700, 0, 0},
                         Case{130, 129, 37, 29}, Case{777, 333, 50, 21}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " into " << c.tw << " x " << c.th);
        CDovidLayer layer;
        layer.Initialize(kLayer32Bpp, c.w, c.h, nullptr);
        Paint(layer.Img32(), 0, 0, c.w, c.h, kRed);
        layer.OnUpdate();
        if (c.tw == 0) {
            EXPECT_TRUE(AllEqual(layer.Thumb32(), kRed));
            continue;
        }
        CImage64 c64(1, 1);
        CImage32 c32(c.tw, c.th);
        CImage16 c16(1, 1);
        CImage8 c8(1, 1);
        layer.UpdateThumb(c64, c32, c16, c8, true);
        EXPECT_TRUE(AllEqual(c32, kRed));
        EXPECT_EQ(c32.PixelGet(c.tw - 1, c.th - 1), kRed);
    }
}

TEST(LayerThumb, ClearKeepsSizes)
{
    CDovidLayer layer;
    layer.Initialize(kLayer8Bpp, 256, 128, nullptr);
    layer.Img8().Fill(TBpp8(90));
    layer.OnUpdate();
    ASSERT_TRUE(AllEqual(layer.Thumb8(), TBpp8(90)));
    layer.ClearThumb();
    EXPECT_EQ(layer.Thumb8().Width(), 36);
    EXPECT_EQ(layer.Thumb8().Height(), 18);
    EXPECT_TRUE(AllEqual(layer.Thumb8(), TBpp8(0)));
    EXPECT_EQ(layer.Thumb32().Width(), 36);
}

// The mask always shows the whole mask in its own aspect, scaled by the owner's device pixel ratio.
TEST(LayerThumb, MaskThumbnailIgnoresTheCropSwitch)
{
    Document doc(512, 128);
    doc.system.layerThumbCrop = 1;
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 512, 128, &doc.core);
    CDovidLayerMask* mask = layer.CreateMask(512, 128);
    Paint(mask->img, 0, 0, 256, 128, TBpp16(65535));
    mask->mipmap.UpdateAll();
    mask->UpdateThumb(mask->Thumb);
    CImage16 copy;
    ASSERT_TRUE(layer.CopyMaskThumb(copy));
    ASSERT_EQ(copy.Width(), 36);
    ASSERT_EQ(copy.Height(), 9);
    EXPECT_TRUE(AllEqual(copy, TBpp16(65535), 0, 0, 17, 9));
    EXPECT_TRUE(AllEqual(copy, TBpp16(0), 19, 0, 17, 9));

    layer.SetDevicePixelRatio(2.0);
    EXPECT_EQ(mask->Thumb.Width(), 72);
    EXPECT_EQ(mask->Thumb.Height(), 18);
}

// The layer list copies the thumbnail on the UI thread while another thread refreshes it at two sizes;
// every copy is one whole picture of one of them.
TEST(LayerThumb, ReadersCopyWholePicturesWhileRefreshesRun)
{
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 512, 128, nullptr);
    layer.Img32().Fill(kRed);
    layer.OnUpdate();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i)
            layer.SetDevicePixelRatio(i % 2 ? 1.0 : 2.0);
        done = true;
    });
    int bad = 0;
    int copies = 0;
    CImage32 copy;
    while (!done || copies == 0) {
        layer.CopyThumb(copy);
        ++copies;
        const bool small = copy.Width() == 36 && copy.Height() == 9;
        const bool large = copy.Width() == 72 && copy.Height() == 18;
        if (!(small || large) || !AllEqual(copy, kRed)) ++bad;
    }
    writer.join();
    EXPECT_EQ(bad, 0);
}

} // namespace
} // namespace vesk
