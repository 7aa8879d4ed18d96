/*
 * Builds the elements of the expression tree and works out their types. Constructors take operands
 * as Expr handles, read any type they need from them in the base initialiser, and then pass them
 * to AddChild, which moves their nodes under the new element. A child's position is its role, and
 * an empty handle adds no child, so later ones move down by one. The Make helpers and
 * PromoteOperands choose result types and insert casts beforehand; the constructors convert
 * nothing.
 */
#include "kfl/ir/ir_elem.h"

#include "kfl/ir/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace kfl_internal {

using kfl_resource::GENERAL_NYI;
using kfl_resource::SIGN_UNSIGN_MISMATCH;

std::atomic<int32_t> g_irelem_alloc_count{0};

const char* BinOpText(int32_t code)
{
    // Indexed by operator code, so the order must follow the codes.
    static const char* const texts[] = {"+",  "-",  "*",  "/", "%",  "&",  "|", "^",  ">>",
                                        "<<", "==", "!=", "<", "<=", ">=", ">", "||", "&&"};
    return code >= 0 && code < OP_COUNT ? texts[code] : "";
}

const char* Call::FuncName(int32_t func)
{
    static const char* const names[] = {
        "abs",  "all", "any",        "atan2", "cast",  "ceil",      "clamp", "cos",      "cross",  "distance",
        "dot",  "exp", "exp2",       "floor", "fract", "inline",    "isinf", "isnan",    "length", "log",
        "log2", "!",   "max",        "min",   "mix",   "normalize", "pow",   "rand_f32", "round",  "saturate",
        "sign", "sin", "smoothstep", "sqrt",  "step",  "tan",       "trunc", "vec2",     "vec3",   "vec4"};
    // Ties the table's length to the codes but not its order: a new function's name must stand at
    // the index of its code.
    static_assert(std::size(names) == FUNC_COUNT);
    return func >= 0 && func < FUNC_COUNT ? names[func] : "";
}

IRElem::IRElem(int32_t kind, Type type) : elemKind(kind), type(std::move(type))
{
    g_irelem_alloc_count.fetch_add(1, std::memory_order_relaxed);
}

// The copy starts without a node, because a node belongs to one element. Children are not copied
// here either; CloneTree clones them one by one and links the copies.
IRElem::IRElem(const IRElem& o) : elemKind(o.elemKind), node(nullptr), type(o.type)
{
    g_irelem_alloc_count.fetch_add(1, std::memory_order_relaxed);
}

IRElem::~IRElem()
{
    g_irelem_alloc_count.fetch_sub(1, std::memory_order_relaxed);
}

size_t IRElem::ChildCount() const
{
    return node ? kfl_forest::ChildCount(node) : 0;
}

IRElem* IRElem::Child(size_t i) const
{
    kfl_forest::Node* c = node ? kfl_forest::ChildAt(node, i) : nullptr;
    return c ? c->elem : nullptr;
}

void IRElem::AddChild(Expr child)
{
    // Creates this element's node on the first call, even from within a constructor; an Expr
    // wrapped around the element later finds the same node.
    kfl_forest::Node* const parent = kfl_forest::NodeOf(this);
    if (kfl_forest::Node* n = child.Release()) kfl_forest::AppendChild(parent, n);
}

void IRElem::AddChildren(std::vector<Expr> children)
{
    for (Expr& c : children)
        AddChild(std::move(c));
}

// Keeps the highest unit seen and returns the value from before the call. With lastReader at 2,
// unit 1 returns 2 and changes nothing, while unit 5 returns 2 and leaves 5.
int32_t GlobalTensorLike::NoteReader(int32_t unit)
{
    const int32_t previous = lastReader;
    lastReader = std::max(lastReader, unit);
    return previous;
}

namespace {

// Puts a whole list under one child, so the positions of the children after it do not depend on
// its length. An empty list still takes up its place.
Expr ListOf(std::vector<Expr> items)
{
    return Expr(new ExprVector(std::move(items)));
}

// The value type of a block: that of its body, its only child.
Type BlockValueType(const ExprT<BlockElem>& block)
{
    const IRElem* body = block.Empty() ? nullptr : block->Child(0);
    return body ? body->type : Type();
}

} // namespace

ImmElem::ImmElem(Type type, float value) : ExprElem(ELEM_IMM, std::move(type))
{
    // Stores the float's bit pattern, not its numeric value: 1.0f becomes 0x3F800000. The integer
    // constructor keeps its 32 bits likewise, -1 becoming 0xFFFFFFFF.
    std::memcpy(&bits, &value, sizeof bits);
}

