// The list of saved filters from which the user removes one at a time. It deletes nothing itself: each
// removal is reported by the index it had, and the owner deletes the filter behind it.
#pragma once

#include <QDialog>
#include <QSize>
#include <QStringList>

class QComboBox;
class QPushButton;

class DialogKFLDelete : public QDialog
{
    Q_OBJECT
public:
    explicit DialogKFLDelete(QWidget* parent);

    QSize sizeHint() const override;
    // The names in order; the button is enabled exactly when there is one.
    void Init(const QStringList& names);
    void updateControl();

    QComboBox* combo() const { return m_combo; }
    QPushButton* removeButton() const { return m_remove; }

Q_SIGNALS:
    // The index of the removed entry in the list as it was before the removal.
    void kflDeleted(int index);

public Q_SLOTS:
    void onRemove();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QComboBox* m_combo;
    QPushButton* m_remove;

    // Where the dialog was last closed, for the run, shared by every instance.
    static bool gPosInit;
    static int gPosX, gPosY;
};
