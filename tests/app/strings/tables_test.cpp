/*
 * Compares the rows of the string data files with what the lookup functions return, and holds the
 * rows themselves to rules on ids, form and which cells may show English. The walking tests take
 * rows from ReadTable; the first also goes through Tables(), while those on form and coverage
 * judge the rows alone. The later tests pin chosen texts of the engine and blend-mode lookups.
 * Language, key names and string parameter are process-wide, so a test that changes one has to put
 * it back for the next.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <set>
#include <tuple>

#include "app/strings/brush_edit_texts.h"
#include "app/strings/brush_list_texts.h"
#include "app/strings/document_texts.h"
#include "app/strings/engine_texts.h"
#include "app/strings/filter_texts.h"
#include "app/strings/kv_texts.h"
#include "app/strings/layer_texts.h"
#include "app/strings/main_texts.h"
#include "app/strings/menu_texts.h"
#include "app/strings/panel_texts.h"
#include "app/strings/settings_texts.h"
#include "app/strings/translation.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "platform/keystate/keystate.h"
#include "tests/app/strings/data_files.h"
#include "tests/app/strings/language_scope.h"
#include "tests/app/strings/table_functions.h"

using namespace strings_test;

// Every data file has its table function, and every cell comes back through it in its language, English
// where the language has none; ids between and around the rows have no text.
TEST(StringTables, EveryCellThroughTheLookup)
{
    const QStringList names = TableNames();
    // Equal sizes, together with the search for each name below, also catch a function whose data
    // file is gone; the search alone would only catch a file without a function.
    ASSERT_EQ(size_t(names.size()), Tables().size());
    // A table that fills "%1" from the string parameter gives its cell back unchanged when the parameter
    // is "%1" itself.
    const QString param = Trans()->StrParam();
    // LanguageScope from language_scope.h keeps only the language and the translate flag, so the
    // parameter is saved and put back by hand.
    Trans()->SetStrParam("%1");
    for (const QString& name : names) {
        ASSERT_TRUE(Tables().count(name)) << name.toStdString();
        const TTable& table = Tables().at(name);
        const std::map<int, Row> rows = ReadTable(name);
        // An empty map has no last row, and rbegin() below is dereferenced to find the largest id.
        ASSERT_FALSE(rows.empty()) << name.toStdString();
        // Runs past the columns of the data files on purpose: a language without a column has no
        // cell to ask for, hence the test against kColumns, and must read as English.
        for (int l = 0; l <= 12; ++l) {
            LanguageScope scope(l);
            for (const auto& [id, row] : rows) {
                const std::optional<QString> own = l < kColumns ? row.Cell(l) : std::nullopt;
                const QString expected = own ? *own : row.given[0].value_or("");
                EXPECT_EQ(table(id), expected) << name.toStdString() << " id " << id << " language " << l;
            }
            // The map is ordered by id, so its last key is the largest. For "wip", whose ids run
            // from 200 to 207, the probes are -1 and 208.
            for (int id : {-1, rows.rbegin()->first + 1})
                EXPECT_TRUE(table(id).isEmpty()) << name.toStdString() << " id " << id;
        }
    }
    Trans()->SetStrParam(param);
}

TEST(StringTables, IdCountsAndRanges)
{
    // Each entry holds the table's name, its number of rows, its smallest id and its largest.
    // Adding or removing a row means changing the entry too. A count below the width of the range
    // means gaps: "engine" has 38 rows over the 39 ids from 0 to 38, so one id there has no row.
    const std::tuple<const char*, size_t, int, int> pinned[] = {
        {"engine", 38, 0, 38},        {"layer", 123, 0, 433},      {"menu_file", 36, 0, 35},
        {"menu_edit", 18, 0, 17},     {"menu_layer", 94, 0, 202},  {"menu_select", 17, 0, 16},
        {"menu_snap", 17, 0, 17},     {"menu_tool", 21, 0, 20},    {"menu_view", 34, 0, 43},
        {"menu_window", 22, 0, 22},   {"menu_help", 20, 0, 201},   {"menu_project", 11, 0, 14},
        {"menu_anime", 18, 0, 39},    {"menu_color", 19, 0, 18},   {"scene3d", 29, 0, 42},
        {"border", 4, 0, 3},          {"brush_bottom", 18, 0, 40}, {"brush_folder", 2, 0, 1},
        {"child", 43, 0, 125},        {"material", 12, 0, 1308},   {"kfl", 55, 0, 78},
        {"new", 47, 0, 73},           {"png", 10, 0, 22},          {"raster", 16, 0, 23},
        {"print", 4, 0, 3},           {"resize", 20, 0, 25},       {"reso", 7, 0, 12},
        {"rotate", 3, 0, 2},          {"palette", 12, 0, 202},     {"text", 25, 0, 37},
        {"transform", 32, 0, 134},    {"navi", 8, 0, 7},           {"shortcut", 11, 0, 10},
        {"wip", 8, 200, 207},         {"env", 116, 0, 1002},       {"filter", 122, 0, 1931},
        {"brush_list", 144, 0, 1100}, {"main", 287, 1, 1221},      {"brush_edit", 296, 0, 3020},
        {"brush_option", 25, 0, 24},
    };
    for (const auto& [name, count, first, last] : pinned) {
        const std::map<int, Row> rows = ReadTable(name);
        EXPECT_EQ(rows.size(), count) << name;
        EXPECT_EQ(rows.begin()->first, first) << name;
        EXPECT_EQ(rows.rbegin()->first, last) << name;
        // English is what a language without its own cell falls back to, so a row lacking it would
        // read as blank there. A present but empty text passes.
        for (const auto& [id, row] : rows)
            EXPECT_TRUE(row.given[0].has_value()) << name << " id " << id << " has no English text";
    }
}

namespace {

// What a translation must keep of its English text.
struct TShape
{
    // Sorted and with repeats kept: a translation may change the order of its placeholders but not
    // how often each appears.
    QStringList placeholders;
    int breaks = 0;
    QString lead, trail;
    QString accessKey; // "(&X)" as it stands, or empty
    bool ellipsis = false;
    QStringList patterns; // "(*.ext)"
    // Compares all the fields, so a field added to the struct counts in the form test without
    // further code.
    bool operator==(const TShape&) const = default;
};

// Reduces a text to the parts code or layout depends on, leaving the wording out, so that two
// texts in different languages can be compared with ==.
TShape ShapeOf(const QString& s)
{
    TShape t;
    // The key pattern wants exactly one character after "&" inside the brackets: "(&F)" matches, a
    // bare "&File" does not. Being static, the expressions are set up once for the many cells that
    // pass through here.
    static const QRegularExpression placeholder("%[0-9]+"), key("\\(&[^)]\\)"), pattern("\\(\\*\\.[^)]*\\)");
    for (auto it = placeholder.globalMatch(s); it.hasNext();)
        t.placeholders << it.next().captured();
    // Without the sort, "%2 / %1" would differ from "%1 / %2", though both use the same arguments.
    t.placeholders.sort();
    t.breaks = int(s.count('\n'));
    int a = 0;
    while (a < s.size() && s[a].isSpace())
        ++a;
    int b = int(s.size());
    // Stopping at a keeps the two ends from overlapping: a text of three blanks gives a = b = 3,
    // so all of it is lead and trail is empty.
    while (b > a && s[b - 1].isSpace())
        --b;
    t.lead = s.left(a);
    t.trail = s.mid(b);
    const auto k = key.match(s);
    // Upper case makes "(&f)" and "(&F)" the same key. Only the first match in the text counts.
    if (k.hasMatch()) t.accessKey = k.captured().toUpper();
    // Only three full stops at the very end count; the single character U+2026, or a blank after
    // the dots, gives false.
    t.ellipsis = s.endsWith("...");
    // Left in the order found, unlike the placeholders, so file patterns must also come in the
    // same order as in English.
    for (auto it = pattern.globalMatch(s); it.hasNext();)
        t.patterns << it.next().captured();
    return t;
}

} // namespace

// Translations keep the form of their English text; the document's own exceptions (telling rows and
// cells that differ in form) are listed, so a new difference shows.
TEST(StringTables, TranslationsKeepTheFormOfTheirEnglishText)
{
    // The included file supplies the initializers, each a table name, an id and a language column.
    const std::set<std::tuple<QString, int, int>> allowed = {
#include "tests/app/strings/form_exceptions.inc"
    };
    std::set<std::tuple<QString, int, int>> found;
    for (const QString& name : TableNames()) {
        for (const auto& [id, row] : ReadTable(name)) {
            const QString en = row.given[0].value_or("");
            const TShape english = ShapeOf(en);
            // Column 0 is the English text itself, so the comparison starts at 1.
            for (int l = 1; l < kColumns; ++l) {
                const std::optional<QString> text = row.Cell(l);
                // A language without a cell shows English, which has the right form by definition.
                if (!text) continue;
                // An id present with an empty text is empty in every language; a text where English has
                // none differs in form.
                if (text->isEmpty() != en.isEmpty() || !(ShapeOf(*text) == english))
                    found.insert({name, id, l});
            }
        }
    }
    // The two loops together demand that the list and the differences found are the same set. This
    // one reports a difference nobody listed; the next reports an entry whose cell now agrees with
    // English and has to leave the list.
    for (const auto& f : found)
        EXPECT_TRUE(allowed.count(f))
            << std::get<0>(f).toStdString() << " id " << std::get<1>(f) << " language " << std::get<2>(f)
            << " differs from the form of its English text";
    for (const auto& a : allowed)
        EXPECT_TRUE(found.count(a)) << std::get<0>(a).toStdString() << " id " << std::get<1>(a)
                                    << " is listed as different but is not";
}

// Texts written for this program are real translations: they differ from English except where the word is
// the same in that language.
TEST(StringTables, WrittenTranslationsDifferFromEnglish)
{
    const std::set<std::tuple<QString, int, int>> same = {
#include "tests/app/strings/same_as_english.inc"
    };
    for (const QString& name : TableNames())
        for (const auto& [id, row] : ReadTable(name))
            for (int l = 1; l < kColumns; ++l)
                if (row.own[l] && *row.own[l] == *row.given[0]) {
                    // The match is exact, so a cell that differs from English only in case or a
                    // blank does not need an entry.
                    EXPECT_TRUE(same.count({name, id, l}))
                        << name.toStdString() << " id " << id << " language " << l << " is English";
                }
}

// Which ids show English in which language, for the tables whose translations are written here.
TEST(StringTables, TranslatedColumnsCoverWhatTheLanguagesTranslate)
{
    // The words these languages write as English does, the pattern and brush names, the product's name
    // and the texts not yet translated (main 1064): every other cell has a text of its language.
    const std::map<int, std::set<int>> mainEnglish = {
        {1, {1064}},
        {2, {1064}},
        {3, {1064}},
        {4, {1064}},
        {5, {30, 76, 1064}},
        {6, {31, 40, 1064}},
        {7, {35, 36, 38, 43, 46, 75, 76, 115, 137, 200, 213, 1064}},
        {8, {29, 34, 35, 38, 46, 76, 114, 115, 137, 201, 213, 240, 241, 1064}},
        {9, {1064}},
    };
    // The outer key is the language and the set holds the ids without a cell in it. An empty set
    // still has to be there, because the loop below reads it with at(), which throws on a missing
    // key.
    const std::map<int, std::set<int>> layerEnglish = {
        {1, {}},         {2, {}}, {3, {}}, {4, {}}, {5, {}}, {6, {403}}, {7, {115, 125, 400}},
        {8, {125, 305}}, {9, {}},
    };
    // Id 80 is in all nine sets, so that row shows English in every language checked.
    const std::map<int, std::set<int>> menuLayerEnglish = {
        {1, {80}}, {2, {80}}, {3, {80}}, {4, {80}}, {5, {24, 80}}, {6, {24, 80}}, {7, {24, 32, 34, 80}},
        {8, {80}}, {9, {80}},
    };
    // Ids 1013 and 1016 show English in languages 5 to 8 and have their own text in the others.
    const std::map<int, std::set<int>> filterEnglish = {
        {1, {}},
        {2, {}},
        {3, {}},
        {4, {}},
        {5, {1013, 1016}},
        {6, {1013, 1016, 1603}},
        {7, {501, 801, 1002, 1003, 1004, 1010, 1013, 1014, 1015, 1016, 1051}},
        {8, {101, 1002, 1003, 1004, 1010, 1013, 1014, 1015, 1016, 1057, 1109, 1602, 1604}},
        {9, {}},
    };
    // Id 1100 is in all nine sets, as 80 is for menu_layer.
    const std::map<int, std::set<int>> brushListEnglish = {
        {1, {1100}},
        {2, {1100}},
        {3, {1100}},
        {4, {1100}},
        {5, {122, 1100}},
        {6, {105, 122, 1047, 1048, 1100}},
        {7, {100, 105, 122, 1015, 1047, 1048, 1100}},
        {8, {105, 122, 1047, 1048, 1100}},
        {9, {1100}},
    };
    const std::pair<const char*, const std::map<int, std::set<int>>*> tables[] = {
        {"main", &mainEnglish},
        {"layer", &layerEnglish},
        {"menu_layer", &menuLayerEnglish},
        {"filter", &filterEnglish},
        {"brush_list", &brushListEnglish}};
    for (const auto& [name, english] : tables) {
        for (const auto& [id, row] : ReadTable(name)) {
            // The ids that the BlendNames test maps blend modes to all lie in 310 to 335, so those
            // rows are left out here. The std::string makes this a comparison of text and not of
            // pointers.
            if (std::string(name) == "layer" && id >= 310 && id <= 335) continue;
            for (int l = 1; l < kColumns; ++l) {
                const bool showsEnglish = english->at(l).count(id) > 0;
                // Fails both ways: a cell that is absent without being listed, and a listed one
                // that has gained a text. In language 5, main id 30 must have no cell; once it is
                // translated, 30 has to leave the set.
                EXPECT_EQ(!row.Cell(l).has_value(), showsEnglish)
                    << name << " id " << id << " language " << l
                    << (showsEnglish ? " must show English" : " needs its own text");
            }
        }
    }
}

TEST(EngineTexts, KeyNamesFollowTheKeyboard)
{
    // Remembers the earlier choice and restores it at the end of the test, which also undoes the
    // direct switch to false further down.
    MacKeys mac(true);
    struct Case
    {
        int language;
        int id;
        const wchar_t* text;
    };
    // The first four texts name keys in the Mac way, in lower case and with command or option; the
    // last two name no key.
    const Case cases[] = {
        {0, 20, L"Add by holding down shift. Delete by holding down command."},
        {6, 35, L"+ Tecla shift para obtener el color del lienzo"},
        {1, 21, L"shiftキーを押しながらで追加、optionキーを押しながらで削除"},
        {8, 20,
         L"Pour ajouter, maintenir la touche shift. enfoncée. Pour supprimer, maintenir la touche command "
         L"enfoncée"},
        {1, 6, L"Rect"},
        {7, 2, L"Folder"},
    };
    for (const Case& c : cases) {
        LanguageScope scope(c.language);
        EXPECT_EQ(Trans_Str(vesk::TDovidString(c.id)), c.text) << c.language << " " << c.id;
    }
    // The same English id 20 now has to say Shift and Ctrl in place of shift and command, so the
    // names are chosen at each lookup and not fixed in the table.
    kv::NSetMacKeyNames(false);
    LanguageScope scope(0);
    EXPECT_EQ(Trans_Str(vesk::TDovidString(20)), L"Add by holding down Shift. Delete by holding down Ctrl.");
}

TEST(EngineTexts, MissingIdsAndEdgeBlanks)
{
    for (int l : {0, 1, 9}) {
        LanguageScope scope(l);
        // One id inside the range of the table, one just past its last row and one below zero.
        for (int id : {11, 39, -1})
            EXPECT_TRUE(Trans_Str(vesk::TDovidString(id)).empty()) << id;
    }
    // The hint of a ruler being placed speaks every language of the interface.
    std::wstring english;
    // English has to come first, since its hint is kept for the other nine to be compared with.
    for (int l = 0; l < 10; ++l) {
        LanguageScope scope(l);
        const std::wstring hint = Trans_Str(vesk::kStrHintRulerPlace);
        EXPECT_FALSE(hint.empty()) << l;
        if (l == 0) english = hint;
        if (l != 0) {
            EXPECT_NE(hint, english) << l;
        }
    }
    // The blank at the end belongs to these two texts, so trimming cells on the way from the data
    // files would fail here.
    for (int l : {0, 1, 2, 3, 7, 8, 9}) {
        LanguageScope scope(l);
        EXPECT_EQ(Trans_Str(vesk::TDovidString(25)).back(), L' ') << l;
        EXPECT_EQ(Trans_Str(vesk::TDovidString(26)).back(), L' ') << l;
    }
    // In these three languages text 25 ends without a blank; nothing is asked of 26.
    for (int l : {4, 5, 6}) {
        LanguageScope scope(l);
        EXPECT_NE(Trans_Str(vesk::TDovidString(25)).back(), L' ') << l;
    }
    EXPECT_EQ(kv::strings::NToWide(QString::fromUcs4(U"a\U0001F58Cb")), std::wstring(L"a\U0001F58Cb"));
    // The brush character lies beyond 16 bits: QString stores it as two units, yet it must come
    // out as one wide character, which holds where wchar_t has 32 bits.
    EXPECT_EQ(kv::strings::NToWide(QString::fromUcs4(U"\U0001F58C")).size(), 1u);
}

// With the source installed the engine names its layers from the table of the run's language.
TEST(EngineTexts, EngineNamesLayersFromTheTable)
{
    LanguageScope scope(1);
    // Comes before Initialize, after which the document already has a named layer; the language is
    // set earlier still for the same reason.
    kv::strings::NInstallStringSource();
    vesk::CDovidEngineParam param;
    vesk::CDovidEngine engine(param);
    engine.Initialize(64, 64, vesk::kLayer32Bpp);
    ASSERT_NE(engine.ActiveLayer(), nullptr);
    // Compares only the four characters of the word, so whatever follows it in the name is left
    // open.
    EXPECT_EQ(engine.ActiveLayer()->Name().substr(0, 4), L"レイヤー");
    EXPECT_EQ(vesk::S(vesk::kStrFolder), L"フォルダー");
    // Takes the source out again, so that engines in later tests do not draw on it.
    vesk::SetStringSource(nullptr);
}

TEST(BlendNames, ModesAndLanguages)
{
    struct Case
    {
        int language;
        int mode;
        const char* text;
    };
    // Mode 6 has no name although it lies between named ones; 25 and -1 are just outside the
    // range. Modes 3 and 4 share one text in language 2, and the blank after "Superposición" is
    // part of the expected text.
    const Case cases[] = {
        {0, 0, "Pass Through"},
        {0, 1, "Normal"},
        {0, 24, "Hard Mix"},
        {0, 6, ""},
        {0, 25, ""},
        {0, -1, ""},
        {0, 3, "Add/Emission"},
        {0, 4, "Emission"},
        {1, 3, "加算・発光"},
        {1, 4, "発光"},
        {2, 3, "发光"},
        {2, 4, "发光"},
        {4, 20, "색조"},
        {4, 21, "채도"},
        {6, 8, "Superposición "},
        {6, 20, "Tono"},
        {5, 1, "Normal"},
        {6, 1, "Normal"},
        {7, 1, "Normal"},
        {8, 1, "Normal"},
    };
    for (const Case& c : cases) {
        LanguageScope scope(c.language);
        const QString s = Trans_StrLayerBlend(vesk::TBlendMode(c.mode));
        EXPECT_EQ(s, QString::fromUtf8(c.text)) << c.language << " " << c.mode;
        // QString's == treats null and empty as equal, so the nameless modes need this check of
        // their own.
        EXPECT_FALSE(s.isNull());
    }
    // The name of every named mode is the layer table's text of its id, in every language.
    const int ids[] = {315, 310, 311, 312, 335, 330, -1,  328, 313, 314, 316, 317, 318,
                       329, 319, 320, 332, 333, 321, 322, 323, 324, 325, 326, 334};
    for (int l = 0; l <= 12; ++l) {
        LanguageScope scope(l);
        // The position in ids is the mode and the value its id in the layer table: mode 0 reads
        // text 315, mode 1 text 310. Mode 6 holds -1 and is passed over.
        for (int m = 0; m < 25; ++m)
            if (ids[m] >= 0) {
                EXPECT_EQ(Trans_StrLayerBlend(vesk::TBlendMode(m)), Trans_StrLayer(ids[m])) << l << " " << m;
            }
    }
}
