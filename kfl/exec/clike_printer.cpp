/*
 * Turns the kernel-form expression and statement trees into C-like source text, appended piece by
 * piece to the printer's out. PrintStatement handles one statement and recurses into nested
 * bodies, and PrintExpr does the same for values, handing calls to PrintCall. PrintLanes,
 * PrintValue and PrintSpread decide how an argument with several lanes is written. A node may
 * first be taken over by the override hook, which replaces the default text for that node and
 * everything below it. A malformed tree raises an InternalError, and text already written before
 * that point stays in out.
 */
#include "kfl/exec/clike_printer.h"

#include "kfl/ir/errors.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kfl_clike_generator {

using namespace kfl_internal;

namespace {

// Being noreturn, it can end a branch of a value-returning function without a dummy return.
[[noreturn]] void NeverReached()
{
    throw InternalError("Never reached here.");
}

// Decides between the native vector form, such as float3, and scalar handling. One lane, five
// lanes or mixed lanes such as int and float all give false. Loads and stores both depend on this
// test, so they agree on how elements are laid out in an array.
bool IsHomogeneous(const Type& type)
{
    if (!type.IsTuple() || type.lanes.size() < 2 || type.lanes.size() > 4) return false;
    for (const Lane& l : type.lanes)
        if (!(l == type.lanes[0])) return false;
    return true;
}

const Lane& FirstLane(const Type& type)
{
    if (type.lanes.empty()) NeverReached();
    return type.lanes[0];
}

// Child 0 of a call, tuple or call statement is its argument list; a missing list gives an empty
// vector. Null members are kept in place so that positions stay right, and Arg rejects them when
// they are asked for.
std::vector<const IRElem*> Args(const IRElem* e)
{
    std::vector<const IRElem*> out;
    const IRElem* list = e->Child(0);
    for (size_t i = 0, n = list ? list->ChildCount() : 0; i < n; ++i)
        out.push_back(list->Child(i));
    return out;
}

const IRElem* Arg(const std::vector<const IRElem*>& args, size_t i)
{
    if (i >= args.size() || !args[i]) NeverReached();
    return args[i];
}

// Tells whether the printed immediate starts with a minus sign. Unsigned immediates print as hex
// and never do.
bool IsNegativeImm(const IRElem* e)
{
    if (e->Kind() != ELEM_IMM) return false;
    const auto* imm = static_cast<const ImmElem*>(e);
    if (e->type.kind == TYPE_INT) return imm->AsInt() < 0;
    // signbit also catches -0.0, which prints as -0.000000f but is not less than zero.
    if (e->type.kind == TYPE_FLOAT) return std::signbit(imm->AsFloat());
    return false;
}

} // namespace

// Dots are not legal in C identifiers, so rres.N.0 becomes _rres_N_0. The leading underscore keeps
// a name from matching a keyword or starting with a digit. Names that differ only in a dot against
// an underscore come out equal, so callers must keep them apart otherwise.
std::string Mangle(const std::string& name)
{
    std::string out = "_" + name;
    for (char& c : out)
        if (c == '.') c = '_';
    return out;
}

std::string ScalarTypeName(const Lane& lane)
{
    if (lane.kind == 1) return "uint" + std::to_string(lane.width) + "_t";
    if (lane.kind == 2) return "float";
    return "int" + std::to_string(lane.width) + "_t";
}

// The kind of the first lane stands for all of them, so three float lanes give float3.
std::string VectorTypeName(const std::vector<Lane>& lanes)
{
    const int32_t kind = lanes.empty() ? 0 : lanes[0].kind;
    const char* base = kind == 1 ? "uint" : kind == 2 ? "float" : "int";
    return base + std::to_string(lanes.size());
}

