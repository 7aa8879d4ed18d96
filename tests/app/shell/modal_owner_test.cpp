// A modal dialog belongs to the window it was opened from: the window system is told so (the dialog's
// window is transient for that window) and keeps it above the window it blocks. Without it a dialog opened
// from a window kept above the main window (the gradient editor, a floating panel) may open under it, and
// the window looks dead while the dialog waits out of sight. The dialogs of the menus are checked by every
// dialog row of the action check; these are the ones opened from other windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>

#include "app/canvas/widget_canvas.h"
#include "app/colour/dialog_grad_edit.h"
#include "app/colour/grad_prop.h"
#include "app/colour/grad_widgets.h"
#include "app/colour/palette_widget.h"
#include "app/commands/shortcut_dialog.h"
#include "app/dialogs/dialog_onion_color.h"
#include "app/docks/colour_history.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_property.h"
#include "app/document/dialog_new.h"
#include "app/document/new_standard.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/text/text_dialog.h"
#include "app/widgets/panel_registry.h"
#include "engine/document/tool_state.h"
#include "tests/app/shell/painting_support.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class ModalOwner : public test::UiTest
{
protected:
    ModalOwner()
    {
        w.resize(1000, 700);
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.startupDone(), 5000);
        c = w.newCanvas(200, 150, 72, kLayer32Bpp);
        QApplication::processEvents();
    }
    ~ModalOwner() override
    {
        HideDialogGrad();
        AM()->Tool()->SetBrushPen();
    }

    // The action as the user picks it from its menu, refreshed as the program does before it shows it.
    void Pick(QAction* action)
    {
        for (QObject* o : action->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(o)) Q_EMIT menu->aboutToShow();
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    }
    // The panel's dock window, floated off the main window: a window of its own.
    static void Float(QWidget* panel)
    {
        QWidget* p = panel;
        while (p && !qobject_cast<QDockWidget*>(p))
            p = p->parentWidget();
        auto* dock = qobject_cast<QDockWidget*>(p);
        ASSERT_NE(dock, nullptr);
        dock->show();
        dock->setFloating(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
    }
    // Notes the checked dialog and closes it.
    static void Close(QWidget* m, test::TModalSeen* opened)
    {
        *opened = test::NoteModal(m);
        if (auto* d = qobject_cast<QDialog*>(m))
            d->reject();
        else
            m->close();
    }
    // The next modal is the checked one.
    void CloseNext(test::TModalSeen* opened)
    {
        modal.answer([opened](QWidget* m) { Close(m, opened); });
    }
    // The next modal is a dialog that opens the checked one by a click on its target widget, and is closed
    // after. (The checked one is closed from a timer of its own: the answerer's waits for this answer.)
    void ClickIn(const std::function<QWidget*(QWidget*)>& target, test::TModalSeen* opened)
    {
        modal.answer([target, opened](QWidget* m) {
            QWidget* t = target(m);
            EXPECT_NE(t, nullptr) << "in " << m->metaObject()->className();
            QTimer::singleShot(0, [m, opened] {
                QWidget* inner = QApplication::activeModalWidget();
                if (inner && inner != m) Close(inner, opened);
            });
            if (t) QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
            if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
        });
    }
    void ClickCanvas()
    {
        const QPoint at(c->width() / 2, c->height() / 2);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(at), c->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(c, &e);
        }
    }

    MainWindow w;
    WidgetCanvas* c = nullptr;
};

