// The tensor constructs: extents and in-bounds tests, sum and for_each, reductions of local tensors, samplers
// and the mut! statements.
#include "kfl/front/parser.h"

namespace kfl_parser {

using namespace kfl_resource;
using namespace kfl_internal;

namespace {

// Gives null for an empty expression, a non-immediate or an immediate of another type such as a
// float, so callers can test once. The pointer is borrowed from the expression and must not
// outlive its node.
const ImmElem* IntImm(const Expr& e)
{
    if (!e || e->Kind() != ELEM_IMM) return nullptr;
    const auto* imm = static_cast<const ImmElem*>(e.get());
    return imm->type.kind == TYPE_INT || imm->type.kind == TYPE_UINT ? imm : nullptr;
}

// Expects an immediate accepted by IntImm. Signed and unsigned values are brought to one signed
// 64-bit type, so that callers can test for negative dimensions and compare with counts in the
// same way.
int64_t ImmValue(const ImmElem& imm)
{
    return imm.type.kind == TYPE_UINT ? int64_t(imm.AsUInt()) : int64_t(imm.AsInt());
}

// Blank coordinates of a block get names of their own, so that the lowering can index by them.
void NameBlankCoordinates(BlockElem& block, uint64_t dimensions)
{
    // Parameters past the coordinates are left alone. A value or accumulator named "_" thus stays
    // recognisable, and the checks that refuse a blank accumulator depend on that.
    for (size_t i = 0; i < block.params.size() && i < dimensions; ++i)
        if (block.params[i].name == "_") block.params[i].name = UniqueName('t');
}

// The result is borrowed: the expression still owns the block. Callers use it to check and rename
// parameters, then move the expression itself into the new node.
BlockElem* AsBlock(const Expr& e)
{
    return e && e->Kind() == ELEM_BLOCK ? static_cast<BlockElem*>(e.get()) : nullptr;
}

// The statements of a block's body, taken out of it.
std::vector<Expr> TakeBodyStatements(BlockElem& block)
{
    std::vector<Expr> statements;
    // Three levels are opened: the block gives its body, the body its list, and the list its
    // statements. Their order is kept, and the block is left without a body, so it must not be
    // used as a block afterwards.
    for (Expr& body : kfl_forest::DetachChildren(&block))
        for (Expr& list : kfl_forest::DetachChildren(body.get()))
            for (Expr& s : kfl_forest::DetachChildren(list.get()))
                statements.push_back(std::move(s));
    return statements;
}

} // namespace

// --- Tensor methods ---

Expr TreeBuilder::HandleTensorMethodCall(const Token& name, const Token& method, std::vector<Expr> args)
{
    const std::string m(method.text);
    // The inside and extent methods do their own lookup and argument checks, so they branch off
    // before the rules for iterators, which demand exactly one block argument.
    if (m == "is_inside") return HandleTensorIsInsideCall(name, method, std::move(args));
    if (m == "extent" || m == "extentf") return HandleTensorExtentCall(name, method, std::move(args));
    if (m != "sum" && m != "for_each") throw ErrorAt(ResFormat(UNKNOWN_METHOD, m), method);
    std::optional<TensorInfo> tensor = FindTensorInfo(std::string(name.text));
    if (!tensor) throw InternalError(UNKNOWN_REFERENCE_OF_TS_NEVER_HAPPENS);
    if (args.size() != 1) throw ErrorAt(ResString(TS_ITER_WRONG_ARG_NUM), method);
    BlockElem* block = AsBlock(args.front());
    if (!block) throw ErrorAt(ResString(TS_ITER_ARG_MUST_BE_BLOCK), method);
    // One index per dimension: a shorter block would leave the loops without their variables.
    if (block->params.size() < tensor->dimensions)
        throw ReportError(method, ARG_NUM_DIFFER, tensor->dimensions, uint64_t(block->params.size()));
    // Renaming waits until the parameter count has been checked. For a two-dimensional tensor, |_,
    // y| gets a generated name in the first position and keeps y in the second.
    NameBlankCoordinates(*block, tensor->dimensions);
    // Mode 0 is sum and mode 1 is for_each. Parser::ParseBody reads the same number to decide
    // whether more items may follow the expression.
    return Expr(new TensorIterator(m == "sum" ? 0 : 1, *tensor, ExprT<BlockElem>(std::move(args.front()))));
}

// Both spellings share one path, so they accept and refuse the same arguments; extentf merely adds
// a cast to a 32-bit float around the integer extent.
Expr TreeBuilder::HandleTensorExtentCall(const Token& name, const Token& method, std::vector<Expr> args)
{
    Expr extent = HandleTensorExtentICall(name, method, std::move(args));
    if (method.text == "extentf") return MakeCast(TypeF32(), std::move(extent));
    return extent;
}

Expr TreeBuilder::HandleTensorExtentICall(const Token& name, const Token& method, std::vector<Expr> args)
{
    const std::string text(name.text);
    if (GlobalTensorLike* tensor = program->FindProgramTensor(text)) {
        // Extents of program tensors are variables of the global scope, declared on first use and
        // found there again later. The returned variable has its scope field set to 1, which the
        // branch for local tensors below does not do.
        auto programExtent = [this](const std::string& x) {
            auto it = GlobalScope().variables.find(x);
            Expr copy = it != GlobalScope().variables.end() ? it->second
                                                            : DeclareGlobal(x, MakeVariable(TypeI32(), x));
            if (auto* v = dynamic_cast<Variable*>(copy.get())) v->scope = 1;
            return copy;
        };
        return BuildExtentExpr(tensor->TensorInfo(), method, args, programExtent);
    }
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
        auto found = it->localTensors.find(text);
        if (found == it->localTensors.end()) continue;
        // Looks for the extent variable from the innermost scope outwards and declares it in the
        // current scope if it finds none. An empty entry ends the search as well and leads to a
        // new declaration.
        auto localExtent = [this](const std::string& x) -> Expr {
            for (auto s = scopes.rbegin(); s != scopes.rend(); ++s) {
                auto v = s->variables.find(x);
                if (v == s->variables.end()) continue;
                if (v->second) return v->second;
                break;
            }
            return CurrentScope().Declare(x, MakeVariable(TypeI32(), x));
        };
        return BuildExtentExpr(found->second, method, args, localExtent);
    }
    throw ErrorAt(ResFormat(TENSOR_NOT_FOUND, text), name);
}