std::string FloatLiteral(float value)
{
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INFINITY" : "(-INFINITY)";
    // The longest %.6f text of a float has a sign, 39 digits, a point and 6 decimals, 47
    // characters, so 64 is enough.
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", double(value));
    if (std::strtof(text, nullptr) == value) return std::string(text) + "f";
    std::snprintf(text, sizeof text, "%.9g", double(value));
    std::string out = text;
    // An f suffix directly after bare digits is not a valid literal, so a decimal part is added
    // first.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out + "f";
}

// Has the parameters and result that the override hook is called with: true means the node has
// been printed. C has no % for floats. The operands go back through the printer, so a nested float
// remainder reaches the hook again if this function is installed there.
bool FloatRemainderAsFmod(ExprToCLike& printer, const IRElem* e)
{
    if (e->Kind() != ELEM_BINOP || static_cast<const BinOp*>(e)->op != OP_MOD || e->type.kind != TYPE_FLOAT)
        return false;
    printer.out << "fmod(";
    printer.PrintExpr(e->Child(0));
    printer.out << ", ";
    printer.PrintExpr(e->Child(1));
    printer.out << ")";
    return true;
}

// Writes the bare comma-separated lanes for use inside a constructor. A tuple must be unpacked
// here because PrintExpr has no case for one and throws.
void ExprToCLike::PrintLanes(const IRElem* tuple)
{
    if (tuple->Kind() != ELEM_TUPLE) {
        PrintExpr(tuple);
        return;
    }
    const std::vector<const IRElem*> lanes = Args(tuple);
    for (size_t i = 0; i < lanes.size(); ++i) {
        if (i) out << ", ";
        PrintExpr(lanes[i]);
    }
}

// A tuple of three float lanes a, b and 1 comes out as float3(_a, _b, 1.000000f); a scalar gets no
// constructor.
void ExprToCLike::PrintValue(const IRElem* e)
{
    if (e->type.IsScalar()) {
        PrintExpr(e);
        return;
    }
    out << VectorTypeName(e->type.lanes) << "(";
    PrintLanes(e);
    out << ")";
}

// Widens a scalar float argument to the vector type of its partner by repeating its text per lane.
// With a float3 target, 0.5 becomes float3(0.500000f, 0.500000f, 0.500000f). Other arguments are
// printed as they are.
void ExprToCLike::PrintSpread(const Type& target, const IRElem* e)
{
    if (target.IsTuple() && e->type.kind == TYPE_FLOAT) {
        out << VectorTypeName(target.lanes) << "(";
        for (size_t i = 0; i < target.lanes.size(); ++i) {
            if (i) out << ", ";
            PrintExpr(e);
        }
        out << ")";
        return;
    }
    PrintValue(e);
}

