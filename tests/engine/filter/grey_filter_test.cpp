/*
 * Checks the grey filters and the line extraction on small rows of pixels with hand-computed
 * results. Pixels are written as words with alpha in the top byte, then red, green and blue, while
 * the pixel constructors take blue first and alpha last. Each test sets up a CFilterInfo from the
 * image and an optional mask, runs the filter in place and compares whole words, so alpha and
 * colour are checked together.
 */
#include "engine/filter/grey_filter.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

TBpp32 C32(uint32_t w)
{
    return TBpp32::FromWord(w);
}

// A 1-row tile image holding the pixels in order.
CImageTile32 Row32(std::initializer_list<uint32_t> px)
{
    CImageTile32 img;
    img.Resize(int(px.size()), 1);
    int x = 0;
    for (uint32_t w : px)
        img.PixelSet(x++, 0, C32(w));
    return img;
}

} // namespace

TEST(FilterMono, LumaAndMeanValues)
{
    // Luma weighs red, green and blue by about 0.299, 0.587 and 0.114 and drops the fraction: pure
    // green gives 149.7, stored as 149. The mean of 0x102030 is (16 + 32 + 48) / 3 = 32. Its alpha
    // of 0x80 plays no part in either.
    struct Case
    {
        uint32_t in;
        uint8_t luma, mean;
    };
    const Case cases[] = {
        {0xFFFF0000u, 76, 85},   {0xFF00FF00u, 149, 85}, {0xFF0000FFu, 29, 85},
        {0xFFFFFFFFu, 255, 255}, {0x80102030u, 29, 32},
    };
    for (const Case& c : cases) {
        for (int mode = 0; mode < 2; ++mode) {
            const uint8_t want = mode == 0 ? c.luma : c.mean;
            CImageTile32 img = Row32({c.in});
            CFilterInfo info;
            info.Set(&img, nullptr);
            if (mode == 0)
                FilterMonoY(&info, &img);
            else
                FilterMonoRGB(&info, &img);
            EXPECT_EQ(img.PixelGet(0, 0).Word(), TBpp32(want, want, want, uint8_t(c.in >> 24)).Word())
                << std::hex << c.in << " " << mode;

            CImage32 flat(1, 1);
            flat.PixelSet(0, 0, C32(c.in));
            if (mode == 0)
                FilterMonoY(&flat);
            else
                FilterMonoRGB(&flat);
            // The flat form must give the same word as the tile form, which was checked just
            // above.
            EXPECT_EQ(flat.PixelGet(0, 0).Word(), img.PixelGet(0, 0).Word());
        }
    }
    // Alpha 0 keeps its colour.
    CImageTile32 img = Row32({0x00FF0000u});
    CFilterInfo info;
    info.Set(&img, nullptr);
    FilterMonoY(&info, &img);
    FilterMonoRGB(&info, &img);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), 0x00FF0000u);
    // 64-bit: white stays full, red greys by luma on 16 bits.
    CImageTile64 deep;
    deep.Resize(2, 1);
    deep.PixelSetDA(0, 0, TBpp64(65535, 65535, 65535, 65535), 65535);
    deep.PixelSetDA(1, 0, TBpp64(0, 0, 65535, 65535), 65535);
    CFilterInfo di;
    di.Set(&deep, nullptr);
    FilterMonoY(&di, &deep);
    EXPECT_EQ(deep.PixelGet(0, 0).Word(), TBpp64(65535, 65535, 65535, 65535).Word());
    // 0.299 * 65535 = 19594.97, which gives 19595. Scaling up the 8-bit result would give 76 * 257
    // = 19532 instead.
    EXPECT_EQ(deep.PixelGet(1, 0).r, 19595);
}

