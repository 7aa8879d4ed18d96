/*
 * Builds small TIFF files in memory from a TTiffSpec and decodes them with OpenTIFFMemory,
 * checking the pixels, the reported depth and the dpi. Expected pixels come from the same
 * vesk_test::Sample function, so no image files are needed. Refusals are checked by the return
 * value, and in several tests also by handing in an image already sized 3 x 2 and finding that
 * size unchanged. The return value and the depth are separate results: a file with an unknown
 * layout succeeds with depth 0.
 */
#include "engine/document/tiff_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/engine/document/tiff_fixture.h"
#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

using namespace vesk;
using vesk_test::MakeTiff;
using vesk_test::TTiffSpec;

namespace {

bool Read(const std::vector<uint8_t>& file, CImage32* i32, CImage8* i8, CImage1* i1, int* dpi, int* depth)
{
    return OpenTIFFMemory(i32, i8, i1, dpi, depth, file.data(), file.size());
}

// The ASSERTs here return only from this helper; the calling test carries on after a mismatch.
void ExpectRgb(const CImage32& image, const TTiffSpec& spec)
{
    ASSERT_EQ(image.Width(), spec.w);
    ASSERT_EQ(image.Height(), spec.h);
    for (int y = 0; y < spec.h; ++y)
        for (int x = 0; x < spec.w; ++x) {
            const TBpp32 p = image.PixelGet(x, y);
            // Samples go in as channels 2, 1, 0, the reverse of their numbering, and alpha must
            // come out as 255.
            const TBpp32 expected(vesk_test::Sample(x, y, 2), vesk_test::Sample(x, y, 1),
                                  vesk_test::Sample(x, y, 0), 255);
            ASSERT_EQ(p.Word(), expected.Word()) << x << ", " << y;
        }
}

TEST(TiffReader, OneStripRgbWithItsResolution)
{
    TTiffSpec spec;
    spec.w = 7;
    spec.h = 5;
    const std::vector<uint8_t> file = MakeTiff(spec);
    CImage32 image;
    // Depth starts at a value no read reports, so the 24 below has to be written by the reader.
    int dpi = 0, depth = -1;
    ASSERT_TRUE(Read(file, &image, nullptr, nullptr, &dpi, &depth));
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(dpi, 350);
    ExpectRgb(image, spec);
}

TEST(TiffReader, SeveralStripsFollowTheirOffsets)
{
    // Strips stored last first with junk between them, as LONG and as SHORT offsets, and a last strip
    // shorter than the others.
    for (bool shortOffsets : {false, true}) {
        // Seven rows do not divide evenly by 2 or 3, which gives the short last strip; 7 strips
        // means one row each.
        for (int strips : {2, 3, 7}) {
            SCOPED_TRACE(::testing::Message() << strips << " strips, short " << shortOffsets);
            TTiffSpec spec;
            spec.w = 9;
            spec.h = 7;
            spec.strips = strips;
            spec.shortOffsets = shortOffsets;
            CImage32 image;
            int dpi = 0, depth = 0;
            ASSERT_TRUE(Read(MakeTiff(spec), &image, nullptr, nullptr, &dpi, &depth));
            EXPECT_EQ(depth, 24);
            ExpectRgb(image, spec);
        }
    }
    // Fewer offsets than the rows need: refused.
    TTiffSpec spec;
    spec.h = 6;
    spec.strips = 3;
    // Six rows in three strips is two rows a strip, so two offsets account for only four rows.
    spec.offsetCountOverride = 2;
    CImage32 image;
    EXPECT_FALSE(Read(MakeTiff(spec), &image, nullptr, nullptr, nullptr, nullptr));
}

TEST(TiffReader, GreyAndBitsAreInkWithPhotometricInversion)
{
    for (int photometric : {0, 1}) {
        SCOPED_TRACE(photometric);
        TTiffSpec grey;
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
                // Photometric 1 is inverted on reading: a stored 0x30 comes back as 0xCF. The cast
                // is needed because ~ works on int and would leave the upper bits set.
                EXPECT_EQ(image8.PixelGet(x, y), photometric == 1 ? uint8_t(~v) : v) << x << ", " << y;
            }

        TTiffSpec bits;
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
                // For x = 10 the bit comes from byte 1, shifted right by 7 - 2 = 5. Photometric 1
                // flips it, as with grey.
                EXPECT_EQ(int(image1.PixelGet(x, y)), photometric == 1 ? 1 - fileBit : fileBit)
                    << x << ", " << y;
            }
    }
}

