// The CPU executor: scripts and hand-built kernels run on the compute backend, checked against the
// numbers their printed C++ gives.
#include "kfl/exec/cpu_executor.h"

#include "kfl/exec/metal_backend.h"
#include "kfl/ir/errors.h"
#include "tests/kfl/exec/exec_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using namespace kfl_internal;
using kfl_test::RunProgram;
using kfl_test::TRunImage;

std::string ReadScript(const std::string& name)
{
    std::ifstream in(std::string(KV_TEST_DATA) + "/kfl/" + name + ".kfl", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A small RGBA8 image whose channels vary with x and y.
TRunImage Pixels(int32_t w, int32_t h)
{
    TRunImage image{w, h, {}};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < 4; ++c)
                image.bytes.push_back(uint8_t((x * 37 + y * 91 + c * 53) & 0xff));
    return image;
}

TEST(KflExecutor, InvertKeepsAlphaAndInvertsTheRest)
{
    auto p = kfl_test::CompileText(ReadScript("invert_u8"));
    const TRunImage in = Pixels(5, 3);
    const auto out = RunProgram(*p, in);
    ASSERT_EQ(out.result.size(), in.bytes.size());
    for (size_t i = 0; i < in.bytes.size(); ++i)
        EXPECT_EQ(out.result[i], i % 4 == 3 ? in.bytes[i] : 255 - in.bytes[i]) << i;
}

} // namespace
