// The errors of compiling and running a filter program, and the filling of message placeholders. Every
// error carries its finished text, localised when it is thrown; the message id is not kept.
#pragma once

#include "kfl/ir/messages.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace kfl_internal {

namespace detail {

template <class T> std::string ArgText(const T& value)
{
    if constexpr (std::is_integral_v<T>)
        return std::to_string(value);
    else
        return std::string(value);
}

std::string FormatArgList(const std::string& format, const std::vector<std::string>& args);

} // namespace detail

// Replaces the first "{k}" of the format by argument k. Every argument's placeholder must be in the text:
// a missing one is an InternalError naming the argument count and the first missing placeholder.
// Placeholders may stand in any order; repeated ones and those without an argument stay as written.
template <class... A> std::string FormatArgs(const std::string& format, const A&... args)
{
    static_assert(sizeof...(A) >= 1, "nothing to fill in");
    return detail::FormatArgList(format, {detail::ArgText(args)...});
}

// The catalogue text of the id in the current message language.
std::string ResString(kfl_resource::ResId id);

template <class... A> std::string ResFormat(kfl_resource::ResId id, const A&... args)
{
    return FormatArgs(ResString(id), args...);
}

class Error : public std::runtime_error
{
public:
    explicit Error(const std::string& text) : std::runtime_error(text) {}
};

// A fault of the script or its package, found without a source position.
class UserError : public Error
{
public:
    explicit UserError(const std::string& text) : Error(text) {}
    explicit UserError(kfl_resource::ResId id) : Error(ResString(id)) {}
    template <class A, class... R>
    UserError(kfl_resource::ResId id, const A& a, const R&... rest) : Error(ResFormat(id, a, rest...))
    {
    }
};

// A violated assumption of the compiler, or misuse of the formatting.
class InternalError : public Error
{
public:
    explicit InternalError(const std::string& text) : Error(text) {}
    explicit InternalError(kfl_resource::ResId id) : Error(ResString(id)) {}
    template <class A, class... R>
    InternalError(kfl_resource::ResId id, const A& a, const R&... rest) : Error(ResFormat(id, a, rest...))
    {
    }
};

// A failure of the GPU runtime.
class SystemError : public Error
{
public:
    explicit SystemError(kfl_resource::ResId id) : Error(ResString(id)) {}
    template <class A> SystemError(kfl_resource::ResId id, const A& a) : Error(ResFormat(id, a)) {}
};

// Raises InternalError of the id when the condition does not hold.
void InternalCheck(bool condition, kfl_resource::ResId id);

} // namespace kfl_internal

namespace kfl_parser {

// A fault of the script at a source position: line and column count from 1, the column in bytes.
class ParseError : public kfl_internal::UserError
{
public:
    ParseError(const std::string& text, uint64_t line, uint64_t column)
        : kfl_internal::UserError(text), line(line), column(column)
    {
    }

    uint64_t line;
    uint64_t column;
};

} // namespace kfl_parser
