// Number, tuple and tensor literals, and the typing of binary operators.
#include "kfl/front/parser.h"

#include <charconv>
#include <cstring>

namespace kfl_parser {

using namespace kfl_resource;
using namespace kfl_internal;

namespace {

// Decimal or hexadecimal digits accumulated in 32 bits: a literal too large wraps, as the language says.
uint32_t Accumulate(std::string_view digits, uint32_t radix)
{
    // An empty digit string leaves this 0.
    uint32_t value = 0;
    // The digits are not checked: a byte outside 0-9 and a-f is taken for an upper-case hex digit,
    // so callers must cut off the 0x prefix and the u suffix first.
    for (char c : digits) {
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = uint32_t(c - 'a' + 10);
        else
            d = uint32_t(c - 'A' + 10);
        // Unsigned arithmetic wraps modulo 2^32, so decimal 4294967298 comes out as 2.
        value = value * radix + d;
    }
    return value;
}

// Compares the kind and then each lane's kind and width. The lane counts are compared first, which
// keeps the loop inside b.lanes.
bool SameType(const Type& a, const Type& b)
{
    if (a.kind != b.kind || a.lanes.size() != b.lanes.size()) return false;
    for (size_t i = 0; i < a.lanes.size(); ++i)
        if (a.lanes[i].kind != b.lanes[i].kind || a.lanes[i].width != b.lanes[i].width) return false;
    return true;
}

// Indexed by the codes that BinOpCodeOf returns, not by the parser's own: here 8 is >> and 16 is
// ||. The unsigned cast turns a negative code into a large one, so a single comparison rejects
// both ends.
const char* BinOpSymbol(int32_t op)
{
    static const char* const symbols[] = {"+",  "-",  "*",  "/", "%",  "&",  "|", "^",  ">>",
                                          "<<", "==", "!=", "<", "<=", ">=", ">", "||", "&&"};
    return uint32_t(op) < std::size(symbols) ? symbols[op] : "";
}

} // namespace

// Builds the immediate from the current token and steps past it at the end, so an error thrown
// before that is placed at the literal itself. A minus sign is a token of its own and is refused
// here.
Expr Parser::ParseNumberLiteral()
{
    const Token& t = current;
    std::string_view text = t.text;
    Expr imm;
    switch (t.type) {
    case TT_INTEGER:
        // The cast keeps the bit pattern: 4294967295 is stored as -1.
        imm = MakeImm(TypeI32(), int32_t(Accumulate(text, 10)));
        break;
    case TT_UINTEGER:
        imm = MakeImm(TypeU32(), int32_t(Accumulate(text.substr(0, text.size() - 1), 10)));
        break;
    case TT_HEX:
        imm = MakeImm(TypeI32(), int32_t(Accumulate(text.substr(2), 16)));
        break;
    case TT_UHEX:
        // Drops two bytes in front and one behind: 0x1Fu has 5 bytes, so the 2 bytes from offset 2
        // are read, 1F, which is 31.
        imm = MakeImm(TypeU32(), int32_t(Accumulate(text.substr(2, text.size() - 3), 16)));
        break;
    case TT_FLOAT: {
        float value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars reports overflow and underflow with the same code. The scanner's floats have
        // no exponent, so a nonzero digit before the point can only mean too large, and none there
        // means too small.
        if (ec == std::errc::result_out_of_range) {
            // Too small is zero; too large has no float value at all.
            if (text.substr(0, text.find('.')).find_first_not_of('0') != std::string_view::npos)
                throw Error(UNEXPECTED_TOKEN_IN, "number literal", std::string(text));
            value = 0;
        } else if (ec != std::errc() || end != text.data() + text.size()) {
            throw Error(UNEXPECTED_TOKEN_IN, "number literal", std::string(text));
        }
        imm = MakeImmF32(value);
        break;
    }
    default:
        throw Error(EXPECTED_IMM, std::to_string(t.type));
    }
    Next();
    return imm;
}

// Relies on the order of the type enum: a kind numbered after TYPE_FLOAT is refused, so where a
// new kind is placed decides whether tuples accept it. The index in the message counts from 0.
void Parser::CheckTupleElems(const std::vector<Expr>& elems) const
{
    const std::vector<Type> types = TypesOf(elems);
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].kind > TYPE_FLOAT) throw Error(NON_NUMERIC_TUPLE_ELEM, std::to_string(i));
}

// Starts behind the opening bracket and needs at least one number. The closing bracket is checked
// but left as the current token, for the caller to step over.
std::vector<Expr> Parser::ParseTensorLiteralRow()
{
    std::vector<Expr> row;
    SkipNewlines();
    row.push_back(ParseNumberLiteral());
    SkipNewlines();
    while (current.type == TT_COMMA) {
        Advance();
        Expr elem = ParseNumberLiteral();
        // There is no promotion inside a row: 1 and 1u together are an error, as are 1 and 1.0.
        if (!SameType(elem->type, row.front()->type)) throw Error(NONE_HOMO_VEC_TS);
        row.push_back(std::move(elem));
        SkipNewlines();
    }
    Expect(TT_R_SBRACKET);
    return row;
}

// --- Tensor literals ---

