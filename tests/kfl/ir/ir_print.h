// A test-only S-expression form of IR trees, for golden comparisons: every element prints as
// (kind type fields... children...), a list child as [items...], types as u8, i32, f32v4, <i32,f32> ...
#pragma once

#include "kfl/ir/ir_elem.h"

#include <string>

namespace kfl_test {

std::string TypeText(const kfl_internal::Type& type);
std::string IRText(const kfl_internal::IRElem* elem);
inline std::string IRText(const kfl_internal::Expr& e)
{
    return IRText(e.get());
}

} // namespace kfl_test
