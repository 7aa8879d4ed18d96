/*
 * Rewrites statement lists in three passes before LowerStatements takes them: hoisting binds
 * calls, vector reads and block constructs ahead of their statement, expansion splits tuples into
 * lanes, and the last pass turns tensor calls into buffer loads. The order is fixed, because
 * expansion clones operands and splits reads that must not yet be loads. Each pass walks from the
 * operands up and edits the tree through WalkPosition, which hands back the removed element. Block
 * bodies are not entered; the lowering of a block's construct rewrites them. Definitions and uses
 * meet by name alone, so both sides share the name builders here.
 */
#include "kfl/back/passes.h"

#include "kfl/ir/errors.h"

namespace kfl_internal {

using kfl_resource::GENERAL_NYI;

// --- Names and small builders ---

std::string ResultVarName(const std::string& construct, size_t i)
{
    // Construct c with lane 0 gives rres.c.0. Hoisting writes this name at the use and
    // LowerReduceToScalar at the definition, so both must form it here.
    return "rres." + construct + "." + std::to_string(i);
}

std::string BufferName(const std::string& tensor, uint64_t lane)
{
    // Tensor t with lane 1 gives b_t.1. Allocation, load, store and sort all find an array through
    // this name.
    return "b_" + tensor + "." + std::to_string(lane);
}

// Decides the storage layout: 2 to 4 equal lanes share buffer 0, while (float, int) or five equal
// lanes get a buffer per lane. Allocation, loads and hoisting all ask this function, and a
// differing answer in one of them would address the wrong array.
bool IsVectorType(const Type& type)
{
    if (!type.IsTuple() || type.lanes.size() < 2 || type.lanes.size() > 4) return false;
    for (const Lane& l : type.lanes)
        if (!(l == type.lanes[0])) return false;
    return true;
}

namespace {

// A non-tuple is its own lane whatever the index; for a tuple, an index past the end throws.
Type LaneType(const Type& type, size_t i)
{
    return type.IsTuple() ? Type(type.lanes.at(i)) : type;
}

std::vector<Expr> LaneVariableList(const Type& type, const std::string& name, int32_t scope)
{
    std::vector<Expr> vars;
    for (size_t i = 0; i < type.lanes.size(); ++i)
        vars.push_back(Expr(new Variable(LaneType(type, i), NameDotIndex(name, i), scope)));
    return vars;
}

// Passes no type to the tuple. Where the original type has to be kept, the callers use the
// constructor that takes one, as MakeLaneVariables does.
Expr Tuple(std::vector<Expr> items)
{
    return Expr(new TupleElem(std::move(items)));
}

// The members of a tuple expression, detached; anything else breaks what the earlier rules guarantee.
std::vector<Expr> TakeMembers(IRElem* tuple)
{
    if (!tuple || tuple->Kind() != ELEM_TUPLE || !tuple->Child(0)) throw InternalError(GENERAL_NYI);
    return kfl_forest::DetachChildren(tuple->Child(0));
}

std::vector<Expr> TakeMembers(const Expr& tuple)
{
    return TakeMembers(tuple.get());
}

// The members of the element's argument list (its first child), detached.
std::vector<Expr> TakeArgs(IRElem* elem)
{
    IRElem* list = elem->Child(0);
    // An element without an argument list gives an empty vector, so callers that need arguments
    // check the count themselves.
    if (!list) return {};
    return kfl_forest::DetachChildren(list);
}

// Returns a pointer that the tuple still owns, or null when it has no member list; clone it before
// putting it into another tree.
const IRElem* MemberAt(const IRElem* tuple, size_t i)
{
    const IRElem* list = tuple->Child(0);
    return list ? list->Child(i) : nullptr;
}

} // namespace

// A scalar also comes back as a tuple, with the single member name.0, which is why TemporaryFor
// makes a plain variable for scalars instead of calling this.
Expr MakeLaneVariables(const Type& type, const std::string& name, int32_t scope)
{
    if (!type.IsTuple()) return Tuple(LaneVariableList(type, name, scope));
    return Expr(new TupleElem(LaneVariableList(type, name, scope), type));
}

// Refers to an extent by name. For a local tensor that name is bound by a Let which the tensor's
// lowering emits, so the reference is valid only after it.
Expr MakeExtentRef(const TensorInfo& tensor, size_t dim)
{
    return Expr(new Variable(TypeI32(), ExtentName(tensor.name, dim), tensor.local ? 0 : 1));
}

Expr MakeSubImm(Expr expression, int32_t k)
{
    // The type is read before the expression is moved, since the order in which constructor
    // arguments are evaluated is not fixed. The immediate takes the same type, so both operands
    // agree.
    const Type type = expression->type;
    return Expr(new BinOp(type, OP_SUB, std::move(expression), MakeImm(type, k)));
}

// Folds the indices from the last to the first, so that dimension 0 varies fastest. With extents
// 4, 5, 6 and indices (1, 2, 3) this gives 3 * 5 + 2 = 17, then 17 * 4 + 1 = 69. The last extent
// is not used, a single index is returned as it is, and nothing checks the range.
Expr FlatIndex(const TensorInfo& tensor, std::vector<Expr> indices)
{
    if (indices.empty()) throw InternalError("A tensor read without indices.");
    Expr value = std::move(indices.back());
    for (size_t d = indices.size() - 1; d-- > 0;) {
        value = MakeBinOp(OP_MUL, std::move(value), MakeExtentRef(tensor, d));
        value = MakeBinOp(OP_ADD, std::move(value), std::move(indices[d]));
    }
    return value;
}

namespace {

// An index of kind int passes through; others are cast, so that the index and the upper bound of
// the clamp have the same kind as its literal 0.
Expr ToInt32(Expr e)
{
    if (e->type.kind == TYPE_INT) return e;
    return MakeCast(TypeI32(), std::move(e));
}

} // namespace

// Limits the flat index to 0 through count - 1, not each index by itself. With extents 4 and 5 the
// indices (5, 1) give 1 * 4 + 5 = 9, which is within 0 to 19 and therefore reads element (1, 2).
Expr ClampedFlatIndex(const TensorInfo& tensor, std::vector<Expr> indices)
{
    // The size is taken before the indices are moved away. An empty list throws in FlatIndex, so n
    // - 1 below does not wrap.
    const size_t n = indices.size();
    Expr f = ToInt32(FlatIndex(tensor, std::move(indices)));
    // A constant 0 already equals the lower bound, so it is returned without a clamp.
    if (f->Kind() == ELEM_IMM && (f->type.kind == TYPE_INT || f->type.kind == TYPE_UINT) &&
        static_cast<const ImmElem*>(f.get())->bits == 0)
        return f;
    Expr count = MakeExtentRef(tensor, n - 1);
    for (size_t d = n - 1; d-- > 0;)
        count = MakeBinOp(OP_MUL, std::move(count), MakeExtentRef(tensor, d));
    Expr hi = ToInt32(MakeSubImm(std::move(count), 1));
    const Type type = f->type;
    std::vector<Expr> args;
    args.push_back(std::move(f));
    args.push_back(MakeImmI32(0));
    args.push_back(std::move(hi));
    return Expr(new Call(type, Call::CLAMP, std::move(args)));
}

Expr MakeLoad(const TensorInfo& tensor, const Type& type, uint8_t inRange, uint64_t lane,
              std::vector<Expr> indices)
{
    // The lanes of a vector share buffer 0, so the lane number selects a buffer only for other
    // element types.
    const uint64_t buffer = IsVectorType(tensor.elementType) ? 0 : lane;
    // A nonzero inRange skips the clamp, so whoever sets it vouches for the indices.
    Expr index =
        inRange ? FlatIndex(tensor, std::move(indices)) : ClampedFlatIndex(tensor, std::move(indices));
    return Expr(new LoadExpr(type, BufferName(tensor.name, buffer), tensor, std::move(index)));
}

// The block is the second argument, after the dimension, the same layout that LowerAccumulate
// reads; null when there is no argument list.
IRElem* TransAccmAccessor::Block() const
{
    const IRElem* list = transform->Child(0);
    return list ? list->Child(1) : nullptr;
}

// --- The walk ---

Expr WalkPosition::Replace(Expr replacement)
{
    // The root has no parent to splice into, so the owning statement itself is swapped.
    // rootReplaced tells Walk to stop, as the new root must not be walked.
    if (current == root) {
        Expr old = std::move(statement);
        statement = std::move(replacement);
        root = current = statement.node;
        rootReplaced = true;
        return old;
    }
    // Below the root, the tree takes over the replacement and the caller receives the old subtree.
    // current moves to the new node so that the walk goes on from its siblings; the old node is no
    // longer linked there.
    kfl_forest::Node* const old = current;
    kfl_forest::Node* const rep = replacement.Release();
    kfl_forest::ReplaceNode(old, rep);
    current = rep;
    return Expr(old->elem);
}

namespace {

// Post-order over the statement outside block bodies: every element after its operands, a replacement
// not walked again, the walk over once the root is handled or replaced.
template <class Rule> void Walk(Expr& statement, Rule&& rule)
{
    if (statement.Empty()) return;
    WalkPosition at(statement);
    // True once the walk has come back up from the last child, which keeps it from descending into
    // the same children again.
    bool visited = false;
    for (;;) {
        kfl_forest::Node* cur = at.current;
        const bool block = cur->elem->Kind() == ELEM_BLOCK;
        if (!visited && !block && cur->HasChildren()) {
            at.current = cur->firstChild;
            continue;
        }
        // A block is neither entered nor shown to the rule, so its body stays as it is until the
        // construct around it is lowered.
        if (!block) {
            rule(cur->elem, at);
            if (at.rootReplaced) return;
            // The rule may have replaced the element, so the position is read again before moving
            // on.
            cur = at.current;
        }
        if (cur == at.root) return;
        if (kfl_forest::Node* s = cur->NextSibling()) {
            at.current = s;
            visited = false;
        } else {
            // Without a next sibling, next leads back to the parent, whose operands are now all
            // done.
            at.current = cur->next;
            visited = true;
        }
    }
}

template <class Pass> Expr WalkReplacing(Expr statement, Pass& pass)
{
    // A pass answers nullopt to keep an element. Otherwise the old one is dropped here, so
    // ReplaceOne must have detached or cloned whatever it reuses.
    Walk(statement, [&](IRElem* e, WalkPosition& at) {
        if (std::optional<Expr> rep = pass.ReplaceOne(e)) at.Replace(std::move(*rep));
    });
    return statement;
}

} // namespace

// --- Let hoisting ---

namespace {

// Lists the calls whose tuple form stays whole and is bound by a VectorLet. ReplaceCall asks the
// same function, so that it does not split a call that was hoisted as a unit.
bool HoistedVectorCall(int32_t func)
{
    switch (func) {
    case Call::ATAN2:
    case Call::CLAMP:
    case Call::CROSS:
    case Call::MAX:
    case Call::MIN:
    case Call::MIX:
    case Call::NORMALIZE:
    case Call::SMOOTHSTEP:
    case Call::STEP:
        return true;
    default:
        return false;
    }
}

// The lane variables of a fresh temporary, or the temporary itself for a scalar.
Expr TemporaryFor(const Type& type, const std::string& name)
{
    if (type.IsTuple()) return MakeLaneVariables(type, name, 0);
    return Expr(new Variable(type, name, 0));
}

Expr MakeResultVariables(IRElem* construct, const BlockConsumer& consumer)
{
    const IRElem* block = consumer.Block();
    const IRElem* body = block ? block->Child(0) : nullptr;
    // The body's type decides how many result variables there are; the construct's own type serves
    // when there is no body.
    const Type r = body ? body->type : construct->type;
    const std::string name = consumer.BlockVarName();
    if (r.lanes.size() == 1) return Expr(new Variable(LaneType(r, 0), ResultVarName(name, 0), 0));
    std::vector<Expr> vars;
    for (size_t i = 0; i < r.lanes.size(); ++i)
        vars.push_back(Expr(new Variable(LaneType(r, i), ResultVarName(name, i), 0)));
    return Tuple(std::move(vars));
}

} // namespace

// Returns the hoisted definitions followed by the statement. As operands are visited first, an
// inner call is bound before the outer call that uses it: for inline calls f(g(x)), g gets its
// temporary first and f then receives that temporary.
std::vector<Expr> LetHoister::HoistStatement(Expr statement)
{
    hoisted.clear();
    Walk(statement, [&](IRElem* e, WalkPosition& at) { HoistOne(e, at); });
    std::vector<Expr> out = std::move(hoisted);
    hoisted.clear();
    out.push_back(std::move(statement));
    return out;
}

void LetHoister::HoistOne(IRElem* e, WalkPosition& at)
{
    switch (e->Kind()) {
    case ELEM_IFEL: {
        const IRElem* condition = e->Child(0);
        // Expansion clones the condition for each lane, so one that is more than a literal or a
        // variable is bound to a temporary first and is evaluated once.
        if (!e->type.IsTuple() || !condition || condition->Kind() == ELEM_IMM ||
            condition->Kind() == ELEM_VARIABLE)
            return;
        std::vector<Expr> parts = kfl_forest::DetachChildren(e);
        if (parts.size() != 3) throw InternalError(GENERAL_NYI);
        const std::string name = UniqueName('t');
        Expr var(new Variable(parts[0]->type, name, 0));
        hoisted.push_back(Expr(new Let(name, std::move(parts[0]), 0)));
        // The new variable is added first, because the condition has to stay child 0, ahead of the
        // two branches.
        e->AddChild(std::move(var));
        for (size_t i = 1; i < parts.size(); ++i)
            e->AddChild(std::move(parts[i]));
        return;
    }
    case ELEM_CALL: {
        const auto* call = static_cast<const Call*>(e);
        const bool inlineCall = call->func == Call::INLINE;
        // Inline calls are hoisted for scalars as well; built-in calls only when they yield a
        // tuple and are on the list.
        if (!inlineCall && !(e->type.IsTuple() && HoistedVectorCall(call->func))) return;
        const std::string name = UniqueName('t');
        // The type is copied before Replace takes the call out of the tree; the old call then
        // becomes the initializer of the Let.
        const Type type = e->type;
        Expr old = at.Replace(TemporaryFor(type, name));
        if (inlineCall)
            hoisted.push_back(Expr(new InlineFuncLet(name, std::move(old))));
        else
            hoisted.push_back(Expr(new VectorLet(name, std::move(old))));
        return;
    }
    case ELEM_TENSOR_CALL: {
        const auto* read = static_cast<const TensorCall*>(e);
        // A vector element is loaded whole, so its read is bound once and its lanes are used by
        // name. Other tuple reads are left for the expander, which splits them by lane.
        if (read->mode != 0 || !IsVectorType(read->tensor.elementType)) return;
        const std::string name = UniqueName('t');
        Expr old = at.Replace(MakeLaneVariables(e->type, name, 0));
        hoisted.push_back(Expr(new VectorLet(name, std::move(old))));
        return;
    }
    case ELEM_TENSOR_ITERATOR:
        // A void iterator yields no value that could be replaced, so it stays where it is as a
        // statement.
        if (e->type.kind == TYPE_VOID) return;
        [[fallthrough]];
    case ELEM_REDUCE_SUM:
    case ELEM_REDUCE:
    case ELEM_REDUCE_TO_SCALAR: {
        const auto* consumer = dynamic_cast<const BlockConsumer*>(e);
        if (!consumer) throw InternalError(GENERAL_NYI);
        // The construct itself becomes a statement, without a Let around it; its lowering has to
        // define the result names left in its place.
        hoisted.push_back(at.Replace(MakeResultVariables(e, *consumer)));
        return;
    }
    case ELEM_SAMPLER_CALL: {
        auto* call = static_cast<SamplerCall*>(e);
        // The name is set before the call is moved out, so the hoisted call and the variables that
        // replace it agree on it.
        if (call->name.empty()) call->name = UniqueName('r');
        const IRElem* sampler = e->Child(0);
        if (!sampler || sampler->Kind() != ELEM_SAMPLER) throw InternalError(GENERAL_NYI);
        // The result lanes follow the element type of the sampled tensor, not the type recorded on
        // the call.
        const Type t = static_cast<const SamplerElem*>(sampler)->tensor.elementType;
        Expr rep;
        if (t.IsTuple()) {
            std::vector<Expr> vars;
            for (size_t i = 0; i < t.lanes.size(); ++i)
                vars.push_back(Expr(new Variable(LaneType(t, i), ResultVarName(call->name, i), 0)));
            rep = Tuple(std::move(vars));
        } else {
            rep = Expr(new Variable(t, ResultVarName(call->name, 0), 0));
        }
        hoisted.push_back(at.Replace(std::move(rep)));
        return;
    }
    default:
        return;
    }
}

// --- Tuple and spread expansion ---

namespace {

using Maker = Expr (*)(int32_t code, const Type& type, Expr a, Expr b);

// Together with MakeCallElem, this lets VectorizeBinOpLike build either operators or two-argument
// calls from the same lane pairing.
Expr MakeBinOpElem(int32_t code, const Type& type, Expr a, Expr b)
{
    return Expr(new BinOp(type, code, std::move(a), std::move(b)));
}

Expr MakeCallElem(int32_t code, const Type& type, Expr a, Expr b)
{
    std::vector<Expr> args;
    args.push_back(std::move(a));
    args.push_back(std::move(b));
    return Expr(new Call(type, code, std::move(args)));
}

// Replaces the members of a tuple in place, keeping its recorded type.
template <class F> Expr MapMembers(Expr tuple, F&& f)
{
    std::vector<Expr> members = TakeMembers(tuple);
    for (Expr& m : members)
        m = f(std::move(m));
    tuple->Child(0)->AddChildren(std::move(members));
    return tuple;
}

// Applies a two-operand operation lane by lane. Two tuples are paired by position and need equal
// counts; a scalar is repeated for each lane, so 1 - (a, b) becomes (1 - a, 1 - b) with the
// operand order kept. Two scalars throw, so callers test for a tuple first.
Expr VectorizeBinOpLike(Expr left, Expr right, int32_t code, Maker maker)
{
    const bool lt = left->type.IsTuple();
    const bool rt = right->type.IsTuple();
    if (lt && rt) {
        std::vector<Expr> lm = TakeMembers(left);
        std::vector<Expr> rm = TakeMembers(right);
        if (lm.size() != rm.size()) throw InternalError(GENERAL_NYI);
        std::vector<Expr> lanes;
        for (size_t i = 0; i < lm.size(); ++i) {
            // The type is read before the member is moved into the same call.
            const Type type = lm[i]->type;
            lanes.push_back(maker(code, type, std::move(lm[i]), std::move(rm[i])));
        }
        return Tuple(std::move(lanes));
    }
    if (lt) {
        return MapMembers(std::move(left), [&](Expr m) {
            Expr copy = right.Clone();
            // Promotion may change either operand, so the result type is read only afterwards.
            PromoteOperands(m, copy);
            const Type type = m->type;
            return maker(code, type, std::move(m), std::move(copy));
        });
    }
    if (rt) {
        return MapMembers(std::move(right), [&](Expr m) {
            Expr copy = left.Clone();
            PromoteOperands(copy, m);
            const Type type = copy->type;
            return maker(code, type, std::move(copy), std::move(m));
        });
    }
    throw InternalError(GENERAL_NYI);
}

// Splices spread tuples into the argument list: (a, ...(b, c), d) becomes (a, b, c, d). The list
// is left untouched when it holds no spread.
void FlattenSpreads(IRElem* list)
{
    if (!list || list->ChildCount() == 0) return;
    std::vector<Expr> out;
    bool any = false;
    for (size_t i = 0, n = list->ChildCount(); i < n; ++i)
        any = any || list->Child(i)->Kind() == ELEM_SPREAD;
    if (!any) return;
    for (Expr& m : kfl_forest::DetachChildren(list)) {
        if (m->Kind() != ELEM_SPREAD) {
            out.push_back(std::move(m));
            continue;
        }
        const IRElem* operand = m->Child(0);
        // The walk has already handled the operand, so a tuple variable has become a member list
        // by now and anything else is an error.
        if (!operand || operand->Kind() != ELEM_TUPLE) throw InternalError(GENERAL_NYI);
        const IRElem* members = operand->Child(0);
        // The members still belong to the spread, which is dropped with the old list, so they are
        // cloned.
        for (size_t i = 0, n = members ? members->ChildCount() : 0; i < n; ++i)
            out.push_back(Expr(kfl_forest::CloneTree(members->Child(i)->node)->elem));
    }
    list->AddChildren(std::move(out));
}

void FlattenSpreadArgs(IRElem* e)
{
    switch (e->Kind()) {
    case ELEM_CALL:
    case ELEM_TENSOR_CALL:
    case ELEM_TUPLE:
        FlattenSpreads(e->Child(0));
        break;
    case ELEM_SAMPLER_CALL:
        // Child 0 of a sampler call is the sampler, so its arguments are in child 1.
        FlattenSpreads(e->Child(1));
        break;
    default:
        break;
    }
}

Expr CloneOf(const IRElem* e)
{
    return Expr(kfl_forest::CloneTree(e->node)->elem);
}

// Distributes a one-argument call over its operand, so that f((a, b)) becomes (f(a), f(b)). The
// members must match the lanes of the call's type in number.
Expr LaneWiseUnary(Call* call)
{
    std::vector<Expr> args = TakeArgs(call);
    if (args.size() != 1) throw InternalError(GENERAL_NYI);
    std::vector<Expr> members = TakeMembers(args[0]);
    if (members.size() != call->type.lanes.size()) throw InternalError(GENERAL_NYI);
    std::vector<Expr> lanes;
    for (size_t i = 0; i < members.size(); ++i) {
        std::vector<Expr> one;
        one.push_back(std::move(members[i]));
        lanes.push_back(Expr(new Call(LaneType(call->type, i), call->func, std::move(one))));
    }
    return Tuple(std::move(lanes));
}

std::optional<Expr> ReplaceCall(Call* call)
{
    const int32_t f = call->func;
    if (f == Call::VEC2 || f == Call::VEC3 || f == Call::VEC4) {
        std::vector<Expr> args = TakeArgs(call);
        if (args.empty()) throw InternalError(GENERAL_NYI);
        // Relies on VEC2, VEC3 and VEC4 having consecutive codes: VEC3 gives 1 + 2 = 3 copies of
        // the first argument.
        const size_t n = size_t(f - Call::VEC2 + 2);
        std::vector<Expr> copies;
        for (size_t i = 0; i < n; ++i)
            copies.push_back(args[0].Clone());
        return Tuple(std::move(copies));
    }
    if (call->type.IsTuple()) {
        // This depends on the order of the function codes: a tuple call with a code after STEP is
        // treated as having one argument. Check this test when adding a code.
        if (f > Call::STEP) return LaneWiseUnary(call);
        if (f == Call::POW) {
            std::vector<Expr> args = TakeArgs(call);
            if (args.size() != 2) throw InternalError(GENERAL_NYI);
            return VectorizeBinOpLike(std::move(args[0]), std::move(args[1]), Call::POW, MakeCallElem);
        }
        if (!HoistedVectorCall(f) && f != Call::INLINE) return LaneWiseUnary(call);
    }
    // Calls with more than two arguments are nested from the left, so max(a, b, c) becomes
    // max(max(a, b), c).
    if ((f == Call::MAX || f == Call::MIN) && call->Child(0) && call->Child(0)->ChildCount() > 2) {
        std::vector<Expr> args = TakeArgs(call);
        Expr acc = std::move(args[0]);
        for (size_t i = 1; i < args.size(); ++i)
            acc = MakeCallElem(f, call->type, std::move(acc), std::move(args[i]));
        return acc;
    }
    return std::nullopt;
}

Expr ReplaceTensorPseudoRead(TensorCall* read)
{
    std::vector<Expr> indices = TakeArgs(read);
    // Mode 2 divides each of two coordinates by its extent minus 1 in floating point: coordinate 2
    // with extent 5 gives 2 / 4 = 0.5. The coordinates have to arrive as one two-lane tuple.
    if (read->mode == 2) {
        if (indices.empty() || indices[0]->Kind() != ELEM_TUPLE || indices[0]->type.lanes.size() != 2)
            throw InternalError(GENERAL_NYI);
        std::vector<Expr> lanes;
        for (size_t d = 0; d < 2; ++d) {
            Expr x = CloneOf(MemberAt(indices[0].get(), d));
            Expr extent(new Variable(TypeI32(), ExtentName(read->tensor.name, d), 0));
            Expr num = MakeCast(TypeF32(), std::move(x));
            Expr den = MakeCast(TypeF32(), MakeSubImm(std::move(extent), 1));
            lanes.push_back(Expr(new BinOp(TypeF32(), OP_DIV, std::move(num), std::move(den))));
        }
        return Tuple(std::move(lanes));
    }
    Expr test;
    // The other mode tests bounds: for indices i and j the result is 0 <= i and i < extent 0 and
    // the same for j with extent 1. Each index is cloned because it appears in both comparisons.
    for (size_t i = 0; i < indices.size(); ++i) {
        Expr low = MakeBinOp(OP_LE, MakeImmI32(0), indices[i].Clone());
        Expr high = MakeBinOp(OP_LT, indices[i].Clone(), MakeExtentRef(read->tensor, i));
        Expr term = MakeBinOp(OP_LOGICAL_AND, std::move(low), std::move(high));
        test = test.Empty() ? std::move(term) : MakeBinOp(OP_LOGICAL_AND, std::move(test), std::move(term));
    }
    if (test.Empty()) throw InternalError(GENERAL_NYI);
    return test;
}

} // namespace

Expr TupleSpreadExpander::ExpandStatement(Expr statement)
{
    return WalkReplacing(std::move(statement), *this);
}

std::optional<Expr> TupleSpreadExpander::ReplaceOne(IRElem* e)
{
    // Spreads go first, so that the cases below see the final arguments. Operands were visited
    // before this element, so tuple variables among them are already member lists.
    FlattenSpreadArgs(e);
    switch (e->Kind()) {
    case ELEM_VARIABLE: {
        if (!e->type.IsTuple()) return std::nullopt;
        const auto* v = static_cast<const Variable*>(e);
        return MakeLaneVariables(e->type, v->name, v->scope);
    }
    case ELEM_BINOP: {
        const IRElem* l = e->Child(0);
        const IRElem* r = e->Child(1);
        if (!l || !r) throw InternalError(GENERAL_NYI);
        if (!l->type.IsTuple() && !r->type.IsTuple()) return std::nullopt;
        std::vector<Expr> ops = kfl_forest::DetachChildren(e);
        return VectorizeBinOpLike(std::move(ops[0]), std::move(ops[1]), static_cast<BinOp*>(e)->op,
                                  MakeBinOpElem);
    }
    case ELEM_IFEL: {
        if (!e->type.IsTuple()) return std::nullopt;
        std::vector<Expr> parts = kfl_forest::DetachChildren(e);
        if (parts.size() != 3) throw InternalError(GENERAL_NYI);
        std::vector<Expr> thens = TakeMembers(parts[1]);
        std::vector<Expr> elses = TakeMembers(parts[2]);
        std::vector<Expr> conds;
        if (parts[0]->type.IsTuple()) conds = TakeMembers(parts[0]);
        if (elses.size() != thens.size() || (!conds.empty() && conds.size() != thens.size()))
            throw InternalError(GENERAL_NYI);
        std::vector<Expr> lanes;
        // A tuple condition supplies one member per lane; a single condition is cloned, which
        // costs little after HoistOne has bound it to a variable.
        for (size_t i = 0; i < thens.size(); ++i) {
            Expr c = conds.empty() ? parts[0].Clone() : std::move(conds[i]);
            lanes.push_back(Expr(new IfEl(std::move(c), std::move(thens[i]), std::move(elses[i]))));
        }
        return Tuple(std::move(lanes));
    }
    case ELEM_CALL:
        return ReplaceCall(static_cast<Call*>(e));
    case ELEM_TENSOR_CALL: {
        auto* read = static_cast<TensorCall*>(e);
        if (read->mode == 2 || read->mode == 3) return ReplaceTensorPseudoRead(read);
        // Only a tuple without a shared array is split. Each lane becomes a mode 1 read with its
        // own lane number and index copies, and MakeLoad later maps that number to a buffer.
        if (read->mode != 0 || !e->type.IsTuple() || IsVectorType(read->tensor.elementType))
            return std::nullopt;
        std::vector<Expr> indices = TakeArgs(read);
        std::vector<Expr> lanes;
        for (size_t i = 0; i < read->tensor.elementType.lanes.size(); ++i) {
            std::vector<Expr> copies;
            for (const Expr& index : indices)
                copies.push_back(index.Clone());
            lanes.push_back(Expr(new TensorCall(LaneType(read->tensor.elementType, i), read->tensor, 1,
                                                read->inRange, i, std::move(copies))));
        }
        return Tuple(std::move(lanes));
    }
    case ELEM_SWIZZLE_CALL: {
        const auto* swizzle = static_cast<const SwizzleCall*>(e);
        std::vector<Expr> members = TakeMembers(e->Child(0));
        // The indices are checked before any member is taken, since the accesses below are
        // unchecked.
        for (uint64_t k : swizzle->indices)
            if (k >= members.size()) throw InternalError(GENERAL_NYI);
        if (swizzle->indices.size() == 1) return std::move(members[size_t(swizzle->indices[0])]);
        std::vector<Expr> picked;
        // An index may occur twice, as in {0, 0}, so members are cloned here; moving them would
        // leave the second use empty.
        for (uint64_t k : swizzle->indices)
            picked.push_back(members[size_t(k)].Clone());
        return Tuple(std::move(picked));
    }
    default:
        return std::nullopt;
    }
}

// --- Tensor reads to loads ---

Expr TensorReadLowerer::ExpandStatement(Expr statement)
{
    return WalkReplacing(std::move(statement), *this);
}

std::optional<Expr> TensorReadLowerer::ReplaceOne(IRElem* e)
{
    if (e->Kind() != ELEM_TENSOR_CALL) return std::nullopt;
    auto* read = static_cast<TensorCall*>(e);
    // These modes are replaced during expansion, so meeting one here means that the passes ran out
    // of order.
    if (read->mode == 2 || read->mode == 3) throw InternalError("Never reached here");
    std::vector<Expr> indices = TakeArgs(read);
    return MakeLoad(read->tensor, e->type, read->inRange, read->lane, std::move(indices));
}

// --- Drivers ---

std::vector<Expr> ExpandStatements(std::vector<Expr> statements)
{
    std::vector<Expr> hoisted;
    LetHoister hoister;
    for (Expr& s : statements)
        for (Expr& out : hoister.HoistStatement(std::move(s)))
            hoisted.push_back(std::move(out));
    TupleSpreadExpander expander;
    for (Expr& s : hoisted)
        s = expander.ExpandStatement(std::move(s));
    TensorReadLowerer lowerer;
    for (Expr& s : hoisted)
        s = lowerer.ExpandStatement(std::move(s));
    return hoisted;
}

std::vector<Expr> RewriteStatements(std::vector<Expr> statements,
                                    const kfl_ir_util::InlineFuncRegistry& registry)
{
    return LowerStatements(ExpandStatements(std::move(statements)), registry);
}

// Consumes the body and returns a new one around the rewritten statements.
// LowerLocalTensorDefinition calls it on a block's body, which the walk over the enclosing
// statement had left alone. An empty body, or one without a statement list, throws.
Expr RewriteBody(Expr body, const kfl_ir_util::InlineFuncRegistry& registry)
{
    if (body.Empty() || body->Kind() != ELEM_BODY || !body->Child(0))
        throw InternalError("A unit body that is not a statement sequence.");
    std::vector<Expr> statements = kfl_forest::DetachChildren(body->Child(0));
    return Expr(new BodyElem(RewriteStatements(std::move(statements), registry)));
}

} // namespace kfl_internal