// The callback supplies the variable for an extent name, and that is all that differs between
// program and local tensors. For a three-dimensional tensor no argument gives a tuple of three
// extents, the argument 2 gives the last one, and 3 or -1 is refused.
Expr TreeBuilder::BuildExtentExpr(const TensorInfo& tensor, const Token& method,
                                  const std::vector<Expr>& args,
                                  const std::function<Expr(const std::string&)>& extent)
{
    if (args.empty()) {
        std::vector<Expr> lanes;
        for (uint64_t i = 0; i < tensor.dimensions; ++i)
            lanes.push_back(extent(ExtentName(tensor.name, i)));
        return Expr(new TupleElem(std::move(lanes)));
    }
    // A null here covers two cases, more than one argument and an argument that is not an integer
    // immediate, and both get the same error.
    const ImmElem* imm = args.size() == 1 ? IntImm(args.front()) : nullptr;
    if (!imm) throw ErrorAt(ResString(EXTENT_FOR_NON_IMM_NYI), method);
    // A dimension the tensor lacks would name an extent nothing supplies.
    const int64_t k = ImmValue(*imm);
    if (k < 0 || uint64_t(k) >= tensor.dimensions)
        throw ErrorAt(ResFormat(DIM_OUT_OF_BOUNDS, k, tensor.dimensions), method);
    return extent(ExtentName(tensor.name, size_t(k)));
}

// Program tensors are tried first, then the local ones from the innermost scope outwards. Both end
// in MakeIsInside, so the argument rules are the same for each kind.
Expr TreeBuilder::HandleTensorIsInsideCall(const Token& name, const Token& method, std::vector<Expr> args)
{
    const std::string text(name.text);
    if (GlobalTensorLike* tensor = program->FindProgramTensor(text))
        return MakeIsInside(tensor->TensorInfo(), method, std::move(args));
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
        auto found = it->localTensors.find(text);
        if (found != it->localTensors.end()) return MakeIsInside(found->second, method, std::move(args));
    }
    throw ErrorAt(ResFormat(TENSOR_NOT_FOUND, text), name);
}

