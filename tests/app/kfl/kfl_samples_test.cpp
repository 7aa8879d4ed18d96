// The editor's built-in samples are filters in their own right: each compiles and runs on a layer, and
// gives what a plain C++ version of its description gives.
#include "app/kfl/kfl_samples.h"

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "kfl/back/finish.h"
#include "kfl/ir/errors.h"
#include "kfl/run/filter_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vesk;

// Every image here has this size and is stored row by row, so the pixel at x, y has index y * kW +
// x. A side of 64 divides evenly by a mosaic cell of 16, not by 5, and is smaller than 256, which
// gives the mosaic cases whole, cut and oversized cells.
constexpr int kW = 64, kH = 64;

using TImage = std::vector<TBpp32>;

// Varied colours and alphas, a few transparent pixels and a grid of opaque white spots.
TImage Pattern()
{
    TImage img(size_t(kW * kH));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The casts wrap modulo 256, which scatters the colours: at 10, 10 the first channel
            // is 480, stored as 224. Alpha is 0 where x + y divides by 7 and otherwise lies in 128
            // to 255.
            TBpp32 c(uint8_t(x * 37 + y * 11), uint8_t(x * 5 + y * 29), uint8_t(x * y * 3),
                     uint8_t((x + y) % 7 == 0 ? 0 : 128 + (x * 7) % 128));
            // Set after the general colour so that it wins over the transparent rule: at 56, 56
            // the sum 112 divides by 7, yet the spot stays opaque white. These spots are bright
            // enough to pass the cross filter's threshold of 230.
            if (x % 16 == 8 && y % 16 == 8) c = TBpp32(255, 255, 255, 255);
            img[size_t(y * kW + x)] = c;
        }
    return img;
}

// Does no range check, so callers must clamp the coordinates or ask Inside first.
TBpp32 At(const TImage& img, int x, int y)
{
    return img[size_t(y * kW + x)];
}

bool Inside(int x, int y)
{
    return x >= 0 && y >= 0 && x < kW && y < kH;
}

