/*
 * Checks the image dumps by reading the written files back from disk. The fixture gives the
 * process-wide dump class an empty folder, a counter at zero and the enabled switch; a test then
 * dumps images, a dirty map, a marker or text and inspects the result. Bitmaps are compared with a
 * header built here by hand, or by picking single pixels. Order matters because dumps share one
 * counter, which goes into the file names, and because Only expects a single file in the folder.
 */
#include "engine/base/debug_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "vesk/core/string_convert.h"
#include "vesk/geometry/dirty_rect.h"
#include "vesk/image/image1.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Appends the low byte first, as the bitmap format needs: 1078 (0x436) in four bytes gives 36 04
// 00 00.
void Put(std::vector<uint8_t>& v, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        v.push_back(uint8_t(value >> (8 * i)));
}

// The 54 header bytes as the format lays them out, written field by field independently of the writer.
std::vector<uint8_t> Header(uint32_t offset, int w, int h, int bits, uint32_t rowBytes, uint32_t colours)
{
    std::vector<uint8_t> v = {'B', 'M'};
    Put(v, offset + rowBytes * h, 4);
    Put(v, 0, 4);
    Put(v, offset, 4);
    Put(v, 40, 4);
    Put(v, w, 4);
    Put(v, h, 4);
    Put(v, 1, 2);
    Put(v, bits, 2);
    Put(v, 0, 4);
    Put(v, rowBytes * h, 4);
    Put(v, 23622, 4);
    Put(v, 23622, 4);
    Put(v, colours, 4);
    Put(v, colours, 4);
    return v;
}

class DovidDebugImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::path(::testing::TempDir()) /
              ("kv_dump_" + std::to_string(getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an earlier run with the same process id may have left, since leftover files
        // would upset Files and Only.
        fs::remove_all(dir);
        fs::create_directories(dir);
        CDovidDebugImage::ResetCount();
        // The trailing slash is needed because the file name is appended directly to the folder
        // text.
        CDovidDebugImage::SetFolder(utf8_to_nstring(dir.string() + "/"));
        CDovidDebugImage::SetEnabled(true);
    }
    void TearDown() override
    {
        CDovidDebugImage::SetEnabled(false);
        CDovidDebugImage::SetFolder({});
        CDovidDebugImage::ResetCount();
        fs::remove_all(dir);
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Returns the contents of the single dump in the folder. A different count is reported as a
    // failure, and an empty folder gives an empty vector instead of indexing names[0].
    std::vector<uint8_t> Only() const
    {
        const std::vector<std::string> names = Files();
        EXPECT_EQ(names.size(), 1u);
        return names.empty() ? std::vector<uint8_t>{} : ReadFile(dir / names[0]);
    }

    fs::path dir;
};

TEST_F(DovidDebugImage, DumpPathNumbering)
{
    const std::string folder = dir.string() + "/";
    for (int i = 0; i < 10; ++i)
        CDovidDebugImage::DumpPath({}, 0);
    EXPECT_EQ(nstring_to_utf8(CDovidDebugImage::DumpPath("fill", 0)), folder + "0010_fill.bmp");
    EXPECT_EQ(nstring_to_utf8(CDovidDebugImage::DumpPath({}, 1)), folder + "0011.txt");
    // Kind 0 gives .bmp and 1 gives .txt; these other kinds give an empty path but still take a
    // number. They use up 12 and 13, so the next file is 14.
    EXPECT_TRUE(CDovidDebugImage::DumpPath("x", 2).empty());
    EXPECT_TRUE(CDovidDebugImage::DumpPath("x", -1).empty());
    EXPECT_EQ(nstring_to_utf8(CDovidDebugImage::DumpPath("a", 1)), folder + "0014_a.txt")
        << "every call counts";
    for (int n = 15; n < 1000; ++n)
        CDovidDebugImage::DumpPath({}, 0);
    EXPECT_EQ(nstring_to_utf8(CDovidDebugImage::DumpPath({}, 0)), folder + "1000.bmp");
}

TEST_F(DovidDebugImage, NothingIsWrittenUnlessSwitchedOnWithAFolder)
{
    CImage8 image(2, 2);
    CDovidDebugImage::SetEnabled(false);
    CDovidDebugImage::Dump(image, "off");
    CDovidDebugImage::Dump("marker");
    EXPECT_FALSE(CDovidDebugImage::Enabled());

    CDovidDebugImage::SetEnabled(true);
    CDovidDebugImage::SetFolder({});
    EXPECT_FALSE(CDovidDebugImage::Enabled());
    CDovidDebugImage::Dump(image, "nofolder");
    CDovidDebugImage::Dump(std::vector<std::string>{"x"});
    EXPECT_TRUE(Files().empty());
    // With no folder set the path is the bare file name, and the number is still 0 after the four
    // dumps that did nothing.
    EXPECT_EQ(nstring_to_utf8(CDovidDebugImage::DumpPath({}, 1)), "0000.txt") << "no dump took a number";

    // A folder that cannot be written: no file, but the number is used.
    CDovidDebugImage::SetFolder(utf8_to_nstring((dir / "missing" / "").string()));
    CDovidDebugImage::Dump(image, "lost");
    EXPECT_FALSE(fs::exists(dir / "missing"));
    CDovidDebugImage::SetFolder(utf8_to_nstring(dir.string() + "/"));
    // DumpPath took 0 and the failed dump took 1, which leaves 2 for this one.
    CDovidDebugImage::Dump(image, "kept");
    EXPECT_EQ(Files(), std::vector<std::string>{"0002_kept.bmp"});
}

TEST_F(DovidDebugImage, GreyBmpByteForByte)
{
    CImage8 image(3, 2);
    const uint8_t values[2][3] = {{0, 10, 255}, {100, 200, 1}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.PixelSet(x, y, values[y][x]);
    CDovidDebugImage::Dump(image, "grey");

    // The pixels start after 54 header bytes and 256 palette entries of 4 bytes: 54 + 1024 = 1078.
    // Grey is stored as 255 minus the value, so 100, 200, 1 in the lower row become 155, 55, 254.
    std::vector<uint8_t> want = Header(1078, 3, 2, 8, 4, 256);
    for (int i = 0; i < 256; ++i)
        want.insert(want.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    want.insert(want.end(), {155, 55, 254, 0}); // bottom row first, inverted, one padding byte
    want.insert(want.end(), {255, 245, 0, 0});
    const std::vector<uint8_t> got = Only();
    EXPECT_EQ(got.size(), 1078u + 8u);
    EXPECT_EQ(got, want);
}

TEST_F(DovidDebugImage, OneBitBmpByteForByte)
{
    // 9 pixels wide: two bytes of pixels and two of padding per row.
    CImage1 image(9, 2);
    image.Fill(0);
    image.PixelSet(0, 0, 1);
    image.PixelSet(8, 0, 1);
    for (int x = 0; x < 9; x += 2)
        image.PixelSet(x, 1, 1);
    CDovidDebugImage::Dump(image);

    // Two palette entries of 4 bytes put the pixels at 54 + 8 = 62. Entry 0 is black and entry 1
    // white, so a set pixel is written as a 0 bit: with 0, 2, 4 and 6 set, the first byte is
    // 01010101, or 0x55.
    std::vector<uint8_t> want = Header(62, 9, 2, 1, 4, 2);
    want.insert(want.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    // Set pixels are 0 (black), leftmost in the top bit; the spare bits of the second byte stay 0.
    want.insert(want.end(), {0x55, 0x00, 0, 0}); // row 1: set at 0, 2, 4, 6, 8
    want.insert(want.end(), {0x7f, 0x00, 0, 0}); // row 0: set at 0 and 8
    EXPECT_EQ(Only(), want);
}

TEST_F(DovidDebugImage, ColourBmpByteForByteOverTheCheckerboard)
{
    CImage32 image(2, 2);
    image.Fill(TBpp32::FromWord(0));
    image.PixelSet(1, 0, TBpp32::FromWord(0xff102030));
    image.PixelSet(0, 1, TBpp32::FromWord(0xff405060));
    image.PixelSet(1, 1, TBpp32::FromWord(0xff708090));
    CDovidDebugImage::Dump(image, "c");

    std::vector<uint8_t> want = Header(54, 2, 2, 32, 8, 0);
    // The lower row comes first, in blue, green, red, alpha order: 0xff405060 becomes 60 50 40 ff.
    want.insert(want.end(), {0x60, 0x50, 0x40, 0xff, 0x90, 0x80, 0x70, 0xff});
    // The transparent pixel shows the light square of the checkerboard.
    want.insert(want.end(), {0xe0, 0xe0, 0xe0, 0xff, 0x30, 0x20, 0x10, 0xff});
    EXPECT_EQ(Only(), want);
    EXPECT_EQ(image.PixelGet(0, 0).Word(), 0u) << "the dump composites a copy";
}

// Pixel (x, y) of a 32-bit dump, bottom row first.
uint32_t Pixel32(const std::vector<uint8_t>& bmp, int x, int y)
{
    // Reads just the low two bytes of width and height, enough for these small images. The offset
    // of 54 holds for dumps without a palette, and rows of w * 4 bytes need no padding. In a 2 x 2
    // dump, pixel (1, 0) lies at 54 + 8 + 4 = 66.
    const int w = int(bmp[18] | bmp[19] << 8);
    const int h = int(bmp[22] | bmp[23] << 8);
    const size_t at = 54 + size_t(h - 1 - y) * w * 4 + size_t(x) * 4;
    return uint32_t(bmp[at]) | uint32_t(bmp[at + 1]) << 8 | uint32_t(bmp[at + 2]) << 16 |
           uint32_t(bmp[at + 3]) << 24;
}

TEST_F(DovidDebugImage, DeepAndTiledImagesNarrowAndShowAbsentTilesUniform)
{
    {
        CImage64 deep(1, 1);
        // Channels narrow from 16 bits to 8: 0xffff, 0x8080 and 0 become ff, 80 and 00. The
        // arguments are blue, green, red, alpha, hence 0xff0080ff.
        deep.PixelSetNC(0, 0, TBpp64(0xffff, 0x8080, 0x0000, 0xffff));
        CDovidDebugImage::Dump(deep);
        EXPECT_EQ(Pixel32(Only(), 0, 0), 0xff0080ffu);
        fs::remove_all(dir), fs::create_directories(dir);
    }
    {
        CImageTile<CImage16> tiles(130, 1);
        tiles.Fill(TBpp16(0xffff));
        // Tile 1 starts at x = 128, so its pixel 1 is image pixel 129, checked below. Its grey 0
        // is stored as 255, and the 130 bytes of the row are padded to 132.
        tiles.AllocTile(1, 0)->PixelSetNC(1, 0, TBpp16(0));
        CDovidDebugImage::Dump(tiles);
        const std::vector<uint8_t> bmp = Only();
        ASSERT_EQ(bmp.size(), 1078u + 132u);
        EXPECT_EQ(bmp[1078], 0) << "full grey is black";
        EXPECT_EQ(bmp[1078 + 129], 255);
        fs::remove_all(dir), fs::create_directories(dir);
    }
    {
        // An absent one-bit tile that is set shows black.
        CImageTile<CImage1> tiles(8, 1);
        tiles.SetTileColor(0, 0, TBpp1(0xff));
        CDovidDebugImage::Dump(tiles);
        const std::vector<uint8_t> bmp = Only();
        ASSERT_EQ(bmp.size(), 62u + 4u);
        EXPECT_EQ(bmp[62], 0x00);
        fs::remove_all(dir), fs::create_directories(dir);
    }
    {
        CImageTile<CImage32> tiles(3, 1);
        tiles.Fill(TBpp32::FromWord(0xff00ff00));
        CDovidDebugImage::Dump(tiles);
        EXPECT_EQ(Pixel32(Only(), 2, 0), 0xff00ff00u);
    }
}

TEST_F(DovidDebugImage, DirtyMapMarkerAndText)
{
    // With tiles of 128 the map is 3 x 2 tiles. Tile (1, 0) spans x 128 to 255 and y 0 to 127 and
    // is drawn with a 2 pixel margin, which gives 130 to 253 and 2 to 125.
    CDirtyRect map(300, 200, 128);
    map.SetDirty(1, 0, nullptr);
    CDovidDebugImage::Dump(map, "map");
    CDovidDebugImage::Dump("here");
    CDovidDebugImage::Dump(std::vector<std::string>{"one", "", "three"}, "log");
    ASSERT_EQ(Files(), (std::vector<std::string>{"0000_map.bmp", "0001_here.bmp", "0002_log.txt"}));

    const std::vector<uint8_t> bmp = ReadFile(dir / "0000_map.bmp");
    ASSERT_EQ(bmp.size(), 54u + 300u * 200u * 4u);
    // Tile (1, 0) is white over x 130 ... 253, y 2 ... 125; everything else opaque black, no checkerboard.
    const std::pair<int, int> white[] = {{130, 2}, {253, 125}, {200, 60}};
    const std::pair<int, int> black[] = {{129, 2}, {254, 2}, {130, 1}, {130, 126}, {0, 0}, {10, 150}};
    for (auto [x, y] : white)
        EXPECT_EQ(Pixel32(bmp, x, y), 0xffffffffu) << x << "," << y;
    for (auto [x, y] : black)
        EXPECT_EQ(Pixel32(bmp, x, y), 0xff000000u) << x << "," << y;

    const std::vector<uint8_t> marker = ReadFile(dir / "0001_here.bmp");
    ASSERT_EQ(marker.size(), 54u + 8u * 8u * 4u);
    EXPECT_EQ(Pixel32(marker, 0, 0), 0xff00ff00u);
    EXPECT_EQ(Pixel32(marker, 7, 7), 0xff00ff00u);

    // A newline follows each string, so the empty one leaves a blank line.
    const std::vector<uint8_t> text = ReadFile(dir / "0002_log.txt");
    EXPECT_EQ(std::string(text.begin(), text.end()), "one\n\nthree\n");
}

} // namespace
} // namespace vesk
