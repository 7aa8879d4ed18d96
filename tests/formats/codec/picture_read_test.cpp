// The JPEG, GIF and WebP readers of the picture-open road over crafted files: what each reads of a whole
// file, what it says of one that holds less than it declares, and what it costs, counted in the bytes it
// takes from the open's budget and the work it does (blocks of scans, pixels), never in time.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/image_bands.h"
#include "engine/base/open_memory.h"
#include "formats/codec/picture_read.h"
#include "tests/formats/codec/picture_fixture.h"
#include "vesk/image/image32.h"

using namespace vesk;
using namespace vesk_picture_test;

namespace {

struct TRead
{
    TPictureRead result = TPictureRead::kBad;
    TPictureInfo info;
    uint64_t peakBytes = 0; // the most the budget lent at once, or the refused want
    bool refused = false;
    CImageTile32 tiles;
};

TRead Read(const TBytes& bytes, uint64_t budgetBytes = uint64_t(4) << 30)
{
    TRead r;
    COpenBudget budget(budgetBytes);
    CImageBands bands(r.tiles, budget, nullptr);
    const TPictureKind kind = NPictureKind(bytes.data(), bytes.size());
    r.result = kind == TPictureKind::kJpeg  ? NReadJpegBands(bytes.data(), bytes.size(), bands, &r.info)
               : kind == TPictureKind::kGif ? NReadGifBands(bytes.data(), bytes.size(), bands, &r.info)
                                            : NReadWebpBands(bytes.data(), bytes.size(), bands, &r.info);
    r.peakBytes = budget.Needed();
    r.refused = budget.Refused();
    return r;
}

size_t AllocatedTiles(const CImageTile32& t)
{
    size_t n = 0;
    for (int i = 0; i < t.tileCount; ++i)
        n += t.tiles[i] != nullptr;
    return n;
}

uint8_t Ramp(int x, int y)
{
    return uint8_t((x * 3 + y * 5) & 0xFF);
}

constexpr uint64_t kMB = uint64_t(1) << 20;

} // namespace

// Whole files of each format arrive with their pixels; the animation's first frame lies where the file
// puts it on its canvas.
TEST(PictureRead, WholeFilesArriveWithTheirPixels)
{
    {
        const TRead r = Read(Jpeg(70, 50, 1, false, Ramp, 100));
        ASSERT_EQ(r.result, TPictureRead::kWhole);
        EXPECT_EQ(r.tiles.width, 70);
        EXPECT_EQ(r.tiles.height, 50);
        EXPECT_EQ(r.info.rowsRead, 50);
        const TBpp32 p = r.tiles.PixelGet(40, 30);
        EXPECT_NEAR(p.r, Ramp(40, 30), 3);
        EXPECT_EQ(p.r, p.g);
        EXPECT_EQ(p.a, 255);
    }
    {
        // The progressive road holds the coefficients and shows the last scan: the same picture.
        const TRead base = Read(Jpeg(300, 200, 3, false, Ramp, 95));
        const TRead prog = Read(Jpeg(300, 200, 3, true, Ramp, 95));
        ASSERT_EQ(prog.result, TPictureRead::kWhole);
        EXPECT_GT(prog.info.scansRead, 5);
        int worst = 0;
        for (int y = 0; y < 200; y += 7)
            for (int x = 0; x < 300; x += 7)
                worst = std::max(worst, std::abs(int(prog.tiles.PixelGet(x, y).g) - int(Ramp(x, y))));
        EXPECT_LE(worst, 6);
        EXPECT_NEAR(base.tiles.PixelGet(150, 100).g, prog.tiles.PixelGet(150, 100).g, 2);
    }
    {
        // 3 x 2 pixels of red at (1, 1) on a 5 x 4 screen.
        const TRead r = Read(GifOf(5, 4, 1, 1, 3, 2, LiteralPixels(6, 2)));
        ASSERT_EQ(r.result, TPictureRead::kWhole);
        EXPECT_EQ(r.tiles.width, 5);
        EXPECT_EQ(r.tiles.PixelGet(1, 1).Word(), 0xFFFF0000u);
        EXPECT_EQ(r.tiles.PixelGet(3, 2).Word(), 0xFFFF0000u);
        EXPECT_EQ(r.tiles.PixelGet(0, 0).Word(), 0u);
        EXPECT_EQ(r.tiles.PixelGet(4, 3).Word(), 0u);
    }
    {
        const TRead r =
            Read(WebpLossless(33, 17, [](int x, int y) { return 0x80000000u | uint32_t(x << 8 | y); }));
        ASSERT_EQ(r.result, TPictureRead::kWhole);
        EXPECT_EQ(r.tiles.PixelGet(32, 16).Word(), 0x80000000u | (32u << 8) | 16u);
    }
    {
        const TBytes red = WebpLossless(4, 2, [](int, int) { return 0xFFFF0000u; });
        const TRead r = Read(WebpAnimation(300, 200, {{red, 130, 10, 4, 2}, {red, 0, 0, 4, 2}}));
        ASSERT_EQ(r.result, TPictureRead::kWhole);
        EXPECT_EQ(r.tiles.width, 300);
        EXPECT_EQ(r.tiles.PixelGet(133, 11).Word(), 0xFFFF0000u);
        EXPECT_EQ(r.tiles.PixelGet(0, 0).Word(), 0u);
        EXPECT_EQ(r.tiles.PixelGet(134, 11).Word(), 0u);
    }
}

