// The back end's expression passes and statement lowering, by golden IR of hand-built statements.
#include "kfl/back/passes.h"

#include "kfl/ir/errors.h"
#include "tests/kfl/front/front_support.h"
#include "tests/kfl/ir/ir_print.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace kfl_internal;
using kfl_test::Arg;
using kfl_test::IRText;
using kfl_test::T;

// Each argument is moved from, even when it is passed as a named variable without std::move, so a
// caller must not use that variable afterwards. The fold over the comma operator appends from left
// to right, which keeps the argument order.
template <class... E> std::vector<Expr> List(E&&... items)
{
    std::vector<Expr> out;
    (out.push_back(std::move(items)), ...);
    return out;
}

// The result type is given as text and is not derived from the arguments, so a test can build a
// call whose type and arguments do not fit.
Expr CallOf(int32_t func, const std::string& type, std::vector<Expr> args)
{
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

// The printer marks a variable of scope 1 with ext and leaves scope 0 unmarked. The default
// therefore stands for a name bound inside the unit.
Expr Var(const std::string& type, const std::string& name, int32_t scope = 0)
{
    return Expr(new Variable(T(type), name, scope));
}

// A one-statement body inside a block of one parameter, as constructs hold it.
ExprT<BlockElem> BlockOf(Expr value)
{
    // The single value is both the only statement and the result of the body.
    Expr body(new BodyElem(List(std::move(value))));
    return ExprT<BlockElem>(new BlockElem({{"i", TypeI32()}}, std::move(body)));
}

// Takes the fields in a different order from TensorInfo, so that local can default to 0. With
// local set, extents print without the ext mark.
TensorInfo Tensor(const std::string& name, uint64_t dims, const std::string& type, uint8_t local = 0)
{
    return {name, local, dims, T(type)};
}

// The node's type is the element type, so this fits whole-element reads. The in-bounds test and
// the normalised coordinates have types of their own and are built directly. Setting inRange tells
// the load pass to leave out the clamp.
Expr Read(const TensorInfo& t, std::vector<Expr> indices, int32_t mode = 0, uint8_t inRange = 0)
{
    return Expr(new TensorCall(t.elementType, t, mode, inRange, 0, std::move(indices)));
}

std::string Text(const std::vector<Expr>& statements)
{
    std::string out;
    for (const Expr& s : statements)
        out += (out.empty() ? "" : "; ") + IRText(s);
    return out;
}

// Runs the hoisting pass alone on one statement. The result can be several statements: the hoisted
// ones first, the remainder of the original last.
std::string Hoist(Expr statement)
{
    return Text(LetHoister().HoistStatement(std::move(statement)));
}

// Runs tuple expansion without hoisting before it, so operands must already be in a form that the
// pass can split.
std::string Expand(Expr statement)
{
    return IRText(TupleSpreadExpander().ExpandStatement(std::move(statement)));
}

// Runs the load pass alone. It handles plain reads, modes 0 and 1 in these tests, and expects the
// other modes to be gone.
std::string Loads(Expr statement)
{
    return IRText(TensorReadLowerer().ExpandStatement(std::move(statement)));
}

// The statement is built inside run and not stored as a tree, because building a construct can
// draw a generated name. Creation then happens after the name reset.
struct TCase
{
    const char* what;
    std::function<std::string()> run;
    std::string expected;
};

void RunTable(const std::vector<TCase>& cases)
{
    for (const TCase& c : cases) {
        // Generated names start again at t0 and r0 for each row, so a row can be added, removed or
        // moved without changing the expected text of the others.
        ResetUniqueName();
        EXPECT_EQ(c.run(), c.expected) << c.what;
    }
}

// A hoisted vector is bound whole by a vlet, and the original statement gets a tuple of its lanes
// in place of the call. A scalar inline call goes into an ilet, and a reduction stands as its own
// statement.
TEST(KflLetHoisting, MovesWholeVectorValuesIntoStatementsOfTheirOwn)
{
    const TensorInfo img = Tensor("img", 2, "u8v4");
    RunTable({
        {"vector max",
         [] { return Hoist(CallOf(Call::MAX, "f32v2", List(Arg("f32v2", "a"), Arg("f32v2", "b")))); },
         "(vlet t0 (call f32v2 max [(var f32v2 a) (var f32v2 b)])); (tuple f32v2 [(var f32 t0.0) (var f32 "
         "t0.1)])"},
        {"nested vector calls in dependency order",
         [] {
             // The normalize is an operand of the mix, so it has to be hoisted first: it becomes
             // t0, and the mix, now reading the lanes of t0, becomes t1. With the opposite order
             // t1 would read a name not bound yet.
             Expr n = CallOf(Call::NORMALIZE, "f32v3", List(Arg("f32v3", "a")));
             return Hoist(
                 MakeLet("c", CallOf(Call::MIX, "f32v3", List(std::move(n), Arg("f32v3", "b"), F(0.5f)))));
         },
         "(vlet t0 (call f32v3 normalize [(var f32v3 a)])); (vlet t1 (call f32v3 mix [(tuple f32v3 [(var f32 "
         "t0.0) "
         "(var f32 t0.1) (var f32 t0.2)]) (var f32v3 b) (imm f32 0.5)])); (let c (tuple f32v3 [(var f32 "
         "t1.0) (var "
         "f32 t1.1) (var f32 t1.2)]))"},
        {"vector ifel with a comparison",
         [] {
             // The condition is moved to a let of its own. When the ifel is later split into
             // lanes, the lanes test the variable t0 and the comparison is computed once. The next
             // row shows that a condition which is already a variable needs no let.
             Expr cond = MakeBinOp(OP_LT, Arg("f32", "a"), F(1.0f));
             return Hoist(Expr(new IfEl(std::move(cond), Arg("f32v2", "p"), Arg("f32v2", "q"))));
         },
         "(let t0 (binop i32 < (var f32 a) (imm f32 1))); (if f32v2 (var i32 t0) (var f32v2 p) (var f32v2 "
         "q))"},
        {"vector ifel with a variable",
         [] { return Hoist(Expr(new IfEl(Arg("i32", "k"), Arg("f32v2", "p"), Arg("f32v2", "q")))); },
         "(if f32v2 (var i32 k) (var f32v2 p) (var f32v2 q))"},
        {"scalar atan2, max, clamp and vector sin stay",
         [] {
             // None of these calls is hoisted: the three scalar ones can stay nested in an
             // expression, and a vector sin can later be split lane by lane.
             Expr a = CallOf(Call::ATAN2, "f32", List(Arg("f32", "a"), Arg("f32", "b")));
             Expr m = CallOf(Call::MAX, "f32", List(std::move(a), F(0)));
             Expr c = CallOf(Call::CLAMP, "f32", List(std::move(m), F(0), F(1)));
             return Hoist(Tuple(List(std::move(c), CallOf(Call::SIN, "f32v2", List(Arg("f32v2", "v"))))));
         },
         "(tuple f32v2 [(call f32 clamp [(call f32 max [(call f32 atan2 [(var f32 a) (var f32 b)]) (imm f32 "
         "0)]) (imm f32 0) (imm f32 1)]) (call f32v2 sin [(var f32v2 v)])])"},
        {"scalar inline call is a bare variable",
         [] {
             // The call has a scalar result, so its replacement is t0 without a lane suffix,
             // unlike the lanes t0.0 and t0.1 of a hoisted vector.
             Expr call = CallOf(Call::INLINE, "f32", List(Arg("f32", "a")));
             return Hoist(MakeLet("r", MakeBinOp(OP_ADD, std::move(call), F(1))));
         },
         "(ilet t0 (call f32 inline<0> [(var f32 a)])); (let r (binop f32 + (var f32 t0) (imm f32 1)))"},
        {"vector tensor read", [img] { return Hoist(Read(img, List(Arg("i32", "x"), Arg("i32", "y")))); },
         "(vlet t0 (tcall u8v4 {img 2 u8v4} mode=0 [(var i32 x) (var i32 y)])); (tuple u8v4 [(var u8 t0.0) "
         "(var u8 "
         "t0.1) (var u8 t0.2) (var u8 t0.3)])"},
        {"one-lane reduction",
         [] {
             // The value in the block is a tuple with one lane. The reduction moves in front, and
             // the let reads its result through rres.r0.0, where r0 is the name generated for the
             // reduction.
             Expr range(new RangeElem(MakeImmI32(0), MakeImmI32(3)));
             Expr sum(new ReduceSum(List(std::move(range)), BlockOf(Tuple(List(F(1))))));
             return Hoist(MakeLet("s", std::move(sum)));
         },
         "(rsum <f32> [(range range (imm i32 0) (imm i32 3))] (block object i:i32 (body <f32> [(tuple <f32> "
         "[(imm "
         "f32 1)])]))); (let s (var f32 rres.r0.0))"},
        {"void for_each stays",
         [img] {
             // An iterator has no value that a statement could bind, so it is already in its final
             // place and comes back as it was.
             return Hoist(Expr(new TensorIterator(1, img, BlockOf(Expr(new VarStore("q", MakeImmI32(1)))))));
         },
         "(titer for_each {img 2 u8v4} (block object i:i32 (body [(varstore q (imm i32 1))])))"},
    });
}

TEST(KflLetHoisting, LeavesBlockBodiesAlone)
{
    // The expected text contains r0, which is drawn when the reduction is created, so the reset
    // has to come before the tree is built.
    ResetUniqueName();
    Expr inner = CallOf(Call::MAX, "f32v2", List(Arg("f32v2", "a"), Arg("f32v2", "b")));
    Expr range(new RangeElem(MakeImmI32(0), MakeImmI32(2)));
    Expr sum(new ReduceSum(List(std::move(range)), BlockOf(std::move(inner))));
    const std::vector<Expr> out = LetHoister().HoistStatement(MakeLet("s", std::move(sum)));
    // Fatal, since both elements are indexed below: the reduction itself and the let that reads
    // its two result lanes.
    ASSERT_EQ(out.size(), 2u);
    // The max inside the block is the lowering's to hoist, when it expands the block.
    EXPECT_NE(IRText(out[0]).find("(call f32v2 max"), std::string::npos);
    EXPECT_EQ(IRText(out[1]), "(let s (tuple f32v2 [(var f32 rres.r0.0) (var f32 rres.r0.1)]))");
}

// The pass turns an operation on a vector into a tuple of scalar operations. A scalar operand is
// repeated for each lane, on whichever side it stands. An i32 lane that meets a float is cast
// first, so the products are f32 although the tuple keeps the type i32v2.
TEST(KflTupleExpansion, SplitsTuplesIntoLanes)
{
    const TensorInfo img = Tensor("img", 2, "u8v4");
    // A tuple of five floats is not a vector type, so its read is split into one read of mode 1
    // per lane. The printed form leaves out the lane number, which is why the five reads look
    // alike in the expected text. A u8v4 read, by contrast, stays whole.
    const TensorInfo five = Tensor("five", 1, "<f32,f32,f32,f32,f32>");
    RunTable({
        {"tuple variable", [] { return Expand(Var("f32v3", "v", 1)); },
         "(tuple f32v3 [(var f32 v.0 ext) (var f32 v.1 ext) (var f32 v.2 ext)])"},
        {"a + 1.0", [] { return Expand(MakeBinOp(OP_ADD, Arg("f32v2", "a"), F(1))); },
         "(tuple f32v2 [(binop f32 + (var f32 a.0) (imm f32 1)) (binop f32 + (var f32 a.1) (imm f32 1))])"},
        {"1.0 + a", [] { return Expand(MakeBinOp(OP_ADD, F(1), Arg("f32v2", "a"))); },
         "(tuple f32v2 [(binop f32 + (imm f32 1) (var f32 a.0)) (binop f32 + (imm f32 1) (var f32 a.1))])"},
        {"int lanes with a float promote", [] { return Expand(MakeBinOp(OP_MUL, Arg("i32v2", "a"), F(2))); },
         "(tuple i32v2 [(binop f32 * (call f32 cast [(var i32 a.0)]) (imm f32 2)) (binop f32 * (call f32 "
         "cast [(var "
         "i32 a.1)]) (imm f32 2))])"},
        {"vec3 of x",
         [] { return Expand(CallOf(Call::VEC3, "f32v3", List(MakeBinOp(OP_ADD, Arg("f32", "x"), F(1))))); },
         "(tuple f32v3 [(binop f32 + (var f32 x) (imm f32 1)) (binop f32 + (var f32 x) (imm f32 1)) (binop "
         "f32 + "
         "(var f32 x) (imm f32 1))])"},
        {"max of two",
         [] { return Expand(CallOf(Call::MAX, "f32", List(Arg("f32", "a"), Arg("f32", "b")))); },
         "(call f32 max [(var f32 a) (var f32 b)])"},
        {"max of three",
         [] {
             // More than two arguments fold from the left into nested pairs, max(max(a, b), c).
             return Expand(CallOf(Call::MAX, "f32", List(Arg("f32", "a"), Arg("f32", "b"), Arg("f32", "c"))));
         },
         "(call f32 max [(call f32 max [(var f32 a) (var f32 b)]) (var f32 c)])"},
        {"max with a spread",
         [] {
             // The spread counts as two arguments, t.0 and t.1, so the call has three in all and
             // folds just as the row before.
             Expr spread(new SpreadElem(Arg("f32v2", "t")));
             return Expand(CallOf(Call::MAX, "f32", List(Arg("f32", "a"), std::move(spread))));
         },
         "(call f32 max [(call f32 max [(var f32 a) (var f32 t.0)]) (var f32 t.1)])"},
        {"vector sin", [] { return Expand(CallOf(Call::SIN, "f32v2", List(Arg("f32v2", "v")))); },
         "(tuple f32v2 [(call f32 sin [(var f32 v.0)]) (call f32 sin [(var f32 v.1)])])"},
        {"vector pow", [] { return Expand(CallOf(Call::POW, "f32v2", List(Arg("f32v2", "v"), F(2)))); },
         "(tuple f32v2 [(call f32 pow [(var f32 v.0) (imm f32 2)]) (call f32 pow [(var f32 v.1) (imm f32 "
         "2)])])"},
        {"swizzle of one", [] { return Expand(Expr(new SwizzleCall(Arg("f32v3", "v"), {2}))); },
         "(var f32 v.2)"},
        {"swizzle 0, 0, 1",
         [] {
             // A lane may be picked more than once. Its expression is then repeated in the tuple,
             // so the result can be as wide as the operand or wider.
             return Expand(Expr(new SwizzleCall(Arg("f32v3", "v"), {0, 0, 1})));
         },
         "(tuple f32v3 [(var f32 v.0) (var f32 v.0) (var f32 v.1)])"},
        {"ifel lane by lane",
         [] { return Expand(Expr(new IfEl(Arg("i32", "k"), Arg("f32v2", "p"), Arg("f32v2", "q")))); },
         "(tuple f32v2 [(if f32 (var i32 k) (var f32 p.0) (var f32 q.0)) (if f32 (var i32 k) (var f32 p.1) "
         "(var f32 "
         "q.1))])"},
        {"to_ncoord",
         [img] {
             // One tuple argument supplies the index for both dimensions. Each coordinate is
             // divided by its extent less one, and both sides are cast to float first to avoid
             // integer division: with an extent of 5, coordinate 2 gives 2 / 4 = 0.5 and the last
             // coordinate gives 1.
             Expr xy = Tuple(List(Arg("i32", "x"), Arg("i32", "y")));
             return Expand(Expr(new TensorCall(T("f32v2"), img, 2, 0, 0, List(std::move(xy)))));
         },
         "(tuple f32v2 [(binop f32 / (call f32 cast [(var i32 x)]) (call f32 cast [(binop i32 - (var i32 "
         "extent.img.0) (imm i32 1))])) (binop f32 / (call f32 cast [(var i32 y)]) (call f32 cast [(binop "
         "i32 - (var "
         "i32 extent.img.1) (imm i32 1))]))])"},
        {"in-bounds test",
         [img] {
             // Each dimension contributes a pair of tests, 0 <= x and x < extent, and the pairs
             // are joined with &&. With an extent of 4, index 3 passes and index 4 fails. The
             // result is a single i32.
             return Expand(
                 Expr(new TensorCall(TypeI32(), img, 3, 0, 0, List(Arg("i32", "x"), Arg("i32", "y")))));
         },
         "(binop i32 && (binop i32 && (binop i32 <= (imm i32 0) (var i32 x)) (binop i32 < (var i32 x) (var "
         "i32 "
         "extent.img.0 ext))) (binop i32 && (binop i32 <= (imm i32 0) (var i32 y)) (binop i32 < (var i32 y) "
         "(var i32 "
         "extent.img.1 ext))))"},
        {"local in-bounds test uses hidden extents",
         [] {
             // The extent of a local tensor is a let inside the unit, so its variable carries no
             // ext mark. With the mark it would be taken for a value that comes from outside.
             const TensorInfo local = Tensor("r0", 1, "f32", 1);
             return Expand(Expr(new TensorCall(TypeI32(), local, 3, 0, 0, List(Arg("i32", "i")))));
         },
         "(binop i32 && (binop i32 <= (imm i32 0) (var i32 i)) (binop i32 < (var i32 i) (var i32 "
         "extent.r0.0)))"},
        {"five-float read", [five] { return Expand(Read(five, List(Arg("i32", "i")))); },
         "(tuple <f32,f32,f32,f32,f32> [(tcall f32 {five 1 <f32,f32,f32,f32,f32>} mode=1 [(var i32 i)]) "
         "(tcall f32 "
         "{five 1 <f32,f32,f32,f32,f32>} mode=1 [(var i32 i)]) (tcall f32 {five 1 <f32,f32,f32,f32,f32>} "
         "mode=1 [(var "
         "i32 i)]) (tcall f32 {five 1 <f32,f32,f32,f32,f32>} mode=1 [(var i32 i)]) (tcall f32 {five 1 "
         "<f32,f32,f32,f32,f32>} mode=1 [(var i32 i)])])"},
        {"vector read stays whole",
         [img] { return Expand(Read(img, List(Arg("i32", "x"), Arg("i32", "y")))); },
         "(tcall u8v4 {img 2 u8v4} mode=0 [(var i32 x) (var i32 y)])"},
    });
}

TEST(KflTupleExpansion, OperandsOutOfTupleFormAreInternalErrors)
{
    ResetUniqueName();
    const std::string nyi = ResString(kfl_resource::GENERAL_NYI);
    // The declared return type matters: it copies the message into a string while the exception is
    // still alive. A deduced const char* would point into an object destroyed at the end of the
    // handler.
    auto message = [](Expr statement) -> std::string {
        try {
            TupleSpreadExpander().ExpandStatement(std::move(statement));
            return "no error";
        } catch (const InternalError& e) {
            return e.what();
        }
    };
    // A tuple-typed unary call with two arguments.
    EXPECT_EQ(message(CallOf(Call::SIN, "f32v2", List(Arg("f32v2", "a"), Arg("f32v2", "b")))), nyi);
    // A swizzle whose operand kept its call form.
    Expr sw(new SwizzleCall(CallOf(Call::NORMALIZE, "f32v2", List(Arg("f32v2", "t"))), {0}));
    // Normalize mixes its lanes, so the expander keeps the call whole and the swizzle finds no
    // tuple to pick from. In the full sequence hoisting runs first and replaces such a call with
    // the lanes of a variable.
    EXPECT_EQ(message(std::move(sw)), nyi);
}

// The second index is scaled by the first extent: on a 4 x 3 tensor, (1, 2) is read at 2 * 4 + 1 =
// 9. The clamp applies to this flat index, with limits 0 and 3 * 4 - 1 = 11, and not to x and y
// separately. A read marked in range and a constant index of 0 are loaded without a clamp.
TEST(KflTensorLoads, ReadsBecomeBufferLoadsAtFlatIndices)
{
    const TensorInfo img = Tensor("img", 2, "f32");
    const TensorInfo line = Tensor("line", 1, "f32");
    // Four lanes of one kind share a buffer, so the element is loaded whole from b_px.0 and the
    // flat index counts elements, not bytes or lanes.
    const TensorInfo px = Tensor("px", 1, "u8v4");
    const TensorInfo local = Tensor("r3", 1, "f32", 1);
    // Builds the read that tuple expansion leaves for one lane: the type of that lane, mode 1 and
    // the lane number. The load pass turns the number into the buffer suffix, so lane 4 is loaded
    // from b_five.4 at the same index as lane 0.
    auto lane = [](const TensorInfo& t, uint64_t l) {
        return Expr(new TensorCall(Type(t.elementType.lanes[l]), t, 1, 0, l, List(MakeImmI32(0))));
    };
    const TensorInfo five = Tensor("five", 1, "<f32,f32,f32,f32,f32>");
    RunTable({
        {"2-D clamped", [img] { return Loads(Read(img, List(Arg("i32", "x"), Arg("i32", "y")))); },
         "(load f32 b_img.0 {img 2 f32} (call i32 clamp [(binop i32 + (binop i32 * (var i32 y) (var i32 "
         "extent.img.0 "
         "ext)) (var i32 x)) (imm i32 0) (binop i32 - (binop i32 * (var i32 extent.img.1 ext) (var i32 "
         "extent.img.0 "
         "ext)) (imm i32 1))]))"},
        {"1-D clamped", [line] { return Loads(Read(line, List(Arg("i32", "i")))); },
         "(load f32 b_line.0 {line 1 f32} (call i32 clamp [(var i32 i) (imm i32 0) (binop i32 - (var i32 "
         "extent.line.0 ext) (imm i32 1))]))"},
        {"in range", [line] { return Loads(Read(line, List(Arg("i32", "i")), 0, 1)); },
         "(load f32 b_line.0 {line 1 f32} (var i32 i))"},
        {"immediate 0", [line] { return Loads(Read(line, List(MakeImmI32(0)))); },
         "(load f32 b_line.0 {line 1 f32} (imm i32 0))"},
        {"float index", [line] { return Loads(Read(line, List(Arg("f32", "u")))); },
         "(load f32 b_line.0 {line 1 f32} (call i32 clamp [(call i32 cast [(var f32 u)]) (imm i32 0) (binop "
         "i32 - "
         "(var i32 extent.line.0 ext) (imm i32 1))]))"},
        {"vector buffer", [px] { return Loads(Read(px, List(MakeImmI32(0)))); },
         "(load u8v4 b_px.0 {px 1 u8v4} (imm i32 0))"},
        {"lanes of a tuple", [five, lane] { return Loads(lane(five, 0)) + " " + Loads(lane(five, 4)); },
         "(load f32 b_five.0 {five 1 <f32,f32,f32,f32,f32>} (imm i32 0)) (load f32 b_five.4 {five 1 "
         "<f32,f32,f32,f32,f32>} (imm i32 0))"},
        {"local extents are hidden", [local] { return Loads(Read(local, List(Arg("i32", "i")))); },
         "(load f32 b_r3.0 {r3 local 1 f32} (call i32 clamp [(var i32 i) (imm i32 0) (binop i32 - (var i32 "
         "extent.r3.0) (imm i32 1))]))"},
        {"a read inside an index is lowered first",
         [line] {
             // The index of the outer read contains another read. The inner one has to become a
             // load first, since otherwise a tensor call would remain inside the finished index.
             return Loads(Read(
                 line,
                 List(Expr(new Call(TypeI32(), Call::CAST, List(Read(line, List(MakeImmI32(0)), 0, 1))))), 0,
                 1));
         },
         "(load f32 b_line.0 {line 1 f32} (call i32 cast [(load f32 b_line.0 {line 1 f32} (imm i32 0))]))"},
    });
    ResetUniqueName();
    try {
        // Mode 3 is the in-bounds test, which tuple expansion replaces with comparisons. Meeting
        // one here means that the passes ran in the wrong order.
        TensorReadLowerer().ExpandStatement(
            Expr(new TensorCall(TypeI32(), line, 3, 0, 0, List(MakeImmI32(0)))));
        ADD_FAILURE() << "an in-bounds read reached the load pass";
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "Never reached here");
    }
}

