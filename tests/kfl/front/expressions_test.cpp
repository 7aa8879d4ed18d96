/*
 * Parses short texts as single expressions and compares the printed IR, or the error message with
 * its line and column, with what is expected. A helper declares a fixed set of variables in the
 * builder, starts the parser over the text and exposes both, so the tests can drive the parser's
 * methods directly. Tables cover precedence, pipelines, primaries, calls and argument lists. The
 * last tests use broken or extremely deep input, where the result matters less than that the
 * parser stops with its own error type.
 */
#include "kfl/front/parser.h"
#include "tests/kfl/front/front_support.h"
#include "tests/kfl/ir/ir_print.h"

#include <gtest/gtest.h>

using namespace kfl_parser;
using namespace kfl_resource;
using namespace kfl_internal;
using kfl_test::IRText;
using kfl_test::Msg;
using kfl_test::T;

namespace {

// A parser over the text with a local scope of declared variables: i i32, j i32, u u32, b u8, f f32,
// v a tuple of four f32, t a tuple of two i32, sin i32 (named like a builtin); and g, a global i32.
struct TExpr
{
    // The names must be declared before parsing, because they decide how a text is read: a
    // declared sin turns sin(f) from a call into a variable with a parenthesis left over.
    explicit TExpr(const std::string& text) : parser(builder, text)
    {
        // The one name outside the local scope; its variable prints with ext, which the locals do
        // not.
        builder.DeclareGlobal("g", MakeVariable(T("i32"), "g"));
        // Opened before the loop, so that the variables below go into a scope of their own and not
        // in with g.
        builder.scopes.emplace_back();
        for (const auto& [name, type] :
             std::vector<std::pair<std::string, std::string>>{{"i", "i32"},
                                                              {"j", "i32"},
                                                              {"u", "u32"},
                                                              {"b", "u8"},
                                                              {"f", "f32"},
                                                              {"v", "<f32,f32,f32,f32>"},
                                                              {"t", "<i32,i32>"},
                                                              {"sin", "i32"}})
            builder.CurrentScope().Declare(name, MakeVariable(T(type), name));
        parser.Start();
    }
    // Must stay above the parser, which is constructed with it and therefore needs it to exist
    // first and go last.
    TreeBuilder builder;
    Parser parser;
};

// The IR of the whole text as one expression, or the error's message with "@line:column".
std::string Parse(const std::string& text)
{
    // Each call gets its own scopes and parser, so the texts of a table cannot affect each other.
    TExpr e(text);
    try {
        Expr expr = e.parser.ParseExpr(0);
        // Line breaks after the expression do not count as leftovers. Another token does, and its
        // type is added to the result: "i\n+ j" gives the variable i, then PLUS.
        e.parser.SkipNewlines();
        if (e.parser.Current().type != TT_END_OF_INPUT)
            return IRText(expr) + " then " + TokenTypeToStr(e.parser.Current().type);
        return IRText(expr);
    } catch (const ParseError& err) {
        return std::string(err.what()) + "@" + std::to_string(err.line) + ":" + std::to_string(err.column);
    }
}

} // namespace

