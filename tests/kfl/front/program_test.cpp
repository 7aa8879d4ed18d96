/*
 * Checks the program object by itself, with no script parsed: its initial state, the seeds it
 * draws, how tensors and inputs describe themselves, and lookup by name. Inputs come into being
 * when they are asked for and are then found again by name, while defined tensors are pushed into
 * a list by hand. The last test moves a program and expands a function from the new place.
 */
#include "kfl/front/program.h"
#include "tests/kfl/front/front_support.h"
#include "tests/kfl/ir/ir_print.h"
#include "vesk/core/numbers.h"

#include <gtest/gtest.h>

using namespace kfl_internal;
using kfl_test::IRText;
using kfl_test::T;
using kfl_test::TypeText;

TEST(KflProgram, FreshProgram)
{
    kfl::KFLBinary p;
    EXPECT_EQ(p.title, "(blank)");
    EXPECT_EQ(p.version, "");
    EXPECT_EQ(p.resultKind, 0);
    EXPECT_FALSE(p.resultTensor);
    EXPECT_TRUE(p.params.empty() && p.tensors.empty() && p.blocks.empty() && p.inputs.empty());
    EXPECT_EQ(p.runSeed, p.seed + 1);
    // The order matters as well as the names, because IR refers to these functions by position:
    // inline<4> is gamma2linearA, the fifth name here.
    const char* names[] = {"to_ncolor",     "to_u8color",      "gamma2linear", "linear2gamma",
                           "gamma2linearA", "linear2gammaA",   "lbgr_to_xyz",  "to_xyza",
                           "xyz_to_lbgr",   "xyza_to_u8color", "to_lbgra",     "lbgra_to_u8color"};
    // An assertion and not an expectation, since the loops below index twelve entries.
    ASSERT_EQ(p.inlineFuncs.Size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(p.inlineFuncs.At(i).name, names[i]);
        EXPECT_EQ(p.inlineFuncs.At(i).index, i);
    }
    // Only the two curves are generic.
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(p.inlineFuncs.At(i).args.at(0).generic, i == 2 || i == 3 ? 1 : 0) << names[i];
}

TEST(KflProgram, SeedsComeFromSuccessiveDraws)
{
    int a, b;
    {
        // The inner scope ends the first guard before the second one seeds with 99 again, so the
        // programs see the same draws a and b.
        vesk::NRandomGuard guard(99);
        a = vesk::NRand();
        b = vesk::NRand();
    }
    vesk::NRandomGuard guard(99);
    kfl::KFLBinary first;
    kfl::KFLBinary second;
    EXPECT_EQ(first.seed, a);
    // Getting b here proves that the first program took exactly one number; runSeed is derived by
    // adding 1 and uses no draw of its own.
    EXPECT_EQ(second.seed, b);
    EXPECT_EQ(second.runSeed, b + 1);
}

TEST(KflProgram, TensorDescriptions)
{
    TLTensor t("edge", 2);
    // With no definition there is no body to take a type from, and the element type reads as u32.
    EXPECT_EQ(TypeText(t.TensorInfo().elementType), "u32");
    EXPECT_EQ(t.Body(), nullptr);

    std::vector<Expr> body;
    body.push_back(MakeVariable(T("f32v4"), "c"));
    // Once defined, the tensor takes its element type from the body, here the f32v4 variable c.
    t.definition =
        Expr(new BlockElem({{"u0_x", TypeI32()}, {"u1_y", TypeI32()}}, Expr(new BodyElem(std::move(body)))));
    EXPECT_EQ(t.TensorInfo(), (TensorInfo{"edge", 0, 2, T("f32v4")}));

    // A rewrite replaces the body under the definition.
    t.Rewrite([](Expr old) {
        std::vector<Expr> s;
        // The old body held one child, so the new body is the constant 1.
        s.push_back(MakeImmI32(int32_t(old->ChildCount())));
        return Expr(new BodyElem(std::move(s)));
    });
    EXPECT_EQ(IRText(t.definition), "(block object u0_x:i32 u1_y:i32 (body i32 [(imm i32 1)]))");

    // A negative offset is spelled with an m, as -2 becomes _m2, which keeps the name a plain
    // identifier.
    const OneInputInfo wide = MakeOneInputInfo(IO_U16, -2);
    EXPECT_EQ(wide.TensorInfo(), (TensorInfo{"input_u16_m2", 0, 2, T("u16v4")}));
    EXPECT_EQ(wide.LastUse(), -1);
    EXPECT_EQ(MakeOneInputInfo(IO_U8, 3).TensorInfo().name, "input_u8_3");
    EXPECT_THROW(MakeOneInputInfo(3, 0), InternalError);
    // The magnitude 2147483648 does not fit an int32_t, so the suffix can't be made by negating
    // the offset in that type.
    EXPECT_EQ(InputNameSuffix(INT32_MIN), "_m2147483648");
}

TEST(KflProgram, InputsKeyByOffsetAndKind)
{
    kfl::KFLBinary p;
    // FindInput only looks up; the FindProgramTensor call before it is what creates the input.
    OneInputInfo* plain = p.FindProgramTensor("input_u8") ? p.FindInput("input_u8") : nullptr;
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(p.FindInput("input_u8"), plain);
    OneInputInfo* below = p.GetInput("input_u8", -1);
    OneInputInfo* wide = p.GetInput("input_u16", 0);
    EXPECT_NE(wide, plain);
    EXPECT_EQ(below->info.name, "input_u8_m1");
    EXPECT_EQ(p.FindInput("input_u8_m1"), below);
    EXPECT_EQ(p.inputs.size(), 3u);
    // The map by name has to grow together with the one by offset and kind.
    EXPECT_EQ(p.inputsByName.size(), 3u);
    EXPECT_EQ(p.GetInput("input_f32", 0), nullptr);
    // Only the plain names make inputs.
    EXPECT_EQ(p.FindProgramTensor("input_u8_1"), nullptr);
    // Inputs shadow a defined tensor of their name.
    p.tensors.push_back(std::make_unique<TLTensor>("input_u16", 2));
    // Two tensors may share the name k. The lookup gives the first, which is tensors[1] because
    // input_u16 took slot 0.
    p.tensors.push_back(std::make_unique<TLTensor>("k", 1));
    p.tensors.push_back(std::make_unique<TLTensor>("k", 2));
    EXPECT_EQ(p.FindProgramTensor("input_u16"), wide);
    EXPECT_EQ(p.FindProgramTensor("k"), p.tensors[1].get());
}

TEST(KflProgram, MovedProgramStillExpandsItsFunctions)
{
    auto p = std::make_unique<kfl::KFLBinary>();
    kfl::KFLBinary moved(std::move(*p));
    // Destroying the source means that a function still tied to the old registry would read freed
    // memory when it expands.
    p.reset();
    std::vector<Expr> args;
    args.push_back(MakeVariable(T("u8v4"), "x"));
    // to_lbgra calls two other entries by name through the registry.
    ExprT<BodyElem> body = moved.inlineFuncs.At(10).body(std::move(args));
    EXPECT_EQ(IRText(body.get()),
              "(body f32v4 [(call f32v4 inline<4> [(call f32v4 inline<0> [(var u8v4 x)])])])");
}
