/*
 * Builds two small dialogs, one that asks for a ruler's name and one that lists saved rulers and
 * deletes them. Init copies the names of an engine's snaps into the combo box, and onRemove erases
 * the same index from the list and the combo, so the two must match item for item. Each class
 * restores its window place on show and records it on hide.
 */
#include "app/dialogs/dialog_snap.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "engine/stroke/ruler.h"

using vesk::CDovid;

// Shared by all instances of the class; the coordinates mean nothing until gPosInit is true.
int DialogSnap::gPosX = 0;
int DialogSnap::gPosY = 0;
bool DialogSnap::gPosInit = false;
int DialogSnapEdit::gPosX = 0;
int DialogSnapEdit::gPosY = 0;
bool DialogSnapEdit::gPosInit = false;

namespace {

// Follows services, canvas and document down to the engine and gives null as soon as one link is
// absent.
vesk::CDovidEngine* NActiveEngine()
{
    CMainServices* services = MainServices();
    WidgetCanvas* canvas = services ? services->AC() : nullptr;
    return canvas && canvas->Canvas() ? canvas->Canvas()->Engine() : nullptr;
}

// The saved name of a ruler as its list text.
QString NSnapItemText(const vesk::CSnapData& snap)
{
    return QString::fromStdWString(snap.name);
}

} // namespace

DialogSnap::DialogSnap(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Trans_StrKV(4220));
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    nameEdit = new QLineEdit(this);
    row->addWidget(nameEdit);
    box->addLayout(row);
    NOkCancel(this, box);
    vesk::RemoveQuestion(this);
}

QSize DialogSnap::sizeHint() const
{
    // The height of 1 is a mere floor; the layout's minimum size raises it to fit the rows.
    return QSize(CDovid::MagInt(300), CDovid::MagInt(1));
}

void DialogSnap::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogSnap::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

DialogSnapEdit::DialogSnapEdit(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Trans_StrKV(4200));
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    snapCombo = new QComboBox(this);
    removeButton = new QPushButton(Trans_StrKV(4201), this);
    row->addWidget(snapCombo, 3);
    row->addWidget(removeButton, 1);
    box->addLayout(row);
    NOkCancel(this, box);
    connect(removeButton, &QPushButton::clicked, this, &DialogSnapEdit::onRemove);
    vesk::RemoveQuestion(this);
}

QSize DialogSnapEdit::sizeHint() const
{
    return QSize(CDovid::MagInt(300), CDovid::MagInt(1));
}

void DialogSnapEdit::Init(vesk::CDovidEngine* engine)
{
    // Clearing first allows a refill; a null engine leaves the list empty.
    snapCombo->clear();
    if (!engine) return;
    for (const vesk::CSnapData& snap : engine->snaps)
        snapCombo->addItem(NSnapItemText(snap));
}

void DialogSnapEdit::onRemove(bool)
{
    // Looks up the active document again instead of keeping Init's engine, so Init must have been
    // given that same document for the indices to match.
    vesk::CDovidEngine* engine = NActiveEngine();
    if (!engine || engine->snaps.empty()) return;
    const int index = snapCombo->currentIndex();
    // The list and the items stay in step; an index the list does not hold removes nothing.
    if (index < 0 || index >= int(engine->snaps.size())) return;
    // Both removals use the index read beforehand, since removeItem can change the combo's current
    // index.
    engine->snaps.erase(engine->snaps.begin() + index);
    snapCombo->removeItem(index);
}

void DialogSnapEdit::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
}

void DialogSnapEdit::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}