TEST(FilterMono, PartialMask)
{
    CImageTile32 img = Row32({0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u});
    CImageTile8 mask;
    mask.Resize(3, 1);
    // Mask values mix the old pixel with its grey. At 128 red goes from 255 towards 76 and lands
    // on 255 - 179 * 128 / 255 = 165, while blue and green rise from 0 to 38. The third mask pixel
    // is never set, so its image pixel stays red.
    mask.PixelSet(0, 0, 128);
    mask.PixelSet(1, 0, 255);
    CFilterInfo info;
    info.Set(&img, 0, 0, &mask, nullptr);
    FilterMonoY(&info, &img);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), TBpp32(38, 38, 165, 255).Word());
    EXPECT_EQ(img.PixelGet(1, 0).Word(), TBpp32(76, 76, 76, 255).Word());
    EXPECT_EQ(img.PixelGet(2, 0).Word(), 0xFFFF0000u);

    CImage32 flat(1, 1);
    flat.PixelSet(0, 0, C32(0xFFFF0000u));
    CImage8 fm(1, 1);
    fm.PixelSet(0, 0, 128);
    FilterMonoY(&flat, &fm);
    EXPECT_EQ(flat.PixelGet(0, 0).Word(), TBpp32(38, 38, 165, 255).Word());

    // 64-bit: a channel equal to its grey stays under any mask value.
    CImageTile64 deep;
    deep.Resize(1, 1);
    deep.PixelSetDA(0, 0, TBpp64(65535, 65535, 65535, 65535), 65535);
    CImageTile8 m64;
    m64.Resize(1, 1);
    m64.PixelSet(0, 0, 128);
    CFilterInfo di;
    di.Set(&deep, 0, 0, &m64, nullptr);
    FilterMonoRGB(&di, &deep);
    EXPECT_EQ(deep.PixelGet(0, 0).Word(), TBpp64(65535, 65535, 65535, 65535).Word());

    // Mask coordinates below 0 leave the pixel.
    CImageTile32 shifted = Row32({0xFFFF0000u, 0xFFFF0000u});
    CImageTile8 sm;
    sm.Resize(2, 1);
    sm.PixelSet(0, 0, 255);
    sm.PixelSet(1, 0, 255);
    CFilterInfo si;
    si.Set(&shifted, -1, 0, &sm, nullptr);
    // The offset -1 is added to x, so pixel 0 looks up mask column -1 and pixel 1 column 0. The
    // rectangle is set by hand to cover both pixels.
    si.rect.Set(0, 0, 2, 1);
    FilterMonoY(&si, &shifted);
    EXPECT_EQ(shifted.PixelGet(0, 0).Word(), 0xFFFF0000u);
    EXPECT_EQ(shifted.PixelGet(1, 0).Word(), TBpp32(76, 76, 76, 255).Word());
}

TEST(FilterExtractingLines, IdentityLevels)
{
    CImageTile32 img = Row32({0xFFFFFFFFu, 0xFF000000u, 0xFF808080u, 0x80000000u, 0x00FFFFFFu});
    CFilterInfo info;
    info.Set(&img, nullptr);
    const CLevelTableInfo id;
    // Tone turns into alpha and the colour becomes black: white gives alpha 0, and 0x80 gives 255
    // - 128 = 0x7F. A pixel that already has alpha 0 is skipped and keeps its white.
    FilterExtractingLines(&info, &id, &img);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), 0u);
    EXPECT_EQ(img.PixelGet(1, 0).Word(), 0xFF000000u);
    EXPECT_EQ(img.PixelGet(2, 0).Word(), 0x7F000000u);
    EXPECT_EQ(img.PixelGet(3, 0).Word(), 0x80000000u);
    EXPECT_EQ(img.PixelGet(4, 0).Word(), 0x00FFFFFFu);

    CImageTile64 deep;
    deep.Resize(2, 1);
    deep.PixelSetDA(0, 0, TBpp64(0, 0, 0, 65535), 65535);
    deep.PixelSetDA(1, 0, TBpp64(65535, 65535, 65535, 65535), 65535);
    CFilterInfo di;
    di.Set(&deep, nullptr);
    FilterExtractingLines(&di, &id, &deep);
    EXPECT_EQ(deep.PixelGet(0, 0).Word(), TBpp64(0, 0, 0, 65535).Word());
    EXPECT_EQ(deep.PixelGet(1, 0).Word(), 0u);

    // Levels decide what counts as paper: output black 1 turns every tone white, so everything vanishes.
    CImageTile32 ink = Row32({0xFF000000u});
    CLevelTableInfo paper;
    paper.outputBlack = 1.0;
    FilterExtractingLines(&info, &paper, &ink);
    EXPECT_EQ(ink.PixelGet(0, 0).Word(), 0u);
}

TEST(FilterExtractingLines, MaskIsOnFrom128)
{
    CImageTile32 img = Row32({0xFFFFFFFFu, 0xFFFFFFFFu});
    CImageTile8 mask;
    mask.Resize(2, 1);
    // Here the mask is a switch and not a blend: 127 leaves the pixel alone, and 128 applies the
    // full result instead of half of it.
    mask.PixelSet(0, 0, 127);
    mask.PixelSet(1, 0, 128);
    CFilterInfo info;
    info.Set(&img, 0, 0, &mask, nullptr);
    const CLevelTableInfo id;
    FilterExtractingLines(&info, &id, &img);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(img.PixelGet(1, 0).Word(), 0u);
}