TEST(TiffReader, RefusesWhatItDoesNotRead)
{
    TTiffSpec lzw;
    lzw.compression = 5;
    TTiffSpec bigEndian;
    bigEndian.bigEndianHeader = true;
    TTiffSpec laterIfd;
    laterIfd.ifdOffset = 16;
    TTiffSpec version;
    version.version = 43;
    TTiffSpec noStrips;
    noStrips.omitStripOffsets = true;
    // Each spec departs from the default in one field, so a refusal can be put down to that field.
    for (const TTiffSpec* spec : {&lzw, &bigEndian, &laterIfd, &version, &noStrips}) {
        CImage32 image(3, 2);
        EXPECT_FALSE(Read(MakeTiff(*spec), &image, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(image.Width(), 3);
    }
    // The image for the file's depth is needed.
    TTiffSpec grey;
    grey.depth = 8;
    CImage32 image;
    EXPECT_FALSE(Read(MakeTiff(grey), &image, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(Read(MakeTiff(TTiffSpec()), nullptr, nullptr, nullptr, nullptr, nullptr));
    // An unknown layout reads nothing and says so by its depth.
    TTiffSpec sixteen;
    sixteen.depth = 8;
    sixteen.bitsOverride = 16;
    int depth = -1;
    // The call succeeds here, so a caller has to look at depth as well as the return value before
    // using the image.
    EXPECT_TRUE(Read(MakeTiff(sixteen), &image, nullptr, nullptr, nullptr, &depth));
    EXPECT_EQ(depth, 0);
}

TEST(TiffReader, TruncatedAndOversizedFilesFailBeforeAnyResize)
{
    const std::vector<uint8_t> good = MakeTiff(TTiffSpec());
    // Every cut short of the whole file fails (the directory, the extra values or the rows are missing),
    // and leaves the image as it was.
    for (size_t n = 0; n < good.size(); ++n) {
        // Copying the prefix makes the buffer really end at the cut, with no good bytes left
        // behind it. The first pass, n = 0, is an empty file.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        CImage32 image(3, 2);
        int depth = 0;
        const bool ok = Read(cut, &image, nullptr, nullptr, nullptr, &depth);
        // A cut may still return true provided the depth is not 24; what must not happen is a
        // reported RGB read.
        EXPECT_FALSE(ok && depth == 24) << n;
        EXPECT_EQ(image.Width(), 3) << n;
        EXPECT_EQ(image.Height(), 2) << n;
    }
    const struct
    {
        uint32_t w, h;
    } sizes[] = {{0, 4}, {4, 0}, {32761, 1}, {1, 32761}, {40000, 40000}, {32760, 32760}, {0xFFFFFFFF, 2}};
    for (const auto& s : sizes) {
        TTiffSpec spec;
        spec.w = 4;
        spec.h = 4;
        spec.widthOverride = s.w;
        spec.heightOverride = s.h;
        CImage32 image(3, 2);
        EXPECT_FALSE(Read(MakeTiff(spec), &image, nullptr, nullptr, nullptr, nullptr)) << s.w << " x " << s.h;
        EXPECT_EQ(image.Width(), 3);
    }
    // A strip offset that points past the end.
    TTiffSpec far;
    far.strips = 2;
    far.h = 4;
    // This offset is 16 below 2^31, so adding a strip length of 16 or more in signed 32-bit
    // arithmetic would overflow instead of comparing as past the end.
    far.lastOffsetOverride = 0x7FFFFFF0;
    CImage32 image(3, 2);
    EXPECT_FALSE(Read(MakeTiff(far), &image, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(image.Width(), 3);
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
    for (const auto& c : cases) {
        TTiffSpec spec;
        spec.xres = c.xn;
        spec.xresDen = c.xd;
        spec.yres = c.yn;
        spec.yresDen = c.yd;
        CImage32 image;
        int dpi = 0;
        // An unusable resolution must not fail the read; it only changes the dpi.
        ASSERT_TRUE(Read(MakeTiff(spec), &image, nullptr, nullptr, &dpi, nullptr));
        EXPECT_EQ(dpi, c.dpi) << c.xn << "/" << c.xd << ", " << c.yn << "/" << c.yd;
    }
}

} // namespace
