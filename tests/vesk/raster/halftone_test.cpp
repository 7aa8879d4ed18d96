#include "vesk/raster/halftone.h"

#include "vesk/core/simd.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace vesk;

namespace {

int InkCount(const CImage1* img)
{
    int n = 0;
    for (int y = 0; y < img->Height(); y++)
        for (int x = 0; x < img->Width(); x++)
            if (img->PixelGet(x, y) & 1) n++;
    return n;
}

// Inked pixels of DitherPixel over a window of whole 16-cell periods.
int ScreenInk(const CHalftoneData& h, int density)
{
    int n = 0;
    for (int y = 0; y < 16 * h.CellHeight(); y++)
        for (int x = 0; x < 16 * h.CellWidth(); x++)
            if (h.DitherPixel(x, y, density) & 1) n++;
    return n;
}

} // namespace

TEST(CHalftoneData, CellSizeFollowsRulingAndResolution)
{
    struct Case
    {
        THalftoneType type;
        double lines;
        int dpi;
        int cell;
    };
    const Case cases[] = {
        {1, 60, 600, 7},                    // 600 / 60 / sqrt 2 = 7.07
        {1, 60, 1358, 16},                  // 16.004: trial discs instead of growth sequences
        {1, 60, 1272, 15},                  // 14.99 rounds up
        {1, 300, 300, 2},                   // below 3 becomes 2
        {2, 60, 600, 10},  {3, 40, 100, 3}, // 2.5 rounds half away from zero
    };
    for (const Case& c : cases) {
        CHalftoneData h;
        h.Create(c.type, c.lines, c.dpi);
        EXPECT_EQ(h.CellWidth(), c.cell) << c.type << " " << c.lines << " " << c.dpi;
        EXPECT_EQ(h.CellHeight(), c.cell);
    }
}

TEST(CHalftoneData, InkGrowsWithDensity)
{
    struct Case
    {
        THalftoneType type;
        int dpi;
    };
    const Case cases[] = {{1, 600}, {1, 1358}, {2, 600}, {3, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " dpi " << c.dpi);
        CHalftoneData h;
        h.Create(c.type, 60, c.dpi);
        const int area = h.CellWidth() * h.CellHeight();
        // Cell ink counts never fall within each half (dots, then holes) and span paper to nearly full ink.
        EXPECT_EQ(InkCount(h.Cell(0)), 0);
        for (int i = 1; i < 256; i++) {
            if (c.type == 1 && i == 128) continue;
            EXPECT_GE(InkCount(h.Cell(i)), InkCount(h.Cell(i - 1))) << "cell " << i;
        }
        EXPECT_GE(InkCount(h.Cell(127)), area * 2 / 5);
        if (c.type != 1) {
            EXPECT_EQ(InkCount(h.Cell(255)), area);
        }

        // The rendered screen, cells and dithering between them, darkens monotonically.
        int prev = -1;
        for (int d = 0; d < 256; d += 3) {
            int ink = ScreenInk(h, d);
            EXPECT_GE(ink, prev) << "density " << d;
            prev = ink;
        }
        EXPECT_EQ(ScreenInk(h, 0), 0);
        EXPECT_EQ(ScreenInk(h, 255), 256 * area);
    }
}

TEST(CHalftoneData, DotScreenCheckerOfDotsAndHoles)
{
    CHalftoneData h;
    h.Create(1, 60, 600);
    const int cw = h.CellWidth(), ch = h.CellHeight();
    for (int d : {1, 40, 127, 128, 200, 254}) {
        for (int y = 0; y < 4 * ch; y++)
            for (int x = 0; x < 4 * cw; x++) {
                bool odd = ((x / cw + y / ch) & 1) != 0;
                bool ink = (h.DitherPixel(x, y, d) & 1) != 0;
                if (odd && d < 128) {
                    EXPECT_FALSE(ink) << x << "," << y << " d " << d;
                }
                if (!odd && d >= 128) {
                    EXPECT_TRUE(ink) << x << "," << y << " d " << d;
                }
            }
    }
    // The 8-bit screen follows the same parity.
    EXPECT_EQ(h.Pixel8(cw, 0, 100), 0);
    EXPECT_EQ(h.Pixel8(0, 0, 200), 255);
    EXPECT_EQ(h.Pixel8(3, 3, 0), 0);
    EXPECT_EQ(h.Pixel8(3, 3, 255), 255);
    EXPECT_GT(h.Pixel8(cw / 2, ch / 2, 100), 0); // dot centre
}

