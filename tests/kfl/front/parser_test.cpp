#include "kfl/front/parser.h"
#include "kfl/ir/ui_texts.h"
#include "tests/kfl/front/front_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kfl_parser;
using namespace kfl_resource;
using kfl_test::Msg;

namespace {

// A builder and a parser over the text, started as the compile driver starts it.
struct TParse
{
    explicit TParse(const std::string& text) : parser(builder, text) { parser.Start(); }
    TreeBuilder builder;
    Parser parser;
};

// The token types up to end of input, through Next.
std::vector<int32_t> Types(const std::string& text)
{
    TParse p(text);
    std::vector<int32_t> out;
    for (int guard = 0; guard < 100; ++guard) {
        out.push_back(p.parser.Current().type);
        if (p.parser.Current().type == TT_END_OF_INPUT) break;
        p.parser.Next();
    }
    return out;
}

// The message of the ParseError with "@line:column" appended, or "no error".
std::string ParseErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ParseError& e) {
        return std::string(e.what()) + "@" + std::to_string(e.line) + ":" + std::to_string(e.column);
    }
    return "no error";
}

std::string ScanErrorOf(const std::string& text)
{
    return ParseErrorOf([&] { Types(text); });
}

const int32_t E = TT_END_OF_INPUT;

} // namespace

