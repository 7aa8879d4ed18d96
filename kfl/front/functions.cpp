// User functions, and what blocks after calls need: named-argument arrangement, block parameter types and
// the block scope.
#include "kfl/front/parser.h"

namespace kfl_parser {

using namespace kfl_resource;
using namespace kfl_internal;

// --- Named arguments ---

std::pair<std::vector<Expr>, size_t> Parser::MatchNamedArgs(const std::vector<std::string>& names,
                                                            ArgList& list)
{
    // Fills the slots of names in order: a named argument goes to its own slot, and the other
    // slots take the positional arguments as they come. For names a, b, c and the call (1, b = 2,
    // 3) the result is 1, 2, 3 with used at 2. The second value tells callers where the unused
    // positional arguments begin.
    std::map<std::string, Expr*> byName;
    for (auto& [token, e] : list.named)
        byName.emplace(std::string(token.text), &e);
    std::vector<Expr> out;
    size_t used = 0;
    for (const std::string& name : names) {
        auto it = byName.find(name);
        if (it != byName.end()) {
            out.push_back(std::move(*it->second));
            continue;
        }
        // A slot nothing fills: the call has fewer arguments than its callee takes.
        if (used >= list.positional.size())
            throw Error(ARG_NUM_DIFFER, std::to_string(names.size()),
                        std::to_string(out.size() + list.positional.size()));
        out.push_back(std::move(list.positional[used++]));
    }
    return {std::move(out), used};
}

std::vector<Expr> Parser::ArrangeNamedArgs(const std::vector<std::string>& names, ArgList list)
{
    auto [args, used] = MatchNamedArgs(names, list);
    // One positional argument beyond the signature is let through and goes last; a second one is
    // refused. With one name in the signature, (1, 2) passes and (1, 2, 3) doesn't.
    if (used < list.positional.size()) args.push_back(std::move(list.positional[used++]));
    if (used < list.positional.size()) throw Error(TOO_MANY_POSITIONAL_ARGS);
    // args is a structured binding, which a plain return would copy and not move.
    return std::move(args);
}

// --- Block parameters ---

std::vector<Expr> TreeBuilder::TakeGlobalExprs()
{
    std::vector<Expr> out;
    if (scopes.empty()) return out;
    // Empties the global scope by moving: variables first, then the lanes, then the samplers. Its
    // entries stay behind without their expressions, so no name may be looked up afterwards.
    Scope& global = GlobalScope();
    for (auto& [name, expr] : global.variables)
        out.push_back(std::move(expr));
    for (auto& [name, lanes] : global.laneVariables)
        for (Expr& lane : lanes)
            out.push_back(std::move(lane));
    for (auto& [name, expr] : global.samplers)
        out.push_back(std::move(expr));
    return out;
}

ParseError TreeBuilder::ReportError(const Token& token, ResId id, uint64_t a, uint64_t b) const
{
    return errorAtToken(ResFormat(id, a, b), token);
}

// Types the parameters of a block before its body is parsed. For the reduce methods the arguments
// arrive already arranged by ResolveNamedArgs, so args[1] is the second slot of the signature
// however the call was written.
std::vector<BlockParamToken> TreeBuilder::BlockParamTypes(const Token& receiver, const Token& tensor,
                                                          const Token& callee, const std::vector<Expr>& args,
                                                          const std::vector<Token>& params)
{
    const std::string recv(receiver.text);
    const std::string name(callee.text);
    const std::string tensorName(tensor.text);
    const size_t n = params.size();
    auto localTensor = [&]() -> TensorInfo {
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
            auto found = it->localTensors.find(tensorName);
            if (found != it->localTensors.end()) return found->second;
        }
        throw ErrorAtCurrent(ResFormat(LOCAL_TS_NOT_FOUND, tensorName));
    };
    auto needArgs = [&](size_t count) {
        if (args.size() != count)
            throw ErrorAtCurrent(ResFormat(ARG_NUM_DIFFER, uint64_t(count), uint64_t(args.size())));
    };
    // Index parameters first, the element and accumulator parameters last: a block too short for those
    // is refused before any of them is read.
    auto needParams = [&](size_t count) {
        // Without this check n - 1 or n - 2 could wrap round to a huge index, as n is unsigned.
        if (n < count) throw ErrorAtCurrent(ResFormat(ARG_NUM_DIFFER, uint64_t(count), uint64_t(n)));
    };
    // Each parameter starts out as an i32 index and the branches retype the last ones. For
    // accumulate under reduce with three parameters, types[1] becomes the element type, types[2]
    // the type of the second argument, and types[0] stays i32. For rsum they all stay.
    std::vector<Type> types(n, TypeI32());
    if (recv == "reduce") {
        if (name == "find_first_index") {
            const TensorInfo t = localTensor();
            if (t.elementType.lanes.size() != 1) throw ErrorAtCurrent(ResString(TUPLE_REDUCE_NYI));
            needArgs(1);
            needParams(1);
            types[n - 1] = t.elementType;
        } else if (name == "accumulate") {
            const TensorInfo t = localTensor();
            if (t.elementType.lanes.size() != 1) throw ErrorAtCurrent(ResString(TUPLE_REDUCE_NYI));
            needArgs(2);
            needParams(2);
            types[n - 2] = t.elementType;
            types[n - 1] = args[1]->type;
        } else {
            throw ErrorAt(ResFormat(UNKNOWN_REDUCE, name), callee);
        }
    } else if (recv == "trans") {
        if (name != "accumulate") throw ErrorAt(ResFormat(UNKNOWN_TRANS, name), callee);
        const TensorInfo t = localTensor();
        if (t.elementType.lanes.size() != 1) throw ErrorAtCurrent(ResString(TUPLE_TRNSFORM_NYI));
        needParams(2);
        types[n - 2] = t.elementType;
        types[n - 1] = t.elementType;
    } else if (name == "sum" || name == "for_each") {
        std::optional<TensorInfo> t = FindTensorInfo(tensorName);
        if (!t) throw ErrorAtCurrent(ResFormat(TENSOR_NOT_FOUND, tensorName));
        needParams(1);
        types[n - 1] = t->elementType;
    } else if (name == "rsum") {
    } else if (name == "reduce") {
        if (n >= 4) throw ErrorAt(ResFormat(UNSUPPORTED_DIM_REDUCE, uint64_t(n - 1)), callee);
        needParams(1);
        if (args.empty()) throw ErrorAtCurrent(ResFormat(ARG_NUM_DIFFER, uint64_t(1), uint64_t(0)));
        types[n - 1] = args[0]->type;
    } else {
        throw ErrorAt(ResFormat(UNKNOWN_METHOD, name), callee);
    }
    std::vector<BlockParamToken> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back({params[i], types[i]});
    return out;
}

