/*
 * Runs the parser over a script one top-level item at a time, while a tree builder collects the
 * program that the caller receives.
 */
#include "kfl/front/compile.h"

namespace kfl {

std::unique_ptr<KFLBinary> ParseScript(const std::string& source, const ScriptStrings& strings,
                                       std::unique_ptr<kfl_parser::ResourceLoader> loader)
{
    kfl_internal::ResetUniqueName();
    auto builder = std::make_unique<kfl_parser::TreeBuilder>();
    builder->loader = loader ? std::move(loader) : std::make_unique<kfl_parser::NullLoader>();
    auto parser = std::make_unique<kfl_parser::Parser>(*builder, source);
    parser->scriptStrings = strings;
    parser->Start();
    while (parser->Current().type != kfl_parser::TT_END_OF_INPUT) {
        parser->ParseTopLevel();
        parser->SkipNewlines();
    }
    std::unique_ptr<KFLBinary> program = std::move(builder->program);
    // The global expressions are moved out of the builder's scopes, so this has to come before the
    // builder is destroyed.
    program->globalExprs = builder->TakeGlobalExprs();
    // The parser refers to the builder: it goes first.
    parser.reset();
    builder.reset();
    return program;
}

} // namespace kfl