// Files that declare far more than they hold: each is said to be cut (or, for the many scans, to be shown
// as its first scans make it), and costs what the picture holds: the band buffer, the tile grid and the
// tiles really painted, never the declared size's pixels.
TEST(PictureRead, ADeclaredSizeTheDataCannotFillIsSaidAndCostsWhatItHolds)
{
    const auto flat = [](int, int) { return uint8_t(90); };
    const TBytes small = Jpeg(64, 64, 1, false, Ramp, 90);
    const TBytes vga = Jpeg(640, 480, 3, false, Ramp, 90);
    CLzwBits clears;
    for (int i = 0; i < 600000; ++i)
        clears.Code(4, 3);
    clears.Code(5, 3);
    const TBytes dot = WebpLossless(1, 1, [](int, int) { return 0xFF00FF00u; });
    TBytes cutWebp = WebpAnimation(
        16383, 16383,
        {{WebpLossless(64, 64, [](int x, int y) { return 0xFF000000u | uint32_t(x * 977 + y * 131); }), 0, 0,
          64, 64}});
    cutWebp.resize(cutWebp.size() - 40);
    const struct
    {
        const char* name;
        TBytes bytes;
        TPictureRead result;
        int width, height;
        int rowsAtMost;      // rows the file really held
        uint64_t peakMB;     // the most the read may take from its budget
        uint64_t workAtMost; // blocks or pixels decoded
    } rows[] = {
        // A 30000² frame header over 64 blocks of data and an end marker.
        {"jpeg_declares_30000", JpegDeclaring(small, 30000, 30000), TPictureRead::kCut, 30000, 30000, 16, 64,
         uint64_t(30000) * 30000 / 64 / 1000},
        // The same for a progressive file: its data could not fill a 30000² picture's first scan.
        {"jpeg_progressive_declares_30000", JpegDeclaring(Jpeg(64, 64, 1, true, Ramp), 30000, 30000),
         TPictureRead::kCut, 30000, 30000, 0, 64, 0},
        // 640 x 480 whose scan ends after a few of its blocks, with a proper end marker.
        {"jpeg_scan_of_40_blocks", JpegScanCut(vga, 300), TPictureRead::kCut, 640, 480, 16, 8,
         640 * 480 / 64},
        // 2,000 scans of a 4096² grey picture: stopped at the work limit, the coefficients held whole.
        {"jpeg_2000_scans", ManyScans(Jpeg(4096, 4096, 1, true, flat), 2000), TPictureRead::kScans, 4096,
         4096, 4096, 64, kJpegWorkPasses * 4096 * 4096 / 64},
        // LZW that ends after 100 of 3,072 pixels: one whole row of 64.
        // (The GIF's work counts each clear code's 4,096 table entries beside its pixels.)
        {"gif_lzw_ends_early", GifOf(64, 48, 0, 0, 64, 48, LiteralPixels(100, 1, false)), TPictureRead::kCut,
         64, 48, 1, 1, 64 + 50 * 4096},
        // 225 KB of clear codes and never a pixel.
        {"gif_only_clear_codes", GifOf(64, 48, 0, 0, 64, 48, clears), TPictureRead::kCut, 64, 48, 0, 1, 0},
        // A 12000² screen and a picture of one pixel on it: whole, and all but one tile empty.
        {"gif_12000_screen", GifOf(12000, 12000, 0, 0, 1, 1, LiteralPixels(1, 1)), TPictureRead::kWhole,
         12000, 12000, 12000, 16, 1 + 4096},
        // The same picture declared 12000² in 40 bytes of data: its data could never fill it.
        {"gif_12000_picture", GifOf(12000, 12000, 0, 0, 12000, 12000, LiteralPixels(100, 1)),
         TPictureRead::kCut, 12000, 12000, 0, 16, 50 * 4096},
        {"gif_interlaced_12000", GifOf(12000, 12000, 0, 0, 12000, 12000, LiteralPixels(100, 1), true),
         TPictureRead::kCut, 12000, 12000, 0, 16, 0},
        // A 16383² canvas with two 1 x 1 frames.
        {"webp_16383_canvas", WebpAnimation(16383, 16383, {{dot, 0, 0, 1, 1}, {dot, 2, 2, 1, 1}}),
         TPictureRead::kWhole, 16383, 16383, 16383, 16, 1},
        {"webp_cut_frame", cutWebp, TPictureRead::kCut, 16383, 16383, 0, 16, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TRead r = Read(row.bytes);
        EXPECT_EQ(int(r.result), int(row.result));
        EXPECT_EQ(r.tiles.width, row.width);
        EXPECT_EQ(r.tiles.height, row.height);
        EXPECT_LE(r.info.rowsRead, row.rowsAtMost);
        EXPECT_LE(r.peakBytes, row.peakMB * kMB) << r.peakBytes / kMB << " MB";
        EXPECT_LE(r.info.work, row.workAtMost);
        // What stays is the few tiles the data painted.
        EXPECT_LE(AllocatedTiles(r.tiles), size_t(300));
    }
}

// The scans of a progressive file cost their blocks each: the work grows with the scans up to the limit,
// and stops there whatever more the file holds; a file within the limit is read whole.
TEST(PictureRead, ScansAreCountedAndStoppedAtTheWorkLimit)
{
    const TBytes base = Jpeg(2048, 2048, 1, true, [](int x, int) { return uint8_t(x / 16); });
    const uint64_t blocks = 256 * 256;
    const uint64_t limit = std::max(kJpegMinWorkBlocks, kJpegWorkPasses * blocks);
    uint64_t previous = 0;
    for (const int scans : {100, 1000, 10000}) {
        SCOPED_TRACE(scans);
        const TRead r = Read(ManyScans(base, scans));
        EXPECT_LE(r.info.work, limit);
        if (uint64_t(scans) * blocks <= limit) {
            EXPECT_EQ(r.result, TPictureRead::kWhole);
            EXPECT_EQ(r.info.scansRead, scans);
            EXPECT_EQ(r.info.work, uint64_t(scans) * blocks);
        } else {
            EXPECT_EQ(r.result, TPictureRead::kScans);
            EXPECT_EQ(r.info.scansRead, int(limit / blocks));
        }
        EXPECT_GE(r.info.work, previous);
        previous = r.info.work;
        // Shown as the scans read make it: the ramp, not grey.
        EXPECT_NEAR(r.tiles.PixelGet(1000, 5).g, 1000 / 16, 3);
    }
}

// A budget too small for what a file really needs stops the read before it allocates, for each reader.
TEST(PictureRead, ABudgetTooSmallStopsTheReadBeforeItAllocates)
{
    // 8 MB of coefficients, 4 MB of pixels, each refused by a budget of 3 MB before a tile is made.
    const TBytes prog = Jpeg(2048, 2048, 1, true, Ramp);
    const TBytes lossless =
        WebpLossless(1024, 1024, [](int x, int y) { return 0xFF000000u | uint32_t(x * y); });
    for (const TBytes* bytes : {&prog, &lossless}) {
        const TRead r = Read(*bytes, 3 * kMB);
        EXPECT_EQ(r.result, TPictureRead::kStopped);
        EXPECT_TRUE(r.refused);
        EXPECT_GE(r.peakBytes, 4 * kMB);
        EXPECT_EQ(AllocatedTiles(r.tiles), 0u);
    }
}

// Bytes that are none of the three formats, or break in their headers, are refused cleanly.
TEST(PictureRead, DamagedHeadersAreRefused)
{
    const TBytes jpeg = Jpeg(16, 16, 3, false, Ramp);
    const TBytes gif = GifOf(8, 8, 0, 0, 8, 8, LiteralPixels(64, 1));
    const TBytes webp = WebpLossless(8, 8, [](int, int) { return 0xFFFFFFFFu; });
    const std::vector<TBytes> bad = {
        TBytes(jpeg.begin(), jpeg.begin() + 20),           TBytes(gif.begin(), gif.begin() + 12),
        TBytes(webp.begin(), webp.begin() + 16),           JpegDeclaring(jpeg, 0, 16),
        GifOf(40000, 8, 0, 0, 8, 8, LiteralPixels(64, 1)),
    };
    for (size_t k = 0; k < bad.size(); ++k) {
        SCOPED_TRACE(k);
        const TRead r = Read(bad[k]);
        EXPECT_EQ(r.result, TPictureRead::kBad);
        EXPECT_EQ(AllocatedTiles(r.tiles), 0u);
    }
}
