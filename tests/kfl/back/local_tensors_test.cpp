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

// Joins the printed statements with a semicolon and a space, without a trailing separator. No
// statements give an empty string.
std::string Text(const std::vector<Expr>& statements)
{
    std::string out;
    for (const Expr& s : statements)
        out += (out.empty() ? "" : "; ") + IRText(s);
    return out;
}

// Builds the statement for a nested tensor definition by hand: the extents, and a block whose
// parameters are the indices and whose single body value is the element.
Expr Definition(std::vector<int64_t> extents, std::vector<BlockParam> params, Expr value)
{
    std::vector<Expr> body;
    body.push_back(std::move(value));
    ExprT<BlockElem> block(new BlockElem(std::move(params), Expr(new BodyElem(std::move(body)))));
    auto* init = new ExecTensorInitialize(std::move(extents), std::move(block));
    // Replaces the generated name with a fixed one, so the extent variables and the array in the
    // expected text are extent.r5.0, extent.r5.1 and b_r5.0 whichever tests ran before.
    init->blockVarName = "r5";
    return Expr(init);
}

// The red channel of every pixel of a result computed on a w x h layer.
std::vector<int> RunRed(const std::string& body, int32_t w = 4, int32_t h = 2)
{
    auto p = kfl_test::CompileText("def result_u8 |x, y| {\n" + body + "\n}\n");
    // Four zero bytes per pixel. The scripts here compute from coordinates and their own tensors,
    // so the contents of the layer do not matter.
    kfl_test::TRunImage image{w, h, std::vector<uint8_t>(size_t(w * h * 4), 0)};
    const auto out = kfl_test::RunProgram(*p, image).result;
    std::vector<int> red;
    // The result is interleaved with four bytes per pixel, so a step of four picks lane 0. Values
    // come out row by row, x running fastest.
    for (size_t i = 0; i < out.size(); i += 4)
        red.push_back(out[i]);
    return red;
}

// The extents are bound first because the loops and the flat index refer to them, and the array is
// allocated before the loops store into it. Its size is folded to 3 * 3 = 9. The first index is
// the outer loop, but it is the one that moves by 1 in the flat index: element (2, 1) lands at 1 *
// 3 + 2 = 5.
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

