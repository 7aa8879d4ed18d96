// The finish step of a compile: kernel arguments, last readers, tensor lookup and whole scripts.
#include "kfl/back/finish.h"

#include "kfl/ir/errors.h"
#include "tests/kfl/ir/ir_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace kfl_internal;

// The caller owns the returned program. The units, tensors and bodies that a test reaches through
// it have to be used before the pointer goes out of scope.
std::unique_ptr<kfl::KFLBinary> Compile(const std::string& text)
{
    return kfl::CompileScript(text, {}, nullptr);
}

// Tensors are listed before scalars, and a space follows each entry, so a non-empty expected
// string ends in a space. A scalar prints as its numeric kind and its name: in the cases below i32
// values show kind 0 and f32 values kind 2.
std::string Args(const TLRoot& unit)
{
    std::string out;
    for (const GlobalTensorLike* t : unit.tensorArgs)
        out += "T:" + t->TensorInfo().name + " ";
    for (const ScalarArg& a : unit.scalarArgs)
        out += std::to_string(a.kind) + ":" + a.name + " ";
    return out;
}

std::string BodyText(const TLRoot& unit)
{
    return kfl_test::IRText(unit.Body());
}

// Binary mode keeps the bytes as they are on disk, so offsets into the text are the same on every
// platform. A file that can't be opened yields an empty string, not an error.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The order of first use decides the list. In the parameter case g is read before n, so u1_g leads
// although n is declared first. The read of input_u8 then adds its two extents, n comes last, and
// the second read of g adds nothing.
TEST(KflKernelArgs, TensorsCarryTheirExtentsAndScalarsComeOnce)
{
    struct TCase
    {
        const char* what;
        std::string script;
        std::string args;
    };
    const std::vector<TCase> cases = {
        {"an input read twice",
         "def result_u8 |x, y| {\n let p = input_u8(x, y)\n let q = input_u8(x + 1, y)\n u8[p.x, q.y, p.z, "
         "q.w] }\n",
         "T:input_u8 0:extent.input_u8.0 0:extent.input_u8.1 "},
        {"an extent variable of a tensor read too",
         "def result_u8 |x, y| {\n let w = input_u8.extent(0)\n input_u8(w - 1 - x, y) }\n",
         "T:input_u8 0:extent.input_u8.0 0:extent.input_u8.1 "},
        {"a two-lane float parameter",
         "@param_f32v2 off(POINTER, label=\"o\")\ndef result_u8 |x, y| {\n u8[u8(off.x), u8(off.y), 0, 255] "
         "}\n",
         "2:u0_off.0 2:u0_off.1 "},
        {"parameters in the order first read",
         "@param_i32 n(SLIDER)\n@param_f32 g(SLIDER)\ndef result_u8 |x, y| {\n let a = u8(g * 2.0)\n"
         " let c = input_u8(x, y)\n u8[a, u8(n), c.z, u8(g)] }\n",
         "T:input_u8 2:u1_g 0:extent.input_u8.0 0:extent.input_u8.1 0:u0_n "},
        {"nothing read", "def result_u8 |x, y| { u8[1, 2, 3, 4] }\n", ""},
    };
    for (const TCase& c : cases) {
        auto p = Compile(c.script);
        // Fatal on a mismatch, because the next line dereferences the first unit.
        ASSERT_EQ(p->unitOrder.size(), 1u) << c.what;
        TLRoot& unit = *p->unitOrder[0].first;
        EXPECT_EQ(Args(unit), c.args) << c.what;
        // The compile has already filled both lists, as the check above shows. A further call must
        // rebuild them to the same contents and not append a second copy.
        unit.PrepareKernelArgs();
        EXPECT_EQ(Args(unit), c.args) << c.what << " (prepared twice)";
    }
}

// The unit is a two-dimensional tensor called m, so the extent of m is dropped from the arguments
// while the extent of w, another tensor, stays.
TEST(KflKernelArgs, ATensorUnitNeverReceivesItsOwnExtents)
{
    TLTensor unit("m", 2);
    Variable own(TypeI32(), ExtentName("m", 1), 1);
    Variable other(TypeI32(), ExtentName("w", 0), 1);
    Variable param(TypeF32(), "u0_g", 1);
    // A separate object with the same name as the one above. One u0_g in the expected text shows
    // that scalars are merged by name, not by address.
    Variable again(TypeF32(), "u0_g", 1);
    // The references point at the local variables above, which therefore have to stay alive until
    // the arguments are prepared and printed.
    unit.freeRefs = {{&own, FreeRef::Variable},
                     {&other, FreeRef::Variable},
                     {&param, FreeRef::Variable},
                     {&again, FreeRef::Variable}};
    unit.PrepareKernelArgs();
    EXPECT_EQ(Args(unit), "0:extent.w.0 2:u0_g ");
}

