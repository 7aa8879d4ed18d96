#include "vesk/color/color_convert.h"

#include "vesk/core/numbers.h"

namespace vesk {

bool IsGrayscale(const TBpp32* pixels, int count)
{
    if (count <= 0) return true;
    if (!pixels) return false;
    for (int i = 0; i < count; ++i) {
        if (pixels[i].r != pixels[i].g || pixels[i].g != pixels[i].b) return false;
    }
    return true;
}

TBpp32 Bpp32Random()
{
    const uint8_t r = uint8_t(NRand());
    const uint8_t g = uint8_t(NRand());
    const uint8_t b = uint8_t(NRand());
    return TBpp32(b, g, r, 255);
}

TBpp64 Bpp64Random()
{
    const uint16_t r = uint16_t(NRand());
    const uint16_t g = uint16_t(NRand());
    const uint16_t b = uint16_t(NRand());
    return TBpp64(b, g, r, 65535);
}

namespace {

template <class TSum, class TPixel, class TChannel> TPixel AverageColour(const TSum& s)
{
    if (s.sumA == 0 || s.count <= 0) return TPixel();
    return TPixel(TChannel(s.sumB / s.sumA), TChannel(s.sumG / s.sumA), TChannel(s.sumR / s.sumA),
                  TChannel(s.sumA / uint64_t(s.count)));
}

} // namespace

void CBpp64Sum::Add(const TBpp64* p)
{
    if (!p) return;
    ++count;
    if (p->a == 0) return;
    const uint64_t a = p->a;
    sumA += a;
    sumB += a * p->b;
    sumG += a * p->g;
    sumR += a * p->r;
}

TBpp64 CBpp64Sum::Average() const
{
    return AverageColour<CBpp64Sum, TBpp64, uint16_t>(*this);
}

void CBpp32Sum::Add(const TBpp32* p)
{
    if (!p) return;
    ++count;
    if (p->a == 0) return;
    const uint64_t a = p->a;
    sumA += a;
    sumB += a * p->b;
    sumG += a * p->g;
    sumR += a * p->r;
}

TBpp32 CBpp32Sum::Average() const
{
    return AverageColour<CBpp32Sum, TBpp32, uint8_t>(*this);
}

void CBpp16Sum::Add(const TBpp16* p)
{
    if (!p) return;
    ++count;
    sum += *p;
}

TBpp16 CBpp16Sum::Average() const
{
    return sum == 0 || count <= 0 ? TBpp16(0) : TBpp16(sum / uint64_t(count));
}

void CBpp8Sum::Add(const TBpp8* p)
{
    if (!p) return;
    ++count;
    sum += *p;
}

TBpp8 CBpp8Sum::Average() const
{
    return sum == 0 || count <= 0 ? TBpp8(0) : TBpp8(sum / uint64_t(count));
}

void CBpp1Sum::Add(const TBpp1* p)
{
    if (!p) return;
    ++count;
    if (p->v) ++set;
}

TBpp1 CBpp1Sum::Average() const
{
    return TBpp1(set != 0 ? 1 : 0);
}

} // namespace vesk
