#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTest>
#include <QToolBar>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "app/brush/widget_brush_control.h"
#include "app/canvas/widget_canvas.h"
#include "app/dialogs/scene3d/dialog_3d.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_dock_list.h"
#include "app/docks/layer_property.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/strings/translation.h"
#include "app/widgets/kestvormel_shortcut.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/strings.h"
#include "engine/layer/layer.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/language.h"

namespace {

// A menu or caption text without its access key, a closing "..." and the spaces around it.
QString Plain(QString s)
{
    s = vesk::VormelQt::removeMenuShortcut(s);
    s.remove(QLatin1Char('&'));
    s = s.trimmed();
    if (s.endsWith(QLatin1String("..."))) s.chop(3);
    return s.trimmed();
}

// The main window started the way the program starts it in a chosen interface language: the language
// index written where Help > Language writes it, read by the window as it is made.
class GermanWindow : public vesk::test::UiTest
{
protected:
    static constexpr int kEnglish = 1;
    static constexpr int kGerman = 8;

    GermanWindow()
    {
        Man()->Shortcut().PrepareList();
        Man()->Shortcut().SetDefault();
        QDir().mkpath(vesk::AQ()->dataFolder);
        languageFile = vesk::AQ()->dataFolder + QStringLiteral("Language.ini");
    }
    ~GermanWindow() override
    {
        window.reset();
        QFile::remove(languageFile);
        Trans()->SetDoTranslate(true);
        Trans()->SetLanguage(vesk::NLANG_EN);
    }
    void StartIn(int index)
    {
        window.reset();
        Trans()->SetDoTranslate(true);
        Trans()->SetLanguage(vesk::NLANG_EN);
        {
            QSettings s(languageFile, QSettings::IniFormat);
            s.setValue(QStringLiteral("language/index"), index);
        }
        window = std::make_unique<MainWindow>();
        window->show();
        window->resize(1280, 720);
        window->newCanvas(64, 64, 72, vesk::kLayer32Bpp);
        QApplication::processEvents();
    }
    QString ActionText(const char* name)
    {
        QAction* a = window->findChild<QAction*>(QString::fromLatin1(name));
        if (!a) return QStringLiteral("<no action %1>").arg(QLatin1String(name));
        for (QMenu* m : window->findChildren<QMenu*>())
            if (m->actions().contains(a)) Q_EMIT m->aboutToShow();
        return Plain(a->text());
    }
    // Every text a dialog shows on its labels, buttons, check boxes, group titles, tabs, combo items and
    // headers.
    static std::set<QString> DialogTexts(QWidget* dialog)
    {
        std::set<QString> out;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            if (auto* label = qobject_cast<QLabel*>(w)) out.insert(Plain(label->text()));
            if (auto* button = qobject_cast<QAbstractButton*>(w)) out.insert(Plain(button->text()));
            if (auto* combo = qobject_cast<QComboBox*>(w))
                for (int i = 0; i < combo->count(); ++i)
                    out.insert(Plain(combo->itemText(i)));
            if (auto* group = qobject_cast<QGroupBox*>(w)) out.insert(Plain(group->title()));
            if (auto* tabs = qobject_cast<QTabBar*>(w))
                for (int i = 0; i < tabs->count(); ++i)
                    out.insert(Plain(tabs->tabText(i)));
            if (auto* header = qobject_cast<QHeaderView*>(w); header && header->model())
                for (int i = 0; i < header->count(); ++i)
                    out.insert(Plain(header->model()->headerData(i, header->orientation()).toString()));
        }
        return out;
    }
    // Opens the dialog of a menu item as a user does and returns what it shows.
    std::set<QString> OpenDialog(const char* action)
    {
        std::set<QString> texts;
        bool seen = false;
        modal.answer([&](QWidget* w) {
            seen = true;
            texts = DialogTexts(w);
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        });
        QAction* a = window->findChild<QAction*>(QString::fromLatin1(action));
        EXPECT_TRUE(a) << action;
        if (!a) return texts;
        for (QMenu* m : window->findChildren<QMenu*>())
            if (m->actions().contains(a)) Q_EMIT m->aboutToShow();
        EXPECT_TRUE(a->isEnabled()) << action;
        a->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen; }, 60000)) << action << " showed no dialog";
        modal.clearAnswers();
        return texts;
    }

    QString languageFile;
    std::unique_ptr<MainWindow> window;
};

} // namespace