TEST(KflLowering, TupleLetsBecomeLaneLets)
{
    // An empty registry is enough, because none of the statements in this test calls an inline
    // function.
    const kfl_ir_util::InlineFuncRegistry registry;
    auto lower = [&](Expr statement) { return Text(LowerStatements(List(std::move(statement)), registry)); };
    RunTable({
        {"tuple let with a blank",
         [&] {
             // The blank takes up a position but binds nothing, so the value 2 is dropped and c
             // still gets the third value, 3.
             Expr value = Tuple(List(MakeImmI32(1), MakeImmI32(2), MakeImmI32(3)));
             return lower(Expr(new TupleLet({"a", "_", "c"}, std::move(value))));
         },
         "(let a visible (imm i32 1)); (let c visible (imm i32 3))"},
        {"tuple let of a vector call keeps its hoisted statement",
         [&] {
             // Hoisting runs before the tuple let is split, so a and b read lanes of t0 and the
             // call is made once. The operand v is itself expanded into a tuple inside the hoisted
             // statement.
             Expr value = CallOf(Call::NORMALIZE, "f32v2", List(Arg("f32v2", "v")));
             return lower(Expr(new TupleLet({"a", "b"}, std::move(value))));
         },
         "(vlet t0 (call f32v2 normalize [(tuple f32v2 [(var f32 v.0) (var f32 v.1)])])); (let a visible "
         "(var f32 "
         "t0.0)); (let b visible (var f32 t0.1))"},
        {"let of a pair", [&] { return lower(MakeLet("p", Tuple(List(F(1), F(2))))); },
         "(let p.0 visible (imm f32 1)); (let p.1 visible (imm f32 2))"},
        {"plain statements pass",
         [&] { return lower(MakeLet("s", MakeBinOp(OP_ADD, Arg("i32", "a"), MakeImmI32(1)))); },
         "(let s (binop i32 + (var i32 a) (imm i32 1)))"},
    });
    // An iterator whose block does not index every dimension of its tensor is refused.
    ResetUniqueName();
    EXPECT_THROW(
        LowerStatement(Expr(new TensorIterator(1, Tensor("img", 2, "f32"), BlockOf(F(1)))), registry),
        InternalError);
}

