#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <snappy.h>

#include "engine/layer/layer.h"
#include "formats/native/qvi_file.h"
#include "formats/native/qvi_options.h"
#include "tests/engine/support/test_core.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/xml_zlib.h"
#include "vesk/runtime/task.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

// A file in the private temporary folder, removed at the end of the test.
class TempFile
{
public:
    explicit TempFile(const std::string& tag)
    {
        static int counter = 0;
        path = NTempPath() + to_nstring("qvi_companion_" + tag + "_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(counter++));
    }
    ~TempFile() { NRemoveFile(path); }
    Bytes Read() const
    {
        CFileRead file;
        if (!file.Open(path)) return {};
        return Bytes(file.Buffer(), file.Buffer() + file.Length());
    }
    nstring path;
};

template <class TImage> Bytes SaveBlock(const TImage& image, bool zlib, bool* ok = nullptr)
{
    TempFile file("block");
    CFileSeek out;
    EXPECT_TRUE(out.OpenWrite(file.path));
    const bool saved = CDovidFileQVI::SaveTileBlock(image, out, zlib);
    if (ok) *ok = saved;
    out.Close();
    EXPECT_FALSE(out.WriteFailed());
    return file.Read();
}

template <class P> P Filled(uint8_t byte)
{
    P p;
    std::memset(static_cast<void*>(&p), byte, sizeof p);
    return p;
}

// A 300 x 200 image (3 x 2 tiles): tile (0, 0) painted with a pattern, tile (1, 0) absent with a non-zero
// value, the others absent and zero.
template <class TImage> void Paint(TImage& image)
{
    using T = typename TImage::TTile;
    ASSERT_TRUE(image.Resize(300, 200));
    T* tile = image.AllocTile(0, 0);
    ASSERT_NE(tile, nullptr);
    auto* bytes = reinterpret_cast<uint8_t*>(tile->PixelAddress(0, 0));
    const size_t n = size_t(TImage::kRunBytes) * TImage::kTile;
    std::mt19937 rng(7);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i % 3 == 0 ? rng() : i / 97);
    image.SetTileColor(1, 0, Filled<typename TImage::P>(1));
}

template <class TImage> void ExpectSame(const TImage& a, const TImage& b)
{
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            auto pa = a.PixelGet(x, y), pb = b.PixelGet(x, y);
            ASSERT_EQ(std::memcmp(&pa, &pb, sizeof pa), 0) << x << "," << y;
        }
}

template <class TImage> void RoundTripTiles(bool zlib)
{
    TImage image, back;
    Paint(image);
    const Bytes block = SaveBlock(image, zlib);
    ASSERT_GE(block.size(), 8u);
    uint32_t count, edge, codec;
    std::memcpy(&count, block.data(), 4);
    std::memcpy(&edge, block.data() + 4, 4);
    std::memcpy(&codec, block.data() + 16, 4);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(edge, 128u);
    EXPECT_EQ(codec, zlib ? 0u : 1u);
    EXPECT_EQ(block.size() % 4, 0u);

    ASSERT_TRUE(back.Resize(300, 200));
    std::string error;
    ASSERT_TRUE(CDovidFileQVI::OpenTileBlock(back, block.data(), int64_t(block.size()), &error)) << error;
    ExpectSame(image, back);
    // The filled tile collapses back to its value; the zero tiles stay absent.
    typename TImage::P color{};
    EXPECT_EQ(back.GetTile(1, 0, &color), nullptr);
    const auto one = Filled<typename TImage::P>(1);
    EXPECT_EQ(std::memcmp(&color, &one, sizeof color), 0);
    EXPECT_NE(back.GetTile(0, 0, &color), nullptr);
    EXPECT_EQ(back.GetTile(2, 1, &color), nullptr);
}

TEST(QviTileBlock, RoundTripsEveryDepthWithBothCodecs)
{
    for (bool zlib : {true, false}) {
        SCOPED_TRACE(zlib ? "zlib" : "snappy");
        RoundTripTiles<CImageTile64>(zlib);
        RoundTripTiles<CImageTile32>(zlib);
        RoundTripTiles<CImageTile16>(zlib);
        RoundTripTiles<CImageTile8>(zlib);
        RoundTripTiles<CImageTile1>(zlib);
    }
}