// German menus, docks and dialogs say what the English texts say: the commands that shrink or transform
// the selection, the key bindings, the brush preview, the settings folder, the New dialog's width and
// history, and the painting hint of the status bar with its sentences apart.
TEST_F(GermanWindow, MenusDocksAndDialogsSayWhatTheEnglishSays)
{
    StartIn(kGerman);
    const std::map<const char*, const char*> items = {
        {"action_SelectContract", "Auswahl verkleinern"},
        {"action_SelectTransform", "Transformieren"},
        {"action_SelectMesh", "Gitter-Transformation"},
        {"action_FileShortcut", "Tastenkürzel-Einstellungen"},
        {"action_WindowBrushPreview", "Pinselvorschau"},
        {"action_WindowColorHistory", "Farbhistorie"},
        {"action_HelpConfig", "Einstellungsordner öffnen"},
    };
    for (const auto& [name, german] : items)
        EXPECT_EQ(ActionText(name).toStdString(), german) << name;

    std::set<QString> titles;
    for (QDockWidget* dock : window->findChildren<QDockWidget*>())
        titles.insert(dock->windowTitle().trimmed());
    for (const char* title : {"Pinselvorschau", "Pinselsteuerung", "Farbhistorie"})
        EXPECT_TRUE(titles.count(QString::fromUtf8(title))) << title;
    for (const char* wrong : {"Pinselprüfung", "Pinselkontrolle", "Farbgeschichte"})
        EXPECT_FALSE(titles.count(QString::fromUtf8(wrong))) << wrong;

    // The New dialog names the width as its swap button does, and the history as its delete button does.
    const std::set<QString> fresh = OpenDialog("action_FileNew");
    for (const char* shown : {"Breite", "Höhe", "Breite und Höhe umkehren", "Historie", "Historie löschen"})
        EXPECT_TRUE(fresh.count(QString::fromUtf8(shown))) << shown;
    for (const char* wrong : {"Weite", "Geschichte"})
        EXPECT_FALSE(fresh.count(QString::fromUtf8(wrong))) << wrong;
    const std::set<QString> keys = OpenDialog("action_FileShortcut");
    EXPECT_TRUE(keys.count(QStringLiteral("Tastenkürzel")));
    EXPECT_FALSE(keys.count(QStringLiteral("Abkürzung")));

    // The brush tool's hint as the status bar shows it while the pointer moves over the canvas.
    QAction* brush = window->findChild<QAction*>(QStringLiteral("action_ToolBrush"));
    ASSERT_TRUE(brush);
    brush->trigger();
    WidgetCanvas* canvas = window->AC();
    ASSERT_TRUE(canvas);
    const QPointF mid = QRectF(canvas->rect()).center();
    QString hint;
    const bool shown = QTest::qWaitFor(
        [&] {
            QMouseEvent move(QEvent::MouseMove, mid + QPointF(3, 2), canvas->mapToGlobal(mid + QPointF(3, 2)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
            for (QLabel* label : window->statusBar()->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains(QStringLiteral("Shift gedrückt halten")))
                    hint = label->text();
            return !hint.isEmpty();
        },
        3000);
    ASSERT_TRUE(shown) << "the status bar shows no brush hint";
    EXPECT_TRUE(hint.contains(QStringLiteral("gedrückt halten. Die Pinselgröße"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("und ziehen. A + Klick"))) << hint.toStdString();
}

// German names each of these commands for what it does, as the English does, and not with the words of
// another command: the menus and the 3-D editor's tool bar as the user reads them.
TEST_F(GermanWindow, CommandsSayWhatTheyDo)
{
    StartIn(kGerman);
    const std::pair<const char*, const char*> items[] = {
        {"action_SelectDeselect", "Auswahl aufheben"},
        {"action_SelectContract", "Auswahl verkleinern"},
        {"action_SelectFromOpacity", "Auswahl aus Ebene erstellen (Deckkraft)"},
        {"action_SelectFromBrightness", "Auswahl aus Ebene erstellen (Helligkeit)"},
        {"action_ToolSelectPen", "Auswahlstift"},
        {"action_ToolSelectErase", "Auswahlradierer"},
        {"action_ColorLockPalette", "Palette sperren"},
        {"action_SnapEdit", "Gespeicherte Snaps löschen"},
        {"action_SnapCrisscross", "Kreuzweise"},
        {"action_ViewBrushSize", "Cursor in Pinselgröße"},
    };
    for (const auto& [name, german] : items)
        EXPECT_EQ(ActionText(name).toStdString(), german) << name;

    // The 3-D editor as Layer > Layer Properties opens it on a 3-D perspective layer that Snap > Add 3D
    // Perspective made; its tool bar built afresh, in the language of this start.
    delete gDialog3D;
    QAction* add3D = window->findChild<QAction*>(QStringLiteral("action_SnapAdd3D"));
    QAction* properties = window->findChild<QAction*>(QStringLiteral("action_LayerPropDialog"));
    ASSERT_TRUE(add3D && properties);
    ActionText("action_SnapAdd3D");
    ASSERT_TRUE(add3D->isEnabled());
    add3D->trigger();
    ActionText("action_LayerPropDialog");
    ASSERT_TRUE(properties->isEnabled());
    std::set<QString> tips;
    bool opened = false;
    modal.answer([&](QWidget* w) {
        opened = true;
        if (auto* editor = qobject_cast<Dialog3D*>(w))
            for (QAction* a : editor->toolBar()->actions())
                if (QWidget* button = editor->toolBar()->widgetForAction(a); button && button->isVisible())
                    tips.insert(Plain(button->toolTip()));
        w->close();
    });
    properties->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 60000)) << "Layer Properties opened no 3-D editor";
    modal.clearAnswers();
    for (const char* german : {"Auswahlwerkzeug", "Verschiebewerkzeug", "Objekt auf den Boden setzen"})
        EXPECT_TRUE(tips.count(QString::fromUtf8(german))) << german;
    for (const char* wrong : {"Werkzeug auswählen", "Werkzeug bewegen", "Ein Objekt erden"})
        EXPECT_FALSE(tips.count(QString::fromUtf8(wrong))) << wrong;
}

namespace {

// Each command of a menu of the menu bar and of its sub-menus, by object name, with the text it shows.
std::map<QString, QString> MenuCommands(QMenu* menu)
{
    std::map<QString, QString> out;
    Q_EMIT menu->aboutToShow();
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        if (a->menu())
            out.merge(MenuCommands(a->menu()));
        else if (!a->objectName().isEmpty() && !Plain(a->text()).isEmpty())
            out[a->objectName()] = Plain(a->text());
    }
    return out;
}

std::map<QString, std::map<QString, QString>> MenuBarCommands(QWidget* window)
{
    std::map<QString, std::map<QString, QString>> out;
    for (QAction* a : window->findChild<QMenuBar*>()->actions())
        if (a->menu()) out[a->menu()->objectName()] = MenuCommands(a->menu());
    return out;
}

} // namespace

