// An image of one colour costs no tile wherever its edge falls inside a tile: what an edge tile holds
// beyond the image is never shown, so a tile of one colour inside is kept as that colour.
#include "vesk/image/tile_edge.h"
#include "vesk/image/tile_image_ops.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vesk;

namespace {

// 200 x 150: tile column 1 holds 72 columns of the image and tile row 1 holds 22 rows.
constexpr int kW = 200;
constexpr int kH = 150;

template <class TImage> typename TImage::P Colour()
{
    using P = typename TImage::P;
    if constexpr (TImage::kDepth == 1)
        return TBpp1(uint8_t(1));
    else if constexpr (TImage::kDepth == 8)
        return P(200);
    else if constexpr (TImage::kDepth == 16)
        return P(40000);
    else if constexpr (TImage::kDepth == 32)
        return TBpp32(0x80, 0x70, 0x60, 0xFF);
    else
        return TBpp64(30000, 20000, 10000, 65535);
}

template <class TImage> typename TImage::P Other()
{
    using P = typename TImage::P;
    if constexpr (TImage::kDepth == 1)
        return TBpp1(uint8_t(0));
    else if constexpr (TImage::kDepth == 32)
        return TBpp32(1, 2, 3, 0xFF);
    else if constexpr (TImage::kDepth == 64)
        return TBpp64(1, 2, 3, 65535);
    else
        return P(7);
}

template <class P> bool Same(const P& a, const P& b)
{
    return std::memcmp(&a, &b, sizeof(P)) == 0;
}

// The first pixel inside the image that does not read v, or "" when every one does.
template <class TImage> std::string FirstOtherPixel(const TImage& image, typename TImage::P v)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!Same(image.PixelGet(x, y), v)) return std::to_string(x) + ", " + std::to_string(y);
    return "";
}

// Sets one pixel to v, at full opacity where the depth's setter blends.
template <class TImage> void Put(TImage& image, int x, int y, typename TImage::P v)
{
    if constexpr (TImage::kDepth == 16)
        image.PixelSet(x, y, v, 65535);
    else if constexpr (TImage::kDepth == 64)
        image.PixelSetDA(x, y, v, 65535);
    else
        image.PixelSet(x, y, v);
}

template <class TImage> uint64_t Count(const TImage& image, int c, int r)
{
    return image.editCounts.at(size_t(r * image.cols + c));
}

template <class TImage> class TileEdgeFill : public ::testing::Test
{
};

using TileImages = ::testing::Types<CImageTile1, CImageTile8, CImageTile16, CImageTile32, CImageTile64>;
TYPED_TEST_SUITE(TileEdgeFill, TileImages);

