#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/strings/brush_edit_texts.h"
#include "app/strings/string_table.h"
#include "app/strings/translation.h"
#include "engine/brush/brush_info.h"
#include "tests/app/strings/data_files.h"
#include "tests/app/strings/language_scope.h"

using strings_test::LanguageScope;

namespace {

bool InBlocks(int id)
{
    return (id >= 0 && id <= 111) || (id >= 1000 && id <= 1601) || (id >= 2000 && id <= 2002) ||
           (id >= 3000 && id <= 3020);
}

} // namespace

// The four blocks hold every text; ids beside them, the holes inside them and the two ids present with an
// empty text give nothing in any language, while their neighbours have texts.
TEST(BrushEditTexts, BlocksGapsAndPresentEmptyIds)
{
    int withText = 0;
    for (const auto& [id, row] : strings_test::ReadTable("brush_edit")) {
        EXPECT_TRUE(InBlocks(id)) << id;
        withText += !row.given[0]->isEmpty();
    }
    EXPECT_EQ(withText, 294);
    for (int l = 0; l <= 12; ++l) {
        LanguageScope scope(l);
        for (int id : {-1, 59, 85, 99, 112, 999, 1004, 1463, 1466, 1602, 1999, 2003, 2999, 3003, 3021})
            EXPECT_TRUE(Trans_StrBrushEdit(id).isEmpty()) << l << " " << id;
        for (int id : {0, 58, 60, 111, 1000, 1462, 1464, 1465, 1467, 1601, 2000, 2002, 3000, 3020})
            EXPECT_FALSE(Trans_StrBrushEdit(id).isEmpty()) << l << " " << id;
    }
    LanguageScope en(0);
    EXPECT_EQ(Trans_StrBrushEdit(3000), "SVG Path Editing");
    EXPECT_EQ(Trans_StrBrushEdit(3020), "SVG path not parsed correctly");
    EXPECT_EQ(Trans_StrBrushEdit(111), "New Brush Engine");
}

// The title suffix brings its own blank only in English and Japanese; a few translations end with a blank
// their English lacks; the notes on mixing keep their double quotes in every language.
TEST(BrushEditTexts, EdgeBlanksAndQuotes)
{
    const std::set<std::pair<int, int>> trailing = {{8, 1021}, {5, 1220}, {4, 1323}, {6, 1323},
                                                    {7, 1323}, {8, 1323}, {7, 1454}};
    for (int l = 0; l <= 12; ++l) {
        LanguageScope scope(l);
        const bool leading = l <= 1 || l >= 10;
        EXPECT_EQ(Trans_StrBrushEdit(110).startsWith(' '), leading) << l;
        EXPECT_EQ(Trans_StrBrushEdit(110).startsWith('('), !leading) << l;
        for (int id : {1021, 1220, 1323, 1454})
            EXPECT_EQ(Trans_StrBrushEdit(id).endsWith(' '), trailing.count({l, id}) > 0) << l << " " << id;
        EXPECT_EQ(Trans_StrBrushEdit(1225).count('"'), 2) << l;
        EXPECT_EQ(Trans_StrBrushEdit(1226).count('"'), 4) << l;
    }
    LanguageScope en(0);
    EXPECT_EQ(Trans_StrBrushEdit(9) + Trans_StrBrushEdit(110), "Edit Brush (Old Settings)");
    EXPECT_EQ(Trans_StrBrushEdit(1225), "It is a \"Drawing Destination\" where colors cannot be mixed.");
}

// Ids whose language shows English: a few words the Latin-script languages write as English does; the
// languages without texts show English everywhere.
TEST(BrushEditTexts, EnglishWhereTheLanguageHasNoText)
{
    struct Case
    {
        int language;
        int id;
        const char* text;
    };
    const Case cases[] = {
        {7, 0, "Name"},
        {7, 1467, "Operation"},
        {8, 60, "Texture"},
        {8, 1465, "Image"},
        {5, 1101, "Normal"},
        {6, 1042, "(Triple)"},
        {10, 9, "Edit Brush"},
        {11, 1600, "Do you want to expand the second and subsequent layers as brush tips?"},
        {12, 1411, "deg"},
    };
    for (const Case& c : cases) {
        LanguageScope scope(c.language);
        EXPECT_EQ(Trans_StrBrushEdit(c.id), QString::fromUtf8(c.text)) << c.language << " " << c.id;
    }
}