Expr TreeBuilder::MakeIsInside(const TensorInfo& tensor, const Token& method, std::vector<Expr> args)
{
    // Each dimension needs its own integer coordinate. The types are read in the loop below, so
    // the arguments may be moved only after it.
    if (args.size() != tensor.dimensions)
        throw ReportError(method, ARG_NUM_DIFFER, tensor.dimensions, uint64_t(args.size()));
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i]->type.kind != TYPE_INT && args[i]->type.kind != TYPE_UINT)
            throw ErrorAt(ResFormat(FNAME_EXPECTS_ALL_USINT, "is_inside", uint64_t(i)), method);
    // The test yields a signed 32-bit integer, so expressions that use it see an ordinary integer
    // type.
    return Expr(new TensorCall(TypeI32(), tensor, 3, 1, 0, std::move(args)));
}

// --- Reductions ---

PreparedReduce TreeBuilder::PrepareReduceToScalar(ReduceCall call)
{
    if (call.receiver.text != "reduce")
        throw ErrorAt(ResFormat(UNKNOWN_CONVERTER, std::string(call.receiver.text)), call.receiver);
    const std::string tensorName(call.tensor.text);
    const TensorInfo* tensor = nullptr;
    // Only local tensors are searched, so the name of a program tensor ends in the not-found
    // error. The loop stops at the nearest match because a set pointer fails its condition.
    for (auto it = scopes.rbegin(); it != scopes.rend() && !tensor; ++it) {
        auto found = it->localTensors.find(tensorName);
        if (found != it->localTensors.end()) tensor = &found->second;
    }
    if (!tensor) throw ErrorAt(ResFormat(TENSOR_NOT_FOUND, tensorName), call.tensor);
    PreparedReduce out;
    out.at = call.receiver;
    out.tensorName = tensorName;
    // The tensor's description is copied, so the prepared reduction does not depend on the scope
    // entry it came from.
    out.tensor = *tensor;
    std::vector<Expr>& args = call.args;
    const std::string method(call.method.text);
    if (method == "find_first_index") {
        if (args.size() != 2) throw ReportError(call.method, ARG_NUM_DIFFER, 2, uint64_t(args.size()));
        const ImmElem* dim = IntImm(args[0]);
        if (!dim) throw ErrorAt(ResString(DIM_MUST_BE_IMM), call.receiver);
        BlockElem* block = AsBlock(args[1]);
        if (!block)
            throw ErrorAt(ResFormat(LAST_ARG_MUST_BE_BLOCK, "reduce<>.find_first_Index"), call.receiver);
        // Names are needed before the step is built: the block made below returns the index
        // parameter by name, and a blank one could not be referred to.
        NameBlankCoordinates(*block, tensor->dimensions);
        const int64_t d = ImmValue(*dim);
        out.step = MakeFindFirstIndexBlock(ExprT<BlockElem>(std::move(args[1])), d, call.method);
        out.dim = std::move(args[0]);
        // No index is negative, so -1 can stand for "nothing found yet". The generated step
        // compares the accumulator with the same value, and the two must be changed together.
        out.init = MakeImmI32(-1);
        return out;
    }
    // The arguments are the dimension, the start value and the block, in that order. The script's
    // block is used as the step as it stands, so it has to name its own accumulator.
    if (method == "accumulate") {
        if (args.size() != 3) throw ReportError(call.method, ARG_NUM_DIFFER, 3, uint64_t(args.size()));
        if (!IntImm(args[0])) throw ErrorAt(ResString(DIM_MUST_BE_IMM), call.receiver);
        BlockElem* block = AsBlock(args[2]);
        if (!block) throw ErrorAt(ResFormat(LAST_ARG_MUST_BE_BLOCK, "reduce"), call.receiver);
        NameBlankCoordinates(*block, tensor->dimensions);
        out.dim = std::move(args[0]);
        out.init = std::move(args[1]);
        out.step = ExprT<BlockElem>(std::move(args[2]));
        return out;
    }
    // ParseReduceCall has already refused names outside reduceMethods. Getting here means that set
    // holds a method which has no branch above.
    throw InternalError(UNKNOWN_REDUCE, method);
}

