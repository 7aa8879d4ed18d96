/*
 * Compiles short scripts and checks the resulting program or the exact error, from top-level
 * sentences through parameters, bodies, local tensors and blocks to functions and block
 * parameters. Most tests are tables of script text against an expected outcome, where Outcome
 * turns a compile into "ok" or a message and At builds the expected message with its position.
 * Successful compiles are checked through printed IR, whose u and t names depend on the order in
 * which the script introduces them. A few tests call the builder or parser directly to reach
 * states in a chosen order. The corpus tests read scripts from the test data directory.
 */
#include "kfl/front/compile.h"
#include "tests/kfl/front/front_support.h"
#include "tests/kfl/ir/ir_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace kfl_parser;
using namespace kfl_resource;
using namespace kfl_internal;
using kfl_test::IRText;
using kfl_test::Msg;
using kfl_test::TypeText;

namespace {

// Delivers a 2 x 1 image for "dots.png" and nothing else.
class TFakeLoader : public ResourceLoader
{
public:
    // Returns false for any other name, which the compile reports as a missing image. The two
    // words are distinct so that a swap of pixels or bytes shows in the constant tensor's data.
    bool LoadImage(const std::string& name, vesk::CImageTile<vesk::CImage32, 128>& image) override
    {
        if (name != "dots.png") return false;
        if (!image.Resize(2, 1)) return false;
        image.PixelSet(0, 0, vesk::TBpp32::FromWord(0x11223344u));
        image.PixelSet(1, 0, vesk::TBpp32::FromWord(0x55667788u));
        return true;
    }
};

// Without a loader the parser receives a null pointer, which is enough for scripts that load no
// image.
std::unique_ptr<kfl::KFLBinary> Compile(const std::string& text, std::unique_ptr<ResourceLoader> loader = {})
{
    return kfl::ParseScript(text, {}, std::move(loader));
}

// "ok", or the error's message with "@line:column" for a positioned one.
std::string Outcome(const std::string& text)
{
    try {
        Compile(text);
        return "ok";
    } catch (const ParseError& e) {
        // Only ParseError has a line and column, so it is caught ahead of the general Error. An
        // expected text without "@" therefore also checks that the error carries no position.
        return std::string(e.what()) + "@" + std::to_string(e.line) + ":" + std::to_string(e.column);
    } catch (const Error& e) {
        return e.what();
    }
}

// Lines and columns count from 1, matching what Outcome appends.
std::string At(ResId id, const std::vector<std::string>& args, int line, int column)
{
    return Msg(id, args) + "@" + std::to_string(line) + ":" + std::to_string(column);
}

// Like Outcome, but for a direct call on a builder or parser. Only ParseError is turned into text;
// anything else escapes and fails the test.
template <class F> std::string ErrorOfCall(F f)
{
    try {
        f();
        return "no error";
    } catch (const ParseError& e) {
        return std::string(e.what()) + "@" + std::to_string(e.line) + ":" + std::to_string(e.column);
    }
}

// Reinterprets the bits and does not convert the number: the word 0x3F000000 gives 0.5, where a
// cast would give 1056964608.
float AsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

const char* kResult = "def result_u8 |x, y| { u8[1, 2, 3, 4] }\n";

std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as stored, with no newline translation.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::filesystem::path> Corpus()
{
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KV_TEST_DATA) + "/kfl"))
        if (entry.path().extension() == ".kfl") out.push_back(entry.path());
    // Directory iteration has no specified order; sorting makes the scripts run in the same order
    // everywhere.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(KflTopLevel, ProgramStructure)
{
    auto p = Compile("@title \"T\"\n@version \"2\"\n"
                     "@bounds(4)\ndef a |i| { i }\n"
                     "@bounds(4)\ndef a |i| { i + 1 }\n"
                     "let g = 3\n"
                     "def c by [[1, 2], [3, 4], [5, 6]]\n"
                     "def result_u16 |x, y| { u16[1, 2, 3, 4] }\n",
                     std::make_unique<TFakeLoader>());
    EXPECT_EQ(p->title, "T");
    EXPECT_EQ(p->version, "2");
    ASSERT_EQ(p->tensors.size(), 2u);
    // Four units for six sentences: the two tensors, the block with the let, and the result. The
    // bounds belong to the tensors, and the constant tensor c is kept apart in constTensors.
    ASSERT_EQ(p->unitOrder.size(), 4u);
    EXPECT_EQ(p->unitOrder[0].first, p->tensors[0].get());
    EXPECT_EQ(p->unitOrder[1].first, p->tensors[1].get());
    EXPECT_EQ(p->unitOrder[2].second, 2);
    EXPECT_EQ(p->unitOrder[3].first, p->resultTensor.get());
    EXPECT_EQ(p->resultKind, 2);
    // Both definitions of a have their own bounds, yet the list under the name has one entry, so
    // the second replaces the first and is not appended.
    ASSERT_EQ(p->bounds.at("a").size(), 1u);
    EXPECT_EQ(p->bounds.at("a")[0].value, 4);
    // Both tensors name their coordinate i; the second gets u1 because numbering runs on through
    // the whole compile.
    EXPECT_EQ(IRText(p->tensors[1]->definition),
              "(block object u1_i:i32 (body i32 [(binop i32 + (var i32 u1_i) (imm i32 1))]))");
    ASSERT_EQ(p->constTensors.size(), 1u);
    // Extents put the row length first: three rows of two values give 2, 3, while the data runs
    // row by row.
    EXPECT_EQ(p->constTensors[0].extents, (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(p->constTensors[0].data, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));

    auto img = Compile("def pic by png(\"dots.png\")\n", std::make_unique<TFakeLoader>());
    ASSERT_EQ(img->constTensors.size(), 1u);
    EXPECT_EQ(img->constTensors[0].data, (std::vector<uint32_t>{0x11223344u, 0x55667788u}));
    EXPECT_EQ(Outcome("def pic by png(\"gone.png\")"), At(IMAGE_RESOURCE_NOT_FOUND, {"gone.png"}, 1, 16));
    EXPECT_TRUE(Compile("\n# nothing\n   \n")->unitOrder.empty());
}

TEST(KflTopLevel, Errors)
{
    // Rows without a position are those whose duplicate check knows only the name. With a result
    // already defined, result_u16 counts as an ordinary tensor, so the complaint is about its
    // missing bounds and not about a second result.
    const std::pair<std::string, std::string> cases[] = {
        {"def t |x, y| { x }", At(MISSING_BOUNDS, {"t"}, 1, 5)},
        {"@bounds(4)\ndef t |x, y| { x }", At(BOUNDS_AND_TS_ARGNUM_DIFFER, {"1", "2"}, 2, 5)},
        {"@bounds(4, 4)\ndef result_u8 |x, y| { u8[1, 2, 3, 4] }", At(BOUNDS_FOR_RESULT_TS, {}, 2, 22)},
        {std::string(kResult) + "def result_u16 |x, y| { u16[1, 2, 3, 4] }",
         At(MISSING_BOUNDS, {"result_u16"}, 2, 5)},
        {"@bounds(2, 2)\ndef t |x, x| { x }", Msg(DUPLICATE_VARIABLE_DEFINITION, {"x"})},
        {"def t |x, 3| { x }", At(EITHER_TOKEN_TYPE_DIFFER, {"IDENTIFIER", "BLANK_ID", "INTEGER"}, 1, 11)},
        {"def result_u8 |x, y| { 1\n 2 }", At(AFTER_LAST_EXPR_MUST_BE_CLOSE_BRACE, {}, 2, 2)},
        {"def c by [[[1]]]", At(TENSOR_LITERAL_OVER_2D, {}, 1, 12)},
        {"def c by [[1, 2], [3]]", At(NONE_HOMO_ROW_TS, {}, 1, 21)},
        {"1 + 2", At(UNKNOWN_TOPLEVEL, {}, 1, 1)},
        {"def result_u8 |x, y| { u8[1, 2, 3] }", At(RESULT_U8_MUST_BE_U8VEC, {}, 1, 36)},
        {"def result_u8 |x, y| { u16[1, 2, 3, 4] }", At(RESULT_U8_MUST_BE_U8VEC, {}, 1, 40)},
        {"def result_u16 |x, y| { u8[1, 2, 3, 4] }", At(RESULT_U16_MUST_BE_U16VEC, {}, 1, 40)},
        {"def result_u8 |x, y| { }", At(UNEXPECTED_TOKEN_IN, {"body", "R_BRACE"}, 1, 24)},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Outcome(text), expected) << text;
    // Sentences need no newline between them.
    EXPECT_EQ(Outcome("fn f || { 1 } let a = f()"), "ok");
}

TEST(KflTopLevel, CompilesAreRepeatableAndReportLineAndColumn)
{
    const std::string text = "@param_i32 n(SLIDER)\nlet a = n * 2\n" + std::string(kResult);
    auto first = Compile(text);
    auto second = Compile(text);
    // The name is u0_n in both compiles, so each one restarts the numbering and leaves nothing
    // behind for the next.
    EXPECT_EQ(first->params[0].name, "u0_n");
    EXPECT_EQ(second->params[0].name, first->params[0].name);
    EXPECT_EQ(IRText(second->blocks[0]->body), IRText(first->blocks[0]->body));
    EXPECT_EQ(Outcome("\n\n  let a = 1\n  let b = q\n"), At(UNKNOWN_ID_IN_CALLLIKE, {"q"}, 4, 11));
}

TEST(KflTopLevel, EveryCorpusScriptParses)
{
    const auto corpus = Corpus();
    // Guards against a wrong or empty data directory, where the loop below would pass without
    // parsing anything.
    EXPECT_GE(corpus.size(), 9u);
    for (const auto& path : corpus)
        EXPECT_EQ(Outcome(ReadFile(path)), "ok") << path;
}

TEST(KflTopLevel, EveryPrefixOfTheCorpusEndsCleanly)
{
    for (const auto& path : Corpus()) {
        const std::string text = ReadFile(path);
        // Runs from the empty text to the whole script, so cuts fall inside tokens, strings and
        // open blocks. A script of n bytes is compiled n + 1 times, so a large corpus file makes
        // this test slow.
        for (size_t n = 0; n <= text.size(); ++n) {
            const std::string prefix = text.substr(0, n);
            try {
                // A cut script may compile or fail with an ordinary error. InternalError is caught
                // ahead of Error so that it counts as a failure, as does any other standard
                // exception.
                Compile(prefix);
            } catch (const InternalError& e) {
                ADD_FAILURE() << path.filename() << " at " << n << ": " << e.what();
            } catch (const Error&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << path.filename() << " at " << n << ": " << e.what();
            }
        }
    }
}

TEST(KflParams, WidgetsGiveTheirKindsLabelsAndValues)
{
    struct TCase
    {
        const char* text;
        int32_t kind;
        std::string label;
        std::vector<float> floats; // value words read as floats
        std::vector<int32_t> ints; // value words read as integers
        std::vector<std::string> items;
    };
    // A slider stores four words: the initial value twice, then min and max, so init=16, min=2,
    // max=256 gives 16, 16, 2, 256. The integer 4294967297 is 2^32 + 1 and keeps its low 32 bits,
    // which leaves 1. Other widgets store fewer words, down to a single 0 for the dropdown.
    const TCase cases[] = {
        {"@param_i32 p(SLIDER, label=$LABEL_SIZE, min=2, max=256, init=16)",
         0,
         "Size",
         {},
         {16, 16, 2, 256},
         {}},
        {"@param_i32 p(SLIDER)", 0, "(empty)", {}, {10, 10, 1, 300}, {}},
        {"@param_i32 p(SLIDER, min=-5, init=4294967297)", 0, "(empty)", {}, {1, 1, -5, 300}, {}},
        {"@param_f32 p(SLIDER)", 1, "(empty)", {3.0f, 3.0f, 0.5f, 300.0f}, {}, {}},
        {"@param_f32 p(DIRECTION, init=0.5)", 2, "(no label)", {0.5f, 0.5f}, {}, {}},
        {"@param_i32 p(CHECKBOX, init=1)", 3, "(empty)", {}, {1, 1}, {}},
        {"@param_i32 p(DROPDOWN, items=[\"a\" \"b\"])", 6, "(empty)", {}, {0}, {"a", "b"}},
        {"@param_pos p(POINTER, label=-\"x\")", 4, "x", {0.5f, 0.5f}, {}, {}},
        {"@param_f32v2 p(POINTER, label=\"y\")", 4, "y", {0.5f, 0.5f}, {}, {}},
        {"@param_f32v4 p(COLOR_PICKER)", 5, "(empty)", {0.0f, 0.0f, 1.0f, 1.0f}, {}, {}},
        {"@param_f32v4 p(COLOR_PICKER, init=[1.0, 0.5, 0.0, -1.0], label=\"c\")",
         5,
         "c",
         {1.0f, 0.5f, 0.0f, -1.0f},
         {},
         {}},
    };
    for (const TCase& c : cases) {
        auto p = Compile(c.text);
        ASSERT_EQ(p->params.size(), 1u) << c.text;
        const kfl_binary::ParamInfo& info = p->params[0];
        EXPECT_EQ(info.kind, c.kind) << c.text;
        EXPECT_EQ(info.label, c.label) << c.text;
        EXPECT_EQ(info.name, "u0_p") << c.text;
        EXPECT_EQ(info.items, c.items) << c.text;
        // The stored words have no type. A row that lists floats has them read as floats,
        // otherwise as integers, so each row fills just one of the two lists and the other must
        // stay empty.
        std::vector<float> floats;
        std::vector<int32_t> ints;
        for (uint32_t w : info.values)
            (c.floats.empty() ? (void)ints.push_back(int32_t(w)) : (void)floats.push_back(AsFloat(w)));
        EXPECT_EQ(floats, c.floats) << c.text;
        EXPECT_EQ(ints, c.ints) << c.text;
    }
    // The script name reads the parameter's variable, lanes and all.
    auto p = Compile("@param_f32v4 tint(COLOR_PICKER)\nlet a = tint.y\n");
    // Lane y is index 1 of the parameter, which the block sees as an external variable.
    EXPECT_EQ(IRText(p->blocks[0]->body),
              "(body [(let u1_a visible (swizzle f32 1 (var f32v4 u0_tint ext)))])");
}

TEST(KflParams, Errors)
{
    // Many errors are noticed only after the value has been read, so the position is that of the
    // following token. The unsupported widget in the first row is reported at 2:1, past the
    // newline. Integer and float literals are not interchangeable: min=0 is refused for a float
    // slider and init=1.5 for an integer one. Forty nines are near 1e40, above the largest float
    // of about 3.4e38.
    const std::pair<std::string, std::string> cases[] = {
        {"@param_i32 p(COLOR_PICKER)\n",
         At(UNSUPPORTED_PARAM_ON_WIDGET, {"param_i32", "COLOR_PICKER"}, 2, 1)},
        {"@param_i32 p(SLIDERS)", At(UNKNOWN_WIDGET, {"SLIDERS"}, 1, 14)},
        {"@param_pos p(POINTER)", At(UNKNOWN_ARG_FOR_PARAM, {"@param_f32v2"}, 1, 22)},
        {"@param_pos p(POINTER, label=1)", At(LABEL_MUST_BE_STRING, {}, 1, 31)},
        {"@param_f32v4 p(COLOR_PICKER, init=[1.0, 0.5, 0.0])", At(INIT_MUST_BE_X, {"f32v4"}, 1, 51)},
        {"@param_f32v4 p(COLOR_PICKER, init=[1, 0, 0, 1])",
         At(EITHER_TOKEN_TYPE_DIFFER, {"STRING", "DOLLAR", "INTEGER"}, 1, 36)},
        {"@param_f32v4 p(COLOR_PICKER, size=1)", At(UNKNOWN_ARG_FOR_PARAM, {"@param_f32v4"}, 1, 37)},
        {"@param_i32 p(DROPDOWN, items=\"a\")", At(ITEMS_MUST_BE_STRING_VECTOR, {}, 1, 34)},
        {"@param_i32 p(DROPDOWN, init=1)", At(UNKNOWN_PARAM_ARG_NAME, {"init"}, 1, 24)},
        {"@param_f32 p(DIRECTION, init=0.5, label=\"a\")", At(UNKNOWN_PARAM_ARG_NAME, {"label"}, 1, 35)},
        {"@param_f32 p(DIRECTION, init=1)", At(INIT_MUST_BE_X, {"f32"}, 1, 32)},
        {"@param_i32 p(CHECKBOX, init=1.0)", At(INIT_MUST_BE_X, {"i32"}, 1, 33)},
        {"@param_i32 p(SLIDER, label=$NO_SUCH_KEY)", At(UNKNOWN_PARAM_NAMED_ARG_VTYPE, {}, 1, 40)},
        {"@param_i32 p(SLIDER, min=0x10)", At(UNKNOWN_PARAM_NAMED_ARG_VTYPE, {}, 1, 26)},
        {"@param_f32 p(SLIDER, min=0)", At(X_OF_FLOATSLIDER_MUST_BE_FLOAT, {"min"}, 1, 28)},
        {"@param_i32 p(SLIDER, init=1.5)", At(X_OF_INTSLIDER_MUST_BE_INTEGER, {"init"}, 1, 31)},
        {"@param_i32 p(SLIDER, step=1)", At(UNKNOWN_PARAM_ARG_NAME, {"step"}, 1, 22)},
        {"@param_i32 p(SLIDER,)", At(TOKEN_TYPE_DIFFER, {"IDENTIFIER", "R_PAREN"}, 1, 21)},
        {"@param_i32 p(SLIDER)\n@param_i32 p(SLIDER)", Msg(DUPLICATE_GLOBAL_VARIABLE_DEFINITION, {"p"})},
        {"@title $NO_SUCH_KEY", Msg(UNKNOWN_RESOURCE_ID, {"NO_SUCH_KEY"})},
        {"@param_f32 p(SLIDER, min=" + std::string(40, '9') + ".0)",
         At(UNEXPECTED_TOKEN_IN, {"number literal", std::string(40, '9') + ".0"}, 1, 26)},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Outcome(text), expected) << text;
}

TEST(KflBodies, LetsAndTupleLets)
{
    auto p = Compile("def result_u8 |x, y| {\n let c = input_u8(x, y)\n let [b, _, _, a] = c\n"
                     " u8[b, b, b, a]\n}\n");
    const IRElem* body = p->resultTensor->Body();
    const std::string ir = IRText(body);
    EXPECT_NE(ir.find("(let u2_c visible (tcall u8v4 {input_u8 2 u8v4} mode=0"), std::string::npos) << ir;
    // Blanks stay as _ and use no number. After x, y and c have taken u0 to u2, b gets u3 and a
    // gets u4.
    EXPECT_NE(ir.find("(tlet u3_b _ _ u4_a (var u8v4 u2_c))"), std::string::npos) << ir;

    // Builtin names such as min can't be bound, neither by a plain let nor inside a tuple let. A
    // plain let doesn't accept a blank, while a tuple let does. The tuple's size must match
    // exactly: two names against four lanes is an error at the opening bracket.
    const std::pair<std::string, std::string> cases[] = {
        {"let min = 1", At(USE_PRIMITIVE_AS_VAR, {"min"}, 1, 5)},
        {"let [a, sin] = [1, 2]", At(USE_PRIMITIVE_AS_VAR, {"sin"}, 1, 9)},
        {"let x = 1\nlet x = 2", Msg(DUPLICATE_VARIABLE_DEFINITION, {"x"})},
        {"let [a, a] = [1, 2]", Msg(DUPLICATE_VARIABLE_DEFINITION, {"a"})},
        {"let _ = 1", At(TOKEN_TYPE_DIFFER, {"L_SBRACKET", "BLANK_ID"}, 1, 5)},
        {"let [a, 3] = [1, 2]", At(EITHER_TOKEN_TYPE_DIFFER, {"IDENTIFIER", "BLANK_ID", "INTEGER"}, 1, 9)},
        {"let [a, b] = 1.0", At(NO_TUPLE_IN_TUPLE_LET, {}, 1, 17)},
        {"let [a, b] = [1, 2, 3, 4]", At(TUPLE_LET_SIZE_DIFFER, {"2", "4"}, 1, 6)},
        {"def result_u8 |x, y| { def t |i| { i } }", At(TOKEN_TYPE_DIFFER, {"BY", "BAR"}, 1, 30)},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Outcome(text), expected) << text;
    // An inner block may hide a name of the body around it.
    EXPECT_EQ(Outcome("def result_u8 |x, y| { let x2 = 1\n let s = rsum(0..<2) |x2| { x2 }\n"
                      " u8[1, 2, 3, u8(s)] }"),
              "ok");
}

TEST(KflBodies, LocalTensors)
{
    auto p = Compile("def result_u8 |x, y| {\n @bounds(4, 4)\n def k |i, j| { i * 4 + j }\n"
                     " u8[1, 2, 3, u8(k(1, 2))]\n}\n");
    const std::string ir = IRText(p->resultTensor->Body());
    // The definition becomes an initialiser with its literal bounds, and its coordinates continue
    // the numbering after x and y.
    EXPECT_NE(ir.find("(tinit 4 4 (block object u2_i:i32 u3_j:i32"), std::string::npos) << ir;
    // Calls use the generated name r0, not the script's k.
    EXPECT_NE(ir.find("(tcall i32 {r0 local 2 i32} mode=0 [(imm i32 1) (imm i32 2)])"), std::string::npos)
        << ir;

    const std::string head = "def result_u8 |x, y| {\n";
    // A local bound must be a positive integer literal: a let holding 4 and the sum 2 + 2 are both
    // refused. The total size is limited too, as 200 by 200 gives 40 000 elements and fails with
    // the same message. These errors point at the @ of the bounds and not at the definition.
    const std::pair<std::string, std::string> cases[] = {
        {head + " let n = 4\n @bounds(n)\n def k |i| { i }\n 1 }", At(LOCAL_TS_BOUNDS_MUST_BE_IMM, {}, 3, 2)},
        {head + " @bounds(2 + 2)\n def k |i| { i }\n 1 }", At(LOCAL_TS_BOUNDS_MUST_BE_IMM, {}, 2, 2)},
        {head + " @bounds(0)\n def k |i| { i }\n 1 }", At(LOCAL_TS_BOUNDS_MUST_BE_IMM, {}, 2, 2)},
        {head + " @bounds(-1)\n def k |i| { i }\n 1 }", At(LOCAL_TS_BOUNDS_MUST_BE_IMM, {}, 2, 2)},
        {head + " @bounds(2.5)\n def k |i| { i }\n 1 }", At(LOCAL_TS_BOUNDS_MUST_BE_IMM, {}, 2, 2)},
        {head + " @bounds(200, 200)\n def k |i, j| { i }\n 1 }", At(LOCAL_TS_BOUNDS_MUST_BE_IMM, {}, 2, 2)},
        // 16 384 elements of a four-lane float are 256 KiB per pixel.
        {head + " @bounds(128, 128)\n def k |i, j| { [1.0, 2.0, 3.0, 4.0] }\n 1 }",
         At(LOCAL_TS_BOUNDS_MUST_BE_IMM, {}, 2, 2)},
        {head + " @bounds(8)\n def k |i, j| { i }\n 1 }", At(BOUNDS_AND_TS_ARGNUM_DIFFER, {"1", "2"}, 3, 6)},
        {head + " @bounds(3) @bounds(3) def k |i| { i }\n 1 }",
         At(TOKEN_TYPE_DIFFER, {"DEF", "ATMARK"}, 2, 13)},
        {head + " @bounds(4)\n let a = 1\n 1 }", At(TOKEN_TYPE_DIFFER, {"DEF", "LET"}, 3, 2)},
        {head + " @bound(4)\n def k |i| { i }\n 1 }", At(EXPECT_BOUND, {"bound"}, 2, 3)},
        {head + " @bounds(4)\n def k |i| { i }\n @bounds(4)\n def k |i| { i }\n 1 }",
         Msg(DUPLICATE_LOCAL_TENSOR_DEFINITION, {"k"})},
        {"let a = rsum(0..<2) |i| { @bounds(2) def k |j| { j }\n 1 }",
         At(MISSING_BOUNDS_FOR_LOCAL_TS, {"k"}, 1, 42)},
        {"@bounds(4)\ndef c by [1]\n@bounds(4)\ndef t |i| { i }", At(DUPLICATE_BOUNDS, {}, 4, 1)},
        {"@bounds(input_u8.extent(0), input_u8.extent(1))\n" + std::string(kResult),
         At(BOUNDS_FOR_RESULT_TS, {}, 2, 22)},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Outcome(text), expected) << text;
    // A named bound at program level: a variable is recorded by name, a computed one through a let.
    auto q = Compile("@param_i32 n(SLIDER)\n@bounds(n, n + 1)\ndef t |i, j| { i }\n");
    ASSERT_EQ(q->bounds.at("t").size(), 2u);
    EXPECT_EQ(q->bounds.at("t")[0].name, "u0_n");
    // The second bound is not a plain name, so it is computed into the generated variable t0 and
    // the tensor refers to that.
    EXPECT_EQ(q->bounds.at("t")[1].name, "t0");
    // The script has no let of its own; the one block exists only to hold t0.
    ASSERT_EQ(q->blocks.size(), 1u);
    EXPECT_EQ(IRText(q->blocks[0]->body),
              "(body [(let t0 visible (binop i32 + (var i32 u0_n ext) (imm i32 1)))])");
}

TEST(KflBodies, DeepNestingIsAParseError)
{
    std::string text = "def result_u8 |x, y| {\n";
    // None of the 20 000 definitions is closed. The parser has to stop at its own depth limit,
    // before nesting uses up the stack and before it can complain about the end of the text.
    for (int k = 0; k < 20000; ++k)
        text += "@bounds(1) def k |i| {\n";
    const std::string outcome = Outcome(text);
    EXPECT_NE(outcome.find("nested too deeply"), std::string::npos) << outcome;
}

TEST(KflBlocks, GlobalsPromotionAndPrintedValues)
{
    auto p = Compile("@param_i32 x(SLIDER)\nlet a = 1\nlet b = a * 2\nlet x = 5.0\n@print_expr(b)\n"
                     "@bounds(b)\ndef t |i| { b + x }\n");
    ASSERT_EQ(p->blocks.size(), 1u);
    // The let x gets a name of its own, u3_x, beside the parameter's u0_x. The printed expression
    // is bound to t0 as the last entry of the block.
    EXPECT_EQ(
        IRText(p->blocks[0]->body),
        "(body [(let u1_a visible (imm i32 1)) (let u2_b visible (binop i32 * (var i32 u1_a) (imm i32 2)))"
        " (let u3_x visible (imm f32 5)) (let t0 visible (var i32 u2_b))])");
    // The print list holds the name and type of the generated variable and not the expression, so
    // the value is looked up as t0.
    ASSERT_EQ(p->blocks[0]->printList.size(), 1u);
    EXPECT_EQ(p->blocks[0]->printList[0].name, "t0");
    EXPECT_EQ(TypeText(p->blocks[0]->printList[0].type), "i32");
    // After the block, b is an external global and x is the parameter again.
    EXPECT_EQ(IRText(p->tensors[0]->Body()),
              "(body i32 [(binop i32 + (var i32 u2_b ext) (var i32 u0_x ext))])");
    // The block and the tensor. The bound b is already a named variable and needs no extra block.
    EXPECT_EQ(p->unitOrder.size(), 2u);

    // Inside a body the only attribute accepted is bounds, so print_expr gets the message about an
    // expected bound there.
    const std::pair<std::string, std::string> cases[] = {
        {"let a = 1\n@print_expr([1, 2])", At(PRINT_EXPR_NONE_NUMERIC, {}, 2, 20)},
        {"let a = 1\n@foo(1)", At(UNKNOWN_TOPLEVEL_ATTR, {"foo"}, 2, 2)},
        {"def result_u8 |x, y| { let a = 1\n @print_expr(a)\n 1 }", At(EXPECT_BOUND, {"print_expr"}, 2, 3)},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Outcome(text), expected) << text;
}

TEST(KflBlocks, BuilderStateChecks)
{
    kfl_test::TBuilder b;
    b.builder.EnterTopLevelBlock();
    try {
        // A second enter without a leave must throw. FAIL ends the test if it doesn't, so the
        // later checks never run on a builder in the wrong state.
        b.builder.EnterTopLevelBlock();
        FAIL();
    } catch (const ParseError& e) {
        EXPECT_EQ(std::string(e.what()), Msg(ENTER_TOPLEVEL_BLOCK_INSIDE_SOME_BLOCK, {}));
    }
    try {
        // The top-level block is still open here, which is what makes the tensor definition
        // illegal.
        b.builder.EnterTensorDef(Token::Owning(TT_IDENTIFIER, 0, "result_u8"), {});
        FAIL();
    } catch (const ParseError& e) {
        EXPECT_EQ(std::string(e.what()), Msg(TOP_LEVEL_TS_DEF_INSIDE_SOME_ENTITY, {}));
    }
    // Closing a block that received no statement adds no unit to the program.
    b.builder.LeaveTopLevelBlock({});
    EXPECT_TRUE(b.builder.program->unitOrder.empty());
    EXPECT_EQ(ErrorOfCall([&] { b.builder.HandlePrintExpr(MakeImmI32(1)); }),
              Msg(PRINT_EXPR_OUTSIDE_OF_TOP, {}) + "@7:3");
    // The token's offset counts from 0 and the column from 1, so offset 4 is reported as 1:5.
    EXPECT_EQ(ErrorOfCall([&] { b.builder.ReferVariable(Token::Owning(TT_IDENTIFIER, 4, "zz")); }),
              Msg(UNKNOWN_VAR_REF, {"zz"}) + "@1:5");
    // The parser gets a fresh builder, so the state left by the calls above can't influence its
    // error.
    kfl_test::TBuilder other;
    Parser parser(other.builder, "1");
    parser.Start();
    EXPECT_EQ(ErrorOfCall([&] { parser.ParseTopLevelBlock(); }), Msg(EXPECT_TOPLEVEL_STMT, {}) + "@1:1");
    // Leaving without entering is a mistake of the caller and not of a script, hence InternalError
    // and not a positioned error.
    EXPECT_THROW(b.builder.LeaveTopLevelBlock({}), InternalError);
}

TEST(KflFunctions, DefinitionsAndExpansion)
{
    auto p = Compile("fn sq |x: f32| { x * x }\nfn one | | { 1 }\nfn clamp |x: f32| { x }\n"
                     "let a = sq(2.0)\nlet b = one()\nlet c = clamp(1.0, 0.0, 2.0)\n");
    const auto& registry = p->inlineFuncs;
    // The twelve predefined functions come first, so the three from the script take positions 12
    // to 14.
    ASSERT_EQ(registry.Size(), 15u);
    EXPECT_EQ(registry.At(12).name, "sq");
    EXPECT_EQ(registry.At(12).index, 12u);
    EXPECT_EQ(TypeText(registry.At(12).result.type), "f32");
    // The call to clamp goes to the builtin even though the script defines a clamp of its own; sq
    // and one are reached by their registry positions.
    EXPECT_EQ(IRText(p->blocks[0]->body),
              "(body [(let u0_a visible (call f32 inline<12> [(imm f32 2)])) (let u1_b visible (call i32 "
              "inline<13> []))"
              " (let u2_c visible (call f32 clamp [(imm f32 1) (imm f32 0) (imm f32 2)]))])");
    // Every expansion binds the parameters first and has a copy of its own.
    std::vector<Expr> args;
    args.push_back(MakeImmF32(2.0f));
    ExprT<BodyElem> first = registry.At(12).body(std::move(args));
    EXPECT_EQ(IRText(first.get()), "(body f32 [(let x (imm f32 2)) (binop f32 * (var f32 x) (var f32 x))])");
    std::vector<Expr> again;
    again.push_back(MakeImmF32(3.0f));
    ExprT<BodyElem> second = registry.At(12).body(std::move(again));
    // The two expansions must not share nodes, or a rewrite of one call's body would change the
    // other's.
    EXPECT_NE(first->node, second->node);
    EXPECT_EQ(IRText(second.get()), "(body f32 [(let x (imm f32 3)) (binop f32 * (var f32 x) (var f32 x))])");

    const std::pair<std::string, std::string> types[] = {
        {"u8v4", "ok"},   {"i16", "ok"},  {"f32v3", "ok"}, {"f32abc", "ok"}, {"u8v5", "bad"}, {"u8v", "bad"},
        {"u8v44", "bad"}, {"u64", "bad"}, {"x32", "bad"},  {"b8", "bad"},    {"f16", "bad"},  {"f8", "bad"},
    };
    for (const auto& [name, expected] : types) {
        const std::string outcome = Outcome("fn f |a: " + name + "| { 1 }");
        // An unknown type is reported at the type's own token, column 10, right after "fn f |a: ".
        EXPECT_EQ(outcome, expected == "ok" ? "ok" : At(UNKNOWN_TYPE_ID, {name}, 1, 10)) << name;
    }
    EXPECT_EQ(Outcome("fn g |a: f32, a: f32| { a }"), Msg(DUPLICATE_VARIABLE_DEFINITION, {"a"}));
    // A function is not yet registered while its body is parsed, so a call to itself is an unknown
    // function and recursion can't be written.
    EXPECT_EQ(Outcome("fn g |a: f32| { g(a) }"), At(UNKNOWN_FUNCTION, {"g"}, 1, 17));
}

// Checks which types a block's parameters get from the call they belong to: the receiver, the
// tensor, the method name and the argument types. Successful rows list the types in parameter
// order.
TEST(KflBlockParams, TypesByCallee)
{
    kfl_test::TBuilder b;
    // Offset 4 puts these tokens at 1:5. Errors about the method name show that position; those
    // about counts or tensors show 7:3.
    auto tok = [](const std::string& text, int32_t type = TT_IDENTIFIER) {
        return Token::Owning(type, 4, text);
    };
    b.builder.scopes.emplace_back();
    b.builder.DeclareLocalTensor("f", {"r9", 1, 1, kfl_test::T("f32")});
    // An element that is a tuple, used to reach the refusals for reducing or transforming such
    // tensors.
    b.builder.DeclareLocalTensor("v", {"r8", 1, 1, kfl_test::T("<f32,f32>")});
    auto types = [&](const std::string& recv, const std::string& tensor, const std::string& callee,
                     std::vector<std::string> argTypes, std::vector<std::string> params) {
        std::vector<Token> tokens;
        // A blank needs its own token type, since the builder gets tokens here without a lexer.
        for (const std::string& p : params)
            tokens.push_back(p == "_" ? tok("_", TT_BLANK_ID) : tok(p));
        try {
            std::string out;
            for (const BlockParamToken& p : b.builder.BlockParamTypes(tok(recv), tok(tensor), tok(callee),
                                                                      kfl_test::Args(argTypes), tokens))
                out += (out.empty() ? "" : " ") + TypeText(p.type);
            return out;
        } catch (const ParseError& e) {
            return std::string(e.what()) + "@" + std::to_string(e.line) + ":" + std::to_string(e.column);
        }
    };
    struct TCase
    {
        const char *recv, *tensor, *callee;
        std::vector<std::string> args, params;
        std::string expected;
    };
    // In a plain reduce the last parameter is the accumulator and takes the type of the first
    // argument, so a pair of i32 gives i32v2, while the others are i32 coordinates. Four
    // parameters therefore mean three dimensions, which is refused. On a tensor, the index is i32
    // and the element has the tensor's type. Count errors give the expected number first and the
    // received one second.
    const TCase cases[] = {
        {"reduce", "f", "find_first_index", {"i32"}, {"_", "val"}, "i32 f32"},
        {"reduce", "f", "accumulate", {"i32", "f32"}, {"i", "v", "acc"}, "i32 f32 f32"},
        {"", "", "reduce", {"<i32,i32>", "void", "void"}, {"x", "y", "acc"}, "i32 i32 i32v2"},
        {"", "f", "sum", {}, {"i", "e"}, "i32 f32"},
        {"", "", "rsum", {"void"}, {"a", "b"}, "i32 i32"},
        {"trans", "f", "accumulate", {"i32"}, {"a", "b"}, "f32 f32"},
        {"", "", "reduce", {"i32"}, {"x", "y", "z", "acc"}, Msg(UNSUPPORTED_DIM_REDUCE, {"3"}) + "@1:5"},
        {"reduce",
         "f",
         "accumulate",
         {"i32", "f32", "f32"},
         {"a", "b"},
         Msg(ARG_NUM_DIFFER, {"2", "3"}) + "@7:3"},
        {"reduce", "f", "find_first_index", {"i32"}, {}, Msg(ARG_NUM_DIFFER, {"1", "0"}) + "@7:3"},
        {"reduce", "f", "accumulate", {"i32", "f32"}, {"acc"}, Msg(ARG_NUM_DIFFER, {"2", "1"}) + "@7:3"},
        {"trans", "f", "accumulate", {"i32"}, {"a"}, Msg(ARG_NUM_DIFFER, {"2", "1"}) + "@7:3"},
        {"", "f", "for_each", {}, {}, Msg(ARG_NUM_DIFFER, {"1", "0"}) + "@7:3"},
        {"reduce", "g", "find_first_index", {"i32"}, {"a"}, Msg(LOCAL_TS_NOT_FOUND, {"g"}) + "@7:3"},
        {"reduce", "v", "find_first_index", {"i32"}, {"a"}, Msg(TUPLE_REDUCE_NYI, {}) + "@7:3"},
        {"trans", "v", "accumulate", {"i32"}, {"a", "b"}, Msg(TUPLE_TRNSFORM_NYI, {}) + "@7:3"},
        {"", "g", "sum", {}, {"a"}, Msg(TENSOR_NOT_FOUND, {"g"}) + "@7:3"},
        {"", "", "clamp", {}, {"a"}, Msg(UNKNOWN_METHOD, {"clamp"}) + "@1:5"},
        {"reduce", "f", "sum", {}, {"a"}, Msg(UNKNOWN_REDUCE, {"sum"}) + "@1:5"},
        {"trans", "f", "sort", {}, {"a"}, Msg(UNKNOWN_TRANS, {"sort"}) + "@1:5"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(types(c.recv, c.tensor, c.callee, c.args, c.params), c.expected) << c.callee;
}

TEST(KflBlockParams, CallsWithBlocks)
{
    auto p = Compile("let s = reduce(init=0, 0..<4) |i, acc| { acc + i }\n"
                     "let t = rsum(0..<2, 0..<3) |a, _| { a }\n");
    // The block's parameters take u0 and u1 before s gets u2, because a let is named after its
    // value has been parsed. The blank parameter becomes t0, since the block still needs a name
    // for that coordinate.
    EXPECT_EQ(
        IRText(p->blocks[0]->body),
        "(body [(let u2_s visible (reduce i32 (imm i32 0) [(range range (imm i32 0) (imm i32 4))]"
        " (block object u0_i:i32 u1_acc:i32 (body i32 [(binop i32 + (var i32 u1_acc) (var i32 u0_i))]))))"
        " (let u4_t visible (rsum i32 [(range range (imm i32 0) (imm i32 2)) (range range (imm i32 0) (imm "
        "i32 3))]"
        " (block object u3_a:i32 t0:i32 (body i32 [(var i32 u3_a)]))))])");
    // A bar after a call starts block parameters, so the 3 after it is an unexpected token and not
    // an operand. A reduce whose block has only the accumulator is accepted even when a range is
    // given.
    const std::pair<std::string, std::string> cases[] = {
        {"let s = reduce() |i, acc| { acc }", At(ARG_NUM_DIFFER, {"1", "0"}, 1, 18)},
        {"let s = reduce(init=0, 0..<4) |acc| { acc }", "ok"},
        {"let s = clamp(1, 0, 2) |a| { a }", At(UNKNOWN_METHOD, {"clamp"}, 1, 9)},
        {"let s = clamp(x=1, 0, 2)", At(ILLEGAL_NAMED_ARG_CALL, {"clamp"}, 1, 25)},
        {"let s = rsum(0..<2) | 3",
         At(EITHER_TOKEN_TYPE_DIFFER, {"IDENTIFIER", "BLANK_ID", "INTEGER"}, 1, 23)},
        {"let s = rsum(0..<2) |a, a| { a }", Msg(DUPLICATE_VARIABLE_DEFINITION, {"a"})},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Outcome(text), expected) << text;
}
