/*
 * Expands the predefined inline functions of a fresh program on a variable named x and compares
 * the printed IR with fixed text. Expand finds a function by name in the program's registry, runs
 * its body builder and prints the result. The golden rows share one program and one counter for
 * generated names, so the text of a row depends on the rows expanded before it. Calls from one
 * predefined function to another stay as calls, printed as inline<k> with k the callee's registry
 * position.
 */
#include "kfl/front/program.h"
#include "tests/kfl/front/front_support.h"
#include "tests/kfl/ir/ir_print.h"

#include <gtest/gtest.h>

using namespace kfl_internal;
using kfl_test::IRText;
using kfl_test::T;

namespace {

// Returns text even when no function has the name, so a lookup that fails shows up as "missing" in
// the comparison.
std::string Expand(const kfl::KFLBinary& p, const char* name, const char* type)
{
    for (const kfl_ir_util::InlineFunction& f : p.inlineFuncs.Functions()) {
        // The scan stops at the first entry with the name; a later entry with the same name is not
        // expanded.
        if (f.name != name) continue;
        std::vector<Expr> args;
        args.push_back(MakeVariable(T(type), "x"));
        return IRText(f.body(std::move(args)).get());
    }
    return "missing";
}

} // namespace

TEST(KflPredefined, BodiesAsBuilt)
{
    kfl::KFLBinary p;
    // The let names in the golden text count from here. The seven rows that bind their argument
    // use v0 to v6 in table order, and the f32v4 expansion after the loop then gets v7. Adding,
    // removing or moving a row that has a let renumbers those after it.
    ResetUniqueName();
    struct TGolden
    {
        const char* name;
        const char* argType;
        const char* ir;
    };
    const TGolden golden[] = {
        {"to_ncolor", "u8v4",
         "(body f32v4 [(binop f32v4 / (call f32v4 cast [(var u8v4 x)]) (imm f32 255))])"},
        {"to_u8color", "f32v4",
         "(body u8v4 [(call u8v4 cast [(call f32v4 clamp [(binop f32v4 * (imm f32 255) (var f32v4 "
         "x)) (imm f32 0) (imm f32 255)])])])"},
        {"gamma2linear", "f32",
         "(body f32 [(let v0 (var f32 x)) (if f32 (binop i32 >= (var f32 v0) (imm f32 0.04045)) (call f32 "
         "pow "
         "[(binop f32 / (binop f32 + (var f32 v0) (imm f32 0.055)) (imm f32 1.055)) (imm f32 2.4)]) (binop "
         "f32 / "
         "(var f32 v0) (imm f32 12.9231)))])"},
        {"linear2gamma", "f32",
         "(body f32 [(let v1 (var f32 x)) (if f32 (binop i32 >= (var f32 v1) (imm f32 0.0031308)) (binop f32 "
         "- "
         "(binop f32 * (imm f32 1.055) (call f32 pow [(var f32 v1) (binop f32 / (imm f32 1) (imm f32 "
         "2.4))])) "
         "(imm f32 0.055)) (binop f32 * (var f32 v1) (imm f32 12.9231)))])"},
        {"gamma2linearA", "f32v4",
         "(body f32v4 [(let v2 (var f32v4 x)) (tuple f32v4 [(spread object (call f32v3 inline<2> "
         "[(swizzle f32v3 0 1 2 (var f32v4 v2))])) (swizzle f32 3 (var f32v4 v2))])])"},
        {"lbgr_to_xyz", "f32v3",
         "(body f32v3 [(let v3 (var f32v3 x)) (tuple f32v3 [(call f32 dot [(var f32v3 v3) (tuple f32v3 [(imm "
         "f32 "
         "0.1804) (imm f32 0.3576) (imm f32 0.4125)])]) (call f32 dot [(var f32v3 v3) (tuple f32v3 [(imm f32 "
         "0.0722) (imm f32 0.7152) (imm f32 0.2127)])]) (call f32 dot [(var f32v3 v3) (tuple f32v3 [(imm f32 "
         "0.9502) (imm f32 0.1192) (imm f32 0.0193)])])])])"},
        {"xyz_to_lbgr", "f32v3",
         "(body f32v3 [(let v4 (var f32v3 x)) (tuple f32v3 [(call f32 dot [(var f32v3 v4) (tuple f32v3 [(imm "
         "f32 "
         "0.05564) (imm f32 -0.204) (imm f32 1.0572)])]) (call f32 dot [(var f32v3 v4) (tuple f32v3 [(imm "
         "f32 "
         "-0.9693) (imm f32 1.876) (imm f32 0.04156)])]) (call f32 dot [(var f32v3 v4) (tuple f32v3 [(imm "
         "f32 "
         "3.2405) (imm f32 -1.5371) (imm f32 -0.4985)])])])])"},
        {"to_xyza", "u8v4",
         "(body f32v4 [(let v5 (call f32v4 inline<4> [(call f32v4 inline<0> [(var u8v4 x)])])) (tuple "
         "f32v4 [(spread object (call f32v3 inline<6> [(swizzle f32v3 0 1 2 (var f32v4 v5))])) (swizzle "
         "f32 3 (var f32v4 v5))])])"},
        {"xyza_to_u8color", "f32v4",
         "(body u8v4 [(let v6 (var f32v4 x)) (call u8v4 inline<1> [(tuple f32v4 [(spread object (call f32v3 "
         "inline<3> [(call f32v3 inline<8> [(swizzle f32v3 0 1 2 (var f32v4 v6))])])) (swizzle f32 3 (var "
         "f32v4 "
         "v6))])])])"},
        {"lbgra_to_u8color", "f32v4",
         "(body u8v4 [(call u8v4 inline<1> [(call f32v4 inline<5> [(var f32v4 x)])])])"},
    };
    for (const TGolden& g : golden)
        EXPECT_EQ(Expand(p, g.name, g.argType), g.ir) << g.name;
    // A generic curve keeps the lanes of its argument, alpha included.
    EXPECT_EQ(Expand(p, "gamma2linear", "f32v4").substr(0, 36), "(body f32v4 [(let v7 (var f32v4 x)) ");
}

TEST(KflPredefined, CallsByNameReachThePredefinedEntryFirst)
{
    kfl::KFLBinary p;
    // This second to_ncolor lands behind the twelve predefined entries and reads back index 12,
    // although it is passed in with 0. Expanding to_lbgra must still print inline<0>; a search
    // that took the last match would print inline<12>.
    p.inlineFuncs.Append({"to_ncolor", {{0, TypeU8V4()}}, {0, TypeU8V4()}, 0, {}});
    EXPECT_EQ(p.inlineFuncs.At(12).index, 12u);
    EXPECT_EQ(Expand(p, "to_lbgra", "u8v4"),
              "(body f32v4 [(call f32v4 inline<4> [(call f32v4 inline<0> [(var u8v4 x)])])])");
}
