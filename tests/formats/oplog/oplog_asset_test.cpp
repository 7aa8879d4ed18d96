/*
 * Checks the codecs that turn brush tips, textures, tiled images and pasted pictures into bytes
 * and back, and the splitter that hands out rows to worker threads. The row tests pass a splitter
 * to Ranges, which notes what each callback received, and CoversOnce then judges the notes. The
 * codec tests compare encoded bytes with a layout worked out by hand: a four-byte tag, width and
 * height as little-endian 32-bit numbers, then the pixels row by row without padding. They then
 * decode the bytes and compare pixels. The expected range counts depend on the four-thread limit
 * that the fixture sets.
 */
#include "formats/oplog/oplog_asset.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "engine/unified/material.h"
#include "formats/oplog/oplog.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/runtime/executor.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

using Log = CTimelapseOpLog;
using Bytes = std::vector<uint8_t>;

// The thread limit is set by a free function and belongs to no object, so every test here starts
// from 4 and hands back 0 afterwards. The exact range count for 32 rows rests on that 4.
class OpLogAsset : public ::testing::Test
{
protected:
    void SetUp() override { NSetMaxThread(4); }
    void TearDown() override { NSetMaxThread(0); }
};

// One callback of a splitter: the half-open rows [begin, end) and the thread that ran them.
struct Range
{
    int begin, end;
    std::thread::id thread;
};

// Records stand in the order the callbacks arrived, which need not be row order when several
// threads run. The callback holds references to the locals here, so road must have finished every
// callback before it returns.
std::vector<Range> Ranges(int height, void (*road)(int, const std::function<void(int, int)>&))
{
    std::mutex m;
    std::vector<Range> out;
    road(height, [&](int b, int e) {
        // Callbacks may run at the same time, and push_back on a shared vector needs them one by
        // one.
        std::lock_guard<std::mutex> lock(m);
        out.push_back({b, e, std::this_thread::get_id()});
    });
    return out;
}

// Every row covered exactly once.
bool CoversOnce(const std::vector<Range>& ranges, int height)
{
    // With height 4 and the ranges {0, 2} and {1, 4} the counts become 1, 2, 1, 1, and the 2 makes
    // the result false. The order of the ranges plays no part.
    std::vector<int> hits(size_t(height), 0);
    for (const Range& r : ranges)
        for (int y = r.begin; y < r.end; ++y)
            if (y >= 0 && y < height) ++hits[size_t(y)];
    // A 0 is a row left out, a 2 or more a row handed out twice. Height 0 has no counts and gives
    // true.
    for (int h : hits)
        if (h != 1) return false;
    return true;
}

// Blue holds x and green holds y, so no two pixels differ only in place while both stay below 256,
// and a shifted row or column shows up. The sums wrap to a byte; Pix(12, 76) is blue 12, green 76,
// red 88, alpha 243.
TBpp32 Pix(int x, int y)
{
    return TBpp32(uint8_t(x), uint8_t(y), uint8_t(x + y), uint8_t(255 - x));
}

} // namespace

// The layout's worked example: blue 1, green 2, red 3, alpha 4 in a 1 x 1 tip.
TEST_F(OpLogAsset, OneByOneTipGoldenBytes)
{
    CStrokeMaterial material;
    // PixelSet on the next line needs this one pixel to exist, so a fresh material must already
    // hold a 1 x 1 image.
    ASSERT_EQ(material.image.Width(), 1);
    material.image.PixelSet(0, 0, TBpp32(1, 2, 3, 4));
    // The two old bytes must be gone afterwards: the encoder replaces the content of the array and
    // does not append to it.
    Bytes out{9, 9};
    ASSERT_TRUE(Log::EncodeTipImageToBinary(&material, out));
    // Four tag bytes, then width 1 and height 1 with the low byte first, then the pixel in the
    // order red, green, blue, alpha. That is why the constructor's 1, 2, 3, 4 ends as 3, 2, 1, 4.
    EXPECT_EQ(out, (Bytes{0x47, 0x4D, 0x49, 0x43, 1, 0, 0, 0, 1, 0, 0, 0, 3, 2, 1, 4}));

    CImage32 back;
    ASSERT_TRUE(Log::DecodeBinaryToTipImage(out, back));
    ASSERT_EQ(back.Width(), 1);
    const TBpp32 p = *back.PixelAddress(0, 0);
    EXPECT_EQ(p.b, 1);
    EXPECT_EQ(p.g, 2);
    EXPECT_EQ(p.r, 3);
    EXPECT_EQ(p.a, 4);

    // A null material is refused and also empties the array, so the bytes of the earlier success
    // cannot pass for a result.
    EXPECT_FALSE(Log::EncodeTipImageToBinary(nullptr, out));
    EXPECT_TRUE(out.empty());
}