TEST(KflExpressions, PrecedenceAndGrouping)
{
    // The power operator groups to the right, so i ^ j ^ i is i ^ (j ^ i), while minus and plus
    // group to the left. A leading minus binds tighter than the power: -i ^ 2 squares 0 - i. The
    // power's type is that of its left operand, hence i32 for 2 ^ f. A line break ends an
    // expression unless an operator came just before it or a backslash escapes it.
    const std::pair<std::string, std::string> cases[] = {
        {"i ^ j ^ i", "(call i32 pow [(var i32 i) (call i32 pow [(var i32 j) (var i32 i)])])"},
        {"i | j & i", "(binop i32 | (var i32 i) (binop i32 & (var i32 j) (var i32 i)))"},
        {"i << 1 + j", "(binop i32 << (var i32 i) (binop i32 + (imm i32 1) (var i32 j)))"},
        {"i - j + i", "(binop i32 + (binop i32 - (var i32 i) (var i32 j)) (var i32 i))"},
        {"i + j * i", "(binop i32 + (var i32 i) (binop i32 * (var i32 j) (var i32 i)))"},
        {"-i ^ 2", "(call i32 pow [(binop i32 - (imm i32 0) (var i32 i)) (imm i32 2)])"},
        {"2 ^ f", "(call i32 pow [(imm i32 2) (var f32 f)])"},
        {"f < f == i", "(binop i32 == (binop i32 < (var f32 f) (var f32 f)) (var i32 i))"},
        {"!i && j", "(binop i32 && (call i32 ! [(var i32 i)]) (var i32 j))"},
        {"-(i * j)", "(binop i32 - (imm i32 0) (binop i32 * (var i32 i) (var i32 j)))"},
        {"i +\n  j", "(binop i32 + (var i32 i) (var i32 j))"},
        {"i\n+ j", "(var i32 i) then PLUS"},
        {"i \\\n + j", "(binop i32 + (var i32 i) (var i32 j))"},
        {"g", "(var i32 g ext)"},
    };
    for (const auto& [text, ir] : cases)
        EXPECT_EQ(Parse(text), ir) << text;
    // A prefix operator must be followed by a primary, so two cannot be stacked. The error stands
    // at the second one, column 2 here and column 3 in the next line, where a space lies between.
    EXPECT_EQ(Parse("!-i"), Msg(UNEXPECTED_TOKEN_IN, {"ParseTargetableExprWOE", "MINUS"}) + "@1:2");
    EXPECT_EQ(Parse("- -i"), Msg(UNEXPECTED_TOKEN_IN, {"ParseTargetableExprWOE", "MINUS"}) + "@1:3");
}

TEST(KflExpressions, PipelinesFillTheTrailingDots)
{
    // The piped value takes the place of the trailing dots, and the whole sum f + 1.0 is piped,
    // not just its last operand. Line breaks before |> do not end the expression, unlike those
    // before a plus. Dots with no pipe in front take the expression that follows the call, even on
    // the next line. A pipe into a call without dots is an error, and so is a pipe inside the
    // arguments of another pipe's call.
    const std::pair<std::string, std::string> cases[] = {
        {"f |> clamp(0.0, 1.0, ...)", "(call f32 clamp [(imm f32 0) (imm f32 1) (var f32 f)])"},
        {"f + 1.0\n\n  |> abs(...)\n  |> max(2.0, ...)",
         "(call f32 max [(imm f32 2) (call f32 abs [(binop f32 + (var f32 f) (imm f32 1))])])"},
        {"abs(...)\n f", "(call f32 abs [(var f32 f)])"},
        {"f |> abs(f)", Msg(PIPE_UNRESOLVE, {}) + "@1:12"},
        {"f |> max(abs(f |> abs(...)), ...)", Msg(PIPE_NEST_NYI, {}) + "@1:19"},
    };
    for (const auto& [text, ir] : cases)
        EXPECT_EQ(Parse(text), ir) << text;
}