// Turns a condition block into a fold that keeps the first match. With |x, v| and the test v > 5
// over 3, 7, 9, the accumulator starts at -1, stays -1 at 3, becomes 1 at 7 and remains 1 at 9.
ExprT<BlockElem> TreeBuilder::MakeFindFirstIndexBlock(ExprT<BlockElem> block, int64_t dim,
                                                      const Token& method)
{
    std::vector<BlockParam> params = block->params;
    // The value parameter is the last one; a block without it has nothing to test.
    if (params.empty()) throw ReportError(method, ARG_NUM_DIFFER, 1, 0);
    // The last parameter is the value, so those before it are the coordinates the dimension may
    // pick. |x, y, v| gives m = 2 and allows dimensions 0 and 1.
    const int64_t m = int64_t(params.size()) - 1;
    if (dim < 0 || dim >= m) throw ErrorAt(ResFormat(DIM_OUT_OF_BOUNDS, dim, m), method);
    const std::string acc = UniqueName('t');
    std::vector<Expr> statements = TakeBodyStatements(*block.get());
    if (statements.empty()) throw InternalError("A block body without statements.");
    // The last statement is the condition. Those before it stay in front of the new step, as the
    // condition may use names that they define.
    Expr condition = std::move(statements.back());
    statements.pop_back();
    const BlockParam& index = params[size_t(dim)];
    Expr found(new IfEl(std::move(condition), MakeVariable(index.type, index.name), MakeImmI32(-1)));
    Expr step(new IfEl(MakeBinOp(OP_NE, MakeVariable(TypeI32(), acc), MakeImmI32(-1)),
                       MakeVariable(TypeI32(), acc), std::move(found)));
    statements.push_back(std::move(step));
    // The accumulator goes last, after the value, which is where HandleDefByReduce looks for it.
    // Its generated name also passes the test there for a blank.
    params.push_back({acc, TypeI32()});
    return ExprT<BlockElem>(new BlockElem(std::move(params), Expr(new BodyElem(std::move(statements)))));
}

// Builds a reduction used as an expression, without binding a name. HandleDefByReduce covers the
// form in which the result is given one.
Expr TreeBuilder::HandleReduceToScalar(ReduceCall call)
{
    PreparedReduce r = PrepareReduceToScalar(std::move(call));
    return Expr(new ReduceToScalar(r.tensor, std::move(r.dim), std::move(r.init), std::move(r.step)));
}

Expr TreeBuilder::HandleDefByReduce(const Token& name, PreparedReduce r)
{
    // The last parameter is the accumulator and must have a name for the step to use it. The tests
    // run in this order so that back() is not called on an empty list.
    if (r.step.Empty() || r.step->params.empty() || r.step->params.back().name == "_")
        throw ErrorAt(ResString(ACCM_MUST_NOT_BE_UNDERSCORE), r.at);
    // Reducing the one dimension of a tensor leaves a single value, so the name becomes an
    // ordinary variable by way of HandleLet. With more dimensions the result is again a tensor and
    // is declared as a local one.
    if (r.tensor.dimensions == 1) {
        if (r.tensor.elementType.lanes.size() != 1) throw ErrorAt(ResString(REDUCE_TO_ZERO_TUPLE_NYI), r.at);
        Expr value(new ReduceToScalar(r.tensor, std::move(r.dim), std::move(r.init), std::move(r.step)));
        return HandleLet(name, std::move(value));
    }
    auto* def = new DefByReduce(r.tensor, std::move(r.dim), std::move(r.init), std::move(r.step));
    // The statement owns the node before the declaration, which throws on a duplicate name. The
    // raw pointer is used after that only to read the description of the result.
    Expr statement(def);
    DeclareLocalTensor(std::string(name.text), def->TargetInfo());
    return statement;
}

