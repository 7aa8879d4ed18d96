// The Edit menu's command slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::onEditUndo() {}

void MainWindow::onEditRedo() {}

void MainWindow::onEditCut() {}

void MainWindow::onEditCopy() {}

void MainWindow::onEditCopyMerged() {}

void MainWindow::onEditPaste() {}

void MainWindow::onEditTrimming() {}

void MainWindow::onEditRotateLeft() {}

void MainWindow::onEditRotateRight() {}

void MainWindow::onEditMirror() {}

void MainWindow::onEditResolution() {}

void MainWindow::onEditResize() {}

void MainWindow::onEditExpansion() {}

void MainWindow::onEditUpdateText() {}

void MainWindow::onEdit8bit() {}

void MainWindow::onEdit16bit() {}

void MainWindow::onEditDrawGamma() {}

void MainWindow::onEditLayerGamma() {}
