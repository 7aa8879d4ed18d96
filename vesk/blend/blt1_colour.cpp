// Kernels of one-bit sources onto the colour types: selections, stencils and text painted with the request
// colour into 64-bit and 32-bit rows.
#include "vesk/blend/blt1.h"

#include "vesk/blend/blt1_internal.h"

namespace vesk {

using namespace blt1_internal;

namespace {

// The colour as it lands on a transparent pixel: its alpha scaled by the opacity, as the destination-alpha
// formulas would give it.
inline TBpp64 OntoTransparent(TBpp64 c, uint16_t o)
{
    c.a = uint16_t(div65535_64(uint64_t(c.a) * o));
    return c;
}

inline TBpp32 OntoTransparent(TBpp32 c, uint8_t o)
{
    c.a = uint8_t(div255(uint32_t(c.a) * o));
    return c;
}

// Colour c at weight h out of 256 over the destination colour, alpha kept.
inline void MixTruncated(TBpp32& d, const TBpp32& c, uint32_t h)
{
    const uint32_t k = 256 - h;
    d.b = uint8_t((c.b * h + d.b * k) >> 8);
    d.g = uint8_t((c.g * h + d.g * k) >> 8);
    d.r = uint8_t((c.r * h + d.r * k) >> 8);
}

} // namespace

// Onto 64-bit pixels.

template <class F>
void CBlt1::Blend(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    const TBpp64 c = info->color;
    const uint16_t o = info->opacity;
    TBpp64* d = dstRow + dstX;
    ForSetBits(srcRow, srcX, count, [&](int i) { F::Keep(d + i, &c, o); });
}

template <class F>
void CBlt1::BlendDA(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    const TBpp64 c = info->color;
    const uint16_t o = info->opacity;
    const TBpp64 t = OntoTransparent(c, o);
    TBpp64* d = dstRow + dstX;
    ForSetBits(srcRow, srcX, count, [&](int i) {
        TBpp64& p = d[i];
        if (p.a == 65535)
            F::Keep(&p, &c, o);
        else if (p.a == 0)
            p = t;
        else
            F::DA(&p, &c, o);
    });
}

void CBlt1::Normal(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    Blend<TFormulaNormal>(info, dstRow, dstX, srcRow, srcX, count);
}

void CBlt1::NormalDA(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    const TBpp64 c = info->color;
    const uint16_t o = info->opacity;
    TBpp64* d = dstRow + dstX;
    ForSetBits(srcRow, srcX, count, [&](int i) { PixelSetDA(d + i, &c, o); });
}

void CBlt1::Inv(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    Blend<TFormulaInv>(info, dstRow, dstX, srcRow, srcX, count);
}

void CBlt1::InvDA(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    BlendDA<TFormulaInv>(info, dstRow, dstX, srcRow, srcX, count);
}

// Onto 32-bit pixels.

template <class F>
void CBlt1::Blend(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    const TBpp32 c = info->color;
    const uint8_t o = info->opacity;
    TBpp32* d = dstRow + dstX;
    ForSetBits(srcRow, srcX, count, [&](int i) { F::Keep(d + i, &c, o); });
}

template <class F>
void CBlt1::BlendDA(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    const TBpp32 c = info->color;
    const uint8_t o = info->opacity;
    const TBpp32 t = OntoTransparent(c, o);
    TBpp32* d = dstRow + dstX;
    ForSetBits(srcRow, srcX, count, [&](int i) {
        TBpp32& p = d[i];
        if (p.a == 255)
            F::Keep(&p, &c, o);
        else if (p.a == 0)
            p = t;
        else
            F::DA(&p, &c, o);
    });
}

void CBlt1::Copy(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    const TBpp32 c = info->color;
    TBpp32* d = dstRow + dstX;
    ForBits(srcRow, srcX, count, [&](int i, bool set) { d[i] = set ? c : TBpp32(); });
}

void CBlt1::Or(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    const TBpp32 c = info->color;
    TBpp32* d = dstRow + dstX;
    ForSetBits(srcRow, srcX, count, [&](int i) { d[i] = c; });
}

void CBlt1::Xor(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    const uint8_t o = info->opacity;
    TBpp32* d = dstRow + dstX;
    ForSetBits(srcRow, srcX, count, [&](int i) {
        TBpp32& p = d[i];
        const TBpp32 n = TBpp32::FromWord(~p.Word());
        if (o == 255)
            p = n;
        else
            PixelSet(&p, &n, o); // the inverted alpha weighs the inversion: opaque pixels stay
    });
}

void CBlt1::Normal(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    const TBpp32 c = info->color;
    const uint32_t o = info->opacity;
    TBpp32* d = dstRow + dstX;
    if (o == 255 && c.a == 255) {
        ForSetBits(srcRow, srcX, count, [&](int i) {
            TBpp32& p = d[i];
            if (p.a == 0) return;
            p.b = c.b;
            p.g = c.g;
            p.r = c.r;
        });
        return;
    }
    const uint32_t h = ((o + 1) * c.a) >> 8;
    ForSetBits(srcRow, srcX, count, [&](int i) {
        if (d[i].a != 0) MixTruncated(d[i], c, h);
    });
}

void CBlt1::NormalDA(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    const TBpp32 c = info->color;
    const uint8_t o = info->opacity;
    const uint32_t h = ((uint32_t(o) + 1) * c.a) >> 8;
    TBpp32 t = c;
    if (o != 255) t.a = uint8_t(h);
    const bool full = o == 255 && c.a == 255;
    TBpp32* d = dstRow + dstX;
    ForSetBits(srcRow, srcX, count, [&](int i) {
        TBpp32& p = d[i];
        if (p.a == 0)
            p = t;
        else if (full)
            p = c;
        else if (p.a == 255)
            MixTruncated(p, c, h);
        else
            PixelSetDA(&p, &c, o);
    });
}

void CBlt1::Inv(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    const TBpp32 c = info->color;
    const int o = info->opacity;
    // The strength per channel: how dark the colour is, at the opacity.
    const int kb = (255 - c.b) * o / 255;
    const int kg = (255 - c.g) * o / 255;
    const int kr = (255 - c.r) * o / 255;
    auto channel = [](uint8_t& v, int k) { v = uint8_t(v + (255 - 2 * v) * k / 255); };
    TBpp32* d = dstRow + dstX;
    ForSetBits(srcRow, srcX, count, [&](int i) {
        channel(d[i].b, kb);
        channel(d[i].g, kg);
        channel(d[i].r, kr);
    });
}

void CBlt1::InvDA(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    BlendDA<TFormulaInv>(info, dstRow, dstX, srcRow, srcX, count);
}

void CBlt1::SubAlpha(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    const uint32_t o = info->opacity;
    TBpp32* d = dstRow + dstX;
    ForSetBits(srcRow, srcX, count, [&](int i) {
        uint8_t& a = d[i].a;
        a = uint8_t(o == 255 || a <= o ? 0 : a - o);
    });
}

void CBlt1::SubAlpha_I(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                       int count)
{
    const uint32_t o = info->opacity;
    TBpp32* d = dstRow + dstX;
    ForBits(srcRow, srcX, count, [&](int i, bool set) {
        if (set) return;
        uint8_t& a = d[i].a;
        a = uint8_t(o == 255 || a <= o ? 0 : a - o);
    });
}

// Onto 64-bit pixels the same steps with the 16-bit opacity.
void CBlt1::SubAlpha(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count)
{
    const uint32_t o = info->opacity;
    TBpp64* d = dstRow + dstX;
    ForSetBits(srcRow, srcX, count, [&](int i) {
        uint16_t& a = d[i].a;
        a = uint16_t(o == 65535 || a <= o ? 0 : a - o);
    });
}

void CBlt1::SubAlpha_I(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                       int count)
{
    const uint32_t o = info->opacity;
    TBpp64* d = dstRow + dstX;
    ForBits(srcRow, srcX, count, [&](int i, bool set) {
        if (set) return;
        uint16_t& a = d[i].a;
        a = uint16_t(o == 65535 || a <= o ? 0 : a - o);
    });
}

#define VESK_BLT1_DEFINE(Name, TFormula)                                                                     \
    void CBlt1::Name(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX,           \
                     int count)                                                                              \
    {                                                                                                        \
        Blend<TFormula>(info, dstRow, dstX, srcRow, srcX, count);                                            \
    }                                                                                                        \
    void CBlt1::Name##DA(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX,       \
                         int count)                                                                          \
    {                                                                                                        \
        BlendDA<TFormula>(info, dstRow, dstX, srcRow, srcX, count);                                          \
    }                                                                                                        \
    void CBlt1::Name(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX,           \
                     int count)                                                                              \
    {                                                                                                        \
        Blend<TFormula>(info, dstRow, dstX, srcRow, srcX, count);                                            \
    }                                                                                                        \
    void CBlt1::Name##DA(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX,       \
                         int count)                                                                          \
    {                                                                                                        \
        BlendDA<TFormula>(info, dstRow, dstX, srcRow, srcX, count);                                          \
    }
