/*
 * Palettes go to files in a temporary folder and come back through the ACO and XML readers. Files
 * saved by the code itself check the round trip, while files assembled from Be16 words or literal
 * XML check colour conversion, damage and refusal. The two readers treat the caller's list
 * differently: OpenACO appends to it, OpenPalette replaces it.
 */
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/resource/palette_file.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

namespace vesk {
namespace {

struct TempDir : vesk_test::TTempDir
{
    TempDir() : TTempDir("kv_palette") {}
    // Hides the base operator to return the nstring the palette functions take. The base must be
    // named explicitly, since a plain call would come back here without end.
    nstring operator/(const std::string& name) const { return utf8_to_nstring(TTempDir::operator/(name)); }
};

void Store(const nstring& path, const std::string& bytes)
{
    std::ofstream f(nstring_to_utf8(path), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// Writes the low 16 bits of each value, high byte first. A negative number is passed as its 16-bit
// pattern: 65536 - 11203 = 54333 gives the bytes D4 3D, which read as signed are -11203.
std::string Be16(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) {
        s += char(uint8_t(v >> 8));
        s += char(uint8_t(v));
    }
    return s;
}

TEST(PaletteFile, AcoRoundTripsEveryByte)
{
    TempDir dir;
    std::vector<CDovidPalette> palette;
    // Each colour channel runs through all 256 byte values, green too because 7 is odd: v = 100
    // gives blue 155, green 700 - 512 = 188, red 100. Alpha 128 and the name "cell" are there to
    // be lost; they come back as 255 and "NONAME".
    for (int v = 0; v < 256; ++v)
        palette.emplace_back(TBpp32(uint8_t(255 - v), uint8_t(v * 7), uint8_t(v), 128), L"cell");
    ASSERT_TRUE(SaveACO(dir / "a.aco", palette));
    // The list starts with one entry to show that OpenACO appends, hence the v + 1 below.
    std::vector<CDovidPalette> r = {CDovidPalette(TBpp32(1, 2, 3, 255), L"first")};
    ASSERT_TRUE(OpenACO(dir / "a.aco", r));
    ASSERT_EQ(r.size(), 257u);
    EXPECT_EQ(r[0].name, L"first");
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(r[v + 1].color, TBpp32(uint8_t(255 - v), uint8_t(v * 7), uint8_t(v), 255));
        EXPECT_EQ(r[v + 1].name, L"NONAME");
    }
    // The record count is a 16-bit field, so 65535 is the most a file can declare and one more is
    // refused.
    EXPECT_FALSE(SaveACO(dir / "huge.aco", std::vector<CDovidPalette>(65536)));
}

TEST(PaletteFile, AcoRecordsOfEverySpaceAndDamagedFiles)
{
    TempDir dir;
    // Grey 0, 10000, 5000; RGB; full cyan in CMYK (65535 is no ink) and black by its key; red in wide CMYK;
    // HSB red and green; Lab white, black, red and blue (D50); a colour-book reference; one more RGB after
    // them.
    Store(dir / "s.aco",
          Be16({1, 17}) + Be16({8, 0, 0, 0, 0}) + Be16({8, 10000, 0, 0, 0}) + Be16({8, 5000, 0, 0, 0}) +
              Be16({0, 65535, 32768, 255, 0}) + Be16({2, 0, 65535, 65535, 65535}) +
              Be16({2, 65535, 65535, 65535, 0}) + Be16({9, 0, 10000, 10000, 0}) +
              Be16({1, 0, 65535, 65535, 0}) + Be16({1, 21845, 65535, 65535, 0}) + Be16({7, 10000, 0, 0, 0}) +
              Be16({7, 0, 0, 0, 0}) + Be16({7, 5429, 8080, 6989, 0}) +
              Be16({7, 2957, 6830, 65536 - 11203, 0}) + Be16({3, 1, 2, 3, 0}) +
              Be16({0, 0x1200, 0x3400, 0x5600, 0}) + Be16({0, 0, 0, 0, 0}) + Be16({0, 0, 0, 0, 0}));
    std::vector<CDovidPalette> r;
    TAcoRead found;
    ASSERT_TRUE(OpenACO(dir / "s.aco", r, &found));
    // Of the 17 records, the one in space 3 is counted as unread and adds no entry, so later ones
    // move up: r[13] is the file's fifteenth record. That is not a cut, since every declared
    // record is there.
    EXPECT_EQ(found.unread, 1);
    EXPECT_FALSE(found.Cut());
    ASSERT_EQ(r.size(), 16u);
    // Grey counts ink, so 0 is white, 10000 black and 5000 gives 127. RGB words keep their high
    // byte: 32768 is 0x8000 and gives 128, while 255 is 0x00FF and gives 0. HSB hue 21845 is a
    // third of the 16-bit circle, which is green.
    const TBpp32 exact[] = {TBpp32(255, 255, 255, 255), TBpp32(0, 0, 0, 255),     TBpp32(127, 127, 127, 255),
                            TBpp32(0, 128, 255, 255),   TBpp32(255, 255, 0, 255), TBpp32(0, 0, 0, 255),
                            TBpp32(0, 0, 255, 255),     TBpp32(0, 0, 255, 255),   TBpp32(0, 255, 0, 255),
                            TBpp32(255, 255, 255, 255), TBpp32(0, 0, 0, 255)};
    for (size_t i = 0; i < std::size(exact); ++i)
        EXPECT_EQ(r[i].color, exact[i]) << "record " << i;
    // Lab red and blue (a negative b) come through the colour manager: sRGB's within a few steps.
    EXPECT_GE(r[11].color.r, 245);
    EXPECT_LE(r[11].color.g, 12);
    EXPECT_LE(r[11].color.b, 12);
    EXPECT_LE(r[12].color.r, 12);
    EXPECT_LE(r[12].color.g, 12);
    EXPECT_GE(r[12].color.b, 245);
    EXPECT_EQ(r[13].color, TBpp32(0x56, 0x34, 0x12, 255));

    // A count of zero is a valid file with no colours, not a failure.
    Store(dir / "empty.aco", Be16({1, 0}));
    r.clear();
    EXPECT_TRUE(OpenACO(dir / "empty.aco", r));
    EXPECT_TRUE(r.empty());
    // A different version word with a complete record, a single byte, and a version without a
    // count. r is empty beforehand, so a colour appended before the refusal would show.
    for (const std::string& bytes : {Be16({2, 1}) + Be16({0, 1, 2, 3, 0}), std::string("\0", 1), Be16({1})}) {
        Store(dir / "bad.aco", bytes);
        EXPECT_FALSE(OpenACO(dir / "bad.aco", r));
        EXPECT_TRUE(r.empty());
    }
    // Cut short: the whole records are read, the bytes of the one it cuts make no colour.
    Store(dir / "cut.aco",
          Be16({1, 65535}) + Be16({0, 0xFF00, 0, 0, 0}) + Be16({0, 0, 0xFF00, 0, 0}) + Be16({0, 0, 0}));
    // Three of the third record's five words are present. The call still succeeds, so a caller
    // learns of the loss only from found, where declared keeps the header's number and whole
    // counts the records read.
    ASSERT_TRUE(OpenACO(dir / "cut.aco", r, &found));
    EXPECT_TRUE(found.Cut());
    EXPECT_EQ(found.declared, 65535);
    EXPECT_EQ(found.whole, 2);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].color, TBpp32(0, 255, 0, 255));
    EXPECT_FALSE(OpenACO(dir / "none.aco", r));
}

