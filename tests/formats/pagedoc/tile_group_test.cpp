#include "formats/pagedoc/tile_group.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <zstd.h>

#include "formats/pagestore/page_store.h"
#include "tests/engine/support/tile_beyond.h"
#include "tests/formats/pagestore/stream_fixture.h"

using namespace vesk;
using namespace pagestore_test;

namespace {

uint32_t U32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void PutU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

template <class T> uint8_t* Raw(T* tile)
{
    return reinterpret_cast<uint8_t*>(const_cast<T*>(tile)->PixelAddress(0, 0));
}

template <class T> constexpr size_t kRaw = size_t(CImageTile<T>::kRunBytes) * 128;

template <class P> bool Same(const P& a, const P& b)
{
    return std::memcmp(&a, &b, sizeof(P)) == 0;
}

template <class TI> bool SameImage(const TI& a, const TI& b)
{
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!Same(a.PixelGet(x, y), b.PixelGet(x, y))) return false;
    return true;
}

// Encodes one group into a fresh stream and returns the group data (the stream after its method byte).
struct TEncoded
{
    bool ok = false;
    Bytes data;
    uint64_t bytes = 0;
};

TEncoded Encode(const CImageTileX& image, const pxvimpl::TGInfo& info, CTileSaveMarks* marks = nullptr)
{
    StoreDir dir;
    auto store = dir.OpenWrite();
    const int64_t vidx = store->TakeFreeVidx();
    auto writer = pagestream::NewStreamWriter(store.get(), vidx);
    const uint8_t method = pxvpack::kMethodRaw;
    writer->Write(&method, 1);
    std::mutex lock;
    pxvpack::ZstdEncoder encoder;
    scoped_allocator::SegmentPool segments;
    std::atomic<uint64_t> written{0};
    Future<bool> f = EncodeTileGroup(image, info, writer, lock, encoder, segments, written, marks);
    FutureBlocker::Wait(f);
    TEncoded out;
    out.ok = f.Result().Value();
    writer->Close();
    pagestore::ReadOnlyPageStoreAdapter view(store.get());
    Bytes all = ReadStream(view, vidx);
    EXPECT_FALSE(all.empty());
    if (!all.empty()) {
        EXPECT_EQ(all[0], pxvpack::kMethodRaw);
        out.data.assign(all.begin() + 1, all.end());
    }
    out.bytes = written.load();
    return out;
}

struct TDecoded
{
    bool ok = false;
    std::vector<int> tenths;
};

TDecoded Decode(const CImageTileX& image, const Bytes& data, int64_t size, CTileSaveMarks* marks = nullptr,
                std::vector<bool>* claimed = nullptr)
{
    pxvpack::ZstdDecoder decoder;
    TDecoded out;
    auto tenths = std::make_shared<std::vector<int>>();
    Future<bool> f = DecodeTileGroup(
        image, data.data(), size, decoder, [tenths](int n) { tenths->push_back(n); }, marks, {}, claimed);
    FutureBlocker::Wait(f);
    out.ok = f.Result().Value();
    out.tenths = *tenths;
    return out;
}

TDecoded Decode(const CImageTileX& image, const Bytes& data)
{
    return Decode(image, data, int64_t(data.size()));
}

int Sum(const std::vector<int>& v)
{
    int s = 0;
    for (int n : v)
        s += n;
    return s;
}

// Offsets of the entries of well-formed group data.
std::vector<size_t> EntryOffsets(const Bytes& data)
{
    std::vector<size_t> at;
    size_t pos = 4;
    for (uint32_t i = 0; i < U32(data, 0); ++i) {
        at.push_back(pos);
        pos += 16 + ((size_t(U32(data, pos + 12)) + 3) & ~size_t(3));
    }
    return at;
}

