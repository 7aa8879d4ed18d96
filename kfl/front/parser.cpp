/*
 * Turns script text into tokens one at a time and keeps the cursor that parsing reads, along with
 * the operator, keyword, argument and enum tables filled at construction. Start scans the first
 * token; after that Next pairs SkipToken, which moves the position past the current token, with
 * NextToken, which scans there without moving it. Position and current token must therefore stay
 * in step, and SavedCursor restores them together after a look-ahead. Script mistakes become
 * errors whose byte offset LineColumn turns into a line and column.
 */
#include "kfl/front/parser.h"

#include "kfl/ir/ui_texts.h"

#include <algorithm>

namespace kfl {

// Tries the table of the current language, then table 0 as the fallback. A missing table and a
// missing key are treated alike, so a partly translated script still finds its text in table 0.
std::optional<std::string> LookupScriptString(const ScriptStrings& strings, const std::string& key)
{
    auto find = [&](int32_t language) -> std::optional<std::string> {
        auto table = strings.find(language);
        if (table == strings.end()) return std::nullopt;
        auto it = table->second.find(key);
        if (it == table->second.end()) return std::nullopt;
        return it->second;
    };
    int32_t language = int32_t(kfl_resource::GetCurrentLanguage());
    if (auto text = find(language)) return text;
    // Table 0 has just been searched, so a second look would find nothing new.
    if (language == 0) return std::nullopt;
    return find(0);
}

} // namespace kfl

