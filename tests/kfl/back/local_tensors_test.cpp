// Local tensors: the statements a nested definition lowers into, and the values a script computes with one.
#include "kfl/back/passes.h"

#include "kfl/ir/errors.h"
#include "tests/kfl/exec/exec_support.h"
#include "tests/kfl/front/front_support.h"
#include "tests/kfl/ir/ir_print.h"

#include <gtest/gtest.h>

namespace {

using namespace kfl_internal;
using kfl_test::IRText;
using kfl_test::T;

std::string Text(const std::vector<Expr>& statements)
{
    std::string out;
    for (const Expr& s : statements)
        out += (out.empty() ? "" : "; ") + IRText(s);
    return out;
}

Expr Definition(std::vector<int64_t> extents, std::vector<BlockParam> params, Expr value)
{
    std::vector<Expr> body;
    body.push_back(std::move(value));
    ExprT<BlockElem> block(new BlockElem(std::move(params), Expr(new BodyElem(std::move(body)))));
    auto* init = new ExecTensorInitialize(std::move(extents), std::move(block));
    init->blockVarName = "r5";
    return Expr(init);
}

TEST(KflLocalTensors, DefinitionLowersToExtentsArraysAndLoopNest)
{
    const kfl_ir_util::InlineFuncRegistry registry;
    const Expr value = MakeCast(TypeF32(), MakeVariable(TypeI32(), "y"));
    EXPECT_EQ(
        Text(LowerStatement(Definition({3, 3}, {{"x", TypeI32()}, {"y", TypeI32()}}, Expr(value)), registry)),
        "(let extent.r5.0 (imm i32 3)); (let extent.r5.1 (imm i32 3)); (alloc f32 b_r5.0 (imm i32 9)); "
        "(for x (imm i32 0) (var i32 extent.r5.0) (for y (imm i32 0) (var i32 extent.r5.1) (body "
        "[(store b_r5.0 (binop i32 + (binop i32 * (var i32 y) (var i32 extent.r5.0)) (var i32 x)) "
        "(call f32 cast [(var i32 y)]))])))");
}

TEST(KflLocalTensors, ArraysLoadsAndBindingsFollowTheLanes)
{
    auto alloc = [](const std::string& type) {
        return Text(AllocateLocalArrays({"r1", 1, 1, T(type)}, MakeImmI32(6)));
    };
    EXPECT_EQ(alloc("f32v4"), "(alloc f32 b_r1.0 (binop i32 * (imm i32 6) (imm i32 4)))");
    EXPECT_EQ(alloc("<i32,f32>"), "(alloc i32 b_r1.0 (imm i32 6)); (alloc f32 b_r1.1 (imm i32 6))");
    EXPECT_EQ(alloc("i32"), "(alloc i32 b_r1.0 (imm i32 6))");
    EXPECT_EQ(ArraySlotCount(T("f32v4")), 1u);
    EXPECT_EQ(ArraySlotCount(T("<i32,f32>")), 2u);
    EXPECT_EQ(ArraySlotCount(T("i32")), 1u);

    const std::vector<BlockParam> at = {{"i", TypeI32()}};
    EXPECT_TRUE(BindLocalElement({"r1", 1, 1, T("f32v4")}, "_", at).empty());
    EXPECT_EQ(Text(BindLocalElement({"r1", 1, 1, T("<f32>")}, "v", at)),
              "(let v.0 (load f32 b_r1.0 {r1 local 1 <f32>} (call i32 clamp [(var i32 i) (imm i32 0) (binop "
              "i32 - (var i32 extent.r1.0) (imm i32 1))])))");
    EXPECT_EQ(Text(BindLocalElement({"r1", 1, 1, T("<i32,f32>")}, "v", at)),
              "(let v.0 (load i32 b_r1.0 {r1 local 1 <i32,f32>} (call i32 clamp [(var i32 i) (imm i32 0) "
              "(binop i32 - (var i32 extent.r1.0) (imm i32 1))]))); "
              "(let v.1 (load f32 b_r1.1 {r1 local 1 <i32,f32>} (call i32 clamp [(var i32 i) (imm i32 0) "
              "(binop i32 - (var i32 extent.r1.0) (imm i32 1))])))");
    EXPECT_EQ(Text(BindLocalElement({"r1", 1, 1, T("f32v4")}, "v", at)),
              "(vlet v (load f32v4 b_r1.0 {r1 local 1 f32v4} (call i32 clamp [(var i32 i) (imm i32 0) (binop "
              "i32 - (var i32 extent.r1.0) (imm i32 1))])))");
    // A tuple of two kinds stores lane by lane at one unclamped index.
    std::vector<Expr> lanes;
    lanes.push_back(MakeImmI32(1));
    lanes.push_back(MakeImmF32(2));
    std::vector<Expr> index;
    index.push_back(MakeVariable(TypeI32(), "i"));
    EXPECT_EQ(Text(StoreLocalElement({"r1", 1, 1, T("<i32,f32>")}, std::move(index),
                                     Expr(new TupleElem(std::move(lanes))))),
              "(store b_r1.0 (var i32 i) (imm i32 1)); (store b_r1.1 (var i32 i) (imm f32 2))");
}

TEST(KflLocalTensors, ScriptsComputeThroughLocalTensors)
{
    auto run = [](const std::string& body) {
        auto p = kfl_test::CompileText("def result_u8 |x, y| {\n" + body + "\n}\n");
        kfl_test::TRunImage image{4, 2, std::vector<uint8_t>(4 * 2 * 4, 0)};
        const auto out = kfl_test::RunProgram(*p, image).result;
        std::vector<int> red;
        for (size_t i = 0; i < out.size(); i += 4)
            red.push_back(out[i]);
        return red;
    };
    // Element (i, j) of a 3 x 3 table is i + 3j; every pixel reads (x % 3, y).
    EXPECT_EQ(run("@bounds(3, 3)\n def w |i, j| { i + 3 * j }\n let s = w(x % 3, y)\n u8[u8(s), 0, 0, 255]"),
              (std::vector<int>{0, 1, 2, 0, 3, 4, 5, 3}));
    // Four equal float lanes in one array; the body's own lets stay in the loop.
    EXPECT_EQ(run("@bounds(4)\n def w |i| { let f = f32(i)\n [f, f * 2.0, f * 3.0, 1.0] }\n let v = w(x)\n "
                  "u8[u8(v.x + v.y + v.z + f32(y) * 100.0), 0, 0, 255]"),
              (std::vector<int>{0, 6, 12, 18, 100, 106, 112, 118}));
}

} // namespace
