// The compiler's message catalogue in English and Japanese, the message language, and the display names
// of the tokenizer's token types.
#pragma once

#include "vesk/core/language.h"

#include <cstdint>
#include <string>

namespace kfl_resource {

enum ResId : int32_t {
#define KFL_MESSAGE(name, en, ja) name,
#include "kfl/ir/message_table.inc"
#undef KFL_MESSAGE
    RESID_COUNT
};
static_assert(RESID_COUNT == 166);

// The message language of every later lookup; any value is accepted. Starts English.
void SetLanguage(vesk::NLanguage language);
vesk::NLanguage GetCurrentLanguage();

// The text of the id, placeholders unfilled: Japanese for language 1 (but id 78, which is English in
// every language), English for every other language, "" for an id outside the table.
const char* ResourceStringGen(int32_t id, vesk::NLanguage language);
const char* ResourceString(int32_t id);
// The enumerator name of an id, "" outside the table.
const char* ResIdName(int32_t id);

// The id whose enumerator name equals the name exactly; an unknown name is a UserError
// UNKNOWN_RESOURCE_ID naming it.
ResId LookupResId(const std::string& name);
bool ResIdExist(const std::string& name);

} // namespace kfl_resource

namespace kfl_parser {

// The end-of-input token type, the one code past the named punctuation and words.
constexpr int32_t kTokenEndOfInput = 51;

// The display name of a token type: the 51 names of codes 0 to 50 and "END_OF_INPUT" for 51. Any other
// code is an InternalError.
std::string TokenTypeToStr(int32_t tokenType);

} // namespace kfl_parser
