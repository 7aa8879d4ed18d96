/*
 * Checks which types IR elements derive from their children and which casts the builders insert,
 * then cloning of reductions and constant tensors. Trees are built from the small helpers below
 * and mostly compared with the text that IRText prints, so one expected string covers type,
 * operands and casts together. Refused input is expected as an InternalError.
 */
#include "kfl/ir/const_tensor.h"
#include "kfl/ir/errors.h"
#include "kfl/ir/ir_elem.h"
#include "tests/kfl/ir/ir_print.h"

#include <gtest/gtest.h>

using namespace kfl_internal;

namespace {

Expr Var(const char* name, const Type& type)
{
    return MakeVariable(type, name);
}

// Lane kind 0 is signed and kind 1 unsigned, as the printed forms i16 and u32 show.
Type I16()
{
    return Type(Lane{0, 16});
}
Type U32V2()
{
    return Type(TYPE_TUPLE, {Lane{1, 32}, Lane{1, 32}});
}
Type I32V3()
{
    return Type(TYPE_TUPLE, std::vector<Lane>(3, Lane{0, 32}));
}

// Wraps one expression as the only statement of a body and puts that body into a block. The
// parameters are merely declared; nothing here ties them to the variables used in the expression.
ExprT<BlockElem> Block(std::vector<BlockParam> params, Expr last)
{
    std::vector<Expr> stmts;
    stmts.push_back(std::move(last));
    return ExprT<BlockElem>(new BlockElem(std::move(params), Expr(new BodyElem(std::move(stmts)))));
}

} // namespace

// For scalars a comparison gives i32 and a shift keeps the type of its left operand without any
// cast. In the other cases the operand whose type differs from the result is wrapped in a cast: u8
// + i32 becomes i32 with a cast on the left. With a tuple involved no cast is inserted, and for
// u8v4 - f32v4 the result has the type of the left tuple.
TEST(KflBinOp, TypesAndConversions)
{
    const struct
    {
        Type left, right;
        int32_t op;
        const char* ir;
    } cases[] = {
        {TypeU8(), TypeI32(), OP_ADD, "(binop i32 + (call i32 cast [(var u8 a)]) (var i32 b))"},
        {TypeI32(), TypeU8(), OP_ADD, "(binop i32 + (var i32 a) (call i32 cast [(var u8 b)]))"},
        {TypeU16(), TypeU16(), OP_SUB, "(binop u16 - (var u16 a) (var u16 b))"},
        // Two unsigned operands widen to the wider unsigned type, whichever side is narrower.
        {TypeU8(), TypeU16(), OP_ADD, "(binop u16 + (call u16 cast [(var u8 a)]) (var u16 b))"},
        {TypeU16(), TypeU8(), OP_ADD, "(binop u16 + (var u16 a) (call u16 cast [(var u8 b)]))"},
        {I16(), TypeI32(), OP_MUL, "(binop i32 * (call i32 cast [(var i16 a)]) (var i32 b))"},
        {TypeF32(), TypeI32(), OP_MUL, "(binop f32 * (var f32 a) (call f32 cast [(var i32 b)]))"},
        {TypeU8(), TypeF32(), OP_DIV, "(binop f32 / (call f32 cast [(var u8 a)]) (var f32 b))"},
        {TypeF32(), TypeF32(), OP_LT, "(binop i32 < (var f32 a) (var f32 b))"},
        {TypeU8(), TypeI32(), OP_EQ, "(binop i32 == (call i32 cast [(var u8 a)]) (var i32 b))"},
        {TypeI32(), TypeU8(), OP_SHL, "(binop i32 << (var i32 a) (var u8 b))"},
        {TypeU8(), TypeI32(), OP_SHR, "(binop u8 >> (var u8 a) (var i32 b))"},
        // A tuple with a scalar: lane by lane by the scalar rule, operands left as they are.
        {TypeU8V4(), TypeF32(), OP_ADD, "(binop f32v4 + (var u8v4 a) (var f32 b))"},
        {TypeF32V4(), TypeI32(), OP_MUL, "(binop f32v4 * (var f32v4 a) (var i32 b))"},
        {I32V3(), TypeU8(), OP_ADD, "(binop i32v3 + (var i32v3 a) (var u8 b))"},
        {TypeU8(), TypeU8V4(), OP_MUL, "(binop u8v4 * (var u8 a) (var u8v4 b))"},
        {TypeF32V3(), TypeF32V3(), OP_EQ, "(binop i32v3 == (var f32v3 a) (var f32v3 b))"},
        {TypeU8V4(), TypeF32V4(), OP_SUB, "(binop u8v4 - (var u8v4 a) (var f32v4 b))"},
    };
    for (const auto& c : cases) {
        const Expr e = MakeBinOp(c.op, Var("a", c.left), Var("b", c.right));
        EXPECT_EQ(kfl_test::IRText(e), c.ir);
    }
}

