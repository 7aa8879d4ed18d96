/*
 * Checks the argument types of builtin calls, tensor reads and sampler calls, declares names in
 * nested scopes, and turns a call by name into a typed expression. The scopes form a stack:
 * declarations go to its front or back, and lookups run from back to front. A call passes through
 * FindLocalName, then the program's tensors, then the builtin table, and the tensor and sampler
 * paths run their checks before the arguments are moved into the new node. ArgChecker methods
 * return the checker, so checks can be chained, and the first failure throws.
 */
#include "kfl/front/tree_builder.h"

namespace kfl_parser {

using namespace kfl_internal;
using namespace kfl_resource;

namespace {

bool IsInteger(int32_t kind)
{
    return kind == TYPE_INT || kind == TYPE_UINT;
}

// Zero for a type without lanes, so two such types count as having the same dimension.
size_t LaneCount(const Type& t)
{
    return t.lanes.size();
}

} // namespace

// --- ArgChecker ---

ArgChecker::ArgChecker(std::string name, const std::vector<Expr>& args, const ErrorHere* error)
    : name(std::move(name)), types(TypesOf(args)), error(error)
{
}

void ArgChecker::Raise(const std::string& message) const
{
    // The pointer may be null and the callback it points to may be empty; both cases fall through
    // to an error without a position.
    if (error && *error) throw(*error)(message);
    throw ParseError(message, 0, 0);
}

ArgChecker& ArgChecker::Count(uint64_t n)
{
    if (types.size() != n) Fail(FNAME_ARG_NUM_DIFFER, n, uint64_t(types.size()));
    return *this;
}

// The position must exist, since types.at throws std::out_of_range rather than a ParseError. Fail
// never returns, so the last path needs no return value.
ArgChecker& ArgChecker::IntOrIntTuple(uint64_t i)
{
    const Type& t = types.at(i);
    if (IsInteger(t.kind)) return *this;
    if (t.kind == TYPE_TUPLE) return IntTuple(i);
    Fail(FNAME_EXPECTS_USSCALAR_OR_TUPLE, i);
}

ArgChecker& ArgChecker::IntTuple(uint64_t i)
{
    const Type& t = types.at(i);
    if (t.kind != TYPE_TUPLE) Fail(FNAME_EXPECTS_VECTOR_BUT_ATOM, i);
    // Lanes may mix signed and unsigned integers, and a tuple without lanes passes. The error
    // carries the lane index as well as the argument position.
    for (size_t k = 0; k < t.lanes.size(); ++k)
        if (!IsInteger(t.lanes[k].kind)) Fail(FNAME_EXPECTS_USTUPLE, i, uint64_t(k));
    return *this;
}

// A scalar condition goes with any argument j. A tuple condition must have as many lanes as j:
// three integer lanes fit a three-lane j, whatever its lane types are.
ArgChecker& ArgChecker::IntCondition(uint64_t i, uint64_t j)
{
    IntOrIntTuple(i);
    if (types.at(i).kind == TYPE_TUPLE) SameDim(i, j);
    return *this;
}

ArgChecker& ArgChecker::SameType(uint64_t i, uint64_t j)
{
    const Type& a = types.at(i);
    const Type& b = types.at(j);
    if (a.kind == TYPE_TUPLE) {
        if (b.kind != TYPE_TUPLE) Fail(FNAME_EXPECTS_THE_SAME_TYPES, i, j);
        // Length is compared before content so that the message fits: two lanes against three is a
        // dimension error, while (int, int) against (int, float) is a type error.
        if (a.lanes.size() != b.lanes.size()) Fail(FNAME_EXPECTS_THE_SAME_DIM, i, j);
        if (a.lanes != b.lanes) Fail(FNAME_EXPECTS_THE_SAME_TYPES, i, j);
    } else if (a.kind != b.kind || a.lanes != b.lanes) {
        Fail(FNAME_EXPECTS_THE_SAME_TYPES, i, j);
    }
    return *this;
}

ArgChecker& ArgChecker::SameDim(uint64_t i, uint64_t j)
{
    if (LaneCount(types.at(i)) != LaneCount(types.at(j))) Fail(FNAME_EXPECTS_THE_SAME_DIM, i, j);
    return *this;
}

// Accepts tuples of two to four lanes that all equal lane 0. Callers rely on this: once it
// returns, lanes[0] exists and speaks for every lane.
ArgChecker& ArgChecker::Vector(uint64_t i)
{
    const Type& t = types.at(i);
    if (t.kind != TYPE_TUPLE) Fail(FNAME_EXPECTS_VECTOR_BUT_ATOM, i);
    if (t.lanes.size() < 2) Fail(FNAME_EXPECTS_VECTOR_BUT_1D_TUPLE, i);
    if (t.lanes.size() > 4) Fail(FNAME_EXPECTS_VECTOR_BUT_MOREDIM, i, uint64_t(t.lanes.size()));
    for (size_t k = 1; k < t.lanes.size(); ++k)
        if (!(t.lanes[k] == t.lanes[0])) Fail(FNAME_EXPECTS_VECTOR_ATOM_TYPE_DIFFER, i, uint64_t(k));
    return *this;
}

ArgChecker& ArgChecker::F32Vector(uint64_t i)
{
    Vector(i);
    if (types.at(i).lanes[0].kind != TYPE_FLOAT) Fail(FNAME_EXPECTS_FVECTOR, i);
    return *this;
}

ArgChecker& ArgChecker::F32OrF32Vector(uint64_t i)
{
    const Type& t = types.at(i);
    if (t.IsScalar()) {
        if (t.kind != TYPE_FLOAT) Fail(FNAME_EXPECTS_F_OR_FVEC, i);
        return *this;
    }
    return F32Vector(i);
}

// Unlike F32OrF32Vector this sets no limit on length, so float tuples of one or five lanes pass.
// The empty test must come before lanes[0] is read.
ArgChecker& ArgChecker::F32OrF32Tuple(uint64_t i)
{
    const Type& t = types.at(i);
    if (t.IsScalar()) {
        if (t.kind != TYPE_FLOAT) Fail(FNAME_EXPECTS_F_OR_FTUP, i);
        return *this;
    }
    if (t.kind != TYPE_TUPLE || t.lanes.empty() || t.lanes[0].kind != TYPE_FLOAT)
        Fail(FNAME_EXPECTS_F_OR_FTUP, i);
    for (size_t k = 1; k < t.lanes.size(); ++k)
        if (!(t.lanes[k] == t.lanes[0])) Fail(FNAME_EXPECTS_HOMO_TUPLE_ATOM_TYPE_DIFFER, i, uint64_t(k));
    return *this;
}

ArgChecker& ArgChecker::NumericVector(uint64_t i)
{
    Vector(i);
    const int32_t kind = types.at(i).lanes[0].kind;
    if (kind != TYPE_INT && kind != TYPE_UINT && kind != TYPE_FLOAT) Fail(FNAME_EXPECTS_NVECTOR, i);
    return *this;
}

// Comparing lane 0 is enough because NumericVector has shown both vectors to be uniform. The lane
// type is tested before the length, so a mismatch in both is reported as a type error.
ArgChecker& ArgChecker::SameNumericVector(uint64_t i, uint64_t j)
{
    NumericVector(i);
    NumericVector(j);
    if (!(types.at(i).lanes[0] == types.at(j).lanes[0]))
        Fail(FNAME_EXPECTS_THE_SAME_VECTOR_ATOM_TYPE_DIFFER, i, j);
    if (types.at(i).lanes.size() != types.at(j).lanes.size()) Fail(FNAME_EXPECTS_THE_SAME_DIM, i, j);
    return *this;
}

// The argument at i picks the rule: a float scalar needs a float scalar at j, and anything else
// must be a float vector matched by one of equal length.
ArgChecker& ArgChecker::SameF32(uint64_t i, uint64_t j)
{
    if (types.at(i).kind == TYPE_FLOAT) {
        if (types.at(j).kind != TYPE_FLOAT) Fail(FNAME_EXPECTS_THE_SAME_TYPES, i, j);
        return *this;
    }
    F32Vector(i);
    F32Vector(j);
    return SameDim(i, j);
}

ArgChecker& ArgChecker::Scalar(uint64_t i)
{
    if (!types.at(i).IsScalar()) Fail(FNAME_EXPECTS_SCALAR, i);
    return *this;
}

ArgChecker& ArgChecker::Homogeneous()
{
    // No arguments pass. Otherwise the first argument decides whether all must be scalars or all
    // must be vectors.
    if (types.empty()) return *this;
    if (types[0].kind == TYPE_TUPLE) {
        // Starts at 0, not 1, so that a lone tuple is still checked to be a numeric vector.
        for (uint64_t k = 0; k < types.size(); ++k)
            SameNumericVector(0, k);
        return *this;
    }
    if (!types[0].IsScalar()) Raise(ResFormat(FNAME_EXPECTS_HOMO_NUMERIC_NON_NUMERIC, name));
    for (uint64_t k = 0; k < types.size(); ++k)
        if (!(types[k] == types[0])) Fail(FNAME_EXPECTS_HOMO_NUMERIC_ONE_ARG_DIFFER, k);
    return *this;
}

// --- Names and scopes ---

std::string InternalName(const std::string& name)
{
    if (name == "_") return name;
    return UniqueName('u') + "_" + name;
}

Expr& TreeBuilder::Scope::Declare(const std::string& name, Expr expr)
{
    if (variables.count(name)) throw UserError(DUPLICATE_VARIABLE_DEFINITION, name);
    // The kind test makes the cast valid. A tuple value that is not a variable gets no lane
    // variables, and a null expression is declared as it is.
    if (expr && expr->type.kind == TYPE_TUPLE && expr->Kind() == ELEM_VARIABLE) {
        const auto& variable = *static_cast<const Variable*>(expr.get());
        laneVariables.emplace(variable.name, MakeLaneVariables(variable));
    }
    // The name is known to be new, so emplace inserts. The returned reference survives later
    // declarations, because std::map does not move its nodes.
    return variables.emplace(name, std::move(expr)).first->second;
}

Expr& TreeBuilder::DeclareGlobal(const std::string& name, Expr expr)
{
    // Tested before Declare so that a repeated global gets its own error id instead of the one for
    // scoped variables.
    if (GlobalScope().variables.count(name)) throw UserError(DUPLICATE_GLOBAL_VARIABLE_DEFINITION, name);
    return GlobalScope().Declare(name, std::move(expr));
}

void TreeBuilder::EnterTensorScope(const std::vector<TensorArg>& args)
{
    // The scope stays pushed on return; removing it is left to the caller. Being a std::list,
    // scopes keeps references to outer scopes valid here.
    scopes.emplace_back();
    for (const TensorArg& arg : args) {
        // A blank coordinate already has a fresh name, which serves as both its key and its inner
        // name.
        const std::string internal = arg.blank ? arg.name : InternalName(arg.name);
        CurrentScope().Declare(arg.name, MakeVariable(TypeI32(), internal));
    }
}

// --- Errors ---

ParseError TreeBuilder::ErrorAt(const std::string& message, const Token& token) const
{
    if (errorAtToken) return errorAtToken(message, token);
    return ParseError(message, 0, 0);
}

ParseError TreeBuilder::ErrorAtCurrent(const std::string& message) const
{
    if (errorHere) return errorHere(message);
    return ParseError(message, 0, 0);
}

// Needs errorAtToken to be installed, unlike ErrorAt: calling an empty std::function throws
// std::bad_function_call.
ParseError TreeBuilder::MakeErrorAt(const Token& token, kfl_resource::ResId id, const std::string& arg) const
{
    return errorAtToken(kfl_internal::ResFormat(id, arg), token);
}

void TreeBuilder::CheckAt(bool condition, const Token& token, kfl_resource::ResId id,
                          const std::string& arg) const
{
    if (!condition) throw MakeErrorAt(token, id, arg);
}

// --- Calls by name ---

TreeBuilder::LocalName TreeBuilder::FindLocalName(const std::string& name) const
{
    // The nearest scope wins whatever the kind, so an inner sampler hides an outer tensor of the
    // same name. Within one scope the tensor wins. The returned pointers refer to map entries and
    // last only as long as those entries.
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
        auto t = it->localTensors.find(name);
        if (t != it->localTensors.end()) return {&t->second, nullptr};
        auto s = it->samplers.find(name);
        if (s != it->samplers.end()) return {nullptr, &s->second};
    }
    return {};
}