void ExprToCLike::PrintCall(const Call* call)
{
    const std::vector<const IRElem*> a = Args(call);
    const int32_t f = call->func;
    const char* name = Call::FuncName(f);
    switch (f) {
    case Call::ABS:
    case Call::CEIL:
    case Call::COS:
    case Call::EXP:
    case Call::EXP2:
    case Call::FLOOR:
    case Call::FRACT:
    case Call::ISINF:
    case Call::ISNAN:
    case Call::LOG:
    case Call::LOG2:
    case Call::ROUND:
    case Call::SIN:
    case Call::SQRT:
    case Call::TAN:
    case Call::TRUNC:
    case Call::POW:
        // An integer power is computed in float and cast back, which truncates toward zero.
        if (f == Call::POW && call->type.kind == TYPE_INT) {
            out << "((int)pow((float)(";
            PrintExpr(Arg(a, 0));
            out << "), (float)(";
            PrintExpr(Arg(a, 1));
            out << ")))";
            return;
        }
        // These arguments go through PrintExpr, so a vector must arrive as something with its own
        // expression text, such as a vector load; a bare tuple throws unless the override takes
        // it.
        out << name << "(";
        for (size_t i = 0; i < a.size(); ++i) {
            if (i) out << ", ";
            PrintExpr(Arg(a, i));
        }
        out << ")";
        return;
    case Call::ALL:
    case Call::ANY: {
        const IRElem* v = Arg(a, 0);
        out << name << "(";
        if (v->type.IsScalar()) {
            PrintExpr(v);
        } else {
            out << "bool" << (IsHomogeneous(v->type) ? v->type.lanes.size() : 1) << "(";
            PrintLanes(v);
            out << ")";
        }
        out << ")";
        return;
    }
    case Call::ATAN2:
    case Call::CROSS:
    case Call::DISTANCE:
    case Call::DOT:
    case Call::MAX:
    case Call::MIN:
        out << name << "(";
        PrintValue(Arg(a, 0));
        out << ", ";
        PrintValue(Arg(a, 1));
        out << ")";
        return;
    case Call::LENGTH:
    case Call::NORMALIZE:
    case Call::SATURATE:
    case Call::SIGN:
        out << name << "(";
        PrintValue(Arg(a, 0));
        out << ")";
        return;
    case Call::CLAMP:
        out << name << "(";
        PrintValue(Arg(a, 0));
        out << ", ";
        PrintSpread(Arg(a, 0)->type, Arg(a, 1));
        out << ", ";
        PrintSpread(Arg(a, 0)->type, Arg(a, 2));
        out << ")";
        return;
    case Call::MIX:
        out << name << "(";
        PrintValue(Arg(a, 0));
        out << ", ";
        PrintValue(Arg(a, 1));
        out << ", ";
        PrintSpread(Arg(a, 0)->type, Arg(a, 2));
        out << ")";
        return;
    // The value is the last argument here, so both edges are widened to the type of argument 2.
    case Call::SMOOTHSTEP:
        out << name << "(";
        PrintSpread(Arg(a, 2)->type, Arg(a, 0));
        out << ", ";
        PrintSpread(Arg(a, 2)->type, Arg(a, 1));
        out << ", ";
        PrintValue(Arg(a, 2));
        out << ")";
        return;
    case Call::STEP:
        out << name << "(";
        PrintSpread(Arg(a, 1)->type, Arg(a, 0));
        out << ", ";
        PrintValue(Arg(a, 1));
        out << ")";
        return;
    case Call::CAST:
        out << "((" << ScalarTypeName(FirstLane(call->type)) << ")";
        PrintExpr(Arg(a, 0));
        out << ")";
        return;
    case Call::RAND_F32:
        // The emitted code must have an object named rgen in scope wherever this call appears.
        out << "rgen.FNext()";
        return;
    case Call::NOT:
        out << "!(";
        PrintExpr(Arg(a, 0));
        out << ")";
        return;
    default:
        // Inline calls are expanded before printing; vector constructors are split into lanes.
        return;
    }
}