TEST(KflExpressions, PrimariesSelectLanesAndSymbols)
{
    // Swizzle letters x, y, z, w are lanes 0 to 3 and may repeat, so xzy prints as 0 2 1; one
    // letter gives a scalar. A minus before a literal is folded into it, which lets -2147483648 be
    // an i32 although 2147483648 alone would not fit. For -3u the value wraps to 4294967296 - 3 =
    // 4294967293. Before a variable the minus becomes a subtraction from zero of the same type.
    const std::pair<std::string, std::string> cases[] = {
        {".ClampToEdge", "(enum enum 7)"},
        {".\n Pixel", "(enum enum 3)"},
        {"v.2", "(swizzle f32 2 (var f32v4 v))"},
        {"v.xzy", "(swizzle f32v3 0 2 1 (var f32v4 v))"},
        {"v.xxyy", "(swizzle f32v4 0 0 1 1 (var f32v4 v))"},
        {"-v.x", "(binop f32 - (imm f32 0) (swizzle f32 0 (var f32v4 v)))"},
        {"[*t, 3]", "(tuple i32v3 [(spread object (var i32v2 t)) (imm i32 3)])"},
        {"[1]", "(tuple <i32> [(imm i32 1)])"},
        {"-3", "(imm i32 -3)"},
        {"-3u", "(imm u32 4294967293)"},
        {"-2.5", "(imm f32 -2.5)"},
        {"-2147483648", "(imm i32 -2147483648)"},
        {"-b", "(binop u8 - (imm u8 0) (var u8 b))"},
        {"(i + j)", "(binop i32 + (var i32 i) (var i32 j))"},
        // A variable hides the builtin of its name: the parenthesis is not a call.
        {"sin(f)", "(var i32 sin) then L_PAREN"},
    };
    for (const auto& [text, ir] : cases)
        EXPECT_EQ(Parse(text), ir) << text;

    // An index too big for 32 bits is held at 4294967295 and then fails the range check like any
    // other. For [1, 2].xyzw the message names lane 3, the highest asked for, although lane 2 is
    // already outside. Many checks run after the operand was read, so their column is that of the
    // next token: v.4 is reported at column 4, just past the text.
    const std::pair<std::string, std::string> errors[] = {
        {".Nowhere", Msg(UNKNOWN_ENUM_NAME, {"Nowhere"}) + "@1:2"},
        {"v.4", Msg(TUPLE_INDEX_OOB, {"4", "4"}) + "@1:4"},
        {"v.99999999999", Msg(TUPLE_INDEX_OOB, {"4294967295", "4"}) + "@1:14"},
        {"i.0", Msg(TUPLE_INDEX_OP_ON_NONE_TUPLE, {}) + "@1:4"},
        {"f.x", Msg(SWIZLE_ON_NONE_TUPLE, {}) + "@1:4"},
        {"[1, 2].xyzw", Msg(SWIZLE_OOB, {"3", "2"}) + "@1:12"},
        {"v.rgb", Msg(UNKNOWN_CHAR_INSIDE_SWIZZLE, {"r"}) + "@1:3"},
        {"v.(", Msg(UNEXPECTED_TOKEN_AFTER_DOT, {"22"}) + "@1:3"},
        {"-t", Msg(FNAME_EXPECTS_SCALAR, {"-", "0"}) + "@1:3"},
        {"-[1, 2]", Msg(FNAME_EXPECTS_SCALAR, {"-", "0"}) + "@1:8"},
        {"-.Pixel", Msg(FNAME_EXPECTS_SCALAR, {"-", "0"}) + "@1:8"},
        {"()", Msg(UNEXPECTED_TOKEN_IN, {"ParseTargetableExprWOE", "R_PAREN"}) + "@1:2"},
        {"(i, j)", Msg(TOKEN_TYPE_DIFFER, {"R_PAREN", "COMMA"}) + "@1:3"},
        {"[]", Msg(UNEXPECTED_TOKEN_IN, {"ParseTargetableExprWOE", "R_SBRACKET"}) + "@1:2"},
        {"[1, ]", Msg(UNEXPECTED_TOKEN_IN, {"ParseTargetableExprWOE", "R_SBRACKET"}) + "@1:5"},
        {"[*5]", Msg(NON_TUPLE_SPLAT, {}) + "@1:4"},
        {"[1, [2, 3]]", Msg(NON_NUMERIC_TUPLE_ELEM, {"1"}) + "@1:12"},
        {"\"s\"", Msg(UNEXPECTED_TOKEN_IN, {"ParseTargetableExprWOE", "STRING"}) + "@1:1"},
        {"i +", Msg(UNEXPECTED_TOKEN_IN, {"ParseTargetableExprWOE", "END_OF_INPUT"}) + "@1:4"},
    };
    for (const auto& [text, error] : errors)
        EXPECT_EQ(Parse(text), error) << text;
}

