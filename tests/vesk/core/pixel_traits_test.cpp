#include "vesk/core/pixel_traits.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace vesk;

namespace {

template <class P, class TChannel, class TOpacity, int kDepth, uint64_t kFull> constexpr bool Facts()
{
    using R = TPixelTraits<P>;
    // Exact types: overloads and integer promotion depend on them.
    return std::is_same_v<typename R::TPixel, P> && std::is_same_v<typename R::TChannel, TChannel> &&
           std::is_same_v<typename R::TOpacity, TOpacity> &&
           std::is_same_v<std::remove_cv_t<decltype(R::kFull)>, TOpacity> && R::kDepth == kDepth &&
           R::kFull == kFull;
}

} // namespace

static_assert(Facts<TBpp1, uint8_t, uint8_t, 1, 255>());
static_assert(Facts<TBpp8, uint8_t, uint8_t, 8, 255>());
static_assert(Facts<TBpp16, uint16_t, uint16_t, 16, 65535>());
static_assert(Facts<TBpp32, uint8_t, uint8_t, 32, 255>());
static_assert(Facts<TBpp64, uint16_t, uint16_t, 64, 65535>());

// Each list entry names a pixel of its bit count and the image class of that depth; the packed one-bit
// pixel is the only one whose size is not its depth.
#define VESK_CHECK_DEPTH(n, P, I)                                                                            \
    static_assert(TPixelTraits<P>::kDepth == n);                                                             \
    static_assert(n == 1 || sizeof(P) * 8 == n);
VESK_FOR_EACH_DEPTH(VESK_CHECK_DEPTH)
#undef VESK_CHECK_DEPTH

namespace {

template <class P> constexpr int Count()
{
    int k = 0;
#define VESK_COUNT_DEPTH(n, Q, I) k += std::is_same_v<P, Q> ? 1 : 0;
    VESK_FOR_EACH_DEPTH(VESK_COUNT_DEPTH)
#undef VESK_COUNT_DEPTH
    return k;
}

constexpr bool InGrey(int n)
{
#define VESK_GREY_DEPTH(m, Q, I)                                                                             \
    if (n == m) return sizeof(Q) == sizeof(typename TPixelTraits<Q>::TChannel);
    VESK_FOR_EACH_GREY_DEPTH(VESK_GREY_DEPTH)
#undef VESK_GREY_DEPTH
    return false;
}

constexpr bool InColour(int n)
{
#define VESK_COLOUR_DEPTH(m, Q, I)                                                                           \
    if (n == m) return sizeof(Q) == 4 * sizeof(typename TPixelTraits<Q>::TChannel);
    VESK_FOR_EACH_COLOUR_DEPTH(VESK_COLOUR_DEPTH)
#undef VESK_COLOUR_DEPTH
    return false;
}

} // namespace

// Every depth is listed once; the subsets hold exactly the single-channel and the four-channel depths.
static_assert(Count<TBpp1>() == 1 && Count<TBpp8>() == 1 && Count<TBpp16>() == 1 && Count<TBpp32>() == 1 &&
              Count<TBpp64>() == 1);
static_assert(InGrey(8) && InGrey(16) && !InGrey(1) && !InGrey(32) && !InGrey(64));
static_assert(InColour(32) && InColour(64) && !InColour(1) && !InColour(8) && !InColour(16));

TEST(PixelTraits, DivRoundsAsTheCompositingArithmetic)
{
    // Floor of x / full over the products of two channel values, and the depth's own division beyond.
    for (uint64_t a = 0; a <= 255; a += 15)
        for (uint64_t b = 0; b <= 255; b += 17) {
            EXPECT_EQ(TPixelTraits<TBpp8>::Div(a * b), a * b / 255);
            EXPECT_EQ(TPixelTraits<TBpp32>::Div(a * b), a * b / 255);
            EXPECT_EQ(TPixelTraits<TBpp1>::Div(a * b), a * b / 255);
        }
    for (uint64_t a = 0; a <= 65535; a += 4369)
        for (uint64_t b = 0; b <= 65535; b += 3855) {
            EXPECT_EQ(TPixelTraits<TBpp16>::Div(a * b), a * b / 65535);
            EXPECT_EQ(TPixelTraits<TBpp64>::Div(a * b), a * b / 65535);
        }
    // Full times full is full on every depth.
    EXPECT_EQ(TPixelTraits<TBpp32>::Div(255u * 255u), 255u);
    EXPECT_EQ(TPixelTraits<TBpp64>::Div(65535ull * 65535ull), 65535u);
    const uint64_t big = uint64_t(1) << 40;
    EXPECT_EQ(TPixelTraits<TBpp8>::Div(big), div255_64(big));
    EXPECT_EQ(TPixelTraits<TBpp16>::Div(big), div65535_64(big));
}