// A vector type uses one array with the lanes side by side, while a tuple type uses one array per
// lane. For six elements f32v4 asks for one array of 6 * 4 = 24 floats, and <i32,f32> asks for two
// arrays of six.
TEST(KflLocalTensors, ArraysLoadsAndBindingsFollowTheLanes)
{
    auto alloc = [](const std::string& type) {
        return Text(AllocateLocalArrays({"r1", 1, 1, T(type)}, MakeImmI32(6)));
    };
    EXPECT_EQ(alloc("f32v4"), "(alloc f32 b_r1.0 (binop i32 * (imm i32 6) (imm i32 4)))");
    EXPECT_EQ(alloc("<i32,f32>"), "(alloc i32 b_r1.0 (imm i32 6)); (alloc f32 b_r1.1 (imm i32 6))");
    EXPECT_EQ(alloc("i32"), "(alloc i32 b_r1.0 (imm i32 6))");
    // The slot count has to agree with the number of allocations above, since slot numbers form
    // the suffix of the array names.
    EXPECT_EQ(ArraySlotCount(T("f32v4")), 1u);
    EXPECT_EQ(ArraySlotCount(T("<i32,f32>")), 2u);
    EXPECT_EQ(ArraySlotCount(T("i32")), 1u);

    const std::vector<BlockParam> at = {{"i", TypeI32()}};
    // The blank name binds nothing, so no load is produced for it.
    EXPECT_TRUE(BindLocalElement({"r1", 1, 1, T("f32v4")}, "_", at).empty());
    // A tuple of one lane still binds v.0, not v. The index is clamped to 0 .. extent - 1 before
    // the load.
    EXPECT_EQ(Text(BindLocalElement({"r1", 1, 1, T("<f32>")}, "v", at)),
              "(let v.0 (load f32 b_r1.0 {r1 local 1 <f32>} (call i32 clamp [(var i32 i) (imm i32 0) (binop "
              "i32 - (var i32 extent.r1.0) (imm i32 1))])))");
    EXPECT_EQ(Text(BindLocalElement({"r1", 1, 1, T("<i32,f32>")}, "v", at)),
              "(let v.0 (load i32 b_r1.0 {r1 local 1 <i32,f32>} (call i32 clamp [(var i32 i) (imm i32 0) "
              "(binop i32 - (var i32 extent.r1.0) (imm i32 1))]))); "
              "(let v.1 (load f32 b_r1.1 {r1 local 1 <i32,f32>} (call i32 clamp [(var i32 i) (imm i32 0) "
              "(binop i32 - (var i32 extent.r1.0) (imm i32 1))])))");
    // The vector is loaded whole into one name by a vlet, in contrast to the tuple above, whose
    // lanes are loaded separately.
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

// In the 3 x 3 table, pixel (3, 1) reads w(0, 1) = 0 + 3 * 1 = 3, the last value of the second
// row. In the vector table, pixel (2, 1) sums 2 + 4 + 6 and adds 100, giving 112. The fourth lane
// is stored but not summed.
TEST(KflLocalTensors, ScriptsComputeThroughLocalTensors)
{
    // Element (i, j) of a 3 x 3 table is i + 3j; every pixel reads (x % 3, y).
    EXPECT_EQ(
        RunRed("@bounds(3, 3)\n def w |i, j| { i + 3 * j }\n let s = w(x % 3, y)\n u8[u8(s), 0, 0, 255]"),
        (std::vector<int>{0, 1, 2, 0, 3, 4, 5, 3}));
    // Four equal float lanes in one array; the body's own lets stay in the loop.
    EXPECT_EQ(
        RunRed("@bounds(4)\n def w |i| { let f = f32(i)\n [f, f * 2.0, f * 3.0, 1.0] }\n let v = w(x)\n "
               "u8[u8(v.x + v.y + v.z + f32(y) * 100.0), 0, 0, 255]"),
        (std::vector<int>{0, 6, 12, 18, 100, 106, 112, 118}));
}

// Mode 0 lowers to a running accumulation and mode 1 to a sort. The first argument is the
// dimension, and an accumulation takes its block as the second.
Expr Transform(const TensorInfo& tensor, int32_t mode, std::vector<Expr> args)
{
    return Expr(new TransformTensor(tensor, mode, std::move(args)));
}

// Returns the text of the refusal, or a fixed phrase when the lowering succeeds, so a refusal that
// does not happen shows up as a plain mismatch. Exceptions of other types are not caught and fail
// the calling test.
std::string LoweringMessage(Expr statement)
{
    try {
        LowerStatement(std::move(statement), kfl_ir_util::InlineFuncRegistry());
        return "no error";
    } catch (const InternalError& e) {
        return e.what();
    }
}

// The sort is a call on the array itself, with the extent as its last argument, so it works in
// place.
TEST(KflTransforms, SortsBecomeOneCallPerArrayOfOneDimensionalInts)
{
    const kfl_ir_util::InlineFuncRegistry registry;
    auto args = [](Expr dim) {
        std::vector<Expr> out;
        out.push_back(std::move(dim));
        return out;
    };
    EXPECT_EQ(Text(LowerStatement(Transform({"r2", 1, 1, TypeI32()}, 1, args(MakeImmI32(0))), registry)),
              "(callstmt sort_int32_1d [(var object b_r2.0) (imm i32 1) (var i32 extent.r2.0)])");
    const std::string sortOnly = ResString(kfl_resource::SORT_ONLY_SUPPORT_1D_INT);
    // Two ways to miss the supported case with the same message: elements that are not i32, and a
    // dimension other than 0 on a one-dimensional tensor.
    EXPECT_EQ(LoweringMessage(Transform({"r2", 1, 1, TypeF32()}, 1, args(MakeImmI32(0)))), sortOnly);
    EXPECT_EQ(LoweringMessage(Transform({"r2", 1, 1, TypeI32()}, 1, args(MakeImmI32(1)))), sortOnly);
    // Two dimensions get the general message and not the sort message, even though the element
    // type and the dimension argument are acceptable.
    EXPECT_EQ(LoweringMessage(Transform({"r2", 1, 2, TypeI32()}, 1, args(MakeImmI32(0)))),
              ResString(kfl_resource::GENERAL_NYI));

    // Fifteen ints in a scrambled order come out ascending.
    std::vector<int> ascending(15);
    for (int i = 0; i < 15; ++i)
        ascending[size_t(i)] = i;
    // 7 and 15 share no factor, so (i * 7) % 15 takes each value from 0 to 14 once, starting 0, 7,
    // 14, 6. The layer is 15 pixels wide and one high, so the red channel lists the whole tensor.
    EXPECT_EQ(RunRed("@bounds(15)\n def w |i| { (i * 7) % 15 }\n mut! trans<w>.sort!(dim=0)\n"
                     " u8[u8(w(x)), 0, 0, 255]",
                     15, 1),
              ascending);
}

TEST(KflTransforms, AccumulationsRunAlongTheirDimension)
{
    const kfl_ir_util::InlineFuncRegistry registry;
    // Along the only dimension: no outer loop, the running value starts at element 0, the loop at 1.
    const TensorInfo line{"r3", 1, 1, TypeI32()};
    std::vector<Expr> body;
    // The block returns acc + v, and its parameters are the index, the element and the running
    // value in that order.
    body.push_back(MakeBinOp(OP_ADD, MakeVariable(TypeI32(), "acc"), MakeVariable(TypeI32(), "v")));
    std::vector<Expr> args;
    args.push_back(MakeImmI32(0));
    args.push_back(Expr(new BlockElem({{"i", TypeI32()}, {"v", TypeI32()}, {"acc", TypeI32()}},
                                      Expr(new BodyElem(std::move(body))))));
    // The running value is a variable seeded from element 0 without a clamp. In the loop the
    // element must be loaded into v before the store overwrites it. The store uses the plain loop
    // index, which is within the extent by the loop bounds.
    EXPECT_EQ(
        Text(LowerStatement(Transform(line, 0, std::move(args)), registry)),
        "(body [(varlet acc (load i32 b_r3.0 {r3 local 1 i32} (imm i32 0))) (for i (imm i32 1) (var i32 "
        "extent.r3.0) (body [(let v (load i32 b_r3.0 {r3 local 1 i32} (call i32 clamp [(var i32 i) (imm "
        "i32 0) (binop i32 - (var i32 extent.r3.0) (imm i32 1))]))) (varstore acc (binop i32 + (var i32 "
        "acc) (var i32 v))) (store b_r3.0 (var i32 i) (var i32 acc))]))])");

    // The elements 1, 2, 3 become the running sums 1, 1 + 2 = 3 and 3 + 3 = 6.
    EXPECT_EQ(
        RunRed("@bounds(3)\n def w |i| { i + 1 }\n mut! trans<w>.cumsum!(0)\n u8[u8(w(x)), 0, 0, 255]", 3, 1),
        (std::vector<int>{1, 3, 6}));
    // Along dimension 1 of 3 x 4 with a block that is not a plain sum: (x, 0) keeps its value.
    std::vector<int> expected;
    // Rows are on the outside to match the pixel order of RunRed. Column x = 1 runs 1, then 1 * 2
    // + 11 = 13, 13 * 2 + 21 = 47 and 47 * 2 + 31 = 125. The largest value, at (2, 3), is 140, so
    // the result fits in a byte without wrapping.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) {
            int acc = x;
            for (int k = 1; k <= y; ++k)
                acc = acc * 2 + x + 10 * k;
            expected.push_back(acc);
        }
    EXPECT_EQ(
        RunRed("@bounds(3, 4)\n def h |i, j| { i + 10 * j }\n"
               " mut! trans<h>.accumulate!(1) |i, j, v, acc| { acc * 2 + v }\n u8[u8(h(x, y)), 0, 0, 255]",
               3, 4),
        expected);
}