// In no German menu do two commands whose English texts differ share one text, so none reads as another.
TEST_F(GermanWindow, NoTwoCommandsOfAMenuShareAGermanText)
{
    StartIn(kEnglish);
    const auto english = MenuBarCommands(window.get());
    StartIn(kGerman);
    const auto german = MenuBarCommands(window.get());
    ASSERT_GT(german.size(), 8u);
    for (const auto& [menu, commands] : german) {
        ASSERT_TRUE(english.count(menu)) << menu.toStdString();
        const std::map<QString, QString>& en = english.at(menu);
        std::map<QString, QString> first; // German text -> the first command showing it
        for (const auto& [name, text] : commands) {
            ASSERT_TRUE(en.count(name))
                << name.toStdString() << " is not in the English " << menu.toStdString();
            const auto [at, fresh] = first.emplace(text, name);
            if (!fresh && en.at(at->second) != en.at(name))
                ADD_FAILURE() << menu.toStdString() << ": \"" << text.toStdString() << "\" names both "
                              << at->second.toStdString() << " (\"" << en.at(at->second).toStdString()
                              << "\") and " << name.toStdString() << " (\"" << en.at(name).toStdString()
                              << "\")";
        }
    }
}

namespace {

// How the layer dock's option boxes lie at the window's first size: the rows they take, the boxes cut
// below the width their text asks, and the height left to the layer list.
struct TLayerOptions
{
    int rows = 0;
    std::vector<std::string> cut;
    int listHeight = 0;
};

TLayerOptions LayerOptions()
{
    TLayerOptions out;
    WidgetLayer* dock = Man()->Layer();
    EXPECT_TRUE(dock && dock->isVisible());
    if (!dock) return out;
    WidgetLayerPanel* panel = dock->panel;
    const QCheckBox* boxes[] = {panel->checkProtect,    panel->checkClip,      panel->checkLock,
                                panel->checkShowActive, panel->checkReference, panel->checkAddBelow};
    std::set<int> rows;
    for (const QCheckBox* box : boxes) {
        EXPECT_TRUE(box->isVisible()) << box->text().toStdString();
        rows.insert(box->mapTo(dock, box->rect().center()).y());
        const QRect inDock(box->mapTo(dock, QPoint()), box->size());
        if (box->width() < box->sizeHint().width() || !dock->rect().contains(inDock))
            out.cut.push_back(box->text().toStdString());
    }
    out.rows = int(rows.size());
    out.listHeight = dock->list->height();
    return out;
}

// The brush control dock's choice boxes that show a choice narrower than its text, with the label beside
// each; and whether each box lies on its label's row.
struct TBrushCombos
{
    std::vector<std::string> clipped;
    std::vector<std::string> offRow;
    int read = 0;
};

TBrushCombos BrushCombos()
{
    TBrushCombos out;
    WidgetBrushControl* panel = gBrushControl;
    EXPECT_TRUE(panel && panel->isVisible());
    if (!panel) return out;
    for (QComboBox* combo : {panel->stabilizerCombo, panel->aaCombo}) {
        if (!combo->isVisible()) continue;
        ++out.read;
        // The field the closed box draws its choice in, as the style paints it.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i) {
            const QString text = combo->itemText(i);
            if (combo->fontMetrics().horizontalAdvance(text) > field.width() - 2)
                out.clipped.push_back(text.toStdString() + " in " + std::to_string(field.width()) + " px");
        }
        // A visible label left of the box, on its row.
        bool beside = false;
        const QRect c(combo->mapTo(panel, QPoint()), combo->size());
        for (QLabel* label : combo->parentWidget()->findChildren<QLabel*>()) {
            const QRect l(label->mapTo(panel, QPoint()), label->size());
            beside |=
                label->isVisible() && l.right() < c.left() && std::abs(l.center().y() - c.center().y()) <= 4;
        }
        if (!beside) out.offRow.push_back(combo->currentText().toStdString());
    }
    return out;
}

} // namespace

