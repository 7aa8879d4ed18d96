// The main window's key bindings: the fixed menu roles and keys, the stored keys on the actions of the
// binding table, taking them off again, and the key-bindings command that runs the editor.
#include "app/shell/main_window_shortcut.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMessageBox>
#include <algorithm>

#include "app/commands/shortcut_dialog.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/main_window_texts.h"
#include "app/widgets/kestvormel_shortcut.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/platform_workarounds.h"
#include "vesk/core/assert.h"

namespace {

// Ids whose action is not named "action_" + id.
struct TObjectNameException
{
    const char* id;
    const char* objectName;
};

const TObjectNameException kObjectNameExceptions[] = {
    {"EditTrim", "action_EditTrimming"},
    {"EditRotLeft", "action_EditRotateLeft"},
    {"EditRotRight", "action_EditRotateRight"},
    {"EditRotMirror", "action_EditMirror"},
    {"LayerAdd32", "action_LayerAddARGB"},
    {"LayerAdd8", "action_LayerAddDensity"},
    {"LayerRasterMaterial", "action_LayerRasterizeMaterial"},
    {"LayerPropProtect", "action_LayerProtectAlpha"},
    {"LayerPropClipping", "action_LayerClipping"},
    {"LayerPropLock", "action_LayerLock"},
    {"LayerPropDraft", "action_LayerDraft"},
    {"FilterBrightness", "action_FilterBright"},
    {"SelectFromForeColor", "action_SelectFore"},
    {"SnapDrawCurve", "action_SnapDraw"},
    {"SnapDrawCurveFade", "action_SnapDrawFade"},
    {"ColorTransparent", "action_ColorTrans"},
    {"ColorInit", "action_ColorInitialize"},
    {"ToolObject", "action_ToolOp"},
    {"ToolDivide", "action_toolDivide"},
};

// Moves from the action list's order into the binding order, applied in turn: id goes directly after.
struct TBindingMove
{
    const char* id;
    const char* after;
};

const TBindingMove kBindingMoves[] = {
    {"LayerAddFolder", "LayerAdd1"},   {"SelectHighlight", "SelectContract"},
    {"SelectAnts", "SelectHighlight"}, {"ToolDotBrush", "ToolBrush"},
    {"ToolBucket", "ToolMove"},        {"ToolGradient", "ToolBucket"},
    {"ToolText", "ToolDivide"},
};

} // namespace

QString NShortcutObjectName(const QString& id)
{
    for (const TObjectNameException& e : kObjectNameExceptions)
        if (id == QLatin1String(e.id)) return QString::fromLatin1(e.objectName);
    return QStringLiteral("action_") + id;
}

const std::vector<QString>& NShortcutBindingOrder()
{
    static const std::vector<QString> order = [] {
        std::vector<QString> ids;
        for (const char* id : CKestvormelShortcut::ActionIds())
            ids.push_back(QString::fromLatin1(id));
        for (const TBindingMove& m : kBindingMoves) {
            const QString id = QString::fromLatin1(m.id);
            ids.erase(std::find(ids.begin(), ids.end(), id));
            ids.insert(std::find(ids.begin(), ids.end(), QString::fromLatin1(m.after)) + 1, id);
        }
        return ids;
    }();
    return order;
}

void MainWindow::InitShortcut()
{
    m_ui->action_HelpQt->setMenuRole(QAction::AboutQtRole);
    m_ui->action_HelpAbout->setMenuRole(QAction::AboutRole);
    AssignShortcutTo(m_ui->action_WindowShowHide, QKeySequence(Qt::Key_Tab));
    m_ui->action_FileClose->setShortcut(QKeySequence::Close);
    // The platform's quit key, the other binding the store keeps away from its actions; where the
    // application menu does not supply it, Exit carries it.
    m_ui->action_FileExit->setMenuRole(QAction::QuitRole);
    const QList<QKeySequence> quit = QKeySequence::keyBindings(QKeySequence::Quit);
    m_ui->action_FileExit->setShortcut(quit.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : quit.first());
    InitShortcutCustom();
}

void MainWindow::InitShortcutCustom()
{
    CKestvormelShortcut& store = Man()->Shortcut();
    for (const QString& id : NShortcutBindingOrder()) {
        QAction* action = NFormActionByName(m_ui, NShortcutObjectName(id));
        VESK_ASSERT(action, continue);
        AssignShortcutTo(action, QKeySequence(store.GetShortcut(id), QKeySequence::NativeText));
    }
}

void MainWindow::ClearShortcut()
{
    for (const QString& id : NShortcutBindingOrder())
        if (QAction* action = NFormActionByName(m_ui, NShortcutObjectName(id)))
            action->setShortcut(QKeySequence());
    workaroundClearShortcut();
}

void MainWindow::AssignShortcutTo(QAction* action, QKeySequence sequence)
{
    if (sequence.isEmpty()) return;
    action->setShortcut(sequence);
    workaroundRegisterShortcut(action, sequence);
}

void MainWindow::openSettingsShortcut()
{
    Man()->Shortcut().Open(m_paths.fileShortcut);
    ClearShortcut();
    InitShortcut();
}

// Worded as the other settings files' write failures are.
void MainWindow::warnShortcutSaveFailed()
{
    QString text = QStringLiteral("syncSettings Error: ") + m_paths.fileShortcut;
    const QFileInfo info(m_paths.fileShortcut);
    if (info.exists() && !info.isWritable()) text += QStringLiteral("\n\n") + Str(710);
    QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok, this);
    box.exec();
}

void MainWindow::runShortcutEditor()
{
    CKestvormelShortcut& store = Man()->Shortcut();
    store.backup = store.actions;
    auto* dialog = new DialogShortcut(this);
    if (dialog->exec() == QDialog::Accepted) {
        ClearShortcut();
        // The registry was emptied with the stored keys: the panel toggle's Tab goes back in first, so
        // that an action of the table given Tab still wins as it does at start-up.
        workaroundRegisterShortcut(m_ui->action_WindowShowHide, QKeySequence(Qt::Key_Tab));
        InitShortcutCustom();
        if (!store.Save(m_paths.fileShortcut)) warnShortcutSaveFailed();
    } else {
        store.actions = store.backup;
    }
    delete dialog;
}
