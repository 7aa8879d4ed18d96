/*
 * Drives the tree builder directly, without parsing a script, to check how names are declared and
 * how a call by name is resolved. A call looks through the scopes from the inside out, then the
 * program's tensors and inputs, then builtins, and turns into a tensor call, a sampler call or an
 * error. Expected errors carry a position: 1:11 is the name's token, and 7:3 is the place used for
 * complaints about the arguments. Tests put tensors and samplers into the scopes by hand before
 * they call.
 */
#include "kfl/front/tree_builder.h"
#include "tests/kfl/front/front_support.h"
#include "tests/kfl/ir/ir_print.h"

#include <gtest/gtest.h>

using namespace kfl_internal;
using namespace kfl_resource;
using kfl_parser::InternalName;
using kfl_parser::TreeBuilder;
using kfl_test::Arg;
using kfl_test::Args;
using kfl_test::IRText;
using kfl_test::Msg;
using kfl_test::T;
using kfl_test::TBuilder;

namespace {

// Gives the message of an error that has no position. The ParseError handler comes first, so an
// error that does carry one yields "positioned" and can't pass for the plain message a test
// expects.
std::string UserErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const kfl_parser::ParseError&) {
        return "positioned";
    } catch (const UserError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(KflScopes, DeclaredVariablesAndTheirLanes)
{
    TBuilder b;
    const std::string name = InternalName("center");
    EXPECT_EQ(name, "u0_center");
    // A blank keeps its spelling and uses no number, which is why radius gets u1 and not u2.
    EXPECT_EQ(InternalName("_"), "_");
    EXPECT_EQ(InternalName("radius"), "u1_radius");
    b.builder.DeclareGlobal("center", MakeVariable(T("<f32,f32>"), name));
    // Lanes are stored under the internal name u0_center, not under the script's name. A tuple of
    // two floats gives the lanes .0 and .1.
    const auto& lanes = b.builder.GlobalScope().laneVariables.at("u0_center");
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(IRText(lanes[0]), "(var f32 u0_center.0)");
    EXPECT_EQ(IRText(lanes[1]), "(var f32 u0_center.1)");
    // External lanes stay external.
    Variable external(T("u8v4"), "fore", 1);
    EXPECT_EQ(IRText(MakeLaneVariables(external)[3]), "(var u8 fore.3 ext)");

    // A new compile starts the names again.
    ResetUniqueName();
    EXPECT_EQ(InternalName("center"), "u0_center");
}

TEST(KflScopes, DuplicatesAreRefusedAndLeaveTheScopeAlone)
{
    TBuilder b;
    Expr& kept = b.builder.DeclareGlobal("radius", Arg("f32", "u0_radius"));
    // The address is kept to show that a refused declaration leaves the very same node in place,
    // not just an equal one.
    const IRElem* first = kept.get();
    EXPECT_EQ(UserErrorOf([&] { b.builder.DeclareGlobal("radius", Arg("i32")); }),
              Msg(DUPLICATE_GLOBAL_VARIABLE_DEFINITION, {"radius"}));
    // Declaring through the scope itself gives a different message from DeclareGlobal for the same
    // clash.
    EXPECT_EQ(UserErrorOf([&] { b.builder.GlobalScope().Declare("radius", Arg("f32v2")); }),
              Msg(DUPLICATE_VARIABLE_DEFINITION, {"radius"}));
    EXPECT_EQ(b.builder.GlobalScope().variables.size(), 1u);
    EXPECT_EQ(b.builder.GlobalScope().variables.at("radius").get(), first);
    // The refused f32v2 would have had lanes; none may be left behind when the declaration fails.
    EXPECT_TRUE(b.builder.GlobalScope().laneVariables.empty());

    // A coordinate named like a parameter hides it in the definition's own scope.
    b.builder.EnterTensorScope({{false, "radius"}, {true, "t0"}});
    ASSERT_EQ(b.builder.scopes.size(), 2u);
    // The coordinate radius gets a numbered internal name, while t0, passed with true, keeps its
    // spelling.
    EXPECT_EQ(IRText(b.builder.CurrentScope().variables.at("radius")), "(var i32 u0_radius)");
    EXPECT_EQ(IRText(b.builder.CurrentScope().variables.at("t0")), "(var i32 t0)");
    EXPECT_EQ(UserErrorOf([&] {
                  b.builder.EnterTensorScope({{false, "x"}, {false, "x"}});
              }),
              Msg(DUPLICATE_VARIABLE_DEFINITION, {"x"}));
}

TEST(KflCallByName, InputsAreMadeOnFirstRead)
{
    TBuilder b;
    kfl::KFLBinary& p = *b.builder.program;
    EXPECT_EQ(IRText(b.CallName("input_u8", Args({"i32", "u32"}))),
              "(tcall u8v4 {input_u8 2 u8v4} mode=0 [(var i32 a) (var u32 a)])");
    b.CallName("input_u8", Args({"i32", "i32"}));
    // The second read finds the input that the first one made.
    EXPECT_EQ(p.inputs.size(), 1u);
    // The key is the offset first and the kind second, so inputs order by offset before kind.
    EXPECT_EQ(p.inputs.begin()->first, std::make_pair(0, int32_t(IO_U8)));

    // input_u8_1 is a name only once input_u8[1] has made it.
    EXPECT_EQ(b.ErrorOf("input_u8_1", Args({"i32", "i32"})), Msg(UNKNOWN_FUNCTION, {"input_u8_1"}) + "@1:11");
    p.GetInput("input_u8", -1);
    p.GetInput("input_u16", 2);
    EXPECT_EQ(IRText(b.CallName("input_u8_m1", Args({"i32", "i32"}))).substr(0, 35),
              "(tcall u8v4 {input_u8_m1 2 u8v4} mo");
    EXPECT_EQ(IRText(b.CallName("input_u16_2", Args({"i32", "i32"}))).substr(0, 37),
              "(tcall u16v4 {input_u16_2 2 u16v4} mo");
    // Offset 0 and offset -1 of the 8-bit kind, and offset 2 of the 16-bit kind. The failed
    // input_u8_1 call added nothing.
    EXPECT_EQ(p.inputs.size(), 3u);
}

TEST(KflCallByName, IndexChecks)
{
    TBuilder b;
    b.builder.program->tensors.push_back(std::make_unique<TLTensor>("hist", 1));
    // The script calls this tensor k but its own name is r0, and the messages below use r0.
    b.builder.CurrentScope().localTensors["k"] = TensorInfo{"r0", 1, 1, TypeF32()};
    const std::pair<const char*, std::vector<std::string>> ok[] = {{"hist", {"u8"}}, {"k", {"i32"}}};
    for (const auto& [name, args] : ok)
        EXPECT_EQ(b.ErrorOf(name, Args(args)), "no error") << name;
    struct TCase
    {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    };
    // The count is checked before the types: three indices with a tuple among them report 2
    // against 3, not the tuple. A type error names the position of the offending index, counted
    // from 0.
    const TCase bad[] = {
        {"input_u8", {"f32", "i32"}, Msg(FNAME_EXPECTS_ALL_USINT, {"Tensor input_u8", "0"})},
        {"input_u8", {"i32", "<i32>", "i32"}, Msg(FNAME_ARG_NUM_DIFFER, {"Tensor input_u8", "2", "3"})},
        {"hist", {"i32", "i32"}, Msg(FNAME_ARG_NUM_DIFFER, {"Tensor hist", "1", "2"})},
        {"k", {"f32"}, Msg(FNAME_EXPECTS_ALL_USINT, {"Tensor r0", "0"})},
        {"k", {}, Msg(FNAME_ARG_NUM_DIFFER, {"Tensor r0", "1", "0"})},
    };
    for (const TCase& c : bad)
        EXPECT_EQ(b.ErrorOf(c.name, Args(c.args)), c.error + "@7:3") << c.name;
    // A spread index counts its lanes.
    std::vector<Expr> spread;
    // One argument is passed, but its two lanes fill both dimensions of the input.
    spread.push_back(kfl_test::Spread("i32v2"));
    EXPECT_EQ(b.ErrorOf("input_u8", std::move(spread)), "no error");
}

TEST(KflCallByName, SamplerCalls)
{
    TBuilder b;
    const TensorInfo input{"input_u8", 0, 2, TypeU8V4()};
    // The second number selects how coordinates are given. With 2 the sampler takes floats and its
    // messages say "float sampler"; with 0 it takes integers, signed or unsigned.
    b.builder.CurrentScope().samplers["s"] = Expr(new SamplerElem(0, 2, input, {}));
    b.builder.CurrentScope().samplers["px"] = Expr(new SamplerElem(0, 0, input, {}));
    EXPECT_EQ(
        IRText(b.CallName("s", Args({"f32", "f32"}))),
        "(scall u8v4 (sampler object address=0 coord=2 {input_u8 2 u8v4} []) [(var f32 a) (var f32 a)])");
    EXPECT_EQ(b.ErrorOf("s", Args({"i32", "i32"})),
              Msg(FNAME_EXPECTS_ALL_FLOAT, {"float sampler", "0"}) + "@7:3");
    EXPECT_EQ(b.ErrorOf("s", Args({"f32"})), Msg(FNAME_ARG_NUM_DIFFER, {"float sampler", "2", "1"}) + "@7:3");
    EXPECT_EQ(b.ErrorOf("px", Args({"i32", "u32"})), "no error");
    // The first index is fine, so the message points at position 1.
    EXPECT_EQ(b.ErrorOf("px", Args({"i32", "f32"})), Msg(FNAME_EXPECTS_ALL_USINT, {"sampler", "1"}) + "@7:3");
}

TEST(KflCallByName, LookupOrder)
{
    TBuilder b;
    // A local tensor wins over a sampler of its scope, a program tensor and a builtin of the same name.
    b.builder.program->tensors.push_back(std::make_unique<TLTensor>("max", 2));
    b.builder.CurrentScope().samplers["max"] =
        Expr(new SamplerElem(0, 0, {"input_u8", 0, 2, TypeU8V4()}, {}));
    b.builder.CurrentScope().localTensors["max"] = TensorInfo{"r3", 1, 1, TypeF32()};
    // Comparing the kind is enough, since the sampler, the program tensor and the builtin would
    // each give another node or an error for one index.
    EXPECT_EQ(b.CallName("max", Args({"i32"}))->Kind(), ELEM_TENSOR_CALL);
    // An inner scope's sampler wins over an outer local tensor.
    b.builder.scopes.emplace_back();
    b.builder.CurrentScope().samplers["max"] =
        Expr(new SamplerElem(0, 0, {"input_u8", 0, 2, TypeU8V4()}, {}));
    EXPECT_EQ(b.CallName("max", Args({"i32", "i32"}))->Kind(), ELEM_SAMPLER_CALL);
    b.builder.scopes.pop_back();
    // With the scope emptied, the program's tensor is next in line and still hides the builtin
    // max. It has no definition, hence the u32 element type.
    b.builder.scopes.back().localTensors.clear();
    b.builder.scopes.back().samplers.clear();
    EXPECT_EQ(IRText(b.CallName("max", Args({"i32", "i32"}))),
              "(tcall u32 {max 2 u32} mode=0 [(var i32 a) (var i32 a)])");

    // Unknown names, and the result tensor, which is not in the tensor list, at the name's token.
    b.builder.program->resultTensor = std::make_unique<TLTensor>("result_u8", 2);
    // The result tensor can't be read by its own script: it lives in resultTensor, and the lookup
    // treats its name like the unknown foo.
    for (const char* name : {"foo", "result_u8"})
        EXPECT_EQ(b.ErrorOf(name, Args({"i32"})), Msg(UNKNOWN_FUNCTION, {name}) + "@1:11");
}
