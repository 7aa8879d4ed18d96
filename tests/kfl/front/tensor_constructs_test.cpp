/*
 * Compiles short scripts and compares the IR of their body, or the error raised, with literal
 * expected text. BodyOf wraps the statements in a result definition, parses it, and gives back
 * either the printed statements or the message with its position; At and Msg build the expected
 * errors in the same form. The tests are tables of script and expectation, so a change in IR
 * printing, id numbering or token positions shows up as a plain text difference. The last test
 * skips the parser and hands a prepared reduction straight to the builder.
 */
#include "kfl/front/compile.h"
#include "tests/kfl/front/front_support.h"
#include "tests/kfl/ir/ir_print.h"

#include <gtest/gtest.h>

using namespace kfl_parser;
using namespace kfl_resource;
using namespace kfl_internal;
using kfl_test::IRText;
using kfl_test::Msg;

namespace {

// The IR of the result's body (its statements before the final value), or the error with "@line:column".
std::string BodyOf(const std::string& statements)
{
    try {
        auto p =
            kfl::ParseScript("def result_u8 |x, y| {\n" + statements + "\n u8[1, 2, 3, 4] }", {}, nullptr);
        const std::string ir = IRText(p->resultTensor->Body());
        // The closing literal is lowered to an i32v4 tuple cast to u8v4, always the same text. The
        // leading space is the separator after the preceding statement, so a body without
        // statements does not match and comes back whole.
        const std::string tail =
            " (call u8v4 cast [(tuple i32v4 [(imm i32 1) (imm i32 2) (imm i32 3) (imm i32 4)])])])";
        const std::string head = "(body u8v4 [";
        // The size test comes first because size() is unsigned: with a text shorter than the tail,
        // the subtraction in compare would wrap around to a huge offset.
        if (ir.size() > head.size() + tail.size() &&
            ir.compare(ir.size() - tail.size(), tail.size(), tail) == 0)
            return ir.substr(head.size(), ir.size() - head.size() - tail.size());
        // Text that does not end as expected is returned uncut, so a failing comparison shows the
        // whole body.
        return ir;
    } catch (const ParseError& e) {
        return std::string(e.what()) + "@" + std::to_string(e.line) + ":" + std::to_string(e.column);
    } catch (const Error& e) {
        // Errors that carry no position are marked with "! " instead of a line and column, so the
        // expected text also pins down which of the two kinds was thrown.
        return std::string("! ") + e.what();
    }
}

// Errors: the message with its position; the script's lines count from the opening line of the result.
std::string At(ResId id, const std::vector<std::string>& args, int line, int column)
{
    return Msg(id, args) + "@" + std::to_string(line) + ":" + std::to_string(column);
}

const std::string kLine = "@bounds(3)\n def w |i| { f32(i) }\n";
// A 3 by 2 i32 tensor, for example g(2, 1) = 3. Its indices use up ids u2 and u3; the positions
// after it are the same as with kLine.
const std::string kGrid = "@bounds(3, 2)\n def g |i, j| { i + j }\n";

} // namespace