ImmElem::ImmElem(Type type, int32_t value) : ExprElem(ELEM_IMM, std::move(type)), bits(uint32_t(value)) {}

// Only meaningful for an immediate made from a float. The integer 1 would read back as a tiny
// denormal, not as 1.0.
float ImmElem::AsFloat() const
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

EnumElem::EnumElem(int64_t value) : ExprElem(ELEM_ENUM, Type(TYPE_ENUM, {Lane{0, 0}})), value(value) {}

Variable::Variable(Type type, std::string name, int32_t scope)
    : ExprElem(ELEM_VARIABLE, std::move(type)), name(std::move(name)), scope(scope)
{
}

// The type is taken as given; MakeBinOp is where it is derived from the operands.
BinOp::BinOp(Type type, int32_t op, Expr left, Expr right) : ExprElem(ELEM_BINOP, std::move(type)), op(op)
{
    AddChild(std::move(left));
    AddChild(std::move(right));
}

// The type is that of the then branch, read before the body moves the branch away. Children are
// condition, then and otherwise, so an IfEl without an else branch has two.
IfEl::IfEl(Expr condition, Expr then, Expr otherwise) : ExprElem(ELEM_IFEL, then ? then->type : Type())
{
    AddChild(std::move(condition));
    AddChild(std::move(then));
    AddChild(std::move(otherwise));
}

Call::Call(Type type, int32_t func, std::vector<Expr> args) : ExprElem(ELEM_CALL, std::move(type)), func(func)
{
    AddChild(ListOf(std::move(args)));
}

TensorCall::TensorCall(Type type, TensorInfo tensor, int32_t mode, uint8_t inRange, uint64_t lane,
                       std::vector<Expr> indices)
    : ExprElem(ELEM_TENSOR_CALL, std::move(type)), tensor(std::move(tensor)), mode(mode), inRange(inRange),
      lane(lane)
{
    AddChild(ListOf(std::move(indices)));
}

// The type is computed while items is still full, before the body moves it. Spread items count
// with each of their operand's lanes, so the tuple can have more lanes than items.
TupleElem::TupleElem(std::vector<Expr> items) : ExprElem(ELEM_TUPLE, Type::TupleOf(TypesOf(items)))
{
    AddChild(ListOf(std::move(items)));
}

TupleElem::TupleElem(std::vector<Expr> items, Type type) : ExprElem(ELEM_TUPLE, std::move(type))
{
    AddChild(ListOf(std::move(items)));
}

namespace {

Type SwizzleType(const Expr& operand, const std::vector<uint64_t>& indices)
{
    // Stands in for the lanes of an empty operand, so that any index then throws. It is a named
    // local because the reference below must stay valid through the loop.
    const std::vector<Lane> none;
    const std::vector<Lane>& lanes = operand ? operand->type.lanes : none;
    std::vector<Lane> picked;
    for (uint64_t i : indices) {
        if (i >= lanes.size()) throw InternalError("Swizzle index past the operand's lanes.");
        picked.push_back(lanes[size_t(i)]);
    }
    // One index gives a scalar, not a one-lane tuple: on a four-lane operand {2} is lane 2 alone,
    // and {0, 0, 1} a tuple of three. Indices may repeat.
    if (picked.size() == 1) return Type(picked[0]);
    return Type(TYPE_TUPLE, std::move(picked));
}

} // namespace

// The base is initialised before the members, so SwizzleType still sees the indices that the
// member then takes over.
SwizzleCall::SwizzleCall(Expr operand, std::vector<uint64_t> indices)
    : ExprElem(ELEM_SWIZZLE_CALL, SwizzleType(operand, indices)), indices(std::move(indices))
{
    AddChild(std::move(operand));
}

RangeElem::RangeElem(Expr lower, Expr upper) : ExprElem(ELEM_RANGE, Type(TYPE_RANGE, {}))
{
    AddChild(std::move(lower));
    AddChild(std::move(upper));
}

// Its own type has no lanes; TypesOf looks through to the operand when the spread stands in a
// list.
SpreadElem::SpreadElem(Expr operand) : ExprElem(ELEM_SPREAD, Type(TYPE_OBJECT, {}))
{
    AddChild(std::move(operand));
}

