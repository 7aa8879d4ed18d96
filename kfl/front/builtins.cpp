// The builtin table of the tree builder: every builtin with its argument checks and the IR it builds.
#include "kfl/front/tree_builder.h"

#include <cstring>

namespace kfl_parser {

using namespace kfl_internal;
using namespace kfl_resource;

namespace {

using Args = std::vector<Expr>;

// Fills the table that maps a builtin's name to a closure; the closure receives the written
// arguments, checks them with an ArgChecker and returns the IR node for the call. The TreeBuilder
// constructor runs SetupPrimitives, which registers families of similar builtins through the
// Register helpers and the irregular ones one by one. A result type is either fixed or taken from
// an argument, so the checks must come before the node is made. The closures hold pointers into
// the builder, which therefore has to stay at its address while the table is in use.
Expr MakeCall(Type type, int32_t func, Args args)
{
    return Expr(new Call(std::move(type), func, std::move(args)));
}

// A builtin that reads its operands from the written list by position refuses a spread there: the count
// it checked is over lanes, which the written list does not have.
void RefuseSpread(const ArgChecker& check, const Args& args, uint64_t expected)
{
    // For example, a spread of two lanes and one more argument count as 3, yet the written list
    // has 2 entries and args[2] would lie past its end.
    for (const Expr& a : args)
        if (a && a->Kind() == ELEM_SPREAD) check.Fail(FNAME_ARG_NUM_DIFFER, expected, uint64_t(args.size()));
}

// Builtins that need some written arguments before they look at any.
void AtLeast(const ArgChecker& check, const Args& args, uint64_t least)
{
    // Counts written arguments, which is what makes front() and back() valid for the caller.
    if (args.size() < least) check.Fail(FNAME_ARG_NUM_DIFFER, least, uint64_t(args.size()));
}

// Decides whether the factor of mix or the edges of step and smoothstep count as one scalar for
// all lanes; other types must pass the vector checks.
bool IsIntOrFloatScalar(const Type& t)
{
    return t.kind == TYPE_INT || t.kind == TYPE_FLOAT;
}

// Blank block parameters get fresh names, so that nested blocks never share one.
ExprT<BlockElem> NameBlankParams(Expr block)
{
    // The cast is unchecked: callers must have tested for ELEM_BLOCK first.
    auto* b = static_cast<BlockElem*>(block.get());
    for (BlockParam& p : b->params)
        if (p.name == "_") p.name = UniqueName('t');
    return ExprT<BlockElem>(std::move(block));
}

} // namespace

// The program must exist before SetupPrimitives, which reads its inline functions; the first scope
// is opened here as well.
TreeBuilder::TreeBuilder()
    : loader(std::make_unique<NullLoader>()), program(std::make_unique<kfl::KFLBinary>())
{
    scopes.emplace_back();
    SetupPrimitives();
}

TreeBuilder::~TreeBuilder() = default;

// The first registration of a name stands: a second one changes nothing and returns false.
bool TreeBuilder::RegisterOwn(const std::string& name, Builtin function)
{
    return builtins.emplace(name, std::move(function)).second;
}

// The maker runs again at each use, so every call in a script gets a node of its own.
void TreeBuilder::Register0(const std::string& name, std::function<Expr()> maker)
{
    RegisterOwn(name, [this, maker = std::move(maker)](Args args) {
        if (!args.empty())
            throw ErrorAtCurrent(ResFormat(ARG_NUM_DIFFER, uint64_t(0), uint64_t(args.size())));
        return maker();
    });
}

void TreeBuilder::RegisterCast(const std::string& name, const Type& type)
{
    // Name and type are captured by value, because the caller passes temporaries that are gone
    // when the closure runs.
    RegisterOwn(name, [this, name, type](Args args) {
        ArgChecker check(name, args, &errorHere);
        AtLeast(check, args, 1);
        return MakeCast(type, std::move(args.front()));
    });
}

// Count comes first and RefuseSpread next, so that args[0] to args[2] exist when they are moved
// out. Both branches must have the same type, since the expression has one result.
void TreeBuilder::RegisterIfEl(const std::string& name)
{
    RegisterOwn(name, [this, name](Args args) {
        ArgChecker check(name, args, &errorHere);
        check.Count(3);
        RefuseSpread(check, args, 3);
        check.IntOrIntTuple(0).IntCondition(0, 1).SameType(1, 2);
        return Expr(new IfEl(std::move(args[0]), std::move(args[1]), std::move(args[2])));
    });
}

// The result has the argument's type, so three f32 lanes in give three out. The argument list is
// passed on whole rather than picked by position, so no spread check is needed.
void TreeBuilder::RegisterFloatVectorizableCall(const std::string& name, int32_t func)
{
    RegisterOwn(name, [this, name, func](Args args) {
        ArgChecker check(name, args, &errorHere);
        check.Count(1).F32OrF32Tuple(0);
        return MakeCall(check.types[0], func, std::move(args));
    });
}

// Checks the count but not the types; with no arguments the result is a default Type.
void TreeBuilder::RegisterReturnFirstArgTypeCall(const std::string& name, int32_t func, uint64_t argCount)
{
    RegisterOwn(name, [this, name, func, argCount](Args args) {
        ArgChecker check(name, args, &errorHere);
        check.Count(argCount);
        return MakeCall(argCount ? check.types[0] : Type(), func, std::move(args));
    });
}

void TreeBuilder::RegisterInlineFunc(const kfl_ir_util::InlineFunction& function)
{
    // The signature only: the body generator stays in the program's registry.
    struct TSignature
    {
        std::string name;
        std::vector<kfl_ir_util::ArgSpec> params;
        kfl_ir_util::ArgSpec result;
        uint64_t index;
    };
    TSignature sig{function.name, function.args, function.result, function.index};
    RegisterOwn(sig.name, [this, sig](Args args) {
        ArgChecker check(sig.name, args, &errorHere);
        Type result;
        // A generic first parameter makes the function a lane-wise one: one f32 or f32 tuple in,
        // the same type out. Otherwise each argument must match its declared type exactly, with no
        // conversion.
        if (!sig.params.empty() && sig.params.front().generic == 1) {
            check.Count(1).F32OrF32Tuple(0);
            result = check.types[0];
        } else {
            check.Count(sig.params.size());
            for (uint64_t i = 0; i < sig.params.size(); ++i)
                if (!(check.types[i] == sig.params[i].type)) check.Fail(FNAME_ARG_TYPE_DIFFER, i);
            result = sig.result.type;
        }
        auto* call = new Call(std::move(result), Call::INLINE, std::move(args));
        // The call carries the function's index, not its body, so the index must be the one the
        // program's registry uses.
        call->inlineIndex = sig.index;
        return Expr(call);
    });
}

void TreeBuilder::SetupPrimitives()
{
    // The closures below capture this pointer by value; it stays valid as long as the builder
    // does.
    const ErrorHere* here = &errorHere;

    const std::pair<const char*, int32_t> integerTests[] = {{"all", Call::ALL}, {"any", Call::ANY}};
    for (const auto& [name, func] : integerTests) {
        // The bindings are renamed into plain captures because C++17 does not let a lambda capture
        // a structured binding directly.
        RegisterOwn(name, [here, name = name, func = func](Args args) {
            ArgChecker(name, args, here).Count(1).IntOrIntTuple(0);
            return MakeCall(TypeI32(), func, std::move(args));
        });
    }
    RegisterOwn("xor", [here](Args args) {
        ArgChecker check("xor", args, here);
        check.Count(2);
        RefuseSpread(check, args, 2);
        // Checking the first operand is enough, as SameType then holds the second to the same
        // type.
        check.IntOrIntTuple(0).SameType(0, 1);
        return MakeBinOp(OP_XOR, std::move(args[0]), std::move(args[1]));
    });
    // Everything but the last argument must be a range and the last a block; a block alone gives
    // an empty range list.
    RegisterOwn("rsum", [here](Args args) {
        ArgChecker check("rsum", args, here);
        AtLeast(check, args, 1);
        Args ranges;
        // Stops one short of the end, so the block is still in place when it is tested below.
        for (size_t i = 0; i + 1 < args.size(); ++i) {
            if (!args[i] || args[i]->Kind() != ELEM_RANGE) check.Raise(ResString(RSUM_ARG_MUST_BE_RANGE));
            ranges.push_back(std::move(args[i]));
        }
        if (!args.back() || args.back()->Kind() != ELEM_BLOCK) check.Fail(LAST_ARG_MUST_BE_BLOCK);
        return Expr(new ReduceSum(std::move(ranges), NameBlankParams(std::move(args.back()))));
    });
    // Takes the initial value, one or two ranges, then the block. Two written arguments are
    // required first so that the initial value and the block are different entries.
    RegisterOwn("reduce", [here](Args args) {
        ArgChecker check("reduce", args, here);
        AtLeast(check, args, 2);
        Args ranges;
        for (size_t i = 1; i + 1 < args.size(); ++i) {
            if (!args[i] || args[i]->Kind() != ELEM_RANGE) check.Raise(ResString(REDUCE_ARG_MUST_BE_RANGE));
            ranges.push_back(std::move(args[i]));
        }
        if (!args.back() || args.back()->Kind() != ELEM_BLOCK) check.Fail(LAST_ARG_MUST_BE_BLOCK);
        ExprT<BlockElem> block = NameBlankParams(std::move(args.back()));
        // Tested after the block, so a wrong last argument is reported before a wrong number of
        // ranges; an initial value with a block alone fails here with 0.
        if (ranges.size() != 1 && ranges.size() != 2)
            check.Raise(ResFormat(UNSUPPORTED_DIM_REDUCE, uint64_t(ranges.size())));
        return Expr(new Reduce(std::move(args.front()), std::move(ranges), std::move(block)));
    });
    // Both names build the same node, so a chain is plain nesting: ifel(a, x, elif(b, y, else(z)))
    // becomes IfEl(a, x, IfEl(b, y, z)).
    RegisterIfEl("ifel");
    RegisterIfEl("elif");
    RegisterOwn("else", [here](Args args) {
        ArgChecker("else", args, here).Count(1);
        // Adds no node: the argument itself is handed back. The move is needed because front() is
        // a reference into the list, not a local that would be moved by itself.
        return std::move(args.front());
    });

    RegisterCast("u8", TypeU8());
    RegisterCast("u16", TypeU16());
    RegisterCast("i32", TypeI32());
    RegisterCast("u32", TypeU32());
    RegisterCast("f32", TypeF32());

    const std::pair<const char*, int32_t> floatCalls[] = {
        {"ceil", Call::CEIL},         {"floor", Call::FLOOR}, {"fract", Call::FRACT}, {"round", Call::ROUND},
        {"trunc", Call::TRUNC},       {"exp", Call::EXP},     {"exp2", Call::EXP2},   {"sin", Call::SIN},
        {"cos", Call::COS},           {"tan", Call::TAN},     {"log", Call::LOG},     {"log2", Call::LOG2},
        {"saturate", Call::SATURATE}, {"sign", Call::SIGN},   {"sqrt", Call::SQRT},
    };
    for (const auto& [name, func] : floatCalls)
        RegisterFloatVectorizableCall(name, func);

    RegisterOwn("atan2", [here](Args args) {
        ArgChecker check("atan2", args, here);
        // With both types equal, testing the first one covers the second.
        check.Count(2).SameType(0, 1).F32OrF32Vector(0);
        return MakeCall(check.types[0], Call::ATAN2, std::move(args));
    });
    RegisterOwn("clamp", [here](Args args) {
        ArgChecker check("clamp", args, here);
        check.Count(3);
        // The bounds are not examined, so a vector may be clamped between scalars.
        if (!check.types[0].IsScalar()) check.NumericVector(0);
        return MakeCall(check.types[0], Call::CLAMP, std::move(args));
    });
    // The lanes collapse into one value, so the result is f32 rather than the argument's type; dot
    // and distance do the same.
    RegisterOwn("length", [here](Args args) {
        ArgChecker("length", args, here).Count(1).F32Vector(0);
        return MakeCall(TypeF32(), Call::LENGTH, std::move(args));
    });
    RegisterOwn("cross", [here](Args args) {
        ArgChecker check("cross", args, here);
        check.Count(2).NumericVector(0).SameNumericVector(0, 1);
        return MakeCall(check.types[0], Call::CROSS, std::move(args));
    });
    const std::pair<const char*, int32_t> products[] = {{"dot", Call::DOT}, {"distance", Call::DISTANCE}};
    for (const auto& [name, func] : products) {
        RegisterOwn(name, [here, name = name, func = func](Args args) {
            ArgChecker(name, args, here).Count(2).F32Vector(0).F32Vector(1).SameDim(0, 1);
            return MakeCall(TypeF32(), func, std::move(args));
        });
    }

    const std::pair<const char*, int32_t> laneTests[] = {{"isinf", Call::ISINF}, {"isnan", Call::ISNAN}};
    for (const auto& [name, func] : laneTests) {
        RegisterOwn(name, [here, name = name, func = func](Args args) {
            ArgChecker check(name, args, here);
            check.Count(1).F32OrF32Tuple(0);
            const Type& t = check.types[0];
            // One i32 flag per lane: a scalar gives i32, and three f32 lanes give a tuple of three
            // Lane{0, 32}.
            Type result =
                t.IsScalar() ? TypeI32() : Type(TYPE_TUPLE, std::vector<Lane>(t.lanes.size(), Lane{0, 32}));
            return MakeCall(std::move(result), func, std::move(args));
        });
    }
    RegisterOwn("normalize", [here](Args args) {
        ArgChecker check("normalize", args, here);
        check.Count(1).F32Vector(0);
        return MakeCall(check.types[0], Call::NORMALIZE, std::move(args));
    });
    RegisterOwn("mix", [here](Args args) {
        ArgChecker check("mix", args, here);
        check.Count(3).SameF32(0, 1);
        // The factor may be a scalar for all lanes or a vector with one factor per lane; two f32
        // vectors of three lanes go with an f32 or with another three-lane vector.
        if (!IsIntOrFloatScalar(check.types[2])) check.F32Vector(2).F32Vector(0).F32Vector(2).SameDim(0, 2);
        return MakeCall(check.types[0], Call::MIX, std::move(args));
    });
    RegisterOwn("smoothstep", [here](Args args) {
        ArgChecker check("smoothstep", args, here);
        // The third argument fixes the result type; the edges may be scalars beside a vector, but
        // must agree with each other.
        check.Count(3).F32OrF32Vector(2);
        if (!IsIntOrFloatScalar(check.types[0])) check.F32Vector(0).F32Vector(2).F32Vector(0).SameDim(2, 0);
        check.SameF32(0, 1);
        return MakeCall(check.types[2], Call::SMOOTHSTEP, std::move(args));
    });
    RegisterOwn("step", [here](Args args) {
        ArgChecker check("step", args, here);
        // As in smoothstep, the type comes from the value, here the second argument, and the edge
        // may be a scalar.
        check.Count(2).F32OrF32Vector(1);
        if (!IsIntOrFloatScalar(check.types[0])) check.F32Vector(0).F32Vector(1).F32Vector(0).SameDim(1, 0);
        return MakeCall(check.types[1], Call::STEP, std::move(args));
    });
    const std::pair<const char*, int32_t> extremes[] = {{"max", Call::MAX}, {"min", Call::MIN}};
    for (const auto& [name, func] : extremes) {
        RegisterOwn(name, [here, name = name, func = func](Args args) {
            ArgChecker check(name, args, here);
            // There is no upper count here, so max(a, b, c) is one call; the empty list must be
            // caught before types[0] is read.
            if (check.types.empty()) check.Fail(FNAME_ARG_NUM_DIFFER, uint64_t(1), uint64_t(0));
            if (!check.types[0].IsScalar()) check.NumericVector(0);
            check.Homogeneous();
            return MakeCall(check.types[0], func, std::move(args));
        });
    }
    const std::pair<const char*, int32_t> splats[] = {
        {"vec2", Call::VEC2}, {"vec3", Call::VEC3}, {"vec4", Call::VEC4}};
    for (const auto& [name, func] : splats) {
        // The lane count is the digit in the name: '3' - '0' gives 3 for vec3.
        const size_t n = size_t(name[3] - '0');
        RegisterOwn(name, [here, name = name, func = func, n](Args args) {
            ArgChecker check(name, args, here);
            check.Count(1).Scalar(0);
            // The argument's own lane is repeated, so a u8 scalar gives u8 lanes and no conversion
            // takes place.
            return MakeCall(Type(TYPE_TUPLE, std::vector<Lane>(n, check.types[0].lanes.at(0))), func,
                            std::move(args));
        });
    }

    Register0("rand", [] { return MakeCall(TypeF32(), Call::RAND_F32, {}); });
    // Every use appends its own entry; the run gives them all the same colour.
    const std::pair<const char*, int32_t> colours[] = {{"fore_color", 0}, {"back_color", 1}};
    for (const auto& [name, kind] : colours) {
        // The first four letters give "fore_color_val" and "back_color_val".
        const std::string variable = std::string(name).substr(0, 4) + "_color_val";
        Register0(name, [this, kind = kind, variable] {
            const float init[] = {0.0f, 0.0f, 1.0f, 1.0f};
            std::vector<uint32_t> words;
            for (float f : init) {
                uint32_t w;
                std::memcpy(&w, &f, sizeof w);
                words.push_back(w);
            }
            // Runs when a script uses the builtin, not at registration, so a program that uses
            // neither colour gets no entry from here.
            program->engineState.push_back({kind, variable, std::move(words)});
            return Expr(new Variable(TypeF32V4(), variable, 1));
        });
    }
    RegisterReturnFirstArgTypeCall("abs", Call::ABS, 1);
    // Captures the builder itself, because the unit being built is known only when the call is
    // met.
    RegisterOwn("to_ncoord", [this](Args args) {
        // The cast gives null for a unit that is not a tensor, and the state test also requires
        // being inside its definition.
        auto* tensor = dynamic_cast<TLTensor*>(currentUnit);
        if (topLevelState != IN_TENSOR_DEF || !tensor)
            throw ErrorAtCurrent(ResString(TONCOORD_MUST_BE_INSIDE_TSDEF));
        ArgChecker check("to_ncoord", args, &errorHere);
        AtLeast(check, args, 1);
        const Type& t = args.front()->type;
        // Wants one tuple of two integer lanes, signed or unsigned. Two separate scalars, as in
        // to_ncoord(x, y), are refused because the first argument is then no tuple.
        if (t.kind != TYPE_TUPLE || t.lanes.size() != 2 || t.lanes[0].kind > TYPE_UINT ||
            t.lanes[0].kind < 0 || t.lanes[1].kind > TYPE_UINT || t.lanes[1].kind < 0)
            throw ErrorAtCurrent(ResString(TONCOORD_ARG_MUST_BE_2D_INT));
        // The node takes its tensor information from the enclosing tensor, and the two integer
        // lanes become two f32 lanes.
        return Expr(new TensorCall(Type(TYPE_TUPLE, {Lane{2, 32}, Lane{2, 32}}), tensor->TensorInfo(), 2, 1,
                                   0, std::move(args)));
    });

    // Comes last, so an inline function that shares a name with a builtin above does not replace
    // it.
    for (const kfl_ir_util::InlineFunction& f : program->inlineFuncs.Functions())
        RegisterInlineFunc(f);
}

} // namespace kfl_parser