void TreeBuilder::CheckTensorIndices(const TensorInfo& tensor, const std::vector<Expr>& args)
{
    ArgChecker check("Tensor " + tensor.name, args, &errorHere);
    // One index per dimension: the lowering indexes the tensor's extents by the index position.
    check.Count(tensor.dimensions);
    // Types are checked, not expressions: a spread of two integer lanes indexes a two-dimensional
    // tensor, while an unspread tuple counts as one index and is refused.
    for (uint64_t i = 0; i < check.types.size(); ++i)
        if (!IsInteger(check.types[i].kind)) check.Fail(FNAME_EXPECTS_ALL_USINT, i);
}

void TreeBuilder::CheckSamplerCallArgs(const Expr& sampler, const std::vector<Expr>& args)
{
    if (!sampler || sampler->Kind() != ELEM_SAMPLER) throw InternalError("A named sampler is not a sampler.");
    const auto& s = *static_cast<const SamplerElem*>(sampler.get());
    // A nonzero coord means the sampler takes float coordinates; zero means it takes integer ones.
    const bool normalized = s.coord != 0;
    ArgChecker check(normalized ? "float sampler" : "sampler", args, &errorHere);
    check.Count(s.tensor.dimensions);
    for (uint64_t i = 0; i < check.types.size(); ++i) {
        if (normalized && check.types[i].kind != TYPE_FLOAT) check.Fail(FNAME_EXPECTS_ALL_FLOAT, i);
        if (!normalized && !IsInteger(check.types[i].kind)) check.Fail(FNAME_EXPECTS_ALL_USINT, i);
    }
}