// A 5 x 4-tile image (partial edge tiles) with a patterned tile at (0, 0), a flat present tile at (2, 1), a
// uniform non-zero tile at (4, 3) and a patterned tile at (3, 2); every other tile is uniform zero.
template <class TI> void MakeSample(TI& image)
{
    using T = typename TI::TTile;
    using P = typename TI::P;
    ASSERT_TRUE(image.Resize(128 * 4 + 70, 128 * 3 + 5));
    const Bytes a = Pattern(kRaw<T>, 1), b = Pattern(kRaw<T>, 2);
    std::memcpy(Raw(image.AllocTile(0, 0)), a.data(), a.size());
    std::memcpy(Raw(image.AllocTile(3, 2)), b.data(), b.size());
    P value{};
    std::memset(static_cast<void*>(&value), 1, sizeof(P));
    image.AllocTile(2, 1)->Fill(value);
    image.SetTileColor(4, 3, value);
}

template <class TI> void RoundTripKind()
{
    TI source;
    MakeSample(source);
    // Canonical first: the reader collapses flat tiles and clears the colour of transparent pixels.
    TI canonical(source);
    canonical.Optimize();
    const CImageTileX x(&source);
    const pxvimpl::TGInfo info = x.GetSingleTGInfo();
    EXPECT_EQ(info.width, 5u);
    EXPECT_EQ(info.height, 4u);
    ASSERT_EQ(info.numTile, 4);

    CTileSaveMarks marks;
    marks.Reset(x);
    const TEncoded enc = Encode(x, info, &marks);
    ASSERT_TRUE(enc.ok);
    ASSERT_EQ(U32(enc.data, 0), 4u);
    uint64_t entries = 0;
    for (size_t at : EntryOffsets(enc.data)) {
        EXPECT_EQ(at % 4, 0u);
        EXPECT_EQ(U32(enc.data, at + 8), 3u);
        const uint32_t c = U32(enc.data, at), r = U32(enc.data, at + 4);
        const size_t index = size_t(r) * 5 + c;
        EXPECT_EQ(marks.savedSize[index], U32(enc.data, at + 12) + 16u);
        EXPECT_EQ(marks.savedRevision[index], source.editCounts[index]);
        entries += U32(enc.data, at + 12) + 16u;
    }
    EXPECT_EQ(enc.bytes, entries);
    EXPECT_EQ(enc.data.size() % 4, 0u);
    EXPECT_EQ(marks.savedSize[1], 0u) << "a uniform zero tile is not stored";

    TI back;
    ASSERT_TRUE(back.Resize(source.width, source.height));
    CTileSaveMarks read;
    read.Reset(CImageTileX(&back));
    const TDecoded dec = Decode(CImageTileX(&back), enc.data, int64_t(enc.data.size()), &read);
    EXPECT_TRUE(dec.ok);
    EXPECT_EQ(Sum(dec.tenths), 10);
    EXPECT_TRUE(SameImage(back, canonical));
    typename TI::P color{};
    EXPECT_EQ(std::as_const(back).GetTile(2, 1, &color), nullptr) << "a flat tile comes back uniform";
    EXPECT_EQ(std::as_const(back).GetTile(4, 3, &color), nullptr);
    EXPECT_NE(std::as_const(back).GetTile(0, 0, &color), nullptr);
    EXPECT_EQ(read.savedSize, marks.savedSize);
    for (int i = 0; i < back.tileCount; ++i)
        if (read.savedSize[size_t(i)] != 0) {
            EXPECT_EQ(read.savedRevision[size_t(i)], back.editCounts[size_t(i)]);
        }

    // Entries in another order read back to the same pixels.
    Bytes reversed(enc.data.begin(), enc.data.begin() + 4);
    std::vector<size_t> at = EntryOffsets(enc.data);
    at.push_back(enc.data.size());
    for (size_t i = at.size() - 1; i-- > 0;)
        reversed.insert(reversed.end(), enc.data.begin() + long(at[i]), enc.data.begin() + long(at[i + 1]));
    TI again;
    ASSERT_TRUE(again.Resize(source.width, source.height));
    EXPECT_TRUE(Decode(CImageTileX(&again), reversed).ok);
    EXPECT_TRUE(SameImage(again, canonical));
}

