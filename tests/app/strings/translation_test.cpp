/*
 * Checks the translation manager and the table lookup that depends on it. Lookups run on a tiny
 * hand-made table, so the fallback rule is tested apart from the real texts. NLookup takes no
 * language and reads the one set on the shared manager, hence a LanguageScope around each group of
 * checks; tests of a manager's own defaults and parameter use a local one.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include "app/strings/string_table.h"
#include "app/strings/translation.h"
#include "tests/app/strings/language_scope.h"

using strings_test::LanguageScope;
using strings_test::MacKeys;

using kv::strings::NLookup;
using kv::strings::TStringTable;

namespace {

// A small table: id 1 has its own text in every language with texts, id 2 only English, id 3 a present
// empty English text, id 5 a Japanese text and no English one.
constexpr char kPool[] = "one\0ja1\0zh1\0zt1\0ko1\0pt1\0es1\0de1\0fr1\0ru1\0two\0\0ja5\0";
constexpr int32_t kIds[] = {1, 2, 3, 5};
// One row per id and one column per language: a byte offset into kPool, or -1 for no text. "two"
// fills bytes 40 to 43, so 44 points at a lone terminator, the present empty text of id 3, and
// "ja5" starts at 45.
constexpr int32_t kOffsets[][kv::strings::kTableLanguages] = {
    {0, 4, 8, 12, 16, 20, 24, 28, 32, 36},
    {40, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {44, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, 45, -1, -1, -1, -1, -1, -1, -1, -1},
};
constexpr TStringTable kTable{kIds, 4, kOffsets, kPool};

} // namespace

TEST(TranslationManager, FreshManagerIsEnglishWithTranslationOn)
{
    CTranslationManager m;
    EXPECT_EQ(int(m.Language()), 0);
    EXPECT_TRUE(m.DoTranslate());
    EXPECT_EQ(m.LocaleStr(), "en");
    EXPECT_TRUE(m.StrParam().isEmpty());
    // Both calls must give the same object, or a language set through one would not show through
    // the other.
    EXPECT_EQ(Trans(), Trans());
}

// The lookup rule over flag × language × kind of id.
TEST(TranslationManager, LookupRule)
{
    const char* own[] = {"one", "ja1", "zh1", "zt1", "ko1", "pt1", "es1", "de1", "fr1", "ru1"};
    for (int l : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, -1}) {
        for (bool on : {true, false}) {
            LanguageScope scope(l, on);
            SCOPED_TRACE(testing::Message() << "language " << l << (on ? " on" : " off"));
            // Only languages 1 to 9 with the flag on read their own column; English, 10 to 13 and
            // -1 all fall to column 0.
            const bool ownColumn = on && l >= 1 && l <= 9;
            EXPECT_EQ(NLookup(kTable, 1), ownColumn ? own[l] : "one");
            EXPECT_EQ(NLookup(kTable, 2), "two");
            // A present empty text and a missing one both read as empty but never null.
            for (int id : {3, 4, 6, -1, 1000}) {
                const QString s = NLookup(kTable, id);
                EXPECT_TRUE(s.isEmpty()) << id;
                EXPECT_FALSE(s.isNull()) << id;
            }
            // With no English text to fall back to, every case but Japanese with the flag on reads
            // as empty.
            EXPECT_EQ(NLookup(kTable, 5), on && l == 1 ? "ja5" : "");
            EXPECT_FALSE(NLookup(kTable, 5).isNull());
        }
    }
}

TEST(TranslationManager, LanguageTestsNeedTheFlag)
{
    for (bool on : {true, false}) {
        LanguageScope scope(9, on);
        EXPECT_EQ(Trans()->TranslateRussian(), on);
        EXPECT_FALSE(Trans()->TranslateJapanese());
    }
    LanguageScope scope(12, true);
    EXPECT_TRUE(Trans()->TranslatePolish());
}

TEST(TranslationManager, LocaleIgnoresTheFlag)
{
    struct Case
    {
        int language;
        const char* code;
        QLocale::Language qt;
    };
    // Numbers outside the known languages give an empty code and the C locale.
    const Case cases[] = {{1, "ja", QLocale::Japanese}, {2, "zh_Hans", QLocale::Chinese},
                          {9, "ru", QLocale::Russian},  {10, "hi", QLocale::Hindi},
                          {12, "pl", QLocale::Polish},  {13, "", QLocale::C},
                          {-1, "", QLocale::C}};
    for (const Case& c : cases) {
        for (bool on : {true, false}) {
            LanguageScope scope(c.language, on);
            EXPECT_EQ(Trans()->LocaleStr(), c.code) << c.language;
            EXPECT_EQ(Trans()->Locale().language(), c.qt) << c.language;
        }
    }
    EXPECT_EQ(CTranslationManager::LanguageToLocale(vesk::NLanguage(2)).script(),
              QLocale::SimplifiedHanScript);
    EXPECT_EQ(CTranslationManager::LanguageToLocale(vesk::NLanguage(3)).script(),
              QLocale::TraditionalHanScript);
}

TEST(TranslationManager, PercentStrings)
{
    const std::pair<int, const char*> hundred[] = {{50, "50 %"}, {-5, "-5 %"}, {150, "150 %"}};
    for (auto [v, s] : hundred)
        EXPECT_EQ(CTranslationManager::PercentString100(v), s);
    // Scaled from 255 and rounded to nearest: 1 is 0.39 and gives 0, 2 is 0.78 and gives 1. Values
    // outside 0 to 255 are clamped, whereas PercentString100 prints -5 and 150 as they come.
    const std::pair<int, const char*> full[] = {{1, "0 %"},     {2, "1 %"},     {127, "50 %"}, {128, "50 %"},
                                                {255, "100 %"}, {300, "100 %"}, {-10, "0 %"}};
    for (auto [v, s] : full)
        EXPECT_EQ(CTranslationManager::PercentString255(v), s) << v;
}

TEST(TranslationManager, StringParameter)
{
    CTranslationManager m;
    m.SetStrParam("a.qvp");
    EXPECT_EQ(m.StrParam(), "a.qvp");
}
