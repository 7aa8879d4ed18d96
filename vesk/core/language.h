// The languages the user interface can be shown in and their locale codes.
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

// UI language; codes "en", "ja", "zh_Hans", ... from NLanguageString.
enum NLanguage : int32_t {
    NLANG_EN = 0,
    NLANG_JA = 1,
    NLANG_ZH_HANS = 2,
    NLANG_ZH_HANT = 3,
    NLANG_KO = 4,
    NLANG_PT = 5,
    NLANG_ES = 6,
    NLANG_DE = 7,
    NLANG_FR = 8,
    NLANG_RU = 9,
    NLANG_HI = 10,
    NLANG_BN = 11,
    NLANG_PL = 12,
    NLANG_COUNT = 13
};
// Empty for values outside 0 ... 12.
std::string NLanguageString(NLanguage language);

} // namespace vesk