TEST(KflDimensionReductions, LinesFoldIntoANewTensorOrAScalar)
{
    const std::string grid = "@bounds(4, 3)\n def h |i, j| { i + 10 * j }\n";
    // Every line folds in order from the initial value, element 0 included.
    std::vector<int> alongOne, alongZero;
    // One fold per i over three elements. For i = 0 the value goes 1, 1 * 2 + 0 = 2, 2 * 2 + 10 =
    // 14, 14 * 2 + 20 = 48. The factor 2 makes the result depend on the order of the elements,
    // which a plain sum would not show.
    for (int i = 0; i < 4; ++i) {
        int acc = 1;
        for (int j = 0; j < 3; ++j)
            acc = acc * 2 + i + 10 * j;
        alongOne.push_back(acc);
    }
    for (int j = 0; j < 4; ++j) {
        int acc = 1;
        for (int i = 0; i < 4; ++i)
            acc = acc * 2 + i + 10 * (j % 3);
        // The script takes the remainder at each step and this loop once at the end. Both agree,
        // because the remainder survives doubling and adding: for j = 2 the fold gives 327 here,
        // and 327 - 256 = 71 in both.
        alongZero.push_back(acc % 256);
    }
    EXPECT_EQ(RunRed(grid + " def s by reduce<h>.accumulate(dim=1, init=1) |i, j, v, acc| { acc * 2 + v }\n"
                            " u8[u8(s(x)), 0, 0, 255]",
                     4, 1),
              alongOne);
    EXPECT_EQ(
        RunRed(grid + " def s by reduce<h>.accumulate(dim=0, init=1) |i, j, v, acc| { (acc * 2 + v) % 256 }\n"
                      " u8[u8(s(x % 3)), 0, 0, 255]",
               4, 1),
        alongZero);
    // To a scalar; find_first_index gives the first match, or -1.
    const std::string line = "@bounds(5)\n def w |i| { (i * 3) % 5 }\n";
    // The elements are 0, 3, 1, 4, 2 with sum 10. The initial value is the pixel's own x, so the
    // results are 10 to 13.
    EXPECT_EQ(
        RunRed(
            line +
                " let s = reduce<w>.accumulate(dim=0, init=x) |i, v, acc| { acc + v }\n u8[u8(s), 0, 0, 255]",
            4, 1),
        (std::vector<int>{10, 11, 12, 13}));
    // The script adds 1 so that a miss, -1, becomes 0 and fits in a byte. For x = 0 the value 1
    // sits at index 2 and gives 3. For x = 4 the value 5 does not occur and gives 0.
    EXPECT_EQ(RunRed(line + " let f = reduce<w>.find_first_index(dim=0) |_, v| { v == x + 1 }\n"
                            " u8[u8(f + 1), 0, 0, 255]",
                     5, 1),
              (std::vector<int>{3, 5, 2, 4, 0}));
}

