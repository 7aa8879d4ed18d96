/*
 * Opens small files from a temporary directory and compares the pixels, resolution and depth that
 * come back. The extension picks the route: a TIFF reader, the Qt loader, or a reader registered
 * through a process-wide setter. Those registrations are shared state, so the fixture clears them
 * after each test, and the tests of the Qt fallback depend on finding none.
 */
#include "engine/base/image_open.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QtGui/QImage>

#include "engine/base/dovid.h"
#include "tests/engine/base/tiff_fixture.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/path.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image32.h"

using namespace vesk;
using vesk_test::MakeTiff;
using vesk_test::TTiffLayout;

namespace {

nstring N(const std::string& s)
{
    return to_nstring(s);
}

// A failed ASSERT returns from this helper only: the failure is recorded, but the calling test
// runs on. ASSERT also needs a function that returns void, so a status cannot be handed back.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
}

class ImageOpen : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too, so a reader registered by one test does not serve the next
    // one.
    void TearDown() override
    {
        NSetBitmapOpener(nullptr);
        NSetPSDOpener(nullptr);
        NSetPictureOpener(nullptr);
    }
    vesk_test::TTempDir dir{"image_open"};
};

TEST_F(ImageOpen, TiffOnlyColourServes)
{
    TTiffLayout rgb;
    rgb.w = 6;
    rgb.h = 4;
    // The upper-case extension shows that the match ignores case.
    WriteFile(dir / "rgb.TIF", MakeTiff(rgb));
    CImage32 image;
    int dpi = 0, depth = 0;
    ASSERT_TRUE(CDovid::OpenImage(&image, N(dir / "rgb.TIF"), &dpi, &depth));
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(dpi, 350);
    ASSERT_EQ(image.Width(), 6);
    // TBpp32 takes blue, green, red, alpha, hence the samples in the order 2, 1, 0. (5, 3) is the
    // last pixel of the 6 x 4 picture, where a wrong row length or a flipped picture would show.
    EXPECT_EQ(image.PixelGet(5, 3).Word(),
              TBpp32(vesk_test::Sample(5, 3, 2), vesk_test::Sample(5, 3, 1), vesk_test::Sample(5, 3, 0), 255)
                  .Word());

    // A grey file is read and dropped: the opener fails but tells the depth.
    TTiffLayout grey;
    grey.depth = 8;
    WriteFile(dir / "grey.tiff", MakeTiff(grey));
    // Reset, so that the 8 below cannot be confused with the 24 of the first file.
    depth = 0;
    EXPECT_FALSE(CDovid::OpenImage(&image, N(dir / "grey.tiff"), &dpi, &depth));
    EXPECT_EQ(depth, 8);

    TTiffLayout lzw;
    lzw.compression = 5;
    WriteFile(dir / "lzw.tif", MakeTiff(lzw));
    EXPECT_FALSE(CDovid::OpenImage(&image, N(dir / "lzw.tif"), &dpi, &depth));
    EXPECT_FALSE(CDovid::OpenImage(&image, N(dir / "missing.tif"), &dpi, &depth));
    // The first open left 350 here, so one of the failed opens has put the default back: a caller
    // may find dpi changed after a failure.
    EXPECT_EQ(dpi, 600);
}