// Every road that writes a whole image of one colour: row by row through the cache (as pictures are read),
// a rectangle fill over the image, and pixels written one by one and collapsed.
TYPED_TEST(TileEdgeFill, AnImageOfOneColourHoldsNoTile)
{
    using TImage = TypeParam;
    using P = typename TImage::P;
    const P v = Colour<TImage>();
    struct Road
    {
        const char* name;
        void (*write)(TImage&, P);
    };
    const Road roads[] = {
        {"rows through the cache",
         [](TImage& image, P value) {
             CImageTileCacheGuard<TImage> lock(&image);
             P* line = image.CacheLine(0);
             ASSERT_NE(line, nullptr);
             for (int y = 0; y < image.height; ++y) {
                 image.CachePush(line, 0, y, image.width);
                 for (int x = 0; x < image.width; ++x) {
                     if constexpr (TImage::kDepth == 1) {
                         auto* bytes = reinterpret_cast<uint8_t*>(line);
                         bytes[x >> 3] =
                             uint8_t((bytes[x >> 3] & ~(1u << (x & 7))) | ((value.v & 1u) << (x & 7)));
                     } else {
                         line[x] = value;
                     }
                 }
                 image.CachePop(reinterpret_cast<unsigned char*>(line), 0, y, image.width);
             }
             image.Optimize();
         }},
        {"a fill of the image",
         [](TImage& image, P value) {
             CBltInfo<P> info(kBltCopy);
             info.color = value;
             EXPECT_TRUE(image.Fill(&info, 0, 0, image.width, image.height));
         }},
        {"pixels, collapsed",
         [](TImage& image, P value) {
             for (int y = 0; y < image.height; ++y)
                 for (int x = 0; x < image.width; ++x)
                     Put(image, x, y, value);
             image.Optimize();
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        TImage image(kW, kH);
        road.write(image, v);
        EXPECT_TRUE(GetAllocatedTileRects(image).empty());
        EXPECT_EQ(FirstOtherPixel(image, v), "");

        // One pixel of another colour in the corner tile makes it a tile; put back, the tile collapses
        // again, and neither the collapse nor the read moves a count.
        Put(image, kW - 1, kH - 1, Other<TImage>());
        ASSERT_EQ(GetAllocatedTileRects(image).size(), 1u);
        EXPECT_TRUE(Same(image.PixelGet(kW - 1, kH - 1), Other<TImage>()));
        Put(image, kW - 1, kH - 1, v);
        const uint64_t before = Count(image, 1, 1);
        image.Optimize();
        EXPECT_TRUE(GetAllocatedTileRects(image).empty());
        EXPECT_EQ(Count(image, 1, 1), before);
        EXPECT_EQ(FirstOtherPixel(image, v), "");
    }
}

// An edge tile is one colour only where the image shows it: a different pixel just inside the edge keeps
// the tile, whatever lies beyond.
TYPED_TEST(TileEdgeFill, APixelJustInsideTheEdgeKeepsTheTile)
{
    using TImage = TypeParam;
    const typename TImage::P v = Colour<TImage>();
    const struct
    {
        int x, y;
    } corners[] = {{kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}, {128, 128}};
    for (const auto& at : corners) {
        SCOPED_TRACE(std::to_string(at.x) + ", " + std::to_string(at.y));
        TImage image(kW, kH);
        image.Fill(v);
        Put(image, at.x, at.y, Other<TImage>());
        image.Optimize();
        EXPECT_EQ(GetAllocatedTileRects(image).size(), 1u);
        EXPECT_TRUE(Same(image.PixelGet(at.x, at.y), Other<TImage>()));
    }
}

// The flatness test reads only the part inside: noise beyond it does not count, one odd pixel inside does.
TYPED_TEST(TileEdgeFill, FlatnessInsideIgnoresWhatLiesBeyond)
{
    using TImage = TypeParam;
    using T = typename TImage::TTile;
    using P = typename TImage::P;
    TImage image(kW, kH);
    T* tile = image.AllocTile(1, 1);
    ASSERT_NE(tile, nullptr);
    CImageLockPixelGuard<T> lock(tile);
    auto* bytes = reinterpret_cast<uint8_t*>(tile->PixelAddress(0, 0));
    for (int i = 0; i < TImage::kRunBytes * TImage::kTile; ++i)
        bytes[i] = uint8_t(i * 37 + 11);
    const P v = Colour<TImage>();
    for (int y = 0; y < kH - 128; ++y)
        for (int x = 0; x < kW - 128; ++x)
            tile->PixelSetNC(x, y, v);
    P got{};
    EXPECT_TRUE(NTileFlatInside(*tile, kW - 128, kH - 128, &got));
    EXPECT_TRUE(Same(got, v));
    tile->PixelSetNC(kW - 129, kH - 129, Other<TImage>());
    EXPECT_FALSE(NTileFlatInside(*tile, kW - 128, kH - 128, &got));
}

// The row cache is made when a row is first staged, not when the image is sized: an image nobody stages a
// row of holds none.
TEST(TileImageRowCache, IsMadeOnFirstUse)
{
    CImageTile32 image(1920, 1080);
    EXPECT_EQ(image.cacheHandle, nullptr);
    EXPECT_EQ(image.cacheLines, 16);
    TBpp32* first = image.CacheLine(0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(image.cacheHandle, nullptr);
    EXPECT_EQ(image.CacheLine(0), first);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(image.CacheLine(15)) - reinterpret_cast<uint8_t*>(first),
              ptrdiff_t(15 * image.LineBytes()));
    EXPECT_EQ(image.CacheLine(16), nullptr);
    // A resize gives the cache back; the next use makes one of the new width.
    ASSERT_TRUE(image.Resize(300, 20));
    EXPECT_EQ(image.cacheHandle, nullptr);
    ASSERT_NE(image.CacheLine(3), nullptr);
    image.Free();
    EXPECT_EQ(image.CacheLine(0), nullptr);
}

} // namespace