namespace {

// A body has the value of its last statement, so it needs at least one, and the last handle must
// not be empty.
Type LastStatementType(const std::vector<Expr>& statements)
{
    if (statements.empty() || !statements.back()) throw InternalError("Empty statement list of a body.");
    return statements.back()->type;
}

} // namespace

BodyElem::BodyElem(std::vector<Expr> statements) : ExprElem(ELEM_BODY, LastStatementType(statements))
{
    AddChild(ListOf(std::move(statements)));
}

BlockElem::BlockElem(std::vector<BlockParam> params, Expr body)
    : ExprElem(ELEM_BLOCK, Type(TYPE_OBJECT, {})), params(std::move(params))
{
    AddChild(std::move(body));
}

ReduceSum::ReduceSum(std::vector<Expr> ranges, ExprT<BlockElem> block)
    : ExprElem(ELEM_REDUCE_SUM, BlockValueType(block)), blockVarName(UniqueName('r'))
{
    AddChild(ListOf(std::move(ranges)));
    AddChild(std::move(block));
}

// The type comes from the block's body, not from init. ReduceToScalar does the opposite and takes
// init's type.
Reduce::Reduce(Expr init, std::vector<Expr> ranges, ExprT<BlockElem> block)
    : ExprElem(ELEM_REDUCE, BlockValueType(block)), blockVarName(UniqueName('r'))
{
    AddChild(std::move(init));
    AddChild(ListOf(std::move(ranges)));
    AddChild(std::move(block));
}

TensorIterator::TensorIterator(int32_t mode, TensorInfo tensor, ExprT<BlockElem> block)
    : ExprElem(ELEM_TENSOR_ITERATOR, BlockValueType(block)), mode(mode), blockVarName(UniqueName('r')),
      tensor(std::move(tensor))
{
    AddChild(std::move(block));
}

SamplerElem::SamplerElem(int32_t address, int32_t coord, TensorInfo tensor, std::vector<Expr> values)
    : ExprElem(ELEM_SAMPLER, Type(TYPE_OBJECT, {})), address(address), coord(coord), tensor(std::move(tensor))
{
    AddChild(ListOf(std::move(values)));
}

LoadExpr::LoadExpr(Type type, std::string name, TensorInfo tensor)
    : ExprElem(ELEM_LOAD_EXPR, std::move(type)), name(std::move(name)), tensor(std::move(tensor))
{
}

LoadExpr::LoadExpr(Type type, std::string name, TensorInfo tensor, Expr index)
    : LoadExpr(std::move(type), std::move(name), std::move(tensor))
{
    AddChild(std::move(index));
}

ReduceToScalar::ReduceToScalar(TensorInfo tensor, Expr dim, Expr init, ExprT<BlockElem> block)
    : ExprElem(ELEM_REDUCE_TO_SCALAR, init ? init->type : Type()), owner(this), blockVarName(UniqueName('r')),
      tensor(std::move(tensor))
{
    AddChild(std::move(dim));
    AddChild(std::move(init));
    AddChild(std::move(block));
}

// Written out because owner must point at the new element; a memberwise copy would leave it
// pointing at the source. The block variable's name is kept, not made anew, so the copy goes by
// the same name as its source.
ReduceToScalar::ReduceToScalar(const ReduceToScalar& o)
    : ExprElem(o), BlockConsumer(o), owner(this), blockVarName(o.blockVarName), tensor(o.tensor)
{
}

SamplerCall::SamplerCall(Type type, std::string name)
    : ExprElem(ELEM_SAMPLER_CALL, std::move(type)), name(std::move(name))
{
}

VectorElem::VectorElem() : OtherElem(ELEM_VECTOR, Type()) {}

ExprVector::ExprVector(std::vector<Expr> items)
{
    AddChildren(std::move(items));
}

Let::Let(std::string name, Expr value, uint8_t scope)
    : VoidExprElem(ELEM_LET), name(std::move(name)), scope(scope)
{
    AddChild(std::move(value));
}

VectorLet::VectorLet(std::string name) : VoidExprElem(ELEM_VECTOR_LET), name(std::move(name)) {}

VectorLet::VectorLet(std::string name, Expr value) : VectorLet(std::move(name))
{
    AddChild(std::move(value));
}

TupleLet::TupleLet(std::vector<std::string> names, Expr value)
    : VoidExprElem(ELEM_TUPLE_LET), names(std::move(names))
{
    AddChild(std::move(value));
}

