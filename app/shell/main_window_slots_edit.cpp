// The Edit menu's command slots.
#include <QMessageBox>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_canvas_size.h"
#include "app/dialogs/dialog_image_size.h"
#include "app/dialogs/dialog_select_choice.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/strings/main_texts.h"
#include "engine/base/dovid.h"

using namespace vesk;

void MainWindow::onEditUndo()
{
    runCommand("GA", [](WidgetCanvas* c) { c->onEditUndo(); });
}

void MainWindow::onEditRedo()
{
    runCommand("GA", [](WidgetCanvas* c) {
        // A transform in progress is applied first, so that the redo does not land under it.
        AQ()->ApplyTransform();
        c->onEditRedo();
    });
}

void MainWindow::onEditCut()
{
    runCommand("TGFA", [](WidgetCanvas* c) { c->onEditCut(); });
}

void MainWindow::onEditCopy()
{
    runCommand("TGFA", [](WidgetCanvas* c) { c->onEditCopy(); });
}

void MainWindow::onEditCopyMerged()
{
    runCommand("TGFA", [](WidgetCanvas* c) { c->onEditCopyMerged(); });
}

void MainWindow::onEditPaste()
{
    runCommand("TGFA", [this](WidgetCanvas* c) {
        const int source = NChooseClipboard(c);
        // A paste past the most layers a document holds is refused whole and in words, where it added
        // nothing, or only the clipboard's first layers, without one.
        if (MainMisc::SayLayersDoNotFit(this, c, MainMisc::LayersToPaste(source))) return;
        c->onEditPaste(source);
    });
}

void MainWindow::onEditTrimming()
{
    runCommand("TGFA", [](WidgetCanvas* c) { c->onEditTrimming(); });
}

void MainWindow::onEditRotateLeft()
{
    runCommand("TGFA", [](WidgetCanvas* c) { c->onEditRotateLeft(); });
}

void MainWindow::onEditRotateRight()
{
    runCommand("TGFA", [](WidgetCanvas* c) { c->onEditRotateRight(); });
}

void MainWindow::onEditMirror()
{
    runCommand("TGFA", [](WidgetCanvas* c) { c->onEditMirror(); });
}

void MainWindow::onEditResolution()
{
    runCommand("TGFA", [](WidgetCanvas* c) { DialogCanvasReso2::Execute(c); });
}

void MainWindow::onEditResize()
{
    runCommand("TGFA", [](WidgetCanvas* c) { DialogCanvasResize::Execute(c); });
}

void MainWindow::onEditExpansion()
{
    runCommand("TGFA", [](WidgetCanvas* c) { DialogCanvasExpansion::Execute(c); });
}

void MainWindow::onEditUpdateText()
{
    runCommand("TGFA", [](WidgetCanvas* c) { c->onEditUpdateText(); });
}

void MainWindow::onEdit8bit()
{
    changeCanvasLC(0);
}

void MainWindow::onEdit16bit()
{
    changeCanvasLC(1);
}

namespace {

// Turning an advanced switch on asks first; turning it off never does. False when the user declined.
bool ConfirmAdvanced(QWidget* parent, bool currentlyOn)
{
    if (currentlyOn) return true;
    return QMessageBox::information(parent, QString(), Trans_StrMain(510),
                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

} // namespace

void MainWindow::onEditDrawGamma()
{
    if (!ConfirmAdvanced(this, CDovid::DrawGamma())) return;
    CDovid::SetDrawGamma(!CDovid::DrawGamma());
}

void MainWindow::onEditLayerGamma()
{
    if (!ConfirmAdvanced(this, CDovid::LayerGamma())) return;
    CDovid::SetLayerGamma(!CDovid::LayerGamma());
    for (WidgetCanvas* c : Children())
        c->onResize();
}
