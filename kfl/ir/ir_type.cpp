/*
 * Builds value types from lanes, names them for display and makes the names of temporaries and
 * tensor extents. The scalar functions and ElementAt go through the Lane constructor, which sets a
 * type's kind from its lane; tuples pass their kind explicitly. Temporary names draw on one
 * counter map per thread, which UniqueName advances and ResetUniqueName empties.
 */
#include "kfl/ir/ir_type.h"

#include "kfl/ir/errors.h"

#include <map>

namespace kfl_internal {

// Kinds outside 0 to 2 must not be copied: a lane kind of 3 would read as TYPE_TUPLE.
Type::Type(Lane lane) : kind(lane.kind >= 0 && lane.kind <= 2 ? lane.kind : TYPE_VOID), lanes{lane} {}

Type Type::TupleOf(const std::vector<Type>& types)
{
    Type t(TYPE_TUPLE, {});
    for (const Type& type : types)
        if (!type.lanes.empty()) t.lanes.push_back(type.lanes.front());
    return t;
}

Type Type::ElementAt(const Type& type, size_t i)
{
    // Returns before the range check, so a scalar answers for any i.
    if (type.kind != TYPE_TUPLE) return type;
    if (i >= type.lanes.size()) throw InternalError("Tuple lane index out of range.");
    return Type(type.lanes[i]);
}

Type TypeU8()
{
    return Type(Lane{1, 8});
}
Type TypeU16()
{
    return Type(Lane{1, 16});
}
Type TypeI32()
{
    return Type(Lane{0, 32});
}
Type TypeU32()
{
    return Type(Lane{1, 32});
}
Type TypeF32()
{
    return Type(Lane{2, 32});
}
Type TypeVoid()
{
    return Type();
}
Type TypeU8V4()
{
    return Type(TYPE_TUPLE, std::vector<Lane>(4, Lane{1, 8}));
}
Type TypeF32V3()
{
    return Type(TYPE_TUPLE, std::vector<Lane>(3, Lane{2, 32}));
}
Type TypeF32V4()
{
    return Type(TYPE_TUPLE, std::vector<Lane>(4, Lane{2, 32}));
}

const char* TypeKindWord(int32_t kind)
{
    static const char* const words[] = {"int", "uint", "float", "tuple", "void", "range", "enum", "object"};
    return kind >= 0 && kind < 8 ? words[kind] : "";
}

namespace {

std::string LaneName(const Lane& lane)
{
    static const char letters[] = {'i', 'u', 'f'};
    if (lane.kind < 0 || lane.kind > 2) return "?";
    return letters[lane.kind] + std::to_string(lane.width);
}

} // namespace

std::string TypeDisplayName(const Type& type)
{
    // A scalar kind can be built without lanes; the size test guards lanes[0], and such a type
    // falls through to its kind word.
    if (type.IsScalar() && type.lanes.size() == 1) return LaneName(type.lanes[0]);
    if (type == TypeU8V4()) return "u8v4";
    return TypeKindWord(type.kind);
}

namespace {

std::map<char, int32_t>& Counters()
{
    thread_local std::map<char, int32_t> counters;
    return counters;
}

} // namespace

std::string UniqueName(char c)
{
    int32_t& n = Counters()[c];
    // A character's first use creates its counter at 0.
    return c + std::to_string(n++);
}

void ResetUniqueName()
{
    // Names handed out before this can come up again after it.
    Counters().clear();
}

std::string ExtentName(const std::string& tensor, size_t i)
{
    return "extent." + tensor + "." + std::to_string(i);
}

} // namespace kfl_internal
