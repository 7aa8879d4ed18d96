// Row kernels of 8-bit sources. Onto colour pixels the source value is the coverage of the request colour
// (0 untouched, 255 fully covered): the brush-dab path. Onto single-channel pixels it is a value, a
// coverage or, onto one-bit rows, a coverage compared with the half point.
//
// Kernels are named after the identifier they serve and overloaded by destination type; GetFunc64 to
// GetFunc1 select them through the pair tables NBltTable8To64 ... NBltTable8To1 (blt_info.h).
#pragma once

#include "vesk/blend/blt_info.h"

#include <cstdint>

namespace vesk {

class CBlt8
{
public:
    CBlt8() = delete;

    // Onto 64-bit colour pixels: 16-bit opacity; coverage widened by 257 (Normal shapes it at 8 bits).
    // Onto 32-bit colour pixels: 8-bit opacity; the templates paint the colour with its alpha scaled by the
    // opacity and pass the coverage as the formula's opacity. F is a formula type of blend_formula_da.h;
    // the templates are instantiated in the kernel units for every mode's type.
    template <class F>
    static void Blend(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp8* src, int count);
    template <class F>
    static void Blend(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp8* src, int count);
    template <class F>
    static void BlendDA(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp8* src, int count);
    template <class F>
    static void BlendDA(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp8* src, int count);

#define VESK_BLT8_COLOUR(name)                                                                               \
    static void name(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp8* src, int count);                \
    static void name(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp8* src, int count);
#define VESK_BLT8_ONTO(D, name)                                                                              \
    static void name(const CBltInfo<D>* info, D* dst, const TBpp8* src, int count);
#define VESK_BLT8_ONTO1(name)                                                                                \
    static void name(const CBltInfo<TBpp1>* info, TBpp1* dstRow, int dstX, const TBpp8* src, int count);

    // Colour destinations, both depths.
    VESK_BLT8_COLOUR(Normal)
    VESK_BLT8_COLOUR(NormalDA)
    VESK_BLT8_COLOUR(SubAlpha)
    VESK_BLT8_COLOUR(SubAlpha_I)
    VESK_BLT8_COLOUR(SubAlpha2)
    VESK_BLT8_COLOUR(Dot)
    VESK_BLT8_COLOUR(DotDA)
    VESK_BLT8_COLOUR(DotErase)
    // The blend modes, each its template with the mode's formula.
    VESK_BLT8_COLOUR(Add)
    VESK_BLT8_COLOUR(Add2)
    VESK_BLT8_COLOUR(Sub)
    VESK_BLT8_COLOUR(Mul)
    VESK_BLT8_COLOUR(Div)
    VESK_BLT8_COLOUR(Overlay)
    VESK_BLT8_COLOUR(Screen)
    VESK_BLT8_COLOUR(Light)
    VESK_BLT8_COLOUR(Dark)
    VESK_BLT8_COLOUR(Diff)
    VESK_BLT8_COLOUR(Exclusion)
    VESK_BLT8_COLOUR(Dodge)
    VESK_BLT8_COLOUR(Burn)
    VESK_BLT8_COLOUR(DodgeLinear)
    VESK_BLT8_COLOUR(BurnLinear)
    VESK_BLT8_COLOUR(SoftLight)
    VESK_BLT8_COLOUR(HardLight)
    VESK_BLT8_COLOUR(HslHue)
    VESK_BLT8_COLOUR(HslSaturation)
    VESK_BLT8_COLOUR(HslColor)
    VESK_BLT8_COLOUR(HslLuminosity)
    VESK_BLT8_COLOUR(Hardmix)
    VESK_BLT8_COLOUR(Inv)
    VESK_BLT8_COLOUR(AddDA)
    VESK_BLT8_COLOUR(Add2DA)
    VESK_BLT8_COLOUR(SubDA)
    VESK_BLT8_COLOUR(MulDA)
    VESK_BLT8_COLOUR(DivDA)
    VESK_BLT8_COLOUR(OverlayDA)
    VESK_BLT8_COLOUR(ScreenDA)
    VESK_BLT8_COLOUR(LightDA)
    VESK_BLT8_COLOUR(DarkDA)
    VESK_BLT8_COLOUR(DiffDA)
    VESK_BLT8_COLOUR(ExclusionDA)
    VESK_BLT8_COLOUR(DodgeDA)
    VESK_BLT8_COLOUR(BurnDA)
    VESK_BLT8_COLOUR(DodgeLinearDA)
    VESK_BLT8_COLOUR(BurnLinearDA)
    VESK_BLT8_COLOUR(SoftLightDA)
    VESK_BLT8_COLOUR(HardLightDA)
    VESK_BLT8_COLOUR(HslHueDA)
    VESK_BLT8_COLOUR(HslSaturationDA)
    VESK_BLT8_COLOUR(HslColorDA)
    VESK_BLT8_COLOUR(HslLuminosityDA)
    VESK_BLT8_COLOUR(HardmixDA)
    VESK_BLT8_COLOUR(InvDA)

