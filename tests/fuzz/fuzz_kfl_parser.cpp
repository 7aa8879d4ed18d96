// Filter scripts come from the editor and from downloaded packages: any text must parse as expressions or
// end in one of the compiler's own errors, never a crash, a stack overflow or a read past its end.
#include "kfl/front/parser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kfl_parser::TreeBuilder builder;
    builder.scopes.emplace_back();
    builder.CurrentScope().Declare("i", kfl_internal::MakeVariable(kfl_internal::TypeI32(), "i"));
    builder.CurrentScope().Declare("f", kfl_internal::MakeVariable(kfl_internal::TypeF32(), "f"));
    builder.CurrentScope().Declare("v", kfl_internal::MakeVariable(kfl_internal::TypeF32V4(), "v"));
    // The parser owns its text: a copy without a terminator, so any read past the end is caught.
    kfl_parser::Parser parser(builder, std::string(reinterpret_cast<const char*>(data), size));
    try {
        parser.Start();
        while (parser.Current().type != kfl_parser::TT_END_OF_INPUT) {
            const uint64_t before = parser.Current().start;
            parser.ParseExpr(0);
            parser.SkipNewlines();
            // An expression that consumed nothing would loop for ever.
            if (parser.Current().start == before && parser.Current().type != kfl_parser::TT_END_OF_INPUT)
                parser.Next();
        }
    } catch (const kfl_internal::Error&) {
    }
    return 0;
}
