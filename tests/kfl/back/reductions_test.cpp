// Reductions over ranges and tensors: the loops they lower into, and what scripts compute with them.
#include "kfl/back/passes.h"

#include "kfl/ir/errors.h"
#include "tests/kfl/exec/exec_support.h"
#include "tests/kfl/front/front_support.h"
#include "tests/kfl/ir/ir_print.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace kfl_internal;
using kfl_test::IRText;
using kfl_test::T;

// The red channel of every pixel computed by the body on a w x h layer whose red channel is given.
std::vector<int> RunRed(const std::string& body, int32_t w, int32_t h, const std::vector<uint8_t>& red = {})
{
    // The body is spliced into result_u8, which is evaluated for each pixel with x and y in scope,
    // so it has to end in a four-lane u8 value.
    auto p = kfl_test::CompileText("def result_u8 |x, y| {\n" + body + "\n}\n");
    // Four zeroed bytes per pixel, so an empty red leaves the whole layer at zero. A given red
    // must not hold more than w * h values, because the loop below does not check its index.
    kfl_test::TRunImage image{w, h, std::vector<uint8_t>(size_t(w * h * 4), 0)};
    for (size_t i = 0; i < red.size(); ++i)
        image.bytes[i * 4] = red[i];
    const auto out = kfl_test::RunProgram(*p, image).result;
    std::vector<int> result;
    // Stepping by four keeps lane 0 and drops the rest. Entry y * w + x belongs to pixel (x, y).
    for (size_t i = 0; i < out.size(); i += 4)
        result.push_back(out[i]);
    return result;
}

TEST(KflReductionLoops, ScriptsReduceOverRangesAndTensors)
{
    // The layer is 4 x 1, so the four numbers of a case belong to x = 0..3. In the second case i
    // adds 6 over six steps, 10 * j adds 30 and x adds 6x, giving 36 + 6x. In the third the lanes
    // sum to 3, 6, 6 and 3, so 3 + 24 + 30 + 120 = 177. In the first reduce at x = 0, acc goes 1,
    // 2, 5.
    const std::pair<std::string, std::vector<int>> cases[] = {
        // The range depends on the pixel: 0 + 1 + ... + x.
        {"let s = rsum(0..<x + 1) |i| { i }\n u8[u8(s), 0, 0, 255]", {0, 1, 3, 6}},
        {"let s = rsum(0..<3, 0..<2) |i, j| { i + 10 * j + x }\n u8[u8(s), 0, 0, 255]", {36, 42, 48, 54}},
        {"let s = rsum(0..<2, 0..<3) |a, b| { [a, b, 1, a * b] }\n u8[u8(s.x + 4 * s.y + 10 * s.w + 20 * "
         "s.z), "
         "0, 0, 255]",
         {177, 177, 177, 177}},
        {"let s = reduce(init=1, 0..<x + 2) |i, acc| { acc * 2 + i }\n u8[u8(s), 0, 0, 255]",
         {5, 12, 27, 58}},
        {"let s = reduce(init=[0, 1, 0], 0..<4) |i, acc| { [acc.x + i, acc.y * 2, max(acc.z, i * x)] }\n"
         " u8[u8(s.x + 10 * s.y + s.z), 0, 0, 255]",
         {166, 169, 172, 175}},
        {"@bounds(3, 2)\n def g |i, j| { i + 10 * j + x }\n let s = g.sum |i, j, v| { v }\n u8[u8(s), 0, 0, "
         "255]",
         {36, 42, 48, 54}},
        // for_each runs its block for the effect; an unnamed element loads nothing.
        {"@bounds(3)\n def w |i| { i + x }\n @bounds(1)\n def t |i| { 0 }\n"
         " w.for_each |i, v| { mut! t(0) += v * 2 }\n w.for_each |i, _| { mut! t(0) += 1 }\n"
         " u8[u8(t(0)), 0, 0, 255]",
         {9, 15, 21, 27}},
    };
    // Expected values have to stay below 256, since each script narrows its sum to u8. The script
    // text is streamed so that a failure shows which one it was.
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(RunRed(body, 4, 1), expected) << body;
}