TEST(TileGroup, RoundTripEveryDepth)
{
    RoundTripKind<CImageTile1>();
    RoundTripKind<CImageTile8>();
    RoundTripKind<CImageTile16>();
    RoundTripKind<CImageTile32>();
    RoundTripKind<CImageTile64>();
}

// Edge tiles hold what they held beyond the image (whole tiles read from files, tiles filled whole): the
// group carries none of it, while the pixels inside come back.
template <class TI> void EdgeTilesKind()
{
    std::mt19937 rng(11);
    for (const auto& [w, h] : {std::pair{63, 173}, std::pair{129, 1}, std::pair{256, 200}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        TI source;
        ASSERT_TRUE(source.Resize(w, h));
        test::FillTilesWithNoise(source, rng);
        const CImageTileX x(&source);
        const TEncoded enc = Encode(x, x.GetSingleTGInfo());
        ASSERT_TRUE(enc.ok);
        TI back;
        ASSERT_TRUE(back.Resize(w, h));
        ASSERT_TRUE(Decode(CImageTileX(&back), enc.data).ok);
        // Colour pixels come back cleaned where transparent; the grey and 1-bit ones as they were.
        if constexpr (TI::kDepth <= 16) {
            EXPECT_TRUE(SameImage(back, source));
        }
        EXPECT_EQ(test::FirstPixelBeyondTheImage(back), "");
    }
}

TEST(TileGroup, NothingBeyondTheImageIsWritten)
{
    EdgeTilesKind<CImageTile1>();
    EdgeTilesKind<CImageTile8>();
    EdgeTilesKind<CImageTile16>();
    EdgeTilesKind<CImageTile32>();
    EdgeTilesKind<CImageTile64>();
}

TEST(TileGroup, TransparentPixelsLoseTheirColour)
{
    CImageTile32 source;
    ASSERT_TRUE(source.Resize(128, 128));
    source.AllocTile(0, 0)->Fill(TBpp32{10, 20, 30, 255});
    source.PixelSet(3, 4, TBpp32{9, 8, 7, 0});
    const CImageTileX x(&source);
    const TEncoded enc = Encode(x, x.GetSingleTGInfo());
    ASSERT_TRUE(enc.ok);
    CImageTile32 back;
    ASSERT_TRUE(back.Resize(128, 128));
    ASSERT_TRUE(Decode(CImageTileX(&back), enc.data).ok);
    EXPECT_TRUE(Same(back.PixelGet(3, 4), TBpp32{0, 0, 0, 0}));
    EXPECT_TRUE(Same(back.PixelGet(5, 4), TBpp32{10, 20, 30, 255}));
}

TEST(TileGroup, OneTileLayoutAndEmptyGroups)
{
    CImageTile8 source;
    ASSERT_TRUE(source.Resize(128 * 6, 128 * 4));
    const CImageTileX x(&source);
    {
        // Nothing stored: the count alone, and it reads back as an empty group.
        const TEncoded enc = Encode(x, x.GetSingleTGInfo());
        EXPECT_TRUE(enc.ok);
        EXPECT_EQ(enc.data, Bytes(4, 0));
    }
    const Bytes pixels = Pattern(kRaw<CImage8>, 7);
    std::memcpy(Raw(source.AllocTile(5, 3)), pixels.data(), pixels.size());
    const TEncoded enc = Encode(x, x.GetSingleTGInfo());
    ASSERT_TRUE(enc.ok);
    const uint32_t length = U32(enc.data, 16);
    EXPECT_EQ(U32(enc.data, 0), 1u);
    EXPECT_EQ(U32(enc.data, 4), 5u);
    EXPECT_EQ(U32(enc.data, 8), 3u);
    EXPECT_EQ(enc.data.size(), 4 + 16 + ((length + 3) & ~3u));

    // Empty data of every accepted form reports its ten tenths and changes nothing.
    CImageTile8 back;
    ASSERT_TRUE(back.Resize(source.width, source.height));
    for (const Bytes& empty : {Bytes{}, Bytes(4, 0)}) {
        const TDecoded dec = Decode(CImageTileX(&back), empty);
        EXPECT_TRUE(dec.ok);
        EXPECT_EQ(Sum(dec.tenths), 10);
    }
    // A count that does not account for the data is damage, also when it claims no tile: a count of 0
    // before bytes or before the entry above, and a count of entries with no data after it.
    Bytes zeroBeforeEntry = enc.data;
    PutU32(zeroBeforeEntry, 0, 0);
    for (const Bytes& bad : {Bytes{0, 0, 0, 0, 1, 2, 3}, zeroBeforeEntry, Bytes{1, 0, 0, 0}}) {
        const TDecoded dec = Decode(CImageTileX(&back), bad);
        EXPECT_FALSE(dec.ok) << bad.size();
        EXPECT_EQ(Sum(dec.tenths), 10);
    }
    EXPECT_FALSE(back.SomeTileColored());
}

TEST(TileGroup, SingleGroupCoversTheImage)
{
    CImageTile32 image;
    ASSERT_TRUE(image.Resize(128 * 3, 128 * 3 - 1));
    image.AllocTile(1, 1)->Fill(TBpp32{1, 2, 3, 4});
    const pxvimpl::TGInfo info = CImageTileX(&image).GetSingleTGInfo();
    EXPECT_EQ(info.col, 0u);
    EXPECT_EQ(info.width, 3u);
    EXPECT_EQ(info.height, 3u);
    EXPECT_EQ(info.numTile, 1);
    CImageTile32 none;
    EXPECT_THROW(CImageTileX(&none).GetSingleTGInfo(), std::runtime_error);
}

// Damaged group data: three good entries for tiles (0, 0), (1, 0), (0, 1) of a 2 x 2-tile image, then one
// change. Every case fails cleanly; the entries before the damage are decoded.
TEST(TileGroup, DamagedDataFailsWithEarlierTilesIntact)
{
    CImageTile8 source;
    ASSERT_TRUE(source.Resize(256, 256));
    for (int i = 0; i < 3; ++i) {
        const Bytes p = Pattern(kRaw<CImage8>, uint32_t(10 + i));
        std::memcpy(Raw(source.AllocTile(i % 2, i / 2)), p.data(), p.size());
    }
    const CImageTileX x(&source);
    const TEncoded enc = Encode(x, x.GetSingleTGInfo());
    ASSERT_TRUE(enc.ok);
    // Put the entries in tile order so the cases know which entry comes first.
    Bytes good(enc.data.begin(), enc.data.begin() + 4);
    {
        std::vector<size_t> at = EntryOffsets(enc.data);
        std::vector<std::pair<uint32_t, size_t>> order;
        for (size_t a : at)
            order.push_back({U32(enc.data, a + 4) * 2 + U32(enc.data, a), a});
        std::sort(order.begin(), order.end());
        for (auto [key, a] : order) {
            const size_t end = a + 16 + ((size_t(U32(enc.data, a + 12)) + 3) & ~size_t(3));
            good.insert(good.end(), enc.data.begin() + long(a), enc.data.begin() + long(end));
        }
    }
    const std::vector<size_t> at = EntryOffsets(good);
    const size_t second = at[1], third = at[2];

    struct TCase
    {
        const char* name;
        std::function<void(Bytes&)> damage;
        int decoded; // entries decoded before the damage
    };
    const TCase cases[] = {
        {"truncated in the third header", [&](Bytes& b) { b.resize(third + 9); }, 2},
        {"truncated in the third frame", [&](Bytes& b) { b.resize(third + 20); }, 2},
        {"count above the entries", [&](Bytes& b) { PutU32(b, 0, 4); }, 3},
        {"count below the entries", [&](Bytes& b) { PutU32(b, 0, 2); }, 2},
        {"count of 0 before the entries", [&](Bytes& b) { PutU32(b, 0, 0); }, 0},
        {"bytes after the last entry",
         [&](Bytes& b) {
             b.insert(b.end(), {0, 0, 0, 0});
         },
         3},
        {"second tile outside the image", [&](Bytes& b) { PutU32(b, second, 2); }, 1},
        {"second tile row outside", [&](Bytes& b) { PutU32(b, second + 4, 0x80000000u); }, 1},
        {"second entry names the first tile", [&](Bytes& b) { PutU32(b, second, 0); }, 1},
        {"negative length", [&](Bytes& b) { PutU32(b, second + 12, 0xfffffff0u); }, 1},
        {"length past the data", [&](Bytes& b) { PutU32(b, second + 12, 0x7fffffffu); }, 1},
        {"huge count", [&](Bytes& b) { PutU32(b, 0, 0xffffffffu); }, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        c.damage(bad);
        CImageTile8 back;
        ASSERT_TRUE(back.Resize(256, 256));
        const TDecoded dec = Decode(CImageTileX(&back), bad);
        EXPECT_FALSE(dec.ok);
        EXPECT_EQ(Sum(dec.tenths), 10);
        for (int i = 0; i < 3; ++i) {
            const int col = i % 2, row = i / 2;
            const bool decoded = i < c.decoded;
            for (int y = row * 128; y < row * 128 + 128; y += 31)
                for (int x2 = col * 128; x2 < col * 128 + 128; x2 += 17)
                    ASSERT_TRUE(Same(back.PixelGet(x2, y), decoded ? source.PixelGet(x2, y) : TBpp8{}));
        }
    }

    // A corrupt frame fails that tile; the group reports false.
    Bytes bad = good;
    for (size_t i = second + 16; i < second + 24; ++i)
        bad[i] ^= 0xff;
    CImageTile8 back;
    ASSERT_TRUE(back.Resize(256, 256));
    EXPECT_FALSE(Decode(CImageTileX(&back), bad).ok);
    // Sizes that cannot be group data.
    EXPECT_FALSE(Decode(CImageTileX(&back), good, 3).ok);
    EXPECT_FALSE(Decode(CImageTileX(&back), good, -1).ok);
}

// Two groups of one image that name the same tile: the second is damage, as a tile named twice in one group
// is, and never decodes into a tile the first may still be writing.
TEST(TileGroup, TileNamedByTwoGroupsIsDamage)
{
    CImageTile8 first, second;
    ASSERT_TRUE(first.Resize(256, 256));
    ASSERT_TRUE(second.Resize(256, 256));
    const Bytes p = Pattern(kRaw<CImage8>, 3), q = Pattern(kRaw<CImage8>, 4);
    std::memcpy(Raw(first.AllocTile(0, 0)), p.data(), p.size());
    std::memcpy(Raw(second.AllocTile(1, 1)), q.data(), q.size());
    std::memcpy(Raw(second.AllocTile(0, 0)), q.data(), q.size());
    const TEncoded a = Encode(CImageTileX(&first), CImageTileX(&first).GetSingleTGInfo());
    const TEncoded b = Encode(CImageTileX(&second), CImageTileX(&second).GetSingleTGInfo());
    ASSERT_TRUE(a.ok && b.ok);
    CImageTile8 back;
    ASSERT_TRUE(back.Resize(256, 256));
    std::vector<bool> claimed;
    EXPECT_TRUE(Decode(CImageTileX(&back), a.data, int64_t(a.data.size()), nullptr, &claimed).ok);
    EXPECT_FALSE(Decode(CImageTileX(&back), b.data, int64_t(b.data.size()), nullptr, &claimed).ok);
    for (int y = 0; y < 128; y += 13)
        for (int x = 0; x < 128; x += 11)
            ASSERT_TRUE(Same(back.PixelGet(x, y), first.PixelGet(x, y)));
    // Without the shared list each group stands alone, as a single group's decode always has.
    CImageTile8 alone;
    ASSERT_TRUE(alone.Resize(256, 256));
    EXPECT_TRUE(Decode(CImageTileX(&alone), b.data).ok);
}

// Tiles are not filled before their frames are decoded, yet a frame that holds anything but a whole tile
// (shorter, empty, or one that does not decode) fails the group and leaves the tile's uniform value, never
// unwritten memory or the part of a tile it held.
TEST(TileGroup, FramesOfAnyOtherSizeFailAndKeepTheUniformValue)
{
    const TBpp32 uniform = TBpp32::FromWord(0x80402010);
    auto compress = [](const Bytes& pixels) {
        Bytes frame(ZSTD_compressBound(pixels.size()));
        const size_t length = ZSTD_compress(frame.data(), frame.size(), pixels.data(), pixels.size(), 1);
        EXPECT_FALSE(ZSTD_isError(length));
        frame.resize(ZSTD_isError(length) ? 0 : length);
        return frame;
    };
    // Group data of one entry, tile (1, 0).
    auto group = [](const Bytes& f) {
        Bytes b(20, 0);
        PutU32(b, 0, 1);
        PutU32(b, 4, 1);
        PutU32(b, 12, 3);
        PutU32(b, 16, uint32_t(f.size()));
        b.insert(b.end(), f.begin(), f.end());
        while (b.size() % 4 != 0)
            b.push_back(0);
        return b;
    };
    const Bytes whole = Pattern(kRaw<CImage32>, 7);
    {
        CImageTile32 want(256, 128);
        std::memcpy(Raw(want.AllocTile(1, 0)), whole.data(), whole.size());
        want.OptimizeTile(1, 0, true);
        CImageTile32 back(256, 128);
        back.SetTileColor(1, 0, uniform);
        ASSERT_TRUE(Decode(CImageTileX(&back), group(compress(whole))).ok);
        EXPECT_TRUE(SameImage(back, want));
    }
    Bytes broken = compress(whole);
    for (size_t i = 0; i < 4; ++i)
        broken[i] ^= 0xff;
    struct TCase
    {
        const char* name;
        Bytes frame;
    };
    const TCase cases[] = {
        {"half a tile and two bytes", compress(Pattern(kRaw<CImage32> / 2 + 2, 7))},
        {"a tile less one byte", compress(Pattern(kRaw<CImage32> - 1, 7))},
        {"no bytes", compress(Bytes())},
        {"a tile and one byte", compress(Pattern(kRaw<CImage32> + 1, 7))},
        {"a frame that does not decode", broken},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CImageTile32 back(256, 128);
        back.SetTileColor(1, 0, uniform);
        EXPECT_FALSE(Decode(CImageTileX(&back), group(c.frame)).ok);
        for (int y = 0; y < 128; ++y)
            for (int x = 128; x < 256; ++x)
                ASSERT_EQ(back.PixelGet(x, y), uniform) << x << ", " << y;
    }
}

// Restores the page-store switches a test changes.
struct TSwitches
{
    TSwitches(bool split, uint64_t threshold)
    {
        NEnableTileGroupSave(split);
        NSetTileGroupSizeThreshold(threshold);
    }
    ~TSwitches()
    {
        NEnableTileGroupSave(false);
        NSetTileGroupSizeThreshold(0x20000);
    }
};

TEST(TileGroup, GroupSizeFollowsTheLastSave)
{
    struct TCase
    {
        uint64_t cols, rows, tileBytes, size;
    };
    const TCase cases[] = {
        {4, 4, 0, 4},            // never saved: one group
        {4, 4, 0x10000, 1},      // two tiles already pass the threshold
        {4, 4, 0x4000, 2},       // four tiles fit, sixteen do not
        {4, 4, 0x20000 - 13, 1}, // a single tile at the threshold
        {1, 8, 0x100, 8},        // coarsening keeps going until one group is left
        {3, 3, 0x2000, 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.tileBytes);
        EXPECT_EQ(FindTileGroupSize(
                      c.cols, c.rows, [&](uint64_t, uint64_t) { return c.tileBytes; }, 0x20000),
                  c.size);
    }

    // The coarse grid sums the four groups it covers; edge groups are smaller.
    pxvimpl::TGInfoGrid fine(1, 3, 3);
    fine.SetupSize([](uint64_t c, uint64_t r) { return 1 + c + 10 * r; });
    const pxvimpl::TGInfoGrid coarse = fine.BuildCoarseGrid();
    ASSERT_EQ(coarse.infos.size(), 4u);
    EXPECT_EQ(coarse.infos[0].size, 1u + 2 + 11 + 12);
    EXPECT_EQ(coarse.infos[1].size, 3u + 13);
    EXPECT_EQ(coarse.infos[2].size, 21u + 22);
    EXPECT_EQ(coarse.infos[3].size, 23u);
    EXPECT_EQ(coarse.infos[3].width, 1u);
    EXPECT_EQ(coarse.infos[2].col, 0u);
    EXPECT_EQ(coarse.infos[2].row, 2u);
}

TEST(TileGroup, GridOfAnImage)
{
    CImageTile8 image;
    ASSERT_TRUE(image.Resize(128 * 4, 128 * 4));
    image.AllocTile(0, 0)->Fill(TBpp8(3));
    image.AllocTile(3, 3)->Fill(TBpp8(4));
    const CImageTileX x(&image);
    CTileSaveMarks marks;
    marks.Reset(x);
    {
        TSwitches off(false, 0x20000);
        const pxvimpl::TGInfoGrid grid = x.GetTGGrid(&marks);
        ASSERT_EQ(grid.infos.size(), 1u);
        EXPECT_EQ(grid.infos[0].numTile, 2);
    }
    TSwitches on(true, 0x20000);
    EXPECT_EQ(x.GetTGGrid(&marks).infos.size(), 1u) << "never saved";
    std::fill(marks.savedSize.begin(), marks.savedSize.end(), 0x10000);
    const pxvimpl::TGInfoGrid grid = x.GetTGGrid(&marks);
    ASSERT_EQ(grid.infos.size(), 16u);
    EXPECT_EQ(grid.infos[0].numTile, 1);
    EXPECT_EQ(grid.infos[15].numTile, 1);
    EXPECT_EQ(grid.infos[5].numTile, 0);
    EXPECT_EQ(grid.infos[5].size, 0x10000u);

    // A tile needs saving until the marks hold its edit count.
    EXPECT_TRUE(x.IsNeedSave(grid.infos[0], marks));
    marks.savedRevision = image.editCounts;
    EXPECT_FALSE(x.IsNeedSave(grid.infos[0], marks));
    image.PixelSet(5, 5, TBpp8(9));
    EXPECT_TRUE(x.IsNeedSave(grid.infos[0], marks));
    EXPECT_FALSE(x.IsNeedSave(grid.infos[15], marks));

    CImageTile8 none;
    EXPECT_THROW(CImageTileX(&none).GetTGGrid(), std::runtime_error);
}

TEST(TileGroup, SlotsOfAResavedImage)
{
    StoreDir dir;
    pxvpack::PXVPackerEncode packer;
    ASSERT_TRUE(packer.Open(dir.NFile()));
    pxvimpl::TGInfoGrid grid(1, 4, 1);
    grid.infos[0].numTile = 1; // old -1, stored: fresh
    grid.infos[1].numTile = 0; // old -1, empty: none
    grid.infos[2].numTile = 1; // old slot, stored: kept
    grid.infos[3].numTile = 0; // old slot, empty: deleted
    const FTGVidxVec previous = {{-1, false}, {-1, false}, {70, false}, {71, false}};
    std::vector<int64_t> toDelete;
    const FTGVidxVec slots = ReuseVidxVec(packer, grid, previous, toDelete);
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_GE(slots[0].vidx, 0);
    EXPECT_FALSE(slots[0].existing);
    EXPECT_EQ(slots[1].vidx, -1);
    EXPECT_EQ(slots[2].vidx, 70);
    EXPECT_TRUE(slots[2].existing);
    EXPECT_EQ(slots[3].vidx, -1);
    EXPECT_EQ(toDelete, std::vector<int64_t>{71});

    // Another number of groups gives every old slot up.
    toDelete.clear();
    const FTGVidxVec fresh = ReuseVidxVec(packer, pxvimpl::TGInfoGrid(4, 4, 1), previous, toDelete);
    EXPECT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].vidx, -1) << "no stored tile counted";
    EXPECT_EQ(toDelete, (std::vector<int64_t>{70, 71}));
}