void ExprToCLike::PrintExpr(const IRElem* e)
{
    if (!e) NeverReached();
    // The hook runs after the null check and before the dispatch, so it never receives null.
    // Tuples unpacked by PrintLanes and the target of a compound assignment do not pass through
    // here and are not offered to it.
    if (override && override(*this, e)) return;
    switch (e->Kind()) {
    case ELEM_IMM: {
        const auto* imm = static_cast<const ImmElem*>(e);
        if (e->type.kind == TYPE_UINT) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%x", imm->AsUInt());
            out << text;
        } else if (e->type.kind == TYPE_FLOAT) {
            out << FloatLiteral(imm->AsFloat());
        } else if (imm->AsInt() == INT32_MIN) {
            // The literal 2147483648 has no int type: its negation would be a wider one.
            out << "(-2147483647-1)";
        } else {
            out << imm->AsInt();
        }
        return;
    }
    case ELEM_VARIABLE:
        out << Mangle(static_cast<const Variable*>(e)->name);
        return;
    case ELEM_BINOP: {
        const IRElem* l = e->Child(0);
        const IRElem* r = e->Child(1);
        if (!l || !r) NeverReached();
        // Each binary operation gets its own parentheses, so the tree's grouping survives whatever
        // the precedence of the operators.
        out << "(";
        PrintExpr(l);
        out << BinOpText(static_cast<const BinOp*>(e)->op);
        // "a--3" would read as a decrement: a negative right operand keeps its own parentheses.
        const bool wrap = IsNegativeImm(r);
        if (wrap) out << "(";
        PrintExpr(r);
        if (wrap) out << ")";
        out << ")";
        return;
    }
    case ELEM_IFEL:
        out << "(";
        PrintExpr(e->Child(0));
        out << " ? ";
        PrintExpr(e->Child(1));
        out << " : ";
        PrintExpr(e->Child(2));
        out << ")";
        return;
    case ELEM_LOAD_EXPR: {
        const auto* load = static_cast<const LoadExpr*>(e);
        const std::string name = Mangle(load->name);
        const IRElem* index = e->Child(0);
        if (!index) NeverReached();
        // Anything but a native vector is one array element, and the index is used unscaled.
        if (!IsHomogeneous(e->type)) {
            out << name << "[";
            PrintExpr(index);
            out << "]";
            return;
        }
        const size_t n = e->type.lanes.size();
        // Vector elements lie interleaved in one scalar array. For three lanes at index i the text
        // is float3(_a[(_i*3)], _a[(_i*3)+1], _a[(_i*3)+2]).
        out << VectorTypeName(e->type.lanes) << "(";
        for (size_t i = 0; i < n; ++i) {
            out << (i ? ", " : "") << name << "[(";
            PrintExpr(index);
            out << "*" << n << ")";
            if (i) out << "+" << i;
            out << "]";
        }
        out << ")";
        return;
    }
    case ELEM_CALL:
        PrintCall(static_cast<const Call*>(e));
        return;
    default:
        NeverReached();
    }
}

