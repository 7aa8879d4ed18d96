/*
 * Checks OpenTIFFMemory on files made in memory by MakeTiff. A test describes a file with
 * TTiffLayout, reads it into the image type for its depth and compares the pixels with Sample(),
 * the formula the fixture wrote them with. The refusal tests break one property at a time, and
 * many start from a 3 x 2 image so that a resize before the failure is noticed. The last test
 * covers how the two resolution fractions become one dpi value.
 */
#include "engine/base/tiff_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/base/tiff_fixture.h"
#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

using namespace vesk;
using vesk_test::MakeTiff;
using vesk_test::TTiffLayout;

namespace {

// Passes null outputs straight through, so a test can leave out what it does not examine. The
// image that matches the file's depth is the one that must be present.
bool Read(const std::vector<uint8_t>& file, CImage32* i32, CImage8* i8, CImage1* i1, int* dpi, int* depth)
{
    return OpenTIFFMemory(i32, i8, i1, dpi, depth, file.data(), file.size());
}

void ExpectRgb(const CImage32& image, const TTiffLayout& layout)
{
    // The size comes first, because PixelGet below relies on the image covering the whole layout.
    // A failed ASSERT leaves this helper but not the calling test.
    ASSERT_EQ(image.Width(), layout.w);
    ASSERT_EQ(image.Height(), layout.h);
    for (int y = 0; y < layout.h; ++y)
        for (int x = 0; x < layout.w; ++x) {
            const TBpp32 p = image.PixelGet(x, y);
            // The file stores red, green, blue, while the pixel constructor is given blue first,
            // so the channel indexes run 2, 1, 0. RGB files carry no alpha, and the expected value
            // is opaque.
            const TBpp32 expected(vesk_test::Sample(x, y, 2), vesk_test::Sample(x, y, 1),
                                  vesk_test::Sample(x, y, 0), 255);
            ASSERT_EQ(p.Word(), expected.Word()) << x << ", " << y;
        }
}

TEST(TiffReader, OneStripRgbWithItsResolution)
{
    TTiffLayout layout;
    layout.w = 7;
    layout.h = 5;
    const std::vector<uint8_t> file = MakeTiff(layout);
    CImage32 image;
    // Starts from values the file cannot produce, so a match proves that both outputs were
    // written.
    int dpi = 0, depth = -1;
    ASSERT_TRUE(Read(file, &image, nullptr, nullptr, &dpi, &depth));
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(dpi, 350);
    ExpectRgb(image, layout);
}

TEST(TiffReader, SeveralStripsFollowTheirOffsets)
{
    // Strips stored last first with junk between them, as LONG and as SHORT offsets, and a last strip
    // shorter than the others.
    for (bool shortOffsets : {false, true}) {
        // Seven rows split into 4 + 3, 3 + 3 + 1, or one row per strip. Two SHORT offsets fit
        // inside the directory entry; the other combinations use a separate offset table, so both
        // ways of finding offsets are covered.
        for (int strips : {2, 3, 7}) {
            SCOPED_TRACE(::testing::Message() << strips << " strips, short " << shortOffsets);
            TTiffLayout layout;
            layout.w = 9;
            layout.h = 7;
            layout.strips = strips;
            layout.shortOffsets = shortOffsets;
            CImage32 image;
            int dpi = 0, depth = 0;
            ASSERT_TRUE(Read(MakeTiff(layout), &image, nullptr, nullptr, &dpi, &depth));
            EXPECT_EQ(depth, 24);
            ExpectRgb(image, layout);
        }
    }
    // Fewer offsets than the rows need: refused.
    TTiffLayout layout;
    layout.h = 6;
    layout.strips = 3;
    // Six rows at two per strip need three offsets. Two would cover just four rows.
    layout.offsetCountOverride = 2;
    CImage32 image;
    EXPECT_FALSE(Read(MakeTiff(layout), &image, nullptr, nullptr, nullptr, nullptr));
}

TEST(TiffReader, GreyAndBitsAreInkWithPhotometricInversion)
{
    for (int photometric : {0, 1}) {
        SCOPED_TRACE(photometric);
        TTiffLayout grey;
        grey.depth = 8;
        grey.w = 5;
        grey.h = 3;
        grey.photometric = photometric;
        CImage8 image8;
        int depth = 0;
        ASSERT_TRUE(Read(MakeTiff(grey), nullptr, &image8, nullptr, nullptr, &depth));
        EXPECT_EQ(depth, 8);
        ASSERT_EQ(image8.Width(), 5);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const uint8_t v = vesk_test::Sample(x, y, 0);
                // Photometric 0 (white is zero) already stores ink and is kept. Photometric 1
                // (black is zero) is inverted, so a file byte of 13 becomes 242.
                EXPECT_EQ(image8.PixelGet(x, y), photometric == 1 ? uint8_t(~v) : v) << x << ", " << y;
            }

        TTiffLayout bits;
        bits.depth = 1;
        bits.w = 13; // two bytes a row, three pixels of padding
        bits.h = 3;
        bits.photometric = photometric;
        CImage1 image1;
        ASSERT_TRUE(Read(MakeTiff(bits), nullptr, nullptr, &image1, nullptr, &depth));
        EXPECT_EQ(depth, 1);
        ASSERT_EQ(image1.Width(), 13);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 13; ++x) {
                // The first pixel is the most significant bit of the file's byte.
                const int fileBit = (vesk_test::Sample(x / 8, y, 0) >> (7 - x % 8)) & 1;
                EXPECT_EQ(int(image1.PixelGet(x, y)), photometric == 1 ? 1 - fileBit : fileBit)
                    << x << ", " << y;
            }
    }
}

