// The choice of a settings backup to import: "----------" and then the backups (the sub-folders of the
// backup folder, by name, case ignored, hidden ones left out).
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;

class DialogSettingsImport : public QDialog
{
    Q_OBJECT

public:
    // backupFolder: the folder whose sub-folders are the backups.
    DialogSettingsImport(QWidget* parent, const QString& backupFolder);

    void updateControl();
    // The chosen backup's name; empty while the first entry is chosen.
    QString getFolder() const;

    QComboBox* combo = nullptr;

private:
    QString m_backupFolder;
};
