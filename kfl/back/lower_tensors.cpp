// Local tensors: a tensor defined inside another definition's body lives in per-thread arrays, one array
// for a scalar or a vector of equal lanes, one per lane otherwise, dimension 0 varying fastest.
#include "kfl/back/passes.h"

#include "kfl/ir/errors.h"

#include <cstdint>
#include <limits>

namespace kfl_internal {

namespace {

// One array for the whole element: a scalar, a vector of 2 to 4 equal lanes, or a tuple without lanes.
bool SingleArray(const Type& type)
{
    // A tuple whose lanes differ, or that has more than 4 of them, fails this test and is spread
    // over one array per lane.
    if (type.IsTuple()) return type.lanes.empty() || IsVectorType(type);
    return type.lanes.size() == 1;
}

Type LaneOf(const Type& type, size_t i)
{
    // For a non-tuple the lane is looked up with at(), so an index past the last lane throws
    // instead of reading beyond the list.
    return type.IsTuple() ? Type::ElementAt(type, i) : Type(type.lanes.at(i));
}

// Builds fresh variable nodes on each call, because the callers move the result into an index tree
// that then owns it; a second access needs a second list.
std::vector<Expr> IndexVariables(const std::vector<BlockParam>& params)
{
    std::vector<Expr> out;
    for (const BlockParam& p : params)
        out.push_back(MakeVariable(p.type, p.name));
    return out;
}

} // namespace

// Tells how many arrays hold the tensor: (int, float) takes 2, while three equal lanes share 1.
// AllocateLocalArrays creates the same number, so the two have to change together.
size_t ArraySlotCount(const Type& elementType)
{
    if (elementType.IsTuple() && IsVectorType(elementType)) return 1;
    return elementType.lanes.size();
}

// The shared array of a vector is sized in lanes, not elements: 10 elements of 3 lanes need a
// length of 30. The product is an int32 expression, which is why LowerLocalTensorDefinition checks
// count times lanes before it gets here.
Expr ScaleByLanes(Expr count, int32_t lanes)
{
    return Expr(new BinOp(TypeI32(), OP_MUL, std::move(count), MakeImmI32(lanes)));
}

std::vector<Expr> AllocateLocalArrays(const TensorInfo& tensor, Expr count)
{
    std::vector<Expr> out;
    const Type& type = tensor.elementType;
    if (type.IsTuple() && IsVectorType(type)) {
        out.push_back(Expr(new AllocateStmt(LaneOf(type, 0), BufferName(tensor.name, 0),
                                            ScaleByLanes(std::move(count), int32_t(type.lanes.size())))));
        return out;
    }
    // Each statement owns its length expression, so the arrays before the last get a copy and the
    // last takes the original. Moving it any earlier would leave the later arrays without a
    // length.
    for (size_t i = 0; i < type.lanes.size(); ++i)
        out.push_back(Expr(new AllocateStmt(LaneOf(type, i), BufferName(tensor.name, i),
                                            i + 1 < type.lanes.size() ? Expr(count) : std::move(count))));
    return out;
}

// Writes one element and consumes the value. A single array takes it whole; otherwise member i
// goes to lane array i, all at the same flat index. That index is not clamped, so callers must
// pass indices inside the extents, as the loops in the lowerings below do by running up to them.
std::vector<Expr> StoreLocalElement(const TensorInfo& tensor, std::vector<Expr> indices, Expr value)
{
    std::vector<Expr> out;
    Expr index = FlatIndex(tensor, std::move(indices));
    if (SingleArray(tensor.elementType)) {
        out.push_back(Expr(new StoreStmt(BufferName(tensor.name, 0), std::move(index), std::move(value))));
        return out;
    }
    std::vector<Expr> lanes;
    // A tuple is taken apart into its members; a value of another kind counts as lane 0 alone.
    if (value->Kind() == ELEM_TUPLE && value->Child(0))
        lanes = kfl_forest::DetachChildren(value->Child(0));
    else
        lanes.push_back(std::move(value));
    for (size_t i = 0; i < lanes.size(); ++i)
        out.push_back(Expr(new StoreStmt(BufferName(tensor.name, i), Expr(index), std::move(lanes[i]))));
    return out;
}

// Unlike the store, a read clamps its flat index. An element split over several arrays comes back
// as a tuple with one load per lane, each with its own copy of the index, under the tensor's full
// element type.
Expr LoadLocalElement(const TensorInfo& tensor, std::vector<Expr> indices)
{
    Expr index = ClampedFlatIndex(tensor, std::move(indices));
    const Type& type = tensor.elementType;
    if (SingleArray(type))
        return Expr(new LoadExpr(type, BufferName(tensor.name, 0), tensor, std::move(index)));
    std::vector<Expr> members;
    for (size_t i = 0; i < type.lanes.size(); ++i)
        members.push_back(
            Expr(new LoadExpr(LaneOf(type, i), BufferName(tensor.name, i), tensor, Expr(index))));
    return Expr(new TupleElem(std::move(members), type));
}

// Gives the element at the index variables a name that a block body can use. A tuple loaded whole
// gets a VectorLet, a split tuple one Let per lane, a scalar a plain Let. The lane names use
// NameDotIndex, as MakeLaneVariables does, so a tuple variable in the body meets these Lets once
// it is expanded.
std::vector<Expr> BindLocalElement(const TensorInfo& tensor, const std::string& name,
                                   const std::vector<BlockParam>& indices)
{
    std::vector<Expr> out;
    // A parameter named _ is not bound, so no load is emitted for it.
    if (name == "_") return out;
    Expr loaded = LoadLocalElement(tensor, IndexVariables(indices));
    const Type type = loaded->type;
    if (loaded->Kind() == ELEM_LOAD_EXPR && type.IsTuple() && (type.lanes.empty() || IsVectorType(type))) {
        out.push_back(Expr(new VectorLet(name, std::move(loaded))));
        return out;
    }
    if (tensor.elementType.IsTuple()) {
        std::vector<Expr> lanes;
        if (loaded->Kind() == ELEM_TUPLE && loaded->Child(0))
            lanes = kfl_forest::DetachChildren(loaded->Child(0));
        else
            lanes.push_back(std::move(loaded));
        for (size_t i = 0; i < lanes.size(); ++i)
            out.push_back(Expr(new Let(NameDotIndex(name, i), std::move(lanes[i]), 0)));
        return out;
    }
    out.push_back(Expr(new Let(name, std::move(loaded), 0)));
    return out;
}

// Turns the definition into one Let per extent, then the allocations, then a loop nest that
// computes and stores the elements. The Lets come first because loop bounds and flat indices refer
// to extents by name. init and block point into the statement, which stays alive until the
// function returns.
std::vector<Expr> LowerLocalTensorDefinition(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry)
{
    auto* init = static_cast<ExecTensorInitialize*>(statement.get());
    auto* block = static_cast<BlockElem*>(init->Block());
    if (!block || block->Kind() != ELEM_BLOCK || !block->Child(0))
        throw InternalError("A local tensor without a block.");
    const TensorInfo tensor = init->TargetInfo();
    if (block->params.size() != init->extents.size() || block->params.empty())
        throw InternalError("A local tensor whose parameters do not match its bounds.");
    std::vector<Expr> out;
    // The count is formed in 64 bits so that a product past int32 is refused rather than wrapped into a
    // small array that later stores would overrun.
    uint64_t count = 1;
    for (size_t d = 0; d < init->extents.size(); ++d) {
        const int64_t e = init->extents[d];
        // Dividing the limit tests the product before it is formed. For extents 70000 and 70000
        // the count is 70000 at the second step, above 2147483647 / 70000 = 30678, so it throws. A
        // zero extent skips the division and makes the count 0.
        if (e < 0 || (e > 0 && count > uint64_t(std::numeric_limits<int32_t>::max()) / uint64_t(e)))
            throw InternalError("A local tensor too large for its arrays.");
        count *= uint64_t(e);
        out.push_back(Expr(new Let(ExtentName(tensor.name, d), MakeImmI32(int32_t(e)), 0)));
    }
    // The element count alone is not enough for a vector: 600000000 elements fit in int32, but
    // with 4 lanes the shared array would need 2400000000 slots, so this is refused too.
    const size_t lanes = IsVectorType(tensor.elementType) ? tensor.elementType.lanes.size() : 1;
    if (count * lanes > uint64_t(std::numeric_limits<int32_t>::max()))
        throw InternalError("A local tensor too large for its arrays.");
    for (Expr& a : AllocateLocalArrays(tensor, MakeImmI32(int32_t(count))))
        out.push_back(std::move(a));

    const std::vector<BlockParam> params = block->params;
    std::vector<Expr> detached = kfl_forest::DetachChildren(block);
    // The body is rewritten before its value is taken, so that a tuple variable has already become
    // separate members when StoreLocalElement splits it.
    Expr body = RewriteBody(std::move(detached.at(0)), registry);
    std::vector<Expr> statements = kfl_forest::DetachChildren(body->Child(0));
    if (statements.empty()) throw InternalError("A local tensor without a value.");
    // The last statement is the element's value and is replaced by the stores. The statements
    // before it stay in front, since the value may use what they bind.
    Expr value = std::move(statements.back());
    statements.pop_back();
    for (Expr& s : StoreLocalElement(tensor, IndexVariables(params), std::move(value)))
        statements.push_back(std::move(s));
    Expr loop(new BodyElem(std::move(statements)));
    // The nest is built from the inside out: for parameters i and j, j is wrapped first and i ends
    // up as the outer loop.
    for (size_t d = params.size(); d-- > 0;)
        loop = Expr(new ForStmt(params[d].name, MakeImmI32(0), MakeExtentRef(tensor, d), std::move(loop)));
    out.push_back(std::move(loop));
    return out;
}

} // namespace kfl_internal

