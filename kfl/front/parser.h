// The parser of one filter script: a byte tokenizer holding exactly one current token, the cursor
// operations every parse function uses, the tables the statement and expression parsers consult, and the
// script's own strings.
#pragma once

#include "kfl/front/token.h"
#include "kfl/front/tree_builder.h"
#include "kfl/ir/errors.h"
#include "kfl/ir/ir_type.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kfl {

// Per message language, key to text.
using ScriptStrings = std::map<int32_t, std::map<std::string, std::string>>;

// The key's text in the current message language, else in English; nothing when neither has it.
std::optional<std::string> LookupScriptString(const ScriptStrings& strings, const std::string& key);

} // namespace kfl

namespace kfl_parser {

enum TokenType : int32_t {
    TT_UNKNOWN = 0,
    TT_ATMARK = 1,
    TT_DEF = 2,
    TT_LET = 3,
    TT_BY = 4,
    TT_IDENTIFIER = 5,
    TT_INTEGER = 6,
    TT_UINTEGER = 7,
    TT_HEX = 8,
    TT_UHEX = 9,
    TT_FLOAT = 10,
    TT_BAR = 11,
    TT_BAR2 = 12,
    TT_PIPE_OP = 13,
    TT_AMPERSAND = 14,
    TT_AMPERSAND2 = 15,
    TT_DOLLAR = 16,
    TT_BLANK_ID = 17,
    TT_L_BRACE = 18,
    TT_R_BRACE = 19,
    TT_L_SBRACKET = 20,
    TT_R_SBRACKET = 21,
    TT_L_PAREN = 22,
    TT_R_PAREN = 23,
    TT_COMMA = 24,
    TT_COLON = 25,
    TT_DOT = 26,
    TT_DOT3 = 27,
    TT_HAT = 28,
    TT_BANG = 29,
    TT_HALF_OPEN_RANGE = 30,
    TT_EQUAL = 31,
    TT_EQEQ = 32,
    TT_NEQ = 33,
    TT_GTGT = 34,
    TT_GT = 35,
    TT_GTEQ = 36,
    TT_LTLT = 37,
    TT_LT = 38,
    TT_LTEQ = 39,
    TT_MINUS = 40,
    TT_PLUS = 41,
    TT_ASTER = 42,
    TT_SLASH = 43,
    TT_PERCENT = 44,
    TT_SPACE = 45,
    TT_STRING = 46,
    TT_FN = 47,
    TT_MUT = 48,
    TT_ESCAPED_EOL = 49,
    TT_END_OF_LINE = 50,
    TT_END_OF_INPUT = kTokenEndOfInput,
};

// The content of a STRING token: the bytes between the quotes, a backslash taking the byte after it as
// it is.
std::string UnquoteString(const Token& token);

// Throws a positionless UserError of the id when the condition does not hold.
void CheckUser(bool condition, kfl_resource::ResId id, const std::string& arg);

class Parser;

// A named argument's value in a parameter annotation; only the member of its kind is meaningful.
struct NamedArgValue
{
    enum : int32_t {
        INTEGER = 0,
        FLOAT = 1,
        STRING = 2,
        FLOAT_LIST = 3,
        STRING_LIST = 4,
    };
    int32_t kind = INTEGER;
    std::string text;
    float number = 0;
    int32_t integer = 0;
    std::vector<float> floats;
    std::vector<std::string> strings;
};

// One ARGNAME = VALUE of a parameter annotation.
struct NamedArg
{
    Token token;
    std::string name;
    NamedArgValue value;
};

// The decimal text (a STRING token's unquoted content) as a 32-bit float; nothing when its magnitude lies
// beyond the float range or the text is no number. Values too small for a float are 0.
std::optional<float> ParseFloatText(std::string_view text);
bool TextEquals(const Token& token, std::string_view text);
bool ContainsText(const Token& token, const std::vector<std::string>& texts);
std::vector<TensorArg> ToTensorArgs(const std::vector<Token>& tokens);

// The inside of one pair of parentheses.
struct ArgList
{
    bool trailingDots = false;
    std::vector<kfl_internal::Expr> positional;
    std::vector<std::pair<Token, kfl_internal::Expr>> named;
};

// The rows of a constant tensor's literal, collected into 32-bit words.
struct TensorLiteral
{
    static TensorLiteral FromRow(const std::vector<kfl_internal::Expr>& row);
    static TensorLiteral FromFirstRow(const std::vector<kfl_internal::Expr>& row);
    // False, changing nothing, when the row's type or length differs from the first row's.
    bool AppendRow(const std::vector<kfl_internal::Expr>& row);

