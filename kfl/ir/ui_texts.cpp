/*
 * Serves the built-in filter texts from one constant table, read by index for a text and searched
 * by name through a map made on first use.
 */
#include "kfl/ir/ui_texts.h"

#include "kfl/ir/errors.h"
#include "kfl/ir/messages.h"

#include <map>

namespace kfl_resource {

namespace {

struct TText
{
    const char* name;
    const char* en;
    const char* ja;
};

// Expands the same list as the enum, so row i belongs to enumerator i.
constexpr TText kTexts[] = {
#define KFL_UI_TEXT(name, en, ja) {#name, en, ja},
#include "kfl/ir/ui_text_table.inc"
#undef KFL_UI_TEXT
};
static_assert(std::size(kTexts) == UIRESID_COUNT);

} // namespace

const char* UIResourceStringGen(int32_t id, vesk::NLanguage language)
{
    // The unsigned casts fold both bounds into one test: -1 becomes 4294967295 and is refused just
    // like 79.
    if (uint32_t(id) >= uint32_t(UIRESID_COUNT)) return "";
    return language == vesk::NLANG_JA ? kTexts[id].ja : kTexts[id].en;
}

const char* UIResourceString(int32_t id)
{
    return UIResourceStringGen(id, GetCurrentLanguage());
}

UIResId LookupUIResId(const std::string& name)
{
    static const std::map<std::string, UIResId> table = [] {
        std::map<std::string, UIResId> t;
        for (int32_t i = 0; i < UIRESID_COUNT; ++i)
            t.emplace(kTexts[i].name, UIResId(i));
        return t;
    }();
    const auto it = table.find(name);
    if (it == table.end()) throw kfl_internal::UserError(UNKNOWN_RESOURCE_ID, name);
    return it->second;
}

} // namespace kfl_resource
