// The back end's rewrite of unit bodies into kernel form: three expression passes over every statement
// (hoisting what must stand as a statement of its own, splitting tuples into lanes, turning tensor reads
// into buffer loads), then the lowering of statements into kernel statements, inline functions expanded
// with prefixed names.
#pragma once

#include "kfl/front/inline_funcs.h"
#include "kfl/front/tree_builder.h"
#include "kfl/ir/ir_elem.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kfl_internal {

// --- Names and small builders ---

// "rres." + construct + "." + i: lane i of a block construct's or a sampler call's result.
std::string ResultVarName(const std::string& construct, size_t i);
// "b_" + tensor + "." + lane: one buffer of a tensor.
std::string BufferName(const std::string& tensor, uint64_t lane);
// A tuple of 2 to 4 lanes of one scalar type: held whole in one buffer and one native value.
bool IsVectorType(const Type& type);
// One Variable per lane of the type, named name.i, of the lane's scalar type and the scope.
Expr MakeLaneVariables(const Type& type, const std::string& name, int32_t scope);
// The int32 extent variable of the tensor's dimension: scope 1 for a program-level tensor, 0 for a local.
Expr MakeExtentRef(const TensorInfo& tensor, size_t dim);
// expression - k, k an immediate of the expression's type.
Expr MakeSubImm(Expr expression, int32_t k);
// The flat element index i0 + E0 * (i1 + E1 * (...)), dimension 0 fastest.
Expr FlatIndex(const TensorInfo& tensor, std::vector<Expr> indices);
// The flat index as int32, clamped into the tensor unless it is the immediate 0.
Expr ClampedFlatIndex(const TensorInfo& tensor, std::vector<Expr> indices);
// A load of the tensor's buffer for the lane at the indices, clamped unless inRange.
Expr MakeLoad(const TensorInfo& tensor, const Type& type, uint8_t inRange, uint64_t lane,
              std::vector<Expr> indices);

// Presents a transform through the block-consumer interface: its block is the second member of its
// argument list.
class TransAccmAccessor : public BlockConsumer
{
public:
    explicit TransAccmAccessor(const TransformTensor* transform) : transform(transform) {}
    // Null when the argument list has fewer than two members.
    IRElem* Block() const override;
    std::string BlockVarName() const override { return transform->blockVarName; }

    const TransformTensor* transform;
};

// --- The walk ---

// Where the post-order walk stands in one statement, and the replacement of the element there.
class WalkPosition
{
public:
    WalkPosition(Expr& statement) : statement(statement), root(statement.node), current(statement.node) {}

    // Puts the replacement where the current element stands and returns that element with its subtree.
    // Replacing the root makes the replacement the whole statement and ends the walk.
    Expr Replace(Expr replacement);

    Expr& statement;
    kfl_forest::Node* root;
    kfl_forest::Node* current;
    bool rootReplaced = false;
};

// --- The three expression passes ---

class LetHoister
{
public:
    // The statements hoisted out of the statement, in hoisting order, then the statement itself.
    std::vector<Expr> HoistStatement(Expr statement);
    void HoistOne(IRElem* elem, WalkPosition& at);

private:
    std::vector<Expr> hoisted;
};

class TupleSpreadExpander
{
public:
    Expr ExpandStatement(Expr statement);
    // The replacement of the element after its spread arguments are flattened, or nothing.
    std::optional<Expr> ReplaceOne(IRElem* elem);
};

class TensorReadLowerer
{
public:
    Expr ExpandStatement(Expr statement);
    std::optional<Expr> ReplaceOne(IRElem* elem);
};

// The three passes, each over the whole list, in order.
std::vector<Expr> ExpandStatements(std::vector<Expr> statements);
// The passes, then the lowering.
std::vector<Expr> RewriteStatements(std::vector<Expr> statements,
                                    const kfl_ir_util::InlineFuncRegistry& registry);
// A new body of the rewritten statements of the body, which is left without them.
Expr RewriteBody(Expr body, const kfl_ir_util::InlineFuncRegistry& registry);

// --- Lowering ---