ReduceCall Parser::ParseReduceCall()
{
    Expect(TT_IDENTIFIER);
    const Token word = current;
    Advance();
    Expect(TT_LT);
    Advance();
    Expect(TT_IDENTIFIER);
    const Token tensor = current;
    Advance();
    Expect(TT_GT);
    Advance();
    Expect(TT_DOT);
    Advance();
    Expect(TT_IDENTIFIER);
    const Token method = current;
    // The method is checked before its arguments are parsed, so an unknown name is reported at the
    // method itself and not as a confusing error inside the parentheses.
    if (!reduceMethods.count(std::string(method.text)))
        throw Error(method, UNKNOWN_REDUCE, std::string(method.text));
    Advance();
    // The arguments are those of a reduction whatever the word: the word itself is judged afterwards.
    const Token receiver = Token::Owning(TT_IDENTIFIER, word.start, "reduce");
    // The word as written travels in the call, while the arguments are parsed under the fixed
    // word. PrepareReduceToScalar then rejects a word other than reduce.
    ReduceCall call{word, tensor, method, ParseMethodArgs(receiver, tensor, method)};
    return call;
}

// --- Samplers ---

GlobalTensorLike* Parser::ParseSamplerTarget()
{
    Expect(TT_IDENTIFIER);
    const Token target = current;
    Advance();
    const int32_t kind = InputKindOf(target);
    int32_t k = 0;
    // A subscript is read only for names that InputKindOf recognises as inputs. Without one the
    // index stays 0.
    if (kind != 0 && current.type == TT_L_SBRACKET) k = ParseInputSubscript();
    return builder.FindSamplerTarget(target, kind, k);
}

GlobalTensorLike* TreeBuilder::FindSamplerTarget(const Token& target, int32_t kind, int32_t k)
{
    const std::string text(target.text);
    // Kinds 1 and 2 are resolved by name and index; other names must belong to a tensor of the
    // program. Local tensors are not looked up here, so they cannot be the target of a sampler.
    if (kind == 1 || kind == 2) return program->GetInput(text, k);
    GlobalTensorLike* tensor = program->FindProgramTensor(text);
    if (!tensor) throw ErrorAt(ResFormat(UNKNOWN_SAMPLER_TARGET, text), target);
    return tensor;
}

std::map<std::string, Expr> Parser::ParseSamplerArgs()
{
    Expect(TT_L_PAREN);
    ArgList list = ParseParenArgList();
    const NamedSignature& params = namedSignatures.at("sampler");
    std::map<std::string, Expr> args;
    // Named arguments are placed first, wherever they stood in the call. The positional ones then
    // fill the parameters still open: with three parameters and the first one named, two
    // positional arguments go to the second and third.
    for (auto& [token, e] : list.named) {
        const std::string name(token.text);
        auto param =
            std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
        if (param == params.end()) throw Error(UNKNOWN_NAMED_ARG, name);
        Expr value = ConvertNamedArg(*param, std::move(e));
        args.emplace(name, std::move(value));
    }
    size_t position = 0;
    for (Expr& e : list.positional)
        position = AssignPositionalArg(args, position, std::move(e));
    return args;
}

// Named and positional arguments both pass through here, so an enum is accepted exactly where the
// signature asks for one, however the argument was written.
Expr Parser::ConvertNamedArg(const std::pair<std::string, Type>& param, Expr arg)
{
    const bool isEnum = arg && arg->Kind() == ELEM_ENUM;
    if (param.second.kind == TYPE_ENUM) {
        if (!isEnum) throw Error(UNEXPECTED_NON_ENUM, param.first);
        const uint64_t symbol = uint64_t(static_cast<const EnumElem*>(arg.get())->value);
        // For an enum parameter the width of the first lane is not a bit width but the key of its
        // table in enums. The member found there becomes an integer immediate, which is the form
        // MakeSampler reads.
        const auto& members = enums.at(param.second.lanes.at(0).width);
        auto it = members.find(symbol);
        if (it == members.end()) throw Error(UNKNOWN_ENUM_NAME, param.first);
        return MakeImmI32(int32_t(it->second));
    }
    if (isEnum) throw Error(UNEXPECTED_ENUM, param.first);
    return arg;
}

