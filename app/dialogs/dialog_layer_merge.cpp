/*
 * Runs the merge of all layers from the request to the canvas update. Execute turns the request
 * away when the canvas is busy or menus are forbidden, then shows the dialog and copies its boxes
 * into a CLayerMergeInfo. That record is stored in the statics, tested by CanLayerMergeAll and
 * handed to EventLayerMergeAll. The active canvas is looked up again once the dialog has closed,
 * and the pointer from before is not used after that.
 */
#include "app/dialogs/dialog_layer_merge.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QMessageBox>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/layer_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/base/update_flags.h"
#include "engine/command/layer_merge.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"

using vesk::CDovid;

bool DialogLayerMerge::gHidden = false;
bool DialogLayerMerge::gText = false;
bool DialogLayerMerge::gBG = true;
int DialogLayerMerge::gPosX = 0;
int DialogLayerMerge::gPosY = 0;
bool DialogLayerMerge::gPosInit = false;

namespace {

// Null covers three cases: no services, no active canvas, and a canvas widget without a Canvas()
// behind it. Callers can therefore use Canvas() on a non-null result without a test of their own.
WidgetCanvas* NActiveCanvas()
{
    CMainServices* services = MainServices();
    WidgetCanvas* canvas = services ? services->AC() : nullptr;
    return canvas && canvas->Canvas() ? canvas : nullptr;
}

} // namespace

DialogLayerMerge::DialogLayerMerge(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Trans_StrLayer(200));
    auto* box = new QVBoxLayout(this);
    hiddenCheck = new QCheckBox(Trans_StrLayer(204), this);
    hiddenCheck->setChecked(gHidden);
    box->addWidget(hiddenCheck);
    textCheck = new QCheckBox(Trans_StrLayer(205), this);
    textCheck->setChecked(gText);
    box->addWidget(textCheck);
    bgCheck = new QCheckBox(Trans_StrLayer(203), this);
    bgCheck->setChecked(gBG);
    box->addWidget(bgCheck);
    NOkCancel(this, box);
    vesk::RemoveQuestion(this);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

QSize DialogLayerMerge::sizeHint() const
{
    return QSize(CDovid::MagInt(250), 1);
}

void DialogLayerMerge::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    WidgetCanvas* canvas = NActiveCanvas();
    // A document without a background colour has none to merge in.
    if (!canvas || canvas->Canvas()->Engine()->CheckerBG()) {
        // Unchecked as well as disabled, because Execute reads isChecked whatever the enabled
        // state.
        bgCheck->setChecked(false);
        bgCheck->setEnabled(false);
    } else {
        bgCheck->setEnabled(true);
    }
    QDialog::showEvent(event);
}

void DialogLayerMerge::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

void DialogLayerMerge::Execute()
{
    CMainServices* services = MainServices();
    WidgetCanvas* canvas = NActiveCanvas();
    if (!services || !canvas) return;
    if (canvas->Thread() && canvas->Thread()->Processing()) return;
    // The transform is cancelled even when the menu test on the next line then refuses the
    // command; endFloating runs only past that test.
    if (vesk::VormelQt* qt = vesk::AQ()) qt->CancelTransform();
    if (services->isMenuForbidden()) return;
    services->endFloating(false);

    DialogLayerMerge dialog(Main());
    // Cancel returns before the option statics are written, so the remembered options stay as they
    // were.
    if (dialog.exec() != QDialog::Accepted) return;
    // From here on every return must restore the cursor, since Qt stacks override cursors.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    vesk::CLayerMergeInfo info;
    info.Hidden = dialog.hiddenCheck->isChecked();
    info.Text = dialog.textCheck->isChecked();
    info.BG = dialog.bgCheck->isChecked();
    // Stored before the merge is tested, so the choice is offered again even when nothing could be
    // merged.
    gHidden = info.Hidden;
    gText = info.Text;
    gBG = info.BG;
    // The canvas may have closed while the dialog was open.
    WidgetCanvas* active = NActiveCanvas();
    if (!active) {
        QApplication::restoreOverrideCursor();
        return;
    }
    // Options that keep every layer leave nothing to merge (and a full document no room for the merged
    // layer): said, with nothing done and no step.
    const vesk::CDovidEngine* e = active->Canvas()->Engine();
    if (!vesk::CanLayerMergeAll(*e, info)) {
        // Restored before the message box opens, so the warning does not appear under the wait
        // cursor.
        QApplication::restoreOverrideCursor();
        const int layers = e->LayerCount();
        QMessageBox::warning(Main(), QString(),
                             layers >= vesk::CDovidLayerTable::kMaxLayers
                                 ? Trans_StrMain(1064).arg(QString::number(layers))
                                 : Trans_StrMain(1117));
        return;
    }
    vesk::EventLayerMergeAll(active->Canvas()->Event(), &info);
    services->dovidUpdate(vesk::DOVID_UPDATE_LAYER_R | vesk::DOVID_UPDATE_CHILD_R |
                          vesk::DOVID_UPDATE_NAVI_R);
    // The merge changes the document's memory, which the canvas's tab shows.
    if (WidgetCanvas* active = NActiveCanvas()) active->updateCanvasCaption();
    QApplication::restoreOverrideCursor();
}