TEST(KflTokenizer, ScansTheTokenTypesOfTheText)
{
    struct Case
    {
        std::string text;
        std::vector<int32_t> types;
    };
    const Case cases[] = {
        {"", {E}},
        {"  # only a comment\n\n", {E}},
        {"0", {TT_INTEGER, E}},
        {"0u", {TT_UINTEGER, E}},
        {"0x1Fu", {TT_UHEX, E}},
        {"0xu", {TT_UHEX, E}},
        {"0x", {TT_HEX, E}},
        {"10u", {TT_UINTEGER, E}},
        {"3.25", {TT_FLOAT, E}},
        {"0.", {TT_INTEGER, TT_DOT, E}},
        {"0.5", {TT_FLOAT, E}},
        {"1.5f", {TT_FLOAT, TT_IDENTIFIER, E}},
        {".5", {TT_DOT, TT_INTEGER, E}},
        {"1..<4", {TT_INTEGER, TT_HALF_OPEN_RANGE, TT_INTEGER, E}},
        {"1.5.2", {TT_FLOAT, TT_DOT, TT_INTEGER, E}},
        {"...", {TT_DOT3, E}},
        {"_ _a mut Def def1 def let by fn",
         {TT_BLANK_ID, TT_IDENTIFIER, TT_MUT, TT_IDENTIFIER, TT_IDENTIFIER, TT_DEF, TT_LET, TT_BY, TT_FN, E}},
        {"a|>b||c|d&&e&f",
         {TT_IDENTIFIER, TT_PIPE_OP, TT_IDENTIFIER, TT_BAR2, TT_IDENTIFIER, TT_BAR, TT_IDENTIFIER,
          TT_AMPERSAND2, TT_IDENTIFIER, TT_AMPERSAND, TT_IDENTIFIER, E}},
        {"<=<< < >=>> > === != !",
         {TT_LTEQ, TT_LTLT, TT_LT, TT_GTEQ, TT_GTGT, TT_GT, TT_EQEQ, TT_EQUAL, TT_NEQ, TT_BANG, E}},
        {"@$%()*+,-/:[]^{}",
         {TT_ATMARK, TT_DOLLAR, TT_PERCENT, TT_L_PAREN, TT_R_PAREN, TT_ASTER, TT_PLUS, TT_COMMA, TT_MINUS,
          TT_SLASH, TT_COLON, TT_L_SBRACKET, TT_R_SBRACKET, TT_HAT, TT_L_BRACE, TT_R_BRACE, E}},
        {"x# note", {TT_IDENTIFIER, E}},
        {"x# note\ny", {TT_IDENTIFIER, TT_END_OF_LINE, TT_IDENTIFIER, E}},
        // 0xFF ends the text, also inside a comment; what follows is never read.
        {"a\xFF\r\x01", {TT_IDENTIFIER, E}},
        {"a # c\xFF\r", {TT_IDENTIFIER, E}},
        {"\"a\\\"b\" \"\xFF\"", {TT_STRING, TT_STRING, E}},
        // An escaped line end continues the line; a pipeline continues over blank lines.
        {"a \\\n+ 1", {TT_IDENTIFIER, TT_PLUS, TT_INTEGER, E}},
        {"a\n\n  # c\n |> b", {TT_IDENTIFIER, TT_PIPE_OP, TT_IDENTIFIER, E}},
        {"a\n\n b", {TT_IDENTIFIER, TT_END_OF_LINE, TT_END_OF_LINE, TT_IDENTIFIER, E}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Types(c.text), c.types) << c.text;
}

TEST(KflTokenizer, TokensAreViewsOfTheirBytes)
{
    TParse p("  abc_9 \"a\\\"b\" 0x1Fu");
    EXPECT_EQ(p.parser.Current().text, "abc_9");
    EXPECT_EQ(p.parser.Current().start, 2u);
    p.parser.Next();
    EXPECT_EQ(p.parser.Current().text, "\"a\\\"b\"");
    EXPECT_EQ(p.parser.Current().text.size(), 6u);
    EXPECT_EQ(UnquoteString(p.parser.Current()), "a\"b");
    EXPECT_EQ(p.parser.TokenText(p.parser.Current()), "a\"b");
    p.parser.Next();
    EXPECT_EQ(p.parser.Current().text, "0x1Fu");
    EXPECT_EQ(p.parser.TokenText(p.parser.Current()), "0x1Fu");
    EXPECT_EQ(UnquoteString(Token::Owning(TT_STRING, 0, "\"\\n\\\\\"")), "n\\");
}

TEST(KflTokenizer, LexicalErrorsNameTheirByte)
{
    const std::pair<std::string, std::string> cases[] = {
        {"007", Msg(LEADING_ZERO_IN_NUMBER, {}) + "@1:2"},
        {"x\n  .. y", Msg(ILLEGAL_DOUBLE_DOT_TOKEN, {}) + "@2:3"},
        {"..", Msg(ILLEGAL_DOUBLE_DOT_TOKEN, {}) + "@1:1"},
        {"a\r\nb", Msg(UNKNOWN_CHARACTER, {"13"}) + "@1:2"},
        {"\xC3\xA9", Msg(UNKNOWN_CHARACTER, {"-61"}) + "@1:1"},
        {"a;", Msg(UNKNOWN_CHARACTER, {"59"}) + "@1:2"},
        {"\\x", Msg(UNKNOWN_CHARACTER, {"92"}) + "@1:1"},
        {"\\", Msg(UNKNOWN_CHARACTER, {"92"}) + "@1:1"},
        {"1\n\"ab\ncd\"", Msg(NEWLINE_INSIDE_STRING, {}) + "@2:4"},
        // A string left open at the end, also after a final backslash, is reported at its opening quote.
        {"x \"ab", Msg(TOKEN_TYPE_DIFFER, {"STRING", "END_OF_INPUT"}) + "@1:3"},
        {"\"ab\\", Msg(TOKEN_TYPE_DIFFER, {"STRING", "END_OF_INPUT"}) + "@1:1"},
        {"\"", Msg(TOKEN_TYPE_DIFFER, {"STRING", "END_OF_INPUT"}) + "@1:1"},
    };
    for (const auto& [text, error] : cases)
        EXPECT_EQ(ScanErrorOf(text), error) << text;
}

TEST(KflTokenizer, LineColumnCountsBytesFromOne)
{
    TreeBuilder builder;
    Parser parser(builder, "ab\ncd");
    EXPECT_EQ(parser.LineColumn(0), std::make_pair(uint64_t(1), uint64_t(1)));
    EXPECT_EQ(parser.LineColumn(2), std::make_pair(uint64_t(1), uint64_t(3)));
    EXPECT_EQ(parser.LineColumn(3), std::make_pair(uint64_t(2), uint64_t(1)));
    EXPECT_EQ(parser.LineColumn(5), std::make_pair(uint64_t(2), uint64_t(3)));
    EXPECT_THROW(parser.LineColumn(6), kfl_internal::InternalError);

    Parser trailing(builder, "a\n\n");
    EXPECT_EQ(trailing.LineColumn(3), std::make_pair(uint64_t(3), uint64_t(1)));
}

TEST(KflParserFrame, SavedCursorRestoresTheCursorExactly)
{
    TParse p("a\n \\\n\n  b");
    p.parser.Next();
    ASSERT_EQ(p.parser.Current().type, TT_END_OF_LINE);
    const Token before = p.parser.Current();
    const uint64_t position = p.parser.Position();
    {
        SavedCursor saved(p.parser);
        p.parser.SkipNewlines();
        EXPECT_EQ(p.parser.Current().text, "b");
    }
    EXPECT_EQ(p.parser.Current().type, before.type);
    EXPECT_EQ(p.parser.Current().start, before.start);
    EXPECT_EQ(p.parser.Current().text.data(), before.text.data());
    EXPECT_EQ(p.parser.Current().text.size(), 1u);
    EXPECT_EQ(p.parser.Position(), position);
    {
        SavedCursor saved(p.parser);
        p.parser.SkipNewlines();
        saved.Commit();
    }
    EXPECT_EQ(p.parser.Current().text, "b");
}

TEST(KflParserFrame, ExpectNamesTheTypesAndTheEndOfInput)
{
    TParse p("f\n");
    p.parser.Next();
    EXPECT_EQ(ParseErrorOf([&] { p.parser.Expect(TT_END_OF_LINE); }), "no error");
    p.parser.Next();
    EXPECT_EQ(ParseErrorOf([&] { p.parser.Expect(TT_R_PAREN); }),
              Msg(TOKEN_TYPE_DIFFER, {"R_PAREN", "END_OF_INPUT"}) + "@2:1");
    EXPECT_EQ(ParseErrorOf([&] { p.parser.ExpectEither(TT_COMMA, TT_R_PAREN); }),
              Msg(EITHER_TOKEN_TYPE_DIFFER, {"COMMA", "R_PAREN", "END_OF_INPUT"}) + "@2:1");
    // At the end every further step stays there.
    p.parser.Next();
    p.parser.SkipNewlines();
    EXPECT_EQ(p.parser.Current().type, TT_END_OF_INPUT);
}

TEST(KflParserFrame, TopLevelRefusesWhatIsNoSentence)
{
    TParse p("\n  x = 1");
    EXPECT_EQ(ParseErrorOf([&] { p.parser.ParseTopLevel(); }), Msg(UNKNOWN_TOPLEVEL, {}) + "@2:3");
}

TEST(KflParserFrame, BuilderErrorsComeAtTheirPositions)
{
    TParse p("\n  foo(bar)");
    EXPECT_EQ(ParseErrorOf([&] { throw p.builder.ErrorAtCurrent("here"); }), "here@2:3");
    const Token other(TT_IDENTIFIER, 7, "bar");
    EXPECT_EQ(ParseErrorOf([&] { throw p.builder.ErrorAt("there", other); }), "there@2:7");
    EXPECT_EQ(ParseErrorOf([&] { p.builder.CheckAt(false, other, UNKNOWN_FUNCTION, "bar"); }),
              Msg(UNKNOWN_FUNCTION, {"bar"}) + "@2:7");
    EXPECT_EQ(ParseErrorOf([&] { p.builder.HandleCallByName(other, {}); }),
              Msg(UNKNOWN_FUNCTION, {"bar"}) + "@2:7");
    EXPECT_EQ(ParseErrorOf([&] { p.parser.Check(false, UNKNOWN_FUNCTION, "x"); }),
              Msg(UNKNOWN_FUNCTION, {"x"}) + "@2:3");

    TreeBuilder alone;
    EXPECT_THROW(alone.MakeErrorAt(other, UNKNOWN_FUNCTION, "bar"), std::bad_function_call);
}

TEST(KflParserFrame, EnumsShareOneSymbolNumbering)
{
    TreeBuilder builder;
    Parser parser(builder, "");
    const std::pair<const char*, uint64_t> symbols[] = {
        {"SamplerCoord", 1},      {"SamplerAddressMode", 2}, {"Pixel", 3},
        {"NormalizedNearest", 4}, {"NormalizedLinear", 5},   {"None", 6},
        {"ClampToEdge", 7},       {"ClampToBorderValue", 8}};
    for (const auto& [name, id] : symbols)
        EXPECT_EQ(parser.symbols.at(name), id) << name;
    EXPECT_EQ(parser.enums.at(2).at(7), 1u);
    const kfl_internal::Type address = parser.EnumType("SamplerAddressMode");
    EXPECT_EQ(address.kind, kfl_internal::TYPE_ENUM);
    ASSERT_EQ(address.lanes.size(), 1u);
    EXPECT_EQ(address.lanes[0].width, 2);
    EXPECT_EQ(parser.EnumType("Other").lanes[0].width, 9);
    // An enum registered again keeps its items.
    parser.RegisterEnum("SamplerCoord", {"Other"});
    EXPECT_EQ(parser.enums.at(1).size(), 3u);
}

TEST(KflStrings, StringOperandsComeFromLiteralsScriptStringsAndInterfaceTexts)
{
    const std::string uiKey = "COMMENT_BOTTOM_RIGHT_POS";
    TParse p("\"lit\" $hello $only_en $" + uiKey + " $nowhere");
    p.parser.scriptStrings = {{0, {{"hello", "Hello"}, {"only_en", "English"}}},
                              {1, {{"hello", "Konnichiwa"}}}};
    EXPECT_EQ(p.parser.ParseStringValue(), "lit");
    SetLanguage(vesk::NLANG_JA);
    EXPECT_EQ(p.parser.ParseStringValue(), "Konnichiwa");
    EXPECT_EQ(p.parser.ParseStringValue(), "English");
    SetLanguage(vesk::NLANG_EN);
    EXPECT_EQ(p.parser.ParseStringValue(), UIResourceString(LookupUIResId(uiKey)));
    try {
        p.parser.ParseStringValue();
        ADD_FAILURE() << "an unknown key was accepted";
    } catch (const ParseError&) {
        ADD_FAILURE() << "an unknown key is no positioned error";
    } catch (const kfl_internal::UserError& e) {
        EXPECT_EQ(std::string(e.what()), Msg(UNKNOWN_RESOURCE_ID, {"nowhere"}));
    }
    EXPECT_EQ(ParseErrorOf([&] { p.parser.ParseStringValue(); }),
              Msg(TOKEN_TYPE_DIFFER, {"DOLLAR", "END_OF_INPUT"}) + "@1:" + std::to_string(33 + uiKey.size()));

    EXPECT_FALSE(kfl::LookupScriptString({}, "hello"));
}
