/*
 * Lets the user pick one sub-folder of a backup folder from a combo box. The constructor builds
 * the widgets and fills the list through updateControl; getFolder turns the selection back into a
 * folder name. The show and hide events share static position fields, which outlive a single
 * dialog.
 */
#include "app/settings/dialog_settings_import.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "engine/base/dovid.h"

namespace {

QString Str(int id)
{
    return Trans_StrKV(4100 + id);
}

} // namespace

int DialogSettingsImport::gPosX = 0;
int DialogSettingsImport::gPosY = 0;
bool DialogSettingsImport::gPosInit = false;

DialogSettingsImport::DialogSettingsImport(QWidget* parent, const QString& backupFolder)
    : QDialog(parent), m_backupFolder(backupFolder)
{
    vesk::RemoveQuestion(this);
    setWindowTitle(Str(0));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Str(1), this));
    combo = new QComboBox(this);
    combo->setMaxVisibleItems(30);
    layout->addWidget(combo);
    NOkCancel(this, layout);
    layout->addStretch();
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    updateControl();
}

QSize DialogSettingsImport::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(350), vesk::CDovid::MagInt(200));
}

void DialogSettingsImport::updateControl()
{
    combo->clear();
    // The placeholder has to stay at index 0, because getFolder reads that index as no choice.
    combo->addItem(QStringLiteral("----------"));
    // QDir takes an empty path as the current directory, whose sub-folders would otherwise be
    // listed as backups.
    if (m_backupFolder.isEmpty()) return;
    const QDir dir(m_backupFolder);
    combo->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
}

QString DialogSettingsImport::getFolder() const
{
    // The test goes by index, not text, so index -1 (nothing selected) also gives an empty name.
    return combo->currentIndex() <= 0 ? QString() : combo->currentText();
}

void DialogSettingsImport::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogSettingsImport::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}
