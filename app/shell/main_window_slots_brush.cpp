// The Brush menu's command slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::onBrushStore() {}

void MainWindow::onBrushPrev() {}

void MainWindow::onBrushNext() {}

void MainWindow::onBrushSizeEdit() {}

void MainWindow::onBrushAdd() {}

void MainWindow::onBrushAddMaterial() {}

void MainWindow::onBrushAddScript() {}

void MainWindow::onBrushAddGroup() {}

void MainWindow::onBrushDuplicate() {}

void MainWindow::onBrushRemove() {}

void MainWindow::onBrushExport() {}

void MainWindow::onBrushImport() {}

void MainWindow::onBrushExportAll() {}

void MainWindow::onBrushListSimple() {}

void MainWindow::onBrushInitBase() {}

void MainWindow::onBrushBS() {}

void MainWindow::onBrushEdit() {}

void MainWindow::onBrushPrevSize() {}

void MainWindow::onBrushNextSize() {}

void MainWindow::onBrushOpacityDown() {}

void MainWindow::onBrushOpacityUp() {}
