/*
 * Lets the user enter a new size and resolution for the document and applies them as one undoable
 * step. Execute runs the dialog modally, reads the answer and then takes one of two paths: a
 * resolution step if the size is unchanged, or a snapshot and a resample under the document lock.
 * If the resample fails or is cancelled, the snapshot is rolled back, and the view is refreshed
 * either way.
 */
#include "app/dialogs/dialog_timeline.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_support.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/strings/main_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/progress.h"
#include "engine/base/core.h"
#include "engine/base/update_flags.h"
#include "engine/command/command_scope.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/core/numbers.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

int DialogTimeline::gPosX = 0;
int DialogTimeline::gPosY = 0;
bool DialogTimeline::gPosInit = false;

// Passing false means that a side rewritten by the ratio keeps its last typed size for a later
// unit change.
DialogTimeline::DialogTimeline(QWidget* parent) : DialogSizeRows(parent, false)
{
    RemoveQuestion(this);
    // The base constructor has already laid out the size rows, so the buttons land below them.
    NOkCancel(this, rowsLayout());
}

QString DialogTimeline::Str(int id)
{
    return Trans_StrReso(id);
}

void DialogTimeline::showEvent(QShowEvent* event)
{
    NPlaceDialog(this, gPosX, gPosY, gPosInit);
    QDialog::showEvent(event);
    // Focus and selection let the first keystroke replace the width.
    editWidth->setFocus();
    editWidth->selectAll();
}

void DialogTimeline::hideEvent(QHideEvent* event)
{
    NRememberDialog(this, gPosX, gPosY, gPosInit);
    QDialog::hideEvent(event);
}

void DialogTimeline::Execute(WidgetCanvas* canvas)
{
    if (!canvas || !canvas->Canvas() || !canvas->Canvas()->Engine()) return;
    VormelCanvas* vc = canvas->Canvas();
    CDovidEngine* e = vc->Engine();
    CDovidEvent* event = vc->Event();
    CMainServices* m = MainServices();
    auto* dialog = new DialogTimeline(canvas);
    dialog->initResolution(e->Width(), e->Height(), e->Dpi());
    if (dialog->exec() != QDialog::Accepted) {
        delete dialog;
        return;
    }
    // The answers are read from the fields while the dialog still exists; both sides lie within 1
    // to 20000.
    const int w = dialog->getWidth(), h = dialog->getHeight();
    // What the document takes for a resolution that is not a positive number.
    const int dpi = dialog->getDpi() > 0 ? dialog->getDpi() : CDovidCore::kDefaultDpi;
    const int wait = BeginWaitCursor();
    if (w == e->Width() && h == e->Height()) {
        // Comparing what the document would hold keeps a step of identical state out of the history.
        const int before = e->Dpi();
        // The undo step is pushed before the change, and the document is altered only if the push
        // succeeds.
        if (dpi != before && event->Undo()->PushUndoDpi(before, dpi, std::string())) {
            e->Edit();
            e->SetDpiAndUpdate(dpi);
            canvas->onResize();
            AQ()->updateStatusTitle();
        }
    } else {
        bool done = false, cancelled = false;
        // Read before anything is touched, because the rollback itself marks the document as
        // edited.
        const bool wasEdited = e->IsEdit();
        {
            // The inner scope limits the lock to the snapshot, the resample and the rollback, so
            // the message box opens after it has ended.
            auto lock = event->LockDocument();
            // The snapshot has to exist before Resample runs, since the rollback restores from it.
            if (event->Undo()->PushUndoCore(e, std::string(), nullptr)) {
                BeforeQtProgress();
                try {
                    // An exception counts as a failed resample, so the progress is still ended and
                    // the rollback still runs.
                    done = e->Resample(w, h, kResampleStandard, &QtProgress);
                } catch (const std::exception&) {
                    done = false;
                }
                if (done) e->SetDpiAndUpdate(dpi);
                // Tells a cancel by the user from a failure, as a failure alone is reported below.
                cancelled = GetWidgetProcessing() && GetWidgetProcessing()->Cancelled();
                AfterQtProgress();
                // A cancelled or failed resample leaves the document, its resolution and its history
                // as they were.
                if (done) {
                    e->Edit();
                } else {
                    NRollBackStep(event);
                    // Writing the snapshot back marks the document; it holds what it held.
                    if (!wasEdited) e->Save();
                }
            }
        }
        // A refused snapshot or resample is the memory running out; a cancel needs no message.
        if (!done && !cancelled) QMessageBox::warning(canvas, QString(), Trans_StrMain(700), QMessageBox::Ok);
        // Done after a rollback as well, since the document was written to in both cases.
        vc->View()->SetViewCenter();
        canvas->onResize();
        if (m) m->dovidUpdate(DOVID_UPDATE_LAYER_R | DOVID_UPDATE_NAVI_R);
        AQ()->updateStatusTitle();
    }
    // Both paths of the size test come through here, so the wait cursor begun above is ended and
    // the dialog freed.
    EndWaitCursor(wait);
    delete dialog;
}