uint32_t FloatWord(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Compiles anew at each call, so parameter words changed in one case don't carry over into the
// next.
std::unique_ptr<kfl::KFLBinary> CompileSample(size_t n)
{
    return kfl::CompileScript(kfl_samples::Sample(n), {}, nullptr);
}

// Matches the end of the stored name, case included, and returns the first hit or null. Use an
// ending long enough to be unique: "THRESHOLD" alone would fit both parameters of sample 5. The
// size test comes first because the subtraction is unsigned and would wrap for a shorter name. The
// pointer leads into the program's own list, so it must not outlive the program.
kfl_binary::ParamInfo* Param(kfl::KFLBinary& p, const std::string& name)
{
    for (kfl_binary::ParamInfo& info : p.params)
        if (info.name.size() >= name.size() &&
            info.name.compare(info.name.size() - name.size(), name.size(), name) == 0)
            return &info;
    return nullptr;
}

// Runs the program over one 32-bit layer holding the image and returns what the layer holds afterwards.
TImage RunOnLayer(kfl::KFLBinary& program, const TImage& in)
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidLayer* l = e.LayerTable().Add();
    l->SetID(1);
    l->SetType(kLayer32Bpp);
    l->Resize(kW, kH);
    e.LayerTable().UpdateLayerParentIndex();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            l->Img32().PixelSet(x, y, At(in, x, y));
    CDovidView view(&e);
    kfl::InputTilesBuilder builder(&view);
    // The layer must be sized and filled before this, since the tiles are built from the view of
    // it. The same layer is then the target, which is why the result is read back from it.
    builder.BuildInputTiles(program, 0);
    kfl_binary::TileReference target{kfl_binary::TileReference::Image32, &l->Img32()};
    kfl::KFLFacade<kfl_runtime_metal::MetalBackend> facade;
    // An EXPECT, because ASSERT can't be used in a function that returns a value. After a failed
    // run the function still returns what the layer holds, and the comparison reports that as
    // well.
    EXPECT_TRUE(kfl::DoFilterKFL(facade, program, builder.tiles, target, nullptr));
    TImage out(in.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            out[size_t(y * kW + x)] = l->Img32().PixelGet(x, y);
    return out;
}

// Judges a pixel by its worst channel, alpha included. Colours under zero alpha are compared too,
// so a reference must also give the right colour for transparent pixels.
void ExpectNear(const TImage& got, const TImage& want, int tolerance)
{
    int bad = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const TBpp32 g = At(got, x, y), w = At(want, x, y);
            const int d = std::max(
                {std::abs(g.b - w.b), std::abs(g.g - w.g), std::abs(g.r - w.r), std::abs(g.a - w.a)});
            // The counter moves only for a pixel beyond the tolerance, and it moves for each of
            // them; just the first five are printed, and the final check shows the full number.
            if (d > tolerance && bad++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << " got " << int(g.b) << " " << int(g.g) << " "
                              << int(g.r) << " " << int(g.a) << " want " << int(w.b) << " " << int(w.g) << " "
                              << int(w.r) << " " << int(w.a);
        }
    EXPECT_EQ(bad, 0);
}

TImage NegaPosi(const TImage& in)
{
    TImage out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = TBpp32(255 - in[i].b, 255 - in[i].g, 255 - in[i].r, in[i].a);
    return out;
}

// Gives each cell one mean colour. The sums are 32-bit, and the largest cell used, 256, still
// fits: 65536 samples of at most 255 * 255 add up to 4261478400, just below the limit of
// 4294967295.
TImage Mosaic(const TImage& in, int cell)
{
    TImage out(in.size());
    for (int y0 = 0; y0 < kH; y0 += cell)
        for (int x0 = 0; x0 < kW; x0 += cell) {
            uint32_t s[4] = {0, 0, 0, 0};
            for (int i = 0; i < cell; ++i)
                for (int j = 0; j < cell; ++j) {
                    // A cell that sticks out of the image repeats the edge pixels instead of
                    // dropping samples. With cell 5 the last one starts at 60 and covers 60 to 64,
                    // so column 63 counts twice and the divisor stays 25.
                    const TBpp32 c = At(in, std::clamp(x0 + i, 0, kW - 1), std::clamp(y0 + j, 0, kH - 1));
                    s[0] += uint32_t(c.b) * c.a;
                    s[1] += uint32_t(c.g) * c.a;
                    s[2] += uint32_t(c.r) * c.a;
                    s[3] += c.a;
                }
            // Colour is weighted by alpha, so transparent pixels don't tint the mean, while alpha
            // is averaged over the whole cell. One opaque red pixel among three clear ones gives
            // full red with alpha 255 / 4 = 63. A cell with no alpha at all has nothing to divide
            // by and becomes zero.
            const TBpp32 mean = s[3] ? TBpp32(uint8_t(s[0] / s[3]), uint8_t(s[1] / s[3]),
                                              uint8_t(s[2] / s[3]), uint8_t(s[3] / uint32_t(cell * cell)))
                                     : TBpp32(0, 0, 0, 0);
            for (int y = y0; y < std::min(y0 + cell, kH); ++y)
                for (int x = x0; x < std::min(x0 + cell, kW); ++x)
                    out[size_t(y * kW + x)] = mean;
        }
    return out;
}

// The factor 100 cancels out wherever the callers divide by a sum of the same weights. Sigma must
// not be 0, or the centre weight would be 0 / 0.
float Gauss(int m, float sigma)
{
    return 100.0f * std::exp((0.0f - float(m * m)) / (2.0f * sigma * sigma));
}

// Averages along a line through the pixel. A full step is 32768 but is shifted down by 16 bits, so
// each m moves half a pixel: strength 10 gives m from -20 to 20 and a reach of 10 pixels each way.
TImage MotionBlur(const TImage& in, float strength, float angle)
{
    const int mw = int(2.0f * strength);
    const float sigma = 0.33f * float(mw);
    const int stepx = int(std::cos(angle) * 32768.0f), stepy = int(std::sin(angle) * 32768.0f);
    TImage out(in.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float s[4] = {0, 0, 0, 0}, sw = 0;
            for (int m = -mw; m <= mw; ++m) {
                // The shift rounds down, not toward zero: at angle 0, m = 1 gives offset 0 but m =
                // -1 gives -1. A division would pick other pixels on the negative side.
                const int sx = x + ((m * stepx) >> 16), sy = y + ((m * stepy) >> 16);
                // Skipped before its weight is added to sw, so the image border doesn't fade the
                // alpha.
                if (!Inside(sx, sy)) continue;
                const TBpp32 c = At(in, sx, sy);
                const float wt = Gauss(m, sigma), a = float(c.a) * wt;
                s[0] += float(c.b) * a;
                s[1] += float(c.g) * a;
                s[2] += float(c.r) * a;
                s[3] += a;
                sw += wt;
            }
            out[size_t(y * kW + x)] = s[3] > 0 ? TBpp32(uint8_t(s[0] / s[3]), uint8_t(s[1] / s[3]),
                                                        uint8_t(s[2] / s[3]), uint8_t(s[3] / sw))
                                               : TBpp32(0, 0, 0, 0);
        }
    return out;
}

// Clamps before the cast, as converting an out-of-range float to a byte is undefined. The fraction
// is cut off: 0.5 becomes 127.
uint8_t ToU8(float v)
{
    return uint8_t(std::clamp(255.0f * v, 0.0f, 255.0f));
}

// Averages a disc in squared values and takes the root at the end, which favours bright pixels:
// opaque black and white in equal parts give 180, where a plain mean gives 127.
TImage LensBlur(const TImage& in, int radius)
{
    TImage out(in.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float s[4] = {0, 0, 0, 0};
            int n = 0;
            for (int dx = -radius; dx <= radius; ++dx)
                for (int dy = -radius; dy <= radius; ++dy) {
                    if (!Inside(x + dx, y + dy) || dx * dx + dy * dy > radius * radius) continue;
                    const TBpp32 c = At(in, x + dx, y + dy);
                    const float b = c.b / 255.0f, g = c.g / 255.0f, r = c.r / 255.0f, a = c.a / 255.0f;
                    s[0] += b * b * a;
                    s[1] += g * g * a;
                    s[2] += r * r * a;
                    s[3] += a;
                    // Counts transparent samples too, but not those outside the disc or the image,
                    // so alpha is the mean over the samples really taken.
                    ++n;
                }
            out[size_t(y * kW + x)] = s[3] > 0
                                          ? TBpp32(ToU8(std::sqrt(s[0] / s[3])), ToU8(std::sqrt(s[1] / s[3])),
                                                   ToU8(std::sqrt(s[2] / s[3])), ToU8(s[3] / float(n)))
                                          : TBpp32(0, 0, 0, 0);
        }
    return out;
}

// Takes a weighted median of each channel by itself, so the result may be a colour no neighbour
// has. The outermost rows and columns have no full neighbourhood and keep the input.
TImage Median(const TImage& in)
{
    static const int weights[3][3] = {{1, 2, 1}, {2, 3, 2}, {1, 2, 1}};
    TImage out = in;
    for (int y = 1; y < kH - 1; ++y)
        for (int x = 1; x < kW - 1; ++x) {
            std::vector<int> ch[4];
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    for (int k = 0; k < weights[j][i]; ++k) {
                        // A sample is pushed as often as its weight says. The weights add up to
                        // 15, so after sorting, index 7 is the exact middle.
                        const TBpp32 c = At(in, x + i - 1, y + j - 1);
                        ch[0].push_back(c.b);
                        ch[1].push_back(c.g);
                        ch[2].push_back(c.r);
                        ch[3].push_back(c.a);
                    }
            uint8_t m[4];
            for (int k = 0; k < 4; ++k) {
                std::sort(ch[k].begin(), ch[k].end());
                m[k] = uint8_t(ch[k][7]);
            }
            out[size_t(y * kW + x)] = TBpp32(m[0], m[1], m[2], m[3]);
        }
    return out;
}

TImage Cross(const TImage& in, float strength, float angle, int threshold, float light)
{
    const int mw = int(2.0f * strength);
    const float sigma = 0.33f * float(mw);
    float line = 0;
    for (int m = -mw; m <= mw; ++m)
        line += Gauss(m, sigma);
    // The full weight of all three lines, the same for every pixel. Dark or outside samples are
    // not taken out of it, so they lower the alpha; MotionBlur, by contrast, divides by the
    // weights it really used.
    const float total = 3.0f * line;
    TImage out(in.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float s[4] = {0, 0, 0, 0};
            for (int l = 0; l < 3; ++l) {
                const float th = angle + float(l) * 2.0f * 3.141592f / 3.0f;
                const int stepx = int(std::cos(th) * 32768.0f), stepy = int(std::sin(th) * 32768.0f);
                for (int m = -mw; m <= mw; ++m) {
                    const int sx = x + ((m * stepx) >> 16), sy = y + ((m * stepy) >> 16);
                    if (!Inside(sx, sy)) continue;
                    const TBpp32 c = At(in, sx, sy);
                    const float lum =
                        0.2126f * (c.r / 255.0f) + 0.7152f * (c.g / 255.0f) + 0.0722f * (c.b / 255.0f);
                    if (!(lum * 255.0f > float(threshold))) continue;
                    const float a = float(c.a) * Gauss(m, sigma);
                    s[0] += float(c.b) * a;
                    s[1] += float(c.g) * a;
                    s[2] += float(c.r) * a;
                    s[3] += a;
                }
            }
            // The mean is cut to an integer before it is multiplied, and the order shows: 12.7
            // with light 10 gives 120, not 127. A mean of 30 would give 300 and is clamped to 255.
            const int alpha = std::clamp(int(s[3] / total) * int(light), 0, 255);
            out[size_t(y * kW + x)] = s[3] > 0 ? TBpp32(uint8_t(s[0] / s[3]), uint8_t(s[1] / s[3]),
                                                        uint8_t(s[2] / s[3]), uint8_t(alpha))
                                               : TBpp32(0, 0, 0, 0);
        }
    return out;
}

TEST(KflSamples, EachCompilesWithItsTitleAndParameters)
{
    struct TCase
    {
        const char* title;
        std::vector<std::pair<int32_t, std::string>> params; // kind, label
    };
    // The position in this table is the sample's index, so the order must follow the samples' own;
    // the other tests use the same numbers.
    const TCase cases[kfl_samples::kSampleCount] = {
        {"Negaposi", {}},
        {"Mosaic", {{0, "Size"}}},
        {"Motion Blur", {{1, "Strength"}, {2, "(no label)"}}},
        {"Lens Blur", {{0, "Radius"}}},
        {"Sand Storm", {}},
        {"Salt", {{1, "Salt Threshold"}, {1, "Pepper Threshold"}}},
        {"Median", {}},
        {"クロスフィルター", {{1, "筋の大きさ"}, {1, "角度"}, {0, "閾値"}, {1, "光の強度"}}},
    };
    for (size_t n = 0; n < kfl_samples::kSampleCount; ++n) {
        SCOPED_TRACE(n);
        std::unique_ptr<kfl::KFLBinary> p;
        // A sample that fails to compile is reported and skipped, so the later ones are still
        // checked.
        try {
            p = CompileSample(n);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        ASSERT_TRUE(p);
        EXPECT_NE(p->title.find(cases[n].title), std::string::npos) << p->title;
        ASSERT_EQ(p->params.size(), cases[n].params.size());
        for (size_t i = 0; i < p->params.size(); ++i) {
            EXPECT_EQ(p->params[i].kind, cases[n].params[i].first);
            EXPECT_EQ(p->params[i].label, cases[n].params[i].second);
        }
    }
    // One past the last index must give null, not read beyond the samples.
    EXPECT_EQ(kfl_samples::Sample(kfl_samples::kSampleCount), nullptr);
}

TEST(KflSamples, DeclaredRangesAndInitialValues)
{
    // Returns a copy of the words, since the program holding them is destroyed on return. An
    // unknown name gives an empty list, which fails the comparison instead of crashing.
    auto words = [](size_t n, const std::string& name) {
        auto p = CompileSample(n);
        const kfl_binary::ParamInfo* info = Param(*p, name);
        return info ? info->values : std::vector<uint32_t>{};
    };
    EXPECT_EQ(words(1, "MOSAIC_WIDTH"), (std::vector<uint32_t>{16, 16, 2, 256}));
    EXPECT_EQ(words(3, "radius"), (std::vector<uint32_t>{5, 5, 1, 30}));
    // Integer parameters are compared as plain numbers, float ones by their bits, so the expected
    // value must be written with the same float literal precision.
    EXPECT_EQ(words(2, "strength"),
              (std::vector<uint32_t>{FloatWord(10), FloatWord(10), FloatWord(3), FloatWord(300)}));
    EXPECT_EQ(words(5, "PEPPER_THRESHOLD"),
              (std::vector<uint32_t>{FloatWord(0.1f), FloatWord(0.1f), FloatWord(0), FloatWord(1)}));
    EXPECT_EQ(words(7, "threshold"), (std::vector<uint32_t>{230, 230, 1, 255}));
    EXPECT_EQ(words(7, "angle"),
              (std::vector<uint32_t>{FloatWord(0), FloatWord(0), FloatWord(0), FloatWord(3.2f)}));
}

TEST(KflSamples, DeterministicSamplesMatchTheirReference)
{
    const TImage in = Pattern();
    struct TCase
    {
        size_t sample;
        std::map<std::string, uint32_t> set; // parameter name ending -> word 0
        std::function<TImage()> reference;
        int tolerance;
    };
    // A case with nothing set runs on the sample's initial values, and its reference repeats them
    // by hand: 16, 10, 5, 230. Changing an initial value in a sample means changing it here too.
    // References that work purely in integers must match exactly; those computed in float may
    // differ by one step per channel.
    const std::vector<TCase> cases = {
        {0, {}, [&] { return NegaPosi(in); }, 0},
        {1, {}, [&] { return Mosaic(in, 16); }, 0},
        {1, {{"MOSAIC_WIDTH", 5}}, [&] { return Mosaic(in, 5); }, 0},
        {1, {{"MOSAIC_WIDTH", 256}}, [&] { return Mosaic(in, 256); }, 0},
        {2, {}, [&] { return MotionBlur(in, 10, 0); }, 1},
        {2,
         {{"strength", FloatWord(4)}, {"angle", FloatWord(0.7f)}},
         [&] { return MotionBlur(in, 4, 0.7f); },
         1},
        {3, {}, [&] { return LensBlur(in, 5); }, 1},
        {3, {{"radius", 2}}, [&] { return LensBlur(in, 2); }, 1},
        {6, {}, [&] { return Median(in); }, 0},
        {7, {}, [&] { return Cross(in, 10, 0, 230, 10); }, 1},
        {7,
         {{"strength", FloatWord(5)}, {"angle", FloatWord(0.5f)}, {"threshold", 100}},
         [&] { return Cross(in, 5, 0.5f, 100, 10); },
         1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "sample " << c.sample << " with " << c.set.size() << " set");
        auto p = CompileSample(c.sample);
        for (const auto& [name, word] : c.set) {
            kfl_binary::ParamInfo* info = Param(*p, name);
            ASSERT_TRUE(info) << name;
            // Word 0 is the value the run takes, so it must be overwritten before RunOnLayer is
            // called.
            info->values[0] = word;
        }
        ExpectNear(RunOnLayer(*p, in), c.reference(), c.tolerance);
    }
}

TEST(KflSamples, RandomSamplesHaveTheDescribedProperties)
{
    const TImage in = Pattern();
    // Sandstorm: every pixel transparent or opaque white, about half of each.
    {
        auto p = CompileSample(4);
        const TImage out = RunOnLayer(*p, in);
        int white = 0;
        for (const TBpp32& c : out) {
            // Clear means the whole word is zero, so a transparent pixel with leftover colour
            // fails.
            const bool isWhite = c.Word() == 0xffffffffu, isClear = c.Word() == 0;
            EXPECT_TRUE(isWhite || isClear);
            white += isWhite;
        }
        // With 4096 pixels the count must lie strictly between 1638 and 2457, a band wide enough
        // for a random result.
        EXPECT_GT(white, kW * kH * 2 / 5);
        EXPECT_LT(white, kW * kH * 3 / 5);
    }
    // Salt and pepper: white, black or kept, in the shares the thresholds give.
    struct TCase
    {
        float salt, pepper;
    };
    for (const TCase& c : {TCase{0.1f, 0.1f}, TCase{0.3f, 0.0f}, TCase{0.0f, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << c.salt << " " << c.pepper);
        auto p = CompileSample(5);
        Param(*p, "SALT_THRESHOLD")->values[0] = FloatWord(c.salt);
        Param(*p, "PEPPER_THRESHOLD")->values[0] = FloatWord(c.pepper);
        const TImage out = RunOnLayer(*p, in);
        int salt = 0, pepper = 0, kept = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            // Kept is tested first, so one of the 16 white spots that turns to salt still counts
            // as kept. That shifts the share by at most 0.4 percent, far inside the margin of
            // 0.05.
            if (out[i].Word() == in[i].Word())
                ++kept;
            else if (out[i].Word() == 0xffffffffu)
                ++salt;
            else if (out[i].Word() == 0xff000000u)
                ++pepper;
            else
                ADD_FAILURE() << "pixel " << i << " is neither kept, salt nor pepper";
        }
        // A double, so that the shares below aren't cut to 0 by integer division.
        const double n = kW * kH;
        EXPECT_NEAR(salt / n, c.salt, 0.05);
        EXPECT_NEAR(pepper / n, c.pepper, 0.05);
        EXPECT_EQ(salt + pepper + kept, kW * kH);
    }
}

} // namespace
