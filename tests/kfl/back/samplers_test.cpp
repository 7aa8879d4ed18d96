// Sampler calls: what scripts read through each coordinate and address mode.
#include "kfl/back/passes.h"

#include "kfl/ir/errors.h"
#include "tests/kfl/exec/exec_support.h"

#include <gtest/gtest.h>

namespace {

// The red channel of pixel 0 of the result computed on a w x h layer whose red channel counts 0, 1, ...
int FirstRed(const std::string& body, int32_t w, int32_t h)
{
    auto p = kfl_test::CompileText("def result_u8 |x, y| {\n" + body + "\n}\n");
    kfl_test::TRunImage image{w, h, std::vector<uint8_t>(size_t(w * h * 4), 0)};
    for (int32_t i = 0; i < w * h; ++i)
        image.bytes[size_t(i) * 4] = uint8_t(i % 256);
    return kfl_test::RunProgram(*p, image).result.at(0);
}

TEST(KflSamplers, ModesReadTheirElements)
{
    const std::string nearest = "let s = sampler<input_u8>(coord=.NormalizedNearest)\n";
    const std::string linear = "let s = sampler<input_u8>(coord=.NormalizedLinear)\n";
    const std::string edge = "let s = sampler<input_u8>(address=.ClampToEdge)\n";
    const std::string border =
        "let s = sampler<input_u8>(address=.ClampToBorderValue, border_value=u8[200, 0, 0, 0])\n";
    const std::string out = "\n u8[p.x, 0, 0, 255]";
    const std::tuple<std::string, int32_t, int32_t, int> cases[] = {
        {nearest + "let p = s(1.0, 0.0)" + out, 100, 1, 99},
        {nearest + "let p = s(0.5, 0.0)" + out, 100, 1, 50},
        {edge + "let p = s(-3, 0)" + out, 10, 1, 0},
        {edge + "let p = s(15, 0)" + out, 10, 1, 9},
        {border + "let p = s(-1, 0)" + out, 10, 1, 200},
        {border + "let p = s(4, 0)" + out, 10, 1, 4},
        // Between elements 2 and 3 (u = 2.5 / 9) both weigh one half: 2.5, truncated back to u8.
        {linear + "let p = s(2.5 / 9.0, 0.0)" + out, 10, 1, 2},
        // On 10 x 2 (red = x + 10y), the centre of four pixels: (2.5 + 12.5) / 2, truncated.
        {linear + "let p = s(2.5 / 9.0, 0.5)" + out, 10, 2, 7},
        // At the last integer position the second samples, past the edge, weigh nothing.
        {linear + "let p = s(1.0, 1.0)" + out, 10, 2, 19},
    };
    for (const auto& [body, w, h, expected] : cases)
        EXPECT_EQ(FirstRed(body, w, h), expected) << body;
}

TEST(KflSamplers, FourLaneLinearResultsAreTruncatedBackToTheLaneType)
{
    using namespace kfl_internal;
    const TensorInfo line{"px", 0, 1, TypeU8V4()};
    auto* call = new SamplerCall(TypeU8V4(), "r9");
    call->AddChild(Expr(new SamplerElem(1, 2, line, {})));
    std::vector<Expr> coords;
    coords.push_back(MakeVariable(TypeF32(), "u"));
    call->AddChild(Expr(new ExprVector(std::move(coords))));
    const std::vector<Expr> lowered = LowerSamplerCall(Expr(call));
    int results = 0;
    for (const Expr& s : lowered) {
        if (s->Kind() != ELEM_LET) continue;
        const auto* let = static_cast<const Let*>(s.get());
        if (let->name.rfind("rres.r9.", 0) != 0) continue;
        EXPECT_EQ(let->name, "rres.r9." + std::to_string(results));
        EXPECT_EQ(let->Child(0)->type, TypeU8()) << let->name;
        ++results;
    }
    EXPECT_EQ(results, 4);
}

TEST(KflSamplers, PixelSamplerWithoutAddressModeIsRefused)
{
    try {
        kfl_test::CompileText("let s = sampler<input_u8>()\ndef result_u8 |x, y| { s(x, y) }\n");
        ADD_FAILURE() << "compiled";
    } catch (const kfl_internal::Error& e) {
        EXPECT_STREQ(e.what(), "Never reached here.");
    }
    // The same sampler reading normalised coordinates compiles and runs.
    EXPECT_EQ(FirstRed("let s = sampler<input_u8>(coord=.NormalizedNearest)\n s(0.5, 0.0)", 4, 1), 2);
}

} // namespace