void ExprToCLike::PrintStatement(const IRElem* e)
{
    if (!e) NeverReached();
    if (override && override(*this, e)) return;
    static const char lanes[] = {'x', 'y', 'z', 'w'};
    switch (e->Kind()) {
    // A body adds no braces, so its declarations land in the scope of whatever surrounds it.
    case ELEM_BODY: {
        const IRElem* list = e->Child(0);
        for (size_t i = 0, n = list ? list->ChildCount() : 0; i < n; ++i)
            PrintStatement(list->Child(i));
        return;
    }
    case ELEM_LET:
    case ELEM_VAR_LET: {
        const IRElem* value = e->Child(0);
        if (!value) NeverReached();
        const std::string& name =
            e->Kind() == ELEM_LET ? static_cast<const Let*>(e)->name : static_cast<const VarLet*>(e)->name;
        // A let is const, while a var let stays assignable for later var stores. Both declare a
        // single scalar typed by the value's first lane.
        out << (e->Kind() == ELEM_LET ? "const " : "") << ScalarTypeName(FirstLane(value->type)) << " "
            << Mangle(name) << " = ";
        PrintExpr(value);
        out << ";\n";
        return;
    }
    case ELEM_VECTOR_LET: {
        const IRElem* value = e->Child(0);
        // There are only four component letters, so a wider value cannot be unpacked below.
        if (!value || value->type.lanes.size() > 4) NeverReached();
        const std::string& name = static_cast<const VectorLet*>(e)->name;
        const size_t n = value->type.lanes.size();
        // isinf and isnan yield flags, so the native variable is declared as boolN rather than by
        // the lane type.
        const bool flags =
            value->Kind() == ELEM_CALL && (static_cast<const Call*>(value)->func == Call::ISINF ||
                                           static_cast<const Call*>(value)->func == Call::ISNAN);
        out << (flags ? "bool" + std::to_string(n) : VectorTypeName(value->type.lanes)) << " " << Mangle(name)
            << " = ";
        PrintExpr(value);
        out << ";\n";
        // Each lane also gets its own scalar constant, so a variable named v.1 elsewhere in the
        // tree resolves to _v_1, set from _v.y.
        for (size_t i = 0; i < n; ++i)
            out << "const " << ScalarTypeName(value->type.lanes[i]) << " "
                << Mangle(name + "." + std::to_string(i)) << " = " << Mangle(name) << "." << lanes[i]
                << ";\n";
        return;
    }
    case ELEM_ALLOCATE_STMT: {
        const auto* a = static_cast<const AllocateStmt*>(e);
        out << ScalarTypeName(FirstLane(a->elementType)) << " " << Mangle(a->name) << "[";
        // The size counts scalars and must already include the lanes. Ten elements of three lanes
        // need 30, since the last load reaches (9*3)+2 = 29.
        PrintExpr(e->Child(0));
        out << "];\n";
        return;
    }
    case ELEM_VAR_STORE:
        out << Mangle(static_cast<const VarStore*>(e)->name) << " = ";
        PrintExpr(e->Child(0));
        out << ";\n";
        return;
    case ELEM_STORE_STMT: {
        const std::string name = Mangle(static_cast<const StoreStmt*>(e)->name);
        const IRElem* index = e->Child(0);
        const IRElem* value = e->Child(1);
        if (!index || !value) NeverReached();
        if (!IsHomogeneous(value->type)) {
            out << name << "[";
            PrintExpr(index);
            out << "] = ";
            PrintExpr(value);
            out << ";\n";
            return;
        }
        // A vector store is split into one scalar assignment per lane, which needs the separate
        // members of a tuple. The index scaling must match that of the vector load.
        if (value->Kind() != ELEM_TUPLE) NeverReached();
        const std::vector<const IRElem*> members = Args(value);
        const size_t n = value->type.lanes.size();
        if (members.size() != n) NeverReached();
        for (size_t i = 0; i < n; ++i) {
            out << name << "[(";
            PrintExpr(index);
            out << "*" << n << ")";
            if (i) out << "+" << i;
            out << "] = ";
            PrintExpr(members[i]);
            out << ";\n";
        }
        return;
    }
    case ELEM_COMPOUND_ASSIGNMENT: {
        const IRElem* target = e->Child(0);
        if (!target || target->Kind() != ELEM_LOAD_EXPR) NeverReached();
        out << Mangle(static_cast<const LoadExpr*>(target)->name) << "[";
        // The index is printed as it stands, without scaling by a lane count, so it must address a
        // single scalar.
        PrintExpr(target->Child(0));
        out << "] += ";
        PrintExpr(e->Child(1));
        out << ";\n";
        return;
    }
    case ELEM_CALL_STMT: {
        // The function name is written unmangled, unlike variable and buffer names.
        out << static_cast<const CallStmt*>(e)->name << "(";
        const std::vector<const IRElem*> a = Args(e);
        for (size_t i = 0; i < a.size(); ++i) {
            if (i) out << ", ";
            PrintExpr(a[i]);
        }
        out << ");\n";
        return;
    }
    // The end is exclusive, so an empty range runs no iteration. The end expression stands in the
    // loop condition and is evaluated again before each pass.
    case ELEM_FOR_STMT: {
        const std::string index = Mangle(static_cast<const ForStmt*>(e)->name);
        out << "for(" << loopIndexType << " " << index << " = ";
        PrintExpr(e->Child(0));
        out << "; " << index << " < ";
        PrintExpr(e->Child(1));
        out << "; " << index << "++ )\n    {\n";
        PrintStatement(e->Child(2));
        out << "    }\n";
        return;
    }
    // These constructs have no text of their own. One that reaches the printer without being
    // lowered, and is not taken by the override, disappears from the output without an error.
    case ELEM_TENSOR_ITERATOR:
    case ELEM_REDUCE_TO_SCALAR:
    case ELEM_EXEC_TENSOR_INITIALIZE:
    case ELEM_TRANSFORM_TENSOR:
    case ELEM_DEF_BY_REDUCE:
        return;
    default:
        // The override is asked about this node a second time, now from PrintExpr; kinds unknown
        // there throw.
        PrintExpr(e);
        return;
    }
}

} // namespace kfl_clike_generator