namespace kfl_internal {

namespace {

// Collects pointers without taking the arguments, which stay owned by the transform. The list ends
// at the first null child.
std::vector<IRElem*> ArgumentsOf(const TransformTensor* transform)
{
    std::vector<IRElem*> out;
    const IRElem* list = transform->Child(0);
    for (size_t i = 0; list && list->Child(i); ++i)
        out.push_back(list->Child(i));
    return out;
}

// Accepts an immediate of kind int and nothing else; on failure the output value is left as the
// caller set it.
bool IntImmediate(const IRElem* e, int32_t* value)
{
    if (!e || e->Kind() != ELEM_IMM || e->type.kind != TYPE_INT) return false;
    *value = static_cast<const ImmElem*>(e)->AsInt();
    return true;
}

} // namespace

// Emits one sort_int32_1d call per array of the tensor. The dimension has to be a literal 0, and
// for each array the lane must be int and the tensor one-dimensional, or it throws.
std::vector<Expr> LowerSort(const TransformTensor& transform)
{
    const std::vector<IRElem*> args = ArgumentsOf(&transform);
    int32_t dim = -1;
    if (args.empty() || !IntImmediate(args[0], &dim) || dim != 0)
        throw InternalError(kfl_resource::SORT_ONLY_SUPPORT_1D_INT);
    const TensorInfo& tensor = transform.tensor;
    const Type& type = tensor.elementType;
    const bool vector = type.IsTuple() && IsVectorType(type);
    std::vector<Expr> out;
    for (size_t slot = 0; slot < ArraySlotCount(type); ++slot) {
        if (LaneOf(type, slot).kind != TYPE_INT) throw InternalError(kfl_resource::SORT_ONLY_SUPPORT_1D_INT);
        if (tensor.dimensions != 1) throw InternalError(kfl_resource::GENERAL_NYI);
        std::vector<Expr> call;
        call.push_back(Expr(new Variable(Type(TYPE_OBJECT, {}), BufferName(tensor.name, slot), 0)));
        // A vector of 3 lanes passes 3, because one array holds all its lanes; a separate lane
        // array or a scalar passes 1.
        call.push_back(MakeImmI32(vector ? int32_t(type.lanes.size()) : 1));
        call.push_back(MakeExtentRef(tensor, 0));
        out.push_back(Expr(new CallStmt("sort_int32_1d", std::move(call))));
    }
    return out;
}

// Builds the body of one fold step: bind the current element, run the block's statements, write
// their last value to the accumulator. Parameters are the indices, then the element, then the
// accumulator, so (i, j, x, acc) gives the indices (i, j). The block's body is detached here, so a
// block can serve for one step only.
std::vector<Expr> AccumulateStep(const TensorInfo& tensor, IRElem* block,
                                 const std::vector<BlockParam>& params,
                                 const kfl_ir_util::InlineFuncRegistry& registry)
{
    if (params.size() < 2 || !block || !block->Child(0) || block->Child(0)->Kind() != ELEM_BODY)
        throw InternalError(kfl_resource::GENERAL_NYI);
    const std::vector<BlockParam> indices(params.begin(), params.end() - 2);
    std::vector<Expr> out = BindLocalElement(tensor, params[params.size() - 2].name, indices);
    std::vector<Expr> body = kfl_forest::DetachChildren(block);
    std::vector<Expr> statements =
        body.at(0)->Child(0) ? kfl_forest::DetachChildren(body.at(0)->Child(0)) : std::vector<Expr>();
    statements = LowerStatements(ExpandStatements(std::move(statements)), registry);
    if (statements.empty()) throw InternalError(kfl_resource::GENERAL_NYI);
    Expr value = std::move(statements.back());
    statements.pop_back();
    for (Expr& s : statements)
        out.push_back(std::move(s));
    // The block's value is not returned but written to the accumulator, where the next turn of the
    // loop reads it.
    out.push_back(Expr(new VarStore(params.back().name, std::move(value))));
    return out;
}

// Folds in place along one dimension and keeps each intermediate value. With parameters (i, j, x,
// acc) and dimension 0, for each j acc starts as element (0, j); then for i from 1 on, the block
// combines acc with element (i, j) and the result is written back there. The block loses its body
// to AccumulateStep even though the transform is passed as const.
Expr LowerAccumulate(const TransformTensor& transform, const kfl_ir_util::InlineFuncRegistry& registry)
{
    const std::vector<IRElem*> args = ArgumentsOf(&transform);
    const TensorInfo& tensor = transform.tensor;
    int32_t dim = -1;
    if (args.size() < 2 || !IntImmediate(args[0], &dim) || args[1]->Kind() != ELEM_BLOCK)
        throw InternalError(kfl_resource::GENERAL_NYI);
    auto* block = static_cast<BlockElem*>(args[1]);
    const std::vector<BlockParam> params = block->params;
    const size_t n = size_t(tensor.dimensions);
    if (params.size() != n + 2 || dim < 0 || size_t(dim) >= n) throw InternalError(kfl_resource::GENERAL_NYI);
    const size_t d = size_t(dim);
    const std::string& accumulator = params.back().name;

    std::vector<Expr> start;
    for (size_t i = 0; i < n; ++i)
        start.push_back(i == d ? MakeImmI32(0) : MakeVariable(params[i].type, params[i].name));
    std::vector<Expr> step = AccumulateStep(tensor, block, params, registry);
    std::vector<Expr> at;
    for (size_t i = 0; i < n; ++i)
        at.push_back(MakeVariable(params[i].type, params[i].name));
    Expr running = MakeVariable(params.back().type, accumulator);
    // The store follows the accumulator's update, so the tensor receives the new value and not the
    // one before it.
    for (Expr& s : StoreLocalElement(tensor, std::move(at), std::move(running)))
        step.push_back(std::move(s));

    std::vector<Expr> line;
    line.push_back(Expr(new VarLet(accumulator, LoadLocalElement(tensor, std::move(start)))));
    // Element 0 of the line is the seed and keeps its value, so the loop begins at 1; a line of
    // extent 1 stays unchanged.
    line.push_back(Expr(new ForStmt(params[d].name, MakeImmI32(1), MakeExtentRef(tensor, d),
                                    Expr(new BodyElem(std::move(step))))));
    Expr loop(new BodyElem(std::move(line)));
    // The other dimensions are wrapped around the line from last to first. d is left out because
    // its loop is already inside.
    for (size_t i = n; i-- > 0;)
        if (i != d)
            loop =
                Expr(new ForStmt(params[i].name, MakeImmI32(0), MakeExtentRef(tensor, i), std::move(loop)));
    return loop;
}

} // namespace kfl_internal