std::vector<Expr> LowerStatements(std::vector<Expr> statements,
                                  const kfl_ir_util::InlineFuncRegistry& registry);
std::vector<Expr> LowerStatement(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry);

// --- Local tensors ---

// The number of arrays a tensor of the element type has: 1 for a vector of equal lanes, else one per lane.
size_t ArraySlotCount(const Type& elementType);
// count * lanes, in int32.
Expr ScaleByLanes(Expr count, int32_t lanes);
// The arrays of a local tensor of count elements.
std::vector<Expr> AllocateLocalArrays(const TensorInfo& tensor, Expr count);
// The stores of one element at the indices, unclamped.
std::vector<Expr> StoreLocalElement(const TensorInfo& tensor, std::vector<Expr> indices, Expr value);
// The element at the indices, clamped into the tensor: one load, or a tuple of one load per lane.
Expr LoadLocalElement(const TensorInfo& tensor, std::vector<Expr> indices);
// The lets binding the element at the declared index variables to the name; nothing for "_".
std::vector<Expr> BindLocalElement(const TensorInfo& tensor, const std::string& name,
                                   const std::vector<BlockParam>& indices);
// Extent lets, the arrays and the loop nest that fills them, dimension 0 outermost.
std::vector<Expr> LowerLocalTensorDefinition(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry);

// --- Transforms in place ---

// One call of the ascending sort per array of a one-dimensional int tensor.
std::vector<Expr> LowerSort(const TransformTensor& transform);
// The loops replacing every line of the tensor along the dimension by its running accumulation.
Expr LowerAccumulate(const TransformTensor& transform, const kfl_ir_util::InlineFuncRegistry& registry);
// One step: the element bound to the block's element name, the block's statements, and the block's value
// stored into the accumulator named last in the parameters.
std::vector<Expr> AccumulateStep(const TensorInfo& tensor, IRElem* block,
                                 const std::vector<BlockParam>& params,
                                 const kfl_ir_util::InlineFuncRegistry& registry);

// A new local tensor of one dimension fewer: every line along the reduced dimension folded into one element.
std::vector<Expr> LowerDefByReduce(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry);
// The fold of a one-dimensional tensor into the construct's result variable; a dimension other than 0 is
// a user error.
std::vector<Expr> LowerReduceToScalar(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry);

// The lets of plain tensor reads that replace a sampler call, ending with its result lets.
std::vector<Expr> LowerSamplerCall(Expr statement);

// --- Reductions over ranges ---

// The working record of one reduction's lowering: the construct's unique name, its block and the
// block's parameters, and the statements built so far.
struct TReductionFrame
{
    explicit TReductionFrame(const BlockConsumer& consumer);

    std::string name;
    IRElem* block;
    std::vector<BlockParam> params;
    std::vector<Expr> output;
};
// let rbegin.N.d / rend.N.d = value.
void LetRangeBegin(TReductionFrame& frame, size_t d, Expr value);
void LetRangeEnd(TReductionFrame& frame, size_t d, Expr value);
// The begin and end lets of every range of the list, copied.
void LetRangeBounds(TReductionFrame& frame, const IRElem* ranges);
// One scalar accumulator rres.N.i = 0 per lane of the block's value.
void DeclareAccumulators(TReductionFrame& frame);
// The block's statements, then the block's value added lane by lane into the accumulators.
std::vector<Expr> SumStep(TReductionFrame& frame, const kfl_ir_util::InlineFuncRegistry& registry);
// Loops over the first count block parameters, parameter 0 innermost, between their range lets.
void BuildReductionLoops(TReductionFrame& frame, std::vector<Expr> iteration, size_t count);
std::vector<Expr> LowerReduceSum(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry);
std::vector<Expr> LowerReduce(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry);
// sum accumulates the block over every element; for_each runs it for its effect.
std::vector<Expr> LowerTensorIterator(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry);

// The renaming of one expansion of an inline function: every name its body binds gets the prefix.
struct PrefixContext
{
    std::map<std::string, std::string> names;
    std::string prefix;
};
void PrefixInlinedStatement(PrefixContext& context, IRElem* statement);

} // namespace kfl_internal
