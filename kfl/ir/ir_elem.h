// The IR element classes of the filter language, the tensor descriptions and the construction helpers.
// Constructors take child expressions as handles and append their nodes in argument order; a list
// argument becomes one ExprVector child. Clone copies an element's own fields; CloneTree the children.
#pragma once

#include "kfl/ir/forest.h"
#include "kfl/ir/ir_type.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kfl_internal {

enum ElemKind : int32_t {
    ELEM_IMM = 0,
    ELEM_ENUM = 1,
    ELEM_VARIABLE = 2,
    ELEM_BINOP = 3,
    ELEM_IFEL = 4,
    ELEM_CALL = 5,
    ELEM_TENSOR_CALL = 6,
    ELEM_TUPLE = 7,
    ELEM_SWIZZLE_CALL = 8,
    ELEM_RANGE = 9,
    ELEM_REDUCE_SUM = 10,
    ELEM_REDUCE = 11,
    ELEM_TENSOR_ITERATOR = 12,
    ELEM_SAMPLER = 13,
    ELEM_SPREAD = 14,
    ELEM_BODY = 15,
    ELEM_BLOCK = 16,
    ELEM_LOAD_EXPR = 17,
    ELEM_REDUCE_TO_SCALAR = 18,
    ELEM_SAMPLER_CALL = 19,
    ELEM_VECTOR = 20,
    ELEM_LET = 21,
    ELEM_VECTOR_LET = 22,
    ELEM_TUPLE_LET = 23,
    ELEM_INLINE_FUNC_LET = 24,
    ELEM_VAR_LET = 25,
    ELEM_EXEC_TENSOR_INITIALIZE = 26,
    ELEM_TRANSFORM_TENSOR = 27,
    ELEM_DEF_BY_REDUCE = 28,
    ELEM_COMPOUND_ASSIGNMENT = 29,
    ELEM_ALLOCATE_STMT = 30,
    ELEM_STORE_STMT = 31,
    ELEM_VAR_STORE = 32,
    ELEM_CALL_STMT = 33,
    ELEM_FOR_STMT = 34,
};

// BinOp operator codes; 10 to 17 compare or join, 8 and 9 shift.
enum BinOpCode : int32_t {
    OP_ADD = 0,
    OP_SUB = 1,
    OP_MUL = 2,
    OP_DIV = 3,
    OP_MOD = 4,
    OP_AND = 5,
    OP_OR = 6,
    OP_XOR = 7,
    OP_SHR = 8,
    OP_SHL = 9,
    OP_EQ = 10,
    OP_NE = 11,
    OP_LT = 12,
    OP_LE = 13,
    OP_GE = 14,
    OP_GT = 15,
    OP_LOGICAL_OR = 16,
    OP_LOGICAL_AND = 17,
    OP_COUNT = 18,
};
// The C-like operator generated code writes for a code; "" for other values.
const char* BinOpText(int32_t code);

// The element's node holds its children; every constructor counts the element in the live counter.
class IRElem
{
public:
    IRElem& operator=(const IRElem&) = delete;
    virtual ~IRElem();
    // A node-less, childless copy of the same class, kind, type and fields.
    virtual std::unique_ptr<IRElem> Clone() const = 0;

    int32_t Kind() const { return elemKind; }
    size_t ChildCount() const;
    // Null past the last child.
    IRElem* Child(size_t i) const;
    // Moves the expressions under the element, after its children, in order.
    void AddChild(Expr child);
    void AddChildren(std::vector<Expr> children);

    const int32_t elemKind;
    kfl_forest::Node* node = nullptr;
    Type type;

protected:
    IRElem(int32_t kind, Type type);
    // A copy starts outside the forest.
    IRElem(const IRElem& o);
};

// Elements live; an atomic, as the node counter.
extern std::atomic<int32_t> g_irelem_alloc_count;

class BaseExprElem : public IRElem
{
protected:
    using IRElem::IRElem;
};

template <class T> class ExprElem : public BaseExprElem
{
public:
    std::unique_ptr<IRElem> Clone() const override
    {
        return std::make_unique<T>(static_cast<const T&>(*this));
    }

protected:
    ExprElem(int32_t kind, Type type) : BaseExprElem(kind, std::move(type)) {}
};

class BaseVoidElem : public BaseExprElem
{
protected:
    explicit BaseVoidElem(int32_t kind) : BaseExprElem(kind, Type()) {}
};

template <class T> class VoidExprElem : public BaseVoidElem
{
public:
    std::unique_ptr<IRElem> Clone() const override
    {
        return std::make_unique<T>(static_cast<const T&>(*this));
    }

protected:
    explicit VoidExprElem(int32_t kind) : BaseVoidElem(kind) {}
};