TEST(TiffReader, RefusesWhatItDoesNotRead)
{
    TTiffLayout lzw;
    lzw.compression = 5;
    TTiffLayout bigEndian;
    bigEndian.bigEndianHeader = true;
    TTiffLayout laterIfd;
    // TIFF allows the directory anywhere, but this reader accepts it at offset 8 alone, so a
    // well-formed file with a later directory is refused too.
    laterIfd.ifdOffset = 16;
    TTiffLayout version;
    version.version = 43;
    TTiffLayout noStrips;
    noStrips.omitStripOffsets = true;
    for (const TTiffLayout* layout : {&lzw, &bigEndian, &laterIfd, &version, &noStrips}) {
        // The files describe 4 x 3 pixels, so a width still at 3 shows that the refusal came
        // before any resize.
        CImage32 image(3, 2);
        EXPECT_FALSE(Read(MakeTiff(*layout), &image, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(image.Width(), 3);
    }
    // The image for the file's depth is needed.
    TTiffLayout grey;
    grey.depth = 8;
    CImage32 image;
    // A grey file with just a 32-bit image supplied is refused, not converted.
    EXPECT_FALSE(Read(MakeTiff(grey), &image, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(Read(MakeTiff(TTiffLayout()), nullptr, nullptr, nullptr, nullptr, nullptr));
    // An unknown layout reads nothing and says so by its depth.
    TTiffLayout sixteen;
    sixteen.depth = 8;
    sixteen.bitsOverride = 16;
    int depth = -1;
    // Success alone does not mean that pixels were read. A caller must also check the depth, which
    // is 0 here.
    EXPECT_TRUE(Read(MakeTiff(sixteen), &image, nullptr, nullptr, nullptr, &depth));
    EXPECT_EQ(depth, 0);
}

TEST(TiffReader, TruncatedAndOversizedFilesFailBeforeAnyResize)
{
    const std::vector<uint8_t> good = MakeTiff(TTiffLayout());
    // Every cut short of the whole file fails (the directory, the extra values or the rows are missing),
    // and leaves the image as it was.
    for (size_t n = 0; n < good.size(); ++n) {
        // n runs from 0, so the empty file is covered as well. The full file is left out, since it
        // would succeed.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        CImage32 image(3, 2);
        int depth = 0;
        const bool ok = Read(cut, &image, nullptr, nullptr, nullptr, &depth);
        // A true result with depth 0 means an unknown layout and is acceptable for a cut file.
        // Success with depth 24 would claim pixels that are not all there.
        EXPECT_FALSE(ok && depth == 24) << n;
        EXPECT_EQ(image.Width(), 3) << n;
        EXPECT_EQ(image.Height(), 2) << n;
    }
    const struct
    {
        // Covers zero sides, sides of 32761 and areas whose byte count overflows. At three bytes a
        // pixel, 32760 x 32760 needs 3,219,652,800 bytes, beyond a signed 32-bit int, and 40000 x
        // 40000 needs 4,800,000,000, beyond an unsigned one. A width of 0xFFFFFFFF would turn into
        // -1 as a signed int.
        uint32_t w, h;
    } sizes[] = {{0, 4}, {4, 0}, {32761, 1}, {1, 32761}, {40000, 40000}, {32760, 32760}, {0xFFFFFFFF, 2}};
    for (const auto& s : sizes) {
        TTiffLayout layout;
        layout.w = 4;
        layout.h = 4;
        // The override is 64 bits wide, so 0xFFFFFFFF stays positive and is not taken for the -1
        // that means "no override".
        layout.widthOverride = s.w;
        layout.heightOverride = s.h;
        CImage32 image(3, 2);
        EXPECT_FALSE(Read(MakeTiff(layout), &image, nullptr, nullptr, nullptr, nullptr))
            << s.w << " x " << s.h;
        EXPECT_EQ(image.Width(), 3);
    }
    // A strip offset that points past the end.
    TTiffLayout far;
    far.strips = 2;
    far.h = 4;
    // Close to the signed 32-bit limit: adding the strip's 24 bytes gives 0x80000008, so an end
    // computed in a signed int would wrap negative and seem to lie inside the file.
    far.lastOffsetOverride = 0x7FFFFFF0;
    CImage32 image(3, 2);
    EXPECT_FALSE(Read(MakeTiff(far), &image, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(image.Width(), 3);

    // Found by the fuzzer: a second width entry makes the rows 18 pixels wide and all three strips start at
    // offset 0, so each strip lies inside the 215-byte file but together they claim 270 bytes of pixels.
    const std::string hex =
        "49492a00080000000c0000010400010000000900000001010400010000000500000002014300030000009e0000000301"
        "030001000000010000000601030001000000020000001101040003000000b60000001501030001000000030000001601"
        "040001000000020000001701040001000000000000001a01050001000000a60000001b01050001000000ae1e00000001"
        "030001000000120000000000000008000800080000000000000000000000590000000000000000000000000000000000"
        "0000000000000000003f7ab5649fdaa5a5a50d2d48d510";
    std::vector<uint8_t> overlapping;
    // Two hex digits make one byte. The i + 1 bound keeps substr from taking half a pair at the
    // end.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        overlapping.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    CImage32 claimed(3, 2);
    // Checking strips one by one would accept this file, so the total of claimed pixel bytes has
    // to be compared with the file size too.
    EXPECT_FALSE(Read(overlapping, &claimed, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(claimed.Width(), 3);
}

TEST(TiffReader, ResolutionRules)
{
    const struct
    {
        uint32_t xn, xd, yn, yd;
        int dpi;
    } cases[] = {
        {350, 1, 350, 1, 350}, {300, 1, 350, 1, 350}, {700, 2, 0, 1, 350},        {0, 1, 0, 1, 600},
        {350, 0, 350, 0, 600}, {1001, 10, 0, 0, 100}, {0xFFFFFFFF, 1, 0, 0, 600},
    };
    // Unequal axes of 300 and 350 give 350, and a zero on one axis leaves the other in charge.
    // Fractions are divided out: 700/2 is 350 and 1001/10 gives 100. When neither axis is usable,
    // through a zero value, a zero denominator or a huge number, the result is 600. A bad
    // resolution does not make the read fail.
    for (const auto& c : cases) {
        TTiffLayout layout;
        layout.xres = c.xn;
        layout.xresDen = c.xd;
        layout.yres = c.yn;
        layout.yresDen = c.yd;
        CImage32 image;
        int dpi = 0;
        ASSERT_TRUE(Read(MakeTiff(layout), &image, nullptr, nullptr, &dpi, nullptr));
        EXPECT_EQ(dpi, c.dpi) << c.xn << "/" << c.xd << ", " << c.yn << "/" << c.yd;
    }
}

} // namespace