// 31 rows convert at once on the calling thread; 32 rows with several workers split into row ranges that
// cover every row once.
TEST_F(OpLogAsset, RowsSplitFromThirtyTwoRows)
{
    const auto small = Ranges(31, &NTimelapseConvertRows);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].begin, 0);
    EXPECT_EQ(small[0].end, 31);
    EXPECT_EQ(small[0].thread, std::this_thread::get_id());

    const auto split = Ranges(32, &NTimelapseConvertRows);
    // One range for each of the four threads; how many rows each one gets is left open.
    EXPECT_EQ(split.size(), 4u);
    EXPECT_TRUE(CoversOnce(split, 32));

    // With a limit of one, even 64 rows stay in one piece. The limit must go back to 4, or the
    // loop below would never see several workers.
    NSetMaxThread(1);
    EXPECT_EQ(Ranges(64, &NTimelapseConvertRows).size(), 1u);
    NSetMaxThread(4);
    // Heights 1 and 3 have fewer rows than workers, and 5 and 33 leave one row over when divided
    // by 4. Only the coverage is checked, not the number of ranges.
    for (int h : {1, 3, 5, 33, 1000})
        EXPECT_TRUE(CoversOnce(Ranges(h, &ParallelForRows), h)) << h;
}

// A CPU-pool task that converts rows runs them itself rather than wait for a pool it may be blocking.
TEST_F(OpLogAsset, RowsRunInlineOnAPoolThread)
{
    std::promise<std::pair<std::vector<Range>, std::thread::id>> result;
    auto future = result.get_future();
    NCPUPoolExecutor_Post([&] {
        result.set_value({Ranges(64, &ParallelForRows), std::this_thread::get_id()});
    });
    // A task that waited for its own pool would never set the promise; the time limit turns that
    // into a failed test.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto [ranges, worker] = future.get();
    EXPECT_TRUE(CoversOnce(ranges, 64));
    // Every range ran on the thread of the posted task itself, so no row was handed back to the
    // pool.
    for (const Range& r : ranges)
        EXPECT_EQ(r.thread, worker);
}

// In a process of its own, whose pools stay shut: pools shut down as at exit destroy the tasks they are
// given, and the rows must then all run here, once each, with the encoders' bytes unchanged, not wait for
// ever. A hang ends the process by the alarm.
int RowsAfterThePoolsShutDown()
{
    ::alarm(10);
    NSetMaxThread(4);
    CStrokeMaterial material;
    // 200 rows lie well above the 32 from which conversion is split.
    material.image.Resize(13, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 13; ++x)
            material.image.PixelSet(x, y, Pix(x, y));
    Bytes before, after;
    // This has to come before the shutdown: it is the reference made with working pools.
    if (!Log::EncodeTipImageToBinary(&material, before)) return 1;
    NShutdownThreadPools();
    const std::vector<Range> ranges = Ranges(1000, &ParallelForRows);
    // Two or more ranges show that the work was still divided after the shutdown, even though this
    // thread then ran all of it.
    if (ranges.size() < 2 || !CoversOnce(ranges, 1000)) return 2;
    for (const Range& r : ranges)
        if (r.thread != std::this_thread::get_id()) return 3;
    if (!Log::EncodeTipImageToBinary(&material, after)) return 4;
    // Each check has its own exit code from 1 to 5, so the status reported by the death test names
    // the step that failed.
    return before == after ? 0 : 5;
}

TEST_F(OpLogAsset, RowsRunHereOncePoolsAreShutDown)
{
    // In this style the child starts the test program afresh instead of going on from a bare fork,
    // which would carry over only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit leaves without running static destructors or exit handlers, so the status is exactly
    // the function's result.
    EXPECT_EXIT(std::_Exit(RowsAfterThePoolsShutDown()), ::testing::ExitedWithCode(0), "");
}

