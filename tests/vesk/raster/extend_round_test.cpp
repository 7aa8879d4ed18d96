/*
 * Checks the round dilation of an 8-bit image, mainly against a brute-force maximum over a disc.
 * Images are built from row-major value lists and read back as such lists through Values, so one
 * comparison covers a whole result. Other tests count the pixels grown from one dot and try a huge
 * radius, a cancelled run and a null image. ExtendRound works in place, so the reference or a
 * saved copy has to be taken before the call.
 */
#include "vesk/raster/extend_round.h"

#include "tests/vesk/image/pixel_lists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace vesk;
using vesk_test::Values;

namespace {

CImage8 MakeImage(int w, int h, const std::vector<uint8_t>& values)
{
    CImage8 img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.PixelSet(x, y, values[size_t(y) * w + x]);
    return img;
}

// Every pixel takes the largest value at an offset with dx^2 + dy^2 <= n^2; outside counts as 0.
std::vector<uint8_t> DiscReference(const CImage8& img, int n)
{
    const int w = img.Width(), h = img.Height();
    std::vector<uint8_t> out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Starting from 0 lets neighbours outside the image drop out, since a 0 read there
            // cannot exceed m.
            uint8_t m = 0;
            for (int dy = -n; dy <= n; ++dy)
                for (int dx = -n; dx <= n; ++dx)
                    if (dx * dx + dy * dy <= n * n && img.PixelGet(x + dx, y + dy) > m)
                        m = img.PixelGet(x + dx, y + dy);
            out[size_t(y) * w + x] = m;
        }
    return out;
}

int g_reports = 0;
bool CancelAtOnce(CCallbackInfo)
{
    ++g_reports;
    return false;
}
// Each reading is 1000 above the last, so the cancel test does not depend on how much real time
// passes.
uint64_t g_tick = 0;
uint64_t SteppingClock()
{
    return g_tick += 1000;
}

} // namespace

TEST(ExtendRound, DiscHalfWidths)
{
    EXPECT_EQ(NCircleHalfWidths(0), (std::vector<int>{0}));
    // Entry i is the reach of row dy = i - n, the whole part of sqrt(n^2 - dy^2): for n = 2, dy =
    // 1 gives sqrt 3, hence 1.
    EXPECT_EQ(NCircleHalfWidths(2), (std::vector<int>{0, 1, 2, 1, 0}));
    EXPECT_EQ(NCircleHalfWidths(3), (std::vector<int>{0, 2, 2, 3, 2, 2, 0}));
    EXPECT_TRUE(NCircleHalfWidths(-1).empty());
}

// Sparse masks, dense random values and ink at the border against the brute-force disc.
TEST(ExtendRound, MatchesDiscReference)
{
    std::mt19937 rng(7);
    struct TCase
    {
        const char* name;
        int w, h;
        int density; // percent of inked pixels
    };
    const TCase cases[] = {
        {"single row", 17, 1, 20}, {"sparse", 23, 19, 3}, {"dense", 16, 21, 60}, {"tiny", 2, 3, 50}};
    for (const TCase& c : cases) {
        std::vector<uint8_t> v(size_t(c.w) * c.h);
        for (uint8_t& p : v)
            p = int(rng() % 100) < c.density ? uint8_t(1 + rng() % 255) : 0;
        v[0] = 200; // ink in the corner: the disc must be clipped, not wrapped
        for (int n : {0, 1, 3, 5}) {
            SCOPED_TRACE(std::string(c.name) + " radius " + std::to_string(n));
            CImage8 img = MakeImage(c.w, c.h, v);
            const std::vector<uint8_t> want = DiscReference(img, n);
            ASSERT_TRUE(ExtendRound(&img, n));
            EXPECT_EQ(img.Width(), c.w);
            EXPECT_EQ(img.Height(), c.h);
            EXPECT_EQ(Values<uint8_t>(img), want);
        }
    }
}

TEST(ExtendRound, SinglePixelBecomesTheDisc)
{
    for (int n : {1, 2, 3}) {
        CImage8 img(11, 11);
        img.Fill(TBpp8(0));
        img.PixelSet(5, 5, 255);
        ASSERT_TRUE(ExtendRound(&img, n));
        int inked = 0;
        for (uint8_t p : Values<uint8_t>(img))
            inked += p == 255;
        // Each disc row has 2 * half width + 1 pixels: 1+3+5+3+1 = 13 for radius 2. From the
        // centre (5, 5), radius 3 reaches 2..8, so nothing is clipped.
        EXPECT_EQ(inked, n == 1 ? 5 : n == 2 ? 13 : 29) << "radius " << n;
    }
}

TEST(ExtendRound, RadiusBeyondTheImageFillsWithTheMaximum)
{
    CImage8 img(4, 3);
    img.Fill(TBpp8(0));
    img.PixelSet(0, 0, 90);
    img.PixelSet(3, 2, 40);
    // The square of this radius is 2^60, beyond a 32-bit int.
    ASSERT_TRUE(ExtendRound(&img, 1 << 30));
    EXPECT_EQ(Values<uint8_t>(img), std::vector<uint8_t>(12, 90));
}

TEST(ExtendRound, CancelledLeavesTheImageUnchanged)
{
    CCallbackInfo::SetClock(SteppingClock);
    CImage8 img(12, 12);
    img.Fill(TBpp8(0));
    img.PixelSet(6, 6, 255);
    const std::vector<uint8_t> before = Values<uint8_t>(img);
    g_reports = 0;
    // EXPECT rather than ASSERT from here on, so a failure still reaches the call that takes the
    // stepping clock out again.
    EXPECT_FALSE(ExtendRound(&img, 3, CancelAtOnce));
    EXPECT_EQ(g_reports, 1);
    EXPECT_EQ(Values<uint8_t>(img), before);
    CCallbackInfo::SetClock(nullptr);
}

TEST(ExtendRound, NullImageIsRefused)
{
    EXPECT_FALSE(ExtendRound(nullptr, 2));
}