TEST(KflExpressions, ArgumentListsAndCallForms)
{
    // A line break is skipped inside the parentheses and also between a function's name and its
    // opening one. Brackets after a cast name pass their elements as one tuple, so u8[1, 2, 3, 4]
    // is a cast of an i32v4. The relative input number becomes part of the tensor's name, with m
    // for minus: -1 gives input_u8_m1.
    const std::pair<std::string, std::string> cases[] = {
        {"max(i,\n j)", "(call i32 max [(var i32 i) (var i32 j)])"},
        {"max\n(i, j)", "(call i32 max [(var i32 i) (var i32 j)])"},
        {"u8[1, 2, 3, 4]",
         "(call u8v4 cast [(tuple i32v4 [(imm i32 1) (imm i32 2) (imm i32 3) (imm i32 4)])])"},
        // The input number is relative: -1 is the previous input.
        {"input_u8[-1](i, j)", "(tcall u8v4 {input_u8_m1 2 u8v4} mode=0 [(var i32 i) (var i32 j)])"},
        {"input_u8[1](i, j)", "(tcall u8v4 {input_u8_1 2 u8v4} mode=0 [(var i32 i) (var i32 j)])"},
        {"input_u8(i, j)", "(tcall u8v4 {input_u8 2 u8v4} mode=0 [(var i32 i) (var i32 j)])"},
    };
    for (const auto& [text, ir] : cases)
        EXPECT_EQ(Parse(text), ir) << text;

    // The named argument in max(a=1, i) is refused only after the whole list was read, hence
    // column 12, one past the end. An input number must be a plain literal: i is refused as not
    // immediate, and 1 + 1 fails at the plus, where the closing bracket is due. The trailing dots
    // in the last row want an operand after the call, so the error stands where the input ends.
    const std::pair<std::string, std::string> errors[] = {
        {"max(a=1, i)", Msg(ILLEGAL_NAMED_ARG_CALL, {"max"}) + "@1:12"},
        {"input_u8[i](i, j)", Msg(INPUT_SUBSCRIPT_MUST_BE_IMM, {}) + "@1:11"},
        {"input_u8[1 + 1](i, j)", Msg(TOKEN_TYPE_DIFFER, {"R_SBRACKET", "PLUS"}) + "@1:12"},
        {"sampler(i)", Msg(INVALID_SAMPLER_SYNTAX, {}) + "@1:8"},
        {"nosuch(i)", Msg(UNKNOWN_FUNCTION, {"nosuch"}) + "@1:1"},
        {" max + 1", Msg(UNKNOWN_ID_IN_CALLLIKE, {"max"}) + "@1:2"},
        {"reduce<x>(i)", Msg(UNKNOWN_ID_IN_CALLLIKE, {"reduce"}) + "@1:10"},
        {"reduce<x>.sum(i)", Msg(UNKNOWN_REDUCE, {"sum"}) + "@1:11"},
        {"input_u8.extent 0", Msg(UNEXPECTED_TOKEN_IN, {"TensorOrFunctionCallWOE", "INTEGER"}) + "@1:17"},
        {"max(i, j", Msg(TOKEN_TYPE_DIFFER, {"R_PAREN", "END_OF_INPUT"}) + "@1:9"},
        {"max(i ..< j, ...)", Msg(UNEXPECTED_TOKEN_IN, {"ParseTargetableExprWOE", "END_OF_INPUT"}) + "@1:18"},
    };
    for (const auto& [text, error] : errors)
        EXPECT_EQ(Parse(text), error) << text;
}

TEST(KflExpressions, ParenthesisedListsKeepEveryArgumentKind)
{
    // The text has one argument of each kind. The f on the second line is the operand for the
    // trailing dots and becomes the last positional argument, after the three written ones.
    TExpr e("(a = 1, *t, 0 ..< i, j == 2, ...)\n  f");
    ArgList list = e.parser.ParseParenArgList();
    // An ASSERT, because the next lines read the first element.
    ASSERT_EQ(list.named.size(), 1u);
    EXPECT_EQ(list.named[0].first.text, "a");
    EXPECT_EQ(IRText(list.named[0].second), "(imm i32 1)");
    EXPECT_TRUE(list.trailingDots);
    std::vector<std::string> positional;
    for (const Expr& arg : list.positional)
        positional.push_back(IRText(arg));
    EXPECT_EQ(positional, (std::vector<std::string>{
                              "(spread object (var i32v2 t))", "(range range (imm i32 0) (var i32 i))",
                              "(binop i32 == (var i32 j) (imm i32 2))", "(var f32 f)"}));

    // The plain form of the list refuses dots and named arguments once the list is closed, so the
    // dots are reported at column 10, where the f stands, and the name at column 8, past the end.
    // A splat of a non-tuple is refused sooner, at the closing parenthesis.
    const std::pair<std::string, std::string> restricted[] = {
        {"(i, ...) f", Msg(DOT3_NOT_ALLOWED_IN_NORMAL_PAREN_ARG_LIST, {}) + "@1:10"},
        {"(a = 1)", Msg(NAMED_ARG_NOT_ALLOWED_IN_NORMAL_PAREN_ARG_LIST, {}) + "@1:8"},
        {"(*i)", Msg(NON_TUPLE_SPLAT, {}) + "@1:4"},
    };
    for (const auto& [text, error] : restricted) {
        TExpr r(text);
        // Stays in place if the parse passes, and since no row expects this text, a list wrongly
        // accepted fails the check.
        std::string got = "no error";
        try {
            r.parser.ParseNormalParenArgList();
        } catch (const ParseError& err) {
            got = std::string(err.what()) + "@" + std::to_string(err.line) + ":" + std::to_string(err.column);
        }
        EXPECT_EQ(got, error) << text;
    }
    // Ranges are still allowed in the plain form, and a range counts as one argument.
    TExpr plain("(0 ..< 3, i)");
    EXPECT_EQ(plain.parser.ParseNormalParenArgList().size(), 2u);
}