// A last reader is a position in the unit order: a, b and c are units 0 to 2 and the result is
// unit 3. The input is read by units 0 and 3, so its last reader is 3. Nothing reads c, which
// gives -1, and the result tensor gets 4, one past the last unit.
TEST(KflFinish, LastReadersFollowTheUnitsThatReadEachTensor)
{
    auto p = Compile("@bounds(4, 4)\ndef a |x, y| { input_u8(x, y) }\n"
                     "@bounds(4, 4)\ndef b |x, y| { x + y }\n"
                     "@bounds(4, 4)\ndef c |x, y| { 1 }\n"
                     "def result_u8 |x, y| {\n let p = input_u8(x, y)\n let q = a(x, y)\n u8[p.x, q.y, "
                     "u8(b(x, y)), 255] }\n");
    ASSERT_EQ(p->unitOrder.size(), 4u);
    EXPECT_EQ(p->inputsByName.at("input_u8")->LastReader(), 3);
    EXPECT_EQ(kfl::FindTLTensor(*p, "a")->LastReader(), 3);
    EXPECT_EQ(kfl::FindTLTensor(*p, "b")->LastReader(), 3);
    EXPECT_EQ(kfl::FindTLTensor(*p, "c")->LastReader(), -1);
    EXPECT_EQ(p->resultTensor->LastReader(), 4);
    EXPECT_EQ(Args(*p->unitOrder[0].first), "T:input_u8 0:extent.input_u8.0 0:extent.input_u8.1 ");
    EXPECT_EQ(Args(*p->unitOrder[3].first), "T:input_u8 T:a T:b 0:extent.input_u8.0 0:extent.input_u8.1 "
                                            "0:extent.a.0 0:extent.a.1 0:extent.b.0 0:extent.b.1 ");

    // Here the input is read by unit 0 and unit 2 but not by unit 1, so the later reader wins and
    // the gap does not matter.
    auto q = Compile("@bounds(4, 4)\ndef a |x, y| { input_u8(x, y) }\n@bounds(4, 4)\ndef b |x, y| { 1 }\n"
                     "def result_u8 |x, y| { input_u8(x, y) }\n");
    EXPECT_EQ(q->inputsByName.at("input_u8")->LastReader(), 2);
}

TEST(KflFinish, TensorsAreFoundByExactNameAndTheEarlierWins)
{
    kfl::KFLBinary p;
    TLTensor* first = p.AddTensor("blur", 2);
    p.AddTensor("blur", 1);
    p.AddTensor("blurred", 1);
    EXPECT_EQ(kfl::FindTLTensor(p, "blur"), first);
    // Both this name and the next are proper prefixes of a stored name, which a comparison by
    // prefix or by length of the query would accept.
    EXPECT_EQ(kfl::FindTLTensor(p, "blu"), nullptr);
    EXPECT_EQ(kfl::FindTLTensor(p, "blurr"), nullptr);
    // The tensor exists, but as a computed one, so the search among constant tensors has to miss
    // it.
    EXPECT_EQ(kfl::FindConstTensor(p, "blur"), nullptr);
    // A name nobody answers to is a compiler fault, named.
    TLBlock unit;
    unit.body = Expr(new LoadExpr(TypeF32(), "b_ghost.0", {"ghost", 0, 1, TypeF32()}, MakeImmI32(0)));
    try {
        kfl::CollectUnitFreeRefs(unit, kfl::MakeResolver(p));
        ADD_FAILURE() << "an unknown tensor was accepted";
    } catch (const InternalError& e) {
        EXPECT_NE(std::string(e.what()).find("ghost"), std::string::npos) << e.what();
    }
}

TEST(KflCompile, ProgramsWithoutAResultAreRefusedBeforeThePasses)
{
    // The full message is compared, so an error from another stage would fail the test even if it
    // had the same type.
    const std::string expected = ResFormat(kfl_resource::TENSOR_NOT_FOUND, "result_u8");
    for (const char* text : {"", "\n\n", "let a = 1\n", "@bounds(2)\ndef w |i| { i }\n"}) {
        try {
            Compile(text);
            ADD_FAILURE() << "compiled: " << text;
        } catch (const UserError& e) {
            EXPECT_EQ(e.what(), expected) << text;
        }
    }
}

