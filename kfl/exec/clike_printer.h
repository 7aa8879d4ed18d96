// The C-like text of lowered kernel IR, as the kernel source generator writes it: expressions, kernel
// statements, name mangling and the type names of argument lines.
#pragma once

#include "kfl/ir/ir_elem.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kfl_clike_generator {

class ExprToCLike
{
public:
    // Asked first for every element printed; true when it has written the element itself.
    using Override = std::function<bool(ExprToCLike&, const kfl_internal::IRElem*)>;

    explicit ExprToCLike(std::ostream& out) : out(out) {}

    // An element that cannot stand in lowered IR is InternalError "Never reached here.".
    void PrintExpr(const kfl_internal::IRElem* e);
    // With the statement's ";" and newline where it has them.
    void PrintStatement(const kfl_internal::IRElem* e);

    std::ostream& out;
    std::string loopIndexType = "int32_t";
    Override override;

private:
    void PrintCall(const kfl_internal::Call* call);
    void PrintValue(const kfl_internal::IRElem* e);
    void PrintSpread(const kfl_internal::Type& target, const kfl_internal::IRElem* e);
    void PrintLanes(const kfl_internal::IRElem* tuple);
};

// The override the kernel source generator installs: a float remainder is written fmod(a, b).
bool FloatRemainderAsFmod(ExprToCLike& printer, const kfl_internal::IRElem* e);

// "_" + the name with every "." made "_".
std::string Mangle(const std::string& name);
// uint8_t, uint16_t, uint32_t, float, int32_t ...
std::string ScalarTypeName(const kfl_internal::Lane& lane);
// uint, float or int by lane 0, then the lane count: float4, int2.
std::string VectorTypeName(const std::vector<kfl_internal::Lane>& lanes);
// Six digits after the point and "f" when that reads back as the same float, else nine significant digits
// (with a point or an exponent): a small epsilon keeps its value. Infinities and NaN by their names.
std::string FloatLiteral(float value);

} // namespace kfl_clike_generator
