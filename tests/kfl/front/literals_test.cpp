#include "kfl/front/parser.h"
#include "tests/kfl/front/front_support.h"
#include "tests/kfl/ir/ir_print.h"

#include <gtest/gtest.h>

using namespace kfl_parser;
using namespace kfl_resource;
using namespace kfl_internal;
using kfl_test::Args;
using kfl_test::IRText;
using kfl_test::Msg;
using kfl_test::T;

namespace {

struct TParse
{
    explicit TParse(const std::string& text) : parser(builder, text) { parser.Start(); }
    TreeBuilder builder;
    Parser parser;
};

std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ParseError& e) {
        return std::string(e.what()) + "@" + std::to_string(e.line) + ":" + std::to_string(e.column);
    }
    return "no error";
}

// The tensor literal after "[", one- or two-dimensional, as the statement parser collects it.
TensorLiteral Collect(Parser& parser)
{
    parser.Expect(TT_L_SBRACKET);
    parser.Advance();
    if (parser.Current().type != TT_L_SBRACKET) {
        TensorLiteral literal = TensorLiteral::FromRow(parser.ParseTensorLiteralRow());
        parser.Next();
        return literal;
    }
    parser.Advance();
    TensorLiteral literal = TensorLiteral::FromFirstRow(parser.ParseTensorLiteralRow());
    parser.Advance();
    while (parser.Current().type == TT_COMMA) {
        parser.Advance();
        parser.Expect(TT_L_SBRACKET);
        parser.Advance();
        if (!literal.AppendRow(parser.ParseTensorLiteralRow())) throw parser.Error(NONE_HOMO_ROW_TS);
        parser.Advance();
    }
    parser.Expect(TT_R_SBRACKET);
    return literal;
}

} // namespace

TEST(KflLiterals, NumberTokensBecomeImmediates)
{
    const std::pair<std::string, std::string> cases[] = {
        {"4294967296", "(imm i32 0)"},
        {"2147483648", "(imm i32 -2147483648)"},
        {"0xFFFFFFFF", "(imm i32 -1)"},
        {"0xFFFFFFFFu", "(imm u32 4294967295)"},
        {"0x1ffffffffu", "(imm u32 4294967295)"},
        {"0xu", "(imm u32 0)"},
        {"0x", "(imm i32 0)"},
        {"17u", "(imm u32 17)"},
        {"3.25", "(imm f32 3.25)"},
        {"0.0000000000000000000000000000000000000000000000000001", "(imm f32 0)"},
    };
    for (const auto& [text, ir] : cases) {
        TParse p(text + " x");
        EXPECT_EQ(IRText(p.parser.ParseNumberLiteral()), ir) << text;
        EXPECT_EQ(p.parser.Current().text, "x") << text;
    }
}

TEST(KflLiterals, NonNumbersAndHugeFloatsAreRefused)
{
    const std::string huge = "1" + std::string(39, '0') + ".0";
    TParse p(huge);
    EXPECT_EQ(ErrorOf([&] { p.parser.ParseNumberLiteral(); }),
              Msg(UNEXPECTED_TOKEN_IN, {"number literal", huge}) + "@1:1");
    TParse minus("\n -1");
    EXPECT_EQ(ErrorOf([&] { minus.parser.ParseNumberLiteral(); }), Msg(EXPECTED_IMM, {"40"}) + "@2:2");
}

