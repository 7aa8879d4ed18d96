// Statements: the top-level sentences, bodies with their lets, @bounds and local tensor definitions, and
// the top-level blocks with their printed values.
#include "kfl/front/parser.h"

namespace kfl_parser {

using namespace kfl_resource;
using namespace kfl_internal;

namespace {

// Local tensors live per pixel: their element count and their bytes per pixel stay small enough that no
// script can ask a kernel for storage it cannot have.
constexpr int64_t kMaxLocalElements = 16384;
// Both limits meet for a single 32-bit lane: 16384 elements of 4 bytes are exactly 65536 bytes.
// Wider elements hit this one first, so a tuple of four 32-bit lanes, 16 bytes, may have at most
// 4096 elements.
constexpr int64_t kMaxLocalBytes = 65536;

// An @ followed by one of these words is an annotation. ParseTopLevel hands other uses of @ to the
// top-level block, so a new annotation word has to be listed here to reach ParseAnnotation.
const std::vector<std::string> kAnnotationWords = {"title",     "version",     "param_i32",  "param_f32",
                                                   "param_pos", "param_f32v2", "param_f32v4"};

// Counts one nesting level for as long as the object lives. The destructor lowers the count when a
// parse error unwinds the stack too, so the shared counter stays balanced.
struct BodyDepth
{
    explicit BodyDepth(uint32_t& depth) : depth(depth) { ++depth; }
    ~BodyDepth() { --depth; }
    uint32_t& depth;
};

int64_t ElementBytes(const Type& type)
{
    // Lane widths are in bits, hence the division: four lanes of 16 bits give 8 bytes. The total
    // is multiplied by the element count when a local tensor is checked against kMaxLocalBytes.
    int64_t bytes = 0;
    for (const Lane& lane : type.lanes)
        bytes += lane.width / 8;
    return bytes;
}

} // namespace

// A blank coordinate gets a generated name, because the lowered block still needs a parameter in
// that position. The blank flag goes with it, so the Leave methods know there is no script name to
// look up in the scopes.
std::vector<TensorArg> ToTensorArgs(const std::vector<Token>& tokens)
{
    std::vector<TensorArg> args;
    for (const Token& t : tokens) {
        if (t.type == TT_BLANK_ID)
            args.push_back({true, UniqueName('t')});
        else
            args.push_back({false, std::string(t.text)});
    }
    return args;
}

// --- Top level ---

bool Parser::IsAnnotation()
{
    if (current.type != TT_ATMARK) return false;
    // Only a look ahead: the saved cursor is put back on return, after the result has been
    // computed. Callers therefore still stand on the @ and can parse it again.
    SavedCursor saved(*this);
    Next();
    SkipNewlines();
    return ContainsText(current, kAnnotationWords);
}

void Parser::ParseTopLevel()
{
    // Annotations must be tested before the switch, since annotations and block statements both
    // begin with @ and the token type alone cannot tell them apart.
    if (IsAnnotation()) return ParseAnnotation();
    switch (current.type) {
    case TT_DEF:
        return ParseDef();
    case TT_FN:
        return ParseFn();
    case TT_LET:
    case TT_ATMARK:
        return ParseTopLevelBlock();
    default:
        throw Error(UNKNOWN_TOPLEVEL);
    }
}

// Reads the names between two bars and leaves the cursor after the closing one. At least one name
// or blank is required, and a comma must be followed by another, so an empty list and a trailing
// comma are both errors.
std::vector<Token> Parser::ParseBarArgs()
{
    Expect(TT_BAR);
    Advance();
    std::vector<Token> tokens;
    ExpectEither(TT_IDENTIFIER, TT_BLANK_ID);
    tokens.push_back(current);
    Advance();
    while (current.type == TT_COMMA) {
        Advance();
        ExpectEither(TT_IDENTIFIER, TT_BLANK_ID);
        tokens.push_back(current);
        Advance();
    }
    Expect(TT_BAR);
    Advance();
    return tokens;
}

// Three forms share the name: bars introduce a computed tensor with a body, while TT_BY introduces
// either a bracketed literal or a loader word with a quoted file name. The last two become
// constant tensors and take no coordinates.
void Parser::ParseDef()
{
    Expect(TT_DEF);
    Advance();
    Expect(TT_IDENTIFIER);
    const Token name = current;
    Advance();
    if (current.type == TT_BAR) {
        const std::vector<TensorArg> args = ToTensorArgs(ParseBarArgs());
        Expect(TT_L_BRACE);
        // Entering must come before the body is parsed: it opens the scope that holds the
        // coordinates and sets the state by which ParseBounds recognises a local @bounds inside
        // the body.
        builder.EnterTensorDef(name, args);
        ExprT<BodyElem> body = ParseBody();
        Expect(TT_R_BRACE);
        builder.HandleTensorDefAndLeave(name, args, std::move(body));
        Advance();
        return;
    }
    Expect(TT_BY);
    Advance();
    if (current.type == TT_L_SBRACKET) {
        const TensorLiteral literal = ParseTensorLiteral();
        builder.HandleConstTensorLiteral(name, literal);
        return;
    }
    // The word naming the loader.
    Advance();
    Expect(TT_L_PAREN);
    Advance();
    Expect(TT_STRING);
    const Token file = current;
    builder.HandleImageTensor(name, file);
    Advance();
    Expect(TT_R_PAREN);
    Advance();
}

// The token after the first bracket decides the shape: another bracket means rows, otherwise the
// literal is a single row. [[1, 2], [3, 4]] goes through FromFirstRow and then AppendRow once,
// while a third opening bracket at the start is refused as more than two dimensions.
TensorLiteral Parser::ParseTensorLiteral()
{
    Expect(TT_L_SBRACKET);
    Advance();
    if (current.type != TT_L_SBRACKET) {
        TensorLiteral literal = TensorLiteral::FromRow(ParseTensorLiteralRow());
        Expect(TT_R_SBRACKET);
        Advance();
        return literal;
    }
    Advance();
    if (current.type == TT_L_SBRACKET) throw Error(TENSOR_LITERAL_OVER_2D);
    TensorLiteral literal = TensorLiteral::FromFirstRow(ParseTensorLiteralRow());
    Expect(TT_R_SBRACKET);
    Advance();
    while (current.type == TT_COMMA) {
        Advance();
        Expect(TT_L_SBRACKET);
        Advance();
        std::vector<Expr> row = ParseTensorLiteralRow();
        // AppendRow judges whether the new row fits the rows before it; a refusal ends the parse,
        // so no partly built literal reaches the builder.
        if (!literal.AppendRow(row)) throw Error(NONE_HOMO_ROW_TS);
        Expect(TT_R_SBRACKET);
        Advance();
    }
    Expect(TT_R_SBRACKET);
    Advance();
    return literal;
}

// Returns with the cursor still on the closing brace. ParseDef and ParseLocalTensorDef rely on
// this: they check the brace, let the builder leave the scope, and only then advance.
ExprT<BodyElem> Parser::ParseBody()
{
    // Local tensor definitions nest bodies without passing through an expression: they share its bound.
    BodyDepth guard(depth);
    // The guard has already counted this body, so a depth equal to kMaxDepth is still accepted and
    // the next level is refused. The limit keeps deeply nested input from exhausting the call
    // stack.
    if (depth > kMaxDepth)
        throw Error(UNEXPECTED_TOKEN_IN, "body nested too deeply", TokenTypeToStr(current.type));
    Expect(TT_L_BRACE);
    Advance();
    std::vector<Expr> items;
    for (;;) {
        const int32_t type = current.type;
        // Statements may come in any number and order ahead of the final expression. The same four
        // token types are the cases of ParseBodyStatement, so a new kind of statement has to be
        // added in both places.
        if (type == TT_ATMARK || type == TT_DEF || type == TT_LET || type == TT_MUT) {
            for (Expr& e : ParseBodyStatement())
                items.push_back(std::move(e));
            SkipNewlines();
            continue;
        }
        if (type == TT_R_BRACE) break;
        Expr e = ParseExpr(0);
        SkipNewlines();
        // Mode 1 is what HandleTensorMethodCall gives for_each, which is run for its effect and so
        // may be followed by more items. The flag is taken here because e is moved away on the
        // next statement.
        const bool forEach =
            e->Kind() == ELEM_TENSOR_ITERATOR && static_cast<const TensorIterator*>(e.get())->mode == 1;
        items.push_back(std::move(e));
        SkipNewlines();
        if (forEach) continue;
        // An expression other than for_each is the value of the body, so nothing but the closing
        // brace may follow it.
        if (current.type != TT_R_BRACE) throw Error(AFTER_LAST_EXPR_MUST_BE_CLOSE_BRACE);
        break;
    }
    // A body element needs a value to carry its type; braces with nothing inside have none.
    if (items.empty()) throw Error(UNEXPECTED_TOKEN_IN, "body", TokenTypeToStr(current.type));
    return ExprT<BodyElem>(new BodyElem(std::move(items)));
}

// Tensors fall into two groups. A result tensor already known to the program must not have
// @bounds; another tensor must have them, with one extent for each coordinate, and is added to the
// program here.
void TreeBuilder::EnterTensorDef(const Token& name, const std::vector<TensorArg>& args)
{
    if (topLevelState != AT_TOP) throw ErrorAtCurrent(ResString(TOP_LEVEL_TS_DEF_INSIDE_SOME_ENTITY));
    const std::string text(name.text);
    TLTensor* tensor = program->MatchResultTensor(text);
    if (tensor) {
        if (!pendingBounds.empty()) throw ErrorAtCurrent(ResString(BOUNDS_FOR_RESULT_TS));
    } else {
        if (pendingBounds.empty()) throw ErrorAt(ResFormat(MISSING_BOUNDS, text), name);
        if (pendingBounds.size() != args.size())
            throw ErrorAt(
                ResFormat(BOUNDS_AND_TS_ARGNUM_DIFFER, uint64_t(pendingBounds.size()), uint64_t(args.size())),
                name);
        tensor = program->AddTensor(text, pendingBounds.size());
        program->bounds[text] = std::move(pendingBounds);
        // A moved-from vector has no guaranteed content, so it is cleared explicitly. The
        // emptiness tests for the next tensor and the duplicate test in HandleBounds depend on it.
        pendingBounds.clear();
    }
    topLevelState = IN_TENSOR_DEF;
    currentUnit = tensor;
    // The tensor takes its place in the order on entry, before its body is read. The number tells
    // the kinds of unit apart: 1 goes with a tensor here, 2 with a block in LeaveTopLevelBlock.
    program->unitOrder.emplace_back(tensor, 1);
    EnterTensorScope(args);
}

void TreeBuilder::HandleTensorDefAndLeave(const Token& name, const std::vector<TensorArg>& args,
                                          ExprT<BodyElem> body)
{
    auto* tensor = dynamic_cast<TLTensor*>(currentUnit);
    if (topLevelState != IN_TENSOR_DEF || !tensor)
        throw InternalError(TENSOR_LEAVE_OUTSIDE_TENSOR_NEVER_HAPPEN);
    std::vector<BlockParam> params;
    for (const TensorArg& arg : args) {
        std::string internal = arg.name;
        // The body refers to a coordinate by the internal name in its scope, not by the name in
        // the script, so the block parameter must carry that same name. The lookup has to happen
        // before the scope is popped below.
        auto it = CurrentScope().variables.find(arg.name);
        if (!arg.blank && it != CurrentScope().variables.end() && it->second->Kind() == ELEM_VARIABLE)
            internal = static_cast<const Variable*>(it->second.get())->name;
        params.push_back({internal, TypeI32()});
    }
    scopes.pop_back();
    topLevelState = AT_TOP;
    currentUnit = nullptr;
    // The definition must be stored before the result check, because CheckResultType reads the
    // type through the tensor's body.
    tensor->definition = Expr(new BlockElem(std::move(params), std::move(body)));
    CheckResultType(std::string(name.text), *tensor);
}

void TreeBuilder::HandleConstTensorLiteral(const Token& name, const TensorLiteral& literal)
{
    // The shape comes from the literal itself, which is why this path neither needs nor consumes
    // pending bounds.
    program->constTensors.emplace_back(literal.elementType, std::string(name.text), literal.values,
                                       literal.shape);
}

void TreeBuilder::HandleImageTensor(const Token& name, const Token& file)
{
    const std::string fileName = UnquoteString(file);
    vesk::CImageTile<vesk::CImage32, 128> image;
    // A missing loader and a failed load end in the same error, so a script that names an image
    // cannot be built without a loader. Nothing is added to the program in either case.
    if (!loader || !loader->LoadImage(fileName, image))
        throw ErrorAtCurrent(ResFormat(IMAGE_RESOURCE_NOT_FOUND, fileName));
    program->constTensors.emplace_back(std::string(name.text), image);
}

// Applies to the two configured result names and returns at once for others. The 8-bit result, for
// example, needs a tuple of exactly four lanes equal to Lane{1, 8}; a scalar, three lanes or
// 16-bit lanes are refused.
void TreeBuilder::CheckResultType(const std::string& name, const TLTensor& tensor) const
{
    ResId id;
    uint8_t width;
    if (name == program->resultU16Name) {
        id = RESULT_U16_MUST_BE_U16VEC;
        width = 16;
    } else if (name == program->resultU8Name) {
        id = RESULT_U8_MUST_BE_U8VEC;
        width = 8;
    } else {
        return;
    }
    const IRElem* body = tensor.Body();
    const bool ok = body && body->type.kind == TYPE_TUPLE && body->type.lanes.size() == 4 &&
                    body->type.lanes == std::vector<Lane>(4, Lane{1, width});
    if (!ok) throw ErrorAtCurrent(ResString(id));
}

// --- Body statements ---

std::vector<Expr> Parser::ParseBodyStatement()
{
    std::vector<Expr> out;
    switch (current.type) {
    case TT_ATMARK:
        return ParseLocalTensorDef();
    case TT_DEF: {
        Expect(TT_DEF);
        Advance();
        Expect(TT_IDENTIFIER);
        const Token name = current;
        Advance();
        Expect(TT_BY);
        Advance();
        ReduceCall call = ParseReduceCall();
        // The call is prepared first, which resolves the tensor and brings both reduction methods
        // to one form. HandleDefByReduce then decides whether the name becomes a variable or a
        // local tensor.
        out.push_back(builder.HandleDefByReduce(name, builder.PrepareReduceToScalar(std::move(call))));
        return out;
    }
    case TT_LET: {
        Expr let = ParseLet();
        // A sampler let gives back an empty Expr, as it leaves only an entry in the scope. Pushing
        // it would put a null statement into the body.
        if (let) out.push_back(std::move(let));
        return out;
    }
    case TT_MUT:
        out.push_back(ParseMut());
        return out;
    default:
        throw InternalError(std::string("Never reached here"));
    }
}

void Parser::CheckNotPrimitiveName(const Token& name) const
{
    const std::string text(name.text);
    if (builder.IsBuiltin(text)) throw Error(USE_PRIMITIVE_AS_VAR, text);
}

Expr Parser::ParseLet()
{
    Expect(TT_LET);
    Advance();
    if (current.type == TT_IDENTIFIER) {
        const Token name = current;
        CheckNotPrimitiveName(name);
        Advance();
        Expect(TT_EQUAL);
        Advance();
        // The value is parsed before the builder declares the name. In let x = x + 1 the x on the
        // right is therefore the earlier one.
        Expr value = ParseExpr(0);
        SkipNewlines();
        // A sampler has no value to compute in the kernel, so it is kept in the scope for later
        // use and yields no statement.
        if (value->Kind() == ELEM_SAMPLER) {
            builder.DeclareSampler(std::string(name.text), std::move(value));
            return Expr();
        }
        return builder.HandleLet(name, std::move(value));
    }
    Expect(TT_L_SBRACKET);
    Advance();
    const std::vector<Token> names = ParseTupleLetNames();
    Expect(TT_R_SBRACKET);
    Advance();
    Expect(TT_EQUAL);
    Advance();
    Expr value = ParseExpr(0);
    SkipNewlines();
    return builder.HandleTupleLet(names, std::move(value));
}

// Returns at the first token after a name that is not a comma. The list is never empty, which
// HandleTupleLet relies on when it reports an error at the first name.
std::vector<Token> Parser::ParseTupleLetNames()
{
    std::vector<Token> names;
    for (;;) {
        ExpectEither(TT_IDENTIFIER, TT_BLANK_ID);
        CheckNotPrimitiveName(current);
        names.push_back(current);
        Advance();
        if (current.type != TT_COMMA) return names;
        Advance();
    }
}

Expr TreeBuilder::HandleLet(const Token& name, Expr value)
{
    const std::string text(name.text);
    const std::string internal = InternalName(text);
    // The variable takes its type from the value, so it must be made before the value is moved
    // into the Let below. Scripts find it by text, while the generated tree uses the internal
    // name.
    CurrentScope().Declare(text, MakeVariable(value->type, internal));
    return Expr(new Let(internal, std::move(value), 1));
}

Expr TreeBuilder::HandleTupleLet(const std::vector<Token>& names, Expr value)
{
    if (value->type.kind != TYPE_TUPLE) throw ErrorAtCurrent(ResString(NO_TUPLE_IN_TUPLE_LET));
    const uint64_t lanes = value->type.lanes.size();
    if (names.size() != lanes)
        throw ErrorAt(ResFormat(TUPLE_LET_SIZE_DIFFER, uint64_t(names.size()), lanes), names.front());
    std::vector<std::string> internals;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string text(names[i].text);
        // Blanks keep their position as "_" but declare nothing. With two lanes, let [a, _]
        // declares a with the type of lane 0 and passes two names on, so names and lanes stay
        // aligned.
        const std::string internal = names[i].type == TT_BLANK_ID ? std::string("_") : InternalName(text);
        if (names[i].type != TT_BLANK_ID)
            CurrentScope().Declare(text, MakeVariable(Type(value->type.lanes[i]), internal));
        internals.push_back(internal);
    }
    return Expr(new TupleLet(std::move(internals), std::move(value)));
}

