/*
 * Turns the text of a package's strings.json into a map from language to key to text.
 * JsonToResStringMap bounds the text's size and nesting, parses it, then walks the members and has
 * StringToNLanguage translate each language code. The first failure ends the read with an
 * exception, so a caller gets the whole map or nothing.
 */
#include "kfl/ir/strings_json.h"

#include "kfl/ir/errors.h"

#include <picojson.h>

#include <stdexcept>

namespace kfl {

using namespace kfl_resource;

vesk::NLanguage StringToNLanguage(const std::string& code)
{
    // Built on the first call and kept for later ones; the language guarantees that a local static
    // is initialised once even when threads race. The lookup below does no case folding, so "EN"
    // does not find "en".
    static const std::map<std::string, vesk::NLanguage> table = [] {
        std::map<std::string, vesk::NLanguage> t;
        for (int32_t i = 0; i < vesk::NLANG_COUNT; ++i)
            t.emplace(vesk::NLanguageString(vesk::NLanguage(i)), vesk::NLanguage(i));
        return t;
    }();
    const auto it = table.find(code);
    if (it == table.end()) throw kfl_internal::UserError(UNKNOWN_LOCALE, code);
    return it->second;
}

namespace {

// The deepest nesting of arrays and objects, brackets inside strings not counted; stops counting past
// the limit.
int NestingDepth(const std::string& text, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        // A backslash covers exactly the next character: in "a\"[" the inner quote does not end
        // the string, so the bracket after it is not counted.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // With a limit of 32 the 33rd open level returns 33 at once, enough for the caller's
            // comparison to refuse the text.
            if (deepest > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Bracket kinds are not matched here, and a closer without an opener leaves the depth
            // at 0; judging such text is the parser's part.
            --depth;
        }
    }
    return deepest;
}

} // namespace

ResStringMap JsonToResStringMap(const std::string& text)
{
    if (text.size() > kStringsJsonMaxBytes)
        throw kfl_internal::UserError(INVALID_JSON,
                                      "text larger than " + std::to_string(kStringsJsonMaxBytes) + " bytes");
    if (NestingDepth(text, kStringsJsonMaxDepth) > kStringsJsonMaxDepth)
        throw kfl_internal::UserError(INVALID_JSON, "nested deeper than " +
                                                        std::to_string(kStringsJsonMaxDepth) + " levels");
    picojson::value root;
    std::string error;
    try {
        error = picojson::parse(root, text);
    } catch (const std::overflow_error&) {
        // The reader throws for a number beyond the range of a double, with no text of its own.
        error = "number out of range";
    }
    if (!error.empty()) throw kfl_internal::UserError(INVALID_JSON, error);
    if (!root.is<picojson::object>()) throw kfl_internal::UserError(ROOT_IS_NOT_OBJECT);

    ResStringMap out;
    for (const auto& [code, value] : root.get<picojson::object>()) {
        const vesk::NLanguage language = StringToNLanguage(code);
        if (!value.is<picojson::object>()) throw kfl_internal::UserError(NONE_OBJECT_FOR_EACH_LANG);
        std::map<std::string, std::string> texts;
        for (const auto& [key, entry] : value.get<picojson::object>()) {
            if (!entry.is<std::string>()) throw kfl_internal::UserError(VALUE_OF_KEYVALUE_IS_NOT_STRING);
            texts.emplace(key, entry.get<std::string>());
        }
        out[language] = std::move(texts);
    }
    return out;
}

} // namespace kfl