template <class T> class OtherElem : public IRElem
{
public:
    std::unique_ptr<IRElem> Clone() const override
    {
        return std::make_unique<T>(static_cast<const T&>(*this));
    }

protected:
    OtherElem(int32_t kind, Type type) : IRElem(kind, std::move(type)) {}
};

// An element that runs a block: the block child and the name of the block's variable.
class BlockConsumer
{
public:
    virtual ~BlockConsumer() = default;
    virtual IRElem* Block() const = 0;
    virtual std::string BlockVarName() const = 0;
};

// The description of a tensor.
struct TensorInfo
{
    std::string name;
    // 1 for a tensor local to a block, 0 for a program-level tensor.
    uint8_t local = 0;
    uint64_t dimensions = 0;
    Type elementType;

    bool operator==(const TensorInfo&) const = default;
};

// A program-level tensor: its description and the last unit that reads it.
class GlobalTensorLike
{
public:
    virtual ~GlobalTensorLike() = default;
    // Keeps the larger of the kept index and the unit's; returns the previous index.
    virtual int32_t NoteReader(int32_t unit);
    virtual int32_t LastReader() const { return lastReader; }
    virtual kfl_internal::TensorInfo TensorInfo() const = 0;

    int32_t UpdateLastUse(int32_t unit) { return NoteReader(unit); }
    int32_t LastUse() const { return LastReader(); }

protected:
    int32_t lastReader = -1;
};

// --- Values ---

class ImmElem : public ExprElem<ImmElem>
{
public:
    ImmElem(Type type, float value);
    ImmElem(Type type, int32_t value);

    int32_t AsInt() const { return int32_t(bits); }
    uint32_t AsUInt() const { return bits; }
    float AsFloat() const;

    // The 32 bits, read by the type's kind.
    uint32_t bits = 0;
};

class EnumElem : public ExprElem<EnumElem>
{
public:
    explicit EnumElem(int64_t value);

    int64_t value;
};

class Variable : public ExprElem<Variable>
{
public:
    // scope 1: a program-level value (parameter, global, engine colour, tensor extent), which the run
    // supplies; 0: a value computed in the unit.
    Variable(Type type, std::string name, int32_t scope);

    bool External() const { return scope == 1; }

    std::string name;
    int32_t scope;
};

class BinOp : public ExprElem<BinOp>
{
public:
    // MakeBinOp types and unifies; this only assembles.
    BinOp(Type type, int32_t op, Expr left, Expr right);

    int32_t op;
};

class IfEl : public ExprElem<IfEl>
{
public:
    IfEl(Expr condition, Expr then, Expr otherwise);
};

class Call : public ExprElem<Call>
{
public:
    enum FuncType : int32_t {
        ABS = 0,
        ALL,
        ANY,
        ATAN2,
        CAST,
        CEIL,
        CLAMP,
        COS,
        CROSS,
        DISTANCE,
        DOT,
        EXP,
        EXP2,
        FLOOR,
        FRACT,
        INLINE,
        ISINF,
        ISNAN,
        LENGTH,
        LOG,
        LOG2,
        NOT,
        MAX,
        MIN,
        MIX,
        NORMALIZE,
        POW,
        RAND_F32,
        ROUND,
        SATURATE,
        SIGN,
        SIN,
        SMOOTHSTEP,
        SQRT,
        STEP,
        TAN,
        TRUNC,
        VEC2,
        VEC3,
        VEC4,
        FUNC_COUNT
    };
    // The name generated code writes for a function code; "" for other values.
    static const char* FuncName(int32_t func);

    Call(Type type, int32_t func, std::vector<Expr> args);

    int32_t func;
    // The called inline function's registry index for INLINE, else 0; set by the caller.
    uint64_t inlineIndex = 0;
};

class TensorCall : public ExprElem<TensorCall>
{
public:
    TensorCall(Type type, TensorInfo tensor, int32_t mode, uint8_t inRange, uint64_t lane,
               std::vector<Expr> indices);

    TensorInfo tensor;
    // 0 element read, 1 read of one lane, 2 normalised coordinate, 3 in-bounds test.
    int32_t mode;
    uint8_t inRange;
    uint64_t lane;
};

class TupleElem : public ExprElem<TupleElem>
{
public:
    explicit TupleElem(std::vector<Expr> items);
    // The caller vouches that the type is the tuple of the items' lanes.
    TupleElem(std::vector<Expr> items, Type type);
};

class SwizzleCall : public ExprElem<SwizzleCall>
{
public:
    // An index past the operand's lanes is an InternalError (the parser checks first).
    SwizzleCall(Expr operand, std::vector<uint64_t> indices);