void TreeBuilder::DeclareSampler(const std::string& name, Expr sampler)
{
    CurrentScope().samplers.emplace(name, std::move(sampler));
}

// --- @bounds and local tensors ---

std::vector<Expr> Parser::ParseBounds()
{
    Expect(TT_ATMARK);
    const Token at = current;
    Advance();
    const std::string word = TokenText(current);
    if (word != "bounds") throw Error(EXPECT_BOUND, word);
    Advance();
    std::vector<Expr> extents = ParseNormalParenArgList();
    // The def is required but not consumed. At top level it ends the block, and ParseDef then
    // picks up the bounds; for a local tensor ParseLocalTensorDef goes on from it.
    Expect(TT_DEF);
    const bool local = builder.topLevelState == TreeBuilder::IN_TENSOR_DEF;
    // Global bounds are kept in the builder itself because the block's scope is popped before the
    // def that uses them is parsed. Local bounds stay in the scope around the local definition.
    auto& target = local ? builder.CurrentScope().pendingBounds : builder.pendingBounds;
    if (local) builder.CurrentScope().boundsAt = at;
    return builder.HandleBounds(target, local, at, std::move(extents));
}

// Turns extents into records: kind 0 holds a number, kind 1 the name of a variable. At top level
// the immediate 256 becomes {0, 256}, and a computed extent is first bound to a generated name by
// a Let, which is returned as a statement of the block.
std::vector<Expr> TreeBuilder::HandleBounds(std::vector<kfl_binary::BoundRecord>& target, bool local,
                                            const Token& at, std::vector<Expr> extents)
{
    if (!target.empty()) throw ErrorAtCurrent(ResString(DUPLICATE_BOUNDS));
    std::vector<Expr> statements;
    std::vector<kfl_binary::BoundRecord> records;
    int64_t elements = 1;
    for (Expr& e : extents) {
        if (local) {
            // Only a positive integer immediate gives an extent a per-pixel array can have.
            const auto* imm = e->Kind() == ELEM_IMM ? static_cast<const ImmElem*>(e.get()) : nullptr;
            int64_t value = 0;
            if (imm && imm->type.kind == TYPE_INT) value = imm->AsInt();
            if (imm && imm->type.kind == TYPE_UINT) value = imm->AsUInt();
            // Anything but an integer immediate leaves value at 0 and fails the first test. The
            // size test precedes the product, so both factors are at most 16384 and the product
            // cannot overflow. 128 by 128 gives 16384 and passes; 128 by 129 gives 16512 and is
            // refused.
            if (value <= 0 || value > kMaxLocalElements || elements * value > kMaxLocalElements)
                throw ErrorAt(ResString(LOCAL_TS_BOUNDS_MUST_BE_IMM), at);
            elements *= value;
            records.push_back({0, value, {}});
            continue;
        }
        if (e->Kind() == ELEM_IMM) {
            records.push_back({0, int64_t(static_cast<const ImmElem*>(e.get())->AsInt()), {}});
        } else if (e->Kind() == ELEM_VARIABLE) {
            records.push_back({1, 0, static_cast<const Variable*>(e.get())->name});
        } else {
            const std::string t = UniqueName('t');
            statements.push_back(Expr(new Let(t, std::move(e), 1)));
            records.push_back({1, 0, t});
        }
    }
    // The target is written after the loop has accepted the extents, so an error part of the way
    // leaves it empty.
    target = std::move(records);
    return statements;
}