TEST(KflBinOp, MismatchesAreInternalErrorsThatLeakNothing)
{
    // Both operands already exist when MakeBinOp throws, so they have to be freed while the
    // exception unwinds. The counters are compared once after all the cases.
    const int32_t elems = g_irelem_alloc_count.load();
    const int32_t nodes = kfl_forest::g_node_alloc_count.load();
    // Signedness clashes are refused at equal width, as for u32 with i32 or u16 with i16, whereas
    // the test above accepts u8 with i32. A tuple is checked too: u32 lanes do not combine with an
    // i32 scalar.
    const struct
    {
        Type left, right;
        const char* message;
    } cases[] = {
        {TypeU32(), TypeI32(), "Sign-Unsign mismatch."}, {TypeI32(), TypeU32(), "Sign-Unsign mismatch."},
        {TypeU16(), I16(), "Sign-Unsign mismatch."},     {U32V2(), TypeI32(), "Sign-Unsign mismatch."},
        {Type(TYPE_RANGE, {}), TypeI32(), "NYI"},        {TypeF32V3(), Type(TYPE_OBJECT, {}), "NYI"},
    };
    for (const auto& c : cases) {
        try {
            MakeBinOp(OP_ADD, Var("a", c.left), Var("b", c.right));
            ADD_FAILURE() << c.message;
        } catch (const InternalError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(g_irelem_alloc_count.load(), elems);
    EXPECT_EQ(kfl_forest::g_node_alloc_count.load(), nodes);
}

TEST(KflElements, TupleSpreadAndSwizzleTypes)
{
    std::vector<Expr> args;
    args.push_back(Var("x", TypeI32()));
    args.push_back(Expr(new SpreadElem(Var("v", TypeF32V3()))));
    args.push_back(Var("y", TypeU8()));
    const std::vector<Type> types = TypesOf(args);
    // The spread counts with its lanes and not as one argument: 1 + 3 + 1 gives five types.
    const std::vector<Type> expected = {TypeI32(), TypeF32(), TypeF32(), TypeF32(), TypeU8()};
    EXPECT_EQ(types, expected);

    std::vector<Expr> items;
    items.push_back(Var("x", TypeI32()));
    items.push_back(Expr(new SpreadElem(Var("v", Type(TYPE_TUPLE, {Lane{2, 32}, Lane{2, 32}})))));
    items.push_back(Var("y", TypeU8()));
    const Expr tuple(new TupleElem(std::move(items)));
    // The same flattening applies to a tuple's own type: i32, two spread f32 lanes and u8 make
    // four lanes.
    EXPECT_EQ(kfl_test::TypeText(tuple->type), "<i32,f32,f32,u8>");

    // One index gives the scalar type and not a tuple of one lane. Several give a tuple in the
    // order of the indices, and an index may be repeated.
    EXPECT_EQ(Expr(new SwizzleCall(Var("p", TypeF32V4()), {2}))->type, TypeF32());
    EXPECT_EQ(Expr(new SwizzleCall(Var("p", TypeF32V4()), {0, 0, 1}))->type, TypeF32V3());
    EXPECT_EQ(kfl_test::TypeText(Expr(new SwizzleCall(Var("p", tuple->type), {3, 0}))->type), "<u8,i32>");
    // Four lanes allow the indices 0 to 3.
    EXPECT_THROW(Expr(new SwizzleCall(Var("p", TypeF32V4()), {4})), InternalError);
}

TEST(KflElements, TypesFromChildren)
{
    std::vector<Expr> stmts;
    stmts.push_back(MakeLet("a", MakeImmI32(1)));
    // A body that ends in a let yields no value, hence void. A body without statements is refused.
    EXPECT_EQ(Expr(new BodyElem(std::move(stmts)))->type.kind, TYPE_VOID);
    EXPECT_THROW(Expr(new BodyElem({})), InternalError);

    // The type comes from the branches; the i32 condition has no part in it.
    EXPECT_EQ(Expr(new IfEl(Var("c", TypeI32()), Var("t", TypeF32V3()), Var("e", TypeF32V3())))->type,
              TypeF32V3());
    std::vector<Expr> ranges;
    ranges.push_back(Expr(new RangeElem(MakeImmI32(0), MakeImmI32(4))));
    // The parameter i is declared as i32 while the body reads it as f32. The mismatch is useful
    // here: a result of f32 shows that the sum takes its type from the block's value and not from
    // its parameter.
    const Expr rsum(new ReduceSum(std::move(ranges), Block({{"i", TypeI32()}}, Var("i", TypeF32()))));
    EXPECT_EQ(rsum->type, TypeF32());
    EXPECT_EQ(static_cast<const BlockConsumer*>(static_cast<const ReduceSum*>(rsum.get()))->Block()->Kind(),
              ELEM_BLOCK);

    // The target is given as a scalar, but the operand's lanes are kept: u8v4 cast to f32 becomes
    // f32v4.
    EXPECT_EQ(kfl_test::IRText(MakeCast(TypeF32(), Var("p", TypeU8V4()))),
              "(call f32v4 cast [(var u8v4 p)])");
    EXPECT_EQ(kfl_test::IRText(MakeCast(TypeU8(), Var("x", TypeF32()))), "(call u8 cast [(var f32 x)])");
}

TEST(KflElements, ClonedReductionsDesignateTheirCopy)
{
    const TensorInfo src{"src", 0, 1, TypeI32()};
    const Expr rts(new ReduceToScalar(
        src, MakeImmI32(0), MakeImmI32(0),
        Block({{"i", TypeI32()}, {"e", TypeI32()}, {"acc", TypeI32()}}, Var("acc", TypeI32()))));
    const Expr dbr(new DefByReduce({"dst", 1, 1, TypeI32()}, MakeImmI32(1), MakeImmI32(0),
                                   Block({{"_", TypeI32()}}, Var("acc", TypeI32()))));
    for (const Expr* source : {&rts, &dbr}) {
        const Expr copy = source->Clone();
        // The two classes each have their own owner field, so the kind has to be checked before
        // the static_cast.
        const IRElem* owner = copy->Kind() == ELEM_REDUCE_TO_SCALAR
                                  ? static_cast<ReduceToScalar*>(copy.get())->owner
                                  : static_cast<DefByReduce*>(copy.get())->owner;
        const IRElem* sourceOwner = (*source)->Kind() == ELEM_REDUCE_TO_SCALAR
                                        ? static_cast<ReduceToScalar*>(source->get())->owner
                                        : static_cast<DefByReduce*>(source->get())->owner;
        // owner points to the reduction itself. A clone that merely copied the pointer would still
        // designate the source and be left dangling once the source is destroyed.
        EXPECT_EQ(owner, copy.get());
        EXPECT_EQ(sourceOwner, source->get());
        EXPECT_EQ(kfl_test::IRText(copy), kfl_test::IRText(*source));
        EXPECT_EQ(dynamic_cast<const BlockConsumer*>(copy.get())->BlockVarName(),
                  dynamic_cast<const BlockConsumer*>(source->get())->BlockVarName());
    }
    // A copied list is a plain list.
    const Expr list(new ExprVector({}));
    const Expr listCopy = list.Clone();
    // The clone keeps its kind but not its C++ class, so code that looks for lists has to ask
    // Kind() and not use a dynamic_cast to ExprVector.
    EXPECT_EQ(dynamic_cast<const ExprVector*>(listCopy.get()), nullptr);
    EXPECT_EQ(listCopy->Kind(), ELEM_VECTOR);
}

TEST(KflElements, ImmediatesAndTensorReads)
{
    EXPECT_EQ(kfl_test::IRText(MakeImm(TypeF32(), -3)), "(imm f32 -3)");
    EXPECT_EQ(kfl_test::IRText(MakeImm(TypeU32(), 7)), "(imm u32 7)");
    EXPECT_EQ(kfl_test::IRText(MakeImmI32(-1)), "(imm i32 -1)");
    // An immediate needs a scalar type; a tuple type is refused.
    try {
        MakeImm(TypeF32V3(), 1);
        ADD_FAILURE();
    } catch (const kfl_internal::InternalError& e) {
        EXPECT_STREQ(e.what(), "Unknown type");
    }

    std::vector<Expr> idx;
    idx.push_back(Var("x", TypeI32()));
    idx.push_back(Var("y", TypeI32()));
    // A read has the element type of the tensor, here u8v4, and the indices become a list child.
    const Expr read = MakeTensorCall({"img", 0, 2, TypeU8V4()}, std::move(idx));
    EXPECT_EQ(kfl_test::IRText(read), "(tcall u8v4 {img 2 u8v4} mode=0 [(var i32 x) (var i32 y)])");
    EXPECT_FALSE(static_cast<const Variable*>(MakeVariable(TypeI32(), "v").get())->External());
}

TEST(KflConstTensor, FromDataAndFromATileImage)
{
    const ConstTensor literal(TypeI32(), "lit", {1, 2, 3, 4, 5, 6}, {3, 2});
    EXPECT_EQ(literal.elementCount, 6);
    // The extra parentheses keep the commas within the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(literal.TensorInfo(), (TensorInfo{"lit", 0, 2, TypeI32()}));
    EXPECT_EQ(literal.DataStart()[5], 6u);
    // Extents of 2 by 2 need four values, and three are given.
    EXPECT_THROW(ConstTensor(TypeI32(), "bad", {1, 2, 3}, {2, 2}), InternalError);

    // Tiles are 128 pixels wide, so a width of 130 leaves only x = 128 and 129 in the second tile.
    // This tests that the partly used tile is cut to the image's width.
    vesk::CImageTile<vesk::CImage32, 128> image;
    ASSERT_TRUE(image.Resize(130, 2));
    image.SetTileColor(1, 0, vesk::TBpp32::FromWord(0x80112233u));
    image.PixelSet(5, 1, vesk::TBpp32::FromWord(0xFF010203u));
    const ConstTensor pixels("res", image);
    EXPECT_EQ(pixels.elementType, TypeU8V4());
    EXPECT_EQ(pixels.extents, (std::vector<uint64_t>{130, 2}));
    EXPECT_EQ(pixels.elementCount, 260);
    // Pixels lie row by row, at y * width + x: the pixel (5, 1) is at 130 + 5 = 135.
    EXPECT_EQ(pixels.data[1 * 130 + 5], 0xFF010203u);
    EXPECT_EQ(pixels.data[0], 0u);
    // x = 129 falls into tile 1, which was given one colour as a whole. Its index 259 is the last
    // of the 260 elements.
    EXPECT_EQ(pixels.data[1 * 130 + 129], 0x80112233u);

    EXPECT_EQ(pixels.LastUse(), -1);
    ConstTensor reader = literal;
    // Returns the value from before the update. The smaller number 1 noted afterwards does not
    // lower the stored 3.
    EXPECT_EQ(reader.UpdateLastUse(3), -1);
    EXPECT_EQ(reader.NoteReader(1), 3);
    EXPECT_EQ(reader.LastReader(), 3);
}
