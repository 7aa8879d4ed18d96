#include <gtest/gtest.h>

#include "app/strings/filter_texts.h"
#include "app/strings/translation.h"
#include "tests/app/strings/language_scope.h"

using strings_test::LanguageScope;
using strings_test::MacKeys;

// The ends of the pattern names and of the align dialog's block, and the gaps between the dialogs' blocks.
TEST(FilterTexts, BlockEndsAndGaps)
{
    LanguageScope scope(0);
    EXPECT_EQ(Trans_StrFilter(1018), "Horizontal Stripes");
    EXPECT_EQ(Trans_StrFilter(1931), "Based on a selection");
    EXPECT_EQ(Trans_StrFilter(3), "Extracting Lines");
    for (int id : {4, 99, 105, 1019, 1049, 1059, 1099, 1932, -1})
        EXPECT_TRUE(Trans_StrFilter(id).isEmpty()) << id;
}

// One English text under several ids keeps a translation per id; languages fall back per id.
TEST(FilterTexts, TranslationsPerIdAndFallback)
{
    struct Case
    {
        int language;
        int id;
        const char* text;
    };
    const Case cases[] = {
        {1, 102, "明度"},          {1, 803, "明るさ"},
        {1, 1701, "明るさ"},       {1, 104, "色空間"},
        {6, 901, "Tamaño"},        {6, 1052, "Talla"},
        {6, 1603, "Color"},        {7, 500, "Unscharfe Maske"},
        {7, 501, "Radius"},        {7, 1058, "Grad"},
        {8, 1109, "Portrait"},     {9, 104, "Цветовое пространство"},
        {10, 500, "Unsharp Mask"}, {12, 1931, "Based on a selection"},
    };
    for (const Case& c : cases) {
        LanguageScope scope(c.language);
        EXPECT_EQ(Trans_StrFilter(c.id), QString::fromUtf8(c.text)) << c.language << " " << c.id;
    }
    // "Line Width" and "Update Randomness" stand under three dialogs each, worded apart in Spanish and
    // German.
    const int triples[][3] = {{1103, 1203, 1303}, {1111, 1207, 1309}};
    for (int l : {6, 7}) {
        LanguageScope scope(l);
        for (const auto& t : triples) {
            EXPECT_NE(Trans_StrFilter(t[0]), Trans_StrFilter(t[1])) << l << " " << t[0];
            EXPECT_NE(Trans_StrFilter(t[0]), Trans_StrFilter(t[2])) << l << " " << t[0];
            EXPECT_NE(Trans_StrFilter(t[1]), Trans_StrFilter(t[2])) << l << " " << t[1];
        }
    }
}

// The shared preview label is id 503 in every language, English where a language has no table.
TEST(FilterTexts, PreviewIsIdFiveHundredThree)
{
    for (int l = 0; l <= 12; ++l) {
        LanguageScope scope(l);
        EXPECT_FALSE(Trans_StrFilter_Preview().isEmpty()) << l;
        EXPECT_EQ(Trans_StrFilter_Preview(), Trans_StrFilter(503)) << l;
        if (l >= 10) {
            EXPECT_EQ(Trans_StrFilter_Preview(), "Preview") << l;
        }
    }
    LanguageScope de(7);
    EXPECT_EQ(Trans_StrFilter_Preview(), "Vorschau");
}