    std::vector<uint64_t> indices;
};

class RangeElem : public ExprElem<RangeElem>
{
public:
    RangeElem(Expr lower, Expr upper);
};

class SpreadElem : public ExprElem<SpreadElem>
{
public:
    explicit SpreadElem(Expr operand);
};

// A statement sequence whose value is its last statement's.
class BodyElem : public ExprElem<BodyElem>
{
public:
    // The list must not be empty (an empty one is an InternalError).
    explicit BodyElem(std::vector<Expr> statements);
};

struct BlockParam
{
    // "_" for an unnamed parameter.
    std::string name;
    Type type;

    bool operator==(const BlockParam&) const = default;
};

class BlockElem : public ExprElem<BlockElem>
{
public:
    BlockElem(std::vector<BlockParam> params, Expr body);

    std::vector<BlockParam> params;
};

class ReduceSum : public ExprElem<ReduceSum>, public BlockConsumer
{
public:
    ReduceSum(std::vector<Expr> ranges, ExprT<BlockElem> block);
    IRElem* Block() const override { return Child(1); }
    std::string BlockVarName() const override { return blockVarName; }

    std::string blockVarName;
};

class Reduce : public ExprElem<Reduce>, public BlockConsumer
{
public:
    Reduce(Expr init, std::vector<Expr> ranges, ExprT<BlockElem> block);
    IRElem* Block() const override { return Child(2); }
    std::string BlockVarName() const override { return blockVarName; }

    std::string blockVarName;
};

class TensorIterator : public ExprElem<TensorIterator>, public BlockConsumer
{
public:
    // mode 0 sum, 1 for_each.
    TensorIterator(int32_t mode, TensorInfo tensor, ExprT<BlockElem> block);
    IRElem* Block() const override { return Child(0); }
    std::string BlockVarName() const override { return blockVarName; }

    int32_t mode;
    std::string blockVarName;
    TensorInfo tensor;
};

class SamplerElem : public ExprElem<SamplerElem>
{
public:
    // address 0 None, 1 ClampToEdge, 2 ClampToBorderValue; coord 0 Pixel, 1 NormalizedNearest,
    // 2 NormalizedLinear. values: the border value when one was given.
    SamplerElem(int32_t address, int32_t coord, TensorInfo tensor, std::vector<Expr> values);

    int32_t address;
    int32_t coord;
    TensorInfo tensor;
};

class LoadExpr : public ExprElem<LoadExpr>
{
public:
    LoadExpr(Type type, std::string name, TensorInfo tensor);
    LoadExpr(Type type, std::string name, TensorInfo tensor, Expr index);

    std::string name;
    TensorInfo tensor;
};

// Reduction of a one-dimensional tensor to a value. owner designates the element itself, in copies too.
class ReduceToScalar : public ExprElem<ReduceToScalar>, public BlockConsumer
{
public:
    ReduceToScalar(TensorInfo tensor, Expr dim, Expr init, ExprT<BlockElem> block);
    ReduceToScalar(const ReduceToScalar& o);
    IRElem* Block() const override { return Child(2); }
    std::string BlockVarName() const override { return blockVarName; }

    IRElem* owner;
    std::string blockVarName;
    TensorInfo tensor;
};

class SamplerCall : public ExprElem<SamplerCall>
{
public:
    // The builder appends the sampler and the coordinate list.
    SamplerCall(Type type, std::string name);

    std::string name;
};

class VectorElem : public OtherElem<VectorElem>
{
public:
    VectorElem();
};

// What constructors make; its copy is a plain VectorElem.
class ExprVector : public VectorElem
{
public:
    explicit ExprVector(std::vector<Expr> items);
};

// --- Statements ---

class Let : public VoidExprElem<Let>
{
public:
    // scope 1: visible to generated code (source lets, bounds and print temporaries); 0 hidden.
    Let(std::string name, Expr value, uint8_t scope);

    bool Visible() const { return scope == 1; }

    std::string name;
    uint8_t scope;
};

class VectorLet : public VoidExprElem<VectorLet>
{
public:
    explicit VectorLet(std::string name);
    VectorLet(std::string name, Expr value);

    std::string name;
};

class TupleLet : public VoidExprElem<TupleLet>
{
public:
    // "_" for a component that is not bound.
    TupleLet(std::vector<std::string> names, Expr value);

    std::vector<std::string> names;
};

class InlineFuncLet : public VoidExprElem<InlineFuncLet>
{
public:
    explicit InlineFuncLet(std::string name);
    // The child is an inline Call.
    InlineFuncLet(std::string name, Expr call);

    std::string name;
};