TEST(KflReductionLoops, BoxBlurThroughRsumMatchesAPlainLoop)
{
    // Width and height differ, so mixing them up in an index changes the result. The remainder by
    // 251 keeps each value within a byte and breaks up the plain ramp.
    const int32_t w = 7, h = 6;
    std::vector<uint8_t> red(size_t(w * h));
    for (size_t i = 0; i < red.size(); ++i)
        red[i] = uint8_t((i * 37 + 11) % 251);
    // Reads outside the layer clamp the element's flat index, as every tensor read does.
    std::vector<int> expected;
    // Rows are the outer loop, matching the order in which RunRed returns pixels.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Only the flat index is clamped, so a read past the left edge lands in the row above:
            // x = 0, y = 1, dx = -1, dy = 0 gives 1 * 7 - 1 = 6, the last element of row 0. At (0,
            // 0) the offset (-2, -2) gives -16, which becomes 0.
            int sum = 0;
            for (int32_t dy = -2; dy <= 2; ++dy)
                for (int32_t dx = -2; dx <= 2; ++dx)
                    sum += red[size_t(std::clamp((y + dy) * w + x + dx, 0, w * h - 1))];
            // The window has 5 x 5 samples. Integer division truncates, and the mean cannot exceed
            // 250, so the script's u8 conversion loses nothing.
            expected.push_back(sum / 25);
        }
    // The half-open range -2..<3 covers the same offsets as the inclusive loops above, and i32
    // makes the summed values ints like the plain loop's.
    EXPECT_EQ(RunRed("let s = rsum(-2..<3, -2..<3) |dx, dy| { i32(input_u8(x + dx, y + dy).x) }\n"
                     " u8[u8(s / 25), 0, 0, 255]",
                     w, h, red),
              expected);
}

Expr Block(std::vector<BlockParam> params, std::vector<Expr> body)
{
    // The statements are wrapped in one BodyElem, because a block holds its parameters and a
    // single body expression.
    return Expr(new BlockElem(std::move(params), Expr(new BodyElem(std::move(body)))));
}

std::string Text(const std::vector<Expr>& statements)
{
    // An empty out marks the first statement, so the separator goes between statements and not
    // before the first.
    std::string out;
    for (const Expr& s : statements)
        out += (out.empty() ? "" : "; ") + IRText(s);
    return out;
}

template <class... E> std::vector<Expr> List(E&&... items)
{
    // Elements are moved in one at a time, left to right, because an initializer list would copy
    // them. Even a named argument is moved from, so the caller must not use it afterwards.
    std::vector<Expr> out;
    (out.push_back(std::move(items)), ...);
    return out;
}

Expr Range(Expr begin, Expr end)
{
    return Expr(new RangeElem(std::move(begin), std::move(end)));
}

