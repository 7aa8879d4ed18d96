// The built-in texts of the filters that ship with the program, which scripts name as $KEY.
#pragma once

#include "vesk/core/language.h"

#include <cstdint>
#include <string>

namespace kfl_resource {

enum UIResId : int32_t {
#define KFL_UI_TEXT(name, en, ja) name,
#include "kfl/ir/ui_text_table.inc"
#undef KFL_UI_TEXT
    UIRESID_COUNT
};
static_assert(UIRESID_COUNT == 79);

// Japanese for language 1, English for any other; "" for an id outside the table.
const char* UIResourceStringGen(int32_t id, vesk::NLanguage language);
// In the current message language.
const char* UIResourceString(int32_t id);
// The id whose enumerator name equals the name exactly; an unknown name is a UserError
// UNKNOWN_RESOURCE_ID naming it.
UIResId LookupUIResId(const std::string& name);

} // namespace kfl_resource