    kfl_internal::Type elementType;
    // x extent first.
    std::vector<uint64_t> shape;
    std::vector<uint32_t> values;
};

// The cursor state at the time it was made; written back when the record ends uncommitted.
class SavedCursor
{
public:
    explicit SavedCursor(Parser& parser);
    SavedCursor(const SavedCursor&) = delete;
    SavedCursor& operator=(const SavedCursor&) = delete;
    ~SavedCursor();

    void Commit() { committed = true; }

private:
    Parser& parser;
    uint64_t position;
    const char* base;
    Token token;
    bool committed = false;
};

class Parser
{
public:
    struct Precedence
    {
        int32_t precedence;
        uint8_t increment;
    };
    using NamedSignature = std::vector<std::pair<std::string, kfl_internal::Type>>;

    // Keeps the builder and installs its positioned-error callbacks; scans nothing.
    Parser(TreeBuilder& builder, std::string source);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Cursor.
    void NextToken();
    void SkipBlanks();
    void SkipToken();
    void Next();
    void SkipNewlines();
    // Next, then SkipNewlines.
    void Advance()
    {
        Next();
        SkipNewlines();
    }
    void Expect(int32_t type) const;
    void ExpectEither(int32_t a, int32_t b) const;
    const Token& Current() const { return current; }
    uint64_t Position() const { return position; }

    // Runs the driver's opening steps: blanks from offset 0, the first token, leading newlines.
    void Start();
    void ParseTopLevel();

    // Top-level sentences.
    bool IsAnnotation();
    void ParseDef();
    void ParseFn();
    void ParseTopLevelBlock();
    std::vector<Token> ParseBarArgs();
    // Leaves the closing brace current.
    kfl_internal::ExprT<kfl_internal::BodyElem> ParseBody();
    TensorLiteral ParseTensorLiteral();

    // Annotations and parameter declarations.
    void ParseAnnotation();
    std::vector<NamedArg> ParseNamedArgs();
    NamedArg ParseNamedArg();
    NamedArgValue ParseNamedArgValue();
    NamedArgValue ParseListValue();
    std::vector<float> ParseFloatList();
    std::vector<std::string> ParseStringList();
    float FloatOf(const Token& token) const;

    // Body statements.
    std::vector<kfl_internal::Expr> ParseBodyStatement();
    // Empty when the let only binds a sampler.
    kfl_internal::Expr ParseLet();
    void CheckNotPrimitiveName(const Token& name) const;
    std::vector<Token> ParseTupleLetNames();
    std::vector<kfl_internal::Expr> ParseBounds();
    std::vector<kfl_internal::Expr> ParseLocalTensorDef();

    // User functions.
    std::vector<FunctionParam> ParseFunctionParams();
    kfl_internal::Type ParseTypeName();

    // Tensor statements and samplers.
    ReduceCall ParseReduceCall();
    kfl_internal::Expr ParseMut();
    kfl_internal::GlobalTensorLike* ParseSamplerTarget();
    std::map<std::string, kfl_internal::Expr> ParseSamplerArgs();
    kfl_internal::Expr ConvertNamedArg(const std::pair<std::string, kfl_internal::Type>& param,
                                       kfl_internal::Expr arg);
    size_t AssignPositionalArg(std::map<std::string, kfl_internal::Expr>& args, size_t position,
                               kfl_internal::Expr arg);

    // Top-level blocks.
    std::vector<kfl_internal::Expr> ParseTopLevelBlockStmt();
    kfl_internal::Expr ParsePrintExpr();

    // Line and column, both from 1, of a byte offset; an offset past the end is InternalError 93.
    std::pair<uint64_t, uint64_t> LineColumn(uint64_t offset) const;

    // Errors at the current token (built, not thrown).
    ParseError Error(kfl_resource::ResId id) const;
    ParseError Error(kfl_resource::ResId id, const std::string& a) const;
    ParseError Error(kfl_resource::ResId id, const std::string& a, const std::string& b) const;
    ParseError Error(kfl_resource::ResId id, const std::string& a, const std::string& b,
                     const std::string& c) const;
    // At the given token.
    ParseError Error(const Token& token, kfl_resource::ResId id, const std::string& a) const;
    ParseError ErrorAtOffset(const std::string& message, uint64_t offset) const;
    void Check(bool condition, kfl_resource::ResId id, const std::string& a) const;
    void Check(bool condition, kfl_resource::ResId id, const std::string& a, const std::string& b) const;

    // Token text and string operands.
    std::string TokenText(const Token& token) const;
    std::string ParseStringValue();
    std::string LookupString(const std::string& key) const;