// Tip and texture encoders give the same bytes split or not, and decode back to the image.
TEST_F(OpLogAsset, TipAndTextureRoundTrip)
{
    // 31 rows stay in one piece, 32 is the first height that splits, and 77 does not divide evenly
    // by four.
    for (int h : {31, 32, 77}) {
        SCOPED_TRACE(h);
        const int w = 13;
        CStrokeMaterial material;
        CImage32 src(w, h);
        CImage8 tex(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                src.PixelSet(x, y, Pix(x, y));
                tex.PixelSet(x, y, uint8_t(x * 7 + y));
            }
        ASSERT_TRUE(material.Set(src, 0));

        Bytes tip, texture;
        ASSERT_TRUE(Log::EncodeTipImageToBinary(&material, tip));
        ASSERT_TRUE(Log::EncodeTextureImageToBinary(&tex, texture));
        // For 13 x 77 that is 12 + 4004 = 4016 bytes for the tip and 12 + 1001 = 1013 for the
        // texture, which has one byte a pixel.
        ASSERT_EQ(tip.size(), 12u + size_t(w * h * 4));
        ASSERT_EQ(texture.size(), 12u + size_t(w * h));
        EXPECT_EQ((Bytes{texture.begin(), texture.begin() + 4}), (Bytes{0x38, 0x4D, 0x49, 0x43}));
        // Offset of the last pixel. At height 32 it is 12 + (31 * 13 + 12) * 4 = 1672, the last
        // four bytes of 1676, which shows that rows follow each other without gaps.
        const size_t last = 12 + size_t((h - 1) * w + (w - 1)) * 4;
        const TBpp32 p = Pix(w - 1, h - 1);
        EXPECT_EQ((Bytes{tip.begin() + last, tip.begin() + last + 4}), (Bytes{p.r, p.g, p.b, p.a}));
        // Column 2 of the last row was set to 2 * 7 + y; at height 77 that is 90.
        EXPECT_EQ(texture[12 + size_t((h - 1) * w + 2)], uint8_t(14 + h - 1));

        // The arrays already have the right size and hold a filler, so a row the encoder skipped
        // would keep its 0xAB bytes.
        Bytes tipAgain(tip.size(), 0xAB), textureAgain(texture.size(), 0xAB);
        ASSERT_TRUE(Log::EncodeTipImageToBinary(&material, tipAgain));
        ASSERT_TRUE(Log::EncodeTextureImageToBinary(&tex, textureAgain));
        EXPECT_EQ(tipAgain, tip);
        EXPECT_EQ(textureAgain, texture);

        CImage32 back;
        CImage8 backTex;
        ASSERT_TRUE(Log::DecodeBinaryToTipImage(tip, back));
        ASSERT_TRUE(Log::DecodeBinaryToTextureImage(texture, backTex));
        ASSERT_EQ(back.Height(), h);
        ASSERT_EQ(backTex.Width(), w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TBpp32 q = *back.PixelAddress(x, y);
                ASSERT_EQ(q.Word(), Pix(x, y).Word()) << x << "," << y;
                ASSERT_EQ(*backTex.PixelAddress(x, y), uint8_t(x * 7 + y));
            }
    }
    Bytes none{1};
    EXPECT_FALSE(Log::EncodeTextureImageToBinary(nullptr, none));
    EXPECT_TRUE(none.empty());
}

// The tile encoder reads present tiles and uses each absent tile's uniform value, across tile edges.
TEST_F(OpLogAsset, TileImageEncodesUniformAndPresentTiles)
{
    // The size goes just past one tile each way, which gives two by two tiles; row 128 is the
    // first row of the lower pair.
    CImageTile<CImage32> image(130, 129);
    image.Fill(TBpp32(10, 20, 30, 40));
    image.SetTileColor(1, 1, TBpp32(1, 2, 3, 4));
    // Allocating makes this tile a present one. Its untouched pixels must still have the fill
    // colour, which the read at (6, 128) checks.
    CImage32* tile = image.AllocTile(0, 1);
    ASSERT_NE(tile, nullptr);
    // Coordinates within the tile: (5, 0) of tile (0, 1) is (5, 128) in the image.
    tile->PixelSet(5, 0, TBpp32(7, 8, 9, 10));

    Bytes out;
    ASSERT_TRUE(Log::EncodeAssetImageTile32ToBinary(image, out));
    ASSERT_EQ(out.size(), 12u + 130u * 129u * 4u);
    EXPECT_EQ((Bytes{out.begin(), out.begin() + 12}),
              (Bytes{0x32, 0x33, 0x49, 0x41, 130, 0, 0, 0, 129, 0, 0, 0}));
    CImage32 back;
    ASSERT_TRUE(Log::DecodeAssetImage32ToBinary(out, back));
    auto at = [&](int x, int y) { return back.PixelAddress(x, y)->Word(); };
    EXPECT_EQ(at(0, 0), TBpp32(10, 20, 30, 40).Word());
    // This pixel and the next one down lie on either side of a tile edge, so a tile row picked
    // wrongly by one would swap their colours.
    EXPECT_EQ(at(129, 127), TBpp32(10, 20, 30, 40).Word());
    EXPECT_EQ(at(129, 128), TBpp32(1, 2, 3, 4).Word());
    EXPECT_EQ(at(5, 128), TBpp32(7, 8, 9, 10).Word());
    EXPECT_EQ(at(6, 128), TBpp32(10, 20, 30, 40).Word());

    // An image without a size is refused, and the three old bytes are cleared.
    CImageTile<CImage32> empty;
    out.assign(3, 1);
    EXPECT_FALSE(Log::EncodeAssetImageTile32ToBinary(empty, out));
    EXPECT_TRUE(out.empty());
}