// Both functions call their parameter x. Expansion gives f the prefix i0_ and g the prefix i1_, so
// the inner binding reads i1_x = i0_x and not x = x. The statements of g come before t0, which
// needs its result t1.
TEST(KflCompile, NestedFunctionsBindTheInnerParameterToTheOuter)
{
    auto p = Compile("fn g |x: f32| { x * 2.0 }\nfn f |x: f32| { g(x) + x }\n"
                     "def result_u8 |x, y| {\n let v = f(f32(x))\n u8[u8(v), 0, 0, 255] }\n");
    const std::string body = BodyText(*p->unitOrder[0].first);
    // The comparison stops before the result tuple. If there were no tuple, find would return
    // npos, substr would keep the whole body and the comparison would fail.
    EXPECT_EQ(
        body.substr(0, body.find("(tuple")),
        "(body u8v4 [(let i0_x (call f32 cast [(var i32 u0_x)])) (let i1_x (var f32 i0_x)) (let t1 (binop "
        "f32 "
        "* (var f32 i1_x) (imm f32 2))) (let t0 (binop f32 + (var f32 t1) (var f32 i0_x))) (let u2_v visible "
        "(var f32 t0)) ");
}

TEST(KflCompile, CorpusScriptsFinishRepeatablyAndFreeEverything)
{
    std::vector<std::filesystem::path> corpus;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KV_TEST_DATA) + "/kfl"))
        if (entry.path().extension() == ".kfl") corpus.push_back(entry.path());
    // Directory iteration has no specified order, so sorting makes runs comparable.
    std::sort(corpus.begin(), corpus.end());
    // The scripts whose constructs all reach kernel form without loops.
    const std::vector<std::string> straight = {"const_literal", "invert_u16",    "invert_u8", "levels",
                                               "print_block",   "user_function", "xyza"};
    // Both counters are read before the first compile. The programs live in inner blocks, so they
    // are destroyed before the counters are compared at the end.
    const int32_t elems = g_irelem_alloc_count.load();
    const int32_t nodes = kfl_forest::g_node_alloc_count.load();
    size_t finished = 0;
    for (const auto& path : corpus) {
        const std::string name = path.stem().string();
        if (std::find(straight.begin(), straight.end(), name) == straight.end()) continue;
        ++finished;
        const std::string text = ReadFile(path);
        std::string first;
        {
            auto p = Compile(text);
            for (const auto& [unit, kind] : p->unitOrder) {
                const std::string body = BodyText(*unit);
                // A tensor call left in a finished body would mean that a read was never lowered
                // to a buffer load.
                EXPECT_EQ(body.find("(tcall"), std::string::npos) << name;
                first += body;
            }
            EXPECT_GE(p->resultTensor->LastReader(), int32_t(p->unitOrder.size())) << name;
        }
        std::string second;
        {
            auto again = Compile(text);
            for (const auto& [unit, kind] : again->unitOrder)
                second += BodyText(*unit);
        }
        // Equal text from two compiles in one process means that generated names do not carry on
        // from the previous compile.
        EXPECT_EQ(second, first) << name;
    }
    // Guards against a listed script that is absent from the directory, which the loop would
    // otherwise pass over silently.
    EXPECT_EQ(finished, straight.size());
    EXPECT_EQ(g_irelem_alloc_count.load(), elems);
    EXPECT_EQ(kfl_forest::g_node_alloc_count.load(), nodes);
}

TEST(KflCompile, EveryPrefixOfTheCorpusCompilesOrFailsWithACompilerError)
{
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KV_TEST_DATA) + "/kfl")) {
        if (entry.path().extension() != ".kfl") continue;
        const std::string text = ReadFile(entry.path());
        // The bound is inclusive, so the complete file is compiled too. The cut is made at bytes,
        // so it can fall inside a token.
        for (size_t n = 0; n <= text.size(); ++n) {
            try {
                // Success and a compiler error are both accepted outcomes. Another standard
                // exception is reported with the file and the prefix length, and the loop goes on
                // to the next prefix.
                Compile(text.substr(0, n));
            } catch (const Error&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << entry.path().filename() << " at " << n << ": " << e.what();
            }
        }
    }
}

} // namespace
