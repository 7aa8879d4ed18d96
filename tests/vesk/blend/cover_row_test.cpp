#include "vesk/blend/cover_row.h"

#include "vesk/blend/blend_formula_da.h"
#include "vesk/core/simd.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace vesk;

namespace {

// Destinations in runs of one alpha class (transparent, opaque, partial, nearly clear, nearly opaque), some
// of them already of the colour in one channel or all three, under coverages in runs of none, full and any.
// A row painted by one colour holds only that colour at any alpha and transparent pixels of any channels.
void Rows(std::mt19937& rng, const TBpp64& colour, std::vector<TBpp64>& dst, std::vector<uint8_t>& cover,
          bool painted)
{
    int kind = 0, coverKind = 0;
    for (size_t i = 0; i < dst.size(); ++i) {
        if (rng() % 10 == 0) kind = int(rng() % 5);
        if (rng() % 12 == 0) coverKind = int(rng() % 3);
        const uint16_t a = kind == 0   ? 0
                           : kind == 1 ? 65535
                           : kind == 2 ? uint16_t(rng())
                           : kind == 3 ? 1
                                       : 65534;
        TBpp64 d{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), a};
        const unsigned same = rng() % 6;
        if (same == 0) d.b = colour.b;
        if (same == 1 || (painted && a != 0)) d = TBpp64(colour.b, colour.g, colour.r, a);
        dst[i] = d;
        cover[i] = coverKind == 0 ? 0 : coverKind == 1 ? 255 : uint8_t(rng());
    }
}

} // namespace

// The row against the pixel setter one pixel at a time, at every vector level, for colours of every alpha
// class, opacities from full to none, lengths with and without a tail shorter than a block, and rows mixed
// or painted by the colour alone; with no room past the run, and with room for a whole block past its tail,
// whose pixels (their coverage bytes not 0) must come out as they were.
TEST(SetDACoverRow64, EqualsThePixelSetterAtEveryLevel)
{
    std::mt19937 rng(2024);
    const TBpp64 colours[] = {TBpp64(0, 0, 65535, 65535), TBpp64(1234, 54321, 777, 65535),
                              TBpp64(40000, 20000, 100, 30000), TBpp64(9, 8, 7, 1), TBpp64(500, 600, 700, 0)};
    constexpr int kPast = 8;
    for (TSimdLevel level : {TSimdLevel::Plain, NSimdCpuLevel()}) {
        CSimdLevelForTests scoped(level);
        for (const TBpp64& colour : colours)
            for (const uint32_t opacity : {65535u, 65534u, 32768u, 255u, 1u, 0u})
                for (const int n : {3, 5, 8, 13, 203})
                    for (const bool painted : {false, true})
                        for (const int room : {0, n + kPast}) {
                            std::vector<TBpp64> dst(size_t(n + kPast));
                            std::vector<uint8_t> cover(size_t(n + kPast));
                            Rows(rng, colour, dst, cover, painted);
                            for (int i = n; i < n + kPast; ++i)
                                cover[size_t(i)] = 255;
                            std::vector<TBpp64> want = dst;
                            for (int i = 0; i < n; ++i)
                                if (cover[size_t(i)])
                                    PixelSetDA(&want[size_t(i)], &colour,
                                               uint16_t(cover[size_t(i)] * opacity / 255));
                            NSetDACoverRow64(dst.data(), colour, cover.data(), n, opacity, room);
                            for (int i = 0; i < n + kPast; ++i)
                                ASSERT_EQ(dst[size_t(i)].Word(), want[size_t(i)].Word())
                                    << "level " << int(level) << " colour " << colour.Word() << " opacity "
                                    << opacity << " n " << n << " painted " << painted << " room " << room
                                    << " pixel " << i;
                        }
    }
}