size_t Parser::AssignPositionalArg(std::map<std::string, Expr>& args, size_t position, Expr arg)
{
    const NamedSignature& params = namedSignatures.at("sampler");
    // Steps over parameters already given by name. The returned position lies after the one just
    // filled, so the caller must pass it back in to keep the arguments in order.
    while (position < params.size() && args.count(params[position].first))
        ++position;
    if (position >= params.size()) throw Error(TOO_MANY_POSITIONAL_ARGS);
    args.emplace(params[position].first, ConvertNamedArg(params[position], std::move(arg)));
    return position + 1;
}

Expr TreeBuilder::MakeSampler(GlobalTensorLike& target, std::map<std::string, Expr> args)
{
    // Reads a mode from the converted arguments. A missing argument, one that is no integer
    // immediate and a value other than 1 or 2 all give mode 0.
    auto mode = [&](const char* name) {
        auto it = args.find(name);
        const ImmElem* imm = it == args.end() ? nullptr : IntImm(it->second);
        const int32_t v = imm ? imm->AsInt() : 0;
        return v == 1 || v == 2 ? v : 0;
    };
    const int32_t coord = mode("coord");
    const int32_t address = mode("address");
    const TensorInfo tensor = target.TensorInfo();
    // Has to run before the border value is taken: for address mode 2 it guarantees that the entry
    // exists, which at() below needs.
    CheckBorderValue(tensor, address, args);
    std::vector<Expr> values;
    if (address == 2) values.push_back(std::move(args.at("border_value")));
    return Expr(new SamplerElem(address, coord, tensor, std::move(values)));
}

void TreeBuilder::CheckBorderValue(const TensorInfo& tensor, int32_t address,
                                   const std::map<std::string, Expr>& args) const
{
    if (address != 2) return;
    auto it = args.find("border_value");
    if (it == args.end() || !it->second)
        throw ErrorAtCurrent(ResString(MISSING_BORDER_VALUE_FOR_CLAMP_TO_BORDER_VALUE));
    // The types must be equal, lanes included; no conversion is tried. Other address modes return
    // above, so a border value given with them is not checked.
    if (!(it->second->type == tensor.elementType))
        throw ErrorAtCurrent(ResString(CLAMP_TO_BORDER_VALUE_ARG_TYPE_DIFFER));
}

// --- mut! statements ---

Expr Parser::ParseMut()
{
    Expect(TT_MUT);
    Advance();
    Expect(TT_BANG);
    Advance();
    Expect(TT_IDENTIFIER);
    const Token word = current;
    Advance();
    // An angle bracket after the word marks a transform, such as mut! trans<t>.sort!(0). An
    // opening parenthesis marks an addition to one element, such as mut! t(x, y) += v.
    if (current.type == TT_LT) {
        if (word.text != "trans") throw Error(UNKNOWN_MUT_ANGLEBRACKET);
        Advance();
        const Token tensor = current;
        Expect(TT_IDENTIFIER);
        Advance();
        Expect(TT_GT);
        Advance();
        Expect(TT_DOT);
        Advance();
        Expect(TT_IDENTIFIER);
        const Token method = current;
        if (!transMethods.count(std::string(method.text)))
            throw Error(UNKNOWN_TRANS, std::string(method.text));
        Advance();
        Expect(TT_BANG);
        Advance();
        Expect(TT_L_PAREN);
        std::vector<Expr> args = ParseMethodArgs(word, tensor, method);
        return builder.HandleTransform(tensor, method, std::move(args));
    }
    if (current.type == TT_L_PAREN) {
        std::vector<Expr> indexes = ParseNormalParenArgList();
        // The target is parsed like an ordinary call by name, which may turn out to be something
        // else than a tensor access. The kind is therefore checked before the operator is read.
        Expr target = builder.HandleCallByName(word, std::move(indexes));
        if (target->Kind() != ELEM_TENSOR_CALL) throw Error(NONE_TENSOR_MUT_ASSIGN);
        // The operator arrives as two tokens, a plus and an equals sign. No other compound
        // operator is accepted.
        Expect(TT_PLUS);
        Advance();
        Expect(TT_EQUAL);
        Advance();
        Expr value = ParseExpr(0);
        SkipNewlines();
        return Expr(new CompoundAssignment(std::move(target), std::move(value)));
    }
    throw Error(UNKNOWN_MUT_STMT, std::string(current.text));
}

