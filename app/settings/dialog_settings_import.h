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
    QSize sizeHint() const override;

    void updateControl();
    // The chosen backup's name; empty while the first entry is chosen.
    QString getFolder() const;

    QComboBox* combo = nullptr;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_backupFolder;
};