// Covers the methods called on a tensor. Extents become plain variables named after the tensor and
// dimension, while sum and for_each become a loop over a local tensor with the script's block as
// its body.
TEST(KflTensorMethods, Shapes)
{
    // Ids are handed out in parse order, and a let gets its id after its right side: in w.sum the
    // block takes u3 and u4, then a takes u5. An underscore parameter gets a t name from a
    // separate count, so in g.for_each the v is still u4. extentf without an argument casts all
    // extents as one vector, with an argument just the one.
    const std::pair<std::string, std::string> cases[] = {
        {"let e = input_u8.extent(0)\n let e2 = input_u8.extent(1)",
         "(let u2_e visible (var i32 extent.input_u8.0 ext)) (let u3_e2 visible (var i32 extent.input_u8.1 "
         "ext))"},
        {"let e = input_u8.extentf()",
         "(let u2_e visible (call f32v2 cast [(tuple i32v2 [(var i32 extent.input_u8.0 ext)"
         " (var i32 extent.input_u8.1 ext)])]))"},
        {kGrid + " let e = g.extentf(1)", "(tinit 3 2 (block object u2_i:i32 u3_j:i32 (body i32 [(binop i32 "
                                          "+ (var i32 u2_i) (var i32 u3_j))])))"
                                          " (let u4_e visible (call f32 cast [(var i32 extent.r0.1)]))"},
        {"let g = input_u8.is_inside(x, y)",
         "(let u2_g visible (tcall i32 {input_u8 2 u8v4} mode=3 [(var i32 u0_x) (var i32 u1_y)]))"},
        {kLine + " let a = w.sum |i, v| { v }",
         "(tinit 3 (block object u2_i:i32 (body f32 [(call f32 cast [(var i32 u2_i)])])))"
         " (let u5_a visible (titer f32 sum {r0 local 1 f32} (block object u3_i:i32 u4_v:f32"
         " (body f32 [(var f32 u4_v)]))))"},
        {kGrid + " g.for_each |_, _, v| { v }", "(tinit 3 2 (block object u2_i:i32 u3_j:i32 (body i32 "
                                                "[(binop i32 + (var i32 u2_i) (var i32 u3_j))])))"
                                                " (titer i32 for_each {r0 local 2 i32} (block object t0:i32 "
                                                "t1:i32 u4_v:i32 (body i32 [(var i32 u4_v)])))"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(BodyOf(text), expected) << text;
    // extent looks for a program tensor first, sum for a local one first.
    auto q = kfl::ParseScript("@bounds(5)\ndef w |i| { i }\ndef result_u8 |x, y| {\n" + kLine +
                                  " let a = w.extent(0)\n let b = w.sum |i, v| { v }\n u8[1, 2, 3, 4] }",
                              {}, nullptr);
    // Both tensors are called w: the program one has 5 i32 elements, the local one 3 f32 elements.
    // extent.w.0 can only be the program tensor, and the f32 loop over r0 only the local one.
    const std::string ir = IRText(q->resultTensor->Body());
    EXPECT_NE(ir.find("(var i32 extent.w.0 ext)"), std::string::npos) << ir;
    EXPECT_NE(ir.find("(titer f32 sum {r0 local 1 f32}"), std::string::npos) << ir;
    // Every use of a program tensor's extent reads the one global of that name.
    auto p = kfl::ParseScript("let a = input_u8.extent(0)\nlet b = input_u8.extent(0)\n", {}, nullptr);
    // Two lets outside any definition end up in a single unit. There are no x and y here, so their
    // ids start at u0.
    EXPECT_EQ(p->unitOrder.size(), 1u);
    EXPECT_EQ(IRText(p->blocks[0]->body), "(body [(let u0_a visible (var i32 extent.input_u8.0 ext)) (let "
                                          "u1_b visible (var i32 extent.input_u8.0 ext))])");
}

// Wrong calls of tensor methods. Most positions are those of the method's name, column 18 after
// "let e = input_u8.", but a name that cannot be resolved is reported where it stands.
TEST(KflTensorMethods, Errors)
{
    // Dimensions run from 0 to the rank less one, so for the two-dimensional input_u8 both 2 and
    // -1 are refused, and the message carries the dimension and the rank. The same unknown tensor
    // gives two errors with sum: without a block one that has no position, with a block one at the
    // block's opening brace, column 27.
    const std::pair<std::string, std::string> cases[] = {
        {"let e = input_u8.size()", At(UNKNOWN_METHOD, {"size"}, 2, 18)},
        {"let e = input_u8.extent 0", At(UNEXPECTED_TOKEN_IN, {"TensorOrFunctionCallWOE", "INTEGER"}, 2, 25)},
        {"let e = input_u8.extent(x)", At(EXTENT_FOR_NON_IMM_NYI, {}, 2, 18)},
        {"let e = input_u8.extent(0, 1)", At(EXTENT_FOR_NON_IMM_NYI, {}, 2, 18)},
        {"let e = input_u8.extent(1.0)", At(EXTENT_FOR_NON_IMM_NYI, {}, 2, 18)},
        {"let e = input_u8.extent(2)", At(DIM_OUT_OF_BOUNDS, {"2", "2"}, 2, 18)},
        {"let e = input_u8.extentf(-1)", At(DIM_OUT_OF_BOUNDS, {"-1", "2"}, 2, 18)},
        {"let e = nosuch.extent(0)", At(TENSOR_NOT_FOUND, {"nosuch"}, 2, 9)},
        {"let e = input_u8.is_inside(x)", At(ARG_NUM_DIFFER, {"2", "1"}, 2, 18)},
        {"let e = input_u8.is_inside(x, 1.5)", At(FNAME_EXPECTS_ALL_USINT, {"is_inside", "1"}, 2, 18)},
        {kLine + " let a = w.sum(1)", At(TS_ITER_ARG_MUST_BE_BLOCK, {}, 4, 12)},
        {kLine + " let a = w.for_each(1, 2)", At(TS_ITER_WRONG_ARG_NUM, {}, 4, 12)},
        {"let a = nosuch.sum(1)", "! " + Msg(UNKNOWN_REFERENCE_OF_TS_NEVER_HAPPENS, {})},
        {"let a = nosuch.sum |i, v| { v }", At(TENSOR_NOT_FOUND, {"nosuch"}, 2, 27)},
        // A block shorter than the tensor's dimensions leaves the loops without their indices.
        {kGrid + " let a = g.sum |v| { v }", At(ARG_NUM_DIFFER, {"2", "1"}, 4, 12)},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(BodyOf(text), expected) << text;
}

// Covers reductions used as a value. The operand has to be a local tensor, and the last argument a
// block whose final parameter is the accumulator; for find_first_index the parser adds that
// parameter itself.
TEST(KflReductions, ShapesAndRewrite)
{
    // The search becomes a fold that starts at -1, meaning nothing found. The added parameter t1
    // holds the index found so far: once it differs from -1 it is passed on, otherwise the
    // condition chooses between the current index t0 and -1. With w = 0, 1, 2 and the condition
    // 1.0 < val, the steps give -1, -1 and then 2.
    EXPECT_EQ(
        BodyOf(kLine + " let m = reduce<w>.find_first_index(dim=0) |_, val| { 1.0 < val }"),
        "(tinit 3 (block object u2_i:i32 (body f32 [(call f32 cast [(var i32 u2_i)])])))"
        " (let u4_m visible (reduce_scalar i32 {r0 local 1 f32} (imm i32 0) (imm i32 -1)"
        " (block object t0:i32 u3_val:f32 t1:i32 (body i32 [(if i32 (binop i32 != (var i32 t1) (imm i32 -1))"
        " (var i32 t1) (if i32 (binop i32 < (imm f32 1) (var f32 u3_val)) (var i32 t0) (imm i32 -1)))]))))");
    // accumulate keeps the script's block as it is, with parameters in the order index, value,
    // accumulator. The named init takes the place of the -1 above.
    EXPECT_EQ(BodyOf(kLine + " let s = reduce<w>.accumulate(dim=0, init=0.0) |i, v, acc| { acc + v }"),
              "(tinit 3 (block object u2_i:i32 (body f32 [(call f32 cast [(var i32 u2_i)])])))"
              " (let u6_s visible (reduce_scalar f32 {r0 local 1 f32} (imm i32 0) (imm f32 0)"
              " (block object u3_i:i32 u4_v:f32 u5_acc:f32 (body f32 [(binop f32 + (var f32 u5_acc) (var f32 "
              "u4_v))]))))");

    // The position tells which stage refused the call. Column 10 is the word reduce, 20 the method
    // name, and the brace of the block is used when its parameters do not fit. Too many arguments
    // are noticed after the list has been read, so that error is just past the closing
    // parenthesis. input_u8 is refused as an operand in two ways: with a block as a missing local
    // tensor at the brace, without one at its own name.
    const std::pair<std::string, std::string> cases[] = {
        {kLine + " let m = reduce<w>.find_first_index(dim=1) |i, v| { v > 1.0 }",
         At(DIM_OUT_OF_BOUNDS, {"1", "1"}, 4, 20)},
        {kLine + " let m = reduce<w>.find_first_index(dim=-1) |i, v| { v > 1.0 }",
         At(DIM_OUT_OF_BOUNDS, {"-1", "1"}, 4, 20)},
        {kLine + " let m = reduce<w>.find_first_index(dim=x) |i, v| { v > 1.0 }",
         At(DIM_MUST_BE_IMM, {}, 4, 10)},
        {kLine + " let m = reduce<w>.find_first_index(dim=0)", At(ARG_NUM_DIFFER, {"2", "1"}, 4, 20)},
        {kLine + " let m = reduce<w>.find_first_index(0, 1)",
         At(LAST_ARG_MUST_BE_BLOCK, {"reduce<>.find_first_Index"}, 4, 10)},
        {kLine + " let m = reduce<w>.find_first_index(0, 1, 2)", At(TOO_MANY_POSITIONAL_ARGS, {}, 4, 45)},
        {kLine + " let m = reduce<w>.find_first_index(1, 2) |v| { v }",
         At(ARG_NUM_DIFFER, {"1", "2"}, 4, 47)},
        {kLine + " let m = reduce<w>.find_first_index() |v| { v }", At(ARG_NUM_DIFFER, {"1", "0"}, 4, 39)},
        {kLine + " let m = reduce<w>.accumulate(0, 0, 1)", At(LAST_ARG_MUST_BE_BLOCK, {"reduce"}, 4, 10)},
        {kLine + " let m = reduce<w>.accumulate(0, 0.0) |acc| { acc }",
         At(ARG_NUM_DIFFER, {"2", "1"}, 4, 45)},
        {kLine + " let m = reduce<w>(0)", At(UNKNOWN_ID_IN_CALLLIKE, {"reduce"}, 4, 19)},
        {kLine + " let m = reduce<w>.sum(0)", At(UNKNOWN_REDUCE, {"sum"}, 4, 20)},
        {"let m = reduce<input_u8>.find_first_index(dim=0) |_, v| { v }",
         At(LOCAL_TS_NOT_FOUND, {"input_u8"}, 2, 57)},
        {"let m = reduce<input_u8>.find_first_index(dim=0)", At(TENSOR_NOT_FOUND, {"input_u8"}, 2, 16)},
        {"@bounds(3)\n def v |i| { [1, 2] }\n let m = reduce<v>.find_first_index(dim=0) |_, e| { 1 }",
         At(TUPLE_REDUCE_NYI, {}, 4, 51)},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(BodyOf(text), expected) << text;
}

// A definition by reduction removes one dimension. What is left decides the form: a tensor of
// lower rank when dimensions remain, a plain scalar variable when none do.
TEST(KflReductions, DefinitionsByReduction)
{
    // Reducing dimension 1 of the 3 by 2 grid leaves a one-dimensional tensor, r1 in the IR, which
    // is then called like other local tensors. Here r(2) stands for g(2, 0) + g(2, 1) = 2 + 3 = 5.
    EXPECT_EQ(
        BodyOf(kGrid +
               " def r by reduce<g>.accumulate(dim=1, init=0) |i, j, v, acc| { acc + v }\n let a = r(2)"),
        "(tinit 3 2 (block object u2_i:i32 u3_j:i32 (body i32 [(binop i32 + (var i32 u2_i) (var i32 "
        "u3_j))])))"
        " (defreduce {r0 local 2 i32} (imm i32 1) (imm i32 0) (block object u4_i:i32 u5_j:i32 u6_v:i32 "
        "u7_acc:i32"
        " (body i32 [(binop i32 + (var i32 u7_acc) (var i32 u6_v))])))"
        " (let u8_a visible (tcall i32 {r1 local 1 i32} mode=0 [(imm i32 2)]))");
    // The only dimension of w is reduced, so s is a let with an id of its own and is read as a
    // variable, without a call. No second local tensor appears.
    EXPECT_EQ(
        BodyOf(kLine + " def s by reduce<w>.accumulate(dim=0, init=0.0) |i, v, acc| { acc + v }\n let a = s"),
        "(tinit 3 (block object u2_i:i32 (body f32 [(call f32 cast [(var i32 u2_i)])])))"
        " (let u6_s visible (reduce_scalar f32 {r0 local 1 f32} (imm i32 0) (imm f32 0)"
        " (block object u3_i:i32 u4_v:f32 u5_acc:f32 (body f32 [(binop f32 + (var f32 u5_acc) (var f32 "
        "u4_v))]))))"
        " (let u7_a visible (var f32 u6_s))");

    // Begins after the defined name and ends with a newline, so that two definitions of r can be
    // put one after the other.
    const std::string acc = " by reduce<g>.accumulate(dim=0, init=0) |i, j, v, acc| { acc + v }\n";
    // A repeated name is refused with an error that has no position, and the message differs
    // between a tensor and a scalar. The accumulator is the last block parameter and must have a
    // name, since the step needs it to carry the result on.
    const std::pair<std::string, std::string> cases[] = {
        {kGrid + " def r" + acc + " def r" + acc, "! " + Msg(DUPLICATE_LOCAL_TENSOR_DEFINITION, {"r"})},
        {kLine + " def s by reduce<w>.accumulate(dim=0, init=0.0) |i, v, acc| { acc }\n"
                 " def s by reduce<w>.accumulate(dim=0, init=0.0) |i, v, acc| { acc }",
         "! " + Msg(DUPLICATE_VARIABLE_DEFINITION, {"s"})},
        {kGrid + " def r by reduce<g>.accumulate(dim=0, init=0) |i, j, v, _| { v }",
         At(ACCM_MUST_NOT_BE_UNDERSCORE, {}, 4, 11)},
        {"@bounds(3)\n def v |i| { [1, 2] }\n def s by reduce<v>.accumulate(dim=0, init=0) |i, e, acc| { acc "
         "}",
         At(TUPLE_REDUCE_NYI, {}, 4, 59)},
        {kGrid + " def r by reduce<g>.sum(dim=0)", At(UNKNOWN_REDUCE, {"sum"}, 4, 21)},
        {kGrid + " def r by reduction<g>.accumulate(dim=0, init=0) |i, j, v, acc| { v }",
         At(UNKNOWN_CONVERTER, {"reduction"}, 4, 11)},
        {kGrid + " def r by reduce<g>.accumulate(dim=0, init=0)", At(ARG_NUM_DIFFER, {"3", "2"}, 4, 21)},
        {kGrid + " def r by reduce<g>.find_first_index(dim=0) |v| { v }",
         At(DIM_OUT_OF_BOUNDS, {"0", "0"}, 4, 21)},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(BodyOf(text), expected) << text;
}

// A sampler binding leaves no statement in the IR and uses no id, so a is u2 even after two
// samplers. The settings show up at the call, inside the sampler object.
TEST(KflSamplers, ArgumentsAndModes)
{
    const std::string head = "let s = sampler<input_u8>";
    // Positional arguments fill coord first, then address, and named ones do not use up a
    // position: after address=.ClampToEdge the bare .NormalizedLinear is still coord. When a name
    // is given twice the first value stays, and a setting left out prints as 0. The border value
    // must have the texel type, so u8[0, 0, 0, 0] passes and a plain tuple does not. Errors about
    // argument values are raised after the whole list is read and point just past the closing
    // parenthesis.
    const std::pair<std::string, std::string> cases[] = {
        {head + "(address=.ClampToEdge)\n let a = s(x, y)",
         "(let u2_a visible (scall u8v4 (sampler object address=1 coord=0 {input_u8 2 u8v4} [])"
         " [(var i32 u0_x) (var i32 u1_y)]))"},
        {head + "(coord=.NormalizedLinear)\n let a = s(1.0, 2.0)",
         "(let u2_a visible (scall u8v4 (sampler object address=0 coord=2 {input_u8 2 u8v4} []) [(imm f32 1) "
         "(imm f32 2)]))"},
        {head + "(.NormalizedNearest, .ClampToEdge)\n let a = s(1.0, 2.0)",
         "(let u2_a visible (scall u8v4 (sampler object address=1 coord=1 {input_u8 2 u8v4} []) [(imm f32 1) "
         "(imm f32 2)]))"},
        {head + "(address=.ClampToEdge, .NormalizedLinear)\n let a = s(1.0, 2.0)",
         "(let u2_a visible (scall u8v4 (sampler object address=1 coord=2 {input_u8 2 u8v4} []) [(imm f32 1) "
         "(imm f32 2)]))"},
        {head + "(coord=.NormalizedNearest, coord=.Pixel)\n let a = s(1.0, 2.0)",
         "(let u2_a visible (scall u8v4 (sampler object address=0 coord=1 {input_u8 2 u8v4} []) [(imm f32 1) "
         "(imm f32 2)]))"},
        {head + "(address=.ClampToBorderValue, border_value=u8[0, 0, 0, 0])\n let a = s(x, y)",
         "(let u2_a visible (scall u8v4 (sampler object address=2 coord=0 {input_u8 2 u8v4}"
         " [(call u8v4 cast [(tuple i32v4 [(imm i32 0) (imm i32 0) (imm i32 0) (imm i32 0)])])])"
         " [(var i32 u0_x) (var i32 u1_y)]))"},
        {"let s = sampler<input_u16[1]>()\n let t = sampler<input_u16[1]>(.Pixel)\n let a = s(x, y)",
         "(let u2_a visible (scall u16v4 (sampler object address=0 coord=0 {input_u16_1 2 u16v4} [])"
         " [(var i32 u0_x) (var i32 u1_y)]))"},
        {head + "(address=.ClampToBorderValue)",
         At(MISSING_BORDER_VALUE_FOR_CLAMP_TO_BORDER_VALUE, {}, 2, 55)},
        {head + "(address=.ClampToBorderValue, border_value=[0, 0, 0, 0])",
         At(CLAMP_TO_BORDER_VALUE_ARG_TYPE_DIFFER, {}, 2, 82)},
        {head + "(.Pixel, .None, 1, 2)", At(TOO_MANY_POSITIONAL_ARGS, {}, 2, 47)},
        {head + "(size=1)", At(UNKNOWN_NAMED_ARG, {"size"}, 2, 34)},
        {head + "(address=1)", At(UNEXPECTED_NON_ENUM, {"address"}, 2, 37)},
        {head + "(border_value=.None)", At(UNEXPECTED_ENUM, {"border_value"}, 2, 46)},
        {head + "(coord=.ClampToEdge)", At(UNKNOWN_ENUM_NAME, {"coord"}, 2, 46)},
        {"let s = sampler(input_u8)", At(INVALID_SAMPLER_SYNTAX, {}, 2, 16)},
        {"let s = sampler<nosuch>()", At(UNKNOWN_SAMPLER_TARGET, {"nosuch"}, 2, 17)},
        {kLine + " let s = sampler<w>()", At(UNKNOWN_SAMPLER_TARGET, {"w"}, 4, 18)},
        {"let s = sampler<input_u8[x]>()", At(INPUT_SUBSCRIPT_MUST_BE_IMM, {}, 2, 27)},
        // The first binding of a name in a scope stays.
        {head +
             "(address=.ClampToEdge)\n let s = sampler<input_u8>(coord=.NormalizedNearest)\n let a = s(x, y)",
         "(let u2_a visible (scall u8v4 (sampler object address=1 coord=0 {input_u8 2 u8v4} [])"
         " [(var i32 u0_x) (var i32 u1_y)]))"},
        {head + "(coord=.NormalizedNearest)\n let a = s(x, y)",
         At(FNAME_EXPECTS_ALL_FLOAT, {"float sampler", "0"}, 3, 17)},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(BodyOf(text), expected) << text;
}

// Covers statements that change a local tensor in place: adding to one element, and the transforms
// cumsum, accumulate and sort along a dimension.
TEST(KflMut, Statements)
{
    const std::string h = "@bounds(2, 3)\n def h |i, j| { i }\n";
    // The statement each successful case has in front of its own; the space at the end separates
    // the two.
    const std::string tinit = "(tinit 2 3 (block object u2_i:i32 u3_j:i32 (body i32 [(var i32 u2_i)]))) ";
    // The operator is read as two tokens, so "+ =" is accepted and "-=" fails at the minus sign.
    // The added value keeps its own type: 3.0 stays f32 beside an i32 element. cumsum is
    // accumulate with a generated block, whose t0 and t1 are the indices, t2 the value and t3 the
    // accumulator. sort has a mode of its own and takes no block.
    const std::pair<std::string, std::string> cases[] = {
        {h + " mut! h(1, 2) += 3",
         tinit + "(addto (tcall i32 {r0 local 2 i32} mode=0 [(imm i32 1) (imm i32 2)]) (imm i32 3))"},
        {h + " mut! h(1, 2) + = 3.0",
         tinit + "(addto (tcall i32 {r0 local 2 i32} mode=0 [(imm i32 1) (imm i32 2)]) (imm f32 3))"},
        {h + " mut! trans<h>.cumsum!(1)",
         tinit + "(transform {r0 local 2 i32} mode=0 [(imm i32 1) (block object t0:i32 t1:i32 t2:i32 t3:i32"
                 " (body i32 [(binop i32 + (var i32 t2) (var i32 t3))]))])"},
        {h + " mut! trans<h>.accumulate!(0) |_, j, v, acc| { acc + v }",
         tinit + "(transform {r0 local 2 i32} mode=0 [(imm i32 0) (block object t0:i32 u4_j:i32 u5_v:i32 "
                 "u6_acc:i32"
                 " (body i32 [(binop i32 + (var i32 u6_acc) (var i32 u5_v))]))])"},
        {h + " mut! trans<h>.sort!(dim=0)", tinit + "(transform {r0 local 2 i32} mode=1 [(imm i32 0)])"},
        {h + " mut! h(1, 2) -= 3", At(TOKEN_TYPE_DIFFER, {"PLUS", "MINUS"}, 4, 15)},
        {h + " mut! clamp(1, 2, 3) += 1", At(NONE_TENSOR_MUT_ASSIGN, {}, 4, 22)},
        {h + " mut! h += 1", At(UNKNOWN_MUT_STMT, {"+"}, 4, 9)},
        {h + " mut! reduce<h>.sort!(0)", At(UNKNOWN_MUT_ANGLEBRACKET, {}, 4, 13)},
        {h + " mut! trans<h>.max!(0)", At(UNKNOWN_TRANS, {"max"}, 4, 16)},
        {h + " mut! trans<h>.sort!(0, 1)", At(ARG_NUM_DIFFER, {"1", "2"}, 4, 16)},
        {h + " mut! trans<h>.cumsum!()", At(ARG_NUM_DIFFER, {"1", "0"}, 4, 25)},
        {"@bounds(2)\n def v |i| { [1, 2] }\n mut! trans<v>.cumsum!(0)", At(TUPLE_CUMSUM_NYI, {}, 4, 13)},
        {h + " mut! trans<h>.accumulate!(0)", At(ACCM_WRONG_ARG_NUM, {}, 4, 16)},
        {h + " mut! trans<h>.accumulate!(0, 1)", At(LAST_ARG_MUST_BE_BLOCK, {"accumulate"}, 4, 16)},
        {h + " mut! trans<h>.accumulate!(0) |_, j, v, _| { v }", At(ACCM_MUST_NOT_BE_UNDERSCORE, {}, 4, 16)},
        {h + " mut! trans<h>.accumulate!(0) |v| { v }", At(ARG_NUM_DIFFER, {"2", "1"}, 4, 35)},
        {h + " mut! trans<h>.cumsum!(0) |a, b| { a }", At(UNKNOWN_TRANS, {"cumsum"}, 4, 16)},
        {"mut! trans<nosuch>.sort!(0)", "! " + Msg(UNKNOWN_REFERENCE_OF_LOCAL_TS_NEVER_HAPPENS, {})},
        // Dimensions are integer immediates the tensor has.
        {h + " mut! trans<h>.cumsum!(2)", At(DIM_OUT_OF_BOUNDS, {"2", "2"}, 4, 16)},
        {h + " mut! trans<h>.cumsum!(-1)", At(DIM_OUT_OF_BOUNDS, {"-1", "2"}, 4, 16)},
        {h + " mut! trans<h>.accumulate!(x) |i, j, v, acc| { acc }", At(DIM_MUST_BE_IMM, {}, 4, 16)},
        {h + " mut! trans<h>.sort!(0.0)", At(DIM_MUST_BE_IMM, {}, 4, 16)},
        {h + " mut! trans<h>.sort!(2)", At(DIM_OUT_OF_BOUNDS, {"2", "2"}, 4, 16)},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(BodyOf(text), expected) << text;
}

TEST(KflReductions, ScalarDefinitionOfTupleElementsIsRefused)
{
    // The block typing refuses tuple elements first; the definition keeps its own check for callers that
    // prepare a reduction themselves.
    kfl_test::TBuilder b;
    PreparedReduce r;
    // Offset 4 becomes column 5 in the error. The defined name is at offset 0, so the column shows
    // that the error is placed at the reduction and not at the name.
    r.at = Token::Owning(TT_IDENTIFIER, 4, "reduce");
    // The element type is the only tuple here; init and step are plain i32, so the refusal has to
    // come from the tensor's elements.
    r.tensor = {"r0", 1, 1, kfl_test::T("<i32,i32>")};
    r.dim = MakeImmI32(0);
    r.init = MakeImmI32(0);
    // The vector is filled by push_back inside a lambda, which can move each temporary in; the
    // elements of a braced list could only be copied.
    r.step = ExprT<BlockElem>(new BlockElem({{"acc", TypeI32()}}, Expr(new BodyElem([] {
                                                std::vector<Expr> v;
                                                v.push_back(MakeImmI32(1));
                                                return v;
                                            }()))));
    try {
        b.builder.HandleDefByReduce(Token::Owning(TT_IDENTIFIER, 0, "s"), std::move(r));
        // Without this line the test would pass when nothing is thrown. An exception of another
        // type leaves the try block and is reported by the test framework.
        ADD_FAILURE();
    } catch (const ParseError& e) {
        EXPECT_EQ(std::string(e.what()) + "@" + std::to_string(e.column),
                  Msg(REDUCE_TO_ZERO_TUPLE_NYI, {}) + "@5");
    }
}
