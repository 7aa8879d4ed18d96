/*
 * Every preset is a short list of anchors handed to Build, which fills a CGradMapMaker, closes it
 * and returns it by value. Linear, HeartCatchWith, StripeWith and StripeBWith fix the settings
 * that a family of presets shares, so the public functions mostly supply colours, split points or
 * curves. Foreground and background anchors store only their type, so those presets follow the
 * colours passed when the table is made.
 */
#include "vesk/draw/gradient_preset.h"

#include <initializer_list>
#include <utility>

#include "vesk/color/color_convert.h"

namespace vesk {

namespace {

using M = CGradMapMaker;

// One anchor of a preset: a colour type, or a colour of its own.
struct TPresetAnchor
{
    M::ColorType type;
    // Read by Build only when type is ColorSpec.
    TBpp32 color;
    double alpha;
    double pos;
};

TPresetAnchor Fore(double alpha, double pos)
{
    return {M::ColorFore, TBpp32(), alpha, pos};
}
TPresetAnchor Back(double alpha, double pos)
{
    return {M::ColorBG, TBpp32(), alpha, pos};
}
// An opaque colour written 0xRRGGBB.
TPresetAnchor Rgb(uint32_t rgb, double alpha, double pos)
{
    // The forced alpha byte of 255 leaves the opacity to the anchor's alpha alone, as with the
    // transparent white of BarberPole2.
    return {M::ColorSpec, TBpp32::FromWord(0xFF000000u | rgb), alpha, pos};
}
TPresetAnchor Own(TBpp32 c, double alpha, double pos)
{
    // The colour keeps its own alpha, which the anchor's alpha then scales.
    return {M::ColorSpec, c, alpha, pos};
}

// Gives all anchors the same curve and adds them in list order, so the list must be written in
// ascending position.
M Build(nstring name, TGradType type, TGradSpread spread, int repeat, M::Interp interp,
        std::initializer_list<TPresetAnchor> list)
{
    M g;
    g.prop.name = std::move(name);
    g.prop.type = type;
    g.prop.spread = spread;
    g.prop.aa = true;
    g.prop.hue = 0;
    g.prop.repeat = repeat;
    for (const TPresetAnchor& a : list) {
        if (a.type == M::ColorSpec)
            g.AddAnchor(a.color, a.alpha, interp, a.pos);
        else
            g.AddAnchor(a.type, a.alpha, interp, a.pos);
    }
    // Closing comes after the last anchor because it adjusts both ends and then records the source
    // state. With flat curves the last anchor takes the colour of the one before it, so the colour
    // listed at 1 in a striped preset does not survive.
    g.Close(g.anchors, true);
    return g;
}

M Linear(nstring name, std::initializer_list<TPresetAnchor> list)
{
    return Build(std::move(name), GradLinear, GradPad, 1, M::InterpLinear, list);
}

// The first colour is listed again at 1, so that with a blending curve each repetition runs back
// into the next without a jump.
M HeartCatchWith(nstring name, TGradType type, int repeat, M::Interp interp)
{
    return Build(std::move(name), type, GradRepeat, repeat, interp,
                 {Rgb(0xC8A6D8, 1, 0), Rgb(0xFF51B8, 1, 0.25), Rgb(0x6AD6FF, 1, 0.5), Rgb(0xFFE70F, 1, 0.75),
                  Rgb(0xC8A6D8, 1, 1)});
}

// The split is the foreground's share of one period: 0.34 gives 34 percent foreground and 66
// percent background, with hard edges because flat segments hold their first colour.
M StripeWith(nstring name, double split)
{
    return Build(std::move(name), GradLinear, GradRepeat, 1, M::InterpFlat,
                 {Fore(1, 0), Back(1, split), Fore(1, 1)});
}

// The second band is the foreground at alpha 0, so whatever lies below shows through where
// StripeWith would paint the background colour.
M StripeBWith(nstring name, double split)
{
    return Build(std::move(name), GradLinear, GradRepeat, 1, M::InterpFlat,
                 {Fore(1, 0), Fore(0, split), Fore(1, 1)});
}

} // namespace

CGradMapMaker CGradMapPreset::Linear3(nstring name, TBpp32 c1, TBpp32 c2, TBpp32 c3)
{
    return Linear(std::move(name), {Own(c1, 1, 0), Own(c2, 1, 0.5), Own(c3, 1, 1)});
}

CGradMapMaker CGradMapPreset::ForeBG(nstring name)
{
    return Linear(std::move(name), {Fore(1, 0), Back(1, 1)});
}

CGradMapMaker CGradMapPreset::ForeBG2(nstring name)
{
    // The mixed curve eases both ends slightly: a quarter of the way along, smoothstep gives
    // 0.15625 and the mean with linear about 0.203.
    return Build(std::move(name), GradLinear, GradPad, 1, M::InterpSmooth50, {Fore(1, 0), Back(1, 1)});
}

CGradMapMaker CGradMapPreset::BGFore(nstring name)
{
    return Linear(std::move(name), {Back(1, 0), Fore(1, 1)});
}

CGradMapMaker CGradMapPreset::BGFore2(nstring name)
{
    return Build(std::move(name), GradLinear, GradPad, 1, M::InterpSmooth50, {Back(1, 0), Fore(1, 1)});
}

CGradMapMaker CGradMapPreset::ForeTrans(nstring name)
{
    // Both ends are the foreground, so only the opacity fades and no second colour mixes in.
    return Linear(std::move(name), {Fore(1, 0), Fore(0, 1)});
}

CGradMapMaker CGradMapPreset::TransForeTrans(nstring name)
{
    return Build(std::move(name), GradLinear, GradPad, 1, M::InterpSmooth50,
                 {Fore(0, 0), Fore(1, 0.5), Fore(0, 1)});
}

CGradMapMaker CGradMapPreset::TransForeTrans2(nstring name)
{
    // Same anchors as TransForeTrans, but with straight ramps up to the opaque middle and down
    // again.
    return Linear(std::move(name), {Fore(0, 0), Fore(1, 0.5), Fore(0, 1)});
}

CGradMapMaker CGradMapPreset::BarberPole(nstring name)
{
    return Build(std::move(name), GradLinear, GradRepeat, 1, M::InterpFlat,
                 {Rgb(0xE00000, 1, 0), Rgb(0xFFFFFF, 1, 0.25), Rgb(0x0000E0, 1, 0.5), Rgb(0xFFFFFF, 1, 0.75),
                  Rgb(0xE00000, 1, 1)});
}

CGradMapMaker CGradMapPreset::BarberPole2(nstring name)
{
    // The white bands have alpha 0 and act as gaps; the flat curve keeps them from blending into
    // the red and blue.
    return Build(std::move(name), GradLinear, GradRepeat, 1, M::InterpFlat,
                 {Rgb(0xE00000, 1, 0), Rgb(0xFFFFFF, 0, 0.25), Rgb(0x0000E0, 1, 0.5), Rgb(0xFFFFFF, 0, 0.75),
                  Rgb(0xE00000, 1, 1)});
}

CGradMapMaker CGradMapPreset::Stripe(nstring name)
{
    return StripeWith(std::move(name), 0.5);
}

CGradMapMaker CGradMapPreset::Stripe2(nstring name)
{
    return StripeWith(std::move(name), 0.34);
}

CGradMapMaker CGradMapPreset::Stripe3(nstring name)
{
    return StripeWith(std::move(name), 0.25);
}

CGradMapMaker CGradMapPreset::Stripe4(nstring name)
{
    return StripeWith(std::move(name), 0.1);
}

CGradMapMaker CGradMapPreset::StripeB(nstring name)
{
    return StripeBWith(std::move(name), 0.5);
}

CGradMapMaker CGradMapPreset::StripeB2(nstring name)
{
    return StripeBWith(std::move(name), 0.34);
}

CGradMapMaker CGradMapPreset::StripeB3(nstring name)
{
    return StripeBWith(std::move(name), 0.25);
}

CGradMapMaker CGradMapPreset::StripeB4(nstring name)
{
    return StripeBWith(std::move(name), 0.1);
}

CGradMapMaker CGradMapPreset::Spectrum(nstring name)
{
    // The fourth position is 3 x 0.2 in double arithmetic, not the double nearest 0.6.
    return Build(std::move(name), GradLinear, GradPad, 1, M::InterpSmooth,
                 {Rgb(0xFF00FF, 1, 0), Rgb(0x0000FF, 1, 0.2), Rgb(0x00FFFF, 1, 0.4),
                  Rgb(0x00FF00, 1, 0.6000000000000001), Rgb(0xFFFF00, 1, 0.8), Rgb(0xFF0000, 1, 1)});
}

// Six hard bands of equal width. Magenta at 1 only ends the sixth band and adds no seventh.
CGradMapMaker CGradMapPreset::Spectrum2(nstring name)
{
    // Multiples of the double nearest 1/6.
    return Build(std::move(name), GradLinear, GradRepeat, 1, M::InterpFlat,
                 {Rgb(0xFF00FF, 1, 0), Rgb(0x0000FF, 1, 0.16666666666666666),
                  Rgb(0x00FFFF, 1, 0.3333333333333333), Rgb(0x00FF00, 1, 0.5),
                  Rgb(0xFFFF00, 1, 0.6666666666666666), Rgb(0xFF0000, 1, 0.8333333333333333),
                  Rgb(0xFF00FF, 1, 1)});
}

CGradMapMaker CGradMapPreset::Sky(nstring name)
{
    return Linear(std::move(name), {Rgb(0x0298E8, 1, 0), Rgb(0x41B1F1, 1, 0.5), Rgb(0xB3E3FB, 1, 1)});
}

CGradMapMaker CGradMapPreset::Sky2(nstring name)
{
    return Linear(std::move(name), {Rgb(0xF1D5E6, 1, 0), Rgb(0xF2C3D9, 1, 0.25), Rgb(0xEA9AC1, 1, 0.5),
                                    Rgb(0xD982B3, 1, 0.75), Rgb(0x736DB0, 1, 1)});
}

CGradMapMaker CGradMapPreset::Sky3(nstring name)
{
    return Linear(std::move(name), {Rgb(0x7FA0B3, 1, 0), Rgb(0x88ABBF, 1, 0.25), Rgb(0xA0BEC2, 1, 0.5),
                                    Rgb(0xB4C6B9, 1, 0.75), Rgb(0x91A6A9, 1, 1)});
}

CGradMapMaker CGradMapPreset::Sky4(nstring name)
{
    return Linear(std::move(name), {Rgb(0x9AA5AE, 1, 0), Rgb(0xA0AAB3, 1, 0.25), Rgb(0xAAB0B0, 1, 0.5),
                                    Rgb(0xB4B0A5, 1, 0.75), Rgb(0xAF9F90, 1, 1)});
}

CGradMapMaker CGradMapPreset::Sky5(nstring name)
{
    // The extra anchor at 0.875 splits the last quarter, so the change to orange happens in the
    // final eighth.
    return Linear(std::move(name), {Rgb(0xBEC9CB, 1, 0), Rgb(0xD3DBD0, 1, 0.25), Rgb(0xF6EDD0, 1, 0.5),
                                    Rgb(0xFEF1BC, 1, 0.75), Rgb(0xFEE78B, 1, 0.875), Rgb(0xE48C4C, 1, 1)});
}

CGradMapMaker CGradMapPreset::Sky6(nstring name)
{
    return Linear(std::move(name), {Rgb(0x191E29, 1, 0), Rgb(0x1F2530, 1, 0.25), Rgb(0x29313D, 1, 0.5),
                                    Rgb(0x3A444D, 1, 0.75), Rgb(0x6C7065, 1, 1)});
}

CGradMapMaker CGradMapPreset::Sky7(nstring name)
{
    return Linear(std::move(name), {Rgb(0xFF6E7F, 1, 0), Rgb(0xEB3AFF, 1, 0.5), Rgb(0x762BFD, 1, 1)});
}

CGradMapMaker CGradMapPreset::HeartCatch(nstring name)
{
    return HeartCatchWith(std::move(name), GradLinear, 1, M::InterpFlat);
}

CGradMapMaker CGradMapPreset::HeartCatch2(nstring name)
{
    return HeartCatchWith(std::move(name), GradRadial, 1, M::InterpFlat);
}

CGradMapMaker CGradMapPreset::HeartCatch3(nstring name)
{
    // Four flat colours repeated ten times make 40 sectors of 9 degrees around the start point.
    return HeartCatchWith(std::move(name), GradConic, 10, M::InterpFlat);
}

CGradMapMaker CGradMapPreset::HeartCatch4(nstring name)
{
    // Five repetitions make 20 segments of 18 degrees, each blending into the next instead of
    // ending in a hard edge.
    return HeartCatchWith(std::move(name), GradConic, 5, M::InterpQuint);
}

CGradMapMaker CGradMapPreset::Random(nstring name)
{
    TBpp32 c[3];
    for (TBpp32& x : c)
        x = Bpp32Random();
    // Neighbours are swapped when the first has the higher luma. Lumas 200, 120, 40 become 120,
    // 40, 200 after one pass and 40, 120, 200 after the second; equal lumas stay in place.
    for (int pass = 0; pass < 3; ++pass) {
        if (ARGB2Y(c[0]) > ARGB2Y(c[1])) std::swap(c[0], c[1]);
        if (ARGB2Y(c[1]) > ARGB2Y(c[2])) std::swap(c[1], c[2]);
    }
    // Sorted order matters here: the middle luma sits at 0.5, so the anchors never go from bright
    // back to dark.
    return Linear(std::move(name), {Own(c[0], 1, 0), Own(c[1], 1, 0.5), Own(c[2], 1, 1)});
}

} // namespace vesk
