// The compositing rotate/zoom blit: samples over what the destination already holds.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "vesk/core/progress.h"
#include "vesk/transform/rotzoom.h"
#include "vesk/transform/sampler.h"

using namespace vesk;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Both shades are opaque, so whatever is composited over them must end with alpha 255, as
// PixelTable checks at (1, 1).
const TBpp32 kLight = TBpp32::FromWord(0xFFF0F0F0), kDark = TBpp32::FromWord(0xFFE0E0E0);

// 4 x 3, opaque but for one half-transparent pixel and one whose bits are all zero.
CImage32 Source()
{
    CImage32 img;
    img.Resize(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            img.PixelSetNC(x, y, TBpp32(uint8_t(40 * x), uint8_t(60 * y), uint8_t(200 - 30 * x), 255));
    img.PixelSetNC(1, 1, TBpp32(0, 0, 250, 128));
    img.PixelSetNC(2, 0, TBpp32::FromWord(0));
    return img;
}

CImage32 Checker(int w, int h)
{
    CImage32 img;
    img.Resize(w, h);
    img.FillChecker(kLight, kDark, 1);
    return img;
}

// What the blit must leave at (u, v), the point mapped per pixel in floating point: the sample there (the
// pixel under it, or the sampler's bilinear blend) composited over the checkerboard unless it is all zero.
CImage32 Expected(const CImage32& src, int filter, int w, int h, double angle, double cx, double cy)
{
    CImage32 out = Checker(w, h);
    const double c = std::cos(angle), s = std::sin(angle);
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            // The halves are integer divisions: for w = 4, px runs from -2 to 1, and with cx = 2
            // and no turn fx runs from 0.5 to 3.5, the middles of source columns 0 to 3. At 90
            // degrees the computed cosine is not quite 0, but a middle lies half a pixel from any
            // boundary, so the floors below do not flip.
            const double px = u - w / 2, py = v - h / 2;
            const double fx = px * c - py * s + cx + 0.5, fy = px * s + py * c + cy + 0.5;
            TBpp32 p;
            if (filter == 1) {
                // The sampler is asked beyond the image too; what it returns there meets the same
                // all-zero check as any other sample.
                PixelGetAA(&src, std::llround(fx * 65536), std::llround(fy * 65536), p);
            } else {
                // floor, not a bare cast: fx = -0.5 gives -1 and is skipped, where truncation
                // would read column 0.
                const int sx = int(std::floor(fx)), sy = int(std::floor(fy));
                if (sx < 0 || sy < 0 || sx >= src.Width() || sy >= src.Height()) continue;
                p = src.PixelGet(sx, sy);
            }
            if (p.Word() != 0) out.PixelSetDA(u, v, p, 255);
        }
    return out;
}

// Loops over the size of a, so b must be at least as large.
int Differences(const CImage32& a, const CImage32& b)
{
    int n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            n += a.PixelGet(x, y).Word() != b.PixelGet(x, y).Word();
    return n;
}

TEST(BltRotZoomComposite, PixelTable)
{
    CImage32 src = Source();
    // Expected knows no zoom, axis factors or offset, so a case added here must suit the fixed
    // 1.0, null and zeros passed below.
    const struct
    {
        const char* name;
        int filter, w, h;
        double degrees, cx, cy;
    } cases[] = {
        {"nearest 0", 0, 4, 3, 0, 2, 1},          {"bilinear 0", 1, 4, 3, 0, 2, 1},
        {"nearest 90", 0, 4, 4, 90, 2, 1},        {"bilinear 90", 1, 4, 4, 90, 2, 1},
        {"nearest 0, shifted", 0, 6, 5, 0, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CImage32 dst = Checker(c.w, c.h);
        BltRotZoom(&dst, &src, c.filter, nullptr, 0, 0, c.degrees * kPi / 180, 1.0, c.cx, c.cy, 0, 0, c.w,
                   c.h, nullptr);
        EXPECT_EQ(Differences(dst, Expected(src, c.filter, c.w, c.h, c.degrees * kPi / 180, c.cx, c.cy)), 0);
    }

    // The all-zero sample leaves the checkerboard; the half-transparent one blends with it.
    CImage32 dst = Checker(4, 3);
    BltRotZoom(&dst, &src, 0, nullptr, 0, 0, 0.0, 1.0, 2, 1, 0, 0, 4, 3, nullptr);
    EXPECT_EQ(dst.PixelGet(2, 0), Checker(4, 3).PixelGet(2, 0));
    EXPECT_NE(dst.PixelGet(1, 1), src.PixelGet(1, 1));
    EXPECT_EQ(dst.PixelGet(1, 1).a, 255);
}

TEST(BltRotZoomComposite, RectangleAndScale)
{
    CImage32 src = Source();
    CImage32 dst = Checker(4, 3);
    // Zoom 0 has no reciprocal to step by; the whole checkerboard must survive.
    BltRotZoom(&dst, &src, 1, nullptr, 0, 0, 0.3, 0.0, 2, 1, 0, 0, 4, 3, nullptr);
    EXPECT_EQ(Differences(dst, Checker(4, 3)), 0);

    // A negative width reaches left from x: (3, -2) covers the columns 1 and 2.
    CImage32 negative = Checker(4, 3), positive = Checker(4, 3);
    // Positions count from the middle of the destination, not of the rectangle, so both calls read
    // source column 1 for destination column 1.
    BltRotZoom(&negative, &src, 0, nullptr, 3, 0, 0.0, 1.0, 2, 1, 0, 0, -2, 3, nullptr);
    BltRotZoom(&positive, &src, 0, nullptr, 1, 0, 0.0, 1.0, 2, 1, 0, 0, 2, 3, nullptr);
    EXPECT_EQ(Differences(negative, positive), 0);
    EXPECT_EQ(negative.PixelGet(0, 0), Checker(4, 3).PixelGet(0, 0));
    EXPECT_EQ(negative.PixelGet(3, 2), Checker(4, 3).PixelGet(3, 2));
    EXPECT_EQ(negative.PixelGet(1, 0), src.PixelGet(1, 0));
}

std::atomic<uint64_t> gTick{0};
// Each reading is 1000 later than the last, so no report is held back for following too closely.
uint64_t Advancing()
{
    return gTick += 1000;
}
std::vector<int> gRows;
// Packs both numbers into one: step 1 of 3 gives 103, unambiguous while the count stays below 100.
bool Record(CCallbackInfo info)
{
    gRows.push_back(info.step * 100 + info.stepCount);
    return true;
}

TEST(BltRotZoomComposite, ReportsEveryRow)
{
    // The clock is shared by the whole program, so it is set back to null before the test ends.
    CCallbackInfo::SetClock(&Advancing);
    gRows.clear();
    CImage32 src = Source();
    CImage32 dst = Checker(8, 8);
    BltRotZoom(&dst, &src, 0, nullptr, 0, 2, 0.0, 1.0, 2, 1, 0, 0, 8, 3, nullptr);
    EXPECT_TRUE(gRows.empty());
    BltRotZoom(&dst, &src, 0, nullptr, 0, 2, 0.0, 1.0, 2, 1, 0, 0, 8, 3, &Record);
    CCallbackInfo::SetClock(nullptr);
    // Steps count from 1 within the rectangle: destination rows 2, 3 and 4 report as 1, 2 and 3.
    EXPECT_EQ(gRows, std::vector<int>({103, 203, 303}));
}

} // namespace
