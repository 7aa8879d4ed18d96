/*
 * Calls the tree builder's builtin functions by name and compares what comes back with an expected
 * type, a printed IR text or an error message. Arguments start as type texts that the support
 * helpers turn into variables, pass through CallName, and return as an expression or as a
 * ParseError carrying a line and column. Most argument errors are expected at 7:3, the position
 * the test builder stands at. Tests that depend on builder state set it up themselves, such as the
 * unit being defined, the recorded engine state or the registered names, and table rows get a
 * fresh builder so that nothing carries over.
 */
#include "kfl/front/tree_builder.h"
#include "tests/kfl/front/front_support.h"
#include "tests/kfl/ir/ir_print.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kfl_internal;
using namespace kfl_resource;
using kfl_test::Arg;
using kfl_test::Args;
using kfl_test::IRText;
using kfl_test::Msg;
using kfl_test::T;
using kfl_test::TBuilder;
using kfl_test::TypeText;

namespace {

// A builtin called with variables of the given types: either its result type, or the message of the
// error it raises at the current position.
struct TCase
{
    const char* name;
    std::vector<std::string> args;
    std::string result;          // the result type, when the call passes
    // RESID_COUNT is no message of its own here; it marks a row that is expected to pass.
    ResId error = RESID_COUNT;   // otherwise the message id
    std::vector<std::string> ph; // and its placeholders after the name

    // The function's name goes in front of the placeholders, so a row for sin with ph {"0"}
    // expects the message filled with "sin" and "0", followed by "@7:3".
    std::string Expected() const
    {
        if (error == RESID_COUNT) return result;
        std::vector<std::string> all{name};
        all.insert(all.end(), ph.begin(), ph.end());
        return Msg(error, all) + "@7:3";
    }
};

TCase Ok(const char* name, std::vector<std::string> args, std::string result)
{
    return {name, std::move(args), std::move(result), RESID_COUNT, {}};
}

// The name is left out of ph, because Expected adds it.
TCase Err(const char* name, std::vector<std::string> args, ResId id, std::vector<std::string> ph)
{
    return {name, std::move(args), "", id, std::move(ph)};
}

// Gives a type or an error as one string, so rows that pass and rows that fail share a single
// comparison. Only a ParseError is turned into text; any other exception escapes and fails the
// test.
std::string Outcome(TBuilder& b, const TCase& c)
{
    try {
        Expr e = b.CallName(c.name, Args(c.args));
        return TypeText(e->type);
    } catch (const kfl_parser::ParseError& e) {
        return std::string(e.what()) + "@" + std::to_string(e.line) + ":" + std::to_string(e.column);
    }
}

} // namespace