// The image encoder of pasted pictures reads back to the same pixels.
TEST_F(OpLogAsset, ImageRoundTrip)
{
    CImage32 src(9, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x)
            src.PixelSet(x, y, Pix(x, y));
    Bytes out;
    ASSERT_TRUE(Log::EncodeAssetImage32ToBinary(&src, out));
    EXPECT_EQ(out.size(), 12u + 9u * 4u * 4u);
    CImage32 back;
    ASSERT_TRUE(Log::DecodeAssetImage32ToBinary(out, back));
    EXPECT_TRUE(back.IsSame(&src));
    // An array that already has the size is overwritten whole.
    Bytes again(out.size(), 0xAB);
    ASSERT_TRUE(Log::EncodeAssetImage32ToBinary(&src, again));
    EXPECT_EQ(again, out);
    EXPECT_FALSE(Log::EncodeAssetImage32ToBinary(nullptr, out));
    EXPECT_TRUE(out.empty());
}

// Decoders refuse anything but their exact layout and leave the image as it was.
TEST_F(OpLogAsset, DecodersRejectMalformedInput)
{
    // The smallest valid tip, 16 bytes, serves as the good input from which the bad ones are made.
    CStrokeMaterial material;
    material.image.PixelSet(0, 0, TBpp32(1, 2, 3, 4));
    Bytes tip;
    ASSERT_TRUE(Log::EncodeTipImageToBinary(&material, tip));
    CImage8 one(1, 1);
    Bytes texture;
    ASSERT_TRUE(Log::EncodeTextureImageToBinary(&one, texture));

    // The array comes in by value, so the result is a changed copy and tip itself stays valid for
    // the next row.
    auto with = [](Bytes b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    Bytes longer = tip;
    longer.push_back(0);
    // Bytes 7 and 11 are the top bytes of width and height, so each one reads as 0xFF000001.
    Bytes huge = with(with(tip, 7, 0xFF), 11, 0xFF); // 2^24 x 2^24 claimed by 16 bytes
    const std::pair<const char*, Bytes> tipRows[] = {
        {"11 bytes", Bytes(tip.begin(), tip.begin() + 11)},
        {"image tag", with(tip, 0, 0x32)},
        {"width 0", with(tip, 4, 0)},
        {"height 0", with(tip, 8, 0)},
        {"one byte too many", longer},
        {"one byte short", Bytes(tip.begin(), tip.end() - 1)},
        {"dimensions beyond the bytes", huge},
    };
    for (const auto& [what, bytes] : tipRows) {
        // A fresh 3 x 2 image for each row: the inputs are derived from a 1 x 1 tip, so an image
        // resized before the refusal would give itself away.
        CImage32 image(3, 2);
        EXPECT_FALSE(Log::DecodeBinaryToTipImage(bytes, image)) << what;
        EXPECT_FALSE(Log::DecodeAssetImage32ToBinary(bytes, image)) << what;
        EXPECT_EQ(image.Width(), 3) << what;
        EXPECT_EQ(image.Height(), 2) << what;
    }
    CImage8 image(3, 2);
    EXPECT_FALSE(Log::DecodeBinaryToTextureImage(tip, image)) << "tip tag";
    EXPECT_FALSE(Log::DecodeBinaryToTextureImage(with(texture, 8, 0), image)) << "height 0";
    EXPECT_EQ(image.Width(), 3);
    // The image that was refused twice now takes valid bytes and shrinks from 3 to 1, so the
    // refusals came from the input and not from the image.
    EXPECT_TRUE(Log::DecodeBinaryToTextureImage(texture, image));
    EXPECT_EQ(image.Width(), 1);
}
