// The tile image with pageable image memory switched on: tile pixels are addressable only while the image
// is pixel-locked and the row cache only while it is locked. A missing lock shows as a null pixel or line.
#include <gtest/gtest.h>

#include "vesk/image/tile_image.h"
#include "vesk/memory/image_memory.h"

using namespace vesk;

namespace {

const bool kLockingOn = [] {
    NFLAGS_enable_img_handle.store(true);
    return true;
}();

const TBpp32 kRed(0, 0, 255, 255);

} // namespace

TEST(CImageTileLock, NestedLocksAndTilesMadeWhileLocked)
{
    ASSERT_TRUE(kLockingOn && NImagePixelLockEnabled() && NIsImageHandleEnabled());
    CImageTile8 img(300, 200);
    {
        CImageLockPixelGuard<CImageTile8> outer(&img);
        EXPECT_EQ(img.lockCount, 1);
        {
            CImageLockPixelGuard<const CImageTile8> inner(&img);
            EXPECT_EQ(img.lockCount, 2);
            // Created while locked, so it is locked at creation and can be written at once.
            img.PixelSet(150, 20, 77);
        }
        EXPECT_EQ(img.lockCount, 1);
        EXPECT_EQ(img.PixelGet(150, 20), 77);
        img.PixelSet(10, 130, 5);
    }
    EXPECT_EQ(img.lockCount, 0);
    img.UnlockPixel(); // an unbalanced unlock is ignored
    EXPECT_EQ(img.lockCount, 0);

    CImageLockPixelGuard<const CImageTile8> again(&img);
    EXPECT_EQ(img.PixelGet(150, 20), 77);
    EXPECT_EQ(img.PixelGet(10, 130), 5);
    CImageTile8 copy(img);
    EXPECT_EQ(copy.lockCount, 0) << "a copy starts unlocked";
}

TEST(CImageTileLock, RowCacheAndFillsLockWhatTheyUse)
{
    CImageTile32 img(300, 200);
    EXPECT_EQ(img.CacheLine(0), nullptr) << "no address before the cache is locked";

    CBltInfo<TBpp32> info(kBltCopy);
    info.color = kRed;
    ASSERT_TRUE(img.Fill(&info, 100, 100, 60, 60));
    ASSERT_TRUE(img.FillSpan(0, 299, 5, kRed, 255));
    ASSERT_TRUE(img.FillSpanAA(6, kRed, 255, 120.5, 140.5));
    {
        CImageTileCacheGuard<CImageTile32> cache(&img);
        CImageLockPixelGuard<CImageTile32> pixels(&img);
        TBpp32* line = img.CacheLine(0);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(img.CachePush(line, 0, 120, 300), line);
        EXPECT_EQ(line[100], kRed);
        EXPECT_EQ(line[99], TBpp32());
        line[250] = kRed;
        EXPECT_TRUE(img.CachePop(reinterpret_cast<unsigned char*>(line), 0, 120, 300));
        EXPECT_EQ(img.PixelGet(250, 120), kRed);
        EXPECT_EQ(img.PixelGet(159, 159), kRed);
        EXPECT_EQ(img.PixelGet(299, 5), kRed);
        EXPECT_EQ(img.PixelGet(130, 6), kRed);
    }

    CImage32 flat(130, 3);
    flat.Fill(TBpp32());
    {
        CImageLockPixelGuard<CImage32> lock(&flat);
        flat.PixelSet(129, 2, kRed);
    }
    CImageTile32 tiled;
    ASSERT_TRUE(tiled.Set(flat));
    CImage32 back;
    ASSERT_TRUE(tiled.CopyTo(back));
    EXPECT_TRUE(back.IsSame(&flat));
}
