/*
 * Pins the code string of NLanguage values 0 to 12, and the empty string for the values just
 * outside that range.
 */
#include "vesk/core/language.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(Language, Codes)
{
    const char* codes[] = {"en", "ja", "zh_Hans", "zh_Hant", "ko", "pt", "es",
                           "de", "fr", "ru",      "hi",      "bn", "pl"};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(NLanguageString(NLanguage(i)), codes[i]);
    EXPECT_EQ(NLanguageString(NLanguage(13)), "");
    EXPECT_EQ(NLanguageString(NLanguage(-1)), "");
}
