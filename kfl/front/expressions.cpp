// Expressions: precedence climbing with the pipeline, primaries with their selections, argument lists and
// the call-like forms.
#include "kfl/front/parser.h"

#include <algorithm>
#include <string>

namespace kfl_parser {

using namespace kfl_resource;
using namespace kfl_internal;

namespace {

// Counts one nesting level for as long as it lives. The destructor gives the level back on each
// way out, a thrown error included, so the parser's depth stays balanced.
struct DepthGuard
{
    explicit DepthGuard(uint32_t& depth) : depth(depth) { ++depth; }
    ~DepthGuard() { --depth; }
    uint32_t& depth;
};

} // namespace

// --- Operators ---

const Parser::Precedence& Parser::PrecedenceOf(int32_t code) const
{
    auto it = precedences.find(code);
    if (it == precedences.end()) throw InternalError(std::string("No precedance found. Never reached here."));
    return it->second;
}

// Takes infix operators as long as they bind at least as tightly as minPrecedence and leaves the
// rest to the caller. The right operand starts at precedence + increment: with an increment of 1,
// a - b - c groups as (a - b) - c, while with 0 the right operand would take the second operator
// itself.
Expr Parser::ParseExpr(int32_t minPrecedence)
{
    DepthGuard guard(depth);
    if (depth > kMaxDepth)
        throw Error(UNEXPECTED_TOKEN_IN, "expression nested too deeply", TokenTypeToStr(current.type));
    Expr left = ParseUnary();
    for (;;) {
        const int32_t code = OperatorCodeOf(current.type);
        if (code == 0) return left;
        const Precedence& record = PrecedenceOf(code);
        if (record.precedence < minPrecedence) return left;
        Advance();
        // Code 17 is the pipeline. Its left side is parked in pipelineOperand until
        // ParseParenArgList meets a trailing ... and takes it as the last argument, which clears
        // pipelineOpen. There is one parking place, so a second pipeline can't open before the
        // first operand is taken, and a right side that doesn't take it is refused.
        if (code == 17) {
            if (pipelineOpen) throw Error(PIPE_NEST_NYI);
            pipelineOpen = 1;
            pipelineOperand = std::move(left);
            Expr right = ParseExpr(record.precedence + record.increment);
            left = std::move(right);
            if (pipelineOpen) throw Error(PIPE_UNRESOLVE);
            continue;
        }
        Expr right = ParseExpr(record.precedence + record.increment);
        left = builder.HandleInfixOp(code, std::move(left), std::move(right));
    }
}

Expr Parser::ParseUnary()
{
    // Input subscripts nest operands without passing through ParseExpr.
    DepthGuard guard(depth);
    if (depth > kMaxDepth)
        throw Error(UNEXPECTED_TOKEN_IN, "expression nested too deeply", TokenTypeToStr(current.type));
    // A prefix operator applies to one primary with its selection: -a.x negates a.x, and -a + b is
    // (-a) + b. The operand can't start with another prefix operator unless it is in parentheses.
    if (current.type == TT_BANG) {
        Advance();
        return builder.MakeLogicalNot(ParsePrimary());
    }
    if (current.type == TT_MINUS) {
        Advance();
        return builder.MakeNegate(ParsePrimary());
    }
    return ParsePrimary();
}

Expr TreeBuilder::HandleInfixOp(int32_t parserCode, Expr left, Expr right)
{
    if (parserCode == 16) {
        // Typed as its base, unchecked: an integer power is computed in float and cast back.
        Type type = left->type;
        std::vector<Expr> args;
        args.push_back(std::move(left));
        args.push_back(std::move(right));
        return Expr(new Call(std::move(type), Call::POW, std::move(args)));
    }
    return HandleBinOp(BinOpCodeOf(parserCode), std::move(left), std::move(right));
}

Expr TreeBuilder::MakeNegate(Expr operand)
{
    if (const auto* imm = dynamic_cast<const ImmElem*>(operand.get())) {
        // An integer literal is folded in unsigned arithmetic, which wraps instead of overflowing:
        // 5 gives the bits FFFFFFFB, which is -5, and the smallest 32-bit integer gives itself.
        if (imm->type.kind == TYPE_INT || imm->type.kind == TYPE_UINT)
            return Expr(new ImmElem(imm->type, int32_t(0u - imm->bits)));
        if (imm->type.kind == TYPE_FLOAT) return MakeImmFromFloat(imm->type, -imm->AsFloat());
    }
    if (!operand->type.IsScalar()) throw ErrorAtCurrent(ResFormat(FNAME_EXPECTS_SCALAR, "-", 0));
    // The zero is built in a statement of its own because it reads operand's type, which must
    // happen before operand is moved.
    Expr zero = MakeImm(operand->type, 0);
    return MakeBinOp(OP_SUB, std::move(zero), std::move(operand));
}

Expr TreeBuilder::MakeLogicalNot(Expr operand)
{
    Type type = operand->type;
    std::vector<Expr> args;
    args.push_back(std::move(operand));
    return Expr(new Call(std::move(type), Call::NOT, std::move(args)));
}

Expr TreeBuilder::ReferVariable(const Token& name)
{
    const std::string text(name.text);
    // Searches from the innermost scope outwards, so an inner name hides an outer one. The
    // outermost scope is left to the lookup below, because a variable found there has to be marked
    // with scope 1.
    for (auto it = scopes.rbegin(); it != scopes.rend() && std::next(it) != scopes.rend(); ++it) {
        auto found = it->variables.find(text);
        if (found != it->variables.end()) return found->second;
    }
    auto found = GlobalScope().variables.find(text);
    if (found == GlobalScope().variables.end()) throw ErrorAt(ResFormat(UNKNOWN_VAR_REF, text), name);
    Expr copy = found->second;
    if (auto* variable = dynamic_cast<Variable*>(copy.get())) variable->scope = 1;
    return copy;
}

// --- Primaries ---

Expr Parser::ParsePrimary()
{
    if (current.type == TT_DOT) {
        Advance();
        Expect(TT_IDENTIFIER);
        const Token symbol = current;
        Next();
        auto it = symbols.find(std::string(symbol.text));
        if (it == symbols.end()) throw Error(symbol, UNKNOWN_ENUM_NAME, std::string(symbol.text));
        return Expr(new EnumElem(int64_t(it->second)));
    }
    Expr operand = ParseCallOrTarget();
    if (current.type != TT_DOT) return operand;
    Advance();
    // Read before the operand is moved into its selection. One primary takes one selection;
    // selecting from the result again takes parentheses, as in (a.zyx).x.
    const uint64_t lanes = operand->type.lanes.size();
    if (current.type == TT_INTEGER) {
        // Saturating: an index this large is out of range like any other.
        uint64_t k = 0;
        // With k held at 4294967295 or less, k * 10 + 9 fits easily in 64 bits, so no number of
        // digits can wrap round to a valid index.
        for (char c : current.text)
            k = std::min<uint64_t>(k * 10 + uint64_t(c - '0'), UINT32_MAX);
        Next();
        if (!operand->type.IsTuple()) throw Error(TUPLE_INDEX_OP_ON_NONE_TUPLE);
        if (k >= lanes) throw Error(TUPLE_INDEX_OOB, std::to_string(k), std::to_string(lanes));
        return Expr(new SwizzleCall(std::move(operand), {k}));
    }
    if (current.type == TT_IDENTIFIER) {
        std::vector<uint64_t> indices = ParseSwizzle(current);
        Next();
        if (!operand->type.IsTuple()) throw Error(SWIZLE_ON_NONE_TUPLE);
        // Checking the largest index covers the rest: on three lanes .xw gives 0 and 3, and 3 is
        // refused. The list isn't empty, because an identifier has at least one character.
        const uint64_t m = *std::max_element(indices.begin(), indices.end());
        if (m >= lanes) throw Error(SWIZLE_OOB, std::to_string(m), std::to_string(lanes));
        return Expr(new SwizzleCall(std::move(operand), std::move(indices)));
    }
    throw Error(UNEXPECTED_TOKEN_AFTER_DOT, std::to_string(current.type));
}

std::vector<uint64_t> Parser::ParseSwizzle(const Token& token) const
{
    std::vector<uint64_t> indices;
    // Each letter becomes its lane, in the order written and with repeats kept: zyx gives 2, 1, 0
    // and xx gives 0, 0.
    for (char c : token.text) {
        const char* letters = "xyzw";
        // Searches exactly four characters, so the terminating zero of the string can't match as a
        // lane.
        const char* at = std::char_traits<char>::find(letters, 4, c);
        if (!at) throw Error(token, UNKNOWN_CHAR_INSIDE_SWIZZLE, std::string(1, c));
        indices.push_back(uint64_t(at - letters));
    }
    return indices;
}

// Tells variables from calls by name. The innermost scope that has the name decides: with an
// expression stored it is a variable, even if a function has the same name, while an empty entry
// sends the name to the call forms.
Expr Parser::ParseCallOrTarget()
{
    if (current.type != TT_IDENTIFIER) return ParseTargetableExprWOE();
    const std::string name(current.text);
    for (auto it = builder.scopes.rbegin(); it != builder.scopes.rend(); ++it) {
        auto found = it->variables.find(name);
        if (found == it->variables.end()) continue;
        if (found->second) return ParseTargetableExprWOE();
        break;
    }
    return TensorOrFunctionCallWOE();
}

Expr Parser::ParseTargetableExprWOE()
{
    switch (current.type) {
    case TT_IDENTIFIER: {
        const Token name = current;
        Next();
        return builder.ReferVariable(name);
    }
    case TT_INTEGER:
    case TT_UINTEGER:
    case TT_HEX:
    case TT_UHEX:
    case TT_FLOAT:
        return ParseNumberLiteral();
    case TT_L_SBRACKET:
        return ParseTupleLiteral();
    case TT_L_PAREN: {
        Advance();
        // Precedence starts again at 0 inside parentheses, but pipelineOpen carries over, so a
        // call in here can take the operand of a pipeline outside.
        Expr inner = ParseExpr(0);
        SkipNewlines();
        Expect(TT_R_PAREN);
        Next();
        return inner;
    }
    default:
        throw Error(UNEXPECTED_TOKEN_IN, "ParseTargetableExprWOE", TokenTypeToStr(current.type));
    }
}

Expr Parser::ParseTupleLiteral()
{
    Expect(TT_L_SBRACKET);
    std::vector<Expr> elems;
    // The first Advance passes the bracket and later ones a comma. An element must follow each
    // time, so neither an empty literal nor a trailing comma is accepted.
    do {
        Advance();
        elems.push_back(ParseSplatOrExpr());
    } while (current.type == TT_COMMA);
    Expect(TT_R_SBRACKET);
    Next();
    CheckTupleElems(elems);
    return Expr(new TupleElem(std::move(elems)));
}

// --- Argument lists ---

ArgList Parser::ParseArgList()
{
    // Needs at least one argument or a ..., so callers handle () themselves. Named and positional
    // arguments are kept apart, each in the order written, and ... ends the list.
    ArgList list;
    if (current.type == TT_DOT3) {
        Advance();
        list.trailingDots = true;
        return list;
    }
    ParseArg(list);
    while (current.type == TT_COMMA) {
        Advance();
        if (current.type == TT_DOT3) {
            Advance();
            list.trailingDots = true;
            break;
        }
        ParseArg(list);
    }
    return list;
}

void Parser::ParseArg(ArgList& list)
{
    if (IsNamedArgAhead()) {
        list.named.push_back(ParseNamedCallArg());
        return;
    }
    if (current.type == TT_ASTER) {
        list.positional.push_back(ParseSplatOrExpr());
        return;
    }
    Expr e = ParseExpr(0);
    SkipNewlines();
    if (current.type == TT_HALF_OPEN_RANGE) {
        Advance();
        Expr f = ParseExpr(0);
        SkipNewlines();
        list.positional.push_back(Expr(new RangeElem(std::move(e), std::move(f))));
        return;
    }
    list.positional.push_back(std::move(e));
}

bool Parser::IsNamedArgAhead()
{
    if (current.type != TT_IDENTIFIER) return false;
    SavedCursor saved(*this);
    Advance();
    return current.type == TT_EQUAL;
}

std::pair<Token, Expr> Parser::ParseNamedCallArg()
{
    Expect(TT_IDENTIFIER);
    Token name = current;
    Advance();
    Expect(TT_EQUAL);
    Advance();
    Expr e = ParseExpr(0);
    SkipNewlines();
    return {std::move(name), std::move(e)};
}

Expr Parser::ParseSplatOrExpr()
{
    if (current.type == TT_ASTER) {
        Advance();
        Expr e = ParseExpr(0);
        SkipNewlines();
        if (!e->type.IsTuple()) throw Error(NON_TUPLE_SPLAT);
        return Expr(new SpreadElem(std::move(e)));
    }
    Expr e = ParseExpr(0);
    SkipNewlines();
    return e;
}

std::vector<Expr> Parser::ParseNormalParenArgList()
{
    Expect(TT_L_PAREN);
    Advance();
    if (current.type == TT_R_PAREN) {
        Advance();
        return {};
    }
    ArgList list = ParseArgList();
    Expect(TT_R_PAREN);
    Advance();
    if (list.trailingDots) throw Error(DOT3_NOT_ALLOWED_IN_NORMAL_PAREN_ARG_LIST);
    if (!list.named.empty()) throw Error(NAMED_ARG_NOT_ALLOWED_IN_NORMAL_PAREN_ARG_LIST);
    return std::move(list.positional);
}

ArgList Parser::ParseParenArgList()
{
    Expect(TT_L_PAREN);
    Advance();
    if (current.type == TT_R_PAREN) {
        Next();
        return {};
    }
    ArgList list = ParseArgList();
    Expect(TT_R_PAREN);
    Next();
    // The ... stands for one last argument. With a piped into f(b, ...), the list becomes b, a.
    // Outside a pipeline the expression after the parenthesis is taken, so f(b, ...) c + d passes
    // c + d whole. In nested calls the list that closes first gets the piped operand.
    if (list.trailingDots) {
        if (pipelineOpen) {
            list.positional.push_back(std::move(pipelineOperand));
            pipelineOpen = 0;
        } else {
            SkipNewlines();
            list.positional.push_back(ParseExpr(0));
        }
    }
    return list;
}

std::vector<Expr> Parser::ResolveNamedArgs(const Token& receiver, const Token& callee, ArgList list)
{
    const std::string recv(receiver.text);
    const std::string name(callee.text);
    if (recv == "reduce" && reduceMethods.count(name))
        return ArrangeNamedArgs(reduceMethods.at(name), std::move(list));
    if (recv == "trans" && transMethods.count(name))
        return ArrangeNamedArgs(transMethods.at(name), std::move(list));
    // The plain reduce takes as many extra positional arguments as the call gives, appended in
    // order after the named slots, whereas ArrangeNamedArgs allows one.
    if (recv.empty() && name == "reduce") {
        std::vector<std::string> names;
        for (const auto& entry : namedSignatures.at("reduce"))
            names.push_back(entry.first);
        auto [args, used] = MatchNamedArgs(names, list);
        for (size_t i = used; i < list.positional.size(); ++i)
            args.push_back(std::move(list.positional[i]));
        return std::move(args);
    }
    if (!list.named.empty()) throw Error(ILLEGAL_NAMED_ARG_CALL, name);
    return std::move(list.positional);
}

std::vector<Expr> Parser::ParseMethodArgs(const Token& receiver, const Token& tensor, const Token& callee)
{
    if (current.type == TT_L_PAREN) {
        std::vector<Expr> args = ResolveNamedArgs(receiver, callee, ParseParenArgList());
        // Only looks ahead: if no block follows, the newlines stay for whoever parses on.
        if (PeekPastNewlines(TT_BAR)) {
            SkipNewlines();
            Expr block = ParseBlockArg(receiver, tensor, callee, args);
            args.push_back(std::move(block));
        }
        return args;
    }
    Expect(TT_BAR);
    std::vector<Expr> args;
    args.push_back(ParseBlockArg(receiver, tensor, callee, args));
    return args;
}

Expr Parser::ParseBlockArg(const Token& receiver, const Token& tensor, const Token& callee,
                           const std::vector<Expr>& args)
{
    Expect(TT_BAR);
    const std::vector<Token> tokens = ParseBarArgs();
    const std::vector<BlockParamToken> params =
        builder.BlockParamTypes(receiver, tensor, callee, args, tokens);
    // The order matters: the parameter types are settled before the scope opens, the body is
    // parsed with the parameters declared, and MakeBlockParams looks their names up before the
    // scope is popped.
    builder.EnterBlock(params);
    Expect(TT_L_BRACE);
    ExprT<BodyElem> body = ParseBody();
    Expect(TT_R_BRACE);
    Next();
    std::vector<BlockParam> blockParams = MakeBlockParams(params);
    builder.scopes.pop_back();
    return Expr(new BlockElem(std::move(blockParams), std::move(body)));
}

bool Parser::PeekPastNewlines(int32_t type)
{
    SavedCursor saved(*this);
    SkipNewlines();
    return current.type == type;
}

// --- Call-like expressions ---

int32_t Parser::InputKindOf(const Token& token)
{
    if (token.text == "input_u8") return 1;
    if (token.text == "input_u16") return 2;
    return 0;
}

bool Parser::IsTypeArgAhead()
{
    if (current.type != TT_LT) return false;
    SavedCursor saved(*this);
    Advance();
    if (current.type != TT_IDENTIFIER) return false;
    Advance();
    return current.type == TT_GT;
}

int32_t Parser::ParseInputSubscript()
{
    Expect(TT_L_SBRACKET);
    Advance();
    // ParseUnary is enough to fold a minus sign into the literal, so [-1] yields -1; the range
    // isn't checked in this function. [1 + 2] stops at the +, where the closing bracket is
    // expected.
    Expr operand = ParseUnary();
    const auto* imm = dynamic_cast<const ImmElem*>(operand.get());
    if (!imm || (imm->type.kind != TYPE_INT && imm->type.kind != TYPE_UINT))
        throw Error(INPUT_SUBSCRIPT_MUST_BE_IMM);
    const int32_t k = imm->AsInt();
    Expect(TT_R_SBRACKET);
    Advance();
    return k;
}

// Tries the call forms in a fixed order on the tokens after the name. Each branch collects its
// arguments and hands them to the builder, and a name followed by none of the forms is reported as
// an unknown identifier.
Expr Parser::TensorOrFunctionCallWOE()
{
    Expect(TT_IDENTIFIER);
    const Token name = current;
    Advance();
    // Stands for an absent receiver or tensor: ResolveNamedArgs and BlockParamTypes go by the
    // token texts, and an empty one selects neither reduce nor trans.
    const Token empty;
    if (name.text == "sampler") {
        if (current.type != TT_LT) throw Error(INVALID_SAMPLER_SYNTAX);
        Advance();
        GlobalTensorLike* target = ParseSamplerTarget();
        Expect(TT_GT);
        Advance();
        std::map<std::string, Expr> args = ParseSamplerArgs();
        return builder.MakeSampler(*target, std::move(args));
    }
    if (current.type == TT_DOT) {
        Advance();
        Expect(TT_IDENTIFIER);
        const Token method = current;
        Advance();
        if (current.type != TT_L_PAREN && current.type != TT_BAR)
            throw Error(UNEXPECTED_TOKEN_IN, "TensorOrFunctionCallWOE", TokenTypeToStr(current.type));
        std::vector<Expr> args = ParseMethodArgs(empty, name, method);
        return builder.HandleTensorMethodCall(name, method, std::move(args));
    }
    if (IsTypeArgAhead()) {
        Advance();
        Expect(TT_IDENTIFIER);
        const Token tensor = current;
        Advance();
        Expect(TT_GT);
        Advance();
        if (current.type != TT_DOT) throw Error(UNKNOWN_ID_IN_CALLLIKE, std::string(name.text));
        Advance();
        Expect(TT_IDENTIFIER);
        const Token method = current;
        if (!reduceMethods.count(std::string(method.text)))
            throw Error(method, UNKNOWN_REDUCE, std::string(method.text));
        Advance();
        Expect(TT_L_PAREN);
        std::vector<Expr> args = ParseMethodArgs(name, tensor, method);
        return builder.HandleReduceToScalar({name, tensor, method, std::move(args)});
    }
    // Has to come before the next branch, which would read input_u8[0] as a call with the tuple
    // [0].
    if (current.type == TT_L_SBRACKET && InputKindOf(name) != 0) {
        const int32_t k = ParseInputSubscript();
        std::vector<Expr> args = ParseMethodArgs(empty, empty, name);
        GlobalTensorLike* input = builder.program->GetInput(std::string(name.text), k);
        return builder.MakeProgramTensorCall(*input, std::move(args));
    }
    if (current.type == TT_L_SBRACKET) {
        std::vector<Expr> args;
        args.push_back(ParseTupleLiteral());
        return builder.HandleCallByName(name, std::move(args));
    }
    if (current.type == TT_L_PAREN)
        return builder.HandleCallByName(name, ParseMethodArgs(empty, empty, name));
    throw Error(name, UNKNOWN_ID_IN_CALLLIKE, std::string(name.text));
}

} // namespace kfl_parser
