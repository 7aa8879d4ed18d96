/*
 * Supplies the message boxes and file dialogs as replaceable function members, so callers reach
 * them through one shared set. The set starts with the real Qt dialogs, can be changed member by
 * member through the returned reference, and goes back to the defaults on reset.
 */
#include <QFileDialog>
#include <QMessageBox>

#include "app/commands/main_misc.h"
#include "app/widgets/platform_workarounds.h"

namespace {

TMainMiscPrompts DefaultPrompts()
{
    TMainMiscPrompts p;
    p.ask = [](QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons) {
        return QMessageBox::question(parent, QString(), text, buttons);
    };
    p.warn = [](QWidget* parent, const QString& text) { QMessageBox::warning(parent, QString(), text); };
    p.critical = [](QWidget* parent, const QString& text, const QString& informative) {
        QMessageBox box(parent);
        box.setIcon(QMessageBox::Critical);
        box.setText(text);
        box.setInformativeText(informative);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    };
    p.openName = &workaroundGetOpenFileName;
    p.saveName = &workaroundGetSaveFileName;
    p.folderName = [](QWidget* parent) {
        QFileDialog dialog(parent, QString(), QString(), QString());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // An empty string is the answer for a cancelled dialog, so a caller needs only one test.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().first();
    };
    return p;
}

} // namespace

TMainMiscPrompts& MainMisc::Prompts()
{
    // Built on first use; the returned reference stays valid until the program ends.
    static TMainMiscPrompts prompts = DefaultPrompts();
    return prompts;
}

void MainMisc::ResetPrompts()
{
    Prompts() = DefaultPrompts();
}