void TreeBuilder::EnterBlock(const std::vector<BlockParamToken>& params)
{
    // The scope stays open for the body; ParseBlockArg pops it. The script's name is the key,
    // while the variable carries the name made by InternalName.
    scopes.emplace_back();
    for (const BlockParamToken& p : params) {
        if (p.token.type == TT_BLANK_ID) continue;
        const std::string text(p.token.text);
        CurrentScope().Declare(text, MakeVariable(p.type, InternalName(text)));
    }
}

std::vector<BlockParam> Parser::MakeBlockParams(const std::vector<BlockParamToken>& params) const
{
    std::vector<BlockParam> out;
    for (const BlockParamToken& p : params) {
        std::string name = "_";
        if (p.token.type != TT_BLANK_ID) {
            const std::string text(p.token.text);
            // Finds the name that EnterBlock gave the variable, so the block's scope has to be
            // still open. A blank parameter was not declared and keeps its place in the list as _.
            for (auto it = builder.scopes.rbegin(); it != builder.scopes.rend(); ++it) {
                auto found = it->variables.find(text);
                if (found == it->variables.end()) continue;
                if (found->second && found->second->Kind() == ELEM_VARIABLE)
                    name = static_cast<const Variable*>(found->second.get())->name;
                break;
            }
        }
        out.push_back({name, p.type});
    }
    return out;
}

// --- User functions ---

void Parser::ParseFn()
{
    Expect(TT_FN);
    Advance();
    Expect(TT_IDENTIFIER);
    const Token name = current;
    Advance();
    const std::vector<FunctionParam> params = ParseFunctionParams();
    builder.EnterFunctionDef(params);
    Expect(TT_L_BRACE);
    // The function is registered after this, in HandleFunctionDefAndLeave, so it isn't known yet
    // while its own body is parsed.
    ExprT<BodyElem> body = ParseBody();
    Expect(TT_R_BRACE);
    Next();
    builder.HandleFunctionDefAndLeave(name, params, std::move(body));
}