namespace kfl_parser {

using namespace kfl_resource;
using kfl_internal::ResFormat;
using kfl_internal::ResString;

// Drops the outer quotes and the backslash of each escape, copying the escaped byte as it is: \"
// gives a quote and \n gives the letter n. A token shorter than two bytes gives an empty string.
std::string UnquoteString(const Token& token)
{
    std::string out;
    std::string_view text = token.text;
    if (text.size() < 2) return out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        // A backslash never stands last inside the quotes: the scanner paired it with the next byte.
        if (text[i] == '\\' && i + 2 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The error is built without a script position, unlike those of Parser::Check, which carry a line
// and column.
void CheckUser(bool condition, ResId id, const std::string& arg)
{
    if (!condition) throw kfl_internal::UserError(id, arg);
}

// --- Saved cursor ---

SavedCursor::SavedCursor(Parser& parser)
    : parser(parser), position(parser.position), base(parser.base), token(parser.current)
{
}

// Rewinding is the default, so an exception or early return during a look-ahead restores the
// cursor too. Just these three fields go back; symbols interned in the meantime stay.
SavedCursor::~SavedCursor()
{
    if (committed) return;
    parser.position = position;
    parser.base = base;
    parser.current = token;
}

// --- Construction ---

namespace {

const kfl_internal::Type kAnyType(kfl_internal::TYPE_VOID, {});

// One binary operator as the parser sees it. With minus at precedence 7 and increment 1, the right
// operand is parsed at 8, so a - b - c groups as (a - b) - c; the caret's increment of 0 gives a ^
// (b ^ c).
struct OperatorRow
{
    int32_t token;
    // The parser's own numbering, which BinOpCodeOf translates. It must not be 0, since
    // OperatorCodeOf returns 0 for a token that is no operator.
    int32_t code;
    int32_t precedence;
    uint8_t increment;
};

// The right operand is parsed at precedence + increment: 1 groups to the left, 0 to the right.
const OperatorRow kOperators[] = {
    {TT_BAR2, 8, 1, 1},     {TT_AMPERSAND2, 9, 2, 1}, {TT_EQEQ, 6, 3, 1},       {TT_NEQ, 7, 3, 1},
    {TT_LTEQ, 12, 3, 1},    {TT_LT, 13, 3, 1},        {TT_GTEQ, 14, 3, 1},      {TT_GT, 15, 3, 1},
    {TT_PIPE_OP, 17, 3, 1}, {TT_BAR, 11, 4, 1},       {TT_AMPERSAND, 10, 5, 1}, {TT_GTGT, 18, 6, 1},
    {TT_LTLT, 19, 6, 1},    {TT_PLUS, 1, 7, 1},       {TT_MINUS, 2, 7, 1},      {TT_ASTER, 3, 8, 1},
    {TT_SLASH, 4, 8, 1},    {TT_PERCENT, 5, 8, 1},    {TT_HAT, 16, 9, 0},
};

// Takes an int because At returns -1 past the end of the text. That value fails each of these byte
// tests, so the scanning loops stop there without a bounds check.
bool IsDigit(int b)
{
    return b >= '0' && b <= '9';
}
bool IsHexDigit(int b)
{
    return IsDigit(b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
}
bool IsIdentStart(int b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
}
bool IsIdentByte(int b)
{
    return IsIdentStart(b) || IsDigit(b);
}

} // namespace

int32_t Parser::OperatorCodeOf(int32_t tokenType)
{
    for (const OperatorRow& row : kOperators)
        if (row.token == tokenType) return row.code;
    return 0;
}

// The builder receives callbacks that capture this parser, and base points into its source, so the
// parser must stay at its address and outlive any use of those callbacks. No token is scanned
// until Start.
Parser::Parser(TreeBuilder& builder, std::string source_)
    : builder(builder), source(std::move(source_)), base(source.data()), current(TT_UNKNOWN, 0, {})
{
    // Entry 0 is padding, so that lineStarts[n] is the offset where line n begins: the text
    // "ab\ncd" gives {0, 0, 3}.
    lineStarts = {0, 0};
    for (uint64_t i = 0; i < source.size(); ++i)
        if (source[i] == '\n') lineStarts.push_back(i + 1);
    keywords = {{"def", TT_DEF}, {"let", TT_LET},    {"by", TT_BY},
                {"mut", TT_MUT}, {"_", TT_BLANK_ID}, {"fn", TT_FN}};
    SetupArgumentTables();
    builder.errorAtToken = [this](const std::string& message, const Token& token) {
        return ErrorAtOffset(message, token.start);
    };
    // Reads the current token when the callback runs, so the error lands wherever the cursor is by
    // then.
    builder.errorHere = [this](const std::string& message) { return ErrorAtOffset(message, current.start); };
    for (const OperatorRow& row : kOperators)
        precedences[row.code] = {row.precedence, row.increment};
    RegisterEnum("SamplerCoord", {"Pixel", "NormalizedNearest", "NormalizedLinear"});
    RegisterEnum("SamplerAddressMode", {"None", "ClampToEdge", "ClampToBorderValue"});
}

// The accumulate method stands in both tables with different argument names: dim alone in
// transMethods, dim and init in reduceMethods. A change to one does not reach the other.
void Parser::SetupArgumentTables()
{
    for (const char* name : {"accumulate", "cumsum", "sort"})
        transMethods[name] = {"dim"};
    reduceMethods["accumulate"] = {"dim", "init"};
    reduceMethods["find_first_index"] = {"dim"};
    namedSignatures["reduce"] = {{"init", kAnyType}};
    // Interns the two enum names ahead of their items.
    namedSignatures["sampler"] = {{"coord", EnumType("SamplerCoord")},
                                  {"address", EnumType("SamplerAddressMode")},
                                  {"border_value", kAnyType}};
}

// Equal texts share one id, and new ids are handed out in order of first use, so the order of the
// calls decides the numbers.
uint64_t Parser::Intern(const std::string& text)
{
    auto it = symbols.find(text);
    if (it != symbols.end()) return it->second;
    uint64_t id = nextSymbol++;
    symbols.emplace(text, id);
    return id;
}

// An item's value is its place in the list, so reordering items changes their meaning:
// NormalizedLinear is 2. Registering a name again keeps the first record, because emplace does not
// overwrite.
void Parser::RegisterEnum(const std::string& name, const std::vector<std::string>& items)
{
    uint64_t id = Intern(name);
    std::map<uint64_t, uint64_t> record;
    for (size_t i = 0; i < items.size(); ++i)
        record.emplace(Intern(items[i]), i);
    enums.emplace(id, std::move(record));
}

kfl_internal::Type Parser::EnumType(const std::string& name)
{
    kfl_internal::Lane lane;
    lane.kind = 0;
    // The enum is identified by its symbol id, kept in the 8-bit width field of the single lane.
    // Ids up to 255 fit, which is why the enum names have to be interned early.
    lane.width = uint8_t(Intern(name));
    return kfl_internal::Type(kfl_internal::TYPE_ENUM, {lane});
}

// --- Tokenizer ---

int Parser::At(uint64_t offset) const
{
    if (offset >= source.size()) return -1;
    // The unsigned cast gives 0 to 255, so a byte such as 0xFF cannot be confused with the -1 that
    // marks the end.
    return uint8_t(source[offset]);
}

// The token's text is a view into the source, not a copy. The position does not move; SkipToken
// does that later, by the length given here.
void Parser::SetCurrent(int32_t type, uint64_t start, uint64_t length)
{
    current = Token(type, start, std::string_view(base + start, length));
}

void Parser::SkipBlanks()
{
    while (At(position) == ' ' || At(position) == '\t')
        ++position;
    // A comment ends before its newline, so that the newline still becomes a token and ends the
    // line.
    if (At(position) == '#') {
        while (At(position) != -1 && At(position) != '\n' && At(position) != 0xFF)
            ++position;
    }
}

// Leaves an empty TT_UNKNOWN token, so NextToken has to follow before the current token is read.
// At the end of the source nothing changes and the end token stays current.
void Parser::SkipToken()
{
    if (position >= source.size()) return;
    position += current.text.size();
    SkipBlanks();
    SetCurrent(TT_UNKNOWN, position, 0);
}

// Expects the position to be past any blanks, because a space or tab would be reported as an
// unknown character. Longer operators are tried before their one-byte prefixes, so << is not read
// as two < tokens.
void Parser::NextToken()
{
    const uint64_t s = position;
    const int b = At(s);
    const int n = At(s + 1);
    // A 0xFF byte also ends the input, even with more text behind it; SkipBlanks stops a comment
    // there for the same reason.
    if (b == -1 || b == 0xFF) return SetCurrent(TT_END_OF_INPUT, s, 0);
    switch (b) {
    case '\n':
        return SetCurrent(TT_END_OF_LINE, s, 1);
    case '@':
        return SetCurrent(TT_ATMARK, s, 1);
    case '$':
        return SetCurrent(TT_DOLLAR, s, 1);
    case '%':
        return SetCurrent(TT_PERCENT, s, 1);
    case '(':
        return SetCurrent(TT_L_PAREN, s, 1);
    case ')':
        return SetCurrent(TT_R_PAREN, s, 1);
    case '*':
        return SetCurrent(TT_ASTER, s, 1);
    case '+':
        return SetCurrent(TT_PLUS, s, 1);
    case ',':
        return SetCurrent(TT_COMMA, s, 1);
    case '-':
        return SetCurrent(TT_MINUS, s, 1);
    case '/':
        return SetCurrent(TT_SLASH, s, 1);
    case ':':
        return SetCurrent(TT_COLON, s, 1);
    case '[':
        return SetCurrent(TT_L_SBRACKET, s, 1);
    case ']':
        return SetCurrent(TT_R_SBRACKET, s, 1);
    case '^':
        return SetCurrent(TT_HAT, s, 1);
    case '{':
        return SetCurrent(TT_L_BRACE, s, 1);
    case '}':
        return SetCurrent(TT_R_BRACE, s, 1);
    case '!':
        return n == '=' ? SetCurrent(TT_NEQ, s, 2) : SetCurrent(TT_BANG, s, 1);
    case '&':
        return n == '&' ? SetCurrent(TT_AMPERSAND2, s, 2) : SetCurrent(TT_AMPERSAND, s, 1);
    case '<':
        if (n == '=') return SetCurrent(TT_LTEQ, s, 2);
        if (n == '<') return SetCurrent(TT_LTLT, s, 2);
        return SetCurrent(TT_LT, s, 1);
    case '=':
        return n == '=' ? SetCurrent(TT_EQEQ, s, 2) : SetCurrent(TT_EQUAL, s, 1);
    case '>':
        if (n == '>') return SetCurrent(TT_GTGT, s, 2);
        if (n == '=') return SetCurrent(TT_GTEQ, s, 2);
        return SetCurrent(TT_GT, s, 1);
    case '|':
        if (n == '|') return SetCurrent(TT_BAR2, s, 2);
        if (n == '>') return SetCurrent(TT_PIPE_OP, s, 2);
        return SetCurrent(TT_BAR, s, 1);
    // Two dots must be followed by a third dot or by <; a bare pair is an error placed at the
    // first dot.
    case '.': {
        if (n != '.') return SetCurrent(TT_DOT, s, 1);
        const int third = At(s + 2);
        if (third == '.') return SetCurrent(TT_DOT3, s, 3);
        if (third == '<') return SetCurrent(TT_HALF_OPEN_RANGE, s, 3);
        throw ErrorAtOffset(ResString(ILLEGAL_DOUBLE_DOT_TOKEN), s);
    }
    case '\\':
        // The newline has to follow the backslash directly: a blank between them makes it an
        // unknown character.
        if (n == '\n') return SetCurrent(TT_ESCAPED_EOL, s, 2);
        throw ErrorAtOffset(ResFormat(UNKNOWN_CHARACTER, int(int8_t(b))), s);
    case '"':
        return ScanString(s);
    default:
        break;
    }
    if (IsIdentStart(b)) {
        const uint64_t end = ScanIdentifier(s);
        // Keywords are matched against the whole word, so a lone _ is TT_BLANK_ID while _x is an
        // identifier.
        auto it = keywords.find(std::string(base + s, end - s));
        return SetCurrent(it == keywords.end() ? int32_t(TT_IDENTIFIER) : it->second, s, end - s);
    }
    if (IsDigit(b)) return ScanNumber(s);
    // The message shows the byte as a signed number: 0xE3 appears as -29.
    throw ErrorAtOffset(ResFormat(UNKNOWN_CHARACTER, int(int8_t(uint8_t(b)))), s);
}

uint64_t Parser::ScanIdentifier(uint64_t s) const
{
    uint64_t e = s + 1;
    while (IsIdentByte(At(e)))
        ++e;
    return e;
}

// The token keeps its 0x prefix and u suffix, which ParseNumberLiteral cuts off. Scanning stops at
// the first byte that does not fit, so 12ab gives the integer 12 and then the identifier ab.
void Parser::ScanNumber(uint64_t s)
{
    if (At(s) == '0') {
        const int n = At(s + 1);
        if (n == '.' && IsDigit(At(s + 2))) {
            uint64_t e = s + 2;
            while (IsDigit(At(e)))
                ++e;
            return SetCurrent(TT_FLOAT, s, e - s);
        }
        if (n == 'x') {
            uint64_t e = s + 2;
            while (IsHexDigit(At(e)))
                ++e;
            if (At(e) == 'u') return SetCurrent(TT_UHEX, s, e + 1 - s);
            return SetCurrent(TT_HEX, s, e - s);
        }
        // The error points at the digit after the zero: for 007 that is the second byte.
        if (IsDigit(n)) throw ErrorAtOffset(ResString(LEADING_ZERO_IN_NUMBER), s + 1);
        if (n == 'u') return SetCurrent(TT_UINTEGER, s, 2);
        return SetCurrent(TT_INTEGER, s, 1);
    }
    uint64_t e = s;
    while (IsDigit(At(e)))
        ++e;
    // The point belongs to the number only if a digit follows, so in 1..<3 the 1 stays an integer
    // and ..< is left whole for the next token.
    if (At(e) == '.' && IsDigit(At(e + 1))) {
        e += 1;
        while (IsDigit(At(e)))
            ++e;
        return SetCurrent(TT_FLOAT, s, e - s);
    }
    if (At(e) == 'u') return SetCurrent(TT_UINTEGER, s, e + 1 - s);
    SetCurrent(TT_INTEGER, s, e - s);
}

void Parser::ScanString(uint64_t s)
{
    uint64_t i = s + 1;
    for (;;) {
        const int b = At(i);
        // A literal left open at the end of the text, also after a final backslash.
        if (b == -1 || (b == '\\' && At(i + 1) == -1))
            throw ErrorAtOffset(
                ResFormat(TOKEN_TYPE_DIFFER, TokenTypeToStr(TT_STRING), TokenTypeToStr(TT_END_OF_INPUT)), s);
        if (b == '\\') {
            // Steps over both bytes of an escape, so an escaped quote does not close the string
            // and an escaped newline is not reported.
            i += 2;
            continue;
        }
        // The length counts both quotes: "ab" is a token of 4 bytes.
        if (b == '"') return SetCurrent(TT_STRING, s, i + 1 - s);
        if (b == '\n') throw ErrorAtOffset(ResString(NEWLINE_INSIDE_STRING), i);
        ++i;
    }
}

// --- Cursor ---

void Parser::Next()
{
    do {
        SkipToken();
        NextToken();
    } while (current.type == TT_ESCAPED_EOL);
    // A pipeline may go on after newlines; any other newline stays the current token.
    SavedCursor saved(*this);
    // This look-ahead scans real tokens, so an illegal character at the start of the following
    // line can raise its error already here.
    SkipNewlines();
    if (current.type == TT_PIPE_OP) saved.Commit();
}

// Uses SkipToken and NextToken directly, because Next itself calls this function. From a newline
// on, it also passes over blank lines, comment lines and escaped line ends.
void Parser::SkipNewlines()
{
    if (current.type != TT_END_OF_LINE) return;
    do {
        SkipToken();
        NextToken();
    } while (current.type == TT_END_OF_LINE || current.type == TT_ESCAPED_EOL);
}

// Checks without consuming: the caller still has to move past the token.
void Parser::Expect(int32_t type) const
{
    if (current.type != type)
        throw Error(TOKEN_TYPE_DIFFER, TokenTypeToStr(type), TokenTypeToStr(current.type));
}

void Parser::ExpectEither(int32_t a, int32_t b) const
{
    if (current.type != a && current.type != b)
        throw Error(EITHER_TOKEN_TYPE_DIFFER, TokenTypeToStr(a), TokenTypeToStr(b),
                    TokenTypeToStr(current.type));
}

// Leading blanks and comments must go first, since NextToken does not accept them; the newlines
// that follow are then dropped, so parsing begins on the first real token or the end of input.
void Parser::Start()
{
    position = 0;
    SkipBlanks();
    NextToken();
    SkipNewlines();
}

// Lines and columns count from 1, and columns count bytes. An offset equal to the source size is
// valid, because the end token stands there.
std::pair<uint64_t, uint64_t> Parser::LineColumn(uint64_t offset) const
{
    if (offset > source.size())
        throw kfl_internal::InternalError(OFFSET_IS_OUTSIDE_OF_SOURCE_SIZE, offset, uint64_t(source.size()));
    auto it = std::lower_bound(lineStarts.begin(), lineStarts.end(), offset);
    uint64_t line;
    if (it == lineStarts.end()) {
        line = lineStarts.size() - 1;
    } else {
        const uint64_t index = uint64_t(it - lineStarts.begin());
        if (index <= 1)
            line = 1;
        else
            line = *it == offset ? index : index - 1;
    }
    return {line, offset - lineStarts[line] + 1};
}

// --- Errors ---

ParseError Parser::ErrorAtOffset(const std::string& message, uint64_t offset) const
{
    auto [line, column] = LineColumn(offset);
    return ParseError(message, line, column);
}

// The Error overloads build the exception and return it, so nothing happens unless the caller
// throws it.
ParseError Parser::Error(ResId id) const
{
    return ErrorAtOffset(ResString(id), current.start);
}

ParseError Parser::Error(ResId id, const std::string& a) const
{
    return ErrorAtOffset(ResFormat(id, a), current.start);
}

ParseError Parser::Error(ResId id, const std::string& a, const std::string& b) const
{
    return ErrorAtOffset(ResFormat(id, a, b), current.start);
}

ParseError Parser::Error(ResId id, const std::string& a, const std::string& b, const std::string& c) const
{
    return ErrorAtOffset(ResFormat(id, a, b, c), current.start);
}

// Places the error at a token kept from earlier, for use once the cursor has moved on.
ParseError Parser::Error(const Token& token, ResId id, const std::string& a) const
{
    return ErrorAtOffset(ResFormat(id, a), token.start);
}

void Parser::Check(bool condition, ResId id, const std::string& a) const
{
    if (!condition) throw Error(id, a);
}

void Parser::Check(bool condition, ResId id, const std::string& a, const std::string& b) const
{
    if (!condition) throw Error(id, a, b);
}

// --- Strings ---

std::string Parser::TokenText(const Token& token) const
{
    if (token.type == TT_STRING) return UnquoteString(token);
    return std::string(token.text);
}

std::string Parser::ParseStringValue()
{
    if (current.type == TT_STRING) {
        // Copied because advancing replaces the current token.
        Token token = current;
        Advance();
        return UnquoteString(token);
    }
    Expect(TT_DOLLAR);
    Advance();
    Expect(TT_IDENTIFIER);
    std::string key(current.text);
    Advance();
    return LookupString(key);
}

// The script's own strings win over the program's UI texts when both have the key.
std::string Parser::LookupString(const std::string& key) const
{
    if (auto text = kfl::LookupScriptString(scriptStrings, key)) return *text;
    return UIResourceString(LookupUIResId(key));
}

} // namespace kfl_parser
