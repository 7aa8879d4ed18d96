// The vector roads of the grey and line-extraction passes against their plain loops: random layers with
// every alpha class, rectangles of odd lengths and offsets, with and without masks; the bytes of the Avx2
// run must equal those of the Plain run.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filter/grey_filter.h"
#include "vesk/core/simd.h"

using namespace vesk;

namespace {

uint32_t Next(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// Alpha 0, 255 or anything, in patches; some tiles left absent and some uniform.
template <class T> void Fill(CImageTile<T>& img, uint32_t seed)
{
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // With the 301 by 263 layers used below, this skips just the tile in column 1, row 1
            // (1 * 3 + 1 = 4), which stays unallocated.
            if (((x / 128) * 3 + (y / 128)) % 5 == 4) continue;
            // Alpha classes change every 7 pixels along a row, so eight neighbouring pixels, one
            // AVX2 register of 32-bit pixels, always mix at least two classes.
            const uint32_t k = (x / 7 + y / 5) % 3;
            const uint32_t a = k == 0 ? 0 : k == 1 ? 255 : Next(seed) & 255;
            typename CImageTile<T>::P v;
            if constexpr (CImageTile<T>::kDepth == 32) {
                v = TBpp32::FromWord((Next(seed) & 0xFFFFFF) | a << 24);
            } else {
                // Multiplying by 257 widens 8 bits to 16 exactly: 0 stays 0 and 255 becomes 65535,
                // so both extremes keep their meaning at the deeper format.
                const uint16_t a16 = uint16_t(k == 2 ? Next(seed) & 65535 : a * 257);
                v = TBpp64(uint16_t(Next(seed)), uint16_t(Next(seed)), uint16_t(Next(seed)), a16);
            }
            img.AllocTile(x / 128, y / 128)->PixelSetNC(x % 128, y % 128, v);
        }
    // The loop also writes noise into the top right tile, so the uniform colour has to be set
    // after it.
    typename CImageTile<T>::P u{};
    u.b = 77;
    u.r = 200;
    u.a = 255;
    img.SetTileColor(img.cols - 1, 0, u);
}

template <class T> bool Same(const CImageTile<T>& a, const CImageTile<T>& b)
{
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y))) return false;
    return true;
}

struct TCase
{
    // Used only when mask is 0; for masked cases the area comes from CFilterInfo::Set.
    NRECT rect;
    int mask; // 0 none, 1 aligned, 2 unaligned
};

// The cases every pass runs: whole layers (the 64-bit road needs a large area), odd rectangles and masks.
std::vector<TCase> Cases(int w, int h)
{
    // The position in this list is the case number printed on failure. The rectangle 9 pixels wide
    // is one more than eight, and the one at (-5, -9) starts outside the layer, so the pass has to
    // clip it.
    return {{NRECT(0, 0, w, h), 0},      {NRECT(3, 1, w - 8, h - 3), 0}, {NRECT(131, 7, 9, 200), 0},
            {NRECT(-5, -9, 77, 301), 0}, {NRECT(0, 0, w, h), 1},         {NRECT(0, 0, w, h), 2}};
}

// f(info, image) at the Plain and the Avx2 level on copies of one layer, for every case.
template <class T, class F> void Differential(int w, int h, F&& f)
{
    // GTEST_SKIP returns from this function only, so a test with two calls reaches the second,
    // which then skips in the same way.
    if (NSimdCpuLevel() != TSimdLevel::Avx2) GTEST_SKIP() << "no AVX2";
    CImageTile<T> src;
    src.Resize(w, h);
    Fill(src, 41);
    CImageTile8 mask;
    // The 64 spare pixels keep the whole layer inside the mask even at the largest offset, 13
    // across and 15 down.
    mask.Resize(w + 64, h + 64);
    uint32_t s = 5;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            mask.PixelSet(x, y, uint8_t((x / 50 + y / 40) % 3 == 0 ? 0 : (x / 50) % 2 ? 255 : Next(s)));
    int n = 0;
    for (const TCase& c : Cases(w, h)) {
        CImageTile<T> plain, avx2;
        plain.Copy(src);
        avx2.Copy(src);
        CFilterInfo info;
        if (c.mask == 0) {
            info.Set(&src, nullptr);
            info.rect = c.rect;
        } else {
            const int ofs = c.mask == 1 ? 0 : 13;
            info.Set(&src, ofs, ofs + 2, &mask, nullptr);
        }
        {
            // The braces end this object's life before the next level is chosen, so the two
            // settings do not overlap.
            CSimdLevelForTests level(TSimdLevel::Plain);
            f(&info, &plain);
        }
        {
            CSimdLevelForTests level(TSimdLevel::Avx2);
            f(&info, &avx2);
        }
        EXPECT_TRUE(Same(plain, avx2)) << "case " << n;
        ++n;
    }
}

} // namespace

TEST(TableLanes, Grey32)
{
    Differential<CImage32>(301, 263,
                           [](const CFilterInfo* info, CImageTile32* img) { FilterMonoY(info, img); });
    Differential<CImage32>(301, 263,
                           [](const CFilterInfo* info, CImageTile32* img) { FilterMonoRGB(info, img); });
}

TEST(TableLanes, Grey64)
{
    Differential<CImage64>(301, 263,
                           [](const CFilterInfo* info, CImageTile64* img) { FilterMonoY(info, img); });
    Differential<CImage64>(301, 263,
                           [](const CFilterInfo* info, CImageTile64* img) { FilterMonoRGB(info, img); });
}

TEST(TableLanes, GreyFlat32)
{
    if (NSimdCpuLevel() != TSimdLevel::Avx2) GTEST_SKIP() << "no AVX2";
    uint32_t s = 17;
    // Widths around eight pixels per register: less than one, exactly one, one plus a single
    // pixel, and longer rows with remainders of 5 (61 = 7 * 8 + 5) and 2 (130 = 16 * 8 + 2).
    for (int w : {1, 7, 8, 9, 61, 130}) {
        CImage32 src(w, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t a = (x + y) % 3 == 0 ? 0 : (x + y) % 3 == 1 ? 255 : Next(s) & 255;
                src.PixelSetNC(x, y, TBpp32::FromWord((Next(s) & 0xFFFFFF) | a << 24));
            }
        for (bool mean : {false, true}) {
            // The filters work in place, so both runs need their own copy of the same source.
            CImage32 plain(src), avx2(src);
            {
                CSimdLevelForTests level(TSimdLevel::Plain);
                mean ? FilterMonoRGB(&plain) : FilterMonoY(&plain);
            }
            {
                CSimdLevelForTests level(TSimdLevel::Avx2);
                mean ? FilterMonoRGB(&avx2) : FilterMonoY(&avx2);
            }
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(plain.PixelGetNC(x, y).Word(), avx2.PixelGetNC(x, y).Word())
                        << w << " " << mean;
        }
    }
}

TEST(TableLanes, ExtractLines32)
{
    CLevelTableInfo l;
    l.inputBlack = 0.1;
    l.inputWhite = 0.8;
    l.gamma = 0.7;
    // The lambda holds the levels by reference, which is valid because Differential has finished
    // calling it when it returns.
    Differential<CImage32>(
        301, 263, [&](const CFilterInfo* info, CImageTile32* img) { FilterExtractingLines(info, &l, img); });
}