TEST(CHalftoneData, LineScreensGrowBandsFromTheEdge)
{
    CHalftoneData xs, ys;
    xs.Create(2, 60, 600);
    ys.Create(3, 60, 600);
    const int n = xs.CellWidth();
    // About a third of the rows (columns) inked at density 85, from row (column) 0.
    const CImage1* xc = xs.Cell(85);
    const CImage1* yc = ys.Cell(85);
    for (int k = 0; k < n; k++) {
        EXPECT_TRUE(xc->PixelGet(k, 0) & 1);
        EXPECT_FALSE(xc->PixelGet(k, n - 1) & 1);
        EXPECT_TRUE(yc->PixelGet(0, k) & 1);
        EXPECT_FALSE(yc->PixelGet(n - 1, k) & 1);
    }
    // 8-bit band: density 128 of a 10-pixel cell covers 5 full rows.
    EXPECT_EQ(xs.Pixel8(3, 4, 128), 255);
    EXPECT_EQ(xs.Pixel8(3, 5, 128), 0);
    EXPECT_EQ(ys.Pixel8(4, 3, 128), 255);
    EXPECT_EQ(ys.Pixel8(5, 3, 128), 0);
    EXPECT_EQ(xs.Pixel(0, 0, 255), 1);
    EXPECT_EQ(xs.Pixel(0, 0, 0), 0);
}

TEST(CHalftoneData, CopyRegeneratesAndClearFrees)
{
    CHalftoneData src;
    src.Create(2, 50, 600);
    CHalftoneData dst;
    dst.Create(1, 60, 600);
    dst.Copy(src);
    EXPECT_EQ(dst.Type(), 2);
    EXPECT_EQ(dst.CellWidth(), src.CellWidth());
    for (int d = 0; d < 256; d += 17)
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 24; x++)
                EXPECT_EQ(dst.DitherPixel(x, y, d), src.DitherPixel(x, y, d));

    const size_t full = dst.SizeActual();
    dst.Clear();
    EXPECT_FALSE(dst.HasCells());
    EXPECT_LT(dst.SizeActual(), full);
    EXPECT_EQ(dst.DitherPixel(3, 3, 100), 0); // no cells: no ink, no crash

    CHalftoneData none;
    none.Copy(CHalftoneData());
    EXPECT_EQ(none.Type(), 0);
    EXPECT_FALSE(none.HasCells());
}

TEST(CDither, DefaultsToDotScreen)
{
    CDither d;
    EXPECT_EQ(d.Type(), 0);
    EXPECT_EQ(d.Halftone().Type(), 1);
    EXPECT_EQ(d.Halftone().CellWidth(), 7);
    EXPECT_EQ(d.Halftone().CellHeight(), 7);
    for (int y = -20; y < 20; y++)
        for (int x = -20; x < 20; x++) {
            EXPECT_FALSE(d.Exists(x, y, 0));
            EXPECT_TRUE(d.Exists(x, y, 255));
        }
}

TEST(CDither, ThresholdAndMatrices)
{
    CDither d;
    d.SetType(1);
    EXPECT_TRUE(d.Exists(5, 9, 128));
    EXPECT_FALSE(d.Exists(5, 9, 127));

    d.SetType(2);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            EXPECT_FALSE(d.Exists(x, y, 0));
            EXPECT_TRUE(d.Exists(x, y, 255));
        }

    d.SetType(3); // row order: level 64 inks exactly row 0 of each block
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(d.Exists(x, y, 64), y % 4 == 0) << x << "," << y;

    d.SetType(4); // column order
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(d.Exists(x, y, 64), x % 4 == 0) << x << "," << y;
}

