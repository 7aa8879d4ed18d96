/*
 * Checks how MainMisc::TranslateShortcut gives the shortcut records their names and categories,
 * and that the table of name rows matches the list of actions exactly. The records live in the
 * application's shortcut store and the texts come from the application's translator, so both are
 * shared state that the fixture sets before a test and resets after it. Tests call
 * TranslateShortcut after choosing the language, because names already stored stay until it runs
 * again.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/commands/main_misc.h"
#include "app/strings/translation.h"
#include "app/widgets/kestvormel_shortcut.h"
#include "app/widgets/panel_registry.h"
#include "tests/app/support/ui_harness.h"

namespace {

class ShortcutNames : public vesk::test::UiTest
{
protected:
    // Starts from a rebuilt list with default bindings and with translation off, so that the names
    // come out in English.
    ShortcutNames()
    {
        Store().PrepareList();
        Store().SetDefault();
        Trans()->SetLanguage(vesk::NLANG_EN);
        Trans()->SetDoTranslate(false);
    }
    ~ShortcutNames() override
    {
        Trans()->SetLanguage(vesk::NLANG_EN);
        Trans()->SetDoTranslate(true);
        Store().PrepareList();
        Store().SetDefault();
    }
    static CKestvormelShortcut& Store() { return Man()->Shortcut(); }
    // An unknown id gives an empty record and not a crash, so a misspelt id shows up as a failed
    // comparison. A found record is a reference into the store and follows later renaming.
    static const CShortcutPattern& Record(const char* id)
    {
        for (const CShortcutPattern& p : Store().actions)
            if (p.id == QLatin1String(id)) return p;
        static const CShortcutPattern none;
        return none;
    }
};

} // namespace

TEST_F(ShortcutNames, EveryActionIdIsNamedOnceFromItsOwnEntry)
{
    // A multiset keeps duplicates: an id named by two rows would differ from the single action
    // below, which a set would hide.
    std::multiset<QString> named;
    std::set<std::pair<QString (*)(int), int>> entries;
    for (const TShortcutNameRow& row : MainMisc::ShortcutNameRows()) {
        named.insert(QString::fromLatin1(row.actionId));
        // The pair of table function and entry number identifies a text; insert reports false when
        // another action has already used it.
        EXPECT_TRUE(entries.insert({row.table, row.id}).second) << row.actionId << ": one entry, one action";
        // The group is the one the id's category word selects.
        const char* word = CKestvormelShortcut::Categories()[size_t(row.group)].word;
        EXPECT_TRUE(QString::fromLatin1(row.actionId).startsWith(QLatin1String(word))) << row.actionId;
    }
    std::multiset<QString> ids;
    for (const CShortcutPattern& p : Store().actions)
        ids.insert(p.id);
    // Equality works both ways: no action lacks a row, and no row names an action that does not
    // exist.
    EXPECT_EQ(named, ids);
}

TEST_F(ShortcutNames, EnglishNamesAndCategoriesAreTheMenuTextsCleaned)
{
    MainMisc::TranslateShortcut();
    // The expected texts are exact, down to the leading space of " Edit" and the ampersands that
    // remain in names such as "&All".
    const struct
    {
        const char* id;
        const char* name;
        const char* category;
    } cases[] = {
        {"FileNew", "New", "File"},
        {"FileSaveAsDate", "Export As (Specify Date)", "File"},
        {"EditUndo", "Undo", " Edit"},
        {"SelectAll", "&All", "Select"},
        {"SelectFromOpacity", "Create Selection from Layer (&Opacity)", "Select"},
        {"FilterBrightness", "&Brightness/Contrast", "Filter"},
        {"LayerPropDialog", "Show Property Dialog", "Layer"},
        {"LayerPropProtect", "Protect Alpha", "Layer"},
        {"BrushBS", "Brush Script Editor", "Brush"},
        {"AnimeMode", "Animation Mode", "Animation"},
        {"ToolDivide", "Panel Divide", "Tool"},
        {"WindowFull", "Fullscreen", "Window"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Record(c.id).name, QString::fromUtf8(c.name)) << c.id;
        EXPECT_EQ(Record(c.id).category, QString::fromUtf8(c.category)) << c.id;
    }

    // Names that several actions share are told apart by their category.
    std::set<std::pair<QString, QString>> shown;
    // The pair of category and name is what must be unique; the name alone is not, as the two
    // comparisons further down show.
    for (const CShortcutPattern& p : Store().actions) {
        EXPECT_FALSE(p.name.isEmpty()) << p.id.toStdString();
        EXPECT_FALSE(p.name.contains(QLatin1String("..."))) << p.id.toStdString();
        EXPECT_TRUE(shown.insert({p.category, p.name}).second) << p.id.toStdString();
    }
    for (const char* pair : {"EditRotLeft", "ViewLeft", "LayerFill", "ToolFill", "SnapGrid", "ViewGrid"})
        EXPECT_FALSE(Record(pair).category.isEmpty()) << pair;
    // Both actions carry the same text, so only the categories keep them apart in a list.
    EXPECT_EQ(Record("EditRotMirror").name, Record("ViewFlip").name);
    EXPECT_EQ(Record("LayerFill").name, Record("ToolFill").name);

    for (const CShortcutPattern& r : Store().reserved) {
        EXPECT_EQ(r.name, r.id) << "the reserved records are never named";
        EXPECT_TRUE(r.category.isEmpty());
    }
    EXPECT_EQ(Record("FileNew").key, QStringLiteral("N")) << "naming leaves the bindings";
}

TEST_F(ShortcutNames, ALanguageWithoutTablesNamesInEnglishAnotherInItsOwn)
{
    MainMisc::TranslateShortcut();
    // The English result is kept by id as the reference for the languages below; it is taken while
    // translation is still off.
    std::map<QString, std::pair<QString, QString>> english;
    for (const CShortcutPattern& p : Store().actions)
        english[p.id] = {p.name, p.category};

    // Translation is switched on, so these languages have every chance to change the names. Each
    // must still give the English name and category for all actions.
    for (vesk::NLanguage l : {vesk::NLANG_HI, vesk::NLANG_BN, vesk::NLANG_PL}) {
        Trans()->SetDoTranslate(true);
        Trans()->SetLanguage(l);
        MainMisc::TranslateShortcut();
        for (const CShortcutPattern& p : Store().actions)
            EXPECT_EQ(std::make_pair(p.name, p.category), english[p.id]) << int(l) << p.id.toStdString();
    }
    // Translation is still on from the loop. The German texts are compared only as different from
    // English, so their wording can change without breaking the test.
    Trans()->SetLanguage(vesk::NLANG_DE);
    MainMisc::TranslateShortcut();
    EXPECT_NE(Record("FileNew").name, english[QStringLiteral("FileNew")].first);
    EXPECT_NE(Record("FileNew").category, QStringLiteral("File"));
    // The mnemonic that a menu text may carry in brackets has to be removed from the category.
    EXPECT_FALSE(Record("FileNew").category.contains(QLatin1String("(&")));
}