VESK_BLT1_BLEND_MODES(VESK_BLT1_DEFINE)
#undef VESK_BLT1_DEFINE

// The pair tables.

#define VESK_BLT1_ENTRIES(Name, TFormula) {kBlt##Name, &CBlt1::Name}, {kBlt##Name##DA, &CBlt1::Name##DA},

constinit const TBltTable<TBpp1, TBpp64> NBltTable1To64 =
    NBltMakeTable<TBpp1, TBpp64>(&CBlt1::NormalDA, {{kBltNormal, &CBlt1::Normal},
                                                    {kBltNormalDA, &CBlt1::NormalDA},
                                                    {kBltInv, &CBlt1::Inv},
                                                    {kBltInvDA, &CBlt1::InvDA},
                                                    {kBltSubAlpha, &CBlt1::SubAlpha},
                                                    {kBltSubAlpha_I, &CBlt1::SubAlpha_I},
                                                    VESK_BLT1_BLEND_MODES(VESK_BLT1_ENTRIES)});

constinit const TBltTable<TBpp1, TBpp32> NBltTable1To32 =
    NBltMakeTable<TBpp1, TBpp32>(&CBlt1::Copy, {{kBltCopy, &CBlt1::Copy},
                                                {kBltOr, &CBlt1::Or},
                                                {kBltXor, &CBlt1::Xor},
                                                {kBltNormal, &CBlt1::Normal},
                                                {kBltNormalDA, &CBlt1::NormalDA},
                                                {kBltInv, &CBlt1::Inv},
                                                {kBltInvDA, &CBlt1::InvDA},
                                                {kBltSubAlpha, &CBlt1::SubAlpha},
                                                {kBltSubAlpha_I, &CBlt1::SubAlpha_I},
                                                VESK_BLT1_BLEND_MODES(VESK_BLT1_ENTRIES)});

#undef VESK_BLT1_ENTRIES

TBltFunc<TBpp1, TBpp64> CBlt1::GetFunc64(const TInfo64* info)
{
    return info ? NBltSelect(NBltTable1To64, info->type) : NBltTable1To64.fallback;
}

TBltFunc<TBpp1, TBpp32> CBlt1::GetFunc32(const TInfo32* info)
{
    return info ? NBltSelect(NBltTable1To32, info->type) : NBltTable1To32.fallback;
}

} // namespace vesk
