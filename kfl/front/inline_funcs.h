// The inline functions of a program: the twelve predefined colour conversions and those a script defines.
// A call of one stays a Call of the inline kind until the inlining pass expands it through the entry's body
// generator.
#pragma once

#include "kfl/ir/ir_elem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kfl_ir_util {

// generic 1 with a void type: any f32 or f32 tuple is accepted, and the result takes the argument's type.
struct ArgSpec
{
    int32_t generic = 0;
    kfl_internal::Type type;
};

using BodyGenerator =
    std::function<kfl_internal::ExprT<kfl_internal::BodyElem>(std::vector<kfl_internal::Expr>)>;

struct InlineFunction
{
    std::string name;
    std::vector<ArgSpec> args;
    ArgSpec result;
    // The position in the registry, which an inline Call carries.
    uint64_t index = 0;
    BodyGenerator body;
};

class InlineFuncRegistry
{
public:
    InlineFuncRegistry();
    InlineFuncRegistry(InlineFuncRegistry&&) noexcept = default;
    InlineFuncRegistry& operator=(InlineFuncRegistry&&) noexcept = default;

    // Appends the twelve predefined entries, indexes 0 to 11.
    void SetupPredefinedFunctions();
    // Appends the entry with its index set; returns that index.
    uint64_t Append(InlineFunction function);

    size_t Size() const { return entries->size(); }
    const InlineFunction& At(size_t i) const { return entries->at(i); }
    const std::vector<InlineFunction>& Functions() const { return *entries; }

private:
    // On the heap, so that the generators' pointer to the list survives moving the program that holds
    // the registry.
    std::unique_ptr<std::vector<InlineFunction>> entries;
};

// The inline Call of the first entry of that name: typed by the entry's result, or by the first argument
// for a generic entry. An absent name is an InternalError (only the predefined bodies call by name).
kfl_internal::Expr CallInlineByName(const std::vector<InlineFunction>& entries, const std::string& name,
                                    std::vector<kfl_internal::Expr> args);

} // namespace kfl_ir_util
