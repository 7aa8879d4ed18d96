// The menu titles and action texts in the current language, and the access-key groups taken out of them.
#include "app/shell/main_window_texts.h"

#include <QAction>
#include <QMenu>

#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/menu_text_map.h"
#include "vesk/core/assert.h"
#include "vesk/core/tick.h"

// Puts the current language's texts on the form's menus and actions, and strips access-key groups
// from them. Both passes walk the same text map and resolve each row's object name by a linear
// search, first among the menus and then among the actions. A position in the form's table doubles
// as the enum value, so table and enum must keep the same order.
QAction* NFormActionByName(const MainWindowForm* form, const QString& name)
{
    const auto table = MainWindowForm::actionTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (name == QLatin1String(table[i].name)) return form->action(TFormAction(int(i)));
    return nullptr;
}

QMenu* NFormMenuByName(const MainWindowForm* form, const QString& name)
{
    const auto table = MainWindowForm::menuTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (name == QLatin1String(table[i].name)) return form->menu(TFormMenu(int(i)));
    return nullptr;
}

void MainWindow::TranslateActions()
{
    const uint64_t start = vesk::NTick();
    for (const TMenuTextRow& row : NMenuTextMap()) {
        const QString name = QString::fromLatin1(row.object);
        const QString text = NMenuText(row);
        // An id without any text keeps what the form wrote.
        if (text.isEmpty()) continue;
        if (QMenu* menu = NFormMenuByName(m_ui, name)) {
            menu->setTitle(text);
        } else {
            QAction* action = NFormActionByName(m_ui, name);
            // A name that is neither menu nor action skips its row, and the remaining rows are
            // still translated.
            VESK_ASSERT(action, continue);
            action->setText(text);
        }
    }
    translateMenuTime = vesk::NTick() - start;
}

void MainWindow::RemoveActionsAccesskeyString()
{
    for (const TMenuTextRow& row : NMenuTextMap()) {
        // Rows without a marker are left untouched, so their texts keep whatever they contain.
        if (!row.marker) continue;
        const QString name = QString::fromLatin1(row.object);
        if (QMenu* menu = NFormMenuByName(m_ui, name)) {
            vesk::VormelQt::rMenu(menu);
        } else {
            QAction* action = NFormActionByName(m_ui, name);
            VESK_ASSERT(action, continue);
            vesk::VormelQt::rAction(action);
        }
    }
}