namespace {

// Looks at the first element alone, which is enough because ParseTensorLiteralRow has made the row
// uniform. An empty row counts as f32.
Type RowElementType(const std::vector<Expr>& row)
{
    const int32_t kind = row.empty() ? TYPE_FLOAT : row.front()->type.kind;
    if (kind == TYPE_INT) return TypeI32();
    if (kind == TYPE_UINT) return TypeU32();
    return TypeF32();
}

void AppendValues(const std::vector<Expr>& row, std::vector<uint32_t>& values)
{
    for (const Expr& e : row) {
        const auto* imm = dynamic_cast<const ImmElem*>(e.get());
        InternalCheck(imm != nullptr, GENERAL_NYI);
        // Integers and floats share one list of raw 32-bit patterns; elementType tells how to read
        // them.
        values.push_back(imm->bits);
    }
}

} // namespace

TensorLiteral TensorLiteral::FromRow(const std::vector<Expr>& row)
{
    TensorLiteral literal;
    literal.elementType = RowElementType(row);
    literal.shape = {row.size()};
    AppendValues(row, literal.values);
    return literal;
}

// The shape lists the row length first and the row count second: a first row of 3 numbers gives
// {3, 1}, and one AppendRow makes it {3, 2} with 6 values, row after row.
TensorLiteral TensorLiteral::FromFirstRow(const std::vector<Expr>& row)
{
    TensorLiteral literal = FromRow(row);
    literal.shape.push_back(1);
    return literal;
}

// All checks come before the first change, so a false result leaves the literal as it was. A
// literal straight from FromRow has one dimension and is refused.
bool TensorLiteral::AppendRow(const std::vector<Expr>& row)
{
    if (shape.size() != 2 || row.size() != shape[0]) return false;
    for (const Expr& e : row)
        if (!SameType(e->type, elementType)) return false;
    AppendValues(row, values);
    ++shape[1];
    return true;
}

// --- Binary operators ---

int32_t TreeBuilder::BinOpCodeOf(int32_t parserCode)
{
    // Indexed by the parser's codes from kOperators, where 0 means no operator. Parser code 1 (+)
    // maps to 0 and 8 (||) to 16. The caret and the pipe, 16 and 17, have no counterpart and must
    // be handled before this call.
    static const int32_t codes[] = {-1, 0, 1, 2, 3, 4, 10, 11, 16, 17, 5, 6, 13, 12, 14, 15, -1, -1, 8, 9};
    if (uint32_t(parserCode) >= std::size(codes) || codes[parserCode] < 0)
        throw InternalError(std::string("Illegal binop type."));
    return codes[parserCode];
}

// Takes the code from BinOpCodeOf, not the parser's, and checks the operand types before MakeBinOp
// so that a mismatch is reported at the script position. Two tuples must agree lane by lane, with
// no widening.
Expr TreeBuilder::HandleBinOp(int32_t op, Expr left, Expr right)
{
    const Type lt = left->type;
    const Type rt = right->type;
    if (lt.IsTuple() && rt.IsTuple()) {
        if (lt.lanes.size() != rt.lanes.size())
            throw ErrorAtCurrent(ResFormat(BINOP_ARGS_DIM_DIFFER, BinOpSymbol(op)));
        for (size_t i = 0; i < lt.lanes.size(); ++i)
            if (lt.lanes[i].kind != rt.lanes[i].kind || lt.lanes[i].width != rt.lanes[i].width)
                throw ErrorAtCurrent(ResFormat(BINOP_ARG_TYPE_DIFFER, BinOpSymbol(op), i));
    } else if ((lt.IsTuple() || rt.IsTuple()) && op != 8 && op != 9) {
        // Codes 8 and 9 are the shifts; they bypass this check and the scalar one below, so mixed
        // signs are not refused here for them.
        const Type& tuple = lt.IsTuple() ? lt : rt;
        const Type& scalar = lt.IsTuple() ? rt : lt;
        if (scalar.lanes.size() == 1) {
            const Lane s = scalar.lanes[0];
            for (const Lane& v : tuple.lanes) {
                // Opposite signs pass only if the signed side is wider: a u32 scalar against an
                // i32 lane is rejected, since equal widths are not enough.
                const bool rejected = (s.kind == TYPE_UINT && v.kind == TYPE_INT && !(s.width < v.width)) ||
                                      (s.kind == TYPE_INT && v.kind == TYPE_UINT && !(v.width < s.width));
                if (rejected) throw ErrorAtCurrent(ResString(SIGN_UNSIGN_MISMATCH));
            }
        }
    } else if (lt.IsScalar() && rt.IsScalar() && op != 8 && op != 9) {
        // Two scalars of opposite signedness unify only toward a wider signed side: report a script that
        // mixes them otherwise at its position rather than as a fault of the compiler.
        const Lane l = lt.lanes[0];
        const Lane r = rt.lanes[0];
        if ((l.kind == TYPE_UINT && r.kind == TYPE_INT && !(r.width > l.width)) ||
            (l.kind == TYPE_INT && r.kind == TYPE_UINT && !(l.width > r.width)))
            throw ErrorAtCurrent(ResString(SIGN_UNSIGN_MISMATCH));
    }
    return MakeBinOp(op, std::move(left), std::move(right));
}

} // namespace kfl_parser
