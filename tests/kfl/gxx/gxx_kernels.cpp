// The golden kernel sources compiled as C++ by g++ and run beside the executor on small fixtures: both
// must write the same bytes. Built with -fwrapv and -ffp-contract=off; the fixtures keep every kernel free
// of undefined behaviour and of two random draws in one expression.
#include "tests/kfl/exec/exec_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

// Last: its empty address-space words would rewrite any header after it.
#include <metal_stdlib>

namespace g_ramp {
#include "tests/data/kfl/msl/ramp_1d.metal"
}
namespace g_gain {
#include "tests/data/kfl/msl/gain_u8.metal"
}
namespace g_block {
#include "tests/data/kfl/msl/block_print.metal"
}
namespace g_rand {
#include "tests/data/kfl/msl/rand_two.metal"
}
// Loop kernels: range sums, sorted local tensors, running sums and a linear sampler.
namespace g_box5 {
#include "tests/data/kfl/msl/box5.metal"
}
namespace g_median3 {
#include "tests/data/kfl/msl/median3.metal"
}
namespace g_accumulate {
#include "tests/data/kfl/msl/accumulate.metal"
}
namespace g_warp {
#include "tests/data/kfl/msl/warp_linear.metal"
}

namespace {

using metal::uint2;

// The name is that of the golden kernel file without its extension, so script and kernel stay
// paired. A file that cannot be opened is not reported here; the text is then empty.
std::string ReadScript(const std::string& name)
{
    std::ifstream in(std::string(KV_TEST_DATA) + "/kfl/msl/" + name + ".kfl", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Four interleaved channels per pixel, row after row. The factors make neighbours and channels
// differ, and the mask wraps the sum into a byte: x = 2, y = 1, c = 3 gives 134 + 29 + 303 = 466,
// stored as 210.
kfl_test::TRunImage Fixture(int32_t w, int32_t h)
{
    kfl_test::TRunImage image{w, h, {}};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < 4; ++c)
                image.bytes.push_back(uint8_t((x * 67 + y * 29 + c * 101) & 0xff));
    return image;
}

// The executor's bytes for the script, with the seed the golden sources were made with.
kfl_test::TRunResult Executor(const std::string& name, const kfl_test::TRunImage& in)
{
    auto p = kfl_test::CompileText(ReadScript(name));
    // Has to be set before the run, as the random draws depend on it. Nothing else is overridden,
    // so the constants passed to the kernels by hand below must equal the values the script itself
    // uses.
    p->seed = 7;
    return kfl_test::RunProgram(*p, in);
}

// Takes the place of the GPU dispatch: one call per position, in sequence, with x running fastest.
template <class F> void Grid(int32_t w, int32_t h, F f)
{
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            f(uint2(uint32_t(x), uint32_t(y)));
}

// Kernel parameters travel in one int32_t array, so a float is passed by its bits: 1.0f becomes
// 1065353216, where a conversion would give 1. memcpy does this without breaking the aliasing
// rules.
int32_t Word(float f)
{
    int32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

TEST(KflGxxKernels, GoldenKernelsWriteWhatTheExecutorWrites)
{
    // The ramp has 8 elements and the noise 4 by 4, so the two sizes cover images smaller than,
    // equal to and larger than these tensors.
    for (int32_t side : {4, 8}) {
        const kfl_test::TRunImage in = Fixture(side, side);
        std::vector<uint8_t> input = in.bytes;
        const size_t pixels = size_t(side) * size_t(side);
        {
            std::vector<float> ramp(8);
            int32_t p1[] = {8};
            for (uint32_t i = 0; i < 8; ++i)
                g_ramp::_k_ramp(ramp.data(), p1, i);
            std::vector<uint8_t> out(pixels * 4);
            // Parameters are matched by position: the output's extents come first, then those of
            // the tensor being read. The ramp must be filled before this kernel runs.
            int32_t p2[] = {side, side, 8};
            Grid(side, side, [&](uint2 g) { g_ramp::_k_result_u8(out.data(), ramp.data(), p2, g); });
            EXPECT_EQ(out, Executor("ramp_1d", in).result) << "ramp_1d " << side;
        }
        {
            std::vector<uint8_t> out(pixels * 4);
            int32_t p[] = {side, side, side, side, Word(1.0f)};
            Grid(side, side, [&](uint2 g) { g_gain::_k_result_u8(out.data(), input.data(), p, g); });
            EXPECT_EQ(out, Executor("gain_u8", in).result) << "gain_u8 " << side;
        }
        {
            int32_t outputs[3] = {};
            int32_t p1[] = {Word(2.0f)};
            // Runs once, not per pixel, and before the image kernel, which receives the first two
            // outputs as its last parameters.
            g_block::k0_gblock(outputs, p1, 0);
            std::vector<uint8_t> out(pixels * 4);
            int32_t p2[] = {side, side, side, side, outputs[0], outputs[1]};
            Grid(side, side, [&](uint2 g) { g_block::_k_result_u8(out.data(), input.data(), p2, g); });
            const auto run = Executor("block_print", in);
            EXPECT_EQ(out, run.result) << "block_print " << side;
            // Compared as raw 32-bit words, so the match is exact whatever type the value has.
            EXPECT_EQ(uint32_t(outputs[0]), run.values.at("u1_level"));
            EXPECT_EQ(uint32_t(outputs[1]), run.values.at("u2_count"));
        }
        {
            std::vector<float> noise(16);
            int32_t p1[] = {4, 4};
            Grid(4, 4, [&](uint2 g) { g_rand::_k_noise(noise.data(), p1, g); });
            std::vector<uint8_t> out(pixels * 4);
            int32_t p2[] = {side, side, 4, 4};
            Grid(side, side, [&](uint2 g) { g_rand::_k_result_u8(out.data(), noise.data(), p2, g); });
            const auto run = Executor("rand_two", in);
            EXPECT_EQ(out, run.result) << "rand_two " << side;
            std::vector<uint8_t> noiseBytes(64);
            // 16 floats are 64 bytes. Comparing bytes is stricter than comparing floats, for which
            // 0.0 and -0.0 are equal.
            std::memcpy(noiseBytes.data(), noise.data(), 64);
            EXPECT_EQ(noiseBytes, run.tensors.at("noise")) << "rand_two noise " << side;
        }
        // For kernels that need only the two images and their extents. The script name and the
        // kernel function are passed separately and must belong together.
        auto loop = [&](const char* name, auto fn) {
            std::vector<uint8_t> out(pixels * 4);
            int32_t p[] = {side, side, side, side};
            Grid(side, side, [&](uint2 g) { fn(out.data(), input.data(), p, g); });
            EXPECT_EQ(out, Executor(name, in).result) << name << " " << side;
        };
        loop("box5", g_box5::_k_result_u8);
        loop("median3", g_median3::_k_result_u8);
        loop("accumulate", g_accumulate::_k_result_u8);
        loop("warp_linear", g_warp::_k_result_u8);
    }
}

} // namespace
