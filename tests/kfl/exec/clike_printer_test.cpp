// The C-like text of lowered IR, by golden text of hand-built expressions and statements.
#include "kfl/exec/clike_printer.h"

#include "kfl/ir/errors.h"
#include "tests/kfl/front/front_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace {

using namespace kfl_internal;
using kfl_clike_generator::ExprToCLike;
using kfl_test::Arg;
using kfl_test::T;

template <class... E> std::vector<Expr> List(E&&... items)
{
    // The vector is filled by moves, since a braced list would copy its elements. The comma fold
    // runs left to right, so argument and lane order is kept.
    std::vector<Expr> out;
    (out.push_back(std::move(items)), ...);
    return out;
}

Expr CallOf(int32_t func, const std::string& type, std::vector<Expr> args)
{
    // The result type is stated by the caller and not worked out from the arguments, so a case
    // must name one that fits them.
    return Expr(new Call(T(type), func, std::move(args)));
}

Expr Tuple(std::vector<Expr> items)
{
    return Expr(new TupleElem(std::move(items)));
}

Expr F(float v)
{
    return MakeImmF32(v);
}

Expr U(uint32_t v)
{
    // The immediate takes an int32_t, so the value is passed as its bit pattern; the u32 type is
    // what makes 255 print as 0xff.
    return Expr(new ImmElem(TypeU32(), int32_t(v)));
}

Expr F4(const std::string& name)
{
    // A four-lane value is spelled as a tuple of separate scalars: v becomes v.0 to v.3, printed
    // as _v_0 to _v_3.
    return Tuple(List(Arg("f32", name + ".0"), Arg("f32", name + ".1"), Arg("f32", name + ".2"),
                      Arg("f32", name + ".3")));
}

std::string Printed(const Expr& e, bool statement = false)
{
    // Stream and printer are new for each call, so no text or state carries over from one case to
    // the next. The expression is only borrowed.
    std::ostringstream s;
    ExprToCLike printer(s);
    // The hook has to be in place before printing; the float remainder case below relies on it for
    // fmod(_a, _b), while the int case still prints a plain % operator.
    printer.override = kfl_clike_generator::FloatRemainderAsFmod;
    if (statement)
        printer.PrintStatement(e.get());
    else
        printer.PrintExpr(e.get());
    return s.str();
}

TEST(KflCLikePrinter, ExpressionsPrintAsTheKernelReadsThem)
{
    struct TCase
    {
        // Cases hold a factory instead of a finished expression: the vector is built from an
        // initializer list, which needs copyable elements, and the tree is then made inside the
        // try block.
        const char* what;
        std::function<Expr()> make;
        std::string text;
    };
    const TensorInfo px{"px", 0, 2, T("f32v4")};
    // Six decimals would turn 1e-7 into zero and lose the end of 0.100000009, so such floats print
    // nine significant digits, enough to restore a float exactly. INT32_MIN is written as a
    // subtraction because 2147483648 does not fit an int. A negative right operand gets
    // parentheses, or a minus before it would read as a decrement. Scalar bounds and edges are
    // repeated for each lane to match the vector operand.
    const std::vector<TCase> cases = {
        {"uint", [] { return U(255); }, "0xff"},
        {"int", [] { return MakeImmI32(-3); }, "-3"},
        {"most negative int", [] { return MakeImmI32(INT32_MIN); }, "(-2147483647-1)"},
        {"float", [] { return F(2); }, "2.000000f"},
        {"small float keeps its value", [] { return F(1e-7f); }, "1.00000001e-07f"},
        {"float needing nine digits", [] { return F(0.1f + 1e-8f); }, "0.100000009f"},
        {"infinity", [] { return F(INFINITY); }, "INFINITY"},
        {"dotted name", [] { return Arg("f32", "c.0"); }, "_c_0"},
        {"float remainder", [] { return MakeBinOp(OP_MOD, Arg("f32", "a"), Arg("f32", "b")); },
         "fmod(_a, _b)"},
        {"int remainder", [] { return MakeBinOp(OP_MOD, Arg("i32", "a"), Arg("i32", "b")); }, "(_a%_b)"},
        {"negative right operand", [] { return MakeBinOp(OP_SUB, Arg("i32", "a"), MakeImmI32(-3)); },
         "(_a-(-3))"},
        {"conditional", [] { return Expr(new IfEl(Arg("i32", "k"), F(1), F(0))); },
         "(_k ? 1.000000f : 0.000000f)"},
        {"clamp spreads scalar bounds",
         [] { return CallOf(Call::CLAMP, "f32v4", List(F4("v"), Arg("f32", "lo"), Arg("f32", "hi"))); },
         "clamp(float4(_v_0, _v_1, _v_2, _v_3), float4(_lo, _lo, _lo, _lo), float4(_hi, _hi, _hi, _hi))"},
        {"int pow", [] { return CallOf(Call::POW, "i32", List(Arg("i32", "a"), Arg("i32", "b"))); },
         "((int)pow((float)(_a), (float)(_b)))"},
        {"float pow", [] { return CallOf(Call::POW, "f32", List(Arg("f32", "a"), Arg("f32", "b"))); },
         "pow(_a, _b)"},
        {"cast", [] { return CallOf(Call::CAST, "u8", List(Arg("f32", "a"))); }, "((uint8_t)_a)"},
        {"dot of tuples", [] { return CallOf(Call::DOT, "f32", List(F4("a"), F4("b"))); },
         "dot(float4(_a_0, _a_1, _a_2, _a_3), float4(_b_0, _b_1, _b_2, _b_3))"},
        {"any of a tuple",
         [] { return CallOf(Call::ANY, "i32", List(Tuple(List(Arg("i32", "p"), Arg("i32", "q"))))); },
         "any(bool2(_p, _q))"},
        {"step spreads its edge", [] { return CallOf(Call::STEP, "f32v4", List(F(0.5f), F4("v"))); },
         "step(float4(0.500000f, 0.500000f, 0.500000f, 0.500000f), float4(_v_0, _v_1, _v_2, _v_3))"},
        {"rand", [] { return CallOf(Call::RAND_F32, "f32", {}); }, "rgen.FNext()"},
        {"not", [] { return CallOf(Call::NOT, "i32", List(Arg("i32", "k"))); }, "!(_k)"},
        {"scalar load",
         [] {
             // One lane per element, so the index is used as it is. The vector load after it
             // scales by four and adds the lane: element 2 starts at 8.
             return Expr(new LoadExpr(TypeF32(), "b_in.0", {"in", 0, 1, TypeF32()}, Arg("i32", "i")));
         },
         "_b_in_0[_i]"},
        {"vector load", [px] { return Expr(new LoadExpr(T("f32v4"), "b_px.0", px, Arg("i32", "i"))); },
         "float4(_b_px_0[(_i*4)], _b_px_0[(_i*4)+1], _b_px_0[(_i*4)+2], _b_px_0[(_i*4)+3])"},
    };
    for (const TCase& c : cases) {
        // A thrown Error is reported under the case's name and the loop goes on, so one bad case
        // does not hide the ones after it.
        try {
            EXPECT_EQ(Printed(c.make()), c.text) << c.what;
        } catch (const Error& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }
    }
    // A tuple has no expression form of its own after lowering.
    EXPECT_THROW(Printed(Tuple(List(F(1), F(2)))), InternalError);
}