// Generated names end in blockVarName and an index, such as rbegin.r2.1. Setting it by hand makes
// the golden text predictable.
TEST(KflReductionLoops, LoweringsBuildRangeLetsAccumulatorsAndLoops)
{
    const kfl_ir_util::InlineFuncRegistry registry;
    const Type i32 = TypeI32();
    // sum over a 2-D local tensor of floats: y outside x, v bound to the element at (x, y).
    auto* sum = new TensorIterator(0, {"r7", 1, 2, TypeF32()},
                                   ExprT<BlockElem>(Block({{"x", i32}, {"y", i32}, {"v", TypeF32()}},
                                                          List(MakeVariable(TypeF32(), "v")))));
    // The name is set through the concrete pointer before Expr takes the node over in the next
    // statement; sum must not be used after that.
    sum->blockVarName = "r2";
    // Bounds are bound in dimension order, then the accumulator, then the loops with the last
    // dimension outermost. The element index is y * extent.0 + x, clamped to 0 .. extent.1 *
    // extent.0 - 1.
    EXPECT_EQ(Text(LowerStatement(Expr(sum), registry)),
              "(let rbegin.r2.0 (imm i32 0)); (let rend.r2.0 (var i32 extent.r7.0)); (let rbegin.r2.1 (imm "
              "i32 0)); (let rend.r2.1 (var i32 extent.r7.1)); (varlet rres.r2.0 (imm f32 0)); (for y (var "
              "i32 rbegin.r2.1) (var i32 rend.r2.1) (for x (var i32 rbegin.r2.0) (var i32 rend.r2.0) (body "
              "[(let v (load f32 b_r7.0 {r7 local 2 f32} (call i32 clamp [(binop i32 + (binop i32 * (var i32 "
              "y) (var i32 extent.r7.0)) (var i32 x)) (imm i32 0) (binop i32 - (binop i32 * (var i32 "
              "extent.r7.1) (var i32 extent.r7.0)) (imm i32 1))]))) (varstore rres.r2.0 (binop f32 + (var "
              "f32 rres.r2.0) (var f32 v)))])))");

    // rsum over two ranges of a four-lane int value: four accumulators, ry outside rx.
    auto* rsum = new ReduceSum(
        List(Range(MakeImmI32(0), MakeVariable(i32, "W")), Range(MakeImmI32(0), MakeVariable(i32, "W"))),
        ExprT<BlockElem>(Block({{"rx", i32}, {"ry", i32}}, List(MakeVariable(T("i32v4"), "q")))));
    rsum->blockVarName = "r1";
    // The four-lane q is split into q.0 to q.3, each added to its own accumulator. These are
    // declared ahead of both loops, so they keep their values across all iterations.
    EXPECT_EQ(Text(LowerStatement(Expr(rsum), registry)),
              "(let rbegin.r1.0 (imm i32 0)); (let rend.r1.0 (var i32 W)); (let rbegin.r1.1 (imm i32 0)); "
              "(let rend.r1.1 (var i32 W)); (varlet rres.r1.0 (imm i32 0)); (varlet rres.r1.1 (imm i32 0)); "
              "(varlet rres.r1.2 (imm i32 0)); (varlet rres.r1.3 (imm i32 0)); (for ry (var i32 rbegin.r1.1) "
              "(var i32 rend.r1.1) (for rx (var i32 rbegin.r1.0) (var i32 rend.r1.0) (body [(varstore "
              "rres.r1.0 (binop i32 + (var i32 rres.r1.0) (var i32 q.0))) (varstore rres.r1.1 (binop i32 + "
              "(var i32 rres.r1.1) (var i32 q.1))) (varstore rres.r1.2 (binop i32 + (var i32 rres.r1.2) (var "
              "i32 q.2))) (varstore rres.r1.3 (binop i32 + (var i32 rres.r1.3) (var i32 q.3)))])))");

    // reduce with one range and a scalar accumulator: one loop, the result let visible.
    auto* reduce = new Reduce(
        MakeImmF32(0), List(Range(MakeImmI32(0), MakeVariable(i32, "n"))),
        ExprT<BlockElem>(Block({{"i", i32}, {"acc", TypeF32()}}, List(MakeVariable(TypeF32(), "acc")))));
    reduce->blockVarName = "r5";
    // Here the accumulator takes the block parameter's own name, acc, so the body reads it
    // directly. The result let has to follow the loop to pick up the final value.
    EXPECT_EQ(Text(LowerStatement(Expr(reduce), registry)),
              "(let rbegin.r5.0 (imm i32 0)); (let rend.r5.0 (var i32 n)); (varlet acc (imm f32 0)); (for i "
              "(var i32 rbegin.r5.0) (var i32 rend.r5.0) (body [(varstore acc (var f32 acc))])); (let "
              "rres.r5.0 visible (var f32 acc))");
}

} // namespace
