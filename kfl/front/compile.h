// The front half of compiling a filter script: parsing it into a program. The whole compile, which also
// finishes the program for the run, is kfl::CompileScript of the back end.
#pragma once

#include "kfl/front/parser.h"
#include "kfl/front/program.h"
#include "kfl/front/tree_builder.h"

#include <memory>
#include <string>

namespace kfl {

// Parses the script sentence by sentence into a program that belongs to the caller, which also keeps the
// outermost declarations. The loader delivers the script's images and is destroyed with the builder before
// the call returns. Every failure is thrown as one of the compiler's errors; nothing of the partly built
// program survives it. The unit bodies are still in source form.
std::unique_ptr<KFLBinary> ParseScript(const std::string& source, const ScriptStrings& strings,
                                       std::unique_ptr<kfl_parser::ResourceLoader> loader);

} // namespace kfl
