#include <gtest/gtest.h>

#include <QStringList>

#include <climits>
#include <set>
#include <vector>

#include "app/strings/engine_texts.h"
#include "app/strings/kv_texts.h"
#include "app/strings/web_host.h"
#include "tests/app/strings/data_files.h"
#include "tests/app/strings/language_scope.h"

using namespace strings_test;

namespace {

// "16,70-73" as a set of ids.
std::set<int> Ids(const std::string& list)
{
    std::set<int> ids;
    for (const QString& part : QString::fromStdString(list).split(',', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split('-');
        for (int i = ends[0].toInt(); i <= ends.back().toInt(); ++i)
            ids.insert(i);
    }
    return ids;
}

const std::map<int, Row>& Kv()
{
    static const std::map<int, Row> rows = ReadTable("kv");
    return rows;
}

} // namespace

// The table as a whole: 308 ids with English, one whose English is the empty text but which has
// translations, one with a Russian text only, five present and empty everywhere, all inside the blocks.
TEST(KvTexts, RowsAndBlocks)
{
    const std::map<int, Row>& rows = Kv();
    ASSERT_EQ(rows.size(), 315u);
    EXPECT_EQ(rows.begin()->first, 0);
    EXPECT_EQ(rows.rbegin()->first, 4902);
    const std::set<int> presentEmpty = {2007, 2008, 2009, 2021, 3139};
    int withEnglish = 0;
    for (const auto& [id, row] : rows) {
        if (row.given[0] && !row.given[0]->isEmpty()) ++withEnglish;
        if (presentEmpty.count(id)) {
            for (int l = 0; l < kColumns; ++l)
                EXPECT_EQ(row.Cell(l), QString()) << id << " " << l;
        }
    }
    EXPECT_EQ(withEnglish, 308);
    const Row& gif = rows.at(3300);
    EXPECT_EQ(gif.given[0], QString());
    for (int l = 1; l < kColumns; ++l)
        EXPECT_TRUE(gif.given[l] && !gif.given[l]->isEmpty()) << l;
    const Row& cached = rows.at(2601);
    for (int l = 0; l < kColumns - 1; ++l)
        EXPECT_FALSE(cached.Cell(l)) << l;
    EXPECT_EQ(cached.given[9], QString::fromUtf8("Кэширован"));

    const std::set<int> blocks =
        Ids("0-2,10-43,100-105,800-816,900-901,1700-1701,1800-1804,2000-2028,2100-2114,2200-2207,2300-2301,"
            "2400-2401,2500-2501,2600-2604,2680-2682,2700-2722,2800-2811,2900-2902,3000-3065,3100-3151,"
            "3200-3201,3300-3310,3400-3403,3500-3502,3600-3604,3700-3701,3800-3813,3900-3990,4100-4101,"
            "4200-4220,4300-4301,4400-4403,4500-4502,4600,4700-4701,4800-4802,4900-4902");
    for (const auto& [id, row] : rows)
        EXPECT_TRUE(blocks.count(id)) << id << " lies outside every block";
}

// Rows the tables quote for their form, and ids without a row, through the lookup.
TEST(KvTexts, TellingRowsAndMissingIds)
{
    struct Case
    {
        int language;
        int id;
        const char* text;
    };
    const Case cases[] = {
        {0, 2100, "Brush"},
        {1, 2100, "ブラシ(&B)"},
        {4, 2100, "브러시 (&B)"},
        {6, 2100, "Pincel"},
        {10, 2100, "Brush"},
        {0, 3038, "Position: "},
        {4, 3038, "제어점 위치:"},
        {7, 3038, "Position: "},
        {0, 3137, "Dawing Sky"},
        {0, 811, "Relative Colormetric"},
        {0, 812, "Absolute Colormetric"},
        {0, 2003, "Save as\u3000(Executable script only)"},
        {0, 3042, "Smooth Step (50%)"},
        {1, 3043, "スムーズステップ (100%)"},
        {0, 3300, ""},
        {11, 3300, ""},
        {1, 3300, "アニメーションGIF変換"},
        {8, 3300, "Conversion en GIF animé"},
        {9, 2601, "Кэширован"},
        {0, 2601, ""},
        {1, 2601, ""},
        {5, 4400, "Configurações de Time-lapse  "},
        {4, 4400, "타임랩스 설정 "},
        {5, 4220, "Definir Nome "},
        {8, 3935, "PSD (Sans Calques) "},
        {7, 2, "Möchten Sie wirklich alle Pinsel löschen? "},
        {9, 2, "Вы уверены, что хотите удалить все кисти?"},
        {0, 4301, "Fail to delete KFL file: "},
        {6, 4301, "No se pudo eliminar el archivo:"},
        {9, 2107, "Получить кисть в магазине кистей "},
        {9, 2023, "Скрипт кисти (*.bs)"},
        {0, 10, "VormelGet Settings"},
        {0, 20, "Posting image to VormelGET..."},
        {0, 15, "33 days"},
        {9, 3900, "Настройки проекта"},
        {7, 4600, "Namen der Palettengruppen bearbeiten"},
        {10, 4600, "Editing Palette Group Names"},
    };
    for (const Case& c : cases) {
        LanguageScope scope(c.language);
        EXPECT_EQ(Trans_StrKV(c.id), QString::fromUtf8(c.text)) << c.language << " " << c.id;
    }
    // The publication durations are whole texts with their numbers written in, in every language.
    for (int l = 0; l <= 12; ++l) {
        LanguageScope scope(l);
        for (int id : {12, 13, 14})
            EXPECT_TRUE(Trans_StrKV(id).contains('3') && !Trans_StrKV(id).contains("33")) << l << " " << id;
        EXPECT_TRUE(Trans_StrKV(15).contains("33")) << l;
    }
    for (int l : {0, 1, 9, 12}) {
        LanguageScope scope(l);
        for (int id : {-1, 3, 2007, 2021, 3139, 3303, 3814, 3903, 4702, 4903, INT_MIN, INT_MAX}) {
            EXPECT_TRUE(Trans_StrKV(id).isEmpty()) << l << " " << id;
            EXPECT_FALSE(Trans_StrKV(id).isNull()) << l << " " << id;
        }
    }
}

// The posting failure names the same host the web client uses, in every language.
TEST(KvTexts, PostingFailureNamesTheWebHost)
{
    const QString host = QString("[%1]").arg(kv::strings::kProductWebHost);
    ASSERT_GT(host.size(), 2);
    for (int l = 0; l <= 12; ++l) {
        LanguageScope scope(l);
        EXPECT_EQ(Trans_StrKV(38).count(host), 1) << l;
        EXPECT_FALSE(Trans_StrKV(38).contains("{")) << l;
    }
}

TEST(KvTexts, GradientNamesAsWideStrings)
{
    {
        LanguageScope en(0);
        EXPECT_EQ(GName(64), L"Stripe");
        EXPECT_EQ(GName(60), L"Fore Color -> BG Color");
    }
    {
        LanguageScope ja(1);
        EXPECT_EQ(GName(100), L"紫陽花");
        LanguageScope fr(8);
        EXPECT_EQ(GName(100), L"Hortensia");
        EXPECT_EQ(GName(101), L"Antique");
    }
    for (int l = 0; l <= 12; ++l) {
        LanguageScope scope(l);
        for (int n = -1; n <= 200; ++n) {
            const QString text = Trans_StrKV(3000 + n);
            const std::wstring name = GName(n);
            ASSERT_EQ(name, kv::strings::NToWide(text)) << l << " " << n;
            ASSERT_EQ(name.size(), size_t(text.toUcs4().size())) << l << " " << n;
        }
        EXPECT_TRUE(GName(139).empty());
        EXPECT_TRUE(GName(INT_MAX).empty());
        EXPECT_TRUE(GName(INT_MIN).empty());
    }
}

// Which ids show English in which language, as the blocks list them; per language the own texts of the
// blocks add up to the whole table's count, and the data has a non-empty text exactly where one is due.
TEST(KvTexts, LanguagesCoverWhatTheBlocksTranslate)
{
    struct TLanguage
    {
        int language;
        int own; // ids of the 308 with English that have a text of their own
        std::string english;
    };
    // The gradient names and the words these languages write as English does.
    const TLanguage languages[] = {
        {1, 308, ""},
        {2, 308, ""},
        {3, 308, ""},
        {4, 308, ""},
        {5, 297, "809,3010-3011,3041,3102-3103,3107-3109,3602-3603"},
        {6, 295, "2200,3011,3102-3103,3105-3109,3147-3148,3602-3603"},
        {7, 289, "2501,3005,3010-3011,3031,3038,3041,3102,3106-3108,3113,3119,3128,3145,3148,3151,3603-3604"},
        {8, 288, "12,810,1804,3011,3031,3038,3101,3103,3105,3108-3109,3112-3113,3142,3144,3601-3604,3920"},
        {9, 308, ""},
    };
    std::set<int> english;
    for (const auto& [id, row] : Kv())
        if (row.given[0] && !row.given[0]->isEmpty()) english.insert(id);
    ASSERT_EQ(english.size(), 308u);
    for (const TLanguage& t : languages) {
        const std::set<int> showsEnglish = Ids(t.english);
        for (int id : showsEnglish)
            EXPECT_TRUE(english.count(id)) << t.language << " " << id << " has no English text";
        EXPECT_EQ(int(english.size() - showsEnglish.size()), t.own) << t.language;
        for (int id : english) {
            const std::optional<QString> text = Kv().at(id).Cell(t.language);
            const bool own = !showsEnglish.count(id);
            EXPECT_EQ(text.has_value(), own) << t.language << " " << id;
            if (text) {
                EXPECT_FALSE(text->isEmpty()) << t.language << " " << id;
            }
        }
    }
    // Hindi, Bengali and Polish show English for every id, as does every language with translation off.
    for (const auto& [l, on] :
         std::vector<std::pair<int, bool>>{{10, true}, {11, true}, {12, true}, {1, false}}) {
        LanguageScope scope(l, on);
        for (const auto& [id, row] : Kv())
            EXPECT_EQ(Trans_StrKV(id), row.given[0].value_or("")) << l << " " << id;
    }
}

// Texts are chosen by id: ids that read alike in English differ where the languages say they do, and are
// alike elsewhere.
TEST(KvTexts, IdsThatReadAlikeInEnglish)
{
    struct TPair
    {
        int a, b;
        std::set<int> differ;
    };
    const TPair pairs[] = {
        {37, 101, {1, 2, 3, 4, 5, 9}},
        {801, 2206, {1, 2, 3, 7}},
        {102, 3910, {2, 3, 5, 6, 8}},
        {3902, 3940, {2, 3, 4, 5, 6, 7, 8}},
    };
    for (const TPair& p : pairs) {
        for (int l = 0; l <= 12; ++l) {
            LanguageScope scope(l);
            EXPECT_EQ(Trans_StrKV(p.a) != Trans_StrKV(p.b), p.differ.count(l) > 0)
                << p.a << " " << p.b << " " << l;
        }
    }
    LanguageScope ru(9);
    EXPECT_EQ(Trans_StrKV(3910), Trans_StrKV(102));
    EXPECT_NE(Trans_StrKV(102), "File Format");
}
