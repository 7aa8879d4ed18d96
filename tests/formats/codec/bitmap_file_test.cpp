#include "formats/codec/bitmap_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/base/debug_image.h"
#include "engine/base/dovid.h"
#include "engine/base/image_open.h"
#include "engine/brush/brush_resource.h"
#include "engine/document/timelapse_recorder.h"
#include "formats/autosave/formats_startup.h"
#include "formats/codec/apng.h"
#include "tests/formats/codec/codec_fixture.h"
#include "vesk/core/byte_order.h"
#include "vesk/image/image1.h"
#include "vesk/image/image8.h"

namespace vesk {
namespace {

using namespace vesk_codec_test;

// A BMP built by hand: file header, information header of headerSize bytes, optional masks (after a
// 40-byte header, inside a longer one), palette, then rows padded to 4 bytes in the stored order.
struct TBmp
{
    int bits = 24;
    int width = 3;
    int height = 2;
    bool topDown = false;
    uint32_t headerSize = 40;
    uint32_t compression = 0;
    std::vector<uint32_t> masks;
    std::vector<uint32_t> palette; // 0x00RRGGBB
    uint32_t usedField = 0;
    // Sample of pixel (x, y) counted from the top row: an index, or 0xAARRGGBB / the raw 32-bit word.
    std::function<uint32_t(int, int)> sample = [](int x, int y) { return uint32_t(x * 40 + y * 90); };

    std::vector<uint8_t> Bytes() const
    {
        const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
        std::vector<uint8_t> info(headerSize, 0);
        NPutLE32(info.data(), headerSize);
        NPutLE32(info.data() + 4, uint32_t(width));
        NPutLE32(info.data() + 8, uint32_t(topDown ? -height : height));
        info[12] = 1;
        info[14] = uint8_t(bits);
        NPutLE32(info.data() + 16, compression);
        NPutLE32(info.data() + 32, usedField);
        std::vector<uint8_t> extra;
        for (size_t i = 0; i < masks.size(); ++i) {
            if (headerSize > 40) {
                NPutLE32(info.data() + 40 + 4 * i, masks[i]);
            } else {
                extra.resize(extra.size() + 4);
                NPutLE32(extra.data() + extra.size() - 4, masks[i]);
            }
        }
        for (const uint32_t c : palette) {
            extra.resize(extra.size() + 4);
            NPutLE32(extra.data() + extra.size() - 4, c);
        }
        const uint32_t offset = uint32_t(14 + info.size() + extra.size());
        std::vector<uint8_t> out(14, 0);
        out[0] = 'B';
        out[1] = 'M';
        NPutLE32(out.data() + 10, offset);
        out.insert(out.end(), info.begin(), info.end());
        out.insert(out.end(), extra.begin(), extra.end());
        for (int r = 0; r < height; ++r) {
            const int y = topDown ? r : height - 1 - r;
            std::vector<uint8_t> row(stride, 0);
            for (int x = 0; x < width; ++x) {
                const uint32_t v = sample(x, y);
                switch (bits) {
                case 1:
                    row[size_t(x) / 8] |= uint8_t((v & 1) << (7 - x % 8));
                    break;
                case 4:
                    row[size_t(x) / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4));
                    break;
                case 8:
                    row[size_t(x)] = uint8_t(v);
                    break;
                case 24:
                    row[size_t(x) * 3] = uint8_t(v);
                    row[size_t(x) * 3 + 1] = uint8_t(v >> 8);
                    row[size_t(x) * 3 + 2] = uint8_t(v >> 16);
                    break;
                case 16:
                    row[size_t(x) * 2] = uint8_t(v);
                    row[size_t(x) * 2 + 1] = uint8_t(v >> 8);
                    break;
                default:
                    NPutLE32(row.data() + size_t(x) * 4, v);
                    break;
                }
            }
            out.insert(out.end(), row.begin(), row.end());
        }
        NPutLE32(out.data() + 2, uint32_t(out.size()));
        return out;
    }
};

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t n)
{
    bytes.resize(n);
    return bytes;
}

bool Decode(const std::vector<uint8_t>& bytes, CImage32* image)
{
    return DecodeBitmapDIB(image, bytes.data(), bytes.size());
}

