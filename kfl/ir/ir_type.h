// The value type of the filter language and the generator of temporary names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kfl_internal {

// One component of a type: scalar kind 0 signed, 1 unsigned, 2 float; bit width 8, 16 or 32.
struct Lane
{
    int32_t kind = 0;
    uint8_t width = 32;

    bool operator==(const Lane&) const = default;
};

// Type kinds; the words are the ones generated code prints for them.
enum TypeKind : int32_t {
    TYPE_INT = 0,
    TYPE_UINT = 1,
    TYPE_FLOAT = 2,
    TYPE_TUPLE = 3,
    TYPE_VOID = 4,
    TYPE_RANGE = 5,
    TYPE_ENUM = 6,
    TYPE_OBJECT = 7,
};

struct Type
{
    int32_t kind = TYPE_VOID;
    std::vector<Lane> lanes;

    Type() = default;
    Type(int32_t kind, std::vector<Lane> lanes) : kind(kind), lanes(std::move(lanes)) {}
    // A scalar of the lane when its scalar kind is 0, 1 or 2; otherwise a void type holding the lane.
    explicit Type(Lane lane);
    // The tuple of the first lanes of the types, in order (a type without lanes adds none).
    static Type TupleOf(const std::vector<Type>& types);
    // The scalar type of lane i of a tuple; a type of another kind is returned as it is. An index past
    // the lanes is an InternalError.
    static Type ElementAt(const Type& type, size_t i);

    bool IsScalar() const { return kind == TYPE_INT || kind == TYPE_UINT || kind == TYPE_FLOAT; }
    bool IsTuple() const { return kind == TYPE_TUPLE; }
    bool operator==(const Type&) const = default;
};

Type TypeU8();
Type TypeU16();
Type TypeI32();
Type TypeU32();
Type TypeF32();
Type TypeVoid();
Type TypeU8V4();
Type TypeF32V3();
Type TypeF32V4();

// The word generated code prints for a type kind ("int", "uint", ..., "object"); "" for other values.
const char* TypeKindWord(int32_t kind);
// "u8v4" for the pixel type, the scalar names "u8", "u16", "i32", "u32", "f32" and the like for
// scalars, "tuple" for any other tuple, and the kind word otherwise.
std::string TypeDisplayName(const Type& type);

// c followed by the decimal value of c's counter, which then advances: r0, r1, ... per character. The
// counters belong to the calling thread: a compile runs on one thread and its names depend only on its
// own source, whatever other threads compile meanwhile.
std::string UniqueName(char c);
// Every character starts at 0 again; called at the start of every compile.
void ResetUniqueName();

// "extent." + tensor + "." + i: the variable that holds the tensor's extent in dimension i.
std::string ExtentName(const std::string& tensor, size_t i);

} // namespace kfl_internal