TEST(KflExpressions, EveryPrefixEndsInAnOrderlyWay)
{
    // Valid and invalid texts are mixed on purpose, as only the way the parser ends is checked.
    const std::string texts[] = {
        "i ^ 2 ^ j | i & 3 << 1 + j * 4 / 2 % 7 - -i >= j && !i || i != 0x1F == j < 2",
        "f + 1.5\n\n  |> clamp(0.0, 1.0, ...)\n  |> max(2.0, ...)",
        "[*v.xy, 3.0, f].wzyx.x + v.2 * -2.5",
        "input_u8[-1](i, j \\\n + 1) + u8[1, 2, 3, 4]",
        "max(abs(-(i - j)), min(i, 0xFFu & 7)) ..< 3",
        "(((((i + (j)) * (i)) - 1) / 2) % 3)",
        "max(i,\n\n j) == clamp(f, 0.0, 1.0) || \"s\"",
        "v.xyzw.x + [1, 2].y - t.1 << 2 >> 1",
        "max(i ..< j, ...) i",
        "abs(...) f # trailing comment",
        "!.Pixel + .ClampToEdge",
        "input_u16(i, j).x + 3.25 ^ f",
    };
    for (const std::string& text : texts) {
        // Runs from the empty text up to and including the whole one, which cuts through the
        // middle of numbers, names, strings and operators.
        for (size_t n = 0; n <= text.size(); ++n) {
            const std::string prefix = text.substr(0, n);
            TExpr e(prefix);
            try {
                // The result is dropped. Passing and raising a ParseError are both fine; any other
                // standard exception is reported together with the prefix that caused it.
                e.parser.ParseExpr(0);
            } catch (const ParseError&) {
            } catch (const std::exception& err) {
                ADD_FAILURE() << "'" << prefix << "': " << err.what();
            }
        }
    }
}

TEST(KflExpressions, DeepNestingIsAParseError)
{
    // Each unit makes the parser go one level deeper: by brackets, by a minus before a
    // parenthesis, by arguments, by a subscript, and by the power operator, whose right side nests
    // without any bracket.
    for (const std::string unit : {"(", "-(", "[", "max(", "input_u8[", "i ^ "}) {
        std::string text;
        for (int k = 0; k < 100000; ++k)
            text += unit;
        text += "1";
        // With a position of 0, rfind is a test of how the text begins. Only the first 30
        // characters of the message are compared, which leaves out its later part and the
        // position, as these can differ from unit to unit. Without a depth limit, 100000 levels
        // could exhaust the stack before any error was raised.
        EXPECT_EQ(Parse(text).rfind(
                      Msg(UNEXPECTED_TOKEN_IN, {"expression nested too deeply", ""}).substr(0, 30), 0),
                  0u)
            << unit;
    }
    // The limit must leave room for ordinary code: 100 nested parentheses still parse, and they
    // add nothing to the IR.
    std::string fine = std::string(100, '(') + "i" + std::string(100, ')');
    EXPECT_EQ(Parse(fine), "(var i32 i)");
}