TEST(CDither, NegativeCoordinatesContinueThePattern)
{
    CDither d;
    for (TDither t : {2, 3, 4}) {
        d.SetType(t);
        for (int level : {30, 64, 150})
            for (int y = -9; y < 0; y++)
                for (int x = -9; x < 0; x++)
                    EXPECT_EQ(d.Exists(x, y, uint8_t(level)), d.Exists(x + 12, y + 16, uint8_t(level)))
                        << "type " << t << " at " << x << "," << y;
    }
    // Row order at level 64: the row just above 0 is the last row of a block, so it stays paper.
    d.SetType(3);
    EXPECT_FALSE(d.Exists(0, -1, 64));
    EXPECT_TRUE(d.Exists(-3, -4, 64));

    // The dot screen repeats every 16 cells, across 0 as well.
    CDither s;
    const int period = 16 * s.Halftone().CellWidth();
    for (int level : {60, 200})
        for (int y = -15; y < 0; y++)
            for (int x = -15; x < 0; x++)
                EXPECT_EQ(s.Exists(x, y, uint8_t(level)),
                          s.Exists(x + period, y + 2 * period, uint8_t(level)));
}

TEST(CDither, CustomMatrix)
{
    CDither d;
    d.SetType(2);
    d.SetSize(2);
    d.Clear();
    d.Set(1, 0, 3);
    d.Set(1, 1, 2);
    const std::vector<int> before = d.Matrix();
    d.Set(-1, 0, 9);
    d.Set(2, 0, 9);
    d.Set(0, 2, 9);
    EXPECT_EQ(d.Matrix(), before);
    EXPECT_EQ(before, (std::vector<int>{0, 3, 0, 2}));
    // 4 x value < level
    EXPECT_TRUE(d.Exists(0, 0, 1));
    EXPECT_FALSE(d.Exists(1, 0, 12));
    EXPECT_TRUE(d.Exists(1, 0, 13));
    EXPECT_FALSE(d.Exists(1, 1, 8));
    EXPECT_TRUE(d.Exists(-1, -1, 9));

    d.SetSize(0); // an empty matrix answers no ink rather than dividing by zero
    EXPECT_FALSE(d.Exists(3, 3, 255));
    d.SetSize(-4);
    EXPECT_EQ(d.Size(), 0);
    EXPECT_FALSE(d.Exists(3, 3, 255));

    d.SetHalftoneInfo(30, 600); // takes effect at the next SetType(0)
    d.SetType(0);
    EXPECT_EQ(d.Halftone().CellWidth(), 14);
}

TEST(CDitherTable, RepeatsEvery512AndBuildsOnceAcrossThreads)
{
    std::vector<std::vector<uint8_t>> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < 256; i++)
                seen[size_t(t)].push_back(CDitherTable::Get(i * 7, i * 3));
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 1; t < 4; t++)
        EXPECT_EQ(seen[size_t(t)], seen[0]);

    bool varied = false;
    for (int y = -600; y < 600; y += 37)
        for (int x = -600; x < 600; x += 41) {
            EXPECT_EQ(CDitherTable::Get(x, y), CDitherTable::Get(x + 512, y - 512));
            if (CDitherTable::Get(x, y) != CDitherTable::Get(0, 0)) varied = true;
        }
    EXPECT_TRUE(varied);
    EXPECT_EQ(g_ditherTable.Width(), 512);
    EXPECT_EQ(g_ditherTable.Height(), 512);
}

