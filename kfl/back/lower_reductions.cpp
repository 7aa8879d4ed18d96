// Constructs that run a block over index ranges and collect its values: one let per range bound, one
// scalar accumulator per result lane, a loop nest over the block's parameters and the step that folds
// the block's value in. The enclosing expression already reads the accumulators by name.
#include "kfl/back/passes.h"

#include "kfl/ir/errors.h"

namespace kfl_internal {

namespace {

// The lets before the loops and the loop headers both build their names here and must agree. For
// construct s, dimension 0 begins at rbegin.s.0 and ends at rend.s.0.
std::string RangeBeginName(const std::string& construct, size_t d)
{
    return "rbegin." + construct + "." + std::to_string(d);
}

std::string RangeEndName(const std::string& construct, size_t d)
{
    return "rend." + construct + "." + std::to_string(d);
}

// For a type that is not a tuple, an index beyond its lanes throws through at().
Type LaneOfType(const Type& type, size_t i)
{
    return type.IsTuple() ? Type::ElementAt(type, i) : Type(type.lanes.at(i));
}

// The block's statements, passed through the expression passes and lowered.
std::vector<Expr> LoweredBlockBody(IRElem* block, const kfl_ir_util::InlineFuncRegistry& registry)
{
    if (!block || block->Kind() != ELEM_BLOCK || !block->Child(0) || block->Child(0)->Kind() != ELEM_BODY)
        throw InternalError(kfl_resource::GENERAL_NYI);
    // Detaching empties the block, so a block can be lowered only once, and whatever is still
    // needed from its body has to be read beforehand.
    std::vector<Expr> body = kfl_forest::DetachChildren(block);
    std::vector<Expr> statements =
        body.at(0)->Child(0) ? kfl_forest::DetachChildren(body.at(0)->Child(0)) : std::vector<Expr>();
    statements = LowerStatements(ExpandStatements(std::move(statements)), registry);
    // Callers take the last statement as the block's value, so an empty list cannot be accepted.
    if (statements.empty()) throw InternalError(kfl_resource::GENERAL_NYI);
    return statements;
}

// Clones the whole subtree, so that the original stays in place under the statement that owns it.
Expr CopyOf(const IRElem* e)
{
    return Expr(kfl_forest::CloneTree(e->node)->elem);
}

std::vector<Expr> MembersOrSelf(Expr value)
{
    std::vector<Expr> out;
    if (value->Kind() == ELEM_TUPLE && value->Child(0))
        out = kfl_forest::DetachChildren(value->Child(0));
    else
        out.push_back(std::move(value));
    return out;
}

// The pointers are borrowed from the list and hold only while its owner lives. A null list gives
// no entries.
std::vector<IRElem*> RangesOf(const IRElem* list)
{
    std::vector<IRElem*> out;
    for (size_t i = 0; list && list->Child(i); ++i)
        out.push_back(list->Child(i));
    return out;
}

} // namespace

// The frame gathers the output of one construct. It points into the consumer's block without
// owning it, so the statement must stay alive until the lowering is done.
TReductionFrame::TReductionFrame(const BlockConsumer& consumer)
    : name(consumer.BlockVarName()), block(consumer.Block())
{
    if (!block || block->Kind() != ELEM_BLOCK) throw InternalError(kfl_resource::GENERAL_NYI);
    params = static_cast<const BlockElem*>(block)->params;
}

void LetRangeBegin(TReductionFrame& frame, size_t d, Expr value)
{
    frame.output.push_back(Expr(new Let(RangeBeginName(frame.name, d), std::move(value), 0)));
}

void LetRangeEnd(TReductionFrame& frame, size_t d, Expr value)
{
    frame.output.push_back(Expr(new Let(RangeEndName(frame.name, d), std::move(value), 0)));
}

// Binds the bounds ahead of the loops, so that each is computed once and the loop headers only
// read variables. Dimension d of the list belongs to parameter d of the block.
void LetRangeBounds(TReductionFrame& frame, const IRElem* ranges)
{
    const std::vector<IRElem*> list = RangesOf(ranges);
    for (size_t d = 0; d < list.size(); ++d) {
        const IRElem* range = list[d];
        if (range->Kind() != ELEM_RANGE || !range->Child(0) || !range->Child(1))
            throw InternalError(kfl_resource::GENERAL_NYI);
        LetRangeBegin(frame, d, CopyOf(range->Child(0)));
        LetRangeEnd(frame, d, CopyOf(range->Child(1)));
    }
}

// Adds one variable per lane of the block's value, starting at zero, which is therefore the sum
// over an empty range. It reads the type from the block's body and so must run before SumStep,
// which detaches that body.
void DeclareAccumulators(TReductionFrame& frame)
{
    const IRElem* body = frame.block->Child(0);
    const Type r = body ? body->type : Type();
    for (size_t i = 0; i < r.lanes.size(); ++i)
        frame.output.push_back(Expr(new VarLet(ResultVarName(frame.name, i), MakeImm(LaneOfType(r, i), 0))));
}

// Gives the body of the innermost loop: the block's statements, then one store per lane that adds
// the lane to its accumulator. With 5 in the accumulator and a block value of 3, the store writes
// 8.
std::vector<Expr> SumStep(TReductionFrame& frame, const kfl_ir_util::InlineFuncRegistry& registry)
{
    std::vector<Expr> statements = LoweredBlockBody(frame.block, registry);
    Expr value = std::move(statements.back());
    statements.pop_back();
    std::vector<Expr> lanes = MembersOrSelf(std::move(value));
    for (size_t i = 0; i < lanes.size(); ++i) {
        const std::string acc = ResultVarName(frame.name, i);
        // The type is read before the lane is moved into the addition.
        const Type type = lanes[i]->type;
        statements.push_back(Expr(
            new VarStore(acc, Expr(new BinOp(type, OP_ADD, MakeVariable(type, acc), std::move(lanes[i]))))));
    }
    return statements;
}

// Wraps the iteration from the inside out, so parameter 0 becomes the innermost loop and parameter
// count - 1 the outermost. With two parameters i and j, the result is a loop over j that contains
// the loop over i. The bounds must already be bound in the frame's output.
void BuildReductionLoops(TReductionFrame& frame, std::vector<Expr> iteration, size_t count)
{
    if (count > frame.params.size()) throw InternalError(kfl_resource::GENERAL_NYI);
    Expr loop(new BodyElem(std::move(iteration)));
    for (size_t d = 0; d < count; ++d)
        loop = Expr(new ForStmt(frame.params[d].name, MakeVariable(TypeI32(), RangeBeginName(frame.name, d)),
                                MakeVariable(TypeI32(), RangeEndName(frame.name, d)), std::move(loop)));
    frame.output.push_back(std::move(loop));
}

std::vector<Expr> LowerReduceSum(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry)
{
    auto* rsum = static_cast<ReduceSum*>(statement.get());
    TReductionFrame frame(*rsum);
    LetRangeBounds(frame, rsum->Child(0));
    DeclareAccumulators(frame);
    std::vector<Expr> step = SumStep(frame, registry);
    BuildReductionLoops(frame, std::move(step), frame.params.size());
    // A member of a local object is not moved on return by itself; without std::move the list
    // would be copied.
    return std::move(frame.output);
}

// A reduction with a start value and a step of its own. The block's last parameter is the
// accumulator and the ones before it are loop indices, so the accumulator variables carry the
// parameter's name and the block reads them directly.
std::vector<Expr> LowerReduce(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry)
{
    auto* reduce = static_cast<Reduce*>(statement.get());
    TReductionFrame frame(*reduce);
    if (frame.params.empty()) throw InternalError(kfl_resource::GENERAL_NYI);
    LetRangeBounds(frame, reduce->Child(1));
    const BlockParam accumulator = frame.params.back();
    const IRElem* init = reduce->Child(0);
    if (!init) throw InternalError(kfl_resource::GENERAL_NYI);
    const bool tuple = init->type.IsTuple();
    // The start value is split into its members below, which needs a literal tuple and not just a
    // value of tuple type.
    if (tuple && init->Kind() != ELEM_TUPLE) throw InternalError(kfl_resource::GENERAL_NYI);
    // DeclareReduceAccumulator
    std::vector<Type> memberTypes;
    if (tuple) {
        const std::vector<IRElem*> members = RangesOf(init->Child(0));
        for (size_t i = 0; i < members.size(); ++i) {
            // The member types are kept for the result lets after the loops, which read each
            // accumulator lane with its own type.
            memberTypes.push_back(members[i]->type);
            frame.output.push_back(Expr(new VarLet(NameDotIndex(accumulator.name, i), CopyOf(members[i]))));
        }
    } else {
        frame.output.push_back(Expr(new VarLet(accumulator.name, CopyOf(init))));
    }
    // ReduceStep
    std::vector<Expr> step = LoweredBlockBody(frame.block, registry);
    Expr value = std::move(step.back());
    step.pop_back();
    if (value->Kind() == ELEM_TUPLE) {
        std::vector<Expr> lanes = MembersOrSelf(std::move(value));
        for (size_t i = 0; i < lanes.size(); ++i)
            step.push_back(Expr(new VarStore(NameDotIndex(accumulator.name, i), std::move(lanes[i]))));
    } else {
        step.push_back(Expr(new VarStore(accumulator.name, std::move(value))));
    }
    // The accumulator parameter gets no loop, hence one loop fewer than there are parameters.
    BuildReductionLoops(frame, std::move(step), frame.params.size() - 1);
    // LetReduceResult
    if (tuple) {
        // The enclosing expression reads the construct's result names, not the accumulator
        // parameter, so the final values are bound to those names once the loops have ended.
        for (size_t i = 0; i < memberTypes.size(); ++i)
            frame.output.push_back(
                Expr(new Let(ResultVarName(frame.name, i),
                             MakeVariable(memberTypes[i], NameDotIndex(accumulator.name, i)), 1)));
    } else {
        frame.output.push_back(
            Expr(new Let(ResultVarName(frame.name, 0), MakeVariable(accumulator.type, accumulator.name), 1)));
    }
    return std::move(frame.output);
}

// Runs a block over every element of a tensor. The last block parameter names the element and the
// others are its indices, one per dimension: a two-dimensional tensor needs three parameters.
std::vector<Expr> LowerTensorIterator(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry)
{
    auto* iterator = static_cast<TensorIterator*>(statement.get());
    TReductionFrame frame(*iterator);
    const TensorInfo& tensor = iterator->tensor;
    if (frame.params.empty() || frame.params.size() - 1 != tensor.dimensions)
        throw InternalError(kfl_resource::GENERAL_NYI);
    const std::vector<BlockParam> indices(frame.params.begin(), frame.params.end() - 1);
    // In this mode the block is run for its statements alone: no accumulators are declared and no
    // value is collected.
    if (iterator->mode == 1) {
        // The element is bound first in the loop body, since the block's statements read it by
        // name.
        std::vector<Expr> body = BindLocalElement(tensor, frame.params.back().name, indices);
        for (Expr& s : LoweredBlockBody(frame.block, registry))
            body.push_back(std::move(s));
        Expr loop(new BodyElem(std::move(body)));
        // Counting down leaves index 0 as the outermost loop and the last index as the innermost,
        // the reverse of the nest that BuildReductionLoops makes.
        for (size_t d = indices.size(); d-- > 0;)
            loop =
                Expr(new ForStmt(indices[d].name, MakeImmI32(0), MakeExtentRef(tensor, d), std::move(loop)));
        std::vector<Expr> out;
        out.push_back(std::move(loop));
        return out;
    }
    // The other path sums the block's values. Its bounds run from 0 to the extent and go through
    // the same named lets as a written range, because BuildReductionLoops finds them by name.
    for (size_t d = 0; d < indices.size(); ++d) {
        LetRangeBegin(frame, d, MakeImmI32(0));
        LetRangeEnd(frame, d, MakeExtentRef(tensor, d));
    }
    DeclareAccumulators(frame);
    // The element binding has to precede the summing step within the iteration, as the block's
    // value is computed from it.
    std::vector<Expr> step = BindLocalElement(tensor, frame.params.back().name, indices);
    for (Expr& s : SumStep(frame, registry))
        step.push_back(std::move(s));
    BuildReductionLoops(frame, std::move(step), indices.size());
    return std::move(frame.output);
}

} // namespace kfl_internal
