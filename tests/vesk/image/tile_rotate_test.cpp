/*
 * Checks the mirror, half turn and quarter turns of tiled images against a pixel-by-pixel mapping
 * worked out in the test. MakeMixed builds sources that mix random, absent and flat tiles, Turn
 * calls the operation for a kind, and Target says where each pixel must land. The typed tests run
 * for five pixel formats, so pixels are compared as 64-bit words. Beyond the pixels, the tests
 * cover sparseness, edit counts, the work image of the kernels and progress callbacks.
 */
#include "vesk/image/tile_rotate.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "random_pixels.h"

using namespace vesk;

namespace {

// The mask on one-bit pixels keeps any other bits of the value out of the comparison.
template <class P> uint64_t Word(P v)
{
    if constexpr (std::is_same_v<P, TBpp1>)
        return v.v & 1;
    else if constexpr (std::is_same_v<P, TBpp8> || std::is_same_v<P, TBpp16>)
        return v;
    else
        return v.Word();
}

// Unlike the image's own PixelSet, this makes the tile present even if v equals its uniform value,
// because it allocates first and then stores into the tile. Coordinates must not be negative, as
// they are divided and masked without a check.
template <class TImage> void Put(TImage& image, int x, int y, typename TImage::P v)
{
    auto* t = image.AllocTile(x / 128, y / 128);
    ASSERT_NE(t, nullptr);
    t->PixelSetNC(x & 127, y & 127, v);
}

template <class TImage> std::vector<uint64_t> Pixels(const TImage& image)
{
    std::vector<uint64_t> v;
    v.reserve(size_t(image.width) * size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            v.push_back(Word(image.PixelGet(x, y)));
    return v;
}

template <class TImage> int PresentTiles(const TImage& image)
{
    return int(GetAllocatedTileRects(image).size());
}

// A w x h image whose tiles take turns: random pixels, absent with zero, absent with a random value, and
// present but holding a single value.
template <class TImage> void MakeMixed(TImage& image, int w, int h, std::mt19937& rng)
{
    using P = typename TImage::P;
    // An assertion in a void helper leaves just the helper, so after a failure here the calling
    // test goes on with the image as it is.
    ASSERT_TRUE(image.Resize(w, h));
    for (int r = 0; r < image.rows; ++r) {
        for (int c = 0; c < image.cols; ++c) {
            switch ((r * image.cols + c) % 4) {
            case 0:
                // Clipped to the image, so an edge tile gets no random values beyond the width or
                // height.
                for (int y = r * 128; y < std::min(h, r * 128 + 128); ++y)
                    for (int x = c * 128; x < std::min(w, c * 128 + 128); ++x)
                        Put(image, x, y, vesk_test::RandomValue<P>(rng));
                break;
            case 1:
                break;
            case 2:
                image.SetTileColor(c, r, vesk_test::RandomValue<P>(rng));
                break;
            default:
                // The order matters: AllocTile fills the new tile with the uniform value, which
                // gives a present tile of a single colour. Setting the colour afterwards would
                // drop the tile again.
                image.SetTileColor(c, r, vesk_test::RandomValue<P>(rng));
                image.AllocTile(c, r);
                break;
            }
        }
    }
}

struct TKindCase
{
    TRotateType kind;
    const char* name;
};
constexpr TKindCase kKinds[] = {{ROTATE_RIGHT, "right"},
                                {ROTATE_LEFT, "left"},
                                {ROTATE_MIRROR, "mirror"},
                                {ROTATE_UPSIDEDOWN, "upside down"},
                                {ROTATE_180, "half turn"}};

// The named entry point of a kind.
template <class TImage> bool Turn(TImage* image, TRotateType kind, TProgressCallback callback = nullptr)
{
    switch (kind) {
    case ROTATE_RIGHT:
        return RotateRight(image, callback);
    case ROTATE_LEFT:
        return RotateLeft(image, callback);
    case ROTATE_MIRROR:
        return RotateMirror(image, callback);
    case ROTATE_UPSIDEDOWN:
        return RotateUpsideDown(image, callback);
    default:
        return Rotate180(image, callback);
    }
}

// Where pixel (x, y) of a w x h image goes.
void Target(TRotateType kind, int w, int h, int x, int y, int& tx, int& ty)
{
    switch (kind) {
    case ROTATE_RIGHT:
        // In a 300 x 200 image the top left pixel (0, 0) goes to (199, 0), the top right corner of
        // the 200 x 300 result.
        tx = h - 1 - y, ty = x;
        break;
    case ROTATE_LEFT:
        // Here (0, 0) of a 300 x 200 image goes to (0, 299), the bottom left corner.
        tx = y, ty = w - 1 - x;
        break;
    case ROTATE_MIRROR:
        tx = w - 1 - x, ty = y;
        break;
    case ROTATE_UPSIDEDOWN:
        tx = x, ty = h - 1 - y;
        break;
    default:
        tx = w - 1 - x, ty = h - 1 - y;
        break;
    }
}

template <class TImage> class TileRotate : public ::testing::Test
{
};
using TileImages = ::testing::Types<CImageTile1, CImageTile8, CImageTile16, CImageTile32, CImageTile64>;
TYPED_TEST_SUITE(TileRotate, TileImages);

TYPED_TEST(TileRotate, EveryKindIsTheExactPermutationOnOddSizes)
{
    // The sizes include edges that don't fall on a tile boundary, a last tile with one column or
    // row in use, an exact multiple of 128, a single pixel, and an empty image, for which the turn
    // must still succeed.
    const int sizes[][2] = {{300, 200}, {257, 131}, {129, 1}, {1, 1}, {128, 256}, {0, 0}};
    for (const auto& size : sizes) {
        for (const TKindCase& k : kKinds) {
            SCOPED_TRACE(::testing::Message() << size[0] << " x " << size[1] << ", " << k.name);
            // Deriving the seed from size and kind gives each combination its own pixels, yet the
            // same ones on each run, so a failure can be repeated.
            std::mt19937 rng(uint32_t(size[0] * 31 + size[1] + int(k.kind)));
            TypeParam source;
            MakeMixed(source, size[0], size[1], rng);
            TypeParam image(source);
            ASSERT_TRUE(Turn(&image, k.kind));
            const bool quarter = k.kind == ROTATE_RIGHT || k.kind == ROTATE_LEFT;
            ASSERT_EQ(image.width, quarter ? source.height : source.width);
            ASSERT_EQ(image.height, quarter ? source.width : source.height);
            std::vector<uint64_t> expected(size_t(image.width) * size_t(image.height));
            for (int y = 0; y < source.height; ++y) {
                for (int x = 0; x < source.width; ++x) {
                    int tx, ty;
                    Target(k.kind, source.width, source.height, x, y, tx, ty);
                    // Indexed with the width of the turned image. After a quarter turn that is the
                    // source's height.
                    expected[size_t(ty) * size_t(image.width) + size_t(tx)] = Word(source.PixelGet(x, y));
                }
            }
            EXPECT_EQ(Pixels(image), expected);
        }
    }
}

TYPED_TEST(TileRotate, TurnsUndoEachOther)
{
    std::mt19937 rng(7);
    TypeParam source;
    MakeMixed(source, 300, 170, rng);
    const std::vector<uint64_t> original = Pixels(source);
    TypeParam image(source);
    // Each quarter turn swaps the sides, 300 x 170 to 170 x 300 and back, so after four the size
    // and all pixels must be as at the start.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(RotateRight(&image));
    EXPECT_EQ(image.width, 300);
    EXPECT_EQ(Pixels(image), original);
    ASSERT_TRUE(RotateRight(&image));
    ASSERT_TRUE(RotateLeft(&image));
    EXPECT_EQ(Pixels(image), original);
    // These three kinds are their own inverse. The image equals the original again after each
    // pair, so the next kind starts from the same state.
    for (TRotateType kind : {ROTATE_MIRROR, ROTATE_UPSIDEDOWN, ROTATE_180}) {
        ASSERT_TRUE(Turn(&image, kind));
        ASSERT_TRUE(Turn(&image, kind));
        EXPECT_EQ(Pixels(image), original) << int(kind);
    }
}

TYPED_TEST(TileRotate, SparseStaysSparse)
{
    using P = typename TypeParam::P;
    std::mt19937 rng(3);
    P some{};
    // Drawn again until it is non-zero, as a one-bit format can easily yield 0, and the test would
    // then lose its second, distinct value.
    do
        some = vesk_test::RandomValue<P>(rng);
    while (Word(some) == 0);
    for (const TKindCase& k : kKinds) {
        SCOPED_TRACE(k.name);
        // Uniform everywhere: no tile is allocated, whatever the value.
        for (P value : {P{}, some}) {
            // 300 x 200 doesn't line up with the tile grid, so a turned tile gathers pixels from
            // several source tiles. As they share one value, it must still stay absent.
            TypeParam image(300, 200);
            image.Fill(value);
            ASSERT_TRUE(Turn(&image, k.kind));
            EXPECT_EQ(PresentTiles(image), 0);
            EXPECT_EQ(Word(image.PixelGet(image.width - 1, image.height - 1)), Word(value));
        }
        // Uniform tiles that line up with the turned grid stay uniform too.
        TypeParam aligned(256, 384);
        // Both sides are multiples of 128, so each turned tile comes from exactly one source tile
        // and can take over its uniform value.
        aligned.SetTileColor(1, 0, some);
        aligned.SetTileColor(0, 2, some);
        ASSERT_TRUE(Turn(&aligned, k.kind));
        EXPECT_EQ(PresentTiles(aligned), 0);
        // One dot: the tile it lands in, and at most the others that its source tile meets.
        TypeParam dot(300, 200);
        Put(dot, 5, 5, some);
        ASSERT_TRUE(Turn(&dot, k.kind));
        EXPECT_GE(PresentTiles(dot), 1);
        // The turned source tile may straddle two columns and two rows of the grid. Under the half
        // turn, x 0 to 127 goes to 299 to 172 and y 0 to 127 to 199 to 72, which meets 2 x 2 = 4
        // tiles.
        EXPECT_LE(PresentTiles(dot), 4);
    }
}

TYPED_TEST(TileRotate, WrittenTilesAdvanceOncePerTile)
{
    std::mt19937 rng(11);
    for (const TKindCase& k : kKinds) {
        SCOPED_TRACE(k.name);
        TypeParam image;
        // A square of 2 x 2 tiles keeps its size under a quarter turn too, so counts before and
        // after can be compared index by index.
        MakeMixed(image, 256, 256, rng);
        std::vector<uint64_t> before = image.editCounts;
        const uint64_t max = image.MaxTileEditCount();
        ASSERT_TRUE(Turn(&image, k.kind));
        ASSERT_EQ(image.editCounts.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            typename TypeParam::P v{};
            if (!image.GetTile(int(i) % image.cols, int(i) / image.cols, &v)) continue;
            EXPECT_GT(image.editCounts[i], before[i]) << i;
            // Not once per pixel written: 128 x 128 writes would show as thousands.
            EXPECT_LE(image.editCounts[i], max + 4) << i;
        }
        // A new size restarts every count above the old maximum.
        if (k.kind == ROTATE_RIGHT) {
            // 300 x 140 becomes 140 x 300. Both grids have six tiles, but the size differs, so the
            // counts have to restart all the same.
            TypeParam wide;
            MakeMixed(wide, 300, 140, rng);
            const uint64_t wideMax = wide.MaxTileEditCount();
            ASSERT_TRUE(RotateRight(&wide));
            for (uint64_t n : wide.editCounts)
                EXPECT_GT(n, wideMax);
        }
    }
}

TYPED_TEST(TileRotate, KernelsKeepTheCopyInTheCallersWorkImage)
{
    std::mt19937 rng(5);
    TypeParam source;
    MakeMixed(source, 200, 130, rng);
    const std::vector<uint64_t> original = Pixels(source);
    using TKernel = bool (*)(TypeParam*, TypeParam*, TProgressCallback);
    // The pointer type picks the instance for this image type, so the three kernels can share one
    // loop.
    const TKernel kernels[] = {RotateRightTile, RotateLeftTile, Rotate180Tile};
    const TRotateType kinds[] = {ROTATE_RIGHT, ROTATE_LEFT, ROTATE_180};
    for (int i = 0; i < 3; ++i) {
        TypeParam image(source), work, expected(source);
        ASSERT_TRUE(kernels[i](&image, &work, nullptr));
        ASSERT_TRUE(Turn(&expected, kinds[i]));
        EXPECT_EQ(Pixels(image), Pixels(expected));
        // The work image takes the source's size, 200 wide, and not the 130 of a quarter turn. It
        // still holds the unturned pixels when the kernel returns.
        EXPECT_EQ(work.width, 200);
        EXPECT_EQ(Pixels(work), original);
    }
    // The image cannot be its own work image.
    TypeParam image(source);
    // One image can't hold both the untouched copy and the turned result, so the call must refuse
    // before it changes a pixel.
    EXPECT_FALSE(RotateRightTile(&image, &image, nullptr));
    EXPECT_EQ(Pixels(image), original);
}

TEST(TileRotateProgress, ACallbackThatAsksToStopDoesNotLeaveAHalfTurn)
{
    static int calls = 0;
    // A static is initialised once per process, so it is reset here in case the test runs
    // repeatedly. Being static also lets the callback use it without a capture.
    calls = 0;
    // A clock that moves on at every read, so the throttle lets every report through.
    CCallbackInfo::SetClock([]() -> uint64_t {
        static uint64_t t = 0;
        return t += 1000;
    });
    CImageTile8 image(300, 400);
    // A right turn of the 300 x 400 image sends (299, 0) to (400 - 1 - 0, 299) = (399, 299), where
    // it is looked up below.
    Put(image, 299, 0, TBpp8(9));
    ASSERT_TRUE(RotateRight(&image, [](CCallbackInfo) {
        ++calls;
        return false;
    }));
    // The clock is global to CCallbackInfo, so the test's own must be removed before other tests
    // run.
    CCallbackInfo::SetClock(nullptr);
    EXPECT_EQ(image.PixelGet(399, 299), 9);
    // Rows are read after the turn: the result is 400 x 300 and has 3 tile rows, against 4 before.
    // One report per turned row shows that the work went on to the end although each answer was
    // false.
    EXPECT_EQ(calls, image.rows);
}

} // namespace