// The row forms give what the pixel forms give, for every kind, grey and cell phase (rows starting
// inside a cell and crossing several), and leave the bits past the count clear.
TEST(CHalftoneData, RowFormsMatchThePixelForms)
{
    const struct
    {
        THalftoneType type;
        double lines;
        int dpi;
    } kinds[] = {{1, 60, 600}, {1, 17, 600}, {1, 120, 350}, {2, 45, 600}, {3, 33, 600}};
    std::vector<uint8_t> density(203);
    for (size_t j = 0; j < density.size(); ++j)
        density[j] = uint8_t(j * 89 % 256);
    density[5] = 0;
    density[6] = 255;
    for (const auto& k : kinds) {
        CHalftoneData h;
        h.Create(k.type, k.lines, k.dpi);
        for (const int y : {0, 7, 29, 131}) {
            for (const int x : {0, 3, 37}) {
                const int count = int(density.size()) - (x % 5);
                std::vector<uint8_t> bits((size_t(count) + 7) / 8, 0xAA);
                std::vector<uint8_t> grey(static_cast<size_t>(count));
                h.DitherRow(x, y, density.data(), count, bits.data());
                h.Pixel8Row(x, y, density.data(), count, grey.data());
                for (int j = 0; j < count; ++j) {
                    ASSERT_EQ((bits[size_t(j) / 8] >> (j & 7)) & 1,
                              h.DitherPixel(x + j, y, density[size_t(j)]) & 1)
                        << k.type << " " << x << "," << y << " +" << j;
                    ASSERT_EQ(grey[size_t(j)], h.Pixel8(x + j, y, density[size_t(j)])) << k.type << " +" << j;
                }
                if (count % 8) {
                    EXPECT_EQ(bits.back() >> (count % 8), 0);
                }
            }
        }
    }
}

// Every density over rows of flat grey, and a mixed row, against the pixel forms at every SIMD level: rows
// that start inside a cell, run past a whole period of cells, sit far from the origin, and cells small,
// mid-sized and too large for the tabulated road.
TEST(CHalftoneData, RowFormsMatchThePixelFormsAtEveryDensity)
{
    const struct
    {
        THalftoneType type;
        double lines;
        int dpi;
    } kinds[] = {{1, 60, 600}, {1, 300, 300}, {1, 60, 1358}, {1, 30, 1200},
                 {1, 10, 600}, {2, 60, 600},  {3, 45, 600}};
    for (const auto& k : kinds)
        for (TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
            CSimdLevelForTests scope(level);
            CHalftoneData h;
            h.Create(k.type, k.lines, k.dpi);
            const int cw = h.CellWidth(), ch = h.CellHeight();
            const int period = (k.type == 1 ? 16 : 8) * cw;
            const int count = period + 131;
            const size_t n = size_t(count);
            std::vector<uint8_t> density(n), bits((n + 7) / 8), grey(n);
            std::vector<uint16_t> wide(n);
            uint32_t seed = 12345;
            for (const int y :
                 {0, 1, ch - 1, ch, period / 2 + 1, period - 1, 3 * period + 5, (1 << 28) + 11}) {
                for (const int x : {0, 3, period - 1, (1 << 28) + 9}) {
                    for (int d = 0; d <= 256; ++d) {
                        for (uint8_t& v : density) {
                            seed = seed * 1103515245u + 12345u;
                            const uint8_t r = uint8_t(seed >> 24);
                            // 256 stands for a mixed row with paper and full ink among the greys.
                            v = d < 256 ? uint8_t(d) : r < 16 ? 0 : r > 240 ? 255 : r;
                        }
                        h.DitherRow(x, y, density.data(), count, bits.data());
                        h.Pixel8Row(x, y, density.data(), count, grey.data());
                        h.Pixel16Row(x, y, density.data(), count, wide.data());
                        for (int j = 0; j < count; ++j) {
                            const int want = h.DitherPixel(x + j, y, density[size_t(j)]) & 1;
                            ASSERT_EQ((bits[size_t(j) / 8] >> (j & 7)) & 1, want)
                                << k.type << " " << k.lines << "/" << k.dpi << " at " << x << "," << y << " +"
                                << j << " density " << int(density[size_t(j)]) << " level " << int(level);
                            ASSERT_EQ(grey[size_t(j)], h.Pixel8(x + j, y, density[size_t(j)]))
                                << k.type << " " << k.lines << "/" << k.dpi << " at " << x << "," << y << " +"
                                << j;
                            ASSERT_EQ(wide[size_t(j)], grey[size_t(j)] * 257) << "+" << j;
                        }
                        ASSERT_EQ(bits.back() >> (count % 8 ? count % 8 : 8), 0);
                    }
                }
            }
        }
}
