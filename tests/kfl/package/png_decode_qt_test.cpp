// PNG images of packages: every colour type and depth arrives as non-premultiplied 32-bit pixels, the
// tiled image takes the decoded size, refusals leave the image alone, and a package compiles with an image
// constant decoded from its PNG entry.
#include "kfl/package/png_decode_qt.h"

#include "kfl/package/package_file.h"
#include "kfl/package/zip_loader.h"
#include "tests/vesk/core/temp_dir.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <zlib.h>

namespace {

using vesk::TBpp32;
using TTile32 = vesk::CImageTile<vesk::CImage32, 128>;

// Encodes the image through an in-memory buffer, so no fixture files are needed. A failed save is
// reported but does not stop the test; the bytes written so far are returned.
std::vector<uint8_t> Png(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Bit depth and colour type from the header, to be sure the fixture is what its row says.
std::pair<int, int> DepthAndType(const std::vector<uint8_t>& png)
{
    // The header data follows the 8-byte signature and the chunk's 4-byte length and 4-byte type,
    // so width is at 16, height at 20, depth at 24 and colour type at 25. On shorter input at()
    // throws.
    return {png.at(24), png.at(25)};
}

// Appends one PNG chunk: big-endian length, four-letter type, data, big-endian CRC. The type must
// point to at least four characters.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    const uint32_t n = uint32_t(data.size());
    for (int s : {24, 16, 8, 0})
        out.push_back(uint8_t(n >> s));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    // The CRC covers type and data but not the length, hence the joined body.
    const uint32_t crc = crc32(0, body.data(), uInt(body.size()));
    for (int s : {24, 16, 8, 0})
        out.push_back(uint8_t(crc >> s));
}

// A valid black 1-bit grey image of the size: small to store, large to decode.
std::vector<uint8_t> BlackBitImage(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {w, h})
        for (int s : {24, 16, 8, 0})
            ihdr.push_back(uint8_t(v >> s));
    // Depth 1 and colour type 0 (grey), then the default compression and filter methods and no
    // interlacing.
    ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});
    PutChunk(out, "IHDR", ihdr);
    // Each row is one filter byte plus its pixels packed eight to a byte, rounded up. 9000 x 8000
    // gives 8000 * (1 + 1125) = 9 008 000 zero bytes. Widening h first keeps the product out of
    // 32-bit arithmetic.
    const std::vector<uint8_t> raw(size_t(h) * (1 + (w + 7) / 8), 0);
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> idat(size);
    EXPECT_EQ(compress(idat.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
    // compress() has replaced the upper bound in size with the real length; without the cut, stale
    // bytes would end up in the IDAT chunk.
    idat.resize(size);
    PutChunk(out, "IDAT", idat);
    PutChunk(out, "IEND", {});
    return out;
}

TEST(DecodePng32, ColourTypesAndDepths)
{
    QImage rgba(2, 1, QImage::Format_ARGB32);
    rgba.setPixel(0, 0, 0x80FF0000u); // half-transparent red stays unpremultiplied
    rgba.setPixel(1, 0, 0xFF00FF00u);
    QImage grey(2, 1, QImage::Format_Grayscale8);
    grey.bits()[0] = 0x40;
    grey.bits()[1] = 0xC0;
    QImage palette(2, 1, QImage::Format_Indexed8);
    palette.setColorTable({0xFF0000FFu, 0xFFFFFF00u});
    // The left pixel uses index 1 (yellow) and the right one index 0 (blue), so a decoder that
    // returned indices or swapped the table would not match.
    palette.setPixel(0, 0, 1);
    palette.setPixel(1, 0, 0);
    QImage deep(2, 1, QImage::Format_RGBA64);
    // 16-bit channels come back as 8-bit ones: 0x8080 becomes 0x80, giving 0xFFFF8000 for this
    // pixel.
    deep.setPixelColor(0, 0, QColor::fromRgba64(0xFFFF, 0x8080, 0x0000, 0xFFFF));
    deep.setPixelColor(1, 0, QColor::fromRgba64(0x0000, 0x0000, 0xFFFF, 0xFFFF));
    QImage mono(2, 1, QImage::Format_Mono);
    mono.setColorTable({0xFF000000u, 0xFFFFFFFFu});
    mono.setPixel(0, 0, 1);
    mono.setPixel(1, 0, 0);

    struct Case
    {
        const char* label;
        std::vector<uint8_t> png;
        std::pair<int, int> header; // bit depth, colour type
        uint32_t left, right;       // 0xAARRGGBB
    } cases[] = {
        {"RGBA 8", Png(rgba), {8, 6}, 0x80FF0000u, 0xFF00FF00u},
        {"grey 8", Png(grey), {8, 0}, 0xFF404040u, 0xFFC0C0C0u},
        {"palette", Png(palette), {8, 3}, 0xFFFFFF00u, 0xFF0000FFu},
        {"RGBA 16", Png(deep), {16, 6}, 0xFFFF8000u, 0xFF0000FFu},
        {"1 bit", Png(mono), {1, 3}, 0xFFFFFFFFu, 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(DepthAndType(c.png).first, c.header.first);
        // The colour type is compared for the 8-bit rows; for the 16-bit and 1-bit rows the depth
        // alone is checked.
        if (c.header.first == 8) {
            EXPECT_EQ(DepthAndType(c.png).second, c.header.second);
        }
        // Starts at a size no fixture has, so the size checks below prove that decoding resized
        // the image.
        TTile32 image(5, 5);
        ASSERT_TRUE(kfl_pal::DecodePng32(c.png, image));
        ASSERT_EQ(image.width, 2);
        ASSERT_EQ(image.height, 1);
        EXPECT_EQ(image.PixelGet(0, 0).Word(), c.left);
        EXPECT_EQ(image.PixelGet(1, 0).Word(), c.right);
    }
}

TEST(DecodePng32, SizesAndRefusals)
{
    QImage wide(300, 2, QImage::Format_ARGB32);
    wide.fill(0xFF102030u);
    wide.setPixel(299, 1, 0xFFABCDEFu);
    TTile32 image(7, 9);
    ASSERT_TRUE(kfl_pal::DecodePng32(Png(wide), image));
    EXPECT_EQ(image.width, 300);
    EXPECT_EQ(image.height, 2);
    // InGrid takes tile coordinates. 300 pixels in tiles of 128 need three columns, 0 to 2, and
    // the marked pixel at x = 299 lies in the last, partly filled one.
    EXPECT_TRUE(image.InGrid(2, 0));
    EXPECT_FALSE(image.InGrid(3, 0));
    EXPECT_EQ(image.PixelGet(299, 1).Word(), 0xFFABCDEFu);
    // x = 128 is the first pixel of the second tile, where a wrong split of the row would show.
    EXPECT_EQ(image.PixelGet(128, 0).Word(), 0xFF102030u);

    const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    // 9000 x 8000 claims 288 000 000 bytes: refused from the header, though it would decode.
    const std::vector<uint8_t> huge = BlackBitImage(9000, 8000);
    // Guards the fixture: the file must stay small so that the refusal comes from the claimed
    // dimensions and not from the length of the input.
    ASSERT_LT(huge.size(), 200000u);
    std::vector<uint8_t> truncated = Png(wide);
    truncated.resize(truncated.size() / 2);
    for (const auto& bytes : {std::vector<uint8_t>(), garbage, huge, truncated}) {
        // A fresh image with its own size and one marked pixel for each input, so a refusal that
        // resized or cleared it would be seen.
        TTile32 kept(3, 4);
        kept.PixelSet(1, 1, TBpp32::FromWord(0x11223344u));
        EXPECT_FALSE(kfl_pal::DecodePng32(bytes, kept));
        EXPECT_EQ(kept.width, 3);
        EXPECT_EQ(kept.height, 4);
        EXPECT_EQ(kept.PixelGet(1, 1).Word(), 0x11223344u);
    }
    // Just inside the bound decodes.
    TTile32 large;
    EXPECT_TRUE(kfl_pal::DecodePng32(BlackBitImage(8192, 64), large));
    EXPECT_EQ(large.width, 8192);

    // The toolkit's allocation cap, one value for every reader of the process, is left as it was, also by a
    // picture whose decoding needs more than it.
    const int cap = QImageReader::allocationLimit();
    // The limit is in megabytes, while 3000 x 2000 pixels of four bytes take 24 000 000 bytes.
    QImageReader::setAllocationLimit(1);
    TTile32 beyond;
    const bool read = kfl_pal::DecodePng32(BlackBitImage(3000, 2000), beyond);
    const int after = QImageReader::allocationLimit();
    // Both results are already in locals, so the old limit is back before anything is checked and
    // a failure here cannot affect later tests.
    QImageReader::setAllocationLimit(cap);
    EXPECT_TRUE(read);
    EXPECT_EQ(beyond.width, 3000);
    EXPECT_EQ(after, 1);
}

TEST(DecodePng32, PackageWithImageConstant)
{
    vesk_test::TTempDir dir("kaf_png");
    std::filesystem::create_directories(dir / "pkg/dots");
    QImage dots(2, 1, QImage::Format_ARGB32);
    // Partly transparent pixels: premultiplying anywhere on the way to the constant would change
    // their colour channels.
    dots.setPixel(0, 0, 0x44332211u);
    dots.setPixel(1, 0, 0x88776655u);
    const std::vector<uint8_t> png = Png(dots);
    // The temporary stream closes at the end of the statement, so the file is complete before zip
    // reads it.
    std::ofstream(dir / "pkg/dots/dots.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), png.size());
    std::ofstream(dir / "pkg/dots/dots.kfl")
        << "@title \"Dots\"\ndef pic by png(\"dots.png\")\ndef result_u8 |x, y| { input_u8(x, y) }\n";
    // Needs a POSIX shell and the zip tool. Running inside pkg makes the entry names start with
    // dots/.
    ASSERT_EQ(std::system(("cd '" + dir / "pkg" + "' && zip -q -r ../dots.kaf dots").c_str()), 0);

    const std::string path = dir / "dots.kaf";
    auto loader = std::make_unique<kfl::ZipLoader>(
        kfl_pal::GetZipFile(std::wstring(path.begin(), path.end())), kfl_pal::DecodePng32);
    auto program = kfl::CompileArchive(std::move(loader));
    EXPECT_EQ(program->title, "Dots");
    ASSERT_EQ(program->constTensors.size(), 1u);
    EXPECT_EQ(program->constTensors[0].data, (std::vector<uint32_t>{0x44332211u, 0x88776655u}));
}

} // namespace