InlineFuncLet::InlineFuncLet(std::string name) : VoidExprElem(ELEM_INLINE_FUNC_LET), name(std::move(name)) {}

InlineFuncLet::InlineFuncLet(std::string name, Expr call) : InlineFuncLet(std::move(name))
{
    AddChild(std::move(call));
}

VarLet::VarLet(std::string name) : VoidExprElem(ELEM_VAR_LET), name(std::move(name)) {}

VarLet::VarLet(std::string name, Expr value) : VarLet(std::move(name))
{
    AddChild(std::move(value));
}

ExecTensorInitialize::ExecTensorInitialize(std::vector<int64_t> extents, ExprT<BlockElem> block)
    : VoidExprElem(ELEM_EXEC_TENSOR_INITIALIZE), blockVarName(UniqueName('r')), extents(std::move(extents))
{
    AddChild(std::move(block));
}

TensorInfo ExecTensorInitialize::TargetInfo() const
{
    // Read from the tree on each call, so a replaced body shows up in the result. The target has
    // one dimension per block parameter and the body's type as its element type.
    const auto* block = static_cast<const BlockElem*>(Block());
    const IRElem* body = block ? block->Child(0) : nullptr;
    return {blockVarName, 1, block ? uint64_t(block->params.size()) : 0, body ? body->type : Type()};
}

TransformTensor::TransformTensor(TensorInfo tensor, int32_t mode, std::vector<Expr> args)
    : VoidExprElem(ELEM_TRANSFORM_TENSOR), blockVarName(UniqueName('r')), tensor(std::move(tensor)),
      mode(mode)
{
    AddChild(ListOf(std::move(args)));
}

DefByReduce::DefByReduce(TensorInfo tensor, Expr dim, Expr init, ExprT<BlockElem> block)
    : VoidExprElem(ELEM_DEF_BY_REDUCE), owner(this), blockVarName(UniqueName('r')), tensor(std::move(tensor))
{
    AddChild(std::move(dim));
    AddChild(std::move(init));
    AddChild(std::move(block));
}

// As with ReduceToScalar, owner has to be set to the copy itself while blockVarName stays the
// same.
DefByReduce::DefByReduce(const DefByReduce& o)
    : VoidExprElem(o), BlockConsumer(o), owner(this), blockVarName(o.blockVarName), tensor(o.tensor)
{
}

TensorInfo DefByReduce::TargetInfo() const
{
    const IRElem* init = Child(1);
    // Reducing removes one dimension: 3 become 2. The test keeps 0 at 0 instead of letting the
    // subtraction wrap.
    return {blockVarName, 1, tensor.dimensions > 0 ? tensor.dimensions - 1 : 0, init ? init->type : Type()};
}

CompoundAssignment::CompoundAssignment(Expr target, Expr value) : VoidExprElem(ELEM_COMPOUND_ASSIGNMENT)
{
    AddChild(std::move(target));
    AddChild(std::move(value));
}

AllocateStmt::AllocateStmt(Type elementType, std::string name)
    : VoidExprElem(ELEM_ALLOCATE_STMT), elementType(std::move(elementType)), name(std::move(name))
{
}

AllocateStmt::AllocateStmt(Type elementType, std::string name, Expr count)
    : AllocateStmt(std::move(elementType), std::move(name))
{
    AddChild(std::move(count));
}

StoreStmt::StoreStmt(std::string name) : VoidExprElem(ELEM_STORE_STMT), name(std::move(name)) {}

StoreStmt::StoreStmt(std::string name, Expr index, Expr value) : StoreStmt(std::move(name))
{
    AddChild(std::move(index));
    AddChild(std::move(value));
}

VarStore::VarStore(std::string name, Expr value) : VoidExprElem(ELEM_VAR_STORE), name(std::move(name))
{
    AddChild(std::move(value));
}

CallStmt::CallStmt(std::string name) : VoidExprElem(ELEM_CALL_STMT), name(std::move(name)) {}

// This form has an argument list child even when args is empty; the constructor with only a name
// has no child at all.
CallStmt::CallStmt(std::string name, std::vector<Expr> args) : CallStmt(std::move(name))
{
    AddChild(ListOf(std::move(args)));
}

// Children are lower, upper and body, in that order.
ForStmt::ForStmt(std::string name, Expr lower, Expr upper, Expr body)
    : VoidExprElem(ELEM_FOR_STMT), name(std::move(name))
{
    AddChild(std::move(lower));
    AddChild(std::move(upper));
    AddChild(std::move(body));
}