std::vector<Expr> Parser::ParseLocalTensorDef()
{
    std::vector<Expr> out = ParseBounds();
    Expect(TT_DEF);
    Advance();
    Expect(TT_IDENTIFIER);
    const Token name = current;
    Advance();
    Expect(TT_BAR);
    const std::vector<TensorArg> coordinates = ToTensorArgs(ParseBarArgs());
    Expect(TT_L_BRACE);
    builder.EnterLocalTensorDef(name, coordinates);
    ExprT<BodyElem> body = ParseBody();
    Expect(TT_R_BRACE);
    Expr init = builder.HandleLocalTensorDefAndLeave(name, coordinates, std::move(body));
    Advance();
    out.push_back(std::move(init));
    return out;
}

void TreeBuilder::EnterLocalTensorDef(const Token& name, const std::vector<TensorArg>& coordinates)
{
    // The bounds belong to the enclosing scope, so they must be checked before EnterTensorScope
    // makes a new scope current.
    if (CurrentScope().pendingBounds.empty())
        throw ErrorAt(ResFormat(MISSING_BOUNDS_FOR_LOCAL_TS, std::string(name.text)), name);
    EnterTensorScope(coordinates);
}

Expr TreeBuilder::HandleLocalTensorDefAndLeave(const Token& name, const std::vector<TensorArg>& coordinates,
                                               ExprT<BodyElem> body)
{
    std::vector<BlockParam> params;
    for (const TensorArg& c : coordinates) {
        std::string internal = c.name;
        if (!c.blank) {
            // Searches from the innermost scope outwards, and the nearest scope holding the name
            // decides. If its entry is not a variable, the script's own name is kept.
            for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
                auto found = it->variables.find(c.name);
                if (found == it->variables.end()) continue;
                if (found->second && found->second->Kind() == ELEM_VARIABLE)
                    internal = static_cast<const Variable*>(found->second.get())->name;
                break;
            }
        }
        params.push_back({internal, TypeI32()});
    }
    scopes.pop_back();
    // With the tensor's scope popped, the current scope is again the one in which ParseBounds
    // stored the extents.
    Scope& scope = CurrentScope();
    std::vector<int64_t> extents;
    int64_t elements = 1;
    for (const kfl_binary::BoundRecord& bound : scope.pendingBounds) {
        if (bound.kind != 0) throw ErrorAt(ResString(LOCAL_TS_BOUNDS_MUST_BE_IMM), scope.boundsAt);
        extents.push_back(bound.value);
        elements *= bound.value;
    }
    // Every coordinate indexes one extent: a count mismatch would leave the kernel without one.
    if (extents.size() != coordinates.size())
        throw ErrorAt(
            ResFormat(BOUNDS_AND_TS_ARGNUM_DIFFER, uint64_t(extents.size()), uint64_t(coordinates.size())),
            name);
    // The element type is known only once the body has been parsed, so bytes are checked here and
    // not with the bounds. 16384 elements of two 32-bit lanes would take 131072 bytes and are
    // refused; 8192 fit exactly.
    if (elements * ElementBytes(body->type) > kMaxLocalBytes)
        throw ErrorAt(ResString(LOCAL_TS_BOUNDS_MUST_BE_IMM), scope.boundsAt);
    // Clearing lets the next local tensor in this scope bring its own @bounds without being taken
    // for a duplicate.
    scope.pendingBounds.clear();
    auto* init = new ExecTensorInitialize(
        std::move(extents), ExprT<BlockElem>(new BlockElem(std::move(params), std::move(body))));
    // The statement takes ownership before the declaration, which can throw on a duplicate name.
    // The raw pointer stays usable below because the statement keeps the node alive. As the
    // declaration follows the body, a tensor cannot refer to itself.
    Expr statement(init);
    DeclareLocalTensor(std::string(name.text), init->TargetInfo());
    return statement;
}

