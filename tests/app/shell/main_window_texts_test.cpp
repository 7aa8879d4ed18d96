/*
 * Checks the words that the main window puts on its menus and actions for a chosen language. Each
 * test writes a language index to an ini file, builds a fresh MainWindow, then reads titles and
 * texts back from the form by object name. These are compared with the form's own tables, with the
 * text map's English entries or with the translation functions. The translation state and the
 * shortcut store are reached through global accessors and outlive a window, so the fixture puts
 * them back around each test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>

#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/main_window_texts.h"
#include "app/shell/menu_text_map.h"
#include "app/strings/menu_texts.h"
#include "app/strings/translation.h"
#include "app/widgets/kestvormel_shortcut.h"
#include "app/widgets/panel_registry.h"
#include "tests/app/support/ui_harness.h"

namespace {

// No window exists until StartIn has run, so every test calls it before Text or anything else that
// uses window.
class MainWindowTexts : public vesk::test::UiTest
{
protected:
    MainWindowTexts()
    {
        Man()->Shortcut().PrepareList();
        Man()->Shortcut().SetDefault();
        QDir().mkpath(vesk::AQ()->dataFolder);
        // The name is appended without a separator, so dataFolder must already end in one.
        languageFile = vesk::AQ()->dataFolder + QStringLiteral("Language.ini");
    }
    ~MainWindowTexts() override
    {
        // Members are destroyed only after this body, so without the reset the window would still
        // be alive while the language and the shortcuts change under it.
        window.reset();
        QFile::remove(languageFile);
        Trans()->SetDoTranslate(true);
        Trans()->SetLanguage(vesk::NLANG_EN);
        Man()->Shortcut().PrepareList();
        Man()->Shortcut().SetDefault();
    }
    // index: 1 English, 2 to 13 the other languages in their order.
    void StartIn(int index)
    {
        // make_unique builds the new window before the assignment drops the old one; without this
        // reset two windows would exist at once.
        window.reset();
        {
            // The inner scope matters: QSettings writes pending values when destroyed, so the
            // index is in the file before the window is constructed.
            QSettings s(languageFile, QSettings::IniFormat);
            s.setValue(QStringLiteral("language/index"), index);
        }
        window = std::make_unique<MainWindow>();
    }
    QString Text(const char* object) const
    {
        const QString name = QString::fromLatin1(object);
        if (QMenu* m = NFormMenuByName(window->form(), name)) return m->title();
        QAction* a = NFormActionByName(window->form(), name);
        return a ? a->text() : QStringLiteral("<none>");
    }
    // What the form itself writes for an object.
    static QString FormText(const char* object)
    {
        for (const TFormEntry& e : MainWindowForm::actionTable())
            if (QLatin1String(e.name) == QLatin1String(object)) return QString::fromUtf8(e.text);
        for (const TFormEntry& e : MainWindowForm::menuTable())
            if (QLatin1String(e.name) == QLatin1String(object)) return QString::fromUtf8(e.text);
        return QStringLiteral("<none>");
    }

    QString languageFile;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(MainWindowTexts, EveryObjectOfTheTextMapIsOnTheForm)
{
    StartIn(1);
    int menus = 0, actions = 0, marked = 0;
    for (const TMenuTextRow& row : NMenuTextMap()) {
        const QString name = QString::fromLatin1(row.object);
        if (name.startsWith(QLatin1String("menu_"))) {
            EXPECT_NE(NFormMenuByName(window->form(), name), nullptr) << row.object;
            ++menus;
        } else {
            EXPECT_NE(NFormActionByName(window->form(), name), nullptr) << row.object;
            ++actions;
        }
        marked += row.marker ? 1 : 0;
    }
    // The counts pin the map's size, 32 + 305 = 337 rows, so adding or removing a row, or changing
    // its marker, means updating them.
    EXPECT_EQ(menus, 32);
    EXPECT_EQ(actions, 305);
    EXPECT_EQ(marked, 237);
}

TEST_F(MainWindowTexts, InEnglishTheFormTextsStand)
{
    StartIn(1);
    EXPECT_EQ(window->translateMenuTime, 0u);
    for (const TMenuTextRow& row : NMenuTextMap())
        EXPECT_EQ(Text(row.object), FormText(row.object)) << row.object;
    EXPECT_EQ(Text("action_FileNew"), QStringLiteral("&New..."));
    EXPECT_EQ(Text("menu_Help"), FormText("menu_Help"));
    // The store is named at every start, English included.
    EXPECT_EQ(Man()->Shortcut().actions[0].name, QStringLiteral("New"));
    EXPECT_EQ(Man()->Shortcut().actions[0].category, QStringLiteral("File"));
}

TEST_F(MainWindowTexts, ALanguageWithoutTablesShowsTheEnglishEntries)
{
    const struct
    {
        const char* object;
        // Compared character by character: the leading space of " Edit", the space before the dots
        // in "Motion Blur ..." and the wide U+3000 space all count.
        const char16_t* text;
    } cases[] = {
        {"menu_File", u"File"},
        {"action_FileNew", u"New..."},
        {"action_FileSaveAsDate", u"Export As (Specify Date)..."},
        {"action_FileExportAPNG", u"Export\u3000Animation (APNG)..."},
        {"menu_FileExportImage", u"Export"},
        {"action_FileStylusAPI", u"Select Pen Pressure API..."},
        {"menu_Edit", u" Edit"},
        {"action_FilterMotionBlur", u"Motion Blur ..."},
        {"action_FilterBright", u"&Brightness/Contrast..."},
        {"action_SelectAll", u"&All"},
        {"action_SelectFromOpacity", u"Create Selection from Layer (&Opacity)"},
        {"action_LayerConvertMask", u"&Mask Layer"},
        {"action_SnapGrid", u"Grid(&G)"},
        {"menu_LayerProperty", u"Property"},
        {"action_LayerPropDialog", u"Show Property Dialog..."},
        {"action_BrushAdd", u"Add Brush..."},
        {"action_BrushDuplicate", u"Duplicate Brush"},
        {"action_BrushSizeEdit", u"Edit Brush Size..."},
        {"action_ViewPriorityMs2", u"80 ms"},
        {"action_HelpConfig", u"Open Config Folder..."},
    };
    for (int index : {11, 12, 13}) {
        StartIn(index);
        for (const auto& c : cases)
            EXPECT_EQ(Text(c.object), QString::fromUtf16(c.text)) << index << c.object;
        // Every marked row lost its group; no unmarked row did.
        for (const TMenuTextRow& row : NMenuTextMap()) {
            // The expected text follows the row's marker, so an unmarked row keeps its whole
            // entry, as "Grid(&G)" does above.
            const QString english = NMenuText(row);
            EXPECT_EQ(Text(row.object), row.marker ? vesk::VormelQt::removeMenuShortcut(english) : english)
                << row.object;
        }
        for (const char* kept : {"menu_HelpLanguage", "menu_HelpDebug"})
            EXPECT_EQ(Text(kept), FormText(kept)) << kept;
    }
}

TEST_F(MainWindowTexts, AnotherLanguageShowsItsOwnTexts)
{
    StartIn(8); // German
    EXPECT_EQ(Text("action_FileNew"), vesk::VormelQt::removeMenuShortcut(Trans_StrMenuFile(1)));
    // The check above takes its expected text from the translation itself, so it would also pass
    // in English; this one rules that out.
    EXPECT_NE(Text("action_FileNew"), QStringLiteral("New..."));
    EXPECT_FALSE(Text("menu_File").contains(QLatin1String("(&")));
    EXPECT_EQ(Text("action_ViewPriorityMs0"), QStringLiteral("20 ms"));
    EXPECT_EQ(Text("action_ViewPriorityMs1"), QStringLiteral("40 ms"));
    EXPECT_TRUE(Text("menu_Edit").startsWith(QLatin1Char(' ')));
    EXPECT_EQ(Text("menu_Help"), QStringLiteral("Hilfe"));
    EXPECT_EQ(Text("action_HelpAbout"), QString::fromUtf8("Über..."));
    // The language choice keeps the form's words, so that a user who cannot read the language finds it.
    EXPECT_EQ(Text("menu_HelpLanguage"), FormText("menu_HelpLanguage"));
    // The store's name goes through r4s instead of removeMenuShortcut: in English the menu reads
    // "&New..." while the store holds "New".
    EXPECT_EQ(Man()->Shortcut().actions[0].name, vesk::VormelQt::r4s(Trans_StrMenuFile(1)));
}
