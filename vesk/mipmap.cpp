/*
 * Brings the levels of a mipmap pyramid up to date after a rectangle of its source changes, and
 * computes level sizes and the level that suits a target size. The Update overloads share one
 * template that walks down at most ten levels, each reduced from the image above it; the size
 * functions work on plain numbers alone.
 */
#include "vesk/mipmap.h"

#include "vesk/mipmap_reduce.h"

#include <cmath>

namespace vesk {

namespace {

// Holds the pixel locks of one step's two images, released on every way out.
template <class TA, class TB>
class CStepLock
{
public:
    CStepLock(const TA* a, const TB* b) : a(a), b(b)
    {
        a->LockPixel();
        b->LockPixel();
    }
    ~CStepLock()
    {
        b->UnlockPixel();
        a->UnlockPixel();
    }
    // A copy would unlock both images a second time.
    CStepLock(const CStepLock&) = delete;
    CStepLock& operator=(const CStepLock&) = delete;

private:
    const TA* a;
    const TB* b;
};

template <class TPyramid>
void UpdateRect(TPyramid& pyramid, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    for (int k = 0; k < 10; ++k)
    {
        const auto* above = k == 0 ? pyramid.source : pyramid.levels[k - 1];
        auto* level = pyramid.levels[k];
        // Each step reads what the step before wrote, so a gap ends the walk.
        if (!above || !level)
            return;
        CStepLock lock(above, level);
        // The pixels of the image above whose level pixels the rectangle touches, then their tiles.
        NRECT r(x, y, width, height);
        // Starts again from the source rectangle at each step: for k = 1 it is aligned to 4 source
        // pixels, then divided by 2 into pixels of level 0.
        r.Align(2 << k);
        r.Div(1 << k);
        r.AlignDiv(128);
        CMipmapBoost::Update(level, above, &r);
    }
}

// size·2^-(k+1) as a double product truncated toward zero.
int HalvedSize(int size, int k)
{
    return int(std::trunc(double(size) * std::ldexp(1.0, -(k + 1))));
}

} // namespace

int NMipmapLevelSize(int size, int k)
{
    // Odd results round up: 7 at k = 0 gives 3, then 4. Only a size that halves to nothing ends as
    // 1.
    int n = HalvedSize(size, k);
    if (n & 1)
        ++n;
    return n < 2 ? 1 : n;
}

int NMipmapLoopLevelSize(int size, int k)
{
    // Odd results round down here: 100 at k = 1 gives 25, then 24, where NMipmapLevelSize gives
    // 26.
    const int n = HalvedSize(size, k) & ~1;
    return n < 2 ? 1 : n;
}

int GetMipmapLevel(int targetWidth, int targetHeight, double sourceWidth, double sourceHeight)
{
    double w = sourceWidth * 0.5;
    double h = sourceHeight * 0.5;
    for (int c = 0; c < 10; ++c)
    {
        // Both sides must fit. A 1000 x 1000 source for a 300 x 300 target tries 500, then 250,
        // and returns 1; a target larger than the source returns 0.
        if (w <= targetWidth && h <= targetHeight)
            return c;
        w *= 0.5;
        h *= 0.5;
    }
    return 10;
}

void CMipmapBoost::Update(CMipmapTile8& pyramid, int x, int y, int width, int height)
{
    UpdateRect(pyramid, x, y, width, height);
}

void CMipmapBoost::Update(CMipmapTile32& pyramid, int x, int y, int width, int height)
{
    UpdateRect(pyramid, x, y, width, height);
}

void CMipmapBoost::Update(CMipmapTile64& pyramid, int x, int y, int width, int height)
{
    UpdateRect(pyramid, x, y, width, height);
}

template class CMipmapTile<CImageTile1, CImageTile8>;
template class CMipmapTile<CImageTile8, CImageTile8>;
template class CMipmapTile<CImageTile16, CImageTile16>;
template class CMipmapTile<CImageTile32, CImageTile32>;
template class CMipmapTile<CImageTile64, CImageTile64>;
template class CMipmapTileLoop<CImageTile8>;
template class CMipmapTileLoop<CImageTile32>;

} // namespace vesk
