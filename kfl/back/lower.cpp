// Statement lowering: tuple lets split into lane lets, inline-function lets expanded into their prefixed
// bodies, and the loop-building constructs (local tensors, transforms, reductions, samplers) handed to
// their lowerings.
#include "kfl/back/passes.h"

#include "kfl/ir/errors.h"

namespace kfl_internal {

using kfl_resource::GENERAL_NYI;

namespace {

// The members of a tuple value bound to the names, "_" skipped; the lets are visible to generated code.
void BindMembers(const std::vector<std::string>& names, IRElem* tuple, std::vector<Expr>& out)
{
    if (!tuple || tuple->Kind() != ELEM_TUPLE || !tuple->Child(0)) throw InternalError(GENERAL_NYI);
    std::vector<Expr> members = kfl_forest::DetachChildren(tuple->Child(0));
    // Names and members are paired by position, so the counts have to agree. A member bound to "_"
    // is dropped together with its expression.
    if (members.size() != names.size()) throw InternalError(GENERAL_NYI);
    for (size_t i = 0; i < members.size(); ++i)
        if (names[i] != "_") out.push_back(Expr(new Let(names[i], std::move(members[i]), 1)));
}

void Append(std::vector<Expr>& out, std::vector<Expr> more)
{
    for (Expr& e : more)
        out.push_back(std::move(e));
}

// Replaces a let of an inline call by the statements of the called body. The body is generated
// from the call's own arguments, its names are made unique with a prefix, its last statement
// becomes the let the caller asked for, and the whole is lowered again.
std::vector<Expr> LowerInlineFuncLet(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry)
{
    const std::string name = static_cast<const InlineFuncLet*>(statement.get())->name;
    PrefixContext context;
    // One prefix serves the whole expansion. If the unique name were i7, a let x in the body would
    // become i7_x, so two expansions of one function cannot clash.
    context.prefix = UniqueName('i') + "_";
    IRElem* call = statement->Child(0);
    if (!call || call->Kind() != ELEM_CALL || static_cast<const Call*>(call)->func != Call::INLINE)
        throw InternalError(GENERAL_NYI);
    const uint64_t index = static_cast<const Call*>(call)->inlineIndex;
    if (index >= registry.Size()) throw InternalError(GENERAL_NYI);
    std::vector<Expr> args =
        call->Child(0) ? kfl_forest::DetachChildren(call->Child(0)) : std::vector<Expr>();
    // An entry without a generator fails as an empty std::function does.
    ExprT<BodyElem> body = registry.At(size_t(index)).body(std::move(args));
    if (body.Empty() || !body->Child(0)) throw InternalError(GENERAL_NYI);
    std::vector<Expr> statements = kfl_forest::DetachChildren(body->Child(0));
    if (statements.empty()) throw InternalError(GENERAL_NYI);
    // Renamed before the calls inside expand, so that a nested expansion binds its names to these.
    for (Expr& s : statements)
        PrefixInlinedStatement(context, s.get());
    // The last statement is the value of the body. Its let is built after the renaming, so it
    // carries the caller's name without the prefix and later statements still find it.
    Expr result = std::move(statements.back());
    statements.back() = Expr(new Let(name, std::move(result), 0));
    // Lowering again deals with inline calls nested in the body and splits the result let into
    // lanes when its value is a tuple.
    return LowerStatements(ExpandStatements(std::move(statements)), registry);
}

} // namespace

// The order of the statements is kept; one statement may give several or, when it is empty, none.
std::vector<Expr> LowerStatements(std::vector<Expr> statements,
                                  const kfl_ir_util::InlineFuncRegistry& registry)
{
    std::vector<Expr> out;
    for (Expr& s : statements)
        Append(out, LowerStatement(std::move(s), registry));
    return out;
}

// Consumes one statement and returns the list that takes its place. Kinds without a case of their
// own, and lets of a single value, come back unchanged as a list of one.
std::vector<Expr> LowerStatement(Expr statement, const kfl_ir_util::InlineFuncRegistry& registry)
{
    std::vector<Expr> out;
    if (statement.Empty()) return out;
    switch (statement->Kind()) {
    case ELEM_SAMPLER_CALL:
        // The sampler's lets can include tuple lets and tensor reads, so they go through expansion
        // and lowering once more.
        return LowerStatements(ExpandStatements(LowerSamplerCall(std::move(statement))), registry);
    case ELEM_DEF_BY_REDUCE:
        return LowerDefByReduce(std::move(statement), registry);
    case ELEM_REDUCE_TO_SCALAR:
        return LowerReduceToScalar(std::move(statement), registry);
    case ELEM_REDUCE_SUM:
        return LowerReduceSum(std::move(statement), registry);
    case ELEM_REDUCE:
        return LowerReduce(std::move(statement), registry);
    case ELEM_TENSOR_ITERATOR:
        return LowerTensorIterator(std::move(statement), registry);
    case ELEM_TRANSFORM_TENSOR: {
        const auto& transform = *static_cast<const TransformTensor*>(statement.get());
        if (transform.mode == 1) return LowerSort(transform);
        out.push_back(LowerAccumulate(transform, registry));
        return out;
    }
    case ELEM_EXEC_TENSOR_INITIALIZE:
        return LowerLocalTensorDefinition(std::move(statement), registry);
    case ELEM_LET: {
        IRElem* value = statement->Child(0);
        // A let of a tuple value is split by lane: v with three lanes becomes three lets named by
        // NameDotIndex for 0, 1 and 2. The value must be a literal tuple element by now, or
        // BindMembers throws.
        if (!value || !value->type.IsTuple()) break;
        const std::string name = static_cast<const Let*>(statement.get())->name;
        const size_t lanes = value->type.lanes.size();
        std::vector<std::string> names;
        for (size_t i = 0; i < lanes; ++i)
            names.push_back(NameDotIndex(name, i));
        BindMembers(names, value, out);
        return out;
    }
    case ELEM_TUPLE_LET: {
        const std::vector<std::string> names = static_cast<const TupleLet*>(statement.get())->names;
        std::vector<Expr> value = kfl_forest::DetachChildren(statement.get());
        if (value.empty()) throw InternalError(GENERAL_NYI);
        // Only the first child is the value; anything after it is discarded.
        value.resize(1);
        std::vector<Expr> lowered = LowerStatements(ExpandStatements(std::move(value)), registry);
        if (lowered.empty()) throw InternalError(GENERAL_NYI);
        // Lowering the value may produce helper statements. The last one is the tuple itself, and
        // those before it must come out first because its members may read them.
        Expr tuple = std::move(lowered.back());
        lowered.pop_back();
        Append(out, std::move(lowered));
        BindMembers(names, tuple.get(), out);
        return out;
    }
    case ELEM_INLINE_FUNC_LET:
        return LowerInlineFuncLet(std::move(statement), registry);
    default:
        break;
    }
    out.push_back(std::move(statement));
    return out;
}

// Renames what one statement of an inlined body defines and the variables that read it. The
// context is shared by all statements of the body and they must be passed in order, so that a let
// in the first is known when a later one uses it.
void PrefixInlinedStatement(PrefixContext& context, IRElem* statement)
{
    if (!statement) return;
    auto enter = [&](IRElem* e) {
        switch (e->Kind()) {
        case ELEM_LET: {
            auto* let = static_cast<Let*>(e);
            const std::string renamed = context.prefix + let->name;
            // A repeated name maps to the same prefixed text, so it does not matter that emplace
            // keeps the first entry.
            context.names.emplace(let->name, renamed);
            let->name = renamed;
            break;
        }
        case ELEM_TUPLE_LET:
            for (std::string& n : static_cast<TupleLet*>(e)->names) {
                const std::string renamed = context.prefix + n;
                context.names.emplace(n, renamed);
                n = renamed;
            }
            break;
        case ELEM_REDUCE_SUM:
            static_cast<ReduceSum*>(e)->blockVarName.insert(0, context.prefix);
            break;
        case ELEM_REDUCE:
            static_cast<Reduce*>(e)->blockVarName.insert(0, context.prefix);
            break;
        case ELEM_TENSOR_ITERATOR:
            static_cast<TensorIterator*>(e)->blockVarName.insert(0, context.prefix);
            break;
        case ELEM_SAMPLER_CALL: {
            auto* call = static_cast<SamplerCall*>(e);
            // An unnamed sampler call gets its unique name before the prefix. With the prefix
            // alone, two such calls in one body would share a name, and the later test for an
            // empty name would no longer catch them.
            if (call->name.empty()) call->name = UniqueName('r');
            call->name.insert(0, context.prefix);
            break;
        }
        default:
            break;
        }
    };
    auto leave = [&](IRElem* e) {
        if (e->Kind() != ELEM_VARIABLE) return;
        auto* v = static_cast<Variable*>(e);
        // A name that is not in the map was not bound by a let of this body, so it is left as it
        // stands.
        auto it = context.names.find(v->name);
        if (it != context.names.end()) v->name = it->second;
    };
    // Depth first without recursion: entry on the way down, exit on the way up.
    kfl_forest::Node* const root = kfl_forest::NodeOf(statement);
    kfl_forest::Node* cur = root;
    enter(cur->elem);
    for (;;) {
        if (cur->HasChildren()) {
            cur = cur->firstChild;
            enter(cur->elem);
            continue;
        }
        for (;;) {
            leave(cur->elem);
            if (cur == root) return;
            if (kfl_forest::Node* s = cur->NextSibling()) {
                cur = s;
                enter(cur->elem);
                break;
            }
            // A last child's next link is its parent, whose exit step runs on the following turn,
            // after those of its children.
            cur = cur->next;
        }
    }
}

} // namespace kfl_internal