TEST(KflLowering, InlineCallsExpandWithFreshPrefixes)
{
    kfl_ir_util::InlineFuncRegistry registry;
    kfl_ir_util::InlineFunction twice;
    twice.name = "twice";
    // The generator builds a new body for each call and moves the argument into it, so the
    // caller's expression is used up. Its local a is bound under the same name each time, which is
    // why the expansion has to rename it.
    twice.body = [](std::vector<Expr> args) {
        Expr let(new Let("a", MakeBinOp(OP_MUL, std::move(args[0]), F(2)), 0));
        return ExprT<BodyElem>(new BodyElem(List(std::move(let), MakeBinOp(OP_ADD, Arg("f32", "a"), F(1)))));
    };
    const uint64_t index = registry.Append(std::move(twice));
    auto call = [&](Expr arg) {
        Expr c = CallOf(Call::INLINE, "f32", List(std::move(arg)));
        // The call is tied to its function by the index that Append returned. The function's name
        // plays no part in the lookup here.
        static_cast<Call*>(c.get())->inlineIndex = index;
        return c;
    };
    ResetUniqueName();
    // Two calls in one expression expand to two separate copies, i0_a and i1_a. The arguments u
    // and x belong to the caller and keep their names. For u = 1 and x = 3 the statements compute
    // 1 * 2 + 1 = 3 and 3 * 2 + 1 = 7, and r is 10.
    std::vector<Expr> body = RewriteStatements(
        List(MakeLet("r", MakeBinOp(OP_ADD, call(Arg("f32", "u")), call(Arg("f32", "x"))))), registry);
    EXPECT_EQ(Text(body),
              "(let i0_a (binop f32 * (var f32 u) (imm f32 2))); (let t0 (binop f32 + (var f32 i0_a) "
              "(imm f32 1))); (let i1_a (binop f32 * (var f32 x) (imm f32 2))); (let t1 (binop f32 + "
              "(var f32 i1_a) (imm f32 1))); (let r (binop f32 + (var f32 t0) (var f32 t1)))");
    // An entry without a body generator fails as an empty function does.
    kfl_ir_util::InlineFunction empty;
    const uint64_t none = registry.Append(std::move(empty));
    Expr c = CallOf(Call::INLINE, "f32", List(F(1)));
    static_cast<Call*>(c.get())->inlineIndex = none;
    // The exception is the one std::function throws when it is called while empty, and the rewrite
    // lets it pass through unchanged.
    EXPECT_THROW(RewriteStatements(List(std::move(c)), registry), std::bad_function_call);
}