// Each dialog is opened as the user opens it, and closed.
TEST_F(ModalOwner, ADialogIsKeptOverTheWindowItWasOpenedFrom)
{
    ASSERT_NE(c, nullptr);
    test::TModalSeen opened;
    const struct
    {
        const char* name;
        const char* dialog; // its class, or its title
        std::function<void()> open;
        std::function<QString()> over; // the class of the window it belongs over, once opened
    } rows[] = {
        {"the gradient editor's colour swatch", "QColorDialog",
         [&] {
             Pick(w.form()->action_ColorGradEdit);
             DialogGradEdit* editor = NDialogGrad();
             ASSERT_TRUE(editor && editor->isVisible());
             WidgetGradProp* prop = editor->Prop();
             QTest::mouseClick(prop->addButton, Qt::LeftButton);
             QTest::mouseClick(prop->colorRadio, Qt::LeftButton, {},
                               QPoint(6, prop->colorRadio->height() / 2));
             ASSERT_TRUE(prop->colorRadio->isChecked());
             CloseNext(&opened);
             QTest::mouseClick(prop->Swatch(), Qt::LeftButton, {}, prop->Swatch()->rect().center());
             HideDialogGrad();
         },
         [] { return QStringLiteral("DialogGradEdit"); }},
        {"the text dialog's colour swatch", "QColorDialog",
         [&] {
             w.setTool(14);
             ClickIn(
                 [](QWidget* m) -> QWidget* {
                     auto* d = qobject_cast<DialogText*>(m);
                     return d ? d->textColor : nullptr;
                 },
                 &opened);
             ClickCanvas();
         },
         [] { return QStringLiteral("DialogText"); }},
        {"an onion-skin colour swatch", "QColorDialog",
         [&] {
             ClickIn(
                 [](QWidget* m) -> QWidget* {
                     auto* d = qobject_cast<DialogOnionColor*>(m);
                     return d ? d->swatchPrev : nullptr;
                 },
                 &opened);
             Pick(w.form()->action_AnimeOnionSettings);
         },
         [] { return QStringLiteral("DialogOnionColor"); }},
        {"the key-binding editor's Edit", "DialogShortcutInput",
         [&] {
             ClickIn(
                 [](QWidget* m) -> QWidget* {
                     auto* d = qobject_cast<DialogShortcut*>(m);
                     if (!d) return nullptr;
                     // The first command of the first category.
                     QListView* list = d->categoryList();
                     QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                       list->visualRect(list->model()->index(0, 0)).center());
                     QTableWidget* table = d->actionTable();
                     if (table->rowCount() > 0)
                         QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                                           table->visualItemRect(table->item(0, 0)).center());
                     return d->editButton()->isEnabled() ? d->editButton() : nullptr;
                 },
                 &opened);
             Pick(w.form()->action_FileShortcut);
         },
         [] { return QStringLiteral("DialogShortcut"); }},
        {"the new document's paper colour", "DialogBgColor",
         [&] {
             ClickIn(
                 [](QWidget* m) -> QWidget* {
                     auto* d = qobject_cast<DialogNew*>(m);
                     return d ? d->standard->mBG : nullptr;
                 },
                 &opened);
             Pick(w.form()->action_FileNew);
         },
         [] { return QStringLiteral("DialogNew"); }},
        {"Add of a floating palette panel", "DialogPaletteName",
         [&] {
             WidgetPalette* palette = w.palettePanel();
             ASSERT_NE(palette, nullptr);
             Float(palette);
             QWidget* add = palette->toolBar->widgetForAction(palette->actAdd);
             ASSERT_NE(add, nullptr);
             CloseNext(&opened);
             QTest::mouseClick(add, Qt::LeftButton);
         },
         [&] { return QString::fromLatin1(w.palettePanel()->window()->metaObject()->className()); }},
        {"a double click on a colour of a floating colour history panel", "DialogPaletteName",
         [&] {
             WidgetColorHistory* history = w.colorHistoryPanel();
             ASSERT_NE(history, nullptr);
             Float(history);
             WidgetColorHistoryList* list = history->list;
             list->entries = {{TBpp32::FromWord(0xFF102030), L"ink"}};
             list->OnResize();
             history->updateControl();
             const QPoint at = test::SwatchAt(list, list->model, 0);
             ASSERT_NE(at, QPoint(-1, -1));
             QTest::mouseClick(list, Qt::LeftButton, {}, at);
             CloseNext(&opened);
             QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), list->mapToGlobal(QPointF(at)),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(list, &twice);
         },
         [&] { return QString::fromLatin1(w.colorHistoryPanel()->window()->metaObject()->className()); }},
        {"the opacity entry of a floating layer panel", "Specify Opacity",
         [&] {
             WidgetLayerPanel* panel = Man()->Layer()->panel;
             Float(panel);
             CloseNext(&opened);
             panel->actAlphaDialog->trigger();
         },
         [] { return QString::fromLatin1(Man()->Layer()->panel->window()->metaObject()->className()); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        opened = test::TModalSeen();
        row.open();
        EXPECT_EQ(modal.pending(), 0) << "the dialog opened";
        modal.clearAnswers();
        EXPECT_TRUE(opened.className == QLatin1String(row.dialog) ||
                    opened.title == QLatin1String(row.dialog))
            << opened.className.toStdString() << " \"" << opened.title.toStdString() << "\"";
        EXPECT_NE(row.over(), QStringLiteral("MainWindow")) << "a window of its own";
        EXPECT_EQ(opened.overClass.toStdString(), row.over().toStdString());
    }
}

} // namespace
