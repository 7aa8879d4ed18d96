/*
 * Prints an IR tree as one line of text for the golden comparisons. Print goes through the tree
 * recursively and writes the kind word, the type unless it is void, the fields and then the
 * children; Fields adds what is particular to a kind, and TypeText and TensorText are used at
 * every level. The expected strings in the tests depend on each word, space and order chosen here,
 * so a change of format means changing them too.
 */
#include "tests/kfl/ir/ir_print.h"

#include <sstream>

namespace kfl_test {

using namespace kfl_internal;

namespace {

std::string LaneText(const Lane& lane)
{
    // Indexed by the lane kind, so {2, 32} gives f32. A kind outside 0 to 2 is printed by number,
    // as "?5_8" for {5, 8}, and never reaches the array.
    static const char letters[] = {'i', 'u', 'f'};
    if (lane.kind < 0 || lane.kind > 2)
        return "?" + std::to_string(lane.kind) + "_" + std::to_string(lane.width);
    return letters[lane.kind] + std::to_string(lane.width);
}

const char* KindName(int32_t kind)
{
    // Indexed by the element kind, so the order has to follow the ELEM_ constants. A kind added in
    // the middle there needs its word at the same place here, or all later kinds print the wrong
    // word.
    static const char* const names[] = {"imm",    "enum",   "var",       "binop",         "if",
                                        "call",   "tcall",  "tuple",     "swizzle",       "range",
                                        "rsum",   "reduce", "titer",     "sampler",       "spread",
                                        "body",   "block",  "load",      "reduce_scalar", "scall",
                                        "vector", "let",    "vlet",      "tlet",          "ilet",
                                        "varlet", "tinit",  "transform", "defreduce",     "addto",
                                        "alloc",  "store",  "varstore",  "callstmt",      "for"};
    // A kind beyond the table prints as "?" and does not read past its end.
    return kind >= 0 && kind < int32_t(std::size(names)) ? names[kind] : "?";
}

// Gives for example {img 2 u8v4}, or {img local 2 u8v4} when the local flag is set.
std::string TensorText(const TensorInfo& t)
{
    return "{" + t.name + (t.local ? " local " : " ") + std::to_string(t.dimensions) + " " +
           TypeText(t.elementType) + "}";
}

// Every field brings its own leading space, so Print adds none before or after the call. The
// static casts rely on the kind matching the element's class; a wrong pairing would not be noticed
// by the compiler.
void Fields(std::ostringstream& s, const IRElem* e)
{
    switch (e->Kind()) {
    case ELEM_IMM: {
        auto* imm = static_cast<const ImmElem*>(e);
        // The element's type selects the accessor. Whatever is neither float nor unsigned is read
        // as a signed integer.
        if (e->type.kind == TYPE_FLOAT)
            s << ' ' << imm->AsFloat();
        else if (e->type.kind == TYPE_UINT)
            s << ' ' << imm->AsUInt();
        else
            s << ' ' << imm->AsInt();
        break;
    }
    case ELEM_ENUM:
        s << ' ' << static_cast<const EnumElem*>(e)->value;
        break;
    case ELEM_VARIABLE: {
        auto* v = static_cast<const Variable*>(e);
        s << ' ' << v->name << (v->External() ? " ext" : "");
        break;
    }
    case ELEM_BINOP:
        s << ' ' << BinOpText(static_cast<const BinOp*>(e)->op);
        break;
    case ELEM_CALL: {
        auto* c = static_cast<const Call*>(e);
        s << ' ' << Call::FuncName(c->func);
        // Only an inline call has a meaningful index to show, printed as <2> directly after the
        // function name.
        if (c->func == Call::INLINE) s << '<' << c->inlineIndex << '>';
        break;
    }
    case ELEM_TENSOR_CALL: {
        auto* t = static_cast<const TensorCall*>(e);
        s << ' ' << TensorText(t->tensor) << " mode=" << t->mode;
        break;
    }
    case ELEM_SWIZZLE_CALL:
        for (uint64_t i : static_cast<const SwizzleCall*>(e)->indices)
            s << ' ' << i;
        break;
    case ELEM_BLOCK:
        for (const BlockParam& p : static_cast<const BlockElem*>(e)->params)
            s << ' ' << p.name << ':' << TypeText(p.type);
        break;
    case ELEM_TENSOR_ITERATOR: {
        auto* t = static_cast<const TensorIterator*>(e);
        s << ' ' << (t->mode ? "for_each" : "sum") << ' ' << TensorText(t->tensor);
        break;
    }
    case ELEM_REDUCE_TO_SCALAR:
        s << ' ' << TensorText(static_cast<const ReduceToScalar*>(e)->tensor);
        break;
    case ELEM_DEF_BY_REDUCE:
        s << ' ' << TensorText(static_cast<const DefByReduce*>(e)->tensor);
        break;
    case ELEM_TRANSFORM_TENSOR: {
        auto* t = static_cast<const TransformTensor*>(e);
        s << ' ' << TensorText(t->tensor) << " mode=" << t->mode;
        break;
    }
    case ELEM_SAMPLER: {
        auto* t = static_cast<const SamplerElem*>(e);
        s << " address=" << t->address << " coord=" << t->coord << ' ' << TensorText(t->tensor);
        break;
    }
    case ELEM_EXEC_TENSOR_INITIALIZE:
        for (int64_t x : static_cast<const ExecTensorInitialize*>(e)->extents)
            s << ' ' << x;
        break;
    case ELEM_LET: {
        auto* l = static_cast<const Let*>(e);
        s << ' ' << l->name << (l->Visible() ? " visible" : "");
        break;
    }
    case ELEM_TUPLE_LET:
        for (const std::string& n : static_cast<const TupleLet*>(e)->names)
            s << ' ' << n;
        break;
    case ELEM_LOAD_EXPR: {
        auto* l = static_cast<const LoadExpr*>(e);
        s << ' ' << l->name << ' ' << TensorText(l->tensor);
        break;
    }
    case ELEM_VECTOR_LET:
        s << ' ' << static_cast<const VectorLet*>(e)->name;
        break;
    case ELEM_INLINE_FUNC_LET:
        s << ' ' << static_cast<const InlineFuncLet*>(e)->name;
        break;
    case ELEM_VAR_LET:
        s << ' ' << static_cast<const VarLet*>(e)->name;
        break;
    case ELEM_ALLOCATE_STMT: {
        auto* a = static_cast<const AllocateStmt*>(e);
        // The element type is a field of the statement, separate from the type Print has already
        // written for the element itself.
        s << ' ' << TypeText(a->elementType) << ' ' << a->name;
        break;
    }
    case ELEM_STORE_STMT:
        s << ' ' << static_cast<const StoreStmt*>(e)->name;
        break;
    case ELEM_VAR_STORE:
        s << ' ' << static_cast<const VarStore*>(e)->name;
        break;
    case ELEM_CALL_STMT:
        s << ' ' << static_cast<const CallStmt*>(e)->name;
        break;
    case ELEM_FOR_STMT:
        s << ' ' << static_cast<const ForStmt*>(e)->name;
        break;

    // Spreads, bodies and other kinds not listed have nothing to add; their content shows in the
    // children.
    default:
        break;
    }
}

void Print(std::ostringstream& s, const IRElem* e)
{
    // Lets an empty handle be printed, as "()".
    if (!e) {
        s << "()";
        return;
    }
    // Decided by kind and not by class, so a cloned list prints just like its source.
    const bool list = e->Kind() == ELEM_VECTOR;
    s << (list ? "[" : "(");
    bool first = true;
    if (!list) {
        s << KindName(e->Kind());
        if (e->type.kind != TYPE_VOID) s << ' ' << TypeText(e->type);
        Fields(s, e);
        first = false;
    }
    for (size_t i = 0, n = e->ChildCount(); i < n; ++i) {
        // A list starts directly with its first item, as in [(var i32 a) (var i32 c)], whereas in
        // other elements each child follows a word and needs the space.
        if (!first) s << ' ';
        first = false;
        Print(s, e->Child(i));
    }
    s << (list ? "]" : ")");
}

} // namespace

std::string TypeText(const Type& type)
{
    if (type.IsScalar() && type.lanes.size() == 1) return LaneText(type.lanes[0]);
    if (type.IsTuple()) {
        const size_t n = type.lanes.size();
        // The short form is for two to four equal lanes, such as f32v4. A single lane prints as
        // <f32>, which keeps it apart from the scalar f32, and five equal lanes are written out
        // one by one. An empty tuple gives <>, and lanes[0] is not read for it.
        bool same = n >= 2 && n <= 4;
        for (const Lane& l : type.lanes)
            same = same && l == type.lanes[0];
        if (same) return LaneText(type.lanes[0]) + "v" + std::to_string(n);
        std::string out = "<";
        for (size_t i = 0; i < n; ++i)
            out += (i ? "," : "") + LaneText(type.lanes[i]);
        return out + ">";
    }
    return TypeKindWord(type.kind);
}

std::string IRText(const IRElem* elem)
{
    std::ostringstream s;
    Print(s, elem);
    return s.str();
}

} // namespace kfl_test
