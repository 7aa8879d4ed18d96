/*
 * Edits the main window's tool visibility flags through one check box per tool. Execute copies the
 * flags into the boxes, runs the dialog modally and copies them back on OK; SaveSettings and
 * OpenSettings move the same flags to and from QSettings. All of them walk
 * MainToolVisible::BarOrder(), which ties box i to its tool.
 */
#include "app/settings/dialog_tool_settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/widgets/main_services.h"

namespace {

QString Str(int id)
{
    return Trans_StrKV(4500 + id);
}

} // namespace

int DialogToolSettings::gPosX = 0;
int DialogToolSettings::gPosY = 0;
bool DialogToolSettings::gPosInit = false;

DialogToolSettings::DialogToolSettings(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    setWindowTitle(Str(0));
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel(Str(1), this));
    for (size_t i = 0; i < checks.size(); ++i) {
        checks[i] = new QCheckBox(MainToolVisible::Text(MainToolVisible::BarOrder()[i]), this);
        box->addWidget(checks[i]);
    }
    allButton = new QPushButton(Str(2), this);
    connect(allButton, &QPushButton::clicked, this, &DialogToolSettings::onAll);
    box->addWidget(allButton);
    NOkCancel(this, box);
}

void DialogToolSettings::onAll(bool)
{
    // Ticks the boxes and leaves the flags alone; Execute writes those after OK, so Cancel
    // discards this too.
    for (QCheckBox* check : checks)
        check->setChecked(true);
}

bool DialogToolSettings::Execute()
{
    CMainServices* main = MainServices();
    MainToolVisible* flags = main ? main->toolVisibility() : nullptr;
    // Without a main window or its flags no dialog is shown, and the caller gets the same false as
    // for Cancel.
    if (!flags) return false;
    auto* dialog = new DialogToolSettings(Main());
    const auto& order = MainToolVisible::BarOrder();
    for (size_t i = 0; i < order.size(); ++i)
        dialog->checks[i]->setChecked(flags->Flag(order[i]));
    const bool ok = dialog->exec() == QDialog::Accepted;
    if (ok) {
        // The non-const Flag returns a reference, so the assignment changes the main window's own
        // field.
        for (size_t i = 0; i < order.size(); ++i)
            flags->Flag(order[i]) = dialog->checks[i]->isChecked();
        // Runs after the loop, so the bar is rebuilt once, from the full set of new flags.
        main->SetToolBarAction();
    }
    // The parent would otherwise keep the closed dialog until it is destroyed itself.
    delete dialog;
    return ok;
}

void DialogToolSettings::SaveSettings()
{
    CMainServices* main = MainServices();
    MainToolVisible* flags = main ? main->toolVisibility() : nullptr;
    QSettings* settings = main ? main->appSettings() : nullptr;
    if (!flags || !settings) return;
    // Tools() is indexed by the tool, not by its place in the bar: BarOrder()[4] is Tool_fill,
    // whose row in Tools() is 6.
    for (MainToolVisible::TTool tool : MainToolVisible::BarOrder())
        settings->setValue(QLatin1String(MainToolVisible::Tools()[tool].key), flags->Flag(tool));
}

void DialogToolSettings::OpenSettings()
{
    CMainServices* main = MainServices();
    MainToolVisible* flags = main ? main->toolVisibility() : nullptr;
    QSettings* settings = main ? main->appSettings() : nullptr;
    if (!flags || !settings) return;
    for (MainToolVisible::TTool tool : MainToolVisible::BarOrder()) {
        const QVariant v = settings->value(QLatin1String(MainToolVisible::Tools()[tool].key));
        // A key that was never stored leaves its flag as it is, so a partly filled settings file
        // changes just the tools it names.
        if (v.isValid()) flags->Flag(tool) = v.toBool();
    }
}

void DialogToolSettings::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogToolSettings::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}