namespace kfl_internal {

namespace {

// The dimension has to be a literal, since the loops and the target's extents are laid out from it
// during lowering.
int32_t ReducedDimension(const IRElem* construct)
{
    const IRElem* dim = construct->Child(0);
    if (!dim || dim->Kind() != ELEM_IMM || dim->type.kind != TYPE_INT)
        throw InternalError(kfl_resource::GENERAL_NYI);
    return static_cast<const ImmElem*>(dim)->AsInt();
}

// The original stays in its construct; the clone is a separate tree that a new statement can own.
Expr CopyTree(const IRElem* e)
{
    return Expr(kfl_forest::CloneTree(e->node)->elem);
}

// acc = init, then the fold of the line along the dimension into it.
std::vector<Expr> FoldLine(const TensorInfo& source, size_t d, IRElem* construct, IRElem* block,
                           const std::vector<BlockParam>& params,
                           const kfl_ir_util::InlineFuncRegistry& registry)
{
    const IRElem* init = construct->Child(1);
    if (!init) throw InternalError(kfl_resource::GENERAL_NYI);
    std::vector<Expr> out;
    out.push_back(Expr(new VarLet(params.back().name, CopyTree(init))));
    // The seed is the initial value and not element 0, so this loop starts at 0, and a line of
    // extent 0 yields the initial value.
    out.push_back(Expr(new ForStmt(params[d].name, MakeImmI32(0), MakeExtentRef(source, d),
                                   Expr(new BodyElem(AccumulateStep(source, block, params, registry))))));
    return out;
}

} // namespace

// Lowers a reduce whose result is a tensor with one dimension less than the source: loops over the
// kept dimensions fold one line each and store the result. A one-dimensional source is refused
// here; LowerReduceToScalar takes that case.
std::vector<Expr> LowerDefByReduce(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry)
{
    auto* reduce = static_cast<DefByReduce*>(statement.get());
    const TensorInfo& source = reduce->tensor;
    const TensorInfo target = reduce->TargetInfo();
    const size_t n = size_t(source.dimensions);
    const int32_t dim = ReducedDimension(reduce);
    auto* block = static_cast<BlockElem*>(reduce->Block());
    if (!block || block->Kind() != ELEM_BLOCK || n < 2 || dim < 0 || size_t(dim) >= n ||
        block->params.size() != n + 2)
        throw InternalError(kfl_resource::GENERAL_NYI);
    const size_t d = size_t(dim);
    const std::vector<BlockParam> params = block->params;
    std::vector<Expr> out;
    // Target dimension j comes from source dimension j before the reduced one and from j + 1 after
    // it. A 4 x 5 x 6 source reduced along 1 gives target extents 4 and 6.
    for (size_t j = 0; j + 1 < n; ++j)
        out.push_back(Expr(new Let(ExtentName(target.name, j), MakeExtentRef(source, j < d ? j : j + 1), 0)));
    // The length is an expression over the target's extents, 4 * 6 in that example, so it must
    // come after the Lets that bind them.
    Expr count = MakeExtentRef(target, 0);
    for (size_t j = 1; j + 1 < n; ++j)
        count = Expr(new BinOp(TypeI32(), OP_MUL, std::move(count), MakeExtentRef(target, j)));
    for (Expr& a : AllocateLocalArrays(target, std::move(count)))
        out.push_back(std::move(a));

    std::vector<Expr> line = FoldLine(source, d, reduce, block, params, registry);
    std::vector<Expr> at;
    // Dropping the reduced index leaves the kept parameters in order, which are the indices of the
    // target.
    for (size_t i = 0; i < n; ++i)
        if (i != d) at.push_back(MakeVariable(TypeI32(), params[i].name));
    for (Expr& s :
         StoreLocalElement(target, std::move(at), MakeVariable(params.back().type, params.back().name)))
        line.push_back(std::move(s));
    Expr loop(new BodyElem(std::move(line)));
    for (size_t i = n; i-- > 0;)
        if (i != d)
            loop =
                Expr(new ForStmt(params[i].name, MakeImmI32(0), MakeExtentRef(source, i), std::move(loop)));
    out.push_back(std::move(loop));
    return out;
}

// Folds a one-dimensional tensor into a single scalar. The three parameters are the index, the
// element and the accumulator.
std::vector<Expr> LowerReduceToScalar(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry)
{
    auto* reduce = static_cast<ReduceToScalar*>(statement.get());
    const TensorInfo source = reduce->tensor;
    const int32_t dim = ReducedDimension(reduce);
    // A dimension other than 0 is reported as a UserError that carries its value, whereas a tree
    // of the wrong shape raises an InternalError.
    if (dim != 0) throw UserError(kfl_resource::ONE_D_REDUCE_WITH_NONE_ZERO_DIM, std::to_string(dim));
    auto* block = static_cast<BlockElem*>(reduce->Block());
    if (!block || block->Kind() != ELEM_BLOCK || block->params.size() != 3 || source.dimensions != 1)
        throw InternalError(kfl_resource::GENERAL_NYI);
    const std::vector<BlockParam> params = block->params;
    std::vector<Expr> out = FoldLine(source, 0, reduce, block, params, registry);
    if (params.back().type.IsTuple()) throw InternalError(kfl_resource::GENERAL_NYI);
    // This is the name that MakeResultVariables puts where the construct stood, so the expression
    // that used the reduce finds its value here.
    out.push_back(Expr(new Let(ResultVarName(reduce->BlockVarName(), 0),
                               MakeVariable(params.back().type, params.back().name), 1)));
    return out;
}

} // namespace kfl_internal