// Printed is called with statement set here, so the expected texts include declarations,
// semicolons and line ends.
TEST(KflCLikePrinter, StatementsCarryTheirTypesAndTerminators)
{
    const TensorInfo px{"px", 0, 1, T("f32v4")};
    // Each call builds a new tree.
    auto loop = [] {
        Expr store(new StoreStmt("b_r0.0", Arg("i32", "i"), F(1)));
        return Expr(
            new ForStmt("i", MakeImmI32(0), MakeImmI32(4), Expr(new BodyElem(List(std::move(store))))));
    };
    // A Let prints as const, while the VarLet below does not, because a later VarStore assigns to
    // it again. The dot in c.0 becomes an underscore.
    EXPECT_EQ(Printed(Expr(new Let("c.0", Arg("u8", "t0.0"), 1)), true), "const uint8_t _c_0 = _t0_0;\n");
    EXPECT_EQ(Printed(Expr(new VarLet("acc", F(0))), true), "float _acc = 0.000000f;\n");
    // The vector is loaded once into _t0 and then unpacked into one constant per lane, so later
    // uses of t0.0 to t0.3 find a scalar of that name.
    EXPECT_EQ(
        Printed(Expr(new VectorLet("t0", Expr(new LoadExpr(T("f32v4"), "b_px.0", px, MakeImmI32(0))))), true),
        "float4 _t0 = float4(_b_px_0[(0*4)], _b_px_0[(0*4)+1], _b_px_0[(0*4)+2], _b_px_0[(0*4)+3]);\n"
        "const float _t0_0 = _t0.x;\nconst float _t0_1 = _t0.y;\nconst float _t0_2 = _t0.z;\n"
        "const float _t0_3 = _t0.w;\n");
    // The declared type is bool2 although the call is typed f32v2, as isnan yields truth values.
    // Only the first 14 characters are compared, which covers the type and the name.
    EXPECT_EQ(Printed(Expr(new VectorLet("t1", CallOf(Call::ISNAN, "f32v2", List(Arg("f32v2", "v"))))), true)
                  .substr(0, 14),
              "bool2 _t1 = is");
    EXPECT_EQ(Printed(loop(), true),
              "for(int32_t _i = 0; _i < 4; _i++ )\n    {\n_b_r0_0[_i] = 1.000000f;\n    }\n");
    // The size counts elements of the given type, not bytes.
    EXPECT_EQ(Printed(Expr(new AllocateStmt(TypeF32(), "b_r0.0", MakeImmI32(16))), true),
              "float _b_r0_0[16];\n");
    // A four-lane store turns into four scalar assignments at i * 4 plus the lane, the same layout
    // the vector load reads: i = 3 writes 12 to 15.
    EXPECT_EQ(Printed(Expr(new StoreStmt("b_px.0", Arg("i32", "i"), F4("v"))), true),
              "_b_px_0[(_i*4)] = _v_0;\n_b_px_0[(_i*4)+1] = _v_1;\n_b_px_0[(_i*4)+2] = "
              "_v_2;\n_b_px_0[(_i*4)+3] = _v_3;\n");
    // No type is printed, since this assigns to a variable that a VarLet has declared.
    EXPECT_EQ(Printed(Expr(new VarStore("acc", Arg("f32", "x"))), true), "_acc = _x;\n");
    EXPECT_EQ(Printed(Expr(new CallStmt("sort_i32", List(Arg("i32", "n")))), true), "sort_i32(_n);\n");
}

} // namespace
