/*
 * Checks how MainMisc turns an image into RGBA bytes and writes it as a GIF of one frame. The byte
 * order is compared in memory, while the written files are read back with the ImageMagick tools,
 * which therefore have to be installed. Refused writes must return false.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/commands/main_misc.h"
#include "formats/codec/gif_encoder.h"
#include "tests/formats/codec/codec_fixture.h"
#include "vesk/image/image32.h"

using namespace vesk;
using vesk_codec_test::LoopCount;
using vesk_codec_test::Magick;
using vesk_codec_test::ReadBytes;
using vesk_codec_test::RunTool;
using vesk_codec_test::TempDir;

namespace {

// Widens byte by byte without decoding, which is enough for ASCII paths.
std::wstring W(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

} // namespace

TEST(MainMiscGif, PixelDataIsRgbaRowByRow)
{
    CImage32 image(2, 1);
    // The word holds alpha in its top byte, so 0xFF102030 must come out as 10 20 30 FF.
    image.PixelSet(0, 0, TBpp32::FromWord(0xFF102030));
    image.PixelSet(1, 0, TBpp32::FromWord(0x80405060));
    const std::vector<uint8_t> expected = {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x80};
    EXPECT_EQ(MainMisc::GetGifData(image), expected);

    CImage32 tall(1, 2);
    tall.PixelSet(0, 0, TBpp32::FromWord(0x01020304));
    tall.PixelSet(0, 1, TBpp32::FromWord(0x05060708));
    EXPECT_EQ(MainMisc::GetGifData(tall), (std::vector<uint8_t>{2, 3, 4, 1, 6, 7, 8, 5}));
}

TEST(MainMiscGif, SingleFrameLastsOneSecondPlaysOnceAndKeepsAlphaOnRequest)
{
    TempDir dir;
    CImage32 image(4, 2);
    image.Fill(TBpp32(0, 0, 0xFF, 0xFF));
    // The two alphas straddle the threshold: 0x7F is 127 and turns transparent, 0x80 is 128 and
    // stays opaque. The third pixel checked keeps the opaque fill.
    image.PixelSet(0, 0, TBpp32(0, 0, 0, 0x7F));
    image.PixelSet(1, 0, TBpp32(0, 0xFF, 0, 0x80));
    for (bool transparent : {false, true}) {
        const std::string path = dir.Path(transparent ? "t.gif" : "o.gif");
        ASSERT_TRUE(MainMisc::SaveGIF(image, W(path), transparent));
        EXPECT_EQ(msf_gif_repeat_count, 1);
        EXPECT_EQ(LoopCount(ReadBytes(path)), 1);
        std::string out;
        ASSERT_TRUE(RunTool(std::string("/usr/bin/identify -format \"%T %w %h\" ") + path, &out));
        // The delay is given in hundredths of a second, so 100 is one second.
        EXPECT_EQ(out, "100 4 2");
        ASSERT_TRUE(RunTool(std::string(Magick()) + " " + path +
                                " -format \"%[fx:p{0,0}.a] %[fx:p{1,0}.a] %[fx:p{2,0}.a]\" info:",
                            &out));
        EXPECT_EQ(out, transparent ? "0 1 1" : "1 1 1") << "alpha below 128 only is transparent";
    }
}

TEST(MainMiscGif, RefusedSizeOrUnwritableFolderWritesNothing)
{
    TempDir dir;
    // Wider than a GIF can be.
    EXPECT_FALSE(MainMisc::SaveGIF(CImage32(70000, 1), W(dir.Path("none.gif")), false));
    EXPECT_TRUE(ReadBytes(dir.Path("none.gif")).empty());
    CImage32 image(2, 2);
    EXPECT_FALSE(MainMisc::SaveGIF(image, W(dir.Path("missing/x.gif")), false));
}