TEST_F(ImageOpen, QtFormatsKeepTheDefaultResolution)
{
    QImage colour(5, 3, QImage::Format_ARGB32);
    colour.fill(QColor(10, 20, 30, 200));
    // One pixel unlike the fill in the last column and row catches swapped axes and flips. Its
    // alpha of 4 is so low that the colour 1, 2, 3 would be lost if it were premultiplied on the
    // way.
    colour.setPixel(4, 2, qRgba(1, 2, 3, 4));
    ASSERT_TRUE(colour.save(QString::fromStdString(dir / "colour.png")));
    QImage indexed(4, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    // Index 1 is blue in the table, so the right pixel appears only if the palette is applied.
    indexed.fill(1);
    ASSERT_TRUE(indexed.save(QString::fromStdString(dir / "indexed.png")));

    CImage32 image;
    // A depth that no file has: finding -7 afterwards shows that the Qt route leaves the value
    // alone, while the TIFF route sets it.
    int dpi = 0, depth = -7;
    ASSERT_TRUE(CDovid::OpenImage(&image, N(dir / "colour.png"), &dpi, &depth));
    EXPECT_EQ(dpi, 600);
    EXPECT_EQ(depth, -7);
    ASSERT_EQ(image.Width(), 5);
    ASSERT_EQ(image.Height(), 3);
    EXPECT_EQ(image.PixelGet(0, 0).Word(), TBpp32(30, 20, 10, 200).Word());
    EXPECT_EQ(image.PixelGet(4, 2).Word(), TBpp32(3, 2, 1, 4).Word());

    ASSERT_TRUE(CDovid::OpenImage(&image, N(dir / "indexed.png"), &dpi, &depth));
    ASSERT_EQ(image.Width(), 4);
    EXPECT_EQ(image.PixelGet(3, 1).Word(), TBpp32(255, 0, 0, 255).Word());

    // Begins like a PNG and ends after seven bytes, so the loader recognises the start but has no
    // picture to give.
    WriteFile(dir / "broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    EXPECT_FALSE(CDovid::OpenImage(&image, N(dir / "broken.png"), &dpi, &depth));
    EXPECT_FALSE(CDovid::OpenImage(nullptr, N(dir / "colour.png"), &dpi, &depth));
}

// Without a registered reader a bitmap goes through the Qt loader and a PSD file cannot be opened; a
// registered reader takes over its format.
TEST_F(ImageOpen, BitmapFallsBackToQtAndPsdNeedsAReader)
{
    // Guards the premise: with a reader already registered, these files would not reach the Qt
    // loader.
    ASSERT_EQ(NBitmapOpener(), nullptr);
    ASSERT_EQ(NPSDOpener(), nullptr);
    QImage colour(3, 2, QImage::Format_RGB32);
    colour.fill(qRgb(10, 20, 30));
    colour.setPixel(2, 1, qRgb(200, 100, 50));
    ASSERT_TRUE(colour.save(QString::fromStdString(dir / "tip.bmp"), "BMP"));
    ASSERT_TRUE(colour.save(QString::fromStdString(dir / "upper.BMP"), "BMP"));
    WriteFile(dir / "short.bmp", {'B', 'M', 0x40, 0, 0});
    WriteFile(dir / "a.psd", {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3});

    CImage32 image;
    int dpi = 0, depth = -7;
    ASSERT_TRUE(CDovid::OpenImage(&image, N(dir / "tip.bmp"), &dpi, &depth));
    EXPECT_EQ(dpi, 600);
    EXPECT_EQ(depth, -7);
    ASSERT_EQ(image.Width(), 3);
    ASSERT_EQ(image.Height(), 2);
    // RGB32 carries no alpha, and the opened picture has to be opaque.
    EXPECT_EQ(image.PixelGet(0, 0).Word(), TBpp32(30, 20, 10, 255).Word());
    EXPECT_EQ(image.PixelGet(2, 1).Word(), TBpp32(50, 100, 200, 255).Word());
    // Shrunk first, so that the width of 3 can only come from the next open. The extension is
    // passed apart from the path, in lower case, while the name on disk has it in upper case.
    image.Resize(1, 1);
    ASSERT_TRUE(CDovid::OpenImageExt(&image, N(dir / "upper.BMP"), N(".bmp"), &dpi, &depth));
    EXPECT_EQ(image.Width(), 3);
    EXPECT_FALSE(CDovid::OpenImage(&image, N(dir / "short.bmp"), &dpi, &depth));
    EXPECT_FALSE(CDovid::OpenImage(&image, N(dir / "missing.bmp"), &dpi, &depth));
    EXPECT_FALSE(CDovid::OpenImage(&image, N(dir / "a.psd"), &dpi, &depth));
    // The extension decides: a bitmap named as PSD is not read by the Qt loader either.
    EXPECT_FALSE(CDovid::OpenImageExt(&image, N(dir / "tip.bmp"), N(".psd"), &dpi, &depth));

    // Static, because the lambdas below capture nothing and can still use a variable with static
    // storage.
    static nstring seen;
    NSetBitmapOpener([](CImage32* out, const nstring& path) {
        seen = path;
        return out->Resize(7, 7);
    });
    NSetPSDOpener([](CImage32*, const nstring& path) {
        seen = path;
        return false;
    });
    EXPECT_TRUE(CDovid::OpenImage(&image, N(dir / "tip.bmp"), &dpi, &depth));
    EXPECT_EQ(seen, N(dir / "tip.bmp"));
    EXPECT_EQ(image.Width(), 7);
    EXPECT_FALSE(CDovid::OpenImageExt(&image, N(dir / "tip.bmp"), N(".psd"), &dpi, &depth));
    EXPECT_EQ(seen, N(dir / "tip.bmp"));
    EXPECT_EQ(dpi, 600);
}

// The program's bounded reader, once registered, reads every file but a TIFF, whatever its extension, with
// the caller's side bound, and its reason reaches the caller; without it the Qt loader still refuses a
// picture past the bound on its header.
TEST_F(ImageOpen, ARegisteredPictureReaderTakesEveryFileButTiff)
{
    QImage colour(16, 12, QImage::Format_ARGB32);
    colour.fill(QColor(10, 20, 30, 200));
    ASSERT_TRUE(colour.save(QString::fromStdString(dir / "tip.png")));
    ASSERT_TRUE(colour.save(QString::fromStdString(dir / "tip.bmp"), "BMP"));
    TTiffLayout rgb;
    WriteFile(dir / "rgb.tif", MakeTiff(rgb));

    CImage32 image;
    // The loader's fallback: the bound is checked before the pixels are decoded.
    EXPECT_FALSE(NOpenImageBounded(&image, N(dir / "tip.png"), N(".png"), nullptr, nullptr, 15, nullptr));
    // The longer side is 16, so a bound of 15 refuses the file and a bound of 16 still takes it.
    EXPECT_TRUE(NOpenImageBounded(&image, N(dir / "tip.png"), N(".png"), nullptr, nullptr, 16, nullptr));
    EXPECT_EQ(image.Width(), 16);

    // Static for the lambda below, and therefore cleared by hand: entries would otherwise remain
    // when the test is repeated in one process.
    static std::vector<std::pair<nstring, int>> calls;
    calls.clear();
    NSetPictureOpener([](CImage32* out, const nstring& path, int maxSide, nstring* reason) {
        calls.emplace_back(path, maxSide);
        if (path.find(L".png") != nstring::npos) return out->Resize(3, 3);
        if (reason) *reason = L"said: " + path;
        return false;
    });
    nstring reason = L"stale";
    int dpi = 0;
    // The same file and bound failed above. Now the bound is merely handed to the reader, whose 3
    // x 3 picture is accepted, and the resolution is still the default.
    EXPECT_TRUE(NOpenImageBounded(&image, N(dir / "tip.png"), N(".png"), &dpi, nullptr, 15, &reason));
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(dpi, 600);
    // Of these names the test wrote only tip.bmp, so the reader has to be asked even when there is
    // no such file.
    for (const char* name : {"tip.bmp", "a.psd", "b.jpg", "c.gif", "d.webp", "e.xpm"}) {
        EXPECT_FALSE(CDovid::OpenImage(&image, N(dir / name), nullptr, nullptr)) << name;
        EXPECT_FALSE(NOpenImageBounded(&image, N(dir / name), GetFileExtLower(N(name)), nullptr, nullptr,
                                       2048, &reason))
            << name;
        EXPECT_EQ(reason, L"said: " + N(dir / name));
    }
    // One call for tip.png and two for each of the six names: 1 + 6 * 2 = 13.
    ASSERT_EQ(calls.size(), 13u);
    EXPECT_EQ(calls[0], std::make_pair(N(dir / "tip.png"), 15));
    EXPECT_EQ(calls[1].second, 0) << "OpenImage asks for no bound";
    EXPECT_EQ(calls[2].second, 2048);

    // A TIFF never goes to it, and a failure there leaves no reason behind.
    calls.clear();
    int depth = 0;
    EXPECT_TRUE(NOpenImageBounded(&image, N(dir / "rgb.tif"), N(".tif"), &dpi, &depth, 0, &reason));
    // The loop left its last text in reason, so an empty string shows that the call cleared it.
    EXPECT_TRUE(reason.empty());
    // The bound holds for a TIFF as well: 0 sets no bound, and 2 refuses the file that was just
    // read.
    EXPECT_FALSE(NOpenImageBounded(&image, N(dir / "rgb.tif"), N(".tif"), &dpi, &depth, 2, &reason));
    EXPECT_TRUE(calls.empty());
}

TEST_F(ImageOpen, GetQtImageIsAPlainPixelCopy)
{
    QImage q(3, 2, QImage::Format_ARGB32);
    q.fill(qRgba(0, 0, 0, 0));
    q.setPixel(2, 1, qRgba(200, 100, 50, 25)); // straight alpha: no premultiplication on the way
    CImage32 image(3, 2);
    ASSERT_TRUE(GetQtImage(&q, &image));
    EXPECT_EQ(image.PixelGet(2, 1).Word(), TBpp32(50, 100, 200, 25).Word());
    EXPECT_EQ(image.PixelGet(0, 0).Word(), 0u);

    // The sizes must match: the 2 x 2 target is refused and keeps its fill.
    CImage32 other(2, 2);
    other.Fill(TBpp32(1, 1, 1, 1));
    EXPECT_FALSE(GetQtImage(&q, &other));
    EXPECT_EQ(other.PixelGet(0, 0).Word(), TBpp32(1, 1, 1, 1).Word());
    // No format is converted on the way, so a grey picture of the right size is refused too.
    const QImage grey(3, 2, QImage::Format_Grayscale8);
    EXPECT_FALSE(GetQtImage(&grey, &image));
    EXPECT_FALSE(GetQtImage(nullptr, &image));
}

} // namespace
