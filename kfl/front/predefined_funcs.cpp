// The twelve predefined colour conversions. Lanes are in the engine's pixel order: blue, green, red,
// alpha; the matrices are written for that order.
#include "kfl/front/inline_funcs.h"

#include "kfl/ir/errors.h"

namespace kfl_ir_util {

using namespace kfl_internal;

namespace {

using Entries = std::vector<InlineFunction>;

Expr F(float v)
{
    return MakeImmF32(v);
}

Expr Bin(int32_t op, Expr l, Expr r)
{
    return MakeBinOp(op, std::move(l), std::move(r));
}

// Each argument is moved from, even a named variable, so pass a Clone() of anything still needed
// afterwards. The vector is filled by push_back because a braced initializer list would copy its
// elements.
template <class... E> std::vector<Expr> List(E&&... items)
{
    std::vector<Expr> out;
    (out.push_back(std::move(items)), ...);
    return out;
}

Expr Tuple(std::vector<Expr> items)
{
    return Expr(new TupleElem(std::move(items)));
}

Expr Spread(Expr e)
{
    return Expr(new SpreadElem(std::move(e)));
}

// Works on a clone, so the same variable can be swizzled several times within one tuple.
Expr Swizzle(const Expr& v, std::vector<uint64_t> lanes)
{
    return Expr(new SwizzleCall(v.Clone(), std::move(lanes)));
}

// The coefficients apply to lanes 0, 1 and 2 of v in that order, so each call is one matrix row. v
// is cloned and stays usable.
Expr Dot(const Expr& v, float a, float b, float c)
{
    return Expr(new Call(TypeF32(), Call::DOT, List(v.Clone(), Tuple(List(F(a), F(b), F(c))))));
}

ExprT<BodyElem> Body(std::vector<Expr> statements)
{
    return ExprT<BodyElem>(new BodyElem(std::move(statements)));
}

// Moves the first argument out, so a body builder may call this once and must bind the result to a
// TTemp if it needs the value more than once.
Expr Single(std::vector<Expr>& args)
{
    if (args.empty()) throw InternalError("An inline function body was expanded without its argument.");
    return std::move(args.front());
}

// A hidden temporary of the value's type: the Let that binds it and the variable to copy at each use.
struct TTemp
{
    explicit TTemp(Expr value)
    {
        const std::string name = UniqueName('v');
        // The type has to be read here, before the next statement moves the value away.
        var = MakeVariable(value->type, name);
        let = MakeLet(name, std::move(value));
    }
    // Must come before every use of var in the statement list given to Body.
    Expr let;
    Expr var;
};

ArgSpec Exact(Type t)
{
    return {0, std::move(t)};
}

// The void type is only a placeholder: for a generic result, CallInlineByName uses the type of the
// first argument instead.
ArgSpec Generic()
{
    return {1, TypeVoid()};
}

// v with lanes 0-2 replaced by the named conversion of them, lane 3 kept.
ExprT<BodyElem> KeepAlpha(const Entries* e, const char* name, std::vector<Expr> args)
{
    TTemp v(Single(args));
    // The three converted lanes are spread beside the single alpha lane, which makes a flat tuple
    // of four. Both swizzles clone v.var, so v.let can still be moved into the body below.
    Expr value =
        Tuple(List(Spread(CallInlineByName(*e, name, List(Swizzle(v.var, {0, 1, 2})))), Swizzle(v.var, {3})));
    return Body(List(std::move(v.let), std::move(value)));
}

} // namespace

// Builds a call that refers to the function by its index; the body is not expanded here. An
// unknown name throws.
Expr CallInlineByName(const Entries& entries, const std::string& name, std::vector<Expr> args)
{
    for (const InlineFunction& f : entries) {
        if (f.name != name) continue;
        Type type = f.result.type;
        if (f.result.generic == 1) {
            if (args.empty() || args.front().Empty())
                throw InternalError("A generic inline function was called without an argument.");
            // Read before args is moved into the call. With an f32v3 argument, gamma2linear yields
            // f32v3.
            type = args.front()->type;
        }
        auto* call = new Call(std::move(type), Call::INLINE, std::move(args));
        call->inlineIndex = f.index;
        return Expr(call);
    }
    throw InternalError("Unknown inline function: " + name);
}

// The list lives on the heap, so its address survives a move of the pointer that owns it. The
// lambdas below capture that address.
InlineFuncRegistry::InlineFuncRegistry() : entries(std::make_unique<Entries>()) {}

uint64_t InlineFuncRegistry::Append(InlineFunction function)
{
    // Replaces whatever index the caller gave with the position in the list, so the first function
    // gets 0 and the second 1.
    function.index = entries->size();
    entries->push_back(std::move(function));
    return entries->back().index;
}

void InlineFuncRegistry::SetupPredefinedFunctions()
{
    // The lambdas look up their callees through this pointer only when a body is built, not while
    // Append runs. A callee therefore has to be in the list by then, under exactly the name used.
    const Entries* e = entries.get();
    const Type u8v4 = TypeU8V4(), f32v4 = TypeF32V4(), f32v3 = TypeF32V3();

    Append({"to_ncolor", {Exact(u8v4)}, Exact(f32v4), 0, [](std::vector<Expr> a) {
                // The cast comes before the division so that it is done in floats: 51 becomes 0.2,
                // not 0.
                return Body(List(Bin(OP_DIV, MakeCast(TypeF32(), Single(a)), F(255))));
            }});
    Append({"to_u8color", {Exact(f32v4)}, Exact(u8v4), 0, [](std::vector<Expr> a) {
                Expr scaled = Bin(OP_MUL, F(255), Single(a));
                // Clamping precedes the cast because a float beyond 0 to 255 has no u8 value: 1.2
                // scales to 306 and is held at 255.
                return Body(List(MakeCast(TypeU8(), MakeClamp(std::move(scaled), F(0), F(255)))));
            }});
    Append({"gamma2linear", {Generic()}, Generic(), 0, [](std::vector<Expr> a) {
                // The argument is used three times below, so it is bound once instead of repeating
                // its whole tree.
                TTemp v(Single(a));
                Expr cond = Bin(OP_GE, v.var.Clone(), F(0.04045f));
                // For 0.5 this is (0.555 / 1.055) to the power 2.4, about 0.214.
                Expr curve = MakePow(Bin(OP_DIV, Bin(OP_ADD, v.var.Clone(), F(0.055f)), F(1.055f)), F(2.4f));
                // Deliberately 12.9231, not 12.92, here and in linear2gamma.
                Expr linear = Bin(OP_DIV, v.var.Clone(), F(12.9231f));
                Expr pick = Expr(new IfEl(std::move(cond), std::move(curve), std::move(linear)));
                return Body(List(std::move(v.let), std::move(pick)));
            }});
    Append({"linear2gamma", {Generic()}, Generic(), 0, [](std::vector<Expr> a) {
                TTemp v(Single(a));
                Expr cond = Bin(OP_GE, v.var.Clone(), F(0.0031308f));
                Expr curve =
                    Bin(OP_SUB, Bin(OP_MUL, F(1.055f), MakePow(v.var.Clone(), Bin(OP_DIV, F(1.0f), F(2.4f)))),
                        F(0.055f));
                // Multiplies by the number gamma2linear divides by. Changing only one of them
                // would spoil the round trip of dark values.
                Expr linear = Bin(OP_MUL, v.var.Clone(), F(12.9231f));
                Expr pick = Expr(new IfEl(std::move(cond), std::move(curve), std::move(linear)));
                return Body(List(std::move(v.let), std::move(pick)));
            }});
    Append({"gamma2linearA", {Exact(f32v4)}, Exact(f32v4), 0, [e](std::vector<Expr> a) {
                return KeepAlpha(e, "gamma2linear", std::move(a));
            }});
    Append({"linear2gammaA", {Exact(f32v4)}, Exact(f32v4), 0, [e](std::vector<Expr> a) {
                return KeepAlpha(e, "linear2gamma", std::move(a));
            }});
    Append({"lbgr_to_xyz", {Exact(f32v3)}, Exact(f32v3), 0, [](std::vector<Expr> a) {
                TTemp v(Single(a));
                // Rows give X, Y, Z and columns take blue, green, red. White (1, 1, 1) becomes
                // about (0.9505, 1.0001, 1.0887).
                Expr xyz =
                    Tuple(List(Dot(v.var, 0.1804f, 0.3576f, 0.4125f), Dot(v.var, 0.0722f, 0.7152f, 0.2127f),
                               Dot(v.var, 0.9502f, 0.1192f, 0.0193f)));
                return Body(List(std::move(v.let), std::move(xyz)));
            }});
    Append({"to_xyza", {Exact(u8v4)}, Exact(f32v4), 0, [e](std::vector<Expr> a) {
                // The innermost call runs first: bytes become 0 to 1, then the colour lanes become
                // linear, as lbgr_to_xyz expects. Alpha is only divided by 255.
                TTemp v(CallInlineByName(*e, "gamma2linearA",
                                         List(CallInlineByName(*e, "to_ncolor", List(Single(a))))));
                Expr value =
                    Tuple(List(Spread(CallInlineByName(*e, "lbgr_to_xyz", List(Swizzle(v.var, {0, 1, 2})))),
                               Swizzle(v.var, {3})));
                return Body(List(std::move(v.let), std::move(value)));
            }});
    Append({"xyz_to_lbgr", {Exact(f32v3)}, Exact(f32v3), 0, [](std::vector<Expr> a) {
                TTemp v(Single(a));
                // Here the rows are the outputs blue, green, red and the columns X, Y, Z, the
                // reverse of lbgr_to_xyz.
                Expr bgr =
                    Tuple(List(Dot(v.var, 0.05564f, -0.204f, 1.0572f), Dot(v.var, -0.9693f, 1.876f, 0.04156f),
                               Dot(v.var, 3.2405f, -1.5371f, -0.4985f)));
                return Body(List(std::move(v.let), std::move(bgr)));
            }});
    Append({"xyza_to_u8color", {Exact(f32v4)}, Exact(u8v4), 0, [e](std::vector<Expr> a) {
                TTemp v(Single(a));
                // The matrix can give lanes outside 0 to 1. A negative one takes the straight part
                // of linear2gamma, stays negative and is clamped to 0 by to_u8color.
                Expr bgr = CallInlineByName(*e, "xyz_to_lbgr", List(Swizzle(v.var, {0, 1, 2})));
                Expr colour = Tuple(List(Spread(CallInlineByName(*e, "linear2gamma", List(std::move(bgr)))),
                                         Swizzle(v.var, {3})));
                return Body(
                    List(std::move(v.let), CallInlineByName(*e, "to_u8color", List(std::move(colour)))));
            }});
    Append({"to_lbgra", {Exact(u8v4)}, Exact(f32v4), 0, [e](std::vector<Expr> a) {
                return Body(List(CallInlineByName(*e, "gamma2linearA",
                                                  List(CallInlineByName(*e, "to_ncolor", List(Single(a)))))));
            }});
    Append({"lbgra_to_u8color", {Exact(f32v4)}, Exact(u8v4), 0, [e](std::vector<Expr> a) {
                // Undoes to_lbgra in reverse order: gamma first, then scaling to bytes.
                return Body(List(CallInlineByName(
                    *e, "to_u8color", List(CallInlineByName(*e, "linear2gammaA", List(Single(a)))))));
            }});
}

} // namespace kfl_ir_util