TEST(QviTileBlock, GoldenBytesOfEmptyAndUniformBlocks)
{
    CImageTile8 empty;
    ASSERT_TRUE(empty.Resize(300, 200));
    EXPECT_EQ(SaveBlock(empty, true), (Bytes{0, 0, 0, 0}));

    // One uniform tile: count, edge, then x = 1, y = 1, codec 0, S, the zlib stream of 16384 bytes of 0x05
    // and zero padding to a multiple of 4.
    CImageTile8 uniform;
    ASSERT_TRUE(uniform.Resize(300, 200));
    uniform.SetTileColor(1, 1, TBpp8(5));
    const Bytes block = SaveBlock(uniform, true);
    std::vector<uint8_t> raw(16384, 5), packed(32768);
    int32_t size = 0;
    ASSERT_TRUE(ZlibEncode(raw.data(), int32_t(raw.size()), packed.data(), size, int32_t(packed.size())));
    Bytes expected = {1, 0, 0, 0, 128, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        expected.push_back(uint8_t(uint32_t(size) >> (8 * i)));
    expected.insert(expected.end(), packed.begin(), packed.begin() + size);
    while (expected.size() % 4)
        expected.push_back(0);
    EXPECT_EQ(block, expected);

    // Reading the empty block into a painted image changes nothing.
    CImageTile8 back;
    ASSERT_TRUE(back.Resize(300, 200));
    back.SetTileColor(0, 0, TBpp8(9));
    EXPECT_TRUE(CDovidFileQVI::OpenTileBlock(back, nullptr, 0));
    EXPECT_TRUE(CDovidFileQVI::OpenTileBlock(back, Bytes{0, 0, 0, 0}.data(), 4));
    EXPECT_EQ(back.PixelGet(0, 0), TBpp8(9));
}

// Builds a block by hand: edge, then records {x, y, codec, bytes}.
struct TRec
{
    uint32_t x, y, codec;
    Bytes data;
};
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
Bytes MakeBlock(uint32_t edge, const std::vector<TRec>& recs)
{
    Bytes b;
    Put32(b, uint32_t(recs.size()));
    Put32(b, edge);
    for (const TRec& r : recs) {
        Put32(b, r.x);
        Put32(b, r.y);
        Put32(b, r.codec);
        Put32(b, uint32_t(r.data.size()));
        b.insert(b.end(), r.data.begin(), r.data.end());
        while (b.size() % 4)
            b.push_back(0);
    }
    return b;
}
Bytes Zlib(const Bytes& raw)
{
    Bytes out(raw.size() * 2 + 64);
    int32_t n = 0;
    EXPECT_TRUE(ZlibEncode(raw.data(), int32_t(raw.size()), out.data(), n, int32_t(out.size())));
    out.resize(size_t(n));
    return out;
}

TEST(QviTileBlock, OtherEdgesBlitAtTheirStepAndCollapseFlatTiles)
{
    // Edge 64 on a 200 x 130 image: cell (1, 0) holds a uniform 0x40 fill and cell (3, 2) a gradient that
    // the image clips to 8 x 2 pixels. The uniform cell ends as part of tile (0, 0), which stays present
    // because the rest of it is zero; tile (1, 1) collapses to nothing after the clipped blit.
    Bytes fill(64 * 64, 0x40), ramp(64 * 64);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(1 + i % 200);
    const Bytes block = MakeBlock(64, {{1, 0, 0, Zlib(fill)}, {3, 2, 0, Zlib(ramp)}, {0, 1, 7, {}}});
    CImageTile8 image;
    ASSERT_TRUE(image.Resize(200, 130));
    std::string error;
    ASSERT_TRUE(CDovidFileQVI::OpenTileBlock(image, block.data(), int64_t(block.size()), &error)) << error;
    EXPECT_EQ(image.PixelGet(64, 0), TBpp8(0x40));
    EXPECT_EQ(image.PixelGet(127, 63), TBpp8(0x40));
    EXPECT_EQ(image.PixelGet(63, 0), TBpp8(0));
    EXPECT_EQ(image.PixelGet(64, 64), TBpp8(0));
    EXPECT_EQ(image.PixelGet(192, 128), ramp[0]);
    EXPECT_EQ(image.PixelGet(199, 129), ramp[64 + 7]);
    TBpp8 color;
    EXPECT_NE(image.GetTile(0, 0, &color), nullptr);

    // A whole-tile cell of one value collapses to a uniform tile.
    const Bytes flat = MakeBlock(
        64, {{0, 0, 0, Zlib(fill)}, {1, 0, 0, Zlib(fill)}, {0, 1, 0, Zlib(fill)}, {1, 1, 0, Zlib(fill)}});
    CImageTile8 collapsed;
    ASSERT_TRUE(collapsed.Resize(200, 130));
    ASSERT_TRUE(CDovidFileQVI::OpenTileBlock(collapsed, flat.data(), int64_t(flat.size())));
    EXPECT_EQ(collapsed.GetTile(0, 0, &color), nullptr);
    EXPECT_EQ(color, TBpp8(0x40));
}

TEST(QviTileBlock, UnknownCodecLeavesTheTileAtItsValue)
{
    CImageTile32 image;
    ASSERT_TRUE(image.Resize(256, 128));
    image.SetTileColor(1, 0, TBpp32::FromWord(0xFF102030));
    const Bytes block = MakeBlock(128, {{1, 0, 9, Bytes(12, 0xAB)}});
    EXPECT_TRUE(CDovidFileQVI::OpenTileBlock(image, block.data(), int64_t(block.size())));
    TBpp32 color;
    EXPECT_EQ(image.GetTile(1, 0, &color), nullptr);
    EXPECT_EQ(color.Word(), 0xFF102030u);
}

TEST(QviTileBlock, DamagedBlocksFailWithAClearErrorAndLeaveTheImage)
{
    const Bytes goodTile = Zlib(Bytes(16384, 3));
    Bytes corrupt = goodTile;
    corrupt[corrupt.size() / 2] ^= 0xFF;
    corrupt[corrupt.size() - 1] ^= 0xFF;
    std::string wrongSize;
    snappy::Compress(reinterpret_cast<const char*>(Bytes(1000, 1).data()), 1000, &wrongSize);
    Bytes past = MakeBlock(128, {{0, 0, 0, goodTile}});
    past[20] = 0xFF; // S far beyond the payload
    Bytes overflow = MakeBlock(128, {{0, 0, 0, {}}});
    overflow[20] = overflow[21] = overflow[22] = overflow[23] = 0xFF; // S = 2^32 - 1

    struct TCase
    {
        const char* what;
        Bytes block;
        const char* error;
    };
    // clang-format off
    const std::vector<TCase> cases = {
        {"shorter than the count", {1, 0}, "shorter than its count"},
        {"count without an edge", {1, 0, 0, 0}, "before its tile edge"},
        {"edge zero", MakeBlock(0, {{0, 0, 0, {}}}), "tile edge outside"},
        {"edge 2^20", MakeBlock(1u << 20, {{0, 0, 0, {}}}), "tile edge outside"},
        {"count past the end", [] { Bytes b = MakeBlock(128, {{0, 0, 0, {}}}); b[0] = 0xFF; b[1] = 0xFF; return b; }(), "count runs past"},
        {"huge count", [] { Bytes b = MakeBlock(128, {}); b[0] = b[1] = b[2] = b[3] = 0xFF; return b; }(), "count runs past"},
        {"record header cut", [] { Bytes b = MakeBlock(128, {{0, 0, 0, Bytes(40, 0)}, {0, 0, 0, {}}}); b.resize(b.size() - 8); return b; }(), "record header past"},
        {"column outside the grid", MakeBlock(128, {{2, 0, 0, goodTile}}), "outside the tile grid"},
        {"row outside the grid", MakeBlock(128, {{0, 1, 0, goodTile}}), "outside the tile grid"},
        {"size past the end", past, "data past the end"},
        {"size that overflows", overflow, "data past the end"},
        {"zlib that does not inflate", MakeBlock(128, {{0, 0, 0, corrupt}}), "does not inflate"},
        {"zlib larger than a tile", MakeBlock(128, {{0, 0, 0, Zlib(Bytes(16385, 3))}}), "does not inflate"},
        {"snappy of the wrong length", MakeBlock(128, {{0, 0, 1, Bytes(wrongSize.begin(), wrongSize.end())}}), "exactly one tile"},
        // A count below the records: the records it does not cover would be dropped without a word.
        {"count one, two records", [&] { Bytes b = MakeBlock(128, {{0, 0, 0, goodTile}, {1, 0, 0, goodTile}}); b[0] = 1; return b; }(), "more than its counted records"},
        {"count zero, one record", [&] { Bytes b = MakeBlock(128, {{0, 0, 0, goodTile}}); b[0] = 0; return b; }(), "more than its counted records"},
        {"trailing word", [&] { Bytes b = MakeBlock(128, {{0, 0, 0, goodTile}}); Put32(b, 0); return b; }(), "more than its counted records"},
        {"one tile twice", MakeBlock(128, {{1, 0, 0, goodTile}, {1, 0, 0, goodTile}}), "recorded twice"},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CImageTile8 image;
        ASSERT_TRUE(image.Resize(256, 100));
        image.SetTileColor(0, 0, TBpp8(9));
        std::string error;
        EXPECT_FALSE(CDovidFileQVI::OpenTileBlock(image, c.block.data(), int64_t(c.block.size()), &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        TBpp8 color;
        EXPECT_EQ(image.GetTile(0, 0, &color), nullptr);
        EXPECT_EQ(color, TBpp8(9));
    }
}

TEST(QviTileBlock, ADecodeFailureKeepsTheTilesBeforeIt)
{
    Bytes corrupt = Zlib(Bytes(16384, 4));
    corrupt.resize(corrupt.size() / 2);
    const Bytes block = MakeBlock(128, {{0, 0, 0, Zlib(Bytes(16384, 3))}, {1, 0, 0, corrupt}});
    CImageTile8 image;
    ASSERT_TRUE(image.Resize(256, 100));
    EXPECT_FALSE(CDovidFileQVI::OpenTileBlock(image, block.data(), int64_t(block.size())));
    EXPECT_EQ(image.PixelGet(0, 0), TBpp8(3));
    EXPECT_EQ(image.PixelGet(128, 0), TBpp8(0));
}

template <class TImage> void RoundTripRows()
{
    SCOPED_TRACE(TImage::kDepth);
    TImage image, back;
    Paint(image);
    // Reading collapses and cleans like the writer's own optimisation before a save.
    image.Optimize();
    CBitBuffer buffer(0x100000, false);
    ASSERT_TRUE(CDovidFileQVI::SaveRowBlock(image, buffer));
    // Tile row 0 holds a present and a filled tile; tile row 1 is all zero and absent.
    const int64_t row = CDovidFileQVI::RowLayoutBytes(300, TImage::kDepth);
    EXPECT_EQ(buffer.bytePos, 128 * (4 + row));
    ASSERT_TRUE(back.Resize(300, 200));
    std::string error;
    ASSERT_TRUE(CDovidFileQVI::OpenRowBlock(back, buffer.data, buffer.bytePos, &error)) << error;
    ExpectSame(image, back);
    typename TImage::P color{};
    EXPECT_EQ(back.GetTile(1, 0, &color), nullptr);
    EXPECT_EQ(back.GetTile(0, 1, &color), nullptr);
}

// A block large enough to be packed and read over several windows of workers: painted tiles of different
// content, uniform tiles of alternating values (a worker that reused the bytes of the wrong value would
// show) and absent zero tiles.
constexpr int kManyCols = 22, kManyRows = 16;

void PaintMany(CImageTile32& image)
{
    ASSERT_TRUE(image.Resize(kManyCols * 128 - 40, kManyRows * 128 - 70));
    std::mt19937 rng(11);
    for (int r = 0; r < kManyRows; ++r)
        for (int c = 0; c < kManyCols; ++c) {
            const int kind = (c * 7 + r * 3) % 5;
            if (kind == 0) continue; // absent and zero
            if (kind == 1) {
                image.SetTileColor(c, r, TBpp32(uint8_t(c), uint8_t(r), 9, 255));
            } else if (kind == 2) {
                image.SetTileColor(c, r, TBpp32(1, 2, 3, uint8_t(100 + (c & 1))));
            } else {
                CImage32* tile = image.AllocTile(c, r);
                ASSERT_NE(tile, nullptr);
                auto* bytes = reinterpret_cast<uint8_t*>(tile->PixelAddress(0, 0));
                // Grain on a few rows only: content of its own per tile, cheap to pack.
                const uint8_t noise = uint8_t(kind == 3 ? 0x0f : 0x01);
                for (int i = 0; i < 128 * 128 * 4; ++i)
                    bytes[i] = uint8_t((i / 512 + c * 5 + r) ^ ((i / 512) % 16 == 0 ? rng() & noise : 0));
            }
        }
}

// The image's records, packed one by one in cell order.
std::vector<TRec> ManyRecords(const CImageTile32& image, bool zlib)
{
    std::vector<TRec> recs;
    for (int r = 0; r < kManyRows; ++r)
        for (int c = 0; c < kManyCols; ++c) {
            TBpp32 color;
            const CImage32* tile = image.GetTile(c, r, &color);
            if (tile == nullptr && color == TBpp32(0, 0, 0, 0)) continue;
            Bytes raw(128 * 128 * 4);
            if (tile) {
                std::memcpy(raw.data(), tile->PixelAddress(0, 0), raw.size());
                // What the image's edge leaves of a tile is written blank.
                for (int y = 0; y < 128; ++y)
                    for (int x = 0; x < 128; ++x)
                        if (c * 128 + x >= image.width || r * 128 + y >= image.height)
                            std::memset(&raw[size_t(y * 128 + x) * 4], 0, 4);
            } else {
                for (size_t i = 0; i < raw.size(); i += 4)
                    std::memcpy(&raw[i], &color, 4);
            }
            Bytes packed;
            if (zlib) {
                packed = Zlib(raw);
            } else {
                std::string out;
                snappy::Compress(reinterpret_cast<const char*>(raw.data()), raw.size(), &out);
                packed.assign(out.begin(), out.end());
            }
            recs.push_back({uint32_t(c), uint32_t(r), zlib ? 0u : 1u, packed});
        }
    return recs;
}

// The block's bytes must be those of the plain record-by-record layout, on one worker and on several, and
// must read back.
TEST(QviTileBlock, ManyWorkersWriteTheBytesOfOne)
{
    CImageTile32 image;
    PaintMany(image);
    for (bool zlib : {true, false}) {
        SCOPED_TRACE(zlib ? "zlib" : "snappy");
        const std::vector<TRec> recs = ManyRecords(image, zlib);
        ASSERT_GT(recs.size(), 256u); // more than one window
        const Bytes expected = MakeBlock(128, recs);

        for (int workers : {1, 8}) {
            SCOPED_TRACE(workers);
            NSetMaxThread(workers);
            bool ok = false;
            const Bytes block = SaveBlock(image, zlib, &ok);
            NSetMaxThread(0);
            EXPECT_TRUE(ok);
            ASSERT_EQ(block, expected);
        }
        CImageTile32 back;
        ASSERT_TRUE(back.Resize(image.width, image.height));
        std::string error;
        ASSERT_TRUE(CDovidFileQVI::OpenTileBlock(back, expected.data(), int64_t(expected.size()), &error))
            << error;
        ExpectSame(image, back);
    }
}

// Several workers read what one reads: the same pixels, the same present tiles and counts, and on a record
// that does not decode the same error with the tiles before it in place and none after it, wherever in a
// window of workers the damage lies.
TEST(QviTileBlock, ManyWorkersReadWhatOneReads)
{
    CImageTile32 image;
    PaintMany(image);
    for (bool zlib : {true, false}) {
        const std::vector<TRec> recs = ManyRecords(image, zlib);
        // No damage; early in the first window, late in it (records after it decode beside it) and in
        // the last one.
        for (size_t damaged : {recs.size(), size_t(5), size_t(200), recs.size() - 3}) {
            SCOPED_TRACE(std::string(zlib ? "zlib " : "snappy ") + std::to_string(damaged));
            std::vector<TRec> copy = recs;
            if (damaged < copy.size()) copy[damaged].data.resize(copy[damaged].data.size() / 2);
            const Bytes block = MakeBlock(128, copy);
            CImageTile32 one, many;
            ASSERT_TRUE(one.Resize(image.width, image.height));
            ASSERT_TRUE(many.Resize(image.width, image.height));
            std::string oneError, manyError;
            NSetMaxThread(1);
            const bool oneOk =
                CDovidFileQVI::OpenTileBlock(one, block.data(), int64_t(block.size()), &oneError);
            NSetMaxThread(8);
            const bool manyOk =
                CDovidFileQVI::OpenTileBlock(many, block.data(), int64_t(block.size()), &manyError);
            NSetMaxThread(0);
            EXPECT_EQ(oneOk, damaged == recs.size());
            EXPECT_EQ(manyOk, oneOk);
            EXPECT_EQ(manyError, oneError);
            ExpectSame(one, many);
            for (int r = 0; r < kManyRows; ++r)
                for (int c = 0; c < kManyCols; ++c) {
                    TBpp32 a, b;
                    EXPECT_EQ(one.GetTile(c, r, &a) != nullptr, many.GetTile(c, r, &b) != nullptr)
                        << c << "," << r;
                    EXPECT_EQ(a, b) << c << "," << r;
                }
            EXPECT_EQ(one.editCounts, many.editCounts);
            if (damaged == recs.size()) ExpectSame(image, many);
        }
    }
}

TEST(QviRowLayout, RoundTripsEveryDepth)
{
    RoundTripRows<CImageTile64>();
    RoundTripRows<CImageTile32>();
    RoundTripRows<CImageTile8>();
    RoundTripRows<CImageTile1>();
}

TEST(QviRowLayout, RowSizesAndDamagedPayloads)
{
    EXPECT_EQ(CDovidFileQVI::RowLayoutBytes(100, 1), 16);
    EXPECT_EQ(CDovidFileQVI::RowLayoutBytes(100, 32), 512);
    EXPECT_EQ(CDovidFileQVI::RowLayoutBytes(64, 8), 64);

    // A 1-bit image 100 wide: records of 4 + 16 bytes. Row 5 sets pixels 0 and 99; row 500 lies outside.
    auto record = [](uint32_t y) {
        Bytes b;
        Put32(b, y);
        Bytes row(16, 0);
        row[0] = 1;
        row[12] = 0x08;
        b.insert(b.end(), row.begin(), row.end());
        return b;
    };
    Bytes rows = record(5);
    const Bytes outside = record(500);
    rows.insert(rows.end(), outside.begin(), outside.end());
    CImageTile1 image;
    ASSERT_TRUE(image.Resize(100, 10));
    ASSERT_TRUE(CDovidFileQVI::OpenRowBlock(image, rows.data(), int64_t(rows.size())));
    EXPECT_EQ(image.PixelGet(0, 5).v, 1);
    EXPECT_EQ(image.PixelGet(99, 5).v, 1);
    EXPECT_EQ(image.PixelGet(1, 5).v, 0);

    // A 128 x 128 grey image filled row by row with 7 collapses to a uniform tile when the records fill the
    // payload exactly; one trailing byte keeps the rows but collapses nothing.
    Bytes flat;
    for (uint32_t y = 0; y < 128; ++y) {
        Put32(flat, y);
        flat.insert(flat.end(), 128, 7);
    }
    flat.push_back(0);
    CImageTile8 grey;
    ASSERT_TRUE(grey.Resize(128, 128));
    std::string error;
    EXPECT_FALSE(CDovidFileQVI::OpenRowBlock(grey, flat.data(), int64_t(flat.size()), &error));
    EXPECT_NE(error.find("inside a row record"), std::string::npos);
    TBpp8 color;
    EXPECT_NE(grey.GetTile(0, 0, &color), nullptr);
    EXPECT_EQ(grey.PixelGet(127, 127), TBpp8(7));
    flat.pop_back();
    ASSERT_TRUE(grey.Resize(128, 128));
    EXPECT_TRUE(CDovidFileQVI::OpenRowBlock(grey, flat.data(), int64_t(flat.size())));
    EXPECT_EQ(grey.GetTile(0, 0, &color), nullptr);
    EXPECT_EQ(color, TBpp8(7));
}

// An image of 6 x 3 tiles whose edge cuts its last column and row: runs of one colour (a second colour
// among them, and one on the edge tiles), two painted tiles of the same pixels, a painted tile of its own
// and tiles of zero.
template <class TImage> void PaintMixed(TImage& image)
{
    using P = typename TImage::P;
    using T = typename TImage::TTile;
    ASSERT_TRUE(image.Resize(6 * 128 - 37, 3 * 128 - 20));
    const P a = Filled<P>(0x11), b = Filled<P>(0x5A);
    const char* cells[3] = {"aaa1aa", "bb1a2a", "aabb0a"};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) {
            const char k = cells[r][c];
            if (k == 'a' || k == 'b') image.SetTileColor(c, r, k == 'a' ? a : b);
            if (k != '1' && k != '2') continue;
            T* tile = image.AllocTile(c, r);
            ASSERT_NE(tile, nullptr);
            auto* bytes = reinterpret_cast<uint8_t*>(tile->PixelAddress(0, 0));
            for (size_t i = 0; i < size_t(TImage::kRunBytes) * TImage::kTile; ++i)
                bytes[i] = uint8_t(i * 7 + (k == '1' ? 3 : 9) + i / 251);
        }
}

// Whether two images hold the same tiles: each present in both or absent in both with one value.
template <class TImage> void ExpectSameTiles(const TImage& a, const TImage& b)
{
    for (int r = 0; r < a.rows; ++r)
        for (int c = 0; c < a.cols; ++c) {
            typename TImage::P va{}, vb{};
            const bool pa = a.GetTile(c, r, &va) != nullptr, pb = b.GetTile(c, r, &vb) != nullptr;
            EXPECT_EQ(pa, pb) << c << "," << r;
            if (!pa && !pb) {
                EXPECT_EQ(std::memcmp(&va, &vb, sizeof va), 0) << c << "," << r;
            }
        }
}

// The block read on one worker or eight, on the road of today or on the reference that inflates every
// record; decoded receives the records decoded.
template <class TImage>
void OpenBlockOn(TImage& image, const Bytes& block, int workers, bool reference, int64_t& decoded)
{
    NSetMaxThread(workers);
    CDovidFileQVI::inflateEveryRecord = reference;
    const int64_t before = CDovidFileQVI::recordsDecoded;
    std::string error;
    EXPECT_TRUE(CDovidFileQVI::OpenTileBlock(image, block.data(), int64_t(block.size()), &error)) << error;
    decoded = CDovidFileQVI::recordsDecoded - before;
    CDovidFileQVI::inflateEveryRecord = false;
    NSetMaxThread(0);
}

template <class TImage> void RoundTripOneColourAndPainted()
{
    SCOPED_TRACE(TImage::kDepth);
    using P = typename TImage::P;
    TImage mixed, flat;
    PaintMixed(mixed);
    // One colour over more tiles than one window of workers decodes at once.
    ASSERT_TRUE(flat.Resize(40 * 128 - 5, 20 * 128 - 9));
    flat.Fill(Filled<P>(0xC3));
    for (bool zlib : {true, false})
        for (int workers : {1, 8}) {
            SCOPED_TRACE(std::string(zlib ? "zlib " : "snappy ") + std::to_string(workers));
            const Bytes block = SaveBlock(mixed, zlib);
            TImage back, reference;
            ASSERT_TRUE(back.Resize(mixed.width, mixed.height));
            ASSERT_TRUE(reference.Resize(mixed.width, mixed.height));
            int64_t decoded = 0, every = 0;
            OpenBlockOn(back, block, workers, false, decoded);
            OpenBlockOn(reference, block, workers, true, every);
            ExpectSame(mixed, back);
            ExpectSameTiles(reference, back);
            P color{};
            EXPECT_EQ(back.GetTile(0, 0, &color), nullptr);
            EXPECT_EQ(back.GetTile(5, 2, &color), nullptr);
            EXPECT_LT(decoded, every);

            const Bytes flatBlock = SaveBlock(flat, zlib);
            TImage flatBack;
            ASSERT_TRUE(flatBack.Resize(flat.width, flat.height));
            OpenBlockOn(flatBack, flatBlock, workers, false, decoded);
            EXPECT_EQ(decoded, 1);
            ExpectSame(flat, flatBack);
            EXPECT_TRUE(GetAllocatedTileRects(flatBack).empty());
        }
}

// One-colour tiles, stored whole as every tile is, are inflated once for a run of them and kept as their
// value; painted tiles, repeated or not, and the image's edge read back pixel for pixel, with the tiles the
// reference that inflates every record leaves.
TEST(QviTileBlock, OneColourAndPaintedTilesRoundTripAtEveryDepth)
{
    RoundTripOneColourAndPainted<CImageTile64>();
    RoundTripOneColourAndPainted<CImageTile32>();
    RoundTripOneColourAndPainted<CImageTile16>();
    RoundTripOneColourAndPainted<CImageTile8>();
    RoundTripOneColourAndPainted<CImageTile1>();
}

// Records that repeat others' bytes are not inflated again and fare as those: a damaged record after a run
// of repeats fails the block with the run in place and nothing after it, on one worker and on eight; a
// repeated record shorter than a tile keeps each tile's own former value after its bytes.
TEST(QviTileBlock, RepeatedRecordsFareAsTheRecordTheyRepeat)
{
    const Bytes three = Zlib(Bytes(16384, 3));
    Bytes corrupt = three;
    corrupt[corrupt.size() / 2] ^= 0xFF;
    corrupt[corrupt.size() - 1] ^= 0xFF;
    std::vector<TRec> recs;
    for (uint32_t c = 0; c < 12; ++c)
        recs.push_back({c, 0, 0, c == 6 ? corrupt : three});
    const Bytes damaged = MakeBlock(128, recs);
    const Bytes shortRun = MakeBlock(128, {{0, 0, 0, Zlib(Bytes(100, 5))}, {1, 0, 0, Zlib(Bytes(100, 5))}});
    for (int workers : {1, 8}) {
        SCOPED_TRACE(workers);
        NSetMaxThread(workers);
        CImageTile8 image;
        ASSERT_TRUE(image.Resize(12 * 128, 100));
        for (int c = 0; c < 12; ++c)
            image.SetTileColor(c, 0, TBpp8(9));
        std::string error;
        int64_t before = CDovidFileQVI::recordsDecoded;
        EXPECT_FALSE(CDovidFileQVI::OpenTileBlock(image, damaged.data(), int64_t(damaged.size()), &error));
        EXPECT_NE(error.find("does not inflate"), std::string::npos) << error;
        // The run's first record, the damaged one and (beside it, on the workers) the one after it.
        EXPECT_LE(CDovidFileQVI::recordsDecoded - before, 3);
        for (int c = 0; c < 12; ++c) {
            TBpp8 color;
            EXPECT_EQ(image.GetTile(c, 0, &color), nullptr) << c;
            EXPECT_EQ(color, TBpp8(c < 6 ? 3 : 9)) << c;
        }

        CImageTile8 kept;
        ASSERT_TRUE(kept.Resize(256, 128));
        kept.SetTileColor(0, 0, TBpp8(9));
        kept.SetTileColor(1, 0, TBpp8(7));
        before = CDovidFileQVI::recordsDecoded;
        EXPECT_TRUE(CDovidFileQVI::OpenTileBlock(kept, shortRun.data(), int64_t(shortRun.size())));
        EXPECT_EQ(CDovidFileQVI::recordsDecoded - before, 1);
        EXPECT_EQ(kept.PixelGet(99, 0), TBpp8(5));
        EXPECT_EQ(kept.PixelGet(100, 0), TBpp8(9));
        EXPECT_EQ(kept.PixelGet(128 + 99, 0), TBpp8(5));
        EXPECT_EQ(kept.PixelGet(128 + 100, 0), TBpp8(7));
        NSetMaxThread(0);
    }
}

// The row layout of an image, each row that IsLineColored reports, for every depth (the writer has no 16-bit
// overload); with order given, the rows in that order.
template <class TImage> Bytes RowsOf(const TImage& image, const std::vector<int>& order = {})
{
    const int64_t rowBytes = CDovidFileQVI::RowLayoutBytes(image.width, TImage::kDepth);
    Bytes out;
    image.LockCache();
    auto* line = image.CacheLine(0);
    std::vector<int> ys = order;
    if (ys.empty())
        for (int y = 0; y < image.height; ++y)
            if (image.IsLineColored(0, y, image.width)) ys.push_back(y);
    for (int y : ys) {
        image.CachePush(line, 0, y, image.width);
        Put32(out, uint32_t(y));
        const auto* bytes = reinterpret_cast<const uint8_t*>(line);
        out.insert(out.end(), bytes, bytes + rowBytes);
    }
    image.UnlockCache();
    return out;
}

// The image read from rows with every tile announced (placed) and every tile row but the last (band):
// whenever a tile is announced, no tile of one colour has been allocated and at most the tile row in hand
// holds tiles beyond the painted ones put before it.
template <class TImage> void RowsKeepOneColourTilesAsValues()
{
    SCOPED_TRACE(TImage::kDepth);
    using P = typename TImage::P;
    TImage image;
    PaintMixed(image);
    // Reading cleans painted tiles as the writer's own optimisation before a save does.
    image.Optimize();
    const Bytes rows = RowsOf(image);
    TImage back;
    ASSERT_TRUE(back.Resize(image.width, image.height));
    size_t announced = 0, allocatedOneColour = 0;
    std::vector<std::pair<int64_t, int64_t>> bands;
    const CDovidFileQVI::TTilePlaced placed = [&](int c, int r) {
        ++announced;
        P color{};
        for (int rr = 0; rr <= r; ++rr)
            for (int cc = 0; cc < back.cols; ++cc)
                if (std::as_const(back).GetTile(cc, rr, &color) &&
                    std::as_const(image).GetTile(cc, rr, &color) == nullptr)
                    ++allocatedOneColour;
        EXPECT_LT(c, back.cols);
    };
    const CDovidFileQVI::TBandDone band = [&](int64_t done, int64_t total) {
        bands.emplace_back(done, total);
        return true;
    };
    std::string error;
    ASSERT_TRUE(CDovidFileQVI::OpenRowBlock(back, rows.data(), int64_t(rows.size()), &error, placed, band))
        << error;
    ExpectSame(image, back);
    ExpectSameTiles(image, back);
    EXPECT_EQ(allocatedOneColour, 0u);
    EXPECT_EQ(announced, size_t(back.cols * back.rows));
    const int64_t records =
        int64_t(rows.size()) / (4 + CDovidFileQVI::RowLayoutBytes(image.width, TImage::kDepth));
    EXPECT_EQ(bands, (std::vector<std::pair<int64_t, int64_t>>{{128, records}, {256, records}}));
}

TEST(QviRowLayout, OneColourTilesAreKeptAsValuesAndEveryTileRowIsReported)
{
    RowsKeepOneColourTilesAsValues<CImageTile64>();
    RowsKeepOneColourTilesAsValues<CImageTile32>();
    RowsKeepOneColourTilesAsValues<CImageTile16>();
    RowsKeepOneColourTilesAsValues<CImageTile8>();
    RowsKeepOneColourTilesAsValues<CImageTile1>();
}

// Rows out of order, a tile row met again after others and a row given twice read as record after record
// writes them (the later row over the earlier); a stop asked for after the first tile row keeps that one.
TEST(QviRowLayout, RowsOutOfOrderReadAsRecordAfterRecordAndAStopKeepsWhatWasRead)
{
    CImageTile8 image;
    ASSERT_TRUE(image.Resize(300, 300));
    image.Fill(TBpp8(4));
    for (int x = 0; x < 300; ++x)
        image.PixelSet(x, 7, TBpp8(x % 251));
    std::vector<int> order;
    for (int y = 299; y >= 128; --y)
        order.push_back(y);
    for (int y = 0; y < 128; ++y)
        if (y != 7) order.push_back(y);
    Bytes rows = RowsOf(image, order);
    // Row 7 first as another picture held it, then (after tile row 2 again) as painted: the later stands.
    CImageTile8 blank;
    ASSERT_TRUE(blank.Resize(300, 300));
    blank.SetTileColor(0, 0, TBpp8(1));
    const Bytes zero = RowsOf(blank, {7}), again = RowsOf(image, {260}), seven = RowsOf(image, {7});
    for (const Bytes* part : {&zero, &again, &seven})
        rows.insert(rows.end(), part->begin(), part->end());

    CImageTile8 back;
    ASSERT_TRUE(back.Resize(300, 300));
    std::string error;
    ASSERT_TRUE(CDovidFileQVI::OpenRowBlock(back, rows.data(), int64_t(rows.size()), &error)) << error;
    ExpectSame(image, back);
    TBpp8 color;
    EXPECT_EQ(back.GetTile(2, 2, &color), nullptr);
    EXPECT_EQ(color, TBpp8(4));
    EXPECT_NE(back.GetTile(1, 0, &color), nullptr);

    CImageTile8 stopped;
    ASSERT_TRUE(stopped.Resize(300, 300));
    const CDovidFileQVI::TBandDone stop = [](int64_t, int64_t) { return false; };
    EXPECT_FALSE(CDovidFileQVI::OpenRowBlock(stopped, rows.data(), int64_t(rows.size()), &error, {}, stop));
    EXPECT_NE(error.find("stopped"), std::string::npos) << error;
    EXPECT_EQ(stopped.PixelGet(0, 299), TBpp8(4));
    EXPECT_EQ(stopped.PixelGet(0, 200), TBpp8(0));
    EXPECT_EQ(stopped.PixelGet(0, 127), TBpp8(0));
}

// Entries of layers in a real container, read back through the container reader.
class QviLayerEntries : public ::testing::Test
{
protected:
    bool Entry(const TempFile& file, const char* name, Bytes& payload)
    {
        TPackerHeader header;
        uint8_t* data = nullptr;
        if (!CPackerDecode::GetDirect(file.path, 0, name, header, data)) return false;
        payload.assign(data, data + header.rawSize);
        std::free(data);
        return true;
    }
    test::TestCore core{300, 200};
};

TEST_F(QviLayerEntries, LayerAndMaskEntriesFollowTheSwitches)
{
    CDovidLayer paint, text, folder, stale;
    paint.Initialize(kLayer32Bpp, 300, 200, &core);
    Paint(paint.Img32());
    paint.Img32().Optimize();
    paint.CreateMask(300, 200);
    paint.Mask()->img.SetTileColor(2, 1, TBpp16(0x1234));
    text.Initialize(kLayerText, 300, 200, &core);
    Paint(text.Img32());
    folder.Initialize(kLayerFolder, 300, 200, &core);
    stale.Initialize(kLayer8Bpp, 300, 200, &core);
    stale.SetEdited(false);
    Paint(stale.Img8());

    TempFile file("entries");
    CPackerEncode container;
    ASSERT_TRUE(container.Open(file.path));
    CQVISaveInfo info(false, nullptr);
    info.editedLayersOnly = true;
    EXPECT_TRUE(
        CDovidFileQVI::SaveLayerBinary(container, 2, CDovidFileQVI::LayerImageEntry(0), &paint, &info));
    EXPECT_TRUE(CDovidFileQVI::SaveMaskBinary(container, 2, CDovidFileQVI::LayerMaskEntry(0), &paint, &info));
    EXPECT_TRUE(CDovidFileQVI::SaveLayerBinary(container, 2, "layer1img", &text, &info));
    EXPECT_TRUE(CDovidFileQVI::SaveLayerBinary(container, 2, "layer2img", &folder, &info));
    EXPECT_TRUE(CDovidFileQVI::SaveLayerBinary(container, 2, "layer3img", &stale, &info));
    EXPECT_TRUE(CDovidFileQVI::SaveLayerBinary(container, 1, "layer4img", &paint, &info));
    EXPECT_TRUE(CDovidFileQVI::SaveLayerBinary(container, 3, "layer5img", &paint, &info));
    ASSERT_TRUE(container.Save());

    Bytes payload;
    ASSERT_TRUE(Entry(file, "layer0img", payload));
    CImageTile32 back;
    ASSERT_TRUE(back.Resize(300, 200));
    ASSERT_TRUE(CDovidFileQVI::OpenTileBlock(back, payload.data(), int64_t(payload.size())));
    ExpectSame(paint.Img32(), back);
    EXPECT_EQ(payload[16], 1); // snappy, as the option says

    ASSERT_TRUE(Entry(file, "layer0mask", payload));
    CImageTile16 mask;
    ASSERT_TRUE(mask.Resize(300, 200));
    ASSERT_TRUE(CDovidFileQVI::OpenTileBlock(mask, payload.data(), int64_t(payload.size())));
    EXPECT_EQ(mask.PixelGet(299, 199), TBpp16(0x1234));

    ASSERT_TRUE(Entry(file, "layer1img", payload));
    ASSERT_TRUE(back.Resize(300, 200));
    ASSERT_TRUE(CDovidFileQVI::OpenTileBlock(back, payload.data(), int64_t(payload.size())));
    ExpectSame(text.Img32(), back);

    EXPECT_FALSE(Entry(file, "layer2img", payload)); // a folder has no pixels
    EXPECT_FALSE(Entry(file, "layer3img", payload)); // unchanged since the last save
    EXPECT_FALSE(Entry(file, "layer5img", payload)); // an unknown layout writes nothing

    ASSERT_TRUE(Entry(file, "layer4img", payload));
    ASSERT_TRUE(back.Resize(300, 200));
    ASSERT_TRUE(CDovidFileQVI::OpenRowBlock(back, payload.data(), int64_t(payload.size())));
    ExpectSame(paint.Img32(), back);

    // With the write-binaries switch off nothing at all is written.
    TempFile none("none");
    CPackerEncode empty;
    ASSERT_TRUE(empty.Open(none.path));
    info.Init();
    info.writeBinaries = false;
    EXPECT_TRUE(CDovidFileQVI::SaveLayerBinary(empty, 2, "layer0img", &paint, &info));
    EXPECT_TRUE(CDovidFileQVI::SaveMaskBinary(empty, 2, "layer0mask", &paint, &info));
    ASSERT_TRUE(empty.Save());
    EXPECT_EQ(GetFileSize(none.path), 0);
}

TEST(QviSaveInfo, ConstructorsAndInit)
{
    auto callback = +[](CCallbackInfo) { return true; };
    CQVISaveInfo info(false, callback);
    EXPECT_FALSE(info.tileCompression);
    EXPECT_TRUE(info.writeBinaries);
    EXPECT_EQ(info.callback, callback);
    info.Fail(CQVISaveInfo::kErrorLayerPixels);
    info.Fail(CQVISaveInfo::kErrorJoin);
    EXPECT_EQ(info.errorCode, 500); // the first failure stays
    info.Init();
    EXPECT_TRUE(info.tileCompression);
    EXPECT_EQ(info.errorCode, 0);
    EXPECT_EQ(info.callback, nullptr);
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// A 1-bit tile of alternate pixels, whose every byte is the same (0x55 or 0xAA) but which is no one value,
// reads back as its tone on both codecs, one worker or eight, beside a tile of all set bits (0xFF bytes)
// that is kept as its value; the same for a tone of every other column of bytes' worth.
TEST(QviTileBlock, AOneBitToneTileOfRepeatedBytesIsNotReadAsOneValue)
{
    CImageTile1 image;
    ASSERT_TRUE(image.Resize(3 * 128, 128));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            image.PixelSet(x, y, TBpp1(uint8_t(x % 2)));
            image.PixelSet(128 + x, y, TBpp1(1));
            image.PixelSet(256 + x, y, TBpp1(uint8_t((x + 1) % 2)));
        }
    image.Optimize();
    for (const bool zlib : {true, false})
        for (const int workers : {1, 8}) {
            SCOPED_TRACE(std::string(zlib ? "zlib " : "snappy ") + std::to_string(workers));
            const Bytes block = SaveBlock(image, zlib);
            CImageTile1 back;
            ASSERT_TRUE(back.Resize(image.width, image.height));
            int64_t decoded = 0;
            OpenBlockOn(back, block, workers, false, decoded);
            ExpectSame(image, back);
            TBpp1 value{};
            EXPECT_NE(back.GetTile(0, 0, &value), nullptr) << "the tone tile came back as one value";
            EXPECT_NE(back.GetTile(2, 0, &value), nullptr) << "the tone tile came back as one value";
            EXPECT_EQ(back.GetTile(1, 0, &value), nullptr);
            EXPECT_EQ(value, TBpp1(1));
        }
}

// A row layout that leaves rows out, as the writer leaves out the rows it finds empty: the rows it gives
// are put, and those it leaves out keep what their tile held, a new image's empty pixels or a tile's value
// set before; a tile row whose given rows are all one colour is no tile of that colour all over.
TEST(QviRowLayout, RowsLeftOutKeepWhatTheirTileHeld)
{
    CImageTile32 image;
    ASSERT_TRUE(image.Resize(300, 200));
    for (int y = 0; y < image.height; y += 2)
        for (int x = 0; x < image.width; ++x)
            image.PixelSet(x, y, TBpp32(10, 20, 30, 255));
    std::vector<int> given;
    for (int y = 0; y < image.height; y += 2)
        given.push_back(y);
    const Bytes rows = RowsOf(image, given);
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "over a tile's value" : "into a new image");
        CImageTile32 back;
        ASSERT_TRUE(back.Resize(image.width, image.height));
        const TBpp32 before = held ? TBpp32(1, 2, 3, 4) : TBpp32();
        if (held) back.SetTileColor(1, 1, before);
        std::string error;
        ASSERT_TRUE(CDovidFileQVI::OpenRowBlock(back, rows.data(), int64_t(rows.size()), &error)) << error;
        for (int y = 0; y < image.height; ++y)
            for (const int x : {0, 130, 299}) {
                const bool inHeld = held && x >= 128 && x < 256 && y >= 128;
                const TBpp32 want = y % 2 == 0 ? TBpp32(10, 20, 30, 255) : inHeld ? before : TBpp32();
                ASSERT_EQ(back.PixelGet(x, y), want) << x << "," << y;
            }
    }
}

} // namespace
} // namespace vesk