void TreeBuilder::DeclareLocalTensor(const std::string& name, const TensorInfo& tensor)
{
    // Only the current scope is checked, so an inner scope may reuse an outer name; the lookups
    // walk outwards and find the inner tensor first.
    CheckUser(!CurrentScope().localTensors.count(name), DUPLICATE_LOCAL_TENSOR_DEFINITION, name);
    CurrentScope().localTensors.emplace(name, tensor);
}

// Local tensors are tried before those of the program, from the innermost scope outwards. An empty
// result means the name is no tensor at all, and the caller decides whether that is an error.
std::optional<TensorInfo> TreeBuilder::FindTensorInfo(const std::string& name)
{
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
        auto found = it->localTensors.find(name);
        if (found != it->localTensors.end()) return found->second;
    }
    if (GlobalTensorLike* tensor = program->FindProgramTensor(name)) return tensor->TensorInfo();
    return std::nullopt;
}

// --- Top-level blocks ---

void Parser::ParseTopLevelBlock()
{
    // An annotation also starts with @ but is not part of a block, so it ends the loop and goes
    // back to ParseTopLevel. So does a def.
    auto startsStatement = [this] {
        return current.type == TT_LET || (current.type == TT_ATMARK && !IsAnnotation());
    };
    if (!startsStatement()) throw Error(EXPECT_TOPLEVEL_STMT);
    builder.EnterTopLevelBlock();
    std::vector<Expr> statements;
    while (startsStatement()) {
        for (Expr& e : ParseTopLevelBlockStmt())
            statements.push_back(std::move(e));
        SkipNewlines();
    }
    builder.LeaveTopLevelBlock(std::move(statements));
}