// Saves through the packer, then rewrites only what changed.
TEST(TileGroup, PackerSaveRewritesOnlyChangedGroups)
{
    StoreDir dir;
    pxvpack::PXVPackerEncode packer;
    ASSERT_TRUE(packer.Open(dir.NFile()));
    CImageTile32 image;
    ASSERT_TRUE(image.Resize(128 * 3, 128));
    for (int c = 0; c < 3; ++c) {
        const Bytes p = Pattern(kRaw<CImage32>, uint32_t(c + 1));
        std::memcpy(Raw(image.AllocTile(c, 0)), p.data(), p.size());
        image.OptimizeTile(c, 0, true);
    }
    const CImageTileX x(&image);
    CTileSaveMarks marks;
    marks.Reset(x);
    std::fill(marks.savedSize.begin(), marks.savedSize.end(), 0x10000);
    TSwitches on(true, 0x18000);
    const pxvimpl::TGInfoGrid grid = x.GetTGGrid(&marks);
    ASSERT_EQ(grid.infos.size(), 3u);

    scoped_allocator::SegmentPool segments;
    auto save = [&](const FTGVidxVec& slots) {
        std::atomic<uint64_t> written{0};
        Future<bool> f = SaveTileGroupsAsync(x, grid, packer, slots, segments, written, &marks);
        FutureBlocker::Wait(f);
        EXPECT_TRUE(f.Result().Value());
        return written.load();
    };
    const FTGVidxVec first = AllocVidxVec(packer, grid);
    const uint64_t all = save(first);
    EXPECT_EQ(all, marks.savedSize[0] + marks.savedSize[1] + marks.savedSize[2]);

    std::vector<int64_t> toDelete;
    const FTGVidxVec second = ReuseVidxVec(packer, grid, first, toDelete);
    EXPECT_TRUE(toDelete.empty());
    EXPECT_EQ(save(second), 0u) << "nothing changed";
    image.PixelSet(130, 7, TBpp32{1, 2, 3, 255});
    EXPECT_EQ(save(second), marks.savedSize[1]);

    // Every group reads back through the packer's reader.
    pxvpack::PXVPackerDecode reader(std::make_unique<pagestore::ReadOnlyPageStoreAdapter>(packer.Store()));
    CImageTile32 back;
    ASSERT_TRUE(back.Resize(image.width, image.height));
    for (const pxvpack::SVidx& slot : second) {
        uint8_t method = 0;
        int64_t size = 0;
        void* data = nullptr;
        ASSERT_TRUE(reader.Get(slot.vidx, method, size, data));
        EXPECT_EQ(method, pxvpack::kMethodRaw);
        Bytes bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        std::free(data);
        EXPECT_TRUE(Decode(CImageTileX(&back), bytes).ok);
    }
    EXPECT_TRUE(SameImage(back, image));

    // A single group is always rewritten; an empty slot does nothing.
    std::atomic<uint64_t> written{0};
    Future<bool> f = SaveSingleTileGroupAsync(x, grid.infos[2], second[2], packer, segments, written, &marks);
    FutureBlocker::Wait(f);
    EXPECT_TRUE(f.Result().Value());
    EXPECT_EQ(written.load(), marks.savedSize[2]);
    Future<bool> none = SaveSingleTileGroupAsync(x, grid.infos[2], {-1, false}, packer, segments, written);
    FutureBlocker::Wait(none);
    EXPECT_TRUE(none.Result().Value());
}

} // namespace
