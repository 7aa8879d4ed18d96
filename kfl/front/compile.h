// The one compile driver of filter scripts: the host and the package loader run a script through it.
#pragma once

#include "kfl/front/parser.h"
#include "kfl/front/program.h"
#include "kfl/front/tree_builder.h"

#include <memory>
#include <string>

namespace kfl {

// Parses the script sentence by sentence into a program that belongs to the caller. The loader delivers
// the script's images and is destroyed with the builder before the call returns. Every failure is thrown
// as one of the compiler's errors; nothing of the partly built program survives it.
std::unique_ptr<KFLBinary> CompileScript(const std::string& source, const ScriptStrings& strings,
                                         std::unique_ptr<kfl_parser::ResourceLoader> loader);

} // namespace kfl
