/*
 * Lays out a combo box beside a remove button and keeps the button enabled only while the combo
 * has entries. Init replaces the names, and each click reports the current index and then drops
 * that entry. Showing and hiding pass the shared static position to the placement helpers.
 */
#include "app/kfl/dialog_kfl_delete.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/strings/kv_texts.h"
#include "engine/base/dovid.h"

bool DialogKFLDelete::gPosInit = false;
int DialogKFLDelete::gPosX = 0;
int DialogKFLDelete::gPosY = 0;

DialogKFLDelete::DialogKFLDelete(QWidget* parent) : QDialog(parent)
{
    vesk::RemoveQuestion(this);
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_combo = new QComboBox(this);
    m_remove = new QPushButton(Trans_StrKV(4201), this);
    row->addWidget(m_combo, 3);
    row->addWidget(m_remove, 1);
    box->addLayout(row);
    NOkCancel(this, box);
    connect(m_remove, &QPushButton::clicked, this, &DialogKFLDelete::onRemove);
    setWindowTitle(Trans_StrKV(4300));
    updateControl();
}

QSize DialogKFLDelete::sizeHint() const
{
    // The height of 1 is only nominal: the layout's minimum size sets the real height.
    return QSize(vesk::CDovid::MagInt(300), vesk::CDovid::MagInt(1));
}

void DialogKFLDelete::Init(const QStringList& names)
{
    m_combo->clear();
    m_combo->addItems(names);
    updateControl();
}

void DialogKFLDelete::updateControl()
{
    m_remove->setEnabled(m_combo->count() > 0);
}

void DialogKFLDelete::onRemove()
{
    const int index = m_combo->currentIndex();
    // A click that reaches the button while the list is empty removes nothing and reports nothing.
    if (index < 0) {
        updateControl();
        return;
    }
    // Emitted before the entry goes, so that a directly connected slot still finds the index and
    // the combo in step.
    Q_EMIT kflDeleted(index);
    m_combo->removeItem(index);
    // Removing the last entry must also disable the button.
    updateControl();
}

void DialogKFLDelete::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogKFLDelete::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}
