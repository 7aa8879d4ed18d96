/*
 * Checks the bytes CPSDUtil produces, from single packed rows up to whole channels of a rectangle.
 * The row tests compare packed vectors directly. The channel tests hand a writing lambda to a
 * helper that runs it on a new file, closes the file and reads it back, so contents and returned
 * byte count are checked separately. Samples go out row by row, either one byte each or as a table
 * of 16-bit row sizes followed by the packed rows.
 */
#include "formats/codec/psd_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/formats/codec/psd_test_reader.h"
#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

// A failed pack is reported without stopping the test, because gtest's fatal assertions cannot be
// used in a function that returns a value.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& in)
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(CPSDUtil::PackRLE(in, out));
    return out;
}

// Taking ints lets a list hold values indexed at run time, which a braced list of uint8_t would
// reject as narrowing.
std::vector<uint8_t> Bytes(std::initializer_list<int> v)
{
    std::vector<uint8_t> out;
    for (int x : v)
        out.push_back(uint8_t(x));
    return out;
}

// Writes one channel into a fresh file and gives its bytes.
template <class F> std::vector<uint8_t> Written(F&& write, int64_t* count = nullptr)
{
    vesk_test::TTempDir dir("psd_channel");
    const std::string path = dir / "c.bin";
    {
        CFileSeek f;
        EXPECT_TRUE(f.OpenWrite(utf8_to_nstring(path)));
        const int64_t n = write(f);
        if (count) *count = n;
        // Closed before the read below, and WriteFailed is asked after it so that the check covers
        // the closing too.
        f.Close();
        EXPECT_FALSE(f.WriteFailed());
    }
    return vesk_test::ReadBytes(path);
}

} // namespace

TEST(PSDPackBits, PacksRowsExactly)
{
    std::vector<uint8_t> equal250(250, 7), distinct130;
    for (int i = 0; i < 130; ++i)
        distinct130.push_back(uint8_t(i));
    std::vector<uint8_t> literal125(distinct130.begin(), distinct130.begin() + 125);
    // A literal's header is its length less one: 124 precedes the first 125 bytes, and 4 the last
    // five.
    std::vector<uint8_t> want130 = Bytes({124});
    want130.insert(want130.end(), literal125.begin(), literal125.end());
    for (int b : {4, 125, 126, 127, 128, 129})
        want130.push_back(uint8_t(b)); // a literal of 5
    // A run's header is 257 less its length: 0xFF repeats a byte twice, 0x84 (132) repeats it 125
    // times, so 250 equal bytes make two full runs. In ABCCC the first C joins the literal, which
    // leaves a run of two.
    const struct
    {
        const char* what;
        std::vector<uint8_t> in, out;
    } cases[] = {
        {"a literal keeps the first of an equal pair", Bytes({'A', 'B', 'C', 'C', 'C'}),
         Bytes({2, 'A', 'B', 'C', 0xFF, 'C'})},
        {"a run of two then a last byte", Bytes({'A', 'A', 'B'}), Bytes({0xFF, 'A', 0, 'B'})},
        {"one byte", Bytes({9}), Bytes({0, 9})},
        {"runs stop at 125", equal250, Bytes({0x84, 7, 0x84, 7})},
        {"literals stop at 125", distinct130, want130},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pack(c.in), c.out) << c.what;

    // Whatever the row, unpacking gives it back.
    std::vector<uint8_t> mixed;
    for (int i = 0; i < 700; ++i)
        mixed.push_back(uint8_t(i % 7 < 3 ? 5 : (i * 37) % 256));
    const std::vector<uint8_t> packed = Pack(mixed);
    vesk_test::TPsdCursor cur(packed);
    EXPECT_EQ(cur.Unpack(mixed.size()), mixed);
    // The reader must stop on the last packed byte; surplus output would not show in the
    // comparison above.
    EXPECT_EQ(cur.pos, packed.size());
}