// In German the layer dock's six option boxes take no more rows than in English, each whole, so the layer
// list keeps the room it has in English.
TEST_F(GermanWindow, DocksLayOutTheirBoxesAsInEnglish)
{
    StartIn(kEnglish);
    QTest::qWait(50);
    const TLayerOptions english = LayerOptions();
    for (const std::string& box : english.cut)
        ADD_FAILURE() << "English: \"" << box << "\" is cut";

    StartIn(kGerman);
    QTest::qWait(50);
    const TLayerOptions german = LayerOptions();
    EXPECT_GT(german.rows, 0);
    EXPECT_LE(german.rows, english.rows);
    for (const std::string& box : german.cut)
        ADD_FAILURE() << "\"" << box << "\" is cut";
    EXPECT_GE(german.listHeight, english.listHeight);
}

// The language index of Help > Language: 1 English, 2 to 13 the others in their order.
class BrushControlLanguages : public GermanWindow, public ::testing::WithParamInterface<int>
{
};

// In every interface language the brush control's choice boxes show each of their choices whole, beside
// their labels, at the dock's first width.
TEST_P(BrushControlLanguages, ChoicesShowWholeBesideTheirLabels)
{
    StartIn(GetParam());
    // Layouts settle on posted events, later on a slow (instrumented) build.
    (void)QTest::qWaitFor(
        [] {
            const TBrushCombos c = BrushCombos();
            return c.clipped.empty() && c.offRow.empty();
        },
        2000);
    const TBrushCombos combos = BrushCombos();
    EXPECT_EQ(combos.read, 2);
    for (const std::string& choice : combos.clipped)
        ADD_FAILURE() << "\"" << choice << "\" is clipped";
    for (const std::string& choice : combos.offRow)
        ADD_FAILURE() << "the box showing \"" << choice << "\" is not beside its label";
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, BrushControlLanguages, ::testing::Range(1, 14));