TEST(KflBuiltins, TableHoldsExactlyTheBuiltinsAndPredefinedFunctions)
{
    TBuilder b;
    // Filled in the table's own iteration order and not sorted afterwards, so the comparison also
    // requires the table to iterate in name order.
    std::vector<std::string> names;
    for (const auto& [name, f] : b.builder.builtins)
        names.push_back(name);
    // The match is exact in both directions: a builtin added to or taken out of the table must be
    // changed here too. The order written here is free, as the list is sorted before use.
    std::vector<std::string> expected = {"all",
                                         "any",
                                         "xor",
                                         "rsum",
                                         "reduce",
                                         "ifel",
                                         "elif",
                                         "else",
                                         "u8",
                                         "u16",
                                         "i32",
                                         "u32",
                                         "f32",
                                         "ceil",
                                         "floor",
                                         "fract",
                                         "round",
                                         "trunc",
                                         "exp",
                                         "exp2",
                                         "sin",
                                         "cos",
                                         "tan",
                                         "log",
                                         "log2",
                                         "saturate",
                                         "sign",
                                         "sqrt",
                                         "atan2",
                                         "clamp",
                                         "length",
                                         "cross",
                                         "dot",
                                         "distance",
                                         "isinf",
                                         "isnan",
                                         "normalize",
                                         "mix",
                                         "smoothstep",
                                         "step",
                                         "max",
                                         "min",
                                         "vec2",
                                         "vec3",
                                         "vec4",
                                         "rand",
                                         "fore_color",
                                         "back_color",
                                         "abs",
                                         "to_ncoord",
                                         "to_ncolor",
                                         "to_u8color",
                                         "gamma2linear",
                                         "linear2gamma",
                                         "gamma2linearA",
                                         "linear2gammaA",
                                         "lbgr_to_xyz",
                                         "to_xyza",
                                         "xyz_to_lbgr",
                                         "xyza_to_u8color",
                                         "to_lbgra",
                                         "lbgra_to_u8color"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // Powers are written with ^.
    EXPECT_EQ(b.ErrorOf("pow", Args({"f32", "f32"})), Msg(UNKNOWN_FUNCTION, {"pow"}) + "@1:11");
}

TEST(KflBuiltins, ArgumentChecksAndResultTypes)
{
    // Argument positions in the placeholders count from zero, and a count error gives the number
    // needed and then the number given: elif with two arguments yields "3" and "2". Where several
    // checks could fail, a row also fixes which one speaks: sin of <i32,f32> is refused for its
    // first lane's type, sin of <f32,i32> for mixing types. Clamp takes its result type from the
    // first argument alone, so u32 with f32v2 and i32 gives u32. Isinf keeps the shape but changes
    // the lanes to i32.
    const TCase cases[] = {
        Ok("all", {"<i32,u8>"}, "i32"),
        Err("all", {"f32"}, FNAME_EXPECTS_USSCALAR_OR_TUPLE, {"0"}),
        Err("all", {"<i32,f32>"}, FNAME_EXPECTS_USTUPLE, {"0", "1"}),
        Err("any", {"i32", "i32"}, FNAME_ARG_NUM_DIFFER, {"1", "2"}),
        Ok("xor", {"u32", "u32"}, "u32"),
        Err("xor", {"i32", "u32"}, FNAME_EXPECTS_THE_SAME_TYPES, {"0", "1"}),
        Err("xor", {"i32v2", "i32v3"}, FNAME_EXPECTS_THE_SAME_DIM, {"0", "1"}),
        Err("ifel", {"i32v2", "f32", "f32"}, FNAME_EXPECTS_THE_SAME_DIM, {"0", "1"}),
        Ok("ifel", {"i32", "f32v3", "f32v3"}, "f32v3"),
        Ok("elif", {"i32v2", "f32v2", "f32v2"}, "f32v2"),
        Err("ifel", {"f32", "f32", "f32"}, FNAME_EXPECTS_USSCALAR_OR_TUPLE, {"0"}),
        Err("ifel", {"i32", "f32", "i32"}, FNAME_EXPECTS_THE_SAME_TYPES, {"1", "2"}),
        Err("elif", {"i32", "f32"}, FNAME_ARG_NUM_DIFFER, {"3", "2"}),
        Err("else", {"i32", "i32"}, FNAME_ARG_NUM_DIFFER, {"1", "2"}),
        Ok("u8", {"f32v3"}, "u8v3"),
        Ok("u8", {"<f32,f32,f32,f32>"}, "u8v4"),
        Ok("f32", {"i32", "u8"}, "f32"),
        Ok("sin", {"<f32,f32,f32,f32,f32,f32>"}, "<f32,f32,f32,f32,f32,f32>"),
        Err("sin", {"i32"}, FNAME_EXPECTS_F_OR_FTUP, {"0"}),
        Err("sin", {"<i32,f32>"}, FNAME_EXPECTS_F_OR_FTUP, {"0"}),
        Err("sin", {"<f32,i32>"}, FNAME_EXPECTS_HOMO_TUPLE_ATOM_TYPE_DIFFER, {"0", "1"}),
        Ok("atan2", {"f32v2", "f32v2"}, "f32v2"),
        Err("atan2", {"i32", "i32"}, FNAME_EXPECTS_F_OR_FVEC, {"0"}),
        Err("length", {"f32"}, FNAME_EXPECTS_VECTOR_BUT_ATOM, {"0"}),
        Err("length", {"f32v5"}, FNAME_EXPECTS_VECTOR_BUT_MOREDIM, {"0", "5"}),
        Err("length", {"<f32>"}, FNAME_EXPECTS_VECTOR_BUT_1D_TUPLE, {"0"}),
        Err("length", {"<f32,f16>"}, FNAME_EXPECTS_VECTOR_ATOM_TYPE_DIFFER, {"0", "1"}),
        Ok("length", {"f32v3"}, "f32"),
        Err("dot", {"f32v3", "f32v4"}, FNAME_EXPECTS_THE_SAME_DIM, {"0", "1"}),
        Ok("distance", {"f32v2", "f32v2"}, "f32"),
        Err("cross", {"i32v3", "f32v3"}, FNAME_EXPECTS_THE_SAME_VECTOR_ATOM_TYPE_DIFFER, {"0", "1"}),
        Ok("cross", {"i32v2", "i32v2"}, "i32v2"),
        Ok("clamp", {"f32v3", "f32", "f32"}, "f32v3"),
        Ok("clamp", {"u32", "f32v2", "i32"}, "u32"),
        Err("clamp", {"<f32>", "f32", "f32"}, FNAME_EXPECTS_VECTOR_BUT_1D_TUPLE, {"0"}),
        Ok("isinf", {"f32v3"}, "i32v3"),
        Ok("isnan", {"<f32>"}, "<i32>"),
        Ok("isinf", {"f32"}, "i32"),
        Err("normalize", {"f32"}, FNAME_EXPECTS_VECTOR_BUT_ATOM, {"0"}),
        Err("normalize", {"f32v5"}, FNAME_EXPECTS_VECTOR_BUT_MOREDIM, {"0", "5"}),
        Err("normalize", {"i32v2"}, FNAME_EXPECTS_FVECTOR, {"0"}),
        Err("normalize", {"f32v2", "f32v2"}, FNAME_ARG_NUM_DIFFER, {"1", "2"}),
        Ok("mix", {"f32v3", "f32v3", "f32"}, "f32v3"),
        Ok("mix", {"f32v3", "f32v3", "i32"}, "f32v3"),
        Err("mix", {"f32v3", "f32v3", "u32"}, FNAME_EXPECTS_VECTOR_BUT_ATOM, {"2"}),
        Err("mix", {"f32v3", "f32v3", "f32v2"}, FNAME_EXPECTS_THE_SAME_DIM, {"0", "2"}),
        Err("mix", {"f32", "f32v3", "f32"}, FNAME_EXPECTS_THE_SAME_TYPES, {"0", "1"}),
        Ok("step", {"i32", "f32v3"}, "f32v3"),
        Err("step", {"f32v2", "f32v3"}, FNAME_EXPECTS_THE_SAME_DIM, {"1", "0"}),
        Ok("smoothstep", {"f32", "f32", "f32v3"}, "f32v3"),
        Err("smoothstep", {"f32v2", "f32v2", "f32v3"}, FNAME_EXPECTS_THE_SAME_DIM, {"2", "0"}),
        Err("smoothstep", {"i32", "f32", "f32"}, FNAME_EXPECTS_VECTOR_BUT_ATOM, {"0"}),
        Err("max", {"i32", "u32"}, FNAME_EXPECTS_HOMO_NUMERIC_ONE_ARG_DIFFER, {"1"}),
        Ok("max", {"i32v3", "i32v3"}, "i32v3"),
        Err("min", {"i32v3", "i32v2"}, FNAME_EXPECTS_THE_SAME_DIM, {"0", "1"}),
        Ok("min", {"u8"}, "u8"),
        Err("max", {}, FNAME_ARG_NUM_DIFFER, {"1", "0"}),
        Err("vec3", {"f32v3"}, FNAME_EXPECTS_SCALAR, {"0"}),
        Ok("vec3", {"u8"}, "u8v3"),
        Err("vec2", {"f32", "f32"}, FNAME_ARG_NUM_DIFFER, {"1", "2"}),
        Ok("abs", {"i32v3"}, "i32v3"),
        Err("abs", {"i32", "i32"}, FNAME_ARG_NUM_DIFFER, {"1", "2"}),
        Ok("rand", {}, "f32"),
        // Builtins that read the written list refuse a call too short for what they need.
        Err("u8", {}, FNAME_ARG_NUM_DIFFER, {"1", "0"}),
        Err("rsum", {}, FNAME_ARG_NUM_DIFFER, {"1", "0"}),
        Err("reduce", {"f32"}, FNAME_ARG_NUM_DIFFER, {"2", "1"}),
        Ok("gamma2linear", {"f32v4"}, "f32v4"),
        Err("gamma2linear", {"i32"}, FNAME_EXPECTS_F_OR_FTUP, {"0"}),
        Err("gamma2linear", {"f32", "f32"}, FNAME_ARG_NUM_DIFFER, {"1", "2"}),
        Err("linear2gammaA", {"f32v3"}, FNAME_ARG_TYPE_DIFFER, {"0"}),
        Err("to_ncolor", {}, FNAME_ARG_NUM_DIFFER, {"1", "0"}),
        Ok("xyza_to_u8color", {"f32v4"}, "u8v4"),
    };
    for (const TCase& c : cases) {
        // Made anew for each row, so a call cannot leave state behind for the next.
        TBuilder b;
        EXPECT_EQ(Outcome(b, c), c.Expected()) << c.name << " of " << ::testing::PrintToString(c.args);
    }
}

TEST(KflBuiltins, BuiltElements)
{
    TBuilder b;
    std::vector<Expr> args = Args({"f32v3", "f32v3"});
    // Named w while Args names its variables a, so the printed call shows that the scalar stays in
    // third place.
    args.push_back(Arg("f32", "w"));
    EXPECT_EQ(IRText(b.CallName("mix", std::move(args))),
              "(call f32v3 mix [(var f32v3 a) (var f32v3 a) (var f32 w)])");
    // xor is the BinOp of ^; the casts drop what follows the first argument.
    EXPECT_EQ(IRText(b.CallName("xor", Args({"i32", "i32"}))), "(binop i32 ^ (var i32 a) (var i32 a))");
    EXPECT_EQ(IRText(b.CallName("f32", Args({"i32", "u8"}))), "(call f32 cast [(var i32 a)])");
    // Ifel becomes an if element of its own, not a call, with the condition first and then the two
    // values.
    EXPECT_EQ(IRText(b.CallName("ifel", Args({"i32", "f32", "f32"}))),
              "(if f32 (var i32 a) (var f32 a) (var f32 a))");
    // The number in inline<> picks the predefined function. To_ncolor is 0 and lbgra_to_u8color is
    // 11, so putting another one in front or reordering them changes this text.
    EXPECT_EQ(IRText(b.CallName("to_ncolor", Args({"u8v4"}))), "(call f32v4 inline<0> [(var u8v4 a)])");
    EXPECT_EQ(IRText(b.CallName("lbgra_to_u8color", Args({"f32v4"}))),
              "(call u8v4 inline<11> [(var f32v4 a)])");

    // else hands back the very expression it was given.
    std::vector<Expr> one = Args({"f32v2"});
    // The address is taken before the vector is moved away and is only compared, not read through.
    // Equal addresses show that the argument was neither copied nor wrapped.
    IRElem* given = one[0].get();
    EXPECT_EQ(b.CallName("else", std::move(one)).get(), given);

    // A spread counts one argument per lane.
    std::vector<Expr> spread;
    // One spread of f32v2 stands for two f32 arguments, so atan2 has its two operands and gives a
    // scalar f32. Two separate f32v2 arguments would give f32v2.
    spread.push_back(kfl_test::Spread("f32v2"));
    EXPECT_EQ(TypeText(b.CallName("atan2", std::move(spread))->type), "f32");
}

// These builtins count the list as written. A spread of i32v2 has the two lanes xor wants, and one
// of i32v3 the three ifel wants, yet each is counted as one argument and refused.
TEST(KflBuiltins, OperandsByPositionRefuseASpread)
{
    // Every row is an array holding one pair, so the structured binding in the loop unpacks the
    // row and c is the pair itself.
    const std::pair<const char*, const char*> cases[][1] = {{{"xor", "i32v2"}}, {{"ifel", "i32v3"}}};
    for (const auto& [c] : cases) {
        TBuilder b;
        std::vector<Expr> args;
        args.push_back(kfl_test::Spread(c.second));
        const std::string n = std::string(c.first) == "xor" ? "2" : "3";
        EXPECT_EQ(b.ErrorOf(c.first, std::move(args)), Msg(FNAME_ARG_NUM_DIFFER, {c.first, n, "1"}) + "@7:3");
    }
}

TEST(KflBuiltins, ZeroArgumentBuiltinsAndEngineColours)
{
    TBuilder b;
    EXPECT_EQ(IRText(b.CallName("rand", {})), "(call f32 rand_f32 [])");
    // This message has no placeholder for the function's name, unlike the FNAME ones in the table
    // above: just the count needed and the count given.
    EXPECT_EQ(b.ErrorOf("rand", Args({"f32"})), Msg(ARG_NUM_DIFFER, {"0", "1"}) + "@7:3");

    EXPECT_EQ(IRText(b.CallName("fore_color", {})), "(var f32v4 fore_color_val ext)");
    EXPECT_EQ(IRText(b.CallName("back_color", {})), "(var f32v4 back_color_val ext)");
    // A second read of the same colour, to show that the state list grows with each read and does
    // not merge equal names. The order is then fore, back, fore.
    b.CallName("fore_color", {});
    const auto& state = b.builder.program->engineState;
    // An ASSERT, because the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(state.size(), 3u);
    // Colours are kept as the raw bits of floats. 0x3f800000 is 1.0f, so the foreground colour
    // reads 0, 0, 1, 1.
    const uint32_t one = 0x3f800000u;
    for (size_t i : {0u, 2u}) {
        EXPECT_EQ(state[i].kind, 0);
        EXPECT_EQ(state[i].name, "fore_color_val");
        EXPECT_EQ(state[i].values, (std::vector<uint32_t>{0, 0, one, one}));
    }
    EXPECT_EQ(state[1].kind, 1);
    EXPECT_EQ(state[1].name, "back_color_val");
}

TEST(KflBuiltins, ReductionsOverRangesAndABlock)
{
    // Ranges and blocks are made by lambdas because an expression is moved into its call and
    // cannot be passed twice.
    auto range = [] { return Expr(new RangeElem(MakeImmI32(0), Arg("i32", "w"))); };
    auto block = [] {
        std::vector<Expr> body;
        body.push_back(Arg("f32v4", "p"));
        // Two parameters for the two ranges of the rsum call below, one blank and one named, and a
        // body whose f32v4 value gives the reduction its type.
        return Expr(
            new BlockElem({{"_", TypeI32()}, {"ry", TypeI32()}}, Expr(new BodyElem(std::move(body)))));
    };
    {
        TBuilder b;
        std::vector<Expr> args;
        args.push_back(range());
        args.push_back(range());
        args.push_back(block());
        Expr e = b.CallName("rsum", std::move(args));
        // The kind must be right before the children are read by position: child 0 holds the
        // ranges and child 1 the block.
        ASSERT_EQ(e->Kind(), ELEM_REDUCE_SUM);
        EXPECT_EQ(TypeText(e->type), "f32v4");
        EXPECT_EQ(e->Child(0)->ChildCount(), 2u);
        // The blank parameter got the first 't' name, the named one kept its own.
        EXPECT_EQ(IRText(e->Child(1)).substr(0, 29), "(block object t0:i32 ry:i32 (");
    }
    struct TReduceCase
    {
        const char* name;
        // One letter for each argument, in call order.
        std::vector<char> shape; // r range, b block, v value
        std::string error;
    };
    // Reduce takes a start value, then ranges, then a block, and the dimension is the number of
    // arguments in between: v r r r b gives "3" and v b gives "0". Rsum has no start value, so a
    // value in front of its block is refused as not being a range. A missing block is reported for
    // both by the same message, which carries the function's name.
    const TReduceCase cases[] = {
        {"rsum", {'r', 'r'}, Msg(LAST_ARG_MUST_BE_BLOCK, {"rsum"})},
        {"rsum", {'v', 'b'}, Msg(RSUM_ARG_MUST_BE_RANGE, {})},
        {"reduce", {'v', 'r', 'v', 'b'}, Msg(REDUCE_ARG_MUST_BE_RANGE, {})},
        {"reduce", {'v', 'r', 'r'}, Msg(LAST_ARG_MUST_BE_BLOCK, {"reduce"})},
        {"reduce", {'v', 'r', 'r', 'r', 'b'}, Msg(UNSUPPORTED_DIM_REDUCE, {"3"})},
        {"reduce", {'v', 'b'}, Msg(UNSUPPORTED_DIM_REDUCE, {"0"})},
        {"reduce", {'v', 'r', 'b'}, "no error"},
    };
    for (const TReduceCase& c : cases) {
        TBuilder b;
        std::vector<Expr> args;
        for (char s : c.shape)
            args.push_back(s == 'r' ? range() : s == 'b' ? block() : Arg("f32v4"));
        // ErrorOf gives the text "no error" when the call passes, so the last row can use the same
        // comparison without a position.
        const std::string got = b.ErrorOf(c.name, std::move(args));
        EXPECT_EQ(got, c.error == "no error" ? c.error : c.error + "@7:3") << c.name << " " << c.shape.size();
    }
}

TEST(KflBuiltins, NormalizedCoordinatesOfTheTensorBeingDefined)
{
    TBuilder b;
    // Outside a definition the argument is not looked at.
    EXPECT_EQ(b.ErrorOf("to_ncoord", Args({"f32"})), Msg(TONCOORD_MUST_BE_INSIDE_TSDEF, {}) + "@7:3");

    // The builder gets only a pointer to this local, so it must stay alive for the calls below.
    TLTensor tensor("blur", 2);
    b.builder.currentUnit = &tensor;
    // Set by hand together with currentUnit, to put the builder where it would stand inside a
    // tensor's definition. From here on the argument itself is checked.
    b.builder.topLevelState = kfl_parser::TreeBuilder::IN_TENSOR_DEF;
    // An f32v2 has the right number of lanes but the wrong type, and the i32v3 below has the right
    // type but one lane too many. Both get the same message.
    EXPECT_EQ(b.ErrorOf("to_ncoord", Args({"f32v2"})), Msg(TONCOORD_ARG_MUST_BE_2D_INT, {}) + "@7:3");
    EXPECT_EQ(b.ErrorOf("to_ncoord", Args({"i32v3"})), Msg(TONCOORD_ARG_MUST_BE_2D_INT, {}) + "@7:3");
    EXPECT_EQ(b.ErrorOf("to_ncoord", {}), Msg(FNAME_ARG_NUM_DIFFER, {"to_ncoord", "1", "0"}) + "@7:3");
    // The two lanes need not share a type: one u32 and one i32 pass. The result reads the tensor
    // being defined, blur, and has two f32 lanes.
    EXPECT_EQ(IRText(b.CallName("to_ncoord", Args({"<u32,i32>"}))),
              "(tcall f32v2 {blur 2 u32} mode=2 [(var <u32,i32> a)])");
}

TEST(KflBuiltins, FirstBindingOfANameWins)
{
    TBuilder b;
    // Tries to take over a name that is already bound. Had it won, mix would be a cast to u8 and
    // the last type check would see u8 instead of f32.
    b.builder.RegisterCast("mix", TypeU8());
    // A user function with the name of a builtin. Had it replaced the builtin, the call would
    // print as inline and not as min.
    kfl_ir_util::InlineFunction user{"min", {{0, TypeF32()}}, {0, TypeF32()}, 12, {}};
    b.builder.RegisterInlineFunc(user);
    EXPECT_EQ(IRText(b.CallName("min", Args({"f32"}))), "(call f32 min [(var f32 a)])");
    EXPECT_EQ(TypeText(b.CallName("mix", Args({"f32", "f32", "f32"}))->type), "f32");
    // RegisterOwn reports a taken name by returning false. The null expression its function would
    // return does not matter, because that function is not bound.
    EXPECT_FALSE(b.builder.RegisterOwn("abs", [](std::vector<Expr>) { return Expr(); }));
}
