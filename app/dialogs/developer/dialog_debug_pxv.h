// The page store's four developer switches: stream garbage collection, the stream statistics log and the
// tile-group layout of layer writes with its size threshold. The dialog only shows them; the Help menu's
// command applies what it holds when accepted.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

class DialogDebugPxv : public QDialog
{
public:
    // streamStats: the main window's statistics flag, which only it keeps.
    DialogDebugPxv(QWidget* parent, bool streamStats);

    QSize sizeHint() const override;

    QCheckBox* streamGc = nullptr;
    QCheckBox* streamStats = nullptr;
    QCheckBox* tileGroupSave = nullptr;
    QLineEdit* tileGroupMax = nullptr;
};