TEST(PaletteFile, XmlPalette)
{
    TempDir dir;
    const std::vector<CDovidPalette> palette = {CDovidPalette(TBpp32(1, 2, 3, 9), L"sk\u00fd"),
                                                CDovidPalette(TBpp32(250, 0, 7, 255), L"")};
    ASSERT_TRUE(SavePalette(dir / "p.xml", palette));
    // Three entries are put in first: a result of two shows that the list is replaced.
    std::vector<CDovidPalette> r(3);
    ASSERT_TRUE(OpenPalette(dir / "p.xml", r));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].color, TBpp32(1, 2, 3, 255));
    EXPECT_EQ(r[0].name, L"sk\u00fd");
    EXPECT_EQ(r[1].name, L"");

    Store(dir / "h.xml",
          "<Palette><Color r=\"256\" g=\"1\"/><Color r=\"x\"/><Color b=\"-1\" name=\"n\"/></Palette>");
    // The element with r="x" is dropped, so the third one becomes r[1]. Numbers out of range wrap
    // instead: 256 gives 0 and -1 gives 255.
    ASSERT_TRUE(OpenPalette(dir / "h.xml", r));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].color, TBpp32(0, 1, 0, 255));
    EXPECT_TRUE(r[0].name.empty());
    EXPECT_EQ(r[1].color, TBpp32(255, 0, 0, 255));

    // Well-formed XML with another root succeeds and leaves the list alone. Broken XML and a
    // missing file return false, and they too keep its two entries.
    Store(dir / "o.xml", "<Colours/>");
    EXPECT_TRUE(OpenPalette(dir / "o.xml", r));
    EXPECT_EQ(r.size(), 2u);
    Store(dir / "m.xml", "<Palette><Color");
    EXPECT_FALSE(OpenPalette(dir / "m.xml", r));
    EXPECT_FALSE(OpenPalette(dir / "none.xml", r));
    EXPECT_EQ(r.size(), 2u);
}

} // namespace
} // namespace vesk