class VarLet : public VoidExprElem<VarLet>
{
public:
    explicit VarLet(std::string name);
    VarLet(std::string name, Expr value);

    std::string name;
};

class ExecTensorInitialize : public VoidExprElem<ExecTensorInitialize>, public BlockConsumer
{
public:
    ExecTensorInitialize(std::vector<int64_t> extents, ExprT<BlockElem> block);
    IRElem* Block() const override { return Child(0); }
    // The local tensor it fills: one dimension per block parameter, of the block body's value type.
    TensorInfo TargetInfo() const;
    std::string BlockVarName() const override { return blockVarName; }

    std::string blockVarName;
    std::vector<int64_t> extents;
};

class TransformTensor : public VoidExprElem<TransformTensor>
{
public:
    // mode 0 accumulate and cumsum, 1 sort.
    TransformTensor(TensorInfo tensor, int32_t mode, std::vector<Expr> args);

    std::string blockVarName;
    TensorInfo tensor;
    int32_t mode;
};

class DefByReduce : public VoidExprElem<DefByReduce>, public BlockConsumer
{
public:
    DefByReduce(TensorInfo tensor, Expr dim, Expr init, ExprT<BlockElem> block);
    DefByReduce(const DefByReduce& o);
    // The local tensor it defines: one dimension fewer than the reduced one, of the reduction's value type.
    TensorInfo TargetInfo() const;
    IRElem* Block() const override { return Child(2); }
    std::string BlockVarName() const override { return blockVarName; }

    IRElem* owner;
    std::string blockVarName;
    TensorInfo tensor;
};

// target += value, the target a TensorCall.
class CompoundAssignment : public VoidExprElem<CompoundAssignment>
{
public:
    CompoundAssignment(Expr target, Expr value);
};

class AllocateStmt : public VoidExprElem<AllocateStmt>
{
public:
    AllocateStmt(Type elementType, std::string name);
    AllocateStmt(Type elementType, std::string name, Expr count);

    Type elementType;
    std::string name;
};

class StoreStmt : public VoidExprElem<StoreStmt>
{
public:
    explicit StoreStmt(std::string name);
    StoreStmt(std::string name, Expr index, Expr value);

    std::string name;
};

class VarStore : public VoidExprElem<VarStore>
{
public:
    VarStore(std::string name, Expr value);

    std::string name;
};

class CallStmt : public VoidExprElem<CallStmt>
{
public:
    explicit CallStmt(std::string name);
    // The arguments become one ExprVector child, empty or not.
    CallStmt(std::string name, std::vector<Expr> args);

    std::string name;
};

class ForStmt : public VoidExprElem<ForStmt>
{
public:
    ForStmt(std::string name, Expr lower, Expr upper, Expr body);

    std::string name;
};

// --- Helpers ---

// One type per expression, a spread contributing one scalar per lane of its operand.
std::vector<Type> TypesOf(const std::vector<Expr>& exprs);

// Makes the two scalar operands one type, wrapping one in a cast: float wins; integers of one signedness
// widen to the wider width; an unsigned operand narrower than the signed one becomes that signed type.
// Any other mix of signedness is InternalError SIGN_UNSIGN_MISMATCH; an operand that is not a scalar is
// InternalError GENERAL_NYI.
void PromoteOperands(Expr& left, Expr& right);
// The BinOp of the code, typed: comparisons and logic give i32 (i32 lanes for tuples); shifts keep the
// left type and convert nothing; a tuple with a scalar takes, lane by lane, the type the scalar rule
// gives, without converting.
Expr MakeBinOp(int32_t op, Expr left, Expr right);
// The handle afterwards holds a cast of its former expression to the type.
void ConvertTo(Expr& expr, const Type& type);
// A cast to the scalar type, or lane by lane to it for a tuple operand.
Expr MakeCast(const Type& type, Expr operand);
Expr MakeClamp(Expr value, Expr lower, Expr upper);
Expr MakePow(Expr base, Expr exponent);
Expr MakeVariable(const Type& type, const std::string& name);
Expr MakeLet(const std::string& name, Expr value);
Expr MakeImmF32(float value);
// A float immediate of the value for a float type, an integer one for int and uint; any other type is an
// InternalError "Unknown type".
Expr MakeImm(const Type& type, int32_t value);
Expr MakeImmI32(int32_t value);
// An immediate of the scalar type from a float value: truncated toward zero and saturated for integers
// (NaN gives 0), the low 32 bits of the 64-bit truncation for uint; any other type is a runtime_error.
Expr MakeImmFromFloat(const Type& type, float value);
// A plain read of the tensor at the indices.
Expr MakeTensorCall(const TensorInfo& tensor, std::vector<Expr> indices);

} // namespace kfl_internal
