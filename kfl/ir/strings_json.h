// The translated texts a filter package carries in its "strings.json": language code to key to text.
#pragma once

#include "vesk/core/language.h"

#include <map>
#include <string>

namespace kfl {

using ResStringMap = std::map<vesk::NLanguage, std::map<std::string, std::string>>;

// The language of a code "en", "ja", "zh_Hans", ... (exact, case-sensitive); an unknown code is a UserError
// UNKNOWN_LOCALE naming it.
vesk::NLanguage StringToNLanguage(const std::string& code);

// Reads a strings.json text. Failures are UserErrors, the first in visiting order (members in ascending
// byte order of their names): INVALID_JSON for text that is not JSON (or is larger or deeper than a
// package's strings ever need), ROOT_IS_NOT_OBJECT, UNKNOWN_LOCALE, NONE_OBJECT_FOR_EACH_LANG for a
// language whose value is not an object, VALUE_OF_KEYVALUE_IS_NOT_STRING for a text that is not a string.
ResStringMap JsonToResStringMap(const std::string& text);

// Bounds on the text read, checked before the JSON reader, which recurses once per nesting level.
constexpr size_t kStringsJsonMaxBytes = size_t(1) << 20;
constexpr int kStringsJsonMaxDepth = 32;

} // namespace kfl
