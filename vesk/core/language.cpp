#include "vesk/core/language.h"

namespace vesk {

std::string NLanguageString(NLanguage language)
{
    static const char* const codes[NLANG_COUNT] = {"en", "ja", "zh_Hans", "zh_Hant", "ko", "pt", "es",
                                                   "de", "fr", "ru",      "hi",      "bn", "pl"};
    const uint32_t i = uint32_t(language);
    return i < uint32_t(NLANG_COUNT) ? std::string(codes[i]) : std::string();
}

} // namespace vesk