    // Literals.
    kfl_internal::Expr ParseNumberLiteral();
    void CheckTupleElems(const std::vector<kfl_internal::Expr>& elems) const;
    // After the opening bracket; leaves the closing one current.
    std::vector<kfl_internal::Expr> ParseTensorLiteralRow();

    // Expressions. ParseExpr leaves the first token after the expression current.
    kfl_internal::Expr ParseExpr(int32_t minPrecedence);
    kfl_internal::Expr ParseUnary();
    const Precedence& PrecedenceOf(int32_t code) const;
    kfl_internal::Expr ParsePrimary();
    kfl_internal::Expr ParseCallOrTarget();
    kfl_internal::Expr ParseTargetableExprWOE();
    kfl_internal::Expr ParseTupleLiteral();
    std::vector<uint64_t> ParseSwizzle(const Token& token) const;

    // Argument lists.
    ArgList ParseArgList();
    void ParseArg(ArgList& list);
    bool IsNamedArgAhead();
    std::pair<Token, kfl_internal::Expr> ParseNamedCallArg();
    kfl_internal::Expr ParseSplatOrExpr();
    std::vector<kfl_internal::Expr> ParseNormalParenArgList();
    ArgList ParseParenArgList();
    std::vector<kfl_internal::Expr> ResolveNamedArgs(const Token& receiver, const Token& callee,
                                                     ArgList list);
    std::vector<kfl_internal::Expr> ParseMethodArgs(const Token& receiver, const Token& tensor,
                                                    const Token& callee);
    kfl_internal::Expr ParseBlockArg(const Token& receiver, const Token& tensor, const Token& callee,
                                     const std::vector<kfl_internal::Expr>& args);
    // The expressions in the order of the names, and how many positional arguments they used. A slot that
    // neither a name nor a positional argument fills is ParseError 3.
    std::pair<std::vector<kfl_internal::Expr>, size_t> MatchNamedArgs(const std::vector<std::string>& names,
                                                                      ArgList& list);
    std::vector<kfl_internal::Expr> ArrangeNamedArgs(const std::vector<std::string>& names, ArgList list);
    std::vector<kfl_internal::BlockParam> MakeBlockParams(const std::vector<BlockParamToken>& params) const;
    bool PeekPastNewlines(int32_t type);

    // Call-like expressions.
    kfl_internal::Expr TensorOrFunctionCallWOE();
    bool IsTypeArgAhead();
    static int32_t InputKindOf(const Token& token);
    int32_t ParseInputSubscript();

    // Enums: names and items share one symbol numbering.
    void RegisterEnum(const std::string& name, const std::vector<std::string>& items);
    kfl_internal::Type EnumType(const std::string& name);
    uint64_t Intern(const std::string& text);

    TreeBuilder& builder;

    // Pipeline slot: open while the right operand of |> is parsed, holding the pending left operand.
    uint64_t pipelineOpen = 0;
    kfl_internal::Expr pipelineOperand;

    kfl::ScriptStrings scriptStrings;
    // Keyed by operator code.
    std::map<int32_t, Precedence> precedences;
    std::map<std::string, uint64_t> symbols;
    uint64_t nextSymbol = 1;
    std::map<uint64_t, std::map<uint64_t, uint64_t>> enums;
    std::map<std::string, std::vector<std::string>> transMethods;
    std::map<std::string, std::vector<std::string>> reduceMethods;
    std::map<std::string, NamedSignature> namedSignatures;

    // The deepest nesting of expressions and operands a script may write; a parenthesis costs two.
    static constexpr uint32_t kMaxDepth = 256;

    // The operator code of a binary-operator token; 0 for any other token.
    static int32_t OperatorCodeOf(int32_t tokenType);

private:
    friend class SavedCursor;

    void SetupArgumentTables();
    void ScanString(uint64_t s);
    uint64_t ScanIdentifier(uint64_t s) const;
    void ScanNumber(uint64_t s);
    void SetCurrent(int32_t type, uint64_t start, uint64_t length);
    // One parameter declaration after its word.
    void ParseParamAnnotation(const Token& word);
    // The byte at the offset, or -1 at or past the end of the text.
    int At(uint64_t offset) const;

    std::string source;
    uint64_t position = 0;
    const char* base;
    Token current;
    std::vector<uint64_t> lineStarts;
    std::map<std::string, int32_t> keywords;
    // Nesting of expressions being parsed: deep nesting is refused before it can exhaust the stack.
    uint32_t depth = 0;
};

} // namespace kfl_parser