TEST(KflLiterals, FloatImmediatesConvertSaturating)
{
    const struct
    {
        const char* type;
        float value;
        const char* ir;
    } cases[] = {
        {"f32", -2.5f, "(imm f32 -2.5)"},       {"i32", -2.75f, "(imm i32 -2)"},
        {"i32", 3e9f, "(imm i32 2147483647)"},  {"i32", -3e9f, "(imm i32 -2147483648)"},
        {"i32", std::nanf(""), "(imm i32 0)"},  {"u32", 4294967296.0f + 8192.0f, "(imm u32 8192)"},
        {"u32", -1.0f, "(imm u32 4294967295)"}, {"u32", 1e30f, "(imm u32 4294966272)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IRText(MakeImmFromFloat(T(c.type), c.value)), c.ir) << c.type << " " << c.value;
    EXPECT_THROW(MakeImmFromFloat(T("<i32,i32>"), 1.0f), std::runtime_error);
}

TEST(KflLiterals, TupleElementsMustBeNumeric)
{
    TParse p("x");
    std::vector<Expr> fine = Args({"i32", "f32", "u8"});
    EXPECT_EQ(ErrorOf([&] { p.parser.CheckTupleElems(fine); }), "no error");
    std::vector<Expr> nested;
    nested.push_back(kfl_test::Spread("<i32,i32>"));
    nested.push_back(kfl_test::Arg("<i32,i32>"));
    EXPECT_EQ(ErrorOf([&] { p.parser.CheckTupleElems(nested); }),
              Msg(NON_NUMERIC_TUPLE_ELEM, {"2"}) + "@1:1");
}

TEST(KflLiterals, TensorLiteralsCollectTheirRows)
{
    TParse two("[[1, 2, 3],\n [4, 5, 6]]");
    TensorLiteral grid = Collect(two.parser);
    EXPECT_EQ(grid.shape, (std::vector<uint64_t>{3, 2}));
    EXPECT_EQ(grid.values, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(grid.elementType.kind, TYPE_INT);

    TParse one("[7u, 8u]");
    TensorLiteral row = Collect(one.parser);
    EXPECT_EQ(row.shape, (std::vector<uint64_t>{2}));
    EXPECT_EQ(row.elementType.kind, TYPE_UINT);

    TParse floats("[1.5]");
    EXPECT_EQ(Collect(floats.parser).values, (std::vector<uint32_t>{0x3FC00000u}));

    const std::pair<std::string, std::string> errors[] = {
        {"[1, 2.0]", Msg(NONE_HOMO_VEC_TS, {}) + "@1:8"},
        {"[[1, 2], [3]]", Msg(NONE_HOMO_ROW_TS, {}) + "@1:12"},
        {"[[1, 2], [3.0, 4.0]]", Msg(NONE_HOMO_ROW_TS, {}) + "@1:19"},
        {"[-1, 2]", Msg(EXPECTED_IMM, {"40"}) + "@1:2"},
        {"[1 2]", Msg(TOKEN_TYPE_DIFFER, {"R_SBRACKET", "INTEGER"}) + "@1:4"},
        {"[1,", Msg(EXPECTED_IMM, {"51"}) + "@1:4"},
    };
    for (const auto& [text, error] : errors) {
        TParse p(text);
        EXPECT_EQ(ErrorOf([&] { Collect(p.parser); }), error) << text;
    }
}

TEST(KflBinOpTyping, TupleOperandsAreCheckedLaneByLane)
{
    struct Case
    {
        int32_t parserCode;
        const char* left;
        const char* right;
        std::string result;
    };
    const Case cases[] = {
        {1, "<i32,i32>", "<i32,i32,i32>", Msg(BINOP_ARGS_DIM_DIFFER, {"+"})},
        {3, "<i32,i32>", "<f32,f32>", Msg(BINOP_ARG_TYPE_DIFFER, {"*", "0"})},
        {2, "<i32,f32>", "<i32,i32>", Msg(BINOP_ARG_TYPE_DIFFER, {"-", "1"})},
        {11, "<i32,i32>", "<i32>", Msg(BINOP_ARGS_DIM_DIFFER, {"|"})},
        {3, "<u32,u32>", "i32", Msg(SIGN_UNSIGN_MISMATCH, {})},
        {1, "i32", "<u32,u32>", Msg(SIGN_UNSIGN_MISMATCH, {})},
        {1, "u32", "<i32,i32>", Msg(SIGN_UNSIGN_MISMATCH, {})},
        {2, "<u8,u8>", "i16", "<i16,i16>"},
        {3, "<i32,u8>", "f32", "<f32,f32>"},
        {18, "<u32,u32>", "i32", "<u32,u32>"},
        {19, "i32", "<u32,u32>", "<u32,u32>"},
        {6, "<i32,i32>", "<i32,i32>", "<i32,i32>"},
        {13, "f32", "f32", "i32"},
        {1, "u8", "i32", "i32"},
        {10, "u32", "i32", Msg(SIGN_UNSIGN_MISMATCH, {})},
        {1, "i16", "u16", Msg(SIGN_UNSIGN_MISMATCH, {})},
        {1, "i32", "u16", "i32"},
        {18, "u32", "i32", "u32"},
        {9, "<f32,f32>", "<f32,f32>", "<i32,i32>"},
    };
    TParse p("\n  x");
    for (const Case& c : cases) {
        std::string result;
        try {
            Expr e = p.builder.HandleBinOp(TreeBuilder::BinOpCodeOf(c.parserCode), kfl_test::Arg(c.left),
                                           kfl_test::Arg(c.right));
            result = kfl_test::TypeText(e->type);
        } catch (const ParseError& e) {
            result = e.what();
            EXPECT_EQ(e.line, 2u);
            EXPECT_EQ(e.column, 3u);
        }
        const std::string expected = c.result[0] == '<' ? kfl_test::TypeText(T(c.result)) : c.result;
        EXPECT_EQ(result, expected) << c.parserCode << " " << c.left << " " << c.right;
    }
    for (int32_t code : {0, 16, 17, 20, -1})
        EXPECT_THROW(TreeBuilder::BinOpCodeOf(code), InternalError) << code;
}
