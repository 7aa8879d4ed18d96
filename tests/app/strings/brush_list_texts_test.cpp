#include <gtest/gtest.h>

#include "app/strings/brush_list_texts.h"
#include "app/strings/translation.h"
#include "tests/app/strings/language_scope.h"

using strings_test::LanguageScope;
using strings_test::MacKeys;

// The preset block: 1000 is present but empty, 1001 to 1100 name the preset files, 1100 is the program's name
// everywhere; the analog pen carries its name only.
TEST(BrushListTexts, PresetBlockInEveryLanguage)
{
    for (int l = 0; l <= 12; ++l) {
        LanguageScope scope(l);
        EXPECT_TRUE(Trans_StrBrushList(1000).isEmpty()) << l;
        EXPECT_FALSE(Trans_StrBrushList(1001).isEmpty()) << l;
        EXPECT_EQ(Trans_StrBrushList(1100), "Kestvormel") << l;
        EXPECT_TRUE(Trans_StrBrushList(1101).isEmpty()) << l;
        EXPECT_FALSE(Trans_StrBrushList(107).contains('\n')) << l;
    }
    LanguageScope en(0);
    EXPECT_EQ(Trans_StrBrushList(107), "Analog Pen");
    EXPECT_EQ(Trans_StrBrushList(1010), "Analog Pen");
    for (int id : {17, 29, 35, 39, 45, 99, 108, 114, 123, 999})
        EXPECT_TRUE(Trans_StrBrushList(id).isEmpty()) << id;
}

TEST(BrushListTexts, LanguageCases)
{
    struct Case
    {
        int language;
        int id;
        const char* text;
    };
    const Case cases[] = {
        {2, 1001, "4 号笔"},
        {3, 1006, "50 號筆"},
        {2, 1093, "禁止进入1"},
        {7, 100, "Marker"},
        {7, 1015, "Marker"},
        {7, 107, "Analoger Stift"},
        {9, 30, "Формат кистей Kestvormel (*.qvb)"},
        {11, 3, "Eraser"},
        {12, 1099, "BIG KATSU (big cutlet)"},
    };
    for (const Case& c : cases) {
        LanguageScope scope(c.language);
        EXPECT_EQ(Trans_StrBrushList(c.id), QString::fromUtf8(c.text)) << c.language << " " << c.id;
    }
}

// A base name and a suffix join without a blank in Korean only; everywhere else the suffix brings its blank.
TEST(BrushListTexts, SuffixBlankOnlyOutsideKorean)
{
    for (int l = 0; l <= 12; ++l) {
        LanguageScope scope(l);
        for (int id = 40; id <= 44; ++id) {
            const QString suffix = Trans_StrBrushList(id);
            ASSERT_FALSE(suffix.isEmpty()) << l << " " << id;
            EXPECT_EQ(suffix.startsWith(' '), l != 4) << l << " " << id;
        }
    }
    LanguageScope ko(4);
    EXPECT_EQ(Trans_StrBrushList(3) + Trans_StrBrushList(41), QString::fromUtf8("지우개(소프트)"));
}
