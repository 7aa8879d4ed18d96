/*
 * Changes a document's pixel size, its resolution or both from one modal dialog. After the dialog
 * is accepted, Execute takes one of two paths: with the pixel size unchanged it records an undo
 * step and sets the new resolution, otherwise it resamples the canvas. Both paths finish by
 * refreshing the canvas, the panels and the status title; if nothing differs, neither does any
 * work.
 */
#include "app/dialogs/dialog_image_size.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "engine/base/update_flags.h"
#include "engine/command/canvas_command.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/core/numbers.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

int DialogCanvasReso2::gPosX = 0;
int DialogCanvasReso2::gPosY = 0;
bool DialogCanvasReso2::gPosInit = false;

// Empty text, other non-numbers and values too large for an int all give 0, so a caller cannot
// tell them from a typed 0.
int NFieldInt(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

DialogCanvasReso2::DialogCanvasReso2(QWidget* parent) : DialogSizeRows(parent, true)
{
    QVBoxLayout* box = rowsLayout();
    auto* filterRow = new QHBoxLayout;
    comboFilter = new QComboBox(this);
    // The order matters: Execute takes index 1 as nearest and anything else as the standard
    // resampling.
    comboFilter->addItems({Str(11), Str(12)});
    filterRow->addWidget(new QLabel(Str(10), this));
    filterRow->addWidget(comboFilter);
    box->addLayout(filterRow);
    NOkCancel(this, box);
    SetNumberValidator(editWidth, this);
    SetNumberValidator(editHeight, this);
    RemoveQuestion(this);
}

QString DialogCanvasReso2::Str(int id)
{
    return Trans_StrReso(id);
}

int DialogCanvasReso2::getFilter() const
{
    return comboFilter->currentIndex();
}

void DialogCanvasReso2::setFilter(int v)
{
    comboFilter->setCurrentIndex(v);
}

void DialogCanvasReso2::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
    // With the width focused and selected, typing replaces it at once.
    editWidth->setFocus();
    editWidth->selectAll();
}

void DialogCanvasReso2::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

void DialogCanvasReso2::Execute(WidgetCanvas* canvas)
{
    if (!canvas || !canvas->Canvas()) return;
    VormelCanvas* vc = canvas->Canvas();
    CDovidEngine* e = vc->Engine();
    CMainServices* m = MainServices();
    // Created on the heap with the canvas as parent, so each way out deletes it; otherwise it
    // would stay until the canvas is destroyed.
    auto* dialog = new DialogCanvasReso2(canvas);
    dialog->initResolution(e->Width(), e->Height(), e->Dpi());
    if (dialog->exec() != QDialog::Accepted) {
        delete dialog;
        return;
    }
    const int w = dialog->getWidth(), h = dialog->getHeight(), dpi = dialog->getDpi();
    const bool nearest = dialog->getFilter() == 1;
    // A resolution below 1 has no meaning for the document and breaks every length conversion after it.
    if (dpi < 1) {
        delete dialog;
        return;
    }
    // Begun only after the early returns, so it is always matched by the EndWaitCursor at the end.
    BeginWaitCursor();
    // Going from 300 to 600 dpi at the same width and height leaves the pixels alone and needs no
    // resampling.
    if (w == e->Width() && h == e->Height()) {
        if (dpi != e->Dpi()) {
            const int before = e->Dpi();
            // The resolution changes only if the undo step was stored. The refresh below runs in
            // either case.
            if (vc->Event()->Undo()->PushUndoDpi(before, dpi, std::string())) {
                e->Edit();
                e->SetDpiAndUpdate(dpi);
            }
            canvas->onResize();
            if (m) m->dovidUpdate(DOVID_UPDATE_LAYER_R | DOVID_UPDATE_NAVI_R);
            AQ()->updateStatusTitle();
        }
    } else {
        BeforeQtProgress();
        uint64_t undoMs = 0, execMs = 0;
        const bool ok =
            EventCanvasResample(vc->Event(), w, h, dpi, nearest ? kResampleNearest : kResampleStandard,
                                &undoMs, &execMs, &QtProgress);
        // A failure is reported without returning, so the progress display and the wait cursor are
        // still closed. The dialog is kept until the end because it is the parent of this message
        // box.
        if (!ok) QMessageBox::warning(dialog, QString(), Trans_StrMain(700), QMessageBox::Ok);
        AfterQtProgress();
        if (m) {
            m->addBench(QStringLiteral("Resolution (Push Undo): %1 [ms]").arg(undoMs));
            m->addBench(QStringLiteral("Resolution (Execute): %1 [ms]").arg(execMs));
        }
        // The canvas dimensions may have changed, so the view is centred before the canvas widget
        // adjusts to them.
        vc->View()->SetViewCenter();
        canvas->onResize();
        if (m) m->dovidUpdate(DOVID_UPDATE_LAYER_R | DOVID_UPDATE_NAVI_R);
        AQ()->updateStatusTitle();
    }
    EndWaitCursor(0);
    delete dialog;
}
