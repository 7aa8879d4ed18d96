// The Color menu's command slots. A command whose work is not built yet does
// nothing, as a refused command does.
#include "app/shell/main_window.h"

void MainWindow::onColorTrans() {}

void MainWindow::onColorSwap() {}

void MainWindow::onColorInitialize() {}

void MainWindow::onColorSelectedPalette() {}

void MainWindow::onColorRestore() {}

void MainWindow::onColorBar() {}

void MainWindow::onColorWheel() {}

void MainWindow::onColorWheel2() {}

void MainWindow::onColorFixTriangle() {}

void MainWindow::onColorClearPalette() {}

void MainWindow::onColorImportPalette() {}

void MainWindow::onColorExportPalette() {}

void MainWindow::onColorPaletteGroup() {}

void MainWindow::onColorImportACO() {}

void MainWindow::onColorExportACO() {}

void MainWindow::onColorLargePalette() {}

void MainWindow::onColorLockPalette() {}

void MainWindow::onColorGradEdit() {}
