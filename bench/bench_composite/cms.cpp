// The display transform of a finished 3840 x 2160 image beside one raw call of the colour engine on the
// same pixels in their own layout (BGRA with alpha copied), from sRGB to a wide-gamut display profile.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/document/engine_cms.h"
#include "vesk/image/image32.h"

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

// Serialises a profile to bytes and consumes it: the handle is closed here, so a caller can pass a
// freshly created profile inline but must not use it afterwards.
std::vector<uint8_t> Saved(cmsHPROFILE profile)
{
    // The first save, with a null buffer, only reports the byte count in n; the second fills a
    // vector of exactly that size.
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(profile, nullptr, &n);
    std::vector<uint8_t> out(n);
    cmsSaveProfileToMem(profile, out.data(), &n);
    cmsCloseProfile(profile);
    return out;
}

// A display with wider primaries and a plain 2.2 gamma, so that the transform has real work to do.
cmsHPROFILE WideDisplay()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // All three channels share one curve, so it is freed once, after the profile has been created
    // from it.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return p;
}

// The fixed seed gives both benchmarks identical pixels, with alpha random as well.
void FillImage(vesk::CImage32& image)
{
    std::mt19937 rng(7);
    vesk::TBpp32* p = image.Buffer();
    for (int64_t i = 0; i < int64_t(kWidth) * kHeight; ++i)
        p[i] = vesk::TBpp32::FromWord(uint32_t(rng()));
}

void SetRate(benchmark::State& state)
{
    // The counter holds one image, 8.2944 Mpx, and the library multiplies it by the iteration
    // count before dividing by time: 10 iterations in 2 s report about 41.5 Mpx/s.
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CmsTransformDisp(benchmark::State& state)
{
    vesk::CImage32 image(kWidth, kHeight);
    FillImage(image);
    vesk::CDovidEngineCMS cms;
    const std::vector<uint8_t> srgb = Saved(cmsCreate_sRGBProfile());
    const std::vector<uint8_t> wide = Saved(WideDisplay());
    cms.OpenProfileRGB(srgb.data(), unsigned(srgb.size()));
    cms.OpenProfileDisp(wide.data(), unsigned(wide.size()));
    cms.SetEnabled(true);
    cms.RefreshTransform();
    const vesk::NRECT all(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        // The image is not refilled between iterations, so later passes start from whatever the
        // previous one left in it.
        cms.TransformDisp(&image, all);
        benchmark::ClobberMemory();
    }
    SetRate(state);
}
BENCHMARK(BM_CmsTransformDisp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CmsRawBGRA(benchmark::State& state)
{
    vesk::CImage32 image(kWidth, kHeight);
    FillImage(image);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE wide = WideDisplay();
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_BGRA_8, wide, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_COPY_ALPHA | cmsFLAGS_BLACKPOINTCOMPENSATION);
    for (auto _ : state) {
        // Source and destination are the same buffer, which works because both formats take four
        // bytes per pixel.
        cmsDoTransform(t, image.Buffer(), image.Buffer(), cmsUInt32Number(int64_t(kWidth) * kHeight));
        benchmark::ClobberMemory();
    }
    SetRate(state);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(wide);
}
BENCHMARK(BM_CmsRawBGRA)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