TEST(KflPrefixing, RenamesWhatTheBodyBindsAndFollowsReferences)
{
    auto prefixed = [](std::vector<Expr> statements, const std::string& prefix) {
        // One context serves the whole list, because a name bound by one statement has to be
        // recognised in the later ones. It starts with no bound names, so a name that the body
        // does not bind stays as it is.
        PrefixContext context{{}, prefix};
        for (Expr& s : statements)
            PrefixInlinedStatement(context, s.get());
        return Text(statements);
    };
    RunTable({
        {"let bound from a free name",
         [&] {
             // The statements bind a but not x, so a becomes pa in the let and in the later use,
             // while x still refers to the caller's variable.
             return prefixed(List(MakeLet("a", MakeBinOp(OP_MUL, Arg("f32", "x"), F(2))),
                                  MakeBinOp(OP_ADD, Arg("f32", "a"), F(1))),
                             "p");
         },
         "(let pa (binop f32 * (var f32 x) (imm f32 2))); (binop f32 + (var f32 pa) (imm f32 1))"},
        {"a let's own name in its value is the new one",
         [&] { return prefixed(List(MakeLet("a", Arg("f32", "a"))), "p_"); }, "(let p_a (var f32 p_a))"},
        {"tuple let and a name bound twice",
         [&] {
             // The second let binds b again and reads c from the tuple let. The new binding gets
             // the same prefixed name as the first, so the final reference to b resolves to i1_b,
             // bound last.
             Expr tl(new TupleLet({"b", "c"}, Arg("f32v2", "v")));
             return prefixed(List(std::move(tl), MakeLet("b", Arg("f32", "c")), Arg("f32", "b")), "i1_");
         },
         "(tlet i1_b i1_c (var f32v2 v)); (let i1_b (var f32 i1_c)); (var f32 i1_b)"},
        {"constructs and an unnamed sampler call",
         [&] {
             Expr range(new RangeElem(MakeImmI32(0), MakeImmI32(3)));
             Expr sum(new ReduceSum(List(std::move(range)), BlockOf(F(1))));
             // Copied before prefixing, because the pass changes the name inside the node. The row
             // can then show the name before and after.
             const std::string sumName = static_cast<ReduceSum*>(sum.get())->blockVarName;
             Expr sampler(new SamplerCall(TypeF32(), ""));
             std::vector<Expr> statements = List(std::move(sum), std::move(sampler));
             // Constructs are renamed through the name they carry for their generated variables:
             // r0 becomes i4_r0. The sampler call gets the next generated name, r1, under the same
             // prefix.
             PrefixContext context{{}, "i4_"};
             for (Expr& s : statements)
                 PrefixInlinedStatement(context, s.get());
             return sumName + " " + static_cast<ReduceSum*>(statements[0].get())->blockVarName + " " +
                    static_cast<SamplerCall*>(statements[1].get())->name;
         },
         "r0 i4_r0 i4_r1"},
    });
}