Expr TreeBuilder::MakeProgramTensorCall(GlobalTensorLike& tensor, std::vector<Expr> args)
{
    const TensorInfo info = tensor.TensorInfo();
    CheckTensorIndices(info, args);
    return MakeTensorCall(info, std::move(args));
}

Expr TreeBuilder::HandleCallByName(const Token& nameToken, std::vector<Expr> args)
{
    const std::string name(nameToken.text);
    const LocalName local = FindLocalName(name);
    if (local.tensor) {
        // The check must read the arguments before the next line moves them away.
        CheckTensorIndices(*local.tensor, args);
        return MakeTensorCall(*local.tensor, std::move(args));
    }
    if (local.sampler) {
        CheckSamplerCallArgs(*local.sampler, args);
        const auto& s = *static_cast<const SamplerElem*>(local.sampler->get());
        Expr call(new SamplerCall(s.tensor.elementType, name));
        // The call gets a clone because the scope keeps its sampler for later calls. The children
        // are in fixed order: the sampler, then all arguments as one vector.
        call->AddChild(local.sampler->Clone());
        call->AddChild(Expr(new ExprVector(std::move(args))));
        return call;
    }
    if (!program) throw InternalError("The program was taken out of its builder.");
    if (GlobalTensorLike* tensor = program->FindProgramTensor(name))
        return MakeProgramTensorCall(*tensor, std::move(args));
    // Builtins come last, so a script's tensor or sampler takes precedence over a builtin of the
    // same name.
    auto it = builtins.find(name);
    if (it == builtins.end()) throw ErrorAt(ResFormat(UNKNOWN_FUNCTION, name), nameToken);
    return it->second(std::move(args));
}

} // namespace kfl_parser

namespace kfl_internal {

std::string NameDotIndex(const std::string& name, size_t i)
{
    return name + "." + std::to_string(i);
}

// A variable u3_p with two lanes yields u3_p.0 and u3_p.1, each with the type of its own lane. A
// type without lanes yields an empty list.
std::vector<Expr> MakeLaneVariables(const Variable& variable)
{
    std::vector<Expr> lanes;
    for (size_t i = 0; i < variable.type.lanes.size(); ++i) {
        const Lane& lane = variable.type.lanes[i];
        lanes.emplace_back(new Variable(Type(lane), NameDotIndex(variable.name, i), variable.scope));
    }
    return lanes;
}

} // namespace kfl_internal