namespace {

// Whether a text holds a letter of the language's own script (Latin-script languages are not checked).
bool InOwnScript(int language, const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool han = u >= 0x4E00 && u <= 0x9FFF;
        if (language == 1 && (han || (u >= 0x3040 && u <= 0x30FF))) return true;
        if ((language == 2 || language == 3) && han) return true;
        if (language == 4 && u >= 0xAC00 && u <= 0xD7A3) return true;
        if (language == 9 && u >= 0x0400 && u <= 0x04FF) return true;
    }
    return language >= 5 && language <= 8;
}

} // namespace

// Per language, the ids that show English are exactly the listed ones: every other id has a non-empty text
// of its own, in the language's script, that differs from the English one.
TEST(BrushEditTexts, LanguagesShowEnglishExactlyWhereListed)
{
    const std::map<int, std::set<int>> english = {
        {1, {}},
        {2, {}},
        {3, {}},
        {4, {}},
        {5, {17, 81, 104, 1101}},
        {6, {104, 1042, 1101}},
        {7, {0, 17, 49, 81, 104, 1101, 1467}},
        {8, {1, 11, 17, 49, 60, 1042, 1054, 1101, 1131, 1410, 1465}},
        {9, {}},
    };
    const std::map<int, strings_test::Row> rows = strings_test::ReadTable("brush_edit");
    for (const auto& [l, ids] : english) {
        LanguageScope scope(l);
        for (const auto& [id, row] : rows) {
            const QString en = *row.given[0];
            if (en.isEmpty()) continue;
            const bool showsEnglish = ids.count(id) > 0;
            const QString text = Trans_StrBrushEdit(id);
            EXPECT_EQ(!row.Cell(l).has_value(), showsEnglish) << l << " " << id;
            EXPECT_EQ(text == en, showsEnglish) << l << " " << id << " " << text.toStdString();
            if (!showsEnglish) {
                EXPECT_TRUE(InOwnScript(l, text)) << l << " " << id << " " << text.toStdString();
            }
        }
    }
}

// Every option caption a built-in brush kind sets is in the option table, so that it shows in the current
// language: in Japanese as stored, in each other language a text of its own, never the Japanese caption.
TEST(BrushOptionNames, EveryKindsCaptionsShowInEachLanguage)
{
    std::set<std::wstring> captions;
    for (int kind = 0; kind < vesk::kBrushTypeCount; ++kind) {
        vesk::CBrushInfo brush;
        brush.SetType(kind);
        for (int k = 0; k < brush.property.count; ++k)
            if (!brush.property.slots[k].name.empty()) captions.insert(brush.property.slots[k].name);
    }
    ASSERT_GT(captions.size(), 20u);
    std::map<std::wstring, QString> english;
    for (int language = 0; language < kv::strings::kTableLanguages; ++language) {
        const LanguageScope scope(language);
        for (const std::wstring& caption : captions) {
            const QString shown = Trans_BrushOptionName(caption);
            const QString stored = QString::fromStdWString(caption);
            EXPECT_FALSE(shown.isEmpty()) << language << " " << stored.toStdString();
            if (language == 0) english[caption] = shown;
            if (language == 1)
                EXPECT_EQ(shown, stored);
            else if (language == 0)
                EXPECT_NE(shown, stored) << "not in the option table: " << stored.toStdString();
            else
                EXPECT_NE(shown, english[caption]) << language << " has no text for " << stored.toStdString();
        }
    }
    // A caption of a brush script's own stays as the script wrote it.
    const LanguageScope german(7);
    EXPECT_EQ(Trans_BrushOptionName(L"Wobble"), QStringLiteral("Wobble"));
    EXPECT_EQ(Trans_BrushOptionName(L"貫通消し"), QStringLiteral("Durchgehend löschen"));
}
