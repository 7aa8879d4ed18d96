// Shared pieces of the front-end suites: types from their short text, and a tree builder whose error
// callbacks record where an error was raised.
#pragma once

#include "kfl/front/tree_builder.h"

#include <string>
#include <vector>

namespace kfl_test {

// "i32", "u8", "f32v3" (a vector), "<i32,f32>" or "<f32>" (a tuple of those lanes), "void".
kfl_internal::Type T(const std::string& text);
// A variable of the type: a stand-in argument.
kfl_internal::Expr Arg(const std::string& type, const std::string& name = "a");
std::vector<kfl_internal::Expr> Args(const std::vector<std::string>& types);
kfl_internal::Expr Spread(const std::string& type);

// The catalogue text of the id with its placeholders filled.
std::string Msg(kfl_resource::ResId id, const std::vector<std::string>& args);

// Errors at the current position come out at line 7, column 3; errors at a token at line 1 and the
// token's offset + 1.
struct TBuilder
{
    TBuilder();
    kfl_internal::Expr CallName(const std::string& name, std::vector<kfl_internal::Expr> args);
    // The message of the ParseError the call raises, with its line and column appended as "@l:c";
    // "no error" when it succeeds.
    std::string ErrorOf(const std::string& name, std::vector<kfl_internal::Expr> args);

    kfl_parser::TreeBuilder builder;
};

} // namespace kfl_test