// The engine opens BMP tips and textures through the reader the document files' start-up installs.
TEST(BitmapReader, PeerWrittenFilesOpenThroughTheEngineLoader)
{
    // The start-up list also makes every later engine record a time-lapse; other suites expect none.
    const TTimelapseLogFactory factory = NTimelapseLogFactory();
    NInstallFormats();
    NSetTimelapseLogFactory(factory);
    ASSERT_EQ(NBitmapOpener(), &OpenBitmapDIB);
    TempDir dir;
    const CImage32 colour = Picture(7, 5, false);
    const CImage32 alpha = Picture(7, 5, true);
    CImage32 palette;
    palette.Resize(6, 3);
    CImage32 bilevel;
    bilevel.Resize(9, 3);
    for (int y = 0; y < 3; ++y) {
        // 18 colours: more than a 4-bit table holds.
        for (int x = 0; x < 6; ++x)
            palette.PixelSetNC(x, y, TBpp32(uint8_t(x * 50), uint8_t(y * 120), uint8_t(x * y * 9), 255));
        for (int x = 0; x < 9; ++x)
            bilevel.PixelSetNC(x, y, TBpp32::FromWord((x * 3 + y) % 2 ? 0xFFFFFFFF : 0xFF000000));
    }
    const struct
    {
        const char* name;
        const CImage32* picture;
        const char* options;
        int bits;
    } cases[] = {
        {"24", &colour, "-alpha off -type truecolor BMP3:", 24},
        {"32", &alpha, "-type truecolormatte BMP:", 32},
        {"8", &palette, "-alpha off -type palette -compress none BMP3:", 8},
        {"1", &bilevel, "-alpha off -type bilevel -compress none BMP3:", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string raw = dir.Path(std::string(c.name) + ".rgba");
        const std::string bmp = dir.Path(std::string(c.name) + ".bmp");
        WriteBytes(raw, RawRgba(*c.picture));
        ASSERT_TRUE(RunTool(std::string(Magick()) + " -size " + std::to_string(c.picture->Width()) + "x" +
                            std::to_string(c.picture->Height()) + " -depth 8 rgba:" + raw + " " + c.options +
                            bmp));
        const std::vector<uint8_t> bytes = ReadBytes(bmp);
        ASSERT_GT(bytes.size(), 54u);
        EXPECT_EQ(bytes[28], c.bits);
        CImage32 read;
        int dpi = 0;
        ASSERT_TRUE(CDovid::OpenImage(&read, utf8_to_nstring(bmp), &dpi, nullptr));
        EXPECT_EQ(Difference(read, *c.picture), "");
    }
    // A brush tip in BMP form loads through the brush resources.
    CDovidBrushResource resources;
    EXPECT_TRUE(resources.LoadBrushTipOld(dir / "24.bmp", kBrushPen, 0));
}

TEST(BitmapReader, StoredFormsDecode)
{
    const auto grey = [](int x, int y) { return uint32_t(x + 3 * y); };
    std::vector<uint32_t> sixteen;
    for (uint32_t i = 0; i < 16; ++i)
        sixteen.push_back(i * 0x0F0D0B);
    struct TCase
    {
        const char* name;
        TBmp bmp;
        std::function<TBpp32(int, int)> expect;
    };
    TBmp topDown;
    topDown.topDown = true;
    topDown.sample = [](int x, int y) { return uint32_t(0x102030 * (x + 1) + 0x010101 * y * 50); };
    TBmp nibbles;
    nibbles.bits = 4;
    nibbles.width = 5;
    nibbles.palette = sixteen;
    nibbles.sample = grey;
    TBmp shortPalette;
    shortPalette.bits = 8;
    shortPalette.palette = {0x112233, 0x445566};
    shortPalette.usedField = 2;
    shortPalette.sample = [](int x, int) { return uint32_t(x); }; // index 2 lies past the table
    TBmp fields40;
    fields40.bits = 32;
    fields40.compression = 3;
    fields40.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    fields40.sample = [](int x, int y) { return uint32_t(0x7F000000 | (x * 0x40) << 16 | y * 0x50); };
    TBmp fields565;
    fields565.bits = 32;
    fields565.headerSize = 108;
    fields565.compression = 3;
    fields565.masks = {0x0000F800, 0x000007E0, 0x0000001F, 0x000F0000}; // a 4-bit alpha
    fields565.sample = [](int x, int y) { return uint32_t(0x0F0000 * (x == 0) | 0xF800 | y * 0x1F); };
    TBmp plain32;
    plain32.bits = 32;
    plain32.headerSize = 124;
    plain32.sample = [](int x, int) { return uint32_t(0x00ABCDEF + x); };
    const TCase cases[] = {
        {"top-down 24", topDown,
         [&](int x, int y) { return TBpp32::FromWord(0xFF000000 | topDown.sample(x, y)); }},
        {"4-bit", nibbles, [&](int x, int y) { return TBpp32::FromWord(0xFF000000 | sixteen[grey(x, y)]); }},
        {"short palette", shortPalette,
         [](int x, int) {
             return TBpp32::FromWord(x == 0 ? 0xFF112233 : x == 1 ? 0xFF445566 : 0xFF000000);
         }},
        {"bit fields, 40-byte header: no alpha", fields40,
         [&](int x, int y) { return TBpp32::FromWord(0xFF000000 | (fields40.sample(x, y) & 0xFFFFFF)); }},
        {"bit fields with alpha", fields565,
         [](int x, int y) { return TBpp32(uint8_t(y * 255), 0, 255, x == 0 ? 255 : 0); }},
        {"plain 32 ignores the fourth byte", plain32,
         [](int x, int) { return TBpp32::FromWord(0xFFABCDEF + uint32_t(x)); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CImage32 read;
        ASSERT_TRUE(Decode(c.bmp.Bytes(), &read));
        CImage32 expect;
        expect.Resize(c.bmp.width, c.bmp.height);
        for (int y = 0; y < c.bmp.height; ++y)
            for (int x = 0; x < c.bmp.width; ++x)
                expect.PixelSetNC(x, y, c.expect(x, y));
        EXPECT_EQ(Difference(read, expect), "");
    }
}

TEST(BitmapReader, UnreadableFormsFailAndKeepTheImage)
{
    const std::vector<uint8_t> good = TBmp().Bytes();
    struct TCase
    {
        const char* name;
        std::function<void(TBmp&)> edit;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const TCase cases[] = {
        {"RLE", [](TBmp& b) { b.bits = 8, b.compression = 1, b.palette = {0}; }, {}},
        {"16 bits", [](TBmp& b) { b.bits = 16; }, {}},
        {"header of 64 bytes", [](TBmp& b) { b.headerSize = 64; }, {}},
        {"width 0", [](TBmp& b) { b.width = 0; }, {}},
        {"too wide", [](TBmp& b) { b.width = CDovid::kMaxResolution + 1, b.height = 1; }, {}},
        {"palette larger than the depth",
         [](TBmp& b) {
             b.bits = 1, b.usedField = 3, b.palette = {0, 1, 2};
         },
         {}},
        {"not BM", {}, [](std::vector<uint8_t>& d) { d[0] = 'X'; }},
        {"pixels past the end", {}, [](std::vector<uint8_t>& d) { d.pop_back(); }},
        {"offset past the end", {}, [](std::vector<uint8_t>& d) { NPutLE32(d.data() + 10, 0xFFFFFF00u); }},
        {"huge height", {}, [](std::vector<uint8_t>& d) { NPutLE32(d.data() + 22, 0x80000000u); }},
        {"headers cut", {}, [](std::vector<uint8_t>& d) { d.resize(50); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBmp b;
        if (c.edit) c.edit(b);
        std::vector<uint8_t> bytes = b.Bytes();
        if (c.damage) c.damage(bytes);
        CImage32 image;
        image.Resize(2, 2);
        image.Fill(TBpp32::FromWord(0x80112233));
        EXPECT_FALSE(Decode(bytes, &image));
        ASSERT_EQ(image.Width(), 2);
        EXPECT_EQ(image.PixelGetNC(1, 1).Word(), 0x80112233u);
    }
    TempDir dir;
    CImage32 image;
    EXPECT_FALSE(OpenBitmapDIB(&image, dir / "missing.bmp"));
    CImage32 read;
    EXPECT_TRUE(Decode(good, &read));
}

// The engine's own dumps read back as they were written (an 8-bit dump inverts its values).
TEST(BitmapReader, EngineDumpsReadBack)
{
    TempDir dir;
    const CImage32 colour = Picture(5, 4, false);
    ASSERT_TRUE(CDovidDebugImage::SaveBmp(dir / "c.bmp", colour));
    CImage32 read;
    ASSERT_TRUE(OpenBitmapDIB(&read, dir / "c.bmp"));
    EXPECT_EQ(Difference(read, colour), "");

    CImage8 grey;
    grey.Resize(3, 2);
    for (int i = 0; i < 6; ++i)
        grey.PixelSet(i % 3, i / 3, uint8_t(i * 50));
    ASSERT_TRUE(CDovidDebugImage::SaveBmp(dir / "g.bmp", grey));
    ASSERT_TRUE(OpenBitmapDIB(&read, dir / "g.bmp"));
    ASSERT_EQ(read.Width(), 3);
    for (int i = 0; i < 6; ++i) {
        const uint8_t v = uint8_t(255 - i * 50);
        EXPECT_EQ(read.PixelGetNC(i % 3, i / 3).Word(), TBpp32(v, v, v, 255).Word());
    }
}

TEST(BitmapHeaderCheck, AcceptedFormsAndPalettes)
{
    TempDir dir;
    TBmp greyPalette;
    greyPalette.bits = 8;
    greyPalette.palette = {0x000000, 0x808080, 0xFFFFFF};
    greyPalette.usedField = 3;
    TBmp colourPalette = greyPalette;
    colourPalette.palette[1] = 0x808180;
    TBmp four;
    four.bits = 4;
    four.palette = std::vector<uint32_t>(16, 0);
    TBmp thirtyTwo;
    thirtyTwo.bits = 32;
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
        bool coloured;
    } cases[] = {
        {"24", TBmp().Bytes(), true, false},
        {"grey palette", greyPalette.Bytes(), true, false},
        {"coloured palette", colourPalette.Bytes(), true, true},
        {"4-bit", four.Bytes(), false, false},
        {"32-bit", thirtyTwo.Bytes(), false, false},
        {"shorter than the headers", Cut(TBmp().Bytes(), 53), false, false},
        {"colour table cut", Cut(greyPalette.Bytes(), 60), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.Path("h.bmp"), c.bytes);
        int bits = 0;
        bool compressed = true, coloured = true;
        EXPECT_EQ(CheckBitmapHeader(dir / "h.bmp", &bits, &compressed, &coloured), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(coloured, c.coloured);
        }
    }
}

// The open roads refuse a bitmap whose uncompressed rows end early; compressed data and complete files pass.
TEST(BitmapCutShortCheck, MissingRowsOfUncompressedFormsOnly)
{
    TempDir dir;
    TBmp tall;
    tall.width = 5;
    tall.height = 4;
    TBmp topDown = tall;
    topDown.topDown = true;
    TBmp fields = tall;
    fields.bits = 16;
    fields.compression = 3;
    fields.masks = {0xF800, 0x07E0, 0x001F};
    TBmp palette = tall;
    palette.bits = 8;
    palette.palette = std::vector<uint32_t>(256, 0x102030);
    TBmp rle = palette;
    rle.compression = 1;
    const size_t row24 = 16, row16 = 12;
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool cutShort;
    } cases[] = {
        {"24 whole", tall.Bytes(), false},
        {"24 one byte short", Cut(tall.Bytes(), tall.Bytes().size() - 1), true},
        {"24 headers only", Cut(tall.Bytes(), 54), true},
        {"top-down one row short", Cut(topDown.Bytes(), topDown.Bytes().size() - row24), true},
        {"16-bit fields whole", fields.Bytes(), false},
        {"16-bit fields one row short", Cut(fields.Bytes(), fields.Bytes().size() - row16), true},
        {"palette whole", palette.Bytes(), false},
        {"palette half the rows", Cut(palette.Bytes(), palette.Bytes().size() - 16), true},
        {"run-length data short", Cut(rle.Bytes(), rle.Bytes().size() - 16), false},
        {"no bitmap", std::vector<uint8_t>(80, 'x'), false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.Path("c.bmp"), c.bytes);
        EXPECT_EQ(BitmapPixelsCutShort(dir / "c.bmp"), c.cutShort);
    }
    EXPECT_FALSE(BitmapPixelsCutShort(dir / "missing.bmp"));
}

TEST(IconWriter, OneEntryHoldingThePngStream)
{
    TempDir dir;
    const CImage32 big = Picture(256, 256, true);
    ASSERT_TRUE(SaveIco(dir / "big.ico", big));
    ASSERT_TRUE(CApngEncoder::SavePng(dir / "big.png", big));
    const std::vector<uint8_t> ico = ReadBytes(dir.Path("big.ico"));
    const std::vector<uint8_t> png = ReadBytes(dir.Path("big.png"));
    ASSERT_EQ(ico.size(), png.size() + 22);
    const uint8_t head[22] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};
    for (int i = 0; i < 22; ++i) {
        if (i >= 14 && i < 18) continue;
        EXPECT_EQ(ico[size_t(i)], head[i]) << i;
    }
    EXPECT_EQ(NGetLE32(ico.data() + 14), png.size());
    EXPECT_TRUE(std::equal(png.begin(), png.end(), ico.begin() + 22));

    const CImage32 small = Picture(16, 12, true);
    ASSERT_TRUE(SaveIco(dir / "small.ico", small));
    const std::vector<uint8_t> smallIco = ReadBytes(dir.Path("small.ico"));
    EXPECT_EQ(smallIco[6], 16);
    EXPECT_EQ(smallIco[7], 12);
    // The peer reads it back pixel for pixel.
    ASSERT_TRUE(RunTool(std::string(Magick()) + " " + dir.Path("small.ico") +
                        " -depth 8 rgba:" + dir.Path("s.rgba")));
    EXPECT_EQ(ReadBytes(dir.Path("s.rgba")), RawRgba(small));

    // Too large: nothing is written and an older file stays.
    WriteBytes(dir.Path("old.ico"), {1, 2, 3});
    EXPECT_FALSE(SaveIco(dir / "old.ico", Picture(257, 4, false)));
    EXPECT_EQ(ReadBytes(dir.Path("old.ico")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(SaveIco(dir / "none/x.ico", small));
}

} // namespace
} // namespace vesk