std::vector<Expr> Parser::ParseTopLevelBlockStmt()
{
    std::vector<Expr> out;
    if (current.type == TT_LET) {
        Expr let = ParseLet();
        if (let) out.push_back(std::move(let));
        return out;
    }
    if (current.type != TT_ATMARK || IsAnnotation()) throw Error(EXPECT_TOPLEVEL_STMT);
    bool bounds;
    {
        // Looks at the word after the @ and then restores the cursor, because ParseBounds and
        // ParsePrintExpr each expect to read the @ themselves. The inner braces set the moment of
        // that restore.
        SavedCursor saved(*this);
        Advance();
        bounds = TokenText(current) == "bounds";
    }
    if (bounds) return ParseBounds();
    out.push_back(ParsePrintExpr());
    return out;
}

Expr Parser::ParsePrintExpr()
{
    Expect(TT_ATMARK);
    Advance();
    Expect(TT_IDENTIFIER);
    if (current.text != "print_expr") throw Error(UNKNOWN_TOPLEVEL_ATTR, std::string(current.text));
    Advance();
    Expect(TT_L_PAREN);
    Advance();
    Expr value = ParseExpr(0);
    SkipNewlines();
    Expect(TT_R_PAREN);
    Advance();
    return builder.HandlePrintExpr(std::move(value));
}