TEST(KflDimensionReductions, ShapesAndRefusals)
{
    const kfl_ir_util::InlineFuncRegistry registry;
    const Type i32 = TypeI32();
    // The body returns its last parameter, the accumulator, unchanged, which keeps the expected
    // text short. The update in the loop then stores acc into itself.
    auto block = [&](std::vector<BlockParam> params) {
        std::vector<Expr> body;
        body.push_back(MakeVariable(i32, params.back().name));
        return ExprT<BlockElem>(new BlockElem(std::move(params), Expr(new BodyElem(std::move(body)))));
    };
    auto* def = new DefByReduce({"r4", 1, 2, i32}, MakeImmI32(1), MakeImmI32(0),
                                block({{"p0", i32}, {"p1", i32}, {"v", i32}, {"acc", i32}}));
    // Fixes the name of the new tensor, from which the extent and the array in the expected text
    // are formed.
    def->blockVarName = "r6";
    // Along dimension 1 of a 2-D tensor: p0 outside, p1 inside from 0, the store indexed by p0 alone.
    EXPECT_EQ(Text(LowerStatement(Expr(def), registry)),
              "(let extent.r6.0 (var i32 extent.r4.0)); (alloc i32 b_r6.0 (var i32 extent.r6.0)); (for p0 "
              "(imm i32 0) (var i32 extent.r4.0) (body [(varlet acc (imm i32 0)) (for p1 (imm i32 0) (var "
              "i32 extent.r4.1) (body [(let v (load i32 b_r4.0 {r4 local 2 i32} (call i32 clamp [(binop i32 "
              "+ (binop i32 * (var i32 p1) (var i32 extent.r4.0)) (var i32 p0)) (imm i32 0) (binop i32 - "
              "(binop i32 * (var i32 extent.r4.1) (var i32 extent.r4.0)) (imm i32 1))]))) (varstore acc (var "
              "i32 acc))])) (store b_r6.0 (var i32 p0) (var i32 acc))]))");

    // Catches the common error type, so refusals meant for the script's author and internal ones
    // can be compared by message through the same helper.
    auto scalar = [&](int32_t dim, const Type& acc) {
        auto* r = new ReduceToScalar({"r4", 1, 1, i32}, MakeImmI32(dim), MakeImmI32(0),
                                     block({{"p0", i32}, {"v", i32}, {"acc", acc}}));
        try {
            LowerStatement(Expr(r), registry);
            return std::string("no error");
        } catch (const Error& e) {
            return std::string(e.what());
        }
    };
    EXPECT_EQ(scalar(0, i32), "no error");
    // The tensor has one dimension, so 0 is the only valid choice, and the message quotes the
    // refused number.
    EXPECT_EQ(scalar(1, i32), ResFormat(kfl_resource::ONE_D_REDUCE_WITH_NONE_ZERO_DIM, "1"));
    // A vector accumulator is refused even though the tensor, the dimension and the initial value
    // are the same as in the accepted case.
    EXPECT_EQ(scalar(0, T("i32v2")), ResString(kfl_resource::GENERAL_NYI));
}

} // namespace