// --- Helpers ---

std::vector<Type> TypesOf(const std::vector<Expr>& exprs)
{
    std::vector<Type> out;
    for (const Expr& e : exprs) {
        // Empty handles add no type, matching AddChildren, which adds no child for them.
        if (!e) continue;
        // A spread adds one type per lane of its operand: a scalar followed by a spread of a
        // three-lane tuple gives four types.
        if (e->Kind() == ELEM_SPREAD) {
            if (const IRElem* operand = e->Child(0))
                for (const Lane& lane : operand->type.lanes)
                    out.push_back(Type(lane));
        } else {
            out.push_back(e->type);
        }
    }
    return out;
}

namespace {

// The one lane two scalar lanes unify to; see PromoteOperands.
Lane UnifyLanes(Lane l, Lane r)
{
    if (l == r) return l;
    // Kind 2 wins over the other kinds, and the result is 32 wide whatever the widths were. Two
    // equal lanes have already returned unchanged, so they keep their own width.
    if (l.kind == 2 || r.kind == 2) return Lane{2, 32};
    if (l.kind == r.kind) return Lane{l.kind, std::max(l.width, r.width)};
    const Lane& u = l.kind == 1 ? l : r;
    const Lane& s = l.kind == 1 ? r : l;
    // Kinds 1 and 0 unify only when the kind 0 lane is strictly wider: widths 8 and 32 give {0,
    // 32}, while 32 and 32 throw.
    if (u.width < s.width) return s;
    throw InternalError(SIGN_UNSIGN_MISMATCH);
}

bool IsScalarType(const Type& t)
{
    return t.IsScalar() && t.lanes.size() == 1;
}

} // namespace

void PromoteOperands(Expr& left, Expr& right)
{
    const Type& lt = left->type;
    const Type& rt = right->type;
    if (lt == rt) return;
    // Equal types of any shape have already passed; differing ones can only be unified when both
    // are scalars of one lane.
    if (!IsScalarType(lt) || !IsScalarType(rt)) throw InternalError(GENERAL_NYI);
    const Type unified(UnifyLanes(lt.lanes[0], rt.lanes[0]));
    // The cast takes over the old operand, so lt still refers to a living element afterwards. With
    // lanes {0, 32} and {2, 32} only the left operand is wrapped; both are when neither has the
    // unified type.
    if (!(lt == unified)) ConvertTo(left, unified);
    if (!(right->type == unified)) ConvertTo(right, unified);
}

Expr MakeBinOp(int32_t op, Expr left, Expr right)
{
    if (!left || !right) throw InternalError("Missing operand of a binary operation.");
    Type base;
    if (left->type.IsTuple() || right->type.IsTuple()) {
        if (left->type.IsTuple() && right->type.IsTuple()) {
            // Two tuples take the left one's type, and no casts are inserted.
            base = left->type;
        } else {
            const Type& tuple = left->type.IsTuple() ? left->type : right->type;
            const Type& scalar = left->type.IsTuple() ? right->type : left->type;
            if (!IsScalarType(scalar)) throw InternalError(GENERAL_NYI);
            // Only the result type is worked out here; the scalar operand gets no cast and the
            // operands keep their sides. Four lanes {1, 8} multiplied by a {2, 32} scalar give
            // four lanes {2, 32}.
            base = tuple;
            // A shift keeps its operand's lanes: the count's signedness never meets them.
            if (op != OP_SHR && op != OP_SHL)
                for (Lane& lane : base.lanes)
                    lane = UnifyLanes(lane, scalar.lanes[0]);
        }
    } else {
        // Promotion may replace left by a cast, so its type is read only afterwards. A shift skips
        // this: the count keeps its own type and the result has the left operand's.
        if (op != OP_SHR && op != OP_SHL) PromoteOperands(left, right);
        base = left->type;
    }
    Type result = base;
    // Comparisons and logical operators yield 32-bit integers, one per lane for tuples, whatever
    // the operands' type. The range test relies on these operator codes being contiguous, from
    // OP_EQ to OP_LOGICAL_AND.
    if (op >= OP_EQ && op <= OP_LOGICAL_AND) {
        if (base.IsTuple())
            result = Type(TYPE_TUPLE, std::vector<Lane>(base.lanes.size(), Lane{0, 32}));
        else
            result = TypeI32();
    }
    return Expr(new BinOp(std::move(result), op, std::move(left), std::move(right)));
}