TEST(PSDPackBits, RunPackerUsesRunsOf120)
{
    // The limit here is 120, not 125: 0x89 is 137, and 257 - 137 = 120. The 121st byte goes out as
    // a literal of one, header 0.
    const struct
    {
        int n;
        std::vector<uint8_t> out;
    } cases[] = {
        {121, Bytes({0x89, 0x42, 0, 0x42})},
        {120, Bytes({0x89, 0x42})},
        {5, Bytes({0xFC, 0x42})},
        {0, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        CPSDUtil::PackRLERun(c.n, 0x42, out);
        EXPECT_EQ(out, c.out) << c.n;
    }
}

TEST(PSDChannel, ColourSourcesGiveConstantRunsAndTheirValuesAsAlpha)
{
    CImageTile8 grey(5, 2);
    for (int x = 0; x < 5; ++x)
        grey.PixelSet(x, 1, TBpp8(10 * x));
    const TBpp32 colour(0x11, 0x22, 0x33, 0xFF); // b, g, r, a
    const NRECT rect(0, 0, 5, 2);
    int64_t n = 0;
    // The red channel is the colour's red as runs: a table of two row sizes, then the packed rows.
    EXPECT_EQ(Written([&](CFileSeek& f) { return CPSDUtil::SetChannel(f, grey, colour, 0, true, rect); }, &n),
              Bytes({0, 2, 0, 2, 0xFC, 0x33, 0xFC, 0x33}));
    // Two table entries of two bytes, then two rows of two bytes.
    EXPECT_EQ(n, 8);
    EXPECT_EQ(
        Written([&](CFileSeek& f) { return CPSDUtil::SetChannel(f, grey, colour, 3, false, rect); }, &n),
        Bytes({0, 0, 0, 0, 0, 0, 10, 20, 30, 40}));
    EXPECT_EQ(n, 10);

    // A mask keeps the amount hidden; the file holds the amount shown.
    CImageTile8 mask(2, 1);
    // The file value is 255 less the mask's: the unset pixel gives 255, and 200 gives 55.
    mask.PixelSet(1, 0, TBpp8(200));
    EXPECT_EQ(
        Written([&](CFileSeek& f) { return CPSDUtil::SetChannelMask(f, mask, false, NRECT(0, 0, 2, 1)); }),
        Bytes({255, 55}));

    // An empty rectangle writes nothing.
    EXPECT_TRUE(
        Written([&](CFileSeek& f) { return CPSDUtil::SetChannel(f, grey, colour, 3, true, NRECT()); }, &n)
            .empty());
    // n still held 10 from the earlier call, so the 0 comes from this one; not even a size table
    // is written.
    EXPECT_EQ(n, 0);
}

TEST(PSDChannel, ColourImagesGiveTheirComponentsInFileOrder)
{
    CImageTile32 c32(3, 1);
    c32.PixelSet(0, 0, TBpp32(1, 2, 3, 4));
    c32.PixelSet(2, 0, TBpp32(5, 6, 7, 8));
    CImageTile64 c64(3, 1);
    // 0x02FF tells cutting from rounding: its high byte is 2, where rounding would give 3.
    c64.AllocTile(0, 0)->PixelSet(1, 0, TBpp64(0x0100, 0x02FF, 0x0380, 0xFFFF));
    CImageTile1 bits(3, 1);
    bits.PixelSet(1, 0, TBpp1(1));
    const NRECT rect(0, 0, 3, 1);
    // Channels 0 to 3 are red, green, blue and alpha, while TBpp32 takes blue first, so (1, 2, 3,
    // 4) reads 3, 2, 1, 4. The middle pixel was not set and gives 0 in each channel.
    const int order[4][3] = {{3, 0, 7}, {2, 0, 6}, {1, 0, 5}, {4, 0, 8}};
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(Written([&](CFileSeek& f) { return CPSDUtil::SetChannel(f, c32, ch, false, rect); }),
                  Bytes({order[ch][0], order[ch][1], order[ch][2]}))
            << ch;
    }
    // 16-bit components keep their most significant byte.
    EXPECT_EQ(Written([&](CFileSeek& f) { return CPSDUtil::SetChannel(f, c64, 0, false, rect); }),
              Bytes({0, 3, 0}));
    EXPECT_EQ(Written([&](CFileSeek& f) { return CPSDUtil::SetChannel(f, c64, 1, false, rect); }),
              Bytes({0, 2, 0}));
    // One-bit pixels are opaque where set.
    EXPECT_EQ(Written([&](CFileSeek& f) {
                  return CPSDUtil::SetChannel(f, bits, TBpp32(9, 9, 9, 255), 3, false, rect);
              }),
              Bytes({0, 255, 0}));
}

TEST(PSDChannel, RowsTooLongForTheSizeTableAreRefused)
{
    // 70000 samples of noise pack to more than 65535 bytes, which a 16-bit row size cannot hold.
    CImageTile8 wide(70000, 1);
    // The fixed seed repeats the same noise in each run; the top byte is used because the low bits
    // of such a generator cycle quickly.
    uint32_t seed = 1;
    for (int x = 0; x < 70000; ++x) {
        seed = seed * 1664525u + 1013904223u;
        wide.PixelSet(x, 0, TBpp8(seed >> 24));
    }
    int64_t n = 0;
    Written([&](CFileSeek& f) { return CPSDUtil::SetChannelMask(f, wide, true, NRECT(0, 0, 70000, 1)); }, &n);
    EXPECT_EQ(n, -1);
    // Noise has few runs, so packing adds about one header per 125 samples: 60000 grow to roughly
    // 60480, which still fits a 16-bit size.
    Written([&](CFileSeek& f) { return CPSDUtil::SetChannelMask(f, wide, true, NRECT(0, 0, 60000, 1)); }, &n);
    EXPECT_GT(n, 60000);
}
