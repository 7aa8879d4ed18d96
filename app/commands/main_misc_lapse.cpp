/*
 * Starts and ends the time-lapse recording of a canvas. The first TimeLapseBegin asks for settings
 * and a file and passes the path to the second, which opens the capture and shows the indicator.
 * TimeLapseEnd closes the capture, logs its timings and can convert the finished APNG to MP4 or
 * GIF. The canvas holds the recording state, so begin does nothing while a recording runs, and end
 * without one just hides the indicator.
 */
#include <QRadioButton>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_lapse.h"
#include "app/export/apng_dialogs.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_lapse.h"
#include "app/strings/document_texts.h"
#include "app/widgets/main_services.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_snap.h"
#include "vesk/core/tick.h"

using namespace vesk;

namespace {

// The recording indicator is the third overlay button, after the share buttons.
constexpr size_t kLapseIndicator = 2;

// Does nothing if the canvas has no view, no overlay data or fewer than three buttons. The canvas
// pointer itself must not be null.
void ShowIndicator(WidgetCanvas* canvas, bool on)
{
    CDovidView* view = canvas->Canvas() ? canvas->Canvas()->View() : nullptr;
    if (!view || !view->Aux()) return;
    auto& buttons = view->Aux()->OverlayButtons().items;
    if (buttons.size() > kLapseIndicator) buttons[kLapseIndicator].visible = on;
}

void Debug(const QString& line)
{
    if (CMainServices* main = MainServices()) main->addDebug(line);
}

} // namespace

void MainMisc::TimeLapseBegin(WidgetCanvas* canvas)
{
    if (!canvas || canvas->LapseRecording()) return;
    {
        // The block destroys the settings dialog before the name dialog opens.
        DialogLapse dialog(canvas->window());
        if (dialog.exec() != QDialog::Accepted) return;
        dialog.GetSettings();
    }
    CMainServices* main = MainServices();
    const QString path = Prompts().saveName(
        canvas, Trans_StrChild(21), main ? main->getSaveFolder() : QString(), QStringLiteral("APNG (*.png)"));
    if (path.isEmpty()) return;
    TimeLapseBegin(canvas, path);
}

void MainMisc::TimeLapseBegin(WidgetCanvas* canvas, const QString& path)
{
    // A second start would reopen the capture on another file and leave the running one unfinished.
    if (!canvas || canvas->LapseRecording()) return;
    ShowIndicator(canvas, true);
    VormelLapse& lapse = canvas->Lapse();
    lapse.Begin(path.toStdWString(), 720, 720, 15, DialogLapse::gMirror, DialogLapse::gSelect,
                DialogLapse::gDraft);
    canvas->mLapseStartMs = NTick();
    if (!lapse.Opened()) Prompts().warn(canvas, Trans_StrChild(3) + QStringLiteral("\n\n") + path);
}

void MainMisc::TimeLapseEnd(WidgetCanvas* canvas, bool offer)
{
    if (!canvas) return;
    ShowIndicator(canvas, false);
    if (!canvas->LapseRecording()) return;
    VormelLapse& lapse = canvas->Lapse();
    // Read before End, so that it tells whether the file was open while recording.
    const bool opened = lapse.Opened();
    lapse.End();
    Debug(QStringLiteral("Time-lapse End"));
    Debug(QStringLiteral("Cache: %1 Stretch: %2 Diff: %3 Add: %4")
              .arg(lapse.CacheMs())
              .arg(lapse.StretchMs())
              .arg(lapse.DiffMs())
              .arg(lapse.AddMs()));
    const QString path = QString::fromStdWString(lapse.Path());
    // A file that could not be created was reported when the recording began.
    if (opened && !lapse.Closed()) Prompts().warn(canvas, Trans_StrChild(3) + QStringLiteral("\n\n") + path);
    // offer is tested first, so a caller that passes false gets no question and no conversion.
    if (offer &&
        Prompts().ask(canvas, Trans_StrChild(29), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        DialogOpenApng dialog(canvas);
        dialog.setWindowTitle(Trans_StrChild(30));
        // The source is the file just recorded, so the choice to load one is hidden.
        dialog.radioLoad->hide();
        dialog.radioMp4->setChecked(true);
        if (dialog.exec() == QDialog::Accepted) {
            if (dialog.radioMp4->isChecked())
                Apng2MP4(path.toStdWString());
            else if (dialog.radioGif->isChecked())
                Apng2Gif(path.toStdWString());
        }
    }
    canvas->onUpdate();
}