    // 64-bit colour only: brush settings that move the alpha towards the colour's or only raise it.
    VESK_BLT8_ONTO(TBpp64, Mix)
    VESK_BLT8_ONTO(TBpp64, MixPA)
    VESK_BLT8_ONTO(TBpp64, Above)
    VESK_BLT8_ONTO(TBpp64, AbovePA)
    VESK_BLT8_ONTO(TBpp64, MaxAlpha)

    // 32-bit colour only.
    VESK_BLT8_ONTO(TBpp32, Copy)
    VESK_BLT8_ONTO(TBpp32, Normal_I)
    VESK_BLT8_ONTO(TBpp32, ArgbMove)

    // 16-bit single channel: 16-bit opacity and colour.
    VESK_BLT8_ONTO(TBpp16, Copy)
    VESK_BLT8_ONTO(TBpp16, Mix)
    VESK_BLT8_ONTO(TBpp16, Normal)
    VESK_BLT8_ONTO(TBpp16, Above)
    VESK_BLT8_ONTO(TBpp16, Sub)
    VESK_BLT8_ONTO(TBpp16, Sub2)
    VESK_BLT8_ONTO(TBpp16, Sub_I)

    // 8-bit single channel.
    VESK_BLT8_ONTO(TBpp8, Copy)
    VESK_BLT8_ONTO(TBpp8, Or)
    VESK_BLT8_ONTO(TBpp8, And)
    VESK_BLT8_ONTO(TBpp8, Normal)
    VESK_BLT8_ONTO(TBpp8, Key)
    VESK_BLT8_ONTO(TBpp8, Mul)
    VESK_BLT8_ONTO(TBpp8, Add)
    VESK_BLT8_ONTO(TBpp8, Sub)
    VESK_BLT8_ONTO(TBpp8, Sub2)
    VESK_BLT8_ONTO(TBpp8, Sub_I)
    VESK_BLT8_ONTO(TBpp8, Above)
    VESK_BLT8_ONTO(TBpp8, Dot)
    VESK_BLT8_ONTO(TBpp8, DotErase)

    // One-bit rows, addressed from bit dstX: set or clear where the value reaches 128 (Sub_I: below it).
    VESK_BLT8_ONTO1(Or)
    VESK_BLT8_ONTO1(Sub)
    VESK_BLT8_ONTO1(Sub_I)
    VESK_BLT8_ONTO1(Dot)
    VESK_BLT8_ONTO1(DotErase)

#undef VESK_BLT8_COLOUR
#undef VESK_BLT8_ONTO
#undef VESK_BLT8_ONTO1

    // Never null; identifiers the pair does not serve select its fallback (NormalDA onto 64-bit, Normal
    // onto 32-bit, Copy onto 16 and 8 bits, Or onto one bit).
    static TBltFunc<TBpp8, TBpp64> GetFunc64(const CBltInfo<TBpp64>* info);
    static TBltFunc<TBpp8, TBpp32> GetFunc32(const CBltInfo<TBpp32>* info);
    static TBltFunc<TBpp8, TBpp16> GetFunc16(const CBltInfo<TBpp16>* info);
    static TBltFunc<TBpp8, TBpp8> GetFunc8(const CBltInfo<TBpp8>* info);
    static TBltFunc<TBpp8, TBpp1> GetFunc1(const CBltInfo<TBpp1>* info);
};

namespace blt8_detail {

// The shaping of a 16-bit coverage v of pixel i: mask (when maskFirst), falloff, opacity, mask (otherwise).
template <class D> inline uint32_t ShapeCoverage16(const CBltInfo<D>* info, int i, uint32_t v)
{
    if (info->maskFirst) v = NBltMask16(info, i, v);
    if (info->falloff) v = NBltFalloff(info->falloff, info->x + i, info->y, v);
    if (info->opacity != 65535) v = uint32_t(div65535_64(uint64_t(v) * info->opacity));
    if (!info->maskFirst) v = NBltMask16(info, i, v);
    return v;
}

} // namespace blt8_detail

} // namespace vesk