void ConvertTo(Expr& expr, const Type& type)
{
    std::vector<Expr> args;
    // Moving empties the caller's handle, which the next statement refills with the cast that now
    // owns the old tree.
    args.push_back(std::move(expr));
    expr = Expr(new Call(type, Call::CAST, std::move(args)));
}

Expr MakeCast(const Type& type, Expr operand)
{
    Type target = type;
    // Casting a tuple goes lane by lane: a three-lane operand cast to a scalar float type gives
    // three float lanes. Only the first lane of the requested type is used, unlike in ConvertTo,
    // which takes the type as it is.
    if (operand && operand->type.IsTuple() && !type.lanes.empty())
        target = Type(TYPE_TUPLE, std::vector<Lane>(operand->type.lanes.size(), type.lanes[0]));
    std::vector<Expr> args;
    args.push_back(std::move(operand));
    return Expr(new Call(std::move(target), Call::CAST, std::move(args)));
}

Expr MakeClamp(Expr value, Expr lower, Expr upper)
{
    // Read before value is moved into the argument list. The result has the value's type, and the
    // bounds are passed on without conversion.
    Type type = value ? value->type : Type();
    std::vector<Expr> args;
    args.push_back(std::move(value));
    args.push_back(std::move(lower));
    args.push_back(std::move(upper));
    return Expr(new Call(std::move(type), Call::CLAMP, std::move(args)));
}

Expr MakePow(Expr base, Expr exponent)
{
    Type type = base ? base->type : Type();
    std::vector<Expr> args;
    args.push_back(std::move(base));
    args.push_back(std::move(exponent));
    return Expr(new Call(std::move(type), Call::POW, std::move(args)));
}

Expr MakeVariable(const Type& type, const std::string& name)
{
    return Expr(new Variable(type, name, 0));
}

Expr MakeLet(const std::string& name, Expr value)
{
    return Expr(new Let(name, std::move(value), 0));
}

Expr MakeImmF32(float value)
{
    return Expr(new ImmElem(TypeF32(), value));
}

Expr MakeImm(const Type& type, int32_t value)
{
    switch (type.kind) {
    case TYPE_FLOAT:
        // The number is converted before it is stored, so 1 is kept as the bits of 1.0f; the
        // integer kinds below keep the value's own bits.
        return Expr(new ImmElem(type, float(value)));
    case TYPE_INT:
    case TYPE_UINT:
        return Expr(new ImmElem(type, value));
    default:
        throw InternalError("Unknown type");
    }
}

Expr MakeImmI32(int32_t value)
{
    return Expr(new ImmElem(TypeI32(), value));
}

Expr MakeImmFromFloat(const Type& type, float value)
{
    // Saturating conversions: a float outside the integer's range has no defined cast.
    auto saturate = [](float v, double lo, double hi) -> double {
        if (std::isnan(v)) return 0.0;
        // Clamps in double because 2147483647 has no exact float and would round up to 2147483648,
        // which is out of range. Truncation goes toward zero: 2.9 gives 2, -2.9 gives -2, and 1e10
        // ends at 2147483647.
        return std::trunc(std::clamp(double(v), lo, hi));
    };
    switch (type.kind) {
    case TYPE_FLOAT:
        return Expr(new ImmElem(type, value));
    case TYPE_INT:
        return Expr(new ImmElem(type, int32_t(saturate(value, -2147483648.0, 2147483647.0))));
    case TYPE_UINT: {
        // Saturates to the 64-bit range and then keeps the low 32 bits, so unsigned values wrap:
        // -1.0 gives 0xFFFFFFFF and 4294967296.0 gives 0. The upper bound is the largest double
        // below 2^63; the next one would overflow the cast.
        const int64_t wide = int64_t(saturate(value, -9223372036854775808.0, 9223372036854774784.0));
        return Expr(new ImmElem(type, int32_t(uint32_t(uint64_t(wide)))));
    }
    default:
        throw std::runtime_error("Unknown type");
    }
}

Expr MakeTensorCall(const TensorInfo& tensor, std::vector<Expr> indices)
{
    // The call has the tensor's element type, and its mode, inRange and lane all start at 0.
    return Expr(new TensorCall(tensor.elementType, tensor, 0, 0, 0, std::move(indices)));
}

} // namespace kfl_internal
