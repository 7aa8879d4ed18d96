/*
 * Packs tile images, layers and whole documents into snapshots, changes the live data and checks
 * that unpacking brings back pixels, settings and structure. The helpers at the top read a packed
 * stream as words and compare images either by pixel or tile for tile. Three groups of tests build
 * on each other: the byte stream of one image, the snapshot of one layer with its mask, overlay
 * and copy buffer, and the snapshot of an engine with its layers and current selection. The thread
 * settings are shared by the tests, so those that change them put them back. Edit counts run
 * through the comparisons, since a restored tile must end with a higher count than the packed one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/undo/snapshot.h"
#include "tests/engine/support/paint.h"
#include "vesk/runtime/task.h"

using namespace vesk;
using vesk::test::Paint;

namespace {

// Reads the bytes as 32-bit words in the machine's own byte order. A tail shorter than a word is
// dropped: 18 bytes give 4 words. The memcpy avoids any demand on the alignment of p.
std::vector<uint32_t> Words(const uint8_t* p, int64_t n)
{
    std::vector<uint32_t> out(size_t(n / 4));
    std::memcpy(out.data(), p, out.size() * 4);
    return out;
}

template <class TPacked> std::vector<uint8_t> Bytes(const TPacked& p)
{
    return p.Bytes();
}

// The record kinds of a stream, in order.
std::vector<uint32_t> Kinds(const uint8_t* p, int64_t n, int valueBytes)
{
    // Walks the records without unpacking them, so it expects a complete stream. The first word is
    // the record count, and each record starts with four words: column, row, kind and edit count.
    std::vector<uint32_t> out;
    auto word = [&](int64_t at) {
        uint32_t w = 0;
        std::memcpy(&w, p + at, 4);
        return w;
    };
    int64_t at = 4;
    for (uint32_t i = 0, count = word(0); i < count && at < n; ++i) {
        const uint32_t kind = word(at + 8);
        out.push_back(kind);
        at += 16;
        // A uniform record carries one pixel value, padded to whole words: 2 bytes take 4, 8 bytes
        // take 8.
        if (kind == 255) at += (valueBytes + 3) / 4 * 4;
        // Kinds 0 and 2 carry a length word and then the payload, padded to whole words. A payload
        // of 5 bytes moves on by 4 + 8 = 12. Other kinds, such as 128 for a zero tile, have
        // nothing after the four words.
        if (kind == 0 || kind == 2) at += 4 + (int64_t(word(at)) + 3) / 4 * 4;
    }
    return out;
}

// The stream as the format lays it out, built tile by tile: the record count of the tiles that meet rect
// (whole tiles), then each tile's record as a pack of that tile alone writes it, in row order.
template <class T> std::vector<uint8_t> TileByTile(const CImageTile<T>& image, const NRECT* rect, bool flat)
{
    NRECT r(0, 0, image.width, image.height);
    if (rect) r = NRECT::And(&r, rect);
    // From here on r counts tiles, not pixels, and takes in partly covered tiles. For x 200 and
    // width 1200, the pixels 200 to 1399 lie in columns 1 to 10, so x becomes 1 and width 10.
    r.AlignDiv(128);
    const uint32_t n = uint32_t(r.width * r.height);
    // The count goes out lowest byte first, so 80 tiles give the bytes 80, 0, 0, 0.
    std::vector<uint8_t> out{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    for (int row = r.y; row < r.y + r.height; ++row)
        for (int col = r.x; col < r.x + r.width; ++col) {
            CImageTilePacked<T> one;
            const NRECT tile(col * 128, row * 128, 128, 128);
            // An empty result marks a failed pack. It cannot be mistaken for a stream, because
            // even a stream without records has its four count bytes.
            if (!one.Encode(image, &tile, flat)) return {};
            const std::vector<uint8_t> bytes = one.Bytes();
            // The first four bytes are the count of the one-tile pack, always 1 here. They are
            // skipped, as the total is already at the front of the result.
            out.insert(out.end(), bytes.begin() + 4, bytes.end());
        }
    return out;
}

// A restore changes every tile it writes, so each count ends past the one it was packed with: a count set
// back could equal one a save or cache took for other pixels.
inline bool CountsMovedOn(const std::vector<uint64_t>& packed, const std::vector<uint64_t>& restored)
{
    // Arrays of different length fail before any element is read. After that the test is strict:
    // packed 5 against restored 6 passes, 5 against 5 does not.
    if (packed.size() != restored.size()) return false;
    for (size_t i = 0; i < packed.size(); ++i)
        if (restored[i] <= packed[i]) return false;
    return true;
}

// Pixels, tile structure aside, and (with counts) every tile's count past the packed one.
template <class TImage>
::testing::AssertionResult SameImage(const TImage& a, const TImage& b, bool counts = true)
{
    // The order of the arguments matters when counts are compared: a is the image that was packed
    // and must not have been edited since, b is the restored one. Pixels are read through
    // PixelGet, so an absent tile with a uniform value equals a present tile filled with that
    // value.
    if (a.width != b.width || a.height != b.height) return ::testing::AssertionFailure() << "size differs";
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y)))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
    if (counts && !CountsMovedOn(a.editCounts, b.editCounts))
        return ::testing::AssertionFailure() << "edit counts not past the packed ones";
    return ::testing::AssertionSuccess();
}

// A copy of an image as it was, with its edit counts (a copy advances its own).
template <class TImage> struct Kept
{
    TImage image;
    std::vector<uint64_t> counts;
    // The counts come from source and not from the new image, whose own counts have already moved.
    explicit Kept(const TImage& source) : image(source), counts(source.editCounts) {}
};

template <class TImage>::testing::AssertionResult SameImage(const Kept<TImage>& kept, const TImage& b)
{
    if (!CountsMovedOn(kept.counts, b.editCounts))
        return ::testing::AssertionFailure() << "edit counts not past the packed ones";
    // The counts were checked above against the saved ones. The last argument is false because
    // those inside kept.image belong to the copy.
    return SameImage(kept.image, b, false);
}

// Each tile exactly, counts included: absent with its value, or present with its bytes.
template <class TImage>::testing::AssertionResult Identical(const Kept<TImage>& kept, const TImage& b)
{
    // Stricter than SameImage: counts must be equal, not higher, and an absent tile does not match
    // a present one of the same colour. This is how the tests show that a call left an image
    // alone.
    const TImage& a = kept.image;
    if (a.width != b.width || a.height != b.height || kept.counts != b.editCounts)
        return ::testing::AssertionFailure() << "size or counts differ";
    for (int i = 0; i < a.tileCount; ++i) {
        // The negations turn both pointers into booleans, so only presence is compared and not the
        // addresses. Past this line a.tiles[i] and b.tiles[i] are both null or both set, which the
        // memcmp below needs.
        if (!a.tiles[i] != !b.tiles[i]) return ::testing::AssertionFailure() << "tile " << i << " presence";
        if (!a.tiles[i] && !(a.tileColors[i] == b.tileColors[i]))
            return ::testing::AssertionFailure() << "tile " << i << " value";
        if (a.tiles[i] && std::memcmp(a.tiles[i]->PixelAddress(0, 0), b.tiles[i]->PixelAddress(0, 0),
                                      size_t(CImageTilePacked<typename TImage::TTile>::kTileBytes)) != 0)
            return ::testing::AssertionFailure() << "tile " << i << " pixels";
    }
    return ::testing::AssertionSuccess();
}

// Maps a number to a pixel of the wanted depth, so one test body can serve all depths. There is no
// general definition: a pixel type without its own specialisation does not build.
template <class P> P Value(uint32_t k);
template <> TBpp1 Value<TBpp1>(uint32_t k)
{
    // Only the lowest bit counts: odd numbers give a set pixel, even ones a clear pixel. Callers
    // that need a non-zero pixel at every depth must pass an odd number.
    return TBpp1(uint8_t(k & 1));
}
template <> TBpp8 Value<TBpp8>(uint32_t k)
{
    return TBpp8(uint8_t(k));
}
template <> TBpp16 Value<TBpp16>(uint32_t k)
{
    // Multiplying by 257 repeats a byte in both halves of the word: 5 gives 1285, which is 0x0505.
    // From 256 on the result wraps to 16 bits.
    return TBpp16(uint16_t(k * 257));
}
template <> TBpp32 Value<TBpp32>(uint32_t k)
{
    // The product wraps at 32 bits and the shift leaves 24, so the top byte stays 0xff. For k = 1
    // the word is 0xff9e3779, and for k = 0 it is 0xff000000, which is not zero.
    return TBpp32::FromWord(0xff000000u | (k * 2654435761u >> 8));
}
template <> TBpp64 Value<TBpp64>(uint32_t k)
{
    return Bpp64(Value<TBpp32>(k));
}

// Every pixel of a present tile, written directly so that the tile stays present.
template <class T, class P> void FillTile(T& tile, P v)
{
    // One-bit pixels share bytes, so they cannot be assigned through an address one by one. A row
    // of 128 pixels takes 16 bytes, and the tile is set as 128 * 16 bytes of all ones or all
    // zeros.
    if constexpr (std::is_same_v<P, TBpp1>) {
        std::memset(static_cast<void*>(tile.PixelAddress(0, 0)), uint8_t(v) ? 0xff : 0, 128 * 16);
    } else {
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                *tile.PixelAddress(x, y) = v;
    }
}

// A 300 x 200 fixture: tile (0, 0) noisy, (1, 0) flat present, (2, 0) uniform non-zero, row 1 mixed with
// a gradient over two tiles; the rest absent zero.
template <class TImage> void MakeFixture(TImage& image, uint32_t seed)
{
    using P = typename TImage::P;
    // Gives a grid of 3 x 2 tiles, with the right column and the bottom row only partly inside the
    // image. The same seed gives the same pixels, so two fixtures with different seeds differ in
    // the noisy tile.
    image.Resize(300, 200);
    std::mt19937 rng(seed);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            Paint(image, x, y, 1, 1, Value<P>(rng()));
    // The tile is allocated and then filled past the paint path, so it stays present although it
    // is flat. Together with the absent uniform tile after it, this covers both ways of storing
    // one colour. 7 and 9 are odd and so stay non-zero at one bit.
    FillTile(*image.AllocTile(1, 0), Value<P>(7));
    image.SetTileColor(2, 0, Value<P>(9));
    // Paints 32 bands, 8 pixels wide, from value 1 at x = 0 to value 32 at x = 248, over the rows
    // 140 to 179. They end at x = 255, so tile (2, 1) is never touched and stays absent and zero.
    for (int x = 0; x < 256; x += 8)
        Paint(image, x, 140, 8, 40, Value<P>(uint32_t(x / 8 + 1)));
}

// An empty fixture: it lets each typed test below run once for every image type in the list, with
// TypeParam as that type.
template <class T> class PackedTileTest : public ::testing::Test
{
};
using Depths = ::testing::Types<CImage1, CImage8, CImage16, CImage32, CImage64>;
TYPED_TEST_SUITE(PackedTileTest, Depths);

// 300 x 200 pixels need 3 columns and 2 rows. Each zero tile takes only its four words, with kind
// 128 and an edit count still at 0, so the stream is 4 + 96 = 100 bytes and fits one kilobyte
// step. Decoding must not allocate tiles for zero records.
TYPED_TEST(PackedTileTest, EmptyImageGivesSixZeroRecords)
{
    CImageTile<TypeParam> image(300, 200);
    CImageTilePacked<TypeParam> packed;
    ASSERT_TRUE(packed.Encode(image, nullptr, true));
    ASSERT_EQ(packed.Length(), 4 + 6 * 16);
    const std::vector<uint32_t> expect = {6, 0, 0,   128, 0, 1, 0,   128, 0, 2, 0,   128, 0,
                                          0, 1, 128, 0,   1, 1, 128, 0,   2, 1, 128, 0};
    EXPECT_EQ(Words(packed.Bytes().data(), packed.Length()), expect);
    EXPECT_EQ(packed.Size(), 1024u);

    CImageTile<TypeParam> target(300, 200);
    ASSERT_TRUE(packed.Decode(target));
    for (int i = 0; i < target.tileCount; ++i)
        EXPECT_EQ(target.tiles[i], nullptr);
}

TYPED_TEST(PackedTileTest, UniformTileValuePaddedPerDepth)
{
    using P = typename CImageTile<TypeParam>::P;
    CImageTile<TypeParam> image(128, 128);
    const P v = Value<P>(1);
    image.SetTileColor(0, 0, v);
    CImageTilePacked<TypeParam> packed;
    ASSERT_TRUE(packed.Encode(image, nullptr, true));
    const int valueBytes = int(sizeof(P));
    const int padded = (valueBytes + 3) / 4 * 4;
    ASSERT_EQ(packed.Length(), 4 + 16 + padded);
    // The head is one record, at column 0 and row 0, of the uniform kind, followed by the low 32
    // bits of the tile's edit count. The value starts right after it, at byte 20.
    const std::vector<uint32_t> head = {1, 0, 0, 255, uint32_t(image.editCounts[0])};
    EXPECT_EQ(Words(packed.Bytes().data(), 20), head);
    EXPECT_EQ(std::memcmp(packed.Bytes().data() + 20, &v, size_t(valueBytes)), 0);
    // The padding must be zero and not leftover memory, or equal images could give streams that
    // differ byte for byte.
    for (int i = valueBytes; i < padded; ++i)
        EXPECT_EQ(packed.Bytes()[20 + i], 0) << i;
}

TYPED_TEST(PackedTileTest, RoundTripRestoresPixelsAndCounts)
{
    for (const int mode : {kPackedStoreSnappy, kPackedStoreRaw}) {
        for (const bool flat : {true, false}) {
            CImageTile<TypeParam> image;
            MakeFixture(image, 11);
            CImageTilePacked<TypeParam> packed(mode);
            ASSERT_TRUE(packed.Encode(image, nullptr, flat));
            // The flat present tile is a uniform record only with flat detection.
            const std::vector<uint32_t> kinds =
                Kinds(packed.Bytes().data(), packed.Length(), int(sizeof(typename CImageTile<TypeParam>::P)));
            // The store mode doubles as the record kind of a tile kept with its pixels. Records
            // run in row order, so index 1 is the flat tile (1, 0) and index 5 the untouched tile
            // (2, 1).
            const uint32_t present = uint32_t(mode);
            ASSERT_EQ(kinds.size(), 6u);
            EXPECT_EQ(kinds[0], present);
            EXPECT_EQ(kinds[1], flat ? 255u : present);
            EXPECT_EQ(kinds[2], 255u);
            EXPECT_EQ(kinds[5], 128u);

            CImageTile<TypeParam> target;
            MakeFixture(target, 99);
            // Covers the whole target, so each tile has something to undo. Tile (2, 1) in
            // particular must go back to zero, which a decoder that skipped zero records would
            // miss.
            Paint(target, 0, 0, 300, 200, Value<typename CImageTile<TypeParam>::P>(3));
            ASSERT_TRUE(packed.Decode(target));
            EXPECT_TRUE(SameImage(image, target)) << mode << flat;
            // Decoding again gives the same: the snapshot is not used up.
            ASSERT_TRUE(packed.Decode(target));
            // The counts are again held against those of the packed image, not against the first
            // decode.
            EXPECT_TRUE(SameImage(image, target));
        }
    }
}

TYPED_TEST(PackedTileTest, RectangleOutsideGivesNoRecords)
{
    CImageTile<TypeParam> image;
    MakeFixture(image, 1);
    const NRECT outside(400, 300, 50, 50);
    CImageTilePacked<TypeParam> packed;
    // Packing nothing is a success. The stream is just a zero count, and decoding it returns true
    // while leaving pixels, tile presence and counts as they were.
    ASSERT_TRUE(packed.Encode(image, &outside, true));
    EXPECT_EQ(Words(packed.Bytes().data(), packed.Length()), std::vector<uint32_t>{0});
    const Kept<CImageTile<TypeParam>> before(image);
    EXPECT_TRUE(packed.Decode(image));
    EXPECT_TRUE(Identical(before, image));

    // A rectangle inside one tile takes that whole tile.
    const NRECT inside(130, 10, 5, 5);
    // The pixels 130 to 134 lie in column 1, which spans 128 to 255, so word 1 of the stream, the
    // column of the first record, is 1. Encoding again replaces the earlier, empty snapshot.
    ASSERT_TRUE(packed.Encode(image, &inside, true));
    EXPECT_EQ(packed.Count(), 1u);
    EXPECT_EQ(Words(packed.Bytes().data(), 12)[1], 1u);
}

// Decode has to check the whole stream before it writes a tile, since a refusal must leave the
// target exactly as it was. The truncation loop tries every length below 64 and then steps by 61;
// as 61 leaves 1 when divided by 4, the cuts fall on all positions within a word.
TYPED_TEST(PackedTileTest, DamagedStreamsAreRefusedWithImageUntouched)
{
    CImageTile<TypeParam> image;
    MakeFixture(image, 5);
    CImageTilePacked<TypeParam> packed;
    ASSERT_TRUE(packed.Encode(image, nullptr, true));
    const std::vector<uint8_t> good = Bytes(packed);

    CImageTile<TypeParam> target;
    MakeFixture(target, 6);
    const Kept<CImageTile<TypeParam>> before(target);

    auto refused = [&](const std::vector<uint8_t>& bytes, int w, int h) {
        CImageTilePacked<TypeParam> bad;
        // Assign takes damaged bytes without complaint, together with the image size they claim to
        // belong to. The refusal is expected from Decode.
        EXPECT_TRUE(bad.Assign(bytes.data(), int64_t(bytes.size()), w, h));
        const bool decoded = bad.Decode(target);
        return !decoded && Identical(before, target);
    };
    // Every truncation, down to an empty stream.
    for (size_t n = 0; n < good.size(); n += (n < 64 ? 1 : 61))
        EXPECT_TRUE(refused(std::vector<uint8_t>(good.begin(), good.begin() + long(n)), 300, 200)) << n;
    // Trailing bytes, a size mismatch, and damaged words.
    std::vector<uint8_t> longer = good;
    // One extra zero word keeps the stream a multiple of four bytes, so it is refused because the
    // records must end exactly where the stream ends.
    longer.insert(longer.end(), 4, 0);
    EXPECT_TRUE(refused(longer, 300, 200));
    // 301 pixels still give 3 columns, so the tile grid is the same. The refusal has to come from
    // comparing the sizes in pixels.
    EXPECT_TRUE(refused(good, 301, 200));
    struct Damage
    {
        size_t offset;
        uint32_t value;
    };
    // The offsets follow the first record: count at 0, column at 4, row at 8, kind at 12, edit
    // count at 16, payload length at 20. Tile (0, 0) is the noisy one, so its record does have a
    // length word. Column 3 and row 2 are the first values past the 3 x 2 grid.
    const Damage damages[] = {
        {0, 7},           // count above the records
        {0, 0x7fffffff},  // count far beyond the stream
        {4, 3},           // column outside the grid
        {8, 2},           // row outside the grid
        {12, 77},         // unknown kind
        {20, 0x10000000}, // payload length beyond the stream
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + d.offset, &d.value, 4);
        EXPECT_TRUE(refused(bytes, 300, 200)) << d.offset;
    }
    // The untouched stream still decodes.
    EXPECT_TRUE(packed.Decode(target));
    EXPECT_TRUE(SameImage(image, target));
}

TYPED_TEST(PackedTileTest, GrowthFailureReportsFalse)
{
    CImageTile<TypeParam> image;
    MakeFixture(image, 2);
    CImageTilePacked<TypeParam> packed;
    CBitBuffer work(1024, false);
    // Sets the failure flag by hand, so the failure path runs without exhausting memory. A failed
    // Encode leaves the snapshot invalid, and an invalid snapshot refuses to decode.
    work.failed = true;
    EXPECT_FALSE(packed.Encode(image, nullptr, true, work));
    EXPECT_FALSE(packed.Valid());
    CImageTile<TypeParam> target(300, 200);
    EXPECT_FALSE(packed.Decode(target));

    // A healthy work stream is reused across images.
    CBitBuffer reuse(1 << 20, true);
    ASSERT_TRUE(packed.Encode(image, nullptr, true, reuse));
    CImageTilePacked<TypeParam> again;
    // The work stream still carries the first run when this one starts. Equal bytes show that
    // nothing from it leaks into the next result.
    ASSERT_TRUE(again.Encode(image, nullptr, true, reuse));
    EXPECT_EQ(Bytes(packed), Bytes(again));
}

// Large images are packed by tile rows, on one thread or on the workers; either way the stream is the one
// the format lays out tile by tile.
TYPED_TEST(PackedTileTest, ImagesPackedOnTheWorkersWriteTheSingleThreadStream)
{
    using TImage = CImageTile<TypeParam>;
    using P = typename TImage::P;
    // 12 x 10 tiles, each one of: painted blocks, flat present, uniform, absent zero.
    TImage image(12 * 128, 10 * 128);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 12; ++c) {
            // A step to the next column or row changes the kind, so records of different lengths
            // sit side by side. Row 0 runs 0, 3, 2, 1 and repeats. Kind 3 has no branch below and
            // leaves the tile absent and zero.
            const int kind = (c * 7 + r * 3) % 4;
            if (kind == 0) {
                for (int y = 0; y < 128; y += 16)
                    for (int x = 0; x < 128; x += 16)
                        Paint(image, c * 128 + x, r * 128 + y, 16, 16, Value<P>(uint32_t(x * 3 + y + c + r)));
            } else if (kind == 1) {
                FillTile(*image.AllocTile(c, r), Value<P>(uint32_t(c + 1)));
            } else if (kind == 2) {
                image.SetTileColor(c, r, Value<P>(uint32_t(r + 2)));
            }
        }
    const bool multi = NMultiThread();
    const int threads = NMaxThread();
    // Cuts through tiles on all sides. It covers columns 1 to 10 and rows 1 to 8, so 80 of the 120
    // tiles are packed, each of them whole.
    const NRECT part(200, 150, 1200, 1000);
    // The cast gives both list entries the type const NRECT*. With a bare nullptr the type of the
    // list could not be deduced.
    for (const NRECT* rect : {static_cast<const NRECT*>(nullptr), &part})
        for (const bool flat : {true, false}) {
            CImageTilePacked<TypeParam> serial, parallel;
            NSetMultiThread(false);
            ASSERT_TRUE(serial.Encode(image, rect, flat));
            NSetMultiThread(true);
            NSetMaxThread(8);
            ASSERT_TRUE(parallel.Encode(image, rect, flat));
            EXPECT_EQ(Bytes(serial), Bytes(parallel)) << (rect != nullptr) << flat;
            EXPECT_EQ(Bytes(serial), TileByTile(image, rect, flat)) << (rect != nullptr) << flat;
            // The parts hold what the stream needs, within the kilobyte steps of a stream written whole.
            EXPECT_GE(parallel.Size(), uint64_t(parallel.Length()));
            EXPECT_LE(parallel.Size(), serial.Size() + 1024);
            TImage target(image.width, image.height);
            ASSERT_TRUE(parallel.Decode(target));
            // With a rectangle, the tiles outside it are not in the stream and stay empty in the
            // new target, so only the full pack can be compared with the source.
            if (!rect) {
                EXPECT_TRUE(SameImage(image, target));
            }
        }
    NSetMultiThread(multi);
    NSetMaxThread(threads);
}

TEST(PackedTile, CapacityGrowsInKilobyteSteps)
{
    // Written lengths of 100 and exactly 1024 bytes: one step, and two for the exact multiple.
    CImageTilePacked8 packed;
    std::vector<uint8_t> bytes(1024, 0);
    ASSERT_TRUE(packed.Assign(bytes.data(), 100, 1, 1));
    EXPECT_EQ(packed.Size(), 1024u);
    // Both sizes fit (n / 1024 + 1) * 1024: 100 gives 1024, and 1024 gives 2048. The zero bytes do
    // not matter here, as nothing is decoded.
    ASSERT_TRUE(packed.Assign(bytes.data(), 1024, 1, 1));
    EXPECT_EQ(packed.Size(), 2048u);
}

// ---------------------------------------------------------------------------------------------------------

class LayerSnapshotTest : public ::testing::Test
{
protected:
    // Must stay declared before the engine, because members are built in the order of their
    // declaration and the engine is constructed from it.
    CDovidEngineParam param;
    CDovidEngine e{param};

    void SetUp() override { e.Initialize(300, 200); }

    CDovidLayer* Make(TLayerType type)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(type, e.Width(), e.Height(), &e);
        return l;
    }
};

// Calls f with the image that holds the layer's pixels, whatever its depth. The switch is on a
// runtime value, so f is compiled for all five image types and has to be a generic lambda. Text
// and pen layers fall to the default and use the 32-bit image.
template <class F> void ForOwnImage(CDovidLayer* l, F f)
{
    switch (l->Type()) {
    case kLayer1Bpp:
        f(l->Img1());
        break;
    case kLayer8Bpp:
        f(l->Img8());
        break;
    case kLayer16Bpp:
        f(l->Img16());
        break;
    case kLayer64Bpp:
        f(l->Img64());
        break;
    default:
        f(l->Img32());
        break;
    }
}

TEST_F(LayerSnapshotTest, WholeLayerRoundTripEveryPixelKind)
{
    for (const TLayerType type :
         {kLayer1Bpp, kLayer8Bpp, kLayer16Bpp, kLayer32Bpp, kLayer64Bpp, kLayerText, kLayerPen}) {
        CDovidLayer* l = Make(type);
        l->SetName(L"kept");
        ForOwnImage(l, [](auto& img) { MakeFixture(img, 3); });
        CDovidLayerPacked packed;
        ASSERT_TRUE(packed.Encode(l, &e));
        EXPECT_GT(packed.Size(), 0u);

        // A copy of the image as it was, then the layer is changed.
        bool same = false;
        ForOwnImage(l, [&](auto& img) {
            using TImage = std::remove_reference_t<decltype(img)>;
            const Kept<TImage> before(img);
            Paint(img, 0, 0, 300, 200, typename TImage::P{});
            l->SetName(L"changed");
            // The restore runs inside the lambda because the type of the copy is known only there.
            // A failed ASSERT leaves just the lambda, but same is then still false and the check
            // after it fails too. The reference img is read again after Decode, so the restore has
            // to fill the layer's existing image.
            ASSERT_TRUE(packed.Decode(l, &e));
            same = SameImage(before, img);
        });
        EXPECT_TRUE(same) << type;
        EXPECT_EQ(l->Name(), L"kept") << type;
        EXPECT_EQ(l->Type(), type);
    }
}

TEST_F(LayerSnapshotTest, MaskRestoredWithItsSettingsOrRemoved)
{
    CDovidLayer* l = Make(kLayer32Bpp);
    CDovidLayerMask* m = l->CreateMask(300, 200);
    ASSERT_NE(m, nullptr);
    Paint(m->img, 10, 10, 50, 50, TBpp16(uint16_t(40000)));
    m->SetOffset(128, -128);
    m->Enabled = false;
    l->SetOp(CDovidLayerProp::kOpLayer);
    const Kept<CImageTile16> maskBefore(m->img);

    CDovidLayerPacked withMask;
    ASSERT_TRUE(withMask.Encode(l, &e));
    l->RemoveMask();
    // The mask is gone at this point, so Decode has to create one and then fill in pixels, offset
    // and the disabled state. The pointer m belongs to the removed mask, so the checks fetch the
    // mask again from the layer. Even a newly created mask must end with counts past the packed
    // ones.
    ASSERT_TRUE(withMask.Decode(l, &e));
    ASSERT_TRUE(l->HasMask());
    EXPECT_TRUE(SameImage(maskBefore, l->Mask()->img));
    EXPECT_EQ(l->Mask()->OfsX(), 128);
    EXPECT_EQ(l->Mask()->OfsY(), -128);
    EXPECT_FALSE(l->Mask()->Enabled);
    EXPECT_EQ(l->Op(), CDovidLayerProp::kOpLayer);

    CDovidLayer* bare = Make(kLayer32Bpp);
    CDovidLayerPacked without;
    ASSERT_TRUE(without.Encode(bare, &e));
    bare->CreateMask(300, 200);
    // Having no mask is part of the snapshot as well: a mask added after the pack is removed by
    // the restore, not kept.
    ASSERT_TRUE(without.Decode(bare, &e));
    EXPECT_FALSE(bare->HasMask());
}

TEST_F(LayerSnapshotTest, OverlayRestoredOrClearedAndCounted)
{
    CDovidLayer* l = Make(kLayer32Bpp);
    CDovidLayerOverlayProp frame;
    frame.SetFrameRect(10, 10, 100, 80, 3);
    l->Overlay().AddFrame(frame, true, true);
    ASSERT_TRUE(l->Overlay().Exists());

    CDovidLayerPacked packed;
    ASSERT_TRUE(packed.Encode(l, &e));
    ASSERT_NE(packed.OverlayCopy(), nullptr);
    l->Overlay().Clear();
    ASSERT_TRUE(packed.Decode(l, &e));
    EXPECT_EQ(l->Overlay().Count(), 1);

    // The rectangle form keeps the overlay, counts it and puts it back.
    CDovidLayerPacked rect;
    ASSERT_TRUE(rect.EncodeRect(l, &e, NRECT(0, 0, 50, 50), false));
    CDovidLayerPacked bareRect;
    CDovidLayer* other = Make(kLayer32Bpp);
    ASSERT_TRUE(bareRect.EncodeRect(other, &e, NRECT(0, 0, 50, 50), false));
    // Both layers have an empty image and the same rectangle, so what the first snapshot needs
    // beyond the second is its overlay.
    EXPECT_GE(rect.Size(), bareRect.Size() + l->Overlay().Size());
    l->Overlay().Clear();
    ASSERT_TRUE(rect.DecodeRect(l, &e));
    EXPECT_EQ(l->Overlay().Count(), 1);

    CDovidLayer* plain = Make(kLayer32Bpp);
    CDovidLayerPacked none;
    ASSERT_TRUE(none.Encode(plain, &e));
    plain->Overlay().AddFrame(frame, true, true);
    // The snapshot was taken without an overlay, so the restore clears the frame added since.
    ASSERT_TRUE(none.Decode(plain, &e));
    EXPECT_FALSE(plain->Overlay().Exists());
}

TEST_F(LayerSnapshotTest, RectangleSnapshotWithCopyBuffer)
{
    for (const TLayerType type : {kLayer8Bpp, kLayer16Bpp, kLayer32Bpp, kLayerPen, kLayer64Bpp}) {
        CDovidLayer* l = Make(type);
        ForOwnImage(l, [](auto& img) { MakeFixture(img, 8); });
        // The copy buffer holds one flat tile, which it keeps in full.
        const NRECT rect(130, 10, 20, 20);
        // Fills tile (1, 0) of the copy buffer that matches the layer type. It allocates a tile,
        // so the buffer must have been resized before the first call. The value 5 is packed, and 6
        // later stands for a change that has to be undone.
        auto paintCopy = [&](uint32_t k) {
            switch (type) {
            case kLayer8Bpp:
                FillTile(*l->copy8.AllocTile(1, 0), Value<TBpp8>(k));
                break;
            case kLayer16Bpp:
                FillTile(*l->copy16.AllocTile(1, 0), Value<TBpp16>(k));
                break;
            case kLayer64Bpp:
                FillTile(*l->copy64.AllocTile(1, 0), Value<TBpp64>(k));
                break;
            default:
                FillTile(*l->copy32.AllocTile(1, 0), Value<TBpp32>(k));
                break;
            }
        };
        if (type == kLayer8Bpp) l->copy8.Resize(300, 200);
        if (type == kLayer16Bpp) l->copy16.Resize(300, 200);
        if (type == kLayer64Bpp) l->copy64.Resize(300, 200);
        if (type == kLayer32Bpp || type == kLayerPen) l->copy32.Resize(300, 200);
        paintCopy(5);

        CDovidLayerPacked packed;
        ASSERT_TRUE(packed.EncodeRect(l, &e, rect, true));
        const bool hasCopy = packed.Copy8() || packed.Copy16() || packed.Copy32() || packed.Copy64();
        EXPECT_TRUE(hasCopy) << type;
        if (packed.Copy32()) {
            EXPECT_EQ(packed.Copy32()->Count(), 1u);
            // Word 3 is the kind of the first record. Kind 2 means the tile was kept with its
            // pixels although it has a single colour.
            EXPECT_EQ(Words(packed.Copy32()->Bytes().data(), 16)[3], 2u); // not a uniform record
        }

        bool same = false;
        ForOwnImage(l, [&](auto& img) {
            using TImage = std::remove_reference_t<decltype(img)>;
            const Kept<TImage> before(img);
            // Changes exactly tile (1, 0), the one the 20 x 20 rectangle falls in. The restore
            // puts back all 128 x 128 pixels and not just those inside the rectangle, so the full
            // image can be compared afterwards.
            Paint(img, 128, 0, 128, 128, Value<typename TImage::P>(200));
            paintCopy(6);
            ASSERT_TRUE(packed.DecodeRect(l, &e));
            // Only the kept tiles are written back: their counts move on, the others stay.
            bool forward = true, moved = false;
            // No count may fall below its value at the time of the pack, and at least one must
            // have risen. CountsMovedOn would be too strict here, as it wants every tile to have
            // advanced.
            for (size_t i = 0; i < img.editCounts.size(); ++i) {
                forward = forward && img.editCounts[i] >= before.counts[i];
                moved = moved || img.editCounts[i] > before.counts[i];
            }
            same = forward && moved && SameImage(before.image, img, false);
        });
        EXPECT_TRUE(same) << type;
        switch (type) {
        case kLayer8Bpp:
            EXPECT_EQ(l->copy8.PixelGet(140, 20), Value<TBpp8>(5));
            break;
        case kLayer16Bpp:
            EXPECT_EQ(l->copy16.PixelGet(140, 20), Value<TBpp16>(5));
            break;
        case kLayer64Bpp:
            EXPECT_TRUE(l->copy64.PixelGet(140, 20) == Value<TBpp64>(5));
            break;
        default:
            EXPECT_TRUE(l->copy32.PixelGet(140, 20) == Value<TBpp32>(5));
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------

class EngineSnapshotTest : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};

    void SetUp() override
    {
        // The first layer comes from Initialize and six more follow, so the document has seven and
        // index 2 is the 16-bit one that the indexed test relies on.
        e.Initialize(300, 200, kLayer32Bpp);
        const TLayerType kinds[] = {kLayer8Bpp, kLayer16Bpp, kLayer64Bpp, kLayer1Bpp, kLayer32Bpp, kLayerPen};
        for (const TLayerType k : kinds) {
            CDovidLayer* l = e.LayerTable().Add();
            l->Initialize(k, e.Width(), e.Height(), &e);
        }
        // Each layer gets its own seed, so layers restored in the wrong order would show up as
        // different pixels.
        for (int i = 0; i < e.LayerCount(); ++i)
            ForOwnImage(e.LayerAt(i), [i](auto& img) { MakeFixture(img, uint32_t(100 + i)); });
        Paint(e.CurrentSelect()->img, 20, 20, 150, 90, TBpp8(255));
        e.CurrentSelect()->type = CDovidSelect::TypeFree;
    }

    // Read while the fixture is built, which is before SetUp and the test body. TearDown puts the
    // values back even when a failed ASSERT ends the test early.
    const int32_t savedMax = g_maxThread.load();
    const bool savedMulti = NMultiThread();
    void TearDown() override
    {
        NSetMultiThread(savedMulti);
        NSetMaxThread(savedMax);
    }
};

// Record is handed over as a plain function and has no object to write to, hence the globals. They
// have no lock, which fits the rule tested below that progress is reported on the calling thread
// alone.
std::vector<int> g_steps;
std::vector<std::thread::id> g_stepThreads;
bool Record(CCallbackInfo info)
{
    g_steps.push_back(info.step);
    g_stepThreads.push_back(std::this_thread::get_id());
    return false; // a refusal does not stop a snapshot
}

std::vector<std::vector<uint8_t>> Streams(const CDovidEnginePacked& p)
{
    // Puts the image streams of all layers in a fixed order, by layer and then by depth, so two
    // snapshots can be compared with one equality check.
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < p.Count(); ++i) {
        const CDovidLayerPacked* s = p.LayerSnapshot(i);
        if (s->Image1()) out.push_back(Bytes(*s->Image1()));
        if (s->Image8()) out.push_back(Bytes(*s->Image8()));
        if (s->Image16()) out.push_back(Bytes(*s->Image16()));
        if (s->Image32()) out.push_back(Bytes(*s->Image32()));
        if (s->Image64()) out.push_back(Bytes(*s->Image64()));
    }
    return out;
}

TEST_F(EngineSnapshotTest, ParallelEqualsSerialFromAWorkerThread)
{
    CDovidEnginePacked serial, parallel;
    NSetMultiThread(false);
    ASSERT_TRUE(serial.Encode(&e, nullptr));
    NSetMultiThread(true);
    NSetMaxThread(8);
    // From a thread that is not the UI thread and runs no event loop.
    bool encoded = false;
    std::thread::id worker;
    // The join comes before encoded, worker and the recorded steps are read, so the plain
    // variables need no further synchronisation.
    std::thread([&] {
        worker = std::this_thread::get_id();
        g_steps.clear();
        g_stepThreads.clear();
        encoded = parallel.Encode(&e, &Record);
    }).join();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(Streams(serial), Streams(parallel));
    EXPECT_EQ(serial.ActiveSelected(), parallel.ActiveSelected());
    EXPECT_EQ(parallel.Count(), e.LayerCount());

    // Progress: steps 0 .. n - 1 in order, all on the calling thread.
    std::vector<int> expect;
    for (int i = 0; i < e.LayerCount(); ++i)
        expect.push_back(i);
    EXPECT_LE(g_steps.size(), expect.size());
    // Steps may be left out but must rise: 0, 2, 5 passes, while a repeated or earlier step fails.
    // The size check above limits them to one call per layer.
    for (size_t k = 1; k < g_steps.size(); ++k)
        EXPECT_LT(g_steps[k - 1], g_steps[k]);
    for (const std::thread::id id : g_stepThreads)
        EXPECT_EQ(id, worker);

    // Both restore the same document.
    CDovidEngineParam p2;
    CDovidEngine a{p2}, b{p2};
    // Both targets start at 10 x 10, so size, layers and selection must all come from the
    // snapshot.
    a.Initialize(10, 10);
    b.Initialize(10, 10);
    NSetMultiThread(false);
    ASSERT_TRUE(serial.Decode(&a, nullptr));
    NSetMultiThread(true);
    bool decoded = false;
    std::thread([&] { decoded = parallel.Decode(&b, &Record); }).join();
    ASSERT_TRUE(decoded);
    ASSERT_EQ(a.LayerCount(), e.LayerCount());
    ASSERT_EQ(b.LayerCount(), e.LayerCount());
    EXPECT_EQ(b.Width(), 300);
    for (int i = 0; i < e.LayerCount(); ++i) {
        ASSERT_EQ(b.LayerAt(i)->Type(), e.LayerAt(i)->Type());
        ForOwnImage(e.LayerAt(i), [&](auto& img) {
            using TImage = std::remove_reference_t<decltype(img)>;
            // Fetches from another layer the image of the same type as img, which SameImage needs
            // for its two arguments. The branches have to be if constexpr, since the others would
            // return a reference of the wrong type and not compile.
            auto pick = [](CDovidLayer* l) -> TImage& {
                if constexpr (std::is_same_v<TImage, CImageTile1>)
                    return l->Img1();
                else if constexpr (std::is_same_v<TImage, CImageTile8>)
                    return l->Img8();
                else if constexpr (std::is_same_v<TImage, CImageTile16>)
                    return l->Img16();
                else if constexpr (std::is_same_v<TImage, CImageTile64>)
                    return l->Img64();
                else
                    return l->Img32();
            };
            // The source document has not been edited since it was packed, so its live edit counts
            // still are the packed ones and can be compared directly.
            EXPECT_TRUE(SameImage(img, pick(a.LayerAt(i)))) << i;
            EXPECT_TRUE(SameImage(img, pick(b.LayerAt(i)))) << i;
        });
    }
    EXPECT_TRUE(SameImage(e.CurrentSelect()->img, b.CurrentSelect()->img, false));
    EXPECT_EQ(b.ActiveIndex(), e.ActiveIndex());
    EXPECT_EQ(b.CurrentSelect()->type, CDovidSelect::TypeFree);
    EXPECT_GT(parallel.Size(), 0u);
}

TEST_F(EngineSnapshotTest, ReencodingReplacesTheWholePreviousSnapshot)
{
    // The previous layers are freed by the parallel tasks while the new ones are packed: a snapshot that
    // held more layers ends with exactly the new document's, the same as a fresh one.
    NSetMultiThread(true);
    NSetMaxThread(8);
    CDovidEnginePacked reused, fresh;
    ASSERT_TRUE(reused.Encode(&e, nullptr));
    const int before = reused.Count();
    CDovidEngineParam p2;
    CDovidEngine small{p2};
    small.Initialize(200, 100, kLayer32Bpp);
    ForOwnImage(small.LayerAt(0), [](auto& img) { MakeFixture(img, 7); });
    // Seven layers shrink to one. Both the streams and the size must match those of a fresh
    // snapshot, so no layer and no memory of the larger document may still be counted.
    ASSERT_TRUE(reused.Encode(&small, nullptr));
    ASSERT_TRUE(fresh.Encode(&small, nullptr));
    EXPECT_GT(before, reused.Count());
    EXPECT_EQ(reused.Count(), 1);
    EXPECT_EQ(Streams(reused), Streams(fresh));
    EXPECT_EQ(reused.Size(), fresh.Size());
    // And back to the larger document.
    ASSERT_TRUE(reused.Encode(&e, nullptr));
    EXPECT_EQ(reused.Count(), before);
}

TEST_F(EngineSnapshotTest, ARestoreKeepsTheOtherSelectionsAndWhichOneIsCurrent)
{
    // The snapshot holds the current selection; the document's other selections must come through a
    // restore with their size and pixels (they came back empty and 0 x 0), and the current one stays current.
    e.AddSelect(e.Width(), e.Height());
    ASSERT_EQ(e.SelectCount(), 2);
    CDovidSelect* other = e.SelectAt(0);
    CDovidSelect* current = e.SelectAt(1);
    ASSERT_EQ(e.CurrentSelect(), current);
    Paint(other->img, 10, 10, 40, 30, TBpp8(200));
    Paint(current->img, 100, 50, 60, 60, TBpp8(255));
    current->type = CDovidSelect::TypeFree;
    CImageTile8 otherBefore, currentBefore;
    // These copies are for comparing pixels only, so the checks at the end pass false and leave
    // the edit counts out.
    otherBefore.Copy(other->img);
    currentBefore.Copy(current->img);

    CDovidEnginePacked packed;
    ASSERT_TRUE(packed.Encode(&e, nullptr));
    // Only the current selection is wiped. The other one is not in the snapshot, so its pixels
    // must survive the restore in the document itself.
    Paint(current->img, 0, 0, 300, 200, TBpp8(0));
    ASSERT_TRUE(packed.Decode(&e, nullptr));

    ASSERT_EQ(e.SelectCount(), 2);
    // The selections are looked up again by index after the restore, so the test does not depend
    // on the old pointers staying valid.
    EXPECT_EQ(e.CurrentSelect(), e.SelectAt(1));
    EXPECT_TRUE(SameImage(otherBefore, e.SelectAt(0)->img, false));
    EXPECT_TRUE(SameImage(currentBefore, e.SelectAt(1)->img, false));
    EXPECT_EQ(e.SelectAt(1)->type, CDovidSelect::TypeFree);
}

TEST_F(EngineSnapshotTest, IndexedSnapshotsAndTheirRestores)
{
    const std::vector<int> indices = {2, 0};
    CDovidEnginePacked packed;
    ASSERT_TRUE(packed.EncodeIndexed(&e, indices, false));
    EXPECT_EQ(packed.Count(), 2);
    EXPECT_EQ(packed.SelectRecord(), nullptr);
    // Without the selection the whole-document restore has nothing to work from.
    CDovidEngineParam p2;
    CDovidEngine other{p2};
    other.Initialize(10, 10);
    // The refusal must come before the target is touched, which is why its width is still 10
    // afterwards.
    EXPECT_FALSE(packed.Decode(&other, nullptr));
    EXPECT_EQ(other.Width(), 10);

    const Kept<CImageTile16> before(e.LayerAt(2)->Img16());
    Paint(e.LayerAt(2)->Img16(), 0, 0, 300, 200, TBpp16(uint16_t(1)));
    // Takes the same index list as the pack, since the snapshots follow the order of that list:
    // the first goes to layer 2 and the second to layer 0.
    ASSERT_TRUE(packed.DecodeIndexed(&e, indices));
    EXPECT_TRUE(SameImage(before, e.LayerAt(2)->Img16()));

    // The rectangle form restores only the tiles it kept.
    CDovidEnginePacked rect;
    // The layer has just been restored, so this packs the same pixels that before holds. The
    // rectangle falls in tile (0, 0) only. That is why pixel (5, 5) comes back, while (200, 150)
    // in tile (1, 1) keeps the painted value 1.
    ASSERT_TRUE(rect.EncodeIndexedRect(&e, {2}, NRECT(0, 0, 10, 10), false));
    Paint(e.LayerAt(2)->Img16(), 0, 0, 300, 200, TBpp16(uint16_t(1)));
    ASSERT_TRUE(rect.DecodeIndexedRect(&e, {2}, true));
    EXPECT_TRUE(before.image.PixelGet(5, 5) == e.LayerAt(2)->Img16().PixelGet(5, 5));
    EXPECT_EQ(e.LayerAt(2)->Img16().PixelGet(200, 150), TBpp16(uint16_t(1)));
}

} // namespace