void TreeBuilder::EnterTopLevelBlock()
{
    if (topLevelState != AT_TOP) throw ErrorAtCurrent(ResString(ENTER_TOPLEVEL_BLOCK_INSIDE_SOME_BLOCK));
    // The block stays owned by openBlock until it is closed; currentUnit merely points at it, so
    // that HandlePrintExpr can add to its print list.
    openBlock = std::make_unique<TLBlock>();
    currentUnit = openBlock.get();
    topLevelState = IN_BLOCK;
    scopes.emplace_back();
}

void TreeBuilder::LeaveTopLevelBlock(std::vector<Expr> statements)
{
    // Two scopes are the least there can be here: the global one and the one pushed on entry. With
    // fewer, the pop below would remove the globals.
    if (topLevelState != IN_BLOCK || !openBlock || scopes.size() < 2)
        throw InternalError(TOPLEVEL_LEAVE_OUTSIDE_TOPLEVEL_NEVER_HAPPEN);
    // A block made of sampler lets, or of bounds whose extents are immediates and variables,
    // yields no statements and is dropped. Its names are still passed to the global scope below.
    if (statements.empty()) {
        openBlock.reset();
    } else {
        openBlock->body = Expr(new BodyElem(std::move(statements)));
        // The raw pointer must be taken before openBlock is moved. Moving a unique_ptr does not
        // move the block, so the pointer stays valid once the program owns it.
        program->unitOrder.emplace_back(openBlock.get(), 2);
        program->blocks.push_back(std::move(openBlock));
    }
    // The block's names become globals; an existing global of the same name keeps its meaning.
    Scope& inner = CurrentScope();
    Scope& global = GlobalScope();
    for (auto& [name, e] : inner.variables)
        global.variables.emplace(name, std::move(e));
    for (auto& [name, e] : inner.samplers)
        global.samplers.emplace(name, std::move(e));
    for (auto& [name, lanes] : inner.laneVariables)
        global.laneVariables.emplace(name, std::move(lanes));
    scopes.pop_back();
    currentUnit = nullptr;
    topLevelState = AT_TOP;
}

Expr TreeBuilder::HandlePrintExpr(Expr value)
{
    auto* block = dynamic_cast<TLBlock*>(currentUnit);
    if (topLevelState != IN_BLOCK || !block) throw ErrorAtCurrent(ResString(PRINT_EXPR_OUTSIDE_OF_TOP));
    if (!value->type.IsScalar()) throw ErrorAtCurrent(ResString(PRINT_EXPR_NONE_NUMERIC));
    const std::string name = UniqueName('t');
    // The value is bound to a generated name, and the print list records that name with its type
    // so the result can be found later. The type has to be read before the value is moved into the
    // Let.
    block->printList.push_back({value->type, name});
    return Expr(new Let(name, std::move(value), 1));
}

} // namespace kfl_parser
