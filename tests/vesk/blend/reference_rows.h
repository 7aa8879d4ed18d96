// The harness of the suites of 8-bit coverage onto colour pixels (32 and 64 bits): one pixel or a row
// through the kernel a request selects, random destination pixels and coverage masks, the run of random
// rows against a formula written out pixel by pixel, and the blend-mode kernels with their formulas.
#pragma once

#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/blt8.h"
#include "vesk/image/image8.h"

#include "tests/vesk/blend/blt_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace vesk_test {

inline vesk::TBltFunc<vesk::TBpp8, vesk::TBpp32> Coverage8Kernel(const vesk::CBltInfo<vesk::TBpp32>* info)
{
    return vesk::CBlt8::GetFunc32(info);
}
inline vesk::TBltFunc<vesk::TBpp8, vesk::TBpp64> Coverage8Kernel(const vesk::CBltInfo<vesk::TBpp64>* info)
{
    return vesk::CBlt8::GetFunc64(info);
}

// One pixel under one coverage value.
template <class D> D Paint(const vesk::CBltInfo<D>& info, D d, vesk::TBpp8 c)
{
    Coverage8Kernel (&info)(&info, &d, &c, 1);
    return d;
}

// Transparent, opaque, barely covered and random alphas; now and then channels equal to the colour's.
template <class D> D RandomPixel(std::mt19937& rng, const D& colour)
{
    using C = decltype(D::a);
    constexpr C kFull = std::numeric_limits<C>::max();
    const C a = std::vector<C>{0, kFull, C(rng()), 1}[rng() % 4];
    if (rng() % 6 == 0) return D(colour.b, C(rng()), colour.r, a);
    return D(C(rng()), C(rng()), C(rng()), a);
}

// A small mask that the kernels read wrapping around, and one wider than the eight-pixel steps, read in
// place where a step does not wrap around its row.
struct TRowMasks
{
    vesk::CImage8 small{3, 2};
    vesk::CImage8 wide{37, 3};
    TRowMasks()
    {
        const vesk::TBpp8 values[6] = {255, 0, 128, 40, 200, 90};
        for (int k = 0; k < 6; ++k)
            small.PixelSetNC(k % 3, k / 3, values[k]);
        for (int k = 0; k < 37 * 3; ++k)
            wide.PixelSetNC(k % 37, k / 37, values[(k * 7 + k / 5) % 6]);
    }
};

// A random request of the given kind for the row runs: a colour (opaque half the time), an opacity (full,
// half, the least, none or any), gamma or not, and half the time one of the masks at a random mode, mask
// opacity and offset. True when it took a mask.
template <class D>
bool RandomRequest(std::mt19937& rng, vesk::TBltType type, const TRowMasks& masks, vesk::CBltInfo<D>& info)
{
    using C = decltype(D::a);
    constexpr C kFull = std::numeric_limits<C>::max();
    info = vesk::CBltInfo<D>(type);
    info.color = D(C(rng()), C(rng()), C(rng()), rng() % 2 ? kFull : C(rng()));
    info.opacity = std::vector<C>{kFull, kFull, C(kFull / 2 + 1), 1, 0, C(rng())}[rng() % 6];
    info.gamma = rng() % 2;
    if (!(rng() % 2)) return false;
    info.mask = rng() % 2 ? &masks.small : &masks.wide;
    info.maskMode = int(rng() % 4);
    info.maskOpacity = rng() % 2 ? 255 : int(rng() % 256);
    info.maskX = int(rng() % 7) - 3;
    return true;
}

template <class D> using TReference = D (*)(const vesk::CBltInfo<D>&, int, D, vesk::TBpp8);

// 400 random rows, each set up by make(rng, k, info, src, dst), through the kernel their request selects,
// against the reference applied pixel by pixel.
template <class D, class Make>
void ExpectRowsMatchReference(uint32_t seed, TReference<D> reference, Make make)
{
    std::mt19937 rng(seed);
    for (int k = 0; k < 400; ++k) {
        vesk::CBltInfo<D> info;
        std::vector<vesk::TBpp8> src;
        std::vector<D> dst;
        make(rng, k, info, src, dst);
        std::vector<D> want(dst.size());
        for (size_t i = 0; i < dst.size(); ++i)
            want[i] = reference(info, int(i), dst[i], src[i]);
        Coverage8Kernel (&info)(&info, dst.data(), src.data(), int(src.size()));
        ASSERT_EQ(Words(dst), Words(want)) << "case " << k;
    }
}

// Under gamma a pass at opacity 0 leaves the pixels exactly, for every kernel that honours the flag: the
// table round trip must not move them.
template <class D> void ExpectGammaAtOpacityZeroLeavesRows(uint32_t seed, D colour, uint32_t firstRange)
{
    using C = decltype(D::a);
    constexpr C kFull = std::numeric_limits<C>::max();
    std::mt19937 rng(seed);
    for (int id = vesk::kBltNormal; id <= vesk::kBltInvDA; ++id) {
        vesk::CBltInfo<D> info{vesk::TBltType(id)};
        info.color = colour;
        info.gamma = true;
        info.opacity = 0;
        std::vector<vesk::TBpp8> src(16, 255);
        std::vector<D> dst(src.size());
        for (D& p : dst)
            p = D(C(rng() % firstRange), C(rng()), C(rng()), rng() % 2 ? kFull : C(1 + rng() % (kFull - 1u)));
        std::vector<D> row = dst;
        Coverage8Kernel (&info)(&info, row.data(), src.data(), int(src.size()));
        EXPECT_EQ(Words(row), Words(dst)) << "id " << id;
    }
}

// The blend-mode kernels, keep-alpha and destination-alpha, with the pixel formulas they apply.
template <class D> struct TCoverageMode
{
    using TFormula = void (*)(D*, const D*, typename vesk::CBltInfo<D>::TOpacity);
    const char* name;
    vesk::TBltFunc<vesk::TBpp8, D> keepKernel, daKernel;
    TFormula keep, da;
};

#define VESK_TEST_COVERAGE_MODE(Name, F)                                                                     \
    {#Name, &vesk::CBlt8::Name, &vesk::CBlt8::Name##DA, &vesk::PixelSet##Name, &vesk::PixelSet##Name##DA},
template <class D>
inline const TCoverageMode<D> kCoverageModes[] = {VESK_BLEND_MODES(VESK_TEST_COVERAGE_MODE)};
#undef VESK_TEST_COVERAGE_MODE

} // namespace vesk_test