Expr TreeBuilder::HandleTransform(const Token& tensorToken, const Token& method, std::vector<Expr> args)
{
    const std::string name(tensorToken.text);
    const TensorInfo* tensor = nullptr;
    // Transforms change a tensor in place and are limited to local ones, so the tensors of the
    // program are not searched. The pointer refers to the scope's own entry, and nothing below
    // adds or removes local tensors.
    for (auto it = scopes.rbegin(); it != scopes.rend() && !tensor; ++it) {
        auto found = it->localTensors.find(name);
        if (found != it->localTensors.end()) tensor = &found->second;
    }
    if (!tensor) throw InternalError(UNKNOWN_REFERENCE_OF_LOCAL_TS_NEVER_HAPPENS);
    // The lowering reads the dimension as an integer immediate and indexes the extents by it.
    auto checkDim = [&](const Expr& e) {
        const ImmElem* imm = IntImm(e);
        if (!imm) throw ErrorAt(ResString(DIM_MUST_BE_IMM), method);
        const int64_t d = ImmValue(*imm);
        if (d < 0 || uint64_t(d) >= tensor->dimensions)
            throw ErrorAt(ResFormat(DIM_OUT_OF_BOUNDS, d, tensor->dimensions), method);
    };
    const std::string m(method.text);
    if (m == "sort") {
        if (args.size() != 1) throw ReportError(method, ARG_NUM_DIFFER, 1, uint64_t(args.size()));
        checkDim(args[0]);
        return Expr(new TransformTensor(*tensor, 1, std::move(args)));
    }
    // Rewritten as an accumulate whose block adds its last two parameters, so the lowering needs
    // no case of its own. Along the chosen dimension 1, 2, 3, 4 becomes 1, 3, 6, 10.
    if (m == "cumsum") {
        if (args.size() != 1) throw ReportError(method, ARG_NUM_DIFFER, 1, uint64_t(args.size()));
        if (tensor->elementType.lanes.size() != 1) throw ErrorAt(ResString(TUPLE_CUMSUM_NYI), tensorToken);
        checkDim(args[0]);
        std::vector<BlockParam> params;
        // The block needs one parameter per dimension ahead of the two operands, although the sum
        // does not use them. A two-dimensional tensor thus gets four parameters.
        for (uint64_t i = 0; i < tensor->dimensions; ++i)
            params.push_back({UniqueName('t'), TypeI32()});
        const Type lane = Type::ElementAt(tensor->elementType, 0);
        const std::string a = UniqueName('t');
        const std::string b = UniqueName('t');
        params.push_back({a, lane});
        params.push_back({b, lane});
        std::vector<Expr> body;
        body.push_back(MakeBinOp(OP_ADD, MakeVariable(lane, a), MakeVariable(lane, b)));
        // The block is appended after the dimension, which gives the same pair of arguments,
        // dimension then block, that a written accumulate passes with mode 0.
        args.push_back(Expr(new BlockElem(std::move(params), Expr(new BodyElem(std::move(body))))));
        return Expr(new TransformTensor(*tensor, 0, std::move(args)));
    }
    if (m == "accumulate") {
        if (args.size() != 2) throw ErrorAt(ResString(ACCM_WRONG_ARG_NUM), method);
        BlockElem* block = AsBlock(args[1]);
        if (!block) throw ErrorAt(ResFormat(LAST_ARG_MUST_BE_BLOCK, "accumulate"), method);
        // Only coordinates are renamed, so an accumulator written as "_" after them is still seen
        // and refused by the next test.
        NameBlankCoordinates(*block, tensor->dimensions);
        if (block->params.empty() || block->params.back().name == "_")
            throw ErrorAt(ResString(ACCM_MUST_NOT_BE_UNDERSCORE), method);
        checkDim(args[0]);
        return Expr(new TransformTensor(*tensor, 0, std::move(args)));
    }
    // ParseMut lets through only the names in transMethods, so a method added to that set needs a
    // branch above or it ends here.
    throw InternalError(UNKNOWN_TRANS, m);
}

} // namespace kfl_parser