std::vector<FunctionParam> Parser::ParseFunctionParams()
{
    std::vector<FunctionParam> params;
    // An empty list written without a space arrives as one token; with a space it arrives as two
    // bars.
    if (current.type == TT_BAR2) {
        Advance();
        return params;
    }
    Expect(TT_BAR);
    Advance();
    if (current.type == TT_BAR) {
        Advance();
        return params;
    }
    for (;;) {
        Expect(TT_IDENTIFIER);
        const Token name = current;
        Advance();
        Expect(TT_COLON);
        Advance();
        Expect(TT_IDENTIFIER);
        params.push_back({name, ParseTypeName()});
        Advance();
        if (current.type != TT_COMMA) break;
        Advance();
    }
    Expect(TT_BAR);
    Advance();
    return params;
}

// Reads a type name by position: a letter for the kind, the lane width, then an optional v and a
// lane count. For u8v4 the width is 8, suffix is 2, t[2] is v and t[3] gives four lanes. f32 has
// no lane count and gives a scalar. The token is left for the caller to pass.
Type Parser::ParseTypeName()
{
    const std::string t(current.text);
    auto unknown = [&] { return Error(UNKNOWN_TYPE_ID, t); };
    uint8_t width;
    size_t suffix;
    if (t.size() >= 3 && (t.compare(1, 2, "16") == 0 || t.compare(1, 2, "32") == 0)) {
        width = t[1] == '1' ? 16 : 32;
        suffix = 3;
    } else if (t.size() >= 2 && t[1] == '8') {
        width = 8;
        suffix = 2;
    } else {
        throw unknown();
    }
    size_t lanes = 1;
    if (suffix < t.size() && t[suffix] == 'v') {
        if (t.size() != suffix + 2 || t[suffix + 1] < '2' || t[suffix + 1] > '4') throw unknown();
        lanes = size_t(t[suffix + 1] - '0');
    }
    int32_t kind;
    if (t[0] == 'u')
        kind = TYPE_UINT;
    else if (t[0] == 'i')
        kind = TYPE_INT;
    else if (t[0] == 'f' && width == 32)
        kind = TYPE_FLOAT;
    else
        // Floats have 32-bit lanes only: nothing after the front end has narrower ones.
        throw unknown();
    const Lane lane{kind, width};
    if (lanes == 1) return Type(lane);
    return Type(TYPE_TUPLE, std::vector<Lane>(lanes, lane));
}

void TreeBuilder::EnterFunctionDef(const std::vector<FunctionParam>& params)
{
    scopes.emplace_back();
    // Declared under their own names, unlike block parameters, because the expanded body binds
    // them by the same names with Let.
    for (const FunctionParam& p : params) {
        const std::string text(p.token.text);
        CurrentScope().Declare(text, MakeVariable(p.type, text));
    }
}

void TreeBuilder::HandleFunctionDefAndLeave(const Token& name, const std::vector<FunctionParam>& params,
                                            ExprT<BodyElem> body)
{
    scopes.pop_back();
    kfl_ir_util::InlineFunction function;
    function.name = std::string(name.text);
    std::vector<std::string> names;
    for (const FunctionParam& p : params) {
        function.args.push_back({0, p.type});
        names.push_back(std::string(p.token.text));
    }
    // The script writes no result type; the type of the body is used, read before the body is
    // moved away below.
    function.result = {0, body->type};
    // Every expansion binds the parameters to the call's arguments ahead of its own copy of the body.
    auto stored = std::make_shared<ExprT<BodyElem>>(std::move(body));
    function.body = [names, stored](std::vector<Expr> args) {
        std::vector<Expr> statements;
        for (size_t i = 0; i < names.size() && i < args.size(); ++i)
            statements.push_back(Expr(new Let(names[i], std::move(args[i]), 0)));
        // DetachChildren takes the tree apart, so each call works on a clone and the stored body
        // stays whole for the next one.
        ExprT<BodyElem> copy = stored->Clone();
        // The body's children are lists and the statements sit one level below them. Both levels
        // are flattened, so f(1, x) with parameters a and b gives the bindings of a and b followed
        // directly by the statements.
        for (Expr& list : kfl_forest::DetachChildren(copy.get()))
            for (Expr& statement : kfl_forest::DetachChildren(list.get()))
                statements.push_back(std::move(statement));
        return ExprT<BodyElem>(new BodyElem(std::move(statements)));
    };
    const uint64_t index = program->inlineFuncs.Append(std::move(function));
    // function has been moved into the table, so the entry there is what gets registered.
    RegisterInlineFunc(program->inlineFuncs.At(index));
}

} // namespace kfl_parser
