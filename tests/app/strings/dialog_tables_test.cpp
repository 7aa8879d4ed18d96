/*
 * Checks the dialogs' string tables in two ways: the data files are read directly to see which
 * cells have a text, and the lookup functions are called to see what a user would get. The first
 * test compares the files with a hand-kept list of cells that fall back to English, and the later
 * ones set a language with a LanguageScope and then call the lookups. The lookups depend on the
 * language and key-name state in force at the call, so every scope object has to be built before
 * the text is fetched.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "app/strings/document_texts.h"
#include "app/strings/panel_texts.h"
#include "app/strings/settings_texts.h"
#include "app/strings/translation.h"
#include "platform/keystate/keystate.h"
#include "tests/app/strings/data_files.h"
#include "tests/app/strings/language_scope.h"
#include "tests/app/strings/table_functions.h"

using strings_test::LanguageScope;
using strings_test::MacKeys;

using namespace strings_test;

namespace {

// "16,70-73" as a set of ids; "*" stands for every id of the table.
std::set<int> Ids(const char* list, const std::map<int, Row>& rows)
{
    std::set<int> ids;
    if (QString(list) == "*") {
        for (const auto& r : rows)
            ids.insert(r.first);
        return ids;
    }
    // Skipping empty parts makes "" an empty set; without it the empty part would convert to 0 and
    // put id 0 in the set.
    for (const QString& part : QString(list).split(',', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split('-');
        // A part without a dash splits into one element, so first and last are the same and the
        // loop runs once: "16" gives 16, while "70-73" gives 70, 71, 72 and 73.
        for (int i = ends[0].toInt(); i <= ends.back().toInt(); ++i)
            ids.insert(i);
    }
    return ids;
}

// The tables of the dialogs without a table unit of their own.
const QStringList kDialogTables = {
    "scene3d", "border", "brush_bottom", "brush_folder", "child",    "material", "kfl",
    "new",     "png",    "raster",       "print",        "resize",   "reso",     "rotate",
    "palette", "text",   "transform",    "navi",         "shortcut", "env",      "wip"};

} // namespace

// The cells that show English are exactly the listed ids, language by language (ja, zh_Hans, zh_Hant, ko,
// pt, es, de, fr, ru): names and words the language writes as English does.
TEST(DialogTables, EnglishShowsWhereTheLanguageHasNoText)
{
    // Each row has nine lists, for languages 1 to 9 in order. In "new" the eighth list,
    // "10,18,23,60", is therefore language 8, French. A translation added to or dropped from the
    // data needs the matching id changed here.
    const std::map<QString, std::vector<const char*>> english = {
        {"scene3d", {"", "", "", "", "", "", "41", "", ""}},
        {"border", {"", "", "", "", "", "", "", "", ""}},
        {"brush_bottom", {"", "", "", "", "", "", "", "", ""}},
        {"brush_folder", {"", "", "", "", "", "", "1", "", ""}},
        {"child", {"", "", "", "", "", "", "", "", ""}},
        {"material", {"", "", "", "", "", "", "", "1305", ""}},
        {"kfl", {"59", "59", "59", "59", "59", "59", "59", "59", "59"}},
        {"new", {"", "", "", "", "18", "18", "10,11,20,23,60", "10,18,23,60", ""}},
        {"png", {"", "", "", "", "", "", "", "21", ""}},
        {"raster", {"", "", "", "", "", "2", "", "10", ""}},
        {"print", {"", "", "", "", "", "", "", "", ""}},
        {"resize", {"", "", "", "", "", "", "", "", ""}},
        {"reso", {"", "", "", "", "", "", "", "", ""}},
        {"rotate", {"", "", "", "", "", "", "", "1", ""}},
        {"palette", {"", "", "", "", "", "", "102", "", ""}},
        {"text", {"", "", "", "", "13", "13", "", "13", ""}},
        {"transform", {"1", "", "", "1", "1", "1", "1", "1,4", "1"}},
        {"navi", {"", "", "", "", "", "", "", "", ""}},
        {"shortcut", {"", "", "", "", "", "", "", "7", ""}},
        {"wip", {"", "", "", "", "", "", "204", "204", ""}},
        // The names of the Windows pen interfaces stay as their makers write them.
        {"env", {"75,80", "75,80", "75,80", "75,80", "73,75", "73,75,80", "75", "75", "75"}},
    };
    // Only the counts are compared here; a name without a data file shows up below, where its rows
    // come back empty.
    ASSERT_EQ(english.size(), size_t(kDialogTables.size()));
    for (const auto& [name, lists] : english) {
        const std::map<int, Row> rows = ReadTable(name);
        ASSERT_FALSE(rows.empty()) << name.toStdString();
        // Column 0 is English itself and has no list, hence the start at 1 and the index l - 1.
        for (int l = 1; l < kColumns; ++l) {
            std::set<int> absent;
            // A cell counts as absent only when neither the given nor the own file fills it. A
            // present but empty text is not absent.
            for (const auto& [id, row] : rows)
                if (!row.Cell(l)) absent.insert(id);
            // Comparing whole sets catches both directions: a translation that went missing and
            // one that exists although the list says English.
            EXPECT_EQ(absent, Ids(lists[size_t(l - 1)], rows)) << name.toStdString() << " language " << l;
        }
    }
}

// Hindi, Bengali and Polish have no texts of their own, and translation off shows English in every language.
TEST(DialogTables, UntranslatedLanguagesShowEnglish)
{
    for (const QString& name : kDialogTables) {
        const TTable& table = Tables().at(name);
        const std::map<int, Row> rows = ReadTable(name);
        // Languages 10 to 12 run with translation on and have no column in the data; 1, 6 and 9
        // have columns, so they show that switching translation off wins over an existing text.
        for (const auto& [l, on] : std::vector<std::pair<int, bool>>{
                 {10, true}, {11, true}, {12, true}, {1, false}, {6, false}, {9, false}}) {
            LanguageScope scope(l, on);
            for (const auto& [id, row] : rows)
                EXPECT_EQ(table(id), *row.given[0])
                    << name.toStdString() << " id " << id << " language " << l;
        }
    }
}

TEST(DialogTables, TransformKeyNameAndNullForMissingIds)
{
    // The %1 stands for the key name, which the checks fill with "command" or "Ctrl" depending on
    // the keyboard setting.
    const QString english =
        "Transform Image (Apply Free Transform by moving a vertex while holding down the %1 key.)";
    {
        MacKeys mac(true);
        LanguageScope en(0);
        EXPECT_EQ(Trans_StrTransform(0), english.arg("command"));
    }
    {
        MacKeys mac(true);
        LanguageScope ja(1);
        EXPECT_EQ(Trans_StrTransform(0),
                  QString::fromUtf8("画像の変形 (commandキーを押しながら頂点操作で自由変形)"));
    }
    {
        MacKeys mac(false);
        LanguageScope en(0);
        EXPECT_EQ(Trans_StrTransform(0), english.arg("Ctrl"));
        // The Japanese scope opens while the English one is still alive, and the lookup follows
        // the inner one.
        LanguageScope ja(1);
        EXPECT_EQ(Trans_StrTransform(0),
                  QString::fromUtf8("画像の変形 (Ctrlキーを押しながら頂点操作で自由変形)"));
    }
    {
        // Texts without the key name are left alone; Korean keeps its doubled parenthesis.
        MacKeys mac(true);
        LanguageScope de(7);
        EXPECT_EQ(Trans_StrTransform(0), "Bild transformieren");
        EXPECT_EQ(Trans_StrTransform(2), QString::fromUtf8("Abbrechen"));
        LanguageScope ko(4);
        EXPECT_TRUE(Trans_StrTransform(0).endsWith("))"));
        EXPECT_FALSE(Trans_StrTransform(0).contains("Ctrl"));
    }
    // A null QString also counts as empty, so isNull is what tells the two kinds of answer apart:
    // the transform table answers a missing id with null, the other tables with an empty, non-null
    // text.
    for (int l : {0, 1, 8}) {
        LanguageScope scope(l);
        for (int id : {-1, 8, 9, 22, 103, 135})
            EXPECT_TRUE(Trans_StrTransform(id).isNull()) << id;
        for (int id : {-1, 15, 21, 38}) {
            EXPECT_FALSE(Trans_StrText(id).isNull()) << id;
            EXPECT_TRUE(Trans_StrText(id).isEmpty()) << id;
        }
        // The transform table is left out because it answers null for unknown ids, the opposite of
        // what this loop expects.
        for (const QString& name : kDialogTables)
            if (name != "transform") {
                const TTable& table = Tables().at(name);
                EXPECT_FALSE(table(-1).isNull()) << name.toStdString();
                EXPECT_FALSE(table(100000).isNull()) << name.toStdString();
            }
    }
}

TEST(DialogTables, EdgeRows)
{
    for (int l = 0; l <= 12; ++l) {
        LanguageScope scope(l);
        EXPECT_EQ(Trans_StrChild(20).count("%1"), 1) << l;
        EXPECT_TRUE(Trans_StrChild(1).isEmpty()) << l;
        // ASSERT ends the test at the first id with a text, so one fault doesn't report up to 200
        // times.
        for (int id = 0; id < 200; ++id)
            ASSERT_TRUE(Trans_StrWip(id).isEmpty()) << id;
        // The colour balance dialog reads from a base of 200.
        EXPECT_FALSE(Trans_StrWip(200).isEmpty()) << l;
        EXPECT_TRUE(Trans_StrPalette(4).isEmpty() && Trans_StrPalette(99).isEmpty()) << l;
        EXPECT_TRUE(Trans_StrText(15).isEmpty() && Trans_StrNew(17).isEmpty()) << l;
        EXPECT_TRUE(Trans_StrKFL(14).isEmpty() && Trans_StrKFL(18).isEmpty()) << l;
        EXPECT_EQ(Trans_StrText(20), Trans_StrText(37)) << l;
    }
    // The texts are held as functions, not strings, because a string would be fetched in whatever
    // language is set while this list is built. Some expected values look English for different
    // reasons: "Panels" in German is the fallback for id 20, while "Magenta" in German is a text
    // of its own, as id 205 isn't among the fallbacks listed above.
    const std::vector<std::tuple<int, std::function<QString()>, QString>> checks = {
        {6, [] { return Trans_StrShortcut(2); }, QString::fromUtf8("La clave ya existe\u3000")},
        {2, [] { return Trans_StrKFL(19); }, QString::fromUtf8("运行")},
        {12, [] { return Trans_StrKFL(19); }, "Run"},
        {1, [] { return Trans_StrKFL(19); }, QString::fromUtf8("実行")},
        {1, [] { return Trans_StrKFL(59); }, "Ver:"},
        {1, [] { return Trans_StrKFL(60); }, QString::fromUtf8("追加日:")},
        {0, [] { return Trans_StrNew(20); }, "Panels"},
        {1, [] { return Trans_StrNew(20); }, QString::fromUtf8("コマ")},
        {7, [] { return Trans_StrNew(20); }, "Panels"},
        {8, [] { return Trans_StrNew(20); }, "Cases"},
        {0, [] { return Trans_StrNew(63); }, "Frame"},
        {7, [] { return Trans_StrNew(63); }, "Bild"},
        {9, [] { return Trans_StrNew(63); }, QString::fromUtf8("Кадр")},
        {11, [] { return Trans_StrNew(63); }, "Frame"},
        {7, [] { return Trans_StrWip(205); }, "Magenta"},
        {8, [] { return Trans_StrWip(205); }, "Magenta"},
        {7, [] { return Trans_StrRotate(1); }, "Achse"},
        {9, [] { return Trans_StrRotate(2); }, QString::fromUtf8("°")},
        {8, [] { return Trans_StrMaterial(1305); }, "Position"},
        {5, [] { return Trans_StrPng(14); }, "PNG em tons de cinza"},
        {7, [] { return Trans_StrBrushFolder(1); }, "Name"},
        {2, [] { return Trans_Str3D(6); }, QString::fromUtf8("视角")},
    };
    for (const auto& [l, text, expected] : checks) {
        // The scope must come before text() is called, since the call reads the language.
        LanguageScope scope(l);
        EXPECT_EQ(text(), expected) << l << " " << expected.toStdString();
    }
}

TEST(DialogTables, EnvironmentSettingsEdgeRows)
{
    for (int l = 0; l <= 12; ++l) {
        LanguageScope scope(l);
        EXPECT_TRUE(Trans_StrEnv(55).isEmpty() && !Trans_StrEnv(55).isNull()) << l;
        EXPECT_FALSE(Trans_StrEnv(54).isEmpty() || Trans_StrEnv(56).isEmpty()) << l;
        // Both sides are truth values, so this checks two things: languages 0 and 10 to 12 show
        // the English text, and 1 to 9 must show something else.
        EXPECT_EQ(Trans_StrEnv(271) == "[Deprecated] Set QVP format as the default save format",
                  l == 0 || l > 9)
            << l;
        EXPECT_TRUE(Trans_StrEnv(7).contains("%")) << l;
    }
    {
        LanguageScope ru(9);
        EXPECT_EQ(Trans_StrEnv(1000), "Пользовательский интерфейс");
        EXPECT_EQ(Trans_StrEnv(1002), "Прочее");
        EXPECT_NE(Trans_StrEnv(0), "Wheel Direction");
    }
    {
        // Key names are the page's own words on every keyboard: no Mac rewrite.
        MacKeys mac(true);
        LanguageScope ja(1);
        // Id 75 is on the Japanese fallback list, so the English text is right here, whereas 74
        // isn't and must be translated.
        EXPECT_EQ(Trans_StrEnv(75), "Wintab / Windows Ink");
        EXPECT_FALSE(Trans_StrEnv(74).startsWith("Using"));
        // With Mac keys on, id 291 must still say Ctrl; the replacement seen in the transform text
        // would turn it into command and fail this check.
        for (const auto& [id, key] : std::vector<std::pair<int, QString>>{
                 {291, "Ctrl"}, {292, "Alt"}, {293, "command"}, {294, "option"}})
            EXPECT_TRUE(Trans_StrEnv(id).contains("\u300c" + key + "\u300d")) << id;
    }
}
