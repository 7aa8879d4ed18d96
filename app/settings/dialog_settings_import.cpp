#include "app/settings/dialog_settings_import.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#include "app/strings/kv_texts.h"

DialogSettingsImport::DialogSettingsImport(QWidget* parent, const QString& backupFolder)
    : QDialog(parent), m_backupFolder(backupFolder)
{
    setWindowTitle(Trans_StrKV(4100));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Trans_StrKV(4101), this));
    combo = new QComboBox(this);
    combo->setMaxVisibleItems(30);
    layout->addWidget(combo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    updateControl();
}

void DialogSettingsImport::updateControl()
{
    combo->clear();
    combo->addItem(QStringLiteral("----------"));
    const QDir dir(m_backupFolder);
    combo->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
}

QString DialogSettingsImport::getFolder() const
{
    return combo->currentIndex() <= 0 ? QString() : combo->currentText();
}
