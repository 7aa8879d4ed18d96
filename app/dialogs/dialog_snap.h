// The saved-snap dialogs: the name under which the current ruler is saved, and the list of a document's
// saved rulers from which entries are deleted. Deletions are immediate; the snap edit command keeps a
// copy of the list and puts it back when the dialog is cancelled.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vesk {
class CDovidEngine;
} // namespace vesk

class DialogSnap : public QDialog
{
public:
    explicit DialogSnap(QWidget* parent);
    QSize sizeHint() const override;

    QLineEdit* nameEdit;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class DialogSnapEdit : public QDialog
{
public:
    explicit DialogSnapEdit(QWidget* parent);
    QSize sizeHint() const override;

    // One item per saved ruler of the document, in list order (newest first).
    void Init(vesk::CDovidEngine* engine);
    // Deletes the current item's entry from the active document's list, and the item.
    void onRemove(bool checked);

    QComboBox* snapCombo;
    QPushButton* removeButton;

    static int gPosX, gPosY;
    static bool gPosInit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