TEST(KflRewrite, BodiesComeBackRewrittenAndLeaveNothingBehind)
{
    const kfl_ir_util::InlineFuncRegistry registry;
    // The reset comes before the counters are read, so the two readings enclose just the work on
    // the trees.
    ResetUniqueName();
    const int32_t elems = g_irelem_alloc_count.load();
    const int32_t nodes = kfl_forest::g_node_alloc_count.load();
    {
        // The inner block ends the life of the body, the result and the copy before the counters
        // are compared. Declared outside it, they would be counted as leftovers.
        Expr body(new BodyElem(List(Var("f32v2", "v", 1))));
        Expr out = RewriteBody(std::move(body), registry);
        EXPECT_EQ(IRText(out), "(body f32v2 [(tuple f32v2 [(var f32 v.0 ext) (var f32 v.1 ext)])])");
        // The copy is compared while the original still exists, so both trees are allocated at
        // once and both must be released.
        Expr copy = out.Clone();
        EXPECT_EQ(IRText(copy), IRText(out));
    }
    EXPECT_EQ(g_irelem_alloc_count.load(), elems);
    EXPECT_EQ(kfl_forest::g_node_alloc_count.load(), nodes);
}

// The nodes built here are those that lowering emits, so a change in their child layout affects
// the passes that walk them.
TEST(KflKernelStatements, ConstructorsLayOutChildrenAndCopyDeeply)
{
    const int32_t elems = g_irelem_alloc_count.load();
    const int32_t nodes = kfl_forest::g_node_alloc_count.load();
    {
        Expr store(new StoreStmt("b_r0.0", Arg("i32", "i"), F(1)));
        Expr inner(
            new ForStmt("j", MakeImmI32(0), MakeImmI32(4), Expr(new BodyElem(List(std::move(store))))));
        Expr loop(new ForStmt("i", MakeImmI32(0), MakeImmI32(4), Expr(new BodyElem(List(std::move(inner))))));
        Expr copy = loop.Clone();
        // Changing the original after the clone tells a deep copy from a shared one: the copy
        // still prints i as its loop name.
        static_cast<ForStmt*>(loop.get())->name = "k";
        EXPECT_EQ(IRText(copy),
                  "(for i (imm i32 0) (imm i32 4) (body [(for j (imm i32 0) (imm i32 4) (body [(store "
                  "b_r0.0 (var i32 i) (imm f32 1))]))]))");
        EXPECT_EQ(static_cast<ForStmt*>(copy.get())->name, "i");
        Expr call(new CallStmt("barrier", std::vector<Expr>()));
        // A call without arguments still has one child, an empty vector node, so code that walks
        // the tree can go through child 0 without a special case. The check is fatal because that
        // child is read next.
        ASSERT_EQ(call->ChildCount(), 1u);
        EXPECT_EQ(call->Child(0)->Kind(), ELEM_VECTOR);
        EXPECT_EQ(call->Child(0)->ChildCount(), 0u);
        Expr alloc(new AllocateStmt(TypeF32(), "b_r0.0", MakeImmI32(16)));
        Expr load(new LoadExpr(TypeF32(), "b_r0.0", Tensor("r0", 1, "f32", 1), MakeImmI32(3)));
        // Loops, calls and allocations yield no value and are typed void. The load below is an
        // expression and keeps the type of the element.
        for (const Expr* e : {&loop, &call, &alloc})
            EXPECT_EQ((*e)->type, TypeVoid());
        EXPECT_EQ(IRText(load), "(load f32 b_r0.0 {r0 local 1 f32} (imm i32 3))");
        // A sort carries the dimension alone, so the accessor reports a null block, which callers
        // have to test for before using it.
        Expr one(new TransformTensor(Tensor("r0", 1, "i32", 1), 1, List(MakeImmI32(0))));
        EXPECT_EQ(TransAccmAccessor(static_cast<TransformTensor*>(one.get())).Block(), nullptr);
        // With a second argument the same node describes an accumulation, and the accessor returns
        // that argument as the block.
        Expr two(new TransformTensor(Tensor("r0", 1, "i32", 1), 0, List(MakeImmI32(0), Expr(BlockOf(F(1))))));
        const TransAccmAccessor accessor(static_cast<TransformTensor*>(two.get()));
        // Fatal, because the pointer is dereferenced on the next line.
        ASSERT_NE(accessor.Block(), nullptr);
        EXPECT_EQ(accessor.Block()->Kind(), ELEM_BLOCK);
        EXPECT_EQ(accessor.BlockVarName(), static_cast<TransformTensor*>(two.get())->blockVarName);
    }
    // The trees and their clone have gone out of scope here, so a difference would mean that a
    // node type does not release one of its children.
    EXPECT_EQ(g_irelem_alloc_count.load(), elems);
    EXPECT_EQ(kfl_forest::g_node_alloc_count.load(), nodes);
}

} // namespace
